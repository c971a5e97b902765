// Camera windows in the main window: opening a chosen camera, finding its window
// again, closing the camera when its window goes, the active window and the
// assistant menu's state.

#include "zrcmainwindow.h"

#include "discovery/zrcdiscoverywidget.h"
#include "features/zrcpropertywidget.h"
#include "polling/zrcsoftwarepollingmanager.h"
#include "polling/zrcsoftwarepollingwidget.h"
#include "producers/zrctlmanagerwidget.h"
#include "ui_zrcmainwindow.h"
#include "zrccameramanager.h"
#include "zrccamerawindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QMessageBox>

namespace {

const char *const cameraInfoProperty = "CameraInfo";

} // namespace

ZrCCameraInfo ZrCMainWindow::_cameraInfoOf(const QObject *subWindow)
{
    const QVariant value = subWindow ? subWindow->property(cameraInfoProperty) : QVariant();
    if (value.canConvert<ZrCCameraInfo>())
        return value.value<ZrCCameraInfo>();
    return ZrCCameraInfo();
}

void ZrCMainWindow::onCameraSelected(ZrCCameraInfo cameraInfo)
{
    const ZR_DEVICE_INFO &device = cameraInfo.deviceInfo;
    const QString vendor = ZrCFieldText(device.vendor);
    // Old Camera Link firmware of our own cameras. An empty vendor name says nothing
    // about the maker, so it never stops a camera.
    if (ZrCFieldText(device.tlType).compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0
        && !vendor.isEmpty() && QStringLiteral("Korvane").contains(vendor, Qt::CaseInsensitive)
        && ZrCFieldText(device.version) == QLatin1String("1.0.0")) {
        QMessageBox::information(m_discoveryWidget, QStringLiteral("OpenCamera"),
                                 QStringLiteral("Unsupported Version. Please update your device "
                                                "firmware!"),
                                 QMessageBox::Ok);
        return;
    }
    if (m_discoveryWidget)
        m_discoveryWidget->hide();

    const QString key = ZrCCameraKey(cameraInfo);
    if (QMdiSubWindow *found = _findViewerWindow(key)) {
        if (found->isMinimized())
            found->showNormal();
        ui->mdiArea->setActiveSubWindow(found);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = _openCamera(cameraInfo);
    QApplication::restoreOverrideCursor();
    if (opened)
        return;
    QMessageBox::critical(this, QStringLiteral("OpenCamera"), QStringLiteral("Open Camera failed!"),
                          QMessageBox::Ok);
    if (m_discoveryWidget) {
        m_discoveryWidget->RemoveCamera(key);
        m_discoveryWidget->show();
    }
}

QMdiSubWindow *ZrCMainWindow::_findViewerWindow(const QString &key) const
{
    const QList<QMdiSubWindow *> windows = ui->mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *window : windows) {
        if (ZrCCameraKey(_cameraInfoOf(window)).compare(key, Qt::CaseInsensitive) == 0)
            return window;
    }
    return nullptr;
}

bool ZrCMainWindow::_openCamera(const ZrCCameraInfo &info)
{
    ZrCCameraManager *manager = _findCameraManager(info.system, ZrCFieldText(info.tlInfo.tlType));
    if (!manager)
        return false;
    const int access = info.deviceInfo.accessStatus == 2 ? 2 : 3;
    ZrCCamera *camera = manager->OpenCamera(info, access);
    if (!camera)
        return false;

    auto *window = new ZrCCameraWindow(camera, access, nullptr);
    QMdiSubWindow *subWindow = ui->mdiArea->addSubWindow(window, Qt::WindowFlags());
    m_cameraWindows.removeAll(nullptr);
    m_cameraWindows.append(window);

    connect(window, SIGNAL(discoverButtonClicked()), m_discoveryWidget, SLOT(show()));
    connect(window, SIGNAL(destroyed(QObject *)), subWindow, SLOT(close()));
    if (m_pollingManager)
        connect(m_pollingManager, SIGNAL(requestInvalidate(QString, QString)),
                window->getPropertyWidget(), SLOT(OnInvalidateRequested(QString, QString)));
    connect(window, &QObject::destroyed, this, [this](QObject *gone) {
        // A reload, apply or revert that waited for the last camera window goes on. A
        // widget reports its destruction while pointers to it still read as set.
        if (!m_afterCameraWindowsClosed)
            return;
        for (const QPointer<QWidget> &open : std::as_const(m_cameraWindows)) {
            if (open && open.data() != gone)
                return;
        }
        QMetaObject::invokeMethod(this, std::exchange(m_afterCameraWindowsClosed, nullptr),
                                  Qt::QueuedConnection);
    });

    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->installEventFilter(this);
    subWindow->setProperty(cameraInfoProperty, QVariant::fromValue(info));
    subWindow->setMinimumSize(800, 600);
    subWindow->showMaximized();
    if (m_tlManagerWidget)
        m_tlManagerWidget->UpdateOpenCamCounter(ui->mdiArea->subWindowList().size());
    return true;
}

