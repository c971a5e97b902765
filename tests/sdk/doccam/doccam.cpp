// The document camera: a GenTL producer whose ports serve what a test hands it (see
// doccam_control.h). Only what a consumer needs to open its modules and read their
// documents and registers is here; it has no data stream.
//
// Misbehaviours of vendors' producers, one build flag each (a variant per flag):
// DOCCAM_LIST_COUNT           TLGetNumInterfaces and IFGetNumDevices answer this count;
//                             every index past the first is invalid...
// DOCCAM_EVERY_INDEX          ...unless this is set too: then each index names an interface
//                             and a device of its own ("DocIF<n>", "DocCam<n>")...
// DOCCAM_REPEAT_ID            ...or this one: each index names the first interface and device.
// DOCCAM_UPDATES_BEFORE_HANG  TLUpdateInterfaceList and IFUpdateDeviceList return this many
//                             times each, then never again (without the producer's lock).
// DOCCAM_ID_SIZE              the size queries of TLGetInterfaceID and IFGetDeviceID answer
//                             this many bytes.
// DOCCAM_DEVICE_ID_LENGTH     the device id is this many bytes long.
// DOCCAM_TLOPEN_CRASHES       TLOpen crashes (SIGSEGV).
// DOCCAM_TLOPEN_HANGS         TLOpen never returns.
// DOCCAM_TLOPEN_SLOW          TLOpen takes 3 s, then opens.
#include "doccam_control.h"
#include "gentl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

using namespace gentl;

// Control functions get C linkage and default visibility so that a test's dlsym finds them by
// their plain names, such as "doccam_reset".
#define DOCCAM_EXPORT extern "C" __attribute__((visibility("default")))
// GenTL entry points are defined against the shared prototypes, which give them C linkage.
#define DOCCAM_GENTL __attribute__((visibility("default")))

namespace {

// Index 0 of a list names the base itself; a later index, when DOCCAM_EVERY_INDEX is set, appends
// its number, so index 2 of the interfaces is "DocIF2".
constexpr const char *kInterfaceId = "DocIF";
constexpr const char *kDeviceId = "DocCam";
// Written port memory is kept in pages of this size, keyed by address / kPage, so writes anywhere
// in the 64-bit address space cost only the pages they touch.
constexpr size_t kPage = 4096;

#ifdef DOCCAM_LIST_COUNT
constexpr uint32_t kListCount = DOCCAM_LIST_COUNT;
#else
constexpr uint32_t kListCount = 1;
#endif
#ifdef DOCCAM_EVERY_INDEX
constexpr bool kEveryIndex = true;
#else
constexpr bool kEveryIndex = false;
#endif

// The id of the interface or device at index of a list; empty past the list.
std::string listedId(const char *base, uint32_t index)
{
    // Traced with a count of 3: with no other flag, index 1 passes this test and is emptied below,
    // so copyId answers GC_ERR_INVALID_INDEX; with DOCCAM_EVERY_INDEX it gives "DocIF1"; with
    // DOCCAM_REPEAT_ID it gives "DocIF". Index 3 is empty in every variant.
    if (index >= kListCount)
        return {};
#ifdef DOCCAM_REPEAT_ID
    // Folded only after the count test, so indices past the count stay empty even here.
    index = 0;
#endif
    if (index > 0 && !kEveryIndex)
        return {};
    std::string id = base;
    if (index > 0)
        id += std::to_string(index);
#ifdef DOCCAM_DEVICE_ID_LENGTH
    // resize both pads with 'x' and truncates, for every device index: a length of 10 gives
    // "DocCamxxxx".
    if (std::strcmp(base, kDeviceId) == 0)
        id.resize(DOCCAM_DEVICE_ID_LENGTH, 'x');
#endif
    return id;
}

// Whether id is listed under base at some index.
bool isListed(const char *base, const char *id)
{
    // A null id is simply unlisted, so the info calls answer GC_ERR_INVALID_ID instead of reading
    // through it.
    if (!id)
        return false;
    const size_t length = std::strlen(base);
    if (std::strncmp(id, base, length) != 0)
        return false;
    uint32_t index = 0;
    // Only a digit 1 to 9 starts an index, so "DocIF0" and "DocIF01" parse as index 0. The id is
    // listed only if listedId gives back exactly the same text: "DocIF2" with a count of 3 and
    // every index passes, but with a count of 2, or without DOCCAM_EVERY_INDEX, it fails.
    if (kEveryIndex && id[length] >= '1' && id[length] <= '9')
        index = uint32_t(std::strtoul(id + length, nullptr, 10));
    return listedId(base, index) == id;
}

// A list update: returns until the variant's count of updates of that kind is used up,
// then never.
void updateOrHang(std::atomic<int> &updates)
{
#ifdef DOCCAM_UPDATES_BEFORE_HANG
    // The post-increment is atomic, so with a limit of 2 the first two calls see 0 and 1 and
    // return, and every later call sleeps forever. The count is never reset while the process
    // runs.
    if (updates++ >= DOCCAM_UPDATES_BEFORE_HANG)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
#else
    (void)updates;
#endif
}

// The state behind one module's port. Its document is served from DOCCAM_DOCUMENT_ADDRESS, written
// bytes live in pages, and a short read cuts any read that starts exactly at its address.
struct PortState {
    std::string document;
    std::string url; // set by the test; else the document's Local: URL
    std::map<uint64_t, std::array<uint8_t, kPage>> pages;
    std::map<uint64_t, size_t> shortReads; // address -> bytes answered
    uint64_t largestRead = 0;

