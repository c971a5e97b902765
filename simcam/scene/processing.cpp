/*
 * Renders simulated sensor frames, or any run of their rows, into a pixel format's byte layout.
 * FrameRenderer::prepare rebuilds the state a render needs only when its inputs change: the Scene
 * for the size and mode, per-channel output tables for format and look-up table, the sorted
 * defect-correction list and the cluster shading grid. renderRows works row by row in float signal
 * units: scene times exposure and gain plus noise from a fixed table, the moving element, defects,
 * shading correction, defect correction and the colour matrix. A table lookup then brings each row
 * to the format's bits, and a FrameWriter packs it; the ramp scene skips all of this and copies
 * windows of a prebuilt row.
 */
#include "processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace simcam {

namespace {

// The noise table has 2^18 entries; indices wrap with kNoiseMask.
constexpr uint32_t kNoiseBits = 18;
constexpr uint32_t kNoiseMask = (1u << kNoiseBits) - 1;
constexpr float kNoiseSigma = 120.0f; // signal units: about half an 8-bit grey level
constexpr float kGreyLevel = 257.0f;  // one 8-bit grey level in signal units

inline float clampSignal(float v)
{
    return v < 0.0f ? 0.0f : (v > Scene::FullScale ? Scene::FullScale : v);
}

std::vector<int16_t> makeNoise()
{
    std::vector<int16_t> noise(size_t(1) << kNoiseBits);
    // A fixed seed and xorshift32 give the same table on every run, so rendered noise is
    // repeatable.
    uint32_t state = 0x9E3779B9u;
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / 4294967296.0f;
    };
    // Sum of four uniforms: close enough to a normal distribution, variance 4/12.
    const float scale = kNoiseSigma / std::sqrt(4.0f / 12.0f);
    for (int16_t &n : noise)
        n = int16_t(std::lround((uniform() + uniform() + uniform() + uniform() - 2.0f) * scale));
    return noise;
}

} // namespace

FrameRenderer::FrameRenderer() : m_noise(makeNoise()) {}

FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::buildTables(const PixelFormatInfo &format, const ProcessingSettings &s)
{
    // Each table maps a clamped signal 0..65535 straight to an output sample of the format's bits;
    // maxOut is 4095 for a 12-bit format.
    const uint32_t maxOut = (1u << format.bits) - 1;
    const int channels = format.colour() ? 3 : 1;
    const uint32_t lutSize = 1u << s.lutBits;
    const uint32_t lutMax = lutSize - 1;
    for (int c = 0; c < 3; ++c) {
        std::vector<uint16_t> &t = m_table[c];
        t.resize(65536);
        // Colour formats use one look-up table per channel; mono builds all three tables from the
        // first.
        const std::vector<uint16_t> &lut = s.lut[channels == 3 ? c : 0];
        const bool useLut =
            s.lutEnable && s.lutBits >= 1 && s.lutBits <= 16 && lut.size() >= lutSize;
        for (uint32_t i = 0; i < 65536; ++i) {
            if (useLut) {
                // The signal's top lutBits bits index the table, and the entry, clamped to lutMax,
                // is rescaled with rounding: with 10 bits, signal 65535 reads entry 1023, which
                // becomes maxOut.
                const uint32_t v = std::min<uint32_t>(lut[i >> (16 - s.lutBits)], lutMax);
                t[i] = uint16_t((uint64_t(v) * maxOut + lutMax / 2) / lutMax);
            } else {
                // Rounded linear scaling: for 12 bits, 65535 maps to 4095 and 32768 to 2048.
                t[i] = uint16_t((uint64_t(i) * maxOut + 32767) / 65535);
            }
        }
    }
    // These fields let prepare skip the rebuild until the format or the table settings change.
    m_tableFormat = format.code;
    m_tableLut = s.lutEnable;
    m_tableLutVersion = s.lutVersion;
}

