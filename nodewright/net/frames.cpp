/*
 * Builds and parses the raw frames used by the net layer. Big-endian helpers and the internet
 * checksum underlie a UDP-over-IPv4 Ethernet frame builder, on which the GVCP discovery and
 * FORCEIP frames are layered. parseUdp and parseGvcpAck check received frames layer by layer
 * before exposing pointers into them. ARP requests and replies are built and parsed directly.
 * Addresses are copied as stored, in network order; lengths, ports and codes are written
 * big-endian.
 */
#include "net/frames.h"

#include <cstring>

namespace NetFrame {

uint16_t readBe16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

uint32_t readBe32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void writeBe16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void writeBe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

namespace {

// Adds big-endian 16-bit words into 32 bits without folding. An odd trailing byte is the high half
// of a last word: bytes 01 02 03 give 0x0102 + 0x0300.
uint32_t sum16(const uint8_t *data, size_t len, uint32_t sum)
{
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += readBe16(data + i);
    if (len & 1)
        sum += uint32_t(data[len - 1]) << 8;
    return sum;
}

// Addresses are kept in network order; on the wire they are their bytes as stored.
void writeAddress(uint8_t *p, unsigned networkOrder) { std::memcpy(p, &networkOrder, 4); }

unsigned readAddress(const uint8_t *p)
{
    unsigned value;
    std::memcpy(&value, p, 4);
    return value;
}

const uint8_t BroadcastMac[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

} // namespace

// Folds the carries back in, then complements. For example, a sum of 0x1fffe folds to 0xffff and
// gives 0. Over a block that already holds its correct checksum the result is 0, which parseUdp
// tests for.
uint16_t internetChecksum(const uint8_t *data, size_t len, uint32_t initial)
{
    uint32_t sum = sum16(data, len, initial);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return uint16_t(~sum);
}

Frame buildUdpFrame(const uint8_t sourceMac[6], unsigned sourceIp, uint16_t sourcePort,
                    uint16_t destinationPort, const uint8_t *payload, size_t payloadLen,
                    unsigned destinationIp, const uint8_t *destinationMac)
{
    // The frame starts zero-filled, so the type of service, the identification and the
    // flags/fragment-offset field stay 0.
    Frame frame(UdpPayloadOffset + payloadLen, 0);
    uint8_t *eth = frame.data();
    std::memcpy(eth, destinationMac ? destinationMac : BroadcastMac, 6);
    std::memcpy(eth + 6, sourceMac, 6);
    writeBe16(eth + 12, EtherTypeIpv4);

    uint8_t *ip = eth + EthernetHeaderSize;
    // Version 4 with a 20-byte header, TTL 64 at byte 8, protocol UDP at byte 9.
    ip[0] = 0x45;
    writeBe16(ip + 2, uint16_t(Ipv4HeaderSize + UdpHeaderSize + payloadLen));
    ip[8] = 0x40;
    ip[9] = 17;
    writeAddress(ip + 12, sourceIp);
    writeAddress(ip + 16, destinationIp);
    // Computed last, over the finished header, while its checksum field is still zero.
    writeBe16(ip + 10, internetChecksum(ip, Ipv4HeaderSize));

    uint8_t *udp = ip + Ipv4HeaderSize;
    const uint16_t udpLength = uint16_t(UdpHeaderSize + payloadLen);
    writeBe16(udp, sourcePort);
    writeBe16(udp + 2, destinationPort);
    writeBe16(udp + 4, udpLength);
    if (payloadLen)
        std::memcpy(udp + UdpHeaderSize, payload, payloadLen);
    // Pseudo header: addresses, protocol, UDP length.
    uint32_t pseudo = sum16(ip + 12, 8, 0) + 17 + udpLength;
    uint16_t checksum = internetChecksum(udp, udpLength, pseudo);
    // A computed 0 goes out as 0xffff, because 0 in this field means that no checksum was sent.
    writeBe16(udp + 6, checksum == 0 ? 0xffff : checksum);
    return frame;
}

Frame buildDiscoveryFrame(const uint8_t sourceMac[6], unsigned sourceIp, uint16_t sourcePort)
{
    // An eight-byte GVCP command with no payload; its last byte is the request id that
    // parseGvcpAck matches.
    const uint8_t gvcp[8] = {0x42, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, DiscoveryRequestId};
    return buildUdpFrame(sourceMac, sourceIp, sourcePort, GvcpPort, gvcp, sizeof gvcp);
}

Frame buildForceIpFrame(const uint8_t sourceMac[6], unsigned sourceIp, uint16_t sourcePort,
                        const uint8_t cameraMac[6], unsigned ip, unsigned subnetMask,
                        unsigned gateway)
{
    // Header plus 0x38 = 56 zeroed payload bytes. The MAC goes at payload offset 2, and the
    // address, mask and gateway go at offsets 20, 36 and 52.
    uint8_t gvcp[8 + 56] = {0x42, 0x01, 0x00, 0x04, 0x00, 0x38, 0x00, ForceIpRequestId};
    uint8_t *payload = gvcp + 8;
    std::memcpy(payload + 2, cameraMac, 6);
    writeAddress(payload + 20, ip);
    writeAddress(payload + 36, subnetMask);
    writeAddress(payload + 52, gateway);
    return buildUdpFrame(sourceMac, sourceIp, sourcePort, GvcpPort, gvcp, sizeof gvcp);
}

bool parseUdp(const uint8_t *frame, size_t len, UdpView &out, bool udpChecksumPending)
{
    if (len < EthernetHeaderSize + Ipv4HeaderSize || readBe16(frame + 12) != EtherTypeIpv4)
        return false;
    const uint8_t *ip = frame + EthernetHeaderSize;
    const size_t ipRoom = len - EthernetHeaderSize;
    if ((ip[0] >> 4) != 4)
        return false;
    // The header length comes from the low nibble: 0x46 gives 24 bytes, and UDP then starts after
    // the options.
    const size_t headerLen = size_t(ip[0] & 0x0f) * 4;
    const size_t totalLen = readBe16(ip + 2);
    // totalLen must fit the captured bytes; Ethernet padding after it is ignored.
    if (headerLen < Ipv4HeaderSize || totalLen < headerLen + UdpHeaderSize || totalLen > ipRoom)
        return false;
    // The 0x3fff mask covers the more-fragments bit and the offset, but not the don't-fragment
    // bit, so only fragments are rejected.
    if (ip[9] != 17 || (readBe16(ip + 6) & 0x3fff) != 0) // UDP, not a fragment
        return false;
    const uint8_t *udp = ip + headerLen;
    const size_t udpLen = readBe16(udp + 4);
    if (udpLen < UdpHeaderSize || udpLen > totalLen - headerLen)
        return false;
    if (internetChecksum(ip, headerLen) != 0)
        return false;
    // A zero UDP checksum means none was sent. udpChecksumPending, which the caller passes per
    // frame, also skips the check.
    if (readBe16(udp + 6) != 0 && !udpChecksumPending) {
        const uint32_t pseudo = sum16(ip + 12, 8, 0) + 17 + uint32_t(udpLen);
        if (internetChecksum(udp, udpLen, pseudo) != 0)
            return false;
    }
    // These pointers point into the caller's frame and are valid only while that buffer lives.
    out.sourceMac = frame + 6;
    out.sourceIp = readAddress(ip + 12);
    out.destinationIp = readAddress(ip + 16);
    out.sourcePort = readBe16(udp);
    out.destinationPort = readBe16(udp + 2);
    out.payload = udp + UdpHeaderSize;
    out.payloadLen = udpLen - UdpHeaderSize;
    return true;
}

bool parseGvcpAck(const UdpView &udp, uint16_t ourPort, uint16_t answer, uint16_t ackId,
                  const uint8_t **payload, size_t *payloadLen)
{
    // payloadLen >= 8 is checked first, so reading the eight-byte acknowledge header cannot pass
    // the payload.
    if (udp.sourcePort != GvcpPort || udp.destinationPort != ourPort || udp.payloadLen < 8)
        return false;
    const uint8_t *ack = udp.payload;
    const size_t length = readBe16(ack + 4);
    // Requires status 0 and a length that fits: with payloadLen 12, a length of 4 passes and a
    // length of 5 fails.
    if (readBe16(ack) != 0 || readBe16(ack + 2) != answer || readBe16(ack + 6) != ackId
        || length > udp.payloadLen - 8)
        return false;
    *payload = ack + 8;
    *payloadLen = length;
    return true;
}

Frame buildArpRequest(const uint8_t sourceMac[6], unsigned sourceIp, unsigned targetIp)
{
    // A 28-byte ARP body; the target MAC stays zero.
    Frame frame(EthernetHeaderSize + 28, 0);
    uint8_t *eth = frame.data();
    std::memcpy(eth, BroadcastMac, 6);
    std::memcpy(eth + 6, sourceMac, 6);
    writeBe16(eth + 12, EtherTypeArp);
    uint8_t *arp = eth + EthernetHeaderSize;
    writeBe16(arp, 1); // Ethernet
    writeBe16(arp + 2, EtherTypeIpv4);
    arp[4] = 6;
    arp[5] = 4;
    writeBe16(arp + 6, 1); // request
    std::memcpy(arp + 8, sourceMac, 6);
    writeAddress(arp + 14, sourceIp);
    writeAddress(arp + 24, targetIp);
    return frame;
}

bool parseArpReply(const uint8_t *frame, size_t len, unsigned *senderIp, uint8_t senderMac[6])
{
    if (len < EthernetHeaderSize + 28 || readBe16(frame + 12) != EtherTypeArp)
        return false;
    const uint8_t *arp = frame + EthernetHeaderSize;
    // Requires Ethernet/IPv4 with 6- and 4-byte addresses and the reply operation 2.
    if (readBe16(arp) != 1 || readBe16(arp + 2) != EtherTypeIpv4 || arp[4] != 6 || arp[5] != 4
        || readBe16(arp + 6) != 2)
        return false;
    std::memcpy(senderMac, arp + 8, 6);
    *senderIp = readAddress(arp + 14);
    return true;
}

} // namespace NetFrame
