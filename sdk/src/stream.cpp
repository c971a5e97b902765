/*
 * Wraps one GenTL data stream for the SDK's C interface: StreamModule announces, queues and
 * revokes buffers through the producer's DS calls, starts and stops acquisition, and waits for
 * new-buffer events in slices of WaitSlice so that a stop, the stream going away or the deadline
 * ends a wait. Each delivered buffer goes through describe, which checks the image against the
 * announced memory; a frame that does not fit is counted as dropped, put back in the queue and may
 * become a record in the AcquisitionEvents ring, which AcquisitionEvents::wait hands out. m_mutex
 * guards the buffer list, the counters and most producer queue calls, while DSStopAcquisition and
 * EventGetData run outside it. The C functions at the end find handles in the registry through
 * onStream and onBuffer, run their work shielded, and accept a buffer only when it belongs to the
 * stream given with it.
 */
#include "stream.h"

#include "guard.h"
#include "image.h"
#include "text.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace trelvik {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting thread looks whether its stream or event went away.
constexpr auto WaitSlice = std::chrono::milliseconds(100);

// What EventGetData gives for EVENT_NEW_BUFFER.
struct NewBufferData {
    // The producer's handle of the delivered buffer; the buffer is looked up by userPointer
    // instead.
    gentl::BUFFER_HANDLE buffer;
    // The private pointer passed when the buffer was announced, which is the buffer's registry
    // handle.
    void *userPointer;
};

// Reads one numeric buffer info field; true only when the producer answers with success, and value
// is left untouched otherwise.
template <class T>
bool bufferValue(const gentl::Api &api, gentl::DS_HANDLE ds, gentl::BUFFER_HANDLE buffer,
                 gentl::BUFFER_INFO_CMD cmd, T &value)
{
    return queryValue(
               [&](gentl::INFO_DATATYPE *type, void *data, size_t *size) {
                   return api.DSGetBufferInfo(ds, buffer, cmd, type, data, size);
               },
               value)
        == gentl::GC_ERR_SUCCESS;
}

// The same for a stream info field through DSGetInfo; value is untouched when the producer does
// not answer.
template <class T>
bool streamValue(const gentl::Api &api, gentl::DS_HANDLE ds, gentl::STREAM_INFO_CMD cmd, T &value)
{
    return queryValue([&](gentl::INFO_DATATYPE *type, void *data,
                          size_t *size) { return api.DSGetInfo(ds, cmd, type, data, size); },
                      value)
        == gentl::GC_ERR_SUCCESS;
}

// Bytes of an image of this format: the displayable formats exactly, others by the
// bits a pixel that the code carries (0 when it carries none).
uint64_t imageBytesOf(uint64_t format, uint64_t width, uint64_t height)
{
    PixelLayout layout;
    if (describePixelFormat(format, layout))
        return imageBytes(layout, width, height);
    // Bits 16 to 23 of a standard pixel-format code give its bits a pixel, as the GenICam pixel
    // format naming lays them out.
    const uint64_t bits = (standardPixelFormat(format) >> 16) & 0xFF;
    uint64_t pixels = 0;
    // An overflowing size answers 0, which callers treat as unknown; the pixel cap keeps
    // pixels*bits within 64 bits for up to 64 bits a pixel.
    if (__builtin_mul_overflow(width, height, &pixels) || pixels > UINT64_MAX / 64)
        return 0;
    // Rounds up to whole bytes: 3 pixels of 12 bits are 36 bits, and (36+7)/8 gives 5 bytes.
    return (pixels * bits + 7) / 8;
}

} // namespace

// ----------------------------------------------------------------- acquisition events --

void AcquisitionEvents::push(int32_t signal, uint64_t imageId, uint64_t timestamp)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Records are kept only while events are registered; an unregistered push returns before
        // the notify, so nobody is woken.
        if (!m_registered)
            return;
        ZR_EVENT_DS_ACQUISITION_DATA record{};
        record.signalType = signal;
        // The record's id is 32 bits, so a larger frame id keeps only its low 32 bits.
        record.imageId = uint32_t(imageId);
        record.timestamp = timestamp;
        // A full ring drops its oldest record so the newest are kept: with a ring of 4 holding 4
        // from m_first 2, m_first becomes 3 and the new record goes to slot (3+3)%4 = 2.
        if (m_count == m_ring.size()) {
            m_first = (m_first + 1) % m_ring.size();
            --m_count;
        }
        m_ring[(m_first + m_count) % m_ring.size()] = record;
        ++m_count;
    }
    // Notified after the lock is released; one record is enough for one waiter.
    m_changed.notify_one();
}

