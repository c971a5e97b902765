#include "zrccameramanager.h"

#include "discovery/zrcdiscoverythread.h"
#include "logtrace.h"
#include "zrccamera.h"
#include "zrcutilgentl.h"

#include <QCoreApplication>

#include <climits>
#include <cstring>

ZrCCameraManager::ZrCCameraManager(unsigned int index, QObject *parent) : QObject(parent)
{
    ZrCRegisterCameraInfoTypes();
    std::memset(&tlInfo, 0, sizeof tlInfo);
    openResult = ZrLibSystemOpen(index, &system);
    ZrSystemGetInfo(system, &tlInfo);
    _discoveryThread = new ZrCDiscoveryThread(this, nullptr);
}

ZrCCameraManager::~ZrCCameraManager()
{
    // The thread uses both registries and the system: it ends its cycle first.
    _discoveryThread->Stop(ULONG_MAX);
    delete _discoveryThread;
    _discoveryThread = nullptr;
    _interfaces.Clear();
    _cameras.Clear();
    ZrSystemClose(system);
}

void ZrCCameraManager::StartDiscoveryThread(unsigned long timeoutMs)
{
    connect(_discoveryThread, &ZrCDiscoveryThread::cameraDiscovered, this,
            &ZrCCameraManager::cameraDiscovered, Qt::UniqueConnection);
    _discoveryThread->Start(timeoutMs, QThread::InheritPriority);
}

void ZrCCameraManager::StopDiscoveryThread()
{
    _discoveryThread->Stop(ULONG_MAX);
    disconnect(_discoveryThread, &ZrCDiscoveryThread::cameraDiscovered, this,
               &ZrCCameraManager::cameraDiscovered);
    // The thread's last reports may still wait in this thread's queue: discovery is off, so
    // they go unread rather than bring back a list the caller has just cleared.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void ZrCCameraManager::RequestDiscoveryThreadExit() { _discoveryThread->RequestExit(); }

bool ZrCCameraManager::IsDiscoveryThreadRunning() const
{
    return _discoveryThread && _discoveryThread->isRunning();
}

void ZrCCameraManager::DiscoverInterfaces(ZrCInterfaceInfoList &interfaces, unsigned long timeoutMs)
{
    std::lock_guard<std::mutex> lock(_discoveryMutex);
    ZrCUtilGenTL::DiscoverInterfaces(system, interfaces, static_cast<unsigned int>(timeoutMs));
    for (const ZR_INTERFACE_INFO &interfaceInfo : interfaces) {
        const QString id = ZrCFieldText(interfaceInfo.id);
        if (_interfaces.FindById(id, false))
            continue;
        void *handle = nullptr;
        const ZR_RESULT code = ZrSystemInterfaceOpen(system, id.toUtf8().constData(), &handle);
        if (code == ZR_ERR_SUCCESS)
            _interfaces.Add(id, handle, nullptr);
        else
            logTrace(0x2, "%s Failed! ZrSystemInterfaceOpen:%d", "DiscoverInterfaces", code);
    }
}

void ZrCCameraManager::DiscoverCameras(const ZR_INTERFACE_INFO &interfaceInfo,
                                       ZrCCameraInfoList &cameras, unsigned long timeoutMs)
{
    std::lock_guard<std::mutex> lock(_discoveryMutex);
    const QString interfaceId = ZrCFieldText(interfaceInfo.id);
    ZrCTLModule *interfaceModule = _interfaces.FindById(interfaceId, false);
    if (!interfaceModule) {
        logTrace(0x2, "%s Failed! Interface not opened!", "DiscoverCameras");
        return;
    }
    QList<ZR_DEVICE_INFO> devices;
    ZrCUtilGenTL::DiscoverDevices(interfaceModule->getHandle(), devices,
                                  static_cast<unsigned int>(timeoutMs),
                                  interfaceId.toUtf8().constData());
    for (const ZR_DEVICE_INFO &device : devices) {
        ZrCCameraInfo info;
        info.system = system;
        info.tlInfo = tlInfo;
        info.interfaceInfo = interfaceInfo;
        info.deviceInfo = device;
        if (_cameras.FindById(ZrCCameraKey(info), false))
            info.deviceInfo.accessStatus = ZRC_ACCESS_STATUS_OPENED;
        cameras.append(info);
    }
}

ZrCCamera *ZrCCameraManager::OpenCamera(const ZrCCameraInfo &info, int access)
{
    const QString interfaceId = ZrCFieldText(info.interfaceInfo.id);
    const QString deviceId = ZrCFieldText(info.deviceInfo.id);
    ZrCTLModule *interfaceModule = _interfaces.FindById(interfaceId, false);
    if (!interfaceModule) {
        logTrace(0x2, "%s Failed! Interface not opened!", "OpenCamera");
        return nullptr;
    }
    const QString key = ZrCCameraKey(ZrCFieldText(tlInfo.path), interfaceId, deviceId);
    // A camera is opened once; its window is the one place to use it.
    if (_cameras.FindById(key, false)) {
        logTrace(0x2, "%s Failed! Device already opened!", "OpenCamera");
        return nullptr;
    }

    void *interfaceHandle = interfaceModule->getHandle();
    void *device = nullptr;
    void *remoteDevice = nullptr;
    ZR_RESULT code = ZrInterfaceDeviceOpen(interfaceHandle, deviceId.toUtf8().constData(), access,
                                           &device, &remoteDevice);
    if (code != ZR_ERR_SUCCESS || !device || !remoteDevice) {
        logTrace(0x2, "%s Failed! ZrInterfaceDeviceOpen:%d", "OpenCamera", code);
        // An open that gave only one handle still opened the device.
        if (code == ZR_ERR_SUCCESS && device)
            ZrDeviceClose(device);
        return nullptr;
    }

    auto *camera = new ZrCCamera(interfaceId, deviceId, system, interfaceHandle, device,
                                 remoteDevice, nullptr);
    _cameras.Add(key, device, camera);
    return camera;
}

void ZrCCameraManager::CloseCamera(const QString &key)
{
    ZrCTLModule *module = _cameras.FindById(key, true);
    if (!module) {
        logTrace(0x2, "%s Failed! Device not opened!", "CloseCamera");
        return;
    }
    delete module->getUserData();
    delete module;
}
