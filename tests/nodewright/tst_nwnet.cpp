// Nodewright's network side against real peers inside network namespaces made by the
// test: Aravis's fake GigE Vision camera and our device simulator on the peer side of
// a veth pair, the code under test on the host side.

// GLib's headers name struct members "signals": they come before Qt's keywords.
#include <arv.h>

#include "testsupport.h"

#include "gevsimulator.h"
#include "netnstestbed.h"

#include "console/flashupdate.h"
#include "console/ipconsole.h"
#include "net/adaptor.h"
#include "net/frames.h"
#include "net/gigediscovery.h"
#include "net/gvcp.h"
#include "net/ipcontrol.h"
#include "net/rawsocket.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>
#include <time.h>
#include <utility>

namespace {

// Runs Qt Test cases for discovery, ForceIP, persistent-IP writes, control heartbeat, firmware
// update and console commands over a veth pair between two network namespaces that initTestCase
// creates. Code under test always runs through m_host->run so its sockets live in the host
// namespace. Peers (the Aravis fake camera and GevSimulator instances) are created and deleted
// through m_peer->run. Free helpers convert addresses between dotted text and host order, build
// simulator configurations keyed by the last MAC byte, and find discovered records by MAC or
// serial. PeerWire gives the tests raw frame access on the peer side for floods and forged
// discovery answers, and cleanup removes every simulator after each test.
unsigned host(const char *text) { return ntohl(inet_addr(text)); }

QString dotted(unsigned hostOrder)
{
    return QString::fromStdString(IpV4Address::toText(htonl(hostOrder)));
}

// Every simulator MAC is 02-5a-00-00-00-<last> and its serial is "SIM000" followed by last in
// decimal, so last = 1 gives "SIM0001" and last = 16 gives "SIM00016"; macNumber must stay in step
// with the MAC built here.
GevSimConfig simConfig(uint8_t last, const char *ip, const char *mask)
{
    GevSimConfig config;
    config.mac = {{0x02, 0x5a, 0x00, 0x00, 0x00, last}};
    config.ip = host(ip);
    config.mask = host(mask);
    config.serial = "SIM000" + std::to_string(last);
    return config;
}

// A simulator in 10.77.0.0/24 holding the persistent set 10.77.0.30/24, gateway 10.77.0.254.
GevSimConfig persistentConfig(uint8_t last, const char *ip)
{
    GevSimConfig config = simConfig(last, ip, "255.255.255.0");
    config.persistentIp = host("10.77.0.30");
    config.persistentMask = host("255.255.255.0");
    config.persistentGateway = host("10.77.0.254");
    return config;
}

// The same MAC as simConfig builds, as the 48-bit number that gevInfo.macAddress holds: last = 3
// gives 0x025a00000003.
uint64_t macNumber(uint8_t last) { return 0x025a00000000ull | last; }

// Returns a copy of the first record with that MAC, or nullopt when none matches; later duplicates
// are never seen.
std::optional<_ZrDeviceInfo> findRecord(const QList<_ZrDeviceInfo> &list, uint64_t mac)
{
    for (const _ZrDeviceInfo &info : list)
        if (info.gevInfo.macAddress == mac)
            return info;
    return std::nullopt;
}

// Finds a peer by its serial text, used for the fake camera "GV01", whose MAC the test does not
// choose.
std::optional<_ZrDeviceInfo> findSerial(const QList<_ZrDeviceInfo> &list, const char *serial)
{
    for (const _ZrDeviceInfo &info : list)
        if (qstrcmp(info.gevInfo.serialNumber, serial) == 0)
            return info;
    return std::nullopt;
}

// A packet socket on the peer side for frames of the test's own making. Open it on a
// thread that has joined the peer namespace.
class PeerWire
{
public:
    // Each step depends on the one before: a failed socket leaves m_fd at -1, and a failed bind
    // closes it and sets -1 again, so isOpen is false and no option is set. The setsockopt result
    // itself is not checked.
    PeerWire()
    {
        m_fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        // if_nametoindex resolves the name in the calling thread's namespace, which is why the
        // socket must be opened on the peer thread.
        address.sll_ifindex = int(if_nametoindex(NetnsTestbed::PeerInterface));
        if (m_fd >= 0
            && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        // What the peer side sends itself, floods included, would crowd out what comes in.
        const int on = 1;
        if (m_fd >= 0)
            setsockopt(m_fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on);
    }
    ~PeerWire()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // True when the whole frame went out.
    bool send(const Frame &frame) const
    {
        // A partial send counts as a failure; the flood loops add this bool to their counters, so
        // only whole frames are counted.
        return ::send(m_fd, frame.data(), frame.size(), 0) == ssize_t(frame.size());
    }
    // Waits up to waitMs for a frame that arrives from the host and passes the test.
    bool receive(int waitMs, const std::function<bool(const uint8_t *, size_t)> &test) const
    {
        // Polls in 20 ms slices, so the deadline is checked at least every 20 ms even when nothing
        // arrives. The 65536-byte buffer holds the largest frame the raised MTU in the flood test
        // allows.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        std::vector<uint8_t> buffer(65536);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            sockaddr_ll from{};
            socklen_t fromLen = sizeof from;
            const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr *>(&from), &fromLen);
            // Outgoing frames are skipped here as well, and any frame the test rejects is dropped
            // while the wait goes on.
            if (got > 0 && from.sll_pkttype != PACKET_OUTGOING && test(buffer.data(), size_t(got)))
                return true;
        }
        return false;
    }
    // Waits up to 3 s for the host's DISCOVERY; gives it and the host's MAC.
    bool awaitDiscovery(NetFrame::UdpView &discovery, uint8_t hostMac[6]) const
    {
        // Any UDP frame to the GVCP port is taken as the DISCOVERY. The host's MAC is the Ethernet
        // source, bytes 6 to 11 of the frame. parseUdp may fill the view for rejected frames too,
        // but the next frame overwrites it.
        return receive(3000, [&](const uint8_t *frame, size_t len) {
            if (!NetFrame::parseUdp(frame, len, discovery)
                || discovery.destinationPort != NetFrame::GvcpPort)
                return false;
            std::memcpy(hostMac, frame + 6, 6);
            return true;
        });
    }

private:
    int m_fd = -1;
};

// Ethernet addresses for the streamed frames that the flood test builds by hand, peer as source
// and host as destination.
const uint8_t HostMacBytes[6] = {0x02, 0x4e, 0x57, 0x00, 0x00, 0x01};
const uint8_t PeerMacBytes[6] = {0x02, 0x4e, 0x57, 0x00, 0x00, 0x02};

