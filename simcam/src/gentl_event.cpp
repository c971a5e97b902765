// The event entry points: registering, waiting for and reading events.
#include "gentl_call.h"

#include <cstring>

using namespace gentl;
using namespace simcam;

// Three kinds of registration are accepted: feature invalidation on any non-event handle, new
// buffers on a stream, and remote-device or module events on a device. Any other known handle
// reports GC_ERR_NOT_IMPLEMENTED and an unknown one reports GC_ERR_INVALID_HANDLE.
GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCRegisterEvent(void *hSource, int32_t type,
                                                          void **phEvent)
{
    ENTER("GCRegisterEvent");
    if (!phEvent)
        return call(GC_ERR_INVALID_PARAMETER);
    // The event object is built before validation; every error return simply drops it, and it gets
    // a handle only at the end.
    auto object = std::make_shared<EventObject>();
    object->source = reinterpret_cast<uintptr_t>(hSource);
    if (type == EVENT_FEATURE_INVALIDATE) {
        // Every module and a camera's remote port report changes the producer makes.
        auto it = w.handles.find(object->source);
        // Event handles cannot themselves be sources of invalidation events.
        if (it == w.handles.end() || it->second->kind == Object::Kind::Event)
            return call(GC_ERR_INVALID_HANDLE);
        // w.invalidations holds at most one registration per source handle.
        if (w.invalidations.count(object->source))
            return call(GC_ERR_RESOURCE_IN_USE);
        // Each invalidation and device event gets its own mutex, whereas the stream's new-buffer
        // event shares stream->mutex.
        object->event = std::make_shared<Event>(type, std::make_shared<std::mutex>());
        w.invalidations[object->source] = object->event;
        // The ticker is started only when the source is a camera's remote port.
        if (it->second->kind == Object::Kind::RemoteDevice)
            w.startTicker();
    } else if (auto stream = findStream(w, hSource)) {
        if (type != EVENT_NEW_BUFFER)
            return call(GC_ERR_NOT_IMPLEMENTED);
        // The stream owns one long-lived newBuffer event; the registered flag, guarded by the
        // stream mutex, keeps a second event object from attaching to it.
        std::lock_guard<std::mutex> eventLock(*stream->mutex);
        if (stream->newBuffer->registered)
            return call(GC_ERR_RESOURCE_IN_USE);
        stream->newBuffer->registered = true;
        object->event = stream->newBuffer;
    } else if (auto dev = w.find<DeviceModule>(hSource, Object::Kind::Device)) {
        // A device accepts only these two types, with at most one registration of each in
        // dev->events.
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

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCUnregisterEvent(void *hSource, int32_t type)
{
    ENTER("GCUnregisterEvent");
    if (type == EVENT_FEATURE_INVALIDATE) {
        // If the source has no invalidation registration, a known handle reports
        // GC_ERR_NOT_AVAILABLE and an unknown one reports GC_ERR_INVALID_HANDLE.
        if (!w.invalidations.count(reinterpret_cast<uintptr_t>(hSource)))
            return call(w.handles.count(reinterpret_cast<uintptr_t>(hSource))
                            ? GC_ERR_NOT_AVAILABLE
                            : GC_ERR_INVALID_HANDLE);
        w.dropInvalidations(reinterpret_cast<uintptr_t>(hSource));
        return GC_ERR_SUCCESS;
    }
    if (auto stream = findStream(w, hSource)) {
        if (type != EVENT_NEW_BUFFER || !stream->newBuffer->registered)
            return call(GC_ERR_NOT_AVAILABLE);
        // The stream keeps its newBuffer event; it is passed to unregisterEvents in a one-entry
        // map, the same form used for device events.
        std::map<int32_t, std::shared_ptr<Event>> events{{type, stream->newBuffer}};
        w.unregisterEvents(events);
        return GC_ERR_SUCCESS;
    }
    if (auto dev = w.find<DeviceModule>(hSource, Object::Kind::Device)) {
        auto it = dev->events.find(type);
        if (it == dev->events.end())
            return call(GC_ERR_NOT_AVAILABLE);
        // The entry is copied before erase, because the iterator is invalid once the entry is
        // removed.
        std::map<int32_t, std::shared_ptr<Event>> events{*it};
        dev->events.erase(it);
        w.unregisterEvents(events);
        return GC_ERR_SUCCESS;
    }
    return call(w.handles.count(reinterpret_cast<uintptr_t>(hSource)) ? GC_ERR_NOT_AVAILABLE
                                                                      : GC_ERR_INVALID_HANDLE);
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::EventGetData(void *hEvent, void *buffer, size_t *size,
                                                       uint64_t timeout)
{
    ENTER("EventGetData");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    if (!size)
        return call(GC_ERR_INVALID_PARAMETER);
    // Copying the shared_ptr keeps the event alive after the producer lock is dropped, even if its
    // event object is closed meanwhile.
    std::shared_ptr<Event> event = object->event;
    lock.unlock();

    // Only the event's own mutex is held while waiting, so other entry points can run during a
    // long wait.
    std::unique_lock<std::mutex> eventLock(*event->mutex);
    // The wait ends when a record is queued, a kill is pending or the event is no longer
    // registered.
    auto ready = [&] { return !event->queue.empty() || event->kills || !event->registered; };
    // GENTL_INFINITE waits without limit; any other value is in milliseconds, so 500 gives up
    // after half a second with GC_ERR_TIMEOUT.
    if (timeout == GENTL_INFINITE)
        event->cv.wait(eventLock, ready);
    else if (!event->cv.wait_for(eventLock, std::chrono::milliseconds(timeout), ready))
        return call(GC_ERR_TIMEOUT);
    // Kills are checked before the queue, so each EventKill makes exactly one wait return
    // GC_ERR_ABORT, even if records are waiting.
    if (event->kills) {
        --event->kills;
        return call(GC_ERR_ABORT);
    }
    if (!event->registered)
        return call(GC_ERR_ABORT);
    Event::Record &record = event->queue.front();
    // The record stays at the front when no buffer is given or the buffer is too small; a 24-byte
    // record with *size 16 sets *size to 24 and returns GC_ERR_BUFFER_TOO_SMALL.
    if (!buffer || *size < record.data.size()) {
        *size = record.data.size();
        return call(buffer ? GC_ERR_BUFFER_TOO_SMALL : GC_ERR_INVALID_PARAMETER);
    }
    std::memcpy(buffer, record.data.data(), record.data.size());
    *size = record.data.size();
    // The optional taken callback sees the record before it is popped, while the event mutex is
    // still held.
    if (event->taken)
        event->taken(record);
    event->popLocked();
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::EventGetDataInfo(void *hEvent, const void *in,
                                                           size_t inSize, int32_t cmd,
                                                           INFO_DATATYPE *type, void *out,
                                                           size_t *outSize)
{
    ENTER("EventGetDataInfo");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    if (!in)
        return call(GC_ERR_INVALID_PARAMETER);
    const uint8_t *data = static_cast<const uint8_t *>(in);
    // The meaning of the input bytes depends on the event type: a new-buffer struct, a feature
    // name, or a header followed by a payload.
    if (object->event->type == EVENT_NEW_BUFFER) {
        if (inSize < sizeof(EVENT_NEW_BUFFER_DATA))
            return call(GC_ERR_INVALID_PARAMETER);
        EVENT_NEW_BUFFER_DATA nb;
        // The struct is copied out with memcpy, so the input may have any alignment.
        std::memcpy(&nb, data, sizeof nb);
        switch (cmd) {
        case EVENT_DATA_ID:
            return call(copyValue<void *>(nb.BufferHandle, INFO_DATATYPE_PTR, type, out, outSize));
        case EVENT_DATA_VALUE:
            return call(copyValue<void *>(nb.pUserPointer, INFO_DATATYPE_PTR, type, out, outSize));
        default:
            return call(GC_ERR_INVALID_PARAMETER);
        }
    }
    if (object->event->type == EVENT_FEATURE_INVALIDATE) {
        if (cmd != EVENT_DATA_ID)
            return call(GC_ERR_INVALID_PARAMETER);
        const char *text = static_cast<const char *>(in);
        // strnlen stops at inSize, so a name without a terminator is read only up to the given
        // size.
        return call(copyText(std::string(text, strnlen(text, inSize)), type, out, outSize));
    }
    if (inSize < kEventHeaderSize)
        return call(GC_ERR_INVALID_PARAMETER);
    // Other events carry their 16-bit ID big-endian in bytes 8 and 9 of the header, so the bytes
    // 0x12 and 0x34 give the ID 0x1234.
    const uint16_t id = uint16_t((data[8] << 8) | data[9]);
    switch (cmd) {
    case EVENT_DATA_ID: {
        char text[16];
        // The ID is formatted as four uppercase hex digits, "1234" in that example; a module event
        // carrying the device-lost ID is reported as "DeviceLost".
        std::snprintf(text, sizeof text, "%04X", id);
        const bool lost = object->event->type == EVENT_MODULE && id == SIMCAM_EVENT_DEVICE_LOST;
        return call(copyText(lost ? "DeviceLost" : text, type, out, outSize));
    }
    case EVENT_DATA_NUMID:
        return call(copyValue<uint64_t>(id, INFO_DATATYPE_UINT64, type, out, outSize));
    case EVENT_DATA_VALUE: {
        if (type)
            *type = INFO_DATATYPE_BUFFER;
        if (!outSize)
            return call(GC_ERR_INVALID_PARAMETER);
        // The payload is everything after the header; inSize was checked above, so this cannot
        // wrap below zero.
        const size_t n = inSize - kEventHeaderSize;
        // A null output buffer is a size query and succeeds with the payload length.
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
    default:
        return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::EventGetInfo(void *hEvent, int32_t cmd,
                                                       INFO_DATATYPE *type, void *buffer,
                                                       size_t *size)
{
    ENTER("EventGetInfo");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    Event &e = *object->event;
    std::lock_guard<std::mutex> eventLock(*e.mutex);
    // The largest data size is the new-buffer struct, 256 bytes for an invalidation name, or a
    // header plus 512 bytes for other events; EVENT_INFO_DATA_SIZE_MAX is always 512.
    const size_t maxSize = e.type == EVENT_NEW_BUFFER ? sizeof(EVENT_NEW_BUFFER_DATA)
        : e.type == EVENT_FEATURE_INVALIDATE          ? 256
                                                      : kEventHeaderSize + 512;
    switch (cmd) {
    case EVENT_EVENT_TYPE:
        return call(copyValue<int32_t>(e.type, INFO_DATATYPE_INT32, type, buffer, size));
    case EVENT_NUM_IN_QUEUE:
        return call(copyValue<size_t>(e.queue.size(), INFO_DATATYPE_SIZET, type, buffer, size));
    case EVENT_NUM_FIRED:
        return call(copyValue<uint64_t>(e.fired, INFO_DATATYPE_UINT64, type, buffer, size));
    case EVENT_SIZE_MAX:
        return call(copyValue<size_t>(maxSize, INFO_DATATYPE_SIZET, type, buffer, size));
    case EVENT_INFO_DATA_SIZE_MAX:
        return call(copyValue<size_t>(512, INFO_DATATYPE_SIZET, type, buffer, size));
    default:
        return call(GC_ERR_INVALID_PARAMETER);
    }
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::EventFlush(void *hEvent)
{
    ENTER("EventFlush");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    // A new-buffer event whose source stream still exists is emptied through the stream's
    // output-queue discard; in every other case the queued records are cleared directly.
    if (object->event->type == EVENT_NEW_BUFFER) {
        if (auto stream =
                w.find<Stream>(reinterpret_cast<void *>(object->source), Object::Kind::Stream))
            return call(stream->flush(ACQ_QUEUE_OUTPUT_DISCARD));
    }
    std::lock_guard<std::mutex> eventLock(*object->event->mutex);
    object->event->clearLocked();
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::EventKill(void *hEvent)
{
    ENTER("EventKill");
    auto object = w.find<EventObject>(hEvent, Object::Kind::Event);
    if (!object)
        return call(GC_ERR_INVALID_HANDLE);
    std::lock_guard<std::mutex> eventLock(*object->event->mutex);
    // notify_all wakes every waiter, but each kill is consumed by one waiter; the others re-check
    // the predicate and go back to waiting if nothing else is ready.
    ++object->event->kills;
    object->event->cv.notify_all();
    return GC_ERR_SUCCESS;
}
