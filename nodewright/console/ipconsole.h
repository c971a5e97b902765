#pragma once
// Console routines on one camera given by its IPv4 address: identity and IP settings
// dump, and interactive change of the IP configuration over standard input/output.

#include <optional>
#include <string>

class Camera;

// Identity texts as the bootstrap registers hold them, each ending with a zero byte.
struct DeviceInfo {
    char modelName[32 + 1];
    char manufacturerName[32 + 1];
    char serialNumber[16 + 1];
    char userDefinedName[16 + 1];
    char manufacturerInfo[48 + 1]; // shown as firmware info
    char deviceVersion[32 + 1];    // shown as firmware version
    unsigned short macHigh;
    unsigned macLow;
};

// An address and mask. retrieve*IpSet fill it in host order; replace*IpSet and
// replaceCurrentIpConfig take both values in network order.
struct IPV4Set {
    unsigned ip = 0;
    unsigned mask = 0;
};

int retrieveDeviceInfo(Camera *camera, DeviceInfo *info, bool print);
int retrieveCurrentIpSet(Camera *camera, IPV4Set *set, bool print);
int retrievePersistentIpSet(Camera *camera, IPV4Set *set, bool print);
int retrieveSupportedIpConfig(Camera *camera, bool print);
int retrieveCurrentIpConfig(Camera *camera, bool print);
int retrieveIpConfigAtOnce(Camera *camera, bool print);

// Prints the identity and IP settings of the camera at the dotted address.
// 0, or -1 when the address is invalid or control cannot be taken or given back.
int doIpConfigHelper(const std::string &ip);

// Makes the camera's current address and mask (the set) its persistent ones, without a
// gateway; the IP configuration stays as the camera has it, and nothing is written when
// it cannot be read. 0 or -1.
int replacePersistentIpSet(IPV4Set *set, bool print);

// Asks on the console which IP configuration the camera at the set's address uses
// from its next start, and writes it. 0, or -1 on a failure or at the end of input
// (nothing is written then).
int replaceCurrentIpConfig(IPV4Set *set, bool print);

// Asks yes or no; no value at the end of input.
std::optional<bool> GoFurther();

// Takes control of the camera (network order address) and gives it back. 0 or -1.
int tryToConnect(unsigned ip, unsigned unused = 0);
