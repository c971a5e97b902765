// Every GenICam document the simulated producers serve (system, interfaces, devices,
// cameras, streams) is valid against the official GenApi 1.1 schema, as consumers built
// on the reference implementation demand: one invalid element and they refuse the whole
// document, and with it the camera.
//
// One departure is allowed: enumeration entries named with blanks ("Input 1", "Trigger on
// high level"). The viewer's tools match those entries by these very texts, so they keep
// them; a name of any other node, or any other fault, fails the test.

#include "simcamtest.h"

#include "testsupport.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <QFile>

using namespace SimcamTest;

namespace {

// The schema, parsed once for the process.
xmlSchemaPtr schema()
{
    static xmlSchemaPtr parsed = [] {
        QFile file(QStringLiteral(SIMCAM_FIXTURES "/GenApiSchema_Version_1_1.xsd"));
        if (!file.open(QIODevice::ReadOnly))
            return xmlSchemaPtr(nullptr);
        const QByteArray text = file.readAll();
        xmlSchemaParserCtxtPtr context = xmlSchemaNewMemParserCtxt(text.constData(), text.size());
        xmlSchemaPtr result = context ? xmlSchemaParse(context) : nullptr;
        xmlSchemaFreeParserCtxt(context);
        return result;
    }();
    return parsed;
}

// An error about the Name of an EnumEntry that holds a blank.
bool entryNameWithBlank(const xmlError *error)
{
    const auto *node = static_cast<const xmlNode *>(error->node);
    if (!node)
        return false;
    if (node->type == XML_ATTRIBUTE_NODE) {
        if (xmlStrcmp(node->name, BAD_CAST "Name") != 0)
            return false;
        node = node->parent;
    } else if (!QByteArray(error->message).contains("attribute 'Name'")) {
        return false;
    }
    if (!node || node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "EnumEntry") != 0)
        return false;
    xmlChar *name = xmlGetProp(node, BAD_CAST "Name");
    const bool blank = name && QByteArray(reinterpret_cast<const char *>(name)).contains(' ');
    xmlFree(name);
    return blank;
}

void collect(void *sink, const xmlError *error)
{
    if (entryNameWithBlank(error))
        return;
    static_cast<QStringList *>(sink)->append(QStringLiteral("line %1: %2")
                                                 .arg(error->line)
                                                 .arg(QString::fromUtf8(error->message).trimmed()));
}

// The schema's complaints about a document, but for the allowed entry names; a document
// that does not parse is one complaint.
QStringList validate(const QByteArray &xml)
{
    QStringList problems;
    xmlDocPtr doc = xmlReadMemory(xml.constData(), xml.size(), "served.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return {QStringLiteral("not well-formed XML")};
    xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema());
    xmlSchemaSetValidStructuredErrors(
        context, [](void *sink, xmlErrorPtr error) { collect(sink, error); }, &problems);
    // A positive result counts the complaints collected above; a negative one is the
    // validator's own failure.
    const int result = xmlSchemaValidateDoc(context, doc);
    if (result < 0)
        problems << QStringLiteral("validator failed: %1").arg(result);
    xmlSchemaFreeValidCtxt(context);
    xmlFreeDoc(doc);
    return problems;
}

const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RegisterDescription ModelName=\"M\" "
    "VendorName=\"V\" StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" "
    "SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" MinorVersion=\"0\" "
    "SubMinorVersion=\"0\" ProductGuid=\"7d1a6a54-33b1-4c5e-9a6e-0f5a1c2b3d01\" "
    "VersionGuid=\"7d1a6a54-33b1-4c5e-9a6e-0f5a1c2b3d02\" "
    "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n"
    "<Category Name=\"Root\"><pFeature>F</pFeature></Category>\n";
const QByteArray kTail = "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
const QByteArray kRegister =
    "<FloatReg Name=\"R\"><Address>0</Address><Length>8</Length><AccessMode>RW</AccessMode>"
    "<pPort>Device</pPort><Endianess>LittleEndian</Endianess></FloatReg>\n"
    "<IntReg Name=\"E\"><Address>8</Address><Length>4</Length><AccessMode>RW</AccessMode>"
    "<pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>\n";

} // namespace

class TestSimcamSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(schema(), "the GenApi schema fixture does not parse"); }

    // The check itself: what it must find, and the one thing it lets pass.
    void check_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::newRow("float with a unit")
            << QByteArray("<Float Name=\"F\"><pValue>R</pValue><Unit>us</Unit></Float>\n") << true;
        QTest::newRow("float without a unit")
            << QByteArray("<Float Name=\"F\"><pValue>R</pValue></Float>\n") << true;
        QTest::newRow("empty unit")
            << QByteArray("<Float Name=\"F\"><pValue>R</pValue><Unit></Unit></Float>\n") << false;
        QTest::newRow("entry named with blanks")
            << QByteArray("<Enumeration Name=\"F\"><EnumEntry Name=\"Input 1\"><Value>1</Value>"
                          "</EnumEntry><pValue>E</pValue></Enumeration>\n")
            << true;
        QTest::newRow("entry named with a dot")
            << QByteArray("<Enumeration Name=\"F\"><EnumEntry Name=\"In.1\"><Value>1</Value>"
                          "</EnumEntry><pValue>E</pValue></Enumeration>\n")
            << false;
        QTest::newRow("feature named with blanks")
            << QByteArray("<Float Name=\"F\"><pValue>R</pValue></Float>\n"
                          "<Float Name=\"G 2\"><pValue>R</pValue></Float>\n")
            << false;
        QTest::newRow("integer with a representation")
            << QByteArray("<Integer Name=\"F\"><pValue>E</pValue>"
                          "<Representation>IPV4Address</Representation></Integer>\n")
            << true;
        QTest::newRow("unknown representation")
            << QByteArray("<Integer Name=\"F\"><pValue>E</pValue>"
                          "<Representation>Dotted</Representation></Integer>\n")
            << false;
        QTest::newRow("elements out of order")
            << QByteArray("<Float Name=\"F\"><Unit>us</Unit><pValue>R</pValue></Float>\n") << false;
    }

    void check()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        const QStringList problems = validate(kHead + kRegister + body + kTail);
        QVERIFY2(problems.isEmpty() == valid, qPrintable(problems.join('\n')));
    }

    void servedDocuments_data() { addServedDocumentRows(); }

    void servedDocuments()
    {
        QFETCH(QString, tl);
        QFETCH(QString, kind);
        const QStringList problems = checkServedDocuments(tl, kind, validate);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 30).join('\n')));
    }
};

LUMIVEX_TEST_MAIN(TestSimcamSchema)
#include "tst_simcam_schema.moc"
