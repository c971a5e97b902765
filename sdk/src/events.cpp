// Events: the camera's own events (type 4) and its connection (type 4000) on the device
// module, and the acquisition events of a data stream (type 5000), which the SDK makes
// itself from buffer delivery.

#include "guard.h"
#include "producer.h"
#include "stream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <thread>

namespace trelvik {

namespace {

using Clock = std::chrono::steady_clock;

// How long ZrEventWait blocks before it answers ZR_ERR_TIMEOUT.
constexpr auto EventTimeout = std::chrono::milliseconds(1000);
// How often a wait looks at kills and closed modules.
constexpr auto WaitSlice = std::chrono::milliseconds(100);
// How often a connection wait probes the camera itself.
constexpr auto ProbeInterval = std::chrono::milliseconds(1000);

constexpr size_t RemoteRecordSize = sizeof(ZR_EVENT_REMOTE_DEVICE_DATA);
constexpr size_t AcquisitionRecordSize = sizeof(ZR_EVENT_DS_ACQUISITION_DATA);
constexpr size_t ConnectionRecordSize = sizeof(ZR_EVENT_DEVICE_CONNECTION_DATA);
constexpr uint32_t ConnectionLost = 0;

class EventObject : public Object
{
public:
    Kind kind() const override { return Kind::Event; }

    int32_t type = 0;
    std::weak_ptr<Module> module;
    gentl::EVENTSRC_HANDLE source = nullptr;
    gentl::EVENT_HANDLE gentl = nullptr; // null for events the SDK makes
    std::atomic<bool> registered{true};
    std::atomic<bool> killed{false};
    std::atomic<bool> lostReported{false}; // the connection's loss was handed out
    std::atomic<int> waiters{0};

