#pragma once
// A camera on a loopback address for tests: answers GVCP register and memory commands
// on port 3956 from a register map, and the flash loader's requests on port 2200,
// as scripted by the test. Runs on a thread of its own.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>

class ScriptedCamera
{
public:
    enum class FlashMode {
        Accept,        // takes everything, finishes after a few status polls
        Silent,        // never answers
        RefuseStart,   // result 1 to the start
        RefuseBlock,   // result 1 to block number refusedBlock
        RefuseProgram, // result 1 to the first program command
        NeverFinish,   // status polls never report the end
    };
    struct Write {
        unsigned address;
        unsigned value;
        bool operator==(const Write &o) const { return address == o.address && value == o.value; }
    };

    // Binds ports 3956 and 2200 of `address` (a loopback address).
    explicit ScriptedCamera(const char *address);

    // A loopback address of this process alone, ending in `last`: test runs of other
    // worktrees or builds on the same machine must not share the camera's ports.
    static QByteArray processAddress(int last);
    ~ScriptedCamera();

    bool isListening() const { return m_gvcp >= 0 && m_flash >= 0; }
    // Network-order address the camera answers on.
    unsigned address() const { return m_address; }

    void setRegister(unsigned address, unsigned value);
    unsigned registerValue(unsigned address);
    // Memory bytes from `address` on (texts of the bootstrap map).
    void setMemory(unsigned address, const QByteArray &bytes);
    // Answers a write of `address` with a non-zero GVCP status.
    void refuseWrite(unsigned address, uint16_t status = 0x8006);
    // The same for writes of `value` to `address` only.
    void refuseWriteOf(unsigned address, unsigned value, uint16_t status = 0x8006);
    // Takes a write of `value` to `address` but acknowledges neither it nor its retries;
    // with `thenSilent` the camera answers nothing at all from then on.
    void loseAck(unsigned address, unsigned value, bool thenSilent = false);
    // Answers a register read of `address`, or a memory read from it, with the status.
    void refuseRead(unsigned address, uint16_t status = 0x8006);
    // Another device takes the address at the next register read of `address`: the
    // registers take these values before that read is answered.
    void handOverAt(unsigned address, const std::map<unsigned, unsigned> &registers);
    // Every WRITEREG taken, in order.
    QList<Write> writes();

    void setFlash(FlashMode mode, int refusedBlock = 0);
    void setFlashKey(unsigned key);
    // A second sender on this address answers every flash request first with a refusal.
    void setStrayAnswers(bool on);
    // Going silent after the reboot command: for this long, or for ever when negative.
    void setRebootSilenceMs(int ms);
    // Whether a write of the reboot register makes the camera restart at all.
    void setRebootable(bool on);

    // The flash exchange as the camera saw it.
    unsigned startLength();
    QList<unsigned> blockCounts();
    QByteArray flashedImage();
    int flashRequests();
    bool rebooted();

private:
    void run();
    void answerGvcp(const uint8_t *packet, int len, const sockaddr_in &from);
    void answerFlash(const uint8_t *packet, int len, const sockaddr_in &from);
    bool silent();

    unsigned m_address = 0;
    int m_gvcp = -1;
    int m_flash = -1;
    int m_stray = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    std::mutex m_mutex; // guards everything below
    std::map<unsigned, unsigned> m_registers;
    std::map<unsigned, uint8_t> m_memory;
    std::map<unsigned, uint16_t> m_refusedWrites;
    std::map<std::pair<unsigned, unsigned>, uint16_t> m_refusedValues; // (address, value)
    std::map<std::pair<unsigned, unsigned>, bool> m_lostAcks; // (address, value): then silent
    std::map<unsigned, uint16_t> m_refusedReads;
    std::map<unsigned, std::map<unsigned, unsigned>> m_handOvers; // at a read of the key
    QList<Write> m_writes;
    unsigned m_lastRequestId = 0;
    sockaddr_in m_lastRequester{};
    std::vector<uint8_t> m_lastAnswer;
    FlashMode m_flashMode = FlashMode::Accept;
    int m_refusedBlock = 0;
    unsigned m_key;
    bool m_strayAnswers = false;
    int m_rebootSilenceMs = 1500;
    bool m_rebootable = true;
    long long m_silentUntilMs = 0; // steady-clock ms; -1 silent for ever
    unsigned m_startLength = 0;
    QList<unsigned> m_blockCounts;
    QByteArray m_image;
    int m_flashRequests = 0;
    int m_programPolls = 0;
    bool m_rebooted = false;
};
