// The SDK's image utilities through the public C functions: display conversions on
// small fixtures with known values, and image files read back.

#include "testsupport.h"

#include <Trelvik/Trelvik.h>
#include <pfnc.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <future>
#include <vector>

namespace {

constexpr quint64 Mono8 = pfnc::Mono8, Mono10 = pfnc::Mono10, Mono12 = pfnc::Mono12,
                  Mono16 = pfnc::Mono16, Mono12Packed = pfnc::Mono12Packed;
// The SDK's own code of the 24-bit colour it shows.
constexpr quint64 Rgb24 = 0x02180000;
// First code of each Bayer family; the orders follow as GR, RG, GB, BG.
constexpr quint64 Bayer8 = pfnc::BayerGR8, Bayer10 = pfnc::BayerGR10, Bayer12 = pfnc::BayerGR12,
                  Bayer16 = pfnc::BayerGR16, Bayer12Packed = pfnc::BayerGR12Packed;

struct Colour {
    int r, g, b;
};

// The colour filter at (x, y) for order 0 GR, 1 RG, 2 GB, 3 BG: 'R', 'G' or 'B'.
char filterAt(int order, int x, int y)
{
    // Each string lists the 2 x 2 cell row by row: top-left, top-right, bottom-left, bottom-right.
    // For order 1 "RGGB", (1,0) gives index 1 'G', (0,1) index 2 'G' and (1,1) index 3 'B'.
    static const char *cells[4] = {"GRBG", "RGGB", "GBRG", "BGGR"};
    return cells[order][(y & 1) * 2 + (x & 1)];
}

// Packs 12-bit samples two to three bytes: p0[11:4], p1[3:0]<<4 | p0[3:0], p1[11:4].
std::vector<uchar> pack12(const std::vector<quint16> &samples)
{
    // Three bytes per pair, rounded up for a lone last sample. For 5 samples, (15 + 1) / 2 = 8
    // bytes: two full triples plus two bytes for sample 4.
    std::vector<uchar> out((samples.size() * 3 + 1) / 2);
    for (size_t i = 0; i < samples.size(); i += 2) {
        const quint16 a = samples[i];
        // An odd last sample has no partner, so its partner counts as zero and the middle byte
        // carries only its own low nibble.
        const quint16 b = i + 1 < samples.size() ? samples[i + 1] : 0;
        uchar *p = &out[i / 2 * 3];
        p[0] = uchar(a >> 4);
        p[1] = uchar(((b & 0xF) << 4) | (a & 0xF));
        // The lone last sample writes no third byte, since its output ends two bytes into the
        // triple.
        if (i + 1 < samples.size())
            p[2] = uchar(b >> 4);
    }
    return out;
}

// An image in a given format whose samples (at most 12 significant bits for the
// packed formats) are sample(x, y) scaled from 8 bits to the format's depth.
struct Fixture {
    // Owns the image data; info.imageData points into this vector. A copied Fixture's info still
    // points at the original's bytes until it is re-pointed.
    std::vector<uchar> bytes;
    _ZR_BUFFER_INFO info{};

