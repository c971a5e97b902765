#pragma once
// Converts the frames handed over by the producer into two alternating display
// buffers, at most about one frame every 16 ms, and keeps the frame on screen out of
// the SDK's hands until the next one replaces it.

#include "acquisition/zrcacqbuffer.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

class ZrCAcqEngine;

class ZrCAcqThreadConsumer : public QThread
{
    Q_OBJECT

public:
    // At most one frame taken per period: about 60 a second.
    static constexpr int FramePeriodMs = 16;

    // `periodMs` other than FramePeriodMs only in tests.
    ZrCAcqThreadConsumer(ZrCAcqEngine *engine, ZrCAcqBufferManager *buffers,
                         QObject *parent = nullptr, int periodMs = FramePeriodMs);
    ~ZrCAcqThreadConsumer() override;

    bool start(QThread::Priority priority);
    void requestExit();

    // Converts one frame into a display buffer; false when the frame cannot be shown.
    // The caller holds no lock; the display buffer is locked during the conversion.
    static bool ConvertFrame(const _ZR_BUFFER_INFO &source, ZrCAcqBuffer *display);
    // Bytes a frame of this description occupies at the least.
    static unsigned long long RequiredSourceSize(const _ZR_BUFFER_INFO &source);

signals:
    void imageReady(ZrCAcqBufferPtr buffer);

protected:
    void run() override;

private:
    bool _exitRequested();
    // Waits until `until` or an exit request, whichever comes first.
    void _pauseUntil(std::chrono::steady_clock::time_point until);
    bool _consumeNewImage(bool slot);

    std::mutex _exitMutex; // guards _exit
    std::condition_variable _exitChanged;
    bool _exit = false;
    ZrCAcqEngine *_engine;
    ZrCAcqBufferManager *_buffers;
    const std::chrono::milliseconds _period;
    // Created on first need, reshaped in place, deleted with the thread object.
    ZrCAcqBuffer *_display[2] = {nullptr, nullptr};
};
