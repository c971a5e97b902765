// The strobe controller: its timing plot (pulse shapes, lanes, time limits, dragging,
// hover read-out) and its window against simulated cameras with 2, 0 and 6 channels
// (rows, what opening and edits write, refused writes, re-reads, colours).

#include "dialoganswerer.h"
#include "simcamera.h"
#include "testsupport.h"

#include "strobe/zrcstrobecontrollerwidget.h"
#include "strobe/zrcstrobecontrolplot.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"
#include "zrcsliderbox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <atomic>

using TestSupport::DialogAnswerer;

namespace {

// The edge offset used in every expected shape: 0.001 rounded to single precision and widened back
// to double, so each edge time below is written as a multiple of it, such as 100 + E.
const double E = double(0.001f);

using Points = QList<QPointF>;

// Copies the graph's data in the container's key order into plain points, so a whole pulse shape
// can be checked with one QCOMPARE.
Points pointsOf(QCPGraph *graph)
{
    Points points;
    for (const QCPGraphData &point : *graph->data())
        points << QPointF(point.key, point.value);
    return points;
}

// Linear search over all graphs with an exact, case-sensitive name match; returns the first match,
// or nullptr when no graph has that name.
QCPGraph *graphNamed(QCustomPlot &plot, const QString &name)
{
    for (int i = 0; i < plot.graphCount(); ++i)
        if (plot.graph(i)->name() == name)
            return plot.graph(i);
    return nullptr;
}

// The channel record the plot keeps on each graph as its "Data" property; null when no graph has
// that name.
const _ZrCStrobeData *record(QCustomPlot &plot, const QString &name)
{
    QCPGraph *graph = graphNamed(plot, name);
    return graph ? graph->property("Data").value<PZrCStrobeData>() : nullptr;
}

// A plot on screen.
struct ShownPlot {
    // The plot is sized, shown and replotted first so the axis rect has real pixel geometry before
    // any coordinate conversion or mouse event uses it.
    ShownPlot()
    {
        plot.resize(640, 300);
        plot.show();
        plot.replot();
    }
    ZrCStrobeControlPlot plot;
};

// Shows `time` (microseconds) at a whole pixel, 0.01 us a pixel, the axis starting at 0 or
// 3 us before the time; the pixel (left of the axis for a negative time).
int pixelAt(ZrCStrobeControlPlot &plot, double time)
{
    const QRect rect = plot.axisRect()->rect();
    // Worked example: time 125.9 gives lower 122.9 and pixel left + 300; time 0 gives left itself;
    // time -2 clamps lower to 0 and lands 200 pixels left of the axis.
    const double lower = qMax(0.0, time - 3);
    plot.xAxis->setRange(lower, lower + rect.width() * 0.01);
    return rect.left() + int(std::lround((time - lower) / 0.01));
}

void sendMouse(QWidget &widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // A press or release reports the left button as the one that changed; a move reports none, and
    // `buttons` says what is held while it moves.
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    // sendEvent delivers synchronously, so the plot has handled the event before this returns.
    QCoreApplication::sendEvent(&widget, &event);
}

// The window's widgets.
template <typename T>
T *child(QWidget &window, const QString &name)
{
    // A missing widget only logs its name and returns null; helpers such as label and plotOf use
    // the result without checking it.
    T *found = window.findChild<T *>(name);
    if (!found)
        qWarning("no %s", qPrintable(name));
    return found;
}
// Each row's widgets are found by object name with the row index appended, e.g. sbDuration1 for
// the second row.
ZrCDoubleSliderBox *durationBox(QWidget &w, int c)
{
    return child<ZrCDoubleSliderBox>(w, QStringLiteral("sbDuration%1").arg(c));
}
ZrCDoubleSliderBox *delayBox(QWidget &w, int c)
{
    return child<ZrCDoubleSliderBox>(w, QStringLiteral("sbDelay%1").arg(c));
}
QCheckBox *invBox(QWidget &w, int c)
{
    return child<QCheckBox>(w, QStringLiteral("cmbInv%1").arg(c));
}
QString label(QWidget &w, int c)
{
    return child<QLabel>(w, QStringLiteral("lblStrobe%1").arg(c))->text();
}
ZrCStrobeControlPlot &plotOf(QWidget &w)
{
    return *child<ZrCStrobeControlPlot>(w, QStringLiteral("StrobeControlPlot"));
}

// Registers written since the journal was last cleared, in order.
QStringList writtenRegisters(const SimCamera &camera)
{
    // Each journal line starting with "GCWritePort " contributes its third space-separated field,
    // the register name; a line with fewer fields gives an empty name.
    QStringList names;
    for (const QByteArray &line : camera.control.journalText().split('\n'))
        if (line.startsWith("GCWritePort "))
            names << QString::fromLatin1(line.split(' ').value(2));
    return names;
}

// A channel's values set through the SDK, by entry position.
void setChannel(const SimCamera &camera, int channel, double duration, double delay, bool inverted)
{
    // The entry is selected first because duration, delay and polarity act on the selected entry;
    // polarity entry 1 is the inverted one, read back later as "negative". A failing QCOMPARE here
    // returns only from this helper.
    QCOMPARE(camera.selectIndex("StrobeSelector", channel), ZR_ERR_SUCCESS);
    QCOMPARE(camera.setReal("StrobeDuration", duration), ZR_ERR_SUCCESS);
    QCOMPARE(camera.setReal("StrobeDelay", delay), ZR_ERR_SUCCESS);
    QCOMPARE(camera.selectIndex("StrobePolarity", inverted ? 1 : 0), ZR_ERR_SUCCESS);
}

// Returns -1 when the entry cannot be selected. It leaves the selector on `channel`, and later
// reads such as camera.entry("StrobePolarity") rely on that.
double cameraValue(const SimCamera &camera, int channel, const char *feature)
{
    if (camera.selectIndex("StrobeSelector", channel) != ZR_ERR_SUCCESS)
        return -1;
    return camera.real(feature);
}

// How a typed number is confirmed.
enum Confirm { Enter, Tab, FocusLeaving };

const char *tlOf(const QByteArray &deviceId)
{
    // Only the device id prefix picks the transport layer: "SIM-U3V" ids open as U3V, all others
    // as GEV.
    return deviceId.startsWith("SIM-U3V") ? "U3V" : "GEV";
}

} // namespace