    template <typename F>
    Fixture(quint64 format, int width, int height, F sample8)
    {
        // The bits-per-pixel field of the code: 8 for Mono8, 12 for the packed formats, 16 for
        // Mono10, Mono12 and Mono16 and their Bayer families.
        const int bits = int((format >> 16) & 0xFF);
        const bool packed = bits == 12;
        // The depth decides the scaling shift. The Bayer ranges take four codes, one per order.
        // With Mono10 a sample8 of 200 becomes 200 << 2 = 800; with Mono16 it becomes 200 << 8 =
        // 51200.
        const int depth = packed                                              ? 12
            : format == Mono10 || (format >= Bayer10 && format < Bayer10 + 4) ? 10
            : format == Mono12 || (format >= Bayer12 && format < Bayer12 + 4) ? 12
                                                                              : bits;
        std::vector<quint16> samples;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                samples.push_back(quint16(sample8(x, y) << (depth - 8)));
        if (packed) {
            bytes = pack12(samples);
        } else if (bits == 8) {
            // The shift is zero here, so each word narrows back to its 8-bit value.
            bytes.assign(samples.begin(), samples.end());
        } else {
            bytes.resize(samples.size() * 2);
            // Words go in host byte order, two bytes per sample.
            std::memcpy(bytes.data(), samples.data(), bytes.size());
        }
        info.imageData = bytes.data();
        info.width = quint64(width);
        info.height = quint64(height);
        info.imageSize = bytes.size();
        // Callers may overwrite this after construction, as savedFilesReadBack does for short
        // codes.
        info.pixelFormat = format;
    }
};

// Each site gets the channel its filter passes, so a demosaic that is right at every site and
// border returns the flat colour c everywhere.
Fixture uniformMosaic(quint64 format, int order, int width, int height, Colour c)
{
    return Fixture(format, width, height, [&](int x, int y) {
        const char f = filterAt(order, x, y);
        return f == 'R' ? c.r : f == 'G' ? c.g : c.b;
    });
}

} // namespace

// Each private slot is a Qt test; a slot ending in _data supplies the rows for the slot of the
// same name.
class TestSdkImage : public QObject
{
    Q_OBJECT

private slots:
    void bayerOrdersGiveTheirColours_data();
    void bayerOrdersGiveTheirColours();
    void bayerInterpolatesFromTheRightNeighbours();
    void monoAndColourToBgra();
    void wordsTo8Bits_data();
    void wordsTo8Bits();
    void wordsAtAnOddAddress_data();
    void wordsAtAnOddAddress();
    void packed12Unpacks_data();
    void packed12Unpacks();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void savedFilesReadBack_data();
    void savedFilesReadBack();
    void rawKeepsTheBytes();
    void failedSaveKeepsTheOldFile();
    void twoThreadsSaveAtOnce();
};

void TestSdkImage::bayerOrdersGiveTheirColours_data()
{
    QTest::addColumn<quint64>("family");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Small and odd sizes take the border path; 45 and 70 columns the vector path.
    const struct {
        const char *name;
        quint64 family;
    } families[] = {{"8", Bayer8},
                    {"10", Bayer10},
                    {"12", Bayer12},
                    {"16", Bayer16},
                    {"12Packed", Bayer12Packed}};
    // Every family gets all four sizes; the four Bayer orders are added inside the test.
    for (const auto &f : families) {
        QTest::addRow("%s 6x4", f.name) << f.family << 6 << 4;
        QTest::addRow("%s 5x3", f.name) << f.family << 5 << 3;
        QTest::addRow("%s 45x7", f.name) << f.family << 45 << 7;
        QTest::addRow("%s 70x2", f.name) << f.family << 70 << 2;
    }
}

// For each order, builds a flat-colour mosaic and expects every output pixel to hold that colour
// with full alpha.
void TestSdkImage::bayerOrdersGiveTheirColours()
{
    QFETCH(quint64, family);
    QFETCH(int, width);
    QFETCH(int, height);
    const Colour colour{200, 120, 40};
    const char *orders[] = {"GR", "RG", "GB", "BG"};
    for (int order = 0; order < 4; ++order) {
        // family + order gives that order's code, matching the layout filterAt draws for the same
        // order number.
        Fixture image = uniformMosaic(family + quint64(order), order, width, height, colour);
        // The 0x55 fill makes any pixel the converter leaves unwritten fail the check.
        std::vector<uchar> out(size_t(width * height * 4), 0x55);
        QCOMPARE(ZrUtilBufferBayerToRGB32(out.data(), uint32_t(out.size()), image.info),
                 ZR_ERR_SUCCESS);
        for (int i = 0; i < width * height; ++i) {
            const uchar *p = &out[size_t(i) * 4];
            // Output bytes are B, G, R, A in memory; alpha must be 0xFF.
            if (p[0] != colour.b || p[1] != colour.g || p[2] != colour.r || p[3] != 0xFF)
                QFAIL(qPrintable(QStringLiteral("order %1 pixel (%2,%3): B%4 G%5 R%6 A%7")
                                     .arg(orders[order])
                                     .arg(i % width)
                                     .arg(i / width)
                                     .arg(p[0])
                                     .arg(p[1])
                                     .arg(p[2])
                                     .arg(p[3])));
        }
    }
}

