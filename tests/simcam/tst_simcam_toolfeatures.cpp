// The tools' camera features: register semantics, the XML that describes them, and their
// effect on the rendered image.

#include "framesource.h"
#include "testsupport.h"
#include "toolfeatures.h"

#include <QDomDocument>
#include <cmath>
#include <cstring>

using namespace simcam;

namespace {

// A camera's tool features addressed by feature name, the way a GenICam consumer would:
// feature -> pValue -> register node -> address, length and byte order.
class Cam
{
public:
    // Features.nodes() gives sibling elements with no single root, so they are wrapped in <Nodes>
    // to parse as one document. Every top-level element is then indexed by its Name attribute. If
    // two elements share a name, QHash::insert keeps the later one. Malformed XML ends the whole
    // test run through qFatal rather than failing one test.
    explicit Cam(const ToolProfile &profile) : features(profile)
    {
        const QString xml = "<Nodes>" + QString::fromStdString(features.nodes()) + "</Nodes>";
        QString error;
        if (!doc.setContent(xml, &error))
            qFatal("tool feature XML is not well-formed: %s", qPrintable(error));
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
             e = e.nextSiblingElement())
            nodes.insert(e.attribute("Name"), e);
    }

    // Holds the register state that every read and write in this helper goes through. Its profile
    // also fixes the byte order used by big().
    ToolFeatures features;
    QDomDocument doc;
    // Maps a Name attribute to its element handle in doc, so lookups need no walk of the DOM.
    QHash<QString, QDomElement> nodes;

    // A zero length marks a feature that could not be resolved to a register, and write() and
    // read() test for it. isFloat is set only for FloatReg targets.
    struct Target {
        uint64_t address = 0;
        size_t length = 0;
        bool isFloat = false;
    };
    // Resolves one level of indirection. A node whose tag is Register or ends in Reg is its own
    // register. Any other node is followed through its first pValue child to the register of that
    // name. For an unknown feature the element is null, pValue text is empty, the second lookup
    // finds nothing and a zeroed Target comes back. The address is parsed as hex and the length as
    // decimal.
    Target target(const QString &feature) const
    {
        const QDomElement node = nodes.value(feature);
        const QString regName = node.tagName() == "Register" || node.tagName().endsWith("Reg")
            ? feature
            : node.firstChildElement("pValue").text();
        const QDomElement r = nodes.value(regName);
        if (r.isNull())
            return {};
        return {r.firstChildElement("Address").text().toULongLong(nullptr, 16),
                size_t(r.firstChildElement("Length").text().toULongLong()),
                r.tagName() == "FloatReg"};
    }
    bool has(const QString &feature) const { return nodes.contains(feature); }

    // Fails for unresolved features because the length is zero. A negative value is cast to
    // uint64_t and only its low length bytes are sent, so -1 on a 4-byte register writes FF FF FF
    // FF.
    bool write(const QString &feature, int64_t value)
    {
        const Target t = target(feature);
        return t.length && writeRaw(t.address, uint64_t(value), t.length);
    }
    // Sends the double's 8-byte bit pattern whatever the register's Length says. It is accepted
    // only when the target is a FloatReg, so an Integer feature or an unknown name fails before
    // any write. memcpy copies the bits without reinterpreting the pointer.
    bool writeFloat(const QString &feature, double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        const Target t = target(feature);
        return t.isFloat && writeRaw(t.address, bits, 8);
    }
    // The result is zero-extended, not sign-extended. A 4-byte register holding 0xFFFFFFFF reads
    // as 4294967295, not -1. On failure the output argument is left as it was.
    bool read(const QString &feature, int64_t &value)
    {
        const Target t = target(feature);
        uint64_t v = 0;
        if (!t.length || !readRaw(t.address, v, t.length))
            return false;
        value = int64_t(v);
        return true;
    }
    // Gives -1 and a warning when the read fails, so a following QCOMPARE fails with a visible
    // cause instead of reading garbage.
    int64_t value(const QString &feature)
    {
        int64_t v = -1;
        if (!read(feature, v))
            qWarning("read of %s failed", qPrintable(feature));
        return v;
    }
    // Reads 8 bytes at the resolved address and ignores the read status. bits starts at zero, so a
    // failed read yields 0.0.
    double floatValue(const QString &feature)
    {
        const Target t = target(feature);
        uint64_t bits = 0;
        readRaw(t.address, bits, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // Raw register access in the camera's byte order.
    bool writeRaw(uint64_t address, uint64_t v, size_t n)
    {
        // Byte i of the value, counted from the least significant, goes to b[i] in little-endian
        // order or to b[n-1-i] in big-endian order. For v = 0x1234 and n = 4, big-endian gives 00
        // 00 12 34 and little-endian gives 34 12 00 00. n must not exceed 8, the size of the
        // buffer.
        uint8_t b[8];
        for (size_t i = 0; i < n; ++i)
            b[big() ? n - 1 - i : i] = uint8_t(v >> (8 * i));
        return features.write(address, b, n) == RegStatus::Ok;
    }
    bool readRaw(uint64_t address, uint64_t &v, size_t n)
    {
        uint8_t b[8];
        // This is the inverse of writeRaw's byte placement. v is changed only after the register
        // read reports Ok.
        if (features.read(address, b, n) != RegStatus::Ok)
            return false;
        v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint64_t(b[big() ? n - 1 - i : i]) << (8 * i);
        return true;
    }
    // Packs 32-bit words into camera byte order for block writes into memory regions such as the
    // defect map. For 0x00020003, big-endian gives 00 02 00 03 and little-endian gives 03 00 02
    // 00.
    std::vector<uint8_t> words(const std::vector<uint32_t> &w) const
    {
        std::vector<uint8_t> out;
        for (uint32_t v : w)
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(big() ? v >> (8 * (3 - i)) : v >> (8 * i)));
        return out;
    }
    // Matches the entry's DisplayName, not its Name, and returns that entry's Value. An unknown
    // feature or entry gives -1, which callers then pass straight to write().
    int64_t entryValue(const QString &feature, const QString &entry) const
    {
        for (QDomElement e = nodes.value(feature).firstChildElement("EnumEntry"); !e.isNull();
             e = e.nextSiblingElement("EnumEntry"))
            if (e.firstChildElement("DisplayName").text() == entry)
                return e.firstChildElement("Value").text().toLongLong();
        return -1;
    }
    // Display names come in document order, so index 0 is the first EnumEntry. A missing or
    // non-enumeration feature gives an empty list.
    QStringList entries(const QString &feature) const
    {
        QStringList out;
        for (QDomElement e = nodes.value(feature).firstChildElement("EnumEntry"); !e.isNull();
             e = e.nextSiblingElement("EnumEntry"))
            out << e.firstChildElement("DisplayName").text();
        return out;
    }
    // Re-read from the profile on every call, so all conversions follow the same byte order as the
    // ToolFeatures instance.
    bool big() const { return features.profile().bigEndian; }
};

// Raw register addresses that the tests use to reach the defect and shading maps without going
// through feature names.
constexpr uint64_t kDefectClear = 0x10004018;
constexpr uint64_t kDefectSelect = 0x10004014;
constexpr uint64_t kDefectSize = 0x1000401C;
// Start of the defect map's word memory. defectMapViews shows that words are accepted up to 4
// bytes below kShadingMemory.
constexpr uint64_t kDefectWords = 0x10025000;
constexpr uint64_t kShadingMemory = 0x10100000;

// A frame of the source as the renderer makes it afresh: the frame index of its phase,
// and the still picture's noise while the source keeps the picture.
std::vector<uint8_t> freshFrame(FrameRenderer &renderer, ToolFeatures &features,
                                const FrameSource &source, const ImageSettings &s)
{
    // The processing settings are pulled from the same features the frame source reads, so both
    // renders see the same corrections.
    ProcessingSettings processing;
    features.syncProcessing(processing);
    FrameRequest r;
    r.width = s.width;
    r.height = s.height;
    r.pixelFormat = s.pixelFormat;
    r.exposureUs = s.exposureTimeUs;
    // Converts decibels to a linear amplitude factor, for example 6 dB gives 10^0.3, about 1.995.
    r.gain = std::pow(10.0, s.gainDb / 20.0);
    r.frameIndex = s.frameId;
    // When the source keeps a picture (cycle > 0), the raw frame id is replaced by its phase so
    // the moving element sits where the cached frame has it. stillNoise asks for the still
    // picture's noise. With cycle 0 the frame id is used unchanged.
    if (source.cycle() > 0) {
        r.frameIndex = FrameSource::phaseOf(s.frameId, source.cycle());
        r.stillNoise = true;
    }
    // Sized by frameSize for the format, because packed and multi-byte formats do not take one
    // byte per pixel.
    std::vector<uint8_t> frame(frameSize(s.width, s.height, s.pixelFormat));
    renderer.render(r, processing, frame.data(), frame.size());
    return frame;
}
} // namespace

