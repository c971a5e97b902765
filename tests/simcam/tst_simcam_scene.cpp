// The simulated sensor's scene and in-camera processing, checked on decoded frames.

#include "processing.h"
#include "testsupport.h"

#include <algorithm>
#include <cmath>

using namespace simcam;

namespace {

// Decoded frame that the checks read instead of the raw bytes. samples is filled by decode()
// below, and format must be set before channels(), maxValue() or at() are called, since they
// dereference it without a check.
struct Frame {
    const PixelFormatInfo *format = nullptr;
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> samples; // one per pixel, three per pixel for RGB8

    // The Rgb24 layout interleaves three samples per pixel. Every other layout keeps one sample
    // per pixel, and at() relies on this count to pick its indexing.
    int channels() const { return format->layout == Layout::Rgb24 ? 3 : 1; }
    // Full scale from the format's bit depth: 8 bits gives 255, 12 bits gives 4095, 16 bits gives
    // 65535.
    int maxValue() const { return (1 << format->bits) - 1; }
    // The sample of channel c at (x, y), or -1 where the sensor has no such photosite.
    int at(uint32_t x, uint32_t y, Channel c) const
    {
        // For RGB, the channel's integer value selects one of the three interleaved samples. So
        // Channel(c) must line up with the column order of kChartColours.
        if (channels() == 3)
            return samples[(size_t(y) * width + x) * 3 + int(c)];
        // On a Bayer mosaic each photosite holds one channel, and asking for any other returns -1.
        // Mono formats are not Bayer, so they return their single sample for every channel; that
        // is why mono checks can ask for Green.
        if (format->bayer && format->channelAt(x, y) != c)
            return -1;
        return samples[size_t(y) * width + x];
    }
    // Mean of channel c over a rectangle, in 8-bit grey levels.
    double mean8(const Rect &r, Channel c) const
    {
        double sum = 0;
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                const int v = at(uint32_t(x), uint32_t(y), c);
                if (v >= 0) {
                    sum += v;
                    ++n;
                }
            }
        // Scales to 8-bit levels. For example, a 12-bit mean of 2048 becomes 2048 * 255 / 4095 ≈
        // 127.5. If no sample in the rectangle carries channel c, the result is -1, which no
        // tolerance check accepts.
        return n ? sum / n * 255.0 / maxValue() : -1.0;
    }
};

// Reads a frame back from its wire layout, independently of the packer.
Frame decode(uint32_t code, uint32_t w, uint32_t h, const std::vector<uint8_t> &bytes)
{
    Frame f;
    // The format pointer is used unchecked by every later step, so code must name a format that
    // pixelFormatInfo knows.
    f.format = pixelFormatInfo(code);
    f.width = w;
    f.height = h;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x; // pixel number; packed samples run on across rows
            switch (f.format->layout) {
            case Layout::Byte:
                // Byte layout: one byte is one sample.
                f.samples.push_back(bytes[i]);
                break;
            case Layout::Rgb24:
                for (int c = 0; c < 3; ++c)
                    f.samples.push_back(bytes[3 * i + c]);
                break;
            case Layout::Word:
                // Word layout is read low byte first, so bytes 0x34, 0x12 give 0x1234.
                f.samples.push_back(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
                break;
            case Layout::Packed12: {
                // Two samples share three bytes, and pixel i lives in group i / 2. For bytes AB 9C
                // DE, the even pixel is 0xABC (first byte high, low nibble of the middle byte low)
                // and the odd pixel is 0xDE9. Because i counts across rows, odd widths pair the
                // last pixel of one row with the first pixel of the next.
                const uint8_t *p = bytes.data() + (i / 2) * 3;
                f.samples.push_back(i % 2 == 0 ? uint16_t(p[0] << 4 | (p[1] & 0xF))
                                               : uint16_t(p[2] << 4 | (p[1] >> 4)));
                break;
            }
            }
        }
    }
    return f;
}

