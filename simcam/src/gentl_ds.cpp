// The data stream's entry points: buffers and acquisition.
#include "gentl_call.h"

using namespace gentl;
using namespace simcam;

// Buffer handles are not addresses: each comes from the counter w.nextHandle, which moves up by
// 0x10 per announce, so a counter at 0x2000 gives this buffer 0x2000 and the next one 0x2010.
GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSAnnounceBuffer(void *hStream, void *base, size_t size,
                                                           void *user, void **phBuffer)
{
    ENTER("DSAnnounceBuffer");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    if (!base || !size || !phBuffer)
        return call(GC_ERR_INVALID_PARAMETER);
    // The counter moves on before announce runs, so a failed announce uses up that handle value
    // and it is never handed out.
    const uintptr_t handle = w.nextHandle;
    w.nextHandle += 0x10;
    // The final flag is false for caller-supplied memory; DSAllocAndAnnounceBuffer passes a null
    // base with true so that the stream allocates the memory.
    if (GC_ERROR err = stream->announce(handle, base, size, user, false))
        return call(err);
    *phBuffer = reinterpret_cast<void *>(handle);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSAllocAndAnnounceBuffer(void *hStream, size_t size,
                                                                   void *user, void **phBuffer)
{
    ENTER("DSAllocAndAnnounceBuffer");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    // There is no base pointer here, so only the size and the output pointer are checked.
    if (!size || !phBuffer)
        return call(GC_ERR_INVALID_PARAMETER);
    const uintptr_t handle = w.nextHandle;
    w.nextHandle += 0x10;
    if (GC_ERROR err = stream->announce(handle, nullptr, size, user, true))
        return call(err);
    *phBuffer = reinterpret_cast<void *>(handle);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSRevokeBuffer(void *hStream, void *hBuffer, void **base,
                                                         void **user)
{
    ENTER("DSRevokeBuffer");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    return call(stream->revoke(hBuffer, base, user));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSQueueBuffer(void *hStream, void *hBuffer)
{
    ENTER("DSQueueBuffer");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    // As in DSStopAcquisition, the producer mutex is released before the stream call, so queueing
    // runs without it.
    lock.unlock();
    return call(stream->queue(hBuffer));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSFlushQueue(void *hStream, int32_t operation)
{
    ENTER("DSFlushQueue");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    // Unlike queueing, flushing runs with the producer lock still held.
    return call(stream->flush(operation));
}

// The flags are ignored; count goes unchanged to Stream::start.
GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSStartAcquisition(void *hStream, int32_t /*flags*/,
                                                             uint64_t count)
{
    ENTER("DSStartAcquisition");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    // The lost-camera check is made while the producer lock is still held, before that lock is
    // released for start.
    if (stream->camera->lost)
        return call(GC_ERR_IO);
    lock.unlock();
    return call(stream->start(count));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSStopAcquisition(void *hStream, int32_t /*flags*/)
{
    ENTER("DSStopAcquisition");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    lock.unlock(); // the acquisition thread takes the producer mutex
    return call(stream->stop());
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSGetInfo(void *hStream, int32_t cmd, INFO_DATATYPE *type,
                                                    void *buffer, size_t *size)
{
    ENTER("DSGetInfo");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    // Whether any faults are configured is read under the lock; the injection check itself runs
    // after the unlock, keyed by call and command, so cmd 1 is looked up as "DSGetInfo 1".
    const bool faults = !w.faults.empty();
    lock.unlock();
    if (faults)
        if (GC_ERROR refused = w.injected("DSGetInfo " + std::to_string(cmd)))
            return call(refused);
    return call(stream->info(cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSGetBufferID(void *hStream, uint32_t index,
                                                        void **phBuffer)
{
    ENTER("DSGetBufferID");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    return call(stream->bufferId(index, phBuffer));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSGetBufferInfo(void *hStream, void *hBuffer, int32_t cmd,
                                                          INFO_DATATYPE *type, void *buffer,
                                                          size_t *size)
{
    ENTER("DSGetBufferInfo");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    // The buffer information queries release the producer lock before they reach the stream, as
    // the queue and acquisition calls do.
    lock.unlock();
    return call(stream->bufferInfo(hBuffer, cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSGetNumBufferParts(void *hStream, void *hBuffer,
                                                              uint32_t *count)
{
    ENTER("DSGetNumBufferParts");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    lock.unlock();
    return call(stream->partCount(hBuffer, count));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSGetBufferPartInfo(void *hStream, void *hBuffer,
                                                              uint32_t part, int32_t cmd,
                                                              INFO_DATATYPE *type, void *buffer,
                                                              size_t *size)
{
    ENTER("DSGetBufferPartInfo");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    lock.unlock();
    return call(stream->partInfo(hBuffer, part, cmd, type, buffer, size));
}

// The SINGLE_CHUNK_DATA array is never written; the call only validates the buffer handle, then
// reports zero chunks with GC_ERR_NO_DATA.
GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSGetBufferChunkData(void *hStream, void *hBuffer,
                                                               SINGLE_CHUNK_DATA *, size_t *count)
{
    ENTER("DSGetBufferChunkData");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    if (!count)
        return call(GC_ERR_INVALID_PARAMETER);
    void *base = nullptr;
    // The size starts at the width of a pointer so that the BUFFER_INFO_BASE value fits in base.
    size_t size = sizeof base;
    // A null type pointer asks for the value alone; any error, such as an unknown buffer handle,
    // is returned in place of GC_ERR_NO_DATA.
    if (GC_ERROR err = stream->bufferInfo(hBuffer, BUFFER_INFO_BASE, nullptr, &base, &size))
        return call(err);
    *count = 0; // frames carry no chunk data
    return call(GC_ERR_NO_DATA);
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSGetParentDev(void *hStream, void **phDevice)
{
    ENTER("DSGetParentDev");
    auto stream = findStream(w, hStream);
    if (!stream)
        return call(GC_ERR_INVALID_HANDLE);
    if (!phDevice)
        return call(GC_ERR_INVALID_PARAMETER);
    *phDevice = reinterpret_cast<void *>(stream->device);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DSClose(void *hStream)
{
    ENTER("DSClose");
    if (!findStream(w, hStream))
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::shared_ptr<Stream>> stopped;
    // The close follows the same collect-then-finish pattern as DevClose and IFClose.
    w.closeStream(reinterpret_cast<uintptr_t>(hStream), stopped);
    finishStreams(lock, stopped);
    return GC_ERR_SUCCESS;
}