// Hands out the oldest record, waiting up to timeoutMs. A kill, alive turning false or
// registration being withdrawn ends it with ZR_ERR_ABORT.
ZR_RESULT AcquisitionEvents::wait(ZR_EVENT_DS_ACQUISITION_DATA *record, uint32_t timeoutMs,
                                  const std::atomic<bool> &alive)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiters;
    ZR_RESULT code = ZR_ERR_TIMEOUT;
    for (;;) {
        // Looked at before the ring, so a kill ends the wait even while records are pending;
        // clearing m_killed lets the next wait run normally.
        if (m_killed || !alive || !m_registered) {
            m_killed = false;
            code = ZR_ERR_ABORT;
            break;
        }
        if (m_count > 0) {
            *record = m_ring[m_first];
            m_first = (m_first + 1) % m_ring.size();
            --m_count;
            code = ZR_ERR_SUCCESS;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        // Waits at most one slice, so a change of alive is seen within WaitSlice even when nobody
        // notifies; a spurious wakeup just goes round the loop.
        m_changed.wait_until(lock, std::min(deadline, now + WaitSlice));
    }
    --m_waiters;
    return code;
}

// notify_all wakes every waiter, yet only the first to see m_killed ends with ZR_ERR_ABORT, since
// it clears the flag.
void AcquisitionEvents::kill()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_killed = true; // ends the pending wait, or the next one
    }
    m_changed.notify_all();
}

// Drops every pending record; registration and a pending kill stay as they are.
void AcquisitionEvents::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_first = m_count = 0;
}

// Either way the ring starts empty and a pending kill is forgotten; waking everyone lets a waiter
// see registration withdrawn and end with ZR_ERR_ABORT.
void AcquisitionEvents::setRegistered(bool registered)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_registered = registered;
        m_killed = false;
        m_first = m_count = 0;
    }
    m_changed.notify_all();
}

// Changes no state and takes no lock: waiters wake to look again at alive and the flags.
void AcquisitionEvents::wakeAll() { m_changed.notify_all(); }

// ---------------------------------------------------------------------- the stream ----

StreamModule::StreamModule(std::shared_ptr<Producer> producer, gentl::DS_HANDLE ds,
                           std::shared_ptr<Module> device)
    : Module(Kind::Stream, std::move(producer), ds, device, device->connection())
{}

// Stops a running acquisition, discards every buffer from the pools, revokes each announced
// buffer, unregisters the event and closes; the producer's answers are ignored so that no failure
// keeps the stream open.
StreamModule::~StreamModule()
{
    const gentl::Api &gc = api();
    // KILL ends the acquisition at once instead of letting frames in progress finish.
    if (m_acquiring)
        gc.DSStopAcquisition(ds(), gentl::ACQ_STOP_FLAGS_KILL);
    gc.DSFlushQueue(ds(), gentl::ACQ_QUEUE_ALL_DISCARD);
    for (const auto &buffer : m_buffers)
        gc.DSRevokeBuffer(ds(), buffer->gentl, nullptr, nullptr);
    if (m_newBuffer)
        gc.GCUnregisterEvent(ds(), gentl::EVENT_NEW_BUFFER);
    gc.DSClose(ds());
}

ZR_RESULT StreamModule::open()
{
    // The new-buffer event is registered first, as waitForBuffer reads nothing else; success with
    // a null event handle counts as failure.
    const gentl::GC_ERROR err = api().GCRegisterEvent(ds(), gentl::EVENT_NEW_BUFFER, &m_newBuffer);
    if (err != gentl::GC_ERR_SUCCESS || !m_newBuffer) {
        // Cleared so the destructor does not unregister an event that was never registered.
        m_newBuffer = nullptr;
        return err != gentl::GC_ERR_SUCCESS ? err : ZR_ERR_ERROR;
    }
    const ZR_RESULT code = loadNodeMap();
    // The frames the SDK takes back are lost to the caller as much as the producer's.
    if (code == ZR_ERR_SUCCESS && nodeMap())
        nodeMap()->addToInteger("StreamLostFrameCount",
                                [this] { return (long long)m_lost.load(); });
    return code;
}

