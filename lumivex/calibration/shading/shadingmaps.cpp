/*
 * Computes and packs flat-field correction data. NUShadingParams keeps a float mean of the added
 * images; from it makeNUCDark derives per-pixel offsets, and makeNUCBright per-pixel gains against
 * a given offset map. ShadingMaps packs offsets and gains into 16-bit camera words, writes and
 * reads them as a little-endian binary file, and builds, packs and parses a coarser map of one
 * gain per square cell. The per-pixel loops are compiled from nuloops.inc twice, once baseline and
 * once for AVX2 where the build allows, and every entry point takes the AVX2 copy only when it is
 * asked for and the processor has it.
 */
#include "shading/shadingmaps.h"

#include "zrcwidevectors.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// --- NUShadingParams ---

bool NUShadingParams::update(QImage &mean, const QImage &image, int direction)
{
    // With direction 1 the float mean is sized for the image before _mean changes, so a failed
    // allocation leaves both untouched.
    const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
    const size_t pixels = size_t(width) * size_t(height);
    // Room for the float mean first, so that a set never holds a mean without it.
    if (direction == 1 && _floatMean.size() != pixels) {
        try {
            _floatMean.assign(pixels, 0.0f);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    if (!_mean.update(mean, image, direction))
        return false;
    _width = width;
    _height = height;
    // When _mean holds no images after the update, every buffer is freed.
    if (_mean.count() == 0) {
        clear();
        return true;
    }
    // The exact sum is mean x count + remainder.
    const uint32_t n = _mean.count();
    const float count = float(n);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *m = mean.constScanLine(int(y));
        const uint8_t *r = _mean.remainders().data() + size_t(y) * width;
        float *f = _floatMean.data() + size_t(y) * width;
        // Mean 100, count 3 and remainder 2 give 302 / 3 = 100.67, the fraction that the 8-bit
        // mean image drops.
        for (uint32_t x = 0; x < width; ++x)
            f[x] = float(uint32_t(m[x]) * n + r[x]) / count;
    }
    return true;
}

void NUShadingParams::updateTargetParam(float gain, unsigned short offset)
{
    targetGain = gain;
    targetOffset = offset;
}

namespace {

// std::trunc of a value below 2^31 in magnitude, written so that the loops below vectorise
// without SSE4.1; the sign is kept, as trunc keeps it (-0.5 gives -0.0).
ZRC_INLINE float truncSmall(float v) { return std::copysign(float(int32_t(v)), v); }

// Each limit before the conversion, so that any value of a file gives a code (NaN gives 0).
// The gain in single precision gives the codes of double precision: gain - 1 is exact
// where the code is not at a limit, and the scales are powers of two.
ZRC_INLINE uint16_t wordOf(float offset, float gain, float offsetScale, float offsetTop,
                           float gainScale, float gainTop)
{
    // The offset code is multiplied by 1024 and added to the gain code: offset 3 at scale 4 gives
    // 12, gain 1.5 at scale 512 gives 256, and the word is 12 x 1024 + 256 = 12544.
    float o = offset * offsetScale;
    o = o > 0.0f ? (o < offsetTop ? o : offsetTop) : 0.0f;
    float g = (gain - 1.0f) * gainScale;
    g = g > 0.0f ? (g < gainTop ? g : gainTop) : 0.0f;
    return uint16_t(uint32_t(int32_t(o)) * 1024u + uint32_t(int32_t(g)));
}

// The loops once for any x86-64 processor and, where the compiler makes it, once for AVX2.
namespace baseline {
#include "shading/nuloops.inc"
} // namespace baseline

#if ZRC_HAS_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#include "shading/nuloops.inc"
} // namespace avx2
#pragma GCC pop_options
#endif

} // namespace

