// What the tools write shows in the simulated cameras' frames: small frames grabbed through
// the SDK's public C functions before and after a defect map, a shading map or a look-up
// table reaches the camera the way the viewer's assistants send them.

#include "simcamera.h"
#include "testsupport.h"

#include <cmath>
#include <vector>

namespace {

constexpr int Width = 64;
constexpr int Height = 48;

// Small frames of 8-bit pixels, of the scene or of the evenly lit field.
bool prepare(const SimCamera &camera, const char *format, const char *pattern, int width = Width,
             int height = Height)
{
    return camera.setInteger("Width", width) == 0 && camera.setInteger("Height", height) == 0
        && ZrFeatureSetValueEnum(camera.remote, camera.feature("PixelFormat"), format, false) == 0
        && ZrFeatureSetValueEnum(camera.remote, camera.feature("TestPattern"), pattern, false) == 0;
}

// A pixel far from both horizontal neighbours: bright for a hot pixel, dark for a dead one.
QPoint findDefect(const Frame &frame, bool hot)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 1; x + 1 < frame.width; ++x) {
            const int v = frame.at(x, y), left = frame.at(x - 1, y), right = frame.at(x + 1, y);
            if (hot ? v >= 200 && left < 170 && right < 170 : v <= 40 && left > 80 && right > 80)
                return {x, y};
        }
    return {-1, -1};
}

// Writes a map in chunks of the given length through the register feature, switching the
// correction on before the last chunk as the shading assistant does.
bool uploadShadingMap(const SimCamera &camera, const QByteArray &map, int chunk)
{
    if (camera.selectIndex("Shading_MapSelect", 0) != 0)
        return false;
    for (int offset = 0; offset < map.size(); offset += chunk) {
        const int length = std::min(chunk, int(map.size()) - offset);
        if (offset + length == map.size() && camera.setInteger("Shading_Control", 1) != 0)
            return false;
        unsigned long size = static_cast<unsigned long>(length);
        if (ZrRegisterDeviceWrite(camera.remote, camera.feature("Shading_MapBuffer"),
                                  reinterpret_cast<const unsigned char *>(map.constData()) + offset,
                                  &size, true, static_cast<unsigned long>(offset))
            != 0)
            return false;
    }
    return true;
}

// A Bayer frame converted by the SDK, as the viewer shows it: blue, green, red, alpha.
QByteArray toBgra(const Frame &frame)
{
    QByteArray out(frame.width * frame.height * 4, '\0');
    _ZR_BUFFER_INFO info{};
    info.imageData = const_cast<char *>(frame.pixels.constData());
    info.width = uint64_t(frame.width);
    info.height = uint64_t(frame.height);
    info.imageSize = uint64_t(frame.pixels.size());
    info.pixelFormat = frame.format;
    return ZrUtilBufferBayerToRGB32(out.data(), uint32_t(out.size()), info) == 0 ? out
                                                                                 : QByteArray();
}

// Mean of one channel (0 blue, 1 green, 2 red) over a square of converted pixels.
double channelMean(const QByteArray &bgra, int width, QPoint at, int side, int channel)
{
    double sum = 0;
    for (int y = at.y(); y < at.y() + side; ++y)
        for (int x = at.x(); x < at.x() + side; ++x)
            sum += uint8_t(bgra.at(4 * (y * width + x) + channel));
    return sum / (side * side);
}

void append16(QByteArray &bytes, uint32_t v, bool little)
{
    bytes.append(char(little ? v : v >> 8));
    bytes.append(char(little ? v >> 8 : v));
}

} // namespace

class TestSdkSimImage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hotPixelGoneAfterMapUpload_data();
    void hotPixelGoneAfterMapUpload();
    void shadingMapFlattensVignetting_data();
    void shadingMapFlattensVignetting();
    void invertingLutInverts_data();
    void invertingLutInverts();
    void colourMatrixChangesColours_data();
    void colourMatrixChangesColours();
};

void TestSdkSimImage::init()
{
    if (!SimProducers::built())
        LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
}

void TestSdkSimImage::hotPixelGoneAfterMapUpload_data()
{
    QTest::addColumn<QByteArray>("tl");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<int>("revision");
    QTest::newRow("16/16 words, big-endian")
        << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << 3;
    QTest::newRow("14/14 words, little-endian")
        << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << 4;
}

