/*
 * A window that edits one camera look-up table. It reads the table through the feature manager
 * into a ZrCLUTModel, shows it in the view for editing, and writes it back row by row on Apply.
 * Construction fills the selector from "LUTSelector"; _readEnable and _readTable then build the
 * model, and _setModel swaps it in and picks manual mode. A selector change is written to the
 * camera first and only then reread. Apply sends each row to the index it was read from, using the
 * minimum and increment saved while reading. Import and export go through ZrCLUTSettings files,
 * and the last export folder is kept in ZrCSettings.
 */
#include "lut/zrclutwidget.h"

#include "ui_zrclutwidget.h"

#include "lut/zrclutmodel.h"
#include "lut/zrclutsettings.h"
#include "lut/zrclutview.h"

#include "zrcfeaturemanager.h"
#include "zrcfiledialog.h"
#include "zrcsettings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSignalBlocker>

namespace {

// Settings group and key of the folder that file dialogs start in; import only reads it, export
// also stores it.
const QString DirectoryGroup = QStringLiteral("Directory");
const QString FolderKey = QStringLiteral("LutSettingsFileDir");
const QString FileFilter = QStringLiteral("xml (*.xml)");
const QString ImportTitle = QStringLiteral("Import Settings");
const QString ExportTitle = QStringLiteral("Export Settings");
const QString ApplyTitle = QStringLiteral("Apply LUT Settings");

// Each pair becomes one paragraph: the key text followed by its description, both at 11pt with the
// key bolder. Both parts are HTML-escaped, so markup characters show as typed.
QString hint(const QList<QPair<QString, QString>> &lines)
{
    QString html = QStringLiteral("<html><body>");
    for (const auto &line : lines)
        html += QStringLiteral("<p style=\"margin:0px;\"><span style=\"font-size:11pt; "
                               "font-weight:600;\">%1</span><span style=\"font-size:11pt;\">%2"
                               "</span></p>")
                    .arg(line.first.toHtmlEscaped(), line.second.toHtmlEscaped());
    return html + QStringLiteral("</body></html>");
}

// Shown in lblControlHint while manual mode is active; KneeHint is shown in knee mode.
const QString ManualHint = hint({{"Ctrl + Left click: ", "Edit LUTValue on cursor X position."},
                                 {"Hold Shift + Left click: ", "Draw LUTValue on cursor position."},
                                 {"Ctrl + wheel++: ", "Zoom in."},
                                 {"Ctrl + wheel--: ", "Zoom out."}});
const QString KneeHint = hint({{"Ctrl + Left click: ", "Add point on cursor position."},
                               {"Right click: ", "Launch context menu to add/remove points."},
                               {"Delete key: ", "Remove selected point."},
                               {"Ctrl + wheel++: ", "Zoom in."},
                               {"Ctrl + wheel--: ", "Zoom out."}});

} // namespace

ZrCLUTWidget::ZrCLUTWidget(ZrCFeatureManager *featureManager, const QString &cameraName,
                           QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCLUTWidget), featureManager(featureManager)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("LUT Editor(") + cameraName + QStringLiteral(")"));
    setAttribute(Qt::WA_DeleteOnClose);

    ZrCFeatureData selector;
    // Without a readable "LUTSelector" the combo stays empty, and _selectorIndex below becomes -1.
    if (featureManager->GetData("LUTSelector", selector)) {
        if (selector.info.locked)
            ui->cmbLUTSelector->setEnabled(false);
        ui->cmbLUTSelector->addItems(selector.enumEntries);
        // The camera's value is used only when it is a valid entry index; with 3 entries and a
        // value of 5, the combo keeps the first entry that addItems selected.
        const int current = selector.value.toInt();
        if (selector.value.isValid() && current >= 0 && current < selector.enumEntries.size())
            ui->cmbLUTSelector->setCurrentIndex(current);
    }
    _selectorIndex = ui->cmbLUTSelector->currentIndex();
    _readEnable();
    _readTable();

    // Connected only after the initial index is set, so opening the window writes nothing to
    // "LUTSelector".
    connect(ui->cmbLUTSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZrCLUTWidget::_onLUTSelectorChanged);
    connect(ui->chkEnable, &QCheckBox::clicked, this, &ZrCLUTWidget::_onChkEnableClicked);
    // Focus-in on the gamma box is handled in eventFilter.
    ui->spinGamma->installEventFilter(this);
}

ZrCLUTWidget::~ZrCLUTWidget() { delete ui; }

ZrCLUTView *ZrCLUTWidget::lutView() const { return ui->LUTView; }

void ZrCLUTWidget::_readEnable()
{
    ZrCFeatureData enable;
    // When "LUTEnable" cannot be read, the checkbox keeps whatever state it had.
    if (featureManager->GetData("LUTEnable", enable))
        ui->chkEnable->setChecked(enable.value.toBool());
}

