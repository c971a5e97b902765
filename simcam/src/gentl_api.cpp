// The exported GenTL entry points. Each one: the latency and failure injected for
// its name, then the handle checks under the producer mutex, then the work.
#include "stream.h"
#include "xmldoc.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

using namespace gentl;
using namespace simcam;

// The entry points are defined against their declarations in namespace gentl (which
// give them C linkage), so one whose signature strays from the standard does not compile.
#define GC_API_EXPORT __attribute__((visibility("default")))

namespace {

// The calling thread's most recent failing code. Only Call::operator() assigns it, and only for
// nonzero codes, so a later successful call leaves the previous failure in place for
// GCGetLastError to report.
thread_local GC_ERROR t_lastError = GC_ERR_SUCCESS;
thread_local char t_lastText[96] = ""; // a failing wait loop writes it without allocating

// Maps a code to the short phrase that Call::operator() writes after the entry point's name. Any
// code not listed here becomes the plain word "error".
const char *errorText(GC_ERROR code)
{
    switch (code) {
    case GC_ERR_SUCCESS: return "success";
    case GC_ERR_NOT_INITIALIZED: return "the library is not initialised";
    case GC_ERR_NOT_IMPLEMENTED: return "not implemented";
    case GC_ERR_RESOURCE_IN_USE: return "resource in use";
    case GC_ERR_ACCESS_DENIED: return "access denied";
    case GC_ERR_INVALID_HANDLE: return "invalid handle";
    case GC_ERR_INVALID_ID: return "invalid id";
    case GC_ERR_NO_DATA: return "no data";
    case GC_ERR_INVALID_PARAMETER: return "invalid parameter";
    case GC_ERR_IO: return "device not reachable";
    case GC_ERR_TIMEOUT: return "timeout";
    case GC_ERR_ABORT: return "aborted";
    case GC_ERR_NOT_AVAILABLE: return "not available";
    case GC_ERR_INVALID_ADDRESS: return "invalid address";
    case GC_ERR_BUFFER_TOO_SMALL: return "buffer too small";
    case GC_ERR_INVALID_INDEX: return "invalid index";
    case GC_ERR_INVALID_VALUE: return "invalid value";
    case GC_ERR_BUSY: return "busy";
    default: return "error";
    }
}

// Latency, injected failure and the thread's last error of one call. Made with the
// producer mutex held through `lock`; only a call that tests gave a latency or a failure
// looks itself up, releasing the mutex for that (and for the latency's sleep).
class Call
{
public:
    // When no latency and no fault is configured, the constructor returns with the mutex still
    // held. Otherwise it releases the mutex while the delay sleeps and the injected code is looked
    // up, so other threads' calls are not blocked. It locks again before returning, because the
    // handle checks in ENTER expect the mutex. State read before this constructor may therefore
    // have changed by the time it returns. When either table is non-empty, every call takes this
    // slower path, not only the calls named in the tables.
    Call(const char *name, std::unique_lock<std::mutex> &lock) : m_name(name)
    {
        World &w = world();
        if (w.latencies.empty() && w.faults.empty())
            return;
        lock.unlock();
        w.delay(name);
        m_injected = w.injected(name);
        lock.lock();
    }
    // Returns the injected code and records it as the last error through operator(). Zero means no
    // fault, and the caller then carries on with its real work.
    GC_ERROR injected() const { return m_injected ? (*this)(m_injected) : GC_ERR_SUCCESS; }
    // Passes the code through unchanged, so `return call(x)` works for any x. For a nonzero code
    // it also stores "name: phrase", for example "EventGetData: timeout". snprintf cuts the text
    // to fit the 96-byte buffer.
    GC_ERROR operator()(GC_ERROR code) const
    {
        if (code != GC_ERR_SUCCESS) {
            t_lastError = code;
            std::snprintf(t_lastText, sizeof t_lastText, "%s: %s", m_name, errorText(code));
        }
        return code;
    }

private:
    // Stored as a raw pointer and read on each failure, so it must outlive the Call. Every caller
    // in this file passes a string literal.
    const char *m_name;
    // Zero until the constructor finds a fault for this name.
    GC_ERROR m_injected = GC_ERR_SUCCESS;
};

// Declares w, lock and call in the caller's scope so the entry point can use them afterwards, and
// leaves the producer mutex held. Injected failures are checked before the initialised flag, so a
// fault can fire even before GCInitLib. Both early returns leave the enclosing entry point.
#define ENTER(name)                                                                                                    \
    World &w = world();                                                                                                \
    std::unique_lock<std::mutex> lock(w.mutex);                                                                        \
    Call call(name, lock);                                                                                             \
    if (GC_ERROR injected_ = call.injected())                                                                          \
        return injected_;                                                                                              \
    if (!w.initialised)                                                                                                \
        return call(GC_ERR_NOT_INITIALIZED);

// Returns the text after the last '/', or the whole path when there is none. For example,
// "/opt/sim/x.cti" gives "x.cti". Backslashes are not treated as separators.
std::string baseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shared by GCGetInfo and TLGetInfo, so both report identical values, built from the world's
// tlType and ctiPath. copyText and copyValue handle the type, buffer and size out-parameters. An
// unknown cmd yields GC_ERR_INVALID_PARAMETER.
GC_ERROR tlInfo(int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    const World &w = world();
    switch (cmd) {
    case TL_INFO_ID: return copyText("SimulatedTL-" + w.tlType, type, buffer, size);
    case TL_INFO_VENDOR: return copyText("Lumivex", type, buffer, size);
    case TL_INFO_MODEL: return copyText("Simulated " + w.tlType + " producer", type, buffer, size);
    case TL_INFO_VERSION: return copyText("1.0.0", type, buffer, size);
    case TL_INFO_TLTYPE: return copyText(w.tlType, type, buffer, size);
    case TL_INFO_NAME: return copyText(baseName(w.ctiPath), type, buffer, size);
    case TL_INFO_PATHNAME: return copyText(w.ctiPath, type, buffer, size);
    case TL_INFO_DISPLAYNAME: return copyText("Simulated " + w.tlType + " cameras", type, buffer, size);
    case TL_INFO_CHAR_ENCODING: return copyValue<int32_t>(1, INFO_DATATYPE_INT32, type, buffer, size);
    // Together with the next case, this reports GenTL version 1.5, matching the GenTLVersionMajor
    // and GenTLVersionMinor registers set in initSystemPort.
    case TL_INFO_GENTL_VER_MAJOR: return copyValue<uint32_t>(1, INFO_DATATYPE_UINT32, type, buffer, size);
    case TL_INFO_GENTL_VER_MINOR: return copyValue<uint32_t>(5, INFO_DATATYPE_UINT32, type, buffer, size);
    default: return GC_ERR_INVALID_PARAMETER;
    }
}

// Linear search by id. It returns a pointer into w.config.interfaces, which stays valid only while
// that vector is unchanged, and null when nothing matches.
const InterfaceConfig *interfaceConfig(World &w, const std::string &id)
{
    for (const InterfaceConfig &i : w.config.interfaces)
        if (i.id == id)
            return &i;
    return nullptr;
}

// GenTL access status of a camera as the device lists show it.
int32_t accessStatus(World &w, const DeviceEntry &entry)
{
    // Absent or unreachable devices report NOACCESS before the open state is considered. So an
    // open camera that has been unplugged shows NOACCESS in the lists.
    if (!entry.present || !entry.reachable)
        return DEVICE_ACCESS_STATUS_NOACCESS;
    // An open entry reports how it was opened, read-only or read-write, through the DeviceModule
    // that owns it. Only when the entry is not open does the configured status apply.
    if (entry.openDevice) {
        auto dev = w.find<DeviceModule>(reinterpret_cast<void *>(entry.openDevice), Object::Kind::Device);
        return dev && dev->readOnly ? DEVICE_ACCESS_STATUS_OPEN_READONLY : DEVICE_ACCESS_STATUS_OPEN_READWRITE;
    }
    return entry.config.accessStatus;
}

// Answers device queries from the entry's configuration. It is used by IFGetDeviceInfo and by
// DevGetInfo for every cmd except access status.
GC_ERROR deviceInfo(World &w, const DeviceEntry &entry, int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    const DeviceConfig &c = entry.config;
    switch (cmd) {
    case DEVICE_INFO_ID: return copyText(c.id, type, buffer, size);
    case DEVICE_INFO_VENDOR: return copyText(c.vendor, type, buffer, size);
    case DEVICE_INFO_MODEL: return copyText(c.model, type, buffer, size);
    case DEVICE_INFO_TLTYPE: return copyText(w.tlType, type, buffer, size);
    // The display name has the form "vendor model (serial)", the same string IFOpenDevice writes
    // to DeviceDisplayName.
    case DEVICE_INFO_DISPLAYNAME: return copyText(c.vendor + " " + c.model + " (" + c.serial + ")", type, buffer, size);
    case DEVICE_INFO_ACCESS_STATUS: return copyValue<int32_t>(accessStatus(w, entry), INFO_DATATYPE_INT32, type, buffer, size);
    case DEVICE_INFO_USER_DEFINED_NAME: return copyText(c.userName, type, buffer, size);
    case DEVICE_INFO_SERIAL_NUMBER: return copyText(c.serial, type, buffer, size);
    case DEVICE_INFO_VERSION: return copyText(c.version, type, buffer, size);
    case DEVICE_INFO_TIMESTAMP_FREQUENCY:
        // One billion ticks per second, which means timestamps count nanoseconds.
        return copyValue<uint64_t>(1000000000ull, INFO_DATATYPE_UINT64, type, buffer, size);
    default: return GC_ERR_INVALID_PARAMETER;
    }
}

// The devices of an interface that are plugged in now, in configuration order.
std::vector<std::string> presentDevices(World &w, const std::string &interfaceId)
{
    // Runs before the scan, so the presence flags read below are the ones settleResets leaves
    // behind.
    w.settleResets();
    std::vector<std::string> ids;
    for (const DeviceEntry &entry : w.devices)
        if (entry.present && entry.config.interfaceId == interfaceId)
            ids.push_back(entry.config.id);
    return ids;
}

// Installs a write handler on "<selector>Reg" that validates the written index and fills the
// selected fields, then publishes the maximum index and applies the current selection. The handler
// captures names and fill by value so it stays usable after this call returns. It captures regs by
// reference, so the register map must outlive the handler.
void setSelected(RegisterMap &regs, const std::string &selector, const std::vector<std::string> &names,
                 const std::function<void(size_t)> &fill)
{
    regs.onWrite(selector + "Reg", [&regs, selector, names, fill](Register &reg) -> GC_ERROR {
        // decode turns the register's bytes into an integer. With 3 names, index 3 or -1 returns
        // GC_ERR_INVALID_VALUE and leaves the selected fields untouched.
        const int64_t index = regs.decode(reg);
        if (index < 0 || size_t(index) >= names.size())
            return GC_ERR_INVALID_VALUE;
        fill(size_t(index));
        return GC_ERR_SUCCESS;
    });
    // With 3 names the maximum is 2. An empty list gives -1 and skips the fill, so the fields keep
    // whatever they last held.
    regs.setInteger(selector + "MaxReg", int64_t(names.size()) - 1);
    if (names.empty())
        return;
    // A list update keeps the selected entry where it still exists, so the selector
    // and the fields it selects never disagree.
    int64_t selected = regs.integer(selector + "Reg");
    // For example, a selector at 4 after the list shrinks to 2 entries falls back to 0, and entry
    // 0's fields are filled.
    if (selected < 0 || size_t(selected) >= names.size()) {
        selected = 0;
        regs.setInteger(selector + "Reg", 0);
    }
    fill(size_t(selected));
}

// Writes the system module's identity into its register map. The strings are the same ones tlInfo
// returns, so GCGetInfo, TLGetInfo and feature reads agree.
void initSystemPort(SystemModule &sys, World &w)
{
    sys.port.init(ModuleKind::System, w.tlType, "SimulatedTL-" + w.tlType);
    sys.port.model = "Simulated " + w.tlType + " producer";
    RegisterMap &r = sys.port.regs;
    r.setString("TLID", sys.port.id);
    r.setString("TLVendorName", "Lumivex");
    r.setString("TLModelName", sys.port.model);
    r.setString("TLVersion", "1.0.0");
    r.setString("TLFileName", baseName(w.ctiPath));
    r.setString("TLDisplayName", "Simulated " + w.tlType + " cameras");
    r.setString("TLPath", w.ctiPath);
    r.setInteger("TLTypeReg", tlTypeValue(w.tlType));
    r.setInteger("GenTLVersionMajor", 1);
    r.setInteger("GenTLVersionMinor", 5);
}

// Rebuilds the InterfaceSelector on the system port from sys.interfaceIds. The id list is copied
// into the lambda, so later edits to sys.interfaceIds do not change a handler already installed.
void refreshSystemSelector(SystemModule &sys, World &w)
{
    RegisterMap *regs = &sys.port.regs;
    std::vector<std::string> ids = sys.interfaceIds;
    setSelected(sys.port.regs, "InterfaceSelector", ids, [regs, ids, &w](size_t i) {
        const InterfaceConfig *c = interfaceConfig(w, ids[i]);
        regs->setString("InterfaceID", ids[i]);
        // An id with no matching configuration shows the id as its display name and zero for each
        // network field.
        regs->setString("InterfaceDisplayName", c ? c->displayName : ids[i]);
        regs->setInteger("GevInterfaceMACAddress", c ? int64_t(c->mac) : 0);
        regs->setInteger("GevInterfaceDefaultIPAddress", c ? c->ip : 0);
        regs->setInteger("GevInterfaceDefaultSubnetMask", c ? c->subnetMask : 0);
        regs->setInteger("GevInterfaceDefaultGateway", c ? c->gateway : 0);
    });
}

// Rebuilds the DeviceSelector on an interface port from iface.deviceIds, in the same way as
// refreshSystemSelector. An id no longer known to the world leaves the selected fields as they
// were.
void refreshInterfaceSelector(InterfaceModule &iface, World &w)
{
    RegisterMap *regs = &iface.port.regs;
    std::vector<std::string> ids = iface.deviceIds;
    setSelected(iface.port.regs, "DeviceSelector", ids, [regs, ids, &w](size_t i) {
        const DeviceEntry *e = w.device(ids[i]);
        if (!e)
            return;
        regs->setString("DeviceID", e->config.id);
        regs->setString("DeviceVendorName", e->config.vendor);
        regs->setString("DeviceModelName", e->config.model);
        regs->setString("DeviceSerialNumber", e->config.serial);
        // Computed when the entry is selected, so the value goes stale until the selector is
        // written or the list is refreshed again.
        regs->setInteger("DeviceAccessStatusReg", accessStatus(w, *e));
        regs->setInteger("GevDeviceIPAddress", e->config.ip);
        regs->setInteger("GevDeviceSubnetMask", e->config.subnetMask);
        regs->setInteger("GevDeviceMACAddress", int64_t(e->config.mac));
    });
}

// Releases the producer mutex before closing streams, so the lock is no longer held on return.
// Callers must not touch the world afterwards. DSStopAcquisition notes that the acquisition thread
// takes the producer mutex, so closing a stream while holding it could block.
void finishStreams(std::unique_lock<std::mutex> &lock, std::vector<std::shared_ptr<Stream>> &stopped)
{
    lock.unlock();
    for (auto &stream : stopped)
        stream->close();
}

// What a port handle reaches.
struct PortTarget {
    // The register map that reads and writes go to when camera is null. portTarget always fills it
    // when error is zero.
    RegisterMap *regs = nullptr;
    // Set for system, interface, device and stream handles, and left null for a remote device
    // port.
    const Port *port = nullptr; // module ports
    // Set only for a remote device port. Reads, writes, URL and name lookups then go to the camera
    // instead of regs.
    std::shared_ptr<Camera> camera; // remote device
    // Held so the stream stays alive while its port is in use.
    std::shared_ptr<Stream> stream;
    // Set only for a remote device port. journal uses it as the switch that decides whether an
    // access is recorded.
    const DeviceModule *device = nullptr;
    // False for a remote port of a read-only open, or when the module port itself is marked not
    // writable.
    bool writable = true;
    // For a remote port, GC_ERR_IO or GC_ERR_TIMEOUT can be set while the other fields are still
    // filled in. This lets the info and URL calls answer for a device that cannot currently be
    // reached.
    GC_ERROR error = GC_ERR_SUCCESS;
};

// Resolves a port handle to what it reaches. Module handles use their own Port. A stream first
// refreshes its feature values so reads see the current state. A remote port resolves its owning
// DeviceModule and the shared camera.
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
    case Object::Kind::System: t.port = &static_cast<SystemModule *>(object)->port; break;
    case Object::Kind::Interface: t.port = &static_cast<InterfaceModule *>(object)->port; break;
    case Object::Kind::Device: t.port = &static_cast<DeviceModule *>(object)->port; break;
    case Object::Kind::Stream:
        t.stream = std::static_pointer_cast<Stream>(it->second);
        t.port = &t.stream->port;
        // Called on each port resolution, so every GCReadPort on a stream port sees fresh feature
        // values.
        t.stream->refreshFeatures();
        break;
    case Object::Kind::RemoteDevice: {
        auto dev = w.find<DeviceModule>(reinterpret_cast<void *>(static_cast<RemoteDevice *>(object)->device),
                                        Object::Kind::Device);
        if (!dev) {
            t.error = GC_ERR_INVALID_HANDLE;
            return t;
        }
        t.device = dev.get();
        t.camera = dev->camera;
        t.regs = &dev->camera->regs;
        t.writable = !dev->readOnly;
        const DeviceEntry *entry = w.device(dev->id);
        // A lost camera, or a device that is missing or unplugged, reports GC_ERR_IO. A device
        // that is present but unreachable reports GC_ERR_TIMEOUT. The remote branch returns early,
        // so the module-port settings below never apply to it.
        if (dev->camera->lost || !entry || !entry->present)
            t.error = GC_ERR_IO;
        else if (!entry->reachable)
            t.error = GC_ERR_TIMEOUT;
        return t;
    }
    default: t.error = GC_ERR_INVALID_HANDLE; return t;
    }
    // The Port is reached through a const pointer, but its register map must stay writable for
    // GCWritePort.
    t.regs = const_cast<RegisterMap *>(&t.port->regs);
    t.writable = t.port->writable;
    return t;
}

