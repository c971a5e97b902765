// Raw frames: golden bytes of the two broadcasts, checksums, and the checks that
// decide which received frames count as answers.
#include "testsupport.h"

#include "net/frames.h"
#include "net/gigediscovery.h"

#include <arpa/inet.h>
#include <cstring>

using namespace NetFrame;

namespace {

// Copies the frame's bytes into a QByteArray so that QCOMPARE can show a differing frame as hex
// text.
QByteArray bytes(const Frame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), int(frame.size()));
}

// inet_addr returns the address in network byte order. That is the form the frame builders take
// here and the form in which acknowledgeFieldsAreTaken compares GigE_Camera_Info addresses.
unsigned addr(const char *text) { return inet_addr(text); }

const uint8_t CameraMac[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const uint8_t HostMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
// The host's UDP port. Discovery goes out from it, and an acknowledge counts only when it is
// addressed to it, as the "to another port" row checks.
constexpr uint16_t OurPort = 50000;

// A DISCOVERY_ACK as a camera sends it, built independently of the code under test.
struct AckSpec {
    // IPv4 header length in 32-bit words, written into the low nibble of the first IP byte. 5
    // gives the 20-byte header, 6 adds four zero option bytes, and 4 is below the minimum.
    int ipHeaderWords = 5;
    uint16_t etherType = 0x0800;
    uint16_t sourcePort = 3956;
    uint16_t destinationPort = OurPort;
    uint16_t status = 0;
    uint16_t answer = 0x0003;
    uint16_t ackId = 2;
    // lengthField is what the GVCP header claims and payloadBytes is what is actually appended.
    // They are kept apart so that a row can claim 400 bytes while only 248 follow.
    uint16_t lengthField = 248;
    int payloadBytes = 248;
    QByteArray model = "M100";
    // A negative value leaves the frame whole. Otherwise the finished frame is cut to this many
    // bytes after every checksum is computed, so the checksums still describe the full frame.
    int cutFrameTo = -1;
    enum Checksum { None, Right, Wrong };
    // None leaves the UDP checksum field at zero. Right and Wrong compute it, and Wrong then flips
    // one bit.
    Checksum udpChecksum = None;
    // When set, one bit of the computed IPv4 header checksum is flipped.
    bool wrongIpChecksum = false;
};

// RFC 1071 over big-endian 16-bit words, written out apart from the code under test.
quint16 onesComplement(const QByteArray &data)
{
    // A 32-bit accumulator holds the carries of many 16-bit words, and they are folded back only
    // at the end.
    quint32 sum = 0;
    // Each byte pair forms one big-endian word, and an odd last byte is paired with zero. For
    // example, a lone f6 adds 0xf600.
    for (int i = 0; i < data.size(); i += 2)
        sum += (quint8(data[i]) << 8) | (i + 1 < data.size() ? quint8(data[i + 1]) : 0);
    // Folding repeats because one fold can carry again. ffff+ffff+0001 sums to 0x1ffff, folds to
    // 0x10000 and then to 0x0001, and its complement is 0xfffe.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

QByteArray ackFrame(const AckSpec &spec)
{
    // Zero-filled, so any field that is not written, and the tail of each text, reads as zero.
    QByteArray payload(spec.payloadBytes, '\0');
    // Writes a big-endian word only if it fits, so a short payload just loses the fields past its
    // end. With 100 bytes, the words up to offset 68 and the text at 72 still fit, but the model
    // at 104 and every later text are dropped.
    auto put32 = [&](int at, quint32 v) {
        if (at + 4 <= payload.size())
            qToBigEndian(v, payload.data() + at);
    };
    put32(0, 0x00020000);
    // Six MAC bytes at offset 10, which acknowledgeFieldsAreTaken expects back as
    // 02:1A:2B:3C:4D:5E.
    if (payload.size() >= 16)
        std::memcpy(payload.data() + 10, CameraMac, 6);
    put32(16, 7);
    put32(20, 5);
    // ntohl turns inet_addr's network-order value into host order, so qToBigEndian stores it in
    // network order again.
    put32(36, ntohl(addr("10.0.0.7")));
    put32(52, ntohl(addr("255.0.0.0")));
    put32(68, ntohl(addr("10.0.0.1")));
    auto text = [&](int at, const QByteArray &t) {
        if (at + t.size() <= payload.size())
            std::memcpy(payload.data() + at, t.constData(), size_t(t.size()));
    };
    text(72, "Maker");
    text(104, spec.model);
    text(136, "1.2.3");
    text(216, "SN42");
    text(232, "line-3");

    // The 8-byte GVCP header holds status, answer code, length field and acknowledge id, each
    // big-endian, and the payload follows it directly.
    QByteArray gvcp(8, '\0');
    qToBigEndian(spec.status, gvcp.data());
    qToBigEndian(spec.answer, gvcp.data() + 2);
    qToBigEndian(spec.lengthField, gvcp.data() + 4);
    qToBigEndian(spec.ackId, gvcp.data() + 6);
    gvcp += payload;

    const int ipHeader = spec.ipHeaderWords * 4;
    // Ethernet header (14 bytes), then the IP header of the chosen size, then the UDP header (8
    // bytes). All are zeroed, so options, flags and both checksum fields start at zero.
    QByteArray frame(14 + ipHeader + 8, '\0');
    // The destination is the host's MAC and the source is the camera's, as in an answer coming
    // from the camera.
    std::memcpy(frame.data(), HostMac, 6);
    std::memcpy(frame.data() + 6, CameraMac, 6);
    qToBigEndian(spec.etherType, frame.data() + 12);
    char *ip = frame.data() + 14;
    // The version (4) goes in the high nibble and the header length in words goes in the low
    // nibble.
    ip[0] = char(0x40 | spec.ipHeaderWords);
    // The total length covers the IP header, the UDP header and the GVCP data. With the defaults
    // that is 20+8+256 = 284.
    qToBigEndian(quint16(ipHeader + 8 + gvcp.size()), ip + 2);
    // TTL 64; byte 9 is the protocol number, 17 for UDP.
    ip[8] = 64;
    ip[9] = 17;
    // inet_addr already gives network order, so the bytes are copied unchanged.
    const unsigned source = addr("10.0.0.7"), destination = addr("192.168.1.20");
    std::memcpy(ip + 12, &source, 4);
    std::memcpy(ip + 16, &destination, 4);
    // The UDP header begins right after the IP header of whatever size the spec chose.
    char *udp = ip + ipHeader;
    qToBigEndian(spec.sourcePort, udp);
    qToBigEndian(spec.destinationPort, udp + 2);
    qToBigEndian(quint16(8 + gvcp.size()), udp + 4);
    // The header is summed while its own checksum field at ip+10 is still zero. That is what makes
    // a receiver's sum over the whole header come out as zero.
    qToBigEndian(
        quint16(onesComplement(QByteArray(ip, ipHeader)) ^ (spec.wrongIpChecksum ? 0x0100 : 0)),
        ip + 10);
    if (spec.udpChecksum != AckSpec::None) {
        // The pseudo-header is the two addresses, a zero byte, protocol 17 and the UDP length.
        QByteArray pseudo(ip + 12, 8);
        pseudo += QByteArray::fromHex("0011");
        pseudo += QByteArray(2, '\0');
        qToBigEndian(quint16(8 + gvcp.size()), pseudo.data() + 10);
        // Summed while the UDP checksum field is still zero, over the pseudo-header, the UDP
        // header and the GVCP data.
        const quint16 sum = onesComplement(pseudo + QByteArray(udp, 8) + gvcp);
        // A computed 0 is sent as 0xffff, because a zero field means no checksum. Wrong then flips
        // bit 4.
        qToBigEndian(
            quint16((sum ? sum : 0xffff) ^ (spec.udpChecksum == AckSpec::Wrong ? 0x0010 : 0)),
            udp + 6);
    }
    frame += gvcp;
    // With the defaults the frame is 14+20+8+256 = 298 bytes, so cutting it to 200 ends it inside
    // the payload.
    if (spec.cutFrameTo >= 0)
        frame.truncate(spec.cutFrameTo);
    return frame;
}

} // namespace

class TestNwFrames : public QObject
{
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
    void discoveryFrameIsGolden();
    void forceIpFrame_data();
    void forceIpFrame();
    void builtFramesCarryValidChecksums();
    void discoveryAck_data();
    void discoveryAck();
    void acknowledgeFieldsAreTaken();
    void answersAreKeptOncePerMacAndSender();
    void arp();
};

void TestNwFrames::checksum_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");
    // 0001+f203+f4f5+f6f7 sums to 0x2ddf0. That folds to 0xddf2, and the complement is 0x220d.
    QTest::newRow("rfc1071 example") << QByteArray::fromHex("0001f203f4f5f6f7") << 0x220d;
    // The last byte pairs with zero, giving 0001+f203+f4f5+f600 = 0x2dcf9. That folds to 0xdcfb,
    // and the complement is 0x2304.
    QTest::newRow("odd length pads a zero byte") << QByteArray::fromHex("0001f203f4f5f6") << 0x2304;
    QTest::newRow("carry folds twice") << QByteArray::fromHex("ffffffff0001") << 0xfffe;
    QTest::newRow("ipv4 header") << QByteArray::fromHex("450000240000000040110000c0a80114ffffffff")
                                 << 0xb90d;
}

