// The acquisition buffers against the simulated camera: a refused announcement, the
// buffer kept on screen, the hand-over queue, copies of display buffers, and the
// blocking queue the worker threads wait on.

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcblockingqueue.h"
#include "testsupport.h"
#include "viewercamera.h"

#include <QFile>
#include <QTemporaryDir>
#include <pfnc.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

QString logText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

ZR_STREAM_INFO streamInfo(const SimCamera &camera)
{
    ZR_STREAM_INFO info{};
    ZrStreamGetInfo(camera.stream, &info);
    return info;
}

// A thread blocked in the queue's wait, and what it took. The queue is shared with the
// thread: one that never wakes is let go at the end instead of holding the test up.
struct Waiter {
    explicit Waiter(const std::shared_ptr<ZrCBlockingQueue<int *>> &queue)
        : state(std::make_shared<State>()), thread([queue, state = state] {
              state->taken = queue->waitAndPop();
              state->done = true;
          })
    {}
    ~Waiter()
    {
        if (state->done)
            thread.join();
        else
            thread.detach();
    }
    bool done() const { return state->done; }
    int *taken() const { return state->taken; }

    struct State {
        std::atomic<bool> done{false};
        int *taken = nullptr;
    };
    std::shared_ptr<State> state;
    std::thread thread;
};

} // namespace

class TestAcqBuffers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_log;

