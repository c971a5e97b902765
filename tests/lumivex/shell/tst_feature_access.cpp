// Feature access by type against the simulated camera's test features, the
// logging function, image saving and the producer listings.

#include "logtrace.h"
#include "simcamera.h"
#include "testsupport.h"
#include "zrcutil.h"
#include "zrcutilgentl.h"

#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <pfnc.h>

namespace {

// What the SDK wrote to its log file so far.
QString logText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Marker placed in a value before a call, so a test can see whether the call left that value as it
// was.
const QVariant kUntouched = QStringLiteral("untouched");

} // namespace

class TestFeatureAccess : public QObject
{
    Q_OBJECT

private:
    // Holds the SDK log file for the whole object.
    QTemporaryDir m_dir;
    QString m_log;

private slots:
    void initTestCase()
    {
        // Without the simulated producers, every test here would fail, so the whole class is
        // skipped.
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        // Every failure line of the viewer reaches the SDK's log file.
        m_log = m_dir.path() + "/sdk.log";
        // Every logTrace call in this file uses the same level 0x2, so its lines reach the file
        // opened below.
        ZrLogSetGlobalDebugLevel(0x2);
        // From here on, every test may look for its lines in m_log.
        ZrLogEnableFileLogging(true, QFile::encodeName(m_log).constData());
    }

