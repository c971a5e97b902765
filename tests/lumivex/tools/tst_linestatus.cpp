// The line status monitor: its plot on a clock the test sets (time axis, hover read-out,
// wheel limits, redraws, trace lengths), its window against simulated cameras (graph
// selectors, stored choices, polling and its buttons), and its button pictures.

#include "dialoganswerer.h"
#include "doccamhost.h"
#include "simcamera.h"
#include "testsupport.h"

#include "linestatus/zrclinestatusplot.h"
#include "linestatus/zrclinestatuswidget.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"

#include <QComboBox>
#include <QImage>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// A plot on screen whose clock the test moves.
struct ClockedPlot {
    // The plot reads the time, in ms, from `now` through the lambda. Tests move the clock by
    // changing `now`, and the lambda captures this, so the struct must stay where it was built.
    ClockedPlot()
    {
        plot.setClock([this] { return now; });
        plot.resize(640, 420);
        plot.show();
        plot.replot();
    }
    ZrCLineStatusPlot plot;
    // The keys are relative to the first point, so the test always sees its first point at key 0,
    // whatever `now` starts at.
    qint64 now = 100000;
};

QCPGraphDataContainer &points(ZrCLineStatusPlot &plot, int line)
{
    // Graph index k holds the trace of plot line k.
    return *plot.graph(line)->data();
}

QString tickLabel(ZrCLineStatusPlot &plot, double key)
{
    return plot.yAxis->ticker().dynamicCast<QCPAxisTickerText>()->ticks().value(key, "<none>");
}

// Puts `time` (seconds) at a whole pixel of the time axis, 0.1 ms a pixel; the pixel.
int pixelAt(ZrCLineStatusPlot &plot, double time)
{
    // Takes the pixel in the middle of the axis rect and sets the x range at 0.1 ms per pixel so
    // that `time` falls exactly on it. For example, in a 500-pixel rect the middle is left + 250,
    // so the range is time - 0.025 to time + 0.025.
    const QRect rect = plot.axisRect()->rect();
    const int pixel = rect.left() + rect.width() / 2;
    const double perPixel = 0.0001;
    const double lower = time - (pixel - rect.left()) * perPixel;
    plot.xAxis->setRange(lower, lower + rect.width() * perPixel);
    return pixel;
}

void wheel(ZrCLineStatusPlot &plot, int delta)
{
    // Sends the wheel event synchronously at the centre of the axis rect. A positive vertical
    // delta zooms in: the data shows one 120 notch taking a 60 s span to 6 s.
    const QPointF at = plot.axisRect()->rect().center();
    QWheelEvent event(at, plot.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&plot, &event);
}

QComboBox *selector(QWidget &window, int k)
{
    // The graph selectors are named cmbGraph1 onward, and selector k drives graph k - 1.
    return window.findChild<QComboBox *>(QStringLiteral("cmbGraph%1").arg(k));
}

ZrCLineStatusPlot *plotOf(QWidget &window)
{
    return window.findChild<ZrCLineStatusPlot *>(QStringLiteral("LineStatusPlot"));
}

QToolButton *button(QWidget &window, const char *name)
{
    return window.findChild<QToolButton *>(QLatin1String(name));
}

QTimer *pollingTimer(QWidget &window)
{
    // Looks only at the window's direct children, so a timer owned by a child widget such as the
    // plot is not picked.
    return window.findChild<QTimer *>(QStringLiteral("pollingTimer"), Qt::FindDirectChildrenOnly);
}

// Invokes the polling slot once, synchronously, in place of a timer tick.
void step(QWidget &window) { QMetaObject::invokeMethod(&window, "_onTimeOut"); }

double lastLevel(ZrCLineStatusPlot &plot, int line)
{
    const QCPGraphDataContainer &data = points(plot, line);
    // Returns -1 for a trace without points, which no real level equals.
    return data.isEmpty() ? -1 : (data.constEnd() - 1)->value;
}

QString stored(int k)
{
    // The graph choices are kept under the "Settings" group as LSGraph<k>; an empty string means
    // nothing is stored.
    return ZrCSettings::getInstance()
        .Get(QStringLiteral("Settings"), QStringLiteral("LSGraph%1").arg(k), QString())
        .toString();
}