// Peak resident memory of this process in kilobytes; resetPeak() starts it again from
// what is resident now.
long peakResidentKb()
{
    // Returns -1 when the file cannot be read or has no VmHWM line. A line "VmHWM:   1234 kB"
    // gives mid(6) = "   1234 kB", which is trimmed and split to give 1234.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Processor time the calling thread has used.
std::chrono::milliseconds threadProcessorTime()
{
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so both readings must come from the
    // same thread; discoverOnTheAdapter takes them inside the host thread's lambda. Nanoseconds
    // are truncated to whole milliseconds.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::milliseconds(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // True only when the file opened and the single byte went out; a false result leaves the peak
    // as it was, which the flood test reports in its message.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A DISCOVERY_ACK of a camera that does not exist, with the given MAC, to the host or,
// without its MAC, to everyone; `padding` zero bytes follow the answer.
Frame forgedAcknowledge(const uint8_t mac[6], const NetFrame::UdpView &discovery,
                        const uint8_t *hostMac, size_t padding = 0)
{
    // The buffer is an 8-byte GVCP header, the acknowledge payload and then the padding, all zero
    // to start, so every field that is not written below stays zero.
    std::vector<uint8_t> ack(8 + NetFrame::DiscoveryAckPayloadSize + padding, 0);
    // Answer code at byte 2; the status at bytes 0 and 1 stays zero.
    NetFrame::writeBe16(ack.data() + 2, 0x0003);
    NetFrame::writeBe16(ack.data() + 4, uint16_t(NetFrame::DiscoveryAckPayloadSize));
    // The acknowledge id is the constant from net/frames.h, not a value read from the captured
    // request.
    NetFrame::writeBe16(ack.data() + 6, NetFrame::DiscoveryRequestId);
    // Each forged camera carries its own MAC inside the payload as well as in the Ethernet header,
    // so each one counts as a separate device.
    std::memcpy(ack.data() + 8 + 10, mac, 6);
    std::memcpy(ack.data() + 8 + 104, "FORGED", 6);
    return NetFrame::buildUdpFrame(mac, inet_addr("10.77.0.99"), NetFrame::GvcpPort,
                                   discovery.sourcePort, ack.data(), ack.size(),
                                   hostMac ? discovery.sourceIp : 0xffffffffu, hostMac);
}

} // namespace

class TestNwNet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void adapterOfTheNamespace();
    void discoveryFindsBothPeers();
    void cameraWithTheAdaptersAddressIsListed();
    void discoveryEndsOnTimeUnderAFlood_data();
    void discoveryEndsOnTimeUnderAFlood();
    void discoveryKeepsAtMostTheCap();
    void forceIp_data();
    void forceIp();
    void forceIpKeepingTheAddress_data();
    void forceIpKeepingTheAddress();
    void automaticForceIpMovesAnUnusableAddress_data();
    void automaticForceIpMovesAnUnusableAddress();
    void automaticForceIpSkipsTakenAddress();
    void automaticForceIpNeedsAnAnswer();
    void manualForceIpProbesTheAddress_data();
    void manualForceIpProbesTheAddress();
    void forceIpProbeFindsEveryHolder_data();
    void forceIpProbeFindsEveryHolder();
    void configureRefusesAnotherDevice();
    void persistentIpAppliedAfterReboot();
    void persistentIpOnTheFakeCamera();
    void failedAddressWriteLeavesConfigurationAlone();
    void failedWriteWritesBackTheOldSetting_data();
    void failedWriteWritesBackTheOldSetting();
    void unreadValuesAreMarked();
    void missingCapabilityIsReported();
    void heartbeatKeepsControlOfTheFakeCamera();
    void firmwareUpdateOfTheSimulator();
    void consoleWritesPersistentSet_data();
    void consoleWritesPersistentSet();

private:
    GevSimulator *startSimulator(const GevSimConfig &config);
    QList<_ZrDeviceInfo> discover();
    // One discovery on the host's adapter; how long it took, and the processor time it
    // spent when `processorTime` is given.
    std::chrono::milliseconds discoverOnTheAdapter(
        gige_discovery &discovery, int *result, std::chrono::milliseconds *processorTime = nullptr);
    std::unique_ptr<PeerWire> openPeerWire();
    // Sets the MTU of both ends of the link.
    bool setMtu(int mtu);

    // Creates the two namespaces and the veth pair between them; removed in cleanupTestCase.
    NetnsTestbed m_bed;
    // Threads that have joined the host and peer namespaces; every call that opens sockets goes
    // through run() on one of them.
    std::unique_ptr<NamespaceThread> m_host;
    std::unique_ptr<NamespaceThread> m_peer;
    // Lives from initTestCase to cleanupTestCase, so it is present in every test's discovery at
    // 10.77.0.2.
    ArvGvFakeCamera *m_fake = nullptr;
    // Owned here and deleted on the peer thread in cleanup; a test that deletes one early must
    // erase it too, or it would be deleted twice.
    std::vector<GevSimulator *> m_simulators;
    // Shared by all tests and disconnected after each one.
    ZrCGenTLControl m_control;
};

void TestNwNet::initTestCase()
{
    QString error;
    QVERIFY2(m_bed.create(QStringLiteral("10.77.0.1/24"), QStringLiteral("10.77.0.2/24"), &error),
             qPrintable(error));
    m_host = std::make_unique<NamespaceThread>(m_bed.hostNamespace());
    m_peer = std::make_unique<NamespaceThread>(m_bed.peerNamespace());
    QVERIFY2(m_host->isReady(), qPrintable(m_host->error()));
    QVERIFY2(m_peer->isReady(), qPrintable(m_peer->error()));
    bool running = false;
    // The fake camera is created on the peer thread so that it binds to the peer interface and
    // answers at 10.77.0.2.
    m_peer->run([&] {
        m_fake = arv_gv_fake_camera_new_full(NetnsTestbed::PeerInterface, "GV01", nullptr);
        running = m_fake && arv_gv_fake_camera_is_running(m_fake);
    });
    QVERIFY2(running, "the fake camera does not run");
}

void TestNwNet::cleanupTestCase()
{
    if (m_peer && m_fake)
        m_peer->run([&] { g_object_unref(m_fake); });
    m_fake = nullptr;
    // The threads are reset before the namespaces are removed.
    m_host.reset();
    m_peer.reset();
    m_bed.remove();
}

void TestNwNet::cleanup()
{
    // Runs even when a test never connected, so no control is left over for the next test.
    m_host->run([&] { m_control.DisconnectDevice(); });
    // Simulators are deleted on the peer thread where they were made; the pointers are then
    // dropped.
    m_peer->run([&] {
        for (GevSimulator *simulator : m_simulators)
            delete simulator;
    });
    m_simulators.clear();
}

GevSimulator *TestNwNet::startSimulator(const GevSimConfig &config)
{
    GevSimulator *simulator = nullptr;
    // The simulator is recorded even if it failed to start; only discoveryFindsBothPeers checks
    // isRunning, and the others fail later when no record is found.
    m_peer->run([&] { simulator = new GevSimulator(NetnsTestbed::PeerInterface, config); });
    m_simulators.push_back(simulator);
    return simulator;
}

QList<_ZrDeviceInfo> TestNwNet::discover()
{
    QList<_ZrDeviceInfo> list;
    bool ok = false;
    // A failed update only warns; the list may then be empty, and the callers fail when findRecord
    // or findSerial returns nullopt.
    m_host->run([&] { ok = m_control.UpdateDeviceList(list); });
    if (!ok)
        qWarning("%s", qPrintable(m_control.lastError()));
    return list;
}

std::chrono::milliseconds TestNwNet::discoverOnTheAdapter(gige_discovery &discovery, int *result,
                                                          std::chrono::milliseconds *processorTime)
{
    // The wall time includes handing the work to the host thread; the processor time covers only
    // processing() on that thread.
    const auto start = std::chrono::steady_clock::now();
    m_host->run([&] {
        // The adapter is looked up by name inside the host namespace, where the veth end lives.
        Adaptor adaptor = Adaptor::byName(NetnsTestbed::HostInterface);
        const auto processorStart = threadProcessorTime();
        *result = discovery.processing(adaptor);
        if (processorTime)
            *processorTime = threadProcessorTime() - processorStart;
    });
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - start);
}

std::unique_ptr<PeerWire> TestNwNet::openPeerWire()
{
    std::unique_ptr<PeerWire> wire;
    m_peer->run([&] { wire = std::make_unique<PeerWire>(); });
    return wire;
}

bool TestNwNet::setMtu(int mtu)
{
    const QString value = QString::number(mtu);
    // The host end is set first; because of the && a failure there leaves the peer end untouched.
    return NetnsTestbed::ip({"-n", m_bed.hostNamespace(), "link", "set",
                             NetnsTestbed::HostInterface, "mtu", value})
        && NetnsTestbed::ip({"-n", m_bed.peerNamespace(), "link", "set",
                             NetnsTestbed::PeerInterface, "mtu", value});
}