void FrameRenderer::buildCorrectionRows(const ProcessingSettings &s)
{
    const uint32_t w = m_scene->width(), h = m_scene->height();
    m_correction.clear();
    // Map 0 selects the scene's own defects and any other value the custom list; entries outside
    // the frame are dropped.
    const std::vector<DefectPixel> &src = s.defectMap == 0 ? m_scene->defects() : s.customDefects;
    for (const DefectPixel &d : src) {
        if (d.x < w && d.y < h)
            m_correction.push_back(d);
    }
    // Sorting by row, then column, makes each row's defects one contiguous run.
    std::sort(m_correction.begin(), m_correction.end(),
              [](const DefectPixel &a, const DefectPixel &b) {
                  return a.y != b.y ? a.y < b.y : a.x < b.x;
              });
    // Entry y is the index of the first defect on row y or later, and entry h closes the last row:
    // defects on rows 2, 2 and 5 give row 2 the range [0, 2) and row 5 [2, 3).
    m_correctionRow.assign(size_t(h) + 1, 0);
    size_t i = 0;
    for (uint32_t y = 0; y <= h; ++y) {
        while (i < m_correction.size() && m_correction[i].y < y)
            ++i;
        m_correctionRow[y] = uint32_t(i);
    }
    m_correctionMap = s.defectMap;
    m_correctionVersion = s.defectVersion;
}

void FrameRenderer::buildClusterGains(const ProcessingSettings &s)
{
    const uint32_t w = m_scene->width(), h = m_scene->height();
    // Cells are 16 pixels square, so only the low four bits of an offset matter: w 100 and ox 5
    // give (100 + 5 + 15) / 16 = 7 cell columns.
    const uint32_t ox = s.shadingOffsetX & 15, oy = s.shadingOffsetY & 15;
    m_cellColumns = (w + ox + 15) / 16;
    const uint32_t rows = (h + oy + 15) / 16;
    // Cells beyond the end of the map keep gain 1.
    m_cellGain.assign(size_t(m_cellColumns) * rows, 1.0f);
    for (size_t cell = 0; cell < m_cellGain.size(); ++cell) {
        // Each 32-bit word holds two cells: the even cell in its high half, the odd one in its low
        // half.
        const size_t byte = (cell / 2) * 4;
        if (byte + 4 > s.shadingMap.size())
            break;
        const uint8_t *b = s.shadingMap.data() + byte;
        const uint32_t word = s.bigEndian
            ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
            : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
        const uint32_t code = cell % 2 == 0 ? word >> 16 : word & 0xFFFF;
        // The gain is code / 4096, so 4096 is unity and 6144 is 1.5.
        m_cellGain[cell] =
            code == 0 ? 1.0f : float(code) / 4096.0f; // an unwritten cell leaves the pixel alone
    }
    m_cellColumn.resize(w);
    for (uint32_t x = 0; x < w; ++x)
        m_cellColumn[x] = (x + ox) / 16;
    m_cellVersion = s.shadingVersion;
    // prepare compares this key with the request's size and offsets to decide on a rebuild.
    m_cellKey[0] = w;
    m_cellKey[1] = h;
    m_cellKey[2] = ox;
    m_cellKey[3] = oy;
}

void FrameRenderer::prepare(const FrameRequest &r, const PixelFormatInfo &format,
                            const ProcessingSettings &s)
{
    // A new scene sets both cached versions to all ones, so enabled corrections rebuild for the
    // new size unless a setting's version is itself all ones.
    if (!m_scene || m_scene->width() != r.width || m_scene->height() != r.height
        || m_scene->mode() != s.scene) {
        m_scene = std::make_unique<Scene>(r.width, r.height, s.scene);
        m_correctionVersion = ~uint64_t(0);
        m_cellVersion = ~uint64_t(0);
    }
    // Row buffers hold up to three channels per pixel, and renderRamp may have shrunk m_samples,
    // so they are resized on each prepare.
    m_row.resize(size_t(r.width) * 3);
    m_samples.resize(size_t(r.width) * 3);
    if (m_tableFormat != format.code || m_tableLut != s.lutEnable
        || (s.lutEnable && m_tableLutVersion != s.lutVersion))
        buildTables(format, s);
    if (s.defectCorrection
        && (m_correctionVersion != s.defectVersion || m_correctionMap != s.defectMap))
        buildCorrectionRows(s);
    if (s.shadingCorrection && s.shadingKind == ShadingKind::Cluster
        && (m_cellVersion != s.shadingVersion || m_cellKey[0] != r.width || m_cellKey[1] != r.height
            || m_cellKey[2] != (s.shadingOffsetX & 15) || m_cellKey[3] != (s.shadingOffsetY & 15)))
        buildClusterGains(s);
}

