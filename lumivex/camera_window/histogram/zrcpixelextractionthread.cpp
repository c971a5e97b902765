#include "histogram/zrcpixelextractionthread.h"

#include "acquisition/zrcacqbuffer.h"
#include "logtrace.h"
#include "zrcutil.h"

#include <algorithm>
#include <cstring>

namespace {

// Channel (0 red, 1 green, 2 blue) of each position of the 2x2 Bayer cell, indexed by
// [y % 2][x % 2].
typedef int CellChannels[2][2];
constexpr CellChannels LayoutRG = {{0, 1}, {1, 2}};
constexpr CellChannels LayoutGR = {{1, 0}, {2, 1}};
constexpr CellChannels LayoutBG = {{2, 1}, {1, 0}};
constexpr CellChannels LayoutGB = {{1, 2}, {0, 1}};

// The cell layout of a (standard) Bayer code; RG for every colour format not named.
const CellChannels &bayerLayout(quint64 code)
{
    switch (code) {
    case 0x01080008: // BayerGR8
    case 0x0110000C: // BayerGR10
    case 0x01100010: // BayerGR12
    case 0x0110002E: // BayerGR16
    case 0x010C002A: // BayerGR12Packed
        return LayoutGR;
    case 0x0108000B: // BayerBG8
    case 0x0110000F: // BayerBG10
    case 0x01100013: // BayerBG12
    case 0x01100031: // BayerBG16
    case 0x010C002D: // BayerBG12Packed
        return LayoutBG;
    case 0x0108000A: // BayerGB8
    case 0x0110000E: // BayerGB10
    case 0x01100012: // BayerGB12
    case 0x01100030: // BayerGB16
    case 0x010C002C: // BayerGB12Packed
        return LayoutGB;
    default:
        return LayoutRG;
    }
}

// Counts the samples of `aoi` (rows `width` samples apart), each shifted right by
// `Shift`, into the array its cell position names; samples above `max` are left out.
// Two neighbouring samples of a row go to the row's two arrays in turn.
template <typename Sample, int Shift>
void countCells(const Sample *source, quint64 width, const QRect &aoi,
                qulonglong *const cells[2][2], unsigned max)
{
    for (int y = aoi.top(); y <= aoi.bottom(); ++y) {
        const Sample *row = source + quint64(y) * width;
        qulonglong *const first = cells[y & 1][aoi.left() & 1];
        qulonglong *const second = cells[y & 1][(aoi.left() + 1) & 1];
        int x = aoi.left();
        for (; x < aoi.right(); x += 2) {
            const unsigned a = unsigned(row[x]) >> Shift;
            const unsigned b = unsigned(row[x + 1]) >> Shift;
            if (a <= max)
                ++first[a];
            if (b <= max)
                ++second[b];
        }
        if (x == aoi.right()) {
            const unsigned a = unsigned(row[x]) >> Shift;
            if (a <= max)
                ++first[a];
        }
    }
}

// 8-bit grey: four interleaved partial histograms, so that runs of equal values do
// not wait on one counter, added into `counts` at the end.
void countGrey8(const unsigned char *source, quint64 width, const QRect &aoi, qulonglong *counts)
{
    quint32 partial[4][256];
    std::memset(partial, 0, sizeof partial);
    const int columns = aoi.width();
    quint64 sincePartialSum = 0;
    auto addPartial = [&] {
        for (int v = 0; v < 256; ++v)
            counts[v] += quint64(partial[0][v]) + partial[1][v] + partial[2][v] + partial[3][v];
        std::memset(partial, 0, sizeof partial);
        sincePartialSum = 0;
    };
    for (int y = aoi.top(); y <= aoi.bottom(); ++y) {
        const unsigned char *row = source + quint64(y) * width + aoi.left();
        int x = 0;
        for (; x + 4 <= columns; x += 4) {
            ++partial[0][row[x]];
            ++partial[1][row[x + 1]];
            ++partial[2][row[x + 2]];
            ++partial[3][row[x + 3]];
        }
        for (; x < columns; ++x)
            ++partial[0][row[x]];
        // A partial counter takes at most a quarter of the rows' pixels (plus the rest
        // of each row): summing every 2^31 pixels keeps it below 2^32.
        sincePartialSum += quint64(columns);
        if (sincePartialSum >= (quint64(1) << 31))
            addPartial();
    }
    addPartial();
}

} // namespace

ZrCPixelExtractionThread::ZrCPixelExtractionThread(QObject *parent) : QThread(parent)
{
    setObjectName(QStringLiteral("pixel-histogram")); // the thread's name in profilers
}

