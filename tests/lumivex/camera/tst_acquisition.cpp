// Acquisition against the simulated camera: start and stop, lost frames, snap,
// format changes between frames, unsupported formats, stalls, and readers that hold
// buffers while frames stream.

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcacqengine.h"
#include "acquisition/zrcacqthreadconsumer.h"
#include "acquisition/zrcacqthreadproducer.h"
#include "testsupport.h"
#include "viewercamera.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <pfnc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace {

const char *const MonoCam = "SIM-GEV-0001";
const char *const ColourCam = "SIM-GEV-0002";
constexpr quint64 Mono8 = pfnc::Mono8, Mono16 = pfnc::Mono16, Mono12Packed = pfnc::Mono12Packed;
constexpr quint64 BayerRG8 = pfnc::BayerRG8, BayerRG12 = pfnc::BayerRG12,
                  BayerRG16 = pfnc::BayerRG16;
constexpr quint64 RGB8 = pfnc::RGB8;

// What the window sees of a stream: frames, rates, losses, errors.
struct Watch {
    explicit Watch(ZrCCameraDataStream *stream) : stream(stream)
    {
        QObject::connect(stream->engine()->producer(), &ZrCAcqThreadProducer::imageProduced,
                         &context, [this] { ++produced; });
        QObject::connect(stream, &ZrCCameraDataStream::imageReady, &context,
                         [this](ZrCAcqBufferPtr frame) {
                             if (!frame) {
                                 ++unsupported;
                                 return;
                             }
                             ++shown;
                             std::lock_guard<ZrCAcqBuffer> lock(*frame);
                             const _ZR_BUFFER_INFO info = frame->GetInfo();
                             if (info.imageData)
                                 ids.append(info.imageId);
                             last = frame;
                         });
        // Counted on the consumer thread as emitted; every one must reach the window once.
        QObject::connect(
            stream->engine()->consumer(), &ZrCAcqThreadConsumer::imageReady, &context,
            [this](ZrCAcqBufferPtr) { ++emitted; }, Qt::DirectConnection);
        QObject::connect(stream, &ZrCCameraDataStream::imageLost, &context,
                         [this](const QString &n) { lost = n; });
        QObject::connect(stream, &ZrCCameraDataStream::acquisitionError, &context,
                         [this](int code) { errors.append(code); });
        QObject::connect(stream, &ZrCCameraDataStream::frameRateReady, &context,
                         [this](const QString &rate) { frameRate = rate; });
    }
    // A failed check ends a test early: the consumer thread, which counts into this
    // watch, ends before the watch does.
    ~Watch() { stream->StopAcquisition(); }
    ZrCCameraDataStream *stream;
    QObject context;
    int produced = 0, shown = 0, unsupported = 0;
    std::atomic<int> emitted{0};
    QList<quint64> ids;
    QList<int> errors;
    QString lost, frameRate;
    ZrCAcqBuffer *last = nullptr;
};

// Every frame the consumer emitted reached the window exactly once.
bool deliveredOnce(Watch &watch)
{
    QCoreApplication::processEvents();
    return watch.shown + watch.unsupported == watch.emitted;
}

qlonglong remoteInt(DataStreamRig &rig, const char *name, void *module = nullptr)
{
    QVariant value;
    ZrCUtil::GetFeatureValue(module ? module : rig.camera.remote, name, value, false, true);
    return value.toLongLong();
}

// One of the stream's own counters ("StreamStartedFrameCount", ...).
qlonglong streamCount(DataStreamRig &rig, const char *name)
{
    return remoteInt(rig, name, rig.stream->stream());
}

// A consumer thread on a queue of its own, fed from the test: Mono8 frames of 8 x 8
// pixels, each a buffer of its own, all queued before the thread starts, so that a frame
// is always waiting. The emitted frames are stamped on the consumer thread.
struct FedConsumer {
    explicit FedConsumer(int frameCount, int periodMs = ZrCAcqThreadConsumer::FramePeriodMs)
        : image(64, 0x5A), frames(size_t(frameCount)), stamps(size_t(frameCount)),
          consumer(nullptr, &buffers, nullptr, periodMs)
    {
        for (ZrCAcqBuffer &frame : frames) {
            _ZR_BUFFER_INFO info;
            std::memset(&info, 0, sizeof info);
            info.imageData = image.data();
            info.width = info.height = 8;
            info.imageSize = image.size();
            info.pixelFormat = Mono8;
            frame.UpdateInfo(info);
            buffers.Push(&frame);
        }
        QObject::connect(
            &consumer, &ZrCAcqThreadConsumer::imageReady, &context,
            [this](ZrCAcqBufferPtr frame) {
                const int index = emitted.load();
                if (frame && index < int(stamps.size()))
                    stamps[size_t(index)] = std::chrono::steady_clock::now();
                ++emitted;
            },
            Qt::DirectConnection);
    }
    ~FedConsumer()
    {
        // The frames still queued are not waited for.
        buffers.ClearOutputBufferQueue();
    }
    // Milliseconds from the first emitted frame to the one at `index`.
    double spanMs(int index) const
    {
        return std::chrono::duration<double, std::milli>(stamps[size_t(index)] - stamps[0]).count();
    }

    std::vector<unsigned char> image;
    std::vector<ZrCAcqBuffer> frames;
    std::vector<std::chrono::steady_clock::time_point> stamps;
    std::atomic<int> emitted{0};
    QObject context;
    ZrCAcqBufferManager buffers{nullptr};
    ZrCAcqThreadConsumer consumer;
};

// Holds the GUI thread inside a snap's set-up until the stream has taken a frame.
// This executable's own QTimer::setSingleShot comes before Qt's for the viewer code
// linked into it: it calls Qt's and then, once armed, waits on the GUI thread.
namespace SnapHold {
std::atomic<bool> armed{false};
std::atomic<int> produced{0};
} // namespace SnapHold

