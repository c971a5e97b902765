// The sequencer editor: the set model with its conversions and editor bounds, the
// sequencer file, and the window against simulated cameras: reading, Apply, Start,
// import and export.

#include "dialoganswerer.h"
#include "simcamera.h"
#include "testsupport.h"

#include "sequencer/zrcsequencerdelegate.h"
#include "sequencer/zrcsequencermodel.h"
#include "sequencer/zrcsequencersettings.h"
#include "sequencer/zrcsequencerwidget.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"
#include "zrcspinbox.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <csignal>
#include <limits>
#include <memory>
#include <sys/resource.h>

namespace {

const QStringList ValueNames = {
    "SeqInterval", "SeqPulseAStart", "SeqPulseAStop", "SeqPulseBStart", "SeqPulseBStop",
    "PWMMax",      "PWMChange0",     "PWMChange1",    "PWMChange2",     "PWMChange3"};

// Builds the header list the model takes: the selector first with no unit, then each value with a
// unit picked by its index in ValueNames. The first five (the times) get "us", the sixth (PWMMax)
// gets "hz", and the four duty cycles get "%". The header checks later read "SeqInterval\n (us)"
// built from this list.
QList<ZrCSequencerModelHeaderData> columns()
{
    QList<ZrCSequencerModelHeaderData> list = {{"SeqSelector", ""}};
    for (int i = 0; i < ValueNames.size(); ++i)
        list.append({ValueNames.at(i), i < 5 ? "us" : i == 5 ? "hz" : "%"});
    return list;
}

// Column 0 is the selector, so value columns start at 1: column("SeqInterval") is 1 and
// column("PWMMax") is 6. A name that is not in ValueNames gives indexOf -1, which lands on column
// 0.
int column(const QString &name) { return ValueNames.indexOf(name) + 1; }

// Allocates one record of a set, and the test never deletes it here. value is what the cell shows
// from: ticks for times and periods, percent for duty cycles. cameraValue is the raw value as
// read, and max keeps its default.
ZrCSequencerItemData *record(const QString &name, qint64 value,
                             ZrCSequencerItemData::Source source = ZrCSequencerItemData::Entered,
                             qint64 cameraValue = 0, qint64 min = 0)
{
    auto *data = new ZrCSequencerItemData;
    data->name = name;
    data->value = value;
    data->min = min;
    data->source = source;
    data->cameraValue = cameraValue;
    return data;
}

// A model of one set holding `records`.
std::unique_ptr<ZrCSequencerModel> oneSet(const QList<ZrCSequencerItemData *> &records)
{
    // Wraps the records in a single item, so the model has exactly one row. 16 is the most sets
    // the model allows, and SequencerMaxSetsRole reports that number back.
    return std::make_unique<ZrCSequencerModel>(
        columns(), QList<ZrCSequencerItem *>{new ZrCSequencerItem(records)}, 16);
}

// True only when the file opened and every byte was written, so a short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare the same.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sequencer file of `sets` sets, each holding `values`.
QByteArray sequencerFile(int sets, const QByteArray &values = "<SeqInterval>1000</SeqInterval>")
{
    // Every set repeats the same markup verbatim, so a test changes all sets at once by passing
    // other values. With sets 0 the root is empty, which the import reads as zero sets.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SequencerSetting>\n";
    for (int i = 0; i < sets; ++i)
        text += "    <SeqSelector>" + values + "</SeqSelector>\n";
    return text + "</SequencerSetting>\n";
}

// The cameras of our own GigE Vision producer copy: one with a write-only and a missing
// sequencer value, one whose sets are numbered from 1.
QByteArray variantFolder()
{
    // Static, so this producer copy and its configuration are made once per run and shared by
    // every Rig built on a SIM-SEQ camera.
    static const SimProducers::Copy copy("GEV",
                                         "[interface SIM-SEQ-IF0]\n"
                                         "[camera SIM-SEQ-GAPS]\ninterface = SIM-SEQ-IF0\n"
                                         "sequencer-gaps = yes\n"
                                         "[camera SIM-SEQ-FIRST]\ninterface = SIM-SEQ-IF0\n"
                                         "sequencer-first-set = 1\n");
    return copy.dir();
}

// A simulated camera with the remote device's feature manager, as the camera window hands
// it to its tools.
struct Rig {
    // Device IDs starting with "SIM-SEQ-" exist only in the variant copy; all others come from the
    // shared producer folder. When the camera does not open, manager stays null, and ok() then
    // reports false, which each test checks before going on.
    explicit Rig(const char *deviceId = "SIM-GEV-0001")
        : camera("GEV", deviceId,
                 QByteArray(deviceId).startsWith("SIM-SEQ-") ? variantFolder()
                                                             : SimProducers::folder())
    {
        if (camera.ok())
            manager = std::make_unique<ZrCFeatureManager>(camera.remote);
    }
    // The manager exists only when the camera opened, so this one check covers both.
    bool ok() const { return manager != nullptr; }

    // The registers written since the journal was cleared, without their "Reg".
    QStringList writes() const
    {
        QStringList names;
        // Each journal line is split on spaces. Only GCWritePort lines for this rig's device
        // count, and their third field is the register written. Lines with fewer than three fields
        // are skipped, so blank lines and other calls fall out.
        for (const QString &line : QString::fromUtf8(camera.control.journalText()).split('\n')) {
            const QStringList fields = line.split(' ');
            if (fields.size() >= 3 && fields.at(0) == "GCWritePort"
                && fields.at(1) == QString(camera.deviceId)) {
                QString name = fields.at(2);
                // chop(0) leaves a name without the "Reg" suffix as it is.
                name.chop(name.endsWith("Reg") ? 3 : 0);
                names << name;
            }
        }
        return names;
    }

    // Every set's values through the SDK, "selector:name=value".
    QStringList sets(int first = 0) const
    {
        QStringList values;
        // Walks sets first to first + 15 and leaves SeqSelector on the last one, so a later read
        // or write without a fresh selection goes to that set. Features the camera lacks are left
        // out rather than listed empty, so two snapshots match only when the same values exist
        // with the same numbers.
        for (int set = first; set < first + 16; ++set) {
            camera.setInteger("SeqSelector", set);
            for (const QString &name : ValueNames) {
                if (camera.feature(name.toUtf8()))
                    values << QString("%1:%2=%3")
                                  .arg(set)
                                  .arg(name)
                                  .arg(camera.integer(name.toUtf8()));
            }
        }
        return values;
    }

    void selectLine(const char *line) const
    {
        // Selects a line by its entry name through the SDK. A refusal is recorded as a failure of
        // the running test.
        QCOMPARE(ZrFeatureSetValueEnum(camera.remote, camera.feature("LineSelector"), line, false),
                 ZR_ERR_SUCCESS);
    }

