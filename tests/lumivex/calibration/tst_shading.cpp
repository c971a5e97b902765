// The shading assistants: the non-uniformity sets, offsets, gains, words and ".bin" files;
// the cluster grid, gains, words and ".txt" files on small fixtures; both windows; the
// uploads on the simulated cameras with their refusals and failing writes; and the whole
// road from grabbed dark and flat-field frames to a flat live image.

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcacqengine.h"
#include "dialoganswerer.h"
#include "shading/shadingmaps.h"
#include "shading/zrcnushadingcorrection.h"
#include "shading/zrcshadingcorrection.h"
#include "testimages.h"
#include "testsupport.h"
#include "viewercamera.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <QEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using TestSupport::DialogAnswerer;
using namespace ShadingMaps;

using namespace TestImages;

namespace {

// Writes the fixture into the temporary folder and returns its full path. A failed write ends the
// whole run through qFatal, because every caller goes on to open the file and would otherwise fail
// for a reason unrelated to what it checks.
QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    if (!TestSupport::writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Every pixel gets the same offset and gain. The pixel count is widened to size_t before the
// multiply, so large sizes such as 641 x 480 are computed in 64 bits.
NUMap nuMap(uint32_t width, uint32_t height, float offset, float gain)
{
    NUMap map;
    map.width = width;
    map.height = height;
    map.offsets.assign(size_t(width) * height, offset);
    map.gains.assign(size_t(width) * height, gain);
    return map;
}

// Every cell gets the same gain, with columns times rows entries in row order. That is the layout
// parseCellFile and cellGains are compared against.
CellMap cellMap(uint32_t columns, uint32_t rows, float gain)
{
    CellMap map;
    map.columns = columns;
    map.rows = rows;
    map.gains.assign(size_t(columns) * rows, gain);
    return map;
}

// A ".bin" header and pixels as little-endian fields.
QByteArray binFile(uint32_t width, uint32_t height, const QList<float> &values)
{
    // Width and height take the first eight bytes, as 32-bit little-endian fields. Each value is
    // then appended as its raw IEEE bit pattern, so NaN, infinity or any exact float can be placed
    // where the reader looks. For example, binFile(3, 2, {}) gives only the 8-byte header.
    QByteArray bytes(8, '\0');
    qToLittleEndian<uint32_t>(width, bytes.data());
    qToLittleEndian<uint32_t>(height, bytes.data() + 4);
    for (float v : values) {
        uint32_t bits;
        // memcpy moves the float's bits into an integer without breaking aliasing rules;
        // qToLittleEndian then stores them least significant byte first on any host.
        std::memcpy(&bits, &v, 4);
        char field[4];
        qToLittleEndian<uint32_t>(bits, field);
        bytes.append(field, 4);
    }
    return bytes;
}

// An operation that may show message boxes: each is answered; their "title: text". With a
// file, the operation's file dialog chooses it first (an empty one: the dialog is
// cancelled).
QStringList answering(const std::function<void()> &operation, int boxes = 1,
                      const QString *file = nullptr)
{
    // The answerer is one shared instance. It is cleared first so answers left over from an
    // earlier call cannot be consumed here. The file answer is armed before the Ok answers, so the
    // operation's file dialog receives it. Clearing again afterwards leaves nothing armed for the
    // next caller. For example, boxes = 2 with a path arms one file choice and two Ok presses.
    DialogAnswerer &answerer = DialogAnswerer::instance();
    answerer.clear();
    if (file) {
        if (file->isEmpty())
            answerer.cancelFileDialog();
        else
            answerer.answerFileDialog(*file);
    }
    for (int i = 0; i < boxes; ++i)
        answerer.answerMessageBox(QMessageBox::Ok);
    // The operation runs synchronously, so every box it opens is answered from the queue armed
    // above and recorded before the messages are collected.
    operation();
    const QStringList messages = answerer.messages();
    answerer.clear();
    return messages;
}

QString pressAnswering(QPushButton *button)
{
    // One box is armed. value(0) gives an empty QString when the click showed no box, so callers
    // can compare directly against the expected text.
    return answering([button] { button->click(); }).value(0);
}

// Journal lines of port writes: "register size".
QStringList writes(const SimCamera &camera)
{
    // Keeps only the port writes from the simulated control journal. Fields 2 and 4 of each
    // space-separated line are joined, and the upload tests compare the result against entries
    // such as "Shading_MapBuffer 512". The prefix check drops every other call and the empty piece
    // after the final newline.
    QStringList out;
    for (const QByteArray &line : camera.control.journalText().split('\n'))
        if (line.startsWith("GCWritePort ")) {
            const QList<QByteArray> parts = line.split(' ');
            out.append(QString::fromLatin1(parts.value(2) + ' ' + parts.value(4)));
        }
    return out;
}

QString folderSetting()
{
    // Reads the folder the assistants remember for map files. Because the default is a null
    // QVariant, an unset entry yields an empty string rather than a stale path.
    return ZrCSettings::getInstance()
        .Get(QStringLiteral("Directory"), QStringLiteral("SHCSettingsFileDir"), QVariant())
        .toString();
}

// An assistant on a simulated camera, made as the camera window makes it.
template <typename Window>
struct Rig {
    // If the simulated camera does not come up, window stays null and ok() reports false. Tests
    // can then stop with QVERIFY(rig.ok()) instead of dereferencing a missing feature manager. The
    // window's fourth argument is true for every transport except U3V, matching the byte-swap
    // choice that cellUpload and endToEnd derive from tlType.
    Rig(const char *tlType, const char *deviceId, const QByteArray &dir = SimProducers::folder())
        : camera(tlType, deviceId, dir)
    {
        if (!camera.ok())
            return;
        // The rig owns both feature managers. They wrap the camera's device and remote handles,
        // and the window is given raw pointers to them.
        device = std::make_unique<ZrCFeatureManager>(camera.device);
        remote = std::make_unique<ZrCFeatureManager>(camera.remote);
        // qstricmp compares case-insensitively, so "u3v" would also count as USB3 Vision here.
        window = new Window(device.get(), remote.get(), QString::fromLatin1(deviceId),
                            qstricmp(tlType, "U3V") != 0, nullptr);
    }
    // The window is deleted in the destructor body, which runs before any member is destroyed. It
    // is therefore gone while the feature managers it uses still exist. The members then go in
    // reverse order of declaration: remote, device, and finally the camera they wrap.
    ~Rig() { delete window; }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // True only when the camera opened and the window was constructed; every test checks this
    // before touching the window.
    bool ok() const { return window != nullptr; }
    // Imports a map file through the window's dialog; the boxes it showed.
    QStringList import(const QString &path, bool *loaded, int boxes = 0)
    {
        // The path becomes the file dialog's answer, so LoadMap opens exactly this file; an empty
        // path would cancel the dialog instead. boxes defaults to 0 because a good import is
        // expected to show no box, and the result of LoadMap is passed out through loaded.
        return answering([&] { *loaded = window->LoadMap(); }, boxes, &path);
    }
    // Reads the camera's Shading_Control feature. The upload tests expect 0 after an import and 1
    // after a successful upload.
    long long control() const { return camera.integer("Shading_Control"); }

    // Declared first so it is destroyed last, after both feature managers built on its handles.
    SimCamera camera;
    std::unique_ptr<ZrCFeatureManager> device;
    std::unique_ptr<ZrCFeatureManager> remote;
    Window *window = nullptr;
};

using NURig = Rig<ZrCNUShadingCorrection>;
using CellRig = Rig<ZrCShadingCorrection>;

// A producer of its own with a per-pixel camera whose map memory has no register feature.
QByteArray rawPathFolder()
{
    // The static copy is made on the first call and kept for the rest of the run, so every row
    // using SIM-RAW-NUC shares one producer folder. Its configuration turns the map-buffer feature
    // off, and nuUpload checks this by finding no Shading_MapBuffer feature on that camera.
    static const SimProducers::Copy copy("GEV",
                                         "[interface SIM-RAW-IF0]\n"
                                         "[camera SIM-RAW-NUC]\ninterface = SIM-RAW-IF0\n"
                                         "shading-revision = 4\n"
                                         "shading-map-buffer = no\n");
    return copy.dir();
}

// Maps wider than a vector step of either loop version: AVX2 takes 16 words or 8 floats a
// step, the baseline half as many, so pixels 0 to 31 are in the vector body and the last
// five are left to the tail.
constexpr size_t WidePixels = 37;

// correctedSum adds four pixels a step in both versions, one to each of its partial sums
// (their order of additions keeps the compiler from taking more), and leaves up to three
// to its tail: maps of nine steps and a tail of each length, none included.
constexpr size_t SumStep = 4;
// 36 pixels, nine whole steps of four. cellCorrectedSum's data adds tails of 0 to 3, giving maps
// of 36 to 39 pixels.
constexpr size_t SumBody = 9 * SumStep;

const char *versionName(LoopVersion version)
{
    return version == LoopVersion::Avx2 ? "AVX2" : "baseline";
}

// One row per loop version: "name, baseline" and "name, AVX2", the version first.
template <typename... Values>
void versionRows(const char *name, Values... values)
{
    // For each version a row named "name, baseline" or "name, AVX2" is started, and the version is
    // streamed first as an int. The fold expression then streams every further value in order,
    // matching the columns each _data function adds with "version" first. For example,
    // versionRows("NaN gain", 6.0f, nan, 0x6000) makes two rows of four columns.
    for (LoopVersion version : {LoopVersion::Baseline, LoopVersion::Avx2})
        ((QTest::newRow((QByteArray(name) + ", " + versionName(version)).constData())
          << int(version))
         << ... << values);
}

// A map of `pixels` pixels of `ordinary` with `edge` at pixel `at`, or at every pixel when
// `at` is `pixels`.
std::vector<float> wideRow(float ordinary, float edge, size_t at, size_t pixels = WidePixels)
{
    // Passing at equal to pixels is the marker for "every pixel", which is why callers loop at
    // from 0 up to and including pixels. For example, wideRow(6, 9, 3, 5) gives {6, 6, 6, 9, 6},
    // and wideRow(6, 9, 5, 5) gives five 9s.
    std::vector<float> row(pixels, ordinary);
    for (size_t i = 0; i < pixels; ++i)
        if (i == at || at == pixels)
            row[i] = edge;
    return row;
}

uint32_t bitsOf(float value)
{
    // Returns the float's exact bit pattern. Comparisons through it tell -0.0 from 0.0 and catch
    // any last-bit difference, which QCOMPARE's fuzzy float compare would hide.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

class TestShading : public QObject
{
    Q_OBJECT

private slots:
    // Creates the settings instance before any test runs. cleanup clears the answerer after each
    // test, so answers a failing test left unconsumed cannot leak into the next one.
    void initTestCase() { ZrCSettings::getInstance(); }
    void cleanup() { DialogAnswerer::instance().clear(); }

    // --- Non-uniformity sets and maps ---

    // Flat images added (+value) or removed (-value): the mean byte, remainder and float
    // mean of every pixel after them.
    void nuRunningMean_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("mean");
        QTest::addColumn<int>("remainder");
        QTest::addColumn<float>("floatMean");
        QTest::newRow("one image") << QList<int>{77} << 77 << 0 << 77.0f;
        QTest::newRow("10 and 11") << QList<int>{10, 11} << 10 << 1 << 10.5f;
        QTest::newRow("10 and 11, 11 removed") << QList<int>{10, 11, -11} << 10 << 0 << 10.0f;
        QTest::newRow("three images") << QList<int>{1, 2, 4} << 2 << 1 << float(7.0 / 3.0);
    }
    void nuRunningMean()
    {
        QFETCH(QList<int>, steps);
        QFETCH(int, mean);
        QFETCH(int, remainder);
        QFETCH(float, floatMean);
        NUShadingParams set;
        QImage m(5, 3, QImage::Format_Grayscale8);
        // Each positive step adds a flat image of that value and each negative step removes one; m
        // receives the per-pixel byte mean. For "three images", 1 + 2 + 4 = 7 over 3 gives byte
        // mean 2, remainder 1 and float mean 7/3.
        for (int step : steps)
            QVERIFY(set.update(m, flat(5, 3, std::abs(step)), step > 0 ? 1 : -1));
        QCOMPARE(set.width(), 5u);
        QCOMPARE(set.mean().size(), size_t(15));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                QCOMPARE(int(m.constScanLine(y)[x]), mean);
                // The int cast truncates, so a float mean of 10.5 must agree with the byte mean 10
                // in its whole part.
                QCOMPARE(int(set.mean()[size_t(y * 5 + x)]), int(floatMean));
                QCOMPARE(set.mean()[size_t(y * 5 + x)], floatMean);
            }
        // The remainders are the shared running mean's; the float mean shows them.
        QCOMPARE(int(std::lround((floatMean - float(mean)) * float(set.count()))), remainder);
    }

    void nuEmptiedSetFreesItsArrays()
    {
        NUShadingParams set;
        QImage m(4, 4, QImage::Format_Grayscale8);
        QVERIFY(set.update(m, flat(4, 4, 9), 1));
        // makeNUCDark fills 16 coefficients. Removing the only image then brings the count to 0,
        // and both the mean and the coefficients must be emptied rather than left holding the old
        // map.
        set.makeNUCDark();
        QCOMPARE(set.coefficients().size(), size_t(16));
        QVERIFY(set.update(m, flat(4, 4, 9), -1));
        QCOMPARE(set.count(), 0u);
        QVERIFY(set.mean().empty());
        QVERIFY(set.coefficients().empty());
    }

    // Dark means (from the images given) and target offsets: the pixel's offset.
    void makeNUCDark_data()
    {
        QTest::addColumn<QList<int>>("images");
        QTest::addColumn<int>("targetOffset");
        QTest::addColumn<float>("offset");
        QTest::newRow("10 -> 24 quarters") << QList<int>{10} << 16 << 6.0f;
        QTest::newRow("3 -> below 0") << QList<int>{3} << 16 << 0.0f;
        QTest::newRow("30 -> 63 at most") << QList<int>{30} << 16 << 15.75f;
        QTest::newRow("200.5 is hot") << QList<int>{200, 201} << 16 << 0.0f;
        QTest::newRow("200 exactly is not") << QList<int>{200} << 16 << 15.75f;
        QTest::newRow("10.5, target 0") << QList<int>{10, 11} << 0 << 10.5f;
        QTest::newRow("target 0, mean 0") << QList<int>{0} << 0 << 0.0f;
    }
    void makeNUCDark()
    {
        QFETCH(QList<int>, images);
        QFETCH(int, targetOffset);
        QFETCH(float, offset);
        NUShadingParams dark;
        QImage m(3, 2, QImage::Format_Grayscale8);
        for (int v : images)
            QVERIFY(dark.update(m, flat(3, 2, v), 1));
        // Only the target offset matters for a dark set; the gain 1.1 is passed because the call
        // takes both.
        dark.updateTargetParam(1.1f, uint16_t(targetOffset));
        dark.makeNUCDark();
        // Trace with scale 4: mean 10 gives 40 quarters, less the target 16 leaves 24, which is
        // 6.0. Mean 3 gives 12 - 16, which is below zero and so 0. Mean 30 gives 104 quarters, cut
        // to the top of 63, which is 15.75. Images 200 and 201 average 200.5, counted as hot and
        // given 0. Exactly 200 is not hot and is cut to 15.75. With target 0, a mean of 10.5 keeps
        // all 42 quarters.
        QCOMPARE(dark.coefficients(), std::vector<float>(6, offset));
    }

    // Bright means corrected by the offsets: the gains.
    void makeNUCBright_data()
    {
        QTest::addColumn<int>("ordinary");
        QTest::addColumn<int>("special");
        QTest::addColumn<float>("darkOffset");
        QTest::addColumn<float>("ordinaryGain");
        QTest::addColumn<float>("specialGain");
        // The target is the mean corrected level times 1.1, about 110 here. A pixel's gain is that
        // target over its own mean less its offset, held between 1.0 and 2.0. For example, 110 /
        // 50 = 2.2 is cut to 2.0. A mean equal to its offset also gets 2.0, a mean below its
        // offset gets 1.0, and 110 / 200 is raised to 1.0.
        QTest::newRow("one pixel at half") << 100 << 50 << 0.0f << 1.1f << 2.0f;
        QTest::newRow("one pixel corrected to 0") << 100 << 4 << 4.0f << 1.1f << 2.0f;
        QTest::newRow("one pixel below its offset") << 100 << 2 << 4.0f << 1.1f << 1.0f;
        QTest::newRow("one brighter pixel") << 100 << 200 << 0.0f << 1.1f << 1.0f;
    }
    void makeNUCBright()
    {
        QFETCH(int, ordinary);
        QFETCH(int, special);
        QFETCH(float, darkOffset);
        QFETCH(float, ordinaryGain);
        QFETCH(float, specialGain);
        // Large enough for the one pixel to leave the average where the others are.
        const int size = 512;
        NUShadingParams bright;
        QImage m(size, size, QImage::Format_Grayscale8);
        QVERIFY(bright.update(
            m,
            indexed(size, size,
                    [&](int x, int y) { return x == 7 && y == 3 ? special : ordinary; }),
            1));
        // Without dark offsets the gains cannot be computed, and makeNUCBright reports failure
        // rather than assuming zero offsets.
        QVERIFY(!bright.makeNUCBright(nullptr));
        std::vector<float> offsets(size_t(size) * size, 0.0f);
        offsets[size_t(3 * size + 7)] = darkOffset;
        QVERIFY(bright.makeNUCBright(offsets.data()));
        const std::vector<float> &gains = bright.coefficients();
        // The one odd pixel moves the average of 262144 pixels by only (special - 100) / 262144,
        // about 0.0002 for 50, so the ordinary gain is 1.1 only within the 1e-3 allowance. The
        // special gain is clamped and compared exactly.
        QVERIFY2(std::abs(gains[0] - ordinaryGain) < 1e-3f, qPrintable(QString::number(gains[0])));
        QCOMPARE(gains[size_t(3 * size + 7)], specialGain);
        // The float mean is not changed: a second pass gives the same map.
        const std::vector<float> first = gains;
        QVERIFY(bright.makeNUCBright(offsets.data()));
        QCOMPARE(bright.coefficients(), first);
    }

    // One pixel's offset and gain: its word, in memory order, with and without swapping.
    void nuWords_data()
    {
        QTest::addColumn<float>("offset");
        QTest::addColumn<float>("gain");
        QTest::addColumn<int>("word");
        // The word layout can be read off these rows. The offset in quarters sits in bits 10 to 15
        // and the gain above 1 in 1024ths in bits 0 to 9, both truncated and clamped to 63 and
        // 1023. So 6.0 gives 24 << 10 = 0x6000, and 1.1 gives 102.4, truncated to 102 = 0x66. The
        // huge row saturates the offset at 63 while the negative gain clamps to 0.
        QTest::newRow("6.0 and 1.1") << 6.0f << 1.1f << 0x6066;
        QTest::newRow("largest codes") << 15.75f << 2.0f << 0xFFFF;
        QTest::newRow("beyond both ranges") << 100.0f << 5.0f << 0xFFFF;
        QTest::newRow("below both ranges") << -3.0f << 0.5f << 0;
        QTest::newRow("none") << 0.0f << 1.0f << 0;
        QTest::newRow("quarter, half") << 0.25f << 1.5f << (1 << 10 | 512);
        QTest::newRow("huge values of a file") << 3e38f << -3e38f << (63 << 10);
    }
    void nuWords()
    {
        QFETCH(float, offset);
        QFETCH(float, gain);
        QFETCH(int, word);
        QCOMPARE(int(nuWord(offset, gain)), word);
        const NUMap map = nuMap(1, 1, offset, gain);
        const char low = char(word & 0xFF), high = char(word >> 8);
        QByteArray words;
        // The same buffer is reused for both calls. The second comparison, still two bytes long,
        // shows that nuWords replaces the buffer's contents rather than appending. Without
        // swapping the low byte comes first; with swapping the high byte does.
        ShadingMaps::nuWords(map, false, words);
        QCOMPARE(words, QByteArray(1, low) + high);
        ShadingMaps::nuWords(map, true, words);
        QCOMPARE(words, QByteArray(1, high) + low);
    }

    // --- The loop versions, with edge values in the vector body and in the tail ---

    // Words of one pixel's offset and gain, at each place of a wide map in turn and at all of
    // them, the other pixels 6.0 and 1.1 (0x6066); both byte orders.
    void wideWords_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<float>("offset");
        QTest::addColumn<float>("gain");
        QTest::addColumn<int>("word");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Edge values per field: a NaN offset gives offset code 0 while the gain keeps 0x66, and a
        // NaN gain gives gain code 0 while the offset keeps 0x6000. Infinities clamp to the range
        // ends. 15.5 and 1 + 1022/1024 give codes 62 and 1022. The float just below 0.25, and the
        // one just below 1 + 1/1024, both truncate to code 0.
        versionRows("NaN offset", nan, 1.1f, 0x0066);
        versionRows("NaN gain", 6.0f, nan, 0x6000);
        versionRows("both infinite", inf, inf, 0xFFFF);
        versionRows("both minus infinite", -inf, -inf, 0);
        versionRows("both -0.0", -0.0f, -0.0f, 0);
        versionRows("offset -0.0, largest gain", -0.0f, 2.0f, 0x03FF);
        versionRows("largest codes", 15.75f, 2.0f, 0xFFFF);
        versionRows("one below the largest codes", 15.5f, 1.0f + 1022.0f / 1024.0f,
                    62 << 10 | 1022);
        versionRows("smallest codes above 0", 0.25f, 1.0f + 1.0f / 1024.0f, 1 << 10 | 1);
        versionRows("a trace below those", std::nextafter(0.25f, 0.0f),
                    std::nextafter(1.0f + 1.0f / 1024.0f, 1.0f), 0);
        versionRows("beyond both ranges", 100.0f, 5.0f, 0xFFFF);
        versionRows("huge values", 3e38f, -3e38f, 63 << 10);
        versionRows("smallest subnormal", std::numeric_limits<float>::denorm_min(), 1.0f, 0);
    }
    void wideWords()
    {
        QFETCH(int, version);
        QFETCH(float, offset);
        QFETCH(float, gain);
        QFETCH(int, word);
        const LoopVersion loops = LoopVersion(version);
        // runs() decides whether this processor can execute the requested version; rows it cannot
        // run are skipped, not failed.
        if (!runs(loops))
            QSKIP("this processor does not run the version");
        // The edge pixel is moved through each of the 37 places, and then at = 37 puts it
        // everywhere. Each vector lane and each tail position therefore meets it, in both byte
        // orders.
        for (size_t at = 0; at <= WidePixels; ++at) {
            const std::vector<float> offsets = wideRow(6.0f, offset, at);
            const std::vector<float> gains = wideRow(1.1f, gain, at);
            for (bool swap : {false, true}) {
                std::vector<uint16_t> words(WidePixels);
                packWords(loops, offsets.data(), gains.data(), words.data(), WidePixels, swap);
                for (size_t i = 0; i < WidePixels; ++i) {
                    const int plain = i == at || at == WidePixels ? word : 0x6066;
                    // Swapping exchanges the word's two bytes; for example, 0x6066 is expected as
                    // 0x6660.
                    const int expected = swap ? (plain << 8 & 0xFF00) | plain >> 8 : plain;
                    QVERIFY2(words[i] == expected,
                             qPrintable(QStringLiteral("pixel %1 (edge at %2, swap %3): %4")
                                            .arg(i)
                                            .arg(at)
                                            .arg(swap)
                                            .arg(words[i], 4, 16, QLatin1Char('0'))));
                }
            }
        }
    }