void TestSdkSimImage::hotPixelGoneAfterMapUpload()
{
    QFETCH(QByteArray, tl);
    QFETCH(QByteArray, id);
    QFETCH(int, revision);
    SimCamera camera(tl, id);
    QVERIFY(camera.ok());
    QVERIFY(prepare(camera, "Mono8", "FlatField"));
    const Frame before = grabFrame(camera);
    QVERIFY2(before.ok(), qPrintable(before.failure));
    QCOMPARE(before.pixels.size(), Width * Height);
    const QPoint hot = findDefect(before, true), dead = findDefect(before, false);
    QVERIFY2(hot.x() >= 0, "the sensor has a hot pixel");
    QVERIFY2(dead.x() >= 0, "the sensor has a dead pixel");

    // The assistant's register path: custom map, cleared, one word, correction on.
    const uint32_t word = revision == 4 ? uint32_t(hot.y()) << 14 | uint32_t(hot.x())
                                        : uint32_t(hot.y()) << 16 | uint32_t(hot.x());
    QCOMPARE(camera.writeMemory(0x10004014, camera.words({1})), ZR_ERR_SUCCESS);
    QCOMPARE(camera.writeMemory(0x10004018, camera.words({1})), ZR_ERR_SUCCESS);
    QCOMPARE(camera.writeMemory(0x10025000, camera.words({word})), ZR_ERR_SUCCESS);
    const uint32_t control = camera.word(camera.readMemory(0x10004000, 4));
    QCOMPARE(camera.writeMemory(0x10004000, camera.words({control | 1u})), ZR_ERR_SUCCESS);

    const Frame after = grabFrame(camera);
    QVERIFY2(after.ok(), qPrintable(after.failure));
    QCOMPARE(after.pixels.size(), Width * Height);
    const double neighbours =
        0.5 * (after.at(hot.x() - 1, hot.y()) + after.at(hot.x() + 1, hot.y()));
    QVERIFY2(std::abs(after.at(hot.x(), hot.y()) - neighbours) <= 4,
             qPrintable(QStringLiteral("hot pixel at %1,%2: %3 beside %4")
                            .arg(hot.x())
                            .arg(hot.y())
                            .arg(after.at(hot.x(), hot.y()))
                            .arg(neighbours)));
    // Only what the map holds is corrected.
    QVERIFY(after.at(dead.x(), dead.y()) <= 40);
}

void TestSdkSimImage::shadingMapFlattensVignetting_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("cells"); // 16 x 16 cells on a shifted grid, else one word a pixel
    QTest::newRow("per-pixel gains") << QByteArray("SIM-GEV-0001") << false;
    QTest::newRow("cell gains on a shifted grid") << QByteArray("SIM-GEV-0002") << true;
}