private slots:
    void initTestCase()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        // The manager's failure lines reach the SDK's log file.
        m_log = m_dir.path() + "/sdk.log";
        ZrLogSetGlobalDebugLevel(0x2);
        ZrLogEnableFileLogging(true, QFile::encodeName(m_log).constData());
    }

    // The SDK refuses the third of five buffers: the other four go back, nothing stays
    // announced, and the log names position 2.
    void refusedAnnouncementRevokesTheOthers()
    {
        SimCamera camera;
        QVERIFY(camera.ok());
        const qint64 payload = camera.integer("PayloadSize");
        QVERIFY(payload > 0);
        ZrCAcqBufferManager buffers(camera.stream);
        QCOMPARE(camera.control.failCall("DSAllocAndAnnounceBuffer", ZR_ERR_IO, 2, 1), 0);
        QVERIFY(!buffers.Announce(5, (unsigned long)payload));
        QCOMPARE(buffers.AnnouncedCount(), 0);
        QCOMPARE(streamInfo(camera).numAnnounced, 0ull);
        const QString refused = QStringLiteral("Announce Failed! ZrStreamAnnounceBuffer[%1]: %2");
        QTRY_VERIFY(logText(m_log).contains(refused.arg(2).arg(ZR_ERR_IO)));
        for (int position : {0, 1, 3, 4})
            QVERIFY(!logText(m_log).contains(refused.arg(position).arg(ZR_ERR_IO)));
        // The next announcement starts afresh.
        QVERIFY(buffers.Announce(5, (unsigned long)payload));
        QCOMPARE(streamInfo(camera).numAnnounced, 5ull);
    }

    // The frame on screen stays out of the SDK's hands until the next one replaces it:
    // the first SetInUse queues nothing, each later one exactly the frame before.
    void setInUseQueuesThePreviousFrame()
    {
        SimCamera camera;
        QVERIFY(camera.ok());
        ZrCAcqBufferManager buffers(camera.stream);
        QVERIFY(buffers.Announce(5, (unsigned long)camera.integer("PayloadSize")));
        QVERIFY(buffers.QueueAll());
        QCOMPARE(ZrStreamAcquisitionStart(camera.stream, 0, ZR_INFINITE_FRAMES), ZR_ERR_SUCCESS);
        QCOMPARE(camera.execute("AcquisitionStart"), ZR_ERR_SUCCESS);
        // Every buffer filled and held here, the camera stopped: nothing moves but us.
        QList<ZrCAcqBuffer *> frames;
        for (int i = 0; i < 5; ++i) {
            void *user = nullptr;
            ZR_BUFFER_HANDLE handle = nullptr;
            QCOMPARE(ZrStreamWaitForNewBuffer(camera.stream, &user, &handle, 5000), ZR_ERR_SUCCESS);
            frames << static_cast<ZrCAcqBuffer *>(user);
            QCOMPARE(frames.last()->GetHandle(), handle);
        }
        QCOMPARE(camera.execute("AcquisitionStop"), ZR_ERR_SUCCESS);
        QCOMPARE(ZrStreamAcquisitionStop(camera.stream, 0), ZR_ERR_SUCCESS);
        QCOMPARE(streamInfo(camera).numQueued, 0ull);

        buffers.SetInUse(frames[0]);
        QCOMPARE(streamInfo(camera).numQueued, 0ull);
        for (int i = 1; i < 5; ++i) {
            buffers.SetInUse(frames[i]);
            QCOMPARE(streamInfo(camera).numQueued, quint64(i));
            // The frame before is the one queued: queueing it again is refused.
            QCOMPARE(ZrStreamQueueBuffer(camera.stream, frames[i - 1]->GetHandle()),
                     ZR_ERR_RESOURCE_IN_USE);
        }
        buffers.FlushAll();
        buffers.RevokeAll();
    }

    // The output queue holds at most `limit` buffers: a push beyond it is refused and
    // leaves the queue as it was.
    void tryPushOnAFullQueue()
    {
        ZrCAcqBufferManager buffers(nullptr);
        ZrCAcqBuffer first, second;
        QVERIFY(buffers.TryPush(&first, 1));
        QVERIFY(!buffers.TryPush(&second, 1));
        buffers.Push(nullptr);
        QCOMPARE(buffers.WaitAndPop(), &first);
        QCOMPARE(buffers.WaitAndPop(), nullptr);
        QVERIFY(buffers.TryPush(&second, 1));
        QCOMPARE(buffers.WaitAndPop(), &second);
    }

    // A copy of a display buffer carries the converted image, never the pixel values
    // kept beside it.
    void copyOfADisplayBuffer_data()
    {
        QTest::addColumn<quint64>("format");
        QTest::addColumn<quint64>("imageBytes");
        QTest::addColumn<quint64>("companionBytes");
        QTest::newRow("16-bit mono: companion twice the image")
            << quint64(pfnc::Mono16) << 6ull * 4 << 6ull * 4 * 2;
        QTest::newRow("Bayer: companion as large as the image")
            << quint64(pfnc::BayerRG8) << 6ull * 4 * 4 << 6ull * 4 * 4;
        QTest::newRow("8-bit mono") << quint64(pfnc::Mono8) << 6ull * 4 << 6ull * 4;
    }
    void copyOfADisplayBuffer()
    {
        QFETCH(quint64, format);
        QFETCH(quint64, imageBytes);
        QFETCH(quint64, companionBytes);
        ZrCAcqBuffer display(6, 4, format);
        const _ZR_BUFFER_INFO info = display.GetInfo();
        QCOMPARE(info.imageSize, imageBytes);
        QCOMPARE(display.CompanionSize(), companionBytes);
        auto *image = static_cast<unsigned char *>(info.imageData);
        for (quint64 i = 0; i < imageBytes; ++i)
            image[i] = static_cast<unsigned char>(i + 1);
        std::memset(info.companionData, 0xC5, companionBytes);

        const _ZR_BUFFER_INFO copy = display.GetCpyInfo();
        QVERIFY(copy.imageData && copy.imageData != info.imageData);
        const QByteArray copied(static_cast<const char *>(copy.imageData), int(copy.imageSize));
        delete[] static_cast<unsigned char *>(copy.imageData);
        QCOMPARE(copied, QByteArray(reinterpret_cast<const char *>(image), int(imageBytes)));
        QCOMPARE(copy.width, 6ull);
        QCOMPARE(copy.height, 4ull);
        QCOMPARE(copy.pixelFormat, format);
        QVERIFY(!copy.companionData);
    }

    // The queue the worker threads block on.
    void blockingQueue_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("a push wakes the waiting thread") << "push";
        QTest::newRow("a push at the front is taken first") << "front";
        QTest::newRow("the end mark ends the waiting thread") << "end";
    }
    void blockingQueue()
    {
        QFETCH(QString, step);
        auto queue = std::make_shared<ZrCBlockingQueue<int *>>();
        static int a = 1, b = 2;
        int *expected = nullptr;
        {
            if (step == "front") {
                queue->push(&a);
                queue->push(&b, true);
                expected = &b;
            }
            Waiter waiter(queue);
            if (step == "push") {
                QTest::qWait(50);
                QVERIFY(!waiter.done());
                queue->push(&a);
                expected = &a;
            } else if (step == "end") {
                QTest::qWait(50);
                QVERIFY(!waiter.done());
                queue->push(nullptr);
            }
            QVERIFY(QTest::qWaitFor([&] { return waiter.done(); }, 5000));
            QCOMPARE(waiter.taken(), expected);
        }
        // What the waiter did not take is still there.
        int *left = nullptr;
        QCOMPARE(queue->tryPop(left), step == "front");
        if (step == "front")
            QCOMPARE(left, &a);
        QCOMPARE(queue->size(), 0);
    }

    // tryPush and tryPop answer at once: a bound for pushes, a minimum left for pops.
    void blockingQueueBounds()
    {
        ZrCBlockingQueue<int *> queue;
        int a = 1, b = 2, c = 3;
        QVERIFY(queue.tryPush(&a, 2));
        QVERIFY(queue.tryPush(&b, 2));
        QVERIFY(!queue.tryPush(&c, 2));
        QCOMPARE(queue.size(), 2);
        int *taken = nullptr;
        QVERIFY(!queue.tryPop(taken, 2));
        QVERIFY(queue.tryPop(taken, 1));
        QCOMPARE(taken, &a);
        QVERIFY(!queue.tryPop(taken, 1));
        QCOMPARE(queue.size(), 1);
        queue.clear();
        QVERIFY(!queue.tryPop(taken));
    }
};

LUMIVEX_TEST_MAIN(TestAcqBuffers)
#include "tst_acqbuffers.moc"
