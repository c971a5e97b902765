#pragma once
// The camera's own image processing, applied to the synthetic scene for every frame.
//
// Order, as in a real camera: exposure and gain, sensor noise and defect pixels, defect
// correction, shading correction, colour transformation, look-up table, pixel format.
// Everything that does not change from frame to frame (scene, tables, defect rows,
// shading cells) is prepared once and rebuilt only when its inputs change, so a frame
// costs one pass over its rows and allocates nothing.

#include "pixelformat.h"
#include "scene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace simcam {

enum class ShadingKind : uint8_t {
    NonUniformity, // one 16-bit word per pixel: offset code (bits 15..10, quarter grey levels), gain code (bits 9..0, 1 + code/1024)
    Cluster // 16 x 16 cells, two 16-bit gains (4.12 fixed point) per 32-bit word, first cell in the high half
};

// Everything the camera's registers decide about the image. A change of the LUT, the
// defect map or the shading map must come with a new value of its version field.
struct ProcessingSettings {
    SceneMode scene = SceneMode::Chart;
    double referenceExposureUs = 10000.0; // exposure at which the scene has its nominal level

    bool defectCorrection = false;
    uint32_t defectMap = 0; // 0: the factory map (the sensor's own defects), 1: custom
    std::vector<DefectPixel> customDefects; // positions of the custom map (hot flag unused)
    uint64_t defectVersion = 0;

    bool shadingCorrection = false;
    ShadingKind shadingKind = ShadingKind::NonUniformity;
    uint32_t shadingOffsetX = 0; // cluster grid shift, 0..15
    uint32_t shadingOffsetY = 0;
    bool bigEndian = true; // byte order of the words in the map memory
    std::vector<uint8_t>
        shadingMap; // the selected map's memory; missing words mean "no correction"
    uint64_t shadingVersion = 0;

    bool colourTransform = false;
    // Gain00 Gain01 Gain02 Gain10 ... Gain22 Offset0 Offset1 Offset2; out_k = sum_j Gain_kj in_j + Offset_k,
    // offsets in 8-bit grey levels.
    float colourMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    bool lutEnable = false;
    // Tables of 2^lutBits entries of lutBits-bit values: one for mono formats (index 0),
    // one per colour (red, green, blue) for colour formats.
    uint32_t lutBits = 12;
    std::vector<uint16_t> lut[3];
    uint64_t lutVersion = 0;
};

struct FrameRequest {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = pfnc::Mono8;
    double exposureUs = 10000.0;
    double gain = 1.0; // linear factor
    uint64_t frameIndex = 0;
    bool stillNoise = false;   // the noise of frame index 0 whatever the frame index
    bool movingElement = true; // false: the scene without its moving element
    uint32_t offsetX = 0;      // region of interest on the sensor (the ramp pattern follows it)
    uint32_t offsetY = 0;
};

class FrameRenderer
{
public:
    FrameRenderer();
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer &) = delete;
    FrameRenderer &operator=(const FrameRenderer &) = delete;

    // Renders one frame into `out`; returns the bytes written, or 0 when the format is
    // unknown or `capacity` is smaller than the frame.
    size_t render(const FrameRequest &request, const ProcessingSettings &settings, uint8_t *out,
                  size_t capacity);
    // Renders rows firstRow to firstRow + rows - 1 of the frame into `out`, as they lie in
    // the whole frame; 0 also when the rows do not start on a whole byte (packed formats).
    size_t renderRows(const FrameRequest &request, const ProcessingSettings &settings,
                      uint32_t firstRow, uint32_t rows, uint8_t *out, size_t capacity);

    // Builds what frames of the request need (scene, tables, correction data) without
    // rendering one; false for an unknown format.
    bool prepare(const FrameRequest &request, const ProcessingSettings &settings);

    // The scene of the last rendered frame (for tests and the producer's own checks).
    const Scene *scene() const { return m_scene.get(); }

private:
    void prepare(const FrameRequest &request, const PixelFormatInfo &format,
                 const ProcessingSettings &settings);
    void renderRamp(const FrameRequest &request, const PixelFormatInfo &format, uint32_t y0,
                    uint32_t y1, uint8_t *out);
    void buildTables(const PixelFormatInfo &format, const ProcessingSettings &settings);
    void buildCorrectionRows(const ProcessingSettings &settings);
    void buildClusterGains(const ProcessingSettings &settings);

    std::unique_ptr<Scene> m_scene;
    std::vector<int16_t> m_noise;

    // Output tables: 16-bit signal -> sample at the format's bit depth (LUT included).
    std::vector<uint16_t> m_table[3];
    uint32_t m_tableFormat = 0;
    bool m_tableLut = false;
    uint64_t m_tableLutVersion = ~uint64_t(0);

    // Defect correction positions of the selected map, sorted, with a start index per row.
    std::vector<DefectPixel> m_correction;
    std::vector<uint32_t> m_correctionRow;
    uint32_t m_correctionMap = ~0u;
    uint64_t m_correctionVersion = ~uint64_t(0);

    // Cluster gains per cell and the column of every x.
    std::vector<float> m_cellGain;
    std::vector<uint32_t> m_cellColumn;
    uint32_t m_cellColumns = 0;
    uint64_t m_cellVersion = ~uint64_t(0);
    uint32_t m_cellKey[4] = {0, 0, 0, 0};

    // Row buffers: working values (3 channels, interleaved) and output samples.
    std::vector<float> m_row;
    std::vector<uint16_t> m_samples;

    // The ramp pattern's run of values in the format's layout, for rows of m_rampWidth.
    std::vector<uint8_t> m_rampRow;
    uint32_t m_rampFormat = 0;
    uint32_t m_rampWidth = 0;
};

} // namespace simcam
