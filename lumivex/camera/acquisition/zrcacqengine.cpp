/*
 * Ties one data stream's SDK acquisition to a buffer manager and a producer and a consumer thread,
 * all made in the constructor and deleted in the destructor after Stop. Start locks the
 * transport-layer parameters, sizes and announces BufferCount buffers, starts the consumer, then
 * the producer, and only then the SDK acquisition; Stop tells the camera to stop, asks both
 * threads to exit, stops the SDK acquisition, joins and flushes. The producer receives filled
 * buffers through WaitForNewImage, and the frame-loss getters read stream features looked up once
 * here.
 */
#include "acquisition/zrcacqengine.h"

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcacqthreadconsumer.h"
#include "acquisition/zrcacqthreadproducer.h"
#include "logtrace.h"
#include "zrchandover.h"
#include "zrcutil.h"

#include <Trelvik/Trelvik.h>

#include <QVariant>

#include <cstring>

ZrCAcqEngine::ZrCAcqEngine(void *remoteDevice, void *stream, QObject *parent)
    : QObject(parent), _stream(stream), _remoteDevice(remoteDevice)
{
    // Made before the threads, which are both given it.
    _buffers = new ZrCAcqBufferManager(stream);
    _producer = new ZrCAcqThreadProducer(this, _buffers);
    _consumer = new ZrCAcqThreadConsumer(this, _buffers);
    // A handle stays null when the feature is absent; the getters then return
    // ZR_ERR_NOT_IMPLEMENTED.
    ZrFeatureGetByName(stream, "StreamLostFrameCount", &_lostFrameCountFeature);
    ZrFeatureGetByName(stream, "FrameLoss", &_frameLossFeature);
}

ZrCAcqEngine::~ZrCAcqEngine()
{
    // Stop joins both threads before the buffer manager they were given is deleted.
    Stop();
    delete _buffers;
    delete _consumer;
    delete _producer;
}

void ZrCAcqEngine::_lockTLParams(bool locked)
{
    // The remote device and the stream get the same value.
    const QVariant value(int(locked ? 1 : 0));
    ZrCUtil::SetFeatureValue(_remoteDevice, "TLParamsLocked", value, false);
    ZrCUtil::SetFeatureValue(_stream, "TLParamsLocked", value, false);
}

bool ZrCAcqEngine::Start(unsigned long long count)
{
    if (_running)
        return false;
    // Locked before buffers are announced and unlocked again on each failure path below.
    _lockTLParams(true);
    if (!_prepareAcquisition()) {
        _lockTLParams(false);
        logTrace(0x2, "%s Failed! _prepareAcquisition", "Start");
        return false;
    }
    // Frames queued in an earlier run must not reach this run's consumer.
    _buffers->ClearOutputBufferQueue();
    // Both threads run before the SDK acquisition starts, so the first filled buffer already has a
    // waiting producer.
    _consumer->start(QThread::HighestPriority);
    _producer->start(count, QThread::HighestPriority);
    const ZR_RESULT code = ZrStreamAcquisitionStart(_stream, 0, count);
    if (code == ZR_ERR_SUCCESS) {
        _running = true;
        return true;
    }
    logTrace(0x2, "%s Failed! ZrStreamAcquisitionStart:%d", "_startAcquisitionLocal", int(code));
    // Undone in reverse: unlock, stop the SDK so a producer blocked in its wait returns, then ask
    // both threads to exit and join them.
    _lockTLParams(false);
    ZrStreamAcquisitionStop(_stream, 0);
    _consumer->requestExit();
    _producer->requestExit();
    ZrCHandOver::Join(_consumer);
    ZrCHandOver::Join(_producer);
    return false;
}

bool ZrCAcqEngine::_prepareAcquisition()
{
    ZR_STREAM_INFO info;
    std::memset(&info, 0, sizeof info);
    unsigned long long payload = 0;
    // The payload comes from the stream info, else the stream's PayloadSize feature, else the
    // device's; e.g. no defined size and a stream feature of 0 falls through to the device, and a
    // device value of 0 or a failed read fails the start.
    if (ZrStreamGetInfo(_stream, &info) == ZR_ERR_SUCCESS && info.definesPayloadSize)
        payload = info.payloadSize;
    if (payload == 0) {
        QVariant value;
        long long size = 0;
        if (ZrCUtil::GetFeatureValue(_stream, "PayloadSize", value, false, false))
            size = value.toLongLong();
        if (size < 1) {
            value = QVariant();
            size = 0;
            if (ZrCUtil::GetFeatureValue(_remoteDevice, "PayloadSize", value, false, false))
                size = value.toLongLong();
            if (size <= 0)
                return false;
        }
        payload = (unsigned long long)size;
    }
    // The SDK takes 32-bit sizes; a larger payload cannot be announced.
    if (payload > 0xFFFFFFFFull)
        return false;
    // Buffers of an earlier run are revoked first so that Announce reuses them at the new size.
    _buffers->RevokeAll();
    if (!_buffers->Announce(BufferCount, (unsigned long)payload)) {
        logTrace(0x2, "%s Failed! Announce Buffer Failed!", "_prepareAcquisition");
        return false;
    }
    // QueueAll's result is not checked.
    _buffers->QueueAll();
    return true;
}