void TestSdkImage::bayerInterpolatesFromTheRightNeighbours()
{
    // BayerRG8: R G R / G B G / R G R. The centre is blue: its green is the mean of
    // the four crossing greens, its red the mean of the four diagonal reds.
    // Repeated across 40 columns so that the centre column also runs the vector path.
    const uchar cell[3][3] = {{4, 10, 8}, {20, 77, 30}, {12, 40, 16}};
    for (int width : {3, 40}) {
        std::vector<uchar> mosaic(size_t(width) * 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                mosaic[size_t(y * width + x)] = x % 2 == 0 ? cell[y][x == 0 ? 0 : 2] : cell[y][1];
        _ZR_BUFFER_INFO info{};
        info.imageData = mosaic.data();
        info.width = quint64(width);
        info.height = 3;
        info.imageSize = mosaic.size();
        // Order 1 of the 8-bit family is BayerRG8.
        info.pixelFormat = Bayer8 + 1;
        std::vector<uchar> out(mosaic.size() * 4);
        QCOMPARE(ZrUtilBufferBayerToRGB32(out.data(), uint32_t(out.size()), info), ZR_ERR_SUCCESS);
        // Pixel (1,1) starts (width + 1) * 4 bytes in.
        const uchar *centre = &out[size_t(width + 1) * 4];
        // A blue site keeps its own sample as blue.
        QCOMPARE(int(centre[0]), 77);
        // Rounded mean: greens 10 + 20 + 30 + 40 = 100, (100 + 2) / 4 = 25; the reds below give
        // (40 + 2) / 4 = 10.
        QCOMPARE(int(centre[1]), (10 + 20 + 30 + 40 + 2) / 4);
        QCOMPARE(int(centre[2]), (4 + 8 + 12 + 16 + 2) / 4);
    }
}

void TestSdkImage::monoAndColourToBgra()
{
    // An odd width of 19 leaves a tail after any block of pixels; values reach 18 * 10 + 1 = 181.
    Fixture grey(Mono8, 19, 2, [](int x, int y) { return x * 10 + y; });
    std::vector<uchar> out(19 * 2 * 4);
    QCOMPARE(ZrUtilBufferBayerToRGB32(out.data(), uint32_t(out.size()), grey.info), ZR_ERR_SUCCESS);
    for (int i = 0; i < 38; ++i) {
        const uchar v = grey.bytes[size_t(i)];
        // Grey goes to blue and red, which are checked here along with alpha; green is not
        // checked.
        QCOMPARE(out[size_t(i) * 4], v);
        QCOMPARE(out[size_t(i) * 4 + 2], v);
        QCOMPARE(out[size_t(i) * 4 + 3], uchar(0xFF));
    }
    // Three bytes a pixel, red first.
    std::vector<uchar> rgb = {1, 2, 3, 4, 5, 6};
    _ZR_BUFFER_INFO info{};
    info.imageData = rgb.data();
    info.width = 2;
    info.height = 1;
    info.imageSize = rgb.size();
    // The SDK's own 24-bit code, not pfnc::RGB8, which badInputIsRefused expects to be refused.
    info.pixelFormat = Rgb24;
    std::vector<uchar> bgra(8);
    QCOMPARE(ZrUtilBufferBayerToRGB32(bgra.data(), 8, info), ZR_ERR_SUCCESS);
    // Red-first input comes out blue-first, and alpha is added as 0xFF.
    QCOMPARE(bgra, (std::vector<uchar>{3, 2, 1, 0xFF, 6, 5, 4, 0xFF}));
}

void TestSdkImage::wordsTo8Bits_data()
{
    QTest::addColumn<quint64>("format");
    QTest::addColumn<quint16>("word");
    QTest::addColumn<int>("expected");
    // Mono10 keeps its top 8 of 10 bits: 1023 >> 2 = 255 and 512 >> 2 = 128.
    QTest::newRow("Mono10 max") << Mono10 << quint16(1023) << 255;
    QTest::newRow("Mono10 half") << Mono10 << quint16(512) << 128;
    // A word above the 10-bit range must still come out as 255.
    QTest::newRow("Mono10 out of range") << Mono10 << quint16(0xFFFF) << 255;
    QTest::newRow("Mono12 max") << Mono12 << quint16(4095) << 255;
    // Mono12 drops four bits: 0x7B4 becomes 0x7B. Mono16 drops eight: 0x1234 becomes 0x12.
    QTest::newRow("Mono12 value") << Mono12 << quint16(0x7B4) << 0x7B;
    QTest::newRow("Mono16 value") << Mono16 << quint16(0x1234) << 0x12;
    QTest::newRow("BayerRG12") << Bayer12 + 1 << quint16(0x800) << 0x80;
    // The short code 0x103 is expected to convert like Mono12: 0xFFF >> 4 = 0xFF.
    QTest::newRow("short code Mono12") << quint64(0x103) << quint16(0xFFF) << 255;
}

void TestSdkImage::wordsTo8Bits()
{
    QFETCH(quint64, format);
    QFETCH(quint16, word);
    QFETCH(int, expected);
    // 35 pixels: two vector blocks and a tail, with a zero in between.
    std::vector<quint16> words(35, word);
    // A zero in the middle checks that each pixel is converted on its own, not with one value for
    // the whole buffer.
    words[17] = 0;
    _ZR_BUFFER_INFO info{};
    info.imageData = words.data();
    info.width = 7;
    info.height = 5;
    // Two bytes per word.
    info.imageSize = words.size() * 2;
    info.pixelFormat = format;
    // The 0x55 fill shows up any byte left unwritten.
    std::vector<uchar> out(35, 0x55);
    QCOMPARE(ZrUtilBuffer16BitTo8Bit(out.data(), 35, info), ZR_ERR_SUCCESS);
    for (size_t i = 0; i < out.size(); ++i)
        QCOMPARE(int(out[i]), i == 17 ? 0 : expected);
}

void TestSdkImage::wordsAtAnOddAddress_data()
{
    QTest::addColumn<quint64>("format");
    QTest::addColumn<bool>("toBgra");
    QTest::newRow("Mono16 to 8 bits") << Mono16 << false;
    QTest::newRow("Mono12 to 8 bits") << Mono12 << false;
    QTest::newRow("Mono10 to BGRA") << Mono10 << true;
    QTest::newRow("BayerRG12 to BGRA") << Bayer12 + 1 << true;
}

// A producer may hand over 16-bit samples at any address: they read as at an even one.
void TestSdkImage::wordsAtAnOddAddress()
{
    QFETCH(quint64, format);
    QFETCH(bool, toBgra);
    // 7 x 5 pixels: two vector blocks and a tail in a row of 16-bit words.
    const Fixture aligned(format, 7, 5, [](int x, int y) { return (x * 37 + y * 11) & 0xFF; });
    // One extra leading byte lets the copy start at an address one past the vector's start.
    std::vector<uchar> shifted(aligned.bytes.size() + 1);
    std::memcpy(shifted.data() + 1, aligned.bytes.data(), aligned.bytes.size());
    // Width, height, size and format stay the same; only the data pointer moves.
    _ZR_BUFFER_INFO odd = aligned.info;
    odd.imageData = shifted.data() + 1;
    const uint32_t size = toBgra ? 35 * 4 : 35;
    std::vector<uchar> expected(size), actual(size);
    // Both converters share one signature, so one pointer serves both rows.
    const auto convert = toBgra ? ZrUtilBufferBayerToRGB32 : ZrUtilBuffer16BitTo8Bit;
    QCOMPARE(convert(expected.data(), size, aligned.info), ZR_ERR_SUCCESS);
    QCOMPARE(convert(actual.data(), size, odd), ZR_ERR_SUCCESS);
    // Both conversions must give the same bytes, whatever the alignment.
    QCOMPARE(actual, expected);
}

void TestSdkImage::packed12Unpacks_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("one pair") << 2 << 1;
    QTest::newRow("odd count") << 5 << 1;
    QTest::newRow("odd rows") << 7 << 3;
    QTest::newRow("vector blocks") << 40 << 3;
}

