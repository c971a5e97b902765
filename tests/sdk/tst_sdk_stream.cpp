// Data streams, buffers and events of the SDK through the public C functions, against
// the simulated producers.

#include "simcamera.h"
#include "testsupport.h"

#include <pfnc.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

class TestSdkStream : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sixtyConsecutiveFrames();
    void lostAndDroppedFrames_data();
    void lostAndDroppedFrames();
    void twoThreadsQueueAtOnce();
    void stopWhileAnotherThreadWaits();
    void stopEndsOneWait_data();
    void stopEndsOneWait();
    void failedStopEndsNoWait_data();
    void failedStopEndsNoWait();
    void waitBlocksUntilItsTimeout();
    void revokeAfterAFailedStart();
    void badHandlesAreRefused();
    void acquisitionEvents();
    void eventKill_data();
    void eventKill();
    void remoteDeviceEvents();
    void lostCameraIsReported();
    void lostFrameCountMatchesGaps_data();
    void lostFrameCountMatchesGaps();
    void lostCameraFailsAtOnce_data();
    void lostCameraFailsAtOnce();
    void oneFailedAccessIsNoLoss();
    void payloadSizeFromTheCamera();
    void framesWithoutHeightAreReportedOnce();
    void framesBeyondTheAnnouncedBuffer_data();
    void framesBeyondTheAnnouncedBuffer();
};

void TestSdkStream::sixtyConsecutiveFrames()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    const long long width = camera.integer("Width"), height = camera.integer("Height");
    // The camera's test pattern of known values instead of its live scene.
    QCOMPARE(ZrFeatureSetValueEnum(camera.remote, camera.feature("TestPattern"), "GreyDiagonalRamp",
                                   false),
             ZR_ERR_SUCCESS);
    Acquisition acquisition(camera);
    QVERIFY(acquisition.start());
    quint64 previous = 0;
    for (int i = 0; i < 60; ++i) {
        _ZR_BUFFER_INFO info{};
        ZR_BUFFER_HANDLE handle = nullptr;
        QCOMPARE(acquisition.next(&info, &handle), ZR_ERR_SUCCESS);
        if (i > 0)
            QCOMPARE(info.imageId, previous + 1);
        previous = info.imageId;
        QCOMPARE(info.width, quint64(width));
        QCOMPARE(info.height, quint64(height));
        QCOMPARE(info.pixelFormat, quint64(pfnc::Mono8));
        QCOMPARE(info.imageSize, quint64(width * height)); // the image's own size
        QVERIFY(info.imageSize <= acquisition.payload);
        // The moving ramp: (x + y + 4 * frame id) mod 256.
        const auto *pixels = static_cast<const unsigned char *>(info.imageData);
        QCOMPARE(int(pixels[0]), int((4 * info.imageId) & 0xFF));
        QCOMPARE(int(pixels[width + 3]), int((4 + 4 * info.imageId) & 0xFF));
        QCOMPARE(ZrStreamQueueBuffer(camera.stream, handle), ZR_ERR_SUCCESS);
    }
    QVERIFY(acquisition.stop());
}

void TestSdkStream::lostAndDroppedFrames_data()
{
    QTest::addColumn<bool>("incompleteFrames");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("dropped");
    // Lost on the wire: the ids jump. Incomplete frames are not delivered: the SDK
    // takes them back and counts them.
    QTest::newRow("skipped ids") << false << 3 << 0;
    QTest::newRow("incomplete frames") << true << 2 << 2;
}

void TestSdkStream::lostAndDroppedFrames()
{
    QFETCH(bool, incompleteFrames);
    QFETCH(int, gap);
    QFETCH(int, dropped);
    SimCamera camera;
    QVERIFY(camera.ok());
    ZR_EVENT_HANDLE event = nullptr;
    QCOMPARE(ZrEventRegister(camera.stream, ZR_EVENT_DS_ACQUISITION, &event), ZR_ERR_SUCCESS);
    Acquisition acquisition(camera);
    QVERIFY(acquisition.start());
    _ZR_BUFFER_INFO info{};
    ZR_BUFFER_HANDLE handle = nullptr;
    QCOMPARE(acquisition.next(&info, &handle), ZR_ERR_SUCCESS);
    const auto knob =
        incompleteFrames ? camera.control.deliverIncomplete : camera.control.skipFrameIds;
    QCOMPARE(knob(camera.deviceId.constData(), uint32_t(gap)), 0);
    quint64 previous = info.imageId;
    QCOMPARE(ZrStreamQueueBuffer(camera.stream, handle), ZR_ERR_SUCCESS);
    int largestGap = 0;
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(acquisition.next(&info, &handle), ZR_ERR_SUCCESS);
        largestGap = std::max(largestGap, int(info.imageId - previous - 1));
        previous = info.imageId;
        QCOMPARE(ZrStreamQueueBuffer(camera.stream, handle), ZR_ERR_SUCCESS);
    }
    QCOMPARE(largestGap, gap);
    QVERIFY(acquisition.stop());
    // Every frame the SDK took back was reported as incomplete.
    int incomplete = 0;
    ZR_EVENT_DS_ACQUISITION_DATA record{};
    uint32_t size = sizeof record;
    while (ZrEventWait(camera.stream, event, &record, &size) == ZR_ERR_SUCCESS)
        incomplete += record.signalType == 7;
    QCOMPARE(incomplete, dropped);
}

