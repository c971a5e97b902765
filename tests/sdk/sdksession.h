#pragma once
// Opening the simulated producers through the SDK's C functions, and steering them
// through their control interface (reached by dlopen of the same .cti files).

#include <Trelvik/Trelvik.h>

#include <QByteArray>
#include <QString>
#include <QtTest/QtTest>

#include <dlfcn.h>

namespace SdkSession {

inline QByteArray ctiDir()
{
    return qgetenv("LUMIVEX_CTI_DIR");
}

inline QByteArray ctiPath(const char* tlType)
{
    return ctiDir() + "/zr_" + QByteArray(tlType).toLower() + "_tl.cti";
}

// A control function of one simulated producer, or null when it is missing.
template <class F>
F control(const char* tlType, const char* name)
{
    void* library = dlopen(ctiPath(tlType).constData(), RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

inline void resetProducers()
{
    for (const char* type : {"GEV", "U3V", "CL"})
        if (auto reset = control<int32_t (*)()>(type, "simcam_reset"))
            reset();
}

inline bool producersPresent()
{
    return !ctiDir().isEmpty() && QFile::exists(QString::fromLocal8Bit(ctiPath("GEV")));
}

// Index of the first system of that transport-layer type, -1 when none.
inline int systemIndex(const char* tlType)
{
    uint32_t count = 0;
    ZrLibSystemGetCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
        ZR_TL_INFO info{};
        if (ZrLibSystemGetInfo(i, &info) == ZR_ERR_SUCCESS && qstrcmp(info.tlType, tlType) == 0)
            return int(i);
    }
    return -1;
}

// One camera opened on a simulated producer.
struct Camera {
    void* system = nullptr;
    void* interfaceHandle = nullptr;
    void* device = nullptr;
    void* remote = nullptr;

    // Opens the system of tlType, its first interface and there the device deviceId.
    ZR_RESULT open(const char* tlType, const char* deviceId, int32_t access = ZR_DEVICE_ACCESS_CONTROL)
    {
        const int index = systemIndex(tlType);
        if (index < 0)
            return ZR_ERR_NOT_AVAILABLE;
        ZR_RESULT code = ZrLibSystemOpen(uint32_t(index), &system);
        if (code)
            return code;
        ZrSystemUpdateInterfaceList(system, nullptr, 1000);
        char id[512] = {};
        uint64_t size = sizeof id;
        if ((code = ZrSystemGetInterfaceId(system, 0, id, &size)))
            return code;
        if ((code = ZrSystemInterfaceOpen(system, id, &interfaceHandle)))
            return code;
        ZrInterfaceUpdateDeviceList(interfaceHandle, nullptr, 1000);
        return ZrInterfaceDeviceOpen(interfaceHandle, deviceId, access, &device, &remote);
    }

    void* feature(void* module, const char* name) const
    {
        void* handle = nullptr;
        return ZrFeatureGetByName(module, name, &handle) == ZR_ERR_SUCCESS ? handle : nullptr;
    }
};

} // namespace SdkSession