void TestSdkImage::packed12Unpacks()
{
    QFETCH(int, width);
    QFETCH(int, height);
    std::vector<quint16> samples;
    for (int i = 0; i < width * height; ++i)
        samples.push_back(quint16((i * 1237 + 0x123) & 0xFFF));
    std::vector<uchar> packed = pack12(samples);
    if (width == 2)
        QCOMPARE(packed, (std::vector<uchar>{0x12, 0x83, 0x5F})); // 0x123 and 0x5F8
    _ZR_BUFFER_INFO info{};
    info.imageData = packed.data();
    info.width = quint64(width);
    info.height = quint64(height);
    info.imageSize = packed.size();
    // One mono code and BayerGB12Packed (order 2): both must unpack the same way.
    for (quint64 format : {Mono12Packed, Bayer12Packed + 2}) {
        info.pixelFormat = format;
        std::vector<uchar> out8(samples.size(), 0x55);
        std::vector<quint16> out16(samples.size(), 0x5555);
        // Destination sizes are in bytes, hence the doubled size for 16-bit output.
        QCOMPARE(ZrUtilBuffer12BitTo8Bit(out8.data(), uint32_t(out8.size()), info), ZR_ERR_SUCCESS);
        QCOMPARE(ZrUtilBuffer12BitTo16Bit(out16.data(), uint32_t(out16.size() * 2), info),
                 ZR_ERR_SUCCESS);
        for (size_t i = 0; i < samples.size(); ++i) {
            // 8-bit output keeps the top 8 bits and 16-bit output left-aligns them: 0x5F8 gives
            // 0x5F and 0x5F80.
            QCOMPARE(int(out8[i]), samples[i] >> 4);
            QCOMPARE(int(out16[i]), samples[i] << 4);
        }
    }
}

