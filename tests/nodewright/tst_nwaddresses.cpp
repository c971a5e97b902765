// Address holders, adapters and the backend's address rules.
#include "testsupport.h"

#include "net/adaptor.h"
#include "net/ipcontrol.h"
#include "net/rawsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>

namespace {

// Converts dotted text to an address in host byte order, so masks and hosts below compare as plain
// numbers. inet_addr gives network order, hence the ntohl.
unsigned host(const char *text) { return ntohl(inet_addr(text)); }

QString dotted(unsigned hostOrder)
{
    return QString::fromStdString(IpV4Address::toText(htonl(hostOrder)));
}

// Builds the device record the ForceIP calls take: the adapter as dotted text, and the camera's
// address and mask in host order. The adapter name matches no interface, so anything the backend
// tries to send through it fails.
_ZrDeviceInfo record(const char *adapterIp, const char *adapterMask, const char *cameraIp,
                     const char *cameraMask)
{
    _ZrDeviceInfo info;
    // Zeroing first leaves every field not set below at zero and the character arrays terminated.
    // The texts copied in must fit those fixed arrays.
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.adapterName, "no-such-adapter0");
    std::strcpy(info.adapterIp, adapterIp);
    std::strcpy(info.adapterMask, adapterMask);
    info.gevInfo.currentIp = host(cameraIp);
    info.gevInfo.currentSubnetMask = host(cameraMask);
    info.gevInfo.currentGateway = host("10.0.0.1");
    return info;
}

} // namespace

// Tests the MAC and IPv4 holders, the adapter list and ZrCGenTLControl's static address rules. It
// then drives ForceIP and persistent-IP calls through an adapter that does not exist, so the error
// message that comes back shows which path the backend took.
class TestNwAddresses : public QObject
{
    Q_OBJECT
private slots:
    void macText_data();
    void macText();
    void ipText();
    void unknownAdapter();
    void loopbackIsNotListed();
    void addressSet_data();
    void addressSet();
    void gatewayOutsideNetworkIsDropped_data();
    void gatewayOutsideNetworkIsDropped();
    void automaticCandidates_data();
    void automaticCandidates();
    void reachableCamera_data();
    void reachableCamera();
    void automaticForceIpSendsNothing_data();
    void automaticForceIpSendsNothing();
    void manualForceIpRefusesAddress_data();
    void manualForceIpRefusesAddress();
    void failuresAreReported();
};

// Six bytes print as colon-separated hex in either case. A seventh byte is dropped, not printed.
void TestNwAddresses::macText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<QString>("text");
    QTest::newRow("upper") << QByteArray::fromHex("021a2b3c4d5e") << true << "02:1A:2B:3C:4D:5E";
    QTest::newRow("lower") << QByteArray::fromHex("021a2b3c4d5e") << false << "02:1a:2b:3c:4d:5e";
    QTest::newRow("more than six bytes are cut")
        << QByteArray::fromHex("a0b1c2d3e4f5ff") << true << "A0:B1:C2:D3:E4:F5";
}

void TestNwAddresses::macText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, upper);
    QFETCH(QString, text);
    MacAddress mac;
    mac.setMac(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    QCOMPARE(QString::fromStdString(mac.getMacInStr(upper)), text);
    // Assignment must carry the bytes over, so the copy prints the same text.
    MacAddress copy;
    copy = mac;
    QCOMPARE(QString::fromStdString(copy.getMacInStr(upper)), text);
}

// setAddress returns 1 for a parsed text and 0 otherwise. getAddress is in network order, matching
// inet_addr.
void TestNwAddresses::ipText()
{
    IpV4Address ip;
    QCOMPARE(ip.setAddress(std::string("192.168.0.10")), 1);
    QCOMPARE(QString::fromStdString(ip.getAddressInStr()), QStringLiteral("192.168.0.10"));
    QCOMPARE(ip.getAddress(), unsigned(inet_addr("192.168.0.10")));
    // 300 is out of range for an octet, so the call is refused and the address set before stays,
    // as the next check shows.
    QCOMPARE(ip.setAddress(std::string("300.1.1.1")), 0);
    QCOMPARE(QString::fromStdString(ip.getAddressInStr()), QStringLiteral("192.168.0.10"));
}

