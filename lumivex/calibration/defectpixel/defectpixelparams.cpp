#include "defectpixel/defectpixelparams.h"

#include "zrcwidevectors.h"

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

// One row of the mask: the local means (column sums of `rows` row means), then 255 where the
// value differs from its local mean by more than the absolute threshold (0 or more) or the
// threshold of that local mean.
ZRC_WIDE_VECTORS void maskRow(const uint32_t *__restrict sums, uint32_t rows,
                              const uint8_t *__restrict value, uint8_t *__restrict local,
                              uint8_t *__restrict out, int width, int absolute,
                              const int *threshold)
{
    // Sums stay below 2^13, so (sum + 1/2) / rows truncates exactly in single precision.
    const float reciprocal = 1.0f / float(rows);
    for (int x = 0; x < width; ++x)
        local[x] = uint8_t(int((float(sums[x]) + 0.5f) * reciprocal));
    if (absolute >= 0) {
        for (int x = 0; x < width; ++x) {
            const int d = int(value[x]) - int(local[x]);
            out[x] = (d > absolute || d < -absolute) ? 255 : 0;
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const int m = local[x];
        const int d = int(value[x]) - m;
        out[x] = (d > threshold[m] || d < -threshold[m]) ? 255 : 0;
    }
}

ZRC_WIDE_VECTORS void addRow(uint32_t *__restrict sums, const uint8_t *__restrict row, int width)
{
    for (int x = 0; x < width; ++x)
        sums[x] += row[x];
}

ZRC_WIDE_VECTORS void subtractRow(uint32_t *__restrict sums, const uint8_t *__restrict row,
                                  int width)
{
    for (int x = 0; x < width; ++x)
        sums[x] -= row[x];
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
        threshold[m] = int(m * (relativeThreshold * 0.01));

    // Column means of the row means over rows r - 9 ... r + 10, kept as running column sums.
    uint32_t *sums = _columnSums.data();
    const uint8_t *h = _rowMeans.data();
    uint8_t *mask = _mask.data();
    for (int y = 0; y <= std::min(After, height - 1); ++y)
        addRow(sums, h + size_t(y) * size_t(width), width);
    _localRow.resize(size_t(width));
    uint8_t *local = _localRow.data();
    for (int r = 0; r < height; ++r) {
        const int lo = std::max(0, r - Before), hi = std::min(height - 1, r + After);
        maskRow(sums, uint32_t(hi - lo + 1), mean.constScanLine(r), local,
                mask + size_t(r) * size_t(width), width, absolute ? absoluteThreshold : -1,
                threshold);
        if (r + After + 1 < height)
            addRow(sums, h + size_t(r + After + 1) * size_t(width), width);
        if (r - Before >= 0)
            subtractRow(sums, h + size_t(r - Before) * size_t(width), width);
    }
    return true;
}
