#include "histogram/zrcpixelextractionthread.h"

#include "acquisition/zrcacqbuffer.h"
#include "logtrace.h"
#include "zrchandover.h"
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

// The rows of one count are taken in blocks of fewer than 2^31 pixels, so that the
// 32-bit partial counts cannot overflow before they are added into the 64-bit ones.
constexpr quint64 BlockPixels = (quint64(1) << 31) - 1;

// One row from `left` to `right`: each sample shifted right by `Shift`, the samples at
// `left`, `left` + 2, ... counted in `first`, the others in `second`; samples above
// `max` are left out.
template <typename Sample, int Shift>
void countRow(const Sample *row, int left, int right, quint32 *first, quint32 *second, unsigned max)
{
    int x = left;
    for (; x < right; x += 2) {
        const unsigned a = unsigned(row[x]) >> Shift;
        const unsigned b = unsigned(row[x + 1]) >> Shift;
        if (a <= max)
            ++first[a];
        if (b <= max)
            ++second[b];
    }
    if (x == right) {
        const unsigned a = unsigned(row[x]) >> Shift;
        if (a <= max)
            ++first[a];
    }
}

// 8-bit grey: each pair of neighbouring bytes counted once as a 16-bit value, in two
// arrays in turn (half the increments, none waiting on the one before); the pairs are
// split into their two bytes when added into the band. An odd byte at the end of the
// row goes to `single`.
constexpr size_t PairValues = 65536;

void countRowGrey8(const unsigned char *row, int columns, quint32 *pairs, quint32 *single)
{
    quint32 *const first = pairs;
    quint32 *const second = pairs + PairValues;
    int x = 0;
    for (; x + 8 <= columns; x += 8) {
        quint64 w;
        std::memcpy(&w, row + x, 8);
        ++first[w & 0xFFFF];
        ++second[(w >> 16) & 0xFFFF];
        ++first[(w >> 32) & 0xFFFF];
        ++second[w >> 48];
    }
    for (; x + 2 <= columns; x += 2)
        ++first[row[x] | unsigned(row[x + 1]) << 8];
    if (x < columns)
        ++single[row[x]];
}

void addPairs(quint32 *pairs, qulonglong *band)
{
    for (size_t v = 0; v < PairValues; ++v) {
        const quint64 n = quint64(pairs[v]) + pairs[v + PairValues];
        band[v & 0xFF] += n;
        band[v >> 8] += n;
    }
    std::memset(pairs, 0, 2 * PairValues * sizeof(quint32));
}

} // namespace

ZrCPixelExtractionThread::ZrCPixelExtractionThread(QObject *parent) : QThread(parent)
{
    setObjectName(QStringLiteral("pixel-histogram")); // the thread's name in profilers
}

ZrCPixelExtractionThread::~ZrCPixelExtractionThread()
{
    requestExit();
    ZrCHandOver::Join(this);
}

bool ZrCPixelExtractionThread::start(QThread::Priority priority)
{
    if (isRunning())
        return false;
    ZrCHandOver::Acquire(this);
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
    std::vector<quint32>().swap(_partials);
    std::vector<quint32>().swap(_pairs);
    _binCount = 0;
    logTrace(0x20, "%s Exit!", "run");
    ZrCHandOver::Release(this);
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
            std::vector<quint32>().swap(_partials);
            _binCount = binCount;
        }
        for (int channel = 0; channel < (colour ? 3 : 1); ++channel)
            _counts[channel].assign(size_t(binCount), 0);

        // Four partial counts, one per position of the 2x2 cell, each added into the
        // band of its position.
        const size_t stride = size_t(binCount);
        if (_partials.size() != 4 * stride)
            _partials.assign(4 * stride, 0);
        const bool grey8 = bits == 8 && !colour;
        if (grey8 && _pairs.empty())
            _pairs.assign(2 * PairValues, 0);
        quint32 *partials[4];
        qulonglong *band[4];
        const CellChannels &layout = bayerLayout(format);
        for (int k = 0; k < 4; ++k) {
            partials[k] = _partials.data() + size_t(k) * stride;
            band[k] = _counts[colour ? layout[k / 2][k % 2] : 0].data();
        }
        auto addPartials = [&] {
            for (int k = 0; k < 4; ++k) {
                for (int v = 0; v < binCount; ++v)
                    band[k][v] += partials[k][v];
                std::memset(partials[k], 0, sizeof(quint32) * stride);
            }
            if (grey8)
                addPairs(_pairs.data(), band[0]);
        };
        const unsigned m = unsigned(max);
        const int blockRows = int(std::min<quint64>(BlockPixels / quint64(aoi.width()), 1 << 30));
        for (qint64 top = aoi.top(); top <= aoi.bottom(); top += blockRows) {
            const int last = int(std::min<qint64>(aoi.bottom(), top + blockRows - 1));
            for (int y = int(top); y <= last; ++y) {
                const quint64 offset = quint64(y) * frame.width;
                quint32 *first = partials[(y & 1) * 2 + (aoi.left() & 1)];
                quint32 *second = partials[(y & 1) * 2 + ((aoi.left() + 1) & 1)];
                if (grey8)
                    countRowGrey8(static_cast<const unsigned char *>(source) + offset + aoi.left(),
                                  aoi.width(), _pairs.data(), partials[0]);
                else if (bits == 8)
                    countRow<unsigned char, 0>(static_cast<const unsigned char *>(source) + offset,
                                               aoi.left(), aoi.right(), first, second, m);
                else if (bits == 12) // packed samples widened to 16-bit words, high bits aligned
                    countRow<quint16, 4>(static_cast<const quint16 *>(source) + offset, aoi.left(),
                                         aoi.right(), first, second, m);
                else
                    countRow<quint16, 0>(static_cast<const quint16 *>(source) + offset, aoi.left(),
                                         aoi.right(), first, second, m);
            }
            addPartials();
        }
    }
    emit pixelCountReady(aoi, _counts[0].data(), colour ? _counts[1].data() : nullptr,
                         colour ? _counts[2].data() : nullptr, _binCount);
    return true;
}
