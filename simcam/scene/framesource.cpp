/*
 * Turns image settings into frame bytes, serving most frames from a cache rather than rendering
 * them. The cache is a still picture rendered once, plus small prerendered patches that carry the
 * moving element. fill and prepare build a FrameRequest through request, whose processing comes
 * from the tool features. readyStill compares the request's PictureKey with the last one; on any
 * change, plan recomputes the patch geometry, store layout and cycle length before the still is
 * rendered. Each frame copies the still and overlays its phase's patch, which renderPatch renders
 * the first time that phase is shown; the ramp scene and frames over budget go straight to the
 * FrameRenderer.
 */
#include "framesource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace simcam {

uint32_t pixelBits(uint32_t pf)
{
    const PixelFormatInfo *info = pixelFormatInfo(pf);
    if (!info)
        return 0;
    // The table lists 8 bits for RGB8; the three channels of a pixel count as 24.
    return info->layout == Layout::Rgb24 ? 24u : uint32_t(info->bits);
}

size_t frameSize(uint32_t width, uint32_t height, uint32_t pf)
{
    return frameBytes(pf, width, height);
}

FrameSource::FrameSource(std::shared_ptr<ToolFeatures> tools) : m_tools(std::move(tools)) {}

FrameSource::~FrameSource() = default;

uint32_t FrameSource::cycleLength(size_t frameBytes, size_t patchBytes)
{
    if (frameBytes == 0 || frameBytes > StillBudget)
        return 0;
    if (patchBytes == 0)
        return 1;
    // Example: a 100000-byte patch gives min(64, 4194304 / 100000) = 41 phases; a patch over 2 MiB
    // fits only once, below the minimum of 2, so frames are rendered afresh.
    const size_t n = std::min<size_t>(MaxCycle, PatchBudget / patchBytes);
    return n >= 2 ? uint32_t(n) : 0u;
}

uint64_t FrameSource::phaseOf(uint64_t frameId, uint32_t cycle)
{
    // A cycle of 1 would make the period 0 below, so cycles under 2 show one picture.
    if (cycle < 2)
        return 0;
    // Forth and back, so the moving element turns round instead of jumping.
    const uint64_t period = 2 * uint64_t(cycle) - 2;
    // Example with cycle 4: period 6, and frame ids 0 to 6 give phases 0, 1, 2, 3, 2, 1, 0.
    const uint64_t t = frameId % period;
    return t < cycle ? t : period - t;
}

FrameSource::PictureKey FrameSource::keyOf(const FrameRequest &r, const ProcessingSettings &s)
{
    PictureKey key{};
    size_t n = 0;
    // Each put fills the next of the 34 words, so a field added here needs PictureKey grown to
    // match.
    auto put = [&](uint64_t v) { key[n++] = v; };
    // Reals go in as their bit patterns, so keys compare exactly and nothing is rounded to an
    // integer.
    auto real = [&](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put(bits);
    };
    put(r.width);
    put(r.height);
    put(r.offsetX);
    put(r.offsetY);
    put(r.pixelFormat);
    real(r.exposureUs);
    real(r.gain);
    put(uint64_t(s.scene));
    real(s.referenceExposureUs);
    put(s.defectCorrection);
    put(s.defectMap);
    put(s.defectVersion);
    put(s.shadingCorrection);
    put(uint64_t(s.shadingKind));
    put(s.shadingOffsetX);
    put(s.shadingOffsetY);
    put(s.bigEndian);
    put(s.shadingVersion);
    put(s.colourTransform);
    for (float v : s.colourMatrix)
        real(double(v));
    put(s.lutEnable);
    put(s.lutBits);
    put(s.lutVersion);
    return key;
}

namespace {

// Columns beside the element that its pixels still reach: defect correction takes the
// nearest neighbours of the same colour, two columns away on a Bayer sensor.
constexpr uint32_t kElementReach = 2;

} // namespace

