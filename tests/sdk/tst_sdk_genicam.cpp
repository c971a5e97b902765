// The GenICam adapter over a register map held in memory, with an XML written the way a
// camera's is (schema 1.1, registers, formulas, selectors, an indexed register, a second
// category tree), plain and zipped.
#include "gatedenumeration.h"
#include "genicamxml.h"
#include "nodemap.h"
#include "text.h"
#include "zipxml.h"

#include "testsupport.h"

#include <pfnc.h>

#include <QFile>
#include <QScopeGuard>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <zlib.h>

using namespace trelvik;

namespace {

// Registers in memory. The command register at 0x150 clears itself after a few reads
// (a camera that needs a moment), unless stuck.
class MemoryPort : public Port
{
public:
    // Serves reads from the byte map under the lock. The counters are updated before the refusal
    // at 0x170, so even refused reads show in readsAt() and polls().
    ZR_RESULT read(uint64_t address, void *buffer, size_t size) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++reads[address];
        commandPolls += address == 0x150;
        // Short-circuiting means the countdown only advances while the register's first byte is
        // nonzero and not stuck. After a write at 0x150, reads one and two return the command
        // value. The third read clears the register before the copy, so that read already sees
        // zero.
        if (address == 0x150 && bytes[0x150] != 0 && !stuck && ++commandReads >= 3)
            bytes[0x150] = 0;
        // Checked after the counters but before the copy, so the buffer is left untouched. The
        // 0x1234 that fixturePort() stores here is never handed out.
        if (address == 0x170)
            return ZR_ERR_ACCESS_DENIED; // a register the camera refuses to read
        // Copies byte by byte from the sparse map. An address never written reads as zero, because
        // operator[] inserts a value-initialised entry for a missing key.
        for (size_t i = 0; i < size; ++i)
            static_cast<unsigned char *>(buffer)[i] = bytes[address + i];
        return ZR_ERR_SUCCESS;
    }
    // Stores byte by byte. Only a write that starts exactly at 0x150 restarts the countdown, so
    // each new command needs three fresh reads to clear.
    ZR_RESULT write(uint64_t address, const void *buffer, size_t size) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < size; ++i)
            bytes[address + i] = static_cast<const unsigned char *>(buffer)[i];
        if (address == 0x150)
            commandReads = 0;
        return ZR_ERR_SUCCESS;
    }
    // Stores the value in host byte order through write(), so it takes the lock. At 0x150 it
    // restarts the countdown like any other write.
    void poke32(uint64_t address, uint32_t value) { write(address, &value, 4); }
    // Reads of the command register so far.
    int polls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return commandPolls;
    }

    // Reads that started at an address, so far.
    int readsAt(uint64_t address)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reads[address];
    }

    // Guards every member below. The counting accessors take it too, so the test thread and a
    // thread running a command can use the port together.
    std::mutex mutex;
    // Sparse byte image of the register space, keyed by absolute address.
    std::map<uint64_t, unsigned char> bytes;
    // Read count per starting address. A read spanning several bytes counts only at its first
    // address.
    std::map<uint64_t, int> reads;
    // Reads of a nonzero, unstuck command register since the last write at 0x150. Reaching 3
    // clears the register.
    int commandReads = 0;
    // Every read starting at 0x150, whatever its outcome, including reads while stuck or already
    // cleared.
    int commandPolls = 0;
    // While true the command register never clears, which command() uses to force a timeout.
    bool stuck = false;
};