void TestSdkImage::badInputIsRefused_data()
{
    QTest::addColumn<int>("function"); // 0 BGRA, 1 16->8, 2 packed->8, 3 packed->16
    QTest::addColumn<quint64>("format");
    QTest::addColumn<int>("sourceShortBy");
    QTest::addColumn<int>("destinationShortBy");
    QTest::addColumn<int>("expected");
    QTest::newRow("RGB8 is not shown")
        << 0 << quint64(pfnc::RGB8) << 0 << 0 << int(ZR_ERR_INVALID_PARAMETER);
    QTest::newRow("Mono10Packed") << 2 << quint64(pfnc::Mono10Packed) << 0 << 0
                                  << int(ZR_ERR_INVALID_PARAMETER);
    QTest::newRow("short code 0x104")
        << 1 << quint64(0x104) << 0 << 0 << int(ZR_ERR_INVALID_PARAMETER);
    QTest::newRow("Mono8 is no 16-bit format")
        << 1 << Mono8 << 0 << 0 << int(ZR_ERR_INVALID_PARAMETER);
    QTest::newRow("Mono12 is not packed") << 3 << Mono12 << 0 << 0 << int(ZR_ERR_INVALID_PARAMETER);
    QTest::newRow("BGRA destination short")
        << 0 << Bayer8 << 0 << 1 << int(ZR_ERR_BUFFER_TOO_SMALL);
    QTest::newRow("16->8 destination short")
        << 1 << Mono16 << 0 << 1 << int(ZR_ERR_BUFFER_TOO_SMALL);
    QTest::newRow("packed->16 destination short")
        << 3 << Mono12Packed << 0 << 1 << int(ZR_ERR_BUFFER_TOO_SMALL);
    QTest::newRow("BGRA source short") << 0 << Bayer16 << 1 << 0 << int(ZR_ERR_INVALID_PARAMETER);
    QTest::newRow("16->8 source short") << 1 << Mono10 << 1 << 0 << int(ZR_ERR_INVALID_PARAMETER);
    QTest::newRow("packed->8 source short")
        << 2 << Mono12Packed << 1 << 0 << int(ZR_ERR_INVALID_PARAMETER);
}