// QtTest runs the private slots in declaration order. Each X_data slot supplies the rows that the
// matching X runs once each.
class TestToolFeatures : public QObject
{
    Q_OBJECT

private slots:
    void xmlDescribesOwnedRegisters_data();
    void xmlDescribesOwnedRegisters();
    void configurationSettings_data();
    void configurationSettings();
    void lutRoundTrip_data();
    void lutRoundTrip();
    void colourTransformationBySelector();
    void defectMapViews_data();
    void defectMapViews();
    void sequencerSets();
    void lineWalk_data();
    void lineWalk();
    void strobeChannels_data();
    void strobeChannels();
    void settingsSaveAndLoad();
    void correctionMapsPersist();
    void imageFollowsFeatures_data();
    void imageFollowsFeatures();
    void cachedFramesFollowChanges_data();
    void cachedFramesFollowChanges();
    void cachedFramesMatchFreshRenders_data();
    void cachedFramesMatchFreshRenders();
    void frameCycle_data();
    void frameCycle();
};

void TestToolFeatures::xmlDescribesOwnedRegisters_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<bool>("gaps");
    QTest::newRow("mono") << false << false;
    QTest::newRow("colour with sequencer gaps") << true << true;
}

// Checks the XML for references and addresses in both plain and gap-laden profiles, then checks
// how addTo merges it into a host camera description.
void TestToolFeatures::xmlDescribesOwnedRegisters()
{
    QFETCH(bool, colour);
    QFETCH(bool, gaps);
    ToolProfile p;
    p.colour = colour;
    p.sequencerGaps = gaps;
    Cam cam(p);
    // Every referenced node exists and every register lies in the camera's own space.
    for (const QDomElement &e : cam.nodes) {
        // Each of these reference kinds may appear several times in one node, so every occurrence
        // is checked against the node index.
        for (const char *ref : {"pValue", "pSelected", "pFeature", "pIsAvailable"}) {
            for (QDomElement r = e.firstChildElement(ref); !r.isNull();
                 r = r.nextSiblingElement(ref))
                QVERIFY2(cam.nodes.contains(r.text()),
                         qPrintable(e.attribute("Name") + " -> " + r.text()));
        }
        // Enumeration entries carry their own availability references, which the node-level loop
        // above does not reach.
        for (QDomElement entry = e.firstChildElement("EnumEntry"); !entry.isNull();
             entry = entry.nextSiblingElement("EnumEntry")) {
            const QDomElement avail = entry.firstChildElement("pIsAvailable");
            QVERIFY(avail.isNull() || cam.nodes.contains(avail.text()));
        }
        // Each register's hex address, looked up in the register map, must give back the same node
        // name. This ties the XML's addresses to the registers ToolFeatures actually serves.
        if (e.tagName().endsWith("Reg") || e.tagName() == "Register")
            QCOMPARE(QString::fromStdString(cam.features.nameAt(
                         e.firstChildElement("Address").text().toULongLong(nullptr, 16))),
                     e.attribute("Name"));
    }
    // rootFeatures() gives one <pFeature>name</pFeature> per line. Stripping the tags leaves the
    // bare name, which must be a known node. f is a copy so remove() can change it.
    for (QString f :
         QString::fromStdString(cam.features.rootFeatures()).split('\n', Qt::SkipEmptyParts))
        QVERIFY(cam.has(f.remove("<pFeature>").remove("</pFeature>")));
    // The colour transformation category exists only when the profile is colour.
    QCOMPARE(cam.has("ColorTransformationControl"), colour);

    // Added to a camera document: categories under the root, nodes before the end.
    const std::string doc =
        "<RegisterDescription><Category Name=\"Root\"><pFeature>A</pFeature></Category>"
        "<Integer Name=\"A\"/></RegisterDescription>";
    QDomDocument merged;
    QVERIFY(merged.setContent(QString::fromStdString(cam.features.addTo(doc))));
    const QDomElement root = merged.documentElement().firstChildElement("Category");
    // The root category keeps the host's own A and gains one pFeature per root feature line.
    // count('\n') relies on each of those lines ending in a newline.
    QCOMPARE(root.elementsByTagName("pFeature").size(),
             1 + QString::fromStdString(cam.features.rootFeatures()).count('\n'));
    // The tool nodes are inserted after the host's nodes, and TestPatternReg is the last of them.
    QCOMPARE(merged.documentElement().lastChildElement().attribute("Name"),
             QString("TestPatternReg"));
    // A host document with no Root category comes back unchanged.
    QCOMPARE(cam.features.addTo("<RegisterDescription/>"), std::string("<RegisterDescription/>"));
    // A document with a test category of its own keeps it and gets the pattern there.
    const std::string withTests =
        "<RegisterDescription><Category Name=\"Root\"><pFeature>TestControl</pFeature>"
        "</Category><Category Name=\"TestControl\"><pFeature>A</pFeature></Category>"
        "<Integer Name=\"A\"/></RegisterDescription>";
    QVERIFY(merged.setContent(QString::fromStdString(cam.features.addTo(withTests))));
    int testCategories = 0;
    for (QDomElement c = merged.documentElement().firstChildElement("Category"); !c.isNull();
         c = c.nextSiblingElement("Category")) {
        if (c.attribute("Name") == "TestControl") {
            ++testCategories;
            // The existing TestControl category holds A plus the test pattern added to it, making
            // two pFeatures.
            QCOMPARE(c.elementsByTagName("pFeature").size(), 2);
        }
    }
    // Only one TestControl category may remain, so addTo must not append a second one.
    QCOMPARE(testCategories, 1);
    // The gaps profile drops PWMChange3 from the XML.
    QCOMPARE(cam.has("PWMChange3"), !gaps);
    QCOMPARE(cam.entries("SeqTriggermode").value(0), QString("Trigger on high level"));
    int64_t v;
    // With gaps the node still exists, but its register read fails. Without gaps it reads
    // normally.
    QCOMPARE(cam.read("SeqPulseBStop", v), !gaps); // present but unreadable
}

