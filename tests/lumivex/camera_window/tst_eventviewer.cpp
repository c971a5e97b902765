// The event viewer: each record type decoded into its lines, the panes' line limits,
// Clear, a refused registration, live events of the simulated camera, a camera at 1000
// frames a second, and an event on its way when its box is unchecked.

#include "acquisition/zrcacqengine.h"
#include "dialoganswerer.h"
#include "events/zrceventviewer.h"
#include "testsupport.h"
#include "viewercamera.h"
#include "zrceventmanager.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <QDeadlineTimer>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace {

// Events the waits returned, and how many of them had been passed on when the last wait
// began: an event thread begins its next wait once it has posted the event before.
std::atomic<int> eventsTaken{0};
std::atomic<int> eventsPassedOn{0};

// What the waits returned, in order: the acquisition events' image ids and the camera's
// events' block ids.
std::mutex takenMutex;
QList<quint32> takenImageIds;
QList<quint32> takenBlockIds;

// The last `count` ids of a list of taken ones (all when there are fewer).
QList<quint32> lastTaken(const QList<quint32> &ids, int count)
{
    const std::lock_guard<std::mutex> lock(takenMutex);
    return ids.mid(std::max(0, int(ids.size()) - count));
}

struct RemoteEvent {
    quint16 id = 0, channel = 0, block = 0;
    quint32 high = 0, low = 0;
};

// A camera event message with its fields in network byte order.
ZR_EVENT_REMOTE_DEVICE_DATA remoteRecord(const RemoteEvent &e)
{
    ZR_EVENT_REMOTE_DEVICE_DATA record;
    std::memset(&record, 0xEE, sizeof record); // what the viewer must not read
    auto put = [&record](int offset, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            record.data[offset + i] = uint8_t(value >> (8 * (bytes - 1 - i)));
    };
    put(ZR_EVENT_REMOTE_DEVICE_EVENT_ID_OFFSET, e.id, 2);
    put(ZR_EVENT_REMOTE_DEVICE_CHANNEL_OFFSET, e.channel, 2);
    put(ZR_EVENT_REMOTE_DEVICE_BLOCK_ID_OFFSET, e.block, 2);
    put(ZR_EVENT_REMOTE_DEVICE_TIMESTAMP_HIGH_OFFSET, e.high, 4);
    put(ZR_EVENT_REMOTE_DEVICE_TIMESTAMP_LOW_OFFSET, e.low, 4);
    return record;
}

ZR_EVENT_DS_ACQUISITION_DATA acquisitionRecord(int signal, quint32 imageId, quint64 timestamp)
{
    ZR_EVENT_DS_ACQUISITION_DATA record;
    std::memset(&record, 0, sizeof record);
    record.signalType = signal;
    record.imageId = imageId;
    record.timestamp = timestamp;
    return record;
}

const QString Rule = QString(37, QLatin1Char('='));

struct Viewer {
    explicit Viewer(void *device = nullptr, void *stream = nullptr)
        : window(new ZrCEventViewer(device, stream, QStringLiteral("SIM-1")))
    {}
    ~Viewer() { delete window; }
    QPlainTextEdit *pane(const char *name) const
    {
        return window->findChild<QPlainTextEdit *>(name);
    }
    QStringList lines(const char *name) const
    {
        return pane(name)->toPlainText().split(QLatin1Char('\n'));
    }
    QCheckBox *box(const char *name) const { return window->findChild<QCheckBox *>(name); }
    // One event of each kind: a camera event `eventId` with block id `id` (its low 16
    // bits) and an acquisition event with image id `id`.
    void send(quint32 id, quint16 eventId, quint64 timestamp = 0)
    {
        RemoteEvent e;
        e.id = eventId;
        e.block = quint16(id);
        window->onRemoteDeviceEventTriggered(ZR_EVENT_REMOTE_DEVICE,
                                             QVariant::fromValue(remoteRecord(e)));
        window->onDSAcquisitionEventTriggered(
            ZR_EVENT_DS_ACQUISITION, QVariant::fromValue(acquisitionRecord(1, id, timestamp)));
    }
    // Shows the window and turns both panes on: true when both boxes stay checked.
    bool showBothPanesOn()
    {
        window->show();
        box("chkEnableRemoteDevice")->click();
        box("chkEnableDataStream")->click();
        return box("chkEnableRemoteDevice")->isChecked() && box("chkEnableDataStream")->isChecked();
    }
    // The values of a pane's lines that start with `field`, in order.
    QList<quint32> values(const char *name, const QString &field) const
    {
        QList<quint32> found;
        for (const QString &line : lines(name))
            if (line.startsWith(field))
                found.append(line.mid(field.size()).toUInt());
        return found;
    }

