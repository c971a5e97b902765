#include "discovery/zrcdiscoverycontroller.h"

#include "zrccameramanager.h"

QString ZrCManagerTLType(const ZrCCameraManager *manager)
{
    return ZrCFieldText(manager->tlInfo.tlType);
}

bool ZrCIsCameraLinkType(const QString &tlType)
{
    return tlType.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0
        || tlType.compare(QLatin1String("CLHS"), Qt::CaseInsensitive) == 0;
}

ZrCDiscoveryController::ZrCDiscoveryController(const QList<ZrCCameraManager *> &managers,
                                               QObject *parent)
    : QObject(parent), _managers(managers)
{
    for (ZrCCameraManager *manager : std::as_const(_managers))
        if (manager)
            connect(manager, &ZrCCameraManager::cameraDiscovered, this,
                    &ZrCDiscoveryController::_onCameraDiscovered);
}

ZrCDiscoveryController::~ZrCDiscoveryController()
{
    requestDiscoveryExit(_managers);
    for (ZrCCameraManager *manager : std::as_const(_managers)) {
        if (!manager)
            continue;
        disconnect(manager, &ZrCCameraManager::cameraDiscovered, this,
                   &ZrCDiscoveryController::_onCameraDiscovered);
        if (manager->IsDiscoveryThreadRunning())
            manager->StopDiscoveryThread();
    }
}

QList<ZrCCameraManager *> ZrCDiscoveryController::getManagerListForAutoDiscovery() const
{
    QList<ZrCCameraManager *> managers;
    for (ZrCCameraManager *manager : _managers)
        if (manager && !ZrCIsCameraLinkType(ZrCManagerTLType(manager)))
            managers.append(manager);
    return managers;
}

ZrCCameraManager *ZrCDiscoveryController::_enumManager(int index, const QString &tlType) const
{
    for (ZrCCameraManager *manager : _managers) {
        if (!manager || ZrCManagerTLType(manager) != tlType)
            continue;
        if (index-- == 0)
            return manager;
    }
    return nullptr;
}

void ZrCDiscoveryController::asyncDeviceDiscoveryStart(const QString &tlType)
{
    asyncDeviceDiscoveryStop(tlType);
    if (tlType.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0)
        return;
    for (int i = 0; ZrCCameraManager *manager = _enumManager(i, tlType); ++i)
        if (!manager->IsDiscoveryThreadRunning())
            manager->StartDiscoveryThread(3000);
}

void ZrCDiscoveryController::asyncDeviceDiscoveryStop(const QString &tlType)
{
    for (int i = 0; ZrCCameraManager *manager = _enumManager(i, tlType); ++i)
        if (manager->IsDiscoveryThreadRunning())
            manager->StopDiscoveryThread();
    ZrCCameraInfoList &list = _cameraLists[tlType];
    list.clear();
    emit discoveredCameraListChanged(tlType, list);
}

void ZrCDiscoveryController::requestDiscoveryExit(const QList<ZrCCameraManager *> &managers)
{
    for (ZrCCameraManager *manager : managers)
        if (manager)
            manager->RequestDiscoveryThreadExit();
}

void ZrCDiscoveryController::enumDevices(const QString &tlType, const ZR_INTERFACE_INFO &port,
                                         ZrCCameraInfoList &cameras)
{
    for (int i = 0; ZrCCameraManager *manager = _enumManager(i, tlType); ++i)
        manager->DiscoverCameras(port, cameras, 300);
}

void ZrCDiscoveryController::_onCameraDiscovered(ZrCCameraInfoList list)
{
    auto *manager = qobject_cast<ZrCCameraManager *>(sender());
    if (!manager)
        return;
    const QString tlType = ZrCManagerTLType(manager);
    if (_isListAdded(manager->system, tlType, list))
        return;
    _updateCameraList(manager->system, tlType, list);
    emit discoveredCameraListChanged(tlType, _cameraLists.value(tlType));
}

bool ZrCDiscoveryController::_isListAdded(void *system, const QString &tlType,
                                          const ZrCCameraInfoList &list) const
{
    ZrCCameraInfoList held;
    for (const ZrCCameraInfo &info : _cameraLists.value(tlType))
        if (info.system == system)
            held.append(info);
    return _compareList(held, list);
}

bool ZrCDiscoveryController::_compareList(const ZrCCameraInfoList &held,
                                          const ZrCCameraInfoList &list)
{
    if (held.size() != list.size())
        return false;
    for (const ZrCCameraInfo &info : list) {
        const ZrCCameraInfo *match = _findOnList(held, info);
        if (!match || ZrCFieldText(match->interfaceInfo.id) != ZrCFieldText(info.interfaceInfo.id)
            || match->deviceInfo.accessStatus != info.deviceInfo.accessStatus)
            return false;
    }
    return true;
}

const ZrCCameraInfo *ZrCDiscoveryController::_findOnList(const ZrCCameraInfoList &held,
                                                         const ZrCCameraInfo &info)
{
    const QString deviceId = ZrCFieldText(info.deviceInfo.id);
    for (const ZrCCameraInfo &candidate : held)
        if (candidate.system == info.system
            && ZrCFieldText(candidate.deviceInfo.id).compare(deviceId, Qt::CaseInsensitive) == 0)
            return &candidate;
    return nullptr;
}

void ZrCDiscoveryController::_updateCameraList(void *system, const QString &tlType,
                                               const ZrCCameraInfoList &list)
{
    ZrCCameraInfoList updated = _cameraLists.value(tlType);
    updated.removeIf([system](const ZrCCameraInfo &info) { return info.system == system; });
    updated.append(list);
    _cameraLists.insert(tlType, updated);
}
