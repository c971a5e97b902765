// Systems, interfaces and devices: listing, records, opening and closing.
#include "guard.h"
#include "text.h"

#include <cstdio>

using namespace trelvik;
using namespace gentl;

namespace {

// Reads an id of a GenTL list call: call(buffer, size). An id whose size answer passes
// kMaxTextSize is refused, not allocated.
template <class Call>
ZR_RESULT listId(Call &&call, char *id, uint64_t *size)
{
    // The call is made twice: first with a null buffer to learn the size, then into a string of
    // that size. A size answer of zero still gets one byte, so the second call always has a buffer
    // to write to.
    if (!id || !size)
        return ZR_ERR_INVALID_PARAMETER;
    size_t needed = 0;
    GC_ERROR err = call(nullptr, &needed);
    if (err != GC_ERR_SUCCESS)
        return err;
    // Checked before allocating, so an oversized answer from the producer never reaches the string
    // constructor.
    if (needed > kMaxTextSize)
        return ZR_ERR_INVALID_ID;
    std::string text(needed ? needed : 1, '\0');
    err = call(text.data(), &needed);
    if (err != GC_ERR_SUCCESS)
        return err;
    // fromBuffer stops at the first zero, so trailing zeros counted in the producer's size are
    // dropped. copyId then applies the caller's size rule to the bare id.
    return copyId(id, size, fromBuffer(text.data(), text.size()));
}

std::string dotted(long long address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24) & 0xFF),
                  static_cast<unsigned>((address >> 16) & 0xFF),
                  static_cast<unsigned>((address >> 8) & 0xFF),
                  static_cast<unsigned>(address & 0xFF));
    return text;
}

// Finds the selector position whose id feature reads id and reads the integer feature
// value there (the GenTL modules' standard way of describing their children).
bool selectedInteger(NodeMap *map, const char *selector, const char *idFeature,
                     const std::string &id, const char *valueFeature, long long *value)
{
    if (!map || !map->contains(selector) || !map->contains(idFeature)
        || !map->contains(valueFeature))
        return false;
    // Held across the whole search so that other users of the map cannot move the selector between
    // the setInt and the reads that depend on it.
    std::lock_guard<std::mutex> sequence(map->sequenceLock());
    ZR_FEATURE_INFO info{};
    if (map->info(selector, &info) != ZR_ERR_SUCCESS)
        return false;
    // At most 4096 positions, counted from the minimum so that no step leaves 64 bits.
    const uint64_t span = uint64_t(info.intMax) - uint64_t(info.intMin);
    // The intMin <= intMax test stops a reversed range, whose unsigned span would wrap to a huge
    // count. For example, min 0 and max 2 tries positions 0, 1 and 2.
    for (uint64_t k = 0; info.intMin <= info.intMax && k <= span && k < 4096; ++k) {
        const long long i = (long long)(uint64_t(info.intMin) + k);
        std::string current;
        // A position that cannot be selected or read is skipped, not treated as the end. The
        // selector is left at the last position tried, not restored.
        if (map->setInt(selector, i, false) != ZR_ERR_SUCCESS
            || map->getString(idFeature, &current, false) != ZR_ERR_SUCCESS)
            continue;
        // Only the first matching position counts. If its value cannot be read, the whole lookup
        // is false.
        if (current == id)
            return map->getInt(valueFeature, value, false) == ZR_ERR_SUCCESS;
    }
    return false;
}

// Busy devices, and devices already open in either mode, all map to no access. Any state not
// listed maps to unknown.
int32_t accessStatusOf(int32_t status)
{
    switch (status) {
    case DEVICE_ACCESS_STATUS_READWRITE:
        return ZR_DEVICE_STATUS_READWRITE;
    case DEVICE_ACCESS_STATUS_READONLY:
        return ZR_DEVICE_STATUS_READONLY;
    case DEVICE_ACCESS_STATUS_NOACCESS:
    case DEVICE_ACCESS_STATUS_BUSY:
    case DEVICE_ACCESS_STATUS_OPEN_READWRITE:
    case DEVICE_ACCESS_STATUS_OPEN_READONLY:
        return ZR_DEVICE_STATUS_NOACCESS;
    default:
        return ZR_DEVICE_STATUS_UNKNOWN;
    }
}