void TestToolFeatures::configurationSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The expected ToolProfile::Setting is stored as an int so QTest can carry it as a column.
    QTest::addColumn<int>("result"); // ToolProfile::Setting
    const int unknown = int(ToolProfile::Setting::Unknown),
              invalid = int(ToolProfile::Setting::Invalid),
              applied = int(ToolProfile::Setting::Applied);
    QTest::newRow("revision") << "defect-revision"
                              << "4" << applied;
    QTest::newRow("revision out of range") << "defect-revision"
                                           << "16" << invalid;
    QTest::newRow("map maximum") << "defect-map-max"
                                 << "3" << applied;
    // "unreadable" is accepted as a value for the maximum and sets a flag instead of a number.
    QTest::newRow("unreadable maximum") << "defect-map-max"
                                        << "unreadable" << applied;
    // 2^20 + 1 is accepted even though it is more than the map memory holds. defectMapViews shows
    // it is reported unchanged.
    QTest::newRow("maximum beyond the map's memory") << "defect-map-max"
                                                     << "1048577" << applied;
    // Trailing characters make the number invalid as a whole rather than being parsed as 3.
    QTest::newRow("maximum not a number") << "defect-map-max"
                                          << "3x" << invalid;
    QTest::newRow("failing clear") << "defect-clear"
                                   << "fails" << applied;
    QTest::newRow("no map buffer") << "shading-map-buffer"
                                   << "no" << applied;
    QTest::newRow("map buffer maybe") << "shading-map-buffer"
                                      << "maybe" << invalid;
    QTest::newRow("shuffled values") << "entry-values"
                                     << "shuffled" << applied;
    QTest::newRow("strobes") << "strobes"
                             << "0" << applied;
    // "colour" is not a key set() accepts, so the answer is Unknown, not Invalid.
    QTest::newRow("another key") << "colour"
                                 << "yes" << unknown;
    QTest::newRow("sequencer sets from 1") << "sequencer-first-set"
                                           << "1" << applied;
    QTest::newRow("sequencer sets from -1") << "sequencer-first-set"
                                            << "-1" << invalid;
}

void TestToolFeatures::configurationSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, result);
    ToolProfile p;
    // set() reports Unknown, Invalid or Applied, and the test compares its numeric value with the
    // row's.
    QCOMPARE(int(p.set(key.toStdString(), value.toStdString())), result);
    // An applied maximum must land either in the unreadable flag or as the same decimal number, so
    // the value round-trips through the profile.
    if (key == "defect-map-max" && result == int(ToolProfile::Setting::Applied))
        QCOMPARE(p.defectMaxUnreadable ? QString("unreadable") : QString::number(p.defectMapMax),
                 value);
    if (key == "entry-values")
        QVERIFY(p.shuffledEntryValues);
    if (key == "strobes")
        QCOMPARE(p.strobeCount, 0);
    if (key == "sequencer-first-set")
        QCOMPARE(p.sequencerFirstSet, result == int(ToolProfile::Setting::Applied) ? 1 : 0);
}

void TestToolFeatures::lutRoundTrip_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("increment");
    QTest::newRow("mono, big-endian") << false << true << 1;
    QTest::newRow("colour, little-endian, step 2") << true << false << 2;
}

// Writes three indexes in every table, reads them back, then probes the range limits and the index
// step.
void TestToolFeatures::lutRoundTrip()
{
    QFETCH(bool, colour);
    QFETCH(bool, bigEndian);
    QFETCH(int, increment);
    ToolProfile p;
    p.colour = colour;
    p.bigEndian = bigEndian;
    p.lutIndexIncrement = increment;
    Cam cam(p);
    // Colour profiles expose three tables, one per channel, and mono profiles expose a single
    // Luminance table.
    const QStringList selectors = cam.entries("LUTSelector");
    QCOMPARE(selectors,
             colour ? QStringList({"Red", "Green", "Blue"}) : QStringList({"Luminance"}));
    // One value per index and per table.
    for (int t = 0; t < selectors.size(); ++t) {
        // Each table is selected by the entry value found through its display name, so shuffled
        // entry values would still pick the right table.
        QVERIFY(cam.write("LUTSelector", cam.entryValue("LUTSelector", selectors[t])));
        // The indexes are even so they stay valid when the step is 2. The value depends on the
        // table: for t = 1 and i = 4094 it is (4094 + 7 + 1) % 4096 = 6.
        for (int i : {0, 2, 4094})
            QVERIFY(cam.write("LUTIndex", i) && cam.write("LUTValue", (i + 7 * t + 1) % 4096));
    }
    for (int t = 0; t < selectors.size(); ++t) {
        QVERIFY(cam.write("LUTSelector", cam.entryValue("LUTSelector", selectors[t])));
        for (int i : {0, 2, 4094}) {
            QVERIFY(cam.write("LUTIndex", i));
            QCOMPARE(cam.value("LUTValue"), int64_t((i + 7 * t + 1) % 4096));
        }
        // Index 6 was never written in any table.
        QVERIFY(cam.write("LUTIndex", 6));
        QCOMPARE(cam.value("LUTValue"), int64_t(6)); // untouched entries keep the identity
    }
    // The index runs from 0 to 4095, so 4096 is refused.
    QVERIFY(!cam.write("LUTIndex", 4096));
    // Odd index 3 is accepted only when the profile's index step is 1.
    QCOMPARE(cam.write("LUTIndex", 3), increment == 1);
    // Values are limited the same way, so 4096 is refused.
    QVERIFY(!cam.write("LUTValue", 4096));
}

// Fills matrix 4 through the two selectors, checks that it is kept apart from matrix 0, then
// checks that enabling the transform hands that matrix to the processing settings.
void TestToolFeatures::colourTransformationBySelector()
{
    ToolProfile p;
    p.colour = true;
    Cam cam(p);
    QVERIFY(cam.entries("ColorTransformationSelector").size() >= 5);
    // Each matrix exposes 12 values, addressed one at a time through the value selector.
    QCOMPARE(cam.entries("ColorTransformationValueSelector").size(), 12);
    QVERIFY(cam.write("ColorTransformationSelector", 4));
    for (int i = 0; i < 12; ++i)
        QVERIFY(cam.write("ColorTransformationValueSelector", i)
                && cam.writeFloat("ColorTransformationValue", 0.5 + i));
    // 1000.0 is out of range and refused. The value at index 11 therefore stays 11.5, which the
    // checks below rely on.
    QVERIFY(!cam.writeFloat("ColorTransformationValue", 1000.0));
    // Switching the matrix selector exposes another matrix's values, which were never written.
    QVERIFY(cam.write("ColorTransformationSelector", 0));
    QVERIFY(cam.write("ColorTransformationValueSelector", 4));
    QCOMPARE(cam.floatValue("ColorTransformationValue"),
             1.0); // the other matrices keep the identity
    QVERIFY(cam.write("ColorTransformationSelector", 4));
    for (int i = 0; i < 12; ++i) {
        QVERIFY(cam.write("ColorTransformationValueSelector", i));
        QCOMPARE(cam.floatValue("ColorTransformationValue"), 0.5 + i);
    }
    // The selected matrix is the one the camera applies once enabled.
    ProcessingSettings s;
    // syncProcessing copies the feature state into ProcessingSettings. The transform stays off
    // until ColorTransformationEnable is written.
    cam.features.syncProcessing(s);
    QVERIFY(!s.colourTransform);
    QVERIFY(cam.write("ColorTransformationEnable", 1));
    cam.features.syncProcessing(s);
    QVERIFY(s.colourTransform);
    // Value index i of the selected matrix lands in colourMatrix[i]. 11.5 is exactly
    // representable, so the float comparison is exact.
    QCOMPARE(s.colourMatrix[11], 11.5f);
}

