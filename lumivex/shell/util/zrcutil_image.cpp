// Copying and saving images through the SDK.

#include "zrcutil.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <new>

bool ZrCUtil::BufferInfoDeepCopy(_ZR_BUFFER_INFO &destination, const _ZR_BUFFER_INFO &source)
{
    if (!source.imageData)
        return false;
    auto *image = new (std::nothrow) unsigned char[source.imageSize];
    if (!image)
        return false;
    std::memcpy(image, source.imageData, source.imageSize);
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

bool ZrCUtil::SaveImageToFile(const QString &fileName, const _ZR_BUFFER_INFO &image)
{
    const QString suffix = QFileInfo(fileName).suffix();
    int32_t format = ZR_IMAGE_FORMAT_PNG;
    if (suffix.compare(QLatin1String("BMP"), Qt::CaseInsensitive) == 0)
        format = ZR_IMAGE_FORMAT_BMP;
    else if (suffix.compare(QLatin1String("RAW"), Qt::CaseInsensitive) == 0)
        format = ZR_IMAGE_FORMAT_RAW;
    _ZR_BUFFER_INFO standard = image;
    standard.pixelFormat = GetStandardPixelFormat(image.pixelFormat);
    // The SDK takes paths as the file system's bytes, so any folder name works.
    return ZrUtilSaveImageToFile(standard, QFile::encodeName(fileName).constData(), format)
        == ZR_ERR_SUCCESS;
}
