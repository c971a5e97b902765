#include "acquisition/zrcacqthreadproducer.h"

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcacqengine.h"
#include "acquisition/zrcacqthreadautosave.h"
#include "logtrace.h"
#include "zrchandover.h"

#include <algorithm>
#include <chrono>

namespace {
// Frames that wait in the SDK come at once; a short wait only tells there are none.
constexpr unsigned int DiscardWaitMs = 1;
} // namespace

ZrCAcqThreadProducer::ZrCAcqThreadProducer(ZrCAcqEngine *engine, ZrCAcqBufferManager *buffers,
                                           QObject *parent)
    : QThread(parent), _autoSave(new ZrCAcqThreadAutoSave(this)), _engine(engine), _buffers(buffers)
{
    setObjectName(QStringLiteral("acq-producer")); // the thread's name in profilers
    connect(_autoSave, &ZrCAcqThreadAutoSave::imageSaved, this, &ZrCAcqThreadProducer::imageSaved);
    connect(_autoSave, &ZrCAcqThreadAutoSave::saveFailed, this,
            &ZrCAcqThreadProducer::autoSaveFailed);
    // Queued: a series started again before this arrives is still running, and not ended.
    connect(_autoSave, &QThread::finished, this, [this] {
        if (!_autoSave->isRunning())
            emit autoSaveEnded();
    });
}

ZrCAcqThreadProducer::~ZrCAcqThreadProducer()
{
    requestExit();
    ZrCHandOver::Join(this);
}

bool ZrCAcqThreadProducer::start(unsigned long long, QThread::Priority priority)
{
    if (isRunning())
        return false;
    ZrCHandOver::Acquire(this);
    _lostFrames = 0;
    _cameraLost = 0;
    _droppedFrames = 0;
    _expectedId = 0;
    _windowFrames = 0;
    _windowBytes = 0;
    _rateWindowOpen = false;
    {
        std::lock_guard<std::mutex> lock(_exitMutex);
        _exit = false;
    }
    _firstFrame = true;
    QThread::start(priority);
    return true;
}

void ZrCAcqThreadProducer::requestExit()
{
    if (!isRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(_exitMutex);
        _exit = true;
    }
    requestContinue();
}

void ZrCAcqThreadProducer::requestPauseOnNextImage()
{
    std::lock_guard<std::mutex> lock(_pauseMutex);
    _pause = true;
}

unsigned long long ZrCAcqThreadProducer::requestOneImage()
{
    unsigned long long held = 0;
    {
        // Under one lock, so that no image passes between the release and the new
        // request (a snap took a queued image and then a second one as its frame).
        std::lock_guard<std::mutex> lock(_pauseMutex);
        if (_holding) {
            ++_releases;
            _handBack = true;
        }
        _pause = true;
        held = _heldImages;
    }
    // Woken after the unlock: the thread need not wait for the lock.
    _pauseCondition.notify_all();
    return held;
}

bool ZrCAcqThreadProducer::waitForHandBack()
{
    bool handedBack = false;
    {
        std::unique_lock<std::mutex> lock(_pauseMutex);
        handedBack = _pauseCondition.wait_for(lock, std::chrono::milliseconds(HandBackWaitMs),
                                              [this] { return !_handBack; });
    }
    if (!handedBack)
        logTrace(0x2, "%s Timeout! No hand-back within %d ms", "waitForHandBack", HandBackWaitMs);
    return handedBack;
}

void ZrCAcqThreadProducer::requestContinue()
{
    {
        std::lock_guard<std::mutex> lock(_pauseMutex);
        if (!_pause)
            return;
        _pause = false;
        ++_releases;
        _handBack = false; // a stream goes on with the frames that wait
    }
    _pauseCondition.notify_all();
}

void ZrCAcqThreadProducer::EnableAutoSave(bool enable, int count, const QString &prefix)
{
    if (enable)
        _autoSave->start((unsigned int)qMax(count, 0), prefix, QThread::InheritPriority);
    else
        _autoSave->requestExit();
    std::lock_guard<std::mutex> lock(_autoSaveMutex);
    _autoSaveEnabled = enable;
}

unsigned long long ZrCAcqThreadProducer::lostFrameCount() const { return _lostFrames; }

bool ZrCAcqThreadProducer::_exitRequested()
{
    std::lock_guard<std::mutex> lock(_exitMutex);
    return _exit;
}

void ZrCAcqThreadProducer::run()
{
    logTrace(0x20, "%s Entry!", "run");
    while (!_exitRequested())
        _step();
    logTrace(0x20, "%s Exit!", "run");
    ZrCHandOver::Release(this);
}

bool ZrCAcqThreadProducer::_readDroppedFrames()
{
    unsigned long long dropped = 0;
    if (_engine->getDroppedFrameCount(&dropped) != 0 || dropped <= _droppedFrames)
        return false;
    _droppedFrames = dropped;
    return true;
}

void ZrCAcqThreadProducer::_emitImageLost()
{
    emit imageLost(QString::number((unsigned long long)_cameraLost + _droppedFrames));
}

