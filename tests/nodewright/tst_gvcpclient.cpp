// The GVCP client and heartbeat against a scripted UDP peer on a loopback address.
#include "testsupport.h"

#include "net/gvcp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A transaction repeated while it goes unanswered, for at most 10 s: for the tests of what
// goes over the wire, not of the tries' timing. The thread sanitizer's build on a busy
// machine can hold a peer longer than the three tries of 200 ms.
int answered(const std::function<int()> &transaction)
{
    const auto end = Clock::now() + std::chrono::seconds(10);
    int result = transaction();
    while (result == Gvcp::NoAnswer && Clock::now() < end)
        result = transaction();
    return result;
}

struct Request {
    QByteArray bytes;
    quint16 flags() const { return quint8(bytes.at(1)); }
    quint16 command() const { return qFromBigEndian<quint16>(bytes.constData() + 2); }
    quint16 id() const { return qFromBigEndian<quint16>(bytes.constData() + 6); }
    quint32 word(int i) const { return qFromBigEndian<quint32>(bytes.constData() + 8 + 4 * i); }
};

struct Reply {
    QByteArray bytes;
    int delayMs = 0;
    bool fromOtherSocket = false;
};

QByteArray ack(quint16 status, quint16 answer, quint16 id, const QByteArray &payload,
               int lengthField = -1)
{
    QByteArray a(8, '\0');
    qToBigEndian(status, a.data());
    qToBigEndian(answer, a.data() + 2);
    qToBigEndian(quint16(lengthField < 0 ? payload.size() : lengthField), a.data() + 4);
    qToBigEndian(id, a.data() + 6);
    return a + payload;
}

QByteArray word(quint32 v)
{
    QByteArray w(4, '\0');
    qToBigEndian(v, w.data());
    return w;
}

// A UDP peer on 127.0.0.77 that answers each request with what its script returns.
class ScriptedPeer
{
public:
    using Script = std::function<QList<Reply>(const Request &)>;

    explicit ScriptedPeer(Script script) : m_script(std::move(script))
    {
        m_socket = bindSocket(0);
        m_other = bindSocket(0);
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
        ::close(m_other);
    }
    unsigned ip() const { return inet_addr("127.0.0.77"); }
    unsigned short port() const { return m_port; }
    // A list of its own, copied under the lock: a shared copy would be read here while
    // the peer thread appends (Qt's reference check before it changes the list in place
    // orders nothing).
    QList<Request> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QList<Request> copy = m_requests;
        copy.detach();
        return copy;
    }
    int count() const { return m_count; }

private:
    int bindSocket(int)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.77");
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        if (m_port == 0)
            m_port = ntohs(a.sin_port);
        return fd;
    }
    void run()
    {
        QByteArray buffer(2048, '\0');
        while (!m_stop) {
            pollfd pfd{m_socket, POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t got = ::recvfrom(m_socket, buffer.data(), size_t(buffer.size()), 0,
                                           reinterpret_cast<sockaddr *>(&from), &len);
            if (got < 8)
                continue;
            Request request{buffer.left(int(got))};
            ++m_count;
            if (m_count > 1000 && request.flags() == 0)
                continue; // bulk sends without acknowledge: only counted
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.append(request);
            }
            for (const Reply &reply : m_script(request)) {
                if (reply.delayMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
                ::sendto(reply.fromOtherSocket ? m_other : m_socket, reply.bytes.constData(),
                         size_t(reply.bytes.size()), 0, reinterpret_cast<sockaddr *>(&from), len);
            }
        }
    }

    Script m_script;
    int m_socket = -1;
    int m_other = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
    std::thread m_thread;
};

// Sends one read of the control register without acknowledge and waits until the peer has
// it: one socket's datagrams arrive in order, so every request the camera sent before has
// then reached the peer too, however long the peer's thread was held up.
bool peerHasAll(Camera &camera, const ScriptedPeer &peer)
{
    unsigned char request[4] = {0, 0, 0x0A, 0};
    if (camera.gvcp_transport_ext(0x0080, 4, request, 0, nullptr, 1, 0) != 0)
        return false;
    return QTest::qWaitFor(
        [&] {
            const QList<Request> requests = peer.requests();
            return !requests.isEmpty() && requests.last().flags() == 0;
        },
        10000);
}