    SimCamera camera;
    std::unique_ptr<ZrCFeatureManager> manager;
};

template <class T>
T *child(QWidget *window, const char *name)
{
    // A missing child is reported in the log by its object name and returned as null.
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

QTableView *table(QWidget *window) { return child<QTableView>(window, "tblViewSequencer"); }

QAction *action(QWidget *window, const QString &text)
{
    // Import and export are actions on one tool button. The match is on the exact visible text,
    // and nullptr comes back when no action has it.
    for (QAction *a : child<QToolButton>(window, "toolBtnImportExport")->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// The table's cells as shown, row by row.
QStringList shownCells(QWidget *window)
{
    // Reads the display role, so the texts are what the user sees (microseconds, hertz, percent),
    // not raw ticks. Each row becomes one comma-joined string whose first field is the set number.
    QAbstractItemModel *model = table(window)->model();
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList line;
        for (int c = 0; c < model->columnCount(); ++c)
            line << model->index(row, c).data().toString();
        cells << line.join(',');
    }
    return cells;
}

// Presses OK on the next message box, noting "title: text".
void answerBox() { TestSupport::DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok); }

bool waitForAnswers()
{
    // Polls until the answerer has no queued answers left, for at most 10 seconds. False means a
    // dialog the test expected never appeared.
    return QTest::qWaitFor([] { return TestSupport::DialogAnswerer::instance().pending() == 0; },
                           10000);
}

QString lastMessage()
{
    // An empty string when no box has been answered yet in this test.
    const QStringList &messages = TestSupport::DialogAnswerer::instance().messages();
    return messages.isEmpty() ? QString() : messages.last();
}

} // namespace

// Tests run in three groups: the model and delegate on their own, the file class on its own, and
// the whole window against a simulated camera. Every test that builds a Rig skips itself when the
// GEV producer is not built.
class TestSequencer : public QObject
{
    Q_OBJECT

    bool m_producers = false;

    // A window over the rig's camera; skipped where the producers are not built.
    std::unique_ptr<ZrCSequencerWidget> window(Rig &rig)
    {
        // Each test declares the window after its Rig, so the window is destroyed first, while the
        // feature manager it was given still exists. The "Sim" suffix shows in the title as
        // "Sequencer (Sim)".
        return std::make_unique<ZrCSequencerWidget>(rig.manager.get(), QStringLiteral("Sim"));
    }

private slots:
    void initTestCase()
    {
        // Fixes the default locale for the whole run, so number text does not depend on the
        // machine running the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Read once here; the tests that need a camera skip when it is false.
        m_producers = SimProducers::built("GEV");
    }
    // Clears queued answers and noted messages before every test, so lastMessage and messages()
    // only see the current test's boxes.
    void init() { TestSupport::DialogAnswerer::instance().clear(); }

    // --- The model ---

    void conversions_data()
    {
        // Ticks as stored, against the microseconds, hertz or percent the cell shows. Times use
        // 66666666 ticks per second and round to the nearest microsecond: 33 ticks is 0.495 us and
        // shows 0, while 34 ticks is 0.51 us and shows 1. A period shows as 66666666 / ticks: 1333
        // ticks is 50012.5 Hz and shows 50013. A period of 0 ticks shows 0. Duty cycles pass
        // through unchanged.
        QTest::addColumn<QString>("name");
        QTest::addColumn<qlonglong>("ticks");
        QTest::addColumn<qlonglong>("shown");
        QTest::newRow("0 ticks") << "SeqInterval" << 0LL << 0LL;
        QTest::newRow("1 tick") << "SeqInterval" << 1LL << 0LL;
        QTest::newRow("33 ticks") << "SeqPulseAStart" << 33LL << 0LL;
        QTest::newRow("34 ticks") << "SeqPulseAStop" << 34LL << 1LL;
        QTest::newRow("one second") << "SeqPulseBStop" << 66666666LL << 1000000LL;
        QTest::newRow("0 Hz") << "PWMMax" << 0LL << 0LL;
        QTest::newRow("1333 ticks") << "PWMMax" << 1333LL << 50013LL;
        QTest::newRow("percent") << "PWMChange2" << 37LL << 37LL;
    }
    void conversions()
    {
        QFETCH(QString, name);
        QFETCH(qlonglong, ticks);
        QFETCH(qlonglong, shown);
        // A freshly entered record for each row, so only the display conversion is under test.
        auto model = oneSet({record(name, ticks)});
        QCOMPARE(model->index(0, column(name)).data().toLongLong(), shown);
    }

    void edits_data()
    {
        // The way back: an entered value is stored as ticks, then shown again. 1 us is 66.67 ticks
        // and is stored as 67; 15 us is 999.99 ticks and is stored as 1000. 50000 Hz is stored as
        // 1333 ticks, which shows again as 50013, not 50000. Both 100 MHz (under one tick) and 0
        // Hz store 0.
        QTest::addColumn<QString>("name");
        QTest::addColumn<qlonglong>("entered");
        QTest::addColumn<qlonglong>("ticks");
        QTest::addColumn<qlonglong>("shownAgain");
        QTest::newRow("1 us") << "SeqInterval" << 1LL << 67LL << 1LL;
        QTest::newRow("15 us") << "SeqPulseAStart" << 15LL << 1000LL << 15LL;
        QTest::newRow("one second") << "SeqInterval" << 1000000LL << 66666666LL << 1000000LL;
        QTest::newRow("0 Hz") << "PWMMax" << 0LL << 0LL << 0LL;
        QTest::newRow("100 MHz") << "PWMMax" << 100000000LL << 0LL << 0LL;
        QTest::newRow("50 kHz") << "PWMMax" << 50000LL << 1333LL << 50013LL;
        QTest::newRow("percent") << "PWMChange0" << 50LL << 50LL << 50LL;
    }
    void edits()
    {
        QFETCH(QString, name);
        QFETCH(qlonglong, entered);
        QFETCH(qlonglong, ticks);
        QFETCH(qlonglong, shownAgain);
        // Start from a value that shows differently, so that the edit is a change.
        auto model = oneSet({record(name, 7)});
        const QModelIndex index = model->index(0, column(name));
        // setData returns true only when the model accepts the edit.
        QVERIFY(model->setData(index, entered));
        qint64 stored = -1;
        // Reads the stored ticks straight from the item through SequencerItemRole, bypassing the
        // display conversion.
        QVERIFY(
            index.data(SequencerItemRole).value<ZrCSequencerItem *>()->GetDataValue(name, stored));
        QCOMPARE(stored, ticks);
        QCOMPARE(index.data().toLongLong(), shownAgain);
    }

    // Every whole microsecond up to ten seconds comes back as itself, through the model's
    // own conversions.
    void everyMicrosecondRoundTrips()
    {
        // Ten million and one conversions each way, and the first mismatch fails with both
        // numbers. Passing shows that microseconds to ticks and back gives the same value over
        // this whole range, so a microsecond edit never drifts.
        for (qint64 us = 0; us <= 10000000; ++us) {
            const qint64 back =
                ZrCSequencerModel::TicksToMicroseconds(ZrCSequencerModel::MicrosecondsToTicks(us));
            if (back != us)
                QFAIL(qPrintable(QString("%1 us comes back as %2 us").arg(us).arg(back)));
        }
        // Then the same check through setData on the interval cell, column 1, at a few points
        // across the range.
        auto model = oneSet({record("SeqInterval", 0)});
        const QModelIndex index = model->index(0, 1);
        for (qint64 us : {1, 999, 123457, 9999999}) {
            QVERIFY(model->setData(index, us));
            QCOMPARE(index.data().toLongLong(), us);
        }
    }

