/*
 * Speaks GVCP to one camera and keeps its control channel alive. Camera sends each command as a
 * UDP datagram to the device address and matches the acknowledge by sender, request id and answer
 * code. m_lock serialises whole transactions, so the request ids and replies of two commands do
 * not mix, and the register and memory helpers build payloads for transact. Heartbeat reads the
 * privilege register in a loop, either from a worker thread (start) or from the caller's thread
 * (run, execute). All loops share beat, m_stop and m_loops under m_mutex, and stop returns only
 * after every loop has left beat.
 */
#include "net/gvcp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

namespace {

void putBe16(unsigned char *p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

// Big-endian, high half first: 0x12345678 becomes the bytes 12 34 56 78.
void putBe32(unsigned char *p, unsigned v)
{
    putBe16(p, v >> 16);
    putBe16(p + 2, v & 0xffff);
}

unsigned getBe16(const unsigned char *p) { return (unsigned(p[0]) << 8) | p[1]; }

unsigned getBe32(const unsigned char *p) { return (getBe16(p) << 16) | getBe16(p + 2); }

// Names of the GigE Vision status codes 0x8001 to 0x8017.
const char *const StatusNames[] = {
    "not implemented",
    "invalid parameter",
    "invalid address",
    "write protected",
    "bad alignment",
    "access denied",
    "busy",
    "local problem",
    "message mismatch",
    "invalid protocol",
    "no message",
    "packet unavailable",
    "data overrun",
    "invalid header",
    "wrong configuration",
    "packet not yet available",
    "packet and previous ones removed from memory",
    "packet removed from memory",
    "no reference time",
    "packet temporarily unavailable",
    "overflow",
    "action late",
    "leader or trailer overflow",
};

} // namespace

// Named transport errors come first, then any other negative as a bare number, then device
// statuses: 0x8006 gives index 5, "refused: 0x8006, access denied"; 0x8FFF has its own text and
// other values are printed in hex only.
std::string Gvcp::resultText(int result)
{
    switch (result) {
    case 0:
        return "success";
    case NoAnswer:
        return "no answer";
    case WrongAnswer:
        return "answer to another command";
    case WrongSize:
        return "answer of the wrong size";
    case AnswerTooLong:
        return "answer longer than expected";
    case NoAnswerBuffer:
        return "answer with an unexpected payload";
    case WaitFailed:
        return "waiting for the answer failed";
    case ThreadFailed:
        return "the heartbeat thread could not be started";
    default:
        break;
    }
    if (result < 0)
        return "error " + std::to_string(result);
    char text[80];
    const int index = result - 0x8001;
    if (index >= 0 && index < int(std::size(StatusNames)))
        std::snprintf(text, sizeof text, "refused: 0x%04X, %s", unsigned(result),
                      StatusNames[index]);
    else if (result == 0x8FFF)
        std::snprintf(text, sizeof text, "refused: 0x8FFF, error");
    else
        std::snprintf(text, sizeof text, "refused: 0x%04X", unsigned(result));
    return text;
}

Camera::Camera(unsigned ip, unsigned short port)
{
    // If socket() fails, controlSocket stays -1 and every transaction returns WaitFailed; the
    // destructor closes only a valid descriptor.
    controlSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    deviceAddress.sin_family = AF_INET;
    // The port is converted to network order here, while ip is stored as given, already in network
    // order.
    deviceAddress.sin_port = htons(port);
    deviceAddress.sin_addr.s_addr = ip;
}

Camera::~Camera()
{
    if (controlSocket >= 0)
        ::close(controlSocket);
}

unsigned Camera::getCameraIP() const { return ntohl(deviceAddress.sin_addr.s_addr); }

uint16_t Camera::nextRequestId() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return requestId;
}

int Camera::gvcp_transport_ext(unsigned short command, unsigned short length, unsigned char *data,
                               unsigned short ackMax, unsigned char *ackBuffer, int tries,
                               int timeoutMs)
{
    return transact(command, length, data, ackMax, ackBuffer, tries, timeoutMs, nullptr);
}

