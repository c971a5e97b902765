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
#include <QMdiSubWindow>
#include <QMessageBox>

namespace {

// Dynamic property on each camera sub-window that holds its ZrCCameraInfo. _openCamera sets it.
// _cameraInfoOf reads it back, both when searching for a window and when closing a camera as its
// window is destroyed.
const char *const cameraInfoProperty = "CameraInfo";

} // namespace

// Never fails: a null object, or one without the property, yields a default ZrCCameraInfo, so
// callers always have a value to build a key from.
ZrCCameraInfo ZrCMainWindow::_cameraInfoOf(const QObject *subWindow)
{
    const QVariant value = subWindow ? subWindow->property(cameraInfoProperty) : QVariant();
    if (value.canConvert<ZrCCameraInfo>())
        return value.value<ZrCCameraInfo>();
    return ZrCCameraInfo();
}

// The order matters here. The firmware check returns before the discovery widget is hidden, so the
// widget stays visible under its message. A camera that is already shown is only brought forward.
// A failed open drops the camera's entry from the discovery list and shows that list again, so the
// user can choose anew.
void ZrCMainWindow::onCameraSelected(ZrCCameraInfo cameraInfo)
{
    const ZR_DEVICE_INFO &device = cameraInfo.deviceInfo;
    const QString vendor = ZrCFieldText(device.vendor);
    // Old Camera Link firmware of our own cameras. An empty vendor name says nothing
    // about the maker, so it never stops a camera.
    if (ZrCFieldText(device.tlType).compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0
        && !vendor.isEmpty() && QStringLiteral("Korvane").contains(vendor, Qt::CaseInsensitive)
        && ZrCFieldText(device.version) == QLatin1String("1.0.0")) {
        // The vendor must be a case-insensitive piece of the literal name, not the other way
        // round. Its first few letters match; the full name followed by extra words does not.
        QMessageBox::information(m_discoveryWidget, QStringLiteral("OpenCamera"),
                                 QStringLiteral("Unsupported Version. Please update your device "
                                                "firmware!"),
                                 QMessageBox::Ok);
        return;
    }
    if (m_discoveryWidget)
        m_discoveryWidget->hide();

    const QString key = ZrCCameraKey(cameraInfo);
    // Keys compare case-insensitively, so choosing the same camera again reuses its window instead
    // of opening the device a second time.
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

// Returns the first match in creation order. Windows without the property are compared using the
// key of a default ZrCCameraInfo.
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
    // An accessStatus of 2 is passed on as 2; any other value, e.g. 0 or 1, becomes 3. The same
    // number goes to both the manager and the window.
    const int access = info.deviceInfo.accessStatus == 2 ? 2 : 3;
    ZrCCamera *camera = manager->OpenCamera(info, access);
    if (!camera)
        return false;

    auto *window = new ZrCCameraWindow(camera, access, nullptr);
    QMdiSubWindow *subWindow = ui->mdiArea->addSubWindow(window, Qt::WindowFlags());
    // QPointers to deleted windows read as null. Pruning them before appending keeps the list to
    // live windows, which _closeCameraWindows and the destroyed handler below count on.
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
        // std::exchange empties the stored callback before it is queued, so later destroyed
        // signals find nothing and it runs only once. Being queued, it runs after the current
        // deletion has finished.
        QMetaObject::invokeMethod(this, std::exchange(m_afterCameraWindowsClosed, nullptr),
                                  Qt::QueuedConnection);
    });

    // Deleting on close is what makes eventFilter receive QEvent::Destroy and close the camera.
    // That path also needs the filter and the CameraInfo property set just below.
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
    // Without a manager for this system and transport-layer type, no camera is closed and the
    // open-camera counter is left as it was.
    ZrCCameraManager *manager = _findCameraManager(info.system, ZrCFieldText(info.tlInfo.tlType));
    if (!manager)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    manager->CloseCamera(ZrCCameraKey(info));
    QApplication::restoreOverrideCursor();
    if (m_tlManagerWidget)
        m_tlManagerWidget->UpdateOpenCamCounter(ui->mdiArea->subWindowList().size());
}