// Records one remote-port access as a text line, naming the register at that address. Module ports
// are never journalled because only a remote port sets device.
void journal(World &w, const char *call, const PortTarget &t, uint64_t address, const void *data, size_t size)
{
    if (!t.device)
        return;
    char line[512];
    const std::string name = t.camera ? t.camera->nameAt(address) : t.regs->nameAt(address);
    // Format: the call name, device id, register name, address in hex and size in decimal. The
    // value is appended afterwards when it is known.
    int n = std::snprintf(line, sizeof line, "%s %s %s %" PRIX64 " %zu", call, t.device->id.c_str(), name.c_str(),
                          address, size);
    // For accesses of up to 8 bytes, the bytes are assembled in the port's byte order. For
    // example, the bytes 01 02 give 258 on a big-endian port and 513 on a little-endian one.
    if (data && size <= 8 && n > 0) {
        uint64_t v = 0;
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < size; ++i)
            v |= uint64_t(bytes[t.regs->bigEndian() ? size - 1 - i : i]) << (8 * i);
        std::snprintf(line + n, sizeof line - size_t(n), " %" PRIu64, v);
    }
    w.record(line);
}

// Checks the pointers before resolving the handle, so a null buffer reports
// GC_ERR_INVALID_PARAMETER even for a bad handle. The journal sees the value only when the read
// succeeded, together with whatever *size the read left behind.
GC_ERROR readPort(World &w, void *hPort, uint64_t address, void *buffer, size_t *size)
{
    if (!buffer || !size)
        return GC_ERR_INVALID_PARAMETER;
    PortTarget t = portTarget(w, hPort);
    if (t.error)
        return t.error;
    GC_ERROR err = t.camera ? t.camera->read(address, buffer, size) : t.regs->read(address, buffer, size);
    journal(w, "GCReadPort", t, address, err ? nullptr : buffer, *size);
    return err;
}