    // Serving a document of size 0 empties it, so the port then names no URL unless the test has
    // set one.
    bool hasUrl() const { return !url.empty() || !document.empty(); }
    std::string urlText() const
    {
        if (!url.empty())
            return url;
        // The first four bytes are compared with the zip local-file-header signature; a document
        // shorter than four bytes compares unequal and is named .xml.
        const bool zip = document.compare(0, 4, "PK\x03\x04", 4) == 0;
        // Hex is lower case: a 0x1234-byte XML document gives "Local:doc.xml;f0000000;1234". The
        // longest text, with a 16-digit size, is about 40 characters.
        char text[96];
        std::snprintf(text, sizeof text, "Local:doc.%s;%x;%zx", zip ? "zip" : "xml",
                      DOCCAM_DOCUMENT_ADDRESS, document.size());
        return text;
    }
    uint8_t byteAt(uint64_t address) const
    {
        // Written in subtracted form so that address plus size cannot overflow. Document bytes
        // take precedence over written pages, so a write inside the document's range never changes
        // what reads there return.
        if (address >= DOCCAM_DOCUMENT_ADDRESS
            && address - DOCCAM_DOCUMENT_ADDRESS < document.size())
            return uint8_t(document[address - DOCCAM_DOCUMENT_ADDRESS]);
        auto page = pages.find(address / kPage);
        // Bytes never written and outside the document read as 0.
        return page == pages.end() ? 0 : page->second[address % kPage];
    }
};

struct Producer {
    std::mutex mutex; // guards everything below
    bool initialised = false;
    // All three arrays are indexed by module number, DOCCAM_SYSTEM through DOCCAM_CAMERA.
    std::array<PortState, 4> ports;
    // Open state of the modules; their handles are the addresses of `handles`' entries.
    std::array<bool, 4> open{};
    // The values are never read as handles; only the entries' addresses are. These stay fixed
    // because the Producer is allocated once and never moves.
    std::array<int, 4> handles{DOCCAM_SYSTEM, DOCCAM_INTERFACE, DOCCAM_DEVICE, DOCCAM_CAMERA};
};

Producer *g_producer = nullptr;

Producer &producer()
{
    // The static is initialised once, even under concurrent first calls. It also publishes the
    // pointer to g_producer, so freeProducer can find it, and it lives on the heap, where no
    // static destructor tears it down.
    static Producer *instance = g_producer = new Producer;
    return *instance;
}

// At unload, or at the end of the process, the state goes with the code once GCCloseLib
// has closed the producer; one left initialised keeps it, as a host's thread may still be
// inside it.
__attribute__((destructor)) void freeProducer()
{
    // A producer that was never used has nothing to free.
    if (!g_producer)
        return;
    {
        std::lock_guard<std::mutex> lock(g_producer->mutex);
        if (g_producer->initialised)
            return;
    }
    delete g_producer;
    g_producer = nullptr;
}

// The module a handle stands for, when open; -1 otherwise.
int moduleOf(Producer &p, void *handle)
{
    // A handle of a closed module maps to -1, so stale handles after a close answer
    // GC_ERR_INVALID_HANDLE.
    for (int i = 0; i < 4; ++i)
        if (handle == &p.handles[i])
            return p.open[i] ? i : -1;
    return -1;
}

// Follows the GenTL size query. A null buffer gets the length with its NUL, 9 for "DocCamTL". A
// buffer that is too small gets GC_ERR_BUFFER_TOO_SMALL with *size left unchanged.
GC_ERROR answerText(const std::string &text, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    if (!size)
        return GC_ERR_INVALID_PARAMETER;
    if (type)
        *type = INFO_DATATYPE_STRING;
    if (!buffer) {
        *size = text.size() + 1;
        return GC_ERR_SUCCESS;
    }
    if (*size < text.size() + 1)
        return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = text.size() + 1;
    return GC_ERR_SUCCESS;
}

// Unlike answerText, a buffer that is large enough gets *size set to the value's exact size, such
// as 4 for a uint32_t, and a null buffer is also answered with that size.
template <class T>
GC_ERROR answerValue(T value, INFO_DATATYPE dataType, INFO_DATATYPE *type, void *buffer,
                     size_t *size)
{
    if (!size)
        return GC_ERR_INVALID_PARAMETER;
    if (type)
        *type = dataType;
    if (buffer) {
        if (*size < sizeof value)
            return GC_ERR_BUFFER_TOO_SMALL;
        std::memcpy(buffer, &value, sizeof value);
    }
    *size = sizeof value;
    return GC_ERR_SUCCESS;
}

GC_ERROR systemInfo(TL_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    switch (cmd) {
    case TL_INFO_ID:
        return answerText("DocCamTL", type, buffer, size);
    case TL_INFO_VENDOR:
        return answerText("Test", type, buffer, size);
    case TL_INFO_MODEL:
        return answerText("Document camera", type, buffer, size);
    case TL_INFO_VERSION:
        return answerText("1.0", type, buffer, size);
    case TL_INFO_TLTYPE:
        return answerText("Custom", type, buffer, size);
    case TL_INFO_DISPLAYNAME:
        return answerText("Document camera", type, buffer, size);
    case TL_INFO_GENTL_VER_MAJOR:
        // Together with the minor number, the producer reports GenTL 1.5.
        return answerValue<uint32_t>(1, INFO_DATATYPE_UINT32, type, buffer, size);
    case TL_INFO_GENTL_VER_MINOR:
        return answerValue<uint32_t>(5, INFO_DATATYPE_UINT32, type, buffer, size);
    default:
        return GC_ERR_NOT_IMPLEMENTED;
    }
}

GC_ERROR deviceInfo(const char *id, DEVICE_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer,
                    size_t *size)
{
    switch (cmd) {
    case DEVICE_INFO_ID:
        return answerText(id, type, buffer, size);
    case DEVICE_INFO_VENDOR:
        return answerText("Test", type, buffer, size);
    case DEVICE_INFO_MODEL:
        return answerText("Document camera", type, buffer, size);
    case DEVICE_INFO_TLTYPE:
        return answerText("Custom", type, buffer, size);
    case DEVICE_INFO_SERIAL_NUMBER:
        return answerText("0001", type, buffer, size);
    case DEVICE_INFO_VERSION:
        return answerText("1.0", type, buffer, size);
    case DEVICE_INFO_ACCESS_STATUS:
        return answerValue<int32_t>(DEVICE_ACCESS_STATUS_READWRITE, INFO_DATATYPE_INT32, type,
                                    buffer, size);
    default:
        return GC_ERR_NOT_IMPLEMENTED;
    }
}

// An empty id means the index lies past the list.
GC_ERROR copyId(const std::string &id, char *buffer, size_t *size)
{
    if (id.empty())
        return GC_ERR_INVALID_INDEX;
#ifdef DOCCAM_ID_SIZE
    // With this flag, a size query answers the fixed size whatever the id's length. A later read
    // still uses the real length, so a buffer sized from a query that is shorter than the id plus
    // its NUL gets GC_ERR_BUFFER_TOO_SMALL.
    if (!buffer && size) {
        *size = DOCCAM_ID_SIZE;
        return GC_ERR_SUCCESS;
    }
#endif
    return answerText(id, nullptr, buffer, size);
}

GC_ERROR answerCount(uint32_t count, uint32_t *out)
{
    if (!out)
        return GC_ERR_INVALID_PARAMETER;
    *out = count;
    return GC_ERR_SUCCESS;
}

// This is neither a module index nor the -1 that moduleOf returns for an unknown handle.
constexpr int kAnyPort = -2;

// Runs f(producer, module) under the lock when handle is an open module of that kind
// (kAnyPort: of any kind).
template <class F>
GC_ERROR onModule(void *handle, int kind, F &&f)
{
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Initialisation is checked before the handle, so after GCCloseLib every module call answers
    // GC_ERR_NOT_INITIALIZED, even with a handle that was once valid.
    if (!p.initialised)
        return GC_ERR_NOT_INITIALIZED;
    const int m = moduleOf(p, handle);
    if (m < 0 || (kind != kAnyPort && m != kind))
        return GC_ERR_INVALID_HANDLE;
    return f(p, m);
}

// Opens a child module: its handle in *out.
GC_ERROR openChild(Producer &p, int kind, void **out)
{
    if (!out)
        return GC_ERR_INVALID_PARAMETER;
    // Marks the module open without checking whether it already is; calls that need it closed
    // first test that themselves. Opening again hands out the same handle.
    p.open[kind] = true;
    *out = &p.handles[kind];
    return GC_ERR_SUCCESS;
}

} // namespace

