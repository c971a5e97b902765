// The tools' features on the simulated cameras, end to end: GenICam nodes read by
// Aravis over the producer's port, writes that change the frames the stream delivers.
#include <arv.h> // before Qt, whose "signals" macro clashes with GLib

#include <QElapsedTimer>
#include <QFile>

#include "simcamtest.h"
#include "testsupport.h"

#include "scene.h"

using namespace SimcamTest;

namespace {

// One open camera: its node map over the remote port and a data stream with buffers.
struct OpenCamera {
    // Opens the device with control access, builds the Aravis node map over its remote port, opens
    // the device's first data stream, announces three buffers of 3 × 1024 × 1024 = 3145728 bytes
    // each, and registers for new-buffer events. Each failed step returns at once and leaves the
    // handles after it null, which ok() then reports.
    OpenCamera(const QString &tl, const QString &iface, const QString &id)
        : p(Producer::get(tl)), session(p)
    {
        // On failure device, port and gc stay null, so both ok() and the destructor see a camera
        // with no node map.
        if (session.open(iface, id, DEVICE_ACCESS_CONTROL, &device) != GC_ERR_SUCCESS)
            return;
        port = session.remotePort(device);
        // Every feature accessor and grab() resolves its nodes through gc; this object holds the
        // reference that the destructor releases.
        gc = genicam(p, port);
        // The stream ID size is in and out: it passes the buffer capacity in and gets back the
        // length the producer wrote.
        char streamId[256];
        size_t size = sizeof streamId;
        if (p.DevGetDataStreamID(device, 0, streamId, &size) != GC_ERR_SUCCESS
            || p.DevOpenDataStream(device, streamId, &stream) != GC_ERR_SUCCESS)
            return;
        // The buffers are announced with a null memory pointer, so the producer allocates them; a
        // frame larger than 3 MiB would not fit.
        for (H &b : buffers)
            p.DSAllocAndAnnounceBuffer(stream, 3 * 1024 * 1024, nullptr, &b);
        // grab() waits on this event handle, and ok() requires it, so a camera without it is
        // treated as not open.
        p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &newBuffer);
    }
    // gc is null when construction stopped early, which is why the release is guarded.
    ~OpenCamera()
    {
        if (gc)
            g_object_unref(gc);
    }
    // gc is set only after the port is obtained, and stream only after gc, so these three checks
    // cover every step of the constructor.
    bool ok() const { return gc && stream && newBuffer; }

