/*
 * Runs one GenTL data stream over a simulated camera. Buffers are announced, queued into an input
 * pool, taken by the acquisition thread run one per frame, filled from the image source and pushed
 * as new-buffer events. A buffer moves Announced, Queued, Acquiring, Output, becomes Delivered
 * when its event record is taken, and returns to the pool through queue or flush. The stream
 * mutex, shared with the new-buffer event, guards buffers, pool and counters, and m_control
 * serializes start, stop and close. run never takes the producer's world mutex while holding the
 * stream mutex.
 */
#include "stream.h"
#include "xmldoc.h"

#include <cstdlib>
#include <cstring>

using namespace gentl;

namespace simcam {
namespace {

// Nanoseconds since Clock's epoch, used as each frame's timestamp.
uint64_t nowNs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count());
}

} // namespace

Stream::Stream(std::shared_ptr<Camera> cam, const std::string &streamId, const std::string &tlType,
               uintptr_t dev)
    : Object(Kind::Stream), id(streamId), device(dev), camera(std::move(cam)),
      mutex(std::make_shared<std::mutex>()), m_source(camera->tools), m_tlType(tlType)
{
    // The event shares the stream's mutex, which is why flush and run push to it with pushLocked
    // while holding *mutex. It starts unregistered. Its taken hook marks a buffer Delivered once
    // the consumer takes the record, after which queue and flush accept it again.
    newBuffer = std::make_shared<Event>(EVENT_NEW_BUFFER, mutex);
    newBuffer->registered = false;
    newBuffer->taken = [](Event::Record &record) {
        static_cast<Buffer *>(record.buffer)->state = Buffer::State::Delivered;
    };
    port.init(ModuleKind::Stream, tlType, id);
    port.regs.setString("StreamID", id);
    port.regs.setInteger("StreamTypeReg", tlTypeValue(tlType));
    port.regs.setInteger("StreamAnnounceBufferMinimum", 1);
    // Computed from the camera on every read rather than stored. These hooks capture this; they
    // live in the stream's own port, so they end with the stream.
    port.regs.onRead("PayloadSize", [this](Register &reg) {
        port.regs.encode(reg, int64_t(camera->payloadSize()));
    });
    // The stream's lock is the camera's: writing it here locks the image format.
    port.regs.onWrite("TLParamsLockedReg", [this](Register &reg) -> GC_ERROR {
        // Only 0 and 1 are accepted. The value goes into the camera's register, and the read hook
        // below returns the camera's value, so stream and camera always agree.
        const int64_t v = port.regs.decode(reg);
        if (v != 0 && v != 1)
            return GC_ERR_INVALID_VALUE;
        camera->regs.setInteger("TLParamsLockedReg", v);
        world().invalidateCamera(camera->config.id, "TLParamsLocked");
        return GC_ERR_SUCCESS;
    });
    port.regs.onRead("TLParamsLockedReg", [this](Register &reg) {
        port.regs.encode(reg, camera->regs.integer("TLParamsLockedReg"));
    });
}

// close joins the acquisition thread and frees memory allocated at announce before the members are
// destroyed.
Stream::~Stream() { close(); }

// Copies the counters into the port's registers as a snapshot; they keep these values until the
// next call.
void Stream::refreshFeatures()
{
    std::lock_guard<std::mutex> lock(*mutex);
    size_t output = 0;
    for (auto &b : m_buffers)
        output += b->state == Buffer::State::Output;
    port.regs.setInteger("StreamAnnouncedBufferCount", int64_t(m_buffers.size()));
    port.regs.setInteger("StreamInputBufferCount", int64_t(m_input.size()));
    port.regs.setInteger("StreamOutputBufferCount", int64_t(output));
    port.regs.setInteger("StreamStartedFrameCount", int64_t(m_started));
    port.regs.setInteger("StreamDeliveredFrameCount", int64_t(m_delivered));
    port.regs.setInteger("StreamLostFrameCount", int64_t(m_lost));
    port.regs.setInteger("StreamIsGrabbingReg", m_grabbing);
}

// Linear search by handle; each caller holds the stream mutex.
Buffer *Stream::findBuffer(void *handle)
{
    for (auto &b : m_buffers)
        if (b->handle == reinterpret_cast<uintptr_t>(handle))
            return b.get();
    return nullptr;
}