// Renderer, processing settings and request bundled together. Tests change settings or request
// fields between grab() calls, and each grab renders with whatever is set at that moment.
struct Camera {
    FrameRenderer renderer;
    ProcessingSettings settings;
    FrameRequest request;

    Camera(uint32_t w, uint32_t h, uint32_t format)
    {
        request.width = w;
        request.height = h;
        request.pixelFormat = format;
        // Starting at the reference exposure makes the default frame the relative exposure 1.0
        // that exposureAndGainScale multiplies.
        request.exposureUs = settings.referenceExposureUs;
    }
    Frame grab()
    {
        // The buffer is sized exactly by frameBytes. Any shorter byte count from render aborts the
        // whole test run through qFatal rather than failing one check.
        std::vector<uint8_t> bytes(frameBytes(request.pixelFormat, request.width, request.height));
        const size_t n = renderer.render(request, settings, bytes.data(), bytes.size());
        if (n != bytes.size())
            qFatal("render returned %zu of %zu bytes", n, bytes.size());
        // frameIndex advances only after rendering. The first grab is therefore the index the test
        // set, and each later grab is the next one.
        ++request.frameIndex;
        return decode(request.pixelFormat, request.width, request.height, bytes);
    }
    // The scene's geometry (chart, patches, defects, vignetting, moving element) is what every
    // expectation below is measured against.
    const Scene &scene() const { return *renderer.scene(); }
};

// The middle half of a rectangle.
Rect inner(const Rect &r) { return {r.x + r.w / 4, r.y + r.h / 4, r.w / 2, r.h / 2}; }

// The weights sum to 256, so a grey patch keeps its level: (100, 100, 100) gives 100 * 256 / 256 =
// 100.
double expectedMono(int patch)
{
    const uint8_t *c = kChartColours[patch];
    return (c[0] * 77 + c[1] * 150 + c[2] * 29) / 256.0;
}

} // namespace

// Each check slot pairs with a _data slot whose rows QTest runs one at a time.
class TestSimScene : public QObject
{
    Q_OBJECT

private slots:
    void chartHasProfileColours_data();
    void chartHasProfileColours();
    void exposureAndGainScale_data();
    void exposureAndGainScale();
    void lookUpTable_data();
    void lookUpTable();
    void colourTransformation();
    void defectCorrection_data();
    void defectCorrection();
    void shadingCorrectionFlattensVignetting_data();
    void shadingCorrectionFlattensVignetting();
    void packedEqualsUnpacked_data();
    void packedEqualsUnpacked();
    void liveAndFlatScenes();
    void rampHasKnownValues_data();
    void rampHasKnownValues();
    void refusesUnknownFormatAndShortBuffer();
};

void TestSimScene::chartHasProfileColours_data()
{
    QTest::addColumn<quint32>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("RGB8") << quint32(pfnc::RGB8) << 240 << 180;
    QTest::newRow("BayerRG8") << quint32(pfnc::BayerRG8) << 240 << 180;
    QTest::newRow("BayerGB12Packed") << quint32(pfnc::BayerGB12Packed) << 300 << 200;
    // Odd width and height put the last row and column at the other Bayer phase.
    QTest::newRow("BayerBG16 odd size") << quint32(pfnc::BayerBG16) << 301 << 203;
    QTest::newRow("Mono8") << quint32(pfnc::Mono8) << 240 << 180;
    QTest::newRow("Mono12") << quint32(pfnc::Mono12) << 640 << 480;
}

