/*
 * Holds one port's register space as registers keyed by start address, plus a name index through
 * which several names may share one register. Host reads and writes arrive by address: containing
 * finds the register spanning the access, then access checks and the register's hooks run around a
 * byte copy. The producer's typed accessors go by name and skip checks and hooks, coding integers
 * and floats through decode and encode in the map's byte order. Hooks are installed by name once
 * add has declared the register.
 */
#include "registers.h"

#include <cstring>

using namespace gentl;

namespace simcam {

// At an address already used with the same length, the existing register is kept with its access
// flags and first name, and only the new name is added. A different length replaces it with a
// fresh zeroed register, which names already mapped to that address then also find. Redeclaring a
// name moves it to the new address.
Register &RegisterMap::add(const std::string &name, uint64_t address, size_t length, bool readable,
                           bool writable)
{
    auto it = m_registers.find(address);
    if (it == m_registers.end() || it->second.length != length) {
        Register reg;
        reg.name = name;
        reg.address = address;
        reg.length = length;
        reg.readable = readable;
        reg.writable = writable;
        reg.bytes.assign(length, 0);
        it = m_registers.insert_or_assign(address, std::move(reg)).first;
    }
    m_names[name] = address;
    return it->second;
}

Register *RegisterMap::find(const std::string &name)
{
    auto it = m_names.find(name);
    if (it == m_names.end())
        return nullptr;
    auto reg = m_registers.find(it->second);
    return reg == m_registers.end() ? nullptr : &reg->second;
}

// Shares the non-const lookup, which changes nothing.
const Register *RegisterMap::find(const std::string &name) const
{
    return const_cast<RegisterMap *>(this)->find(name);
}

// Takes the register with the highest start at or below address and accepts the access only if it
// lies wholly inside it. For a register at 0x100 of length 8, an access at 0x104 with size 4 fits,
// but size 5 does not. Registers starting lower are never considered.
Register *RegisterMap::containing(uint64_t address, size_t size)
{
    auto it = m_registers.upper_bound(address);
    if (it == m_registers.begin())
        return nullptr;
    --it;
    Register &reg = it->second;
    // Written as subtractions, so a large size or address cannot overflow an end computation. A
    // size of 0 inside a register is accepted.
    if (address - reg.address >= reg.length || size > reg.length - (address - reg.address))
        return nullptr;
    return &reg;
}

std::string RegisterMap::nameAt(uint64_t address) const
{
    // Probes one byte. The name given is the register's first declared name, even when several
    // names share it.
    Register *reg = const_cast<RegisterMap *>(this)->containing(address, 1);
    return reg ? reg->name : std::string();
}

GC_ERROR RegisterMap::read(uint64_t address, void *buffer, size_t *size)
{
    if (!buffer || !size)
        return GC_ERR_INVALID_PARAMETER;
    // Partial accesses anywhere inside one register are allowed; *size is neither clamped nor
    // changed.
    Register *reg = containing(address, *size);
    if (!reg)
        return GC_ERR_INVALID_ADDRESS;
    if (!reg->readable)
        return GC_ERR_ACCESS_DENIED;
    // A forced result is answered before onRead runs, so a failing register is never refreshed.
    if (reg->readResult != GC_ERR_SUCCESS)
        return reg->readResult;
    if (reg->onRead)
        reg->onRead(*reg);
    std::memcpy(buffer, reg->bytes.data() + (address - reg->address), *size);
    return GC_ERR_SUCCESS;
}

GC_ERROR RegisterMap::write(uint64_t address, const void *buffer, size_t *size)
{
    if (!buffer || !size)
        return GC_ERR_INVALID_PARAMETER;
    Register *reg = containing(address, *size);
    if (!reg)
        return GC_ERR_INVALID_ADDRESS;
    if (!reg->writable)
        return GC_ERR_ACCESS_DENIED;
    // The old bytes are kept so a refused write leaves the register unchanged. onWrite sees the
    // new bytes and may replace them itself, and its replacement stays on success.
    std::vector<uint8_t> before = reg->bytes;
    std::memcpy(reg->bytes.data() + (address - reg->address), buffer, *size);
    if (reg->onWrite) {
        GC_ERROR err = reg->onWrite(*reg);
        if (err != GC_ERR_SUCCESS) {
            reg->bytes = std::move(before);
            return err;
        }
    }
    return GC_ERR_SUCCESS;
}

int64_t RegisterMap::decode(const Register &reg) const
{
    // Only 8 bytes of the value count: the last eight in big-endian order, the first eight in
    // little-endian order.
    size_t n = std::min<size_t>(reg.length, 8);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        // i counts bytes from the least significant, e.g. a 2-byte big-endian register holding FF
        // FE gives v = 0xFFFE.
        size_t index = m_bigEndian ? reg.length - 1 - i : i;
        v |= uint64_t(reg.bytes[index]) << (8 * i);
    }
    // A set top bit in a register shorter than 8 bytes extends the sign, so 0xFFFE in 2 bytes
    // decodes as -2.
    if (n < 8 && n > 0 && (v >> (8 * n - 1)) & 1)
        v |= ~uint64_t(0) << (8 * n); // sign of a shorter register
    return int64_t(v);
}

