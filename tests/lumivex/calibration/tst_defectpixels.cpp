// The defect-pixel assistant: the running mean and its image lists, the local threshold,
// the neighbourhood patterns, map words and text files on small fixtures; the window;
// upload and download on the simulated cameras with their edge cases; and the whole road
// from grabbed dark and flat-field frames to a live image without hot pixels.

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcacqengine.h"
#include "defectpixel/defectpixelparams.h"
#include "defectpixel/zrcdefectmap.h"
#include "defectpixel/zrcdefectpixelcorrection.h"
#include "dialoganswerer.h"
#include "testimages.h"
#include "testsupport.h"
#include "viewercamera.h"
#include "zrcfeaturemanager.h"
#include "zrcimagesets.h"
#include "zrcpixmaplabel.h"
#include "zrcrunningmean.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using TestSupport::DialogAnswerer;

using namespace TestImages;

namespace {

using Positions = QList<QPoint>;

// A flat image with the given pixels set to `level`.
QImage withPixels(int width, int height, int background, const Positions &pixels, int level)
{
    QImage image = flat(width, height, background);
    for (const QPoint &p : pixels)
        image.scanLine(p.y())[p.x()] = uchar(level);
    return image;
}

// An uninitialised 8-bit grey image of the same size, used as the output buffer that each
// running-mean update rewrites in place.
QImage greyMean(const QImage &like) { return QImage(like.size(), QImage::Format_Grayscale8); }

// Writes the text to a file named inside the temporary folder and returns the file's full path.
QString writeText(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short or failed write stops the whole run with qFatal, so no test goes on reading a
    // fixture that is missing or cut short.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Turns a row-major mask into positions: index i is column i % width and row i / width. With width
// 66, index 97 gives (31, 1). The list comes out in row order, which the tests compare against
// directly.
Positions marked(const std::vector<uint8_t> &mask, int width)
{
    Positions out;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            out.append(QPoint(int(i % size_t(width)), int(i / size_t(width))));
    return out;
}

// The map's entry positions in entry order, with codes dropped, so tests can compare maps as point
// lists.
Positions positions(const ZrCDefectMap &map)
{
    Positions out;
    for (const DefectEntry &e : map.entries())
        out.append(QPoint(e.x, e.y));
    return out;
}

// Journal lines of port writes: the register names, in order.
QStringList writtenRegisters(const SimCamera &camera)
{
    QStringList names;
    // Only journal lines that start with "GCWritePort " count, and the third space-separated field
    // is taken as the register name. A shorter line gives an empty name rather than failing.
    for (const QByteArray &line : camera.control.journalText().split('\n'))
        if (line.startsWith("GCWritePort "))
            names.append(QString::fromLatin1(line.split(' ').value(2)));
    return names;
}

// The assistant on a simulated camera, made as the camera window makes it.
struct Rig {
    // Builds the feature managers for the camera's device and remote ports, then the window on top
    // of them. If the simulated camera does not open, window stays null and ok() reports the
    // failure.
    Rig(const char *tlType, const char *deviceId, bool useRegisters,
        const QByteArray &dir = SimProducers::folder())
        : camera(tlType, deviceId, dir)
    {
        if (!camera.ok())
            return;
        device = std::make_unique<ZrCFeatureManager>(camera.device);
        remote = std::make_unique<ZrCFeatureManager>(camera.remote);
        // The window gets raw pointers to both managers. The managers are declared before window
        // and are destroyed only after ~Rig's body has deleted the window, so the window never
        // outlives them.
        window = new ZrCDefectPixelCorrection(device.get(), remote.get(),
                                              QString::fromLatin1(deviceId), useRegisters, nullptr);
        // Every transport type other than U3V is set to the other endianness. The comparison
        // ignores case.
        window->setEndianess(qstricmp(tlType, "U3V") != 0);
    }
    ~Rig() { delete window; }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // True only once the camera opened and the window was built.
    bool ok() const { return window != nullptr; }
    // The words of the camera's selected map, as many as its size says.
    QVector<uint32_t> cameraWords() const
    {
        // Reads as many 4-byte words as the selected map's size reports, then turns each into a
        // word with the camera's own word helper. The result is compared with encodings built
        // unswapped.
        const long long size = camera.integer("DefectPixelCorrection_MapSize");
        const QByteArray bytes = camera.readMemory(0x10025000, 4ul * (unsigned long)size);
        QVector<uint32_t> words;
        for (int i = 0; i < int(size); ++i)
            words.append(camera.word(bytes, i));
        return words;
    }
    // Imports a map file through the window's dialog.
    bool import(const QString &path, int boxes = 0)
    {
        // Answers are queued before LoadMap runs: first the file choice, then one Ok for each
        // message box the caller expects.
        DialogAnswerer::instance().answerFileDialog(path);
        for (int i = 0; i < boxes; ++i)
            DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        return window->LoadMap();
    }

    // Declared first, so it is constructed before the managers that take its device and remote.
    SimCamera camera;
    std::unique_ptr<ZrCFeatureManager> device;
    std::unique_ptr<ZrCFeatureManager> remote;
    ZrCDefectPixelCorrection *window = nullptr;
};

// Presses a button whose handler shows one message box; the box's "title: text".
QString pressAnswering(QPushButton *button)
{
    // The answerer is cleared before and after, so answers left over from earlier steps cannot be
    // used up here, and messages from here cannot leak into the next check. An empty string means
    // no box was shown.
    DialogAnswerer &answerer = DialogAnswerer::instance();
    answerer.clear();
    answerer.answerMessageBox(QMessageBox::Ok);
    button->click();
    const QString box = answerer.messages().value(0);
    answerer.clear();
    return box;
}

// An operation that may show message boxes: each is answered; their "title: text". With a
// file, the operation's file dialog chooses it first.
QStringList answering(const std::function<void()> &operation, int boxes = 1,
                      const QString &file = QString())
{
    DialogAnswerer &answerer = DialogAnswerer::instance();
    answerer.clear();
    // An empty file means the operation is not expected to open a file dialog, so none is queued.
    if (!file.isEmpty())
        answerer.answerFileDialog(file);
    for (int i = 0; i < boxes; ++i)
        answerer.answerMessageBox(QMessageBox::Ok);
    operation();
    // Collects every box shown as "title: text", in order. A count of zero boxes checks that
    // nothing was shown.
    const QStringList messages = answerer.messages();
    answerer.clear();
    return messages;
}

// A producer of its own with cameras that report the largest map the assistant takes, and
// one entry more.
QByteArray capFolder()
{
    // Static, so the copied producer folder with its own camera list is created once per process
    // and reused by both rows of mapSizeCap.
    static const SimProducers::Copy copy("U3V",
                                         "[interface SIM-CAP-IF0]\n"
                                         "[camera SIM-CAP-AT]\ninterface = SIM-CAP-IF0\n"
                                         "defect-map-max = 1048576\n"
                                         "[camera SIM-CAP-BEYOND]\n"
                                         "interface = SIM-CAP-IF0\n"
                                         "defect-map-max = 1048577\n");
    return copy.dir();
}

} // namespace

class TestDefectPixels : public QObject
{
    Q_OBJECT

private slots:
    // Creates the settings singleton before any window or pattern reading needs it.
    void initTestCase() { ZrCSettings::getInstance(); }
    // Drops queued answers and recorded messages after every test, so a test that fails midway
    // cannot feed the next one.
    void cleanup() { DialogAnswerer::instance().clear(); }

    // --- Running mean ---

