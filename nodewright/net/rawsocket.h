#pragma once
// The raw-frame layer: an AF_PACKET socket bound to one adapter, and a UDP port held
// open while answers to raw frames are awaited.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Adaptor;

using Frame = std::vector<uint8_t>;

class RawSocket
{
public:
    RawSocket() = default;
    ~RawSocket();
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    // Opens a packet socket bound to the adapter's interface index for one EtherType
    // (IPv4 by default). Returns 0, or -errno; an adapter without an interface index
    // is refused with -ENODEV. -EPERM/-EACCES mean the CAP_NET_RAW capability is missing.
    int open(const Adaptor &adaptor, uint16_t etherType = 0x0800);
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // Sends one complete Ethernet frame. 0, or -errno.
    int send(const Frame &frame);

    // Collects the frames that arrive within waitMs, leaving out the frames this host
    // sends itself. With a predicate, the wait ends early once it returns true for a
    // frame. Returns 0, or -errno when waiting or reading fails.
    int receive(int waitMs, std::vector<Frame> &frames,
                const std::function<bool(const Frame &)> &done = {});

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
