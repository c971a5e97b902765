#pragma once
// Lists the interfaces of an opened producer and the devices of an opened
// interface into the SDK's records.

#include <QList>

#include <Trelvik/Trelvik.h>

class ZrCUtilGenTL
{
public:
    ZrCUtilGenTL() = delete;

    // Appends one record per interface (or device) whose information could be
    // read; failures are logged, and a failed list update or count ends the listing.
    static void DiscoverInterfaces(void *system, QList<ZR_INTERFACE_INFO> &interfaces,
                                   unsigned int timeoutMs);
    static void DiscoverDevices(void *interfaceHandle, QList<ZR_DEVICE_INFO> &devices,
                                unsigned int timeoutMs);
};
