/*
 * Discovery for one producer runs on a shared source that holds the system handle, the producer
 * record and two registries, one for opened interfaces and one for opened cameras. The manager and
 * its discovery thread both hold this source, and every discovery call locks the source's mutex.
 * Opening and closing cameras use the registries without that lock. The constructor opens the
 * system, reads its record, and makes the source and an idle thread. The destructor deals with the
 * thread first and closes the system last.
 */
#include "zrccameramanager.h"

#include "discovery/zrcdiscoverythread.h"
#include "logtrace.h"
#include "zrccamera.h"
#include "zrcutilgentl.h"

#include <QCoreApplication>

#include <cstring>

namespace {

ZR_TL_INFO producerRecord(void *system)
{
    ZR_TL_INFO info;
    // Zeroed first, so a failed ZrSystemGetInfo (for example on a null system) leaves a zero
    // record.
    std::memset(&info, 0, sizeof info);
    ZrSystemGetInfo(system, &info);
    return info;
}

} // namespace

ZrCDiscoverySource::ZrCDiscoverySource(void *system, const ZR_TL_INFO &tlInfo)
    : system(system), tlInfo(tlInfo)
{}

void ZrCDiscoverySource::DiscoverInterfaces(ZrCInterfaceInfoList &found, unsigned long timeoutMs)
{
    // The lock is held through the producer calls, so discovery from the GUI thread waits until a
    // running pass ends.
    std::lock_guard<std::mutex> lock(_mutex);
    ZrCUtilGenTL::DiscoverInterfaces(system, found, static_cast<unsigned int>(timeoutMs));
    // Walks all of found, including records that were in it before this call. Interfaces already
    // in the registry are skipped, so each one is opened at most once.
    for (const ZR_INTERFACE_INFO &interfaceInfo : found) {
        const QString id = ZrCFieldText(interfaceInfo.id);
        if (interfaces.FindById(id, false))
            continue;
        void *handle = nullptr;
        const ZR_RESULT code = ZrSystemInterfaceOpen(system, id.toUtf8().constData(), &handle);
        // A failed open is only logged. The interface stays in found, and DiscoverCameras later
        // logs "Interface not opened" for it.
        if (code == ZR_ERR_SUCCESS)
            interfaces.Add(id, handle, nullptr);
        else
            logTrace(0x2, "%s Failed! ZrSystemInterfaceOpen:%d", "DiscoverInterfaces", code);
    }
}

void ZrCDiscoverySource::DiscoverCameras(const ZR_INTERFACE_INFO &interfaceInfo,
                                         ZrCCameraInfoList &found, unsigned long timeoutMs)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const QString interfaceId = ZrCFieldText(interfaceInfo.id);
    ZrCTLModule *interfaceModule = interfaces.FindById(interfaceId, false);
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
        // Built from the same producer path and ids as the key OpenCamera registers, so a camera
        // that this source holds open is found and marked.
        if (cameras.FindById(ZrCCameraKey(info), false))
            info.deviceInfo.accessStatus = ZRC_ACCESS_STATUS_OPENED;
        found.append(info);
    }
}

void ZrCDiscoverySource::Discover(const ZrCDiscoveryPass &pass, ZrCInterfaceInfoList &found,
                                  ZrCCameraInfoList &cameraList)
{
    DiscoverInterfaces(found, pass.interfaceMs);
    if (!pass.listCameras)
        return;
    for (const ZR_INTERFACE_INFO &interfaceInfo : std::as_const(found)) {
        // The limit is checked only before each interface, so one interface's cameras can push the
        // list past MaxListed. Records the caller passed in also count toward it.
        if (cameraList.size() >= qsizetype(ZrCUtilGenTL::MaxListed)) {
            logTrace(0x2, "%s Failed! more than %u cameras: the rest are not listed", "Discover",
                     ZrCUtilGenTL::MaxListed);
            break;
        }
        DiscoverCameras(interfaceInfo, cameraList, pass.deviceMs);
    }
}

ZrCCameraManager::ZrCCameraManager(unsigned int index, QObject *parent) : QObject(parent)
{
    // Registered before the thread exists, so that queued signals carrying these records can be
    // delivered.
    ZrCRegisterCameraInfoTypes();
    // The result is kept and construction goes on; a failed open leaves system null and the record
    // zero.
    openResult = ZrLibSystemOpen(index, &system);
    tlInfo = producerRecord(system);
    _source = std::make_shared<ZrCDiscoverySource>(system, tlInfo);
    // Created but not started; StartDiscoveryThread or RequestDiscoveryPass starts it.
    _discoveryThread = new ZrCDiscoveryThread(this, nullptr);
}

ZrCCameraManager::~ZrCCameraManager()
{
    // The thread uses the registries and the system through the source it shares: one still
    // inside a producer call finishes on that, after the system has closed. The registries
    // go with the source, once neither holds it (their records' handles are not closed).
    if (_discoveryThread->Stop(StopWaitMs))
        delete _discoveryThread;
    else
        _discoveryThread->DeleteWhenFinished();
    _discoveryThread = nullptr;
    // Closed only after the thread has been stopped or set to delete itself when it finishes.
    ZrSystemClose(system);
}

