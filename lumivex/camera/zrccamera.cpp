/*
 * Wraps one opened camera. The constructor tags the object with Qt properties "ID" and "HANDLE",
 * builds a feature manager for each module handle that is not null, and then tries to open the
 * device's first data stream. The destructor deletes the stream objects and the feature managers
 * before it closes the device. Saving and loading camera settings both go through one helper that
 * logs failures.
 */
#include "zrccamera.h"

#include "acquisition/zrccameradatastream.h"
#include "logtrace.h"
#include "zrcfeaturemanager.h"

#include <QFile>
#include <QVariant>

#include <cstring>

ZrCCamera::ZrCCamera(const QString &interfaceId, const QString &deviceId, void *system,
                     void *interface, void *device, void *remoteDevice, QObject *parent)
    : QObject(parent), deviceId(deviceId), interfaceId(interfaceId), device(device),
      remoteDevice(remoteDevice)
{
    setProperty("ID", deviceId);
    setProperty("HANDLE", QVariant::fromValue(device));

    // Gives null for a null module handle, so a missing module leaves its manager pointer null
    // instead of making a manager with no handle.
    auto managerFor = [](void *module) {
        return module ? new ZrCFeatureManager(module, nullptr) : nullptr;
    };
    remoteDeviceFeatureManager = managerFor(remoteDevice);
    deviceFeatureManager = managerFor(device);
    interfaceFeatureManager = managerFor(interface);
    systemFeatureManager = managerFor(system);

    // Runs last, after the module managers exist. When it fails, only streamFeatureManager and
    // dataStream stay null, and the camera is still built.
    _openDataStream();
}

ZrCCamera::~ZrCCamera()
{
    delete dataStream;
    delete streamFeatureManager;
    delete remoteDeviceFeatureManager;
    delete deviceFeatureManager;
    delete interfaceFeatureManager;
    delete systemFeatureManager;
    // Closed last, after every object built on the device's handles has been deleted.
    ZrDeviceClose(device);
}

void ZrCCamera::_openDataStream()
{
    char id[512];
    std::memset(id, 0, sizeof id);
    // The SDK gets the buffer's whole size, and stream index 0 is the first stream. Zeroing the
    // buffer first keeps the id text terminated when it is logged.
    uint64_t length = sizeof id;
    ZR_RESULT code = ZrDeviceGetStreamId(device, 0, id, &length);
    if (code != ZR_ERR_SUCCESS) {
        logTrace(0x2, "%s Failed! ZrDeviceGetStreamId:%d", "_openDataStream", code);
        return;
    }
    code = ZrDeviceStreamOpen(device, id, &stream);
    if (code != ZR_ERR_SUCCESS) {
        logTrace(0x2, "%s Failed! ZrDeviceStreamOpen[%s]:%d", "_openDataStream", id, code);
        // Set back to null after the failed call, so that stream is null whenever no stream
        // objects were made.
        stream = nullptr;
        return;
    }
    // A success that returns a null handle also leaves the camera without stream objects.
    if (!stream)
        return;
    streamFeatureManager = new ZrCFeatureManager(stream, nullptr);
    dataStream = new ZrCCameraDataStream(remoteDevice, stream, nullptr);
}

ZR_DEVICE_INFO ZrCCamera::GetInfo() const
{
    ZR_DEVICE_INFO info;
    // The result of ZrDeviceGetInfo is ignored, so when it fails the caller gets this all-zero
    // record.
    std::memset(&info, 0, sizeof info);
    ZrDeviceGetInfo(device, &info);
    return info;
}

QString ZrCCamera::GetManufacturerInfo() const
{
    if (!remoteDeviceFeatureManager)
        return QString();
    QVariant value;
    if (remoteDeviceFeatureManager->GetValue("DeviceManufacturerInfo", value)
        || remoteDeviceFeatureManager->GetValue("ManufacturerInfo", value))
        return value.toString();
    return QString();
}

namespace {

// Camera settings files: the path goes as the file system's bytes.
bool settingsFile(ZR_RESULT (*call)(ZR_DEVICE_HANDLE, const char *), const char *operation,
                  const char *function, void *device, const QString &path)
{
    const ZR_RESULT code = call(device, QFile::encodeName(path).constData());
    if (code != ZR_ERR_SUCCESS) {
        logTrace(0x2, "%s Failed! %s:%d", operation, function, code);
        return false;
    }
    return true;
}

} // namespace

bool ZrCCamera::SaveSettings(const QString &path)
{
    return settingsFile(ZrDeviceSaveSettings, "SaveSettings", "ZrDeviceSaveSettings", device, path);
}

bool ZrCCamera::LoadSettings(const QString &path)
{
    return settingsFile(ZrDeviceLoadSettings, "LoadSettings", "ZrDeviceLoadSettings", device, path);
}
