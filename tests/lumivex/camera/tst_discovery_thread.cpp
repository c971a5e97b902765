// The discovery thread of a camera manager: reports, pause, stop, passes asked of it,
// manual passes beside it, and a manager destroyed while its thread runs.
#include "discovery/zrcdiscoverythread.h"
#include "viewercamera.h"
#include "zrccamera.h"
#include "zrccameramanager.h"

#include "testsupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <atomic>
#include <memory>

class TestDiscoveryThread : public QObject
{
    Q_OBJECT

    int gevIndex = -1;

private slots:
    void initTestCase()
    {
        QVERIFY(initSdk());
        gevIndex = systemIndex("GEV");
        QVERIFY(gevIndex >= 0);
    }
    void cleanupTestCase() { ZrLibClose(); }

    void reportsEveryCycleOnTheGuiThreadUntilStopped()
    {
        ZrCCameraManager manager{unsigned(gevIndex)};
        QList<ZrCCameraInfoList> reports;
        QList<qint64> times;
        QList<QThread *> threads;
        QElapsedTimer clock;
        clock.start();
        connect(&manager, &ZrCCameraManager::cameraDiscovered, this,
                [&](const ZrCCameraInfoList &list) {
                    reports << list;
                    times << clock.elapsed();
                    threads << QThread::currentThread();
                });
        QVERIFY(!manager.IsDiscoveryThreadRunning());
        manager.StartDiscoveryThread(3000);
        manager.StartDiscoveryThread(3000); // running: changes nothing
        QVERIFY(manager.IsDiscoveryThreadRunning());
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() >= 2, 10000);

        QCOMPARE(reports[0].size(), 6); // the cameras of both interfaces
        QCOMPARE(ZrCFieldText(reports[0][0].deviceInfo.id), QStringLiteral("SIM-GEV-0001"));
        QCOMPARE(reports[0][0].system, manager.system);
        QCOMPARE(threads[0], QThread::currentThread());
        // Cycles pause 700 ms; half of it is left for a busy GUI thread seeing the first
        // report late, in an optimised build: a sanitizer build on a busy machine was seen
        // to hold the GUI thread for longer.
        if (TestSupport::ReleaseTimings)
            QVERIFY2(times[1] - times[0] >= 350,
                     qPrintable(QString::number(times[1] - times[0])));

        // The GUI thread busy for longer than the pause: the next cycle's report is queued
        // for it when Stop comes, and is dropped with the rest of the run.
        const int count = reports.size();
        QThread::msleep(1000);
        manager.StopDiscoveryThread();
        QVERIFY(!manager.IsDiscoveryThreadRunning());
        QTest::qWait(1000);
        QCOMPARE(reports.size(), count);

