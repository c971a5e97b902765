#pragma once
// Acquired images: stream buffers (SDK buffers of a data stream) and display buffers
// (converted images the viewer owns), and the manager of one stream's buffers.
//
// Frames that readers hold
// ------------------------
// Readers of an image's pixels (painting, the pixel read-out, the histogram worker,
// the colour-correction copy, the snapshot copy) may run on any thread while the
// consumer converts the next frame. Each buffer's own mutex is the one rule:
//   * A reader locks the buffer (std::lock_guard<ZrCAcqBuffer> or std::unique_lock)
//     for as long as it touches the pixels, and takes GetInfo() again under that
//     lock: the pointers and sizes it read earlier may be out of date. GetInfo,
//     GetCpyInfo and GetDisplayBuffer may be called while holding the lock.
//   * The consumer holds a display buffer's lock for the whole conversion into it,
//     so nobody sees a display buffer half written. A display buffer whose size or
//     format no longer fits is reshaped in place under the same lock; the object
//     itself lives as long as the consumer, so a pointer to it never dangles while
//     the stream exists. The two buffers keep alternating.
//   * A stream buffer goes back to the SDK (Queue, SetInUse) only under its lock, and
//     its image pointer is cleared there: a reader that locks it afterwards finds no
//     image (imageData null) and must not read. So the frame on screen is never
//     refilled while a reader holds it.
//   * A reader holds one buffer's lock at a time and never waits for the consumer
//     or the GUI thread while holding it; the consumer waits for it (and the
//     producer then hands surplus frames straight back to the SDK, losing none).
//   * Every buffer lives until the data stream that made it is destroyed: a revoked
//     stream buffer is kept without image and announced again at the next start.
//     Frames an earlier acquisition relayed to the GUI thread are dropped by the
//     data stream before they reach a receiver. The camera window lets go of the
//     buffers before it closes its camera.

#include <Trelvik/Trelvik.h>

#include <QObject>

#include <mutex>

#include "acquisition/zrcblockingqueue.h"

class ZrCAcqBuffer : public QObject
{
    Q_OBJECT

public:
    // A stream buffer: empty until the SDK fills it.
    explicit ZrCAcqBuffer(QObject *parent = nullptr);
    // A display buffer for images of this size and format.
    ZrCAcqBuffer(unsigned long width, unsigned long height, unsigned long long format,
                 QObject *parent = nullptr);
    ~ZrCAcqBuffer() override;

    void SetHandle(void *handle);
    void *GetHandle() const;

    // Copies the record; the pixel format becomes the standard one.
    void UpdateInfo(const _ZR_BUFFER_INFO &info);
    _ZR_BUFFER_INFO GetInfo() const;
    // A copy of the image bytes (new[]; the caller frees the image with delete[]) with
    // width, height, size and pixel format; other fields zero. No image: all zero.
    _ZR_BUFFER_INFO GetCpyInfo() const;

    void SetDisplayBuffer(ZrCAcqBuffer *display);
    ZrCAcqBuffer *GetDisplayBuffer() const;

    // Display buffers: whether the buffer holds images of this size and format.
    bool Fits(unsigned long long width, unsigned long long height, unsigned long long format) const;
    // Display buffers: new arrays for this size and format (call under the lock).
    void Reshape(unsigned long long width, unsigned long long height, unsigned long long format);
    // Display buffers: size of the companion array in bytes.
    unsigned long long CompanionSize() const;

    // Stream buffers: marks the image as the SDK's again (under the lock).
    void ReleaseImage();

    // The reader lock of the rule above (BasicLockable).
    void lock() const { _mutex.lock(); }
    void unlock() const { _mutex.unlock(); }

private:
    void _freeArrays();

    mutable std::recursive_mutex _mutex;
    void *_handle = nullptr;
    _ZR_BUFFER_INFO _info;
    ZrCAcqBuffer *_display = nullptr;
    bool _ownsMemory = false;
    unsigned long long _companionSize = 0;
};

typedef ZrCAcqBuffer *ZrCAcqBufferPtr;
Q_DECLARE_METATYPE(ZrCAcqBufferPtr)

class ZrCAcqBufferManager : public QObject
{
    Q_OBJECT

public:
    ZrCAcqBufferManager(void *stream, QObject *parent = nullptr);
    ~ZrCAcqBufferManager() override;

    // Announces `count` buffers, reusing the stream buffers revoked before.
    bool Announce(int count, unsigned long size);
    // Takes every buffer back from the SDK; the objects stay, without image.
    void RevokeAll();
    bool QueueAll();
    void FlushAll();
    bool Queue(ZrCAcqBuffer *buffer);
    void SetInUse(ZrCAcqBuffer *buffer);

    bool TryPush(ZrCAcqBuffer *buffer, int limit);
    void Push(ZrCAcqBuffer *buffer);
    ZrCAcqBuffer *WaitAndPop();
    void ClearOutputBufferQueue();

    int AnnouncedCount() const { return _announced.size(); }

private:
    void *_stream;
    // Every stream buffer made for the stream, owned until the manager goes; those
    // announced now, in announcement order.
    QList<ZrCAcqBuffer *> _buffers;
    QList<ZrCAcqBuffer *> _announced;
    ZrCBlockingQueue<ZrCAcqBuffer *> _output;
    ZrCAcqBuffer *_inUse = nullptr;
};
