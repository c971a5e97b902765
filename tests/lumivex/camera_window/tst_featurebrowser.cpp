// The feature browser over the remote device of a simulated GigE Vision camera: the
// tree model built from the SDK's walk, its values and writes, and re-reads.
#include "viewercamera.h"
#include "zrccamera.h"
#include "zrccameramanager.h"
#include "zrcfeaturemanager.h"

#include "acquisition/zrcacqengine.h"
#include "acquisition/zrccameradatastream.h"
#include "dialoganswerer.h"
#include "features/zrcfeaturetreedelegate.h"
#include "features/zrcfeaturetreemodel.h"
#include "features/zrcfeaturetreewidget.h"
#include "features/zrcpropertywidget.h"
#include "zrchexlineedit.h"
#include "zrcsettings.h"
#include "zrcsliderbox.h"

#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Depth-first search over column 0, matched by FeatureNameRole rather than display text. Each row
// is tested before its own children, and a row's subtree is searched before the next sibling, so
// with duplicate names the first one in that order wins. An invalid parent starts at the top
// level; no match gives an invalid index.
QModelIndex findIndex(const QAbstractItemModel &model, const QString &name,
                      const QModelIndex &parent = QModelIndex())
{
    // rowCount is asked again for each parent, so the search works on any QAbstractItemModel,
    // including the tree widget's model reached through its view.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        if (child.data(ZrCFeatureTreeModel::FeatureNameRole).toString() == name)
            return child;
        // The recursion runs even for leaf rows; a row with no children has rowCount 0, so that
        // call returns an invalid index at once.
        const QModelIndex found = findIndex(model, name, child);
        if (found.isValid())
            return found;
    }
    // Callers tell "not found" apart by isValid(); the hidden-feature checks depend on this
    // invalid index.
    return QModelIndex();
}

// Feature rows keep the name in column 0 and the value in column 1, so the value cell is the name
// row's sibling in column 1.
QModelIndex valueIndex(const QAbstractItemModel &model, const QString &name)
{
    const QModelIndex index = findIndex(model, name);
    // Stepping to the sibling only for a valid index keeps a missing name as an invalid index,
    // which the tests then reject with QVERIFY(value.isValid()).
    return index.isValid() ? index.siblingAtColumn(1) : QModelIndex();
}

// A one-cell model that hands the delegate a made-up record.
struct RecordCell {
    // Column 1 gets the record under FeatureDataRole, the same place the delegate finds it in the
    // feature tree, so editors can be built from hand-made records without a camera.
    explicit RecordCell(const ZrCFeatureData &data)
    {
        // The column count is set before the row is added so that index(0, 1) exists; the items in
        // both columns are empty.
        model.setColumnCount(2);
        model.appendRow({new QStandardItem, new QStandardItem});
        // The index is kept so that createEditor, setEditorData and setModelData all work on the
        // same cell.
        index = model.index(0, 1);
        // QStandardItemModel keeps any role, so the record comes back whole from data(index,
        // FeatureDataRole).
        model.setData(index, QVariant::fromValue(data), ZrCFeatureTreeModel::FeatureDataRole);
    }
    // Members are built in declaration order, so the model exists before the index that points
    // into it.
    QStandardItemModel model;
    QModelIndex index;
};

// Only the fields the float editor and value text read are filled: type, a fixed name, precision,
// range, increment and unit. The unit defaults to an empty string, which gives no unit.
ZrCFeatureData floatRecord(double value, int precision, double minimum, double maximum,
                           double increment, const char *unit = "")
{
    ZrCFeatureData data;
    data.info.interfaceType = ZR_FEATURE_FLOAT;
    // qstrncpy copies at most size - 1 bytes and always ends the buffer with a terminator, so a
    // long name or unit is cut short and cannot overrun.
    qstrncpy(data.info.name, "SomeFloat", sizeof data.info.name);
    data.info.precision = precision;
    data.info.floatMin = minimum;
    data.info.floatMax = maximum;
    data.info.floatInc = increment;
    qstrncpy(data.info.unit, unit, sizeof data.info.unit);
    // The value goes into the record's QVariant as a double; the editor tests compare what the
    // editor shows against this same number.
    data.value = value;
    return data;
}

// Integer counterpart of floatRecord: range and increment are given as 64-bit numbers so the rows
// can push them past what a 32-bit spin box can hold.
ZrCFeatureData integerRecord(qint64 value, qint64 minimum, qint64 maximum, qint64 increment)
{
    ZrCFeatureData data;
    data.info.interfaceType = ZR_FEATURE_INTEGER;
    qstrncpy(data.info.name, "SomeInteger", sizeof data.info.name);
    data.info.representation = 7;
    data.info.intMin = minimum;
    data.info.intMax = maximum;
    data.info.intInc = increment;
    // Stored as qint64, so values such as 1 << 40 stay exact when the delegate reads them back.
    data.value = value;
    return data;
}

// The remote device's tree as the feature browser shows it, every branch expanded.
struct ShownTree {
    // Built at visibility level 2, the one that shows the most features, and not read-only, so
    // every value cell that can be edited is editable.
    explicit ShownTree(ZrCFeatureManager *manager) : model(manager, 2, false)
    {
        // The delegate is set before the model, so every editor the view opens comes from the
        // feature delegate.
        view.setItemDelegate(delegate);
        view.setModel(&model);
        // Every branch is expanded so that any feature row has a visual rect, which the click and
        // key tests need.
        view.expandAll();
        view.show();
    }
    // Members are destroyed in reverse order, so the view, along with the delegate it owns, goes
    // before the model it shows.
    ZrCFeatureTreeModel model;
    QTreeView view;
    // This initializer runs after the view is built, since it is declared after it. The view is
    // the delegate's parent and deletes it.
    ZrCFeatureTreeDelegate *delegate = new ZrCFeatureTreeDelegate(&view);
};

} // namespace

// A single camera is opened once in initTestCase and shared by every test. Tests write features
// and often leave them changed, so each test first sets the values it depends on. The simulator's
// journal is the record of register writes; tests clear it right before the step they measure.
class TestFeatureBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZrCCameraManager> manager;
    // Handle to the simulated GEV producer. Tests read its journal with journalText() and reset it
    // with journalClear().
    SimProducers::Control control;
    ZrCCamera *camera = nullptr;
    ZrCFeatureManager *remote = nullptr;
    // Key of the opened camera, kept so cleanupTestCase can close it through the manager.
    QString key;

    // Port writes the simulated camera saw since the journal was last cleared.
    QStringList portWrites() const
    {
        // The journal is split on newlines and only GCWritePort lines are kept. An empty journal
        // splits into one empty line, which is dropped, so no writes gives an empty list.
        QStringList writes;
        for (const QString &line :
             QString::fromUtf8(control.journalText()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("GCWritePort")))
                writes << line;
        return writes;
    }
    // QVERIFY inside a helper records the failure but returns only from the helper, so the calling
    // test keeps running after a failed write.
    void set(const char *name, const QVariant &value) { QVERIFY(remote->SetValue(name, value)); }
    // Runs the event loop until what is queued now, and what that queues in turn, has run:
    // a write that comes a turn late is in the journal then.
    static bool settled()
    {
        // The inner zero timer is posted only when the outer one runs. So done turns true only
        // after everything queued before the outer timer, and whatever that queued, has run.
        bool done = false;
        QTimer::singleShot(0, qApp,
                           [&done] { QTimer::singleShot(0, qApp, [&done] { done = true; }); });
        // qWaitFor keeps the event loop running until done is true or its default timeout runs
        // out; it returns false on timeout, and callers check that with QVERIFY.
        return QTest::qWaitFor([&done] { return done; });
    }

