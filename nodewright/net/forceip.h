#pragma once
// Sends GVCP FORCEIP as a raw Ethernet broadcast and waits for the camera's acknowledge.

#include "net/gigediscovery.h"

#include <string>

// The address triple to give, network order.
struct ForceIpSet {
    unsigned ip = 0;
    unsigned subnetMask = 0;
    unsigned gateway = 0;
};

class ForceIp
{
public:
    enum Result {
        Acknowledged = 0,
        OpenFailed = -10, // the raw socket or the UDP port could not be opened
        SendFailed = -11,
        NoAdapter = -12,
        NotAcknowledged = -13,
    };

    ForceIp() = default;

    // Sends FORCEIP for the camera with the six MAC bytes (wire order) on the named
    // adapter, from that adapter's MAC and address, and waits up to one second for
    // the camera's FORCEIP_ACK. 0 when acknowledged, a Result otherwise. `info` is
    // not needed and may be null.
    int assignTemporaryIp(GigE_Camera_Info *info, ForceIpSet *set, std::string adapterIp,
                          std::string adapterName, unsigned char *cameraMac);

    std::string errorText() const { return m_error; }
    bool permissionDenied() const { return m_permissionDenied; }

private:
    std::string m_error;
    bool m_permissionDenied = false;
};
