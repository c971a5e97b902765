// The pixel histogram: counts of small frames of every format the viewer counts, areas
// of interest and Bayer cells, the worker's wake-ups and exits, the window's ranges,
// tables and statistics, and a window fed by a streaming simulated camera.

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcacqengine.h"
#include "histogram/zrcpixelextractionthread.h"
#include "histogram/zrcpixelhistogrammodel.h"
#include "histogram/zrcpixelhistogramplot.h"
#include "histogram/zrcpixelhistogramwidget.h"
#include "testsupport.h"
#include "viewercamera.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSpinBox>
#include <QTableView>
#include <pfnc.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Short names for the PFNC pixel format codes, typed quint64 so that they go into the data tables'
// quint64 columns and compare against the formats the worker reports.
constexpr quint64 Mono8 = pfnc::Mono8, Mono12 = pfnc::Mono12, Mono12Packed = pfnc::Mono12Packed,
                  Mono16 = pfnc::Mono16, BayerGR8 = pfnc::BayerGR8, BayerRG8 = pfnc::BayerRG8,
                  BayerGB8 = pfnc::BayerGB8, BayerBG8 = pfnc::BayerBG8, BayerRG12 = pfnc::BayerRG12,
                  BayerGR12Packed = pfnc::BayerGR12Packed, BayerBG12 = pfnc::BayerBG12,
                  BayerBG16 = pfnc::BayerBG16, BayerRG16 = pfnc::BayerRG16, Rgb8 = pfnc::RGB8;

// Pixel value -> count of one band.
typedef QMap<int, qulonglong> Bins;

// A display buffer of the consumer's kind holding `values` row by row: the display bytes
// for 8-bit grey, else the companion array (bytes for 8-bit Bayer, 16-bit words else).
ZrCAcqBuffer *displayBuffer(quint64 format, int width, int height, const QList<int> &values)
{
    // The caller owns the returned buffer: every test wraps it in a QScopedPointer or a unique_ptr
    // that outlives the worker counting it.
    auto *buffer = new ZrCAcqBuffer(ulong(width), ulong(height), format);
    const _ZR_BUFFER_INFO info = buffer->GetInfo();
    // Both areas are zeroed first, so pixels past the end of `values` read 0. An empty list gives
    // an all-zero frame: 640 x 480 of them is the 307200 zeros windowTables expects.
    std::memset(info.imageData, 0, info.imageSize);
    std::memset(info.companionData, 0, buffer->CompanionSize());
    // The effective pixel size and the colour test together choose where each value goes and how
    // wide it is written.
    const int bits = ZrCUtil::GetEffectivePixelSize(format);
    // Values are laid out row-major, so values[y * width + x] is pixel (x, y), the same indexing
    // countsMatchPlainCount uses for its plain count.
    for (int i = 0; i < values.size(); ++i) {
        // Three cases. 8-bit grey goes one byte per pixel into the display bytes, and 8-bit Bayer
        // one byte per pixel into the companion array. Every wider format, Bayer or grey, goes as
        // 16-bit words into the companion array, so a Mono12 value of 4096 is stored as is and
        // must be dropped by the worker.
        if (bits == 8 && !ZrCUtil::IsColoredFormat(format))
            static_cast<uchar *>(info.imageData)[i] = uchar(values[i]);
        else if (bits == 8)
            static_cast<uchar *>(info.companionData)[i] = uchar(values[i]);
        else
            static_cast<quint16 *>(info.companionData)[i] = quint16(values[i]);
    }
    // Only the two areas are touched here; the buffer's own size and format come from its
    // constructor.
    return buffer;
}

// What one emission of pixelCountReady carried, copied on the worker thread.
struct Result {
    // The area the worker reports having counted, which can differ from the one last asked for
    // when a request is refused or kept.
    QRect aoi;
    // The length of each emitted band array. Tests compare it with the format's maximum value plus
    // one, such as 256 for Mono8 or 4096 for 12-bit formats.
    int binCount = 0;
    // Copies of the arrays, taken inside the emission: the worker keeps and reuses its own arrays,
    // so only copies stay valid after the slot returns.
    std::vector<qulonglong> counts[3];
    // Which bands were emitted non-null. Grey formats give only band 0, and colour formats give
    // all three in red, green, blue order.
    bool has[3] = {false, false, false};

    // The band as value -> count, zero counts left out.
    Bins bins(int channel) const
    {
        // Index v of a band array is pixel value v, so counts {3, 0, 2} become {0: 3, 2: 2}.
        // Dropping zeros lets the expected Bins in the tables list only the values present.
        Bins out;
        for (size_t v = 0; v < counts[channel].size(); ++v)
            if (counts[channel][v])
                out.insert(int(v), counts[channel][v]);
        return out;
    }
};

// Collects the worker's results; a gate can hold the worker inside its first emission.
class Capture : public QObject
{
public:
    // With holdFirst the first emission blocks the worker until the test releases `gate`. This
    // lets a test act while the worker is known to be inside its count.
    explicit Capture(ZrCPixelExtractionThread &worker, bool holdFirst = false)
        : m_holdFirst(holdFirst)
    {
        // The direct connection runs the lambda on the worker's thread, during the emission, while
        // the raw count pointers still point at the worker's arrays.
        connect(
            &worker, &ZrCPixelExtractionThread::pixelCountReady, this,
            [this](QRect aoi, qulonglong *c0, qulonglong *c1, qulonglong *c2, int binCount) {
                Result result;
                result.aoi = aoi;
                result.binCount = binCount;
                // A null pointer for a band means the format has no such band, and it is recorded
                // as such in `has`.
                qulonglong *sources[3] = {c0, c1, c2};
                for (int c = 0; c < 3; ++c) {
                    result.has[c] = sources[c] != nullptr;
                    if (sources[c])
                        result.counts[c].assign(sources[c], sources[c] + binCount);
                }
                // `hold` is decided under the lock but acted on after the lock is released. If the
                // worker blocked on `gate` while holding the mutex, the test's size() and at()
                // calls would wait on it forever.
                bool hold = false;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_results.append(result);
                    // Only the first result can hold the worker, so later emissions, such as the
                    // one after the gate opens, run straight through.
                    hold = m_holdFirst && m_results.size() == 1;
                }
                if (hold) {
                    // The handshake: `entered` tells the waiting test that the worker is inside
                    // its emission, and `gate` keeps it there until the test releases it.
                    entered.release();
                    gate.acquire();
                }
            },
            Qt::DirectConnection);
    }

    // Read from the test's thread while the worker may be appending, hence the same mutex as the
    // append.
    int size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results.size();
    }
    // Returns a copy, so the caller's Result stays intact when later emissions append to the list.
    Result at(int i) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results.at(i);
    }

    // Both semaphores start at zero: `entered` is released once by the held emission, and `gate`
    // once by the test.
    QSemaphore entered, gate;

private:
    // Fixed at construction; the lambda only reads it.
    bool m_holdFirst;
    // Mutable so the const readers can lock it.
    mutable std::mutex m_mutex;
    QList<Result> m_results;
};

// A rectangle anchored at the origin, the area that covers a whole frame of that size.
QRect full(int width, int height) { return QRect(0, 0, width, height); }

