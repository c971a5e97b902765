// The look-up-table editor: the table model and the LUT file, the curve view under
// mouse and key events, and the editor window against the simulated cameras.

#include "dialoganswerer.h"
#include "simcamera.h"
#include "testsupport.h"

#include "lut/zrcaddpointdlg.h"
#include "lut/zrclutmodel.h"
#include "lut/zrclutsettings.h"
#include "lut/zrclutview.h"
#include "lut/zrclutwidget.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"

#include <QAbstractItemModelTester>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include <csignal>
#include <sys/resource.h>

using TestSupport::DialogAnswerer;
using Values = QList<double>;

namespace {

constexpr char MonoCam[] = "SIM-GEV-0001";
constexpr int ImageWidth = 64;
constexpr int ImageHeight = 48;

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// unequal to any non-empty expected content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened for writing, which truncates it, and every byte was written. A
// short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Builds a LUT settings document: the XML declaration, then `selectors` wrapped in a root element.
// Passing another `root` lets the tests check how a wrong or differently cased root is handled.
QByteArray lutFile(const QByteArray &selectors, const QByteArray &root = "LUTSetting")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + selectors + "</" + root
        + ">\n";
}

// Reads column 0 of every row in the display role as a double. Tests compare these lists exactly,
// so the values must come back as written.
Values modelValues(const QAbstractItemModel &model)
{
    Values values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data().toDouble();
    return values;
}

// Row i holds i × step. For example, ramp(4, 0.5) gives 0, 0.5, 1, 1.5. With the default step it
// is the identity table, which a 4096-row table with maximum 4095 also gets from gamma 1.
Values ramp(int n, double step = 1.0)
{
    Values values;
    for (int i = 0; i < n; ++i)
        values << i * step;
    return values;
}

// Copies the knee curve's points in the order the curve stores them. That order is what the knee
// tests compare, including two points that share one x.
QList<QPointF> kneePoints(const ZrCLUTView &view)
{
    QList<QPointF> points;
    const auto data = view.kneeCurve()->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        points << QPointF(it->key, it->value);
    return points;
}

template <typename T>
T *child(const QObject &parent, const char *name)
{
    // Stops the whole run with qFatal when a widget name is not found, rather than letting a test
    // dereference a null pointer.
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// A curve view of its own table, shown so that its plot has a size; the axes are set so
// that one pixel is an exact step of the coordinates.
struct ViewRig {
    // The axis rectangle is 1024 pixels wide, so that steps of a power of two on the x
    // axis give exact coordinates.
    ViewRig(const Values &values, double maxValue) : model(values, maxValue)
    {
        // Automatic margins are switched off so that axis labels cannot change the layout. With
        // fixed margins of 60 and 40 and a 1124-pixel view, 1124 − 60 − 40 leaves 1024 pixels. The
        // replot lays the axis rectangle out before its width is checked. Any other width aborts,
        // because every pixel-exact coordinate in the tests depends on it.
        plot()->axisRect()->setAutoMargins(QCP::msNone);
        plot()->axisRect()->setMargins(QMargins(60, 20, 40, 50));
        view.resize(1124, 700);
        view.setModel(&model);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("view not exposed");
        plot()->replot();
        if (plot()->axisRect()->width() != 1024)
            qFatal("axis rectangle %d wide", plot()->axisRect()->width());
    }
    QCustomPlot *plot() const { return view.customPlot(); }
    // x = lower + pixel offset * perPixel on the axis.
    void scale(QCPAxis *axis, double lower, double perPixel)
    {
        // Sets the visible range to exactly as many steps as the axis has pixels. For example,
        // scale(xAxis, 900, 0.5) on 1024 pixels shows 900 to 1412, so one pixel is half a table
        // position.
        const int pixels = axis->orientation() == Qt::Horizontal ? plot()->axisRect()->width()
                                                                 : plot()->axisRect()->height();
        axis->setRange(lower, lower + pixels * perPixel);
        plot()->replot();
    }
    QPoint at(double x, double y) const
    {
        // Rounds to the nearest pixel. With a power-of-two step per pixel, the coordinates the
        // tests use land on whole pixels, so the view reads back the exact value.
        return QPoint(qRound(plot()->xAxis->coordToPixel(x)),
                      qRound(plot()->yAxis->coordToPixel(y)));
    }
    void select(int index)
    {
        // QCPDataRange is half-open, so index to index + 1 selects exactly one knee point.
        view.kneeCurve()->setSelection(QCPDataSelection(QCPDataRange(index, index + 1)));
    }
    // Right-click menu at the middle of the plot; null when none opened.
    QMenu *contextMenu()
    {
        // The event is sent at the centre of the axis rectangle, in plot coordinates, with the
        // matching global position.
        const QPoint centre = plot()->axisRect()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, plot()->mapToGlobal(centre));
        QApplication::sendEvent(plot(), &event);
        // Finds whichever QMenu sits under the view. Every caller deletes the menu it was given,
        // so a later call cannot return an old one.
        return view.findChild<QMenu *>();
    }
    // A knee point through the menu's "Add Point..." and its dialog.
    void addKnee(int x, int y)
    {
        // Fails the calling test through QVERIFY when no menu opened. That happens in manual mode.
        QMenu *menu = contextMenu();
        QVERIFY(menu);
        // The answer is queued before the action fires, because the dialog opens while the action
        // runs. The pending count of 0 afterwards shows that a dialog actually took the answer.
        DialogAnswerer::instance().answer([x, y](QWidget *dialog) {
            dialog->findChild<QSpinBox *>("spinX")->setValue(x);
            dialog->findChild<QSpinBox *>("spinY")->setValue(y);
            static_cast<QDialog *>(dialog)->accept();
        });
        menu->actions().at(0)->trigger();
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
        // The menu was never executed, only triggered, so it is closed and deleted by hand before
        // the next contextMenu() call.
        menu->close();
        delete menu;
    }
    void drag(QPoint from, QPoint to)
    {
        // Press, one move, then release: the smallest sequence that makes a drag.
        QTest::mousePress(plot(), Qt::LeftButton, Qt::NoModifier, from);
        // The move is built by hand so that the event's own button is none, while the left button
        // is held in its buttons state, as in a real drag move.
        QMouseEvent move(QEvent::MouseMove, to, plot()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(plot(), &move);
        QTest::mouseRelease(plot(), Qt::LeftButton, Qt::NoModifier, to);
    }

    // Members are destroyed in reverse order, so the view goes before the model it shows.
    ZrCLUTModel model;
    ZrCLUTView view;
};

// Keeps file writes of this process below `bytes` while it lives.
struct FileSizeLimit {
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // test process, which is the signal's default action. Only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        // Restores the saved limit and then the previous handler. The limit therefore covers only
        // the scope that holds this object.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    // Both fields are filled by the constructor and read back only by the destructor.
    struct rlimit saved;
    void (*oldHandler)(int);
};

// Port writes of one register in the journal, the values in order.
QList<qulonglong> writtenValues(const SimCamera &camera, const QByteArray &reg)
{
    // Each journal line is split on spaces. Field 0 is the call name, field 2 the register and
    // field 5 the written value. QByteArrayList::value returns an empty array for short lines, so
    // those lines simply do not match.
    QList<qulonglong> values;
    for (const QByteArray &line : camera.control.journalText().split('\n')) {
        const QByteArrayList parts = line.split(' ');
        if (parts.value(0) == "GCWritePort" && parts.value(2) == reg)
            values << parts.value(5).toULongLong();
    }
    return values;
}

// Writes a whole table of the selected LUT through the SDK.
bool writeTable(const SimCamera &camera, const char *entry, const std::function<int(int)> &value)
{
    // The selector is written first, so that the index and value pairs that follow land in that
    // table. The helper stops at the first nonzero status.
    if (ZrFeatureSetValueEnum(camera.remote, camera.feature("LUTSelector"), entry, true) != 0)
        return false;
    // Each of the 4096 entries is written as its index, then its value.
    for (int i = 0; i < 4096; ++i)
        if (camera.setInteger("LUTIndex", i) != 0 || camera.setInteger("LUTValue", value(i)) != 0)
            return false;
    return true;
}

bool lutEnabled(ZrCFeatureManager &remote)
{
    QVariant on;
    // An unreadable LUTEnable aborts the run. A false here would be mistaken for "disabled".
    if (!remote.GetValue("LUTEnable", on, false, true))
        qFatal("LUTEnable cannot be read");
    return on.toBool();
}

// The editor of a simulated camera, opened once `prepare` has set the camera up.
struct EditorRig {
    // Members are built in declaration order: camera, then `prepared`, then remote, then window.
    // The editor therefore first reads the camera after `prepare` has run. `prepare` is skipped
    // when the camera failed to open, and a null `prepare` counts as success.
    explicit EditorRig(const char *deviceId = MonoCam,
                       const std::function<bool(const SimCamera &)> &prepare = nullptr,
                       const QByteArray &dir = SimProducers::folder())
        : camera("GEV", deviceId, dir), prepared(camera.ok() && (!prepare || prepare(camera))),
          remote(camera.remote), window(&remote, "cam1")
    {}
    SimCamera camera;
    // False when the camera did not open or `prepare` reported a failure. Each test checks it
    // before touching the editor.
    bool prepared;
    ZrCFeatureManager remote;
    ZrCLUTWidget window;
};

} // namespace

