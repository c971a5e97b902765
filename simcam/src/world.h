// State of one simulated producer: its configured cameras, the modules opened
// through the GenTL interface, faults injected by tests, the journal.
//
// Lock rule: one producer-wide mutex (world().mutex) guards everything here
// except what a Stream or an Event guards with its own mutex. A thread holding the
// producer mutex may take a stream or event mutex; never the other way round.
#pragma once

#include "camera.h"
#include "registers.h"
#include "simcam_control.h"
#include "xmldoc.h"

#include <gentl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simcam {

class Stream;
class DeviceModule;

// A GenTL event object. The new-buffer event of a stream shares the stream's
// mutex, so that its queue and the stream's buffer states change together.
class Event
{
public:
    Event(int32_t type, std::shared_ptr<std::mutex> mutex) : type(type), mutex(std::move(mutex)) {}

    struct Record {
        std::vector<uint8_t> data;
        void *buffer = nullptr; // new-buffer events: the Buffer delivered
    };

    const int32_t type;
    const std::shared_ptr<std::mutex> mutex;
    std::condition_variable cv;
    // Records waiting to be taken. Taken records are kept for reuse, so that a steady
    // flow (a new buffer per frame) allocates nothing.
    std::list<Record> queue;
    std::list<Record> spare;
    uint64_t fired = 0;
    uint32_t kills = 0;
    bool registered = true; // false: waits end with GC_ERR_ABORT, nothing is queued
    // New-buffer events: called with the mutex held when a record is taken.
    std::function<void(Record &)> taken;

    void push(Record record); // takes the mutex
    // With the mutex held: queue a record, or a copy of `size` bytes into a reused one.
    void pushLocked(Record record);
    void pushLocked(const void *data, size_t size, void *buffer);
    // With the mutex held: drop the first record, or all of them.
    void popLocked();
    void clearLocked();
};

// Registry entry of every open handle.
class Object
{
public:
    enum class Kind { System, Interface, Device, RemoteDevice, Stream, Event };
    explicit Object(Kind kind) : kind(kind) {}
    virtual ~Object() = default;
    const Kind kind;
    uintptr_t handle = 0;
};

// Value of the transport-layer type in the modules' type enumerations.
inline int32_t tlTypeValue(const std::string &type)
{
    return type == "GEV" ? 1 : type == "U3V" ? 2 : 3;
}

// The producers stand in for the camera maker's own: they report the maker as vendor.
inline constexpr const char *kProducerVendor = "Korvane";

// The module side of a port: register space and its document.
struct Port {
    // Declares the registers of the module kind's document, serves it and names
    // the port after the kind.
    void init(ModuleKind kind, const std::string &tlType, const std::string &portId);

    RegisterMap regs;
    std::string url;
    std::string id;
    std::string vendor = kProducerVendor;
    std::string model;
    std::string moduleName;
    std::string portName;
    bool writable = true;
};

class SystemModule : public Object
{
public:
    SystemModule() : Object(Kind::System) {}
    Port port;
    std::vector<std::string> interfaceIds; // last list update
    std::map<std::string, uintptr_t> openInterfaces;
    std::map<int32_t, std::shared_ptr<Event>> events;
};

class InterfaceModule : public Object
{
public:
    InterfaceModule() : Object(Kind::Interface) {}
    Port port;
    std::string id;
    uintptr_t system = 0;
    std::vector<std::string> deviceIds; // last list update
    std::map<std::string, uintptr_t> openDevices;
    std::map<int32_t, std::shared_ptr<Event>> events;
};

class DeviceModule : public Object
{
public:
    DeviceModule() : Object(Kind::Device) {}
    Port port;
    std::string id;
    uintptr_t interface = 0;
    uintptr_t remote = 0;
    uintptr_t stream = 0;
    bool readOnly = false;
    std::shared_ptr<Camera> camera;
    std::map<int32_t, std::shared_ptr<Event>> events;
};

class RemoteDevice : public Object
{
public:
    RemoteDevice() : Object(Kind::RemoteDevice) {}
    uintptr_t device = 0;
};

class EventObject : public Object
{
public:
    EventObject() : Object(Kind::Event) {}
    std::shared_ptr<Event> event;
    uintptr_t source = 0;
};

struct Fault {
    gentl::GC_ERROR code = gentl::GC_ERR_ERROR;
    int32_t skip = 0;
    int32_t count = 0; // -1: always
};

