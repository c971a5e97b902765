/*
 * Drives GigE Vision cameras over GVCP: it gathers the cameras found on every network adapter into
 * device records, connects to one by taking its control privilege, reads and writes its persistent
 * IP registers, and gives it a temporary address with ForceIP, either one typed in or the first
 * free candidate of the adapter's network found by ARP probing. Addresses are handled in host byte
 * order and converted with htonl and ntohl only where discovery, ForceIP, ARP probing and text
 * meet. The connected Camera and its MAC are kept between calls, so SetPersistentIPConfig needs a
 * prior ConnectDevice for the same record, and GetDevInfo reports the address the last ForceIP
 * call recorded. Failures return false and leave their message in m_lastError.
 */
#include "net/ipcontrol.h"

#include "net/arpprobe.h"
#include "net/forceip.h"
#include "net/gigediscovery.h"
#include "net/gvcp.h"

#include <QStringList>

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr int AutomaticCandidateCount = 10;
constexpr unsigned AutomaticHostOffset = 133;

// Host order goes back to network order before formatting, because toText expects the form
// inet_ntop reads.
std::string dotted(unsigned hostOrder) { return IpV4Address::toText(htonl(hostOrder)); }

// Dotted text to a host-order address; false when it is not one.
bool parseHost(const std::string &text, unsigned *hostOrder)
{
    unsigned network = 0;
    if (!IpV4Address::parse(text, &network))
        return false;
    *hostOrder = ntohl(network);
    return true;
}

// snprintf cuts text longer than the fixed field to N-1 characters and always ends it with a NUL,
// so a long model name cannot overrun the record.
template <size_t N>
void copyText(char (&field)[N], const std::string &text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// Unpacks the low 48 bits most significant first: 0x025A00000001 gives 02 5A 00 00 00 01, the byte
// order that discovery's macBytes is compared in.
void macBytes(uint64_t mac, unsigned char out[6])
{
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<unsigned char>(mac >> (8 * (5 - i)));
}

QString addressText(unsigned hostOrder) { return QString::fromStdString(dotted(hostOrder)); }

// A MAC as the main dialog shows it: 02-5A-00-00-00-01.
QString macText(uint64_t mac)
{
    // Shifts from 40 down to 0 take the six bytes first to last; each is padded to two hex digits,
    // so 0x5 shows as 05.
    QStringList bytes;
    for (int shift = 40; shift >= 0; shift -= 8)
        bytes << QStringLiteral("%1").arg(unsigned((mac >> shift) & 0xFF), 2, 16, QLatin1Char('0'));
    return bytes.join(QLatin1Char('-')).toUpper();
}

// A register's value as eight upper-case hexadecimal digits.
QString registerText(unsigned value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// The switches of an IP configuration word, for a message.
QString configurationText(unsigned word)
{
    // Bit 0 of the word is read as persistent IP and bit 1 as DHCP: word 5 gives persistent IP on,
    // DHCP off.
    const QString on = ZrCGenTLControl::tr("on"), off = ZrCGenTLControl::tr("off");
    return ZrCGenTLControl::tr("(persistent IP %1, DHCP %2)")
        .arg(word & 1 ? on : off, word & 2 ? on : off);
}

} // namespace

ZrCGenTLControl::ZrCGenTLControl(QObject *parent) : QObject(parent) {}

ZrCGenTLControl::~ZrCGenTLControl() = default;

int ZrCGenTLControl::Init() { return 0; }

void ZrCGenTLControl::Close() {}

// Stores the message and returns false, so that callers can end with return fail(...).
bool ZrCGenTLControl::fail(const QString &message)
{
    m_lastError = message;
    return false;
}

// Runs a separate discovery on each adapter and appends one zeroed, filled record per camera found
// to list, which is not cleared first. It fails only when adapters exist and none could be opened,
// with the permission text when any refusal was a permission error; no adapters at all is a
// success with nothing appended.
bool ZrCGenTLControl::UpdateDeviceList(QList<_ZrDeviceInfo> &list)
{
    m_lastError.clear();
    const std::vector<Adaptor> adaptors = Adaptor::list();
    std::vector<GigE_Camera_Info> found;
    int searched = 0;
    bool denied = false;
    QString failures;
    // Each adapter gets its own discovery, so cameras from several adapters end up side by side in
    // found.
    for (Adaptor adaptor : adaptors) {
        gige_discovery discovery;
        const int result = discovery.processing(adaptor);
        if (result == gige_discovery::OpenFailed) {
            // A failing adapter (down, refused) is skipped; the others go on.
            denied = denied || discovery.permissionDenied();
            failures += QString::fromStdString(discovery.errorText()) + QLatin1Char('\n');
            continue;
        }
        ++searched;
        // A discovery that opened its adapter but reported another error still contributes the
        // cameras it collected.
        if (result != 0)
            std::fprintf(stderr, "processing() error %s\n", discovery.errorText().c_str());
        found.insert(found.end(), discovery.cameraList.begin(), discovery.cameraList.end());
    }

    for (const GigE_Camera_Info &camera : found) {
        _ZrDeviceInfo info;
        // Zeroing first leaves every field that discovery does not supply at 0 and every text
        // field empty.
        std::memset(&info, 0, sizeof info);
        _ZR_GEV_DEVICE_INFO &gev = info.gevInfo;
        // Packs the six bytes first to last into one integer: 02 5A 00 00 00 01 gives
        // 0x025A00000001, the form that macText and the MAC register checks use.
        for (int i = 0; i < 6; ++i)
            gev.macAddress = (gev.macAddress << 8) | camera.macBytes[i];
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02x-%02x-%02x-%02x-%02x-%02x", camera.macBytes[0],
                      camera.macBytes[1], camera.macBytes[2], camera.macBytes[3],
                      camera.macBytes[4], camera.macBytes[5]);
        copyText(gev.displayName, camera.modelName + " : " + mac);
        copyText(gev.manufacturerName, camera.manufacturerName);
        copyText(gev.modelName, camera.modelName);
        copyText(gev.userDefinedName, camera.userDefinedName);
        copyText(gev.serialNumber, camera.serialNumber);
        copyText(gev.deviceVersion, camera.deviceVersion);
        // Discovery gives network order; the record keeps host order, like every address the rest
        // of this class works with.
        gev.currentSubnetMask = ntohl(camera.subnetMask);
        gev.currentGateway = ntohl(camera.defaultGateway);
        gev.currentIp = ntohl(camera.ipAddress);
        gev.currentIpConfig = camera.ipConfigCurrent;
        gev.supportedIpConfig = camera.ipConfigOptions;
        copyText(info.adapterIp, camera.adaptor.getIp());
        copyText(info.adapterMask, camera.adaptor.getNetmask());
        copyText(info.adapterMac, camera.adaptor.getMac());
        copyText(info.adapterName, camera.adaptor.getName());
        list.append(info);
    }

    if (searched == 0 && !adaptors.empty()) {
        if (denied)
            return fail(QString::fromLatin1(RawSocket::permissionText()));
        return fail(tr("No network adapter could be searched:\n%1").arg(failures.trimmed()));
    }
    return true;
}

