/*
 * Loads a GenTL producer library and gives access to its entry points through a function table.
 * Loading resolves every entry point: if a required one is missing the load fails, while a missing
 * optional one is replaced by a stub that answers GC_ERR_NOT_IMPLEMENTED. GCInitLib is then
 * called, and an info record built from GCGetInfo is cached. fillInfo starts from that record and
 * overlays what TLGetInfo reports for an open transport layer. The destructor calls GCCloseLib
 * only after a successful GCInitLib, and always unloads the library.
 */
#include "producer.h"

#include "log.h"
#include "text.h"

#include <dlfcn.h>

namespace trelvik {

using namespace gentl;

namespace {

// What an optional function the producer does not export answers, so that every call
// site may call it: not implemented.
template <class F>
struct Missing;
template <class... Args>
struct Missing<GC_ERROR(GC_CALLTYPE *)(Args...)> {
    static GC_ERROR GC_CALLTYPE call(Args...) { return GC_ERR_NOT_IMPLEMENTED; }
};

template <class F>
bool resolve(void *library, const char *name, F &slot, bool required, std::string *missing)
{
    slot = reinterpret_cast<F>(dlsym(library, name));
    if (slot)
        return true;
    // A missing required entry point leaves the slot null, and only the first missing name is kept
    // for the message.
    if (!required)
        slot = &Missing<F>::call;
    else if (missing->empty())
        *missing = name;
    return false;
}

bool resolveAll(void *lib, Api &api, std::string *missing)
{
    bool ok = true;
// &= evaluates every REQ without short-circuiting, so all required slots are tried; OPT results
// are discarded.
#define REQ(name) ok &= resolve(lib, #name, api.name, true, missing)
#define OPT(name) resolve(lib, #name, api.name, false, missing)
    REQ(GCGetInfo);
    OPT(GCGetLastError);
    REQ(GCInitLib);
    REQ(GCCloseLib);
    REQ(GCReadPort);
    REQ(GCWritePort);
    OPT(GCGetPortURL);
    OPT(GCGetPortInfo);
    REQ(GCGetNumPortURLs);
    REQ(GCGetPortURLInfo);
    OPT(GCRegisterEvent);
    OPT(GCUnregisterEvent);
    OPT(EventGetData);
    OPT(EventGetDataInfo);
    OPT(EventGetInfo);
    OPT(EventFlush);
    OPT(EventKill);
    REQ(TLOpen);
    REQ(TLClose);
    REQ(TLGetInfo);
    REQ(TLGetNumInterfaces);
    REQ(TLGetInterfaceID);
    REQ(TLGetInterfaceInfo);
    REQ(TLOpenInterface);
    REQ(TLUpdateInterfaceList);
    REQ(IFClose);
    OPT(IFGetInfo);
    REQ(IFGetNumDevices);
    REQ(IFGetDeviceID);
    REQ(IFUpdateDeviceList);
    REQ(IFGetDeviceInfo);
    REQ(IFOpenDevice);
    REQ(DevGetPort);
    OPT(DevGetNumDataStreams);
    OPT(DevGetDataStreamID);
    OPT(DevOpenDataStream);
    OPT(DevGetInfo);
    REQ(DevClose);
    OPT(DSAnnounceBuffer);
    OPT(DSAllocAndAnnounceBuffer);
    OPT(DSFlushQueue);
    OPT(DSStartAcquisition);
    OPT(DSStopAcquisition);
    OPT(DSGetInfo);
    OPT(DSGetBufferID);
    OPT(DSClose);
    OPT(DSRevokeBuffer);
    OPT(DSQueueBuffer);
    OPT(DSGetBufferInfo);
#undef REQ
#undef OPT
    return ok;
}

} // namespace

std::shared_ptr<Producer> Producer::load(const std::string &path, const std::string &fileName,
                                         std::string *why)
{
    std::shared_ptr<Producer> producer(new Producer);
    producer->m_path = path;
    producer->m_fileName = fileName;
    // RTLD_NOW makes unresolved symbols fail the load at once; RTLD_LOCAL keeps the library's
    // symbols out of the global namespace.
    producer->m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!producer->m_library) {
        const char *error = dlerror();
        *why = error ? error : "cannot be loaded";
        // Returning nullptr releases the producer, and its destructor unloads the library.
        return nullptr;
    }
    std::string missing;
    if (!resolveAll(producer->m_library, producer->m_api, &missing)) {
        *why = "no GenTL entry point " + missing;
        return nullptr;
    }
    const GC_ERROR err = producer->m_api.GCInitLib();
    if (err != GC_ERR_SUCCESS) {
        *why = "GCInitLib answered " + std::to_string(err);
        return nullptr;
    }
    // Set only after GCInitLib succeeds, so the destructor pairs GCCloseLib only with a successful
    // init.
    producer->m_initialised = true;