struct DeviceEntry {
    DeviceConfig config;
    bool present = true;
    bool reachable = true;
    std::shared_ptr<Camera> camera;
    uintptr_t openDevice = 0;
    Clock::time_point reappearAt{};
    bool reappearing = false;
};

class World
{
public:
    std::mutex mutex;
    std::string tlType;
    std::string ctiPath;
    Config config;
    std::vector<DeviceEntry> devices;
    bool initialised = false;

    std::map<uintptr_t, std::shared_ptr<Object>> handles;
    uintptr_t nextHandle = 0x10000;

    std::map<std::string, Fault> faults;
    std::map<std::string, uint32_t> latencies;
    std::deque<std::string> journal;

    // Restores the configured cameras (mutex held).
    void resetDevices();
    DeviceEntry *device(const std::string &id);
    // Brings back cameras whose reset time has passed (mutex held).
    void settleResets();
    // Marks a camera gone: open modules get the device-lost event (mutex held).
    void unplug(DeviceEntry &entry);

    uintptr_t add(std::shared_ptr<Object> object);
    template <class T>
    std::shared_ptr<T> find(void *handle, Object::Kind kind)
    {
        auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it == handles.end() || it->second->kind != kind)
            return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // Injected failure of the named call, or success (mutex not held).
    gentl::GC_ERROR injected(const std::string &call);
    void delay(const std::string &call);
    void record(const std::string &line); // mutex held

    // Closing, children first (mutex held). Stream threads are returned to be
    // joined after the mutex is released.
    void closeSystem(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped);
    void closeInterface(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped);
    void closeDevice(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped);
    void closeStream(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped);
    void unregisterEvents(std::map<int32_t, std::shared_ptr<Event>> &events);

    // Feature-invalidate events, by the handle they were registered on (a module
    // or a camera's remote port). Records hold the feature's name.
    std::map<uintptr_t, std::shared_ptr<Event>> invalidations;
    void invalidate(uintptr_t source, const std::string &feature); // mutex held
    // The camera's remote port, when it is open (mutex held).
    void invalidateCamera(const std::string &deviceId, const std::string &feature);
    void dropInvalidations(uintptr_t source); // mutex held
    // While a remote port watches for invalidations, a thread reports the
    // temperature's change every second. Started with the mutex held; joined by
    // stopTicker without it.
    void startTicker();
    void stopTicker();
    std::thread ticker;
    bool tickerRunning = false;
    bool tickerStop = false;
    std::condition_variable tickerCv;
};

World &world();

// Copies a text into a caller's buffer the GenTL way: size in/out, terminating
// zero, GC_ERR_BUFFER_TOO_SMALL with the needed size, the size alone for a null
// buffer.
gentl::GC_ERROR copyString(const std::string &text, void *buffer, size_t *size);

// The same for a value of a fixed size, also setting the info data type.
template <class T>
gentl::GC_ERROR copyValue(const T &value, gentl::INFO_DATATYPE kind, gentl::INFO_DATATYPE *type,
                          void *buffer, size_t *size)
{
    if (type)
        *type = kind;
    if (!size)
        return gentl::GC_ERR_INVALID_PARAMETER;
    if (!buffer) {
        *size = sizeof(T);
        return gentl::GC_ERR_SUCCESS;
    }
    if (*size < sizeof(T)) {
        *size = sizeof(T);
        return gentl::GC_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, &value, sizeof(T));
    *size = sizeof(T);
    return gentl::GC_ERR_SUCCESS;
}

// A string info value.
inline gentl::GC_ERROR copyText(const std::string &text, gentl::INFO_DATATYPE *type, void *buffer,
                                size_t *size)
{
    if (type)
        *type = gentl::INFO_DATATYPE_STRING;
    return copyString(text, buffer, size);
}

// A remote-device or module event record: an 8-byte GVCP event header, then
// big-endian event id (offset 8), stream channel (10), block id (12), time stamp
// high and low words (14, 18), then the data.
std::vector<uint8_t> eventRecord(uint16_t eventId, uint16_t blockId, uint64_t timestamp,
                                 const void *data, size_t size);
// The same into `out`, reusing its memory.
void eventRecord(std::vector<uint8_t> &out, uint16_t eventId, uint16_t blockId, uint64_t timestamp,
                 const void *data, size_t size);
constexpr size_t kEventHeaderSize = SIMCAM_EVENT_HEADER_SIZE;

} // namespace simcam