// Fills a device record through an info call: info(cmd, type, buffer, size).
template <class Info>
ZR_RESULT fillDevice(Info &&info, ZR_DEVICE_INFO *out, NodeMap *interfaceMap, const std::string &id)
{
    // A field is written only when its query succeeds, so a failed query leaves whatever the
    // caller's record already held in that field.
    auto text = [&](DEVICE_INFO_CMD cmd, char *field, size_t size) {
        std::string value;
        const GC_ERROR err =
            queryText([&](INFO_DATATYPE *type, void *buffer,
                          size_t *bufferSize) { return info(cmd, type, buffer, bufferSize); },
                      value);
        if (err == GC_ERR_SUCCESS)
            copyText(field, size, value);
        return err;
    };
    // Only the id is required. The other texts are best effort, and their errors are ignored.
    const GC_ERROR err = text(DEVICE_INFO_ID, out->id, sizeof out->id);
    if (err != GC_ERR_SUCCESS)
        return err;
    text(DEVICE_INFO_VENDOR, out->vendor, sizeof out->vendor);
    text(DEVICE_INFO_MODEL, out->model, sizeof out->model);
    text(DEVICE_INFO_TLTYPE, out->tlType, sizeof out->tlType);
    text(DEVICE_INFO_SERIAL_NUMBER, out->serialNumber, sizeof out->serialNumber);
    text(DEVICE_INFO_VERSION, out->version, sizeof out->version);
    int32_t status = DEVICE_ACCESS_STATUS_UNKNOWN;
    // A failed status query gives unknown rather than failing the record.
    if (queryValue(
            [&](INFO_DATATYPE *type, void *buffer, size_t *size) {
                return info(DEVICE_INFO_ACCESS_STATUS, type, buffer, size);
            },
            status)
        == GC_ERR_SUCCESS)
        out->accessStatus = accessStatusOf(status);
    else
        out->accessStatus = ZR_DEVICE_STATUS_UNKNOWN;
    long long address = 0;
    // The address is looked up in the interface's node map, selected by device id. When it is not
    // found, ipAddress is left untouched.
    if (selectedInteger(interfaceMap, "DeviceSelector", "DeviceID", id, "GevDeviceIPAddress",
                        &address))
        copyText(out->ipAddress, dotted(address));
    return GC_ERR_SUCCESS;
}

} // namespace

extern "C" {

// System ------------------------------------------------------------------------------

ZR_API ZR_RESULT ZrSystemGetInfo(ZR_SYSTEM_HANDLE system, ZR_TL_INFO *info)
{
    // onSystem resolves the handle and runs the lambda with it. Once info is non-null, the call
    // reports success whatever fillInfo does.
    return onSystem(__func__, system, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
        if (!info)
            return ZR_ERR_INVALID_PARAMETER;
        h->module->producer()->fillInfo(h->module->port(), info);
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrSystemClose(ZR_SYSTEM_HANDLE system)
{
    // The Kind argument names the kind of handle this close expects.
    return closeHandle(__func__, system, Kind::System);
}

ZR_API ZR_RESULT ZrSystemUpdateInterfaceList(ZR_SYSTEM_HANDLE system, bool *changed,
                                             uint64_t timeoutMs)
{
    return onSystem(__func__, system, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
        // The flag starts at 0 and is copied out even when the producer returns an error. changed
        // may be null.
        bool8_t flag = 0;
        const GC_ERROR err =
            h->module->api().TLUpdateInterfaceList(h->module->port(), &flag, timeoutMs);
        if (changed)
            *changed = flag != 0;
        return err;
    });
}

ZR_API ZR_RESULT ZrSystemGetNumInterfaces(ZR_SYSTEM_HANDLE system, uint32_t *count)
{
    return onSystem(__func__, system, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
        if (!count)
            return ZR_ERR_INVALID_PARAMETER;
        // The count comes straight from the producer's list, as of the last update of the
        // interface list.
        return h->module->api().TLGetNumInterfaces(h->module->port(), count);
    });
}

ZR_API ZR_RESULT ZrSystemGetInterfaceId(ZR_SYSTEM_HANDLE system, uint32_t index, char *id,
                                        uint64_t *size)
{
    return onSystem(__func__, system, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
        const Api &api = h->module->api();
        // index is passed straight to the producer, which judges its range. listId handles the
        // size protocol and the caller's buffer.
        return listId(
            [&](char *buffer, size_t *bufferSize) {
                return api.TLGetInterfaceID(h->module->port(), index, buffer, bufferSize);
            },
            id, size);
    });
}

