/*
 * Builds the polling panel: the table shows a ZrCSoftwarePollingModel through a sort proxy, edited
 * through the polling delegate, while the group box and the import and export actions forward to
 * signals. User actions change the model directly and are reported as entryAdded, entryRemoved,
 * entryUpdated (relayed from the model's itemUpdated) and enable. Nothing in the panel touches
 * timers or files. ResetList replaces the model with one built from a new list, and the Delete
 * button is enabled only while there are rows.
 */
#include "polling/zrcsoftwarepollingwidget.h"

#include "ui_zrcsoftwarepollingwidget.h"

#include "polling/zrcconditiondialog.h"
#include "polling/zrcsoftwarepollingadddialog.h"
#include "polling/zrcsoftwarepollingdelegate.h"
#include "polling/zrcsoftwarepollingmodel.h"

#include "sfncfeaturenames.h"
#include "zrctooltablestyle.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>

ZrCSoftwarePollingWidget::ZrCSoftwarePollingWidget(bool enabled,
                                                   const QList<ZrCSoftwarePollingItemInfo> &list,
                                                   QWidget *parent)
    : QWidget(parent), ui(new Ui::ZrCSoftwarePollingWidget), _proxy(new QSortFilterProxyModel(this))
{
    ui->setupUi(this);

    // The model is parented to the view; _setModel wires it up and makes it the proxy's source
    // before the view is given the proxy.
    _setModel(new ZrCSoftwarePollingModel(list, ui->tableView));
    ui->tableView->setModel(_proxy);
    ui->tableView->setItemDelegate(new ZrCSoftwarePollingDelegate(ui->tableView));

    QHeaderView *header = ui->tableView->horizontalHeader();
    header->setStyleSheet(ZrCToolTableHeaderStyle());
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // The rows come in the list's order: no column is marked as sorted until the user
    // sorts by one.
    header->setSortIndicator(-1, Qt::AscendingOrder);

    ui->btnDelete->setEnabled(!list.isEmpty());
    ui->btnDelete->setShortcut(QKeySequence(Qt::Key_Delete));

    auto *importAction = new QAction(QIcon(QStringLiteral(":/res/icon/loadsettings.ico")),
                                     QStringLiteral("Import..."), this);
    auto *exportAction = new QAction(QIcon(QStringLiteral(":/res/icon/savesettings.ico")),
                                     QStringLiteral("Export..."), this);
    connect(importAction, &QAction::triggered, this,
            &ZrCSoftwarePollingWidget::importActionTriggered);
    connect(exportAction, &QAction::triggered, this,
            &ZrCSoftwarePollingWidget::exportActionTriggered);
    ui->toolBtnImportExport->addAction(importAction);
    ui->toolBtnImportExport->addAction(exportAction);
    // As the default action, import is what a click on the tool button itself runs.
    ui->toolBtnImportExport->setDefaultAction(importAction);

    // Set last. setupUi has already connected toggled to on_groupBox_toggled, but any enable
    // signal emitted here reaches no outside receiver, since none can be connected during
    // construction.
    ui->groupBox->setChecked(enabled);
}

ZrCSoftwarePollingWidget::~ZrCSoftwarePollingWidget() { delete ui; }

void ZrCSoftwarePollingWidget::_setModel(ZrCSoftwarePollingModel *model)
{
    // The proxy is switched to the new model before the old one is deleted, so it never refers to
    // a freed model; the old model's items go with it. On the first call _model is null, and
    // deleting it does nothing.
    connect(model, &ZrCSoftwarePollingModel::itemUpdated, this,
            &ZrCSoftwarePollingWidget::entryUpdated);
    _proxy->setSourceModel(model);
    delete _model;
    _model = model;
}

void ZrCSoftwarePollingWidget::ResetList(const QList<ZrCSoftwarePollingItemInfo> &list)
{
    // Parented to the proxy here, unlike in the constructor; _setModel deletes the replaced model
    // in either case.
    _setModel(new ZrCSoftwarePollingModel(list, _proxy));
    ui->btnDelete->setEnabled(!list.isEmpty());
}

void ZrCSoftwarePollingWidget::on_btnAdd_clicked()
{
    ZrCSoftwarePollingAddDialog dialog(SFNC_FEATURE_NAMES, this);
    if (dialog.exec() != QDialog::Accepted)
        return;

    ZrCSoftwarePollingItemInfo info;
    info.name = dialog.getFeatureName();
    info.pollTime = dialog.getPollingTime();
    info.enabled = dialog.isEnabled();
    info.condition = dialog.getCondition();

    // The duplicate check ignores letter case, so "Gain" on the list blocks "gain".
    for (int row = 0; row < _model->rowCount(); ++row) {
        const QString name =
            _model->index(row, ZrCSoftwarePollingModel::NameColumn).data().toString();
        if (name.compare(info.name, Qt::CaseInsensitive) == 0) {
            QMessageBox::information(this, QStringLiteral("Already Exist"),
                                     info.name + QStringLiteral(" is already on the list"),
                                     QMessageBox::Ok);
            return;
        }
    }

    const int row = _model->rowCount();
    // The new row is appended at the end of the model; a sorted view puts it where its sort order
    // places it.
    if (!_model->insertRows(row, 1))
        return;
    // These are model indices, not proxy indices. Each setData call also emits itemUpdated, and so
    // entryUpdated, for the partly filled row before entryAdded is emitted.
    _model->setData(_model->index(row, ZrCSoftwarePollingModel::NameColumn), info.name);
    _model->setData(_model->index(row, ZrCSoftwarePollingModel::PollTimeColumn), info.pollTime);
    _model->setData(_model->index(row, ZrCSoftwarePollingModel::EnableColumn), info.enabled);
    _model->setData(_model->index(row, ZrCSoftwarePollingModel::ConditionColumn), info.condition);
    emit entryAdded(info);
    ui->btnDelete->setEnabled(true);
}

void ZrCSoftwarePollingWidget::on_btnDelete_clicked()
{
    // Only the first selected row is deleted.
    const QModelIndexList selected = ui->tableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The view shows the proxy's order: the model's row is the one the user picked.
    const QModelIndex source = _proxy->mapToSource(selected.first());
    // The name is read before removeRows deletes the item that holds it.
    const QString name =
        _model->index(source.row(), ZrCSoftwarePollingModel::NameColumn).data().toString();
    if (_model->removeRows(source.row(), 1))
        emit entryRemoved(name);
    if (_model->rowCount() == 0)
        ui->btnDelete->setEnabled(false);
}

void ZrCSoftwarePollingWidget::on_groupBox_toggled(bool checked) { emit enable(checked); }

void ZrCSoftwarePollingWidget::on_tableView_clicked(const QModelIndex &index)
{
    // The Condition column carries no editable flag, so this dialog is its only editor.
    if (index.column() != ZrCSoftwarePollingModel::ConditionColumn)
        return;
    ZrCConditionDialog dialog(index.data().toString(), nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The clicked index belongs to the proxy, and setting data through the proxy maps it to the
    // model's row, whose setData then emits itemUpdated.
    _proxy->setData(index, dialog.getCondition(), Qt::EditRole);
}
