// Developer program: grabs one frame of a camera through the SDK's C functions, converts it
// with the SDK's own conversion and shows it, with enlarged views of the defect pixels found
// in it. With --correct-defects it first writes those pixels as the camera's custom defect
// map through the device module's registers, switches the correction on and shows a frame
// taken afterwards, so the same places can be compared.
//
//   sdk_frame_view [--device ID] [--producers PATH] [--correct-defects] [--save FILE.png]
//
// Without --save a window shows the result; with it the window's picture is written instead
// and the exit status is 2 when defect pixels found stand out after the correction.

#include <Trelvik/Trelvik.h>
#include <pfnc.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Defect-pixel correction registers of the device module, in the camera's byte order.
constexpr uint32_t RegControl = 0x10004000; // bit 0: correction on
// Selecting the custom map here also decides which map RegWords reaches, so the selection must be
// written before the words.
constexpr uint32_t RegSelect = 0x10004014;  // 0 factory map, 1 custom map
constexpr uint32_t RegClear = 0x10004018;   // writing a map number empties it
constexpr uint32_t RegMax = 0x10004020;     // entries a map can hold
constexpr uint32_t RegWords = 0x10025000;   // the selected map's words
// The same number is written to RegSelect and to RegClear: it picks the map and then names the map
// to empty.
constexpr uint32_t CustomMap = 1;

// The test is strict in both directions: a pixel of 200 whose like neighbours lie between 90 and
// 130 exceeds the highest by 70, so it counts as hot; with a neighbour at 140 the gap is 60 and it
// does not count.
constexpr int DefectContrast = 64; // a defect differs this much from all its like neighbours
// The same radius sizes the rings in the whole view. Defects closer than 10 pixels to any edge are
// never given an inset.
constexpr int InsetRadius = 10;    // enlarged views: 21 x 21 pixels
// Each inset is 21 x 7 = 147 pixels square, so each camera pixel becomes a 7 x 7 block.
constexpr int InsetScale = 7;
constexpr int InsetCount = 3;

// A position in raw's coordinates and the raw value it had in the frame where it was found. hot is
// true when the value lies above every like neighbour and false when it lies below.
struct Defect {
    int x = 0;
    int y = 0;
    int value = 0;
    bool hot = false;
};

// raw and picture are copies of their own, so they stay valid after the SDK buffer they came from
// is queued again.
struct Frame {
    QImage picture; // the SDK's conversion, for display
    QImage raw;     // the camera's 8-bit values
    // True only for the 8-bit Bayer range accepted in convert. It makes findDefects compare pixels
    // two apart and lets channelAt name the filter colour.
    bool bayer = false;
    uint64_t imageId = 0;
    uint64_t pixelFormat = 0;
};

// Owns the library, the device, its stream and the announced buffers for the whole run. Every
// failing step goes through check, so error holds the first failure for main to print.
class Camera
{
public:
    // Teardown runs in reverse order of opening: queued buffers are discarded and revoked before
    // their stream closes, and the device closes before the library. ZrLibClose also runs when
    // open failed early.
    ~Camera()
    {
        if (m_stream) {
            ZrStreamFlushQueue(m_stream, ZR_FLUSH_ALL_DISCARD);
            for (ZR_BUFFER_HANDLE buffer : m_buffers)
                ZrStreamRevokeBuffer(m_stream, buffer, nullptr, nullptr);
            ZrStreamClose(m_stream);
        }
        if (m_device)
            ZrDeviceClose(m_device);
        ZrLibClose();
    }

    // Holds the first failure only: check leaves it alone once it is set, so later failures caused
    // by that one do not overwrite it.
    std::string error;

