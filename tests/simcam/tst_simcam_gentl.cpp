// The simulated producers driven through their GenTL C interface: listing,
// opening, error codes, ports and documents, and the control interface.
#include "simcamtest.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace SimcamTest;

// The <Max> of a Float node in a GenICam document.
QByteArray floatMax(const QByteArray &xml, const QByteArray &feature)
{
    // Searching for the opening tag with the closing quote makes the name match exactly. For
    // example, "AcquisitionFrameRate" does not match a node named "AcquisitionFrameRateAbs". If no
    // node matches, at is -1 and node stays empty.
    const qsizetype at = xml.indexOf("<Float Name=\"" + feature + "\"");
    // The node is cut from its opening tag up to its first "</Float>". The <Max> search below then
    // stays inside this one node, and cannot reach into a later Float.
    const QByteArray node = at < 0 ? QByteArray() : xml.mid(at, xml.indexOf("</Float>", at) - at);
    // A missing "<Max>" gives -1, so from becomes 4. The check below turns that case into an empty
    // result instead of a slice from the wrong place.
    const qsizetype from = node.indexOf("<Max>") + 5;
    // For a node holding "<Max>5000</Max>", from points just past the tag, and the slice runs up
    // to "</Max>". That gives "5000" as raw text, not as a number.
    return from < 5 ? QByteArray() : node.mid(from, node.indexOf("</Max>", from) - from);
}

// The entry points of the GenTL versions: every one before 1.5, the multi-part buffer
// queries 1.5 added, and what 1.6 added. A producer of a version exports all of its own
// and the earlier ones; a consumer of that version resolves them all.
struct Introduced {
    // Minor is the GenTL 1.x minor version that added the function. Zero marks the functions every
    // version before 1.5 already has.
    uint32_t minor;
    const char *function;
};
// The exportsItsVersion check compares minor <= reported minor. So a 1.5 producer must export the
// 0 and 5 rows, and a 1.6 producer must export all of them.
const Introduced kEntryPoints[] = {
    {0, "GCGetInfo"},
    {0, "GCGetLastError"},
    {0, "GCInitLib"},
    {0, "GCCloseLib"},
    {0, "GCReadPort"},
    {0, "GCReadPortStacked"},
    {0, "GCWritePort"},
    {0, "GCWritePortStacked"},
    {0, "GCGetPortURL"},
    {0, "GCGetPortInfo"},
    {0, "GCGetNumPortURLs"},
    {0, "GCGetPortURLInfo"},
    {0, "GCRegisterEvent"},
    {0, "GCUnregisterEvent"},
    {0, "EventGetData"},
    {0, "EventGetDataInfo"},
    {0, "EventGetInfo"},
    {0, "EventFlush"},
    {0, "EventKill"},
    {0, "TLOpen"},
    {0, "TLClose"},
    {0, "TLGetInfo"},
    {0, "TLGetNumInterfaces"},
    {0, "TLGetInterfaceID"},
    {0, "TLGetInterfaceInfo"},
    {0, "TLOpenInterface"},
    {0, "TLUpdateInterfaceList"},
    {0, "IFClose"},
    {0, "IFGetInfo"},
    {0, "IFGetNumDevices"},
    {0, "IFGetDeviceID"},
    {0, "IFUpdateDeviceList"},
    {0, "IFGetDeviceInfo"},
    {0, "IFOpenDevice"},
    {0, "IFGetParentTL"},
    {0, "DevGetPort"},
    {0, "DevGetNumDataStreams"},
    {0, "DevGetDataStreamID"},
    {0, "DevOpenDataStream"},
    {0, "DevGetInfo"},
    {0, "DevClose"},
    {0, "DevGetParentIF"},
    {0, "DSAnnounceBuffer"},
    {0, "DSAllocAndAnnounceBuffer"},
    {0, "DSFlushQueue"},
    {0, "DSStartAcquisition"},
    {0, "DSStopAcquisition"},
    {0, "DSGetInfo"},
    {0, "DSGetBufferID"},
    {0, "DSClose"},
    {0, "DSRevokeBuffer"},
    {0, "DSQueueBuffer"},
    {0, "DSGetBufferInfo"},
    {0, "DSGetBufferChunkData"},
    {0, "DSGetParentDev"},
    {5, "DSGetNumBufferParts"},
    {5, "DSGetBufferPartInfo"},
    {6, "DSAnnounceCompositeBuffer"},
    {6, "DSGetBufferInfoStacked"},
    {6, "DSGetBufferPartInfoStacked"},
    {6, "DSGetNumFlows"},
    {6, "DSGetFlowInfo"},
    {6, "DSGetNumBufferSegments"},
    {6, "DSGetBufferSegmentInfo"},
};