void ZrCLUTWidget::_readTable()
{
    void *indexFeature = featureManager->FindByName("LUTIndex");
    void *valueFeature = featureManager->FindByName("LUTValue");
    ZrCFeatureData index, value;
    // A missing feature or unreadable feature info leaves the window with no table.
    if (!indexFeature || !valueFeature || !featureManager->GetData(indexFeature, index)
        || !featureManager->GetData(valueFeature, value)) {
        _setModel(nullptr);
        return;
    }

    // Counted in 64 bits so that a maximum at the top of the type still ends the loop;
    // an increment below 1 reads the first entry only.
    _indexMinimum = index.info.intMin;
    _indexIncrement = index.info.intInc >= 1 ? index.info.intInc : 0;
    QList<double> values;
    bool complete = true;
    // Turned off for the whole walk over the index and on again afterwards, also when the loop
    // breaks on a failed entry.
    featureManager->EnableInvalidateCallback(false);
    // With a minimum of 0, a maximum of 10 and an increment of 4, entries 0, 4 and 8 are read; at
    // 8 the gap of 2 is below 4, so the loop stops.
    for (qint64 i = _indexMinimum; i <= index.info.intMax; i += _indexIncrement) {
        QVariant entry;
        if (!featureManager->SetValue(indexFeature, qlonglong(i))
            || !featureManager->GetValue(valueFeature, entry)) {
            complete = false;
            break;
        }
        values.append(double(entry.toLongLong()));
        // Stop before the next step would pass the maximum (or the type's end).
        if (_indexIncrement == 0
            || quint64(index.info.intMax) - quint64(i) < quint64(_indexIncrement))
            break;
    }
    featureManager->EnableInvalidateCallback(true);

    // The value feature's maximum goes to the model as the table's upper bound; import later
    // checks values against it.
    _setModel(complete ? new ZrCLUTModel(values, double(value.info.intMax), ui->tabLUTGraphWidget)
                       : nullptr);
}

