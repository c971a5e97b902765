#pragma once
// One host network adapter: name, interface index, IPv4 address, netmask and MAC.

#include "net/ipaddress.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <net/if.h>

class Adaptor
{
public:
    // Builds the adapter of one interface index. An index that names no interface
    // gives an adapter with an empty name, no address and index 0.
    explicit Adaptor(const unsigned &interfaceIndex);
    Adaptor(const Adaptor &other) = default;
    Adaptor &operator=(const Adaptor &other) = default;
    ~Adaptor();

    std::string getName() const { return m_name; }
    std::string getIp() const { return m_ip.getAddressInStr(); }
    std::string getNetmask() const { return m_netmask.getAddressInStr(); }
    std::string getMac() const { return m_mac.getMacInStr(true); }
    void getIp(unsigned *out) const { *out = m_ip.getAddress(); }
    unsigned ipAddress() const { return m_ip.getAddress(); }           // network order
    unsigned netmaskAddress() const { return m_netmask.getAddress(); } // network order
    void getMacHw(unsigned char *out, unsigned len = MacAddress::Size) const;
    const MacAddress &mac() const { return m_mac; }
    // Interface index the raw layer binds to; 0 when the adapter names no interface.
    unsigned index() const { return m_index; }
    // Descriptor of the query socket; shared by copies and closed with the last one.
    int getSck() const;

    // True when the adapter has an IPv4 address.
    bool isAvailable() const { return m_ip.getAddress() != 0; }

    // Runs SIOCGIFADDR or SIOCGIFNETMASK again; 0, or -1 when the query fails.
    int obtain(unsigned long request);
    // Fills the MAC from the packet-level entry of the named interface; 0, or -1 when
    // the interface list cannot be read.
    int obtainMacAddr(const std::string &name);

    // The adapter by name; an adapter with index 0 when no interface has that name.
    static Adaptor byName(const std::string &name);

    // Every Ethernet adapter that is up and has an IPv4 address, one per interface, in
    // index order. Loopback and non-Ethernet interfaces (tunnels, PPP, WireGuard) are skipped.
    static std::vector<Adaptor> list();

    // Every IPv4 address of this host (network order) with its interface's name: the
    // primary and secondary ones of every interface, up or down.
    static std::vector<std::pair<unsigned, std::string>> addressesOfThisHost();

private:
    struct QuerySocket;

    std::shared_ptr<QuerySocket> m_querySocket;
    ifreq m_ifr{};
    std::string m_name;
    unsigned m_index = 0;
    MacAddress m_mac;
    IpV4Address m_ip;
    IpV4Address m_netmask;
};