// Each private slot is a Qt Test function, and a slot ending in _data supplies its rows. Qt calls
// init before every test function, so each test starts from freshly reset producers.
class TestSimcamGentl : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The reset clears state earlier tests left behind, such as added devices, injected
        // faults, latencies and changed access status. An empty text means it succeeded.
        const QString error = resetProducers();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Each producer file exports every entry point of the GenTL version it reports.
    void exportsItsVersion_data()
    {
        QTest::addColumn<QString>("file");
        // All producer files are taken from the folder that holds the built GEV producer. Every
        // .cti found there becomes one row, sorted by name.
        const QDir folder = QFileInfo(Producer::builtPath(QStringLiteral("GEV"))).dir();
        const QStringList files =
            folder.entryList({QStringLiteral("*.cti")}, QDir::Files, QDir::Name);
        // At least three files are expected, one for each of the transport layers the other tests
        // use.
        QVERIFY(files.size() >= 3);
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << folder.filePath(file);
    }

    void exportsItsVersion()
    {
        QFETCH(QString, file);
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and not
        // mid-test. RTLD_LOCAL keeps one producer's exported GenTL names from resolving lookups in
        // another producer.
        void *library = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, dlerror());
        // GCGetInfo is read through dlsym, not through the shared Producer wrapper. That way, this
        // file's exports are what gets checked.
        auto info = reinterpret_cast<PGCGetInfo>(dlsym(library, "GCGetInfo"));
        QVERIFY(info);
        uint32_t major = 0, minor = 0;
        // The size is in-out: the call may overwrite it with the bytes it wrote. It is therefore
        // reset before each query.
        size_t size = sizeof major;
        int32_t type = 0;
        QCOMPARE(info(TL_INFO_GENTL_VER_MAJOR, &type, &major, &size), GC_ERR_SUCCESS);
        size = sizeof minor;
        QCOMPARE(info(TL_INFO_GENTL_VER_MINOR, &type, &minor, &size), GC_ERR_SUCCESS);
        QCOMPARE(major, 1u);
        // Every producer must report at least 1.5, the first version with multi-part buffer
        // queries in kEntryPoints.
        QVERIFY(minor >= 5);
        QStringList missing;
        // Names introduced after the reported minor version are not required. Every missing
        // required name is collected first, so one failure lists them all.
        for (const Introduced &entry : kEntryPoints)
            if (entry.minor <= minor && !dlsym(library, entry.function))
                missing << QLatin1String(entry.function);
        QVERIFY2(
            missing.isEmpty(),
            qPrintable(QStringLiteral("GenTL 1.%1 without %2").arg(minor).arg(missing.join(", "))));
        // Left loaded: a producer's threads must never run unmapped code.
    }

    void listing_data()
    {
        QTest::addColumn<QString>("tl");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QList<int>>("devicesBeforeUpdate");
        QTest::addColumn<QList<int>>("devicesAfterUpdate");
        // Camera statuses are flattened across interfaces in listing order. For GEV, the fourth
        // value is the first camera on SIM-GEV-IF1, the read-only one (2).
        QTest::addColumn<QList<int>>("accessStatus"); // of each camera in listing order
        QTest::newRow("GigE Vision: two interfaces, one read-only camera")
            << "GEV" << QStringList{"SIM-GEV-IF0", "SIM-GEV-IF1"} << QList<int>{3, 3}
            << QList<int>{3, 3} << QList<int>{1, 1, 1, 2, 1, 1};
        QTest::newRow("USB3 Vision: five cameras")
            << "U3V" << QStringList{"SIM-U3V-IF0"} << QList<int>{5} << QList<int>{5}
            << QList<int>{1, 1, 1, 1, 1};
        // On Camera Link, each port lists nothing until IFUpdateDeviceList probes it. The counts
        // therefore go from 0 to 1, and the changed flag must be set.
        QTest::newRow("Camera Link: a port's camera is found only by probing it")
            << "CL" << QStringList{"SIM-CL-PORT0", "SIM-CL-PORT1"} << QList<int>{0, 0}
            << QList<int>{1, 1} << QList<int>{1, 1};
    }

    void listing()
    {
        QFETCH(QString, tl);
        QFETCH(QStringList, interfaces);
        QFETCH(QList<int>, devicesBeforeUpdate);
        QFETCH(QList<int>, devicesAfterUpdate);
        QFETCH(QList<int>, accessStatus);
        Producer &p = Producer::get(tl);
        QList<int> listedStatus;

        // The type is known before the library is initialised.
        QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                     return p.GCGetInfo(TL_INFO_TLTYPE, t, b, s);
                 }),
                 tl);

        // The Session stands for an initialised library with one open system. errorCodes shows
        // that GCInitLib and TLOpen both report the resource in use once a Session exists.
        Session session(p);
        QCOMPARE(session.status, GC_ERR_SUCCESS);
        QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                     return p.TLGetInfo(session.tl, TL_INFO_TLTYPE, t, b, s);
                 }),
                 tl);
        // The system's path must be the file the Producer loaded, and its name must be the last
        // path component of that file.
        QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                     return p.TLGetInfo(session.tl, TL_INFO_PATHNAME, t, b, s);
                 }),
                 p.path);
        QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                     return p.TLGetInfo(session.tl, TL_INFO_NAME, t, b, s);
                 }),
                 p.path.section(QLatin1Char('/'), -1));

        uint32_t count = 0;
        QCOMPARE(p.TLGetNumInterfaces(session.tl, &count), GC_ERR_SUCCESS);
        QCOMPARE(int(count), interfaces.size());
        for (int i = 0; i < interfaces.size(); ++i) {
            // The buffer is large enough for any ID the simulation uses. The size is in-out, and
            // afterwards it holds the bytes written.
            char id[512];
            size_t size = sizeof id;
            QCOMPARE(p.TLGetInterfaceID(session.tl, uint32_t(i), id, &size), GC_ERR_SUCCESS);
            QCOMPARE(QString::fromUtf8(id), interfaces[i]);
            // The returned size counts the terminating NUL. For "SIM-GEV-IF0" that is 11 + 1 = 12.
            QCOMPARE(size, strlen(id) + 1);
            H iface = session.interface(interfaces[i]);
            QVERIFY(iface);
            // 99 is a sentinel: if the call did not write the count, the comparison with the
            // expected row value fails.
            uint32_t devices = 99;
            QCOMPARE(p.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
            QCOMPARE(int(devices), devicesBeforeUpdate[i]);
            uint8_t changed = 0;
            QCOMPARE(p.IFUpdateDeviceList(iface, &changed, 1000), GC_ERR_SUCCESS);
            QCOMPARE(p.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
            QCOMPARE(int(devices), devicesAfterUpdate[i]);
            // The changed flag must be set exactly when the update altered the count. It is false
            // for GEV and U3V, where the lists are already known, and true for Camera Link.
            QCOMPARE(bool(changed), devicesBeforeUpdate[i] != devicesAfterUpdate[i]);
            // Only the updated list is walked, so on Camera Link the probed camera is included.
            for (uint32_t d = 0; d < devices; ++d) {
                const QString deviceId = session.deviceIdAt(iface, d);
                // Each listed camera must report the same fixed vendor text, and the same
                // transport-layer type as its producer.
                QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                             // toUtf8 makes a temporary that lasts until the end of the full call.
                             // Its constData pointer is therefore valid for the whole
                             // IFGetDeviceInfo call.
                             return p.IFGetDeviceInfo(iface, deviceId.toUtf8().constData(),
                                                      DEVICE_INFO_VENDOR, t, b, s);
                         }),
                         QStringLiteral("Korvane"));
                QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                             return p.IFGetDeviceInfo(iface, deviceId.toUtf8().constData(),
                                                      DEVICE_INFO_TLTYPE, t, b, s);
                         }),
                         tl);
                int32_t status = 0;
                size_t statusSize = sizeof status;
                int32_t type = 0;
                QCOMPARE(p.IFGetDeviceInfo(iface, deviceId.toUtf8().constData(),
                                           DEVICE_INFO_ACCESS_STATUS, &type, &status, &statusSize),
                         GC_ERR_SUCCESS);
                // Statuses are gathered across all interfaces and compared once at the end. A
                // single failure then shows the whole sequence.
                listedStatus << status;
            }
        }
        QCOMPARE(listedStatus, accessStatus);
    }

    void errorCodes()
    {
        Producer &p = Producer::get(QStringLiteral("GEV"));
        H tl = nullptr;
        // Without GCInitLib, even opening the system is refused. tl is left untouched and is
        // reused later as a scratch output.
        QCOMPARE(p.TLOpen(&tl), GC_ERR_NOT_INITIALIZED);
        {
            Session session(p);
            // A second GCInitLib, or a second TLOpen while one is open, is refused rather than
            // counted.
            QCOMPARE(p.GCInitLib(), GC_ERR_RESOURCE_IN_USE);
            H second = nullptr;
            QCOMPARE(p.TLOpen(&second), GC_ERR_RESOURCE_IN_USE);

            // A text that does not fit: the needed size comes back.
            char small[4];
            size_t size = sizeof small;
            // Four bytes cannot hold "SIM-GEV-IF0". The call fails but still writes back the
            // needed size, 12.
            QCOMPARE(p.TLGetInterfaceID(session.tl, 0, small, &size), GC_ERR_BUFFER_TOO_SMALL);
            QCOMPARE(size, strlen("SIM-GEV-IF0") + 1);
            size = 0;
            // A null buffer is a size query: it succeeds and reports the same 12 bytes.
            QCOMPARE(p.TLGetInterfaceID(session.tl, 0, nullptr, &size), GC_ERR_SUCCESS);
            QCOMPARE(size, strlen("SIM-GEV-IF0") + 1);

            char id[64];
            size = sizeof id;
            // GEV has interfaces 0 and 1 only, so index 2 is invalid.
            QCOMPARE(p.TLGetInterfaceID(session.tl, 2, id, &size), GC_ERR_INVALID_INDEX);
            int32_t last = 0;
            char text[256];
            size_t textSize = sizeof text;
            // The last error keeps both the code and a text that begins with the name of the
            // failing function.
            QCOMPARE(p.GCGetLastError(&last, text, &textSize), GC_ERR_SUCCESS);
            QCOMPARE(last, GC_ERR_INVALID_INDEX);
            QVERIFY(QString::fromUtf8(text).startsWith(QLatin1String("TLGetInterfaceID")));

            H iface = session.interface(QStringLiteral("SIM-GEV-IF0"));
            // An interface the session already holds cannot be opened a second time. An unknown ID
            // is reported as invalid, not as a generic error.
            QCOMPARE(p.TLOpenInterface(session.tl, "SIM-GEV-IF0", &tl), GC_ERR_RESOURCE_IN_USE);
            QCOMPARE(p.TLOpenInterface(session.tl, "NO-SUCH-IF", &tl), GC_ERR_INVALID_ID);
            H device = nullptr;
            QCOMPARE(p.IFOpenDevice(iface, "NO-SUCH-CAMERA", DEVICE_ACCESS_CONTROL, &device),
                     GC_ERR_INVALID_ID);

            // Handles that are not the producer's, or no longer are.
            int foreign = 0;
            uint32_t count = 0;
            // A pointer to a local int is not a handle the producer gave out, so it is rejected
            // without being used.
            QCOMPARE(p.TLGetNumInterfaces(&foreign, &count), GC_ERR_INVALID_HANDLE);
            // Handles are checked for their kind: a valid system handle passed as an interface is
            // rejected too.
            QCOMPARE(p.IFGetNumDevices(session.tl, &count),
                     GC_ERR_INVALID_HANDLE); // a system is no interface
            QCOMPARE(p.IFClose(iface), GC_ERR_SUCCESS);
            // Once an interface is closed, its old handle is refused like a foreign one.
            QCOMPARE(p.IFGetNumDevices(iface, &count), GC_ERR_INVALID_HANDLE);
            // The session's record of open interfaces is emptied to match the IFClose just done by
            // hand.
            session.interfaces.clear();
            QCOMPARE(p.TLClose(session.tl), GC_ERR_SUCCESS);
            // A closed system handle is refused as well. The session's own close then runs at the
            // end of this block.
            QCOMPARE(p.TLGetNumInterfaces(session.tl, &count), GC_ERR_INVALID_HANDLE);
        }
        // After GCCloseLib every call but the library's own is refused.
        uint32_t count = 0;
        // Leaving the block ends the Session. The library refuses the call as not initialised
        // before it ever looks at the stale handle.
        QCOMPARE(p.TLGetNumInterfaces(tl, &count), GC_ERR_NOT_INITIALIZED);
    }

    void openAndAccess()
    {
        Producer &p = Producer::get(QStringLiteral("GEV"));
        Session session(p);
        const QString ifaceId = QStringLiteral("SIM-GEV-IF0");
        H device = nullptr;
        QCOMPARE(
            session.open(ifaceId, QStringLiteral("SIM-GEV-0001"), DEVICE_ACCESS_CONTROL, &device),
            GC_ERR_SUCCESS);
        H iface = session.interface(ifaceId);
        // The status starts at -1, and the call's result is ignored. A failed query therefore
        // shows up as -1 in the comparisons.
        auto status = [&](const char *id) {
            int32_t value = -1;
            size_t size = sizeof value;
            int32_t type;
            p.IFGetDeviceInfo(iface, id, DEVICE_INFO_ACCESS_STATUS, &type, &value, &size);
            return value;
        };
        QCOMPARE(status("SIM-GEV-0001"), 5); // open read/write here
        H again = nullptr;
        // A camera already open for control on this interface cannot be opened again.
        QCOMPARE(p.IFOpenDevice(iface, "SIM-GEV-0001", DEVICE_ACCESS_CONTROL, &again),
                 GC_ERR_RESOURCE_IN_USE);
        H parent = nullptr;
        QCOMPARE(p.DevGetParentIF(device, &parent), GC_ERR_SUCCESS);
        // The device's parent must be the very handle the session opened the interface with.
        QCOMPARE(parent, iface);
        uint32_t streams = 0;
        QCOMPARE(p.DevGetNumDataStreams(device, &streams), GC_ERR_SUCCESS);
        QCOMPARE(streams, 1u);
        QCOMPARE(p.DevClose(device), GC_ERR_SUCCESS);
        // After DevClose, the listed status returns to 1, the value the listing test expects for a
        // free camera.
        QCOMPARE(status("SIM-GEV-0001"), 1);

        // Read-only: no stream, the camera refuses writes.
        QCOMPARE(p.IFOpenDevice(iface, "SIM-GEV-0002", DEVICE_ACCESS_READONLY, &device),
                 GC_ERR_SUCCESS);
        // An open read-only camera reports 6, not the 5 of a control open.
        QCOMPARE(status("SIM-GEV-0002"), 6);
        QCOMPARE(p.DevGetNumDataStreams(device, &streams), GC_ERR_SUCCESS);
        QCOMPARE(streams, 0u);
        // The remote port is reached through the session helper, given the device handle.
        H remote = session.remotePort(device);
        // writable starts at 1, so only an actual write of 0 by the producer passes.
        uint8_t writable = 1;
        size_t size = 1;
        int32_t type;
        QCOMPARE(p.GCGetPortInfo(remote, PORT_INFO_ACCESS_WRITE, &type, &writable, &size),
                 GC_ERR_SUCCESS);
        QCOMPARE(writable, uint8_t(0));
        uint32_t value = 0;
        size = sizeof value;
        // A write on a read-only open is denied, while a read of the same address still works.
        QCOMPARE(p.GCWritePort(remote, 0x20008, &value, &size), GC_ERR_ACCESS_DENIED);
        QCOMPARE(p.GCReadPort(remote, 0x20008, &value, &size), GC_ERR_SUCCESS);
        // An address far outside the camera's register map is reported as invalid, not as an I/O
        // fault.
        QCOMPARE(p.GCReadPort(remote, 0x7FFFFFF0, &value, &size), GC_ERR_INVALID_ADDRESS);
    }

    void accessStatus_data()
    {
        // status and reachable are what the camera is set to before the session opens. The other
        // three columns are the expected listed status and the results of a control open and a
        // read-only open.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("controlOpen");
        QTest::addColumn<int>("readOnlyOpen");
        QTest::newRow("read-only camera")
            << 2 << true << 2 << int(GC_ERR_ACCESS_DENIED) << int(GC_ERR_SUCCESS);
        QTest::newRow("no access")
            << 3 << true << 3 << int(GC_ERR_ACCESS_DENIED) << int(GC_ERR_ACCESS_DENIED);
        QTest::newRow("busy elsewhere")
            << 4 << true << 4 << int(GC_ERR_ACCESS_DENIED) << int(GC_ERR_ACCESS_DENIED);
        // A camera that cannot be reached lists as 3 whatever status it was set to, and both opens
        // fail with an I/O error instead of access denied.
        QTest::newRow("unreachable") << 1 << false << 3 << int(GC_ERR_IO) << int(GC_ERR_IO);
    }

    void accessStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, reachable);
        QFETCH(int, listed);
        QFETCH(int, controlOpen);
        QFETCH(int, readOnlyOpen);
        Producer &p = Producer::get(QStringLiteral("U3V"));
        // The camera is configured before the Session exists, so the first list update below sees
        // it.
        QCOMPARE(p.setAccessStatus("SIM-U3V-0001", status), GC_ERR_SUCCESS);
        QCOMPARE(p.setReachable("SIM-U3V-0001", reachable), GC_ERR_SUCCESS);
        Session session(p);
        H iface = session.interface(QStringLiteral("SIM-U3V-IF0"));
        // A null changed pointer is accepted when the caller does not need the flag.
        QCOMPARE(p.IFUpdateDeviceList(iface, nullptr, 1000), GC_ERR_SUCCESS);
        int32_t value = -1, type;
        size_t size = sizeof value;
        QCOMPARE(p.IFGetDeviceInfo(iface, "SIM-U3V-0001", DEVICE_INFO_ACCESS_STATUS, &type, &value,
                                   &size),
                 GC_ERR_SUCCESS);
        QCOMPARE(value, listed);
        H device = nullptr;
        QCOMPARE(p.IFOpenDevice(iface, "SIM-U3V-0001", DEVICE_ACCESS_CONTROL, &device),
                 controlOpen);
        // The read-only attempt runs even after a refused control open. For the read-only camera
        // row, that shows control is denied while read-only succeeds.
        const int32_t ro = p.IFOpenDevice(iface, "SIM-U3V-0001", DEVICE_ACCESS_READONLY, &device);
        QCOMPARE(ro, readOnlyOpen);
    }

    void hotPlugAndLoss()
    {
        Producer &p = Producer::get(QStringLiteral("GEV"));
        Session session(p);
        H iface = session.interface(QStringLiteral("SIM-GEV-IF0"));
        // The new camera exists in the simulation at once, but the interface keeps its old list
        // until the next update.
        QCOMPARE(p.addDevice("SIM-GEV-IF0", "SIM-GEV-0100", "Plugged Camera", "P100"),
                 GC_ERR_SUCCESS);
        uint32_t count = 0;
        QCOMPARE(p.IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
        QCOMPARE(count, 3u); // not seen before the list is updated
        uint8_t changed = 0;
        QCOMPARE(p.IFUpdateDeviceList(iface, &changed, 1000), GC_ERR_SUCCESS);
        QVERIFY(changed);
        QCOMPARE(p.IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
        QCOMPARE(count, 4u);
        // The plugged camera is added after the three already listed, so it sits at index 3.
        QCOMPARE(session.deviceIdAt(iface, 3), QStringLiteral("SIM-GEV-0100"));

        H device = nullptr;
        QCOMPARE(p.IFOpenDevice(iface, "SIM-GEV-0100", DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_SUCCESS);
        H lostEvent = nullptr;
        // An EVENT_MODULE registration on the device handle is where the loss record arrives when
        // the camera goes away.
        QCOMPARE(p.GCRegisterEvent(device, EVENT_MODULE, &lostEvent), GC_ERR_SUCCESS);
        H remote = session.remotePort(device);
        char model[64] = {};
        size_t size = sizeof model;
        // The model text given to addDevice is readable from the remote port at this address.
        QCOMPARE(p.GCReadPort(remote, 0x10100, model, &size), GC_ERR_SUCCESS);
        QCOMPARE(QString::fromUtf8(model), QStringLiteral("Plugged Camera"));

        QCOMPARE(p.removeDevice("SIM-GEV-0100"), GC_ERR_SUCCESS);
        uint8_t record[600];
        size = sizeof record;
        QCOMPARE(p.EventGetData(lostEvent, record, &size, 1000), GC_ERR_SUCCESS);
        // The first 22 bytes become 44 hex characters. Characters 16 to 19 are bytes 8 and 9, read
        // big-endian, the same field deviceReset compares with SIMCAM_EVENT_DEVICE_LOST.
        QCOMPARE(
            QString::fromUtf8(QByteArray(reinterpret_cast<char *>(record), 22).toHex()).mid(16, 4),
            QStringLiteral("0001"));
        // The record's size as returned by EventGetData is passed back, so the info query parses
        // only the bytes received.
        QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                     return p.EventGetDataInfo(lostEvent, record, size, EVENT_DATA_ID, t, b, s);
                 }),
                 QStringLiteral("DeviceLost"));
        size = sizeof model;
        // The device handle stays open after the loss, but port traffic through it now fails with
        // an I/O error.
        QCOMPARE(p.GCReadPort(remote, 0x10100, model, &size), GC_ERR_IO);
        int32_t status = 0, type;
        size = sizeof status;
        QCOMPARE(p.DevGetInfo(device, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size),
                 GC_ERR_SUCCESS);
        // A lost, still-open camera reports 3, the value accessStatus_data lists for no access.
        QCOMPARE(status, 3);
        QCOMPARE(p.IFUpdateDeviceList(iface, &changed, 1000), GC_ERR_SUCCESS);
        QCOMPARE(p.IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
        // The next update drops the removed camera, bringing the count back to the three built-in
        // ones.
        QCOMPARE(count, 3u);
        // Closing a lost device still succeeds, so its handle can be released normally.
        QCOMPARE(p.DevClose(device), GC_ERR_SUCCESS);
    }

    // Changes the producer makes itself reach the feature-invalidate events of the
    // module whose node map shows them.
    void invalidations()
    {
        Producer &p = Producer::get(QStringLiteral("GEV"));
        Session session(p);
        H device = nullptr;
        QCOMPARE(session.open(QStringLiteral("SIM-GEV-IF0"), QStringLiteral("SIM-GEV-0001"),
                              DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_SUCCESS);
        H remote = session.remotePort(device);
        H iface = session.interface(QStringLiteral("SIM-GEV-IF0"));
        H remoteEvent = nullptr, ifaceEvent = nullptr;
        // One invalidate registration on the remote port and one on the interface cover both
        // modules. Each has its own queue.
        QCOMPARE(p.GCRegisterEvent(remote, EVENT_FEATURE_INVALIDATE, &remoteEvent), GC_ERR_SUCCESS);
        QCOMPARE(p.GCRegisterEvent(iface, EVENT_FEATURE_INVALIDATE, &ifaceEvent), GC_ERR_SUCCESS);
        // A second registration of the same event type on the same port is refused.
        QCOMPARE(p.GCRegisterEvent(remote, EVENT_FEATURE_INVALIDATE, &remoteEvent),
                 GC_ERR_RESOURCE_IN_USE);
        auto next = [&](H event, uint64_t timeout) {
            char data[256];
            size_t size = sizeof data;
            if (p.EventGetData(event, data, &size, timeout) != GC_ERR_SUCCESS)
                return QStringLiteral("<none>");
            return stringInfo([&](int32_t *t, void *b, size_t *s) {
                return p.EventGetDataInfo(event, data, size, EVENT_DATA_ID, t, b, s);
            });
        };
        QCOMPARE(p.invalidateFeature("SIM-GEV-0001", "TestInteger"), GC_ERR_SUCCESS);
        QCOMPARE(next(remoteEvent, 1000), QStringLiteral("TestInteger"));
        // The wait is longer than the one-second period, so at least one periodic temperature
        // invalidation is due.
        QCOMPARE(next(remoteEvent, 1500), QStringLiteral("DeviceTemperature")); // every second

        // The stream's lock is the camera's.
        H stream = nullptr;
        QCOMPARE(p.DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
        // Flushing drops the periodic events already queued, so the next event read must come from
        // the lock write.
        QCOMPARE(p.EventFlush(remoteEvent), GC_ERR_SUCCESS);
        uint32_t one = 1;
        size_t size = sizeof one;
        // The write goes to the stream's port, yet the invalidation arrives on the remote device's
        // event.
        QCOMPARE(p.GCWritePort(stream, 0x1050, &one, &size),
                 GC_ERR_SUCCESS); // TLParamsLocked of the stream
        QCOMPARE(next(remoteEvent, 1000), QStringLiteral("TLParamsLocked"));

        QCOMPARE(p.addDevice("SIM-GEV-IF0", "SIM-GEV-0200", "Late Camera", "L200"), GC_ERR_SUCCESS);
        // The late camera only changes the interface's selector range once the list is updated.
        // That update raises the interface event.
        QCOMPARE(p.IFUpdateDeviceList(iface, nullptr, 1000), GC_ERR_SUCCESS);
        QCOMPARE(next(ifaceEvent, 1000), QStringLiteral("DeviceSelector"));
        QCOMPARE(p.GCUnregisterEvent(remote, EVENT_FEATURE_INVALIDATE), GC_ERR_SUCCESS);
        // After unregistering, reading the old event fails immediately with a zero timeout, so
        // nothing more arrives on it.
        QCOMPARE(next(remoteEvent, 0), QStringLiteral("<none>"));
    }

    // DeviceReset answers first, then the camera is lost and comes back a few
    // seconds later.
    void deviceReset()
    {
        Producer &p = Producer::get(QStringLiteral("GEV"));
        Session session(p);
        H device = nullptr;
        QCOMPARE(session.open(QStringLiteral("SIM-GEV-IF0"), QStringLiteral("SIM-GEV-0002"),
                              DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_SUCCESS);
        H lost = nullptr;
        QCOMPARE(p.GCRegisterEvent(device, EVENT_MODULE, &lost), GC_ERR_SUCCESS);
        // The remote port of a GigE Vision camera takes register values in network byte order, so
        // the 1 sits in the last byte.
        const uint8_t one[4] = {0, 0, 0, 1}; // big-endian on GigE Vision
        size_t size = sizeof one;
        QCOMPARE(p.GCWritePort(session.remotePort(device), 0x10810, one, &size),
                 GC_ERR_SUCCESS); // DeviceReset
        uint8_t record[64];
        size = sizeof record;
        // The reset command answers before the loss, so the write above succeeds and the loss
        // record follows on the module event.
        QCOMPARE(p.EventGetData(lost, record, &size, 1000), GC_ERR_SUCCESS);
        // Bytes 8 and 9 hold the event ID, most significant byte first.
        QCOMPARE((record[8] << 8) | record[9], SIMCAM_EVENT_DEVICE_LOST);
        QCOMPARE(p.DevClose(device), GC_ERR_SUCCESS);
        H iface = session.interface(QStringLiteral("SIM-GEV-IF0"));
        // Each call updates the list before reading it, so it reflects the camera's current
        // presence.
        auto listed = [&] {
            p.IFUpdateDeviceList(iface, nullptr, 1000);
            uint32_t count = 0;
            p.IFGetNumDevices(iface, &count);
            QStringList ids;
            for (uint32_t i = 0; i < count; ++i)
                ids << session.deviceIdAt(iface, i);
            return ids;
        };
        // Right after the reset, the list lacks SIM-GEV-0002 while the other cameras remain.
        QCOMPARE(listed(), (QStringList{"SIM-GEV-0001", "SIM-GEV-0006"}));
        // The camera returns after a delay. QTRY repeats the listing for up to 5000 ms until it
        // matches, with the camera back in its old place.
        QTRY_COMPARE_WITH_TIMEOUT(listed(),
                                  (QStringList{"SIM-GEV-0001", "SIM-GEV-0002", "SIM-GEV-0006"}),
                                  5000);
        // The returned camera can be opened for control again.
        QCOMPARE(p.IFOpenDevice(iface, "SIM-GEV-0002", DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_SUCCESS);
    }

    void injectedFailures_data()
    {
        // skip counts the calls that pass before failures start, and count is how many fail. The
        // "always" row shows that -1 means without limit.
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("results");
        QTest::newRow("once") << 0 << 1 << QList<int>{GC_ERR_IO, GC_ERR_SUCCESS, GC_ERR_SUCCESS};
        QTest::newRow("always") << 0 << -1 << QList<int>{GC_ERR_IO, GC_ERR_IO, GC_ERR_IO};
        // One call passes, one fails, and later calls pass again, since the count of one is used
        // up.
        QTest::newRow("the second call only")
            << 1 << 1 << QList<int>{GC_ERR_SUCCESS, GC_ERR_IO, GC_ERR_SUCCESS};
    }

    void injectedFailures()
    {
        QFETCH(int, skip);
        QFETCH(int, count);
        QFETCH(QList<int>, results);
        Producer &p = Producer::get(QStringLiteral("CL"));
        Session session(p);
        H iface = session.interface(QStringLiteral("SIM-CL-PORT0"));
        QCOMPARE(p.failCall("IFUpdateDeviceList", GC_ERR_IO, skip, count), GC_ERR_SUCCESS);
        // Each expected result belongs to one successive call of the same function.
        for (int expected : results)
            QCOMPARE(p.IFUpdateDeviceList(iface, nullptr, 1000), expected);
        // Clearing the faults removes an unlimited one too, as the call after it shows.
        QCOMPARE(p.clearFaults(), GC_ERR_SUCCESS);
        QCOMPARE(p.IFUpdateDeviceList(iface, nullptr, 1000), GC_ERR_SUCCESS);
    }

    void latency()
    {
        Producer &p = Producer::get(QStringLiteral("CL"));
        Session session(p);
        // The latency applies only to the named function, in milliseconds, and delays its answer.
        QCOMPARE(p.setLatency("TLGetNumInterfaces", 150), GC_ERR_SUCCESS);
        uint32_t count = 0;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(p.TLGetNumInterfaces(session.tl, &count), GC_ERR_SUCCESS);
        // Only the lower bound is checked, since scheduling can only add time.
        QVERIFY(timer.elapsed() >= 150);
    }

    // Cameras come from a configuration file beside the producer file; a file that
    // does not parse leaves the built-in cameras.
    void configurationFile_data()
    {
        // Each row's text is written as the configuration file next to a fresh copy of the GEV
        // producer.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("cameras");
        // Interfaces are listed in the order they appear in the file, and each lists its cameras
        // in file order.
        QTest::newRow("two interfaces, a read-only camera")
            << QByteArray("# test cameras\n"
                          "[interface NET-A]\nname = Network A\n"
                          "[interface NET-B]\n"
                          "[camera CAM-1]\ninterface = NET-B\nmodel = Big Sensor\nserial = "
                          "S1\nsensor = 1280x1024\n"
                          "ip = 10.1.2.3\nmac = 00:11:22:33:44:55\nframe-rate-max = 5000\n"
                          "[camera CAM-2]\ninterface = NET-B\naccess = readonly\nversion = 1.0.0\n"
                          "[camera CAM-3]\ninterface = NET-A\nopen = fails\n"
                          "[camera CAM-4]\ninterface = NET-A\nframe-rate-max = 20\n")
            << QStringList{"NET-A:CAM-3,CAM-4", "NET-B:CAM-1,CAM-2"};
        // Every remaining row contains one invalid value. The whole file is then ignored, and the
        // two built-in interfaces with their six cameras are listed.
        QTest::newRow("bad open value: built-in cameras")
            << QByteArray("[interface NET-A]\n[camera X]\ninterface = NET-A\nopen = sometimes\n")
            << QStringList{"SIM-GEV-IF0:SIM-GEV-0001,SIM-GEV-0002,SIM-GEV-0006",
                           "SIM-GEV-IF1:SIM-GEV-0003,SIM-GEV-0004,SIM-GEV-0005"};
        QTest::newRow("bad file-selector value: built-in cameras")
            << QByteArray("[interface NET-A]\n[camera X]\ninterface = NET-A\nfile-selector = off\n")
            << QStringList{"SIM-GEV-IF0:SIM-GEV-0001,SIM-GEV-0002,SIM-GEV-0006",
                           "SIM-GEV-IF1:SIM-GEV-0003,SIM-GEV-0004,SIM-GEV-0005"};
        QTest::newRow("frame rate maximum of 0: built-in cameras")
            << QByteArray("[interface NET-A]\n[camera X]\ninterface = NET-A\nframe-rate-max = 0\n")
            << QStringList{"SIM-GEV-IF0:SIM-GEV-0001,SIM-GEV-0002,SIM-GEV-0006",
                           "SIM-GEV-IF1:SIM-GEV-0003,SIM-GEV-0004,SIM-GEV-0005"};
        QTest::newRow("unknown key: built-in cameras")
            << QByteArray("[camera X]\ninterface = NET-A\ncolor = yes\n")
            << QStringList{"SIM-GEV-IF0:SIM-GEV-0001,SIM-GEV-0002,SIM-GEV-0006",
                           "SIM-GEV-IF1:SIM-GEV-0003,SIM-GEV-0004,SIM-GEV-0005"};
        QTest::newRow("camera on an unknown interface: built-in cameras")
            << QByteArray("[interface NET-A]\n[camera X]\ninterface = NET-Z\n")
            << QStringList{"SIM-GEV-IF0:SIM-GEV-0001,SIM-GEV-0002,SIM-GEV-0006",
                           "SIM-GEV-IF1:SIM-GEV-0003,SIM-GEV-0004,SIM-GEV-0005"};
    }

    void configurationFile()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, cameras);
        QTemporaryDir dir;
        // The copy's base name is reused with a .conf suffix. That pairing is how the producer
        // finds this row's file.
        const QString cti = dir.filePath(QStringLiteral("zr_gev_tl.cti"));
        // A fresh copy in a new temporary folder means each row loads as its own library, with its
        // own configuration.
        QVERIFY(QFile::copy(Producer::builtPath(QStringLiteral("GEV")), cti));
        QFile conf(dir.filePath(QStringLiteral("zr_gev_tl.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(config);
        conf.close();

        // Stays loaded for the process, as a consumer's producers do.
        static std::vector<std::unique_ptr<Producer>> copies;
        copies.push_back(std::make_unique<Producer>(cti));
        Producer *p = copies.back().get();
        // A nonempty error means the copy failed to load.
        QVERIFY2(p->error.isEmpty(), qPrintable(p->error));
        Session session(*p);
        QStringList listed;
        uint32_t count = 0;
        QCOMPARE(p->TLGetNumInterfaces(session.tl, &count), GC_ERR_SUCCESS);
        for (uint32_t i = 0; i < count; ++i) {
            char id[64];
            size_t size = sizeof id;
            QCOMPARE(p->TLGetInterfaceID(session.tl, i, id, &size), GC_ERR_SUCCESS);
            // The IDs come from the producer, so an interface named only in the file is opened the
            // same way as a built-in one.
            H iface = session.interface(QString::fromUtf8(id));
            // Each interface is updated before counting, so configured cameras are listed.
            QCOMPARE(p->IFUpdateDeviceList(iface, nullptr, 1000), GC_ERR_SUCCESS);
            uint32_t devices = 0;
            QCOMPARE(p->IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
            QStringList ids;
            for (uint32_t d = 0; d < devices; ++d)
                ids << session.deviceIdAt(iface, d);
            listed << QString::fromUtf8(id) + ":" + ids.join(QLatin1Char(','));
        }
        QCOMPARE(listed, cameras);
        // Only the first row has configured cameras to open. The built-in rows stop after the
        // listing check.
        if (!cameras.first().startsWith(QLatin1String("NET-A")))
            return;
        H device = nullptr;
        // "access = readonly" makes a control open fail with access denied.
        QCOMPARE(session.open(QStringLiteral("NET-B"), QStringLiteral("CAM-2"),
                              DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_ACCESS_DENIED);
        // "open = fails" makes the open fail with an I/O error.
        QCOMPARE(session.open(QStringLiteral("NET-A"), QStringLiteral("CAM-3"),
                              DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_IO);
        QCOMPARE(session.open(QStringLiteral("NET-B"), QStringLiteral("CAM-1"),
                              DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_SUCCESS);
        H remote = session.remotePort(device);
        uint8_t bytes[4];
        size_t size = 4;
        QCOMPARE(p->GCReadPort(remote, 0x20008, bytes, &size), GC_ERR_SUCCESS); // Width, big-endian
        // Width is read as 4 bytes, most significant first. 1280 fits in the two low bytes.
        QCOMPARE((bytes[2] << 8) | bytes[3], 1280);
        QCOMPARE(p->GCReadPort(remote, 0x33008, bytes, &size),
                 GC_ERR_SUCCESS); // GevCurrentIPAddress
        QCOMPARE(QByteArray(reinterpret_cast<char *>(bytes), 4), QByteArray("\x0a\x01\x02\x03", 4));
        QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                     return p->DevGetInfo(device, DEVICE_INFO_MODEL, t, b, s);
                 }),
                 QStringLiteral("Big Sensor"));
        // The file's top frame rate: in the document, and the register's range.
        QCOMPARE(floatMax(readDocument(*p, remote), "AcquisitionFrameRate"), QByteArray("5000"));
        // The 8 bytes of the double are written most significant first, matching the big-endian
        // port.
        auto writeRate = [&](double hz) {
            uint64_t bits;
            std::memcpy(&bits, &hz, sizeof bits);
            uint8_t word[8];
            for (int i = 0; i < 8; ++i)
                word[i] = uint8_t(bits >> (56 - 8 * i)); // big-endian
            size_t length = sizeof word;
            return p->GCWritePort(remote, 0x30010, word, &length);
        };
        // The configured maximum itself is accepted, while 5000.5, just above it, is rejected as
        // an invalid value.
        QCOMPARE(writeRate(5000.0), GC_ERR_SUCCESS);
        QCOMPARE(writeRate(5000.5), GC_ERR_INVALID_VALUE);
        // A top rate below the usual 30 fps is where a camera starts.
        H slow = nullptr;
        QCOMPARE(session.open(QStringLiteral("NET-A"), QStringLiteral("CAM-4"),
                              DEVICE_ACCESS_CONTROL, &slow),
                 GC_ERR_SUCCESS);
        uint8_t rate[8];
        size = sizeof rate;
        QCOMPARE(p->GCReadPort(session.remotePort(slow), 0x30010, rate, &size), GC_ERR_SUCCESS);
        uint64_t bits = 0;
        // The read value is reassembled most significant byte first, the mirror of writeRate.
        for (uint8_t byte : rate)
            bits = bits << 8 | byte; // big-endian
        double hz;
        std::memcpy(&hz, &bits, sizeof hz);
        // CAM-4's maximum is 20, so the exact comparison holds only if the camera starts at its
        // maximum.
        QCOMPARE(hz, 20.0);
    }

    void documents_data()
    {
        QTest::addColumn<QString>("tl");
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("zipped");
        QTest::addColumn<bool>("bigEndian");
        // Every transport layer gets one row for each of the five modules with a document.
        for (const QString &tl :
             {QStringLiteral("GEV"), QStringLiteral("U3V"), QStringLiteral("CL")}) {
            const bool gev = tl == QLatin1String("GEV");
            const bool u3v = tl == QLatin1String("U3V");
            QTest::newRow(qPrintable(tl + " system")) << tl << "TLSystem" << false << false;
            QTest::newRow(qPrintable(tl + " interface")) << tl << "TLInterface" << false << false;
            QTest::newRow(qPrintable(tl + " device")) << tl << "TLDevice" << false << false;
            // Only stream documents are always zipped.
            QTest::newRow(qPrintable(tl + " stream")) << tl << "TLDataStream" << true << false;
            // The remote device's document is zipped except on GEV, and is big-endian except on
            // U3V.
            QTest::newRow(qPrintable(tl + " remote device")) << tl << "Device" << !gev << !u3v;
        }
    }

    void documents()
    {
        QFETCH(QString, tl);
        QFETCH(QString, module);
        QFETCH(bool, zipped);
        QFETCH(bool, bigEndian);
        Producer &p = Producer::get(tl);
        Session session(p);
        // Camera Link names its interfaces as ports. The other layers use the "-IF0" pattern.
        const QString ifaceId =
            tl == QLatin1String("CL") ? QStringLiteral("SIM-CL-PORT0") : "SIM-" + tl + "-IF0";
        H iface = session.interface(ifaceId);
        H device = nullptr;
        // The first built-in camera of each layer is opened with control access, which is needed
        // for the stream below.
        QCOMPARE(session.open(ifaceId, "SIM-" + tl + "-0001", DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_SUCCESS);
        H stream = nullptr;
        QCOMPARE(p.DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
        // Every module maps to the port handle that holds its document. The remote device is
        // reached through the device handle.
        const std::map<QString, H> ports{{"TLSystem", session.tl},
                                         {"TLInterface", iface},
                                         {"TLDevice", device},
                                         {"TLDataStream", stream},
                                         {"Device", session.remotePort(device)}};
        H port = ports.at(module);
        QCOMPARE(stringInfo([&](int32_t *t, void *b, size_t *s) {
                     return p.GCGetPortInfo(port, PORT_INFO_MODULE, t, b, s);
                 }),
                 module);
        uint8_t flag = 0;
        size_t size = 1;
        int32_t type;
        // The size is 1, matching the one-byte flag.
        QCOMPARE(p.GCGetPortInfo(port, PORT_INFO_BIG_ENDIAN, &type, &flag, &size), GC_ERR_SUCCESS);
        QCOMPARE(bool(flag), bigEndian);
        uint32_t urls = 0;
        QCOMPARE(p.GCGetNumPortURLs(port, &urls), GC_ERR_SUCCESS);
        // Each port offers exactly one document URL.
        QCOMPARE(urls, 1u);
        QString url;
        const QByteArray xml = readDocument(p, port, &url);
        QVERIFY2(url.startsWith(QLatin1String("Local:")), qPrintable(url));
        // The text before the first ';' is the file name part. It ends in .zip exactly for the
        // zipped rows.
        QCOMPARE(url.section(QLatin1Char(';'), 0, 0).endsWith(QLatin1String(".zip")), zipped);
        // The XML is checked for both zipped and plain rows, so readDocument must return the
        // unpacked document either way.
        QVERIFY2(xml.startsWith("<?xml"), xml.left(64).constData());
        QVERIFY(xml.contains("<Category Name=\"Root\""));
        QVERIFY(xml.trimmed().endsWith("</RegisterDescription>"));
        // No '@' may be left in the text.
        QVERIFY2(!xml.contains("@"), "a placeholder was left in the document");
        if (module == QLatin1String("Device"))
            QCOMPARE(floatMax(xml, "AcquisitionFrameRate"), QByteArray("1000"));
    }
};

// The test class is declared in this .cpp file, so its Q_OBJECT meta-code comes from the generated
// .moc file included after it.
LUMIVEX_TEST_MAIN(TestSimcamGentl)
#include "tst_simcam_gentl.moc"
