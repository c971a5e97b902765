/*
 * Builds a window that edits a camera's sequencer sets and its sequencer-related controls through
 * the feature manager. At construction it reads every set by stepping SeqSelector from its minimum
 * to its maximum, collects each set's values into a ZrCSequencerItem and shows them in a
 * ZrCSequencerModel; it also fills the mode and line source boxes from the camera's enumerations.
 * Applying writes the set count, then each row into set _seqSelectorMin plus its row, then the
 * check boxes and box indexes, and collects the names the camera refused. Import replaces the
 * model with the sets from a file, export writes the current rows to one, and the folder chosen
 * for export is remembered.
 */
#include "sequencer/zrcsequencerwidget.h"

#include "ui_zrcsequencerwidget.h"

#include "sequencer/zrcsequencerdelegate.h"
#include "sequencer/zrcsequencersettings.h"
#include "zrccamerainfo.h"
#include "zrcfeaturemanager.h"
#include "zrcfiledialog.h"
#include "zrcsettings.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>

namespace {

// Order matters: the five times come first, then PWMMax, then the four duty cycles, so both the
// columns and the per-index conversion follow PeriodFeature.
const char *const ValueFeatures[] = {
    "SeqInterval", "SeqPulseAStart", "SeqPulseAStop", "SeqPulseBStart", "SeqPulseBStop",
    "PWMMax",      "PWMChange0",     "PWMChange1",    "PWMChange2",     "PWMChange3"};
constexpr int PeriodFeature = 5; // PWMMax; the duty cycles follow it
// Set limit used when SeqCount cannot be read, and by the add button when the model reports 0.
constexpr int DefaultSetLimit = 16;

const QString DirectoryGroup = QStringLiteral("Directory");
const QString FolderKey = QStringLiteral("SeqSettingsFileDir");
const QString FileFilter = QStringLiteral("seqsetting (*.seqsetting)");

} // namespace

ZrCSequencerWidget::ZrCSequencerWidget(ZrCFeatureManager *featureManager, const QString &cameraName,
                                       QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCSequencerWidget), _featureManager(featureManager)
{
    ui->setupUi(this);
    // Closing the window deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Sequencer (") + cameraName + QLatin1Char(')'));

    connect(ui->toolBtnAdd, &QToolButton::clicked, this, &ZrCSequencerWidget::_onToolBtnAddClicked);
    connect(ui->toolBtnRemove, &QToolButton::clicked, this,
            &ZrCSequencerWidget::_onToolBtnRemoveClicked);

    auto *importAction = new QAction(QIcon(QStringLiteral(":/res/icon/loadsettings.ico")),
                                     QStringLiteral("Import Settings..."), this);
    auto *exportAction = new QAction(QIcon(QStringLiteral(":/res/icon/savesettings.ico")),
                                     QStringLiteral("Export Settings..."), this);
    connect(importAction, &QAction::triggered, this, &ZrCSequencerWidget::_onImportSettingsClicked);
    connect(exportAction, &QAction::triggered, this, &ZrCSequencerWidget::_onExportSettingsClicked);
    ui->toolBtnImportExport->addAction(importAction);
    ui->toolBtnImportExport->addAction(exportAction);
    ui->toolBtnImportExport->setDefaultAction(importAction);

    // Building the table and the controls selects sets and lines on the camera; the invalidate
    // callback stays off for that whole span and is turned back on last.
    _featureManager->EnableInvalidateCallback(false);
    _init();
    _initSequencerControl();
    _restoreDefaultControl();
    _featureManager->EnableInvalidateCallback(true);
}

ZrCSequencerWidget::~ZrCSequencerWidget() { delete ui; }

QList<ZrCSequencerModelHeaderData> ZrCSequencerWidget::_columns()
{
    // Column 0 is the set number, with no unit; the unit text is what headerData shows below each
    // name.
    QList<ZrCSequencerModelHeaderData> columns = {{QStringLiteral("SeqSelector"), QString()}};
    for (int i = 0; i < PeriodFeature; ++i)
        columns.append({QLatin1String(ValueFeatures[i]), QStringLiteral("us")});
    columns.append({QLatin1String(ValueFeatures[PeriodFeature]), QStringLiteral("hz")});
    for (int i = PeriodFeature + 1; i < int(std::size(ValueFeatures)); ++i)
        columns.append({QLatin1String(ValueFeatures[i]), QStringLiteral("%")});
    return columns;
}