        // It starts again.
        manager.StartDiscoveryThread(3000);
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() > count, 10000);
        manager.StopDiscoveryThread();
    }

    // A stop, or a pass asked, ends the pause between two cycles at once: the pause here
    // is far longer than the bound, which leaves a busy machine plenty of time.
    void aRequestEndsThePause_data()
    {
        QTest::addColumn<bool>("stop"); // else a pass is asked
        QTest::newRow("stop") << true;
        QTest::newRow("pass asked") << false;
    }
    void aRequestEndsThePause()
    {
        QFETCH(bool, stop);
        constexpr unsigned long kBoundMs = 5000;
        ZrCCameraManager manager{unsigned(gevIndex)};
        ZrCDiscoveryThread thread(&manager, nullptr, std::chrono::seconds(60));
        QVERIFY(thread.Stop(100)); // not running
        std::atomic<int> reports{0};
        std::atomic<int> interfaceReports{0};
        connect(
            &thread, &ZrCDiscoveryThread::cameraDiscovered, &thread, [&] { ++reports; },
            Qt::DirectConnection);
        connect(
            &thread, &ZrCDiscoveryThread::interfacesDiscovered, &thread,
            [&] { ++interfaceReports; }, Qt::DirectConnection);
        thread.Start(3000, QThread::InheritPriority);
        QTRY_VERIFY_WITH_TIMEOUT(reports.load() >= 1, 10000);
        if (stop) {
            QVERIFY2(thread.Stop(kBoundMs), "the stop waited for the pause to end");
            QVERIFY(thread.isFinished());
        } else {
            thread.RequestPass({1000, 300, false});
            QTRY_VERIFY2_WITH_TIMEOUT(interfaceReports.load() == 1,
                                      "the pass waited for the pause to end", kBoundMs);
            QCOMPARE(reports.load(), 1);
            QVERIFY2(thread.Stop(kBoundMs), "the stop waited for the pause to end");
        }
    }

    // A start after an exit request that no wait followed (a stop that timed out) keeps
    // discovery going, whether the thread still ran or had ended meanwhile.
    void startAfterATimedOutStop_data()
    {
        QTest::addColumn<bool>("letItEnd");
        QTest::newRow("thread still running") << false;
        QTest::newRow("thread ended meanwhile") << true;
    }
    void startAfterATimedOutStop()
    {
        QFETCH(bool, letItEnd);
        ZrCCameraManager manager{unsigned(gevIndex)};
        ZrCDiscoveryThread thread(&manager);
        std::atomic<int> reports{0};
        connect(
            &thread, &ZrCDiscoveryThread::cameraDiscovered, &thread, [&] { ++reports; },
            Qt::DirectConnection);
        thread.Start(3000, QThread::InheritPriority);
        QTRY_VERIFY_WITH_TIMEOUT(reports.load() >= 1, 10000);
        thread.RequestExit();
        if (letItEnd)
            QVERIFY(thread.wait(5000));
        thread.Start(3000, QThread::InheritPriority);
        const int seen = reports;
        QTRY_VERIFY_WITH_TIMEOUT(reports.load() >= seen + 2, 10000);
        QVERIFY(thread.isRunning());
        QVERIFY(thread.Stop());
    }

    // A pass asked of a thread that does not run runs once on it and reports; a pass that
    // lists no cameras reports the interfaces.
    void passRunsOnceOnTheThread_data()
    {
        QTest::addColumn<bool>("listCameras");
        QTest::newRow("cameras") << true;
        QTest::newRow("interfaces") << false;
    }
    void passRunsOnceOnTheThread()
    {
        QFETCH(bool, listCameras);
        ZrCCameraManager manager{unsigned(gevIndex)};
        QList<ZrCCameraInfoList> cameraReports;
        QList<ZrCInterfaceInfoList> interfaceReports;
        connect(&manager, &ZrCCameraManager::cameraDiscovered, this,
                [&](const ZrCCameraInfoList &list) { cameraReports << list; });
        connect(&manager, &ZrCCameraManager::interfacesDiscovered, this,
                [&](const ZrCInterfaceInfoList &list) { interfaceReports << list; });
        manager.RequestDiscoveryPass({1000, 300, listCameras});
        QTRY_VERIFY_WITH_TIMEOUT(!manager.IsDiscoveryThreadRunning(), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(cameraReports.size(), listCameras ? 1 : 0);
        QCOMPARE(interfaceReports.size(), listCameras ? 0 : 1);
        if (listCameras)
            QCOMPARE(cameraReports[0].size(), 6);
        else
            QCOMPARE(interfaceReports[0].size(), 2);

        // Asked of a cycling thread, it runs at once and the cycles go on.
        manager.StartDiscoveryThread(3000);
        manager.RequestDiscoveryPass({1000, 300, listCameras});
        QTRY_VERIFY_WITH_TIMEOUT(cameraReports.size() >= 2, 10000);
        QVERIFY(manager.IsDiscoveryThreadRunning());
        manager.StopDiscoveryThread();
        QVERIFY(!manager.IsDiscoveryThreadRunning());
    }

    // The GUI thread opens, closes and lists cameras while the thread discovers.
    void manualPassesBesideTheThread()
    {
        ZrCCameraManager manager{unsigned(gevIndex)};
        QList<ZrCCameraInfoList> reports;
        connect(&manager, &ZrCCameraManager::cameraDiscovered, this,
                [&](const ZrCCameraInfoList &list) { reports << list; });
        manager.StartDiscoveryThread(3000);
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty(), 10000);
        const ZrCCameraInfo info = findCamera(manager, QStringLiteral("SIM-GEV-0002"));
        QVERIFY(info.system);
        QElapsedTimer clock;
        clock.start();
        ZrCCamera *camera = nullptr;
        while (clock.elapsed() < 2000) {
            camera = manager.OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
            QVERIFY(camera);
            QCOMPARE(findCamera(manager, QStringLiteral("SIM-GEV-0002")).deviceInfo.accessStatus,
                     int(ZRC_ACCESS_STATUS_OPENED));
            manager.CloseCamera(ZrCCameraKey(info));
            QCoreApplication::processEvents();
        }
        camera = manager.OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        QVERIFY(camera);
        // The thread's next reports mark the open camera.
        const int seen = reports.size();
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() > seen + 1, 10000);
        const ZrCCameraInfoList last = reports.last();
        QCOMPARE(last.size(), 6);
        QCOMPARE(last[1].deviceInfo.accessStatus, int(ZRC_ACCESS_STATUS_OPENED));
        manager.StopDiscoveryThread();
        manager.CloseCamera(ZrCCameraKey(info));
    }

    // A producer call longer than a stop waits for does not hold the GUI thread: the
    // thread is left to end on its own, on what it holds.
    void managerDestroyedWhileItsThreadRuns_data()
    {
        QTest::addColumn<int>("afterReports");
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("at once") << 0 << 0;
        QTest::newRow("between cycles") << 1 << 0;
        QTest::newRow("inside a slow device update") << 1 << 400;
        QTest::newRow("inside a device update of 6 s") << 1 << 6000;
    }
    void managerDestroyedWhileItsThreadRuns()
    {
        QFETCH(int, afterReports);
        QFETCH(int, latencyMs);
        const SimProducers::Control control = SimProducers::control("GEV");
        QVERIFY(control.ok());
        auto *manager = new ZrCCameraManager(unsigned(gevIndex));
        int reports = 0;
        connect(manager, &ZrCCameraManager::cameraDiscovered, this, [&] { ++reports; });
        manager->StartDiscoveryThread(3000);
        QTRY_VERIFY_WITH_TIMEOUT(reports >= afterReports, 10000);
        if (latencyMs) {
            control.setLatency("IFUpdateDeviceList", uint32_t(latencyMs));
            QTest::qWait(800); // the thread is now inside the slow update
        }
        QElapsedTimer clock;
        clock.start();
        delete manager;
        control.clearFaults();
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        const int seen = reports;
        QTest::qWait(300); // reports still queued for the manager are dropped with it
        QCOMPARE(reports, seen);
    }
};

LUMIVEX_TEST_MAIN(TestDiscoveryThread)
#include "tst_discovery_thread.moc"
