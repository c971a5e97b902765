// Event managers against the simulated camera: the three event types reach their
// receivers, Enable and Disable keep their states, and the thread ends promptly
// after a kill at any moment.

#include "acquisition/zrcacqengine.h"
#include "testsupport.h"
#include "viewercamera.h"
#include "zrceventmanager.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <dlfcn.h>

namespace {

// Holds the GUI thread right after an event thread has started, as a busy GUI
// thread may be. This executable's own QThread::start comes before Qt's for the
// viewer code linked into it: it calls Qt's and then, once armed, waits until the
// new thread has ended (the watch of a lost camera reports the loss and ends).
std::atomic<bool> holdAfterStart{false};

// The SDK's event wait as this executable's viewer code calls it: while failing is
// set, every wait answers a plain error at once and is counted.
std::atomic<bool> failingWaits{false};
std::atomic<int> failedWaits{0};

// Events the waits returned, and how many of them had been passed on when the last wait
// began: an event thread begins its next wait once it has posted the event before.
std::atomic<int> eventsTaken{0};
std::atomic<int> eventsPassedOn{0};

// The event id of a remote-device event as the manager hands it on.
int eventId(const QVariant &info)
{
    const auto data = info.value<ZR_EVENT_REMOTE_DEVICE_DATA>();
    return data.data[ZR_EVENT_REMOTE_DEVICE_EVENT_ID_OFFSET] << 8
        | data.data[ZR_EVENT_REMOTE_DEVICE_EVENT_ID_OFFSET + 1];
}

} // namespace