void RegisterMap::encode(Register &reg, int64_t value) const
{
    // Clearing first leaves any bytes past the eighth at zero. Values wider than the register are
    // cut, e.g. 0x12345 in 2 bytes stores 0x2345.
    std::fill(reg.bytes.begin(), reg.bytes.end(), 0);
    size_t n = std::min<size_t>(reg.length, 8);
    for (size_t i = 0; i < n; ++i) {
        size_t index = m_bigEndian ? reg.length - 1 - i : i;
        reg.bytes[index] = uint8_t(uint64_t(value) >> (8 * i));
    }
}

int64_t RegisterMap::integer(const std::string &name) const
{
    const Register *reg = find(name);
    return reg ? decode(*reg) : 0;
}

void RegisterMap::setInteger(const std::string &name, int64_t value)
{
    if (Register *reg = find(name))
        encode(*reg, value);
}

double RegisterMap::real(const std::string &name) const
{
    const Register *reg = find(name);
    if (!reg)
        return 0.0;
    int64_t bits = decode(*reg);
    // A 4-byte register holds a float in its low 32 bits, and the cast drops the sign extension
    // decode added. Any other length is read as the 8 bytes of a double.
    if (reg->length == 4) {
        float f;
        uint32_t b = uint32_t(bits);
        std::memcpy(&f, &b, 4);
        return f;
    }
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void RegisterMap::setReal(const std::string &name, double value)
{
    Register *reg = find(name);
    if (!reg)
        return;
    if (reg->length == 4) {
        // Narrowing to float can lose precision before the bits are stored.
        float f = float(value);
        uint32_t b;
        std::memcpy(&b, &f, 4);
        encode(*reg, int64_t(b));
    } else {
        int64_t b;
        std::memcpy(&b, &value, 8);
        encode(*reg, b);
    }
}

std::string RegisterMap::string(const std::string &name) const
{
    const Register *reg = find(name);
    if (!reg)
        return {};
    // The string ends at the first zero byte, or at the register's end if it has none.
    auto end = std::find(reg->bytes.begin(), reg->bytes.end(), uint8_t(0));
    return std::string(reg->bytes.begin(), end);
}

void RegisterMap::setString(const std::string &name, const std::string &value)
{
    Register *reg = find(name);
    if (!reg)
        return;
    // E.g. "ABCDEFGHIJ" in an 8-byte register stores ABCDEFG and a zero, while a 0-byte register
    // stores nothing.
    std::fill(reg->bytes.begin(), reg->bytes.end(), 0);
    // Always leaves a terminating zero.
    std::memcpy(reg->bytes.data(), value.data(),
                std::min(value.size(), reg->length ? reg->length - 1 : 0));
}

void RegisterMap::setBytes(const std::string &name, const void *data, size_t size)
{
    Register *reg = find(name);
    if (!reg)
        return;
    // No terminator is reserved, unlike setString: data longer than the register is cut, and
    // shorter data is padded with zeros.
    std::fill(reg->bytes.begin(), reg->bytes.end(), 0);
    std::memcpy(reg->bytes.data(), data, std::min(size, reg->length));
}

// Replaces any earlier hook. A name the map does not declare is ignored, so the hook is silently
// not installed.
void RegisterMap::onRead(const std::string &name, std::function<void(Register &)> hook)
{
    if (Register *reg = find(name))
        reg->onRead = std::move(hook);
}

// Same rules as onRead: any earlier hook is replaced, and undeclared names are ignored.
void RegisterMap::onWrite(const std::string &name, std::function<GC_ERROR(Register &)> hook)
{
    if (Register *reg = find(name))
        reg->onWrite = std::move(hook);
}

} // namespace simcam
