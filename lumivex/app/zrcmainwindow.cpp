// The main window's life: construction, the start-up sequence, the owned windows and
// their wiring, first show, events and shutdown.

#include "zrcmainwindow.h"

#include "discovery/zrcdiscoverywidget.h"
#include "logtrace.h"
#include "polling/zrcsoftwarepollingmanager.h"
#include "polling/zrcsoftwarepollingwidget.h"
#include "producers/zrctlmanagerwidget.h"
#include "ui_zrcmainwindow.h"
#include "zrcballoontip.h"
#include "zrccameramanager.h"
#include "zrcsettings.h"

#include <QActionGroup>
#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>
#include <QThread>

#include <exception>

// Only the ui object is created here; setupUi runs later in init, so the window has no widgets,
// groups or connections until init has passed that step.
ZrCMainWindow::ZrCMainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::ZrCMainWindow) {}

// A failed init has already torn down whatever it made, and m_initDone stays false after a
// failure, so teardown here runs at most once and only for a window whose start-up finished.
ZrCMainWindow::~ZrCMainWindow()
{
    if (m_initDone)
        _teardown();
    delete ui;
}

// The polling list file sits in the configured settings directory; _createWidgets loads it from
// this path when the polling manager is built.
QString ZrCMainWindow::pollingListPath()
{
    return ZrCSettings::getInstance().configDir
        + QStringLiteral("/SoftwarePolling_Version_1_0.spsetting");
}

// Optional observer, empty by default, that receives each start-up step name as the step begins.
std::function<void(const char *)> ZrCMainWindow::s_startupStepHook;

// Runs the start-up steps in a fixed order and returns false after any failure, once a message has
// been shown; only a full run sets m_initDone.
bool ZrCMainWindow::init(QStringList arguments)
{
    // QStringList::contains matches whole entries, so only an argument that is exactly "winStyle"
    // switches the style, and if the style cannot be created the current one stays.
    if (arguments.contains(QStringLiteral("winStyle"))) {
        if (QStyle *style = QStyleFactory::create(QStringLiteral("Windows")))
            QApplication::setStyle(style);
    }
    // "resetSetting" is accepted and changes nothing.

    // The step running when an exception leaves the sequence, named in its message.
    const char *step = "loading the camera SDK";
    // The step name is updated before the step's work starts, so an exception thrown inside a step
    // is reported under that step's name, and the hook sees the step before it runs.
    auto enter = [&step](const char *next) {
        step = next;
        if (s_startupStepHook)
            s_startupStepHook(next);
    };
    // Stays false until the SDK is loaded, so the handlers below skip teardown when nothing has
    // been made yet.
    bool sdkLoaded = false;
    try {
        if (!_loadSDKAndTL())
            return false; // the loader has shown its message; nothing else was made
        sdkLoaded = true;
        enter("building the main window");
        // Must come before _createWidgets, which adds to ui->menuBar and groups the ui actions.
        ui->setupUi(this);
        ui->menuBar->setNativeMenuBar(false);
        enter("creating the discovery, producer and polling windows");
        _createWidgets();
        enter("restoring the logging settings");
        _loadSettings();
        enter("connecting the windows");
        // _connectSlots throws a std::runtime_error naming the first signal it could not connect,
        // which reaches the first handler below with step "connecting the windows".
        _connectSlots();
        setWindowTitle(QCoreApplication::applicationName() + QLatin1Char(' ')
                       + QCoreApplication::applicationVersion());
        const QList<QAction *> logEntries = ui->menuLogger->actions();
        // Only a logger menu with at least eight entries has its eighth entry, index 7, retitled;
        // a shorter menu is left as it is.
        if (logEntries.size() >= 8)
            logEntries.at(7)->setText(tr("Enable Syslog"));

        m_defectPixelMapGroup = new QActionGroup(this);
        m_defectPixelMapGroup->addAction(ui->actionSelectCustom);
        m_defectPixelMapGroup->addAction(ui->actionSelectFactory);
        m_shadingMapGroup = new QActionGroup(this);
        m_shadingMapGroup->addAction(ui->actionSelectMap0);
        m_shadingMapGroup->addAction(ui->actionSelectMap1);
        m_shadingMapGroup->addAction(ui->actionSelectMap2);
        // Of the actions grouped above, only the three shading map entries become checkable here,
        // together with the shading correction toggle.
        for (QAction *action : {ui->actionSelectMap0, ui->actionSelectMap1, ui->actionSelectMap2,
                                ui->actionEnableShadingCorrection})
            action->setCheckable(true);
    } catch (const std::exception &error) {
        // Logs the failing step, undoes whatever was made once the SDK was loaded, and leaves
        // m_initDone false so the destructor does not tear down a second time.
        logTrace(0x2, "%s Failed while %s: %s", "init", step, error.what());
        if (sdkLoaded)
            _teardown();
        // The box has no parent because the main window may be only partly built at this point.
        QMessageBox::critical(
            nullptr, QStringLiteral("Lumivex"),
            QStringLiteral("Lumivex could not start: %1 failed (%2).")
                .arg(QString::fromLatin1(step), QString::fromLocal8Bit(error.what())));
        return false;
    } catch (...) {
        // Same handling for exceptions that are not std::exception, which carry no message to
        // report.
        logTrace(0x2, "%s Failed while %s", "init", step);
        if (sdkLoaded)
            _teardown();
        QMessageBox::critical(
            nullptr, QStringLiteral("Lumivex"),
            QStringLiteral("Lumivex could not start: %1 failed.").arg(QString::fromLatin1(step)));
        return false;
    }
    // Set only after every step has succeeded; the destructor, _teardown and the Close handling
    // all test it.
    m_initDone = true;
    return true;
}