enum Behaviour {
    Answer,
    ErrorStatus,
    WrongAnswerCode,
    SizeMismatch,
    TooLong,
    Silent,
    StaleThenAnswer,
    OtherSender,
    StaleStream,
    LateAnswer
};

QList<Reply> behave(Behaviour b, const Request &r)
{
    const quint16 answer = r.command() + 1;
    switch (b) {
    case Answer:
        return {{ack(0, answer, r.id(), word(0x12345678))}};
    case ErrorStatus:
        return {{ack(0x8006, answer, r.id(), QByteArray())}};
    case WrongAnswerCode:
        return {{ack(0, 0x0083, r.id(), word(1))}};
    case SizeMismatch:
        return {{ack(0, answer, r.id(), word(1) + word(2), 4)}};
    case TooLong:
        return {{ack(0, answer, r.id(), word(1) + word(2))}};
    case Silent:
        return {};
    case StaleThenAnswer:
        return {{ack(0, answer, quint16(r.id() - 1), word(0xdead))},
                {ack(0, answer, r.id(), word(0x12345678)), 20}};
    case OtherSender:
        return {{ack(0, answer, r.id(), word(0x12345678)), 0, true}};
    case StaleStream: {
        QList<Reply> replies;
        for (int i = 0; i < 8; ++i)
            replies.append({ack(0, answer, quint16(r.id() - 1), word(0xdead)), 50});
        return replies;
    }
    case LateAnswer:
        return {{ack(0, answer, r.id(), word(0x12345678)), 300}};
    }
    return {};
}

} // namespace

class TestGvcpClient : public QObject
{
    Q_OBJECT
private slots:
    void readRegister_data();
    void readRegister();
    void missingBufferIsRefused();
    void retriesCarryOneRequestId();
    void writeWithoutAcknowledge();
    void requestIdWraps();
    void memoryAccess();
    void heartbeatKeepsReading();
    void heartbeatStopsPromptly();
    void heartbeatStoppedBeforeItRan();
    void enableAndDisable();
    void runOnTheCallingThread();
    void executeBeatsBesideARunningLoop();
};

void TestGvcpClient::readRegister_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    // Rows answered in the first try allow up to 400 ms; the count of sends shows that no
    // try ran out. The upper bounds hold in an optimised build: a sanitizer build on a busy
    // machine loses the processor for longer than a try.
    QTest::newRow("answer") << int(Answer) << 0 << 1 << 0 << 400;
    QTest::newRow("device status 0x8006") << int(ErrorStatus) << 0x8006 << 1 << 0 << 400;
    QTest::newRow("wrong answer code")
        << int(WrongAnswerCode) << int(Gvcp::WrongAnswer) << 1 << 0 << 400;
    QTest::newRow("length field disagrees with size")
        << int(SizeMismatch) << int(Gvcp::WrongSize) << 1 << 0 << 400;
    QTest::newRow("payload longer than allowed")
        << int(TooLong) << int(Gvcp::AnswerTooLong) << 1 << 0 << 400;
    QTest::newRow("no answer: three tries")
        << int(Silent) << int(Gvcp::NoAnswer) << 3 << 550 << 900;
    QTest::newRow("stale answer skipped") << int(StaleThenAnswer) << 0 << 1 << 0 << 400;
    QTest::newRow("answer from another port ignored")
        << int(OtherSender) << int(Gvcp::NoAnswer) << 3 << 550 << 900;
    QTest::newRow("stale answers do not extend a try")
        << int(StaleStream) << int(Gvcp::NoAnswer) << 3 << 550 << 900;
    QTest::newRow("answer after the try ended") << int(LateAnswer) << 0 << 2 << 250 << 600;
}

