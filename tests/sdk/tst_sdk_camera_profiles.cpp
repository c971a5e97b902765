// The built-in simulated cameras, each reached through the SDK's C functions as the
// viewer reaches it: its listing record, how it opens and the profile it answers with.

#include "simcamera.h"
#include "testsupport.h"

#include <QtTest/QtTest>

#include <cstring>

namespace {

// Device-module registers of the defect-pixel correction (camera byte order).
constexpr uint32_t DefectClear = 0x10004018;
constexpr uint32_t DefectMax = 0x10004020;

// Reads four register bytes in the camera's order. The bytes 00 00 04 00 give 1024 big-endian and
// 262144 little-endian.
uint32_t fromCamera(const uint8_t *bytes, bool bigEndian)
{
    return bigEndian
        ? uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]
        : uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

// The inverse of fromCamera: 1 becomes 00 00 00 01 for big-endian and 01 00 00 00 for
// little-endian.
void toCamera(uint32_t value, uint8_t *bytes, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes[bigEndian ? 3 - i : i] = uint8_t(value >> (8 * i));
}

} // namespace

// Each test row opens its system, interface and device into these handles through openInterface
// and ZrInterfaceDeviceOpen, and cleanup closes the device and forgets the handles before the next
// row.
class TestSdkCameraProfiles : public SimSdkTest
{
    Q_OBJECT

    void *system = nullptr;
    void *iface = nullptr;
    void *device = nullptr;
    void *remote = nullptr;

    // Opens the system of the type and there the interface, with its device list updated.
    bool openInterface(const QString &tl, const QString &interfaceId)
    {
        // The chain stops at the first failing step. When no system has this transport-layer type,
        // the index is negative and nothing is opened.
        const int index = systemIndex(tl.toLatin1());
        return index >= 0 && ZrLibSystemOpen(uint32_t(index), &system) == ZR_ERR_SUCCESS
            && ZrSystemUpdateInterfaceList(system, nullptr, 1000) == ZR_ERR_SUCCESS
            && ZrSystemInterfaceOpen(system, interfaceId.toUtf8(), &iface) == ZR_ERR_SUCCESS
            && ZrInterfaceUpdateDeviceList(iface, nullptr, 1000) == ZR_ERR_SUCCESS;
    }

    // Reports the first failing step through result. The returned value stays -1 when the lookup
    // or the read fails.
    long long readInteger(const char *name, ZR_RESULT *result)
    {
        void *feature = nullptr;
        long long value = -1;
        *result = ZrFeatureGetByName(remote, name, &feature);
        if (*result == ZR_ERR_SUCCESS)
            *result = ZrFeatureGetValueInt64(remote, feature, &value, false, true);
        return value;
    }

private slots:
    void cleanup()
    {
        if (device)
            ZrDeviceClose(device);
        // All handles are reset, so the next row starts from null pointers.
        device = remote = iface = system = nullptr;
        SimSdkTest::cleanup(); // closes the interface and the system with the SDK
    }