// Qt Test runs the private slots in declaration order and calls cleanup after each one. Rows of a
// `_data` slot run the same test body once per row.
class TestLut : public QObject
{
    Q_OBJECT

private slots:
    // Creates the settings singleton before any test. exportImport later reads and writes its
    // Directory keys.
    void initTestCase() { ZrCSettings::getInstance(); }
    void cleanup()
    {
        // A queued answer left over would be taken by the next test's dialog. The compare fails
        // the current test, and clear then drops the leftover.
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
        DialogAnswerer::instance().clear();
        // Resets the simulated producers after every test that could have used them. Failures and
        // tables set up by one test do not reach the next.
        if (SimProducers::built())
            SimProducers::resetAll();
    }

    void icons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("editor") << ":/res/icon/ms-icon-144x144.png";
        QTest::newRow("red light") << ":/res/icon/red_light.png";
        QTest::newRow("green light") << ":/res/icon/green_light.png";
    }
    void icons()
    {
        QFETCH(QString, path);
        // QImage is null when the resource is missing or cannot be decoded.
        QVERIFY(!QImage(path).isNull());
    }

    // --- The model ---

    void modelRoles()
    {
        // An empty model reports a maximum index of −1, one less than its zero rows. Inverting it
        // still returns true.
        ZrCLUTModel empty({}, 255);
        // The tester checks the model's consistency for as long as the tester lives, including
        // during later changes.
        QAbstractItemModelTester emptyTester(&empty);
        QCOMPARE(empty.rowCount(), 0);
        QCOMPARE(empty.headerData(0, Qt::Horizontal, ZrCLUTModel::LUTMaxIndexRole),
                 QVariant(qint64(-1)));
        QVERIFY(empty.setData(QModelIndex(), 0, ZrCLUTModel::LUTInvertRole));

        ZrCLUTModel model({1, 2, 3}, 255.5);
        QAbstractItemModelTester tester(&model);
        // A valid parent has no rows, so the model is a flat list.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QCOMPARE(model.data(model.index(1, 0)), QVariant(2.0));
        // Only the display role carries the value. The edit role reads back invalid even though
        // setData accepts it.
        QVERIFY(!model.data(model.index(1, 0), Qt::EditRole).isValid());
        // Row 3 is one past the last of three rows, so the write is refused. A write in the
        // display role is refused too.
        QVERIFY(!model.setData(model.index(3, 0), 9, Qt::EditRole));
        QVERIFY(!model.setData(model.index(0, 0), 9, Qt::DisplayRole));
        QVERIFY(model.setData(model.index(2, 0), 7.25, Qt::EditRole));
        QCOMPARE(modelValues(model), (Values{1, 2, 7.25}));
        // The header text does not depend on the section. Section 5 does not exist and still gets
        // the names.
        QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QString("LUTIndex"));
        QCOMPARE(model.headerData(5, Qt::Vertical).toString(), QString("LUTValue"));
        // The maximum index is rows − 1 = 2. The maximum value comes back as given, 255.5, not
        // rounded.
        QCOMPARE(model.headerData(0, Qt::Vertical, ZrCLUTModel::LUTMaxIndexRole),
                 QVariant(qint64(2)));
        QCOMPARE(model.headerData(0, Qt::Vertical, ZrCLUTModel::LUTMaxValueRole), QVariant(255.5));
        const QFont font = qvariant_cast<QFont>(model.headerData(0, Qt::Horizontal, Qt::FontRole));
        QCOMPARE(font.family(), QString("sans"));
        QCOMPARE(font.pointSize(), 10);
        QCOMPARE(font.weight(), QFont::Bold);
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void invert_data()
    {
        // Worked rows: 100.9 drops to 100, and 4095 − 100 = 3995. 10.7 drops to 10, and 255 − 10 =
        // 245. With maximum 255.5, 255.5 − 0 = 255.5 drops to 255.
        QTest::addColumn<double>("maxValue");
        QTest::addColumn<Values>("values");
        QTest::addColumn<Values>("inverted");
        QTest::newRow("maximum 4095") << 4095.0 << Values{0, 4095, 100.9} << Values{4095, 0, 3995};
        QTest::newRow("fractions dropped before") << 255.0 << Values{10.7} << Values{245};
        QTest::newRow("and after") << 255.5 << Values{0} << Values{255};
    }
    void invert()
    {
        QFETCH(double, maxValue);
        QFETCH(Values, values);
        QFETCH(Values, inverted);
        ZrCLUTModel model(values, maxValue);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // The invert is requested with an invalid index and the invert role. The value 0 passed is
        // not a table value.
        QVERIFY(model.setData(QModelIndex(), 0, ZrCLUTModel::LUTInvertRole));
        QCOMPARE(modelValues(model), inverted);
        // Inverting through this role emits no dataChanged. kneeModeLeavesGammaAndInvert therefore
        // checks the curve directly after an invert.
        QCOMPARE(changes.size(), 0);
    }

    // --- The file ---

    void saveRoundsHalvesAway()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("lut.xml");
        // The values 2.5 and −2.5 are written as 3 and −3, so halves round away from zero. 1.4
        // becomes 1.
        ZrCLUTItem item{"Luminance", true, {2.5, -2.5, 1.4}};
        QVERIFY(ZrCLUTSettings().SaveToFile(path, {item}));
        const QByteArray text = readFile(path);
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        QVERIFY(text.contains("name=\"Luminance\""));
        QVERIFY(text.contains("enable=\"1\""));
        // Four spaces before LUTSelector and eight before each LUTData: one indentation step per
        // nesting level.
        QVERIFY(text.contains("    <LUTSelector"));
        // One entry a line, indented by level; attributes in whatever order.
        QStringList entries;
        // The eight leading spaces are part of the prefix, so this loop also checks the
        // indentation of every entry.
        for (const QByteArray &line : text.split('\n'))
            if (line.startsWith("        <LUTData "))
                entries << QString::fromUtf8(line.trimmed());
        QCOMPARE(entries.size(), 3);
        const QStringList expected{"index=\"0\" value=\"3\"", "index=\"1\" value=\"-3\"",
                                   "index=\"2\" value=\"1\""};
        // Each attribute is checked on its own, because the order of attributes on a line is not
        // fixed.
        for (int i = 0; i < 3; ++i)
            for (const QString &attribute : expected[i].split(' '))
                QVERIFY2(entries[i].contains(attribute), qPrintable(entries[i]));
        QList<ZrCLUTItem> loaded;
        // Loading reads back the rounded values, not the ones saved.
        QVERIFY(ZrCLUTSettings().LoadFromFile(path, loaded));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].name, QString("Luminance"));
        QVERIFY(loaded[0].enable);
        QCOMPARE(loaded[0].values, (Values{3, -3, 1}));
    }

    // A second save through one document writes the first call's tables again.
    void saveAccumulates()
    {
        QTemporaryDir dir;
        ZrCLUTSettings settings;
        // Both saves use the same ZrCLUTSettings object, so b.xml holds Red as well as Blue.
        QVERIFY(settings.SaveToFile(dir.filePath("a.xml"), {ZrCLUTItem{"Red", false, {1}}}));
        QVERIFY(settings.SaveToFile(dir.filePath("b.xml"), {ZrCLUTItem{"Blue", true, {2}}}));
        QList<ZrCLUTItem> loaded;
        QVERIFY(ZrCLUTSettings().LoadFromFile(dir.filePath("b.xml"), loaded));
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded[0].name, QString("Red"));
        QCOMPARE(loaded[1].name, QString("Blue"));
    }

    void load_data()
    {
        // Each row gives the file text, the expected return value, and the names and enable flags
        // appended to the list. It also gives the values of the first table loaded.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<bool>>("enables");
        QTest::addColumn<Values>("first");
        // LUTSelector has five children: four LUTData and a comment. The table therefore has five
        // rows, and the one never filled stays 0.
        QTest::newRow("children of any kind counted")
            << lutFile("<LUTSelector name=\"L\" enable=\"1\"><LUTData index=\"0\" value=\"5\"/>"
                       "<LUTData index=\"1\" value=\"6\"/><!-- note --><LUTData index=\"2\" "
                       "value=\"7\"/><LUTData index=\"3\" value=\"8\"/></LUTSelector>\n")
            << true << QStringList{"L"} << QList<bool>{true} << Values{5, 6, 7, 8, 0};
        // Again five children, so five rows. The Other element's index 0 is read too. Index 1
        // appears twice and the later value, 3, is kept. Index 4 takes 9, and rows 2 and 3 stay 0.
        QTest::newRow("index 4 fills the comment's entry")
            << lutFile("<LUTSelector name=\"L\"><LUTData index=\"4\" value=\"9\"/><!-- x -->"
                       "<Other index=\"0\" value=\"1\"/><LUTData index=\"1\" value=\"2\"/>"
                       "<LUTData index=\"1\" value=\"3\"/></LUTSelector>\n")
            << true << QStringList{"L"} << QList<bool>{false} << Values{1, 3, 0, 0, 9};
        // Five children again. Index 7 and index −1 fall outside 0 to 4. "12.5" is not read as an
        // integer, and the entry without a value is skipped. Only index 4 gets set.
        QTest::newRow("indexes outside and unreadable values skipped")
            << lutFile("<LUTSelector name=\"L\" enable=\"0\"><LUTData index=\"7\" value=\"1\"/>"
                       "<LUTData index=\"-1\" value=\"1\"/><LUTData index=\"2\" value=\"12.5\"/>"
                       "<LUTData index=\"3\"/><LUTData index=\"4\" value=\"4\"/></LUTSelector>\n")
            << true << QStringList{"L"} << QList<bool>{false} << Values{0, 0, 0, 0, 4};
        // enable is read as a number: 2 counts as on, while the word true reads as off.
        QTest::newRow("enable 2 and the word true")
            << lutFile("<LUTSelector name=\"A\" enable=\"2\"/><LUTSelector name=\"B\" "
                       "enable=\"true\"/>\n")
            << true << QStringList{"A", "B"} << QList<bool>{true, false} << Values{};
        // A LUTSelector nested inside another element is still found, and records come in document
        // order.
        QTest::newRow("two records in document order, nested included")
            << lutFile("<LUTSelector name=\"Red\" enable=\"1\"><LUTData index=\"0\" "
                       "value=\"1\"/></LUTSelector><Group><LUTSelector name=\"Green\"/></Group>\n")
            << true << QStringList{"Red", "Green"} << QList<bool>{true, false} << Values{1};
        // A valid file with no table still loads and appends nothing.
        QTest::newRow("no table") << lutFile("") << true << QStringList{} << QList<bool>{}
                                  << Values{};
        // The root name is compared with its letter case, so LutSetting is refused.
        QTest::newRow("root in other letter case")
            << lutFile("<LUTSelector name=\"L\"/>", "LutSetting") << false << QStringList{}
            << QList<bool>{} << Values{};
        // Unclosed elements make the file malformed, so the load fails.
        QTest::newRow("not XML") << QByteArray("<LUTSetting><LUTSelector>") << false
                                 << QStringList{} << QList<bool>{} << Values{};
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, loads);
        QFETCH(QStringList, names);
        QFETCH(QList<bool>, enables);
        QFETCH(Values, first);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.xml");
        QVERIFY(writeFile(path, file));
        // The list starts with one item. Loading appends after it and never clears it, even when
        // the load fails.
        const ZrCLUTItem earlier{"earlier", true, {1}};
        QList<ZrCLUTItem> list{earlier};
        QCOMPARE(ZrCLUTSettings().LoadFromFile(path, list), loads);
        QCOMPARE(list.size(), 1 + names.size());
        QCOMPARE(list[0].name, earlier.name);
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(list[i + 1].name, names[i]);
            QCOMPARE(list[i + 1].enable, enables[i]);
        }
        // Table values are compared only for the first item loaded.
        if (!names.isEmpty())
            QCOMPARE(list[1].values, first);
    }

    void loadMissingFile()
    {
        QList<ZrCLUTItem> list;
        // A file that cannot be opened returns false and leaves the list as it was.
        QVERIFY(!ZrCLUTSettings().LoadFromFile("/nonexistent/lut.xml", list));
        QVERIFY(list.isEmpty());
    }

    // --- The curve view ---

    void viewBinds()
    {
        // The ramp runs from 0 at row 0 up to 255 at row 4095.
        ViewRig rig(ramp(4096, 255.0 / 4095), 255);
        QCOMPARE(rig.view.currentMode(), 0);
        QCOMPARE(rig.view.lutCurve()->dataCount(), 4096);
        // The knee curve starts as the straight line from (0, 0) to (last index, maximum value).
        QCOMPARE(kneePoints(rig.view), (QList<QPointF>{{0, 0}, {4095, 255}}));
        QCOMPARE(rig.plot()->xAxis->label(), QString("LUTIndex"));
        QCOMPARE(rig.plot()->yAxis->label(), QString("LUTValue"));
        QVERIFY(rig.view.lutCurve()->visible());
        QVERIFY(!rig.view.kneeCurve()->visible());
        // Mode 1 shows the knee curve and hides the table curve. Mode 0 does the reverse.
        rig.view.switchMode(1);
        QVERIFY(!rig.view.lutCurve()->visible());
        QVERIFY(rig.view.kneeCurve()->visible());
        // getData appends after what the list already holds. The leading −1 survives, and 4096
        // values follow it.
        Values data{-1};
        rig.view.getData(data);
        QCOMPARE(data.size(), 4097);
        QCOMPARE(data.first(), -1.0);
        QCOMPARE(data.last(), 255.0);
    }

    // The fixed limits hold while the table fits in them; a larger table is seen whole.
    void axisLimits_data()
    {
        // The 12-bit rows follow the table: −409.5 is −0.1 × 4095 and 4504.5 is 1.1 × 4095. For
        // 8192 rows, −0.1 × 8191 = −819.1 and 1.1 × 8191 = 9010.1.
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("maxValue");
        QTest::addColumn<QCPRange>("yLimits");
        QTest::addColumn<QCPRange>("xLimits");
        QTest::newRow("8-bit") << 4096 << 255.0 << QCPRange(-100, 300) << QCPRange(-500, 5000);
        QTest::newRow("12-bit") << 4096 << 4095.0 << QCPRange(-409.5, 4504.5)
                                << QCPRange(-500, 5000);
        QTest::newRow("long table")
            << 8192 << 255.0 << QCPRange(-100, 300) << QCPRange(-819.1, 9010.1);
    }
    void axisLimits()
    {
        QFETCH(int, rows);
        QFETCH(double, maxValue);
        QFETCH(QCPRange, yLimits);
        QFETCH(QCPRange, xLimits);
        // The ramp reaches maxValue exactly at the last row.
        ViewRig rig(ramp(rows, maxValue / (rows - 1)), maxValue);
        QCPAxis *x = rig.plot()->xAxis, *y = rig.plot()->yAxis;
        // The whole table is in sight after binding.
        QVERIFY(y->range().lower <= 0 && y->range().upper >= maxValue);
        QVERIFY(x->range().lower <= 0 && x->range().upper >= rows - 1);
        // A far larger range is asked for, so what the axis keeps shows its limits.
        y->setRange(-1e6, 1e6);
        QVERIFY(qFuzzyCompare(y->range().lower, yLimits.lower));
        QVERIFY(qFuzzyCompare(y->range().upper, yLimits.upper));
        x->setRange(-1e6, 1e6);
        QVERIFY(qFuzzyCompare(x->range().lower, xLimits.lower));
        QVERIFY(qFuzzyCompare(x->range().upper, xLimits.upper));
    }

    // Row i takes (x / M)^g M with x = floor(i (M + 1) / n), never above M.
    void gamma_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("maxValue");
        QTest::addColumn<double>("gamma");
        QTest::addColumn<QList<QPointF>>("expected"); // (row, value)
        // Worked rows for 255: row 15 gives 15 × 256 / 4096 = 0.9375, floored to 0. Row 16 gives
        // exactly 1.
        QTest::newRow("4096 / 255")
            << 4096 << 255.0 << 1.0 << QList<QPointF>{{0, 0}, {15, 0}, {16, 1}, {4095, 255}};
        QTest::newRow("4096 / 4095")
            << 4096 << 4095.0 << 1.0 << QList<QPointF>{{0, 0}, {1, 1}, {2000, 2000}, {4095, 4095}};
        // Here x = floor(i × 1001 / 4096). Row 4 gives 0.98 → 0 and row 5 gives 1.22 → 1. Row 4092
        // gives 1000.02 → 1000. Row 4095 gives 1000.75, which floors to 1000 and so stays at the
        // maximum.
        QTest::newRow("4096 / 1000")
            << 4096 << 1000.0 << 1.0
            << QList<QPointF>{{4, 0}, {5, 1}, {4091, 999}, {4092, 1000}, {4095, 1000}};
        // With 256 rows, x = floor(i × 4096 / 256) = 16 i. Row 1 gives 16 and row 255 gives 4080.
        QTest::newRow("256 / 4095") << 256 << 4095.0 << 1.0 << QList<QPointF>{{1, 16}, {255, 4080}};
        // Row 2048 gives x = 2048, and (2048 / 4095)² × 4095 = 2048² / 4095.
        QTest::newRow("gamma 2") << 4096 << 4095.0 << 2.0
                                 << QList<QPointF>{
                                        {0, 0}, {4095, 4095}, {2048, 2048.0 * 2048 / 4095}};
        // With maximum 0, x = floor(i / 16) = 0 for all 16 rows, so every row is 0.
        QTest::newRow("maximum 0") << 16 << 0.0 << 1.0 << QList<QPointF>{{0, 0}, {15, 0}};
    }
    void gamma()
    {
        QFETCH(int, rows);
        QFETCH(double, maxValue);
        QFETCH(double, gamma);
        QFETCH(QList<QPointF>, expected);
        // Every row starts at 7, so each row the test checks shows the gamma's own value.
        ViewRig rig(Values(rows, 7.0), maxValue);
        QSignalSpy changes(&rig.model, &QAbstractItemModel::dataChanged);
        rig.view.applyGamma(gamma);
        // The whole table changes with one dataChanged.
        QCOMPARE(changes.size(), 1);
        const Values values = modelValues(rig.model);
        for (const QPointF &p : expected)
            QVERIFY2(qFuzzyCompare(1 + values.at(int(p.x())), 1 + p.y()),
                     qPrintable(QString("row %1: %2").arg(p.x()).arg(values.at(int(p.x())))));
        for (double v : values)
            QVERIFY(v >= 0 && v <= maxValue);
        // The curve shows the new table.
        QCOMPARE(rig.view.lutCurve()->data()->at(rows - 1)->value, values.last());
    }

    void kneeModeLeavesGammaAndInvert()
    {
        // The identity ramp with maximum 4095 is also the gamma-1 curve, so any change would show.
        ViewRig rig(ramp(4096), 4095);
        rig.view.switchMode(1);
        rig.view.applyGamma(2.0);
        rig.view.invert();
        QCOMPARE(modelValues(rig.model), ramp(4096));
        rig.view.switchMode(0);
        // Back in manual mode, invert takes effect: row 0 holds 0 and becomes 4095.
        rig.view.invert();
        QCOMPARE(rig.model.index(0, 0).data().toDouble(), 4095.0);
        QCOMPARE(rig.view.lutCurve()->data()->at(0)->value, 4095.0);
    }

    // Control-click in knee mode: the rounded position clamped into the table.
    void kneeControlClick()
    {
        ViewRig rig(Values(4096, 0.0), 255);
        rig.view.switchMode(1);
        // The y axis now runs from −100 at one unit per pixel, so y = 299 lies above the maximum
        // of 255. x = −30 lies left of row 0.
        rig.scale(rig.plot()->yAxis, -100, 1);
        // The click is clamped to (0, 255). A new point whose x equals an existing point's x goes
        // ahead of it.
        QTest::mouseClick(rig.plot(), Qt::LeftButton, Qt::ControlModifier, rig.at(-30, 299));
        QCOMPARE(kneePoints(rig.view), (QList<QPointF>{{0, 255}, {0, 0}, {4095, 255}}));
        // The same spot again adds nothing; the same x with another y adds a point.
        QTest::mouseClick(rig.plot(), Qt::LeftButton, Qt::ControlModifier, rig.at(-30, 299));
        QCOMPARE(kneePoints(rig.view).size(), 3);
        // With x starting at 1000 and 0.5 per pixel, 1200 lands exactly. The point at y 150, added
        // after the one at 100, goes ahead of it.
        rig.scale(rig.plot()->xAxis, 1000, 0.5);
        QTest::mouseClick(rig.plot(), Qt::LeftButton, Qt::ControlModifier, rig.at(1200, 100));
        QTest::mouseClick(rig.plot(), Qt::LeftButton, Qt::ControlModifier, rig.at(1200, 150));
        QCOMPARE(kneePoints(rig.view),
                 (QList<QPointF>{{0, 255}, {0, 0}, {1200, 150}, {1200, 100}, {4095, 255}}));
    }

    // The table follows the knee polyline; the last row takes the last point's value.
    void kneeInterpolation()
    {
        ViewRig rig(Values(4096, 7.0), 255);
        rig.view.switchMode(1);
        QSignalSpy changes(&rig.model, &QAbstractItemModel::dataChanged);
        // A knee point added through the menu's dialog. The table is then recomputed from the
        // polyline in one step.
        rig.addKnee(2048, 128);
        QCOMPARE(kneePoints(rig.view), (QList<QPointF>{{0, 0}, {2048, 128}, {4095, 255}}));
        QCOMPARE(changes.size(), 1);
        const Values values = modelValues(rig.model);
        QCOMPARE(values.at(0), 0.0);
        // Row 1024 gives 0 + 1024 × 128 / 2048 = 64. Row 3072 gives 128 + 1024 × 127 / 2047 ≈
        // 191.53, which rounds to 192.
        QCOMPARE(values.at(1024), 64.0);
        QCOMPARE(values.at(2048), 128.0);
        QCOMPARE(values.at(3072), std::round(128 + 1024 * 127.0 / 2047));
        QCOMPARE(values.at(4095), 255.0);
    }

    void addPointDialog()
    {
        ViewRig rig(Values(4096, 0.0), 255);
        rig.view.switchMode(1);
        QMenu *menu = rig.contextMenu();
        QVERIFY(menu);
        // The menu has two actions. Remove is disabled while no knee point is selected.
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QString("Add Point..."));
        QCOMPARE(menu->actions().at(1)->text(), QString("Remove Selected Point"));
        QVERIFY(!menu->actions().at(1)->isEnabled());
        QPoint range;
        // Records the spin box maxima: 4095 is the last row and 255 the maximum value. Rejecting
        // the dialog must add no point.
        DialogAnswerer::instance().answer([&range](QWidget *dialog) {
            auto *x = dialog->findChild<QSpinBox *>("spinX");
            auto *y = dialog->findChild<QSpinBox *>("spinY");
            range = QPoint(x->maximum(), y->maximum());
            QCOMPARE(dialog->windowTitle(), QString("Add Point"));
            static_cast<QDialog *>(dialog)->reject();
        });
        menu->actions().at(0)->trigger();
        delete menu;
        QCOMPARE(range, QPoint(4095, 255));
        QCOMPARE(kneePoints(rig.view).size(), 2);

        // No menu in manual mode.
        rig.view.switchMode(0);
        // The earlier menu was deleted, so a null result here means that manual mode opened no
        // menu.
        QVERIFY(!rig.contextMenu());
    }

    // A drag starts within 15.0 table positions of the selected inner point, measured
    // on the x axis whatever the pixels.
    void dragTolerance_data()
    {
        // With 0.5 per pixel on x, an offset of 15.0 is 30 pixels and 15.5 is 31.
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("drags");
        QTest::newRow("15.0 right") << 15.0 << true;
        QTest::newRow("15.0 left") << -15.0 << true;
        QTest::newRow("15.5") << 15.5 << false;
    }
    void dragTolerance()
    {
        QFETCH(double, offset);
        QFETCH(bool, drags);
        ViewRig rig(Values(4096, 0.0), 255);
        rig.view.switchMode(1);
        rig.addKnee(1000, 100);
        // x starts at 900 and y at 0, both at 0.5 per pixel. (1000 ± 15, 100) and (1100, 50) are
        // then whole pixels.
        rig.scale(rig.plot()->xAxis, 900, 0.5);
        rig.scale(rig.plot()->yAxis, 0, 0.5);
        // Index 1 is the inner point (1000, 100). The end points are indexes 0 and 2.
        rig.select(1);
        rig.drag(rig.at(1000 + offset, 100), rig.at(1100, 50));
        QCOMPARE(kneePoints(rig.view).at(1), drags ? QPointF(1100, 50) : QPointF(1000, 100));
        QCOMPARE(rig.model.index(1100, 0).data().toDouble(),
                 drags ? 50.0 : std::round(100.0 + 100 * 155.0 / 3095));
    }

    // A dragged point stays strictly between its neighbours; end points do not move.
    void dragBounds_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<double>("toX");
        QTest::addColumn<QList<QPointF>>("points");
        const QList<QPointF> start{{0, 0}, {1000, 100}, {2000, 200}, {4095, 255}};
        // The point moves to the release position (1500, 50).
        QTest::newRow("inside") << 1 << 1500.0
                                << QList<QPointF>{{0, 0}, {1500, 50}, {2000, 200}, {4095, 255}};
        // Past the right neighbour, onto either neighbour, or onto the last point's x, the drop is
        // refused and the points stay as they were.
        QTest::newRow("past the right neighbour") << 1 << 2100.0 << start;
        QTest::newRow("onto the right neighbour") << 1 << 2000.0 << start;
        QTest::newRow("onto the left neighbour") << 1 << 0.0 << start;
        QTest::newRow("at the last index") << 2 << 4095.0 << start;
        // Index 0 is an end point, and it does not move.
        QTest::newRow("end point") << 0 << 500.0 << start;
    }
    void dragBounds()
    {
        QFETCH(int, selected);
        QFETCH(double, toX);
        QFETCH(QList<QPointF>, points);
        ViewRig rig(Values(4096, 0.0), 255);
        rig.view.switchMode(1);
        rig.addKnee(1000, 100);
        rig.addKnee(2000, 200);
        // x runs from −100 at 5 per pixel, so the whole table fits, and every point used is a
        // whole pixel.
        rig.scale(rig.plot()->xAxis, -100, 5);
        rig.scale(rig.plot()->yAxis, 0, 0.5);
        rig.select(selected);
        const QPointF from = kneePoints(rig.view).at(selected);
        rig.drag(rig.at(from.x(), from.y()), rig.at(toX, 50));
        QCOMPARE(kneePoints(rig.view), points);
        // The table follows the points in their order.
        const Values values = modelValues(rig.model);
        for (int i = 0; i + 1 < points.size(); ++i) {
            // The middle row of each segment is checked. For example, the segment from (0, 0) to
            // (1500, 50) gives row 750 = 25.
            const int row = int((points[i].x() + points[i + 1].x()) / 2);
            const double a =
                (points[i + 1].y() - points[i].y()) / (points[i + 1].x() - points[i].x());
            QCOMPARE(values.at(row), std::round(points[i].y() + a * (row - points[i].x())));
        }
    }

    // Delete removes the selected point itself, also when another shares its x.
    void deleteKey_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<QPointF>>("points");
        // Index 2 is (1000, 100) and index 1 is (1000, 200). Each deletes only itself, and the end
        // points at indexes 0 and 3 stay.
        QTest::newRow("second of one x") << 2 << QList<QPointF>{{0, 0}, {1000, 200}, {4095, 255}};
        QTest::newRow("first of one x") << 1 << QList<QPointF>{{0, 0}, {1000, 100}, {4095, 255}};
        QTest::newRow("first point")
            << 0 << QList<QPointF>{{0, 0}, {1000, 200}, {1000, 100}, {4095, 255}};
        QTest::newRow("last point")
            << 3 << QList<QPointF>{{0, 0}, {1000, 200}, {1000, 100}, {4095, 255}};
    }
    void deleteKey()
    {
        QFETCH(int, selected);
        QFETCH(QList<QPointF>, points);
        ViewRig rig(Values(4096, 0.0), 255);
        rig.view.switchMode(1);
        rig.addKnee(1000, 100);
        // The second point at x 1000 goes ahead of the first, as in kneeControlClick.
        rig.addKnee(1000, 200);
        QCOMPARE(kneePoints(rig.view),
                 (QList<QPointF>{{0, 0}, {1000, 200}, {1000, 100}, {4095, 255}}));
        rig.select(selected);
        // The key only reaches the plot once it has focus.
        rig.plot()->setFocus();
        QTest::keyClick(rig.plot(), Qt::Key_Delete);
        QCOMPARE(kneePoints(rig.view), points);
        // Row 1500 lies on the last segment, which ends at (4095, 255). After deleting (1000,
        // 100), it gives 200 + 500 × 55 / 3095 ≈ 208.9 → 209.
        QCOMPARE(rig.model.index(1500, 0).data().toDouble(),
                 std::round(points.at(points.size() - 2).y()
                            + (1500 - 1000) * (255 - points.at(points.size() - 2).y()) / 3095));
    }

    void removeThroughMenu()
    {
        ViewRig rig(Values(4096, 0.0), 255);
        rig.view.switchMode(1);
        rig.addKnee(1000, 100);
        rig.select(1);
        QMenu *menu = rig.contextMenu();
        QVERIFY(menu);
        // Remove is enabled once a knee point is selected.
        QVERIFY(menu->actions().at(1)->isEnabled());
        menu->actions().at(1)->trigger();
        delete menu;
        QCOMPARE(kneePoints(rig.view), (QList<QPointF>{{0, 0}, {4095, 255}}));
        // With only the end points left, row 1000 is back on the straight line: 1000 × 255 / 4095
        // ≈ 62.3 → 62.
        QCOMPARE(rig.model.index(1000, 0).data().toDouble(), std::round(1000 * 255.0 / 4095));
    }

    // A Control-click in manual mode writes the pointer's value into the row under it.
    void manualControlClick()
    {
        ViewRig rig(Values(4096, 0.0), 255);
        // x starts at 90 with 0.125 per pixel, so 99.875 is exactly pixel 79. y at 0.25 per pixel
        // makes 20.25 exact.
        rig.scale(rig.plot()->xAxis, 90, 0.125);
        rig.scale(rig.plot()->yAxis, 0, 0.25);
        QSignalSpy changes(&rig.model, &QAbstractItemModel::dataChanged);
        QTest::mouseClick(rig.plot(), Qt::LeftButton, Qt::ControlModifier, rig.at(99.875, 20.25));
        const Values values = modelValues(rig.model);
        // The row is the whole part of x, 99. The value is stored unrounded.
        QCOMPARE(values.at(99), 20.25);
        QCOMPARE(values.count(0.0), 4095);
        QCOMPARE(changes.size(), 1);
        // The single dataChanged covers only row 99.
        QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 99);
        QCOMPARE(rig.view.lutCurve()->data()->at(99)->value, 20.25);
        // Above the maximum: the maximum.
        rig.scale(rig.plot()->yAxis, 200, 0.25);
        QTest::mouseClick(rig.plot(), Qt::LeftButton, Qt::ControlModifier, rig.at(95.0, 290));
        QCOMPARE(rig.model.index(95, 0).data().toDouble(), 255.0);
    }

    void shiftDraw_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // In each row, first is the lower end rounded up minus one, but not below 0. Last is the
        // upper end rounded down plus one. For example, 10.5 alone gives rows 10 to 11.
        QTest::newRow("10 to 20") << 10.0 << 20.0 << 9 << 21;
        QTest::newRow("backwards, fractions") << 20.5 << 10.5 << 10 << 21;
        QTest::newRow("one spot") << 10.5 << 10.5 << 10 << 11;
        QTest::newRow("from the start") << 0.0 << 2.0 << 0 << 3;
    }
    void shiftDraw()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, first);
        QFETCH(int, last);
        ViewRig rig(Values(4096, 0.0), 255);
        // Both axes are at 0.5 per pixel, so the .5 positions are exact.
        rig.scale(rig.plot()->xAxis, -5, 0.5);
        rig.scale(rig.plot()->yAxis, 0, 0.5);
        QSignalSpy changes(&rig.model, &QAbstractItemModel::dataChanged);
        // The y of the press does not matter. Every row drawn takes the move's y, 42.5.
        QTest::mousePress(rig.plot(), Qt::LeftButton, Qt::ShiftModifier, rig.at(from, 10));
        const QPoint end = rig.at(to, 42.5);
        QMouseEvent move(QEvent::MouseMove, end, rig.plot()->mapToGlobal(end), Qt::NoButton,
                         Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(rig.plot(), &move);
        QTest::mouseRelease(rig.plot(), Qt::LeftButton, Qt::ShiftModifier, end);
        const Values values = modelValues(rig.model);
        // Only the first 40 rows are checked, and every drawn range lies inside them.
        for (int row = 0; row < 40; ++row)
            QCOMPARE(values.at(row), row >= first && row <= last ? 42.5 : 0.0);
        QCOMPARE(changes.size(), 1);
        // One dataChanged spans first to last.
        QCOMPARE(changes.at(0).at(0).toModelIndex().row(), first);
        QCOMPARE(changes.at(0).at(1).toModelIndex().row(), last);
        // Released: moving on draws nothing.
        QApplication::sendEvent(rig.plot(), &move);
        QCOMPARE(changes.size(), 1);
    }

    // --- The editor ---

    // Without a camera nothing can be read: no table, no mode, and nothing to write.
    void editorWithoutCamera()
    {
        // A manager built on a null handle, so nothing can be read from a camera.
        ZrCFeatureManager remote(nullptr);
        ZrCLUTWidget window(&remote, "cam1");
        QCOMPARE(window.windowTitle(), QString("LUT Editor(cam1)"));
        QVERIFY(window.isWindow());
        QVERIFY(window.testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!window.lutModel());
        QCOMPARE(child<QComboBox>(window, "cmbLUTSelector")->count(), 0);
        QVERIFY(child<QComboBox>(window, "cmbLUTSelector")->isEnabled());
        QVERIFY(!child<QRadioButton>(window, "rbManual")->isChecked());
        QVERIFY(!child<QRadioButton>(window, "rbKnee")->isChecked());
        QVERIFY(child<QLabel>(window, "lblControlHint")->text().isEmpty());
        // Apply and Invert do nothing without a table. Invert still switches to manual mode first.
        child<QPushButton>(window, "btnSaveLUTSettings")->click();
        child<QPushButton>(window, "btnInvert")->click();
        QVERIFY(child<QRadioButton>(window, "rbManual")->isChecked());
        // A good file loads, then the import stops without a table and without a box.
        QTemporaryDir dir;
        const QString path = dir.filePath("lut.xml");
        QVERIFY(ZrCLUTSettings().SaveToFile(path, {ZrCLUTItem{"Luminance", true, {1, 2}}}));
        // The file's enable flag is on, yet the checkbox stays off, and no message box appears.
        DialogAnswerer::instance().answerFileDialog(path);
        child<QPushButton>(window, "btnImport")->click();
        QCOMPARE(DialogAnswerer::instance().messages(), QStringList());
        QVERIFY(!child<QCheckBox>(window, "chkEnable")->isChecked());
    }

    void editorReadsTable()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        // Row i gets (i × 7) mod 4096. For example, row 600 holds 4200 − 4096 = 104.
        EditorRig rig(MonoCam, [](const SimCamera &camera) {
            return writeTable(camera, "Luminance", [](int i) { return (i * 7) % 4096; });
        });
        QVERIFY(rig.prepared);
        ZrCLUTWidget &window = rig.window;
        QVERIFY(window.lutModel());
        QCOMPARE(window.lutModel()->rowCount(), 4096);
        // The maximum value comes from the camera: 4095.
        QCOMPARE(window.lutModel()->headerData(0, Qt::Vertical, ZrCLUTModel::LUTMaxValueRole),
                 QVariant(4095.0));
        const Values values = modelValues(*window.lutModel());
        for (int i = 0; i < 4096; ++i)
            QCOMPARE(values.at(i), double((i * 7) % 4096));
        QCOMPARE(child<QComboBox>(window, "cmbLUTSelector")->currentText(), QString("Luminance"));
        QVERIFY(child<QRadioButton>(window, "rbManual")->isChecked());
        QCOMPARE(window.lutView()->currentMode(), 0);
        // The hint text follows the mode: Control-click help in manual mode, Delete-key help in
        // knee mode.
        QVERIFY(child<QLabel>(window, "lblControlHint")->text().contains("Ctrl + Left click: "));
        child<QRadioButton>(window, "rbKnee")->setChecked(true);
        QCOMPARE(window.lutView()->currentMode(), 1);
        QVERIFY(child<QLabel>(window, "lblControlHint")->text().contains("Delete key: "));
        // Invert switches back to manual mode first.
        child<QPushButton>(window, "btnInvert")->click();
        QCOMPARE(window.lutView()->currentMode(), 0);
        // Row 1 held 7, so it becomes 4095 − 7 = 4088.
        QCOMPARE(window.lutModel()->index(1, 0).data().toDouble(), 4095.0 - 7);
        // Reset gives the gamma 1 curve and puts the box back without a second curve.
        child<QDoubleSpinBox>(window, "spinGamma")->setValue(2.0);
        // Changing the gamma box applies its curve at once: row 2048 becomes 2048² / 4095.
        QCOMPARE(window.lutModel()->index(2048, 0).data().toDouble(), 2048.0 * 2048 / 4095);
        child<QPushButton>(window, "btnReset")->click();
        QCOMPARE(child<QDoubleSpinBox>(window, "spinGamma")->value(), 1.0);
        // Reset sets gamma 1. With 4096 rows and maximum 4095, x = floor(i × 4096 / 4096) = i,
        // which is the identity ramp.
        QCOMPARE(modelValues(*window.lutModel()), ramp(4096));
        // The gamma box taking the focus replaces a hand-made table with its curve.
        window.lutModel()->setData(window.lutModel()->index(10, 0), 4000.0);
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(child<QDoubleSpinBox>(window, "spinGamma"), &focusIn);
        QCOMPARE(window.lutModel()->index(10, 0).data().toDouble(), 10.0);
        // LUMIVEX_KEEP_WINDOWS_OPEN=seconds shows the editor for a screenshot.
        if (const int seconds = qEnvironmentVariableIntValue("LUMIVEX_KEEP_WINDOWS_OPEN")) {
            // The variable gives seconds. Unset or 0 skips the wait.
            window.show();
            QTest::qWait(seconds * 1000);
        }
    }

    // Rows go back to the indexes they were read from.
    void incrementTwo()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        // A copy of the simulated producers whose camera steps LUT indexes by 2.
        SimProducers::Copy copy("GEV",
                                "[interface IF]\n[camera CAM]\ninterface = IF\n"
                                "lut-index-increment = 2\n");
        QVERIFY(copy.ok());
        EditorRig rig(
            "CAM",
            [](const SimCamera &camera) {
                // Only even indexes are written, with 4095 − i/2. Row r, at index 2r, holds 4095 −
                // r. For example, row 2047 at index 4094 holds 2048.
                for (int i = 0; i < 4096; i += 2)
                    if (camera.setInteger("LUTIndex", i)
                        || camera.setInteger("LUTValue", 4095 - i / 2))
                        return false;
                return true;
            },
            copy.dir());
        QVERIFY(rig.prepared);
        SimCamera &camera = rig.camera;
        ZrCLUTWidget &window = rig.window;
        QVERIFY(window.lutModel());
        // One row for each even index gives 2048 rows.
        QCOMPARE(window.lutModel()->rowCount(), 2048);
        QCOMPARE(window.lutModel()->index(2047, 0).data().toDouble(), 4095.0 - 2047);

        // Inverting gives 4095 − (4095 − r) = r. The journal is cleared so that only Apply's
        // writes are counted.
        child<QPushButton>(window, "btnInvert")->click();
        camera.control.journalClear();
        child<QPushButton>(window, "btnSaveLUTSettings")->click();
        QCOMPARE(DialogAnswerer::instance().messages(), QStringList());
        QList<qulonglong> indexes, values;
        // Apply must write row r back at index 2r with value r.
        for (int r = 0; r < 2048; ++r) {
            indexes << qulonglong(2 * r);
            values << qulonglong(r);
        }
        QCOMPARE(writtenValues(camera, "LUTIndexReg"), indexes);
        QCOMPARE(writtenValues(camera, "LUTValueReg"), values);
        // Index 4094, row 2047, reads back the 2047 that Apply wrote.
        QCOMPARE(camera.setInteger("LUTIndex", 4094), ZR_ERR_SUCCESS);
        QCOMPARE(camera.integer("LUTValue"), 2047LL);
    }

    // One entry that cannot be read leaves the editor without a table: the rows after it
    // would otherwise move up and Apply would write them one entry off.
    void unreadableEntry()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        EditorRig rig(MonoCam, [](const SimCamera &camera) {
            // Only the failure is arranged here. The editor's own reads, made when the window is
            // built afterwards, meet it.
            return camera.control.failCall("GCReadPort", -1010, 600, 1) == 0;
        });
        QVERIFY(rig.prepared);
        SimCamera &camera = rig.camera;
        ZrCLUTWidget &window = rig.window;
        // There is no model, the curve is empty, no mode is chosen and the hint is blank.
        QVERIFY(!window.lutModel());
        QVERIFY(window.lutView()->lutCurve()->data()->isEmpty());
        QVERIFY(!child<QRadioButton>(window, "rbManual")->isChecked());
        QVERIFY(child<QLabel>(window, "lblControlHint")->text().isEmpty());
        camera.control.journalClear();
        // With no table, neither Apply nor Enable writes to the index or enable registers.
        child<QPushButton>(window, "btnSaveLUTSettings")->click();
        child<QCheckBox>(window, "chkEnable")->click();
        QCOMPARE(writtenValues(camera, "LUTIndexReg"), QList<qulonglong>());
        QCOMPARE(writtenValues(camera, "LUTEnableReg"), QList<qulonglong>());
    }

    // The choice of table writes the camera's selector and shows that table.
    void selectorChoice()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        EditorRig rig("SIM-GEV-0002", [](const SimCamera &camera) {
            // Green is written first, then Red. The selector is left on Red, so Red is the table
            // the editor opens with.
            return writeTable(camera, "Green", [](int i) { return 4095 - i; })
                && writeTable(camera, "Red", [](int i) { return i / 2; });
        });
        QVERIFY(rig.prepared);
        SimCamera &camera = rig.camera;
        ZrCLUTWidget &window = rig.window;
        auto *combo = child<QComboBox>(window, "cmbLUTSelector");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentText(), QString("Red"));
        // Red row 4095 holds 4095 / 2 in integer division: 2047.
        QCOMPARE(window.lutModel()->index(4095, 0).data().toDouble(), 2047.0);
        // Knee mode is chosen first, to show that a new table puts the editor back in manual mode.
        child<QRadioButton>(window, "rbKnee")->setChecked(true);

        combo->setCurrentIndex(combo->findText("Green"));
        QCOMPARE(camera.entry("LUTSelector"), QByteArray("Green"));
        QVERIFY(window.lutModel());
        Values green;
        for (int i = 0; i < 4096; ++i)
            green << 4095.0 - i;
        QCOMPARE(modelValues(*window.lutModel()), green);
        QCOMPARE(window.lutView()->lutCurve()->data()->at(0)->value, 4095.0);
        QVERIFY(child<QRadioButton>(window, "rbManual")->isChecked());
        QCOMPARE(window.lutView()->currentMode(), 0);

        // A refused selector write puts the choice back and keeps the table.
        QCOMPARE(camera.control.failCall("GCWritePort", -1001, 0, 1), 0);
        combo->setCurrentIndex(combo->findText("Blue"));
        QCOMPARE(combo->currentText(), QString("Green"));
        QCOMPARE(camera.entry("LUTSelector"), QByteArray("Green"));
        QCOMPARE(modelValues(*window.lutModel()), green);
    }

    // Invert, Apply and Enable in the editor invert the camera's live image.
    void liveImageInverted()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        EditorRig rig(MonoCam, [](const SimCamera &camera) {
            // A 64 × 48 Mono8 image with the test pattern off, and the identity table in
            // Luminance.
            return camera.setInteger("Width", ImageWidth) == 0
                && camera.setInteger("Height", ImageHeight) == 0
                && ZrFeatureSetValueEnum(camera.remote, camera.feature("PixelFormat"), "Mono8",
                                         false)
                == 0
                && ZrFeatureSetValueEnum(camera.remote, camera.feature("TestPattern"), "Off", false)
                == 0
                && writeTable(camera, "Luminance", [](int i) { return i; });
        });
        QVERIFY(rig.prepared);
        SimCamera &camera = rig.camera;
        ZrCFeatureManager &remote = rig.remote;
        ZrCLUTWidget &window = rig.window;
        QVERIFY(window.lutModel());
        auto *enable = child<QCheckBox>(window, "chkEnable");
        // Enable starts unchecked, so the first frame is taken without the table.
        QVERIFY(!enable->isChecked());

        const Frame first = grabFrame(camera);
        // Invert, then Apply to write the inverted table, then Enable. The middle frame is taken
        // while the inverted table is enabled.
        child<QPushButton>(window, "btnInvert")->click();
        child<QPushButton>(window, "btnSaveLUTSettings")->click();
        QCOMPARE(DialogAnswerer::instance().messages(), QStringList());
        enable->click();
        QVERIFY(lutEnabled(remote));
        const Frame inverted = grabFrame(camera);
        enable->click();
        QVERIFY(!lutEnabled(remote));
        const Frame last = grabFrame(camera);
        QVERIFY2(first.ok(), qPrintable(first.failure));
        QVERIFY2(inverted.ok(), qPrintable(inverted.failure));
        QVERIFY2(last.ok(), qPrintable(last.failure));
        QCOMPARE(inverted.pixels.size(), ImageWidth * ImageHeight);

        // Rows the moving element crosses differ between the plain frames; the rest is still.
        int checked = 0, dark = 0, bright = 0;
        for (int y = 0; y < ImageHeight; ++y) {
            bool still = true;
            for (int x = 0; x < ImageWidth && still; ++x)
                still = std::abs(first.at(x, y) - last.at(x, y)) <= 6;
            if (!still)
                continue;
            for (int x = 0; x < ImageWidth; ++x) {
                const int plain = first.at(x, y);
                // An inverted pixel may miss 255 − plain by up to 4.
                QVERIFY2(std::abs(inverted.at(x, y) - (255 - plain)) <= 4,
                         qPrintable(QString("%1,%2: %3 became %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(plain)
                                        .arg(inverted.at(x, y))));
                ++checked;
                dark += plain < 100;
                bright += plain > 155;
            }
        }
        // At least 2304 of the 3072 pixels must be checked. Both dark and bright pixels must
        // appear, so the inversion is not judged on mid-grey alone.
        QVERIFY(checked >= ImageWidth * ImageHeight * 3 / 4);
        QVERIFY(dark > 0 && bright > 0);
    }

    // Entries the camera refuses are counted and reported; a refused Enable goes back.
    void refusedWrites()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        // The default rig: the mono camera with no preparation.
        EditorRig rig;
        QVERIFY(rig.prepared);
        SimCamera &camera = rig.camera;
        ZrCFeatureManager &remote = rig.remote;
        ZrCLUTWidget &window = rig.window;
        QVERIFY(window.lutModel());
        // Three port writes fail, and Apply reports them as 3 of the 4096 entries.
        QCOMPARE(camera.control.failCall("GCWritePort", -1001, 0, 3), 0);
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(window, "btnSaveLUTSettings")->click();
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{"Apply LUT Settings: 3 of 4096 LUT entries were refused by the "
                             "camera."});

        auto *enable = child<QCheckBox>(window, "chkEnable");
        // One write fails. The Enable click that meets it leaves the box unchecked and the camera
        // off. The next click succeeds.
        QCOMPARE(camera.control.failCall("GCWritePort", -1001, 0, 1), 0);
        enable->click();
        QVERIFY(!enable->isChecked());
        QVERIFY(!lutEnabled(remote));
        enable->click();
        QVERIFY(enable->isChecked());
        QVERIFY(lutEnabled(remote));
    }

    void exportImport_data()
    {
        QTest::addColumn<QString>("typed"); // the file is table.xml either way
        QTest::newRow("with extension") << "table.xml";
        QTest::newRow("without extension") << "table";
    }
    void exportImport()
    {
        QFETCH(QString, typed);
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        EditorRig rig;
        QVERIFY(rig.prepared);
        SimCamera &camera = rig.camera;
        ZrCLUTWidget &window = rig.window;
        QVERIFY(window.lutModel());
        // Gamma 0.5 gives fractional values, so the rounding done by export and import shows.
        child<QDoubleSpinBox>(window, "spinGamma")->setValue(0.5);
        const Values original = modelValues(*window.lutModel());
        QTemporaryDir dir;
        const QString path = dir.filePath("table.xml");
        DialogAnswerer &answerer = DialogAnswerer::instance();
        // The typed name may lack .xml. The file written is table.xml either way.
        answerer.answerFileDialog(dir.filePath(typed));
        answerer.answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(window, "btnExport")->click();
        QCOMPARE(answerer.messages(), QStringList{"Export Settings: Export Successful!"});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"table.xml"});
        // A successful export stores its folder.
        QCOMPARE(ZrCSettings::getInstance().Get("Directory", "LutSettingsFileDir", QVariant()),
                 QVariant(dir.path()));
        QList<ZrCLUTItem> saved;
        QVERIFY(ZrCLUTSettings().LoadFromFile(path, saved));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].name, QString("Luminance"));
        QCOMPARE(saved[0].values.size(), 4096);

        // Back from the file: the values as the file rounded them, the camera untouched.
        child<QPushButton>(window, "btnInvert")->click();
        camera.control.journalClear();
        const QString elsewhere = QDir::tempPath();
        // A different folder is stored first. The import must not replace it.
        ZrCSettings::getInstance().Set("Directory", "LutSettingsFileDir", elsewhere);
        answerer.clear();
        answerer.answerFileDialog(path);
        answerer.answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(window, "btnImport")->click();
        QCOMPARE(answerer.messages(), QStringList{"Import Settings: Import Successful!"});
        const Values imported = modelValues(*window.lutModel());
        // Each value comes back rounded, as the file stored it.
        for (int i = 0; i < 4096; ++i)
            QCOMPARE(imported.at(i), std::round(original.at(i)));
        QCOMPARE(window.lutView()->lutCurve()->data()->at(4095)->value, imported.last());
        // No LUTValue register writes: importing changes only the editor's table.
        QCOMPARE(writtenValues(camera, "LUTValueReg"), QList<qulonglong>());
        QCOMPARE(ZrCSettings::getInstance().Get("Directory", "LutSettingsFileDir", QVariant()),
                 QVariant(elsewhere));

        // A save that fails part-way keeps the previous file, and still stores its folder.
        QVERIFY(writeFile(path, "previous\n"));
        answerer.clear();
        answerer.answerFileDialog(path);
        // Yes answers the replace question, and Ok closes the failure message that follows.
        answerer.answerMessageBox(QMessageBox::Yes); // replace the file
        answerer.answerMessageBox(QMessageBox::Ok);
        {
            // The limit is 1024 bytes, which a 4096-entry file exceeds. The inner scope lifts the
            // limit before the checks below.
            FileSizeLimit limit(1024);
            child<QPushButton>(window, "btnExport")->click();
        }
        QCOMPARE(
            answerer.messages(),
            (QStringList{"Export Settings: table.xml already exists.\nDo you want to replace it?",
                         "Export Settings: Export Failed!"}));
        // The failed export leaves the earlier content in place.
        QCOMPARE(readFile(path), QByteArray("previous\n"));
        QCOMPARE(ZrCSettings::getInstance().Get("Directory", "LutSettingsFileDir", QVariant()),
                 QVariant(dir.path()));
    }

    // A file's first table replaces the rows it has; one the camera cannot hold, or no
    // table at all, is refused whole.
    void importFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("imports");
        QTest::addColumn<Values>("head"); // rows 0 to 11 afterwards
        QTest::addColumn<bool>("enabled");
        // Ten entries: indexes 0 to 9 with values 100 to 109.
        QByteArray ten;
        for (int i = 0; i < 10; ++i)
            ten += "<LUTData index=\"" + QByteArray::number(i) + "\" value=\""
                + QByteArray::number(100 + i) + "\"/>";
        Values tenHead{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 10, 11};
        // Only the first record, named Other, is used, even though the second is named Luminance.
        // Rows 10 and 11 keep their identity values, and enable 1 checks the box.
        QTest::newRow("ten entries, first record only")
            << lutFile("<LUTSelector name=\"Other\" enable=\"1\">" + ten
                       + "</LUTSelector><LUTSelector name=\"Luminance\"/>")
            << true << tenHead << true;
        // A value of −2147483648 makes the whole import fail, and the table stays as it was.
        QTest::newRow("lowest integer")
            << lutFile("<LUTSelector name=\"L\" enable=\"1\"><LUTData index=\"0\" "
                       "value=\"-2147483648\"/></LUTSelector>")
            << false << ramp(12) << false;
        // 4096 is above the camera's maximum of 4095. The import is refused whole, including the
        // ten valid entries.
        QTest::newRow("above the maximum")
            << lutFile("<LUTSelector name=\"L\" enable=\"1\">" + ten
                       + "<LUTData index=\"10\" value=\"4096\"/></LUTSelector>")
            << false << ramp(12) << false;
        QTest::newRow("no table") << lutFile("") << false << ramp(12) << false;
        QTest::newRow("another root")
            << lutFile("<LUTSelector name=\"L\"/>", "LUT") << false << ramp(12) << false;
    }
    void importFiles()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        QFETCH(QByteArray, file);
        QFETCH(bool, imports);
        QFETCH(Values, head);
        QFETCH(bool, enabled);
        EditorRig rig(MonoCam, [](const SimCamera &camera) {
            // The identity table, so every row that is not imported reads back its own index.
            return writeTable(camera, "Luminance", [](int i) { return i; });
        });
        QVERIFY(rig.prepared);
        ZrCFeatureManager &remote = rig.remote;
        ZrCLUTWidget &window = rig.window;
        QVERIFY(window.lutModel());
        // Knee mode is chosen before importing, so the test can check that mode and knee points
        // survive it.
        child<QRadioButton>(window, "rbKnee")->setChecked(true);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.xml");
        QVERIFY(writeFile(path, file));
        DialogAnswerer::instance().answerFileDialog(path);
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        child<QPushButton>(window, "btnImport")->click();
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{imports ? "Import Settings: Import Successful!"
                                     : "Import Settings: Import Failed!"});
        QCOMPARE(modelValues(*window.lutModel()).mid(0, 12), head);
        // Row 4095 lies beyond every file's entries and keeps 4095.
        QCOMPARE(window.lutModel()->index(4095, 0).data().toDouble(), 4095.0);
        QCOMPARE(child<QCheckBox>(window, "chkEnable")->isChecked(), enabled);
        // The checkbox follows the file, but the camera's LUTEnable is not written.
        QVERIFY(!lutEnabled(remote));
        // The mode and the knee points stay.
        QCOMPARE(window.lutView()->currentMode(), 1);
        QCOMPARE(kneePoints(*window.lutView()), (QList<QPointF>{{0, 0}, {4095, 4095}}));
    }
};

LUMIVEX_TEST_MAIN(TestLut)
#include "tst_lut.moc"
