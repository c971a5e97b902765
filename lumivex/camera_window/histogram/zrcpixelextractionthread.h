#pragma once
// The pixel-histogram worker: counts how often each pixel value occurs inside an area
// of interest of the latest display buffer it was given, per Bayer colour for Bayer
// sources, on a thread of its own.

#include <QMetaType>
#include <QRect>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <vector>

class ZrCAcqBuffer;

// One histogram pass as handed on. The arrays belong to the worker and are valid only
// while pixelCountReady is being emitted; each holds `binCount` entries.
struct _ZrCPixelHistogramData {
    QRect aoi;
    qulonglong *counts0 = nullptr; // mono or red
    qulonglong *counts1 = nullptr; // green; null for mono
    qulonglong *counts2 = nullptr; // blue; null for mono
    int binCount = 0;
};
typedef _ZrCPixelHistogramData ZrCPixelHistogramData;
Q_DECLARE_METATYPE(ZrCPixelHistogramData)

class ZrCPixelExtractionThread : public QThread
{
    Q_OBJECT

public:
    explicit ZrCPixelExtractionThread(QObject *parent = nullptr);
    // Asks the worker to exit and waits until it has.
    ~ZrCPixelExtractionThread() override;

    // False when the thread already runs.
    bool start(QThread::Priority priority);
    void requestExit();

    // Hands over the latest frame: a display buffer, which must outlive the worker or the
    // next submit (its pixels are read under its own lock). A valid `aoi` replaces the
    // area counted, an invalid one keeps it.
    void submit(ZrCAcqBuffer *frame, const QRect &aoi);
    // Replaces the area (also by an invalid one) and counts the last frame again.
    void submit(const QRect &aoi);

signals:
    // Emitted on the worker thread after each count; the arrays are reused by the next
    // pass, so a receiver (connected directly) copies what it needs before returning.
    void pixelCountReady(QRect aoi, qulonglong *pixelCountData0, qulonglong *pixelCountData1,
                         qulonglong *pixelCountData2, int binCount);

protected:
    void run() override;

private:
    struct Request {
        ZrCAcqBuffer *frame = nullptr;
        QRect aoi;
    };
    // Counts `request` into the arrays; false when nothing could be counted.
    bool _extractPixelCount(const Request &request);

    // Guards the pending request, the pending flag and the exit flag; the wait
    // condition's mutex. Never held during a count.
    std::mutex _frameMutex;
    std::condition_variable _wake;
    Request _request;
    bool _pending = false;
    bool _exit = false;

    // Worker thread only: the count arrays (0 mono or red, 1 green, 2 blue) and the
    // bin count they were made for.
    std::vector<qulonglong> _counts[3];
    int _binCount = 0;
    // Worker thread only: 32-bit partial counts of one block of rows, four arrays of
    // the bin count, zero between blocks.
    std::vector<quint32> _partials;
    // Worker thread only: 8-bit grey counts of byte pairs, two arrays of 65536, made at
    // the first such count.
    std::vector<quint32> _pairs;
};
