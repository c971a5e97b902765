// The image utility functions of the public C interface.

#include "image.h"
#include "shield.h"

#include <Trelvik/Trelvik.h>

namespace {

// The view borrows the caller's buffer: it holds the same pointer and sizes and owns nothing, so
// it is only good while the exported call runs.
trelvik::ImageView viewOf(const _ZR_BUFFER_INFO &info)
{
    trelvik::ImageView view;
    view.data = static_cast<const std::uint8_t *>(info.imageData);
    view.width = info.width;
    view.height = info.height;
    view.size = info.imageSize;
    view.pixelFormat = info.pixelFormat;
    return view;
}

// Logs only failures, with the source's format and dimensions, and returns rc unchanged so every
// entry point can wrap its result in it.
ZR_RESULT logged(const char *function, ZR_RESULT rc, const _ZR_BUFFER_INFO &info)
{
    if (rc != ZR_ERR_SUCCESS)
        ZrLogTraceA("Trelvik", ZR_LOG_ERROR, "%s Failed! %d (format 0x%llx, %llux%llu, %llu bytes)",
                    function, int(rc), (unsigned long long)info.pixelFormat,
                    (unsigned long long)info.width, (unsigned long long)info.height,
                    (unsigned long long)info.imageSize);
    return rc;
}

// A conversion into the caller's destination, logged when refused.
template <typename Sample>
ZR_RESULT convert(const char *function,
                  std::int32_t (*conversion)(Sample *, std::uint64_t, const trelvik::ImageView &),
                  void *destination, uint32_t destinationSize, const _ZR_BUFFER_INFO &source)
{
    // Sample follows from the conversion's pointer type: bytes for most, 16-bit words for
    // ZrUtilBuffer12BitTo16Bit. destinationSize stays a byte count and widens from 32 to 64 bits
    // for the checks.
    return trelvik::shielded(function, [&] {
        return logged(
            function,
            conversion(static_cast<Sample *>(destination), destinationSize, viewOf(source)),
            source);
    });
}

} // namespace

extern "C" {

ZR_API ZR_RESULT ZrUtilSaveImageToFile(_ZR_BUFFER_INFO image, const char *path, int32_t format)
{
    // __func__ is read here, outside the lambda, where it names the exported function; inside the
    // lambda it would name the lambda's call operator instead.
    const char *const function = __func__;
    return trelvik::shielded(function, [&] {
        return logged(function, trelvik::saveImage(viewOf(image), path, format), image);
    });
}

ZR_API ZR_RESULT ZrUtilBufferBayerToRGB32(void *destination, uint32_t destinationSize,
                                          _ZR_BUFFER_INFO source)
{
    // This accepts every displayable format, including mono and 24-bit colour as well as Bayer,
    // and writes four bytes a pixel.
    return convert(__func__, trelvik::convertToBgra, destination, destinationSize, source);
}

ZR_API ZR_RESULT ZrUtilBuffer16BitTo8Bit(void *destination, uint32_t destinationSize,
                                         _ZR_BUFFER_INFO source)
{
    return convert(__func__, trelvik::convert16To8, destination, destinationSize, source);
}

ZR_API ZR_RESULT ZrUtilBuffer12BitTo8Bit(void *destination, uint32_t destinationSize,
                                         _ZR_BUFFER_INFO source)
{
    return convert(__func__, trelvik::convert12PackedTo8, destination, destinationSize, source);
}

ZR_API ZR_RESULT ZrUtilBuffer12BitTo16Bit(void *destination, uint32_t destinationSize,
                                          _ZR_BUFFER_INFO source)
{
    return convert(__func__, trelvik::convert12PackedTo16, destination, destinationSize, source);
}

} // extern "C"