void ZrCAcqThreadProducer::_step()
{
    ZrCAcqBuffer *buffer = nullptr;
    const int code = _engine->WaitForNewImage(&buffer, ZrCAcqEngine::BufferWaitMs);
    if (code == ZR_ERR_ABORT) // the stop ended the wait; the loop sees the exit request
        return;
    if (code != 0) {
        emit acquisitionError(code);
        // A camera whose every frame is broken delivers none: say how many went.
        if (_readDroppedFrames())
            _emitImageLost();
        return;
    }
    const _ZR_BUFFER_INFO info = buffer->GetInfo();
    if (info.width == 0 || info.height == 0 || !info.imageData) {
        logTrace(0x2, "%s GetBufferInfo Failed (ignore)!", "_waitForNewImage");
        _buffers->Queue(buffer);
        return;
    }

    _countImageId(info.imageId);
    _countForRates(info.imageSize);

    {
        std::lock_guard<std::mutex> lock(_autoSaveMutex);
        if (_autoSaveEnabled)
            _autoSave->submit(info);
    }

    // Read before the frame is announced: the announcement may end a snap, and the next
    // snap's release may then come before this thread begins to wait.
    unsigned long long releases = 0;
    {
        std::lock_guard<std::mutex> lock(_pauseMutex);
        releases = _releases;
        _holding = _pause;
    }
    if (!_buffers->TryPush(buffer, 1))
        _buffers->Queue(buffer);
    emit imageProduced();

    {
        std::unique_lock<std::mutex> lock(_pauseMutex);
        if (_pause) {
            _holding = true; // also when the request came after the frame was taken
            const unsigned long long held = ++_heldImages;
            lock.unlock();
            emit imageHeld(held);
            lock.lock();
            _pauseCondition.wait(lock, [&] { return !_pause || _releases != releases; });
            _rateWindowOpen = false;
        }
        if (!_handBack) {
            _holding = false;
            return;
        }
    }
    // The snap that released this thread waits for this before it starts the camera.
    _discardWaitingImages();
    {
        std::lock_guard<std::mutex> lock(_pauseMutex);
        _holding = false;
        _handBack = false;
    }
    _pauseCondition.notify_all();
}

void ZrCAcqThreadProducer::_countImageId(unsigned long long id)
{
    if (!_firstFrame && id > _expectedId) {
        const unsigned long long gap = id - _expectedId;
        long long value = 0;
        if (_engine->getImageLostCount(&value) == 0) {
            _lostFrames = (unsigned long long)value;
            _cameraLost = value;
        } else {
            _lostFrames += gap;
            long long underrun = 0;
            if (_engine->getQueUnderrunCount(&underrun) != 0)
                underrun = 0;
            // The stream may count losses this thread never saw (before the first
            // frame, or since the stream opened): the difference stops at 0. Frames the
            // SDK took back count among the underruns once a gap shows them; they come
            // back with the dropped frames.
            _cameraLost = std::max(0LL, (long long)_lostFrames.load() - underrun);
        }
        _readDroppedFrames();
        _emitImageLost();
        if (gap == 1)
            logTrace(0x8, "ZrCAcqThreadProducer::run Image lost! FrameID:%lld",
                     (long long)(id - 1));
        else
            logTrace(0x8, "ZrCAcqThreadProducer::run Image lost! FrameID:(%lld - %lld)",
                     (long long)_expectedId, (long long)(id - 1));
    }
    _firstFrame = false;
    _expectedId = id + 1;
}

void ZrCAcqThreadProducer::_discardWaitingImages()
{
    // While paused the camera went on until it was stopped; those frames wait in the
    // SDK, oldest first. At most one round of buffers: any later frame is a new one.
    for (int i = 0; i < ZrCAcqEngine::BufferCount; ++i) {
        ZrCAcqBuffer *buffer = nullptr;
        if (_engine->WaitForNewImage(&buffer, DiscardWaitMs) != 0)
            return;
        const _ZR_BUFFER_INFO info = buffer->GetInfo();
        if (info.width != 0 && info.height != 0 && info.imageData)
            _countImageId(info.imageId); // not lost, but a gap before it is
        _buffers->Queue(buffer);
    }
}

void ZrCAcqThreadProducer::_countForRates(unsigned long long bytes)
{
    // A rate needs two frames: the first one of a start or after a pause only opens the
    // window, each later one reports the average since then, over up to 100 frames.
    if (!_rateWindowOpen) {
        _rateTimer.restart();
        _windowFrames = 0;
        _windowBytes = 0;
        _rateWindowOpen = true;
        return;
    }
    _windowFrames += 1;
    _windowBytes += bytes;
    const double seconds = double(_rateTimer.nsecsElapsed()) / 1e9;
    if (seconds > 0.0) {
        emit dataRateReady(QString::number(double(_windowBytes) / 1048576.0 / seconds, 'f', 4));
        emit frameRateReady(QString::number(double(_windowFrames) / seconds, 'f', 1));
    }
    if (_windowFrames == 100) {
        _rateTimer.restart();
        _windowFrames = 0;
        _windowBytes = 0;
    }
}