void TestNwAddresses::unknownAdapter()
{
    // Index 0 names no interface; binding to it would mean every adapter.
    const Adaptor none(0u);
    QVERIFY(none.getName().empty());
    QVERIFY(!none.isAvailable());
    QCOMPARE(none.index(), 0u);
    RawSocket socket;
    // Opening a raw socket on index 0 is refused with -ENODEV, and the socket is left closed.
    QCOMPARE(socket.open(none, RawFilter::arpReplies()), -ENODEV);
    QVERIFY(!socket.isOpen());
    // An unknown name resolves to the same index 0.
    QCOMPARE(Adaptor::byName("no-such-adapter0").index(), 0u);
}

// Each listed adapter must be usable: not loopback, available, with a positive index and a MAC
// that is not all zero. With no adapters at all the loop checks nothing and the test passes.
void TestNwAddresses::loopbackIsNotListed()
{
    for (const Adaptor &adaptor : Adaptor::list()) {
        QVERIFY(adaptor.getName() != "lo");
        QVERIFY(adaptor.isAvailable());
        QVERIFY(adaptor.index() > 0);
        QVERIFY(!adaptor.mac().isZero());
    }
}

void TestNwAddresses::addressSet_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("valid");
    QTest::newRow("host with gateway") << "192.168.1.20"
                                       << "255.255.255.0"
                                       << "192.168.1.1" << true;
    QTest::newRow("no gateway") << "192.168.1.20"
                                << "255.255.255.0"
                                << "0.0.0.0" << true;
    QTest::newRow("class A") << "10.0.0.7"
                             << "255.0.0.0"
                             << "0.0.0.0" << true;
    QTest::newRow("mask with a hole") << "192.168.1.20"
                                      << "255.0.255.0"
                                      << "0.0.0.0" << false;
    QTest::newRow("mask zero") << "192.168.1.20"
                               << "0.0.0.0"
                               << "0.0.0.0" << false;
    QTest::newRow("network address") << "192.168.1.0"
                                     << "255.255.255.0"
                                     << "0.0.0.0" << false;
    QTest::newRow("broadcast address") << "192.168.1.255"
                                       << "255.255.255.0"
                                       << "0.0.0.0" << false;
    QTest::newRow("address 0.0.0.0") << "0.0.0.0"
                                     << "255.255.255.0"
                                     << "0.0.0.0" << false;
    QTest::newRow("/32 leaves no host") << "192.168.1.20"
                                        << "255.255.255.255"
                                        << "0.0.0.0" << false;
    QTest::newRow("gateway in another network") << "192.168.1.20"
                                                << "255.255.255.0"
                                                << "192.168.2.1" << false;
    QTest::newRow("gateway is the broadcast") << "192.168.1.20"
                                              << "255.255.255.0"
                                              << "192.168.1.255" << false;
}

void TestNwAddresses::addressSet()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(bool, valid);
    // An empty text means the set is accepted; any other text is the reason it is refused, so only
    // emptiness is compared.
    const QString problem = ZrCGenTLControl::checkAddressSet(
        host(qPrintable(ip)), host(qPrintable(mask)), host(qPrintable(gateway)));
    QCOMPARE(problem.isEmpty(), valid);
}

void TestNwAddresses::gatewayOutsideNetworkIsDropped_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("sent");
    QTest::newRow("inside") << "10.1.0.1"
                            << "10.1.0.1";
    QTest::newRow("outside") << "192.168.1.1"
                             << "0.0.0.0";
    QTest::newRow("the old network's address") << "192.168.1.0"
                                               << "0.0.0.0";
    QTest::newRow("none") << "0.0.0.0"
                          << "0.0.0.0";
}

void TestNwAddresses::gatewayOutsideNetworkIsDropped()
{
    QFETCH(QString, gateway);
    QFETCH(QString, sent);
    // The static rule alone, for the same address, mask and gateway used below.
    QCOMPARE(dotted(ZrCGenTLControl::usableGateway(host("10.1.0.50"), host("255.255.0.0"),
                                                   host(qPrintable(gateway)))),
             sent);
    // What the backend records for the dialogs is what was sent.
    ZrCGenTLControl control;
    // The backend also records what it applies, so GetDevInfo must then report the gateway that
    // was sent rather than the one asked for, along with the new address.
    control._setNewAddress("10.1.0.50", "255.255.0.0", gateway.toStdString());
    _ZR_GEV_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    QVERIFY(control.GetDevInfo(info));
    QCOMPARE(dotted(info.currentGateway), sent);
    QCOMPARE(dotted(info.currentIp), QStringLiteral("10.1.0.50"));
}

