/*
 * Sends one FORCEIP command for a camera and waits for its acknowledge. The code resolves the
 * named adapter and holds a UDP port on the source address; that port number is both the frame's
 * source port and the raw filter's destination. It then broadcasts the built frame and scans the
 * received frames for a matching GVCP acknowledge. Each failure sets m_error and returns a Result.
 * m_permissionDenied can only become true when the raw socket fails to open.
 */
#include "net/forceip.h"

#include "net/frames.h"

#include <cstring>

using namespace NetFrame;

int ForceIp::assignTemporaryIp(GigE_Camera_Info *, ForceIpSet *set, std::string adapterIp,
                               std::string adapterName, unsigned char *cameraMac)
{
    // Reset on each call, so it only describes the latest attempt.
    m_permissionDenied = false;
    const Adaptor adaptor = Adaptor::byName(adapterName);
    if (adaptor.index() == 0) {
        m_error = "unknown adapter \"" + adapterName + "\"";
        return NoAdapter;
    }
    unsigned sourceIp = adaptor.ipAddress();
    // Starts from the adapter's own address; adapterIp, when it parses, may replace it as the
    // source and bind address.
    IpV4Address::parse(adapterIp, &sourceIp);

    HeldUdpPort port;
    if (port.bind(sourceIp) < 0) {
        m_error = "cannot open a UDP port on " + adapterIp;
        return OpenFailed;
    }
    RawSocket socket;
    const int opened = socket.open(adaptor, RawFilter::udpToPort(port.port()));
    if (opened < 0) {
        m_error = socket.errorText();
        m_permissionDenied = RawSocket::isPermissionError(opened);
        return OpenFailed;
    }

    unsigned char sourceMac[6];
    adaptor.getMacHw(sourceMac);
    const Frame frame = buildForceIpFrame(sourceMac, sourceIp, port.port(), cameraMac, set->ip,
                                          set->subnetMask, set->gateway);
    if (socket.send(frame) < 0) {
        m_error = socket.errorText();
        return SendFailed;
    }

    // The acknowledge comes from the camera's MAC, to our port, with our request id.
    const uint16_t ourPort = port.port();
    bool acknowledged = false;
    const int received = socket.receive(1000, [&](const RawFrame &answer) {
        UdpView udp;
        const uint8_t *payload = nullptr;
        size_t payloadLen = 0;
        // A frame counts only if its IPv4 and UDP checks pass (the UDP checksum is skipped while
        // pending), it comes from the camera's MAC, and it carries a GVCP acknowledge with status
        // 0, answer code 0x0005, ForceIpRequestId and our port.
        acknowledged = parseUdp(answer.data, answer.size, udp, answer.udpChecksumPending)
            && std::memcmp(udp.sourceMac, cameraMac, 6) == 0
            && parseGvcpAck(udp, ourPort, 0x0005, ForceIpRequestId, &payload, &payloadLen);
        return acknowledged;
    });
    if (acknowledged)
        return Acknowledged;
    // A negative result takes the socket's error text. Otherwise the wait ended with no matching
    // frame.
    m_error = received < 0 ? socket.errorText() : "the camera did not acknowledge FORCEIP";
    return NotAcknowledged;
}