    // The record of a producer that is not open yet comes from GCGetInfo. A field the
    // producer cannot tell stays empty; the path and file name are always ours.
    ZR_TL_INFO &info = producer->m_info;
    const Api &api = producer->m_api;
    auto global = [&api](TL_INFO_CMD cmd, char *field, size_t size) {
        std::string text;
        const GC_ERROR e = queryText(
            [&](INFO_DATATYPE *type, void *buffer, size_t *bufferSize) {
                return api.GCGetInfo(cmd, type, buffer, bufferSize);
            },
            text);
        if (e == GC_ERR_SUCCESS)
            copyText(field, size, text);
        return e;
    };
    GC_ERROR infoErr = global(TL_INFO_ID, info.id, sizeof info.id);
    global(TL_INFO_VENDOR, info.vendor, sizeof info.vendor);
    global(TL_INFO_MODEL, info.model, sizeof info.model);
    global(TL_INFO_VERSION, info.version, sizeof info.version);
    const GC_ERROR typeErr = global(TL_INFO_TLTYPE, info.tlType, sizeof info.tlType);
    global(TL_INFO_DISPLAYNAME, info.displayName, sizeof info.displayName);
    // Only ID and TL type failures are logged; the other fields just stay empty.
    if (infoErr != GC_ERR_SUCCESS || typeErr != GC_ERR_SUCCESS)
        logLine(ZR_LOG_WARNING, "Producer %s: GCGetInfo failed: %d", path.c_str(),
                infoErr != GC_ERR_SUCCESS ? infoErr : typeErr);
    copyText(info.fileName, fileName);
    copyText(info.path, path);
    // The display name falls back to the model, then to the file name.
    if (!info.displayName[0])
        copyText(info.displayName, info.model[0] ? std::string_view(info.model) : fileName);
    return producer;
}

Producer::~Producer()
{
    if (m_initialised)
        m_api.GCCloseLib();
    if (m_library)
        dlclose(m_library);
}

// A null tl gives the cached record unchanged. Each field is replaced only when TLGetInfo succeeds
// with a non-empty text, so empty answers keep the GCGetInfo values.
void Producer::fillInfo(TL_HANDLE tl, ZR_TL_INFO *info) const
{
    *info = m_info;
    if (!tl)
        return;
    auto field = [&](TL_INFO_CMD cmd, char *target, size_t size) {
        std::string text;
        if (queryText(
                [&](INFO_DATATYPE *type, void *buffer, size_t *bufferSize) {
                    return m_api.TLGetInfo(tl, cmd, type, buffer, bufferSize);
                },
                text)
                == GC_ERR_SUCCESS
            && !text.empty())
            copyText(target, size, text);
    };
    field(TL_INFO_ID, info->id, sizeof info->id);
    field(TL_INFO_VENDOR, info->vendor, sizeof info->vendor);
    field(TL_INFO_MODEL, info->model, sizeof info->model);
    field(TL_INFO_VERSION, info->version, sizeof info->version);
    field(TL_INFO_TLTYPE, info->tlType, sizeof info->tlType);
    field(TL_INFO_DISPLAYNAME, info->displayName, sizeof info->displayName);
}

} // namespace trelvik
