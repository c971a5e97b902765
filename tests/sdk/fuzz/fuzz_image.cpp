// An image as a producer delivers it, through every conversion of the utility functions.
// The input's first 8 bytes: the pixel format (a choice of the displayable ones, or a raw
// code), width and height (up to 1024 each), and flags: bit 0 puts the image at an odd
// address, bit 1 gives the destination one byte less than the result needs. The rest are
// the image's bytes. A conversion either refuses or fills exactly what it was given.
#include "fuzzcheck.h"
#include "pfnc.h"

#include <Trelvik/Trelvik.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Formats[] = {
    pfnc::Mono8,     pfnc::Mono10,    pfnc::Mono10Packed, pfnc::Mono12,          pfnc::Mono12Packed,
    pfnc::Mono16,    pfnc::BayerGR8,  pfnc::BayerRG8,     pfnc::BayerGB8,        pfnc::BayerBG8,
    pfnc::BayerRG10, pfnc::BayerBG12, pfnc::BayerGR16,    pfnc::BayerRG12Packed, pfnc::RGB8,
};
constexpr size_t HeaderSize = 8;
constexpr uint8_t Guard = 0xA5;

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Runs a conversion into a destination of `size` bytes followed by guard bytes, which
// must stay untouched.
template <class Convert>
void convertInto(size_t size, Convert &&convert)
{
    std::vector<uint8_t> destination(size + 16, Guard);
    convert(destination.data(), uint32_t(size));
    for (size_t i = size; i < destination.size(); ++i)
        FUZZ_CHECK(destination[i] == Guard);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HeaderSize)
        return 0;
    const uint8_t choice = data[0];
    const uint32_t format = choice < 0xF0 ? Formats[choice % (sizeof Formats / sizeof *Formats)]
                                          : uint32_t(le16(data + 1)) << 16 | le16(data + 3);
    const uint64_t width = le16(data + 1) % 1025;
    const uint64_t height = le16(data + 3) % 1025;
    const bool odd = data[5] & 1;
    const bool short_ = data[5] & 2;
    const size_t bytes = size - HeaderSize;

    // The image at an even or odd address of a block of exactly its size.
    std::vector<uint8_t> block(bytes + (odd ? 1 : 0));
    uint8_t *image = block.data() + (odd ? 1 : 0);
    if (bytes)
        std::memcpy(image, data + HeaderSize, bytes);
    _ZR_BUFFER_INFO info{};
    info.imageData = image;
    info.width = width;
    info.height = height;
    info.imageSize = bytes;
    info.pixelFormat = format;

    const uint64_t pixels = width * height;
    const size_t less = short_ ? 1 : 0;
    convertInto(size_t(pixels * 4) - (pixels ? less : 0),
                [&](uint8_t *out, uint32_t n) { ZrUtilBufferBayerToRGB32(out, n, info); });
    convertInto(size_t(pixels) - (pixels ? less : 0), [&](uint8_t *out, uint32_t n) {
        ZrUtilBuffer16BitTo8Bit(out, n, info);
        ZrUtilBuffer12BitTo8Bit(out, n, info);
    });
    convertInto(size_t(pixels * 2) - (pixels ? less : 0),
                [&](uint8_t *out, uint32_t n) { ZrUtilBuffer12BitTo16Bit(out, n, info); });
    return 0;
}
