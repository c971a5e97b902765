#pragma once
// The raw-frame layer: an AF_PACKET socket bound to one adapter, and a UDP port held
// open while answers to raw frames are awaited.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <linux/filter.h>

class Adaptor;

using Frame = std::vector<uint8_t>;

// A classic socket filter: the kernel hands the socket only the frames it accepts, so
// unrelated traffic on the adapter (a camera streaming, say) never reaches the program.
struct RawFilter {
    uint16_t etherType = 0;
    std::vector<sock_filter> program;

    // Unfragmented IPv4/UDP datagrams to the port.
    static RawFilter udpToPort(uint16_t port);
    // ARP replies.
    static RawFilter arpReplies();
};

// One received frame, valid during the call that is handed it.
struct RawFrame {
    const uint8_t *data = nullptr;
    size_t size = 0;
    // The UDP checksum is not filled in yet: a frame of this host's own stack whose
    // checksum the adapter was to compute.
    bool udpChecksumPending = false;
};

class RawSocket
{
public:
    RawSocket() = default;
    ~RawSocket();
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    // Opens a packet socket bound to the adapter's interface index that receives only
    // the frames the filter accepts. Returns 0, or -errno; an adapter without an
    // interface index is refused with -ENODEV. -EPERM/-EACCES mean the CAP_NET_RAW
    // capability is missing.
    int open(const Adaptor &adaptor, const RawFilter &filter);
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // Sends one complete Ethernet frame. 0, or -errno.
    int send(const Frame &frame);

    // Hands every frame that arrives within waitMs to onFrame, leaving out the frames
    // this host sends itself; the wait ends early once onFrame returns true. Frames are
    // not kept, and the wait ends on time however fast they arrive. Returns 0, or
    // -errno when waiting or reading fails.
    int receive(int waitMs, const std::function<bool(const RawFrame &)> &onFrame);

    std::string errorText() const { return m_error; }

    // The text the program shows when raw sockets are refused.
    static const char *permissionText();
    static bool isPermissionError(int result);

private:
    int m_fd = -1;
    std::string m_error;
};

// A UDP socket bound to an address of this host, kept open so that answers sent to
// its port are not refused by the host's own stack.
class HeldUdpPort
{
public:
    HeldUdpPort() = default;
    ~HeldUdpPort();
    HeldUdpPort(const HeldUdpPort &) = delete;
    HeldUdpPort &operator=(const HeldUdpPort &) = delete;

    // Binds to the network-order address and a free port. 0, or -errno.
    int bind(unsigned ipNetworkOrder);
    uint16_t port() const { return m_port; }
    void close();

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
