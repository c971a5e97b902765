// The SDK's C functions against the simulated producers: listing, records, opening,
// features of every type, the walk, enumerations, invalidation, memory and registers,
// stale handles.
#include "simcamera.h"

#include "testsupport.h"

#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

namespace {

// Seen gathers the names passed to invalidation callbacks so that a test can block until a given
// name arrives or a timeout passes. The mutex guards names, so the callback may run on any thread
// while the test waits.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    // Holds every name received, in arrival order, with duplicates kept. Tests clear it directly
    // between phases so that an earlier arrival cannot satisfy a later wait.
    QStringList names;

    // Static so it fits a plain C callback pointer. The context must be the Seen that was passed
    // at registration. It appends the UTF-8 name and notifies while still holding the lock, so a
    // waiter cannot miss the wake-up between checking and sleeping.
    static void callback(void *context, const char *name)
    {
        auto *self = static_cast<Seen *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->names << QString::fromUtf8(name);
        self->changed.notify_all();
    }
    // The predicate is checked before sleeping, so a name that arrived before the call returns
    // true at once. Otherwise it returns true on the first wake-up that finds the name, or false
    // once ms milliseconds pass without it. For example, waitFor("Width", 200) with no callback
    // gives false after about 200 ms.
    bool waitFor(const QString &name, int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms),
                                [&] { return names.contains(name); });
    }
};

} // namespace

// Qt Test runs each private slot as one test. A slot whose name ends in _data supplies the rows
// that QFETCH and QTEST read in the slot of the same name.
class TestSdkCameras : public SimSdkTest
{
    Q_OBJECT

private slots:
    // Each row gives the transport layer type, the producer file expected for it, the interface
    // ids in listing order, and the address text for each interface. The USB3 and Camera Link
    // interfaces carry empty address text.
    void producers_data()
    {
        QTest::addColumn<QString>("tlType");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("GigE Vision") << "GEV"
                                     << "zr_gev_tl.cti" << QStringList{"SIM-GEV-IF0", "SIM-GEV-IF1"}
                                     << QStringList{"192.168.3.1", "192.168.4.1"};
        QTest::newRow("USB3 Vision")
            << "U3V"
            << "zr_u3v_tl.cti" << QStringList{"SIM-U3V-IF0"} << QStringList{""};
        QTest::newRow("Camera Link")
            << "CL"
            << "zr_cl_tl.cti" << QStringList{"SIM-CL-PORT0", "SIM-CL-PORT1"} << QStringList{"", ""};
    }

    // Checks that the library-level record for a producer agrees with what the opened system
    // reports, then lists its interfaces by index and checks each interface record against its id.
    void producers()
    {
        QFETCH(QString, tlType);
        QFETCH(QString, fileName);
        QFETCH(QStringList, interfaces);
        QFETCH(QStringList, addresses);
        // A negative index would mean that no loaded producer reports this type, so the test stops
        // there rather than opening a bad index.
        const int index = systemIndex(tlType.toLatin1());
        QVERIFY(index >= 0);
        ZR_TL_INFO info{};
        QCOMPARE(ZrLibSystemGetInfo(index, &info), ZR_ERR_SUCCESS);
        QCOMPARE(QString(info.fileName), fileName);
        // The path joins the producer folder and the file name with a slash, for example the
        // folder followed by /zr_gev_tl.cti.
        QCOMPARE(QByteArray(info.path), SimProducers::folder() + "/" + fileName.toLatin1());

        void *system = nullptr;
        QCOMPARE(ZrLibSystemOpen(index, &system), ZR_ERR_SUCCESS);
        ZR_TL_INFO open{};
        QCOMPARE(ZrSystemGetInfo(system, &open), ZR_ERR_SUCCESS);
        QCOMPARE(QString(open.tlType), tlType);
        QCOMPARE(QByteArray(open.path), QByteArray(info.path));
        // Interfaces are counted and listed only after this update. Without it, the count below
        // would not reflect the producer's interfaces.
        QCOMPARE(ZrSystemUpdateInterfaceList(system, nullptr, 1000), ZR_ERR_SUCCESS);
        uint32_t count = 0;
        QCOMPARE(ZrSystemGetNumInterfaces(system, &count), ZR_ERR_SUCCESS);
        QStringList ids;
        for (uint32_t i = 0; i < count; ++i) {
            char id[512] = {};
            // The size is in and out: it carries the buffer's capacity in and the length needed
            // back out, as the failed call below shows.
            uint64_t size = sizeof id;
            QCOMPARE(ZrSystemGetInterfaceId(system, i, id, &size), ZR_ERR_SUCCESS);
            ids << id;
            ZR_INTERFACE_INFO record{};
            QCOMPARE(ZrSystemInterfaceGetInfo(system, id, &record), ZR_ERR_SUCCESS);
            QCOMPARE(QString(record.id), QString(id));
            QVERIFY(record.displayName[0]);
            // The address text that discovery compares with its cameras' addresses.
            QCOMPARE(QString(record.address), addresses.value(int(i)));
        }
        // Compared as whole lists, so both the order and the count of interfaces must match the
        // row.
        QCOMPARE(ids, interfaces);

        // An id that does not fit its buffer fails instead of naming another interface.
        char small[4] = {};
        // Four bytes cannot hold any of the interface ids in the rows; the shortest, SIM-GEV-IF0,
        // has 11 characters.
        uint64_t size = sizeof small;
        QCOMPARE(ZrSystemGetInterfaceId(system, 0, small, &size), ZR_ERR_BUFFER_TOO_SMALL);
        // The reported size counts the terminating null. SIM-GEV-IF0 gives 12, SIM-U3V-IF0 gives
        // 12 and SIM-CL-PORT0 gives 13.
        QCOMPARE(size, uint64_t(interfaces.first().size() + 1));
        QCOMPARE(ZrSystemClose(system), ZR_ERR_SUCCESS);
    }