void TestToolFeatures::defectMapViews_data()
{
    QTest::addColumn<int>("revision");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("revision 3, big-endian") << 3 << true;
    QTest::newRow("revision 4, little-endian") << 4 << false;
}

// Drives the defect map through both its feature view and its raw register view, then tries
// profiles with a small maximum, an oversized maximum and failing registers.
void TestToolFeatures::defectMapViews()
{
    QFETCH(int, revision);
    QFETCH(bool, bigEndian);
    ToolProfile p;
    p.defectRevision = revision;
    p.bigEndian = bigEndian;
    Cam cam(p);
    QCOMPARE(cam.value("DefectPixelCorrection_Revision"), int64_t(revision));
    uint64_t v = 0;
    QVERIFY(cam.readRaw(0x10004040, v, 4) && v >= 3);

    // The factory map holds the sensor's defects and is protected.
    QCOMPARE(cam.value("DefectPixelCorrection_MapSelect"), int64_t(0));
    QVERIFY(cam.value("DefectPixelCorrection_MapSize") > 0);
    const std::vector<uint8_t> one = cam.words({0x00020003});
    // While map 0 is selected, neither a word write nor a write to the clear register is accepted.
    QVERIFY(cam.features.write(kDefectWords, one.data(), 4) != RegStatus::Ok);
    QVERIFY(!cam.writeRaw(kDefectClear, 0, 4));

    // Feature view and register view are one state.
    QVERIFY(cam.write("DefectPixelCorrection_MapSelect", 1));
    QVERIFY(cam.readRaw(kDefectSelect, v, 4) && v == 1);
    QVERIFY(cam.writeRaw(kDefectClear, 1, 4));
    QCOMPARE(cam.value("DefectPixelCorrection_MapSize"), int64_t(0));
    // (3, 2) with class code 101 in revision 4, without a code otherwise.
    const uint32_t first = revision == 4 ? 0x10008003 : 0x00020003;
    const std::vector<uint32_t> words = {first, 0x00050007, 0x00400040};
    const std::vector<uint8_t> block = cam.words(words);
    QVERIFY(cam.features.write(kDefectWords, block.data(), block.size()) == RegStatus::Ok);
    // The map size counts the words written, here three, and the raw size register agrees.
    QCOMPARE(cam.value("DefectPixelCorrection_MapSize"), int64_t(3));
    QVERIFY(cam.readRaw(kDefectSize, v, 4) && v == 3);
    std::vector<uint8_t> back(16);
    QVERIFY(cam.features.read(kDefectWords, back.data(), back.size()) == RegStatus::Ok);
    // Past the written words, the map reads back as 0xFFFFFFFF.
    QCOMPARE(back, cam.words({first, 0x00050007, 0x00400040, 0xFFFFFFFF}));
    QVERIFY(cam.features.write(kDefectWords, block.data(), 0)
            == RegStatus::Ok); // empty write: no change
    QCOMPARE(cam.value("DefectPixelCorrection_MapSize"), int64_t(3));

    // Enabling correction through the register view shows in the feature view.
    QVERIFY(cam.writeRaw(0x10004000, 1, 4));
    QCOMPARE(cam.value("DefectPixelCorrectionEnable_Control"), int64_t(1));
    ProcessingSettings s;
    cam.features.syncProcessing(s);
    // The processing settings pick up the enable, the selected map and its three words. The first
    // word decodes with x in the low half and y in the high half.
    QVERIFY(s.defectCorrection);
    QCOMPARE(s.defectMap, 1u);
    QCOMPARE(int(s.customDefects.size()), 3);
    QCOMPARE(s.customDefects[0].x, 3u);
    QCOMPARE(s.customDefects[0].y, 2u);

    // Variants: a small map, an unreadable maximum, a clear that fails.
    ToolProfile small = p;
    // A maximum of 3 lets 12 bytes in and refuses 16 bytes, which would be a fourth word.
    small.defectMapMax = 3;
    Cam three(small);
    QVERIFY(three.write("DefectPixelCorrection_MapSelect", 1));
    const std::vector<uint8_t> four = three.words({1, 2, 3, 4});
    QVERIFY(three.features.write(kDefectWords, four.data(), 12) == RegStatus::Ok);
    QVERIFY(three.features.write(kDefectWords, four.data(), 16) != RegStatus::Ok);
    QCOMPARE(three.value("DefectPixelCorrection_MapMaxSize"), int64_t(3));
    // A maximum larger than the map's memory is reported as it is; the words stop below the
    // shading memory.
    ToolProfile huge = p;
    huge.defectMapMax = (1u << 20) + 1;
    Cam claims(huge);
    QCOMPARE(claims.value("DefectPixelCorrection_MapMaxSize"), int64_t((1 << 20) + 1));
    QVERIFY(claims.write("DefectPixelCorrection_MapSelect", 1));
    // kDefectWords + room is kShadingMemory - 4. The word at kShadingMemory - 8 is still accepted,
    // and the word starting 4 bytes below kShadingMemory is refused.
    const uint64_t room = 0x10100000 - kDefectWords - 4;
    QVERIFY(claims.features.write(kDefectWords + room - 4, four.data(), 4) == RegStatus::Ok);
    QVERIFY(claims.features.write(kDefectWords + room, four.data(), 4) != RegStatus::Ok);
    ToolProfile odd = p;
    // These flags make the MapMaxSize read fail and make writes to the clear register fail even on
    // map 1, where clearing normally works.
    odd.defectMaxUnreadable = true;
    odd.defectClearFails = true;
    Cam broken(odd);
    int64_t ignored;
    QVERIFY(!broken.read("DefectPixelCorrection_MapMaxSize", ignored));
    QVERIFY(broken.write("DefectPixelCorrection_MapSelect", 1));
    QVERIFY(!broken.writeRaw(kDefectClear, 1, 4));
}

// Every named register holds a separate value for each of the 16 sets. The value 1000 * set + i is
// distinct per set and name, for example PWMMax (i = 5) in set 7 holds 7005.
void TestToolFeatures::sequencerSets()
{
    Cam cam(ToolProfile{});
    const QStringList names = {"SeqInterval",   "SeqPulseAStart", "SeqPulseAStop", "SeqPulseBStart",
                               "SeqPulseBStop", "PWMMax",         "PWMChange0",    "PWMChange1",
                               "PWMChange2",    "PWMChange3"};
    for (int set = 0; set < 16; ++set) {
        QVERIFY(cam.write("SeqSelector", set));
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(cam.write(names[i], 1000 * set + i));
    }
    // Reading back out of order shows that writing later sets did not overwrite earlier ones.
    for (int set : {15, 0, 7}) {
        QVERIFY(cam.write("SeqSelector", set));
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(cam.value(names[i]), int64_t(1000 * set + i));
    }
    // Sets run from 0 to 15 and the count runs up to 16, so 16 and 17 are refused respectively.
    QVERIFY(!cam.write("SeqSelector", 16));
    QVERIFY(!cam.write("SeqCount", 17));
    QVERIFY(cam.write("SeqCount", 16));
    // Each write to SeqTrigger counts as one sequencer start.
    QVERIFY(cam.write("SeqTrigger", 1));
    QCOMPARE(cam.features.sequencerStarts(), uint64_t(1));
    for (const char *e : {"ExposureMode", "TriggerMode", "TriggerSource", "SeqTriggermode"})
        QVERIFY(!cam.entries(e).isEmpty());
    QVERIFY(cam.entries("ExposureMode").contains("Trigger Width"));
    QVERIFY(cam.entries("TriggerSource").contains("Line 1"));
}