void TestNwAddresses::automaticCandidates_data()
{
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("network + 133 first")
        << "192.168.1.20"
        << "255.255.255.0" << QStringList{"192.168.1.133", "192.168.1.134", "192.168.1.135"};
    QTest::newRow("133 would leave a /25: hosts of the network instead")
        << "192.168.1.200"
        << "255.255.255.128" << QStringList{"192.168.1.129", "192.168.1.130", "192.168.1.131"};
    QTest::newRow("the adapter's own address is skipped")
        << "172.16.0.133"
        << "255.255.0.0" << QStringList{"172.16.0.134", "172.16.0.135", "172.16.0.136"};
    QTest::newRow("/30 leaves one host besides the adapter")
        << "10.9.9.1"
        << "255.255.255.252" << QStringList{"10.9.9.2"};
    QTest::newRow("/31 has no host to give") << "10.9.9.0"
                                             << "255.255.255.254" << QStringList{};
    QTest::newRow("broken adapter mask") << "10.9.9.1"
                                         << "255.0.255.0" << QStringList{};
}

void TestNwAddresses::automaticCandidates()
{
    QFETCH(QString, adapter);
    QFETCH(QString, mask);
    QFETCH(QStringList, expected);
    QStringList got;
    // The third argument caps the list at three candidates.
    for (unsigned candidate :
         ZrCGenTLControl::automaticCandidates(host(qPrintable(adapter)), host(qPrintable(mask)), 3))
        got << dotted(candidate);
    QCOMPARE(got, expected);
}

void TestNwAddresses::reachableCamera_data()
{
    QTest::addColumn<QString>("cameraIp");
    QTest::addColumn<QString>("cameraMask");
    QTest::addColumn<bool>("reachable");
    // Behind the adapter 192.168.1.20/24.
    QTest::newRow("a host of the adapter's network") << "192.168.1.50"
                                                     << "255.255.255.0" << true;
    QTest::newRow("the first host") << "192.168.1.1"
                                    << "255.255.255.0" << true;
    QTest::newRow("the adapter's own address") << "192.168.1.20"
                                               << "255.255.255.0" << false;
    QTest::newRow("the network address") << "192.168.1.0"
                                         << "255.255.255.0" << false;
    QTest::newRow("the broadcast address") << "192.168.1.255"
                                           << "255.255.255.0" << false;
    QTest::newRow("another network") << "10.0.0.7"
                                     << "255.0.0.0" << false;
    QTest::newRow("its own mask puts it in another network") << "192.168.1.50"
                                                             << "255.255.0.0" << false;
    QTest::newRow("a wider network of its own around the adapter's") << "192.168.7.50"
                                                                     << "255.255.0.0" << false;
}

void TestNwAddresses::reachableCamera()
{
    QFETCH(QString, cameraIp);
    QFETCH(QString, cameraMask);
    QFETCH(bool, reachable);
    QCOMPARE(ZrCGenTLControl::isReachable(host("192.168.1.20"), host("255.255.255.0"),
                                          host(qPrintable(cameraIp)), host(qPrintable(cameraMask))),
             reachable);
    // Reachable or not decides whether the automatic ForceIP sends: the adapter does not
    // exist here, so sending fails, and so does the look for a camera that needs nothing.
    ZrCGenTLControl control;
    const _ZrDeviceInfo info =
        record("192.168.1.20", "255.255.255.0", qPrintable(cameraIp), qPrintable(cameraMask));
    // A reachable camera needs no new address, so nothing is sent and the backend only looks for
    // it, failing with "does not answer at". An unreachable one makes it send through the missing
    // adapter, which fails with a different message.
    QVERIFY(!control.ForceIP_Automatic(info, "", "", ""));
    QCOMPARE(control.lastError().startsWith(QLatin1String("The camera does not answer at")),
             reachable);
}

// Two cases where the automatic ForceIP sends nothing: a camera already reachable, and address
// texts passed in. The second row's camera is outside the network, so only the given text keeps
// the backend from sending.
void TestNwAddresses::automaticForceIpSendsNothing_data()
{
    QTest::addColumn<QString>("cameraIp");
    QTest::addColumn<QString>("cameraMask");
    QTest::addColumn<QString>("text");
    QTest::newRow("camera already in the adapter's network") << "192.168.1.50"
                                                             << "255.255.255.0"
                                                             << "";
    QTest::newRow("address texts given") << "10.0.0.7"
                                         << "255.0.0.0"
                                         << "1.2.3.4";
}

