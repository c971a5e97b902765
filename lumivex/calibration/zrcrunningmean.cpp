#include "zrcrunningmean.h"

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

// One row: sum = remainder + old count x mean + direction x value, then mean and remainder
// of sum / n. The quotient comes from a 32-bit reciprocal: sums stay below 2^16 and n at
// most 256, where floor(sum x ceil(2^32 / n) / 2^32) is exact.
template <typename Value>
void updateRow(uint8_t *mean, uint8_t *remainder, int width, Value value, int direction, uint32_t n)
{
    const int old = int(n) - direction;
    if (n == 1) {
        for (int x = 0; x < width; ++x) {
            const int sum = remainder[x] + old * mean[x] + direction * value(x);
            mean[x] = uint8_t(sum < 0 ? 0 : sum);
            remainder[x] = 0;
        }
        return;
    }
    const uint64_t reciprocal = ((uint64_t(1) << 32) + n - 1) / n;
    for (int x = 0; x < width; ++x) {
        int sum = remainder[x] + old * mean[x] + direction * value(x);
        sum = sum < 0 ? 0 : sum;
        const uint32_t quotient = uint32_t((uint64_t(uint32_t(sum)) * reciprocal) >> 32);
        mean[x] = uint8_t(quotient);
        remainder[x] = uint8_t(uint32_t(sum) - quotient * n);
    }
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
        if (eightBit) {
            const uint8_t *row = image.constScanLine(y);
            updateRow(
                meanRow, remainderRow, width, [row](int x) { return int(row[x]); }, direction, n);
        } else {
            // Bytes blue, green, red, unused on a little-endian machine: the word's low three.
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            updateRow(
                meanRow, remainderRow, width,
                [row](int x) {
                    const QRgb p = row[x];
                    return int((qRed(p) + qGreen(p) + qBlue(p)) / 3u);
                },
                direction, n);
        }
    }
    _count = n;
    return true;
}

void ZrCRunningMean::clear()
{
    std::vector<uint8_t>().swap(_remainders);
    _count = 0;
}
