// The producer's state: module ports, events, the registry of open handles, injected
// faults, the journal, invalidation events and closing modules children first.
#include "world.h"
#include "stream.h"
#include "xmldoc.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace gentl;

namespace simcam {

// Defined in the producer file's own build, so each producer file reports its own transport-layer
// type.
extern const char *const kTlType; // per producer file

// ---------------------------------------------------------------------------
// Module ports

void Port::init(ModuleKind kind, const std::string &tlType, const std::string &portId)
{
    struct Naming {
        const char *document, *model, *module, *port;
        bool zipped;
    };
    // Only the data stream's document is served zipped; map::at throws for a kind missing from
    // this table.
    static const std::map<ModuleKind, Naming> names = {
        {ModuleKind::System,
         {"SimulatedSystem", "Simulated producer", "TLSystem", "TLPort", false}},
        {ModuleKind::Interface,
         {"SimulatedInterface", "Simulated interface", "TLInterface", "InterfacePort", false}},
        {ModuleKind::Device,
         {"SimulatedDeviceModule", "Simulated device module", "TLDevice", "DevicePort", false}},
        {ModuleKind::Stream,
         {"SimulatedDataStream", "Simulated data stream", "TLDataStream", "StreamPort", true}},
    };
    const Naming &n = names.at(kind);
    // The registers are declared from the same XML that is then served, so the document and the
    // register map agree.
    const std::string xml = buildDocument(kind, tlType, false);
    declareRegisters(xml, regs);
    url = serveDocument(regs, n.document, xml, n.zipped);
    id = portId;
    model = n.model;
    moduleName = n.module;
    portName = n.port;
}

// ---------------------------------------------------------------------------
// Events

void Event::push(Record record)
{
    std::lock_guard<std::mutex> lock(*mutex);
    pushLocked(std::move(record));
}

void Event::pushLocked(Record record)
{
    // Once unregistered, an event drops its records, except the new-buffer event, which still
    // queues finished buffers.
    if (!registered && type != EVENT_NEW_BUFFER)
        return;
    // Records are recycled from the spare list, so a steady stream of events reuses storage
    // instead of allocating.
    if (spare.empty()) {
        queue.push_back(std::move(record));
    } else {
        spare.front() = std::move(record);
        queue.splice(queue.end(), spare, spare.begin());
    }
    ++fired;
    cv.notify_all();
}

void Event::pushLocked(const void *data, size_t size, void *buffer)
{
    if (!registered && type != EVENT_NEW_BUFFER)
        return;
    if (spare.empty())
        spare.emplace_back();
    Record &record = spare.front();
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    record.data.assign(bytes, bytes + size); // within the reused record's capacity
    record.buffer = buffer;
    queue.splice(queue.end(), spare, spare.begin());
    ++fired;
    cv.notify_all();
}

void Event::popLocked()
{
    // A consumed record moves to the spare list and keeps its storage for the next push.
    if (!queue.empty())
        spare.splice(spare.end(), queue, queue.begin());
}

void Event::clearLocked() { spare.splice(spare.end(), queue); }

// ---------------------------------------------------------------------------
// World

namespace {

// The same pointer as world()'s instance, kept so the library destructor can free it.
World *g_world = nullptr;

// When the producer file is unloaded, or the process ends, its state goes with it if
// GCCloseLib has closed it: then no acquisition thread of it runs any more. A producer
// left initialised keeps its state, as its threads may still use it.
__attribute__((destructor)) void freeWorld()
{
    if (!g_world)
        return;
    {
        std::lock_guard<std::mutex> lock(g_world->mutex);
        // A producer still initialised may have threads using the state, so it is kept.
        if (g_world->initialised)
            return;
    }
    delete g_world;
    g_world = nullptr;
}

} // namespace

World &world()
{
    // The lambda runs once, on first use; later calls return the same World.
    static World *instance = [] {
        auto *w = g_world = new World;
        w->tlType = kTlType;
        Dl_info info{};
        // dladdr on this function's own address gives the path of the loaded producer file.
        if (dladdr(reinterpret_cast<void *>(&world), &info) && info.dli_fname)
            w->ctiPath = info.dli_fname;
        w->config = defaultConfig(w->tlType);
        std::string confPath = w->ctiPath;
        // The settings file sits next to the producer file: "/x/simcam.cti" is read as
        // "/x/simcam.conf". Without such a file the built-in cameras stay, and no message is
        // printed.
        if (confPath.size() > 4 && confPath.compare(confPath.size() - 4, 4, ".cti") == 0) {
            confPath.replace(confPath.size() - 4, 4, ".conf");
            std::ifstream file(confPath);
            if (file) {
                std::stringstream text;
                text << file.rdbuf();
                std::string error;
                Config parsed;
                if (parseConfig(text.str(), w->tlType, parsed, error))
                    w->config = parsed;
                else
                    std::fprintf(stderr, "simcam: %s: %s; using the built-in cameras\n",
                                 confPath.c_str(), error.c_str());
            }
        }
        w->resetDevices();
        return w;
    }();
    return *instance;
}

void World::resetDevices()
{
    // Open cameras are unplugged first, so their streams wake and see the loss before the entries
    // are rebuilt from the config.
    for (DeviceEntry &entry : devices)
        if (entry.openDevice && entry.camera)
            unplug(entry);
    devices.clear();
    for (const DeviceConfig &cfg : config.devices) {
        DeviceEntry entry;
        entry.config = cfg;
        devices.push_back(std::move(entry));
    }
    // Injected faults, latencies and the journal belong to the old device list and are cleared
    // with it.
    faults.clear();
    latencies.clear();
    journal.clear();
}

DeviceEntry *World::device(const std::string &id)
{
    for (DeviceEntry &entry : devices)
        if (entry.config.id == id)
            return &entry;
    return nullptr;
}

void World::settleResets()
{
    const Clock::time_point now = Clock::now();
    for (DeviceEntry &entry : devices) {
        // A device that is reappearing becomes present again once its deadline has passed.
        if (entry.reappearing && now >= entry.reappearAt) {
            entry.reappearing = false;
            entry.present = true;
        }
    }
}

void World::unplug(DeviceEntry &entry)
{
    entry.present = false;
    if (entry.camera) {
        // The flags are set before the stream is woken, so its thread sees the camera lost.
        entry.camera->lost = true;
        entry.camera->acquiring = false;
    }
    std::shared_ptr<Camera> camera = std::move(entry.camera); // a plugged-in camera starts afresh
    // An unplugged device that was never opened only loses presence and its camera.
    if (!entry.openDevice)
        return;
    auto dev = find<DeviceModule>(reinterpret_cast<void *>(entry.openDevice), Object::Kind::Device);
    entry.openDevice = 0;
    if (!dev)
        return;
    // The device-lost record goes to the module event; push() drops it if that event is not
    // registered.
    auto it = dev->events.find(EVENT_MODULE);
    if (it != dev->events.end()) {
        Event::Record record;
        record.data = eventRecord(SIMCAM_EVENT_DEVICE_LOST, 0,
                                  uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               Clock::now().time_since_epoch())
                                               .count()),
                                  nullptr, 0);
        it->second->push(std::move(record));
    }
    // Waking the stream lets its acquisition thread notice the lost camera.
    if (auto stream = find<Stream>(reinterpret_cast<void *>(dev->stream), Object::Kind::Stream))
        stream->wake();
}

