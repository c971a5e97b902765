/*
 * Takes the frames the producer hands over through the buffer manager, converts each into one of
 * two display buffers used in turn, and emits it. run paces the takes one period apart and flips
 * the slot after each popped frame. requestExit sets the flag, wakes the pause and pushes a null
 * end mark, which ends the blocking pop. Empty, unsupported or unconvertible frames are queued
 * back at once.
 */
#include "acquisition/zrcacqthreadconsumer.h"

#include "logtrace.h"
#include "zrchandover.h"
#include "zrcutil.h"

#include <algorithm>
#include <cstring>

ZrCAcqThreadConsumer::ZrCAcqThreadConsumer(ZrCAcqEngine *engine, ZrCAcqBufferManager *buffers,
                                           QObject *parent, int periodMs)
    : QThread(parent), _engine(engine), _buffers(buffers), _period(periodMs)
{
    setObjectName(QStringLiteral("acq-consumer")); // the thread's name in profilers
}

ZrCAcqThreadConsumer::~ZrCAcqThreadConsumer()
{
    // The end mark lets the join below finish; the display buffers are deleted only once the
    // thread has ended.
    requestExit();
    ZrCHandOver::Join(this);
    delete _display[0];
    delete _display[1];
}

bool ZrCAcqThreadConsumer::start(QThread::Priority priority)
{
    if (isRunning())
        return false;
    ZrCHandOver::Acquire(this);
    // The display buffers are kept (readers may hold them); the next frames reshape
    // them when their size or format changed.
    {
        // Cleared before QThread::start, so the new run does not see the flag left by the last
        // requestExit.
        std::lock_guard<std::mutex> lock(_exitMutex);
        _exit = false;
    }
    QThread::start(priority);
    return true;
}

void ZrCAcqThreadConsumer::requestExit()
{
    if (!isRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(_exitMutex);
        _exit = true;
    }
    _exitChanged.notify_all();
    // A notify alone cannot end the blocking WaitAndPop; the null end mark makes it return.
    _buffers->Push(nullptr);
}

bool ZrCAcqThreadConsumer::_exitRequested()
{
    std::lock_guard<std::mutex> lock(_exitMutex);
    return _exit;
}

void ZrCAcqThreadConsumer::_pauseUntil(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lock(_exitMutex);
    _exitChanged.wait_until(lock, until, [this] { return _exit; });
}

void ZrCAcqThreadConsumer::run()
{
    logTrace(0x20, "%s Entry!", "run");
    using Clock = std::chrono::steady_clock;
    bool slot = true;
    while (!_exitRequested()) {
        // Frames are taken on a schedule of one period each: a pause lasts the rest of
        // the period, not a whole one after the conversion.
        Clock::time_point taken = Clock::now();
        // False only for the end mark: the loop rechecks the exit flag without flipping the slot.
        if (!_consumeNewImage(slot))
            continue;
        bool consumed = true;
        while (consumed) {
            slot = !slot;
            // With 16 ms, a frame taken at 0 ms and converted by 10 ms waits until 16 ms; if
            // conversion ran to 20 ms, max picks now and the next take starts at once, so lateness
            // is not made up by a burst of unpaused takes.
            taken = std::max(taken + _period, Clock::now());
            // An exit request ends the pause; the end mark then ends the thread.
            _pauseUntil(taken);
            consumed = _consumeNewImage(slot);
        }
    }
    logTrace(0x20, "%s Exit!", "run");
    ZrCHandOver::Release(this);
}

unsigned long long ZrCAcqThreadConsumer::RequiredSourceSize(const _ZR_BUFFER_INFO &source)
{
    const unsigned long long bits =
        (unsigned long long)ZrCUtil::GetEffectivePixelSize(source.pixelFormat);
    // Rounds up to whole bytes: a 3 x 1 frame of 12-bit pixels is 36 bits, (36 + 7) / 8 = 5 bytes.
    return (source.width * source.height * bits + 7) / 8;
}