// Every private slot is a QTest test function; each xxx_data slot supplies the rows that xxx runs
// once per row.
class TestStrobe : public QObject
{
    Q_OBJECT

private slots:
    // Creates the settings singleton before any widget in the suite is built.
    void initTestCase() { ZrCSettings::getInstance(); }
    // Runs after every test row, so a dialog answer that a row never used cannot be picked up by
    // the next row.
    void cleanup() { DialogAnswerer::instance().clear(); }

    // ---------------------------------------------------------------- the plot ----

    void pulseShapes_data()
    {
        // Each earlier graph moves the lane down by 8: the base is 33, then 25, then 17, and 1 for
        // the fifth graph. The high level is always base + 4.
        QTest::addColumn<int>("before"); // graphs created before this one
        QTest::addColumn<double>("maxDuration");
        QTest::addColumn<double>("maxDelay");
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("positive");
        QTest::addColumn<Points>("expected");
        // Edges sit E after their times, and the last point is at maxDuration + maxDelay, here
        // 50000 + 0.
        QTest::newRow("exposure 10000 of 50000")
            << 0 << 50000.0 << 0.0 << 0.0 << 10000.0 << true
            << Points{{0, 33}, {E, 33}, {E, 37}, {10000 + E, 33}, {50000, 33}};
        // An inverted pulse rests at base + 4 (29). It drops to the base at 100 + E and comes back
        // 50 later at 150 + E. The line ends at 1000 + 1000.
        QTest::newRow("inverted, delay 100, duration 50, lane 25")
            << 1 << 1000.0 << 1000.0 << 100.0 << 50.0 << false
            << Points{{0, 25}, {E, 29}, {100 + E, 29}, {100 + E, 25}, {150 + E, 29}, {2000, 29}};
        // With delay and duration both 0 the line stays flat: only its start, the first edge time
        // and the end at 3000 + 500.
        QTest::newRow("delay and duration 0, lane 17")
            << 2 << 3000.0 << 500.0 << 0.0 << 0.0 << true << Points{{0, 17}, {E, 17}, {3500, 17}};
        // Here the end at 50 + 100 = 150 falls before the falling edge at 150 + E, so in key order
        // the end point comes before that edge.
        QTest::newRow("both at their maxima, lane 1")
            << 4 << 50.0 << 100.0 << 100.0 << 50.0 << true
            << Points{{0, 1}, {E, 1}, {100 + E, 1}, {100 + E, 5}, {150, 1}, {150 + E, 1}};
        // The delay 80 exceeds maxDelay 50, so it is dropped: the pulse starts at E, as with delay
        // 0, and the line ends at 100 + 50.
        QTest::newRow("delay above its maximum is ignored")
            << 0 << 100.0 << 50.0 << 80.0 << 10.0 << true
            << Points{{0, 33}, {E, 33}, {E, 37}, {10 + E, 33}, {150, 33}};
    }
    void pulseShapes()
    {
        QFETCH(int, before);
        QFETCH(double, maxDuration);
        QFETCH(double, maxDelay);
        QFETCH(double, delay);
        QFETCH(double, duration);
        QFETCH(bool, positive);
        QFETCH(Points, expected);
        ZrCStrobeControlPlot plot;
        for (int i = 0; i < before; ++i)
            QVERIFY(plot.addStrobe(QStringLiteral("Other%1").arg(i)));
        QVERIFY(plot.addStrobe("Strobe"));
        // The maxima are set before the values, because a value above its maximum is ignored, as
        // the last data row shows.
        plot.setMaxDuration("Strobe", maxDuration);
        plot.setMaxDelay("Strobe", maxDelay);
        plot.setStrobeDelay("Strobe", delay);
        plot.setStrobeDuration("Strobe", duration);
        plot.setStrobePolarity("Strobe", positive);
        QCOMPARE(pointsOf(graphNamed(plot, "Strobe")), expected);
    }