    // Returns null for a name the node map does not define; the tests use this to check that
    // features exist.
    ArvGcNode *node(const char *name) { return arv_gc_get_node(gc, name); }
    // The feature setters share one pattern: they call the typed Aravis setter, and any GError is
    // logged under the feature name and turned into false by check().
    bool setInt(const char *name, int64_t v)
    {
        GError *e = nullptr;
        arv_gc_integer_set_value(ARV_GC_INTEGER(node(name)), v, &e);
        return check(e, name);
    }
    // Returns -1 on any Aravis error, so a feature whose real value is -1 cannot be told apart
    // from a failure.
    int64_t getInt(const char *name)
    {
        GError *e = nullptr;
        const int64_t v = arv_gc_integer_get_value(ARV_GC_INTEGER(node(name)), &e);
        return check(e, name) ? v : -1;
    }
    bool setEnum(const char *name, const char *entry)
    {
        GError *e = nullptr;
        arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(node(name)), entry, &e);
        return check(e, name);
    }
    bool setBool(const char *name, bool v)
    {
        GError *e = nullptr;
        arv_gc_boolean_set_value(ARV_GC_BOOLEAN(node(name)), v, &e);
        return check(e, name);
    }
    bool setFloat(const char *name, double v)
    {
        GError *e = nullptr;
        arv_gc_float_set_value(ARV_GC_FLOAT(node(name)), v, &e);
        return check(e, name);
    }
    // Bypasses the node map and writes raw bytes straight to the remote port. n carries the byte
    // count in, and success means only that GCWritePort returned GC_ERR_SUCCESS.
    bool writeBlock(uint64_t address, const std::vector<uint8_t> &bytes)
    {
        size_t n = bytes.size();
        return p.GCWritePort(port, address, bytes.data(), &n) == GC_ERR_SUCCESS;
    }
    // Static so that lambdas in the tests can use it without an instance. It frees the error it is
    // given, so callers must not free it again.
    static bool check(GError *e, const char *name)
    {
        if (!e)
            return true;
        qWarning("%s: %s", name, e->message);
        g_error_free(e);
        return false;
    }

    // One frame acquired from a freshly started stream, so every earlier write is in it.
    QByteArray grab()
    {
        // Moves every announced buffer back to the input queue, so buffers filled by an earlier
        // grab can be used again. The stream then starts with flags 0 and a count of one frame.
        p.DSFlushQueue(stream, ACQ_QUEUE_ALL_TO_INPUT);
        if (p.DSStartAcquisition(stream, 0, 1) != GC_ERR_SUCCESS)
            return {};
        GError *e = nullptr;
        // The stream is started before the camera's AcquisitionStart, so the first frame the
        // camera sends already has a queued buffer to land in.
        arv_gc_command_execute(ARV_GC_COMMAND(node("AcquisitionStart")), &e);
        QByteArray image;
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        // Waits at most 5000 ms. On a timeout or a failed AcquisitionStart the image stays empty,
        // and callers detect this by comparing its size or pixels.
        if (check(e, "AcquisitionStart")
            && p.EventGetData(newBuffer, &data, &size, 5000) == GC_ERR_SUCCESS) {
            void *base = nullptr;
            size_t filled = 0;
            int32_t type = 0;
            size_t n = sizeof base;
            // The return codes are not checked. If a query fails, base stays null and filled stays
            // 0, and the resulting QByteArray is empty.
            p.DSGetBufferInfo(stream, data.BufferHandle, BUFFER_INFO_BASE, &type, &base, &n);
            n = sizeof filled;
            p.DSGetBufferInfo(stream, data.BufferHandle, BUFFER_INFO_SIZE_FILLED, &type, &filled,
                              &n);
            // QByteArray copies the bytes, so the image stays valid after the next grab puts this
            // buffer back in the queue.
            image = QByteArray(static_cast<const char *>(base), int(filled));
        }
        // Runs even when the wait failed, and its error is discarded. Stopping both the camera and
        // the stream lets the next grab start from scratch.
        arv_gc_command_execute(ARV_GC_COMMAND(node("AcquisitionStop")), nullptr);
        p.DSStopAcquisition(stream, 0);
        return image;
    }

    Producer &p;
    Session session;
    H device = nullptr;
    H port = nullptr;
    H stream = nullptr;
    H newBuffer = nullptr;
    // These are the three buffers announced in the constructor and recycled by each grab.
    H buffers[3] = {};
    ArvGc *gc = nullptr;
};

// Reads one 8-bit sample from a row-major image with no padding. For example, with width 640,
// point (3, 2) reads byte 2·640 + 3 = 1283. This holds only for Mono8 and BayerRG8 frames.
int px(const QByteArray &image, int width, int x, int y) { return uint8_t(image[y * width + x]); }

// Splits each word into four bytes, most significant first. For example, {1} gives 00 00 00 01 and
// {0x0003000A} gives 00 03 00 0A.
std::vector<uint8_t> bigEndianWords(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int shift : {24, 16, 8, 0})
            out.push_back(uint8_t(w >> shift));
    return out;
}

// The per-pixel shading map that flattens the flat field's vignetting, with the largest gain
// for the pixels in `fullGain`, written as the assistant writes it (big-endian words in
// 512-byte chunks), then the correction switched on.
bool uploadFlatFieldGains(OpenCamera &cam, int w, int h,
                          const std::vector<simcam::DefectPixel> &fullGain = {})
{
    // The scene is used only for its vignetting factor, so the gains are derived from the same
    // model that darkens the flat field.
    const simcam::Scene scene(uint32_t(w), uint32_t(h), simcam::SceneMode::FlatField);
    std::vector<uint8_t> map;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool full =
                std::any_of(fullGain.begin(), fullGain.end(), [&](const simcam::DefectPixel &d) {
                    return int(d.x) == x && int(d.y) == y;
                });
            // Each gain is (1/v − 1)·1024, capped at 1023. For example, v = 1 gives 0, v = 0.8
            // gives 0.25·1024 = 256, and any v of 0.5 or less hits the cap. Each gain is stored as
            // two bytes, high byte first, so the map is w·h·2 bytes.
            const int g = full
                ? 1023
                : int(std::min(1023.0,
                               (1.0 / scene.vignetting(uint32_t(x), uint32_t(y)) - 1.0) * 1024.0));
            map.push_back(uint8_t(g >> 8));
            map.push_back(uint8_t(g));
        }
    // Chunks are written at consecutive offsets, and the last chunk may be shorter. For example, a
    // hypothetical 640×480 map of 614400 bytes takes 1200 writes. The first failed write returns
    // false before the correction is switched on.
    for (size_t off = 0; off < map.size(); off += 512)
        if (!cam.writeBlock(0x10100000 + off,
                            std::vector<uint8_t>(map.begin() + off,
                                                 map.begin() + std::min(map.size(), off + 512))))
            return false;
    // The correction is switched on only after the whole map is in place.
    return cam.setInt("Shading_Control", 1);
}

} // namespace