void TestToolFeatures::lineWalk_data()
{
    QTest::addColumn<bool>("shuffled");
    QTest::newRow("values equal indexes") << false;
    QTest::newRow("values differ from indexes") << true;
}

// Visits every line through its entry value and checks each line's source and mode. It then checks
// that LineStatusAll has one bit per line value and follows the inverter.
void TestToolFeatures::lineWalk()
{
    QFETCH(bool, shuffled);
    ToolProfile p;
    p.shuffledEntryValues = shuffled;
    Cam cam(p);
    const QStringList lineNames = cam.entries("LineSelector");
    QVERIFY(lineNames.size() >= 6);
    // Only the shuffled profile gives the first line an entry value other than 0.
    QCOMPARE(cam.entryValue("LineSelector", lineNames[0]) != 0, shuffled);
    int sequencer = -1, trigger = -1, outputs = 0;
    for (const QString &name : lineNames) {
        QVERIFY(cam.write("LineSelector", cam.entryValue("LineSelector", name)));
        QCOMPARE(cam.value("LineSelector"), cam.entryValue("LineSelector", name));
        int64_t source = -1;
        // The read may fail; plain inputs are expected to give no source.
        const bool readable = cam.read("LineSource", source);
        // The sequencer input line records its source and refuses PWM 0.
        if (name.contains("sequencer", Qt::CaseInsensitive)) {
            sequencer = int(source);
            QVERIFY(!cam.write("LineSource",
                               cam.entryValue("LineSource", "PWM 0"))); // not a source of this line
        } else if (name.contains("trigger", Qt::CaseInsensitive)) {
            trigger = int(source);
        } else if (name.startsWith("Output")) {
            ++outputs;
            QCOMPARE(cam.value("LineMode"), cam.entryValue("LineMode", "Output"));
            QCOMPARE(
                source,
                cam.entryValue("LineSource", QString("PWM %1").arg(name.right(1).toInt() - 1)));
        } else {
            QVERIFY(!readable); // plain inputs have no source
        }
    }
    // The sequencer line is fed from Input 1 and the trigger line from SeqPulse A, and exactly
    // four output lines exist.
    QCOMPARE(sequencer, int(cam.entryValue("LineSource", "Input 1")));
    QCOMPARE(trigger, int(cam.entryValue("LineSource", "SeqPulse A")));
    QCOMPARE(outputs, 4);

    // LineStatusAll: bit b is the line whose entry value is b.
    cam.features.forceInputLevels(true, 0b01);
    const int64_t in1 = cam.entryValue("LineSelector", "Input 1"),
                  in2 = cam.entryValue("LineSelector", "Input 2");
    int64_t all = cam.value("LineStatusAll");
    QVERIFY((all >> in1) & 1);
    QVERIFY(!((all >> in2) & 1));
    // Inverting Input 2 makes its LineStatus read 1, and LineStatusAll follows.
    QVERIFY(cam.write("LineSelector", in2) && cam.write("LineInverter", 1));
    QCOMPARE(cam.value("LineStatus"), int64_t(1));
    all = cam.value("LineStatusAll");
    QVERIFY((all >> in2) & 1);
    // 63 is not the entry value of any line in either profile.
    QVERIFY(!cam.write("LineSelector", 63));
}

void TestToolFeatures::strobeChannels_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shuffled");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("two") << 2 << false;
    QTest::newRow("six, values differ") << 6 << true;
}

// Gives each strobe channel its own duration, delay and polarity, then reads them back in reverse
// order so no channel can be shadowed by the last one written.
void TestToolFeatures::strobeChannels()
{
    QFETCH(int, count);
    QFETCH(bool, shuffled);
    ToolProfile p;
    p.strobeCount = count;
    p.shuffledEntryValues = shuffled;
    Cam cam(p);
    const QStringList channels = cam.entries("StrobeSelector");
    QCOMPARE(channels.size(), count);
    // With no channels, no strobe entry exists to select, so only the empty selector list is
    // checked.
    if (count == 0)
        return;
    QCOMPARE(cam.entries("StrobePolarity").value(0), QString("positive"));
    QCOMPARE(cam.entryValue("StrobePolarity", "positive"), int64_t(0));
    for (int c = 0; c < count; ++c) {
        QVERIFY(cam.write("StrobeSelector", cam.entryValue("StrobeSelector", channels[c])));
        // Durations become 10, 20, 30 and so on, delays 0, 2.5, 5 and so on, and polarity
        // alternates between 0 and 1.
        QVERIFY(cam.writeFloat("StrobeDuration", 10.0 * (c + 1))
                && cam.writeFloat("StrobeDelay", 2.5 * c));
        QVERIFY(cam.write("StrobePolarity", c % 2));
    }
    for (int c = count - 1; c >= 0; --c) {
        QVERIFY(cam.write("StrobeSelector", cam.entryValue("StrobeSelector", channels[c])));
        QCOMPARE(cam.floatValue("StrobeDuration"), 10.0 * (c + 1));
        QCOMPARE(cam.floatValue("StrobeDelay"), 2.5 * c);
        QCOMPARE(cam.value("StrobePolarity"), int64_t(c % 2));
    }
    // Only the shuffled profile gives the first channel an entry value other than 0.
    QCOMPARE(cam.entryValue("StrobeSelector", channels[0]) != 0, shuffled);
    // 1e9 is out of range for the duration and is refused.
    QVERIFY(!cam.writeFloat("StrobeDuration", 1e9));
}

// Saves selector-addressed values from the LUT, the matrices, the sequencer and the strobes,
// overwrites them, and checks that loading restores them. It then checks that a load which fails
// part way changes nothing.
void TestToolFeatures::settingsSaveAndLoad()
{
    ToolProfile p;
    p.colour = true;
    Cam cam(p);
    QVERIFY(cam.write("LUTSelector", 2) && cam.write("LUTIndex", 10) && cam.write("LUTValue", 99));
    QVERIFY(cam.write("ColorTransformationSelector", 4)
            && cam.write("ColorTransformationValueSelector", 9));
    QVERIFY(cam.writeFloat("ColorTransformationValue", -12.25));
    QVERIFY(cam.write("SeqSelector", 5) && cam.write("PWMMax", 777) && cam.write("SeqCount", 9));
    QVERIFY(cam.write("StrobeSelector", 1) && cam.writeFloat("StrobeDelay", 42.5));
    // The selectors are left where they were set, so the reads after loading address the same
    // table index, matrix value, sequencer set and strobe channel.
    const std::string saved = cam.features.saveSettings();

    // Changed afterwards, then loaded back.
    QVERIFY(cam.write("LUTValue", 5) && cam.write("PWMMax", 1)
            && cam.writeFloat("StrobeDelay", 1.0));
    QVERIFY(cam.writeFloat("ColorTransformationValue", 3.0));
    QVERIFY(cam.features.loadSettings(saved));
    QCOMPARE(cam.value("LUTValue"), int64_t(99));
    QCOMPARE(cam.floatValue("ColorTransformationValue"), -12.25);
    QCOMPARE(cam.value("PWMMax"), int64_t(777));
    QCOMPARE(cam.value("SeqCount"), int64_t(9));
    QCOMPARE(cam.floatValue("StrobeDelay"), 42.5);

    // Text it cannot read whole changes nothing.
    QVERIFY(cam.write("PWMMax", 3));
    // One bad line appended to otherwise valid text makes the whole load fail.
    QVERIFY(!cam.features.loadSettings(saved + "set 2 1 2 3\n"));
    QVERIFY(!cam.features.loadSettings("sequencer 99 0 0 0 0\n"));
    QVERIFY(!cam.features.loadSettings("unknown 1\n"));
    // PWMMax keeps 3 after all three failed loads, so a failed load leaves the state untouched.
    QCOMPARE(cam.value("PWMMax"), int64_t(3));
}

