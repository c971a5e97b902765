/*
 * Simulates a GigE Vision camera in user space on a raw packet socket bound to one interface. A
 * background thread polls the socket, calls tick() for timed work, and passes each frame to
 * handleFrame(), which routes ARP, GVCP and flash-protocol datagrams to their handlers. Device
 * state is a big-endian register memory plus controller, reboot, flash and fault-injection fields.
 * All of it is guarded by m_mutex, which the thread holds for each tick and frame, and the public
 * accessors lock for each call. Replies are built by hand as whole Ethernet frames and written
 * straight to the socket.
 */
#include "gevsimulator.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr uint16_t GvcpPort = 3956;
constexpr uint16_t StatusAccessDenied = 0x8006;
constexpr uint16_t StatusInvalidAddress = 0x8003;
// Size of the register space; word() reads 0 and setWord() does nothing outside it, and GVCP
// memory commands past it are answered with StatusInvalidAddress.
constexpr uint32_t MemorySize = 0x10000;

// GVCP fields and the register memory are big-endian; only the flash protocol uses the
// little-endian helpers below.
uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t *p) { return (uint32_t(be16(p)) << 16) | be16(p + 2); }
void put16(std::vector<uint8_t> &v, uint16_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    put16(v, uint16_t(x >> 16));
    put16(v, uint16_t(x));
}
uint32_t le32(const uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
void putLe32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Sums 16-bit big-endian words and folds the carries back in before inverting, e.g. a sum of
// 0x1FFFE folds to 0xFFFF and returns 0x0000; a trailing odd byte is not summed, which the fixed
// 20-byte IPv4 header never has.
uint16_t ipChecksum(const uint8_t *p, size_t len)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += be16(p + i);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return uint16_t(~sum);
}

// Acknowledge header: status, answer code, payload length and the request id, each 16 bits, then
// the payload.
std::vector<uint8_t> gvcpAck(uint16_t status, uint16_t answer, uint16_t id,
                             const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> ack;
    put16(ack, status);
    put16(ack, answer);
    put16(ack, uint16_t(payload.size()));
    put16(ack, id);
    ack.insert(ack.end(), payload.begin(), payload.end());
    return ack;
}

} // namespace