extern "C" ZR_RESULT ZrEventWait(ZR_MODULE_HANDLE module, ZR_EVENT_HANDLE event, void *buffer,
                                 uint32_t *size)
{
    using Real = ZR_RESULT (*)(ZR_MODULE_HANDLE, ZR_EVENT_HANDLE, void *, uint32_t *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ZrEventWait"));
    if (failingWaits) {
        ++failedWaits;
        return ZR_ERR_ERROR;
    }
    eventsPassedOn = eventsTaken.load();
    const ZR_RESULT code = real(module, event, buffer, size);
    if (code == ZR_ERR_SUCCESS)
        ++eventsTaken;
    return code;
}

void QThread::start(Priority priority)
{
    using Real = void (*)(QThread *, Priority);
    static const Real real =
        reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZN7QThread5startENS_8PriorityE"));
    real(this, priority);
    if (qobject_cast<ZrCEventThread *>(this) && holdAfterStart.exchange(false))
        wait(3000);
}

class TestEventManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
    }

    void remoteDeviceEvent()
    {
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        ZrCEventManager manager(rig.camera.device, ZR_EVENT_REMOTE_DEVICE);
        QList<int> eventIds;
        connect(&manager, &ZrCEventManager::triggered, this,
                [&eventIds](int type, const QVariant &info) {
                    QCOMPARE(type, int(ZR_EVENT_REMOTE_DEVICE));
                    eventIds.append(eventId(info));
                });
        QVERIFY(manager.Enable());
        QVERIFY(!manager.Enable());
        const char payload[4] = {1, 2, 3, 4};
        QCOMPARE(
            rig.camera.control.fireDeviceEvent("SIM-GEV-0001", 0x9123, payload, sizeof payload), 0);
        QTRY_VERIFY_WITH_TIMEOUT(eventIds.contains(0x9123), 5000);
        manager.Disable();
        manager.Disable();
        QVERIFY(!manager.IsEnabled());
        // Enabled again after Disable.
        QVERIFY(manager.Enable());
    }

    // An event the thread has taken and posted, not yet relayed on the GUI thread when
    // the watch is disabled (and perhaps enabled again at once): it is dropped, as
    // events switched off are.
    void eventInFlightAtDisableIsDropped_data()
    {
        QTest::addColumn<bool>("enableAgain");
        QTest::newRow("disabled") << false;
        QTest::newRow("enabled again") << true;
    }
    void eventInFlightAtDisableIsDropped()
    {
        QFETCH(bool, enableAgain);
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        ZrCEventManager manager(rig.camera.device, ZR_EVENT_REMOTE_DEVICE);
        QList<int> eventIds;
        connect(&manager, &ZrCEventManager::triggered, this,
                [&eventIds](int, const QVariant &info) { eventIds.append(eventId(info)); });
        eventsTaken = 0;
        eventsPassedOn = 0;
        QVERIFY(manager.Enable());
        QCOMPARE(rig.camera.control.fireDeviceEvent("SIM-GEV-0001", 0x9125, nullptr, 0), 0);
        // The GUI thread's loop does not run meanwhile: the event stays posted.
        QDeadlineTimer deadline(10000);
        while (eventsPassedOn < 1 && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(eventsPassedOn.load(), 1);
        manager.Disable();
        if (enableAgain)
            QVERIFY(manager.Enable());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(eventIds, QList<int>{});
        if (enableAgain) {
            QCOMPARE(rig.camera.control.fireDeviceEvent("SIM-GEV-0001", 0x9126, nullptr, 0), 0);
            QTRY_COMPARE_WITH_TIMEOUT(eventIds, QList<int>{0x9126}, 5000);
        }
    }

    void acquisitionEvents()
    {
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        ZrCEventManager manager(rig.stream->stream(), ZR_EVENT_DS_ACQUISITION);
        QList<quint32> ids;
        connect(&manager, &ZrCEventManager::triggered, this,
                [&ids](int type, const QVariant &info) {
                    QCOMPARE(type, int(ZR_EVENT_DS_ACQUISITION));
                    ids.append(info.value<ZR_EVENT_DS_ACQUISITION_DATA>().imageId);
                });
        QVERIFY(manager.Enable());
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(ids.size() >= 3, 5000);
        manager.Disable();
        rig.stream->StopAcquisition();
    }

    void connectionLost()
    {
        DataStreamRig rig("SIM-GEV-0002");
        QVERIFY(rig.ok());
        ZrCEventManager manager(rig.camera.device, ZR_EVENT_DEVICE_CONNECTION);
        QList<quint32> states;
        connect(&manager, &ZrCEventManager::triggered, this,
                [&states](int type, const QVariant &info) {
                    QCOMPARE(type, int(ZR_EVENT_DEVICE_CONNECTION));
                    states.append(info.value<ZR_EVENT_DEVICE_CONNECTION_DATA>().state);
                });
        QVERIFY(manager.Enable());
        QCOMPARE(rig.camera.control.removeDevice("SIM-GEV-0002"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(0u) || states.contains(3u), 8000);
        manager.Disable();
        rig.camera.control.reset();
    }

    // A camera lost before its watch starts: the new thread reports the loss at once,
    // and the report reaches the receivers.
    void lossReportedAtOnceIsDelivered()
    {
        DataStreamRig rig("SIM-GEV-0002");
        QVERIFY(rig.ok());
        QCOMPARE(rig.camera.control.removeDevice("SIM-GEV-0002"), 0);
        ZrCEventManager manager(rig.camera.device, ZR_EVENT_DEVICE_CONNECTION);
        QList<quint32> states;
        connect(&manager, &ZrCEventManager::triggered, this, [&states](int, const QVariant &info) {
            states.append(info.value<ZR_EVENT_DEVICE_CONNECTION_DATA>().state);
        });
        holdAfterStart = true;
        QVERIFY(manager.Enable());
        QVERIFY(!holdAfterStart); // the GUI thread was held
        QTRY_COMPARE_WITH_TIMEOUT(states, QList<quint32>{0u}, 10000);
        manager.Disable();
        rig.camera.control.reset();
    }

    // The GUI thread takes the relayed event from its queue without waiting in its loop
    // (a busy GUI thread does so): the receiver reads the payload the event thread took.
    // No wake-up of the loop orders the hand-over for the thread sanitizer: the thread's
    // queue, under a lock of ours, does.
    void payloadTakenWithoutTheLoop_data()
    {
        QTest::addColumn<int>("eventType");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("remote-device event") << int(ZR_EVENT_REMOTE_DEVICE) << 0x9127u;
        QTest::newRow("connection lost") << int(ZR_EVENT_DEVICE_CONNECTION) << 0u;
    }
    void payloadTakenWithoutTheLoop()
    {
        QFETCH(int, eventType);
        QFETCH(quint32, expected);
        DataStreamRig rig("SIM-GEV-0002");
        QVERIFY(rig.ok());
        ZrCEventManager manager(rig.camera.device, eventType);
        QList<quint32> values;
        connect(&manager, &ZrCEventManager::triggered, this,
                [&values](int type, const QVariant &info) {
                    values.append(type == ZR_EVENT_REMOTE_DEVICE
                                      ? quint32(eventId(info))
                                      : info.value<ZR_EVENT_DEVICE_CONNECTION_DATA>().state);
                });
        QVERIFY(manager.Enable());
        if (eventType == ZR_EVENT_REMOTE_DEVICE)
            QCOMPARE(rig.camera.control.fireDeviceEvent("SIM-GEV-0002", 0x9127, nullptr, 0), 0);
        else
            QCOMPARE(rig.camera.control.removeDevice("SIM-GEV-0002"), 0);
        QDeadlineTimer deadline(10000);
        while (values.isEmpty() && !deadline.hasExpired()) {
            QThread::msleep(5);
            QCoreApplication::sendPostedEvents(&manager, QEvent::MetaCall);
        }
        QCOMPARE(values, QList<quint32>{expected});
        manager.Disable();
        rig.camera.control.reset();
    }

    // Waits that keep failing are retried after a pause that doubles from 10 ms up to
    // a second, not in a busy loop; once they work again, events flow as before.
    void failedWaitsBackOff()
    {
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        ZrCEventManager manager(rig.camera.device, ZR_EVENT_REMOTE_DEVICE);
        QList<int> eventIds;
        connect(&manager, &ZrCEventManager::triggered, this,
                [&eventIds](int, const QVariant &info) { eventIds.append(eventId(info)); });
        failedWaits = 0;
        failingWaits = true;
        QVERIFY(manager.Enable());
        QTest::qWait(1500);
        failingWaits = false;
        // Waits at 0, 10, 30, 70, 150, 310, 630 and 1270 ms: eight in 1.5 s.
        QVERIFY2(failedWaits >= 4 && failedWaits <= 10, qPrintable(QString::number(failedWaits)));
        QCOMPARE(rig.camera.control.fireDeviceEvent("SIM-GEV-0001", 0x9124, nullptr, 0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(eventIds.contains(0x9124), 5000);
        QVERIFY(manager.IsEnabled());
    }

    // Deleting an enabled manager ends its thread within a wait slice, whenever it comes.
    void killAtAnyMoment()
    {
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        for (int round = 0; round < 12; ++round) {
            auto *manager = new ZrCEventManager(
                rig.camera.device, round % 2 ? ZR_EVENT_DEVICE_CONNECTION : ZR_EVENT_REMOTE_DEVICE);
            QVERIFY(manager->Enable());
            QThread::msleep(QRandomGenerator::global()->bounded(60));
            QElapsedTimer timer;
            timer.start();
            delete manager;
            // An optimised build's figure: a sanitizer build on a busy machine may lose the
            // processor for as long.
            if (TestSupport::ReleaseTimings)
                QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        }
    }

    void registrationRefused()
    {
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        ZrCEventManager manager(nullptr, ZR_EVENT_REMOTE_DEVICE);
        QVERIFY(!manager.Enable());
        QVERIFY(!manager.IsEnabled());
    }
};

LUMIVEX_TEST_MAIN(TestEventManager)
#include "tst_eventmanager.moc"