// Shutdown order: the wiring, the owned windows, the camera managers, the SDK. Also
// what a start-up that failed after the SDK was initialised has made.
void ZrCMainWindow::_teardown()
{
    // m_connected becomes true only once every row of the table has connected, so a start-up that
    // stopped while connecting skips the disconnect pass.
    if (m_connected)
        _disconnectSlots();
    // Camera windows close their cameras through the managers that are still there
    // (there are none before start-up has finished).
    if (m_initDone)
        _closeCameraWindows(nullptr);
    // The owned windows go before the SDK they were built from is unloaded, which comes last.
    _destroyWidgets();
    // Made once per main window: it goes with it rather than leaking at exit.
    delete m_tlManagerWidget;
    m_tlManagerWidget = nullptr;
    _unloadSDK();
}

void ZrCMainWindow::_createWidgets()
{
    // The transport layer list is collected first because the producer manager window is built
    // from it.
    QList<ZR_TL_INFO> tlList;
    _getTLList(tlList);
    // These windows are created without a parent, so Qt does not delete them; _destroyWidgets and
    // _teardown delete them by hand.
    m_tlManagerWidget = new ZrCTLManagerWidget(tlList, nullptr);
    m_discoveryWidget = new ZrCDiscoveryWidget(m_cameraManagers, nullptr);
    _reportProducerFailures(false);

    // The saved list is loaded before the panel is built because the panel is constructed from the
    // manager's list.
    m_pollingManager = new ZrCSoftwarePollingManager(nullptr);
    m_pollingManager->LoadFromFile(pollingListPath(), true);
    // Settings key Settings/SPEnabled with default 0, so polling stays disabled until the setting
    // says otherwise; the panel and the manager both receive the same flag.
    const bool pollingEnabled = ZrCSettings::getInstance()
                                    .Get(QStringLiteral("Settings"), QStringLiteral("SPEnabled"), 0)
                                    .toBool();
    m_pollingWidget =
        new ZrCSoftwarePollingWidget(pollingEnabled, m_pollingManager->GetList(), nullptr);
    // Lets this window see the polling panel's events, which eventFilter uses to stop the main
    // window closing when the list cannot be saved.
    m_pollingWidget->installEventFilter(this);
    m_pollingManager->SetEnable(pollingEnabled);

    m_discoveryAction = ui->menuBar->addAction(tr("&Discovery"));

    // Not exclusive, so every log level and output toggles on its own.
    m_logActionGroup = new QActionGroup(this);
    for (QAction *action : {ui->actionLogError, ui->actionLogWarning, ui->actionLogInfo,
                            ui->actionLogCamera, ui->actionLogFile, ui->actionLogWindbg})
        m_logActionGroup->addAction(action);
    m_logActionGroup->setExclusive(false);

    // The tool group is not exclusive and starts disabled; the map and colour correction actions
    // join it after the group has been disabled.
    m_toolActionGroup = new QActionGroup(this);
    for (QAction *action : {ui->actionLUT_Widget, ui->actionLine_Status_Visualizer,
                            ui->actionStrobe_Controller, ui->actionSequencer, ui->actionIO_Config,
                            ui->actionPixel_Histogram, ui->actionEvent_Viewer})
        m_toolActionGroup->addAction(action);
    m_toolActionGroup->setExclusive(false);
    m_toolActionGroup->setEnabled(false);
    for (QAction *action : {ui->actionSaveMap, ui->actionLoadMap, ui->actionColorCorrection})
        m_toolActionGroup->addAction(action);

    // Exclusive, so at most one of BMP, PNG and RAW is checked at a time.
    m_autoSaveFormatGroup = new QActionGroup(this);
    for (QAction *action : {ui->actionBMP, ui->actionPNG, ui->actionRAW})
        m_autoSaveFormatGroup->addAction(action);
    m_autoSaveFormatGroup->setExclusive(true);
    m_autoSaveFormatGroup->setEnabled(true);
}