void TestSdkStream::twoThreadsQueueAtOnce()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    QCOMPARE(
        ZrFeatureSetValueFloat(camera.remote, camera.feature("AcquisitionFrameRate"), 500.0, false),
        ZR_ERR_SUCCESS);
    Acquisition acquisition(camera);
    QVERIFY(acquisition.start());
    // The waiting thread hands every frame to one of two queueing threads in turn.
    struct Hand {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<ZR_BUFFER_HANDLE> pending;
        bool done = false;
    } hands[2];
    std::atomic<int> failures{0};
    auto queuer = [&](Hand &hand) {
        for (;;) {
            std::unique_lock<std::mutex> lock(hand.mutex);
            hand.cv.wait(lock, [&] { return hand.done || !hand.pending.empty(); });
            if (hand.pending.empty())
                return;
            ZR_BUFFER_HANDLE h = hand.pending.back();
            hand.pending.pop_back();
            lock.unlock();
            if (ZrStreamQueueBuffer(camera.stream, h) != 0)
                ++failures;
        }
    };
    std::future<void> a = std::async(std::launch::async, queuer, std::ref(hands[0]));
    std::future<void> b = std::async(std::launch::async, queuer, std::ref(hands[1]));
    quint64 previous = 0;
    int outOfOrder = 0;
    for (int i = 0; i < 200; ++i) {
        _ZR_BUFFER_INFO info{};
        ZR_BUFFER_HANDLE handle = nullptr;
        QCOMPARE(acquisition.next(&info, &handle), ZR_ERR_SUCCESS);
        outOfOrder += i > 0 && info.imageId <= previous;
        previous = info.imageId;
        Hand &hand = hands[i % 2];
        {
            std::lock_guard<std::mutex> lock(hand.mutex);
            hand.pending.push_back(handle);
        }
        hand.cv.notify_one();
    }
    for (Hand &hand : hands) {
        std::lock_guard<std::mutex> lock(hand.mutex);
        hand.done = true;
        hand.cv.notify_one();
    }
    a.get();
    b.get();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(outOfOrder, 0);
    QVERIFY(acquisition.stop());
}

void TestSdkStream::stopWhileAnotherThreadWaits()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    Acquisition acquisition(camera);
    QVERIFY(acquisition.start());
    // Hold every buffer, so that the waiting thread finds none.
    std::vector<ZR_BUFFER_HANDLE> held;
    for (size_t i = 0; i < acquisition.tags.size(); ++i) {
        _ZR_BUFFER_INFO info{};
        ZR_BUFFER_HANDLE handle = nullptr;
        QCOMPARE(acquisition.next(&info, &handle), ZR_ERR_SUCCESS);
        held.push_back(handle);
    }
    std::future<ZR_RESULT> waiter = std::async(std::launch::async, [&] {
        void *user = nullptr;
        ZR_BUFFER_HANDLE handle = nullptr;
        return ZrStreamWaitForNewBuffer(camera.stream, &user, &handle, 1500);
    });
    std::future<int> queuer = std::async(std::launch::async, [&] {
        int failures = 0;
        for (ZR_BUFFER_HANDLE handle : held)
            failures += ZrStreamQueueBuffer(camera.stream, handle) != 0;
        return failures;
    });
    QTest::qWait(50);
    QCOMPARE(camera.execute("AcquisitionStop"), ZR_ERR_SUCCESS);
    QCOMPARE(ZrStreamAcquisitionStop(camera.stream, 0), ZR_ERR_SUCCESS);
    const ZR_RESULT waited = waiter.get();
    QCOMPARE(queuer.get(), 0);
    // Either a frame that was on its way, and the stop ends the next wait; or the stop
    // ends this one. Never a timeout.
    QVERIFY2(waited == ZR_ERR_SUCCESS || waited == ZR_ERR_ABORT,
             qPrintable(QString::number(waited)));
    if (waited == ZR_ERR_SUCCESS) {
        void *user = nullptr;
        ZR_BUFFER_HANDLE handle = nullptr;
        QCOMPARE(ZrStreamWaitForNewBuffer(camera.stream, &user, &handle, 1500), ZR_ERR_ABORT);
    }
    QVERIFY(acquisition.stop());
}

void TestSdkStream::stopEndsOneWait_data()
{
    QTest::addColumn<bool>("pending");
    QTest::newRow("the wait pending at the stop") << true;
    QTest::newRow("the first wait after the stop") << false;
}