void TestGvcpClient::readRegister()
{
    QFETCH(int, behaviour);
    QFETCH(int, result);
    QFETCH(int, sends);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    ScriptedPeer peer([behaviour](const Request &r) { return behave(Behaviour(behaviour), r); });
    Camera camera(peer.ip(), peer.port());
    QCOMPARE(camera.getCameraIP(), 0x7f00004du);
    unsigned value = 0xabcdef;
    const auto start = Clock::now();
    QCOMPARE(camera.readreg(0x0A00, &value), result);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    QVERIFY2(elapsed >= minMs, qPrintable(QString::number(elapsed)));
    if (TestSupport::ReleaseTimings)
        QVERIFY2(elapsed <= maxMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(value, result == 0 ? 0x12345678u : 0xabcdefu);
    // The late answer of the second case arrives after the second send ended it.
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), sends, 5000);
    const QList<Request> requests = peer.requests();
    for (const Request &r : requests) {
        QCOMPARE(r.command(), quint16(0x0080));
        QCOMPARE(r.flags(), quint16(0x01));
        QCOMPARE(r.id(), quint16(1));
        QCOMPARE(r.word(0), 0x0A00u);
    }
    QCOMPARE(camera.nextRequestId(), quint16(2));
}

void TestGvcpClient::missingBufferIsRefused()
{
    ScriptedPeer peer([](const Request &r) { return behave(Answer, r); });
    Camera camera(peer.ip(), peer.port());
    unsigned char request[4] = {0, 0, 0x0A, 0};
    // A window long enough for a busy machine: the answer ends it.
    QCOMPARE(camera.gvcp_transport_ext(0x0080, 4, request, 4, nullptr, 3, 5000),
             int(Gvcp::NoAnswerBuffer));
    QCOMPARE(camera.gvcp_transport_ext(0x0080, 4, request, 4, request, 0, 5000),
             int(Gvcp::NoAnswer));
    QCOMPARE(camera.nextRequestId(), quint16(3));
}

void TestGvcpClient::retriesCarryOneRequestId()
{
    ScriptedPeer peer([](const Request &) { return QList<Reply>(); });
    Camera camera(peer.ip(), peer.port());
    // Three unanswered tries take three try times of 200 ms, timed by the client itself:
    // none ends before its time. A busy machine lengthens a transaction now and then, a
    // wrong try time every one: the shorter of two stays near 600 ms in an optimised build.
    qint64 elapsedMs[2];
    const unsigned addresses[2] = {0x064C, 0x065C};
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        QCOMPARE(camera.writereg(addresses[i], 0xc0a80185), int(Gvcp::NoAnswer));
        elapsedMs[i] =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    const QString times = QStringLiteral("%1 ms, %2 ms").arg(elapsedMs[0]).arg(elapsedMs[1]);
    QVERIFY2(elapsedMs[0] >= 597 && elapsedMs[1] >= 597, qPrintable(times));
    if (TestSupport::ReleaseTimings)
        QVERIFY2(std::min(elapsedMs[0], elapsedMs[1]) <= 750, qPrintable(times));
    // The last try is sent 200 ms before the write gives up; the peer may not have it yet.
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), 6, 5000);
    const QList<Request> r = peer.requests();
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(r[i].command(), quint16(0x0082));
        QCOMPARE(r[i].id(), quint16(i < 3 ? 1 : 2));
        QCOMPARE(r[i].word(0), addresses[i / 3]);
    }
}

void TestGvcpClient::writeWithoutAcknowledge()
{
    // A silent peer: a write that waited for an answer would take a try's 200 ms and fail.
    ScriptedPeer peer([](const Request &r) { return behave(Silent, r); });
    Camera camera(peer.ip(), peer.port());
    const auto start = Clock::now();
    QCOMPARE(camera.writereg(0xB0E8, 0x1234, false), 0);
    if (TestSupport::ReleaseTimings)
        QVERIFY(Clock::now() - start < std::chrono::milliseconds(1000));
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), 1, 5000);
    QCOMPARE(peer.requests().first().flags(), quint16(0x00));
    QCOMPARE(peer.requests().first().word(1), 0x1234u);
}