void TestSimScene::chartHasProfileColours()
{
    QFETCH(quint32, format);
    QFETCH(int, width);
    QFETCH(int, height);
    Camera cam(uint32_t(width), uint32_t(height), format);
    const Frame f = cam.grab();
    const Rect chart = cam.scene().chart();
    // Six square cells across a 3:2 chart leave four rows, which gives the 24 patches looped over
    // below.
    QCOMPARE(chart.w * 2, chart.h * 3); // 3:2, square cells
    for (int k = 0; k < 24; ++k) {
        const Rect p = cam.scene().patch(k);
        // For example, a chart 180 wide gives 30-pixel cells.
        const int cell = chart.w / 6;
        // The patch covers at least the middle third of its cell (row k / 6, column k % 6).
        const Rect cellRect{chart.x + (k % 6) * cell, chart.y + (k / 6) * cell, cell, cell};
        // For a 30-pixel cell the patch must start at or before offset 10 and end at or after 20.
        // (2 * cell + 2) / 3 rounds two thirds up, so a 31-pixel cell needs 21.
        QVERIFY(p.x <= cellRect.x + cell / 3 && p.x + p.w >= cellRect.x + (2 * cell + 2) / 3);
        QVERIFY(p.y <= cellRect.y + cell / 3 && p.y + p.h >= cellRect.y + (2 * cell + 2) / 3);
        for (int c = 0; c < 3; ++c) {
            // Mono formats compare all three channels with the same weighted grey, since at()
            // returns the single sample for any channel.
            const double expected = f.format->colour() ? kChartColours[k][c] : expectedMono(k);
            // Only the middle half of each patch is averaged, keeping its border out of the mean.
            const double got = f.mean8(inner(p), Channel(c));
            if (std::abs(got - expected) > 1.0)
                QFAIL(qPrintable(QString("patch %1 channel %2: %3, expected %4")
                                     .arg(k)
                                     .arg(c)
                                     .arg(got)
                                     .arg(expected)));
        }
    }
}

void TestSimScene::exposureAndGainScale_data()
{
    QTest::addColumn<double>("exposure"); // relative to the reference
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("patch");
    QTest::addColumn<double>("expected");
    // Expected 8-bit green levels follow from the product of exposure and gain. For example, 1.5 ×
    // 2 triples 0x31 to 147, and 2 × 2 clips at 255.
    QTest::newRow("half exposure") << 0.5 << 1.0 << 21 << 0x79 / 2.0;
    QTest::newRow("double gain") << 1.0 << 2.0 << 22 << 0x54 * 2.0;
    QTest::newRow("exposure and gain multiply") << 1.5 << 2.0 << 23 << 0x31 * 3.0;
    QTest::newRow("saturates") << 2.0 << 2.0 << 18 << 255.0;
    QTest::newRow("very short exposure is dark") << 0.001 << 1.0 << 18 << 0.25;
}

void TestSimScene::exposureAndGainScale()
{
    QFETCH(double, exposure);
    QFETCH(double, gain);
    QFETCH(int, patch);
    QFETCH(double, expected);
    Camera cam(240, 160, pfnc::RGB8);
    // Exposure is set relative to the reference, so 0.5 halves it.
    cam.request.exposureUs = cam.settings.referenceExposureUs * exposure;
    cam.request.gain = gain;
    const Frame f = cam.grab();
    QVERIFY2(std::abs(f.mean8(inner(cam.scene().patch(patch)), Channel::Green) - expected) <= 1.0,
             qPrintable(QString::number(f.mean8(inner(cam.scene().patch(patch)), Channel::Green))));
}

void TestSimScene::lookUpTable_data()
{
    QTest::addColumn<quint32>("format");
    QTest::addColumn<bool>("invert"); // else: threshold at half scale
    QTest::newRow("Mono8 inverted") << quint32(pfnc::Mono8) << true;
    QTest::newRow("Mono12Packed threshold") << quint32(pfnc::Mono12Packed) << false;
    QTest::newRow("BayerGR10 inverted") << quint32(pfnc::BayerGR10) << true;
}