    void profile_data()
    {
        QTest::addColumn<QString>("tl");
        QTest::addColumn<QString>("interfaceId");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("listedStatus");
        QTest::addColumn<int>("controlOpen"); // result of an open for control
        QTest::addColumn<bool>("colour");
        QTest::addColumn<int>("width"); // sensor
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("defectRevision");
        // mapMax is checked against both the feature and the register. clearWorks tells whether
        // writing the custom map number to the clear register should succeed.
        QTest::addColumn<int>("mapMax"); // -1: unreadable through feature and register
        QTest::addColumn<bool>("clearWorks");

        // Most rows list the camera as read-write.
        const int rw = ZR_DEVICE_STATUS_READWRITE;
        QTest::newRow("GigE mono")
            << "GEV"
            << "SIM-GEV-IF0"
            << "SIM-GEV-0001"
            << "Simulated GigE Mono"
            << "2.4.1" << rw << 0 << false << 640 << 480 << 3 << 1024 << true;
        QTest::newRow("GigE colour")
            << "GEV"
            << "SIM-GEV-IF0"
            << "SIM-GEV-0002"
            << "Simulated GigE Colour"
            << "2.4.1" << rw << 0 << true << 640 << 480 << 3 << 1024 << true;
        QTest::newRow("GigE 5-megapixel colour")
            << "GEV"
            << "SIM-GEV-IF0"
            << "SIM-GEV-0006"
            << "Simulated 10GigE Colour 5MP"
            << "2.4.1" << rw << 0 << true << 2448 << 2048 << 3 << 1024 << true;
        // A camera listed read-only refuses an open for control with access denied. profile then
        // reopens it read-only and expects its writes to be refused.
        QTest::newRow("GigE read-only: no control, writes refused")
            << "GEV"
            << "SIM-GEV-IF1"
            << "SIM-GEV-0003"
            << "Simulated GigE Mono (read-only)"
            << "2.4.1" << int(ZR_DEVICE_STATUS_READONLY) << int(ZR_ERR_ACCESS_DENIED) << false
            << 640 << 480 << 3 << 1024 << false;
        QTest::newRow("GigE without model name")
            << "GEV"
            << "SIM-GEV-IF1"
            << "SIM-GEV-0004"
            << ""
            << "2.4.1" << rw << 0 << false << 640 << 480 << 3 << 1024 << true;
        // Listed as free, but opening fails with an I/O error. profile returns before the sensor
        // and map columns are read, so their zeros are never compared.
        QTest::newRow("GigE listed free, open fails")
            << "GEV"
            << "SIM-GEV-IF1"
            << "SIM-GEV-0005"
            << "Simulated GigE Mono (open fails)"
            << "2.4.1" << rw << int(ZR_ERR_IO) << false << 0 << 0 << 0 << 0 << false;
        QTest::newRow("USB3 mono")
            << "U3V"
            << "SIM-U3V-IF0"
            << "SIM-U3V-0001"
            << "Simulated USB3 Mono"
            << "2.4.1" << rw << 0 << false << 640 << 480 << 4 << 1024 << true;
        // The only revision 4 row, whose map uses the layout with 14-bit coordinates.
        QTest::newRow("USB3 large sensor, revision 4")
            << "U3V"
            << "SIM-U3V-IF0"
            << "SIM-U3V-0002"
            << "Simulated USB3 Mono 1280x1024 defect rev.4"
            << "2.4.1" << rw << 0 << false << 1280 << 1024 << 4 << 1024 << true;
        // A map that holds only three entries.
        QTest::newRow("USB3 map of three entries")
            << "U3V"
            << "SIM-U3V-IF0"
            << "SIM-U3V-0003"
            << "Simulated USB3 Mono defect map max 3"
            << "2.4.1" << rw << 0 << false << 640 << 480 << 3 << 3 << true;
        // Neither the feature nor the register gives the map size, which is marked by mapMax = -1.
        QTest::newRow("USB3 map maximum unreadable")
            << "U3V"
            << "SIM-U3V-IF0"
            << "SIM-U3V-0004"
            << "Simulated USB3 Mono defect map max unreadable"
            << "2.4.1" << rw << 0 << false << 640 << 480 << 3 << -1 << true;
        // The size is readable, but writing the clear register fails.
        QTest::newRow("USB3 map clear fails")
            << "U3V"
            << "SIM-U3V-IF0"
            << "SIM-U3V-0005"
            << "Simulated USB3 Mono defect map clear fails"
            << "2.4.1" << rw << 0 << false << 640 << 480 << 3 << 1024 << false;
        // Camera Link reports revision 2.
        QTest::newRow("Camera Link, register path")
            << "CL"
            << "SIM-CL-PORT0"
            << "SIM-CL-0001"
            << "Simulated Camera Link Mono"
            << "2.4.1" << rw << 0 << false << 640 << 480 << 2 << 1024 << true;
        // The only row whose listing and version feature give an older firmware.
        QTest::newRow("Camera Link, firmware 1.0.0")
            << "CL"
            << "SIM-CL-PORT1"
            << "SIM-CL-0002"
            << "Simulated Camera Link Mono (firmware 1.0.0)"
            << "1.0.0" << rw << 0 << false << 640 << 480 << 3 << 1024 << true;
    }

