#include "defectpixel/defectpixelparams.h"

#include <algorithm>
#include <new>

namespace {

// The box reaches this many pixels before and after its centre; 20 in all.
constexpr int Before = 9;
constexpr int After = 10;
constexpr int Box = Before + 1 + After;

// Row means: out[c] = mean of in[c - 9 ... c + 10], clipped to the row, truncated. A
// running sum moves one column a step; whole boxes divide by the constant 20.
void rowMeans(const uint8_t *in, uint8_t *out, int width)
{
    uint32_t sum = 0;
    for (int x = 0; x <= std::min(After, width - 1); ++x)
        sum += in[x];
    const auto step = [&](int c) {
        const int lo = std::max(0, c - Before), hi = std::min(width - 1, c + After);
        out[c] = uint8_t(sum / uint32_t(hi - lo + 1));
        if (c + After + 1 < width)
            sum += in[c + After + 1];
        if (c >= Before)
            sum -= in[c - Before];
    };
    int c = 0;
    for (; c < std::min(Before, width); ++c)
        step(c);
    for (; c + After + 1 < width; ++c) {
        out[c] = uint8_t(sum / uint32_t(Box));
        sum += in[c + After + 1];
        sum -= in[c - Before];
    }
    for (; c < width; ++c)
        step(c);
}

} // namespace

void DefectPixelParams::clear()
{
    _mean.clear();
    std::vector<uint8_t>().swap(_mask);
}

bool DefectPixelParams::update(QImage &mean, const QImage &image, int direction)
{
    if (!_mean.update(mean, image, direction))
        return false;
    if (_mean.count() == 0)
        clear();
    return true;
}

bool DefectPixelParams::localThreshold(const QImage &mean, bool absolute)
{
    if (mean.isNull() || mean.format() != QImage::Format_Grayscale8)
        return false;
    const int width = mean.width(), height = mean.height();
    const size_t pixels = size_t(width) * size_t(height);
    try {
        if (_mask.size() != pixels)
            _mask.assign(pixels, 0);
        _rowMeans.resize(pixels);
        _columnSums.assign(size_t(width), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }

    for (int y = 0; y < height; ++y)
        rowMeans(mean.constScanLine(y), _rowMeans.data() + size_t(y) * size_t(width), width);

    // The threshold of each local mean; the relative one as m x (percent x 0.01), truncated.
    int threshold[256];
    for (int m = 0; m < 256; ++m)
        threshold[m] = absolute ? absoluteThreshold : int(m * (relativeThreshold * 0.01));

    // Column means of the row means over rows r - 9 ... r + 10, kept as running column sums.
    uint32_t *sums = _columnSums.data();
    const uint8_t *h = _rowMeans.data();
    for (int y = 0; y <= std::min(After, height - 1); ++y)
        for (int x = 0; x < width; ++x)
            sums[x] += h[size_t(y) * size_t(width) + size_t(x)];
    for (int r = 0; r < height; ++r) {
        const int lo = std::max(0, r - Before), hi = std::min(height - 1, r + After);
        const uint32_t rows = uint32_t(hi - lo + 1);
        // sums stay below 2^13: floor(sum x ceil(2^32 / rows) / 2^32) is exact.
        const uint64_t reciprocal = ((uint64_t(1) << 32) + rows - 1) / rows;
        const uint8_t *value = mean.constScanLine(r);
        uint8_t *out = _mask.data() + size_t(r) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const int m = int((uint64_t(sums[x]) * reciprocal) >> 32);
            const int t = threshold[m];
            const int v = value[x];
            out[x] = (v > m + t || v < m - t) ? 255 : 0;
        }
        const uint8_t *enter =
            r + After + 1 < height ? h + size_t(r + After + 1) * size_t(width) : nullptr;
        const uint8_t *leave = r - Before >= 0 ? h + size_t(r - Before) * size_t(width) : nullptr;
        if (enter)
            for (int x = 0; x < width; ++x)
                sums[x] += enter[x];
        if (leave)
            for (int x = 0; x < width; ++x)
                sums[x] -= leave[x];
    }
    return true;
}