void TestNwFrames::checksum()
{
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    // internetChecksum is the code under test. Its results are checked against values worked out
    // by hand, the same way onesComplement works.
    QCOMPARE(int(internetChecksum(reinterpret_cast<const uint8_t *>(data.constData()),
                                  size_t(data.size()))),
             expected);
}

void TestNwFrames::discoveryFrameIsGolden()
{
    const Frame frame = buildDiscoveryFrame(CameraMac, addr("192.168.1.20"), OurPort);
    // The whole frame is compared as hex, so any changed byte fails this test, checksums included.
    QCOMPARE(
        bytes(frame).toHex(),
        QByteArray("ffffffffffff021a2b3c4d5e080045000024000000004011b90dc0a80114ffffffffc3500f74"
                   "001029384211000200000002"));
}

void TestNwFrames::forceIpFrame_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QByteArray>("expected");
    // Both rows share head and body. Only the two bytes right after head and the last four bytes
    // differ, following the gateway passed in.
    const QByteArray head =
        "ffffffffffff00112233445508004500005c000000004011b8d5c0a80114ffffffffc3500f740048";
    const QByteArray body =
        "42010004003800090000021a2b3c4d5e000000000000000000000000c0a80185000000000000000000000000"
        "ffffff00000000000000000000000000";
    QTest::newRow("no gateway") << "0.0.0.0" << head + "ecb3" + body + "00000000";
    QTest::newRow("gateway 192.168.1.1") << "192.168.1.1" << head + "2b0a" + body + "c0a80101";
}