ZR_API ZR_RESULT ZrSystemInterfaceGetInfo(ZR_SYSTEM_HANDLE system, const char *interfaceId,
                                          ZR_INTERFACE_INFO *info)
{
    return onSystem(__func__, system, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
        if (!interfaceId || !info)
            return ZR_ERR_INVALID_PARAMETER;
        const Api &api = h->module->api();
        // The same query-then-copy helper as in fillDevice, bound to TLGetInterfaceInfo for this
        // interface id.
        auto text = [&](INTERFACE_INFO_CMD cmd, char *field, size_t size) {
            std::string value;
            const GC_ERROR err = queryText(
                [&](INFO_DATATYPE *type, void *buffer, size_t *bufferSize) {
                    return api.TLGetInterfaceInfo(h->module->port(), interfaceId, cmd, type, buffer,
                                                  bufferSize);
                },
                value);
            if (err == GC_ERR_SUCCESS)
                copyText(field, size, value);
            return err;
        };
        // Failing to read the id fails the whole call. The later fields are best effort.
        const GC_ERROR err = text(INTERFACE_INFO_ID, info->id, sizeof info->id);
        if (err != GC_ERR_SUCCESS)
            return err;
        // A missing display name falls back to the id the caller passed.
        if (text(INTERFACE_INFO_DISPLAYNAME, info->displayName, sizeof info->displayName)
            != GC_ERR_SUCCESS)
            copyText(info->displayName, interfaceId);
        // The standard places the address in the system module, selected by interface; an
        // open interface's own first subnet address serves when the system has none.
        long long address = 0;
        bool found = selectedInteger(h->module->nodeMap(), "InterfaceSelector", "InterfaceID",
                                     interfaceId, "GevInterfaceDefaultIPAddress", &address);
        if (!found) {
            // The static_cast relies on onSystem handing over only system modules.
            auto &sys = static_cast<SystemModule &>(*h->module);
            std::shared_ptr<Module> open;
            {
                // The mutex is held only while looking up and locking the weak pointer. The node
                // map is read after it is released.
                std::lock_guard<std::mutex> lock(sys.mutex);
                auto it = sys.interfaces.find(interfaceId);
                if (it != sys.interfaces.end())
                    open = it->second.lock();
            }
            NodeMap *map = open ? open->nodeMap() : nullptr;
            found = map && map->contains("GevInterfaceSubnetIPAddress")
                && map->getInt("GevInterfaceSubnetIPAddress", &address, false) == ZR_ERR_SUCCESS;
        }
        // With no address from either source, info->address keeps what the caller put there.
        if (found)
            copyText(info->address, dotted(address));
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrSystemInterfaceOpen(ZR_SYSTEM_HANDLE system, const char *interfaceId,
                                       ZR_INTERFACE_HANDLE *interfaceHandle)
{
    // Cleared before any check, so each failure leaves the output null.
    if (interfaceHandle)
        *interfaceHandle = nullptr;
    return onSystem(__func__, system, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
        if (!interfaceId || !interfaceHandle)
            return ZR_ERR_INVALID_PARAMETER;
        return openInSession([&]() -> ZR_RESULT {
            auto &sys = static_cast<SystemModule &>(*h->module);
            // The system mutex is held across the lookup, the producer's open and the
            // registration. Two callers opening the same id therefore share one module instead of
            // opening the interface twice.
            std::lock_guard<std::mutex> lock(sys.mutex);
            // operator[] inserts an empty entry for an unknown id. A null or dead module means the
            // interface must be opened anew.
            std::shared_ptr<Module> module = sys.interfaces[interfaceId].lock();
            if (!module || !module->alive()) {
                IF_HANDLE handle = nullptr;
                const GC_ERROR err = sys.api().TLOpenInterface(sys.tl(), interfaceId, &handle);
                // A reported success with a null handle is turned into ZR_ERR_ERROR.
                if (err != GC_ERR_SUCCESS || !handle)
                    return err != GC_ERR_SUCCESS ? err : ZR_ERR_ERROR;
                module = std::make_shared<InterfaceModule>(sys.producer(), handle, h->module);
                // Any nonzero code returns before the module is made a child or recorded in the
                // map.
                if (const ZR_RESULT code = module->loadNodeMap())
                    return code;
                module->watchProducerInvalidations();
                if (!sys.addChild(module))
                    return ZR_ERR_INVALID_HANDLE; // the system closed meanwhile
                // Recorded only after addChild succeeds, so the map never names a module the
                // system refused.
                sys.interfaces[interfaceId] = module;
            }
            *interfaceHandle = addModuleHandle(module);
            return *interfaceHandle ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_HANDLE;
        });
    });
}

// Interface ---------------------------------------------------------------------------

ZR_API ZR_RESULT ZrInterfaceUpdateDeviceList(ZR_INTERFACE_HANDLE interfaceHandle, bool *changed,
                                             uint64_t timeoutMs)
{
    return onInterface(
        __func__, interfaceHandle, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
            // Same pattern as the system's list update: the flag is copied out whatever the
            // producer returns.
            bool8_t flag = 0;
            const GC_ERROR err =
                h->module->api().IFUpdateDeviceList(h->module->port(), &flag, timeoutMs);
            if (changed)
                *changed = flag != 0;
            return err;
        });
}