void ZrCCameraManager::_connectThread()
{
    // UniqueConnection lets every start and pass reconnect, which is needed after
    // StopDiscoveryThread disconnects, without relaying a report twice.
    connect(_discoveryThread, &ZrCDiscoveryThread::cameraDiscovered, this,
            &ZrCCameraManager::cameraDiscovered, Qt::UniqueConnection);
    connect(_discoveryThread, &ZrCDiscoveryThread::interfacesDiscovered, this,
            &ZrCCameraManager::interfacesDiscovered, Qt::UniqueConnection);
}

void ZrCCameraManager::StartDiscoveryThread(unsigned long timeoutMs)
{
    _connectThread();
    _discoveryThread->Start(timeoutMs, QThread::InheritPriority);
}

void ZrCCameraManager::RequestDiscoveryPass(const ZrCDiscoveryPass &pass)
{
    _connectThread();
    _discoveryThread->RequestPass(pass);
}

void ZrCCameraManager::StopDiscoveryThread(unsigned long waitMs)
{
    _discoveryThread->Stop(waitMs);
    disconnect(_discoveryThread, nullptr, this, nullptr);
    // The thread's last reports may still wait in this thread's queue: discovery is off, so
    // they go unread rather than bring back a list the caller has just cleared.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void ZrCCameraManager::RequestDiscoveryThreadExit() { _discoveryThread->RequestExit(); }

bool ZrCCameraManager::IsDiscoveryThreadRunning() const
{
    // Also false once the destructor has cleared the pointer.
    return _discoveryThread && _discoveryThread->isRunning();
}

void ZrCCameraManager::DiscoverInterfaces(ZrCInterfaceInfoList &interfaces, unsigned long timeoutMs)
{
    _source->DiscoverInterfaces(interfaces, timeoutMs);
}

void ZrCCameraManager::DiscoverCameras(const ZR_INTERFACE_INFO &interfaceInfo,
                                       ZrCCameraInfoList &cameras, unsigned long timeoutMs)
{
    _source->DiscoverCameras(interfaceInfo, cameras, timeoutMs);
}

ZrCCamera *ZrCCameraManager::OpenCamera(const ZrCCameraInfo &info, int access)
{
    const QString interfaceId = ZrCFieldText(info.interfaceInfo.id);
    const QString deviceId = ZrCFieldText(info.deviceInfo.id);
    // Only interfaces that discovery opened can open a camera.
    ZrCTLModule *interfaceModule = _source->interfaces.FindById(interfaceId, false);
    if (!interfaceModule) {
        logTrace(0x2, "%s Failed! Interface not opened!", "OpenCamera");
        return nullptr;
    }
    // Uses this manager's own producer path, so it matches ZrCCameraKey(info) for records that
    // came from this manager's discovery.
    const QString key = ZrCCameraKey(ZrCFieldText(tlInfo.path), interfaceId, deviceId);
    // A camera is opened once; its window is the one place to use it.
    if (_source->cameras.FindById(key, false)) {
        logTrace(0x2, "%s Failed! Device already opened!", "OpenCamera");
        return nullptr;
    }

    void *interfaceHandle = interfaceModule->getHandle();
    void *device = nullptr;
    void *remoteDevice = nullptr;
    ZR_RESULT code = ZrInterfaceDeviceOpen(interfaceHandle, deviceId.toUtf8().constData(), access,
                                           &device, &remoteDevice);
    // Both handles are required, because the camera works through the remote device.
    if (code != ZR_ERR_SUCCESS || !device || !remoteDevice) {
        logTrace(0x2, "%s Failed! ZrInterfaceDeviceOpen:%d", "OpenCamera", code);
        // An open that gave only one handle still opened the device.
        if (code == ZR_ERR_SUCCESS && device)
            ZrDeviceClose(device);
        return nullptr;
    }

    // The interface and system handles are only lent to the camera. The registry entry keeps the
    // camera as its user object, so CloseCamera can delete it by key and DiscoverCameras can mark
    // it as open.
    auto *camera = new ZrCCamera(interfaceId, deviceId, system, interfaceHandle, device,
                                 remoteDevice, nullptr);
    _source->cameras.Add(key, device, camera);
    return camera;
}

void ZrCCameraManager::CloseCamera(const QString &key)
{
    // Looked up with true, unlike every other lookup here, and then deleted here.
    ZrCTLModule *module = _source->cameras.FindById(key, true);
    if (!module) {
        logTrace(0x2, "%s Failed! Device not opened!", "CloseCamera");
        return;
    }
    // Deleting the camera frees its stream and managers and closes its device, before its registry
    // record goes.
    delete module->getUserData();
    delete module;
}
