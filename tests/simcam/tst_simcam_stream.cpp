// Streaming from the simulated cameras: buffers, frames, events and the stream
// knobs of the control interface, with the consumer's threads.
#include <arv.h> // first: GLib names clash with Qt's keyword macros

#include "simcamtest.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace SimcamTest;

namespace {

// Drives the simulated GEV, U3V and CL producers through GenTL calls the way a consumer does, with
// the Aravis GenICam tree of each camera used to write features and run commands. Fixture opens a
// session, device, stream and new-buffer event, selects the ramp test pattern, and announces and
// queues the buffers. Each test then starts the stream with DSStartAcquisition and the camera with
// AcquisitionStart, takes frames with next() and reads them with info(). A test must requeue every
// delivered buffer it wants back in rotation and end with tearDown(). init() runs resetProducers
// before each test and fails on any message it returns.
struct GcDeleter {
    void operator()(ArvGc *gc) const { g_object_unref(gc); }
};

// An open camera with its stream, a new-buffer event and announced buffers.
struct Fixture {
    // Uses the shared producer for the transport layer from Producer::get; a bufferSize of 0 gives
    // each buffer the stream's payload size.
    explicit Fixture(const QString &tl, int buffers = 5, size_t bufferSize = 0)
        : Fixture(Producer::get(tl), tl, buffers, bufferSize)
    {
    }

    // ok stays false at the first failing step and the constructor returns without buffers, so
    // every test checks ok before touching a handle. buffers may be at most 16, the size of users,
    // whose elements' addresses become the buffers' user pointers.
    Fixture(Producer &producer, const QString &tl, int buffers = 5, size_t bufferSize = 0)
        : p(producer), session(p), id("SIM-" + tl + "-0001")
    {
        // The CL camera sits behind a port-named interface; the other layers use "SIM-<tl>-IF0".
        // Every device id is "SIM-<tl>-0001".
        const QString iface =
            tl == QLatin1String("CL") ? QStringLiteral("SIM-CL-PORT0") : "SIM-" + tl + "-IF0";
        ok = session.open(iface, id, DEVICE_ACCESS_CONTROL, &device) == GC_ERR_SUCCESS
            && p.DevOpenDataStream(device, "Stream0", &stream) == GC_ERR_SUCCESS
            && p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event) == GC_ERR_SUCCESS;
        if (!ok)
            return;
        // The tree is built from the device's remote port, and every feature access below goes
        // through gc.
        gc.reset(genicam(p, session.remotePort(device)));
        // A fast rate and a short exposure keep the 60- and 120-frame loops well inside next()'s
        // default 10 s wait.
        setFloat("AcquisitionFrameRate", 250.0);
        setFloat("ExposureTime", 100.0);
        // The test pattern of known values instead of the live scene.
        GError *error = nullptr;
        // With the ramp, each pixel value depends only on frame id and position, which the tests
        // check exactly.
        arv_gc_enumeration_set_string_value(
            ARV_GC_ENUMERATION(arv_gc_get_node(gc.get(), "TestPattern")), "GreyDiagonalRamp",
            &error);
        ok = !error;
        g_clear_error(&error);
        size_t payload = 0, size = sizeof payload;
        int32_t type;
        // The tests assume 640 × 480 Mono8, one byte per pixel, and the fixture fails on any other
        // payload.
        ok = p.DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size) == GC_ERR_SUCCESS
            && payload == 640 * 480;
        for (int i = 0; ok && i < buffers; ++i) {
            H buffer = nullptr;
            // Each buffer is announced with &users[i] as its user pointer and queued at once. A
            // nonzero bufferSize replaces the payload size, as frameLargerThanBuffer does with
            // 1000 bytes.
            ok = p.DSAllocAndAnnounceBuffer(stream, bufferSize ? bufferSize : payload, &users[i],
                                            &buffer)
                    == GC_ERR_SUCCESS
                && p.DSQueueBuffer(stream, buffer) == GC_ERR_SUCCESS;
            // handles keeps announce order, so handles[i] pairs with users[i] both in the tests
            // and in tearDown.
            handles.push_back(buffer);
        }
    }

    // Returns false when executing the command sets a GError; the error is cleared either way.
    bool command(const char *name)
    {
        GError *error = nullptr;
        arv_gc_command_execute(ARV_GC_COMMAND(arv_gc_get_node(gc.get(), name)), &error);
        const bool done = !error;
        g_clear_error(&error);
        return done;
    }

    // A failed write is dropped silently; tests that depend on the value check the frames it
    // produces instead.
    void setFloat(const char *name, double v)
    {
        GError *error = nullptr;
        arv_gc_float_set_value(ARV_GC_FLOAT(arv_gc_get_node(gc.get(), name)), v, &error);
        g_clear_error(&error);
    }

    // The next delivered buffer, or null after timeout.
    int32_t next(EVENT_NEW_BUFFER_DATA &data, uint64_t timeoutMs = 10000)
    {
        // size goes in as the struct's size. The status of EventGetData comes back unchanged:
        // GC_ERR_TIMEOUT when nothing arrives within timeoutMs.
        size_t size = sizeof data;
        return p.EventGetData(event, &data, &size, timeoutMs);
    }

    // One of the stream's counters (STREAM_INFO_NUM_STARTED, ...).
    uint64_t count(int32_t cmd)
    {
        // If DSGetInfo fails the result stays 0, which the QTRY loops simply keep polling past.
        uint64_t value = 0;
        size_t size = sizeof value;
        int32_t type;
        p.DSGetInfo(stream, cmd, &type, &value, &size);
        return value;
    }

    // T must match the size of what the command returns: size_t for WIDTH, uint64_t for FRAMEID, a
    // pointer for BASE. On failure the zero-initialised value comes back.
    template <class T>
    T info(H buffer, int32_t cmd)
    {
        T value{};
        size_t size = sizeof value;
        int32_t type;
        p.DSGetBufferInfo(stream, buffer, cmd, &type, &value, &size);
        return value;
    }

    // Stops everything and revokes the buffers; the user pointers come back.
    bool tearDown()
    {
        // Stops the camera before the stream, then discards both queues so no buffer is still
        // queued. A queued buffer cannot be revoked; revokeAndFlush gets GC_ERR_BUSY for one.
        command("AcquisitionStop");
        p.DSStopAcquisition(stream, 0);
        p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
        for (size_t i = 0; i < handles.size(); ++i) {
            void *user = nullptr;
            // Fails at the first buffer whose revocation fails or whose returned user pointer is
            // not the one given at announce; handles is then left as it was.
            if (p.DSRevokeBuffer(stream, handles[i], nullptr, &user) != GC_ERR_SUCCESS
                || user != &users[i])
                return false;
        }
        handles.clear();
        return true;
    }

    Producer &p;
    Session session;
    QString id;
    bool ok = false;
    H device = nullptr;
    H stream = nullptr;
    H event = nullptr;
    // Owns the GenICam tree and releases it with g_object_unref when the fixture ends.
    std::unique_ptr<ArvGc, GcDeleter> gc;
    std::vector<H> handles;
    // Only the addresses of these elements matter; they serve as user pointers.
    int users[16] = {};
};

} // namespace

