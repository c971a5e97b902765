// The logger under many threads: nothing lost at the last close, the last close
// while other threads log, ZrLInit and ZrLClose against each other, and the
// exported thread wrapper.
#include "quillettestutil.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using QuilletTest::readLines;
using QuilletTest::startFileLogger;

namespace {

// How many lines "... t<thread> n<number>" each thread has in the log. A thread's
// numbers must run 0, 1, 2 ... in the order of the lines; otherwise `fault` tells
// the first line that does not.
std::vector<int> countThreadLines(const QStringList &lines, int threads, QString *fault)
{
    std::vector<int> next(threads, 0);
    for (const QString &line : lines) {
        const int at = line.lastIndexOf(QLatin1String("] t"));
        const QStringList fields =
            at > 0 ? line.mid(at + 3).split(QLatin1String(" n")) : QStringList();
        bool ok = fields.size() == 2;
        const int t = ok ? fields[0].toInt(&ok) : -1;
        if (!ok || t < 0 || t >= threads || fields[1] != QString::number(next[t])) {
            *fault = QStringLiteral("unexpected line: ") + line;
            break;
        }
        ++next[t];
    }
    return next;
}

} // namespace

class TestQuilletThreads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lastCloseWritesEveryLine_data();
    void lastCloseWritesEveryLine();
    void lastCloseWhileThreadsLog();
    void initAndCloseRace();
    void threadJoinWaitsForFunction();
    void threadOutlivesItsObject();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQuilletThreads::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(!g_pLogger);
}

void TestQuilletThreads::cleanup()
{
    QuilletTest::closeAll();
    m_dir.reset();
}

void TestQuilletThreads::lastCloseWritesEveryLine_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("linesPerThread");
    QTest::addColumn<bool>("workersHoldReferences");

    QTest::newRow("one thread") << 1 << 20000 << false;
    QTest::newRow("eight threads") << 8 << 10000 << false;
    // The opener's close comes first; the last worker's close destroys the logger.
    QTest::newRow("workers close last") << 8 << 10000 << true;
}

void TestQuilletThreads::lastCloseWritesEveryLine()
{
    QFETCH(int, threads);
    QFETCH(int, linesPerThread);
    QFETCH(bool, workersHoldReferences);

    const QString path = m_dir->filePath(QStringLiteral("threads.log"));
    QVERIFY(startFileLogger(path));
    ZrLRegisterModule("Worker", 0x2);

    std::vector<std::thread> workers;
    std::atomic<int> started{0};
    for (int t = 0; t < threads; ++t) {
        if (workersHoldReferences)
            ZrLInit();
        workers.emplace_back([&, t] {
            ++started;
            for (int i = 0; i < linesPerThread; ++i)
                quilletTrace("Worker", 0x2, "t%d n%d", t, i);
            if (workersHoldReferences)
                ZrLClose();
        });
    }
    if (workersHoldReferences) {
        while (started < threads)
            std::this_thread::yield();
        ZrLClose();
    }
    for (std::thread &worker : workers)
        worker.join();
    if (!workersHoldReferences)
        ZrLClose();
    QVERIFY(!g_pLogger);

    // Every line is there once, and each thread's lines are in the order queued.
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), threads * linesPerThread);
    QString fault;
    const std::vector<int> counts = countThreadLines(lines, threads, &fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    for (int count : counts)
        QCOMPARE(count, linesPerThread);
}