// Holds the GUI thread once, right after it wakes the producer from a pause, until the
// producer has taken two frames or a second has passed. This executable's own
// std::condition_variable::notify_all comes before the library's: it calls that one
// and then, once armed, waits on the GUI thread.
namespace ReleaseHold {
std::atomic<bool> armed{false};
std::atomic<int> produced{0};
} // namespace ReleaseHold

} // namespace

void std::condition_variable::notify_all() noexcept
{
    using Real = void (*)(std::condition_variable *);
    static const Real real =
        reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZNSt18condition_variable10notify_allEv"));
    real(this);
    if (!QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread()
        || !ReleaseHold::armed.exchange(false))
        return;
    const int seen = ReleaseHold::produced;
    QElapsedTimer held;
    held.start();
    while (ReleaseHold::produced < seen + 2 && held.elapsed() < 1000)
        QThread::msleep(1);
}

void QTimer::setSingleShot(bool singleShot)
{
    using Real = void (*)(QTimer *, bool);
    static const Real real =
        reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZN6QTimer13setSingleShotEb"));
    real(this, singleShot);
    if (QThread::currentThread() != QCoreApplication::instance()->thread()
        || !SnapHold::armed.exchange(false))
        return;
    const int seen = SnapHold::produced;
    QElapsedTimer held;
    held.start();
    while (SnapHold::produced == seen && held.elapsed() < 2000)
        QThread::msleep(1);
}

class TestAcquisition : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_log;

    // The hand-back waits that ran out, as the SDK's log file holds them so far.
    int handBackTimeouts() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(file.readAll().count("waitForHandBack Timeout!"));
    }

