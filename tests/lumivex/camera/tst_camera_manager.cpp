// The camera manager and the camera against the simulated GigE Vision producer:
// listing, opening with both access modes, closing by key, identity, settings files.
#include "viewercamera.h"
#include "zrccamera.h"
#include "zrccameramanager.h"
#include "zrcfeaturemanager.h"

#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <memory>

namespace {
// The interface that findCamera and the key checks expect the test cameras under.
const QString kInterface = QStringLiteral("SIM-GEV-IF0");
const QString kCamera1 = QStringLiteral("SIM-GEV-0001");
const QString kCamera2 = QStringLiteral("SIM-GEV-0002");

// Returns -1 when findCamera finds no camera, which shows as a null system.
int accessStatusOf(ZrCCameraManager &manager, const QString &deviceId)
{
    const ZrCCameraInfo info = findCamera(manager, deviceId);
    return info.system ? info.deviceInfo.accessStatus : -1;
}

// The SDK's opens as this executable's viewer code calls them: interface opens are
// counted, and a device open can be made to succeed without a remote device.
std::atomic<int> interfaceOpens{0};
// A one-shot flag: the device-open wrapper clears it the first time it takes effect.
std::atomic<bool> withoutRemoteDevice{false};

// dlsym with RTLD_NEXT finds the next definition of the name after this executable in lookup
// order, which is the SDK's own function, so the wrappers below can forward to it.
template <typename F>
F realFunction(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

// Because it is defined in the test executable, this function takes the place of the SDK's for the
// viewer code's calls. It counts each interface open and then forwards the call unchanged.
extern "C" ZR_RESULT ZrSystemInterfaceOpen(ZR_SYSTEM_HANDLE system, const char *interfaceId,
                                           ZR_INTERFACE_HANDLE *interfaceHandle)
{
    // The function-local static looks the symbol up once, on first use.
    static const auto real =
        realFunction<decltype(&ZrSystemInterfaceOpen)>("ZrSystemInterfaceOpen");
    ++interfaceOpens;
    return real(system, interfaceId, interfaceHandle);
}

// Forwards the device open. When the flag is set and the open succeeded, it hands back a null
// remote device while the device itself stays open.
extern "C" ZR_RESULT ZrInterfaceDeviceOpen(ZR_INTERFACE_HANDLE interfaceHandle,
                                           const char *deviceId, int32_t access,
                                           ZR_DEVICE_HANDLE *device,
                                           ZR_REMOTE_DEVICE_HANDLE *remoteDevice)
{
    static const auto real =
        realFunction<decltype(&ZrInterfaceDeviceOpen)>("ZrInterfaceDeviceOpen");
    const ZR_RESULT code = real(interfaceHandle, deviceId, access, device, remoteDevice);
    // exchange reads and clears the flag in one step, so only a single open is affected.
    if (code == ZR_ERR_SUCCESS && withoutRemoteDevice.exchange(false))
        *remoteDevice = nullptr;
    return code;
}

// Each test gets a new manager for the GEV system found in initTestCase; cleanup destroys it again
// after the test.
class TestCameraManager : public QObject
{
    Q_OBJECT

    int gevIndex = -1;
    std::unique_ptr<ZrCCameraManager> manager;

private slots:
    void initTestCase()
    {
        QVERIFY(initSdk());
        // A negative index means no system of type GEV was found.
        gevIndex = systemIndex("GEV");
        QVERIFY(gevIndex >= 0);
    }
    void init() { manager.reset(new ZrCCameraManager(unsigned(gevIndex))); }
    void cleanup() { manager.reset(); }
    // Closes the library after the last cleanup has destroyed the manager.
    void cleanupTestCase() { ZrLibClose(); }

    void managerOfMissingSystemStillExists()
    {
        // Index 999 names no system: the manager is still built, with a null system and an empty
        // tlType, and discovery returns nothing.
        ZrCCameraManager missing(999);
        QVERIFY(!missing.system);
        QCOMPARE(missing.tlInfo.tlType[0], '\0');
        ZrCInterfaceInfoList interfaces;
        missing.DiscoverInterfaces(interfaces, 100);
        QVERIFY(interfaces.isEmpty());
    }

    void listsCamerasIntoRecords()
    {
        QCOMPARE(ZrCFieldText(manager->tlInfo.tlType), QStringLiteral("GEV"));
        ZrCInterfaceInfoList interfaces;
        manager->DiscoverInterfaces(interfaces, 1000);
        // The GEV producer offers two interfaces, IF0 and IF1.
        QCOMPARE(interfaces.size(), 2);
        QCOMPARE(ZrCFieldText(interfaces[0].id), kInterface);
        QCOMPARE(ZrCFieldText(interfaces[1].id), QStringLiteral("SIM-GEV-IF1"));

        ZrCCameraInfoList cameras;
        manager->DiscoverCameras(interfaces[0], cameras, 1000);
        manager->DiscoverCameras(interfaces[0], cameras, 1000); // appended, never cleared
        // Three cameras per discovery, listed twice in the same order, gives six.
        QCOMPARE(cameras.size(), 6);
        QStringList ids;
        for (const ZrCCameraInfo &info : cameras) {
            QCOMPARE(info.system, manager->system);
            QCOMPARE(ZrCFieldText(info.tlInfo.tlType), QStringLiteral("GEV"));
            QCOMPARE(ZrCFieldText(info.interfaceInfo.id), kInterface);
            // Every camera reports read-write status because none is open yet.
            QCOMPARE(info.deviceInfo.accessStatus, int(ZR_DEVICE_STATUS_READWRITE));
            ids << ZrCFieldText(info.deviceInfo.id);
        }
        const QString fiveMegapixel = QStringLiteral("SIM-GEV-0006");
        QCOMPARE(ids, (QStringList{kCamera1, kCamera2, fiveMegapixel, kCamera1, kCamera2,
                                   fiveMegapixel}));
    }

    void discoveringInterfacesTwiceKeepsThemOpen()
    {
        // findCamera discovers the interfaces, which opens each of the two once.
        interfaceOpens = 0;
        ZrCCameraInfo info = findCamera(*manager, kCamera1);
        QVERIFY(info.system);
        const int opened = interfaceOpens;
        QCOMPARE(opened, 2); // the producer's two interfaces, each opened once
        ZrCInterfaceInfoList interfaces;
        manager->DiscoverInterfaces(interfaces, 1000);
        manager->DiscoverInterfaces(interfaces, 1000);
        // Each of the two extra discoveries appends both interfaces again, giving 4 entries, but
        // opens nothing new.
        QCOMPARE(interfaces.size(), 4);
        QCOMPARE(int(interfaceOpens), opened);
        ZrCCamera *camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        QVERIFY(camera);
        manager->CloseCamera(ZrCCameraKey(info));
    }

    // An open that succeeds without a remote device gives no camera and closes the
    // device again, so the camera can be opened with control access afterwards.
    void openWithoutRemoteDevice()
    {
        const ZrCCameraInfo info = findCamera(*manager, kCamera1);
        QVERIFY(info.system);
        // The wrapper clears the flag only on a successful device open, so a cleared flag proves
        // the SDK open succeeded.
        withoutRemoteDevice = true;
        QVERIFY(!manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL));
        QVERIFY(!withoutRemoteDevice);
        // This second open succeeds only because the first open's device was closed again.
        ZrCCamera *camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        QVERIFY(camera);
        QVERIFY(camera->remoteDevice);
        manager->CloseCamera(ZrCCameraKey(info));
    }

    void camerasOfUnopenedInterfacesAreNeitherListedNorOpened()
    {
        // Filled in by hand without discovering interfaces on this fresh manager, so its interface
        // was never opened here.
        ZrCCameraInfo info;
        std::strcpy(info.interfaceInfo.id, "SIM-GEV-IF0");
        std::strcpy(info.deviceInfo.id, "SIM-GEV-0001");
        ZrCCameraInfoList cameras;
        manager->DiscoverCameras(info.interfaceInfo, cameras, 1000);
        QVERIFY(cameras.isEmpty());
        QVERIFY(!manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL));
    }