    // Searches every system and every interface for deviceId, stops at the first one that lists
    // it, then opens that device's first stream. It returns false with error set at the first step
    // that fails.
    bool open(const QByteArray &producers, const QByteArray &deviceId)
    {
        if (!check(ZrLibInit(producers.constData(), "", "", ""),
                   "initialising the SDK on " + producers.toStdString()))
            return false;
        // If the count cannot be read, systems stays 0 and open ends with the "no camera" message.
        uint32_t systems = 0;
        ZrLibSystemGetCount(&systems);
        for (uint32_t s = 0; s < systems && !m_device; ++s) {
            ZR_SYSTEM_HANDLE system = nullptr;
            ZR_TL_INFO tl{};
            // Systems that cannot be opened, described or listed are skipped quietly and leave
            // error untouched.
            if (ZrLibSystemOpen(s, &system) != ZR_ERR_SUCCESS
                || ZrSystemGetInfo(system, &tl) != ZR_ERR_SUCCESS
                || ZrSystemUpdateInterfaceList(system, nullptr, 1000) != ZR_ERR_SUCCESS)
                continue;
            uint32_t interfaces = 0;
            ZrSystemGetNumInterfaces(system, &interfaces);
            for (uint32_t i = 0; i < interfaces && !m_device; ++i) {
                char id[ZR_TEXT_SIZE] = {};
                uint64_t size = sizeof id;
                ZR_INTERFACE_HANDLE iface = nullptr;
                if (ZrSystemGetInterfaceId(system, i, id, &size) != ZR_ERR_SUCCESS
                    || ZrSystemInterfaceOpen(system, id, &iface) != ZR_ERR_SUCCESS)
                    continue;
                // The list update's result is ignored; only the info lookup below decides whether
                // this interface has the camera.
                ZrInterfaceUpdateDeviceList(iface, nullptr, 1000);
                ZR_DEVICE_INFO info{};
                if (ZrInterfaceDeviceGetInfo(iface, deviceId.constData(), &info) != ZR_ERR_SUCCESS)
                    continue;
                // When an interface lists the camera but will not open it, the search ends with
                // that error rather than trying the other interfaces.
                if (!check(ZrInterfaceDeviceOpen(iface, deviceId.constData(),
                                                 ZR_DEVICE_ACCESS_CONTROL, &m_device, &m_remote),
                           "opening " + deviceId.toStdString()))
                    return false;
                // The byte order of the registers follows the producer's transport layer: USB3
                // Vision is little-endian and every other type is taken as big-endian.
                m_bigEndian = std::strcmp(tl.tlType, "U3V") != 0;
            }
        }
        if (!m_device) {
            error = "no camera " + deviceId.toStdString() + " on " + producers.toStdString();
            return false;
        }
        // Only stream index 0 is used.
        char streamId[ZR_TEXT_SIZE] = {};
        uint64_t size = sizeof streamId;
        return check(ZrDeviceGetStreamId(m_device, 0, streamId, &size), "finding the data stream")
            && check(ZrDeviceStreamOpen(m_device, streamId, &m_stream), "opening the data stream");
    }

    // Builds the value from the least significant byte upwards. For big-endian bytes 00 00 04 00,
    // i = 1 takes bytes[2] = 4 shifted by 8, which gives 1024. The length reported back by the
    // read is not consulted.
    bool readRegister(uint32_t address, uint32_t &value, const char *what)
    {
        uint8_t bytes[4];
        unsigned long length = sizeof bytes;
        if (!check(ZrDeviceRead(m_device, address, bytes, &length), what))
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(bytes[m_bigEndian ? 3 - i : i]) << (8 * i);
        return true;
    }

    // The inverse of readRegister for several words. All words go out in one write from address
    // onwards, four bytes each, so the words land at consecutive addresses.
    bool writeWords(uint32_t address, const std::vector<uint32_t> &words, const char *what)
    {
        std::vector<uint8_t> bytes(4 * words.size());
        for (size_t w = 0; w < words.size(); ++w)
            for (int i = 0; i < 4; ++i)
                bytes[4 * w + (m_bigEndian ? 3 - i : i)] = uint8_t(words[w] >> (8 * i));
        unsigned long length = static_cast<unsigned long>(bytes.size());
        return check(ZrDeviceWrite(m_device, address, bytes.data(), &length), what);
    }

    // Read-modify-write, so only bit 0 changes and the register's other bits keep their values.
    bool setCorrection(bool on)
    {
        uint32_t control = 0;
        if (!readRegister(RegControl, control, "reading the defect correction switch"))
            return false;
        control = on ? control | 1u : control & ~1u;
        return writeWords(RegControl, {control}, "switching the defect correction");
    }

    // Returns fallback when the feature is missing or unreadable, and does not touch error.
    // Callers use this when a default is acceptable.
    long long integer(const char *name, long long fallback)
    {
        ZR_FEATURE_HANDLE feature = nullptr;
        long long value = fallback;
        if (ZrFeatureGetByName(m_remote, name, &feature) != ZR_ERR_SUCCESS
            || ZrFeatureGetValueInt64(m_remote, feature, &value, false, true) != ZR_ERR_SUCCESS)
            return fallback;
        return value;
    }

