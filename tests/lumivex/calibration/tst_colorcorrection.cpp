// The colour-correction assistant: the patch grid and its measurement on small images,
// the fit on synthetic chart files and profiles, chart files and live images it refuses,
// the upload into the simulated colour camera, and the whole road from a live frame of
// the camera's chart to corrected frames.

#include "acquisition/zrcacqbuffer.h"
#include "acquisition/zrcacqengine.h"
#include "colorcorrection/customscene.h"
#include "colorcorrection/zrccolorcorrection.h"
#include "dialoganswerer.h"
#include "testsupport.h"
#include "viewercamera.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"

#include <Eigen/Dense>
#include <pfnc.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGroupBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>

using TestSupport::DialogAnswerer;

namespace {

// The simulated cameras these tests open. The colour one streams BayerRG8 in endToEnd; the mono
// one is used to offer the assistant a live frame it must refuse.
const char *const ColourCam = "SIM-GEV-0002";
const char *const MonoCam = "SIM-GEV-0001";
// The PFNC code liveCopy stamps by default, so the assistant treats such a copy as a colour frame.
constexpr quint64 BayerRG8 = pfnc::BayerRG8;
// The tests assume 24 patches laid out 6 by 4, as chartImage does and as the refusal text "24 are
// needed" states.
constexpr int Patches = ZrCColorCorrection::PatchCount;
// GenTL's GC_ERR_IO.
constexpr int32_t IoError = -1010;

// Looks a widget up by object name and ends the whole run with qFatal if it is missing. A renamed
// widget then fails loudly instead of crashing on a null pointer.
template <typename T>
T *child(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Returns the first action whose text matches exactly, and ends the run when there is none.
QAction *action(QWidget &window, const QString &text)
{
    for (QAction *a : window.findChildren<QAction *>())
        if (a->text() == text)
            return a;
    qFatal("no action %s", qPrintable(text));
}

// Sends the event straight to the scene, with no view in between, so positions are exact scene
// coordinates. Press and release name the left button, a move names none, and held gives the
// buttons down during the event.
void mouse(QGraphicsScene *scene, QEvent::Type type, const QPointF &at, Qt::MouseButtons held)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(held);
    QCoreApplication::sendEvent(scene, &event);
}

// A drag as the user makes it: press, moves while the button is held, release.
void drag(QGraphicsScene *scene, const QPointF &from, const QPointF &to, int moves = 5)
{
    mouse(scene, QEvent::GraphicsSceneMousePress, from, Qt::LeftButton);
    // The steps land exactly on `to`: with moves = 5 they are at 1/5, 2/5 and so on up to 5/5 of
    // the way.
    for (int i = 1; i <= moves; ++i)
        mouse(scene, QEvent::GraphicsSceneMouseMove, from + (to - from) * i / moves,
              Qt::LeftButton);
    mouse(scene, QEvent::GraphicsSceneMouseRelease, to, Qt::NoButton);
}

// The grid's rectangles in scene coordinates, rounded by toRect, in the order patches() gives
// them.
QList<QRect> squares(const ZrCColorCorrection &window)
{
    QList<QRect> list;
    for (const QGraphicsRectItem *patch : window.sourceScene()->patches())
        list.append(patch->rect().toRect());
    return list;
}

// A live copy as the camera window hands it over: a display buffer's bytes (blue,
// green, red, 0xFF) in a new[] array that the assistant takes over.
_ZR_BUFFER_INFO liveCopy(const QImage &image, quint64 format = BayerRG8)
{
    // RGB32 rows are width * 4 bytes, so the row-by-row copy gives the packed layout that
    // imageSize below states.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    _ZR_BUFFER_INFO copy{};
    auto *bytes = new unsigned char[size_t(rgb.width()) * rgb.height() * 4];
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(bytes + size_t(y) * rgb.width() * 4, rgb.constScanLine(y),
                    size_t(rgb.width()) * 4);
    copy.imageData = bytes;
    copy.width = quint64(rgb.width());
    copy.height = quint64(rgb.height());
    // nextImage checks a display copy against this same relation.
    copy.imageSize = copy.width * copy.height * 4;
    copy.pixelFormat = format;
    return copy;
}

// Means of red, green and blue over a rectangle of an image, pixels outside it black.
QColor meanOver(const QImage &image, const QRect &square)
{
    // The sums are 64-bit, and only pixels inside the image add to them.
    qint64 sum[3] = {0, 0, 0};
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            if (image.valid(x, y)) {
                const QRgb p = image.pixel(x, y);
                sum[0] += qRed(p);
                sum[1] += qGreen(p);
                sum[2] += qBlue(p);
            }
    // Divides by the whole area, not by the pixels counted, so pixels off the image count as
    // black. A 6-pixel-wide white square with 3 columns outside gives 255 * 3 / 6 = 127.5,
    // truncated to 127.
    const qint64 n = qint64(square.width()) * square.height();
    return QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
}

// The largest of the three channel differences; the tests use it as their tolerance measure.
int largestDifference(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The reference colours of the store's default profile.
QList<QColor> srgbColours()
{
    // Each value in the group is a list whose first item is the colour text. The colours come in
    // the order allKeys returns.
    QSettings *profiles = ZrCSettings::getInstance().ccProfileSettings;
    QList<QColor> colours;
    profiles->beginGroup(QStringLiteral("Profile SRGB"));
    for (const QString &key : profiles->allKeys())
        colours.append(QColor::fromString(profiles->value(key).toStringList().value(0)));
    profiles->endGroup();
    return colours;
}

// A chart of 6 x 4 cells of 60 pixels filled with the colours; a drag from (0, 0) to
// (360, 240) lays one square in the middle of each cell.
QImage chartImage(const QList<QColor> &colours)
{
    // Patch i fills column i % 6 and row i / 6. Patch 7, for example, fills x 60 to 119 and y 60
    // to 119. The 24 cells cover the whole image, so it needs no fill first.
    QImage image(360, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < Patches; ++i)
        painter.fillRect(QRect((i % 6) * 60, (i / 6) * 60, 60, 60), colours.at(i));
    return image;
}
// Together these span the whole chart image, so a drag between them gives cells of 60 pixels.
const QPointF ChartFrom(0, 0), ChartTo(360, 240);

// The reference colours taken through out = M in + o, M not symmetric.
const double Mix[3][3] = {{0.80, 0.12, 0.04}, {0.06, 0.75, 0.10}, {0.03, 0.09, 0.70}};
const double MixOffset[3] = {6, 4, 9};

// Computes out_k = Σ_j Mix[k][j] · in_j + MixOffset[k] and rounds it. White (255, 255, 255)
// becomes (251, 236, 218). Each row of Mix sums below 1 and every offset is positive, so every
// component stays in 0 to 255.
QList<QColor> mixed(const QList<QColor> &colours)
{
    QList<QColor> out;
    for (const QColor &c : colours) {
        const double in[3] = {double(c.red()), double(c.green()), double(c.blue())};
        int v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = int(std::lround(Mix[k][0] * in[0] + Mix[k][1] * in[1] + Mix[k][2] * in[2]
                                   + MixOffset[k]));
        out.append(QColor(v[0], v[1], v[2]));
    }
    return out;
}

// The 12 values that undo the mixing: the inverse gains row by row, then its offsets.
QList<double> unmixValues()
{
    // The inverse follows from in = M⁻¹(out − o). The gains are M⁻¹ and the offsets are −M⁻¹·o,
    // listed in the same order matrixValues uses: nine gains row by row, then three offsets.
    Eigen::Matrix3d m;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            m(k, j) = Mix[k][j];
    const Eigen::Matrix3d inverse = m.inverse();
    const Eigen::Vector3d offset =
        -inverse * Eigen::Vector3d(MixOffset[0], MixOffset[1], MixOffset[2]);
    QList<double> values;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            values.append(inverse(k, j));
    for (int k = 0; k < 3; ++k)
        values.append(offset(k));
    return values;
}

using Entries = QList<QStringList>;

// The default profile's colours, each with the given weight text (none: no weight).
Entries srgbEntries(const QString &weight = QStringLiteral("1"))
{
    // An empty weight gives a one-item list holding only the colour name; otherwise the list is
    // the name and the weight text.
    Entries entries;
    for (const QColor &c : srgbColours())
        entries.append(weight.isEmpty() ? QStringList{c.name()} : QStringList{c.name(), weight});
    return entries;
}

// The store's weighted profile as written.
Entries weightedEntries()
{
    // The lists are returned unparsed, weight text included, so a test profile can copy them
    // exactly.
    QSettings *profiles = ZrCSettings::getInstance().ccProfileSettings;
    Entries entries;
    profiles->beginGroup(QStringLiteral("Profile SRGB Weighted"));
    for (const QString &key : profiles->allKeys())
        entries.append(profiles->value(key).toStringList());
    profiles->endGroup();
    return entries;
}

// Takes the list by value, so the caller's list stays untouched.
Entries withEntry(Entries entries, int index, const QStringList &entry)
{
    entries[index] = entry;
    return entries;
}

// A profile file of the tests' own, read by the assistant in place of the store's.
struct ProfileFile {
    // Keys are written as two-digit indices, "00" to "23". These are the keys a refusal names,
    // such as key "07".
    ProfileFile() : settings(dir.filePath(QStringLiteral("profiles.ini")), QSettings::IniFormat) {}
    void add(const QString &name, const Entries &entries)
    {
        settings.beginGroup(name);
        for (int i = 0; i < entries.size(); ++i)
            settings.setValue(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), entries.at(i));
        settings.endGroup();
    }
    // Declared before settings: members are built in declaration order, and the initialiser of
    // settings needs dir's path.
    QTemporaryDir dir;
    QSettings settings;
};

// A window without a camera: its feature reads and writes fail.
struct Assistant {
    // remote is declared before window, so it exists when the window takes its address and is
    // destroyed after the window.
    Assistant() : remote(nullptr), window(&remote, QStringLiteral("Cam"), nullptr) {}
    ZrCFeatureManager remote;
    ZrCColorCorrection window;
};

void selectProfile(ZrCColorCorrection &window, const QString &name)
{
    auto *combo = child<QComboBox>(window, "Profile");
    const int index = combo->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    combo->setCurrentIndex(index);
}

// Loads a chart file through "Import Local Image" and its file dialog, answering the
// message box that follows when one is expected.
void loadFile(ZrCColorCorrection &window, const QString &path, bool box = false)
{
    // Both answers are queued before the trigger, because the dialog and the box open inside
    // trigger().
    DialogAnswerer::instance().answerFileDialog(path);
    if (box)
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
    action(window, QStringLiteral("Import Local Image"))->trigger();
    // pending() of 0 shows every queued answer was used: the file dialog opened and, when
    // expected, the box did too.
    QCOMPARE(DialogAnswerer::instance().pending(), 0);
}

// Presses "Generate CCM", answering a box if one comes; the box's "title: text" or empty.
QString pressGenerate(ZrCColorCorrection &window)
{
    DialogAnswerer &answerer = DialogAnswerer::instance();
    // Exactly one Ok is queued. If no box appears, it stays pending and the clear at the end drops
    // it.
    answerer.clear();
    answerer.answerMessageBox(QMessageBox::Ok);
    child<QPushButton>(window, "GenerateCCM")->click();
    // Runs any work the click posted before the messages are read.
    QCoreApplication::processEvents();
    // value(0) gives an empty string when no box came.
    const QString box = answerer.messages().value(0);
    answerer.clear();
    return box;
}

// The matrix of a chart image file and a profile of `file`.
QList<double> fit(ZrCColorCorrection &window, const QString &chartPath, const QString &profile)
{
    // A refusal only warns. The caller then gets whatever matrixValues held before, which
    // refused() uses to check that nothing changed.
    loadFile(window, chartPath);
    drag(window.sourceScene(), ChartFrom, ChartTo);
    selectProfile(window, profile);
    const QString box = pressGenerate(window);
    if (!box.isEmpty())
        qWarning("refused: %s", qPrintable(box));
    return window.matrixValues();
}

QString saveImage(const QTemporaryDir &dir, const QString &name, const QImage &image)
{
    const QString path = dir.filePath(name);
    // Ends the run, because every caller needs the file to exist.
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The tooltip of the result cell at a point of the result scene.
QString toolTipAt(ZrCColorCorrection &window, const QPointF &at)
{
    // Returns the tooltip of the first item at that point that has one.
    for (const QGraphicsItem *item : window.resultScene()->items(at))
        if (!item->toolTip().isEmpty())
            return item->toolTip();
    return QString();
}

QList<double> tableValues(ZrCColorCorrection &window)
{
    // Reading four rows of three, row by row, gives the nine gains first and the three offsets
    // last. This is the same order as matrixValues and unmixValues.
    auto *table = child<QTableWidget>(window, "tableWidget");
    QList<double> values;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            values.append(table->item(row, column) ? table->item(row, column)->text().toDouble()
                                                   : qQNaN());
    return values;
}

// What the camera window does for "Import Live Image": a copy of the display buffer of
// the frame shown last, taken under that buffer's lock.
struct LiveView {
    explicit LiveView(ZrCCameraDataStream *stream)
    {
        // The context object is the receiver, so the connection ends with the LiveView. Frames
        // without image data are skipped, so shown only ever holds a frame that had data.
        QObject::connect(stream, &ZrCCameraDataStream::imageReady, &context,
                         [this](ZrCAcqBufferPtr frame) {
                             if (!frame)
                                 return;
                             std::lock_guard<ZrCAcqBuffer> lock(*frame);
                             const _ZR_BUFFER_INFO info = frame->GetInfo();
                             if (!info.imageData)
                                 return;
                             // waitForFrames polls these two values.
                             shown = frame;
                             lastId = info.imageId;
                             lastStamp = info.timestamp;
                         });
    }
    void answer(ZrCColorCorrection &window)
    {
        // The lambda holds the window by reference. The tests declare the window before the
        // LiveView, so the window outlives this connection.
        QObject::connect(&window, &ZrCColorCorrection::importLiveImg, &context, [this, &window] {
            if (_ZR_BUFFER_INFO copy = displayCopy(); copy.imageData)
                window.showLiveImg(copy);
        });
    }
    _ZR_BUFFER_INFO displayCopy() const
    {
        // The copy is taken under the display buffer's lock. Its bytes belong to the receiver:
        // nextImage frees them with delete[], and showLiveImg takes them over.
        ZrCAcqBuffer *display = shown ? shown->GetDisplayBuffer() : nullptr;
        if (!display)
            return _ZR_BUFFER_INFO{};
        std::lock_guard<ZrCAcqBuffer> lock(*display);
        return display->GetCpyInfo();
    }
    // Waits for a frame the camera made after this call. Frames made before may still be
    // in the stream's buffers and the GUI thread's queue: they arrive first. The simulated
    // camera stamps a frame with the steady clock once it is filled and only then begins
    // the next: the frame after the first one stamped after this call is wholly newer.
    bool waitForFrames()
    {
        // Measured on the steady clock, the clock the camera stamps frames with, in the same
        // nanoseconds.
        const auto now = quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
        // First waits up to 10 s for a frame stamped after now, then up to 10 s more for any later
        // id.
        if (!QTest::qWaitFor([&] { return lastStamp > now; }, 10000))
            return false;
        const quint64 seen = lastId;
        return QTest::qWaitFor([&] { return lastId > seen; }, 10000);
    }
    // The display image of a colour frame that left the camera after this call.
    QImage nextImage()
    {
        if (!waitForFrames())
            return QImage();
        const _ZR_BUFFER_INFO copy = displayCopy();
        auto *bytes = static_cast<unsigned char *>(copy.imageData);
        // A missing copy, or one that is not four bytes per pixel, is freed and refused, because
        // the QImage below reads exactly width * 4 bytes per row.
        if (!bytes || copy.imageSize != copy.width * copy.height * 4) {
            delete[] bytes;
            return QImage();
        }
        // The QImage wraps the bytes without copying them. Its cleanup function deletes them when
        // the last copy of the image goes, so the returned image owns the buffer.
        return QImage(
            bytes, int(copy.width), int(copy.height), qsizetype(copy.width) * 4,
            QImage::Format_RGB32, [](void *data) { delete[] static_cast<unsigned char *>(data); },
            bytes);
    }
    // The receiver of both connections; destroying it ends them.
    QObject context;
    ZrCAcqBufferPtr shown = nullptr;
    quint64 lastId = 0;
    quint64 lastStamp = 0; // the camera's, in nanoseconds
};

// Reads ColorTransformationEnable from the camera and ends the run if it cannot be read.
bool enabled(ZrCFeatureManager &remote)
{
    QVariant on;
    if (!remote.GetValue("ColorTransformationEnable", on, false, true))
        qFatal("ColorTransformationEnable cannot be read");
    return on.toBool();
}

// Journal lines of port writes: the register names, in order.
QStringList writtenRegisters(const SimCamera &camera)
{
    // Keeps the third space-separated field of each "GCWritePort " line, in journal order.
    QStringList names;
    for (const QByteArray &line : camera.control.journalText().split('\n'))
        if (line.startsWith("GCWritePort "))
            names.append(QString::fromLatin1(line.split(' ').value(2)));
    return names;
}

} // namespace

class TestColorCorrection : public QObject
{
    Q_OBJECT

private slots:
    // Creates the settings instance before any test reads profiles from it.
    void initTestCase() { ZrCSettings::getInstance(); }
    // Drops answers and messages a failed test may have left behind.
    void cleanup() { DialogAnswerer::instance().clear(); }

