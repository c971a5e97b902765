// The simulated cameras' GenICam documents as Aravis's GenICam engine reads them,
// over the producers' own ports: every reference resolves, every feature reads,
// and the features behave as a camera's do.
#include <arv.h> // first: GLib names clash with Qt's keyword macros

#include "simcamtest.h"
#include "testsupport.h"

#include <QSet>
#include <QXmlStreamReader>

#include <memory>

using namespace SimcamTest;

namespace {

// Lets std::unique_ptr drop the one reference that genicam returns, which the caller must unref;
// each Gc owns exactly that reference, so it must not be unref'd by hand as well.
struct GcDeleter {
    void operator()(ArvGc *gc) const { g_object_unref(gc); }
};
using Gc = std::unique_ptr<ArvGc, GcDeleter>;

// Looks a node up by name with no type check; a name the document lacks gives null, and the
// ARV_GC_* casts in the helpers below are applied to whatever comes back.
ArvGcNode *node(const Gc &gc, const char *name) { return arv_gc_get_node(gc.get(), name); }

// Reads through the integer interface. On failure the returned value is whatever Aravis gave, so
// callers that must tell failure apart pass ok. The error is cleared on every path, so nothing is
// left allocated.
int64_t getInt(const Gc &gc, const char *name, bool *ok = nullptr)
{
    GError *error = nullptr;
    const int64_t v = arv_gc_integer_get_value(ARV_GC_INTEGER(node(gc, name)), &error);
    if (ok)
        *ok = !error;
    g_clear_error(&error);
    return v;
}

// Success means Aravis set no GError. The tests count on a refused write (out of range, off the
// increment, locked or access denied) coming back as false rather than being applied.
bool setInt(const Gc &gc, const char *name, int64_t value)
{
    GError *error = nullptr;
    arv_gc_integer_set_value(ARV_GC_INTEGER(node(gc, name)), value, &error);
    const bool ok = !error;
    g_clear_error(&error);
    return ok;
}

// Reads any feature type through its string form. The text is copied into a QString before the
// error is cleared. A failure becomes "<error>", so comparisons fail with a readable value instead
// of a null string.
QString getString(const Gc &gc, const char *name)
{
    GError *error = nullptr;
    const char *v =
        arv_gc_feature_node_get_value_as_string(ARV_GC_FEATURE_NODE(node(gc, name)), &error);
    QString out = error ? QStringLiteral("<error>") : QString::fromUtf8(v);
    g_clear_error(&error);
    return out;
}

// Sets an enumeration by entry name. It is false when the entry is refused, as with an unavailable
// entry or a format the camera does not offer.
bool setEnum(const Gc &gc, const char *name, const char *entry)
{
    GError *error = nullptr;
    arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(node(gc, name)), entry, &error);
    const bool ok = !error;
    g_clear_error(&error);
    return ok;
}

// Runs a command node. It only reports whether Aravis raised an error, not whether the command has
// finished.
bool execute(const Gc &gc, const char *name)
{
    GError *error = nullptr;
    arv_gc_command_execute(ARV_GC_COMMAND(node(gc, name)), &error);
    const bool ok = !error;
    g_clear_error(&error);
    return ok;
}

// Camera Link's first interface is named differently from the others: "GEV" gives "SIM-GEV-IF0",
// "U3V" gives "SIM-U3V-IF0" and "CL" gives "SIM-CL-PORT0".
QString interfaceOf(const QString &tl)
{
    return tl == QLatin1String("CL") ? QStringLiteral("SIM-CL-PORT0") : "SIM-" + tl + "-IF0";
}

