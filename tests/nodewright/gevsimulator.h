#pragma once
// A GigE Vision device simulator for tests: a userspace device on a raw packet socket
// with its own MAC and IPv4 address. It answers ARP, DISCOVERY, FORCEIP (with its
// acknowledge), READREG, WRITEREG, READMEM and WRITEMEM on UDP 3956 with control
// privilege, heartbeat expiry, error statuses and lost acknowledges, applies the
// persistent IP configuration when it reboots (written to 0xB0E8), and takes firmware
// images over the flash protocol on UDP 2200. Several can share one interface.
//
// Build it on a thread that has joined the namespace of the interface.

#include <QByteArray>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct GevSimConfig {
    std::array<uint8_t, 6> mac{{0x02, 0x5a, 0x00, 0x00, 0x00, 0x01}};
    uint32_t ip = 0; // host order
    uint32_t mask = 0;
    uint32_t gateway = 0;
    std::string manufacturer = "Simulated Devices";
    std::string model = "SIM-100";
    std::string version = "1.0.0";
    std::string info = "simulator";
    std::string serial = "SIM0001";
    std::string userName = "bench";
    uint32_t ipConfigOptions = 7; // persistent, DHCP, link-local
    uint32_t ipConfigCurrent = 5; // persistent, link-local
    uint32_t persistentIp = 0;
    uint32_t persistentMask = 0;
    uint32_t persistentGateway = 0;
    bool acknowledgeForceIp = true;
    bool takeForceIp = true; // false: FORCEIP is acknowledged as asked but changes nothing
    uint32_t heartbeatTimeoutMs = 3000;
    int arpReplyDelayMs = 0; // a slow host: ARP requests are answered this much later
};

class GevSimulator
{
public:
    static constexpr uint16_t FlashPort = 2200;
    static constexpr int RebootMs = 1500; // longer than a GVCP transaction's three tries

    GevSimulator(const std::string &interfaceName, const GevSimConfig &config);
    ~GevSimulator();
    GevSimulator(const GevSimulator &) = delete;
    GevSimulator &operator=(const GevSimulator &) = delete;

    bool isRunning() const { return m_running; }
    std::string error() const { return m_error; }

    uint32_t registerValue(uint32_t address) const;
    // Reads and writes of this register are answered with the status (0 clears it).
    void setRegisterStatus(uint32_t address, uint16_t status);
    // A write of `value` to `address` is taken, and neither it nor a retry acknowledged.
    void loseAck(uint32_t address, uint32_t value);
    // A write of `value` to `address` is answered with the status (0 clears it).
    void refuseWrite(uint32_t address, uint32_t value, uint16_t status);
    // Registers written with success, in order.
    std::vector<uint32_t> writtenRegisters() const;
    uint32_t currentIp() const { return registerValue(0x0024); }
    bool hasController() const;
    int rebootCount() const;
    int forceIpCount() const;

    // The flash protocol's state.
    QByteArray flashImage() const;
    bool flashProgrammed() const;
    uint32_t flashMagic() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Endpoint {
        uint32_t ip = 0; // network order
        uint16_t port = 0;
        bool operator==(const Endpoint &o) const { return ip == o.ip && port == o.port; }
    };

    void run();
    void handleFrame(const uint8_t *frame, size_t len);
    void handleArp(const uint8_t *frame, size_t len);
    void handleGvcp(const uint8_t *peerMac, const Endpoint &from, bool unicast, const uint8_t *data,
                    size_t len);
    void handleFlash(const uint8_t *peerMac, const Endpoint &from, const uint8_t *data, size_t len);
    void sendUdp(const uint8_t *peerMac, const Endpoint &to, uint16_t sourcePort,
                 const std::vector<uint8_t> &payload);
    void tick();
    bool controllerLive() const;
    uint32_t word(uint32_t address) const;
    void setWord(uint32_t address, uint32_t value);
    void setText(uint32_t address, size_t size, const std::string &text);

    GevSimConfig m_config;
    int m_fd = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::string m_error;
    std::thread m_thread;

    mutable std::mutex m_mutex; // guards everything below
    std::vector<uint8_t> m_memory;
    std::map<uint32_t, uint16_t> m_statuses;
    std::set<std::pair<uint32_t, uint32_t>> m_lostAcks;                // (address, value)
    std::map<std::pair<uint32_t, uint32_t>, uint16_t> m_refusedWrites; // (address, value)
    std::vector<uint32_t> m_written;
    bool m_hasController = false;
    Endpoint m_controller;
    Clock::time_point m_lastContact;
    Clock::time_point m_rebootEnds;
    bool m_rebooting = false;
    int m_reboots = 0;
    int m_forceIps = 0;
    QByteArray m_flash;
    uint32_t m_flashMagic = 0;
    int m_flashPolls = -1; // -1 idle, then status polls since the program command
    bool m_flashDone = false;
    std::vector<std::pair<Clock::time_point, std::vector<uint8_t>>> m_arpReplies; // held back
};