// ------------------------------------------------------------------------- control --

DOCCAM_EXPORT void doccam_reset(void)
{
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Drops every port's document, URL, pages, short reads and largest read; open modules and
    // initialisation are left as they are.
    p.ports = {};
}

DOCCAM_EXPORT int32_t doccam_serve(int32_t port, const void *data, size_t size)
{
    // Ports are the module indices 0 to 3. A size of 0 may come with null data, which removes the
    // document.
    if (port < 0 || port > 3 || (size && !data))
        return GC_ERR_INVALID_PARAMETER;
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Copies the bytes, NULs included, so a zip archive is served whole.
    p.ports[port].document.assign(static_cast<const char *>(data), size);
    return GC_ERR_SUCCESS;
}

DOCCAM_EXPORT int32_t doccam_set_url(int32_t port, const char *url)
{
    if (port < 0 || port > 3 || !url)
        return GC_ERR_INVALID_PARAMETER;
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.ports[port].url = url;
    return GC_ERR_SUCCESS;
}

DOCCAM_EXPORT int32_t doccam_short_read(int32_t port, uint64_t address, size_t answered)
{
    if (port < 0 || port > 3)
        return GC_ERR_INVALID_PARAMETER;
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Keyed by exact start address: a read that starts earlier and runs across this address is not
    // cut. Setting the same address again replaces the count.
    p.ports[port].shortReads[address] = answered;
    return GC_ERR_SUCCESS;
}