GC_ERROR Stream::announce(uintptr_t handle, void *base, size_t size, void *user, bool owned)
{
    std::lock_guard<std::mutex> lock(*mutex);
    auto buffer = std::make_unique<Buffer>();
    buffer->handle = handle;
    buffer->size = size;
    buffer->user = user;
    buffer->owned = owned;
    // Memory allocated here is zeroed. A size of 0 still allocates one byte, so base is never
    // null.
    if (owned) {
        buffer->base = static_cast<uint8_t *>(std::calloc(size ? size : 1, 1));
        if (!buffer->base)
            return GC_ERR_OUT_OF_MEMORY;
    } else {
        buffer->base = static_cast<uint8_t *>(base);
    }
    // A buffer is in the pool at most once: queue refuses a queued one, and flush adds only
    // Announced and Delivered ones. So the pool never outgrows the buffer count.
    m_buffers.push_back(std::move(buffer));
    m_input.reserve(m_buffers.size()); // queueing never allocates
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::revoke(void *handle, void **base, void **user)
{
    std::lock_guard<std::mutex> lock(*mutex);
    for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
        Buffer *b = it->get();
        if (b->handle != reinterpret_cast<uintptr_t>(handle))
            continue;
        // A buffer in the pool, being filled or awaiting delivery cannot be revoked; Announced and
        // Delivered ones can.
        if (b->state == Buffer::State::Queued || b->state == Buffer::State::Acquiring
            || b->state == Buffer::State::Output)
            return GC_ERR_BUSY;
        // base is reported only for caller memory. Memory allocated at announce is freed here and
        // reported as null.
        if (base)
            *base = b->owned ? nullptr : b->base;
        if (user)
            *user = b->user;
        if (b->owned)
            std::free(b->base);
        // Erasing destroys the buffer record, and later buffers move down one index in bufferId.
        m_buffers.erase(it);
        return GC_ERR_SUCCESS;
    }
    return GC_ERR_INVALID_HANDLE;
}

GC_ERROR Stream::queue(void *handle)
{
    std::lock_guard<std::mutex> lock(*mutex);
    Buffer *b = findBuffer(handle);
    if (!b)
        return GC_ERR_INVALID_HANDLE;
    // Announced and Delivered buffers can be queued; one already in the pool, in the thread or
    // awaiting delivery is refused.
    if (b->state == Buffer::State::Queued || b->state == Buffer::State::Acquiring
        || b->state == Buffer::State::Output)
        return GC_ERR_RESOURCE_IN_USE;
    b->state = Buffer::State::Queued;
    // Clearing the last frame's results makes SIZE_FILLED read 0 and NEW_DATA false until the
    // buffer is filled again.
    b->filled = 0;
    b->newData = false;
    m_input.push_back(b);
    // Only a thread waiting for an input buffer needs waking; one waiting for the next
    // frame's time finds the buffer then.
    if (m_input.size() == 1)
        cv.notify_all();
    return GC_ERR_SUCCESS;
}

// Caller holds the stream mutex. Buffers still waiting in the event queue go back to Announced, so
// a later UNQUEUED_TO_INPUT picks them up.
void Stream::discardOutput()
{
    for (Event::Record &record : newBuffer->queue)
        static_cast<Buffer *>(record.buffer)->state = Buffer::State::Announced;
    newBuffer->clearLocked();
}