// Writes a defect map and a shading map with one camera, then shows that a second camera pointed
// at the same storage folder sees them.
void TestToolFeatures::correctionMapsPersist()
{
    QTemporaryDir dir;
    ToolProfile p;
    p.bigEndian = false;
    const std::vector<uint8_t> chunk = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint32_t> words = {0x00020003, 0x00090001};
    {
        Cam cam(p);
        cam.features.setStorageFolder(dir.path().toStdString());
        QVERIFY(cam.write("DefectPixelCorrection_MapSelect", 1)
                && cam.writeRaw(kDefectClear, 1, 4));
        const std::vector<uint8_t> block = cam.words(words);
        QVERIFY(cam.features.write(kDefectWords, block.data(), block.size()) == RegStatus::Ok);
        QVERIFY(cam.write("Shading_MapSelect", 2));
        QVERIFY(cam.features.write(kShadingMemory + 512, chunk.data(), chunk.size())
                == RegStatus::Ok);
        QVERIFY(cam.write("Shading_Control", 1));
    }
    Cam again(p);
    again.features.setStorageFolder(dir.path().toStdString());
    QVERIFY(again.write("DefectPixelCorrection_MapSelect", 1));
    // Two words were written to map 1, so the map size is 2.
    QCOMPARE(again.value("DefectPixelCorrection_MapSize"), int64_t(2));
    std::vector<uint8_t> back(8);
    QVERIFY(again.features.read(kDefectWords, back.data(), back.size()) == RegStatus::Ok);
    QCOMPARE(back, again.words(words));
    QVERIFY(again.write("Shading_MapSelect", 2));
    QVERIFY(again.features.read(kShadingMemory + 512, back.data(), back.size()) == RegStatus::Ok);
    QCOMPARE(back, chunk);
    QVERIFY(again.write("Shading_MapSelect", 0));
    QVERIFY(again.features.read(kShadingMemory + 512, back.data(), back.size()) == RegStatus::Ok);
    QCOMPARE(back, std::vector<uint8_t>(8, 0)); // the other maps stay empty
}

void TestToolFeatures::imageFollowsFeatures_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("defect map removes the hot pixel") << "defect";
    QTest::newRow("shading map flattens the vignetting") << "shading";
    QTest::newRow("inverting LUT inverts") << "lut";
}

// Renders Mono8 frames of a uniform test pattern and checks that a custom defect map, a shading
// map and an inverting LUT each change the pixels as expected.
void TestToolFeatures::imageFollowsFeatures()
{
    QFETCH(QString, what);
    ToolProfile p;
    p.sensorWidth = 160;
    p.sensorHeight = 128;
    p.shadingRevision = 4;
    Cam cam(p);
    FrameRenderer renderer;
    ProcessingSettings settings;
    FrameRequest r;
    r.width = p.sensorWidth;
    r.height = p.sensorHeight;
    r.pixelFormat = pfnc::Mono8;
    std::vector<uint8_t> image(size_t(r.width) * r.height);
    // syncProcessing runs before every render so feature writes made since the last frame take
    // effect. The frame index advances each time.
    auto grab = [&] {
        cam.features.syncProcessing(settings);
        QVERIFY(renderer.render(r, settings, image.data(), image.size()) == image.size());
        ++r.frameIndex;
    };
    // Mono8 has one byte per pixel, so the offset is row * width + column.
    auto px = [&](uint32_t x, uint32_t y) { return int(image[size_t(y) * r.width + x]); };
    QVERIFY(cam.write("TestPattern", cam.entryValue("TestPattern", "FlatField")));

    if (what == "defect") {
        grab();
        const std::vector<DefectPixel> defects = defectPixelsFor(r.width, r.height);
        const auto hot = std::find_if(defects.begin(), defects.end(),
                                      [](const DefectPixel &d) { return d.hot; });
        QVERIFY(hot != defects.end());
        // The hot pixel renders near full scale before any correction is applied.
        QVERIFY(px(hot->x, hot->y) >= 245);
        // Custom map holding the hot pixel, uploaded through the register view, correction on.
        QVERIFY(cam.writeRaw(kDefectSelect, 1, 4) && cam.writeRaw(kDefectClear, 1, 4));
        // Defect words hold y in the upper 16 bits and x in the lower 16 bits.
        const std::vector<uint8_t> w = cam.words({(hot->y << 16) | hot->x});
        QVERIFY(cam.features.write(kDefectWords, w.data(), w.size()) == RegStatus::Ok);
        QVERIFY(cam.write("DefectPixelCorrectionEnable_Control", 1));
        grab();
        // After correction the former hot pixel lies within 6 levels of its right-hand neighbour.
        QVERIFY2(std::abs(px(hot->x, hot->y) - px(hot->x + 1, hot->y)) <= 6,
                 qPrintable(QString::number(px(hot->x, hot->y))));
    } else if (what == "shading") {
        grab();
        const int centre = px(80, 64), corner = px(1, 1);
        // Vignetting makes the corner at least 20 levels darker than the centre.
        QVERIFY(corner < centre - 20);
        // Per-pixel gains against the vignetting, written in 512-byte chunks at byte offsets.
        Scene scene(r.width, r.height, SceneMode::FlatField);
        std::vector<uint8_t> map;
        for (uint32_t y = 0; y < r.height; ++y)
            for (uint32_t x = 0; x < r.width; ++x) {
                // Each word is the extra gain in 1/1024 steps, capped at 1023. A vignetting factor
                // of 0.8 gives (1/0.8 - 1) * 1024 = 256.
                const uint32_t word =
                    uint32_t(std::min(1023.0, (1.0 / scene.vignetting(x, y) - 1.0) * 1024.0));
                map.push_back(uint8_t(word >> 8)); // big-endian camera
                map.push_back(uint8_t(word));
            }
        // min() would cover a short final chunk, but 160 * 128 * 2 = 40960 bytes here fills
        // exactly 80 chunks of 512 bytes.
        for (size_t off = 0; off < map.size(); off += 512)
            QVERIFY(cam.features.write(kShadingMemory + off, map.data() + off,
                                       std::min<size_t>(512, map.size() - off))
                    == RegStatus::Ok);
        std::vector<uint8_t> back(8);
        QVERIFY(cam.features.read(kShadingMemory + 1024, back.data(), back.size())
                == RegStatus::Ok);
        // Reading 8 bytes back at offset 1024 checks that the chunked writes landed at their byte
        // offsets.
        QVERIFY(std::equal(back.begin(), back.end(), map.begin() + 1024));
        QVERIFY(cam.write("Shading_Control", 1));
        grab();
        // With shading on, the corner comes within 3 levels of the uncorrected centre.
        QVERIFY2(std::abs(px(1, 1) - centre) <= 3,
                 qPrintable(QString("%1 vs %2").arg(px(1, 1)).arg(centre)));
    } else {
        // The pattern is switched off so the scene's chart patches are rendered.
        QVERIFY(cam.write("TestPattern", cam.entryValue("TestPattern", "Off")));
        grab();
        const Rect patch = renderer.scene()->patch(18); // near white
        const int before = px(uint32_t(patch.x + patch.w / 2), uint32_t(patch.y + patch.h / 2));
        QVERIFY(before > 230);
        // Fills all 4096 entries of the selected table with 4095 - i, which inverts the 12-bit
        // range.
        for (int i = 0; i < 4096; ++i)
            QVERIFY(cam.write("LUTIndex", i) && cam.write("LUTValue", 4095 - i));
        QVERIFY(cam.write("LUTEnable", 1));
        grab();
        // In 8-bit output the patch should land within 3 of 255 minus its former value.
        QVERIFY(std::abs(px(uint32_t(patch.x + patch.w / 2), uint32_t(patch.y + patch.h / 2))
                         - (255 - before))
                <= 3);
    }
}