uintptr_t World::add(std::shared_ptr<Object> object)
{
    object->handle = nextHandle;
    // Consecutive objects get handles 0x10 apart, and handles are never reused.
    nextHandle += 0x10;
    handles[object->handle] = object;
    return object->handle;
}

GC_ERROR World::injected(const std::string &call)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = faults.find(call);
    if (it == faults.end())
        return GC_ERR_SUCCESS;
    Fault &f = it->second;
    // The skip count comes first, then the count. With skip 2 and count 1, calls 1 and 2 succeed,
    // call 3 fails with the code, and later calls succeed. A negative count fails on every call
    // after the skips.
    if (f.skip > 0) {
        --f.skip;
        return GC_ERR_SUCCESS;
    }
    if (f.count == 0)
        return GC_ERR_SUCCESS;
    if (f.count > 0)
        --f.count;
    return f.code;
}

void World::delay(const std::string &call)
{
    uint32_t ms = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = latencies.find(call);
        if (it != latencies.end())
            ms = it->second;
    }
    // The sleep happens after the mutex is released, so other calls are not held up by the delay.
    if (ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void World::record(const std::string &line)
{
    journal.push_back(line);
    // The journal keeps at most 100000 lines, dropping the oldest first.
    if (journal.size() > 100000)
        journal.pop_front();
}

void World::unregisterEvents(std::map<int32_t, std::shared_ptr<Event>> &events)
{
    for (auto &entry : events) {
        {
            std::lock_guard<std::mutex> lock(*entry.second->mutex);
            // Clearing the registered flag and notifying wakes any waiter on the event.
            entry.second->registered = false;
            entry.second->cv.notify_all();
        }
        // Event handles that refer to this event are erased from the registry as well.
        for (auto it = handles.begin(); it != handles.end();) {
            if (it->second->kind == Object::Kind::Event
                && std::static_pointer_cast<EventObject>(it->second)->event == entry.second)
                it = handles.erase(it);
            else
                ++it;
        }
    }
    events.clear();
}

void World::invalidate(uintptr_t source, const std::string &feature)
{
    auto it = invalidations.find(source);
    if (it == invalidations.end())
        return;
    Event::Record record;
    record.data.assign(feature.begin(), feature.end());
    // The record is the feature name followed by a terminating zero byte.
    record.data.push_back(0);
    it->second->push(std::move(record));
}

void World::invalidateCamera(const std::string &deviceId, const std::string &feature)
{
    const DeviceEntry *entry = device(deviceId);
    // Only an open device has a remote device whose registration can receive the event.
    if (!entry || !entry->openDevice)
        return;
    if (auto dev =
            find<DeviceModule>(reinterpret_cast<void *>(entry->openDevice), Object::Kind::Device))
        invalidate(dev->remote, feature);
}

void World::dropInvalidations(uintptr_t source)
{
    auto it = invalidations.find(source);
    if (it == invalidations.end())
        return;
    // The single registration is wrapped in a map so that unregisterEvents can remove it and its
    // handles.
    std::map<int32_t, std::shared_ptr<Event>> events{{EVENT_FEATURE_INVALIDATE, it->second}};
    invalidations.erase(it);
    unregisterEvents(events);
}

void World::startTicker()
{
    if (tickerRunning)
        return;
    // Assigning to a std::thread that is still joinable would terminate the process, so a finished
    // ticker is joined first.
    if (ticker.joinable())
        ticker.join(); // a ticker that ended by itself: it no longer needs the mutex
    tickerRunning = true;
    tickerStop = false;
    ticker = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            // The thread holds the mutex except while waiting; it wakes every second or when told
            // to stop.
            tickerCv.wait_for(lock, std::chrono::seconds(1), [this] { return tickerStop; });
            // Remote devices are gathered again on each round, so registrations added or dropped
            // meanwhile are taken into account.
            std::vector<uintptr_t> remotes;
            for (auto &entry : invalidations) {
                auto it = handles.find(entry.first);
                if (it != handles.end() && it->second->kind == Object::Kind::RemoteDevice)
                    remotes.push_back(entry.first);
            }
            // The thread ends by itself when no remote device listens any more; clearing
            // tickerRunning lets the next startTicker launch a new one.
            if (tickerStop || remotes.empty()) {
                tickerRunning = false;
                return;
            }
            for (uintptr_t remote : remotes) {
                invalidate(remote, "DeviceTemperature");
                // The I/O lines change on their own as well.
                invalidate(remote, "LineStatusAll");
                invalidate(remote, "LineStatus");
            }
        }
    });
}

