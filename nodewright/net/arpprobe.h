#pragma once
// Asks with ARP probes on one adapter which IPv4 addresses are taken.

#include "net/adaptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ArpProbe {

// Probes each address (network order) as address-conflict detection does: requests with
// the sender address 0.0.0.0, which a host answers whatever its network and reverse-path
// filter, sent three times at random intervals of 150 to 250 ms, then 400 ms more for
// late answers (under a second in all; less when every address has answered).
// `taken` gets one flag per address; a reply from `ownerMac` (when given, six bytes) does
// not count, the device itself may answer for its own address. `holders`, when given,
// gets the MAC of the first counted reply per address, first wire byte in bits 47..40.
// 0, or the raw socket's -errno; `error` says why.
int takenAddresses(const Adaptor &adaptor, const std::vector<unsigned> &addresses,
                   std::vector<bool> &taken, std::string *error = nullptr,
                   const unsigned char *ownerMac = nullptr,
                   std::vector<uint64_t> *holders = nullptr);

} // namespace ArpProbe