int ZrCSequencerWidget::_readSetLimit()
{
    ZrCFeatureData data;
    if (!_featureManager->GetData("SeqCount", data))
        return DefaultSetLimit;
    // The limit is the largest value SeqCount accepts, cast to int.
    return int(data.info.intMax);
}

void ZrCSequencerWidget::_init()
{
    QTableView *view = ui->tblViewSequencer;
    view->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color:rgb(240, 240, 240) }"));
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    view->setSortingEnabled(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);

    const QList<ZrCSequencerItem *> items = _createItemList();
    const int limit = _readSetLimit();
    // The model and the delegate both become children of the view.
    _setModel(new ZrCSequencerModel(_columns(), items, limit, view));
    view->setItemDelegate(new ZrCSequencerDelegate(view));
}

void ZrCSequencerWidget::_setModel(ZrCSequencerModel *model)
{
    QTableView *view = ui->tblViewSequencer;
    QAbstractItemModel *previous = view->model();
    QItemSelectionModel *previousSelection = view->selectionModel();
    // The view gets a new selection model and does not delete the old one; the old selection model
    // and the old model are deleted only after the view has let go of them.
    view->setModel(model);
    delete previousSelection;
    delete previous;

    QHeaderView *header = view->horizontalHeader();
    // Stretched columns share the width but never get narrower than the widest header,
    // so that no feature name is cut short: the table scrolls instead.
    int widest = header->minimumSectionSize();
    for (int column = 0; column < model->columnCount(); ++column)
        widest = qMax(widest, header->sectionSizeHint(column));
    header->setMinimumSectionSize(widest);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // Column 0, the set number, keeps a fixed width instead of stretching.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    view->resizeColumnsToContents();
}

QList<ZrCSequencerItem *> ZrCSequencerWidget::_createItemList()
{
    QList<ZrCSequencerItem *> items;
    _seqSelector = _featureManager->FindByName("SeqSelector");
    if (!_seqSelector)
        return items;
    ZrCFeatureData selector;
    if (!_featureManager->GetData(_seqSelector, selector))
        return items;
    // Kept so that _applySettings can select row r's set as _seqSelectorMin + r.
    _seqSelectorMin = selector.info.intMin;

    // Looked up once; a feature the camera lacks is null here and is skipped for every set.
    void *features[std::size(ValueFeatures)];
    for (size_t i = 0; i < std::size(ValueFeatures); ++i)
        features[i] = _featureManager->FindByName(ValueFeatures[i]);

    for (qint64 set = selector.info.intMin; set <= selector.info.intMax; ++set) {
        if (!_featureManager->SetValue(_seqSelector, QVariant(int(set)))) {
            // A set that cannot be selected would show another set's values.
            qDeleteAll(items);
            return {};
        }
        QList<ZrCSequencerItemData *> records;
        bool periodKnown = false;
        qint64 period = 0;
        for (size_t i = 0; i < std::size(ValueFeatures); ++i) {
            ZrCFeatureData data;
            // A value that cannot be found or read leaves no record, so that cell shows empty in
            // the table.
            if (!features[i] || !_featureManager->GetData(features[i], data))
                continue;
            auto *record = new ZrCSequencerItemData;
            record->name = ZrCFieldText(data.info.name);
            // An invalid value is kept as 0 but marked Unreadable, so the model writes it back
            // only if it is edited.
            const bool readable = data.value.isValid();
            const qint64 value = data.value.toLongLong();
            record->source =
                readable ? ZrCSequencerItemData::Camera : ZrCSequencerItemData::Unreadable;
            // The camera's raw ticks are kept for every record, so a duty cycle left alone is
            // written back from them without the loss of its percentage.
            record->cameraValue = value;
            // Times and the period keep their ticks and camera bounds; the period comes before the
            // duty cycles, so its value is known when they are converted.
            if (int(i) <= PeriodFeature) {
                record->value = value;
                record->min = data.info.intMin;
                record->max = data.info.intMax;
                if (int(i) == PeriodFeature) {
                    periodKnown = true;
                    period = value;
                }
            } else {
                // Duty cycles are stored as percent of this set's period; with no period read, the
                // period counts as 0 and the percent is 0. Example: 33333 ticks of a 66666-tick
                // period become 50.
                record->value = ZrCSequencerModel::TicksToPercent(value, periodKnown ? period : 0);
            }
            records.append(record);
        }
        items.append(new ZrCSequencerItem(records));
        if (set == selector.info.intMax)
            break; // the selector's maximum may be the largest 64-bit integer
    }
    return items;
}