bool ZrCAcqThreadConsumer::ConvertFrame(const _ZR_BUFFER_INFO &source, ZrCAcqBuffer *display)
{
    // A frame shorter than its own description would be read past its end.
    if (!source.imageData || source.imageSize < RequiredSourceSize(source)) {
        logTrace(0x2, "%s Image smaller than its description (ignore)!", "ConvertFrame");
        return false;
    }
    const unsigned long long format = source.pixelFormat;
    std::lock_guard<ZrCAcqBuffer> lock(*display);
    if (!display->Fits(source.width, source.height, format))
        display->Reshape(source.width, source.height, format);
    const _ZR_BUFFER_INFO target = display->GetInfo();
    if (!target.imageData)
        return false;
    const unsigned long long companionSize = display->CompanionSize();
    const int bits = ZrCUtil::GetEffectivePixelSize(format);
    const unsigned long long pixels = source.width * source.height;
    // Clipped to the requested count, the source size and the companion size, so neither buffer is
    // overrun.
    auto copyCompanion = [&](unsigned long long bytes) {
        std::memcpy(target.companionData, source.imageData,
                    std::min<unsigned long long>({bytes, source.imageSize, companionSize}));
    };
    ZR_RESULT code = ZR_ERR_SUCCESS;
    // The display image gets RGB32 or 8 bits; the companion keeps the wider data, 12-bit expanded
    // to 16 bits, other depths copied raw.
    if (ZrCUtil::IsColoredFormat(format)) {
        code = ZrUtilBufferBayerToRGB32(target.imageData, uint32_t(target.imageSize), source);
        if (bits == 12)
            ZrUtilBuffer12BitTo16Bit(
                target.companionData,
                uint32_t(std::min<unsigned long long>(2 * pixels, companionSize)), source);
        else
            copyCompanion(source.imageSize);
    } else if (bits == 16) {
        code = ZrUtilBuffer16BitTo8Bit(target.imageData, uint32_t(target.imageSize), source);
        copyCompanion(2 * pixels);
    } else if (bits == 12) {
        code = ZrUtilBuffer12BitTo8Bit(target.imageData, uint32_t(target.imageSize), source);
        ZrUtilBuffer12BitTo16Bit(target.companionData,
                                 uint32_t(std::min<unsigned long long>(2 * pixels, companionSize)),
                                 source);
    } else {
        // Other depths are copied as they are, with no companion data; code stays success.
        std::memcpy(target.imageData, source.imageData,
                    std::min<unsigned long long>(target.imageSize, source.imageSize));
    }
    return code == ZR_ERR_SUCCESS;
}

bool ZrCAcqThreadConsumer::_consumeNewImage(bool slot)
{
    ZrCAcqBuffer *frame = _buffers->WaitAndPop();
    if (!frame)
        return false;
    const _ZR_BUFFER_INFO info = frame->GetInfo();
    // Reported as consumed, so the loop still pauses a period before the next take.
    if (info.width == 0 || info.height == 0 || !info.imageData) {
        logTrace(0x2, "%s GetBufferInfo Failed (ignore)!", "_consumeNewImage");
        _buffers->Queue(frame);
        return true;
    }
    if (!ZrCUtil::IsFormatSupported(info.pixelFormat)) {
        logTrace(0x2, "%s Unusupported format (ignore)!", "_consumeNewImage");
        // A null frame tells receivers that no image can be shown.
        emit imageReady(nullptr);
        _buffers->Queue(frame);
        return true;
    }
    // Successive frames write alternate buffers, not the one just emitted.
    ZrCAcqBuffer *&display = _display[slot ? 0 : 1];
    if (!display)
        display = new ZrCAcqBuffer(info.width, info.height, info.pixelFormat);
    if (!ConvertFrame(info, display)) {
        logTrace(0x2, "%s Conversion Failed (ignore)!", "_consumeNewImage");
        _buffers->Queue(frame);
        return true;
    }
    // Unlike the failure paths, the frame is not queued back; it is marked in use after the
    // signal.
    frame->SetDisplayBuffer(display);
    emit imageReady(frame);
    _buffers->SetInUse(frame);
    return true;
}
