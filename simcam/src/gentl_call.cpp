// The call wrapper's error texts and the look-ups several groups of entry points share.
#include "gentl_call.h"

using namespace gentl;

namespace simcam {

const char *errorText(GC_ERROR code)
{
    switch (code) {
    case GC_ERR_SUCCESS:
        return "success";
    case GC_ERR_NOT_INITIALIZED:
        return "the library is not initialised";
    case GC_ERR_NOT_IMPLEMENTED:
        return "not implemented";
    case GC_ERR_RESOURCE_IN_USE:
        return "resource in use";
    case GC_ERR_ACCESS_DENIED:
        return "access denied";
    case GC_ERR_INVALID_HANDLE:
        return "invalid handle";
    case GC_ERR_INVALID_ID:
        return "invalid id";
    case GC_ERR_NO_DATA:
        return "no data";
    case GC_ERR_INVALID_PARAMETER:
        return "invalid parameter";
    case GC_ERR_IO:
        return "device not reachable";
    case GC_ERR_TIMEOUT:
        return "timeout";
    case GC_ERR_ABORT:
        return "aborted";
    case GC_ERR_NOT_AVAILABLE:
        return "not available";
    case GC_ERR_INVALID_ADDRESS:
        return "invalid address";
    case GC_ERR_BUFFER_TOO_SMALL:
        return "buffer too small";
    case GC_ERR_INVALID_INDEX:
        return "invalid index";
    case GC_ERR_INVALID_VALUE:
        return "invalid value";
    case GC_ERR_BUSY:
        return "busy";
    default:
        return "error";
    }
}

// Only '/' counts as a separator, so "/a/b/sim.cti" gives "sim.cti", a path with no slash comes
// back whole, and a trailing slash gives an empty name.
std::string baseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each query builds its answer from the world's transport-layer type and .cti path and hands it to
// copyText or copyValue with the caller's type, buffer and size. For example, tlType "GEV" yields
// the id "SimulatedTL-GEV". Any unlisted command gives GC_ERR_INVALID_PARAMETER.
GC_ERROR tlInfo(int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    const World &w = world();
    switch (cmd) {
    case TL_INFO_ID:
        return copyText("SimulatedTL-" + w.tlType, type, buffer, size);
    case TL_INFO_VENDOR:
        return copyText(kProducerVendor, type, buffer, size);
    case TL_INFO_MODEL:
        return copyText("Simulated " + w.tlType + " producer", type, buffer, size);
    case TL_INFO_VERSION:
        return copyText("1.0.0", type, buffer, size);
    case TL_INFO_TLTYPE:
        return copyText(w.tlType, type, buffer, size);
    case TL_INFO_NAME:
        return copyText(baseName(w.ctiPath), type, buffer, size);
    case TL_INFO_PATHNAME:
        return copyText(w.ctiPath, type, buffer, size);
    case TL_INFO_DISPLAYNAME:
        return copyText("Simulated " + w.tlType + " cameras", type, buffer, size);
    case TL_INFO_CHAR_ENCODING:
        return copyValue<int32_t>(1, INFO_DATATYPE_INT32, type, buffer, size);
    // The major and minor values together report GenTL version 1.5.
    case TL_INFO_GENTL_VER_MAJOR:
        return copyValue<uint32_t>(1, INFO_DATATYPE_UINT32, type, buffer, size);
    case TL_INFO_GENTL_VER_MINOR:
        return copyValue<uint32_t>(5, INFO_DATATYPE_UINT32, type, buffer, size);
    default:
        return GC_ERR_INVALID_PARAMETER;
    }
}

// The returned pointer points into w.config.interfaces and stays valid only while that vector is
// unchanged. If ids repeat, the first match wins.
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
    // A camera that is unplugged or unreachable reports no access, even if a module for it is
    // still open.
    if (!entry.present || !entry.reachable)
        return DEVICE_ACCESS_STATUS_NOACCESS;
    // An open camera reports OPEN_READONLY only when its handle resolves to a device module marked
    // read-only. Any other case reports OPEN_READWRITE.
    if (entry.openDevice) {
        auto dev =
            w.find<DeviceModule>(reinterpret_cast<void *>(entry.openDevice), Object::Kind::Device);
        return dev && dev->readOnly ? DEVICE_ACCESS_STATUS_OPEN_READONLY
                                    : DEVICE_ACCESS_STATUS_OPEN_READWRITE;
    }
    // A closed, reachable camera reports whatever status its configuration holds.
    return entry.config.accessStatus;
}

