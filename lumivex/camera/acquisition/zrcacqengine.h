#pragma once
// The acquisition of one data stream: buffers, producer and consumer threads around
// the SDK's stream acquisition, and the camera's acquisition commands.

#include <QObject>

class ZrCAcqBuffer;
class ZrCAcqBufferManager;
class ZrCAcqThreadProducer;
class ZrCAcqThreadConsumer;

class ZrCAcqEngine : public QObject
{
    Q_OBJECT

public:
    static constexpr int BufferCount = 5;
    static constexpr unsigned int BufferWaitMs = 1000;
    static constexpr unsigned long long InfiniteCount = ~0ull;

    ZrCAcqEngine(void *remoteDevice, void *stream, QObject *parent = nullptr);
    ~ZrCAcqEngine() override;

    bool Start(unsigned long long count);
    void Stop();
    bool IsRunning() const { return _running; }
    // Executes "AcquisitionStart" or "AcquisitionStop"; the command's result.
    bool EnableRemoteAcquisition(bool start);
    void PauseOnNextImage();
    void Continue();
    // Ends a pause; the producer pauses again after one image. True once the frames that
    // waited from before have gone back, so that the camera can be started; false when
    // the producer's bound on that wait ran out first. lastHeld: the number of the last
    // image held before (see ZrCAcqThreadProducer::imageHeld).
    bool ContinueForOneImage(unsigned long long *lastHeld = nullptr);

    // Producer thread: the next filled buffer; 0, -1011 (timeout), -1012 (the stop ended
    // the wait) or -1001.
    int WaitForNewImage(ZrCAcqBuffer **buffer, unsigned int timeoutMs);
    int getImageLostCount(long long *count);
    int getQueUnderrunCount(long long *count);
    // Frames of this acquisition that the SDK took back as broken (no frame reaches us).
    int getDroppedFrameCount(unsigned long long *count);

    ZrCAcqThreadProducer *producer() const { return _producer; }
    ZrCAcqThreadConsumer *consumer() const { return _consumer; }
    ZrCAcqBufferManager *bufferManager() const { return _buffers; }

private:
    bool _prepareAcquisition();
    void _lockTLParams(bool locked);

    bool _running = false;
    void *_stream;
    void *_remoteDevice;
    ZrCAcqThreadProducer *_producer = nullptr;
    ZrCAcqThreadConsumer *_consumer = nullptr;
    ZrCAcqBufferManager *_buffers = nullptr;
    void *_lostFrameCountFeature = nullptr;
    void *_frameLossFeature = nullptr;
};
