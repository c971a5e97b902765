// The interface module's entry points: its device list and opening a camera.
#include "gentl_call.h"

#include <algorithm>

using namespace gentl;
using namespace simcam;

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::IFClose(void *hIface)
{
    ENTER("IFClose");
    if (!w.find<InterfaceModule>(hIface, Object::Kind::Interface))
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::shared_ptr<Stream>> stopped;
    // The interface is closed with the same collect-then-finish pattern as DevClose.
    w.closeInterface(reinterpret_cast<uintptr_t>(hIface), stopped);
    finishStreams(lock, stopped);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::IFGetInfo(void *hIface, int32_t cmd, INFO_DATATYPE *type,
                                                    void *buffer, size_t *size)
{
    ENTER("IFGetInfo");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    // The configuration may be absent, in which case the display name falls back to the interface
    // ID.
    const InterfaceConfig *c = interfaceConfig(w, iface->id);
    switch (cmd) {
    case INTERFACE_INFO_ID:
        return call(copyText(iface->id, type, buffer, size));
    case INTERFACE_INFO_DISPLAYNAME:
        return call(copyText(c ? c->displayName : iface->id, type, buffer, size));
    case INTERFACE_INFO_TLTYPE:
        return call(copyText(w.tlType, type, buffer, size));
    default:
        return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::IFGetParentTL(void *hIface, void **phSystem)
{
    ENTER("IFGetParentTL");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    if (!phSystem)
        return call(GC_ERR_INVALID_PARAMETER);
    *phSystem = reinterpret_cast<void *>(iface->system);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::IFUpdateDeviceList(void *hIface, bool8_t *changed,
                                                             uint64_t /*timeout*/)
{
    ENTER("IFUpdateDeviceList");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    // The timeout is ignored; the present devices are read again on every call.
    std::vector<std::string> ids = presentDevices(w, iface->id);
    if (changed)
        *changed = ids != iface->deviceIds;
    // The comparison is repeated because changed is optional and may be null.
    const bool differs = ids != iface->deviceIds;
    iface->deviceIds = ids;
    // The list and the selector are refreshed on every call, but the four device features are
    // invalidated on the interface handle only when the list actually differs.
    refreshInterfaceSelector(*iface, w);
    if (differs)
        for (const char *name :
             {"DeviceSelector", "DeviceID", "DeviceVendorName", "DeviceModelName"})
            w.invalidate(iface->handle, name);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::IFGetNumDevices(void *hIface, uint32_t *count)
{
    ENTER("IFGetNumDevices");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    if (!count)
        return call(GC_ERR_INVALID_PARAMETER);
    *count = uint32_t(iface->deviceIds.size());
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::IFGetDeviceID(void *hIface, uint32_t index, char *id,
                                                        size_t *size)
{
    ENTER("IFGetDeviceID");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    // With two devices listed, indices 0 and 1 are valid and index 2 reports GC_ERR_INVALID_INDEX.
    if (index >= iface->deviceIds.size())
        return call(GC_ERR_INVALID_INDEX);
    return call(copyString(iface->deviceIds[index], id, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::IFGetDeviceInfo(void *hIface, const char *deviceId,
                                                          int32_t cmd, INFO_DATATYPE *type,
                                                          void *buffer, size_t *size)
{
    ENTER("IFGetDeviceInfo");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    if (!deviceId)
        return call(GC_ERR_INVALID_PARAMETER);
    const DeviceEntry *entry = w.device(deviceId);
    // The device must be known to the world and also be in this interface's last updated list; a
    // device that was never listed through IFUpdateDeviceList reports GC_ERR_INVALID_ID.
    if (!entry
        || std::find(iface->deviceIds.begin(), iface->deviceIds.end(), deviceId)
            == iface->deviceIds.end())
        return call(GC_ERR_INVALID_ID);
    return call(deviceInfo(w, *entry, cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::IFOpenDevice(void *hIface, const char *deviceId,
                                                       int32_t flags, void **phDevice)
{
    ENTER("IFOpenDevice");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    if (!deviceId || !phDevice)
        return call(GC_ERR_INVALID_PARAMETER);
    // Flags must lie between DEVICE_ACCESS_READONLY and DEVICE_ACCESS_EXCLUSIVE inclusive; only
    // READONLY gives a read-only module, and every other accepted flag opens read-write.
    if (flags < DEVICE_ACCESS_READONLY || flags > DEVICE_ACCESS_EXCLUSIVE)
        return call(GC_ERR_INVALID_PARAMETER);
    DeviceEntry *entry = w.device(deviceId);
    if (!entry
        || std::find(iface->deviceIds.begin(), iface->deviceIds.end(), deviceId)
            == iface->deviceIds.end())
        return call(GC_ERR_INVALID_ID);
    // The checks run in a fixed order: not present gives GC_ERR_NOT_AVAILABLE, then unreachable or
    // a configured open failure gives GC_ERR_IO, an existing opener gives GC_ERR_RESOURCE_IN_USE,
    // and the configured access status may give GC_ERR_ACCESS_DENIED.
    if (!entry->present)
        return call(GC_ERR_NOT_AVAILABLE);
    if (!entry->reachable || entry->config.openFails)
        return call(GC_ERR_IO);
    if (entry->openDevice)
        return call(GC_ERR_RESOURCE_IN_USE);
    const int32_t status = entry->config.accessStatus;
    const bool readOnly = flags == DEVICE_ACCESS_READONLY;
    // A device whose configured status is READONLY can be opened only with the read-only flag.
    if (status == DEVICE_ACCESS_STATUS_NOACCESS || status == DEVICE_ACCESS_STATUS_BUSY
        || (status == DEVICE_ACCESS_STATUS_READONLY && !readOnly))
        return call(GC_ERR_ACCESS_DENIED);
    // The camera is created once per entry and reused on every later open, so its registers keep
    // their state between opens.
    if (!entry->camera)
        entry->camera = std::make_shared<Camera>(entry->config, w.tlType);

    auto dev = std::make_shared<DeviceModule>();
    dev->id = entry->config.id;
    dev->interface = iface->handle;
    dev->readOnly = readOnly;
    dev->camera = entry->camera;
    dev->port.init(ModuleKind::Device, w.tlType, dev->id);
    RegisterMap &r = dev->port.regs;
    const DeviceConfig &c = entry->config;
    setIdentity(r, c);
    r.setString("DeviceDisplayName", c.vendor + " " + c.model + " (" + c.serial + ")");
    r.setInteger("DeviceTypeReg", tlTypeValue(w.tlType));
    // For a read-only open, a selector maximum of -1 and an empty stream ID match the zero streams
    // reported by DevGetNumDataStreams.
    r.setInteger("StreamSelectorMaxReg", readOnly ? -1 : 0);
    r.setString("StreamID", readOnly ? "" : "Stream0");
    // The device handle is registered before the remote port, so the remote can record the device
    // it belongs to.
    const uintptr_t handle = w.add(dev);
    auto remote = std::make_shared<RemoteDevice>();
    remote->device = handle;
    dev->remote = w.add(remote);
    // Each read looks the device up again by handle, so once this handle is closed or another
    // handle opens the camera, the register reads NOACCESS.
    r.onRead("DeviceAccessStatusReg", [&w, handle, &r](Register &reg) {
        auto d = w.find<DeviceModule>(reinterpret_cast<void *>(handle), Object::Kind::Device);
        const DeviceEntry *e = d ? w.device(d->id) : nullptr;
        r.encode(reg,
                 e && e->openDevice == handle ? accessStatus(w, *e)
                                              : DEVICE_ACCESS_STATUS_NOACCESS);
    });
    // DevGetInfo and the access-status register compare against this opener handle.
    entry->openDevice = handle;
    iface->openDevices[dev->id] = handle;

    // Camera-side actions that reach the modules.
    entry->camera->lost = false;
    // The handles are resolved when the callback runs, so it does nothing once the device or its
    // stream is gone.
    entry->camera->wakeStream = [&w, handle] {
        auto d = w.find<DeviceModule>(reinterpret_cast<void *>(handle), Object::Kind::Device);
        if (d && d->stream)
            if (auto s = w.find<Stream>(reinterpret_cast<void *>(d->stream), Object::Kind::Stream))
                s->wake();
    };
    const std::string id = dev->id;
    // The callback captures the device ID, not the handle, so a reset still works after the device
    // module is closed: the entry is unplugged and set to reappear three seconds later.
    entry->camera->resetRequested = [&w, id] {
        DeviceEntry *e = w.device(id);
        if (!e)
            return;
        w.unplug(*e);
        e->reappearing = true;
        e->reappearAt = Clock::now() + std::chrono::seconds(3);
    };
    *phDevice = reinterpret_cast<void *>(handle);
    return GC_ERR_SUCCESS;
}