// Calls one converter on a 9 x 3 image with a too-small declared source or destination or a wrong
// format, and expects the code given and an untouched destination.
void TestSdkImage::badInputIsRefused()
{
    QFETCH(int, function);
    QFETCH(quint64, format);
    QFETCH(int, sourceShortBy);
    QFETCH(int, destinationShortBy);
    QFETCH(int, expected);
    const int w = 9, h = 3;
    const int bits = int((format >> 16) & 0xFF);
    // Source bytes for 27 pixels: 12-bit packed gives (81 + 1) / 2 = 41; 16-bit codes give 54;
    // 8-bit gives 27.
    const size_t sourceBytes =
        bits == 12 ? size_t(w * h * 3 + 1) / 2 : size_t(w * h * ((bits + 7) / 8));
    // Sixty-four spare bytes keep the buffer larger than any declared size, so only the declared
    // imageSize can be short.
    std::vector<uchar> source(sourceBytes + 64, 0xAB);
    _ZR_BUFFER_INFO info{};
    info.imageData = source.data();
    info.width = w;
    info.height = h;
    // Shortened by one byte, the size no longer covers the image.
    info.imageSize = sourceBytes - size_t(sourceShortBy);
    info.pixelFormat = format;
    // Output bytes per pixel for function 0 to 3: BGRA, 8 bits, 8 bits, 16 bits.
    const size_t perPixel[] = {4, 1, 1, 2};
    const size_t needed = size_t(w * h) * perPixel[function];
    // A guard area after the declared destination must stay untouched.
    std::vector<uchar> dest(needed + 64, 0x5A);
    const uint32_t size = uint32_t(needed - size_t(destinationShortBy));
    ZR_RESULT rc = 0;
    switch (function) {
    case 0:
        rc = ZrUtilBufferBayerToRGB32(dest.data(), size, info);
        break;
    case 1:
        rc = ZrUtilBuffer16BitTo8Bit(dest.data(), size, info);
        break;
    case 2:
        rc = ZrUtilBuffer12BitTo8Bit(dest.data(), size, info);
        break;
    default:
        rc = ZrUtilBuffer12BitTo16Bit(dest.data(), size, info);
        break;
    }
    QCOMPARE(int(rc), expected);
    // The whole buffer, including the declared part, must still hold 0x5A, so a refused call
    // writes nothing.
    QVERIFY(std::all_of(dest.begin(), dest.end(), [](uchar c) { return c == 0x5A; }));

    // Null and empty images are refused as well.
    info.imageSize = sourceBytes;
    info.imageData = nullptr;
    QCOMPARE(ZrUtilBufferBayerToRGB32(dest.data(), uint32_t(dest.size()), info),
             ZR_ERR_INVALID_PARAMETER);
    info.imageData = source.data();
    // A zero width with valid data must still be refused.
    info.width = 0;
    QCOMPARE(ZrUtilBuffer16BitTo8Bit(dest.data(), uint32_t(dest.size()), info),
             ZR_ERR_INVALID_PARAMETER);
}

