/*
 * Keeps one camera list per transport-layer type, filled from the camera managers' discovery
 * reports. A manager's cameraDiscovered report replaces only the entries of that manager's system,
 * and only when they differ from it; the type's whole list is then emitted. Starting or stopping a
 * type empties its list and starts or stops its managers' discovery threads. A stop first asks
 * every thread to end, then all of them share one deadline.
 */
#include "discovery/zrcdiscoverycontroller.h"

#include "zrccameramanager.h"

#include <QDeadlineTimer>
#include <QHash>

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
    for (ZrCCameraManager *manager : std::as_const(_managers)) {
        if (!manager)
            continue;
        connect(manager, &ZrCCameraManager::cameraDiscovered, this,
                &ZrCDiscoveryController::_onCameraDiscovered);
        connect(manager, &ZrCCameraManager::interfacesDiscovered, this,
                &ZrCDiscoveryController::_onInterfacesDiscovered);
    }
}

ZrCDiscoveryController::~ZrCDiscoveryController()
{
    // Disconnected first, so that no report reaches the slots while the threads are being stopped.
    for (ZrCCameraManager *manager : std::as_const(_managers))
        if (manager)
            disconnect(manager, nullptr, this, nullptr);
    _stopThreads(_managers);
}

void ZrCDiscoveryController::_stopThreads(const QList<ZrCCameraManager *> &managers)
{
    // Every thread is told first; then all of them get one wait, which a thread inside a
    // producer call may outlast: it ends on its own and its reports are dropped.
    requestDiscoveryExit(managers);
    // The deadline is shared. With a 1000 ms budget, if the first manager's wait takes 700 ms, the
    // second waits at most 300 ms, and later ones wait 0 once it has passed.
    const QDeadlineTimer deadline(qint64(ZrCCameraManager::StopWaitMs));
    for (ZrCCameraManager *manager : managers)
        if (manager && manager->IsDiscoveryThreadRunning())
            manager->StopDiscoveryThread(
                static_cast<unsigned long>(qMax<qint64>(0, deadline.remainingTime())));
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
        // The type is compared exactly, case included, unlike ZrCIsCameraLinkType. index counts
        // down over the matches: for managers A (GEV), null, B (U3V), C (GEV), index 1 skips A and
        // returns C.
        if (!manager || ZrCManagerTLType(manager) != tlType)
            continue;
        if (index-- == 0)
            return manager;
    }
    return nullptr;
}

void ZrCDiscoveryController::asyncDeviceDiscoveryStart(const QString &tlType)
{
    // From an empty list. A thread still running is not waited for again: one that
    // outlasted its stop goes on cycling, one that is ending is started anew.
    _emptyList(tlType);
    // Only "CL" is left without threads here, after its list was emptied. The for loop ends at the
    // first index with no manager, and each thread gets a 3000 ms timeout.
    if (tlType.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0)
        return;
    for (int i = 0; ZrCCameraManager *manager = _enumManager(i, tlType); ++i)
        manager->StartDiscoveryThread(3000);
}

void ZrCDiscoveryController::asyncDeviceDiscoveryStop(const QString &tlType)
{
    QList<ZrCCameraManager *> managers;
    for (int i = 0; ZrCCameraManager *manager = _enumManager(i, tlType); ++i)
        managers << manager;
    _stopThreads(managers);
    // Emptied after the bounded wait, so the type's list is left empty once its threads have been
    // told to end.
    _emptyList(tlType);
}

void ZrCDiscoveryController::_emptyList(const QString &tlType)
{
    // operator[] creates an empty list for an unknown type, and the signal goes out even when the
    // list was already empty.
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
    // Runs in the caller's thread, one 300 ms call per manager of the type, each appending to
    // cameras.
    for (int i = 0; ZrCCameraManager *manager = _enumManager(i, tlType); ++i)
        manager->DiscoverCameras(port, cameras, 300);
}

void ZrCDiscoveryController::_onInterfacesDiscovered(ZrCInterfaceInfoList interfaces)
{
    if (auto *manager = qobject_cast<ZrCCameraManager *>(sender()))
        emit portsDiscovered(ZrCManagerTLType(manager), interfaces);
}

void ZrCDiscoveryController::_onCameraDiscovered(ZrCCameraInfoList list)
{
    auto *manager = qobject_cast<ZrCCameraManager *>(sender());
    if (!manager)
        return;
    const QString tlType = ZrCManagerTLType(manager);
    // An unchanged report emits nothing, so listeners get no signal when a cycle finds the same
    // cameras.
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
    // The sizes must match first. The report then counts as the same when each of its entries has
    // a held entry with the same key, interface id and access status. Reported entries that share
    // a key are all compared with the first held one.
    if (held.size() != list.size())
        return false;
    // By system and device id ignoring case, the first held entry of each: one look-up per
    // reported camera, so that a long list costs no quadratic time on the GUI thread.
    QHash<QPair<void *, QString>, const ZrCCameraInfo *> byId;
    byId.reserve(held.size());
    for (const ZrCCameraInfo &candidate : held) {
        const QPair<void *, QString> key = _findKey(candidate);
        if (!byId.contains(key))
            byId.insert(key, &candidate);
    }
    for (const ZrCCameraInfo &info : list) {
        const ZrCCameraInfo *match = byId.value(_findKey(info));
        if (!match || ZrCFieldText(match->interfaceInfo.id) != ZrCFieldText(info.interfaceInfo.id)
            || match->deviceInfo.accessStatus != info.deviceInfo.accessStatus)
            return false;
    }
    return true;
}

QPair<void *, QString> ZrCDiscoveryController::_findKey(const ZrCCameraInfo &info)
{
    return {info.system, ZrCFieldText(info.deviceInfo.id).toCaseFolded()};
}

void ZrCDiscoveryController::_updateCameraList(void *system, const QString &tlType,
                                               const ZrCCameraInfoList &list)
{
    ZrCCameraInfoList updated = _cameraLists.value(tlType);
    // The system's old entries are removed and its report goes to the end: for [a(S1), b(S2),
    // c(S1)] and a report [d] from S1, the list becomes [b, d].
    updated.removeIf([system](const ZrCCameraInfo &info) { return info.system == system; });
    updated.append(list);
    _cameraLists.insert(tlType, updated);
}