void FrameSource::plan(const FrameRequest &r, size_t bytes)
{
    const Rect track = Scene::track(r.width, r.height, m_processing.scene);
    const PixelFormatInfo *format = pixelFormatInfo(r.pixelFormat);
    const bool packed = format && format->layout == Layout::Packed12;
    // Columns from an even one and an even count, so that packed pairs never straddle
    // a patch's edge; packed rows of an odd width start inside a pair, so there the
    // patch is whole rows, an even number from an even one.
    m_patchWidth = (uint32_t(track.h) + 2 * kElementReach + 2) & ~1u;
    // Example of the width above: track.h 21 gives (21 + 4 + 2) & ~1 = 26 columns. Whole rows are
    // used when that window would not fit inside the frame.
    m_wholeRows = m_patchWidth >= r.width || (packed && r.width % 2 != 0);
    m_patchFirst = uint32_t(track.y);
    m_patchRows = uint32_t(track.h);
    // renderRows refuses packed output that starts mid-pair, so the first row is made even and the
    // end rounded up to even, capped at the height: track.y 5 and h 10 give rows 4 to 15, 12 rows.
    if (m_wholeRows && packed) {
        m_patchFirst &= ~1u;
        m_patchRows = std::min(r.height, (uint32_t(track.y + track.h) + 1) & ~1u) - m_patchFirst;
    }
    if (m_wholeRows)
        m_patchWidth = r.width;
    m_frameBytes = bytes;
    m_frameRowBytes = frameSize(r.width, 1, r.pixelFormat);
    m_patchOffset = frameSize(r.width, m_patchFirst, r.pixelFormat);
    m_patchRowBytes = frameSize(m_patchWidth, 1, r.pixelFormat);
    // A track with no height means nothing moves: patch size 0 makes cycleLength return 1 and fill
    // serve the still alone.
    m_patchBytes = track.h <= 0 ? 0
        : m_wholeRows           ? frameSize(r.width, m_patchRows, r.pixelFormat)
                                : m_patchRows * m_patchRowBytes;
    m_cycle = cycleLength(bytes, m_patchBytes);
    const size_t need = m_cycle ? bytes + size_t(m_cycle) * m_patchBytes : 0;
    // The store only grows; a smaller picture reuses the larger buffer.
    if (need > m_capacity) {
        m_store.reset(new uint8_t[need]);
        m_capacity = need;
    }
    // Column patches are rendered as full-width rows first and cut out afterwards, so m_rows holds
    // those rows; whole-row patches render straight into their slot.
    m_rows.resize(m_cycle && !m_wholeRows ? frameSize(r.width, m_patchRows, r.pixelFormat) : 0);
    m_stillReady = false;
    m_ready.fill(false);
}

bool FrameSource::renderPatch(FrameRequest r, uint32_t phase, uint8_t *slot)
{
    // The phase stands in as the frame index, placing the element where phaseOf's frame ids expect
    // it, with the request's still noise so the patch edges match the still.
    r.frameIndex = phase;
    if (m_wholeRows)
        return m_renderer.renderRows(r, m_processing, m_patchFirst, m_patchRows, slot, m_patchBytes)
            == m_patchBytes;
    if (m_renderer.renderRows(r, m_processing, m_patchFirst, m_patchRows, m_rows.data(),
                              m_rows.size())
        != m_rows.size())
        return false;
    const Rect element = m_renderer.scene()->movingElement(phase);
    // Starts two columns left of the element, rounded down to even so packed pairs stay whole, and
    // is clamped so the window ends inside the row; stored per phase because the element moves.
    const uint32_t from = std::max<int>(0, element.x - int(kElementReach)) & ~1u;
    const size_t x = frameSize(std::min(from, r.width - m_patchWidth), 1, r.pixelFormat);
    for (uint32_t i = 0; i < m_patchRows; ++i)
        std::memcpy(slot + i * m_patchRowBytes, m_rows.data() + i * m_frameRowBytes + x,
                    m_patchRowBytes);
    m_patchX[phase] = x;
    return true;
}

