/*
 * Holds one table of the pixel formats the sensor delivers (code, bits, byte layout, colour filter
 * pattern), answers lookups and frame sizes from it, and packs rows of 16-bit samples into those
 * layouts. A FrameWriter advances its output pointer row by row. For 12-bit packed output it keeps
 * an unpaired last sample of a row and pairs it with the first sample of the next, so rows must be
 * written in order and finish called after the last one.
 */
#include "pixelformat.h"

namespace simcam {

namespace {

constexpr Channel R = Channel::Red, G = Channel::Green, B = Channel::Blue;

// Monochrome entries have no Bayer pattern and mark every photosite green.
#define MONO(code, name, bits, layout)                                                             \
    {                                                                                              \
        code, name, bits, layout, false, { G, G, G, G }                                            \
    }
// a, b, c, d are the colours at (even x, even y), (odd, even), (even, odd), (odd, odd); BayerRG8
// thus reads R G over G B.
#define BAYER(code, name, bits, layout, a, b, c, d)                                                \
    {                                                                                              \
        code, name, bits, layout, true, { a, b, c, d }                                             \
    }

// Lookups scan this table in order and return the first entry whose code matches.
const PixelFormatInfo kFormats[] = {
    MONO(pfnc::Mono8, "Mono8", 8, Layout::Byte),
    MONO(pfnc::Mono10, "Mono10", 10, Layout::Word),
    MONO(pfnc::Mono12, "Mono12", 12, Layout::Word),
    MONO(pfnc::Mono12Packed, "Mono12Packed", 12, Layout::Packed12),
    MONO(pfnc::Mono16, "Mono16", 16, Layout::Word),
    BAYER(pfnc::BayerGR8, "BayerGR8", 8, Layout::Byte, G, R, B, G),
    BAYER(pfnc::BayerRG8, "BayerRG8", 8, Layout::Byte, R, G, G, B),
    BAYER(pfnc::BayerGB8, "BayerGB8", 8, Layout::Byte, G, B, R, G),
    BAYER(pfnc::BayerBG8, "BayerBG8", 8, Layout::Byte, B, G, G, R),
    BAYER(pfnc::BayerGR10, "BayerGR10", 10, Layout::Word, G, R, B, G),
    BAYER(pfnc::BayerRG10, "BayerRG10", 10, Layout::Word, R, G, G, B),
    BAYER(pfnc::BayerGB10, "BayerGB10", 10, Layout::Word, G, B, R, G),
    BAYER(pfnc::BayerBG10, "BayerBG10", 10, Layout::Word, B, G, G, R),
    BAYER(pfnc::BayerGR12, "BayerGR12", 12, Layout::Word, G, R, B, G),
    BAYER(pfnc::BayerRG12, "BayerRG12", 12, Layout::Word, R, G, G, B),
    BAYER(pfnc::BayerGB12, "BayerGB12", 12, Layout::Word, G, B, R, G),
    BAYER(pfnc::BayerBG12, "BayerBG12", 12, Layout::Word, B, G, G, R),
    BAYER(pfnc::BayerGR16, "BayerGR16", 16, Layout::Word, G, R, B, G),
    BAYER(pfnc::BayerRG16, "BayerRG16", 16, Layout::Word, R, G, G, B),
    BAYER(pfnc::BayerGB16, "BayerGB16", 16, Layout::Word, G, B, R, G),
    BAYER(pfnc::BayerBG16, "BayerBG16", 16, Layout::Word, B, G, G, R),
    BAYER(pfnc::BayerGR12Packed, "BayerGR12Packed", 12, Layout::Packed12, G, R, B, G),
    BAYER(pfnc::BayerRG12Packed, "BayerRG12Packed", 12, Layout::Packed12, R, G, G, B),
    BAYER(pfnc::BayerGB12Packed, "BayerGB12Packed", 12, Layout::Packed12, G, B, R, G),
    BAYER(pfnc::BayerBG12Packed, "BayerBG12Packed", 12, Layout::Packed12, B, G, G, R),
    {pfnc::RGB8, "RGB8", 8, Layout::Rgb24, false, {R, G, B, G}},
};

#undef MONO
#undef BAYER

} // namespace

const PixelFormatInfo *pixelFormatInfo(uint32_t code)
{
    for (const PixelFormatInfo &f : kFormats) {
        if (f.code == code)
            return &f;
    }
    return nullptr;
}

size_t frameBytes(uint32_t code, uint32_t width, uint32_t height)
{
    const PixelFormatInfo *f = pixelFormatInfo(code);
    if (!f)
        return 0;
    const size_t pixels = size_t(width) * height;
    switch (f->layout) {
    case Layout::Byte:
        return pixels;
    case Layout::Word:
        return pixels * 2;
    case Layout::Packed12:
        // Two samples take three bytes, and an odd count rounds up because the last sample takes
        // two: 3 pixels give (9 + 1) / 2 = 5 bytes.
        return (pixels * 3 + 1) / 2;
    case Layout::Rgb24:
        return pixels * 3;
    }
    // Reached only for a value outside the Layout enumeration.
    return 0;
}

void FrameWriter::putRow(const uint16_t *s, uint32_t width)
{
    switch (m_format.layout) {
    case Layout::Byte:
        for (uint32_t x = 0; x < width; ++x)
            m_out[x] = uint8_t(s[x]);
        m_out += width;
        break;
    case Layout::Rgb24:
        for (uint32_t i = 0; i < width * 3; ++i)
            m_out[i] = uint8_t(s[i]);
        m_out += size_t(width) * 3;
        break;
    case Layout::Word:
        for (uint32_t x = 0; x < width; ++x) {
            m_out[2 * x] = uint8_t(s[x]);
            m_out[2 * x + 1] = uint8_t(s[x] >> 8);
        }
        m_out += size_t(width) * 2;
        break;
    case Layout::Packed12: {
        // Pairs: p0[11:4], p0[3:0] | p1[3:0] << 4, p1[11:4].
        uint32_t x = 0;
        // A sample left over from the previous row pairs with this row's first: with width 3, row
        // one writes (s0, s1) and keeps s2, row two writes (s2, t0), then (t1, t2).
        if (m_pending && width > 0) {
            m_out[0] = uint8_t(m_pendingSample >> 4);
            m_out[1] = uint8_t((m_pendingSample & 0xF) | ((s[0] & 0xF) << 4));
            m_out[2] = uint8_t(s[0] >> 4);
            m_out += 3;
            m_pending = false;
            x = 1;
        }
        for (; x + 1 < width; x += 2, m_out += 3) {
            m_out[0] = uint8_t(s[x] >> 4);
            m_out[1] = uint8_t((s[x] & 0xF) | ((s[x + 1] & 0xF) << 4));
            m_out[2] = uint8_t(s[x + 1] >> 4);
        }
        // An odd sample at the row's end waits for the next row or for finish.
        if (x < width) {
            m_pending = true;
            m_pendingSample = s[x];
        }
        break;
    }
    }
}

void FrameWriter::finish()
{
    if (m_pending) {
        // The unpaired sample takes two bytes: its high bits, then its low nibble with an empty
        // partner nibble, matching the rounding in frameBytes.
        m_out[0] = uint8_t(m_pendingSample >> 4);
        m_out[1] = uint8_t(m_pendingSample & 0xF);
        m_out += 2;
        m_pending = false;
    }
}

} // namespace simcam