void TestSimScene::lookUpTable()
{
    QFETCH(quint32, format);
    QFETCH(bool, invert);
    Camera cam(240, 160, format);
    // Every table gets 4096 entries. Inverting maps i to 4095 - i; the threshold maps 0..2047 to 0
    // and 2048..4095 to 4095.
    for (auto &lut : cam.settings.lut) {
        lut.resize(4096);
        for (int i = 0; i < 4096; ++i)
            lut[i] = uint16_t(invert ? 4095 - i : (i >= 2048 ? 4095 : 0));
    }
    cam.settings.lutEnable = true;
    cam.settings.lutVersion = 1;
    const Frame f = cam.grab();
    for (int k : {0, 5, 15, 18, 21, 23}) {
        const Channel c = Channel::Green;
        const double plain = f.format->colour() ? kChartColours[k][1] : expectedMono(k);
        // In 8-bit terms, inverting a plain level of 200 expects 55, and thresholding expects 255
        // for levels from 128 up and 0 below.
        const double expected = invert ? 255.0 - plain : (plain >= 128 ? 255.0 : 0.0);
        QVERIFY2(std::abs(f.mean8(inner(cam.scene().patch(k)), c) - expected) <= 1.5,
                 qPrintable(QString("patch %1: %2, expected %3")
                                .arg(k)
                                .arg(f.mean8(inner(cam.scene().patch(k)), c))
                                .arg(expected)));
    }
    // Switched off again, the plain tones return.
    cam.settings.lutEnable = false;
    const Frame plainFrame = cam.grab();
    // Turning lutEnable off alone is enough: the tables stay loaded, yet patch 18 reads its plain
    // green again.
    QVERIFY(std::abs(plainFrame.mean8(inner(cam.scene().patch(18)), Channel::Green) - 0xf5) <= 1.0);
}

void TestSimScene::colourTransformation()
{
    Camera cam(240, 160, pfnc::BayerRG8);
    // Red and blue exchanged, ten grey levels added to green.
    const float swap[12] = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 10, 0};
    std::copy(swap, swap + 12, cam.settings.colourMatrix);
    cam.settings.colourTransform = true;
    const Frame f = cam.grab();
    for (int k : {0, 6, 11, 17}) {
        const Rect r = inner(cam.scene().patch(k));
        QVERIFY(std::abs(f.mean8(r, Channel::Red) - kChartColours[k][2]) <= 1.0);
        QVERIFY(std::abs(f.mean8(r, Channel::Blue) - kChartColours[k][0]) <= 1.0);
        // The added offset clips at full scale, hence std::min with 255.
        QVERIFY(std::abs(f.mean8(r, Channel::Green) - std::min(255, kChartColours[k][1] + 10))
                <= 1.0);
    }
    cam.settings.colourTransform = false;
    const Frame off = cam.grab();
    // With the transform off, red reads the chart's own red again.
    QVERIFY(std::abs(off.mean8(inner(cam.scene().patch(6)), Channel::Red) - kChartColours[6][0])
            <= 1.0);
}

void TestSimScene::defectCorrection_data()
{
    QTest::addColumn<quint32>("format");
    QTest::addColumn<bool>("customMap"); // else the factory map
    QTest::newRow("Mono8 factory map") << quint32(pfnc::Mono8) << false;
    QTest::newRow("BayerBG8 custom map") << quint32(pfnc::BayerBG8) << true;
    QTest::newRow("Mono16 custom map") << quint32(pfnc::Mono16) << true;
}