void TestToolFeatures::cachedFramesFollowChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("colour");
    QTest::newRow("exposure time") << "exposure" << false;
    QTest::newRow("gain") << "gain" << false;
    QTest::newRow("pixel format") << "format" << false;
    QTest::newRow("width") << "width" << false;
    QTest::newRow("inverting LUT") << "lut" << false;
    QTest::newRow("defect map uploaded, correction on") << "defect" << false;
    QTest::newRow("shading map written, correction on") << "shading" << false;
    QTest::newRow("colour matrix value") << "matrix" << true;
    QTest::newRow("flat field") << "flat" << false;
    QTest::newRow("ramp") << "ramp" << false;
}

// The frame source keeps a prerendered picture; a change after the cycle is filled shows in
// the very next frame, which is what the renderer makes for that frame's phase.
void TestToolFeatures::cachedFramesFollowChanges()
{
    // Each row changes one image setting or one feature, and the frames after the change must
    // differ from before and match a fresh render.
    QFETCH(QString, change);
    QFETCH(bool, colour);
    ToolProfile p;
    p.sensorWidth = 96;
    p.sensorHeight = 64;
    p.shadingRevision = 4;
    p.colour = colour;
    Cam cam(p);
    // The aliasing constructor with an empty owner gives the source a non-owning pointer to
    // cam.features. The source is declared after cam, so it is destroyed first.
    FrameSource source(std::shared_ptr<ToolFeatures>(std::shared_ptr<void>(), &cam.features));
    FrameRenderer renderer;
    ImageSettings s;
    s.width = p.sensorWidth;
    s.height = p.sensorHeight;
    s.pixelFormat = colour ? pfnc::BayerRG8 : pfnc::Mono8;
    s.exposureTimeUs = 10000.0;
    auto grab = [&](uint64_t id) {
        s.frameId = id;
        // The 0xA5 prefill makes any byte that fill() leaves unwritten show up as a mismatch with
        // the fresh render.
        std::vector<uint8_t> frame(frameSize(s.width, s.height, s.pixelFormat), 0xA5);
        source.fill(s, frame.data());
        return frame;
    };
    auto expected = [&](uint64_t id) {
        s.frameId = id;
        return freshFrame(renderer, cam.features, source, s);
    };

    // The first fill establishes the cycle length, which the loop below needs.
    grab(1);
    const uint32_t cycle = source.cycle();
    QVERIFY(cycle > 2);
    // Filling through two whole cycles leaves the source with its picture fully cached before the
    // change.
    for (uint64_t id = 2; id <= 2 * cycle; ++id)
        grab(id);
    const uint64_t id = 2 * cycle + 1;
    const std::vector<uint8_t> before = grab(id);
    // Before any change, a cached frame matches a fresh render for its phase.
    QCOMPARE(before, expected(id));

    if (change == "exposure") {
        s.exposureTimeUs = 4000.0;
    } else if (change == "gain") {
        s.gainDb = 6.0;
    } else if (change == "format") {
        s.pixelFormat = pfnc::Mono12Packed;
    } else if (change == "width") {
        s.width = 64;
    } else if (change == "lut") {
        for (int i = 0; i < 4096; ++i)
            QVERIFY(cam.write("LUTIndex", i) && cam.write("LUTValue", 4095 - i));
        QVERIFY(cam.write("LUTEnable", 1));
    } else if (change == "defect") {
        const std::vector<DefectPixel> defects = defectPixelsFor(s.width, s.height);
        QVERIFY(!defects.empty());
        QVERIFY(cam.writeRaw(kDefectSelect, 1, 4) && cam.writeRaw(kDefectClear, 1, 4));
        const std::vector<uint8_t> w = cam.words({(defects[0].y << 16) | defects[0].x});
        QVERIFY(cam.features.write(kDefectWords, w.data(), w.size()) == RegStatus::Ok);
        QVERIFY(cam.write("DefectPixelCorrectionEnable_Control", 1));
    } else if (change == "shading") {
        const std::vector<uint8_t> map(size_t(s.width) * s.height * 2,
                                       0x40); // gains of 1.25, small offsets
        QVERIFY(cam.features.write(kShadingMemory, map.data(), map.size()) == RegStatus::Ok);
        QVERIFY(cam.write("Shading_Control", 1));
    } else if (change == "matrix") {
        QVERIFY(cam.write("ColorTransformationSelector", 4));
        QVERIFY(cam.write("ColorTransformationValueSelector", 0)
                && cam.writeFloat("ColorTransformationValue", 0.25));
        QVERIFY(cam.write("ColorTransformationEnable", 1));
    } else {
        QVERIFY(cam.write(
            "TestPattern",
            cam.entryValue("TestPattern", change == "flat" ? "FlatField" : "GreyDiagonalRamp")));
    }
    // The same id as the last frame, the next id, and the same phase one cycle later must all show
    // the change.
    for (uint64_t next : {id, id + 1, id + cycle}) {
        const std::vector<uint8_t> after = grab(next);
        QVERIFY2(after != before, qPrintable(QString("frame %1").arg(next)));
        QCOMPARE(after, expected(next));
    }
}