void TestNwNet::adapterOfTheNamespace()
{
    // Beside the veth: a tunnel (not Ethernet) that is up, and an Ethernet pair that is
    // down, both with IPv4 addresses.
    const QString ns = m_bed.hostNamespace();
    QString error;
    // Each step must succeed; the expected list keeps only the veth, so the up tunnel (not
    // Ethernet), the down veth end and the loopback are all left out.
    for (const QStringList &step : QList<QStringList>{
             {"-n", ns, "tuntap", "add", "nwtun0", "mode", "tun"},
             {"-n", ns, "addr", "add", "10.78.0.1/24", "dev", "nwtun0"},
             {"-n", ns, "link", "set", "nwtun0", "up"},
             {"-n", ns, "link", "add", "nwdown0", "type", "veth", "peer", "name", "nwdown1"},
             {"-n", ns, "addr", "add", "10.79.0.1/24", "dev", "nwdown0"}})
        QVERIFY2(NetnsTestbed::ip(step, &error), qPrintable(error));
    std::vector<Adaptor> adaptors;
    m_host->run([&] { adaptors = Adaptor::list(); });
    QCOMPARE(int(adaptors.size()), 1); // the loopback is left out
    QCOMPARE(QString::fromStdString(adaptors[0].getName()),
             QString::fromLatin1(NetnsTestbed::HostInterface));
    QCOMPARE(QString::fromStdString(adaptors[0].getIp()), QStringLiteral("10.77.0.1"));
    QCOMPARE(QString::fromStdString(adaptors[0].getNetmask()), QStringLiteral("255.255.255.0"));
    QCOMPARE(QString::fromStdString(adaptors[0].getMac()),
             QString::fromLatin1(NetnsTestbed::HostMac).toUpper());
    NetnsTestbed::ip({"-n", ns, "link", "delete", "nwtun0"});
    // Deleting one end of the veth pair removes its peer nwdown1 as well.
    NetnsTestbed::ip({"-n", ns, "link", "delete", "nwdown0"});
}

void TestNwNet::discoveryFindsBothPeers()
{
    GevSimConfig config = simConfig(1, "10.77.0.10", "255.255.255.0");
    config.gateway = host("10.77.0.254");
    GevSimulator *simulator = startSimulator(config);
    QVERIFY2(simulator->isRunning(), simulator->error().c_str());

    const QList<_ZrDeviceInfo> list = discover();
    // Two peers: this simulator and the fake camera.
    QCOMPARE(list.size(), 2);

    const auto sim = findRecord(list, macNumber(1));
    QVERIFY(sim);
    // The display name joins the model with the MAC in lower case and dashes, while adapterMac
    // below is compared in upper case.
    QCOMPARE(QString::fromUtf8(sim->gevInfo.displayName),
             QStringLiteral("SIM-100 : 02-5a-00-00-00-01"));
    QCOMPARE(QString::fromUtf8(sim->gevInfo.manufacturerName), QStringLiteral("Simulated Devices"));
    QCOMPARE(QString::fromUtf8(sim->gevInfo.serialNumber), QStringLiteral("SIM0001"));
    QCOMPARE(QString::fromUtf8(sim->gevInfo.userDefinedName), QStringLiteral("bench"));
    QCOMPARE(QString::fromUtf8(sim->gevInfo.deviceVersion), QStringLiteral("1.0.0"));
    QCOMPARE(dotted(sim->gevInfo.currentIp), QStringLiteral("10.77.0.10"));
    QCOMPARE(dotted(sim->gevInfo.currentSubnetMask), QStringLiteral("255.255.255.0"));
    QCOMPARE(dotted(sim->gevInfo.currentGateway), QStringLiteral("10.77.0.254"));
    // currentIpConfig and supportedIpConfig are the raw words the simulator reports.
    QCOMPARE(sim->gevInfo.currentIpConfig, 5u);
    QCOMPARE(sim->gevInfo.supportedIpConfig, 7u);
    QCOMPARE(QString::fromUtf8(sim->adapterName), QString::fromLatin1(NetnsTestbed::HostInterface));
    QCOMPARE(QString::fromUtf8(sim->adapterIp), QStringLiteral("10.77.0.1"));
    QCOMPARE(QString::fromUtf8(sim->adapterMask), QStringLiteral("255.255.255.0"));
    QCOMPARE(QString::fromUtf8(sim->adapterMac),
             QString::fromLatin1(NetnsTestbed::HostMac).toUpper());

    const auto fake = findSerial(list, "GV01");
    QVERIFY(fake);
    QCOMPARE(dotted(fake->gevInfo.currentIp), QStringLiteral("10.77.0.2"));
    // Only checks that the model name is not empty.
    QVERIFY(QByteArray(fake->gevInfo.modelName).size() > 0);
    QCOMPARE(QString::fromUtf8(fake->adapterName),
             QString::fromLatin1(NetnsTestbed::HostInterface));
}

void TestNwNet::cameraWithTheAdaptersAddressIsListed()
{
    // The very clash ForceIP repairs: a camera using the adapter's own address.
    startSimulator(simConfig(2, "10.77.0.1", "255.255.255.0"));
    const QList<_ZrDeviceInfo> list = discover();
    // An answer from the adapter's own address must still be kept in the list.
    const auto clash = findRecord(list, macNumber(2));
    QVERIFY(clash);
    QCOMPARE(dotted(clash->gevInfo.currentIp), QStringLiteral("10.77.0.1"));
}

void TestNwNet::discoveryEndsOnTimeUnderAFlood_data()
{
    QTest::addColumn<bool>("floodHeldPort");
    // The kernel keeps these frames from the program: they cost it nothing, and an answer
    // that comes late among them is not crowded out.
    QTest::newRow("unrelated frames") << false;
    // These reach the program faster than it can take them: the wait still ends on time.
    QTest::newRow("and forged answers to the held port") << true;
}

