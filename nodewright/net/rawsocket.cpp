#include "net/rawsocket.h"

#include "net/adaptor.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;
constexpr size_t MaxFrameBytes = 65536;

std::string errnoText(const char *what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

RawSocket::~RawSocket()
{
    close();
}

const char *RawSocket::permissionText()
{
    return "Nodewright needs the CAP_NET_RAW capability or administrator rights to search "
           "the network.";
}

bool RawSocket::isPermissionError(int result)
{
    return result == -EPERM || result == -EACCES;
}

int RawSocket::open(const Adaptor &adaptor, uint16_t etherType)
{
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
    if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);

    sockaddr_ll address {};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(etherType);
    address.sll_ifindex = int(adaptor.index());
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        m_error = errnoText(("cannot bind a raw socket to " + adaptor.getName()).c_str(), error);
        close();
        return -error;
    }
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
    if (sent == ssize_t(frame.size()))
        return 0;
    const int error = sent < 0 ? errno : EIO;
    m_error = errnoText("cannot send a frame", error);
    return -error;
}

int RawSocket::receive(int waitMs, std::vector<Frame> &frames,
                       const std::function<bool(const Frame &)> &done)
{
    if (m_fd < 0) {
        m_error = "raw socket not open";
        return -EBADF;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    Frame buffer(MaxFrameBytes);
    for (;;) {
        // Drain what has arrived.
        for (;;) {
            sockaddr_ll from {};
            socklen_t fromLen = sizeof from;
            const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (got < 0) {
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
            frames.emplace_back(buffer.begin(), buffer.begin() + got);
            if (done && done(frames.back()))
                return 0;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd pfd {m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(left.count()) + 1);
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            m_error = errnoText("waiting on the raw socket failed", error);
            return -error;
        }
    }
}

HeldUdpPort::~HeldUdpPort()
{
    close();
}

int HeldUdpPort::bind(unsigned ipNetworkOrder)
{
    close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return -errno;
    sockaddr_in address {};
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
    m_port = 0;
}