QComboBox *ZrCSequencerWidget::_lineComboBox(const QString &lineName) const
{
    // Both spellings are matched for the sequencer input line.
    if (lineName.contains(QLatin1String("sequenzer"), Qt::CaseInsensitive)
        || lineName.contains(QLatin1String("sequencer"), Qt::CaseInsensitive))
        return ui->cmbSequencer;
    if (lineName.contains(QLatin1String("trigger"), Qt::CaseInsensitive))
        return ui->cmbTrigger;
    // The camera counts its outputs from 1.
    QComboBox *const outputs[] = {ui->cmbOutput0, ui->cmbOutput1, ui->cmbOutput2, ui->cmbOutput3};
    // Line "Output 1" maps to cmbOutput0 and "Output 4" to cmbOutput3; a name that matches nothing
    // gets no box.
    for (int k = 0; k < 4; ++k) {
        if (lineName.contains(QStringLiteral("Output %1").arg(k + 1), Qt::CaseInsensitive))
            return outputs[k];
    }
    return nullptr;
}

void ZrCSequencerWidget::_initSequencerControl()
{
    QVariant loop;
    // Checked only when SeqLoop can be read and is true; _restoreDefaultControl, called next in
    // the constructor, unchecks it again.
    ui->chkEnableLoop->setChecked(_featureManager->GetValue("SeqLoop", loop) && loop.toBool());

    const std::pair<const char *, QComboBox *> enumerations[] = {
        {"ExposureMode", ui->cmbExposureMode},
        {"TriggerMode", ui->cmbTriggerMode},
        {"TriggerSource", ui->cmbTriggerSource},
        {"SeqTriggermode", ui->cmbSeqTriggerMode}};
    for (const auto &[name, box] : enumerations) {
        ZrCFeatureData data;
        // An enumeration that cannot be read leaves its box empty.
        if (_featureManager->GetData(name, data))
            box->addItems(data.enumEntries);
    }

    void *lineSelector = _featureManager->FindByName("LineSelector");
    if (!lineSelector)
        return;
    QString line;
    long long value = 0;
    // Sub-feature i is taken as the i-th line; selecting it by that index makes LineSource
    // describe that line.
    for (int i = 0; _featureManager->EnumSubFeatures(lineSelector, i, line, value); ++i) {
        // The source read after a refused selection would be another line's.
        if (!_featureManager->SetValue(lineSelector, QVariant(i)))
            continue;
        ZrCFeatureData source;
        _featureManager->GetData("LineSource", source);
        if (QComboBox *box = _lineComboBox(line))
            box->addItems(source.enumEntries);
    }
}

