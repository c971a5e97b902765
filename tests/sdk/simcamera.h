#pragma once
// An open simulated camera for the SDK's tests, reached through the public C functions,
// and the simulated producer's control interface (found by dlopen of the .cti itself).

#include <Trelvik/Trelvik.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest/QtTest>

#include <dlfcn.h>

class SimCamera
{
public:
    // Initialises the SDK on LUMIVEX_CTI_DIR and opens deviceId of the producer of
    // tlType with control access. ok() tells whether every step worked.
    SimCamera(const char *tlType = "GEV", const char *deviceId = "SIM-GEV-0001")
        : deviceId(deviceId)
    {
        const QByteArray dir = qgetenv("LUMIVEX_CTI_DIR");
        ctiPath = dir + "/zr_" + QByteArray(tlType).toLower() + "_tl.cti";
        control = dlopen(ctiPath.constData(), RTLD_NOW | RTLD_LOCAL);
        // Every producer stays loaded for the process (the SDK unloads its own at
        // ZrLibClose): a producer's state lives as long as its code.
        for (const char *other : {"gev", "u3v", "cl"})
            dlopen(dir + "/zr_" + other + "_tl.cti", RTLD_NOW | RTLD_LOCAL);
        if (control)
            call<int32_t (*)()>("simcam_reset")();
        if (ZrLibInit(dir.constData(), "", "", "") != ZR_ERR_SUCCESS)
            return;
        uint32_t count = 0;
        ZrLibSystemGetCount(&count);
        for (uint32_t i = 0; i < count && !system; ++i) {
            ZR_TL_INFO info{};
            if (ZrLibSystemGetInfo(i, &info) == 0 && QByteArray(info.tlType) == tlType)
                ZrLibSystemOpen(i, &system);
        }
        if (!system || ZrSystemUpdateInterfaceList(system, nullptr, 1000) != 0)
            return;
        uint32_t interfaces = 0;
        ZrSystemGetNumInterfaces(system, &interfaces);
        for (uint32_t i = 0; i < interfaces && !device; ++i) {
            char id[512] = {};
            uint64_t size = sizeof id;
            ZR_INTERFACE_HANDLE iface = nullptr;
            if (ZrSystemGetInterfaceId(system, i, id, &size) != 0
                || ZrSystemInterfaceOpen(system, id, &iface) != 0)
                continue;
            ZrInterfaceUpdateDeviceList(iface, nullptr, 1000);
            ZrInterfaceDeviceOpen(iface, deviceId, ZR_DEVICE_ACCESS_CONTROL, &device, &remote);
        }
        if (!device)
            return;
        char streamId[512] = {};
        uint64_t size = sizeof streamId;
        if (ZrDeviceGetStreamId(device, 0, streamId, &size) == 0)
            ZrDeviceStreamOpen(device, streamId, &stream);
    }

    ~SimCamera()
    {
        if (stream)
            ZrStreamClose(stream);
        if (device)
            ZrDeviceClose(device);
        ZrLibClose();
    }

    bool ok() const { return control && device && remote && stream; }

    // Whether the simulated producers are built, so that there is a camera to open.
    static bool producersBuilt(const char *tlType = "GEV")
    {
        return QFile::exists(QString::fromLocal8Bit(qgetenv("LUMIVEX_CTI_DIR")) + "/zr_"
                             + QString::fromLatin1(tlType).toLower() + "_tl.cti");
    }

    template<typename F>
    F call(const char *name) const
    {
        return reinterpret_cast<F>(dlsym(control, name));
    }

    ZR_FEATURE_HANDLE feature(const char *name, ZR_MODULE_HANDLE module = nullptr) const
    {
        ZR_FEATURE_HANDLE handle = nullptr;
        ZrFeatureGetByName(module ? module : remote, name, &handle);
        return handle;
    }

    long long integer(const char *name, ZR_MODULE_HANDLE module = nullptr) const
    {
        long long value = -1;
        ZrFeatureGetValueInt64(module ? module : remote, feature(name, module), &value, false, true);
        return value;
    }

    ZR_RESULT execute(const char *name) const
    {
        return ZrFeatureCommandExecute(remote, feature(name), 2000, 0);
    }

    QByteArray ctiPath;
    QByteArray deviceId;
    void *control = nullptr;
    ZR_SYSTEM_HANDLE system = nullptr;
    ZR_DEVICE_HANDLE device = nullptr;
    ZR_REMOTE_DEVICE_HANDLE remote = nullptr;
    ZR_STREAM_HANDLE stream = nullptr;
};