void TestSdkStream::stopEndsOneWait()
{
    QFETCH(bool, pending);
    SimCamera camera;
    QVERIFY(camera.ok());
    Acquisition acquisition(camera);
    QVERIFY(acquisition.start());
    // Every buffer held, so that no frame ends a wait.
    std::vector<ZR_BUFFER_HANDLE> held;
    for (size_t i = 0; i < acquisition.tags.size(); ++i) {
        _ZR_BUFFER_INFO info{};
        ZR_BUFFER_HANDLE handle = nullptr;
        QCOMPARE(acquisition.next(&info, &handle), ZR_ERR_SUCCESS);
        held.push_back(handle);
    }
    auto wait = [&camera](uint32_t timeoutMs) {
        void *user = nullptr;
        ZR_BUFFER_HANDLE handle = nullptr;
        return ZrStreamWaitForNewBuffer(camera.stream, &user, &handle, timeoutMs);
    };
    if (pending) {
        std::atomic<pid_t> waiting{0};
        std::future<ZR_RESULT> waiter = std::async(std::launch::async, [&] {
            waiting = gettid();
            return wait(5000u);
        });
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::threadSleeps(waiting), 10000);
        QCOMPARE(ZrStreamAcquisitionStop(camera.stream, 0), ZR_ERR_SUCCESS);
        QCOMPARE(waiter.get(), ZR_ERR_ABORT);
    } else {
        QCOMPARE(ZrStreamAcquisitionStop(camera.stream, 0), ZR_ERR_SUCCESS);
        QCOMPARE(wait(5000), ZR_ERR_ABORT);
    }
    // Reported once: the next wait on the stopped stream takes its time.
    QCOMPARE(wait(200), ZR_ERR_TIMEOUT);

    // A stop that no wait reported is dropped by the next start.
    QCOMPARE(ZrStreamAcquisitionStart(camera.stream, 0, ZR_INFINITE_FRAMES), ZR_ERR_SUCCESS);
    QCOMPARE(ZrStreamAcquisitionStop(camera.stream, 0), ZR_ERR_SUCCESS);
    for (ZR_BUFFER_HANDLE handle : held)
        QCOMPARE(ZrStreamQueueBuffer(camera.stream, handle), ZR_ERR_SUCCESS);
    QCOMPARE(ZrStreamAcquisitionStart(camera.stream, 0, ZR_INFINITE_FRAMES), ZR_ERR_SUCCESS);
    _ZR_BUFFER_INFO info{};
    ZR_BUFFER_HANDLE handle = nullptr;
    QCOMPARE(acquisition.next(&info, &handle), ZR_ERR_SUCCESS);
    QCOMPARE(ZrStreamQueueBuffer(camera.stream, handle), ZR_ERR_SUCCESS);
    QVERIFY(acquisition.stop());
}

void TestSdkStream::failedStopEndsNoWait_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("pending");
    QTest::newRow("stream never started") << false << false;
    QTest::newRow("producer refuses the stop") << true << false;
    QTest::newRow("producer refuses the stop, a wait pending") << true << true;
}

// A stop that failed did not happen: no wait answers ZR_ERR_ABORT for it.
void TestSdkStream::failedStopEndsNoWait()
{
    QFETCH(bool, started);
    QFETCH(bool, pending);
    SimCamera camera;
    QVERIFY(camera.ok());
    std::unique_ptr<Acquisition> acquisition;
    std::vector<ZR_BUFFER_HANDLE> held;
    if (started) {
        acquisition = std::make_unique<Acquisition>(camera);
        QVERIFY(acquisition->start());
        // Every buffer held, so that no frame ends a wait.
        for (size_t i = 0; i < acquisition->tags.size(); ++i) {
            _ZR_BUFFER_INFO info{};
            ZR_BUFFER_HANDLE handle = nullptr;
            QCOMPARE(acquisition->next(&info, &handle), ZR_ERR_SUCCESS);
            held.push_back(handle);
        }
        QCOMPARE(camera.control.failCall("DSStopAcquisition", ZR_ERR_ERROR, 0, 1), 0);
    }
    auto wait = [&camera](uint32_t timeoutMs) {
        void *user = nullptr;
        ZR_BUFFER_HANDLE handle = nullptr;
        return ZrStreamWaitForNewBuffer(camera.stream, &user, &handle, timeoutMs);
    };
    // Whether the stop comes before the wait or while it runs, it must not end it.
    std::future<ZR_RESULT> waiter;
    if (pending)
        waiter = std::async(std::launch::async, wait, 300u);
    QVERIFY(ZrStreamAcquisitionStop(camera.stream, 0) != ZR_ERR_SUCCESS);
    if (pending)
        QCOMPARE(waiter.get(), ZR_ERR_TIMEOUT);
    QCOMPARE(wait(300), ZR_ERR_TIMEOUT);
    camera.control.clearFaults();
    if (started) {
        // A stop that works still ends the next wait.
        QCOMPARE(ZrStreamAcquisitionStop(camera.stream, 0), ZR_ERR_SUCCESS);
        QCOMPARE(wait(5000), ZR_ERR_ABORT);
        QVERIFY(acquisition->stop());
    }
}

void TestSdkStream::waitBlocksUntilItsTimeout()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    void *user = nullptr;
    ZR_BUFFER_HANDLE handle = nullptr;
    // Nothing announced, nothing started: the wait still takes its time.
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(ZrStreamWaitForNewBuffer(camera.stream, &user, &handle, 300), ZR_ERR_TIMEOUT);
        QVERIFY(timer.elapsed() >= 290);
        QVERIFY(!user && !handle);
    }
}

void TestSdkStream::revokeAfterAFailedStart()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    QCOMPARE(camera.control.failCall("DSStartAcquisition", ZR_ERR_IO, 0, 1), 0);
    Acquisition acquisition(camera);
    QVERIFY(!acquisition.start());
    QCOMPARE(acquisition.handles.size(), acquisition.tags.size());
    // The buffers are still queued; revoking takes them back all the same.
    QVERIFY(acquisition.stop());
}

void TestSdkStream::badHandlesAreRefused()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    int tag = 0;
    ZR_BUFFER_HANDLE buffer = nullptr;
    QCOMPARE(ZrStreamAllocAndAnnounceBuffer(camera.stream, 4096, &tag, &buffer), ZR_ERR_SUCCESS);
    void *user = nullptr;
    QCOMPARE(ZrStreamQueueBuffer(camera.device, buffer), ZR_ERR_INVALID_HANDLE);
    QCOMPARE(ZrStreamQueueBuffer(camera.stream, camera.stream), ZR_ERR_INVALID_HANDLE);
    _ZR_BUFFER_INFO info{};
    QCOMPARE(ZrStreamBufferGetInfo(camera.stream, buffer, &info), ZR_ERR_NO_DATA); // never filled
    QCOMPARE(ZrStreamRevokeBuffer(camera.stream, buffer, nullptr, &user), ZR_ERR_SUCCESS);
    QCOMPARE(user, static_cast<void *>(&tag));
    QCOMPARE(ZrStreamRevokeBuffer(camera.stream, buffer, nullptr, &user), ZR_ERR_INVALID_HANDLE);
    QCOMPARE(ZrStreamFlushQueue(camera.stream, 7), ZR_ERR_INVALID_PARAMETER);
}