ZR_RESULT StreamModule::info(ZR_STREAM_INFO *info)
{
    // Every field is what the producer answers; one it does not answer stays 0.
    *info = ZR_STREAM_INFO{};
    const gentl::Api &gc = api();
    std::string text;
    if (queryText(
            [&](gentl::INFO_DATATYPE *type, void *data, size_t *size) {
                return gc.DSGetInfo(ds(), gentl::STREAM_INFO_ID, type, data, size);
            },
            text)
        == gentl::GC_ERR_SUCCESS)
        copyText(info->id, text);
    if (queryText(
            [&](gentl::INFO_DATATYPE *type, void *data, size_t *size) {
                return gc.DSGetInfo(ds(), gentl::STREAM_INFO_TLTYPE, type, data, size);
            },
            text)
        == gentl::GC_ERR_SUCCESS)
        copyText(info->tlType, text);
    // Frames the SDK took back were delivered by the producer, not to the caller.
    uint64_t value = 0;
    if (streamValue(gc, ds(), gentl::STREAM_INFO_NUM_DELIVERED, value))
        info->numDelivered = value - std::min<uint64_t>(value, m_dropped);
    // Reset because a failed read leaves value as it was; an unanswered underrun count then
    // reports only the SDK's own losses.
    value = 0;
    streamValue(gc, ds(), gentl::STREAM_INFO_NUM_UNDERRUN, value);
    info->numUnderrun = value + m_lost;
    if (streamValue(gc, ds(), gentl::STREAM_INFO_NUM_ANNOUNCED, value))
        info->numAnnounced = value;
    if (streamValue(gc, ds(), gentl::STREAM_INFO_NUM_QUEUED, value))
        info->numQueued = value;
    if (streamValue(gc, ds(), gentl::STREAM_INFO_NUM_AWAIT_DELIVERY, value))
        info->numAwaitDelivery = value;
    gentl::bool8_t flag = 0;
    if (streamValue(gc, ds(), gentl::STREAM_INFO_IS_GRABBING, flag))
        info->isGrabbing = flag ? 1 : 0;
    size_t payload = 0;
    // When the stream tells its payload size, definesPayloadSize comes from the stream too and the
    // camera is not asked.
    if (streamValue(gc, ds(), gentl::STREAM_INFO_PAYLOAD_SIZE, payload)) {
        info->payloadSize = payload;
        flag = 0;
        if (streamValue(gc, ds(), gentl::STREAM_INFO_DEFINES_PAYLOADSIZE, flag))
            info->definesPayloadSize = flag ? 1 : 0;
        return ZR_ERR_SUCCESS;
    }
    // A stream that does not tell its payload size leaves it to the camera's feature.
    long long camera = 0;
    // A camera answer of 0 or below counts as no answer.
    if (cameraPayloadSize(&camera) != ZR_ERR_SUCCESS || camera <= 0)
        return ZR_ERR_NOT_AVAILABLE;
    info->payloadSize = uint64_t(camera);
    info->definesPayloadSize = 0;
    return ZR_ERR_SUCCESS;
}

ZR_RESULT StreamModule::cameraPayloadSize(long long *size) const
{
    // The camera is reached through the parent device's weak remote link; a parent that is not a
    // DeviceModule, a remote device that is gone or one without a node map answers NOT_AVAILABLE.
    const auto *device = dynamic_cast<const DeviceModule *>(parent().get());
    const std::shared_ptr<Module> remote = device ? device->remote.lock() : nullptr;
    if (!remote || !remote->nodeMap())
        return ZR_ERR_NOT_AVAILABLE;
    return remote->nodeMap()->getInt("PayloadSize", size, false);
}

ZR_RESULT StreamModule::announce(void *memory, uint64_t size, void *user, void **handle)
{
    // Size 0 is refused, and so is a size that does not fit the size_t the producer takes.
    if (size == 0 || size > SIZE_MAX)
        return ZR_ERR_INVALID_PARAMETER;
    auto buffer = std::make_shared<StreamBuffer>();
    // The buffer holds its stream weakly (other code locks it), so an announced buffer does not
    // keep a closed stream alive.
    buffer->stream = std::static_pointer_cast<StreamModule>(shared_from_this());
    buffer->user = user;
    buffer->memory = memory;
    buffer->size = size;
    // The registry handle is the producer's private pointer: a delivery names the buffer
    // by it, and a revoked buffer is simply not found.
    void *key = addOwned(buffer);
    if (!key)
        return ZR_ERR_INVALID_HANDLE; // the stream closed meanwhile
    // Held while the producer announces and the buffer joins m_buffers, so other locked calls see
    // both change together.
    std::lock_guard<std::mutex> lock(m_mutex);
    const gentl::GC_ERROR err = memory
        ? api().DSAnnounceBuffer(ds(), memory, size_t(size), key, &buffer->gentl)
        : api().DSAllocAndAnnounceBuffer(ds(), size_t(size), key, &buffer->gentl);
    if (err != gentl::GC_ERR_SUCCESS || !buffer->gentl) {
        // A failed announce undoes the handle in both places; the key given to the producer is
        // never handed out again.
        disown(key);
        registry().remove(key);
        return err != gentl::GC_ERR_SUCCESS ? err : ZR_ERR_ERROR;
    }
    // m_buffers is what the destructor revokes.
    m_buffers.push_back(buffer);
    *handle = key;
    return ZR_ERR_SUCCESS;
}