void TestNwAddresses::automaticForceIpSendsNothing()
{
    QFETCH(QString, cameraIp);
    QFETCH(QString, cameraMask);
    QFETCH(QString, text);
    ZrCGenTLControl control;
    const _ZrDeviceInfo info =
        record("192.168.1.20", "255.255.255.0", qPrintable(cameraIp), qPrintable(cameraMask));
    // The adapter does not exist: anything sent would fail with its own message. Nothing
    // is, and no camera answers there either: no success.
    QVERIFY(!control.ForceIP_Automatic(info, text.toStdString(), "", ""));
    // The message names the camera's current address and the adapter, whichever row ran.
    QCOMPARE(control.lastError(),
             QStringLiteral("The camera does not answer at %1 on the adapter "
                            "no-such-adapter0. Refresh the camera list.")
                 .arg(cameraIp));
}

// Addresses the manual ForceIP must refuse however they sit in their /24: 0.x, loopback, both ends
// of the 224–239 multicast range, 240 and above, and the adapter's own 192.168.1.20.
void TestNwAddresses::manualForceIpRefusesAddress_data()
{
    QTest::addColumn<QString>("ip");
    // Each a host of its /24, so only the backend's own refusal of the address stops it.
    QTest::newRow("0.x.x.x") << "0.1.2.3";
    QTest::newRow("loopback") << "127.0.0.5";
    QTest::newRow("multicast, first") << "224.0.0.7";
    QTest::newRow("multicast, last") << "239.255.255.254";
    QTest::newRow("reserved") << "240.0.0.1";
    QTest::newRow("reserved, last host") << "255.255.255.254";
    QTest::newRow("the adapter's own address") << "192.168.1.20";
}

void TestNwAddresses::manualForceIpRefusesAddress()
{
    QFETCH(QString, ip);
    ZrCGenTLControl control;
    // The adapter does not exist: an address let through fails with what sending says.
    const _ZrDeviceInfo info = record("192.168.1.20", "255.255.255.0", "10.0.0.7", "255.0.0.0");
    // "Invalid IP" shows the address rule stopped the call. Had the address passed, sending
    // through the missing adapter would have reported something else.
    QVERIFY(!control.ForceIP_Manual(info, ip.toStdString(), "255.255.255.0", "0.0.0.0"));
    QCOMPARE(control.lastError(), QStringLiteral("Invalid IP"));
}

// One control runs several failing calls in turn. lastError must describe the latest one each
// time, not keep an earlier message.
void TestNwAddresses::failuresAreReported()
{
    ZrCGenTLControl control;
    // A camera in another network behind an adapter that cannot be opened.
    const _ZrDeviceInfo info = record("192.168.1.20", "255.255.255.0", "10.0.0.7", "255.0.0.0");
    QVERIFY(!control.ForceIP_Automatic(info, "", "", ""));
    QVERIFY(!control.lastError().isEmpty());
    QVERIFY(!control.ForceIP_Manual(info, "192.168.1.0", "255.255.255.0", "0.0.0.0"));
    QVERIFY(control.lastError().contains("192.168.1.0"));
    QVERIFY(!control.ForceIP_Manual(info, "192.168.1.20", "255.255.255.0",
                                    "0.0.0.0")); // the adapter's own
    QCOMPARE(control.lastError(), QStringLiteral("Invalid IP"));
    QVERIFY(!control.ForceIP_Manual(info, "224.0.0.7", "255.255.255.0", "0.0.0.0"));
    QCOMPARE(control.lastError(), QStringLiteral("Invalid IP")); // no host address
    QVERIFY(!control.ForceIP_Manual(info, "192.168.1.7", "255.255.0.255", "0.0.0.0"));
    QVERIFY(control.lastError().contains("255.255.0.255"));
    // A valid set passes every address rule and fails only at sending, so the message names the
    // adapter.
    QVERIFY(!control.ForceIP_Manual(info, "192.168.1.7", "255.255.255.0", "0.0.0.0"));
    QVERIFY(control.lastError().contains("no-such-adapter0"));
    // Persistent settings also go through the missing adapter and fail with a message.
    QVERIFY(!control.SetPersistentIPConfig(info, false, true, host("192.168.1.7"),
                                           host("255.255.255.0"), 0));
    QVERIFY(!control.lastError().isEmpty());
}

LUMIVEX_TEST_MAIN(TestNwAddresses)
#include "tst_nwaddresses.moc"