void TestSdkStream::acquisitionEvents()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    ZR_EVENT_HANDLE event = nullptr;
    QCOMPARE(ZrEventRegister(camera.stream, ZR_EVENT_DS_ACQUISITION, &event), ZR_ERR_SUCCESS);
    ZR_EVENT_HANDLE again = nullptr;
    QCOMPARE(ZrEventRegister(camera.stream, ZR_EVENT_DS_ACQUISITION, &again),
             ZR_ERR_RESOURCE_IN_USE);
    Acquisition acquisition(camera);
    QVERIFY(acquisition.start());
    std::vector<quint64> delivered;
    for (int i = 0; i < 3; ++i) {
        _ZR_BUFFER_INFO info{};
        ZR_BUFFER_HANDLE handle = nullptr;
        QCOMPARE(acquisition.next(&info, &handle), ZR_ERR_SUCCESS);
        delivered.push_back(info.imageId);
        QCOMPARE(ZrStreamQueueBuffer(camera.stream, handle), ZR_ERR_SUCCESS);
    }
    QVERIFY(acquisition.stop());
    for (quint64 id : delivered) {
        ZR_EVENT_DS_ACQUISITION_DATA record{};
        uint32_t size = 64; // larger than the record: only the record is written
        unsigned char bytes[64];
        memset(bytes, 0xEE, sizeof bytes);
        QCOMPARE(ZrEventWait(camera.stream, event, bytes, &size), ZR_ERR_SUCCESS);
        QCOMPARE(size, 64u);
        memcpy(&record, bytes, sizeof record);
        QCOMPARE(record.signalType, 1); // Frame Completed
        QCOMPARE(quint64(record.imageId), id);
        QCOMPARE(int(bytes[32]), 0xEE);
    }
    uint32_t small = 16;
    unsigned char bytes[32];
    QCOMPARE(ZrEventWait(camera.stream, event, bytes, &small), ZR_ERR_BUFFER_TOO_SMALL);
    QCOMPARE(ZrEventUnRegister(camera.stream, ZR_EVENT_DS_ACQUISITION), ZR_ERR_SUCCESS);
}

void TestSdkStream::eventKill_data()
{
    QTest::addColumn<bool>("pending");
    QTest::newRow("kill of a pending wait") << true;
    QTest::newRow("kill kept for the next wait") << false;
}

void TestSdkStream::eventKill()
{
    QFETCH(bool, pending);
    SimCamera camera;
    QVERIFY(camera.ok());
    ZR_EVENT_HANDLE event = nullptr;
    QCOMPARE(ZrEventRegister(camera.device, ZR_EVENT_REMOTE_DEVICE, &event), ZR_ERR_SUCCESS);
    auto wait = [&] {
        ZR_EVENT_REMOTE_DEVICE_DATA record{};
        uint32_t size = sizeof record;
        return ZrEventWait(camera.device, event, &record, &size);
    };
    QElapsedTimer timer;
    timer.start();
    if (pending) {
        std::atomic<pid_t> waiting{0};
        std::future<ZR_RESULT> waiter = std::async(std::launch::async, [&] {
            waiting = gettid();
            return wait();
        });
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::threadSleeps(waiting), 10000);
        QCOMPARE(ZrEventKill(camera.device, event), ZR_ERR_SUCCESS);
        QCOMPARE(waiter.get(), ZR_ERR_ABORT);
        // Not the SDK's own timeout of 1 s, which a sanitizer build on a busy machine may
        // reach too.
        if (TestSupport::ReleaseTimings)
            QVERIFY(timer.elapsed() < 900);
    } else {
        QCOMPARE(ZrEventKill(camera.device, event), ZR_ERR_SUCCESS);
        QCOMPARE(wait(), ZR_ERR_ABORT);
    }
    // The kill is used up: the next wait runs into the SDK's timeout.
    timer.restart();
    QCOMPARE(wait(), ZR_ERR_TIMEOUT);
    QVERIFY(timer.elapsed() >= 500);
    QCOMPARE(ZrEventFlush(camera.device, event), ZR_ERR_SUCCESS);
    QCOMPARE(ZrEventUnRegister(camera.device, ZR_EVENT_REMOTE_DEVICE), ZR_ERR_SUCCESS);
}

void TestSdkStream::remoteDeviceEvents()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    ZR_EVENT_HANDLE event = nullptr;
    QCOMPARE(ZrEventRegister(camera.device, ZR_EVENT_REMOTE_DEVICE, &event), ZR_ERR_SUCCESS);
    const unsigned char data[4] = {1, 2, 3, 4};
    QCOMPARE(camera.control.fireDeviceEvent(camera.deviceId.constData(), 0x9005, data, sizeof data),
             0);
    ZR_EVENT_REMOTE_DEVICE_DATA record{};
    uint32_t size = sizeof record;
    QCOMPARE(ZrEventWait(camera.device, event, &record, &size), ZR_ERR_SUCCESS);
    QCOMPARE(size, uint32_t(sizeof record));
    // Big-endian event id at 8, the event's data at 22.
    QCOMPARE(int(record.data[8]), 0x90);
    QCOMPARE(int(record.data[9]), 0x05);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(record.data + 22), 4),
             QByteArray("\x01\x02\x03\x04", 4));
    QCOMPARE(ZrEventUnRegister(camera.device, ZR_EVENT_REMOTE_DEVICE), ZR_ERR_SUCCESS);
}