// A read-only open is refused with GC_ERR_ACCESS_DENIED before anything is journalled. Allowed
// writes are journalled before they run, so a write that then fails is still recorded.
GC_ERROR writePort(World &w, void *hPort, uint64_t address, const void *buffer, size_t *size)
{
    if (!buffer || !size)
        return GC_ERR_INVALID_PARAMETER;
    PortTarget t = portTarget(w, hPort);
    if (t.error)
        return t.error;
    if (!t.writable)
        return GC_ERR_ACCESS_DENIED;
    journal(w, "GCWritePort", t, address, buffer, *size);
    return t.camera ? t.camera->write(address, buffer, size) : t.regs->write(address, buffer, size);
}

std::shared_ptr<Stream> findStream(World &w, void *h)
{
    return w.find<Stream>(h, Object::Kind::Stream);
}

} // namespace

// ---------------------------------------------------------------------------
// Library

GC_API_EXPORT GC_ERROR gentl::GCGetInfo(int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    // Does not use ENTER and never checks the initialised flag, so library info can be read before
    // GCInitLib and after GCCloseLib. The faults are still applied.
    std::unique_lock<std::mutex> lock(world().mutex);
    Call call("GCGetInfo", lock);
    if (GC_ERROR injected = call.injected())
        return injected;
    return call(tlInfo(cmd, type, buffer, size));
}

// Takes no lock and builds no Call. It reads only this thread's state, and its own failures never
// overwrite the last error it reports.
GC_API_EXPORT GC_ERROR gentl::GCGetLastError(GC_ERROR *code, char *text, size_t *size)
{
    if (!code || !size)
        return GC_ERR_INVALID_PARAMETER;
    *code = t_lastError;
    return copyString(t_lastText, text, size);
}

