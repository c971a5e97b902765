/*
 * Builds the key that names one camera from the producer path, interface id and device id, and
 * registers the camera records with Qt's meta-type system.
 */
#include "zrccamerainfo.h"

QString ZrCCameraKey(const QString &producerPath, const QString &interfaceId,
                     const QString &deviceId)
{
    // For example, path "/p/a.cti", interface "If0" and device "D1" give "/p/a.cti|If0/D1".
    return producerPath + QLatin1Char('|') + interfaceId + QLatin1Char('/') + deviceId;
}

QString ZrCCameraKey(const ZrCCameraInfo &info)
{
    return ZrCCameraKey(ZrCFieldText(info.tlInfo.path), ZrCFieldText(info.interfaceInfo.id),
                        ZrCFieldText(info.deviceInfo.id));
}

void ZrCRegisterCameraInfoTypes()
{
    qRegisterMetaType<ZrCCameraInfo>("ZrCCameraInfo");
    qRegisterMetaType<ZrCCameraInfoList>("ZrCCameraInfoList");
    qRegisterMetaType<ZrCInterfaceInfoList>("ZrCInterfaceInfoList");
    qRegisterMetaType<ZR_TL_INFO>("ZR_TL_INFO");
    qRegisterMetaType<ZR_INTERFACE_INFO>("ZR_INTERFACE_INFO");
    qRegisterMetaType<ZR_DEVICE_INFO>("ZR_DEVICE_INFO");
}
