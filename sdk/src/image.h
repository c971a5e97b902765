#pragma once
// Pixel-format conversions and image files of the SDK's utility functions.
//
// Every function checks that the source holds the whole image and that the
// destination can take the whole result before it touches either, and answers a
// GenTL result code. Conversions allocate nothing per frame: the only scratch
// memory is a per-thread row buffer that grows to the widest row seen.

#include <cstddef>
#include <cstdint>

namespace trelvik {

// One image as the SDK describes it.
struct ImageView {
    const std::uint8_t *data = nullptr;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t size = 0;        // bytes available at data
    std::uint64_t pixelFormat = 0; // PFNC code or one of the SDK's short codes
};

namespace imagecode {
constexpr std::int32_t Success = 0;
constexpr std::int32_t Error = -1001;
constexpr std::int32_t InvalidParameter = -1009;
constexpr std::int32_t Io = -1010;
constexpr std::int32_t BufferTooSmall = -1016;
constexpr std::int32_t OutOfMemory = -1021;
} // namespace imagecode

// The 24-bit colour code that the viewer shows: three bytes a pixel, red first.
constexpr std::uint64_t PixelFormatRgb24 = 0x02180000;

struct PixelLayout {
    enum Kind { Mono, Bayer, Rgb };
    Kind kind = Mono;
    unsigned bits = 8;        // significant bits of a sample: 8, 10, 12 or 16
    bool packed = false;      // two 12-bit samples in three bytes
    bool redRowFirst = false; // Bayer: row 0 holds red (else blue) samples
    bool greenFirst = false;  // Bayer: column 0 of row 0 is green
};

// The SDK's short codes (0x101 Mono8 ... 0x345 BayerBG16) to PFNC; others unchanged.
std::uint64_t standardPixelFormat(std::uint64_t code);

// Describes a displayable format (PFNC or short code); false for any other.
bool describePixelFormat(std::uint64_t code, PixelLayout &layout);

// Bytes an image of this layout occupies; 0 when the size does not fit 64 bits.
std::uint64_t imageBytes(const PixelLayout &layout, std::uint64_t width, std::uint64_t height);

// Mono, Bayer (demosaiced bilinearly) and 24-bit colour to blue, green, red, 0xFF.
std::int32_t convertToBgra(std::uint8_t *dst, std::uint64_t dstSize, const ImageView &src);

// 10-, 12- and 16-bit samples in 16-bit words to 8 bits by their own depth.
std::int32_t convert16To8(std::uint8_t *dst, std::uint64_t dstSize, const ImageView &src);

// Packed 12-bit samples to 8 bits (their upper 8 bits).
std::int32_t convert12PackedTo8(std::uint8_t *dst, std::uint64_t dstSize, const ImageView &src);

// Packed 12-bit samples to 16-bit words holding the value shifted left by 4.
std::int32_t convert12PackedTo16(std::uint16_t *dst, std::uint64_t dstSize, const ImageView &src);

enum class ImageFileFormat { Png = 0, Bmp = 1, Raw = 2 };

// Writes the image to path (the file system's bytes) through a temporary file in
// the same folder that replaces the target only when complete. PNG and BMP hold
// 8-bit grey for mono formats and 8-bit colour for Bayer and colour formats.
std::int32_t saveImage(const ImageView &src, const char *path, int fileFormat);

} // namespace trelvik
