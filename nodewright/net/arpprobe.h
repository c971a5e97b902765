#pragma once
// Asks with ARP requests on one adapter which IPv4 addresses are taken.

#include "net/adaptor.h"

#include <string>
#include <vector>

namespace ArpProbe {

// Sends one ARP request per address (network order) and waits waitMs for replies.
// `taken` gets one flag per address. 0, or the raw socket's -errno; `error` says why.
int takenAddresses(const Adaptor &adaptor, const std::vector<unsigned> &addresses, int waitMs,
                   std::vector<bool> &taken, std::string *error = nullptr);

} // namespace ArpProbe