void ZrCSequencerWidget::_restoreDefaultControl()
{
    // Defaults are set by text; a box that lacks the text keeps its current entry.
    ui->chkEnablePWM->setChecked(true);
    ui->chkEnableSequencer->setChecked(true);
    ui->chkEnableLoop->setChecked(false);
    const std::pair<QComboBox *, const char *> defaults[] = {
        {ui->cmbExposureMode, "Trigger Width"},
        {ui->cmbSequencer, "Input 1"},
        {ui->cmbTrigger, "SeqPulse A"},
        {ui->cmbTriggerMode, "On"},
        {ui->cmbTriggerSource, "Line 1"},
        {ui->cmbSeqTriggerMode, "Trigger on high level"},
        {ui->cmbOutput0, "PWM 0"},
        {ui->cmbOutput1, "PWM 1"},
        {ui->cmbOutput2, "PWM 2"},
        {ui->cmbOutput3, "PWM 3"}};
    for (const auto &[box, entry] : defaults) {
        // The match is exact and case-sensitive.
        const int index =
            box->findText(QLatin1String(entry), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            box->setCurrentIndex(index);
    }
}

void ZrCSequencerWidget::on_btnRestoreDefault_clicked() { _restoreDefaultControl(); }

void ZrCSequencerWidget::_onToolBtnAddClicked(bool)
{
    QAbstractItemModel *model = ui->tblViewSequencer->model();
    if (!model)
        return;
    // The limit comes from the model, which holds the SeqCount maximum read when the model was
    // built; 0 falls back to 16.
    int limit = model->headerData(0, Qt::Horizontal, SequencerMaxSetsRole).toInt();
    if (limit == 0)
        limit = DefaultSetLimit;
    const int row = model->rowCount();
    if (row >= limit)
        return;
    // The new row always goes at the end, then each value cell is given 0 through EditRole and a
    // lower bound of 0.
    model->insertRows(row, 1);
    for (int column = 1; column < model->columnCount(); ++column) {
        const QModelIndex index = model->index(row, column);
        model->setData(index, 0, Qt::EditRole);
        model->setData(index, 0, SequencerMinRole);
    }
}

void ZrCSequencerWidget::_onToolBtnRemoveClicked(bool)
{
    QAbstractItemModel *model = ui->tblViewSequencer->model();
    // At least one set is always kept.
    if (!model || model->rowCount() < 2)
        return;
    const QModelIndex current = ui->tblViewSequencer->selectionModel()->currentIndex();
    // The current row is removed, or the last one when nothing is current.
    model->removeRows(current.isValid() ? current.row() : model->rowCount() - 1, 1);
}

bool ZrCSequencerWidget::_write(void *feature, const char *name, const QVariant &value,
                                QStringList &refused)
{
    if (!feature)
        return false; // the feature manager logged the missing feature
    if (_featureManager->SetValue(feature, value))
        return true;
    const QString featureName = QString::fromUtf8(name);
    // Each refused name is listed once, even when it is written for many sets.
    if (!refused.contains(featureName))
        refused.append(featureName);
    return false;
}

bool ZrCSequencerWidget::_write(const char *name, const QVariant &value, QStringList &refused)
{
    return _write(_featureManager->FindByName(name), name, value, refused);
}

bool ZrCSequencerWidget::_applySettings(QStringList &refused)
{
    QAbstractItemModel *model = ui->tblViewSequencer->model();
    if (!model)
        return false;

    // The set count is written before the sets; a refusal is only reported, and the rows are still
    // written.
    _write("SeqCount", QVariant(int(model->rowCount())), refused);
    for (int row = 0; row < model->rowCount(); ++row) {
        // The row's values go only into its own set.
        if (!_write("SeqSelector", QVariant(int(_seqSelectorMin + row)), refused))
            continue;
        // The row's item is needed to tell an untouched unreadable value from a cell with no
        // record.
        const auto *item = model->index(row, 0).data(SequencerItemRole).value<ZrCSequencerItem *>();
        for (int column = 1; column < model->columnCount(); ++column) {
            const QString name =
                model->headerData(column, Qt::Horizontal, SequencerFeatureNameRole).toString();
            QVariant raw = model->index(row, column).data(SequencerRawValueRole);
            // When the item gives a value under this name, the cell is an unreadable, unedited
            // record and is skipped so the camera keeps its own; otherwise the row has no record
            // here and 0 is written.
            if (!raw.isValid()) {
                qint64 unused;
                if (item && item->GetDataValue(name, unused))
                    continue; // the camera would not let it be read and the user left it
                raw = 0;
            }
            // Duty cycles arrive here already in ticks from SequencerRawValueRole.
            _write(name.toUtf8().constData(), QVariant(qlonglong(raw.toLongLong())), refused);
        }
    }

    _write("SeqLoop", ui->chkEnableLoop->isChecked(), refused);
    _write("SeqEnable", ui->chkEnableSequencer->isChecked(), refused);
    _write("PWMEnable", ui->chkEnablePWM->isChecked(), refused);
    // Enumerations are written as the index chosen in their box, which follows the order in which
    // their entries were read.
    _write("TriggerMode", ui->cmbTriggerMode->currentIndex(), refused);
    _write("TriggerSource", ui->cmbTriggerSource->currentIndex(), refused);
    _write("ExposureMode", ui->cmbExposureMode->currentIndex(), refused);

    void *lineSelector = _featureManager->FindByName("LineSelector");
    if (!lineSelector)
        return true;
    QString line;
    long long value = 0;
    // Lines are visited in the same order as when their boxes were filled.
    for (int i = 0; _featureManager->EnumSubFeatures(lineSelector, i, line, value); ++i) {
        // A source written after a refused selection would reach another line.
        if (!_write(lineSelector, "LineSelector", QVariant(i), refused))
            continue;
        if (QComboBox *box = _lineComboBox(line))
            _write("LineSource", box->currentIndex(), refused);
    }
    // True even when writes were refused; the caller learns of those through refused.
    return true;
}

void ZrCSequencerWidget::on_btnApplySettings_clicked()
{
    QStringList refused;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    _applySettings(refused);
    QApplication::restoreOverrideCursor();
    // The warning lists each refused feature on its own line.
    if (refused.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Sequencer"),
                                 QStringLiteral("Apply Sequencer Settings Successful!"),
                                 QMessageBox::Ok);
    } else {
        QMessageBox::warning(this, QStringLiteral("Sequencer"),
                             QStringLiteral("Apply Sequencer Settings Failed!\n")
                                 + refused.join(QLatin1Char('\n')),
                             QMessageBox::Ok);
    }
}