// Returns an empty array when the fixture cannot be found or opened. Callers check for emptiness
// rather than failing here.
QByteArray fixtureXml()
{
    QFile file(QFINDTESTDATA("fixtures/fixturecam.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A zip archive with one deflated member, as cameras store their XML.
std::string zipped(const QByteArray &content, const std::string &name)
{
    // Negative window bits (-15) make deflate emit a raw stream with no zlib header or trailer,
    // which is what zip method 8 stores.
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // compressBound plus slack gives a single deflate(Z_FINISH) call room to finish, so no output
    // loop is needed. The string is then cut to total_out.
    std::string packed(compressBound(content.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
    z.avail_in = content.size();
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = packed.size();
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    // The zip CRC-32 covers the uncompressed content, not the deflated bytes.
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef *>(content.data()), content.size());
    // Appends the low n bytes of v, least significant first, since zip fields are little-endian.
    // For example, v = 20 with n = 2 appends 0x14, 0x00.
    auto le = [](std::string &s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string zip;
    // Local file header: signature, version needed 20, no flags, method 8 (deflate), zero time and
    // date, CRC, both sizes, name length and no extra field. That makes 30 bytes before the name.
    le(zip, 0x04034b50, 4);
    le(zip, 20, 2);
    le(zip, 0, 2);
    le(zip, 8, 2);
    le(zip, 0, 4);
    le(zip, crc, 4);
    le(zip, packed.size(), 4);
    le(zip, content.size(), 4);
    le(zip, name.size(), 2);
    le(zip, 0, 2);
    // The name follows the local header, then the deflated data.
    zip += name + packed;
    // The central directory starts right after the single member, at 30 + name length + deflated
    // size.
    const uint32_t central = zip.size();
    // Central directory record: signature, versions made by and needed, flags, method, time and
    // date, CRC and both sizes. Then come the name length, zero extra and comment lengths, disk
    // number and attributes. The local header offset is 0, since the member starts the archive.
    le(zip, 0x02014b50, 4);
    le(zip, 20, 2);
    le(zip, 20, 2);
    le(zip, 0, 2);
    le(zip, 8, 2);
    le(zip, 0, 4);
    le(zip, crc, 4);
    le(zip, packed.size(), 4);
    le(zip, content.size(), 4);
    le(zip, name.size(), 2);
    le(zip, 0, 2);
    le(zip, 0, 2);
    le(zip, 0, 2);
    le(zip, 0, 2);
    le(zip, 0, 4);
    le(zip, 0, 4);
    zip += name;
    // A central record is 46 bytes plus the name, so this is 46 + name length.
    const uint32_t centralSize = zip.size() - central;
    // End of central directory: disk numbers 0, one entry on this disk and in total, the
    // directory's size and offset, and no comment.
    le(zip, 0x06054b50, 4);
    le(zip, 0, 2);
    le(zip, 0, 2);
    le(zip, 1, 2);
    le(zip, 1, 2);
    le(zip, centralSize, 4);
    le(zip, central, 4);
    le(zip, 0, 2);
    return zip;
}

// Collects the feature names the map reports through its C-style callback and lets a slot wait for
// one with a timeout. Names pile up until cleared, so a report that arrived before waitFor() still
// counts.
struct Invalidations {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;

    // Recovers the instance from the context pointer given at registration. notify_all wakes any
    // waitFor() blocked on another thread.
    static void callback(void *context, const char *name)
    {
        auto *self = static_cast<Invalidations *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->names.push_back(name);
        self->changed.notify_all();
    }
    // The predicate form checks the list before the first wait and after every wakeup. Spurious
    // wakeups are therefore ignored, and an earlier report returns true at once. False means the
    // name did not arrive within ms milliseconds.
    bool waitFor(const std::string &name, int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return std::find(names.begin(), names.end(), name) != names.end();
        });
    }
};

// The registers of a 640 x 480 Mono8 camera.
std::shared_ptr<MemoryPort> fixturePort()
{
    // A fresh port per call keeps register state from passing between slots or threads. From these
    // registers PayloadSize reads back 640 * 480 = 307200 in the slots below.
    auto port = std::make_shared<MemoryPort>();
    port->poke32(0x100, 640);
    port->poke32(0x104, 480);
    port->poke32(0x108, 1);
    port->poke32(0x10C, pfnc::Mono8);
    port->poke32(0x170, 0x1234);
    return port;
}

} // namespace

// init() runs before every slot and rebuilds the port and map from the fixture, so no slot sees
// registers or selector positions another left behind. Each X_data slot supplies the rows that X
// reads with QFETCH and QTEST.
class TestSdkGenicam : public QObject
{
    Q_OBJECT

    // How the gates of gatedEnumeration() change.
    enum GateChange { GateWritten, GateReported, Reloaded, GateUnseen };

    // Shared with the map, which reads and writes registers through it. Slots also poke and
    // inspect it directly.
    std::shared_ptr<MemoryPort> m_port;
    // Rebuilt by open().
    std::unique_ptr<NodeMap> m_map;

    // Used by init() and by slots that need a different document. A failing QCOMPARE here returns
    // only from open(), but the slot is still marked failed.
    void open(const std::string &xml)
    {
        m_port = fixturePort();
        std::string why;
        // Dropped first, so that if create leaves the pointer untouched on failure, QVERIFY sees
        // null rather than the previous map.
        m_map.reset();
        QCOMPARE(NodeMap::create(m_port, xml, &m_map, &why), ZR_ERR_SUCCESS);
        QVERIFY(m_map);
    }

private slots:
    // A failure here keeps the slot from running at all, instead of letting every call fail on a
    // null map.
    void init()
    {
        const QByteArray xml = fixtureXml();
        QVERIFY(!xml.isEmpty());
        open(xml.toStdString());
    }

    // Expected walk order is a depth-first listing of each category tree, with the depth and the
    // tree's root for every position. The final row has an empty name and sits one past the last
    // position, index 20 here, where walkAt must report the end.
    void walk_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("root");
        const struct {
            const char *name;
            int level;
            const char *root;
        } walk[] = {
            {"Root", 0, "Root"},
            {"ImageFormatControl", 1, "Root"},
            {"Width", 2, "Root"},
            {"Height", 2, "Root"},
            {"BinningHorizontal", 2, "Root"},
            {"PixelFormat", 2, "Root"},
            {"PayloadSize", 2, "Root"},
            {"DeviceUserID", 2, "Root"},
            {"AcquisitionControl", 1, "Root"},
            {"AcquisitionStart", 2, "Root"},
            {"TLParamsLocked", 2, "Root"},
            {"ExposureTime", 2, "Root"},
            {"AnalogControl", 1, "Root"},
            {"GainSelector", 2, "Root"},
            {"Gain", 2, "Root"},
            {"GammaEnable", 2, "Root"},
            {"FactoryTrim", 2, "Root"},
            // Width, held by two categories, is listed once. Then the second tree.
            {"LUTControl", 0, "LUTControl"},
            {"LUTValueAll", 1, "LUTControl"},
            {"Mono12Allowed", 1, "LUTControl"},
        };
        // i is each row's walk index and, after the loop, the index of the end row.
        int i = 0;
        for (const auto &w : walk) {
            QTest::addRow("%d %s", i, w.name) << i << w.name << w.level << w.root;
            ++i;
        }
        QTest::addRow("end") << i << QString() << 0 << QString();
    }

    void walk()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, level);
        QFETCH(QString, root);
        std::string at;
        // An empty name marks the end row: the index past the last node must be refused.
        if (name.isEmpty()) {
            QVERIFY(!m_map->walkAt(index, &at));
            return;
        }
        QVERIFY(m_map->walkAt(index, &at));
        QCOMPARE(QString::fromStdString(at), name);
        ZR_FEATURE_INFO info{};
        QCOMPARE(m_map->info(at, &info), ZR_ERR_SUCCESS);
        QCOMPARE(int(info.level), level);
        QCOMPARE(QString(info.rootName), root);
    }

    // One row per interface type. type, visibility and representation are the numeric values the
    // info reports, and the row names say which meaning a value has here. Width's maximum of 1024
    // comes from a formula.
    void records_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<int>("visibility");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<qlonglong>("intMax");
        QTest::addColumn<qlonglong>("intInc");
        QTest::addColumn<int>("representation");
        QTest::addColumn<QString>("unit");
        QTest::newRow("integer with formula maximum")
            << "Width" << 2 << "Width" << 0 << true << false << 1024LL << 16LL << 7 << "px";
        QTest::newRow("display name falls back")
            << "Height" << 2 << "Height" << 0 << true << false << 0LL << 1LL << 7 << "";
        QTest::newRow("formula is read-only")
            << "PayloadSize" << 2 << "PayloadSize" << 0 << true << true << 0LL << 1LL << 7 << "";
        QTest::newRow("hex, guru, unreadable register")
            << "FactoryTrim" << 2 << "FactoryTrim" << 2 << true << true << 0LL << 1LL << 4 << "";
        QTest::newRow("invisible") << "TLParamsLocked" << 2 << "TLParamsLocked" << 3 << true
                                   << false << 0LL << 1LL << 7 << "";
        QTest::newRow("enumeration")
            << "PixelFormat" << 9 << "Pixel Format" << 0 << true << false << 0LL << 0LL << 7 << "";
        QTest::newRow("boolean, expert")
            << "GammaEnable" << 3 << "GammaEnable" << 1 << true << false << 0LL << 0LL << 7 << "";
        QTest::newRow("command is not readable") << "AcquisitionStart" << 4 << "AcquisitionStart"
                                                 << 0 << false << false << 0LL << 0LL << 7 << "";
        QTest::newRow("string") << "DeviceUserID" << 6 << "DeviceUserID" << 0 << true << false
                                << 0LL << 0LL << 7 << "";
        QTest::newRow("register") << "LUTValueAll" << 7 << "LUTValueAll" << 2 << true << false
                                  << 0LL << 0LL << 7 << "";
        QTest::newRow("category") << "ImageFormatControl" << 8 << "Image Format Control" << 0
                                  << true << true << 0LL << 0LL << 7 << "";
        QTest::newRow("float") << "ExposureTime" << 5 << "ExposureTime" << 0 << true << false << 0LL
                               << 0LL << 0 << "us";
    }

    // Reads one record and compares it column by column. available is required for every row.
    void records()
    {
        QFETCH(QString, name);
        ZR_FEATURE_INFO info{};
        QCOMPARE(m_map->info(name.toStdString(), &info), ZR_ERR_SUCCESS);
        QTEST(int(info.interfaceType), "type");
        QCOMPARE(QString(info.name), name);
        QTEST(QString(info.displayName), "displayName");
        QTEST(int(info.visibility), "visibility");
        QVERIFY(info.available);
        QTEST(bool(info.readable), "readable");
        QTEST(bool(info.locked), "locked");
        // intMax is compared only for integer rows outside these four, so their intMax column goes
        // unchecked.
        if (info.interfaceType == ZR_FEATURE_INTEGER && name != "FactoryTrim" && name != "Height"
            && name != "PayloadSize" && name != "TLParamsLocked")
            QTEST(qlonglong(info.intMax), "intMax");
        if (info.interfaceType == ZR_FEATURE_INTEGER)
            QTEST(qlonglong(info.intInc), "intInc");
        QTEST(int(info.representation), "representation");
        QTEST(QString(info.unit), "unit");
        // Float and string limits and the enumeration index have no columns, so each is checked
        // for its one row.
        if (name == "ExposureTime") {
            QCOMPARE(info.floatMin, 10.0);
            QCOMPARE(info.floatMax, 1000000.0);
            QCOMPARE(info.floatInc, 0.0); // no increment in the XML
            QCOMPARE(int(info.notation), int(ZR_NOTATION_FIXED));
            QCOMPARE(info.precision, 1);
        }
        if (name == "DeviceUserID")
            QCOMPARE(info.maxStringLength, 16);
        // 0 because the register holds Mono8, the first entry listed in entries().
        if (name == "PixelFormat")
            QCOMPARE(info.enumIndex, 0);
    }

    // code is the raw result of setInt and after the value read back; for a refused write that is
    // the value from before it. An after of -1 means the read itself must be refused.
    void writes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<int>("code");
        QTest::addColumn<qlonglong>("after");
        QTest::newRow("on the increment") << "Width" << 320LL << 0 << 320LL;
        // 330 is not on Width's increment of 16: 320 + 16 = 336.
        QTest::newRow("off the increment") << "Width" << 330LL << -1019 << 640LL;
        // 1040 = 65 * 16 is on the increment but above the formula maximum of 1024 at binning 1.
        QTest::newRow("above a formula maximum") << "Width" << 1040LL << -1019 << 640LL;
        QTest::newRow("below the minimum") << "Width" << 0LL << -1019 << 640LL;
        // The formula value stays 640 * 480 = 307200.
        QTest::newRow("read-only formula") << "PayloadSize" << 1LL << -1005 << 307200LL;
        QTest::newRow("read-only register") << "FactoryTrim" << 1LL << -1005 << -1LL;
        QTest::newRow("enumeration by value")
            << "PixelFormat" << qlonglong(pfnc::BayerRG8) << 0 << qlonglong(pfnc::BayerRG8);
        // Mono12Packed is listed only while Mono12Allowed is nonzero, and it starts at zero, as
        // entries() shows.
        QTest::newRow("unavailable entry")
            << "PixelFormat" << qlonglong(pfnc::Mono12Packed) << -1005 << qlonglong(pfnc::Mono8);
        // 7 is not the value of any entry.
        QTest::newRow("no such entry") << "PixelFormat" << 7LL << -1019 << qlonglong(pfnc::Mono8);
    }

    // Each row starts from init()'s fresh map, so every write meets the fixture's starting
    // registers.
    void writes()
    {
        QFETCH(QString, name);
        QFETCH(qlonglong, value);
        QFETCH(qlonglong, after);
        QTEST(int(m_map->setInt(name.toStdString(), value, true)), "code");
        long long now = 0;
        const ZR_RESULT read = m_map->getInt(name.toStdString(), &now, false);
        // Returns before the value compare, since now was never set.
        if (after == -1) {
            QCOMPARE(read, ZR_ERR_ACCESS_DENIED); // the camera's own refusal comes through
            return;
        }
        QCOMPARE(read, ZR_ERR_SUCCESS);
        QCOMPARE(qlonglong(now), after);
    }

    // Writing 1 to TLParamsLocked makes writes to Width and PixelFormat fail and marks Width
    // locked in its record. Writing 0 lets the same Width write through again.
    void lockedWhileStreaming()
    {
        QCOMPARE(m_map->setInt("TLParamsLocked", 1, false), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->setInt("Width", 320, false), ZR_ERR_ACCESS_DENIED);
        QCOMPARE(m_map->setEnumName("PixelFormat", "BayerRG8", false), ZR_ERR_ACCESS_DENIED);
        ZR_FEATURE_INFO info{};
        QCOMPARE(m_map->info("Width", &info), ZR_ERR_SUCCESS);
        QVERIFY(info.locked);
        QCOMPARE(m_map->setInt("TLParamsLocked", 0, false), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->setInt("Width", 320, false), ZR_ERR_SUCCESS);
    }

    // Checks derived values after their inputs change, registers addressed by a selector, and the
    // limits of the float, boolean, string and register interfaces.
    void formulasAndSelectors()
    {
        long long value = 0;
        QCOMPARE(m_map->getInt("PayloadSize", &value, false), ZR_ERR_SUCCESS);
        QCOMPARE(value, 640LL * 480);
        // Width's maximum follows BinningHorizontal, 1024 at binning 1 and 512 at binning 2, so
        // 640, accepted before, is now out of range.
        QCOMPARE(m_map->setInt("BinningHorizontal", 2, false), ZR_ERR_SUCCESS);
        ZR_FEATURE_INFO info{};
        QCOMPARE(m_map->info("Width", &info), ZR_ERR_SUCCESS);
        QCOMPARE(info.intMax, 512LL);
        QCOMPARE(m_map->setInt("Width", 640, false), ZR_ERR_INVALID_VALUE);

        // Gain lives at one register per selector position.
        QCOMPARE(m_map->setEnumName("GainSelector", "Red", false), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->setInt("Gain", 100, false), ZR_ERR_SUCCESS);
        // Blue's register reads zero. Switching back to Red must find the 100 again, which shows
        // the selector really picks the address.
        QCOMPARE(m_map->setEnumName("GainSelector", "Blue", false), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->getInt("Gain", &value, false), ZR_ERR_SUCCESS);
        QCOMPARE(value, 0LL);
        QCOMPARE(m_map->setEnumName("GainSelector", "Red", false), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->getInt("Gain", &value, false), ZR_ERR_SUCCESS);
        QCOMPARE(value, 100LL);
        std::string entry;
        QCOMPARE(m_map->getEnumName("GainSelector", &entry, false), ZR_ERR_SUCCESS);
        QCOMPARE(entry, std::string("Red"));

        double exposure = 0;
        // 1500.5 lies between the limits of 10 and 1000000, and with no increment it comes back
        // unchanged. 5.0 is under the minimum.
        QCOMPARE(m_map->setFloat("ExposureTime", 1500.5, true), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->getFloat("ExposureTime", &exposure, true), ZR_ERR_SUCCESS);
        QCOMPARE(exposure, 1500.5);
        QCOMPARE(m_map->setFloat("ExposureTime", 5.0, false), ZR_ERR_INVALID_VALUE);

        bool gamma = false;
        QCOMPARE(m_map->setBool("GammaEnable", true, true), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->getBool("GammaEnable", &gamma, false), ZR_ERR_SUCCESS);
        QVERIFY(gamma);

        std::string text;
        QCOMPARE(m_map->setString("DeviceUserID", "line 3", true), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->getString("DeviceUserID", &text, false), ZR_ERR_SUCCESS);
        QCOMPARE(text, std::string("line 3"));
        // Longer than the string's maximum length of 16.
        QCOMPARE(m_map->setString("DeviceUserID", "a name far longer than sixteen", false),
                 ZR_ERR_INVALID_VALUE);

        const unsigned char patch[2] = {0xAB, 0xCD};
        // LUTValueAll starts at 0x300. Offset 14 with 2 bytes ends at byte 16 and is accepted;
        // offset 15 with 2 bytes would end at byte 17 and is refused. The accepted bytes land at
        // 0x30E and 0x30F.
        QCOMPARE(m_map->writeRegister("LUTValueAll", 14, patch, 2, true), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->writeRegister("LUTValueAll", 15, patch, 2, false),
                 ZR_ERR_INVALID_PARAMETER);
        QCOMPARE(int(m_port->bytes[0x300 + 14]), 0xAB);
        QCOMPARE(int(m_port->bytes[0x300 + 15]), 0xCD);
    }

    void entries()
    {
        // Lists entries index by index until ZR_ERR_NO_DATA. Any other error turns the whole list
        // into {"error"}, so the comparison fails with a readable difference. Values are shown in
        // hex.
        auto list = [&] {
            QStringList names;
            for (uint32_t i = 0;; ++i) {
                std::string name;
                long long value = 0;
                const ZR_RESULT code = m_map->entry("PixelFormat", i, &name, &value);
                if (code == ZR_ERR_NO_DATA)
                    break;
                if (code != ZR_ERR_SUCCESS)
                    return QStringList{"error"};
                names << QString("%1=%2").arg(QString::fromStdString(name)).arg(value, 0, 16);
            }
            return names;
        };
        QCOMPARE(list(), (QStringList{"Mono8=1080001", "BayerRG8=1080009"}));
        // Opening the gate inserts Mono12Packed between the other two.
        QCOMPARE(m_map->setInt("Mono12Allowed", 1, false), ZR_ERR_SUCCESS);
        QCOMPARE(list(),
                 (QStringList{"Mono8=1080001", "Mono12Packed=10c0006", "BayerRG8=1080009"}));
        QCOMPARE(m_map->setEnumName("PixelFormat", "BayerRG8", false), ZR_ERR_SUCCESS);
        ZR_FEATURE_INFO info{};
        QCOMPARE(m_map->info("PixelFormat", &info), ZR_ERR_SUCCESS);
        QCOMPARE(info.enumIndex, 2); // a position in the entry list, not the value
    }

    // Listing an enumeration index by index, as callers do, works its available entries
    // out once for the listing, not once for every index.
    void gatedEntriesListedOnce_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("10") << 10;
        QTest::newRow("100") << 100;
        QTest::newRow("400") << 400;
    }

    // Counts gate reads across one full listing of a generated enumeration of the given size. Both
    // gates are open, so every entry appears.
    void gatedEntriesListedOnce()
    {
        QFETCH(int, entries);
        open(gatedEnumeration(entries));
        m_port->poke32(kGateEven, 1);
        m_port->poke32(kGateOdd, 1);
        // Taken after open(), so reads made while building the map are not counted.
        const int before = m_port->readsAt(kGateEven) + m_port->readsAt(kGateOdd);
        int listed = 0;
        std::string name;
        while (m_map->entry("Gated", uint32_t(listed), &name, nullptr) == ZR_ERR_SUCCESS)
            ++listed;
        QCOMPARE(listed, entries);
        const int reads = m_port->readsAt(kGateEven) + m_port->readsAt(kGateOdd) - before;
        // The bound is linear in the entry count, two gate reads per entry: 800 at 400 entries.
        // Evaluating the gates of all 400 entries for each of the 400 indexes, one read each,
        // would take 160000.
        QVERIFY2(reads <= 2 * entries,
                 qPrintable(QString("%1 gate reads for %2 entries").arg(reads).arg(entries)));
    }

    // However the gates change, an entry read after the change is one of the entries
    // available then.
    void gatedEntriesFollowTheirGates_data()
    {
        QTest::addColumn<int>("readBefore"); // indexes 0 .. readBefore - 1 read first
        QTest::addColumn<int>("change");
        QTest::addColumn<QList<int>>("indexes"); // read after the change
        QTest::addColumn<QStringList>("expected");
        // Ten entries take indexes 0 to 9, so reading 11 indexes also reaches the end at index 10.
        // The next read then starts a new listing.
        constexpr int all = 11; // the whole listing and its end
        QTest::newRow("gate written through the map, mid-listing")
            << 2 << int(GateWritten) << QList<int>{2} << QStringList{"E4"};
        QTest::newRow("gate change the camera reports, mid-listing")
            << 2 << int(GateReported) << QList<int>{2} << QStringList{"E4"};
        QTest::newRow("document reloaded mid-listing")
            << 2 << int(Reloaded) << QList<int>{2} << QStringList{"E4"};
        QTest::newRow("gate changed unseen, a new listing")
            << all << int(GateUnseen) << QList<int>{0, 1, 2} << QStringList{"E0", "E2", "E4"};
        QTest::newRow("gate changed unseen, an entry asked alone")
            << all << int(GateUnseen) << QList<int>{1} << QStringList{"E2"};
        QTest::newRow("gate changed unseen, the same entry asked again")
            << 2 << int(GateUnseen) << QList<int>{1} << QStringList{"E2"};
    }

    // With the odd entries gone, index n must be the entry named E(2n) with value 2n; index 1, for
    // example, gives E2 and value 2. Some entries are read first with both gates open, then the
    // odd gate is closed by one of four routes.
    void gatedEntriesFollowTheirGates()
    {
        QFETCH(int, readBefore);
        QFETCH(int, change);
        QFETCH(QList<int>, indexes);
        open(gatedEnumeration(10));
        m_port->poke32(kGateEven, 1);
        m_port->poke32(kGateOdd, 1);
        std::string name;
        // Results are ignored. These reads only start a listing, or finish one when readBefore
        // covers the end.
        for (int i = 0; i < readBefore; ++i)
            m_map->entry("Gated", uint32_t(i), &name, nullptr);
        // The odd entries go away.
        std::string why;
        // GateWritten goes through the map, and GateReported changes the register and tells the
        // map. Reloaded changes the register and reloads the same document. The default changes
        // only the register and gives the map no notice.
        switch (change) {
        case GateWritten:
            QCOMPARE(m_map->setInt("GateOdd", 0, false), ZR_ERR_SUCCESS);
            break;
        case GateReported:
            m_port->poke32(kGateOdd, 0);
            m_map->invalidate("GateOdd");
            break;
        case Reloaded:
            m_port->poke32(kGateOdd, 0);
            QCOMPARE(m_map->reload(gatedEnumeration(10), &why), ZR_ERR_SUCCESS);
            break;
        default:
            m_port->poke32(kGateOdd, 0);
            break;
        }
        QStringList names;
        for (int index : indexes) {
            // Starts at -1 so a call that leaves value unset fails the compare.
            long long value = -1;
            QCOMPARE(m_map->entry("Gated", uint32_t(index), &name, &value), ZR_ERR_SUCCESS);
            QCOMPARE(value, (long long)(2 * index));
            names << QString::fromStdString(name);
        }
        QTEST(names, "expected");
    }

    // A listing ends with its document: after any number of reloads, however the new
    // nodes are placed in memory, the entry asked next is one of those available now.
    void listingEndsWithItsDocument_data()
    {
        QTest::addColumn<int>("reloads");
        for (int reloads = 1; reloads <= 5; ++reloads)
            QTest::addRow("reloaded %d times", reloads) << reloads;
    }
    // The even gate stays open throughout. When the odd entries were open at listing time and
    // closed after, index 1 must be E2; the other way round it must be E1. It must never be an
    // answer from the listing started before the reloads.
    void listingEndsWithItsDocument()
    {
        QFETCH(int, reloads);
        open(gatedEnumeration(10));
        m_port->poke32(kGateEven, 1);
        std::string name;
        std::string why;
        // Listed with the odd entries and asked on without them, then the other way round.
        for (int round = 0; round < 20; ++round) {
            const bool odd = round % 2;
            m_port->poke32(kGateOdd, odd);
            QCOMPARE(m_map->entry("Gated", 0, &name, nullptr), ZR_ERR_SUCCESS);
            m_port->poke32(kGateOdd, !odd);
            for (int i = 0; i < reloads; ++i)
                QCOMPARE(m_map->reload(gatedEnumeration(10), &why), ZR_ERR_SUCCESS);
            QCOMPARE(m_map->entry("Gated", 1, &name, nullptr), ZR_ERR_SUCCESS);
            QCOMPARE(QString::fromStdString(name), QString(odd ? "E2" : "E1"));
        }
    }

    // Runs AcquisitionStart three times: once to completion, once to a timeout, and once ended
    // early by its alive flag while another thread uses the map.
    void command()
    {
        std::atomic<bool> alive{true};
        // The port clears the command register on the third read after the write, well within 2000
        // ms.
        QCOMPARE(m_map->execute("AcquisitionStart", 2000, alive), ZR_ERR_SUCCESS);
        QCOMPARE(int(m_port->bytes[0x150]), 0);
        // From here the register never clears, so only the timeout or alive can end a wait.
        m_port->stuck = true;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(m_map->execute("AcquisitionStart", 100, alive), ZR_ERR_TIMEOUT);
        // The wait lasts at least its timeout.
        QVERIFY(timer.elapsed() >= 100);
        if (TestSupport::ReleaseTimings) // a sanitizer build on a busy machine waits longer
            QVERIFY(timer.elapsed() < 1000);
        // The map stays usable for other threads while the command waits, and the wait
        // ends with its module, long before its timeout.
        const int polls = m_port->polls();
        timer.restart();
        // The 10000 ms timeout means only alive = false can end this wait within the 5000 ms
        // checked below, since stuck is still set.
        std::thread waiter([&] { m_map->execute("AcquisitionStart", 10000, alive); });
        // Stops and joins the waiter even when a failed check returns from the slot early, since
        // destroying a joinable std::thread calls std::terminate. joinable() keeps it from joining
        // twice after the explicit join below.
        const auto joined = qScopeGuard([&] {
            alive = false;
            if (waiter.joinable())
                waiter.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(m_port->polls() >= polls + 2, 5000); // written, then polled
        long long width = 0;
        // Must succeed while the other thread is inside execute, which requires that the waiting
        // command not block other calls on the map.
        QCOMPARE(m_map->getInt("Width", &width, false), ZR_ERR_SUCCESS);
        alive = false;
        waiter.join();
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    // Each row writes one feature and watches another. A report is expected for the feature itself
    // and for features whose value, limit, address, lock or entries depend on the written one. An
    // unrelated feature must get none.
    void invalidation_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("watched");
        QTest::addColumn<bool>("expected");
        QTest::newRow("the feature itself") << "Height" << 400LL << "Height" << true;
        QTest::newRow("formula variable of a maximum")
            << "BinningHorizontal" << 2LL << "Width" << true;
        QTest::newRow("formula through a formula") << "Width" << 320LL << "PayloadSize" << true;
        QTest::newRow("selector") << "GainSelector" << 2LL << "Gain" << true;
        QTest::newRow("locking feature") << "TLParamsLocked" << 1LL << "PixelFormat" << true;
        QTest::newRow("entry availability") << "Mono12Allowed" << 1LL << "PixelFormat" << true;
        QTest::newRow("unrelated") << "Height" << 400LL << "Gain" << false;
    }

    // The address of handle identifies the registration. A wait expected to succeed gets 10 s,
    // while one expected to fail always runs to its end, so it gets only 200 ms.
    void invalidation()
    {
        QFETCH(QString, written);
        QFETCH(qlonglong, value);
        QFETCH(QString, watched);
        QFETCH(bool, expected);
        Invalidations seen;
        int handle = 0;
        m_map->registerCallback(&handle, watched.toStdString(), &seen, Invalidations::callback);
        QCOMPARE(m_map->setInt(written.toStdString(), value, false), ZR_ERR_SUCCESS);
        QCOMPARE(seen.waitFor(watched.toStdString(), expected ? 10000 : 200), expected);

        // None after unregistering.
        QCOMPARE(m_map->unregisterCallback(&handle, watched.toStdString()), ZR_ERR_SUCCESS);
        // Cleared so the earlier report cannot satisfy the next wait. The second write uses the
        // same value.
        seen.names.clear();
        QCOMPARE(m_map->setInt(written.toStdString(), value, false), ZR_ERR_SUCCESS);
        QVERIFY(!seen.waitFor(watched.toStdString(), 200));
    }

    void registrationsPerHandle()
    {
        // Two holders of one module: one unregistering leaves the other's callback.
        Invalidations first, second;
        int a = 0, b = 0;
        m_map->registerCallback(&a, "Height", &first, Invalidations::callback);
        m_map->registerCallback(&b, "Height", &second, Invalidations::callback);
        // Only a's registration goes; b's, on the same feature, must still fire.
        QCOMPARE(m_map->unregisterCallback(&a, "Height"), ZR_ERR_SUCCESS);
        QCOMPARE(m_map->setInt("Height", 300, false), ZR_ERR_SUCCESS);
        QVERIFY(second.waitFor("Height", 10000));
        QVERIFY(!first.waitFor("Height", 100));
        // Removes b's registration before first and second, whose addresses the map holds as
        // contexts, go out of scope.
        m_map->dropCallbacks(&b);
    }

    // Each row edits the fixture by replacing from with to. The edits give a reference to a
    // register that does not exist, a misspelled category member, a formula variable pointed at
    // Width instead of SensorWidth, and a document whose root element is never closed.
    void refused_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("missing node") << "<pValue>GainReg</pValue>"
                                      << "<pValue>NoSuchReg</pValue>";
        QTest::newRow("missing category member") << "<pFeature>Height</pFeature>"
                                                 << "<pFeature>Heigth</pFeature>";
        QTest::newRow("cycle") << "<pVariable Name=\"SW\">SensorWidth</pVariable>"
                               << "<pVariable Name=\"SW\">Width</pVariable>";
        QTest::newRow("not XML") << "</RegisterDescription>"
                                 << "";
    }

    void refused()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QString xml = QString::fromUtf8(fixtureXml());
        // Makes sure the edit takes place; without the fragment the document would build normally
        // and the failure would point elsewhere.
        QVERIFY(xml.contains(from));
        xml.replace(from, to);
        std::unique_ptr<NodeMap> map;
        std::string why;
        // An empty port is enough. The edited document must be refused, with the output left null
        // and a reason in why.
        QCOMPARE(NodeMap::create(std::make_shared<MemoryPort>(), xml.toStdString(), &map, &why),
                 ZR_ERR_INVALID_PARAMETER);
        QVERIFY(!map);
        QVERIFY(!why.empty());
    }

    // Round-trips the fixture through zipped() and unzipXml(), then builds a map from the unpacked
    // text.
    void zippedXml()
    {
        const QByteArray xml = fixtureXml();
        std::string unpacked;
        QVERIFY(unzipXml(zipped(xml, "FixtureCam_1_4_2.xml"), &unpacked));
        QCOMPARE(QByteArray::fromStdString(unpacked), xml);
        // For a member named readme.txt, either refusing or unpacking the same content is
        // accepted.
        QVERIFY(!unzipXml(zipped(xml, "readme.txt"), &unpacked) || unpacked == xml.toStdString());
        // A local-header signature with nothing valid after it must be refused.
        QVERIFY(!unzipXml("PK\x03\x04 broken", &unpacked));
        open(unpacked);
        long long payload = 0;
        QCOMPARE(m_map->getInt("PayloadSize", &payload, false), ZR_ERR_SUCCESS);
        QCOMPARE(payload, 640LL * 480);
    }

    // Reloading the same document keeps its features and the registrations made before it, so a
    // write after the reload still reaches the callback.
    void refresh()
    {
        Invalidations seen;
        int handle = 0;
        m_map->registerCallback(&handle, "Height", &seen, Invalidations::callback);
        std::string why;
        QCOMPARE(m_map->reload(fixtureXml().toStdString(), &why), ZR_ERR_SUCCESS);
        QVERIFY(m_map->contains("Height"));
        QCOMPARE(m_map->setInt("Height", 200, false), ZR_ERR_SUCCESS);
        QVERIFY(seen.waitFor("Height", 10000)); // registrations survive the refresh
        // Called before seen, whose address the registration holds, goes out of scope.
        m_map->dropCallbacks(nullptr);
    }

    // Node maps of several modules are built at once on different threads (discovery,
    // the window, a stream opening), some of them reloaded meanwhile; each must come out
    // whole.
    void parallelBuilds()
    {
        const std::string xml = fixtureXml().toStdString();
        QVERIFY(!xml.empty());
        constexpr int threads = 6;
        constexpr int rounds = 20;
        // One counter per thread, each written only by its own worker, so the counts need no lock.
        std::vector<int> whole(threads, 0);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // Each worker has its own port, shared by all its rounds.
                auto port = fixturePort();
                for (int r = 0; r < rounds; ++r) {
                    std::unique_ptr<NodeMap> map;
                    std::string why;
                    // A failure skips the round instead of asserting in the worker. A count below
                    // rounds then fails the check after the join.
                    if (NodeMap::create(port, xml, &map, &why) != ZR_ERR_SUCCESS || !map)
                        continue;
                    // Odd-numbered workers also reload each map, so builds and reloads overlap
                    // across threads.
                    if (t % 2 && map->reload(xml, &why) != ZR_ERR_SUCCESS)
                        continue;
                    long long payload = 0;
                    if (map->getInt("PayloadSize", &payload, false) == ZR_ERR_SUCCESS
                        && payload == 640LL * 480)
                        ++whole[t];
                }
            });
        for (auto &worker : workers)
            worker.join();
        for (int t = 0; t < threads; ++t)
            QCOMPARE(whole[t], rounds);
    }

    void cutTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("fits") << QByteArray("Mono8") << 8 << QByteArray("Mono8");
        // Size 5 leaves room for 4 bytes and the terminator: "Mono".
        QTest::newRow("cut") << QByteArray("Mono12Packed") << 5 << QByteArray("Mono");
        QTest::newRow("before a two-byte character")
            << QByteArray("ab\xC3\xA9") << 4 << QByteArray("ab");
        QTest::newRow("before a four-byte character")
            << QByteArray("a\xF0\x9F\x98\x80z") << 5 << QByteArray("a");
    }

    // Prefilling with 'x' makes any byte copyText did not write show up in the result, including a
    // missing terminator.
    void cutTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, size);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        copyText(buffer, size, std::string_view(text.constData(), text.size()));
        QTEST(QByteArray(buffer), "expected");
        // copyId takes the buffer size in and must succeed only when the text and its terminator
        // fit. "Mono8" is 5 bytes against 8 and succeeds, while "Mono12Packed" is 12 against 5 and
        // does not.
        uint64_t length = size;
        QCOMPARE(copyId(buffer, &length, text.toStdString()),
                 text.size() < size ? ZR_ERR_SUCCESS : ZR_ERR_BUFFER_TOO_SMALL);
    }
};

// Q_OBJECT is declared in this .cpp, so the meta-object code comes from the .moc file included
// below.
LUMIVEX_TEST_MAIN(TestSdkGenicam)
#include "tst_sdk_genicam.moc"