    // Takes the (skip + 1)-th frame delivered after the start.
    bool grab(Frame &frame, int skip)
    {
        // Buffers are allocated once, on the first grab: four of PayloadSize bytes each. Later
        // grabs, such as the one after the correction is switched on, reuse them.
        if (m_buffers.empty()) {
            const long long payload = integer("PayloadSize", 0);
            if (payload <= 0) {
                error = "the camera reports no payload size";
                return false;
            }
            m_buffers.resize(4);
            for (ZR_BUFFER_HANDLE &buffer : m_buffers)
                if (!check(ZrStreamAllocAndAnnounceBuffer(m_stream, uint32_t(payload), nullptr,
                                                          &buffer),
                           "announcing a buffer"))
                    return false;
        }
        // Every buffer is queued again on each grab, because the previous grab ended by flushing
        // the queue.
        for (ZR_BUFFER_HANDLE buffer : m_buffers)
            ZrStreamQueueBuffer(m_stream, buffer);
        // The host side starts before the camera's AcquisitionStart command, so queued buffers are
        // ready when frames arrive.
        if (!check(ZrStreamAcquisitionStart(m_stream, 0, ZR_INFINITE_FRAMES), "starting the stream")
            || !command("AcquisitionStart"))
            return false;
        bool ok = false;
        // With skip = 2 this waits for three frames and converts only the third (n == 2); each
        // earlier one is queued again straight away. A 3000 ms timeout breaks the loop with ok
        // still false.
        for (int n = 0; n <= skip; ++n) {
            ZR_BUFFER_HANDLE buffer = nullptr;
            void *user = nullptr;
            if (!check(ZrStreamWaitForNewBuffer(m_stream, &user, &buffer, 3000),
                       "waiting for a frame"))
                break;
            // The conversion runs before the buffer is queued again, while its data still belongs
            // to this frame.
            if (n == skip)
                ok = convert(buffer, frame);
            ZrStreamQueueBuffer(m_stream, buffer);
        }
        // Stopping runs whether or not a frame arrived. The command's result is ignored here,
        // although a failure still reaches error if error is empty.
        command("AcquisitionStop");
        ZrStreamAcquisitionStop(m_stream, 0);
        ZrStreamFlushQueue(m_stream, ZR_FLUSH_ALL_DISCARD);
        return ok;
    }

private:
    // Records "what failed (code)" only when no earlier failure is recorded, and returns whether
    // this call succeeded, so calls chain with && and ||.
    bool check(ZR_RESULT result, const std::string &what)
    {
        if (result != ZR_ERR_SUCCESS && error.empty())
            error = what + " failed (" + std::to_string(result) + ")";
        return result == ZR_ERR_SUCCESS;
    }

    bool command(const char *name)
    {
        ZR_FEATURE_HANDLE feature = nullptr;
        return check(ZrFeatureGetByName(m_remote, name, &feature), std::string("finding ") + name)
            && check(ZrFeatureCommandExecute(m_remote, feature, 2000, 0),
                     std::string("running ") + name);
    }

    // Accepts only Mono8 and 8-bit Bayer frames. Any other format sets error and leaves the
    // frame's images unchanged.
    bool convert(ZR_BUFFER_HANDLE buffer, Frame &frame)
    {
        ZR_BUFFER_INFO info{};
        if (!check(ZrStreamBufferGetInfo(m_stream, buffer, &info),
                   "reading the frame's description"))
            return false;
        const int width = int(info.width), height = int(info.height);
        const bool mono8 = info.pixelFormat == pfnc::Mono8;
        // channelAt indexes its four filter orders by the distance from BayerGR8, so this range
        // decides which format values are treated as Bayer.
        frame.bayer = info.pixelFormat >= pfnc::BayerGR8 && info.pixelFormat <= pfnc::BayerBG8;
        if (!mono8 && !frame.bayer) {
            error = "pixel format 0x"
                + QByteArray::number(qulonglong(info.pixelFormat), 16).toStdString()
                + " is not an 8-bit mono or Bayer format";
            return false;
        }
        frame.imageId = info.imageId;
        frame.pixelFormat = info.pixelFormat;
        // The row stride is the width, at one byte per pixel. copy() detaches the image from the
        // SDK buffer, which grab queues again right after this call.
        frame.raw = QImage(static_cast<const uchar *>(info.imageData), width, height, width,
                           QImage::Format_Grayscale8)
                        .copy();
        if (mono8) {
            frame.picture = frame.raw.convertToFormat(QImage::Format_RGB32);
            return true;
        }
        // The SDK writes the demosaiced colour into this image's memory, and sizeInBytes tells it
        // how much room there is.
        frame.picture = QImage(width, height, QImage::Format_RGB32); // blue, green, red, unused
        return check(ZrUtilBufferBayerToRGB32(frame.picture.bits(),
                                              uint32_t(frame.picture.sizeInBytes()), info),
                     "converting the frame");
    }