namespace ShadingMaps {

// The processor check runs once per process through the static; the baseline loops always run.
bool runs(LoopVersion version)
{
#if ZRC_HAS_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return version == LoopVersion::Baseline || avx2;
#else
    return version == LoopVersion::Baseline;
#endif
}

LoopVersion bestLoopVersion()
{
    static const LoopVersion best =
        runs(LoopVersion::Avx2) ? LoopVersion::Avx2 : LoopVersion::Baseline;
    return best;
}

// An Avx2 request on a processor without AVX2 falls back to the baseline loop instead of failing;
// the other three entry points choose the same way.
void darkOffsets(LoopVersion version, const float *mean, float *out, size_t n, float scale,
                 float target, float top)
{
#if ZRC_HAS_AVX2
    if (version == LoopVersion::Avx2 && runs(version))
        return avx2::darkOffsets(mean, out, n, scale, target, top);
#endif
    baseline::darkOffsets(mean, out, n, scale, target, top);
}

double correctedSum(LoopVersion version, const float *mean, const float *offsets, size_t n)
{
#if ZRC_HAS_AVX2
    if (version == LoopVersion::Avx2 && runs(version))
        return avx2::correctedSum(mean, offsets, n);
#endif
    return baseline::correctedSum(mean, offsets, n);
}

void brightGains(LoopVersion version, const float *mean, const float *offsets, float *out, size_t n,
                 float target, float zeroGain)
{
#if ZRC_HAS_AVX2
    if (version == LoopVersion::Avx2 && runs(version))
        return avx2::brightGains(mean, offsets, out, n, target, zeroGain);
#endif
    baseline::brightGains(mean, offsets, out, n, target, zeroGain);
}

void packWords(LoopVersion version, const float *offsets, const float *gains, uint16_t *out,
               size_t n, bool swap)
{
#if ZRC_HAS_AVX2
    if (version == LoopVersion::Avx2 && runs(version))
        return avx2::packWords(offsets, gains, out, n, swap);
#endif
    baseline::packWords(offsets, gains, out, n, swap);
}

} // namespace ShadingMaps

// One offset per float-mean pixel, each limited to offsetRange - 1; an empty float mean gives
// empty coefficients.
void NUShadingParams::makeNUCDark()
{
    _coefficients.resize(_floatMean.size());
    ShadingMaps::darkOffsets(ShadingMaps::bestLoopVersion(), _floatMean.data(),
                             _coefficients.data(), _floatMean.size(), float(offsetScale),
                             float(targetOffset), float(offsetRange - 1));
}

// offsetMap must hold as many floats as the float mean. The target is the average offset-corrected
// mean times targetGain: an average of 200 with targetGain 1.1 gives 220. zeroGain is 2 for a
// positive target and 1 otherwise.
bool NUShadingParams::makeNUCBright(const float *offsetMap)
{
    if (!offsetMap)
        return false;
    const size_t n = _floatMean.size();
    const ShadingMaps::LoopVersion loops = ShadingMaps::bestLoopVersion();
    const double sum = ShadingMaps::correctedSum(loops, _floatMean.data(), offsetMap, n);
    // With no pixels the average is 0 and nothing is divided.
    const float average = n ? float(sum / double(int64_t(n))) : 0.0f;
    const float target = average * targetGain;
    _coefficients.resize(n);
    ShadingMaps::brightGains(loops, _floatMean.data(), offsetMap, _coefficients.data(), n, target,
                             target > 0.0f ? 2.0f : 1.0f);
    return true;
}

// Swapping with empty vectors gives the memory back, which clear() on a vector would keep.
void NUShadingParams::clear()
{
    _mean.clear();
    std::vector<float>().swap(_floatMean);
    std::vector<float>().swap(_coefficients);
}

// --- ShadingParams ---

bool ShadingParams::update(QImage &mean, const QImage &image, int direction)
{
    // The size is stored only after _mean has taken the image.
    if (!_mean.update(mean, image, direction))
        return false;
    _width = uint32_t(image.width());
    _height = uint32_t(image.height());
    return true;
}

