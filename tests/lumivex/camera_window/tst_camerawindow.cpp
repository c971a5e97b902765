// The camera window against the simulated cameras: construction and access, live display
// and its status bar, the image view's zoom, scrolling and read-out, the renderer, the
// window's lifetime around nested event loops, snapshots and settings files, and the
// support probes.
#include "camerawindowrig.h"
#include "viewercamera.h"
#include "zrccamera.h"
#include "zrccameramanager.h"
#include "zrccamerawindow.h"
#include "zrcfeaturemanager.h"

#include "acquisition/zrcacqengine.h"
#include "acquisition/zrcacqthreadautosave.h"
#include "acquisition/zrcacqthreadproducer.h"
#include "acquisition/zrccameradatastream.h"
#include "dialoganswerer.h"
#include "features/zrcfeaturetreemodel.h"
#include "features/zrcpropertywidget.h"
#include "histogram/zrcpixelhistogramwidget.h"
#include "imageview/zrcimageviewrenderer.h"
#include "imageview/zrcimageviewwidget.h"
#include "zrcsettings.h"

#include "testsupport.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

// Pixel format codes under their usual names, as the tests hand them to setImageFormat, to the
// PixelFormat feature, to ZrCUtil::GetMaxPixelValue and to OwnFrame. Only the names are relied on;
// no code here takes the numbers apart.
constexpr quint64 Mono8 = 0x01080001;
constexpr quint64 Mono12 = 0x01100005;
constexpr quint64 Mono16 = 0x01100007;
constexpr quint64 Mono12Packed = 0x010C0006;
constexpr quint64 BayerRG8 = 0x01080009;
constexpr quint64 BayerRG12 = 0x01100011;

using TestSupport::DialogAnswerer;

// Keeps one event of its own queued for an object: each one delivered posts the next.
class QueuedEventKeeper : public QObject
{
public:
    // The keeper's own event type. eventFilter takes only events of this type, so every other
    // event still reaches the target. A target that posted QEvent::User events of its own would
    // have them taken and reposted as well.
    static constexpr QEvent::Type Type = QEvent::User;
    // The filter goes in before the first event is posted, so that event is already intercepted
    // when the loop delivers it. Calling this twice for one target would keep two events
    // circulating.
    void keepOneQueued(QObject *target)
    {
        target->installEventFilter(this);
        QCoreApplication::postEvent(target, new QEvent(Type));
    }

protected:
    // Returning true ends delivery, so the target never handles the event itself. Because a
    // replacement is posted first, the queue holds one again before this delivery ends. A nested
    // event loop, such as the one a Snap waits in, therefore never finds the queue empty, as with
    // a live view that keeps repainting.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != Type)
            return false;
        QCoreApplication::postEvent(watched, new QEvent(Type));
        return true;
    }
};

// Panel buttons are found by object name anywhere under the property widget. A name that matches
// nothing yields null, and callers dereference the result without a check, so these names must
// match the panel's object names.
QToolButton *panelButton(ZrCCameraWindow *window, const char *name)
{
    return window->getPropertyWidget()->findChild<QToolButton *>(QLatin1String(name));
}

