// The features behind the viewer's camera tools and assistants, driven through the SDK's
// public C functions in the order the tools use them, against the simulated producers.

#include "simcamera.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// The entries of an enumeration as the SDK lists them, and the code that ended the walk.
struct Entries {
    // Entry names in the order the SDK hands them out, so a name's position in this list is its
    // position in the enumeration.
    QByteArrayList names;
    // Integer value of each entry, parallel to `names`. It can differ from the position, as the
    // rows with "values apart from positions" expect.
    QList<long long> values;
    // Result that ended the walk. For a complete listing it is expected to be ZR_ERR_NO_DATA.
    ZR_RESULT end = ZR_ERR_SUCCESS;
};

// Walks the enumeration by asking for sub-feature 0, 1, 2 and so on, and stops only when a call
// returns anything other than success. That code is kept in `end`. An enumeration with no entries
// gives empty lists and the code of the very first call. The feature handle is looked up by name
// again on each pass.
Entries entriesOf(const SimCamera &camera, const char *name)
{
    Entries out;
    for (uint32_t i = 0;; ++i) {
        // Zeroed afresh on every pass, so each entry's name starts from an empty, terminated
        // buffer.
        char text[ZR_TEXT_SIZE] = {};
        long long value = 0;
        out.end = ZrFeatureEnumSubFeatures(camera.remote, camera.feature(name), i, text,
                                           sizeof text, &value);
        if (out.end != ZR_ERR_SUCCESS)
            return out;
        out.names << QByteArray(text);
        out.values << value;
    }
}

// Returns the integer value of the current entry. The result code is ignored, and `value` starts
// at -1.
long long enumValue(const SimCamera &camera, const char *name)
{
    long long value = -1;
    ZrFeatureGetValueInt64Enum(camera.remote, camera.feature(name), &value, false, true);
    return value;
}

// Read as the file-access dialog reads counts and free space: verified, past any cache.
long long verified(const SimCamera &camera, const char *name)
{
    // Starts at -1 and is returned only when the read returns 0. Any failure yields -1, which no
    // count or free size can equal. In `listing`, a -1 count makes the loop run zero times.
    long long value = -1;
    return ZrFeatureGetValueInt64(camera.remote, camera.feature(name), &value, true, true) == 0
        ? value
        : -1;
}

// Starts false, and the read's result code is ignored, so a refused read looks like a false value.
bool boolean(const SimCamera &camera, const char *name)
{
    bool value = false;
    ZrFeatureGetValueBool(camera.remote, camera.feature(name), &value, false, true);
    return value;
}

// Invalidation callbacks of one feature, counted.
struct Invalidations {
    // Guards `count` between the SDK's callback and the test thread that waits on `arrived`.
    std::mutex mutex;
    std::condition_variable arrived;
    // Total number of callbacks since construction. It is never reset; tests compare it against a
    // snapshot taken with `seen()`.
    int count = 0;

    // `context` is the pointer given at registration, so it must point at a live Invalidations
    // object. The feature name is ignored. `notify_all` wakes `waitBeyond`.
    static void callback(void *context, const char *)
    {
        auto *self = static_cast<Invalidations *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->count;
        self->arrived.notify_all();
    }
    // Waits until more than `seen` callbacks have come.
    bool waitBeyond(int seen)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate form also returns at once for callbacks that came before the wait began,
        // and it ignores spurious wake-ups. It gives false after 10 s. Example: with `seen` 3, it
        // returns true as soon as `count` reaches 4.
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return count > seen; });
    }
    // Snapshot taken before the action that should trigger a callback, so that earlier callbacks
    // do not satisfy the next `waitBeyond`.
    int seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};

// Collects what the device's file-access callback reports: the remaining byte count of each
// report, in order.
struct Progress {
    std::mutex mutex;
    std::vector<long long> remaining;
    QStringList operations;

    // Stores `*remaining` as it stands at the time of the report. A null operation text is
    // recorded as an empty string.
    static void report(void *context, long long *remaining, const char *, const char *operation)
    {
        auto *self = static_cast<Progress *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->remaining.push_back(*remaining);
        self->operations << QString::fromUtf8(operation ? operation : "");
    }
    // Hands over the reports collected so far and leaves `remaining` empty. Calling it after each
    // transfer keeps every transfer's reports apart.
    std::vector<long long> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        operations.clear();
        return std::exchange(remaining, {});
    }
};

// name:size of every file of a slot, as the file-access dialog lists them.
QStringList listing(const SimCamera &camera, const char *slot)
{
    // The slot is selected first; `FilenameCount`, `Filename` and `FileSize` then refer to it. A
    // refused selection gives the single entry "<no slot>", which matches no "name:size" text.
    if (ZrFeatureSetValueEnum(camera.remote, camera.feature("FileSelector"), slot, true) != 0)
        return {"<no slot>"};
    QStringList names;
    // Read with `verified`, past any cache, so the count reflects uploads and deletions just made.
    const long long count = verified(camera, "FilenameCount");
    for (long long i = 0; i < count; ++i) {
        // Setting the index first is what makes `Filename` and `FileSize` refer to file i. The
        // result of the write is not checked.
        ZrFeatureSetValueInt64(camera.remote, camera.feature("FilenameIndex"), i, false);
        char name[ZR_TEXT_SIZE] = {};
        ZrFeatureGetValueString(camera.remote, camera.feature("Filename"), name, sizeof name, false,
                                false);
        // For example "first.bin:5000". The size is read after the name, for the same index.
        names << QString::fromUtf8(name) + ":" + QString::number(camera.integer("FileSize"));
    }
    return names;
}

// Deterministic test content: the same size and seed always give the same bytes, and each seed
// gives different files. The `i / 253` term shifts the byte pattern every 253 bytes. Without it
// the pattern would repeat every 256 bytes, since 256*31 is a multiple of 256. So a chunk stored
// at the wrong offset reads back different.
QByteArray fileBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 253) & 0xFF);
    return bytes;
}

// A defect-map word: revision 4 packs x and y into 14 bits each (class code 100 in the top
// bits as 0); the other revisions use 16 bits each.
uint32_t defectWord(int revision, uint32_t x, uint32_t y)
{
    // Example x=100, y=200. Revision 3 gives 200<<16|100 = 0x00C80064. Revision 4 gives
    // 200<<14|100 = 0x00320064. x is not masked, so callers keep it within the field width of the
    // revision.
    return revision == 4 ? (y << 14) | x : (y << 16) | x;
}

// A GigE Vision producer of its own, copied into a temporary folder beside a configuration
// file, for a camera variant: sequencer values missing or write-only, LUT indexes in steps
// of 2.
QByteArray variantFolder()
{
    // Static, so the producer is copied once per process and every row with a SIM-VAR-GAPS camera
    // shares the same folder. The text declares one interface and the SIM-VAR-GAPS camera on it.
    static const SimProducers::Copy copy("GEV",
                                         "[interface SIM-VAR-IF0]\n"
                                         "[camera SIM-VAR-GAPS]\ninterface = SIM-VAR-IF0\n"
                                         "sequencer-gaps = yes\nlut-index-increment = 2\n");
    return copy.dir();
}

// The built-in cameras' folder, or the variants' for ids of the variant producer.
QByteArray folderOf(const QByteArray &id)
{
    // "SIM-VAR-GAPS" goes to the copied producer, while "SIM-GEV-0001" and the other built-in ids
    // go to the shared folder.
    return id.startsWith("SIM-VAR-") ? variantFolder() : SimProducers::folder();
}

// Register addresses that the tests read and write directly through `readMemory` and
// `writeMemory`, alongside the features that show the same state.
constexpr uint32_t DefectControl = 0x10004000;
constexpr uint32_t DefectSelect = 0x10004014;
constexpr uint32_t DefectClear = 0x10004018;
constexpr uint32_t DefectSize = 0x1000401C;
constexpr uint32_t DefectMax = 0x10004020;
constexpr uint32_t DefectInterface = 0x10004040;
// Start of the selected defect map's words. Reading one word past the last stored word gives the
// end mark 0xFFFFFFFF.
constexpr uint32_t DefectWords = 0x10025000;
// Start of the selected shading map's bytes. Chunk offsets are added to it, and it holds 2 bytes
// per sensor pixel.
constexpr uint32_t ShadingMemory = 0x10100000;
// Holds the grid-offset value, which is 12 on SIM-GEV-0002.
constexpr uint32_t ShadingGridX = 0x105FFFC4;

} // namespace