    void graphsByName()
    {
        ZrCStrobeControlPlot plot;
        const QStringList names = {"ExposureTime", "Strobe0", "Strobe1", "Strobe2", "Strobe3"};
        for (const QString &name : names)
            QVERIFY(plot.addStrobe(name));
        // At most five graphs are accepted, and a name that differs from an existing one only in
        // letter case is refused as well.
        QVERIFY(!plot.addStrobe("Strobe4"));
        QVERIFY(!plot.addStrobe("strobe0"));
        QCOMPARE(plot.graphCount(), 5);
        // Another letter case addresses the same graph.
        plot.setMaxDelay("STROBE1", 400);
        plot.setStrobeDelay("strobe1", 300);
        QCOMPARE(record(plot, "Strobe1")->delay, 300.0);
        plot.setStrobeColor("strobe1", Qt::magenta);
        plot.setStrobePenStyle("STROBE1", Qt::DotLine);
        const QPen pen = graphNamed(plot, "Strobe1")->pen();
        QCOMPARE(pen.color(), QColor(Qt::magenta));
        QCOMPARE(pen.style(), Qt::DotLine);
        // Besides colour and style, the pen carries width 2 and a square cap.
        QCOMPARE(pen.widthF(), 2.0);
        QCOMPARE(pen.capStyle(), Qt::SquareCap);
        // A name without a graph changes nothing.
        plot.setMaxDuration("Strobe9", 10);
        plot.setStrobeDuration("Strobe9", 5);
        // Strobe3 is the fifth graph and has no maxima set, so it holds only its start point at
        // lane 1. This shows the calls for Strobe9 did not land on it.
        QCOMPARE(pointsOf(graphNamed(plot, "Strobe3")), (Points{{0, 1}}));
    }

    void zoomStopsAtLongestCycle()
    {
        ShownPlot p;
        QVERIFY(p.plot.addStrobe("ExposureTime"));
        p.plot.setMaxDuration("ExposureTime", 50000);
        QVERIFY(p.plot.addStrobe("Strobe0"));
        p.plot.setMaxDuration("Strobe0", 2000);
        p.plot.setMaxDelay("Strobe0", 1000);
        // A range outside the bounds is clipped to 0 through the longest cycle: here the
        // exposure's 50000, which beats Strobe0's 2000 + 1000 = 3000.
        p.plot.xAxis->setRange(-100, 80000);
        QCOMPARE(p.plot.xAxis->range(), QCPRange(0, 50000));
        // The limit never shrinks.
        p.plot.setMaxDuration("ExposureTime", 10);
        // A 10000-wide range that runs past the still-standing limit of 50000 is shifted back
        // whole: 45000–55000 becomes 40000–50000, keeping its width.
        p.plot.xAxis->setRange(45000, 55000);
        QCOMPARE(p.plot.xAxis->range(), QCPRange(40000, 50000));
        // Zooming out with the wheel stops there too.
        p.plot.xAxis->setRange(0, 20000);
        const QPointF at = p.plot.axisRect()->rect().center();
        for (int i = 0; i < 10; ++i) {
            // Ten wheel notches with a negative vertical angle delta, sent at the centre of the
            // axis rect.
            QWheelEvent wheel(at, p.plot.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&p.plot, &wheel);
        }
        QCOMPARE(p.plot.xAxis->range(), QCPRange(0, 50000));
    }