void TestSdkImage::savedFilesReadBack_data()
{
    // Handed to the SDK; it differs from the standard code only for the short-code row.
    QTest::addColumn<quint64>("format");   // as handed to the SDK
    QTest::addColumn<quint64>("standard"); // its standard code
    QTest::addColumn<int>("order");        // Bayer order, -1 for mono
    QTest::addColumn<int>("fileFormat");
    const struct {
        const char *name;
        quint64 format, standard;
        int order;
    } formats[] = {{"Mono8", Mono8, Mono8, -1},
                   {"Mono12", Mono12, Mono12, -1},
                   {"Mono16", Mono16, Mono16, -1},
                   {"Mono12Packed", Mono12Packed, Mono12Packed, -1},
                   {"BayerRG8", Bayer8 + 1, Bayer8 + 1, 1},
                   {"BayerGB12Packed", Bayer12Packed + 2, Bayer12Packed + 2, 2},
                   {"BayerBG16", Bayer16 + 3, Bayer16 + 3, 3},
                   {"short code BayerGR10", 0x312, Bayer10, 0}};
    for (const auto &f : formats) {
        QTest::addRow("%s png", f.name)
            << f.format << f.standard << f.order << int(ZR_IMAGE_FORMAT_PNG);
        QTest::addRow("%s bmp", f.name)
            << f.format << f.standard << f.order << int(ZR_IMAGE_FORMAT_BMP);
    }
}

void TestSdkImage::savedFilesReadBack()
{
    QFETCH(quint64, format);
    QFETCH(quint64, standard);
    QFETCH(int, order);
    QFETCH(int, fileFormat);
    QTemporaryDir dir;
    // An odd width checks the BMP row padding; the name is UTF-8.
    const int w = 7, h = 4;
    const Colour c{210, 130, 60};
    const bool colour = order >= 0;
    // Fixture reads depth from the code, and a short code like 0x312 has no bits field, so the
    // image is built from the standard code.
    Fixture image = colour ? uniformMosaic(standard, order, w, h, c)
                           : Fixture(standard, w, h, [](int x, int y) { return 30 * x + y; });
    // Only now is the code the SDK sees swapped in; the bytes stay those of the standard code.
    image.info.pixelFormat = format;
    const QString path =
        dir.filePath(QStringLiteral("bild-\u00e4.") + (fileFormat == 0 ? "png" : "bmp"));
    // The path goes over as UTF-8 bytes, so the non-ASCII name must reach the same file that
    // QImage opens.
    QCOMPARE(ZrUtilSaveImageToFile(image.info, path.toUtf8().constData(), fileFormat),
             ZR_ERR_SUCCESS);
    QImage read(path, fileFormat == 0 ? "PNG" : "BMP");
    QVERIFY(!read.isNull());
    QCOMPARE(read.size(), QSize(w, h));
    // Mono sources must save as greyscale and Bayer sources as colour.
    QCOMPARE(read.isGrayscale(), !colour);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb px = read.pixel(x, y);
            if (colour)
                QCOMPARE(QColor(px), QColor(c.r, c.g, c.b));
            else
                QCOMPARE(qGray(px), 30 * x + y);
        }
    // A temporary file left beside the saved one would show as a second entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left
}

