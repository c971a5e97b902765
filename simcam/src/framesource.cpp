/*
 * Derives frame sizes and pixel depths from pixelFormatInfo and frameBytes, and renders a frame by
 * turning the image settings into a render request.
 */
#include "framesource.h"

#include <cmath>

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

void FrameSource::fill(const ImageSettings &s, uint8_t *dst)
{
    // The tools get the frame's geometry first, then synchronise the processing settings used
    // below.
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
    // Decibels become an amplitude factor: 20 dB gives 10, 0 dB gives 1.
    r.gain = std::pow(10.0, s.gainDb / 20.0);
    r.frameIndex = s.frameId;
    m_renderer.render(r, m_processing, dst, frameSize(s.width, s.height, s.pixelFormat));
}

} // namespace simcam