void World::stopTicker()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag is set under the mutex, but the join happens outside it, because the ticker
        // needs the mutex to wake and return.
        tickerStop = true;
        tickerCv.notify_all();
    }
    if (ticker.joinable())
        ticker.join();
}

void World::closeStream(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped)
{
    auto stream = find<Stream>(reinterpret_cast<void *>(handle), Object::Kind::Stream);
    if (!stream)
        return;
    // Closing unregisters the new-buffer event, which wakes waiters; the stream is not stopped
    // here but passed to the caller in stopped.
    std::map<int32_t, std::shared_ptr<Event>> events{{EVENT_NEW_BUFFER, stream->newBuffer}};
    unregisterEvents(events);
    dropInvalidations(handle);
    handles.erase(handle);
    if (auto dev =
            find<DeviceModule>(reinterpret_cast<void *>(stream->device), Object::Kind::Device))
        dev->stream = 0;
    stopped.push_back(stream);
}

void World::closeDevice(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped)
{
    auto dev = find<DeviceModule>(reinterpret_cast<void *>(handle), Object::Kind::Device);
    if (!dev)
        return;
    // Children close first: the device's stream goes before the device itself.
    if (dev->stream)
        closeStream(dev->stream, stopped);
    unregisterEvents(dev->events);
    dropInvalidations(handle);
    dropInvalidations(dev->remote);
    handles.erase(dev->remote);
    handles.erase(handle);
    if (auto iface = find<InterfaceModule>(reinterpret_cast<void *>(dev->interface),
                                           Object::Kind::Interface))
        iface->openDevices.erase(dev->id);
    // The entry is cleared only if it still refers to this handle.
    if (DeviceEntry *entry = device(dev->id))
        if (entry->openDevice == handle)
            entry->openDevice = 0;
    if (dev->camera) {
        dev->camera->wakeStream = nullptr;
        // Unlocking the transport-layer parameters lets a later open change the settings that are
        // locked while streaming.
        dev->camera->regs.setInteger("TLParamsLockedReg", 0);
    }
}