void TestNwNet::discoveryEndsOnTimeUnderAFlood()
{
    QFETCH(bool, floodHeldPort);
    // A camera streaming to the host on the same link: full frames to another port, as
    // fast as two threads can send them, for at most 6 s or 3 million frames.
    const std::unique_ptr<PeerWire> wire = openPeerWire();
    QVERIFY(wire->isOpen());
    const std::vector<uint8_t> payload(1400, 0x5a);
    const Frame frame =
        NetFrame::buildUdpFrame(PeerMacBytes, inet_addr("10.77.0.2"), 20202, 50010, payload.data(),
                                payload.size(), inet_addr("10.77.0.1"), HostMacBytes);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::atomic<int> flooding{0}; // threads whose first frame went out
    // The 6 s deadline and the 3 million frame cap end the flood even if the discovery never
    // returns.
    const auto floodEnds = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    auto flood = [&] {
        bool first = true;
        while (!stop && sent < 3000000 && std::chrono::steady_clock::now() < floodEnds) {
            sent += wire->send(frame);
            // std::exchange returns the old value, so each thread increments flooding exactly
            // once, after its first send.
            if (std::exchange(first, false))
                ++flooding;
        }
    };
    // A camera that answers 300 ms into the wait; then forged answers of 256 cameras
    // that do not exist, over and over from three threads, until the discovery is over.
    // They go to everyone, as a camera may answer, in frames as large as the link takes
    // (its MTU raised for the test): checking one costs the program more than sending
    // one costs the peer, so that the program falls behind on any machine.
    QVERIFY(setMtu(65000));
    const uint8_t lateMac[6] = {0x02, 0x66, 0xff, 0x00, 0x00, 0x01};
    std::atomic<long> forged{0};
    std::thread answerer([&] {
        // Ahead of the machine's other work, as are the threads started here, so that busy
        // neighbours neither hold the answers back nor leave a gap in which the program
        // could catch up.
        setpriority(PRIO_PROCESS, gettid(), -10);
        NetFrame::UdpView discovery;
        uint8_t hostMac[6] = {};
        // If no DISCOVERY arrives within 3 s the thread ends, and the check for lateMac fails.
        if (!wire->awaitDiscovery(discovery, hostMac))
            return;
        const auto seen = std::chrono::steady_clock::now();
        // Made before the late answer, so that they follow it on time.
        std::vector<Frame> answers;
        // The 256 forged answers are built only in the held-port row, before the sleep, so
        // building them does not delay the late answer.
        for (int i = 0; floodHeldPort && i < 256; ++i) {
            const uint8_t mac[6] = {0x02, 0x67, 0x00, 0x00, 0x00, uint8_t(i)};
            answers.push_back(forgedAcknowledge(mac, discovery, nullptr, 64000));
        }
        // The late answer goes out 300 ms after the DISCOVERY was seen, and it must still appear
        // in cameraList.
        std::this_thread::sleep_until(seen + std::chrono::milliseconds(300));
        wire->send(forgedAcknowledge(lateMac, discovery, hostMac));
        if (!floodHeldPort)
            return;
        // The forged flood starts 100 ms after the late answer; this thread and two more send
        // answers[i % 256] round and round until stop is set or floodEnds passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto forge = [&] {
            for (size_t i = 0; !stop && std::chrono::steady_clock::now() < floodEnds; ++i)
                forged += wire->send(answers[i % answers.size()]);
        };
        std::thread second(forge), third(forge);
        forge();
        second.join();
        third.join();
    });
    // The peak is reset before the flood threads start, so before and after bracket the flood and
    // the discovery; if the reset fails, before is the lifetime peak and the rise looks smaller.
    const bool resettable = resetPeak();
    const long before = peakResidentKb();
    std::thread first(flood), second(flood);
    // The stream runs before the discovery starts.
    const bool streaming = QTest::qWaitFor([&] { return flooding == 2; }, 5000);

    gige_discovery discovery;
    int result = -1;
    std::chrono::milliseconds processorTime{0};
    const auto took = discoverOnTheAdapter(discovery, &result, &processorTime);
    const long after = peakResidentKb();
    // stop is set only after the discovery returns, so the flood covers the whole wait.
    stop = true;
    first.join();
    second.join();
    answerer.join();
    // All threads are joined and the MTU is restored before the checks below, which return early
    // on failure.
    QVERIFY(setMtu(1500));

    QVERIFY2(streaming, "the stream did not start");
    QCOMPARE(result, 0);
    // At least 10000 streamed frames show the flood was real; the wait must end within 2500 ms and
    // still list the late camera.
    QVERIFY2(sent > 10000, qPrintable(QStringLiteral("only %1 frames were sent").arg(sent.load())));
    QVERIFY2(took < std::chrono::milliseconds(2500),
             qPrintable(QStringLiteral("took %1 ms").arg(took.count())));
    QVERIFY(std::any_of(discovery.cameraList.begin(), discovery.cameraList.end(),
                        [&](const GigE_Camera_Info &camera) {
                            return std::memcmp(camera.macBytes, lateMac, 6) == 0;
                        }));
    // The held-port row must have forged more than 1000 answers; the unrelated row must spend
    // under 50 ms of the host thread's processor time.
    if (floodHeldPort)
        QVERIFY2(forged > 1000,
                 qPrintable(QStringLiteral("only %1 answers were forged").arg(forged.load())));
    else
        QVERIFY2(processorTime < std::chrono::milliseconds(50),
                 qPrintable(QStringLiteral("the wait used %1 ms of processor time")
                                .arg(processorTime.count())));
    QVERIFY(before > 0 && after > 0);
    // The peak may rise by less than 64 * 1024 kB, i.e. 64 MiB.
    QVERIFY2(after - before < 64 * 1024,
             qPrintable(QStringLiteral("peak memory rose by %1 kB (peak %2)")
                            .arg(after - before)
                            .arg(resettable ? "reset" : "not reset")));
}

void TestNwNet::discoveryKeepsAtMostTheCap()
{
    // Anything on the link can answer a broadcast: 3000 forged cameras, each answering twice.
    const std::unique_ptr<PeerWire> wire = openPeerWire();
    QVERIFY(wire->isOpen());
    std::atomic<int> forged{0};
    std::thread answerer([&] {
        NetFrame::UdpView discovery;
        uint8_t hostMac[6] = {};
        if (!wire->awaitDiscovery(discovery, hostMac))
            return;
        for (int i = 0; i < 3000; ++i) {
            // MACs 02-66-00-00-hi-lo with i split over two bytes: i = 300 gives 0x01, 0x2c, so all
            // 3000 MACs differ.
            const uint8_t mac[6] = {0x02, 0x66, 0x00, 0x00, uint8_t(i >> 8), uint8_t(i)};
            const Frame ack = forgedAcknowledge(mac, discovery, hostMac);
            // Each answer is sent twice, unicast to the host, to test that duplicates are not kept
            // twice.
            wire->send(ack);
            wire->send(ack);
            forged += 2;
            // A 1 ms pause after every 50 cameras, i.e. every 100 frames.
            if (i % 50 == 49)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(1)); // within what the host takes in
        }
    });
    gige_discovery discovery;
    int result = -1;
    const auto took = discoverOnTheAdapter(discovery, &result);
    answerer.join();

    QCOMPARE(result, 0);
    QCOMPARE(forged.load(), 6000);
    // The list stops at MaxAnswers, the answers beyond it are counted as dropped, and the set of
    // (MAC, sender) pairs shows that no entry repeats.
    QCOMPARE(discovery.cameraList.size(), gige_discovery::MaxAnswers);
    QVERIFY(discovery.droppedAnswers() > 0);
    std::set<std::pair<std::string, std::string>> distinct;
    for (const GigE_Camera_Info &camera : discovery.cameraList)
        distinct.insert({camera.macText, camera.senderIp});
    QCOMPARE(distinct.size(), discovery.cameraList.size());
    QVERIFY(took < std::chrono::milliseconds(2500));
}

void TestNwNet::forceIp_data()
{
    QTest::addColumn<int>("peer");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("newAddress");
    // The row values are matched by number in forceIp: 0 is the acknowledging simulator, 1 the
    // silent one, 2 the fake camera.
    enum { Acknowledging, Silent, Fake };
    QTest::newRow("automatic, acknowledged") << int(Acknowledging) << true << true << "10.77.0.133";
    QTest::newRow("manual, acknowledged") << int(Acknowledging) << false << true << "10.77.0.60";
    QTest::newRow("no acknowledge, but found at the new address")
        << int(Silent) << false << true << "10.77.0.61";
    QTest::newRow("camera that ignores FORCEIP") << int(Fake) << false << false << "10.77.0.62";
}

void TestNwNet::forceIp()
{
    QFETCH(int, peer);
    QFETCH(bool, automatic);
    QFETCH(bool, succeeds);
    QFETCH(QString, newAddress);
    if (peer != 2) {
        GevSimConfig config = simConfig(3, "192.168.200.5", "255.255.255.0");
        config.acknowledgeForceIp = peer == 0;
        startSimulator(config);
    }
    const QList<_ZrDeviceInfo> before = discover();
    const auto found = peer == 2 ? findSerial(before, "GV01") : findRecord(before, macNumber(3));
    QVERIFY(found);
    _ZrDeviceInfo record = *found;

    bool ok = false;
    m_host->run([&] {
        ok = automatic ? m_control.ForceIP_Automatic(record, "", "", "")
                       : m_control.ForceIP_Manual(record, newAddress.toStdString(), "255.255.255.0",
                                                  "192.168.200.1");
    });
    QCOMPARE(ok, succeeds);
    // A failed ForceIP must leave an error text; nothing more is checked.
    if (!succeeds) {
        QVERIFY(!m_control.lastError().isEmpty());
        return;
    }
    if (automatic) {
        // Reads the device information again into record.gevInfo and checks that the automatic
        // address took effect.
        QVERIFY(m_control.GetDevInfo(record.gevInfo));
        QCOMPARE(dotted(record.gevInfo.currentIp), newAddress);
        QCOMPARE(dotted(record.gevInfo.currentSubnetMask), QStringLiteral("255.255.255.0"));
    }
    const auto after = findRecord(discover(), macNumber(3));
    QVERIFY(after);
    QCOMPARE(dotted(after->gevInfo.currentIp), newAddress);
    // The kept gateway lies outside the new network: it went out as "none".
    QCOMPARE(dotted(after->gevInfo.currentGateway), QStringLiteral("0.0.0.0"));
    // Reachable over GVCP at its new address.
    unsigned model = 0;
    int result = -1;
    m_host->run([&] {
        // Camera takes the address in network order, hence htonl(host(...)); the capability read
        // must give the same 7 that discovery reported.
        Camera camera(htonl(host(qPrintable(newAddress))), Gvcp::Port);
        result = camera.readreg(Gvcp::RegIpConfigCapability, &model);
    });
    QCOMPARE(result, 0);
    QCOMPARE(model, 7u);
}

