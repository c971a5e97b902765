// Pixel-format facts, and copying and saving images through the SDK.

#include "zrcutil.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstring>
#include <new>
#include <utility>

// --- Pixel formats ---

namespace {

// Standard (PFNC) codes of the formats the viewer handles, and the code of its own
// 24-bit RGB display buffers.
enum : quint64 {
    Mono8 = 0x01080001,
    Mono10 = 0x01100003,
    Mono10Packed = 0x010C0004,
    Mono12 = 0x01100005,
    Mono12Packed = 0x010C0006,
    Mono16 = 0x01100007,
    // Each depth's four Bayer orders are consecutive codes from GR to BG, which the inRange tests
    // below depend on.
    BayerGR8 = 0x01080008,
    BayerRG8 = 0x01080009,
    BayerGB8 = 0x0108000A,
    BayerBG8 = 0x0108000B,
    BayerGR10 = 0x0110000C,
    BayerRG10 = 0x0110000D,
    BayerGB10 = 0x0110000E,
    BayerBG10 = 0x0110000F,
    BayerGR12 = 0x01100010,
    BayerRG12 = 0x01100011,
    BayerGB12 = 0x01100012,
    BayerBG12 = 0x01100013,
    BayerGR16 = 0x0110002E,
    BayerRG16 = 0x0110002F,
    BayerGB16 = 0x01100030,
    BayerBG16 = 0x01100031,
    BayerGR12Packed = 0x010C002A,
    BayerBG12Packed = 0x010C002D,
    Rgb24Display = 0x02180000,
};

// Both ends are inclusive.
bool inRange(quint64 code, quint64 first, quint64 last) { return code >= first && code <= last; }

} // namespace

// Looks `code` up as a short code by linear search and returns its standard code; any code not in
// the table, standard codes included, comes back unchanged. Example: 0x323 gives BayerRG12, while
// Mono8 is returned as Mono8.
quint64 ZrCUtil::GetStandardPixelFormat(quint64 code)
{
    // Short code 0xHOD: H 1 mono / 3 Bayer, O the Bayer order, D the depth digit.
    static constexpr std::array<std::pair<quint64, quint64>, 20> table{{
        {0x101, Mono8},    {0x102, Mono10},    {0x103, Mono12},    {0x105, Mono16},
        {0x311, BayerGR8}, {0x312, BayerGR10}, {0x313, BayerGR12}, {0x315, BayerGR16},
        {0x321, BayerRG8}, {0x322, BayerRG10}, {0x323, BayerRG12}, {0x325, BayerRG16},
        {0x331, BayerGB8}, {0x332, BayerGB10}, {0x333, BayerGB12}, {0x335, BayerGB16},
        {0x341, BayerBG8}, {0x342, BayerBG10}, {0x343, BayerBG12}, {0x345, BayerBG16},
    }};
    for (const auto &[shortCode, standard] : table) {
        if (shortCode == code)
            return standard;
    }
    return code;
}

bool ZrCUtil::IsFormatSupported(quint64 code)
{
    switch (code) {
    case Mono8:
    case Mono10:
    case Mono12:
    case Mono16:
    case Mono12Packed:
    case Rgb24Display:
        return true;
    default:
        return inRange(code, BayerGR8, BayerBG8) || inRange(code, BayerGR10, BayerBG10)
            || inRange(code, BayerGR12, BayerBG12) || inRange(code, BayerGR16, BayerBG16)
            || inRange(code, BayerGR12Packed, BayerBG12Packed);
    }
}

bool ZrCUtil::IsColoredFormat(quint64 code)
{
    // Example: BayerGR8's low word 0x01080008 masked with 0xFFF8 gives 8, so it is coloured.
    // Mono16's 0x01100007 gives 0 and its top byte is 0x01, so it is mono. Rgb24Display's top byte
    // is 0x02.
    const quint32 low = quint32(code);
    return (low >> 24) == 0x02 || (low & 0xFFF8u) != 0;
}

// Example: Mono8 0x01080001 gives 0x08 = 8, and Mono12Packed 0x010C0006 gives 0x0C = 12.
int ZrCUtil::GetEffectivePixelSize(quint64 code) { return int((code >> 16) & 0xFF); }

int ZrCUtil::GetMaxPixelValue(quint64 code)
{
    // Every code whose size byte is 8 returns 255. Rgb24Display (size 24) matches no branch and
    // returns 0.
    if (GetEffectivePixelSize(code) == 8)
        return 255;
    if (code == Mono10 || code == Mono10Packed || inRange(code, BayerGR10, BayerBG10))
        return 1023;
    if (code == Mono12 || code == Mono12Packed || inRange(code, BayerGR12, BayerBG12)
        || inRange(code, BayerGR12Packed, BayerBG12Packed))
        return 4095;
    if (code == Mono16 || inRange(code, BayerGR16, BayerBG16))
        return 65535;
    return 0;
}

quint64 ZrCUtil::CalculateBufferSize(quint64 width, quint64 height, quint64 code)
{
    // Example: 640×480 gives 1,228,800 for a coloured code, and 307,200 for any mono code whatever
    // its depth.
    return IsColoredFormat(code) ? width * height * 4 : width * height;
}

// --- Copying and saving ---

bool ZrCUtil::BufferInfoDeepCopy(_ZR_BUFFER_INFO &destination, const _ZR_BUFFER_INFO &source)
{
    // Every destination field is written only after the allocation succeeds, so a false return
    // leaves `destination` as it was.
    if (!source.imageData)
        return false;
    auto *image = new (std::nothrow) unsigned char[source.imageSize];
    if (!image)
        return false;
    std::memcpy(image, source.imageData, source.imageSize);
    // The caller owns the new buffer and releases it with delete[]. The pointer previously held in
    // destination.imageData is overwritten.
    destination.imageData = image;
    destination.width = source.width;
    destination.height = source.height;
    destination.imageSize = source.imageSize;
    // Only the 32-bit field at offset 40; the 4 bytes after it stay the caller's.
    std::memcpy(&destination.reserved0, &source.reserved0, 4);
    destination.pixelFormat = source.pixelFormat;
    destination.imageId = source.imageId;
    destination.timestamp = source.timestamp;
    return true;
}

bool ZrCUtil::SaveImageToFile(const QString &fileName, const _ZR_BUFFER_INFO &image,
                              ZR_RESULT *result)
{
    // The suffix is compared ignoring case, and anything else, no suffix included, saves as PNG.
    // Example: "a.Bmp" gives BMP and "a.jpg" gives PNG.
    const QString suffix = QFileInfo(fileName).suffix();
    int32_t format = ZR_IMAGE_FORMAT_PNG;
    if (suffix.compare(QLatin1String("BMP"), Qt::CaseInsensitive) == 0)
        format = ZR_IMAGE_FORMAT_BMP;
    else if (suffix.compare(QLatin1String("RAW"), Qt::CaseInsensitive) == 0)
        format = ZR_IMAGE_FORMAT_RAW;
    // The copy points at the same pixel data. Only its pixel format is rewritten, and the caller's
    // record stays unchanged.
    _ZR_BUFFER_INFO standard = image;
    standard.pixelFormat = GetStandardPixelFormat(image.pixelFormat);
    // The SDK takes paths as the file system's bytes, so any folder name works.
    const ZR_RESULT code =
        ZrUtilSaveImageToFile(standard, QFile::encodeName(fileName).constData(), format);
    // `result` is optional and receives the SDK's code on success and on failure.
    if (result)
        *result = code;
    return code == ZR_ERR_SUCCESS;
}
