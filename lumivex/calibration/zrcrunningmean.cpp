#include "zrcrunningmean.h"

#include "zrcwidevectors.h"

#include <new>

namespace {

bool isEightBit(QImage::Format format)
{
    return format == QImage::Format_Indexed8 || format == QImage::Format_Grayscale8;
}

bool isThirtyTwoBit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
}

// Division of 16-bit numbers by a fixed n from 2 to 256 with a 16-bit multiply-high, exact
// for every numerator (Granlund and Montgomery): q = (t + ((x - t) >> 1)) >> shift,
// t = x * multiplier >> 16.
struct Divider {
    explicit Divider(uint32_t n)
    {
        int l = 1;
        while ((1u << l) < n)
            ++l;
        multiplier = uint16_t(((uint64_t(1) << 16) * ((uint64_t(1) << l) - n)) / n + 1);
        shift = l - 1;
    }
    uint16_t multiplier;
    int shift;
};

// One row: sum = remainder + old count x mean +/- value, then mean and remainder of
// sum / n. Sums stay below 2^16 (remainder < n, n <= 256): everything fits 16 bits.
template <int Direction, typename Value>
ZRC_INLINE void updateRow(uint8_t *__restrict mean, uint8_t *__restrict remainder, int width,
                          Value value, uint32_t n)
{
    const uint16_t old = uint16_t(int(n) - Direction);
    const uint16_t count = uint16_t(n);
    const auto sumAt = [&](int x) {
        const uint16_t base = uint16_t(remainder[x] + uint16_t(old * mean[x]));
        const uint16_t v = value(x);
        // A removal never goes below zero for an image that was added.
        return Direction > 0 ? uint16_t(base + v) : uint16_t(base > v ? base - v : 0);
    };
    if (n == 1) { // the sum itself, nothing left over
        for (int x = 0; x < width; ++x) {
            mean[x] = uint8_t(sumAt(x));
            remainder[x] = 0;
        }
        return;
    }
    const Divider d(n);
    const uint16_t multiplier = d.multiplier;
    const int shift = d.shift;
    for (int x = 0; x < width; ++x) {
        const uint16_t sum = sumAt(x);
        const uint16_t t = uint16_t((uint32_t(sum) * multiplier) >> 16);
        const uint16_t rounded = uint16_t(t + (uint16_t(sum - t) >> 1));
        const uint16_t quotient = rounded >> shift;
        mean[x] = uint8_t(quotient);
        remainder[x] = uint8_t(sum - uint16_t(quotient * count));
    }
}

ZRC_WIDE_VECTORS void updateRow8(uint8_t *mean, uint8_t *remainder, const uint8_t *row, int width,
                                 int direction, uint32_t n)
{
    const auto value = [row](int x) { return uint16_t(row[x]); };
    if (direction > 0)
        updateRow<1>(mean, remainder, width, value, n);
    else
        updateRow<-1>(mean, remainder, width, value, n);
}

// Bytes blue, green, red, unused on a little-endian machine: the word's low three.
ZRC_WIDE_VECTORS void updateRow32(uint8_t *mean, uint8_t *remainder, const QRgb *row, int width,
                                  int direction, uint32_t n)
{
    const auto value = [row](int x) {
        const QRgb p = row[x];
        return uint16_t((qRed(p) + qGreen(p) + qBlue(p)) / 3u);
    };
    if (direction > 0)
        updateRow<1>(mean, remainder, width, value, n);
    else
        updateRow<-1>(mean, remainder, width, value, n);
}

} // namespace

bool ZrCRunningMean::isSupported(const QImage &image)
{
    return isEightBit(image.format()) || isThirtyTwoBit(image.format());
}

bool ZrCRunningMean::update(QImage &mean, const QImage &image, int direction)
{
    if (image.size() != mean.size() || !isSupported(image)
        || mean.format() != QImage::Format_Grayscale8)
        return false;
    if (direction != 1 && direction != -1)
        return true;
    if (direction == 1 && _count >= MaxImages)
        return false;
    if (direction == -1 && _count == 0)
        return false;
    const uint32_t n = _count + uint32_t(direction);
    if (n == 0) {
        clear();
        return true;
    }
    const int width = image.width(), height = image.height();
    if (_remainders.empty()) {
        try {
            _remainders.assign(size_t(width) * size_t(height), 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    const bool eightBit = isEightBit(image.format());
    for (int y = 0; y < height; ++y) {
        uint8_t *meanRow = mean.scanLine(y);
        uint8_t *remainderRow = _remainders.data() + size_t(y) * size_t(width);
        if (eightBit)
            updateRow8(meanRow, remainderRow, image.constScanLine(y), width, direction, n);
        else
            updateRow32(meanRow, remainderRow,
                        reinterpret_cast<const QRgb *>(image.constScanLine(y)), width, direction,
                        n);
    }
    _count = n;
    return true;
}

void ZrCRunningMean::clear()
{
    std::vector<uint8_t>().swap(_remainders);
    _count = 0;
}