void TestSdkStream::lostCameraIsReported()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    ZR_EVENT_HANDLE event = nullptr;
    QCOMPARE(ZrEventRegister(camera.device, ZR_EVENT_DEVICE_CONNECTION, &event), ZR_ERR_SUCCESS);
    ZR_EVENT_DEVICE_CONNECTION_DATA record{};
    uint32_t size = sizeof record;
    QCOMPARE(ZrEventWait(camera.device, event, &record, &size), ZR_ERR_TIMEOUT);
    QCOMPARE(camera.control.removeDevice(camera.deviceId.constData()), 0);
    record.state = 1;
    ZR_RESULT rc = ZR_ERR_TIMEOUT;
    for (int i = 0; i < 3 && rc == ZR_ERR_TIMEOUT; ++i)
        rc = ZrEventWait(camera.device, event, &record, &size);
    QCOMPARE(rc, ZR_ERR_SUCCESS);
    QVERIFY(record.state == 0 || record.state == 3);
    // A lost camera gives no more events: waits end as after a kill.
    QCOMPARE(ZrEventWait(camera.device, event, &record, &size), ZR_ERR_ABORT);
}

namespace {

enum FrameFault { SkippedIds, Incomplete, TooLarge, IncompleteFirst };

// The image-id gaps a caller counts: after the first frame, every id past the expected one.
struct GapCounter {
    void add(quint64 id)
    {
        if (seen && id > expected)
            gaps += id - expected;
        seen = true;
        expected = id + 1;
    }
    quint64 gaps = 0;
    quint64 expected = 0;
    bool seen = false;
};

} // namespace

void TestSdkStream::lostFrameCountMatchesGaps_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("gaps");    // -1: some
    QTest::addColumn<int>("dropped"); // frames the SDK takes back; -1: as many as the gaps
    QTest::addColumn<int>("sdkLost"); // of the gaps, those the SDK made; -1: as many as the gaps
    // Lost on the wire: only the producer counts them.
    QTest::newRow("ids skipped") << int(SkippedIds) << 3 << 3 << 0 << 0;
    QTest::newRow("incomplete frames") << int(Incomplete) << 2 << 2 << 2 << 2;
    QTest::newRow("frames larger than the buffers") << int(TooLarge) << 0 << -1 << -1 << -1;
    // Before the first frame a caller sees no gap, so the count must not grow either.
    QTest::newRow("incomplete before the first frame") << int(IncompleteFirst) << 2 << 0 << 2 << 0;
}

void TestSdkStream::lostFrameCountMatchesGaps()
{
    QFETCH(int, fault);
    QFETCH(int, amount);
    QFETCH(int, gaps);
    QFETCH(int, dropped);
    QFETCH(int, sdkLost);
    constexpr int Frames = 60;
    SimCamera camera;
    QVERIFY(camera.ok());
    const long long width = camera.integer("Width"), height = camera.integer("Height");
    const char *id = camera.deviceId.constData();
    auto knob =
        fault == SkippedIds ? camera.control.skipFrameIds : camera.control.deliverIncomplete;
    auto format = [&](uint32_t pixelFormat) {
        return camera.control.setImageFormat(id, uint32_t(width), uint32_t(height), pixelFormat);
    };
    QCOMPARE(
        ZrFeatureSetValueFloat(camera.remote, camera.feature("AcquisitionFrameRate"), 50.0, false),
        ZR_ERR_SUCCESS);
    ZR_EVENT_HANDLE event = nullptr;
    QCOMPARE(ZrEventRegister(camera.stream, ZR_EVENT_DS_ACQUISITION, &event), ZR_ERR_SUCCESS);
    if (fault == IncompleteFirst)
        QCOMPARE(knob(id, uint32_t(amount)), 0);

    Acquisition acquisition(camera);
    QVERIFY(acquisition.start(Frames));
    GapCounter counter;
    int received = 0;
    auto take = [&](uint32_t timeoutMs) {
        _ZR_BUFFER_INFO info{};
        ZR_BUFFER_HANDLE handle = nullptr;
        const ZR_RESULT rc = acquisition.next(&info, &handle, timeoutMs);
        if (rc == ZR_ERR_SUCCESS) {
            counter.add(info.imageId);
            ++received;
            ZrStreamQueueBuffer(camera.stream, handle);
        }
        return rc;
    };
    QCOMPARE(take(10000), ZR_ERR_SUCCESS);
    if (fault == SkippedIds || fault == Incomplete)
        QCOMPARE(knob(id, uint32_t(amount)), 0);
    if (fault == TooLarge) {
        // Mono16 frames of the same size: twice the bytes of the buffers. The frames already
        // on their way are taken until the SDK has dropped one that does not fit.
        QCOMPARE(format(pfnc::Mono16), 0);
        uint64_t tooLarge = 0;
        QDeadlineTimer deadline(30000);
        while (ZrStreamGetDroppedFrameCount(camera.stream, &tooLarge) == ZR_ERR_SUCCESS
               && tooLarge == 0 && !deadline.hasExpired())
            take(100);
        QVERIFY(tooLarge > 0);
        QCOMPARE(format(pfnc::Mono8), 0);
    }
    // Every frame of the acquisition has left the camera once it counts them all delivered,
    // however long its thread was held up; then the last ones are taken.
    QDeadlineTimer lastFrame(30000);
    while (camera.integer("StreamDeliveredFrameCount", camera.stream) < Frames
           && !lastFrame.hasExpired())
        take(100);
    while (take(0) == ZR_ERR_SUCCESS) {}

    int taken = 0;
    ZR_EVENT_DS_ACQUISITION_DATA record{};
    uint32_t size = sizeof record;
    while (ZrEventWait(camera.stream, event, &record, &size) == ZR_ERR_SUCCESS)
        taken += record.signalType != 1;
    QCOMPARE(received + taken, Frames);
    if (gaps >= 0)
        QCOMPARE(counter.gaps, quint64(gaps));
    else
        QVERIFY(counter.gaps > 0);
    QCOMPARE(taken, dropped >= 0 ? dropped : int(counter.gaps));

    // The producer's count plus the SDK's: exactly the gaps, never more.
    QCOMPARE(camera.integer("StreamLostFrameCount", camera.stream), (long long)counter.gaps);
    ZR_STREAM_INFO info{};
    QCOMPARE(ZrStreamGetInfo(camera.stream, &info), ZR_ERR_SUCCESS);
    QCOMPARE(info.numDelivered, quint64(received));
    QCOMPARE(info.numUnderrun, quint64(sdkLost >= 0 ? sdkLost : int(counter.gaps)));
    QVERIFY(acquisition.stop());

    // A new acquisition starts counting afresh.
    QVERIFY(acquisition.start(2));
    QCOMPARE(take(10000), ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("StreamLostFrameCount", camera.stream), 0LL);
    QVERIFY(acquisition.stop());
}

