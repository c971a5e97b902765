#pragma once
// Building and parsing the raw Ethernet frames Nodewright sends and receives:
// IPv4/UDP broadcasts carrying GVCP DISCOVERY and FORCEIP, their answers, and ARP.

#include "net/rawsocket.h"

#include <cstddef>
#include <cstdint>

namespace NetFrame {

constexpr size_t EthernetHeaderSize = 14;
constexpr size_t Ipv4HeaderSize = 20;
constexpr size_t UdpHeaderSize = 8;
constexpr size_t UdpPayloadOffset = EthernetHeaderSize + Ipv4HeaderSize + UdpHeaderSize;
constexpr uint16_t EtherTypeIpv4 = 0x0800;
constexpr uint16_t EtherTypeArp = 0x0806;
constexpr uint16_t GvcpPort = 3956;
constexpr uint16_t DiscoveryRequestId = 2;
constexpr uint16_t ForceIpRequestId = 9;
constexpr size_t DiscoveryFrameSize = 50;
constexpr size_t ForceIpFrameSize = 106;
constexpr size_t DiscoveryAckPayloadSize = 248;

// Ones'-complement sum of 16-bit big-endian words, folded and inverted.
uint16_t internetChecksum(const uint8_t *data, size_t len, uint32_t initial = 0);

// An IPv4/UDP frame with correct IPv4 header and UDP checksums. Addresses are in
// network order; destination IPv4 and MAC default to broadcast.
Frame buildUdpFrame(const uint8_t sourceMac[6], unsigned sourceIp, uint16_t sourcePort,
                    uint16_t destinationPort, const uint8_t *payload, size_t payloadLen,
                    unsigned destinationIp = 0xffffffffu, const uint8_t *destinationMac = nullptr);

// The 50-byte DISCOVERY broadcast (flags 0x11, request id 2).
Frame buildDiscoveryFrame(const uint8_t sourceMac[6], unsigned sourceIp, uint16_t sourcePort);

// The 106-byte FORCEIP broadcast (flags 0x01, request id 9). Addresses network order.
Frame buildForceIpFrame(const uint8_t sourceMac[6], unsigned sourceIp, uint16_t sourcePort,
                        const uint8_t cameraMac[6], unsigned ip, unsigned subnetMask,
                        unsigned gateway);

// One received IPv4/UDP frame, every field checked against the frame's length.
struct UdpView {
    const uint8_t *sourceMac = nullptr;
    unsigned sourceIp = 0;      // network order
    unsigned destinationIp = 0; // network order
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    const uint8_t *payload = nullptr;
    size_t payloadLen = 0;
};

// False unless the frame is Ethernet/IPv4 (any header length) carrying one
// unfragmented UDP datagram whose lengths fit inside the frame and whose IPv4 header
// and UDP checksums are right, as the host's own stack would demand. A UDP checksum of
// 0 means none; udpChecksumPending skips it for a frame whose adapter fills it in.
bool parseUdp(const uint8_t *frame, size_t len, UdpView &out, bool udpChecksumPending = false);

// A GVCP acknowledge from port 3956 to our port with the given answer code, id and
// status 0; on success payload/len point at its payload (length checked).
bool parseGvcpAck(const UdpView &udp, uint16_t ourPort, uint16_t answer, uint16_t ackId,
                  const uint8_t **payload, size_t *payloadLen);

// ARP request who-has targetIp from the adapter (addresses network order).
Frame buildArpRequest(const uint8_t sourceMac[6], unsigned sourceIp, unsigned targetIp);
// An ARP reply; gives the sender's address (network order) and MAC.
bool parseArpReply(const uint8_t *frame, size_t len, unsigned *senderIp, uint8_t senderMac[6]);

uint16_t readBe16(const uint8_t *p);
uint32_t readBe32(const uint8_t *p);
void writeBe16(uint8_t *p, uint16_t v);
void writeBe32(uint8_t *p, uint32_t v);

} // namespace NetFrame