GevSimulator::GevSimulator(const std::string &interfaceName, const GevSimConfig &config)
    : m_config(config), m_memory(MemorySize, 0)
{
    // The register memory is filled before the socket is opened, so registerValue() and
    // currentIp() report the configuration even when opening fails.
    setWord(0x0000, 0x00020000);
    setWord(0x0004, 0x80000000);
    // The six-byte MAC is split across two words: the first two bytes in the low half of 0x0008
    // and the last four in 0x000C.
    setWord(0x0008, (uint32_t(config.mac[0]) << 8) | config.mac[1]);
    setWord(0x000C, be32(config.mac.data() + 2));
    setWord(0x0010, config.ipConfigOptions);
    setWord(0x0014, config.ipConfigCurrent);
    setWord(0x0024, config.ip);
    setWord(0x0034, config.mask);
    setWord(0x0044, config.gateway);
    setText(0x0048, 32, config.manufacturer);
    setText(0x0068, 32, config.model);
    setText(0x0088, 32, config.version);
    setText(0x00A8, 48, config.info);
    setText(0x00D8, 16, config.serial);
    setText(0x00E8, 16, config.userName);
    setWord(0x0600, 1);
    setWord(0x064C, config.persistentIp);
    setWord(0x065C, config.persistentMask);
    setWord(0x066C, config.persistentGateway);
    // controllerLive() reads this register on every check, so a write to it changes the heartbeat
    // timeout at once.
    setWord(0x0938, config.heartbeatTimeoutMs);

    const unsigned index = if_nametoindex(interfaceName.c_str());
    m_fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = int(index);
    // Promiscuous membership lets the interface pass up frames sent to the simulator's own MAC,
    // which differs from the interface's address.
    packet_mreq promiscuous{};
    promiscuous.mr_ifindex = int(index);
    promiscuous.mr_type = PACKET_MR_PROMISC;
    // errno is that of the first failing call; when the name is unknown it comes from
    // if_nametoindex.
    if (index == 0 || m_fd < 0
        || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || setsockopt(m_fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &promiscuous, sizeof promiscuous)
            != 0) {
        m_error = "cannot open a packet socket on " + interfaceName + ": " + std::strerror(errno);
        return;
    }
    // The thread starts only after every socket step succeeded, so on failure isRunning() stays
    // false and error() holds the reason.
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

// The run loop checks m_stop at least every 20 ms poll timeout, so the join returns soon after the
// flag is set.
GevSimulator::~GevSimulator()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

uint32_t GevSimulator::word(uint32_t address) const
{
    return address + 4 <= m_memory.size() ? be32(&m_memory[address]) : 0;
}

void GevSimulator::setWord(uint32_t address, uint32_t value)
{
    if (address + 4 > m_memory.size())
        return;
    for (int i = 0; i < 4; ++i)
        m_memory[address + uint32_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// Fills a fixed-size text field, zero-padded and cut to size with no terminator when full; e.g.
// "SIM0001" in 16 bytes leaves 7 bytes of text and 9 zeros.
void GevSimulator::setText(uint32_t address, size_t size, const std::string &text)
{
    std::memset(&m_memory[address], 0, size);
    std::memcpy(&m_memory[address], text.data(), std::min(size, text.size()));
}

uint32_t GevSimulator::registerValue(uint32_t address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return word(address);
}

// Any read or write of the address then fails with this status until it is cleared with 0.
void GevSimulator::setRegisterStatus(uint32_t address, uint16_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (status)
        m_statuses[address] = status;
    else
        m_statuses.erase(address);
}

// The pair is never removed, so every later write of the same value to the same address is also
// applied and left unacknowledged.
void GevSimulator::loseAck(uint32_t address, uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lostAcks.insert({address, value});
}

void GevSimulator::refuseWrite(uint32_t address, uint32_t value, uint16_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (status)
        m_refusedWrites[{address, value}] = status;
    else
        m_refusedWrites.erase({address, value});
}

std::vector<uint32_t> GevSimulator::writtenRegisters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

bool GevSimulator::hasController() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return controllerLive();
}

int GevSimulator::rebootCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reboots;
}

int GevSimulator::forceIpCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_forceIps;
}

QByteArray GevSimulator::flashImage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flash;
}

bool GevSimulator::flashProgrammed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flashDone;
}

uint32_t GevSimulator::flashMagic() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flashMagic;
}

// Caller must hold m_mutex; a controller counts only while the time since its last contact stays
// within the timeout held in register 0x0938.
bool GevSimulator::controllerLive() const
{
    return m_hasController
        && Clock::now() - m_lastContact <= std::chrono::milliseconds(word(0x0938));
}

// The mutex is taken only after poll returns, so public accessors can get in during each wait.
void GevSimulator::run()
{
    std::vector<uint8_t> buffer(65536);
    while (!m_stop) {
        pollfd pfd{m_fd, POLLIN, 0};
        // A 20 ms timeout makes tick() run even when no frames arrive, which drives delayed ARP
        // replies, heartbeat expiry and the end of a reboot.
        const int ready = ::poll(&pfd, 1, 20);
        std::lock_guard<std::mutex> lock(m_mutex);
        tick();
        if (ready <= 0)
            continue;
        sockaddr_ll from{};
        socklen_t fromLen = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr *>(&from), &fromLen);
        // The raw socket also sees frames this process sends, including other simulators on the
        // same interface, so outgoing frames are dropped; all frames are ignored while rebooting.
        if (got <= 0 || from.sll_pkttype == PACKET_OUTGOING || m_rebooting)
            continue;
        handleFrame(buffer.data(), size_t(got));
    }
}

