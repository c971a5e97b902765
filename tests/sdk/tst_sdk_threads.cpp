// The SDK's C functions from several threads at once: one camera used by two threads,
// and the library closed while other threads wait in it or open modules.
#include "simcamera.h"

#include "testsupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Runs the SDK's C entry points from several threads at once against a simulated camera, then
// checks the results the threads gathered in atomics or in mutex-guarded lists only after every
// thread has joined. Threads count or record their failures instead of calling QCOMPARE, because
// Qt's test macros return only from the function they are written in. Two slots call ZrLibClose
// while other threads are still inside the library. They then check that the waits ended with
// ZR_ERR_ABORT and that the old handles answer ZR_ERR_INVALID_HANDLE. closeWhileOpening calls
// initSdk after each close, so each of its rounds starts on a freshly loaded library.
class TestSdkThreads : public SimSdkTest
{
    Q_OBJECT

private slots:
    // Threads a and b share one remote module handle and the same feature handles. In each pass a
    // thread writes and reads back an integer and a float, then reads Width and its info, so any
    // error code or impossible value caused by the interleaving adds to failures.
    void twoThreadsOneCamera()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *m = camera.remote;
        void *integer = camera.feature("TestInteger", m);
        void *number = camera.feature("TestFloat", m);
        void *width = camera.feature("Width", m);
        std::atomic<int> failures{0};
        auto worker = [&](int seed) {
            for (int i = 0; i < 300; ++i) {
                // Example: seed 1, i 0 gives (1000 % 250) * 4 = 0, and seed 2, i 7 gives (2007 %
                // 250) * 4 = 28. Every value is a multiple of 4 between 0 and 996.
                const long long v = ((seed * 1000 + i) % 250) * 4;
                long long back = 0;
                double f = 0;
                // The chain stops at its first failing call and counts one failure. Both threads
                // write only multiples of 4, so a read-back with a remainder cannot have come from
                // either writer.
                if (ZrFeatureSetValueInt64(m, integer, v, false) != ZR_ERR_SUCCESS
                    || ZrFeatureGetValueInt64(m, integer, &back, false, true) != ZR_ERR_SUCCESS
                    || back % 4 != 0
                    || ZrFeatureSetValueFloat(m, number, seed + i * 0.5, false) != ZR_ERR_SUCCESS
                    || ZrFeatureGetValueFloat(m, number, &f, false, false) != ZR_ERR_SUCCESS
                    || ZrFeatureGetValueInt64(m, width, &back, false, false) != ZR_ERR_SUCCESS)
                    ++failures;
                ZR_FEATURE_INFO info{};
                // This check sits outside the chain, so one pass can add up to two failures.
                if (ZrFeatureGetInfo(m, width, &info) != ZR_ERR_SUCCESS || info.intInc != 4)
                    ++failures;
            }
        };
        std::thread a(worker, 1);
        std::thread b(worker, 2);
        // A slow command on a third thread does not hold the others up.
        std::thread c([&] {
            if (ZrFeatureCommandExecute(m, camera.feature("TestCommandSlow", m), 2000, 0)
                != ZR_ERR_SUCCESS)
                ++failures;
        });
        // All three threads are joined before failures is read, so every increment is counted.
        a.join();
        b.join();
        c.join();
        QCOMPARE(failures.load(), 0);
    }

    // A waiter thread blocks in a very slow command, and the test thread closes the library under
    // it. The wait must end early with ZR_ERR_ABORT, and the old module handle must be dead
    // afterwards.
    void closeWhileWaiting()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *m = camera.remote;
        void *slow = camera.feature("TestCommandVerySlow", m);
        // The start value of 1 is replaced by the waiter's return code when its call ends.
        std::atomic<ZR_RESULT> result{1};
        std::thread waiter([&] { result = ZrFeatureCommandExecute(m, slow, 10000, 0); });
        // If a QCOMPARE returns early, this guard joins the waiter, because destroying a joinable
        // std::thread calls std::terminate.
        const auto joined = qScopeGuard([&] {
            if (waiter.joinable())
                waiter.join();
        });
        // The command's register reads 1 once the waiter wrote it: the waiter waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(camera.integer("TestCommandVerySlowReg", m), 1LL, 10000);
        // The timer covers only the close and the join. Staying under 2000 ms shows the waiter did
        // not run out its own 10000 limit.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(ZrLibClose(), ZR_ERR_SUCCESS);
        waiter.join();
        QVERIFY2(timer.elapsed() < 2000, "the wait ended with the library");
        QCOMPARE(result.load(), ZR_ERR_ABORT);
        long long value = 0;
        // A feature looked up and read through the module handle from before the close must report
        // an invalid handle.
        QCOMPARE(ZrFeatureGetValueInt64(m, camera.feature("TestInteger", m), &value, false, false),
                 ZR_ERR_INVALID_HANDLE);
    }

    void closeWhileOpening()
    {
        // Three threads open and close systems and interfaces while the library closes:
        // the close ends with the calls in flight, leaves no handle answering, and the
        // next initialisation loads every producer again.
        uint32_t producers = 0;
        QCOMPARE(ZrLibSystemGetCount(&producers), ZR_ERR_SUCCESS);
        // Worker t opens system index t for t = 0, 1 and 2, so at least three producers are
        // needed.
        QVERIFY(producers >= 3);
        for (int round = 0; round < 8; ++round) {
            std::mutex mutex; // guards opened and failures
            std::vector<std::pair<void *, bool>> opened; // handle, is a system
            QStringList failures;
            std::atomic<bool> closed{false};
            std::atomic<bool> stop{false};
            std::atomic<int> opens{0};
            // This counts opens that began after closed was set. The round waits for it before
            // stopping the workers.
            std::atomic<int> triesAfter{0};
            auto failure = [&](const QString &what) {
                std::lock_guard<std::mutex> lock(mutex);
                failures << what;
            };
            auto worker = [&](uint32_t seed) { // opens system seed
                // i starts at seed and only sets which round trips close their system. Worker 1
                // closes its first system, and worker 0 keeps its first one open.
                for (uint32_t i = seed; !stop; ++i) {
                    // An open that begins after the close returned must fail.
                    const bool after = closed;
                    ZR_SYSTEM_HANDLE system = nullptr;
                    const ZR_RESULT code = ZrLibSystemOpen(seed, &system);
                    if (after)
                        ++triesAfter;
                    if (code != ZR_ERR_SUCCESS) {
                        // ZR_ERR_NOT_INITIALIZED is the only failure accepted here. The worker
                        // yields and tries again.
                        if (code != ZR_ERR_NOT_INITIALIZED)
                            failure(QStringLiteral("system open answered %1").arg(code));
                        std::this_thread::yield();
                        continue;
                    }
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        opened.emplace_back(system, true);
                    }
                    if (after)
                        failure(QStringLiteral("a system opened after the close"));
                    char id[256] = {};
                    uint64_t size = sizeof id;
                    const bool afterId = closed;
                    ZR_INTERFACE_HANDLE iface = nullptr;
                    // If the id lookup fails, the code is treated as ZR_ERR_INVALID_HANDLE, which
                    // is accepted because a close in flight can invalidate the system.
                    const ZR_RESULT ifaceCode =
                        ZrSystemGetInterfaceId(system, 0, id, &size) == ZR_ERR_SUCCESS
                        ? ZrSystemInterfaceOpen(system, id, &iface)
                        : ZR_ERR_INVALID_HANDLE;
                    if (ifaceCode == ZR_ERR_SUCCESS) {
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            opened.emplace_back(iface, false);
                        }
                        if (afterId)
                            failure(QStringLiteral("an interface opened after the close"));
                        ++opens;
                    } else if (ifaceCode != ZR_ERR_NOT_INITIALIZED
                               && ifaceCode != ZR_ERR_INVALID_HANDLE) {
                        failure(QStringLiteral("interface open answered %1").arg(ifaceCode));
                    }
                    // Every other round trip keeps its handles open into the close; the
                    // system's close closes its interfaces.
                    if (i % 2)
                        ZrSystemClose(system);
                }
            };
            std::vector<std::thread> threads;
            for (uint32_t t = 0; t < 3; ++t)
                threads.emplace_back(worker, t);
            // On an early return this guard stops and joins the workers. On the normal path
            // threads is cleared first, so the guard joins nothing twice.
            const auto joined = qScopeGuard([&] {
                stop = true;
                for (auto &thread : threads)
                    thread.join();
            });
            // The close waits until at least six interfaces have opened, so it meets handles and
            // calls that are still in flight.
            QTRY_VERIFY_WITH_TIMEOUT(opens >= 6, 20000);
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(ZrLibClose(), ZR_ERR_SUCCESS);
            // took is taken before closed is set, so it measures the close alone.
            const qint64 took = timer.elapsed();
            closed = true;
            // The round waits for at least 30 opens that began after the close; each of them must
            // have failed.
            QTRY_VERIFY_WITH_TIMEOUT(triesAfter >= 30, 20000);
            stop = true;
            for (auto &thread : threads)
                thread.join();
            threads.clear();
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
            // Every recorded handle must answer ZR_ERR_INVALID_HANDLE, including handles a worker
            // had already closed itself.
            for (const auto &[handle, isSystem] : opened) {
                uint32_t count = 0;
                const ZR_RESULT code = isSystem ? ZrSystemGetNumInterfaces(handle, &count)
                                                : ZrInterfaceGetNumDevices(handle, &count);
                QVERIFY2(code == ZR_ERR_INVALID_HANDLE,
                         qPrintable(QStringLiteral("round %1: a handle answers %2 after the close")
                                        .arg(round)
                                        .arg(code)));
            }
            // The library is loaded again, and its producer count must equal the count taken
            // before the first round.
            QVERIFY(initSdk());
            uint32_t loaded = 0;
            QCOMPARE(ZrLibSystemGetCount(&loaded), ZR_ERR_SUCCESS);
            QVERIFY2(loaded == producers,
                     qPrintable(QStringLiteral("round %1: %2 of %3 producers loaded again")
                                    .arg(round)
                                    .arg(loaded)
                                    .arg(producers)));
            // The close waits only for the calls in flight, not out its time limit.
            QVERIFY2(took < 10000, qPrintable(QStringLiteral("round %1: the close took %2 ms")
                                                  .arg(round)
                                                  .arg(took)));
        }
    }

    // Two threads refresh the same system's interface list and the interface's device list, then
    // query the lists, fifty times each.
    void listingFromTwoThreads()
    {
        // The discovery thread and the GUI thread update one system's lists at once.
        SimCamera camera(SimCamera::OnOpenSdk);
        // The result is not checked here; the next line checks that both handles exist.
        camera.open("GEV", "none"); // system and interface only
        QVERIFY(camera.system && camera.interfaceHandle);
        std::atomic<int> failures{0};
        auto lister = [&] {
            for (int i = 0; i < 50; ++i) {
                uint32_t count = 0;
                if (ZrSystemUpdateInterfaceList(camera.system, nullptr, 1000) != ZR_ERR_SUCCESS
                    || ZrInterfaceUpdateDeviceList(camera.interfaceHandle, nullptr, 1000)
                        != ZR_ERR_SUCCESS
                    || ZrInterfaceGetNumDevices(camera.interfaceHandle, &count) != ZR_ERR_SUCCESS
                    || count != 3)
                    ++failures;
                ZR_DEVICE_INFO info{};
                // A lookup by serial must keep returning the simulated device's listed address
                // while the other thread rebuilds the list.
                if (ZrInterfaceDeviceGetInfo(camera.interfaceHandle, "SIM-GEV-0002", &info)
                        != ZR_ERR_SUCCESS
                    || qstrcmp(info.ipAddress, "192.168.3.12") != 0)
                    ++failures;
            }
        };
        std::thread a(lister);
        std::thread b(lister);
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);
    }
};

// The moc output for this file is included after the class, as Qt needs for a Q_OBJECT class
// declared in a .cpp file.
LUMIVEX_TEST_MAIN(TestSdkThreads)
#include "tst_sdk_threads.moc"
