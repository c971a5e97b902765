// The main window's settings menus: logging (levels, outputs, log folder), the
// auto-save format, and software polling's switch, import and export.

#include "zrcmainwindow.h"

#include "logtrace.h"
#include "polling/zrcsoftwarepollingmanager.h"
#include "polling/zrcsoftwarepollingwidget.h"
#include "ui_zrcmainwindow.h"
#include "zrcfiledialog.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Switches, levels and the auto-save format live under "Settings"; the folders last chosen for
// logs and polling files live under "Directory".
const QString settingsGroup = QStringLiteral("Settings");
const QString directoryGroup = QStringLiteral("Directory");

// Reads through the ZrCSettings singleton, handing `fallback` to Get as the value for a key not
// yet stored.
QVariant setting(const QString &group, const QString &key, const QVariant &fallback)
{
    return ZrCSettings::getInstance().Get(group, key, fallback);
}

void store(const QString &group, const QString &key, const QVariant &value)
{
    ZrCSettings::getInstance().Set(group, key, value);
}

// The SDK's file output switched, to a new file in `folder` ("//" and a new name); the
// path crosses the SDK as UTF-8, the file system's bytes.
void switchLogFile(bool enable, const QString &folder)
{
    const QString path = folder + QStringLiteral("//") + ZrCUtil::GenerateLogFileName(QString());
    ZrLogEnableFileLogging(enable, path.toUtf8().constData());
}

// The log folder's old files pruned, then the SDK's file output switched.
void switchFileLogging(bool enable)
{
    // An unset LogFileDir gives an empty folder, so the path starts with "//"; with "C:/logs" it
    // becomes "C:/logs//" plus the generated name.
    const QString folder =
        setting(directoryGroup, QStringLiteral("LogFileDir"), QString()).toString();
    // Pruning comes before the switch, so it also runs when file output is being turned off.
    ZrCUtil::DeleteOldLogFile(folder, 10);
    switchLogFile(enable, folder);
}

} // namespace

void ZrCMainWindow::_loadSettings()
{
    // Each switch falls back to 0 and the format to "BMP", so a fresh settings store starts with
    // both outputs unchecked and BMP selected.
    const bool sysLog = setting(settingsGroup, QStringLiteral("WinDbg"), 0).toBool();
    const bool fileLogging = setting(settingsGroup, QStringLiteral("FileLogging"), 0).toBool();
    const QString format =
        setting(settingsGroup, QStringLiteral("AutoSaveFormat"), QStringLiteral("BMP")).toString();

    // The master switch starts unchecked on every start; together with the disabled group and the
    // Windbg call below, nothing is logged until the user enables it.
    ui->actionEnable->setChecked(false);
    ui->actionLogWindbg->setChecked(sysLog);
    ui->actionLogFile->setChecked(fileLogging);
    // The compare ignores case, so a stored "png" selects PNG; any other text, such as "JPG",
    // falls through to PNG, not to the BMP fallback.
    if (format.compare(QLatin1String("PNG"), Qt::CaseInsensitive) == 0)
        ui->actionPNG->setChecked(true);
    else if (format.compare(QLatin1String("BMP"), Qt::CaseInsensitive) == 0)
        ui->actionBMP->setChecked(true);
    else if (format.compare(QLatin1String("RAW"), Qt::CaseInsensitive) == 0)
        ui->actionRAW->setChecked(true);
    else
        ui->actionPNG->setChecked(true);

    // Each level entry mirrors one bit: 0x2 Error, 0x4 Warning, 0x8 Info, 0x10000000 Camera. A
    // stored 0x6 checks Error and Warning, and any other bits stay in g_DebugLevel untouched.
    g_DebugLevel = setting(settingsGroup, QStringLiteral("DebugLevel"), 0).toUInt();
    ui->actionLogError->setChecked(g_DebugLevel & 0x2);
    ui->actionLogWarning->setChecked(g_DebugLevel & 0x4);
    ui->actionLogInfo->setChecked(g_DebugLevel & 0x8);
    ui->actionLogCamera->setChecked(g_DebugLevel & 0x10000000);

    // The level is not handed to the SDK here; only _onEnableLogToggled does that, once the master
    // switch is turned on.
    ZrLogEnableWindbg(false);
    m_logActionGroup->setEnabled(false);
}

// Off sets the SDK level to 0, and on re-applies g_DebugLevel. The file and Windbg outputs follow
// the master switch only when their own entries are checked; an unchecked output is left as it is.
void ZrCMainWindow::_onEnableLogToggled(bool bEnable)
{
    ZrLogSetGlobalDebugLevel(bEnable ? g_DebugLevel : 0);
    if (ui->actionLogFile->isChecked())
        switchFileLogging(bEnable);
    if (ui->actionLogWindbg->isChecked())
        ZrLogEnableWindbg(bEnable);
    store(settingsGroup, QStringLiteral("LogEnabled"), uint(bEnable ? 1 : 0));
    // The entries can only be changed while logging is on, because the group follows the master
    // switch.
    m_logActionGroup->setEnabled(bEnable);
}