// The window's parts, found by their object names.
struct WindowParts {
    // The two models are reached through their table views, so the tests read exactly what those
    // views show.
    explicit WindowParts(ZrCPixelHistogramWidget &window)
        : fullAoi(window.findChild<QCheckBox *>("chkFullAOI")),
          offsetX(window.findChild<QSpinBox *>("spinOffsetX")),
          offsetY(window.findChild<QSpinBox *>("spinOffsetY")),
          width(window.findChild<QSpinBox *>("spinWidth")),
          height(window.findChild<QSpinBox *>("spinHeight")),
          bins(window.findChild<QTableView *>("tableViewPixel")->model()),
          stats(window.findChild<QTableView *>("tableViewStat")->model()),
          plot(window.findChild<ZrCPixelHistogramPlot *>("graphView"))
    {}
    // The model answers AoiRole on an invalid index with the area of the last count it took. Tests
    // poll this with QTRY to wait until a count of a given area has arrived.
    QRect aoi() const
    {
        return bins->data(QModelIndex(), ZrCPixelHistogramModel::AoiRole).toRect();
    }
    // Columns as the tests use them: 0 is the band name, 1 the mean (read as a double), 2 the
    // count of the most frequent value, and 3 that value in hex, such as "0xFF".
    QString stat(int row, int column) const
    {
        return stats->data(stats->index(row, column)).toString();
    }
    // The horizontal headers of the bin table, for example "Pixel Value", "R", "G", "B" for Bayer
    // formats.
    QStringList binHeaders() const
    {
        QStringList out;
        for (int c = 0; c < bins->columnCount(); ++c)
            out << bins->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // Column 0 of each statistics row, giving one name per band, such as "Red", "Green", "Blue".
    QStringList bands() const
    {
        QStringList out;
        for (int r = 0; r < stats->rowCount(); ++r)
            out << stat(r, 0);
        return out;
    }

    // Unticking this box enables the four spin boxes below, and ticking it disables them again.
    QCheckBox *fullAoi;
    QSpinBox *offsetX, *offsetY, *width, *height;
    // `bins` has the pixel value in column 0 and a count column per band; `stats` has one row per
    // band.
    QAbstractItemModel *bins, *stats;
    ZrCPixelHistogramPlot *plot;
};

} // namespace

// Three groups of tests: the extraction worker alone, the bin and statistics models, and the whole
// window, including one fed by a simulated camera.
class TestHistogram : public QObject
{
    Q_OBJECT

private slots:
    // --- The worker's counts ---