void store(int k, const QString &line)
{
    ZrCSettings::getInstance().Set(QStringLiteral("Settings"), QStringLiteral("LSGraph%1").arg(k),
                                   line);
}

// A line of the simulated camera held at a level: its source "Off", its inverter giving
// the level.
void holdOutput(ZrCFeatureManager &remote, const char *line, bool high)
{
    // Selects the line, sets its source to "Off", and then its inverter alone decides the level.
    QVERIFY(remote.SetValueEnum("LineSelector", line));
    QVERIFY(remote.SetValueEnum("LineSource", "Off"));
    QVERIFY(remote.SetValue("LineInverter", high));
}

// A camera document whose line entries have the values 0, 63, 64 and -1, over a
// "LineStatusAll" that the test writes.
QByteArray oddLinesDocument()
{
    // The values 0 and 63 name bits inside the 64-bit LineStatusAll word; 64 and -1 name bits
    // outside it.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<RegisterDescription ModelName=\"DocCam\" VendorName=\"Test\" "
           "StandardNameSpace=\"None\"\n"
           "    SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\"\n"
           "    MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\"\n"
           "    ProductGuid=\"6A1C6F2E-1D4B-4C55-9F6A-0B7E2D8C4A11\" "
           "VersionGuid=\"8D2E9B40-5A3C-4E8F-A1B2-C3D4E5F60719\"\n"
           "    xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n"
           "<Category "
           "Name=\"Root\"><pFeature>LineSelector</pFeature><pFeature>LineStatusAll</pFeature></"
           "Category>\n"
           "<Enumeration Name=\"LineSelector\">\n"
           "  <EnumEntry Name=\"Line0\"><Value>0</Value></EnumEntry>\n"
           "  <EnumEntry Name=\"Line63\"><Value>63</Value></EnumEntry>\n"
           "  <EnumEntry Name=\"Line64\"><Value>64</Value></EnumEntry>\n"
           "  <EnumEntry Name=\"LineMinus1\"><Value>-1</Value></EnumEntry>\n"
           "  <pValue>LineSelectorReg</pValue>\n"
           "</Enumeration>\n"
           "<IntReg "
           "Name=\"LineSelectorReg\"><Address>0x1000</Address><Length>8</Length><AccessMode>RW</"
           "AccessMode>\n"
           "  "
           "<pPort>Device</pPort><Cachable>NoCache</Cachable><Sign>Signed</"
           "Sign><Endianess>LittleEndian</Endianess></IntReg>\n"
           "<IntReg "
           "Name=\"LineStatusAll\"><Address>0x2000</Address><Length>8</Length><AccessMode>RW</"
           "AccessMode>\n"
           "  "
           "<pPort>Device</pPort><Cachable>NoCache</Cachable><Sign>Signed</"
           "Sign><Endianess>LittleEndian</Endianess></IntReg>\n"
           "<Port Name=\"Device\"/>\n"
           "</RegisterDescription>\n";
}

} // namespace

class TestLineStatus : public QObject
{
    Q_OBJECT

private slots:
    // Creates the settings singleton before any test reads or writes through it.
    void initTestCase() { ZrCSettings::getInstance(); }

    // ---------------------------------------------------------------- the plot ----

