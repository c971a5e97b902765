#pragma once
// One open camera: its device and remote-device handles, a feature manager for each
// of its modules, and the data stream of its first stream when one opens.

#include <Trelvik/Trelvik.h>

#include <QObject>
#include <QString>

class ZrCCameraDataStream;
class ZrCFeatureManager;

class ZrCCamera : public QObject
{
    Q_OBJECT

public:
    // Made by the camera manager once the device is open; never fails as a whole.
    ZrCCamera(const QString &interfaceId, const QString &deviceId, void *system, void *interface,
              void *device, void *remoteDevice, QObject *parent = nullptr);
    // Frees the data stream and the feature managers, then closes the device.
    ~ZrCCamera() override;

    ZR_DEVICE_INFO GetInfo() const;
    // "DeviceManufacturerInfo", else "ManufacturerInfo"; empty when neither reads.
    QString GetManufacturerInfo() const;
    // Camera settings files, written and read by the SDK.
    bool SaveSettings(const QString &path);
    bool LoadSettings(const QString &path);

    QString deviceId;
    QString interfaceId;
    void *device = nullptr; // closed in the destructor, which ends both
    void *remoteDevice = nullptr;
    // Owned; null when the module's handle is null or, for the stream, no stream opened.
    ZrCFeatureManager *remoteDeviceFeatureManager = nullptr;
    ZrCFeatureManager *deviceFeatureManager = nullptr;
    ZrCFeatureManager *interfaceFeatureManager = nullptr;
    ZrCFeatureManager *systemFeatureManager = nullptr;
    ZrCFeatureManager *streamFeatureManager = nullptr;
    ZrCCameraDataStream *dataStream = nullptr; // owned; null when no stream opened
    void *stream = nullptr;                    // closed by the data stream

private:
    void _openDataStream();
};
