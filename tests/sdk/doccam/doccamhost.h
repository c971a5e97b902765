// The document camera as a host drives it: the producer loaded by the SDK from its own
// folder (DOCCAM_DIR) and its control functions reached by dlopen of the same file
// (DOCCAM_CTI). The producer stays loaded for the process (the SDK unloads its own at
// ZrLibClose): its state lives as long as its code.
#pragma once

#include "doccam_control.h"

#include <Trelvik/Trelvik.h>

#include <dlfcn.h>

#include <string_view>

class DocCam
{
public:
    DocCam()
    {
        control = dlopen(DOCCAM_CTI, RTLD_NOW | RTLD_LOCAL);
        if (control)
            call<void (*)()>("doccam_reset")();
    }
    ~DocCam() { close(); }
    DocCam(const DocCam &) = delete;
    DocCam &operator=(const DocCam &) = delete;

    template <typename F>
    F call(const char *name) const
    {
        return reinterpret_cast<F>(dlsym(control, name));
    }
    void serve(int port, std::string_view data) const
    {
        call<int32_t (*)(int32_t, const void *, size_t)>("doccam_serve")(port, data.data(),
                                                                         data.size());
    }
    void setUrl(int port, const char *url) const
    {
        call<int32_t (*)(int32_t, const char *)>("doccam_set_url")(port, url);
    }

    // Initialises the SDK on the camera's folder and opens the system.
    ZR_RESULT openSystem()
    {
        if (const ZR_RESULT code = ZrLibInit(DOCCAM_DIR, "", "", ""))
            return code;
        return ZrLibSystemOpen(0, &system);
    }
    // Opens the system, the interface and the camera.
    ZR_RESULT openCamera()
    {
        if (const ZR_RESULT code = openSystem())
            return code;
        if (const ZR_RESULT code = ZrSystemInterfaceOpen(system, "DocIF", &iface))
            return code;
        return ZrInterfaceDeviceOpen(iface, "DocCam", ZR_DEVICE_ACCESS_CONTROL, &device, &remote);
    }
    // Every handle goes with the SDK.
    void close()
    {
        device = remote = iface = system = nullptr;
        ZrLibClose();
    }

    void *control = nullptr;
    ZR_SYSTEM_HANDLE system = nullptr;
    ZR_INTERFACE_HANDLE iface = nullptr;
    ZR_DEVICE_HANDLE device = nullptr;
    ZR_REMOTE_DEVICE_HANDLE remote = nullptr;
};