int Camera::transact(unsigned short command, unsigned short length, const unsigned char *data,
                     unsigned short ackMax, unsigned char *ackBuffer, int tries, int timeoutMs,
                     unsigned *ackLengthOut)
{
    using Clock = std::chrono::steady_clock;
    std::lock_guard<std::mutex> lock(m_lock);
    if (controlSocket < 0)
        return Gvcp::WaitFailed; // closed after a failed wait, or never opened

    // Header of byte 0x42, flags 0x01 when an acknowledge is wanted, then command, payload length
    // and request id, each big-endian, followed by the payload.
    std::vector<unsigned char> packet(8 + size_t(length));
    packet[0] = 0x42;
    packet[1] = ackMax > 0 ? 0x01 : 0x00;
    putBe16(&packet[2], command);
    putBe16(&packet[4], length);
    putBe16(&packet[6], requestId);
    if (length)
        std::memcpy(&packet[8], data, length);

    // Stays NoAnswer when every try times out without a matching reply.
    int result = Gvcp::NoAnswer;
    std::vector<unsigned char> answer(Gvcp::MaxDatagram);
    // Each try resends the identical datagram with the same request id, so a reply to any try
    // matches.
    for (int attempt = 0; attempt < tries; ++attempt) {
        ::sendto(controlSocket, packet.data(), packet.size(), 0,
                 reinterpret_cast<const sockaddr *>(&deviceAddress), sizeof deviceAddress);
        // Without an acknowledge the command is sent once and counts as a success.
        if (ackMax == 0) {
            result = 0;
            break;
        }
        // One deadline per try: stale answers do not extend it.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        bool ended = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            // The time left is rounded down to whole milliseconds; once it reaches 0 the try ends
            // and the next resend begins.
            if (left <= 0)
                break;
            pollfd pfd{controlSocket, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, int(left));
            // An interrupted poll is retried with the time left recomputed.
            if (ready < 0 && errno == EINTR)
                continue;
            // Any other poll failure closes the socket for good, so later transactions return
            // WaitFailed at once; the request id does not advance on this path.
            if (ready < 0 || controlSocket < 0) {
                if (controlSocket >= 0)
                    ::close(controlSocket);
                controlSocket = -1;
                return Gvcp::WaitFailed;
            }
            if (ready == 0)
                break;
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t got = ::recvfrom(controlSocket, answer.data(), answer.size(), 0,
                                           reinterpret_cast<sockaddr *>(&from), &fromLen);
            // A receive error or empty datagram ends this try early and moves on to the next
            // resend.
            if (got <= 0)
                break;
            // Only the camera addressed answers this client.
            if (from.sin_addr.s_addr != deviceAddress.sin_addr.s_addr
                || from.sin_port != deviceAddress.sin_port || got < 8)
                continue;
            if (getBe16(&answer[6]) != requestId)
                continue; // a late answer to an earlier command
            // The answer code must be the command plus one, e.g. 0x0081 for ReadRegCmd 0x0080, and
            // the datagram must be exactly 8 header bytes plus the length it declares; any of
            // these verdicts ends the transaction without further tries.
            const unsigned ackLength = getBe16(&answer[4]);
            if (getBe16(&answer[2]) != unsigned(command) + 1u)
                result = Gvcp::WrongAnswer;
            else if (size_t(got) != ackLength + 8u)
                result = Gvcp::WrongSize;
            else if (ackLength > ackMax)
                result = Gvcp::AnswerTooLong;
            else if (!ackBuffer)
                result = Gvcp::NoAnswerBuffer;
            else {
                std::memcpy(ackBuffer, &answer[8], ackLength);
                if (ackLengthOut)
                    *ackLengthOut = ackLength;
                // The status from bytes 0 and 1: 0 on success, otherwise the device's refusal code
                // such as 0x8006, returned as a positive value.
                result = int(getBe16(&answer[0]));
            }
            ended = true;
            break;
        }
        if (ended)
            break;
    }
    // The id advances once per transaction, not per try, and wraps from 0xffff to 1, so 0 is never
    // sent.
    requestId = requestId == 0xffff ? 1 : uint16_t(requestId + 1);
    return result;
}

int Camera::gvcp_transport(unsigned short command, unsigned short length, unsigned char *data,
                           unsigned short ackMax, unsigned char *ackBuffer)
{
    return gvcp_transport_ext(command, length, data, ackMax, ackBuffer, Gvcp::DefaultTries,
                              Gvcp::DefaultTimeoutMs);
}

int Camera::gvcp_transport(unsigned short command, unsigned short length, unsigned char *data)
{
    return gvcp_transport_ext(command, length, data, 0, nullptr, 1, Gvcp::DefaultTimeoutMs);
}

int Camera::readreg(unsigned address, unsigned *value)
{
    unsigned char request[4];
    unsigned char ack[4] = {};
    putBe32(request, address);
    unsigned ackLength = 0;
    const int result = transact(Gvcp::ReadRegCmd, 4, request, 4, ack, Gvcp::DefaultTries,
                                Gvcp::DefaultTimeoutMs, &ackLength);
    if (result != 0)
        return result;
    // Checked here too, since transact accepts an acknowledge shorter than ackMax.
    if (ackLength != 4)
        return Gvcp::WrongSize;
    *value = getBe32(ack);
    return 0;
}

int Camera::writereg(unsigned address, unsigned value) { return writereg(address, value, true); }

int Camera::writereg(unsigned address, unsigned value, bool ack)
{
    unsigned char request[8];
    unsigned char answer[4] = {};
    putBe32(request, address);
    putBe32(request + 4, value);
    // No acknowledge is asked for, so the result is 0 whether or not the write arrived.
    if (!ack)
        return gvcp_transport(Gvcp::WriteRegCmd, 8, request);
    return gvcp_transport(Gvcp::WriteRegCmd, 8, request, 4, answer);
}