void TestGvcpClient::requestIdWraps()
{
    ScriptedPeer peer([](const Request &r) { return behave(Answer, r); });
    Camera camera(peer.ip(), peer.port());
    for (int i = 1; i < 65535; ++i)
        camera.writereg(0x0A00, 0, false);
    QCOMPARE(camera.nextRequestId(), quint16(65535));
    unsigned value = 0;
    QCOMPARE(camera.readreg(0x0A00, &value), 0);
    QCOMPARE(camera.nextRequestId(), quint16(1)); // never 0
    QCOMPARE(camera.readreg(0x0A00, &value), 0);
    const QList<Request> r = peer.requests();
    QVERIFY(r.size() >= 2);
    QCOMPARE(r[r.size() - 2].id(), quint16(65535));
    QCOMPARE(r.last().id(), quint16(1));
}

void TestGvcpClient::memoryAccess()
{
    QByteArray memory(64, '\0');
    std::mutex lock;
    ScriptedPeer peer([&](const Request &r) -> QList<Reply> {
        std::lock_guard<std::mutex> guard(lock);
        if (r.command() == 0x0084) {
            const quint32 address = r.word(0);
            const int count = qFromBigEndian<quint16>(r.bytes.constData() + 14);
            return {{ack(0, 0x0085, r.id(), word(address) + memory.mid(int(address), count))}};
        }
        const quint32 address = r.word(0);
        const QByteArray data = r.bytes.mid(12);
        memory.replace(int(address), data.size(), data);
        return {{ack(0, 0x0087, r.id(), word(address))}};
    });
    Camera camera(peer.ip(), peer.port());
    const unsigned char name[5] = {'M', '1', '0', '0', 'x'};
    QCOMPARE(answered([&] { return camera.writemem(8, name, 5); }), 0);
    QCOMPARE(peer.requests().last().bytes.size(), 8 + 4 + 8); // padded to a multiple of 4
    unsigned char back[6] = {};
    QCOMPARE(answered([&] { return camera.readmem(8, back, 6); }), 0);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(back), 6), QByteArray("M100x\0", 6));
    QCOMPARE(qFromBigEndian<quint16>(peer.requests().last().bytes.constData() + 14), quint16(6));
}

