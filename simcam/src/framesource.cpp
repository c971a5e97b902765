#include "framesource.h"

namespace simcam {

uint32_t pixelBits(uint32_t pf)
{
    switch (pf) {
    case 0x01080001: // Mono8
    case 0x01080008: case 0x01080009: case 0x0108000A: case 0x0108000B: // Bayer 8
        return 8;
    case 0x01100003: // Mono10
    case 0x0110000C: case 0x0110000D: case 0x0110000E: case 0x0110000F:
        return 10;
    case 0x01100005: // Mono12
    case 0x01100010: case 0x01100011: case 0x01100012: case 0x01100013:
    case 0x010C0006: // Mono12Packed
    case 0x010C002A: case 0x010C002B: case 0x010C002C: case 0x010C002D:
        return 12;
    case 0x01100007: // Mono16
    case 0x0110002E: case 0x0110002F: case 0x01100030: case 0x01100031:
        return 16;
    case 0x02180014: // RGB8
        return 24;
    default:
        return 0;
    }
}

namespace {

bool isPacked(uint32_t pf)
{
    return ((pf >> 16) & 0xFF) == 12;
}

} // namespace

size_t frameSize(uint32_t width, uint32_t height, uint32_t pf)
{
    if (pixelBits(pf) == 0)
        return 0;
    const size_t pixels = size_t(width) * height;
    if (isPacked(pf))
        return (pixels * 3 + 1) / 2;
    return pixels * (((pf >> 16) & 0xFF) / 8);
}

void FrameSource::fill(const ImageSettings &s, uint8_t *dst)
{
    const uint32_t bits = pixelBits(s.pixelFormat);
    const uint32_t occupied = (s.pixelFormat >> 16) & 0xFF;
    const uint32_t shift = bits == 24 ? 0 : bits - 8;
    const uint32_t phase = uint32_t(s.frameId * 4);
    for (uint32_t y = 0; y < s.height; ++y) {
        const uint32_t rowBase = s.offsetX + y + s.offsetY + phase;
        if (occupied == 8) {
            uint8_t *row = dst + size_t(y) * s.width;
            for (uint32_t x = 0; x < s.width; ++x)
                row[x] = uint8_t(rowBase + x);
        } else if (occupied == 16) {
            uint8_t *row = dst + size_t(y) * s.width * 2;
            for (uint32_t x = 0; x < s.width; ++x) {
                const uint16_t v = uint16_t(uint8_t(rowBase + x) << shift);
                row[2 * x] = uint8_t(v);
                row[2 * x + 1] = uint8_t(v >> 8);
            }
        } else if (occupied == 24) {
            uint8_t *row = dst + size_t(y) * s.width * 3;
            for (uint32_t x = 0; x < s.width; ++x)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(rowBase + x);
        }
    }
    if (occupied == 12) {
        // Two pixels in three bytes: high 8 bits of the first, the two low nibbles
        // (second's in the upper half), high 8 bits of the second.
        const size_t pixels = size_t(s.width) * s.height;
        uint8_t *out = dst;
        for (size_t i = 0; i < pixels; i += 2) {
            auto value = [&](size_t index) -> uint16_t {
                const uint32_t x = uint32_t(index % s.width), y = uint32_t(index / s.width);
                return uint16_t(uint8_t(s.offsetX + x + y + s.offsetY + phase) << 4);
            };
            const uint16_t p0 = value(i);
            const uint16_t p1 = i + 1 < pixels ? value(i + 1) : 0;
            *out++ = uint8_t(p0 >> 4);
            if (i + 1 < pixels) {
                *out++ = uint8_t((p0 & 0xF) | ((p1 & 0xF) << 4));
                *out++ = uint8_t(p1 >> 4);
            } else {
                *out++ = uint8_t(p0 & 0xF);
            }
        }
    }
}

} // namespace simcam
