/*
 * Probes a list of IPv4 addresses through one raw socket that is filtered to ARP replies. Each
 * round sends a request for every address not yet answered, then receives for a wait. The onReply
 * callback records the flags, the optional holder MACs and a count of answered addresses.
 */
#include "net/arpprobe.h"

#include "net/frames.h"
#include "net/rawsocket.h"

#include <QRandomGenerator>

#include <algorithm>

namespace ArpProbe {

namespace {

// Rounds of sending. The waits after the first ProbeCount-1 rounds are drawn from [ProbeMinMs,
// ProbeMaxMs]; the last wait is LastAnswerWaitMs, for example 180, 220 and 400 ms.
constexpr int ProbeCount = 3;
constexpr int ProbeMinMs = 150;
constexpr int ProbeMaxMs = 250;
constexpr int LastAnswerWaitMs = 400;

} // namespace

int takenAddresses(const Adaptor &adaptor, const std::vector<unsigned> &addresses,
                   std::vector<bool> &taken, std::string *error,
                   const unsigned char *ownerMac, std::vector<uint64_t> *holders)
{
    // The outputs are reset before anything can fail, so even an early error return leaves one
    // false flag, and one zero holder, per address.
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
    size_t answered = 0;
    const auto onReply = [&](const RawFrame &frame) {
        unsigned sender = 0;
        uint8_t senderMac[6];
        // Frames that do not parse as ARP replies, and replies from ownerMac, count for nothing.
        if (!NetFrame::parseArpReply(frame.data, frame.size, &sender, senderMac)
            || (ownerMac && std::equal(senderMac, senderMac + 6, ownerMac)))
            return false;
        const auto it = std::find(addresses.begin(), addresses.end(), sender);
        const size_t n = size_t(it - addresses.begin());
        // Only the first counted reply per address raises answered. Repeated replies, and senders
        // that are not in the list, change nothing.
        if (it != addresses.end() && !taken[n]) {
            taken[n] = true;
            if (holders)
                for (uint8_t byte : senderMac)
                    (*holders)[n] = (*holders)[n] << 8 | byte;
            ++answered;
        }
        // True signals that every address has answered.
        return answered == addresses.size();
    };
    // With an empty address list the loop never runs, and the result is 0.
    for (int probe = 0; probe < ProbeCount && answered < addresses.size(); ++probe) {
        for (size_t n = 0; n < addresses.size(); ++n) {
            if (taken[n])
                continue;
            // The sender address is 0. Only addresses still untaken are asked again in later
            // rounds.
            const int sent = socket.send(NetFrame::buildArpRequest(mac, 0, addresses[n]));
            if (sent < 0) {
                if (error)
                    *error = socket.errorText();
                return sent;
            }
        }
        const int waitMs = probe + 1 < ProbeCount
            ? int(QRandomGenerator::global()->bounded(ProbeMinMs, ProbeMaxMs + 1))
            : LastAnswerWaitMs;
        const int received = socket.receive(waitMs, onReply);
        if (received < 0) {
            if (error)
                *error = socket.errorText();
            return received;
        }
    }
    return 0;
}

} // namespace ArpProbe
