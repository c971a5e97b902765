// The I/O configuration window against the simulated camera: rows from the line
// selector, inverter and source writes, and the status lights.

#include "doccamhost.h"
#include "simcamera.h"
#include "testsupport.h"

#include "io/zrcioconfigitem.h"
#include "io/zrcioconfigtablewidget.h"
#include "io/zrcioconfigwidget.h"
#include "zrccombobox.h"
#include "zrcfeaturemanager.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>

namespace {

// Device id of the simulated mono camera. WindowRig opens it, and lightFollowsEntryValue uses it
// for the case where each selector entry's value equals its position.
constexpr char MonoCam[] = "SIM-GEV-0001";

// Port writes as "register value", in order.
QStringList portWrites(const SimCamera &camera)
{
    // Each journal line is split on spaces. QByteArrayList::value gives an empty array past the
    // end, so a short line yields empty fields instead of failing.
    QStringList writes;
    for (const QByteArray &line : camera.control.journalText().split('\n')) {
        const QByteArrayList parts = line.split(' ');
        // Only GCWritePort lines count; field 2 is taken as the register and field 5 as the value
        // written, joined by one space.
        if (parts.value(0) == "GCWritePort")
            writes << QString::fromLatin1(parts.value(2) + ' ' + parts.value(5));
    }
    return writes;
}

// The entry names of an enumeration of the camera, in index order.
QStringList entries(ZrCFeatureManager &remote, const char *name)
{
    ZrCFeatureData data;
    // The entry names come from the feature data that GetData fills in for the named feature.
    remote.GetData(name, data);
    return data.enumEntries;
}

// The row object of a line by its name.
ZrCIOConfigItem *line(const ZrCIOConfigWidget &window, const QString &name)
{
    // Linear search by line name over window.rows(), in row-object order and not table order. The
    // first match wins, and nullptr means no row has that name.
    for (ZrCIOConfigItem *item : window.rows())
        if (item->getLineName() == name)
            return item;
    return nullptr;
}

// The table row that shows a line's name.
int tableRow(const ZrCIOConfigWidget &window, const QString &name)
{
    // Searches the table's current row order, which sorting changes, so the result can differ from
    // the row object's index in window.rows(). It returns -1 when no row shows the name.
    for (int row = 0; row < window.table()->rowCount(); ++row)
        if (window.table()->item(row, ZrCIOConfigTableWidget::LineColumn)->text() == name)
            return row;
    return -1;
}

// The inverter cell is a wrapper widget, and the clickable QCheckBox sits inside it.
QCheckBox *inverter(ZrCIOConfigItem *item) { return item->inverterBox()->checkBox(); }

// The rows whose light is green.
QList<int> greenRows(const ZrCIOConfigWidget &window)
{
    // The indices are positions in window.rows(), not table rows, so sorting the table does not
    // change the result.
    QList<int> green;
    for (int i = 0; i < window.rows().size(); ++i)
        if (window.rows().at(i)->statusLight()->status())
            green << i;
    return green;
}

// Drives an output from "Off", so that its level is its inverter.
void setOff(ZrCIOConfigItem *item)
{
    ZrCComboBox *combo = item->sourceComboBox();
    // If "Off" is not offered, findText gives -1 and the combo is cleared. The check below then
    // fails; it returns only from this helper, so the calling test carries on.
    combo->setCurrentIndex(combo->findText("Off"));
    // Checking the text after the change also catches a write the camera refused, since a refused
    // write puts the combo back.
    QCOMPARE(combo->currentText(), QString("Off"));
}

// A camera document with `lines` line entries over plain memory, which takes any
// selector value, and a "LineStatusAll" the test writes; `integerSelector` makes the
// selector an integer without entries.
QByteArray linesDocument(int lines, bool integerSelector)
{
    QByteArray selector;
    // An integer selector has no entries to walk, so the window builds no rows from it.
    if (integerSelector) {
        selector = "<Integer Name=\"LineSelector\"><pValue>LineSelectorReg</pValue>"
                   "<Min>0</Min><Max>1000000000</Max></Integer>\n";
    } else {
        selector = "<Enumeration Name=\"LineSelector\">\n";
        // Entry i is named "Line<i>" and has the value i. For example, 4 lines give Line0..Line3
        // with values 0..3, so the light of row i follows bit i.
        for (int i = 0; i < lines; ++i)
            selector += "  <EnumEntry Name=\"Line" + QByteArray::number(i) + "\"><Value>"
                + QByteArray::number(i) + "</Value></EnumEntry>\n";
        selector += "  <pValue>LineSelectorReg</pValue>\n</Enumeration>\n";
    }
    // Every register is an 8-byte signed little-endian RW register on the "Device" port with no
    // caching, so each read goes to the device.
    auto intReg = [](const char *name, const char *address) {
        return QByteArray("<IntReg Name=\"") + name + "\"><Address>" + address
            + "</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
              "<Cachable>NoCache</Cachable><Sign>Signed</Sign><Endianess>LittleEndian"
              "</Endianess></IntReg>\n";
    };
    // Only LineSelector and LineStatusAll are listed; there is no LineMode or LineSource, which is
    // why selectorWalk expects empty modes and disabled source combos.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<RegisterDescription ModelName=\"DocCam\" VendorName=\"Test\" "
           "StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" "
           "SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" MinorVersion=\"0\" "
           "SubMinorVersion=\"0\" ProductGuid=\"3F1B2C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D\" "
           "VersionGuid=\"7A8B9C0D-1E2F-4A3B-9C4D-5E6F7A8B9C0D\" "
           "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n"
           "<Category Name=\"Root\"><pFeature>LineSelector</pFeature>"
           "<pFeature>LineStatusAll</pFeature></Category>\n"
        + selector + intReg("LineSelectorReg", "0x1000") + intReg("LineStatusAll", "0x2000")
        + "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
}

// The window of the simulated mono camera.
struct WindowRig {
    // The declaration order is the construction order: the camera first, then the manager over its
    // remote, then the window over the manager. Destruction runs in reverse, so the window goes
    // before what it reads.
    SimCamera camera{"GEV", MonoCam};
    ZrCFeatureManager remote{camera.remote};
    ZrCIOConfigWidget window{&remote, "cam1"};
};

} // namespace