ZR_RESULT StreamModule::revoke(const std::shared_ptr<StreamBuffer> &buffer, void **memory,
                               void **user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    void *base = nullptr;
    // The first attempt does not flush, so a buffer that can be revoked at once leaves the other
    // buffers in their pools.
    gentl::GC_ERROR err = api().DSRevokeBuffer(ds(), buffer->gentl, &base, nullptr);
    // The retry is made only when not acquiring, because it discards every buffer from the pools.
    if (err != gentl::GC_ERR_SUCCESS && !m_acquiring) {
        // Still queued (a start that failed leaves its buffers in the input pool):
        // take every buffer out of the pools, then revoke.
        api().DSFlushQueue(ds(), gentl::ACQ_QUEUE_ALL_DISCARD);
        err = api().DSRevokeBuffer(ds(), buffer->gentl, &base, nullptr);
    }
    if (err != gentl::GC_ERR_SUCCESS)
        return err;
    // List, ownership and registry change only after the producer let go, so a failed revoke
    // leaves the buffer fully usable.
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
    disown(buffer->handle());
    registry().remove(buffer->handle());
    // Both outputs are optional; memory gets the base the producer reports, which for a
    // producer-allocated buffer is the producer's memory.
    if (memory)
        *memory = base;
    if (user)
        *user = buffer->user;
    return ZR_ERR_SUCCESS;
}

ZR_RESULT StreamModule::queue(const std::shared_ptr<StreamBuffer> &buffer)
{
    // GenTL allows queueing from several threads; the lock keeps the buffer list still
    // while a revoke or a delivery looks at it.
    std::lock_guard<std::mutex> lock(m_mutex);
    return api().DSQueueBuffer(ds(), buffer->gentl);
}

ZR_RESULT StreamModule::flush(int32_t operation)
{
    // Only operations from ACQ_QUEUE_INPUT_TO_OUTPUT to ACQ_QUEUE_ALL_DISCARD reach the producer;
    // any other answers INVALID_PARAMETER.
    if (operation < gentl::ACQ_QUEUE_INPUT_TO_OUTPUT || operation > gentl::ACQ_QUEUE_ALL_DISCARD)
        return ZR_ERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(m_mutex);
    return api().DSFlushQueue(ds(), operation);
}

ZR_RESULT StreamModule::start(int32_t flags, uint64_t frameCount)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The producer starts and every per-acquisition counter resets under one lock, so a frame
        // counted by describe falls wholly before or after the start.
        const gentl::GC_ERROR err = api().DSStartAcquisition(ds(), flags, frameCount);
        if (err != gentl::GC_ERR_SUCCESS)
            return err;
        m_acquiring = true;
        // A stop no wait has reported yet is forgotten, so it does not abort the new acquisition.
        m_stopPending = false;
        // Only grows; waitForStartOrStop ends when it changes.
        ++m_starts;
        m_dropped = 0;
        m_lost = 0;
        m_deliveredSinceStart = false;
        m_unseenDrops = 0;
        m_emptyReported = false;
    }
    m_startedOrStopped.notify_all();
    return ZR_ERR_SUCCESS;
}

ZR_RESULT StreamModule::stop(int32_t flags)
{
    // Not under the lock: a producer may wait for a delivery in progress to finish.
    const gentl::GC_ERROR err = api().DSStopAcquisition(ds(), flags);
    // A stop that failed did not happen: no wait is ended for it.
    if (err != gentl::GC_ERR_SUCCESS)
        return err;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_stopPending is taken by the next waitForBuffer, which answers ZR_ERR_ABORT once.
        m_acquiring = false;
        m_stopPending = true;
        // A wait that begins after this sees m_stopPending before it counts itself in m_waiting,
        // so none is missed between the two.
        waiting = m_waiting > 0;
    }
    m_startedOrStopped.notify_all();
    // The standard way to end a wait in EventGetData at once. The pending flag is what
    // the wait reports, so a producer whose kill is lost when it comes just before the
    // wait, or that has no kill, still ends the wait within one slice.
    if (waiting && api().EventKill)
        api().EventKill(m_newBuffer);
    return ZR_ERR_SUCCESS;
}