    // Steps of +value (add a flat image) or -value (remove it); the mean and remainder of
    // every pixel after them.
    void runningMean_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("mean");
        QTest::addColumn<int>("remainder");
        QTest::addColumn<int>("count");
        QTest::newRow("one image") << QList<int>{7} << 7 << 0 << 1;
        // 10 + 11 = 21 over 2 images: mean 10, remainder 1.
        QTest::newRow("10 and 11") << QList<int>{10, 11} << 10 << 1 << 2;
        QTest::newRow("10 and 11, 11 removed") << QList<int>{10, 11, -11} << 10 << 0 << 1;
        // 200 + 3 + 100 = 303, then removing 200 leaves 103 over 2 images: mean 51, remainder 1.
        QTest::newRow("three, first removed") << QList<int>{200, 3, 100, -200} << 51 << 1 << 2;
        // 510 over 2 gives 255 with remainder 0, so the mean reaches the top of the 8-bit range
        // without overflowing.
        QTest::newRow("255 twice") << QList<int>{255, 255} << 255 << 0 << 2;
    }
    void runningMean()
    {
        QFETCH(QList<int>, steps);
        QFETCH(int, mean);
        QFETCH(int, remainder);
        QFETCH(int, count);
        // The mean buffer m starts uninitialised. Every update, in either direction, rewrites all
        // of its pixels.
        ZrCRunningMean set;
        QImage m(5, 3, QImage::Format_Grayscale8);
        // The sign of the step picks the direction (+1 adds, -1 removes), and its absolute value
        // is the flat image's level.
        for (int step : steps)
            QVERIFY(set.update(m, flat(5, 3, std::abs(step)), step > 0 ? 1 : -1));
        QCOMPARE(int(set.count()), count);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                QCOMPARE(int(m.constScanLine(y)[x]), mean);
                QCOMPARE(int(set.remainders().at(size_t(y * 5 + x))), remainder);
            }
    }

    // For every count up to 256, mean x count + remainder is the exact sum, and taking
    // the images out again in reverse gives back every earlier mean.
    void everyCount()
    {
        ZrCRunningMean set;
        QImage m(4, 1, QImage::Format_Grayscale8);
        QList<QImage> images;
        QList<QByteArray> means;
        qint64 sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < 256; ++i) {
            // Levels (i * 37 + x * 101) % 256 differ from image to image and from pixel to pixel,
            // so remainders of many sizes occur.
            images << indexed(4, 1, [i](int x, int) { return (i * 37 + x * 101) % 256; });
            QVERIFY(set.update(m, images.last(), 1));
            means << QByteArray(reinterpret_cast<const char *>(m.constScanLine(0)), 4);
            for (int x = 0; x < 4; ++x) {
                sum[x] += images.last().constScanLine(0)[x];
                // The invariant under test is mean * count + remainder == exact sum. For example,
                // after two images of 10 and 11 that is 10 * 2 + 1 = 21.
                QCOMPARE(qint64(m.constScanLine(0)[x]) * (i + 1) + set.remainders().at(size_t(x)),
                         sum[x]);
            }
        }
        // Removes images 255 down to 1, newest first. After each removal the mean must equal the
        // one stored when only images 0 to i - 1 were in. Image 0 is never removed.
        for (int i = 255; i > 0; --i) {
            QVERIFY(set.update(m, images.at(i), -1));
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(m.constScanLine(0)), 4),
                     means.at(i - 1));
        }
    }

    // A 32-bit pixel counts as (b + g + r) div 3, the same way in and out.
    void thirtyTwoBit_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<int>("adds");
        QTest::addColumn<int>("removals");
        QTest::addColumn<int>("mean");
        // qRgb(13, 11, 10) sums to 34, and 34 div 3 = 11.
        QTest::newRow("10, 11, 13 once") << qRgb(13, 11, 10) << 1 << 0 << 11;
        // Each image counts as 5 div 3 = 1. With ten in and six out, four remain, so the mean is 1
        // and the remainder 0.
        QTest::newRow("sum 5, ten in, six out") << qRgb(2, 2, 1) << 10 << 6 << 1;
        // 764 div 3 = 254 per image. One image remains, so the mean is 254.
        QTest::newRow("sum 764, three in, two out") << qRgb(255, 255, 254) << 3 << 2 << 254;
    }
    void thirtyTwoBit()
    {
        QFETCH(QRgb, pixel);
        QFETCH(int, adds);
        QFETCH(int, removals);
        QFETCH(int, mean);
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(pixel);
        ZrCRunningMean set;
        QImage m = greyMean(image);
        for (int i = 0; i < adds; ++i)
            QVERIFY(set.update(m, image, 1));
        for (int i = 0; i < removals; ++i)
            QVERIFY(set.update(m, image, -1));
        QCOMPARE(int(m.constScanLine(1)[3]), mean);
        // Because a 32-bit pixel is reduced to one whole number both when added and when removed,
        // the remainder of the last pixel stays 0.
        QCOMPARE(int(set.remainders().at(7)), 0);
    }

    void refusedBeyond256Images()
    {
        ZrCRunningMean set;
        const QImage image = flat(3, 3, 9);
        QImage m = greyMean(image);
        for (int i = 0; i < 256; ++i)
            QVERIFY(set.update(m, image, 1));
        // The 257th add is refused. The count stays at 256 and the mean keeps its value of 9.
        QVERIFY(!set.update(m, image, 1));
        QCOMPARE(set.count(), 256u);
        QCOMPARE(int(m.constScanLine(2)[2]), 9);

        // The window says why.
        QTemporaryDir dir;
        const QString path = save(dir, "nine.bmp", image);
        ZrCFeatureManager none(nullptr);
        ZrCDefectPixelCorrection window(&none, &none, QStringLiteral("Cam"), false);
        // The window takes images straight from the file 256 times, each time adding the same
        // image to the dark set.
        for (int i = 0; i < 256; ++i)
            QVERIFY(window.loadImagefromFile(path, 1));
        // The refused load fails and shows one box that names the file and the limit.
        QCOMPARE(answering([&] { QVERIFY(!window.loadImagefromFile(path, 1)); }),
                 QStringList{"Load Image: " + path + ": a set holds at most 256 images."});
        QCOMPARE(window.params(1).count(), 256u);
    }

    // Rows of 8-bit images of a width that is not a multiple of 4 are padded: the mean and
    // the mask come out as from a copy whose rows are packed.
    void paddedRows()
    {
        const Pixel value = [](int x, int y) { return 50 + (x + y) % 5 + (x == 30 ? 150 : 0); };
        const QImage padded = indexed(66, 25, value);
        // A 66-pixel 8-bit row is padded past 66 bytes. The check guards that the fixture really
        // has padding to test.
        QVERIFY(padded.bytesPerLine() > 66);
        QImage packed(66, 25, QImage::Format_RGB32); // no padding
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 66; ++x)
                packed.setPixel(x, y, qRgb(value(x, y), value(x, y), value(x, y)));
        // Both images go through DefectPixelParams, so the same update and threshold code sees a
        // padded 8-bit source and an unpadded 32-bit source.
        DefectPixelParams a, b;
        QImage meanA = greyMean(padded), meanB = greyMean(packed);
        QVERIFY(a.update(meanA, padded, 1));
        QVERIFY(b.update(meanB, packed, 1));
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 66; ++x)
                QCOMPARE(int(meanA.constScanLine(y)[x]), value(x, y));
        // The 32-bit copy holds grey pixels of the same value, so its (b + g + r) div 3 equals the
        // 8-bit value and the two means must match byte for byte.
        QCOMPARE(meanA, meanB);
        QVERIFY(a.localThreshold(meanA, true));
        QVERIFY(b.localThreshold(meanB, true));
        QCOMPARE(a.mask(), b.mask());
        // The 25 marks are the pixels of column 30, one per row, and nothing in the padding.
        QCOMPARE(marked(a.mask(), 66).size(), 25); // column 30 stands out in every row
    }

    // --- Local threshold ---

    void localThreshold_data()
    {
        QTest::addColumn<QImage>("mean");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<Positions>("defects");
        const QPoint at(20, 15);
        // 116 - 100 = 16 is not above the threshold of 16, so nothing is marked. 117 is 17 away
        // and is marked, as is 82, which is 18 below.
        QTest::newRow("t away") << withPixels(40, 30, 100, {at}, 116) << true << 16 << Positions{};
        QTest::newRow("t + 1 away")
            << withPixels(40, 30, 100, {at}, 117) << true << 16 << Positions{at};
        QTest::newRow("t + 1 below")
            << withPixels(40, 30, 100, {at}, 82) << true << 16 << Positions{at};
        // 12 % of 200 is 24: a pixel at 224 is not marked, one at 225 is.
        QTest::newRow("12 % of 200: 24")
            << withPixels(40, 30, 200, {at}, 224) << false << 12 << Positions{};
        QTest::newRow("12 % of 200: 25 away")
            << withPixels(40, 30, 200, {at}, 225) << false << 12 << Positions{at};
        // 12 % of 5 is 0.6, so a difference of 1 is already above it. An image with no difference
        // at all marks nothing.
        QTest::newRow("12 % of 5: any difference")
            << withPixels(40, 30, 5, {at}, 6) << false << 12 << Positions{at};
        QTest::newRow("12 % of 5: equal") << flat(40, 30, 5) << false << 12 << Positions{};
        // Columns 0 to 10 at 100, the rest 255: column 0 averages 0 to 10 (100), column 1
        // 0 to 11 (112), column 2 0 to 12 (123); the 255 columns stand out up to column 17,
        // whose box starts at column 8. Rows are alike, so the box's rows too.
        Positions left;
        for (int y = 0; y < 4; ++y)
            for (int x = 2; x <= 17; ++x)
                left.append(QPoint(x, y));
        QTest::newRow("left border")
            << indexed(40, 4, [](int x, int) { return x <= 10 ? 100 : 255; }) << true << 16 << left;
        // The last ten columns at 100: the last pixel averages them (100), the one before
        // the last 11 (114), the third last 12 (125); the 255 columns stand out from 22 on.
        Positions right;
        for (int y = 0; y < 4; ++y)
            for (int x = 22; x <= 37; ++x)
                right.append(QPoint(x, y));
        QTest::newRow("right border")
            << indexed(40, 4, [](int x, int) { return x >= 30 ? 100 : 255; }) << true << 16
            << right;
        // The same down the columns: rows reach 9 up and 10 down.
        Positions top;
        for (int y = 2; y <= 17; ++y)
            for (int x = 0; x < 4; ++x)
                top.append(QPoint(x, y));
        QTest::newRow("top border")
            << indexed(4, 40, [](int, int y) { return y <= 10 ? 100 : 255; }) << true << 16 << top;
        // The image is 7 x 5, smaller than the averaging box in both directions. The box is
        // clipped to the image and the pixel at 90 still stands out against 50.
        QTest::newRow("narrower than the box")
            << withPixels(7, 5, 50, {QPoint(3, 2)}, 90) << true << 16 << Positions{QPoint(3, 2)};
    }
    void localThreshold()
    {
        QFETCH(QImage, mean);
        QFETCH(bool, absolute);
        QFETCH(int, threshold);
        QFETCH(Positions, defects);
        DefectPixelParams set;
        (absolute ? set.absoluteThreshold : set.relativeThreshold) = threshold;
        // A null mean image is refused outright.
        QVERIFY(!set.localThreshold(QImage(), absolute));
        const QImage grey = mean.convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(set.localThreshold(grey, absolute));
        QCOMPARE(marked(set.mask(), grey.width()), defects);
    }

    // --- Classification ---

    void neighbourhood_data()
    {
        QTest::addColumn<Positions>("map");
        QTest::addColumn<QPoint>("entry");
        QTest::addColumn<QStringList>("grid");
        // The grid is 5 x 5 around the entry: rows run y - 2 to y + 2 and columns x - 2 to x + 2.
        // The entry itself is always the centre 1.
        QTest::newRow("alone") << Positions{{100, 100}} << QPoint(100, 100)
                               << QStringList{"00000", "00000", "00100", "00000", "00000"};
        QTest::newRow("pair, left") << Positions{{100, 100}, {101, 100}} << QPoint(100, 100)
                                    << QStringList{"00000", "00000", "00110", "00000", "00000"};
        QTest::newRow("pair, right") << Positions{{100, 100}, {101, 100}} << QPoint(101, 100)
                                     << QStringList{"00000", "00000", "01100", "00000", "00000"};
        // Cells above or to the left of the image read as 1, so the corner at (0, 0) sees its two
        // outer rows and two outer columns set.
        QTest::newRow("corner 0, 0") << Positions{{0, 0}} << QPoint(0, 0)
                                     << QStringList{"11111", "11111", "11100", "11000", "11000"};
        QTest::newRow("corner 1279, 1023")
            << Positions{{1279, 1023}} << QPoint(1279, 1023)
            << QStringList{"00011", "00011", "00111", "11111", "11111"};
        // At (1, 1022) the column x - 2 is outside on the left and the row y + 2 is past the
        // bottom row 1023, so both are set.
        QTest::newRow("1, 1022") << Positions{{1, 1022}} << QPoint(1, 1022)
                                 << QStringList{"10000", "10000", "10100", "10000", "11111"};
        // An entry outside the frame is expected to show only itself: no edge cells are set.
        QTest::newRow("beyond the frame")
            << Positions{{1300, 500}} << QPoint(1300, 500)
            << QStringList{"00000", "00000", "00100", "00000", "00000"};
        QTest::newRow("two away, not three")
            << Positions{{50, 50}, {53, 50}, {50, 47}} << QPoint(50, 50)
            << QStringList{"00000", "00000", "00100", "00000", "00000"};
        // (52, 48) is 2 right and 2 up, giving row 0 column 4. (48, 52) gives row 4 column 0. In
        // the row above, entries 3 away fall outside the grid.
        QTest::newRow("two away") << Positions{{50, 50}, {52, 48}, {48, 52}} << QPoint(50, 50)
                                  << QStringList{"00001", "00000", "00100", "00000", "10000"};
    }
    void neighbourhood()
    {
        QFETCH(Positions, map);
        QFETCH(QPoint, entry);
        QFETCH(QStringList, grid);
        ZrCDefectMap m;
        m.reset(100);
        for (const QPoint &p : map)
            QVERIFY(m.add(p.x(), p.y(), 0));
        // Only entries added to the map count as neighbours. reset(100) allows up to 100 entries,
        // which is more than any row needs.
        const DefectGrid g = m.neighbourhood(entry.x(), entry.y());
        QStringList rows;
        for (const auto &row : g) {
            QString text;
            for (int cell : row)
                text += QString::number(cell);
            rows << text;
        }
        QCOMPARE(rows, grid);
    }

    // The store's default patterns: a lone defect, pairs and runs.
    void defaultPatterns_data()
    {
        QTest::addColumn<Positions>("map");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("alone") << Positions{{100, 100}} << QList<int>{111};
        // Both pixels of a horizontal pair get 112. A vertical pair is expected to get 111 each,
        // like lone defects.
        QTest::newRow("pair in a row") << Positions{{100, 100}, {101, 100}} << QList<int>{112, 112};
        QTest::newRow("pair in a column")
            << Positions{{100, 100}, {100, 101}} << QList<int>{111, 111};
        QTest::newRow("three in a row")
            << Positions{{100, 100}, {101, 100}, {102, 100}} << QList<int>{112, 112, 112};
    }
    void defaultPatterns()
    {
        QFETCH(Positions, map);
        QFETCH(QList<int>, codes);
        const QVector<DefectPattern> patterns =
            ZrCDefectMap::readPatterns(ZrCSettings::getInstance().deffMatchSettings);
        // The default pattern set must hold exactly 34 patterns. A change to deffmatch defaults
        // shows up here first.
        QCOMPARE(patterns.size(), 34);
        ZrCDefectMap m;
        m.reset(100);
        for (const QPoint &p : map)
            m.add(p.x(), p.y(), 0);
        m.classify(patterns);
        QList<int> got;
        for (const DefectEntry &e : m.entries())
            got << e.code;
        QCOMPARE(got, codes);
    }

    // Pattern files as users may write them: the code of a lone defect, -1 for none.
    void patternFiles_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("patterns");
        QTest::addColumn<int>("code");
        const QByteArray any = "-1, -1, -1, -1, -1";
        const QByteArray lone =
            "a=" + any + "\nb=0, 0, 0, 0, 0\nc=0, 0, 1, 0, 0\nd=0, 0, 0, 0, 0\ne=" + any + "\n";
        // Keys a to e are the five grid rows and f is the code. A row of -1 matches anything, and
        // "lone" asks for an empty 3 x 3 core around a set centre.
        QTest::newRow("one pattern") << "[P]\n" + lone + "f=105\n" << 1 << 105;
        QTest::newRow("first fitting wins") << "[A]\n" + lone + "f=104\n[B]\n" + lone + "f=107\n"
                                            << 2 << 104;
        QTest::newRow("none fits") << "[P]\na=" + any + "\nb=" + any + "\nc=1, 1, 1, 1, 1\nd=" + any
                + "\ne=" + any
                + "\nf=101\n" << 1 << -1;
        // Group A has the five rows but no f. The test expects neither A nor the complete group B
        // after it to be read.
        QTest::newRow("first group with five keys") << "[A]\na=" + any + "\nb=" + any + "\nc=" + any
                + "\nd=" + any + "\ne=" + any + "\n[B]\n" + lone
                + "f=107\n" << 0 << -1;
        // A row with only two values makes A unusable. Reading goes on, so B is taken and matched.
        QTest::newRow("short row skipped") << "[A]\na=-1, -1\nb=" + any + "\nc=" + any
                + "\nd=" + any + "\ne=" + any + "\nf=101\n[B]\n" + lone
                + "f=107\n" << 1 << 107;
        // An empty f counts like a missing code for A. B still gives 108.
        QTest::newRow("empty code skipped") << "[A]\n" + lone + "f=\n[B]\n" + lone + "f=108\n"
                                            << 1 << 108;
        // A file with no text yields no patterns, and match then answers -1.
        QTest::newRow("no file") << QByteArray() << 0 << -1;
    }
    void patternFiles()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, patterns);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString path = writeText(dir, "deffmatch.ini", ini);
        QSettings settings(path, QSettings::IniFormat);
        const QVector<DefectPattern> list = ZrCDefectMap::readPatterns(&settings);
        QCOMPARE(list.size(), patterns);
        ZrCDefectMap m;
        m.reset(10);
        m.add(100, 100, 0);
        QCOMPARE(ZrCDefectMap::match(list, m.neighbourhood(100, 100)), code);
        // readPatterns must leave the settings at the top level, with no group still open.
        QVERIFY(settings.group().isEmpty());
    }

    // A code written as a number in this process reads like one read back from the file.
    void patternCodeAsNumber()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("deffmatch.ini")), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("P"));
        const QStringList any{"-1", "-1", "-1", "-1", "-1"};
        for (const char *key : {"a", "b", "c", "d", "e"})
            settings.setValue(QLatin1String(key), any);
        // The code is stored as an int rather than as text. readPatterns must still take it and
        // give 109.
        settings.setValue(QStringLiteral("f"), 109);
        settings.endGroup();
        const QVector<DefectPattern> list = ZrCDefectMap::readPatterns(&settings);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().code, 109);
    }

    // --- Map words and text files ---

    void words_data()
    {
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<uint>("word");
        // The expected rev 4 word splits into 1 << 28, 2 << 14 and 3. So the rows read x in the
        // low 14 bits, y in the next 14, and code - 100 in the top 4.
        QTest::newRow("rev 4, 101") << 4 << 3 << 2 << 101 << false << true << 0x10008003u;
        // The swapped word is the same four bytes in reverse order.
        QTest::newRow("rev 4, 101, swapped") << 4 << 3 << 2 << 101 << true << true << 0x03800010u;
        // x = 16383, y = 16382 << 14 and (115 - 100) << 28 fill every bit but bit 14.
        QTest::newRow("rev 4, 115, field ends")
            << 4 << 16383 << 16382 << 115 << false << true << 0xFFFFBFFFu;
        // That word would end the map in the camera.
        QTest::newRow("rev 4, the end mark") << 4 << 16383 << 16383 << 115 << false << false << 0u;
        QTest::newRow("rev 3, the end mark") << 3 << 65535 << 65535 << 0 << true << false << 0u;
        // On rev 4 only codes 100 to 115 fit the 4-bit field, so code 0 and code 116 give no word.
        QTest::newRow("rev 4, code 0 not sent") << 4 << 3 << 2 << 0 << false << false << 0u;
        QTest::newRow("rev 4, code 116") << 4 << 3 << 2 << 116 << false << false << 0u;
        QTest::newRow("rev 4, x 16384") << 4 << 16384 << 2 << 101 << false << false << 0u;
        QTest::newRow("rev 4, negative y") << 4 << 3 << -1 << 101 << false << false << 0u;
        // On rev 3 the word is y << 16 | x, and only codes 0 to 3 are taken.
        QTest::newRow("rev 3") << 3 << 3 << 2 << 0 << false << true << 0x00020003u;
        QTest::newRow("rev 3, swapped") << 3 << 3 << 2 << 0 << true << true << 0x03000200u;
        QTest::newRow("rev 3, code 101 not sent") << 3 << 3 << 2 << 101 << false << false << 0u;
        QTest::newRow("rev 3, x 65536") << 3 << 65536 << 2 << 0 << false << false << 0u;
        QTest::newRow("rev 3, negative x") << 3 << -3 << 2 << 0 << false << false << 0u;
    }
    void words()
    {
        QFETCH(int, revision);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, code);
        QFETCH(bool, swap);
        QFETCH(bool, sent);
        QFETCH(uint, word);
        uint32_t got = 0;
        // encode returns whether a word was produced. Only then is the word compared and decoded
        // back.
        QCOMPARE(ZrCDefectMap::encode({x, y, code}, revision, swap, &got), sent);
        if (!sent)
            return;
        QCOMPARE(uint(got), word);
        const DefectEntry back = ZrCDefectMap::decode(got, revision, swap);
        // On rev 4 decode restores the code. On rev 3 it gives 0, so the round trip is checked
        // against 0 there.
        QCOMPARE(back, (DefectEntry{x, y, revision == 4 ? code : 0}));
    }

    void textFiles_data()
    {
        QTest::addColumn<int>("revision");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("entries"); // x, y, code of each entry in the map
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("badLine");
        // The second 5;7 is dropped by map.add as a duplicate position. The blank line and the
        // four-field line leave no entry and are not reported as bad.
        QTest::newRow("duplicate, blank and long lines")
            << 3 << QByteArray("5;7;0\n\n5;7;3\n9;1;2;4\n") << QList<int>{5, 7, 0} << false << 0;
        QTest::newRow("white space around") << 3 << QByteArray("  17;4;0 \r\n\t3;2;1\n")
                                            << QList<int>{17, 4, 0, 3, 2, 1} << false << 0;
        // "#" ends reading: ended is set, and 3;3;0 after it is never parsed.
        QTest::newRow("# ends") << 3 << QByteArray("1;1;0\n2;2;0\n# stop\n3;3;0\n")
                                << QList<int>{1, 1, 0, 2, 2, 0} << true << 0;
        QTest::newRow("not a number")
            << 3 << QByteArray("1;1;0\nabc;3;0\n") << QList<int>{} << false << 2;
        QTest::newRow("negative x") << 3 << QByteArray("-1;3;0\n") << QList<int>{} << false << 1;
        QTest::newRow("x beyond 16 bits")
            << 3 << QByteArray("65536;3;0\n") << QList<int>{} << false << 1;
        QTest::newRow("rev 4, y beyond 14 bits")
            << 4 << QByteArray("3;16384;101\n") << QList<int>{} << false << 1;
        QTest::newRow("rev 4, code 116")
            << 4 << QByteArray("3;4;116\n") << QList<int>{} << false << 1;
        // Other revisions send codes 0 to 3 only: a higher one would vanish from the upload.
        QTest::newRow("rev 3, codes 0 to 3")
            << 3 << QByteArray("1;1;0\n2;2;3\n") << QList<int>{1, 1, 0, 2, 2, 3} << false << 0;
        QTest::newRow("rev 3, code 99")
            << 3 << QByteArray("1;1;0\n2;2;99\n") << QList<int>{} << false << 2;
        QTest::newRow("rev 2, code 4") << 2 << QByteArray("2;2;4\n") << QList<int>{} << false << 1;
        // No revision takes a negative code.
        QTest::newRow("rev 3, code -1")
            << 3 << QByteArray("1;1;0\n2;2;-1\n") << QList<int>{} << false << 2;
        QTest::newRow("rev 4, code -1")
            << 4 << QByteArray("2;2;-1\n") << QList<int>{} << false << 1;
        QTest::newRow("empty part") << 3 << QByteArray("3;;0\n") << QList<int>{} << false << 1;
        // A bad line after "#" is never reached, so badLine stays 0.
        QTest::newRow("bad line after #")
            << 3 << QByteArray("1;2;0\n#\nabc;3;0\n") << QList<int>{1, 2, 0} << true << 0;
        QTest::newRow("empty") << 3 << QByteArray() << QList<int>{} << false << 0;
    }
    void textFiles()
    {
        QFETCH(int, revision);
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, entries);
        QFETCH(bool, ended);
        QFETCH(int, badLine);
        const ZrCDefectMap::TextResult read = ZrCDefectMap::parseText(text, revision);
        // badLine counts lines from 1. 0 means no line was refused. On a refusal, entries and
        // ended are not checked.
        QCOMPARE(read.badLine, badLine);
        if (badLine)
            return;
        QCOMPARE(read.ended, ended);
        ZrCDefectMap map;
        map.reset(100);
        for (const DefectEntry &e : read.entries)
            map.add(e.x, e.y, e.code);
        QList<int> got;
        for (const DefectEntry &e : map.entries())
            got << e.x << e.y << e.code;
        QCOMPARE(got, entries);
        // Written back, the map reads the same.
        QCOMPARE(ZrCDefectMap::parseText(map.toText(), revision).entries, map.entries());
    }

    void mapMaximum()
    {
        ZrCDefectMap map;
        // Before reset the map does not exist at all.
        QVERIFY(!map.exists());
        map.reset(3);
        for (int i = 0; i < 5; ++i)
            map.add(i, 0, 0);
        // (1, 0) is already in the map: it adds nothing and is not counted again.
        map.add(1, 0, 0);
        QCOMPARE(map.count(), 3);
        // found counts every distinct position offered, including the two beyond the maximum of 3,
        // while count holds only the 3 kept.
        QCOMPARE(map.found(), 5u);
        QCOMPARE(positions(map), (Positions{{0, 0}, {1, 0}, {2, 0}}));
    }

    // --- The window and its image lists ---

    void window()
    {
        ZrCFeatureManager none(nullptr);
        auto *w = new ZrCDefectPixelCorrection(&none, &none, QStringLiteral("Cam"), false);
        // QPointer goes null when the window is deleted, which shows whether closing deletes it
        // once deferred deletes run.
        QPointer<ZrCDefectPixelCorrection> alive(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Defect Pixel Correction (Cam)"));
        QVERIFY(w->windowFlags() & Qt::Window);
        QCOMPARE(w->minimumSize(), QSize(543, 620));
        auto *tabs = child<QTabWidget>(*w, "tabWidget");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Dark Image Input Parameters"));
        // The second tab is the one opened first.
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(child<QLineEdit>(*w, "txtAbsoluteThreshold")->text(), QStringLiteral("16"));
        QCOMPARE(child<QLineEdit>(*w, "txtRelativeThreshold")->text(), QStringLiteral("12"));
        QVERIFY(!child<QPushButton>(*w, "btnUploadMapToCam")->isEnabled());
        QVERIFY(!child<QPushButton>(*w, "btnSaveMapToFile")->isEnabled());
        QVERIFY(!child<QPushButton>(*w, "btnDeleteDarkImage")->isEnabled());
        // Without a camera the revision is 3 and the window is not a colour camera.
        QCOMPARE(w->revision(), 3);
        QVERIFY(!w->isColorCamera());

        // Only when DEFPIX_SHOW is set. Its integer value is the number of milliseconds the window
        // stays shown.
        if (qEnvironmentVariableIsSet("DEFPIX_SHOW")) {
            // Kept open for a screenshot, with a mean image in each set.
            QTemporaryDir dir;
            w->loadImagefromFile(save(dir, "d.bmp",
                                      indexed(320, 240,
                                              [](int x, int y) {
                                                  return (x * y) % 23
                                                      + ((x == 100 && y == 50) ? 200 : 0);
                                              })),
                                 1);
            w->loadImagefromFile(
                save(dir, "b.bmp",
                     indexed(320, 240, [](int x, int y) { return 150 + (x + y) % 20; })),
                2);
            child<QListWidget>(*w, "listBrightImagePath")->addItem(dir.filePath("b.bmp"));
            w->show();
            QTest::qWait(qEnvironmentVariableIntValue("DEFPIX_SHOW"));
        }
        // Closing, then running deferred deletes, must destroy the window. Otherwise alive would
        // still point to it.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
    }

    void colourCamera()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        Rig rig("GEV", "SIM-GEV-0002", false);
        QVERIFY(rig.ok());
        QVERIFY(rig.window->isColorCamera());
        auto *tabs = child<QTabWidget>(*rig.window, "tabWidget");
        // A colour camera shows only the dark tab, so no bright set can be filled.
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Dark Image Input Parameters"));
        // Generation takes the dark set alone, and needs it.
        auto *generate = child<QPushButton>(*rig.window, "btnGenerateMap");
        // The box's odd spacing is part of the text as shown, so the comparison keeps it.
        QCOMPARE(pressAnswering(generate),
                 QStringLiteral(" Generate Map  :  generate map failed: missing image parameters"));
        QTemporaryDir dir;
        QVERIFY(rig.window->loadImagefromFile(
            save(dir, "d.bmp", withPixels(64, 48, 8, {{30, 3}, {4, 40}}, 200)), 1));
        QCOMPARE(pressAnswering(generate),
                 QStringLiteral("Generate Map: Map successfully generated "));
        // Both hot pixels at level 200 over a background of 8 are found, in row order.
        QCOMPARE(positions(rig.window->defectMap()), (Positions{{30, 3}, {4, 40}}));
    }

    void addThroughDialog()
    {
        QTemporaryDir dir;
        const QString a = save(dir, "a.bmp", flat(8, 6, 10));
        save(dir, "b.bmp", flat(8, 6, 20));
        // A 1-bit image, which the add path is expected to refuse.
        QImage mono(8, 6, QImage::Format_Mono);
        mono.fill(1);
        const QString c = save(dir, "c.bmp", mono);
        // The dialog opens in the remembered folder, where typed names are taken.
        ZrCSettings::getInstance().Set(QStringLiteral("Directory"),
                                       QStringLiteral("PDCSettingsFileDir"), dir.path());
        ZrCFeatureManager none(nullptr);
        ZrCDefectPixelCorrection w(&none, &none, QStringLiteral("Cam"), false);
        auto *list = child<QListWidget>(w, "listDarkImagePath");
        DialogAnswerer &answerer = DialogAnswerer::instance();
        // Two quoted names relative to the remembered folder, as a file dialog returns them when
        // several are typed.
        answerer.answerFileDialog(QStringLiteral("\"a.bmp\" \"b.bmp\""));
        child<QPushButton>(w, "btnAddDarkImage")->click();
        // pending() of 0 shows that the dialog answer was used and that no box was shown.
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), a);
        QCOMPARE(w.params(1).count(), 2u);
        // (10 + 20) / 2 = 15.
        QCOMPARE(int(w.meanImage(1).constScanLine(0)[0]), 15);
        // The busy cursor set while loading must be restored, leaving no override behind.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        // Again: a file in the list is skipped without a word; an unsupported one refused.
        answerer.answerFileDialog(QStringLiteral("\"a.bmp\" \"c.bmp\""));
        // One Ok for the box about c.bmp. a.bmp, already listed, shows none.
        answerer.answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(w, "btnAddDarkImage")->click();
        QCOMPARE(answerer.messages(),
                 QStringList{"Load Image: " + c + ": Image Format Not Supported!"});
        QCOMPARE(list->count(), 2);
        QCOMPARE(w.params(1).count(), 2u);
        // Pressing an item enables "Delete".
        QVERIFY(!child<QPushButton>(w, "btnDeleteDarkImage")->isEnabled());
        const QRect first = list->visualItemRect(list->item(0));
        // A real mouse press on the first row's centre, which emits itemPressed on the list.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(child<QPushButton>(w, "btnDeleteDarkImage")->isEnabled());
        QCOMPARE(list->currentRow(), 0);
    }

    // Select items of a set's list and press its "Delete" button.
    static void deleteItems(ZrCDefectPixelCorrection &w, int set, const QList<int> &rows)
    {
        // Set 1 is dark and anything else is bright, both for the list and for its Delete button.
        auto *list = child<QListWidget>(w, set == 1 ? "listDarkImagePath" : "listBrightImagePath");
        list->clearSelection();
        for (int row : rows) {
            list->item(row)->setSelected(true);
            // setSelected alone does not emit itemPressed. The signal is emitted by hand so the
            // window enables its Delete button as a press would.
            emit list->itemPressed(list->item(row));
        }
        child<QPushButton>(w, set == 1 ? "btnDeleteDarkImage" : "btnDeleteBrightImage")->click();
    }
    static void addItems(ZrCDefectPixelCorrection &w, int set, const QStringList &paths)
    {
        auto *list = child<QListWidget>(w, set == 1 ? "listDarkImagePath" : "listBrightImagePath");
        // loadImagefromFile does not add an item, so the path is listed here only when the load
        // succeeded. The list then stays in step with the set.
        for (const QString &path : paths)
            if (w.loadImagefromFile(path, set))
                list->addItem(path);
    }

    void commonSize()
    {
        QTemporaryDir dir;
        const QString dark = save(dir, "dark.bmp", flat(64, 48, 10));
        const QString bright = save(dir, "bright.bmp", flat(80, 60, 200));
        ZrCFeatureManager none(nullptr);
        ZrCDefectPixelCorrection w(&none, &none, QStringLiteral("Cam"), false);
        addItems(w, 1, {dark});
        // The first dark image fixed the common size at 64 x 48, so an 80 x 60 bright image is
        // refused.
        QCOMPARE(answering([&] { QVERIFY(!w.loadImagefromFile(bright, 2)); }),
                 QStringList{"Load Image:: " + bright + ": incompatible image!"});
        // Deleting the only dark image empties the set. That clears the mean, the label, the
        // Delete button, the count and the remainders.
        deleteItems(w, 1, {0});
        QVERIFY(w.meanImage(1).isNull());
        QVERIFY(child<ZrCPixmapLabel>(w, "lblMeanImageDark")->pixmap().isNull());
        QVERIFY(!child<QPushButton>(w, "btnDeleteDarkImage")->isEnabled());
        QCOMPARE(w.params(1).count(), 0u);
        QVERIFY(w.params(1).runningMean().remainders().empty());
        // With no image left anywhere, the common size is free again and the 80 x 60 image sets
        // it.
        QVERIFY(w.loadImagefromFile(bright, 2));
        QCOMPARE(w.imageSize(), QSize(80, 60));
        // A removal brings the mean back exactly; a new image starts it afresh.
        const QString other = save(dir, "other.bmp", flat(80, 60, 51));
        // The dark set is empty again, so its mean is the new image itself: 51.
        addItems(w, 1, {other});
        QCOMPARE(int(w.meanImage(1).constScanLine(3)[3]), 51);
    }

    // A file that changed or went since it was added keeps its item and its share.
    void changedFiles_data()
    {
        QTest::addColumn<QString>("change"); // "rewrite", "remove", "all"
        QTest::addColumn<bool>("box");
        QTest::newRow("rewritten") << "rewrite" << true;
        QTest::newRow("removed") << "remove" << true;
        QTest::newRow("all deleted, unread") << "all" << false;
    }
    void changedFiles()
    {
        QFETCH(QString, change);
        QFETCH(bool, box);
        QTemporaryDir dir;
        const QString a = save(dir, "a.bmp", flat(16, 8, 10));
        const QString b = save(dir, "b.bmp", flat(16, 8, 30));
        ZrCFeatureManager none(nullptr);
        ZrCDefectPixelCorrection w(&none, &none, QStringLiteral("Cam"), false);
        addItems(w, 1, {a, b});
        // a at 10 and b at 30 give a mean of 20.
        QCOMPARE(int(w.meanImage(1).constScanLine(0)[0]), 20);
        if (change == "rewrite")
            save(dir, "b.bmp", flat(16, 8, 90));
        else
            QVERIFY(QFile::remove(b));
        // "all" selects both rows. The other cases select only b, the changed file.
        const QList<int> rows = change == "all" ? QList<int>{0, 1} : QList<int>{1};
        const QStringList messages = answering([&] { deleteItems(w, 1, rows); }, box ? 1 : 0);
        auto *list = child<QListWidget>(w, "listDarkImagePath");
        // Removing every image empties the set without reading any file, so nothing is refused and
        // no box is shown.
        if (!box) {
            QCOMPARE(messages, QStringList());
            QCOMPARE(list->count(), 0);
            QCOMPARE(w.params(1).count(), 0u);
            QVERIFY(w.meanImage(1).isNull());
            QVERIFY(w.imageSize().isEmpty());
            return;
        }
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith("Delete Image: ") && messages.first().endsWith(b),
                 qPrintable(messages.first()));
        // The changed file is refused as a whole: its item and its share of the mean stay, and the
        // mean is still 20.
        QCOMPARE(list->count(), 2);
        QCOMPARE(w.params(1).count(), 2u);
        QCOMPARE(int(w.meanImage(1).constScanLine(0)[0]), 20);
        // The unchanged file still leaves exactly.
        deleteItems(w, 1, {0});
        QCOMPARE(list->count(), 1);
        // Removing the unchanged a leaves only b's original 30, with no remainder.
        QCOMPARE(int(w.meanImage(1).constScanLine(7)[15]), 30);
        QCOMPARE(int(w.params(1).runningMean().remainders().at(0)), 0);
    }

    // An image that passes the checks but cannot be added leaves no common size behind.
    void failedFirstImage()
    {
        QTemporaryDir dir;
        const QString small = save(dir, "small.bmp", flat(8, 8, 1));
        const QString large = save(dir, "large.bmp", flat(12, 10, 1));
        QWidget window;
        QListWidget list;
        QPushButton remove;
        ZrCPixmapLabel label;
        ZrCRunningMean mean;
        bool fail = true;
        // The image sets are driven through callbacks instead of the window, so the test can make
        // the update fail on demand.
        ZrCImageSets sets(&window, QStringLiteral("PDCSettingsFileDir"));
        ZrCImageSets::Set set;
        set.list = &list;
        set.deleteButton = &remove;
        set.label = &label;
        // While fail is set, every update reports failure before the running mean is touched.
        set.update = [&](QImage &m, const QImage &image, int direction) {
            return !fail && mean.update(m, image, direction);
        };
        set.count = [&] { return mean.count(); };
        set.clear = [&] { mean.clear(); };
        sets.setSet(1, set);
        // A refused first image shows the out-of-memory box.
        QCOMPARE(answering([&] { QVERIFY(!sets.loadImage(small, 1)); }),
                 QStringList{"Load Image: Out of memory!"});
        // No common size is kept from the failed 8 x 8 image, and no image is shown.
        QVERIFY(sets.imageSize().isEmpty());
        QVERIFY(label.getImage().isNull());
        // So the 12 x 10 image loads as if it were the first.
        fail = false;
        QVERIFY(sets.loadImage(large, 1));
        QCOMPARE(sets.imageSize(), QSize(12, 10));
    }

    void thresholdFields_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("stored");
        // Above 255 the absolute field falls back to the last valid 16, in both the text and the
        // stored value.
        QTest::newRow("absolute 300") << QByteArray("txtAbsoluteThreshold") << "300"
                                      << "16" << 16;
        QTest::newRow("absolute 255") << QByteArray("txtAbsoluteThreshold") << "255"
                                      << "255" << 255;
        QTest::newRow("absolute empty") << QByteArray("txtAbsoluteThreshold") << ""
                                        << "16" << 16;
        QTest::newRow("relative 100") << QByteArray("txtRelativeThreshold") << "100"
                                      << "100" << 100;
        // The relative field takes 0 to 100. 101 falls back to 12.
        QTest::newRow("relative 101") << QByteArray("txtRelativeThreshold") << "101"
                                      << "12" << 12;
        QTest::newRow("relative 0") << QByteArray("txtRelativeThreshold") << "0"
                                    << "0" << 0;
    }
    void thresholdFields()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, stored);
        ZrCFeatureManager none(nullptr);
        ZrCDefectPixelCorrection w(&none, &none, QStringLiteral("Cam"), false);
        auto *edit = child<QLineEdit>(w, field.constData());
        edit->setText(typed);
        // Emitting editingFinished directly triggers the window's check without any focus change.
        QMetaObject::invokeMethod(edit, "editingFinished");
        QCOMPARE(edit->text(), shown);
        const bool absolute = field == "txtAbsoluteThreshold";
        // The absolute threshold lives in the dark set and the relative one in the bright set.
        QCOMPARE(absolute ? w.params(1).absoluteThreshold : w.params(2).relativeThreshold, stored);
    }

    // --- Generation ---

    void generateWithoutImages()
    {
        ZrCFeatureManager none(nullptr);
        ZrCDefectPixelCorrection w(&none, &none, QStringLiteral("Cam"), false);
        // With no images in either set, generation refuses and the Save button stays off.
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral(" Generate Map  :  generate map failed: missing image parameters"));
        QVERIFY(!child<QPushButton>(w, "btnSaveMapToFile")->isEnabled());
    }

    // Hot pixels stand out in the dark set, dead ones in the bright set.
    void generate_data()
    {
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("bright");
        QTest::addColumn<Positions>("map");
        QTest::addColumn<QString>("box");
        const QString done = QStringLiteral("Generate Map: Map successfully generated ");
        // The dark means are 9 with hot pixels at 130. The bright set is 180 with dead pixels at
        // 20. (40, 20) is in both.
        QTest::newRow("both") << QByteArray("SIM-GEV-0001") << true << true
                              << Positions{{5, 5}, {50, 10}, {40, 20}, {20, 30}, {60, 40}} << done;
        QTest::newRow("dark only") << QByteArray("SIM-GEV-0001") << true << false
                                   << Positions{{5, 5}, {50, 10}, {40, 20}} << done;
        QTest::newRow("bright only") << QByteArray("SIM-GEV-0001") << false << true
                                     << Positions{{40, 20}, {20, 30}, {60, 40}} << done;
        // Five marked pixels, room for three: the first three in row order, and the count.
        QTest::newRow("maximum 3")
            << QByteArray("SIM-U3V-0003") << true << true << Positions{{5, 5}, {50, 10}, {40, 20}}
            << QStringLiteral(
                   "Generate Map: The resulting number of defect pixels:  5 the maximmum allowed "
                   "is:  3");
    }
    void generate()
    {
        QFETCH(QByteArray, camera);
        QFETCH(bool, dark);
        QFETCH(bool, bright);
        QFETCH(Positions, map);
        QFETCH(QString, box);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        // The transport type is taken from the camera name.
        Rig rig(camera.startsWith("SIM-U3V") ? "U3V" : "GEV", camera.constData(), false);
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        // (40, 20) is hot in the dark and stands out in the bright set too: entered once.
        if (dark)
            addItems(
                *rig.window, 1,
                {save(dir, "d1.bmp", withPixels(64, 48, 8, {{5, 5}, {50, 10}, {40, 20}}, 120)),
                 save(dir, "d2.bmp", withPixels(64, 48, 10, {{5, 5}, {50, 10}, {40, 20}}, 140))});
        if (bright)
            addItems(
                *rig.window, 2,
                {save(dir, "b1.bmp", withPixels(64, 48, 180, {{40, 20}, {20, 30}, {60, 40}}, 20))});
        // Counts progress signals during generation, which is expected to emit none.
        QSignalSpy progress(rig.window, &ZrCDefectPixelCorrection::actionViewerUpdateProcessBar);
        QCOMPARE(pressAnswering(child<QPushButton>(*rig.window, "btnGenerateMap")), box);
        QCOMPARE(positions(rig.window->defectMap()), map);
        QCOMPARE(child<QLineEdit>(*rig.window, "txtDefectPixelCount")->text(),
                 QString::number(map.size()));
        QVERIFY(child<QPushButton>(*rig.window, "btnSaveMapToFile")->isEnabled());
        QVERIFY(child<QPushButton>(*rig.window, "btnUploadMapToCam")->isEnabled());
        // Revision 4 codes every entry; a lone defect is 111.
        for (const DefectEntry &e : rig.window->defectMap().entries())
            QCOMPARE(e.code, rig.window->revision() == 4 ? 111 : 0);
        // Generation reports no progress through this signal.
        QCOMPARE(progress.count(), 0);
    }

    // --- The camera ---

    // Import, upload into the custom map, download: on both access paths and both layouts.
    void uploadDownload_data()
    {
        QTest::addColumn<QByteArray>("tlType");
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<bool>("registers");
        QTest::addColumn<int>("revision");
        // Each row pairs a transport, a camera and whether registers are used with the revision
        // that camera must report.
        QTest::newRow("features, revision 3")
            << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << false << 3;
        QTest::newRow("features, revision 4")
            << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << false << 4;
        QTest::newRow("registers") << QByteArray("CL") << QByteArray("SIM-CL-0001") << true << 2;
    }
    void uploadDownload()
    {
        QFETCH(QByteArray, tlType);
        QFETCH(QByteArray, camera);
        QFETCH(bool, registers);
        QFETCH(int, revision);
        if (!SimProducers::built(tlType.constData()))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        Rig rig(tlType.constData(), camera.constData(), registers);
        QVERIFY(rig.ok());
        ZrCDefectPixelCorrection &w = *rig.window;
        QCOMPARE(w.revision(), revision);
        // Map 1 is the custom map. Map 0 is the factory map, which uploadRefused shows is
        // protected.
        QVERIFY(w.SelectDefectPixelCorrectionMap(1));
        QVariant selected;
        QVERIFY(w.getSelectedDefectPixelCorrectionMap(selected));
        QCOMPARE(selected.toInt(), 1);
        // Starts true so the check shows the getter really wrote false.
        bool on = true;
        w.getPixelsCorrectionControlEnabel(&on);
        QVERIFY(!on);

        QTemporaryDir dir;
        // Three entries. The third carries code 2, which only revisions below 4 keep.
        QVERIFY(rig.import(writeText(dir, "map.txt", "10;20;0\n30;5;0\n7;7;2\n")));
        const int code = revision == 4 ? 111 : 0;
        // On revision 4 the patterns set the codes, so every lone entry gets 111 whatever the file
        // said. Below 4, the file's codes 0, 0, 2 stay.
        const QList<int> codes{revision == 4 ? 111 : 0, code, revision == 4 ? 111 : 2};
        QVector<uint32_t> expected;
        const Positions sent{{10, 20}, {30, 5}, {7, 7}};
        // The expected words are built with encode and no swap, matching what cameraWords reads
        // back.
        for (int i = 0; i < 3; ++i) {
            uint32_t word = 0;
            QVERIFY(
                ZrCDefectMap::encode({sent[i].x(), sent[i].y(), codes[i]}, revision, false, &word));
            expected << word;
        }
        QSignalSpy progress(&w, &ZrCDefectPixelCorrection::actionViewerUpdateProcessBar);
        // Clears the journal so writtenRegisters sees only this upload's writes.
        rig.camera.control.journalClear();
        QCOMPARE(answering([&] { QVERIFY(w.upload_defpix_map()); }, 0), QStringList());
        // The first port write of an upload clears the camera's map.
        QCOMPARE(writtenRegisters(rig.camera).value(0),
                 QStringLiteral("DefectPixelCorrection_MapClear"));
        QCOMPARE(rig.cameraWords(), expected);
        // Four progress reports. The second is false at 33 and the last is true at 100, which
        // marks the end.
        QCOMPARE(progress.size(), 4);
        QCOMPARE(progress.at(1), (QVariantList{false, 33}));
        QCOMPARE(progress.last(), (QVariantList{true, 100}));
        w.getPixelsCorrectionControlEnabel(&on);
        QVERIFY(on);
        QCOMPARE(rig.camera.integer("DefectPixelCorrectionEnable_Control"), 1);
        // On the register path the enable flag is also checked in raw memory.
        if (registers) // bit 0 of the camera's big-endian word
            QCOMPARE(rig.camera.readMemory(0x10004000, 4), QByteArray("\0\0\0\1", 4));
        // The map is reset after an upload.
        QCOMPARE(w.defectMap().count(), 0);
        QVERIFY(!child<QPushButton>(w, "btnUploadMapToCam")->isEnabled());

        // The downloaded positions match what was sent, in the same order.
        QVERIFY(w.download_defpix_map());
        QCOMPARE(positions(w.defectMap()), sent);
        QList<int> downloaded;
        for (const DefectEntry &e : w.defectMap().entries())
            downloaded << e.code;
        // Below revision 4 every downloaded code is 0, including the entry sent with code 2.
        QCOMPARE(downloaded, revision == 4 ? codes : (QList<int>{0, 0, 0}));

        // Switching off clears bit 0 only.
        QVERIFY(w.setPixelsCorrectionControlEnabel(false));
        w.getPixelsCorrectionControlEnabel(&on);
        QVERIFY(!on);
    }

    // Uploads refused before anything is written.
    void uploadRefused_data()
    {
        QTest::addColumn<QByteArray>("tlType");
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<QString>("setup"); // "factory", "none", "uncoded", "streaming"
        QTest::addColumn<QStringList>("boxes");
        // boxes holds the exact messages expected, one per refusal.
        QTest::newRow("factory map")
            << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << "factory"
            << QStringList{" Upload Defect Pixel Map :  Upload Failed:  upload to factory map "
                           "protected !"};
        QTest::newRow("no map") << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << "none"
                                << QStringList{
                                       "Upload Defect Pixel Map : upload failed: empty map"};
        QTest::newRow("revision 4, no code of 100 or more")
            << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << "uncoded"
            << QStringList{"Upload Defect Pixel Map : upload failed: empty map"};
        QTest::newRow("streaming")
            << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << "streaming"
            << QStringList{"Upload Map: stop streaming before uploading map to camera"};
    }
    void uploadRefused()
    {
        QFETCH(QByteArray, tlType);
        QFETCH(QByteArray, camera);
        QFETCH(QString, setup);
        QFETCH(QStringList, boxes);
        if (!SimProducers::built(tlType.constData()))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        Rig rig(tlType.constData(), camera.constData(), false);
        QVERIFY(rig.ok());
        ZrCDefectPixelCorrection &w = *rig.window;
        // The factory row selects map 0. The others select the custom map 1.
        QVERIFY(w.SelectDefectPixelCorrectionMap(setup == "factory" ? 0 : 1));
        QTemporaryDir dir;
        const QString file = writeText(dir, "map.txt", "10;20;0\n30;5;0\n");
        // An empty settings file gives no patterns. On revision 4 the file's codes then stay below
        // 100 and cannot be sent.
        if (setup == "uncoded") {
            // Without patterns nothing is classified: said once. The file's codes stay
            // below 100, which the camera does not take: the import is refused.
            QSettings empty(dir.filePath(QStringLiteral("none.ini")), QSettings::IniFormat);
            w.setupDefMatchSettings(&empty);
            const QStringList first = answering([&] { QVERIFY(!rig.window->LoadMap()); }, 2, file);
            QCOMPARE(first.size(), 2);
            QVERIFY(first.first().startsWith("Defect Pixel Correction: deffmatch.ini holds no"));
            QVERIFY(first.last().startsWith("Import Map: Line 1 of map.txt cannot be imported:"));
            // The second try shows only the refusal, since the warning appears once per window.
            const QStringList second = answering([&] { QVERIFY(!rig.window->LoadMap()); }, 1, file);
            QCOMPARE(second.size(), 1);
            QVERIFY(second.first().startsWith("Import Map: Line 1 of map.txt"));
        } else if (setup != "none") {
            QVERIFY(rig.import(file));
        }
        // Setting TLParamsLocked to 1 makes the camera report streaming.
        if (setup == "streaming")
            QCOMPARE(rig.camera.setInteger("TLParamsLocked", 1), ZR_ERR_SUCCESS);
        // The camera's words before the attempt. A refused upload must leave them untouched.
        const QVector<uint32_t> before = rig.cameraWords();
        rig.camera.control.journalClear();
        QSignalSpy progress(&w, &ZrCDefectPixelCorrection::actionViewerUpdateProcessBar);
        QCOMPARE(answering([&] { QVERIFY(!w.upload_defpix_map()); }), boxes);
        // No register is written at all, not even the clear.
        QCOMPARE(writtenRegisters(rig.camera), QStringList());
        QCOMPARE(rig.cameraWords(), before);
        QCOMPARE(progress.count(), 0);
        bool on = false;
        w.getPixelsCorrectionControlEnabel(&on);
        QVERIFY(!on);
        // The window's button says the same.
        if (setup == "streaming")
            QCOMPARE(
                answering([&] { QMetaObject::invokeMethod(&w, "on_btnUploadMapToCam_clicked"); }),
                boxes);
    }

    // Writes that fail on the way: the clear, the block (the previous map goes back), the
    // switch.
    void uploadFails_data()
    {
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<int>("skip");  // port writes that pass before the failures
        QTest::addColumn<int>("count"); // failing port writes
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("previous"); // the camera keeps the previous map
        QTest::addColumn<bool>("on");
        // SIM-U3V-0005 refuses the clear with "Protected map" by itself, so no fault is injected
        // and no first map is uploaded.
        QTest::newRow("clear fails")
            << QByteArray("SIM-U3V-0005") << 0 << 0 << " Clear map failed         : Protected map"
            << true << false;
        // The clear passes and the block write fails once. The write-back of the previous map then
        // succeeds.
        QTest::newRow("block write fails")
            << QByteArray("SIM-U3V-0001") << 1 << 1
            << " Upload Defect Pixel Map :  Upload Failed\nThe camera's previous map was written "
               "back."
            << true << false;
        // Two failures in a row: the block write and then the write-back, which leaves the
        // camera's map empty.
        QTest::newRow("block write and write-back fail")
            << QByteArray("SIM-U3V-0001") << 1 << 2
            << " Upload Defect Pixel Map :  Upload Failed\nThe camera's previous map could not be "
               "written back: the camera's map is empty."
            << false << false;
        // The clear and the block pass, and the third write, the switch, fails. The three new
        // words stay in the camera.
        QTest::newRow("switching on fails")
            << QByteArray("SIM-U3V-0001") << 2 << 1
            << " Upload Defect Pixel Map : The map was uploaded, but the correction could not be "
               "switched on."
            << false << false;
    }
    void uploadFails()
    {
        QFETCH(QByteArray, camera);
        QFETCH(int, skip);
        QFETCH(int, count);
        QFETCH(QString, box);
        QFETCH(bool, previous);
        QFETCH(bool, on);
        if (!SimProducers::built("U3V"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        Rig rig("U3V", camera.constData(), false);
        QVERIFY(rig.ok());
        ZrCDefectPixelCorrection &w = *rig.window;
        QVERIFY(w.SelectDefectPixelCorrectionMap(1));
        QTemporaryDir dir;
        QVector<uint32_t> first;
        // For the other cameras a two-entry map is uploaded first and switched off. That is the
        // previous map a failed upload should restore.
        if (camera != "SIM-U3V-0005") {
            QVERIFY(rig.import(writeText(dir, "first.txt", "1;2;0\n3;4;0\n")));
            QVERIFY(w.upload_defpix_map());
            first = rig.cameraWords();
            QCOMPARE(first.size(), 2);
            QVERIFY(w.setPixelsCorrectionControlEnabel(false));
        }
        QVERIFY(rig.import(writeText(dir, "second.txt", "50;60;0\n70;80;0\n90;10;0\n")));
        // Injects count failures of GCWritePort with -1010, after skip writes that pass.
        if (count)
            QCOMPARE(rig.camera.control.failCall("GCWritePort", -1010, skip, count), 0);
        QSignalSpy progress(&w, &ZrCDefectPixelCorrection::actionViewerUpdateProcessBar);
        QCOMPARE(answering([&] { QVERIFY(!w.upload_defpix_map()); }), QStringList{box});
        rig.camera.control.clearFaults();
        // Faults are cleared before reading back, so the read itself cannot fail.
        if (previous)
            QCOMPARE(rig.cameraWords(), first);
        else if (count == 2)
            QCOMPARE(rig.cameraWords(), QVector<uint32_t>());
        else
            QCOMPARE(rig.cameraWords().size(), 3);
        // Whatever progress was reported, none of it may end with the done flag.
        QVERIFY(progress.isEmpty() || progress.last().at(0) == false);
        bool enabled = true;
        w.getPixelsCorrectionControlEnabel(&enabled);
        QCOMPARE(enabled, on);
    }

    // A camera without a readable maximum: generation, import and download fail, saying so.
    void maximumUnreadable()
    {
        if (!SimProducers::built("U3V"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        // This simulated camera gives no readable largest map size.
        Rig rig("U3V", "SIM-U3V-0004", false);
        QVERIFY(rig.ok());
        ZrCDefectPixelCorrection &w = *rig.window;
        QTemporaryDir dir;
        addItems(w, 1, {save(dir, "d.bmp", withPixels(64, 48, 8, {{5, 5}}, 120))});
        const QString why = QStringLiteral(
            "The camera's largest defect map size cannot be read; the map was not changed.");
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral("Generate Map: ") + why);
        QVERIFY(!child<QPushButton>(w, "btnUploadMapToCam")->isEnabled());
        const QString file = writeText(dir, "map.txt", "1;2;0\n");
        QCOMPARE(answering([&] { QVERIFY(!rig.window->LoadMap()); }, 1, file),
                 QStringList{QStringLiteral("Import Map: ") + why});
        QCOMPARE(answering([&] { QVERIFY(!w.download_defpix_map()); }),
                 QStringList{QStringLiteral("Download Map: ") + why});
        // None of the three refusals created a map.
        QVERIFY(!w.defectMap().exists());
    }

    void importBeyondMaximum()
    {
        if (!SimProducers::built("U3V"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        Rig rig("U3V", "SIM-U3V-0003", false);
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        // Five lines, with 1;1 repeated: four distinct entries for a maximum of 3.
        const QString file = writeText(dir, "map.txt", "1;1;0\n5;5;0\n1;1;0\n9;9;0\n20;20;0\n");
        QCOMPARE(answering([&] { QVERIFY(rig.window->LoadMap()); }, 1, file),
                 QStringList{"Import Map: The resulting number of defect pixels:  4 the maximmum "
                             "allowed is:  3"});
        // The import still succeeds: the first three distinct entries are kept and the box gives
        // the total of 4.
        QCOMPARE(positions(rig.window->defectMap()), (Positions{{1, 1}, {5, 5}, {9, 9}}));
    }

    // A camera's largest map above 2^20 entries is no answer to trust: generation, import
    // and download refuse it and leave the map as it was; 2^20 itself is taken.
    void mapSizeCap_data()
    {
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<bool>("taken");
        // 2^20 = 1048576 is taken. One more is refused.
        QTest::newRow("2^20") << QByteArray("SIM-CAP-AT") << true;
        QTest::newRow("2^20 + 1") << QByteArray("SIM-CAP-BEYOND") << false;
    }
    void mapSizeCap()
    {
        QFETCH(QByteArray, camera);
        QFETCH(bool, taken);
        if (!SimProducers::built("U3V"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        // The cameras come from the process's own producer copy in capFolder.
        Rig rig("U3V", camera.constData(), false, capFolder());
        QVERIFY(rig.ok());
        ZrCDefectPixelCorrection &w = *rig.window;
        QTemporaryDir dir;
        addItems(w, 1, {save(dir, "d.bmp", withPixels(64, 48, 8, {{5, 5}}, 120))});
        const QString why = QStringLiteral("The camera reports a largest defect map of 1048577 "
                                           "entries, more than 1048576; the map was not changed.");
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 taken ? QStringLiteral("Generate Map: Map successfully generated ")
                       : QStringLiteral("Generate Map: ") + why);
        QCOMPARE(child<QPushButton>(w, "btnUploadMapToCam")->isEnabled(), taken);
        QCOMPARE(positions(w.defectMap()), taken ? Positions({{5, 5}}) : Positions());
        const QString file = writeText(dir, "map.txt", "1;2;0\n");
        QCOMPARE(answering([&] { QCOMPARE(w.LoadMap(), taken); }, 1, file),
                 taken ? QStringList() : QStringList{QStringLiteral("Import Map: ") + why});
        QCOMPARE(positions(w.defectMap()), taken ? Positions({{1, 2}}) : Positions());
        QCOMPARE(answering([&] { QCOMPARE(w.download_defpix_map(), taken); }),
                 taken ? QStringList() : QStringList{QStringLiteral("Download Map: ") + why});
        QCOMPARE(w.defectMap().exists(), taken);
        // At the cap, the camera's value is taken as the map's maximum unchanged.
        if (taken)
            QCOMPARE(w.defectMap().maximum(), 1u << 20);
    }

    // An entry that the upload would leave out is refused at import, naming its line, and
    // the map stays as it was. On revision 4 the patterns give the codes first: the inner
    // pixel of a 5 x 3 cluster fits none and keeps code 0, which the camera does not take.
    void importRefusesWhatCannotBeSent_data()
    {
        QTest::addColumn<QByteArray>("tlType");
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("refusedLine"); // 0: imported
        QTest::addColumn<QString>("refusedText");
        // Writes each cell of a block, left to right and then top to bottom, starting at (10, 20)
        // with code 0.
        const auto block = [](int width, int height) {
            QByteArray text;
            for (int y = 20; y < 20 + height; ++y)
                for (int x = 10; x < 10 + width; ++x)
                    text += QByteArray::number(x) + ';' + QByteArray::number(y) + ";0\n";
            return text;
        };
        QTest::newRow("revision 4, 5 x 3 block of code 0")
            << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << block(5, 3) << 8 << "12;21;0";
        QTest::newRow("revision 4, 5 x 2 block of code 0")
            << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << block(5, 2) << 0 << QString();
        QTest::newRow("revision 4, code -1") << QByteArray("U3V") << QByteArray("SIM-U3V-0001")
                                             << QByteArray("1;1;-1\n") << 1 << "1;1;-1";
        QTest::newRow("revision 3, code -1") << QByteArray("GEV") << QByteArray("SIM-GEV-0001")
                                             << QByteArray("5;5;0\n1;1;-1\n") << 2 << "1;1;-1";
        // The word of this entry would end the map in the camera.
        QTest::newRow("revision 3, the end-of-map word")
            << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << QByteArray("65535;65535;0\n") << 1
            << "65535;65535;0";
    }
    void importRefusesWhatCannotBeSent()
    {
        QFETCH(QByteArray, tlType);
        QFETCH(QByteArray, camera);
        QFETCH(QByteArray, text);
        QFETCH(int, refusedLine);
        QFETCH(QString, refusedText);
        if (!SimProducers::built(tlType.constData()))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        Rig rig(tlType.constData(), camera.constData(), false);
        QVERIFY(rig.ok());
        ZrCDefectPixelCorrection &w = *rig.window;
        QTemporaryDir dir;
        // A first map of one entry. A refusal must leave exactly this map.
        QVERIFY(rig.import(writeText(dir, "earlier.txt", "40;30;0\n")));
        const QString file = writeText(dir, "map.txt", text);
        // LoadMap succeeds only where no line is refused. Either way one Ok is queued, and it is
        // left unused when nothing is shown.
        const QStringList boxes =
            answering([&] { QCOMPARE(w.LoadMap(), refusedLine == 0); }, 1, file);
        if (refusedLine == 0) {
            QCOMPARE(boxes, QStringList());
            // Every line became one entry, and each entry must encode for this revision.
            QCOMPARE(w.defectMap().count(), text.count('\n'));
            uint32_t word = 0;
            for (const DefectEntry &e : w.defectMap().entries())
                QVERIFY(ZrCDefectMap::encode(e, w.revision(), false, &word));
            return;
        }
        QCOMPARE(boxes.size(), 1);
        const QString start =
            QStringLiteral("Import Map: Line %1 of map.txt cannot be imported:\n%2\n")
                .arg(refusedLine)
                .arg(refusedText);
        QVERIFY2(boxes.first().startsWith(start), qPrintable(boxes.first()));
        QVERIFY2(boxes.first().endsWith(QStringLiteral("The map was not changed.")),
                 qPrintable(boxes.first()));
        // The earlier map is kept in full after the refusal.
        QCOMPARE(positions(w.defectMap()), (Positions{{40, 30}}));
    }

    // A refused file leaves the map as it was; a "#" line ends the import.
    void importFiles()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        Rig rig("GEV", "SIM-GEV-0001", false);
        QVERIFY(rig.ok());
        ZrCDefectPixelCorrection &w = *rig.window;
        QTemporaryDir dir;
        QVERIFY(rig.import(writeText(dir, "good.txt", "1;2;0\n3;4;1\n")));
        // A successful import remembers its folder as an absolute path.
        const QString folder = QFileInfo(dir.path()).absoluteFilePath();
        QCOMPARE(
            ZrCSettings::getInstance()
                .Get(QStringLiteral("Directory"), QStringLiteral("PDCSettingsFileDir"), QVariant())
                .toString(),
            folder);
        // A bad line mid-file, a negative x, and code 99 on revision 3. Each names its line and
        // leaves the first map as it was.
        for (const QByteArray &bad :
             {QByteArray("5;5;0\nabc;3;0\n"), QByteArray("-1;3;0\n"), QByteArray("2;2;99\n")}) {
            const QString path = writeText(dir, "bad.txt", bad);
            const QStringList boxes = answering([&] { QVERIFY(!rig.window->LoadMap()); }, 1, path);
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.first().startsWith("Import Map: Line ")
                         && boxes.first().contains(" of bad.txt cannot be imported:"),
                     qPrintable(boxes.first()));
            QCOMPARE(positions(w.defectMap()), (Positions{{1, 2}, {3, 4}}));
        }
        QTemporaryDir other;
        // A file cut short by "#" makes LoadMap return false. The entries before "#" still replace
        // the map.
        QVERIFY(!rig.import(writeText(other, "ended.txt", "7;7;0\n8;8;0\n#\n9;9;0\n")));
        QCOMPARE(positions(w.defectMap()), (Positions{{7, 7}, {8, 8}}));
        // That import came from another folder, yet the remembered folder is still the first one.
        QCOMPARE(
            ZrCSettings::getInstance()
                .Get(QStringLiteral("Directory"), QStringLiteral("PDCSettingsFileDir"), QVariant())
                .toString(),
            folder);
        // A cancelled dialog changes nothing.
        DialogAnswerer::instance().cancelFileDialog();
        // The cancelled dialog makes LoadMap return false and the map keeps its two entries.
        QVERIFY(!w.LoadMap());
        QCOMPARE(w.defectMap().count(), 2);
    }

    void saveMap()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        Rig rig("GEV", "SIM-GEV-0001", false);
        QVERIFY(rig.ok());
        ZrCDefectPixelCorrection &w = *rig.window;
        QTemporaryDir dir;
        // Two hot pixels over a background of 8 give a map of two lone defects.
        addItems(w, 1, {save(dir, "d.bmp", withPixels(64, 48, 8, {{5, 5}, {40, 20}}, 120))});
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral("Generate Map: Map successfully generated "));
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        DialogAnswerer &answerer = DialogAnswerer::instance();
        answerer.answerFileDialog(path);
        answerer.answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(w, "btnSaveMapToFile")->click();
        QCOMPARE(answerer.messages(), QStringList{"Save Map: save to file  successful!"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // One "x;y;code" line per entry, in map order.
        QCOMPARE(file.readAll(), QByteArray("5;5;0\n40;20;0\n"));
        // A name typed without extension gets the filter's.
        answerer.clear();
        answerer.answerFileDialog(dir.filePath(QStringLiteral("typed")));
        answerer.answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(w, "btnSaveMapToFile")->click();
        QCOMPARE(answerer.messages(), QStringList{"Save Map: save to file  successful!"});
        QFile typed(dir.filePath(QStringLiteral("typed.txt")));
        QVERIFY(typed.open(QIODevice::ReadOnly));
        QCOMPARE(typed.readAll(), QByteArray("5;5;0\n40;20;0\n"));
        answerer.clear();
        // A cancelled save dialog is reported as a failed save.
        answerer.cancelFileDialog();
        answerer.answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(w, "btnSaveMapToFile")->click();
        QCOMPARE(answerer.messages(), QStringList{"Save Map: save to file failed!"});
        // No map makes an empty file.
        ZrCFeatureManager none(nullptr);
        // A window with no camera and no map still writes a file, and the file is empty.
        ZrCDefectPixelCorrection empty(&none, &none, QStringLiteral("Cam"), false);
        const QString emptyPath = dir.filePath(QStringLiteral("empty.txt"));
        answerer.answerFileDialog(emptyPath);
        QVERIFY(empty.SaveMap());
        QFile emptyFile(emptyPath);
        QVERIFY(emptyFile.open(QIODevice::ReadOnly));
        QCOMPARE(emptyFile.size(), 0);
    }

    // --- End to end ---

    // Dark and flat-field snapshots of a simulated camera give exactly its sensor's hot
    // and dead pixels; uploaded, they no longer stand out in the live image.
    void endToEnd_data()
    {
        QTest::addColumn<QByteArray>("tlType");
        QTest::addColumn<QByteArray>("camera");
        QTest::newRow("GigE Vision, revision 3") << QByteArray("GEV") << QByteArray("SIM-GEV-0001");
        QTest::newRow("USB3 Vision, revision 4") << QByteArray("U3V") << QByteArray("SIM-U3V-0001");
    }
    void endToEnd()
    {
        QFETCH(QByteArray, tlType);
        QFETCH(QByteArray, camera);
        if (!SimProducers::built(tlType.constData()))
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        // A stream on the simulated camera that takes snapshots to files and grabs live frames.
        SnapshotStream s(tlType.constData(), camera.constData());
        QVERIFY(s.ok());
        ZrCDefectPixelCorrection w(s.device.get(), s.remote.get(), QString::fromLatin1(camera),
                                   false);
        // Only U3V keeps the other endianness, as in Rig.
        w.setEndianess(tlType != "U3V");

        // The sensor's own defects: the factory map.
        QVERIFY(w.SelectDefectPixelCorrectionMap(0));
        // Downloading map 0 gives the factory map, which holds the sensor's known defects.
        QVERIFY(w.download_defpix_map());
        Positions factory = positions(w.defectMap());
        // At least six defects, so the comparison after generation covers several.
        QVERIFY(factory.size() >= 6);
        // Correction off, so the snapshots show the defects unchanged.
        QVERIFY(w.setPixelsCorrectionControlEnabel(false));

        QTemporaryDir dir;
        // Starts the stream at the given exposure and test pattern, then snaps four frames into
        // one set. No box may appear for any of them.
        const auto take = [&](int set, double exposure, const char *pattern) {
            QVERIFY(s.start(exposure, pattern));
            for (int i = 0; i < 4; ++i) {
                const QString path = dir.filePath(QStringLiteral("%1-%2.bmp").arg(set).arg(i));
                QVERIFY2(s.snap(path), qPrintable(path));
                QCOMPARE(answering([&] { QVERIFY(w.loadImagefromFile(path, set)); }),
                         QStringList());
            }
            // Acquisition stops before the next set starts.
            s.stream->StopAcquisition();
        };
        // Short exposure with the pattern off for the dark set. A long flat-field exposure for the
        // bright set follows.
        take(1, 10.0, "Off");
        take(2, 10000.0, "FlatField");
        QCOMPARE(w.params(1).count(), 4u);
        QCOMPARE(w.params(2).count(), 4u);
        QCOMPARE(w.imageSize(), QSize(640, 480));

        // Generating from both sets must give the factory map exactly, in the same order.
        QCOMPARE(pressAnswering(child<QPushButton>(w, "btnGenerateMap")),
                 QStringLiteral("Generate Map: Map successfully generated "));
        QCOMPARE(positions(w.defectMap()), factory);
        // Each stands out in the flat field without correction.
        const QImage bright = w.meanImage(2);
        for (const QPoint &p : factory) {
            const uchar *row = bright.constScanLine(p.y());
            // Without correction each defect differs from the average of its left and right
            // neighbours by more than 20.
            QVERIFY(std::abs(row[p.x()] - (row[p.x() - 1] + row[p.x() + 1]) / 2.0) > 20.0);
        }

        // Upload goes to the custom map 1, which afterwards is switched on.
        QVERIFY(w.SelectDefectPixelCorrectionMap(1));
        QCOMPARE(answering([&] { QVERIFY(w.upload_defpix_map()); }, 0), QStringList());
        bool on = false;
        w.getPixelsCorrectionControlEnabel(&on);
        QVERIFY(on);

        // A fresh live frame with the same flat-field exposure, now with the uploaded map in
        // force.
        QVERIFY(s.start(10000.0, "FlatField"));
        QVERIFY(s.next());
        QVERIFY(s.grab());
        for (const QPoint &p : factory) {
            const double neighbours = (s.at(p.x() - 1, p.y()) + s.at(p.x() + 1, p.y())) / 2.0;
            // Each corrected defect must now lie within 4 of its neighbours' average. A failure
            // names the position and both values.
            QVERIFY2(std::abs(s.at(p.x(), p.y()) - neighbours) <= 4.0,
                     qPrintable(QStringLiteral("(%1, %2): %3 beside %4")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(s.at(p.x(), p.y()))
                                    .arg(neighbours)));
        }
        // The stream stops before the window and the stream are destroyed.
        s.stream->StopAcquisition();
    }
};

// Runs the tests in this class with the project's own main.
LUMIVEX_TEST_MAIN(TestDefectPixels)
#include "tst_defectpixels.moc"
