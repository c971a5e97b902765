// The SDK's C functions from several threads at once: one camera used by two threads,
// and the library closed while other threads wait in it.
#include "simcamera.h"

#include "testsupport.h"

#include <QScopeGuard>

#include <atomic>
#include <thread>

class TestSdkThreads : public SimSdkTest
{
    Q_OBJECT

private slots:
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
                const long long v = ((seed * 1000 + i) % 250) * 4;
                long long back = 0;
                double f = 0;
                if (ZrFeatureSetValueInt64(m, integer, v, false) != ZR_ERR_SUCCESS
                    || ZrFeatureGetValueInt64(m, integer, &back, false, true) != ZR_ERR_SUCCESS
                    || back % 4 != 0
                    || ZrFeatureSetValueFloat(m, number, seed + i * 0.5, false) != ZR_ERR_SUCCESS
                    || ZrFeatureGetValueFloat(m, number, &f, false, false) != ZR_ERR_SUCCESS
                    || ZrFeatureGetValueInt64(m, width, &back, false, false) != ZR_ERR_SUCCESS)
                    ++failures;
                ZR_FEATURE_INFO info{};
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
        a.join();
        b.join();
        c.join();
        QCOMPARE(failures.load(), 0);
    }

    void closeWhileWaiting()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *m = camera.remote;
        void *slow = camera.feature("TestCommandVerySlow", m);
        std::atomic<ZR_RESULT> result{1};
        std::thread waiter([&] { result = ZrFeatureCommandExecute(m, slow, 10000, 0); });
        const auto joined = qScopeGuard([&] {
            if (waiter.joinable())
                waiter.join();
        });
        // The command's register reads 1 once the waiter wrote it: the waiter waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(camera.integer("TestCommandVerySlowReg", m), 1LL, 10000);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(ZrLibClose(), ZR_ERR_SUCCESS);
        waiter.join();
        QVERIFY2(timer.elapsed() < 2000, "the wait ended with the library");
        QCOMPARE(result.load(), ZR_ERR_ABORT);
        long long value = 0;
        QCOMPARE(ZrFeatureGetValueInt64(m, camera.feature("TestInteger", m), &value, false, false),
                 ZR_ERR_INVALID_HANDLE);
    }

    void listingFromTwoThreads()
    {
        // The discovery thread and the GUI thread update one system's lists at once.
        SimCamera camera(SimCamera::OnOpenSdk);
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

LUMIVEX_TEST_MAIN(TestSdkThreads)
#include "tst_sdk_threads.moc"
