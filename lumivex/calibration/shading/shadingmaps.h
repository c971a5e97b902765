#pragma once
// The computing core of the shading assistants: the per-pixel non-uniformity map (an
// offset and a gain per pixel from averaged dark and bright images) with its binary file
// and camera words, and the cluster map (one gain per 16 x 16 cell of the averaged image
// of an evenly lit scene) with its text file and camera words.

#include "zrcrunningmean.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

// One image set of the non-uniformity assistant (dark or bright): the exact running mean,
// its mean in floating point, and the set's coefficient map (offsets in the dark set,
// gains in the bright set).
class NUShadingParams
{
public:
    // Adds (+1) or removes (-1) an image (ZrCRunningMean::update) and brings the float
    // mean up to date; emptying the set frees its arrays, the coefficient map included.
    bool update(QImage &mean, const QImage &image, int direction);
    void updateTargetParam(float gain, unsigned short offset);
    // The offset map from the float mean: quarter grey levels 0 ... 15.75, 0 for hot pixels.
    void makeNUCDark();
    // The gain map that lifts the offset-corrected mean to its average times the target
    // gain, limited to 1.0 ... 2.0; false for a null offset map.
    bool makeNUCBright(const float *offsetMap);
    void clear();

    uint32_t count() const { return _mean.count(); }
    uint32_t width() const { return _width; }
    uint32_t height() const { return _height; }
    // Packed rows; empty while the set is empty.
    const std::vector<float> &mean() const { return _floatMean; }
    std::vector<float> &coefficients() { return _coefficients; }
    const std::vector<float> &coefficients() const { return _coefficients; }

    float targetGain = 1.1f;
    uint32_t gainScale = 1024;
    uint32_t offsetScale = 4;
    uint32_t offsetRange = 64;
    uint16_t targetOffset = 16;

private:
    ZrCRunningMean _mean;
    std::vector<float> _floatMean;
    std::vector<float> _coefficients;
    uint32_t _width = 0;
    uint32_t _height = 0;
};

// One image set of the cluster assistant.
class ShadingParams
{
public:
    bool update(QImage &mean, const QImage &image, int direction);
    void clear() { _mean.clear(); }
    uint32_t count() const { return _mean.count(); }
    uint32_t width() const { return _width; }
    uint32_t height() const { return _height; }

private:
    ZrCRunningMean _mean;
    uint32_t _width = 0;
    uint32_t _height = 0;
};

namespace ShadingMaps {

// --- Per-pixel non-uniformity map ---

// Offsets and gains of width x height pixels in row order; both empty when there is none.
struct NUMap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> offsets;
    std::vector<float> gains;
    bool isEmpty() const { return offsets.empty() || gains.empty(); }
    void clear();
};

// The camera word of one pixel: offset code (bits 15 to 10) and gain code (bits 9 to 0).
uint16_t nuWord(float offset, float gain, uint32_t offsetScale = 4, uint32_t offsetRange = 64,
                uint32_t gainScale = 1024);
// The words of a map into `words`, each as the camera takes it (bytes exchanged with
// `swap`); `words` keeps its storage when it has the size already.
void nuWords(const NUMap &map, bool swap, QByteArray &words);

// The ".bin" file: width and height (32 bits each), then offset and gain per pixel
// (single precision), all little-endian. Reading refuses (`map` untouched) a file that
// cannot be opened, runs out of memory, or is invalid (`fault` says why): a width or
// height of 0, fewer bytes than its pixels, more pixels than MaxNUMapPixels, values that
// are not finite. Bytes after the last pixel are ignored.
constexpr uint64_t MaxNUMapPixels = uint64_t(1) << 28; // 16384 x 16384, a 2 GiB file
QByteArray nuFileBytes(const NUMap &map);
enum class NUFileResult { Ok, CannotOpen, OutOfMemory, Invalid };
NUFileResult readNUFile(const QString &path, NUMap &map, QString *fault);

// --- The per-pixel loops of the non-uniformity map ---

// Each loop in one version for any x86-64 processor and, where the compiler makes it, one
// for AVX2. The maps above run the best version the processor has; tests run each one.
enum class LoopVersion { Baseline, Avx2 };
// Whether this build has the version and this processor runs it; a version that does not
// run gives way to the baseline.
bool runs(LoopVersion version);
LoopVersion bestLoopVersion();
// Dark means into offsets: quarter grey levels up to `top` / `scale` above `target`, none
// for hot pixels.
void darkOffsets(LoopVersion version, const float *mean, float *out, size_t n, float scale,
                 float target, float top);
// The sum of mean - offset over all pixels, the same to the bit in every version.
double correctedSum(LoopVersion version, const float *mean, const float *offsets, size_t n);
// Bright means corrected by the offsets into gains: `target` / corrected mean within 1.0 ...
// 2.0; `zeroGain` for a corrected mean of 0, 1.0 below it.
void brightGains(LoopVersion version, const float *mean, const float *offsets, float *out, size_t n,
                 float target, float zeroGain);
// The camera words of nuWord with the default scales, bytes exchanged with `swap`.
void packWords(LoopVersion version, const float *offsets, const float *gains, uint16_t *out,
               size_t n, bool swap);

// --- Cluster map ---

constexpr uint32_t CellSize = 16;

// The grid offset of a revision-5 camera from its register value (byte-reversed first
// with `swap`): (-value) & 15.
uint32_t gridOffset(uint32_t registerValue, bool swap);

struct CellMap {
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::vector<float> gains; // row by row; empty when there is no map
    bool isEmpty() const { return gains.empty(); }
};

// Cells covering `width` with the grid shifted by `offset` pixels.
inline uint32_t cellCount(uint32_t width, uint32_t offset)
{
    return (width + offset + CellSize - 1) / CellSize;
}

// The gains of the cells of an 8-bit mean image: each cell's mean of its non-zero pixels
// (1.0 without any), divided into the largest of them. False for a null image or when
// memory runs out.
bool cellGains(const QImage &mean, uint32_t offsetX, uint32_t offsetY, CellMap &map);

// The camera words: two 12-bit fixed-point gain codes per 32-bit word, the first cell in
// the high half; each word byte-reversed with `swap`.
uint16_t cellCode(float gain);
QByteArray cellWords(const CellMap &map, bool swap);

// The ".txt" file: "columns; rows; " and one line per cell row of "gain; " ('g', 6).
QByteArray cellFileText(const CellMap &map);

// Reading a text map: the fault the window reports, or None with the map read.
enum class CellFileFault { None, Comment, TooFewParts, CountMismatch, NotANumber };
CellFileFault parseCellFile(const QByteArray &text, CellMap &map);

} // namespace ShadingMaps