namespace ShadingMaps {

namespace {

// Copies the float's bits unchanged, so the file holds the IEEE single-precision form.
uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void NUMap::clear()
{
    width = height = 0;
    std::vector<float>().swap(offsets);
    std::vector<float>().swap(gains);
}

uint16_t nuWord(float offset, float gain, uint32_t offsetScale, uint32_t offsetRange,
                uint32_t gainScale)
{
    // The tops are the largest codes: offsetRange - 1 for the offset and gainScale - 1 for the
    // gain.
    return wordOf(offset, gain, float(offsetScale), float(offsetRange - 1), float(gainScale),
                  float(gainScale - 1));
}

void nuWords(const NUMap &map, bool swap, QByteArray &words)
{
    // Only as many words as the shorter vector holds are packed, two bytes each.
    const size_t n = std::min(map.offsets.size(), map.gains.size());
    words.resize(qsizetype(2 * n));
    uint16_t *out = reinterpret_cast<uint16_t *>(words.data());
    packWords(bestLoopVersion(), map.offsets.data(), map.gains.data(), out, n, swap);
}

// An 8-byte header of width and height, then 8 bytes per pixel, offset before gain, all
// little-endian: a 2 x 2 map is 8 + 32 = 40 bytes. Both vectors must hold width x height values.
QByteArray nuFileBytes(const NUMap &map)
{
    const size_t n = size_t(map.width) * map.height;
    QByteArray bytes(qsizetype(8 + 8 * n), Qt::Uninitialized);
    char *out = bytes.data();
    qToLittleEndian<uint32_t>(map.width, out);
    qToLittleEndian<uint32_t>(map.height, out + 4);
    out += 8;
    for (size_t i = 0; i < n; ++i, out += 8) {
        qToLittleEndian<uint32_t>(floatBits(map.offsets[i]), out);
        qToLittleEndian<uint32_t>(floatBits(map.gains[i]), out + 4);
    }
    return bytes;
}

// fault must point to a string; on any failure it gets the reason, and map changes only when every
// check has passed.
NUFileResult readNUFile(const QString &path, NUMap &map, QString *fault)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *fault = QStringLiteral("the file cannot be opened");
        return NUFileResult::CannotOpen;
    }
    const QByteArray header = file.read(8);
    if (header.size() < 8) {
        *fault = QStringLiteral("the file is shorter than its header of 8 bytes");
        return NUFileResult::Invalid;
    }
    const uint32_t width = qFromLittleEndian<uint32_t>(header.constData());
    const uint32_t height = qFromLittleEndian<uint32_t>(header.constData() + 4);
    if (width == 0 || height == 0) {
        *fault = QStringLiteral("the map is %1 x %2 pixels").arg(width).arg(height);
        return NUFileResult::Invalid;
    }
    // Up to (2^32 - 1)^2 pixels: 8 bytes each can exceed 64 bits, so the pixels are
    // compared with the bytes there are.
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t size = uint64_t(file.size());
    // size - 8 cannot wrap, since 8 header bytes were read. A 1000 x 1000 map needs 8000008 bytes.
    if (pixels > (size - 8) / 8) {
        const QString needed = pixels <= (UINT64_MAX - 8) / 8
            ? QString::number(8 + 8 * pixels)
            : QStringLiteral("more than %1").arg(UINT64_MAX);
        *fault = QStringLiteral("a map of %1 x %2 pixels needs %3 bytes, the file holds %4")
                     .arg(width)
                     .arg(height)
                     .arg(needed)
                     .arg(size);
        return NUFileResult::Invalid;
    }
    // Checked after the file size, so a short file is reported as short even when it is also too
    // large.
    if (pixels > MaxNUMapPixels) {
        *fault = QStringLiteral("a map of %1 x %2 pixels is larger than the largest of %3 pixels")
                     .arg(width)
                     .arg(height)
                     .arg(MaxNUMapPixels);
        return NUFileResult::Invalid;
    }
    NUMap read;
    read.width = width;
    read.height = height;
    QByteArray body;
    try {
        read.offsets.resize(size_t(pixels));
        read.gains.resize(size_t(pixels));
        body = file.read(qint64(8 * pixels));
    } catch (const std::bad_alloc &) {
        *fault = QStringLiteral("out of memory");
        return NUFileResult::OutOfMemory;
    }
    // Catches a file that shrank or failed between the size check and the read.
    if (uint64_t(body.size()) != 8 * pixels) {
        *fault = QStringLiteral("the file cannot be read");
        return NUFileResult::Invalid;
    }
    const char *in = body.constData();
    for (size_t i = 0; i < size_t(pixels); ++i, in += 8) {
        const float offset = bitsFloat(qFromLittleEndian<uint32_t>(in));
        const float gain = bitsFloat(qFromLittleEndian<uint32_t>(in + 4));
        // The first value that is not finite refuses the file, reported by coordinates: index 1283
        // at width 640 is pixel (3, 2).
        if (!std::isfinite(offset) || !std::isfinite(gain)) {
            *fault = QStringLiteral("pixel (%1, %2) holds a value that is not a finite number")
                         .arg(i % width)
                         .arg(i / width);
            return NUFileResult::Invalid;
        }
        read.offsets[i] = offset;
        read.gains[i] = gain;
    }
    map = std::move(read);
    return NUFileResult::Ok;
}