GC_ERROR Stream::flush(int32_t operation)
{
    std::lock_guard<std::mutex> lock(*mutex);
    switch (operation) {
    case ACQ_QUEUE_INPUT_TO_OUTPUT:
        // Hands every pooled buffer back unfilled: each becomes Output with newData false and gets
        // a new-buffer event, so the consumer receives it without image data.
        for (Buffer *b : m_input) {
            b->state = Buffer::State::Output;
            b->newData = false;
            const EVENT_NEW_BUFFER_DATA data{reinterpret_cast<void *>(b->handle), b->user};
            newBuffer->pushLocked(&data, sizeof data, b);
        }
        m_input.clear();
        return GC_ERR_SUCCESS;
    case ACQ_QUEUE_OUTPUT_DISCARD:
        discardOutput();
        return GC_ERR_SUCCESS;
    case ACQ_QUEUE_ALL_TO_INPUT:
        // Output buffers are reset to Announced first, so the fallthrough puts them into the pool
        // as well.
        discardOutput();
        [[fallthrough]];
    case ACQ_QUEUE_UNQUEUED_TO_INPUT:
        // Only Announced and Delivered buffers move; a buffer in the thread stays there and
        // reaches the output when its frame is done.
        for (auto &b : m_buffers) {
            if (b->state == Buffer::State::Announced || b->state == Buffer::State::Delivered) {
                b->state = Buffer::State::Queued;
                m_input.push_back(b.get());
            }
        }
        cv.notify_all();
        return GC_ERR_SUCCESS;
    case ACQ_QUEUE_ALL_DISCARD:
        // Output and pooled buffers return to Announced; a buffer being filled is left to the
        // thread.
        discardOutput();
        for (Buffer *b : m_input)
            b->state = Buffer::State::Announced;
        m_input.clear();
        return GC_ERR_SUCCESS;
    default:
        return GC_ERR_INVALID_PARAMETER;
    }
}

GC_ERROR Stream::start(uint64_t count)
{
    // m_control is held for the whole call, so stop and close cannot run between the checks and
    // the thread start.
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (m_grabbing)
            return GC_ERR_RESOURCE_IN_USE;
        if (m_buffers.empty())
            return GC_ERR_NO_DATA;
        if (count == 0)
            return GC_ERR_INVALID_PARAMETER;
    }
    if (m_thread.joinable())
        m_thread.join(); // a thread that ended after its frame count
    // The picture is built here rather than in the acquisition thread, so that neither a
    // stop nor a close ever waits for a scene being built.
    ImageSettings settings;
    {
        // The camera's settings are read under the producer mutex while no stream lock is held.
        std::lock_guard<std::mutex> producer(world().mutex);
        settings = camera->imageSettings();
    }
    m_source.prepare(settings);

    std::lock_guard<std::mutex> lock(*mutex);
    if (m_buffers.empty())
        return GC_ERR_NO_DATA; // revoked meanwhile
    // Every counter restarts with each start, but m_nextFrameId does not, so frame ids keep rising
    // across starts.
    m_grabbing = true;
    m_stopping = false;
    m_toAcquire = count;
    m_acquired = 0;
    m_delivered = 0;
    m_underrun = 0;
    m_started = 0;
    m_lost = 0;
    m_thread = std::thread(&Stream::run, this);
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::stop()
{
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(*mutex);
        // Stopping a stream that is neither grabbing nor has a thread is an error.
        if (!m_grabbing && !m_thread.joinable())
            return GC_ERR_RESOURCE_IN_USE;
        m_stopping = true;
        cv.notify_all();
    }
    // The stream mutex is released before joining, since run needs it to see m_stopping and leave
    // its wait.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(*mutex);
    m_grabbing = false;
    m_stopping = false;
    return GC_ERR_SUCCESS;
}

void Stream::wake()
{
    // Notifying while holding the mutex keeps the wake from falling between run's check of its
    // conditions and its wait.
    std::lock_guard<std::mutex> lock(*mutex);
    cv.notify_all();
}

void Stream::close()
{
    // Unlike stop, close never fails and leaves m_stopping set; it also tears down the event and
    // the buffers. A second call, as from the destructor, finds no thread and no buffers.
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(*mutex);
        m_stopping = true;
        cv.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(*mutex);
    m_grabbing = false;
    // Unregisters the event, drops its pending records and wakes threads waiting on its condition
    // variable before the buffers are freed.
    newBuffer->registered = false;
    newBuffer->clearLocked();
    newBuffer->cv.notify_all();
    m_input.clear();
    // Memory allocated at announce is freed; caller memory is left to the caller.
    for (auto &b : m_buffers)
        if (b->owned)
            std::free(b->base);
    m_buffers.clear();
}