void GevSimulator::tick()
{
    // Sends each held-back ARP reply whose due time has passed and keeps the rest for a later
    // tick.
    for (auto it = m_arpReplies.begin(); it != m_arpReplies.end();) {
        if (Clock::now() < it->first) {
            ++it;
            continue;
        }
        ::send(m_fd, it->second.data(), it->second.size(), 0);
        it = m_arpReplies.erase(it);
    }
    // Expiry clears the control register so a read of 0x0A00 shows no controller.
    if (m_hasController && !controllerLive()) {
        m_hasController = false; // heartbeat expired
        setWord(0x0A00, 0);
    }
    // A finished reboot drops any controller and picks its address from the current IP
    // configuration.
    if (m_rebooting && Clock::now() >= m_rebootEnds) {
        m_rebooting = false;
        ++m_reboots;
        m_hasController = false;
        setWord(0x0A00, 0);
        const uint32_t configuration = word(0x0014);
        // Bit 0 of the current configuration selects the persistent address, used only if a
        // nonzero persistent IP is stored; otherwise the link-local branch runs.
        if ((configuration & 1) && word(0x064C) != 0) {
            setWord(0x0024, word(0x064C));
            setWord(0x0034, word(0x065C));
            setWord(0x0044, word(0x066C));
        } else {
            // Link-local address from the MAC.
            setWord(0x0024, 0xa9fe0000u | (uint32_t(m_config.mac[4]) << 8) | m_config.mac[5]);
            setWord(0x0034, 0xffff0000u);
            setWord(0x0044, 0);
        }
    }
}

// Accepts only frames addressed to this simulator's MAC or to broadcast, since the promiscuous
// socket sees every frame on the link.
void GevSimulator::handleFrame(const uint8_t *frame, size_t len)
{
    static const uint8_t broadcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    if (len < 14)
        return;
    const bool toUs = std::memcmp(frame, m_config.mac.data(), 6) == 0;
    if (!toUs && std::memcmp(frame, broadcast, 6) != 0)
        return;
    const uint16_t type = be16(frame + 12);
    if (type == ETH_P_ARP) {
        handleArp(frame, len);
        return;
    }
    if (type != ETH_P_IP || len < 14 + 20)
        return;
    const uint8_t *ip = frame + 14;
    // The IHL field counts 32-bit words, so 5 gives the minimum 20-byte header.
    const size_t headerLen = size_t(ip[0] & 0x0f) * 4;
    const size_t total = be16(ip + 2);
    // Needs IPv4, a valid header length, a total that fits in the frame and room for a UDP header,
    // and protocol 17 (UDP).
    if ((ip[0] >> 4) != 4 || headerLen < 20 || total > len - 14 || total < headerLen + 8
        || ip[9] != 17)
        return;
    const uint32_t destination = be32(ip + 16);
    const uint32_t ours = word(0x0024);
    const uint32_t subnetBroadcast = (ours & word(0x0034)) | ~word(0x0034);
    // Unicast needs both our MAC and our current IP; broadcast frames at either layer count as not
    // unicast.
    const bool unicast = toUs && destination == ours;
    if (!unicast && destination != 0xffffffffu && destination != subnetBroadcast)
        return;
    const uint8_t *udp = ip + headerLen;
    const size_t udpLen = be16(udp + 4);
    if (udpLen < 8 || udpLen > total - headerLen)
        return;
    Endpoint from;
    std::memcpy(&from.ip, ip + 12, 4);
    from.port = be16(udp);
    const uint16_t port = be16(udp + 2);
    // frame + 6 is the sender's MAC, used as the destination of any reply; flash requests are
    // taken only when unicast.
    if (port == GvcpPort)
        handleGvcp(frame + 6, from, unicast, udp + 8, udpLen - 8);
    else if (port == FlashPort && unicast)
        handleFlash(frame + 6, from, udp + 8, udpLen - 8);
}