private slots:
    // Order matters: the SDK comes up first, then the simulator control, the system index, the
    // manager, the camera found by serial number and opened with control access, and finally its
    // remote device manager. A failed step ends the whole test case.
    void initTestCase()
    {
        // Value texts are built from the default locale, so the expected strings with '.' as
        // decimal point need the US English locale; floatText switches it and sets it back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(initSdk());
        control = SimProducers::control("GEV");
        QVERIFY(control.ok());
        const int index = systemIndex("GEV");
        QVERIFY(index >= 0);
        // Converted to unsigned only after the index was checked to be non-negative.
        manager.reset(new ZrCCameraManager(unsigned(index)));
        const ZrCCameraInfo info = findCamera(*manager, QStringLiteral("SIM-GEV-0001"));
        // A camera that is not found comes back with a null system, and then nothing later can
        // run.
        QVERIFY(info.system);
        key = ZrCCameraKey(info);
        // Access mode control allows writes, which most tests make.
        camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        QVERIFY(camera);
        remote = camera->remoteDeviceFeatureManager;
        QVERIFY(remote);
    }
    // The camera is closed by its key before the manager goes away, and the SDK is shut down last,
    // after every object that uses it. The manager may be null if initTestCase failed early.
    void cleanupTestCase()
    {
        if (manager)
            manager->CloseCamera(key);
        manager.reset();
        ZrLibClose();
    }

    // --- The tree model ---

    void treeFollowsVisibilityAndLevels_data()
    {
        // Levels 0, 1 and 2 are the Beginner, Expert and Guru rows below.
        QTest::addColumn<int>("visibility");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("beginnerChildParent");
        // These four features must stay out of the tree at every level, so they are added to each
        // row's hidden list.
        const QStringList never = {"TestInvisible", "TestUnavailable", "TestHiddenRoot",
                                   "TestHiddenFeature"};
        // At Beginner level the Guru-only category is dropped, and its Beginner child moves under
        // TestBeginner, the last row kept before it.
        QTest::newRow("beginner")
            << 0 << QStringList{"TestBeginner", "TestNestedInteger", "TestBeginnerChild"}
            << (QStringList{"TestExpert", "TestGuru", "TestGuruCategory"} + never)
            << "TestBeginner";
        // At Expert level the last row kept before the dropped category is TestExpert, so the
        // child goes there.
        QTest::newRow("expert") << 1
                                << QStringList{"TestBeginner", "TestExpert", "TestBeginnerChild"}
                                << (QStringList{"TestGuru", "TestGuruCategory"} + never)
                                << "TestExpert";
        // At Guru level the category itself is shown, so its child stays under it.
        QTest::newRow("guru") << 2
                              << QStringList{"TestBeginner", "TestExpert", "TestGuru",
                                             "TestGuruCategory", "TestBeginnerChild"}
                              << never << "TestGuruCategory";
    }
    // The Guru-only category's Beginner child goes where the level rule puts it when
    // the category is dropped: under the last feature kept before it.
    void treeFollowsVisibilityAndLevels()
    {
        QFETCH(int, visibility);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QString, beginnerChildParent);
        // The third argument is false, so the model is not read-only.
        ZrCFeatureTreeModel model(remote, visibility, false);
        // The tester watches the model for as long as it lives and reports any inconsistency in
        // its rows, parents or signals as a test failure.
        QAbstractItemModelTester tester(&model);
        QVERIFY(model.rowCount() > 0);
        for (const QString &name : shown)
            QVERIFY2(findIndex(model, name).isValid(), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(!findIndex(model, name).isValid(), qPrintable(name));
        // Where this child ends up is the row's fourth column; an invalid child would give an
        // empty parent name and fail the compare.
        const QModelIndex child = findIndex(model, QStringLiteral("TestBeginnerChild"));
        QCOMPARE(child.parent().data(ZrCFeatureTreeModel::FeatureNameRole).toString(),
                 beginnerChildParent);
        // Nested categories keep their depth; the root category is never a row.
        const QModelIndex nested = findIndex(model, QStringLiteral("TestNestedInteger"));
        // The nested integer sits directly under TestNestedLevel3, and TestNested is three parents
        // up, so the levels in between keep their depth rather than being flattened.
        QCOMPARE(nested.parent().data(ZrCFeatureTreeModel::FeatureNameRole).toString(),
                 QString("TestNestedLevel3"));
        QCOMPARE(
            nested.parent().parent().parent().data(ZrCFeatureTreeModel::FeatureNameRole).toString(),
            QString("TestNested"));
        // The root category is never a row; its children are the top-level rows.
        QVERIFY(!findIndex(model, QStringLiteral("Root")).isValid());
        const QModelIndex control = findIndex(model, QStringLiteral("TestControl"));
        // A category row's name is in bold.
        QCOMPARE(control.data(Qt::FontRole).value<QFont>().weight(), QFont::Bold);
        // A category has no value, so its value cell returns no display text and no font.
        QVERIFY(!control.siblingAtColumn(1).data(Qt::DisplayRole).isValid());
        QVERIFY(!control.siblingAtColumn(1).data(Qt::FontRole).isValid());
    }

    // An invalid "written" means nothing is written first and the camera's current value is shown.
    // An invalid "text" means the cell has no display value.
    void valueText_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("text");
        QTest::newRow("integer") << QByteArray("TestInteger") << QVariant(48) << QVariant("48");
        QTest::newRow("integer 64")
            << QByteArray("TestInteger64") << QVariant(qint64(-1099511627776))
            << QVariant("-1099511627776");
        // Hexadecimal features are shown as 0x followed by upper-case digits: 31 becomes "0x1F".
        QTest::newRow("hexadecimal") << QByteArray("TestHex") << QVariant(31) << QVariant("0x1F");
        QTest::newRow("ipv4") << QByteArray("TestIPv4Address") << QVariant(qint64(0xC0A80001))
                              << QVariant("192.168.0.1");
        // A MAC integer is shown as six dash-separated upper-case hex bytes.
        QTest::newRow("mac") << QByteArray("TestMACAddress") << QVariant(qint64(0x001A2B3C4D5E))
                             << QVariant("00-1A-2B-3C-4D-5E");
        // This row is checked against a pattern, not the text given here; the test handles it
        // separately.
        QTest::newRow("mac override")
            << QByteArray("GevMACAddress") << QVariant() << QVariant("00-0C-DF-00-00-01");
        QTest::newRow("boolean on")
            << QByteArray("TestBoolean") << QVariant(true) << QVariant("On");
        // The fixed form shows three decimals and the unit after a blank.
        QTest::newRow("float fixed")
            << QByteArray("TestFloatFixed") << QVariant(-999.5) << QVariant("-999.500 mm");
        // The scientific form shows a two-decimal mantissa, an upper-case E and a signed two-digit
        // exponent: 0.00123 gives "1.23E-03".
        QTest::newRow("float scientific")
            << QByteArray("TestFloatScientific") << QVariant(0.00123) << QVariant("1.23E-03 s");
        QTest::newRow("string") << QByteArray("TestString") << QVariant("hello")
                                << QVariant("hello");
        QTest::newRow("enumeration")
            << QByteArray("TestEnumeration") << QVariant(1) << QVariant("Beta");
        // An enumeration whose value matches no entry shows an empty string.
        QTest::newRow("enumeration without entry")
            << QByteArray("TestEnumOrphan") << QVariant() << QVariant("");
        QTest::newRow("command") << QByteArray("TestCommand") << QVariant()
                                 << QVariant("(command)");
        // A register has no text form, so its display data is an invalid QVariant.
        QTest::newRow("register") << QByteArray("TestRegister") << QVariant() << QVariant();
    }
    void valueText()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, written);
        QFETCH(QVariant, text);
        if (written.isValid())
            set(name.constData(), written);
        // The model is built after the write, so it shows the value just written.
        ZrCFeatureTreeModel model(remote, 2, false);
        const QModelIndex value = valueIndex(model, QString::fromLatin1(name));
        QVERIFY(value.isValid());
        // This row's name makes no text prediction, so only the value's form is checked and the
        // tooltip check is skipped.
        if (QByteArray(QTest::currentDataTag()) == "mac override") {
            // The camera reports no representation: the embedded override gives the MAC form.
            ZrCFeatureData raw;
            QVERIFY(remote->GetData(name.constData(), raw));
            QVERIFY(raw.info.representation != 6);
            QVERIFY(QRegularExpression("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")
                        .match(value.data().toString())
                        .hasMatch());
            return;
        }
        // QVariant compare: an empty expected string and an invalid expected value are different
        // results here.
        QCOMPARE(value.data(), text);
        // Every value tooltip ends with a line giving the feature's GenICam name, followed by a
        // newline.
        const QString tooltip = value.data(Qt::ToolTipRole).toString();
        QVERIFY2(
            tooltip.endsWith(QStringLiteral("\nGenICam Name: ") + QString::fromLatin1(name) + "\n"),
            qPrintable(tooltip));
    }

    // Floats in the default locale's notation, without its group separators, the
    // blank before the unit kept when there is none.
    void floatText_data()
    {
        // Notation is 1 for fixed and 0 for general, as the row names show; the precision limits
        // the digits.
        QTest::addColumn<int>("notation");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        // Fixed with precision 2 pads 1234567.5 to "1234567.50", with no group separators.
        QTest::newRow("fixed") << 1 << 2 << "us"
                               << "1234567.50 us";
        // General form drops the trailing zero, and with no unit the blank before it is still
        // there: "1234567.5 ".
        QTest::newRow("general, no unit") << 0 << 8 << ""
                                          << "1234567.5 ";
    }
    // The record is built by hand and the static ValueText is called, so no model or camera is
    // involved.
    void floatText()
    {
        QFETCH(int, notation);
        QFETCH(int, precision);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        ZrCFeatureData data;
        data.info.interfaceType = ZR_FEATURE_FLOAT;
        data.info.notation = uint8_t(notation);
        data.info.precision = precision;
        qstrncpy(data.info.unit, unit.toUtf8().constData(), sizeof data.info.unit);
        data.value = 1234567.5;
        QCOMPARE(ZrCFeatureTreeModel::ValueText(data).toString(), text);
        const QLocale german(QLocale::German, QLocale::Germany);
        // German uses ',' as decimal point and '.' as group separator. The expected text swaps
        // only the decimal point, so a group separator in the output would fail the compare.
        QLocale::setDefault(german);
        const QString grouped = ZrCFeatureTreeModel::ValueText(data).toString();
        // US English is set back before the compare, so a failing QCOMPARE cannot leave German as
        // the default for later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A copy is made because replace changes the string it is called on.
        QCOMPARE(grouped, QString(text).replace('.', ','));
    }

    void flagsFollowLockAndAccess_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("flags");
        // 35 is Qt's ItemIsSelectable | ItemIsEditable | ItemIsEnabled.
        QTest::newRow("integer") << "TestInteger" << false << 35;
        // 51 adds ItemIsUserCheckable to those, because Booleans are toggled by a check box.
        QTest::newRow("boolean") << "TestBoolean" << false << 51;
        // A locked feature keeps only ItemIsSelectable, so it is neither enabled nor editable.
        QTest::newRow("locked") << "TestLocked" << false << 1;
        QTest::newRow("read-only integer") << "TestInteger" << true << 1;
        // Read-only: 17 is ItemIsSelectable | ItemIsUserCheckable. The box is still drawn, but the
        // cell is neither enabled nor editable.
        QTest::newRow("read-only boolean") << "TestBoolean" << true << 17;
    }
    void flagsFollowLockAndAccess()
    {
        QFETCH(QString, name);
        QFETCH(bool, readOnly);
        QFETCH(int, flags);
        ZrCFeatureTreeModel model(remote, 2, readOnly);
        QCOMPARE(int(model.flags(valueIndex(model, name))), flags);
        // Name cells are always 33, ItemIsSelectable | ItemIsEnabled, whatever the value cell's
        // flags.
        QCOMPARE(int(model.flags(findIndex(model, name))), 33);
    }

    // Writing what the cell holds reaches no register; a command runs only for true.
    void setDataWritesOnlyChanges()
    {
        set("TestInteger", 48);
        // Built after TestInteger holds 48, so the cell starts equal to what is written next.
        ZrCFeatureTreeModel model(remote, 2, false);
        QAbstractItemModelTester tester(&model);
        QSignalSpy commands(&model, &ZrCFeatureTreeModel::commandFeatureClicked);
        const QModelIndex integer = valueIndex(model, QStringLiteral("TestInteger"));
        const QModelIndex command = valueIndex(model, QStringLiteral("TestCommand"));
        // Cleared after the set above, so only writes made through the model are counted.
        control.journalClear();
        // Writing the value the cell already holds succeeds but reaches no register.
        QVERIFY(model.setData(integer, qint64(48)));
        // A command given false counts as handled but runs nothing.
        QVERIFY(model.setData(command, false));
        // A check state on a non-Boolean cell is refused.
        QVERIFY(!model.setData(integer, qint64(52), Qt::CheckStateRole));
        QCOMPARE(portWrites(), QStringList());
        // A different value makes exactly one port write, and the cell then shows it.
        QVERIFY(model.setData(integer, qint64(52)));
        QCOMPARE(portWrites().size(), 1);
        QCOMPARE(integer.data().toString(), QString("52"));
        // True on a command cell emits commandFeatureClicked once.
        QVERIFY(model.setData(command, true));
        QCOMPARE(commands.size(), 1);
        const QModelIndex boolean = valueIndex(model, QStringLiteral("TestBoolean"));
        // The toggle goes from the Boolean's current state, so the test does not depend on what
        // earlier tests left.
        const bool was = boolean.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        QVERIFY(model.setData(boolean, was ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
        QVariant now;
        QVERIFY(remote->GetValue("TestBoolean", now, false, true));
        QCOMPARE(now.toBool(), !was);
    }

    // An invalidation re-reads the whole record: value, range and lock follow the camera.
    void invalidationRereadsRecord()
    {
        set("TLParamsLocked", 0);
        set("OffsetX", 0);
        // The starting width is kept so the camera can be put back after the test.
        QVariant fullWidth;
        QVERIFY(remote->GetValue("Width", fullWidth));
        set("Width", 320);
        ZrCFeatureTreeModel model(remote, 2, false);
        QAbstractItemModelTester tester(&model);
        const QModelIndex width = valueIndex(model, QStringLiteral("Width"));
        // The maximum width is read from the record the model holds, not from the camera.
        const qint64 maxBefore =
            width.data(ZrCFeatureTreeModel::FeatureDataRole).value<ZrCFeatureData>().info.intMax;
        QVERIFY(model.flags(width) & Qt::ItemIsEditable);
        // The spy starts here, so only changes from the invalidation below are counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        set("OffsetX", 64);
        set("TLParamsLocked", 1);
        // The manager's signal is emitted by hand, as if the camera had reported Width as changed.
        emit remote->featureInvalidated(QStringLiteral("Width"));
        const ZrCFeatureData after =
            width.data(ZrCFeatureTreeModel::FeatureDataRole).value<ZrCFeatureData>();
        // With OffsetX at 64 the camera's Width maximum drops by 64, and the re-read record shows
        // it.
        QCOMPARE(after.info.intMax, maxBefore - 64);
        // TLParamsLocked at 1 locks Width, and the re-read takes away the editable flag.
        QVERIFY(!(model.flags(width) & Qt::ItemIsEditable));
        // The whole re-read is announced with a single dataChanged.
        QCOMPARE(changed.size(), 1);
        set("TLParamsLocked", 0);
        set("OffsetX", 0);
        set("Width", fullWidth);
        // A changed value is shown; an unknown name changes nothing.
        set("TestInteger", 100);
        // The slot is called directly; it re-reads TestInteger, so the cell shows 100.
        model.OnFeatureInvalidated(QStringLiteral("TestInteger"));
        QCOMPARE(valueIndex(model, QStringLiteral("TestInteger")).data().toString(),
                 QString("100"));
        // A name that is in no row must be ignored without a crash; nothing is checked afterwards.
        model.OnFeatureInvalidated(QStringLiteral("NoSuchFeature"));
    }

    // --- The editors ---

    void snapToIncrement_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("increment");
        QTest::addColumn<qint64>("snapped");
        // The 64-bit extremes check that value - minimum cannot overflow.
        const qint64 low = std::numeric_limits<qint64>::min();
        const qint64 high = std::numeric_limits<qint64>::max();
        // Grid 0, 4, 8…: 5 is 1.25 steps from the minimum and rounds down to 4.
        QTest::newRow("down") << qint64(5) << qint64(0) << qint64(1000) << qint64(4) << qint64(4);
        // 6 is exactly 1.5 steps, and the tie rounds up to 8.
        QTest::newRow("halfway up")
            << qint64(6) << qint64(0) << qint64(1000) << qint64(4) << qint64(8);
        QTest::newRow("up") << qint64(7) << qint64(0) << qint64(1000) << qint64(4) << qint64(8);
        // The grid starts at the minimum: 3, 7, 11, 15, 19…; 20 - 3 = 17, which is 4.25 steps, so
        // 3 + 16 = 19.
        QTest::newRow("from an odd minimum")
            << qint64(20) << qint64(3) << qint64(1000) << qint64(4) << qint64(19);
        // A zero or negative increment is treated as 1, so every integer is on the grid and the
        // value stays.
        QTest::newRow("increment 0 counts as 1")
            << qint64(7) << qint64(0) << qint64(10) << qint64(0) << qint64(7);
        QTest::newRow("negative increment counts as 1")
            << qint64(7) << qint64(0) << qint64(10) << qint64(-4) << qint64(7);
        // Measured from the lowest qint64, 5 is far past any 32-bit span; with step 1 or 2 the
        // value stays as it is.
        QTest::newRow("minimum at the 64-bit limit")
            << qint64(5) << low << high << qint64(1) << qint64(5);
        QTest::newRow("minimum at the limit, step 2")
            << qint64(6) << low << high << qint64(2) << qint64(6);
        // Rounding 999 gives 1000, which is above the maximum, so the next grid point below it,
        // 996, is used.
        QTest::newRow("not above the maximum")
            << qint64(999) << qint64(0) << qint64(999) << qint64(4) << qint64(996);
        // A value below the minimum is clamped to the minimum.
        QTest::newRow("below the minimum")
            << qint64(-5) << qint64(0) << qint64(100) << qint64(4) << qint64(0);
        // The highest qint64 stays as it is even though the span from the lowest is the full
        // 64-bit range.
        QTest::newRow("top of the range") << high << low << high << qint64(1) << high;
    }
    void snapToIncrement()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(qint64, increment);
        QFETCH(qint64, snapped);
        QCOMPARE(ZrCFeatureTreeDelegate::SnapToIncrement(value, minimum, maximum, increment),
                 snapped);
    }

    // Loading a value keeps it whole and commits nothing; the float editor shows the
    // feature's precision, the integer step is never below 1, wide ranges are typed.
    void editorsLoadWithoutCommit_data()
    {
        QTest::addColumn<QVariant>("record");
        QTest::addColumn<QString>("editorClass");
        QTest::addColumn<QVariant>("shown");
        QTest::addColumn<int>("step");
        // Precision 3 shows all three decimals of 5.678; step is checked only for integer slider
        // boxes.
        QTest::newRow("float 5.678") << QVariant::fromValue(floatRecord(5.678, 3, 0, 100, 0))
                                     << "ZrCDoubleSliderBox" << QVariant(5.678) << 0;
        // Precision 6 keeps 0.0004 from being rounded to zero in the editor.
        QTest::newRow("float 0.0004") << QVariant::fromValue(floatRecord(0.0004, 6, 0, 1, 0))
                                      << "ZrCDoubleSliderBox" << QVariant(0.0004) << 0;
        QTest::newRow("integer, increment 0") << QVariant::fromValue(integerRecord(7, 0, 100, 0))
                                              << "ZrCSliderBox" << QVariant(7) << 1;
        // An increment of 2^32 does not fit the spin box's int step, so the step falls back to 1.
        QTest::newRow("integer, increment past 32 bits")
            << QVariant::fromValue(integerRecord(7, 0, 100, qint64(1) << 32)) << "ZrCSliderBox"
            << QVariant(7) << 1;
        // A value or range past 32 bits is given a QLineEdit holding the decimal text instead of a
        // slider box.
        QTest::newRow("integer beyond 32 bits")
            << QVariant::fromValue(integerRecord(qint64(1) << 40, 0, qint64(1) << 41, 1))
            << "QLineEdit" << QVariant(QString::number(qint64(1) << 40)) << 0;
        // A minimum at the lowest qint64 cannot be a spin box bound, so this range is also typed
        // in a line edit.
        QTest::newRow("integer without minimum")
            << QVariant::fromValue(integerRecord(-5, std::numeric_limits<qint64>::min(), 100, 1))
            << "QLineEdit" << QVariant("-5") << 0;
    }
    void editorsLoadWithoutCommit()
    {
        QFETCH(QVariant, record);
        QFETCH(QString, editorClass);
        QFETCH(QVariant, shown);
        QFETCH(int, step);
        RecordCell cell(record.value<ZrCFeatureData>());
        // A delegate with no view: createEditor and the data calls are run directly.
        ZrCFeatureTreeDelegate delegate;
        QSignalSpy commits(&delegate, &QAbstractItemDelegate::commitData);
        QWidget parent;
        // The unique_ptr deletes the editor before parent is destroyed, because it is declared
        // later. Deleting a child takes it out of its parent's children, so it is deleted only
        // once.
        std::unique_ptr<QWidget> editor(
            delegate.createEditor(&parent, QStyleOptionViewItem(), cell.index));
        QVERIFY(editor);
        QCOMPARE(QString(editor->metaObject()->className()), editorClass);
        // Loading must not emit commitData; a commit at load would write the shown value back.
        delegate.setEditorData(editor.get(), cell.index);
        QCOMPARE(commits.size(), 0);
        if (auto *box = qobject_cast<ZrCDoubleSliderBox *>(editor.get()))
            QCOMPARE(box->value(), shown.toDouble());
        if (auto *box = qobject_cast<ZrCSliderBox *>(editor.get())) {
            QCOMPARE(box->value(), shown.toInt());
            // The slider box holds a QSpinBox, and its single step is the increment clamped as the
            // rows show.
            QCOMPARE(editor->findChild<QSpinBox *>()->singleStep(), step);
        }
        if (auto *edit = qobject_cast<QLineEdit *>(editor.get()))
            QCOMPARE(edit->text(), shown.toString());
        // Committing what was loaded hands nothing to the model.
        const QVariant before = cell.model.data(cell.index, Qt::EditRole);
        QSignalSpy writes(&cell.model, &QAbstractItemModel::dataChanged);
        // Handing back the editor as loaded must leave the model unchanged, so no dataChanged is
        // emitted.
        delegate.setModelData(editor.get(), &cell.model, cell.index);
        QCOMPARE(writes.size(), 0);
    }

    // Every editor type, opened in a tree view and left as the user would: no write
    // reaches the camera.
    void editorOpenedAndLeftWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QString>("editorClass");
        QTest::newRow("integer") << QByteArray("TestInteger") << QVariant(48) << "ZrCSliderBox";
        // 2^36 is past 32 bits, so this cell gets a line edit and not a slider box.
        QTest::newRow("integer 64")
            << QByteArray("TestInteger64") << QVariant(qint64(1) << 36) << "QLineEdit";
        // 0xFFFFFFF0 is above the highest int, which puts the hex editor past the int range.
        QTest::newRow("hexadecimal")
            << QByteArray("TestHex") << QVariant(qint64(0xFFFFFFF0)) << "ZrCHexIntLineEdit";
        QTest::newRow("ipv4") << QByteArray("TestIPv4Address") << QVariant(qint64(0xC0A80001))
                              << "QLineEdit";
        QTest::newRow("mac") << QByteArray("TestMACAddress") << QVariant(qint64(0x001A2B3C4D5E))
                             << "QLineEdit";
        // Values whose editor text could round show whether opening and leaving changes the stored
        // float.
        QTest::newRow("float 5.678")
            << QByteArray("TestFloat") << QVariant(5.678) << "ZrCDoubleSliderBox";
        QTest::newRow("float 0.0004")
            << QByteArray("TestFloat") << QVariant(0.0004) << "ZrCDoubleSliderBox";
        QTest::newRow("float fixed")
            << QByteArray("TestFloatFixed") << QVariant(-12.3456) << "ZrCDoubleSliderBox";
        QTest::newRow("string") << QByteArray("TestString") << QVariant("hello") << "QLineEdit";
        QTest::newRow("enumeration") << QByteArray("TestEnumeration") << QVariant(2) << "QComboBox";
        QTest::newRow("command") << QByteArray("TestCommand") << QVariant() << "QPushButton";
    }
    // The tree is built after the write, so the editor loads the value just set.
    void editorOpenedAndLeftWritesNothing()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, written);
        QFETCH(QString, editorClass);
        if (written.isValid())
            set(name.constData(), written);
        ShownTree tree(remote);
        // The view has to be on screen before an editor opened in it can take part in focus
        // changes.
        QVERIFY(QTest::qWaitForWindowExposed(&tree.view));
        const QModelIndex value = valueIndex(tree.model, QString::fromLatin1(name));
        QVERIFY(value.isValid());
        // Cleared after building the tree, so only writes from opening and leaving the editor are
        // counted.
        control.journalClear();
        tree.view.setCurrentIndex(value);
        tree.view.edit(value);
        // After edit(), indexWidget returns the editor the view opened for that cell, or null if
        // none.
        QWidget *editor = tree.view.indexWidget(value);
        QVERIFY(editor);
        QCOMPARE(QString(editor->metaObject()->className()), editorClass);
        // Events posted while the editor opened are run first, so the leave below happens after
        // the editor is fully set up.
        QApplication::processEvents();
        // Leaving: the editor commits as on a focus loss, then closes.
        emit tree.delegate->commitData(editor);
        emit tree.delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        QApplication::processEvents();
        QCOMPARE(portWrites(), QStringList());
        QVariant now;
        if (written.isValid()) {
            QVERIFY(remote->GetValue(name.constData(), now, false, true));
            // For floats the read-back must equal what was written exactly, so no rounded editor
            // value reached the camera.
            if (written.metaType().id() == QMetaType::Double)
                QCOMPARE(now.toDouble(), written.toDouble());
        }
    }

    // What the user typed reaches the camera once, snapped to the feature's grid;
    // text that is no number is refused and the value stays.
    void editorCommits_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("writes");
        // TestInteger's expected values follow a grid of 4 from 0: 5 gives 4, 6 and 7 give 8.
        QTest::newRow("integer 5 to 4")
            << QByteArray("TestInteger") << QVariant(5) << QVariant(4) << 1;
        QTest::newRow("integer 6 to 8")
            << QByteArray("TestInteger") << QVariant(6) << QVariant(8) << 1;
        QTest::newRow("integer 7 to 8")
            << QByteArray("TestInteger") << QVariant(7) << QVariant(8) << 1;
        QTest::newRow("integer 64") << QByteArray("TestInteger64") << QVariant("-1099511627775")
                                    << QVariant(qint64(-1099511627775)) << 1;
        // Text past the qint64 range is refused: no write, and the value stays at the 7 set at the
        // start.
        QTest::newRow("integer 64 beyond 64 bits")
            << QByteArray("TestInteger64") << QVariant("9999999999999999999") << QVariant(qint64(7))
            << 0;
        QTest::newRow("hexadecimal 0x1F")
            << QByteArray("TestHex") << QVariant("0x1F") << QVariant(31) << 1;
        // Without 0x the hex editor reads the text as decimal, so "31" and "0x1F" both store 31.
        QTest::newRow("hexadecimal 31")
            << QByteArray("TestHex") << QVariant("31") << QVariant(31) << 1;
        QTest::newRow("hexadecimal beyond 64 bits")
            << QByteArray("TestHex") << QVariant("99999999999999999999") << QVariant(7) << 0;
        QTest::newRow("ipv4") << QByteArray("TestIPv4Address") << QVariant("10.0.0.7")
                              << QVariant(0x0A000007) << 1;
        QTest::newRow("mac") << QByteArray("TestMACAddress") << QVariant("00-1A-2B-3C-4D-5F")
                             << QVariant(qint64(0x001A2B3C4D5F)) << 1;
        QTest::newRow("float") << QByteArray("TestFloat") << QVariant(12.5) << QVariant(12.5) << 1;
        QTest::newRow("string") << QByteArray("TestString") << QVariant("typed")
                                << QVariant("typed") << 1;
        // Input is the combo index; what the camera stores is that entry's value, 30 for index 2.
        QTest::newRow("enumeration")
            << QByteArray("TestEnumeration") << QVariant(2) << QVariant(30) << 1;
    }
    void editorCommits()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, input);
        QFETCH(QVariant, stored);
        QFETCH(int, writes);
        // Starting values: "before" for the string, 0 for the enumeration and the grid integer, 7
        // otherwise. So every input differs from the start, and refused text leaves 7 behind.
        const bool isEnum = name == "TestEnumeration";
        const bool onGrid = name == "TestInteger";
        set(name.constData(),
            name == "TestString"   ? QVariant("before")
                : isEnum || onGrid ? QVariant(0)
                                   : QVariant(7));
        ShownTree tree(remote);
        const QModelIndex value = valueIndex(tree.model, QString::fromLatin1(name));
        // The view is not shown; edit() still makes an editor that indexWidget returns.
        tree.view.edit(value);
        QWidget *editor = tree.view.indexWidget(value);
        QVERIFY(editor);
        // Cleared after the editor opened, so only the commit made by the input is counted.
        control.journalClear();
        if (auto *box = qobject_cast<ZrCSliderBox *>(editor)) {
            // The slider box commits as soon as its value changes, so no key press is needed.
            box->setValue(input.toInt()); // commits on the change
        } else if (auto *box = qobject_cast<ZrCDoubleSliderBox *>(editor)) {
            box->setValue(input.toDouble());
        } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setCurrentIndex(input.toInt());
            combo->setCurrentIndex(input.toInt()); // the same entry again writes nothing
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            // Line edits commit on Return, which is what sends the text to the delegate.
            edit->setText(input.toString());
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QApplication::processEvents();
        // The counted port writes catch a second write as well as a missing one.
        QCOMPARE(portWrites().size(), writes);
        QVariant now;
        QVERIFY(remote->GetValue(name.constData(), now, false, true));
        // The comparison follows the stored value's type; every other type is compared as a 64-bit
        // integer.
        if (stored.metaType().id() == QMetaType::QString)
            QCOMPARE(now.toString(), stored.toString());
        else if (stored.metaType().id() == QMetaType::Double)
            QCOMPARE(now.toDouble(), stored.toDouble());
        else
            QCOMPARE(now.toLongLong(), stored.toLongLong());
    }

    // A float in exponent notation: its editor holds the value to its significant digits
    // and takes typed exponents; opening and leaving it writes nothing.
    void scientificFloatEditor_data()
    {
        QTest::addColumn<QString>("typed"); // empty: opened and left
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("writes");
        // An empty typed string means the editor is opened and left, and 0.00025 stays untouched.
        QTest::newRow("opened and left") << QString() << 0.00025 << 0;
        QTest::newRow("3e-4") << QStringLiteral("3e-4") << 0.0003 << 1;
        QTest::newRow("2.5E-5") << QStringLiteral("2.5E-5") << 2.5e-5 << 1;
        // Nine significant digits typed in exponent form must reach the camera without rounding.
        QTest::newRow("1.23456789e-7")
            << QStringLiteral("1.23456789e-7") << 1.23456789e-7 << 1;
    }
    void scientificFloatEditor()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(int, writes);
        set("TestFloatScientific", 0.00025);
        ShownTree tree(remote);
        QVERIFY(QTest::qWaitForWindowExposed(&tree.view));
        const QModelIndex value = valueIndex(tree.model, QStringLiteral("TestFloatScientific"));
        QVERIFY(value.isValid());
        // Two mantissa decimals and a two-digit exponent, with the unit after a blank.
        QCOMPARE(value.data().toString(), QStringLiteral("2.50E-04 s"));
        control.journalClear();
        tree.view.setCurrentIndex(value);
        tree.view.edit(value);
        QWidget *editor = tree.view.indexWidget(value);
        QVERIFY(editor);
        // The spin box inside the editor gets the typed keys and shows the text checked below.
        auto *spin = editor->findChild<QDoubleSpinBox *>();
        QVERIFY(spin);
        QCOMPARE(spin->value(), 0.00025);
        // cleanText is the text without prefix or suffix, and here it is in exponent form, not a
        // fixed-point rounding.
        QCOMPARE(spin->cleanText(), QStringLiteral("2.50E-04"));
        if (!typed.isEmpty()) {
            spin->setFocus();
            // Everything is selected first, so the typed text replaces the loaded value instead of
            // being added to it.
            spin->selectAll();
            QTest::keyClicks(spin, typed);
            QTest::keyClick(spin, Qt::Key_Return);
        }
        QApplication::processEvents();
        // Leaving: the editor commits as on a focus loss, then closes.
        if (tree.view.indexWidget(value)) {
            emit tree.delegate->commitData(editor);
            emit tree.delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        QApplication::processEvents();
        QCOMPARE(portWrites().size(), writes);
        QVariant now;
        QVERIFY(remote->GetValue("TestFloatScientific", now, false, true));
        // Exact compare: the typed text must reach the camera as the same double.
        QCOMPARE(now.toDouble(), stored);
    }

    // A click executes the command once; Return on the button does too and closes nothing.
    void commandButtonExecutesOnce()
    {
        ZrCFeatureTreeModel model(remote, 2, false);
        QSignalSpy commands(&model, &ZrCFeatureTreeModel::commandFeatureClicked);
        QTreeView view;
        // The view is the delegate's parent; the view and the model are both locals of this test.
        auto *delegate = new ZrCFeatureTreeDelegate(&view);
        view.setItemDelegate(delegate);
        view.setModel(&model);
        view.expandAll();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex value = valueIndex(model, QStringLiteral("TestCommand"));
        view.edit(value);
        auto *button = qobject_cast<QPushButton *>(view.indexWidget(value));
        QVERIFY(button);
        // A click runs the command at once, giving exactly one signal.
        button->click();
        QCOMPARE(commands.size(), 1);
        // A later commit from the same button must not run the command a second time.
        emit delegate->commitData(button); // a later commit of the same editor
        QCOMPARE(commands.size(), 1);
        // Return on a focused button clicks it; QTRY waits a few turns for the signal to arrive.
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_COMPARE(commands.size(), 2);
        // The button is still the cell's editor, so Return did not close it.
        QCOMPARE(view.indexWidget(value), button);
    }

    // Every value cell's editor left with Escape or Enter, as loaded or after typing: no
    // warning, so nothing reaches the view for an editor it has already closed. Escape
    // writes nothing and closes every editor; Enter writes what was typed and closes every
    // editor but a command button, which it clicks. A Boolean has no editor.
    void editorLeftByKey_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("typed"); // empty: as loaded
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("writes");
        // Rows whose typed text is null get only the as-loaded Escape and Enter cases.
        const struct {
            const char *kind;
            const char *name;
            const char *typed;
        } cells[] = {
            {"integer", "TestInteger", "8"},     {"float", "TestFloat", "12.5"},
            {"string", "TestString", "typed"},   {"enumeration", "TestEnumeration", nullptr},
            {"boolean", "TestBoolean", nullptr}, {"command", "TestCommand", nullptr}};
        for (const auto &cell : cells) {
            // Enter on a command clicks it, so its Enter row expects one port write.
            const bool command = qstrcmp(cell.kind, "command") == 0;
            QTest::addRow("%s, Escape", cell.kind)
                << QByteArray(cell.name) << QString() << int(Qt::Key_Escape) << 0;
            QTest::addRow("%s, Enter", cell.kind)
                << QByteArray(cell.name) << QString() << int(Qt::Key_Return) << (command ? 1 : 0);
            if (!cell.typed)
                continue;
            QTest::addRow("%s, typed, Escape", cell.kind)
                << QByteArray(cell.name) << QString::fromLatin1(cell.typed) << int(Qt::Key_Escape)
                << 0;
            // Typed text left with Enter is the only case, besides the command, that writes once.
            QTest::addRow("%s, typed, Enter", cell.kind)
                << QByteArray(cell.name) << QString::fromLatin1(cell.typed) << int(Qt::Key_Return)
                << 1;
        }
    }
    void editorLeftByKey()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, writes);
        // Typed rows start from 0 or "before", so the typed value always differs and makes a
        // write. The other kinds keep whatever value they hold.
        if (name == "TestInteger" || name == "TestFloat")
            set(name.constData(), 0);
        else if (name == "TestString")
            set(name.constData(), QStringLiteral("before"));
        ShownTree tree(remote);
        tree.view.activateWindow();
        // Only an active window gives focus to the editor and takes key clicks.
        QVERIFY(QTest::qWaitForWindowActive(&tree.view));
        const QModelIndex value = valueIndex(tree.model, QString::fromLatin1(name));
        QVERIFY(value.isValid());
        control.journalClear();
        tree.view.setCurrentIndex(value);
        tree.view.edit(value);
        // QPointer turns null when the editor is deleted, which the last compare checks.
        QPointer<QWidget> editor = tree.view.indexWidget(value);
        // A Boolean cell opens no editor, so the pointer stays null for it alone.
        QCOMPARE(editor.isNull(), name == "TestBoolean");
        if (editor) {
            editor->setFocus();
            QTRY_VERIFY(editor->hasFocus());
        }
        // From here on any warning fails the test, so the keys below must send nothing to the view
        // for an editor it has already closed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        // Keys go to whatever widget has focus, which may be a child of the editor such as its
        // spin box.
        QWidget *focus = QApplication::focusWidget();
        if (!typed.isEmpty()) {
            // Ctrl+A selects everything, so the typed text replaces the loaded value.
            QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focus, typed);
        }
        QTest::keyClick(focus, Qt::Key(key));
        QApplication::processEvents(); // Enter commits and closes at the next turn
        const bool stays = name == "TestCommand" && key == Qt::Key_Return;
        // Posted deletions run now, so an editor closed with deleteLater is gone before the
        // checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(portWrites().size(), writes);
        // After the writes match, two more turns of the event loop run and the count is checked
        // again, so a write that comes late is still seen.
        QVERIFY(settled());
        QCOMPARE(portWrites().size(), writes);
        // Only the command button stays open after Enter; every other editor is closed and
        // deleted.
        QCOMPARE(tree.view.indexWidget(value) != nullptr, stays);
        QCOMPARE(editor.isNull(), !stays);
    }

    // A number typed and then left by a click elsewhere is written once, as in the
    // toolkit's own item views; as loaded, nothing is written. No warning.
    void editorLeftByClick_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("typed"); // empty: as loaded
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<double>("stored");
        const struct {
            const char *kind;
            const char *name;
            const char *typed;
            double stored;
        } cells[] = {{"integer", "TestInteger", "8", 8}, {"float", "TestFloat", "12.5", 12.5}};
        for (const auto &cell : cells)
            for (const char *clicked : {"another row", "a line edit"}) {
                QTest::addRow("%s, typed, %s", cell.kind, clicked)
                    << QByteArray(cell.name) << QString::fromLatin1(cell.typed)
                    << QString::fromLatin1(clicked) << cell.stored;
                // As-loaded rows expect the starting 0 to stay.
                QTest::addRow("%s, as loaded, %s", cell.kind, clicked)
                    << QByteArray(cell.name) << QString() << QString::fromLatin1(clicked) << 0.0;
            }
    }
    void editorLeftByClick()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, typed);
        QFETCH(QString, clicked);
        QFETCH(double, stored);
        set(name.constData(), 0);
        ShownTree tree(remote);
        // A child line edit of the view is placed over the header's right end, so a click there
        // takes focus away without selecting a row.
        auto *elsewhere = new QLineEdit(&tree.view); // a search box, over the header
        elsewhere->setGeometry(tree.view.width() - 120, 0, 120, 20);
        elsewhere->show();
        tree.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tree.view));
        const QModelIndex value = valueIndex(tree.model, QString::fromLatin1(name));
        QVERIFY(value.isValid());
        control.journalClear();
        tree.view.setCurrentIndex(value);
        tree.view.edit(value);
        QPointer<QWidget> editor = tree.view.indexWidget(value);
        QVERIFY(editor);
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QWidget *focus = QApplication::focusWidget();
        if (!typed.isEmpty()) {
            QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focus, typed);
        }
        if (clicked == QLatin1String("another row")) {
            // The row above the edited one, taken in column 0, is the one clicked; its centre has
            // to be inside the viewport.
            const QModelIndex other = tree.view.indexAbove(value.siblingAtColumn(0));
            QVERIFY(other.isValid());
            const QRect cell = tree.view.visualRect(other);
            QVERIFY(tree.view.viewport()->rect().contains(cell.center()));
            QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(10, 10));
            // The click has moved focus to the line edit, which closes the editor.
            QTRY_VERIFY(elsewhere->hasFocus());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A typed number is written once, and an editor left as loaded writes nothing.
        const int writes = typed.isEmpty() ? 0 : 1;
        QTRY_COMPARE(portWrites().size(), writes);
        QVERIFY(settled());
        QCOMPARE(portWrites().size(), writes);
        // The editor closes once it loses focus, whichever place was clicked.
        QTRY_VERIFY(editor.isNull());
        QVariant now;
        QVERIFY(remote->GetValue(name.constData(), now, false, true));
        // Both features are read back as double, which also covers the integer.
        QCOMPARE(now.toDouble(), stored);
    }

    // --- The tree widget ---

    // A condition, evaluated by the type of its feature with the feature's value on
    // the left, decides whether the polled feature is read again.
    void conditionDecidesReread_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("reread");
        // An empty condition always re-reads.
        QTest::newRow("no condition") << "" << true;
        // The double blank yields a fourth, empty part; such a condition is not applied and the
        // feature is re-read.
        QTest::newRow("four parts") << "TestInteger  == 48" << true;
        // A condition on a feature that does not exist does not stop the re-read.
        QTest::newRow("unknown feature") << "NoSuchFeature == 1" << true;
        QTest::newRow("integer ==") << "TestInteger == 48" << true;
        QTest::newRow("integer == other") << "TestInteger == 49" << false;
        QTest::newRow("integer >") << "TestInteger > 40" << true;
        QTest::newRow("integer <") << "TestInteger < 40" << false;
        QTest::newRow("integer >=") << "TestInteger >= 48" << true;
        QTest::newRow("integer <=") << "TestInteger <= 47" << false;
        // A number feature compared with text that is no number does not stop the re-read.
        QTest::newRow("integer against text") << "TestInteger == abc" << true;
        // An unknown operator stops the re-read.
        QTest::newRow("unknown operator") << "TestInteger ~ 48" << false;
        QTest::newRow("integer 64 ==") << "TestInteger64 == 8589934597" << true;
        // TestInteger64 is set to 2^33 + 5 = 8589934597, so 5 matches only its low 32 bits and is
        // false.
        QTest::newRow("integer 64, low 32 bits") << "TestInteger64 == 5" << false;
        QTest::newRow("integer 64 >") << "TestInteger64 > 4294967296" << true;
        // Floats are compared as floats: 5.4 is not equal to 5.
        QTest::newRow("float == its integer part") << "TestFloat == 5" << false;
        QTest::newRow("float ==") << "TestFloat == 5.4" << true;
        // A decimal comma is accepted: 5,30 is read as 5.3, and 5.4 > 5.3.
        QTest::newRow("float > decimal comma") << "TestFloat > 5,30" << true;
        QTest::newRow("float < decimal point") << "TestFloat < 5.30" << false;
        QTest::newRow("enumeration by value") << "TestEnumeration == 20" << true;
        // Enumerations compare by entry value (20 for Beta), not by combo index 1.
        QTest::newRow("enumeration by index") << "TestEnumeration == 1" << false;
        QTest::newRow("enumeration == 0") << "TestEnumeration == 0" << false;
        QTest::newRow("enumeration value >") << "TestEnumeration > 10" << true;
        QTest::newRow("enumeration by name") << "TestEnumeration == Beta" << true;
        // Entry names are matched with case sensitivity.
        QTest::newRow("enumeration name, other case") << "TestEnumeration == beta" << false;
        QTest::newRow("enumeration name !=") << "TestEnumeration != Alpha" << true;
        // Names can be tested only with == and !=; > is false.
        QTest::newRow("enumeration name >") << "TestEnumeration > Alpha" << false;
        QTest::newRow("enumeration without entry") << "TestEnumOrphan == One" << false;
        // Boolean words are matched without case sensitivity.
        QTest::newRow("boolean TRUE") << "TestBoolean == TRUE" << true;
        QTest::newRow("boolean != false") << "TestBoolean != false" << true;
        QTest::newRow("boolean >") << "TestBoolean > true" << false;
        QTest::newRow("string ==") << "TestString == hello" << true;
        // Strings are compared with case sensitivity, and only for equality.
        QTest::newRow("string, other case") << "TestString == Hello" << false;
        QTest::newRow("string >") << "TestString > a" << false;
    }
    void conditionDecidesReread()
    {
        QFETCH(QString, condition);
        QFETCH(bool, reread);
        set("TestInteger", 48);
        set("TestInteger64", (qint64(1) << 33) + 5);
        set("TestFloat", 5.4);
        set("TestEnumeration", 1);
        set("TestBoolean", true);
        set("TestString", "hello");
        set("TestBeginner", 1);
        // Every feature the conditions name is set above, so the outcome depends only on the
        // condition.
        ZrCFeatureTreeWidget tree(remote, false);
        tree.Reset(2, true, false);
        QAbstractItemModel *model = tree.treeView()->model();
        QVERIFY(model);
        set("TestBeginner", 2); // behind the tree's back
        // TestBeginner is re-read only when the condition allows it, so the cell shows 2 if
        // re-read and stays at 1 otherwise.
        tree.InvalidateFeature(QStringLiteral("TestBeginner"), condition);
        QCOMPARE(valueIndex(*model, QStringLiteral("TestBeginner")).data().toString(),
                 QString(reread ? "2" : "1"));
    }

    // Expanding a node reads its children at once and watches them; collapsing stops
    // watching them, so a refresh no longer reads them.
    void expandWatchesCollapseForgets()
    {
        set("TestBeginner", 1);
        ZrCFeatureTreeWidget tree(remote, false);
        tree.Reset(2, true, false);
        QAbstractItemModel *model = tree.treeView()->model();
        // TestControl is the category holding TestBeginner; expanding it is what starts the watch.
        const QModelIndex control = findIndex(*model, QStringLiteral("TestControl"));
        QVERIFY(control.isValid());
        set("TestBeginner", 2);
        // Expanding reads the children right away, so 2 shows without a refresh.
        tree.treeView()->expand(control);
        QCOMPARE(valueIndex(*model, QStringLiteral("TestBeginner")).data().toString(),
                 QString("2"));
        tree.treeView()->expand(control.parent());
        set("TestBeginner", 3);
        // Refresh re-reads the watched features, so the expanded child shows 3.
        tree.Refresh();
        QCOMPARE(valueIndex(*model, QStringLiteral("TestBeginner")).data().toString(),
                 QString("3"));
        // Once collapsed, the child is no longer watched, and the next refresh leaves 3.
        tree.treeView()->collapse(control);
        set("TestBeginner", 4);
        tree.Refresh();
        QCOMPARE(valueIndex(*model, QStringLiteral("TestBeginner")).data().toString(),
                 QString("3"));
        // The watched names outlive a rebuild.
        tree.treeView()->expand(control);
        // The expanded node is still watched after Reset rebuilds the model, and the refresh shows
        // 5.
        tree.Reset(2, true, false);
        set("TestBeginner", 5);
        tree.Refresh();
        QCOMPARE(
            valueIndex(*tree.treeView()->model(), QStringLiteral("TestBeginner")).data().toString(),
            QString("5"));
        tree.Clear();
        // With no model the invalidation has nothing to update and does nothing.
        tree.InvalidateFeature(QStringLiteral("TestBeginner"), QString()); // no model: nothing
        QVERIFY(tree.GetModelStringList().isEmpty());
    }

    void activationTogglesOrEdits()
    {
        set("TestBoolean", false);
        ZrCFeatureTreeWidget tree(remote, false);
        // Built at level 2 and shown, since activation may open an editor in the view.
        tree.Reset(2, false, false);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QAbstractItemModel *model = tree.treeView()->model();
        // Activating a Boolean row toggles the camera's value; no editor opens.
        tree.onTreeViewItemActivated(findIndex(*model, QStringLiteral("TestBoolean")));
        QVariant now;
        QVERIFY(remote->GetValue("TestBoolean", now, false, true));
        QCOMPARE(now.toBool(), true);
        // Activating an integer row opens its slider box editor.
        tree.onTreeViewItemActivated(findIndex(*model, QStringLiteral("TestInteger")));
        QVERIFY(qobject_cast<ZrCSliderBox *>(
            tree.treeView()->indexWidget(valueIndex(*model, "TestInteger"))));
        control.journalClear();
        // A locked feature opens no editor and writes nothing.
        tree.onTreeViewItemActivated(findIndex(*model, QStringLiteral("TestLocked")));
        QVERIFY(!tree.treeView()->indexWidget(valueIndex(*model, "TestLocked")));
        QCOMPARE(portWrites(), QStringList());
    }

    void searchSelectsAndExpands()
    {
        ZrCFeatureTreeWidget tree(remote, false);
        tree.Reset(2, true, false);
        tree.show();
        // Names come out in tree order, each parent before its children.
        const QStringList names = tree.GetModelStringList();
        QVERIFY(names.contains(QStringLiteral("TestNestedInteger")));
        QVERIFY(names.indexOf(QStringLiteral("TestNested"))
                < names.indexOf(QStringLiteral("TestNestedInteger")));
        // The search text is a lower-case part of the name, so matching ignores case and accepts a
        // prefix.
        tree.FindAndScrollOnMatchingString(QStringLiteral("testnestedint"));
        const QModelIndexList selected = tree.treeView()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data(ZrCFeatureTreeModel::FeatureNameRole).toString(),
                 QString("TestNestedInteger"));
        // Every ancestor of the match is expanded so the selected row can be seen.
        for (QModelIndex up = selected.first().parent(); up.isValid(); up = up.parent())
            QVERIFY(tree.treeView()->isExpanded(up));
    }

    void commandReactions()
    {
        ZrCFeatureTreeWidget tree(remote, false);
        tree.Reset(2, false, false);
        QSignalSpy reset(&tree, &ZrCFeatureTreeWidget::deviceResetClicked);
        QSignalSpy updateXml(&tree, &ZrCFeatureTreeWidget::updateXMLClicked);
        // Command names are matched without regard to case: "devicereset" still emits the reset
        // signal.
        tree.onCommandFeatureClicked("devicereset");
        tree.onCommandFeatureClicked("UpdateXML");
        // An ordinary command emits neither signal.
        tree.onCommandFeatureClicked("TestCommand");
        QCOMPARE(reset.size(), 1);
        QCOMPARE(updateXml.size(), 1);
        set("UserSetSelector", 1);
        auto &answerer = TestSupport::DialogAnswerer::instance();
        answerer.clear();
        // The answerer presses Ok on the next message box and records its text, so the test does
        // not block on a dialog.
        answerer.answerMessageBox(QMessageBox::Ok);
        QAbstractItemModel *model = tree.treeView()->model();
        // Running UserSetSave through the model shows a success message naming the user set
        // operation.
        QVERIFY(model->setData(valueIndex(*model, QStringLiteral("UserSetSave")), true));
        QCOMPARE(answerer.messages(),
                 QStringList{"User Set Control: Save User Setting successful!"});
    }

    // A tree opened and edited while the camera streams: frames keep coming and the
    // GUI thread's longest stall stays short.
    void treeEditedWhileStreaming()
    {
        ZrCCameraDataStream *stream = camera->dataStream;
        QVERIFY(stream);
        int frames = 0;
        // The context object owns both connections and is destroyed before frames, which is
        // declared earlier. So no lambda is called after the variables it uses are gone.
        QObject context;
        connect(stream, &ZrCCameraDataStream::imageReady, &context,
                [&](ZrCAcqBufferPtr) { ++frames; });
        QVERIFY(stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        QVERIFY(stream->Continue());
        // Up to five seconds are allowed for the first frame before the measuring starts.
        QTRY_VERIFY_WITH_TIMEOUT(frames > 0, 5000);
        const int framesBefore = frames;
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticker;
        // A 2 ms ticker: the longest gap between its ticks is the GUI thread's longest stall.
        ticker.setInterval(2);
        connect(&ticker, &QTimer::timeout, &context, [&] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - lastTick);
            lastTick = now;
        });
        ticker.start();
        // The tick clock is reset right before the tree is built, so setup time before this point
        // is not counted.
        lastTick = clock.elapsed();
        ZrCFeatureTreeWidget tree(remote, false);
        tree.resize(500, 700);
        tree.show();
        // Each round queues three steps with a 20 ms wait after each, so ticks and frames run
        // between steps.
        for (int round = 0; round < 20; ++round) {
            // round % 3 cycles the level through 0, 1 and 2; the lambda takes round by reference,
            // but it runs inside this round's wait.
            QTimer::singleShot(0, &context, [&] { tree.Reset(round % 3, true, false); });
            QTest::qWait(20);
            // One category opened per step, as a user clicks them open.
            QTimer::singleShot(0, &context, [&, round] {
                QAbstractItemModel *model = tree.treeView()->model();
                // Opens one top-level row per round, going through them in order.
                tree.treeView()->expand(model->index(round % model->rowCount(), 0));
                tree.treeView()->expand(findIndex(*model, QStringLiteral("TestControl")));
            });
            QTest::qWait(20);
            QTimer::singleShot(0, &context, [&, round] {
                QAbstractItemModel *model = tree.treeView()->model();
                // Writes the round number through the model; after the last round the camera holds
                // 19.
                model->setData(valueIndex(*model, QStringLiteral("TestBeginner")), round);
                // The condition holds for any value written here, so each invalidation re-reads
                // the feature.
                tree.InvalidateFeature(QStringLiteral("TestBeginner"),
                                       QStringLiteral("TestBeginner >= 0"));
                tree.Refresh();
            });
            QTest::qWait(20);
        }
        ticker.stop();
        stream->StopAcquisition();
        qInfo("GUI thread's longest stall with the tree opened and edited while streaming: %lld ms "
              "(%d frames shown)",
              longest, frames - framesBefore);
        QVERIFY(frames > framesBefore);
        // A freeze, not a slow machine: a sanitizer build on a loaded machine was seen
        // to lose the processor for seconds.
        QVERIFY2(longest < 5000, qPrintable(QString::number(longest)));
        QVariant now;
        QVERIFY(remote->GetValue("TestBeginner", now, false, true));
        // The last round's write must have reached the camera: 19.
        QCOMPARE(now.toLongLong(), qint64(19));
    }

    // --- The property panel ---

    void panelIconsLoad_data()
    {
        QTest::addColumn<QString>("path");
        // Every icon the panel uses has to load from the built-in resources.
        for (const char *name : {"search.png", "start.png", "snap.png", "stop.png", "save.png",
                                 "savesettings.ico", "loadsettings.ico", "refresh.png"})
            QTest::newRow(name) << QStringLiteral(":/res/icon/") + QLatin1String(name);
    }
    void panelIconsLoad()
    {
        QFETCH(QString, path);
        // A pixmap is null when the resource is missing or cannot be read.
        const QPixmap pixmap(path);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
    }

    void panelVisibilityFromSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        // No stored value is written as an empty string and shows level 0.
        QTest::newRow("missing") << QVariant() << 0;
        QTest::newRow("expert") << QVariant(1) << 1;
        // Stored levels are clamped: 5 shows 2 and -3 shows 0.
        QTest::newRow("above guru") << QVariant(5) << 2;
        QTest::newRow("below beginner") << QVariant(-3) << 0;
    }
    void panelVisibilityFromSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        ZrCSettings::getInstance().Set("Settings", "FeatureVisibility",
                                       stored.isValid() ? stored : QVariant(QString()));
        ZrCPropertyWidget panel;
        // The combo's index is the level the panel read from settings.
        QCOMPARE(panel.findChild<QComboBox *>("cmbVisibility")->currentIndex(), shown);
    }

    // The module tabs in order; in a read-only window only the camera's own tree is
    // read-only and the acquisition controls are off; a second Init adds nothing.
    void panelTabsAndAccess()
    {
        // Level 2 is stored so every tree shows all its features.
        ZrCSettings::getInstance().Set("Settings", "FeatureVisibility", 2);
        ZrCPropertyWidget panel;
        panel.Init(remote, camera->systemFeatureManager, camera->interfaceFeatureManager,
                   camera->deviceFeatureManager, camera->streamFeatureManager, true, true);
        // A second Init with null managers adds no tabs; the count stays five.
        panel.Init(remote, nullptr, nullptr, nullptr, nullptr, false, true);
        auto *tabs = panel.findChild<QTabWidget *>("featureTreeTabWidgets");
        QStringList titles;
        for (int index = 0; index < tabs->count(); ++index)
            titles << tabs->tabText(index);
        QCOMPARE(titles,
                 (QStringList{"Remote Device", "System", "Interface", "Device", "Data Stream"}));
        // The remote device tab is shown first.
        QCOMPARE(tabs->currentIndex(), 0);
        for (const char *name :
             {"toolBtnStart", "toolBtnSnap", "toolBtnSave", "chkAutoSave", "spinAutoSaveCount"})
            QVERIFY2(!panel.findChild<QWidget *>(name)->isEnabled(), name);
        QVERIFY(panel.findChild<QWidget *>("btnRefreshFeatureTree")->isEnabled());
        // Breadth-first walk: each row's value cell is checked, then the row is queued so its
        // children are walked too.
        const auto anyEditable = [](ZrCFeatureTreeWidget *tree) {
            QAbstractItemModel *model = tree->treeView()->model();
            QList<QModelIndex> pending{QModelIndex()};
            while (!pending.isEmpty()) {
                const QModelIndex parent = pending.takeFirst();
                for (int row = 0; row < model->rowCount(parent); ++row) {
                    if (model->flags(model->index(row, 1, parent)) & Qt::ItemIsEditable)
                        return true;
                    pending << model->index(row, 0, parent);
                }
            }
            return false;
        };
        // The camera's own tree has no editable cell, while the System tree still has one.
        QVERIFY(!anyEditable(qobject_cast<ZrCFeatureTreeWidget *>(tabs->widget(0))));
        QVERIFY(anyEditable(qobject_cast<ZrCFeatureTreeWidget *>(tabs->widget(1))));
        // Cleanup keeps the five tabs but detaches the feature models from their views.
        panel.Cleanup();
        QCOMPARE(tabs->count(), 5);
        for (int index = 0; index < tabs->count(); ++index)
            QVERIFY(!qobject_cast<ZrCFeatureTreeModel *>(
                qobject_cast<ZrCFeatureTreeWidget *>(tabs->widget(index))->treeView()->model()));
    }

    // Visibility changes are stored and rebuild the trees; a polling request reaches
    // the camera's tree whichever tab is shown; Return in an empty search box selects
    // the first row.
    void panelVisibilityPollingAndSearch()
    {
        ZrCSettings::getInstance().Set("Settings", "FeatureVisibility", 0);
        ZrCPropertyWidget panel;
        panel.Init(remote, camera->systemFeatureManager, nullptr, nullptr, nullptr, false, true);
        panel.show();
        auto *tabs = panel.findChild<QTabWidget *>("featureTreeTabWidgets");
        auto *tree = qobject_cast<ZrCFeatureTreeWidget *>(tabs->widget(0));
        // At level 0 the Expert feature is hidden.
        QVERIFY(!findIndex(*tree->treeView()->model(), "TestExpert").isValid());
        // Changing the combo stores the level and rebuilds the trees right away.
        panel.findChild<QComboBox *>("cmbVisibility")->setCurrentIndex(1);
        QCOMPARE(
            ZrCSettings::getInstance().Get("Settings", "FeatureVisibility", QVariant()).toInt(), 1);
        QVERIFY(findIndex(*tree->treeView()->model(), "TestExpert").isValid());
        // After the rebuild the first row is collapsed.
        QVERIFY(!tree->treeView()->isExpanded(tree->treeView()->model()->index(0, 0)));

        set("TestBeginner", 1);
        tree->Reset(1, true, false);
        // The System tab is shown, but the polling request below still has to reach the remote
        // device tree.
        tabs->setCurrentIndex(1);
        set("TestBeginner", 2);
        // The condition holds for the value 2, so the remote tree re-reads TestBeginner.
        panel.OnInvalidateRequested("TestBeginner", "TestBeginner == 2");
        QCOMPARE(valueIndex(*tree->treeView()->model(), "TestBeginner").data().toString(),
                 QString("2"));

        tabs->setCurrentIndex(0);
        auto *search = panel.findChild<QLineEdit *>("searchBox");
        search->clear();
        // Return in an empty search box selects the first top-level row.
        QTest::keyClick(search, Qt::Key_Return);
        const QModelIndexList selected = tree->treeView()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first(), tree->treeView()->model()->index(0, 0));
        // A lower-case full name finds the feature through the search box too.
        search->setText("testnestedinteger");
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(tree->treeView()
                     ->selectionModel()
                     ->selectedRows()
                     .first()
                     .data(ZrCFeatureTreeModel::FeatureNameRole)
                     .toString(),
                 QString("TestNestedInteger"));
    }

    void panelAutoSave()
    {
        // The stored count sets both the signal's count and the progress bar's maximum.
        ZrCSettings::getInstance().Set("Settings", "AutoSaveCount", 16);
        ZrCPropertyWidget panel;
        panel.Init(remote, nullptr, nullptr, nullptr, nullptr, false, true);
        QSignalSpy enabled(&panel, &ZrCPropertyWidget::autoSaveEnable);
        auto *check = panel.findChild<QCheckBox *>("chkAutoSave");
        auto &answerer = TestSupport::DialogAnswerer::instance();
        answerer.clear();
        // A cancelled folder dialog leaves the box unchecked and emits nothing.
        answerer.cancelFileDialog();
        check->click();
        QVERIFY(!check->isChecked());
        QCOMPARE(enabled.size(), 0);
        QTemporaryDir folder;
        // Once a folder is given, the box is checked, the signal carries true and 16, and the
        // folder is stored in the settings.
        answerer.answerFileDialog(folder.path());
        check->click();
        QVERIFY(check->isChecked());
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(enabled.at(0), (QVariantList{true, 16}));
        QCOMPARE(ZrCSettings::getInstance().Get("Directory", "SaveImageDir", QVariant()).toString(),
                 folder.path());
        // The count cannot be changed while auto save is on.
        QVERIFY(!panel.findChild<QWidget *>("spinAutoSaveCount")->isEnabled());
        // Switching on sets the bar's range; its n/m text comes with each saved image.
        auto *bar = panel.findChild<QProgressBar *>("pbAutoSave");
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->maximum(), 16);
        // Before any image is saved the bar shows its default percent text.
        QCOMPARE(bar->text(), QString("0%"));
        // Each finished save advances the bar and sets its text to saved/total.
        panel.OnImageSaveComplete();
        QCOMPARE(bar->text(), QString("1/16"));
        for (int image = 1; image < 16; ++image)
            panel.OnImageSaveComplete();
        QCOMPARE(panel.findChild<QProgressBar *>("pbAutoSave")->text(), QString("16/16"));
        // Switching off sends false with the same count and makes the count editable again.
        check->click();
        QCOMPARE(enabled.at(1), (QVariantList{false, 16}));
        QVERIFY(panel.findChild<QWidget *>("spinAutoSaveCount")->isEnabled());
        // With state 1 start and settings save/load are off and stop is on; with state 7 stop
        // stays on.
        panel.UpdateToolButtonsState(1);
        QVERIFY(!panel.findChild<QWidget *>("toolBtnStart")->isEnabled());
        QVERIFY(panel.findChild<QWidget *>("toolBtnStop")->isEnabled());
        QVERIFY(!panel.findChild<QWidget *>("toolBtnSaveLoadSettings")->isEnabled());
        panel.UpdateToolButtonsState(7);
        QVERIFY(panel.findChild<QWidget *>("toolBtnStop")->isEnabled());
    }
};

LUMIVEX_TEST_MAIN(TestFeatureBrowser)
#include "tst_featurebrowser.moc"
