// Being implemented.
#include <Trelvik/Trelvik.h>

ZR_RESULT ZrLibInit(const char* /*producerPath*/, const char* /*genicamRoot*/, const char* /*genicamCache*/, const char* /*clProtocolDir*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrLibClose(void)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrLibSystemGetCount(uint32_t* /*count*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrLibSystemGetInfo(uint32_t /*index*/, ZR_TL_INFO* /*info*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrLibSystemOpen(uint32_t /*index*/, ZR_SYSTEM_HANDLE* /*system*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrSystemGetInfo(ZR_SYSTEM_HANDLE /*system*/, ZR_TL_INFO* /*info*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrSystemClose(ZR_SYSTEM_HANDLE /*system*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrSystemUpdateInterfaceList(ZR_SYSTEM_HANDLE /*system*/, bool* /*changed*/, uint64_t /*timeoutMs*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrSystemGetNumInterfaces(ZR_SYSTEM_HANDLE /*system*/, uint32_t* /*count*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrSystemGetInterfaceId(ZR_SYSTEM_HANDLE /*system*/, uint32_t /*index*/, char* /*id*/, uint64_t* /*size*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrSystemInterfaceGetInfo(ZR_SYSTEM_HANDLE /*system*/, const char* /*interfaceId*/, ZR_INTERFACE_INFO* /*info*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrSystemInterfaceOpen(ZR_SYSTEM_HANDLE /*system*/, const char* /*interfaceId*/, ZR_INTERFACE_HANDLE* /*interfaceHandle*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrInterfaceUpdateDeviceList(ZR_INTERFACE_HANDLE /*interfaceHandle*/, bool* /*changed*/, uint64_t /*timeoutMs*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrInterfaceGetNumDevices(ZR_INTERFACE_HANDLE /*interfaceHandle*/, uint32_t* /*count*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrInterfaceGetDeviceId(ZR_INTERFACE_HANDLE /*interfaceHandle*/, uint32_t /*index*/, char* /*id*/, uint64_t* /*size*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrInterfaceDeviceGetInfo(ZR_INTERFACE_HANDLE /*interfaceHandle*/, const char* /*deviceId*/, ZR_DEVICE_INFO* /*info*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrInterfaceDeviceOpen(ZR_INTERFACE_HANDLE /*interfaceHandle*/, const char* /*deviceId*/, int32_t /*access*/, ZR_DEVICE_HANDLE* /*device*/, ZR_REMOTE_DEVICE_HANDLE* /*remoteDevice*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceGetInfo(ZR_DEVICE_HANDLE /*device*/, ZR_DEVICE_INFO* /*info*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceClose(ZR_DEVICE_HANDLE /*device*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceRead(ZR_MODULE_HANDLE /*module*/, uint32_t /*address*/, void* /*buffer*/, unsigned long* /*length*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceWrite(ZR_MODULE_HANDLE /*module*/, uint32_t /*address*/, const void* /*buffer*/, unsigned long* /*length*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetByIndex(ZR_MODULE_HANDLE /*module*/, uint32_t /*index*/, ZR_FEATURE_HANDLE* /*feature*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetByName(ZR_MODULE_HANDLE /*module*/, const char* /*name*/, ZR_FEATURE_HANDLE* /*feature*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetInfo(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, ZR_FEATURE_INFO* /*info*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetDescription(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, char* /*buffer*/, uint32_t /*size*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureEnumSubFeatures(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, uint32_t /*index*/, char* /*name*/, uint32_t /*size*/, long long* /*value*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetValueInt64(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, long long* /*value*/, bool /*verify*/, bool /*ignoreCache*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetValueBool(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, bool* /*value*/, bool /*verify*/, bool /*ignoreCache*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetValueFloat(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, double* /*value*/, bool /*verify*/, bool /*ignoreCache*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetValueString(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, char* /*buffer*/, uint32_t /*size*/, bool /*verify*/, bool /*ignoreCache*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetValueEnum(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, char* /*buffer*/, uint32_t /*size*/, bool /*verify*/, bool /*ignoreCache*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureGetValueInt64Enum(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, long long* /*value*/, bool /*verify*/, bool /*ignoreCache*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureSetValueInt64(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, long long /*value*/, bool /*verify*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureSetValueBool(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, bool /*value*/, bool /*verify*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureSetValueFloat(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, double /*value*/, bool /*verify*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureSetValueString(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, const char* /*value*/, bool /*verify*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureSetValueEnum(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, const char* /*entryName*/, bool /*verify*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureSetValueInt64Enum(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, long long /*value*/, bool /*verify*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureCommandExecute(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, uint32_t /*timeoutMs*/, uint32_t /*flags*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureRegisterInvalidateCB2(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, void* /*context*/, ZR_FEATURE_INVALIDATE_CB2 /*callback*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureUnRegisterInvalidateCB(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrFeatureListRefresh(ZR_MODULE_HANDLE /*module*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrRegisterDeviceWrite(ZR_MODULE_HANDLE /*module*/, ZR_FEATURE_HANDLE /*feature*/, const unsigned char* /*data*/, unsigned long* /*length*/, bool /*verify*/, unsigned long /*offset*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

void ZrLogTraceA(const char*, unsigned long, const char*, ...) {}

ZR_RESULT ZrLogSetGlobalDebugLevel(uint32_t /*levelMask*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrLogEnableFileLogging(bool /*enable*/, const char* /*path*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrLogEnableWindbg(bool /*enable*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}
