#pragma once
// An open simulated camera for the SDK's tests, reached through the public C functions,
// and the simulated producer's control interface (found by dlopen of the .cti itself).

#include <Trelvik/Trelvik.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest/QtTest>

#include <dlfcn.h>

#include <initializer_list>
#include <vector>

class SimCamera
{
public:
    // Initialises the SDK on the producer folder (LUMIVEX_CTI_DIR unless given) and opens
    // deviceId of the producer of tlType with control access. ok() tells whether every
    // step worked.
    SimCamera(const char *tlType = "GEV", const char *deviceId = "SIM-GEV-0001",
              const QByteArray &dir = qgetenv("LUMIVEX_CTI_DIR"))
        : deviceId(deviceId)
    {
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
        openDevice();
    }

    ~SimCamera()
    {
        closeDevice();
        ZrLibClose();
    }

    // Opens the camera (again) through the first interface that lists it, with its
    // stream; true when both are open.
    bool openDevice()
    {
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
            return false;
        char streamId[512] = {};
        uint64_t size = sizeof streamId;
        if (ZrDeviceGetStreamId(device, 0, streamId, &size) == 0)
            ZrDeviceStreamOpen(device, streamId, &stream);
        return stream != nullptr;
    }

    void closeDevice()
    {
        if (stream)
            ZrStreamClose(stream);
        if (device)
            ZrDeviceClose(device);
        stream = nullptr;
        device = nullptr;
        remote = nullptr;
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

    ZR_RESULT setInteger(const char *name, long long value) const
    {
        return ZrFeatureSetValueInt64(remote, feature(name), value, false);
    }

    ZR_RESULT setReal(const char *name, double value) const
    {
        return ZrFeatureSetValueFloat(remote, feature(name), value, false);
    }

    double real(const char *name) const
    {
        double value = -1;
        ZrFeatureGetValueFloat(remote, feature(name), &value, false, true);
        return value;
    }

    // The current entry's name, empty when it cannot be read.
    QByteArray entry(const char *name) const
    {
        char text[ZR_TEXT_SIZE] = {};
        return ZrFeatureGetValueEnum(remote, feature(name), text, sizeof text, false, true) == 0 ? QByteArray(text)
                                                                                                 : QByteArray();
    }

    // The information record; interfaceType 0 when the feature cannot be described.
    ZR_FEATURE_INFO info(const char *name) const
    {
        ZR_FEATURE_INFO record{};
        if (ZrFeatureGetInfo(remote, feature(name), &record) != 0)
            record = ZR_FEATURE_INFO{};
        return record;
    }

    // Selects an enumeration entry by its position, as the viewer's tools do: the entry's
    // integer value is looked up and written.
    ZR_RESULT selectIndex(const char *name, int index) const
    {
        char text[ZR_TEXT_SIZE] = {};
        long long value = 0;
        if (ZR_RESULT rc = ZrFeatureEnumSubFeatures(remote, feature(name), uint32_t(index), text, sizeof text, &value))
            return rc;
        return ZrFeatureSetValueInt64Enum(remote, feature(name), value, false);
    }

    // The camera's memory through the device handle, as the register view reaches it.
    QByteArray readMemory(uint32_t address, unsigned long size) const
    {
        QByteArray bytes(int(size), '\0');
        unsigned long length = size;
        if (ZrDeviceRead(device, address, bytes.data(), &length) != 0 || length != size)
            return QByteArray();
        return bytes;
    }

    ZR_RESULT writeMemory(uint32_t address, const QByteArray &bytes) const
    {
        unsigned long length = static_cast<unsigned long>(bytes.size());
        return ZrDeviceWrite(device, address, bytes.constData(), &length);
    }

    // 32-bit words in the camera's byte order (little-endian on USB3 Vision only).
    QByteArray words(std::initializer_list<uint32_t> values) const { return words(std::vector<uint32_t>(values)); }
    QByteArray words(const std::vector<uint32_t> &values) const
    {
        const bool little = ctiPath.endsWith("zr_u3v_tl.cti");
        QByteArray bytes;
        for (uint32_t v : values)
            for (int i = 0; i < 4; ++i)
                bytes.append(char(v >> (little ? 8 * i : 24 - 8 * i)));
        return bytes;
    }
    uint32_t word(const QByteArray &bytes, int index = 0) const
    {
        const bool little = ctiPath.endsWith("zr_u3v_tl.cti");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(bytes.at(4 * index + i))) << (little ? 8 * i : 24 - 8 * i);
        return v;
    }

    // The producer's journal of port accesses since the last clear.
    QByteArray journal() const
    {
        auto read = call<size_t (*)(char *, size_t)>("simcam_journal");
        QByteArray text(int(read(nullptr, 0)), '\0');
        read(text.data(), size_t(text.size()));
        text.chop(1);
        return text;
    }
    void clearJournal() const { call<void (*)()>("simcam_journal_clear")(); }

    QByteArray ctiPath;
    QByteArray deviceId;
    void *control = nullptr;
    ZR_SYSTEM_HANDLE system = nullptr;
    ZR_DEVICE_HANDLE device = nullptr;
    ZR_REMOTE_DEVICE_HANDLE remote = nullptr;
    ZR_STREAM_HANDLE stream = nullptr;
};