    void searchPath()
    {
        // Empty elements, a missing folder, a folder listed twice and a file that is no
        // producer: the three producers are each listed once, nothing else.
        QTemporaryDir other;
        // A .cti file whose content is plain text must be passed over during the search.
        QFile junk(other.filePath("notaproducer.cti"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an ELF file");
        junk.close();
        // A directory whose name ends in .cti must also be passed over.
        QVERIFY(QDir().mkdir(other.filePath("folder.cti")));
        // The library is closed first because a second init while it is open is refused, as
        // initialisation shows for its no-cache row.
        ZrLibClose();
        // The elements are, in order: an empty one, the producer folder, another empty one, the
        // temporary folder, a folder that does not exist, the producer folder again through a ..
        // element, and a trailing empty one.
        const QByteArray path = ":" + SimProducers::folder() + "::" + other.path().toUtf8()
            + ":/no/such/folder:" + SimProducers::folder() + "/../cti:";
        QCOMPARE(ZrLibInit(path.constData(), nullptr, nullptr, nullptr), ZR_ERR_SUCCESS);
        uint32_t count = 0;
        QCOMPARE(ZrLibSystemGetCount(&count), ZR_ERR_SUCCESS);
        // Three means each producer was loaded once, even though its folder appears twice and two
        // more .cti entries were seen.
        QCOMPARE(count, 3u);
        for (uint32_t i = 0; i < count; ++i) {
            ZR_TL_INFO info{};
            QCOMPARE(ZrLibSystemGetInfo(i, &info), ZR_ERR_SUCCESS);
            // Every path begins with the folder as spelled in its first element, so no producer
            // was taken a second time through the spelling that uses the .. element.
            QVERIFY(QByteArray(info.path).startsWith(SimProducers::folder() + "/zr_"));
        }
        ZR_TL_INFO info{};
        // The first index past the end is refused rather than answered with a blank record.
        QCOMPARE(ZrLibSystemGetInfo(count, &info), ZR_ERR_INVALID_INDEX);
    }

    void initialisation_data()
    {
        // FILE in this column is a placeholder; the test replaces it with the path of a real file.
        QTest::addColumn<QString>("cache");
        // The expected result as an int, with 0 in the two rows named as succeeding.
        QTest::addColumn<int>("code");
        QTest::newRow("no cache folder") << QString() << 0;
        QTest::newRow("missing cache folder is fine") << "/no/such/cache" << 0;
        QTest::newRow("cache is a file") << "FILE" << int(ZR_ERR_GENICAM_CACHE);
    }

    void initialisation()
    {
        QFETCH(QString, cache);
        QTemporaryDir dir;
        // A regular file sits where the cache folder should be. It is created inside the temporary
        // directory, so it goes away when the test ends.
        if (cache == "FILE") {
            cache = dir.filePath("file");
            QFile file(cache);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Closing first lets every row start from an uninitialised library.
        ZrLibClose();
        // Only the third argument varies between rows; the producer folder and the two empty
        // strings stay fixed.
        QTEST(
            int(ZrLibInit(SimProducers::folder().constData(), "", cache.toUtf8().constData(), "")),
            "code");
        // Only in this successful row: the library is now initialised, so another init returns
        // ZR_ERR_RESOURCE_IN_USE instead of starting over. The missing-cache row also succeeds but
        // does not make this check.
        if (QTest::currentDataTag() == QByteArray("no cache folder"))
            QCOMPARE(ZrLibInit(SimProducers::folder().constData(), "", "", ""),
                     ZR_ERR_RESOURCE_IN_USE);
    }

    void unreadableProducerInfo()
    {
        ZrLibClose();
        // control returns the producer's test hooks. The hook is checked for null before it is
        // called.
        auto failCall = SimProducers::control("U3V").failCall;
        QVERIFY(failCall);
        // The hook makes the U3V producer's GCGetInfo answer ZR_ERR_ERROR, and it returns 0 once
        // set. It is set before init so that loading meets the failure.
        QCOMPARE(failCall("GCGetInfo", ZR_ERR_ERROR, 0, -1), 0);
        QCOMPARE(ZrLibInit(SimProducers::folder().constData(), "", "", ""), ZR_ERR_SUCCESS);
        uint32_t count = 0;
        // Although that producer cannot describe itself, it is still counted among the three.
        ZrLibSystemGetCount(&count);
        QCOMPARE(count, 3u);
        bool found = false;
        for (uint32_t i = 0; i < count; ++i) {
            ZR_TL_INFO info{};
            QCOMPARE(ZrLibSystemGetInfo(i, &info), ZR_ERR_SUCCESS); // every index answers
            if (QByteArray(info.fileName) == "zr_u3v_tl.cti") {
                found = true;
                QCOMPARE(QByteArray(info.path), SimProducers::path("U3V"));
                // The type is empty because it could only come from the failed info call. The file
                // name and path are still filled in.
                QCOMPARE(QByteArray(info.tlType), QByteArray());
            }
        }
        QVERIFY(found);
    }

    void devices_data()
    {
        QTest::addColumn<QString>("tlType");
        QTest::addColumn<QString>("interfaceId");
        // -1 skips the count before the update. 0 requires that no device is known until the
        // interface is updated, which is how the Camera Link rows show that their ports are only
        // probed on update.
        QTest::addColumn<int>("before");
        QTest::addColumn<QStringList>("devices");
        // When set, this camera is removed from the producer before the system is opened, so the
        // listing never sees it.
        QTest::addColumn<QString>("unplugged"); // camera taken away before the listing
        QTest::newRow("GEV") << "GEV"
                             << "SIM-GEV-IF0" << -1
                             << QStringList{"SIM-GEV-0001", "SIM-GEV-0002", "SIM-GEV-0006"}
                             << QString();
        QTest::newRow("GEV second interface")
            << "GEV"
            << "SIM-GEV-IF1" << -1 << QStringList{"SIM-GEV-0003", "SIM-GEV-0004", "SIM-GEV-0005"}
            << QString();
        QTest::newRow("U3V") << "U3V"
                             << "SIM-U3V-IF0" << -1
                             << QStringList{"SIM-U3V-0001", "SIM-U3V-0002", "SIM-U3V-0003",
                                            "SIM-U3V-0004", "SIM-U3V-0005"}
                             << QString();
        QTest::newRow("CL port found only when probed")
            << "CL"
            << "SIM-CL-PORT0" << 0 << QStringList{"SIM-CL-0001"} << QString();
        QTest::newRow("CL second port found only when probed")
            << "CL"
            << "SIM-CL-PORT1" << 0 << QStringList{"SIM-CL-0002"} << QString();
        QTest::newRow("CL port without camera")
            << "CL"
            << "SIM-CL-PORT1" << 0 << QStringList{} << "SIM-CL-0002";
    }

    void devices()
    {
        QFETCH(QString, tlType);
        QFETCH(QString, interfaceId);
        QFETCH(int, before);
        QFETCH(QStringList, devices);
        QFETCH(QString, unplugged);
        if (!unplugged.isEmpty()) {
            // The hook is taken from the producer of the row's own type, because the camera to
            // remove belongs to it.
            auto remove = SimProducers::control(tlType.toLatin1()).removeDevice;
            QVERIFY(remove);
            QCOMPARE(remove(unplugged.toUtf8()), 0);
        }
        void *system = nullptr;
        QCOMPARE(ZrLibSystemOpen(systemIndex(tlType.toLatin1()), &system), ZR_ERR_SUCCESS);
        QCOMPARE(ZrSystemUpdateInterfaceList(system, nullptr, 1000), ZR_ERR_SUCCESS);
        void *iface = nullptr;
        QCOMPARE(ZrSystemInterfaceOpen(system, interfaceId.toUtf8(), &iface), ZR_ERR_SUCCESS);
        uint32_t count = 0;
        // For the Camera Link rows, the count read before any update must be the row's value, 0.
        if (before >= 0) {
            QCOMPARE(ZrInterfaceGetNumDevices(iface, &count), ZR_ERR_SUCCESS);
            QCOMPARE(int(count), before);
        }
        // Devices are listed only after this update, which is where the Camera Link ports find
        // their cameras.
        QCOMPARE(ZrInterfaceUpdateDeviceList(iface, nullptr, 1000), ZR_ERR_SUCCESS);
        QCOMPARE(ZrInterfaceGetNumDevices(iface, &count), ZR_ERR_SUCCESS);
        QStringList ids;
        for (uint32_t i = 0; i < count; ++i) {
            char id[512] = {};
            uint64_t size = sizeof id;
            QCOMPARE(ZrInterfaceGetDeviceId(iface, i, id, &size), ZR_ERR_SUCCESS);
            ids << id;
        }
        // An exact list comparison, so order counts. The row with its camera removed expects an
        // empty list.
        QCOMPARE(ids, devices);
    }

    void deviceRecord_data()
    {
        QTest::addColumn<QString>("tlType");
        QTest::addColumn<QString>("deviceId");
        // The raw access status set in the producer before the lookup; 0 leaves the producer's
        // default alone.
        QTest::addColumn<int>("genTLStatus");
        // The status expected in the SDK's record. The rows map 2 to 2, 3 to 3, 4 to 3, and the
        // untouched default to 1.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("ip");
        QTest::newRow("GEV free") << "GEV"
                                  << "SIM-GEV-0001" << 0 << 1 << "Simulated GigE Mono"
                                  << "G0001"
                                  << "192.168.3.11";
        QTest::newRow("GEV second") << "GEV"
                                    << "SIM-GEV-0002" << 0 << 1 << "Simulated GigE Colour"
                                    << "G0002"
                                    << "192.168.3.12";
        QTest::newRow("read-only") << "GEV"
                                   << "SIM-GEV-0001" << 2 << 2 << "Simulated GigE Mono"
                                   << "G0001"
                                   << "192.168.3.11";
        QTest::newRow("no access") << "GEV"
                                   << "SIM-GEV-0001" << 3 << 3 << "Simulated GigE Mono"
                                   << "G0001"
                                   << "192.168.3.11";
        QTest::newRow("busy counts as no access")
            << "GEV"
            << "SIM-GEV-0001" << 4 << 3 << "Simulated GigE Mono"
            << "G0001"
            << "192.168.3.11";
        QTest::newRow("U3V has no address") << "U3V"
                                            << "SIM-U3V-0001" << 0 << 1 << "Simulated USB3 Mono"
                                            << "U0001"
                                            << "";
    }

    void deviceRecord()
    {
        QFETCH(QString, tlType);
        QFETCH(QString, deviceId);
        QFETCH(int, genTLStatus);
        // Zero skips the hook, so the free rows read whatever the producer reports by default, and
        // that must come back as 1.
        if (genTLStatus) {
            auto setStatus = SimProducers::control(tlType.toLatin1()).setAccessStatus;
            QVERIFY(setStatus);
            QCOMPARE(setStatus(deviceId.toUtf8(), genTLStatus), 0);
        }
        // The device id "none" is passed to open. Only the interface handle is needed here, and it
        // is checked on the next line.
        SimCamera camera(SimCamera::OnOpenSdk);
        camera.open(tlType.toLatin1(), "none");
        QVERIFY(camera.interfaceHandle);
        ZR_DEVICE_INFO info{};
        QCOMPARE(ZrInterfaceDeviceGetInfo(camera.interfaceHandle, deviceId.toUtf8(), &info),
                 ZR_ERR_SUCCESS);
        // The record is read as raw bytes at fixed offsets rather than through named fields, so
        // this checks the struct's layout as well as its contents. Moving any field breaks these
        // checks.
        const char *bytes = reinterpret_cast<const char *>(&info);
        // Each text is read up to its first null, starting at its offset: the device id at 8, the
        // vendor text at 520, the model at 1032 and the type at 2056.
        QCOMPARE(QString(bytes + 8), deviceId);
        QCOMPARE(QString(bytes + 520), QString("Korvane"));
        QTEST(QString(bytes + 1032), "model");
        QCOMPARE(QString(bytes + 2056), tlType);
        int32_t status = 0;
        // The 4-byte status at offset 2568 is copied out with memcpy, because reading it through a
        // cast pointer into the char buffer could be misaligned.
        std::memcpy(&status, bytes + 2568, 4);
        QTEST(int(status), "status");
        QTEST(QString(bytes + 3084), "serial");
        // The serial is read at offset 3084 and the address at 4632. The U3V row expects the
        // address text to be empty.
        QTEST(QString(bytes + 4632), "ip");
    }

    void openAndClose()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        QVERIFY(camera.device && camera.remote && camera.device != camera.remote);
        void *device = nullptr;
        void *remote = nullptr;
        // A second control open of a camera that is already held is refused, and both out handles
        // are left null.
        QCOMPARE(ZrInterfaceDeviceOpen(camera.interfaceHandle, "SIM-GEV-0001",
                                       ZR_DEVICE_ACCESS_CONTROL, &device, &remote),
                 ZR_ERR_ACCESS_DENIED);
        QVERIFY(!device && !remote);
        ZR_DEVICE_INFO info{};
        QCOMPARE(ZrDeviceGetInfo(camera.device, &info), ZR_ERR_SUCCESS);
        QCOMPARE(QString(info.id), QString("SIM-GEV-0001"));
        QCOMPARE(QString(info.ipAddress), QString("192.168.3.11"));

        // A second opener of the system and interface shares them (counted).
        void *system2 = nullptr;
        QCOMPARE(ZrLibSystemOpen(systemIndex("GEV"), &system2), ZR_ERR_SUCCESS);
        void *iface2 = nullptr;
        QCOMPARE(ZrSystemInterfaceOpen(system2, "SIM-GEV-IF0", &iface2), ZR_ERR_SUCCESS);
        // A second opener gets handles of its own for the same system and interface, not copies of
        // the first opener's values.
        QVERIFY(system2 != camera.system && iface2 != camera.interfaceHandle);
        QCOMPARE(ZrSystemClose(system2), ZR_ERR_SUCCESS);
        // The system stays open for the first opener, and with it every interface.
        uint32_t count = 0;
        // Both interface handles still answer after system2 is closed, including iface2, which was
        // opened through the handle that was just closed.
        QCOMPARE(ZrInterfaceGetNumDevices(camera.interfaceHandle, &count), ZR_ERR_SUCCESS);
        QCOMPARE(ZrInterfaceGetNumDevices(iface2, &count), ZR_ERR_SUCCESS);
        // A handle that has been closed is invalid from then on, so closing it twice fails.
        QCOMPARE(ZrSystemClose(system2), ZR_ERR_INVALID_HANDLE);

        QCOMPARE(ZrDeviceClose(camera.device), ZR_ERR_SUCCESS);
        QCOMPARE(ZrDeviceClose(camera.device), ZR_ERR_INVALID_HANDLE);
        // Once the device is closed, feature lookups through its remote handle fail as well.
        QVERIFY(!camera.feature("Width", camera.remote));
        QCOMPARE(ZrInterfaceDeviceOpen(camera.interfaceHandle, "SIM-GEV-0001",
                                       ZR_DEVICE_ACCESS_CONTROL, &device, &remote),
                 ZR_ERR_SUCCESS);
        // The reopen succeeds once the first holder has closed, and it gives a new handle value.
        // The old value keeps failing, as the double close above shows.
        QVERIFY(device != camera.device); // handles are never reused
        // The system closes although its interface and device were never closed.
        QCOMPARE(ZrSystemClose(camera.system), ZR_ERR_SUCCESS);
        QCOMPARE(ZrDeviceGetInfo(device, &info), ZR_ERR_INVALID_HANDLE);
        // A null handle is answered with ZR_ERR_INVALID_HANDLE like any other unknown handle.
        QCOMPARE(ZrSystemClose(nullptr), ZR_ERR_INVALID_HANDLE);
    }

    void readOnlyCamera()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        // The camera is opened for read-only access. Reads succeed, while writes are refused both
        // at the feature level and at the raw register level.
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001", ZR_DEVICE_ACCESS_READONLY), ZR_ERR_SUCCESS);
        void *width = camera.feature("Width", camera.remote);
        QVERIFY(width);
        long long value = 0;
        QCOMPARE(ZrFeatureGetValueInt64(camera.remote, width, &value, false, false),
                 ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureSetValueInt64(camera.remote, width, 320, false), ZR_ERR_ACCESS_DENIED);
        ZR_FEATURE_INFO info{};
        QCOMPARE(ZrFeatureGetInfo(camera.remote, width, &info), ZR_ERR_SUCCESS);
        // The feature record reports the write lock that the failed set above met.
        QVERIFY(info.locked);
        // Length is in and out, in bytes. Address 0x20008 is Width's register, the same one that
        // memoryAndRegisters reads.
        unsigned long length = 4;
        uint32_t word = 0;
        QCOMPARE(ZrDeviceWrite(camera.device, 0x20008, &word, &length), ZR_ERR_ACCESS_DENIED);
    }

    void values_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("code");
        // An invalid QVariant means that only the result code is checked and nothing is read back.
        // The type of the value column picks the setter in values.
        QTest::addColumn<QVariant>("after");
        // The TestInteger rows follow its limits of 0 to 1000 in steps of 4 from records. 400 is a
        // multiple of 4 and is accepted; 402 is off the step and 1004 is above the maximum, so
        // both fail.
        QTest::newRow("integer") << "TestInteger" << QVariant(400LL) << 0 << QVariant(400LL);
        QTest::newRow("integer off increment")
            << "TestInteger" << QVariant(402LL) << -1019 << QVariant();
        QTest::newRow("integer above maximum")
            << "TestInteger" << QVariant(1004LL) << -1019 << QVariant();
        // -(1 << 39) is -549755813888, which does not fit in 32 bits, so it checks that the whole
        // 64-bit value goes through.
        QTest::newRow("integer beyond 32 bits")
            << "TestInteger64" << QVariant(-(1LL << 39)) << 0 << QVariant(-(1LL << 39));
        QTest::newRow("float") << "TestFloat" << QVariant(-12.5) << 0 << QVariant(-12.5);
        QTest::newRow("float below minimum")
            << "TestFloat" << QVariant(-1000.5) << -1019 << QVariant();
        QTest::newRow("boolean") << "TestBoolean" << QVariant(true) << 0 << QVariant(true);
        QTest::newRow("string") << "TestString" << QVariant("ünïcode") << 0 << QVariant("ünïcode");
        QTest::newRow("enumeration by name")
            << "TestEnumeration" << QVariant("Gamma") << 0 << QVariant("Gamma");
        // Delta is an entry of TestEnumeration that cannot be chosen; enumeration shows that it is
        // also left out of the entry listing.
        QTest::newRow("unavailable entry")
            << "TestEnumeration" << QVariant("Delta") << -1005 << QVariant();
        QTest::newRow("locked") << "TestLocked" << QVariant(5LL) << -1005 << QVariant();
        QTest::newRow("unavailable") << "TestUnavailable" << QVariant(5LL) << -1005 << QVariant();
        QTest::newRow("read-only") << "TestStringLong" << QVariant("x") << -1005 << QVariant();
        // Setting succeeds, but there is no read-back because the feature cannot be read.
        QTest::newRow("write-only") << "TestUnreadable" << QVariant(7LL) << 0 << QVariant();
    }