void ZrCMainWindow::_closeCamera(const ZrCCameraInfo &info)
{
    ZrCCameraManager *manager = _findCameraManager(info.system, ZrCFieldText(info.tlInfo.tlType));
    if (!manager)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    manager->CloseCamera(ZrCCameraKey(info));
    QApplication::restoreOverrideCursor();
    if (m_tlManagerWidget)
        m_tlManagerWidget->UpdateOpenCamCounter(ui->mdiArea->subWindowList().size());
}

bool ZrCMainWindow::_closeCameraWindows(std::function<void()> then)
{
    ui->mdiArea->closeAllSubWindows();
    // Deleted now, not at the next turn of the event loop: each window stops and
    // closes its camera through the manager that opened it, before managers or SDK go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_cameraWindows.removeAll(nullptr);
    if (m_cameraWindows.isEmpty())
        return true;
    // A window waiting in a nested loop postpones its deletion.
    m_afterCameraWindowsClosed = std::move(then);
    return false;
}

bool ZrCMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pollingWidget) {
        // The list is read from this file at the next start: a save that failed is said,
        // and that close stops with the panel left open, so that the list can be kept with
        // "Export..."; the next close of the same list, of the panel or of the main window,
        // goes on unasked.
        if (event->type() == QEvent::Close && m_pollingManager) {
            const QList<ZrCSoftwarePollingItemInfo> list = m_pollingManager->GetList();
            if (!m_pollingManager->SaveToFile(pollingListPath())
                && m_pollingListFailureSaid != list) {
                m_pollingListFailureSaid = list;
                QMessageBox::critical(
                    m_pollingWidget, QStringLiteral("Software Polling"),
                    QStringLiteral("Export Failed!\nThe polling list could not be saved to %1: "
                                   "the next start will not have it. Keep it with \"Export...\".")
                        .arg(QDir::toNativeSeparators(pollingListPath())),
                    QMessageBox::Ok);
                event->ignore();
                return true;
            }
            m_pollingListFailureSaid = std::nullopt;
        }
    } else if (event->type() == QEvent::Destroy) {
        _closeCamera(_cameraInfoOf(watched));
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace {

// The camera window of a sub-window, when it holds one.
ZrCCameraWindow *cameraWindowOf(QMdiSubWindow *subWindow)
{
    return subWindow ? qobject_cast<ZrCCameraWindow *>(subWindow->widget()) : nullptr;
}

} // namespace

void ZrCMainWindow::_unlinkCameraWindow()
{
    // By handle: the window may be on its way out, when its slots no longer resolve by name.
    for (const QMetaObject::Connection &connection : std::as_const(m_activeLinks))
        disconnect(connection);
    m_activeLinks.clear();
}

void ZrCMainWindow::_linkCameraWindow(ZrCCameraWindow *window)
{
    struct ActiveLink {
        QObject *sender;
        const char *signal;
        QObject *receiver;
        const char *slot;
    };
    const ActiveLink links[] = {
        {ui->actionLUT_Widget, SIGNAL(triggered(bool)), window, SLOT(onShowLutWidget())},
        {ui->actionLine_Status_Visualizer, SIGNAL(triggered(bool)), window,
         SLOT(onShowLineStatusWidget())},
        {ui->actionStrobe_Controller, SIGNAL(triggered(bool)), window,
         SLOT(onShowStrobeControllerWidget())},
        {ui->actionSequencer, SIGNAL(triggered(bool)), window, SLOT(onShowSequencerWidget())},
        {ui->actionIO_Config, SIGNAL(triggered(bool)), window, SLOT(onShowIOConfigWidget())},
        {ui->actionPixel_Histogram, SIGNAL(triggered(bool)), window,
         SLOT(onShowPixelHistogramWidget())},
        {ui->actionEvent_Viewer, SIGNAL(triggered(bool)), window, SLOT(onShowEventViewerWidget())},
        {ui->actionColorCorrection, SIGNAL(triggered(bool)), window,
         SLOT(onShowColorCorrectionWidget())},
        {ui->actionFile_Access, SIGNAL(triggered(bool)), window, SLOT(onShowFileAccess())},
        {ui->actionGenerateMap, SIGNAL(triggered(bool)), window,
         SLOT(onShowDefectPixelCorrectionWidget())},
        {ui->actionSaveMap, SIGNAL(triggered(bool)), window, SLOT(onExportMap())},
        {ui->actionLoadMap, SIGNAL(triggered(bool)), window, SLOT(onImportMap())},
        {ui->actionSelectCustom, SIGNAL(triggered(bool)), window, SLOT(onSelectCustomMap(bool))},
        {ui->actionSelectFactory, SIGNAL(triggered(bool)), window, SLOT(onSelectFactoryMap(bool))},
        {ui->actionenablcorrection, SIGNAL(triggered(bool)), window,
         SLOT(onEnableCorrection(bool))},
        {ui->actionGenerateShadingMap, SIGNAL(triggered(bool)), window,
         SLOT(onShowShadingCorrectionWidget())},
        {ui->actionLoadShadingMap, SIGNAL(triggered(bool)), window, SLOT(onImportShadingMap())},
        {ui->actionSelectMap0, SIGNAL(triggered(bool)), window, SLOT(onSelectMap0(bool))},
        {ui->actionSelectMap1, SIGNAL(triggered(bool)), window, SLOT(onSelectMap1(bool))},
        {ui->actionSelectMap2, SIGNAL(triggered(bool)), window, SLOT(onSelectMap2(bool))},
        {ui->actionEnableShadingCorrection, SIGNAL(triggered(bool)), window,
         SLOT(onEnableShadingCorrection(bool))},
        {window, SIGNAL(updateDefectPixelStatus(bool, bool, bool)), this,
         SLOT(onUpdateDefectPixelCorectionStatus(bool, bool, bool))},
        {window, SIGNAL(updateShadingStatus(bool, int, bool)), this,
         SLOT(onUpdateShadingStatus(bool, int, bool))},
    };
    for (const ActiveLink &row : links) {
        // A row Qt refuses is reported by Qt itself; the others still work.
        if (QMetaObject::Connection connection =
                connect(row.sender, row.signal, row.receiver, row.slot))
            m_activeLinks.append(connection);
    }
}

void ZrCMainWindow::_onSubWindowActivated(QMdiSubWindow *subWindow)
{
    if (subWindow == m_activeSubWindow)
        return;
    // Only the linked window is unlinked: a remembered sub-window that is going may
    // hold a camera window already half destroyed.
    _unlinkCameraWindow();
    if (subWindow) {
        ZrCCameraWindow *window = cameraWindowOf(subWindow);
        const bool control = window && !window->isReadOnly();
        m_toolActionGroup->setEnabled(control);
        if (control)
            _linkCameraWindow(window);
    }
    m_activeSubWindow = subWindow;
}

void ZrCMainWindow::_onAssistantMenuAboutToShow()
{
    // A read-only window is linked to no entry: none of its assistants could act.
    ZrCCameraWindow *window = cameraWindowOf(ui->mdiArea->currentSubWindow());
    if (!window || window->isReadOnly()) {
        ui->menueDefect_Pixel_correction->setEnabled(false);
        ui->menueShading_correction->setEnabled(false);
        m_toolActionGroup->setEnabled(false);
        ui->actionFile_Access->setEnabled(false);
        return;
    }
    const bool defectPixel = window->_isDefectPixelCorrectionSupported();
    const bool cluster = window->_isShadingCorrectionSupported();
    const bool shading = window->_isNUShadingCorrectionSupported() || cluster;
    ui->menueDefect_Pixel_correction->setEnabled(defectPixel);
    ui->menueShading_correction->setEnabled(shading);
    // Both emit the assistants' state, so the submenus' check marks are current.
    if (defectPixel)
        window->onInitDefectPixelCorection();
    if (shading)
        window->onInitShadingCorection();
    ui->actionColorCorrection->setEnabled(window->_isColorCorrectionSupported());
    ui->actionFile_Access->setEnabled(window->_isFileAccessSupported());
}

void ZrCMainWindow::onUpdateDefectPixelCorectionStatus(bool enablecorrection, bool isCustomMap,
                                                       bool isParamlocked)
{
    ui->actionenablcorrection->setChecked(enablecorrection);
    if (isCustomMap)
        ui->actionSelectCustom->setChecked(true);
    else
        ui->actionSelectFactory->setChecked(true);
    for (QAction *action : {ui->actionSelectCustom, ui->actionSelectFactory,
                            ui->actionenablcorrection, ui->actionLoadMap})
        action->setEnabled(!isParamlocked);
}

void ZrCMainWindow::onUpdateShadingStatus(bool enablecorrection, int mapindex, bool isParamlock)
{
    ui->actionEnableShadingCorrection->setChecked(enablecorrection);
    const QList<QAction *> maps = {ui->actionSelectMap0, ui->actionSelectMap1,
                                   ui->actionSelectMap2};
    if (mapindex >= 0 && mapindex < maps.size())
        maps[mapindex]->setChecked(true);
    for (QAction *action : {ui->actionSelectMap0, ui->actionSelectMap1, ui->actionSelectMap2,
                            ui->actionEnableShadingCorrection, ui->actionLoadShadingMap})
        action->setEnabled(!isParamlock);
}

void ZrCMainWindow::onUpdateCheckStatusFactory()
{
    if (!ui->actionSelectCustom->isChecked())
        return;
    ui->actionSelectFactory->setChecked(false);
    ui->actionSelectCustom->setEnabled(false);
    ui->actionSelectFactory->setEnabled(true);
}

void ZrCMainWindow::onUpdateCheckStatusCustom()
{
    if (!ui->actionSelectFactory->isChecked())
        return;
    ui->actionSelectCustom->setChecked(false);
    ui->actionSelectCustom->setEnabled(true);
    ui->actionSelectFactory->setEnabled(false);
}