void TestToolFeatures::cachedFramesMatchFreshRenders_data()
{
    QTest::addColumn<quint32>("format");
    QTest::addColumn<quint32>("width");
    QTest::addColumn<bool>("defects"); // corrected defect pixels all along the element's path
    // Prepared before the first frame as a stream does at its start: 0 not, 1 with the
    // frames' settings, 2 with another exposure time than the frames'.
    QTest::addColumn<int>("prepared");
    QTest::newRow("Mono8") << quint32(pfnc::Mono8) << 96u << false << 0;
    QTest::newRow("Mono16") << quint32(pfnc::Mono16) << 96u << false << 0;
    QTest::newRow("Mono12Packed") << quint32(pfnc::Mono12Packed) << 96u << false << 0;
    QTest::newRow("Mono12Packed, odd width: rows start inside a pair")
        << quint32(pfnc::Mono12Packed) << 95u << false << 0;
    QTest::newRow("BayerGB12Packed") << quint32(pfnc::BayerGB12Packed) << 94u << false << 0;
    QTest::newRow("BayerRG8") << quint32(pfnc::BayerRG8) << 96u << false << 0;
    QTest::newRow("RGB8") << quint32(pfnc::RGB8) << 96u << false << 0;
    QTest::newRow("Mono8, defects corrected beside the element")
        << quint32(pfnc::Mono8) << 96u << true << 0;
    QTest::newRow("BayerRG8, defects corrected beside the element")
        << quint32(pfnc::BayerRG8) << 96u << true << 0;
    QTest::newRow("BayerRG8, prepared") << quint32(pfnc::BayerRG8) << 96u << true << 1;
    QTest::newRow("Mono12Packed, odd width, prepared")
        << quint32(pfnc::Mono12Packed) << 95u << false << 1;
    QTest::newRow("Mono8, prepared for another exposure") << quint32(pfnc::Mono8) << 96u << false
                                                          << 2;
}

// Frames made of the still picture and the moving element's patch equal whole frames
// rendered afresh, in every layout, through a turn of the cycle; the element moves.
void TestToolFeatures::cachedFramesMatchFreshRenders()
{
    // Compares every frame over a full turn of the cycle with a fresh render, across formats, odd
    // widths, defect corrections and a source prepared beforehand.
    QFETCH(quint32, format);
    QFETCH(quint32, width);
    QFETCH(bool, defects);
    QFETCH(int, prepared);
    ToolProfile p;
    p.sensorWidth = 96;
    p.sensorHeight = 64;
    // Any format other than the three mono ones needs a colour profile.
    p.colour = format != pfnc::Mono8 && format != pfnc::Mono16 && format != pfnc::Mono12Packed;
    Cam cam(p);
    FrameSource source(std::shared_ptr<ToolFeatures>(std::shared_ptr<void>(), &cam.features));
    FrameRenderer renderer;
    ImageSettings s;
    s.width = width;
    s.height = p.sensorHeight;
    s.pixelFormat = format;
    s.exposureTimeUs = 10000.0;
    // With prepared == 2 the picture is made for 2500 µs but the frames ask for 10000 µs, so what
    // was prepared must not be served for them.
    if (prepared) {
        ImageSettings early = s;
        if (prepared == 2)
            early.exposureTimeUs = 2500.0;
        source.prepare(early);
    }
    if (defects) {
        // Every third pixel of a row the element crosses: whichever column its edge
        // reaches, a corrected pixel takes a neighbour from inside it.
        const Rect track = Scene::track(s.width, s.height, SceneMode::Chart);
        QVERIFY(track.h > 2);
        std::vector<uint32_t> positions;
        for (uint32_t x = 0; x < s.width; x += 3)
            positions.push_back(uint32_t(track.y + 1) << 16 | x);
        const std::vector<uint8_t> w = cam.words(positions);
        QVERIFY(cam.writeRaw(kDefectSelect, 1, 4) && cam.writeRaw(kDefectClear, 1, 4));
        QVERIFY(cam.features.write(kDefectWords, w.data(), w.size()) == RegStatus::Ok);
        QVERIFY(cam.write("DefectPixelCorrectionEnable_Control", 1));
    }
    // previous starts empty, so the first comparison against it always differs.
    std::vector<uint8_t> frame(frameSize(s.width, s.height, s.pixelFormat)), previous;
    s.frameId = 0;
    // The first fill establishes the cycle length, which the loop bound needs.
    source.fill(s, frame.data());
    const uint32_t cycle = source.cycle();
    QVERIFY(cycle > 2);
    // Ids 0 to cycle + 2 run through the turning point of the cycle and a little past it.
    for (uint64_t id = 0; id <= cycle + 2; ++id) {
        s.frameId = id;
        std::fill(frame.begin(), frame.end(), uint8_t(0xA5));
        source.fill(s, frame.data());
        QVERIFY2(frame == freshFrame(renderer, cam.features, source, s),
                 qPrintable(QString("frame %1").arg(id)));
        // With forth-and-back phases such as 0, 1, 2, 1, 0, consecutive ids never share a phase
        // when the cycle is above 2, so each frame must differ from the last.
        QVERIFY2(frame != previous,
                 qPrintable(QString("frame %1 shows the last one again").arg(id)));
        previous = frame;
    }
}

void TestToolFeatures::frameCycle_data()
{
    QTest::addColumn<quint64>("frameBytes");
    QTest::addColumn<quint64>("patchBytes"); // of the moving element
    QTest::addColumn<quint32>("cycle");
    QTest::addColumn<QList<quint64>>("phases"); // of frame ids 0, 1, 2, ...
    // A frame of 4194304 bytes with a patch of 29920 bytes gives a cycle of 64, and phases rise
    // with the id.
    QTest::newRow("2048 x 2048 Mono8: patches of 176 x 170")
        << quint64(2048 * 2048) << quint64(170 * 176) << 64u << QList<quint64>{0, 1, 2, 3};
    // With a cycle of 3 the phases run 0, 1, 2, 1 and repeat every 4 ids.
    QTest::newRow("three patches fit")
        << quint64(20 << 20) << quint64(1300 << 10) << 3u << QList<quint64>{0, 1, 2, 1, 0, 1, 2, 1};
    // A zero-byte patch gives a cycle of 1, and every id has phase 0.
    QTest::newRow("nothing moves: one still picture")
        << quint64(640 * 480) << quint64(0) << 1u << QList<quint64>{0, 0, 0};
    // A cycle of 0 means nothing is cached, and phaseOf then returns 0 for every id.
    QTest::newRow("room for one patch only: rendered each time")
        << quint64(23 << 20) << quint64(3 << 20) << 0u << QList<quint64>{0, 0};
    QTest::newRow("bigger than the budget: rendered each time")
        << quint64(33 << 20) << quint64(0) << 0u << QList<quint64>{0, 0};
    QTest::newRow("no frame") << quint64(0) << quint64(0) << 0u << QList<quint64>{0, 0};
}

// The prerendered picture stays within the budget, and a cycle runs forth and back.
void TestToolFeatures::frameCycle()
{
    QFETCH(quint64, frameBytes);
    QFETCH(quint64, patchBytes);
    QFETCH(quint32, cycle);
    QFETCH(QList<quint64>, phases);
    // cycleLength depends only on the frame size and the patch size.
    QCOMPARE(FrameSource::cycleLength(size_t(frameBytes), size_t(patchBytes)), cycle);
    // A nonzero cycle must keep the still frame within StillBudget and all its patches within
    // PatchBudget.
    QVERIFY(cycle == 0
            || (frameBytes <= FrameSource::StillBudget
                && cycle * patchBytes <= FrameSource::PatchBudget));
    for (int id = 0; id < phases.size(); ++id)
        QCOMPARE(FrameSource::phaseOf(uint64_t(id), cycle), uint64_t(phases[id]));
}

// The class declares Q_OBJECT in this source file, so its moc-generated meta-object code is
// included at the end of the file.
LUMIVEX_TEST_MAIN(TestToolFeatures)
#include "tst_simcam_toolfeatures.moc"