void TestNwFrames::forceIpFrame()
{
    QFETCH(QString, gateway);
    QFETCH(QByteArray, expected);
    const Frame frame =
        buildForceIpFrame(HostMac, addr("192.168.1.20"), OurPort, CameraMac, addr("192.168.1.133"),
                          addr("255.255.255.0"), addr(gateway.toLatin1().constData()));
    // The size is checked on its own, so a length change shows up as a length change and not just
    // as a longer hex string.
    QCOMPARE(int(frame.size()), int(ForceIpFrameSize));
    QCOMPARE(bytes(frame).toHex(), expected);
}

void TestNwFrames::builtFramesCarryValidChecksums()
{
    // A receiver sums header and datagram including the checksum fields: 0 means valid.
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    // A 5-byte payload has an odd length, so the UDP sum also goes through the zero-pad step.
    const Frame frame = buildUdpFrame(HostMac, addr("10.1.2.3"), 40000, 3956, payload,
                                      sizeof payload, addr("10.1.2.99"), CameraMac);
    const uint8_t *ip = frame.data() + 14;
    // The IP header is taken to be 20 bytes, so the UDP header starts at ip+20.
    QCOMPARE(int(internetChecksum(ip, 20)), 0);
    QByteArray pseudo(12, '\0');
    std::memcpy(pseudo.data(), ip + 12, 8);
    // Byte 8 stays zero and byte 9 is protocol 17, as in the pseudo-header of a UDP checksum.
    pseudo[9] = 17;
    qToBigEndian(quint16(8 + sizeof payload), pseudo.data() + 10);
    QByteArray datagram =
        pseudo + QByteArray(reinterpret_cast<const char *>(ip + 20), 8 + int(sizeof payload));
    QCOMPARE(int(internetChecksum(reinterpret_cast<const uint8_t *>(datagram.constData()),
                                  size_t(datagram.size()))),
             0);
    // The first six bytes are the destination MAC passed in as the last argument.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.data()), 6),
             QByteArray(reinterpret_cast<const char *>(CameraMac), 6));
}

