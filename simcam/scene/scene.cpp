/*
 * Builds the synthetic scene once per size and mode. A shared layout places the chart, the moving
 * element's track and two grey ramps, and `paint` fills per-pixel RGB and luminance with
 * vignetting applied. A fixed pseudo-random sequence places defect pixels outside the chart.
 * `layoutFor` is called by the defect placement, the constructor, `track` and `paint`, so all of
 * them agree on where the chart lies; 8-bit codes become 16-bit signal (×257) before vignetting.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>

namespace simcam {

// Six patches per row, in the same order as `patch()` and the cell index `k` computed in `paint`.
const uint8_t kChartColours[24][3] = {
    {0x74, 0x51, 0x43}, {0xc7, 0x93, 0x81}, {0x5b, 0x7a, 0x9c}, {0x5a, 0x6c, 0x40},
    {0x82, 0x80, 0xb0}, {0x5c, 0xbe, 0xac}, {0xe0, 0x7c, 0x2f}, {0x44, 0x5b, 0xaa},
    {0xc6, 0x52, 0x61}, {0x5e, 0x3a, 0x6a}, {0x9f, 0xbd, 0x3f}, {0xe6, 0xa2, 0x27},
    {0x23, 0x3f, 0x93}, {0x43, 0x95, 0x4a}, {0xb4, 0x31, 0x39}, {0xee, 0xc6, 0x14},
    {0xc1, 0x54, 0x97}, {0x00, 0x88, 0xaa}, {0xf5, 0xf5, 0xf3}, {0xc8, 0xca, 0xca},
    {0xa1, 0xa3, 0xa3}, {0x79, 0x79, 0x7a}, {0x52, 0x54, 0x56}, {0x31, 0x31, 0x33},
};

namespace {

// Vignetting starts beyond this fraction of the half diagonal; the chart lies inside it,
// so its patches keep their colours at neutral settings.
constexpr float kFlatRadius = 0.6f;
// Loss at r = 1, reached quadratically from kFlatRadius: the illumination there is 1 - 0.45 =
// 0.55.
constexpr float kCornerLoss = 0.45f;

constexpr uint8_t kBackground = 0x50;
constexpr uint8_t kChartSurround = 0x1a;
constexpr uint8_t kFlatLevel = 0x80;

// ×257 maps 8-bit codes onto 0..65535 exactly: 255 gives 65535 and 0x80 gives 32896.
uint16_t signal(uint32_t code8) { return uint16_t(code8 * 257u); }

// Kept at least 1 so that the division in `vignetting` cannot be by zero for an empty size.
float halfDiagonal(uint32_t w, uint32_t h)
{
    return std::max(1.0f, 0.5f * std::sqrt(float(w) * float(w) + float(h) * float(h)));
}

struct Layout {
    Rect chart;
    Rect track; // rows of the moving element's path; empty when there is no room
    int rampTop = 0;
    int rampHeight = 0;
};

Layout layoutFor(uint32_t width, uint32_t height)
{
    const int W = int(width), H = int(height);
    Layout l;
    const int trackBand = std::max(2, H / 10);
    const int rampBand = std::max(1, H / 20);
    const int availH = H - 2 * std::max(trackBand, 2 * rampBand) - 2;
    // Cell side c, the chart being 6c × 4c. For 640 × 480: availH = 480 - 2·48 - 2 = 382 and c =
    // min(95, 76) = 76 before the vignetting check.
    int c = std::max(1, std::min(availH / 4, W * 72 / 600));
    const float limit = kFlatRadius * halfDiagonal(width, height);
    // Shrinks the cell until the chart corner (3c, 2c from the centre) lies inside the flat
    // radius. For 640 × 480 the limit is 0.6·400 = 240, so c ends at 66 and the chart is {122,
    // 108, 396, 264}.
    while (c > 1 && std::hypot(3.0f * c, 2.0f * c) > limit)
        --c;
    l.chart = {(W - 6 * c) / 2, (H - 4 * c) / 2, 6 * c, 4 * c};

    // The element side is at most chart.y - 2, so the track fits above the chart. Below 2 the
    // track stays an empty Rect; for 640 × 480 it is {0, 34, 640, 40}.
    const int elem = std::min(l.chart.y - 2, std::max(2, H / 12));
    if (elem >= 2)
        l.track = {0, (l.chart.y - elem) / 2, W, elem};

    const int below = l.chart.y + l.chart.h;
    // Two ramps, smooth then stepped, are stacked below the chart, each up to rampBand high. They
    // shrink to fit and vanish at zero; for 640 × 480 they are 24 rows high from row 392.
    l.rampHeight = std::max(0, std::min(rampBand, (H - below - 1) / 2));
    l.rampTop = below + std::max(1, (H - below - 2 * l.rampHeight) / 3);
    return l;
}

} // namespace

// The count is max(6, w·h/25000), for example 12 at 640 × 480. Candidates lie 2..size-3 from the
// edges, outside the chart grown by 2, and at least 5 apart in x or y from earlier ones. The
// attempts are capped at 50 per wanted pixel, so a crowded sensor ends with fewer.
std::vector<DefectPixel> defectPixelsFor(uint32_t width, uint32_t height)
{
    std::vector<DefectPixel> out;
    if (width < 8 || height < 8)
        return out;
    Rect keepOut = layoutFor(width, height).chart;
    keepOut = {keepOut.x - 2, keepOut.y - 2, keepOut.w + 4, keepOut.h + 4};
    const size_t wanted = std::max<size_t>(6, size_t(width) * height / 25000);
    uint32_t state = 0x2545F491u; // fixed: the same sensor always has the same defects
    // A 32-bit xorshift (13, 17, 5); a non-zero state never becomes zero.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (size_t attempt = 0; out.size() < wanted && attempt < wanted * 50; ++attempt) {
        const uint32_t x = 2 + next() % (width - 4);
        const uint32_t y = 2 + next() % (height - 4);
        if (keepOut.contains(int(x), int(y)))
            continue;
        const bool crowded = std::any_of(out.begin(), out.end(), [&](const DefectPixel &d) {
            return std::abs(int(d.x) - int(x)) < 5 && std::abs(int(d.y) - int(y)) < 5;
        });
        if (!crowded)
            out.push_back({x, y, out.size() % 2 == 0});
    }
    std::sort(out.begin(), out.end(), [](const DefectPixel &a, const DefectPixel &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
}

// `m_halfDiagonal` is set in the initialiser list and the buffers are sized before `paint`, which
// reads both and `m_chart`.
Scene::Scene(uint32_t width, uint32_t height, SceneMode mode)
    : m_width(width), m_height(height), m_mode(mode), m_halfDiagonal(halfDiagonal(width, height))
{
    const Layout l = layoutFor(width, height);
    m_chart = l.chart;
    m_track = track(width, height, mode);
    m_rgb.resize(size_t(width) * height * 3);
    m_luma.resize(size_t(width) * height);
    m_defects = defectPixelsFor(width, height);
    paint();
}

float Scene::vignetting(uint32_t x, uint32_t y) const
{
    const float dx = float(x) + 0.5f - 0.5f * float(m_width);
    const float dy = float(y) + 0.5f - 0.5f * float(m_height);
    const float r = std::sqrt(dx * dx + dy * dy) / m_halfDiagonal;
    if (r <= kFlatRadius)
        return 1.0f;
    // Example: r = 0.8 gives t = 0.5 and an illumination of 1 - 0.45·0.25 = 0.8875.
    const float t = std::min(1.0f, (r - kFlatRadius) / (1.0f - kFlatRadius));
    return 1.0f - kCornerLoss * t * t;
}

Rect Scene::patch(int index) const
{
    const int c = m_chart.w / 6;
    // The side is 72% of the cell, rounded up. For c = 66 the side is 48 and the inset is 9.
    const int side = (c * 72 + 99) / 100;
    const int inset = (c - side) / 2;
    return {m_chart.x + (index % 6) * c + inset, m_chart.y + (index / 6) * c + inset, side, side};
}

Rect Scene::track(uint32_t width, uint32_t height, SceneMode mode)
{
    const Rect t = layoutFor(width, height).track;
    // The track is empty outside Chart mode. It is also empty when the element is at least as wide
    // as the sensor, since `movingElement` needs a positive span.
    if (mode != SceneMode::Chart || t.h <= 0 || int(width) <= t.h)
        return {};
    return t;
}

Rect Scene::movingElement(uint64_t frameIndex) const
{
    if (m_track.h <= 0)
        return {};
    const int side = m_track.h;
    const uint64_t span = uint64_t(int(m_width) - side);
    const uint64_t step = std::max<uint64_t>(1, m_width / 120);
    // The element bounces back and forth over span = width - side. For 640 wide with a side of 40,
    // span is 600 and step is 5; frame 130 gives p = 650, so x = 550 on the way back.
    const uint64_t p = (frameIndex * step) % (2 * span);
    const int x = int(p < span ? p : 2 * span - p);
    return {x, m_track.y, side, side};
}

void Scene::paint()
{
    const Layout l = layoutFor(m_width, m_height);
    Rect patches[24];
    for (int i = 0; i < 24; ++i)
        patches[i] = patch(i);

    auto codeAt = [&](int x, int y, uint8_t rgb[3]) {
        // Only FlatField changes the painting here; every other mode paints the chart layout.
        if (m_mode == SceneMode::FlatField) {
            rgb[0] = rgb[1] = rgb[2] = kFlatLevel;
            return;
        }
        if (m_chart.contains(x, y)) {
            const int c = m_chart.w / 6;
            const int k = ((y - m_chart.y) / c) * 6 + (x - m_chart.x) / c;
            const uint8_t *src = patches[k].contains(x, y) ? kChartColours[k] : nullptr;
            for (int i = 0; i < 3; ++i)
                rgb[i] = src ? src[i] : kChartSurround;
            return;
        }
        uint8_t v = kBackground;
        // The smooth ramp rounds x·255/(w-1), so the first column is 0 and the last is 255. The
        // stepped ramp below it has 16 levels of 17 from 0 to 255.
        if (l.rampHeight > 0 && y >= l.rampTop && y < l.rampTop + l.rampHeight) // smooth ramp
            v = uint8_t(m_width > 1 ? (x * 255 + int(m_width - 1) / 2) / int(m_width - 1) : 0);
        else if (l.rampHeight > 0 && y >= l.rampTop + l.rampHeight
                 && y < l.rampTop + 2 * l.rampHeight)
            v = uint8_t(std::min(15, x * 16 / int(m_width)) * 17); // 16 steps
        rgb[0] = rgb[1] = rgb[2] = v;
    };

    for (uint32_t y = 0; y < m_height; ++y) {
        uint16_t *rgbRowOut = m_rgb.data() + size_t(y) * m_width * 3;
        uint16_t *lumaOut = m_luma.data() + size_t(y) * m_width;
        for (uint32_t x = 0; x < m_width; ++x) {
            uint8_t code[3];
            codeAt(int(x), int(y), code);
            const float v = vignetting(x, y);
            for (int i = 0; i < 3; ++i)
                rgbRowOut[3 * x + i] = uint16_t(std::lround(signal(code[i]) * v));
            // Luminance is taken from the vignetted channels, with weights 77/150/29 out of 256.
            lumaOut[x] = luminance(rgbRowOut[3 * x], rgbRowOut[3 * x + 1], rgbRowOut[3 * x + 2]);
        }
    }
}

} // namespace simcam
