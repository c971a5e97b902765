#pragma once
// Pixel formats the simulated sensor can deliver and how their rows are laid out.

#include <cstddef>
#include <cstdint>

namespace simcam {

namespace pfnc {
constexpr uint32_t Mono8 = 0x01080001;
constexpr uint32_t Mono10 = 0x01100003;
constexpr uint32_t Mono12 = 0x01100005;
constexpr uint32_t Mono12Packed = 0x010C0006;
constexpr uint32_t Mono16 = 0x01100007;
constexpr uint32_t BayerGR8 = 0x01080008;
constexpr uint32_t BayerRG8 = 0x01080009;
constexpr uint32_t BayerGB8 = 0x0108000A;
constexpr uint32_t BayerBG8 = 0x0108000B;
constexpr uint32_t BayerGR10 = 0x0110000C;
constexpr uint32_t BayerRG10 = 0x0110000D;
constexpr uint32_t BayerGB10 = 0x0110000E;
constexpr uint32_t BayerBG10 = 0x0110000F;
constexpr uint32_t BayerGR12 = 0x01100010;
constexpr uint32_t BayerRG12 = 0x01100011;
constexpr uint32_t BayerGB12 = 0x01100012;
constexpr uint32_t BayerBG12 = 0x01100013;
constexpr uint32_t BayerGR16 = 0x0110002E;
constexpr uint32_t BayerRG16 = 0x0110002F;
constexpr uint32_t BayerGB16 = 0x01100030;
constexpr uint32_t BayerBG16 = 0x01100031;
constexpr uint32_t BayerGR12Packed = 0x010C002A;
constexpr uint32_t BayerRG12Packed = 0x010C002B;
constexpr uint32_t BayerGB12Packed = 0x010C002C;
constexpr uint32_t BayerBG12Packed = 0x010C002D;
constexpr uint32_t RGB8 = 0x02180014;
} // namespace pfnc

// Which colour a photosite sees.
enum class Channel : uint8_t { Red = 0, Green = 1, Blue = 2 };

enum class Layout : uint8_t {
    Byte,      // one byte per sample
    Word,      // one little-endian 16-bit word per sample
    Packed12,  // two 12-bit samples in three bytes: p0[11:4], p0[3:0] | p1[3:0] << 4, p1[11:4]
    Rgb24      // red, green, blue bytes per pixel
};

struct PixelFormatInfo {
    uint32_t code = 0;
    const char *name = nullptr;
    int bits = 0;            // significant bits per sample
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
class FrameWriter {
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