void TestNwNet::forceIpKeepingTheAddress_data()
{
    QTest::addColumn<int>("peer");
    QTest::addColumn<bool>("changeMask"); // else the gateway
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("refusal"); // a part of the error
    // Numbered in this order: 0 is the fake camera, 1 the simulator that ignores FORCEIP, 2 the
    // silent simulator that takes it.
    enum { Fake, Ignoring, Silent };
    // No acknowledge in any row: success needs the new values in a new answer.
    const QString notTaken = QStringLiteral("did not take");
    // The fake camera uses its host's address, and the host answers ARP for it with a
    // MAC other than the camera's: nothing is sent to an address another device holds.
    QTest::newRow("fake camera, new mask")
        << int(Fake) << true << false
        << "Another device (02-4E-57-00-00-02) answers at 10.77.0.2";
    QTest::newRow("camera that ignores FORCEIP, new mask")
        << int(Ignoring) << true << false << notTaken;
    QTest::newRow("camera that ignores FORCEIP, new gateway")
        << int(Ignoring) << false << false << notTaken;
    QTest::newRow("silent camera that takes the new mask")
        << int(Silent) << true << true << QString();
    QTest::newRow("silent camera that takes the new gateway")
        << int(Silent) << false << true << QString();
}

void TestNwNet::forceIpKeepingTheAddress()
{
    QFETCH(int, peer);
    QFETCH(bool, changeMask);
    QFETCH(bool, succeeds);
    QFETCH(QString, refusal);
    // No simulator acknowledges; only the silent one (peer 2) takes the new values.
    if (peer != 0) {
        GevSimConfig config = simConfig(10, "10.77.0.20", "255.255.255.0");
        config.acknowledgeForceIp = false;
        config.takeForceIp = peer == 2;
        startSimulator(config);
    }
    const QList<_ZrDeviceInfo> list = discover();
    const auto found = peer == 0 ? findSerial(list, "GV01") : findRecord(list, macNumber(10));
    QVERIFY(found);
    const _ZR_GEV_DEVICE_INFO &gev = found->gevInfo;
    const QString mask = changeMask ? QStringLiteral("255.255.0.0") : dotted(gev.currentSubnetMask);
    const QString gateway = changeMask ? dotted(gev.currentGateway) : QStringLiteral("10.77.0.254");
    // Makes sure the asked value differs from the current one, so no row can pass without a
    // change.
    QVERIFY(gev.currentSubnetMask != host("255.255.0.0")
            && gev.currentGateway != host("10.77.0.254"));

    // Starts at the opposite of the expected result, so a lambda that never set it fails the
    // comparison.
    bool ok = !succeeds;
    m_host->run([&] {
        ok = m_control.ForceIP_Manual(*found, dotted(gev.currentIp).toStdString(),
                                      mask.toStdString(), gateway.toStdString());
    });
    QCOMPARE(ok, succeeds);
    // The error text is empty exactly when the ForceIP succeeds.
    QVERIFY2(m_control.lastError().isEmpty() == succeeds, qPrintable(m_control.lastError()));
    if (!succeeds)
        QVERIFY2(m_control.lastError().contains(refusal), qPrintable(m_control.lastError()));
    const auto after =
        peer == 0 ? findSerial(discover(), "GV01") : findRecord(discover(), macNumber(10));
    QVERIFY(after);
    // The address never changes; a fresh discovery shows both new values only in the rows that
    // succeed.
    QCOMPARE(dotted(after->gevInfo.currentIp), dotted(gev.currentIp));
    QCOMPARE(dotted(after->gevInfo.currentSubnetMask) == mask
                 && dotted(after->gevInfo.currentGateway) == gateway,
             succeeds);
}

void TestNwNet::automaticForceIpMovesAnUnusableAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("forceIps");
    // Behind the adapter 10.77.0.1/24.
    QTest::newRow("the adapter's own address") << "10.77.0.1"
                                               << "10.77.0.133" << 1;
    QTest::newRow("the network address") << "10.77.0.0"
                                         << "10.77.0.133" << 1;
    QTest::newRow("the broadcast address") << "10.77.0.255"
                                           << "10.77.0.133" << 1;
    QTest::newRow("a host of the network") << "10.77.0.21"
                                           << "10.77.0.21" << 0;
}

void TestNwNet::automaticForceIpMovesAnUnusableAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, after);
    QFETCH(int, forceIps);
    GevSimulator *simulator = startSimulator(simConfig(11, qPrintable(address), "255.255.255.0"));
    const auto found = findRecord(discover(), macNumber(11));
    QVERIFY(found);
    bool ok = false;
    m_host->run([&] { ok = m_control.ForceIP_Automatic(*found, "", "", ""); });
    QVERIFY2(ok, qPrintable(m_control.lastError()));
    // Checks the address the control reports in newIp, the simulator's own address and how many
    // FORCEIPs the simulator received.
    QCOMPARE(QString::fromStdString(m_control.newIp), after);
    QCOMPARE(dotted(simulator->currentIp()), after);
    QCOMPARE(simulator->forceIpCount(), forceIps);
}

void TestNwNet::automaticForceIpSkipsTakenAddress()
{
    startSimulator(simConfig(4, "10.77.0.133", "255.255.255.0"));
    startSimulator(simConfig(5, "192.168.200.6", "255.255.255.0"));
    const auto found = findRecord(discover(), macNumber(5));
    QVERIFY(found);
    _ZrDeviceInfo record = *found;
    bool ok = false;
    m_host->run([&] { ok = m_control.ForceIP_Automatic(record, "", "", ""); });
    QVERIFY2(ok, qPrintable(m_control.lastError()));
    QCOMPARE(QString::fromStdString(m_control.newIp), QStringLiteral("10.77.0.134"));
    // Indexes follow the order of startSimulator calls: [0] is MAC 4, [1] is MAC 5.
    QCOMPARE(dotted(m_simulators[1]->currentIp()), QStringLiteral("10.77.0.134"));
    QCOMPARE(dotted(m_simulators[0]->currentIp()), QStringLiteral("10.77.0.133"));
}

void TestNwNet::automaticForceIpNeedsAnAnswer()
{
    // Listed in the adapter's network, then silent: nothing needs sending, yet the
    // camera is not there.
    GevSimulator *simulator = startSimulator(simConfig(13, "10.77.0.23", "255.255.255.0"));
    const auto found = findRecord(discover(), macNumber(13));
    QVERIFY(found);
    // Deleted on the peer thread and erased from m_simulators, so cleanup does not delete it
    // again.
    m_peer->run([&] { delete simulator; });
    m_simulators.erase(std::find(m_simulators.begin(), m_simulators.end(), simulator));
    bool ok = true;
    // The listed address is already usable, so no FORCEIP is needed, yet the camera must answer at
    // it for the call to succeed.
    m_host->run([&] { ok = m_control.ForceIP_Automatic(*found, "", "", ""); });
    QVERIFY(!ok);
    QCOMPARE(m_control.lastError(),
             QStringLiteral("The camera does not answer at 10.77.0.23 on "
                            "the adapter nwh0. Refresh the camera list."));
}

void TestNwNet::manualForceIpProbesTheAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("error"); // empty: the ForceIP goes out
    const QString choose = QStringLiteral(": choose an address no other device uses.");
    // The holder's MAC ends in 0E, i.e. simulator 14, the "other" one started in the test.
    QTest::newRow("another camera's address")
        << "10.77.0.31"
        << "255.255.255.0"
        << "Another device (02-5A-00-00-00-0E) answers at 10.77.0.31" + choose;
    QTest::newRow("the peer host's address")
        << "10.77.0.2"
        << "255.255.255.0"
        << "Another device (02-4E-57-00-00-02) answers at 10.77.0.2" + choose;
    // The camera itself answering for its own address is no clash.
    QTest::newRow("the camera's own address, new mask") << "10.77.0.33"
                                                        << "255.255.0.0" << QString();
    QTest::newRow("a free address") << "10.77.0.32"
                                    << "255.255.255.0" << QString();
}