void ZrCMainWindow::_destroyWidgets()
{
    // Each pointer is reset after deletion so that showEvent and the Close handling, which test
    // these pointers, see the window as gone.
    delete m_discoveryWidget;
    m_discoveryWidget = nullptr;
    delete m_pollingWidget;
    m_pollingWidget = nullptr;
    // The panel is deleted before the manager it sends its entries to.
    delete m_pollingManager;
    m_pollingManager = nullptr;
}

// Connections by signature, as one table: _disconnectSlots undoes the same rows.
namespace {

// One signal-slot connection; undone marks whether _disconnectSlots breaks it, and rows with false
// stay connected during teardown.
struct Link {
    QObject *sender;
    const char *signal;
    QObject *receiver;
    const char *slot;
    bool undone; // by _disconnectSlots
};

} // namespace

// The table reads the member pointers at the point where it is expanded, so both functions see the
// same rows with the current objects; it must not be expanded before _createWidgets has created
// them.
#define ZRC_LINKS                                                                                  \
    const Link links[] = {                                                                         \
        {m_discoveryWidget, SIGNAL(cameraSelected(ZrCCameraInfo)), this,                           \
         SLOT(onCameraSelected(ZrCCameraInfo)), true},                                             \
        {m_pollingWidget, SIGNAL(entryAdded(ZrCSoftwarePollingItemInfo)), m_pollingManager,        \
         SLOT(Add(ZrCSoftwarePollingItemInfo)), true},                                             \
        {m_pollingWidget, SIGNAL(entryRemoved(QString)), m_pollingManager, SLOT(Remove(QString)),  \
         true},                                                                                    \
        {m_pollingWidget, SIGNAL(entryUpdated(ZrCSoftwarePollingItemInfo)), m_pollingManager,      \
         SLOT(Update(ZrCSoftwarePollingItemInfo)), true},                                          \
        {m_pollingWidget, SIGNAL(enable(bool)), this, SLOT(_onEnableSoftwarePolling(bool)), true}, \
        {m_pollingWidget, SIGNAL(importActionTriggered(bool)), this,                               \
         SLOT(_onImportSPSettings(bool)), true},                                                   \
        {m_pollingWidget, SIGNAL(exportActionTriggered(bool)), this,                               \
         SLOT(_onExportSPSettings(bool)), true},                                                   \
        {m_discoveryAction, SIGNAL(triggered()), m_discoveryWidget, SLOT(show()), true},           \
        {ui->actionSoftware_Polling, SIGNAL(triggered()), m_pollingWidget, SLOT(show()), true},    \
        {ui->actionEnable, SIGNAL(toggled(bool)), this, SLOT(_onEnableLogToggled(bool)), true},    \
        {ui->actionLogError, SIGNAL(toggled(bool)), this, SLOT(_onLogSettingsToggled(bool)),       \
         true},                                                                                    \
        {ui->actionLogWarning, SIGNAL(toggled(bool)), this, SLOT(_onLogSettingsToggled(bool)),     \
         true},                                                                                    \
        {ui->actionLogInfo, SIGNAL(toggled(bool)), this, SLOT(_onLogSettingsToggled(bool)), true}, \
        {ui->actionLogCamera, SIGNAL(toggled(bool)), this, SLOT(_onLogSettingsToggled(bool)),      \
         true},                                                                                    \
        {ui->actionLogFile, SIGNAL(toggled(bool)), this, SLOT(_onLogSettingsToggled(bool)), true}, \
        {ui->actionLogWindbg, SIGNAL(toggled(bool)), this, SLOT(_onLogSettingsToggled(bool)),      \
         true},                                                                                    \
        {ui->actionSet_Log_File_Directory, SIGNAL(triggered()), this,                              \
         SLOT(_onLogSettingsSetDirectory()), true},                                                \
        {ui->menuAssistants, SIGNAL(aboutToShow()), this, SLOT(_onAssistantMenuAboutToShow()),     \
         true},                                                                                    \
        {ui->mdiArea, SIGNAL(subWindowActivated(QMdiSubWindow *)), this,                           \
         SLOT(_onSubWindowActivated(QMdiSubWindow *)), true},                                      \
        {m_discoveryWidget, SIGNAL(actionShowTLManagerWidget()), m_tlManagerWidget, SLOT(show()),  \
         false},                                                                                   \
        {m_tlManagerWidget, SIGNAL(reload(QString)), this, SLOT(onReloadSDK(QString)), true},      \
        {m_tlManagerWidget, SIGNAL(applySettings()), this, SLOT(onApplyTLSettings()), false},      \
        {m_tlManagerWidget, SIGNAL(revertSettings()), this, SLOT(onRevertTLSettings()), false},    \
        {ui->actionPNG, SIGNAL(triggered(bool)), this, SLOT(_onAutoSaveSettingsChecked(bool)),     \
         true},                                                                                    \
        {ui->actionBMP, SIGNAL(triggered(bool)), this, SLOT(_onAutoSaveSettingsChecked(bool)),     \
         true},                                                                                    \
        {ui->actionRAW, SIGNAL(triggered(bool)), this, SLOT(_onAutoSaveSettingsChecked(bool)),     \
         true},                                                                                    \
    }