    void pictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("legend") << ":/res/icon/Result.PNG";
        QTest::newRow("matrix") << ":/res/icon/CCM.png";
    }
    void pictures()
    {
        QFETCH(QString, path);
        QVERIFY(!QImage(path).isNull());
    }

    void window()
    {
        Assistant a;
        ZrCColorCorrection &w = a.window;
        // The title carries the name passed to the constructor.
        QCOMPARE(w.windowTitle(), QStringLiteral("Color Correction (Cam)"));
        QVERIFY(w.windowFlags() & Qt::Window);
        auto *profile = child<QComboBox>(w, "Profile");
        QCOMPARE(profile->count(), 2);
        QCOMPARE(profile->itemText(0), QStringLiteral("Profile SRGB"));
        QCOMPARE(profile->itemText(1), QStringLiteral("Profile SRGB Weighted"));
        // The weighted profile has one entry per patch; entry 23's weight is checked against the
        // value the store holds.
        QCOMPARE(w.profiles().at(1).entries.size(), Patches);
        QCOMPARE(w.profiles().at(1).entries.at(23).weight, 0.06659);
        auto *button = child<QToolButton>(w, "ImportSourceImg");
        QCOMPARE(button->defaultAction()->text(), QStringLiteral("Import Live Image"));
        // Each click of the button's default action must emit importLiveImg exactly once.
        QSignalSpy live(&w, &ZrCColorCorrection::importLiveImg);
        button->click();
        QCOMPARE(live.count(), 1);
        // The source view: no result panel, and nothing to upload yet.
        w.show();
        // groupBox_2 holds the result panel, and pushButton is the upload button.
        QVERIFY(!child<QGroupBox>(w, "groupBox_2")->isVisible());
        QVERIFY(child<QPushButton>(w, "GenerateCCM")->isVisible());
        QVERIFY(!child<QPushButton>(w, "pushButton")->isEnabled());
        // Closing hides; the window lives on.
        QPointer<ZrCColorCorrection> alive(&w);
        w.close();
        // Runs any pending deferred deletes. Had closing deleted the window, the QPointer would
        // now be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        QVERIFY(!w.isVisible());
    }

