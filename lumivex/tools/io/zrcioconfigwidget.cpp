/*
 * Shows and edits a camera's I/O lines. _init walks the line selector, selecting each entry on the
 * camera to read that line's features into a row. Each row's ZrCIOConfigItem forwards user edits
 * to the two slots, which reselect the row's line before writing and then accept or revert the
 * widget. A 100 ms timer reads the combined status word and sets each row's light from the bit
 * given by that row's entry value. The selector is shared camera state, so every per-line read or
 * write sets it first.
 */
#include "io/zrcioconfigwidget.h"

#include "ui_zrcioconfigwidget.h"

#include "io/zrcioconfigitem.h"
#include "io/zrcioconfigtablewidget.h"

#include "zrccombobox.h"
#include "zrcfeaturemanager.h"
#include "zrclinestatusbit.h"

ZrCIOConfigWidget::ZrCIOConfigWidget(ZrCFeatureManager *featureManager, const QString &cameraName,
                                     QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCIOConfigWidget), _featureManager(featureManager)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("IO Config(") + cameraName + QStringLiteral(")"));
    setAttribute(Qt::WA_DeleteOnClose);
    _init();
    connect(&_timer, &QTimer::timeout, this, &ZrCIOConfigWidget::_onTimeOut);
    // Runs from construction; with no rows, _onTimeOut returns at once.
    _timer.start(100);
}

ZrCIOConfigWidget::~ZrCIOConfigWidget()
{
    qDeleteAll(_items);
    delete ui;
}

ZrCIOConfigTableWidget *ZrCIOConfigWidget::table() const { return ui->tableWidget; }

void ZrCIOConfigWidget::_init()
{
    _selector = _featureManager->FindByName("LineSelector");
    _statusAll = _featureManager->FindByName("LineStatusAll");
    // Without either feature the table stays empty, and the timer never reaches a status read.
    if (!_selector || !_statusAll)
        return;

    // Rows are added unsorted, so that each line's cells stay in one row.
    ui->tableWidget->setSortingEnabled(false);
    // One row per selector entry: the walk also ends after the last entry, so that a
    // camera that takes any index cannot keep it going.
    QString entry;
    long long entryValue = 0;
    for (int i = 0; _featureManager->EnumSubFeatures(_selector, i, entry, entryValue); ++i) {
        // Selecting the entry on the camera makes the following reads return this line's mode,
        // inverter, status and source.
        if (!_featureManager->SetValue(_selector, i))
            break;
        ZrCFeatureData selector, mode, inverter, status, source;
        _featureManager->GetData(_selector, selector);
        _featureManager->GetData("LineMode", mode);
        _featureManager->GetData("LineInverter", inverter);
        _featureManager->GetData("LineStatus", status);
        _featureManager->GetData("LineSource", source);

        // An index outside the entry list (a failed read) shows as an empty cell.
        const QString lineName = selector.enumEntries.value(selector.value.toInt());
        const QString lineMode = mode.enumEntries.value(mode.value.toInt());
        const int sourceIndex = source.value.toInt();
        // Checked by hand because at() has no bound check; for example, a source value of 5 with
        // three entries gives an empty current source.
        const QString currentSource =
            source.value.isValid() && sourceIndex >= 0 && sourceIndex < source.enumEntries.size()
            ? source.enumEntries.at(sourceIndex)
            : QString();
        // The row keeps selector index i rather than the entry value, since writes reselect the
        // line by index.
        _addTableWidgetItem(lineName, inverter.value.toBool(), source.enumEntries, currentSource,
                            lineMode, status.value.toBool(), i);
        _lineValues.append(entryValue);
    }
    // Clearing the indicator keeps the walk order until a header is clicked.
    ui->tableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ui->tableWidget->setSortingEnabled(true);
}

void ZrCIOConfigWidget::_addTableWidgetItem(const QString &lineName, bool invert,
                                            const QList<QString> &sources,
                                            const QString &currentSource, const QString &lineMode,
                                            bool status, qint64 value)
{
    ZrCIOConfigTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *item =
        new ZrCIOConfigItem(lineName, invert, sources, currentSource, lineMode, status, value);

    auto *modeItem = new QTableWidgetItem(lineMode);
    modeItem->setTextAlignment(Qt::AlignCenter);
    // Only selectable and not enabled, so the mode shows as inactive text.
    modeItem->setFlags(Qt::ItemIsSelectable);
    auto *nameItem = new QTableWidgetItem(lineName);
    nameItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    table->setItem(row, ZrCIOConfigTableWidget::ModeColumn, modeItem);
    table->setItem(row, ZrCIOConfigTableWidget::LineColumn, nameItem);
    table->setCellWidget(row, ZrCIOConfigTableWidget::InvColumn, item->inverterBox());
    table->setCellWidget(row, ZrCIOConfigTableWidget::SourceColumn, item->sourceComboBox());
    table->setCellWidget(row, ZrCIOConfigTableWidget::StatusColumn, item->statusLight());

    connect(item, &ZrCIOConfigItem::lineInvertCheckBoxToggled, this,
            &ZrCIOConfigWidget::onLineInvertCheckBoxToggled);
    connect(item, &ZrCIOConfigItem::lineSourceComboBoxCurrentIndexChanged, this,
            &ZrCIOConfigWidget::onLineSourceComboBoxCurrentIndexChanged);
    _items.append(item);
}

bool ZrCIOConfigWidget::_writeLineFeature(ZrCIOConfigItem *item, const char *feature,
                                          const QVariant &value)
{
    // The selector write comes first because the feature acts on the selected line; if it fails,
    // the feature write is skipped.
    return _featureManager->SetValue(_selector, qlonglong(item->getValue()))
        && _featureManager->SetValue(feature, value);
}

void ZrCIOConfigWidget::onLineInvertCheckBoxToggled(bool bChecked)
{
    auto *item = qobject_cast<ZrCIOConfigItem *>(sender());
    if (!item)
        return;
    // A refused write leaves the box showing what the camera has.
    if (!_writeLineFeature(item, "LineInverter", bChecked))
        item->revertLineInvert(!bChecked);
}

void ZrCIOConfigWidget::onLineSourceComboBoxCurrentIndexChanged(int index)
{
    auto *item = qobject_cast<ZrCIOConfigItem *>(sender());
    if (!item)
        return;
    // The combo index is written as the source value; an accepted index becomes the one a later
    // refusal returns to.
    if (_writeLineFeature(item, "LineSource", index))
        item->acceptLineSource();
    else
        item->revertLineSource();
}

void ZrCIOConfigWidget::_onTimeOut()
{
    QVariant value;
    if (_items.isEmpty() || !_featureManager->GetValue(_statusAll, value, false, true)
        || !value.isValid())
        return;
    const quint64 bits = value.toULongLong();
    // _lineValues and _items were appended in the same walk step, so index i pairs a row with its
    // own entry value.
    for (int i = 0; i < _items.size(); ++i)
        _items.at(i)->setLineStatus(ZrCLineStatusBit(bits, _lineValues.at(i)));
}