void ZrCLUTWidget::_setModel(ZrCLUTModel *model)
{
    ZrCLUTModel *old = _model;
    _model = model;
    // The view gets the new model before the old one is deleted, so it never holds a deleted
    // model.
    ui->LUTView->setModel(model);
    delete old;
    if (model) {
        // As on opening: manual mode, whatever the previous table was shown in.
        if (ui->rbManual->isChecked())
            on_rbManual_toggled(true);
        else
            ui->rbManual->setChecked(true);
        return;
    }
    // Without a table no mode is chosen.
    for (QRadioButton *button : {ui->rbManual, ui->rbKnee}) {
        const QSignalBlocker blocker(button);
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    ui->lblControlHint->clear();
}

void ZrCLUTWidget::_onLUTSelectorChanged(int index)
{
    // The camera's selector decides which table Apply writes: it follows the choice,
    // and the chosen table is read as on opening.
    if (!featureManager->SetValue("LUTSelector", index)) {
        const QSignalBlocker blocker(ui->cmbLUTSelector);
        ui->cmbLUTSelector->setCurrentIndex(_selectorIndex);
        return;
    }
    _selectorIndex = index;
    // The override cursor is paired with the restore below; the table read may step through many
    // entries.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    _readEnable();
    _readTable();
    QGuiApplication::restoreOverrideCursor();
}

void ZrCLUTWidget::_onChkEnableClicked(bool bChecked)
{
    if (!_model)
        return;
    // On refusal the checkbox shows the camera's unchanged state again; the blocker keeps toggled
    // from firing for the revert.
    if (!featureManager->SetValue("LUTEnable", bChecked)) {
        const QSignalBlocker blocker(ui->chkEnable);
        ui->chkEnable->setChecked(!bChecked);
    }
}

void ZrCLUTWidget::on_btnSaveLUTSettings_clicked()
{
    QList<double> values;
    ui->LUTView->getData(values);
    void *indexFeature = featureManager->FindByName("LUTIndex");
    void *valueFeature = featureManager->FindByName("LUTValue");
    ZrCFeatureData index;
    // Nothing is written without a table or a readable "LUTIndex".
    if (!_model || !indexFeature || !valueFeature || !featureManager->GetData(indexFeature, index))
        return;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    featureManager->EnableInvalidateCallback(false);
    int refused = 0;
    // Each row is attempted even after a refusal. With a minimum of 0 and an increment of 4, row 2
    // is written to index 8.
    for (int r = 0; r < values.size(); ++r) {
        // Each row goes back to the entry it was read from.
        const qint64 at = _indexMinimum + qint64(r) * _indexIncrement;
        if (!featureManager->SetValue(indexFeature, qlonglong(at))
            || !featureManager->SetValue(valueFeature, values.at(r)))
            ++refused;
    }
    featureManager->EnableInvalidateCallback(true);
    QGuiApplication::restoreOverrideCursor();

    // The count covers rows where either the index or the value was refused, for example "3 of
    // 1024".
    if (refused > 0)
        QMessageBox::warning(this, ApplyTitle,
                             QStringLiteral("%1 of %2 LUT entries were refused by the camera.")
                                 .arg(refused)
                                 .arg(values.size()));
}

void ZrCLUTWidget::_ensureManualMode()
{
    // setChecked(true) emits toggled, so on_rbManual_toggled switches the view to manual mode
    // before the edit that follows.
    if (!ui->rbManual->isChecked())
        ui->rbManual->setChecked(true);
}

void ZrCLUTWidget::on_spinGamma_valueChanged(double gamma)
{
    _ensureManualMode();
    ui->LUTView->applyGamma(gamma);
}

bool ZrCLUTWidget::eventFilter(QObject *watched, QEvent *event)
{
    // valueChanged does not fire when the box keeps its value, so focusing the box applies its
    // current gamma. The event is still passed on to the base class.
    if (watched == ui->spinGamma && event->type() == QEvent::FocusIn && _model) {
        _ensureManualMode();
        ui->LUTView->applyGamma(ui->spinGamma->value());
    }
    return QWidget::eventFilter(watched, event);
}

void ZrCLUTWidget::on_rbKnee_toggled(bool checked)
{
    if (!checked || !_model)
        return;
    // Mode 1 is knee and mode 0 is manual. The unchecked half of a radio switch is ignored in both
    // slots.
    ui->LUTView->switchMode(1);
    ui->lblControlHint->setText(KneeHint);
}

void ZrCLUTWidget::on_rbManual_toggled(bool checked)
{
    if (!checked || !_model)
        return;
    ui->LUTView->switchMode(0);
    ui->lblControlHint->setText(ManualHint);
}

void ZrCLUTWidget::on_btnInvert_clicked()
{
    _ensureManualMode();
    ui->LUTView->invert();
}

void ZrCLUTWidget::on_btnReset_clicked()
{
    _ensureManualMode();
    {
        // Blocked so on_spinGamma_valueChanged does not apply the value a second time; the call
        // below applies it once, even when the box already showed 1.0.
        const QSignalBlocker blocker(ui->spinGamma);
        ui->spinGamma->setValue(1.0);
    }
    ui->LUTView->applyGamma(1.0);
}

void ZrCLUTWidget::on_btnImport_clicked()
{
    const QString folder =
        ZrCSettings::getInstance().Get(DirectoryGroup, FolderKey, QVariant()).toString();
    const QString path = QFileDialog::getOpenFileName(nullptr, ImportTitle, folder, FileFilter);
    if (path.isEmpty())
        return;
    QList<ZrCLUTItem> items;
    ZrCLUTSettings settings;
    // A file that loads while no table is open is dropped without a message.
    bool ok = settings.LoadFromFile(path, items);
    if (ok && !_model)
        return;
    // Only the first table counts; one with a value the camera cannot hold is refused
    // whole, the table left as it was.
    if (ok && !items.isEmpty()) {
        const double maxValue =
            _model->headerData(0, Qt::Horizontal, ZrCLUTModel::LUTMaxValueRole).toDouble();
        // Any negative value or any value above the maximum refuses the whole import; with a
        // maximum of 4095, a single 5000 is enough.
        for (double v : items.first().values)
            ok = ok && v >= 0 && v <= maxValue;
    }
    if (!ok || items.isEmpty()) {
        QMessageBox::critical(this, ImportTitle, QStringLiteral("Import Failed!"));
        return;
    }

    const ZrCLUTItem &item = items.first();
    // setChecked emits no clicked, so this only updates the checkbox; "LUTEnable" is written only
    // from a user click.
    ui->chkEnable->setChecked(item.enable);
    // A file shorter than the table fills the leading rows and leaves the rest as they were; extra
    // file values are ignored. For example, 256 values into 1024 rows fill rows 0 to 255.
    const int rows = qMin(int(item.values.size()), _model->rowCount());
    for (int j = 0; j < rows; ++j)
        _model->setData(_model->index(j, 0), item.values.at(j), Qt::EditRole);
    // One signal, emitted on the model's behalf, covers every row written.
    if (rows > 0)
        emit _model->dataChanged(_model->index(0, 0), _model->index(rows - 1, 0));
    QMessageBox::information(this, ImportTitle, QStringLiteral("Import Successful!"));
}

void ZrCLUTWidget::on_btnExport_clicked()
{
    const QString folder =
        ZrCSettings::getInstance().Get(DirectoryGroup, FolderKey, QVariant()).toString();
    const QString path = ZrCFileDialog::getSaveFileName(nullptr, ExportTitle, folder, FileFilter);
    // A cancelled dialog or a missing table writes nothing.
    if (path.isEmpty() || !_model)
        return;

    ZrCLUTItem item;
    // The file entry is named after the selector's current text.
    item.name = ui->cmbLUTSelector->currentText();
    item.enable = ui->chkEnable->isChecked();
    ui->LUTView->getData(item.values);
    if (ZrCLUTSettings().SaveToFile(path, {item}))
        QMessageBox::information(this, ExportTitle, QStringLiteral("Export Successful!"));
    else
        QMessageBox::critical(this, ExportTitle, QStringLiteral("Export Failed!"));

    // The folder is stored whenever it differs from the previous one, even when the save failed.
    const QString chosen = QFileInfo(path).absolutePath();
    if (chosen != folder)
        ZrCSettings::getInstance().Set(DirectoryGroup, FolderKey, chosen);
}