void TestSdkImage::rawKeepsTheBytes()
{
    QTemporaryDir dir;
    // Packed data of 15 samples takes (45 + 1) / 2 = 23 bytes, and the raw file must hold exactly
    // these.
    Fixture image(Mono12Packed, 5, 3, [](int x, int y) { return x * 40 + y; });
    const QByteArray path = dir.filePath("frame.raw").toUtf8();
    QCOMPARE(ZrUtilSaveImageToFile(image.info, path.constData(), ZR_IMAGE_FORMAT_RAW),
             ZR_ERR_SUCCESS);
    QFile file(QString::fromUtf8(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(
        bytes,
        QByteArray(reinterpret_cast<const char *>(image.bytes.data()), int(image.bytes.size())));
}

void TestSdkImage::failedSaveKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("keep.png").toUtf8();
    Fixture good(Mono8, 4, 4, [](int x, int) { return x; });
    QCOMPARE(ZrUtilSaveImageToFile(good.info, path.constData(), ZR_IMAGE_FORMAT_PNG),
             ZR_ERR_SUCCESS);
    QFile file(QString::fromUtf8(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first save's bytes, compared after the failed saves below.
    const QByteArray before = file.readAll();
    file.close();

    Fixture bad = good;
    // The copied info still pointed at good.bytes; it now points at bad's own copy.
    bad.info.imageData = bad.bytes.data();
    // Mono8 at 4 x 4 needs 16 bytes.
    bad.info.imageSize = 15; // does not cover 4 x 4
    QCOMPARE(ZrUtilSaveImageToFile(bad.info, path.constData(), ZR_IMAGE_FORMAT_PNG),
             ZR_ERR_INVALID_PARAMETER);
    bad.info.imageSize = 16;
    // Enough bytes, but a format the saver is expected to refuse.
    bad.info.pixelFormat = pfnc::RGB8;
    QCOMPARE(ZrUtilSaveImageToFile(bad.info, path.constData(), ZR_IMAGE_FORMAT_BMP),
             ZR_ERR_INVALID_PARAMETER);
    // The file format 3 is expected to be refused.
    QCOMPARE(ZrUtilSaveImageToFile(good.info, path.constData(), 3), ZR_ERR_INVALID_PARAMETER);
    // A folder that does not exist: an error, never success.
    const QByteArray missing = dir.filePath("no/such/folder.png").toUtf8();
    QCOMPARE(ZrUtilSaveImageToFile(good.info, missing.constData(), ZR_IMAGE_FORMAT_PNG), ZR_ERR_IO);

    // After the four failed saves, the file must keep its first contents and no other file may
    // have appeared.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.png"});
}

void TestSdkImage::twoThreadsSaveAtOnce()
{
    QTemporaryDir dir;
    // Large odd-width images so the two saves overlap in time; 301 columns also leaves an odd pair
    // for the packed format.
    Fixture a = uniformMosaic(Bayer12Packed + 1, 1, 301, 97, Colour{10, 20, 30});
    Fixture b = uniformMosaic(Bayer16, 0, 300, 101, Colour{90, 80, 70});
    auto saveMany = [&](const Fixture &image, const QString &name) {
        int failures = 0;
        for (int i = 0; i < 20; ++i) {
            // Each thread takes turns between its own two names, so each save overwrites the file
            // two saves back.
            const QByteArray path = dir.filePath(name.arg(i % 2)).toUtf8();
            // File format 1 is used on every third save and 0 otherwise; any nonzero result counts
            // as a failure.
            failures +=
                ZrUtilSaveImageToFile(image.info, path.constData(), i % 3 == 0 ? 1 : 0) != 0;
        }
        return failures;
    };
    // Threads of their own, whose start and end the thread sanitizer sees.
    std::future<int> first =
        std::async(std::launch::async, saveMany, std::cref(a), QStringLiteral("a%1.img"));
    std::future<int> second =
        std::async(std::launch::async, saveMany, std::cref(b), QStringLiteral("b%1.img"));
    QCOMPARE(first.get(), 0);
    QCOMPARE(second.get(), 0);
    // The .img name carries no format, so QImage must detect it from the contents. The last save
    // of b1, i = 19, used format 0.
    QImage last(dir.filePath("b1.img"));
    // A pixel inside b's 300 x 101 image must hold b's colour.
    QCOMPARE(QColor(last.pixel(150, 50)), QColor(90, 80, 70));
}

LUMIVEX_TEST_MAIN(TestSdkImage)
#include "tst_sdk_image.moc"
