#pragma once
// One camera manager per enabled GenTL producer: opens the producer's system and
// its interfaces, lists their cameras, opens cameras into ZrCCamera objects that
// it owns, closes them by their camera key, and controls its discovery thread.

#include "zrccamerainfo.h"
#include "zrctlmodule.h"

#include <QObject>

#include <memory>
#include <mutex>

class ZrCCamera;
class ZrCDiscoveryThread;

// One discovery pass: the interface update's timeout and, when cameras are listed, each
// interface's device update's; a pass that lists no cameras reports the interfaces.
struct ZrCDiscoveryPass {
    unsigned long interfaceMs = 0;
    unsigned long deviceMs = 0;
    bool listCameras = true;
};

// What discovery of one producer uses: shared by its manager and its discovery thread,
// so that a thread still inside a producer call when its manager goes finishes on what
// it holds.
class ZrCDiscoverySource
{
public:
    ZrCDiscoverySource(void *system, const ZR_TL_INFO &tlInfo);

    // Appends the system's interfaces, opening those not opened before.
    void DiscoverInterfaces(ZrCInterfaceInfoList &interfaces, unsigned long timeoutMs);
    // Appends one record per camera of an opened interface; cameras held open get the
    // access status 4096.
    void DiscoverCameras(const ZR_INTERFACE_INFO &interfaceInfo, ZrCCameraInfoList &cameras,
                         unsigned long timeoutMs);
    // The interfaces, and with listCameras their cameras (at most MaxListed in all).
    void Discover(const ZrCDiscoveryPass &pass, ZrCInterfaceInfoList &interfaces,
                  ZrCCameraInfoList &cameras);

    void *const system; // owned by the manager
    const ZR_TL_INFO tlInfo;
    ZrCTLModuleList interfaces; // id: interface id; handle: interface; no user object
    ZrCTLModuleList cameras;    // id: camera key; handle: device; user object: the ZrCCamera

private:
    // Serialises the discovery calls of the discovery thread and of the GUI thread; not
    // taken by opening and closing cameras.
    std::mutex _mutex;
};

class ZrCCameraManager : public QObject
{
    Q_OBJECT

public:
    // Opens SDK system number `index` and reads its producer record; a manager
    // exists even when that fails (null system, zero record).
    explicit ZrCCameraManager(unsigned int index, QObject *parent = nullptr);
    // Stops the discovery thread (waiting StopWaitMs at most: a thread still inside a
    // producer call then finishes on its own) and closes the system; the registries go
    // with the discovery source. Cameras still open are not deleted: only CloseCamera
    // deletes a camera.
    ~ZrCCameraManager() override;

    // How long a stop waits for a discovery thread: one stuck in a producer call is left
    // to end on its own, its reports dropped.
    static constexpr unsigned long StopWaitMs = 1000;

    void StartDiscoveryThread(unsigned long timeoutMs);
    // Asks the thread to end, waits up to waitMs; its reports from now on are dropped.
    void StopDiscoveryThread(unsigned long waitMs = StopWaitMs);
    // Asks the discovery thread to end without waiting; StopDiscoveryThread waits.
    void RequestDiscoveryThreadExit();
    bool IsDiscoveryThreadRunning() const;
    // One pass on the discovery thread, at once (it is started for this pass when it does
    // not run): its cameras come as cameraDiscovered, or its interfaces as
    // interfacesDiscovered.
    void RequestDiscoveryPass(const ZrCDiscoveryPass &pass);

    // Appends the system's interfaces, opening those not opened before.
    void DiscoverInterfaces(ZrCInterfaceInfoList &interfaces, unsigned long timeoutMs);
    // Appends one record per camera of an opened interface; cameras this manager
    // holds open get the access status 4096.
    void DiscoverCameras(const ZR_INTERFACE_INFO &interfaceInfo, ZrCCameraInfoList &cameras,
                         unsigned long timeoutMs);

    // Access 2 read-only, 3 control. Null on failure; the manager owns the camera.
    ZrCCamera *OpenCamera(const ZrCCameraInfo &info, int access);
    void CloseCamera(const QString &key);

    // The producer's system handle (owned) and record; discovery reads its
    // transport-layer type.
    void *system = nullptr;
    ZR_TL_INFO tlInfo;
    // What opening the system gave (0 when it opened).
    ZR_RESULT openResult = 0;

    // What the discovery thread works on.
    const std::shared_ptr<ZrCDiscoverySource> &discoverySource() const { return _source; }

signals:
    void cameraDiscovered(ZrCCameraInfoList discoveredCameraInfoList);
    void interfacesDiscovered(ZrCInterfaceInfoList interfaces);

private:
    // Relays the thread's reports as this manager's signals.
    void _connectThread();

    std::shared_ptr<ZrCDiscoverySource> _source;
    ZrCDiscoveryThread *_discoveryThread = nullptr;
};