// Blocks until another start, a stop, the stream going away, or until; a stop already pending ends
// it at once.
void StreamModule::waitForStartOrStop(Clock::time_point until)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Captured under the lock, so any start made after this call begins ends the wait.
    const uint64_t starts = m_starts;
    m_startedOrStopped.wait_until(
        lock, until, [&] { return m_starts != starts || m_stopPending || !alive(); });
}

// Reads the delivered buffer's info from the producer and checks the image against the announced
// memory; true fills buffer.info, false drops the frame, and *report says whether that drop
// becomes an acquisition event.
bool StreamModule::describe(StreamBuffer &buffer, bool *incomplete, uint64_t *frameId, bool *report)
{
    *report = true;
    const gentl::Api &gc = api();
    gentl::bool8_t flag = 0;
    *incomplete =
        bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_IS_INCOMPLETE, flag) && flag;
    void *base = nullptr;
    size_t capacity = 0, filled = 0, offset = 0, width = 0, height = 0;
    uint64_t format = 0, timestamp = 0;
    *frameId = 0;
    bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_BASE, base);
    bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_SIZE, capacity);
    const bool knowsFilled =
        bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_SIZE_FILLED, filled);
    bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_IMAGEOFFSET, offset);
    bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_WIDTH, width);
    bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_HEIGHT, height);
    bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_PIXELFORMAT, format);
    bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_FRAMEID, *frameId);
    bufferValue(gc, ds(), buffer.gentl, gentl::BUFFER_INFO_TIMESTAMP, timestamp);
    // The producer's word on the buffer holds only within what was announced.
    const bool moved = buffer.memory && base != buffer.memory;
    // A producer size above what was announced is cut down: a claim of 8 MB on a 4 MB announce
    // gives a capacity of 4 MB.
    capacity = size_t(std::min<uint64_t>(capacity, buffer.size));

    _ZR_BUFFER_INFO info{};
    info.width = width;
    info.height = height;
    info.pixelFormat = format;
    info.imageId = *frameId;
    info.timestamp = timestamp;
    // An unknown format gives 0; the filled size, else the capacity, is then taken as the image,
    // e.g. 5000 filled of 8192 gives 5000 bytes.
    uint64_t bytes = imageBytesOf(format, width, height);
    if (bytes == 0)
        bytes = knowsFilled ? filled : capacity;
    // The image must lie within the buffer, and within what was filled.
    const bool fits = base && !moved && width && height && offset <= capacity
        && bytes <= capacity - offset && (!knowsFilled || filled >= offset + bytes);
    if (*incomplete || !fits) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a complete frame of zero width or height counts as empty; incomplete frames are
        // dropped without a log line.
        const bool empty = !*incomplete && (width == 0 || height == 0);
        if (empty) {
            // A camera that sends such frames sends them all: said once per acquisition.
            *report = !m_emptyReported;
            if (!m_emptyReported)
                logLine(ZR_LOG_WARNING,
                        "Frame %llu dropped: the producer gives its image a %s of 0 (%zux%zu); "
                        "said once per acquisition",
                        (unsigned long long)*frameId, height == 0 ? "height" : "width", width,
                        height);
            m_emptyReported = true;
        } else if (moved && !*incomplete) {
            logLine(ZR_LOG_WARNING,
                    "Frame %llu dropped: the producer places it at %p, not in its buffer at %p",
                    (unsigned long long)*frameId, base, buffer.memory);
        } else if (!*incomplete) {
            logLine(ZR_LOG_WARNING,
                    "Frame %llu dropped: %zux%zu format 0x%llx (%llu bytes at %zu) does not fit "
                    "its buffer of %zu bytes (%zu filled)",
                    (unsigned long long)*frameId, width, height, (unsigned long long)format,
                    (unsigned long long)bytes, offset, capacity, filled);
        }
        // Cleared so bufferInfo answers NO_DATA for a dropped frame instead of handing out an
        // earlier image.
        buffer.info = _ZR_BUFFER_INFO{};
        // Counted under m_mutex, which countFrame needs.
        countFrame(false, *frameId);
        return false;
    }
    // Points at the image within the producer's base, offset bytes in.
    info.imageData = static_cast<uint8_t *>(base) + offset;
    info.imageSize = bytes;
    std::lock_guard<std::mutex> lock(m_mutex);
    buffer.info = info;
    countFrame(true, *frameId);
    return true;
}

