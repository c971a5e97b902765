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
    return info->layout == Layout::Rgb24 ? 24u : uint32_t(info->bits);
}

size_t frameSize(uint32_t width, uint32_t height, uint32_t pf)
{
    return frameBytes(pf, width, height);
}

FrameSource::FrameSource(std::shared_ptr<ToolFeatures> tools) : m_tools(std::move(tools)) {}

FrameSource::~FrameSource() = default;

uint32_t FrameSource::cycleLength(size_t frameBytes, size_t bandBytes)
{
    if (frameBytes == 0 || frameBytes > StillBudget)
        return 0;
    if (bandBytes == 0)
        return 1;
    const size_t n = std::min<size_t>(MaxCycle, BandBudget / bandBytes);
    return n >= 2 ? uint32_t(n) : 0u;
}

uint64_t FrameSource::phaseOf(uint64_t frameId, uint32_t cycle)
{
    if (cycle < 2)
        return 0;
    // Forth and back, so the moving element turns round instead of jumping.
    const uint64_t period = 2 * uint64_t(cycle) - 2;
    const uint64_t t = frameId % period;
    return t < cycle ? t : period - t;
}

FrameSource::PictureKey FrameSource::keyOf(const FrameRequest &r, const ProcessingSettings &s)
{
    PictureKey key{};
    size_t n = 0;
    auto put = [&](uint64_t v) { key[n++] = v; };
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

void FrameSource::plan(const FrameRequest &r, size_t bytes)
{
    // Whole rows around the element's track, an even number from an even row, so that
    // packed pairs never straddle the band's edges.
    const Rect track = Scene::track(r.width, r.height, m_processing.scene);
    m_bandFirst = uint32_t(track.y) & ~1u;
    m_bandRows = track.h > 0 ? std::min(r.height, (uint32_t(track.y + track.h) + 1) & ~1u) - m_bandFirst : 0;
    m_bandOffset = frameSize(r.width, m_bandFirst, r.pixelFormat);
    m_bandBytes = m_bandRows ? frameSize(r.width, m_bandRows, r.pixelFormat) : 0;
    m_cycle = cycleLength(bytes, m_bandBytes);
    const size_t need = m_cycle ? bytes + size_t(m_cycle) * m_bandBytes : 0;
    if (need > m_capacity) {
        m_store.reset(new uint8_t[need]);
        m_capacity = need;
    }
    m_stillReady = false;
    m_ready.fill(false);
}

void FrameSource::fill(const ImageSettings &s, uint8_t *dst)
{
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
    r.gain = std::pow(10.0, s.gainDb / 20.0);
    r.frameIndex = s.frameId;
    const size_t bytes = frameSize(s.width, s.height, s.pixelFormat);
    if (m_processing.scene == SceneMode::Ramp) {
        // A copy per row already, and its values are known per frame id.
        m_planned = false;
        m_cycle = 0;
        m_renderer.render(r, m_processing, dst, bytes);
        return;
    }
    const PictureKey key = keyOf(r, m_processing);
    if (!m_planned || key != m_key) {
        m_key = key;
        plan(r, bytes);
        m_planned = true;
    }
    if (m_cycle == 0) {
        m_renderer.render(r, m_processing, dst, bytes);
        return;
    }

    uint8_t *still = m_store.get();
    r.stillNoise = true;
    if (!m_stillReady) {
        r.frameIndex = 0;
        if (m_renderer.render(r, m_processing, still, bytes) != bytes)
            return;
        m_stillReady = true;
    }
    if (m_bandBytes == 0) {
        std::memcpy(dst, still, bytes);
        return;
    }
    const uint64_t phase = phaseOf(s.frameId, m_cycle);
    uint8_t *band = still + bytes + phase * m_bandBytes;
    if (!m_ready[phase]) {
        r.frameIndex = phase;
        if (m_renderer.renderRows(r, m_processing, m_bandFirst, m_bandRows, band, m_bandBytes) != m_bandBytes)
            return;
        m_ready[phase] = true;
    }
    const size_t tail = m_bandOffset + m_bandBytes;
    std::memcpy(dst, still, m_bandOffset);
    std::memcpy(dst + m_bandOffset, band, m_bandBytes);
    std::memcpy(dst + tail, still + tail, bytes - tail);
}

} // namespace simcam