void TestGvcpClient::heartbeatKeepsReading()
{
    ScriptedPeer peer([](const Request &r) { return behave(Answer, r); });
    Camera camera(peer.ip(), peer.port());
    Heartbeat heartbeat(&camera, 50);
    QCOMPARE(heartbeat.start(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(peer.requests().size() >= 4, 10000);
    // The owner's transactions go on beside the heartbeat's.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(answered([&] { return camera.writereg(0x0938, 3000); }), 0);
    heartbeat.stop();
    QVERIFY(!heartbeat.isRunning());
    QVERIFY(peerHasAll(camera, peer));
    const int after = peer.requests().size();
    QTest::qWait(150);
    QCOMPARE(peer.requests().size(), after);
    int reads = 0;
    for (const Request &r : peer.requests())
        reads += r.command() == 0x0080 && r.word(0) == 0x0A00u;
    QVERIFY(reads >= 4);
}

void TestGvcpClient::heartbeatStopsPromptly()
{
    ScriptedPeer peer([](const Request &r) { return behave(Answer, r); });
    Camera camera(peer.ip(), peer.port());
    auto heartbeat = std::make_unique<Heartbeat>(&camera, 10000);
    QCOMPARE(heartbeat->start(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), 1, 5000);
    const auto start = Clock::now();
    heartbeat.reset(); // mid-interval
    QVERIFY(Clock::now() - start < std::chrono::milliseconds(2000));
}

void TestGvcpClient::heartbeatStoppedBeforeItRan()
{
    ScriptedPeer peer([](const Request &r) { return behave(Silent, r); });
    Camera camera(peer.ip(), peer.port());
    for (int i = 0; i < 20; ++i) {
        Heartbeat heartbeat(&camera, 1000);
        QCOMPARE(heartbeat.start(), 0);
        heartbeat.stop(); // may come before the worker reached its loop
        QVERIFY(!heartbeat.isRunning());
    }
    Heartbeat never(&camera, 10);
    never.stop();
    // A stop waits at most for one transaction in flight (three tries of 200 ms): timed
    // from the start, a stop that also waits for a second one takes 1200 ms or more; the
    // rest is room for a busy machine running an optimised build.
    Heartbeat busy(&camera, 10);
    const auto start = Clock::now();
    QCOMPARE(busy.start(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(peer.count() >= 1, 5000);
    busy.stop();
    if (TestSupport::ReleaseTimings)
        QVERIFY(Clock::now() - start < std::chrono::milliseconds(1100));
}

void TestGvcpClient::enableAndDisable()
{
    ScriptedPeer peer([](const Request &r) { return behave(Answer, r); });
    Camera camera(peer.ip(), peer.port());
    Heartbeat heartbeat(&camera, 50);
    for (int round = 0; round < 2; ++round) {
        const int before = peer.count();
        QCOMPARE(heartbeat.enable(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(peer.count() >= before + 3, 10000);
        QVERIFY(heartbeat.isRunning());
        QCOMPARE(heartbeat.disable(), 0);
        QVERIFY(!heartbeat.isRunning());
        QVERIFY(peerHasAll(camera, peer));
        const int after = peer.count();
        QTest::qWait(150);
        QCOMPARE(peer.count(), after);
    }
}

void TestGvcpClient::runOnTheCallingThread()
{
    ScriptedPeer peer([](const Request &r) { return behave(Answer, r); });
    Camera camera(peer.ip(), peer.port());
    Heartbeat heartbeat(&camera, 50);
    std::atomic<bool> returned{false};
    std::thread beater([&] {
        heartbeat.run();
        returned = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(peer.count() >= 3, 10000);
    QVERIFY(heartbeat.isRunning());
    QVERIFY(!returned);
    // A loop runs already: neither a second run nor a start adds one.
    const auto start = Clock::now();
    heartbeat.run();
    if (TestSupport::ReleaseTimings)
        QVERIFY(Clock::now() - start < std::chrono::milliseconds(1000));
    QCOMPARE(heartbeat.start(), 0);
    const int before = peer.count();
    QTest::qWait(500);
    QVERIFY2(peer.count() - before <= 12,
             qPrintable(QString::number(peer.count() - before))); // one loop, 50 ms apart

    heartbeat.stop();
    QVERIFY(!heartbeat.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(returned, 5000);
    beater.join();
    QVERIFY(peerHasAll(camera, peer));
    const int after = peer.count();
    QTest::qWait(150);
    QCOMPARE(peer.count(), after);
    for (const Request &r : peer.requests())
        QVERIFY(r.command() == 0x0080 && r.word(0) == 0x0A00u);
}

void TestGvcpClient::executeBeatsBesideARunningLoop()
{
    ScriptedPeer peer([](const Request &r) { return behave(Answer, r); });
    Camera camera(peer.ip(), peer.port());
    Heartbeat heartbeat(&camera, 10000);
    // Without a running loop there is nothing to execute; the hooks do nothing either.
    heartbeat.setup();
    heartbeat.execute();
    heartbeat.terminate();
    QVERIFY(!heartbeat.isRunning());
    QTest::qWait(100);
    QCOMPARE(peer.count(), 0);

    QCOMPARE(heartbeat.enable(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(peer.count(), 1,
                              5000); // the worker's first read; the next comes in ten seconds
    std::atomic<bool> returned{false};
    std::thread executor([&] {
        heartbeat.execute();
        returned = true;
    });
    QTRY_COMPARE_WITH_TIMEOUT(peer.count(), 2, 5000); // execute's own first read
    QVERIFY(!returned);
    QCOMPARE(heartbeat.disable(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(returned, 5000);
    executor.join();
    QVERIFY(!heartbeat.isRunning());
}

LUMIVEX_TEST_MAIN(TestGvcpClient)
#include "tst_gvcpclient.moc"