ZrCPixelExtractionThread::~ZrCPixelExtractionThread()
{
    requestExit();
    wait();
}

bool ZrCPixelExtractionThread::start(QThread::Priority priority)
{
    if (isRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(_frameMutex);
        _exit = false;
    }
    QThread::start(priority);
    return true;
}

void ZrCPixelExtractionThread::requestExit()
{
    {
        std::lock_guard<std::mutex> lock(_frameMutex);
        _exit = true;
    }
    _wake.notify_all();
}

void ZrCPixelExtractionThread::submit(ZrCAcqBuffer *frame, const QRect &aoi)
{
    {
        std::lock_guard<std::mutex> lock(_frameMutex);
        if (aoi.isValid())
            _request.aoi = aoi;
        _request.frame = frame;
        _pending = true;
    }
    _wake.notify_all();
}

void ZrCPixelExtractionThread::submit(const QRect &aoi)
{
    {
        std::lock_guard<std::mutex> lock(_frameMutex);
        _request.aoi = aoi;
        _pending = true;
    }
    _wake.notify_all();
}

void ZrCPixelExtractionThread::run()
{
    logTrace(0x20, "%s Entry!", "run");
    for (;;) {
        Request request;
        {
            // The pending flag remembers a request made while the last one was counted.
            std::unique_lock<std::mutex> lock(_frameMutex);
            _wake.wait(lock, [this] { return _exit || _pending; });
            if (_exit)
                break;
            request = _request;
            _pending = false;
        }
        _extractPixelCount(request);
    }
    for (std::vector<qulonglong> &counts : _counts)
        std::vector<qulonglong>().swap(counts);
    _binCount = 0;
    logTrace(0x20, "%s Exit!", "run");
}

bool ZrCPixelExtractionThread::_extractPixelCount(const Request &request)
{
    const QRect aoi = request.aoi;
    if (!request.frame || aoi.left() < 0 || aoi.top() < 0 || !aoi.isValid())
        return false;
    bool colour = false;
    {
        // The frame's pixels stay as they are while the buffer is held; its description
        // is taken again under the hold, as the consumer may have reshaped it.
        std::lock_guard<ZrCAcqBuffer> hold(*request.frame);
        const _ZR_BUFFER_INFO frame = request.frame->GetInfo();
        if (quint64(aoi.right()) + 1 > frame.width || quint64(aoi.bottom()) + 1 > frame.height)
            return false;
        const quint64 format = ZrCUtil::GetStandardPixelFormat(frame.pixelFormat);
        const int bits = ZrCUtil::GetEffectivePixelSize(format);
        colour = ZrCUtil::IsColoredFormat(format);
        const void *source = (bits == 8 && !colour) ? frame.imageData : frame.companionData;
        if (!source || (bits != 8 && bits != 12 && bits != 16))
            return false;

        const int max = ZrCUtil::GetMaxPixelValue(format);
        const int binCount = max + 1;
        if (binCount != _binCount) {
            for (std::vector<qulonglong> &counts : _counts)
                std::vector<qulonglong>().swap(counts);
            _binCount = binCount;
        }
        for (int channel = 0; channel < (colour ? 3 : 1); ++channel)
            _counts[channel].assign(size_t(binCount), 0);

        qulonglong *cells[2][2];
        if (colour) {
            const CellChannels &layout = bayerLayout(format);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    cells[y][x] = _counts[layout[y][x]].data();
        } else {
            cells[0][0] = cells[0][1] = cells[1][0] = cells[1][1] = _counts[0].data();
        }
        const unsigned m = unsigned(max);
        if (bits == 8 && !colour)
            countGrey8(static_cast<const unsigned char *>(source), frame.width, aoi, cells[0][0]);
        else if (bits == 8)
            countCells<unsigned char, 0>(static_cast<const unsigned char *>(source), frame.width,
                                         aoi, cells, m);
        else if (bits == 12) // packed samples widened to 16-bit words, high bits aligned
            countCells<quint16, 4>(static_cast<const quint16 *>(source), frame.width, aoi, cells,
                                   m);
        else
            countCells<quint16, 0>(static_cast<const quint16 *>(source), frame.width, aoi, cells,
                                   m);
    }
    emit pixelCountReady(aoi, _counts[0].data(), colour ? _counts[1].data() : nullptr,
                         colour ? _counts[2].data() : nullptr, _binCount);
    return true;
}