void TestNwNet::manualForceIpProbesTheAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, error);
    GevSimulator *other = startSimulator(simConfig(14, "10.77.0.31", "255.255.255.0"));
    GevSimulator *chosen = startSimulator(simConfig(15, "10.77.0.33", "255.255.255.0"));
    const auto found = findRecord(discover(), macNumber(15));
    QVERIFY(found);

    bool ok = false;
    m_host->run([&] {
        ok = m_control.ForceIP_Manual(*found, address.toStdString(), mask.toStdString(),
                                      "0.0.0.0");
    });
    // The exact error text must match, and the call succeeds only when the text is empty.
    QCOMPARE(m_control.lastError(), error);
    QCOMPARE(ok, error.isEmpty());
    // A refused address sends no FORCEIP at all.
    QCOMPARE(chosen->forceIpCount(), error.isEmpty() ? 1 : 0);
    QCOMPARE(other->forceIpCount(), 0);
    QCOMPARE(dotted(chosen->currentIp()),
             error.isEmpty() ? address : QStringLiteral("10.77.0.33"));
    QCOMPARE(dotted(other->currentIp()), QStringLiteral("10.77.0.31"));
}

// Who holds the address a manual ForceIP asks for.
enum ProbedHolder { StrictHost, LooseHost, LateCamera, SecondaryAddress, OtherAdapter, Nobody };

void TestNwNet::forceIpProbeFindsEveryHolder_data()
{
    QTest::addColumn<int>("holder");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error"); // empty: the ForceIP goes out

    const QString choose = QStringLiteral(": choose an address no other device uses.");
    // A host outside the adapter's network without a route back does not answer a
    // request that names the adapter's address as sender.
    QTest::newRow("host outside the subnet, strict reverse-path check")
        << int(StrictHost) << "192.168.77.5"
        << "Another device (02-4E-57-00-00-03) answers at 192.168.77.5" + choose;
    QTest::newRow("host outside the subnet, loose reverse-path check")
        << int(LooseHost) << "192.168.77.5"
        << "Another device (02-4E-57-00-00-03) answers at 192.168.77.5" + choose;
    // The MAC ending in 13 is simulator 19, which delays its ARP reply by 400 ms; the probe must
    // still see it.
    QTest::newRow("camera answering after 400 ms")
        << int(LateCamera) << "10.77.0.37"
        << "Another device (02-5A-00-00-00-13) answers at 10.77.0.37" + choose;
    // This host does not answer its own requests.
    QTest::newRow("secondary address of the adapter")
        << int(SecondaryAddress) << "10.77.0.50"
        << "10.77.0.50 is an address of this computer (nwh0)" + choose;
    QTest::newRow("address of another adapter")
        << int(OtherAdapter) << "172.31.9.1"
        << "172.31.9.1 is an address of this computer (nwh1)" + choose;
    QTest::newRow("free address outside the subnet") << int(Nobody) << "192.168.78.9" << QString();
}

void TestNwNet::forceIpProbeFindsEveryHolder()
{
    QFETCH(int, holder);
    QFETCH(QString, address);
    QFETCH(QString, error);

    const QString h = m_bed.hostNamespace();
    QString failure;
    // addHolder gets 1 for the strict row and 2 for the loose row.
    if (holder == StrictHost || holder == LooseHost)
        QVERIFY2(m_bed.addHolder(address + "/24", holder == StrictHost ? 1 : 2, &failure),
                 qPrintable(failure));
    if (holder == LateCamera) {
        GevSimConfig late = simConfig(19, "10.77.0.37", "255.255.255.0");
        late.arpReplyDelayMs = 400;
        startSimulator(late);
    }
    // Undoes every setup of every row whichever one ran; commands for items that do not exist fail
    // and their results are ignored.
    const auto undo = qScopeGuard([&] {
        m_bed.removeHolder();
        NetnsTestbed::ip({"-n", h, "addr", "del", "10.77.0.50/24", "dev",
                          NetnsTestbed::HostInterface});
        NetnsTestbed::ip({"-n", h, "link", "del", NetnsTestbed::SecondHostInterface});
    });
    GevSimulator *chosen = startSimulator(simConfig(20, "10.77.0.38", "255.255.255.0"));
    const auto found = findRecord(discover(), macNumber(20));
    QVERIFY(found);
    // The secondary address and the second adapter are added only after the discovery has listed
    // the camera.
    if (holder == SecondaryAddress)
        QVERIFY2(NetnsTestbed::ip({"-n", h, "addr", "add", "10.77.0.50/24", "dev",
                                   NetnsTestbed::HostInterface},
                                  &failure),
                 qPrintable(failure));
    if (holder == OtherAdapter)
        QVERIFY2(m_bed.addHostAdapter(QStringLiteral("172.31.9.1/24"), &failure),
                 qPrintable(failure));

    bool ok = false, forCamera = false;
    m_host->run([&] {
        ok = m_control.ForceIP_Manual(*found, address.toStdString(), "255.255.255.0", "0.0.0.0");
        // The check the persistent IP dialog makes of its address.
        forCamera = ZrCGenTLControl::isCameraAddress(*found, host(qPrintable(address)));
    });
    QCOMPARE(forCamera, holder != SecondaryAddress && holder != OtherAdapter);
    QCOMPARE(m_control.lastError(), error);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(chosen->forceIpCount(), error.isEmpty() ? 1 : 0);
    QCOMPARE(dotted(chosen->currentIp()), error.isEmpty() ? address : QStringLiteral("10.77.0.38"));
}

void TestNwNet::configureRefusesAnotherDevice()
{
    // The record lists a camera at an address another device answers at (two devices on
    // one address): nothing may be written to that device.
    const GevSimConfig config = persistentConfig(16, "10.77.0.34");
    GevSimulator *other = startSimulator(config);
    startSimulator(simConfig(17, "192.168.201.7", "255.255.255.0"));
    const auto found = findRecord(discover(), macNumber(17));
    QVERIFY(found);
    _ZrDeviceInfo record = *found;
    record.gevInfo.currentIp = host("10.77.0.34");

    bool connected = true, written = true;
    QString connectError;
    m_host->run([&] {
        connected = m_control.ConnectDevice(record);
        connectError = m_control.lastError();
        // Tried even after the refused connect; it must fail as well.
        written = m_control.SetPersistentIPConfig(record, false, true, host("10.77.0.77"),
                                                  host("255.255.255.0"), host("10.77.0.1"));
    });
    QVERIFY(!connected);
    QCOMPARE(connectError,
             QStringLiteral("Another device (02-5A-00-00-00-10) answers at 10.77.0.34: give this "
                            "camera an address of its own with ForceIP first."));
    QVERIFY(!written);
    // Register 0x0A00 is the only one that may have been written on the other device.
    for (uint32_t reg : other->writtenRegisters())
        QCOMPARE(reg, 0x0A00u);
    // The persistent registers keep the persistentConfig values and the configuration word stays
    // 5.
    QCOMPARE(dotted(other->registerValue(0x064C)), QStringLiteral("10.77.0.30"));
    QCOMPARE(dotted(other->registerValue(0x065C)), QStringLiteral("255.255.255.0"));
    QCOMPARE(dotted(other->registerValue(0x066C)), QStringLiteral("10.77.0.254"));
    QCOMPARE(other->registerValue(0x0014), 5u);
    // QTRY_VERIFY waits until the other device has no controller.
    QTRY_VERIFY(!other->hasController());
    // The persistent address was never read into the record.
    QCOMPARE(record.gevInfo.persistentIp, 0u);
}