namespace {

enum LossSign { ConnectionWait, FailedRead, FailedMemoryRead };

// The simulated camera's register behind Width.
constexpr uint32_t WidthRegister = 0x20008;

} // namespace

void TestSdkStream::lostCameraFailsAtOnce_data()
{
    QTest::addColumn<int>("sign");
    QTest::addColumn<bool>("unplugged"); // else unreachable
    QTest::newRow("unplugged, seen by the connection wait") << int(ConnectionWait) << true;
    QTest::newRow("unreachable, seen by the connection wait") << int(ConnectionWait) << false;
    QTest::newRow("unreachable, seen by a failing feature read") << int(FailedRead) << false;
    QTest::newRow("unplugged, seen by a failing memory read") << int(FailedMemoryRead) << true;
}

void TestSdkStream::lostCameraFailsAtOnce()
{
    QFETCH(int, sign);
    QFETCH(bool, unplugged);
    SimCamera camera;
    QVERIFY(camera.ok());
    const char *id = camera.deviceId.constData();
    const long long width = camera.integer("Width");
    QVERIFY(width > 0);
    QTemporaryDir dir;
    const QByteArray saved = dir.filePath("saved.txt").toUtf8();
    const QByteArray unsaved = dir.filePath("unsaved.txt").toUtf8();
    QCOMPARE(ZrDeviceSaveSettings(camera.device, saved.constData()), ZR_ERR_SUCCESS);
    if (unplugged)
        QCOMPARE(camera.control.removeDevice(id), 0);
    else
        QCOMPARE(camera.control.setReachable(id, 0), 0);

    // The SDK learns of the loss.
    unsigned char bytes[4];
    unsigned long length = sizeof bytes;
    long long value = 0;
    if (sign == FailedRead)
        QVERIFY(ZrFeatureGetValueInt64(camera.remote, camera.feature("Width"), &value, false, false)
                != 0);
    if (sign == FailedMemoryRead)
        QVERIFY(ZrDeviceRead(camera.device, WidthRegister, bytes, &length) != ZR_ERR_SUCCESS);
    ZR_EVENT_HANDLE connection = nullptr;
    QCOMPARE(ZrEventRegister(camera.device, ZR_EVENT_DEVICE_CONNECTION, &connection),
             ZR_ERR_SUCCESS);
    ZR_EVENT_DEVICE_CONNECTION_DATA record{};
    record.state = 1;
    uint32_t size = sizeof record;
    ZR_RESULT rc = ZR_ERR_TIMEOUT;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 3 && rc == ZR_ERR_TIMEOUT; ++i)
        rc = ZrEventWait(camera.device, connection, &record, &size);
    QCOMPARE(rc, ZR_ERR_SUCCESS);
    QCOMPARE(record.state, 0u);
    // Not at the next probe, a second later (an optimised build's figure).
    if ((sign == FailedRead || sign == FailedMemoryRead) && TestSupport::ReleaseTimings)
        QVERIFY2(timer.elapsed() < 500, "a loss noticed by a failing call is reported at once");

    // Calls that would each take ten seconds at the port answer at once now.
    auto latency = camera.control.setLatency;
    QCOMPARE(latency("GCReadPort", 10000), 0);
    QCOMPARE(latency("GCWritePort", 10000), 0);
    timer.restart();
    double temperature = 0;
    QVERIFY(ZrFeatureGetValueInt64(camera.remote, camera.feature("Width"), &value, false, false)
            != 0);
    QVERIFY(ZrFeatureGetValueFloat(camera.remote, camera.feature("DeviceTemperature"), &temperature,
                                   false, false)
            != 0);
    QVERIFY(ZrFeatureSetValueInt64(camera.remote, camera.feature("Width"), width, false) != 0);
    QVERIFY(camera.execute("AcquisitionStart") != 0);
    length = sizeof bytes;
    QCOMPARE(ZrDeviceRead(camera.device, WidthRegister, bytes, &length), ZR_ERR_IO);
    QCOMPARE(ZrDeviceWrite(camera.device, WidthRegister, bytes, &length), ZR_ERR_IO);
    // A walk over every setting, too.
    QVERIFY(ZrDeviceSaveSettings(camera.device, unsaved.constData()) != ZR_ERR_SUCCESS);
    QVERIFY(!QFile::exists(QString::fromUtf8(unsaved)));
    QVERIFY(ZrDeviceLoadSettings(camera.device, saved.constData()) != ZR_ERR_SUCCESS);
    // One call that reached the port would alone take ten seconds; all of them take well
    // under one on a loaded, sanitized build.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    // Waits end without spinning: no more events, and stream waits take their time.
    QCOMPARE(ZrEventWait(camera.device, connection, &record, &size), ZR_ERR_ABORT);
    ZR_EVENT_HANDLE remoteEvents = nullptr;
    QCOMPARE(ZrEventRegister(camera.device, ZR_EVENT_REMOTE_DEVICE, &remoteEvents), ZR_ERR_SUCCESS);
    ZR_EVENT_REMOTE_DEVICE_DATA remoteRecord{};
    uint32_t remoteSize = sizeof remoteRecord;
    QCOMPARE(ZrEventWait(camera.device, remoteEvents, &remoteRecord, &remoteSize), ZR_ERR_ABORT);
    void *user = nullptr;
    ZR_BUFFER_HANDLE buffer = nullptr;
    timer.restart();
    QCOMPARE(ZrStreamWaitForNewBuffer(camera.stream, &user, &buffer, 300), ZR_ERR_TIMEOUT);
    QVERIFY(timer.elapsed() >= 290);

    // The mark belongs to the open device: the camera back and opened again works.
    camera.closeDevice();
    QCOMPARE(camera.control.reset(), 0);
    QVERIFY(camera.openDevice());
    QCOMPARE(camera.integer("Width"), width);
    length = sizeof bytes;
    QCOMPARE(ZrDeviceRead(camera.device, WidthRegister, bytes, &length), ZR_ERR_SUCCESS);
}

