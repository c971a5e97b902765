// The tools' XML files (polling list, look-up table, sequencer sets) are written the
// same way every time: one declaration, attributes in a fixed order, whatever the
// process's hash seed and whatever the form of a file that was loaded and saved again.
#include "testsupport.h"

#include "lut/zrclutsettings.h"
#include "polling/zrcsoftwarepollingsettings.h"
#include "sequencer/zrcsequencersettings.h"

#include <QProcess>
#include <QTemporaryDir>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The expected files list xsd before xsi, while the foreign polling and LUT inputs give xsi first,
// so a save has to put these two declarations in this fixed order rather than keep the order it
// read.
const QByteArray Namespaces = " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                              " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

// The condition stays in CDATA, so its > and && are written raw rather than escaped. The Gain
// feature shows what a record left at its defaults must produce: Enable False and an empty CDATA
// section.
const QByteArray PollingFile = Declaration + "<SPSetting" + Namespaces
    + ">\n"
      "    <FeatureList>\n"
      "        <Feature name=\"ExposureTime\">\n"
      "            <PollingTime>250</PollingTime>\n"
      "            <Enable>True</Enable>\n"
      "            <Condition><![CDATA[Gain > 2 && Width < 640]]></Condition>\n"
      "        </Feature>\n"
      "        <Feature name=\"Gain\">\n"
      "            <PollingTime>1000</PollingTime>\n"
      "            <Enable>False</Enable>\n"
      "            <Condition><![CDATA[]]></Condition>\n"
      "        </Feature>\n"
      "    </FeatureList>\n"
      "</SPSetting>\n";

// Attributes come out as name then enable, and index then value, whatever order the input used.
const QByteArray LutFile = Declaration + "<LUTSetting" + Namespaces
    + ">\n"
      "    <LUTSelector name=\"Luminance\" enable=\"1\">\n"
      "        <LUTData index=\"0\" value=\"3\"/>\n"
      "        <LUTData index=\"1\" value=\"-3\"/>\n"
      "        <LUTData index=\"2\" value=\"4095\"/>\n"
      "    </LUTSelector>\n"
      "</LUTSetting>\n";

// The interval values are 666666 and twice that, matching the multiplication in the sequencer
// branch of saveBuilt.
const QByteArray SequencerFile = Declaration + "<SequencerSetting" + Namespaces
    + ">\n"
      "    <SeqSelector>\n"
      "        <SeqInterval>666666</SeqInterval>\n"
      "        <PWMChange0>50</PWMChange0>\n"
      "    </SeqSelector>\n"
      "    <SeqSelector>\n"
      "        <SeqInterval>1333332</SeqInterval>\n"
      "        <PWMChange0>-1</PWMChange0>\n"
      "    </SeqSelector>\n"
      "</SequencerSetting>\n";

// Writes the kind's fixture from records, as the tools do; false when the save failed.
bool saveBuilt(const QString &kind, const QString &path)
{
    // Each branch builds records that should serialize to exactly the matching fixture above; any
    // kind other than polling or lut falls through to the sequencer branch.
    if (kind == QLatin1String("polling")) {
        ZrCSoftwarePollingSettings document;
        ZrCSoftwarePollingItemInfo exposure;
        exposure.name = QStringLiteral("ExposureTime");
        exposure.pollTime = 250;
        exposure.enabled = true;
        exposure.condition = QStringLiteral("Gain > 2 && Width < 640");
        document.Add(exposure);
        ZrCSoftwarePollingItemInfo gain;
        gain.name = QStringLiteral("Gain");
        gain.pollTime = 1000;
        // Only name and pollTime are set here, so the expected False and empty condition depend on
        // the record's default values.
        document.Add(gain);
        return document.SaveToFile(path);
    }
    // The values 2.5 and -2.5 must come out as 3 and -3 in LutFile, so the save rounds these
    // halves away from zero. 4095 passes through unchanged.
    if (kind == QLatin1String("lut"))
        return ZrCLUTSettings().SaveToFile(path,
                                           {ZrCLUTItem{"Luminance", true, {2.5, -2.5, 4095}}});
    ZrCSequencerSettings document;
    // Two sets give interval 666666 * 1 = 666666 and 666666 * 2 = 1333332, and duty 50 then -1, in
    // the order of the two SeqSelector elements.
    for (qint64 set : {1, 2}) {
        auto *interval = new ZrCSequencerItemData;
        interval->name = QStringLiteral("SeqInterval");
        interval->value = 666666 * set;
        auto *duty = new ZrCSequencerItemData;
        duty->name = QStringLiteral("PWMChange0");
        duty->value = set == 1 ? 50 : -1;
        const ZrCSequencerItem item({interval, duty});
        // The item is a local const that ends with each loop pass, so saving after the loop works
        // only with what Add took from it.
        document.Add(&item);
    }
    return document.SaveToFile(path);
}