// Replaces any previous Camera, takes the control privilege, checks that the answering device is
// the record's camera, reads its IP registers only then, and releases the privilege whether or not
// it was the record's camera. The Camera and its MAC are kept only for the record's own camera,
// which SetPersistentIPConfig later requires.
bool ZrCGenTLControl::ConnectDevice(_ZrDeviceInfo &info)
{
    m_lastError.clear();
    camera.reset();
    camera = std::make_unique<Camera>(htonl(info.gevInfo.currentIp), Gvcp::Port);
    // Cleared before any read, so flags from an earlier connection cannot vouch for values that
    // were not read now.
    info.persistentIpRead = info.persistentSubnetMaskRead = info.persistentGatewayRead = false;
    if (camera->writereg(Gvcp::RegControlPrivilege, 3) != 0) {
        std::puts("CCP failed");
        return fail(tr("Unable to take control of the camera at %1.")
                        .arg(addressText(info.gevInfo.currentIp)));
    }
    // Two devices may share the address: only the record's camera is read and written.
    const bool ours = answersAsCamera(info);
    if (ours)
        ReadIPConfig(info);
    if (camera->writereg(Gvcp::RegControlPrivilege, 0) != 0)
        std::puts("CCP failed");
    if (!ours) {
        camera.reset();
        return false;
    }
    m_connectedMac = info.gevInfo.macAddress;
    return true;
}

// Reads the high register and, only if that succeeded, the low one, then builds the MAC from the
// high register's low 16 bits and all of the low one: 0x0000025A and 0x00000001 give
// 0x025A00000001. The raw registers go to high and low when asked for, and the first non-zero
// status is returned.
int ZrCGenTLControl::readAnsweringMac(uint64_t *mac, unsigned *high, unsigned *low)
{
    unsigned highRegister = 0, lowRegister = 0;
    int status = camera->readreg(Gvcp::RegMacHigh, &highRegister);
    if (status == 0)
        status = camera->readreg(Gvcp::RegMacLow, &lowRegister);
    *mac = uint64_t(highRegister & 0xFFFF) << 32 | lowRegister;
    if (high)
        *high = highRegister;
    if (low)
        *low = lowRegister;
    return status;
}