class TestSimcamStream : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        const QString error = resetProducers();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void framesFlow_data()
    {
        QTest::addColumn<QString>("tl");
        QTest::newRow("GEV") << "GEV";
        QTest::newRow("U3V") << "U3V";
        QTest::newRow("CL") << "CL";
    }

    // Frames flow only once both the stream and the camera acquire; 60 arrive with
    // consecutive ids, the test pattern and the user pointers given at announce.
    void framesFlow()
    {
        QFETCH(QString, tl);
        Fixture f(tl);
        QVERIFY(f.ok);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        EVENT_NEW_BUFFER_DATA data{};
        // The stream acquires but the camera has not started yet, so 200 ms pass without a buffer.
        QCOMPARE(f.next(data, 200), GC_ERR_TIMEOUT); // the camera is not acquiring yet
        QVERIFY(f.command("AcquisitionStart"));
        uint64_t lastId = 0, lastStamp = 0;
        for (int frame = 0; frame < 60; ++frame) {
            QCOMPARE(f.next(data), GC_ERR_SUCCESS);
            // Maps the delivered handle back to its announce index. A handle that is not found
            // gives 5, which fails the next check.
            const auto index = std::find(f.handles.begin(), f.handles.end(), data.BufferHandle)
                - f.handles.begin();
            QVERIFY(index < 5);
            QCOMPARE(data.pUserPointer, static_cast<void *>(&f.users[index]));
            QCOMPARE(f.info<void *>(data.BufferHandle, BUFFER_INFO_USER_PTR), data.pUserPointer);
            const uint64_t id = f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_FRAMEID);
            // Frame ids must rise by exactly one, so no frame is lost or repeated while buffers
            // are requeued.
            if (frame > 0)
                QCOMPARE(id, lastId + 1);
            lastId = id;
            const uint64_t stamp = f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_TIMESTAMP);
            QVERIFY(stamp > lastStamp);
            lastStamp = stamp;
            QCOMPARE(f.info<size_t>(data.BufferHandle, BUFFER_INFO_WIDTH), size_t(640));
            QCOMPARE(f.info<size_t>(data.BufferHandle, BUFFER_INFO_HEIGHT), size_t(480));
            QCOMPARE(f.info<size_t>(data.BufferHandle, BUFFER_INFO_SIZE_FILLED), size_t(640 * 480));
            QCOMPARE(f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_PIXELFORMAT),
                     uint64_t(pfnc::Mono8));
            QVERIFY(!f.info<uint8_t>(data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE));
            const auto *pixels = f.info<const uint8_t *>(data.BufferHandle, BUFFER_INFO_BASE);
            // The ramp follows the frame id. For id 70, 4 × 70 = 280 wraps to 24 in a byte, and
            // the pixel at row 3, column 5 is 8 higher, 32.
            QCOMPARE(pixels[0], uint8_t(4 * id));
            QCOMPARE(pixels[3 * 640 + 5], uint8_t(4 * id + 8));
            // Requeueing keeps five buffers in rotation; without it the stream would run dry after
            // five frames.
            QCOMPARE(f.p.DSQueueBuffer(f.stream, data.BufferHandle), GC_ERR_SUCCESS);
        }
        QVERIFY(f.command("AcquisitionStop"));
        // A frame begun before the stop is still delivered.
        QTRY_COMPARE_WITH_TIMEOUT(f.count(STREAM_INFO_NUM_DELIVERED),
                                  f.count(STREAM_INFO_NUM_STARTED), 5000);
        // Drains the events already queued, so the 150 ms wait that follows tests only for new
        // ones.
        while (f.next(data, 0) == GC_ERR_SUCCESS) {} // frames already on their way
        QCOMPARE(f.next(data, 150), GC_ERR_TIMEOUT);
        QVERIFY(f.tearDown());
    }

    void initialisedAgain_data()
    {
        QTest::addColumn<bool>("unload");
        QTest::newRow("kept loaded") << false;
        QTest::newRow("unloaded between") << true;
    }

    // GCCloseLib in the middle of an acquisition ends it. The producer initialised again,
    // kept loaded or unloaded and loaded again, refuses the handles of before and streams
    // again; unloaded after its close, it leaves nothing behind (the leak checker sees it).
    void initialisedAgain()
    {
        QFETCH(bool, unload);
        // A copy of the producer file that only this test loads, so that unloading it
        // unloads it.
        QTemporaryDir dir;
        // The copy has its own path, so dlopen gives it its own handle, apart from other loads of
        // the built producer.
        const QString cti = dir.filePath(QStringLiteral("zr_gev_tl.cti"));
        QVERIFY(QFile::copy(Producer::builtPath(QStringLiteral("GEV")), cti));
        auto producer = std::make_unique<Producer>(cti);
        QVERIFY2(producer->error.isEmpty(), qPrintable(producer->error));
        // Runs a whole fixture and hands back the handles it used. Leaving the lambda destroys the
        // fixture without tearDown. A failing QVERIFY inside returns only from the lambda, hence
        // the currentTestFailed check after the call.
        auto streamOneFrame = [&](H *tl, H *device, H *stream) {
            Fixture f(*producer, QStringLiteral("GEV"));
            QVERIFY(f.ok);
            QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
            QVERIFY(f.command("AcquisitionStart"));
            EVENT_NEW_BUFFER_DATA data{};
            QCOMPARE(f.next(data), GC_ERR_SUCCESS);
            *tl = f.session.tl;
            *device = f.device;
            *stream = f.stream;
        }; // GCCloseLib while both the stream and the camera acquire
        H tl = nullptr, device = nullptr, stream = nullptr;
        streamOneFrame(&tl, &device, &stream);
        if (QTest::currentTestFailed())
            return;
        if (unload) {
            producer->unload();
            // RTLD_NOLOAD makes dlopen return null unless the library is still loaded, so this
            // proves the unload took effect.
            QVERIFY(!dlopen(QFile::encodeName(cti).constData(), RTLD_NOW | RTLD_NOLOAD));
            producer = std::make_unique<Producer>(cti);
            QVERIFY2(producer->error.isEmpty(), qPrintable(producer->error));
        }
        QCOMPARE(producer->GCInitLib(), GC_ERR_SUCCESS);
        uint32_t count = 0;
        // Handles from before the close must be refused after the new initialisation, whether the
        // library stayed loaded or was loaded again.
        QCOMPARE(producer->TLGetNumInterfaces(tl, &count), GC_ERR_INVALID_HANDLE);
        QCOMPARE(producer->DSClose(stream), GC_ERR_INVALID_HANDLE);
        QCOMPARE(producer->DevClose(device), GC_ERR_INVALID_HANDLE);
        QCOMPARE(producer->TLClose(tl), GC_ERR_INVALID_HANDLE);
        // The library is closed again before streamOneFrame runs a second acquisition from the
        // start.
        QCOMPARE(producer->GCCloseLib(), GC_ERR_SUCCESS);
        H again[3] = {};
        streamOneFrame(&again[0], &again[1], &again[2]);
        // A function-local static holds the kept producers until the process exits, instead of
        // destroying them at the end of the test.
        static std::vector<std::unique_ptr<Producer>> kept; // loaded for the process
        if (unload)
            producer->unload();
        else
            kept.push_back(std::move(producer));
    }

    void liveChangesShowInNextFrames_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("longer exposure") << "exposure";
        QTest::newRow("more gain") << "gain";
        QTest::newRow("ramp test pattern") << "ramp";
    }

    // The camera prerenders its picture; a setting written while it streams, after every
    // prerendered frame has been shown, still shows in the frames that follow.
    void liveChangesShowInNextFrames()
    {
        QFETCH(QString, change);
        Fixture f(QStringLiteral("GEV"));
        QVERIFY(f.ok);
        auto setPattern = [&](const char *entry) {
            GError *error = nullptr;
            arv_gc_enumeration_set_string_value(
                ARV_GC_ENUMERATION(arv_gc_get_node(f.gc.get(), "TestPattern")), entry, &error);
            const bool done = !error;
            g_clear_error(&error);
            return done;
        };
        // Off selects the live scene, whose brightness the exposure and gain changes can move.
        QVERIFY(setPattern("Off"));
        f.setFloat("AcquisitionFrameRate", 1000.0);
        f.setFloat("ExposureTime", 4000.0);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        // Averages every seventh pixel of a 640 × 480 frame, dividing by 640 × 480 / 7 = 43885.
        auto mean = [](const uint8_t *pixels) {
            double sum = 0;
            for (size_t i = 0; i < 640 * 480; i += 7)
                sum += pixels[i];
            return sum / (640 * 480 / 7);
        };
        EVENT_NEW_BUFFER_DATA data{};
        double before = 0;
        for (int frame = 0; frame < 120; ++frame) { // every phase of the picture's cycle
            QCOMPARE(f.next(data), GC_ERR_SUCCESS);
            before = mean(f.info<const uint8_t *>(data.BufferHandle, BUFFER_INFO_BASE));
            QCOMPARE(f.p.DSQueueBuffer(f.stream, data.BufferHandle), GC_ERR_SUCCESS);
        }
        // Starting brightness must leave headroom: at 100, a rise past 1.8 × reaches 180, still
        // within a byte's 255.
        QVERIFY2(before > 20 && before < 100, qPrintable(QString::number(before)));

        if (change == "exposure")
            f.setFloat("ExposureTime", 10000.0);
        else if (change == "gain")
            f.setFloat("Gain", 8.0);
        else
            QVERIFY(setPattern("GreyDiagonalRamp"));
        // The ramp change is recognised by exact pixel values; the other changes by the mean
        // rising past 1.8 times the level before.
        auto changed = [&](const uint8_t *pixels, uint64_t id) {
            if (change == "ramp")
                return pixels[0] == uint8_t(4 * id) && pixels[3 * 640 + 5] == uint8_t(4 * id + 8);
            return mean(pixels) > 1.8 * before;
        };
        // Frames rendered before the write may still be on their way (five buffers).
        int frame = 0, shown = 0;
        for (; frame < 40 && shown < 20; ++frame) {
            QCOMPARE(f.next(data), GC_ERR_SUCCESS);
            const bool now = changed(f.info<const uint8_t *>(data.BufferHandle, BUFFER_INFO_BASE),
                                     f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_FRAMEID));
            // Unchanged frames are allowed only before the first changed one, and only among the
            // first six frames. Every frame after that must show the change.
            QVERIFY2(now || (shown == 0 && frame < 6),
                     qPrintable(QString("frame %1 after the write").arg(frame)));
            shown += now;
            QCOMPARE(f.p.DSQueueBuffer(f.stream, data.BufferHandle), GC_ERR_SUCCESS);
        }
        // The loop ends at 40 frames or at 20 changed ones; reaching exactly 20 means the change
        // held.
        QCOMPARE(shown, 20);
        QVERIFY(f.tearDown());
    }

    void frameCount()
    {
        Fixture f(QStringLiteral("GEV"));
        QVERIFY(f.ok);
        // A count of 3 limits the stream to three frames; after them nothing more is delivered,
        // even with buffers queued.
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, 3), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        EVENT_NEW_BUFFER_DATA data{};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.next(data), GC_ERR_SUCCESS);
            QCOMPARE(f.p.DSQueueBuffer(f.stream, data.BufferHandle), GC_ERR_SUCCESS);
        }
        QCOMPARE(f.next(data, 200), GC_ERR_TIMEOUT);
        uint64_t delivered = 0;
        size_t size = sizeof delivered;
        int32_t type;
        QCOMPARE(f.p.DSGetInfo(f.stream, STREAM_INFO_NUM_DELIVERED, &type, &delivered, &size),
                 GC_ERR_SUCCESS);
        QCOMPARE(delivered, uint64_t(3));
        QVERIFY(f.tearDown());
    }

    void singleFrameRestart_data()
    {
        QTest::addColumn<uint>("frameEndMs");
        QTest::newRow("stopped and started at once") << 0u;
        QTest::newRow("while the camera ends the frame") << 100u;
    }

    // In SingleFrame mode every AcquisitionStart delivers one frame, also a start that
    // comes with a stop at once after the frame, while the camera may still be ending it.
    void singleFrameRestart()
    {
        QFETCH(uint, frameEndMs);
        Fixture f(QStringLiteral("GEV"));
        QVERIFY(f.ok);
        GError *error = nullptr;
        arv_gc_enumeration_set_string_value(
            ARV_GC_ENUMERATION(arv_gc_get_node(f.gc.get(), "AcquisitionMode")), "SingleFrame",
            &error);
        const bool singleFrame = !error;
        g_clear_error(&error);
        QVERIFY(singleFrame);
        // A FrameEnd latency of 0 or 100 ms sets how long the camera takes to end a frame, so in
        // the second row the stop and start below land within that time.
        QCOMPARE(f.p.setLatency("FrameEnd", frameEndMs), GC_ERR_SUCCESS);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        EVENT_NEW_BUFFER_DATA data{};
        // Each pass takes the current start's frame, then stops and starts the camera again; with
        // the start before the loop that makes 51 starts.
        for (int start = 1; start <= 50; ++start) {
            QVERIFY2(f.next(data, 5000) == GC_ERR_SUCCESS,
                     qPrintable(QStringLiteral("start %1").arg(start)));
            QCOMPARE(f.p.DSQueueBuffer(f.stream, data.BufferHandle), GC_ERR_SUCCESS);
            QVERIFY(f.command("AcquisitionStop"));
            QVERIFY(f.command("AcquisitionStart"));
        }
        // The last start's frame, and no second one.
        QCOMPARE(f.next(data, 5000), GC_ERR_SUCCESS);
        QCOMPARE(f.p.DSQueueBuffer(f.stream, data.BufferHandle), GC_ERR_SUCCESS);
        // The 51st frame was the last, and 200 ms without another shows no restart produced an
        // extra one.
        QCOMPARE(f.next(data, 200), GC_ERR_TIMEOUT);
        QVERIFY(f.tearDown());
    }

    void knobs_data()
    {
        QTest::addColumn<QString>("knob");
        QTest::newRow("skipped frame ids") << "skip";
        QTest::newRow("incomplete frame") << "incomplete";
        QTest::newRow("format change between frames") << "format";
        QTest::newRow("stalled stream") << "stall";
        QTest::newRow("height 0 in the trailer") << "zero height";
    }

    void knobs()
    {
        QFETCH(QString, knob);
        Fixture f(QStringLiteral("U3V"));
        QVERIFY(f.ok);
        // A count of 1 takes a single frame, which gives the id before any knob acts.
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, 1), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        EVENT_NEW_BUFFER_DATA data{};
        QCOMPARE(f.next(data), GC_ERR_SUCCESS);
        const uint64_t first = f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_FRAMEID);
        // One frame only; the knob acts on the next.
        QCOMPARE(f.p.DSStopAcquisition(f.stream, 0), GC_ERR_SUCCESS);
        // Stopping the stream and moving every buffer back to the input queue prepares them for
        // the second start.
        QCOMPARE(f.p.DSFlushQueue(f.stream, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
        const char *id = "SIM-U3V-0001";
        // Each knob is set on the camera by its id. The choices are three skipped ids, one
        // incomplete frame, a 320 × 240 Mono12 format, a 400 ms stall, or one frame reporting
        // height 0.
        if (knob == QLatin1String("skip"))
            QCOMPARE(f.p.skipFrameIds(id, 3), GC_ERR_SUCCESS);
        else if (knob == QLatin1String("incomplete"))
            QCOMPARE(f.p.deliverIncomplete(id, 1), GC_ERR_SUCCESS);
        else if (knob == QLatin1String("format"))
            QCOMPARE(f.p.setImageFormat(id, 320, 240, pfnc::Mono12), GC_ERR_SUCCESS);
        else if (knob == QLatin1String("zero height"))
            QCOMPARE(f.p.deliverZeroHeight(id, 1), GC_ERR_SUCCESS);
        else
            QCOMPARE(f.p.stallStream(id, 400), GC_ERR_SUCCESS);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        QCOMPARE(f.next(data), GC_ERR_SUCCESS);
        const uint64_t id2 = f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_FRAMEID);
        // With three ids skipped, the next id is four above the first; a first id of 7 gives 11.
        if (knob == QLatin1String("skip"))
            QCOMPARE(id2, first + 1 + 3);
        else
            QVERIFY(id2 > first);
        QCOMPARE(bool(f.info<uint8_t>(data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE)),
                 knob == QLatin1String("incomplete"));
        if (knob == QLatin1String("format")) {
            QCOMPARE(f.info<size_t>(data.BufferHandle, BUFFER_INFO_WIDTH), size_t(320));
            QCOMPARE(f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_PIXELFORMAT),
                     uint64_t(pfnc::Mono12));
            // Mono12 takes two bytes a pixel: 320 × 240 × 2 = 153600 filled bytes.
            QCOMPARE(f.info<size_t>(data.BufferHandle, BUFFER_INFO_SIZE_FILLED),
                     size_t(320 * 240 * 2));
            const auto *pixels = f.info<const uint16_t *>(data.BufferHandle, BUFFER_INFO_BASE);
            // The ramp value is shifted left by four. For id2 = 2, uint8_t(9) << 4 gives 144.
            QCOMPARE(pixels[1], uint16_t(uint8_t(4 * id2 + 1) << 4));
        }
        // The 400 ms stall is checked against 350 ms to allow for timer granularity.
        if (knob == QLatin1String("stall"))
            QVERIFY(timer.elapsed() >= 350);
        // Height is 0 with the zero-height knob, 240 after the format change, and otherwise the
        // default 480.
        QCOMPARE(f.info<size_t>(data.BufferHandle, BUFFER_INFO_HEIGHT),
                 size_t(knob == QLatin1String("zero height")  ? 0
                            : knob == QLatin1String("format") ? 240
                                                              : 480));
        QVERIFY(f.tearDown());
    }

    // Clearing the faults ends what the knobs still hold: the next frame follows the one
    // before, whole and without a stall (which would outlast the wait).
    void knobsCleared()
    {
        Fixture f(QStringLiteral("GEV"));
        QVERIFY(f.ok);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, 1), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        EVENT_NEW_BUFFER_DATA data{};
        QCOMPARE(f.next(data), GC_ERR_SUCCESS);
        const uint64_t first = f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_FRAMEID);
        QCOMPARE(f.p.DSStopAcquisition(f.stream, 0), GC_ERR_SUCCESS);
        QCOMPARE(f.p.DSFlushQueue(f.stream, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
        const char *id = "SIM-GEV-0001";
        // The large counts and the minute-long stall would show in the frame below if clearFaults
        // left any of them in force; next() waits only 10 s.
        QCOMPARE(f.p.skipFrameIds(id, 3), GC_ERR_SUCCESS);
        QCOMPARE(f.p.deliverIncomplete(id, 1000), GC_ERR_SUCCESS);
        QCOMPARE(f.p.deliverZeroHeight(id, 1000), GC_ERR_SUCCESS);
        QCOMPARE(f.p.stallStream(id, 60000), GC_ERR_SUCCESS);
        QCOMPARE(f.p.clearFaults(), GC_ERR_SUCCESS);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        QCOMPARE(f.next(data), GC_ERR_SUCCESS);
        // The next id follows the first directly, so the skip no longer applies.
        QCOMPARE(f.info<uint64_t>(data.BufferHandle, BUFFER_INFO_FRAMEID), first + 1);
        QCOMPARE(bool(f.info<uint8_t>(data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE)), false);
        QCOMPARE(f.info<size_t>(data.BufferHandle, BUFFER_INFO_HEIGHT), size_t(480));
        QVERIFY(f.tearDown());
    }

    // Clearing the faults also ends a stall under way: the frame it holds comes at once,
    // not a minute later.
    void stallUnderWayCleared()
    {
        Fixture f(QStringLiteral("GEV"));
        QVERIFY(f.ok);
        QCOMPARE(f.p.stallStream("SIM-GEV-0001", 60000), GC_ERR_SUCCESS);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        // The first frame is begun and held.
        QTRY_COMPARE_WITH_TIMEOUT(f.count(STREAM_INFO_NUM_STARTED), uint64_t(1), 5000);
        QCOMPARE(f.count(STREAM_INFO_NUM_DELIVERED), uint64_t(0));
        QCOMPARE(f.p.clearFaults(), GC_ERR_SUCCESS);
        EVENT_NEW_BUFFER_DATA data{};
        // Returning within next()'s 10 s, far short of the 60 s stall, shows that clearing
        // released the held frame.
        QCOMPARE(f.next(data), GC_ERR_SUCCESS);
        QVERIFY(f.tearDown());
    }

    // A buffer answers its parts: none before it is filled, then its one image.
    void bufferParts()
    {
        Fixture f(QStringLiteral("GEV"), 2);
        QVERIFY(f.ok);
        // Set to 99 so that a call leaving parts untouched is caught.
        uint32_t parts = 99;
        QCOMPARE(f.p.DSGetNumBufferParts(f.stream, f.handles[0], &parts), GC_ERR_SUCCESS);
        QCOMPARE(parts, 0u);
        void *base = nullptr;
        size_t size = sizeof base;
        int32_t type = 0;
        QCOMPARE(f.p.DSGetBufferPartInfo(f.stream, f.handles[0], 0, BUFFER_PART_INFO_BASE, &type,
                                         &base, &size),
                 GC_ERR_INVALID_INDEX);
        // The stream handle passed where a buffer is expected must be refused.
        QCOMPARE(f.p.DSGetNumBufferParts(f.stream, f.stream, &parts), GC_ERR_INVALID_HANDLE);

        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, 1), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        EVENT_NEW_BUFFER_DATA data{};
        QCOMPARE(f.next(data), GC_ERR_SUCCESS);
        H buffer = data.BufferHandle;
        QCOMPARE(f.p.DSGetNumBufferParts(f.stream, buffer, &parts), GC_ERR_SUCCESS);
        QCOMPARE(parts, 1u);
        // Reads part 0's info into a value of the second argument's type. A failure, or a changed
        // size, yields that type's zero, which fails the comparison.
        auto part = [&](int32_t cmd, auto value) {
            size_t n = sizeof value;
            const int32_t err =
                f.p.DSGetBufferPartInfo(f.stream, buffer, 0, cmd, &type, &value, &n);
            return err == GC_ERR_SUCCESS && n == sizeof value ? value : decltype(value){};
        };
        QCOMPARE(part(BUFFER_PART_INFO_BASE, static_cast<void *>(nullptr)),
                 f.info<void *>(buffer, BUFFER_INFO_BASE));
        QCOMPARE(part(BUFFER_PART_INFO_DATA_SIZE, size_t(0)), size_t(640 * 480));
        QCOMPARE(part(BUFFER_PART_INFO_DATA_TYPE, size_t(0)), size_t(PART_DATATYPE_2D_IMAGE));
        QCOMPARE(part(BUFFER_PART_INFO_DATA_FORMAT, uint64_t(0)), uint64_t(pfnc::Mono8));
        QCOMPARE(part(BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE, uint64_t(0)),
                 uint64_t(PIXELFORMAT_NAMESPACE_PFNC_32BIT));
        QCOMPARE(part(BUFFER_PART_INFO_WIDTH, size_t(0)), size_t(640));
        QCOMPARE(part(BUFFER_PART_INFO_HEIGHT, size_t(0)), size_t(480));
        QCOMPARE(part(BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT, size_t(0)), size_t(480));
        // Only part 0 exists, so index 1 is out of range.
        QCOMPARE(f.p.DSGetBufferPartInfo(f.stream, buffer, 1, BUFFER_PART_INFO_BASE, &type, &base,
                                         &size),
                 GC_ERR_INVALID_INDEX);
        QVERIFY(f.tearDown());
    }

    void frameLargerThanBuffer()
    {
        // Two buffers of 1000 bytes each, far below the 307200-byte frame.
        Fixture f(QStringLiteral("CL"), 2, 1000);
        QVERIFY(f.ok);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        EVENT_NEW_BUFFER_DATA data{};
        QCOMPARE(f.next(data), GC_ERR_SUCCESS);
        // A frame that does not fit is delivered flagged incomplete with nothing filled, not cut
        // down to the buffer's size.
        QVERIFY(f.info<uint8_t>(data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE));
        QCOMPARE(f.info<size_t>(data.BufferHandle, BUFFER_INFO_SIZE_FILLED), size_t(0));
        QVERIFY(f.tearDown());
    }

    void revokeAndFlush()
    {
        Fixture f(QStringLiteral("GEV"), 2);
        QVERIFY(f.ok);
        void *user = nullptr;
        // The fixture queued both buffers, so revoking one is refused, and so is queueing it a
        // second time.
        QCOMPARE(f.p.DSRevokeBuffer(f.stream, f.handles[0], nullptr, &user), GC_ERR_BUSY); // queued
        QCOMPARE(f.p.DSQueueBuffer(f.stream, f.handles[0]), GC_ERR_RESOURCE_IN_USE);
        // Input to output: the queued buffers come out as events, without new data.
        QCOMPARE(f.p.DSFlushQueue(f.stream, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
        EVENT_NEW_BUFFER_DATA data{};
        // The buffer queued first comes out first, so queue order is kept.
        QCOMPARE(f.next(data, 0), GC_ERR_SUCCESS);
        QCOMPARE(data.BufferHandle, f.handles[0]);
        // Discarding the output queue drops the pending event for handles[1], so the next wait
        // times out and handles[1] is free to revoke.
        QCOMPARE(f.p.DSFlushQueue(f.stream, ACQ_QUEUE_OUTPUT_DISCARD), GC_ERR_SUCCESS);
        QCOMPARE(f.next(data, 0), GC_ERR_TIMEOUT);
        QCOMPARE(f.p.DSRevokeBuffer(f.stream, f.handles[1], nullptr, &user), GC_ERR_SUCCESS);
        QCOMPARE(user, static_cast<void *>(&f.users[1]));
        // A handle is unknown once revoked.
        QCOMPARE(f.p.DSRevokeBuffer(f.stream, f.handles[1], nullptr, &user), GC_ERR_INVALID_HANDLE);
        // Drops the revoked handle so that tearDown revokes only handles[0].
        f.handles.resize(1);
        QVERIFY(f.tearDown());
    }

    // A consumer thread blocked in EventGetData is ended by a kill, and by the
    // event's unregistration while the stream stops; a kill with no wait pending
    // ends the next wait.
    void waitsEnd()
    {
        Fixture f(QStringLiteral("GEV"));
        QVERIFY(f.ok);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        // The value 1 marks a call still pending; the status of EventGetData replaces it when the
        // thread returns.
        std::atomic<int32_t> result{1};
        std::atomic<pid_t> waiting{0};
        // Starts a thread that records its id and then waits without a timeout. No frames come, as
        // the camera was never started.
        auto waitInThread = [&] {
            waiting = 0;
            return std::thread([&] {
                waiting = gettid();
                EVENT_NEW_BUFFER_DATA data{};
                size_t size = sizeof data;
                result = f.p.EventGetData(f.event, &data, &size, GENTL_INFINITE);
            });
        };
        std::thread waiter = waitInThread();
        // Polls until the waiting thread sleeps, so the kill below hits a pending wait, not one
        // still to begin.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::threadSleeps(waiting), 10000);
        QCOMPARE(result.load(), 1);
        QCOMPARE(f.p.EventKill(f.event), GC_ERR_SUCCESS);
        waiter.join();
        QCOMPARE(result.load(), GC_ERR_ABORT);

        // With no wait pending the kill is kept, and the next wait returns abort at once instead
        // of timing out.
        QCOMPARE(f.p.EventKill(f.event), GC_ERR_SUCCESS);
        EVENT_NEW_BUFFER_DATA data{};
        QCOMPARE(f.next(data, 1000), GC_ERR_ABORT);

        result = 1;
        waiter = waitInThread();
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::threadSleeps(waiting), 10000);
        // Unregistering the event just after the stream stops must release the blocked waiter as
        // well.
        QCOMPARE(f.p.DSStopAcquisition(f.stream, 0), GC_ERR_SUCCESS);
        QCOMPARE(f.p.GCUnregisterEvent(f.stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
        waiter.join();
        QCOMPARE(result.load(), GC_ERR_ABORT);
        // After unregistration the event handle itself is invalid.
        QCOMPARE(f.p.EventGetData(f.event, &data, nullptr, 0), GC_ERR_INVALID_HANDLE);
        QVERIFY(f.tearDown());
    }

    // Two consumer threads requeue buffers at once while frames flow.
    void twoThreadsQueue()
    {
        Fixture f(QStringLiteral("U3V"), 6);
        QVERIFY(f.ok);
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, GENTL_INFINITE), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        std::atomic<int> received{0};
        std::atomic<int> failures{0};
        auto consumer = [&] {
            // Each thread stops once the shared count reaches 80, and the 100 ms timeout lets a
            // waiting thread notice. Both threads may count past 80, hence the >= check later.
            while (received < 80) {
                EVENT_NEW_BUFFER_DATA data{};
                size_t size = sizeof data;
                const int32_t err = f.p.EventGetData(f.event, &data, &size, 100);
                if (err == GC_ERR_TIMEOUT)
                    continue;
                // A failed wait or a failed requeue counts as a failure, and any failure fails the
                // test.
                if (err != GC_ERR_SUCCESS
                    || f.p.DSQueueBuffer(f.stream, data.BufferHandle) != GC_ERR_SUCCESS)
                    ++failures;
                ++received;
            }
        };
        std::thread a(consumer), b(consumer);
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY(received >= 80);
        QVERIFY(f.tearDown());
    }

    void remoteDeviceEvents()
    {
        Fixture f(QStringLiteral("CL"));
        QVERIFY(f.ok);
        H event = nullptr;
        // A device allows one registration of the remote-device event; the second one is refused.
        QCOMPARE(f.p.GCRegisterEvent(f.device, EVENT_REMOTE_DEVICE, &event), GC_ERR_SUCCESS);
        QCOMPARE(f.p.GCRegisterEvent(f.device, EVENT_REMOTE_DEVICE, &event),
                 GC_ERR_RESOURCE_IN_USE);
        const uint8_t payload[] = {1, 2, 3};
        QCOMPARE(f.p.fireDeviceEvent("SIM-CL-0001", 0x9003, payload, sizeof payload),
                 GC_ERR_SUCCESS);
        uint8_t record[600];
        size_t size = 4;
        // A 4-byte buffer is too small. The call reports the size it needs: 22 bytes plus the 3
        // payload bytes.
        QCOMPARE(f.p.EventGetData(event, record, &size, 1000), GC_ERR_BUFFER_TOO_SMALL);
        QCOMPARE(size, size_t(22 + 3));
        size = sizeof record;
        QCOMPARE(f.p.EventGetData(event, record, &size, 1000), GC_ERR_SUCCESS);
        QCOMPARE(size, size_t(25));
        QCOMPARE((record[8] << 8) | record[9], 0x9003); // big-endian event id
        uint64_t numeric = 0;
        size_t numericSize = sizeof numeric;
        int32_t type;
        // EVENT_DATA_NUMID reads the id out of the record, matching the raw bytes above.
        QCOMPARE(f.p.EventGetDataInfo(event, record, size, EVENT_DATA_NUMID, &type, &numeric,
                                      &numericSize),
                 GC_ERR_SUCCESS);
        QCOMPARE(numeric, uint64_t(0x9003));
        uint8_t value[8];
        size_t valueSize = sizeof value;
        // EVENT_DATA_VALUE returns only the payload, 3 bytes into the 8-byte array, and sets
        // valueSize to that.
        QCOMPARE(
            f.p.EventGetDataInfo(event, record, size, EVENT_DATA_VALUE, &type, value, &valueSize),
            GC_ERR_SUCCESS);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(value), int(valueSize)),
                 QByteArray("\x01\x02\x03", 3));

        // Each frame brings an exposure-end event (id 0x9008) with its frame id as block id.
        QCOMPARE(f.p.DSStartAcquisition(f.stream, 0, 1), GC_ERR_SUCCESS);
        QVERIFY(f.command("AcquisitionStart"));
        size = sizeof record;
        // The exposure-end event comes with the first frame of the one-frame acquisition.
        QCOMPARE(f.p.EventGetData(event, record, &size, 2000), GC_ERR_SUCCESS);
        QCOMPARE((record[8] << 8) | record[9], 0x9008);
        QCOMPARE(f.p.GCUnregisterEvent(f.device, EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
        QVERIFY(f.tearDown());
    }
};

LUMIVEX_TEST_MAIN(TestSimcamStream)
#include "tst_simcam_stream.moc"
