/*
 * Builds adapter objects from the kernel's interface tables. The constructor turns an interface
 * index into a name and opens an IPv4 stream socket used only for ioctl queries. It then reads the
 * address and netmask through obtain and the MAC through obtainMacAddr. list walks getifaddrs for
 * packet-level Ethernet entries, removes duplicate indexes and keeps only adapters that end up
 * with an IPv4 address. The query socket sits in a shared_ptr, so copies of an adapter share one
 * descriptor.
 */
#include "net/adaptor.h"

#include <algorithm>
#include <cstring>

#include <ifaddrs.h>
#include <netinet/in.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// The query socket is needed only while the adapter is built; copies share it and the
// last copy closes it, so the descriptor is closed exactly once.
struct Adaptor::QuerySocket {
    // Negative when socket() failed; the destructor then closes nothing.
    int fd;
    explicit QuerySocket(int d) : fd(d) {}
    ~QuerySocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

Adaptor::Adaptor(const unsigned &interfaceIndex)
{
    char name[IF_NAMESIZE] = {};
    // An index of 0, or one if_indextoname cannot resolve, leaves the adapter empty: no socket
    // holder, index 0, so getSck returns -1 and isAvailable is false.
    if (interfaceIndex == 0 || !if_indextoname(interfaceIndex, name))
        return;
    // The holder is created even if socket() fails; obtain then sees getSck() < 0 and returns -1
    // without an ioctl.
    m_querySocket = std::make_shared<QuerySocket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    m_index = interfaceIndex;
    m_name = name;
    // At most IF_NAMESIZE-1 bytes are copied into the value-initialised m_ifr, so ifr_name keeps
    // its terminating zero.
    std::memcpy(m_ifr.ifr_name, name, strnlen(name, IF_NAMESIZE - 1));
    // Return values are ignored; a failed query leaves m_ip or m_netmask at their default, which
    // makes isAvailable false when the address query fails.
    obtain(SIOCGIFADDR);
    obtain(SIOCGIFNETMASK);
    obtainMacAddr(m_name);
}

Adaptor::~Adaptor() { std::memset(&m_ifr, 0, sizeof m_ifr); }

void Adaptor::getMacHw(unsigned char *out, unsigned) const { m_mac.getMacHw(out); }

int Adaptor::getSck() const { return m_querySocket ? m_querySocket->fd : -1; }

int Adaptor::obtain(unsigned long request)
{
    if (getSck() < 0)
        return -1;
    // The ioctl writes into a copy, so m_ifr keeps only the name and can serve every later
    // request.
    ifreq query = m_ifr;
    if (ioctl(getSck(), request, &query) < 0)
        return -1;
    // Any other request returns 0 without storing anything.
    if (request == SIOCGIFADDR)
        m_ip.setAddress(query.ifr_addr);
    else if (request == SIOCGIFNETMASK)
        m_netmask.setAddress(query.ifr_netmask);
    return 0;
}

int Adaptor::obtainMacAddr(const std::string &name)
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    // The loop does not stop at a match. When several packet entries carry the name, the last one
    // with a six-byte Ethernet address sets the MAC. When none matches, the result is still 0 and
    // the MAC stays unchanged.
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || name != entry->ifa_name)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        if (link->sll_hatype == ARPHRD_ETHER && link->sll_halen == MacAddress::Size)
            m_mac.setMac(link->sll_addr, MacAddress::Size);
    }
    freeifaddrs(list);
    return 0;
}

Adaptor Adaptor::byName(const std::string &name)
{
    // An empty name goes straight to index 0; if_nametoindex also gives 0 for an unknown name, so
    // both cases yield the empty adapter.
    return Adaptor(name.empty() ? 0u : if_nametoindex(name.c_str()));
}

std::vector<Adaptor> Adaptor::list()
{
    std::vector<unsigned> indexes;
    ifaddrs *entries = nullptr;
    if (getifaddrs(&entries) != 0)
        return {};
    for (ifaddrs *entry = entries; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        // The loopback, and adapters that are down: nothing answers behind them.
        if ((entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP))
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != MacAddress::Size)
            continue;
        indexes.push_back(unsigned(link->sll_ifindex));
    }
    freeifaddrs(entries);
    // One adapter per index: for example, collected indexes {3, 2, 3} become {2, 3}.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());

    std::vector<Adaptor> adaptors;
    for (unsigned index : indexes) {
        // Each index builds a full adapter with its own query socket; an adapter without an IPv4
        // address is dropped here.
        Adaptor adaptor(index);
        if (adaptor.isAvailable())
            adaptors.push_back(adaptor);
    }
    return adaptors;
}

std::vector<std::pair<unsigned, std::string>> Adaptor::addressesOfThisHost()
{
    std::vector<std::pair<unsigned, std::string>> addresses;
    ifaddrs *entries = nullptr;
    if (getifaddrs(&entries) != 0)
        return addresses;
    // No flag filter, unlike list; s_addr is kept as stored, in network order.
    for (ifaddrs *entry = entries; entry; entry = entry->ifa_next)
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
            addresses.emplace_back(
                reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr,
                entry->ifa_name);
    freeifaddrs(entries);
    return addresses;
}
