#pragma once
// A simulated camera through the viewer's camera layer: found by a discovery pass of the
// camera manager, or configured with its stream handed to a data stream.

#include "acquisition/zrccameradatastream.h"
#include "simcamera.h"
#include "zrccameramanager.h"
#include "zrcutil.h"

#include <QString>
#include <QVariant>

// The record of one camera after a discovery pass of the manager; a record with a null
// system when the camera was not found.
inline ZrCCameraInfo findCamera(ZrCCameraManager &manager, const QString &deviceId)
{
    ZrCInterfaceInfoList interfaces;
    manager.DiscoverInterfaces(interfaces, 1000);
    ZrCCameraInfoList cameras;
    for (const ZR_INTERFACE_INFO &interfaceInfo : interfaces)
        manager.DiscoverCameras(interfaceInfo, cameras, 1000);
    for (const ZrCCameraInfo &info : cameras)
        if (ZrCFieldText(info.deviceInfo.id) == deviceId)
            return info;
    return ZrCCameraInfo();
}

// Writes a pixel format, a size (each unless 0) and a frame rate the way the viewer does.
inline void configureCamera(const SimCamera &camera, double fps, quint32 width = 0,
                            quint32 height = 0, quint64 format = 0)
{
    if (format)
        ZrCUtil::SetFeatureValue(camera.remote, "PixelFormat", QVariant(qlonglong(format)), false);
    if (width)
        ZrCUtil::SetFeatureValue(camera.remote, "Width", QVariant(qlonglong(width)), false);
    if (height)
        ZrCUtil::SetFeatureValue(camera.remote, "Height", QVariant(qlonglong(height)), false);
    ZrCUtil::SetFeatureValue(camera.remote, "AcquisitionFrameRate", QVariant(fps), false);
}

// A simulated camera of the GigE Vision producer (with an SDK of its own), configured, its
// stream handed to a data stream, which then owns and closes it.
struct DataStreamRig {
    explicit DataStreamRig(const char *deviceId, double fps = 200.0, quint32 width = 0,
                           quint32 height = 0, quint64 format = 0)
        : camera("GEV", deviceId)
    {
        if (!camera.ok())
            return;
        configureCamera(camera, fps, width, height, format);
        stream = new ZrCCameraDataStream(camera.remote, camera.stream);
        camera.stream = nullptr;
    }
    ~DataStreamRig() { delete stream; }
    DataStreamRig(const DataStreamRig &) = delete;
    DataStreamRig &operator=(const DataStreamRig &) = delete;

    // The camera opened and its stream went to the data stream.
    bool ok() const { return camera.control.ok() && camera.remote && stream; }

    SimCamera camera;
    ZrCCameraDataStream *stream = nullptr;
};
