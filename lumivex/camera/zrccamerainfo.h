#pragma once
// Camera-information records: what discovery found of one camera (producer,
// interface and device records of the SDK, with the producer's system handle),
// and the camera key that names a camera across producers.

#include <Trelvik/Trelvik.h>

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstring>

// Access status of a camera that this program has open; set by the camera
// manager, never by the SDK.
enum { ZRC_ACCESS_STATUS_OPENED = 0x1000 };

typedef struct _ZrCCameraInfo {
    void *system = nullptr; // owned by the camera manager, valid while it lives
    ZR_TL_INFO tlInfo;
    ZR_INTERFACE_INFO interfaceInfo;
    ZR_DEVICE_INFO deviceInfo;

    _ZrCCameraInfo()
    {
        std::memset(&tlInfo, 0, sizeof tlInfo);
        std::memset(&interfaceInfo, 0, sizeof interfaceInfo);
        std::memset(&deviceInfo, 0, sizeof deviceInfo);
    }
} ZrCCameraInfo;

typedef QList<ZrCCameraInfo> ZrCCameraInfoList;
typedef QList<ZR_INTERFACE_INFO> ZrCInterfaceInfoList;

// A text field of an SDK record, read within the field even when the SDK left it
// without a terminating zero.
template <std::size_t N>
QString ZrCFieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, N)));
}

// Producer file path, "|", interface id, "/" and device id: GenTL makes ids unique only
// within their parent, so two producers may list cameras with the same ids.
QString ZrCCameraKey(const QString &producerPath, const QString &interfaceId,
                     const QString &deviceId);
QString ZrCCameraKey(const ZrCCameraInfo &info);

// Registers the records under their names for queued signals and variants.
void ZrCRegisterCameraInfoTypes();

Q_DECLARE_METATYPE(ZR_TL_INFO)
Q_DECLARE_METATYPE(ZR_INTERFACE_INFO)
Q_DECLARE_METATYPE(ZR_DEVICE_INFO)
Q_DECLARE_METATYPE(ZrCCameraInfo)