    // Offsets of dark means (scale 4, target 16, top 63), one mean at each place of a wide map
    // in turn and at all of them, the others 10 (offset 6.0); compared to the bit.
    void wideDarkOffsets_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<float>("mean");
        QTest::addColumn<float>("offset");
        // Traces with scale 4 and target 16: 3.8 gives 15.2 - 16 = -0.8 quarters, and the row
        // expects -0.0, while 3.75 gives exactly -1 quarter and a plain 0.0. bitsOf tells those
        // two zeros apart. 4.25 gives 1 quarter, 0.25. 19.5 gives 62 quarters, 15.5. 19.75 gives
        // 63, the top. Means above 200, white included, count as hot and get 0.
        versionRows("less than a quarter below the target: -0.0", 3.8f, -0.0f);
        versionRows("a quarter below the target", 3.75f, 0.0f);
        versionRows("at the target", 4.0f, 0.0f);
        versionRows("a quarter above", 4.25f, 0.25f);
        versionRows("one below the top", 19.5f, 15.5f);
        versionRows("at the top", 19.75f, 15.75f);
        versionRows("beyond the top", 30.0f, 15.75f);
        versionRows("200 exactly is not hot", 200.0f, 15.75f);
        versionRows("a trace above 200 is hot", std::nextafter(200.0f, 201.0f), 0.0f);
        versionRows("black", 0.0f, 0.0f);
        versionRows("white", 255.0f, 0.0f);
    }
    void wideDarkOffsets()
    {
        QFETCH(int, version);
        QFETCH(float, mean);
        QFETCH(float, offset);
        const LoopVersion loops = LoopVersion(version);
        if (!runs(loops))
            QSKIP("this processor does not run the version");
        for (size_t at = 0; at <= WidePixels; ++at) {
            const std::vector<float> means = wideRow(10.0f, mean, at);
            // Every slot starts as 1234, so a pixel the loop fails to write stands out instead of
            // passing by chance.
            std::vector<float> offsets(WidePixels, 1234.0f);
            darkOffsets(loops, means.data(), offsets.data(), WidePixels, 4.0f, 16.0f, 63.0f);
            for (size_t i = 0; i < WidePixels; ++i) {
                const float expected = i == at || at == WidePixels ? offset : 6.0f;
                QVERIFY2(bitsOf(offsets[i]) == bitsOf(expected),
                         qPrintable(QStringLiteral("pixel %1 (edge at %2): %3")
                                        .arg(i)
                                        .arg(at)
                                        .arg(double(offsets[i]))));
            }
        }
    }

    // Gains of bright means corrected by their offsets (target 110, 2.0 for a corrected mean
    // of 0), one pixel at each place of a wide map in turn and at all of them, the others
    // 100 less 0 (gain 1.1); compared to the bit.
    void wideBrightGains_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<float>("mean");
        QTest::addColumn<float>("offset");
        QTest::addColumn<float>("gain");
        const float inf = std::numeric_limits<float>::infinity();
        // Traces with target 110: 110 / 55 = 2.0 is the upper limit, 110 / 88 = 1.25, 110 / 110 =
        // 1.0, and 110 / 220 is raised to 1.0. A corrected mean of 0, or one just above 0, gets
        // the 2.0 passed in. A mean below its offset gets 1.0, and so does an infinite offset of
        // either sign. The ordinary pixels give 110 / 100 = 1.1.
        versionRows("corrected to 0", 5.0f, 5.0f, 2.0f);
        versionRows("0 less -0.0", 0.0f, -0.0f, 2.0f);
        versionRows("below its offset", 2.0f, 4.0f, 1.0f);
        versionRows("a trace above its offset", std::nextafter(4.0f, 5.0f), 4.0f, 2.0f);
        versionRows("at the upper limit", 55.0f, 0.0f, 2.0f);
        versionRows("between the limits", 88.0f, 0.0f, 1.25f);
        versionRows("at the lower limit", 110.0f, 0.0f, 1.0f);
        versionRows("brighter than the target", 220.0f, 0.0f, 1.0f);
        versionRows("infinite offset", 100.0f, inf, 1.0f);
        versionRows("minus infinite offset", 100.0f, -inf, 1.0f);
    }
    void wideBrightGains()
    {
        QFETCH(int, version);
        QFETCH(float, mean);
        QFETCH(float, offset);
        QFETCH(float, gain);
        const LoopVersion loops = LoopVersion(version);
        if (!runs(loops))
            QSKIP("this processor does not run the version");
        for (size_t at = 0; at <= WidePixels; ++at) {
            const std::vector<float> means = wideRow(100.0f, mean, at);
            const std::vector<float> offsets = wideRow(0.0f, offset, at);
            // Prefilled with 1234 so any gain left unwritten by either loop version fails the bit
            // comparison.
            std::vector<float> gains(WidePixels, 1234.0f);
            brightGains(loops, means.data(), offsets.data(), gains.data(), WidePixels, 110.0f,
                        2.0f);
            for (size_t i = 0; i < WidePixels; ++i) {
                const float expected = i == at || at == WidePixels ? gain : 1.1f;
                QVERIFY2(bitsOf(gains[i]) == bitsOf(expected),
                         qPrintable(QStringLiteral("pixel %1 (edge at %2): %3")
                                        .arg(i)
                                        .arg(at)
                                        .arg(double(gains[i]))));
            }
        }
    }

    // The sum of mean - offset, one pixel at each place of a wide map in turn and at all of
    // them, the others 100 less 0, with a tail of each length; every partial sum is exact,
    // so compared exactly. Past both maps lies a pixel that would change the sum.
    void wideCorrectedSum_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<float>("mean");
        QTest::addColumn<float>("offset");
        const struct {
            const char *name;
            float mean;
            float offset;
        } cases[] = {
            {"corrected to 0", 5.0f, 5.0f},
            {"below its offset", 2.0f, 4.25f},
            {"quarters", 37.5f, 0.25f},
            {"brightest, no offset", 255.0f, 0.0f},
            {"a trace above its offset", std::nextafter(4.0f, 5.0f), 4.0f},
        };
        for (const auto &c : cases)
            for (size_t tail = 0; tail < SumStep; ++tail) {
                // Pixel counts run from 36 to 39, so the sum's tail handles zero, one, two and
                // three leftover pixels for every case.
                const int pixels = int(SumBody + tail);
                const QByteArray name = c.name + (", " + QByteArray::number(pixels)) + " pixels";
                versionRows(name.constData(), pixels, c.mean, c.offset);
            }
    }
    void wideCorrectedSum()
    {
        QFETCH(int, version);
        QFETCH(int, pixels);
        QFETCH(float, mean);
        QFETCH(float, offset);
        const LoopVersion loops = LoopVersion(version);
        if (!runs(loops))
            QSKIP("this processor does not run the version");
        const size_t n = size_t(pixels);
        // Each case's mean and offset differ by a value exact in float, such as 2.0 - 4.25 = -2.25
        // or 37.5 - 0.25 = 37.25. Every partial sum therefore stays exact, and the double
        // comparison below may be strict.
        const double edge = double(mean - offset);
        for (size_t at = 0; at <= n; ++at) {
            std::vector<float> means = wideRow(100.0f, mean, at, n);
            std::vector<float> offsets = wideRow(0.0f, offset, at, n);
            // One extra pixel of 1024 sits just past the n pixels passed in. If either version
            // read one element too far, the sum would grow by 1024 and the comparison would fail.
            means.push_back(1024.0f);
            offsets.push_back(0.0f);
            // For example, with 37 pixels, the "quarters" case and the edge at 5, the expected sum
            // is 36 x 100 + 37.25 = 3637.25. With the edge everywhere it is 37 x 37.25 = 1378.25.
            const double expected = at == n ? double(n) * edge : double(n - 1) * 100.0 + edge;
            const double sum = correctedSum(loops, means.data(), offsets.data(), n);
            QVERIFY2(sum == expected, qPrintable(QStringLiteral("edge at %1: %2, not %3")
                                                     .arg(at)
                                                     .arg(sum, 0, 'g', 17)
                                                     .arg(expected, 0, 'g', 17)));
        }
    }

    void nuFileRoundTrip()
    {
        NUMap map = nuMap(3, 2, 0.0f, 1.0f);
        for (size_t i = 0; i < 6; ++i) {
            // Offsets step by quarters from 0 to 1.25 and gains by eighths from 1.0 to 1.625, all
            // exact in float, so the read-back can be compared exactly.
            map.offsets[i] = 0.25f * float(i);
            map.gains[i] = 1.0f + 0.125f * float(i);
        }
        const QByteArray bytes = nuFileBytes(map);
        // The 56 bytes are the 8-byte header plus 6 pixels of 8 bytes each.
        QCOMPARE(bytes.size(), 56);
        QCOMPARE(bytes.left(8), binFile(3, 2, {}));
        // At 8 + 5 x 8 = 48 lie pixel 5's offset 1.25 and then its gain 1.625, so each pixel's two
        // floats are stored together, pixel after pixel. binFile(0, 0, ...).mid(8) is just those
        // two little-endian floats.
        QCOMPARE(bytes.mid(8 + 5 * 8), binFile(0, 0, {1.25f, 1.625f}).mid(8));
        QTemporaryDir dir;
        NUMap read;
        QString fault;
        // Four extra bytes follow the map. The reader still returns Ok, taking only the bytes the
        // header calls for.
        QCOMPARE(readNUFile(writeBytes(dir, "map.bin", bytes + "tail"), read, &fault),
                 NUFileResult::Ok);
        QCOMPARE(read.width, 3u);
        QCOMPARE(read.height, 2u);
        QCOMPARE(read.offsets, map.offsets);
        QCOMPARE(read.gains, map.gains);
    }

    // Files that no map comes from: the map stays as it was.
    void nuFileRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("length"); // of the file, its bytes and then zeros; 0: the bytes
        QTest::addColumn<QString>("fault");
        const auto row = [](const char *name, const QByteArray &bytes, const QString &fault,
                            qint64 length = 0) { QTest::newRow(name) << bytes << length << fault; };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Four bytes cannot hold the two header fields. A 1 x 2 map needs 8 + 2 x 8 = 24 bytes,
        // and the chopped fixture has 23. A NaN at the third float is the offset of pixel (1, 0).
        row("no header", QByteArray("\3\0\0\0", 4), QStringLiteral("header"));
        row("header only", binFile(3, 2, {}), QStringLiteral("needs 56 bytes"));
        row("one byte short", binFile(1, 2, {0, 1, 0, 1}).chopped(1),
            QStringLiteral("needs 24 bytes"));
        row("width 0", binFile(0, 2, {}), QStringLiteral("0 x 2"));
        row("height 0", binFile(2, 0, {}), QStringLiteral("2 x 0"));
        row("not a number", binFile(2, 1, {0, 1, nan, 1}), QStringLiteral("pixel (1, 0)"));
        row("infinite gain", binFile(1, 1, {0, inf}), QStringLiteral("not a finite number"));
        // 0xFFFFFFFF squared pixels far exceeds the 16 bytes present: 8 header bytes and two
        // floats.
        row("largest size, few bytes", binFile(0xFFFFFFFFu, 0xFFFFFFFFu, {0, 1}),
            QStringLiteral("the file holds 16"));
        // 8 + 8 x 2^61 bytes wrap to 8 in 64 bits.
        row("size that wraps", binFile(0x80000000u, 0x40000000u, {}),
            QStringLiteral("the file holds 8"));
        // Every byte there (a sparse file), but more pixels than a sensor has.
        row("beyond the largest map", binFile(16385, 16384, {}),
            QStringLiteral("16385 x 16384 pixels is larger than"), 8 + 8ll * 16385 * 16384);
    }
    void nuFileRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, length);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        const QString path = writeBytes(dir, "bad.bin", bytes);
        // QFile::resize extends the file with zeros up to the full 8 + 8 x 16385 x 16384 bytes.
        // The length check passes, and only the size limit is left to refuse the map.
        if (length)
            QVERIFY(QFile::resize(path, length));
        // The map starts as 2 x 2 with gain 1.5, so the checks below show that a refused file
        // leaves it untouched.
        NUMap map = nuMap(2, 2, 1.0f, 1.5f);
        QString said;
        QCOMPARE(readNUFile(path, map, &said), NUFileResult::Invalid);
        QVERIFY2(said.contains(fault), qPrintable(said));
        QCOMPARE(map.width, 2u);
        QCOMPARE(map.gains, std::vector<float>(4, 1.5f));
    }

    // --- Cluster map ---

    void gridOffsets_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<uint>("offset");
        // The rows fit (16 - value mod 16) mod 16: 12 gives 4, 1 gives 15, and 0 and 16 give 0.
        // 0x0C000000 with its bytes reversed is 12, so the swapped row expects the same 4.
        QTest::newRow("12") << 12u << false << 4u;
        QTest::newRow("0") << 0u << false << 0u;
        QTest::newRow("1") << 1u << false << 15u;
        QTest::newRow("16") << 16u << false << 0u;
        QTest::newRow("12 arriving swapped") << 0x0C000000u << true << 4u;
    }
    void gridOffsets()
    {
        QFETCH(uint, value);
        QFETCH(bool, swap);
        QFETCH(uint, offset);
        QCOMPARE(gridOffset(value, swap), offset);
    }

    // A 1000 x 1000 image brighter left of x = 12 - offset X: the grid, and which cells
    // the bright columns fall in.
    void cellGrid_data()
    {
        QTest::addColumn<uint>("offsetX");
        QTest::addColumn<uint>("offsetY");
        QTest::addColumn<uint>("columns");
        QTest::addColumn<uint>("rows");
        // Grid sizes for 1000 x 1000: with no offsets, 1000 / 16 rounds up to 63 columns, the last
        // one 8 pixels wide. Offset X 4 makes 1004, still 63 columns, the last 12 wide. Offset Y
        // 15 makes 1015, which needs 64 rows.
        QTest::newRow("no offsets") << 0u << 0u << 63u << 63u;
        QTest::newRow("offset X 4") << 4u << 0u << 63u << 63u;
        QTest::newRow("offset Y 15") << 0u << 15u << 63u << 64u;
    }
    void cellGrid()
    {
        QFETCH(uint, offsetX);
        QFETCH(uint, offsetY);
        QFETCH(uint, columns);
        QFETCH(uint, rows);
        // The first column of cells is 16 - offset X pixels wide.
        const int firstWidth = 16 - int(offsetX);
        // The first cell's whole width is 100 and everything else is 50. The brightest cell gets
        // 100 / 100 = 1.0 and every other cell 100 / 50 = 2.0, including the narrower last column,
        // because gains come from each cell's mean.
        const QImage mean = indexed(1000, 1000, [&](int x, int) {
                                return x < firstWidth ? 100 : 50;
                            }).convertToFormat(QImage::Format_Grayscale8);
        CellMap map;
        QVERIFY(ShadingMaps::cellGains(mean, offsetX, offsetY, map));
        QCOMPARE(map.columns, columns);
        QCOMPARE(map.rows, rows);
        QCOMPARE(map.gains.size(), size_t(columns) * rows);
        QCOMPARE(map.gains[0], 1.0f);
        QCOMPARE(map.gains[1], 2.0f);
        QCOMPARE(map.gains[columns - 1], 2.0f); // the last column's 8 or 12 pixels
        QCOMPARE(map.gains.back(), 2.0f);
    }

    // Two cells side by side (32 x 16): their gains.
    void cellGains_data()
    {
        QTest::addColumn<QList<int>>("left"); // pixel values, repeated over the cell
        QTest::addColumn<QList<int>>("right");
        QTest::addColumn<float>("leftGain");
        QTest::addColumn<float>("rightGain");
        // Each gain is the largest cell mean over the cell's own mean, with zero pixels left out
        // of that mean. For example, {0, 80} averages 80 against 160, so the left gain is 2 and
        // the right 1. A cell of only zeros gets the largest mean itself as its gain (200), and
        // when every cell is black both gains are 1.
        QTest::newRow("100 and 50") << QList<int>{100} << QList<int>{50} << 1.0f << 2.0f;
        QTest::newRow("black cell gets the largest mean")
            << QList<int>{200} << QList<int>{0} << 1.0f << 200.0f;
        QTest::newRow("zeros do not count") << QList<int>{0, 80} << QList<int>{160} << 2.0f << 1.0f;
        QTest::newRow("all black") << QList<int>{0} << QList<int>{0} << 1.0f << 1.0f;
    }
    void cellGains()
    {
        QFETCH(QList<int>, left);
        QFETCH(QList<int>, right);
        QFETCH(float, leftGain);
        QFETCH(float, rightGain);
        const QImage mean = indexed(32, 16, [&](int x, int y) {
                                const QList<int> &v = x < 16 ? left : right;
                                // (x + y) modulo the list size lays the values out in a
                                // checkerboard, so a two-value cell holds equal numbers of each.
                                return v.at((x + y) % v.size());
                            }).convertToFormat(QImage::Format_Grayscale8);
        CellMap map;
        QVERIFY(ShadingMaps::cellGains(mean, 0, 0, map));
        QCOMPARE(map.columns, 2u);
        QCOMPARE(map.rows, 1u);
        QCOMPARE(map.gains, (std::vector<float>{leftGain, rightGain}));
    }

    void cellCodes_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<int>("code");
        // The code is the gain times 4096, truncated and clamped to 0 to 65535. So 1.5 gives 6144,
        // 1.00001 gives 4096.04, truncated to 4096, 16.5 gives 67584, cut to 65535, and negatives
        // give 0.
        QTest::newRow("1.0") << 1.0f << 4096;
        QTest::newRow("1.5") << 1.5f << 6144;
        QTest::newRow("16.5 at most") << 16.5f << 65535;
        QTest::newRow("negative") << -1.0f << 0;
        QTest::newRow("truncated") << 1.00001f << 4096;
    }
    void cellCodes()
    {
        QFETCH(float, gain);
        QFETCH(int, code);
        QCOMPARE(int(cellCode(gain)), code);
    }

    // Cells in map order: the words' bytes as they go out.
    void cellWords_data()
    {
        QTest::addColumn<QList<float>>("gains");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QByteArray>("bytes");
        // Two cells share each 32-bit word. Read as a little-endian word, the host-order bytes 00
        // 18 00 10 are 0x10001800: cell 0's code 0x1000 (gain 1.0) in the upper half and cell 1's
        // 0x1800 (1.5) in the lower half. Swapping gives big-endian bytes 10 00 18 00. The
        // host-order row holds on a little-endian host.
        QTest::newRow("pair, host order")
            << QList<float>{1.0f, 1.5f} << false << QByteArray::fromHex("00180010");
        QTest::newRow("pair, swapped")
            << QList<float>{1.0f, 1.5f} << true << QByteArray::fromHex("10001800");
        // An odd count pads the last word with a zero code after cell 2's 0x2000 (gain 2.0).
        QTest::newRow("odd count")
            << QList<float>{1.0f, 1.5f, 2.0f} << true << QByteArray::fromHex("1000180020000000");
    }
    void cellWords()
    {
        QFETCH(QList<float>, gains);
        QFETCH(bool, swap);
        QFETCH(QByteArray, bytes);
        CellMap map;
        map.columns = uint32_t(gains.size());
        map.rows = 1;
        map.gains.assign(gains.begin(), gains.end());
        QCOMPARE(ShadingMaps::cellWords(map, swap), bytes);
    }

    void cellFileText()
    {
        CellMap map;
        map.columns = 2;
        map.rows = 2;
        map.gains = {1.0f, 1.25f, 1.5f, 1.2345678f};
        const QByteArray text = ShadingMaps::cellFileText(map);
        // The first line holds columns and rows, and then each grid row goes on its own line,
        // every value followed by "; ". Values are printed with six significant digits, so
        // 1.2345678 comes out as 1.23457 and 1.0 as "1". That is why the read-back holds 1.23457,
        // not the original.
        QCOMPARE(text, QByteArray("2; 2; \n1; 1.25; \n1.5; 1.23457; \n"));
        CellMap read;
        QCOMPARE(parseCellFile(text, read), CellFileFault::None);
        QCOMPARE(read.columns, 2u);
        QCOMPARE(read.rows, 2u);
        QCOMPARE(read.gains, (std::vector<float>{1.0f, 1.25f, 1.5f, 1.23457f}));
        // The parser takes spaces around numbers and separators, and trailing blank lines, as in
        // this 1 x 1 map with gain 2.5.
        QCOMPARE(parseCellFile(" 1 ;1; 2.5 ;\n\n", read), CellFileFault::None);
        QCOMPARE(read.gains, std::vector<float>{2.5f});
    }

    // Texts no map comes from: the fault; the map stays as it was.
    void cellFileRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("fault");
        // A leading '#' is refused even though the rest would be a valid 1 x 1 map. Sizes -1 and
        // -3 multiply to 3, matching the three gains, yet the row still expects a count mismatch.
        // A blank part between separators, "nan" and "inf" all count as not a number.
        QTest::newRow("comment") << QByteArray("# map\n1; 1; 1; \n") << int(CellFileFault::Comment);
        QTest::newRow("two parts") << QByteArray("1; 1; ") << int(CellFileFault::TooFewParts);
        QTest::newRow("three gains for 2 x 2")
            << QByteArray("2; 2; \n1; 1; \n1; \n") << int(CellFileFault::CountMismatch);
        QTest::newRow("negative sizes")
            << QByteArray("-1; -3; 1; 1; 1; ") << int(CellFileFault::CountMismatch);
        QTest::newRow("a letter") << QByteArray("1; 1; \nx; \n") << int(CellFileFault::NotANumber);
        QTest::newRow("blank part") << QByteArray("1; 1;  ; ") << int(CellFileFault::NotANumber);
        QTest::newRow("nan") << QByteArray("1; 1; \nnan; \n") << int(CellFileFault::NotANumber);
        QTest::newRow("inf") << QByteArray("1; 1; \ninf; \n") << int(CellFileFault::NotANumber);
    }
    void cellFileRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, fault);
        // The map starts as 1 x 1 with gain 1.5, so each refusal can be checked to leave it
        // unchanged.
        CellMap map = cellMap(1, 1, 1.5f);
        QCOMPARE(int(parseCellFile(text, map)), fault);
        QCOMPARE(map.gains, std::vector<float>{1.5f});
    }

    // --- The non-uniformity window ---

    void nuWindow()
    {
        // Window tests need the simulated GenTL producers. When they are not built the test is
        // skipped as a missing fixture rather than failed.
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        NURig rig("GEV", "SIM-GEV-0001");
        QVERIFY(rig.ok());
        ZrCNUShadingCorrection &w = *rig.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Non Uniform Shading Correction (SIM-GEV-0001)"));
        QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(child<QLineEdit>(w, "TargetGainEdit")->text(), QStringLiteral("1.1"));
        QCOMPARE(child<QLineEdit>(w, "TargetOffsetEdit")->text(), QStringLiteral("16"));
        // Upload and Save stay off until a map exists, and Generate with no images answers with
        // the box about the missing dark image.
        QVERIFY(!child<QPushButton>(w, "btnUploadMapToCam")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "btnSaveMapToFile")->isEnabled());
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral(" Generate Map  : generate map failed: missing dark image "
                                "parameter!"));

        QTemporaryDir dir;
        const QString dark = save(dir, "dark.bmp", flat(64, 48, 10));
        // Set 1 takes the 64 x 48 dark image without a box. An 80 x 60 image for set 2 differs in
        // size and is refused with the incompatible-image box.
        QCOMPARE(answering([&] { QVERIFY(w.loadImagefromFile(dark, 1)); }, 0), QStringList());
        const QString other = save(dir, "other.bmp", flat(80, 60, 10));
        QCOMPARE(answering([&] { QVERIFY(!w.loadImagefromFile(other, 2)); }),
                 QStringList{QStringLiteral("Load Image:: ") + other
                             + QStringLiteral(": incompatible image!")});
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral(" Generate Map  : generate map failed: missing bright image "
                                "parameter!"));
        QVERIFY(!child<QPushButton>(w, "btnSaveMapToFile")->isEnabled());

        // The bright image is 110 on the left half (x < 32) and 60 on the right half.
        const QString bright =
            save(dir, "bright.bmp", indexed(64, 48, [](int x, int) { return x < 32 ? 110 : 60; }));
        QVERIFY(w.loadImagefromFile(bright, 2));
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral("Generate Map:  generate map successful!"));
        QVERIFY(child<QPushButton>(w, "btnSaveMapToFile")->isEnabled());
        QVERIFY(child<QPushButton>(w, "btnUploadMapToCam")->isEnabled());
        const NUMap first = w.map();
        QCOMPARE(first.width, 64u);
        // A dark mean of 10 with target 16 gives 24 quarters, which is 6.0, as in makeNUCDark.
        QCOMPARE(first.offsets[0], 6.0f);
        // (110 - 6 and 60 - 6 around 79) x 1.1 = 86.9: 86.9 / 104 below 1, 86.9 / 54.
        QCOMPARE(first.gains[0], 1.0f);
        // Pixel 40 is in the right half, and its gain of about 1.609 stays under the 2.0 limit, so
        // only float rounding needs the allowance.
        QVERIFY(std::abs(first.gains[40] - 86.9f / 54.0f) < 1e-3f);
        // Generating again from the same images gives the same offsets and gains, so a new map
        // does not build on the previous one.
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral("Generate Map:  generate map successful!"));
        QCOMPARE(w.map().gains, first.gains);
        QCOMPARE(w.map().offsets, first.offsets);

        // While the camera streams only the save button comes on.
        QCOMPARE(rig.camera.setInteger("TLParamsLocked", 1), ZR_ERR_SUCCESS);
        pressAnswering(child<QPushButton>(w, "btnGenerateMap"));
        QVERIFY(child<QPushButton>(w, "btnSaveMapToFile")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "btnUploadMapToCam")->isEnabled());
        QVERIFY(w.isParamlocked());
    }

    void targetFields_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // For each edit, the text typed and the text the field holds after editing. Gain input
        // that is not a finite number falls back to the previous 1.1, while 0 is kept. Offsets
        // must be whole numbers from 0 to 65535, and anything else falls back to 16.
        QTest::newRow("gain: no number") << QByteArray("TargetGainEdit") << "abc"
                                         << "1.1";
        QTest::newRow("gain: nan") << QByteArray("TargetGainEdit") << "nan"
                                   << "1.1";
        QTest::newRow("gain: inf") << QByteArray("TargetGainEdit") << "inf"
                                   << "1.1";
        QTest::newRow("gain: 0") << QByteArray("TargetGainEdit") << "0"
                                 << "0";
        QTest::newRow("gain: 1.25") << QByteArray("TargetGainEdit") << "1.25"
                                    << "1.25";
        QTest::newRow("offset: 70000") << QByteArray("TargetOffsetEdit") << "70000"
                                       << "16";
        QTest::newRow("offset: negative") << QByteArray("TargetOffsetEdit") << "-1"
                                          << "16";
        QTest::newRow("offset: fraction") << QByteArray("TargetOffsetEdit") << "1.5"
                                          << "16";
        QTest::newRow("offset: 0") << QByteArray("TargetOffsetEdit") << "0"
                                   << "0";
        QTest::newRow("offset: 65535") << QByteArray("TargetOffsetEdit") << "65535"
                                       << "65535";
    }
    void targetFields()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        NURig rig("GEV", "SIM-GEV-0001");
        QVERIFY(rig.ok());
        QLineEdit *edit = child<QLineEdit>(*rig.window, field.constData());
        edit->setText(typed);
        // The editingFinished signal is emitted directly through invokeMethod, so the window's
        // validation runs without focus or key events.
        QVERIFY(QMetaObject::invokeMethod(edit, "editingFinished"));
        QCOMPARE(edit->text(), kept);
        // Reset restores both defaults, whichever field was edited.
        child<QPushButton>(*rig.window, "Reset")->click();
        QCOMPARE(child<QLineEdit>(*rig.window, "TargetGainEdit")->text(), QStringLiteral("1.1"));
        QCOMPARE(child<QLineEdit>(*rig.window, "TargetOffsetEdit")->text(), QStringLiteral("16"));
    }

    // An imported map larger than the images does not change the sets' size: Generate
    // then gives a map of the images' size.
    void importLargerMapThenGenerate()
    {
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        NURig rig("GEV", "SIM-GEV-0001");
        QVERIFY(rig.ok());
        ZrCNUShadingCorrection &w = *rig.window;
        QTemporaryDir dir;
        QVERIFY(w.loadImagefromFile(save(dir, "d.bmp", flat(16, 8, 10)), 1));
        QVERIFY(w.loadImagefromFile(save(dir, "b.bmp", flat(16, 8, 100)), 2));
        bool loaded = false;
        // The imported 64 x 64 map replaces the window's map, but the image set keeps its 16-pixel
        // width from the loaded images.
        QCOMPARE(
            rig.import(writeBytes(dir, "big.bin", nuFileBytes(nuMap(64, 64, 1.0f, 1.5f))), &loaded),
            QStringList());
        QVERIFY(loaded);
        QCOMPARE(w.map().width, 64u);
        QCOMPARE(w.params(2).width(), 16u);
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral("Generate Map:  generate map successful!"));
        QCOMPARE(w.map().width, 16u);
        QCOMPARE(w.map().height, 8u);
        // Trace: dark 10 gives offset 6, so every corrected mean is 94. The target is 94 x 1.1,
        // and all 128 gains come out as 1.1.
        QCOMPARE(w.map().gains, std::vector<float>(128, 1.1f));
    }

    // Files refused on import: the boxes, and the map as it was.
    void nuImportRefused()
    {
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        NURig rig("GEV", "SIM-GEV-0001");
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        bool loaded = false;
        // A good map is imported first, so the failed import has something to leave in place.
        QVERIFY(
            rig.import(writeBytes(dir, "good.bin", nuFileBytes(nuMap(2, 2, 1.0f, 1.5f))), &loaded)
                .isEmpty());
        QVERIFY(loaded);
        const QString bad = writeBytes(dir, "short.bin", binFile(3, 2, {}));
        // The header-only 3 x 2 file brings two boxes: the reader's message naming the 56 bytes
        // needed against the 8 present, and then a status box. Both are answered.
        QCOMPARE(rig.import(bad, &loaded, 2),
                 (QStringList{QStringLiteral("Load Map: ") + bad
                                  + QStringLiteral(": a map of 3 x 2 pixels needs 56 bytes, the "
                                                   "file holds 8"),
                              QStringLiteral("    Status Error: : Error")}));
        QVERIFY(!loaded);
        QCOMPARE(rig.window->map().width, 2u);
        QCOMPARE(rig.window->map().gains, std::vector<float>(4, 1.5f));
    }

    // --- The cluster window ---

    void cellWindow_data()
    {
        QTest::addColumn<QByteArray>("tlType");
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<int>("revision");
        QTest::addColumn<uint>("offsetX");
        // The simulated GigE camera reports revision 5 with a grid offset X of 4, while the USB3
        // one reports revision 3 with no offset; cellWindow checks both through the window.
        QTest::newRow("revision 5, grid shifted")
            << QByteArray("GEV") << QByteArray("SIM-GEV-0002") << 5 << 4u;
        QTest::newRow("revision 3") << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << 3 << 0u;
    }
    void cellWindow()
    {
        QFETCH(QByteArray, tlType);
        QFETCH(QByteArray, camera);
        QFETCH(int, revision);
        QFETCH(uint, offsetX);
        if (!SimProducers::built(tlType.constData()))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        CellRig rig(tlType.constData(), camera.constData());
        QVERIFY(rig.ok());
        ZrCShadingCorrection &w = *rig.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Shading Correction (") + camera + ")");
        QCOMPARE(w.revision(), revision);
        QCOMPARE(w.offsetX(), offsetX);
        QCOMPARE(w.offsetY(), 0u);
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral(" Generate Map  : generate map failed: missing image parameters"));

        QTemporaryDir dir;
        // The 40 x 20 image has 12 dark columns at 50 and the rest at 100. A 41-pixel-wide image
        // is then refused as incompatible.
        const QString a =
            save(dir, "a.bmp", indexed(40, 20, [](int x, int) { return x < 12 ? 50 : 100; }));
        QVERIFY(w.loadImagefromFile(a));
        const QString b = save(dir, "b.bmp", flat(41, 20, 10));
        QCOMPARE(answering([&] { QVERIFY(!w.loadImagefromFile(b)); }),
                 QStringList{QStringLiteral("Load Image:: ") + b
                             + QStringLiteral(": Incompatible Image!")});
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral("Generate Map:  generate map successful!"));
        // (40 + 4 + 15) / 16 and (40 + 0 + 15) / 16 both give 3 columns, and 20 rows give 2. On
        // the shifted grid the first cell holds only the 12 dark columns, so its gain is 100 / 50
        // = 2.0. Unshifted, it holds 12 x 50 + 4 x 100 over 16, a mean of 62.5, so its gain is 100
        // / 62.5 = 1.6.
        QCOMPARE(w.map().columns, (40 + offsetX + 15) / 16);
        QCOMPARE(w.map().rows, 2u);
        // The 12 dark columns fill the first cell on the shifted grid, 3/4 of it otherwise.
        QCOMPARE(w.map().gains[0], offsetX ? 2.0f : 1.6f);
        QVERIFY(child<QPushButton>(w, "btnSaveMapToFile")->isEnabled());
        QVERIFY(child<QPushButton>(w, "btnUploadMapToCam")->isEnabled());

        // Reading a map turns both buttons off.
        bool loaded = false;
        QVERIFY(rig.import(writeBytes(dir, "m.txt", "1; 1; 1.5; "), &loaded).isEmpty());
        QVERIFY(loaded);
        // The 1 x 1 map read from the file replaces the generated 3 x 2 map outright.
        QCOMPARE(w.map().gains, std::vector<float>{1.5f});
        QVERIFY(!child<QPushButton>(w, "btnSaveMapToFile")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "btnUploadMapToCam")->isEnabled());
    }

    void cellImportRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("box");
        // Every refused text is expected to produce a box, whatever the parser's fault. The texts
        // are compared exactly, and they differ in spacing: the comment row has "Load Map :" and
        // the count row has a single space before "invalid".
        QTest::newRow("comment") << QByteArray("#1; 1; 1; ")
                                 << QStringLiteral("Load Map :   Load Map Failed:  invalid map");
        QTest::newRow("two parts")
            << QByteArray("1; 1; ") << QStringLiteral("Load Map:   Load Map Failed:  invalid map");
        QTest::newRow("count") << QByteArray("2; 2; 1; 1; 1; ")
                               << QStringLiteral("Load Map:   Load Map Failed: invalid map");
        QTest::newRow("letter") << QByteArray("1; 1; a; ")
                                << QStringLiteral("Load Map:   Load Map Failed:  invalid map");
        QTest::newRow("nan") << QByteArray("1; 1; nan; ")
                             << QStringLiteral("Load Map:   Load Map Failed:  invalid map");
    }
    void cellImportRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, box);
        if (!SimProducers::built("U3V"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        CellRig rig("U3V", "SIM-U3V-0001");
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        bool loaded = false;
        // A good map is imported first, so the refused one can be seen to leave the gain 1.5 in
        // place.
        QVERIFY(rig.import(writeBytes(dir, "good.txt", "1; 1; 1.5; "), &loaded).isEmpty());
        QCOMPARE(rig.import(writeBytes(dir, "bad.txt", text), &loaded, 1), QStringList{box});
        QVERIFY(!loaded);
        QCOMPARE(rig.window->map().gains, std::vector<float>{1.5f});
    }

    // --- Both windows: dialogs ---

    // A cancelled dialog shows nothing and keeps the folder.
    void cancelledDialogs_data()
    {
        QTest::addColumn<bool>("perPixel");
        QTest::newRow("per pixel") << true;
        QTest::newRow("cells") << false;
    }
    void cancelledDialogs()
    {
        QFETCH(bool, perPixel);
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        QTemporaryDir dir;
        // The remembered folder is set to the temporary folder first, so the final check shows
        // that cancelled dialogs leave it as it was.
        ZrCSettings::getInstance().Set(QStringLiteral("Directory"),
                                       QStringLiteral("SHCSettingsFileDir"), dir.path());
        std::unique_ptr<NURig> nu;
        std::unique_ptr<CellRig> cells;
        ZrCShadingAssistant *w = nullptr;
        if (perPixel) {
            nu = std::make_unique<NURig>("GEV", "SIM-GEV-0001");
            QVERIFY(nu->ok());
            w = nu->window;
        } else {
            cells = std::make_unique<CellRig>("GEV", "SIM-GEV-0002");
            QVERIFY(cells->ok());
            w = cells->window;
        }
        const QString none;
        bool cancelled = false;
        // LoadMap and SaveMap each return false and set cancelled when the dialog is cancelled.
        // Although one Ok answer is armed, no box appears.
        QCOMPARE(answering([&] { QVERIFY(!w->LoadMap(&cancelled)); }, 1, &none), QStringList());
        QVERIFY(cancelled);
        QCOMPARE(answering([&] { QVERIFY(!w->SaveMap(&cancelled)); }, 1, &none), QStringList());
        QVERIFY(cancelled);
        // As after a generation.
        child<QPushButton>(*w, "btnSaveMapToFile")->setEnabled(true);
        QCOMPARE(answering([&] { child<QPushButton>(*w, "btnSaveMapToFile")->click(); }, 1, &none),
                 QStringList());
        QCOMPARE(folderSetting(), dir.path());
    }

    // A map saved into a folder that does not exist: the failure is said.
    void saveFails_data()
    {
        QTest::addColumn<bool>("perPixel");
        QTest::addColumn<QString>("box");
        // The expected texts differ by a space: the per-pixel window has two spaces before
        // "failed", the cell window one.
        QTest::newRow("per pixel") << true << QStringLiteral("Save Map: save to file  failed!");
        QTest::newRow("cells") << false << QStringLiteral("Save Map: save to file failed!");
    }
    void saveFails()
    {
        QFETCH(bool, perPixel);
        QFETCH(QString, box);
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        QTemporaryDir dir;
        std::unique_ptr<NURig> nu;
        std::unique_ptr<CellRig> cells;
        ZrCShadingAssistant *w = nullptr;
        bool loaded = false;
        if (perPixel) {
            nu = std::make_unique<NURig>("GEV", "SIM-GEV-0001");
            QVERIFY(nu->ok());
            nu->import(writeBytes(dir, "m.bin", nuFileBytes(nuMap(2, 2, 1, 1))), &loaded);
            w = nu->window;
        } else {
            cells = std::make_unique<CellRig>("GEV", "SIM-GEV-0002");
            QVERIFY(cells->ok());
            cells->import(writeBytes(dir, "m.txt", "1; 1; 1.5; "), &loaded);
            w = cells->window;
        }
        QVERIFY(loaded);
        // As after a generation.
        child<QPushButton>(*w, "btnSaveMapToFile")->setEnabled(true);
        // The path runs through folders that were never created, so the write cannot succeed.
        const QString missing = dir.filePath("no/such/folder/map");
        QCOMPARE(
            answering([&] { child<QPushButton>(*w, "btnSaveMapToFile")->click(); }, 1, &missing),
            QStringList{box});
        // The same map saved where it can be: written, and read back the same.
        const QString good = dir.filePath(perPixel ? "saved.bin" : "saved.txt");
        // Both windows report success with the same text, and the saved bytes must equal what the
        // window was given: nuFileBytes for a per-pixel map, the ".txt" layout for cells.
        QCOMPARE(answering([&] { child<QPushButton>(*w, "btnSaveMapToFile")->click(); }, 1, &good),
                 QStringList{QStringLiteral("Save Map: save to file  successful!")});
        QFile saved(good);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QCOMPARE(bytes, perPixel ? nuFileBytes(nuMap(2, 2, 1, 1)) : QByteArray("1; 1; \n1.5; \n"));
        // After a successful save, the remembered folder is the folder of the saved file.
        QCOMPARE(folderSetting(), dir.path());
        // A name typed without extension gets the filter's.
        const QString typed = dir.filePath("typed");
        QCOMPARE(answering([&] { child<QPushButton>(*w, "btnSaveMapToFile")->click(); }, 1, &typed),
                 QStringList{QStringLiteral("Save Map: save to file  successful!")});
        QFile withExtension(typed + (perPixel ? ".bin" : ".txt"));
        QVERIFY(withExtension.open(QIODevice::ReadOnly));
        QCOMPARE(withExtension.readAll(), bytes);
        // Only the name with the extension added exists, so the file was not also written under
        // the bare name.
        QVERIFY(!QFile::exists(typed));
    }

    // --- Uploads ---

    // A per-pixel map of the given size: the writes in the journal and the words in the
    // camera's memory.
    void nuUpload_data()
    {
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("height");
        QTest::addColumn<int>("fullChunks");
        QTest::addColumn<int>("last");
        // Each pixel is one 2-byte word, sent in chunks of 512 bytes. 640 x 480 makes 614400
        // bytes, exactly 1200 chunks. 10 x 10 makes 200 bytes in one short chunk. 30 x 10 makes
        // 600 bytes, one chunk plus 88. The raw-path camera is expected to write the same chunks.
        QTest::newRow("640 x 480") << QByteArray("SIM-GEV-0001") << 640u << 480u << 1200 << 0;
        QTest::newRow("10 x 10") << QByteArray("SIM-GEV-0001") << 10u << 10u << 0 << 200;
        QTest::newRow("300 pixels") << QByteArray("SIM-GEV-0001") << 30u << 10u << 1 << 88;
        QTest::newRow("raw path") << QByteArray("SIM-RAW-NUC") << 30u << 10u << 1 << 88;
    }
    void nuUpload()
    {
        QFETCH(QByteArray, camera);
        QFETCH(uint, width);
        QFETCH(uint, height);
        QFETCH(int, fullChunks);
        QFETCH(int, last);
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        const bool raw = camera == "SIM-RAW-NUC";
        NURig rig("GEV", camera.constData(), raw ? rawPathFolder() : SimProducers::folder());
        QVERIFY(rig.ok());
        // Only the raw-path camera lacks a Shading_MapBuffer feature, yet the expected journal
        // below names the same register for both cameras.
        QCOMPARE(rig.remote->FindByName("Shading_MapBuffer") == nullptr, raw);
        QTemporaryDir dir;
        NUMap map = nuMap(width, height, 0.0f, 1.0f);
        // Offsets cycle through all 64 offset codes and gains through all 1024 gain codes, so the
        // uploaded words cover every code value.
        for (size_t i = 0; i < map.gains.size(); ++i) {
            map.offsets[i] = float(i % 64) / 4.0f;
            map.gains[i] = 1.0f + float(i % 1024) / 1024.0f;
        }
        bool loaded = false;
        rig.import(writeBytes(dir, "m.bin", nuFileBytes(map)), &loaded);
        QVERIFY(loaded);
        // Importing alone does not switch the correction on; only the upload below sets the
        // control to 1.
        QCOMPARE(rig.control(), 0);
        // The journal is cleared after the import, so only the upload's writes are compared.
        rig.camera.control.journalClear();
        QSignalSpy progress(rig.window, &ZrCShadingAssistant::actionViewerUpdateProcessBar);
        QCOMPARE(answering([&] { QVERIFY(rig.window->upload_shading_map()); }, 0), QStringList());

        QStringList expected;
        for (int i = 0; i < fullChunks; ++i)
            expected << QStringLiteral("Shading_MapBuffer 512");
        if (last)
            expected << QStringLiteral("Shading_MapBuffer %1").arg(last);
        // After the map chunks, one 4-byte write to Shading_ControlReg turns the correction on,
        // and rig.control() then reads 1.
        expected << QStringLiteral("Shading_ControlReg 4");
        QCOMPARE(writes(rig.camera), expected);
        QCOMPARE(rig.control(), 1);
        // One progress report per chunk, plus one final report. The first is (false, 0) and the
        // last (true, 100).
        QCOMPARE(progress.size(), fullChunks + (last ? 1 : 0) + 1);
        QCOMPARE(progress.first(), (QVariantList{false, 0}));
        QCOMPARE(progress.last(), (QVariantList{true, 100}));
        QByteArray words;
        // The GEV rig asks for byte swapping, so the camera memory must hold the swapped words of
        // the same map.
        ShadingMaps::nuWords(map, true, words);
        QCOMPARE(rig.camera.readMemory(0x10100000, (unsigned long)words.size()), words);
    }

    // A failing write: the correction stays as it was and no done report comes.
    void nuUploadFails_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("skip");
        QTest::addColumn<QString>("box");
        // The 30 x 10 map makes 600 bytes, so three port writes are expected: 512 bytes, 88 bytes,
        // then the control switch. skip chooses which of them fails, 0 for the first chunk, 1 for
        // the short last chunk and 2 for the switch, matching the row names.
        QTest::newRow("short last chunk")
            << QByteArray("GCWritePort") << 1 << QStringLiteral("Upload NUC Map: upload failed");
        QTest::newRow("first chunk")
            << QByteArray("GCWritePort") << 0 << QStringLiteral("Upload NUC Map: upload failed");
        QTest::newRow("the switch") << QByteArray("GCWritePort") << 2
                                    << QStringLiteral("Upload NUC Map: upload failed: the "
                                                      "shading correction cannot be switched on");
    }
    void nuUploadFails()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, skip);
        QFETCH(QString, box);
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        NURig rig("GEV", "SIM-GEV-0001");
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        bool loaded = false;
        rig.import(writeBytes(dir, "m.bin", nuFileBytes(nuMap(30, 10, 1.0f, 1.5f))), &loaded);
        QVERIFY(loaded);
        QCOMPARE(rig.camera.control.failCall(call.constData(), -1010, skip, 1), 0);
        QSignalSpy progress(rig.window, &ZrCShadingAssistant::actionViewerUpdateProcessBar);
        QCOMPARE(answering([&] { QVERIFY(!rig.window->upload_shading_map()); }), QStringList{box});
        // The armed faults are cleared before the control is read back. The control must still be
        // 0 whichever write failed.
        rig.camera.control.clearFaults();
        QCOMPARE(rig.control(), 0);
        QVERIFY(!progress.isEmpty());
        // The last progress report still carries false, so a failed upload never reports
        // completion.
        QCOMPARE(progress.last().at(0).toBool(), false);
    }

    // "Upload Map To Camera" follows the camera: on while there is a generated map and the
    // camera does not stream, in any order of Start, Snap, Stop and Generate; while the
    // camera streams it says why it is off.
    void uploadFollowsTheCamera_data()
    {
        QTest::addColumn<bool>("perPixel");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<bool>>("enabled"); // after each step
        for (const bool perPixel : {false, true}) {
            const char *kind = perPixel ? "per pixel" : "cells";
            // For each step sequence, whether Upload must be on after each step. It is on only
            // once a map has been generated and while the stream is stopped; a snap also counts as
            // streaming until Stop.
            QTest::addRow("%s: generate, start, stop", kind)
                << perPixel << QStringList{"generate", "start", "stop"}
                << QList<bool>{true, false, true};
            QTest::addRow("%s: snap, generate, stop", kind)
                << perPixel << QStringList{"snap", "generate", "stop"}
                << QList<bool>{false, false, true};
            QTest::addRow("%s: start, generate, snap, stop, snap", kind)
                << perPixel << QStringList{"start", "generate", "snap", "stop", "snap"}
                << QList<bool>{false, false, false, true, false};
            QTest::addRow("%s: snap, stop, generate, start", kind)
                << perPixel << QStringList{"snap", "stop", "generate", "start"}
                << QList<bool>{false, false, true, false};
        }
    }
    void uploadFollowsTheCamera()
    {
        QFETCH(bool, perPixel);
        QFETCH(QStringList, steps);
        QFETCH(QList<bool>, enabled);
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        DataStreamRig rig(perPixel ? "SIM-GEV-0001" : "SIM-GEV-0002", 30.0);
        QVERIFY(rig.ok());
        ZrCFeatureManager device(rig.camera.device);
        ZrCFeatureManager remote(rig.camera.remote);
        QTemporaryDir dir;
        const QString bright = save(dir, "bright.bmp", flat(64, 48, 100));
        std::unique_ptr<ZrCShadingAssistant> w;
        if (perPixel) {
            // Both windows are made with swapping on and without a parent; the unique_ptr owns and
            // deletes them at the end of the test.
            auto *nu = new ZrCNUShadingCorrection(&device, &remote, QStringLiteral("Cam"), true);
            w.reset(nu);
            QVERIFY(nu->loadImagefromFile(save(dir, "dark.bmp", flat(64, 48, 10)), 1));
            QVERIFY(nu->loadImagefromFile(bright, 2));
        } else {
            auto *cells = new ZrCShadingCorrection(&device, &remote, QStringLiteral("Cam"), true);
            w.reset(cells);
            QVERIFY(cells->loadImagefromFile(bright));
        }
        w->show();
        auto *upload = child<QPushButton>(*w, "btnUploadMapToCam");
        // Reuses an acquisition that is already running, or starts an endless one. A "snap" after
        // "start" therefore does not restart the stream before Continue or Snap is asked for.
        const auto acquiring = [&rig] {
            return rig.stream->IsAcquiring()
                || rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount);
        };
        bool generated = false;
        for (int i = 0; i < steps.size(); ++i) {
            const QString &step = steps.at(i);
            if (step == "generate") {
                QCOMPARE(pressAnswering(child<QPushButton>(*w, "btnGenerateMap")),
                         QStringLiteral("Generate Map:  generate map successful!"));
                generated = true;
            } else if (step == "start") {
                QVERIFY(acquiring() && rig.stream->Continue());
            } else if (step == "snap") {
                QVERIFY(acquiring() && rig.stream->Snap());
            } else {
                rig.stream->StopAcquisition();
            }
            // The user comes back to the assistant.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(w.get(), &enter);
            QVERIFY2(upload->isEnabled() == enabled.at(i), qPrintable(step));
            // The tooltip explains the disabled button only when a map exists. Before generation
            // the button is off with no tooltip.
            QCOMPARE(upload->toolTip(),
                     generated && !enabled.at(i)
                         ? QStringLiteral("stop streaming before uploading map to camera")
                         : QString());
        }
        // Stops any acquisition a step left running, so the stream is idle when the rig is
        // destroyed.
        rig.stream->StopAcquisition();
    }

    // Uploads refused before any write: the box, and nothing in the journal.
    void uploadRefused_data()
    {
        QTest::addColumn<bool>("perPixel");
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QString>("box");
        // The 641 x 480 map is one column wider than the simulated 640 x 480 sensor, and both
        // per-pixel paths must refuse it before writing.
        const QByteArray nu641 = nuFileBytes(nuMap(641, 480, 0, 1));
        QTest::newRow("per pixel, larger than the sensor")
            << true << QByteArray("SIM-GEV-0001") << nu641 << false
            << QStringLiteral("Upload Map: upload failed: the map of 641 x 480 pixels is larger "
                              "than the camera's sensor of 640 x 480 pixels");
        QTest::newRow("per pixel, raw path, larger than the sensor")
            << true << QByteArray("SIM-RAW-NUC") << nu641 << false
            << QStringLiteral("Upload Map: upload failed: the map of 641 x 480 pixels is larger "
                              "than the camera's sensor of 640 x 480 pixels");
        QTest::newRow("per pixel, streaming")
            << true << QByteArray("SIM-GEV-0001") << nuFileBytes(nuMap(10, 10, 0, 1)) << true
            << QStringLiteral("Upload Map: stop streaming before uploading map to camera");
        // 42 x 30 cells of gain 1, one column more than the camera's 41 x 30 grid.
        QByteArray cells42("42; 30; ");
        for (int i = 0; i < 42 * 30; ++i)
            cells42 += "1; ";
        QTest::newRow("cells, larger than the grid")
            << false << QByteArray("SIM-GEV-0002") << cells42 << false
            << QStringLiteral("Upload Map: upload failed: the map of 42 x 30 cells is larger "
                              "than the camera's grid of 41 x 30 cells");
        QTest::newRow("cells, streaming")
            << false << QByteArray("SIM-GEV-0002") << QByteArray("1; 1; 1; ") << true
            << QStringLiteral("Upload Map: stop streaming before uploading map to camera");
        // 250 cells of gain 2 are refused with the plain failure box and, as in every row here, no
        // port write.
        QTest::newRow("cells, 250") << false << QByteArray("SIM-GEV-0002")
                                    << QByteArray("250; 1; ") + QByteArray("2; ").repeated(250)
                                    << false << QStringLiteral("Upload Map: upload failed");
        // With no imported map the two windows give different texts: "missing maps" for per pixel,
        // "empty map" for cells.
        QTest::newRow("per pixel, no map")
            << true << QByteArray("SIM-GEV-0001") << QByteArray() << false
            << QStringLiteral("Upload Map:  upload failed: missing maps");
        QTest::newRow("cells, no map")
            << false << QByteArray("SIM-GEV-0002") << QByteArray() << false
            << QStringLiteral("Upload Map:  upload failed: empty map");
    }
    void uploadRefused()
    {
        QFETCH(bool, perPixel);
        QFETCH(QByteArray, camera);
        QFETCH(QByteArray, map);
        QFETCH(bool, streaming);
        QFETCH(QString, box);
        if (!SimProducers::built("GEV"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        const QByteArray folder =
            camera == "SIM-RAW-NUC" ? rawPathFolder() : SimProducers::folder();
        std::unique_ptr<NURig> nu;
        std::unique_ptr<CellRig> cells;
        ZrCShadingAssistant *w = nullptr;
        SimCamera *cam = nullptr;
        QTemporaryDir dir;
        // loaded starts true, so rows without a map pass the check below without importing
        // anything.
        bool loaded = true;
        if (perPixel) {
            nu = std::make_unique<NURig>("GEV", camera.constData(), folder);
            QVERIFY(nu->ok());
            if (!map.isEmpty())
                nu->import(writeBytes(dir, "m.bin", map), &loaded);
            w = nu->window;
            cam = &nu->camera;
        } else {
            cells = std::make_unique<CellRig>("GEV", camera.constData());
            QVERIFY(cells->ok());
            if (!map.isEmpty())
                cells->import(writeBytes(dir, "m.txt", map), &loaded);
            w = cells->window;
            cam = &cells->camera;
        }
        QVERIFY(loaded);
        if (streaming)
            QCOMPARE(cam->setInteger("TLParamsLocked", 1), ZR_ERR_SUCCESS);
        // The journal is cleared after the import, so the empty list below shows that the refusal
        // came before any port write.
        cam->control.journalClear();
        QCOMPARE(answering([&] { QVERIFY(!w->upload_shading_map()); }), QStringList{box});
        QCOMPARE(writes(*cam), QStringList());
    }

    // Cell maps of the given size on the raw path: the blocks written.
    void cellUpload_data()
    {
        QTest::addColumn<QByteArray>("tlType");
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QStringList>("blocks");
        const QString block = QStringLiteral("Shading_MapBuffer 504");
        const QString on = QStringLiteral("Shading_ControlReg 4");
        // Two cells fill each 4-byte word, sent in blocks of up to 504 bytes. 251 cells make 126
        // words, 504 bytes, one block. 300 cells make 150 words, 600 bytes, which is 504 + 96. 504
        // cells make 252 words, 1008 bytes, two full blocks. The control write follows last.
        QTest::newRow("251 cells")
            << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << 251 << QStringList{block, on};
        QTest::newRow("300 cells")
            << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << 300
            << QStringList{block, QStringLiteral("Shading_MapBuffer 96"), on};
        QTest::newRow("504 cells") << QByteArray("GEV") << QByteArray("SIM-GEV-0002") << 504
                                   << QStringList{block, block, on};
        QTest::newRow("Camera Link")
            << QByteArray("CL") << QByteArray("SIM-CL-0001") << 300
            << QStringList{block, QStringLiteral("Shading_MapBuffer 96"), on};
    }
    void cellUpload()
    {
        QFETCH(QByteArray, tlType);
        QFETCH(QByteArray, camera);
        QFETCH(int, cells);
        QFETCH(QStringList, blocks);
        if (!SimProducers::built(tlType.constData()))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        CellRig rig(tlType.constData(), camera.constData());
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        QByteArray text = QByteArray::number(cells) + "; 1; ";
        // Gains cycle from 1.0 to 1.75 in eighths, which the file holds exactly.
        for (int i = 0; i < cells; ++i)
            text += QByteArray::number(1.0 + (i % 7) / 8.0) + "; ";
        bool loaded = false;
        rig.import(writeBytes(dir, "m.txt", text), &loaded);
        QVERIFY(loaded);
        rig.camera.control.journalClear();
        QSignalSpy progress(rig.window, &ZrCShadingAssistant::actionViewerUpdateProcessBar);
        QCOMPARE(answering([&] { QVERIFY(rig.window->upload_shading_map()); }, 0), QStringList());
        QCOMPARE(writes(rig.camera), blocks);
        QCOMPARE(rig.control(), 1);
        // blocks.size() - 1 leaves out the control write. For 300 cells this expects 150 + 2 + 1 =
        // 153 reports, and for 251 cells 126 + 1 + 1 = 128.
        QCOMPARE(progress.size(), (cells + 1) / 2 + blocks.size() - 1 + 1);
        QCOMPARE(progress.last(), (QVariantList{true, 100}));
        // The memory must hold the words the window's own map produces, swapped for every
        // transport but U3V.
        const QByteArray words = ShadingMaps::cellWords(rig.window->map(), tlType != "U3V");
        QCOMPARE(rig.camera.readMemory(0x10100000, (unsigned long)words.size()), words);
    }

    // --- End to end ---

    // Dark (per-pixel only) and flat-field snapshots of a simulated camera; after the
    // assistant's upload the live flat field is flat.
    void endToEnd_data()
    {
        QTest::addColumn<QByteArray>("tlType");
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<bool>("perPixel");
        // Each row pairs a transport with a simulated camera; the colour GigE camera and the USB3
        // camera are tested through the cell window only.
        QTest::newRow("per pixel, GigE Vision")
            << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << true;
        QTest::newRow("cells, GigE Vision colour")
            << QByteArray("GEV") << QByteArray("SIM-GEV-0002") << false;
        QTest::newRow("cells, USB3 Vision")
            << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << false;
    }
    void endToEnd()
    {
        QFETCH(QByteArray, tlType);
        QFETCH(QByteArray, camera);
        QFETCH(bool, perPixel);
        if (!SimProducers::built(tlType.constData()))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        SnapshotStream s(tlType.constData(), camera.constData());
        QVERIFY(s.ok());
        // The swap choice mirrors Rig's: swapped for every transport but U3V.
        const bool swap = tlType != "U3V";
        std::unique_ptr<ZrCShadingAssistant> w;
        if (perPixel)
            w = std::make_unique<ZrCNUShadingCorrection>(s.device.get(), s.remote.get(),
                                                         QString::fromLatin1(camera), swap);
        else
            w = std::make_unique<ZrCShadingCorrection>(s.device.get(), s.remote.get(),
                                                       QString::fromLatin1(camera), swap);
        // The correction is switched off first, so the dark and flat-field snapshots and the
        // "before" frame are uncorrected.
        QVERIFY(w->setShadingCorrectionControlEnabel(false));

        QTemporaryDir dir;
        // Streams with the given exposure and pattern and saves four snapshots. Each one is added
        // through the window's add button, whose file dialog is answered with the snapshot's path
        // and which shows no box.
        const auto take = [&](int set, double exposure, const char *pattern) {
            QVERIFY(s.start(exposure, pattern));
            for (int i = 0; i < 4; ++i) {
                const QString path = dir.filePath(QStringLiteral("%1-%2.bmp").arg(set).arg(i));
                QVERIFY2(s.snap(path), qPrintable(path));
                // Through the window's Add button, as a user adds them.
                const char *add = !perPixel ? "btnAddImage"
                    : set == 1              ? "btnAddDarkImage"
                                            : "btnAddBrightImage";
                QCOMPARE(answering([&] { child<QPushButton>(*w, add)->click(); }, 0, &path),
                         QStringList());
            }
            s.stream->StopAcquisition();
        };
        // Only the per-pixel window needs dark images: a short exposure with the pattern off. Both
        // windows then take flat-field images at exposure 10000.
        if (perPixel)
            take(1, 10.0, "Off");
        take(2, 10000.0, "FlatField");
        if (perPixel) {
            // Four snapshots were added per set, so each list must show four paths.
            QCOMPARE(child<QListWidget>(*w, "listDarkImagePath")->count(), 4);
            QCOMPARE(child<QListWidget>(*w, "listBrightImagePath")->count(), 4);
        } else {
            QCOMPARE(child<QListWidget>(*w, "listImagePath")->count(), 4);
        }

        // Before: the corners are darker than the centre.
        QVERIFY(s.start(10000.0, "FlatField"));
        QVERIFY(s.grab());
        s.stream->StopAcquisition();
        const int cw = s.width, ch = s.height;
        const double centreBefore = s.mean(cw / 2 - 8, ch / 2 - 8, 16, 16);
        // The uncorrected flat field must show real shading, the corner at under 80% of the
        // centre, so the flatness checked later shows the upload's effect.
        QVERIFY2(s.mean(0, 0, 16, 16) < 0.8 * centreBefore,
                 qPrintable(QStringLiteral("corner %1, centre %2")
                                .arg(s.mean(0, 0, 16, 16))
                                .arg(centreBefore)));

        QCOMPARE(answering([&] { child<QPushButton>(*w, "btnGenerateMap")->click(); }),
                 QStringList{QStringLiteral("Generate Map:  generate map successful!")});
        // The upload shows no box on success, and the control read below must report the
        // correction on.
        QCOMPARE(answering([&] { QVERIFY(w->upload_shading_map()); }, 0), QStringList());
        // LUMIVEX_KEEP_WINDOWS_OPEN=seconds shows the window for a screenshot.
        if (const int seconds = qEnvironmentVariableIntValue("LUMIVEX_KEEP_WINDOWS_OPEN")) {
            w->show();
            QTest::qWait(seconds * 1000);
        }
        bool on = false;
        QVERIFY(w->getShadingCorrectionControlEnabel(&on));
        QVERIFY(on);

        QVERIFY(s.start(10000.0, "FlatField"));
        QVERIFY(s.next());
        QVERIFY(s.grab());
        s.stream->StopAcquisition();
        QStringList far;
        if (perPixel) {
            // Every 16 x 16 block within 3 grey levels of the centre's.
            const double centre = s.mean(cw / 2 - 8, ch / 2 - 8, 16, 16);
            for (int y = 0; y + 16 <= s.height; y += 16)
                for (int x = 0; x + 16 <= s.width; x += 16)
                    if (std::abs(s.mean(x, y, 16, 16) - centre) > 3.0)
                        far << QStringLiteral("(%1, %2): %3")
                                   .arg(x)
                                   .arg(y)
                                   .arg(s.mean(x, y, 16, 16));
            QVERIFY2(far.isEmpty(), qPrintable(QString::number(centre) + " " + far.join(", ")));
        } else {
            // Every cell of the grid within 3 grey levels of the brightest cell's.
            const auto &cells = static_cast<ZrCShadingCorrection &>(*w);
            // The blocks start at minus the grid offsets, so each 16 x 16 region lines up with one
            // cell of the camera's shifted grid. Each cell is compared with the brightest, because
            // the cell gains raise every cell toward the brightest cell's mean.
            const int ox = int(cells.offsetX()), oy = int(cells.offsetY());
            double brightest = 0;
            QVector<double> means;
            for (int y = -oy; y < s.height; y += 16)
                for (int x = -ox; x < s.width; x += 16) {
                    means << s.mean(x, y, 16, 16);
                    brightest = std::max(brightest, means.last());
                }
            for (double m : means)
                if (brightest - m > 3.0)
                    far << QString::number(m);
            QVERIFY2(far.isEmpty(), qPrintable(QString::number(brightest) + " " + far.join(", ")));
        }
    }
};

LUMIVEX_TEST_MAIN(TestShading)
#include "tst_shading.moc"
