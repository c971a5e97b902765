// A port's register space: the registers that its GenICam document declares,
// with their bytes, access modes and optional behaviour on read and write.
#pragma once

#include <gentl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace simcam {

struct Register {
    std::string name;
    uint64_t address = 0;
    size_t length = 0;
    bool readable = true;
    bool writable = true;
    std::vector<uint8_t> bytes;
    // Called before the bytes are read: refreshes computed values.
    std::function<void(Register &)> onRead;
    // Called after new bytes were stored; a non-zero result refuses the write and
    // the previous bytes are restored.
    std::function<gentl::GC_ERROR(Register &)> onWrite;
    // Result of every read of this register (a register that answers an error).
    gentl::GC_ERROR readResult = gentl::GC_ERR_SUCCESS;
};

class RegisterMap
{
public:
    explicit RegisterMap(bool bigEndian = false) : m_bigEndian(bigEndian) {}

    bool bigEndian() const { return m_bigEndian; }

    // Declares a register; a second declaration at the same address with the same
    // length adds the name to the existing register.
    Register &add(const std::string &name, uint64_t address, size_t length, bool readable,
                  bool writable);
    Register *find(const std::string &name);
    const Register *find(const std::string &name) const;

    gentl::GC_ERROR read(uint64_t address, void *buffer, size_t *size);
    gentl::GC_ERROR write(uint64_t address, const void *buffer, size_t *size);
    // Name of the register holding address, or empty.
    std::string nameAt(uint64_t address) const;

    // Typed access in the map's byte order, for the producer's own use (no hooks, no
    // access checks). Unknown names read as 0 / empty and writes to them are ignored.
    int64_t integer(const std::string &name) const;
    void setInteger(const std::string &name, int64_t value);
    double real(const std::string &name) const;
    void setReal(const std::string &name, double value);
    std::string string(const std::string &name) const;
    void setString(const std::string &name, const std::string &value);
    void setBytes(const std::string &name, const void *data, size_t size);

    void onRead(const std::string &name, std::function<void(Register &)> hook);
    void onWrite(const std::string &name, std::function<gentl::GC_ERROR(Register &)> hook);

    // Integer and float coding of one register's bytes in this map's order.
    int64_t decode(const Register &reg) const;
    void encode(Register &reg, int64_t value) const;

private:
    Register *containing(uint64_t address, size_t size);

    bool m_bigEndian;
    std::map<uint64_t, Register> m_registers;
    std::unordered_map<std::string, uint64_t> m_names;
};

} // namespace simcam