    ZR_DEVICE_HANDLE m_device = nullptr;
    ZR_REMOTE_DEVICE_HANDLE m_remote = nullptr;
    ZR_STREAM_HANDLE m_stream = nullptr;
    std::vector<ZR_BUFFER_HANDLE> m_buffers;
    // Stays big-endian until open finds a USB3 Vision system.
    bool m_bigEndian = true;
};

// Pixels that stand out from every neighbour of their own colour (two pixels away in a
// Bayer mosaic) by DefectContrast: hot ones above, dead ones below.
std::vector<Defect> findDefects(const Frame &frame)
{
    std::vector<Defect> out;
    const QImage &raw = frame.raw;
    // In a Bayer mosaic, pixels two apart sit under the same filter colour, so stepping by 2
    // compares like with like.
    const int step = frame.bayer ? 2 : 1;
    // A border step pixels wide (two for Bayer, one for mono) is never tested, because its
    // neighbours would fall outside the image.
    for (int y = step; y < raw.height() - step; ++y) {
        const uchar *rows[3] = {raw.constScanLine(y - step), raw.constScanLine(y),
                                raw.constScanLine(y + step)};
        for (int x = step; x < raw.width() - step; ++x) {
            const int v = rows[1][x];
            // low and high gather the minimum and maximum of the eight like neighbours.
            int low = 255, high = 0;
            for (int r = 0; r < 3; ++r)
                for (int dx = -step; dx <= step; dx += step) {
                    // Skips the centre pixel itself.
                    if (r == 1 && dx == 0)
                        continue;
                    low = std::min<int>(low, rows[r][x + dx]);
                    high = std::max<int>(high, rows[r][x + dx]);
                }
            // A value of 30 among neighbours between 100 and 120 gives low - v = 70 ≥ 64, so it is
            // a dead pixel (hot is false). A pixel that passes on either side is recorded with its
            // value at the time it was found.
            if (v - high >= DefectContrast || low - v >= DefectContrast)
                out.push_back({x, y, v, v > high});
        }
    }
    return out;
}

// Words of the defect map in the layout of the camera's correction revision.
std::vector<uint32_t> mapWords(const std::vector<Defect> &defects, long long revision, size_t max)
{
    // Entries follow findDefects' row-by-row order. Defects beyond max are left out, and max = 0
    // gives an empty map.
    std::vector<uint32_t> words;
    for (const Defect &d : defects) {
        if (words.size() == max)
            break;
        const uint32_t x = uint32_t(d.x), y = uint32_t(d.y);
        // For revision 4, y takes bits 14 to 27 and x bits 0 to 13, each cut to 14 bits, so x = 5,
        // y = 3 gives 3 << 14 | 5 = 49157. For any other revision, y fills the upper 16 bits and x
        // the lower 16, which gives 196613.
        words.push_back(revision == 4
                            ? (y & 0x3FFFu) << 14 | (x & 0x3FFFu) // class code 100: a single pixel
                            : y << 16 | (x & 0xFFFFu));
    }
    return words;
}

QString channelAt(const Frame &frame, int x, int y)
{
    if (!frame.bayer)
        return QStringLiteral("mono");
    static const char *orders[4] = {"GRBG", "RGGB", "GBRG", "BGGR"};
    // Each string reads a 2 x 2 tile row by row, starting at an even row and column, and the tile
    // position picks the letter. In RGGB, x = 3, y = 0 gives index 1, 'G', so the pixel is green.
    const char c = orders[frame.pixelFormat - pfnc::BayerGR8][(y & 1) * 2 + (x & 1)];
    return c == 'R' ? QStringLiteral("red")
        : c == 'G'  ? QStringLiteral("green")
                    : QStringLiteral("blue");
}

