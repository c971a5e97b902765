#pragma once
// Keeps, per transport-layer type, the cameras that the producers of that type see,
// from the reports of the camera managers' discovery threads and of manual passes,
// and says when such a list changed. Lives on the GUI thread.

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
    // Stops every running discovery thread of the managers.
    ~ZrCDiscoveryController() override;

    // Automatic discovery of one type: (re)starts the discovery threads of its
    // managers (none for "CL") from an empty list; stopping empties the list.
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

private slots:
    void _onCameraDiscovered(ZrCCameraInfoList list);

private:
    // The index-th non-null manager of exactly tlType, null when there are fewer.
    ZrCCameraManager *_enumManager(int index, const QString &tlType) const;
    bool _isListAdded(void *system, const QString &tlType, const ZrCCameraInfoList &list) const;
    static bool _compareList(const ZrCCameraInfoList &held, const ZrCCameraInfoList &list);
    static const ZrCCameraInfo *_findOnList(const ZrCCameraInfoList &held,
                                            const ZrCCameraInfo &info);
    void _updateCameraList(void *system, const QString &tlType, const ZrCCameraInfoList &list);

    QList<ZrCCameraManager *> _managers;
    QMap<QString, ZrCCameraInfoList> _cameraLists;
};

// The transport-layer type text of a manager's producer.
QString ZrCManagerTLType(const ZrCCameraManager *manager);
// "CL" or "CLHS", ignoring case: ports probed by hand, no discovery thread.
bool ZrCIsCameraLinkType(const QString &tlType);