void TestSdkStream::oneFailedAccessIsNoLoss()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    // One register fails; the camera itself still answers, so it is not lost.
    QCOMPARE(camera.control.failCall("GCReadPort", ZR_ERR_IO, 0, 1), 0);
    unsigned char bytes[4];
    unsigned long length = sizeof bytes;
    QCOMPARE(ZrDeviceRead(camera.device, WidthRegister, bytes, &length), ZR_ERR_IO);
    length = sizeof bytes;
    QCOMPARE(ZrDeviceRead(camera.device, WidthRegister, bytes, &length), ZR_ERR_SUCCESS);
    QVERIFY(camera.integer("Width") > 0);
    ZR_EVENT_HANDLE connection = nullptr;
    QCOMPARE(ZrEventRegister(camera.device, ZR_EVENT_DEVICE_CONNECTION, &connection),
             ZR_ERR_SUCCESS);
    ZR_EVENT_DEVICE_CONNECTION_DATA record{};
    uint32_t size = sizeof record;
    QCOMPARE(ZrEventWait(camera.device, connection, &record, &size), ZR_ERR_TIMEOUT);
}

void TestSdkStream::payloadSizeFromTheCamera()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    auto failCall = camera.control.failCall;
    // The stream does not answer its payload-size query: the camera's feature tells it.
    QCOMPARE(failCall("DSGetInfo 7", ZR_ERR_NOT_IMPLEMENTED, 0, -1), 0);
    ZR_STREAM_INFO info;
    memset(&info, 0xEE, sizeof info);
    QCOMPARE(ZrStreamGetInfo(camera.stream, &info), ZR_ERR_SUCCESS);
    QVERIFY(camera.integer("PayloadSize") > 0);
    QCOMPARE(info.payloadSize, quint64(camera.integer("PayloadSize")));
    QCOMPARE(int(info.definesPayloadSize), 0);
    QCOMPARE(QByteArray(info.tlType), QByteArray("GEV")); // the rest as the producer answers
    QCOMPARE(info.numDelivered, quint64(0));
    // Neither the stream nor the camera tells: no payload size at all.
    QCOMPARE(failCall("GCReadPort", ZR_ERR_ACCESS_DENIED, 0, -1), 0);
    QCOMPARE(ZrStreamGetInfo(camera.stream, &info), ZR_ERR_NOT_AVAILABLE);
    QCOMPARE(camera.control.clearFaults(), 0);
    QCOMPARE(ZrStreamGetInfo(camera.stream, &info), ZR_ERR_SUCCESS);
    QCOMPARE(int(info.definesPayloadSize), 1);
}