// Returns a parentless widget that the caller owns. All labels and layouts created here belong to
// it.
QWidget *buildWindow(const QByteArray &deviceId, const Frame &frame,
                     const std::vector<Defect> &shown, const QString &summary)
{
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("%1: frame %2, converted by the SDK")
                               .arg(QString::fromUtf8(deviceId))
                               .arg(frame.imageId));
    auto *grid = new QGridLayout(window);

    // The whole frame at its own size, the shown pixels ringed.
    QImage marked = frame.picture.copy();
    {
        // The painter lives in its own block, so it is destroyed and marked is complete before it
        // becomes a pixmap.
        QPainter painter(&marked);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 0), 1.5));
        for (const Defect &d : shown)
            painter.drawEllipse(QPointF(d.x + 0.5, d.y + 0.5), InsetRadius, InsetRadius);
    }
    auto *whole = new QLabel;
    whole->setPixmap(QPixmap::fromImage(marked));
    grid->addWidget(whole, 0, 0, Qt::AlignTop);
    auto *insets = new QVBoxLayout;
    grid->addLayout(insets, 0, 1);

    // Enlarged surroundings of each, the pixel itself framed.
    const int side = 2 * InsetRadius + 1;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Defect &d = shown[i];
        // Cuts the 21 x 21 neighbourhood centred on the defect; main passes only defects for which
        // this crop lies inside the frame. FastTransformation keeps each pixel a sharp 7 x 7
        // block.
        QImage inset = frame.picture.copy(d.x - InsetRadius, d.y - InsetRadius, side, side)
                           .scaled(side * InsetScale, side * InsetScale, Qt::IgnoreAspectRatio,
                                   Qt::FastTransformation);
        QPainter painter(&inset);
        painter.setPen(QPen(QColor(255, 255, 0), 1));
        // The centre block starts at 10 × 7 = 70 and is 7 wide, so a rectangle from 68 with a
        // width of 10 encloses it with a small margin.
        painter.drawRect(InsetRadius * InsetScale - 2, InsetRadius * InsetScale - 2, InsetScale + 3,
                         InsetScale + 3);
        // Painting has to end before the inset is turned into a pixmap.
        painter.end();
        auto *image = new QLabel;
        image->setPixmap(QPixmap::fromImage(inset));
        // This reads the frame being shown, which after --correct-defects is the later, corrected
        // frame, while d.value comes from the frame where the defect was found. pixel() returns a
        // grey value repeated in each channel, and & 0xFF keeps that value.
        const int now = frame.raw.pixel(d.x, d.y) & 0xFF;
        auto *caption =
            new QLabel(QStringLiteral("(%1, %2), %3 pixel: %4 when found, %5 in this frame")
                           .arg(d.x)
                           .arg(d.y)
                           .arg(channelAt(frame, d.x, d.y))
                           .arg(d.value)
                           .arg(now));
        auto *cell = new QWidget;
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(image);
        column->addWidget(caption);
        insets->addWidget(cell);
    }
    // The stretch keeps the insets packed at the top of their column.
    insets->addStretch();
    auto *status = new QLabel(summary);
    status->setWordWrap(true);
    // The summary spans both columns, under the frame and under the insets.
    grid->addWidget(status, 1, 0, 1, 2);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Grabs one frame through the SDK, converts it with the SDK and shows it "
                       "with its defect pixels enlarged."));
    parser.addHelpOption();
    // Without --device, the colour GigE simulated camera is opened.
    const QCommandLineOption deviceOption(QStringLiteral("device"), QStringLiteral("Camera id."),
                                          QStringLiteral("ID"), QStringLiteral("SIM-GEV-0002"));
    // By default, the producers are looked up relative to the program's own folder.
    const QCommandLineOption producersOption(
        QStringLiteral("producers"),
        QStringLiteral("Producer search path (folders joined by ':')."), QStringLiteral("PATH"),
        QDir::cleanPath(QCoreApplication::applicationDirPath()
                        + QStringLiteral("/../Frameworks/Trelvik.framework/Libraries/cti")));
    const QCommandLineOption correctOption(
        QStringLiteral("correct-defects"),
        QStringLiteral("Upload the defect pixels found as the custom map through the registers, "
                       "switch the correction "
                       "on and show a frame taken afterwards."));
    const QCommandLineOption saveOption(QStringLiteral("save"),
                                        QStringLiteral("Write the window's picture to FILE."),
                                        QStringLiteral("FILE"));
    parser.addOptions({deviceOption, producersOption, correctOption, saveOption});
    parser.process(app);
    const QByteArray deviceId = parser.value(deviceOption).toUtf8();
    const bool correct = parser.isSet(correctOption);

    Camera camera;
    Frame frame;
    // The defects are looked for in a frame the camera has not corrected.
    if (!camera.open(parser.value(producersOption).toUtf8(), deviceId)
        || !camera.setCorrection(false) || !camera.grab(frame, 2)) {
        std::fprintf(stderr, "sdk_frame_view: %s\n", camera.error.c_str());
        return 1;
    }
    const std::vector<Defect> defects = findDefects(frame);
    const auto hot = size_t(
        std::count_if(defects.begin(), defects.end(), [](const Defect &d) { return d.hot; }));
    QString summary =
        QStringLiteral("%1, %2 x %3, frame %4. %5 defect pixels found (%6 hot, %7 dead).")
            .arg(QString::fromUtf8(deviceId))
            .arg(frame.raw.width())
            .arg(frame.raw.height())
            .arg(frame.imageId)
            .arg(defects.size())
            .arg(hot)
            .arg(defects.size() - hot);

    int remaining = 0; // found defects that the camera's correction left
    if (correct) {
        uint32_t max = 0;
        // A camera without the revision feature is treated as revision 3, which uses the 16-bit
        // layout in mapWords.
        const long long revision = camera.integer("DefectPixelCorrection_Revision", 3);
        // A failed size read leaves the map empty and error set; the condition below checks error
        // first, so nothing is written.
        const std::vector<uint32_t> words =
            camera.readRegister(RegMax, max, "reading the defect map's size")
            ? mapWords(defects, revision, max)
            : std::vector<uint32_t>();
        // The order matters: select the custom map, empty it, write the words into the selected
        // map, switch the correction on, then grab a fresh third frame. From here on, frame holds
        // the corrected image.
        if (!camera.error.empty()
            || !camera.writeWords(RegSelect, {CustomMap}, "selecting the custom defect map")
            || !camera.writeWords(RegClear, {CustomMap}, "clearing the custom defect map")
            || !camera.writeWords(RegWords, words, "writing the defect map")
            || !camera.setCorrection(true) || !camera.grab(frame, 2)) {
            std::fprintf(stderr, "sdk_frame_view: %s\n", camera.error.c_str());
            return 1;
        }
        summary +=
            QStringLiteral(
                " Custom map of %1 entries (revision %2) written through the device registers, "
                "correction on: this is frame %3.")
                .arg(words.size())
                .arg(revision)
                .arg(frame.imageId);
        // Counts each defect found in the corrected frame that has the same position as one found
        // before.
        for (const Defect &now : findDefects(frame))
            for (const Defect &d : defects)
                remaining += now.x == d.x && now.y == d.y;
        if (remaining) {
            summary += QStringLiteral(" %1 of the defect pixels still stand out.").arg(remaining);
            std::fprintf(stderr,
                         "sdk_frame_view: %d defect pixels still stand out after the correction\n",
                         remaining);
        }
    } else {
        summary += QStringLiteral(" Defect correction off.");
    }

    // Hot pixels first: they are what a user notices.
    std::vector<Defect> shown;
    // Two passes put hot pixels before dead ones, up to InsetCount in total. Only defects at least
    // InsetRadius from every edge qualify, so their crops fit inside the frame.
    for (bool wantHot : {true, false})
        for (const Defect &d : defects)
            if (d.hot == wantHot && shown.size() < InsetCount && d.x >= InsetRadius
                && d.y >= InsetRadius && d.x + InsetRadius < frame.raw.width()
                && d.y + InsetRadius < frame.raw.height())
                shown.push_back(d);

    // The window shows the latest frame, with positions taken from the frame that had no
    // correction.
    QWidget *window = buildWindow(deviceId, frame, shown, summary);
    if (parser.isSet(saveOption)) {
        // adjustSize lays the window out without showing it, so grab() renders it at its natural
        // size.
        window->adjustSize();
        if (!window->grab().save(parser.value(saveOption))) {
            std::fprintf(stderr, "sdk_frame_view: cannot write %s\n",
                         qPrintable(parser.value(saveOption)));
            return 1;
        }
        delete window;
        // Exit status 2 reports corrected defects that still stand out; without --correct-defects,
        // remaining stays 0.
        return remaining ? 2 : 0;
    }
    // A shown window frees itself when it is closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return app.exec();
}