// Each test slot is data-driven by its `_data` slot; QtTest runs `init` before every row.
class TestSdkToolFeatures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lutRoundTripPerSelector_data();
    void lutRoundTripPerSelector();
    void sequencerSetsPerSelector_data();
    void sequencerSetsPerSelector();
    void lineSelectorWalk_data();
    void lineSelectorWalk();
    void lineStatusBitsFollowEntryValues_data();
    void lineStatusBitsFollowEntryValues();
    void strobeChannels_data();
    void strobeChannels();
    void fileTransfers_data();
    void fileTransfers();
    void defectMapFeatureAndRegisterViews_data();
    void defectMapFeatureAndRegisterViews();
    void defectMapLimits_data();
    void defectMapLimits();
    void shadingMapWordsAtOffsets_data();
    void shadingMapWordsAtOffsets();
    void userSetSaveAndLoad_data();
    void userSetSaveAndLoad();
    void stateKeptAcrossPowerCycles_data();
    void stateKeptAcrossPowerCycles();
    void colourTransformationBySelector_data();
    void colourTransformationBySelector();
};

void TestSdkToolFeatures::init()
{
    // Skips the row before any SimCamera is built, since every test needs the simulated producers.
    if (!SimProducers::built())
        LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
}

// --- Look-up table ----------------------------------------------------------------------

void TestSdkToolFeatures::lutRoundTripPerSelector_data()
{
    QTest::addColumn<QByteArray>("tl");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("selector");
    QTest::addColumn<QByteArray>("other"); // another table of the same camera, or empty
    // Expected step of LUTIndex; entries off this grid are left out of the table written below.
    QTest::addColumn<int>("increment");
    QTest::newRow("GigE mono, luminance") << QByteArray("GEV") << QByteArray("SIM-GEV-0001")
                                          << QByteArray("Luminance") << QByteArray() << 1;
    QTest::newRow("GigE colour, red beside blue") << QByteArray("GEV") << QByteArray("SIM-GEV-0002")
                                                  << QByteArray("Red") << QByteArray("Blue") << 1;
    QTest::newRow("GigE colour, blue beside green")
        << QByteArray("GEV") << QByteArray("SIM-GEV-0002") << QByteArray("Blue")
        << QByteArray("Green") << 1;
    QTest::newRow("USB3 little-endian, luminance")
        << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << QByteArray("Luminance")
        << QByteArray() << 1;
    // The id's "SIM-VAR-" prefix makes `folderOf` open the copied producer configured with
    // lut-index-increment = 2.
    QTest::newRow("indexes in steps of 2") << QByteArray("GEV") << QByteArray("SIM-VAR-GAPS")
                                           << QByteArray("Luminance") << QByteArray() << 2;
}

void TestSdkToolFeatures::lutRoundTripPerSelector()
{
    QFETCH(QByteArray, tl);
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, selector);
    QFETCH(QByteArray, other);
    QFETCH(int, increment);
    // The folder comes from the id, so the variant row loads its own producer.
    SimCamera camera(tl, id, folderOf(id));
    QVERIFY(camera.ok());
    const ZR_FEATURE_INFO index = camera.info("LUTIndex");
    QCOMPARE(index.intMin, 0LL);
    QCOMPARE(index.intMax, 4095LL);
    QCOMPARE(index.intInc, (long long)increment);
    QCOMPARE(camera.info("LUTValue").intMax, 4095LL);

    const Entries tables = entriesOf(camera, "LUTSelector");
    // The selector must be listed before it is chosen, so the test cannot pass on an entry the SDK
    // never offers.
    QVERIFY(tables.names.contains(selector));
    QCOMPARE(ZrFeatureSetValueEnum(camera.remote, camera.feature("LUTSelector"), selector, true),
             ZR_ERR_SUCCESS);
    // The reported position equals the selector's place in the walk, so positions and the listing
    // agree.
    QCOMPARE(camera.info("LUTSelector").enumIndex, int(tables.names.indexOf(selector)));

    // The editor's Apply: index r, then its value.
    QList<QPair<int, int>> table;
    // Only pairs whose index lies on the grid are kept. With increment 2, (1,17) and (4095,0) drop
    // out and the last kept pair is (4094,3). With increment 1, the last pair is (4095,0).
    for (const auto &entry :
         QList<QPair<int, int>>{{0, 4095}, {1, 17}, {2048, 1000}, {4094, 3}, {4095, 0}})
        if (entry.first % increment == 0)
            table << entry;
    // With increment 2 this tries index 3, which lies in range but off the grid.
    if (increment > 1)
        QVERIFY(camera.setInteger("LUTIndex", increment + 1)
                != ZR_ERR_SUCCESS); // off the index grid
    // Index first, then value: LUTValue writes the entry that LUTIndex points at.
    for (const auto &[i, v] : table) {
        QCOMPARE(camera.setInteger("LUTIndex", i), ZR_ERR_SUCCESS);
        QCOMPARE(camera.setInteger("LUTValue", v), ZR_ERR_SUCCESS);
    }
    // An untouched table still reads as the identity, with value i at index i, so the writes above
    // went only to the selected table.
    if (!other.isEmpty()) {
        // Another table keeps its own entries.
        QCOMPARE(ZrFeatureSetValueEnum(camera.remote, camera.feature("LUTSelector"), other, true),
                 ZR_ERR_SUCCESS);
        for (const auto &[i, v] : table) {
            QCOMPARE(camera.setInteger("LUTIndex", i), ZR_ERR_SUCCESS);
            QCOMPARE(camera.integer("LUTValue"), (long long)i);
        }
        // The original table is selected again before the read-back.
        QCOMPARE(
            ZrFeatureSetValueEnum(camera.remote, camera.feature("LUTSelector"), selector, true),
            ZR_ERR_SUCCESS);
    }
    // The editor's reading: index i, then the value is entry i.
    for (const auto &[i, v] : table) {
        // The reading loop ends on the table's last index, which the checks below rely on.
        QCOMPARE(camera.setInteger("LUTIndex", i), ZR_ERR_SUCCESS);
        QCOMPARE(camera.integer("LUTValue"), (long long)v);
    }
    // Out of range: refused, nothing changes.
    QVERIFY(camera.setInteger("LUTIndex", 4096) != ZR_ERR_SUCCESS);
    QVERIFY(camera.setInteger("LUTIndex", -1) != ZR_ERR_SUCCESS);
    // Both refused indexes leave LUTIndex at the last one set, for example 4094 with increment 2.
    QCOMPARE(camera.integer("LUTIndex"), (long long)table.last().first);
    QVERIFY(camera.setInteger("LUTValue", 4096) != ZR_ERR_SUCCESS);
    // The refused value leaves the entry at that index as the loop wrote it, for example 3 with
    // increment 2.
    QCOMPARE(camera.integer("LUTValue"), (long long)table.last().second);
}

// --- Sequencer --------------------------------------------------------------------------

void TestSdkToolFeatures::sequencerSetsPerSelector_data()
{
    QTest::addColumn<QByteArray>("tl");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("gaps"); // "SeqPulseBStop" write-only, "PWMChange3" missing
    QTest::newRow("GigE, big-endian") << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << false;
    QTest::newRow("USB3, little-endian")
        << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << false;
    // This camera comes from the variant producer with sequencer-gaps = yes.
    QTest::newRow("one value write-only, one missing")
        << QByteArray("GEV") << QByteArray("SIM-VAR-GAPS") << true;
}