class TestSimcamTools : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. It fails the test if the GEV producer did not load, and it
    // resets that producer so earlier writes do not carry over.
    void init()
    {
        Producer &p = Producer::get("GEV");
        QVERIFY2(p.error.isEmpty(), qPrintable(p.path + ": " + p.error));
        p.reset();
    }

    void everyToolFeatureResolves_data()
    {
        QTest::addColumn<QString>("tl");
        QTest::addColumn<QString>("iface");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("colour");
        QTest::newRow("GigE Vision mono") << "GEV"
                                          << "SIM-GEV-IF0"
                                          << "SIM-GEV-0001" << false;
        QTest::newRow("GigE Vision colour") << "GEV"
                                            << "SIM-GEV-IF0"
                                            << "SIM-GEV-0002" << true;
        QTest::newRow("USB3 Vision") << "U3V"
                                     << "SIM-U3V-IF0"
                                     << "SIM-U3V-0001" << false;
    }

    // The table above supplies one mono and one colour GigE camera and one USB3 camera. The colour
    // flag decides whether the colour-only features must exist.
    void everyToolFeatureResolves()
    {
        QFETCH(QString, tl);
        QFETCH(QString, iface);
        QFETCH(QString, id);
        QFETCH(bool, colour);
        // init() resets only the GEV producer, so the producer for this row is reset here; this
        // matters for the U3V row.
        Producer::get(tl).reset();
        OpenCamera cam(tl, iface, id);
        QVERIFY(cam.ok());
        for (const char *name : {"LUTSelector",
                                 "LUTEnable",
                                 "LUTIndex",
                                 "LUTValue",
                                 "DefectPixelCorrection_Revision",
                                 "DefectPixelCorrection_MapSelect",
                                 "DefectPixelCorrection_MapSize",
                                 "DefectPixelCorrection_MapMaxSize",
                                 "DefectPixelCorrectionEnable_Control",
                                 "PixelColorFilter",
                                 "Shading_Revision",
                                 "Shading_MapSelect",
                                 "Shading_Control",
                                 "LineSelector",
                                 "LineMode",
                                 "LineInverter",
                                 "LineStatus",
                                 "LineSource",
                                 "LineStatusAll",
                                 "SeqSelector",
                                 "SeqCount",
                                 "SeqTriggermode",
                                 "TestPattern"})
            QVERIFY2(cam.node(name), name);
        // A mono camera must lack the colour matrix and must read a PixelColorFilter of 0.
        QCOMPARE(cam.node("ColorTransformationValue") != nullptr, colour);
        QCOMPARE(cam.getInt("PixelColorFilter") != 0, colour);
        // A selector write switches what the selected features read.
        QVERIFY(cam.setInt("SeqSelector", 3) && cam.setInt("SeqInterval", 12345));
        QVERIFY(cam.setInt("SeqSelector", 4) && cam.getInt("SeqInterval") != 12345);
        QVERIFY(cam.setInt("SeqSelector", 3) && cam.getInt("SeqInterval") == 12345);
        GError *e = nullptr;
        // This calls Aravis directly rather than setInt so the expected error is kept instead of
        // being logged. The LUT accepts indices 0 to 4095.
        arv_gc_integer_set_value(ARV_GC_INTEGER(cam.node("LUTIndex")), 4096, &e);
        QVERIFY(e); // out of range
        g_clear_error(&e);
        // The journal names the tools' registers.
        Producer &p = cam.p;
        // The journal is cleared so that it holds only the following write. The zero-filled
        // 4096-byte buffer keeps the text terminated when it is used as the failure message.
        p.journalClear();
        QVERIFY(cam.setInt("LUTIndex", 7));
        QByteArray journal(4096, 0);
        p.journal(journal.data(), size_t(journal.size()));
        QVERIFY2(journal.contains("LUTIndexReg"), journal.constData());
    }

    // Registers for feature-invalidate events on the port and collects their feature IDs until
    // LineStatusAll appears. It gives up after 10 s in total, or as soon as a single 5 s wait
    // fails.
    void lineStatusIsReportedAsItChanges()
    {
        OpenCamera cam("GEV", "SIM-GEV-IF0", "SIM-GEV-0001");
        QVERIFY(cam.ok());
        H event = nullptr;
        QCOMPARE(cam.p.GCRegisterEvent(cam.port, EVENT_FEATURE_INVALIDATE, &event), GC_ERR_SUCCESS);
        QStringList seen;
        QElapsedTimer timer;
        timer.start();
        while (!seen.contains("LineStatusAll") && timer.elapsed() < 10000) {
            char data[256];
            size_t size = sizeof data;
            if (cam.p.EventGetData(event, data, &size, 5000) != GC_ERR_SUCCESS)
                break;
            // Each event's EVENT_DATA_ID is read as a string and added to the list, which becomes
            // the failure message if the expected name never appears.
            seen << stringInfo([&](int32_t *t, void *b, size_t *s) {
                return cam.p.EventGetDataInfo(event, data, size, EVENT_DATA_ID, t, b, s);
            });
        }
        QVERIFY2(seen.contains("LineStatusAll"), qPrintable(seen.join(',')));
        QCOMPARE(cam.p.GCUnregisterEvent(cam.port, EVENT_FEATURE_INVALIDATE), GC_ERR_SUCCESS);
    }

    // LUTIndex stays at 100 through every later load, so each LUTValue read checks entry 100 of
    // the LUT.
    void userSets()
    {
        OpenCamera cam("GEV", "SIM-GEV-IF0", "SIM-GEV-0001");
        QVERIFY(cam.ok());
        auto execute = [&cam](const char *name) {
            GError *e = nullptr;
            arv_gc_command_execute(ARV_GC_COMMAND(cam.node(name)), &e);
            return OpenCamera::check(e, name);
        };
        auto exposure = [&cam] {
            GError *e = nullptr;
            return arv_gc_float_get_value(ARV_GC_FLOAT(cam.node("ExposureTime")), &e);
        };
        QVERIFY(cam.setFloat("ExposureTime", 2500.0));
        QVERIFY(cam.setInt("LUTIndex", 100) && cam.setInt("LUTValue", 7));
        // Saving while the selector is still on Default must fail, so the factory set cannot be
        // overwritten.
        QVERIFY(!execute("UserSetSave")); // Default is the factory's
        QVERIFY(cam.setEnum("UserSetSelector", "UserSet1"));
        QVERIFY(execute("UserSetSave"));
        QVERIFY(cam.setFloat("ExposureTime", 9000.0) && cam.setInt("LUTValue", 9));
        QVERIFY(execute("UserSetLoad"));
        QCOMPARE(exposure(), 2500.0);
        QCOMPARE(cam.getInt("LUTValue"), int64_t(7));
        // The stored set can be read where the camera keeps it.
        QFile stored(qEnvironmentVariable("XDG_CONFIG_HOME")
                     + "/simcam/GEV/SIM-GEV-0001/user-set-1.txt");
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll().contains("register ExposureTimeReg"));
        QVERIFY(cam.setEnum("UserSetSelector", "Default"));
        QVERIFY(execute("UserSetLoad"));
        // Loading Default restores the factory values: an exposure of 10000 and LUT entry 100
        // holding 100.
        QCOMPARE(exposure(), 10000.0);
        QCOMPARE(cam.getInt("LUTValue"), int64_t(100));
    }

    void writesChangeTheImage_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("defect map uploaded through the register view removes the hot pixel")
            << "defect";
        QTest::newRow("inverting LUT inverts") << "lut";
        QTest::newRow("shading map flattens the vignetting") << "shading";
        QTest::newRow("colour matrix exchanges red and blue") << "matrix";
        QTest::newRow("shading map leaves the repaired defect pixels alone") << "defect+shading";
    }

    void writesChangeTheImage()
    {
        QFETCH(QString, what);
        // Only the colour-matrix case uses the colour camera with BayerRG8. Every other case uses
        // Mono8, so each frame must be exactly w·h bytes.
        const bool colour = what == "matrix";
        OpenCamera cam("GEV", "SIM-GEV-IF0", colour ? "SIM-GEV-0002" : "SIM-GEV-0001");
        QVERIFY(cam.ok());
        const int w = int(cam.getInt("Width")), h = int(cam.getInt("Height"));
        QVERIFY(cam.setEnum("PixelFormat", colour ? "BayerRG8" : "Mono8"));
        if (what == "defect") {
            QVERIFY(cam.setEnum("TestPattern", "FlatField"));
            const std::vector<simcam::DefectPixel> defects =
                simcam::defectPixelsFor(uint32_t(w), uint32_t(h));
            const auto hot = std::find_if(defects.begin(), defects.end(),
                                          [](const simcam::DefectPixel &d) { return d.hot; });
            QVERIFY(hot != defects.end());
            const QByteArray before = cam.grab();
            QCOMPARE(before.size(), w * h);
            // Before correction, the hot pixel must read at least 245 out of 255.
            QVERIFY(px(before, w, int(hot->x), int(hot->y)) >= 245);
            // The assistant's register path: select the custom map, clear it, write the words, enable.
            QVERIFY(cam.writeBlock(0x10004014, bigEndianWords({1})));
            QVERIFY(cam.writeBlock(0x10004018, bigEndianWords({1})));
            // A position is packed as (y << 16) | x. For example, x = 10 and y = 3 give
            // 0x0003000A.
            QVERIFY(cam.writeBlock(0x10025000, bigEndianWords({(hot->y << 16) | hot->x})));
            QVERIFY(cam.writeBlock(0x10004000, bigEndianWords({1})));
            // Both the map size and the enable flag written through raw registers must read back
            // the same through the GenICam features.
            QCOMPARE(cam.getInt("DefectPixelCorrection_MapSize"),
                     int64_t(1)); // the feature view agrees
            QCOMPARE(cam.getInt("DefectPixelCorrectionEnable_Control"), int64_t(1));
            const QByteArray after = cam.grab();
            // After correction, the hot pixel must be within 6 of its right-hand neighbour on the
            // flat field.
            QVERIFY(std::abs(px(after, w, int(hot->x), int(hot->y))
                             - px(after, w, int(hot->x) + 1, int(hot->y)))
                    <= 6);
        } else if (what == "lut") {
            const QByteArray before = cam.grab();
            QVERIFY(cam.setInt("LUTSelector", 0));
            // Loads LUT 0 with the 12-bit inverse, where entry i holds 4095 − i. In the 8-bit
            // output this means a patch value p should come back as about 255 − p, with a
            // tolerance of 4 checked at the centres of patches 0, 18 and 23.
            for (int i = 0; i < 4096; ++i)
                QVERIFY(cam.setInt("LUTIndex", i) && cam.setInt("LUTValue", 4095 - i));
            QVERIFY(cam.setBool("LUTEnable", true));
            const QByteArray after = cam.grab();
            const simcam::Scene scene(uint32_t(w), uint32_t(h), simcam::SceneMode::Chart);
            for (int k : {0, 18, 23}) {
                const simcam::Rect r = scene.patch(k);
                const int x = r.x + r.w / 2, y = r.y + r.h / 2;
                QVERIFY2(std::abs(px(after, w, x, y) - (255 - px(before, w, x, y))) <= 4,
                         qPrintable(QString("patch %1: %2 then %3")
                                        .arg(k)
                                        .arg(px(before, w, x, y))
                                        .arg(px(after, w, x, y))));
            }
        } else if (what == "shading") {
            QVERIFY(cam.setEnum("TestPattern", "FlatField"));
            // The test expects shading revision 4 before it writes the map.
            QCOMPARE(cam.getInt("Shading_Revision"), int64_t(4));
            const QByteArray before = cam.grab();
            const int centre = px(before, w, w / 2, h / 2);
            // Before correction, the corner at (2, 2) must be more than 20 below the centre value.
            // This shows there is vignetting to flatten.
            QVERIFY(px(before, w, 2, 2) < centre - 20);
            QVERIFY(uploadFlatFieldGains(cam, w, h));
            const QByteArray after = cam.grab();
            // After correction, the corner must be within 4 of the centre value taken before the
            // correction.
            QVERIFY2(std::abs(px(after, w, 2, 2) - centre) <= 4,
                     qPrintable(QString("%1 vs %2").arg(px(after, w, 2, 2)).arg(centre)));
        } else if (what == "defect+shading") {
            // A map made from grabbed sets gives a pixel without signal the largest gain; the
            // camera corrects shading first and replaces the mapped pixels last.
            QVERIFY(cam.setEnum("TestPattern", "FlatField"));
            const std::vector<simcam::DefectPixel> defects =
                simcam::defectPixelsFor(uint32_t(w), uint32_t(h));
            QVERIFY(std::any_of(defects.begin(), defects.end(),
                                [](const simcam::DefectPixel &d) { return !d.hot; }));
            // Positions use the same big-endian packing as bigEndianWords, but every defect is
            // sent in one write.
            std::vector<uint8_t> positions;
            for (const simcam::DefectPixel &d : defects)
                for (int shift : {24, 16, 8, 0})
                    positions.push_back(uint8_t(((d.y << 16) | d.x) >> shift));
            QVERIFY(cam.writeBlock(0x10004014, bigEndianWords({1})));
            QVERIFY(cam.writeBlock(0x10004018, bigEndianWords({1})));
            QVERIFY(cam.writeBlock(0x10025000, positions));
            QVERIFY(cam.writeBlock(0x10004000, bigEndianWords({1})));
            // Only the non-hot defects are given the full gain of 1023.
            std::vector<simcam::DefectPixel> dead;
            std::copy_if(defects.begin(), defects.end(), std::back_inserter(dead),
                         [](const simcam::DefectPixel &d) { return !d.hot; });
            QVERIFY(uploadFlatFieldGains(cam, w, h, dead));
            const QByteArray after = cam.grab();
            QStringList bright;
            for (const simcam::DefectPixel &d : defects) {
                const int x = int(d.x), y = int(d.y);
                // A defect pixel fails if it reads more than 6 above the mean of its left and
                // right neighbours. Every failing pixel is listed, not only the first.
                const int around = (px(after, w, x - 1, y) + px(after, w, x + 1, y)) / 2;
                if (px(after, w, x, y) > around + 6)
                    bright << QString("(%1, %2): %3 beside %4")
                                  .arg(x)
                                  .arg(y)
                                  .arg(px(after, w, x, y))
                                  .arg(around);
            }
            QVERIFY2(bright.isEmpty(), qPrintable(bright.join(", ")));
        } else {
            // Red patch 14: on a red photosite in the middle of the patch.
            const simcam::Scene scene(uint32_t(w), uint32_t(h), simcam::SceneMode::Chart);
            const simcam::Rect r = scene.patch(14);
            // Clearing the low bit rounds down to an even coordinate. For example, 101 becomes
            // 100.
            const int x = (r.x + r.w / 2) & ~1,
                      y = (r.y + r.h / 2) & ~1; // BayerRG: red at even, even
            // Before the matrix is applied, this red photosite must read within 3 of patch 14's
            // red value.
            QVERIFY(std::abs(px(cam.grab(), w, x, y) - simcam::kChartColours[14][0]) <= 3);
            QVERIFY(cam.setEnum("ColorTransformationSelector", "User"));
            // Read three at a time, the first nine values are an identity matrix with its first
            // and third rows exchanged, and the last three values are zero.
            const double swap[12] = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0};
            for (int i = 0; i < 12; ++i)
                QVERIFY(cam.setInt("ColorTransformationValueSelector", i)
                        && cam.setFloat("ColorTransformationValue", swap[i]));
            QVERIFY(cam.setBool("ColorTransformationEnable", true));
            const int swapped = px(cam.grab(), w, x, y);
            // After the matrix is applied, the same red photosite must read within 3 of patch 14's
            // blue value.
            QVERIFY2(std::abs(swapped - simcam::kChartColours[14][2]) <= 3,
                     qPrintable(QString::number(swapped)));
        }
    }
};

LUMIVEX_TEST_MAIN(TestSimcamTools)
#include "tst_simcam_tools.moc"