// --- Cluster map ---

uint32_t gridOffset(uint32_t registerValue, bool swap)
{
    // Returns the negated value masked by CellSize - 1, which is how far the cell grid starts
    // before the image; for a CellSize of 64, a value of 10 gives (0 - 10) & 63 = 54.
    if (swap)
        registerValue = qbswap(registerValue);
    return (0u - registerValue) & (CellSize - 1);
}

// Only 8-bit images are taken. Columns end at multiples of CellSize less offsetX, which shifts the
// grid by the offsets; each band of rows sums every column's pixels and counts the non-zero ones.
// A gain is the largest cell mean divided by the cell's own, so the brightest cell gets 1, and a
// cell of mean 50 under a largest of 200 gets 4.
bool cellGains(const QImage &mean, uint32_t offsetX, uint32_t offsetY, CellMap &map)
{
    if (mean.isNull() || mean.depth() != 8)
        return false;
    const uint32_t width = uint32_t(mean.width()), height = uint32_t(mean.height());
    const uint32_t columns = cellCount(width, offsetX), rows = cellCount(height, offsetY);
    std::vector<float> gains;
    std::vector<uint32_t> sums, counts;
    try {
        gains.resize(size_t(columns) * rows);
        sums.resize(columns);
        counts.resize(columns);
    } catch (const std::bad_alloc &) {
        return false;
    }
    float largest = 0.0f;
    for (uint32_t cy = 0; cy < rows; ++cy) {
        std::fill(sums.begin(), sums.end(), 0u);
        std::fill(counts.begin(), counts.end(), 0u);
        const int64_t top = int64_t(cy) * CellSize - offsetY;
        // The first and last bands are clipped to the image, so they can be shorter than CellSize.
        const uint32_t y0 = uint32_t(std::max<int64_t>(top, 0));
        const uint32_t y1 = uint32_t(std::min<int64_t>(top + CellSize, height));
        for (uint32_t y = y0; y < y1; ++y) {
            const uint8_t *row = mean.constScanLine(int(y));
            uint32_t x = 0;
            for (uint32_t cx = 0; cx < columns; ++cx) {
                // x carries over from one cell to the next, so every pixel of the row is summed
                // exactly once.
                const uint32_t end = std::min<uint32_t>((cx + 1) * CellSize - offsetX, width);
                uint32_t sum = 0, count = 0;
                for (; x < end; ++x) {
                    sum += row[x];
                    count += row[x] != 0;
                }
                sums[cx] += sum;
                counts[cx] += count;
            }
        }
        float *cells = gains.data() + size_t(cy) * columns;
        for (uint32_t cx = 0; cx < columns; ++cx) {
            // Pixels of value 0 do not count; a cell without any has mean 1.
            const float m = counts[cx] ? float(double(sums[cx]) / double(counts[cx])) : 1.0f;
            cells[cx] = m;
            largest = std::max(largest, m);
        }
    }
    // No cell mean is 0, since only non-zero pixels are averaged and an empty cell counts 1; an
    // all-zero image gives every cell gain 1.
    for (float &g : gains)
        g = largest / g;
    map.columns = columns;
    map.rows = rows;
    map.gains = std::move(gains);
    return true;
}

