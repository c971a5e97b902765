// Every GenICam document the simulated producers serve (system, interfaces, devices,
// cameras, streams), read through plain GenTL calls, follows the element order of the
// GenApi schema, which consumers built on the reference implementation enforce.

#include "genapiorder.h"
#include "simcamtest.h"

#include "testsupport.h"

using namespace SimcamTest;

namespace {

// Checks GenApiOrder::check in two ways. The check rows wrap small XML bodies between kHead and
// kTail and compare the returned problem strings exactly. The servedDocuments rows run the same
// checker over every document the simulated producers serve and require no problems at all. An
// expected problem reads "<element type> <Name>: <late element> after <earlier element>", or names
// a duplicate or an element foreign to its type.
const QByteArray kHead = "<?xml version=\"1.0\"?><RegisterDescription>";
const QByteArray kTail = "</RegisterDescription>";

} // namespace

// An empty expected list means the body must pass; otherwise every listed problem must appear, in
// the listed order.
class TestSimcamSchemaOrder : public QObject
{
    Q_OBJECT

private slots:
    // The check itself: what it must find, and what it must let pass.
    void check_data()
    {
        // Only the register description's content goes here; check() adds the XML declaration and
        // root element around it.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("problems");
        // Two pSelected in a row at their place are accepted, so a repeatable element may occur
        // more than once.
        QTest::newRow("in order") << QByteArray(
            "<Integer Name=\"I\"><ToolTip>t</ToolTip><pIsLocked>L</pIsLocked>"
            "<pInvalidator>X</pInvalidator><Streamable>Yes</Streamable><pValue>R</pValue>"
            "<Min>0</Min><Max>9</Max><Inc>1</Inc><Unit>px</Unit><pSelected>A</pSelected>"
            "<pSelected>B</pSelected></Integer>")
                                  << QStringList();
        QTest::newRow("Streamable before ToolTip")
            << QByteArray("<Integer Name=\"I\"><Streamable>Yes</Streamable><ToolTip>t</ToolTip>"
                          "<Value>1</Value></Integer>")
            << QStringList{"Integer I: ToolTip after Streamable"};
        // One early element yields one problem for each later element that belongs before it. Here
        // Streamable, EnumEntry and pValue each name pSelected, giving three lines.
        QTest::newRow("pSelected first") << QByteArray(
            "<Enumeration Name=\"E\"><pSelected>A</pSelected><Streamable>Yes</Streamable>"
            "<EnumEntry Name=\"On\"><Value>1</Value></EnumEntry><pValue>R</pValue></Enumeration>")
                                         << QStringList{"Enumeration E: Streamable after pSelected",
                                                        "Enumeration E: EnumEntry after pSelected",
                                                        "Enumeration E: pValue after pSelected"};
        // An EnumEntry's children are ordered on their own and reported under the entry's Name,
        // not under the enclosing Enumeration.
        QTest::newRow("entry's pIsAvailable before DisplayName") << QByteArray(
            "<Enumeration Name=\"E\"><EnumEntry Name=\"On\"><pIsAvailable>A</pIsAvailable>"
            "<DisplayName>On</DisplayName><Value>1</Value></EnumEntry><Value>1</Value></"
            "Enumeration>") << QStringList{"EnumEntry On: DisplayName after pIsAvailable"};
        QTest::newRow("entry's DisplayName before pIsAvailable") << QByteArray(
            "<Enumeration Name=\"E\"><EnumEntry Name=\"On\"><DisplayName>On</DisplayName>"
            "<pIsAvailable>A</pIsAvailable><Value>1</Value></EnumEntry><Value>1</Value></"
            "Enumeration>") << QStringList();
        // The order here is DisplayName, Value, pIsAvailable, so the complaint is about
        // pIsAvailable following Value.
        QTest::newRow("entry's DisplayName after pIsAvailable") << QByteArray(
            "<Enumeration Name=\"E\"><EnumEntry Name=\"On\"><DisplayName>On</DisplayName>"
            "<Value>1</Value><pIsAvailable>A</pIsAvailable></EnumEntry><Value>1</Value></"
            "Enumeration>") << QStringList{"EnumEntry On: pIsAvailable after Value"};
        // Endianess after pPort is in place, so only the two elements that follow pInvalidator but
        // belong before it are reported.
        QTest::newRow("register's pInvalidator before AccessMode")
            << QByteArray(
                   "<IntReg "
                   "Name=\"R\"><Address>0</Address><Length>4</Length><pInvalidator>X</pInvalidator>"
                   "<AccessMode>RO</AccessMode><pPort>Device</pPort><Endianess>LittleEndian</"
                   "Endianess></IntReg>")
            << QStringList{"IntReg R: AccessMode after pInvalidator",
                           "IntReg R: pPort after pInvalidator"};
        // A second single-valued element is reported as "twice", not as an order problem.
        QTest::newRow("one ToolTip too many") << QByteArray(
            "<Category Name=\"C\"><ToolTip>a</ToolTip><ToolTip>b</ToolTip></Category>")
                                              << QStringList{"Category C: ToolTip twice"};
        QTest::newRow("unknown element")
            << QByteArray("<Category Name=\"C\"><Min>1</Min></Category>")
            << QStringList{"Category C: Min is no element of a Category"};
        // Group is looked through to the Category inside, and nothing under Extension is checked,
        // so the unknown nested elements raise nothing.
        QTest::newRow("groups and extensions") << QByteArray(
            "<Group Comment=\"g\"><Category Name=\"C\"><Extension><Any><More/></Any></Extension>"
            "<pFeature>I</pFeature></Category></Group>")
                                               << QStringList();
    }

    void check()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, problems);
        // Comparing the lists demands the same problems in the same order, not just the same
        // count.
        QCOMPARE(GenApiOrder::check(kHead + body + kTail), problems);
    }

    void servedDocuments_data() { addServedDocumentRows(); }

    void servedDocuments()
    {
        QFETCH(QString, tl);
        QFETCH(QString, kind);
        const QStringList problems = checkServedDocuments(tl, kind, GenApiOrder::check);
        // Only the first 30 problems go into the failure message, so it stays readable when a
        // document is badly out of order.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 30).join('\n')));
    }
};

LUMIVEX_TEST_MAIN(TestSimcamSchemaOrder)
#include "tst_simcam_schemaorder.moc"