    // Sleeps between attempts of a wait; a kill or the unregistration ends the sleep.
    void pause(Clock::duration duration)
    {
        std::unique_lock<std::mutex> lock(m_pauseMutex);
        m_woken.wait_for(lock, duration, [this] { return killed || !registered; });
    }
    // Ends a pending wait: the sleep, and the producer's EventGetData by the standard kill.
    void wake(const gentl::Api &api)
    {
        {
            std::lock_guard<std::mutex> lock(m_pauseMutex); // no wake lost before a sleep
        }
        m_woken.notify_all();
        if (gentl && waiters > 0 && api.EventKill)
            api.EventKill(gentl);
    }

private:
    std::mutex m_pauseMutex;
    std::condition_variable m_woken;
};

struct Registrations {
    std::mutex mutex; // guards events
    std::map<std::pair<const Module *, int32_t>, std::shared_ptr<EventObject>> events;
};

Registrations &registrations()
{
    static Registrations *instance = new Registrations;
    return *instance;
}

std::shared_ptr<EventObject> registered(const std::shared_ptr<Module> &module, int32_t type)
{
    Registrations &r = registrations();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.events.find({module.get(), type});
    if (it == r.events.end())
        return nullptr;
    if (it->second->module.lock() != module) { // a module gone and its address reused
        r.events.erase(it);
        return nullptr;
    }
    return it->second;
}

// A remote-device event in the SDK's record: offset 8 event id, 10 stream channel, 12 block
// id, 14 and 18 time stamp high and low, 22 data, all big-endian. GigE Vision producers
// deliver the event packet in exactly this layout; for others the record is built from
// the event's id and data.
void remoteRecord(const gentl::Api &api, gentl::EVENT_HANDLE event, const uint8_t *raw, size_t size,
                  uint8_t *record)
{
    std::memset(record, 0, RemoteRecordSize);
    if (size >= ZR_EVENT_REMOTE_DEVICE_DATA_OFFSET && raw[0] == 0x42) {
        std::memcpy(record, raw, std::min(size, RemoteRecordSize));
        return;
    }
    uint64_t id = 0;
    queryValue(
        [&](gentl::INFO_DATATYPE *type, void *data, size_t *length) {
            return api.EventGetDataInfo(event, raw, size, gentl::EVENT_DATA_NUMID, type, data,
                                        length);
        },
        id);
    record[ZR_EVENT_REMOTE_DEVICE_EVENT_ID_OFFSET] = uint8_t(id >> 8);
    record[ZR_EVENT_REMOTE_DEVICE_EVENT_ID_OFFSET + 1] = uint8_t(id);
    gentl::INFO_DATATYPE type = gentl::INFO_DATATYPE_UNKNOWN;
    size_t length = RemoteRecordSize - ZR_EVENT_REMOTE_DEVICE_DATA_OFFSET;
    if (api.EventGetDataInfo(event, raw, size, gentl::EVENT_DATA_VALUE, &type,
                             record + ZR_EVENT_REMOTE_DEVICE_DATA_OFFSET, &length)
        != gentl::GC_ERR_SUCCESS)
        std::memset(record + ZR_EVENT_REMOTE_DEVICE_DATA_OFFSET, 0,
                    RemoteRecordSize - ZR_EVENT_REMOTE_DEVICE_DATA_OFFSET);
}

// Whether a module event of the producer reports the device lost.
bool reportsLoss(const gentl::Api &api, gentl::EVENT_HANDLE event, const uint8_t *raw, size_t size)
{
    std::string id;
    queryText(
        [&](gentl::INFO_DATATYPE *type, void *data, size_t *length) {
            return api.EventGetDataInfo(event, raw, size, gentl::EVENT_DATA_ID, type, data, length);
        },
        id);
    for (size_t i = 0; i + 4 <= id.size(); ++i)
        if (strncasecmp(id.c_str() + i, "lost", 4) == 0)
            return true;
    return false;
}

ZR_RESULT waitAcquisition(StreamModule &stream, uint8_t *buffer)
{
    ZR_EVENT_DS_ACQUISITION_DATA record{};
    const ZR_RESULT code =
        stream.acquisitionEvents().wait(&record, uint32_t(EventTimeout.count()), stream.alive());
    if (code == ZR_ERR_SUCCESS)
        std::memcpy(buffer, &record, AcquisitionRecordSize);
    return code;
}

// Waits for the producer's event or, for the connection, for the camera's loss noticed by
// the SDK; checks kills and the module between slices.
ZR_RESULT waitProducer(EventObject &event, Module &module, uint8_t *buffer)
{
    const gentl::Api &api = module.api();
    Connection *connection = module.connection().get();
    const auto deadline = Clock::now() + EventTimeout;
    auto nextProbe = Clock::now();
    for (;;) {
        if (event.killed.exchange(false) || !event.registered || !module.alive())
            return ZR_ERR_ABORT;
        if (connection && connection->lost()) {
            if (event.type == ZR_EVENT_DEVICE_CONNECTION && !event.lostReported.exchange(true)) {
                ZR_EVENT_DEVICE_CONNECTION_DATA record{};
                record.state = ConnectionLost;
                std::memcpy(buffer, &record, ConnectionRecordSize);
                return ZR_ERR_SUCCESS;
            }
            return ZR_ERR_ABORT; // a camera known lost has no more events to give
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return ZR_ERR_TIMEOUT;
        const auto slice = std::min<Clock::duration>(deadline - now, WaitSlice);
        if (event.type == ZR_EVENT_DEVICE_CONNECTION && connection && now >= nextProbe) {
            nextProbe = now + ProbeInterval;
            if (!connection->probe())
                continue;
        }
        if (!event.gentl) {
            event.pause(slice);
            continue;
        }
        uint8_t raw[1024];
        size_t size = sizeof raw;
        const gentl::GC_ERROR err = api.EventGetData(
            event.gentl, raw, &size,
            uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1);
        if (err == gentl::GC_ERR_TIMEOUT || err == gentl::GC_ERR_ABORT)
            continue;
        if (err != gentl::GC_ERR_SUCCESS) {
            event.pause(slice); // never answer at once in a caller's loop
            continue;
        }
        size = std::min(size, sizeof raw);
        if (event.type == ZR_EVENT_REMOTE_DEVICE) {
            remoteRecord(api, event.gentl, raw, size, buffer);
            return ZR_ERR_SUCCESS;
        }
        if (connection && reportsLoss(api, event.gentl, raw, size))
            connection->markLost("the producer reports it");
    }
}

size_t recordSize(int32_t type)
{
    switch (type) {
    case ZR_EVENT_REMOTE_DEVICE:
        return RemoteRecordSize;
    case ZR_EVENT_DS_ACQUISITION:
        return AcquisitionRecordSize;
    case ZR_EVENT_DEVICE_CONNECTION:
        return ConnectionRecordSize;
    default:
        return 0;
    }
}

// The event of a handle, when it is live and was registered on this module handle's module.
std::shared_ptr<EventObject> eventOf(void *moduleHandleKey, void *eventHandle,
                                     std::shared_ptr<Module> *module)
{
    auto object = registry().get<ModuleHandle>(moduleHandleKey);
    auto event = registry().get<EventObject>(eventHandle);
    if (!object || !event || event->module.lock() != object->module)
        return nullptr;
    *module = object->module;
    return event;
}

void release(Module &module, EventObject &event)
{
    event.registered = false;
    if (event.type == ZR_EVENT_DS_ACQUISITION) {
        if (auto *stream = dynamic_cast<StreamModule *>(&module))
            stream->acquisitionEvents().setRegistered(false);
    } else {
        event.wake(module.api());
    }
    // Waits see the flag within one slice; the producer's event goes after them.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (event.waiters > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (event.gentl)
        module.api().GCUnregisterEvent(event.source,
                                       event.type == ZR_EVENT_REMOTE_DEVICE
                                           ? gentl::EVENT_REMOTE_DEVICE
                                           : gentl::EVENT_MODULE);
    module.disown(event.handle());
    registry().remove(event.handle());
}

} // namespace

} // namespace trelvik

using namespace trelvik;

namespace {

// An event handle registered on the module of a module handle: body(EventObject&, Module&).
template <class Body>
ZR_RESULT onEvent(const char *function, void *module, void *event, Body &&body)
{
    return shielded(function, [&] {
        std::shared_ptr<Module> target;
        auto object = eventOf(module, event, &target);
        if (!object)
            return fail(function, ZR_ERR_INVALID_HANDLE);
        return done(function, body(*object, *target));
    });
}

} // namespace

extern "C" {

ZR_API ZR_RESULT ZrEventRegister(ZR_MODULE_HANDLE module, int32_t eventType, ZR_EVENT_HANDLE *event)
{
    const char *const function = __func__;
    if (!event)
        return fail(function, ZR_ERR_INVALID_PARAMETER);
    *event = nullptr;
    const bool onStream = eventType == ZR_EVENT_DS_ACQUISITION;
    const Kind kind = onStream ? Kind::Stream : Kind::Device;
    return onModule(
        function, module, {kind}, [&](const std::shared_ptr<ModuleHandle> &object) -> ZR_RESULT {
            if (recordSize(eventType) == 0)
                return ZR_ERR_INVALID_PARAMETER;
            const std::shared_ptr<Module> &target = object->module;
            if (registered(target, eventType))
                return ZR_ERR_RESOURCE_IN_USE;

            auto created = std::make_shared<EventObject>();
            created->type = eventType;
            created->module = target;
            created->source = target->port();
            if (onStream) {
                std::static_pointer_cast<StreamModule>(target)->acquisitionEvents().setRegistered(
                    true);
            } else {
                const gentl::EVENT_TYPE gentlType = eventType == ZR_EVENT_REMOTE_DEVICE
                    ? gentl::EVENT_REMOTE_DEVICE
                    : gentl::EVENT_MODULE;
                const gentl::GC_ERROR err =
                    target->api().GCRegisterEvent(target->port(), gentlType, &created->gentl);
                if (err != gentl::GC_ERR_SUCCESS || !created->gentl) {
                    created->gentl = nullptr;
                    // A camera's events must come from the producer; its loss the SDK notices itself.
                    if (eventType == ZR_EVENT_REMOTE_DEVICE)
                        return err != gentl::GC_ERR_SUCCESS ? err : ZR_ERR_ERROR;
                    logLine(ZR_LOG_INFO, "%s: no module events from %s (%d); probing the camera",
                            function, target->producer()->fileName().c_str(), err);
                }
            }
            void *handle = target->addOwned(created);
            if (!handle) { // the module closed meanwhile
                release(*target, *created);
                return ZR_ERR_INVALID_HANDLE;
            }
            {
                Registrations &r = registrations();
                std::lock_guard<std::mutex> lock(r.mutex);
                r.events[{target.get(), eventType}] = created;
            }
            *event = handle;
            return ZR_ERR_SUCCESS;
        });
}

ZR_API ZR_RESULT ZrEventUnRegister(ZR_MODULE_HANDLE module, int32_t eventType)
{
    const char *const function = __func__;
    return shielded(function, [&]() -> ZR_RESULT {
        auto object = registry().get<ModuleHandle>(module);
        if (!object)
            return fail(function, ZR_ERR_INVALID_HANDLE);
        std::shared_ptr<EventObject> event;
        {
            Registrations &r = registrations();
            std::lock_guard<std::mutex> lock(r.mutex);
            auto it = r.events.find({object->module.get(), eventType});
            if (it == r.events.end() || it->second->module.lock() != object->module)
                return fail(function, ZR_ERR_INVALID_ID);
            event = it->second;
            r.events.erase(it);
        }
        release(*object->module, *event);
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrEventWait(ZR_MODULE_HANDLE module, ZR_EVENT_HANDLE event, void *buffer,
                             uint32_t *size)
{
    const char *const function = __func__;
    return shielded(function, [&]() -> ZR_RESULT {
        std::shared_ptr<Module> target;
        auto object = eventOf(module, event, &target);
        if (!object) {
            // The event or its module went away (a closed camera, ZrLibClose): the wait ends
            // as after a kill, so that the waiting thread leaves its loop.
            logLine(ZR_LOG_INFO, "%s: the event is no longer registered", function);
            return ZR_ERR_ABORT;
        }
        const size_t needed = recordSize(object->type);
        if (!buffer || !size || *size < needed)
            return fail(function, ZR_ERR_BUFFER_TOO_SMALL);
        ++object->waiters;
        uint8_t record[RemoteRecordSize] = {};
        ZR_RESULT code;
        if (object->type == ZR_EVENT_DS_ACQUISITION)
            code = waitAcquisition(static_cast<StreamModule &>(*target), record);
        else
            code = waitProducer(*object, *target, record);
        --object->waiters;
        if (code == ZR_ERR_SUCCESS)
            std::memcpy(buffer, record, needed); // the caller's size stays as it was
        return code; // timeouts and kills are the normal answers of a wait: not logged
    });
}

ZR_API ZR_RESULT ZrEventFlush(ZR_MODULE_HANDLE module, ZR_EVENT_HANDLE event)
{
    return onEvent(__func__, module, event, [](EventObject &object, Module &target) {
        if (object.type == ZR_EVENT_DS_ACQUISITION)
            static_cast<StreamModule &>(target).acquisitionEvents().flush();
        else if (object.gentl)
            target.api().EventFlush(object.gentl);
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrEventKill(ZR_MODULE_HANDLE module, ZR_EVENT_HANDLE event)
{
    return onEvent(__func__, module, event, [](EventObject &object, Module &target) {
        // Ends the pending wait, or the next one when none is pending.
        if (object.type == ZR_EVENT_DS_ACQUISITION) {
            static_cast<StreamModule &>(target).acquisitionEvents().kill();
        } else {
            object.killed = true;
            object.wake(target.api());
        }
        return ZR_ERR_SUCCESS;
    });
}

} // extern "C"