// One of the actions a tool button carries, by its text.
QAction *menuActionOf(QToolButton *button, const QString &text)
{
    // Searches only the button's own actions, not submenus. The settings button carries "Save
    // Settings..." and "Load Settings..." this way in clicksDuringASnap. The text must match
    // exactly, or null comes back.
    for (QAction *action : button->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// A move with no button held, sent synchronously. The view handles it, and emits cursorPosChange
// if it does so, before this returns, which lets the tests check their spies right after each
// call. The global position is mapped from the same widget point, so the two agree.
void moveMouse(QWidget *widget, QPoint position)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(position), widget->mapToGlobal(QPointF(position)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The panel's auto-save box, image count and progress bar.
std::tuple<QCheckBox *, QSpinBox *, QProgressBar *> autoSaveControls(ZrCCameraWindow *window)
{
    // Looked up by object name on every call. Any of the three may be null, and callers check all
    // three before use.
    ZrCPropertyWidget *panel = window->getPropertyWidget();
    return {panel->findChild<QCheckBox *>(QStringLiteral("chkAutoSave")),
            panel->findChild<QSpinBox *>(QStringLiteral("spinAutoSaveCount")),
            panel->findChild<QProgressBar *>(QStringLiteral("pbAutoSave"))};
}

// The lost-camera box of SIM-GEV-0001 as the answerer records it.
const QString CameraLostMessage =
    QStringLiteral("SIM-GEV-0001: <p align='center'>Camera Disconnected!<br>");

// Written by the answer that answerBoxRecordingIcon queues, and cleared in init, so each test
// function and data row starts with NoIcon and an empty list. Several recorded boxes in one test
// append in order, while answeredIcon keeps only the last box's icon.
QMessageBox::Icon answeredIcon = QMessageBox::NoIcon;
QStringList answeredBoxes;

// Presses OK on the next message box and records its icon and "title: text".
void answerBoxRecordingIcon()
{
    // The lambda runs when the next dialog opens. A dialog that is no QMessageBox is left alone,
    // so this answer suits only calls that show a box. A box without an OK button is ended with
    // accept() instead.
    DialogAnswerer::instance().answer([](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return;
        answeredIcon = box->icon();
        answeredBoxes << box->windowTitle() + QStringLiteral(": ") + box->text();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
    });
}

// A frame of `width` x `height` in a buffer of exactly its size.
struct OwnFrame {
    // info.imageData points into pixels, so an OwnFrame must outlive every use of info, and its
    // vector must never be resized. The buffer holds exactly width x height x bytesPerPixel bytes,
    // so any read past the frame leaves the allocation.
    std::vector<uchar> pixels;
    _ZR_BUFFER_INFO info;
    OwnFrame(int width, int height, quint64 format, int bytesPerPixel)
        : pixels(size_t(width) * size_t(height) * size_t(bytesPerPixel))
    {
        // Every field not set below is zero.
        std::memset(&info, 0, sizeof info);
        info.width = quint64(width);
        info.height = quint64(height);
        info.pixelFormat = format;
        info.imageSize = pixels.size();
        info.imageData = pixels.data();
    }
};

QImage renderFrame(ZrCImageViewRenderer &renderer, const _ZR_BUFFER_INFO &info, QSize area,
                   double zoom = 1.0)
{
    // The column and row maps tell the renderer which frame column and row each target pixel
    // shows: int(x / zoom). At zoom 4 on a frame 4 wide, the target is 16 wide and columns reads
    // 0,0,0,0,1,1,1,1,2,2,2,2,3,3,3,3. The renderer is sized to area, which may be larger than the
    // target, so the grab also holds the band around the picture. Converting to RGB32 lets callers
    // compare pixels directly with qRgb values.
    const QRect target(0, 0, int(info.width * zoom), int(info.height * zoom));
    QList<int> columns, rows;
    for (int x = 0; x < target.width(); ++x)
        columns << int(x / zoom);
    for (int y = 0; y < target.height(); ++y)
        rows << int(y / zoom);
    renderer.resize(area);
    renderer.init(target.width(), target.height());
    renderer.onUpdate(info);
    renderer.requestRender(target, columns, rows);
    return renderer.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Shows `view`, sized for frames of `frame`, with a render area of exactly `area`.
bool showView(ZrCImageViewWidget &view, QSize frame, QSize area)
{
    // The first resize and ResizeViewer lay the view out before it is shown. The second resize,
    // made after exposure, changes the whole view by exactly the difference between the renderer's
    // current size and area, leaving the scroll bars and margins around it as they are. The layout
    // applies later, so the renderer's size is awaited; false means it never reached area.
    view.resize(700, 500);
    view.ResizeViewer(frame.width(), frame.height());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    view.resize(area + view.size() - view.renderer()->size());
    return QTest::qWaitFor([&] { return view.renderer()->size() == area; });
}

} // namespace

// The Qt Test class. Each private slot is a test function, and each _data slot feeds the function
// of the same name one row at a time, with init before and cleanup after every row. Window tests
// build a CameraRig for each row, which deletes the window and closes the camera when it goes out
// of scope.
class TestCameraWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fixes the default locale, so numbers the window formats, such as "Zoom: 112.50%", match
        // the strings compared here on any machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Without the simulated producers no camera can be opened, so the whole class is skipped
        // rather than failed.
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
    }
    void init()
    {
        // Each test function and data row starts from fresh simulated devices, with no queued
        // dialog answers and nothing recorded from answered boxes. One row's faults, stalls or
        // removed devices therefore never carry over into the next.
        SimProducers::resetAll();
        DialogAnswerer::instance().clear();
        answeredIcon = QMessageBox::NoIcon;
        answeredBoxes.clear();
    }
    void cleanup()
    {
        // Every answer a test queued must have been used by a dialog; a leftover answer means an
        // expected dialog never opened. init clears the answerer again before the next row.
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
        DialogAnswerer::instance().clear();
    }

    // --- Resources ---

    void iconsLoad_data()
    {
        // Each icon file becomes one data row named after it, with the resource prefix :/res/icon/
        // put in front.
        QTest::addColumn<QString>("path");
        for (const char *name :
             {"ms-icon-144x144.png", "treeview.png", "zoom_in.png", "zoom_out.png",
              "zoom_reset.png", "grid.png", "tools.png", "close.png"})
            QTest::newRow(name) << QStringLiteral(":/res/icon/") + QLatin1String(name);
    }
    void iconsLoad()
    {
        QFETCH(QString, path);
        const QPixmap pixmap(path);
        // A null pixmap means the resource could not be loaded; the failing path is printed.
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        QVERIFY(pixmap.width() >= 16);
    }

    // --- Renderer ---

    // Grey rows are exactly `width` bytes: a width that is no multiple of 4 shows without
    // shear, and nothing past the frame is read (the buffer is exactly its size).
    void rendererGreyRows_data()
    {
        // Widths 642 and 7 give rows that are no multiple of 4 bytes. 640 is the aligned case for
        // comparison.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("642 x 5") << 642 << 5;
        QTest::newRow("7 x 3") << 7 << 3;
        QTest::newRow("640 x 4") << 640 << 4;
    }
    void rendererGreyRows()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        // Each pixel holds (x * 7 + y * 31) & 0xFF, so every row has its own values, and a row
        // shifted by even one byte shows up. For example (0, 1) must be 31 and (1, 1) must be 38.
        OwnFrame frame(width, height, Mono8, 1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame.pixels[size_t(y * width + x)] = uchar((x * 7 + y * 31) & 0xFF);
        ZrCImageViewRendererQt renderer;
        // The render area is 10 pixels larger than the frame in each direction. Only the frame's
        // own pixels are compared.
        const QImage shot = renderFrame(renderer, frame.info, QSize(width + 10, height + 10));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int v = (x * 7 + y * 31) & 0xFF;
                QCOMPARE(shot.pixel(x, y), qRgb(v, v, v));
            }
    }

    // Colour pixels are blue, green, red, 0xFF in memory; painting twice shows the same
    // colours and leaves the buffer as it was.
    void rendererColourPixels()
    {
        // The format code says BayerRG8, but the buffer carries 4 bytes per pixel in blue, green,
        // red, 0xFF order, and the renderer is expected to draw exactly those colours.
        OwnFrame frame(3, 2, BayerRG8, 4);
        const QList<QRgb> colours = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),
                                     qRgb(10, 20, 200), qRgb(200, 100, 0), qRgb(1, 2, 3)};
        for (int i = 0; i < colours.size(); ++i) {
            frame.pixels[size_t(4 * i)] = uchar(qBlue(colours[i]));
            frame.pixels[size_t(4 * i + 1)] = uchar(qGreen(colours[i]));
            frame.pixels[size_t(4 * i + 2)] = uchar(qRed(colours[i]));
            frame.pixels[size_t(4 * i + 3)] = 0xFF;
        }
        // Keeps a copy of the bytes, so after two paints the test can show the renderer left the
        // buffer unchanged.
        const std::vector<uchar> before = frame.pixels;
        ZrCImageViewRendererQt renderer;
        for (int round = 0; round < 2; ++round) {
            const QImage shot = renderFrame(renderer, frame.info, QSize(8, 8));
            // Entry i of the list sits at column i % 3 and row i / 3 of the 3 x 2 frame. For
            // example, i = 4, which is qRgb(200, 100, 0), is expected at (1, 1).
            for (int i = 0; i < colours.size(); ++i)
                QCOMPARE(shot.pixel(i % 3, i / 3), colours[i]);
        }
        QVERIFY(frame.pixels == before);
    }

    // Zoomed 4 times without smoothing: each frame pixel is a 4 x 4 block.
    void rendererScalesWithoutSmoothing()
    {
        // Eight pixels valued 0, 30, ..., 210, in two rows of four.
        OwnFrame frame(4, 2, Mono8, 1);
        for (int i = 0; i < 8; ++i)
            frame.pixels[size_t(i)] = uchar(i * 30);
        ZrCImageViewRendererQt renderer;
        const QImage shot = renderFrame(renderer, frame.info, QSize(20, 10), 4.0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // Screen pixel (x, y) belongs to frame pixel (x / 4, y / 4), whose index is y / 4
                // * 4 + x / 4. For example, screen (5, 6) is frame (1, 1), index 5, grey 150. Only
                // the 16 x 8 scaled picture is checked, not the rest of the 20 x 10 area.
                const int v = (y / 4 * 4 + x / 4) * 30;
                QCOMPARE(shot.pixel(x, y), qRgb(v, v, v));
            }
    }

    void rendererGrid_data()
    {
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QList<int>>("lines"); // columns expected in the line colour
        QTest::addColumn<QRgb>("lineColour");
        // A spacing of 0 draws no lines. Otherwise lines fall on every multiple of the spacing up
        // to and including 32, the target width, so a spacing of 8 gives columns 8, 16, 24 and 32.
        // Colour index 2 is red and 4 is blue; 7, outside 1 to 4, is white.
        QTest::newRow("spacing 0 draws nothing") << 0 << 2 << QList<int>{} << qRgb(255, 0, 0);
        QTest::newRow("red every 8, last at the width")
            << 8 << 2 << QList<int>{8, 16, 24, 32} << qRgb(255, 0, 0);
        QTest::newRow("colour outside 1..4 is white")
            << 16 << 7 << QList<int>{16, 32} << qRgb(255, 255, 255);
        QTest::newRow("blue") << 10 << 4 << QList<int>{10, 20, 30} << qRgb(0, 0, 255);
    }
    // Before the first frame the target is black, and an enabled grid is drawn over it.
    void rendererGrid()
    {
        QFETCH(int, spacing);
        QFETCH(int, colour);
        QFETCH(QList<int>, lines);
        QFETCH(QRgb, lineColour);
        ZrCImageViewRendererQt renderer;
        // The renderer is 40 wide but the target only 32, so columns 33 to 39 must stay black. No
        // frame is handed in, so apart from the grid everything is the initial black.
        renderer.resize(40, 40);
        renderer.init(32, 32);
        renderer.setGridLineEnable(true);
        renderer.setGridLineSpace(spacing);
        renderer.setGridLineColor(ZRC_GRID_LINE_COLOR(colour));
        renderer.requestRender(QRect(0, 0, 32, 32), {}, {});
        const QImage shot = renderer.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Row 3 is no multiple of any spacing used here, so no horizontal line crosses it and only
        // vertical lines can colour it.
        for (int x = 0; x < 40; ++x) {
            const bool line = lines.contains(x);
            QCOMPARE(shot.pixel(x, 3), line ? lineColour : qRgb(0, 0, 0));
        }
    }

    // --- Image view ---

    void zoomSteps_data()
    {
        // The step counts fix the expected values. From 100 % each step is 12.5 points, down to
        // 12.5 %. Steps out from 12.5 % or below, and steps in from below 12.5 %, move by 1.25
        // points: 8 outs give 11.25, 9 give 10, and 16 reach the floor of 1.25 %. Going in, 792
        // steps reach 100 + 792 x 12.5 = 10000 %, the ceiling. At either bound the matching menu
        // entry is disabled.
        QTest::addColumn<QString>("steps"); // i in, o out, r reset
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("zoomInEnabled");
        QTest::addColumn<bool>("zoomOutEnabled");
        QTest::newRow("100 in") << "i" << 112.5 << true << true;
        QTest::newRow("100 out") << "o" << 87.5 << true << true;
        QTest::newRow("12.5 out") << "oooooooo" << 11.25 << true << true;
        QTest::newRow("12.5 in") << "ooooooo" + QStringLiteral("i") << 25.0 << true << true;
        QTest::newRow("10 in") << "ooooooooo" + QStringLiteral("i") << 11.25 << true << true;
        QTest::newRow("down to 1.25") << QString(16, 'o') << 1.25 << true << false;
        QTest::newRow("1.25 out stays") << QString(17, 'o') << 1.25 << true << false;
        QTest::newRow("up to 10000") << QString(792, 'i') << 10000.0 << false << true;
        QTest::newRow("10000 in stays") << QString(793, 'i') << 10000.0 << false << true;
        QTest::newRow("10000 out") << QString(793, 'i') + "o" << 9987.5 << true << true;
        QTest::newRow("reset") << QString(17, 'o') + "r" << 100.0 << true << true;
    }
    void zoomSteps()
    {
        QFETCH(QString, steps);
        QFETCH(double, zoom);
        QFETCH(bool, zoomInEnabled);
        QFETCH(bool, zoomOutEnabled);
        ZrCImageViewWidget view;
        view.ResizeViewer(640, 480);
        QSignalSpy zoomed(&view, &ZrCImageViewWidget::zoomEvent);
        for (QChar step : steps) {
            if (step == 'i')
                view._onZoomIn();
            else if (step == 'o')
                view._onZoomOut();
            else
                view._onResetZoom();
        }
        QCOMPARE(view.zoomPercentage(), zoom);
        // One zoomEvent is expected per step, clamped steps included. For example, 17 outs give 17
        // signals, although the last one leaves 1.25 % unchanged.
        QCOMPARE(zoomed.size(), steps.size());
        QCOMPARE(zoomed.last().at(0).toDouble(), zoom);
        // The controller's factor is the percentage divided by 100, for example 0.1125 at 112.5 %.
        QCOMPARE(view.controller()->zoomFactor(), zoom / 100.0);
        QMenu *menu = view.contextMenu();
        // Entries are matched by their full text, including the tab and the shortcut hint.
        QCOMPARE(menuAction(menu, QStringLiteral("Zoom In\t Ctrl+Wheel++, Ctrl++"))->isEnabled(),
                 zoomInEnabled);
        QCOMPARE(menuAction(menu, QStringLiteral("Zoom Out\t Ctrl+Wheel--, Ctrl+-"))->isEnabled(),
                 zoomOutEnabled);
    }

    void zoomKeysAndWheel_data()
    {
        QTest::addColumn<int>("wheelDelta"); // 0x7fff: a key instead
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("zoom");
        // Marks the rows that send a key instead of a wheel event; no row uses it as a wheel
        // delta.
        const int key = 0x7fff;
        QTest::newRow("ctrl wheel up") << 120 << 0 << 112.5;
        QTest::newRow("ctrl wheel zero") << 0 << 0 << 87.5;
        QTest::newRow("ctrl wheel down") << -120 << 0 << 87.5;
        QTest::newRow("ctrl =") << key << int(Qt::Key_Equal) << 112.5;
        QTest::newRow("ctrl +") << key << int(Qt::Key_Plus) << 112.5;
        QTest::newRow("ctrl -") << key << int(Qt::Key_Minus) << 87.5;
        QTest::newRow("ctrl 0") << key << int(Qt::Key_0) << 100.0;
    }
    void zoomKeysAndWheel()
    {
        QFETCH(int, wheelDelta);
        QFETCH(int, key);
        QFETCH(double, zoom);
        ZrCImageViewWidget view;
        view.ResizeViewer(640, 480);
        // Two zoom-ins and a reset bring the view back to 100 % after its zoom has already been
        // changed once.
        view._onZoomIn();
        view._onZoomIn();
        view._onResetZoom();
        // For Ctrl+0 the view first goes to 112.5 %, so the reset to 100 % can be seen; at 100 %
        // the key could do nothing and the row would still pass.
        if (wheelDelta == 0x7fff) {
            if (key == Qt::Key_0)
                view._onZoomIn();
            QTest::keyClick(&view, Qt::Key(key), Qt::ControlModifier);
        } else {
            // A vertical angle delta with Ctrl held. The data expects 120 to zoom in, and both 0
            // and -120 to zoom out.
            QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, wheelDelta), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
        }
        QCOMPARE(view.zoomPercentage(), zoom);
    }

    // Fit needs a frame size and never gives a factor below 1.25 %.
    void fitToScreen_data()
    {
        QTest::addColumn<int>("frameWidth"); // 0: no frame size yet
        QTest::addColumn<int>("frameHeight");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("emitted");
        QTest::newRow("no frame yet") << 0 << 0 << 100.0 << 0;
        QTest::newRow("half") << 800 << 600 << 50.0 << 1;
        // With a 400 x 300 area, 800 x 600 fits at 50 % and 200 x 150 at 200 %. 100000 x 100000
        // would need 0.3 %, so it is clamped to 1.25 %. Without a frame size the call neither
        // zooms nor emits.
        QTest::newRow("tiny area clamps") << 100000 << 100000 << 1.25 << 1;
        QTest::newRow("double, floored to 1.25") << 200 << 150 << 200.0 << 1;
    }
    void fitToScreen()
    {
        QFETCH(int, frameWidth);
        QFETCH(int, frameHeight);
        QFETCH(double, zoom);
        QFETCH(int, emitted);
        ZrCImageViewWidget view;
        view.resize(700, 500);
        // A frame width of 0 means ResizeViewer is never called; that is the row without a frame
        // size.
        if (frameWidth)
            view.ResizeViewer(frameWidth, frameHeight);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Render area 400 x 300 exactly.
        const QSize extra = view.size() - view.renderer()->size();
        // The view's size minus the renderer's is the room the scroll bars and margins take.
        // Adding it to 400 x 300 leaves the renderer exactly that size.
        view.resize(QSize(400, 300) + extra);
        // The renderer's size is awaited only when a frame size was set.
        if (frameWidth)
            QTRY_COMPARE(view.renderer()->size(), QSize(400, 300));
        QSignalSpy zoomed(&view, &ZrCImageViewWidget::zoomEvent);
        view._onZoomFitToScreen();
        QCOMPARE(zoomed.size(), emitted);
        QCOMPARE(view.zoomPercentage(), zoom);
        // Whatever the row, the controller's factor stays positive.
        QVERIFY(view.controller()->zoomFactor() > 0);
    }

    // Scroll ranges at 100 % and 200 %, and the mouse in frame pixels at the edges.
    void scrollingAndCursor()
    {
        ZrCImageViewWidget view;
        // A 640 x 480 frame in a 640 x 400 area fits horizontally, so the horizontal maximum is 0.
        // Vertically 480 - 400 = 80 rows are hidden, which gives a maximum of 80 and a page step
        // of the 400 rows that are visible.
        QVERIFY(showView(view, QSize(640, 480), QSize(640, 400)));
        OwnFrame frame(640, 480, Mono8, 1);
        view.DrawImage(frame.info);
        auto *horizontal = view.findChild<QScrollBar *>(QStringLiteral("horizontalScrollBar"));
        auto *vertical = view.findChild<QScrollBar *>(QStringLiteral("verticalScrollBar"));
        QCOMPARE(horizontal->maximum(), 0);
        QCOMPARE(vertical->maximum(), 80);
        QCOMPARE(vertical->pageStep(), 400);

        // cursorPosChange comes with every move, even when the read-out repeats (-1, -1): three
        // moves give three signals. Column 639 is the frame's last column and 640 the first past
        // it.
        QSignalSpy cursor(&view, &ZrCImageViewWidget::cursorPosChange);
        moveMouse(view.renderer(), QPoint(639, 10));
        QCOMPARE(view.renderer()->cursor().shape(), Qt::CrossCursor);
        moveMouse(view.renderer(), QPoint(640, 10)); // one past the last column
        QCOMPARE(view.renderer()->cursor().shape(), Qt::ArrowCursor);
        moveMouse(view.renderer(), QPoint(641, 10));
        QCOMPARE(cursor.size(), 3);
        QCOMPARE(cursor.at(0).at(0).toPoint(), QPoint(639, 10));
        QCOMPARE(cursor.at(1).at(0).toPoint(), QPoint(-1, -1));
        QCOMPARE(cursor.at(2).at(0).toPoint(), QPoint(-1, -1));
        QCOMPARE(view.renderer()->cursor().shape(), Qt::ArrowCursor);

        // Scrolled down by 50: the same widget row is frame row 60.
        vertical->setValue(50);
        moveMouse(view.renderer(), QPoint(100, 10));
        QCOMPARE(cursor.last().at(0).toPoint(), QPoint(100, 60));
        QCOMPARE(view.renderer()->cursor().shape(), Qt::CrossCursor);

        // Eight steps of 12.5 points from 100 % reach 200 %. The picture is then 1280 x 960, so
        // the horizontal maximum is 1280 - 640 = 640 and the vertical one 960 - 400 = 560.
        while (view.zoomPercentage() < 200)
            view._onZoomIn();
        QCOMPARE(horizontal->maximum(), 640);
        QCOMPARE(horizontal->pageStep(), 640);
        QCOMPARE(vertical->maximum(), 560);
        // Scrolled by 100 at 200 %, widget column 100 shows frame column (100 + 100) / 2 = 100.
        horizontal->setValue(100);
        moveMouse(view.renderer(), QPoint(100, 0));
        QCOMPARE(cursor.last().at(0).toPoint().x(), 100);
        // The target rect stays the visible area, not the whole scaled picture.
        QCOMPARE(view.renderer()->targetRect(), QRect(0, 0, 640, 400));
        // Like the 18 expected at 112.5 % for a 16-pixel grid in gridEntries and the 48 at 150 %
        // in colourChartOnScreen, the expected spacing grows with the zoom.
        QCOMPARE(view.renderer()->getGridLineSpace(), 64);
    }

    // The read-out names the frame pixel drawn under the mouse: a colour frame whose pixels
    // encode their own x and y, swept across every widget column of one row and every
    // widget row of one column, which takes in each drawn pixel's first and last widget
    // column and row, the first ones past the picture and the black area beyond. The area
    // is 400 x 300.
    void readoutIsTheDrawnPixel_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("scrollX");
        QTest::addColumn<int>("scrollY");
        QTest::addColumn<QSize>("frameSize");
        const QSize small(300, 200);
        // At 1.25 % the large frame shows as 50 x 25 pixels. The sweep then crosses 50 drawn
        // pixels along the row and 25 down the column, 75 in all, so "inside > 50" still holds.
        const QSize large(4000, 2000); // 50 x 25 at the lowest zoom
        QTest::newRow("1.25 %") << 1.25 << 0 << 0 << large;
        QTest::newRow("5 %") << 5.0 << 0 << 0 << large;
        QTest::newRow("11.25 %") << 11.25 << 0 << 0 << small;
        QTest::newRow("25 %") << 25.0 << 0 << 0 << small;
        QTest::newRow("50 %") << 50.0 << 0 << 0 << small;
        QTest::newRow("75 %") << 75.0 << 0 << 0 << small;
        QTest::newRow("87.5 %") << 87.5 << 0 << 0 << small;
        QTest::newRow("100 %") << 100.0 << 0 << 0 << small;
        // A 600 x 450 frame at 100 % overflows the 400 x 300 area by 200 x 150, so scroll values
        // 123 and 77 are in range. At 300 % the 300 x 200 frame becomes 900 x 600, and 500 and 300
        // are the full ranges.
        QTest::newRow("100 % scrolled, frame beyond the area")
            << 100.0 << 123 << 77 << QSize(600, 450);
        QTest::newRow("112.5 %") << 112.5 << 0 << 0 << small;
        QTest::newRow("137.5 %") << 137.5 << 0 << 0 << small;
        QTest::newRow("137.5 % scrolled") << 137.5 << 13 << 0 << small;
        QTest::newRow("200 %") << 200.0 << 0 << 0 << small;
        QTest::newRow("200 % scrolled") << 200.0 << 77 << 31 << small;
        QTest::newRow("300 %") << 300.0 << 0 << 0 << small;
        QTest::newRow("300 % scrolled to the end") << 300.0 << 500 << 300 << small;
    }
    void readoutIsTheDrawnPixel()
    {
        QFETCH(double, zoom);
        QFETCH(int, scrollX);
        QFETCH(int, scrollY);
        QFETCH(QSize, frameSize);
        // Blue and green the low bytes of x and y, red a marker bit and their high bits
        // (four of x, three of y): black is no frame pixel.
        const int width = frameSize.width();
        const int height = frameSize.height();
        // The encoding holds x in 12 bits and y in 11, so only frames of at most 4096 x 2048
        // decode uniquely.
        QVERIFY(width <= 1 << 12 && height <= 1 << 11);
        OwnFrame frame(width, height, BayerRG8, 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uchar *pixel = &frame.pixels[4 * (size_t(y) * size_t(width) + size_t(x))];
                pixel[0] = uchar(x & 0xFF);
                pixel[1] = uchar(y & 0xFF);
                // For example, x = 300 is 0x12C, which gives blue 0x2C and red 0x80 | 1. y = 5
                // gives green 5 and adds no high bits.
                pixel[2] = uchar(0x80 | (x >> 8 & 0xF) | (y >> 8 & 7) << 4);
                pixel[3] = 0xFF;
            }
        // decode reverses the encoding. A pixel without the 0x80 marker decodes to (-1, -1); this
        // includes the black around the picture, and it is the read-out expected off the picture.
        // Red 0x81 with blue 0x2C decodes to x = 0x2C | 1 << 8 = 300.
        const auto decode = [](QRgb drawn) {
            if (!(qRed(drawn) & 0x80))
                return QPoint(-1, -1);
            return QPoint(qBlue(drawn) | (qRed(drawn) & 0xF) << 8,
                          qGreen(drawn) | (qRed(drawn) >> 4 & 7) << 8);
        };

        ZrCImageViewWidget view;
        QVERIFY(showView(view, frameSize, QSize(400, 300)));
        // The zoom is then stepped to the row's value. The loops stop on it exactly, because every
        // row's value lies on the step ladder traced in zoomSteps.
        view.DrawImage(frame.info);
        while (view.zoomPercentage() < zoom)
            view._onZoomIn();
        while (view.zoomPercentage() > zoom)
            view._onZoomOut();
        QCOMPARE(view.zoomPercentage(), zoom);
        auto *horizontal = view.findChild<QScrollBar *>(QStringLiteral("horizontalScrollBar"));
        auto *vertical = view.findChild<QScrollBar *>(QStringLiteral("verticalScrollBar"));
        horizontal->setValue(scrollX);
        vertical->setValue(scrollY);
        // Confirms the scroll values took effect, that is, each row's offsets lie within the
        // ranges its zoomed frame allows.
        QCOMPARE(horizontal->value(), scrollX);
        QCOMPARE(vertical->value(), scrollY);

        QWidget *area = view.renderer();
        // One grab is the reference for every position: what the user sees at a widget pixel is
        // decoded into the frame pixel drawn there.
        const QImage drawn = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(drawn.size(), area->size());
        // Through the picture's upper third, where there is one.
        const int row = std::min(area->height(), int(height * zoom / 100)) / 3;
        // row and column lie a third of the way into the picture, or into the area when the
        // picture is larger. At 1.25 % of 4000 x 2000 the picture is 50 x 25, which gives row 8
        // and column 16.
        const int column = std::min(area->width(), int(width * zoom / 100)) / 3;
        QList<QPoint> positions;
        for (int x = 0; x < area->width(); ++x)
            positions << QPoint(x, row);
        for (int y = 0; y < area->height(); ++y)
            positions << QPoint(column, y);
        QSignalSpy cursor(&view, &ZrCImageViewWidget::cursorPosChange);
        QStringList wrong;
        int inside = 0;
        for (const QPoint &p : std::as_const(positions)) {
            moveMouse(area, p);
            // Each move must emit exactly one signal. takeFirst consumes it, so the spy is empty
            // again for the next position.
            QCOMPARE(cursor.size(), 1);
            const QPoint readout = cursor.takeFirst().at(0).toPoint();
            const QPoint expected = decode(drawn.pixel(p));
            // The cursor shape follows the same rule as the read-out: a cross over a drawn frame
            // pixel, an arrow everywhere else.
            const Qt::CursorShape shape = expected.x() < 0 ? Qt::ArrowCursor : Qt::CrossCursor;
            if (expected.x() >= 0)
                ++inside;
            if (readout != expected || area->cursor().shape() != shape)
                wrong << QStringLiteral("widget (%1,%2): read (%3,%4), drawn (%5,%6)")
                             .arg(p.x())
                             .arg(p.y())
                             .arg(readout.x())
                             .arg(readout.y())
                             .arg(expected.x())
                             .arg(expected.y());
        }
        // More than 50 positions must fall on the picture, so no row can pass without the picture
        // being swept. Mismatches are collected rather than failing at the first one, and the
        // first four are printed.
        QVERIFY(inside > 50);
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 positions wrong, first: %3")
                                .arg(wrong.size())
                                .arg(positions.size())
                                .arg(wrong.mid(0, 4).join(QStringLiteral("; ")))));
    }

    // A frame smaller than the size the view was given shows as far as it reaches, and
    // nothing past its buffer is read; the read-out names no pixel past it, also under a
    // mouse that stood still while the frame shrank.
    void frameSmallerThanTheView_data()
    {
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<bool>("still"); // the mouse came while a frame of the view's size showed
        QTest::addColumn<QPoint>("readout");
        const QPoint none(-1, -1);
        QTest::newRow("the frame's last pixel") << QPoint(31, 23) << false << QPoint(31, 23);
        QTest::newRow("one right of the frame") << QPoint(32, 10) << false << none;
        QTest::newRow("one below the frame") << QPoint(10, 24) << false << none;
        QTest::newRow("past the frame, within the view's size") << QPoint(50, 40) << false << none;
        QTest::newRow("still, the frame's last pixel") << QPoint(31, 23) << true << QPoint(31, 23);
        QTest::newRow("still, past the frame") << QPoint(50, 40) << true << none;
    }
    void frameSmallerThanTheView()
    {
        QFETCH(QPoint, mouse);
        QFETCH(bool, still);
        QFETCH(QPoint, readout);
        ZrCImageViewWidget view;
        // The view is prepared for 64 x 48 frames inside a 100 x 80 area.
        QVERIFY(showView(view, QSize(64, 48), QSize(100, 80)));
        QSignalSpy cursor(&view, &ZrCImageViewWidget::cursorPosChange);
        OwnFrame full(64, 48, Mono8, 1);
        // In the still rows the mouse arrives while a full-size frame shows, and the read-out then
        // names the mouse position itself.
        if (still) {
            view.DrawImage(full.info);
            moveMouse(view.renderer(), mouse);
            QCOMPARE(cursor.last().at(0).toPoint(), mouse);
        }
        OwnFrame frame(32, 24, Mono8, 1);
        // Grey 200 sets the drawn frame apart from the black around it. The loop below then shows
        // it was drawn only in its 32 x 24 corner.
        std::fill(frame.pixels.begin(), frame.pixels.end(), uchar(200));
        view.DrawImage(frame.info);
        const QImage drawn =
            view.renderer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                QCOMPARE(drawn.pixel(x, y),
                         x < 32 && y < 24 ? qRgb(200, 200, 200) : qRgb(0, 0, 0));
        // In the still rows the mouse never moves again. The read-out after the smaller frame must
        // therefore come from DrawImage itself, for example (-1, -1) for a mouse at (50, 40) that
        // was over a pixel a moment before.
        if (!still)
            moveMouse(view.renderer(), mouse);
        QVERIFY(!cursor.isEmpty());
        QCOMPARE(cursor.last().at(0).toPoint(), readout);
        QCOMPARE(view.renderer()->cursor().shape(),
                 readout.x() < 0 ? Qt::ArrowCursor : Qt::CrossCursor);
        // A frame of the view's size again: the read-out reaches its edge again.
        cursor.clear();
        // After the clear, cursor.last() needs a new signal. So in the still rows, drawing the
        // full frame must itself report the mouse position again.
        view.DrawImage(full.info);
        if (still)
            QCOMPARE(cursor.last().at(0).toPoint(), mouse);
        moveMouse(view.renderer(), mouse);
        QCOMPARE(cursor.last().at(0).toPoint(), mouse);
    }

    // A frame the acquisition could not convert replaces the picture by the label, until
    // the view is sized again.
    void pixelFormatNotSupported()
    {
        ZrCImageViewWidget view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *label = view.findChild<QLabel *>(QStringLiteral("lblNoStreaming"));
        // With a size of 0 x 0 no picture can be shown, and the label says so.
        view.ResizeViewer(0, 0);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Streaming not available"));
        view.ResizeViewer(64, 48);
        QVERIFY(!label->isVisible());
        QVERIFY(view.renderer()->isVisible());
        // A buffer info with every field zero is treated as a frame that could not be converted:
        // the renderer hides and the label shows the other text.
        _ZR_BUFFER_INFO none;
        std::memset(&none, 0, sizeof none);
        view.DrawImage(none);
        QVERIFY(label->isVisible());
        QVERIFY(!view.renderer()->isVisible());
        QCOMPARE(label->text(), QStringLiteral("PIXEL FORMAT NOT SUPPORTED"));
        OwnFrame frame(64, 48, Mono8, 1);
        // A good frame afterwards does not bring the picture back; only a new ResizeViewer does.
        view.DrawImage(frame.info);
        QVERIFY(!view.renderer()->isVisible());
        view.ResizeViewer(64, 48);
        QVERIFY(view.renderer()->isVisible());
        QVERIFY(!label->isVisible());
    }

    void gridEntries()
    {
        ZrCImageViewWidget view;
        view.ResizeViewer(640, 480);
        QMenu *menu = view.contextMenu();
        // The entries are found by text. The size entries stay disabled until grid lines are
        // enabled.
        QAction *enable = menuAction(menu, QStringLiteral("Enable Grid Lines"));
        QAction *size16 = menuAction(menu, QStringLiteral("16 Pixels"));
        QAction *red = menuAction(menu, QStringLiteral("Red"));
        QVERIFY(enable && size16 && red);
        QVERIFY(!size16->isEnabled());
        enable->setChecked(true);
        QVERIFY(view.renderer()->isGridLineEnable());
        QVERIFY(size16->isEnabled());
        size16->setChecked(true);
        red->setChecked(true);
        QCOMPARE(view.renderer()->getGridLineSpace(), 16);
        QCOMPARE(view.renderer()->getGridLineColor(), ZRC_GRID_LINE_RED);
        view._onZoomIn(); // 112.5 %
        // 16 at 100 % becomes 18 at 112.5 %, which is 16 x 1.125.
        QCOMPARE(view.renderer()->getGridLineSpace(), 18);
        // Unchecking an entry by itself changes nothing.
        view._onGridSize64(false);
        view._onGridColorBlue(false);
        QCOMPARE(view.renderer()->getGridLineSpace(), 18);
        QCOMPARE(view.renderer()->getGridLineColor(), ZRC_GRID_LINE_RED);
    }

    // --- Window: construction and access ---

    void construction_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("access");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("stream");
        // The expected title for each device. SIM-GEV-0004, which has no model name, is expected
        // to give an empty one.
        QTest::newRow("control") << "SIM-GEV-0001" << int(ZR_DEVICE_ACCESS_CONTROL)
                                 << "Simulated GigE Mono - G0001 - Simulated camera" << true;
        QTest::newRow("read-only") << "SIM-GEV-0001" << int(ZR_DEVICE_ACCESS_READONLY)
                                   << "Simulated GigE Mono - G0001 - Simulated camera" << false;
        QTest::newRow("no model name")
            << "SIM-GEV-0004" << int(ZR_DEVICE_ACCESS_CONTROL) << "" << true;
    }
    void construction()
    {
        QFETCH(QString, deviceId);
        QFETCH(int, access);
        QFETCH(QString, title);
        QFETCH(bool, stream);
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId, access));
        ZrCCameraWindow *window = rig.makeWindow(access);
        QCOMPARE(window->objectName(), QStringLiteral("ZrCCameraWindow"));
        QCOMPARE(window->windowTitle(), title);
        // In every row isReadOnly is the opposite of stream: only windows opened with
        // ZR_DEVICE_ACCESS_CONTROL stream.
        QCOMPARE(window->isReadOnly(), !stream);
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        auto *dock = window->findChild<QDockWidget *>(QStringLiteral("dockWidget"));
        QVERIFY(dock);
        // A read-only window's dock has no features at all; a control window's dock keeps at least
        // one.
        QCOMPARE(dock->features() == QDockWidget::NoDockWidgetFeatures, !stream);
        QCOMPARE(panelButton(window, "toolBtnStart")->isEnabled(), stream);
        QCOMPARE(panelButton(window, "toolBtnSnap")->isEnabled(), stream);
        window->resize(1300, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *label = window->findChild<QLabel *>(QStringLiteral("lblNoStreaming"));
        QCOMPARE(label->isVisible(), !stream);
        // Visibility is checked after exposure, because a window that is not shown reports all its
        // children as invisible.
        QCOMPARE(window->getImageView()->renderer()->isVisible(), stream);
        // The tool entries are on, but not in a read-only window, which writes nothing.
        QMenu *menu = window->getImageView()->contextMenu();
        for (const char *entry : {"LUT Widget...", "Pixel Histogram...", "File Access Control..."})
            QVERIFY2(menuAction(menu, QLatin1String(entry))->isEnabled() == stream, entry);
        // A start in a read-only window starts nothing.
        window->_onStartCapture();
        // dataStream may be null in a read-only window, so a null stream counts as not acquiring.
        ZrCCameraDataStream *dataStream = rig.camera->dataStream;
        QCOMPARE(dataStream && dataStream->IsAcquiring(), stream);
        window->_onStopCapture();
        QVERIFY(!dataStream || !dataStream->IsAcquiring());
    }

    // The labels read from left to right as a user expects, at their widths.
    void statusBarLayout()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        window->resize(1400, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The idle captions and their fixed widths, in left-to-right order. X and Y show bare
        // captions until the mouse is over the picture.
        const QList<QPair<QString, int>> expected = {{"Image ID: ", 120},
                                                     {"Image Lost: ", 120},
                                                     {"Timestamp: ", 230},
                                                     {"X", 60},
                                                     {"Y", 60},
                                                     {"Camera FPS: ", 120},
                                                     {"Data Rate(MB/s)", 200},
                                                     {"Zoom: 100%", 120}};
        // Starting below 0 lets the first label pass at x = 0. Each later label must start to the
        // right of the one before it.
        int left = -1;
        for (const auto &entry : expected) {
            QLabel *label = nullptr;
            for (QLabel *candidate : window->statusBar()->findChildren<QLabel *>())
                if (candidate->text() == entry.first)
                    label = candidate;
            QVERIFY2(label, qPrintable(entry.first));
            QCOMPARE(label->width(), entry.second);
            const int x = label->mapTo(window, QPoint(0, 0)).x();
            QVERIFY2(x > left, qPrintable(entry.first));
            left = x;
        }
        // The zoom is shown with two decimals: 112.5 becomes "Zoom: 112.50%".
        window->_onUpdateZoomPercentage(112.5);
        QVERIFY(statusLabel(window, QStringLiteral("Zoom: 112.50%")));
    }

    // --- Window: acquisition and live display ---

    // Start, stop, snap, and a stop followed at once by a start: frames flow again and
    // none of the earlier acquisition reaches the window.
    void startStopSnap()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        // At 100 frames per second each waitForFrames returns quickly.
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(100.0), false);
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        QToolButton *start = panelButton(window, "toolBtnStart");
        QToolButton *stop = panelButton(window, "toolBtnStop");
        QToolButton *save = panelButton(window, "toolBtnSave");
        window->_onStartCapture();
        QVERIFY(rig.camera->dataStream->IsAcquiring());
        QVERIFY(!start->isEnabled());
        QVERIFY(stop->isEnabled());
        // waitForFrames counts changes of the Image ID label after its call, so three changes mean
        // frames from this start reached the window. Save is enabled once a frame has been shown.
        QVERIFY(waitForFrames(window, 3));
        QVERIFY(save->isEnabled());
        window->_onStopCapture();
        QVERIFY(!rig.camera->dataStream->IsAcquiring());
        QVERIFY(start->isEnabled());
        QVERIFY(!stop->isEnabled());

        // Stop followed at once by Start, five times. Frames must flow again each time, or
        // waitForFrames gives up after 10 s.
        for (int round = 0; round < 5; ++round) {
            window->_onStartCapture();
            window->_onStopCapture();
            window->_onStartCapture();
            QVERIFY(waitForFrames(window, 2));
            window->_onStopCapture();
        }

        // Snap returns once its frame has come: the label may show it already.
        const QString beforeSnap = statusLabel(window, "Image ID: ")->text();
        // Snap returns with the data stream still acquiring, so Stop stays enabled while Start and
        // Snap are enabled too; this is the snapped state.
        window->_onSnap();
        QVERIFY(rig.camera->dataStream->IsAcquiring());
        QVERIFY(stop->isEnabled());
        QVERIFY(start->isEnabled());
        QVERIFY(panelButton(window, "toolBtnSnap")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(statusLabel(window, "Image ID: ")->text() != beforeSnap, 10000);
        const QString afterSnap = statusLabel(window, "Image ID: ")->text();
        // 200 ms without a new Image ID shows that the stream is paused after the snapped frame,
        // although it is still acquiring.
        QTest::qWait(200);
        QCOMPARE(statusLabel(window, "Image ID: ")->text(), afterSnap); // paused
        window->_onStartCapture(); // from snapped: Continue only
        QVERIFY(waitForFrames(window, 2));
        window->_onStopCapture();
        // No message box of any kind may have appeared during all these changes.
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
    }

    // The frame rate, data rate and lost images of the status bar.
    void statusRatesAndLostImages()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        // At 400 frames per second, skipping seven frame IDs happens within milliseconds of
        // streaming.
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(400.0), false);
        ZrCCameraWindow *window = rig.makeWindow();
        QSignalSpy lost(rig.camera->dataStream, &ZrCCameraDataStream::imageLost);
        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 2));
        // Control calls return 0 on success. After the producer skips seven IDs, the stream
        // reports its running count through imageLost, and the label must show the last count
        // reported.
        QCOMPARE(rig.control.skipFrameIds("SIM-GEV-0001", 7), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), 10000);
        QCOMPARE(statusLabel(window, "Image Lost: ")->text(),
                 QStringLiteral("Image Lost: ") + lost.last().at(0).toString());
        QVERIFY(rig.camera->dataStream->engine()->producer()->lostFrameCount() >= 7);
        // "Camera FPS: " is 12 characters, so a longer text carries a figure. mid(12) below takes
        // that figure.
        QTRY_VERIFY_WITH_TIMEOUT(statusLabel(window, "Camera FPS: ")->text().size()
                                     > QStringLiteral("Camera FPS: ").size(),
                                 10000);
        // The data rate caption gains ": " and a number once a rate is known; when idle it reads
        // "Data Rate(MB/s)".
        QTRY_VERIFY_WITH_TIMEOUT(statusLabel(window, "Data Rate(MB/s): "), 10000);
        const double fps = statusLabel(window, "Camera FPS: ")->text().mid(12).trimmed().toDouble();
        QVERIFY2(fps > 0, qPrintable(statusLabel(window, "Camera FPS: ")->text()));
        window->_onStopCapture();
        // The next start counts from nothing again.
        window->_onStartCapture();
        // Checked right after Start, without waiting: the lost count from the earlier run must
        // already be gone.
        QVERIFY(statusLabel(window, "Image Lost: ")->text() == QStringLiteral("Image Lost: "));
        window->_onStopCapture();
    }

    // Frames the producer delivers broken (a height of 0 in their trailer) never reach the
    // view, and each one counts as a lost image: a few between good frames, or every frame.
    void brokenFramesCountAsLost_data()
    {
        QTest::addColumn<uint>("broken");
        QTest::addColumn<bool>("framesAfter");
        QTest::newRow("five between good frames") << 5u << true;
        QTest::newRow("every frame") << 100000u << false;
    }

    void brokenFramesCountAsLost()
    {
        QFETCH(uint, broken);
        QFETCH(bool, framesAfter);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(50.0), false);
        ZrCCameraWindow *window = rig.makeWindow();
        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 2));
        // The next frames carry a height of 0. With 100000 of them, that lasts the whole row at 50
        // frames per second.
        QCOMPARE(rig.control.deliverZeroHeight("SIM-GEV-0001", broken), 0);
        auto lost = [&] {
            // "Image Lost: " is also 12 characters long. An empty figure parses as 0.
            return statusLabel(window, "Image Lost: ")->text().mid(12).toULongLong();
        };
        if (framesAfter) {
            QTRY_COMPARE_WITH_TIMEOUT(lost(), 5ull, 10000);
            // A new Image ID after the five broken frames proves that good frames flow again, and
            // they must not raise the count above 5.
            const QString id = statusLabel(window, "Image ID: ")->text();
            QTRY_VERIFY_WITH_TIMEOUT(statusLabel(window, "Image ID: ")->text() != id, 5000);
            QCOMPARE(lost(), 5ull); // good frames after them add nothing
        } else {
            // No frame comes at all: the figure grows while they are dropped.
            QTRY_VERIFY_WITH_TIMEOUT(lost() >= 20, 10000);
            // The count first reaches 20, then must keep rising, which shows that each broken
            // frame is counted as it is dropped, not once at the end.
            const unsigned long long first = lost();
            QTRY_VERIFY_WITH_TIMEOUT(lost() > first, 5000);
        }
        window->_onStopCapture();
    }

    // A snapped frame reports no rate; Stop leaves both rate labels with their captions.
    void statusRatesAfterSnapAndStop()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(100.0), false);
        // Mono16 frames at 100 per second. The rate labels are found by their caption prefix
        // before any acquisition, while they still show their bare captions.
        ZrCUtil::SetFeatureValue(rig.remote(), "PixelFormat", QVariant(qlonglong(Mono16)), false);
        ZrCCameraWindow *window = rig.makeWindow();
        QLabel *fps = statusLabel(window, QStringLiteral("Camera FPS"));
        QLabel *dataRate = statusLabel(window, QStringLiteral("Data Rate(MB/s)"));
        QVERIFY(fps && dataRate);
        QLabel *imageId = statusLabel(window, QStringLiteral("Image ID: "));
        QVERIFY(imageId);
        for (int snap = 0; snap < 2; ++snap) {
            // Snap returns once its frame has come: the label may show it already.
            const QString before = imageId->text();
            window->_onSnap();
            QTRY_VERIFY_WITH_TIMEOUT(imageId->text() != before, 10000);
            // 50 ms gives a late rate update time to appear; none may appear for a snapped frame.
            QTest::qWait(50);
            QCOMPARE(fps->text(), QStringLiteral("Camera FPS: "));
            QCOMPARE(dataRate->text(), QStringLiteral("Data Rate(MB/s)"));
        }
        window->_onStartCapture();
        QTRY_VERIFY_WITH_TIMEOUT(fps->text() != QStringLiteral("Camera FPS: "), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(dataRate->text().startsWith("Data Rate(MB/s): "), 10000);
        window->_onStopCapture();
        // Stop restores both captions at once, and 100 ms later they are still bare, so no rate
        // computed before Stop shows up after it.
        QCOMPARE(fps->text(), QStringLiteral("Camera FPS: "));
        QCOMPARE(dataRate->text(), QStringLiteral("Data Rate(MB/s)"));
        QTest::qWait(100);
        QCOMPARE(fps->text(), QStringLiteral("Camera FPS: "));
        QCOMPARE(dataRate->text(), QStringLiteral("Data Rate(MB/s)"));
    }

    // Start, Snap, Stop and feature writes in many orders: every Snap shows a new frame,
    // and the buttons follow the state (Start off while streaming, Stop off when idle,
    // the settings files only when idle, Snap always on).
    void buttonsFollowEveryOrder_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Every row ends with stop. A "write" sets ExposureTime through the camera's feature
        // manager in whatever state the step before it left.
        QTest::newRow("snap, snap") << QStringList{"snap", "snap", "stop"};
        QTest::newRow("snap, write, snap")
            << QStringList{"snap", "write", "snap", "write", "snap", "stop"};
        QTest::newRow("start, snap, write, snap, start")
            << QStringList{"start", "snap", "write", "snap", "start", "stop"};
        QTest::newRow("snap, start, write, snap, stop, snap")
            << QStringList{"snap", "start", "write", "snap", "stop", "snap", "stop"};
        QTest::newRow("start, write, stop, snap, write, start")
            << QStringList{"start", "write", "stop", "snap", "write", "start", "stop"};
        QTest::newRow("write, snap, stop, start, snap, snap")
            << QStringList{"write", "snap", "stop", "start", "snap", "snap", "stop"};
        QTest::newRow("start, start, snap, stop, stop")
            << QStringList{"start", "start", "snap", "stop", "stop"};
    }
    void buttonsFollowEveryOrder()
    {
        QFETCH(QStringList, steps);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(100.0), false);
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        QLabel *id = statusLabel(window, QStringLiteral("Image ID: "));
        // Start from any state leads to 1 and Stop to 0. Snap leads to 2, where the stream still
        // acquires but no frames flow.
        int state = 0; // 0 idle, 1 streaming, 2 snapped
        for (int i = 0; i < steps.size(); ++i) {
            const QString &step = steps.at(i);
            const QString where = QStringLiteral("step %1 (%2)").arg(i).arg(step);
            // Read before the step, so after a Snap the Image ID must differ from what was shown
            // before it, even when frames were already flowing.
            const QString shownBefore = id->text();
            if (step == QLatin1String("start")) {
                window->_onStartCapture();
                state = 1;
                QVERIFY2(waitForFrames(window, 2), qPrintable(where));
            } else if (step == QLatin1String("snap")) {
                window->_onSnap();
                state = 2;
                QTRY_VERIFY2_WITH_TIMEOUT(id->text() != shownBefore, qPrintable(where), 10000);
            } else if (step == QLatin1String("stop")) {
                window->_onStopCapture();
                state = 0;
            } else {
                // ExposureTime 1000 + 100 x i differs at every step (for example 1300 at step 3),
                // so each write really changes the camera.
                QVERIFY(rig.camera->remoteDeviceFeatureManager->SetValue(
                    "ExposureTime", QVariant(1000.0 + 100.0 * i)));
            }
            // After every step: acquiring in states 1 and 2, Start enabled unless streaming, Stop
            // enabled unless idle, the settings files only when idle, and Snap always enabled.
            QCOMPARE(rig.camera->dataStream->IsAcquiring(), state != 0);
            QVERIFY2(panelButton(window, "toolBtnStart")->isEnabled() == (state != 1),
                     qPrintable(where));
            QVERIFY2(panelButton(window, "toolBtnStop")->isEnabled() == (state != 0),
                     qPrintable(where));
            QVERIFY2(panelButton(window, "toolBtnSaveLoadSettings")->isEnabled() == (state == 0),
                     qPrintable(where));
            QVERIFY2(panelButton(window, "toolBtnSnap")->isEnabled(), qPrintable(where));
        }
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
    }

    // A click while a Snap waits on a stalled stream, or a dialog held open past the
    // Snap's 5 s limit: afterwards the buttons match what the stream does (an accepted
    // Start streams, Stop is there while the stream is started, the settings files only
    // when it is not, no rate where no frames flow), and the camera holds all of a
    // settings file or none of it.
    void clicksDuringASnap_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("click");
        const QString idle = QStringLiteral("idle"), snapped = QStringLiteral("snapped"),
                      streaming = QStringLiteral("streaming");
        QTest::newRow("Start, from idle") << idle << QStringLiteral("Start");
        QTest::newRow("Start, from snapped") << snapped << QStringLiteral("Start");
        QTest::newRow("Stop, from streaming") << streaming << QStringLiteral("Stop");
        QTest::newRow("Snap, from streaming") << streaming << QStringLiteral("Snap");
        QTest::newRow("Save, from streaming") << streaming << QStringLiteral("Save");
        QTest::newRow("Load Settings, from idle") << idle << QStringLiteral("Load Settings");
        QTest::newRow("Save Settings held open, from idle")
            << idle << QStringLiteral("Save Settings");
        QTest::newRow("Auto Save folder held open, from streaming")
            << streaming << QStringLiteral("Auto Save");
    }
    void clicksDuringASnap()
    {
        QFETCH(QString, before);
        QFETCH(QString, click);
        QTemporaryDir temp;
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCFeatureManager *remote = rig.camera->remoteDeviceFeatureManager;
        // At the end the camera must hold either 1000 / 640, none of the settings file, or 2000 /
        // 320, all of it, and never a mix.
        QVERIFY(remote->SetValue("AcquisitionFrameRate", QVariant(100.0)));
        // A settings file that differs from the camera in a value it takes while streaming
        // and in one it refuses then.
        const QString file = temp.filePath(QStringLiteral("other.txt"));
        QVERIFY(remote->SetValue("ExposureTime", QVariant(2000.0)));
        QVERIFY(remote->SetValue("Width", QVariant(qlonglong(320))));
        // The file is saved holding 2000 / 320, and then the camera goes back to 1000 / 640.
        QVERIFY(rig.camera->SaveSettings(file));
        QVERIFY(remote->SetValue("ExposureTime", QVariant(1000.0)));
        QVERIFY(remote->SetValue("Width", QVariant(qlonglong(640))));

        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ZrCPropertyWidget *panel = window->getPropertyWidget();
        QToolButton *start = panelButton(window, "toolBtnStart");
        QToolButton *stop = panelButton(window, "toolBtnStop");
        QToolButton *snap = panelButton(window, "toolBtnSnap");
        QToolButton *save = panelButton(window, "toolBtnSave");
        QToolButton *settings = panelButton(window, "toolBtnSaveLoadSettings");
        QAction *saveSettings = menuActionOf(settings, QStringLiteral("Save Settings..."));
        QAction *loadSettings = menuActionOf(settings, QStringLiteral("Load Settings..."));
        auto *autoSave = panel->findChild<QCheckBox *>(QStringLiteral("chkAutoSave"));
        QLabel *fps = statusLabel(window, QStringLiteral("Camera FPS"));
        QVERIFY(saveSettings && loadSettings && autoSave && fps);
        ZrCCameraDataStream *stream = rig.camera->dataStream;

        // count reads the data stream's own counters by name. Below, they show which frames were
        // begun, which were delivered and which wait for the producer.
        auto count = [&](const char *name) {
            QVariant value;
            ZrCUtil::GetFeatureValue(stream->stream(), name, value, false, true);
            return value.toLongLong();
        };
        if (before == QLatin1String("streaming")) {
            window->_onStartCapture();
            QVERIFY(waitForFrames(window, 2));
        } else if (before == QLatin1String("snapped")) {
            const QString shown = statusLabel(window, "Image ID: ")->text();
            window->_onSnap();
            QTRY_VERIFY(statusLabel(window, "Image ID: ")->text() != shown);
            // The frame begun before the snap stopped the camera has come: the snap
            // below waits for a new one.
            QTRY_COMPARE(count("StreamDeliveredFrameCount"), count("StreamStartedFrameCount"));
        }
        // The frame the snap waits for comes once the click below was made.
        QCOMPARE(rig.control.stallStream("SIM-GEV-0001", 60000), 0);
        if (before == QLatin1String("streaming")) {
            // The stall holds a begun frame (one begun before it may still come), and no
            // frame waits for the producer.
            const auto stalling = [&rig] {
                int32_t value = 0;
                return rig.control.streamStalling("SIM-GEV-0001", &value) == 0 && value == 1;
            };
            // streamStalling reports 1 while the stall holds a begun frame. With no buffer waiting
            // for the producer either, no frame already in flight can answer the Snap below. Up to
            // 30 s are allowed, since a frame begun before the stall may have to arrive first.
            QTRY_VERIFY2_WITH_TIMEOUT(
                stalling() && count("StreamOutputBufferCount") == 0,
                qPrintable(QStringLiteral("stalling %1, waiting %2")
                               .arg(stalling())
                               .arg(count("StreamOutputBufferCount"))),
                30000);
        }

        // Started just before Snap. The 60 s stall set above outlasts the Snap's wait, and the
        // clicker ends it 300 ms after its click.
        QElapsedTimer sinceSnap;
        sinceSnap.start();
        // Closes the dialog once the snap's limit has passed (a precise timer: a coarse one
        // may end up to 5 % early).
        const auto holdOpen = [&sinceSnap](QWidget *dialog) {
            // Rejects the dialog 6.5 s after sinceSnap started, beyond the Snap's 5 s limit. The
            // time already spent is deducted, and a negative remainder becomes 0. The dialog is
            // the timer's context, so a dialog closed some other way takes the timer with it.
            QTimer::singleShot(qMax<qint64>(0, 6500 - sinceSnap.elapsed()), Qt::PreciseTimer,
                               dialog, [dialog] {
                                   if (auto *d = qobject_cast<QDialog *>(dialog))
                                       d->reject();
                               });
        };
        bool pressed = false;
        bool accepted = false;
        // Clicks once the snap runs (it disables Snap), then ends the stall shortly after.
        QTimer clicker;
        // Polls every 5 ms. A disabled Snap button is the sign that _onSnap is in its wait, so the
        // click lands inside it. With the window as context, the callback goes when the window
        // does.
        clicker.setInterval(5);
        QObject::connect(&clicker, &QTimer::timeout, window, [&] {
            if (snap->isEnabled())
                return;
            clicker.stop();
            pressed = true;
            QTimer::singleShot(300, Qt::PreciseTimer, window,
                               [&rig] { QCOMPARE(rig.control.clearFaults(), 0); });
            // The click name selects either a widget or a settings menu action. For the two
            // settings rows button is null and action is set; for all others it is the other way
            // round.
            QWidget *button = click == QLatin1String("Start") ? start
                : click == QLatin1String("Stop")              ? stop
                : click == QLatin1String("Snap")              ? snap
                : click == QLatin1String("Save")              ? save
                : click == QLatin1String("Auto Save")         ? static_cast<QWidget *>(autoSave)
                                                              : nullptr;
            QAction *action = click == QLatin1String("Load Settings") ? loadSettings
                : click == QLatin1String("Save Settings")             ? saveSettings
                                                                      : nullptr;
            // A disabled control is not clicked. accepted records whether the click could happen
            // at all, and later checks depend on it.
            accepted = button ? button->isEnabled() : action->isEnabled();
            if (!accepted)
                return;
            // Each accepted click queues the answers its dialogs need before clicking, since the
            // click may open them at once. Save's file dialog is cancelled; Load gets the file and
            // OK on its result box; the two other settings-type dialogs are held open past the
            // Snap's limit.
            if (click == QLatin1String("Save"))
                DialogAnswerer::instance().cancelFileDialog();
            if (click == QLatin1String("Load Settings")) {
                DialogAnswerer::instance().answerFileDialog(file);
                DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
            }
            if (click == QLatin1String("Save Settings") || click == QLatin1String("Auto Save"))
                DialogAnswerer::instance().answer(holdOpen);
            if (button)
                static_cast<QAbstractButton *>(button)->click();
            else
                action->trigger();
        });
        clicker.start();
        // _onSnap waits in a nested loop, and the clicker fires inside that loop. When _onSnap
        // returns, pressed must be true, meaning the click came during the wait.
        window->_onSnap();
        QVERIFY(pressed);
        if (click == QLatin1String("Save Settings") || click == QLatin1String("Auto Save"))
            QVERIFY(accepted); // the dialog opened

        // The stream stays started: Stop is there, the settings files are not.
        QVERIFY(stream->IsAcquiring());
        QVERIFY(snap->isEnabled());
        QVERIFY(stop->isEnabled());
        QVERIFY(!settings->isEnabled());
        if (accepted && click == QLatin1String("Start"))
            QVERIFY(!start->isEnabled()); // the user's Start streams on
        // Start being enabled means the window ended in the snapped state; a Start click must then
        // resume streaming.
        if (start->isEnabled()) {
            // Snapped: no frames flow, no rate is shown; a Start streams again.
            QCOMPARE(fps->text(), QStringLiteral("Camera FPS: "));
            start->click();
            QVERIFY(!start->isEnabled());
        }
        QVERIFY(stop->isEnabled());
        // Frames must flow again within 3 s, whatever the click was.
        QVERIFY(waitForFrames(window, 3, 3000));
        stop->click();
        QVERIFY(!stream->IsAcquiring());
        QVERIFY(start->isEnabled() && !stop->isEnabled() && settings->isEnabled());
        QVERIFY(loadSettings->isEnabled());

        QVariant exposure, width;
        QVERIFY(remote->GetValue("ExposureTime", exposure, false, true));
        QVERIFY(remote->GetValue("Width", width, false, true));
        // Only the Load Settings row can change these values; every other row must end with none
        // of the file applied.
        const bool none = exposure.toDouble() == 1000.0 && width.toLongLong() == 640;
        const bool all = exposure.toDouble() == 2000.0 && width.toLongLong() == 320;
        QVERIFY2(none || all,
                 qPrintable(QStringLiteral("ExposureTime %1, Width %2")
                                .arg(exposure.toDouble())
                                .arg(width.toLongLong())));
    }

    // The read-out under the mouse in frame pixels, for each kind of display buffer.
    void cursorReadout_data()
    {
        QTest::addColumn<QString>("tlType");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<quint64>("format");
        QTest::addColumn<int>("bits"); // 0: colour
        // Each row streams in its own format. SIM-U3V-0002 is 642 wide, so its rows are no
        // multiple of 4 pixels, and SIM-GEV-0002 provides the colour rows.
        QTest::newRow("Mono8") << "GEV"
                               << "SIM-GEV-0001" << 640 << 480 << Mono8 << 8;
        QTest::newRow("Mono8 642 wide") << "U3V"
                                        << "SIM-U3V-0002" << 642 << 480 << Mono8 << 8;
        QTest::newRow("Mono12") << "GEV"
                                << "SIM-GEV-0001" << 640 << 480 << Mono12 << 12;
        QTest::newRow("Mono16") << "GEV"
                                << "SIM-GEV-0001" << 640 << 480 << Mono16 << 16;
        QTest::newRow("Mono12Packed") << "GEV"
                                      << "SIM-GEV-0001" << 640 << 480 << Mono12Packed << 12;
        QTest::newRow("BayerRG8") << "GEV"
                                  << "SIM-GEV-0002" << 640 << 480 << BayerRG8 << 0;
        QTest::newRow("BayerRG12") << "GEV"
                                   << "SIM-GEV-0002" << 640 << 480 << BayerRG12 << 0;
    }
    void cursorReadout()
    {
        QFETCH(QString, tlType);
        QFETCH(QString, deviceId);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(quint64, format);
        QFETCH(int, bits);
        CameraRig rig;
        QVERIFY(rig.open(tlType.toLatin1().constData(), deviceId));
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(50.0), false);
        // Sets the simulated device's frame size and pixel format; 0 means success.
        QCOMPARE(rig.control.setImageFormat(deviceId.toLatin1().constData(), uint32_t(width),
                                            uint32_t(height), uint32_t(format)),
                 0);
        ZrCCameraWindow *window = rig.makeWindow();
        window->resize(1500, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 3));
        window->_onStopCapture();
        // A short wait after Stop lets the last frame be drawn before pixels are grabbed and
        // compared with the read-out.
        QTest::qWait(50);

        ZrCImageViewWidget *view = window->getImageView();
        // The renderer must reach at least two pixels beyond the frame, so the off-picture points
        // below, up to width + 1, still lie inside the widget.
        QVERIFY(view->renderer()->width() > width + 1);
        QVERIFY(view->renderer()->height() > height + 1);
        // The four corners and one interior point. At 100 % and without scrolling, widget and
        // frame coordinates are the same.
        const QList<QPoint> points = {{0, 0},
                                      {width - 1, 0},
                                      {0, height - 1},
                                      {width - 1, height - 1},
                                      {width / 2 + 1, height / 3}};
        for (const QPoint &p : points) {
            moveMouse(view->renderer(), p);
            QCOMPARE(statusLabel(window, "X: ")->text(), QStringLiteral("X: %1").arg(p.x()));
            QCOMPARE(statusLabel(window, "Y: ")->text(), QStringLiteral("Y: %1").arg(p.y()));
            // Mono formats show a "Mono: " label and colour formats an "RGB: " label, found by
            // prefix.
            QLabel *value = statusLabel(window, bits ? "Mono: " : "RGB: ");
            QVERIFY2(value, qPrintable(QTest::currentDataTag()));
            const QImage screen = view->renderer()
                                      ->grab(QRect(p, QSize(1, 1)))
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
            const QRgb onScreen = screen.pixel(0, 0);
            if (bits == 0) {
                QCOMPARE(value->text(),
                         QStringLiteral("RGB: R=%1 G=%2 B=%3")
                             .arg(qRed(onScreen))
                             .arg(qGreen(onScreen))
                             .arg(qBlue(onScreen)));
            } else {
                // "Mono: " is 6 characters long. The raw value must fit the format's bits, and its
                // top 8 bits are the grey on screen. For example, a Mono12 value of 2048 must show
                // as grey 128, since 2048 >> 4 = 128.
                const unsigned v = value->text().mid(6).toUInt();
                QVERIFY2(v < (1u << bits), qPrintable(value->text()));
                // The grey on screen is the value reduced to 8 bits.
                QCOMPARE(int(v >> (bits - 8)), qRed(onScreen));
            }
        }
        // Off the picture, from the first column or row past it on, nothing is read out.
        for (const QPoint &p : {QPoint(width, 5), QPoint(5, height), QPoint(width + 1, 5)}) {
            // Moving first to the last pixel makes the labels carry figures; the step off the
            // picture must then remove them. statusLabel finds nothing once a text no longer
            // starts with the prefix, for example when it reads "X" instead of "X: 12".
            moveMouse(view->renderer(), QPoint(width - 1, height - 1));
            QVERIFY(statusLabel(window, "X: "));
            moveMouse(view->renderer(), p);
            QVERIFY(!statusLabel(window, "X: "));
            QVERIFY(!statusLabel(window, "Y: "));
            QVERIFY(!statusLabel(window, bits ? "Mono: " : "RGB: "));
        }
    }

    // The read-out while frames come in with the mouse resting on the image: only for a
    // position the mouse has reported there, and after a zoom for the pixel now under it.
    void readoutWhereTheMouseReported_data()
    {
        QTest::addColumn<QString>("mouse");
        QTest::newRow("no mouse move yet") << "resting";
        QTest::newRow("after a move") << "moved";
        QTest::newRow("after a zoom") << "zoomed";
    }
    void readoutWhereTheMouseReported()
    {
        QFETCH(QString, mouse);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(50.0), false);
        QCOMPARE(rig.control.setImageFormat("SIM-GEV-0001", 640, 480, uint32_t(Mono8)), 0);
        ZrCCameraWindow *window = rig.makeWindow();
        window->resize(1500, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ZrCImageViewWidget *view = window->getImageView();
        QWidget *image = view->renderer();
        // 640 x 480 at 112.5 % is 720 x 540, so the zoomed picture still fits without scrolling,
        // and widget coordinates map to frame coordinates by dividing by 1.125.
        QVERIFY(image->width() > 720 && image->height() > 540); // 112.5 % needs no scrolling
        const QPoint at(198, 99);
        const QPoint global = image->mapToGlobal(at);
        // In the resting row the window is hidden, the cursor is placed where the image will be,
        // and the window is shown again, so the mouse is there but has not moved over the view.
        if (mouse == QLatin1String("resting")) {
            // The window comes up under a mouse that rests where the image will be.
            window->hide();
            QTRY_VERIFY(!window->windowHandle()->isExposed());
            QCursor::setPos(global);
            QCoreApplication::processEvents();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(image->mapToGlobal(at), global);
        } else {
            // In the other rows the cursor first goes well outside the window and then onto the
            // point, so the view gets a real move and shows X and Y.
            QCursor::setPos(window->frameGeometry().bottomRight() + QPoint(100, 100));
            QCursor::setPos(global);
            QTRY_VERIFY(statusLabel(window, "X: "));
        }
        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 3));
        window->_onStopCapture();
        // The cursor stayed put through streaming, so any change in the read-out came from frames
        // or zoom, not from the mouse.
        QCOMPARE(QCursor::pos(), global);

        if (mouse == QLatin1String("resting")) {
            // Three frames came in under the resting mouse, and still no read-out may appear.
            QVERIFY(!statusLabel(window, "X: "));
            QVERIFY(!statusLabel(window, "Y: "));
            const QLabel *value = statusLabel(window, "Mono: ");
            QVERIFY2(!value, qPrintable(value ? value->text() : QString()));
            return;
        }
        QPoint pixel = at;
        if (mouse == QLatin1String("zoomed")) {
            view->_onZoomIn();
            QCOMPARE(view->zoomPercentage(), 112.5);
            // After zooming to 112.5 % without moving the mouse, widget (198, 99) shows frame
            // pixel (176, 88), since 198 / 1.125 = 176 and 99 / 1.125 = 88.
            pixel = QPoint(int(at.x() / 1.125), int(at.y() / 1.125));
        }
        QCOMPARE(statusLabel(window, "X: ")->text(), QStringLiteral("X: %1").arg(pixel.x()));
        QCOMPARE(statusLabel(window, "Y: ")->text(), QStringLiteral("Y: %1").arg(pixel.y()));
        QLabel *value = statusLabel(window, "Mono: ");
        QVERIFY(value);
        const QRgb onScreen = image->grab(QRect(at, QSize(1, 1)))
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32)
                                  .pixel(0, 0);
        // For Mono8 the read-out must equal the grey drawn under the mouse.
        QCOMPARE(value->text(), QStringLiteral("Mono: %1").arg(qRed(onScreen)));
    }

    // --- Window: lifetime around nested event loops ---

    // The camera is lost while Snap waits for its frame: the window reports it, and goes
    // only once the wait has returned; Stop, Snap and Save are off meanwhile. A busy
    // window always has an event of its own queued, as a live view has.
    void cameraLostDuringSnap_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("quiet") << false;
        QTest::newRow("busy") << true;
    }
    void cameraLostDuringSnap()
    {
        QFETCH(bool, busy);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        QueuedEventKeeper keeper;
        // In the busy row the window always has one event of its own pending, so the loop that
        // Snap waits in is never idle.
        if (busy)
            keeper.keepOneQueued(window);
        window->show();
        // A 3 s stall keeps Snap waiting. The timer, 300 ms in, records the buttons in the middle
        // of the wait and then removes the device.
        QCOMPARE(rig.control.stallStream("SIM-GEV-0001", 3000), 0);
        bool buttonsOff = false;
        QTimer::singleShot(300, this, [&] {
            buttonsOff = !panelButton(window, "toolBtnStop")->isEnabled()
                && !panelButton(window, "toolBtnSnap")->isEnabled()
                && !panelButton(window, "toolBtnSave")->isEnabled();
            rig.control.removeDevice("SIM-GEV-0001");
        });
        // The answer for the lost-camera box, which opens while Snap is still waiting.
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        window->_onSnap();
        QVERIFY(buttonsOff);
        QVERIFY(DialogAnswerer::instance().messages().contains(CameraLostMessage));
        // The window may go some time after the loss is reported; up to 30 s are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 30000);
    }

    // The sub-window is closed while Snap waits: both go once the wait has returned.
    void subWindowClosedDuringSnap()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        QMdiArea area;
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        QPointer<QMdiSubWindow> sub = putInSubWindow(area, window);
        // A 1.5 s stall keeps Snap waiting while the sub-window is closed at 200 ms.
        QCOMPARE(rig.control.stallStream("SIM-GEV-0001", 1500), 0);
        bool stillThere = false;
        QTimer::singleShot(200, this, [&] {
            sub->close();
            // The 100 ms wait runs a nested loop inside the timer callback, which gives any
            // deferred deletion the chance to happen before both pointers are checked.
            QTest::qWait(100);
            stillThere = !window.isNull() && !sub.isNull();
        });
        window->_onSnap();
        QVERIFY(stillThere);
        QVERIFY(!window.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull() && sub.isNull(), 30000);
        // Once both are gone the camera still has its data stream object, and it must have stopped
        // acquiring.
        QVERIFY(rig.camera->dataStream && !rig.camera->dataStream->IsAcquiring());
    }

    // The sub-window is closed (as the main window closes every camera window) while a
    // dialog of the window or of its panel runs: the window stays until it has returned.
    void subWindowClosedDuringDialog_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Device Reset box") << "reset";
        QTest::newRow("auto-save folder dialog") << "autosave";
        QTest::newRow("snapshot file dialog") << "snapshot";
        QTest::newRow("load settings file dialog") << "load";
    }
    void subWindowClosedDuringDialog()
    {
        QFETCH(QString, dialog);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        QMdiArea area;
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        QPointer<QMdiSubWindow> sub = putInSubWindow(area, window);
        bool stayed = false;
        // As soon as the dialog opens, the answer closes the sub-window. 300 ms later it checks
        // that the window, the sub-window and the dialog all remain, then ends the dialog: OK for
        // a message box, reject for a file dialog. The guard makes that step skip a dialog that
        // has already gone.
        DialogAnswerer::instance().answer([&](QWidget *open) {
            sub->close();
            QPointer<QWidget> guard(open);
            QTimer::singleShot(300, this, [&, guard] {
                stayed = !window.isNull() && !sub.isNull() && guard && guard->isVisible();
                if (auto *box = qobject_cast<QMessageBox *>(guard.data()))
                    box->button(QMessageBox::Ok)->click();
                else if (auto *files = qobject_cast<QDialog *>(guard.data()))
                    files->reject();
            });
        });
        if (dialog == "reset") {
            window->_onDeviceResetClicked();
        } else if (dialog == "autosave") {
            window->getPropertyWidget()
                ->findChild<QCheckBox *>(QStringLiteral("chkAutoSave"))
                ->click();
        } else if (dialog == "snapshot") {
            // The snapshot dialog needs a frame shown first, since Save is enabled only then.
            window->_onStartCapture();
            QVERIFY(waitForFrames(window, 1));
            window->_onSaveImage();
        } else {
            window->_onLoadSettings();
        }
        QVERIFY(stayed);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull() && sub.isNull(), 30000);
        // The window's deletion must also have stopped the stream, including the one started for
        // the snapshot row.
        QVERIFY(!rig.camera->dataStream->IsAcquiring());
    }

    // The camera is lost while the "Device Reset" box is open: the box is closed, the loss
    // reported, and the window goes once.
    void cameraLostDuringDeviceResetBox()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        window->show();
        QString resetText;
        // The first answer handles the reset box: it records the title and text and removes the
        // device, leaving the box open. The second answer, OK, is for the lost-camera box that
        // follows.
        DialogAnswerer::instance().answer([&](QWidget *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                resetText = box->windowTitle() + ": " + box->text();
            rig.control.removeDevice("SIM-GEV-0001"); // the box stays open
        });
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        window->_onDeviceResetClicked();
        // The box text is rich text, so its HTML tags are part of the compared string.
        QCOMPARE(resetText,
                 QStringLiteral("Device Reset: <p align='center'>Camera will "
                                "reboot<br>Please Wait Shortly and discover it "
                                "again<br></p>"));
        QVERIFY(DialogAnswerer::instance().messages().contains(CameraLostMessage));
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 30000);
    }

    // The camera is lost while the panel's auto-save folder dialog is open: the dialog is
    // closed and the window goes after it.
    void cameraLostDuringAutoSaveFolderDialog()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        window->show();
        QPointer<QFileDialog> folderDialog;
        // qobject_cast leaves folderDialog null for a dialog that is no QFileDialog; the check
        // below accepts that, or a dialog that is no longer visible.
        DialogAnswerer::instance().answer([&](QWidget *dialog) {
            folderDialog = qobject_cast<QFileDialog *>(dialog);
            rig.control.removeDevice("SIM-GEV-0001"); // the dialog stays open
        });
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        auto *autoSave =
            window->getPropertyWidget()->findChild<QCheckBox *>(QStringLiteral("chkAutoSave"));
        QVERIFY(autoSave);
        autoSave->click();
        QVERIFY(!folderDialog || !folderDialog->isVisible());
        QVERIFY(DialogAnswerer::instance().messages().contains(CameraLostMessage));
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 30000);
    }

    // The auto-save box says whether the next frames are saved: a series that has ended
    // clears it and frees the count; switched on again, the next series saves.
    void autoSaveBoxFollowsTheSeries()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        // RAW saves write each frame to a file of its own, so saved counts the frames the series
        // stored.
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", "RAW");
        QTemporaryDir folder;
        // Counts files only, not subfolders.
        auto saved = [&folder] { return QDir(folder.path()).entryList(QDir::Files).size(); };
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        const auto [box, count, bar] = autoSaveControls(window);
        QVERIFY(box && count && bar);
        // A series of 3 images. The folder answer must be queued before the click that opens the
        // folder dialog.
        count->setValue(3);
        DialogAnswerer::instance().answerFileDialog(folder.path());
        box->click();
        // While a series runs, the box is checked and the count is locked.
        QVERIFY(box->isChecked() && !count->isEnabled());
        window->_onStartCapture();
        QTRY_COMPARE_WITH_TIMEOUT(saved(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!box->isChecked(), 10000);
        QVERIFY(count->isEnabled());
        // Once the series is done, the bar shows the files saved out of the total.
        QTRY_COMPARE(bar->text(), QStringLiteral("3/3"));

        // A new stream with the box clear saves nothing.
        window->_onStopCapture();
        window->_onStartCapture();
        // After a stop and a start with the box clear, three new frames add no file.
        QVERIFY(waitForFrames(window, 3));
        QCOMPARE(saved(), 3);

        count->setValue(2);
        DialogAnswerer::instance().answerFileDialog(folder.path());
        // Checked again while frames already flow, so the new series of 2 starts at once. The bar
        // restarts at "0%", and two more files make 5.
        box->click();
        QVERIFY(box->isChecked() && !count->isEnabled());
        QCOMPARE(bar->text(), QStringLiteral("0%")); // not the last series' count
        QTRY_COMPARE_WITH_TIMEOUT(saved(), 5, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!box->isChecked(), 10000);
        QVERIFY(count->isEnabled());
        window->_onStopCapture();
    }

    // A file that cannot be written ends the series at once: one message names the file and
    // why, the box clears, the bar counts the files written, and those stay whole. The
    // folder is moved away (a taken name would not fail: the series skips it).
    void autoSaveEndsWhenAFileCannotBeWritten_data()
    {
        QTest::addColumn<int>("filesBefore");
        QTest::newRow("folder gone after two files") << 2;
        QTest::newRow("folder gone before the first") << 0;
    }
    void autoSaveEndsWhenAFileCannotBeWritten()
    {
        QFETCH(int, filesBefore);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        // 64 x 48 Mono8 frames give RAW files of exactly 3072 bytes, which are checked at the end.
        QCOMPARE(rig.control.setImageFormat("SIM-GEV-0001", 64, 48, uint32_t(Mono8)), 0);
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", "RAW");
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("series"));
        const QString movedTo = parent.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().mkpath(folder));
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        const auto [box, count, bar] = autoSaveControls(window);
        QVERIFY(box && count && bar);
        count->setValue(16);
        // On the saving thread, right after its file: the next frame finds no folder.
        ZrCAcqThreadAutoSave *saver = rig.camera->dataStream->engine()->producer()->autoSave();
        int written = 0; // saving thread only
        const QMetaObject::Connection mover = connect(
            saver, &ZrCAcqThreadAutoSave::imageSaved, saver,
            [&] {
                if (++written == filesBefore)
                    QDir().rename(folder, movedTo);
            },
            Qt::DirectConnection);
        // The folder dialog's answer, then the click that opens the dialog.
        DialogAnswerer::instance().answerFileDialog(folder);
        box->click();
        QVERIFY(box->isChecked());
        if (filesBefore == 0)
            QVERIFY(QDir().rename(folder, movedTo));
        // The error box is answered and recorded; a second box would leave answeredBoxes with more
        // than one entry.
        answerBoxRecordingIcon();
        window->_onStartCapture();
        QTRY_VERIFY_WITH_TIMEOUT(!box->isChecked(), 10000);
        QVERIFY(count->isEnabled());
        QTRY_COMPARE(answeredBoxes.size(), 1);
        QCOMPARE(answeredIcon, QMessageBox::Critical);
        // The bar keeps the count of files written: 2/16 in the first row, 0/16 in the second.
        QCOMPARE(bar->text(), QStringLiteral("%1/16").arg(filesBefore));
        // The stream goes on; the series stays ended and says so once.
        QVERIFY(waitForFrames(window, 3));
        window->_onStopCapture();
        disconnect(mover);
        // No box may remain open, and the three frames after the failure must not have raised a
        // second message.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(answeredBoxes.size(), 1);
        // The failing file is the one after those written, named model_device_index.RAW in the
        // folder that no longer exists: index 2 in the first row, index 0 in the second.
        const QString failed = QDir(folder).filePath(
            QStringLiteral("Simulated GigE Mono_SIM-GEV-0001_%1.RAW").arg(filesBefore));
        QVERIFY2(answeredBoxes.at(0).contains(failed), qPrintable(answeredBoxes.at(0)));
        QVERIFY2(answeredBoxes.at(0).contains(QStringLiteral("no longer exists")),
                 qPrintable(answeredBoxes.at(0)));
        QCOMPARE(bar->text(), QStringLiteral("%1/16").arg(filesBefore));
        QVERIFY(!QFileInfo::exists(folder));
        // Sorted by name, the moved files are the first files of the series, each 64 x 48 bytes
        // long, none cut short.
        const QFileInfoList files = QDir(movedTo).entryInfoList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), filesBefore);
        for (int i = 0; i < filesBefore; ++i) {
            QCOMPARE(files.at(i).fileName(),
                     QStringLiteral("Simulated GigE Mono_SIM-GEV-0001_%1.RAW").arg(i));
            QCOMPARE(files.at(i).size(), 64 * 48);
        }
    }

    // Only the connection states 0 and 3 count as lost; open boxes are closed first.
    void connectionStates_data()
    {
        QTest::addColumn<uint>("state");
        QTest::addColumn<bool>("lost");
        QTest::newRow("0") << 0u << true;
        QTest::newRow("1") << 1u << false;
        QTest::newRow("2") << 2u << false;
        QTest::newRow("3") << 3u << true;
    }
    void connectionStates()
    {
        QFETCH(uint, state);
        QFETCH(bool, lost);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        // A box left open as a child of the window. A lost connection must close it; the other
        // states leave it visible.
        auto *open =
            new QMessageBox(QMessageBox::Information, "Open", "open box", QMessageBox::Ok, window);
        open->show();
        ZR_EVENT_DEVICE_CONNECTION_DATA data;
        std::memset(&data, 0, sizeof data);
        // Both handler calls carry this state, and every other field of the data is zero.
        data.state = state;
        // The answer is queued only when a lost box is expected, because cleanup requires every
        // queued answer to be used.
        if (lost)
            answerBoxRecordingIcon();
        // Called once with the connection event type and once with the remote-device event type,
        // both with the same data.
        window->_onConnectionStatusChanged(ZR_EVENT_DEVICE_CONNECTION, QVariant::fromValue(data));
        window->_onConnectionStatusChanged(ZR_EVENT_REMOTE_DEVICE, QVariant::fromValue(data));
        if (lost) {
            QCOMPARE(answeredIcon, QMessageBox::Critical);
            QTRY_VERIFY(window.isNull());
        } else {
            QVERIFY(open->isVisible());
            // 100 ms gives a queued deletion time to run, which must not happen for states 1 and
            // 2.
            QTest::qWait(100);
            QVERIFY(!window.isNull());
        }
    }

    // --- Window: snapshots and settings files ---

    // Name x filter -> file and its first bytes: a name without extension gets the
    // filter's, a typed extension the dialog offers wins over the filter.
    void snapshots_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter"); // empty: the dialog's first
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QByteArray>("head"); // empty: raw pixels, 640 x 480 bytes
        const QString bmp = QStringLiteral("BMP (*.BMP)");
        const QString png = QStringLiteral("PNG (*.PNG)");
        const QString raw = QStringLiteral("RAW (*.RAW)");
        // A typed extension decides the file type whatever the filter, and is kept as typed, so
        // "snap.png" with the BMP filter becomes a PNG file. A bare name takes the filter's
        // extension in upper case. "BM" starts every BMP file and the 8-byte signature every PNG
        // file; RAW has no header, only 640 x 480 bytes.
        const QByteArray bmpHead("BM");
        const QByteArray pngHead("\x89PNG\r\n\x1a\n");
        QTest::newRow("BMP") << "shot.BMP" << QString() << "shot.BMP" << bmpHead;
        QTest::newRow("PNG") << "shot.png" << QString() << "shot.png" << pngHead;
        QTest::newRow("RAW") << "shot.raw" << QString() << "shot.raw" << QByteArray();
        QTest::newRow("snap6 RAW") << "snap6" << raw << "snap6.RAW" << QByteArray();
        QTest::newRow("snap1 BMP") << "snap1" << bmp << "snap1.BMP" << bmpHead;
        QTest::newRow("snap PNG") << "snap" << png << "snap.PNG" << pngHead;
        QTest::newRow("snap.png BMP") << "snap.png" << bmp << "snap.png" << pngHead;
        QTest::newRow("snap.bmp RAW") << "snap.bmp" << raw << "snap.bmp" << bmpHead;
        QTest::newRow("snap.raw PNG") << "snap.raw" << png << "snap.raw" << QByteArray();
    }
    // In a folder whose name is not Latin-1; the folder is remembered.
    void snapshots()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        QFETCH(QByteArray, head);
        QTemporaryDir temp;
        // A folder name outside Latin-1 checks that the path survives both writing the file and
        // remembering the folder.
        const QString folder = temp.path() + QStringLiteral("/Bilder_Ωμέγα_画像");
        QVERIFY(QDir().mkpath(folder));
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 2));
        window->_onStopCapture();
        QToolButton *save = panelButton(window, "toolBtnSave");
        QVERIFY(save->isEnabled());

        // The file dialog gets the path and, when given, the filter; an empty filter leaves the
        // dialog's first. The result box is answered and recorded.
        DialogAnswerer::instance().answerFileDialog(folder + QLatin1Char('/') + typed, filter);
        answerBoxRecordingIcon();
        window->_onSaveImage();
        // Waits until both queued answers, the file dialog's and the box's, have been used.
        QTRY_COMPARE_WITH_TIMEOUT(DialogAnswerer::instance().pending(), 0, 10000);
        QCOMPARE(answeredBoxes.value(0), QStringLiteral("Save Image: Save Successful!"));
        QCOMPARE(answeredIcon, QMessageBox::Information);
        QVERIFY(save->isEnabled());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{saved});
        QFile file(folder + QLatin1Char('/') + saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (head.isEmpty()) {
            QCOMPARE(bytes.size(), 640 * 480);
        } else {
            QCOMPARE(bytes.left(head.size()), head);
            // PNG and BMP files must decode back to the full 640 x 480 frame.
            QCOMPARE(QImage::fromData(bytes).size(), QSize(640, 480));
        }
        // The folder of the last snapshot is stored under Directory/SaveImageDir.
        QCOMPARE(ZrCSettings::getInstance()
                     .Get(QStringLiteral("Directory"), QStringLiteral("SaveImageDir"), QVariant())
                     .toString(),
                 folder);

        // Cancelled: no box, Save stays on, nothing written.
        DialogAnswerer::instance().clear();
        DialogAnswerer::instance().cancelFileDialog();
        window->_onSaveImage();
        QTest::qWait(100);
        // clear dropped the answers but not answeredBoxes, which still holds the first box, so a
        // size of 1 here means the cancel raised no box.
        QCOMPARE(answeredBoxes.size(), 1);
        QVERIFY(save->isEnabled());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
    }

    // After Stop the snapshot is the frame on screen, every time: a RAW Mono8 file holds
    // the very grey values the view shows.
    void snapshotAfterStopIsTheFrameOnScreen()
    {
        QTemporaryDir temp;
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        // At 200 frames per second, frames shown a moment apart differ.
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(200.0), false);
        ZrCCameraWindow *window = rig.makeWindow();
        window->resize(1500, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ZrCImageViewRenderer *renderer = window->getImageView()->renderer();
        for (int round = 0; round < 8; ++round) {
            window->_onStartCapture();
            QVERIFY(waitForFrames(window, 2));
            window->_onStopCapture();
            // The grab is taken after Stop and before the save, at 100 % without scrolling, so
            // screen (x, y) is frame (x, y).
            const QImage screen = renderer->grab(QRect(0, 0, 640, 480)).toImage();
            const QString path = temp.filePath(QStringLiteral("round%1.raw").arg(round));
            answeredBoxes.clear();
            DialogAnswerer::instance().answerFileDialog(path);
            answerBoxRecordingIcon();
            window->_onSaveImage();
            QTRY_COMPARE_WITH_TIMEOUT(answeredBoxes.size(), 1, 10000);
            QCOMPARE(answeredBoxes.first(), QStringLiteral("Save Image: Save Successful!"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray raw = file.readAll();
            // A Mono8 RAW file is the frame's 640 x 480 bytes. qGray of a grey pixel is that grey,
            // so the byte at y * 640 + x must equal the screen grey; it is checked in every
            // seventh column of four rows.
            QCOMPARE(raw.size(), 640 * 480);
            // Rows through the moving square and the chart: a later frame differs there.
            for (int y : {40, 60, 80, 240})
                for (int x = 0; x < 640; x += 7)
                    QCOMPARE(qGray(screen.pixel(x, y)), int(uchar(raw.at(y * 640 + x))));
        }
    }

    void settingsFiles()
    {
        QTemporaryDir temp;
        const QString folder = temp.path() + QStringLiteral("/Einstellungen_Ωμέγα_設定");
        QVERIFY(QDir().mkpath(folder));
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        ZrCFeatureManager *remote = rig.camera->remoteDeviceFeatureManager;
        // Gain 3.5 is the value the file must hold. It is later overwritten with 7, to show that
        // the load restores it.
        QVERIFY(remote->SetValue("Gain", QVariant(3.5)));

        const QString path = folder + QStringLiteral("/camera.txt");
        QString proposed;
        // The answer reads the name the dialog proposes, then types the full path into the
        // dialog's file name field and accepts through the meta-object, as pressing Save in the
        // dialog would.
        DialogAnswerer::instance().answer([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            QVERIFY(files);
            auto *edit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            proposed = files->selectedFiles().value(0);
            edit->setText(path);
            QMetaObject::invokeMethod(files, "accept");
        });
        answerBoxRecordingIcon();
        window->_onSaveSettings();
        // The proposed name has the form model_transport_version, with no extension.
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("Simulated GigE Mono_GEV_2.4.1"));
        QCOMPARE(answeredBoxes.value(0), QStringLiteral("Save Settings: Save Successful!"));
        QCOMPARE(answeredIcon, QMessageBox::Information);
        // The file must exist and be non-empty; on failure the folder's entries are printed.
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(QDir(folder).entryList().join(",")));
        QCOMPARE(
            ZrCSettings::getInstance()
                .Get(QStringLiteral("Directory"), QStringLiteral("SettingsFileDir"), QVariant())
                .toString(),
            folder);

        QVERIFY(remote->SetValue("Gain", QVariant(7.0)));
        DialogAnswerer::instance().clear();
        answeredBoxes.clear();
        DialogAnswerer::instance().answerFileDialog(path);
        answerBoxRecordingIcon();
        window->_onLoadSettings();
        QCOMPARE(answeredBoxes.value(0), QStringLiteral("Load Settings: Load Successful!"));
        QVariant gain;
        QVERIFY(remote->GetValue("Gain", gain, false, true));
        QCOMPARE(gain.toDouble(), 3.5);

        // A file that is no settings file: reported in an information box.
        const QString bad = folder + QStringLiteral("/bad.txt");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A line of text and two control bytes, with no header line.
        file.write("not settings\n\x01\x02");
        file.close();
        DialogAnswerer::instance().clear();
        answeredBoxes.clear();
        DialogAnswerer::instance().answerFileDialog(bad);
        answerBoxRecordingIcon();
        window->_onLoadSettings();
        QCOMPARE(answeredBoxes.value(0), QStringLiteral("Load Settings: Load Failed!"));
        // A refused file is reported with the Information icon, like a success, and not with
        // Critical.
        QCOMPARE(answeredIcon, QMessageBox::Information);
    }

    // The proposed name (model_transport_version, dots in the version) and any name typed
    // without ".txt" are saved with it, and load back.
    void settingsFilesKeepTheChosenType_data()
    {
        QTest::addColumn<QString>("typed"); // empty: the proposed name as it stands
        QTest::addColumn<QString>("saved");
        // The proposed name, accepted as it stands, gets ".txt" added despite the dots in its
        // version, and a bare typed name gets it too. Names typed with ".txt" or ".TXT" are kept
        // as typed, with no second extension.
        QTest::newRow("proposed") << ""
                                  << "Simulated GigE Mono_GEV_2.4.1.txt";
        QTest::newRow("no extension") << "camera"
                                      << "camera.txt";
        QTest::newRow("with .txt") << "camera.txt"
                                   << "camera.txt";
        QTest::newRow("with .TXT") << "camera.TXT"
                                   << "camera.TXT";
    }
    void settingsFilesKeepTheChosenType()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QTemporaryDir temp;
        // The save dialog opens in the remembered folder, here the temporary one, so an untouched
        // proposed name is saved there.
        ZrCSettings::getInstance().Set(QStringLiteral("Directory"),
                                       QStringLiteral("SettingsFileDir"), temp.path());
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        ZrCFeatureManager *remote = rig.camera->remoteDeviceFeatureManager;
        QVERIFY(remote->SetValue("Gain", QVariant(3.5)));
        DialogAnswerer::instance().answer([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            QVERIFY(files);
            if (!typed.isEmpty()) {
                auto *edit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(edit);
                edit->setText(temp.filePath(typed));
            }
            QMetaObject::invokeMethod(files, "accept");
        });
        answerBoxRecordingIcon();
        window->_onSaveSettings();
        QCOMPARE(answeredBoxes.value(0), QStringLiteral("Save Settings: Save Successful!"));
        // Exactly one file, with the expected name, must be in the folder.
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files), QStringList{saved});

        QVERIFY(remote->SetValue("Gain", QVariant(7.0)));
        answeredBoxes.clear();
        DialogAnswerer::instance().answerFileDialog(temp.filePath(saved));
        answerBoxRecordingIcon();
        window->_onLoadSettings();
        QCOMPARE(answeredBoxes.value(0), QStringLiteral("Load Settings: Load Successful!"));
        QVariant gain;
        QVERIFY(remote->GetValue("Gain", gain, false, true));
        QCOMPARE(gain.toDouble(), 3.5);
    }

    // After a load, successful or refused part way (the values before the refused line
    // are applied), the tree shows what the camera holds.
    void loadSettingsRereadsTree_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("result");
        // Tab-separated name and value lines. In the second row the third line asks for a gain the
        // camera refuses, after the first two lines were applied.
        QTest::newRow("loaded") << QByteArray("ExposureTime\t10000\nGain\t2.5\n")
                                << QStringLiteral("Load Settings: Load Successful!");
        QTest::newRow("refused after two values")
            << QByteArray("ExposureTime\t10000\nGain\t2.5\nGain\t99999\n")
            << QStringLiteral("Load Settings: Load Failed!");
    }
    void loadSettingsRereadsTree()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, result);
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("settings.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file starts with a header line, followed by the row's lines.
        file.write("# Trelvik camera settings 1\n" + lines);
        file.close();
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCFeatureManager *remote = rig.camera->remoteDeviceFeatureManager;
        QVERIFY(remote->SetValue("ExposureTime", QVariant(10.0)));
        QVERIFY(remote->SetValue("Gain", QVariant(0.0)));
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        auto *tabs = window->getPropertyWidget()->findChild<QTabWidget *>("featureTreeTabWidgets");
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Remote Device"));
        auto *view = tabs->widget(0)->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        // cell finds a feature by its name role anywhere in the tree, searching column 0, and
        // returns the value cell in column 1 of the same row; if the name is missing it returns an
        // invalid index.
        const auto cell = [view](const char *name) {
            const QModelIndexList found = view->model()->match(
                view->model()->index(0, 0), ZrCFeatureTreeModel::FeatureNameRole,
                QString::fromLatin1(name), 1, Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? QModelIndex() : found.first().siblingAtColumn(1);
        };
        for (const char *name : {"ExposureTime", "Gain"}) {
            QVERIFY(cell(name).isValid());
            // Expands every ancestor of the two features, so their rows are shown while the values
            // are read before and after the load.
            for (QModelIndex parent = cell(name).parent(); parent.isValid(); parent = parent.parent())
                view->expand(parent.siblingAtColumn(0));
        }
        // Before the load the tree shows the 10 set above.
        QCOMPARE(cell("ExposureTime").data(ZrCFeatureTreeModel::FeatureDataRole)
                     .value<ZrCFeatureData>()
                     .value.toDouble(),
                 10.0);

        DialogAnswerer::instance().answerFileDialog(path);
        answerBoxRecordingIcon();
        window->_onLoadSettings();
        QCOMPARE(answeredBoxes.value(0), result);
        for (const char *name : {"ExposureTime", "Gain"}) {
            QVariant camera;
            QVERIFY(remote->GetValue(name, camera, false, true));
            const double shown = cell(name)
                                     .data(ZrCFeatureTreeModel::FeatureDataRole)
                                     .value<ZrCFeatureData>()
                                     .value.toDouble();
            // The tree must show what the camera now holds, whether the load finished or stopped
            // part way.
            QCOMPARE(shown, camera.toDouble());
        }
        QVariant exposure;
        QVERIFY(remote->GetValue("ExposureTime", exposure, false, true));
        // ExposureTime 10000 is applied in both rows, because its line comes before the refused
        // one.
        QCOMPARE(exposure.toDouble(), 10000.0);
    }

    // --- Window: refresh, device reset ---

    void refresh_data()
    {
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<int>("lockedBefore");
        QTest::addColumn<QStringList>("writes"); // values written to TLParamsLocked
        // When idle and locked, Refresh writes 0 to unlock and then 1 to lock again; when idle and
        // unlocked, it writes only 0. Under a running stream and in a read-only window it writes
        // nothing at all.
        QTest::newRow("idle, locked")
            << int(ZR_DEVICE_ACCESS_CONTROL) << false << 1 << QStringList{"0", "1"};
        QTest::newRow("idle, unlocked")
            << int(ZR_DEVICE_ACCESS_CONTROL) << false << 0 << QStringList{"0"};
        QTest::newRow("streaming") << int(ZR_DEVICE_ACCESS_CONTROL) << true << 1 << QStringList{};
        QTest::newRow("read-only") << int(ZR_DEVICE_ACCESS_READONLY) << false << 0 << QStringList{};
    }
    // Refresh never unlocks the parameters under a running stream or in a read-only window.
    void refresh()
    {
        QFETCH(int, access);
        QFETCH(bool, streaming);
        QFETCH(int, lockedBefore);
        QFETCH(QStringList, writes);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001"), access));
        ZrCCameraWindow *window = rig.makeWindow(access);
        if (streaming) {
            window->_onStartCapture();
            QVERIFY(waitForFrames(window, 1));
        } else if (lockedBefore) {
            QVERIFY(ZrCUtil::SetFeatureValue(rig.remote(), "TLParamsLocked", QVariant(1), false));
        }
        // The journal is cleared, so only Refresh's port writes are counted.
        rig.control.journalClear();
        window->_onRefreshClicked();
        QStringList written;
        // The value written is the last space-separated field of each journal line.
        for (const QString &line :
             rig.journal(QStringLiteral("GCWritePort SIM-GEV-0001 TLParamsLocked")))
            written << line.section(' ', -1);
        QCOMPARE(written, writes);
        QVariant locked;
        QVERIFY(ZrCUtil::GetFeatureValue(rig.remote(), "TLParamsLocked", locked, false, true));
        // The lock ends as it began: still 1 under a running stream, otherwise as it was before
        // Refresh.
        QCOMPARE(locked.toInt(), streaming ? 1 : lockedBefore);
        window->_onStopCapture();
    }

    void deviceResetDeletesWindow()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        // The reset's information box is answered with OK, after which the window must delete
        // itself.
        answerBoxRecordingIcon();
        window->_onDeviceResetClicked();
        QCOMPARE(answeredIcon, QMessageBox::Information);
        QTRY_VERIFY(window.isNull());
    }

    // --- Window: support probes ---

    void supportProbes_data()
    {
        QTest::addColumn<QString>("tlType");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QByteArray>("configuration"); // empty: the built-in cameras
        QTest::addColumn<bool>("generation");
        QTest::addColumn<bool>("registers");
        QTest::addColumn<bool>("registerRead");
        QTest::addColumn<bool>("nuShading");
        QTest::addColumn<bool>("clusterShading");
        QTest::addColumn<bool>("colour");
        QTest::addColumn<bool>("fileAccess");
        // generation registers read nu cluster colour files
        QTest::newRow("SIM-GEV-0001") << "GEV"
                                      << "SIM-GEV-0001" << QByteArray() << true << true << true
                                      << true << true << false << true;
        QTest::newRow("SIM-GEV-0002") << "GEV"
                                      << "SIM-GEV-0002" << QByteArray() << true << true << true
                                      << false << true << true << true;
        QTest::newRow("SIM-U3V-0001") << "U3V"
                                      << "SIM-U3V-0001" << QByteArray() << true << true << true
                                      << false << true << false << true;
        QTest::newRow("SIM-CL-0001") << "CL"
                                     << "SIM-CL-0001" << QByteArray() << false << true << true
                                     << false << true << false << true;
        // Builds a configuration with one camera, CAM-V, on one interface, with the given vendor
        // string; producers copied with it offer that camera instead of the built-in ones.
        const auto vendor = [](const char *name) {
            return QByteArray("[interface NET-A]\n[camera CAM-V]\ninterface = NET-A\n"
                              "defect-revision = 2\nvendor = ")
                + name + "\n";
        };
        // In the vendor rows only the register probe and the register read depend on the name: two
        // spellings enable them, while the empty name, the lowercase spelling and the name with a
        // suffix do not. Every vendor row expects cluster shading, and no generation probe, NU
        // shading or colour.
        QTest::newRow("vendor empty")
            << "GEV"
            << "CAM-V" << vendor("") << false << false << false << false << true << false << true;
        QTest::newRow("vendor Korv")
            << "GEV"
            << "CAM-V" << vendor("Korv") << false << true << true << false << true << false << true;
        QTest::newRow("vendor Korvane") << "GEV"
                                        << "CAM-V" << vendor("Korvane") << false << true << true
                                        << false << true << false << true;
        QTest::newRow("vendor Korvane GmbH") << "GEV"
                                             << "CAM-V" << vendor("Korvane GmbH") << false << false
                                             << false << false << true << false << true;
        QTest::newRow("vendor korvane") << "GEV"
                                        << "CAM-V" << vendor("korvane") << false << false << false
                                        << false << true << false << true;
        QTest::newRow("without file access")
            << "GEV"
            << "CAM-V" << QByteArray(vendor("Korvane") + "file-access = no\n") << false << true
            << true << false << true << false << false;
    }
    void supportProbes()
    {
        QFETCH(QString, tlType);
        QFETCH(QString, deviceId);
        QFETCH(QByteArray, configuration);
        QFETCH(bool, generation);
        QFETCH(bool, registers);
        QFETCH(bool, registerRead);
        QFETCH(bool, nuShading);
        QFETCH(bool, clusterShading);
        QFETCH(bool, colour);
        QFETCH(bool, fileAccess);
        const QByteArray tl = tlType.toLatin1();
        std::unique_ptr<SimProducers::Copy> copy;
        QByteArray dir = SimProducers::folder();
        if (!configuration.isEmpty()) {
            // Copy sets up the producers with the configuration in a folder of their own, and open
            // then loads them from there instead of the default folder.
            copy.reset(new SimProducers::Copy(tl.constData(), configuration));
            QVERIFY(copy->ok());
            dir = copy->dir();
        }
        CameraRig rig;
        QVERIFY(rig.open(tl.constData(), deviceId, ZR_DEVICE_ACCESS_CONTROL, dir));
        rig.control.journalClear();
        ZrCCameraWindow *window = rig.makeWindow();
        // Whether the window read one particular register while it was built, judged from the port
        // reads journaled since the clear.
        const bool readAtConstruction = !rig.journal(QStringLiteral("GCReadPort"))
                                             .filter(QStringLiteral(" 10004040 "))
                                             .isEmpty();
        QCOMPARE(readAtConstruction, registerRead);
        // Defect pixel correction counts as supported when either probe reports it.
        QCOMPARE(window->_isDefectPixelCorrectionSupported(), generation || registers);
        QCOMPARE(window->_isGenDefectPixelCorrectionSuppoted(), generation);
        QCOMPARE(window->_isRegDefectPixelCorrectionSuppoted(), registers);
        QCOMPARE(window->_isNUShadingCorrectionSupported(), nuShading);
        // Cluster shading is compared only when NU shading is absent.
        if (!nuShading)
            QCOMPARE(window->_isShadingCorrectionSupported(), clusterShading);
        QCOMPARE(window->_isColorCorrectionSupported(), colour);
        QCOMPARE(window->_isFileAccessSupported(), fileAccess);
        // enableFileAccess reached the view: its entry follows once the tool entries are on.
        window->getImageView()->SetAssistantEnable(true);
        // The entry is enabled only after SetAssistantEnable(true) switches the tool entries on;
        // it must then follow the file access probe.
        QCOMPARE(menuAction(window->getImageView()->contextMenu(),
                            QStringLiteral("File Access Control..."))
                     ->isEnabled(),
                 fileAccess);
    }

    // --- The colour camera on screen ---

    // The colour chart streams with its own colours, zoomed, with the grid on. With
    // LUMIVEX_SHOW_WINDOW_MS set the window stays up that long (for a screenshot).
    // An open pixel-histogram window gets every displayed frame's display buffer: counts
    // of the whole frame in the camera's format, through a stop and a start; closed while
    // frames stream, it is forgotten and the stream goes on.
    void pixelHistogramFedEachFrame_data()
    {
        QTest::addColumn<quint64>("format");
        QTest::addColumn<int>("bands");
        // bands is the number of statistics rows expected: 1 for mono rows, 3 for Bayer rows.
        QTest::newRow("Mono8") << Mono8 << 1;
        QTest::newRow("Mono16") << Mono16 << 1;
        QTest::newRow("BayerRG8") << BayerRG8 << 3;
        QTest::newRow("BayerRG12") << BayerRG12 << 3;
    }
    void pixelHistogramFedEachFrame()
    {
        QFETCH(quint64, format);
        QFETCH(int, bands);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0002")));
        QCOMPARE(rig.control.setImageFormat("SIM-GEV-0002", 320, 240, uint32_t(format)), 0);
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(100.0), false);
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        // Opened, and below opened again: the second call must show the same window, not a second
        // one.
        window->onShowPixelHistogramWidget();
        QPointer<ZrCPixelHistogramWidget> histogram =
            window->findChild<ZrCPixelHistogramWidget *>();
        QVERIFY(histogram);
        QCOMPARE(histogram->windowTitle(), QStringLiteral("Pixel Histogram (SIM-GEV-0002)"));
        QVERIFY(histogram->isVisible());
        window->onShowPixelHistogramWidget(); // the same window again
        QCOMPARE(window->findChildren<ZrCPixelHistogramWidget *>().size(), 1);
        // The bins table holds one row per pixel value, and its columns from 1 on hold counts.
        QAbstractItemModel *bins = histogram->findChild<QTableView *>("tableViewPixel")->model();
        QAbstractItemModel *stats = histogram->findChild<QTableView *>("tableViewStat")->model();
        int results = 0;
        // results counts dataChanged on the test's thread: with the histogram as context,
        // emissions from the worker thread arrive as queued calls.
        connect(bins, &QAbstractItemModel::dataChanged, histogram, [&results] { ++results; });
        // Every count is checked as the worker hands it over: it emits on its own thread
        // right after the model took the count and takes no other until the receivers
        // return, so the model then holds that one count whole. Read on the test's thread,
        // the cells could mix the last two counts, the worker still counting after Stop.
        std::mutex countsLock;
        int countsChecked = 0;
        QStringList wrongCounts;
        connect(
            bins, &QAbstractItemModel::dataChanged, bins,
            [&] {
                // Emissions on the test's own thread are skipped; only the worker's are checked,
                // while the model still holds the count just handed over.
                if (QThread::currentThread() == thread())
                    return;
                qulonglong counted = 0;
                for (int row = 0; row < bins->rowCount(); ++row)
                    for (int column = 1; column < bins->columnCount(); ++column)
                        counted += bins->data(bins->index(row, column)).toULongLong();
                // The counted area is read from the model under Qt::UserRole + 3 with an invalid
                // index, as in the final check below.
                const QRect area = bins->data(QModelIndex(), Qt::UserRole + 3).toRect();
                std::lock_guard<std::mutex> lock(countsLock);
                ++countsChecked;
                // Every count must cover exactly 320 x 240 = 76800 pixels, over the full frame
                // area, whatever the number of bands.
                if (counted != 320ull * 240ull || area != QRect(0, 0, 320, 240))
                    wrongCounts << QStringLiteral("%1 counted in %2 x %3")
                                       .arg(counted)
                                       .arg(area.width())
                                       .arg(area.height());
            },
            Qt::DirectConnection);

        // Two runs with a stop in between, each waiting for more than three new results, so counts
        // must flow again after a restart.
        for (int run = 0; run < 2; ++run) {
            window->_onStartCapture();
            const int seen = results;
            QTRY_VERIFY_WITH_TIMEOUT(results > seen + 3, 10000);
            window->_onStopCapture();
        }
        // The bins have the format's maximum value plus one rows, so every value from 0 up has a
        // row.
        QCOMPARE(bins->rowCount(), ZrCUtil::GetMaxPixelValue(format) + 1);
        QCOMPARE(stats->rowCount(), bands);
        QCOMPARE(bins->data(QModelIndex(), Qt::UserRole + 3).toRect(), QRect(0, 0, 320, 240));
        // Every pixel of the frame is counted once, in one band, in every count.
        {
            // The worker may still be in the checking callback after Stop, so the results are read
            // under the same lock.
            std::lock_guard<std::mutex> lock(countsLock);
            QVERIFY(countsChecked > 0);
            QVERIFY2(wrongCounts.isEmpty(), qPrintable(wrongCounts.join(QStringLiteral(", "))));
        }

        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 2));
        // Closed while frames stream: the widget must be deleted, and frames must keep coming.
        histogram->close();
        QTRY_VERIFY(histogram.isNull());
        QVERIFY(waitForFrames(window, 3));
        window->_onStopCapture();
        window->onShowPixelHistogramWidget(); // a new one after the old one went
        QCOMPARE(window->findChildren<ZrCPixelHistogramWidget *>().size(), 1);
        // The window is left streaming with the new histogram open, and the rig deletes the window
        // in this state.
        window->_onStartCapture(); // destroyed with the camera window while frames stream
        QVERIFY(waitForFrames(window, 2));
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
    }

    void colourChartOnScreen()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0002")));
        QCOMPARE(rig.control.setImageFormat("SIM-GEV-0002", 640, 480, uint32_t(BayerRG8)), 0);
        ZrCUtil::SetFeatureValue(rig.remote(), "AcquisitionFrameRate", QVariant(30.0), false);
        ZrCCameraWindow *window = rig.makeWindow();
        window->resize(1500, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 3));
        ZrCImageViewWidget *view = window->getImageView();
        // Four steps of 12.5 points reach 150 %.
        for (int i = 0; i < 4; ++i)
            view->_onZoomIn(); // 150 %
        // At 150 % the grid spacing is expected to be 48 screen pixels.
        menuAction(view->contextMenu(), QStringLiteral("Enable Grid Lines"))->setChecked(true);
        QCOMPARE(view->renderer()->getGridLineSpace(), 48);
        QVERIFY(statusLabel(window, QStringLiteral("Zoom: 150.00%")));
        // A positive number of milliseconds keeps the window up that long; unset or 0 means no
        // wait.
        const int showMs = qEnvironmentVariableIntValue("LUMIVEX_SHOW_WINDOW_MS");
        if (showMs > 0)
            QTest::qWait(showMs);
        window->_onStopCapture();
        QTest::qWait(50);
        // Scrolled back to the origin, so screen coordinates start at the frame's corner.
        view->findChild<QScrollBar *>(QStringLiteral("horizontalScrollBar"))->setValue(0);
        view->findChild<QScrollBar *>(QStringLiteral("verticalScrollBar"))->setValue(0);
        // Away from the grid lines, what the screen shows is the read-out of the pixel.
        int colourful = 0;
        // Whole frame pixels at 150 %: every third screen column and row, off the grid.
        const QRect shown = view->renderer()->targetRect();
        QVERIFY(shown.width() > 300 && shown.height() > 300);
        // Samples start at 21 and step by 48, the grid spacing, so none falls on a grid line.
        for (int y = 21; y < shown.height(); y += 48) {
            for (int x = 21; x < shown.width(); x += 48) {
                moveMouse(view->renderer(), QPoint(x, y));
                QLabel *value = statusLabel(window, "RGB: ");
                QVERIFY(value);
                const QRgb onScreen = view->renderer()
                                          ->grab(QRect(x, y, 1, 1))
                                          .toImage()
                                          .convertToFormat(QImage::Format_RGB32)
                                          .pixel(0, 0);
                // The read-out and the screen must agree on all three channels.
                QCOMPARE(value->text(),
                         QStringLiteral("RGB: R=%1 G=%2 B=%3")
                             .arg(qRed(onScreen))
                             .arg(qGreen(onScreen))
                             .arg(qBlue(onScreen)));
                // A spread of more than 60 between the largest and the smallest channel counts as
                // colourful. More than five such samples show that the chart's colours came
                // through.
                const int spread = std::max({qRed(onScreen), qGreen(onScreen), qBlue(onScreen)})
                    - std::min({qRed(onScreen), qGreen(onScreen), qBlue(onScreen)});
                if (spread > 60)
                    ++colourful;
            }
        }
        QVERIFY2(colourful > 5, "the chart shows no colour");
    }
};

// The test macro is given the class to run. The moc include after it builds the meta-object code
// for the Q_OBJECT class declared in this source file.
LUMIVEX_TEST_MAIN(TestCameraWindow)
#include "tst_camerawindow.moc"