    void read_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QVariant>("expected");
        // Integers are expected as qint64, so read() compares the type as well as the value.
        QTest::newRow("integer") << "TestInteger" << QVariant(qint64(8));
        QTest::newRow("integer beyond 32 bits") << "TestInteger64" << QVariant(qint64(1) << 36);
        QTest::newRow("boolean") << "TestBoolean" << QVariant(false);
        QTest::newRow("float") << "TestFloat" << QVariant(1.5);
        QTest::newRow("string") << "TestString" << QVariant(QStringLiteral("Simulated"));
        QTest::newRow("enumeration entry value") << "TestEnumeration" << QVariant(qint64(20));
        // A command yields an invalid QVariant, while the call itself still returns true.
        QTest::newRow("command is not readable") << "TestCommand" << QVariant();
        // For a register or a category, the call returns true but leaves the passed value
        // untouched.
        QTest::newRow("register untouched") << "TestRegister" << kUntouched;
        QTest::newRow("category untouched") << "TestControl" << kUntouched;
        // Features that cannot be read, are unavailable or deny access all give an invalid
        // QVariant instead of a failed call.
        QTest::newRow("unreadable gives null") << "TestUnreadable" << QVariant();
        QTest::newRow("unavailable gives null") << "TestUnavailable" << QVariant();
        QTest::newRow("access denied gives null") << "TestAccessDenied" << QVariant();
    }

    void read()
    {
        QFETCH(QString, feature);
        QFETCH(QVariant, expected);
        SimCamera camera;
        QVERIFY(camera.ok());
        // Starting from the marker separates "set to null" from "not written at all".
        QVariant value = kUntouched;
        QVERIFY(ZrCUtil::GetFeatureValue(camera.remote, feature.toLatin1().constData(), value));
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid()) {
            // An equal value stored in another type, such as int instead of qint64, fails here.
            QCOMPARE(value.metaType(), expected.metaType());
            QCOMPARE(value, expected);
        }
        // The handle form answers the same.
        QVariant byHandle = kUntouched;
        // Looks the feature up by its handle instead of its name; the result must equal the one
        // read by name.
        QVERIFY(ZrCUtil::GetFeatureValue(camera.remote,
                                         camera.feature(feature.toLatin1().constData()), byHandle));
        QCOMPARE(byHandle, value);
    }

    void longStringIsCut()
    {
        SimCamera camera;
        QVERIFY(camera.ok());
        QVariant value;
        QVERIFY(ZrCUtil::GetFeatureValue(camera.remote, "TestStringLong", value));
        const QByteArray text = value.toString().toUtf8();
        // The string is cut to at most 511 bytes; the lower bound of 400 shows it was cut and not
        // dropped.
        QVERIFY(text.size() <= 511);
        QVERIFY(text.size() > 400);
        // The text must consist only of 'L', so nothing else was added where it was cut.
        QCOMPARE(text, QByteArray(text.size(), 'L'));
    }

    void write_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("readBack");
        QTest::newRow("integer") << "TestInteger" << QVariant(44) << true << QVariant(qint64(44));
        // A refused write returns false and leaves the earlier value of 8 in place.
        QTest::newRow("integer out of range")
            << "TestInteger" << QVariant(2000) << false << QVariant(qint64(8));
        QTest::newRow("integer off increment")
            << "TestInteger" << QVariant(9) << false << QVariant(qint64(8));
        QTest::newRow("locked") << "TestLocked" << QVariant(5) << false << QVariant(qint64(0));
        QTest::newRow("boolean") << "TestBoolean" << QVariant(true) << true << QVariant(true);
        QTest::newRow("float number three decimals")
            << "TestFloat" << QVariant(2.125) << true << QVariant(2.125);
        QTest::newRow("float number small")
            << "TestFloat" << QVariant(0.001) << true << QVariant(0.001);
        // Text is parsed as a number with either a comma or a point as the decimal mark, so "2,5"
        // gives 2.5.
        QTest::newRow("float typed comma")
            << "TestFloat" << QVariant("2,5") << true << QVariant(2.5);
        QTest::newRow("float typed point")
            << "TestFloat" << QVariant("-7.5") << true << QVariant(-7.5);
        // Text that is no number, or a null value, is refused and the value stays at 1.5.
        QTest::newRow("float typed no number refused")
            << "TestFloat" << QVariant("abc") << false << QVariant(1.5);
        QTest::newRow("float null refused") << "TestFloat" << QVariant() << false << QVariant(1.5);
        QTest::newRow("string utf-8") << "TestString" << QVariant(QStringLiteral("Grüße °C"))
                                      << true << QVariant(QStringLiteral("Grüße °C"));
        QTest::newRow("enumeration by value")
            << "TestEnumeration" << QVariant(30) << true << QVariant(qint64(30));
        // An enumeration is written by its integer value, and a value whose entry is not available
        // is refused.
        QTest::newRow("enumeration unavailable entry")
            << "TestEnumeration" << QVariant(40) << false << QVariant(qint64(20));
        // A command runs even with a null value, and reading it back still gives null.
        QTest::newRow("command") << "TestCommand" << QVariant() << true << QVariant();
        // For a register or a category, the write returns true but nothing is written, so the read
        // leaves the marker.
        QTest::newRow("register not written")
            << "TestRegister" << QVariant(1) << true << kUntouched;
        QTest::newRow("category not written") << "TestControl" << QVariant(1) << true << kUntouched;
    }

    void write()
    {
        QFETCH(QString, feature);
        QFETCH(QVariant, written);
        QFETCH(bool, ok);
        QFETCH(QVariant, readBack);
        SimCamera camera;
        QVERIFY(camera.ok());
        const QByteArray name = feature.toLatin1();
        QCOMPARE(ZrCUtil::SetFeatureValue(camera.remote, name.constData(), written), ok);
        QVariant value = kUntouched;
        QVERIFY(ZrCUtil::GetFeatureValue(camera.remote, name.constData(), value));
        QCOMPARE(value, readBack);
    }

    void failuresAreLogged_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QString>("line");
        // "1,2,3x" can't be parsed as a number, so the failure line quotes the text exactly as
        // given.
        QTest::newRow("text that is no number")
            << "TestFloat" << QVariant("1,2,3x")
            << "SetFeatureValue Failed! Not a number:TestFloat \"1,2,3x\"";
        QTest::newRow("refused integer")
            << "TestInteger" << QVariant(2001)
            << "SetFeatureValue Failed! ZrFeatureSetValueInt64:TestInteger";
        // An unknown name fails at the name lookup, so the line ends right after the call's name.
        QTest::newRow("unknown feature")
            << "NoSuchFeature" << QVariant(1) << "SetFeatureValue Failed! ZrFeatureGetByName:";
    }

    void failuresAreLogged()
    {
        QFETCH(QString, feature);
        QFETCH(QVariant, written);
        QFETCH(QString, line);
        SimCamera camera;
        QVERIFY(camera.ok());
        QVERIFY(!ZrCUtil::SetFeatureValue(camera.remote, feature.toLatin1().constData(), written));
        // QTRY_VERIFY2 polls because the log line can reach the file after the call returns. On
        // failure it shows the last 400 characters of the log.
        QTRY_VERIFY2(logText(m_log).contains(line), qPrintable(logText(m_log).right(400)));
    }

    void invalidArguments()
    {
        QVariant value = kUntouched;
        // With no camera handle, each function returns false and writes nothing into value, which
        // the final check confirms.
        QVERIFY(!ZrCUtil::GetFeatureValue(nullptr, "Width", value));
        QVERIFY(!ZrCUtil::GetFeatureValue(nullptr, static_cast<void *>(nullptr), value));
        QVERIFY(!ZrCUtil::SetFeatureValue(nullptr, "Width", 1));
        QVERIFY(!ZrCUtil::GetFeatureValueEnum(nullptr, "PixelFormat", value));
        QCOMPARE(value, kUntouched);
    }

    void enumerationText()
    {
        SimCamera camera;
        QVERIFY(camera.ok());
        QVariant value;
        QVERIFY(ZrCUtil::GetFeatureValueEnum(camera.remote, "TestEnumeration", value));
        // The entry's name is returned as text, where read() gives its value of 20.
        QCOMPARE(value, QVariant(QStringLiteral("Beta")));
        QVariant notEnum = kUntouched;
        // A feature that is not an enumeration is refused, leaves the value untouched and logs its
        // own line.
        QVERIFY(!ZrCUtil::GetFeatureValueEnum(camera.remote, "TestInteger", notEnum));
        QCOMPARE(notEnum, kUntouched);
        QTRY_VERIFY(logText(m_log).contains("GetFeatureValueEnum Failed! Feature not an Enum!"));
    }

    void logTraceHandsOverText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("percent signs") << "rate 100% done %s %n %d";
        QTest::newRow("plain") << "a line of the viewer";
    }

    void logTraceHandsOverText()
    {
        QFETCH(QString, text);
        const QByteArray utf8 = text.toUtf8();
        // Passing the text through "%s" keeps its % signs from being taken as format directives.
        logTrace(0x2, "%s", utf8.constData());
        QTRY_VERIFY(logText(m_log).contains(text));
        // Each line that logTrace writes must also carry the text "Lumivex2".
        QVERIFY(logText(m_log).contains("Lumivex2"));
    }

    void logTraceCutsLongText()
    {
        QByteArray text(8191, 'k');
        text += QByteArray(809, '~'); // 9000 characters: the ~ are past the buffer
        // Skipping four bytes and adding "cut:" keeps the formatted line at 9000 characters, with
        // the first ~ at offset 8191. The check passes only if no more than the first 8191
        // characters reach the log.
        logTrace(0x2, "cut:%s", text.constData() + 4);
        QTRY_VERIFY(logText(m_log).contains("cut:kkkk"));
        QVERIFY(!logText(m_log).contains('~'));
    }

    void saveImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic");
        // Files are told apart by their first bytes: "\x89PNG" for PNG and "BM" for BMP.
        QTest::newRow("png") << "a.png" << QByteArray("\x89PNG");
        QTest::newRow("bmp upper case") << "b.BMP" << QByteArray("BM");
        // A suffix other than bmp or raw, or no suffix at all, gives a PNG file.
        QTest::newRow("tif saved as png") << "c.tif" << QByteArray("\x89PNG");
        QTest::newRow("no suffix saved as png") << "d" << QByteArray("\x89PNG");
        // Characters outside ASCII in the folder name must survive into the file path.
        QTest::newRow("folder with any characters") << "Ärger 日本/e.png" << QByteArray("\x89PNG");
    }

    void saveImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        // 16 by 8 pixels at one byte each is 128 bytes, matching imageSize below.
        QByteArray pixels(16 * 8, '\x40');
        _ZR_BUFFER_INFO image{};
        image.imageData = pixels.data();
        image.width = 16;
        image.height = 8;
        image.imageSize = quint64(pixels.size());
        image.pixelFormat = 0x101; // the SDK's short Mono8 code
        QVERIFY(ZrCUtil::SaveImageToFile(path, image));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(magic.size()), magic);
    }

    void saveRawImage()
    {
        QTemporaryDir dir;
        QByteArray pixels(4 * 2, '\x11');
        _ZR_BUFFER_INFO image{};
        image.imageData = pixels.data();
        image.width = 4;
        image.height = 2;
        image.imageSize = 8;
        image.pixelFormat = pfnc::Mono8;
        // The suffix ".Raw" in mixed case selects the raw form. The check only asks that the pixel
        // bytes appear somewhere in the file.
        QVERIFY(ZrCUtil::SaveImageToFile(dir.path() + "/f.Raw", image));
        QFile file(dir.path() + "/f.Raw");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(pixels));
        // The save fails when the target folder does not exist, so the caller must create it
        // first.
        QVERIFY(!ZrCUtil::SaveImageToFile(dir.path() + "/missing/g.png", image));
    }

    void deepCopy()
    {
        QByteArray pixels("0123456789");
        _ZR_BUFFER_INFO source{};
        source.imageData = pixels.data();
        source.width = 5;
        source.height = 2;
        source.imageSize = 10;
        // Each half of reserved0 is set to a different pattern in source and copy, so the result
        // shows which half came from where.
        source.reserved0 = 0x1111111122222222ULL;
        source.pixelFormat = pfnc::Mono8;
        source.imageId = 77;
        source.timestamp = 123456;
        _ZR_BUFFER_INFO copy{};
        copy.reserved0 = 0xAAAAAAAABBBBBBBBULL;
        QVERIFY(ZrCUtil::BufferInfoDeepCopy(copy, source));
        // The pixels are copied into a new buffer, not shared with the source.
        QVERIFY(copy.imageData != source.imageData);
        QCOMPARE(QByteArray(static_cast<const char *>(copy.imageData), 10), pixels);
        QCOMPARE(copy.width, quint64(5));
        QCOMPARE(copy.height, quint64(2));
        QCOMPARE(copy.imageId, quint64(77));
        QCOMPARE(copy.timestamp, quint64(123456));
        QCOMPARE(copy.pixelFormat, quint64(pfnc::Mono8));
        // The upper 32 bits keep the copy's own pattern, while the lower 32 bits come from the
        // source.
        QCOMPARE(copy.reserved0, 0xAAAAAAAA22222222ULL);
        // The copy's buffer belongs to the caller, who frees it with delete[] as an unsigned char
        // array.
        delete[] static_cast<unsigned char *>(copy.imageData);

        _ZR_BUFFER_INFO empty{};
        _ZR_BUFFER_INFO untouched{};
        untouched.width = 9;
        // A source with no image data is refused, and the target keeps its fields and stays
        // without data.
        QVERIFY(!ZrCUtil::BufferInfoDeepCopy(untouched, empty));
        QCOMPARE(untouched.width, quint64(9));
        QVERIFY(!untouched.imageData);
    }

    void listing_data()
    {
        QTest::addColumn<QString>("tlType");
        QTest::addColumn<QString>("failingCall");
        // A value of -1 for devicesOnFirst means the test stops after the interface count.
        QTest::addColumn<int>("interfaces");
        QTest::addColumn<int>("devicesOnFirst");
        // The first GigE Vision interface holds three cameras (SIM-GEV-0001, 0002, 0006).
        QTest::newRow("gev") << "GEV"
                             << "" << 2 << 3;
        QTest::newRow("cl ports") << "CL"
                                  << "" << 2 << 1;
        // When an interface's id or info call fails, that interface is left out, so one of the two
        // remains.
        QTest::newRow("interface id fails") << "CL"
                                            << "TLGetInterfaceID" << 1 << -1;
        QTest::newRow("interface info fails") << "CL"
                                              << "TLGetInterfaceInfo" << 1 << -1;
        // When a device's id or info call fails, that camera is left out, so two of the three
        // remain.
        QTest::newRow("device id fails") << "GEV"
                                         << "IFGetDeviceID" << 2 << 2;
        QTest::newRow("device info fails") << "GEV"
                                           << "IFGetDeviceInfo" << 2 << 2;
        // When the interface list itself fails, nothing is found.
        QTest::newRow("interface list fails") << "GEV"
                                              << "TLUpdateInterfaceList" << 0 << -1;
    }

    void listing()
    {
        QFETCH(QString, tlType);
        QFETCH(QString, failingCall);
        QFETCH(int, interfaces);
        QFETCH(int, devicesOnFirst);
        const QByteArray type = tlType.toLatin1();
        // "none" opens no camera on the Camera Link producer, while the GigE Vision camera is
        // named by its id.
        SimCamera camera(type.constData(), type == "GEV" ? "SIM-GEV-0001" : "none");
        QVERIFY(camera.control.ok() && camera.system);
        const auto failCall = camera.control.failCall;
        // Calls starting with "TL" are armed before the interfaces are listed; the others wait
        // until the interface is open.
        const bool failsInterfaces = failingCall.startsWith("TL");
        if (failsInterfaces)
            QCOMPARE(failCall(failingCall.toLatin1().constData(), ZR_ERR_ERROR, 0, 1), 0);

        QList<ZR_INTERFACE_INFO> found;
        ZrCUtilGenTL::DiscoverInterfaces(camera.system, found, 1000);
        QCOMPARE(found.size(), interfaces);
        if (devicesOnFirst < 0)
            return;
        // Listing again appends the same records once more.
        ZrCUtilGenTL::DiscoverInterfaces(camera.system, found, 1000);
        QCOMPARE(found.size(), 2 * interfaces);
        QCOMPARE(QByteArray(found.at(interfaces).id), QByteArray(found.at(0).id));

        ZR_INTERFACE_HANDLE iface = nullptr;
        QCOMPARE(ZrSystemInterfaceOpen(camera.system, found.at(0).id, &iface), ZR_ERR_SUCCESS);
        // Arming the device call only after the interface is open means the failure hits the
        // device listing and not the open.
        if (!failsInterfaces && !failingCall.isEmpty())
            QCOMPARE(failCall(failingCall.toLatin1().constData(), ZR_ERR_ERROR, 0, 1), 0);
        QList<ZR_DEVICE_INFO> devices;
        ZrCUtilGenTL::DiscoverDevices(iface, devices, 1000);
        QCOMPARE(devices.size(), devicesOnFirst);
        for (const ZR_DEVICE_INFO &device : devices)
            QCOMPARE(QByteArray(device.tlType), type);
    }

    // Producers that count more entries than they have, answer every index, repeat one id,
    // or give ids too long for the records: every listing ends, an id is listed once, and
    // a camera that cannot be listed is named in the log.
    void listingAMisbehavingProducer_data()
    {
        // Names the variant's folder "doccam_<variant>" under DOCCAM_VARIANTS_DIR.
        QTest::addColumn<QByteArray>("variant");
        QTest::addColumn<int>("interfaces");
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("logged");
        // The producer reports 4294967295 devices but answers only index 0; the listing gives up
        // and logs one line.
        QTest::newRow("4294967295 entries, only the first answers")
            << QByteArray("many_devices") << 1 << 1
            << "DiscoverDevices Failed! ZrInterfaceGetDeviceId[1..16]:-1017: listing ends";
        // When every index answers, the listing stops at 4096 entries and says so in the log.
        QTest::newRow("4294967295 entries, each answers")
            << QByteArray("every_index") << 4096 << 4096
            << "DiscoverDevices ZrInterfaceGetNumDevices:4294967295: the first 4096 are listed";
        QTest::newRow("one id at every index") << QByteArray("repeat_id") << 1 << 1 << QString();
        // An id longer than 1048576 bytes makes the camera be skipped with a line that names only
        // its index and interface.
        QTest::newRow("ids of 512 MB")
            << QByteArray("huge_id_size") << 0 << 0
            << "DiscoverDevices Skipped! camera 0 of interface DocIF: its id is longer than "
               "1048576 bytes";
        // A 600-byte id is longer than the 511 bytes a record holds. The log quotes the model, the
        // serial and the id cut to "DocCam", 58 'x' and "...".
        QTest::newRow("a device id of 600 bytes")
            << QByteArray("long_device_id") << 1 << 0
            << "DiscoverDevices Skipped! camera 0 of interface DocIF (model \"Document camera\", "
               "serial \"0001\", id \"DocCam"
                + QString(58, QLatin1Char('x')) + "...\"): its id is longer than 511 bytes";
    }
    void listingAMisbehavingProducer()
    {
        QFETCH(QByteArray, variant);
        QFETCH(int, interfaces);
        QFETCH(int, devices);
        QFETCH(QString, logged);
        const QByteArray dir = DOCCAM_VARIANTS_DIR "/doccam_" + variant;
        // Loads the variant's producer instead of the simulated ones used by the other tests.
        QCOMPARE(ZrLibInit(dir.constData(), "", "", ""), ZR_ERR_SUCCESS);
        // Closes the library on every way out, including a failed QCOMPARE that returns early.
        const auto close = qScopeGuard([] { ZrLibClose(); });
        ZR_SYSTEM_HANDLE system = nullptr;
        QCOMPARE(ZrLibSystemOpen(0, &system), ZR_ERR_SUCCESS);

        QList<ZR_INTERFACE_INFO> foundInterfaces;
        ZrCUtilGenTL::DiscoverInterfaces(system, foundInterfaces, 1000);
        QCOMPARE(foundInterfaces.size(), interfaces);
        ZR_INTERFACE_HANDLE iface = nullptr;
        QCOMPARE(ZrSystemInterfaceOpen(system, "DocIF", &iface), ZR_ERR_SUCCESS);
        QList<ZR_DEVICE_INFO> found;
        ZrCUtilGenTL::DiscoverDevices(iface, found, 1000, "DocIF");
        QCOMPARE(found.size(), devices);
        // As many distinct ids as records means no camera was listed twice, which the repeat_id
        // row needs.
        QSet<QByteArray> ids;
        for (const ZR_DEVICE_INFO &device : found)
            ids.insert(QByteArray(device.id));
        QCOMPARE(ids.size(), devices);
        // The repeat_id row expects no log line.
        if (!logged.isEmpty())
            QTRY_VERIFY2(logText(m_log).contains(logged), qPrintable(logText(m_log).right(600)));
    }
};

LUMIVEX_TEST_MAIN(TestFeatureAccess)
#include "tst_feature_access.moc"