void TestSimScene::defectCorrection()
{
    QFETCH(quint32, format);
    QFETCH(bool, customMap);
    Camera cam(320, 240, format);
    // A flat field lets hot and dead pixels stand apart from one even level.
    cam.settings.scene = SceneMode::FlatField;
    const Frame before = cam.grab();
    const std::vector<DefectPixel> defects = cam.scene().defects();
    // The checks need at least six defects, with both kinds present.
    QVERIFY(defects.size() >= 6);
    QVERIFY(
        std::any_of(defects.begin(), defects.end(), [](const DefectPixel &d) { return d.hot; }));
    QVERIFY(
        std::any_of(defects.begin(), defects.end(), [](const DefectPixel &d) { return !d.hot; }));
    const double full = before.maxValue();
    // Returns the first channel that holds a sample. That is channel 0 for mono, and whichever
    // channel the photosite carries on a Bayer mosaic.
    auto sample = [](const Frame &f, const DefectPixel &d) {
        for (int c = 0; c < 3; ++c) {
            const int v = f.at(d.x, d.y, Channel(c));
            if (v >= 0)
                return v;
        }
        return -1;
    };
    // Uncorrected, hot pixels read at least 95 % of full scale and dead ones exactly 0.
    for (const DefectPixel &d : defects)
        QVERIFY(d.hot ? sample(before, d) >= 0.95 * full : sample(before, d) == 0);

    // The custom map holds only the first defect; the factory map holds all of them.
    cam.settings.defectCorrection = true;
    // A defectMap of 1 selects customDefects and 0 selects the factory map.
    cam.settings.defectMap = customMap ? 1 : 0;
    cam.settings.customDefects = {defects.front()};
    cam.settings.defectVersion = 1;
    const Frame after = cam.grab();
    for (size_t i = 0; i < defects.size(); ++i) {
        const int v = sample(after, defects[i]);
        // With the factory map every defect is corrected; with the custom map only index 0 is.
        const bool corrected = !customMap || i == 0;
        // A corrected pixel reads like the evenly lit field around it (half scale, give or take vignetting).
        const bool plausible = v > 0.3 * full && v < 0.7 * full;
        // The check runs both ways: an uncorrected defect keeps its extreme reading, so it must
        // fail the plausibility range.
        QVERIFY2(plausible == corrected,
                 qPrintable(QString("defect %1 at %2,%3 reads %4")
                                .arg(i)
                                .arg(defects[i].x)
                                .arg(defects[i].y)
                                .arg(v)));
    }
}

void TestSimScene::shadingCorrectionFlattensVignetting_data()
{
    QTest::addColumn<bool>("cluster");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("non-uniformity, big-endian") << false << true;
    QTest::newRow("non-uniformity, little-endian") << false << false;
    QTest::newRow("cluster, big-endian") << true << true;
}

void TestSimScene::shadingCorrectionFlattensVignetting()
{
    QFETCH(bool, cluster);
    QFETCH(bool, bigEndian);
    const uint32_t w = 256, h = 192;
    Camera cam(w, h, pfnc::Mono8);
    cam.settings.scene = SceneMode::FlatField;
    const Frame flat = cam.grab();
    const Rect centre{int(w) / 2 - 8, int(h) / 2 - 8, 16, 16};
    const Rect corner{0, 0, 16, 16};
    const double middle = flat.mean8(centre, Channel::Green);
    // The evenly lit field reads half scale, 128 in 8-bit, at the centre.
    QVERIFY(std::abs(middle - 128) <= 1.0);
    QVERIFY(flat.mean8(corner, Channel::Green) < 0.75 * middle); // vignetting toward the corners

    // Gains from the vignetting, as a calibration would compute them from this field.
    std::vector<uint8_t> &map = cam.settings.shadingMap;
    // Writes a 16-bit value at byte offset at in the chosen order; 0x0123 big-endian becomes 0x01,
    // 0x23.
    auto put16 = [&](size_t at, uint32_t v) {
        map[at] = uint8_t(bigEndian ? v >> 8 : v);
        map[at + 1] = uint8_t(bigEndian ? v : v >> 8);
    };
    if (!cluster) {
        // One code per pixel, (gain - 1) * 1024 capped at 1023. For example, a vignetting factor
        // of 0.8 gives gain 1.25 and code 256.
        map.assign(size_t(w) * h * 2, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const double gain = 1.0 / cam.scene().vignetting(x, y);
                put16((size_t(y) * w + x) * 2, uint32_t(std::min(1023.0, (gain - 1.0) * 1024.0)));
            }
    } else {
        // One code per 16×16 cell, sampled at the cell centre: 256 / 16 by 192 / 16 gives 16 × 12
        // = 192 cells. A factor of 0.8 gives code 4096 / 0.8 = 5120.
        const uint32_t cols = w / 16, rows = h / 16;
        map.assign(size_t(cols) * rows * 2, 0);
        for (uint32_t cell = 0; cell < cols * rows; ++cell) {
            const uint32_t cx = cell % cols * 16 + 8, cy = cell / cols * 16 + 8;
            const uint32_t code = uint32_t(4096.0 / cam.scene().vignetting(cx, cy));
            // Two codes per 32-bit word, the first cell in the high half.
            put16(cell * 2 + (bigEndian ? 0 : (cell % 2 == 0 ? 2 : -2)), code);
        }
    }
    cam.settings.bigEndian = bigEndian;
    cam.settings.shadingKind = cluster ? ShadingKind::Cluster : ShadingKind::NonUniformity;
    cam.settings.shadingCorrection = true;
    cam.settings.shadingVersion = 1;
    const Frame corrected = cam.grab();
    const double tolerance = cluster ? 4.0 : 1.5; // cells are 16 pixels wide
    QVERIFY2(std::abs(corrected.mean8(corner, Channel::Green) - middle) <= tolerance,
             qPrintable(QString::number(corrected.mean8(corner, Channel::Green))));
    // The opposite corner must flatten as well.
    QVERIFY(std::abs(corrected.mean8({int(w) - 16, int(h) - 16, 16, 16}, Channel::Green) - middle)
            <= tolerance);
}