// Succeeds only when the MAC read back equals the record's. Otherwise m_lastError says why: no
// answer or an error status, registers outside the layout, or a different device holding the
// address.
bool ZrCGenTLControl::answersAsCamera(const _ZrDeviceInfo &info)
{
    const QString address = addressText(camera->getCameraIP());
    uint64_t mac = 0;
    unsigned high = 0, low = 0;
    if (const int status = readAnsweringMac(&mac, &high, &low); status != 0)
        return fail(tr("The device at %1 did not tell its MAC address (%2), so it may not be "
                       "this camera: nothing was written.")
                        .arg(address, QString::fromStdString(Gvcp::resultText(status))));
    if (mac == info.gevInfo.macAddress)
        return true;
    // The high register holds the MAC's first two bytes in bits 15..0 only: other bits set
    // name no device, and a ForceIP would not help.
    if (high >> 16)
        return fail(tr("The device at %1 tells a MAC address other than the one discovery listed "
                       "for this camera (%2): its MAC registers hold 0x%3 and 0x%4, which do not "
                       "follow the GigE Vision layout. Nothing was written.")
                        .arg(address, macText(info.gevInfo.macAddress), registerText(high),
                             registerText(low)));
    return fail(tr("Another device (%1) answers at %2: give this camera an address of its "
                   "own with ForceIP first.")
                    .arg(macText(mac), address));
}

// Reads into a copy and stores it in info only after the answering MAC matched the record before
// the reads and, when every read was answered, after them too. A read answered with an error
// status leaves its value and flag untouched, and the loop goes on. Returns true only when all
// four registers were read.
bool ZrCGenTLControl::ReadIPConfig(_ZrDeviceInfo &info)
{
    if (!camera)
        return false;
    // Another device may answer at the address: its values never reach the record. The
    // MAC is asked before and after the values.
    const auto answersAsRecord = [&] {
        uint64_t mac = 0;
        return readAnsweringMac(&mac) == 0 && mac == info.gevInfo.macAddress;
    };
    if (!answersAsRecord())
        return false;
    _ZrDeviceInfo read = info;
    _ZR_GEV_DEVICE_INFO &gev = read.gevInfo;
    read.persistentIpRead = read.persistentSubnetMaskRead = read.persistentGatewayRead = false;
    bool ipConfigRead = false;
    const struct {
        unsigned reg;
        unsigned *value;
        bool *read;
    } reads[] = {
        {Gvcp::RegPersistentIp, &gev.persistentIp, &read.persistentIpRead},
        {Gvcp::RegPersistentMask, &gev.persistentSubnetMask, &read.persistentSubnetMaskRead},
        {Gvcp::RegPersistentGateway, &gev.persistentGateway, &read.persistentGatewayRead},
        {Gvcp::RegIpConfig, &gev.currentIpConfig, &ipConfigRead},
    };
    bool answered = true;
    for (const auto &one : reads) {
        unsigned value = 0;
        const int status = camera->readreg(one.reg, &value);
        // A negative status is taken as no answer, and a positive one as an error reply from the
        // camera.
        answered = status >= 0;
        if (!answered)
            break; // a camera that left one read unanswered is not asked again
        if (status == 0) {
            *one.value = value;
            *one.read = true;
        }
    }
    if (answered && !answersAsRecord())
        return false;
    // This is also reached when a read went unanswered; the copy then carries the values read
    // before it, with their flags.
    info = read;
    return read.persistentIpRead && read.persistentSubnetMaskRead && read.persistentGatewayRead
        && ipConfigRead;
}

// Releases the control privilege before dropping the Camera and clears the MAC, so
// SetPersistentIPConfig refuses until the next connection.
void ZrCGenTLControl::DisconnectDevice()
{
    if (!camera)
        return;
    if (camera->writereg(Gvcp::RegControlPrivilege, 0) != 0)
        std::puts("CCP failed");
    camera.reset();
    m_connectedMac = 0;
}

bool ZrCGenTLControl::isContiguousMask(unsigned mask)
{
    const unsigned inverse = ~mask;
    return mask != 0 && (inverse & (inverse + 1)) == 0;
}

QString ZrCGenTLControl::checkAddressSet(unsigned ip, unsigned mask, unsigned gateway)
{
    if (!isContiguousMask(mask))
        return tr("The subnet mask %1 is not a valid mask.").arg(addressText(mask));
    const unsigned network = ip & mask;
    const unsigned broadcast = network | ~mask;
    if (ip == network || ip == broadcast)
        return tr("The IP address %1 is the network or broadcast address of its subnet.")
            .arg(addressText(ip));
    if (gateway != 0 && ((gateway & mask) != network || gateway == network || gateway == broadcast))
        return tr("The gateway %1 is not a host of the network %2.")
            .arg(addressText(gateway), addressText(network));
    return QString();
}

// The first octet must not be 0 or 127 and must be below 224, which leaves out the multicast and
// higher ranges.
bool ZrCGenTLControl::isHostAddress(unsigned ip)
{
    const unsigned first = ip >> 24;
    return first != 0 && first != 127 && first < 224;
}