ZR_API ZR_RESULT ZrInterfaceGetNumDevices(ZR_INTERFACE_HANDLE interfaceHandle, uint32_t *count)
{
    return onInterface(__func__, interfaceHandle,
                       [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
                           // count must be non-null; the number comes from the producer's current
                           // device list.
                           if (!count)
                               return ZR_ERR_INVALID_PARAMETER;
                           return h->module->api().IFGetNumDevices(h->module->port(), count);
                       });
}

ZR_API ZR_RESULT ZrInterfaceGetDeviceId(ZR_INTERFACE_HANDLE interfaceHandle, uint32_t index,
                                        char *id, uint64_t *size)
{
    return onInterface(
        __func__, interfaceHandle, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
            const Api &api = h->module->api();
            // index is passed straight to IFGetDeviceID; listId refuses an id larger than
            // kMaxTextSize.
            return listId(
                [&](char *buffer, size_t *bufferSize) {
                    return api.IFGetDeviceID(h->module->port(), index, buffer, bufferSize);
                },
                id, size);
        });
}

ZR_API ZR_RESULT ZrInterfaceDeviceGetInfo(ZR_INTERFACE_HANDLE interfaceHandle, const char *deviceId,
                                          ZR_DEVICE_INFO *info)
{
    return onInterface(
        __func__, interfaceHandle, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
            if (!deviceId || !info)
                return ZR_ERR_INVALID_PARAMETER;
            const Api &api = h->module->api();
            // The texts come from IFGetDeviceInfo for this id. The address comes from this
            // interface's own node map.
            return fillDevice(
                [&](DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
                    return api.IFGetDeviceInfo(h->module->port(), deviceId, cmd, type, buffer,
                                               size);
                },
                info, h->module->nodeMap(), deviceId);
        });
}