// Answers ARP requests for the current IP, so a zero address and replies are skipped while
// unconfigured.
void GevSimulator::handleArp(const uint8_t *frame, size_t len)
{
    if (len < 14 + 28)
        return;
    const uint8_t *arp = frame + 14;
    // Offset 6 is the opcode (1 = request) and offset 24 the target protocol address.
    if (be16(arp + 6) != 1 || be32(arp + 24) != word(0x0024) || word(0x0024) == 0)
        return;
    // Reply layout: Ethernet header, hardware type 1, protocol IPv4, lengths 6 and 4, opcode 2,
    // our MAC and IP, then the 10 bytes of the asker's MAC and IP copied from the request.
    std::vector<uint8_t> reply(frame + 6, frame + 12); // to the asking MAC
    reply.insert(reply.end(), m_config.mac.begin(), m_config.mac.end());
    put16(reply, ETH_P_ARP);
    put16(reply, 1);
    put16(reply, ETH_P_IP);
    reply.push_back(6);
    reply.push_back(4);
    put16(reply, 2);
    reply.insert(reply.end(), m_config.mac.begin(), m_config.mac.end());
    put32(reply, word(0x0024));
    reply.insert(reply.end(), arp + 8, arp + 18); // the asker's MAC and address
    // A delayed reply is queued and sent by tick() once its time comes.
    if (m_config.arpReplyDelayMs > 0)
        m_arpReplies.emplace_back(
            Clock::now() + std::chrono::milliseconds(m_config.arpReplyDelayMs), reply);
    else
        ::send(m_fd, reply.data(), reply.size(), 0);
}

