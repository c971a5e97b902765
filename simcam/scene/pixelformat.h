#pragma once
// Pixel formats the simulated sensor can deliver and how their rows are laid out.

#include <pfnc.h>

#include <cstddef>
#include <cstdint>

namespace simcam {

// Which colour a photosite sees.
enum class Channel : uint8_t { Red = 0, Green = 1, Blue = 2 };

enum class Layout : uint8_t {
    Byte,     // one byte per sample
    Word,     // one little-endian 16-bit word per sample
    Packed12, // two 12-bit samples in three bytes: p0[11:4], p0[3:0] | p1[3:0] << 4, p1[11:4]
    Rgb24     // red, green, blue bytes per pixel
};

struct PixelFormatInfo {
    uint32_t code = 0;
    const char *name = nullptr;
    int bits = 0; // significant bits per sample
    Layout layout = Layout::Byte;
    bool bayer = false;
    // Colour of the photosites at (even x, even y), (odd, even), (even, odd), (odd, odd).
    Channel cfa[4] = {Channel::Green, Channel::Green, Channel::Green, Channel::Green};

    bool colour() const { return bayer || layout == Layout::Rgb24; }
    Channel channelAt(uint32_t x, uint32_t y) const { return cfa[(x & 1u) | ((y & 1u) << 1)]; }
};

// nullptr for a format the sensor cannot deliver.
const PixelFormatInfo *pixelFormatInfo(uint32_t code);

// Bytes of one frame without padding; 0 for an unknown format. Packed samples run on
// from row to row, so with an odd width a row may start in the middle of a pair.
size_t frameBytes(uint32_t code, uint32_t width, uint32_t height);

// Writes a frame row by row in the format's layout.
class FrameWriter
{
public:
    FrameWriter(const PixelFormatInfo &format, uint8_t *out) : m_format(format), m_out(out) {}
    // `width` samples (RGB triples for Rgb24) of at most the format's bits.
    void putRow(const uint16_t *samples, uint32_t width);
    // Flushes a last unpaired packed sample.
    void finish();

private:
    const PixelFormatInfo &m_format;
    uint8_t *m_out;
    bool m_pending = false;
    uint16_t m_pendingSample = 0;
};

} // namespace simcam