void FrameRenderer::renderRamp(const FrameRequest &r, const PixelFormatInfo &format, uint32_t y0,
                               uint32_t y1, uint8_t *out)
{
    // The shift puts the 8-bit ramp value in the top bits: 4 for a 12-bit format, 0 for 8-bit and
    // RGB8.
    const uint32_t shift = uint32_t(format.bits - 8);
    // Each frame moves the ramp by 4, and each pixel of offset moves it by one.
    const uint32_t phase = uint32_t(r.frameIndex * 4) + r.offsetX + r.offsetY;
    if (format.layout == Layout::Packed12) {
        // Packed pairs run on across rows: sample by sample.
        m_samples.resize(r.width);
        FrameWriter writer(format, out);
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = 0; x < r.width; ++x)
                m_samples[x] = uint16_t(uint8_t(x + y + phase) << shift);
            writer.putRow(m_samples.data(), r.width);
        }
        writer.finish();
        return;
    }
    // Every row is a window onto one run of the values 0, 1, ..., 255, 0, 1, ... in the
    // format's layout, starting at (y + phase) mod 256.
    const size_t pixelBytes = format.layout == Layout::Rgb24 ? 3
        : format.layout == Layout::Word                      ? 2
                                                             : 1;
    // The ramp row is rebuilt only when the format or width changes; width + 256 values cover any
    // start from 0 to 255 plus a full row.
    if (m_rampFormat != format.code || m_rampWidth != r.width) {
        const uint32_t length = r.width + 256;
        const uint32_t n = format.layout == Layout::Rgb24 ? 3 : 1;
        m_samples.resize(size_t(length) * n);
        for (uint32_t i = 0; i < length * n; ++i)
            m_samples[i] = uint16_t(uint8_t(i / n) << shift);
        m_rampRow.resize(length * pixelBytes);
        FrameWriter(format, m_rampRow.data()).putRow(m_samples.data(), length);
        m_rampFormat = format.code;
        m_rampWidth = r.width;
    }
    const size_t rowBytes = r.width * pixelBytes;
    // Example: phase 6 and y 1 start the row at value 7, so pixel x holds (x + 7) mod 256, which
    // is (x + y + phase) mod 256.
    for (uint32_t y = y0; y < y1; ++y)
        std::memcpy(out + (y - y0) * rowBytes, m_rampRow.data() + ((y + phase) & 255u) * pixelBytes,
                    rowBytes);
}

bool FrameRenderer::prepare(const FrameRequest &r, const ProcessingSettings &s)
{
    const PixelFormatInfo *fmt = pixelFormatInfo(r.pixelFormat);
    // An unknown format or empty frame returns false without touching any state.
    if (!fmt || r.width == 0 || r.height == 0)
        return false;
    prepare(r, *fmt, s);
    return true;
}

size_t FrameRenderer::render(const FrameRequest &r, const ProcessingSettings &s, uint8_t *out,
                             size_t capacity)
{
    return renderRows(r, s, 0, r.height, out, capacity);
}