// DISCOVERY and FORCEIP are served even when broadcast; every other command needs a unicast frame.
void GevSimulator::handleGvcp(const uint8_t *peerMac, const Endpoint &from, bool unicast,
                              const uint8_t *data, size_t len)
{
    // 0x42 is the required first byte of a command header; bit 0 of the flags byte asks for an
    // acknowledge.
    if (len < 8 || data[0] != 0x42)
        return;
    const bool wantsAck = data[1] & 0x01;
    const uint16_t command = be16(data + 2);
    const size_t length = be16(data + 4);
    const uint16_t id = be16(data + 6);
    if (length > len - 8)
        return;
    const uint8_t *p = data + 8;
    // Every answer goes through this lambda, so a command without the acknowledge flag changes
    // state but sends nothing; the answer code is the command plus one.
    auto reply = [&](uint16_t status, const std::vector<uint8_t> &payload) {
        if (wantsAck)
            sendUdp(peerMac, from, GvcpPort, gvcpAck(status, uint16_t(command + 1), id, payload));
    };

    if (command == 0x0002) { // DISCOVERY
        // The 248 bytes end exactly where the user-name field written by the constructor ends.
        reply(0, std::vector<uint8_t>(m_memory.begin(), m_memory.begin() + 248));
        return;
    }
    if (command == 0x0004) { // FORCEIP
        // The command must carry the full 56 bytes and name this simulator's MAC; the new address,
        // mask and gateway sit at offsets 20, 36 and 52.
        if (length < 56 || std::memcmp(p + 2, m_config.mac.data(), 6) != 0)
            return;
        if (m_config.takeForceIp) {
            setWord(0x0024, be32(p + 20));
            setWord(0x0034, be32(p + 36));
            setWord(0x0044, be32(p + 52));
        }
        // Counted whether or not the address was taken or acknowledged.
        ++m_forceIps;
        if (m_config.acknowledgeForceIp)
            reply(0, {});
        return;
    }
    if (!unicast)
        return;

    // Any unicast command from the live controller refreshes its heartbeat, not only heartbeat
    // reads.
    const bool fromController = m_hasController && controllerLive() && m_controller == from;
    if (fromController)
        m_lastContact = Clock::now();
    // Writes are open to anyone while no controller is live, and to the controller alone while one
    // is.
    const bool mayWrite = fromController || !controllerLive();
    auto statusOf = [&](uint32_t address) {
        const auto it = m_statuses.find(address);
        return it == m_statuses.end() ? uint16_t(0) : it->second;
    };

    switch (command) {
    case 0x0080: { // READREG
        std::vector<uint8_t> values;
        // A trailing partial address shorter than 4 bytes is ignored.
        for (size_t i = 0; i + 4 <= length; i += 4) {
            const uint32_t address = be32(p + i);
            // The first address with an injected status ends the read with that status and the
            // values gathered so far.
            if (uint16_t status = statusOf(address)) {
                reply(status, values);
                return;
            }
            put32(values, word(address));
        }
        reply(0, values);
        return;
    }
    case 0x0082: { // WRITEREG
        uint16_t done = 0;
        // Status checks in order: injected register status, refused (address, value) pair, access
        // denied, then out-of-range address.
        for (size_t i = 0; i + 8 <= length; i += 8) {
            const uint32_t address = be32(p + i);
            const uint32_t value = be32(p + i + 4);
            uint16_t status = statusOf(address);
            if (const auto refused = m_refusedWrites.find({address, value});
                !status && refused != m_refusedWrites.end())
                status = refused->second;
            if (!status && !mayWrite)
                status = StatusAccessDenied;
            if (!status && address + 4 > m_memory.size())
                status = StatusInvalidAddress;
            // The failure answer carries the count of writes already applied, e.g. a failing third
            // write reports index 2.
            if (status) {
                std::vector<uint8_t> index;
                put16(index, 0);
                put16(index, done);
                reply(status, index);
                return;
            }
            // A nonzero write takes control for the sender; a zero write releases it only when
            // sent by the current controller.
            if (address == 0x0A00) {
                if (value != 0) {
                    m_hasController = true;
                    m_controller = from;
                    m_lastContact = Clock::now();
                } else if (fromController) {
                    m_hasController = false;
                }
            }
            // The reboot begins now and tick() ends it RebootMs later; frames arriving meanwhile
            // are ignored.
            if (address == 0xB0E8) {
                m_rebooting = true;
                m_rebootEnds = Clock::now() + std::chrono::milliseconds(RebootMs);
            }
            setWord(address, value);
            m_written.push_back(address);
            ++done;
            // The write is applied and recorded, but no acknowledge goes out and the remaining
            // writes in the command are skipped.
            if (m_lostAcks.count({address, value}))
                return;
        }
        std::vector<uint8_t> index;
        put16(index, 0);
        put16(index, done);
        reply(0, index);
        return;
    }
    // Address is at offset 0 and the byte count in the low 16 bits at offset 6; at most 536 bytes
    // are returned per read.
    case 0x0084: { // READMEM
        if (length < 8)
            return;
        const uint32_t address = be32(p);
        const uint32_t count = be16(p + 6);
        if (address + count > m_memory.size() || count > 536) {
            reply(StatusInvalidAddress, {});
            return;
        }
        std::vector<uint8_t> payload;
        put32(payload, address);
        payload.insert(payload.end(), m_memory.begin() + address,
                       m_memory.begin() + address + count);
        reply(0, payload);
        return;
    }
    // Every byte after the 4-byte address is written; the answer reports the byte count written,
    // or 0 on failure.
    case 0x0086: { // WRITEMEM
        if (length < 4)
            return;
        const uint32_t address = be32(p);
        const size_t count = length - 4;
        uint16_t status = mayWrite ? uint16_t(0) : StatusAccessDenied;
        if (!status && address + count > m_memory.size())
            status = StatusInvalidAddress;
        if (!status)
            std::memcpy(&m_memory[address], p + 4, count);
        std::vector<uint8_t> payload;
        put16(payload, 0);
        put16(payload, uint16_t(status ? 0 : count));
        reply(status, payload);
        return;
    }
    default:
        reply(0x8001, {}); // not implemented
    }
}