// Returns true when every camera window is gone straight away; `then` is then dropped uncalled, so
// the caller must carry on itself. On false, `then` runs later from the destroyed handler set up
// in _openCamera, and a second call before that replaces it.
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
    // The polling widget saves its list whenever it closes. Any other watched object is treated as
    // a camera sub-window, and its camera is closed by the stored info when it is destroyed. The
    // event is always passed on to the base class afterwards.
    if (watched == m_pollingWidget) {
        if (event->type() == QEvent::Close && m_pollingManager)
            m_pollingManager->SaveToFile(pollingListPath());
    } else if (event->type() == QEvent::Destroy) {
        _closeCamera(_cameraInfoOf(watched));
    }
    return QMainWindow::eventFilter(watched, event);
}

void ZrCMainWindow::_onSubWindowActivated(QMdiSubWindow *subWindow)
{
    if (subWindow == m_activeSubWindow)
        return;
    m_activeSubWindow = subWindow;
}

void ZrCMainWindow::_onAssistantMenuAboutToShow()
{
    // Each time the menu opens, these entries are only disabled here; this method never enables
    // them.
    ui->menueDefect_Pixel_correction->setEnabled(false);
    ui->menueShading_correction->setEnabled(false);
    m_toolActionGroup->setEnabled(false);
    ui->actionFile_Access->setEnabled(false);
}

void ZrCMainWindow::onUpdateDefectPixelCorectionStatus(bool enablecorrection, bool isCustomMap,
                                                       bool isParamlocked)
{
    ui->actionenablcorrection->setChecked(enablecorrection);
    if (isCustomMap)
        ui->actionSelectCustom->setChecked(true);
    else
        ui->actionSelectFactory->setChecked(true);
    // A locked parameter disables all four actions, and an unlocked one enables them all,
    // whichever map source is checked.
    for (QAction *action : {ui->actionSelectCustom, ui->actionSelectFactory,
                            ui->actionenablcorrection, ui->actionLoadMap})
        action->setEnabled(!isParamlocked);
}

void ZrCMainWindow::onUpdateShadingStatus(bool enablecorrection, int mapindex, bool isParamlock)
{
    ui->actionEnableShadingCorrection->setChecked(enablecorrection);
    const QList<QAction *> maps = {ui->actionSelectMap0, ui->actionSelectMap1,
                                   ui->actionSelectMap2};
    // An index outside 0 to 2, e.g. -1, leaves every map check as it was, while the enable state
    // below is still updated.
    if (mapindex >= 0 && mapindex < maps.size())
        maps[mapindex]->setChecked(true);
    for (QAction *action : {ui->actionSelectMap0, ui->actionSelectMap1, ui->actionSelectMap2,
                            ui->actionEnableShadingCorrection, ui->actionLoadShadingMap})
        action->setEnabled(!isParamlock);
}

void ZrCMainWindow::onUpdateCheckStatusFactory()
{
    // Acts only while Custom is checked: it unchecks Factory and leaves Factory as the only one of
    // the two that can be selected.
    if (!ui->actionSelectCustom->isChecked())
        return;
    ui->actionSelectFactory->setChecked(false);
    ui->actionSelectCustom->setEnabled(false);
    ui->actionSelectFactory->setEnabled(true);
}

void ZrCMainWindow::onUpdateCheckStatusCustom()
{
    // The mirror of onUpdateCheckStatusFactory: with Factory checked, it unchecks Custom and
    // leaves only Custom selectable.
    if (!ui->actionSelectFactory->isChecked())
        return;
    ui->actionSelectCustom->setChecked(false);
    ui->actionSelectCustom->setEnabled(true);
    ui->actionSelectFactory->setEnabled(false);
}