    // Checks the listing record, the open, the open device's own record and features, the stream,
    // the sensor and defect features, the map size, and finally a write, all against the row's
    // columns.
    void profile()
    {
        QFETCH(QString, tl);
        QFETCH(QString, interfaceId);
        QFETCH(QString, deviceId);
        QFETCH(int, listedStatus);
        QFETCH(int, controlOpen);
        QFETCH(int, mapMax);
        QFETCH(bool, clearWorks);
        QVERIFY(openInterface(tl, interfaceId));
        const QByteArray id = deviceId.toUtf8();

        // The listing record: what the viewer's firmware check and access mode read.
        ZR_DEVICE_INFO listed{};
        QCOMPARE(ZrInterfaceDeviceGetInfo(iface, id, &listed), ZR_ERR_SUCCESS);
        QCOMPARE(QString(listed.vendor), QString("Korvane"));
        QTEST(QString(listed.model), "model");
        QTEST(QString(listed.version), "version");
        QCOMPARE(QString(listed.tlType), tl);
        QCOMPARE(listed.accessStatus, listedStatus);

        // The open's result is compared as a plain number, so the expected error code must match
        // exactly.
        QCOMPARE(int(ZrInterfaceDeviceOpen(iface, id, ZR_DEVICE_ACCESS_CONTROL, &device, &remote)),
                 controlOpen);
        // A failed open must leave device null. Rows that are not read-only end here; a read-only
        // camera is opened again with read access so that the rest of the test can run.
        if (controlOpen != ZR_ERR_SUCCESS) {
            QVERIFY(!device);
            if (listedStatus != ZR_DEVICE_STATUS_READONLY)
                return;
            QCOMPARE(ZrInterfaceDeviceOpen(iface, id, ZR_DEVICE_ACCESS_READONLY, &device, &remote),
                     ZR_ERR_SUCCESS);
        }
        const bool readOnly = listedStatus == ZR_DEVICE_STATUS_READONLY;

        ZR_DEVICE_INFO open{};
        QCOMPARE(ZrDeviceGetInfo(device, &open), ZR_ERR_SUCCESS);
        QCOMPARE(QString(open.id), deviceId);
        QTEST(QString(open.model), "model");
        char text[512] = {};
        void *feature = nullptr;
        QCOMPARE(ZrFeatureGetByName(remote, "DeviceModelName", &feature), ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureGetValueString(remote, feature, text, sizeof text, false, true),
                 ZR_ERR_SUCCESS);
        QTEST(QString(text), "model");
        QCOMPARE(ZrFeatureGetByName(remote, "DeviceVersion", &feature), ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureGetValueString(remote, feature, text, sizeof text, false, true),
                 ZR_ERR_SUCCESS);
        QTEST(QString(text), "version");

        // A read-only opened camera has no data stream.
        char streamId[512] = {};
        uint64_t size = sizeof streamId;
        // The stream ID is expected to be readable exactly when the camera was opened for control.
        QCOMPARE(ZrDeviceGetStreamId(device, 0, streamId, &size) == ZR_ERR_SUCCESS, !readOnly);

        // A colour camera names its Bayer filter; a mono one answers "None" (0).
        ZR_RESULT result;
        // The test only checks whether PixelColorFilter is zero or not, so any Bayer filter value
        // passes as colour.
        QTEST(readInteger("PixelColorFilter", &result) != 0, "colour");
        QCOMPARE(result, ZR_ERR_SUCCESS);
        QTEST(int(readInteger("SensorWidth", &result)), "width");
        QCOMPARE(result, ZR_ERR_SUCCESS);
        QTEST(int(readInteger("SensorHeight", &result)), "height");
        QCOMPARE(result, ZR_ERR_SUCCESS);
        QTEST(int(readInteger("DefectPixelCorrection_Revision", &result)), "defectRevision");
        QCOMPARE(result, ZR_ERR_SUCCESS);

        // The map maximum, as the feature and as the register.
        const bool bigEndian = tl != "U3V";
        const long long max = readInteger("DefectPixelCorrection_MapMaxSize", &result);
        uint8_t word[4] = {};
        unsigned long length = sizeof word;
        const ZR_RESULT registerRead = ZrDeviceRead(device, DefectMax, word, &length);
        // An unreadable maximum must fail both through the feature and through the register.
        if (mapMax < 0) {
            QVERIFY(result != ZR_ERR_SUCCESS);
            QVERIFY(registerRead != ZR_ERR_SUCCESS);
        } else {
            QCOMPARE(result, ZR_ERR_SUCCESS);
            QCOMPARE(max, (long long)mapMax);
            QCOMPARE(registerRead, ZR_ERR_SUCCESS);
            QCOMPARE(fromCamera(word, bigEndian), uint32_t(mapMax));
        }

        // Clearing the custom map; a read-only camera refuses every write with -1005.
        toCamera(1, word, bigEndian);
        length = sizeof word;
        const ZR_RESULT clear = ZrDeviceWrite(device, DefectClear, word, &length);
        // A read-only camera must refuse this register write, and also a feature write through the
        // remote module.
        if (readOnly) {
            QCOMPARE(clear, ZR_ERR_ACCESS_DENIED);
            QCOMPARE(ZrFeatureGetByName(remote, "ExposureTime", &feature), ZR_ERR_SUCCESS);
            QCOMPARE(ZrFeatureSetValueFloat(remote, feature, 2000.0, false), ZR_ERR_ACCESS_DENIED);
        } else {
            // For a writable camera, the result of the clear must match the row's clearWorks.
            QCOMPARE(clear == ZR_ERR_SUCCESS, clearWorks);
        }
    }
};

LUMIVEX_TEST_MAIN(TestSdkCameraProfiles)
#include "tst_sdk_camera_profiles.moc"
