// The system module's entry points: the transport layer and its interface list.
#include "gentl_call.h"

using namespace gentl;
using namespace simcam;

namespace {

void initSystemPort(SystemModule &sys, World &w)
{
    // The port id is built from the transport type; TLFileName below gets only the base name of
    // the .cti path, while TLPath gets the full path.
    sys.port.init(ModuleKind::System, w.tlType, "SimulatedTL-" + w.tlType);
    sys.port.model = "Simulated " + w.tlType + " producer";
    // setString and setInteger ignore any name this register map does not declare, and a string
    // longer than its register is cut to the register length minus one.
    RegisterMap &r = sys.port.regs;
    r.setString("TLID", sys.port.id);
    r.setString("TLVendorName", kProducerVendor);
    r.setString("TLModelName", sys.port.model);
    r.setString("TLVersion", "1.0.0");
    r.setString("TLFileName", baseName(w.ctiPath));
    r.setString("TLDisplayName", "Simulated " + w.tlType + " cameras");
    r.setString("TLPath", w.ctiPath);
    r.setInteger("TLTypeReg", tlTypeValue(w.tlType));
    r.setInteger("GenTLVersionMajor", 1);
    r.setInteger("GenTLVersionMinor", 5);
}

// Re-publishes the interface list through InterfaceSelector. Given a selector index i, the lambda
// writes that interface's id, display name and network defaults into the shared per-interface
// registers. It holds its own copy of the id list, so later changes to sys.interfaceIds do not
// change what an index means to it.
void refreshSystemSelector(SystemModule &sys, World &w)
{
    RegisterMap *regs = &sys.port.regs;
    std::vector<std::string> ids = sys.interfaceIds;
    setSelected(sys.port.regs, "InterfaceSelector", ids, [regs, ids, &w](size_t i) {
        // An id with no configuration entry still gets its id as display name and zeros for every
        // address register.
        const InterfaceConfig *c = interfaceConfig(w, ids[i]);
        regs->setString("InterfaceID", ids[i]);
        regs->setString("InterfaceDisplayName", c ? c->displayName : ids[i]);
        regs->setInteger("GevInterfaceMACAddress", c ? int64_t(c->mac) : 0);
        regs->setInteger("GevInterfaceDefaultIPAddress", c ? c->ip : 0);
        regs->setInteger("GevInterfaceDefaultSubnetMask", c ? c->subnetMask : 0);
        regs->setInteger("GevInterfaceDefaultGateway", c ? c->gateway : 0);
    });
}

} // namespace

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::TLOpen(void **phTL)
{
    ENTER("TLOpen");
    if (!phTL)
        return call(GC_ERR_INVALID_PARAMETER);
    // Only one system module may exist at a time: any live handle of kind System makes a second
    // TLOpen fail with GC_ERR_RESOURCE_IN_USE.
    for (auto &h : w.handles)
        if (h.second->kind == Object::Kind::System)
            return call(GC_ERR_RESOURCE_IN_USE);
    auto sys = std::make_shared<SystemModule>();
    initSystemPort(*sys, w);
    // The interface list is copied from the configuration in its order. Later configuration
    // changes appear only after TLUpdateInterfaceList.
    for (const InterfaceConfig &i : w.config.interfaces)
        sys->interfaceIds.push_back(i.id);
    // Filled before the handle is returned, so the first access to the system port already finds
    // the list.
    refreshSystemSelector(*sys, w);
    *phTL = reinterpret_cast<void *>(w.add(sys));
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::TLClose(void *hTL)
{
    ENTER("TLClose");
    if (!w.find<SystemModule>(hTL, Object::Kind::System))
        return call(GC_ERR_INVALID_HANDLE);
    // closeSystem collects here the streams it stopped; they are handed to finishStreams together
    // with lock after it returns.
    std::vector<std::shared_ptr<Stream>> stopped;
    w.closeSystem(reinterpret_cast<uintptr_t>(hTL), stopped);
    finishStreams(lock, stopped);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::TLGetInfo(void *hTL, int32_t cmd, INFO_DATATYPE *type,
                                                    void *buffer, size_t *size)
{
    ENTER("TLGetInfo");
    if (!w.find<SystemModule>(hTL, Object::Kind::System))
        return call(GC_ERR_INVALID_HANDLE);
    // The handle only has to be valid: the answer comes from tlInfo, which is not given the
    // module.
    return call(tlInfo(cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::TLUpdateInterfaceList(void *hTL, bool8_t *changed,
                                                                uint64_t /*timeout*/)
{
    ENTER("TLUpdateInterfaceList");
    auto sys = w.find<SystemModule>(hTL, Object::Kind::System);
    if (!sys)
        return call(GC_ERR_INVALID_HANDLE);
    // The timeout is not used, and the list is rebuilt at once from the configuration. Changed
    // compares the whole ordered list, so a reorder alone, e.g. {a,b} to {b,a}, reports a change.
    std::vector<std::string> ids;
    for (const InterfaceConfig &i : w.config.interfaces)
        ids.push_back(i.id);
    // changed may be null; the list is replaced and the selector rebuilt either way.
    if (changed)
        *changed = ids != sys->interfaceIds;
    sys->interfaceIds = ids;
    refreshSystemSelector(*sys, w);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::TLGetNumInterfaces(void *hTL, uint32_t *count)
{
    ENTER("TLGetNumInterfaces");
    // Counts the list cached at TLOpen or at the last TLUpdateInterfaceList, not the current
    // configuration.
    auto sys = w.find<SystemModule>(hTL, Object::Kind::System);
    if (!sys)
        return call(GC_ERR_INVALID_HANDLE);
    // The handle is checked first, so a bad handle with a null count reports
    // GC_ERR_INVALID_HANDLE.
    if (!count)
        return call(GC_ERR_INVALID_PARAMETER);
    *count = uint32_t(sys->interfaceIds.size());
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::TLGetInterfaceID(void *hTL, uint32_t index, char *id,
                                                           size_t *size)
{
    ENTER("TLGetInterfaceID");
    auto sys = w.find<SystemModule>(hTL, Object::Kind::System);
    if (!sys)
        return call(GC_ERR_INVALID_HANDLE);
    // Indices run over the same cached list, e.g. with 2 interfaces only 0 and 1 are valid.
    if (index >= sys->interfaceIds.size())
        return call(GC_ERR_INVALID_INDEX);
    return call(copyString(sys->interfaceIds[index], id, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::TLGetInterfaceInfo(void *hTL, const char *ifaceId,
                                                             int32_t cmd, INFO_DATATYPE *type,
                                                             void *buffer, size_t *size)
{
    ENTER("TLGetInterfaceInfo");
    if (!w.find<SystemModule>(hTL, Object::Kind::System))
        return call(GC_ERR_INVALID_HANDLE);
    // Looked up in the configuration rather than the cached list, so an interface configured since
    // the last update can already be described. A null id gives GC_ERR_INVALID_ID, not
    // GC_ERR_INVALID_PARAMETER.
    const InterfaceConfig *c = ifaceId ? interfaceConfig(w, ifaceId) : nullptr;
    if (!c)
        return call(GC_ERR_INVALID_ID);
    switch (cmd) {
    case INTERFACE_INFO_ID:
        return call(copyText(c->id, type, buffer, size));
    case INTERFACE_INFO_DISPLAYNAME:
        return call(copyText(c->displayName, type, buffer, size));
    // The type is the world's, the same for every interface.
    case INTERFACE_INFO_TLTYPE:
        return call(copyText(w.tlType, type, buffer, size));
    default:
        return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::TLOpenInterface(void *hTL, const char *ifaceId,
                                                          void **phIface)
{
    ENTER("TLOpenInterface");
    auto sys = w.find<SystemModule>(hTL, Object::Kind::System);
    if (!sys)
        return call(GC_ERR_INVALID_HANDLE);
    // Unlike TLGetInterfaceInfo, a null id here is a parameter error.
    if (!ifaceId || !phIface)
        return call(GC_ERR_INVALID_PARAMETER);
    const InterfaceConfig *c = interfaceConfig(w, ifaceId);
    if (!c)
        return call(GC_ERR_INVALID_ID);
    // Each interface can be open once per system; openInterfaces maps its configured id to the
    // handle stored below.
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
    refreshInterfaceSelector(*iface, w);
    // The hook captures a raw pointer: it lives in the interface's own register map, so it cannot
    // outlive the module, and holding the shared_ptr would make the module keep itself alive.
    InterfaceModule *raw = iface.get();
    // Any write re-enumerates the devices present and rebuilds the selector. The register is then
    // reset to 0, so it always reads back 0 and the written value serves only as a trigger.
    iface->port.regs.onWrite("DeviceUpdateListReg", [raw, &w](Register &reg) -> GC_ERROR {
        raw->deviceIds = presentDevices(w, raw->id);
        refreshInterfaceSelector(*raw, w);
        raw->port.regs.encode(reg, 0);
        return GC_ERR_SUCCESS;
    });
    // phIface gets iface->handle, read after w.add has registered the module.
    sys->openInterfaces[c->id] = w.add(iface);
    *phIface = reinterpret_cast<void *>(iface->handle);
    return GC_ERR_SUCCESS;
}