void TestNwNet::persistentIpAppliedAfterReboot()
{
    const GevSimConfig config = persistentConfig(6, "10.77.0.11");
    GevSimulator *simulator = startSimulator(config);
    const auto found = findRecord(discover(), macNumber(6));
    QVERIFY(found);
    _ZrDeviceInfo record = *found;

    bool connected = false, written = false;
    m_host->run([&] {
        // The connect reads the persistent set into the record and marks each value as read.
        connected = m_control.ConnectDevice(record);
        if (connected)
            written = m_control.SetPersistentIPConfig(record, false, true, host("10.77.0.40"),
                                                      host("255.255.255.0"), host("10.77.0.1"));
    });
    QVERIFY(connected);
    QCOMPARE(dotted(record.gevInfo.persistentIp), QStringLiteral("10.77.0.30"));
    QCOMPARE(dotted(record.gevInfo.persistentGateway), QStringLiteral("10.77.0.254"));
    QVERIFY(record.persistentIpRead && record.persistentSubnetMaskRead
            && record.persistentGatewayRead);
    QVERIFY2(written, qPrintable(m_control.lastError()));
    QCOMPARE(dotted(simulator->registerValue(0x064C)), QStringLiteral("10.77.0.40"));
    QCOMPARE(dotted(simulator->registerValue(0x065C)), QStringLiteral("255.255.255.0"));
    QCOMPARE(dotted(simulator->registerValue(0x066C)), QStringLiteral("10.77.0.1"));
    QCOMPARE(simulator->registerValue(0x0014), 5u);
    QCOMPARE(simulator->registerValue(0x0938), 3000u);
    // Persistent IP off first, then the addresses, then the new configuration word.
    const std::vector<uint32_t> writes = simulator->writtenRegisters();
    // at gives the first index of a write and lastAt the last one; for writes {0x0A00, 0x0014,
    // 0x064C, 0x065C, 0x066C, 0x0014}, at(0x0014) = 1 and lastAt(0x0014) = 5.
    const auto at = [&](uint32_t reg) {
        return std::find(writes.begin(), writes.end(), reg) - writes.begin();
    };
    const auto lastAt = [&](uint32_t reg) {
        return writes.rend() - std::find(writes.rbegin(), writes.rend(), reg) - 1;
    };
    QVERIFY(at(0x0014) < at(0x064C));
    QVERIFY(at(0x066C) < lastAt(0x0014));
    QVERIFY(at(0x0A00) < at(0x0938));

    // Reboot through the device-specific register, under control.
    int rebootWrite = -1;
    // Control is taken by writing 3 to the privilege register; the reboot write is sent only when
    // that succeeds.
    m_host->run([&] {
        Camera camera(htonl(host("10.77.0.11")), Gvcp::Port);
        if (camera.writereg(Gvcp::RegControlPrivilege, 3) == 0)
            rebootWrite = camera.writereg(Gvcp::RegReboot, 1, false);
    });
    QCOMPARE(rebootWrite, 0);
    // Waits up to 10 s for the reboot; afterwards the simulator answers at the persistent address
    // and gateway just written.
    QTRY_COMPARE_WITH_TIMEOUT(simulator->rebootCount(), 1, 10000);
    const auto after = findRecord(discover(), macNumber(6));
    QVERIFY(after);
    QCOMPARE(dotted(after->gevInfo.currentIp), QStringLiteral("10.77.0.40"));
    QCOMPARE(dotted(after->gevInfo.currentGateway), QStringLiteral("10.77.0.1"));
}

void TestNwNet::persistentIpOnTheFakeCamera()
{
    const auto found = findSerial(discover(), "GV01");
    QVERIFY(found);
    _ZrDeviceInfo record = *found;
    bool connected = false, written = false;
    unsigned ip = 0, mask = 0, gateway = 0, configuration = 0;
    m_host->run([&] {
        // The gateway is passed as 0, and the direct reads below show 0 stored in its register.
        connected = m_control.ConnectDevice(record);
        if (connected)
            written = m_control.SetPersistentIPConfig(record, true, true, host("10.77.0.41"),
                                                      host("255.255.255.0"), 0);
        // The control is disconnected first; a separate Camera then reads the four registers back
        // from 10.77.0.2.
        m_control.DisconnectDevice();
        Camera camera(htonl(host("10.77.0.2")), Gvcp::Port);
        camera.readreg(Gvcp::RegPersistentIp, &ip);
        camera.readreg(Gvcp::RegPersistentMask, &mask);
        camera.readreg(Gvcp::RegPersistentGateway, &gateway);
        camera.readreg(Gvcp::RegIpConfig, &configuration);
    });
    QVERIFY(connected);
    QVERIFY2(written, qPrintable(m_control.lastError()));
    QCOMPARE(dotted(ip), QStringLiteral("10.77.0.41"));
    QCOMPARE(dotted(mask), QStringLiteral("255.255.255.0"));
    QCOMPARE(gateway, 0u);
    // The fake camera's configuration word reads 7 after the write.
    QCOMPARE(configuration, 7u);
}

void TestNwNet::failedAddressWriteLeavesConfigurationAlone()
{
    GevSimConfig config = simConfig(7, "10.77.0.12", "255.255.255.0");
    // Configuration word 6, the value unreadValuesAreMarked sees after persistent IP is switched
    // off.
    config.ipConfigCurrent = 6;
    GevSimulator *simulator = startSimulator(config);
    // The gateway register answers writes with status 0x8006, so the write of the new set fails
    // partway.
    simulator->setRegisterStatus(0x066C, 0x8006);
    const auto found = findRecord(discover(), macNumber(7));
    QVERIFY(found);
    _ZrDeviceInfo record = *found;
    bool written = true;
    m_host->run([&] {
        QVERIFY(m_control.ConnectDevice(record));
        written = m_control.SetPersistentIPConfig(record, false, true, host("10.77.0.42"),
                                                  host("255.255.255.0"), host("10.77.0.1"));
    });
    QVERIFY(!written);
    QVERIFY(!m_control.lastError().isEmpty());
    QCOMPARE(simulator->registerValue(0x0014), 6u); // persistent IP not switched on
}

void TestNwNet::failedWriteWritesBackTheOldSetting_data()
{
    QTest::addColumn<unsigned>("failing");
    QTest::addColumn<QString>("says");
    const QString writtenBack = QStringLiteral("were written back");
    // A refused mask or gateway comes after earlier writes, so the old values must be written
    // back; the error says so.
    QTest::newRow("mask refused") << 0x065Cu << writtenBack;
    QTest::newRow("gateway refused") << 0x066Cu << writtenBack;
    // Persistent IP is switched off first: the refusal comes before any change.
    QTest::newRow("configuration word refused") << 0x0014u << "Nothing was written";
}

void TestNwNet::failedWriteWritesBackTheOldSetting()
{
    // A camera with persistent IP on starts from these after a reboot: never a mix.
    QFETCH(unsigned, failing);
    QFETCH(QString, says);
    const GevSimConfig config = persistentConfig(12, "10.77.0.15");
    GevSimulator *simulator = startSimulator(config);
    // The chosen register answers writes with status 0x8006.
    simulator->setRegisterStatus(failing, 0x8006);
    const auto found = findRecord(discover(), macNumber(12));
    QVERIFY(found);
    _ZrDeviceInfo record = *found;
    bool connected = false, written = true;
    m_host->run([&] {
        connected = m_control.ConnectDevice(record);
        written = m_control.SetPersistentIPConfig(record, false, true, host("10.77.0.43"),
                                                  host("255.255.0.0"), host("10.77.0.1"));
    });
    QVERIFY(connected);
    QVERIFY(!written);
    QVERIFY2(m_control.lastError().contains(says), qPrintable(m_control.lastError()));
    // Whichever register refused, all three persistent registers and the configuration word end up
    // as persistentConfig set them.
    QCOMPARE(dotted(simulator->registerValue(0x064C)), QStringLiteral("10.77.0.30"));
    QCOMPARE(dotted(simulator->registerValue(0x065C)), QStringLiteral("255.255.255.0"));
    QCOMPARE(dotted(simulator->registerValue(0x066C)), QStringLiteral("10.77.0.254"));
    QCOMPARE(simulator->registerValue(0x0014), 5u);
}