void TestSdkToolFeatures::sequencerSetsPerSelector()
{
    QFETCH(QByteArray, tl);
    QFETCH(QByteArray, id);
    QFETCH(bool, gaps);
    SimCamera camera(tl, id, folderOf(id));
    QVERIFY(camera.ok());
    const ZR_FEATURE_INFO selector = camera.info("SeqSelector");
    QCOMPARE(selector.intMin, 0LL);
    QCOMPARE(selector.intMax, 15LL);
    // SeqCount can reach 16 while SeqSelector runs 0..15, so a count of 16 covers every set.
    QCOMPARE(camera.info("SeqCount").intMax, 16LL); // the set limit

    const char *const names[] = {
        "SeqInterval", "SeqPulseAStart", "SeqPulseAStop", "SeqPulseBStart", "SeqPulseBStop",
        "PWMMax",      "PWMChange0",     "PWMChange1",    "PWMChange2",     "PWMChange3"};
    // Column 5 (PWMMax) is 1000 in every set, and column 7 (PWMChange1) cycles 333..335. Every
    // other column is 66666*(set+1)+1000*column, so it differs per set and per column. Example:
    // set 2, column 3 gives 202998. Set 15, column 9 gives 1075656.
    auto valueOf = [](long long set, int column) {
        return column == 5 ? 1000 : column == 7 ? 333 + set % 3 : 66666 * (set + 1) + 1000 * column;
    };
    // Apply: the row count, then each set's values after its selector write.
    QCOMPARE(camera.setInteger("SeqCount", 16), ZR_ERR_SUCCESS);
    for (long long set = selector.intMin; set <= selector.intMax; ++set) {
        QCOMPARE(camera.setInteger("SeqSelector", set), ZR_ERR_SUCCESS);
        // With gaps, only column 9 (PWMChange3, absent) refuses the write. The write-only
        // SeqPulseBStop in column 4 still accepts.
        for (int c = 0; c < 10; ++c)
            QCOMPARE(camera.setInteger(names[c], valueOf(set, c)) == ZR_ERR_SUCCESS,
                     !(gaps && c == 9));
    }
    // An absent feature yields a null handle, and the write above to it failed.
    QCOMPARE(camera.feature("PWMChange3") == nullptr, gaps);
    // The window's read walk, minimum to maximum.
    for (long long set = selector.intMin; set <= selector.intMax; ++set) {
        QCOMPARE(camera.setInteger("SeqSelector", set), ZR_ERR_SUCCESS);
        for (int c = 0; c < 10; ++c) {
            long long value = -1;
            // For PWMChange3 under gaps the handle is null, and the read must still fail rather
            // than return a value.
            const ZR_RESULT rc = ZrFeatureGetValueInt64(camera.remote, camera.feature(names[c]),
                                                        &value, false, false);
            // Column 4 is write-only and column 9 is absent, so under gaps both reads fail and
            // their values are not compared.
            if (gaps && (c == 4 || c == 9)) {
                QVERIFY(rc != ZR_ERR_SUCCESS);
                continue;
            }
            QCOMPARE(rc, ZR_ERR_SUCCESS);
            // The message names the set, the feature and the value read, so a failure points at
            // the set.
            QVERIFY2(value == valueOf(set, c),
                     qPrintable(QStringLiteral("set %1 %2: %3").arg(set).arg(names[c]).arg(value)));
        }
    }
    // A feature present but not readable says so.
    QCOMPARE(bool(camera.info("SeqPulseBStop").readable), !gaps);
    QCOMPARE(camera.integer("SeqCount"), 16LL);
    // Writes outside the ranges fail and change nothing.
    QVERIFY(camera.setInteger("SeqSelector", 16) != ZR_ERR_SUCCESS);
    QVERIFY(camera.setInteger("SeqSelector", -1) != ZR_ERR_SUCCESS);
    // Both refused writes leave the selector at 15, where the read walk ended.
    QCOMPARE(camera.integer("SeqSelector"), 15LL);
    // 17 exceeds the set limit and is refused, while 3 is accepted and read back.
    QVERIFY(camera.setInteger("SeqCount", 17) != ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("SeqCount"), 16LL);
    QCOMPARE(camera.setInteger("SeqCount", 3), ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("SeqCount"), 3LL);
    // The control enumerations hold the entries the window's defaults name.
    QVERIFY(entriesOf(camera, "ExposureMode").names.contains("Trigger Width"));
    QVERIFY(entriesOf(camera, "TriggerMode").names.contains("On"));
    QVERIFY(entriesOf(camera, "TriggerSource").names.contains("Line 1"));
    // `value(0)` gives an empty array when there are no entries, so the check fails instead of
    // indexing past the end.
    QCOMPARE(entriesOf(camera, "SeqTriggermode").names.value(0),
             QByteArray("Trigger on high level"));
    // The software start.
    QCOMPARE(camera.execute("SeqTrigger"), ZR_ERR_SUCCESS);
}

// --- Digital I/O lines ------------------------------------------------------------------

void TestSdkToolFeatures::lineSelectorWalk_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("valuesArePositions");
    // SIM-GEV-0001's LineSelector entries have values 0, 1, 2 and so on, equal to their positions.
    QTest::newRow("entry values equal to positions") << QByteArray("SIM-GEV-0001") << true;
    // On SIM-GEV-0002 at least one entry's value differs from its position.
    QTest::newRow("entry values apart from positions") << QByteArray("SIM-GEV-0002") << false;
}

void TestSdkToolFeatures::lineSelectorWalk()
{
    QFETCH(QByteArray, id);
    QFETCH(bool, valuesArePositions);
    // Opened without a folder, so the built-in producers' folder is used.
    SimCamera camera("GEV", id);
    QVERIFY(camera.ok());
    const Entries lines = entriesOf(camera, "LineSelector");
    // A walk that stops on any other code would mean an entry was not listed.
    QCOMPARE(lines.end, ZR_ERR_NO_DATA); // the walk ends on "no data"
    QCOMPARE(lines.names,
             (QByteArrayList{"Sequencer Input", "Trigger Input", "Output 1", "Output 2", "Output 3",
                             "Output 4", "Input 1", "Input 2"}));
    // `same` stays true only if every entry's value equals its position.
    bool same = true;
    for (int i = 0; i < lines.values.size(); ++i)
        same = same && lines.values[i] == i;
    QCOMPARE(same, valuesArePositions);

    // The line's own source defaults, and which lines have a source at all.
    const QByteArrayList sources = {"Input 1", "SeqPulse A", "PWM 0", "PWM 1",
                                    "PWM 2",   "PWM 3",      "",      ""};
    // `sources` is indexed by position. Positions 6 and 7 ("Input 1", "Input 2") have no source,
    // and reading LineSource there gives an empty entry.
    for (int i = 0; i < lines.names.size(); ++i) {
        // Lines are selected by position, as the window does, and then the position, name and
        // value must all match the walk.
        QCOMPARE(camera.selectIndex("LineSelector", i), ZR_ERR_SUCCESS);
        QCOMPARE(camera.info("LineSelector").enumIndex, i);
        QCOMPARE(camera.entry("LineSelector"), lines.names[i]);
        QCOMPARE(enumValue(camera, "LineSelector"), lines.values[i]);
        // LineMode follows the entry name: "Output …" lines read "Output", all others "Input".
        QCOMPARE(camera.entry("LineMode"),
                 QByteArray(lines.names[i].startsWith("Output") ? "Output" : "Input"));
        QCOMPARE(camera.entry("LineSource"), sources[i]); // empty: the read is refused
        // The current position counts the entries this line offers, as the window's list does.
        if (!sources[i].isEmpty())
            QCOMPARE(camera.info("LineSource").enumIndex,
                     int(entriesOf(camera, "LineSource").names.indexOf(sources[i])));
        // Per line: the inverter.
        QCOMPARE(
            ZrFeatureSetValueBool(camera.remote, camera.feature("LineInverter"), i % 3 == 1, false),
            ZR_ERR_SUCCESS);
    }
    // The loop above left the selector on position 7, "Input 2", where the source enumeration
    // lists nothing.
    QCOMPARE(entriesOf(camera, "LineSource").names.size(), 0); // on "Input 2": no source to choose
    QCOMPARE(camera.selectIndex("LineSelector", 0), ZR_ERR_SUCCESS);
    // Position 0, "Sequencer Input", offers exactly these three sources.
    QCOMPARE(entriesOf(camera, "LineSource").names,
             (QByteArrayList{"Input 1", "Input 2", "Software"}));
    // A source the line cannot take is refused; one it can is kept for that line only.
    QCOMPARE(camera.selectIndex("LineSelector", 3), ZR_ERR_SUCCESS);
    // Position 3 is "Output 2". "Input 2" is not among its sources and is refused, while "SeqPulse
    // B" is accepted.
    QVERIFY(ZrFeatureSetValueEnum(camera.remote, camera.feature("LineSource"), "Input 2", false)
            != 0);
    QCOMPARE(
        ZrFeatureSetValueEnum(camera.remote, camera.feature("LineSource"), "SeqPulse B", false),
        ZR_ERR_SUCCESS);
    // Only position 3 reads a changed source, and each line's inverter still follows i % 3 == 1.
    for (int i = 0; i < lines.names.size(); ++i) {
        QCOMPARE(camera.selectIndex("LineSelector", i), ZR_ERR_SUCCESS);
        QCOMPARE(boolean(camera, "LineInverter"), i % 3 == 1);
        QCOMPARE(camera.entry("LineSource"), i == 3 ? QByteArray("SeqPulse B") : sources[i]);
    }
    // The configuration window's walk ends on the first refused selection.
    QCOMPARE(camera.selectIndex("LineSelector", int(lines.names.size())), ZR_ERR_NO_DATA);
    // `unused` becomes the smallest value in 0..15 that no entry carries. On SIM-GEV-0001, with
    // values 0..7, that is 8.
    long long unused = 0;
    for (long long v = 0; v < 16; ++v)
        if (!lines.values.contains(v)) {
            unused = v;
            break;
        }
    // Selecting by a value that no entry has is refused.
    QVERIFY(ZrFeatureSetValueInt64Enum(camera.remote, camera.feature("LineSelector"), unused, false)
            != 0);
    // After the refused selections, the selector still shows the entry the read walk left it on,
    // the last one.
    QCOMPARE(camera.entry("LineSelector"), lines.names.last());
}