QString ZrCGenTLControl::thisHostsAddressProblem(unsigned ip)
{
    // Adapter addresses come in network order and are compared in host order; the adapter holding
    // the address is named in the message.
    for (const auto &[address, adapter] : Adaptor::addressesOfThisHost())
        if (ntohl(address) == ip)
            return tr("%1 is an address of this computer (%2): choose an address no other "
                      "device uses.")
                .arg(addressText(ip), QString::fromStdString(adapter));
    return QString();
}

// An address outside the host ranges, or equal to the record's adapter address, is refused without
// setting why, so ForceIP_Manual falls back to its generic message. Otherwise why receives the
// reason drawn from this host's other addresses, and it is empty when none match.
bool ZrCGenTLControl::isCameraAddress(const _ZrDeviceInfo &info, unsigned ip, QString *why)
{
    unsigned adapterIp = 0;
    if (!isHostAddress(ip) || (parseHost(info.adapterIp, &adapterIp) && ip == adapterIp))
        return false;
    // This host does not answer its own ARP probes: its other addresses are checked here.
    const QString problem = thisHostsAddressProblem(ip);
    if (why)
        *why = problem;
    return problem.isEmpty();
}

// Bit 2 is always set; persistent adds bit 0 and DHCP adds bit 1, so DHCP without persistent IP
// gives 6 and both give 7.
unsigned ZrCGenTLControl::configurationWord(bool dhcp, bool persistent)
{
    return 4u | (persistent ? 1u : 0u) | (dhcp ? 2u : 0u);
}

unsigned ZrCGenTLControl::usableGateway(unsigned ip, unsigned mask, unsigned gateway)
{
    if (gateway == 0 || !isContiguousMask(mask))
        return gateway;
    const unsigned network = ip & mask;
    const unsigned broadcast = network | ~mask;
    const bool inside = (gateway & mask) == network && gateway != network && gateway != broadcast;
    return inside ? gateway : 0;
}

bool ZrCGenTLControl::isReachable(unsigned adapterIp, unsigned adapterMask, unsigned cameraIp,
                                  unsigned cameraMask)
{
    const unsigned network = adapterIp & adapterMask;
    const unsigned broadcast = network | ~adapterMask;
    return (cameraIp & adapterMask) == network && (cameraIp & cameraMask) == network
        && cameraIp != network && cameraIp != broadcast && cameraIp != adapterIp;
}

QList<unsigned> ZrCGenTLControl::automaticCandidates(unsigned adapterIp, unsigned adapterMask,
                                                     int maxCount)
{
    QList<unsigned> candidates;
    if (!isContiguousMask(adapterMask))
        return candidates;
    const unsigned network = adapterIp & adapterMask;
    const unsigned broadcastOffset = ~adapterMask;
    auto take = [&](unsigned offset) {
        const unsigned address = network + offset;
        if (offset > 0 && offset < broadcastOffset && address != adapterIp)
            candidates.append(address);
    };
    for (unsigned offset = AutomaticHostOffset;
         offset < broadcastOffset && candidates.size() < maxCount; ++offset)
        take(offset);
    for (unsigned offset = 1;
         offset < AutomaticHostOffset && offset < broadcastOffset && candidates.size() < maxCount;
         ++offset)
        take(offset);
    return candidates;
}

// Converts the addresses to network order and asks ArpProbe which are taken, filling taken and,
// optionally, holders. The owner's MAC bytes are passed only when ownerMac is non-zero. A failed
// probe leaves either the permission text or the probe's own error in m_lastError.
bool ZrCGenTLControl::probeAddresses(const std::string &adapterName,
                                     const std::vector<unsigned> &hostOrder, uint64_t ownerMac,
                                     std::vector<bool> &taken, std::vector<uint64_t> *holders)
{
    const Adaptor adaptor = Adaptor::byName(adapterName);
    std::vector<unsigned> addresses;
    for (unsigned ip : hostOrder)
        addresses.push_back(htonl(ip));
    std::string error;
    unsigned char owner[6];
    macBytes(ownerMac, owner);
    const int result = ArpProbe::takenAddresses(adaptor, addresses, taken, &error,
                                                ownerMac ? owner : nullptr, holders);
    if (result < 0) {
        m_lastError = RawSocket::isPermissionError(result)
            ? QString::fromLatin1(RawSocket::permissionText())
            : QString::fromStdString(error);
        return false;
    }
    return true;
}

// False covers two cases: a failed probe, with m_lastError set, and a taken address, with
// m_lastError left as it was. Callers that cleared it beforehand tell the two apart by whether it
// is empty.
bool ZrCGenTLControl::_isIPAvailable_linux(const std::string &adapterName, unsigned ip,
                                          uint64_t ownerMac, uint64_t *holder)
{
    std::vector<bool> taken;
    std::vector<uint64_t> holders;
    if (!probeAddresses(adapterName, {ip}, ownerMac, taken, &holders))
        return false;
    if (holder)
        *holder = holders.front();
    return !taken.front();
}

