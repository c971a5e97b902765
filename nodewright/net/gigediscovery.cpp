/*
 * Finds GigE Vision cameras on one adapter. configure_discovery holds a UDP port on the adapter's
 * address and opens a raw socket filtered to UDP frames for that port. send_command broadcasts
 * DISCOVERY from the port, and receive_acknowledge parses each received frame as a discovery
 * acknowledge. The held port number appears in the filter, the frame's source port and the
 * acknowledge check, so configuration must come first. Accepted answers go through addCamera,
 * which keys them by MAC text and sender address.
 */
#include "net/gigediscovery.h"

#include "net/frames.h"

#include <cstdio>
#include <cstring>

using namespace NetFrame;

namespace {

// Text of a fixed field: up to its first zero byte, never beyond the field.
std::string fieldText(const uint8_t *field, size_t size)
{
    // The search is bounded by size, so a field with no zero byte yields all of it: a 16-byte
    // serial number filled to the end gives 16 characters.
    const void *zero = std::memchr(field, 0, size);
    return std::string(reinterpret_cast<const char *>(field),
                       zero ? size_t(static_cast<const uint8_t *>(zero) - field) : size);
}

} // namespace

gige_discovery::~gige_discovery() = default;

int gige_discovery::processing(Adaptor &adaptor)
{
    const int configured = configure_discovery(adaptor);
    if (configured < 0)
        return configured;
    // A failed send is only reported; the answers are still awaited, and their result is what
    // processing returns.
    if (send_command(adaptor) < 0)
        std::fprintf(stderr, "Whoops! Does the device actually have an IP address?: %s\n",
                     m_error.c_str());
    return receive_acknowledge(adaptor, 1);
}

int gige_discovery::configure_discovery(Adaptor &adaptor)
{
    // Cleared first so a failure from an earlier call does not show through permissionDenied.
    m_permissionDenied = false;
    // Answers go to this port; holding it keeps the host from refusing them.
    if (m_port.bind(adaptor.ipAddress()) < 0) {
        m_error = "cannot open a UDP port on " + adaptor.getIp();
        return OpenFailed;
    }
    const int opened = m_socket.open(adaptor, RawFilter::udpToPort(m_port.port()));
    if (opened < 0) {
        m_error = m_socket.errorText();
        m_permissionDenied = RawSocket::isPermissionError(opened);
        // The held port is given up as well, so a failed open leaves neither open.
        m_port.close();
        return OpenFailed;
    }
    return 0;
}

int gige_discovery::send_command(Adaptor &adaptor)
{
    unsigned char mac[6];
    adaptor.getMacHw(mac);
    if (m_socket.send(buildDiscoveryFrame(mac, adaptor.ipAddress(), m_port.port())) < 0) {
        m_error = m_socket.errorText();
        return -1;
    }
    return 0;
}

int gige_discovery::receive_acknowledge(Adaptor &adaptor, int timeoutSeconds)
{
    GigE_Camera_Info info;
    // m_dropped accumulates over calls, so the report counts only the answers dropped during this
    // wait.
    const size_t droppedBefore = m_dropped;
    const int received = m_socket.receive(timeoutSeconds * 1000, [&](const RawFrame &frame) {
        if (parseAcknowledge(frame.data, frame.size, m_port.port(), adaptor, info,
                             frame.udpChecksumPending))
            addCamera(info);
        return false;
    });
    if (m_dropped > droppedBefore)
        std::fprintf(stderr, "discovery on %s: %zu answers past the first %zu were dropped\n",
                     adaptor.getName().c_str(), m_dropped - droppedBefore, MaxAnswers);
    if (received < 0) {
        m_error = m_socket.errorText();
        return -1;
    }
    return 0;
}

bool gige_discovery::parseAcknowledge(const uint8_t *frame, size_t len, uint16_t ourPort,
                                      const Adaptor &adaptor, GigE_Camera_Info &info,
                                      bool udpChecksumPending)
{
    UdpView udp;
    const uint8_t *p = nullptr;
    size_t payloadLen = 0;
    // The payload must reach 248 bytes because the last field read, the user-defined name at
    // offset 232, is 16 bytes long; every check comes before the first write, so info is untouched
    // on false.
    if (!parseUdp(frame, len, udp, udpChecksumPending)
        || !parseGvcpAck(udp, ourPort, 0x0003, DiscoveryRequestId, &p, &payloadLen)
        || payloadLen < DiscoveryAckPayloadSize)
        return false;

    info.specVersion = readBe32(p);
    info.deviceMode = readBe32(p + 4);
    std::memcpy(info.macBytes, p + 10, 6);
    MacAddress mac;
    mac.setMac(info.macBytes, 6);
    info.macText = mac.getMacInStr(true);
    info.ipConfigOptions = readBe32(p + 16);
    info.ipConfigCurrent = readBe32(p + 20);
    // Copied byte for byte, so these stay in network order, unlike the fields read with readBe32.
    std::memcpy(&info.ipAddress, p + 36, 4);
    std::memcpy(&info.subnetMask, p + 52, 4);
    std::memcpy(&info.defaultGateway, p + 68, 4);
    info.manufacturerName = fieldText(p + 72, 32);
    info.modelName = fieldText(p + 104, 32);
    info.deviceVersion = fieldText(p + 136, 32);
    info.manufacturerInfo = fieldText(p + 168, 48);
    info.serialNumber = fieldText(p + 216, 16);
    info.userDefinedName = fieldText(p + 232, 16);
    // The IPv4 source of the frame, which need not match the address the camera reports at offset
    // 36.
    info.senderIp = IpV4Address::toText(udp.sourceIp);
    info.adaptor = adaptor;
    return true;
}

bool gige_discovery::addCamera(const GigE_Camera_Info &info)
{
    std::pair<std::string, std::string> key(info.macText, info.senderIp);
    if (m_listed.count(key))
        return false;
    // Checked after the duplicate test, so repeats of a listed camera are not counted as dropped.
    if (m_listed.size() >= MaxAnswers) {
        ++m_dropped;
        return false;
    }
    m_listed.insert(std::move(key));
    cameraList.push_back(info);
    return true;
}