void TestSdkStream::framesWithoutHeightAreReportedOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.filePath("sdk.log");
    ZrLogSetGlobalDebugLevel(ZR_LOG_ERROR | ZR_LOG_WARNING);
    QCOMPARE(ZrLogEnableFileLogging(true, QFile::encodeName(logPath).constData()), ZR_ERR_SUCCESS);
    SimCamera camera;
    QVERIFY(camera.ok());
    ZR_EVENT_HANDLE event = nullptr;
    QCOMPARE(ZrEventRegister(camera.stream, ZR_EVENT_DS_ACQUISITION, &event), ZR_ERR_SUCCESS);
    // The camera writes a height of 0 in the trailers of its first frames.
    QCOMPARE(camera.control.deliverZeroHeight(camera.deviceId.constData(), 4), 0);
    Acquisition acquisition(camera);
    QVERIFY(acquisition.start());
    _ZR_BUFFER_INFO info{};
    ZR_BUFFER_HANDLE handle = nullptr;
    QCOMPARE(acquisition.next(&info, &handle, 5000), ZR_ERR_SUCCESS);
    QVERIFY(info.height > 0);
    QCOMPARE(ZrStreamQueueBuffer(camera.stream, handle), ZR_ERR_SUCCESS);
    // Each of them is counted as dropped, though reported once.
    uint64_t dropped = 0;
    QCOMPARE(ZrStreamGetDroppedFrameCount(camera.stream, &dropped), ZR_ERR_SUCCESS);
    QCOMPARE(dropped, uint64_t(4));
    QCOMPARE(ZrStreamGetDroppedFrameCount(camera.stream, nullptr), ZR_ERR_INVALID_PARAMETER);
    QVERIFY(acquisition.stop());
    // One acquisition event and one log line name it, not one per frame.
    int abandoned = 0;
    int completed = 0;
    ZR_EVENT_DS_ACQUISITION_DATA record{};
    uint32_t size = sizeof record;
    while (ZrEventWait(camera.stream, event, &record, &size) == ZR_ERR_SUCCESS) {
        abandoned += record.signalType == 2; // Frame Abandoned
        completed += record.signalType == 1 && abandoned == 1;
    }
    QCOMPARE(abandoned, 1);
    QVERIFY(completed >= 1);
    ZrLogTraceA("test", ZR_LOG_ERROR, "--- end");
    auto logText = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains("--- end"), 5000);
    QCOMPARE(logText().count("the producer gives its image a height of 0"), 1);
    ZrLogEnableFileLogging(false, nullptr);
}

void TestSdkStream::framesBeyondTheAnnouncedBuffer_data()
{
    QTest::addColumn<bool>("callersMemory");
    QTest::addColumn<uint>("factor"); // of the buffer's size, filled size and image height
    QTest::addColumn<int>("shift");   // of the buffer's base
    QTest::newRow("caller's memory, four times its size") << true << 4u << 0;
    QTest::newRow("producer's memory, four times its size") << false << 4u << 0;
    QTest::newRow("caller's memory, at another base") << true << 1u << 64;
}

void TestSdkStream::framesBeyondTheAnnouncedBuffer()
{
    QFETCH(bool, callersMemory);
    QFETCH(uint, factor);
    QFETCH(int, shift);
    constexpr uint32_t Misreported = 3;
    SimCamera camera;
    QVERIFY(camera.ok());
    const long long width = camera.integer("Width"), height = camera.integer("Height");
    ZR_EVENT_HANDLE event = nullptr;
    QCOMPARE(ZrEventRegister(camera.stream, ZR_EVENT_DS_ACQUISITION, &event), ZR_ERR_SUCCESS);
    // The producer's information on its first frames' buffers says more than was announced.
    QCOMPARE(
        camera.control.misreportBuffers(camera.deviceId.constData(), Misreported, factor, shift),
        0);
    Acquisition acquisition(
        camera, 4, callersMemory ? Acquisition::Memory::Caller : Acquisition::Memory::Producer);
    QVERIFY2(acquisition.start(), qPrintable(acquisition.failure));

    // Frames are taken until those misreported are behind and a sound one came.
    uint64_t dropped = 0;
    int delivered = 0;
    QDeadlineTimer deadline(30000);
    while ((dropped < Misreported || delivered == 0) && !deadline.hasExpired()) {
        _ZR_BUFFER_INFO info{};
        ZR_BUFFER_HANDLE handle = nullptr;
        if (acquisition.next(&info, &handle, 100) == ZR_ERR_SUCCESS) {
            ++delivered;
            // Nothing of the frame lies outside the buffer it was announced as.
            QCOMPARE(info.width, quint64(width));
            QCOMPARE(info.height, quint64(height));
            QVERIFY(info.imageSize <= acquisition.payload);
            if (callersMemory) {
                const auto index =
                    size_t(std::find(acquisition.handles.begin(), acquisition.handles.end(), handle)
                           - acquisition.handles.begin());
                QVERIFY(index < acquisition.memory.size());
                const unsigned char *block = acquisition.memory[index].data();
                const auto *image = static_cast<const unsigned char *>(info.imageData);
                QVERIFY(image >= block
                        && image + info.imageSize <= block + acquisition.memory[index].size());
            }
            // Every byte of it can be read (the sanitizer build watches).
            const auto *pixels = static_cast<const unsigned char *>(info.imageData);
            QVERIFY(std::accumulate(pixels, pixels + info.imageSize, quint64(0)) > 0);
            QCOMPARE(ZrStreamQueueBuffer(camera.stream, handle), ZR_ERR_SUCCESS);
        }
        QCOMPARE(ZrStreamGetDroppedFrameCount(camera.stream, &dropped), ZR_ERR_SUCCESS);
    }
    QCOMPARE(dropped, uint64_t(Misreported));
    QVERIFY(delivered > 0);
    QVERIFY(acquisition.stop());
    // Each was reported as a frame abandoned.
    int abandoned = 0;
    ZR_EVENT_DS_ACQUISITION_DATA record{};
    uint32_t size = sizeof record;
    while (ZrEventWait(camera.stream, event, &record, &size) == ZR_ERR_SUCCESS)
        abandoned += record.signalType == 2;
    QCOMPARE(abandoned, int(Misreported));
}

void TestSdkStream::init()
{
    if (!SimProducers::built())
        LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
}

LUMIVEX_TEST_MAIN(TestSdkStream)
#include "tst_sdk_stream.moc"