void ZrCSequencerWidget::on_btnStartSequencer_clicked()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Whether the camera accepts the trigger is not checked.
    _featureManager->SetValue("SeqTrigger", QVariant(int(1)));
    QApplication::restoreOverrideCursor();
}

void ZrCSequencerWidget::_onImportSettingsClicked(bool)
{
    const QString folder =
        ZrCSettings::getInstance().Get(DirectoryGroup, FolderKey, QString()).toString();
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import Settings"),
                                                      folder, FileFilter);
    if (path.isEmpty())
        return;
    QList<ZrCSequencerItem *> items;
    ZrCSequencerSettings document;
    // LoadFromFile creates no items when it fails, so the table is left as it was.
    if (!document.LoadFromFile(path, items)) {
        QMessageBox::critical(this, QStringLiteral("Import Settings"),
                              QStringLiteral("Import Failed!"), QMessageBox::Ok);
        return;
    }
    const int limit = _readSetLimit();
    // _setModel deletes the old model along with its items; the new model adopts the loaded items,
    // whose records are given only a name and a value.
    _setModel(new ZrCSequencerModel(_columns(), items, limit, ui->tblViewSequencer));
    QMessageBox::information(this, QStringLiteral("Import Settings"),
                             QStringLiteral("Import Successful!"), QMessageBox::Ok);
}

void ZrCSequencerWidget::_onExportSettingsClicked(bool)
{
    QAbstractItemModel *model = ui->tblViewSequencer->model();
    if (!model)
        return;
    ZrCSequencerSettings document;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Rows are added in order, so the file's sets follow the table.
        if (const auto *item =
                model->index(row, 0).data(SequencerItemRole).value<ZrCSequencerItem *>())
            document.Add(item);
    }
    ZrCSettings &settings = ZrCSettings::getInstance();
    const QString folder = settings.Get(DirectoryGroup, FolderKey, QString()).toString();
    const QString path = ZrCFileDialog::getSaveFileName(nullptr, QStringLiteral("Export Settings"),
                                                        folder, FileFilter);
    if (path.isEmpty())
        return;
    // The document stores each record's value: ticks for times and the period, percent for duty
    // cycles.
    if (document.SaveToFile(path)) {
        QMessageBox::information(this, QStringLiteral("Export Settings"),
                                 QStringLiteral("Export Successful!"), QMessageBox::Ok);
    } else {
        QMessageBox::critical(this, QStringLiteral("Export Settings"),
                              QStringLiteral("Export Failed!"), QMessageBox::Ok);
    }
    const QString chosen = QFileInfo(path).absolutePath();
    // The folder is remembered even when saving failed, and only when it changed.
    if (chosen != folder)
        settings.Set(DirectoryGroup, FolderKey, chosen);
}