    void rawValueOfDutyCycle_data()
    {
        // A duty cycle shows in percent but goes to the camera in ticks of the period. An
        // untouched camera value, or one edited to what it already shows, keeps its exact ticks:
        // 333, not 330. A changed duty is that percent of the period, so 50 % of 1000 is 500. A
        // changed period recomputes from the shown percent: 20000 Hz is 3333 ticks, and 33 % of
        // that is 1099.89, kept as 1099. 66667 Hz is what 1000 ticks shows, so the period and 333
        // stay.
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("edit");      // the cell edited: "", "duty" or "period"
        QTest::addColumn<qlonglong>("entered"); // percent or Hz
        QTest::addColumn<QVariant>("raw");
        const int camera = ZrCSequencerItemData::Camera, entered = ZrCSequencerItemData::Entered,
                  unreadable = ZrCSequencerItemData::Unreadable;
        // A camera set: 333 ticks of a period of 1000 show as 33 %.
        QTest::newRow("read, untouched") << camera << "" << 0LL << QVariant(333LL);
        QTest::newRow("read, edited to what it shows")
            << camera << "duty" << 33LL << QVariant(333LL);
        QTest::newRow("read, duty edited") << camera << "duty" << 50LL << QVariant(500LL);
        // 20000 Hz is 3333 ticks: 33 % of them.
        QTest::newRow("read, period edited") << camera << "period" << 20000LL << QVariant(1099LL);
        QTest::newRow("read, period edited to what it shows")
            << camera << "period" << 66667LL << QVariant(333LL);
        QTest::newRow("from a file") << entered << "" << 0LL << QVariant(330LL);
        QTest::newRow("unreadable, untouched") << unreadable << "" << 0LL << QVariant();
        QTest::newRow("unreadable, edited") << unreadable << "duty" << 10LL << QVariant(100LL);
    }
    void rawValueOfDutyCycle()
    {
        QFETCH(int, source);
        QFETCH(QString, edit);
        QFETCH(qlonglong, entered);
        QFETCH(QVariant, raw);
        const auto from = ZrCSequencerItemData::Source(source);
        const bool unreadable = from == ZrCSequencerItemData::Unreadable;
        // The period is a camera record of 1000 ticks. The duty record shows 33 %, unless it is
        // unreadable; then it shows 0 and has no raw value until edited.
        auto model = oneSet({record("PWMMax", 1000, ZrCSequencerItemData::Camera, 1000),
                             record("PWMChange1", unreadable ? 0 : 33, from, 333)});
        const QModelIndex duty = model->index(0, column("PWMChange1"));
        if (!edit.isEmpty()) {
            const QString name = edit == "duty" ? "PWMChange1" : "PWMMax";
            // Edits the duty or the period cell, as the row says.
            QVERIFY(model->setData(model->index(0, column(name)), entered));
        }
        QCOMPARE(duty.data(SequencerRawValueRole), raw);
    }

    void rawValueOfOtherColumns()
    {
        // Ticks go back as read; a value that could not be read only once set.
        auto model = oneSet({record("SeqInterval", 1001, ZrCSequencerItemData::Camera, 1001),
                             record("SeqPulseBStop", 0, ZrCSequencerItemData::Unreadable)});
        // 1001 ticks shows as 15 us. Writing 15 back, the shown value, is not a change, so the raw
        // value stays 1001 instead of becoming 1000.
        QCOMPARE(model->index(0, 1).data().toLongLong(), 15LL);
        QVERIFY(model->setData(model->index(0, 1), 15)); // leaving the editor unchanged
        QCOMPARE(model->index(0, 1).data(SequencerRawValueRole), QVariant(1001LL));
        const QModelIndex stop = model->index(0, column("SeqPulseBStop"));
        QCOMPARE(stop.data().toLongLong(), 0LL);
        QCOMPARE(stop.data(SequencerRawValueRole), QVariant());
        // 2 us is 133.33 ticks, so the unreadable record gains the raw value 133 only now.
        QVERIFY(model->setData(stop, 2));
        QCOMPARE(stop.data(SequencerRawValueRole), QVariant(133LL));
    }

    void editorBounds_data()
    {
        // The lower bound in microseconds is the smallest whose ticks reach the record's minimum.
        // For 1000 ticks that is 15 us, but 1001 ticks needs 16 us, since 15 us gives only 1000. A
        // period keeps its minimum unconverted, and duty cycles run 0 to 100. Every other upper
        // bound is the int limit, not the record's max.
        QTest::addColumn<QString>("name");
        QTest::addColumn<qlonglong>("recordMin"); // ticks
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("duty cycle") << "PWMChange0" << 0LL << 0 << 100;
        QTest::newRow("time, 1000 ticks") << "SeqInterval" << 1000LL << 15 << 2147483647;
        QTest::newRow("time, 1001 ticks") << "SeqPulseAStart" << 1001LL << 16 << 2147483647;
        QTest::newRow("time, 0 ticks") << "SeqPulseBStart" << 0LL << 0 << 2147483647;
        QTest::newRow("period keeps its raw minimum") << "PWMMax" << 5LL << 5 << 2147483647;
    }
    void editorBounds()
    {
        QFETCH(QString, name);
        QFETCH(qlonglong, recordMin);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        // A value inside every row's bounds: 40 for a duty cycle, 2000 ticks otherwise.
        const qint64 value = name.startsWith("PWMChange") ? 40 : 2000;
        auto *data = record(name, value, ZrCSequencerItemData::Camera, value, recordMin);
        data->max = 5000; // never the editor's bound
        auto model = oneSet({data});
        const QModelIndex index = model->index(0, column(name));
        QWidget parent;
        ZrCSequencerDelegate delegate;
        // editor is declared after parent, so it is deleted first and leaves parent's child list
        // before parent goes.
        std::unique_ptr<QWidget> editor(
            delegate.createEditor(&parent, QStyleOptionViewItem(), index));
        auto *box = qobject_cast<ZrCSpinBox *>(editor.get());
        QVERIFY(box);
        QCOMPARE(box->minimum(), minimum);
        QCOMPARE(box->maximum(), maximum);
        // The minimum in microseconds reaches the camera's minimum in ticks.
        if (name.startsWith("Seq"))
            QVERIFY(ZrCSequencerModel::MicrosecondsToTicks(minimum) >= recordMin);
        // After loading the cell, the box holds exactly what the model shows.
        delegate.setEditorData(box, index);
        QCOMPARE(qlonglong(box->value()), index.data().toLongLong());
    }

