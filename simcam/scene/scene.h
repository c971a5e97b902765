#pragma once
// The synthetic view in front of the simulated sensor, computed once per size and mode.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simcam {

enum class SceneMode : uint8_t {
    Chart,     // colour chart, grey ramps and a moving element
    FlatField, // evenly lit, nothing moving (for dark/bright calibration images)
    // Test pattern of known values, unprocessed: the 8-bit value (x + offsetX + y + offsetY
    // + 4 * frame) mod 256 in the top 8 bits of each sample (all three channels of RGB8).
    Ramp
};

struct DefectPixel {
    uint32_t x = 0;
    uint32_t y = 0;
    bool hot = false; // hot pixels read near full scale whatever the light, dead ones read 0
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The chart's 24 patch colours, 8-bit sRGB, patch k at row k / 6 and column k % 6, the
// neutral greys in the bottom row.
extern const uint8_t kChartColours[24][3];

class Scene
{
public:
    // Signal units: 0..65535 is the sensor's full scale at reference exposure and gain 1.
    static constexpr float FullScale = 65535.0f;
    static constexpr float HotLevel = 0.98f * FullScale;

    Scene(uint32_t width, uint32_t height, SceneMode mode);

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    SceneMode mode() const { return m_mode; }

    // Interleaved red, green, blue in signal units with vignetting applied, and luminance.
    const uint16_t *rgbRow(uint32_t y) const { return m_rgb.data() + size_t(y) * m_width * 3; }
    const uint16_t *lumaRow(uint32_t y) const { return m_luma.data() + size_t(y) * m_width; }

    // Relative illumination at a pixel (1 in the middle, lower toward the corners).
    float vignetting(uint32_t x, uint32_t y) const;

    // The chart: 6 x 4 square cells; patch rectangles fill the middle of each cell.
    const Rect &chart() const { return m_chart; }
    Rect patch(int index) const;

    // Moving element for a frame: a bright square on the track above the chart.
    Rect movingElement(uint64_t frameIndex) const;
    // The band the element moves in (full width); empty when nothing moves.
    static Rect track(uint32_t width, uint32_t height, SceneMode mode);
    static constexpr uint16_t ElementLevel = 60000;

    // Fixed defect pixels of this sensor size, sorted by row then column.
    const std::vector<DefectPixel> &defects() const { return m_defects; }

private:
    void paint();

    uint32_t m_width;
    uint32_t m_height;
    SceneMode m_mode;
    float m_halfDiagonal = 1;
    Rect m_chart;
    Rect m_track;
    std::vector<uint16_t> m_rgb;
    std::vector<uint16_t> m_luma;
    std::vector<DefectPixel> m_defects;
};

// Luminance of a red, green, blue triple, in the same units.
inline uint16_t luminance(uint32_t r, uint32_t g, uint32_t b)
{
    return uint16_t((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

// Fixed defect pixels of a sensor of this size (the scene's own; also the factory map).
std::vector<DefectPixel> defectPixelsFor(uint32_t width, uint32_t height);

} // namespace simcam
