#pragma once
// Helpers of the acquisition tests: a simulated camera with its stream handed to a
// data stream, and the camera's knobs.

#include "acquisition/zrccameradatastream.h"
#include "simcamera.h"
#include "zrcutil.h"

#include <QVariant>

namespace AcqTest {

inline bool setFeature(void *module, const char *name, const QVariant &value)
{
    return ZrCUtil::SetFeatureValue(module, name, value, false);
}

// Opens the camera, gives it a format and a rate, and hands its stream to a data
// stream (which then owns and closes it).
struct Rig {
    explicit Rig(const char *deviceId, double fps = 200.0, quint32 width = 0, quint32 height = 0,
                 quint64 format = 0)
        : camera("GEV", deviceId)
    {
        if (!camera.ok())
            return;
        if (format)
            setFeature(camera.remote, "PixelFormat", QVariant(qlonglong(format)));
        if (width)
            setFeature(camera.remote, "Width", QVariant(qlonglong(width)));
        if (height)
            setFeature(camera.remote, "Height", QVariant(qlonglong(height)));
        setFeature(camera.remote, "AcquisitionFrameRate", QVariant(fps));
        stream = new ZrCCameraDataStream(camera.remote, camera.stream);
        camera.stream = nullptr;
    }
    ~Rig() { delete stream; }

    // The camera opened and its stream went to the data stream.
    bool ok() const { return camera.control && camera.remote && stream; }

    template<typename... A>
    int knob(const char *name, A... args)
    {
        return camera.call<int32_t (*)(A...)>(name)(args...);
    }

    SimCamera camera;
    ZrCCameraDataStream *stream = nullptr;
};

} // namespace AcqTest
