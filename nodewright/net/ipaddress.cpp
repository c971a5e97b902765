/*
 * Converts IPv4 addresses between dotted text, sockaddr structures and a network-order integer,
 * using inet_pton and inet_ntop so the stored value is never byte-swapped here, and holds six MAC
 * bytes that can be filled from raw bytes or a sockaddr and printed as colon-separated hex.
 */
#include "net/ipaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

// The generic sockaddr is copied into a sockaddr_in rather than cast, and only sin_addr is kept,
// still in network order; family and port are dropped.
void IpV4Address::setAddress(const sockaddr &address)
{
    sockaddr_in in;
    std::memcpy(&in, &address, sizeof in);
    m_address = in.sin_addr.s_addr;
}

void IpV4Address::setAddress(unsigned address) { m_address = address; }

int IpV4Address::setAddress(const std::string &text)
{
    unsigned value = 0;
    if (!parse(text, &value))
        return 0;
    m_address = value;
    return 1;
}

std::string IpV4Address::getAddressInStr() const { return toText(m_address); }

std::string IpV4Address::toText(unsigned networkOrder)
{
    in_addr in{};
    in.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

bool IpV4Address::parse(const std::string &text, unsigned *networkOrder)
{
    in_addr in{};
    if (inet_pton(AF_INET, text.c_str(), &in) != 1)
        return false;
    *networkOrder = in.s_addr;
    return true;
}

MacAddress::MacAddress(const MacAddress &other) { std::memcpy(m_bytes, other.m_bytes, Size); }

MacAddress &MacAddress::operator=(const MacAddress &other)
{
    if (this != &other)
        std::memcpy(m_bytes, other.m_bytes, Size);
    return *this;
}

MacAddress::~MacAddress() { std::memset(m_bytes, 0, Size); }

// A longer len is cut to six bytes, and a zero or negative len leaves the bytes as they were, so a
// short input only overwrites the leading bytes.
void MacAddress::setMac(const unsigned char *bytes, int len)
{
    if (len > Size)
        len = Size;
    if (len > 0)
        std::memcpy(m_bytes, bytes, size_t(len));
}

void MacAddress::setMac(const sockaddr &address)
{
    setMac(reinterpret_cast<const unsigned char *>(address.sa_data), Size);
}

std::string MacAddress::getMacInStr(bool upper) const
{
    char text[18];
    std::snprintf(text, sizeof text,
                  upper ? "%02X:%02X:%02X:%02X:%02X:%02X" : "%02x:%02x:%02x:%02x:%02x:%02x",
                  m_bytes[0], m_bytes[1], m_bytes[2], m_bytes[3], m_bytes[4], m_bytes[5]);
    return text;
}

void MacAddress::getMacHw(unsigned char *out, int) const { std::memcpy(out, m_bytes, Size); }

bool MacAddress::isZero() const
{
    for (unsigned char b : m_bytes)
        if (b)
            return false;
    return true;
}
