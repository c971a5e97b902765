// A data stream: announced buffers, the input pool, the output queue (the queue
// of its new-buffer event) and the acquisition thread that fills buffers while
// both the stream and the camera acquire.
#pragma once

#include "world.h"

namespace simcam {

struct Buffer {
    enum class State { Announced, Queued, Acquiring, Output, Delivered };
    uintptr_t handle = 0;
    uint8_t *base = nullptr;
    size_t size = 0;
    void *user = nullptr;
    bool owned = false;
    State state = State::Announced;
    // Last fill.
    size_t filled = 0;
    size_t dataSize = 0;
    ImageSettings image;
    uint64_t timestampNs = 0;
    bool incomplete = false;
    bool newData = false;
    // What the buffer information misstates of the last fill (simcam_misreport_buffers).
    size_t sizeFactor = 1;
    ptrdiff_t baseShift = 0;
};

class Stream : public Object
{
public:
    Stream(std::shared_ptr<Camera> camera, const std::string &id, const std::string &tlType,
           uintptr_t device);
    ~Stream() override;

    Port port; // producer mutex
    const std::string id;
    const uintptr_t device;
    const std::shared_ptr<Camera> camera;
    const std::shared_ptr<std::mutex> mutex;
    std::condition_variable cv;
    std::shared_ptr<Event> newBuffer;

    // Calls with the stream mutex not held (the producer mutex may be held, except
    // for stop(), which joins the acquisition thread).
    gentl::GC_ERROR announce(uintptr_t handle, void *base, size_t size, void *user, bool owned);
    gentl::GC_ERROR revoke(void *handle, void **base, void **user);
    gentl::GC_ERROR queue(void *handle);
    gentl::GC_ERROR flush(int32_t operation);
    gentl::GC_ERROR start(uint64_t count);
    gentl::GC_ERROR stop();
    gentl::GC_ERROR bufferId(uint32_t index, void **handle);
    gentl::GC_ERROR info(int32_t cmd, gentl::INFO_DATATYPE *type, void *buffer, size_t *size);
    gentl::GC_ERROR bufferInfo(void *handle, int32_t cmd, gentl::INFO_DATATYPE *type, void *buffer,
                               size_t *size);
    // A filled buffer holds one part, its image; one never filled holds none.
    gentl::GC_ERROR partCount(void *handle, uint32_t *count);
    gentl::GC_ERROR partInfo(void *handle, uint32_t part, int32_t cmd, gentl::INFO_DATATYPE *type,
                             void *buffer, size_t *size);
    // Wakes the acquisition thread: the camera started, stopped or was lost.
    void wake();
    // Ends the stream: stops the thread, frees owned buffers, closes the event.
    void close();
    // Refreshes the counters shown by the stream's own features (producer mutex).
    void refreshFeatures();

private:
    void run();
    Buffer *findBuffer(void *handle);
    void discardOutput();

    // The picture, kept from one acquisition to the next so that a restart shows its
    // first frame at once; used by start() before the acquisition thread runs, then by
    // that thread only.
    FrameSource m_source;
    std::mutex m_control; // serialises start, stop and close
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    std::vector<Buffer *> m_input; // in queueing order; capacity for every announced buffer
    std::thread m_thread;
    bool m_grabbing = false;
    bool m_stopping = false;
    uint64_t m_toAcquire = 0;
    uint64_t m_acquired = 0;
    uint64_t m_nextFrameId = 1;
    uint64_t m_delivered = 0;
    uint64_t m_underrun = 0;
    uint64_t m_started = 0;
    uint64_t m_lost = 0;
    std::string m_tlType;
};

} // namespace simcam
