#include "net/arpprobe.h"

#include "net/frames.h"
#include "net/rawsocket.h"

#include <algorithm>

namespace ArpProbe {

int takenAddresses(const Adaptor &adaptor, const std::vector<unsigned> &addresses, int waitMs,
                   std::vector<bool> &taken, std::string *error,
                   const unsigned char *ownerMac, std::vector<uint64_t> *holders)
{
    taken.assign(addresses.size(), false);
    if (holders)
        holders->assign(addresses.size(), 0);
    RawSocket socket;
    const int opened = socket.open(adaptor, RawFilter::arpReplies());
    if (opened < 0) {
        if (error)
            *error = socket.errorText();
        return opened;
    }
    unsigned char mac[6];
    adaptor.getMacHw(mac);
    for (unsigned address : addresses) {
        const int sent = socket.send(NetFrame::buildArpRequest(mac, adaptor.ipAddress(), address));
        if (sent < 0) {
            if (error)
                *error = socket.errorText();
            return sent;
        }
    }
    size_t answered = 0;
    const int received = socket.receive(waitMs, [&](const RawFrame &frame) {
        unsigned sender = 0;
        uint8_t senderMac[6];
        if (!NetFrame::parseArpReply(frame.data, frame.size, &sender, senderMac)
            || (ownerMac && std::equal(senderMac, senderMac + 6, ownerMac)))
            return false;
        const auto it = std::find(addresses.begin(), addresses.end(), sender);
        const size_t n = size_t(it - addresses.begin());
        if (it != addresses.end() && !taken[n]) {
            taken[n] = true;
            if (holders)
                for (uint8_t byte : senderMac)
                    (*holders)[n] = (*holders)[n] << 8 | byte;
            ++answered;
        }
        return answered == addresses.size();
    });
    if (received < 0 && error)
        *error = socket.errorText();
    return received < 0 ? received : 0;
}

} // namespace ArpProbe