DOCCAM_EXPORT uint64_t doccam_largest_read(int32_t port)
{
    if (port < 0 || port > 3)
        return 0;
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.ports[port].largestRead;
}

// ---------------------------------------------------------------------------- GenTL --

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::GCInitLib()
{
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    // A second initialisation without a close is refused.
    if (p.initialised)
        return GC_ERR_RESOURCE_IN_USE;
    p.initialised = true;
    return GC_ERR_SUCCESS;
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::GCCloseLib()
{
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.initialised)
        return GC_ERR_NOT_INITIALIZED;
    p.initialised = false;
    // Closing the library closes every module, but the ports' documents and memory stay until
    // doccam_reset.
    p.open = {};
    return GC_ERR_SUCCESS;
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::GCGetInfo(TL_INFO_CMD cmd, INFO_DATATYPE *type,
                                                   void *buffer, size_t *size)
{
    return systemInfo(cmd, type, buffer, size);
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::GCReadPort(PORT_HANDLE port, uint64_t address,
                                                    void *buffer, size_t *size)
{
    return onModule(port, kAnyPort, [&](Producer &p, int m) -> GC_ERROR {
        if (!buffer || !size)
            return GC_ERR_INVALID_PARAMETER;
        PortState &state = p.ports[m];
        // Records the size asked for before any cut, so a test sees what the consumer requested.
        state.largestRead = std::max<uint64_t>(state.largestRead, *size);
        auto cut = state.shortReads.find(address);
        // Traced: with a short read of 16 bytes set at 0xF0000000, a 64-byte read there succeeds
        // with *size set to 16, and only 16 bytes are filled.
        if (cut != state.shortReads.end())
            *size = std::min(*size, cut->second);
        for (size_t i = 0; i < *size; ++i)
            static_cast<uint8_t *>(buffer)[i] = state.byteAt(address + i);
        return GC_ERR_SUCCESS;
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::GCWritePort(PORT_HANDLE port, uint64_t address,
                                                     const void *buffer, size_t *size)
{
    // map::operator[] creates a missing page value-initialised, so its unwritten bytes read 0.
    // Writes that cross a page boundary are split byte by byte, and *size is left as given.
    return onModule(port, kAnyPort, [&](Producer &p, int m) -> GC_ERROR {
        if (!buffer || !size)
            return GC_ERR_INVALID_PARAMETER;
        for (size_t i = 0; i < *size; ++i)
            p.ports[m].pages[(address + i) / kPage][(address + i) % kPage] =
                static_cast<const uint8_t *>(buffer)[i];
        return GC_ERR_SUCCESS;
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::GCGetNumPortURLs(PORT_HANDLE port, uint32_t *count)
{
    return onModule(port, kAnyPort, [&](Producer &p, int m) -> GC_ERROR {
        // Each port names at most one URL.
        return answerCount(p.ports[m].hasUrl() ? 1 : 0, count);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::GCGetPortURLInfo(PORT_HANDLE port, uint32_t index,
                                                          URL_INFO_CMD cmd, INFO_DATATYPE *type,
                                                          void *buffer, size_t *size)
{
    return onModule(port, kAnyPort, [&](Producer &p, int m) -> GC_ERROR {
        // Only index 0 exists, and only the URL itself is answered.
        if (index != 0 || !p.ports[m].hasUrl())
            return GC_ERR_INVALID_INDEX;
        if (cmd != URL_INFO_URL)
            return GC_ERR_NOT_IMPLEMENTED;
        return answerText(p.ports[m].urlText(), type, buffer, size);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::TLOpen(TL_HANDLE *system)
{
    // Built with one of these flags it misbehaves as a vendor's producer may on a machine
    // without its driver; it says so on stderr first, so that a test knows where its host
    // stopped.
#if defined(DOCCAM_TLOPEN_CRASHES)
    std::fputs("doccam: TLOpen crashes\n", stderr);
    // Flushed before the fault or the hang so that the message reaches stderr even though the
    // process dies or is killed.
    std::fflush(stderr);
    int *volatile nowhere = nullptr; // read at run time: a real fault, not a trap
    *nowhere = 1;
#elif defined(DOCCAM_TLOPEN_HANGS)
    std::fputs("doccam: TLOpen hangs\n", stderr);
    std::fflush(stderr);
    // pause returns after each caught signal, so the loop keeps TLOpen from ever returning.
    for (;;)
        pause();
#elif defined(DOCCAM_TLOPEN_SLOW)
    std::fputs("doccam: TLOpen is slow\n", stderr);
    std::fflush(stderr);
    // The sleep comes before the lock is taken, so other entry points stay usable meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(3));
#endif
    Producer &p = producer();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.initialised)
        return GC_ERR_NOT_INITIALIZED;
    // Only one system may be open at a time.
    if (p.open[DOCCAM_SYSTEM])
        return GC_ERR_RESOURCE_IN_USE;
    return openChild(p, DOCCAM_SYSTEM, system);
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::TLClose(TL_HANDLE system)
{
    return onModule(system, DOCCAM_SYSTEM, [](Producer &p, int) -> GC_ERROR {
        // Closing the system closes every module below it too, so their handles become invalid.
        p.open = {};
        return GC_ERR_SUCCESS;
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::TLGetInfo(TL_HANDLE system, TL_INFO_CMD cmd,
                                                   INFO_DATATYPE *type, void *buffer, size_t *size)
{
    return onModule(system, DOCCAM_SYSTEM, [&](Producer &, int) -> GC_ERROR {
        return systemInfo(cmd, type, buffer, size);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::TLGetNumInterfaces(TL_HANDLE system, uint32_t *count)
{
    // The count is answered in full even in variants where only the first index names an
    // interface.
    return onModule(system, DOCCAM_SYSTEM,
                    [&](Producer &, int) -> GC_ERROR { return answerCount(kListCount, count); });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::TLGetInterfaceID(TL_HANDLE system, uint32_t index,
                                                          char *id, size_t *size)
{
    return onModule(system, DOCCAM_SYSTEM, [&](Producer &, int) -> GC_ERROR {
        return copyId(listedId(kInterfaceId, index), id, size);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::TLGetInterfaceInfo(TL_HANDLE system,
                                                            const char *interfaceId,
                                                            INTERFACE_INFO_CMD cmd,
                                                            INFO_DATATYPE *type, void *buffer,
                                                            size_t *size)
{
    return onModule(system, DOCCAM_SYSTEM, [&](Producer &, int) -> GC_ERROR {
        // Checked before cmd, so an unlisted or null id answers GC_ERR_INVALID_ID for every
        // command. The display name is the id itself.
        if (!isListed(kInterfaceId, interfaceId))
            return GC_ERR_INVALID_ID;
        switch (cmd) {
        case INTERFACE_INFO_ID:
        case INTERFACE_INFO_DISPLAYNAME:
            return answerText(interfaceId, type, buffer, size);
        case INTERFACE_INFO_TLTYPE:
            return answerText("Custom", type, buffer, size);
        default:
            return GC_ERR_NOT_IMPLEMENTED;
        }
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::TLOpenInterface(TL_HANDLE system, const char *interfaceId,
                                                         IF_HANDLE *handle)
{
    return onModule(system, DOCCAM_SYSTEM, [&](Producer &p, int) -> GC_ERROR {
        if (!interfaceId)
            return GC_ERR_INVALID_PARAMETER;
        if (!isListed(kInterfaceId, interfaceId))
            return GC_ERR_INVALID_ID;
        // The interface is not exclusive: opening it again returns the same handle.
        return openChild(p, DOCCAM_INTERFACE, handle);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::TLUpdateInterfaceList(TL_HANDLE system, bool8_t *changed,
                                                               uint64_t)
{
    // One counter per function for the whole process. It is updated before onModule takes the
    // lock, so a hanging update holds no lock and hangs even with an invalid handle.
    static std::atomic<int> updates{0};
    updateOrHang(updates);
    return onModule(system, DOCCAM_SYSTEM, [&](Producer &, int) -> GC_ERROR {
        if (changed)
            *changed = 0;
        return GC_ERR_SUCCESS;
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::IFClose(IF_HANDLE handle)
{
    return onModule(handle, DOCCAM_INTERFACE, [](Producer &p, int) -> GC_ERROR {
        // Closes the interface and everything below it, but leaves the system open.
        p.open[DOCCAM_INTERFACE] = p.open[DOCCAM_DEVICE] = p.open[DOCCAM_CAMERA] = false;
        return GC_ERR_SUCCESS;
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::IFGetNumDevices(IF_HANDLE handle, uint32_t *count)
{
    return onModule(handle, DOCCAM_INTERFACE,
                    [&](Producer &, int) -> GC_ERROR { return answerCount(kListCount, count); });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::IFGetDeviceID(IF_HANDLE handle, uint32_t index, char *id,
                                                       size_t *size)
{
    return onModule(handle, DOCCAM_INTERFACE, [&](Producer &, int) -> GC_ERROR {
        return copyId(listedId(kDeviceId, index), id, size);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::IFUpdateDeviceList(IF_HANDLE handle, bool8_t *changed,
                                                            uint64_t)
{
    static std::atomic<int> updates{0};
    // Counted separately from the interface-list updates, with the same hang behaviour.
    updateOrHang(updates);
    return onModule(handle, DOCCAM_INTERFACE, [&](Producer &, int) -> GC_ERROR {
        if (changed)
            *changed = 0;
        return GC_ERR_SUCCESS;
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::IFGetDeviceInfo(IF_HANDLE handle, const char *deviceId,
                                                         DEVICE_INFO_CMD cmd, INFO_DATATYPE *type,
                                                         void *buffer, size_t *size)
{
    return onModule(handle, DOCCAM_INTERFACE, [&](Producer &, int) -> GC_ERROR {
        if (!isListed(kDeviceId, deviceId))
            return GC_ERR_INVALID_ID;
        return deviceInfo(deviceId, cmd, type, buffer, size);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::IFOpenDevice(IF_HANDLE handle, const char *deviceId,
                                                      DEVICE_ACCESS_FLAGS, DEV_HANDLE *device)
{
    return onModule(handle, DOCCAM_INTERFACE, [&](Producer &p, int) -> GC_ERROR {
        if (!deviceId)
            return GC_ERR_INVALID_PARAMETER;
        if (!isListed(kDeviceId, deviceId))
            return GC_ERR_INVALID_ID;
        // The device is exclusive: a second open before DevClose is refused.
        if (p.open[DOCCAM_DEVICE])
            return GC_ERR_RESOURCE_IN_USE;
        return openChild(p, DOCCAM_DEVICE, device);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::DevGetPort(DEV_HANDLE device, PORT_HANDLE *port)
{
    return onModule(device, DOCCAM_DEVICE, [&](Producer &p, int) -> GC_ERROR {
        // The camera port is opened on demand, and each call returns the same handle.
        return openChild(p, DOCCAM_CAMERA, port);
    });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::DevGetNumDataStreams(DEV_HANDLE device, uint32_t *count)
{
    return onModule(device, DOCCAM_DEVICE,
                    [&](Producer &, int) -> GC_ERROR { return answerCount(0, count); });
}

DOCCAM_GENTL GC_ERROR GC_CALLTYPE gentl::DevClose(DEV_HANDLE device)
{
    return onModule(device, DOCCAM_DEVICE, [](Producer &p, int) -> GC_ERROR {
        // Closing the device also closes its camera port.
        p.open[DOCCAM_DEVICE] = p.open[DOCCAM_CAMERA] = false;
        return GC_ERR_SUCCESS;
    });
}