private slots:
    void initTestCase()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        // The acquisition's failure lines reach the SDK's log file.
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath("sdk.log");
        ZrLogSetGlobalDebugLevel(0x2);
        ZrLogEnableFileLogging(true, QFile::encodeName(m_log).constData());
    }

    void startStopAndStartAgain()
    {
        DataStreamRig rig(MonoCam);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(!rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QCOMPARE(rig.stream->engine()->bufferManager()->AnnouncedCount(), 5);
        QCOMPARE(remoteInt(rig, "TLParamsLocked"), 1);
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(watch.produced >= 60, 10000);
        rig.stream->StopAcquisition();
        QCOMPARE(remoteInt(rig, "TLParamsLocked"), 0);
        QVERIFY(!watch.frameRate.isEmpty());
        QVERIFY(watch.shown > 0);
        QTRY_VERIFY(deliveredOnce(watch));
        QCOMPARE(rig.stream->engine()->producer()->lostFrameCount(), 0ull);
        // The display link of the last frame holds a converted 640 x 480 grey image.
        ZrCAcqBuffer *display = watch.last->GetDisplayBuffer();
        QVERIFY(display);
        QCOMPARE(display->GetInfo().width, 640ull);
        QCOMPARE(display->GetInfo().imageSize, 640ull * 480);

        const int before = watch.produced;
        watch.ids.clear();
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(watch.produced >= before + 20, 10000);
        rig.stream->StopAcquisition();
        QTRY_VERIFY(deliveredOnce(watch));
    }

    // The stop ends the producer's pending buffer wait: the end of the acquisition, never
    // an acquisition error; the next start streams as before. A frame later than the
    // wait's second (a busy machine) is a timeout, which says nothing of the stop.
    void stopEndsTheWaitWithoutError()
    {
        // Frames 500 ms apart: the stop comes while the producer waits for the next one.
        DataStreamRig rig(MonoCam, 2.0);
        QVERIFY(rig.ok());
        std::atomic<int> errors{0};
        QObject context;
        connect(
            rig.stream->engine()->producer(), &ZrCAcqThreadProducer::acquisitionError, &context,
            [&errors](int code) {
                if (code != ZR_ERR_TIMEOUT)
                    ++errors;
            },
            Qt::DirectConnection);
        Watch watch(rig.stream);
        for (int run = 1; run <= 2; ++run) {
            QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
            QVERIFY(rig.stream->Continue());
            QTRY_VERIFY_WITH_TIMEOUT(watch.produced >= run, 5000);
            rig.stream->StopAcquisition();
            QVERIFY(!rig.stream->engine()->producer()->isRunning());
            QCOMPARE(errors.load(), 0);
        }
        QCoreApplication::processEvents();
        watch.errors.removeAll(ZR_ERR_TIMEOUT);
        QCOMPARE(watch.errors, QList<int>());
    }

    // Frames still on their way to a busy GUI thread when the stream stops and starts
    // again belong to the earlier run: none of them reaches a receiver afterwards, and
    // a frame a receiver kept is still an object, without image once it went back.
    void restartDropsFramesOfTheEarlierRun()
    {
        DataStreamRig rig(MonoCam, 200.0);
        QVERIFY(rig.ok());
        int delivered = 0;
        ZrCAcqBuffer *kept = nullptr;
        QObject context;
        connect(rig.stream, &ZrCCameraDataStream::imageReady, &context, [&](ZrCAcqBufferPtr frame) {
            ++delivered;
            QVERIFY(frame);
            // A frame that arrives late may have gone back already: then it has no image.
            std::lock_guard<ZrCAcqBuffer> lock(*frame);
            const _ZR_BUFFER_INFO info = frame->GetInfo();
            QVERIFY(!info.imageData || info.width == 640);
            QVERIFY(frame->GetDisplayBuffer());
            kept = frame;
        });
        std::atomic<int> emitted{0};
        connect(
            rig.stream->engine()->consumer(), &ZrCAcqThreadConsumer::imageReady, &context,
            [&emitted](ZrCAcqBufferPtr) { ++emitted; }, Qt::DirectConnection);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(delivered >= 3, 5000);

        // The GUI thread is busy while frames keep coming: they queue up for it.
        const int seen = emitted;
        QElapsedTimer busy;
        busy.start();
        while (emitted < seen + 6 && busy.elapsed() < 5000)
            QThread::msleep(5);
        QVERIFY(emitted >= seen + 6);
        rig.stream->StopAcquisition();
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        const int before = delivered;
        QVERIFY(kept);
        {
            std::lock_guard<ZrCAcqBuffer> lock(*kept);
            QVERIFY(!kept->GetInfo().imageData);
        }
        QTest::qWait(300);
        QCOMPARE(delivered, before);

        // The new run delivers as usual.
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(delivered >= before + 3, 5000);
        rig.stream->StopAcquisition();
    }

    // A start that fails undoes itself: no relay stays, parameters unlocked.
    void failedStart_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("skip");
        QTest::newRow("third buffer refused") << QByteArray("DSAllocAndAnnounceBuffer") << 2;
        QTest::newRow("stream start refused") << QByteArray("DSStartAcquisition") << 0;
    }
    void failedStart()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, skip);
        DataStreamRig rig(MonoCam);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QCOMPARE(rig.camera.control.failCall(call.constData(), ZR_ERR_ERROR, skip, 1), 0);
        QVERIFY(!rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(!rig.stream->IsAcquiring());
        QCOMPARE(remoteInt(rig, "TLParamsLocked"), 0);
        rig.camera.control.clearFaults();
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(watch.ids.size() >= 10, 10000);
        rig.stream->StopAcquisition();
        // Each frame arrives once: a second relay would repeat every one.
        QTRY_VERIFY(deliveredOnce(watch));
    }

    // A refused "AcquisitionStart" is a failure of Continue and Snap, and the
    // producer is not released.
    void refusedAcquisitionStart()
    {
        DataStreamRig rig(MonoCam);
        QVERIFY(rig.ok());
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        rig.camera.control.failCall("GCWritePort", ZR_ERR_ACCESS_DENIED, 0, -1);
        QVERIFY(!rig.stream->Continue());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!rig.stream->Snap());
        QVERIFY(timer.elapsed() < 2000);
        rig.camera.control.clearFaults();
        rig.stream->StopAcquisition();
    }

    // Gaps in the image ids are counted as lost frames. The window is shown that
    // count less the stream's own "StreamLostFrameCount", never below 0: the
    // simulated stream counts the skipped ids too, and also those skipped before
    // the first frame, which the thread cannot see as a gap.
    void lostFrames_data()
    {
        QTest::addColumn<uint>("skipBefore");
        QTest::addColumn<uint>("skip");
        QTest::newRow("one") << 0u << 1u;
        QTest::newRow("four") << 0u << 4u;
        QTest::newRow("four before the first frame, then one") << 4u << 1u;
    }
    void lostFrames()
    {
        QFETCH(uint, skipBefore);
        QFETCH(uint, skip);
        DataStreamRig rig(MonoCam);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QStringList shown;
        connect(rig.stream, &ZrCCameraDataStream::imageLost, &watch.context,
                [&shown](const QString &n) { shown << n; });
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        if (skipBefore)
            QCOMPARE(rig.camera.control.skipFrameIds(MonoCam, uint32_t(skipBefore)), 0);
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(watch.produced >= 5, 10000);
        QVERIFY(shown.isEmpty());
        QCOMPARE(rig.camera.control.skipFrameIds(MonoCam, uint32_t(skip)), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 5000);
        rig.stream->StopAcquisition();
        QCoreApplication::processEvents();
        // One gap, reported once, of exactly the skipped ids.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(rig.stream->engine()->producer()->lostFrameCount(), quint64(skip));
        long long underrun = -1;
        QCOMPARE(rig.stream->engine()->getQueUnderrunCount(&underrun), 0);
        QCOMPARE(underrun, (long long)(skipBefore + skip));
        QCOMPARE(shown.first(), QString::number(qMax(0ll, (long long)skip - underrun)));
    }

    void snapGivesOneFrame()
    {
        DataStreamRig rig(MonoCam);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Snap());
        const int after = watch.produced;
        QVERIFY(after >= 1);
        QTest::qWait(300);
        QCOMPARE(watch.produced, after);
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(watch.produced > after + 3, 5000);
        rig.stream->StopAcquisition();
    }

    // Snaps one after another, with feature writes between them: each delivers one new
    // frame, however soon after the previous one it comes.
    void snapAfterSnap()
    {
        DataStreamRig rig(MonoCam, 100.0);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        for (int round = 0; round < 24; ++round) {
            if (round % 2)
                QVERIFY(ZrCUtil::SetFeatureValue(rig.camera.remote, "ExposureTime",
                                                 QVariant(1000.0 + 100.0 * round), false));
            const int before = watch.produced;
            QElapsedTimer timer;
            timer.start();
            QVERIFY2(rig.stream->Snap(), qPrintable(QStringLiteral("snap %1").arg(round)));
            // Well below the snap's own 5 s limit, which a snap that waits for it runs
            // into; a snap under the thread sanitizer on a busy machine took over 2 s.
            QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(watch.produced, before + 1);
        }
        rig.stream->StopAcquisition();
    }

    // The next snap's release may come after a frame is announced and before the
    // producer begins to wait: it still takes exactly one more frame, then pauses.
    void releaseBeforeThePauseWait()
    {
        DataStreamRig rig(MonoCam, 100.0);
        QVERIFY(rig.ok());
        ZrCAcqEngine *engine = rig.stream->engine();
        ZrCAcqThreadProducer *producer = engine->producer();
        std::atomic<int> produced{0};
        QObject context;
        // On the producer thread, between the announcement and the pause.
        connect(
            producer, &ZrCAcqThreadProducer::imageProduced, &context,
            [&] {
                if (++produced == 1)
                    producer->requestOneImage();
            },
            Qt::DirectConnection);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(engine->EnableRemoteAcquisition(true));
        engine->ContinueForOneImage();
        QTRY_COMPARE_WITH_TIMEOUT(int(produced), 2, 5000);
        engine->ContinueForOneImage();
        QTRY_COMPARE_WITH_TIMEOUT(int(produced), 3, 5000);
        rig.stream->StopAcquisition();
        QCOMPARE(int(produced), 3); // paused after each
    }

    // A snap releases the paused producer and asks it to pause after one image in one
    // step: held after waking the producer, with the camera running and frames waiting,
    // the snap still takes exactly one image.
    void snapReleaseAndPauseRequestAreOneStep()
    {
        DataStreamRig rig(MonoCam, 100.0);
        QVERIFY(rig.ok());
        ZrCAcqEngine *engine = rig.stream->engine();
        QObject context;
        connect(
            engine->producer(), &ZrCAcqThreadProducer::imageProduced, &context,
            [] { ++ReleaseHold::produced; }, Qt::DirectConnection);
        ReleaseHold::produced = 0;
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        // The producer pauses after one image; the camera goes on. The pause is asked for
        // before the camera starts: a producer slow to get it would take a second image.
        QVERIFY(engine->ContinueForOneImage());
        QVERIFY(engine->EnableRemoteAcquisition(true));
        QTRY_COMPARE_WITH_TIMEOUT(int(ReleaseHold::produced), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            remoteInt(rig, "StreamOutputBufferCount", rig.stream->stream()) >= 2, 5000);
        ReleaseHold::armed = true;
        QVERIFY(rig.stream->Snap());
        QVERIFY(!ReleaseHold::armed); // the snap was held
        rig.stream->StopAcquisition();
        QCOMPARE(int(ReleaseHold::produced), 2);
    }

    // Snaps in a row without port latency: each returns true and shows a frame newer
    // than the one before. A SingleFrame camera delivers one frame a start: given back
    // as one from before, the snap's frame would be lost.
    void snapsInARow_data()
    {
        QTest::addColumn<qlonglong>("mode");
        QTest::newRow("SingleFrame") << 0ll;
        QTest::newRow("Continuous") << 2ll;
    }
    void snapsInARow()
    {
        QFETCH(qlonglong, mode);
        DataStreamRig rig(MonoCam, 100.0, 0, 0, Mono8);
        QVERIFY(rig.ok());
        QVERIFY(
            ZrCUtil::SetFeatureValue(rig.camera.remote, "AcquisitionMode", QVariant(mode), false));
        QCOMPARE(remoteInt(rig, "AcquisitionMode"), mode);
        Watch watch(rig.stream);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        for (int snap = 1; snap <= 20; ++snap) {
            const int shown = watch.ids.size();
            QVERIFY2(rig.stream->Snap(), qPrintable(QStringLiteral("snap %1").arg(snap)));
            QTRY_VERIFY_WITH_TIMEOUT(watch.ids.size() > shown, 5000);
            QCOMPARE(watch.ids.size(), shown + 1);
            if (shown)
                QVERIFY2(watch.ids.last() > watch.ids.at(shown - 1),
                         qPrintable(QStringLiteral("snap %1: frame %2 after %3")
                                        .arg(snap)
                                        .arg(watch.ids.last())
                                        .arg(watch.ids.at(shown - 1))));
        }
        rig.stream->StopAcquisition();
    }

    // A snap that failed, on a broken frame or a refused "AcquisitionStart", leaves no
    // request behind: each of the next snaps returns true with one newer frame, and none
    // waits for a hand-back that the producer does not owe. A good snap comes first, so
    // that the producer holds an image when the failing one releases it.
    void snapsAfterAFailedSnap_data()
    {
        QTest::addColumn<qlonglong>("mode");
        QTest::addColumn<bool>("refuseStart");
        QTest::newRow("SingleFrame, broken frames") << 0ll << false;
        QTest::newRow("SingleFrame, AcquisitionStart refused") << 0ll << true;
        QTest::newRow("Continuous, broken frames") << 2ll << false;
        QTest::newRow("Continuous, AcquisitionStart refused") << 2ll << true;
    }
    void snapsAfterAFailedSnap()
    {
        QFETCH(qlonglong, mode);
        QFETCH(bool, refuseStart);
        DataStreamRig rig(MonoCam, 100.0, 0, 0, Mono8);
        QVERIFY(rig.ok());
        QVERIFY(
            ZrCUtil::SetFeatureValue(rig.camera.remote, "AcquisitionMode", QVariant(mode), false));
        Watch watch(rig.stream);
        const int timeouts = handBackTimeouts();
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Snap());
        QTRY_COMPARE_WITH_TIMEOUT(watch.ids.size(), 1, 5000);
        // A frame the camera began before the snap stopped it is whole, and could end the
        // snap meant to fail; once every begun frame is delivered, the snap's hand-back
        // gives it back.
        QTRY_COMPARE_WITH_TIMEOUT(streamCount(rig, "StreamDeliveredFrameCount"),
                                  streamCount(rig, "StreamStartedFrameCount"), 5000);

        // Every frame broken until the faults are cleared: the camera sends, nothing comes.
        if (refuseStart)
            QCOMPARE(rig.camera.control.failCall("GCWritePort", ZR_ERR_ACCESS_DENIED, 0, -1), 0);
        else
            QCOMPARE(rig.camera.control.deliverIncomplete(MonoCam, 1000000), 0);
        QVERIFY(!rig.stream->Snap());
        QCOMPARE(rig.camera.control.clearFaults(), 0);
        QCOMPARE(watch.ids.size(), 1);

        for (int snap = 1; snap <= 3; ++snap) {
            const int shown = watch.ids.size();
            QVERIFY2(rig.stream->Snap(), qPrintable(QStringLiteral("snap %1").arg(snap)));
            QTRY_VERIFY_WITH_TIMEOUT(watch.ids.size() > shown, 5000);
            QCOMPARE(watch.ids.size(), shown + 1);
            QVERIFY2(watch.ids.last() > watch.ids.at(shown - 1),
                     qPrintable(QStringLiteral("snap %1: frame %2 after %3")
                                    .arg(snap)
                                    .arg(watch.ids.last())
                                    .arg(watch.ids.at(shown - 1))));
        }
        rig.stream->StopAcquisition();
        // No snap waited for a hand-back that the producer did not owe.
        QCOMPARE(handBackTimeouts(), timeouts);
    }

    // A producer that does not hand back in time holds the snap on the GUI thread no
    // longer than a user bears (the thread sanitizer may hold a thread for seconds, so
    // its build waits longer, and a sanitizer build on a busy machine loses the processor
    // for over a second); the snap then fails without starting the camera, which would
    // show a frame from before, and the log says so.
    void handBackWaitIsBounded()
    {
#if defined(__SANITIZE_THREAD__)
        const qint64 boundMs = 8000;
#else
        const qint64 boundMs = TestSupport::ReleaseTimings ? 2000 : 5000;
#endif
        DataStreamRig rig(MonoCam, 100.0, 0, 0, Mono8);
        QVERIFY(rig.ok());
        QVERIFY(ZrCUtil::SetFeatureValue(rig.camera.remote, "AcquisitionMode", QVariant(0ll),
                                         false)); // SingleFrame: no frame waits
        std::atomic<int> produced{0};
        QObject context;
        connect(
            rig.stream->engine()->producer(), &ZrCAcqThreadProducer::imageProduced, &context,
            [&produced] { ++produced; }, Qt::DirectConnection);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Snap());
        QCOMPARE(produced.load(), 1);

        // The producer holds; each of its buffer waits now takes longer than the bound, the
        // hand-back too.
        const int timeouts = handBackTimeouts();
        QCOMPARE(rig.camera.control.setLatency("EventGetData", uint32_t(boundMs + 3000)), 0);
        rig.camera.control.journalClear();
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!rig.stream->Snap());
        const qint64 ms = waited.elapsed();
        const QString journal = QString::fromUtf8(rig.camera.control.journalText());
        QCOMPARE(rig.camera.control.setLatency("EventGetData", 0), 0);
        QVERIFY2(ms < boundMs, qPrintable(QString::number(ms)));
        QVERIFY2(!journal.contains(QStringLiteral("AcquisitionStart")), qPrintable(journal));
        QTRY_COMPARE(handBackTimeouts(), timeouts + 1);
        rig.stream->StopAcquisition();
        QCOMPARE(produced.load(), 1);
    }

    // The snap's result is whether its frame came: a dialog opened meanwhile runs its own
    // event loop, which can hold the snap's wait past its 5 s limit.
    void snapHeldByADialog_data()
    {
        QTest::addColumn<bool>("frame");
        QTest::newRow("the frame comes while the dialog is open") << true;
        QTest::newRow("no frame") << false;
    }
    void snapHeldByADialog()
    {
        QFETCH(bool, frame);
        DataStreamRig rig(MonoCam, 100.0, 0, 0, Mono8);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QCOMPARE(rig.camera.control.stallStream(MonoCam, 60000), 0);
        QElapsedTimer held;
        held.start();
        bool dialogRan = false;
        // A modal dialog's loop, opened as soon as the snap waits and closed after its
        // limit (a precise timer: a coarse one may end up to 5 % early); the frame, if
        // any, comes a second after it opened.
        QTimer::singleShot(0, &watch.context, [&] {
            QEventLoop dialog;
            if (frame)
                QTimer::singleShot(1000, &dialog,
                                   [&rig] { QCOMPARE(rig.camera.control.clearFaults(), 0); });
            QTimer::singleShot(6500, Qt::PreciseTimer, &dialog, &QEventLoop::quit);
            dialog.exec();
            dialogRan = true;
        });
        QCOMPARE(rig.stream->Snap(), frame);
        QVERIFY(dialogRan);
        QVERIFY(held.elapsed() >= 6500);
        QCOMPARE(watch.produced, frame ? 1 : 0);
        QCOMPARE(rig.camera.control.clearFaults(), 0);
        rig.stream->StopAcquisition();
    }

    // A snap that ran out leaves the producer waiting for its frame; when that frame comes
    // while the GUI thread is busy, its announcement is still queued as the next snap
    // begins. The next snap releases that frame and takes a frame of its own.
    void snapIgnoresAnEarlierSnapsLateFrame()
    {
        DataStreamRig rig(MonoCam, 100.0);
        QVERIFY(rig.ok());
        std::atomic<int> held{0};
        QObject context;
        connect(
            rig.stream->engine()->producer(), &ZrCAcqThreadProducer::imageHeld, &context,
            [&] { ++held; }, Qt::DirectConnection);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QCOMPARE(rig.camera.control.stallStream(MonoCam, 60000), 0);
        QVERIFY(!rig.stream->Snap()); // no frame within its 5 s
        // The frame begun for it comes now; no event is taken meanwhile.
        QCOMPARE(rig.camera.control.clearFaults(), 0);
        QElapsedTimer waited;
        waited.start();
        while (held == 0 && waited.elapsed() < 10000)
            QThread::msleep(1);
        QCOMPARE(int(held), 1);
        // The next snap's frame comes a second after it began: the snap ends no sooner.
        QCOMPARE(rig.camera.control.stallStream(MonoCam, 60000), 0);
        bool cleared = false;
        QTimer::singleShot(1000, &context, [&] {
            cleared = true;
            QCOMPARE(rig.camera.control.clearFaults(), 0);
        });
        QVERIFY(rig.stream->Snap());
        QVERIFY(cleared);
        QTRY_COMPARE(int(held), 2);
        rig.stream->StopAcquisition();
    }

    // Rates need two frames of a run: a snapped frame reports none, also when snapped
    // again after a pause; a stream reports the camera's frame rate.
    void ratesFromTheSecondFrame()
    {
        DataStreamRig rig(MonoCam, 30.0);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QSignalSpy frameRates(rig.stream, &ZrCCameraDataStream::frameRateReady);
        QSignalSpy dataRates(rig.stream, &ZrCCameraDataStream::dataRateReady);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        for (int snap = 0; snap < 3; ++snap) {
            QVERIFY(rig.stream->Snap());
            QTest::qWait(100);
        }
        QCOMPARE(frameRates.size(), 0);
        QCOMPARE(dataRates.size(), 0);

        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(watch.produced >= 3 + 40, 10000);
        QCoreApplication::processEvents();
        const double fps = frameRates.last().at(0).toString().toDouble();
        QVERIFY2(fps > 25.5 && fps < 34.5, qPrintable(QString::number(fps)));
        QVariant payload;
        QVERIFY(ZrCUtil::GetFeatureValue(rig.camera.remote, "PayloadSize", payload, false, false));
        const double expected = fps * payload.toDouble() / 1048576.0;
        const double megabytes = dataRates.last().at(0).toString().toDouble();
        QVERIFY2(qAbs(megabytes - expected) < 0.05 * expected,
                 qPrintable(QStringLiteral("%1 MB/s, %2 expected").arg(megabytes).arg(expected)));
        rig.stream->StopAcquisition();
    }

    // A frame taken while Snap sets up its wait still ends the snap at once.
    void snapCatchesAFrameTakenDuringItsSetUp()
    {
        DataStreamRig rig(MonoCam, 100.0);
        QVERIFY(rig.ok());
        QObject context;
        connect(
            rig.stream->engine()->producer(), &ZrCAcqThreadProducer::imageProduced, &context,
            [] { ++SnapHold::produced; }, Qt::DirectConnection);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(SnapHold::produced >= 3, 5000);
        SnapHold::armed = true;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(rig.stream->Snap());
        QVERIFY(!SnapHold::armed); // the set-up was held
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        rig.stream->StopAcquisition();
    }

    // Feature changes while snapped: each of the next three snaps shows a frame the
    // camera took after the change, never one that waited in the stream from before.
    // Slow port writes keep the camera delivering while a snap stops it.
    void snapAfterAFeatureChange_data()
    {
        QTest::addColumn<int>("patternBefore");
        QTest::addColumn<double>("exposureBefore");
        QTest::addColumn<int>("patternAfter");
        QTest::addColumn<double>("exposureAfter");
        const int off = 0, flat = 1;
        QTest::newRow("exposure up") << flat << 10.0 << flat << 10000.0;
        QTest::newRow("exposure down") << flat << 10000.0 << flat << 10.0;
        QTest::newRow("test pattern") << off << 10000.0 << flat << 10000.0;
    }
    void snapAfterAFeatureChange()
    {
        QFETCH(int, patternBefore);
        QFETCH(double, exposureBefore);
        QFETCH(int, patternAfter);
        QFETCH(double, exposureAfter);
        DataStreamRig rig(MonoCam, 200.0, 0, 0, Mono8);
        QVERIFY(rig.ok());
        struct Shown {
            quint64 id;
            double mean;
        };
        QList<Shown> shown;
        QObject context;
        connect(rig.stream, &ZrCCameraDataStream::imageReady, &context, [&](ZrCAcqBufferPtr frame) {
            QVERIFY(frame);
            std::lock_guard<ZrCAcqBuffer> lock(*frame);
            const _ZR_BUFFER_INFO info = frame->GetInfo();
            QVERIFY(info.imageData);
            const auto *bytes = static_cast<const unsigned char *>(info.imageData);
            quint64 sum = 0;
            for (quint64 i = 0; i < info.imageSize; ++i)
                sum += bytes[i];
            shown.append({info.imageId, double(sum) / double(info.imageSize)});
        });
        auto set = [&](int pattern, double exposure) {
            return ZrCUtil::SetFeatureValue(rig.camera.remote, "TestPattern",
                                            QVariant(qlonglong(pattern)), false)
                && ZrCUtil::SetFeatureValue(rig.camera.remote, "ExposureTime", QVariant(exposure),
                                            false);
        };
        auto snap = [&]() -> const Shown * {
            const int before = shown.size();
            if (!rig.stream->Snap() || !QTest::qWaitFor([&] { return shown.size() > before; }))
                return nullptr;
            return shown.size() == before + 1 ? &shown.last() : nullptr;
        };

        const int timeouts = handBackTimeouts();
        // What each setting looks like: the first frame of a fresh acquisition.
        double reference[2] = {};
        for (int i = 0; i < 2; ++i) {
            QVERIFY(i ? set(patternAfter, exposureAfter) : set(patternBefore, exposureBefore));
            QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
            const Shown *frame = snap();
            QVERIFY(frame);
            reference[i] = frame->mean;
            rig.stream->StopAcquisition();
        }
        const double distance = qAbs(reference[1] - reference[0]);
        QVERIFY2(distance > 20.0,
                 qPrintable(QStringLiteral("%1 and %2").arg(reference[0]).arg(reference[1])));

        QVERIFY(set(patternBefore, exposureBefore));
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QCOMPARE(rig.camera.control.setLatency("GCWritePort", 100), 0);
        const int first = shown.size();
        QVERIFY(snap());
        QVERIFY(snap());
        // Frame ids of one acquisition follow each other from its first frame.
        const quint64 firstId = shown.at(first).id;
        QTRY_COMPARE_WITH_TIMEOUT(streamCount(rig, "StreamStartedFrameCount"),
                                  streamCount(rig, "StreamDeliveredFrameCount"), 5000);
        const quint64 lastDelivered =
            firstId + quint64(streamCount(rig, "StreamDeliveredFrameCount")) - 1;
        QVERIFY(streamCount(rig, "StreamOutputBufferCount") > 0); // frames wait from before
        QVERIFY(set(patternAfter, exposureAfter));
        for (int n = 1; n <= 3; ++n) {
            const Shown *frame = snap();
            QVERIFY2(frame, qPrintable(QStringLiteral("snap %1").arg(n)));
            QVERIFY2(frame->id > lastDelivered,
                     qPrintable(QStringLiteral("snap %1: frame %2, delivered before up to %3")
                                    .arg(n)
                                    .arg(frame->id)
                                    .arg(lastDelivered)));
            QVERIFY2(qAbs(frame->mean - reference[1]) < distance / 4,
                     qPrintable(QStringLiteral("snap %1: mean %2, before %3, after %4")
                                    .arg(n)
                                    .arg(frame->mean)
                                    .arg(reference[0])
                                    .arg(reference[1])));
        }
        QCOMPARE(rig.camera.control.setLatency("GCWritePort", 0), 0);
        rig.stream->StopAcquisition();
        // The frames given back are no loss.
        QCOMPARE(rig.stream->engine()->producer()->lostFrameCount(), 0ull);
        // A snap after a stop owes no hand-back: the stop ended the producer's hold.
        QCOMPARE(handBackTimeouts(), timeouts);
    }

    // The stream deleted inside the snap's nested loop ends the snap at once.
    void snapSurvivesDeletion()
    {
        DataStreamRig rig(MonoCam);
        QVERIFY(rig.ok());
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        rig.camera.control.stallStream(MonoCam, 4000);
        QPointer<ZrCCameraDataStream> stream(rig.stream);
        QTimer::singleShot(200, stream, [&rig] {
            delete rig.stream;
            rig.stream = nullptr;
        });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!stream->Snap());
        QVERIFY(timer.elapsed() < 3000);
        QVERIFY(!stream);
    }

    // Size and format changes between frames of one acquisition: every display
    // buffer matches what it holds (sanitizer builds catch any overrun).
    void formatChanges_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<quint64>("first");
        QTest::addColumn<quint64>("second");
        QTest::addColumn<quint64>("third");
        QTest::addColumn<uint>("width2");
        QTest::addColumn<uint>("height2");
        QTest::newRow("Mono8 then Mono16")
            << QByteArray(MonoCam) << Mono16 << Mono8 << Mono16 << 640u << 480u;
        QTest::newRow("Mono12Packed then Mono16")
            << QByteArray(MonoCam) << Mono16 << Mono12Packed << Mono16 << 640u << 480u;
        QTest::newRow("smaller image")
            << QByteArray(MonoCam) << Mono8 << Mono8 << Mono8 << 320u << 240u;
        QTest::newRow("Bayer 8 then 12")
            << QByteArray(ColourCam) << BayerRG16 << BayerRG8 << BayerRG12 << 640u << 480u;
    }
    void formatChanges()
    {
        QFETCH(QByteArray, device);
        QFETCH(quint64, first);
        QFETCH(quint64, second);
        QFETCH(quint64, third);
        QFETCH(uint, width2);
        QFETCH(uint, height2);
        DataStreamRig rig(device.constData(), 200.0, 0, 0, first);
        QVERIFY(rig.ok());
        quint64 lastFormat = 0;
        int checked = 0;
        QObject context;
        connect(rig.stream, &ZrCCameraDataStream::imageReady, &context, [&](ZrCAcqBufferPtr frame) {
            QVERIFY(frame);
            ZrCAcqBuffer *display = frame->GetDisplayBuffer();
            std::lock_guard<ZrCAcqBuffer> lock(*display);
            const _ZR_BUFFER_INFO info = display->GetInfo();
            QCOMPARE(info.imageSize,
                     ZrCUtil::CalculateBufferSize(info.width, info.height, info.pixelFormat));
            const int bits = ZrCUtil::GetEffectivePixelSize(info.pixelFormat);
            QCOMPARE(display->CompanionSize(),
                     (bits == 12 || bits == 16) ? info.width * info.height * 2 : info.imageSize);
            lastFormat = info.pixelFormat;
            ++checked;
        });
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_COMPARE_WITH_TIMEOUT(lastFormat, first, 5000);
        QCOMPARE(rig.camera.control.setImageFormat(device.constData(), width2, height2,
                                                   uint32_t(second)),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastFormat, second, 5000);
        QCOMPARE(rig.camera.control.setImageFormat(device.constData(), 640u, 480u, uint32_t(third)),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastFormat, third, 5000);
        const int seen = checked;
        QTRY_VERIFY_WITH_TIMEOUT(checked > seen + 3, 5000);
        rig.stream->StopAcquisition();
    }

    // A frame shorter than its description is refused; a display buffer of another
    // format of the same image size is reshaped before the copy.
    void convertFrame_data()
    {
        QTest::addColumn<quint64>("displayFormat");
        QTest::addColumn<quint64>("format");
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<bool>("converted");
        QTest::newRow("Mono16 into a Mono8 buffer") << Mono8 << Mono16 << 64ull * 48 * 2 << true;
        QTest::newRow("Mono16 short by half") << Mono16 << Mono16 << 64ull * 48 << false;
        QTest::newRow("Mono12Packed exact") << Mono8 << Mono12Packed << 64ull * 48 * 3 / 2 << true;
        QTest::newRow("BayerRG8 short by one") << BayerRG8 << BayerRG8 << 64ull * 48 - 1 << false;
        QTest::newRow("BayerRG12 into a Mono8 buffer")
            << Mono8 << BayerRG12 << 64ull * 48 * 2 << true;
    }
    void convertFrame()
    {
        QFETCH(quint64, displayFormat);
        QFETCH(quint64, format);
        QFETCH(quint64, bytes);
        QFETCH(bool, converted);
        std::vector<unsigned char> pixels(bytes, 0x5A);
        _ZR_BUFFER_INFO source;
        std::memset(&source, 0, sizeof source);
        source.imageData = pixels.data();
        source.width = 64;
        source.height = 48;
        source.imageSize = bytes;
        source.pixelFormat = format;
        ZrCAcqBuffer display(64, 48, displayFormat);
        QCOMPARE(ZrCAcqThreadConsumer::ConvertFrame(source, &display), converted);
        if (converted) {
            const _ZR_BUFFER_INFO info = display.GetInfo();
            QCOMPARE(info.pixelFormat, format);
            QCOMPARE(info.imageSize, ZrCUtil::CalculateBufferSize(64, 48, format));
        }
    }

    // Frames waiting all the time: the consumer takes one per period, about 62 a second.
    // Without the pause it takes them as fast as it converts them, thousands a second
    // even on a busy machine; 125 a second is twice the schedule's most.
    void consumerTakesOneFramePerPeriod()
    {
        const int count = 64;
        FedConsumer fed(count + 16);
        QVERIFY(fed.consumer.start(QThread::HighestPriority));
        QTRY_VERIFY_WITH_TIMEOUT(fed.emitted >= count, 60000);
        fed.buffers.ClearOutputBufferQueue();
        fed.consumer.requestExit();
        QVERIFY(fed.consumer.wait(60000));
        const double span = fed.spanMs(count - 1);
        const double perSecond = (count - 1) * 1000.0 / span;
        QVERIFY2(perSecond <= 125.0,
                 qPrintable(QStringLiteral("%1 frames a second").arg(perSecond)));
    }

    // An exit request while the thread pauses between two frames ends the pause and the
    // thread at once, long before the period is over.
    void consumerExitEndsThePause()
    {
        const int periodMs = 60000;
        FedConsumer fed(2, periodMs);
        QVERIFY(fed.consumer.start(QThread::HighestPriority));
        QTRY_COMPARE_WITH_TIMEOUT(fed.emitted.load(), 1, 10000);
        // The second frame waits for the period's end: the thread is in its pause.
        fed.consumer.requestExit();
        QVERIFY(fed.consumer.wait(periodMs / 10));
    }

    void unsupportedFormat()
    {
        DataStreamRig rig(ColourCam);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(watch.shown >= 2, 5000);
        QCOMPARE(rig.camera.control.setImageFormat(ColourCam, 320u, 240u, uint32_t(RGB8)), 0);
        QTRY_VERIFY_WITH_TIMEOUT(watch.unsupported >= 3, 5000);
        const int produced = watch.produced;
        QTRY_VERIFY_WITH_TIMEOUT(watch.produced > produced + 3, 5000);
        rig.stream->StopAcquisition();
    }

    void stalledStream()
    {
        DataStreamRig rig(MonoCam);
        QVERIFY(rig.ok());
        Watch watch(rig.stream);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        QTRY_VERIFY_WITH_TIMEOUT(watch.produced >= 3, 5000);
        rig.camera.control.stallStream(MonoCam, 2500);
        QTRY_VERIFY_WITH_TIMEOUT(watch.errors.contains(ZR_ERR_TIMEOUT), 5000);
        const int produced = watch.produced;
        QTRY_VERIFY_WITH_TIMEOUT(watch.produced > produced + 3, 5000);
        rig.stream->StopAcquisition();
    }

    // Readers on their own threads hold display and stream buffers while frames
    // stream, change format and the stream stops and starts again; each sees whole
    // images only, and a frame of an earlier run stays readable as an object.
    void readersHoldBuffers()
    {
        DataStreamRig rig(ColourCam, 500.0);
        QVERIFY(rig.ok());
        std::atomic<ZrCAcqBuffer *> latest{nullptr};
        int delivered = 0;
        QObject context;
        connect(rig.stream, &ZrCCameraDataStream::imageReady, &context, [&](ZrCAcqBufferPtr frame) {
            ++delivered;
            if (frame)
                latest = frame;
        });
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0}, inconsistent{0};
        auto reader = [&] {
            while (!stop) {
                ZrCAcqBuffer *frame = latest;
                if (!frame) {
                    std::this_thread::yield();
                    continue;
                }
                unsigned sum = 0;
                if (ZrCAcqBuffer *display = frame->GetDisplayBuffer()) {
                    std::lock_guard<ZrCAcqBuffer> lock(*display);
                    const _ZR_BUFFER_INFO info = display->GetInfo();
                    if (info.imageSize
                        != ZrCUtil::CalculateBufferSize(info.width, info.height, info.pixelFormat))
                        ++inconsistent;
                    const auto *bytes = static_cast<const unsigned char *>(info.imageData);
                    for (quint64 i = 0; i < info.imageSize; i += 61)
                        sum += bytes[i];
                }
                {
                    std::lock_guard<ZrCAcqBuffer> lock(*frame);
                    const _ZR_BUFFER_INFO info = frame->GetInfo();
                    const auto *bytes = static_cast<const unsigned char *>(info.imageData);
                    for (quint64 i = 0; bytes && i < info.imageSize; i += 61)
                        sum += bytes[i];
                }
                if (sum != 1)
                    ++reads;
            }
        };
        std::thread first(reader), second(reader);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        for (quint64 format : {BayerRG8, Mono8, BayerRG12, Mono16, BayerRG8}) {
            rig.camera.control.setImageFormat(ColourCam, 640u, 480u, uint32_t(format));
            QTest::qWait(300);
            // A restart announces buffers of the new payload size while readers
            // still hold frames of the run before.
            rig.stream->StopAcquisition();
            const int before = delivered;
            QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
            QVERIFY(rig.stream->Continue());
            QTRY_VERIFY_WITH_TIMEOUT(delivered > before + 3, 5000);
        }
        stop = true;
        first.join();
        second.join();
        rig.stream->StopAcquisition();
        QVERIFY(reads > 0);
        QCOMPARE(int(inconsistent), 0);
    }
};

LUMIVEX_TEST_MAIN(TestAcquisition)
#include "tst_acquisition.moc"