// Runs a fresh discovery on the record's adapter and looks for a camera with the record's MAC and
// exactly this address, mask and gateway, all compared in network order. The discovery's own
// result is not checked; only the cameras it listed count.
bool ZrCGenTLControl::cameraShowsAddress(const _ZrDeviceInfo &info, unsigned ip, unsigned mask,
                                         unsigned gateway)
{
    Adaptor adaptor = Adaptor::byName(info.adapterName);
    gige_discovery discovery;
    discovery.processing(adaptor);
    unsigned char mac[6];
    macBytes(info.gevInfo.macAddress, mac);
    for (const GigE_Camera_Info &camera : discovery.cameraList)
        if (std::memcmp(camera.macBytes, mac, 6) == 0 && camera.ipAddress == htonl(ip)
            && camera.subnetMask == htonl(mask) && camera.defaultGateway == htonl(gateway))
            return true;
    return false;
}

// Sends ForceIP with the record's MAC through its adapter. An acknowledgement succeeds at once,
// and a missing acknowledgement falls back to rediscovery. Any other result fails with the
// permission text or the sender's error.
bool ZrCGenTLControl::forceIp(const _ZrDeviceInfo &info, unsigned ip, unsigned mask,
                              unsigned gateway)
{
    ForceIpSet set;
    set.ip = htonl(ip);
    set.subnetMask = htonl(mask);
    set.gateway = htonl(gateway);
    unsigned char mac[6];
    macBytes(info.gevInfo.macAddress, mac);
    ForceIp sender;
    const int result =
        sender.assignTemporaryIp(nullptr, &set, info.adapterIp, info.adapterName, mac);
    if (result == ForceIp::Acknowledged)
        return true;
    if (result == ForceIp::NotAcknowledged) {
        // Some cameras take the address without acknowledging: look for all three values
        // in a new answer (a camera that ignored a change of mask alone still has the address).
        if (cameraShowsAddress(info, ip, mask, gateway))
            return true;
        return fail(tr("The camera did not take the address %1.").arg(addressText(ip)));
    }
    if (sender.permissionDenied())
        return fail(QString::fromLatin1(RawSocket::permissionText()));
    return fail(
        tr("ForceIP could not be sent: %1").arg(QString::fromStdString(sender.errorText())));
}

bool ZrCGenTLControl::ForceIP_Manual(const _ZrDeviceInfo &info, std::string ip, std::string mask,
                                     std::string gateway)
{
    m_lastError.clear();
    unsigned ipHost = 0, maskHost = 0, gatewayHost = 0;
    QString notForCamera;
    if (!parseHost(ip, &ipHost) || !isCameraAddress(info, ipHost, &notForCamera))
        return fail(notForCamera.isEmpty() ? tr("Invalid IP") : notForCamera);
    if (!parseHost(mask, &maskHost))
        return fail(tr("Invalid subnet"));
    if (!parseHost(gateway, &gatewayHost))
        return fail(tr("Invalid gateWay"));
    // The gateway is left out of this check by passing 0: an unusable one is dropped below instead
    // of refusing the address.
    const QString problem = checkAddressSet(ipHost, maskHost, 0);
    if (!problem.isEmpty())
        return fail(problem);
    // Two devices on one address answer by turns: another holder refuses the address.
    uint64_t holder = 0;
    // The camera's own MAC is passed as owner, and holder receives the first holders entry for the
    // message below.
    if (!_isIPAvailable_linux(info.adapterName, ipHost, info.gevInfo.macAddress, &holder)) {
        // The permission text is already in m_lastError and is returned unchanged; any other text
        // is a probe error, and an empty one means the address is taken.
        if (m_lastError == QLatin1String(RawSocket::permissionText()))
            return false;
        if (!m_lastError.isEmpty())
            return fail(tr("Whether another device uses %1 could not be checked on the adapter "
                           "%2: %3")
                            .arg(addressText(ipHost), QString::fromUtf8(info.adapterName),
                                 m_lastError));
        return fail(tr("Another device (%1) answers at %2: choose an address no other device "
                       "uses.")
                        .arg(macText(holder), addressText(ipHost)));
    }
    return forceIp(info, ipHost, maskHost, usableGateway(ipHost, maskHost, gatewayHost));
}