// Same rows as lineSelectorWalk: one camera whose entry values equal positions, and one where they
// differ.
void TestSdkToolFeatures::lineStatusBitsFollowEntryValues_data() { lineSelectorWalk_data(); }

void TestSdkToolFeatures::lineStatusBitsFollowEntryValues()
{
    QFETCH(QByteArray, id);
    SimCamera camera("GEV", id);
    QVERIFY(camera.ok());
    const Entries lines = entriesOf(camera, "LineSelector");
    QVERIFY(!lines.names.isEmpty());
    // The status monitor reads bit b for the line whose entry value is b. The inputs toggle
    // on their own: a line counts when its status reads the same before and after, and the
    // three reads took less than the shortest half period of any of the camera's signals
    // (50 ms), so that the line cannot have toggled there and back between them. A loaded
    // machine reads slowly, so try until every line was compared and both levels were seen.
    int compared = 0, high = 0, low = 0;
    // At most 60 passes, each followed by a 150 ms wait. `compared` totals successful comparisons
    // over all passes, not distinct lines, and the loop also runs until both levels have been
    // seen.
    for (int attempt = 0; attempt < 60 && (high == 0 || low == 0 || compared < lines.names.size());
         ++attempt) {
        for (int i = 0; i < lines.names.size(); ++i) {
            QCOMPARE(camera.selectIndex("LineSelector", i), ZR_ERR_SUCCESS);
            // Started before the first status read, so elapsed time covers all three reads.
            QElapsedTimer reading;
            reading.start();
            const bool before = boolean(camera, "LineStatus");
            const long long all = camera.integer("LineStatusAll");
            // A status that changed between the two reads, or reads that took 50 ms or more, leave
            // the line uncompared for this pass.
            if (boolean(camera, "LineStatus") != before || reading.elapsed() >= 50)
                continue;
            // The bit checked is the entry value, not the position. For example, a line whose
            // entry value is 5 is compared with (all >> 5) & 1. On SIM-GEV-0002 this differs from
            // indexing by position.
            QVERIFY2(((all >> lines.values[i]) & 1) == (before ? 1 : 0),
                     qPrintable(QStringLiteral("%1: status %2, all 0x%3")
                                    .arg(QString(lines.names[i]))
                                    .arg(before)
                                    .arg(all, 0, 16)));
            ++compared;
            (before ? high : low) += 1;
        }
        // Gives the inputs time to change level before the next pass, so both levels can be seen.
        QTest::qWait(150);
    }
    QVERIFY(compared >= lines.names.size());
    QVERIFY2(high > 0 && low > 0, "the inputs toggle, so both levels occur");
    // The camera reports the changes itself, so a monitor that registered is told.
    Invalidations told;
    // Registered on LineStatusAll. The test writes nothing afterwards, so any callback comes from
    // the camera side.
    QCOMPARE(ZrFeatureRegisterInvalidateCB2(camera.remote, camera.feature("LineStatusAll"), &told,
                                            &Invalidations::callback),
             ZR_ERR_SUCCESS);
    QVERIFY(told.waitBeyond(0));
    // Unregistered before `told`, a local whose address the SDK was given, is destroyed at return.
    QCOMPARE(
        ZrFeatureUnRegisterInvalidateCB2(camera.remote, camera.feature("LineStatusAll"), &told),
        ZR_ERR_SUCCESS);
}

// --- Strobes ----------------------------------------------------------------------------

void TestSdkToolFeatures::strobeChannels_data()
{
    QTest::addColumn<QByteArray>("tl");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("valuesArePositions");
    // SIM-GEV-0001 has two strobe channels whose values equal their positions.
    QTest::newRow("two channels") << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << 2 << true;
    QTest::newRow("six channels, values apart from positions")
        << QByteArray("GEV") << QByteArray("SIM-GEV-0002") << 6 << false;
    // The USB3 camera lists no strobe channels, so only the count is checked.
    QTest::newRow("no strobe") << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << 0 << true;
}

