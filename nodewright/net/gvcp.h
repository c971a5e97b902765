#pragma once
// Client of the GigE Vision Control Protocol (UDP) and the heartbeat that keeps a
// camera's control channel alive.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Gvcp {

constexpr uint16_t Port = 3956;
constexpr uint16_t ReadRegCmd = 0x0080;
constexpr uint16_t WriteRegCmd = 0x0082;
constexpr uint16_t ReadMemCmd = 0x0084;
constexpr uint16_t WriteMemCmd = 0x0086;
constexpr int MaxDatagram = 548;
constexpr int DefaultTries = 3;
constexpr int DefaultTimeoutMs = 200;

// Bootstrap registers.
constexpr unsigned RegMacHigh = 0x0008;
constexpr unsigned RegMacLow = 0x000C;
constexpr unsigned RegIpConfigCapability = 0x0010;
constexpr unsigned RegIpConfig = 0x0014;
constexpr unsigned RegCurrentIp = 0x0024;
constexpr unsigned RegCurrentMask = 0x0034;
constexpr unsigned RegManufacturerName = 0x0048;
constexpr unsigned RegModelName = 0x0068;
constexpr unsigned RegDeviceVersion = 0x0088;
constexpr unsigned RegManufacturerInfo = 0x00A8;
constexpr unsigned RegSerialNumber = 0x00D8;
constexpr unsigned RegUserDefinedName = 0x00E8;
constexpr unsigned RegNetworkInterfaces = 0x0600;
constexpr unsigned RegPersistentIp = 0x064C;
constexpr unsigned RegPersistentMask = 0x065C;
constexpr unsigned RegPersistentGateway = 0x066C;
constexpr unsigned RegHeartbeatTimeout = 0x0938;
constexpr unsigned RegControlPrivilege = 0x0A00;
constexpr unsigned RegReboot = 0xB0E8;

// Results of a transaction besides 0 and the device's positive status.
enum Error {
    NoAnswer = -101,
    WrongAnswer = -111,
    WrongSize = -112,
    AnswerTooLong = -113,
    NoAnswerBuffer = -114,
    WaitFailed = -217,
    ThreadFailed = -223,
};

// A transaction's failure in words: "no answer", or a device's status in hex with its
// name, "refused: 0x8006, access denied".
std::string resultText(int result);

} // namespace Gvcp

class Camera
{
public:
    // ip in network order, port in host order.
    Camera(unsigned ip, unsigned short port);
    ~Camera();
    Camera(const Camera &) = delete;
    Camera &operator=(const Camera &) = delete;

    unsigned getCameraIP() const; // host order
    bool isStreaming() const { return streamingFlag; }
    void setStreaming(bool on) { streamingFlag = on; }

    int gvcp_transport_ext(unsigned short command, unsigned short length, unsigned char *data,
                           unsigned short ackMax, unsigned char *ackBuffer, int tries,
                           int timeoutMs);
    int gvcp_transport(unsigned short command, unsigned short length, unsigned char *data,
                       unsigned short ackMax, unsigned char *ackBuffer);
    int gvcp_transport(unsigned short command, unsigned short length, unsigned char *data);

    int readreg(unsigned address, unsigned *value);
    int writereg(unsigned address, unsigned value);
    int writereg(unsigned address, unsigned value, bool ack);
    int readmem(unsigned address, unsigned char *dst, int len);
    int writemem(unsigned address, const unsigned char *src, int len);

    // The request id the next command will carry.
    uint16_t nextRequestId() const;

private:
    // A transaction that also gives the acknowledge's payload length.
    int transact(unsigned short command, unsigned short length, const unsigned char *data,
                 unsigned short ackMax, unsigned char *ackBuffer, int tries, int timeoutMs,
                 unsigned *ackLength);

    int controlSocket = -1;
    sockaddr_in deviceAddress{};
    uint16_t requestId = 1;
    bool streamingFlag = false;
    mutable std::mutex m_lock; // one transaction at a time: datagrams and request ids
};

// Keeps a camera's control channel alive by reading the control-channel privilege
// register every intervalMs. One owner calls start, stop, enable and disable; run and
// execute may run on any thread.
class Heartbeat
{
public:
    Heartbeat(Camera *camera, int intervalMs);
    ~Heartbeat();
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    // Starts a worker thread that runs the loop. 0, or -223 when the thread cannot be
    // created. A second start does nothing.
    int start();
    // Ends every loop (the worker's, run's and execute's) and joins the worker; returns
    // once any transaction in flight is done. A loop that has not begun yet is not stopped.
    void stop();
    bool isRunning() const { return running; }

    // start() and stop() under the names of a thread base; disable() returns 0.
    int enable();
    int disable();
    // Runs the loop on the calling thread until stop(); returns at once when a loop
    // already runs.
    void run();
    // Runs the loop's body on the calling thread while a loop runs, without starting one:
    // returns at once when none runs, else when it is stopped.
    void execute();
    // Hooks of a thread base; a heartbeat needs neither.
    void setup() {}
    void terminate() {}

private:
    void workerLoop();
    // Reads the register every intervalMs while a loop runs and no stop came; called and
    // returns with the lock held. A loop that claimed `running` clears it at the end.
    void beat(std::unique_lock<std::mutex> &lock, bool claimed);

    std::thread thread;
    std::atomic<bool> running{false};
    bool started = false;
    Camera *camera;
    int intervalMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // guarded by m_mutex
    int m_loops = 0;     // loops inside beat(); guarded by m_mutex
};