// A session with the first camera of a producer open.
struct Camera {
    // Members are built in declaration order, so p must stay declared above session, which is
    // built from it. If open fails, status holds the code and remote and gc stay null, so tests
    // check status or gc before using them.
    explicit Camera(const QString &tl, int32_t access = DEVICE_ACCESS_CONTROL)
        : p(Producer::get(tl)), session(p), id("SIM-" + tl + "-0001")
    {
        status = session.open(interfaceOf(tl), id, access, &device);
        if (status == GC_ERR_SUCCESS) {
            remote = session.remotePort(device);
            gc.reset(genicam(p, remote));
        }
    }
    Producer &p;
    // The session closes the producer's library when it is destroyed, after gc below, which is
    // destroyed first.
    Session session;
    QString id;
    int32_t status = GC_ERR_SUCCESS;
    H device = nullptr;
    H remote = nullptr;
    // Declared last, so it is destroyed first: the ArvGc over the remote port is released before
    // the session that owns the port goes away.
    Gc gc;
};

} // namespace

// Each private slot is one test run by the Qt test framework; each slot ending in _data supplies
// the rows for the slot of the same name.
class TestSimcamGenicam : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so widths, pixel formats, files and injected failures left by one
    // test do not carry over into the next.
    void init()
    {
        const QString error = resetProducers();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Three transport layers by five modules gives fifteen rows. Only the remote device rows
    // expect a feature that fails to read, TestAccessDenied. The module value "remote" is the key
    // into the ports map below.
    void documentsResolve_data()
    {
        QTest::addColumn<QString>("tl");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QStringList>("unreadable");
        for (const QString &tl :
             {QStringLiteral("GEV"), QStringLiteral("U3V"), QStringLiteral("CL")}) {
            QTest::newRow(qPrintable(tl + " system")) << tl << "system" << QStringList();
            QTest::newRow(qPrintable(tl + " interface")) << tl << "interface" << QStringList();
            QTest::newRow(qPrintable(tl + " device")) << tl << "device" << QStringList();
            QTest::newRow(qPrintable(tl + " stream")) << tl << "stream" << QStringList();
            QTest::newRow(qPrintable(tl + " remote device"))
                << tl << "remote" << QStringList{"TestAccessDenied"};
        }
    }

    // Every node reference names a node, and every readable feature reachable
    // from the root category reads.
    void documentsResolve()
    {
        QFETCH(QString, tl);
        QFETCH(QString, module);
        QFETCH(QStringList, unreadable);
        // Opens the first camera with control access, which also gives its remote port and an
        // ArvGc over it.
        Camera camera(tl);
        QCOMPARE(camera.status, GC_ERR_SUCCESS);
        H stream = nullptr;
        // The data stream is opened only so the stream module has a port whose document can be
        // read.
        QCOMPARE(camera.p.DevOpenDataStream(camera.device, "Stream0", &stream), GC_ERR_SUCCESS);
        H iface = camera.session.interface(interfaceOf(tl));
        // Maps each module value of the data rows to the handle whose port serves that module's
        // document. The at call throws for any key missing from the map.
        const std::map<QString, H> ports{{"system", camera.session.tl},
                                         {"interface", iface},
                                         {"device", camera.device},
                                         {"stream", stream},
                                         {"remote", camera.remote}};
        H port = ports.at(module);
        // The raw (unzipped) XML is read separately from the ArvGc so the document can be scanned
        // by hand and checked against what Aravis built from it.
        const QByteArray xml = readDocument(camera.p, port);
        Gc gc(genicam(camera.p, port));
        QVERIFY(gc);

        QXmlStreamReader reader(xml);
        int references = 0;
        // Each start element gets two checks: its Name must be a node, and, if it is a pointer
        // element, its text must name a node.
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString tag = reader.name().toString();
            const QString name = reader.attributes().value(QLatin1String("Name")).toString();
            // The Name attributes of pVariable and EnumEntry elements are not checked as node
            // names; every other named element must resolve in the ArvGc.
            if (!name.isEmpty() && tag != QLatin1String("pVariable")
                && tag != QLatin1String("EnumEntry"))
                QVERIFY2(arv_gc_get_node(gc.get(), name.toUtf8().constData()), qPrintable(name));
            // GenICam pointer elements are named with a lowercase p followed by an uppercase
            // letter (pValue, pMax, pIsLocked and so on), and their text is the name of the node
            // they refer to. readElementText consumes the element up to its end tag.
            if (tag.size() > 1 && tag[0] == QLatin1Char('p') && tag[1].isUpper()) {
                const QString target = reader.readElementText().trimmed();
                QVERIFY2(arv_gc_get_node(gc.get(), target.toUtf8().constData()),
                         qPrintable(tag + " names a missing node: " + target));
                ++references;
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // Requires at least one reference, so a document that parsed into almost nothing cannot
        // pass.
        QVERIFY(references > 0);

        QStringList failed;
        QSet<QString> seen;
        // Walks depth first from Root through the categories. seen stops a feature listed under
        // several categories from being read or reported twice. A failed QVERIFY2 inside the
        // lambda returns only from that call, so the walk carries on with the siblings.
        std::function<void(const char *)> walk = [&](const char *name) {
            ArvGcNode *n = arv_gc_get_node(gc.get(), name);
            QVERIFY2(n, name);
            if (seen.contains(QLatin1String(name)))
                return;
            seen.insert(QLatin1String(name));
            if (ARV_IS_GC_CATEGORY(n)) {
                for (const GSList *f = arv_gc_category_get_features(ARV_GC_CATEGORY(n)); f;
                     f = f->next)
                    walk(static_cast<const char *>(f->data));
                return;
            }
            // Commands and raw registers are skipped; only value features are read as strings.
            if (ARV_IS_GC_COMMAND(n) || ARV_IS_GC_REGISTER(n))
                return;
            ArvGcFeatureNode *feature = ARV_GC_FEATURE_NODE(n);
            GError *error = nullptr;
            const bool available = arv_gc_feature_node_is_available(feature, &error);
            g_clear_error(&error);
            // Unavailable and write-only features are skipped: reading them is expected to fail.
            // That is also why awkwardFeatures' TestUnreadable and TestUnavailable are not in the
            // unreadable column.
            if (!available
                || arv_gc_feature_node_get_actual_access_mode(feature) == ARV_GC_ACCESS_MODE_WO)
                return;
            arv_gc_feature_node_get_value_as_string(feature, &error);
            // Failures are gathered in walk order and compared with the unreadable column exactly,
            // so their order and count both matter.
            if (error)
                failed << QLatin1String(name);
            g_clear_error(&error);
        };
        walk("Root");
        QCOMPARE(failed, unreadable);
        // More than five distinct nodes must be reached, so a Root with almost nothing under it
        // fails.
        QVERIFY(seen.size() > 5);
    }

    // gigE marks the one transport layer whose camera and system module must carry the GigE Vision
    // address features. The other rows must lack them.
    void identity_data()
    {
        QTest::addColumn<QString>("tl");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("gigE");
        QTest::newRow("GEV") << "GEV"
                             << "Simulated GigE Mono" << true;
        QTest::newRow("U3V") << "U3V"
                             << "Simulated USB3 Mono" << false;
        QTest::newRow("CL") << "CL"
                            << "Simulated Camera Link Mono" << false;
    }

    // Checks the device information, then requires the presence of the GigE Vision address
    // features to match gigE both ways, on the camera and on the system module.
    void identity()
    {
        QFETCH(QString, tl);
        QFETCH(QString, model);
        QFETCH(bool, gigE);
        Camera camera(tl);
        QVERIFY(camera.gc);
        QCOMPARE(getString(camera.gc, "DeviceVendorName"), QStringLiteral("Korvane"));
        QCOMPARE(getString(camera.gc, "DeviceModelName"), model);
        QCOMPARE(getString(camera.gc, "DeviceID"), camera.id);
        QVERIFY(!getString(camera.gc, "DeviceSerialNumber").isEmpty());
        QVERIFY(!getString(camera.gc, "DeviceVersion").isEmpty());
        QVERIFY(!getString(camera.gc, "DeviceManufacturerInfo").isEmpty());
        QCOMPARE(bool(node(camera.gc, "GevCurrentIPAddress")), gigE);
        // The host adapter's address, on the system module by interface.
        Gc system(genicam(camera.p, camera.session.tl));
        QCOMPARE(bool(node(system, "GevInterfaceDefaultIPAddress")), gigE);
        if (gigE) {
            // Selecting interface 0 points the selected Interface features at the first interface,
            // so InterfaceID and the adapter's addresses read that interface.
            QVERIFY(setInt(system, "InterfaceSelector", 0));
            QCOMPARE(getString(system, "InterfaceID"), QStringLiteral("SIM-GEV-IF0"));
            QCOMPARE(getInt(system, "GevInterfaceDefaultIPAddress"), int64_t(0xC0A80301));
            QCOMPARE(getInt(system, "GevInterfaceDefaultSubnetMask"), int64_t(0xFFFFFF00));
        }
        if (gigE) {
            // These expected values are the simulated camera's fixed built-in addresses, checked
            // as plain integers.
            QCOMPARE(getInt(camera.gc, "GevCurrentIPAddress"), int64_t(0xC0A8030B));
            QCOMPARE(getInt(camera.gc, "GevMACAddress"), int64_t(0x001B2C000001));
            // The viewer supplies the representation of these itself.
            for (const char *name :
                 {"GevCurrentIPAddress", "GevCurrentSubnetMask", "GevCurrentDefaultGateway",
                  "GevPersistentIPAddress", "GevMACAddress", "GevMCDA", "GevSCDA"})
                QCOMPARE(arv_gc_integer_get_representation(ARV_GC_INTEGER(node(camera.gc, name))),
                         ARV_GC_REPRESENTATION_UNDEFINED);
        }
    }

    // The GenTL modules' selectors name every feature that follows them, and the
    // adapters' addresses say how they read, as the GenTL feature naming has them.
    void selectedFeaturesAndRepresentations_data()
    {
        // selected lists the features the selector names, in Aravis's order, and is compared
        // exactly. ipv4 and mac name the integers that must carry those representations. Only the
        // GEV rows have address features.
        QTest::addColumn<QString>("tl");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("ipv4");
        QTest::addColumn<QStringList>("mac");
        QTest::newRow("GEV system")
            << "GEV"
            << "system"
            << "InterfaceSelector"
            << QStringList{"InterfaceID",
                           "InterfaceDisplayName",
                           "GevInterfaceMACAddress",
                           "GevInterfaceDefaultIPAddress",
                           "GevInterfaceDefaultSubnetMask",
                           "GevInterfaceDefaultGateway"}
            << QStringList{"GevInterfaceDefaultIPAddress", "GevInterfaceDefaultSubnetMask",
                           "GevInterfaceDefaultGateway"}
            << QStringList{"GevInterfaceMACAddress"};
        QTest::newRow("GEV interface") << "GEV"
                                       << "interface"
                                       << "DeviceSelector" << QStringList{"DeviceID",
                                                                          "DeviceVendorName",
                                                                          "DeviceModelName",
                                                                          "DeviceSerialNumber",
                                                                          "DeviceAccessStatus",
                                                                          "GevDeviceIPAddress",
                                                                          "GevDeviceSubnetMask",
                                                                          "GevDeviceMACAddress"}
                                       << QStringList{"GevDeviceIPAddress", "GevDeviceSubnetMask"}
                                       << QStringList{"GevDeviceMACAddress"};
        QTest::newRow("U3V system")
            << "U3V"
            << "system"
            << "InterfaceSelector" << QStringList{"InterfaceID", "InterfaceDisplayName"}
            << QStringList() << QStringList();
        QTest::newRow("CL interface")
            << "CL"
            << "interface"
            << "DeviceSelector"
            << QStringList{"DeviceID", "DeviceVendorName", "DeviceModelName", "DeviceSerialNumber",
                           "DeviceAccessStatus"}
            << QStringList() << QStringList();
    }

    // Opens only a session, not a camera, since the system and interface modules need no open
    // device.
    void selectedFeaturesAndRepresentations()
    {
        QFETCH(QString, tl);
        QFETCH(QString, module);
        QFETCH(QString, selector);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, ipv4);
        QFETCH(QStringList, mac);
        Producer &p = Producer::get(tl);
        Session session(p);
        QCOMPARE(session.status, GC_ERR_SUCCESS);
        // Every row's module value is either "system" or "interface"; any value other than
        // "system" takes the first interface's port.
        const H port =
            module == QLatin1String("system") ? session.tl : session.interface(interfaceOf(tl));
        QVERIFY(port);
        Gc gc(genicam(p, port));
        QVERIFY(gc);
        ArvGcNode *selecting = node(gc, selector.toUtf8().constData());
        // The selector must exist and must be a selector node before its list is read.
        QVERIFY(selecting && ARV_IS_GC_SELECTOR(selecting));
        QStringList named;
        for (const GSList *f = arv_gc_selector_get_selected_features(ARV_GC_SELECTOR(selecting)); f;
             f = f->next)
            named << QString::fromUtf8(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(f->data)));
        QCOMPARE(named, selected);
        // A missing or non-integer name yields UNDEFINED, so it fails the ipv4 or mac check by
        // name instead of crashing on a cast.
        auto representation = [&](const QString &name) {
            ArvGcNode *n = node(gc, name.toUtf8().constData());
            return n && ARV_IS_GC_INTEGER(n) ? arv_gc_integer_get_representation(ARV_GC_INTEGER(n))
                                             : ARV_GC_REPRESENTATION_UNDEFINED;
        };
        for (const QString &name : ipv4)
            QVERIFY2(representation(name) == ARV_GC_REPRESENTATION_IPV4_ADDRESS, qPrintable(name));
        for (const QString &name : mac)
            QVERIFY2(representation(name) == ARV_GC_REPRESENTATION_MAC_ADDRESS, qPrintable(name));
    }

    // The GEV camera starts 640 wide with a payload of 640 by 480 bytes.
    void imageFormat()
    {
        Camera camera(QStringLiteral("GEV"));
        const Gc &gc = camera.gc;
        QVERIFY(gc);
        QCOMPARE(getInt(gc, "Width"), int64_t(640));
        QCOMPARE(getInt(gc, "PayloadSize"), int64_t(640 * 480));
        QVERIFY(setInt(gc, "Width", 320));
        QCOMPARE(getInt(gc, "Width"), int64_t(320));
        QVERIFY(setInt(gc, "OffsetX", 64));
        QVERIFY(setInt(gc, "Height", 240));
        GError *error = nullptr;
        // Width's maximum follows OffsetX: 640 − 64 = 576, so a width of 640 now runs past the
        // sensor's edge.
        QCOMPARE(arv_gc_integer_get_max(ARV_GC_INTEGER(node(gc, "Width")), &error),
                 int64_t(640 - 64));
        QVERIFY(!setInt(gc, "Width", 640)); // past the sensor's edge
        QVERIFY(!setInt(gc, "Width", 322)); // off the increment
        QCOMPARE(getInt(gc, "Width"), int64_t(320));

        // The payload follows the pixel format: Mono12Packed takes 1.5 bytes a pixel, so 320 × 240
        // × 3 / 2 = 115200.
        QVERIFY(setEnum(gc, "PixelFormat", "Mono12Packed"));
        QCOMPARE(getString(gc, "PixelSize"), QStringLiteral("Bpp12"));
        QCOMPARE(getInt(gc, "PayloadSize"), int64_t(320 * 240 * 3 / 2));
        QVERIFY(setEnum(gc, "PixelFormat", "Mono16"));
        QCOMPARE(getString(gc, "PixelSize"), QStringLiteral("Bpp16"));
        // The refused write leaves the format as it was, Mono16.
        QVERIFY(!setEnum(gc, "PixelFormat", "BayerRG8")); // a mono camera
        QCOMPARE(getString(gc, "PixelFormat"), QStringLiteral("Mono16"));

        // The transport layer's lock holds the format.
        QVERIFY(setInt(gc, "TLParamsLocked", 1));
        // With TLParamsLocked at 1, Width and PixelFormat report locked and refuse writes.
        QVERIFY(arv_gc_feature_node_is_locked(ARV_GC_FEATURE_NODE(node(gc, "Width")), &error));
        QVERIFY(
            arv_gc_feature_node_is_locked(ARV_GC_FEATURE_NODE(node(gc, "PixelFormat")), &error));
        QVERIFY(!setInt(gc, "Width", 160));
        QVERIFY(!setEnum(gc, "PixelFormat", "Mono8"));
        // OffsetY still accepts a write while the lock is held.
        QVERIFY(setInt(gc, "OffsetY", 10)); // offsets may move while locked
        QVERIFY(setInt(gc, "TLParamsLocked", 0));
        QVERIFY(!arv_gc_feature_node_is_locked(ARV_GC_FEATURE_NODE(node(gc, "Width")), &error));
        QVERIFY(setInt(gc, "Width", 160));
        // error is shared by all the is_locked and get_max calls above; it must still be unset at
        // the end.
        QVERIFY(!error);
    }

    // The second GEV camera, SIM-GEV-0002, is the colour one; it is opened directly rather than
    // through Camera.
    void colourCamera()
    {
        Producer &p = Producer::get(QStringLiteral("GEV"));
        Session session(p);
        H device = nullptr;
        QCOMPARE(session.open(QStringLiteral("SIM-GEV-IF0"), QStringLiteral("SIM-GEV-0002"),
                              DEVICE_ACCESS_CONTROL, &device),
                 GC_ERR_SUCCESS);
        Gc gc(genicam(p, session.remotePort(device)));
        QCOMPARE(getString(gc, "PixelFormat"), QStringLiteral("BayerRG8"));
        QVERIFY(setEnum(gc, "PixelFormat", "BayerGB12Packed"));
        // Read as an integer, the enumeration's value is the PFNC code from pfnc.h, not an index
        // into its entries.
        QCOMPARE(getInt(gc, "PixelFormat"), int64_t(pfnc::BayerGB12Packed));
        // The colour camera also accepts a mono format.
        QVERIFY(setEnum(gc, "PixelFormat", "Mono8"));
    }

    // Reads the temperature twice, 300 ms apart: the value must lie between 20 and 60 and must
    // have changed between the two reads. ExposureTime's unit must be "us".
    void temperatureChanges()
    {
        Camera camera(QStringLiteral("U3V"));
        GError *error = nullptr;
        ArvGcFloat *t = ARV_GC_FLOAT(node(camera.gc, "DeviceTemperature"));
        const double first = arv_gc_float_get_value(t, &error);
        QTest::qWait(300);
        const double second = arv_gc_float_get_value(t, &error);
        QVERIFY(!error);
        QVERIFY(first > 20 && first < 60);
        QVERIFY(first != second);
        QCOMPARE(
            QString::fromUtf8(arv_gc_float_get_unit(ARV_GC_FLOAT(node(camera.gc, "ExposureTime")))),
            QStringLiteral("us"));
    }

    // Works through the CL camera's test features, each built to stress one behaviour of the
    // GenICam engine.
    void awkwardFeatures()
    {
        Camera camera(QStringLiteral("CL"));
        const Gc &gc = camera.gc;
        GError *error = nullptr;
        bool ok = true;
        // ok starts true, so the check proves getInt set it to false for the access-denied read.
        getInt(gc, "TestAccessDenied", &ok);
        QVERIFY(!ok);
        QCOMPARE(arv_gc_feature_node_get_actual_access_mode(
                     ARV_GC_FEATURE_NODE(node(gc, "TestUnreadable"))),
                 ARV_GC_ACCESS_MODE_WO);
        QVERIFY(!arv_gc_feature_node_is_available(ARV_GC_FEATURE_NODE(node(gc, "TestUnavailable")),
                                                  &error));
        QVERIFY(arv_gc_feature_node_is_locked(ARV_GC_FEATURE_NODE(node(gc, "TestLocked")), &error));
        QVERIFY(!setInt(gc, "TestLocked", 5));
        // TestInteger64 needs 64 bits: its maximum is above 2^32, and −2^38 = −274877906944 must
        // survive a write and a read back.
        QVERIFY(arv_gc_integer_get_max(ARV_GC_INTEGER(node(gc, "TestInteger64")), &error)
                > (int64_t(1) << 32));
        QVERIFY(setInt(gc, "TestInteger64", -(int64_t(1) << 38)));
        QCOMPARE(getInt(gc, "TestInteger64"), -(int64_t(1) << 38));
        // 6 is not a multiple of the increment of 4, so the write is refused.
        QVERIFY(!setInt(gc, "TestInteger", 6)); // increment 4
        // The long string has to be read in full, which means more than 512 bytes.
        QVERIFY(getString(gc, "TestStringLong").toUtf8().size() > 512);
        // Entry values differ from their indexes; an unavailable entry is refused.
        QCOMPARE(getString(gc, "TestEnumeration"), QStringLiteral("Beta"));
        // The current entry, Beta, reads as 20 when read as an integer.
        QCOMPARE(getInt(gc, "TestEnumeration"), int64_t(20));
        QVERIFY(!setEnum(gc, "TestEnumeration", "Delta"));
        QCOMPARE(getInt(gc, "TestEnumOrphan"), int64_t(99));
        QVERIFY(!error);

        // A command that takes half a second.
        ArvGcCommand *slow = ARV_GC_COMMAND(node(gc, "TestCommandSlow"));
        // execute returns while the command is still running: its register reads 1 at once and 0
        // after 600 ms, longer than the command's half second.
        QVERIFY(execute(gc, "TestCommandSlow"));
        QCOMPARE(getInt(gc, "TestCommandSlowReg"), int64_t(1));
        QTest::qWait(600);
        QCOMPARE(getInt(gc, "TestCommandSlowReg"), int64_t(0));
        Q_UNUSED(slow);
    }

    void fileAccess()
    {
        Camera camera(QStringLiteral("GEV"));
        const Gc &gc = camera.gc;
        GError *error = nullptr;
        // One file operation: select it, execute it, and require the Success status. The && stops
        // at the first step that fails, so a refused selection never executes.
        auto operation = [&](const char *op) {
            return setEnum(gc, "FileOperationSelector", op) && execute(gc, "FileOperationExecute")
                && getString(gc, "FileOperationStatus") == QLatin1String("Success");
        };
        // The free space before any file is written, kept to compare against after the write and
        // after the delete.
        const int64_t freeBefore = getInt(gc, "FilesystemFreeSize");
        QVERIFY(setEnum(gc, "FileSelector", "UserData2"));
        // The set_value error is not checked here; any error leaves error set and fails the final
        // check at the end of the test.
        arv_gc_string_set_value(ARV_GC_STRING(node(gc, "FileAccessFilename")), "notes.txt", &error);
        QVERIFY(setEnum(gc, "FileOpenMode", "Write"));
        QVERIFY(operation("Open"));
        const QByteArray content("line one\nline two\n");
        // The buffer is filled before the offset and length are set; Write then writes
        // FileAccessLength bytes, 18 for this content, from offset 0.
        arv_gc_register_set(ARV_GC_REGISTER(node(gc, "FileAccessBuffer")), content.constData(),
                            content.size(), &error);
        QVERIFY(setInt(gc, "FileAccessOffset", 0));
        QVERIFY(setInt(gc, "FileAccessLength", content.size()));
        QVERIFY(operation("Write"));
        QCOMPARE(getInt(gc, "FileOperationResult"), int64_t(content.size()));
        QVERIFY(operation("Close"));

        // After the close, UserData2 lists one file of 18 bytes, and the free space has shrunk by
        // those 18 bytes.
        QCOMPARE(getInt(gc, "FilenameCount"), int64_t(1));
        QVERIFY(setInt(gc, "FilenameIndex", 0));
        QCOMPARE(getString(gc, "Filename"), QStringLiteral("notes.txt"));
        QCOMPARE(getInt(gc, "FileSize"), int64_t(content.size()));
        QCOMPARE(getInt(gc, "FilesystemFreeSize"), freeBefore - content.size());
        // File lists follow FileSelector: UserData1 has none.
        QVERIFY(setEnum(gc, "FileSelector", "UserData1"));
        QCOMPARE(getInt(gc, "FilenameCount"), int64_t(0));

        QVERIFY(setEnum(gc, "FileSelector", "UserData2"));
        QVERIFY(setEnum(gc, "FileOpenMode", "Read"));
        QVERIFY(operation("Open"));
        // Reading from offset 5 returns 18 − 5 = 13 bytes, which must equal the content from its
        // sixth byte on.
        QVERIFY(setInt(gc, "FileAccessOffset", 5));
        QVERIFY(operation("Read"));
        QCOMPARE(getInt(gc, "FileOperationResult"), int64_t(content.size() - 5));
        QByteArray back(4096, 0);
        arv_gc_register_get(ARV_GC_REGISTER(node(gc, "FileAccessBuffer")), back.data(), back.size(),
                            &error);
        QVERIFY(!error);
        QCOMPARE(back.left(content.size() - 5), content.mid(5));
        // Delete is refused while the file is still open, so it is retried only after the close.
        QVERIFY(!operation("Delete")); // still open
        QVERIFY(operation("Close"));

        // An injected failure ends the operation with Failure, nothing written.
        QVERIFY(setEnum(gc, "FileOpenMode", "ReadWrite"));
        QVERIFY(operation("Open"));
        // Injects a GC_ERR_IO failure into the producer's FileWrite, so the next Write fails and
        // reports Failure instead of Success.
        QCOMPARE(camera.p.failCall("FileWrite", GC_ERR_IO, 0, 1), GC_ERR_SUCCESS);
        QVERIFY(setInt(gc, "FileAccessOffset", 0));
        QVERIFY(!operation("Write"));
        QCOMPARE(getString(gc, "FileOperationStatus"), QStringLiteral("Failure"));
        QVERIFY(operation("Close"));
        // Deleting the closed file empties UserData2 and brings the free space back to its
        // starting value.
        QVERIFY(operation("Delete"));
        QCOMPARE(getInt(gc, "FilenameCount"), int64_t(0));
        QCOMPARE(getInt(gc, "FilesystemFreeSize"), freeBefore);
        QVERIFY(!error);
    }

    // Clears the producer's journal, makes one write, and checks that the journal recorded the
    // port write that the write became.
    void journal()
    {
        Camera camera(QStringLiteral("GEV"));
        camera.p.journalClear();
        QVERIFY(setInt(camera.gc, "Width", 320));
        // A first call with no buffer returns the size needed; the second call fills a buffer of
        // that size.
        const size_t needed = camera.p.journal(nullptr, 0);
        QByteArray text(int(needed), 0);
        camera.p.journal(text.data(), size_t(text.size()));
        QVERIFY2(text.contains("GCWritePort SIM-GEV-0001 WidthReg 20008 4 320\n"),
                 text.constData());
    }
};

LUMIVEX_TEST_MAIN(TestSimcamGenicam)
#include "tst_simcam_genicam.moc"