ZR_API ZR_RESULT ZrInterfaceDeviceOpen(ZR_INTERFACE_HANDLE interfaceHandle, const char *deviceId,
                                       int32_t access, ZR_DEVICE_HANDLE *device,
                                       ZR_REMOTE_DEVICE_HANDLE *remoteDevice)
{
    // Both outputs are cleared first, so every failure leaves them null.
    if (device)
        *device = nullptr;
    if (remoteDevice)
        *remoteDevice = nullptr;
    return onInterface(
        __func__, interfaceHandle, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
            // Only the two access modes are accepted. Anything else fails before the producer is
            // called.
            if (!deviceId || !device || !remoteDevice
                || (access != ZR_DEVICE_ACCESS_READONLY && access != ZR_DEVICE_ACCESS_CONTROL))
                return ZR_ERR_INVALID_PARAMETER;
            return openInSession([&]() -> ZR_RESULT {
                auto &iface = static_cast<InterfaceModule &>(*h->module);
                SystemModule &sys = iface.system();
                std::lock_guard<std::mutex> lock(sys.mutex);
                // Only one live control-access module per device id is allowed. The check uses the
                // system-wide map under the system mutex, so two interfaces reaching the same
                // device are covered too. Read-only opens are not limited.
                if (access == ZR_DEVICE_ACCESS_CONTROL) {
                    auto holder = sys.controlledDevices[deviceId].lock();
                    if (holder && holder->alive())
                        return ZR_ERR_ACCESS_DENIED;
                }
                DEV_HANDLE handle = nullptr;
                // access is passed to the producer as the caller gave it.
                GC_ERROR err = iface.api().IFOpenDevice(iface.port(), deviceId, access, &handle);
                if (err != GC_ERR_SUCCESS || !handle)
                    return err != GC_ERR_SUCCESS ? err : ZR_ERR_ERROR;
                PORT_HANDLE remotePort = nullptr;
                err = iface.api().DevGetPort(handle, &remotePort);
                // No module has taken the handle yet, so the device is closed here before
                // returning.
                if (err != GC_ERR_SUCCESS || !remotePort) {
                    iface.api().DevClose(handle);
                    return err != GC_ERR_SUCCESS ? err : ZR_ERR_ERROR;
                }
                auto module = std::make_shared<DeviceModule>(iface.producer(), handle, h->module,
                                                             deviceId, remotePort);
                module->readOnly = access == ZR_DEVICE_ACCESS_READONLY;
                if (const ZR_RESULT code = module->loadNodeMap())
                    return code;
                // The remote device is a plain Module over the remote port. It is a child of the
                // device module, uses the same connection, and copies its read-only setting.
                auto remote = std::make_shared<Module>(Kind::RemoteDevice, iface.producer(), remotePort,
                                                       module, module->connection());
                remote->readOnly = module->readOnly;
                if (const ZR_RESULT code = remote->loadNodeMap())
                    return code;
                module->remote = remote;
                module->watchProducerInvalidations();
                remote->watchProducerInvalidations(); // camera-side changes: temperature, line status
                // The interface, or the device with it, may have closed meanwhile.
                if (!module->addChild(remote) || !iface.addChild(module))
                    return ZR_ERR_INVALID_HANDLE;
                // Recorded as the controlling module only after both modules were added as
                // children.
                if (access == ZR_DEVICE_ACCESS_CONTROL)
                    sys.controlledDevices[deviceId] = module;
                *device = addModuleHandle(module);
                *remoteDevice = addModuleHandle(remote);
                // If either handle cannot be made, both outputs are cleared, so the caller never
                // receives half a pair.
                if (!*device || !*remoteDevice) {
                    *device = *remoteDevice = nullptr;
                    return ZR_ERR_INVALID_HANDLE;
                }
                return ZR_ERR_SUCCESS;
            });
        });
}

// Device ------------------------------------------------------------------------------

ZR_API ZR_RESULT ZrDeviceGetInfo(ZR_DEVICE_HANDLE device, ZR_DEVICE_INFO *info)
{
    return onDevice(__func__, device, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
        if (!info)
            return ZR_ERR_INVALID_PARAMETER;
        auto &dev = static_cast<DeviceModule &>(*h->module);
        // The device's parent is the interface module passed when it was opened, and that
        // interface is the one asked about the device.
        const Module &iface = *dev.parent();
        const Api &api = dev.api();
        // The interface describes its devices; the device module only when it can.
        return fillDevice(
            [&](DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
                // DevGetInfo may be absent from the producer. When present, it is tried first for
                // every field except access status, which only the interface answers. Any failure
                // falls back to IFGetDeviceInfo for that field.
                if (api.DevGetInfo && cmd != DEVICE_INFO_ACCESS_STATUS) {
                    const GC_ERROR err = api.DevGetInfo(dev.port(), cmd, type, buffer, size);
                    if (err == GC_ERR_SUCCESS)
                        return err;
                }
                // Looked up by the id stored at open, so the interface answers for this device
                // even if its list has changed since.
                return api.IFGetDeviceInfo(iface.port(), dev.id.c_str(), cmd, type, buffer, size);
            },
            info, iface.nodeMap(), dev.id);
    });
}

ZR_API ZR_RESULT ZrDeviceClose(ZR_DEVICE_HANDLE device)
{
    // The Kind argument names the kind of handle this close expects, as for systems.
    return closeHandle(__func__, device, Kind::Device);
}

} // extern "C"