    void columnZeroAndMissingRecordsRefuseEdits()
    {
        // The selector column reports the set number, refuses editing, and keeps its value after a
        // refused setData.
        auto model = oneSet({record("SeqInterval", 66666666)});
        QCOMPARE(model->index(0, 0).data().toInt(), 0);
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!model->setData(model->index(0, 0), 5));
        QCOMPARE(model->index(0, 0).data().toInt(), 0);
        // The set has no PWMMax: an empty cell that takes no edit.
        const QModelIndex missing = model->index(0, column("PWMMax"));
        QVERIFY(!missing.data().isValid());
        QVERIFY(!model->setData(missing, 100));
        QVERIFY(!missing.data().isValid());
        // Headers join name and unit as "name\n (unit)". The selector has no unit and shows only
        // its name. The custom roles give the bare feature name and the set limit the model was
        // built with.
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("SeqInterval\n (us)"));
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("SeqSelector"));
        QCOMPARE(model->headerData(6, Qt::Horizontal, SequencerFeatureNameRole).toString(),
                 QString("PWMMax"));
        QCOMPARE(model->headerData(0, Qt::Horizontal, SequencerMaxSetsRole).toInt(), 16);
    }

    void insertAndRemoveRows()
    {
        auto model = oneSet({record("SeqInterval", 66666666)});
        // The tester checks the model's signals and structure throughout the inserts and removals
        // below.
        QAbstractItemModelTester tester(model.get());
        // Two new rows after row 0. Each is numbered by its row in column 0 and holds 0 in every
        // value cell.
        QVERIFY(model->insertRows(1, 2));
        QCOMPARE(model->rowCount(), 3);
        for (int row = 1; row < 3; ++row) {
            QCOMPARE(model->index(row, 0).data().toInt(), row);
            for (int c = 1; c < model->columnCount(); ++c)
                QCOMPARE(model->index(row, c).data().toString(), QString("0"));
        }
        // Removed items go at once; the model deletes the rest with itself.
        QPointer<ZrCSequencerItem> removed =
            model->index(1, 0).data(SequencerItemRole).value<ZrCSequencerItem *>();
        // Both items are fetched before the removal. A QPointer turns null when its item is
        // destroyed, which shows when each one is freed.
        QPointer<ZrCSequencerItem> kept =
            model->index(0, 0).data(SequencerItemRole).value<ZrCSequencerItem *>();
        // Removing row 1 frees its item at once, not later in the event loop.
        QVERIFY(model->removeRows(1, 1));
        QVERIFY(removed.isNull());
        QCOMPARE(model->rowCount(), 2);
        // Destroying the model frees the item it still holds.
        model.reset();
        QVERIFY(kept.isNull());
    }

    // --- The file ---

    void loadFile_data()
    {
        // The import accepts at most 16 sets, and an empty root means zero sets. Integers are read
        // as 64-bit integers, so 2^53 + 1 and both qint64 limits survive exactly. Other finite
        // reals are truncated toward zero: 12.9 gives 12, -1.5 gives -1, 1e3 gives 1000. Any of
        // 2^63, 1e20, nan, inf, an empty element or non-numeric text refuses the whole file.
        // Blanks around a number and comments between values are ignored, a lowercase root is
        // refused, and unclosed markup is refused.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<int>("sets");
        QTest::addColumn<QStringList>("firstSet"); // "name=value" per record
        const QStringList interval = {"SeqInterval=1000"};
        QTest::newRow("16 sets") << sequencerFile(16) << true << 16 << interval;
        QTest::newRow("17 sets") << sequencerFile(17) << false << 0 << QStringList();
        QTest::newRow("no set") << sequencerFile(0) << true << 0 << QStringList();
        QTest::newRow("12.9") << sequencerFile(1, "<PWMMax>12.9</PWMMax>") << true << 1
                              << QStringList{"PWMMax=12"};
        QTest::newRow("-1.5") << sequencerFile(1, "<PWMMax>-1.5</PWMMax>") << true << 1
                              << QStringList{"PWMMax=-1"};
        QTest::newRow("1e3") << sequencerFile(1, "<PWMMax>1e3</PWMMax>") << true << 1
                             << QStringList{"PWMMax=1000"};
        // Integers are read as integers: every 64-bit value comes back as written.
        QTest::newRow("2^63 - 1") << sequencerFile(1,
                                                   "<SeqInterval>9223372036854775807</SeqInterval>")
                                  << true << 1 << QStringList{"SeqInterval=9223372036854775807"};
        QTest::newRow("-2^63") << sequencerFile(1,
                                                "<SeqInterval>-9223372036854775808</SeqInterval>")
                               << true << 1 << QStringList{"SeqInterval=-9223372036854775808"};
        QTest::newRow("2^53 + 1") << sequencerFile(1, "<SeqInterval>9007199254740993</SeqInterval>")
                                  << true << 1 << QStringList{"SeqInterval=9007199254740993"};
        QTest::newRow("2^63") << sequencerFile(1, "<SeqInterval>9223372036854775808</SeqInterval>")
                              << false << 0 << QStringList();
        QTest::newRow("blanks around") << sequencerFile(1, "<PWMMax>\n  42 \n</PWMMax>") << true
                                       << 1 << QStringList{"PWMMax=42"};
        QTest::newRow("not a number")
            << sequencerFile(2, "<SeqInterval>5</SeqInterval><PWMMax>abc</PWMMax>") << false << 0
            << QStringList();
        QTest::newRow("empty value")
            << sequencerFile(1, "<PWMMax/>") << false << 0 << QStringList();
        QTest::newRow("1e20") << sequencerFile(1, "<PWMMax>1e20</PWMMax>") << false << 0
                              << QStringList();
        QTest::newRow("nan") << sequencerFile(1, "<PWMMax>nan</PWMMax>") << false << 0
                             << QStringList();
        QTest::newRow("inf") << sequencerFile(1, "<PWMMax>inf</PWMMax>") << false << 0
                             << QStringList();
        QTest::newRow("missing value")
            << sequencerFile(1, "<SeqInterval>7</SeqInterval><PWMChange0>50</PWMChange0>") << true
            << 1 << QStringList{"SeqInterval=7", "PWMChange0=50"};
        QTest::newRow("comment between values")
            << sequencerFile(1, "<SeqInterval>7</SeqInterval><!-- set 0 -->") << true << 1
            << QStringList{"SeqInterval=7"};
        QTest::newRow("another root")
            << QByteArray("<sequencersetting><SeqSelector/></sequencersetting>") << false << 0
            << QStringList();
        QTest::newRow("not XML") << QByteArray("<SequencerSetting>") << false << 0 << QStringList();
    }
    void loadFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, loads);
        QFETCH(int, sets);
        QFETCH(QStringList, firstSet);
        QTemporaryDir dir;
        const QString path = dir.filePath("sets.seqsetting");
        QVERIFY(writeFile(path, content));
        ZrCSequencerSettings document;
        // An item already in the list: loading appends after it and must leave it first.
        auto *earlier = new ZrCSequencerItem({});
        QList<ZrCSequencerItem *> items = {earlier};
        QCOMPARE(document.LoadFromFile(path, items), loads);
        // A refused file appends nothing, so only the earlier item remains.
        QCOMPARE(items.size(), 1 + sets);
        QCOMPARE(items.first(), earlier);
        if (sets > 0) {
            QStringList records;
            ZrCSequencerItemData data;
            // EnumData fills data with the i-th record and returns false past the last one. Values
            // from a file carry no camera bounds, so min and max stay 0.
            for (int i = 0; items.at(1)->EnumData(i, data); ++i) {
                records << data.name + "=" + QString::number(data.value);
                QCOMPARE(data.min, 0);
                QCOMPARE(data.max, 0);
            }
            QCOMPARE(records, firstSet);
        }
        // A refused file leaves the document as it was.
        if (!loads)
            QCOMPARE(document.documentElement().childNodes().size(), 0);
        // The test owns the items on both paths, so it frees them here.
        qDeleteAll(items);
    }

    // What an export writes, the import reads back exactly.
    void extremeValuesRoundTrip_data()
    {
        // Values at both ends of qint64, and one just past what a double holds exactly, written by
        // SaveToFile and read back by LoadFromFile.
        QTest::addColumn<qint64>("value");
        QTest::newRow("2^63 - 1") << std::numeric_limits<qint64>::max();
        QTest::newRow("-2^63") << std::numeric_limits<qint64>::min();
        QTest::newRow("2^53 + 1") << qint64(9007199254740993LL);
    }
    void extremeValuesRoundTrip()
    {
        QFETCH(qint64, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("sets.seqsetting");
        auto *interval = new ZrCSequencerItemData;
        interval->name = QStringLiteral("SeqInterval");
        interval->value = value;
        const ZrCSequencerItem item({interval});
        ZrCSequencerSettings out;
        // Add takes the item's records into the document, and SaveToFile writes what was added.
        QVERIFY(out.Add(&item));
        QVERIFY(out.SaveToFile(path));
        QList<ZrCSequencerItem *> items;
        QVERIFY(ZrCSequencerSettings().LoadFromFile(path, items));
        QCOMPARE(items.size(), 1);
        ZrCSequencerItemData data;
        QVERIFY(items.first()->EnumData(0, data));
        QCOMPARE(data.value, value);
        qDeleteAll(items);
    }

    // A missing value shows as an empty cell; values are stored in percent.
    void fileRoundTrip()
    {
        // The file holds ticks for times (1001, not 15) and percent for duty cycles (50, not 500).
        // Read back, 1001 ticks shows as 15 us. The 50 %, now an entered value, gives 50 % of the
        // 1000-tick period, 500, as its raw value. PWMChange1 was never in the file, so its cell
        // is empty.
        QTemporaryDir dir;
        const QString path = dir.filePath("sets.seqsetting");
        auto model = oneSet({record("SeqInterval", 1001, ZrCSequencerItemData::Camera, 1001),
                             record("PWMMax", 1000, ZrCSequencerItemData::Camera, 1000),
                             record("PWMChange0", 50, ZrCSequencerItemData::Camera, 500)});
        ZrCSequencerSettings out;
        QVERIFY(out.Add(model->index(0, 0).data(SequencerItemRole).value<ZrCSequencerItem *>()));
        QVERIFY(out.SaveToFile(path));
        const QByteArray text = readFile(path);
        QVERIFY(text.contains("<PWMChange0>50</PWMChange0>"));
        QVERIFY(text.contains("<SeqInterval>1001</SeqInterval>"));
        QList<ZrCSequencerItem *> items;
        QVERIFY(ZrCSequencerSettings().LoadFromFile(path, items));
        // The model takes the loaded items and frees them with itself, so the test does not delete
        // them.
        ZrCSequencerModel loaded(columns(), items, 16);
        QCOMPARE(loaded.index(0, 1).data().toLongLong(), 15LL);
        QCOMPARE(loaded.index(0, column("PWMChange0")).data(SequencerRawValueRole),
                 QVariant(500LL));
        QVERIFY(!loaded.index(0, column("PWMChange1")).data().isValid());
    }

    // --- The window ---

    void iconsLoad_data()
    {
        // Both tool button icons must decode from the resources, be at least 24 pixels each way,
        // and carry alpha. On failure, the reader's error text is the message.
        QTest::addColumn<QString>("path");
        QTest::newRow("add") << ":/res/icon/add.png";
        QTest::newRow("remove") << ":/res/icon/remove.png";
    }
    void iconsLoad()
    {
        QFETCH(QString, path);
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QVERIFY(image.width() >= 24 && image.height() >= 24);
        QVERIFY(image.hasAlphaChannel());
    }

    void readsTheCamera()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        // An odd duty cycle in set 3.
        QCOMPARE(rig.camera.setInteger("SeqSelector", 3), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.setInteger("PWMMax", 1000), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.setInteger("PWMChange1", 333), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.setInteger("PWMChange2", 335), ZR_ERR_SUCCESS);
        auto w = window(rig);
        QCOMPARE(w->windowTitle(), QString("Sequencer (Sim)"));
        QAbstractItemModel *model = table(w.get())->model();
        QAbstractItemModelTester tester(model);
        QCOMPARE(model->rowCount(), 16);
        // Eleven columns: the selector plus the ten values in ValueNames order.
        QCOMPARE(model->columnCount(), 11);
        QCOMPARE(model->headerData(0, Qt::Horizontal, SequencerMaxSetsRole).toInt(), 16);
        QCOMPARE(model->index(3, column("PWMChange1")).data().toInt(), 33);
        QCOMPARE(model->index(3, column("PWMChange2")).data().toInt(), 34);
        // The defaults of the simulated sets: a tenth of a second.
        QCOMPARE(model->index(0, 1).data().toLongLong(), 100000LL);
        // At the limit Add does nothing.
        child<QToolButton>(w.get(), "toolBtnAdd")->click();
        QCOMPARE(model->rowCount(), 16);
        // Remove takes the current row, else the last; one set always stays.
        table(w.get())->setCurrentIndex(model->index(2, 1));
        // Row 3's cells before removal. Once row 2 goes, row 3 moves up and is renumbered, so only
        // the fields from 1 on, the values, are compared.
        const QString row3 = shownCells(w.get()).at(3);
        child<QToolButton>(w.get(), "toolBtnRemove")->click();
        QCOMPARE(model->rowCount(), 15);
        QCOMPARE(shownCells(w.get()).at(2).section(',', 1), row3.section(',', 1));
        // With no current row, Remove takes the last row. Twenty clicks are more than enough to
        // empty the table, yet one row stays.
        table(w.get())->setCurrentIndex(QModelIndex());
        for (int i = 0; i < 20; ++i)
            child<QToolButton>(w.get(), "toolBtnRemove")->click();
        QCOMPARE(model->rowCount(), 1);
        child<QToolButton>(w.get(), "toolBtnAdd")->click();
        QCOMPARE(model->rowCount(), 2);
        // The added set is numbered 1 and every value starts at 0.
        QCOMPARE(shownCells(w.get()).at(1), QString("1,0,0,0,0,0,0,0,0,0,0"));
    }

    // At the window's smallest size no header is cut short: the table scrolls instead.
    void headersShowWhole()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        auto w = window(rig);
        // The smallest size the window allows. Every header section must be at least its size
        // hint, and the failure message names the header that was cut.
        w->resize(w->minimumSize());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QHeaderView *header = table(w.get())->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(header->model()->headerData(c, Qt::Horizontal).toString()));
        // The minimum size is pinned, so a layout change that moves it fails here.
        QCOMPARE(w->minimumSize(), QSize(940, 520));
    }

    void readsTheGapsCamera()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        // On this camera SeqPulseBStop is write-only, PWMChange3 is absent and PWMChange2 reads as
        // 0.
        Rig rig("SIM-SEQ-GAPS");
        QVERIFY(rig.ok());
        auto w = window(rig);
        QAbstractItemModel *model = table(w.get())->model();
        QCOMPARE(model->rowCount(), 16);
        // A write-only value shows as 0, while a missing one below gives an empty cell.
        QCOMPARE(model->index(0, column("SeqPulseBStop")).data().toString(), QString("0"));
        QVERIFY(!model->index(0, column("PWMChange3")).data().isValid());
        QCOMPARE(model->index(0, column("PWMChange2")).data().toString(), QString("0"));
    }

    void secondIndexWriteFailingGivesEmptyTable()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        // Clears the journal so writes() starts from the window's own reading.
        rig.camera.control.journalClear();
        // Lets one GCWritePort call through and fails the next with an error code. The first
        // SeqSelector write reaches the camera and the second is refused while the window reads,
        // so the table comes up empty rather than partly filled.
        QCOMPARE(rig.camera.control.failCall("GCWritePort", -1010, 1, 1), 0);
        auto w = window(rig);
        // The fault is cleared only after construction, so only the reading is affected.
        rig.camera.control.clearFaults();
        QCOMPARE(table(w.get())->model()->rowCount(), 0);
        QCOMPARE(rig.writes().mid(0, 1), QStringList{"SeqSelector"});
        // Add still works up to the limit.
        child<QToolButton>(w.get(), "toolBtnAdd")->click();
        QCOMPARE(table(w.get())->model()->rowCount(), 1);
    }

    void controls_data()
    {
        // Each combo box, its entries in order, and the entry shown at start. The four outputs
        // share one entry list and start on PWM 0 to PWM 3, one per output.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("current");
        const QStringList outputs = {"Off",   "SeqPulse A", "SeqPulse B", "PWM 0",
                                     "PWM 1", "PWM 2",      "PWM 3",      "Exposure Active"};
        QTest::newRow("exposure mode")
            << "cmbExposureMode" << QStringList{"Timed", "Trigger Width"} << "Trigger Width";
        QTest::newRow("trigger mode") << "cmbTriggerMode" << QStringList{"Off", "On"} << "On";
        QTest::newRow("trigger source")
            << "cmbTriggerSource" << QStringList{"Software", "Line 1", "Line 2", "SeqPulse A"}
            << "Line 1";
        QTest::newRow("sequencer trigger mode")
            << "cmbSeqTriggerMode"
            << QStringList{"Trigger on high level", "Trigger on low level",
                           "Trigger on rising edge", "Trigger on falling edge"}
            << "Trigger on high level";
        QTest::newRow("sequencer line")
            << "cmbSequencer" << QStringList{"Input 1", "Input 2", "Software"} << "Input 1";
        QTest::newRow("trigger line")
            << "cmbTrigger"
            << QStringList{"Input 1", "Input 2", "Software", "SeqPulse A", "SeqPulse B"}
            << "SeqPulse A";
        for (int k = 0; k < 4; ++k)
            QTest::addRow("output %d", k)
                << QString("cmbOutput%1").arg(k) << outputs << QString("PWM %1").arg(k);
    }
    void controls()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, entries);
        QFETCH(QString, current);
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        // The loop is on in the camera, yet the loop box below is expected unchecked.
        QVERIFY(rig.manager->SetValue("SeqLoop", true));
        // Sources away from the defaults, so that the defaults show.
        for (const char *line : {"Output 1", "Output 2", "Output 3", "Output 4"}) {
            rig.selectLine(line);
            QCOMPARE(rig.camera.selectIndex("LineSource", 0), ZR_ERR_SUCCESS);
        }
        auto w = window(rig);
        auto *combo = child<QComboBox>(w.get(), box.toLatin1());
        QVERIFY(combo);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(shown, entries);
        QCOMPARE(combo->currentText(), current);
        // The sequencer and PWM boxes show checked and cannot be changed by the user.
        QVERIFY(!child<QCheckBox>(w.get(), "chkEnableLoop")->isChecked());
        for (const char *name : {"chkEnableSequencer", "chkEnablePWM"}) {
            QVERIFY(child<QCheckBox>(w.get(), name)->isChecked());
            QVERIFY(!child<QCheckBox>(w.get(), name)->isEnabled());
        }
        // Restore Default brings a changed box back.
        combo->setCurrentIndex(0);
        child<QPushButton>(w.get(), "btnRestoreDefault")->click();
        QCOMPARE(combo->currentText(), current);
    }

    // --- Apply ---

    void applyWritesInOrder()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        auto w = window(rig);
        // Thirteen Removes leave rows 0 to 2, so Apply writes three sets.
        for (int i = 0; i < 13; ++i)
            child<QToolButton>(w.get(), "toolBtnRemove")->click();
        QCOMPARE(table(w.get())->model()->rowCount(), 3);
        rig.camera.control.journalClear();
        // OK for the result box is queued before the click, since the box may open inside it.
        // waitForAnswers then confirms the box was shown.
        answerBox();
        child<QPushButton>(w.get(), "btnApplySettings")->click();
        QVERIFY(waitForAnswers());
        QCOMPARE(lastMessage(), QString("Sequencer: Apply Sequencer Settings Successful!"));
        // Expected order: SeqCount first, then for each set a selection and its ten values in
        // column order, then the six control writes.
        QStringList expected = {"SeqCount"};
        for (int set = 0; set < 3; ++set)
            expected << "SeqSelector" << ValueNames;
        expected << "SeqLoop"
                 << "SeqEnable"
                 << "PWMEnable"
                 << "TriggerMode"
                 << "TriggerSource"
                 << "ExposureMode";
        // Sequencer Input, Trigger Input, Output 1 to 4 with their sources; Input 1 and 2
        // are only selected.
        for (int line = 0; line < 6; ++line)
            expected << "LineSelector"
                     << "LineSource";
        expected << "LineSelector"
                 << "LineSelector";
        QCOMPARE(rig.writes(), expected);
    }

    void untouchedApplyKeepsCamera_data()
    {
        QTest::addColumn<QByteArray>("camera");
        QTest::newRow("simulated GigE camera") << QByteArray("SIM-GEV-0001");
        QTest::newRow("write-only and missing values") << QByteArray("SIM-SEQ-GAPS");
    }
    void untouchedApplyKeepsCamera()
    {
        QFETCH(QByteArray, camera);
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig(camera.constData());
        QVERIFY(rig.ok());
        const bool gaps = camera == "SIM-SEQ-GAPS";
        // These odd values survive only if Apply writes back exactly the ticks it read. 333 and
        // 335 show as 33 % and 34 %, and from percent would go back as other ticks. 1001 ticks
        // shows 15 us, and from microseconds would go back as 1000.
        QCOMPARE(rig.camera.setInteger("SeqSelector", 3), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.setInteger("PWMMax", 1000), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.setInteger("PWMChange1", 333), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.setInteger("PWMChange2", 335), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.setInteger("SeqInterval", 1001), ZR_ERR_SUCCESS); // 15 us
        if (gaps) // write-only: a value the window cannot see
            QCOMPARE(rig.camera.setInteger("SeqPulseBStop", 4321), ZR_ERR_SUCCESS);
        // Snapshot of every set before the window opens; sets() leaves set 15 selected.
        const QStringList before = rig.sets();
        auto w = window(rig);
        rig.camera.control.journalClear();
        answerBox();
        child<QPushButton>(w.get(), "btnApplySettings")->click();
        QVERIFY(waitForAnswers());
        QCOMPARE(lastMessage(), QString("Sequencer: Apply Sequencer Settings Successful!"));
        const QStringList writes = rig.writes();
        // All 16 sets are written, though none was edited.
        QCOMPARE(writes.count("SeqInterval"), 16);
        // The write-only value was never seen: it is not written back.
        QCOMPARE(writes.count("SeqPulseBStop"), gaps ? 0 : 16);
        QCOMPARE(rig.sets(), before);
    }

    void refusedSelectionWritesNoneOfItsRow()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        const QStringList before = rig.sets();
        auto w = window(rig);
        QAbstractItemModel *model = table(w.get())->model();
        // Row 2 is changed, so any write of its values would alter set 2; the snapshot at the end
        // shows none went out.
        QVERIFY(model->setData(model->index(2, 1), 12345)); // row 2's interval
        rig.camera.control.journalClear();
        // SeqCount, then SeqSelector and ten values for rows 0 and 1: the 24th write is
        // row 2's selection.
        QCOMPARE(rig.camera.control.failCall("GCWritePort", -1010, 23, 1), 0);
        answerBox();
        child<QPushButton>(w.get(), "btnApplySettings")->click();
        QVERIFY(waitForAnswers());
        rig.camera.control.clearFaults();
        // The failure message names the feature whose write was refused.
        QCOMPARE(lastMessage(),
                 QString("Sequencer: Apply Sequencer Settings Failed!\nSeqSelector"));
        const QStringList writes = rig.writes();
        // Row 1's selection, its ten values, then straight on to row 3's selection.
        QCOMPARE(writes.mid(12, 12),
                 QStringList{"SeqSelector"} + ValueNames + QStringList{"SeqSelector"});
        // Sixteen rows, one selection refused: fifteen selections in the journal.
        QCOMPARE(writes.count("SeqSelector"), 15);
        QCOMPARE(rig.sets(), before); // set 1 still holds row 1, set 2 its own values
    }

    // The third line is Output 1. Reading selects the 16 sets, then each line; Apply
    // writes SeqCount, 16 sets of 11 writes, six controls, then a selection and a source
    // for each of the first lines.
    void refusedLineSelectionSkipsItsSource_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::addColumn<int>("skip");
        // Skipping the 16 set selections and the first two line selections fails Output 1's
        // selection during reading.
        QTest::newRow("reading") << true << 18;
        // 1 + 176 + 6 + 4 = 187 writes get through, so the 188th, the third line's selection,
        // fails.
        QTest::newRow("apply") << false << 1 + 16 * 11 + 6 + 4;
    }
    void refusedLineSelectionSkipsItsSource()
    {
        QFETCH(bool, reading);
        QFETCH(int, skip);
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        rig.camera.control.journalClear();
        if (reading)
            QCOMPARE(rig.camera.control.failCall("GCWritePort", -1010, skip, 1), 0);
        auto w = window(rig);
        if (reading) {
            rig.camera.control.clearFaults();
            // cmbOutput0 belongs to Output 1: its refused selection leaves that box empty, while
            // Output 2 and the trigger line still fill.
            QCOMPARE(child<QComboBox>(w.get(), "cmbOutput0")->count(), 0);
            QCOMPARE(child<QComboBox>(w.get(), "cmbOutput1")->count(), 8);
            QCOMPARE(child<QComboBox>(w.get(), "cmbTrigger")->count(), 5);
            return;
        }
        // For Apply, the fault is set only after the window has read the camera.
        QCOMPARE(rig.camera.control.failCall("GCWritePort", -1010, skip, 1), 0);
        answerBox();
        child<QPushButton>(w.get(), "btnApplySettings")->click();
        QVERIFY(waitForAnswers());
        rig.camera.control.clearFaults();
        QCOMPARE(lastMessage(),
                 QString("Sequencer: Apply Sequencer Settings Failed!\nLineSelector"));
        const QStringList writes = rig.writes();
        // Everything after ExposureMode is the lines: five with their sources, then the two that
        // are only selected. Against applyWritesInOrder, one selection and source pair is missing,
        // because the refused line's source is not written.
        const QStringList lines = writes.mid(writes.indexOf("ExposureMode") + 1);
        QCOMPARE(lines,
                 QStringList({"LineSelector", "LineSource", "LineSelector", "LineSource",
                              "LineSelector", "LineSource", "LineSelector", "LineSource",
                              "LineSelector", "LineSource", "LineSelector", "LineSelector"}));
    }

    void firstSetNumberedFromOne()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig("SIM-SEQ-FIRST");
        QVERIFY(rig.ok());
        auto w = window(rig);
        QAbstractItemModel *model = table(w.get())->model();
        QCOMPARE(model->rowCount(), 16);
        // Sets here are numbered from 1, so row 0 writes set 1 and row 1 writes set 2. 2000 us
        // becomes 133333 ticks, while set 2 keeps its 6666666 ticks as read.
        QVERIFY(model->setData(model->index(0, 1), 2000)); // 2 ms
        answerBox();
        child<QPushButton>(w.get(), "btnApplySettings")->click();
        QVERIFY(waitForAnswers());
        QCOMPARE(lastMessage(), QString("Sequencer: Apply Sequencer Settings Successful!"));
        QCOMPARE(rig.camera.setInteger("SeqSelector", 1), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.integer("SeqInterval"), 133333LL);
        QCOMPARE(rig.camera.setInteger("SeqSelector", 2), ZR_ERR_SUCCESS);
        QCOMPARE(rig.camera.integer("SeqInterval"), 6666666LL);
    }

    void emptyTableReportsSeqCount()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        const QString path = dir.filePath("none.seqsetting");
        // A file with no sets: importing it empties the table, and Apply then has zero sets to
        // write.
        QVERIFY(writeFile(path, sequencerFile(0)));
        auto w = window(rig);
        TestSupport::DialogAnswerer::instance().answerFileDialog(path);
        answerBox();
        action(w.get(), "Import Settings...")->trigger();
        QVERIFY(waitForAnswers());
        QCOMPARE(lastMessage(), QString("Import Settings: Import Successful!"));
        QCOMPARE(table(w.get())->model()->rowCount(), 0);
        rig.camera.control.journalClear();
        answerBox();
        child<QPushButton>(w.get(), "btnApplySettings")->click();
        QVERIFY(waitForAnswers());
        QCOMPARE(lastMessage(), QString("Sequencer: Apply Sequencer Settings Failed!\nSeqCount"));
        const QStringList writes = rig.writes();
        // The SDK refuses SeqCount 0 (below its minimum of 1) before it reaches the camera.
        QCOMPARE(writes.value(0), QString("SeqLoop"));
        // No set is written, yet Apply goes on to the controls and all six line sources before it
        // reports SeqCount.
        QVERIFY(!writes.contains("SeqSelector"));
        QVERIFY(writes.contains("ExposureMode"));
        QCOMPARE(writes.count("LineSource"), 6);
    }

    // --- Start ---

    void setsRunOnTheCamera()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        // Every output starts on Off, so the later check shows that Apply, not the start state,
        // set PWM 0 to 3.
        const QList<QByteArray> outputs = {"Output 1", "Output 2", "Output 3", "Output 4"};
        for (const QByteArray &line : outputs) {
            rig.selectLine(line);
            QCOMPARE(rig.camera.selectIndex("LineSource", 0), ZR_ERR_SUCCESS);
            QCOMPARE(rig.camera.entry("LineSource"), QByteArray("Off"));
        }
        auto w = window(rig);
        QAbstractItemModel *model = table(w.get())->model();
        // Set 1 becomes 2500 us, 50000 Hz and 50 %.
        QVERIFY(model->setData(model->index(1, 1), 2500));
        QVERIFY(model->setData(model->index(1, column("PWMMax")), 50000));
        QVERIFY(model->setData(model->index(1, column("PWMChange0")), 50));
        answerBox();
        child<QPushButton>(w.get(), "btnApplySettings")->click();
        QVERIFY(waitForAnswers());
        rig.camera.control.journalClear();
        // Start writes only SeqTrigger and opens no box; the one message counted is Apply's.
        child<QPushButton>(w.get(), "btnStartSequencer")->click();
        QCOMPARE(rig.writes(), QStringList{"SeqTrigger"});
        QCOMPARE(TestSupport::DialogAnswerer::instance().messages().size(), 1);

        // For all 16 sets, each cell's raw value is what the camera now holds.
        for (int set = 0; set < 16; ++set) {
            QCOMPARE(rig.camera.setInteger("SeqSelector", set), ZR_ERR_SUCCESS);
            for (int c = 1; c < model->columnCount(); ++c)
                QCOMPARE(rig.camera.integer(ValueNames.at(c - 1).toUtf8()),
                         model->index(set, c).data(SequencerRawValueRole).toLongLong());
        }
        QCOMPARE(rig.camera.setInteger("SeqSelector", 1), ZR_ERR_SUCCESS);
        // 2500 us is 166666.67 ticks, stored as 166667. 50000 Hz is 1333 ticks, and 50 % of 1333
        // is 666.5, stored as 666.
        QCOMPARE(rig.camera.integer("SeqInterval"), 166667LL);
        QCOMPARE(rig.camera.integer("PWMMax"), 1333LL);
        QCOMPARE(rig.camera.integer("PWMChange0"), 666LL);
        for (const char *name : {"SeqEnable", "PWMEnable"}) {
            QVariant on;
            QVERIFY(rig.manager->GetValue(name, on));
            QCOMPARE(on, QVariant(true));
        }
        for (int k = 0; k < outputs.size(); ++k) {
            rig.selectLine(outputs.at(k));
            QCOMPARE(rig.camera.entry("LineSource"), QByteArray("PWM ") + QByteArray::number(k));
        }
        // Output 1 is the third line: its bit toggles with PWM 0.
        QSet<bool> seen;
        QElapsedTimer timer;
        timer.start();
        // Samples the line bit every 10 ms, for at most 10 seconds, until both 0 and 1 have been
        // seen.
        while (seen.size() < 2 && timer.elapsed() < 10000) {
            seen.insert((rig.camera.integer("LineStatusAll") >> 2) & 1);
            QTest::qWait(10);
        }
        QCOMPARE(seen.size(), 2);
    }

    // --- Import and export ---

    void exportThenImport_data()
    {
        QTest::addColumn<QString>("typed"); // the file is sets.seqsetting either way
        QTest::newRow("with extension") << "sets.seqsetting";
        QTest::newRow("without extension") << "sets";
    }
    void exportThenImport()
    {
        QFETCH(QString, typed);
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        const QString path = dir.filePath("sets.seqsetting");
        auto w = window(rig);
        QAbstractItemModel *model = table(w.get())->model();
        // Row 4's column 2 (SeqPulseAStart) is edited so the exported file differs from the
        // camera; the shown cells are kept to compare after the import.
        QVERIFY(model->setData(model->index(4, 2), 777));
        const QStringList cells = shownCells(w.get());
        auto &answers = TestSupport::DialogAnswerer::instance();
        // A name typed without the extension still yields sets.seqsetting as the only file, and
        // the chosen folder is remembered in the settings.
        answers.answerFileDialog(dir.filePath(typed));
        answerBox();
        action(w.get(), "Export Settings...")->trigger();
        QVERIFY(waitForAnswers());
        QCOMPARE(lastMessage(), QString("Export Settings: Export Successful!"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"sets.seqsetting"});
        QCOMPARE(
            ZrCSettings::getInstance().Get("Directory", "SeqSettingsFileDir", QString()).toString(),
            dir.path());
        // Removing five rows changes the table, so the import has something to restore.
        for (int i = 0; i < 5; ++i)
            child<QToolButton>(w.get(), "toolBtnRemove")->click();
        answers.answerFileDialog(path);
        answerBox();
        child<QToolButton>(w.get(), "toolBtnImportExport")->click(); // the default: import
        QVERIFY(waitForAnswers());
        QCOMPARE(lastMessage(), QString("Import Settings: Import Successful!"));
        QCOMPARE(shownCells(w.get()), cells);
    }

    void failedExportKeepsFile()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        const QString path = dir.filePath("sets.seqsetting");
        const QByteArray previous = "previous sets\n";
        QVERIFY(writeFile(path, previous));
        auto w = window(rig);

        // Files may not grow beyond 1 KiB while the export writes 16 sets.
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // SIGXFSZ is ignored because, under its default action, writing past RLIMIT_FSIZE ends the
        // process. Ignored, the write fails with an error the export sees.
        auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        auto &answers = TestSupport::DialogAnswerer::instance();
        answers.answerFileDialog(path);
        // Answers are used in order: the file dialog, Yes to replacing the file, then the callback
        // below for the result box.
        answers.answerMessageBox(QMessageBox::Yes); // replace the file
        QString message;
        answers.answer([&](QWidget *dialog) {
            // The limit goes back as soon as the result box opens, and again after waiting, in
            // case the box never came.
            setrlimit(RLIMIT_FSIZE, &saved);
            auto *box = qobject_cast<QMessageBox *>(dialog);
            message = box ? box->windowTitle() + ": " + box->text() : QString();
            dialog->close();
        });
        action(w.get(), "Export Settings...")->trigger();
        QVERIFY(waitForAnswers());
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(message, QString("Export Settings: Export Failed!"));
        // The old content survives, and no partial or extra file is left beside it. The folder
        // stays remembered, though the export failed.
        QCOMPARE(readFile(path), previous);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"sets.seqsetting"});
        QCOMPARE(
            ZrCSettings::getInstance().Get("Directory", "SeqSettingsFileDir", QString()).toString(),
            dir.path());
    }

    void cancelledDialogsChangeNothing()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        ZrCSettings &settings = ZrCSettings::getInstance();
        // The remembered folder is read before both dialogs are cancelled, to show it is
        // untouched.
        const QVariant folder = settings.Get("Directory", "SeqSettingsFileDir", "unset");
        auto w = window(rig);
        QAbstractItemModel *model = table(w.get())->model();
        auto &answers = TestSupport::DialogAnswerer::instance();
        answers.cancelFileDialog();
        action(w.get(), "Export Settings...")->trigger();
        QVERIFY(waitForAnswers());
        answers.cancelFileDialog();
        action(w.get(), "Import Settings...")->trigger();
        QVERIFY(waitForAnswers());
        QCOMPARE(settings.Get("Directory", "SeqSettingsFileDir", "unset"), folder);
        // The same model object stays in place, and no message box opened.
        QCOMPARE(table(w.get())->model(), model);
        QVERIFY(answers.messages().isEmpty());
    }

    void refusedImportKeepsTable()
    {
        if (!m_producers)
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        Rig rig;
        QVERIFY(rig.ok());
        QTemporaryDir dir;
        const QString path = dir.filePath("many.seqsetting");
        // Seventeen sets, one more than a file may hold: the import fails, and the same model
        // object keeps its cells.
        QVERIFY(writeFile(path, sequencerFile(17)));
        auto w = window(rig);
        QAbstractItemModel *model = table(w.get())->model();
        const QStringList cells = shownCells(w.get());
        TestSupport::DialogAnswerer::instance().answerFileDialog(path);
        answerBox();
        action(w.get(), "Import Settings...")->trigger();
        QVERIFY(waitForAnswers());
        QCOMPARE(lastMessage(), QString("Import Settings: Import Failed!"));
        QCOMPARE(table(w.get())->model(), model);
        QCOMPARE(shownCells(w.get()), cells);
    }

    // Keeps the window open for a screenshot when LUMIVEX_SHOW_SEQUENCER names seconds.
    void showWindow()
    {
        // An unset or non-numeric variable gives 0 and skips. Otherwise the window stays open for
        // that many seconds.
        const int seconds = qEnvironmentVariableIntValue("LUMIVEX_SHOW_SEQUENCER");
        if (seconds <= 0 || !m_producers)
            QSKIP("set LUMIVEX_SHOW_SEQUENCER to look at the window");
        Rig rig;
        QVERIFY(rig.ok());
        auto w = window(rig);
        w->show();
        QTest::qWait(seconds * 1000);
    }
};

LUMIVEX_TEST_MAIN(TestSequencer)
#include "tst_sequencer.moc"