int Camera::readmem(unsigned address, unsigned char *dst, int len)
{
    // 532 bytes at most (548 - 16): the acknowledge then carries 4 + 532 bytes plus the 8-byte
    // header, 544, within MaxDatagram.
    if (len <= 0 || len > Gvcp::MaxDatagram - 16)
        return Gvcp::AnswerTooLong;
    unsigned char request[8];
    putBe32(request, address);
    putBe16(request + 4, 0);
    putBe16(request + 6, unsigned(len));
    // The acknowledge echoes the 4-byte address before the data, which is padded to a multiple of
    // 4: len 5 gives ackMax 4 + 8 = 12, of which only the 5 bytes from offset 4 are copied out.
    const unsigned short ackMax = static_cast<unsigned short>(4 + ((len + 3) & ~3));
    std::vector<unsigned char> ack(ackMax);
    unsigned ackLength = 0;
    const int result = transact(Gvcp::ReadMemCmd, 8, request, ackMax, ack.data(),
                                Gvcp::DefaultTries, Gvcp::DefaultTimeoutMs, &ackLength);
    if (result != 0)
        return result;
    if (ackLength < 4u + unsigned(len))
        return Gvcp::WrongSize;
    std::memcpy(dst, ack.data() + 4, size_t(len));
    return 0;
}

int Camera::writemem(unsigned address, const unsigned char *src, int len)
{
    // 528 bytes at most (548 - 20): with the 4 address bytes and the 8-byte header the datagram is
    // then 540 bytes.
    if (len <= 0 || len > Gvcp::MaxDatagram - 20)
        return Gvcp::AnswerTooLong;
    // The data is zero-padded to a multiple of 4: len 5 gives a 12-byte request of address, 5 data
    // bytes and 3 zero bytes.
    const int padded = (len + 3) & ~3;
    std::vector<unsigned char> request(4 + size_t(padded), 0);
    putBe32(request.data(), address);
    std::memcpy(request.data() + 4, src, size_t(len));
    unsigned char answer[4] = {};
    return gvcp_transport(Gvcp::WriteMemCmd, static_cast<unsigned short>(request.size()),
                          request.data(), 4, answer);
}

// Nothing runs until start, run or execute is called.
Heartbeat::Heartbeat(Camera *cam, int interval) : camera(cam), intervalMs(interval) {}

Heartbeat::~Heartbeat() { stop(); }

int Heartbeat::start()
{
    // A second call does nothing while started is set; m_stop is cleared under the lock so a stop
    // from an earlier session does not end the new worker at once.
    if (started)
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    try {
        thread = std::thread(&Heartbeat::workerLoop, this);
    } catch (const std::system_error &) {
        // If the thread cannot be created, started stays false, so a later start may try again.
        return Gvcp::ThreadFailed;
    }
    started = true;
    return 0;
}

void Heartbeat::stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop = true;
    m_wake.notify_all();
    // The lock is dropped before joining because the worker must take it to leave beat; after the
    // join, loops of run() and execute() on other threads are awaited through m_loops.
    lock.unlock();
    if (thread.joinable())
        thread.join();
    lock.lock();
    m_wake.wait(lock, [this] { return m_loops == 0; }); // loops of run() and execute()
    started = false;
    running = false;
}

int Heartbeat::enable() { return start(); }

int Heartbeat::disable()
{
    stop();
    return 0;
}

void Heartbeat::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (running)
        return;
    running = true;
    // Clearing m_stop here means a stop() that came before this call does not hold, unlike in
    // workerLoop.
    m_stop = false;
    beat(lock, true);
}

void Heartbeat::workerLoop()
{
    // Unlike run(), a stop that came before the worker got here holds.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (running)
        return;
    running = true;
    beat(lock, true);
}

void Heartbeat::execute()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Passing false lets execute loop only while another loop holds running, and leaves running
    // alone when it ends.
    beat(lock, false);
}

void Heartbeat::beat(std::unique_lock<std::mutex> &lock, bool claimed)
{
    ++m_loops;
    while (running && !m_stop) {
        // The register is read with the lock released so stop() can take it, set m_stop and cut
        // the wait below short; with intervalMs 1000, reads come about once a second plus the
        // transaction time, up to about 600 ms for a silent camera.
        lock.unlock();
        unsigned value = 0;
        camera->readreg(Gvcp::RegControlPrivilege,
                        &value); // keeps the device's timer from expiring
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_stop; });
    }
    // Only the loop that claimed running clears it, so execute() ending does not mark a worker
    // that is still running as stopped.
    if (claimed)
        running = false;
    --m_loops;
    m_wake.notify_all(); // a stop() may wait for this loop; after this only the lock is released
}