// The string form of connect fails when a sender or receiver is null or a signature does not
// match, and the first failing row aborts start-up with its signal named.
void ZrCMainWindow::_connectSlots()
{
    ZRC_LINKS;
    for (const Link &link : links) {
        if (!connect(link.sender, link.signal, link.receiver, link.slot))
            throw std::runtime_error(std::string("no connection for ") + link.signal);
    }
    m_connected = true;
}

// Breaks only the rows marked undone, then clears the flag so a later teardown does not run this
// pass again.
void ZrCMainWindow::_disconnectSlots()
{
    ZRC_LINKS;
    for (const Link &link : links) {
        if (link.undone)
            disconnect(link.sender, link.signal, link.receiver, link.slot);
    }
    m_connected = false;
}

#undef ZRC_LINKS

// The static flag is shared by every main window in the process, so only the first show of any of
// them opens the discovery window, after a 500 ms sleep on the GUI thread.
void ZrCMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    static bool shownOnce = false;
    if (shownOnce)
        return;
    QThread::msleep(500);
    // The check covers a window shown before start-up created the discovery window, or after
    // teardown deleted it.
    if (m_discoveryWidget)
        m_discoveryWidget->show();
    shownOnce = true;
}

bool ZrCMainWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // Any balloon tip on screen is hidden whenever the window moves or is resized.
        if (ZrCBalloonTip::isVisible())
            ZrCBalloonTip::hideBalloon();
        break;
    case QEvent::Close:
        // Before start-up has finished there is no panel or camera window to close, so the close
        // goes straight to QMainWindow.
        if (m_initDone) {
            // The panel first: closing it saves the polling list, and a list that could
            // not be saved stops this close (eventFilter) with everything left open.
            if (m_pollingWidget) {
                // close() returns false when the close was refused; the panel is brought forward
                // so the user sees why, and ignoring the event while returning true keeps the main
                // window open without reaching QMainWindow.
                if (!m_pollingWidget->close()) {
                    m_pollingWidget->show();
                    m_pollingWidget->raise();
                    event->ignore();
                    return true;
                }
            }
            // Camera sub-windows close only once the panel has closed, and QMainWindow then
            // handles the close itself.
            ui->mdiArea->closeAllSubWindows();
        }
        break;
    default:
        break;
    }
    // Every event type, including Move, Resize and an accepted Close, also goes through
    // QMainWindow's handling.
    return QMainWindow::event(event);
}
