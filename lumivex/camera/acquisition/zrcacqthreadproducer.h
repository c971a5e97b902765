#pragma once
// Takes each filled buffer from the SDK: lost frames, rates, auto-save copies, and the
// hand-over to the consumer (at most one waiting; surplus frames go back at once).

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ZrCAcqEngine;
class ZrCAcqBufferManager;
class ZrCAcqThreadAutoSave;

class ZrCAcqThreadProducer : public QThread
{
    Q_OBJECT

public:
    // The longest the GUI thread waits for a hand-back, which takes the producer one round
    // of 1 ms buffer waits. The thread sanitizer holds a thread for a second or two while
    // it looks into a race (also one it then suppresses), so its build waits longer.
#if defined(__SANITIZE_THREAD__)
    static constexpr int HandBackWaitMs = 5000;
#else
    static constexpr int HandBackWaitMs = 500;
#endif

    ZrCAcqThreadProducer(ZrCAcqEngine *engine, ZrCAcqBufferManager *buffers,
                         QObject *parent = nullptr);
    ~ZrCAcqThreadProducer() override;

    bool start(unsigned long long count, QThread::Priority priority);
    void requestExit();
    void requestPauseOnNextImage();
    void requestContinue();
    // Ends a pause and pauses again after the next image, in one step. Frames that wait
    // from before (the camera delivered them after the pause began) go back unseen.
    // Returns the number of the last image held before: the one this asks for is later.
    unsigned long long requestOneImage();
    // True once those frames have gone back: a frame the camera delivers after this is
    // the next image. Gives up after HandBackWaitMs: false, logged. Not on this thread.
    bool waitForHandBack();
    void EnableAutoSave(bool enable, int count, const QString &prefix);

    ZrCAcqThreadAutoSave *autoSave() const { return _autoSave; }
    unsigned long long lostFrameCount() const;

signals:
    void imageProduced();
    // The thread pauses after this image, the n-th held since the thread was made.
    void imageHeld(unsigned long long n);
    void frameRateReady(QString frameRate);
    void dataRateReady(QString dataRate);
    void imageLost(QString count);
    void acquisitionError(int error);
    void imageSaved();
    // An auto-saved file could not be written, which ended the series.
    void autoSaveFailed(QString fileName, QString reason);
    // The auto-save series has ended (its count reached, a file not written, or switched
    // off): further frames are not saved until auto-save is switched on again.
    void autoSaveEnded();

protected:
    void run() override;

private:
    bool _exitRequested();
    void _step();
    // Counts the image ids skipped before this one as lost.
    void _countImageId(unsigned long long id);
    // Gives the frames that wait in the SDK back to it, unseen.
    void _discardWaitingImages();
    // Reads the frames the SDK took back; true when more than last time.
    bool _readDroppedFrames();
    // Emits the lost images: the camera's and those the SDK took back.
    void _emitImageLost();
    void _countForRates(unsigned long long bytes);

    std::mutex _autoSaveMutex;
    bool _autoSaveEnabled = false;
    std::mutex _exitMutex;
    bool _exit = false;
    std::mutex _pauseMutex;
    bool _pause = false;
    unsigned long long _releases = 0; // continues that ended a pause
    bool _holding = false;  // the thread took an image that it pauses after, not yet released
    bool _handBack = false; // the last release wants the frames that wait given back first
    unsigned long long _heldImages = 0; // images paused after, ever
    std::condition_variable _pauseCondition;
    // Written by the thread only; lostFrameCount() reads it for tests and benchmarks.
    std::atomic<unsigned long long> _lostFrames{0};
    // Thread only: the camera's lost images as last shown (from "FrameLoss", or the gaps
    // less the stream's underruns), and the frames the SDK took back.
    long long _cameraLost = 0;
    unsigned long long _droppedFrames = 0;
    unsigned long long _expectedId = 0;
    // The rate window: frames and bytes since its first frame, which the timer started at.
    unsigned long long _windowFrames = 0;
    bool _firstFrame = true;
    QElapsedTimer _rateTimer;
    unsigned long long _windowBytes = 0;
    bool _rateWindowOpen = false;
    ZrCAcqThreadAutoSave *_autoSave;
    ZrCAcqEngine *_engine;
    ZrCAcqBufferManager *_buffers;
};