class TestIOConfig : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function. It resets the simulated producers only when they
    // are built, so faults and line settings do not reach the next test.
    void cleanup()
    {
        if (SimProducers::built())
            SimProducers::resetAll();
    }

    void lightIcons()
    {
        // A fresh light starts red, with status false, before any setStatus call.
        ZrCIOConfigStatusWidget light;
        auto *label = light.findChild<QLabel *>();
        QVERIFY(label);
        QVERIFY(!light.status());
        const QImage red = label->pixmap().toImage();
        QCOMPARE(red.size(), QSize(24, 24));
        light.setStatus(true);
        const QImage green = label->pixmap().toImage();
        QCOMPARE(green.size(), QSize(24, 24));
        // The centre pixel (12, 12) of each 24x24 image tells the colours apart: red dominates
        // when the status is off, green when it is on.
        const QColor redCentre = red.pixelColor(12, 12), greenCentre = green.pixelColor(12, 12);
        QVERIFY(redCentre.red() > redCentre.green());
        QVERIFY(greenCentre.green() > greenCentre.red());
    }

    // Without the selector nothing can be walked: an empty table, and the timer does no harm.
    void withoutCamera()
    {
        // A manager without a camera has no LineSelector, so there is nothing to walk.
        ZrCFeatureManager remote(nullptr);
        ZrCIOConfigWidget window(&remote, "cam1");
        QCOMPARE(window.windowTitle(), QString("IO Config(cam1)"));
        QVERIFY(window.isWindow());
        QVERIFY(window.testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(window.table()->rowCount(), 0);
        // The five columns exist even when there are no rows.
        QCOMPARE(window.table()->columnCount(), 5);
        // Gives the window's timer time to fire on the empty window; the table must still be empty
        // afterwards.
        QTest::qWait(150);
        QCOMPARE(window.table()->rowCount(), 0);
    }

    // One row per line, with the line's own name, mode and sources.
    void rows()
    {
        // Skips when the simulated producers are not built.
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        WindowRig rig;
        QVERIFY(rig.camera.ok());
        SimCamera &camera = rig.camera;
        ZrCFeatureManager &remote = rig.remote;
        ZrCIOConfigWidget &window = rig.window;
        ZrCIOConfigTableWidget *table = window.table();
        // The mono camera has 8 selector entries, and one row is built for each.
        const QStringList names = entries(remote, "LineSelector");
        QCOMPARE(names.size(), 8);
        QCOMPARE(table->rowCount(), 8);
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers << table->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"Mode", "Line", "Inv", "Source", "Status"}));
        // Only the Mode, Inv and Status widths are fixed; the Line and Source widths are not
        // checked.
        QCOMPARE(table->columnWidth(0), 60);
        QCOMPARE(table->columnWidth(2), 40);
        QCOMPARE(table->columnWidth(4), 60);
        QVERIFY(table->isSortingEnabled());
        QVERIFY(!table->verticalHeader()->isVisible());

        // Row i holds entry i. On the mono camera the entry's value is i as well.
        for (int i = 0; i < 8; ++i) {
            ZrCIOConfigItem *item = window.rows().at(i);
            QCOMPARE(item->getValue(), qint64(i));
            QCOMPARE(table->item(i, 1)->text(), names.at(i));
            QCOMPARE(item->getLineName(), names.at(i));
            // Selects line i on the camera directly, so camera.entry reads that line's LineMode
            // and LineSource.
            QCOMPARE(camera.selectIndex("LineSelector", i), ZR_ERR_SUCCESS);
            QCOMPARE(table->item(i, 0)->text(), QString::fromLatin1(camera.entry("LineMode")));
            // The mode cell is not enabled and the name cell is not editable; only the widgets in
            // columns 2 to 4 take input.
            QVERIFY(!(table->item(i, 0)->flags() & Qt::ItemIsEnabled));
            QVERIFY(!(table->item(i, 1)->flags() & Qt::ItemIsEditable));
            QCOMPARE(table->cellWidget(i, 2), item->inverterBox());
            QCOMPARE(table->cellWidget(i, 3), item->sourceComboBox());
            QCOMPARE(table->cellWidget(i, 4), item->statusLight());
            const QByteArray source = camera.entry("LineSource");
            ZrCComboBox *combo = item->sourceComboBox();
            // The source combo is enabled only when the line reports a source, and it shows the
            // camera's current one.
            QCOMPARE(combo->isEnabled(), !source.isEmpty());
            QCOMPARE(combo->currentText(), QString::fromLatin1(source));
            QCOMPARE(item->getSelectedLineSource(), QString::fromLatin1(source));
        }
        QCOMPARE(window.rows().at(0)->getLineMode(), QString("Input"));
        QCOMPARE(window.rows().at(2)->getLineMode(), QString("Output"));
        QVERIFY(window.rows().at(2)->sourceComboBox()->findText("Off") >= 0);
        QVERIFY(!window.rows().at(7)->sourceComboBox()->isEnabled());
        QCOMPARE(window.rows().at(7)->sourceComboBox()->count(), 0);

        // LUMIVEX_KEEP_WINDOWS_OPEN=seconds shows the window for a screenshot.
        if (const int seconds = qEnvironmentVariableIntValue("LUMIVEX_KEEP_WINDOWS_OPEN")) {
            // A positive number of seconds shows the window and keeps it open that long.
            window.show();
            QTest::qWait(seconds * 1000);
        }
    }

    // An output driven from "Off" shows its inverter: green within 500 ms of checking it.
    void lightFollowsInverter()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        WindowRig rig;
        QVERIFY(rig.camera.ok());
        SimCamera &camera = rig.camera;
        ZrCIOConfigWidget &window = rig.window;
        // Row 2 is an output line (see rows), so "Off" can be chosen as its source.
        ZrCIOConfigItem *output = window.rows().at(2);
        setOff(output);
        QCOMPARE(camera.selectIndex("LineSelector", 2), ZR_ERR_SUCCESS);
        QCOMPARE(camera.entry("LineSource"), QByteArray("Off"));
        // The light changes only on the window's timer, so each check polls for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(!output->statusLight()->status(), 10000);
        inverter(output)->click();
        QTRY_VERIFY_WITH_TIMEOUT(output->statusLight()->status(), 10000);
        inverter(output)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!output->statusLight()->status(), 10000);
    }

    // After sorting by a header each row keeps its line's cells, and each light follows
    // its own line.
    void sortedRowsKeepTheirLines()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        WindowRig rig;
        QVERIFY(rig.camera.ok());
        ZrCIOConfigWidget &window = rig.window;
        // The header needs a real geometry before it can be clicked.
        window.show();
        ZrCIOConfigTableWidget *table = window.table();
        QHeaderView *header = table->horizontalHeader();
        // Clicking 10 px into section 0, at half the header height, sorts the table by Mode.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), 0);
        QStringList modes;
        for (int row = 0; row < table->rowCount(); ++row)
            modes << table->item(row, 0)->text();
        QStringList sorted = modes;
        std::sort(sorted.begin(), sorted.end());
        // After the sort the Mode texts must be in ascending order.
        QCOMPARE(modes, sorted);
        // Fails only if Output 1 is still in row 2 and Sequencer Input still in row 0, so the sort
        // must have moved at least one row.
        QVERIFY(tableRow(window, "Output 1") != 2 || tableRow(window, "Sequencer Input") != 0);

        // For each row object, finds its row by name and checks that the mode cell and all three
        // cell widgets moved together into that row.
        for (ZrCIOConfigItem *item : window.rows()) {
            const int row = tableRow(window, item->getLineName());
            QVERIFY(row >= 0);
            QCOMPARE(table->item(row, 0)->text(), item->getLineMode());
            QCOMPARE(table->cellWidget(row, 2), item->inverterBox());
            QCOMPARE(table->cellWidget(row, 3), item->sourceComboBox());
            QCOMPARE(table->cellWidget(row, 4), item->statusLight());
        }

        // Two outputs from "Off", one inverted: one light on, the other off, whatever rows
        // they now stand in.
        ZrCIOConfigItem *first = line(window, "Output 1");
        // The rows are found by name because sorting changed their table positions.
        ZrCIOConfigItem *second = line(window, "Output 3");
        QVERIFY(first && second);
        setOff(first);
        setOff(second);
        // Only the second output is inverted, so only its light turns green. The next two clicks
        // swap the two states.
        inverter(second)->click();
        QTRY_VERIFY_WITH_TIMEOUT(second->statusLight()->status() && !first->statusLight()->status(),
                                 10000);
        inverter(first)->click();
        inverter(second)->click();
        QTRY_VERIFY_WITH_TIMEOUT(first->statusLight()->status() && !second->statusLight()->status(),
                                 10000);
    }

    // The light of a line follows the bit of its selector entry's value, also where the
    // values are not the entries' positions (the colour camera swaps them in pairs).
    void lightFollowsEntryValue_data()
    {
        // Each case holds one device and the inverter levels to set on Output 1 to Output 4.
        QTest::addColumn<QByteArray>("deviceId");
        QTest::addColumn<QList<bool>>("levels"); // of Output 1 to Output 4
        QTest::newRow("values as positions")
            << QByteArray(MonoCam) << QList<bool>{true, false, false, true};
        QTest::newRow("values swapped in pairs, 1 and 4 high")
            << QByteArray("SIM-GEV-0002") << QList<bool>{true, false, false, true};
        QTest::newRow("values swapped in pairs, 2 and 3 high")
            << QByteArray("SIM-GEV-0002") << QList<bool>{false, true, true, false};
        QTest::newRow("values swapped in pairs, 1 high")
            << QByteArray("SIM-GEV-0002") << QList<bool>{true, false, false, false};
    }
    void lightFollowsEntryValue()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        QFETCH(QByteArray, deviceId);
        QFETCH(QList<bool>, levels);
        // A rig is built here because the device id comes from the data.
        SimCamera camera("GEV", deviceId);
        QVERIFY(camera.ok());
        ZrCFeatureManager remote(camera.remote);
        ZrCIOConfigWidget window(&remote, "cam1");
        const QStringList outputs = {"Output 1", "Output 2", "Output 3", "Output 4"};
        // Each output is selected through the manager, driven from "Off", and given its level
        // through the inverter. This also moves the camera's LineSelector under the window.
        for (int k = 0; k < outputs.size(); ++k) {
            QVERIFY(line(window, outputs[k]));
            QVERIFY(remote.SetValueEnum("LineSelector", outputs[k].toUtf8().constData()));
            QVERIFY(remote.SetValueEnum("LineSource", "Off"));
            QVERIFY(remote.SetValue("LineInverter", levels[k]));
        }
        // Runs the window's timer slot once, synchronously, so the lights can be checked without
        // waiting.
        QMetaObject::invokeMethod(&window, "_onTimeOut");
        for (int k = 0; k < outputs.size(); ++k)
            QVERIFY2(line(window, outputs[k])->statusLight()->status() == levels[k],
                     qPrintable(outputs[k]));
        // And back: each light follows its own line's change.
        for (int k = 0; k < outputs.size(); ++k) {
            QVERIFY(remote.SetValueEnum("LineSelector", outputs[k].toUtf8().constData()));
            QVERIFY(remote.SetValue("LineInverter", !levels[k]));
        }
        QMetaObject::invokeMethod(&window, "_onTimeOut");
        for (int k = 0; k < outputs.size(); ++k)
            QVERIFY2(line(window, outputs[k])->statusLight()->status() == !levels[k],
                     qPrintable(outputs[k]));
    }

    // A line's change selects the line first; a refused write puts the control back.
    void writes_data()
    {
        // skip is the number of GCWritePort calls that succeed before one is refused; -1 means
        // none is refused.
        QTest::addColumn<int>("skip"); // port writes that succeed before one is refused
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<bool>("kept");
        QTest::newRow("both taken")
            << -1 << QStringList{"LineSelectorReg 2", "LineInverterReg 1"} << true;
        // When the selector write is refused, the inverter is not written at all.
        QTest::newRow("selector refused") << 0 << QStringList{} << false;
        QTest::newRow("inverter refused") << 1 << QStringList{"LineSelectorReg 2"} << false;
    }
    void writes()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        QFETCH(int, skip);
        QFETCH(QStringList, written);
        QFETCH(bool, kept);
        WindowRig rig;
        QVERIFY(rig.camera.ok());
        SimCamera &camera = rig.camera;
        ZrCFeatureManager &remote = rig.remote;
        ZrCIOConfigWidget &window = rig.window;
        ZrCIOConfigItem *third = window.rows().at(2);
        QVERIFY(!inverter(third)->isChecked());
        // Clears the journal so that only the port writes caused by the click are compared.
        camera.control.journalClear();
        // Arms a refusal with code -1001 after `skip` successful GCWritePort calls; failCall
        // returns 0 when this is set up.
        if (skip >= 0)
            QCOMPARE(camera.control.failCall("GCWritePort", -1001, skip, 1), 0);
        // The item relays the toggle exactly once, whether or not the camera keeps the value.
        QSignalSpy relayed(third, &ZrCIOConfigItem::lineInvertCheckBoxToggled);
        inverter(third)->click();
        QCOMPARE(portWrites(camera), written);
        QCOMPARE(inverter(third)->isChecked(), kept);
        QCOMPARE(third->getLineInvert(), kept);
        QCOMPARE(relayed.size(), 1);
        QVERIFY(remote.SetValue("LineSelector", 2));
        QVariant inverted;
        QVERIFY(remote.GetValue("LineInverter", inverted, false, true));
        QCOMPARE(inverted.toBool(), kept);
    }

    void sourceWrites_data()
    {
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("kept");
        QTest::newRow("taken") << -1 << true;
        QTest::newRow("selector refused") << 0 << false;
        QTest::newRow("source refused") << 1 << false;
    }
    void sourceWrites()
    {
        LUMIVEX_SKIP_WITHOUT_PRODUCERS();
        QFETCH(int, skip);
        QFETCH(bool, kept);
        WindowRig rig;
        QVERIFY(rig.camera.ok());
        SimCamera &camera = rig.camera;
        ZrCIOConfigWidget &window = rig.window;
        // Row 3 is an output line with sources to choose from.
        ZrCIOConfigItem *output = window.rows().at(3);
        ZrCComboBox *combo = output->sourceComboBox();
        // This is the source the control must fall back to if a write is refused.
        const QString before = combo->currentText();
        camera.control.journalClear();
        if (skip >= 0)
            QCOMPARE(camera.control.failCall("GCWritePort", -1001, skip, 1), 0);
        // The selector write, or the LineSource write after it, can be refused, depending on skip.
        combo->setCurrentIndex(combo->findText("Off"));
        QCOMPARE(combo->currentText(), kept ? QString("Off") : before);
        // Reads the device directly to check it agrees with the combo.
        QCOMPARE(camera.selectIndex("LineSelector", 3), ZR_ERR_SUCCESS);
        QCOMPARE(QString::fromLatin1(camera.entry("LineSource")), kept ? QString("Off") : before);
        // After a refusal the next choice is written as a change from what the camera has.
        camera.control.clearFaults();
        // After a refusal the combo is back on the old source, so choosing "Off" is a change again
        // and gets written.
        combo->setCurrentIndex(combo->findText("Off"));
        QCOMPARE(camera.selectIndex("LineSelector", 3), ZR_ERR_SUCCESS);
        QCOMPARE(camera.entry("LineSource"), QByteArray("Off"));
    }

    // One row per selector entry, also where the camera takes any selector value; the
    // lights follow the bits of the entries' values (here their positions), and entries
    // valued past 63, which have no bit, stay red.
    void selectorWalk_data()
    {
        // lines is the number of enumeration entries, integerSelector replaces them with an
        // integer, statusAll is the value written to LineStatusAll, and green lists the rows
        // expected to be lit.
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("integerSelector");
        QTest::addColumn<qlonglong>("statusAll");
        QTest::addColumn<QList<int>>("green");
        // 5 is binary 101, so only the rows of the entries valued 0 and 2 are green.
        QTest::newRow("bits 0 and 2") << 4 << false << 5LL << QList<int>{0, 2};
        QList<int> all;
        for (int i = 0; i < 64; ++i)
            all << i;
        // -1 sets all 64 bits. Rows 0 to 63 light up, while Line64 and Line65 have values past bit
        // 63 and stay red.
        QTest::newRow("66 lines, all bits") << 66 << false << -1LL << all;
        // The integer selector gives no rows, so no light is green.
        QTest::newRow("integer selector") << 0 << true << -1LL << QList<int>{};
    }
    void selectorWalk()
    {
        QFETCH(int, lines);
        QFETCH(bool, integerSelector);
        QFETCH(qlonglong, statusAll);
        QFETCH(QList<int>, green);
        // DocCam serves the generated document as the camera's description and opens a camera over
        // it.
        DocCam doc;
        QVERIFY(doc.control);
        const QByteArray document = linesDocument(lines, integerSelector);
        doc.serve(DOCCAM_CAMERA, std::string_view(document.constData(), size_t(document.size())));
        QCOMPARE(doc.openCamera(), ZR_ERR_SUCCESS);
        {
            ZrCFeatureManager remote(doc.remote);
            // LineStatusAll is set before the window exists, so the first timer tick already reads
            // it.
            QVERIFY(remote.SetValue("LineStatusAll", statusAll));
            ZrCIOConfigWidget window(&remote, "Doc");
            QCOMPARE(window.table()->rowCount(), lines);
            QCOMPARE(window.rows().size(), lines);
            for (int i = 0; i < lines; ++i) {
                QCOMPARE(window.rows().at(i)->getLineName(), QString("Line%1").arg(i));
                // Without "LineMode" and "LineSource": an empty mode, no sources.
                QCOMPARE(window.table()->item(i, 0)->text(), QString());
                QVERIFY(!window.rows().at(i)->sourceComboBox()->isEnabled());
            }
            // The timer sets every light at once.
            QTRY_COMPARE_WITH_TIMEOUT(greenRows(window), green, 10000);
        }
        doc.close();
    }
};

LUMIVEX_TEST_MAIN(TestIOConfig)
#include "tst_ioconfig.moc"