// Fixed point with 4096 as 1.0, truncated and clamped: gain 1.5 gives 6144, gain 20 gives 65535,
// and a negative gain gives 0.
uint16_t cellCode(float gain)
{
    const double code = std::trunc(double(gain) * 4096.0);
    return uint16_t(code >= 0.0 ? std::min(code, 65535.0) : 0.0);
}

// Two cells go into each 32-bit word, the first in the upper half; an odd count leaves the last
// lower half 0, so 5 cells give 3 words, 12 bytes.
QByteArray cellWords(const CellMap &map, bool swap)
{
    const size_t cells = map.gains.size();
    const size_t words = (cells + 1) / 2;
    QByteArray bytes(qsizetype(4 * words), Qt::Uninitialized);
    char *out = bytes.data();
    for (size_t w = 0; w < words; ++w) {
        const size_t first = 2 * w;
        uint32_t word = uint32_t(cellCode(map.gains[first])) << 16;
        if (first + 1 < cells)
            word |= cellCode(map.gains[first + 1]);
        if (swap)
            word = qbswap(word);
        std::memcpy(out + 4 * w, &word, sizeof word);
    }
    return bytes;
}

// The numbers are ';'-separated, so parseCellFile reads the text back by splitting at ';' and
// trimming; gains keep 6 significant digits.
QByteArray cellFileText(const CellMap &map)
{
    QByteArray text;
    text += QByteArray::number(map.columns) + "; " + QByteArray::number(map.rows) + "; \n";
    for (uint32_t cy = 0; cy < map.rows; ++cy) {
        for (uint32_t cx = 0; cx < map.columns; ++cx)
            text +=
                QByteArray::number(double(map.gains[size_t(cy) * map.columns + cx]), 'g', 6) + "; ";
        text += '\n';
    }
    return text;
}

// Reads at most the first 60000000 bytes. The count of non-empty parts must equal columns x rows +
// 2, compared in 64 bits so a huge product cannot wrap; map changes only on success.
CellFileFault parseCellFile(const QByteArray &raw, CellMap &map)
{
    const QByteArray text = raw.left(60000000).trimmed();
    // A text beginning with '#' is refused whole.
    if (text.startsWith('#'))
        return CellFileFault::Comment;
    QList<QByteArray> parts = text.split(';');
    parts.removeAll(QByteArray());
    if (parts.size() < 3)
        return CellFileFault::TooFewParts;
    bool ok = false;
    const uint32_t columns = parts.at(0).trimmed().toUInt(&ok);
    const uint32_t rows = parts.at(1).trimmed().toUInt(&ok);
    if (uint64_t(parts.size()) != uint64_t(columns) * rows + 2)
        return CellFileFault::CountMismatch;
    std::vector<float> gains(size_t(parts.size() - 2));
    for (size_t i = 0; i < gains.size(); ++i) {
        const float gain = parts.at(qsizetype(i + 2)).trimmed().toFloat(&ok);
        if (!ok || !std::isfinite(gain))
            return CellFileFault::NotANumber;
        gains[i] = gain;
    }
    map.columns = columns;
    map.rows = rows;
    map.gains = std::move(gains);
    return CellFileFault::None;
}

} // namespace ShadingMaps