void TestSdkSimImage::shadingMapFlattensVignetting()
{
    QFETCH(QByteArray, id);
    QFETCH(bool, cells);
    SimCamera camera("GEV", id);
    QVERIFY(camera.ok());
    QVERIFY(prepare(camera, "Mono8", "FlatField"));
    const Frame before = grabFrame(camera);
    QVERIFY2(before.ok(), qPrintable(before.failure));
    QCOMPARE(before.pixels.size(), Width * Height);
    const double centre = before.mean(Width / 2 - 4, Height / 2 - 4, 8, 8);
    QVERIFY2(before.mean(0, 0, 4, 4) < centre - 20, "the corners are darker");
    auto gainFor = [centre](double level) { return level > 0 ? centre / level : 1.0; };

    QByteArray map;
    int gridX = 0, gridY = 0, columns = 0, rows = 0;
    // Mean of `of` over a 16 x 16 cell as the shifted grid places it, counting only the
    // pixels inside the frame that are evenly lit in `before` (no defect pixels).
    auto cellMean = [&](const Frame &of, int cell, int *count) {
        double sum = 0;
        int n = 0;
        for (int y = (cell / columns) * 16 - gridY; y < (cell / columns + 1) * 16 - gridY; ++y)
            for (int x = (cell % columns) * 16 - gridX; x < (cell % columns + 1) * 16 - gridX; ++x)
                if (x >= 0 && y >= 0 && x < Width && y < Height && before.at(x, y) > 40
                    && before.at(x, y) < 200) {
                    sum += of.at(x, y);
                    ++n;
                }
        *count = n;
        return n ? sum / n : 0.0;
    };
    if (!cells) {
        // Gain code g: 1 + g / 1024; the defect pixels keep gain 1.
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const int v = before.at(x, y);
                const double gain = v < 40 || v > 200 ? 1.0 : gainFor(v);
                append16(map, uint32_t(std::clamp(std::lround((gain - 1.0) * 1024.0), 0L, 1023L)),
                         false);
            }
    } else {
        // The grid is shifted by the negated camera values of its registers, modulo 16.
        gridX = int((0u - camera.word(camera.readMemory(0x105FFFC4, 4))) & 15u);
        gridY = int((0u - camera.word(camera.readMemory(0x105FFFC8, 4))) & 15u);
        columns = (Width + gridX + 15) / 16;
        rows = (Height + gridY + 15) / 16;
        std::vector<uint32_t> words(size_t(columns * rows + 1) / 2, 0);
        for (int cell = 0; cell < columns * rows; ++cell) {
            int n = 0;
            const uint32_t code =
                uint32_t(std::lround(gainFor(cellMean(before, cell, &n)) * 4096.0)) & 0xFFFF;
            words[size_t(cell / 2)] |=
                cell % 2 == 0 ? code << 16 : code; // first cell in the high half
        }
        map = camera.words(words);
    }
    QVERIFY(uploadShadingMap(camera, map, 1000));

    const Frame after = grabFrame(camera);
    QVERIFY2(after.ok(), qPrintable(after.failure));
    QCOMPARE(after.pixels.size(), Width * Height);
    if (!cells) {
        for (int y = 0; y < Height; y += 4)
            for (int x = 0; x < Width; x += 4) {
                double sum = 0;
                int n = 0;
                for (int j = y; j < y + 4; ++j)
                    for (int i = x; i < x + 4; ++i)
                        if (before.at(i, j) > 40 && before.at(i, j) < 200) {
                            sum += after.at(i, j);
                            ++n;
                        }
                QVERIFY2(n == 0 || std::abs(sum / n - centre) <= 3,
                         qPrintable(QStringLiteral("block %1,%2: %3, centre %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(sum / n)
                                        .arg(centre)));
            }
    } else {
        // Each cell, as the grid places it, comes out at the centre's level on average.
        for (int cell = 0; cell < columns * rows; ++cell) {
            int n = 0;
            const double mean = cellMean(after, cell, &n);
            QVERIFY2(n == 0 || std::abs(mean - centre) <= 2,
                     qPrintable(
                         QStringLiteral("cell %1: %2, centre %3").arg(cell).arg(mean).arg(centre)));
        }
    }
}

void TestSdkSimImage::invertingLutInverts_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("onlyRed"); // only the red photosites are inverted
    QTest::newRow("mono: the luminance table")
        << QByteArray("SIM-GEV-0001") << QByteArray("Mono8") << QByteArray("Luminance") << false;
    QTest::newRow("colour: the red table alone")
        << QByteArray("SIM-GEV-0002") << QByteArray("BayerRG8") << QByteArray("Red") << true;
}

void TestSdkSimImage::invertingLutInverts()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, table);
    QFETCH(bool, onlyRed);
    SimCamera camera("GEV", id);
    QVERIFY(camera.ok());
    QVERIFY(prepare(camera, format, "Off"));
    // The editor's Apply of an inverted table, written while the table is off.
    QCOMPARE(ZrFeatureSetValueEnum(camera.remote, camera.feature("LUTSelector"), table, true),
             ZR_ERR_SUCCESS);
    const ZR_FEATURE_INFO value = camera.info("LUTValue");
    for (int i = 0; i <= 4095; ++i) {
        QCOMPARE(camera.setInteger("LUTIndex", i), ZR_ERR_SUCCESS);
        QCOMPARE(camera.setInteger("LUTValue", value.intMax - i), ZR_ERR_SUCCESS);
    }
    auto enable = [&camera](bool on) {
        return ZrFeatureSetValueBool(camera.remote, camera.feature("LUTEnable"), on, false);
    };
    const Frame first = grabFrame(camera);
    QCOMPARE(enable(true), ZR_ERR_SUCCESS);
    const Frame inverted = grabFrame(camera);
    QCOMPARE(enable(false), ZR_ERR_SUCCESS);
    const Frame last = grabFrame(camera);
    QVERIFY2(inverted.ok(), qPrintable(inverted.failure));
    QCOMPARE(inverted.pixels.size(), Width * Height);
    QVERIFY2(last.ok(), qPrintable(last.failure));
    QCOMPARE(last.pixels.size(), Width * Height);

    // Rows the moving element crosses differ between the plain frames; the rest is still.
    int checked = 0, dark = 0, bright = 0;
    for (int y = 0; y < Height; ++y) {
        bool still = true;
        for (int x = 0; x < Width && still; ++x)
            still = std::abs(first.at(x, y) - last.at(x, y)) <= 6;
        if (!still)
            continue;
        for (int x = 0; x < Width; ++x) {
            const int plain = first.at(x, y);
            const bool flips = !onlyRed || (x % 2 == 0 && y % 2 == 0);
            const int expected = flips ? 255 - plain : plain;
            QVERIFY2(std::abs(inverted.at(x, y) - expected) <= 4,
                     qPrintable(QStringLiteral("%1,%2: %3 became %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(plain)
                                    .arg(inverted.at(x, y))));
            ++checked;
            (plain < 100 ? dark : bright) += flips && (plain < 100 || plain > 155);
        }
    }
    QVERIFY(checked >= Width * Height * 3 / 4);
    QVERIFY2(dark > 0 && bright > 0, "dark and bright pixels were inverted");
}

