#pragma once
// Small value holders for IPv4 and MAC addresses.

#include <cstdint>
#include <string>

struct sockaddr;

// One IPv4 address, kept in network byte order; 0.0.0.0 after construction.
class IpV4Address
{
public:
    IpV4Address() = default;

    void setAddress(const sockaddr &address);
    void setAddress(unsigned address);
    // Parses dotted text; returns 1 when parsed, 0 when not an address (the stored
    // address is then unchanged).
    int setAddress(const std::string &text);

    unsigned getAddress() const { return m_address; }
    std::string getAddressInStr() const;

    // Dotted text of a network-order address.
    static std::string toText(unsigned networkOrder);
    // Parses dotted text into a network-order address; false when it is not one.
    static bool parse(const std::string &text, unsigned *networkOrder);

private:
    unsigned m_address = 0;
};

// Six MAC bytes in wire order; all zero after construction and again on destruction.
class MacAddress
{
public:
    static constexpr int Size = 6;

    MacAddress() = default;
    MacAddress(const MacAddress &other);
    MacAddress &operator=(const MacAddress &other);
    ~MacAddress();

    // Copies at most six bytes.
    void setMac(const unsigned char *bytes, int len);
    void setMac(const sockaddr &address);

    // "%02X:%02X:..." when upper, "%02x:%02x:..." otherwise.
    std::string getMacInStr(bool upper) const;
    void getMacHw(unsigned char *out, int len = Size) const;
    const unsigned char *bytes() const { return m_bytes; }
    bool isZero() const;

private:
    unsigned char m_bytes[Size] = {0, 0, 0, 0, 0, 0};
};