// Any non-empty argument, or a camera already reachable from its adapter with its current
// settings, keeps the current address after checking that the camera still shows it. Otherwise the
// candidates of the adapter's network that are not this host's addresses are probed together, and
// the first free one is forced with the adapter's mask and no gateway. On success newIp,
// newSubnetMask and newGateway hold what the camera now uses.
bool ZrCGenTLControl::ForceIP_Automatic(const _ZrDeviceInfo &info, std::string ip, std::string mask,
                                        std::string gateway)
{
    m_lastError.clear();
    const _ZR_GEV_DEVICE_INFO &gev = info.gevInfo;
    // Nothing is sent, but success means the camera is there: it must still answer on
    // its adapter with the address it was listed with.
    auto keepCurrent = [&] {
        if (!cameraShowsAddress(info, gev.currentIp, gev.currentSubnetMask, gev.currentGateway))
            return fail(tr("The camera does not answer at %1 on the adapter %2. Refresh the "
                           "camera list.")
                            .arg(addressText(gev.currentIp), QString::fromUtf8(info.adapterName)));
        newIp = dotted(gev.currentIp);
        newSubnetMask = dotted(gev.currentSubnetMask);
        newGateway = dotted(gev.currentGateway);
        return true;
    };
    if (!ip.empty() || !mask.empty() || !gateway.empty())
        return keepCurrent();
    unsigned adapterIp = 0, adapterMask = 0;
    if (!parseHost(info.adapterIp, &adapterIp) || !parseHost(info.adapterMask, &adapterMask))
        return fail(
            tr("The adapter %1 has no IPv4 address.").arg(QString::fromUtf8(info.adapterName)));
    if (isReachable(adapterIp, adapterMask, gev.currentIp, gev.currentSubnetMask))
        return keepCurrent();

    // This host's own addresses are left out: it does not answer its own probes. The
    // others are probed together.
    std::vector<unsigned> candidates;
    for (unsigned candidate :
         automaticCandidates(adapterIp, adapterMask, AutomaticCandidateCount))
        if (thisHostsAddressProblem(candidate).isEmpty())
            candidates.push_back(candidate);
    std::vector<bool> taken;
    if (!probeAddresses(info.adapterName, candidates, 0, taken))
        return false;
    // Only the first free candidate is sent; if ForceIP fails, the remaining free ones are not
    // tried.
    for (size_t n = 0; n < candidates.size(); ++n) {
        if (taken[n])
            continue;
        if (!forceIp(info, candidates[n], adapterMask, 0))
            return false;
        newIp = dotted(candidates[n]);
        newSubnetMask = dotted(adapterMask);
        newGateway = dotted(0);
        return true;
    }
    return fail(
        tr("No free address found in the network %1 of the adapter %2.")
            .arg(addressText(adapterIp & adapterMask), QString::fromUtf8(info.adapterName)));
}

// Records the requested strings, then replaces the gateway with what usableGateway makes of it
// when all three parse; if any fails to parse, the strings stay as given.
void ZrCGenTLControl::_setNewAddress(const std::string &ip, const std::string &mask,
                                     const std::string &gateway)
{
    newIp = ip;
    newSubnetMask = mask;
    newGateway = gateway;
    // A gateway outside the new network was sent as 0.0.0.0: record what the camera got.
    unsigned ipHost = 0, maskHost = 0, gatewayHost = 0;
    if (parseHost(ip, &ipHost) && parseHost(mask, &maskHost) && parseHost(gateway, &gatewayHost))
        newGateway = dotted(usableGateway(ipHost, maskHost, gatewayHost));
}

// Needs a connection made for this same record, and with persistent on the new set must pass
// checkAddressSet. It then starts a heartbeat, takes control, checks the MAC again, raises the
// heartbeat timeout, reads the current word and hands the write sequence to writePersistentSet
// together with what is known of the old values.
bool ZrCGenTLControl::SetPersistentIPConfig(const _ZrDeviceInfo &info, bool dhcp, bool persistent,
                                            unsigned ip, unsigned mask, unsigned gateway)
{
    m_lastError.clear();
    if (!camera || m_connectedMac != info.gevInfo.macAddress)
        return fail(tr("The camera is not connected."));
    const _ZR_GEV_DEVICE_INFO &gev = info.gevInfo;
    if (persistent) {
        const QString problem = checkAddressSet(ip, mask, gateway);
        if (!problem.isEmpty())
            return fail(problem);
        // A value that could not be read must not go back to the camera unchanged.
        if ((!info.persistentIpRead && ip == gev.persistentIp)
            || (!info.persistentSubnetMaskRead && mask == gev.persistentSubnetMask)
            || (!info.persistentGatewayRead && gateway != 0 && gateway == gev.persistentGateway))
            return fail(tr("The camera's persistent IP setting could not be read; enter the "
                           "address, subnet mask and gateway to write."));
    }

    Heartbeat heartbeat(camera.get(), 1000);
    if (heartbeat.start() != 0)
        return fail(tr("The heartbeat thread could not be started."));
    // Take control first: the heartbeat timeout is a register only the controller writes.
    if (camera->writereg(Gvcp::RegControlPrivilege, 3) != 0) {
        std::puts("CCP failed");
        return fail(tr("Unable to take control of the camera."));
    }
    // Another device may have taken the address since the connection: it gets control
    // back at once and nothing else.
    if (!answersAsCamera(info)) {
        if (camera->writereg(Gvcp::RegControlPrivilege, 0) != 0)
            std::puts("CCP failed");
        return false;
    }
    if (int status = camera->writereg(Gvcp::RegHeartbeatTimeout, 3000); status != 0)
        return fail(tr("The camera refused the heartbeat timeout (%1).")
                        .arg(QString::fromStdString(Gvcp::resultText(status))));
    PersistentState before;
    before.ip = gev.persistentIp;
    before.mask = gev.persistentSubnetMask;
    before.gateway = gev.persistentGateway;
    before.ipKnown = info.persistentIpRead;
    before.maskKnown = info.persistentSubnetMaskRead;
    before.gatewayKnown = info.persistentGatewayRead;
    // A failed read leaves the word unknown, so writePersistentSet writes the off word first and
    // putBack will not restore it.
    before.wordKnown = camera->readreg(Gvcp::RegIpConfig, &before.word) == 0;
    const PersistentResult result =
        writePersistentSet(*camera, before, dhcp, persistent, ip, mask, gateway);
    if (result.addressesWritten)
        std::puts("persistent IP setting was set succesfully");
    if (result.wordFailed)
        std::puts("set configuration error");
    if (!result.written)
        return fail(result.error);
    if (camera->writereg(Gvcp::RegControlPrivilege, 0) != 0)
        std::puts("CCP failed");
    return true;
}