// Repeats ENTER's first steps without the initialised check, which would otherwise reject this
// very call. A second initialisation returns GC_ERR_RESOURCE_IN_USE.
GC_API_EXPORT GC_ERROR gentl::GCInitLib()
{
    World &w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    Call call("GCInitLib", lock);
    if (GC_ERROR injected = call.injected())
        return injected;
    if (w.initialised)
        return call(GC_ERR_RESOURCE_IN_USE);
    w.initialised = true;
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::GCCloseLib()
{
    ENTER("GCCloseLib");
    std::vector<std::shared_ptr<Stream>> stopped;
    std::vector<uintptr_t> systems;
    // The system handles are gathered first so the loop over w.handles is finished before
    // closeSystem runs.
    for (auto &h : w.handles)
        if (h.second->kind == Object::Kind::System)
            systems.push_back(h.first);
    for (uintptr_t h : systems)
        w.closeSystem(h, stopped);
    // Clears any handle the system closes did not remove. initialised is cleared while the mutex
    // is still held, so calls made while streams close get GC_ERR_NOT_INITIALIZED.
    w.handles.clear();
    w.initialised = false;
    finishStreams(lock, stopped);
    // Runs after finishStreams has released the mutex.
    w.stopTicker();
    return GC_ERR_SUCCESS;
}

// ---------------------------------------------------------------------------
// System

GC_API_EXPORT GC_ERROR gentl::TLOpen(void **phTL)
{
    // Only one system handle may exist at a time. A second TLOpen returns GC_ERR_RESOURCE_IN_USE
    // until TLClose or GCCloseLib.
    ENTER("TLOpen");
    if (!phTL)
        return call(GC_ERR_INVALID_PARAMETER);
    for (auto &h : w.handles)
        if (h.second->kind == Object::Kind::System)
            return call(GC_ERR_RESOURCE_IN_USE);
    auto sys = std::make_shared<SystemModule>();
    initSystemPort(*sys, w);
    // The interface list is taken from the configuration at open time. It changes only through
    // TLUpdateInterfaceList.
    for (const InterfaceConfig &i : w.config.interfaces)
        sys->interfaceIds.push_back(i.id);
    refreshSystemSelector(*sys, w);
    *phTL = reinterpret_cast<void *>(w.add(sys));
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::TLClose(void *hTL)
{
    ENTER("TLClose");
    if (!w.find<SystemModule>(hTL, Object::Kind::System))
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::shared_ptr<Stream>> stopped;
    // closeSystem adds any streams it stops to the list, and they are closed after the mutex is
    // released.
    w.closeSystem(reinterpret_cast<uintptr_t>(hTL), stopped);
    finishStreams(lock, stopped);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::TLGetInfo(void *hTL, int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    ENTER("TLGetInfo");
    if (!w.find<SystemModule>(hTL, Object::Kind::System))
        return call(GC_ERR_INVALID_HANDLE);
    return call(tlInfo(cmd, type, buffer, size));
}

// The timeout is ignored because the list comes straight from the configuration. changed compares
// ordered id lists, so a reordering counts as a change.
GC_API_EXPORT GC_ERROR gentl::TLUpdateInterfaceList(void *hTL, bool8_t *changed, uint64_t /*timeout*/)
{
    ENTER("TLUpdateInterfaceList");
    auto sys = w.find<SystemModule>(hTL, Object::Kind::System);
    if (!sys)
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::string> ids;
    for (const InterfaceConfig &i : w.config.interfaces)
        ids.push_back(i.id);
    if (changed)
        *changed = ids != sys->interfaceIds;
    sys->interfaceIds = ids;
    // Refreshing keeps the selector index where it is still in range, as setSelected does.
    refreshSystemSelector(*sys, w);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::TLGetNumInterfaces(void *hTL, uint32_t *count)
{
    ENTER("TLGetNumInterfaces");
    auto sys = w.find<SystemModule>(hTL, Object::Kind::System);
    if (!sys)
        return call(GC_ERR_INVALID_HANDLE);
    if (!count)
        return call(GC_ERR_INVALID_PARAMETER);
    *count = uint32_t(sys->interfaceIds.size());
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::TLGetInterfaceID(void *hTL, uint32_t index, char *id, size_t *size)
{
    ENTER("TLGetInterfaceID");
    auto sys = w.find<SystemModule>(hTL, Object::Kind::System);
    if (!sys)
        return call(GC_ERR_INVALID_HANDLE);
    // For example, with 2 interfaces, index 2 returns GC_ERR_INVALID_INDEX.
    if (index >= sys->interfaceIds.size())
        return call(GC_ERR_INVALID_INDEX);
    return call(copyString(sys->interfaceIds[index], id, size));
}

// Looks up the configuration directly, so it answers for interfaces that are not open. A null id
// gives GC_ERR_INVALID_ID here, whereas TLOpenInterface gives GC_ERR_INVALID_PARAMETER.
GC_API_EXPORT GC_ERROR gentl::TLGetInterfaceInfo(void *hTL, const char *ifaceId, int32_t cmd, INFO_DATATYPE *type,
                                          void *buffer, size_t *size)
{
    ENTER("TLGetInterfaceInfo");
    if (!w.find<SystemModule>(hTL, Object::Kind::System))
        return call(GC_ERR_INVALID_HANDLE);
    const InterfaceConfig *c = ifaceId ? interfaceConfig(w, ifaceId) : nullptr;
    if (!c)
        return call(GC_ERR_INVALID_ID);
    switch (cmd) {
    case INTERFACE_INFO_ID: return call(copyText(c->id, type, buffer, size));
    case INTERFACE_INFO_DISPLAYNAME: return call(copyText(c->displayName, type, buffer, size));
    case INTERFACE_INFO_TLTYPE: return call(copyText(w.tlType, type, buffer, size));
    default: return call(GC_ERR_INVALID_PARAMETER);
    }
}

// Each interface id can be open at most once per system. openInterfaces maps the id to the
// interface's handle.
GC_API_EXPORT GC_ERROR gentl::TLOpenInterface(void *hTL, const char *ifaceId, void **phIface)
{
    ENTER("TLOpenInterface");
    auto sys = w.find<SystemModule>(hTL, Object::Kind::System);
    if (!sys)
        return call(GC_ERR_INVALID_HANDLE);
    if (!ifaceId || !phIface)
        return call(GC_ERR_INVALID_PARAMETER);
    const InterfaceConfig *c = interfaceConfig(w, ifaceId);
    if (!c)
        return call(GC_ERR_INVALID_ID);
    if (sys->openInterfaces.count(c->id))
        return call(GC_ERR_RESOURCE_IN_USE);
    auto iface = std::make_shared<InterfaceModule>();
    iface->id = c->id;
    iface->system = sys->handle;
    iface->port.init(ModuleKind::Interface, w.tlType, c->id);
    iface->port.regs.setString("InterfaceID", c->id);
    iface->port.regs.setString("InterfaceDisplayName", c->displayName);
    iface->port.regs.setInteger("InterfaceTypeReg", tlTypeValue(w.tlType));
    // A Camera Link port knows its camera only once it has been probed.
    if (w.tlType != "CL")
        iface->deviceIds = presentDevices(w, c->id);
    // For Camera Link the device list starts empty. It fills only when DeviceUpdateListReg is
    // written or IFUpdateDeviceList is called.
    refreshInterfaceSelector(*iface, w);
    InterfaceModule *raw = iface.get();
    // Writing DeviceUpdateListReg rescans the devices, refreshes the selector, and writes 0 back
    // into the register. The handler captures a raw pointer, not the shared_ptr, so the module's
    // own register map holds no owning reference to it.
    iface->port.regs.onWrite("DeviceUpdateListReg", [raw, &w](Register &reg) -> GC_ERROR {
        raw->deviceIds = presentDevices(w, raw->id);
        refreshInterfaceSelector(*raw, w);
        raw->port.regs.encode(reg, 0);
        return GC_ERR_SUCCESS;
    });
    // *phIface is read from iface->handle, which is only valid after w.add has registered the
    // module.
    sys->openInterfaces[c->id] = w.add(iface);
    *phIface = reinterpret_cast<void *>(iface->handle);
    return GC_ERR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Interface

GC_API_EXPORT GC_ERROR gentl::IFClose(void *hIface)
{
    ENTER("IFClose");
    if (!w.find<InterfaceModule>(hIface, Object::Kind::Interface))
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::shared_ptr<Stream>> stopped;
    // Streams opened under this interface's devices are stopped by closeInterface and closed once
    // the mutex is released.
    w.closeInterface(reinterpret_cast<uintptr_t>(hIface), stopped);
    finishStreams(lock, stopped);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::IFGetInfo(void *hIface, int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    ENTER("IFGetInfo");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    const InterfaceConfig *c = interfaceConfig(w, iface->id);
    switch (cmd) {
    case INTERFACE_INFO_ID: return call(copyText(iface->id, type, buffer, size));
    // If the interface has left the configuration since it was opened, the display name falls back
    // to the stored id.
    case INTERFACE_INFO_DISPLAYNAME: return call(copyText(c ? c->displayName : iface->id, type, buffer, size));
    case INTERFACE_INFO_TLTYPE: return call(copyText(w.tlType, type, buffer, size));
    default: return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR gentl::IFGetParentTL(void *hIface, void **phSystem)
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

// Compares the fresh scan with the stored list. Only when they differ are invalidations issued for
// the selector and three of the fields it fills, through w.invalidate on the interface handle.
GC_API_EXPORT GC_ERROR gentl::IFUpdateDeviceList(void *hIface, bool8_t *changed, uint64_t /*timeout*/)
{
    ENTER("IFUpdateDeviceList");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::string> ids = presentDevices(w, iface->id);
    if (changed)
        *changed = ids != iface->deviceIds;
    const bool differs = ids != iface->deviceIds;
    iface->deviceIds = ids;
    refreshInterfaceSelector(*iface, w);
    if (differs)
        for (const char *name : {"DeviceSelector", "DeviceID", "DeviceVendorName", "DeviceModelName"})
            w.invalidate(iface->handle, name);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::IFGetNumDevices(void *hIface, uint32_t *count)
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

GC_API_EXPORT GC_ERROR gentl::IFGetDeviceID(void *hIface, uint32_t index, char *id, size_t *size)
{
    ENTER("IFGetDeviceID");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    // Indexes the list from the last update, not the live presence, so it answers for a device
    // unplugged since then.
    if (index >= iface->deviceIds.size())
        return call(GC_ERR_INVALID_INDEX);
    return call(copyString(iface->deviceIds[index], id, size));
}

GC_API_EXPORT GC_ERROR gentl::IFGetDeviceInfo(void *hIface, const char *deviceId, int32_t cmd, INFO_DATATYPE *type,
                                       void *buffer, size_t *size)
{
    ENTER("IFGetDeviceInfo");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    if (!deviceId)
        return call(GC_ERR_INVALID_PARAMETER);
    const DeviceEntry *entry = w.device(deviceId);
    // The device must appear in this interface's last list. A device that is listed but unplugged
    // still answers, and its access status then reads NOACCESS.
    if (!entry || std::find(iface->deviceIds.begin(), iface->deviceIds.end(), deviceId) == iface->deviceIds.end())
        return call(GC_ERR_INVALID_ID);
    return call(deviceInfo(w, *entry, cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR gentl::IFOpenDevice(void *hIface, const char *deviceId, int32_t flags, void **phDevice)
{
    ENTER("IFOpenDevice");
    auto iface = w.find<InterfaceModule>(hIface, Object::Kind::Interface);
    if (!iface)
        return call(GC_ERR_INVALID_HANDLE);
    if (!deviceId || !phDevice)
        return call(GC_ERR_INVALID_PARAMETER);
    // Only flags in the range from DEVICE_ACCESS_READONLY to DEVICE_ACCESS_EXCLUSIVE are accepted.
    // Any value other than READONLY opens the device read-write.
    if (flags < DEVICE_ACCESS_READONLY || flags > DEVICE_ACCESS_EXCLUSIVE)
        return call(GC_ERR_INVALID_PARAMETER);
    DeviceEntry *entry = w.device(deviceId);
    if (!entry || std::find(iface->deviceIds.begin(), iface->deviceIds.end(), deviceId) == iface->deviceIds.end())
        return call(GC_ERR_INVALID_ID);
    // The checks run in order: an unplugged device gives GC_ERR_NOT_AVAILABLE, and an unreachable
    // device or one configured to fail gives GC_ERR_IO.
    if (!entry->present)
        return call(GC_ERR_NOT_AVAILABLE);
    if (!entry->reachable || entry->config.openFails)
        return call(GC_ERR_IO);
    // openDevice is kept on the shared entry, so a device open through any interface is refused
    // everywhere else.
    if (entry->openDevice)
        return call(GC_ERR_RESOURCE_IN_USE);
    const int32_t status = entry->config.accessStatus;
    const bool readOnly = flags == DEVICE_ACCESS_READONLY;
    // A configured status of NOACCESS or BUSY refuses every open, and READONLY allows only a
    // read-only open.
    if (status == DEVICE_ACCESS_STATUS_NOACCESS || status == DEVICE_ACCESS_STATUS_BUSY
        || (status == DEVICE_ACCESS_STATUS_READONLY && !readOnly))
        return call(GC_ERR_ACCESS_DENIED);
    // The camera is created on the first open and kept in the entry, so later opens reuse the same
    // register state.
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
    // A read-only open exposes no stream, with a maximum index of -1 and an empty StreamID. This
    // matches DevGetNumDataStreams returning 0.
    r.setInteger("StreamSelectorMaxReg", readOnly ? -1 : 0);
    r.setString("StreamID", readOnly ? "" : "Stream0");
    // The device handle must exist before the RemoteDevice is made, because the remote port stores
    // it. dev->remote gives DevGetPort its answer.
    const uintptr_t handle = w.add(dev);
    auto remote = std::make_shared<RemoteDevice>();
    remote->device = handle;
    dev->remote = w.add(remote);
    // The access status is recomputed on every read, resolving the device by handle each time.
    // Once this handle no longer owns the entry, the read reports NOACCESS.
    r.onRead("DeviceAccessStatusReg", [&w, handle, &r](Register &reg) {
        auto d = w.find<DeviceModule>(reinterpret_cast<void *>(handle), Object::Kind::Device);
        const DeviceEntry *e = d ? w.device(d->id) : nullptr;
        r.encode(reg, e && e->openDevice == handle ? accessStatus(w, *e) : DEVICE_ACCESS_STATUS_NOACCESS);
    });
    // Claims the entry for this handle. Both accessStatus and the handler above compare against
    // this value.
    entry->openDevice = handle;
    iface->openDevices[dev->id] = handle;

    // Camera-side actions that reach the modules.
    entry->camera->lost = false;
    // When the camera's acquisition state changes, this wakes the open stream of this device. The
    // lookup is by handle, so nothing happens after the device or stream has closed.
    entry->camera->acquisitionChanged = [&w, handle] {
        auto d = w.find<DeviceModule>(reinterpret_cast<void *>(handle), Object::Kind::Device);
        if (d && d->stream)
            if (auto s = w.find<Stream>(reinterpret_cast<void *>(d->stream), Object::Kind::Stream))
                s->wake();
    };
    const std::string id = dev->id;
    // A reset unplugs the device now and marks it to reappear 3 seconds later. presentDevices
    // calls settleResets before each scan. The callback captures the id rather than the entry, and
    // finds the entry again each time it runs.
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

// ---------------------------------------------------------------------------
// Device

GC_API_EXPORT GC_ERROR gentl::DevGetPort(void *hDevice, void **phRemote)
{
    ENTER("DevGetPort");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    if (!phRemote)
        return call(GC_ERR_INVALID_PARAMETER);
    *phRemote = reinterpret_cast<void *>(dev->remote);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::DevGetNumDataStreams(void *hDevice, uint32_t *count)
{
    ENTER("DevGetNumDataStreams");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    if (!count)
        return call(GC_ERR_INVALID_PARAMETER);
    *count = dev->readOnly ? 0 : 1;
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::DevGetDataStreamID(void *hDevice, uint32_t index, char *id, size_t *size)
{
    ENTER("DevGetDataStreamID");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    if (dev->readOnly || index != 0)
        return call(GC_ERR_INVALID_INDEX);
    return call(copyString("Stream0", id, size));
}

GC_API_EXPORT GC_ERROR gentl::DevOpenDataStream(void *hDevice, const char *streamId, void **phStream)
{
    ENTER("DevOpenDataStream");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    if (!streamId || !phStream)
        return call(GC_ERR_INVALID_PARAMETER);
    // Only "Stream0" exists, and only on a read-write open. A second open returns
    // GC_ERR_RESOURCE_IN_USE.
    if (dev->readOnly || std::string(streamId) != "Stream0")
        return call(GC_ERR_INVALID_ID);
    if (dev->stream)
        return call(GC_ERR_RESOURCE_IN_USE);
    // A camera lost since opening cannot start a stream. The device must be reopened, which clears
    // the lost flag.
    if (dev->camera->lost)
        return call(GC_ERR_IO);
    auto stream = std::make_shared<Stream>(dev->camera, "Stream0", w.tlType, dev->handle);
    dev->stream = w.add(stream);
    *phStream = reinterpret_cast<void *>(dev->stream);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::DevGetInfo(void *hDevice, int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    ENTER("DevGetInfo");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    const DeviceEntry *entry = w.device(dev->id);
    if (!entry)
        return call(GC_ERR_IO);
    // Reports the status of this handle itself: NOACCESS once another handle owns the entry,
    // otherwise the mode it was opened in. Presence is not considered, unlike the list view in
    // accessStatus.
    if (cmd == DEVICE_INFO_ACCESS_STATUS) {
        const bool mine = entry->openDevice == dev->handle;
        const int32_t status = !mine ? DEVICE_ACCESS_STATUS_NOACCESS
                               : dev->readOnly ? DEVICE_ACCESS_STATUS_OPEN_READONLY
                                               : DEVICE_ACCESS_STATUS_OPEN_READWRITE;
        return call(copyValue<int32_t>(status, INFO_DATATYPE_INT32, type, buffer, size));
    }
    return call(deviceInfo(w, *entry, cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR gentl::DevGetParentIF(void *hDevice, void **phIface)
{
    ENTER("DevGetParentIF");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    if (!phIface)
        return call(GC_ERR_INVALID_PARAMETER);
    *phIface = reinterpret_cast<void *>(dev->interface);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::DevClose(void *hDevice)
{
    ENTER("DevClose");
    if (!w.find<DeviceModule>(hDevice, Object::Kind::Device))
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::shared_ptr<Stream>> stopped;
    // Also stops the device's stream, which is closed once the mutex is released.
    w.closeDevice(reinterpret_cast<uintptr_t>(hDevice), stopped);
    finishStreams(lock, stopped);
    return GC_ERR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Ports

GC_API_EXPORT GC_ERROR gentl::GCReadPort(void *hPort, uint64_t address, void *buffer, size_t *size)
{
    ENTER("GCReadPort");
    // readPort's handle resolution runs under the mutex held by ENTER.
    return call(readPort(w, hPort, address, buffer, size));
}

GC_API_EXPORT GC_ERROR gentl::GCWritePort(void *hPort, uint64_t address, const void *buffer, size_t *size)
{
    ENTER("GCWritePort");
    return call(writePort(w, hPort, address, buffer, size));
}

GC_API_EXPORT GC_ERROR gentl::GCReadPortStacked(void *hPort, PORT_REGISTER_STACK_ENTRY *entries, size_t *count)
{
    ENTER("GCReadPortStacked");
    if (!entries || !count)
        return call(GC_ERR_INVALID_PARAMETER);
    // Stops at the first failure and sets *count to the number of entries completed. For example,
    // if the third entry fails, *count becomes 2. Each entry's Size is copied first, so the
    // entries themselves are never updated with the actual length.
    for (size_t i = 0; i < *count; ++i) {
        size_t size = entries[i].Size;
        if (GC_ERROR err = readPort(w, hPort, entries[i].Address, entries[i].pBuffer, &size)) {
            *count = i;
            return call(err);
        }
    }
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::GCWritePortStacked(void *hPort, PORT_REGISTER_STACK_ENTRY *entries, size_t *count)
{
    ENTER("GCWritePortStacked");
    if (!entries || !count)
        return call(GC_ERR_INVALID_PARAMETER);
    // Works like the stacked read. Writes completed before a failure stay applied.
    for (size_t i = 0; i < *count; ++i) {
        size_t size = entries[i].Size;
        if (GC_ERROR err = writePort(w, hPort, entries[i].Address, entries[i].pBuffer, &size)) {
            *count = i;
            return call(err);
        }
    }
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::GCGetPortURL(void *hPort, char *url, size_t *size)
{
    ENTER("GCGetPortURL");
    PortTarget t = portTarget(w, hPort);
    // Only a bad handle is rejected, so the URL of an unreachable or lost remote port can still be
    // read.
    if (t.error == GC_ERR_INVALID_HANDLE)
        return call(t.error);
    return call(copyString(t.camera ? t.camera->url : t.port->url, url, size));
}

GC_API_EXPORT GC_ERROR gentl::GCGetPortInfo(void *hPort, int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    ENTER("GCGetPortInfo");
    PortTarget t = portTarget(w, hPort);
    if (t.error == GC_ERR_INVALID_HANDLE)
        return call(t.error);
    // For a remote port, the id, vendor, model and version come from the camera. The access flags
    // follow t.error, so an unreachable port reports NA as true and READ and WRITE as false.
    const bool remote = bool(t.camera);
    const bool bigEndian = t.regs->bigEndian();
    switch (cmd) {
    case PORT_INFO_ID: return call(copyText(remote ? t.device->id : t.port->id, type, buffer, size));
    case PORT_INFO_VENDOR: return call(copyText(remote ? t.camera->config.vendor : t.port->vendor, type, buffer, size));
    case PORT_INFO_MODEL: return call(copyText(remote ? t.camera->config.model : t.port->model, type, buffer, size));
    case PORT_INFO_TLTYPE: return call(copyText(w.tlType, type, buffer, size));
    case PORT_INFO_MODULE: return call(copyText(remote ? "Device" : t.port->moduleName, type, buffer, size));
    case PORT_INFO_LITTLE_ENDIAN: return call(copyValue<bool8_t>(!bigEndian, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_BIG_ENDIAN: return call(copyValue<bool8_t>(bigEndian, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_ACCESS_READ: return call(copyValue<bool8_t>(!t.error, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_ACCESS_WRITE:
        return call(copyValue<bool8_t>(!t.error && t.writable, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_ACCESS_NA: return call(copyValue<bool8_t>(t.error != 0, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_ACCESS_NI: return call(copyValue<bool8_t>(0, INFO_DATATYPE_BOOL8, type, buffer, size));
    case PORT_INFO_VERSION: return call(copyText(remote ? t.camera->config.version : "1.0.0", type, buffer, size));
    case PORT_INFO_PORTNAME: return call(copyText(remote ? "Device" : t.port->portName, type, buffer, size));
    default: return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR gentl::GCGetNumPortURLs(void *hPort, uint32_t *count)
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

GC_API_EXPORT GC_ERROR gentl::GCGetPortURLInfo(void *hPort, uint32_t index, int32_t cmd, INFO_DATATYPE *type, void *buffer,
                                        size_t *size)
{
    ENTER("GCGetPortURLInfo");
    PortTarget t = portTarget(w, hPort);
    if (t.error == GC_ERR_INVALID_HANDLE)
        return call(t.error);
    if (index != 0)
        return call(GC_ERR_INVALID_INDEX);
    // The file size is the length of the GenICamDocument register, or 0 when the map has none. The
    // register address is always kDocumentAddress, served through the local URL scheme.
    const Register *document = t.regs->find("GenICamDocument");
    switch (cmd) {
    case URL_INFO_URL: return call(copyText(t.camera ? t.camera->url : t.port->url, type, buffer, size));
    case URL_INFO_SCHEMA_VER_MAJOR: return call(copyValue<int32_t>(1, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_SCHEMA_VER_MINOR: return call(copyValue<int32_t>(1, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_FILE_VER_MAJOR: return call(copyValue<int32_t>(1, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_FILE_VER_MINOR:
    case URL_INFO_FILE_VER_SUBMINOR: return call(copyValue<int32_t>(0, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_FILE_REGISTER_ADDRESS:
        return call(copyValue<uint64_t>(kDocumentAddress, INFO_DATATYPE_UINT64, type, buffer, size));
    case URL_INFO_FILE_SIZE:
        return call(copyValue<uint64_t>(document ? document->length : 0, INFO_DATATYPE_UINT64, type, buffer, size));
    case URL_INFO_SCHEME: return call(copyValue<int32_t>(URL_SCHEME_LOCAL, INFO_DATATYPE_INT32, type, buffer, size));
    case URL_INFO_FILE_SHA1_HASH:
    case URL_INFO_FILENAME: return call(GC_ERR_NOT_AVAILABLE);
    default: return call(GC_ERR_INVALID_PARAMETER);
    }
}

// ---------------------------------------------------------------------------
// Events

GC_API_EXPORT GC_ERROR gentl::GCRegisterEvent(void *hSource, int32_t type, void **phEvent)
{
    // Dispatch depends on the type and the handle. Feature invalidation can be registered on any
    // non-event handle, once per source. NEW_BUFFER applies to streams, while REMOTE_DEVICE and
    // MODULE apply to devices, once each. Other known handles give GC_ERR_NOT_IMPLEMENTED, and
    // unknown ones give GC_ERR_INVALID_HANDLE.
    ENTER("GCRegisterEvent");
    if (!phEvent)
        return call(GC_ERR_INVALID_PARAMETER);
    auto object = std::make_shared<EventObject>();
    object->source = reinterpret_cast<uintptr_t>(hSource);
    if (type == EVENT_FEATURE_INVALIDATE) {
        // Every module and a camera's remote port report changes the producer makes.
        auto it = w.handles.find(object->source);
        if (it == w.handles.end() || it->second->kind == Object::Kind::Event)
            return call(GC_ERR_INVALID_HANDLE);
        if (w.invalidations.count(object->source))
            return call(GC_ERR_RESOURCE_IN_USE);
        object->event = std::make_shared<Event>(type, std::make_shared<std::mutex>());
        w.invalidations[object->source] = object->event;
        // For a remote port this also starts the world's ticker.
        if (it->second->kind == Object::Kind::RemoteDevice)
            w.startTicker();
    } else if (auto stream = findStream(w, hSource)) {
        if (type != EVENT_NEW_BUFFER)
            return call(GC_ERR_NOT_IMPLEMENTED);
        // The stream's newBuffer event is shared with the stream, so its registered flag is
        // changed under the event's own mutex.
        std::lock_guard<std::mutex> eventLock(*stream->mutex);
        if (stream->newBuffer->registered)
            return call(GC_ERR_RESOURCE_IN_USE);
        stream->newBuffer->registered = true;
        object->event = stream->newBuffer;
    } else if (auto dev = w.find<DeviceModule>(hSource, Object::Kind::Device)) {
        if (type != EVENT_REMOTE_DEVICE && type != EVENT_MODULE)
            return call(GC_ERR_NOT_IMPLEMENTED);
        if (dev->events.count(type))
            return call(GC_ERR_RESOURCE_IN_USE);
        object->event = std::make_shared<Event>(type, std::make_shared<std::mutex>());
        dev->events[type] = object->event;
    } else if (w.handles.count(reinterpret_cast<uintptr_t>(hSource))) {
        return call(GC_ERR_NOT_IMPLEMENTED);
    } else {
        return call(GC_ERR_INVALID_HANDLE);
    }
    *phEvent = reinterpret_cast<void *>(w.add(object));
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::GCUnregisterEvent(void *hSource, int32_t type)
{
    ENTER("GCUnregisterEvent");
    // Feature invalidation is matched by source alone, the same way it was registered. A valid
    // handle with nothing registered gives GC_ERR_NOT_AVAILABLE, and an unknown handle gives
    // GC_ERR_INVALID_HANDLE.
    if (type == EVENT_FEATURE_INVALIDATE) {
        if (!w.invalidations.count(reinterpret_cast<uintptr_t>(hSource)))
            return call(w.handles.count(reinterpret_cast<uintptr_t>(hSource)) ? GC_ERR_NOT_AVAILABLE
                                                                              : GC_ERR_INVALID_HANDLE);
        w.dropInvalidations(reinterpret_cast<uintptr_t>(hSource));
        return GC_ERR_SUCCESS;
    }
    if (auto stream = findStream(w, hSource)) {
        if (type != EVENT_NEW_BUFFER || !stream->newBuffer->registered)
            return call(GC_ERR_NOT_AVAILABLE);
        // Wraps the single event in a one-entry map because unregisterEvents takes a map from type
        // to event.
        std::map<int32_t, std::shared_ptr<Event>> events{{type, stream->newBuffer}};
        w.unregisterEvents(events);
        return GC_ERR_SUCCESS;
    }
    if (auto dev = w.find<DeviceModule>(hSource, Object::Kind::Device)) {
        auto it = dev->events.find(type);
        if (it == dev->events.end())
            return call(GC_ERR_NOT_AVAILABLE);
        std::map<int32_t, std::shared_ptr<Event>> events{*it};
        // Erasing the entry first lets the same type be registered again later.
        dev->events.erase(it);
        w.unregisterEvents(events);
        return GC_ERR_SUCCESS;
    }
    return call(w.handles.count(reinterpret_cast<uintptr_t>(hSource)) ? GC_ERR_NOT_AVAILABLE : GC_ERR_INVALID_HANDLE);
}

GC_API_EXPORT GC_ERROR gentl::EventGetData(void *hEvent, void *buffer, size_t *size, uint64_t timeout)
{
    ENTER("EventGetData");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    if (!size)
        return call(GC_ERR_INVALID_PARAMETER);
    std::shared_ptr<Event> event = object->event;
    // The producer mutex is released before waiting so other calls can proceed. The shared_ptr
    // keeps the event alive even if it is unregistered during the wait.
    lock.unlock();

    std::unique_lock<std::mutex> eventLock(*event->mutex);
    auto ready = [&] { return !event->queue.empty() || event->kills || !event->registered; };
    // The timeout is in milliseconds, and GENTL_INFINITE waits without limit. wait_for returns the
    // predicate's result, so a wait that ends with the event ready succeeds even at the deadline.
    if (timeout == GENTL_INFINITE)
        event->cv.wait(eventLock, ready);
    else if (!event->cv.wait_for(eventLock, std::chrono::milliseconds(timeout), ready))
        return call(GC_ERR_TIMEOUT);
    // A pending kill takes priority over queued data. Each EventGetData uses up one kill.
    if (event->kills) {
        --event->kills;
        return call(GC_ERR_ABORT);
    }
    if (!event->registered)
        return call(GC_ERR_ABORT);
    Event::Record &record = event->queue.front();
    // A null buffer gives GC_ERR_INVALID_PARAMETER and a short buffer gives
    // GC_ERR_BUFFER_TOO_SMALL. Both report the size needed and leave the record queued for a
    // retry.
    if (!buffer || *size < record.data.size()) {
        *size = record.data.size();
        return call(buffer ? GC_ERR_BUFFER_TOO_SMALL : GC_ERR_INVALID_PARAMETER);
    }
    std::memcpy(buffer, record.data.data(), record.data.size());
    *size = record.data.size();
    // The taken hook sees the record before it is popped, with the event mutex still held.
    if (event->taken)
        event->taken(record);
    event->popLocked();
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::EventGetDataInfo(void *hEvent, const void *in, size_t inSize, int32_t cmd, INFO_DATATYPE *type,
                                        void *out, size_t *outSize)
{
    ENTER("EventGetDataInfo");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    if (!in)
        return call(GC_ERR_INVALID_PARAMETER);
    const uint8_t *data = static_cast<const uint8_t *>(in);
    // How in is read depends on the event type. The NEW_BUFFER data is copied into a local struct,
    // so the caller's bytes need no particular alignment.
    if (object->event->type == EVENT_NEW_BUFFER) {
        if (inSize < sizeof(EVENT_NEW_BUFFER_DATA))
            return call(GC_ERR_INVALID_PARAMETER);
        EVENT_NEW_BUFFER_DATA nb;
        std::memcpy(&nb, data, sizeof nb);
        switch (cmd) {
        case EVENT_DATA_ID: return call(copyValue<void *>(nb.BufferHandle, INFO_DATATYPE_PTR, type, out, outSize));
        case EVENT_DATA_VALUE: return call(copyValue<void *>(nb.pUserPointer, INFO_DATATYPE_PTR, type, out, outSize));
        default: return call(GC_ERR_INVALID_PARAMETER);
        }
    }
    if (object->event->type == EVENT_FEATURE_INVALIDATE) {
        if (cmd != EVENT_DATA_ID)
            return call(GC_ERR_INVALID_PARAMETER);
        const char *text = static_cast<const char *>(in);
        // The data is a feature name. strnlen limits it to inSize, so the name need not end with a
        // terminator.
        return call(copyText(std::string(text, strnlen(text, inSize)), type, out, outSize));
    }
    if (inSize < kEventHeaderSize)
        return call(GC_ERR_INVALID_PARAMETER);
    // The event id is read big-endian from bytes 8 and 9. For example, 0x12 and 0x34 give 0x1234,
    // which the ID text shows as "1234".
    const uint16_t id = uint16_t((data[8] << 8) | data[9]);
    switch (cmd) {
    case EVENT_DATA_ID: {
        char text[16];
        std::snprintf(text, sizeof text, "%04X", id);
        // A module event carrying SIMCAM_EVENT_DEVICE_LOST is named "DeviceLost" instead of its
        // hex id.
        const bool lost = object->event->type == EVENT_MODULE && id == SIMCAM_EVENT_DEVICE_LOST;
        return call(copyText(lost ? "DeviceLost" : text, type, out, outSize));
    }
    case EVENT_DATA_NUMID: return call(copyValue<uint64_t>(id, INFO_DATATYPE_UINT64, type, out, outSize));
    case EVENT_DATA_VALUE: {
        if (type)
            *type = INFO_DATATYPE_BUFFER;
        if (!outSize)
            return call(GC_ERR_INVALID_PARAMETER);
        // The value is the payload after the header. A null out only reports its size, for example
        // 20 bytes in minus the header size.
        const size_t n = inSize - kEventHeaderSize;
        if (!out) {
            *outSize = n;
            return GC_ERR_SUCCESS;
        }
        if (*outSize < n) {
            *outSize = n;
            return call(GC_ERR_BUFFER_TOO_SMALL);
        }
        std::memcpy(out, data + kEventHeaderSize, n);
        *outSize = n;
        return GC_ERR_SUCCESS;
    }
    default: return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR gentl::EventGetInfo(void *hEvent, int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    ENTER("EventGetInfo");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    Event &e = *object->event;
    // The event mutex is taken while the producer mutex is held, so the queue size is read
    // consistently.
    std::lock_guard<std::mutex> eventLock(*e.mutex);
    // The maximum record size depends on the type: the NEW_BUFFER struct, 256 bytes for an
    // invalidation name, or the header plus 512 bytes for device events.
    const size_t maxSize = e.type == EVENT_NEW_BUFFER           ? sizeof(EVENT_NEW_BUFFER_DATA)
                           : e.type == EVENT_FEATURE_INVALIDATE ? 256
                                                                : kEventHeaderSize + 512;
    switch (cmd) {
    case EVENT_EVENT_TYPE: return call(copyValue<int32_t>(e.type, INFO_DATATYPE_INT32, type, buffer, size));
    case EVENT_NUM_IN_QUEUE: return call(copyValue<size_t>(e.queue.size(), INFO_DATATYPE_SIZET, type, buffer, size));
    case EVENT_NUM_FIRED: return call(copyValue<uint64_t>(e.fired, INFO_DATATYPE_UINT64, type, buffer, size));
    case EVENT_SIZE_MAX: return call(copyValue<size_t>(maxSize, INFO_DATATYPE_SIZET, type, buffer, size));
    case EVENT_INFO_DATA_SIZE_MAX: return call(copyValue<size_t>(512, INFO_DATATYPE_SIZET, type, buffer, size));
    default: return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR gentl::EventFlush(void *hEvent)
{
    ENTER("EventFlush");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    // A NEW_BUFFER event is flushed by discarding the stream's output queue. If the source stream
    // is gone, the event's own queue is cleared instead.
    if (object->event->type == EVENT_NEW_BUFFER) {
        if (auto stream = w.find<Stream>(reinterpret_cast<void *>(object->source), Object::Kind::Stream))
            return call(stream->flush(ACQ_QUEUE_OUTPUT_DISCARD));
    }
    std::lock_guard<std::mutex> eventLock(*object->event->mutex);
    object->event->clearLocked();
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::EventKill(void *hEvent)
{
    ENTER("EventKill");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    std::lock_guard<std::mutex> eventLock(*object->event->mutex);
    // A kill with no waiter aborts the next EventGetData on this event.
    ++object->event->kills;
    object->event->cv.notify_all();
    return GC_ERR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Data stream

GC_API_EXPORT GC_ERROR gentl::DSAnnounceBuffer(void *hStream, void *base, size_t size, void *user, void **phBuffer)
{
    ENTER("DSAnnounceBuffer");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    if (!base || !size || !phBuffer)
        return call(GC_ERR_INVALID_PARAMETER);
    // Buffer handles come from w.nextHandle in steps of 0x10 and are not entered in w.handles. The
    // number is used up even when announce fails.
    const uintptr_t handle = w.nextHandle;
    w.nextHandle += 0x10;
    if (GC_ERROR err = stream->announce(handle, base, size, user, false))
        return call(err);
    *phBuffer = reinterpret_cast<void *>(handle);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::DSAllocAndAnnounceBuffer(void *hStream, size_t size, void *user, void **phBuffer)
{
    ENTER("DSAllocAndAnnounceBuffer");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    if (!size || !phBuffer)
        return call(GC_ERR_INVALID_PARAMETER);
    const uintptr_t handle = w.nextHandle;
    w.nextHandle += 0x10;
    // A null base with the final flag set asks the stream to allocate the memory itself.
    if (GC_ERROR err = stream->announce(handle, nullptr, size, user, true))
        return call(err);
    *phBuffer = reinterpret_cast<void *>(handle);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::DSRevokeBuffer(void *hStream, void *hBuffer, void **base, void **user)
{
    ENTER("DSRevokeBuffer");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    return call(stream->revoke(hBuffer, base, user));
}

GC_API_EXPORT GC_ERROR gentl::DSQueueBuffer(void *hStream, void *hBuffer)
{
    ENTER("DSQueueBuffer");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    // The stream call runs without the producer mutex. The shared_ptr keeps the stream alive if it
    // is closed at the same time.
    lock.unlock();
    return call(stream->queue(hBuffer));
}

GC_API_EXPORT GC_ERROR gentl::DSFlushQueue(void *hStream, int32_t operation)
{
    ENTER("DSFlushQueue");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    return call(stream->flush(operation));
}

// The flags are ignored. A lost camera is refused while the mutex is still held, and count is
// passed unchanged to start.
GC_API_EXPORT GC_ERROR gentl::DSStartAcquisition(void *hStream, int32_t /*flags*/, uint64_t count)
{
    ENTER("DSStartAcquisition");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    if (stream->camera->lost)
        return call(GC_ERR_IO);
    lock.unlock();
    return call(stream->start(count));
}

GC_API_EXPORT GC_ERROR gentl::DSStopAcquisition(void *hStream, int32_t /*flags*/)
{
    ENTER("DSStopAcquisition");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    lock.unlock(); // the acquisition thread takes the producer mutex
    return call(stream->stop());
}

GC_API_EXPORT GC_ERROR gentl::DSGetInfo(void *hStream, int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    ENTER("DSGetInfo");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    // Like DSGetBufferInfo, this runs without the producer mutex, so the stream answers under its
    // own locking.
    lock.unlock();
    return call(stream->info(cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR gentl::DSGetBufferID(void *hStream, uint32_t index, void **phBuffer)
{
    ENTER("DSGetBufferID");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    return call(stream->bufferId(index, phBuffer));
}

GC_API_EXPORT GC_ERROR gentl::DSGetBufferInfo(void *hStream, void *hBuffer, int32_t cmd, INFO_DATATYPE *type, void *buffer,
                                       size_t *size)
{
    ENTER("DSGetBufferInfo");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    lock.unlock();
    return call(stream->bufferInfo(hBuffer, cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR gentl::DSGetBufferChunkData(void *hStream, void *hBuffer, SINGLE_CHUNK_DATA *, size_t *count)
{
    ENTER("DSGetBufferChunkData");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    if (!count)
        return call(GC_ERR_INVALID_PARAMETER);
    void *base = nullptr;
    size_t size = sizeof base;
    // The BASE query only checks that hBuffer names a buffer of this stream. The result is then
    // always zero chunks with GC_ERR_NO_DATA, and the chunk array is never touched.
    if (GC_ERROR err = stream->bufferInfo(hBuffer, BUFFER_INFO_BASE, nullptr, &base, &size))
        return call(err);
    *count = 0; // frames carry no chunk data
    return call(GC_ERR_NO_DATA);
}

GC_API_EXPORT GC_ERROR gentl::DSGetParentDev(void *hStream, void **phDevice)
{
    ENTER("DSGetParentDev");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    if (!phDevice)
        return call(GC_ERR_INVALID_PARAMETER);
    *phDevice = reinterpret_cast<void *>(stream->device);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR gentl::DSClose(void *hStream)
{
    ENTER("DSClose");
    if (!findStream(w, hStream))
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::shared_ptr<Stream>> stopped;
    // The closed stream is added to stopped and closed by finishStreams after the mutex is
    // released.
    w.closeStream(reinterpret_cast<uintptr_t>(hStream), stopped);
    finishStreams(lock, stopped);
    return GC_ERR_SUCCESS;
}