    void openAndCloseByKey_data()
    {
        QTest::addColumn<int>("access");
        // The access mode is kept as an int so it can be stored in test data.
        QTest::newRow("control") << int(ZR_DEVICE_ACCESS_CONTROL);
        QTest::newRow("read-only") << int(ZR_DEVICE_ACCESS_READONLY);
    }
    void openAndCloseByKey()
    {
        QFETCH(int, access);
        const ZrCCameraInfo info = findCamera(*manager, kCamera1);
        QVERIFY(info.system);
        ZrCCamera *camera = manager->OpenCamera(info, access);
        QVERIFY(camera);
        QVERIFY(camera->device && camera->remoteDevice);
        QVERIFY(camera->remoteDeviceFeatureManager && camera->deviceFeatureManager
                && camera->interfaceFeatureManager && camera->systemFeatureManager);
        QCOMPARE(camera->deviceId, kCamera1);
        QCOMPARE(camera->interfaceId, kInterface);
        QCOMPARE(camera->property("ID").toString(), kCamera1);
        // The ID and HANDLE properties mirror deviceId and the device handle.
        QCOMPARE(camera->property("HANDLE").value<void *>(), camera->device);

        // Discovery marks the held camera, whatever the SDK says, and only that one.
        QCOMPARE(accessStatusOf(*manager, kCamera1), int(ZRC_ACCESS_STATUS_OPENED));
        QCOMPARE(accessStatusOf(*manager, kCamera2), int(ZR_DEVICE_STATUS_READWRITE));

        // A held key is refused; the camera first opened stays usable.
        QVERIFY(!manager->OpenCamera(info, access));
        QVariant value;
        QVERIFY(camera->remoteDeviceFeatureManager->GetValue("DeviceID", value));
        QCOMPARE(value.toString(), kCamera1);

        // An unknown key changes nothing.
        manager->CloseCamera(QStringLiteral("SIM-GEV-IF0/NO-SUCH-CAMERA"));
        QCOMPARE(accessStatusOf(*manager, kCamera1), int(ZRC_ACCESS_STATUS_OPENED));

        // The QPointer turns null when the camera object is deleted, which shows that closing
        // destroys it.
        QPointer<ZrCCamera> watch(camera);
        manager->CloseCamera(ZrCCameraKey(info));
        QVERIFY(watch.isNull());
        // After the close, discovery again reports the SDK's own read-write status.
        QCOMPARE(accessStatusOf(*manager, kCamera1), int(ZR_DEVICE_STATUS_READWRITE));
        // The device was closed: it opens again.
        camera = manager->OpenCamera(info, access);
        QVERIFY(camera);
        manager->CloseCamera(ZrCCameraKey(info));
    }