void TestNwFrames::discoveryAck_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("checksumPending");
    // These values are the case labels of the switch in discoveryAck, and Valid (0) falls to
    // default. Reordering one means changing the other.
    enum {
        Valid,
        IpOptions,
        NotIpv4,
        FromOtherPort,
        ToOtherPort,
        OtherId,
        ErrorStatus,
        OtherAnswer,
        ShortPayload,
        LengthBeyondFrame,
        Truncated,
        BadHeaderLength,
        WrongIpChecksum,
        RightUdpChecksum,
        WrongUdpChecksum
    };
    QTest::newRow("valid answer") << int(Valid) << true << false;
    QTest::newRow("IPv4 header with options") << int(IpOptions) << true << false;
    QTest::newRow("not IPv4") << int(NotIpv4) << false << false;
    QTest::newRow("source port not 3956") << int(FromOtherPort) << false << false;
    QTest::newRow("to another port") << int(ToOtherPort) << false << false;
    QTest::newRow("other acknowledge id") << int(OtherId) << false << false;
    QTest::newRow("error status") << int(ErrorStatus) << false << false;
    QTest::newRow("FORCEIP_ACK code") << int(OtherAnswer) << false << false;
    QTest::newRow("payload shorter than an answer") << int(ShortPayload) << false << false;
    QTest::newRow("length field beyond the frame") << int(LengthBeyondFrame) << false << false;
    QTest::newRow("frame cut short") << int(Truncated) << false << false;
    QTest::newRow("IPv4 header length below 5 words") << int(BadHeaderLength) << false << false;
    // The host's own stack drops what fails its checksums; so do we. 0 means no UDP checksum.
    QTest::newRow("IPv4 header checksum wrong") << int(WrongIpChecksum) << false << false;
    QTest::newRow("UDP checksum right") << int(RightUdpChecksum) << true << false;
    QTest::newRow("UDP checksum wrong") << int(WrongUdpChecksum) << false << false;
    // The same wrong-UDP frame as the row before is accepted once checksumPending is set: the UDP
    // checksum is then not checked. The next row shows that the IPv4 header checksum still is.
    QTest::newRow("UDP checksum left to the adapter") << int(WrongUdpChecksum) << true << true;
    QTest::newRow("IPv4 header checksum wrong, UDP left to the adapter")
        << int(WrongIpChecksum) << false << true;
}

void TestNwFrames::discoveryAck()
{
    QFETCH(int, variant);
    QFETCH(bool, accepted);
    QFETCH(bool, checksumPending);
    AckSpec spec;
    // Each case changes exactly one field of an otherwise valid acknowledge.
    switch (variant) {
    case 1:
        spec.ipHeaderWords = 6;
        break;
    case 2:
        spec.etherType = 0x86dd;
        break;
    case 3:
        spec.sourcePort = 3957;
        break;
    case 4:
        spec.destinationPort = OurPort + 1;
        break;
    case 5:
        spec.ackId = 9;
        break;
    case 6:
        spec.status = 0x8001;
        break;
    case 7:
        spec.answer = 0x0005;
        break;
    case 8:
        // The payload and the length field both shrink to 100. The claim is consistent, and only
        // the size is below a full answer.
        spec.payloadBytes = 100;
        spec.lengthField = 100;
        break;
    case 9:
        // 400 bytes are claimed while 248 follow.
        spec.lengthField = 400;
        break;
    case 10:
        // 200 of the 298 bytes are kept.
        spec.cutFrameTo = 200;
        break;
    case 11:
        // A 16-byte IP header, below the 20-byte minimum.
        spec.ipHeaderWords = 4;
        break;
    case 12:
        spec.wrongIpChecksum = true;
        break;
    case 13:
        spec.udpChecksum = AckSpec::Right;
        break;
    case 14:
        spec.udpChecksum = AckSpec::Wrong;
        break;
    default:
        break;
    }
    const QByteArray frame = ackFrame(spec);
    GigE_Camera_Info info;
    // The same Adaptor is used in every row, so acceptance depends only on the frame.
    const Adaptor adaptor(0u);
    QCOMPARE(gige_discovery::parseAcknowledge(reinterpret_cast<const uint8_t *>(frame.constData()),
                                              size_t(frame.size()), OurPort, adaptor, info,
                                              checksumPending),
             accepted);
}

void TestNwFrames::acknowledgeFieldsAreTaken()
{
    AckSpec spec;
    // The model field runs from offset 104 to 135 and the version text starts at 136. The parser
    // must therefore stop at 32 bytes instead of looking for a zero.
    spec.model = QByteArray(32, 'X'); // fills its field: no terminating zero
    const QByteArray frame = ackFrame(spec);
    GigE_Camera_Info info;
    QVERIFY(gige_discovery::parseAcknowledge(reinterpret_cast<const uint8_t *>(frame.constData()),
                                             size_t(frame.size()), OurPort, Adaptor(0u), info));
    QCOMPARE(QByteArray::fromStdString(info.modelName), QByteArray(32, 'X'));
    QCOMPARE(QString::fromStdString(info.deviceVersion), QStringLiteral("1.2.3"));
    QCOMPARE(QString::fromStdString(info.manufacturerName), QStringLiteral("Maker"));
    QCOMPARE(QString::fromStdString(info.serialNumber), QStringLiteral("SN42"));
    QCOMPARE(QString::fromStdString(info.userDefinedName), QStringLiteral("line-3"));
    QCOMPARE(QString::fromStdString(info.macText), QStringLiteral("02:1A:2B:3C:4D:5E"));
    QCOMPARE(info.specVersion, 0x00020000u);
    QCOMPARE(info.ipConfigOptions, 7u);
    QCOMPARE(info.ipConfigCurrent, 5u);
    // Expected in network order: the payload stored these addresses big-endian, and addr gives
    // network order.
    QCOMPARE(info.ipAddress, addr("10.0.0.7"));
    QCOMPARE(info.subnetMask, addr("255.0.0.0"));
    QCOMPARE(info.defaultGateway, addr("10.0.0.1"));
    QCOMPARE(QString::fromStdString(info.senderIp), QStringLiteral("10.0.0.7"));
}

