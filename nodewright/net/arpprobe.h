#pragma once
// Asks with ARP requests on one adapter which IPv4 addresses are taken.

#include "net/adaptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ArpProbe {

// Sends one ARP request per address (network order) and waits waitMs for replies.
// `taken` gets one flag per address; a reply from `ownerMac` (when given, six bytes) does
// not count, the device itself may answer for its own address. `holders`, when given,
// gets the MAC of the first counted reply per address, first wire byte in bits 47..40.
// 0, or the raw socket's -errno; `error` says why.
int takenAddresses(const Adaptor &adaptor, const std::vector<unsigned> &addresses, int waitMs,
                   std::vector<bool> &taken, std::string *error = nullptr,
                   const unsigned char *ownerMac = nullptr,
                   std::vector<uint64_t> *holders = nullptr);

} // namespace ArpProbe