void TestSdkSimImage::colourMatrixChangesColours_data()
{
    // Gain00 .. Gain22, Offset0 .. Offset2 (offsets in 8-bit grey levels), and what they do
    // to a red patch: which input channel each output takes, plus an offset.
    QTest::addColumn<QList<double>>("matrix");
    QTest::addColumn<QList<int>>("source"); // output red, green, blue from input channel
    QTest::addColumn<QList<int>>("offset");
    QTest::newRow("red and blue exchanged") << QList<double>{0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0}
                                            << QList<int>{2, 1, 0} << QList<int>{0, 0, 0};
    QTest::newRow("blue raised by an offset") << QList<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 40}
                                              << QList<int>{0, 1, 2} << QList<int>{0, 0, 40};
}

void TestSdkSimImage::colourMatrixChangesColours()
{
    QFETCH(QList<double>, matrix);
    QFETCH(QList<int>, source);
    QFETCH(QList<int>, offset);
    constexpr int W = 192, H = 144, Side = 6;
    SimCamera camera("GEV", "SIM-GEV-0002");
    QVERIFY(camera.ok());
    QVERIFY(prepare(camera, "BayerRG8", "Off", W, H));
    const Frame beforeFrame = grabFrame(camera);
    QVERIFY2(beforeFrame.ok(), qPrintable(beforeFrame.failure));
    const QByteArray before = toBgra(beforeFrame);
    QCOMPARE(before.size(), W * H * 4);
    // The reddest even square of the chart, away from the moving element at the top.
    QPoint red(-1, -1);
    double best = 0;
    for (int y = H / 4; y + Side < H; y += 2)
        for (int x = 0; x + Side < W; x += 2) {
            const double r = channelMean(before, W, {x, y}, Side, 2),
                         b = channelMean(before, W, {x, y}, Side, 0);
            if (r - b > best) {
                best = r - b;
                red = {x, y};
            }
        }
    QVERIFY2(best > 80, "the chart has a red patch");

    // The assistant's sequence: transformation 4, then each value by its selector, then on.
    QCOMPARE(camera.selectIndex("ColorTransformationSelector", 4), ZR_ERR_SUCCESS);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(camera.selectIndex("ColorTransformationValueSelector", i), ZR_ERR_SUCCESS);
        QCOMPARE(camera.setReal("ColorTransformationValue", matrix[i]), ZR_ERR_SUCCESS);
    }
    QCOMPARE(ZrFeatureSetValueBool(camera.remote, camera.feature("ColorTransformationEnable"), true,
                                   false),
             ZR_ERR_SUCCESS);
    const Frame afterFrame = grabFrame(camera);
    QVERIFY2(afterFrame.ok(), qPrintable(afterFrame.failure));
    const QByteArray after = toBgra(afterFrame);
    QCOMPARE(after.size(), W * H * 4);
    const int rgb[3] = {2, 1, 0}; // red, green, blue in the converted pixels
    for (int k = 0; k < 3; ++k) {
        const double expected =
            std::min(255.0, channelMean(before, W, red, Side, rgb[source[k]]) + offset[k]);
        const double got = channelMean(after, W, red, Side, rgb[k]);
        QVERIFY2(std::abs(got - expected) <= 5,
                 qPrintable(QStringLiteral("channel %1 at %2,%3: %4, expected %5")
                                .arg(k)
                                .arg(red.x())
                                .arg(red.y())
                                .arg(got)
                                .arg(expected)));
    }
}

LUMIVEX_TEST_MAIN(TestSdkSimImage)
#include "tst_sdk_simimage.moc"