ZrCGenTLControl::PersistentResult
ZrCGenTLControl::writePersistentSet(Camera &camera, const PersistentState &before, bool dhcp,
                                    bool persistent, unsigned ip, unsigned mask, unsigned gateway)
{
    // Example with old word 5 and a new persistent set without DHCP: offWord is 4, and the writes
    // are 4, IP, mask, gateway, then 5. For a persistent set, the first write is left out when the
    // old word is known to have persistent IP off; without persistent, the new word itself goes
    // first and no word goes last.
    const unsigned word = configurationWord(dhcp, persistent);
    // Persistent IP goes off before any address changes and on again only after all three
    // are written, so that the camera never holds it on over a mix of old and new ones.
    // Switching it off keeps DHCP as the camera had it; a new word without persistent IP
    // goes first itself.
    const unsigned offWord = persistent
        ? configurationWord(before.wordKnown ? (before.word & 2u) != 0 : dhcp, false)
        : word;
    const QString wordName = tr("IP configuration");
    std::vector<PersistentWrite> writes;
    if (!persistent || !before.wordKnown || (before.word & 1u))
        writes.push_back({Gvcp::RegIpConfig, offWord, before.word, before.wordKnown, wordName,
                          configurationText(offWord)});
    writes.push_back({Gvcp::RegPersistentIp, ip, before.ip, before.ipKnown,
                      tr("persistent IP address"), addressText(ip)});
    writes.push_back({Gvcp::RegPersistentMask, mask, before.mask, before.maskKnown,
                      tr("persistent subnet mask"), addressText(mask)});
    writes.push_back({Gvcp::RegPersistentGateway, gateway, before.gateway, before.gatewayKnown,
                      tr("persistent gateway"), addressText(gateway)});
    if (persistent)
        writes.push_back({Gvcp::RegIpConfig, word, before.word, before.wordKnown, wordName,
                          configurationText(word)});
    PersistentResult result;
    for (size_t n = 0; n < writes.size(); ++n) {
        const int status = camera.writereg(writes[n].reg, writes[n].value);
        if (status != 0) {
            // wordFailed marks only the final word that switches persistent IP on; a failing off
            // word does not set it.
            result.wordFailed = writes[n].reg == Gvcp::RegIpConfig && writes[n].value == word;
            result.error = putBack(camera, writes, n, status, offWord);
            return result;
        }
        if (writes[n].reg == Gvcp::RegPersistentGateway)
            result.addressesWritten = true;
    }
    result.written = true;
    return result;
}