void TestNwFrames::answersAreKeptOncePerMacAndSender()
{
    gige_discovery discovery;
    // Builds an answer whose MAC carries the camera number in its last two bytes. For example,
    // 1022 (0x3fe) gives 02:66:00:00:03:fe, so each number is a distinct MAC.
    auto answer = [](int camera, const char *sender) {
        GigE_Camera_Info info;
        info.macText = QStringLiteral("02:66:00:00:%1:%2")
                           .arg(camera >> 8, 2, 16, QLatin1Char('0'))
                           .arg(camera & 0xff, 2, 16, QLatin1Char('0'))
                           .toStdString();
        info.senderIp = sender;
        return info;
    };
    QVERIFY(discovery.addCamera(answer(0, "10.0.0.7")));
    // A refused duplicate is not counted as dropped, as the totals at the end show.
    QVERIFY(!discovery.addCamera(answer(0, "10.0.0.7"))); // the same answer again
    QVERIFY(discovery.addCamera(answer(0, "10.0.0.8")));  // the same camera from another address
    // Camera 0 already holds two entries, so cameras 1 to 1022 fill the list to MaxAnswers; these
    // numbers need MaxAnswers to be 1024. Below the cap, each second add is a duplicate and
    // uncounted. Cameras 1023 to 1099 are 77 cameras, each refused twice.
    for (int camera = 1; camera < 1100; ++camera) {
        discovery.addCamera(answer(camera, "10.0.0.7"));
        discovery.addCamera(answer(camera, "10.0.0.7"));
    }
    QCOMPARE(discovery.cameraList.size(), gige_discovery::MaxAnswers);
    QCOMPARE(discovery.cameraList.back().macText, answer(1022, "").macText);
    // Past the cap every answer is refused and counted: 77 cameras, each twice.
    QCOMPARE(discovery.droppedAnswers(), size_t(2 * 77));
    // Camera 5 is already listed. Refusing its duplicate past the cap leaves the dropped count
    // unchanged.
    QVERIFY(!discovery.addCamera(answer(5, "10.0.0.7")));
    QCOMPARE(discovery.droppedAnswers(), size_t(2 * 77));
}

void TestNwFrames::arp()
{
    const Frame request = buildArpRequest(HostMac, addr("10.1.2.3"), addr("10.1.2.133"));
    QCOMPARE(bytes(request).toHex(),
             QByteArray("ffffffffffff001122334455080600010800060400010011223344550a0102030000000000"
                        "000a010285"));
    // The reply: sender fields first, opcode 2.
    QByteArray reply =
        QByteArray::fromHex("001122334455021a2b3c4d5e08060001080006040002021a2b3c4d5e0a010285"
                            "0011223344550a010203");
    unsigned sender = 0;
    uint8_t mac[6] = {};
    QVERIFY(parseArpReply(reinterpret_cast<const uint8_t *>(reply.constData()),
                          size_t(reply.size()), &sender, mac));
    QCOMPARE(sender, addr("10.1.2.133"));
    QCOMPARE(std::memcmp(mac, CameraMac, 6), 0);
    // The 14-byte Ethernet header puts the 2-byte ARP opcode at bytes 20 and 21. Setting the low
    // byte to 1 makes the reply a request.
    reply[21] = 1; // a request is no reply
    QVERIFY(!parseArpReply(reinterpret_cast<const uint8_t *>(reply.constData()),
                           size_t(reply.size()), &sender, mac));
    // Only 30 of the 42 bytes are passed, which ends inside the sender address, so the reply must
    // be refused.
    QVERIFY(!parseArpReply(reinterpret_cast<const uint8_t *>(reply.constData()), 30, &sender, mac));
}

LUMIVEX_TEST_MAIN(TestNwFrames)
#include "tst_nwframes.moc"