    void values()
    {
        QFETCH(QString, feature);
        QFETCH(QVariant, value);
        QFETCH(QVariant, after);
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *f = camera.feature(feature.toUtf8(), camera.remote);
        QVERIFY(f);
        void *m = camera.remote;
        ZR_RESULT code = ZR_ERR_ERROR;
        // The QVariant's stored type decides the setter. Text goes to the enumeration setter only
        // for TestEnumeration and to the string setter otherwise, since both take text.
        switch (value.typeId()) {
        case QMetaType::LongLong:
            code = ZrFeatureSetValueInt64(m, f, value.toLongLong(), true);
            break;
        case QMetaType::Double:
            code = ZrFeatureSetValueFloat(m, f, value.toDouble(), true);
            break;
        case QMetaType::Bool:
            code = ZrFeatureSetValueBool(m, f, value.toBool(), true);
            break;
        default:
            code = feature == "TestEnumeration"
                ? ZrFeatureSetValueEnum(m, f, value.toString().toUtf8(), true)
                : ZrFeatureSetValueString(m, f, value.toString().toUtf8(), true);
        }
        // Compared as an int with the raw code column, so a row's code must match the result
        // exactly.
        QTEST(int(code), "code");
        // Rows that expect a failure, or that cannot be read back, end here.
        if (!after.isValid())
            return;
        char text[512] = {};
        long long integer = 0;
        double number = 0;
        bool flag = false;
        // The read-back uses the type of the after column. That type matches the value column in
        // every row that reads back.
        switch (after.typeId()) {
        case QMetaType::LongLong:
            QCOMPARE(ZrFeatureGetValueInt64(m, f, &integer, true, true), ZR_ERR_SUCCESS);
            QCOMPARE(integer, after.toLongLong());
            break;
        case QMetaType::Double:
            QCOMPARE(ZrFeatureGetValueFloat(m, f, &number, true, true), ZR_ERR_SUCCESS);
            QCOMPARE(number, after.toDouble());
            break;
        case QMetaType::Bool:
            QCOMPARE(ZrFeatureGetValueBool(m, f, &flag, false, false), ZR_ERR_SUCCESS);
            QCOMPARE(flag, after.toBool());
            break;
        default:
            QCOMPARE(feature == "TestEnumeration"
                         ? ZrFeatureGetValueEnum(m, f, text, 512, true, true)
                         : ZrFeatureGetValueString(m, f, text, 512, false, true),
                     ZR_ERR_SUCCESS);
            // Decoding as UTF-8 checks that non-ASCII text such as ünïcode survives the round
            // trip.
            QCOMPARE(QString::fromUtf8(text), after.toString());
        }
    }

