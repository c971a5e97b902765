#pragma once
// Lists the interfaces of an opened producer and the devices of an opened
// interface into the SDK's records.

#include <QList>

#include <Trelvik/Trelvik.h>

class ZrCUtilGenTL
{
public:
    ZrCUtilGenTL() = delete;

    // The most entries read of one list, whatever count the producer gives.
    static constexpr uint32_t MaxListed = 4096;
    // The longest id the SDK takes.
    static constexpr uint64_t MaxIdSize = uint64_t(1) << 20;

    // Appends one record per interface (or device) whose information could be read,
    // each id once; failures are logged, and a failed list update or count ends the
    // listing, as does a run of invalid indexes. A camera whose id does not fit its
    // record is named in the log as skipped (interfaceId names its interface there).
    static void DiscoverInterfaces(void *system, QList<ZR_INTERFACE_INFO> &interfaces,
                                   unsigned int timeoutMs);
    static void DiscoverDevices(void *interfaceHandle, QList<ZR_DEVICE_INFO> &devices,
                                unsigned int timeoutMs, const char *interfaceId = nullptr);
};