    QPointer<ZrCEventViewer> window;
};

} // namespace

// The SDK's event wait as this executable's viewer code calls it, counted.
extern "C" ZR_RESULT ZrEventWait(ZR_MODULE_HANDLE module, ZR_EVENT_HANDLE event, void *buffer,
                                 uint32_t *size)
{
    using Real = ZR_RESULT (*)(ZR_MODULE_HANDLE, ZR_EVENT_HANDLE, void *, uint32_t *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ZrEventWait"));
    eventsPassedOn = eventsTaken.load();
    const ZR_RESULT code = real(module, event, buffer, size);
    if (code != ZR_ERR_SUCCESS)
        return code;
    ++eventsTaken;
    const std::lock_guard<std::mutex> lock(takenMutex);
    if (*size == sizeof(ZR_EVENT_DS_ACQUISITION_DATA)) {
        takenImageIds.append(static_cast<const ZR_EVENT_DS_ACQUISITION_DATA *>(buffer)->imageId);
    } else if (*size == sizeof(ZR_EVENT_REMOTE_DEVICE_DATA)) {
        const uint8_t *block = static_cast<const ZR_EVENT_REMOTE_DEVICE_DATA *>(buffer)->data
            + ZR_EVENT_REMOTE_DEVICE_BLOCK_ID_OFFSET;
        takenBlockIds.append(quint32(block[0] << 8 | block[1]));
    }
    return code;
}

class TestEventViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::DialogAnswerer::instance(); }
    void cleanup() { TestSupport::DialogAnswerer::instance().clear(); }

    void form()
    {
        Viewer viewer;
        QCOMPARE(viewer.window->windowTitle(), QStringLiteral("Event Viewer(SIM-1)"));
        QVERIFY(viewer.window->isWindow());
        QVERIFY(viewer.window->minimumSize() == QSize(720, 400));
        QVERIFY(!viewer.box("chkEnableRemoteDevice")->isChecked());
        QVERIFY(!viewer.box("chkEnableDataStream")->isChecked());
        QCOMPARE(viewer.pane("txtRemoteDevice")->maximumBlockCount(), 14336);
        QCOMPARE(viewer.pane("txtDataStream")->maximumBlockCount(), 10240);
    }

    void remoteDeviceEvent_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("idLine");
        const char *const names[] = {
            "Sequence Done",      "Acquisition Error", "Frame Transfer Start",
            "Frame Transfer End", "Frame Trigger",     "Frame Start",
            "Frame End",          "Exposure Start",    "Exposure End"};
        for (int i = 0; i <= 8; ++i) {
            const int id = 0x9000 + i;
            QTest::addRow("0x%x", id)
                << id << QStringLiteral("EventID\t: %1 (%2)").arg(id, 0, 16).arg(names[i]);
        }
        QTest::newRow("unknown") << 0xABCD << QStringLiteral("EventID\t: abcd (Unknown)");
        QTest::newRow("below the range") << 0x8FFF << QStringLiteral("EventID\t: 8fff (Unknown)");
    }
    void remoteDeviceEvent()
    {
        QFETCH(int, id);
        QFETCH(QString, idLine);
        Viewer viewer;
        RemoteEvent e;
        e.id = quint16(id);
        e.channel = 3;
        e.block = 0xFFFE;
        e.high = 0x01020304;
        e.low = 0xFFFFFFF0;
        viewer.window->onRemoteDeviceEventTriggered(ZR_EVENT_REMOTE_DEVICE,
                                                    QVariant::fromValue(remoteRecord(e)));
        QTRY_COMPARE(
            viewer.lines("txtRemoteDevice"),
            (QStringList{Rule, idLine, "BlockID\t: 65534", "Stream Channel\t: 3",
                         "TimeStampLow\t: 4294967280", "TimeStampHigh\t: 16909060", Rule}));
        QVERIFY(viewer.pane("txtDataStream")->toPlainText().isEmpty());
    }

    void acquisitionEvent_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        const char *const names[] = {"None",
                                     "Frame Completed",
                                     "Frame Abandoned",
                                     "Start of Transfer",
                                     "Bandwidth exceeded",
                                     "Unknown",
                                     "Unknown",
                                     "Frame Incomplete"};
        for (int signal = 0; signal <= 7; ++signal)
            QTest::addRow("signal %d", signal) << signal << QString::fromLatin1(names[signal]);
        QTest::newRow("negative") << -2 << QStringLiteral("Unknown");
    }
    void acquisitionEvent()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        Viewer viewer;
        viewer.window->onDSAcquisitionEventTriggered(
            ZR_EVENT_DS_ACQUISITION,
            QVariant::fromValue(acquisitionRecord(signal, 4000000000u, 18000000000000000000ull)));
        QTRY_COMPARE(
            viewer.lines("txtDataStream"),
            (QStringList{Rule, QStringLiteral("SignalType\t: %1 (%2)").arg(signal).arg(name),
                         "ImageId\t: 4000000000", "TimeStamp\t: 18000000000000000000", Rule}));
    }

    // Other event types are ignored; a payload of another kind prints as zeros.
    void foreignEventsAndPayloads()
    {
        Viewer viewer;
        RemoteEvent e;
        e.id = 0x9002;
        viewer.window->onRemoteDeviceEventTriggered(ZR_EVENT_DS_ACQUISITION,
                                                    QVariant::fromValue(remoteRecord(e)));
        viewer.window->onDSAcquisitionEventTriggered(
            ZR_EVENT_REMOTE_DEVICE, QVariant::fromValue(acquisitionRecord(1, 1, 1)));
        viewer.window->onRemoteDeviceEventTriggered(ZR_EVENT_REMOTE_DEVICE,
                                                    QVariant(QStringLiteral("garbage")));
        // Shown together with anything sent before it: only its own seven lines.
        QTRY_COMPARE(viewer.lines("txtRemoteDevice").size(), 7);
        QCOMPARE(viewer.lines("txtRemoteDevice").at(1), QStringLiteral("EventID\t: 0 (Unknown)"));
        QCOMPARE(viewer.lines("txtRemoteDevice").at(5), QStringLiteral("TimeStampHigh\t: 0"));
        QVERIFY(viewer.pane("txtDataStream")->toPlainText().isEmpty());
        viewer.window->onDSAcquisitionEventTriggered(ZR_EVENT_DS_ACQUISITION, QVariant());
        QTRY_COMPARE(viewer.lines("txtDataStream").size(), 5);
        QCOMPARE(viewer.lines("txtDataStream").at(1), QStringLiteral("SignalType\t: 0 (None)"));
    }

    // Each pane keeps the last 2048 events, whether they come faster than it shows them
    // (in one batch) or not; Clear empties only its own pane, events not yet shown too.
    void lineLimitsAndClear_data()
    {
        QTest::addColumn<bool>("oneBatch");
        QTest::newRow("in one batch") << true;
        QTest::newRow("in two batches") << false;
    }
    void lineLimitsAndClear()
    {
        QFETCH(bool, oneBatch);
        Viewer viewer;
        for (int i = 0; i <= 2048; ++i) {
            if (!oneBatch && i == 1024)
                QTRY_COMPARE(viewer.lines("txtDataStream").size(), 5 * 1024);
            viewer.send(quint32(i), 0x9005);
        }
        QTRY_COMPARE(viewer.lines("txtDataStream").size(), 10240);
        QCOMPARE(viewer.lines("txtDataStream").at(2), QStringLiteral("ImageId\t: 1"));
        const QStringList remote = viewer.lines("txtRemoteDevice");
        QCOMPARE(remote.size(), 14336);
        QCOMPARE(remote.at(2), QStringLiteral("BlockID\t: 1")); // event 0 dropped off
        QCOMPARE(remote.at(remote.size() - 5), QStringLiteral("BlockID\t: 2048"));
        QCOMPARE(remote.last(), Rule);

        viewer.send(5000, 0x9005); // not shown yet when Clear comes
        QTest::mouseClick(viewer.window->findChild<QPushButton *>("btnClearRemoteDevice"),
                          Qt::LeftButton);
        QVERIFY(viewer.pane("txtRemoteDevice")->toPlainText().isEmpty());
        // The other pane's event of the same batch shows; this one's stays away.
        QTRY_COMPARE(viewer.lines("txtDataStream").at(10240 - 3),
                     QStringLiteral("ImageId\t: 5000"));
        QCOMPARE(viewer.lines("txtDataStream").size(), 10240);
        QVERIFY(viewer.pane("txtRemoteDevice")->toPlainText().isEmpty());
        QTest::mouseClick(viewer.window->findChild<QPushButton *>("btnClearDatasStream"),
                          Qt::LeftButton);
        QVERIFY(viewer.pane("txtDataStream")->toPlainText().isEmpty());
    }

    // A registration the SDK refuses is shown and the box unchecked; checking again retries.
    void refusedRegistration_data()
    {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QString>("message");
        QTest::newRow("remote device")
            << QByteArray("chkEnableRemoteDevice")
            << QStringLiteral("Event Viewer: Remote Device Events Not Supported!");
        QTest::newRow("data stream")
            << QByteArray("chkEnableDataStream")
            << QStringLiteral("Event Viewer: Data Stream Events Not Supported!");
    }
    void refusedRegistration()
    {
        QFETCH(QByteArray, box);
        QFETCH(QString, message);
        Viewer viewer; // no camera: every registration fails
        viewer.window->show();
        auto &answerer = TestSupport::DialogAnswerer::instance();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            answerer.answerMessageBox(QMessageBox::Ok);
            viewer.box(box.constData())->click();
            QTRY_COMPARE(answerer.pending(), 0);
            QCOMPARE(answerer.messages().size(), attempt);
            QCOMPARE(answerer.messages().last(), message);
            QVERIFY(!viewer.box(box.constData())->isChecked());
        }
    }

    // The simulated camera's own events and its stream's acquisition events reach the
    // panes while enabled; closing ends the watches.
    void liveEvents()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        Viewer viewer(rig.camera.device, rig.stream->stream());
        QVERIFY(viewer.showBothPanesOn());
        QCOMPARE(TestSupport::DialogAnswerer::instance().messages().size(), 0);

        QCOMPARE(rig.camera.control.fireDeviceEvent("SIM-GEV-0001", 0x9002, nullptr, 0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            viewer.lines("txtRemoteDevice")
                .contains(QStringLiteral("EventID\t: 9002 (Frame Transfer Start)")),
            5000);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(viewer.lines("txtDataStream").size() >= 10, 5000);
        QVERIFY(viewer.lines("txtDataStream").at(1).startsWith(QStringLiteral("SignalType\t: ")));
        // Every frame's own exposure-end event, named as such.
        QTRY_VERIFY_WITH_TIMEOUT(viewer.lines("txtRemoteDevice")
                                     .contains(QStringLiteral("EventID\t: 9008 (Exposure End)")),
                                 5000);

        viewer.box("chkEnableRemoteDevice")->click();
        QVERIFY(!viewer.box("chkEnableRemoteDevice")->isChecked());

        viewer.window->close(); // while the stream's events keep coming
        QTRY_VERIFY(viewer.window.isNull());
        QTest::qWait(100);
        rig.stream->StopAcquisition();
    }

    // A camera at about 1000 frames a second with both panes on, until twice the events a
    // pane keeps came: the GUI thread keeps answering, and soon after the stop each pane
    // holds the last 2048 events of its kind that were sent, in order, up to the last one.
    void fastCamera()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        QVERIFY(
            ZrCUtil::SetFeatureValue(rig.camera.remote, "ExposureTime", QVariant(100.0), false));
        QVERIFY(ZrCUtil::SetFeatureValue(rig.camera.remote, "AcquisitionFrameRate",
                                         QVariant(1000.0), false));
        Viewer viewer(rig.camera.device, rig.stream->stream());
        QVERIFY(viewer.showBothPanesOn());
        {
            const std::lock_guard<std::mutex> lock(takenMutex);
            takenImageIds.clear();
            takenBlockIds.clear();
        }
        const auto taken = [] {
            const std::lock_guard<std::mutex> lock(takenMutex);
            return std::min(takenImageIds.size(), takenBlockIds.size());
        };

        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        // The longest time between two ticks of a timer on the GUI thread while the stream
        // runs and its last events are shown.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this,
                [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticker.start();
        QElapsedTimer streaming;
        streaming.start();
        // More than twice the events a pane keeps, of each kind: the panes stay full for as
        // long as they took to fill.
        const bool full = QTest::qWaitFor([&] { return taken() > 2 * 2048; }, 120000);
        const qint64 streamedMs = streaming.elapsed();
        rig.stream->StopAcquisition();
        const QString stream = QStringLiteral("ImageId\t: ");
        const QString remote = QStringLiteral("BlockID\t: ");
        const auto shownLast = [&] {
            return viewer.values("txtDataStream", stream) == lastTaken(takenImageIds, 2048)
                && viewer.values("txtRemoteDevice", remote) == lastTaken(takenBlockIds, 2048);
        };
        QElapsedTimer sinceStop;
        sinceStop.start();
        // On a timeout the comparisons below say what is missing.
        (void)QTest::qWaitFor(shownLast, 30000);
        const qint64 shownMs = sinceStop.elapsed();
        ticker.stop();
        qInfo("%lld events of each kind in %lld ms, the last shown %lld ms after the stop; "
              "the GUI thread's longest stall %lld ms",
              qint64(taken()), streamedMs, shownMs, longestGap);
        QVERIFY2(full, "fewer than 4097 events of each kind in 120 s");
        QCOMPARE(viewer.values("txtDataStream", stream), lastTaken(takenImageIds, 2048));
        QCOMPARE(viewer.values("txtRemoteDevice", remote), lastTaken(takenBlockIds, 2048));
        // Set for an optimised build: a sanitizer build runs the viewer several times slower,
        // and on a busy machine its GUI thread was seen to wait 1.4 s for a processor.
        if (TestSupport::ReleaseTimings) {
            QVERIFY2(longestGap < 1000,
                     qPrintable(QStringLiteral("the GUI thread did not answer for %1 ms")
                                    .arg(longestGap)));
            QVERIFY2(shownMs < 3000, "not within 3 s of the stop");
        }
        // The panes were full.
        QCOMPARE(viewer.values("txtDataStream", stream).size(), 2048);
        QCOMPARE(viewer.values("txtRemoteDevice", remote).size(), 2048);
    }

    // An event the watch's thread has taken and its manager has already handed on when the
    // box is unchecked: it shows before the uncheck or never, not after it.
    void eventOnItsWayAtUncheck_data()
    {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QByteArray>("pane");
        QTest::newRow("remote device")
            << QByteArray("chkEnableRemoteDevice") << QByteArray("txtRemoteDevice");
        QTest::newRow("data stream")
            << QByteArray("chkEnableDataStream") << QByteArray("txtDataStream");
    }
    void eventOnItsWayAtUncheck()
    {
        QFETCH(QByteArray, box);
        QFETCH(QByteArray, pane);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        Viewer viewer(rig.camera.device, rig.stream->stream());
        viewer.window->show();
        eventsTaken = 0;
        eventsPassedOn = 0;
        viewer.box(box.constData())->click();
        QVERIFY(viewer.box(box.constData())->isChecked());
        const bool stream = box == "chkEnableDataStream";
        if (stream) {
            QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
            QVERIFY(rig.stream->Continue());
        } else {
            QCOMPARE(rig.camera.control.fireDeviceEvent("SIM-GEV-0001", 0x9002, nullptr, 0), 0);
        }
        // The GUI thread's loop does not run meanwhile: what the thread posted stays queued.
        QDeadlineTimer deadline(10000);
        while (eventsPassedOn < 1 && !deadline.hasExpired())
            QThread::msleep(5);
        QVERIFY(eventsPassedOn >= 1);
        // One pass: the manager hands the events on; anything it posts waits for the next.
        QCoreApplication::sendPostedEvents();
        viewer.box(box.constData())->click();
        QVERIFY(!viewer.box(box.constData())->isChecked());
        const QString atUncheck = viewer.pane(pane.constData())->toPlainText();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(viewer.pane(pane.constData())->toPlainText(), atUncheck);
        QVERIFY(!atUncheck.isEmpty());
        if (stream)
            rig.stream->StopAcquisition();
    }

    // A pane scrolled to its end follows the newest events, batch after batch, also once
    // its lines are wider than the pane and it drops lines at the top.
    void panesFollowTheNewest()
    {
        Viewer viewer;
        viewer.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.window));
        const QList<QScrollBar *> bars = {viewer.pane("txtRemoteDevice")->verticalScrollBar(),
                                          viewer.pane("txtDataStream")->verticalScrollBar()};
        quint32 id = 0;
        for (int batch = 0; batch < 20; ++batch) {
            for (int n = 0; n < 150; ++n, ++id)
                viewer.send(id, 0x9008, 18000000000000000000ull);
            QTRY_VERIFY(
                viewer.values("txtDataStream", QStringLiteral("ImageId\t: ")).endsWith(id - 1));
            QTRY_VERIFY(
                viewer.values("txtRemoteDevice", QStringLiteral("BlockID\t: ")).endsWith(id - 1));
            QTest::qWait(1); // a turn of the loop: the panes are laid out and painted
            for (QScrollBar *bar : bars)
                QVERIFY2(bar->value() == bar->maximum(),
                         qPrintable(QStringLiteral("batch %1: at %2 of %3")
                                        .arg(batch)
                                        .arg(bar->value())
                                        .arg(bar->maximum())));
        }
    }

    // Set LUMIVEX_SHOW_EVENTVIEWER=seconds to look at the viewer with live events.
    void showLiveEvents()
    {
        const int seconds = qEnvironmentVariableIntValue("LUMIVEX_SHOW_EVENTVIEWER");
        if (seconds <= 0)
            QSKIP("set LUMIVEX_SHOW_EVENTVIEWER to look at the viewer");
        DataStreamRig rig("SIM-GEV-0001", 5.0);
        QVERIFY(rig.ok());
        Viewer viewer(rig.camera.device, rig.stream->stream());
        QVERIFY(viewer.showBothPanesOn());
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        for (int i = 0; i < seconds * 5; ++i) {
            rig.camera.control.fireDeviceEvent("SIM-GEV-0001", 0x9000 + i % 9, nullptr, 0);
            QTest::qWait(200);
        }
        rig.stream->StopAcquisition();
    }
};

LUMIVEX_TEST_MAIN(TestEventViewer)
#include "tst_eventviewer.moc"