void ZrCAcqEngine::Stop()
{
    if (!_running)
        return;
    // The threads are asked to exit before the SDK stop, whose abort ends their waits;
    // WaitForNewImage reports it as ZR_ERR_ABORT.
    EnableRemoteAcquisition(false);
    _producer->requestExit();
    _consumer->requestExit();
    ZrStreamAcquisitionStop(_stream, 0);
    _lockTLParams(false);
    ZrCHandOver::Join(_producer);
    ZrCHandOver::Join(_consumer);
    // Flushed only after both joins, when no thread touches the stream queues any more.
    _buffers->FlushAll();
    _running = false;
}

bool ZrCAcqEngine::EnableRemoteAcquisition(bool start)
{
    return ZrCUtil::SetFeatureValue(_remoteDevice, start ? "AcquisitionStart" : "AcquisitionStop",
                                    QVariant(1), false);
}

void ZrCAcqEngine::PauseOnNextImage() { _producer->requestPauseOnNextImage(); }

void ZrCAcqEngine::Continue() { _producer->requestContinue(); }

bool ZrCAcqEngine::ContinueForOneImage(unsigned long long *lastHeld)
{
    // The number comes from requestOneImage; the result is that of waitForHandBack.
    const unsigned long long held = _producer->requestOneImage();
    if (lastHeld)
        *lastHeld = held;
    return _producer->waitForHandBack();
}

int ZrCAcqEngine::WaitForNewImage(ZrCAcqBuffer **buffer, unsigned int timeoutMs)
{
    void *user = nullptr;
    ZR_BUFFER_HANDLE handle = nullptr;
    const ZR_RESULT code = ZrStreamWaitForNewBuffer(_stream, &user, &handle, timeoutMs);
    // Success also needs a handle and user data; a success without them falls through to
    // ZR_ERR_ERROR.
    if (code == ZR_ERR_SUCCESS && handle && user) {
        auto *acqBuffer = static_cast<ZrCAcqBuffer *>(user);
        _ZR_BUFFER_INFO info;
        std::memset(&info, 0, sizeof info);
        // When the info cannot be read the buffer is still returned, its record unchanged.
        if (ZrStreamBufferGetInfo(_stream, handle, &info) != ZR_ERR_SUCCESS)
            logTrace(0x8, "%s ZrStreamBufferGetInfo Failed!", "WaitForNewImage");
        else
            acqBuffer->UpdateInfo(info);
        *buffer = acqBuffer;
        return ZR_ERR_SUCCESS;
    }
    if (code == ZR_ERR_TIMEOUT) {
        logTrace(0x8, "%s ZrStreamWaitForNewBuffer Timeout!", "WaitForNewImage");
        return ZR_ERR_TIMEOUT;
    }
    if (code == ZR_ERR_ABORT) // the acquisition stopped: the end of the wait, not a failure
        return ZR_ERR_ABORT;
    logTrace(0x8, "%s ZrStreamWaitForNewBuffer Error:%d!", "WaitForNewImage", int(code));
    return ZR_ERR_ERROR;
}

int ZrCAcqEngine::getImageLostCount(long long *count)
{
    if (!_frameLossFeature)
        return ZR_ERR_NOT_IMPLEMENTED;
    // count must not be null: it is written whenever the feature exists, whatever the result code.
    long long value = 0;
    const ZR_RESULT code = ZrFeatureGetValueInt64(_stream, _frameLossFeature, &value, false, false);
    *count = value;
    return code;
}

int ZrCAcqEngine::getDroppedFrameCount(unsigned long long *count)
{
    uint64_t value = 0;
    const ZR_RESULT code = ZrStreamGetDroppedFrameCount(_stream, &value);
    *count = value;
    return code;
}

int ZrCAcqEngine::getQueUnderrunCount(long long *count)
{
    if (!_lostFrameCountFeature)
        return ZR_ERR_NOT_IMPLEMENTED;
    long long value = 0;
    const ZR_RESULT code =
        ZrFeatureGetValueInt64(_stream, _lostFrameCountFeature, &value, false, false);
    *count = value;
    return code;
}