GC_ERROR deviceInfo(World &w, const DeviceEntry &entry, int32_t cmd, INFO_DATATYPE *type,
                    void *buffer, size_t *size)
{
    const DeviceConfig &c = entry.config;
    switch (cmd) {
    case DEVICE_INFO_ID:
        return copyText(c.id, type, buffer, size);
    case DEVICE_INFO_VENDOR:
        return copyText(c.vendor, type, buffer, size);
    case DEVICE_INFO_MODEL:
        return copyText(c.model, type, buffer, size);
    case DEVICE_INFO_TLTYPE:
        return copyText(w.tlType, type, buffer, size);
    case DEVICE_INFO_DISPLAYNAME:
        // For example, vendor "V", model "M" and serial "S" give "V M (S)".
        return copyText(c.vendor + " " + c.model + " (" + c.serial + ")", type, buffer, size);
    case DEVICE_INFO_ACCESS_STATUS:
        // The status is computed at query time, so it follows opens and closes as they happen.
        return copyValue<int32_t>(accessStatus(w, entry), INFO_DATATYPE_INT32, type, buffer, size);
    case DEVICE_INFO_USER_DEFINED_NAME:
        return copyText(c.userName, type, buffer, size);
    case DEVICE_INFO_SERIAL_NUMBER:
        return copyText(c.serial, type, buffer, size);
    case DEVICE_INFO_VERSION:
        return copyText(c.version, type, buffer, size);
    case DEVICE_INFO_TIMESTAMP_FREQUENCY:
        // Timestamps tick at 1 GHz, which is one tick per nanosecond.
        return copyValue<uint64_t>(1000000000ull, INFO_DATATYPE_UINT64, type, buffer, size);
    default:
        return GC_ERR_INVALID_PARAMETER;
    }
}

// The devices of an interface that are plugged in now, in configuration order.
std::vector<std::string> presentDevices(World &w, const std::string &interfaceId)
{
    // w.settleResets runs before the present flags are read, so the list shows its outcome.
    w.settleResets();
    std::vector<std::string> ids;
    for (const DeviceEntry &entry : w.devices)
        if (entry.present && entry.config.interfaceId == interfaceId)
            ids.push_back(entry.config.id);
    return ids;
}

void setSelected(RegisterMap &regs, const std::string &selector,
                 const std::vector<std::string> &names, const std::function<void(size_t)> &fill)
{
    // The handler captures regs by reference, so the map must outlive it. It copies names and
    // fill, so the caller's vector may go away.
    regs.onWrite(selector + "Reg", [&regs, selector, names, fill](Register &reg) -> GC_ERROR {
        const int64_t index = regs.decode(reg);
        // The write handler accepts only indices 0 to size-1. A negative decoded value, or any
        // write at all to an empty list, gives GC_ERR_INVALID_VALUE.
        if (index < 0 || size_t(index) >= names.size())
            return GC_ERR_INVALID_VALUE;
        fill(size_t(index));
        return GC_ERR_SUCCESS;
    });
    // An empty list sets the maximum to -1.
    regs.setInteger(selector + "MaxReg", int64_t(names.size()) - 1);
    // With no names there is nothing to fill, though the handler above stays installed.
    if (names.empty())
        return;
    // A list update keeps the selected entry where it still exists, so the selector
    // and the fields it selects never disagree.
    int64_t selected = regs.integer(selector + "Reg");
    // For example, if the selector holds 3 and the list shrinks to two names, it is reset to 0 and
    // entry 0 is filled.
    if (selected < 0 || size_t(selected) >= names.size()) {
        selected = 0;
        regs.setInteger(selector + "Reg", 0);
    }
    fill(size_t(selected));
}

void refreshInterfaceSelector(InterfaceModule &iface, World &w)
{
    // The callback keeps a pointer to the register map and a copy of the ids. It therefore fills
    // from the list as it stood at this refresh.
    RegisterMap *regs = &iface.port.regs;
    std::vector<std::string> ids = iface.deviceIds;
    setSelected(iface.port.regs, "DeviceSelector", ids, [regs, ids, &w](size_t i) {
        const DeviceEntry *e = w.device(ids[i]);
        // If an id has left w.devices, the selected fields keep their earlier values.
        if (!e)
            return;
        regs->setString("DeviceID", e->config.id);
        regs->setString("DeviceVendorName", e->config.vendor);
        regs->setString("DeviceModelName", e->config.model);
        regs->setString("DeviceSerialNumber", e->config.serial);
        regs->setInteger("DeviceAccessStatusReg", accessStatus(w, *e));
        regs->setInteger("GevDeviceIPAddress", e->config.ip);
        regs->setInteger("GevDeviceSubnetMask", e->config.subnetMask);
        // The MAC is cast to int64_t to fit the integer register setter.
        regs->setInteger("GevDeviceMACAddress", int64_t(e->config.mac));
    });
}

} // namespace simcam