// Runs under m_mutex. Drops count as lost only as far as the ids show a gap: after frame 10 and
// two drops, frame 13 adds 2 to m_lost, while frame 12 adds only 1.
void StreamModule::countFrame(bool delivered, uint64_t imageId)
{
    if (!delivered) {
        ++m_dropped;
        ++m_unseenDrops;
        return;
    }
    // A caller sees a gap where the id passes the one expected; the first frame after a
    // start shows none, so frames taken back before it are not lost to the caller.
    if (m_deliveredSinceStart && imageId > m_nextImageId)
        m_lost += std::min(m_unseenDrops, imageId - m_nextImageId);
    m_deliveredSinceStart = true;
    m_nextImageId = imageId + 1;
    m_unseenDrops = 0;
}

// Returns the next usable buffer, waiting in slices of at most WaitSlice. ABORT when the stream
// went away or a stop is pending, TIMEOUT at the deadline; a dropped frame is requeued and the
// wait goes on.
ZR_RESULT StreamModule::waitForBuffer(void **user, void **handle, uint32_t timeoutMs)
{
    const gentl::Api &gc = api();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool strayKill = false;
    for (;;) {
        if (!alive())
            return ZR_ERR_ABORT;
        const auto now = Clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Taken once: the wait that sees a stop answers ABORT, and the next wait runs
            // normally.
            if (m_stopPending) {
                m_stopPending = false;
                return ZR_ERR_ABORT;
            }
            if (now >= deadline)
                return ZR_ERR_TIMEOUT;
            // Counted under the lock, so stop sees this wait and kills the event.
            ++m_waiting;
        }
        const auto slice = std::min<Clock::duration>(deadline - now, WaitSlice);
        NewBufferData data{};
        size_t size = sizeof data;
        const gentl::GC_ERROR err = gc.EventGetData(
            m_newBuffer, &data, &size,
            uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_waiting;
        }
        // The loop then checks the deadline and a pending stop.
        if (err == gentl::GC_ERR_TIMEOUT)
            continue;
        // A kill without a stop behind it was meant for an earlier wait (a producer may
        // keep a kill for the next wait): wait again at once, but only once.
        if (err == gentl::GC_ERR_ABORT && !strayKill) {
            strayKill = true;
            continue;
        }
        if (err != gentl::GC_ERR_SUCCESS) {
            // Stopped or failing: block for the rest of this slice instead of answering
            // at once, so that a caller's retry loop never spins.
            waitForStartOrStop(Clock::now() + slice);
            continue;
        }
        strayKill = false;
        // The user pointer is the registry handle from announce: a revoked buffer is not found,
        // and one of another stream is skipped.
        auto buffer = registry().get<StreamBuffer>(data.userPointer);
        if (!buffer || buffer->stream.lock().get() != this)
            continue; // revoked meanwhile
        bool incomplete = false;
        uint64_t frameId = 0;
        bool report = true;
        // A frame describe refuses goes back to the producer's queue at once, so the buffer stays
        // in the acquisition; the queue answer is not checked.
        if (!describe(*buffer, &incomplete, &frameId, &report)) {
            if (report)
                m_events.push(incomplete ? SignalFrameIncomplete : SignalFrameAbandoned, frameId,
                              0);
            queue(buffer);
            continue;
        }
        // Only complete, fitting frames are signalled as completed, with the id and timestamp
        // describe stored.
        m_events.push(SignalFrameCompleted, buffer->info.imageId, buffer->info.timestamp);
        *user = buffer->user;
        *handle = buffer->handle();
        return ZR_ERR_SUCCESS;
    }
}

ZR_RESULT StreamModule::bufferInfo(const std::shared_ptr<StreamBuffer> &buffer,
                                   _ZR_BUFFER_INFO *info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // imageData is null from announce until describe accepts a frame, and again after a later
    // frame was dropped.
    if (!buffer->info.imageData)
        return ZR_ERR_NO_DATA; // not delivered since it was announced
    *info = buffer->info;
    return ZR_ERR_SUCCESS;
}

} // namespace trelvik

