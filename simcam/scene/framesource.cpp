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

uint32_t FrameSource::cycleLength(size_t frameBytes)
{
    if (frameBytes == 0)
        return 1;
    const size_t n = std::min<size_t>(MaxCycle, CacheBudget / frameBytes);
    return n >= 2 ? uint32_t(n) : 1u;
}

uint64_t FrameSource::phaseOf(uint64_t frameId, uint32_t cycle)
{
    if (cycle < 2)
        return frameId;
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
    // The ramp is a copy per row already, and its values are known per frame id.
    const uint32_t cycle = m_processing.scene == SceneMode::Ramp ? 1 : cycleLength(bytes);
    if (cycle < 2) {
        m_renderer.render(r, m_processing, dst, bytes);
        return;
    }

    const PictureKey key = keyOf(r, m_processing);
    if (key != m_key || cycle != m_cycle || bytes != m_frameBytes) {
        if (size_t(cycle) * bytes > m_capacity) {
            m_frames.reset(new uint8_t[size_t(cycle) * bytes]);
            m_capacity = size_t(cycle) * bytes;
        }
        m_key = key;
        m_cycle = cycle;
        m_frameBytes = bytes;
        m_ready.fill(false);
    }
    const uint64_t phase = phaseOf(s.frameId, cycle);
    uint8_t *frame = m_frames.get() + phase * bytes;
    if (!m_ready[phase]) {
        r.frameIndex = phase;
        if (m_renderer.render(r, m_processing, frame, bytes) != bytes)
            return;
        m_ready[phase] = true;
    }
    std::memcpy(dst, frame, bytes);
}

} // namespace simcam