void TestSimScene::packedEqualsUnpacked_data()
{
    QTest::addColumn<quint32>("packed");
    QTest::addColumn<quint32>("unpacked");
    QTest::addColumn<int>("width");
    QTest::newRow("Mono12Packed") << quint32(pfnc::Mono12Packed) << quint32(pfnc::Mono12) << 160;
    QTest::newRow("BayerRG12Packed odd width")
        << quint32(pfnc::BayerRG12Packed) << quint32(pfnc::BayerRG12) << 161;
}

void TestSimScene::packedEqualsUnpacked()
{
    QFETCH(quint32, packed);
    QFETCH(quint32, unpacked);
    QFETCH(int, width);
    // Three bytes per two pixels, rounded up. For example, 161 × 11 = 1771 pixels gives (5313 + 1)
    // / 2 = 2657 bytes.
    QCOMPARE(frameBytes(packed, uint32_t(width), 11), size_t((width * 11 * 3 + 1) / 2));
    Camera a(uint32_t(width), 121, packed), b(uint32_t(width), 121, unpacked); // odd pixel count
    // Both cameras render the same frame index, so their decoded samples can be compared one for
    // one.
    a.request.frameIndex = b.request.frameIndex = 7;
    // Equal samples mean the packed and unpacked formats carry identical 12-bit values.
    QCOMPARE(a.grab().samples, b.grab().samples);
}

void TestSimScene::liveAndFlatScenes()
{
    Camera cam(320, 240, pfnc::Mono8);
    const Frame first = cam.grab();
    // The first grab already moved frameIndex to 1, so adding 20 renders frame 21, the frame
    // movingElement(21) describes.
    cam.request.frameIndex += 20;
    const Frame later = cam.grab();
    // A bright square moves along the track above the chart.
    const Rect at0 = cam.scene().movingElement(0), at21 = cam.scene().movingElement(21);
    // The element is at least two pixels wide and lies wholly left of where it is at frame 21.
    QVERIFY(at0.w >= 2 && at0.x + at0.w <= at21.x);
    QVERIFY(first.mean8(at0, Channel::Green) > 150);
    QVERIFY(later.mean8(at21, Channel::Green) > 150);
    QVERIFY(first.mean8(at21, Channel::Green) < 100);

    // The flat field: nothing moves, all pixels away from the corners and defects read alike.
    cam.settings.scene = SceneMode::FlatField;
    const Frame flat = cam.grab();
    // In the flat field the moving element has zero width.
    QCOMPARE(cam.scene().movingElement(5).w, 0);
    const Rect middle{100, 60, 120, 120};
    int lo = 255, hi = 0;
    for (int y = middle.y; y < middle.y + middle.h; ++y)
        for (int x = middle.x; x < middle.x + middle.w; ++x) {
            // Defect pixels are skipped, since they read far outside the even level.
            if (std::any_of(cam.scene().defects().begin(), cam.scene().defects().end(),
                            [&](const DefectPixel &d) { return int(d.x) == x && int(d.y) == y; }))
                continue;
            lo = std::min(lo, flat.at(uint32_t(x), uint32_t(y), Channel::Green));
            hi = std::max(hi, flat.at(uint32_t(x), uint32_t(y), Channel::Green));
        }
    // Away from corners and defects, every pixel lies within 125..131.
    QVERIFY2(lo >= 125 && hi <= 131, qPrintable(QString("%1..%2").arg(lo).arg(hi)));
    QVERIFY(hi > lo); // a little noise
}

