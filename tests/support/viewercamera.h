#pragma once
// A simulated camera through the viewer's camera layer: found by a discovery pass of the
// camera manager, or configured with its stream handed to a data stream.

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcacqengine.h"
#include "acquisition/zrccameradatastream.h"
#include "simcamera.h"
#include "zrccameramanager.h"
#include "zrcfeaturemanager.h"
#include "zrcutil.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTest>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <mutex>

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

// A simulated camera's stream through the viewer's data stream, its frames saved as BMP
// snapshots the way a user takes them, and its live frames read.
struct SnapshotStream {
    SnapshotStream(const char *tlType, const char *deviceId) : camera(tlType, deviceId)
    {
        if (!camera.ok())
            return;
        configureCamera(camera, 30.0);
        remote = std::make_unique<ZrCFeatureManager>(camera.remote);
        device = std::make_unique<ZrCFeatureManager>(camera.device);
        stream = new ZrCCameraDataStream(camera.remote, camera.stream);
        camera.stream = nullptr;
        QObject::connect(stream, &ZrCCameraDataStream::imageReady, &context,
                         [this](ZrCAcqBufferPtr frame) { take(frame); });
    }
    ~SnapshotStream()
    {
        if (stream)
            stream->StopAcquisition();
        delete stream;
    }
    SnapshotStream(const SnapshotStream &) = delete;
    SnapshotStream &operator=(const SnapshotStream &) = delete;

    bool ok() const { return stream != nullptr; }

    // Runs on the GUI thread: the frame's own pixels, read under its lock.
    void take(ZrCAcqBufferPtr frame)
    {
        if (!frame)
            return;
        std::lock_guard<ZrCAcqBuffer> lock(*frame);
        const _ZR_BUFFER_INFO info = frame->GetInfo();
        if (!info.imageData || info.imageId <= lastId)
            return;
        lastId = info.imageId;
        if (!savePath.isEmpty()) {
            saved = ZrCUtil::SaveImageToFile(savePath, info);
            savePath.clear();
        }
        if (wantPixels && info.imageSize >= info.width * info.height) {
            pixels = QByteArray(static_cast<const char *>(info.imageData),
                                int(info.width * info.height));
            width = int(info.width);
            height = int(info.height);
            wantPixels = false;
        }
    }
    bool next()
    {
        const quint64 seen = lastId;
        return QTest::qWaitFor([&] { return lastId > seen; }, 5000);
    }
    bool start(double exposureUs, const char *pattern)
    {
        if (!remote->SetValue("ExposureTime", QVariant(exposureUs))
            || !remote->SetValueEnum("TestPattern", pattern))
            return false;
        return stream->StartAcquisition(ZrCAcqEngine::InfiniteCount) && stream->Continue()
            && next();
    }
    bool snap(const QString &path)
    {
        savePath = path;
        saved = false;
        return next() && saved;
    }
    bool grab()
    {
        wantPixels = true;
        return next() && !wantPixels;
    }
    int at(int x, int y) const { return uint8_t(pixels.at(y * width + x)); }
    // The mean of the block of the live frame's pixels that lie in [x0, x0 + w) x [y0, y0 + h).
    double mean(int x0, int y0, int w, int h) const
    {
        double sum = 0;
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y0 + h, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, width); ++x, ++n)
                sum += uint8_t(pixels.at(y * width + x));
        return n ? sum / n : 0.0;
    }

    SimCamera camera;
    std::unique_ptr<ZrCFeatureManager> remote;
    std::unique_ptr<ZrCFeatureManager> device;
    ZrCCameraDataStream *stream = nullptr;
    QObject context;
    quint64 lastId = 0;
    QString savePath;
    bool saved = false;
    bool wantPixels = false;
    QByteArray pixels;
    int width = 0;
    int height = 0;
};