    void counts_data()
    {
        QTest::addColumn<quint64>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QRect>("aoi");
        QTest::addColumn<int>("binCount");
        QTest::addColumn<Bins>("first"); // mono or red
        QTest::addColumn<Bins>("green");
        QTest::addColumn<Bins>("blue");
        // A 2 x 2 Bayer cell in row-major order: (0,0)=10, (1,0)=20, (0,1)=30, (1,1)=40. Each
        // BayerXY8 row below places these by its pattern's letters.
        const QList<int> cell = {10, 20, 30, 40};
        // Mono8 trace: 0 appears three times, 1 twice, 7 once and 255 twice among the eight
        // pixels.
        QTest::newRow("Mono8") << Mono8 << 4 << 2 << QList<int>{0, 1, 1, 255, 0, 0, 7, 255}
                               << full(4, 2) << 256 << Bins{{0, 3}, {1, 2}, {7, 1}, {255, 2}}
                               << Bins() << Bins();
        // Columns 1 and 2 of both rows: row 0 gives 1 and 1, row 1 gives 0 and 7.
        QTest::newRow("Mono8 inner area")
            << Mono8 << 4 << 2 << QList<int>{0, 1, 1, 255, 0, 0, 7, 255} << QRect(1, 0, 2, 2) << 256
            << Bins{{0, 1}, {1, 2}, {7, 1}} << Bins() << Bins();
        // Width 7 is odd. Row 0 gives five 5s and two 6s, row 1 gives 0 to 4 and two more 5s, so 5
        // is counted seven times.
        QTest::newRow("Mono8 rows of 7, repeated values")
            << Mono8 << 7 << 2 << QList<int>{5, 5, 5, 5, 5, 6, 6, 0, 1, 2, 3, 4, 5, 5} << full(7, 2)
            << 256 << Bins{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 7}, {6, 2}} << Bins()
            << Bins();
        // The area starts at x = 1 and reaches the last column, so value 0 in column 0 is left out
        // and 1 to 11 each appear once.
        QTest::newRow("Mono8 row of 11 from x = 1")
            << Mono8 << 12 << 1 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
            << QRect(1, 0, 11, 1) << 256 << Bins{{1, 1}, {2, 1}, {3, 1}, {4, 1},  {5, 1}, {6, 1},
                                                 {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}}
            << Bins() << Bins();
        // QList<int>(60, 200) is 60 copies of 200, one for each pixel of 20 x 3.
        QTest::newRow("Mono8 flat rows of 20")
            << Mono8 << 20 << 3 << QList<int>(60, 200) << full(20, 3) << 256 << Bins{{200, 60}}
            << Bins() << Bins();
        // Words above 4095 are dropped, not clamped: 4096 and 65535 add nothing, while 4095 and 0
        // are counted.
        QTest::newRow("Mono12 words, 4096 and above left out")
            << Mono12 << 2 << 2 << QList<int>{4095, 4096, 0, 65535} << full(2, 2) << 4096
            << Bins{{0, 1}, {4095, 1}} << Bins() << Bins();
        // The packed format's widened words are shifted right by four before counting: 0xFFF0
        // gives 4095, each 0x0010 gives 1, and 0 gives 0.
        QTest::newRow("Mono12Packed widened words")
            << Mono12Packed << 2 << 2 << QList<int>{0xFFF0, 0x0010, 0x0010, 0} << full(2, 2) << 4096
            << Bins{{0, 1}, {1, 2}, {4095, 1}} << Bins() << Bins();
        // 16-bit words use all 65536 bins, so 65535 is counted rather than dropped.
        QTest::newRow("Mono16") << Mono16 << 2 << 2 << QList<int>{65535, 0, 300, 300} << full(2, 2)
                                << 65536 << Bins{{0, 1}, {300, 2}, {65535, 1}} << Bins() << Bins();
        // RGGB: red at (0,0)=10, green at (1,0)=20 and (0,1)=30, blue at (1,1)=40.
        QTest::newRow("BayerRG8") << BayerRG8 << 2 << 2 << cell << full(2, 2) << 256
                                  << Bins{{10, 1}} << Bins{{20, 1}, {30, 1}} << Bins{{40, 1}};
        // GBRG: green 10 and 40, blue at (1,0)=20, red at (0,1)=30.
        QTest::newRow("BayerGB8") << BayerGB8 << 2 << 2 << cell << full(2, 2) << 256
                                  << Bins{{30, 1}} << Bins{{10, 1}, {40, 1}} << Bins{{20, 1}};
        // GRBG: green 10 and 40, red at (1,0)=20, blue at (0,1)=30.
        QTest::newRow("BayerGR8") << BayerGR8 << 2 << 2 << cell << full(2, 2) << 256
                                  << Bins{{20, 1}} << Bins{{10, 1}, {40, 1}} << Bins{{30, 1}};
        // BGGR: blue at (0,0)=10, green 20 and 30, red at (1,1)=40.
        QTest::newRow("BayerBG8") << BayerBG8 << 2 << 2 << cell << full(2, 2) << 256
                                  << Bins{{40, 1}} << Bins{{20, 1}, {30, 1}} << Bins{{10, 1}};
        // Row 0 holds 1 2 3 4 and row 1 holds 5 6 7 8.
        const QList<int> twoRows = {1, 2, 3, 4, 5, 6, 7, 8};
        // The colour comes from the pixel's position in the image, not in the area. Column 1 holds
        // green 2 in row 0 and blue 6 in row 1, so red is empty.
        QTest::newRow("BayerRG8 area from x = 1")
            << BayerRG8 << 4 << 2 << twoRows << QRect(1, 0, 1, 2) << 256 << Bins() << Bins{{2, 1}}
            << Bins{{6, 1}};
        // Columns 1 to 3: row 0 gives G 2, R 3, G 4, and row 1 gives B 6, G 7, B 8.
        QTest::newRow("BayerRG8 area of odd width")
            << BayerRG8 << 4 << 2 << twoRows << QRect(1, 0, 3, 2) << 256 << Bins{{3, 1}}
            << Bins{{2, 1}, {4, 1}, {7, 1}} << Bins{{6, 1}, {8, 1}};
        // Row 1 alone alternates G and B: G 5 and 7, B 6 and 8. No red pixel lies in it.
        QTest::newRow("BayerRG8 area from y = 1")
            << BayerRG8 << 4 << 2 << twoRows << QRect(0, 1, 4, 1) << 256 << Bins()
            << Bins{{5, 1}, {7, 1}} << Bins{{6, 1}, {8, 1}};
        // RGGB with 12-bit words: red 100 and blue 7 are counted, green 4095 is counted, and green
        // 4096 is dropped.
        QTest::newRow("BayerRG12 words")
            << BayerRG12 << 2 << 2 << QList<int>{100, 4095, 4096, 7} << full(2, 2) << 4096
            << Bins{{100, 1}} << Bins{{4095, 1}} << Bins{{7, 1}};
        // GRBG with widened words: green 0x0010 gives 1 and 0x0020 gives 2, red 0xFFF0 gives 4095,
        // and blue 0x0640 gives 100.
        QTest::newRow("BayerGR12Packed widened words")
            << BayerGR12Packed << 2 << 2 << QList<int>{0x0010, 0xFFF0, 0x0640, 0x0020} << full(2, 2)
            << 4096 << Bins{{4095, 1}} << Bins{{1, 1}, {2, 1}} << Bins{{100, 1}};
        // BGGR at 16 bits: blue 1000, green 2000 and 3000, red 65535.
        QTest::newRow("BayerBG16")
            << BayerBG16 << 2 << 2 << QList<int>{1000, 2000, 3000, 65535} << full(2, 2) << 65536
            << Bins{{65535, 1}} << Bins{{2000, 1}, {3000, 1}} << Bins{{1000, 1}};
    }
    void counts()
    {
        QFETCH(quint64, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<int>, values);
        QFETCH(QRect, aoi);
        QFETCH(int, binCount);
        QFETCH(Bins, first);
        QFETCH(Bins, green);
        QFETCH(Bins, blue);
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(format, width, height, values));
        ZrCPixelExtractionThread worker;
        Capture capture(worker);
        // A second start while the worker runs returns false, so a worker cannot be started twice.
        QVERIFY(worker.start(QThread::InheritPriority));
        QVERIFY(!worker.start(QThread::InheritPriority));
        // The count happens on the worker's thread, so the result is waited for rather than
        // expected at once.
        worker.submit(frame.data(), aoi);
        QTRY_COMPARE(capture.size(), 1);
        const Result result = capture.at(0);
        QCOMPARE(result.aoi, aoi);
        QCOMPARE(result.binCount, binCount);
        QCOMPARE(result.bins(0), first);
        // For grey formats bands 1 and 2 must be emitted as null pointers, not as empty arrays.
        const bool colour = ZrCUtil::IsColoredFormat(format);
        QCOMPARE(result.has[1], colour);
        QCOMPARE(result.has[2], colour);
        if (colour) {
            QCOMPARE(result.bins(1), green);
            QCOMPARE(result.bins(2), blue);
        }
    }

    // A frame of seeded noise of odd width and height against a plain count, pixel by
    // pixel: areas starting on odd rows and columns, of odd and even widths, narrower
    // than a row's unrolled steps, one column; words above the maximum are left out.
    void countsMatchPlainCount_data()
    {
        QTest::addColumn<quint64>("format");
        QTest::addColumn<QString>("cell"); // colours at (0,0), (1,0), (0,1), (1,1); grey: empty
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("largest"); // the largest value written
        QTest::addColumn<QRect>("aoi");
        // `shift` is how far each word is shifted right before counting, `max` is the largest
        // value kept, and `largest` is the top of the random range. For Mono12, 4200 puts words
        // above 4095 in the frame so that dropping them is exercised.
        const struct {
            const char *name;
            quint64 format;
            const char *cell;
            int shift, max, largest;
        } sources[] = {
            {"Mono8", Mono8, "", 0, 255, 255},
            {"Mono12", Mono12, "", 0, 4095, 4200},
            {"Mono12Packed", Mono12Packed, "", 4, 4095, 65535},
            {"BayerGB8", BayerGB8, "GBRG", 0, 255, 255},
            {"BayerBG12", BayerBG12, "BGGR", 0, 4095, 4200},
            {"BayerGR12Packed", BayerGR12Packed, "GRBG", 4, 4095, 65535},
            {"BayerRG16", BayerRG16, "RGGB", 0, 65535, 65535},
        };
        // Each area fits the 37 x 9 frame; most start on odd coordinates or have odd widths.
        const struct {
            const char *name;
            QRect aoi;
        } areas[] = {
            {"full 37 x 9", full(37, 9)},
            {"odd corner, odd size", QRect(1, 1, 35, 7)},
            {"odd column, width 7", QRect(3, 2, 7, 5)},
            {"one column at an odd corner", QRect(5, 3, 1, 5)},
        };
        // Every source with every area, giving 7 x 4 = 28 rows named "source, area".
        for (const auto &source : sources)
            for (const auto &area : areas)
                QTest::addRow("%s, %s", source.name, area.name)
                    << source.format << QString::fromLatin1(source.cell) << source.shift
                    << source.max << source.largest << area.aoi;
    }
    void countsMatchPlainCount()
    {
        QFETCH(quint64, format);
        QFETCH(QString, cell);
        QFETCH(int, shift);
        QFETCH(int, max);
        QFETCH(int, largest);
        QFETCH(QRect, aoi);
        // Odd in both directions, so no dimension is a multiple of a Bayer cell.
        constexpr int width = 37, height = 9;
        // Seeded by the format code, so each format's frame is the same on every run and a failure
        // repeats.
        QRandomGenerator random{quint32(format)};
        QList<int> values;
        // bounded(largest + 1) draws from 0 to largest inclusive.
        for (int i = 0; i < width * height; ++i)
            values << int(random.bounded(largest + 1));
        Bins expected[3];
        // QRect's right() and bottom() are inclusive, so x runs over left() to left() + width() -
        // 1.
        for (int y = aoi.top(); y <= aoi.bottom(); ++y) {
            for (int x = aoi.left(); x <= aoi.right(); ++x) {
                // Mono12Packed and BayerGR12Packed shift by 4, so a word of 0x0640 counts as 100.
                const int value = values[y * width + x] >> shift;
                // Values above the maximum are skipped, matching the worker dropping them. For
                // Mono12, 4100 is not counted.
                if (value > max)
                    continue;
                // (y % 2) * 2 + x % 2 indexes the cell letters in the order (0,0), (1,0), (0,1),
                // (1,1), and the letter's place in "RGB" gives the band. For BayerGB8 ("GBRG"),
                // pixel (1,1) picks letter 3, 'G', which is band 1.
                const int channel = cell.isEmpty()
                    ? 0
                    : int(QStringLiteral("RGB").indexOf(cell[(y % 2) * 2 + x % 2]));
                ++expected[channel][value];
            }
        }
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(format, width, height, values));
        ZrCPixelExtractionThread worker;
        Capture capture(worker);
        QVERIFY(worker.start(QThread::InheritPriority));
        worker.submit(frame.data(), aoi);
        QTRY_COMPARE(capture.size(), 1);
        const Result result = capture.at(0);
        // The bin count is the format's maximum plus one: 256 for 8 bits, 4096 for 12, 65536 for
        // 16.
        QCOMPARE(result.binCount, max + 1);
        // Grey formats compare band 0 only, since bands 1 and 2 are not emitted.
        for (int channel = 0; channel < (cell.isEmpty() ? 1 : 3); ++channel)
            QCOMPARE(result.bins(channel), expected[channel]);
    }

    // Requests that cannot be counted give no result; the next good one is counted.
    void refused_data()
    {
        QTest::addColumn<quint64>("format");
        QTest::addColumn<QRect>("aoi");
        QTest::addColumn<bool>("withFrame");
        // QRect(QPoint(0,0), QPoint(4,1)) has right() 4, but the frame of width 4 has columns 0 to
        // 3.
        QTest::newRow("area one past the last column")
            << Mono8 << QRect(QPoint(0, 0), QPoint(4, 1)) << true;
        // bottom() 2 on a frame of two rows, 0 and 1.
        QTest::newRow("area one past the last row")
            << BayerRG8 << QRect(QPoint(0, 0), QPoint(3, 2)) << true;
        QTest::newRow("area left of the image") << Mono8 << QRect(-1, 0, 2, 2) << true;
        // right() 1 lies left of left() 2, so the width is 0.
        QTest::newRow("inverted area") << Mono8 << QRect(QPoint(2, 0), QPoint(1, 1)) << true;
        // A null area given to a worker that has never had an area leaves it nothing to count.
        QTest::newRow("null area of a fresh worker") << Mono8 << QRect() << true;
        // An area alone asks for a recount of the last frame, and this worker has had none.
        QTest::newRow("no frame yet") << Mono8 << QRect(0, 0, 2, 2) << false;
        // RGB8 is not among the formats the worker counts.
        QTest::newRow("format without a count") << Rgb8 << QRect(0, 0, 2, 2) << true;
    }
    void refused()
    {
        QFETCH(quint64, format);
        QFETCH(QRect, aoi);
        QFETCH(bool, withFrame);
        // Every refused case uses a 4 x 2 frame, the size the areas above are measured against.
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(format, 4, 2, {}));
        // Only the first two pixels are 9, so the 1 x 1 area at the origin must give exactly {9:
        // 1}.
        QScopedPointer<ZrCAcqBuffer> good(displayBuffer(Mono8, 4, 2, {9, 9}));
        ZrCPixelExtractionThread worker;
        Capture capture(worker);
        QVERIFY(worker.start(QThread::InheritPriority));
        if (withFrame)
            worker.submit(frame.data(), aoi);
        else
            worker.submit(aoi);
        // The absence of a result cannot be polled for, so the test waits a fixed time and then
        // checks that nothing came.
        QTest::qWait(100);
        QCOMPARE(capture.size(), 0);
        // The good request after a refusal shows the worker went on waiting for work rather than
        // ending.
        worker.submit(good.data(), QRect(0, 0, 1, 1));
        QTRY_COMPARE(capture.size(), 1);
        QCOMPARE(capture.at(0).bins(0), (Bins{{9, 1}}));
    }

    // An invalid area with a frame keeps the worker's area; an area alone replaces it and
    // counts the last frame again (as after the acquisition stopped).
    void areaKeptAndRecounted()
    {
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(Mono8, 4, 1, {1, 2, 3, 4}));
        QScopedPointer<ZrCAcqBuffer> next(displayBuffer(Mono8, 4, 1, {5, 6, 7, 8}));
        ZrCPixelExtractionThread worker;
        Capture capture(worker);
        QVERIFY(worker.start(QThread::InheritPriority));
        // Columns 2 and 3 of the first frame are counted, giving 3 and 4.
        worker.submit(frame.data(), QRect(2, 0, 2, 1));
        QTRY_COMPARE(capture.size(), 1);
        // A null area with a new frame keeps (2, 0, 2, 1), so the next frame gives 7 and 8.
        worker.submit(next.data(), QRect());
        QTRY_COMPARE(capture.size(), 2);
        QCOMPARE(capture.at(1).bins(0), (Bins{{7, 1}, {8, 1}}));
        // An area alone replaces the kept one and recounts `next`, the last frame given, whose
        // pixel (0,0) is 5.
        worker.submit(QRect(0, 0, 1, 1));
        QTRY_COMPARE(capture.size(), 3);
        QCOMPARE(capture.at(2).bins(0), (Bins{{5, 1}}));
    }

    // Mono8 then Mono16 then BayerRG8: each pass has the bins of its own format.
    void formatChangesResizeTheArrays()
    {
        QScopedPointer<ZrCAcqBuffer> mono8(displayBuffer(Mono8, 2, 1, {1, 255}));
        QScopedPointer<ZrCAcqBuffer> mono16(displayBuffer(Mono16, 2, 1, {1, 65535}));
        QScopedPointer<ZrCAcqBuffer> bayer(displayBuffer(BayerRG8, 2, 2, {1, 2, 3, 4}));
        ZrCPixelExtractionThread worker;
        Capture capture(worker);
        QVERIFY(worker.start(QThread::InheritPriority));
        worker.submit(mono8.data(), full(2, 1));
        QTRY_COMPARE(capture.size(), 1);
        worker.submit(mono16.data(), full(2, 1));
        QTRY_COMPARE(capture.size(), 2);
        worker.submit(bayer.data(), full(2, 2));
        QTRY_COMPARE(capture.size(), 3);
        // The bin count follows each frame's format: 256, then 65536, then back to 256.
        QCOMPARE(capture.at(0).binCount, 256);
        QCOMPARE(capture.at(1).binCount, 65536);
        QCOMPARE(capture.at(1).bins(0), (Bins{{1, 1}, {65535, 1}}));
        QCOMPARE(capture.at(2).binCount, 256);
        // Blue is the RGGB pixel at (1,1), which holds 4.
        QCOMPARE(capture.at(2).bins(2), (Bins{{4, 1}}));
    }

    // A request given while the worker counts (held inside its emission) is counted next.
    void wakeDuringCountIsCounted_data()
    {
        QTest::addColumn<bool>("newFrame");
        QTest::newRow("the next frame") << true;
        QTest::newRow("a new area of the same frame") << false;
    }
    void wakeDuringCountIsCounted()
    {
        QFETCH(bool, newFrame);
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(Mono8, 2, 1, {1, 2}));
        QScopedPointer<ZrCAcqBuffer> last(displayBuffer(Mono8, 2, 1, {3, 4}));
        ZrCPixelExtractionThread worker;
        // The first emission holds the worker, so the second request is made while it is still
        // busy with the first.
        Capture capture(worker, true);
        QVERIFY(worker.start(QThread::InheritPriority));
        worker.submit(frame.data(), full(2, 1));
        // Waits up to five seconds for the worker to be inside its emission before the second
        // request is made.
        QVERIFY(capture.entered.tryAcquire(1, 5000));
        if (newFrame)
            worker.submit(last.data(), QRect());
        else
            worker.submit(QRect(1, 0, 1, 1));
        // Releasing the gate lets the worker finish the first emission. It must then see the
        // pending request rather than go back to sleep.
        capture.gate.release();
        QTRY_COMPARE(capture.size(), 2);
        // A new frame counts {3, 4}. A new area of the first frame, (1, 0, 1, 1), counts pixel 2
        // alone.
        QCOMPARE(capture.at(1).bins(0), (newFrame ? Bins{{3, 1}, {4, 1}} : Bins{{2, 1}}));
    }

    // The worker counts a frame as it was when it took it: the consumer, which refills
    // the buffer under its lock, never changes it halfway through a count.
    void frameHeldForTheWholeCount()
    {
        const int width = 1000, height = 1000;
        // One million pixels, all zero at first, so a count made while the frame was half refilled
        // would show two values.
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(Mono8, width, height, {}));
        ZrCPixelExtractionThread worker;
        Capture capture(worker);
        QVERIFY(worker.start(QThread::InheritPriority));
        const qulonglong pixels = qulonglong(width) * height;
        for (int round = 0; round < 20; ++round) {
            // Each round asks for a count and then refills the frame at once, so the refill and
            // the count compete for the buffer.
            worker.submit(frame.data(), full(width, height));
            // Refill as the consumer does, racing the count.
            std::thread consumer([&] {
                // ZrCAcqBuffer is used with std::lock_guard, so it has lock() and unlock(). The
                // refill holds that lock the whole time it writes.
                std::lock_guard<ZrCAcqBuffer> lock(*frame);
                const _ZR_BUFFER_INFO info = frame->GetInfo();
                // The fill byte is round + 1, from 1 to 20, so each refill differs from the one
                // before.
                std::memset(info.imageData, (round + 1) & 0xFF, info.imageSize);
            });
            // Joined before waiting, so at most one refill is running at a time.
            consumer.join();
            // At least one new result per round, since each round submits once.
            QTRY_VERIFY(capture.size() >= round + 1);
        }
        for (int i = 0; i < capture.size(); ++i) {
            const Bins bins = capture.at(i).bins(0);
            QCOMPARE(bins.size(), 1); // one value: never half old, half new
            // One value holding every pixel, 1000 x 1000 = 1000000.
            QCOMPARE(bins.first(), pixels);
        }
    }

    // A display buffer reshaped between the request and the count is counted as it is
    // now, or refused when the area no longer fits.
    void frameReshapedBeforeTheCount_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<quint64>("format");
        QTest::addColumn<int>("binCount"); // 0: refused
        QTest::newRow("smaller") << 2 << Mono8 << 0;
        QTest::newRow("Mono16 of the same size") << 4 << Mono16 << 65536;
    }
    void frameReshapedBeforeTheCount()
    {
        QFETCH(int, width);
        QFETCH(quint64, format);
        QFETCH(int, binCount);
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(Mono8, 4, 2, {}));
        ZrCPixelExtractionThread worker;
        Capture capture(worker);
        QVERIFY(worker.start(QThread::InheritPriority));
        {
            // The buffer's lock is held over the request and the reshape, so the worker blocks on
            // the lock and sees only the reshaped buffer.
            std::lock_guard<ZrCAcqBuffer> lock(*frame);
            worker.submit(frame.data(), full(4, 2));
            // The pause gives the worker time to reach the buffer's lock before the reshape.
            QThread::msleep(50); // the worker waits for the buffer
            // Width 2 leaves the 4 x 2 area too wide. Mono16 at the same size keeps the area but
            // changes the bin count.
            frame->Reshape(ulong(width), 2, format);
            const _ZR_BUFFER_INFO info = frame->GetInfo();
            // Reshaping may give new areas, so both are zeroed again: the Mono16 case then counts
            // eight zero words.
            std::memset(info.companionData, 0, frame->CompanionSize());
            std::memset(info.imageData, 0, info.imageSize);
        }
        // A bin count of 0 in the table marks a refusal, so no result may arrive.
        if (binCount == 0) {
            QTest::qWait(100);
            QCOMPARE(capture.size(), 0);
        } else {
            QTRY_COMPARE(capture.size(), 1);
            QCOMPARE(capture.at(0).binCount, binCount);
            // All eight pixels of the 4 x 2 frame are 0, counted in 65536 bins.
            QCOMPARE(capture.at(0).bins(0), (Bins{{0, 8}}));
        }
    }

    // Whenever an exit is asked for, the worker ends: waiting, counting, held in its
    // emission, or about to wait; no count follows the request.
    void exitAtAnyMoment()
    {
        // One frame shared by all rounds, outliving every worker made in the loop.
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(Mono8, 64, 64, {}));
        auto *random = QRandomGenerator::global();
        // Each round makes zero to two requests and, on two rounds out of three, pauses up to 300
        // microseconds. The exit request therefore lands while the worker waits, counts or is
        // about to wait.
        for (int round = 0; round < 300; ++round) {
            ZrCPixelExtractionThread worker;
            QVERIFY(worker.start(QThread::InheritPriority));
            for (int i = random->bounded(3); i > 0; --i)
                worker.submit(frame.data(), full(64, 64));
            if (round % 3)
                QThread::usleep(random->bounded(300));
            worker.requestExit();
            // The round number goes into the failure message, to tell which timing hung.
            QVERIFY2(worker.wait(5000), qPrintable(QString::number(round)));
        }
    }
    void exitWhileHeldEndsWithoutAnotherCount()
    {
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(Mono8, 2, 1, {1, 2}));
        // On the heap, so that it can be deleted only after wait() has shown it ended.
        auto *worker = new ZrCPixelExtractionThread();
        Capture capture(*worker, true);
        QVERIFY(worker->start(QThread::InheritPriority));
        worker->submit(frame.data(), full(2, 1));
        QVERIFY(capture.entered.tryAcquire(1, 5000));
        // A second request is queued while the first emission is held, and the exit is asked for
        // before the gate opens.
        worker->submit(frame.data(), full(2, 1));
        worker->requestExit();
        capture.gate.release();
        // wait() returning true shows the run ended within five seconds, without counting the
        // queued request.
        QVERIFY(worker->wait(5000));
        QCOMPARE(capture.size(), 1);
        delete worker;
    }
    void destroyedWhileWaiting()
    {
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(Mono8, 2, 1, {1, 2}));
        auto *worker = new ZrCPixelExtractionThread();
        Capture capture(*worker);
        QVERIFY(worker->start(QThread::InheritPriority));
        worker->submit(frame.data(), full(2, 1));
        // After its first count the worker is waiting for more work when it is deleted.
        QTRY_COMPARE(capture.size(), 1);
        QElapsedTimer timer;
        timer.start();
        // Deleting a waiting worker must end its thread promptly: the destructor has to return
        // within two seconds.
        delete worker;
        QVERIFY(timer.elapsed() < 2000);
        // Ending the thread must not produce another count.
        QCOMPARE(capture.size(), 1);
    }

    // --- The bin model ---

    // Counts of a smaller format than the model's (a format change under way) are copied
    // as far as they go, never read past their end; the rest reads 0.
    void modelCopiesNoMoreThanTheWorkerHolds()
    {
        ZrCPixelHistogramModel model;
        // Setting the format through the header role sizes the model, here to 65536 rows for
        // Mono16.
        model.setHeaderData(0, Qt::Horizontal, qulonglong(Mono16),
                            ZrCPixelHistogramModel::PixelFormatRole);
        QCOMPARE(model.rowCount(), 65536);
        // Only 256 counts are given, with 7 in the last one, while the model has 65536 rows.
        std::vector<qulonglong> counts(256, 0);
        counts[255] = 7;
        ZrCPixelHistogramData result;
        result.aoi = QRect(0, 0, 7, 1);
        result.counts0 = counts.data();
        result.binCount = 256;
        // Counts arrive through setData on an invalid index with the histogram role, which is how
        // the worker hands them over.
        QVERIFY(model.setData(QModelIndex(), QVariant::fromValue(result),
                              ZrCPixelHistogramModel::HistogramDataRole));
        // Column 1 holds the first band's counts, so row 255 shows the 7.
        QCOMPARE(model.data(model.index(255, 1)).toULongLong(), 7ull);
        // Row 256 lies past the 256 counts given and reads 0.
        QCOMPARE(model.data(model.index(256, 1)).toULongLong(), 0ull);
        // The area travels with the counts and is read back through the same role the window tests
        // poll.
        QCOMPARE(model.data(QModelIndex(), ZrCPixelHistogramModel::AoiRole).toRect(),
                 QRect(0, 0, 7, 1));
        // Counts given under any other role are refused.
        QVERIFY(!model.setData(QModelIndex(), QVariant::fromValue(result), Qt::EditRole));
    }

    // A format change resets the model: views see the new row and column counts.
    void modelFormatChangeResets()
    {
        ZrCPixelHistogramModel model;
        // The tester checks the model's consistency on every signal it emits from here on.
        QAbstractItemModelTester tester(&model);
        // A model with no format has one row and one column.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 1);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        // BayerRG12 gives 4096 rows and four columns: the pixel value plus R, G and B.
        QVERIFY(model.setHeaderData(0, Qt::Horizontal, qulonglong(BayerRG12),
                                    ZrCPixelHistogramModel::PixelFormatRole));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(header.size(), 1);
        QCOMPARE(model.rowCount(), 4096);
        QCOMPARE(model.columnCount(), 4);
        // Setting the same format again still returns true, but emits no reset.
        QVERIFY(model.setHeaderData(0, Qt::Horizontal, qulonglong(BayerRG12),
                                    ZrCPixelHistogramModel::PixelFormatRole));
        QCOMPARE(reset.size(), 1); // unchanged format: nothing
        // Only the format role is taken on headers; DisplayRole is refused.
        QVERIFY(!model.setHeaderData(0, Qt::Horizontal, qulonglong(Mono8), Qt::DisplayRole));
        // Column 0 holds the row's pixel value, so row 3 reads 3.
        QCOMPARE(model.data(model.index(3, 0)).toUInt(), 3u);
        QCOMPARE(model.data(model.index(3, 2), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignCenter));
    }

    // The statistics have a row per band of the format shown, none without a format; Qt's
    // model checks watch each change.
    void statModelFollowsTheFormat()
    {
        ZrCPixelHistogramStatModel model;
        QAbstractItemModelTester tester(&model);
        QCOMPARE(model.rowCount(), 0);
        // Pairs of a format and the rows it should give. Format 0 stands for no format and empties
        // the model.
        const QList<QPair<quint64, int>> steps = {{Mono8, 1}, {BayerRG8, 3}, {0, 0}, {Mono12, 1}};
        // Structured bindings unpack each QPair into format and rows.
        for (const auto &[format, rows] : steps) {
            QVERIFY(model.setHeaderData(0, Qt::Vertical, qulonglong(format),
                                        ZrCPixelHistogramModel::PixelFormatRole));
            QCOMPARE(model.rowCount(), rows);
        }
    }

    // The worker's copies and the GUI thread's reads and format changes, at once.
    void modelCopiesWhileTheFormatChanges()
    {
        ZrCPixelHistogramModel model;
        std::atomic<bool> stop{false};
        std::atomic<int> copies{0};
        // The copying thread alternates 256 counts of 1 with 65536 counts of 2, so any sampled
        // cell reads 0, 1 or 2.
        std::thread worker([&] {
            std::vector<qulonglong> small(256, 1), large(65536, 2);
            for (int i = 0; !stop; ++i) {
                ZrCPixelHistogramData result;
                std::vector<qulonglong> &counts = (i % 2) ? small : large;
                // One array serves all three bands, so colour formats read from it too.
                result.counts0 = result.counts1 = result.counts2 = counts.data();
                result.binCount = int(counts.size());
                model.setData(QModelIndex(), QVariant::fromValue(result),
                              ZrCPixelHistogramModel::HistogramDataRole);
                ++copies;
            }
        });
        // The rounds start once the worker copies, and go on until both sides have had
        // their share of them: on a busy machine either may wait long for a processor.
        QDeadlineTimer deadline(60000);
        // The rounds wait for the first copy, so that they overlap with copying.
        while (copies == 0 && !deadline.hasExpired())
            std::this_thread::yield();
        // Copies are counted from this point, so the 200 required overlap the rounds.
        const int copiesBefore = copies;
        const quint64 formats[] = {Mono8, BayerRG16, Mono16, BayerRG8, Mono12};
        qulonglong seen = 0;
        int round = 0;
        // The loop goes on until there are 200 rounds, 200 more copies and a non-zero read, unless
        // the deadline ends it first.
        for (; round < 200 || copies < copiesBefore + 200 || seen == 0; ++round) {
            if (deadline.hasExpired())
                break;
            // The formats cycle through 256, 65536 and 4096 rows, with one and three bands,
            // changing the row count under the copier.
            model.setHeaderData(0, Qt::Horizontal, qulonglong(formats[round % 5]),
                                ZrCPixelHistogramModel::PixelFormatRole);
            // Every 97th row of the first band column is sampled, enough to touch all parts of
            // even the largest table.
            for (int row = 0; row < model.rowCount(); row += 97)
                seen += model.data(model.index(row, 1)).toULongLong();
        }
        stop = true;
        worker.join();
        // The copy count in the message shows how far the worker got if the deadline ended the
        // loop.
        QVERIFY2(copies >= copiesBefore + 200,
                 qPrintable(QStringLiteral("%1 copies in %2 rounds").arg(copies.load()).arg(round)));
        QVERIFY(seen > 0);
    }

    // --- The window ---

    void windowTables_data()
    {
        QTest::addColumn<quint64>("format");
        QTest::addColumn<qulonglong>("bitDepth");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("bands");
        // Mono8 gives 256 rows, and both the bin header and the band are named after the format.
        QTest::newRow("Mono8") << Mono8 << 8ull << 256 << QStringList{"Pixel Value", "Mono8"}
                               << QStringList{"Mono8"};
        // A bit depth of 12 narrows Mono16 to 4096 rows, and it is shown as Mono12.
        QTest::newRow("Mono16 at 12 bits")
            << Mono16 << 12ull << 4096 << QStringList{"Pixel Value", "Mono12"}
            << QStringList{"Mono12"};
        QTest::newRow("Mono16 at 16 bits")
            << Mono16 << 16ull << 65536 << QStringList{"Pixel Value", "Mono16"}
            << QStringList{"Mono16"};
        // A bit depth of 0 keeps the format's own range of 65536 rows.
        QTest::newRow("Mono16, bit depth unknown")
            << Mono16 << 0ull << 65536 << QStringList{"Pixel Value", "Mono16"}
            << QStringList{"Mono16"};
        QTest::newRow("Mono12Packed")
            << Mono12Packed << 12ull << 4096 << QStringList{"Pixel Value", "Mono12Packed"}
            << QStringList{"Mono12Packed"};
        // At 10 bits BayerRG16 gives 1024 rows; the bin columns are R, G, B and the bands Red,
        // Green, Blue.
        QTest::newRow("BayerRG16 at 10 bits")
            << BayerRG16 << 10ull << 1024 << QStringList{"Pixel Value", "R", "G", "B"}
            << QStringList{"Red", "Green", "Blue"};
    }
    void windowTables()
    {
        QFETCH(quint64, format);
        QFETCH(qulonglong, bitDepth);
        QFETCH(int, rows);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, bands);
        // All pixels are 0, at the size the spin box ranges are checked against.
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(format, 640, 480, {}));
        ZrCPixelHistogramWidget window(QStringLiteral("SIM-1"));
        // The title carries the name given to the window's constructor.
        QCOMPARE(window.windowTitle(), QStringLiteral("Pixel Histogram (SIM-1)"));
        WindowParts parts(window);
        QAbstractItemModelTester binsTester(parts.bins);
        QAbstractItemModelTester statsTester(parts.stats);
        // Update takes the display buffer and the bit depth, which together set the rows, headers
        // and bands.
        window.Update(frame.data(), bitDepth);
        QCOMPARE(parts.bins->rowCount(), rows);
        QCOMPARE(parts.binHeaders(), headers);
        QCOMPARE(parts.bands(), bands);
        // The spin boxes are bounded by the frame: sizes from 1 up to its width and height, and
        // offsets up to the same values.
        QCOMPARE(parts.width->minimum(), 1);
        QCOMPARE(parts.width->maximum(), 640);
        QCOMPARE(parts.offsetX->minimum(), 0);
        QCOMPARE(parts.offsetX->maximum(), 640);
        QCOMPARE(parts.height->maximum(), 480);
        QCOMPARE(parts.offsetY->maximum(), 480);
        // The x axis spans the pixel values and cannot be dragged beyond an eighth more.
        QCOMPARE(parts.plot->xAxis->range().lower, 0.0);
        // The x axis spans 0 to the largest value, such as 255 for Mono8.
        QCOMPARE(parts.plot->xAxis->range().upper, double(rows - 1));
        // The upper end is clamped to an eighth past the values: with 256 rows, 1.5 x 256 becomes
        // 256 x 1.125 - 1 = 287.
        parts.plot->xAxis->setRange(rows - 200, rows * 1.5);
        QCOMPARE(parts.plot->xAxis->range().upper, rows * 1.125 - 1);
        // A range starting below 0 is moved up to 0 with its width of 150 kept, so it ends at 150.
        parts.plot->xAxis->setRange(-50, 100);
        QCOMPARE(parts.plot->xAxis->range().lower, 0.0);
        QCOMPARE(parts.plot->xAxis->range().upper, 150.0);
        // One graph per band: one for grey formats and three for Bayer formats.
        QCOMPARE(parts.plot->graphCount(), bands.size());
        // Waiting for the full area shows the first count of this frame has arrived.
        QTRY_COMPARE(parts.aoi(), full(640, 480));
        // All pixels 0: the first band holds all of them, or a quarter for Bayer.
        QTRY_COMPARE(parts.stat(0, 2), QString::number(bands.size() == 1 ? 307200 : 76800));
        // Column 2 of the first row holds 640 x 480 = 307200 zeros for grey, or a quarter of that,
        // 76800, for red in RGGB. The mode column then reads 0 in hex.
        QCOMPARE(parts.stat(0, 3), QStringLiteral("0x0"));
    }

    void windowStatistics_data()
    {
        QTest::addColumn<quint64>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QRect>("aoi"); // null: the full area
        QTest::addColumn<QList<double>>("means");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<QStringList>("modeCounts");
        // 2 and 4 are counted twice each, and the mode reads 0x2: the tie goes to the lower value.
        // The mean is (2 + 2 + 4 + 4) / 4 = 3.
        QTest::newRow("Mono8 2, 2, 4, 4")
            << Mono8 << 2 << 2 << QList<int>{2, 2, 4, 4} << QRect() << QList<double>{3.0}
            << QStringList{"0x2"} << QStringList{"2"};
        // Modes are shown in upper-case hex, so 255 reads 0xFF.
        QTest::newRow("Mono8 255")
            << Mono8 << 2 << 1 << QList<int>{255, 255} << QRect() << QList<double>{255.0}
            << QStringList{"0xFF"} << QStringList{"2"};
        // Each band over its own pixels: a quarter, a half and a quarter of the area.
        QTest::newRow("BayerRG8 bands")
            << BayerRG8 << 4 << 2 << QList<int>{10, 20, 12, 22, 30, 40, 30, 40} << QRect()
            << QList<double>{11.0, 25.5, 40.0} << QStringList{"0xA", "0x1E", "0x28"}
            << QStringList{"1", "2", "2"};
        // A 1 x 1 area holds only the red pixel 10, so green and blue have no pixels and read 0.
        QTest::newRow("BayerRG8, one pixel: empty bands read 0")
            << BayerRG8 << 4 << 2 << QList<int>{10, 20, 12, 22, 30, 40, 30, 40} << QRect(0, 0, 1, 1)
            << QList<double>{10.0, 0.0, 0.0} << QStringList{"0xA", "0x0", "0x0"}
            << QStringList{"1", "0", "0"};
    }
    void windowStatistics()
    {
        QFETCH(quint64, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<int>, values);
        QFETCH(QRect, aoi);
        QFETCH(QList<double>, means);
        QFETCH(QStringList, modes);
        QFETCH(QStringList, modeCounts);
        QScopedPointer<ZrCAcqBuffer> frame(displayBuffer(format, width, height, values));
        ZrCPixelHistogramWidget window(QStringLiteral("SIM-1"));
        WindowParts parts(window);
        // All these frames are 8-bit, so a bit depth of 8 keeps 256 rows.
        window.Update(frame.data(), 8);
        QRect expected = full(width, height);
        // A non-null area is typed in the way a user would: untick Full AOI, then set the four
        // boxes.
        if (!aoi.isNull()) {
            parts.fullAoi->setChecked(false);
            parts.offsetX->setValue(aoi.x());
            parts.offsetY->setValue(aoi.y());
            parts.width->setValue(aoi.width());
            parts.height->setValue(aoi.height());
            expected = aoi;
        }
        // Wait for the count of the expected area, so the statistics read below belong to it.
        QTRY_COMPARE(parts.aoi(), expected);
        for (int band = 0; band < means.size(); ++band) {
            // Polling the mode column waits for that band's statistics; the mean and count then
            // come from the same update.
            QTRY_COMPARE(parts.stat(band, 3), modes.at(band));
            QCOMPARE(parts.stats->data(parts.stats->index(band, 1)).toDouble(), means.at(band));
            QCOMPARE(parts.stat(band, 2), modeCounts.at(band));
        }
        // The graphs hold the counts; the y axis reaches the largest.
        const double highest = modeCounts.last().toDouble();
        // The last band's mode count is its largest count, and the y axis must reach at least
        // that.
        QVERIFY(parts.plot->yAxis->range().upper >= highest);
        // The first graph has one point per bin row, zeros included.
        QCOMPARE(parts.plot->graph(0)->data()->size(), parts.bins->rowCount());
    }

    // The user's area persists from frame to frame of one kind; a new format resets the
    // ranges and, with "Full AOI", the area. The check box switches between the two.
    void windowArea()
    {
        QScopedPointer<ZrCAcqBuffer> first(displayBuffer(Mono8, 64, 32, {}));
        QScopedPointer<ZrCAcqBuffer> second(displayBuffer(Mono8, 64, 32, {}));
        QScopedPointer<ZrCAcqBuffer> wide(displayBuffer(Mono16, 64, 32, {}));
        ZrCPixelHistogramWidget window(QStringLiteral("SIM-1"));
        WindowParts parts(window);
        // Before any frame the offset box is disabled, because Full AOI starts ticked.
        QVERIFY(!parts.offsetX->isEnabled());
        window.Update(first.data(), 8);
        QTRY_COMPARE(parts.aoi(), full(64, 32));
        parts.fullAoi->setChecked(false);
        QVERIFY(parts.offsetX->isEnabled() && parts.height->isEnabled());
        // Unticking counts the area the boxes hold at once, which is still the whole frame.
        QTRY_COMPARE(parts.aoi(), QRect(0, 0, 64, 32)); // the spin boxes at once
        parts.offsetX->setValue(8);
        parts.width->setValue(16);
        // Offset 8 and width 16 with the full height.
        QTRY_COMPARE(parts.aoi(), QRect(8, 0, 16, 32));
        window.Update(second.data(), 8);
        // The wait gives the second frame time to be counted, and the area must still be the
        // user's.
        QTest::qWait(50);
        QTRY_COMPARE(parts.aoi(), QRect(8, 0, 16, 32));
        // An area reaching beyond the image is refused: the last result stays.
        parts.offsetX->setValue(60);
        // Offset 60 plus width 16 reaches column 76 of a 64-wide frame, so the worker refuses it
        // and the last area stays.
        QTest::qWait(100);
        QCOMPARE(parts.aoi(), QRect(8, 0, 16, 32));
        parts.offsetX->setValue(8);
        // Ticking Full AOI disables the boxes and counts the whole frame again.
        parts.fullAoi->setChecked(true);
        QVERIFY(!parts.offsetX->isEnabled());
        QTRY_COMPARE(parts.aoi(), full(64, 32));
        // A new format gives 65536 rows at 16 bits, with the area still the whole frame.
        window.Update(wide.data(), 16);
        QCOMPARE(parts.bins->rowCount(), 65536);
        QTRY_COMPARE(parts.aoi(), full(64, 32));
    }

    // The area boxes start at the frame's size, and follow a new size while "Full AOI" is
    // ticked: unticking it measures the whole frame.
    void windowAreaStartsAtTheFrame_data()
    {
        QTest::addColumn<QList<QSize>>("sizes"); // frames, in order
        QTest::newRow("5 MP") << QList<QSize>{{2448, 2048}};
        QTest::newRow("the form's 640 x 480") << QList<QSize>{{640, 480}};
        QTest::newRow("smaller than the form") << QList<QSize>{{64, 32}};
        QTest::newRow("small, then 5 MP") << QList<QSize>{{64, 32}, {2448, 2048}};
        QTest::newRow("5 MP, then small") << QList<QSize>{{2448, 2048}, {64, 32}};
    }
    void windowAreaStartsAtTheFrame()
    {
        QFETCH(QList<QSize>, sizes);
        // The frames outlive the window, whose worker may still count the last one.
        std::vector<std::unique_ptr<ZrCAcqBuffer>> frames;
        // One frame per listed size, fed in order.
        for (const QSize &size : sizes)
            frames.emplace_back(displayBuffer(Mono8, size.width(), size.height(), {}));
        const QSize last = sizes.last();
        // One more frame of the last size, fed after the user narrows the area.
        frames.emplace_back(displayBuffer(Mono8, last.width(), last.height(), {}));
        ZrCPixelHistogramWidget window(QStringLiteral("SIM-1"));
        WindowParts parts(window);
        for (int i = 0; i < sizes.size(); ++i)
            window.Update(frames[size_t(i)].get(), 8);
        QCOMPARE(parts.offsetX->value(), 0);
        QCOMPARE(parts.offsetY->value(), 0);
        // The boxes follow the last frame's size, shrinking from 2448 x 2048 to 64 x 32 or growing
        // the other way.
        QCOMPARE(parts.width->value(), last.width());
        QCOMPARE(parts.height->value(), last.height());
        QTRY_COMPARE(parts.aoi(), full(last.width(), last.height()));
        parts.fullAoi->setChecked(false);
        QTRY_COMPARE(parts.aoi(), full(last.width(), last.height()));
        // The user's area then stays for frames of the same kind.
        parts.width->setValue(16);
        // Width 16 at the full height of the last frame.
        QTRY_COMPARE(parts.aoi(), QRect(0, 0, 16, last.height()));
        // A frame of the same size and format keeps the user's area and the box's value.
        window.Update(frames.back().get(), 8);
        QTRY_COMPARE(parts.aoi(), QRect(0, 0, 16, last.height()));
        QCOMPARE(parts.width->value(), 16);
    }

    // --- A streaming camera ---

    // The display buffers of a streaming camera, as the camera window hands them on,
    // through a stop and a start; then the window is closed while frames keep coming.
    void streamingFeed_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<quint64>("format");
        QTest::addColumn<int>("bands");
        QTest::newRow("mono") << QByteArray("SIM-GEV-0001") << Mono8 << 1;
        QTest::newRow("Bayer 8") << QByteArray("SIM-GEV-0002") << BayerRG8 << 3;
        QTest::newRow("Bayer 12") << QByteArray("SIM-GEV-0002") << BayerRG12 << 3;
    }
    void streamingFeed()
    {
        // Without the simulated producers the test is skipped rather than failed.
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        QFETCH(QByteArray, device);
        QFETCH(quint64, format);
        QFETCH(int, bands);
        DataStreamRig rig(device.constData(), 100.0, 0, 0, format);
        QVERIFY(rig.ok());
        // A QPointer becomes null once the window is deleted, which is how its closing is checked.
        QPointer<ZrCPixelHistogramWidget> window = new ZrCPixelHistogramWidget(device);
        window->show();
        WindowParts parts(*window);
        // Counted on the window's thread through the connection's context, so results are advanced
        // by the GUI event loop.
        int results = 0;
        connect(parts.bins, &QAbstractItemModel::dataChanged, window, [&] { ++results; });
        // Every count is checked as the worker hands it over: it emits on its own thread
        // right after the model took the count and takes no other until the receivers
        // return, so the model then holds that one count whole. Read on the test's thread,
        // the cells could mix the last two counts of frames that differ.
        std::mutex countsLock;
        // Guarded by countsLock, because the checker below runs on the worker's thread while the
        // test reads the totals.
        int countsChecked = 0;
        QStringList wrongCounts;
        connect(
            parts.bins, &QAbstractItemModel::dataChanged, parts.bins,
            [&] {
                // Only emissions from another thread are checked, the worker's hand-overs; changes
                // made on the test's thread are skipped.
                if (QThread::currentThread() == thread())
                    return;
                // The counts of every band column are summed, skipping column 0, the pixel values.
                qulonglong counted = 0;
                for (int row = 0; row < parts.bins->rowCount(); ++row)
                    for (int column = 1; column < parts.bins->columnCount(); ++column)
                        counted += parts.bins->data(parts.bins->index(row, column)).toULongLong();
                const QRect area = parts.aoi();
                std::lock_guard<std::mutex> lock(countsLock);
                ++countsChecked;
                // Every pixel of the area falls in exactly one band, so the total must equal width
                // x height.
                if (counted != qulonglong(area.width()) * qulonglong(area.height()))
                    wrongCounts << QStringLiteral("%1 counted in %2 x %3")
                                       .arg(counted)
                                       .arg(area.width())
                                       .arg(area.height());
            },
            Qt::DirectConnection);
        int frames = 0;
        // Frames come in through the context object `window`, so once it is deleted this lambda no
        // longer runs, even while frames keep coming.
        connect(rig.stream, &ZrCCameraDataStream::imageReady, window, [&](ZrCAcqBufferPtr frame) {
            if (!frame)
                return;
            ++frames;
            // The display buffer is what the window counts, as the camera window hands it on.
            window->Update(frame->GetDisplayBuffer(), 8);
        });
        // Two runs with a stop between them, each waiting for more than five new results within
        // ten seconds.
        for (int run = 0; run < 2; ++run) {
            QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
            QVERIFY(rig.stream->Continue());
            const int seen = results;
            QTRY_VERIFY_WITH_TIMEOUT(results > seen + 5, 10000);
            rig.stream->StopAcquisition();
        }
        // After the runs the table has the stream format's maximum value plus one rows.
        QCOMPARE(parts.bins->rowCount(), ZrCUtil::GetMaxPixelValue(format) + 1);
        QCOMPARE(parts.stats->rowCount(), bands);
        const QRect area = parts.aoi();
        // Full AOI is left ticked, so the area starts at the origin.
        QCOMPARE(area.topLeft(), QPoint(0, 0));
        QVERIFY(area.width() > 0 && area.height() > 0);
        // Every pixel of the area is counted once, in one band, in every count.
        {
            // Taken under the same lock the checker uses, so a hand-over still under way cannot
            // change the totals mid-read.
            std::lock_guard<std::mutex> lock(countsLock);
            QVERIFY(countsChecked > 0);
            QVERIFY2(wrongCounts.isEmpty(), qPrintable(wrongCounts.join(QStringLiteral(", "))));
        }

        // A third run, so that the window is closed while frames are arriving.
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        const int seen = frames;
        QTRY_VERIFY_WITH_TIMEOUT(frames > seen + 3, 10000);
        window->close();
        // Closing must lead to the window's deletion, which nulls the pointer.
        QTRY_VERIFY(window.isNull());
        // Frames that come after the deletion must reach nothing that was deleted.
        QTest::qWait(100);
        rig.stream->StopAcquisition();
    }

    // Set LUMIVEX_SHOW_HISTOGRAM=seconds to look at the window over the colour chart.
    void showOverColourChart()
    {
        // A missing or non-numeric variable reads as 0, and the test is skipped.
        const int seconds = qEnvironmentVariableIntValue("LUMIVEX_SHOW_HISTOGRAM");
        if (seconds <= 0)
            QSKIP("set LUMIVEX_SHOW_HISTOGRAM to look at the window");
        DataStreamRig rig("SIM-GEV-0002", 30.0, 0, 0, BayerRG8);
        QVERIFY(rig.ok());
        ZrCPixelHistogramWidget window(QStringLiteral("SIM-GEV-0002"));
        window.show();
        // Each frame's display buffer is shown as an 8-bit Bayer histogram.
        connect(rig.stream, &ZrCCameraDataStream::imageReady, &window, [&](ZrCAcqBufferPtr frame) {
            if (frame)
                window.Update(frame->GetDisplayBuffer(), 8);
        });
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        // The window stays up for the requested number of seconds while frames come in.
        QTest::qWait(seconds * 1000);
        rig.stream->StopAcquisition();
    }
};

LUMIVEX_TEST_MAIN(TestHistogram)
#include "tst_histogram.moc"