void TestSdkToolFeatures::strobeChannels()
{
    QFETCH(QByteArray, tl);
    QFETCH(QByteArray, id);
    QFETCH(int, channels);
    QFETCH(bool, valuesArePositions);
    SimCamera camera(tl, id);
    QVERIFY(camera.ok());
    const Entries strobes = entriesOf(camera, "StrobeSelector");
    QCOMPARE(int(strobes.names.size()), channels);
    // With no channels there is nothing to select, so the row ends after the count check.
    if (channels == 0)
        return;
    // `same` stays true only if each channel's value equals its position.
    bool same = true;
    for (int i = 0; i < channels; ++i)
        same = same && strobes.values[i] == i;
    QCOMPARE(same, valuesArePositions);
    const Entries polarity = entriesOf(camera, "StrobePolarity");
    // Entry 0 is "positive" with value 0, and entry 1 has a nonzero value. The loops below select
    // polarity by position 0 or 1.
    QCOMPARE(polarity.names.value(0), QByteArray("positive"));
    QCOMPARE(polarity.values.value(0), 0LL);
    QVERIFY(polarity.values.value(1) != 0);

    // The controller's walk: select by position, then write the channel's values.
    for (int i = 0; i < channels; ++i) {
        QCOMPARE(camera.selectIndex("StrobeSelector", i), ZR_ERR_SUCCESS);
        QCOMPARE(camera.info("StrobeSelector").enumIndex, i);
        QCOMPARE(enumValue(camera, "StrobeSelector"), strobes.values[i]);
        QCOMPARE(camera.info("StrobeDuration").floatMax, 100000.0);
        QCOMPARE(camera.info("StrobeDelay").floatMax, 50000.0);
        // Per-channel values: duration 100.5*(i+1), that is 100.5, 201, 301.5 and so on, and delay
        // 10.25*i. Polarity alternates with i % 2.
        QCOMPARE(camera.setReal("StrobeDuration", 100.5 * (i + 1)), ZR_ERR_SUCCESS);
        QCOMPARE(camera.setReal("StrobeDelay", 10.25 * i), ZR_ERR_SUCCESS);
        QCOMPARE(camera.selectIndex("StrobePolarity", i % 2), ZR_ERR_SUCCESS);
    }
    // The read-back runs in reverse, so each channel must return its own values rather than those
    // of the last channel written.
    for (int i = channels - 1; i >= 0; --i) {
        QCOMPARE(camera.selectIndex("StrobeSelector", i), ZR_ERR_SUCCESS);
        QCOMPARE(camera.real("StrobeDuration"), 100.5 * (i + 1));
        QCOMPARE(camera.real("StrobeDelay"), 10.25 * i);
        QCOMPARE(camera.info("StrobePolarity").enumIndex, i % 2);
        QCOMPARE(camera.entry("StrobePolarity"), polarity.names[i % 2]);
    }
    // Beyond the maximum: refused, the value stays.
    QVERIFY(camera.setReal("StrobeDuration", 100000.5) != ZR_ERR_SUCCESS);
    // The reverse loop ended on channel 0, whose duration 100.5 survives the refused write.
    QCOMPARE(camera.real("StrobeDuration"), 100.5);

    // The controller re-reads when told: a change of the channel or of the value itself.
    Invalidations told;
    // Registered on StrobeDuration. The three triggers below are a channel change, a write to the
    // value, and an invalidation from the camera side.
    QCOMPARE(ZrFeatureRegisterInvalidateCB2(camera.remote, camera.feature("StrobeDuration"), &told,
                                            &Invalidations::callback),
             ZR_ERR_SUCCESS);
    // The snapshot comes before each trigger, so only a callback caused by that trigger ends the
    // wait.
    int seen = told.seen();
    // Selecting another channel changes which value StrobeDuration shows, so it invalidates the
    // duration.
    QCOMPARE(camera.selectIndex("StrobeSelector", 1), ZR_ERR_SUCCESS);
    QVERIFY(told.waitBeyond(seen));
    seen = told.seen();
    QCOMPARE(camera.setReal("StrobeDuration", 5000.0), ZR_ERR_SUCCESS);
    QVERIFY(told.waitBeyond(seen));
    // The camera itself switched the channel.
    seen = told.seen();
    // The control interface invalidates the selector as the camera would. The duration, which
    // depends on the selector, must be reported too.
    QCOMPARE(camera.control.invalidateFeature(id.constData(), "StrobeSelector"), 0);
    QVERIFY(told.waitBeyond(seen));
    QCOMPARE(
        ZrFeatureUnRegisterInvalidateCB2(camera.remote, camera.feature("StrobeDuration"), &told),
        ZR_ERR_SUCCESS);
}

// --- Camera files -----------------------------------------------------------------------

void TestSdkToolFeatures::fileTransfers_data()
{
    QTest::addColumn<QByteArray>("failingCall");
    // With the 4096-byte buffer, each upload makes one FileOpen and two FileWrite calls, of 4096
    // and 904 bytes.
    QTest::addColumn<int>("skip"); // successful calls before the failure
    // Each file is 5000 bytes: two chunks of the camera's 4096-byte buffer.
    QTest::newRow("second upload refused at open") << QByteArray("FileOpen") << 1;
    // With skip 2, the first upload's two writes succeed and the second upload's first write
    // fails.
    QTest::newRow("second upload fails at its first chunk") << QByteArray("FileWrite") << 2;
    // With skip 3, the second upload's first chunk also succeeds, and its last chunk of 904 bytes
    // fails.
    QTest::newRow("second upload fails at its last chunk") << QByteArray("FileWrite") << 3;
}

void TestSdkToolFeatures::fileTransfers()
{
    QFETCH(QByteArray, failingCall);
    QFETCH(int, skip);
    // The default simulated camera is used; it provides file access.
    SimCamera camera;
    QVERIFY(camera.ok());
    // The local files live in a temporary folder that is removed when `dir` goes out of scope.
    QTemporaryDir dir;
    const QStringList names = {"first.bin", "second.bin", "third.bin"};
    QList<QByteArray> contents;
    for (int i = 0; i < names.size(); ++i) {
        // Seeds 0, 1 and 2 give the three files different contents, so a mixed-up file shows as a
        // content mismatch.
        contents << fileBytes(5000, i);
        QFile file(dir.filePath(names[i]));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents[i]) == contents[i].size());
    }
    Progress progress;
    // Every upload and download after this reports through `Progress::report`.
    QCOMPARE(ZrDeviceRegisterFileAccessCB(camera.device, &progress, &Progress::report),
             ZR_ERR_SUCCESS);
    const long long freeBefore = verified(camera, "FilesystemFreeSize");
    // The free space must hold at least the two uploads that reach the camera.
    QVERIFY(freeBefore > 10000);
    // The failure is armed after the free-space read, and it counts only calls of the named kind.
    QCOMPARE(camera.control.failCall(failingCall.constData(), ZR_ERR_IO, skip, 1), 0);

    // The dialog's upload task: file after file, stopping at the first failure.
    QList<ZR_RESULT> results;
    QList<std::vector<long long>> reports;
    // The loop stops at the first failing upload, as the dialog does, so the third file is never
    // sent and exactly two results are expected.
    for (const QString &name : names) {
        long long counter = -1;
        // Arguments are the name on the camera, the local source path, and the slot.
        results << ZrDeviceLoadFile(camera.device, name.toUtf8().constData(),
                                    dir.filePath(name).toUtf8().constData(), "UserData1", &counter);
        // Taking the reports right after each upload keeps one vector per file.
        reports << progress.take();
        if (results.last() != ZR_ERR_SUCCESS)
            break;
    }
    QCOMPARE(results.size(), 2);
    QCOMPARE(results[0], ZR_ERR_SUCCESS);
    QVERIFY(results[1] != ZR_ERR_SUCCESS);
    // Reports give the remaining bytes: 5000 at the start, 904 after the first 4096-byte chunk,
    // and 0 when done.
    QCOMPARE(reports[0], (std::vector<long long>{5000, 904, 0}));
    // The failed transfer starts like any other and never reports completion.
    QCOMPARE(reports[1].front(), 5000LL);
    // The last report of the failed upload still has bytes left, so the dialog never sees it as
    // complete.
    QVERIFY(reports[1].back() != 0);

    // The listing shows the first file whole, the second not as if it had arrived whole.
    const QStringList listed = listing(camera, "UserData1");
    QVERIFY2(listed.contains("first.bin:5000"), qPrintable(listed.join(',')));
    QVERIFY2(!listed.contains("second.bin:5000"), qPrintable(listed.join(',')));
    // The file went to UserData1 only, so UserData2 must not list it.
    QVERIFY(!listing(camera, "UserData2").contains("first.bin:5000"));
    // `partial` is the size listed for second.bin if it appears at all, else 0. Free space then
    // drops by the first file's 5000 bytes plus whatever the failed upload left behind.
    long long partial = 0;
    for (const QString &file : listed)
        if (file.startsWith("second.bin:"))
            partial = file.section(':', 1).toLongLong();
    QCOMPARE(verified(camera, "FilesystemFreeSize"), freeBefore - 5000 - partial);

    // Download with its own progress, then delete.
    const QString back = dir.filePath("back.bin");
    long long counter = 0;
    QCOMPARE(ZrDeviceSaveFile(camera.device, back.toUtf8().constData(), "first.bin", "UserData1",
                              &counter),
             ZR_ERR_SUCCESS);
    // The download reports the same sequence as an upload of the same size.
    QCOMPARE(progress.take(), (std::vector<long long>{5000, 904, 0}));
    QFile downloaded(back);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), contents[0]);
    // The free space is read again so the deletion is checked against the state after the uploads.
    const long long freeAfterUpload = verified(camera, "FilesystemFreeSize");
    QCOMPARE(ZrDeviceDeleteFile(camera.device, "first.bin", "UserData1"), ZR_ERR_SUCCESS);
    QVERIFY(!listing(camera, "UserData1").contains("first.bin:5000"));
    // Deleting the first file gives back exactly its 5000 bytes.
    QCOMPARE(verified(camera, "FilesystemFreeSize"), freeAfterUpload + 5000);
    // A download of the deleted file fails.
    QVERIFY(ZrDeviceSaveFile(camera.device, back.toUtf8().constData(), "first.bin", "UserData1",
                             &counter)
            != 0);
    // No callback stays registered with `progress`, a local, once the test returns.
    QCOMPARE(ZrDeviceUnRegisterFileAccessCB(camera.device), ZR_ERR_SUCCESS);
}