    // A camera of the GEV producer listed, opened, read and written, closed by key.
    void readAndWriteThroughAnOpenCamera()
    {
        const ZrCCameraInfo info = findCamera(*manager, kCamera2);
        QVERIFY(info.system);
        ZrCCamera *camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        QVERIFY(camera);
        ZrCFeatureManager *remote = camera->remoteDeviceFeatureManager;
        QVariant width;
        QVERIFY(remote->GetValue("Width", width));
        QVERIFY(width.toLongLong() > 0);
        // In control mode the simulated TestInteger feature can be written and then read back.
        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(124))));
        QVariant value;
        QVERIFY(remote->GetValue("TestInteger", value, true, true));
        QCOMPARE(value.toLongLong(), 124);
        manager->CloseCamera(ZrCCameraKey(info));
    }

    void identityOfTheCamera()
    {
        const ZrCCameraInfo info = findCamera(*manager, kCamera1);
        ZrCCamera *camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_READONLY);
        QVERIFY(camera);
        const ZR_DEVICE_INFO device = camera->GetInfo();
        QCOMPARE(ZrCFieldText(device.id), kCamera1);
        QCOMPARE(ZrCFieldText(device.model), QStringLiteral("Simulated GigE Mono"));
        // Model and serial number are fixed texts of the simulated camera.
        QCOMPARE(ZrCFieldText(device.serialNumber), QStringLiteral("G0001"));
        QCOMPARE(camera->GetManufacturerInfo(), QStringLiteral("Simulated camera"));
        manager->CloseCamera(ZrCCameraKey(info));
    }

    void cameraWithoutStreamKeepsItsFeatures()
    {
        const SimProducers::Control control = SimProducers::control("GEV");
        QVERIFY(control.ok());
        // Makes the simulated producer fail the stream-id and stream-open calls during the open
        // below.
        control.failCall("DevGetDataStreamID", ZR_ERR_ERROR, 0, -1);
        control.failCall("DevOpenDataStream", ZR_ERR_ERROR, 0, -1);
        const ZrCCameraInfo info = findCamera(*manager, kCamera1);
        ZrCCamera *camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        // Faults are cleared right after the open so later tests run without them.
        control.clearFaults();
        QVERIFY(camera);
        // A camera without a stream lacks every stream member, yet its remote features still work.
        QVERIFY(!camera->streamFeatureManager);
        QVERIFY(!camera->dataStream);
        QVERIFY(!camera->stream);
        QVariant value;
        QVERIFY(camera->remoteDeviceFeatureManager->GetValue("DeviceModelName", value));
        QCOMPARE(value.toString(), QStringLiteral("Simulated GigE Mono"));
        manager->CloseCamera(ZrCCameraKey(info));
    }

    // Settings files are named by the file system's bytes: any character works.
    void settingsSaveAndLoad()
    {
        const ZrCCameraInfo info = findCamera(*manager, kCamera1);
        ZrCCamera *camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        QVERIFY(camera);
        // The guard closes the camera on every way out of the test, including QSKIP and a failed
        // QVERIFY.
        auto close = qScopeGuard([&] { manager->CloseCamera(ZrCCameraKey(info)); });
        // A probe with a path that does not exist shows whether the SDK supports settings files.
        if (ZrDeviceLoadSettings(camera->device, "/nonexistent/file") == ZR_ERR_NOT_IMPLEMENTED)
            QSKIP("the SDK has no camera settings files yet");

        QTemporaryDir dir;
        // The file name contains non-ASCII characters and a space.
        const QString path = dir.filePath(
            QString::fromUtf8("Einstellungen \xc3\xa4\xc3\xb6 \xe6\x97\xa5\xe6\x9c\xac.txt"));
        ZrCFeatureManager *remote = camera->remoteDeviceFeatureManager;
        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(100))));
        QVERIFY(camera->SaveSettings(path));
        QVERIFY(QFileInfo::exists(path));
        // Saves 100, then sets 200, so reading 100 after the load proves the file was applied.
        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(200))));
        QVERIFY(camera->LoadSettings(path));
        QVariant value;
        QVERIFY(remote->GetValue("TestInteger", value, true, true));
        QCOMPARE(value.toLongLong(), 100);

        // Loading a missing file and saving into a folder that does not exist both report failure.
        QVERIFY(!camera->LoadSettings(dir.filePath(QStringLiteral("missing.txt"))));
        QVERIFY(!camera->SaveSettings(dir.filePath(QStringLiteral("no/such/folder/file.txt"))));
    }
};

LUMIVEX_TEST_MAIN(TestCameraManager)
#include "tst_camera_manager.moc"