    void timeAxisFollowsNewestPoint_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // The time axis always spans 60 s and ends at the newest key. At 0 s the range is -60..0;
        // once past 60 s, such as at 75 s, it becomes 15..75.
        QTest::newRow("first point") << 0 << -60.0 << 0.0;
        QTest::newRow("30 s") << 30 << -30.0 << 30.0;
        QTest::newRow("75 s") << 75 << 15.0 << 75.0;
    }
    void timeAxisFollowsNewestPoint()
    {
        QFETCH(int, seconds);
        QFETCH(double, lower);
        QFETCH(double, upper);
        ClockedPlot p;
        for (int ms = 0; ms <= seconds * 1000; ms += 100) {
            // The level alternates on every 100 ms step, so each update is a change and is kept as
            // its own point.
            QVERIFY(p.plot.updateLineStatus(0, (ms / 100) % 2 == 0));
            // The clock advances after each update, so the k-th point has the key k*0.1 s.
            p.now += 100;
        }
        QCOMPARE(points(p.plot, 0).constBegin()->key, 0.0);
        QCOMPARE((points(p.plot, 0).constEnd() - 1)->key, double(seconds));
        QCOMPARE(p.plot.xAxis->range().lower, lower);
        QCOMPARE(p.plot.xAxis->range().upper, upper);
    }

    void levelsAndBadLines()
    {
        ClockedPlot p;
        for (unsigned int line = 0; line < 8; ++line) {
            QVERIFY(p.plot.updateLineStatus(line, line % 2 == 1));
            QCOMPARE(lastLevel(p.plot, int(line)), 5.0 * line + 2 + (line % 2 == 1 ? 4 : 0));
        }
        QVERIFY(!p.plot.updateLineStatus(8, true));
        QVERIFY(!p.plot.updateLineLabel(8, "Line8"));
    }

    void hover_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("hit");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("on level of trace 2") << 12.3455 << 16.5 << true << "ON"
                                             << "00:00:12.345";
        QTest::newRow("under the on level") << 12.3455 << 15.9 << false << ""
                                            << "";
        QTest::newRow("negative time") << -1.0 << 16.5 << false << ""
                                       << "";
        QTest::newRow("trace without points") << 12.3455 << 21.5 << false << ""
                                              << "";
        QTest::newRow("off level before the pulse") << 5.0005 << 12.5 << true << "OFF"
                                                    << "00:00:05.000";
    }
    void hover()
    {
        QFETCH(double, time);
        QFETCH(double, value);
        QFETCH(bool, hit);
        QFETCH(QString, state);
        QFETCH(QString, stamp);
        ClockedPlot p;
        QVERIFY(p.plot.updateLineLabel(2, "Output 1"));
        QVERIFY(p.plot.updateLineLabel(3, "Output 2"));
        QVERIFY(p.plot.updateLineStatus(2, false));
        p.now += 12345;
        QVERIFY(p.plot.updateLineStatus(2, true));
        QSignalSpy hovered(&p.plot, &ZrCLineStatusPlot::lineHovered);
        // The cursor's x maps exactly to `time`, and its y is the rounded pixel of `value`.
        const int x = pixelAt(p.plot, time);
        const int y = int(std::lround(p.plot.yAxis->coordToPixel(value)));
        // Calls the hover handler directly with the pixel, in place of a mouse move.
        p.plot._reportLineStatus(x, y);
        if (!hit) {
            QCOMPARE(hovered.count(), 0);
            return;
        }
        QCOMPARE(hovered.count(), 1);
        // One emission carries the line's label, its state and the time stamp.
        QCOMPARE(hovered.at(0), (QVariantList{"Output 1", state, stamp}));
    }

    void hoverReachesTheBar()
    {
        ZrCLineStatusBar bar;
        bar.Update("Output 1", "ON", "00:00:12.345");
        QStringList texts;
        for (QLabel *label : bar.findChildren<QLabel *>())
            texts << label->text();
        // The labels are sorted so that the comparison does not depend on their order among the
        // children.
        texts.sort();
        QCOMPARE(texts, (QStringList{"Line: Output 1", "Status: ON", "Time: 00:00:12.345"}));
    }

    void wheelLimits_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("drag");
        QTest::addColumn<double>("expected");
        for (bool drag : {true, false}) {
            const char *mode = drag ? "dragging on" : "dragging off";
            // The span stays between 0.06 s and 60 s, and one notch scales it by 10. A zoom that
            // would pass a limit leaves the span as it was, whether dragging is on or off.
            QTest::addRow("in at 0.06 s, %s", mode) << 0.06 << 120 << drag << 0.06;
            QTest::addRow("out at 60 s, %s", mode) << 60.0 << -120 << drag << 60.0;
            QTest::addRow("in at 60 s, %s", mode) << 60.0 << 120 << drag << 6.0;
            QTest::addRow("in at 0.6 s, %s", mode) << 0.6 << 120 << drag << 0.06;
            QTest::addRow("out at 6 s, %s", mode) << 6.0 << -120 << drag << 60.0;
        }
    }
    void wheelLimits()
    {
        QFETCH(double, span);
        QFETCH(int, delta);
        QFETCH(bool, drag);
        QFETCH(double, expected);
        ClockedPlot p;
        p.plot.enableDrag(drag);
        p.plot.xAxis->setRange(-span, 0);
        wheel(p.plot, delta);
        // Checks within a relative tolerance of 1e-6 to absorb floating-point error in the
        // scaling.
        QVERIFY2(qAbs(p.plot.xAxis->range().size() - expected) < expected * 1e-6,
                 qPrintable(QString::number(p.plot.xAxis->range().size())));
    }

    void labelOnItsTick()
    {
        ClockedPlot p;
        QVERIFY(p.plot.updateLineStatus(3, true));
        QVERIFY(p.plot.updateLineStatus(2, true));
        QVERIFY(p.plot.updateLineLabel(3, "Trigger Input"));
        QCOMPARE(tickLabel(p.plot, 17), QString("Trigger Input"));
        QCOMPARE(tickLabel(p.plot, 12), QString());
        QVERIFY(points(p.plot, 3).isEmpty());
        QCOMPARE(points(p.plot, 2).size(), 1);
    }

    void resetRestartsTheTimeBase()
    {
        ClockedPlot p;
        p.plot.xAxis->setRange(-6, 0);
        QVERIFY(p.plot.updateLineStatus(1, true));
        p.now += 4000;
        QVERIFY(p.plot.updateLineStatus(1, false));
        p.plot.enableDrag(false);
        // reset clears the traces and keeps the current 6 s span, ending at 0. It also turns
        // dragging back on, even though it was disabled just before.
        p.plot.reset();
        QVERIFY(points(p.plot, 1).isEmpty());
        QCOMPARE(p.plot.xAxis->range().lower, -6.0);
        QCOMPARE(p.plot.xAxis->range().upper, 0.0);
        QVERIFY(p.plot.interactions().testFlag(QCP::iRangeDrag));
        p.now += 9000;
        // The first point after the reset is the new time 0, even 9 s of clock later.
        QVERIFY(p.plot.updateLineStatus(1, true));
        QCOMPARE(points(p.plot, 1).constBegin()->key, 0.0);
    }

    // Redraws are held back to one every 20 ms, and the newest point is always drawn.
    void redrawsPerStep_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("atMost");
        QTest::newRow("one step of eight points") << 1 << 1;
        QTest::newRow("200 steps at 1 ms") << 200 << 11;
    }
    void redrawsPerStep()
    {
        QFETCH(int, steps);
        QFETCH(int, atMost);
        ClockedPlot p;
        // Lets pending show and paint events run before redraws are counted.
        QTest::qWait(30);
        // The newest time of the last trace that each redraw showed.
        QList<double> drawn;
        // Records, at each redraw, the newest key of trace 7, which is the last line updated in
        // each step.
        connect(&p.plot, &QCustomPlot::afterReplot, &p.plot,
                [&] { drawn << (points(p.plot, 7).constEnd() - 1)->key; });
        for (int s = 0; s < steps; ++s) {
            for (unsigned int line = 0; line < 8; ++line)
                p.plot.updateLineStatus(line, (s + int(line)) % 2 == 0);
            QCoreApplication::processEvents();
            // The clock moves 1 ms per step, so 200 steps cover 200 ms. At one redraw per 20 ms
            // that is about 10 redraws, plus the held last one, hence at most 11.
            p.now += 1;
        }
        // The last point is drawn once its 20 ms have passed.
        p.now += ZrCLineStatusPlot::ReplotIntervalMs;
        QTRY_VERIFY(!drawn.isEmpty() && drawn.last() == (steps - 1) / 1000.0);
        QTest::qWait(60);
        QVERIFY2(drawn.size() <= atMost, qPrintable(QString::number(drawn.size())));

        // After a quiet time a point is drawn at once.
        p.now += 1000;
        const int before = int(drawn.size());
        p.plot.updateLineStatus(7, true);
        QTRY_COMPARE(int(drawn.size()), before + 1);
        QCOMPARE(drawn.last(), (steps + ZrCLineStatusPlot::ReplotIntervalMs + 1000) / 1000.0);
    }

    void steadyLineKeepsTwoPoints()
    {
        ClockedPlot p;
        QVERIFY(p.plot.updateLineStatus(4, false));
        for (int i = 1; i < 1000000; ++i) {
            ++p.now;
            p.plot.updateLineStatus(4, true);
        }
        const QCPGraphDataContainer &data = points(p.plot, 4);
        // A run at one level is kept as its first point plus one point moved to the newest time.
        // That gives three points here: off (5*4 + 2 = 22) at 0, on at 0.001, and on (26) at
        // 999.999.
        QCOMPARE(data.size(), 3);
        QCOMPARE(data.constBegin()->value, 22.0);
        QCOMPARE((data.constBegin() + 1)->key, 0.001);
        QCOMPARE((data.constEnd() - 1)->key, 999.999);
        QCOMPARE((data.constEnd() - 1)->value, 26.0);

        ClockedPlot steady;
        for (int i = 0; i < 1000000; ++i) {
            steady.plot.updateLineStatus(5, true);
            ++steady.now;
        }
        // A line that never changes keeps only its first and newest points, and the axis still
        // follows the newest one.
        QCOMPARE(points(steady.plot, 5).size(), 2);
        QCOMPARE((points(steady.plot, 5).constEnd() - 1)->key, 999.999);
        QCOMPARE(steady.plot.xAxis->range().upper, 999.999);
    }

    void togglingLineKeepsTheNewestMillion()
    {
        ClockedPlot p;
        // Every update is a change, so each one adds a point, one per ms.
        for (int i = 0; i < 1200000; ++i) {
            p.plot.updateLineStatus(6, i % 2 == 0);
            ++p.now;
        }
        const QCPGraphDataContainer &data = points(p.plot, 6);
        // Oldest points are dropped beyond the cap. The first key 200.0 means 200000 of the
        // 1200000 were dropped, keeping 1199.999 - 200 + 0.001 s of 1 ms points.
        QCOMPARE(data.size(), ZrCLineStatusPlot::MaxPointsPerLine);
        QCOMPARE(data.constBegin()->key, 200.0);
        QCOMPARE((data.constEnd() - 1)->key, 1199.999);
        // The last index, 1199999, is odd, so that point is off: 5*6 + 2 = 32.
        QCOMPARE((data.constEnd() - 1)->value, 32.0);
    }

    // ---------------------------------------------------------------- the window ----

    void icons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("start") << ":/res/icon/start.png";
        QTest::newRow("pause") << ":/res/icon/pause.png";
        QTest::newRow("reset") << ":/res/icon/reset.png";
    }
    void icons()
    {
        QFETCH(QString, path);
        // The start, pause and reset button pictures load from the resources at 32x32.
        const QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(32, 32));
    }

    void traceFollowsEntryValue_data()
    {
        QTest::addColumn<QByteArray>("deviceId");
        QTest::newRow("values as positions") << QByteArray("SIM-GEV-0001");
        QTest::newRow("entry-values = shuffled") << QByteArray("SIM-GEV-0002");
    }
    void traceFollowsEntryValue()
    {
        QFETCH(QByteArray, deviceId);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", deviceId);
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        holdOutput(remote, "Output 1", true);
        holdOutput(remote, "Output 2", false);
        // Sets all eight graphs to "Off" first, so choices stored by earlier tests do not add
        // traces.
        for (int k = 1; k <= 8; ++k)
            store(k, "Off");
        ZrCLineStatusWidget window(&remote, "Cam", nullptr);
        ZrCLineStatusPlot &plot = *plotOf(window);

        // Selector 1 offers "Off" plus the camera's 8 lines.
        QCOMPARE(selector(window, 1)->count(), 9);
        selector(window, 1)->setCurrentText("Output 1");
        selector(window, 2)->setCurrentText("Output 2");
        step(window);
        // The levels depend on the graph and not on the line: Output 1 on graph 0 is 6, and Output
        // 2 off on graph 1 is 7. A change of selector is stored at once.
        QCOMPARE(lastLevel(plot, 0), 6.0);
        QCOMPARE(lastLevel(plot, 1), 7.0);
        QCOMPARE(stored(1), QString("Output 1"));

        holdOutput(remote, "Output 2", true);
        step(window);
        QCOMPARE(lastLevel(plot, 1), 11.0);
        holdOutput(remote, "Output 1", false);
        step(window);
        QCOMPARE(lastLevel(plot, 0), 2.0);
        // Graph 0 has three points: on at the first step, the same level moved forward at the
        // second, and off at the third.
        QCOMPARE(points(plot, 0).size(), 3);
        // Graphs on "Off" get nothing.
        for (int line = 2; line < 8; ++line)
            QVERIFY(points(plot, line).isEmpty());
    }

    void offHidesAndStores()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        store(3, "Trigger Input");
        ZrCLineStatusWidget window(&remote, "Cam", nullptr);
        ZrCLineStatusPlot &plot = *plotOf(window);
        // The stored choice is applied when the window opens, and its graph is shown.
        QCOMPARE(selector(window, 3)->currentText(), QString("Trigger Input"));
        QVERIFY(plot.graph(2)->visible());
        step(window);
        QCOMPARE(points(plot, 2).size(), 1);

        // Switching to "Off" hides graph 2, clears its trace and its off-level tick label (12),
        // and stores "Off". Later steps add nothing to it.
        selector(window, 3)->setCurrentText("Off");
        QVERIFY(!plot.graph(2)->visible());
        QVERIFY(points(plot, 2).isEmpty());
        QCOMPARE(tickLabel(plot, 12), QString());
        QCOMPARE(stored(3), QString("Off"));
        step(window);
        QVERIFY(points(plot, 2).isEmpty());
    }

    void storedChoices_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A stored name is used only if it matches one of the camera's line names exactly, case
        // included; anything else shows "Off".
        QTest::newRow("a line of the camera") << "Output 3"
                                              << "Output 3";
        QTest::newRow("a line the camera lacks") << "Line 9"
                                                 << "Off";
        QTest::newRow("another case") << "output 3"
                                      << "Off";
        QTest::newRow("empty") << ""
                               << "Off";
    }
    void storedChoices()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        store(2, stored);
        ZrCLineStatusWidget window(&remote, "Cam", nullptr);
        ZrCLineStatusPlot &plot = *plotOf(window);
        QCOMPARE(selector(window, 2)->currentText(), shown);
        QCOMPARE(plot.graph(1)->visible(), shown != "Off");
        // The label of graph 1 sits on tick 7, its off level of 5*1 + 2.
        QCOMPARE(tickLabel(plot, 7), shown == "Off" ? QString() : shown);
        // Opening stores nothing.
        QCOMPARE(::stored(2), stored);
        QCOMPARE(window.windowTitle(), QString("Line Status (Cam)"));
    }

    void buttonsAndInterval()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        store(1, "Output 1");
        ZrCLineStatusWidget window(&remote, "Cam", nullptr);
        ZrCLineStatusPlot &plot = *plotOf(window);
        // A local clock at 0 replaces the real one, so the keys are predictable.
        qint64 now = 0;
        plot.setClock([&now] { return now; });
        QTimer *timer = pollingTimer(window);
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        QVERIFY(button(window, "btnStart")->isEnabled());
        QVERIFY(!button(window, "btnPause")->isEnabled());

        // Start runs the timer at 100 ms, turns dragging off while keeping zoom, and swaps which
        // button is enabled.
        button(window, "btnStart")->click();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100);
        QVERIFY(!button(window, "btnStart")->isEnabled());
        QVERIFY(button(window, "btnPause")->isEnabled());
        QVERIFY(!plot.interactions().testFlag(QCP::iRangeDrag));
        QVERIFY(plot.interactions().testFlag(QCP::iRangeZoom));
        QTRY_VERIFY(!points(plot, 0).isEmpty());

        // Changing the spin box retunes the running timer.
        window.findChild<QSpinBox *>("spinInterval")->setValue(10);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 10);

        // Pause keeps the traces and the time base.
        button(window, "btnPause")->click();
        QVERIFY(!timer->isActive());
        QVERIFY(button(window, "btnStart")->isEnabled());
        QVERIFY(!button(window, "btnPause")->isEnabled());
        QVERIFY(plot.interactions().testFlag(QCP::iRangeDrag));
        // With the clock at 5000, one step after pausing lands at key 5.0, because the time base
        // started at clock 0 has been kept.
        now = 5000;
        step(window);
        button(window, "btnStart")->click();
        // The interval set earlier survives a pause and a restart.
        QCOMPARE(timer->interval(), 10);
        button(window, "btnPause")->click();
        QCOMPARE((points(plot, 0).constEnd() - 1)->key, 5.0);

        // Reset while polling clears the traces; the next point is at time 0 again.
        button(window, "btnStart")->click();
        // Reset stops the polling and restores the buttons as after opening.
        button(window, "btnReset")->click();
        QVERIFY(!timer->isActive());
        QVERIFY(points(plot, 0).isEmpty());
        QVERIFY(button(window, "btnStart")->isEnabled());
        QVERIFY(!button(window, "btnPause")->isEnabled());
        now = 9000;
        step(window);
        // The first point after the reset is key 0, even at clock 9000.
        QCOMPARE(points(plot, 0).constBegin()->key, 0.0);
    }

    // The simulated inputs toggle on their own; polled every 10 ms, their traces show both
    // levels within a few of their half periods.
    void tracesTheInputs()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        SimCamera camera("GEV", "SIM-GEV-0001");
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        const QStringList lines = {"Input 1",  "Input 2",  "Sequencer Input", "Trigger Input",
                                   "Output 1", "Output 2", "Output 3",        "Output 4"};
        // Graph k - 1 traces the k-th name in the list.
        for (int k = 1; k <= 8; ++k)
            store(k, lines[k - 1]);
        ZrCLineStatusWidget window(&remote, "Simulated GigE Mono", nullptr);
        ZrCLineStatusPlot &plot = *plotOf(window);
        window.findChild<QSpinBox *>("spinInterval")->setValue(10);
        button(window, "btnStart")->click();
        // A trace has seen both levels when it holds its graph's on level (5L+6) and its off level
        // (5L+2). Only graphs 0 and 1, Input 1 and Input 2, are checked.
        auto both = [&plot](int line) {
            bool on = false, off = false;
            for (const QCPGraphData &point : points(plot, line)) {
                on = on || point.value == 5 * line + 6;
                off = off || point.value == 5 * line + 2;
            }
            return on && off;
        };
        QTRY_VERIFY_WITH_TIMEOUT(both(0) && both(1), 5000);
        TestSupport::keepWindowOpen(window);
    }

    // Bit numbers come from the entries' values; one outside the word reads as off.
    void bitsOutsideTheWord_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("on");
        QTest::newRow("bit 0") << "Line0" << true;
        QTest::newRow("bit 63") << "Line63" << true;
        QTest::newRow("value 64") << "Line64" << false;
        QTest::newRow("value -1") << "LineMinus1" << false;
    }
    void bitsOutsideTheWord()
    {
        QFETCH(QString, line);
        QFETCH(bool, on);
        DocCam doc;
        QVERIFY(doc.control);
        const QByteArray document = oddLinesDocument();
        doc.serve(DOCCAM_CAMERA, std::string_view(document.constData(), size_t(document.size())));
        QCOMPARE(doc.openCamera(), ZR_ERR_SUCCESS);
        {
            ZrCFeatureManager remote(doc.remote);
            // -1 sets every bit of the 64-bit word. Line0 and Line63 then read on, while Line64
            // and LineMinus1 have no bit and read off.
            QVERIFY(remote.SetValue("LineStatusAll", QVariant(qlonglong(-1))));
            store(1, line);
            ZrCLineStatusWidget window(&remote, "Doc", nullptr);
            QCOMPARE(selector(window, 1)->currentText(), line);
            step(window);
            // Graph 0 is at 6 when on and at 2 when off.
            QCOMPARE(lastLevel(*plotOf(window), 0), on ? 6.0 : 2.0);
        }
        doc.close();
    }
};

LUMIVEX_TEST_MAIN(TestLineStatus)
#include "tst_linestatus.moc"