    // Entries as a user may write them into ccprofiles.ini.
    void profileEntries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profiles.ini"));
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // "01" has a weight of 0.5, "02" a weight that is not a number, "03" an empty value, and
        // "04" an unreadable colour with weight 1.
        ini.write("[First]\n00=#ff0000\n01=#00ff00, 0.5\n02=#0000ff, abc\n03=\n04=zz, 1\n"
                  "[Second]\n00=#102030, 2\n");
        ini.close();
        QSettings file(path, QSettings::IniFormat);
        Assistant a;
        a.window.setupCCMSettings(&file);
        QCOMPARE(child<QComboBox>(a.window, "Profile")->count(), 2);
        QCOMPARE(a.window.profiles().size(), 2);
        const QList<ZrCColorCorrection::ProfileEntry> entries = a.window.profiles().at(0).entries;
        QCOMPARE(entries.size(), 4); // the empty value is skipped
        QCOMPARE(entries.at(0).color, QColor(255, 0, 0));
        QCOMPARE(entries.at(0).weight, 1.0);
        QCOMPARE(entries.at(1).color, QColor(0, 255, 0));
        QCOMPARE(entries.at(1).weight, 0.5);
        QCOMPARE(entries.at(2).weight, 0.0); // not a number: left out
        QCOMPARE(entries.at(3).key, QStringLiteral("04"));
        // The unreadable colour is kept with its key and an invalid colour; generating with such a
        // profile is refused (see refused()).
        QVERIFY(!entries.at(3).color.isValid());
        QCOMPARE(a.window.profiles().at(1).entries.at(0).color, QColor(0x10, 0x20, 0x30));
    }

    void grid_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRect>("first");
        QTest::addColumn<QRect>("last");
        // Worked example: 180 x 120 from (10, 20) gives cells of 30 x 30 and squares of 10. The
        // first square starts at (20, 30); the last, in column 5 and row 3, starts at (10 + 150 +
        // 10, 20 + 90 + 10) = (170, 120).
        QTest::newRow("180 x 120") << QPointF(10, 20) << QPointF(190, 140) << QRect(20, 30, 10, 10)
                                   << QRect(170, 120, 10, 10);
        QTest::newRow("190 x 120") << QPointF(10, 20) << QPointF(200, 140) << QRect(21, 30, 10, 10)
                                   << QRect(176, 120, 10, 10);
        QTest::newRow("180 x 240") << QPointF(10, 20) << QPointF(190, 260) << QRect(20, 45, 10, 10)
                                   << QRect(170, 225, 10, 10);
        // At 18 pixels wide each cell is 3 pixels wide and the squares shrink to 1 pixel. At 17
        // wide no grid is laid, and neither a drag to the left nor one upwards lays one.
        QTest::newRow("18 wide") << QPointF(10, 20) << QPointF(28, 140) << QRect(11, 34, 1, 1)
                                 << QRect(26, 124, 1, 1);
        QTest::newRow("17 wide") << QPointF(10, 20) << QPointF(27, 140) << QRect() << QRect();
        QTest::newRow("to the left") << QPointF(200, 140) << QPointF(10, 20) << QRect() << QRect();
        QTest::newRow("upwards") << QPointF(10, 140) << QPointF(200, 20) << QRect() << QRect();
    }
    void grid()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QRect, first);
        QFETCH(QRect, last);
        Assistant a;
        a.window.showLiveImg(liveCopy(QImage(320, 280, QImage::Format_RGB32)));
        CustomScene *scene = a.window.sourceScene();
        // An earlier grid goes with the next drag.
        drag(scene, QPointF(0, 0), QPointF(300, 200));
        // This first grid must exist, so that an empty result below shows the next drag removed
        // it.
        QCOMPARE(scene->patches().size(), Patches);
        drag(scene, from, to, 7);
        const QList<QRect> list = squares(a.window);
        if (first.isNull()) {
            QVERIFY(list.isEmpty());
            return;
        }
        QCOMPARE(list.size(), Patches);
        QCOMPARE(list.first(), first);
        QCOMPARE(list.last(), last);
        // The corner measured is the corner drawn, for every square; rows top to bottom.
        for (const QGraphicsRectItem *patch : scene->patches())
            QCOMPARE(patch->data(0).toPoint(), patch->rect().toRect().topLeft());
        // Square 5 lies right of square 0 and square 6 below it: the patches go row by row, six to
        // a row.
        QVERIFY(list.at(5).x() > list.at(0).x() && list.at(6).y() > list.at(0).y());

        // A click without moving lays the grid over the last rectangle again.
        mouse(scene, QEvent::GraphicsSceneMousePress, QPointF(5, 5), Qt::LeftButton);
        mouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(5, 5), Qt::NoButton);
        // The click at (5, 5) lies outside the dragged rectangle, yet the grid comes back
        // identical.
        QCOMPARE(squares(a.window), list);
    }

    // Each square is painted a colour of its own on white: a square measured anywhere
    // but where it is drawn reads some white.
    void measuredWhereDrawn_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::newRow("180 x 120") << QPointF(10, 20) << QPointF(190, 140);
        QTest::newRow("190 x 120") << QPointF(10, 20) << QPointF(200, 140);
        QTest::newRow("180 x 240") << QPointF(10, 20) << QPointF(190, 260);
    }
    void measuredWhereDrawn()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        Assistant a;
        // The first drag on a blank frame only yields the rectangles. The second frame paints each
        // of them, and the same drag must measure exactly those colours.
        a.window.showLiveImg(liveCopy(QImage(320, 280, QImage::Format_RGB32)));
        drag(a.window.sourceScene(), from, to);
        const QList<QRect> list = squares(a.window);
        QCOMPARE(list.size(), Patches);

        QImage chart(320, 280, QImage::Format_RGB32);
        chart.fill(Qt::white);
        QPainter painter(&chart);
        QList<QColor> painted;
        for (int i = 0; i < Patches; ++i) {
            // For i up to 23 every component stays in range (at most 230, at least 85 and 7), and
            // no two squares share a colour.
            painted.append(QColor(10 * i, 200 - 5 * i, 3 * i + 7));
            painter.fillRect(list.at(i), painted.last());
        }
        painter.end();
        a.window.showLiveImg(liveCopy(chart));
        drag(a.window.sourceScene(), from, to);
        a.window.updateColorList();
        QCOMPARE(a.window.measuredColors(), painted);
    }

    void squarePastTheEdge()
    {
        Assistant a;
        QImage white(109, 100, QImage::Format_RGB32);
        white.fill(Qt::white);
        a.window.showLiveImg(liveCopy(white));
        // Cells of 18 pixels, squares of 6: column 5's squares span x = 106 to 111.
        drag(a.window.sourceScene(), QPointF(10, 10), QPointF(118, 90));
        QCOMPARE(squares(a.window).at(5), QRect(106, 17, 6, 6));
        a.window.updateColorList();
        const QList<QColor> measured = a.window.measuredColors();
        QCOMPARE(measured.size(), Patches);
        // Column 5 has half its width past x = 108, so it reads 127, as meanOver would, while all
        // other columns read pure white.
        for (int i = 0; i < Patches; ++i)
            QCOMPARE(measured.at(i), i % 6 == 5 ? QColor(127, 127, 127) : QColor(Qt::white));
    }

    void fitUndoesMixing()
    {
        QTemporaryDir dir;
        Assistant a;
        const QString chart = saveImage(dir, "mixed.png", chartImage(mixed(srgbColours())));
        const QList<double> values = fit(a.window, chart, QStringLiteral("Profile SRGB"));
        const QList<double> expected = unmixValues();
        QCOMPARE(values.size(), 12);
        // The tolerances are 0.02 for gains and 1.0 for offsets, because the measured colours are
        // whole numbers rounded by mixed().
        for (int i = 0; i < 12; ++i)
            QVERIFY2(std::abs(values.at(i) - expected.at(i)) <= (i < 9 ? 0.02 : 1.0),
                     qPrintable(QStringLiteral("value %1: %2, expected %3")
                                    .arg(i)
                                    .arg(values.at(i))
                                    .arg(expected.at(i))));
        // The table shows the values, gains row by row, then the offsets.
        const QList<double> shown = tableValues(a.window);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(shown.at(i), QString::number(values.at(i), 'g', 6).toDouble());
        // The corrected colours are the reference again, and the result view shows them.
        const QList<QColor> reference = srgbColours();
        for (int i = 0; i < Patches; ++i)
            QVERIFY2(largestDifference(a.window.correctedColors().at(i), reference.at(i)) <= 2,
                     qPrintable(QString::number(i)));
        QCOMPARE(child<QComboBox>(a.window, "Viewer")->currentIndex(), 1);
        QVERIFY(child<QPushButton>(a.window, "pushButton")->isEnabled());
        const QList<QGraphicsItem *> items = a.window.resultScene()->items();
        QCOMPARE(items.size(), 1 + 96 + 24);
        // Patch 1 (row 0, column 1): reference, measured, and corrected below them.
        const QColor m = a.window.measuredColors().at(1), c = a.window.correctedColors().at(1);
        const QColor r = reference.at(1);
        // The points address patch 1's reference cell, its measured cell and its corrected cell.
        QCOMPARE(toolTipAt(a.window, QPointF(125, 25)),
                 QStringLiteral("reference: %1,%2,%3").arg(r.red()).arg(r.green()).arg(r.blue()));
        QCOMPARE(toolTipAt(a.window, QPointF(175, 25)),
                 QStringLiteral("uncorrected: %1,%2,%3").arg(m.red()).arg(m.green()).arg(m.blue()));
        QCOMPARE(toolTipAt(a.window, QPointF(175, 75)),
                 QStringLiteral("corrected: %1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue()));
    }

    // Grey patches fix no colour mixing: the values stay finite and moderate.
    void greyChart()
    {
        QTemporaryDir dir;
        Assistant a;
        QList<QColor> greys;
        // Each patch has equal channels, so the fit gets no information about mixing; only
        // finiteness and size are checked.
        for (const QColor &c : srgbColours())
            greys.append(QColor(qGray(c.rgb()), qGray(c.rgb()), qGray(c.rgb())));
        const QList<double> values = fit(a.window, saveImage(dir, "grey.png", chartImage(greys)),
                                         QStringLiteral("Profile SRGB"));
        QCOMPARE(values.size(), 12);
        for (double v : values)
            QVERIFY2(std::isfinite(v) && std::abs(v) < 300, qPrintable(QString::number(v)));
    }

    // Weights scale whole rows: any weights undo the mixing, the same weight everywhere
    // gives the same matrix, and a patch left out (weight 0 or not a number) may be
    // painted any colour.
    void weights_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<int>("wrongPatch");
        QTest::addColumn<bool>("exact");
        QTest::newRow("all 2") << srgbEntries("2") << -1 << true;
        QTest::newRow("no weights") << srgbEntries(QString()) << -1 << true;
        QTest::newRow("store's weighted") << weightedEntries() << -1 << false;
        // Patch 5 gets weight 0; the row below it gets a weight that is not a number. Both patches
        // must then be ignored by the fit.
        QTest::newRow("weight 0") << withEntry(srgbEntries(), 5, {srgbColours().at(5).name(), "0"})
                                  << 5 << true;
        QTest::newRow("weight abc")
            << withEntry(srgbEntries(), 11, {srgbColours().at(11).name(), "abc"}) << 11 << true;
    }
    void weights()
    {
        QFETCH(Entries, entries);
        QFETCH(int, wrongPatch);
        QFETCH(bool, exact);
        QTemporaryDir dir;
        ProfileFile file;
        file.add("ones", srgbEntries());
        file.add("test", entries);
        Assistant a;
        a.window.setupCCMSettings(&file.settings);
        QList<QColor> colours = mixed(srgbColours());
        // All weights 1, or the profile itself when a patch is left out.
        const QList<double> expected =
            fit(a.window, saveImage(dir, "mixed.png", chartImage(colours)),
                wrongPatch >= 0 ? "test" : "ones");
        if (wrongPatch >= 0)
            colours[wrongPatch] = QColor(255, 0, 255);
        const QList<double> values =
            fit(a.window, saveImage(dir, "test.png", chartImage(colours)), "test");
        QCOMPARE(values.size(), 12);
        const QList<double> unmix = unmixValues();
        for (int i = 0; i < 12; ++i) {
            QVERIFY2(std::abs(values.at(i) - unmix.at(i)) <= (i < 9 ? 0.02 : 1.0),
                     qPrintable(QStringLiteral("value %1: %2, expected %3")
                                    .arg(i)
                                    .arg(values.at(i))
                                    .arg(unmix.at(i))));
            if (exact)
                QVERIFY2(std::abs(values.at(i) - expected.at(i))
                             <= 1e-9 * std::max(1.0, std::abs(expected.at(i))),
                         qPrintable(QStringLiteral("value %1: %2, expected %3")
                                        .arg(i)
                                        .arg(values.at(i))
                                        .arg(expected.at(i))));
        }
        // The corrected colours are those of the measured colours themselves.
        const QList<QColor> reference = srgbColours();
        for (int i = 0; i < Patches; ++i)
            if (i != wrongPatch)
                QVERIFY2(largestDifference(a.window.correctedColors().at(i), reference.at(i)) <= 2,
                         qPrintable(QString::number(i)));
    }

    void correctedComponent_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("shown");
        // Values are clamped to 0 to 255 and truncated: 254.9 shows as 254, 0.9 and -0.5 as 0, and
        // 300.7 as 255.
        QTest::newRow("300.7") << 300.7 << 255;
        QTest::newRow("255") << 255.0 << 255;
        QTest::newRow("254.9") << 254.9 << 254;
        QTest::newRow("0.9") << 0.9 << 0;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("-3") << -3.0 << 0;
    }
    void correctedComponent()
    {
        QFETCH(double, value);
        QFETCH(int, shown);
        QCOMPARE(ZrCColorCorrection::correctedComponent(value), shown);
    }

    // A refused generation explains itself and changes nothing.
    void refused_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("box");
        QTest::newRow("23 entries")
            << srgbEntries().mid(0, 23)
            << "Generate CCM: Profile \"test\" holds 23 colors; 24 are needed.";
        QTest::newRow("unreadable colour")
            << withEntry(srgbEntries(), 7, {"#12345g", "1"})
            << "Generate CCM: Profile \"test\", key \"07\": the color \"#12345g\" cannot be read.";
        QTest::newRow("weight nan")
            << withEntry(srgbEntries(), 12, {srgbColours().at(12).name(), "nan"})
            << "Generate CCM: Profile \"test\", key \"12\": the weight \"nan\" is not a finite "
               "number.";
        QTest::newRow("weight inf")
            << withEntry(srgbEntries(), 23, {srgbColours().at(23).name(), "-inf"})
            << "Generate CCM: Profile \"test\", key \"23\": the weight \"-inf\" is not a finite "
               "number.";
    }
    void refused()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, box);
        QTemporaryDir dir;
        ProfileFile file;
        file.add("ones", srgbEntries());
        file.add("test", entries);
        Assistant a;
        a.window.setupCCMSettings(&file.settings);
        // A good fit with "ones" comes first. The refused generation must then leave its matrix,
        // table, result scene and viewer as they were.
        const QList<double> before =
            fit(a.window, saveImage(dir, "mixed.png", chartImage(mixed(srgbColours()))), "ones");
        const int resultItems = a.window.resultScene()->items().size();
        auto *viewer = child<QComboBox>(a.window, "Viewer");
        // The viewer is set to the source view first, so a switch to the result view by the
        // refused generation would show.
        viewer->setCurrentIndex(0);
        selectProfile(a.window, "test");
        QCOMPARE(pressGenerate(a.window), box);
        QCOMPARE(a.window.matrixValues(), before);
        QCOMPARE(tableValues(a.window).size(), 12);
        QCOMPARE(a.window.resultScene()->items().size(), resultItems);
        QCOMPARE(viewer->currentIndex(), 0);
    }

    void refusedWithoutChartOrGrid()
    {
        Assistant a;
        QCOMPARE(pressGenerate(a.window),
                 QStringLiteral(
                     "Generate CCM: No chart image: import an image of the color chart first."));
        a.window.showLiveImg(liveCopy(chartImage(srgbColours())));
        const QString noGrid = QStringLiteral("Generate CCM: No patches: drag a rectangle at least "
                                              "18 pixels wide over the chart first.");
        QCOMPARE(pressGenerate(a.window), noGrid);
        // A 17-pixel drag lays no grid, so the refusal stays the same.
        drag(a.window.sourceScene(), QPointF(10, 10), QPointF(27, 200));
        QCOMPARE(pressGenerate(a.window), noGrid);
        QVERIFY(a.window.matrixValues().isEmpty());
        QVERIFY(!child<QPushButton>(a.window, "pushButton")->isEnabled());
        drag(a.window.sourceScene(), ChartFrom, ChartTo);
        QCOMPARE(pressGenerate(a.window), QString());
        QCOMPARE(a.window.matrixValues().size(), 12);
    }

    // Chart files: only 8-bit RGB without alpha is measured; a refused or unreadable
    // file leaves the chart shown and its grid in place.
    void chartFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QString>("box");
        const QString unsupported = QStringLiteral("Color Correction: Image Format Not Supported");
        // Only the RGB row loads. The other formats and the unreadable file must leave the earlier
        // chart and grid in place.
        QTest::newRow("RGB") << "rgb.png" << QImage::Format_RGB32 << QString();
        QTest::newRow("grey") << "grey.png" << QImage::Format_Grayscale8 << unsupported;
        QTest::newRow("alpha") << "alpha.png" << QImage::Format_ARGB32 << unsupported;
        QTest::newRow("16 bits") << "deep.png" << QImage::Format_RGBX64 << unsupported;
        QTest::newRow("unreadable")
            << "broken.png" << QImage::Format_Invalid << "Load Image: %1Failed!";
    }
    void chartFiles()
    {
        QFETCH(QString, name);
        QFETCH(QImage::Format, format);
        QFETCH(QString, box);
        QTemporaryDir dir;
        QString path = dir.filePath(name);
        if (format == QImage::Format_Invalid) {
            QFile broken(path);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("not a picture");
        } else {
            QImage image = chartImage(mixed(srgbColours())).convertToFormat(format);
            QVERIFY(image.save(path));
        }
        Assistant a;
        a.window.showLiveImg(liveCopy(chartImage(srgbColours())));
        drag(a.window.sourceScene(), ChartFrom, ChartTo);
        // cacheKey identifies the image shown, so a changed key means another image was taken.
        const qint64 shown = a.window.sourceImage().cacheKey();

        loadFile(a.window, path, !box.isEmpty());
        QCOMPARE(DialogAnswerer::instance().messages().value(0),
                 box.isEmpty() ? box : box.arg(path));
        // The folder is remembered even when the file is refused or unreadable.
        QCOMPARE(ZrCSettings::getInstance()
                     .Get("Directory", "PDCSettingsFileDir", QVariant())
                     .toString(),
                 QFileInfo(path).absolutePath());
        if (box.isEmpty()) {
            QVERIFY(a.window.sourceImage().cacheKey() != shown);
            QCOMPARE(a.window.sourceImage().size(), QSize(360, 240));
            // A newly loaded image drops the grid laid on the previous one.
            QVERIFY(a.window.sourceScene()->patches().isEmpty());
        } else {
            QCOMPARE(a.window.sourceImage().cacheKey(), shown);
            QCOMPARE(a.window.sourceScene()->patches().size(), Patches);
        }
    }

    // The live copy's red, green and blue arrive as they were.
    void liveCopyColours()
    {
        Assistant a;
        const QList<QColor> colours = mixed(srgbColours());
        a.window.showLiveImg(liveCopy(chartImage(colours)));
        drag(a.window.sourceScene(), ChartFrom, ChartTo);
        a.window.updateColorList();
        // Exact equality: the blue, green and red order of the copy must reach the measurement
        // unchanged.
        QCOMPARE(a.window.measuredColors(), colours);
    }

    void upload()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        SimCamera camera("GEV", ColourCam);
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        ZrCColorCorrection window(&remote, ColourCam, nullptr);
        QVERIFY(!child<QCheckBox>(window, "EnableCCM")->isChecked());
        QTemporaryDir dir;
        fit(window, saveImage(dir, "mixed.png", chartImage(mixed(srgbColours()))), "Profile SRGB");
        const QList<double> values = window.matrixValues();
        QCOMPARE(values.size(), 12);

        camera.control.journalClear();
        child<QPushButton>(window, "pushButton")->click();
        QCOMPARE(DialogAnswerer::instance().messages(), QStringList());
        // Expected writes: the selector once, a value selector and a value for each of the 12
        // values, then the enable register, 26 writes in all.
        QStringList expected{"ColorTransformationSelectorReg"};
        for (int i = 0; i < 12; ++i)
            expected << "ColorTransformationValueSelectorReg"
                     << "ColorTransformationValueReg";
        expected << "ColorTransformationEnableReg";
        QCOMPARE(writtenRegisters(camera), expected);

        QVERIFY(enabled(remote));
        QVERIFY(child<QCheckBox>(window, "EnableCCM")->isChecked());
        const QList<double> shown = tableValues(window);
        QCOMPARE(camera.selectIndex("ColorTransformationSelector", 4), ZR_ERR_SUCCESS);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(camera.selectIndex("ColorTransformationValueSelector", i), ZR_ERR_SUCCESS);
            // The camera holds the fitted values exactly; the table holds them rounded to six
            // digits.
            QCOMPARE(camera.real("ColorTransformationValue"), values.at(i));
            QCOMPARE(QString::number(camera.real("ColorTransformationValue"), 'g', 6).toDouble(),
                     shown.at(i));
        }

        // Switched off elsewhere: entering the window shows it.
        QVERIFY(remote.SetValue("ColorTransformationEnable", false));
        // Entering the window makes it read the camera's switch again.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&window, &enter);
        QVERIFY(!child<QCheckBox>(window, "EnableCCM")->isChecked());
    }

    // A camera that refuses writes: the box names the feature and value; a partly written
    // matrix is switched off, and the box says so only when the camera took that.
    void uploadRefused_data()
    {
        QTest::addColumn<int>("skip");     // writes that pass
        QTest::addColumn<int>("failures"); // writes refused after them
        QTest::addColumn<bool>("wasOn");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("on");
        const QString off = QStringLiteral("\nColor correction is switched off.");
        const QString stillOn =
            QStringLiteral("\nColor correction could not be switched off: the camera may apply "
                           "the partly written matrix.");
        // The writes go in the order of upload(): the selector is write 0, value selector i is
        // write 1 + 2i, value i is write 2 + 2i, and the switch is write 25. So skip 5 fails value
        // selector 2 and skip 24 fails value 11.
        QTest::newRow("selector, on")
            << 0 << 1 << true << "ColorTransformationSelector could not be written." << true;
        QTest::newRow("selector, off")
            << 0 << 1 << false << "ColorTransformationSelector could not be written." << false;
        QTest::newRow("value selector 2, on")
            << 5 << 1 << true
            << "ColorTransformationValueSelector of value 2 could not be written." + off << false;
        QTest::newRow("value 11, on")
            << 24 << 1 << true << "ColorTransformationValue of value 11 could not be written." + off
            << false;
        QTest::newRow("value 0, off")
            << 2 << 1 << false << "ColorTransformationValue of value 0 could not be written." + off
            << false;
        // A second failure refuses the write that would switch correction off, so it stays on and
        // the box says so.
        QTest::newRow("value 11, on, switching off refused")
            << 24 << 2 << true
            << "ColorTransformationValue of value 11 could not be written." + stillOn << true;
        // All values written, the switch refused: no box, and the box shows the camera.
        QTest::newRow("enable") << 25 << 1 << false << QString() << false;
    }
    void uploadRefused()
    {
        QFETCH(int, skip);
        QFETCH(int, failures);
        QFETCH(bool, wasOn);
        QFETCH(QString, box);
        QFETCH(bool, on);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        SimCamera camera("GEV", ColourCam);
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        QVERIFY(remote.SetValue("ColorTransformationEnable", wasOn));
        ZrCColorCorrection window(&remote, ColourCam, nullptr);
        QCOMPARE(child<QCheckBox>(window, "EnableCCM")->isChecked(), wasOn);
        QTemporaryDir dir;
        fit(window, saveImage(dir, "mixed.png", chartImage(mixed(srgbColours()))), "Profile SRGB");
        QCOMPARE(window.matrixValues().size(), 12);

        QCOMPARE(camera.control.failCall("GCWritePort", IoError, skip, failures), 0);
        DialogAnswerer &answerer = DialogAnswerer::instance();
        if (!box.isEmpty())
            answerer.answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(window, "pushButton")->click();
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.messages().value(0),
                 box.isEmpty() ? QString() : QStringLiteral("Upload CCM To Camera: ") + box);
        // The faults are cleared before reading the switch, so the read itself is not refused.
        camera.control.clearFaults();
        QCOMPARE(enabled(remote), on);
        QCOMPARE(child<QCheckBox>(window, "EnableCCM")->isChecked(), on);
    }

    // Back from the result, the chart is fitted into the view as the view has grown, not
    // as it was before the result panel went.
    void sourceFitsTheView()
    {
        Assistant a;
        ZrCColorCorrection &w = a.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTemporaryDir dir;
        fit(w, saveImage(dir, "mixed.png", chartImage(mixed(srgbColours()))), "Profile SRGB");
        auto *viewer = child<QComboBox>(w, "Viewer");
        QCOMPARE(viewer->currentIndex(), 1);
        auto *view = child<QGraphicsView>(w, "graphicsView");
        // The viewport's size while the result panel is showing.
        const QSize small = view->viewport()->size();
        viewer->setCurrentIndex(0);
        // The chart (3:2) fills the grown view's width and fits its height (fitting keeps a
        // margin of 2 pixels at each side).
        const auto shown = [&] {
            return view->mapFromScene(w.sourceScene()->sceneRect()).boundingRect().size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(view->viewport()->height() > small.height(), 5000);
        // Allows 4 pixels: the 2-pixel margin on each side.
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(shown().width() - view->viewport()->width()) <= 4,
                                  qPrintable(QStringLiteral("%1 x %2 shown in %3 x %4")
                                                 .arg(shown().width())
                                                 .arg(shown().height())
                                                 .arg(view->viewport()->width())
                                                 .arg(view->viewport()->height())),
                                  5000);
        QVERIFY(shown().height() <= view->viewport()->height());
        TestSupport::keepWindowOpen(w);
    }

    // From the live image of the simulated colour camera, 40 % too dark, to frames whose
    // chart patches have the profile's colours.
    void endToEnd_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("Profile SRGB") << "Profile SRGB";
        QTest::newRow("Profile SRGB Weighted") << "Profile SRGB Weighted";
    }
    void endToEnd()
    {
        QFETCH(QString, profile);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        DataStreamRig rig(ColourCam, 30.0, 640, 480, BayerRG8);
        QVERIFY(rig.ok());
        QVERIFY(
            ZrCUtil::SetFeatureValue(rig.camera.remote, "ExposureTime", QVariant(6000.0), false));
        ZrCFeatureManager remote(rig.camera.remote);
        ZrCColorCorrection window(&remote, ColourCam, nullptr);
        window.show();
        LiveView live(rig.stream);
        live.answer(window);
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());

        // Correction off (a first round leaves it on), then the live chart.
        child<QCheckBox>(window, "EnableCCM")->setChecked(true);
        child<QCheckBox>(window, "EnableCCM")->setChecked(false);
        // The frame waited for was made after correction was switched off, so the imported chart
        // is uncorrected.
        QVERIFY(!live.nextImage().isNull());
        child<QToolButton>(window, "ImportSourceImg")->click();
        QCOMPARE(window.sourceImage().size(), QSize(640, 480));
        // A 396 x 264 rectangle gives cells of 66 x 66 and squares of 22.
        drag(window.sourceScene(), QPointF(122, 108), QPointF(122 + 396, 108 + 264));
        const QList<QRect> list = squares(window);
        QCOMPARE(list.size(), Patches);
        selectProfile(window, profile);
        QCOMPARE(pressGenerate(window), QString());
        const QList<QColor> reference = srgbColours();
        int before = 0;
        for (int i = 0; i < Patches; ++i)
            before =
                std::max(before, largestDifference(window.measuredColors().at(i), reference.at(i)));
        // The uncorrected measurement must be far from the reference, or the check after upload
        // would prove nothing.
        QVERIFY2(before > 40, qPrintable(QString::number(before)));

        child<QPushButton>(window, "pushButton")->click();
        QCOMPARE(DialogAnswerer::instance().messages(), QStringList());
        QVERIFY(child<QCheckBox>(window, "EnableCCM")->isChecked());
        // A frame made after the upload; each square's mean must be within 5 of the profile's
        // colour.
        const QImage after = live.nextImage();
        QVERIFY(!after.isNull());
        for (int i = 0; i < Patches; ++i) {
            const QColor measured = meanOver(after, list.at(i));
            QVERIFY2(largestDifference(measured, reference.at(i)) <= 5,
                     qPrintable(QStringLiteral("patch %1: %2 for %3")
                                    .arg(i)
                                    .arg(measured.name(), reference.at(i).name())));
        }
        rig.stream->StopAcquisition();
    }

    void monochromeLiveImage()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        DataStreamRig rig(MonoCam, 30.0, 640, 480);
        QVERIFY(rig.ok());
        ZrCFeatureManager remote(rig.camera.remote);
        ZrCColorCorrection window(&remote, MonoCam, nullptr);
        LiveView live(rig.stream);
        live.answer(window);
        window.showLiveImg(liveCopy(chartImage(srgbColours())));
        drag(window.sourceScene(), ChartFrom, ChartTo);
        // Compared after the refusal: the chart and its grid must stay as they are.
        const qint64 shown = window.sourceImage().cacheKey();
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(rig.stream->Continue());
        // A frame must have arrived first; without one, displayCopy is empty and the click would
        // show nothing at all.
        QVERIFY(live.waitForFrames());
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        child<QToolButton>(window, "ImportSourceImg")->click();
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{"Color Correction: Image Format Not Supported"});
        QCOMPARE(window.sourceImage().cacheKey(), shown);
        QCOMPARE(window.sourceScene()->patches().size(), Patches);
        rig.stream->StopAcquisition();
    }
};

LUMIVEX_TEST_MAIN(TestColorCorrection)
#include "tst_colorcorrection.moc"
