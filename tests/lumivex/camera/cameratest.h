#pragma once
// Shared fixture of the camera tests: the SDK over the simulated producers, the
// producers' control interface, and discovery of one camera.

#include "simcam_control.h"
#include "zrccameramanager.h"

#include <Trelvik/Trelvik.h>

#include <QDir>
#include <QString>

#include <cstring>
#include <dlfcn.h>

namespace CameraTest {

inline QString ctiDir()
{
    return qEnvironmentVariable("LUMIVEX_CTI_DIR");
}

inline QByteArray producerPath(const char *tlLower)
{
    return QFile::encodeName(QDir(ctiDir()).filePath(QStringLiteral("zr_%1_tl.cti").arg(QLatin1String(tlLower))));
}

// Initialises the SDK with the simulated producers as the only search path. Every
// producer stays loaded for the process (the SDK unloads its own at ZrLibClose), so
// that a producer's state lives as long as its code.
inline bool initSdk()
{
    for (const char *tl : {"gev", "u3v", "cl"})
        dlopen(producerPath(tl).constData(), RTLD_NOW | RTLD_LOCAL);
    return ZrLibInit(QFile::encodeName(ctiDir()).constData(), nullptr, nullptr, nullptr) == ZR_ERR_SUCCESS;
}

// Index of the SDK system of a transport-layer type, -1 when there is none.
inline int systemIndex(const char *tlType)
{
    uint32_t count = 0;
    ZrLibSystemGetCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
        ZR_TL_INFO info;
        std::memset(&info, 0, sizeof info);
        if (ZrLibSystemGetInfo(i, &info) == ZR_ERR_SUCCESS && std::strcmp(info.tlType, tlType) == 0)
            return int(i);
    }
    return -1;
}

// The record of one camera after a discovery pass of the manager; a record with a
// null system when the camera was not found.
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

// The control interface of the producer the SDK loaded (the same library instance).
struct Control {
    explicit Control(const char *tlLower)
    {
        library = dlopen(producerPath(tlLower).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        reset = reinterpret_cast<decltype(reset)>(dlsym(library, "simcam_reset"));
        failCall = reinterpret_cast<decltype(failCall)>(dlsym(library, "simcam_fail_call"));
        setLatency = reinterpret_cast<decltype(setLatency)>(dlsym(library, "simcam_set_latency"));
        clearFaults = reinterpret_cast<decltype(clearFaults)>(dlsym(library, "simcam_clear_faults"));
        journal = reinterpret_cast<decltype(journal)>(dlsym(library, "simcam_journal"));
        journalClear = reinterpret_cast<decltype(journalClear)>(dlsym(library, "simcam_journal_clear"));
    }
    ~Control()
    {
        if (library)
            dlclose(library); // initSdk keeps the producer loaded
    }
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

    bool ok() const { return reset && failCall && setLatency && clearFaults && journal && journalClear; }
    QString journalText() const
    {
        const size_t size = journal(nullptr, 0);
        QByteArray text(qsizetype(size), '\0');
        journal(text.data(), size);
        return QString::fromUtf8(text.constData());
    }

    void *library = nullptr;
    decltype(&simcam_reset) reset = nullptr;
    decltype(&simcam_fail_call) failCall = nullptr;
    decltype(&simcam_set_latency) setLatency = nullptr;
    decltype(&simcam_clear_faults) clearFaults = nullptr;
    decltype(&simcam_journal) journal = nullptr;
    decltype(&simcam_journal_clear) journalClear = nullptr;
};

} // namespace CameraTest