    void dragLane_data()
    {
        // The expected bases show the dragged lane base kept within 1 to 34: a pointer at 60 stops
        // at 34, one at -10 stops at 1, and 20.5 is followed exactly.
        QTest::addColumn<double>("target"); // value under the pointer
        QTest::addColumn<double>("base");
        QTest::newRow("above the top") << 60.0 << 34.0;
        QTest::newRow("below the bottom") << -10.0 << 1.0;
        QTest::newRow("inside") << 20.5 << 20.5;
    }
    void dragLane()
    {
        QFETCH(double, target);
        QFETCH(double, base);
        ShownPlot p;
        QVERIFY(p.plot.addStrobe("Strobe0"));
        p.plot.setMaxDuration("Strobe0", 100);
        p.plot.setStrobeDuration("Strobe0", 40);
        QCPGraph *graph = graphNamed(p.plot, "Strobe0");
        // The whole graph is selected beforehand; the press that follows then drags it.
        graph->setSelection(QCPDataSelection(graph->data()->dataRange()));
        const QPoint from = p.plot.axisRect()->rect().center();
        // Only the vertical pixel changes, taken from the target value through the y axis, so the
        // drag moves the lane and not the times.
        const QPoint to(from.x(), int(std::lround(p.plot.yAxis->coordToPixel(target))));
        sendMouse(p.plot, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Range dragging is off while the graph is being dragged, and on again after the release.
        QVERIFY(!p.plot.interactions().testFlag(QCP::iRangeDrag));
        sendMouse(p.plot, QEvent::MouseMove, to, Qt::LeftButton);
        sendMouse(p.plot, QEvent::MouseButtonRelease, to, Qt::NoButton);
        QVERIFY(p.plot.interactions().testFlag(QCP::iRangeDrag));
        const Points points = pointsOf(graph);
        QCOMPARE(points.size(), 5);
        // A tolerance of 0.2 covers the rounding of the target to a whole pixel.
        QVERIFY2(qAbs(points[0].y() - base) < 0.2, qPrintable(QString::number(points[0].y())));
        // The shape moves with its base: the rising edge to base + 4 at E, the falling edge at 40
        // + E, and five points in all.
        QCOMPARE(points[2], QPointF(E, points[0].y() + 4));
        QCOMPARE(points[3], QPointF(40 + E, points[0].y()));
    }

    void hover_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("value");
        // Exposure is the first graph (base 33, high 37, on until 500); Strobe0 is inverted (base
        // 25, resting at 29, low from 100 + E to 110 + E). The times read as whole microseconds
        // below: 125.9 gives "125".
        QTest::addColumn<QVariantList>("expected"); // empty: nothing reported
        QTest::newRow("high level at 125.9")
            << 125.9 << 37.5 << QVariantList{"Exposure", "On", "125 us"};
        // At 125.9 the exposure line is at its high level, so a pointer at its low level matches
        // no line and nothing is emitted.
        QTest::newRow("low level during the pulse") << 125.9 << 33.5 << QVariantList{};
        QTest::newRow("low level after the pulse")
            << 600.2 << 33.5 << QVariantList{"Exposure", "Off", "600 us"};
        QTest::newRow("time 0 tests the base")
            << 0.0 << 33.2 << QVariantList{"Exposure", "Off", "0 us"};
        // The inverted channel rests at its upper level, and a pointer there reports "On".
        QTest::newRow("inverted channel at rest")
            << 50.0 << 29.5 << QVariantList{"Strobe0", "On", "50 us"};
        QTest::newRow("negative time") << -2.0 << 33.5 << QVariantList{};
    }
    void hover()
    {
        QFETCH(double, time);
        QFETCH(double, value);
        QFETCH(QVariantList, expected);
        ShownPlot p;
        QVERIFY(p.plot.addStrobe("Exposure"));
        p.plot.setMaxDuration("Exposure", 1000);
        p.plot.setStrobeDuration("Exposure", 500);
        QVERIFY(p.plot.addStrobe("Strobe0"));
        p.plot.setMaxDuration("Strobe0", 1000);
        p.plot.setMaxDelay("Strobe0", 1000);
        p.plot.setStrobeDelay("Strobe0", 100);
        p.plot.setStrobeDuration("Strobe0", 10);
        p.plot.setStrobePolarity("Strobe0", false);
        // The spy keeps each lineHovered emission's arguments as a QVariantList of name, state and
        // time text.
        QSignalSpy hovered(&p.plot, &ZrCStrobeControlPlot::lineHovered);
        const int x = pixelAt(p.plot, time);
        // The status check is called directly with pixel coordinates rather than through a mouse
        // move event.
        p.plot._reportLineStatus(x, int(std::lround(p.plot.yAxis->coordToPixel(value))));
        if (expected.isEmpty()) {
            QCOMPARE(hovered.count(), 0);
            return;
        }
        QCOMPARE(hovered.count(), 1);
        QCOMPARE(hovered.at(0), expected);
    }

    // ---------------------------------------------------------------- the window ----