// --- Defect-pixel map -------------------------------------------------------------------

void TestSdkToolFeatures::defectMapFeatureAndRegisterViews_data()
{
    QTest::addColumn<QByteArray>("tl");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<int>("revision");
    // Revision 3 uses 16-bit x and y fields in each map word, and this row's bytes are big-endian.
    QTest::newRow("GigE, revision 3, big-endian")
        << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << 3;
    // Revision 4 uses 14-bit fields, and this row's bytes are little-endian.
    QTest::newRow("USB3, revision 4, little-endian")
        << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << 4;
    QTest::newRow("Camera Link, revision 2") << QByteArray("CL") << QByteArray("SIM-CL-0001") << 2;
}

void TestSdkToolFeatures::defectMapFeatureAndRegisterViews()
{
    QFETCH(QByteArray, tl);
    QFETCH(QByteArray, id);
    QFETCH(int, revision);
    SimCamera camera(tl, id);
    QVERIFY(camera.ok());
    // Reads one 4-byte register and decodes it in the camera's byte order. A read that returns
    // fewer than 4 bytes gives -1, so a failed read is never mistaken for a register value.
    auto reg = [&camera](uint32_t address) {
        const QByteArray bytes = camera.readMemory(address, 4);
        return bytes.size() == 4 ? qint64(camera.word(bytes)) : qint64(-1);
    };
    QCOMPARE(camera.integer("DefectPixelCorrection_Revision"), (long long)revision);
    // The value of the interface register is only checked to be at least 3.
    QVERIFY(reg(DefectInterface) >= 3);
    const long long maxSize = camera.integer("DefectPixelCorrection_MapMaxSize");
    // At least 3, so the three-word map written below fits.
    QVERIFY(maxSize >= 3);
    QCOMPARE(reg(DefectMax), maxSize);

    // The feature selects, the register tells; the register clears, the feature tells.
    QCOMPARE(camera.selectIndex("DefectPixelCorrection_MapSelect", 1), ZR_ERR_SUCCESS);
    // Selecting the custom map, position 1, through the feature shows up in the select register.
    QCOMPARE(reg(DefectSelect), 1LL);
    // Writing 1 to the clear register empties the map, and both the feature and the size register
    // read 0.
    QCOMPARE(camera.writeMemory(DefectClear, camera.words({1})), ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("DefectPixelCorrection_MapSize"), 0LL);
    QCOMPARE(reg(DefectSize), 0LL);
    // Coordinates up to (639,479) fit both the 14-bit and the 16-bit fields.
    const std::vector<uint32_t> words = {defectWord(revision, 3, 4), defectWord(revision, 100, 200),
                                         defectWord(revision, 639, 479)};
    // Writing words at the start of the map sets its size to the number of words written.
    QCOMPARE(camera.writeMemory(DefectWords, camera.words(words)), ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("DefectPixelCorrection_MapSize"), 3LL);
    QCOMPARE(reg(DefectSize), 3LL);
    // Four words are read: the three written and the end mark after them.
    const QByteArray back = camera.readMemory(DefectWords, 16);
    QCOMPARE(back,
             camera.words({words[0], words[1], words[2], 0xFFFFFFFFu})); // ends with the end mark

    // Enable through the control word's bit 0 (read, modify, write), off through the feature.
    const qint64 control = reg(DefectControl);
    QVERIFY(control >= 0);
    QCOMPARE(camera.writeMemory(DefectControl, camera.words({uint32_t(control) | 1u})),
             ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("DefectPixelCorrectionEnable_Control"), 1LL);
    QCOMPARE(camera.setInteger("DefectPixelCorrectionEnable_Control", 0), ZR_ERR_SUCCESS);
    // Switching off through the feature clears bit 0 of the control word.
    QCOMPARE(reg(DefectControl) & 1, 0LL);

    // The factory map: selected through the register, seen by the feature, protected.
    QCOMPARE(camera.writeMemory(DefectSelect, camera.words({0})), ZR_ERR_SUCCESS);
    // Writing 0 to the select register moves the feature to position 0, the factory map.
    QCOMPARE(camera.info("DefectPixelCorrection_MapSelect").enumIndex, 0);
    const long long factory = camera.integer("DefectPixelCorrection_MapSize");
    QVERIFY(factory > 0);
    // The factory map refuses word writes and clearing, and its size stays as before.
    QVERIFY(camera.writeMemory(DefectWords, camera.words({defectWord(revision, 1, 1)}))
            != ZR_ERR_SUCCESS);
    QVERIFY(camera.writeMemory(DefectClear, camera.words({0})) != ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("DefectPixelCorrection_MapSize"), factory);

    // Back on the custom map: still the three words. Refused writes leave it as it is.
    QCOMPARE(camera.selectIndex("DefectPixelCorrection_MapSelect", 1), ZR_ERR_SUCCESS);
    // The custom map kept its three words while the factory map was selected.
    QCOMPARE(camera.integer("DefectPixelCorrection_MapSize"), 3LL);
    // The result of an empty write is not fixed by the test, only that it is the same on a second
    // call.
    const ZR_RESULT empty = camera.writeMemory(DefectWords, QByteArray());
    QCOMPARE(camera.writeMemory(DefectWords, QByteArray()), empty); // the same answer every time
    // One word more than the maximum is refused as a whole. The stored words and the size register
    // are unchanged afterwards.
    QVERIFY(camera.writeMemory(DefectWords,
                               camera.words(std::vector<uint32_t>(size_t(maxSize) + 1, 5u)))
            != ZR_ERR_SUCCESS);
    QCOMPARE(camera.readMemory(DefectWords, 16), back);
    QCOMPARE(reg(DefectSize), 3LL);
}

void TestSdkToolFeatures::defectMapLimits_data()
{
    QTest::addColumn<QByteArray>("id");
    // -1 marks a camera whose maximum map size cannot be read.
    QTest::addColumn<long long>("maxSize"); // -1: unreadable
    QTest::addColumn<bool>("clears");
    QTest::newRow("at most 3 words") << QByteArray("SIM-U3V-0003") << 3LL << true;
    QTest::newRow("maximum unreadable") << QByteArray("SIM-U3V-0004") << -1LL << true;
    QTest::newRow("clearing fails") << QByteArray("SIM-U3V-0005") << 1024LL << false;
}

void TestSdkToolFeatures::defectMapLimits()
{
    QFETCH(QByteArray, id);
    QFETCH(long long, maxSize);
    QFETCH(bool, clears);
    SimCamera camera("U3V", id);
    QVERIFY(camera.ok());
    // Starts at -1 and is compared only when `maxSize` says the read should succeed.
    long long max = -1;
    const ZR_RESULT readMax = ZrFeatureGetValueInt64(
        camera.remote, camera.feature("DefectPixelCorrection_MapMaxSize"), &max, false, true);
    QCOMPARE(readMax == ZR_ERR_SUCCESS, maxSize >= 0);
    // When the maximum is unreadable, reading the register returns no bytes as well.
    QCOMPARE(camera.readMemory(DefectMax, 4).isEmpty(), maxSize < 0);
    if (maxSize >= 0)
        QCOMPARE(max, maxSize);

    QCOMPARE(camera.selectIndex("DefectPixelCorrection_MapSelect", 1), ZR_ERR_SUCCESS);
    // All three U3V cameras here take words in the revision 3 layout.
    const QByteArray three =
        camera.words({defectWord(3, 10, 10), defectWord(3, 20, 20), defectWord(3, 30, 30)});
    QCOMPARE(camera.writeMemory(DefectWords, three), ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("DefectPixelCorrection_MapSize"), 3LL);
    // Only on the 3-word camera is a fourth word past the limit, so only there is the longer write
    // refused.
    if (maxSize == 3) // one word past the maximum: refused, the map stays
        QVERIFY(camera.writeMemory(DefectWords, three + camera.words({defectWord(3, 40, 40)}))
                != ZR_ERR_SUCCESS);
    // 12 bytes are the three words, unchanged by the refused write.
    QCOMPARE(camera.readMemory(DefectWords, 12), three);
    // SIM-U3V-0005 refuses to clear, so its map keeps the three words.
    QCOMPARE(camera.writeMemory(DefectClear, camera.words({1})) == ZR_ERR_SUCCESS, clears);
    QCOMPARE(camera.integer("DefectPixelCorrection_MapSize"), clears ? 0LL : 3LL);
}