void World::closeInterface(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped)
{
    auto iface = find<InterfaceModule>(reinterpret_cast<void *>(handle), Object::Kind::Interface);
    if (!iface)
        return;
    // A copy is iterated because closeDevice erases from openDevices.
    auto open = iface->openDevices;
    for (auto &entry : open)
        closeDevice(entry.second, stopped);
    unregisterEvents(iface->events);
    dropInvalidations(handle);
    handles.erase(handle);
    if (auto sys =
            find<SystemModule>(reinterpret_cast<void *>(iface->system), Object::Kind::System))
        sys->openInterfaces.erase(iface->id);
}

void World::closeSystem(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped)
{
    auto sys = find<SystemModule>(reinterpret_cast<void *>(handle), Object::Kind::System);
    if (!sys)
        return;
    // A copy is iterated because closeInterface erases from openInterfaces.
    auto open = sys->openInterfaces;
    for (auto &entry : open)
        closeInterface(entry.second, stopped);
    unregisterEvents(sys->events);
    dropInvalidations(handle);
    handles.erase(handle);
}

std::vector<uint8_t> eventRecord(uint16_t eventId, uint16_t blockId, uint64_t timestamp,
                                 const void *data, size_t size)
{
    std::vector<uint8_t> out;
    eventRecord(out, eventId, blockId, timestamp, data, size);
    return out;
}

void eventRecord(std::vector<uint8_t> &out, uint16_t eventId, uint16_t blockId, uint64_t timestamp,
                 const void *data, size_t size)
{
    // The length is stored big-endian in two bytes, so any value above 65535 keeps only its low 16
    // bits.
    const size_t length = kEventHeaderSize - 8 + size;
    out = {0x42,
           0x00,
           0x00,
           0xC2,
           uint8_t(length >> 8),
           uint8_t(length),
           0x00,
           0x01,
           uint8_t(eventId >> 8),
           uint8_t(eventId),
           0x00,
           0x00,
           uint8_t(blockId >> 8),
           uint8_t(blockId)};
    // The timestamp is written most significant byte first: 0x0102 gives six zero bytes, then 0x01
    // and 0x02.
    for (int i = 7; i >= 0; --i)
        out.push_back(uint8_t(timestamp >> (8 * i)));
    if (data && size)
        out.insert(out.end(), static_cast<const uint8_t *>(data),
                   static_cast<const uint8_t *>(data) + size);
}

GC_ERROR copyString(const std::string &text, void *buffer, size_t *size)
{
    if (!size)
        return GC_ERR_INVALID_PARAMETER;
    // The size counts the terminating zero, so "abc" needs 4 bytes; with *size 3 the call returns
    // BUFFER_TOO_SMALL and sets *size to 4.
    const size_t needed = text.size() + 1;
    // A null buffer is a size query: the needed size is reported and the call succeeds.
    if (!buffer) {
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return GC_ERR_SUCCESS;
}

} // namespace simcam