    void rowsAndGraphs_data()
    {
        QTest::addColumn<QByteArray>("deviceId");
        QTest::addColumn<int>("channels");
        QTest::newRow("two channels") << QByteArray("SIM-GEV-0001") << 2;
        QTest::newRow("no strobe") << QByteArray("SIM-U3V-0001") << 0;
        QTest::newRow("six channels, shuffled values") << QByteArray("SIM-GEV-0002") << 6;
    }
    void rowsAndGraphs()
    {
        QFETCH(QByteArray, deviceId);
        QFETCH(int, channels);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera(tlOf(deviceId), deviceId);
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        ZrCStrobeControllerWidget window(&remote, "Cam", nullptr);
        QCOMPARE(window.windowTitle(), QString("Strobe Controller (Cam)"));
        ZrCStrobeControlPlot &plot = plotOf(window);
        // The window always has four rows of widgets, but only min(channels, 4) of them get a
        // graph: six channels give four rows and five graphs.
        const int rows = qMin(channels, 4);
        QCOMPARE(plot.graphCount(), 1 + rows);
        QCOMPARE(plot.graph(0)->name(), QString("ExposureTime"));
        QCOMPARE(plot.graph(0)->pen().color(), QColor(Qt::white));
        // Row c's graph takes colours[c] and styles[c].
        const QColor colours[] = {Qt::red, Qt::blue, Qt::yellow, Qt::green};
        const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashDotDotLine, Qt::DashLine,
                                       Qt::DashDotLine};
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(label(window, c), QStringLiteral("Strobe%1").arg(c));
            // Filled rows take the camera's ranges; the others keep the box's own.
            QCOMPARE(durationBox(window, c)->maximum(), c < rows ? 100000.0 : 99.99);
            QCOMPARE(delayBox(window, c)->maximum(), c < rows ? 50000.0 : 99.99);
            QCOMPARE(child<QComboBox>(window, QStringLiteral("cmbLineStyle%1").arg(c))->count(), 5);
            if (c < rows) {
                QCPGraph *graph = plot.graph(c + 1);
                QCOMPARE(graph->name(), label(window, c));
                QCOMPARE(graph->pen().color(), colours[c]);
                QCOMPARE(graph->pen().style(), styles[c]);
            }
        }
        // Opening leaves the selector on the last entry, even past the rows: entry 5 for six
        // channels.
        if (channels > 0)
            QCOMPARE(camera.info("StrobeSelector").enumIndex, channels - 1);
    }

    void openingWritesOnlyTheSelector_data()
    {
        QTest::addColumn<QByteArray>("deviceId");
        QTest::addColumn<int>("channels");
        QTest::newRow("two channels") << QByteArray("SIM-GEV-0001") << 2;
        QTest::newRow("six channels, shuffled values") << QByteArray("SIM-GEV-0002") << 6;
        QTest::newRow("no strobe") << QByteArray("SIM-U3V-0001") << 0;
    }
    void openingWritesOnlyTheSelector()
    {
        QFETCH(QByteArray, deviceId);
        QFETCH(int, channels);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera(tlOf(deviceId), deviceId);
        QVERIFY(camera.ok());
        if (channels > 0) {
            // These values are set through the SDK before the window opens. 12.3456 shows in the
            // box as 12.35, with two decimals.
            setChannel(camera, 0, 12.3456, 7.0, true);
            setChannel(camera, 1, 250.0, 0.0, false);
        }
        ZrCFeatureManager remote(camera.remote);
        // The journal is cleared after the feature manager is built and before the window is, so
        // only the window's own writes are counted.
        camera.control.journalClear();
        ZrCStrobeControllerWidget window(&remote, "Cam", nullptr);
        // One selector write per channel and nothing else; with no channels the list is empty, and
        // the row returns straight after.
        QCOMPARE(writtenRegisters(camera), QStringList(channels, "StrobeSelectorReg"));
        if (channels == 0)
            return;
        QCOMPARE(durationBox(window, 0)->value(), 12.35);
        QCOMPARE(delayBox(window, 0)->value(), 7.0);
        QVERIFY(invBox(window, 0)->isChecked());
        QVERIFY(!invBox(window, 1)->isChecked());
        // The plot has the values as read, the camera keeps them.
        QCOMPARE(record(plotOf(window), "Strobe0")->duration, 12.3456);
        QVERIFY(record(plotOf(window), "Strobe0")->inverted);
        QCOMPARE(record(plotOf(window), "Strobe1")->duration, 250.0);
        QCOMPARE(cameraValue(camera, 0, "StrobeDuration"), 12.3456);
        // Reads entry 0's polarity, because cameraValue above left the selector on entry 0.
        QCOMPARE(camera.entry("StrobePolarity"), QByteArray("negative"));
    }

    void editWritesSelectorThenValue_data()
    {
        QTest::addColumn<QByteArray>("deviceId");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("registerName");
        QTest::newRow("duration") << QByteArray("SIM-GEV-0001") << "sbDuration1"
                                  << "StrobeDurationReg";
        QTest::newRow("delay, shuffled values") << QByteArray("SIM-GEV-0002") << "sbDelay1"
                                                << "StrobeDelayReg";
        QTest::newRow("inverted, shuffled values") << QByteArray("SIM-GEV-0002") << "cmbInv1"
                                                   << "StrobePolarityReg";
    }
    void editWritesSelectorThenValue()
    {
        QFETCH(QByteArray, deviceId);
        QFETCH(QString, widget);
        QFETCH(QString, registerName);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        // Every data row uses a GEV id, so the transport layer is fixed here.
        SimCamera camera("GEV", deviceId);
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        ZrCStrobeControllerWidget window(&remote, "Cam", nullptr);
        // Cleared after opening, so only the edit's writes are journaled.
        camera.control.journalClear();
        // This record is read after the edit through the same pointer.
        const _ZrCStrobeData *channel1 = record(plotOf(window), "Strobe1");
        if (widget == "cmbInv1") {
            invBox(window, 1)->setChecked(true);
            QVERIFY(channel1->inverted);
            // The entry is selected here only to read its polarity; this write of the test's own
            // also goes into the journal.
            QCOMPARE(camera.selectIndex("StrobeSelector", 1), ZR_ERR_SUCCESS);
            QCOMPARE(camera.entry("StrobePolarity"), QByteArray("negative"));
        } else {
            child<ZrCDoubleSliderBox>(window, widget)->setValue(321.25);
            const bool duration = widget.startsWith("sbDuration");
            QCOMPARE(duration ? channel1->duration : channel1->delay, 321.25);
            QCOMPARE(cameraValue(camera, 1, duration ? "StrobeDuration" : "StrobeDelay"), 321.25);
        }
        // Only the first two writes are compared, because the test's own selector writes in
        // selectIndex and cameraValue follow them in the journal.
        QCOMPARE(writtenRegisters(camera).mid(0, 2),
                 (QStringList{"StrobeSelectorReg", registerName}));
        // The same value again writes nothing.
        camera.control.journalClear();
        // The same state or value is set again; the journal must stay empty.
        if (widget == "cmbInv1")
            invBox(window, 1)->setChecked(true);
        else
            child<ZrCDoubleSliderBox>(window, widget)->setValue(321.25);
        QCOMPARE(writtenRegisters(camera), QStringList());
    }

    // A typed number reaches the camera once, when it is confirmed: never the digits on the
    // way to it.
    void typedValueWrittenWhenConfirmed_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("confirm");
        QTest::newRow("duration, Enter") << "sbDuration0" << int(Enter);
        QTest::newRow("duration, Tab") << "sbDuration1" << int(Tab);
        QTest::newRow("delay, focus leaving") << "sbDelay0" << int(FocusLeaving);
        QTest::newRow("delay, Enter") << "sbDelay1" << int(Enter);
    }
    void typedValueWrittenWhenConfirmed()
    {
        QFETCH(QString, widget);
        QFETCH(int, confirm);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        setChannel(camera, 0, 40.0, 10.0, false);
        setChannel(camera, 1, 60.0, 20.0, false);
        ZrCFeatureManager remote(camera.remote);
        ZrCStrobeControllerWidget window(&remote, "Cam", nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The row comes from the name's last character, e.g. "sbDuration1" gives 1, so only
        // single-digit rows work.
        const int c = widget.right(1).toInt();
        auto *spin = child<ZrCDoubleSliderBox>(window, widget)->findChild<QDoubleSpinBox *>();
        QVERIFY(spin);
        // The inner spin box is focused and fully selected, so the typed digits replace the old
        // value instead of adding to it.
        spin->setFocus();
        QTRY_VERIFY(spin->hasFocus());
        spin->selectAll();
        camera.control.journalClear();
        // The partial values 1, 16 and 166 must not be written while the digits are typed.
        QTest::keyClicks(spin, "1667");
        QCOMPARE(writtenRegisters(camera), QStringList());
        if (confirm == Enter)
            QTest::keyClick(spin, Qt::Key_Return);
        else if (confirm == Tab)
            QTest::keyClick(spin, Qt::Key_Tab);
        else
            invBox(window, 3)->setFocus();
        const bool duration = widget.startsWith("sbDuration");
        // QTRY, because a confirmation through focus change may be handled only once events are
        // processed.
        QTRY_COMPARE(
            writtenRegisters(camera),
            (QStringList{"StrobeSelectorReg", duration ? "StrobeDurationReg" : "StrobeDelayReg"}));
        QCOMPARE(cameraValue(camera, c, duration ? "StrobeDuration" : "StrobeDelay"), 1667.0);
        const _ZrCStrobeData *shown = record(plotOf(window), label(window, c));
        QCOMPARE(duration ? shown->duration : shown->delay, 1667.0);
    }

    // A refused write leaves the box, the check box and the plot as the camera has them.
    void refusedWriteGoesBack_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("skip"); // writes that succeed first: 0 refuses the selector
        QTest::addColumn<QStringList>("written");
        QTest::newRow("duration, selector refused") << "sbDuration0" << 0 << QStringList{};
        QTest::newRow("delay, selector refused") << "sbDelay1" << 0 << QStringList{};
        QTest::newRow("inverted, selector refused") << "cmbInv0" << 0 << QStringList{};
        QTest::newRow("duration, value refused")
            << "sbDuration1" << 1 << QStringList{"StrobeSelectorReg"};
        QTest::newRow("inverted, value refused")
            << "cmbInv1" << 1 << QStringList{"StrobeSelectorReg"};
    }
    void refusedWriteGoesBack()
    {
        QFETCH(QString, widget);
        QFETCH(int, skip);
        QFETCH(QStringList, written);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        setChannel(camera, 0, 40.0, 10.0, false);
        setChannel(camera, 1, 60.0, 20.0, false);
        ZrCFeatureManager remote(camera.remote);
        ZrCStrobeControllerWidget window(&remote, "Cam", nullptr);
        const int c = widget.right(1).toInt();
        // A copy of the channel's plot record, taken before any edit, to compare with afterwards.
        const _ZrCStrobeData before = *record(plotOf(window), label(window, c));
        camera.control.journalClear();
        // With skip 0 the selector write is refused; with skip 1 the selector write passes and the
        // value write after it is refused. Refused writes do not show in the journal, as the
        // written column shows.
        QCOMPARE(camera.control.failCall("GCWritePort", ZR_ERR_IO, skip, 1), 0);
        if (widget.startsWith("cmbInv")) {
            invBox(window, c)->setChecked(true);
            // The check box springs back to unchecked at once.
            QVERIFY(!invBox(window, c)->isChecked());
        } else {
            ZrCDoubleSliderBox *box = child<ZrCDoubleSliderBox>(window, widget);
            const double shown = box->value();
            box->setValue(77.5);
            QCOMPARE(box->value(), shown);
        }
        // Faults are cleared before the reads below, so those reads themselves succeed.
        camera.control.clearFaults();
        QCOMPARE(writtenRegisters(camera), written);
        const _ZrCStrobeData after = *record(plotOf(window), label(window, c));
        QCOMPARE(after.duration, before.duration);
        QCOMPARE(after.delay, before.delay);
        QCOMPARE(after.inverted, before.inverted);
        // The camera keeps the setChannel values; the polarity read that follows is entry c's,
        // since cameraValue left the selector there.
        QCOMPARE(cameraValue(camera, c, "StrobeDuration"), c == 0 ? 40.0 : 60.0);
        QCOMPARE(cameraValue(camera, c, "StrobeDelay"), c == 0 ? 10.0 : 20.0);
        QCOMPARE(camera.entry("StrobePolarity"), QByteArray("positive"));
    }

    // Camera-side changes reach the row of the selected entry, found by its value.
    void reReadAfterInvalidation_data()
    {
        QTest::addColumn<QByteArray>("deviceId");
        // The device id 0002 rows use shuffled values; a changed entry still reaches the row
        // matching its value (entry 1 reaches row 1).
        QTest::addColumn<bool>("throughSdk"); // else the test emits the invalidation
        QTest::addColumn<int>("channel");     // entry position changed
        QTest::addColumn<int>("row");         // row that shows it, -1 for none
        QTest::newRow("through the SDK") << QByteArray("SIM-GEV-0001") << true << 1 << 1;
        QTest::newRow("through the SDK, shuffled values")
            << QByteArray("SIM-GEV-0002") << true << 1 << 1;
        QTest::newRow("emitted as strobedelay, shuffled values")
            << QByteArray("SIM-GEV-0002") << false << 0 << 0;
        // Entry index 4 has no row, so every delay box keeps its opening value of 0.
        QTest::newRow("fifth entry has no row") << QByteArray("SIM-GEV-0002") << false << 4 << -1;
    }
    void reReadAfterInvalidation()
    {
        QFETCH(QByteArray, deviceId);
        QFETCH(bool, throughSdk);
        QFETCH(int, channel);
        QFETCH(int, row);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", deviceId);
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        if (throughSdk) {
            // As the feature tree does; the window registers nothing of its own.
            for (const char *name : {"StrobeDuration", "StrobeDelay", "StrobePolarity"})
                remote.RegisterInvalidateCB(name);
        }
        ZrCStrobeControllerWidget window(&remote, "Cam", nullptr);
        // Emitted on the SDK's callback thread: noted there, read here.
        std::atomic<bool> invalidated{false};
        QObject::connect(&remote, &ZrCFeatureManager::featureInvalidated,
                         [&invalidated] { invalidated = true; });
        // The test itself changes the delay of the selected entry; the window's re-read then
        // applies to that entry's row.
        QCOMPARE(camera.selectIndex("StrobeSelector", channel), ZR_ERR_SUCCESS);
        QCOMPARE(camera.setReal("StrobeDelay", 432.5), ZR_ERR_SUCCESS);
        // Cleared so the check below can show the re-read wrote nothing, not even the selector.
        camera.control.journalClear();
        if (throughSdk)
            QTRY_VERIFY(invalidated.load());
        else
            emit remote.featureInvalidated("strobedelay");
        // Runs queued events so any queued re-read has taken place before the boxes are checked.
        QCoreApplication::processEvents();
        for (int c = 0; c < 4; ++c) {
            const double expected = c == row ? 432.5 : 0.0;
            QTRY_COMPARE(delayBox(window, c)->value(), expected);
            // Only the first two rows are compared with the plot, because SIM-GEV-0001 gives only
            // two channel graphs.
            if (c < 2)
                QCOMPARE(record(plotOf(window), label(window, c))->delay, expected);
        }
        QCOMPARE(writtenRegisters(camera), QStringList());

        // Polarity and duration alike; a feature of another name changes nothing.
        if (row < 0)
            return;
        // Polarity moves to the inverted entry, and the duration is set on the entry that is still
        // selected.
        QCOMPARE(camera.selectIndex("StrobePolarity", 1), ZR_ERR_SUCCESS);
        QCOMPARE(camera.setReal("StrobeDuration", 99.5), ZR_ERR_SUCCESS);
        camera.control.journalClear();
        if (!throughSdk) {
            const double shownDuration = durationBox(window, row)->value();
            // Names other than the strobe's duration, delay and polarity, the selector included,
            // must leave the row as it was.
            emit remote.featureInvalidated("ExposureTime");
            emit remote.featureInvalidated("StrobeSelector");
            QCoreApplication::processEvents();
            QVERIFY(!invBox(window, row)->isChecked());
            QCOMPARE(durationBox(window, row)->value(), shownDuration);
            emit remote.featureInvalidated("StrobePolarity");
            emit remote.featureInvalidated("STROBEDURATION");
        }
        // QTRY, because on the SDK path the invalidations arrive later from the callback thread.
        QTRY_VERIFY(invBox(window, row)->isChecked());
        QTRY_COMPARE(durationBox(window, row)->value(), 99.5);
        QVERIFY(record(plotOf(window), label(window, row))->inverted);
        QCOMPARE(record(plotOf(window), label(window, row))->duration, 99.5);
        QCOMPARE(writtenRegisters(camera), QStringList());
    }

    // A re-read that cannot read the camera leaves the rows as they are.
    void unreadableReReadChangesNothing()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        setChannel(camera, 0, 30.0, 5.0, false);
        ZrCFeatureManager remote(camera.remote);
        ZrCStrobeControllerWidget window(&remote, "Cam", nullptr);
        // Entry 0 is selected so that a successful re-read would land in row 0.
        QCOMPARE(camera.selectIndex("StrobeSelector", 0), ZR_ERR_SUCCESS);
        // Port reads fail from the first call on. The faults are cleared only after the events are
        // processed, so both re-reads run while reading fails.
        QCOMPARE(camera.control.failCall("GCReadPort", ZR_ERR_IO, 0, -1), 0);
        emit remote.featureInvalidated("StrobeDelay");
        emit remote.featureInvalidated("StrobeDuration");
        QCoreApplication::processEvents();
        camera.control.clearFaults();
        // Row 0 and its plot record keep the values from setChannel (30 and 5).
        QCOMPARE(delayBox(window, 0)->value(), 5.0);
        QCOMPARE(durationBox(window, 0)->value(), 30.0);
        QCOMPARE(record(plotOf(window), "Strobe0")->delay, 5.0);
    }

    void colourDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QColor>("pen");
        // Cancelling leaves row 1's default blue, both in the button's style sheet and in the
        // graph's pen.
        QTest::newRow("cancelled")
            << false << "background-color:rgb(0, 0, 255);" << QColor(Qt::blue);
        QTest::newRow("chosen") << true << "background-color:rgb(10, 20, 30);"
                                << QColor(10, 20, 30);
    }
    void colourDialog()
    {
        QFETCH(bool, accept);
        QFETCH(QString, style);
        QFETCH(QColor, pen);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        ZrCStrobeControllerWidget window(&remote, "Cam", nullptr);
        // The queued answer handles the colour dialog once it appears, either setting 10, 20, 30
        // and accepting or rejecting it.
        DialogAnswerer::instance().answer([accept](QWidget *dialog) {
            auto *colours = qobject_cast<QColorDialog *>(dialog);
            QVERIFY(colours);
            if (accept) {
                colours->setCurrentColor(QColor(10, 20, 30));
                colours->accept();
            } else {
                colours->reject();
            }
        });
        camera.control.journalClear();
        child<QToolButton>(window, "btnColor1")->click();
        // No answers left pending confirms that the click really opened the dialog.
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
        QCOMPARE(child<QToolButton>(window, "btnColor1")->styleSheet(), style);
        QCOMPARE(graphNamed(plotOf(window), "Strobe1")->pen().color(), pen);
        // Colour changes stay in the window and write nothing to the camera.
        QCOMPARE(writtenRegisters(camera), QStringList());
    }

    void lineStyleCombo()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        ZrCStrobeControllerWidget window(&remote, "Simulated GigE Mono", nullptr);
        QComboBox *combo = child<QComboBox>(window, "cmbLineStyle0");
        QCOMPARE(combo->currentIndex(), 0);
        // Entry 2 of the combo box gives a dotted pen; the row's red colour is kept.
        combo->setCurrentIndex(2);
        QCOMPARE(graphNamed(plotOf(window), "Strobe0")->pen().style(), Qt::DotLine);
        QCOMPARE(graphNamed(plotOf(window), "Strobe0")->pen().color(), QColor(Qt::red));
        TestSupport::keepWindowOpen(window);
    }
};

LUMIVEX_TEST_MAIN(TestStrobe)
#include "tst_strobe.moc"
