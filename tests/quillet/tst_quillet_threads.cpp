// The logger under many threads: nothing lost at the last close, ZrLInit and
// ZrLClose against each other, and the exported thread wrapper.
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

class TestQuilletThreads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lastCloseWritesEveryLine_data();
    void lastCloseWritesEveryLine();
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
    std::vector<int> next(threads, 0);
    for (const QString &line : lines) {
        const int at = line.lastIndexOf(QLatin1String("] t"));
        QVERIFY2(at > 0, qPrintable(line));
        const QStringList fields = line.mid(at + 3).split(QLatin1String(" n"));
        QCOMPARE(fields.size(), 2);
        const int t = fields[0].toInt();
        QVERIFY(t >= 0 && t < threads);
        QCOMPARE(fields[1].toInt(), next[t]);
        ++next[t];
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