// Undoes what the failed sequence may have left on the camera and says what it now holds. Example
// with writes off word, IP, mask, gateway, on word and an unanswered mask write: failed is 2,
// touched is 3, the word is Off, and IP and mask may be new; they are restored newest first, then
// the previous word.
QString ZrCGenTLControl::putBack(Camera &camera, const std::vector<PersistentWrite> &writes,
                                 size_t failed, int status, unsigned offWord)
{
    const QString message =
        tr("Writing the %1 failed (%2).")
            .arg(writes[failed].what, QString::fromStdString(Gvcp::resultText(status)));
    // An unanswered write may have been taken.
    const size_t touched = status < 0 ? failed + 1 : failed;
    if (touched == 0)
        return message + QLatin1Char(' ')
            + tr("Nothing was written: the camera holds its previous IP configuration, "
                 "persistent IP address, subnet mask and gateway.");
    // The word goes first when it switches persistent IP off, last when it switches it on.
    const bool wordFirst = writes.front().reg == Gvcp::RegIpConfig;
    const bool wordLast = writes.back().reg == Gvcp::RegIpConfig;
    const PersistentWrite &wordWrite = wordLast ? writes.back() : writes.front();
    // What the camera's configuration word may be now.
    enum class Word { Previous, Off, PreviousOrOff, NewOrOff } held = Word::Previous;
    // failed 0 means the off word itself went unanswered, so it may or may not be on the camera;
    // any later failure means the off word was acknowledged.
    if (wordFirst)
        held = failed == 0 ? Word::PreviousOrOff : Word::Off;
    if (wordLast && touched == writes.size()) {
        // The new word may have switched persistent IP on: off again before any address
        // goes back.
        held = camera.writereg(Gvcp::RegIpConfig, offWord) == 0 ? Word::Off : Word::NewOrOff;
    }

    // The addresses that may hold a new value, oldest write first.
    std::vector<const PersistentWrite *> mayBeNew;
    for (size_t n = 0; n < touched; ++n)
        if (writes[n].reg != Gvcp::RegIpConfig)
            mayBeNew.push_back(&writes[n]);
    const bool wordTouched = held != Word::Previous;
    QString why;
    // Nothing is written back if any touched write had an unreadable previous value, because
    // restoring it would need that value.
    for (size_t n = 0; n < touched && why.isEmpty(); ++n)
        if (!writes[n].known)
            why = tr("The camera's previous %1 could not be read, so nothing was written back.")
                      .arg(writes[n].what);
    // Back only when every value to put back is known and the word is off meanwhile; the
    // previous word goes last, after every address is acknowledged.
    if (why.isEmpty() && held != Word::NewOrOff) {
        // Restores newest first and stops at the first refused write, which leaves that write and
        // the older ones in mayBeNew for the message.
        while (!mayBeNew.empty()
               && camera.writereg(mayBeNew.back()->reg, mayBeNew.back()->before) == 0)
            mayBeNew.pop_back();
        if (mayBeNew.empty() && wordTouched) {
            const int wordStatus = camera.writereg(Gvcp::RegIpConfig, wordWrite.before);
            // A restore that went unanswered may or may not have landed, so held becomes
            // PreviousOrOff; an error reply leaves held unchanged.
            if (wordStatus == 0)
                held = Word::Previous;
            else if (wordStatus < 0)
                held = Word::PreviousOrOff;
        }
    }
    if (why.isEmpty() && (!mayBeNew.empty() || held != Word::Previous))
        why = tr("Not everything could be written back.");
    if (why.isEmpty())
        return message + QLatin1Char(' ')
            + tr("The values written were written back: the camera holds its previous IP "
                 "configuration, persistent IP address, subnet mask and gateway.");

    QString state;
    switch (held) {
    case Word::Previous:
    case Word::Off: {
        // What the word now on the camera holds: the previous one (persistent IP off) or
        // the one written to switch it off.
        const bool dhcpOn = (held == Word::Off ? offWord : wordWrite.before) & 2u;
        state = dhcpOn ? tr("Persistent IP is now off and DHCP on: the camera will start with "
                            "DHCP or a link-local address")
                       : tr("Persistent IP is now off and DHCP off: the camera will start with "
                            "a link-local address");
        break;
    }
    case Word::PreviousOrOff:
        state = wordWrite.known
            ? tr("The camera holds its previous IP configuration %1 or one with persistent IP "
                 "off")
                  .arg(configurationText(wordWrite.before))
            : tr("The camera holds its previous IP configuration or one with persistent IP off");
        break;
    case Word::NewOrOff:
        state = tr("The camera holds the new IP configuration %1 or one with persistent IP off")
                    .arg(wordWrite.shown);
        break;
    }
    QStringList values;
    for (const PersistentWrite *write : mayBeNew)
        values << write->what + QLatin1Char(' ') + write->shown;
    // The list names only the addresses that may still hold new values.
    const QString addresses = values.isEmpty()
        ? tr("it holds its previous persistent IP address, subnet mask and gateway.")
        : tr("it may hold the new %1.").arg(values.join(QLatin1String(", ")));
    return message + QLatin1Char(' ') + why + QLatin1Char(' ') + state + QLatin1String("; ")
        + addresses;
}

// Reports the address recorded by the last ForceIP call; a string that is empty or does not parse
// gives 0. Always returns true.
bool ZrCGenTLControl::GetDevInfo(_ZR_GEV_DEVICE_INFO &info)
{
    unsigned value = 0;
    info.currentIp = parseHost(newIp, &value) ? value : 0;
    info.currentSubnetMask = parseHost(newSubnetMask, &value) ? value : 0;
    info.currentGateway = parseHost(newGateway, &value) ? value : 0;
    return true;
}