void TestNwNet::unreadValuesAreMarked()
{
    GevSimulator *simulator = startSimulator(simConfig(8, "10.77.0.13", "255.255.255.0"));
    // The persistent address register fails, so ConnectDevice cannot read it while the mask and
    // gateway still read.
    simulator->setRegisterStatus(0x064C, 0x8006);
    const auto found = findRecord(discover(), macNumber(8));
    QVERIFY(found);
    _ZrDeviceInfo record = *found;
    bool connected = false, written = true;
    m_host->run([&] {
        connected = m_control.ConnectDevice(record);
        // The unread address left at its 0.0.0.0 must not be written.
        written = m_control.SetPersistentIPConfig(record, false, true, record.gevInfo.persistentIp,
                                                  host("255.255.255.0"), 0);
    });
    QVERIFY(connected);
    QVERIFY(!record.persistentIpRead);
    QVERIFY(record.persistentSubnetMaskRead);
    QVERIFY(record.persistentGatewayRead);
    QVERIFY(!written);
    // The refused write leaves the configuration word at 5.
    QCOMPARE(simulator->registerValue(0x0014), 5u);
    // Persistent IP off writes zeros on purpose.
    simulator->setRegisterStatus(0x064C, 0);
    m_host->run([&] { written = m_control.SetPersistentIPConfig(record, true, false, 0, 0, 0); });
    QVERIFY2(written, qPrintable(m_control.lastError()));
    QCOMPARE(simulator->registerValue(0x0014), 6u);
}

void TestNwNet::missingCapabilityIsReported()
{
    // A separate thread in the host namespace, so dropping the capability there leaves m_host able
    // to open raw sockets.
    NamespaceThread unprivileged(m_bed.hostNamespace());
    bool dropped = false, listed = true;
    QList<_ZrDeviceInfo> list;
    QString error;
    unprivileged.run([&] {
        dropped = dropRawCapability();
        // A fresh control, so m_control's state is not touched.
        ZrCGenTLControl control;
        listed = control.UpdateDeviceList(list);
        error = control.lastError();
    });
    QVERIFY(dropped);
    QVERIFY(!listed);
    QVERIFY(list.isEmpty());
    // Listing fails, the list stays empty and the error names CAP_NET_RAW.
    QVERIFY2(error.contains(QLatin1String("CAP_NET_RAW")), qPrintable(error));
}

void TestNwNet::heartbeatKeepsControlOfTheFakeCamera()
{
    int taken = -1, timeout = -1, whileBeating = 0, afterStop = -1, released = -1;
    m_host->run([&] {
        const unsigned fake = htonl(host("10.77.0.2"));
        // Two Camera objects for the same address: owner takes control, other tries to take it.
        Camera owner(fake, Gvcp::Port);
        Camera other(fake, Gvcp::Port);
        taken = owner.writereg(Gvcp::RegControlPrivilege, 3);
        // Heartbeat timeout 500 ms.
        timeout = owner.writereg(Gvcp::RegHeartbeatTimeout, 500);
        {
            // A beat every 150 ms keeps control through the 900 ms sleep; the heartbeat stops when
            // this block ends.
            Heartbeat heartbeat(&owner, 150);
            if (heartbeat.start() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
                // The fake stays silent to writes from anyone but its controller.
                whileBeating = other.writereg(Gvcp::RegControlPrivilege, 3);
            }
        }
        // 900 ms without beats is longer than the 500 ms timeout, so the fake camera has dropped
        // control and other can take it and release it with 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        afterStop = other.writereg(Gvcp::RegControlPrivilege, 3);
        released = other.writereg(Gvcp::RegControlPrivilege, 0);
    });
    QCOMPARE(taken, 0);
    QCOMPARE(timeout, 0);
    QCOMPARE(whileBeating, int(Gvcp::NoAnswer));
    QCOMPARE(afterStop, 0);
    QCOMPARE(released, 0);
}

void TestNwNet::firmwareUpdateOfTheSimulator()
{
    GevSimConfig config = simConfig(9, "10.77.0.14", "255.255.255.0");
    config.persistentIp = config.ip; // comes back at the same address
    config.persistentMask = config.mask;
    GevSimulator *simulator = startSimulator(config);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QByteArray image(1300, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    QFile file(folder.filePath(QStringLiteral("SIM-100_2.0.1_build7.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();

    // The update reads the image from firmwarePath, so it points at the temporary folder and is
    // set back to "." after the call.
    firmwarePath = folder.path().toStdString();
    Flash::Options options;
    options.programDeadlineMs = 5000;
    options.rebootDeadlineMs = 5000;
    int result = -1;
    m_host->run([&] { result = doFwUpdate("10.77.0.14", "SIM-100_2.0.1_build7.bin", options); });
    firmwarePath = ".";
    QCOMPARE(result, 0);
    // The simulator must hold the exact image, marked as programmed with Flash::DefaultKey, and
    // must have rebooted once.
    QCOMPARE(simulator->flashImage(), image);
    QVERIFY(simulator->flashProgrammed());
    QCOMPARE(simulator->flashMagic(), Flash::DefaultKey);
    QCOMPARE(simulator->rebootCount(), 1);
}

void TestNwNet::consoleWritesPersistentSet_data()
{
    QTest::addColumn<bool>("interactive"); // replaceCurrentIpConfig, else replacePersistentIpSet
    QTest::addColumn<QString>("mask");      // the camera's current one, made persistent
    QTest::addColumn<bool>("maskRefused");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("held"); // address, mask, gateway
    QTest::addColumn<unsigned>("word");

    // The simulator holds the persistent set 10.77.0.30/24, gateway 10.77.0.254, persistent
    // IP on, and answers at 10.77.0.16.
    const QStringList previous{"10.77.0.30", "255.255.255.0", "10.77.0.254"};
    const QStringList current{"10.77.0.16", "255.255.255.0", "0.0.0.0"};
    QTest::newRow("chosen as persistent") << true << "255.255.255.0" << false << 0 << current << 5u;
    QTest::newRow("made persistent") << false << "255.255.255.0" << false << 0 << current << 5u;
    QTest::newRow("chosen, mask refused") << true << "255.255.0.0" << true << -1 << previous << 5u;
    QTest::newRow("made persistent, mask refused")
        << false << "255.255.0.0" << true << -1 << previous << 5u;
}

void TestNwNet::consoleWritesPersistentSet()
{
    QFETCH(bool, interactive);
    QFETCH(QString, mask);
    QFETCH(bool, maskRefused);
    QFETCH(int, result);
    QFETCH(QStringList, held);
    QFETCH(unsigned, word);
    GevSimulator *simulator =
        startSimulator(persistentConfig(18, "10.77.0.16"));
    // The mask register refuses only this value, with status 0x8006.
    if (maskRefused)
        simulator->refuseWrite(0x065C, host(qPrintable(mask)), 0x8006);
    IPV4Set set;
    // IPV4Set holds network-order values, hence inet_addr.
    set.ip = inet_addr("10.77.0.16");
    set.mask = inet_addr(qPrintable(mask));

    // Feeds the console's prompts: 1, then yes.
    std::istringstream input("1\nyes\n");
    std::streambuf *oldIn = std::cin.rdbuf(input.rdbuf());
    int got = 0;
    m_host->run([&] {
        got = interactive ? replaceCurrentIpConfig(&set, false) : replacePersistentIpSet(&set, false);
    });
    // std::cin gets its own buffer back and its error state is cleared, so later reads are not
    // affected.
    std::cin.rdbuf(oldIn);
    std::cin.clear();
    QCOMPARE(got, result);
    QCOMPARE((QStringList{dotted(simulator->registerValue(0x064C)),
                          dotted(simulator->registerValue(0x065C)),
                          dotted(simulator->registerValue(0x066C))}),
             held);
    QCOMPARE(simulator->registerValue(0x0014), word);
    // Whether the write succeeded or not, the console must leave the simulator without a
    // controller.
    QTRY_VERIFY(!simulator->hasController());
}

LUMIVEX_PRIVILEGED_TEST_MAIN(TestNwNet)
#include "tst_nwnet.moc"