FrameRequest FrameSource::request(const ImageSettings &s)
{
    // Tools are asked on every request, so a processing change they report alters the key and
    // starts a new cycle.
    if (m_tools) {
        m_tools->setGeometry({s.width, s.height, s.pixelFormat});
        m_tools->syncProcessing(m_processing);
    }
    FrameRequest r;
    r.width = s.width;
    r.height = s.height;
    r.offsetX = s.offsetX;
    r.offsetY = s.offsetY;
    r.pixelFormat = s.pixelFormat;
    r.exposureUs = s.exposureTimeUs > 0.0 ? s.exposureTimeUs : m_processing.referenceExposureUs;
    // Decibels to a linear factor: 20 dB gives 10, 6 dB about 2.
    r.gain = std::pow(10.0, s.gainDb / 20.0);
    r.frameIndex = s.frameId;
    r.stillNoise = true;
    return r;
}

bool FrameSource::readyStill(const FrameRequest &r, size_t bytes)
{
    if (m_processing.scene == SceneMode::Ramp) {
        // A copy per row already, and its values are known per frame id.
        m_planned = false;
        // m_cycle 0 makes fill render afresh; clearing m_planned forces a new plan later, since
        // the old key may match again while m_cycle no longer does.
        m_cycle = 0;
        return false;
    }
    const PictureKey key = keyOf(r, m_processing);
    if (!m_planned || key != m_key) {
        m_key = key;
        plan(r, bytes);
        m_planned = true;
    }
    if (m_cycle == 0 || m_stillReady)
        return m_cycle != 0;
    // The still is frame index 0 without the element; patches add the element per phase.
    FrameRequest empty = r;
    empty.frameIndex = 0;
    empty.movingElement = false;
    // A failed render leaves m_stillReady false, so the next call tries again.
    m_stillReady = m_renderer.render(empty, m_processing, m_store.get(), bytes) == bytes;
    return m_stillReady;
}

void FrameSource::prepare(const ImageSettings &s)
{
    const FrameRequest r = request(s);
    // readyStill renders the still, which already prepares the renderer; only frames rendered
    // afresh outside the ramp need this call.
    if (!readyStill(r, frameSize(s.width, s.height, s.pixelFormat)) && m_cycle == 0
        && m_processing.scene != SceneMode::Ramp)
        m_renderer.prepare(r, m_processing); // frames rendered afresh still need the scene
}

void FrameSource::fill(const ImageSettings &s, uint8_t *dst)
{
    FrameRequest r = request(s);
    const size_t bytes = frameSize(s.width, s.height, s.pixelFormat);
    if (!readyStill(r, bytes)) {
        if (m_cycle == 0) {
            // Frames rendered afresh take the noise of their own frame index.
            r.stillNoise = false;
            m_renderer.render(r, m_processing, dst, bytes);
        }
        return;
    }
    uint8_t *still = m_store.get();
    std::memcpy(dst, still, bytes);
    if (m_patchBytes == 0)
        return;
    const uint32_t phase = uint32_t(phaseOf(s.frameId, m_cycle));
    // Slots follow the still in the store: phase p starts at bytes + p * m_patchBytes.
    uint8_t *patch = still + bytes + phase * m_patchBytes;
    // On failure dst keeps the plain still and the slot stays unmarked, to be tried again.
    if (!m_ready[phase] && !renderPatch(r, phase, patch))
        return;
    m_ready[phase] = true;
    if (m_wholeRows) {
        std::memcpy(dst + m_patchOffset, patch, m_patchBytes);
        return;
    }
    // Each patch row goes back at the byte offset it was cut from, one frame row apart.
    uint8_t *row = dst + m_patchOffset + m_patchX[phase];
    for (uint32_t i = 0; i < m_patchRows; ++i, row += m_frameRowBytes, patch += m_patchRowBytes)
        std::memcpy(row, patch, m_patchRowBytes);
}

} // namespace simcam