namespace {

// Ends the process with a message when a step does not finish in time: a hang
// would otherwise end only as the test's time-out, without saying where.
class Watchdog
{
public:
    explicit Watchdog(const char *what)
        : m_thread([this, what] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(60), [this] { return m_finished; }))
                  qFatal("hangs: %s", what);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

void TestQuilletThreads::lastCloseWhileThreadsLog()
{
    // Four threads log without a reference of their own while the main thread
    // calls the last ZrLClose, round after round. A call that meets the close
    // either writes its line or answers that there is no logger; nothing is used
    // after it is freed (the address sanitizer build sees it) and nothing hangs.
    const int threads = 4;
    const int rounds = 200;
    // Beyond this many lines a thread's calls are filtered out: the queue stays
    // short however far the threads get before the close, so that the close is
    // quick and the calls race with the logger's end, not with its draining.
    const int maxLines = 200;
    const QString path = m_dir->filePath(QStringLiteral("closing.log"));
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(startFileLogger(path));
        ZrLRegisterModule("Worker", 0x2);

        std::atomic<bool> closed{false};
        std::atomic<bool> stop{false};
        std::vector<std::atomic<int>> calls(threads);     // calls returned so far
        std::vector<int> firstAfterClose(threads, -1);    // first call begun after the close
        std::vector<int> answersAfterClose(threads, 0);   // switches that answered true then
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; !stop; ++i) {
                    const bool afterClose = closed;
                    if (afterClose && firstAfterClose[t] < 0)
                        firstAfterClose[t] = i;
                    quilletTrace("Worker", i < maxLines ? ZRLOG_LEVEL_ERROR : ZRLOG_LEVEL_INFO,
                                 "t%d n%d", t, i);
                    // A switch with an answer, now and then: it waits for the line
                    // being written.
                    if (i % 8 == 0 && ZrLEnableWindbg(false) && afterClose)
                        ++answersAfterClose[t];
                    calls[t] = i + 1;
                }
            });
        }
        std::vector<int> callsBeforeClose(threads);
        {
            Watchdog watchdog("the last close while threads log");
            // Each thread is well into its loop before the close.
            for (int t = 0; t < threads; ++t)
                while (calls[t] < 25 * (round % 10 + 1))
                    std::this_thread::yield();
            for (int t = 0; t < threads; ++t)
                callsBeforeClose[t] = calls[t];
            ZrLClose();
            closed = true;
            // ... and goes on calling after it.
            for (int t = 0; t < threads; ++t) {
                const int seen = calls[t];
                while (calls[t] < seen + 20)
                    std::this_thread::yield();
            }
            stop = true;
            for (std::thread &worker : workers)
                worker.join();
        }
        QVERIFY(!g_pLogger);

        // Each thread's lines are its first calls, in order and without a gap: at
        // least those that returned before the close, none begun after it.
        const QStringList lines = readLines(path);
        QString fault;
        const std::vector<int> next = countThreadLines(lines, threads, &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(fault)));
        for (int t = 0; t < threads; ++t) {
            QVERIFY2(next[t] >= std::min(callsBeforeClose[t], maxLines),
                     qPrintable(QStringLiteral("round %1, thread %2: %3 lines, %4 calls returned "
                                               "before the close")
                                    .arg(round)
                                    .arg(t)
                                    .arg(next[t])
                                    .arg(callsBeforeClose[t])));
            QVERIFY(firstAfterClose[t] >= 0);
            QVERIFY(next[t] <= firstAfterClose[t]);
            QCOMPARE(answersAfterClose[t], 0);
        }
    }
}

void TestQuilletThreads::initAndCloseRace()
{
    // Two loggers at once would leave one behind with its writer thread running. A joined
    // thread can still be listed for a moment after the join returns: the count is waited on.
    const auto threadCount = [] {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    const int threadsBefore = threadCount();

    // Threads that start together all get the one logger (building it takes long
    // enough for the others to arrive meanwhile).
    {
        const int users = 8;
        std::atomic<int> ready{0};
        std::atomic<int> inited{0};
        std::vector<ZrLog *> seen(users, nullptr);
        std::vector<std::thread> workers;
        for (int t = 0; t < users; ++t) {
            workers.emplace_back([&, t] {
                ++ready;
                while (ready < users)
                    std::this_thread::yield();
                ZrLInit();
                seen[t] = g_pLogger;
                ++inited;
                while (inited < users)
                    std::this_thread::yield();
                ZrLClose();
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        QVERIFY(seen.front());
        for (ZrLog *logger : seen)
            QCOMPARE(logger, seen.front());
        QVERIFY(!g_pLogger);
        QTRY_COMPARE(threadCount(), threadsBefore);
    }

    // Users come and go while others log.
    const QString path = m_dir->filePath(QStringLiteral("race.log"));
    const int threads = 4;
    const int rounds = 200;
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            ++ready;
            while (ready < threads)
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i) {
                ZrLInit();
                // Between its own ZrLInit and ZrLClose a thread may use the logger.
                ZrLEnableWindbg(false);
                ZrLRegisterModule("Race", 0x2);
                quilletTrace("Race", 0x2, "round %d", i);
                ZrLClose();
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    QVERIFY(!g_pLogger);
    QTRY_COMPARE(threadCount(), threadsBefore);

    // The loggers built and destroyed above leave a working library behind.
    QVERIFY(startFileLogger(path));
    quilletTrace("Race", 0x2, "after");
    ZrLClose();
    QCOMPARE(readLines(path).size(), 1);
}

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool done = false;

    void waitOpen()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    // Notifies under the lock: a waiter that sees the flag may destroy the gate at once,
    // and this thread touches it no more once the lock is released.
    void set(bool Gate::*flag)
    {
        std::lock_guard<std::mutex> lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
    bool waitDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return done; });
    }
};

void runBehindGate(void *argument)
{
    auto *gate = static_cast<Gate *>(argument);
    gate->waitOpen();
    gate->set(&Gate::done);
}

} // namespace

void TestQuilletThreads::threadJoinWaitsForFunction()
{
    Gate gate;
    ZrSync_ZRLOG::thread worker(&runBehindGate, &gate);
    gate.set(&Gate::open);
    worker.join();
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        QVERIFY(gate.done);
    }
    worker.join(); // joined already: nothing happens
}

void TestQuilletThreads::threadOutlivesItsObject()
{
    // The object is gone (its thread detached) before the function returns; the
    // thread must not write into it then (the address sanitizer build sees it).
    Gate gate;
    auto *worker = new ZrSync_ZRLOG::thread(&runBehindGate, &gate);
    delete worker;
    gate.set(&Gate::open);
    QVERIFY(gate.waitDone());
    // Give the wrapper time to finish while this process still watches.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

LUMIVEX_TEST_MAIN(TestQuilletThreads)
#include "tst_quillet_threads.moc"