void Stream::run()
{
    static const std::string acquisitionMode = "AcquisitionModeReg";
    static const std::string frameRate = "AcquisitionFrameRateReg";
    static const std::string frameEnd = "FrameEnd";
    // Kept across frames and refilled for each frame's event.
    std::vector<uint8_t> exposureEnd; // the record of each frame's exposure-end event
    World &w = world();
    Clock::time_point due = Clock::now();
    std::unique_lock<std::mutex> lock(*mutex);
    while (!m_stopping) {
        // Idle when the frame count is reached, the camera is not acquiring or is lost, or the
        // pool is empty. The 50 ms timed wait rechecks camera flags that may change without this
        // cv being notified.
        if (m_acquired >= m_toAcquire || !camera->acquiring || camera->lost || m_input.empty()) {
            cv.wait_for(lock, std::chrono::milliseconds(50));
            continue;
        }
        const Clock::time_point now = Clock::now();
        // Frames are paced by due. After any wake, every condition is checked again, so a stop or
        // an emptied pool ends the wait.
        if (now < due) {
            cv.wait_until(lock, due);
            continue;
        }
        // The input pool has no order: the buffer queued last is the one most likely
        // still in the cache, so a consumer that queues each buffer back at once keeps
        // getting a warm one.
        Buffer *b = m_input.back();
        m_input.pop_back();
        b->state = Buffer::State::Acquiring;
        ++m_started;
        // The stream mutex is released while the frame is prepared and filled, so queue, flush and
        // the info calls are not held up by image generation.
        lock.unlock();

        // Settings and knobs are the camera's at the start of the frame.
        ImageSettings settings;
        bool incomplete = false;
        bool zeroHeight = false;
        size_t sizeFactor = 1;
        ptrdiff_t baseShift = 0;
        bool singleFrame = false;
        uint64_t startedBy = 0; // the AcquisitionStart this frame belongs to
        double period = 0.0;
        Clock::time_point stallUntil;
        uint64_t stallsEnded = 0;
        {
            // Fault counters are read under the producer mutex, and each costs one frame, e.g.
            // incompleteFrames of 2 marks the next two frames incomplete. Skipped ids advance the
            // frame id and count as lost frames.
            std::lock_guard<std::mutex> producer(w.mutex);
            settings = camera->imageSettings();
            if (camera->skipIds) {
                m_nextFrameId += camera->skipIds;
                m_lost += camera->skipIds;
                camera->skipIds = 0;
            }
            if (camera->incompleteFrames) {
                incomplete = true;
                --camera->incompleteFrames;
            }
            if (camera->zeroHeightFrames) {
                zeroHeight = true;
                --camera->zeroHeightFrames;
            }
            if (camera->misreportedFrames) {
                sizeFactor = camera->misreportFactor;
                baseShift = camera->misreportShift;
                --camera->misreportedFrames;
            }
            stallUntil = camera->stallUntil;
            stallsEnded = camera->stallsEnded;
            singleFrame = camera->regs.integer(acquisitionMode) == 0;
            startedBy = camera->acquisitionStarts;
            const double rate = camera->regs.real(frameRate);
            // The period is the longer of 1/rate and the exposure: a rate of 30 gives 0.033 s, but
            // an exposure of 50000 µs makes it 0.05 s. A rate of 0 leaves only the exposure.
            period = std::max(rate > 0 ? 1.0 / rate : 0.0, settings.exposureTimeUs * 1e-6);
        }
        // A stall keeps the buffer Acquiring until stallUntil, a stop, or a change of stallsEnded;
        // stalling is set under the stream mutex while the wait lasts.
        if (stallUntil > Clock::now()) {
            lock.lock();
            camera->stalling = true;
            cv.wait_until(lock, stallUntil,
                          [&] { return m_stopping || camera->stallsEnded != stallsEnded; });
            camera->stalling = false;
            lock.unlock();
        }
        // The id is assigned after any stall, so a stalled frame still takes the next number.
        settings.frameId = m_nextFrameId++;
        const size_t needed = frameSize(settings.width, settings.height, settings.pixelFormat);
        // A buffer too small for the frame is not written at all.
        const bool fits = needed <= b->size;
        if (fits)
            m_source.fill(settings, b->base);
        const uint64_t stamp = nowNs();

        lock.lock();
        // E.g. needed 1000 with an incomplete frame gives filled 500; a misreport factor of 2 then
        // makes dataSize 2000 and filled 1000. A frame that does not fit reports filled 0 and
        // incomplete.
        b->image = settings;
        // Set before the factor is applied, so a zero height stays 0.
        if (zeroHeight)
            b->image.height = 0; // what the camera's trailer said
        b->dataSize = needed;
        b->filled = fits ? (incomplete ? needed / 2 : needed) : 0;
        b->incomplete = incomplete || !fits;
        b->image.height *= sizeFactor;
        b->dataSize *= sizeFactor;
        b->filled *= sizeFactor;
        b->sizeFactor = sizeFactor;
        b->baseShift = baseShift;
        b->timestampNs = stamp;
        b->newData = true;
        b->state = Buffer::State::Output;
        ++m_delivered;
        ++m_acquired;
        const EVENT_NEW_BUFFER_DATA data{reinterpret_cast<void *>(b->handle), b->user};
        newBuffer->pushLocked(&data, sizeof data, b);
        due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
        if (due < Clock::now())
            due = Clock::now(); // no burst after a pause
        lock.unlock();

        w.delay(frameEnd);
        {
            std::lock_guard<std::mutex> producer(w.mutex);
            // Single-frame mode ends acquisition only if no AcquisitionStart came since the frame
            // began, so a restart during the frame is not undone.
            if (singleFrame && camera->acquisitionStarts == startedBy)
                camera->acquiring = false;
            // Remote-device event: exposure end of this frame, GVCP event layout.
            auto dev = w.find<DeviceModule>(reinterpret_cast<void *>(device), Object::Kind::Device);
            if (dev) {
                auto it = dev->events.find(EVENT_REMOTE_DEVICE);
                if (it != dev->events.end()) {
                    eventRecord(exposureEnd, SIMCAM_EVENT_EXPOSURE_END, uint16_t(settings.frameId),
                                stamp, nullptr, 0);
                    // The event's own mutex is taken while the producer mutex is held.
                    std::lock_guard<std::mutex> eventLock(*it->second->mutex);
                    it->second->pushLocked(exposureEnd.data(), exposureEnd.size(), nullptr);
                }
            }
        }
        lock.lock();
    }
}