// Flash header is four little-endian words: magic, command, an unused word and payload length;
// each request gets a reply with result 0 on success and 1 otherwise.
void GevSimulator::handleFlash(const uint8_t *peerMac, const Endpoint &from, const uint8_t *data,
                               size_t len)
{
    if (len < 16)
        return;
    const uint32_t magic = le32(data);
    const uint32_t command = le32(data + 4);
    const uint32_t length = le32(data + 12);
    if (length > len - 16)
        return;
    const uint8_t *p = data + 16;
    uint32_t result = 1;
    // Command 1 needs the word 0x00010000 and an image size of at most 64 MiB; it records the
    // magic that later commands must repeat and allocates a zeroed image.
    if (command == 1 && length >= 8 && le32(p) == 0x00010000u && le32(p + 4) <= 64u * 1024 * 1024) {
        m_flashMagic = magic;
        m_flash = QByteArray(int(le32(p + 4)), '\0');
        m_flashPolls = -1;
        m_flashDone = false;
        result = 0;
    } else if (command == 2 && length == 520 && magic == m_flashMagic) {
        const uint32_t offset = le32(p);
        const uint32_t count = le32(p + 4);
        if (count <= 512 && offset + count <= uint32_t(m_flash.size())) {
            std::memcpy(m_flash.data() + offset, p + 8, count);
            result = 0;
        }
    } else if (command == 3 && magic == m_flashMagic) {
        // The first program command starts; later ones poll until 3 (finished).
        if (m_flashPolls < 0) {
            m_flashPolls = 0;
            result = 0;
        } else {
            // Trace: the start answers 0 and sets polls to 0; the next polls make it 1, 2 and 3,
            // answering 1, 1, then 3, and the third poll marks the image programmed.
            result = ++m_flashPolls >= 3 ? 3 : 1;
            m_flashDone = result == 3;
        }
    }
    std::vector<uint8_t> reply;
    putLe32(reply, magic);
    putLe32(reply, command);
    putLe32(reply, result);
    putLe32(reply, 0);
    sendUdp(peerMac, from, FlashPort, reply);
}

// Builds the complete Ethernet, IPv4 and UDP frame from our MAC and current IP and sends it to the
// given MAC and endpoint.
void GevSimulator::sendUdp(const uint8_t *peerMac, const Endpoint &to, uint16_t sourcePort,
                           const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> frame(peerMac, peerMac + 6);
    frame.insert(frame.end(), m_config.mac.begin(), m_config.mac.end());
    put16(frame, ETH_P_IP);
    const size_t ipStart = frame.size();
    // Version 4 with a 20-byte header; the word after length is zero id and flags, then TTL 64,
    // protocol 17 and a zero checksum filled in below.
    put16(frame, 0x4500);
    put16(frame, uint16_t(20 + 8 + payload.size()));
    put32(frame, 0);
    put16(frame, 0x4011);
    put16(frame, 0);
    put32(frame, word(0x0024));
    // Endpoint addresses are kept in network order, so the bytes are copied without conversion.
    frame.insert(frame.end(), reinterpret_cast<const uint8_t *>(&to.ip),
                 reinterpret_cast<const uint8_t *>(&to.ip) + 4);
    // The checksum is computed over the header with its field still zero, then written into bytes
    // 10 and 11.
    const uint16_t checksum = ipChecksum(&frame[ipStart], 20);
    frame[ipStart + 10] = uint8_t(checksum >> 8);
    frame[ipStart + 11] = uint8_t(checksum);
    put16(frame, sourcePort);
    put16(frame, to.port);
    put16(frame, uint16_t(8 + payload.size()));
    put16(frame, 0); // no UDP checksum
    frame.insert(frame.end(), payload.begin(), payload.end());
    ::send(m_fd, frame.data(), frame.size(), 0);
}
