// The ports' entry points: register access, port information and GenICam document URLs
// of every module and of a camera's remote device.
#include "gentl_call.h"
#include "xmldoc.h"

#include <cinttypes>

using namespace gentl;
using namespace simcam;

namespace {

// What a port handle reaches.
struct PortTarget {
    // This is the register map that reads and writes reach when no camera is set; for a remote
    // port it is the camera's map, and it is always consulted for byte order.
    RegisterMap *regs = nullptr;
    const Port *port = nullptr;     // module ports
    // The camera is set only for a remote port; readPort, writePort and the info calls route
    // through it when it is present.
    std::shared_ptr<Camera> camera; // remote device
    // For a stream port this holds the stream, so it stays alive while the target is in use.
    std::shared_ptr<Stream> stream;
    // The device is set only for remote ports, and journal records accesses only when it is
    // present.
    const DeviceModule *device = nullptr;
    bool writable = true;
    // A nonzero error refuses register access, but the URL and info queries go on unless the error
    // is GC_ERR_INVALID_HANDLE.
    GC_ERROR error = GC_ERR_SUCCESS;
};

PortTarget portTarget(World &w, void *handle)
{
    PortTarget t;
    auto it = w.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == w.handles.end()) {
        t.error = GC_ERR_INVALID_HANDLE;
        return t;
    }
    Object *object = it->second.get();
    switch (object->kind) {
    case Object::Kind::System:
        t.port = &static_cast<SystemModule *>(object)->port;
        break;
    case Object::Kind::Interface:
        t.port = &static_cast<InterfaceModule *>(object)->port;
        break;
    case Object::Kind::Device:
        t.port = &static_cast<DeviceModule *>(object)->port;
        break;
    case Object::Kind::Stream:
        t.stream = std::static_pointer_cast<Stream>(it->second);
        t.port = &t.stream->port;
        // The stream's features are refreshed before every port access, so reads see its current
        // state.
        t.stream->refreshFeatures();
        break;
    case Object::Kind::RemoteDevice: {
        auto dev = w.find<DeviceModule>(
            reinterpret_cast<void *>(static_cast<RemoteDevice *>(object)->device),
            Object::Kind::Device);
        // A remote port whose device module has been closed behaves like an unknown handle.
        if (!dev) {
            t.error = GC_ERR_INVALID_HANDLE;
            return t;
        }
        t.device = dev.get();
        t.camera = dev->camera;
        t.regs = &dev->camera->regs;
        t.writable = !dev->readOnly;
        const DeviceEntry *entry = w.device(dev->id);
        // A lost, unknown or unplugged camera gives GC_ERR_IO, and a present but unreachable one
        // gives GC_ERR_TIMEOUT; the other fields stay filled so that the info queries can still
        // answer.
        if (dev->camera->lost || !entry || !entry->present)
            t.error = GC_ERR_IO;
        else if (!entry->reachable)
            t.error = GC_ERR_TIMEOUT;
        return t;
    }
    default:
        t.error = GC_ERR_INVALID_HANDLE;
        return t;
    }
    // The module port is reached through a const pointer, so the cast is what lets writes go to
    // its register map.
    t.regs = const_cast<RegisterMap *>(&t.port->regs);
    t.writable = t.port->writable;
    return t;
}

// Each line has the form "call deviceId registerName ADDRESS size", with the address in hex; for 8
// bytes or fewer a decimal value is appended, assembled in the map's byte order.
void journal(World &w, const char *call, const PortTarget &t, uint64_t address, const void *data,
             size_t size)
{
    if (!t.device)
        return;
    char line[512];
    const std::string name = t.camera ? t.camera->nameAt(address) : t.regs->nameAt(address);
    int n = std::snprintf(line, sizeof line, "%s %s %s %" PRIX64 " %zu", call, t.device->id.c_str(),
                          name.c_str(), address, size);
    if (data && size <= 8 && n > 0) {
        uint64_t v = 0;
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        // In big-endian order the bytes 00 00 01 02 are assembled from the last byte up, so the
        // value is 0x102, which is 258.
        for (size_t i = 0; i < size; ++i)
            v |= uint64_t(bytes[t.regs->bigEndian() ? size - 1 - i : i]) << (8 * i);
        std::snprintf(line + n, sizeof line - size_t(n), " %" PRIu64, v);
    }
    w.record(line);
}