size_t FrameRenderer::renderRows(const FrameRequest &r, const ProcessingSettings &s,
                                 uint32_t firstRow, uint32_t rows, uint8_t *out, size_t capacity)
{
    const PixelFormatInfo *fmt = pixelFormatInfo(r.pixelFormat);
    // Returns 0 without writing when the row range leaves the frame or the capacity is short;
    // otherwise returns the bytes written.
    if (!fmt || r.width == 0 || r.height == 0 || rows == 0 || firstRow >= r.height
        || rows > r.height - firstRow)
        return 0;
    // Packed output must start at a pair boundary, which needs an even number of pixels before
    // firstRow: with width 3, firstRow 1 is refused and 2 accepted.
    if (fmt->layout == Layout::Packed12 && (uint64_t(firstRow) * r.width) % 2 != 0)
        return 0;
    const size_t bytes = frameBytes(r.pixelFormat, r.width, rows);
    if (capacity < bytes)
        return 0;
    const uint32_t endRow = firstRow + rows;
    // The ramp needs neither the scene nor the tables, so prepare is skipped.
    if (s.scene == SceneMode::Ramp) {
        renderRamp(r, *fmt, firstRow, endRow, out);
        return bytes;
    }
    prepare(r, *fmt, s);

    const uint32_t w = r.width;
    const bool colour = fmt->colour();
    const bool matrix = colour && s.colourTransform;
    // Without a colour transformation a Bayer sensor needs only each photosite's own colour.
    const bool mosaicEarly = fmt->bayer && !matrix;
    const int nch = colour && !mosaicEarly ? 3 : 1;
    // Linear signal scale: 20000 us against a 10000 us reference at gain 2 gives k 4.
    const float k = float(r.exposureUs / s.referenceExposureUs * r.gain);
    // The still uses noise offset 0; other frames start at a multiplicative hash of the frame
    // index, so consecutive frames draw from different parts of the table.
    const uint32_t noiseBase =
        r.stillNoise ? 0u : uint32_t(r.frameIndex * 2654435761u) & kNoiseMask;
    // Without the moving element the rect is empty, so no row falls inside it below.
    const Rect element = r.movingElement ? m_scene->movingElement(r.frameIndex) : Rect{};
    const std::vector<DefectPixel> &defects = m_scene->defects();
    size_t nextDefect = 0;
    // Same-colour neighbours on a Bayer mosaic are two columns away; mono and RGB use the adjacent
    // pixel.
    const uint32_t neighbour = fmt->bayer ? 2 : 1;
    const bool nuc = s.shadingCorrection && s.shadingKind == ShadingKind::NonUniformity;
    const bool cluster = s.shadingCorrection && s.shadingKind == ShadingKind::Cluster;
    float g[12];
    // The first nine entries are the 3x3 matrix; the last three are offsets given in 8-bit grey
    // levels and scaled to signal units.
    for (int i = 0; i < 12; ++i)
        g[i] = i < 9 ? s.colourMatrix[i] : s.colourMatrix[i] * kGreyLevel;
    float *row = m_row.data();
    uint16_t *samples = m_samples.data();
    FrameWriter writer(*fmt, out);

    for (uint32_t y = firstRow; y < endRow; ++y) {
        // Exposure, gain and noise.
        const uint32_t n = w * uint32_t(nch);
        // Noise indices advance with every sample of every row and wrap at the table size.
        const uint32_t noiseRow = noiseBase + y * n;
        // Keeps one float per pixel, the scene channel this photosite sees, chosen by column
        // parity; this cuts the work to a third.
        if (mosaicEarly) {
            const uint16_t *src = m_scene->rgbRow(y);
            const uint32_t even = uint32_t(fmt->channelAt(0, y)),
                           odd = uint32_t(fmt->channelAt(1, y));
            for (uint32_t x = 0; x < w; ++x)
                row[x] = clampSignal(float(src[3 * x + ((x & 1) ? odd : even)]) * k
                                     + float(m_noise[(noiseRow + x) & kNoiseMask]));
        } else {
            const uint16_t *src = colour ? m_scene->rgbRow(y) : m_scene->lumaRow(y);
            for (uint32_t i = 0; i < n; ++i)
                row[i] =
                    clampSignal(float(src[i]) * k + float(m_noise[(noiseRow + i) & kNoiseMask]));
        }
        // The element replaces the scene with its own level, shaded by vignetting and scaled by k,
        // plus noise.
        if (int(y) >= element.y && int(y) < element.y + element.h) {
            for (int x = element.x; x < element.x + element.w; ++x) {
                const float v = Scene::ElementLevel * m_scene->vignetting(uint32_t(x), y) * k;
                for (int c = 0; c < nch; ++c)
                    row[x * nch + c] = clampSignal(
                        v + float(m_noise[(noiseRow + uint32_t(x * nch + c)) & kNoiseMask]));
            }
        }

        // The sensor's defect pixels.
        while (nextDefect < defects.size() && defects[nextDefect].y < y)
            ++nextDefect;
        // Defects are fixed levels, not scaled by exposure; the walk through the scene's list only
        // moves forward, so it expects that list ordered by row.
        for (; nextDefect < defects.size() && defects[nextDefect].y == y; ++nextDefect) {
            const DefectPixel &d = defects[nextDefect];
            for (int c = 0; c < nch; ++c)
                row[d.x * nch + c] = d.hot ? Scene::HotLevel : 0.0f;
        }

        // Shading correction.
        if (nuc) {
            // The correction map holds one 16-bit word per pixel in rows of w words; pixels past
            // the map's end stay uncorrected.
            const size_t first = size_t(y) * w * 2;
            const uint8_t *map = s.shadingMap.data();
            for (uint32_t x = 0; x < w && first + 2 * x + 1 < s.shadingMap.size(); ++x) {
                const uint8_t *b = map + first + 2 * x;
                const uint32_t word =
                    s.bigEndian ? (uint32_t(b[0]) << 8 | b[1]) : (uint32_t(b[1]) << 8 | b[0]);
                // The top six bits are an offset in quarter grey levels and the low ten bits a
                // gain of 1 + g / 1024: word 0x0C00 subtracts 3 * 0.25 * 257 = 192.75 and keeps
                // gain 1.
                const float offset = float(word >> 10) * 0.25f * kGreyLevel;
                const float gain = 1.0f + float(word & 1023) / 1024.0f;
                for (int c = 0; c < nch; ++c)
                    row[x * nch + c] = (row[x * nch + c] - offset) * gain;
            }
        } else if (cluster) {
            // Picks this line's row of cells, shifted by the same offset as the columns.
            const float *cells =
                m_cellGain.data() + size_t((y + (s.shadingOffsetY & 15)) / 16) * m_cellColumns;
            for (uint32_t x = 0; x < w; ++x) {
                const float gain = cells[m_cellColumn[x]];
                for (int c = 0; c < nch; ++c)
                    row[x * nch + c] *= gain;
            }
        }

        // Defect correction last, so that no later step scales a replaced pixel: the mean of
        // the nearest neighbours of the same colour.
        if (s.defectCorrection) {
            // Only this row's run of the sorted correction list is visited.
            for (uint32_t i = m_correctionRow[y]; i < m_correctionRow[y + 1]; ++i) {
                const uint32_t x = m_correction[i].x;
                // At the left edge both neighbours fall to the right, at the right edge both to
                // the left; in a frame too narrow for either, the pixel is left as it is.
                const uint32_t left = x >= neighbour ? x - neighbour : x + neighbour;
                const uint32_t right = x + neighbour < w ? x + neighbour : left;
                if (left >= w)
                    continue;
                for (int c = 0; c < nch; ++c)
                    row[x * nch + c] = 0.5f * (row[left * nch + c] + row[right * nch + c]);
            }
        }

        // Colour transformation, then look-up table and bit depth.
        if (matrix) {
            // Each pixel's RGB passes through the matrix, and the offsets are then added.
            for (uint32_t x = 0; x < w; ++x) {
                float *p = row + 3 * x;
                const float r0 = p[0], g0 = p[1], b0 = p[2];
                p[0] = g[0] * r0 + g[1] * g0 + g[2] * b0 + g[9];
                p[1] = g[3] * r0 + g[4] * g0 + g[5] * b0 + g[10];
                p[2] = g[6] * r0 + g[7] * g0 + g[8] * b0 + g[11];
            }
        }
        // Clamping before each lookup keeps the index within the table as long as FullScale is at
        // most 65535, since shading and the matrix can push values out of range.
        if (mosaicEarly) {
            const uint16_t *even = m_table[int(fmt->channelAt(0, y))].data();
            const uint16_t *odd = m_table[int(fmt->channelAt(1, y))].data();
            for (uint32_t x = 0; x < w; ++x)
                samples[x] = ((x & 1) ? odd : even)[uint32_t(clampSignal(row[x]))];
        } else if (fmt->bayer) {
            for (uint32_t x = 0; x < w; ++x) {
                const int c = int(fmt->channelAt(x, y));
                samples[x] = m_table[c][uint32_t(clampSignal(row[3 * x + c]))];
            }
        } else if (colour) {
            // RGB8 uses the tables per channel in R, G, B order.
            for (uint32_t i = 0; i < 3 * w; ++i)
                samples[i] = m_table[i % 3][uint32_t(clampSignal(row[i]))];
        } else {
            for (uint32_t x = 0; x < w; ++x)
                samples[x] = m_table[0][uint32_t(clampSignal(row[x]))];
        }
        writer.putRow(samples, w);
    }
    // Flushes a trailing packed sample at the end of the range.
    writer.finish();
    return bytes;
}

} // namespace simcam