// --- Shading map ------------------------------------------------------------------------

void TestSdkToolFeatures::shadingMapWordsAtOffsets_data()
{
    QTest::addColumn<QByteArray>("tl");
    QTest::addColumn<QByteArray>("id");
    // When false, the map is written directly at ShadingMemory plus the chunk offset.
    QTest::addColumn<bool>("mapBuffer"); // written through "Shading_MapBuffer", else at its address
    // Expected value of the grid-offset register, checked only when 0 or more.
    QTest::addColumn<int>("gridRegister"); // camera value of the grid-offset register, -1: none
    QTest::newRow("per-pixel map through its register feature")
        << QByteArray("GEV") << QByteArray("SIM-GEV-0001") << true << -1;
    QTest::newRow("cells on a shifted grid")
        << QByteArray("GEV") << QByteArray("SIM-GEV-0002") << true << 12;
    QTest::newRow("USB3 little-endian")
        << QByteArray("U3V") << QByteArray("SIM-U3V-0001") << true << -1;
    QTest::newRow("no register feature: the memory address")
        << QByteArray("CL") << QByteArray("SIM-CL-0001") << false << -1;
}

void TestSdkToolFeatures::shadingMapWordsAtOffsets()
{
    QFETCH(QByteArray, tl);
    QFETCH(QByteArray, id);
    QFETCH(bool, mapBuffer);
    QFETCH(int, gridRegister);
    SimCamera camera(tl, id);
    QVERIFY(camera.ok());
    // Only the Camera Link camera lacks the Shading_MapBuffer feature.
    QCOMPARE(camera.feature("Shading_MapBuffer") != nullptr, mapBuffer);
    if (gridRegister >= 0)
        QCOMPARE(qint64(camera.word(camera.readMemory(ShadingGridX, 4))), qint64(gridRegister));
    // 2 bytes per sensor pixel. For example, a 640×480 sensor gives 614400.
    const long long memorySize =
        2LL * camera.integer("SensorWidth") * camera.integer("SensorHeight");
    // The memory must be well above the 4099-byte map, so every chunk below fits.
    QVERIFY(memorySize > 8192);

    // Map 1 is written; map 0 must stay zero, as checked below.
    QCOMPARE(camera.selectIndex("Shading_MapSelect", 1), ZR_ERR_SUCCESS);
    // Chunks of any length; the correction goes on before the last, short one.
    const QList<QPair<long, long>> chunks = {
        {0, 512}, {512, 1000}, {1512, 7}, {1519, 2577}, {4096, 3}};
    // The chunks tile this map without gaps: 512+1000+7+2577+3 = 4099 bytes, starting at offsets
    // 0, 512, 1512, 1519 and 4096.
    const QByteArray map = fileBytes(4099, 5);
    // The journal is cleared so it holds only the transfers made below.
    camera.control.journalClear();
    for (int i = 0; i < chunks.size(); ++i) {
        const auto [offset, length] = chunks[i];
        // The correction is switched on before the final 3-byte chunk, and the remaining write
        // must still be accepted.
        if (i == chunks.size() - 1)
            QCOMPARE(camera.setInteger("Shading_Control", 1), ZR_ERR_SUCCESS);
        const QByteArray part = map.mid(int(offset), int(length));
        // Passed by pointer; it carries the chunk length into the call.
        unsigned long size = static_cast<unsigned long>(length);
        const ZR_RESULT rc = mapBuffer
            ? ZrRegisterDeviceWrite(camera.remote, camera.feature("Shading_MapBuffer"),
                                    reinterpret_cast<const unsigned char *>(part.constData()),
                                    &size, true, static_cast<unsigned long>(offset))
            : camera.writeMemory(ShadingMemory + uint32_t(offset), part);
        QCOMPARE(rc, ZR_ERR_SUCCESS);
    }
    // Each chunk reached the camera as one write at its own offset and, written with
    // verification as the viewer writes, one read of the same bytes; nothing more.
    const QByteArray journal = camera.control.journalText();
    QByteArrayList writes, reads;
    // Only journal entries naming Shading_MapBuffer count. Those starting with "GCWritePort" are
    // writes, and all others are reads. Fields 3 and 4 are the address and length.
    for (const QByteArray &line : journal.split('\n'))
        if (line.contains(" Shading_MapBuffer "))
            (line.startsWith("GCWritePort") ? writes : reads)
                << line.split(' ').mid(3, 2).join(' ');
    // For example, the chunk {1512, 7} is expected as "101005E8 7": ShadingMemory + 0x5E8 in
    // uppercase hex, then the length.
    QByteArrayList expected;
    for (const auto &[offset, length] : chunks)
        expected << QByteArray::number(qulonglong(ShadingMemory + offset), 16).toUpper() + " "
                + QByteArray::number(qlonglong(length));
    QCOMPARE(writes, expected);
    // Only the feature path, written with verification, adds one read per chunk. Direct memory
    // writes show the same writes and no reads.
    QCOMPARE(reads, mapBuffer ? expected : QByteArrayList());
    QCOMPARE(camera.readMemory(ShadingMemory, 4099), map);
    // The correction stays on after the last chunk.
    QCOMPARE(camera.integer("Shading_Control"), 1LL);

    // Each map has its own memory.
    QCOMPARE(camera.selectIndex("Shading_MapSelect", 0), ZR_ERR_SUCCESS);
    // Map 0 was never written, so its start reads as zeros.
    QCOMPARE(camera.readMemory(ShadingMemory, 64), QByteArray(64, '\0'));
    QCOMPARE(camera.selectIndex("Shading_MapSelect", 1), ZR_ERR_SUCCESS);
    // Reading back the last 99 bytes shows map 1 still holds its data after switching away and
    // back.
    QCOMPARE(camera.readMemory(ShadingMemory + 4000, 99), map.mid(4000));
    // A chunk past the end of the memory is refused.
    const QByteArray tail(4, '\x11');
    // Four bytes starting 2 bytes before the end of the memory, so the chunk runs 2 bytes past it.
    unsigned long size = 4;
    const ZR_RESULT past = mapBuffer
        ? ZrRegisterDeviceWrite(camera.remote, camera.feature("Shading_MapBuffer"),
                                reinterpret_cast<const unsigned char *>(tail.constData()), &size,
                                true, static_cast<unsigned long>(memorySize - 2))
        : camera.writeMemory(ShadingMemory + uint32_t(memorySize - 2), tail);
    QVERIFY(past != ZR_ERR_SUCCESS);
}

// --- User sets --------------------------------------------------------------------------

void TestSdkToolFeatures::userSetSaveAndLoad_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<bool>("saves");
    // Sets 1 and 2 accept a save and give the saved values back on load.
    QTest::newRow("user set 1: saved and loaded back") << 1 << true;
    QTest::newRow("user set 2: saved and loaded back") << 2 << true;
    // The Default set refuses a save, and loading it restores the factory values.
    QTest::newRow("default: the factory's, not saved over") << 0 << false;
}

