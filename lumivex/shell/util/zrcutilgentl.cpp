#include "zrcutilgentl.h"

#include "logtrace.h"

#include <cstring>

namespace {

constexpr unsigned int kLogError = 0x2;

} // namespace

void ZrCUtilGenTL::DiscoverInterfaces(void *system, QList<ZR_INTERFACE_INFO> &interfaces,
                                      unsigned int timeoutMs)
{
    const char *const operation = "DiscoverInterfaces";
    ZR_RESULT result = ZrSystemUpdateInterfaceList(system, nullptr, timeoutMs);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrSystemUpdateInterfaceList:%d", operation, int(result));
        return;
    }
    uint32_t count = 0;
    result = ZrSystemGetNumInterfaces(system, &count);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrSystemGetNumInterfaces:%d", operation, int(result));
        return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        char id[ZR_TEXT_SIZE] = {};
        uint64_t size = sizeof id;
        result = ZrSystemGetInterfaceId(system, index, id, &size);
        if (result != ZR_ERR_SUCCESS) {
            logTrace(kLogError, "%s Failed! ZrSystemGetInterfaceId:%d", operation, int(result));
            continue;
        }
        ZR_INTERFACE_INFO info;
        std::memset(&info, 0, sizeof info);
        result = ZrSystemInterfaceGetInfo(system, id, &info);
        if (result != ZR_ERR_SUCCESS) {
            logTrace(kLogError, "%s Failed! ZrSystemInterfaceGetInfo[%s]:%d", operation, id,
                     int(result));
            continue;
        }
        interfaces.append(info);
    }
}

void ZrCUtilGenTL::DiscoverDevices(void *interfaceHandle, QList<ZR_DEVICE_INFO> &devices,
                                   unsigned int timeoutMs)
{
    const char *const operation = "DiscoverDevices";
    ZR_RESULT result = ZrInterfaceUpdateDeviceList(interfaceHandle, nullptr, timeoutMs);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrInterfaceUpdateDeviceList:%d", operation, int(result));
        return;
    }
    uint32_t count = 0;
    result = ZrInterfaceGetNumDevices(interfaceHandle, &count);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrInterfaceGetNumDevices:%d", operation, int(result));
        return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        char id[ZR_TEXT_SIZE] = {};
        uint64_t size = sizeof id;
        result = ZrInterfaceGetDeviceId(interfaceHandle, index, id, &size);
        if (result != ZR_ERR_SUCCESS) {
            logTrace(kLogError, "%s Failed! ZrInterfaceGetDeviceId[%d]:%d", operation, int(index),
                     int(result));
            continue;
        }
        ZR_DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        result = ZrInterfaceDeviceGetInfo(interfaceHandle, id, &info);
        if (result != ZR_ERR_SUCCESS) {
            logTrace(kLogError, "%s Failed! ZrInterfaceDeviceGetInfo:%d", operation, int(result));
            continue;
        }
        devices.append(info);
    }
}
