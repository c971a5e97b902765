// A module's register space: a GenTL port, or memory in tests.
#pragma once

#include "gentl.h"

#include <Trelvik/Trelvik.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trelvik {

class Producer;

class Port {
public:
    virtual ~Port() = default;
    virtual ZR_RESULT read(uint64_t address, void* buffer, size_t size) = 0;
    virtual ZR_RESULT write(uint64_t address, const void* buffer, size_t size) = 0;
};

class GenTLPort : public Port {
public:
    GenTLPort(std::shared_ptr<Producer> producer, gentl::PORT_HANDLE port)
        : m_producer(std::move(producer)), m_port(port)
    {
    }
    ZR_RESULT read(uint64_t address, void* buffer, size_t size) override;
    ZR_RESULT write(uint64_t address, const void* buffer, size_t size) override;
    gentl::PORT_HANDLE handle() const { return m_port; }

private:
    std::shared_ptr<Producer> m_producer;
    gentl::PORT_HANDLE m_port;
};

} // namespace trelvik