    void awkwardReads()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *m = camera.remote;
        long long value = 0;
        // The features are looked up inline. A feature that refuses access and one that cannot be
        // read fail the same way, with ZR_ERR_ACCESS_DENIED.
        QCOMPARE(
            ZrFeatureGetValueInt64(m, camera.feature("TestAccessDenied", m), &value, false, false),
            ZR_ERR_ACCESS_DENIED);
        QCOMPARE(
            ZrFeatureGetValueInt64(m, camera.feature("TestUnreadable", m), &value, false, false),
            ZR_ERR_ACCESS_DENIED);
        ZR_FEATURE_INFO info{};
        // Asking for the record still succeeds on the unreadable feature. It shows the feature as
        // available but not readable, which tells it apart from one that is missing.
        QCOMPARE(ZrFeatureGetInfo(m, camera.feature("TestUnreadable", m), &info), ZR_ERR_SUCCESS);
        QVERIFY(info.available && !info.readable);
        QCOMPARE(ZrFeatureGetInfo(m, camera.feature("TestUnavailable", m), &info), ZR_ERR_SUCCESS);
        // An unavailable feature also reports itself as locked.
        QVERIFY(!info.available && info.locked);
        // A long text is cut to the buffer and still returned.
        char text[512];
        // The buffer is not initialised. The result is still a 511-character string because the
        // call writes at most 511 characters and then a terminating null.
        QCOMPARE(ZrFeatureGetValueString(m, camera.feature("TestStringLong", m), text, sizeof text,
                                         false, false),
                 ZR_ERR_SUCCESS);
        QCOMPARE(qstrlen(text), 511u);
        // A string read on an integer feature is refused rather than converted to text.
        QCOMPARE(ZrFeatureGetValueString(m, camera.feature("TestInteger", m), text, sizeof text,
                                         false, false),
                 ZR_ERR_INVALID_PARAMETER);
        void *missing = nullptr;
        // Any failure is accepted here, but the out handle must stay null so that a caller cannot
        // use a stale value.
        QVERIFY(ZrFeatureGetByName(m, "NoSuchFeature", &missing) != ZR_ERR_SUCCESS);
        QVERIFY(!missing);
    }

    void records_data()
    {
        QTest::addColumn<QString>("feature");
        // The type, visibility, representation and notation columns hold raw numbers compared with
        // the record's fields as ints. A value of -1 skips that comparison.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("visibility");
        QTest::addColumn<int>("representation");
        QTest::addColumn<int>("notation");
        QTest::addColumn<QString>("unit");
        QTest::newRow("integer") << "TestInteger" << 2 << 0 << 7 << 0 << "";
        QTest::newRow("IPv4") << "TestIPv4Address" << 2 << 0 << 5 << 0 << "";
        QTest::newRow("MAC") << "TestMACAddress" << 2 << 0 << 6 << 0 << "";
        QTest::newRow("hex") << "TestHex" << 2 << 0 << 4 << 0 << "";
        QTest::newRow("expert") << "TestExpert" << 2 << 1 << 7 << 0 << "";
        QTest::newRow("guru") << "TestGuru" << 2 << 2 << 7 << 0 << "";
        QTest::newRow("invisible") << "TestInvisible" << 2 << 3 << 7 << 0 << "";
        QTest::newRow("fixed float") << "TestFloatFixed" << 5 << 0 << 7 << 1 << "mm";
        QTest::newRow("scientific float") << "TestFloatScientific" << 5 << 0 << 7 << 2 << "s";
        QTest::newRow("boolean") << "TestBoolean" << 3 << 0 << 7 << 0 << "";
        QTest::newRow("command") << "TestCommand" << 4 << 0 << 7 << 0 << "";
        QTest::newRow("string") << "TestString" << 6 << 0 << 7 << 0 << "";
        QTest::newRow("register") << "TestRegister" << 7 << 0 << 7 << 0 << "";
        QTest::newRow("category") << "TestNested" << 8 << 0 << 7 << 0 << "";
        QTest::newRow("enumeration") << "TestEnumeration" << 9 << 0 << 7 << 0 << "";
        // ExposureTime's representation and notation are left unchecked; only its type, visibility
        // and unit are pinned.
        QTest::newRow("exposure") << "ExposureTime" << 5 << 0 << -1 << -1 << "us";
    }

    void records()
    {
        QFETCH(QString, feature);
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *f = camera.feature(feature.toUtf8(), camera.remote);
        QVERIFY(f);
        ZR_FEATURE_INFO info{};
        QCOMPARE(ZrFeatureGetInfo(camera.remote, f, &info), ZR_ERR_SUCCESS);
        QTEST(int(info.interfaceType), "type");
        QCOMPARE(QString(info.name), feature);
        // Only checked to be non-empty, since the display text is not fixed by the rows.
        QVERIFY(info.displayName[0]);
        QTEST(int(info.visibility), "visibility");
        // Fetched here rather than compared with QTEST because -1 must skip the comparison instead
        // of being compared.
        QFETCH(int, representation);
        if (representation >= 0)
            QCOMPARE(int(info.representation), representation);
        QFETCH(int, notation);
        if (notation >= 0)
            QCOMPARE(int(info.notation), notation);
        QTEST(QString(info.unit), "unit");
        char description[512] = {};
        // The description is only required to be readable into the buffer; its text is not
        // compared.
        QCOMPARE(ZrFeatureGetDescription(camera.remote, f, description, sizeof description),
                 ZR_ERR_SUCCESS);
        // The limits of 0 to 1000 in steps of 4 are the ones that the integer rows in values rely
        // on.
        if (feature == "TestInteger") {
            QCOMPARE(info.intMin, 0LL);
            QCOMPARE(info.intMax, 1000LL);
            QCOMPARE(info.intInc, 4LL);
        }
        // A maximum of 1000.0, no increment and a precision of 3 for the fixed-notation float.
        if (feature == "TestFloatFixed") {
            QCOMPARE(info.floatMax, 1000.0);
            QCOMPARE(info.floatInc, 0.0);
            QCOMPARE(info.precision, 3);
        }
    }

    void walk()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        QStringList names;
        QList<int> levels;
        QStringList roots;
        uint32_t index = 0;
        ZR_RESULT code;
        void *f = nullptr;
        // Indices are walked from 0 until the first failure. Every feature's record is collected
        // in walk order, so the lists below share their indices.
        while ((code = ZrFeatureGetByIndex(camera.remote, index, &f)) == ZR_ERR_SUCCESS) {
            ZR_FEATURE_INFO info{};
            QCOMPARE(ZrFeatureGetInfo(camera.remote, f, &info), ZR_ERR_SUCCESS);
            names << info.name;
            levels << info.level;
            roots << info.rootName;
            ++index;
        }
        // The walk must end with ZR_ERR_NO_DATA. Any other failure partway would end the loop
        // early and fail this check.
        QCOMPARE(code, ZR_ERR_NO_DATA);
        QCOMPARE(names.first(), QString("Root"));
        QCOMPARE(levels.first(), 0);
        // removeDuplicates returns how many entries it dropped, so 0 means each node was listed
        // once.
        QCOMPARE(names.removeDuplicates(), 0);
        QVERIFY(!names.contains("TestIntegerReg")); // private nodes are not listed
        // Must sit after Root, which holds index 0.
        const int nested = names.indexOf("TestNested");
        QVERIFY(nested > 0);
        // The nested chain appears as four entries in a row, each one level deeper than the one
        // before it.
        QCOMPARE(names.mid(nested, 4),
                 (QStringList{"TestNested", "TestNestedLevel2", "TestNestedLevel3",
                              "TestNestedInteger"}));
        QCOMPARE(levels.mid(nested, 4),
                 (QList<int>{levels[nested], levels[nested] + 1, levels[nested] + 2,
                             levels[nested] + 3}));
        const int control = names.indexOf("TestControl");
        // TestInteger sits one level below TestControl, so the walk places it inside that
        // category.
        QCOMPARE(levels[names.indexOf("TestInteger")], levels[control] + 1);
        // A nested node reports the main tree's root as its root name.
        QCOMPARE(roots[nested], QString("Root"));
        const int hidden = names.indexOf("TestHiddenRoot");
        // A second root comes after the main tree. It starts again at level 0, names itself as its
        // root, and is followed by its child at level 1.
        QVERIFY(hidden > nested);
        QCOMPARE(levels[hidden], 0);
        QCOMPARE(roots[hidden], QString("TestHiddenRoot"));
        QCOMPARE(names[hidden + 1], QString("TestHiddenFeature"));
        QCOMPARE(levels[hidden + 1], 1);
        QCOMPARE(roots[hidden + 1], QString("TestHiddenRoot"));
        // Pre-order: every node's level is at most one deeper than the node before it.
        for (int i = 1; i < levels.size(); ++i)
            QVERIFY2(levels[i] <= levels[i - 1] + 1, qPrintable(names[i]));
        // The same handle comes back by name.
        void *byName = camera.feature("TestNested", camera.remote);
        // The handle found by the walk's index equals the one looked up by name.
        QCOMPARE(ZrFeatureGetByIndex(camera.remote, nested, &f), ZR_ERR_SUCCESS);
        QCOMPARE(f, byName);
    }

    void enumeration()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *m = camera.remote;
        void *f = camera.feature("TestEnumeration", m);
        QStringList entries;
        char name[512];
        long long value = 0;
        uint32_t i = 0;
        // Entries are asked for by index until a call fails, each giving a name and an integer
        // value.
        while (ZrFeatureEnumSubFeatures(m, f, i, name, sizeof name, &value) == ZR_ERR_SUCCESS) {
            entries << QString("%1=%2").arg(name).arg(value);
            ++i;
        }
        // Delta, which values shows can be named but not chosen, is not among the listed entries.
        QCOMPARE(entries, (QStringList{"Alpha=10", "Beta=20", "Gamma=30"}));
        // The first index past the last listed entry gives ZR_ERR_NO_DATA. The value pointer may
        // be null when only the name is wanted.
        QCOMPARE(ZrFeatureEnumSubFeatures(m, f, 3, name, sizeof name, nullptr), ZR_ERR_NO_DATA);
        QCOMPARE(ZrFeatureEnumSubFeatures(m, f, 1, name, sizeof name, nullptr), ZR_ERR_SUCCESS);
        QCOMPARE(QString(name), QString("Beta"));
        // Setting by integer uses the entries' values, not their positions. 30 selects Gamma,
        // which is the third entry, so enumIndex becomes 2 below.
        QCOMPARE(ZrFeatureSetValueInt64Enum(m, f, 30, true), ZR_ERR_SUCCESS);
        ZR_FEATURE_INFO info{};
        QCOMPARE(ZrFeatureGetInfo(m, f, &info), ZR_ERR_SUCCESS);
        QCOMPARE(info.enumIndex, 2);
        QCOMPARE(ZrFeatureGetValueInt64Enum(m, f, &value, true, false), ZR_ERR_SUCCESS);
        QCOMPARE(value, 30LL);
        // 40 belongs to the entry that cannot be chosen, so it is refused with
        // ZR_ERR_ACCESS_DENIED rather than ZR_ERR_INVALID_VALUE.
        QCOMPARE(ZrFeatureSetValueInt64Enum(m, f, 40, false), ZR_ERR_ACCESS_DENIED); // Delta
        // 2 is a valid position but matches no entry's value; the values are 10, 20 and 30. It is
        // therefore rejected as an invalid value.
        QCOMPARE(ZrFeatureSetValueInt64Enum(m, f, 2, false), ZR_ERR_INVALID_VALUE);

        // PixelFormat holds the packed formats under their own names.
        void *pf = camera.feature("PixelFormat", m);
        QStringList formats;
        // The same index walk as above, collecting only the names.
        for (i = 0; ZrFeatureEnumSubFeatures(m, pf, i, name, sizeof name, &value) == ZR_ERR_SUCCESS;
             ++i)
            formats << name;
        QVERIFY(formats.contains("Mono8"));
        QVERIFY(formats.contains("Mono12Packed"));
    }

    void commands()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *m = camera.remote;
        // Each ends when the camera is done, long before its timeout; the one that takes
        // 2.5 s ends at its timeout.
        QElapsedTimer timer;
        timer.start();
        // The timeout of 10000 is far above the 2000 ms bound, so passing shows that the call
        // returns when the command completes rather than when it times out.
        QCOMPARE(ZrFeatureCommandExecute(m, camera.feature("TestCommand", m), 10000, 0),
                 ZR_ERR_SUCCESS);
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        timer.restart();
        QCOMPARE(ZrFeatureCommandExecute(m, camera.feature("TestCommandSlow", m), 10000, 0),
                 ZR_ERR_SUCCESS);
        // The slow command must take at least 400 ms, which shows that the call waits for
        // completion, yet it stays under 5000 ms, well before the timeout.
        QVERIFY2(timer.elapsed() >= 400 && timer.elapsed() < 5000,
                 qPrintable(QString::number(timer.elapsed())));
        timer.restart();
        // A timeout of 100 is passed, so the very slow command ends with ZR_ERR_TIMEOUT.
        QCOMPARE(ZrFeatureCommandExecute(m, camera.feature("TestCommandVerySlow", m), 100, 0),
                 ZR_ERR_TIMEOUT);
        // At least the 100 ms timeout, and under 2000 ms, so the call does not wait for the
        // command itself.
        QVERIFY2(timer.elapsed() >= 100 && timer.elapsed() < 2000,
                 qPrintable(QString::number(timer.elapsed())));
    }

    void invalidation_data()
    {
        QTest::addColumn<QString>("module");
        // The feature written in the module, and the value written to it.
        QTest::addColumn<QString>("written");
        QTest::addColumn<qlonglong>("value");
        // The feature whose invalidation callback is watched, and whether that callback must fire.
        QTest::addColumn<QString>("watched");
        QTest::addColumn<bool>("expected");
        QTest::newRow("selector") << "interface"
                                  << "DeviceSelector" << 1LL << "DeviceID" << true;
        QTest::newRow("locking feature") << "remote"
                                         << "TLParamsLocked" << 1LL << "Width" << true;
        QTest::newRow("a maximum's variable") << "remote"
                                              << "OffsetX" << 16LL << "Width" << true;
        QTest::newRow("unrelated") << "remote"
                                   << "TestInteger" << 8LL << "Width" << false;
    }

    void invalidation()
    {
        QFETCH(QString, module);
        QFETCH(QString, written);
        QFETCH(qlonglong, value);
        QFETCH(QString, watched);
        QFETCH(bool, expected);
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        // For the OffsetX row, Width is first set to 320 so that the offset write starts from a
        // known width. The row expects the write to invalidate Width, which the row name ties to
        // Width's maximum. The result of this setup write is not checked.
        if (written == "OffsetX")
            ZrFeatureSetValueInt64(camera.remote, camera.feature("Width", camera.remote), 320,
                                   false);
        // The selector row works on the interface's features and the others on the camera's.
        void *m = module == "interface" ? camera.interfaceHandle : camera.remote;
        void *w = camera.feature(watched.toUtf8(), m);
        Seen seen;
        // The Seen object is the callback's context, so it must outlive the registration. Here the
        // registration is removed before seen leaves scope.
        QCOMPARE(ZrFeatureRegisterInvalidateCB2(m, w, &seen, Seen::callback), ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureSetValueInt64(m, camera.feature(written.toUtf8(), m), value, false),
                 ZR_ERR_SUCCESS);
        // Waits up to 10 s when a callback is expected, returning as soon as it arrives. When none
        // is expected it waits only 200 ms, so each negative row costs about 200 ms.
        QCOMPARE(seen.waitFor(watched, expected ? 10000 : 200), expected);
        QCOMPARE(ZrFeatureUnRegisterInvalidateCB(m, w), ZR_ERR_SUCCESS);
        // Cleared so that the name received from the first write cannot satisfy the wait after
        // unregistering.
        seen.names.clear();
        // Writing 0 changes the value again, which would invalidate the watched feature once more
        // if the callback were still registered.
        QCOMPARE(ZrFeatureSetValueInt64(m, camera.feature(written.toUtf8(), m), 0, false),
                 ZR_ERR_SUCCESS);
        QVERIFY(!seen.waitFor(watched, 200)); // none after unregistering
    }

    // A selected address follows its selector: the callback names it, and the next read
    // gives the newly selected adapter's or camera's address, with no refresh between.
    void selectedAddresses_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("feature");
        QTest::addColumn<qlonglong>("first");
        // The address values expected with the selector at 0 and at 1, as raw integers.
        QTest::addColumn<qlonglong>("second");
        QTest::newRow("adapter MAC")
            << "system"
            << "InterfaceSelector"
            << "GevInterfaceMACAddress" << 0x001B2CFF0001LL << 0x001B2CFF0002LL;
        QTest::newRow("adapter address")
            << "system"
            << "InterfaceSelector"
            << "GevInterfaceDefaultIPAddress" << 0xC0A80301LL << 0xC0A80401LL;
        QTest::newRow("camera address") << "interface"
                                        << "DeviceSelector"
                                        << "GevDeviceIPAddress" << 0xC0A8030BLL << 0xC0A8030CLL;
        QTest::newRow("camera MAC")
            << "interface"
            << "DeviceSelector"
            << "GevDeviceMACAddress" << 0x001B2C000001LL << 0x001B2C000002LL;
    }

    void selectedAddresses()
    {
        QFETCH(QString, module);
        QFETCH(QString, selector);
        QFETCH(QString, feature);
        QFETCH(qlonglong, first);
        QFETCH(qlonglong, second);
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        // The adapter rows use the system module's interface selector, and the camera rows use the
        // interface module's device selector.
        void *m = module == "system" ? camera.system : camera.interfaceHandle;
        void *select = camera.feature(selector.toUtf8(), m);
        void *address = camera.feature(feature.toUtf8(), m);
        QVERIFY(select && address);
        // Selecting 0 first makes the first read deterministic, whatever the selector held before.
        QCOMPARE(ZrFeatureSetValueInt64(m, select, 0, false), ZR_ERR_SUCCESS);
        long long value = 0;
        QCOMPARE(ZrFeatureGetValueInt64(m, address, &value, false, false), ZR_ERR_SUCCESS);
        QCOMPARE(value, first);
        Seen seen;
        // The callback is registered before the selector changes so that the invalidation caused
        // by the change is seen.
        QCOMPARE(ZrFeatureRegisterInvalidateCB2(m, address, &seen, Seen::callback), ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureSetValueInt64(m, select, 1, false), ZR_ERR_SUCCESS);
        // The read comes only after the callback has arrived, with no refresh call in between.
        QVERIFY(seen.waitFor(feature, 10000));
        QCOMPARE(ZrFeatureGetValueInt64(m, address, &value, false, false), ZR_ERR_SUCCESS);
        QCOMPARE(value, second);
        QCOMPARE(ZrFeatureUnRegisterInvalidateCB(m, address), ZR_ERR_SUCCESS);
    }

    void callbacksPerOpener()
    {
        // Two openers of one system: one unregistering leaves the other's callback.
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *second = nullptr;
        QCOMPARE(ZrLibSystemOpen(systemIndex("GEV"), &second), ZR_ERR_SUCCESS);
        // The feature handles are looked up through the first opener but are also used with the
        // second system handle below. The registration on second succeeds with them.
        void *selector = camera.feature("InterfaceSelector", camera.system);
        void *id = camera.feature("InterfaceID", camera.system);
        QVERIFY(selector && id);
        Seen first, other;
        QCOMPARE(ZrFeatureRegisterInvalidateCB2(camera.system, id, &first, Seen::callback),
                 ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureRegisterInvalidateCB2(second, id, &other, Seen::callback),
                 ZR_ERR_SUCCESS);
        // Only the first opener's registration is removed. The write below goes through the second
        // opener so that its callback can fire.
        QCOMPARE(ZrFeatureUnRegisterInvalidateCB(camera.system, id), ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureSetValueInt64(second, selector, 0, false), ZR_ERR_SUCCESS);
        QVERIFY(other.waitFor("InterfaceID", 10000));
        // A short 100 ms wait is enough here, because the other callback has already come through.
        QVERIFY(!first.waitFor("InterfaceID", 100));
    }

    void callbacksPerContext()
    {
        // Two owners on one module handle (two cameras' feature managers on one interface):
        // the first one unregistering by its context leaves the second one's callback.
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *m = camera.interfaceHandle;
        void *selector = camera.feature("DeviceSelector", m);
        void *id = camera.feature("DeviceID", m);
        QVERIFY(selector && id);
        Seen first, second;
        QCOMPARE(ZrFeatureRegisterInvalidateCB2(m, id, &first, Seen::callback), ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureRegisterInvalidateCB2(m, id, &second, Seen::callback), ZR_ERR_SUCCESS);
        // Unregistering by context removes only the registration made with &first, so &second
        // stays registered.
        QCOMPARE(ZrFeatureUnRegisterInvalidateCB2(m, id, &first), ZR_ERR_SUCCESS);
        // A second removal with the same context finds nothing and gives ZR_ERR_NO_DATA.
        QCOMPARE(ZrFeatureUnRegisterInvalidateCB2(m, id, &first), ZR_ERR_NO_DATA);
        QCOMPARE(ZrFeatureSetValueInt64(m, selector, 1, false), ZR_ERR_SUCCESS);
        QVERIFY(second.waitFor("DeviceID", 10000));
        QVERIFY(!first.waitFor("DeviceID", 100));
        // The remaining registration is removed before the Seen objects leave scope.
        QCOMPARE(ZrFeatureUnRegisterInvalidateCB2(m, id, &second), ZR_ERR_SUCCESS);
    }

    void memoryAndRegisters()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *width = camera.feature("Width", camera.remote);
        // Width is set to 320 so that the raw register read below has a known value.
        QCOMPARE(ZrFeatureSetValueInt64(camera.remote, width, 320, false), ZR_ERR_SUCCESS);
        // The device handle reaches the camera's registers (Width lives at 0x20008).
        for (void *module : {camera.device, camera.remote}) {
            unsigned char bytes[4] = {};
            unsigned long length = sizeof bytes;
            // Both the device handle and the remote handle accept a raw read at the same address.
            QCOMPARE(ZrDeviceRead(module, 0x20008, bytes, &length), ZR_ERR_SUCCESS);
            QCOMPARE(length, 4ul);
            // Either byte order is accepted. For 320, which is 0x140, the big-endian bytes are 00
            // 00 01 40 and the little-endian bytes are 40 01 00 00.
            const uint32_t big = (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
            const uint32_t little =
                (bytes[3] << 24) | (bytes[2] << 16) | (bytes[1] << 8) | bytes[0];
            QVERIFY(big == 320 || little == 320);
        }
        // A register feature looked up on the remote device, written through the device.
        void *reg = camera.feature("TestRegister", camera.remote);
        // Three bytes written through the register feature at offset 5 are read back directly from
        // 0x50500 at bytes 5 to 7, so that address is where this register's data is read back.
        const unsigned char patch[3] = {1, 2, 3};
        unsigned long length = sizeof patch;
        // The register feature is looked up on the remote module but is written through the device
        // handle.
        QCOMPARE(ZrRegisterDeviceWrite(camera.device, reg, patch, &length, true, 5),
                 ZR_ERR_SUCCESS);
        unsigned char back[16] = {};
        length = sizeof back;
        QCOMPARE(ZrDeviceRead(camera.device, 0x50500, back, &length), ZR_ERR_SUCCESS);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(back) + 5, 3), QByteArray("\x01\x02\x03", 3));
        // Four bytes at offset 14 would end at byte 18, and this write is refused with
        // ZR_ERR_INVALID_PARAMETER. The one at offset 5 ended at byte 8 and succeeded.
        length = 4;
        QCOMPARE(ZrRegisterDeviceWrite(camera.device, reg, patch, &length, true, 14),
                 ZR_ERR_INVALID_PARAMETER);
        // A foreign feature handle: a feature of another module is refused.
        QCOMPARE(ZrRegisterDeviceWrite(camera.system, reg, patch, &length, true, 0),
                 ZR_ERR_INVALID_HANDLE);
    }

    void genTLModules_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("feature");
        // An empty value means the feature's text is only required to be readable, not compared.
        QTest::addColumn<QString>("value");
        QTest::newRow("system type") << "system"
                                     << "TLType"
                                     << "GEV";
        QTest::newRow("system vendor") << "system"
                                       << "TLVendorName"
                                       << "";
        QTest::newRow("interface id") << "interface"
                                      << "InterfaceID"
                                      << "SIM-GEV-IF0";
        QTest::newRow("device id") << "device"
                                   << "DeviceID"
                                   << "SIM-GEV-0001";
        QTest::newRow("camera vendor") << "remote"
                                       << "DeviceVendorName"
                                       << "Korvane";
    }

    void genTLModules()
    {
        QFETCH(QString, module);
        QFETCH(QString, feature);
        QFETCH(QString, value);
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        // The handle is chosen from the row's module name, and any name other than the first three
        // falls through to the camera's remote module.
        void *m = module == "system" ? camera.system
            : module == "interface"  ? camera.interfaceHandle
            : module == "device"     ? camera.device
                                     : camera.remote;
        void *f = camera.feature(feature.toUtf8(), m);
        QVERIFY(f);
        char text[512] = {};
        QCOMPARE(ZrFeatureGetValueString(m, f, text, sizeof text, false, false), ZR_ERR_SUCCESS);
        if (!value.isEmpty())
            QCOMPARE(QString(text), value);
        void *root = nullptr;
        // Each of the four modules has a feature at index 0 of its walk.
        QCOMPARE(ZrFeatureGetByIndex(m, 0, &root), ZR_ERR_SUCCESS);
    }

    void staleAfterClose()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *width = camera.feature("Width", camera.remote);
        QVERIFY(width);
        // Closing the library invalidates every handle taken from it. Each call below answers
        // ZR_ERR_INVALID_HANDLE without touching the old objects.
        QCOMPARE(ZrLibClose(), ZR_ERR_SUCCESS);
        long long value = 0;
        ZR_TL_INFO tl{};
        uint32_t count = 0;
        QCOMPARE(ZrSystemGetInfo(camera.system, &tl), ZR_ERR_INVALID_HANDLE);
        QCOMPARE(ZrInterfaceGetNumDevices(camera.interfaceHandle, &count), ZR_ERR_INVALID_HANDLE);
        QCOMPARE(ZrFeatureGetValueInt64(camera.remote, width, &value, false, false),
                 ZR_ERR_INVALID_HANDLE);
        QCOMPARE(ZrDeviceClose(camera.device), ZR_ERR_INVALID_HANDLE);
        QCOMPARE(ZrSystemClose(camera.system), ZR_ERR_INVALID_HANDLE);
        // A pointer that the SDK never handed out is answered with ZR_ERR_INVALID_HANDLE like a
        // closed one.
        void *garbage = reinterpret_cast<void *>(0x1234);
        QCOMPARE(ZrFeatureGetValueInt64(garbage, garbage, &value, false, false),
                 ZR_ERR_INVALID_HANDLE);
        // After a reload the old handles stay stale and new ones differ.
        QCOMPARE(ZrLibInit(SimProducers::folder().constData(), "", "", ""), ZR_ERR_SUCCESS);
        SimCamera again(SimCamera::OnOpenSdk);
        QCOMPARE(again.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        // The new handles differ from the old ones, so an old value cannot come to point at a new
        // object after a reload.
        QVERIFY(again.remote != camera.remote && again.system != camera.system);
        QCOMPARE(ZrFeatureGetValueInt64(camera.remote, width, &value, false, false),
                 ZR_ERR_INVALID_HANDLE);
        // An old feature handle stays invalid even when paired with a valid new module handle, so
        // feature handles must be looked up again after a reload.
        QCOMPARE(ZrFeatureGetValueInt64(again.remote, width, &value, false, false),
                 ZR_ERR_INVALID_HANDLE);
    }

    void refresh()
    {
        SimCamera camera(SimCamera::OnOpenSdk);
        QCOMPARE(camera.open("GEV", "SIM-GEV-0001"), ZR_ERR_SUCCESS);
        void *width = camera.feature("Width", camera.remote);
        // A refresh of the remote module's feature list keeps earlier feature handles valid.
        QCOMPARE(ZrFeatureListRefresh(camera.remote), ZR_ERR_SUCCESS);
        long long value = 0;
        QCOMPARE(ZrFeatureGetValueInt64(camera.remote, width, &value, false, false),
                 ZR_ERR_SUCCESS);
        // Looking the feature up again after the refresh gives the same handle as before.
        QCOMPARE(camera.feature("Width", camera.remote), width);
    }
};

LUMIVEX_TEST_MAIN(TestSdkCameras)
#include "tst_sdk_cameras.moc"