void ZrCMainWindow::_onLogSettingsToggled(bool bEnable)
{
    // One slot serves every entry of the log menu, and sender() tells them apart; a sender that is
    // none of them changes nothing.
    QObject *entry = sender();
    unsigned int bit = 0;
    if (entry == ui->actionLogError)
        bit = 0x2;
    else if (entry == ui->actionLogWarning)
        bit = 0x4;
    else if (entry == ui->actionLogInfo)
        bit = 0x8;
    else if (entry == ui->actionLogCamera)
        bit = 0x10000000;

    if (bit) {
        // Example: with the level at 0x6, unchecking Warning gives 0x6 & ~0x4 = 0x2. The new level
        // reaches the SDK at once and is stored.
        g_DebugLevel = bEnable ? (g_DebugLevel | bit) : (g_DebugLevel & ~bit);
        ZrLogSetGlobalDebugLevel(g_DebugLevel);
        store(settingsGroup, QStringLiteral("DebugLevel"), uint(g_DebugLevel));
    } else if (entry == ui->actionLogFile) {
        // Turning the file entry on or off prunes the log folder and switches to a new file there.
        switchFileLogging(bEnable);
        store(settingsGroup, QStringLiteral("FileLogging"), uint(bEnable ? 1 : 0));
    } else if (entry == ui->actionLogWindbg) {
        ZrLogEnableWindbg(bEnable);
        store(settingsGroup, QStringLiteral("WinDbg"), uint(bEnable ? 1 : 0));
    }
}

void ZrCMainWindow::_onLogSettingsSetDirectory()
{
    const QString stored =
        setting(directoryGroup, QStringLiteral("LogFileDir"), QString()).toString();
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), stored,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // An empty result means the dialog was cancelled. A folder equal to the stored one, ignoring
    // case ("C:/Logs" against "c:/logs"), changes nothing.
    if (chosen.isEmpty() || chosen.compare(stored, Qt::CaseInsensitive) == 0)
        return;
    // When ValidateDir refuses the folder, nothing is stored and the current file output stays as
    // it is.
    if (!ZrCUtil::ValidateDir(chosen)) {
        QMessageBox::critical(
            this, QStringLiteral("Set log directory"),
            QStringLiteral("<p align='center'>This folder requires<br>"
                           "administrator permission <br> to create files<br></p>"),
            QMessageBox::Ok);
        return;
    }
    // File output is switched on in the new folder whatever the state of the File entry or the
    // master switch, and the folder is stored only after that.
    switchLogFile(true, chosen);
    store(directoryGroup, QStringLiteral("LogFileDir"), chosen);
    QMessageBox::information(this, QStringLiteral("Set Log Directory"),
                             QStringLiteral("Log Directory Changed Successfully!"),
                             QMessageBox::Ok);
}

void ZrCMainWindow::_onEnableSoftwarePolling(bool bEnable)
{
    // The switch is stored before the manager receives it.
    store(settingsGroup, QStringLiteral("SPEnabled"), uint(bEnable ? 1 : 0));
    m_pollingManager->SetEnable(bEnable);
}

void ZrCMainWindow::_onExportSPSettings(bool)
{
    const QString stored =
        setting(directoryGroup, QStringLiteral("SPSettingsFileDir"), QString()).toString();
    const QString path =
        ZrCFileDialog::getSaveFileName(nullptr, QStringLiteral("Export Settings"), stored,
                                       QStringLiteral("spsetting (*.spsetting)"));
    if (path.isEmpty())
        return;
    // The result box is parented to the polling widget rather than to the main window.
    if (m_pollingManager->SaveToFile(path))
        QMessageBox::information(m_pollingWidget, QStringLiteral("Export Settings"),
                                 QStringLiteral("Export Successful!"), QMessageBox::Ok);
    else
        QMessageBox::critical(m_pollingWidget, QStringLiteral("Export Settings"),
                              QStringLiteral("Export Failed!"), QMessageBox::Ok);
    // The folder is remembered after a failed export too, and only when it differs. The compare
    // here is case-sensitive, unlike the one for the log folder.
    const QString folder = QFileInfo(path).absolutePath();
    if (folder != stored)
        store(directoryGroup, QStringLiteral("SPSettingsFileDir"), folder);
}

void ZrCMainWindow::_onImportSPSettings(bool)
{
    const QString stored =
        setting(directoryGroup, QStringLiteral("SPSettingsFileDir"), QString()).toString();
    const QString path =
        QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import Settings"), stored,
                                     QStringLiteral("spsetting (*.spsetting)"));
    if (path.isEmpty())
        return;
    // The widget's list is rebuilt from the manager only after a successful load, so a failed
    // import leaves the list as it was shown.
    if (m_pollingManager->LoadFromFile(path, true)) {
        m_pollingWidget->ResetList(m_pollingManager->GetList());
        QMessageBox::information(m_pollingWidget, QStringLiteral("Import Settings"),
                                 QStringLiteral("Import Successful!"), QMessageBox::Ok);
    } else {
        QMessageBox::critical(m_pollingWidget, QStringLiteral("Import Settings"),
                              QStringLiteral("Import Failed!"), QMessageBox::Ok);
    }
}

void ZrCMainWindow::_onAutoSaveSettingsChecked(bool bChecked)
{
    // Only an entry reporting checked is stored; a call with false is ignored.
    if (!bChecked)
        return;
    QString format;
    if (sender() == ui->actionPNG)
        format = QStringLiteral("PNG");
    else if (sender() == ui->actionBMP)
        format = QStringLiteral("BMP");
    else if (sender() == ui->actionRAW)
        format = QStringLiteral("RAW");
    else
        return;
    // Stored in upper case; _loadSettings reads it back without regard to case.
    store(settingsGroup, QStringLiteral("AutoSaveFormat"), format);
}