// ----------------------------------------------------------------- the C functions ----

using namespace trelvik;

namespace {

std::shared_ptr<StreamModule> streamOf(void *handle)
{
    // moduleHandle refuses handles of other kinds; the cast then yields the stream module.
    auto object = moduleHandle(handle, {Kind::Stream});
    return object ? std::dynamic_pointer_cast<StreamModule>(object->module) : nullptr;
}

// A stream handle: body(StreamModule&).
template <class Body>
ZR_RESULT onStream(const char *function, void *handle, Body &&body,
                   ZR_RESULT quiet = ZR_ERR_SUCCESS)
{
    // A bad handle is logged as INVALID_HANDLE; quiet lets a caller name one answer of the body
    // that done is not to log, as the wait does with its timeout.
    return shielded(function, [&] {
        auto stream = streamOf(handle);
        if (!stream)
            return fail(function, ZR_ERR_INVALID_HANDLE);
        return done(function, body(*stream), quiet);
    });
}

// A buffer handle of a stream: body(StreamModule&, const std::shared_ptr<StreamBuffer>&).
template <class Body>
ZR_RESULT onBuffer(const char *function, void *stream, void *buffer, Body &&body)
{
    return onStream(function, stream, [&](StreamModule &module) -> ZR_RESULT {
        // The buffer must be live in the registry and belong to this stream; a buffer of another
        // stream answers INVALID_HANDLE.
        auto object = registry().get<StreamBuffer>(buffer);
        if (!object || object->stream.lock().get() != &module)
            return ZR_ERR_INVALID_HANDLE;
        return body(module, object);
    });
}

} // namespace