// Loads `in` and saves it to `out` in a process of its own.
bool resaveElsewhere(const QString &kind, const QString &in, const QString &out)
{
    QProcess process;
    // RESAVE_BIN is given by the build. It is called with the arguments kind, input path and
    // output path, in that order.
    process.start(QStringLiteral(RESAVE_BIN), {kind, in, out});
    // Fails if the child takes longer than 30 seconds, crashes or returns a nonzero exit code. Any
    // of these makes the calling QVERIFY fail.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

class TestToolFiles : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesEveryTime_data()
    {
        QTest::addColumn<QString>("kind");
        // An empty input selects saveBuilt, so a row that needs to read an empty file cannot be
        // written in this table.
        QTest::addColumn<QByteArray>("input"); // empty: written from records
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("polling, built") << "polling" << QByteArray() << PollingFile;
        QTest::newRow("LUT, built") << "lut" << QByteArray() << LutFile;
        QTest::newRow("sequencer, built") << "sequencer" << QByteArray() << SequencerFile;

        // Files as other programs write them: single quotes, attributes in other orders,
        // no indentation.
        QTest::newRow("polling, foreign")
            << "polling"
            << QByteArray("<?xml version='1.0' encoding='UTF-8'?><SPSetting "
                          "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                          "xmlns:xsd='http://www.w3.org/2001/XMLSchema'><FeatureList>"
                          "<Feature name='ExposureTime'><PollingTime>250</PollingTime>"
                          "<Enable>True</Enable><Condition><![CDATA[Gain > 2 && Width < 640]]>"
                          "</Condition></Feature><Feature name='Gain'><PollingTime>1000"
                          "</PollingTime><Enable>False</Enable><Condition><![CDATA[]]>"
                          "</Condition></Feature></FeatureList></SPSetting>")
            << PollingFile;
        // This input has a declaration without an encoding and mixes quote styles, yet the
        // expected output carries the standard Declaration.
        QTest::newRow("LUT, foreign")
            << "lut"
            << QByteArray("<?xml version='1.0'?>\n<LUTSetting "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
                          "<LUTSelector enable='1' name='Luminance'>"
                          "<LUTData value='3' index='0'/><LUTData index='1' value='-3'/>"
                          "<LUTData value='4095' index='2'/></LUTSelector></LUTSetting>")
            << LutFile;
        // Attributes and elements the program does not know are kept, after its own.
        QTest::newRow("LUT, unknown attributes")
            << "lut"
            << QByteArray(
                   "<LUTSetting zeta='z' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                   "alpha='a' xmlns:xsd='http://www.w3.org/2001/XMLSchema'>"
                   "<LUTSelector enable='0' note='x' name='Red'><!-- kept -->"
                   "<LUTData value='7' index='0'/></LUTSelector></LUTSetting>")
            << Declaration + "<LUTSetting" + Namespaces
                + " alpha=\"a\" zeta=\"z\">\n"
                  "    <LUTSelector name=\"Red\" enable=\"0\" note=\"x\">\n"
                  "        <!-- kept -->\n"
                  "        <LUTData index=\"0\" value=\"7\"/>\n"
                  "    </LUTSelector>\n"
                  "</LUTSetting>\n";
        // A declaration with control bytes that the parser lets through is not copied:
        // the program writes its own, and reads the file back.
        QTest::newRow("polling, broken declaration")
            << "polling"
            << QByteArray("<?xml\x01\x00", 7) + "e?><SPSetting><FeatureList/></SPSetting>"
            << Declaration + "<SPSetting>\n    <FeatureList/>\n</SPSetting>\n";
    }
    // Written here, then loaded and written again by other processes (other hash seeds):
    // the same bytes each time.
    void sameBytesEveryTime()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // Every file goes into this directory, which is removed when the test function returns.
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.xml"));
        // Built rows are written in this process. Foreign rows are first written to disk as they
        // are, then loaded and saved by a child process.
        if (input.isEmpty()) {
            QVERIFY(saveBuilt(kind, first));
        } else {
            const QString foreign = dir.filePath(QStringLiteral("foreign.xml"));
            QVERIFY(writeFile(foreign, input));
            QVERIFY(resaveElsewhere(kind, foreign, first));
        }
        // Comparing as QString rather than as bytes makes a failure print readable text.
        QCOMPARE(QString::fromUtf8(readFile(first)), QString::fromUtf8(expected));
        // Six further child processes each start with their own hash seed, so any order that comes
        // from hashing would show up as a mismatch in at least one run.
        for (int run = 0; run < 6; ++run) {
            const QString again = dir.filePath(QStringLiteral("again%1.xml").arg(run));
            // Every run reloads the first file, not the previous run's output, so each run checks
            // the same input against the expected bytes.
            QVERIFY(resaveElsewhere(kind, first, again));
            QCOMPARE(QString::fromUtf8(readFile(again)), QString::fromUtf8(expected));
        }
    }
};

LUMIVEX_TEST_MAIN(TestToolFiles)
#include "tst_toolfiles.moc"