// Indices follow announcement order, shifted by any revoke.
GC_ERROR Stream::bufferId(uint32_t index, void **handle)
{
    std::lock_guard<std::mutex> lock(*mutex);
    if (!handle)
        return GC_ERR_INVALID_PARAMETER;
    if (index >= m_buffers.size())
        return GC_ERR_INVALID_INDEX;
    *handle = reinterpret_cast<void *>(m_buffers[index]->handle);
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::info(int32_t cmd, INFO_DATATYPE *type, void *buffer, size_t *size)
{
    // The payload is taken under the producer mutex with the stream mutex not held; every other
    // answer is read under the stream mutex.
    if (cmd == STREAM_INFO_PAYLOAD_SIZE) {
        // The payload follows the camera's registers (producer mutex, taken first).
        size_t payload;
        {
            std::lock_guard<std::mutex> producer(world().mutex);
            payload = size_t(camera->payloadSize());
        }
        return copyValue<size_t>(payload, INFO_DATATYPE_SIZET, type, buffer, size);
    }
    std::lock_guard<std::mutex> lock(*mutex);
    // Counted afresh on each call from the buffer states.
    size_t output = 0;
    for (auto &b : m_buffers)
        output += b->state == Buffer::State::Output;
    switch (cmd) {
    case STREAM_INFO_ID:
        if (type)
            *type = INFO_DATATYPE_STRING;
        return copyString(id, buffer, size);
    case STREAM_INFO_NUM_DELIVERED:
        return copyValue<uint64_t>(m_delivered, INFO_DATATYPE_UINT64, type, buffer, size);
    case STREAM_INFO_NUM_UNDERRUN:
        return copyValue<uint64_t>(m_underrun, INFO_DATATYPE_UINT64, type, buffer, size);
    case STREAM_INFO_NUM_ANNOUNCED:
        return copyValue<size_t>(m_buffers.size(), INFO_DATATYPE_SIZET, type, buffer, size);
    case STREAM_INFO_NUM_QUEUED:
        return copyValue<size_t>(m_input.size(), INFO_DATATYPE_SIZET, type, buffer, size);
    case STREAM_INFO_NUM_AWAIT_DELIVERY:
        return copyValue<size_t>(output, INFO_DATATYPE_SIZET, type, buffer, size);
    case STREAM_INFO_NUM_STARTED:
        return copyValue<uint64_t>(m_started, INFO_DATATYPE_UINT64, type, buffer, size);
    case STREAM_INFO_IS_GRABBING:
        return copyValue<bool8_t>(m_grabbing, INFO_DATATYPE_BOOL8, type, buffer, size);
    case STREAM_INFO_DEFINES_PAYLOADSIZE:
        return copyValue<bool8_t>(1, INFO_DATATYPE_BOOL8, type, buffer, size);
    case STREAM_INFO_TLTYPE:
        if (type)
            *type = INFO_DATATYPE_STRING;
        return copyString(m_tlType, buffer, size);
    case STREAM_INFO_BUF_ANNOUNCE_MIN:
        // Fixed answers: one buffer is the announce minimum and any alignment is accepted.
        return copyValue<size_t>(1, INFO_DATATYPE_SIZET, type, buffer, size);
    case STREAM_INFO_BUF_ALIGNMENT:
        return copyValue<size_t>(1, INFO_DATATYPE_SIZET, type, buffer, size);
    default:
        return GC_ERR_INVALID_PARAMETER;
    }
}

namespace {

// For incomplete frames, height is scaled by filled/dataSize, e.g. height 480 with 500 of 1000
// bytes gives 240. Complete frames report the full height, and a dataSize of 0 skips the division.
size_t deliveredLines(const Buffer &b)
{
    return b.incomplete && b.dataSize ? b.image.height * b.filled / b.dataSize : b.image.height;
}

// A buffer with any data has one part, otherwise none, so partInfo on it fails with
// GC_ERR_INVALID_INDEX.
uint32_t partsOf(const Buffer &b) { return b.filled > 0 ? 1 : 0; }

} // namespace

GC_ERROR Stream::bufferInfo(void *handle, int32_t cmd, INFO_DATATYPE *type, void *buffer,
                            size_t *size)
{
    std::lock_guard<std::mutex> lock(*mutex);
    Buffer *b = findBuffer(handle);
    if (!b)
        return GC_ERR_INVALID_HANDLE;
    // Queued and Output both count as queued: in both cases the producer still holds the buffer.
    const bool queued = b->state == Buffer::State::Queued || b->state == Buffer::State::Output;
    switch (cmd) {
    case BUFFER_INFO_BASE:
        // Base and size are reported with the last frame's misreport shift and factor applied, not
        // as announced.
        return copyValue<void *>(b->base + b->baseShift, INFO_DATATYPE_PTR, type, buffer, size);
    case BUFFER_INFO_SIZE:
        return copyValue<size_t>(b->size * b->sizeFactor, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_USER_PTR:
        return copyValue<void *>(b->user, INFO_DATATYPE_PTR, type, buffer, size);
    // Both timestamp queries return the same nanosecond value.
    case BUFFER_INFO_TIMESTAMP:
    case BUFFER_INFO_TIMESTAMP_NS:
        return copyValue<uint64_t>(b->timestampNs, INFO_DATATYPE_UINT64, type, buffer, size);
    case BUFFER_INFO_NEW_DATA:
        return copyValue<bool8_t>(b->newData, INFO_DATATYPE_BOOL8, type, buffer, size);
    case BUFFER_INFO_IS_QUEUED:
        return copyValue<bool8_t>(queued, INFO_DATATYPE_BOOL8, type, buffer, size);
    case BUFFER_INFO_IS_ACQUIRING:
        return copyValue<bool8_t>(b->state == Buffer::State::Acquiring, INFO_DATATYPE_BOOL8, type,
                                  buffer, size);
    case BUFFER_INFO_IS_INCOMPLETE:
        return copyValue<bool8_t>(b->incomplete, INFO_DATATYPE_BOOL8, type, buffer, size);
    case BUFFER_INFO_TLTYPE:
        if (type)
            *type = INFO_DATATYPE_STRING;
        return copyString(m_tlType, buffer, size);
    case BUFFER_INFO_SIZE_FILLED:
        return copyValue<size_t>(b->filled, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_WIDTH:
        return copyValue<size_t>(b->image.width, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_HEIGHT:
        return copyValue<size_t>(b->image.height, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_XOFFSET:
        return copyValue<size_t>(b->image.offsetX, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_YOFFSET:
        return copyValue<size_t>(b->image.offsetY, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_XPADDING:
    case BUFFER_INFO_YPADDING:
    case BUFFER_INFO_IMAGEOFFSET:
        return copyValue<size_t>(0, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_FRAMEID:
        return copyValue<uint64_t>(b->image.frameId, INFO_DATATYPE_UINT64, type, buffer, size);
    case BUFFER_INFO_IMAGEPRESENT:
        return copyValue<bool8_t>(b->filled > 0, INFO_DATATYPE_BOOL8, type, buffer, size);
    case BUFFER_INFO_PAYLOADTYPE:
        return copyValue<size_t>(PAYLOAD_TYPE_IMAGE, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_PIXELFORMAT:
        return copyValue<uint64_t>(b->image.pixelFormat, INFO_DATATYPE_UINT64, type, buffer, size);
    case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
        return copyValue<uint64_t>(PIXELFORMAT_NAMESPACE_PFNC_32BIT, INFO_DATATYPE_UINT64, type,
                                   buffer, size);
    case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
        return copyValue<size_t>(deliveredLines(*b), INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_PIXEL_ENDIANNESS:
        return copyValue<int32_t>(PIXELENDIANNESS_LITTLE, INFO_DATATYPE_INT32, type, buffer, size);
    case BUFFER_INFO_DATA_SIZE:
        return copyValue<size_t>(b->dataSize, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
        // dataSize and the reported size both carry sizeFactor, so this is true only when the
        // frame did not fit, e.g. an 800-byte buffer for a 1000-byte frame.
        return copyValue<bool8_t>(b->dataSize > b->size * b->sizeFactor, INFO_DATATYPE_BOOL8, type,
                                  buffer, size);
    case BUFFER_INFO_CONTAINS_CHUNKDATA:
        return copyValue<bool8_t>(0, INFO_DATATYPE_BOOL8, type, buffer, size);
    default:
        return GC_ERR_INVALID_PARAMETER;
    }
}

GC_ERROR Stream::partCount(void *handle, uint32_t *count)
{
    std::lock_guard<std::mutex> lock(*mutex);
    Buffer *b = findBuffer(handle);
    if (!b)
        return GC_ERR_INVALID_HANDLE;
    if (!count)
        return GC_ERR_INVALID_PARAMETER;
    *count = partsOf(*b);
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::partInfo(void *handle, uint32_t part, int32_t cmd, INFO_DATATYPE *type,
                          void *buffer, size_t *size)
{
    std::lock_guard<std::mutex> lock(*mutex);
    Buffer *b = findBuffer(handle);
    if (!b)
        return GC_ERR_INVALID_HANDLE;
    // The only valid part is 0, and only while the buffer holds data.
    if (part >= partsOf(*b))
        return GC_ERR_INVALID_INDEX;
    switch (cmd) {
    case BUFFER_PART_INFO_BASE:
        return copyValue<void *>(b->base + b->baseShift, INFO_DATATYPE_PTR, type, buffer, size);
    case BUFFER_PART_INFO_DATA_SIZE:
        // The part's size is the bytes filled, not the buffer size.
        return copyValue<size_t>(b->filled, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_PART_INFO_DATA_TYPE:
        return copyValue<size_t>(PART_DATATYPE_2D_IMAGE, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_PART_INFO_DATA_FORMAT:
        return copyValue<uint64_t>(b->image.pixelFormat, INFO_DATATYPE_UINT64, type, buffer, size);
    case BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE:
        return copyValue<uint64_t>(PIXELFORMAT_NAMESPACE_PFNC_32BIT, INFO_DATATYPE_UINT64, type,
                                   buffer, size);
    case BUFFER_PART_INFO_WIDTH:
        return copyValue<size_t>(b->image.width, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_PART_INFO_HEIGHT:
        return copyValue<size_t>(b->image.height, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_PART_INFO_XOFFSET:
        return copyValue<size_t>(b->image.offsetX, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_PART_INFO_YOFFSET:
        return copyValue<size_t>(b->image.offsetY, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_PART_INFO_XPADDING:
        return copyValue<size_t>(0, INFO_DATATYPE_SIZET, type, buffer, size);
    case BUFFER_PART_INFO_SOURCE_ID:
        return copyValue<uint64_t>(0, INFO_DATATYPE_UINT64, type, buffer, size);
    case BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT:
        return copyValue<size_t>(deliveredLines(*b), INFO_DATATYPE_SIZET, type, buffer, size);
    default:
        return GC_ERR_INVALID_PARAMETER;
    }
}

} // namespace simcam