extern "C" {

ZR_API ZR_RESULT ZrDeviceGetStreamId(ZR_DEVICE_HANDLE device, uint32_t index, char *id,
                                     uint64_t *size)
{
    return onDevice(
        __func__, device, [&](const std::shared_ptr<ModuleHandle> &object) -> ZR_RESULT {
            if (!id || !size)
                return ZR_ERR_INVALID_PARAMETER;
            const auto &module = object->module;
            uint32_t count = 0;
            gentl::GC_ERROR err = module->api().DevGetNumDataStreams(module->port(), &count);
            if (err != gentl::GC_ERR_SUCCESS)
                return err;
            // Checked against the producer's count first, so an index past it answers
            // INVALID_INDEX instead of a producer error.
            if (index >= count)
                return ZR_ERR_INVALID_INDEX;
            char text[1024] = {};
            // Goes in as the size of text; the producer answers with the length of its id.
            size_t length = sizeof text;
            err = module->api().DevGetDataStreamID(module->port(), index, text, &length);
            if (err != gentl::GC_ERR_SUCCESS)
                return err;
            return copyId(id, size, fromBuffer(text, length));
        });
}

ZR_API ZR_RESULT ZrDeviceStreamOpen(ZR_DEVICE_HANDLE device, const char *streamId,
                                    ZR_STREAM_HANDLE *stream)
{
    return onDevice(
        __func__, device, [&](const std::shared_ptr<ModuleHandle> &object) -> ZR_RESULT {
            if (!streamId || !stream)
                return ZR_ERR_INVALID_PARAMETER;
            *stream = nullptr;
            return openInSession([&]() -> ZR_RESULT {
                const auto &deviceModule = object->module;
                gentl::DS_HANDLE ds = nullptr;
                const gentl::GC_ERROR err =
                    deviceModule->api().DevOpenDataStream(deviceModule->port(), streamId, &ds);
                if (err != gentl::GC_ERR_SUCCESS || !ds)
                    return err != gentl::GC_ERR_SUCCESS ? err : ZR_ERR_ERROR;
                auto module =
                    std::make_shared<StreamModule>(deviceModule->producer(), ds, deviceModule);
                // A failed open returns here; module then goes out of scope and its destructor
                // closes the producer's stream.
                if (const ZR_RESULT code = module->open())
                    return code;
                // Attached to the device before its handle is made; a device closed meanwhile
                // refuses it, and the destructor closes the stream.
                if (!deviceModule->addChild(module))
                    return ZR_ERR_INVALID_HANDLE; // the device closed meanwhile
                *stream = addModuleHandle(module);
                return *stream ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_HANDLE;
            });
        });
}

ZR_API ZR_RESULT ZrStreamGetInfo(ZR_STREAM_HANDLE stream, ZR_STREAM_INFO *info)
{
    return onStream(__func__, stream, [&](StreamModule &module) -> ZR_RESULT {
        return info ? module.info(info) : ZR_ERR_INVALID_PARAMETER;
    });
}

ZR_API ZR_RESULT ZrStreamClose(ZR_STREAM_HANDLE stream)
{
    return closeHandle(__func__, stream, Kind::Stream);
}

ZR_API ZR_RESULT ZrStreamAllocAndAnnounceBuffer(ZR_STREAM_HANDLE stream, uint32_t size,
                                                void *userPointer, ZR_BUFFER_HANDLE *buffer)
{
    return onStream(__func__, stream, [&](StreamModule &module) -> ZR_RESULT {
        if (!buffer)
            return ZR_ERR_INVALID_PARAMETER;
        *buffer = nullptr;
        // A null memory makes announce let the producer allocate.
        return module.announce(nullptr, size, userPointer, buffer);
    });
}

ZR_API ZR_RESULT ZrStreamAnnounceBuffer(ZR_STREAM_HANDLE stream, void *memory, uint32_t size,
                                        void *userPointer, ZR_BUFFER_HANDLE *buffer)
{
    return onStream(__func__, stream, [&](StreamModule &module) -> ZR_RESULT {
        // memory is required here, since a null one would make announce allocate.
        if (!memory || !buffer)
            return ZR_ERR_INVALID_PARAMETER;
        *buffer = nullptr;
        return module.announce(memory, size, userPointer, buffer);
    });
}

ZR_API ZR_RESULT ZrStreamRevokeBuffer(ZR_STREAM_HANDLE stream, ZR_BUFFER_HANDLE buffer,
                                      void **memory, void **userPointer)
{
    return onBuffer(__func__, stream, buffer,
                    [&](StreamModule &module, const std::shared_ptr<StreamBuffer> &object) {
                        return module.revoke(object, memory, userPointer);
                    });
}

ZR_API ZR_RESULT ZrStreamQueueBuffer(ZR_STREAM_HANDLE stream, ZR_BUFFER_HANDLE buffer)
{
    return onBuffer(__func__, stream, buffer,
                    [&](StreamModule &module, const std::shared_ptr<StreamBuffer> &object) {
                        return module.queue(object);
                    });
}

ZR_API ZR_RESULT ZrStreamFlushQueue(ZR_STREAM_HANDLE stream, int32_t operation)
{
    return onStream(__func__, stream,
                    [&](StreamModule &module) { return module.flush(operation); });
}

ZR_API ZR_RESULT ZrStreamAcquisitionStart(ZR_STREAM_HANDLE stream, int32_t flags,
                                          uint64_t frameCount)
{
    return onStream(__func__, stream,
                    [&](StreamModule &module) { return module.start(flags, frameCount); });
}

ZR_API ZR_RESULT ZrStreamAcquisitionStop(ZR_STREAM_HANDLE stream, int32_t flags)
{
    return onStream(__func__, stream, [&](StreamModule &module) { return module.stop(flags); });
}

ZR_API ZR_RESULT ZrStreamGetDroppedFrameCount(ZR_STREAM_HANDLE stream, uint64_t *count)
{
    return onStream(__func__, stream, [&](StreamModule &module) -> ZR_RESULT {
        if (!count)
            return ZR_ERR_INVALID_PARAMETER;
        *count = module.droppedFrames();
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrStreamWaitForNewBuffer(ZR_STREAM_HANDLE stream, void **userPointer,
                                          ZR_BUFFER_HANDLE *buffer, uint32_t timeoutMs)
{
    // A timeout is the normal answer of an idle stream: not logged.
    return onStream(
        __func__, stream,
        [&](StreamModule &module) -> ZR_RESULT {
            if (!userPointer || !buffer)
                return ZR_ERR_INVALID_PARAMETER;
            *userPointer = nullptr;
            *buffer = nullptr;
            return module.waitForBuffer(userPointer, buffer, timeoutMs);
        },
        ZR_ERR_TIMEOUT);
}

ZR_API ZR_RESULT ZrStreamBufferGetInfo(ZR_STREAM_HANDLE stream, ZR_BUFFER_HANDLE buffer,
                                       _ZR_BUFFER_INFO *info)
{
    return onBuffer(
        __func__, stream, buffer,
        [&](StreamModule &module, const std::shared_ptr<StreamBuffer> &object) -> ZR_RESULT {
            return info ? module.bufferInfo(object, info) : ZR_ERR_INVALID_PARAMETER;
        });
}

} // extern "C"