GC_ERROR readPort(World &w, void *hPort, uint64_t address, void *buffer, size_t *size)
{
    if (!buffer || !size)
        return GC_ERR_INVALID_PARAMETER;
    PortTarget t = portTarget(w, hPort);
    if (t.error)
        return t.error;
    GC_ERROR err =
        t.camera ? t.camera->read(address, buffer, size) : t.regs->read(address, buffer, size);
    // The access is journalled after the read so that the size the read reports is used; the value
    // is left out when the read failed.
    journal(w, "GCReadPort", t, address, err ? nullptr : buffer, *size);
    return err;
}

GC_ERROR writePort(World &w, void *hPort, uint64_t address, const void *buffer, size_t *size)
{
    if (!buffer || !size)
        return GC_ERR_INVALID_PARAMETER;
    PortTarget t = portTarget(w, hPort);
    if (t.error)
        return t.error;
    if (!t.writable)
        return GC_ERR_ACCESS_DENIED;
    // The write is journalled before it runs, so a request is recorded even if the write then
    // fails.
    journal(w, "GCWritePort", t, address, buffer, *size);
    return t.camera ? t.camera->write(address, buffer, size) : t.regs->write(address, buffer, size);
}

} // namespace

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCReadPort(void *hPort, uint64_t address, void *buffer,
                                                     size_t *size)
{
    ENTER("GCReadPort");
    return call(readPort(w, hPort, address, buffer, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCWritePort(void *hPort, uint64_t address,
                                                      const void *buffer, size_t *size)
{
    ENTER("GCWritePort");
    return call(writePort(w, hPort, address, buffer, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCReadPortStacked(void *hPort,
                                                            PORT_REGISTER_STACK_ENTRY *entries,
                                                            size_t *count)
{
    ENTER("GCReadPortStacked");
    if (!entries || !count)
        return call(GC_ERR_INVALID_PARAMETER);
    // Each entry's Size is copied, so the caller's entries are not changed. The first failure
    // stops the loop and sets *count to the number already done, so five entries failing at index
    // 2 leave *count at 2.
    for (size_t i = 0; i < *count; ++i) {
        size_t size = entries[i].Size;
        if (GC_ERROR err = readPort(w, hPort, entries[i].Address, entries[i].pBuffer, &size)) {
            *count = i;
            return call(err);
        }
    }
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCWritePortStacked(void *hPort,
                                                             PORT_REGISTER_STACK_ENTRY *entries,
                                                             size_t *count)
{
    ENTER("GCWritePortStacked");
    if (!entries || !count)
        return call(GC_ERR_INVALID_PARAMETER);
    for (size_t i = 0; i < *count; ++i) {
        size_t size = entries[i].Size;
        if (GC_ERROR err = writePort(w, hPort, entries[i].Address, entries[i].pBuffer, &size)) {
            *count = i;
            return call(err);
        }
    }
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCGetPortURL(void *hPort, char *url, size_t *size)
{
    ENTER("GCGetPortURL");
    PortTarget t = portTarget(w, hPort);
    // Only an invalid handle is refused here, so a lost or unreachable camera still reports its
    // URL.
    if (t.error == GC_ERR_INVALID_HANDLE)
        return call(t.error);
    return call(copyString(t.camera ? t.camera->url : t.port->url, url, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCGetPortInfo(void *hPort, int32_t cmd,
                                                        INFO_DATATYPE *type, void *buffer,
                                                        size_t *size)
{
    ENTER("GCGetPortInfo");
    PortTarget t = portTarget(w, hPort);
    if (t.error == GC_ERR_INVALID_HANDLE)
        return call(t.error);
    // A remote port is recognised by the presence of a camera; t.regs is set for every target that
    // passed the handle check.
    const bool remote = bool(t.camera);
    const bool bigEndian = t.regs->bigEndian();
    switch (cmd) {
    case PORT_INFO_ID:
        return call(copyText(remote ? t.device->id : t.port->id, type, buffer, size));
    case PORT_INFO_VENDOR:
        return call(
            copyText(remote ? t.camera->config.vendor : t.port->vendor, type, buffer, size));
    case PORT_INFO_MODEL:
        return call(copyText(remote ? t.camera->config.model : t.port->model, type, buffer, size));
    case PORT_INFO_TLTYPE:
        return call(copyText(w.tlType, type, buffer, size));
    case PORT_INFO_MODULE:
        return call(copyText(remote ? "Device" : t.port->moduleName, type, buffer, size));
    case PORT_INFO_LITTLE_ENDIAN:
        return call(copyValue<bool8_t>(!bigEndian, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_BIG_ENDIAN:
        return call(copyValue<bool8_t>(bigEndian, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_ACCESS_READ:
        // The access flags come from the target error: an I/O or timeout error reads as not
        // available, neither readable nor writable.
        return call(copyValue<bool8_t>(!t.error, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_ACCESS_WRITE:
        return call(
            copyValue<bool8_t>(!t.error && t.writable, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_ACCESS_NA:
        return call(copyValue<bool8_t>(t.error != 0, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_ACCESS_NI:
        // Implemented is always reported, so NI is always false.
        return call(copyValue<bool8_t>(0, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_VERSION:
        return call(copyText(remote ? t.camera->config.version : "1.0.0", type, buffer, size));
    case PORT_INFO_PORTNAME:
        return call(copyText(remote ? "Device" : t.port->portName, type, buffer, size));
    default:
        return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCGetNumPortURLs(void *hPort, uint32_t *count)
{
    ENTER("GCGetNumPortURLs");
    PortTarget t = portTarget(w, hPort);
    if (t.error == GC_ERR_INVALID_HANDLE)
        return call(t.error);
    if (!count)
        return call(GC_ERR_INVALID_PARAMETER);
    *count = 1;
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCGetPortURLInfo(void *hPort, uint32_t index, int32_t cmd,
                                                           INFO_DATATYPE *type, void *buffer,
                                                           size_t *size)
{
    ENTER("GCGetPortURLInfo");
    PortTarget t = portTarget(w, hPort);
    if (t.error == GC_ERR_INVALID_HANDLE)
        return call(t.error);
    if (index != 0)
        return call(GC_ERR_INVALID_INDEX);
    // The file size is the length of the GenICamDocument register, or 0 if the map has no such
    // register.
    const Register *document = t.regs->find("GenICamDocument");
    switch (cmd) {
    case URL_INFO_URL:
        return call(copyText(t.camera ? t.camera->url : t.port->url, type, buffer, size));
    case URL_INFO_SCHEMA_VER_MAJOR:
        return call(copyValue<int32_t>(1, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_SCHEMA_VER_MINOR:
        return call(copyValue<int32_t>(1, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_FILE_VER_MAJOR:
        return call(copyValue<int32_t>(1, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_FILE_VER_MINOR:
    case URL_INFO_FILE_VER_SUBMINOR:
        return call(copyValue<int32_t>(0, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_FILE_REGISTER_ADDRESS:
        return call(
            copyValue<uint64_t>(kDocumentAddress, INFO_DATATYPE_UINT64, type, buffer, size));
    case URL_INFO_FILE_SIZE:
        return call(copyValue<uint64_t>(document ? document->length : 0, INFO_DATATYPE_UINT64, type,
                                        buffer, size));
    case URL_INFO_SCHEME:
        return call(copyValue<int32_t>(URL_SCHEME_LOCAL, INFO_DATATYPE_INT32, type, buffer, size));
    // Neither a hash nor a file name is published for the local document.
    case URL_INFO_FILE_SHA1_HASH:
    case URL_INFO_FILENAME:
        return call(GC_ERR_NOT_AVAILABLE);
    default:
        return call(GC_ERR_INVALID_PARAMETER);
    }
}
