/*
 * Plays a camera for tests on one address by answering GVCP on one socket and flash-loader
 * requests on a second, with a third socket on a kernel-chosen port that only sends decoy flash
 * replies. The worker thread started by the constructor polls the two listening sockets and
 * answers each datagram while holding m_mutex. The test's setters change the same script state
 * under that mutex, so a change takes effect from the next datagram. The getters return what the
 * camera recorded by value. GVCP headers are big-endian; flash headers are little-endian and must
 * start with the key.
 */
#include "scriptedcamera.h"

#include "console/flashupdate.h"
#include "net/gvcp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Milliseconds of the steady clock, whose epoch is arbitrary: only comparisons against
// m_silentUntilMs use it, never wall time.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Big-endian reads: bytes 00 00 0A 00 give 0x0A00 through be32.
unsigned be16(const uint8_t *p) { return unsigned(p[0]) << 8 | p[1]; }
unsigned be32(const uint8_t *p) { return be16(p) << 16 | be16(p + 2); }
void putBe16(uint8_t *p, unsigned v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void putBe32(uint8_t *p, unsigned v)
{
    putBe16(p, v >> 16);
    putBe16(p + 2, v & 0xFFFF);
}
// Little-endian read: bytes 01 02 03 04 give 0x04030201; the top byte is widened to unsigned
// before its shift of 24.
unsigned le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24; }
void putLe32(uint8_t *p, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The address is already in network order (as inet_pton gives it); the port is converted here, and
// port 0 lets the kernel choose one. A failed bind closes the socket and returns -1.
int bindUdp(unsigned address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Both middle octets come from the process id and lie in 1..250: pid 12345 gives 12345 % 250 = 95
// and 49 % 250 = 49, so 127.96.50.last.
QByteArray ScriptedCamera::processAddress(int last)
{
    const unsigned pid = unsigned(::getpid());
    return QByteArray("127.") + QByteArray::number(1 + pid % 250) + '.'
        + QByteArray::number(1 + (pid / 250) % 250) + '.' + QByteArray::number(last);
}

// The sockets are bound before the thread starts because run() polls them from its first pass; a
// failed bind leaves -1, which poll ignores and isListening() reports.
ScriptedCamera::ScriptedCamera(const char *address) : m_key(Flash::DefaultKey)
{
    inet_pton(AF_INET, address, &m_address);
    m_gvcp = bindUdp(m_address, Gvcp::Port);
    m_flash = bindUdp(m_address, Flash::Port);
    m_stray = bindUdp(m_address, 0);
    m_thread = std::thread([this] { run(); });
}

// The stop flag is seen within one poll timeout of 20 ms; the join comes before closing, so the
// thread never polls or answers on a closed descriptor.
ScriptedCamera::~ScriptedCamera()
{
    m_stop = true;
    m_thread.join();
    for (int fd : {m_gvcp, m_flash, m_stray})
        if (fd >= 0)
            ::close(fd);
}

void ScriptedCamera::setRegister(unsigned address, unsigned value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registers[address] = value;
}

// operator[] inserts a zero entry for an unknown address, so an unset register reads 0, as it does
// in answerGvcp.
unsigned ScriptedCamera::registerValue(unsigned address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registers[address];
}

// One map entry per byte; a later call overwrites only the bytes it covers.
void ScriptedCamera::setMemory(unsigned address, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < bytes.size(); ++i)
        m_memory[address + unsigned(i)] = uint8_t(bytes[i]);
}

void ScriptedCamera::refuseWrite(unsigned address, uint16_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedWrites[address] = status;
}

void ScriptedCamera::refuseWriteOf(unsigned address, unsigned value, uint16_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedValues[{address, value}] = status;
}

void ScriptedCamera::loseAck(unsigned address, unsigned value, bool thenSilent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lostAcks[{address, value}] = thenSilent;
}

void ScriptedCamera::refuseRead(unsigned address, uint16_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedReads[address] = status;
}

// Replaces any set already scripted for the same address; the set fires once and is then erased.
void ScriptedCamera::handOverAt(unsigned address, const std::map<unsigned, unsigned> &registers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handOvers[address] = registers;
}

QList<ScriptedCamera::Write> ScriptedCamera::writes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

void ScriptedCamera::setFlash(FlashMode mode, int refusedBlock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flashMode = mode;
    m_refusedBlock = refusedBlock;
}

void ScriptedCamera::setFlashKey(unsigned key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_key = key;
}

void ScriptedCamera::setStrayAnswers(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strayAnswers = on;
}

void ScriptedCamera::setRebootSilenceMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rebootSilenceMs = ms;
}

void ScriptedCamera::setRebootable(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rebootable = on;
}

