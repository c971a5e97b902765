#pragma once
// One camera manager per enabled GenTL producer: opens the producer's system and
// its interfaces, lists their cameras, opens cameras into ZrCCamera objects that
// it owns, closes them by their camera key, and controls its discovery thread.

#include "zrccamerainfo.h"
#include "zrctlmodule.h"

#include <QObject>

#include <mutex>

class ZrCCamera;
class ZrCDiscoveryThread;

class ZrCCameraManager : public QObject
{
    Q_OBJECT

public:
    // Opens SDK system number `index` and reads its producer record; a manager
    // exists even when that fails (null system, zero record).
    explicit ZrCCameraManager(unsigned int index, QObject *parent = nullptr);
    // Stops the discovery thread, drops the registries and closes the system.
    // Cameras still open are not deleted: only CloseCamera deletes a camera.
    ~ZrCCameraManager() override;

    void StartDiscoveryThread(unsigned long timeoutMs);
    void StopDiscoveryThread();
    // Asks the discovery thread to end without waiting; StopDiscoveryThread waits.
    void RequestDiscoveryThreadExit();
    bool IsDiscoveryThreadRunning() const;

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

signals:
    void cameraDiscovered(ZrCCameraInfoList discoveredCameraInfoList);

private:
    ZrCTLModuleList _interfaces; // id: interface id; handle: interface; no user object
    ZrCTLModuleList _cameras;    // id: camera key; handle: device; user object: the ZrCCamera
    ZrCDiscoveryThread *_discoveryThread = nullptr;
    // Serialises the discovery calls of the discovery thread and of manual passes on
    // the GUI thread; not taken by OpenCamera and CloseCamera.
    std::mutex _discoveryMutex;
};