void TestSimScene::rampHasKnownValues_data()
{
    QTest::addColumn<quint32>("format");
    QTest::newRow("Mono8") << quint32(pfnc::Mono8);
    QTest::newRow("Mono12Packed") << quint32(pfnc::Mono12Packed);
    QTest::newRow("BayerGB16") << quint32(pfnc::BayerGB16);
    QTest::newRow("RGB8") << quint32(pfnc::RGB8);
}

void TestSimScene::rampHasKnownValues()
{
    QFETCH(quint32, format);
    Camera cam(301, 40, format);
    cam.settings.scene = SceneMode::Ramp;
    cam.settings.lutEnable = true; // a test pattern bypasses the processing
    // Were the all-zero table applied, every sample would read 0; the exact ramp values below show
    // it is not.
    cam.settings.lut[0].assign(4096, 0);
    cam.request.gain = 3.0;
    // offsetX shifts the ramp by 2; gain does not enter the expected values.
    cam.request.offsetX = 2;
    for (uint32_t frame : {5u, 70u}) { // the second one reuses what the first prepared
        cam.request.frameIndex = frame;
        const Frame f = cam.grab();
        for (uint32_t y : {0u, 17u, 39u})
            for (uint32_t x : {0u, 1u, 200u, 300u}) {
                int channels = 0;
                for (int c = 0; c < 3; ++c) {
                    const int v = f.at(x, y, Channel(c));
                    if (v < 0)
                        continue;
                    ++channels;
                    // (x + 2 + y + 4 × frame) mod 256, shifted up to the format's depth. For
                    // Mono12Packed at x 200, y 17, frame 5: 239 << 4 = 3824.
                    QCOMPARE(v, int(((x + 2 + y + 4 * frame) & 255u) << (f.format->bits - 8)));
                }
                // Every pixel must yield at least one channel, whatever the format.
                QVERIFY(channels >= 1);
            }
    }
}

void TestSimScene::refusesUnknownFormatAndShortBuffer()
{
    FrameRenderer renderer;
    ProcessingSettings settings;
    // 64 × 48 × 2 = 6144 bytes is exactly one Mono16 frame.
    std::vector<uint8_t> buffer(64 * 48 * 2);
    FrameRequest r;
    r.width = 64;
    r.height = 48;
    r.pixelFormat = 0x02180000; // not a sensor format
    // A format the renderer does not know renders nothing and returns 0.
    QCOMPARE(renderer.render(r, settings, buffer.data(), buffer.size()), size_t(0));
    r.pixelFormat = pfnc::Mono16;
    // One byte short is refused with 0; the exact size returns the full count.
    QCOMPARE(renderer.render(r, settings, buffer.data(), buffer.size() - 1), size_t(0));
    QCOMPARE(renderer.render(r, settings, buffer.data(), buffer.size()), buffer.size());
}

LUMIVEX_TEST_MAIN(TestSimScene)
#include "tst_simcam_scene.moc"