unsigned ScriptedCamera::startLength()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_startLength;
}

QList<unsigned> ScriptedCamera::blockCounts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blockCounts;
}

QByteArray ScriptedCamera::flashedImage()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

int ScriptedCamera::flashRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flashRequests;
}

bool ScriptedCamera::rebooted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rebooted;
}

// Runs under m_mutex from run(); -1 means for ever, and the initial 0 lies in the past, so a new
// camera answers.
bool ScriptedCamera::silent() { return m_silentUntilMs < 0 || nowMs() < m_silentUntilMs; }

// Datagrams that arrive while silent are still read and dropped, so once silence ends no queued
// request from that time is answered.
void ScriptedCamera::run()
{
    uint8_t packet[1500];
    while (!m_stop) {
        pollfd fds[2] = {{m_gvcp, POLLIN, 0}, {m_flash, POLLIN, 0}};
        if (::poll(fds, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = ::recvfrom(fds[i].fd, packet, sizeof packet, 0,
                                         reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (n <= 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (silent())
                continue;
            if (i == 0)
                answerGvcp(packet, int(n), from);
            else
                answerFlash(packet, int(n), from);
        }
    }
}

// Header: byte 0x42, flag bit 0 asking for an acknowledge, command, payload length, request id; a
// length field larger than what arrived drops the packet.
void ScriptedCamera::answerGvcp(const uint8_t *packet, int len, const sockaddr_in &from)
{
    if (len < 8 || packet[0] != 0x42)
        return;
    const bool ackWanted = packet[1] & 0x01;
    const unsigned command = be16(packet + 2);
    const unsigned length = be16(packet + 4);
    const unsigned id = be16(packet + 6);
    const uint8_t *payload = packet + 8;
    if (int(length) + 8 > len)
        return;

    // A retry of the request last answered gets the same answer; it is not done twice.
    if (id == m_lastRequestId && from.sin_port == m_lastRequester.sin_port
        && from.sin_addr.s_addr == m_lastRequester.sin_addr.s_addr) {
        // Only the last request is remembered, so a retried write is neither applied again nor
        // recorded twice in m_writes; with no answer stored (lost acknowledge, no acknowledge
        // wanted) the retry gets nothing.
        if (ackWanted && !m_lastAnswer.empty())
            ::sendto(m_gvcp, m_lastAnswer.data(), m_lastAnswer.size(), 0,
                     reinterpret_cast<const sockaddr *>(&from), sizeof from);
        return;
    }
    m_lastRequestId = id;
    m_lastRequester = from;
    // Cleared before handling, so a request that ends up unanswered leaves nothing for its retries
    // to replay.
    m_lastAnswer.clear();

    std::vector<uint8_t> answer(8, 0);
    unsigned status = 0;
    bool ackLost = false;
    // Only the first payload word is looked up, so of a multi-address read only the first address
    // can be refused; the refusal answers with an empty payload.
    const auto refusedRead =
        length >= 4 ? m_refusedReads.find(be32(payload)) : m_refusedReads.end();
    if ((command == Gvcp::ReadRegCmd || command == Gvcp::ReadMemCmd)
        && refusedRead != m_refusedReads.end()) {
        status = refusedRead->second;
    } else if (command == Gvcp::ReadRegCmd) {
        for (unsigned off = 0; off + 4 <= length; off += 4) {
            // The hand-over is applied before that address is read, so this very read already
            // returns the new value.
            const auto handOver = m_handOvers.find(be32(payload + off));
            if (handOver != m_handOvers.end()) {
                for (const auto &[address, value] : handOver->second)
                    m_registers[address] = value;
                m_handOvers.erase(handOver);
            }
            answer.resize(answer.size() + 4);
            putBe32(&answer[answer.size() - 4], m_registers[be32(payload + off)]);
        }
    } else if (command == Gvcp::WriteRegCmd) {
        // Address and value pairs of 8 bytes; a refused pair stops the loop with its status, while
        // earlier pairs stay written and recorded.
        for (unsigned off = 0; off + 8 <= length; off += 8) {
            const unsigned address = be32(payload + off);
            const unsigned value = be32(payload + off + 4);
            const auto refused = m_refusedWrites.find(address);
            if (refused != m_refusedWrites.end()) {
                status = refused->second;
                break;
            }
            const auto refusedValue = m_refusedValues.find({address, value});
            if (refusedValue != m_refusedValues.end()) {
                status = refusedValue->second;
                break;
            }
            m_writes.append({address, value});
            m_registers[address] = value;
            const auto lost = m_lostAcks.find({address, value});
            if (lost != m_lostAcks.end()) {
                // The write stays applied but the acknowledge is withheld; with thenSilent nothing
                // at all is answered afterwards.
                ackLost = true;
                if (lost->second)
                    m_silentUntilMs = -1;
            }
            // A reboot clears the control privilege and starts silence of m_rebootSilenceMs (1500
            // unless set), or for ever when negative.
            if (address == Gvcp::RegReboot && m_rebootable) {
                m_rebooted = true;
                m_registers[Gvcp::RegControlPrivilege] = 0;
                m_silentUntilMs = m_rebootSilenceMs < 0 ? -1 : nowMs() + m_rebootSilenceMs;
            }
        }
        // The write acknowledge carries four zero payload bytes after the header.
        answer.resize(12, 0);
    } else if (command == Gvcp::ReadMemCmd && length >= 8) {
        const unsigned address = be32(payload);
        // Count is the low half of the second word (payload bytes 6 and 7); the answer echoes the
        // address, then count bytes, with 0 for bytes never set.
        const unsigned count = be16(payload + 6);
        answer.resize(12 + count, 0);
        putBe32(&answer[8], address);
        for (unsigned k = 0; k < count; ++k)
            answer[12 + k] = m_memory.count(address + k) ? m_memory[address + k] : 0;
    } else if (command == Gvcp::WriteMemCmd) {
        // Acknowledged without storing: reads see only bytes given to setMemory.
        answer.resize(12, 0);
    } else {
        return;
    }
    if (!ackWanted || ackLost)
        return; // a retry finds no answer to repeat
    // The answer code is the command plus one, so READREG 0x0080 is answered with 0x0081; the
    // length field counts the payload after the 8-byte header.
    putBe16(&answer[0], status);
    putBe16(&answer[2], command + 1);
    putBe16(&answer[4], unsigned(answer.size() - 8));
    putBe16(&answer[6], id);
    m_lastAnswer = answer;
    ::sendto(m_gvcp, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr *>(&from),
             sizeof from);
}

void ScriptedCamera::answerFlash(const uint8_t *packet, int len, const sockaddr_in &from)
{
    // Every request with the key is counted, including those dropped afterwards for their length
    // or for Silent mode.
    if (len < 16 || le32(packet) != m_key)
        return; // the loader only takes requests with its key
    ++m_flashRequests;
    const unsigned command = le32(packet + 4);
    const unsigned length = le32(packet + 12);
    const uint8_t *payload = packet + 16;
    // Header words: key, command, an unread word, payload length; payload from byte 16.
    if (int(length) + 16 > len)
        return;

    unsigned result = 0;
    switch (m_flashMode) {
    case FlashMode::Silent:
        return;
    case FlashMode::RefuseStart:
        result = command == Flash::Start ? 1 : 0;
        break;
    case FlashMode::RefuseProgram:
        result = command == Flash::Program ? 1 : 0;
        break;
    case FlashMode::RefuseBlock:
        // Compares how many blocks were taken so far: with refusedBlock 2 the third block gets 1,
        // and since refused blocks are not recorded, each retry of it is refused too.
        result = command == Flash::DataBlock && m_blockCounts.size() == m_refusedBlock ? 1 : 0;
        break;
    default:
        break;
    }
    if (result == 0) {
        if (command == Flash::Start && length >= 8) {
            // The image length is the second payload word; the image and program polls restart,
            // but block counts carry over.
            m_startLength = le32(payload + 4);
            m_image.clear();
            m_programPolls = 0;
        } else if (command == Flash::DataBlock && length >= 8) {
            const unsigned offset = le32(payload);
            const unsigned count = le32(payload + 4);
            m_blockCounts.append(count);
            // Each block's count is recorded, but its bytes join the image only when the block
            // continues the image exactly and fits in the payload.
            if (offset == unsigned(m_image.size()) && count <= length - 8)
                m_image.append(reinterpret_cast<const char *>(payload + 8), int(count));
        } else if (command == Flash::Program) {
            // The first program command starts; later ones poll until the third says done.
            if (m_programPolls++ >= 3 && m_flashMode != FlashMode::NeverFinish)
                result = Flash::ProgramFinished;
        }
    }

    uint8_t reply[16];
    putLe32(reply, m_key);
    putLe32(reply + 4, command);
    putLe32(reply + 8, 0);
    putLe32(reply + 12, 0);
    // The decoy comes first from the third socket's port with result 1; the real answer follows
    // from the flash port.
    if (m_strayAnswers) {
        putLe32(reply + 8, 1);
        ::sendto(m_stray, reply, sizeof reply, 0, reinterpret_cast<const sockaddr *>(&from),
                 sizeof from);
    }
    putLe32(reply + 8, result);
    ::sendto(m_flash, reply, sizeof reply, 0, reinterpret_cast<const sockaddr *>(&from),
             sizeof from);
}
