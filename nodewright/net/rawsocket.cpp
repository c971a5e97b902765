/*
 * Opens AF_PACKET sockets on one adapter each, sends whole Ethernet frames on them and hands
 * received frames to a callback until a deadline; HeldUdpPort keeps an ordinary UDP port bound.
 * RawFilter builds the classic BPF programs that open() attaches before bind, so unfiltered frames
 * are never queued. RawSocket calls return 0 or a negative errno and leave the reason in m_error;
 * HeldUdpPort only returns the errno.
 */
#include "net/rawsocket.h"

#include "net/adaptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;
// Size of the one buffer that receive() reads every frame into.
constexpr size_t MaxFrameBytes = 65536;

std::string errnoText(const char *what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// The byte count a filter returns to accept a frame. It is more than MaxFrameBytes, so an accepted
// frame is never cut short; returning 0 drops the frame.
constexpr uint32_t AcceptWholeFrame = 0x40000;

} // namespace

RawFilter RawFilter::udpToPort(uint16_t port)
{
    // Offsets count from the Ethernet header; the IPv4 header may carry options.
    RawFilter filter;
    filter.etherType = ETH_P_IP;
    // Jumps count from the next instruction: a failed EtherType test skips 8 to the final return
    // 0. JSET on 0x3fff rejects the more-fragments flag and any non-zero offset. BPF_MSH puts 4 ×
    // the low nibble of byte 14 in X, so a 20-byte header (nibble 5) reads the port at 20 + 16 =
    // 36, which is 14 + 20 + 2.
    filter.program = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12), // EtherType
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 8),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 23), // IPv4 protocol
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, 6),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 20), // more fragments, fragment offset
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x3fff, 4, 0),
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 14), // X = IPv4 header length
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 16),  // UDP destination port
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, port, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, AcceptWholeFrame),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    return filter;
}

RawFilter RawFilter::arpReplies()
{
    RawFilter filter;
    filter.etherType = ETH_P_ARP;
    // The ARP operation sits at 14 + 6 = 20; only operation 2, a reply, is kept. A failed test
    // jumps over the accept to return 0.
    filter.program = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12), // EtherType
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_ARP, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 20), // ARP operation
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, AcceptWholeFrame),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    return filter;
}

RawSocket::~RawSocket() { close(); }

const char *RawSocket::permissionText()
{
    return "Nodewright needs the CAP_NET_RAW capability or administrator rights to search "
           "the network.";
}

// Matches the negative values that open() returns.
bool RawSocket::isPermissionError(int result) { return result == -EPERM || result == -EACCES; }

int RawSocket::open(const Adaptor &adaptor, const RawFilter &filter)
{
    // Reopening closes the old descriptor first, so none leaks and a failed open leaves the socket
    // closed.
    close();
    if (adaptor.index() == 0) {
        // Index 0 would bind to every adapter.
        m_error = "unknown adapter \"" + adaptor.getName() + "\"";
        return -ENODEV;
    }
    // Protocol 0: nothing is received before the bind below names adapter and type.
    m_fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
        const int error = errno;
        m_error = errnoText("cannot open a raw socket", error);
        return -error;
    }
    int size = ReceiveBufferBytes;
    // SO_RCVBUFFORCE may exceed the system limit but needs extra privilege. When it is refused,
    // SO_RCVBUF asks for the same size within the limit. Neither failure is fatal.
    if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Tells frames whose checksum is still to be filled in by the adapter.
    const int on = 1;
    setsockopt(m_fd, SOL_PACKET, PACKET_AUXDATA, &on, sizeof on);
    sock_fprog program{};
    program.len = static_cast<unsigned short>(filter.program.size());
    program.filter = const_cast<sock_filter *>(filter.program.data());
    // The filter is attached before bind, so no frame is queued before it applies.
    if (setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
        const int error = errno;
        m_error = errnoText("cannot attach the frame filter", error);
        close();
        return -error;
    }

    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    // The bind names the EtherType as well as the interface index, so only frames of that type are
    // delivered.
    address.sll_protocol = htons(filter.etherType);
    address.sll_ifindex = int(adaptor.index());
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        m_error = errnoText(("cannot bind a raw socket to " + adaptor.getName()).c_str(), error);
        close();
        return -error;
    }
    // A success clears the reason left by an earlier failure.
    m_error.clear();
    return 0;
}

void RawSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int RawSocket::send(const Frame &frame)
{
    if (m_fd < 0) {
        m_error = "raw socket not open";
        return -EBADF;
    }
    const ssize_t sent = ::send(m_fd, frame.data(), frame.size(), 0);
    // A short send counts as a failure and is reported as EIO, since errno is not set then.
    if (sent == ssize_t(frame.size()))
        return 0;
    const int error = sent < 0 ? errno : EIO;
    m_error = errnoText("cannot send a frame", error);
    return -error;
}

int RawSocket::receive(int waitMs, const std::function<bool(const RawFrame &)> &onFrame)
{
    if (m_fd < 0) {
        m_error = "raw socket not open";
        return -EBADF;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // Each frame overwrites the last one, and RawFrame points into this buffer, so onFrame must
    // copy anything it keeps.
    Frame buffer(MaxFrameBytes);
    // Room for one PACKET_AUXDATA control message, aligned as cmsghdr for CMSG_DATA.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(tpacket_auxdata))];
    for (;;) {
        // Drain what has arrived, watching the clock: frames may come faster than they
        // are read.
        for (;;) {
            if (Clock::now() >= deadline)
                return 0;
            sockaddr_ll from{};
            iovec part{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = ::recvmsg(m_fd, &message, 0);
            if (got < 0) {
                // EAGAIN means the queue is empty, so the code goes to poll; EINTR retries the
                // read.
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                if (errno == EINTR)
                    continue;
                const int error = errno;
                m_error = errnoText("cannot read from the raw socket", error);
                return -error;
            }
            if (from.sll_pkttype == PACKET_OUTGOING)
                continue; // our own frames
            RawFrame frame;
            frame.data = buffer.data();
            frame.size = std::min(size_t(got), buffer.size());
            // A frame without the auxiliary message keeps udpChecksumPending false.
            for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_PACKET && c->cmsg_type == PACKET_AUXDATA) {
                    tpacket_auxdata aux;
                    std::memcpy(&aux, CMSG_DATA(c), sizeof aux);
                    frame.udpChecksumPending = (aux.tp_status & TP_STATUS_CSUMNOTREADY) != 0;
                }
            }
            // A true answer ends the wait with 0; frames still queued stay for the next receive.
            if (onFrame(frame))
                return 0;
        }
        // Milliseconds are truncated: with 1.6 ms left, left is 1 and poll waits 2 ms, so it never
        // wakes before the deadline. Under 1 ms left, the call returns 0 here.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd pfd{m_fd, POLLIN, 0};
        // Whether ready or timed out, the loop reads again. After a timeout, recvmsg finds EAGAIN
        // or the deadline check returns 0. EINTR just goes round again.
        const int ready = ::poll(&pfd, 1, int(left.count()) + 1);
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            m_error = errnoText("waiting on the raw socket failed", error);
            return -error;
        }
    }
}

HeldUdpPort::~HeldUdpPort() { close(); }

// Port 0 lets the kernel choose a free port, and getsockname reads which one. Any failure closes
// the socket, so port() is 0.
int HeldUdpPort::bind(unsigned ipNetworkOrder)
{
    close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return -errno;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ipNetworkOrder;
    address.sin_port = 0;
    socklen_t len = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &len) != 0) {
        const int error = errno;
        close();
        return -error;
    }
    m_port = ntohs(address.sin_port);
    return 0;
}

void HeldUdpPort::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // port() is 0 whenever no socket is held.
    m_port = 0;
}
