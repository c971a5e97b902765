// A module's register space: a GenTL port, or memory in tests.
#pragma once

#include <gentl.h>

#include <Trelvik/Trelvik.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trelvik {

class Producer;

class Port
{
public:
    virtual ~Port() = default;
    virtual ZR_RESULT read(uint64_t address, void *buffer, size_t size) = 0;
    virtual ZR_RESULT write(uint64_t address, const void *buffer, size_t size) = 0;
};

// What the modules of one open camera share: whether the camera is known lost. Once it
// is, their port accesses answer at once instead of waiting out the transport's
// timeouts. It belongs to the open device, not to the camera's id: a camera opened
// again starts with a fresh one.
class Connection
{
public:
    // What calls on a lost camera answer.
    static constexpr ZR_RESULT LostResult = ZR_ERR_IO;

    Connection(std::shared_ptr<Producer> producer, gentl::PORT_HANDLE cameraPort,
               std::string deviceId);

    bool lost() const { return m_lost.load(std::memory_order_acquire); }
    // Marks the camera lost; true the first time.
    bool markLost(const char *why);
    // Reads the camera's first register. False, with the camera marked lost, when the
    // camera does not answer.
    bool probe();
    // A port access of the camera's modules failed with code: when the code can mean
    // that the camera is gone, probes it, so that one failing register does not count
    // as a loss.
    void noticeFailure(ZR_RESULT code);

private:
    std::shared_ptr<Producer> m_producer;
    gentl::PORT_HANDLE m_cameraPort;
    std::string m_deviceId;
    std::atomic<bool> m_lost{false};
};

class GenTLPort : public Port
{
public:
    // With a connection, accesses fail at once while the camera is known lost.
    GenTLPort(std::shared_ptr<Producer> producer, gentl::PORT_HANDLE port,
              std::shared_ptr<Connection> connection = nullptr)
        : m_producer(std::move(producer)), m_port(port), m_connection(std::move(connection))
    {}
    ZR_RESULT read(uint64_t address, void *buffer, size_t size) override;
    ZR_RESULT write(uint64_t address, const void *buffer, size_t size) override;
    // One access as GenTL makes it: *size bytes asked, the bytes done on return.
    ZR_RESULT access(uint64_t address, void *buffer, size_t *size, bool write);
    gentl::PORT_HANDLE handle() const { return m_port; }

private:
    // An access that must do every byte; fewer done is a failure (ZR_ERR_IO), logged.
    ZR_RESULT whole(uint64_t address, void *buffer, size_t size, bool write);

    std::shared_ptr<Producer> m_producer;
    gentl::PORT_HANDLE m_port;
    std::shared_ptr<Connection> m_connection;
};

} // namespace trelvik
