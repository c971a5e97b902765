#pragma once
// Keeps, per transport-layer type, the cameras that the producers of that type see,
// from the reports of the camera managers' discovery threads (cycles and passes asked
// of them), and says when such a list changed. Lives on the GUI thread.

#include "zrccamerainfo.h"

#include <QList>
#include <QMap>
#include <QObject>

class ZrCCameraManager;

class ZrCDiscoveryController : public QObject
{
    Q_OBJECT

public:
    // The managers are not owned; null entries are skipped.
    ZrCDiscoveryController(const QList<ZrCCameraManager *> &managers, QObject *parent = nullptr);
    // Stops every running discovery thread of the managers (one bounded wait).
    ~ZrCDiscoveryController() override;

    // Automatic discovery of one type: starts the discovery threads of its managers
    // (none for "CL") from an empty list; stopping empties the list. A stop waits
    // ZrCCameraManager::StopWaitMs at most for all the type's threads together.
    void asyncDeviceDiscoveryStart(const QString &tlType);
    void asyncDeviceDiscoveryStop(const QString &tlType);
    // Asks every running discovery thread of these managers to end, without waiting,
    // so that the stops that follow wait for all of them at once.
    void requestDiscoveryExit(const QList<ZrCCameraManager *> &managers);
    // Appends the cameras that every manager of tlType finds on one port (300 ms).
    void enumDevices(const QString &tlType, const ZR_INTERFACE_INFO &port,
                     ZrCCameraInfoList &cameras);

    QList<ZrCCameraManager *> getManagerList() const { return _managers; }
    // The managers whose type is neither "CL" nor "CLHS".
    QList<ZrCCameraManager *> getManagerListForAutoDiscovery() const;

signals:
    void discoveredCameraListChanged(QString tlType, ZrCCameraInfoList list);
    // The interfaces that a pass listing no cameras found (Camera Link ports).
    void portsDiscovered(QString tlType, ZrCInterfaceInfoList ports);

private slots:
    void _onCameraDiscovered(ZrCCameraInfoList list);
    void _onInterfacesDiscovered(ZrCInterfaceInfoList interfaces);

private:
    // Asks the threads of these managers to end and waits for them together, boundedly.
    void _stopThreads(const QList<ZrCCameraManager *> &managers);
    // Empties the type's list (creating it) and says so.
    void _emptyList(const QString &tlType);
    // The index-th non-null manager of exactly tlType, null when there are fewer.
    ZrCCameraManager *_enumManager(int index, const QString &tlType) const;
    bool _isListAdded(void *system, const QString &tlType, const ZrCCameraInfoList &list) const;
    static bool _compareList(const ZrCCameraInfoList &held, const ZrCCameraInfoList &list);
    // What a held entry is found by: its system and its device id, case folded.
    static QPair<void *, QString> _findKey(const ZrCCameraInfo &info);
    void _updateCameraList(void *system, const QString &tlType, const ZrCCameraInfoList &list);

    QList<ZrCCameraManager *> _managers;
    QMap<QString, ZrCCameraInfoList> _cameraLists;
};

// The transport-layer type text of a manager's producer.
QString ZrCManagerTLType(const ZrCCameraManager *manager);
// "CL" or "CLHS", ignoring case: ports probed by hand, no discovery thread.
bool ZrCIsCameraLinkType(const QString &tlType);
