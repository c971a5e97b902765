// Data streams and their buffers over GenTL, and the acquisition events the SDK makes
// from buffer delivery.
#pragma once

#include "module.h"

#include <Trelvik/Trelvik.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace trelvik {

class StreamModule;

// One announced buffer. Its handle is also the private pointer given to the producer,
// so a delivery names the buffer through the registry and a revoked one is not found.
class StreamBuffer : public Object
{
public:
    Kind kind() const override { return Kind::Buffer; }

    std::weak_ptr<StreamModule> stream;
    gentl::BUFFER_HANDLE gentl = nullptr;
    void *user = nullptr;
    // What was announced: the caller's memory (null when the producer allocated it) and
    // its size. A frame is delivered only within them, whatever the producer says.
    void *memory = nullptr;
    uint64_t size = 0;
    // Filled at delivery, under the stream's mutex.
    _ZR_BUFFER_INFO info{};
};

// Signal types of the data-stream acquisition event.
enum AcquisitionSignal : int32_t {
    SignalFrameCompleted = 1,
    SignalFrameAbandoned = 2,
    SignalFrameIncomplete = 7,
};

// Records of the data-stream acquisition event waiting for ZrEventWait: a ring that
// keeps the newest ones when nobody reads. Filled only while someone is registered.
class AcquisitionEvents
{
public:
    void push(int32_t signal, uint64_t imageId, uint64_t timestamp);
    // Waits until a record, a kill, the deadline or !alive. ZR_ERR_SUCCESS with record,
    // ZR_ERR_TIMEOUT, or ZR_ERR_ABORT (kill or closed).
    ZR_RESULT wait(ZR_EVENT_DS_ACQUISITION_DATA *record, uint32_t timeoutMs,
                   const std::atomic<bool> &alive);
    void kill();
    void flush();
    void setRegistered(bool registered);
    void wakeAll();

private:
    std::mutex m_mutex; // guards the members below
    std::condition_variable m_changed;
    std::array<ZR_EVENT_DS_ACQUISITION_DATA, 256> m_ring{};
    size_t m_first = 0;
    size_t m_count = 0;
    bool m_registered = false;
    bool m_killed = false;
    int m_waiters = 0;
};

class StreamModule : public Module
{
public:
    StreamModule(std::shared_ptr<Producer> producer, gentl::DS_HANDLE ds,
                 std::shared_ptr<Module> device);
    // Stops a running acquisition, revokes what is still announced and closes the stream.
    ~StreamModule() override;

    gentl::DS_HANDLE ds() const { return port(); }

    // Registers for new buffers and reads the stream's features.
    ZR_RESULT open();

    ZR_RESULT info(ZR_STREAM_INFO *info);
    ZR_RESULT announce(void *memory, uint64_t size, void *user, void **handle);
    ZR_RESULT revoke(const std::shared_ptr<StreamBuffer> &buffer, void **memory, void **user);
    ZR_RESULT queue(const std::shared_ptr<StreamBuffer> &buffer);
    ZR_RESULT flush(int32_t operation);
    ZR_RESULT start(int32_t flags, uint64_t frameCount);
    ZR_RESULT stop(int32_t flags);
    ZR_RESULT waitForBuffer(void **user, void **handle, uint32_t timeoutMs);
    ZR_RESULT bufferInfo(const std::shared_ptr<StreamBuffer> &buffer, _ZR_BUFFER_INFO *info);
    uint64_t droppedFrames() const { return m_dropped.load(); }

    AcquisitionEvents &acquisitionEvents() { return m_events; }

private:
    // Checks a filled buffer and describes it; false when the frame cannot be delivered,
    // with *report false when its drop is not to be reported again.
    bool describe(StreamBuffer &buffer, bool *incomplete, uint64_t *frameId, bool *report);
    // The camera's PayloadSize feature.
    ZR_RESULT cameraPayloadSize(long long *size) const;
    // Counts a frame taken back or delivered; called under m_mutex.
    void countFrame(bool delivered, uint64_t imageId);
    // Blocks until a start, a stop to report, the module's close or `until`.
    void waitForStartOrStop(std::chrono::steady_clock::time_point until);

    gentl::EVENT_HANDLE m_newBuffer = nullptr;
    AcquisitionEvents m_events;
    // Since the last start: frames the SDK took back (incomplete, or not fitting their
    // buffer), and those of them that showed as gaps in the ids it delivered. Only the
    // latter join the producer's lost-frame count, so that it never exceeds the gaps a
    // caller sees.
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_lost{0};

    std::mutex m_mutex; // guards the members below and every buffer's info
    std::condition_variable m_startedOrStopped;
    std::vector<std::shared_ptr<StreamBuffer>> m_buffers;
    bool m_acquiring = false;
    uint64_t m_starts = 0;
    // A stop that a buffer wait has not yet answered with ZR_ERR_ABORT; cleared by a start.
    bool m_stopPending = false;
    int m_waiting = 0; // threads inside the producer's EventGetData
    bool m_deliveredSinceStart = false;
    uint64_t m_nextImageId = 0;   // the id that follows the last delivered one
    uint64_t m_unseenDrops = 0;   // taken back since the last delivered frame
    bool m_emptyReported = false; // a frame without height or width was reported
};

} // namespace trelvik