void TestSdkToolFeatures::userSetSaveAndLoad()
{
    QFETCH(int, set);
    QFETCH(bool, saves);
    SimCamera camera;
    QVERIFY(camera.ok());
    // A fresh camera starts with Default selected.
    QCOMPARE(camera.entry("UserSetSelector"), QByteArray("Default"));
    // These values differ from the factory's: exposure 2500 rather than 10000, LUT entry 100 set
    // to 7, and polarity 1.
    QCOMPARE(camera.setReal("ExposureTime", 2500.0), ZR_ERR_SUCCESS);
    QCOMPARE(camera.setInteger("LUTIndex", 100), ZR_ERR_SUCCESS);
    QCOMPARE(camera.setInteger("LUTValue", 7), ZR_ERR_SUCCESS);
    QCOMPARE(camera.selectIndex("StrobePolarity", 1), ZR_ERR_SUCCESS);

    QCOMPARE(camera.selectIndex("UserSetSelector", set), ZR_ERR_SUCCESS);
    QCOMPARE(camera.info("UserSetSelector").enumIndex, set);
    // Saving the Default set is expected to fail.
    QCOMPARE(camera.execute("UserSetSave") == ZR_ERR_SUCCESS, saves);
    // The values are changed after the save, so the load must visibly restore them.
    QCOMPARE(camera.setReal("ExposureTime", 9000.0), ZR_ERR_SUCCESS);
    QCOMPARE(camera.setInteger("LUTValue", 9), ZR_ERR_SUCCESS);
    QCOMPARE(camera.selectIndex("StrobePolarity", 0), ZR_ERR_SUCCESS);
    QCOMPARE(camera.execute("UserSetLoad"), ZR_ERR_SUCCESS);
    // The factory values are exposure 10000, LUT entry 100 holding 100 as in the identity table,
    // and polarity position 0.
    QCOMPARE(camera.real("ExposureTime"), saves ? 2500.0 : 10000.0);
    // LUTIndex is set again before the read, since LUTValue shows the entry at the current index.
    QCOMPARE(camera.setInteger("LUTIndex", 100), ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("LUTValue"), saves ? 7LL : 100LL);
    QCOMPARE(camera.info("StrobePolarity").enumIndex, saves ? 1 : 0);
}

void TestSdkToolFeatures::stateKeptAcrossPowerCycles_data()
{
    QTest::addColumn<QByteArray>("what");
    QTest::newRow("a saved user set") << QByteArray("user set");
    QTest::newRow("the custom defect map") << QByteArray("defect map");
    QTest::newRow("a shading map") << QByteArray("shading map");
}

void TestSdkToolFeatures::stateKeptAcrossPowerCycles()
{
    QFETCH(QByteArray, what);
    // Seed 9 and 300 bytes; the second camera must read exactly these bytes back.
    const QByteArray map = fileBytes(300, 9);
    // Declared outside the block so the expected words outlive the first camera.
    QByteArray words;
    {
        // The first camera is destroyed at the closing brace, before the second one opens.
        SimCamera camera;
        QVERIFY(camera.ok());
        words = camera.words({defectWord(3, 7, 9), defectWord(3, 70, 90)});
        if (what == "user set") {
            QCOMPARE(camera.setReal("ExposureTime", 2500.0), ZR_ERR_SUCCESS);
            QCOMPARE(camera.selectIndex("UserSetSelector", 1), ZR_ERR_SUCCESS);
            QCOMPARE(camera.execute("UserSetSave"), ZR_ERR_SUCCESS);
        } else if (what == "defect map") {
            QCOMPARE(camera.selectIndex("DefectPixelCorrection_MapSelect", 1), ZR_ERR_SUCCESS);
            // The map is cleared first, so it holds exactly the two words written next.
            QCOMPARE(camera.writeMemory(DefectClear, camera.words({1})), ZR_ERR_SUCCESS);
            QCOMPARE(camera.writeMemory(DefectWords, words), ZR_ERR_SUCCESS);
        } else {
            // Map 2 is used, which no other test writes.
            QCOMPARE(camera.selectIndex("Shading_MapSelect", 2), ZR_ERR_SUCCESS);
            QCOMPARE(camera.writeMemory(ShadingMemory, map), ZR_ERR_SUCCESS);
            QCOMPARE(camera.setInteger("Shading_Control", 1), ZR_ERR_SUCCESS);
        }
    }
    // The producer's cameras start afresh: what the camera keeps comes back from its store.
    SimCamera camera;
    QVERIFY(camera.ok());
    if (what == "user set") {
        // The saved exposure is not applied on start; it returns only after an explicit load.
        QCOMPARE(camera.real("ExposureTime"), 10000.0);
        QCOMPARE(camera.selectIndex("UserSetSelector", 1), ZR_ERR_SUCCESS);
        QCOMPARE(camera.execute("UserSetLoad"), ZR_ERR_SUCCESS);
        QCOMPARE(camera.real("ExposureTime"), 2500.0);
    } else if (what == "defect map") {
        QCOMPARE(camera.selectIndex("DefectPixelCorrection_MapSelect", 1), ZR_ERR_SUCCESS);
        // The defect map comes back with its two words without any write.
        QCOMPARE(camera.integer("DefectPixelCorrection_MapSize"), 2LL);
        QCOMPARE(camera.readMemory(DefectWords, 8), words);
    } else {
        QCOMPARE(camera.selectIndex("Shading_MapSelect", 2), ZR_ERR_SUCCESS);
        QCOMPARE(camera.readMemory(ShadingMemory, 300), map);
    }
}

// --- Colour transformation --------------------------------------------------------------

void TestSdkToolFeatures::colourTransformationBySelector_data()
{
    // Position in the selector. The checks below treat positions 0..4 as the transformations
    // present.
    QTest::addColumn<int>("transformation"); // ColorTransformationSelector position
    // Positions 0..8 form a row-major 3×3 gain block, so Gain12 is 5, and positions 9..11 are the
    // offsets.
    QTest::addColumn<int>("value");          // ColorTransformationValueSelector position
    QTest::addColumn<double>("number");
    QTest::newRow("the assistant's transformation, Gain00") << 4 << 0 << 1.25;
    QTest::newRow("the assistant's transformation, Gain12") << 4 << 5 << -0.5;
    QTest::newRow("the assistant's transformation, Offset2") << 4 << 11 << 12.0;
    // Set on transformation 1, which is not the assistant's.
    QTest::newRow("another transformation, Gain11") << 1 << 4 << 0.75;
}

void TestSdkToolFeatures::colourTransformationBySelector()
{
    QFETCH(int, transformation);
    QFETCH(int, value);
    QFETCH(double, number);
    SimCamera camera("GEV", "SIM-GEV-0002");
    QVERIFY(camera.ok());
    QVERIFY(camera.info("ColorTransformationControl").available);
    QVERIFY(entriesOf(camera, "ColorTransformationSelector").names.size() >= 5);
    // Exactly 12 values: nine gains and three offsets.
    QCOMPARE(entriesOf(camera, "ColorTransformationValueSelector").names.size(), 12);

    QCOMPARE(camera.selectIndex("ColorTransformationSelector", transformation), ZR_ERR_SUCCESS);
    QCOMPARE(camera.selectIndex("ColorTransformationValueSelector", value), ZR_ERR_SUCCESS);
    QCOMPARE(camera.setReal("ColorTransformationValue", number), ZR_ERR_SUCCESS);
    // 300 lies beyond the range and is refused. The value set just before is kept, as the walk
    // below confirms.
    QVERIFY(camera.setReal("ColorTransformationValue", 300.0) != ZR_ERR_SUCCESS);

    // Only that value of that transformation changed; the others are the identity.
    for (int t = 0; t < 5; ++t) {
        QCOMPARE(camera.selectIndex("ColorTransformationSelector", t), ZR_ERR_SUCCESS);
        for (int v = 0; v < 12; ++v) {
            QCOMPARE(camera.selectIndex("ColorTransformationValueSelector", v), ZR_ERR_SUCCESS);
            // The identity has 1.0 on the gain diagonal (positions 0, 4 and 8) and 0.0 elsewhere,
            // including all offsets.
            const double identity = v == 0 || v == 4 || v == 8 ? 1.0 : 0.0;
            QCOMPARE(camera.real("ColorTransformationValue"),
                     t == transformation && v == value ? number : identity);
        }
    }
    // The enable switch, read back as the window's re-read would see it.
    QCOMPARE(ZrFeatureSetValueBool(camera.remote, camera.feature("ColorTransformationEnable"), true,
                                   false),
             ZR_ERR_SUCCESS);
    // The switch reads back true after the write.
    QVERIFY(boolean(camera, "ColorTransformationEnable"));
}

// Provides the test runner's entry point for this class.
LUMIVEX_TEST_MAIN(TestSdkToolFeatures)
#include "tst_sdk_toolfeatures.moc"
