// Camera discovery against the simulated producers: the controller's change detection and
// its discovery threads, the discovery tree, and the discovery window.
#include "discovery/zrcdiscoverycontroller.h"
#include "discovery/zrcdiscoverytreeview.h"
#include "discovery/zrcdiscoverywidget.h"
#include "viewercamera.h"
#include "zrccameramanager.h"
#include "zrcsettings.h"

#include "accessiblewalk.h"
#include "dialoganswerer.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

using TestSupport::DialogAnswerer;

// Lets QVariant hold a camera list, which the signal spies use to carry
// discoveredCameraListChanged arguments and Q_ARG uses for the direct slot call.
Q_DECLARE_METATYPE(ZrCCameraInfoList)

namespace {

// Builds a fuller record than the records test: qstrncpy copies at most the field size less one
// and always ends with a zero, so over-long texts are cut. system ties the record to a manager's
// system, and status goes to accessStatus, whose values the status rows map to texts.
ZrCCameraInfo record(void *system, const char *interfaceId, const char *deviceId, int status,
                     const char *vendor = "Lumivex", const char *model = "Model",
                     const char *producerPath = "/opt/cti/zr_gev_tl.cti")
{
    ZrCCameraInfo info;
    info.system = system;
    qstrncpy(info.tlInfo.vendor, vendor, sizeof info.tlInfo.vendor);
    qstrncpy(info.tlInfo.fileName, "zr_gev_tl.cti", sizeof info.tlInfo.fileName);
    qstrncpy(info.tlInfo.path, producerPath, sizeof info.tlInfo.path);
    qstrncpy(info.interfaceInfo.id, interfaceId, sizeof info.interfaceInfo.id);
    qstrncpy(info.deviceInfo.id, deviceId, sizeof info.deviceInfo.id);
    qstrncpy(info.deviceInfo.model, model, sizeof info.deviceInfo.model);
    qstrncpy(info.deviceInfo.tlType, "GEV", sizeof info.deviceInfo.tlType);
    qstrncpy(info.deviceInfo.serialNumber, "S1", sizeof info.deviceInfo.serialNumber);
    qstrncpy(info.deviceInfo.version, "V1", sizeof info.deviceInfo.version);
    info.deviceInfo.accessStatus = status;
    return info;
}

// Device ids in list order, each read through ZrCFieldText.
QStringList deviceIds(const ZrCCameraInfoList &list)
{
    QStringList ids;
    for (const ZrCCameraInfo &info : list)
        ids << ZrCFieldText(info.deviceInfo.id);
    return ids;
}

// Device ids of the camera rows of a tree model, vendor rows in order.
QStringList treeIds(const QAbstractItemModel *model)
{
    QStringList ids;
    if (!model)
        return ids;
    // Vendor rows are top level and cameras are their children. section('/', -1) keeps the text
    // after the key's last slash, so a key ending "IF0/CAM-A" gives "CAM-A" and an empty device id
    // gives an empty entry.
    for (int v = 0; v < model->rowCount(); ++v) {
        const QModelIndex vendor = model->index(v, 0);
        for (int c = 0; c < model->rowCount(vendor); ++c)
            ids << model->index(c, 0, vendor)
                       .data(ZrCDiscoverCameraKeyRole)
                       .toString()
                       .section('/', -1);
    }
    return ids;
}

// Matching the end against a slash plus the id keeps "SIM-GEV-0001" from matching a device id that
// merely ends in those characters. An invalid index comes back for a null model or when no row
// matches.
QModelIndex cameraRow(const QAbstractItemModel *model, const QString &deviceId)
{
    for (int v = 0; model && v < model->rowCount(); ++v) {
        const QModelIndex vendor = model->index(v, 0);
        for (int c = 0; c < model->rowCount(vendor); ++c) {
            const QModelIndex row = model->index(c, 0, vendor);
            if (row.data(ZrCDiscoverCameraKeyRole).toString().endsWith('/' + deviceId))
                return row;
        }
    }
    return QModelIndex();
}

// Finds a widget of the window by object name among all its descendants; null when none matches.
template <typename T>
T *child(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

// Lays out a window whose tree has just been shown, as its event loop would; queued
// reports stay queued.
void layOut(ZrCDiscoveryTreeView *tree)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    tree->scrollTo(tree->currentIndex());
}

// Finds the settings button's action by its visible text; null when no action carries that text.
QAction *ipConfigAction(QWidget &window)
{
    for (QAction *action : child<QToolButton>(window, "toolBtnSettings")->actions())
        if (action->text() == QLatin1String("IP Config Tool..."))
            return action;
    return nullptr;
}

// visualRect only means something once the tree is laid out and the row scrolled into view, so
// both happen before the click lands on the row's centre.
void clickRow(ZrCDiscoveryTreeView *tree, const QModelIndex &index)
{
    layOut(tree);
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimProducers::Copy> secondGev;
    // System indices of the four producers in the order ZrLibSystemGetInfo lists them, -1 until
    // initTestCase finds each; secondGevIndex is the copied GEV producer with its own
    // one-interface, one-camera setup.
    int gevIndex = -1;
    int secondGevIndex = -1;
    int u3vIndex = -1;
    int clIndex = -1;

    // Managers of GEV, U3V and CL, in that order.
    std::vector<std::unique_ptr<ZrCCameraManager>> makeManagers()
    {
        // The copied GEV producer is left out, so managers[0], [1] and [2] are GEV, U3V and CL.
        // The unique_ptrs must outlive every window or controller built from pointers().
        std::vector<std::unique_ptr<ZrCCameraManager>> managers;
        for (int index : {gevIndex, u3vIndex, clIndex})
            managers.push_back(std::make_unique<ZrCCameraManager>(unsigned(index)));
        return managers;
    }
    // Hands out raw pointers while the vector keeps ownership.
    static QList<ZrCCameraManager *> pointers(
        const std::vector<std::unique_ptr<ZrCCameraManager>> &managers)
    {
        QList<ZrCCameraManager *> list;
        for (const auto &manager : managers)
            list << manager.get();
        return list;
    }

    // Lists a manager's cameras as a manual pass does and reports them through it.
    static ZrCCameraInfoList manualPass(ZrCCameraManager &manager)
    {
        // Timeouts of 1000 for the interface list and 300 per interface are passed on as given.
        // The emit runs on the test thread, and the tests read their spies right after manualPass,
        // so the report is handled before it returns.
        ZrCInterfaceInfoList interfaces;
        manager.DiscoverInterfaces(interfaces, 1000);
        ZrCCameraInfoList cameras;
        for (const ZR_INTERFACE_INFO &interfaceInfo : interfaces)
            manager.DiscoverCameras(interfaceInfo, cameras, 300);
        emit manager.cameraDiscovered(cameras);
        return cameras;
    }

private slots:
    void initTestCase()
    {
        // Registered before any record travels through a QVariant or a queued signal.
        ZrCRegisterCameraInfoTypes();
        // Without all three simulated producers the whole test case is skipped.
        if (!SimProducers::built("GEV") || !SimProducers::built("U3V")
            || !SimProducers::built("CL"))
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        // The copy gets its own configuration, one interface and one camera, whose id the
        // two-producer test expects to see last.
        secondGev = std::make_unique<SimProducers::Copy>(
            "GEV", "[interface SIM-GEV2-IF0]\n[camera SIM-GEV2-0001]\ninterface = SIM-GEV2-IF0\n");
        QVERIFY(secondGev->ok());
        SimProducers::keepLoaded();
        SimProducers::keepLoaded(secondGev->dir());
        // Both producer folders go into one search path, joined by a colon, before the library is
        // initialised.
        const QByteArray path = SimProducers::folder() + ':' + secondGev->dir();
        QCOMPARE(ZrLibInit(path.constData(), "", "", ""), ZR_ERR_SUCCESS);
        uint32_t count = 0;
        ZrLibSystemGetCount(&count);
        // Each system is sorted by its transport type; the two GEV systems are told apart by
        // whether the producer's path lies in the copy's folder.
        for (uint32_t i = 0; i < count; ++i) {
            ZR_TL_INFO info{};
            ZrLibSystemGetInfo(i, &info);
            const QByteArray type(info.tlType);
            const bool copy = QByteArray(info.path).startsWith(secondGev->dir());
            if (type == "GEV")
                (copy ? secondGevIndex : gevIndex) = int(i);
            else if (type == "U3V")
                u3vIndex = int(i);
            else if (type == "CL")
                clIndex = int(i);
        }
        QVERIFY(gevIndex >= 0 && secondGevIndex >= 0 && u3vIndex >= 0 && clIndex >= 0);
    }
    // Closes the library once, after the last test function.
    void cleanupTestCase() { ZrLibClose(); }
    // Runs after every test function and data row, so each starts from reset simulated producers
    // and no pending dialog answers.
    void cleanup()
    {
        SimProducers::resetAll();
        DialogAnswerer::instance().clear();
    }

    // --- the window's first use in this process ---------------------------------------

    void firstShowListsEveryTypeAndKeepsTheStoredType()
    {
        // Stored in lower case; the combo still selects U3V, matching ignoring case, and its first
        // fill writes the type back in upper case.
        ZrCSettings::getInstance().Set("Settings", "LastUsedTLType", "u3v");
        const auto storedType = [] {
            return ZrCSettings::getInstance().Get("Settings", "LastUsedTLType", "").toString();
        };
        auto managers = makeManagers();
        // Built but not yet shown: the combo is already filled and its selection already stored.
        ZrCDiscoveryWidget window(pointers(managers));
        auto *types = child<QComboBox>(window, "cmbCameraType");
        QCOMPARE(types->count(), 3);
        QCOMPARE(types->itemText(0), QStringLiteral("GigE Vision"));
        QCOMPARE(types->itemData(1).toString(), QStringLiteral("U3V"));
        QCOMPARE(types->itemText(2), QStringLiteral("Camera Link"));
        QCOMPARE(types->currentIndex(), 1);                      // the stored type, ignoring case
        QCOMPARE(storedType().toUpper(), QStringLiteral("U3V")); // the first fill selects it
        QVERIFY(!window.isVisible());

        // Showing starts discovery; the tree turns visible only after the show has run, hence the
        // QTRY.
        window.show();
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        QTRY_VERIFY(tree->isVisible());
        QVERIFY(!child<QLabel>(window, "lblDiscoverStatus")->isVisible());
        QVERIFY(child<QPushButton>(window, "btnOk")->isEnabled());
        QVERIFY(!window.findChild<QProgressBar *>()); // no busy bar: the tree and label tell
        QVERIFY(child<QToolButton>(window, "btnRefresh")->isVisible());
        QVERIFY(!child<QGroupBox>(window, "grpCLOptions")->isVisible());
        // Waits for the U3V report to reach the tree through the event loop that QTRY spins.
        QTRY_VERIFY(treeIds(tree->model()).contains(QStringLiteral("SIM-U3V-0001")));

        // The first show listed the Camera Link ports, and a type change is stored.
        types->setCurrentIndex(2);
        // A type change writes the selected item's data to the settings at once, with no event
        // loop needed.
        QCOMPARE(storedType(), QStringLiteral("CL"));
        auto *ports = child<QComboBox>(window, "cmbCLPortID");
        // The port list comes from the pass the first show began, so it may still be arriving.
        QTRY_COMPARE(ports->count(), 2);
        QCOMPARE(ports->itemText(0), QStringLiteral("Camera Link port 0"));
        // Camera Link swaps the tree and refresh button for the port options and the status label,
        // and OK stays disabled until a probe lists a camera.
        QVERIFY(child<QGroupBox>(window, "grpCLOptions")->isVisible());
        QVERIFY(!child<QToolButton>(window, "btnRefresh")->isVisible());
        QVERIFY(!tree->isVisible());
        QVERIFY(child<QLabel>(window, "lblDiscoverStatus")->isVisible());
        QVERIFY(!child<QPushButton>(window, "btnOk")->isEnabled());
        // Hiding at the end stops the discovery threads the show started.
        window.hide();
    }

    // --- controller ---------------------------------------------------------------------

    void controllerReportsOnlyChanges_data()
    {
        QTest::addColumn<QList<QByteArray>>("second"); // "interface/device/status" each
        QTest::addColumn<bool>("changed");
        // Every row sends this list first, then its own second list. Order and the device id's
        // letter case do not count as a change; an access status, an interface, or a camera added,
        // lost or replaced does.
        const QList<QByteArray> first = {"IF0/CAM-A/1", "IF0/CAM-B/1"};
        QTest::newRow("same") << first << false;
        QTest::newRow("other order") << QList<QByteArray>{"IF0/CAM-B/1", "IF0/CAM-A/1"} << false;
        QTest::newRow("device id in other case")
            << QList<QByteArray>{"IF0/cam-a/1", "IF0/CAM-B/1"} << false;
        QTest::newRow("access status")
            << QList<QByteArray>{"IF0/CAM-A/4096", "IF0/CAM-B/1"} << true;
        QTest::newRow("interface") << QList<QByteArray>{"IF1/CAM-A/1", "IF0/CAM-B/1"} << true;
        QTest::newRow("camera appears")
            << QList<QByteArray>{"IF0/CAM-A/1", "IF0/CAM-B/1", "IF0/CAM-C/1"} << true;
        QTest::newRow("camera vanishes") << QList<QByteArray>{"IF0/CAM-A/1"} << true;
        QTest::newRow("camera exchanged")
            << QList<QByteArray>{"IF0/CAM-A/1", "IF0/CAM-C/1"} << true;
        // An empty second list counts as a change, since the first list was not empty.
        QTest::newRow("none left") << QList<QByteArray>{} << true;
    }
    void controllerReportsOnlyChanges()
    {
        QFETCH(QList<QByteArray>, second);
        QFETCH(bool, changed);
        ZrCCameraManager manager{unsigned(gevIndex)};
        // A null entry in the manager list must be tolerated.
        ZrCDiscoveryController controller({&manager, nullptr});
        QSignalSpy spy(&controller, &ZrCDiscoveryController::discoveredCameraListChanged);
        // Each "interface/device/status" entry becomes a record tied to manager.system, so the
        // controller files it under that manager's type.
        const auto list = [&](const QList<QByteArray> &entries) {
            ZrCCameraInfoList cameras;
            for (const QByteArray &entry : entries) {
                const QList<QByteArray> parts = entry.split('/');
                cameras << record(manager.system, parts[0].constData(), parts[1].constData(),
                                  parts[2].toInt());
            }
            return cameras;
        };
        // The first report always changes the empty starting list; the signal carries the type
        // name first, then the full list.
        emit manager.cameraDiscovered(list({"IF0/CAM-A/1", "IF0/CAM-B/1"}));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("GEV"));
        emit manager.cameraDiscovered(list(second));
        QCOMPARE(spy.count(), changed ? 2 : 1);
        // On a change the signal carries the whole new list, not only what differs.
        if (changed)
            QCOMPARE(deviceIds(spy.at(1).at(1).value<ZrCCameraInfoList>()),
                     deviceIds(list(second)));
        // A call without a sender is ignored.
        QMetaObject::invokeMethod(&controller, "_onCameraDiscovered",
                                  Q_ARG(ZrCCameraInfoList, list({})));
        // Had the empty list been taken, every row but "none left" would have seen one more
        // signal, so the unchanged count shows it was dropped.
        QCOMPARE(spy.count(), changed ? 2 : 1);
    }

    void controllerFollowsTheSimulatedCameras()
    {
        ZrCCameraManager manager{unsigned(gevIndex)};
        ZrCDiscoveryController controller({&manager});
        QSignalSpy spy(&controller, &ZrCDiscoveryController::discoveredCameraListChanged);
        const auto lastIds = [&] { return deviceIds(spy.last().at(1).value<ZrCCameraInfoList>()); };
        SimProducers::Control control = SimProducers::control("GEV");

        // The simulated GEV producer lists six cameras.
        manualPass(manager);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(lastIds().size(), 6);
        // An identical pass emits nothing.
        manualPass(manager);
        QCOMPARE(spy.count(), 1); // nothing changed

        // The control calls return 0 on success.
        QCOMPARE(control.addDevice("SIM-GEV-IF0", "SIM-GEV-0099", "Hot Plugged", "G0099"), 0);
        manualPass(manager);
        QCOMPARE(spy.count(), 2);
        QVERIFY(lastIds().contains(QStringLiteral("SIM-GEV-0099")));

        // Only SIM-GEV-0001's access status changes, and that alone counts as a change.
        QCOMPARE(control.setAccessStatus("SIM-GEV-0001", 3), 0);
        manualPass(manager);
        QCOMPARE(spy.count(), 3);

        QCOMPARE(control.removeDevice("SIM-GEV-0099"), 0);
        manualPass(manager);
        QCOMPARE(spy.count(), 4);
        QVERIFY(!lastIds().contains(QStringLiteral("SIM-GEV-0099")));

        // The camera this program opens is reported as opened.
        const ZrCCameraInfo info = findCamera(manager, QStringLiteral("SIM-GEV-0002"));
        // Opening through the manager makes the next pass report this camera as opened by this
        // program, which is itself a change.
        ZrCCamera *camera = manager.OpenCamera(info, 3);
        QVERIFY(camera);
        const ZrCCameraInfoList cameras = manualPass(manager);
        QCOMPARE(spy.count(), 5);
        for (const ZrCCameraInfo &each : cameras)
            if (ZrCFieldText(each.deviceInfo.id) == QStringLiteral("SIM-GEV-0002"))
                QCOMPARE(each.deviceInfo.accessStatus, int(ZRC_ACCESS_STATUS_OPENED));
        // Closed again by its key before the manager goes out of scope.
        manager.CloseCamera(ZrCCameraKey(info));
    }

    void twoProducersOfOneTypeShareTheList()
    {
        ZrCCameraManager first{unsigned(gevIndex)};
        ZrCCameraManager second{unsigned(secondGevIndex)};
        // Both GEV managers feed the controller's one GEV list.
        ZrCDiscoveryController controller({&first, &second});
        QSignalSpy spy(&controller, &ZrCDiscoveryController::discoveredCameraListChanged);
        const auto lastIds = [&] { return deviceIds(spy.last().at(1).value<ZrCCameraInfoList>()); };
        manualPass(first);
        manualPass(second);
        // Six cameras from the first producer plus one from the copy: seven, with the copy's last
        // because it reported last.
        QCOMPARE(lastIds().size(), 7);
        QCOMPARE(lastIds().last(), QStringLiteral("SIM-GEV2-0001"));

        // A changed report replaces only its own system's cameras and moves them last.
        QCOMPARE(SimProducers::control("GEV").removeDevice("SIM-GEV-0003"), 0);
        manualPass(first);
        // Five cameras of the first producer remain plus the copy's one: six, and the first
        // producer's cameras now follow the copy's.
        QCOMPARE(lastIds().size(), 6);
        QCOMPARE(lastIds().first(), QStringLiteral("SIM-GEV2-0001"));
        QVERIFY(!lastIds().contains(QStringLiteral("SIM-GEV-0003")));

        // An empty report from the copy removes only its own camera, leaving the first producer's
        // five.
        emit second.cameraDiscovered({});
        QCOMPARE(lastIds().size(), 5);
        QVERIFY(!lastIds().contains(QStringLiteral("SIM-GEV2-0001")));
    }

    void automaticDiscoveryStartsAndStops()
    {
        auto managers = makeManagers();
        ZrCDiscoveryController controller(pointers(managers));
        QSignalSpy spy(&controller, &ZrCDiscoveryController::discoveredCameraListChanged);
        // Only the GEV and U3V managers cycle automatically; the CL manager is left out.
        QCOMPARE(controller.getManagerListForAutoDiscovery(),
                 (QList<ZrCCameraManager *>{managers[0].get(), managers[1].get()}));

        // Starting emits an empty list for the type before the thread runs, so old rows go at
        // once.
        controller.asyncDeviceDiscoveryStart(QStringLiteral("GEV"));
        QCOMPARE(spy.count(), 1); // emptied first
        QVERIFY(spy.at(0).at(1).value<ZrCCameraInfoList>().isEmpty());
        QVERIFY(managers[0]->IsDiscoveryThreadRunning());
        // The thread's first pass reaches the spy through the event loop QTRY spins, within ten
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 2, 10000);
        QCOMPARE(deviceIds(spy.last().at(1).value<ZrCCameraInfoList>()).size(), 6);

        // Stopping ends the thread before the call returns and empties the list again.
        controller.asyncDeviceDiscoveryStop(QStringLiteral("GEV"));
        QVERIFY(!managers[0]->IsDiscoveryThreadRunning());
        QVERIFY(spy.last().at(1).value<ZrCCameraInfoList>().isEmpty());

        // Camera Link gets no thread, in any letter case; an unknown type is emptied all the same.
        for (const QString &type :
             {QStringLiteral("CL"), QStringLiteral("cl"), QStringLiteral("CXP")}) {
            // Each name, even an unknown one, gets exactly one empty report naming the type as
            // passed, letter case unchanged, and the CL manager never gets a thread.
            const int before = spy.count();
            controller.asyncDeviceDiscoveryStart(type);
            QCOMPARE(spy.count(), before + 1);
            QCOMPARE(spy.last().at(0).toString(), type);
            QVERIFY(!managers[2]->IsDiscoveryThreadRunning());
        }

        // The controller's end stops the threads still running.
        controller.asyncDeviceDiscoveryStart(QStringLiteral("U3V"));
        QVERIFY(managers[1]->IsDiscoveryThreadRunning());
    }

    // The managers outlive the controller, so their flags can be read after its scope ends;
    // leaving the scope must stop both threads.
    void destroyingTheControllerStopsItsThreads()
    {
        auto managers = makeManagers();
        {
            ZrCDiscoveryController controller(pointers(managers));
            controller.asyncDeviceDiscoveryStart(QStringLiteral("GEV"));
            controller.asyncDeviceDiscoveryStart(QStringLiteral("U3V"));
            QVERIFY(managers[0]->IsDiscoveryThreadRunning()
                    && managers[1]->IsDiscoveryThreadRunning());
        }
        QVERIFY(!managers[0]->IsDiscoveryThreadRunning());
        QVERIFY(!managers[1]->IsDiscoveryThreadRunning());
    }

    void enumDevicesListsOnePort()
    {
        auto managers = makeManagers();
        ZrCDiscoveryController controller(pointers(managers));
        QSignalSpy spy(&controller, &ZrCDiscoveryController::discoveredCameraListChanged);
        ZrCInterfaceInfoList ports;
        // The CL manager lists its two ports directly, with a 5000 timeout.
        managers[2]->DiscoverInterfaces(ports, 5000);
        QCOMPARE(ports.size(), 2);
        for (int port = 0; port < 2; ++port) {
            ZrCCameraInfoList cameras;
            // enumDevices probes one port and fills cameras: port 0 yields SIM-CL-0001, port 1
            // SIM-CL-0002.
            controller.enumDevices(QStringLiteral("CL"), ports[port], cameras);
            QCOMPARE(
                deviceIds(cameras),
                QStringList{port ? QStringLiteral("SIM-CL-0002") : QStringLiteral("SIM-CL-0001")});
        }
        // A probe hands its list back only through the out parameter; no change signal fires.
        QCOMPARE(spy.count(), 0);
    }

    // --- tree ---------------------------------------------------------------------------

    void cameraRowShowsTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("deviceAddress");
        QTest::addColumn<QByteArray>("interfaceAddress");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("toolTip");
        // For status 3 only the row whose device and interface addresses differ gets the subnet
        // text; equal, missing or unparsable addresses give the exclusive-use text.
        const QString subnet =
            QStringLiteral("Device subnet does not match the connected interface."
                           "Please use Nodewright tool to configure");
        const QString exclusive =
            QStringLiteral("Device is opened exclusively by another application");
        // Status values map to texts and icons as the rows show: 1 ready, 2 read-only, 3 not
        // accessible, 4 unknown, and 4096, opened by this program, shares the ready icon.
        QTest::newRow("ready") << 1 << QByteArray() << QByteArray() << "Cam (Ready)"
                               << "status_access"
                               << "Device is available for read/write access";
        QTest::newRow("read-only") << 2 << QByteArray() << QByteArray() << "Cam (Read-Only)"
                                   << "status_readonly"
                                   << "Device is available for read only access";
        QTest::newRow("no access, other subnet")
            << 3 << QByteArray("192.168.5.10") << QByteArray("192.168.3.1")
            << "Cam (Not Accessible)"
            << "status_no_access" << subnet;
        QTest::newRow("no access, same text")
            << 3 << QByteArray("192.168.3.1") << QByteArray("192.168.3.1") << "Cam (Not Accessible)"
            << "status_no_access" << exclusive;
        QTest::newRow("no access, no addresses")
            << 3 << QByteArray() << QByteArray() << "Cam (Not Accessible)"
            << "status_no_access" << exclusive;
        QTest::newRow("no access, unparsable address")
            << 3 << QByteArray("camera") << QByteArray() << "Cam (Not Accessible)"
            << "status_no_access" << exclusive;
        QTest::newRow("opened here")
            << 4096 << QByteArray() << QByteArray() << "Cam (Already Opened!)"
            << "status_access"
            << "Device is already opened";
        QTest::newRow("busy") << 4 << QByteArray() << QByteArray() << "Cam (Unknown)"
                              << "status_unknown"
                              << "Device Access status is Unkown";
    }
    void cameraRowShowsTheStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, deviceAddress);
        QFETCH(QByteArray, interfaceAddress);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QString, toolTip);
        // Model "Cam" gives the row text "Cam" followed by the status in parentheses.
        ZrCCameraInfo info = record(nullptr, "IF0", "CAM-A", status, "Lumivex", "Cam");
        qstrncpy(info.deviceInfo.ipAddress, deviceAddress.constData(),
                 sizeof info.deviceInfo.ipAddress);
        qstrncpy(info.interfaceInfo.address, interfaceAddress.constData(),
                 sizeof info.interfaceInfo.address);
        ZrCDiscoverTreeItem item(info);
        QCOMPARE(item.text(), text);
        QCOMPARE(item.toolTip(), toolTip);
        // Both images are converted to one pixel format before comparing, so only their pixel
        // values count.
        const QImage shown = item.data(Qt::DecorationRole).value<QPixmap>().toImage();
        const QImage expected(QStringLiteral(":/res/icon/%1.png").arg(icon));
        QVERIFY(!expected.isNull());
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // Not editable, unlike a QStandardItem's default flags.
        QCOMPARE(item.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The key role holds the same text ZrCCameraKey builds from the record.
        QCOMPARE(item.data(ZrCDiscoverCameraKeyRole).toString(),
                 QStringLiteral("/opt/cti/zr_gev_tl.cti|IF0/CAM-A"));
        QCOMPARE(item.data(ZrCDiscoverNodeKindRole).toString(), QStringLiteral("DeviceModelNode"));
        QCOMPARE(item.font().weight(), QFont::Bold);
        // Five information children in the order checked below, each plain: no icon and normal
        // weight, unlike the bold camera row.
        QCOMPARE(item.rowCount(), 5);
        QStringList lines;
        for (int row = 0; row < 5; ++row) {
            lines << item.child(row)->text();
            QCOMPARE(item.child(row)->data(ZrCDiscoverNodeKindRole).toString(),
                     QStringLiteral("DeviceInfoNode"));
            QVERIFY(item.child(row)->data(Qt::DecorationRole).isNull());
            QCOMPARE(item.child(row)->font().weight(), QFont::Normal);
        }
        QCOMPARE(lines,
                 (QStringList{"Type: GEV", "Serial: S1", "Version: V1", "Interface Id: IF0",
                              "Transport Layer: zr_gev_tl.cti"}));
    }

    void iconsLoad_data()
    {
        QTest::addColumn<QString>("resource");
        // Icons loaded from the resource file, the four status icons among them.
        for (const char *name : {"status_access", "status_readonly", "status_no_access",
                                 "status_unknown", "ms-icon-144x144", "refresh", "tools"})
            QTest::newRow(name) << QStringLiteral(":/res/icon/%1.png").arg(QLatin1String(name));
    }
    void iconsLoad()
    {
        QFETCH(QString, resource);
        const QImage image(resource);
        QVERIFY2(!image.isNull(), qPrintable(resource));
        // A loaded icon must be at least 16 pixels wide.
        QVERIFY(image.width() >= 16);
    }

    void modelGroupsByVendorAndRemovesByKey()
    {
        ZrCDiscoverTreeModel model(QStringLiteral("GEV"));
        QCOMPARE(model.getId(), QStringLiteral("GEV"));
        // Vendors appear in order of first appearance and cameras under them in list order: the
        // first vendor holds A, C and the empty id, the second holds B.
        model.AddList({record(nullptr, "IF0", "A", 1, "Lumivex"),
                       record(nullptr, "IF0", "B", 1, "Other"),
                       record(nullptr, "IF1", "C", 2, "Lumivex"),
                       record(nullptr, "IF0", "", 1, "Lumivex", "")});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Lumivex"));
        // Vendor rows are enabled but not selectable.
        QCOMPARE(model.index(0, 0).flags(), Qt::ItemIsEnabled);
        QCOMPARE(treeIds(&model), (QStringList{"A", "C", "", "B"}));
        // An empty model name leaves just a space before the status.
        QCOMPARE(model.index(2, 0, model.index(0, 0)).data().toString(),
                 QStringLiteral(" (Ready)"));

        model.RemoveEntry(ZrCCameraKey(record(nullptr, "IF0", "X", 1))); // no such key
        QCOMPARE(treeIds(&model).size(), 4);
        model.RemoveEntry(ZrCCameraKey(record(nullptr, "if0", "b", 1))); // compared exactly
        QCOMPARE(treeIds(&model).size(), 4);
        model.RemoveEntry(ZrCCameraKey(record(nullptr, "IF0", "B", 1)));
        QCOMPARE(model.rowCount(), 1); // the vendor left without cameras went too
        QCOMPARE(treeIds(&model), (QStringList{"A", "C", ""}));

        // A key twice in one list refreshes the row only when the status changed.
        model.clear();
        // clear keeps the model's one column.
        QCOMPARE(model.columnCount(), 1);
        model.AddList({record(nullptr, "IF0", "A", 1, "Lumivex", "First"),
                       record(nullptr, "IF0", "A", 1, "Lumivex", "Second"),
                       record(nullptr, "IF0", "B", 1, "Lumivex", "Third"),
                       record(nullptr, "IF0", "B", 4096, "Lumivex", "Fourth")});
        QCOMPARE(treeIds(&model), (QStringList{"A", "B"}));
        // A keeps "First" because both its records carry status 1; B's second record carries 4096,
        // so its row becomes "Fourth (Already Opened!)".
        QCOMPARE(model.index(0, 0, model.index(0, 0)).data().toString(),
                 QStringLiteral("First (Ready)"));
        QCOMPARE(model.index(1, 0, model.index(0, 0)).data().toString(),
                 QStringLiteral("Fourth (Already Opened!)"));
    }

    // Ids are unique only within a producer: two producers of one vendor may list a camera
    // each under the same interface and device ids.
    void modelKeepsTheCamerasOfTwoProducersApart()
    {
        ZrCDiscoverTreeModel model(QStringLiteral("GEV"));
        const ZrCCameraInfo first =
            record(nullptr, "IF0", "A", 1, "Lumivex", "First", "/opt/a/zr_gev_tl.cti");
        const ZrCCameraInfo second =
            record(nullptr, "IF0", "A", 2, "Lumivex", "Second", "/opt/b/zr_gev_tl.cti");
        // The producer path in the key keeps the two rows apart under one vendor.
        model.AddList({first, second});
        QCOMPARE(treeIds(&model), (QStringList{"A", "A"}));
        // Removing the first producer's key leaves the second's row, with status 2 read as
        // Read-Only.
        model.RemoveEntry(ZrCCameraKey(first));
        QCOMPARE(treeIds(&model), QStringList{"A"});
        QCOMPARE(model.index(0, 0, model.index(0, 0)).data().toString(),
                 QStringLiteral("Second (Read-Only)"));
    }

    // What the program does to a model, step by step, with Qt's model checks watching: the
    // model's answers agree with one another, its one column included, empty or filled.
    void modelAnswersAgree()
    {
        ZrCDiscoverTreeModel model(QStringLiteral("GEV"));
        // The tester checks each change signal against the model as it happens and fails the test
        // on a mismatch.
        QAbstractItemModelTester tester(&model);
        // The column the model tells of is one the base holds, header included.
        const auto headerAgrees = [&] {
            QCOMPARE(model.columnCount(), 1);
            QCOMPARE(model.invisibleRootItem()->columnCount(), 1);
            // With no header text set, QStandardItemModel labels section 0 as "1".
            QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("1"));
        };
        headerAgrees();
        model.AddList({record(nullptr, "IF0", "A", 1, "Lumivex"),
                       record(nullptr, "IF0", "B", 3, "Other"),
                       record(nullptr, "IF1", "C", 2, "Lumivex")});
        headerAgrees();
        // The same key with a new status goes through the refresh path rather than adding a row.
        model.AddList({record(nullptr, "IF1", "C", 4096, "Lumivex")}); // a status refresh
        // Removing B also removes its vendor, which held only B.
        model.RemoveEntry(ZrCCameraKey(record(nullptr, "IF0", "B", 3)));
        QCOMPARE(treeIds(&model), (QStringList{"A", "C"}));
        model.clear();
        headerAgrees();
        model.AddList({record(nullptr, "IF0", "A", 1, "Lumivex")});
        model.RemoveEntry(ZrCCameraKey(record(nullptr, "IF0", "A", 1)));
        QCOMPARE(model.rowCount(), 0);
        headerAgrees();
    }

    // A screen reader reads the list whenever the window is on screen, also while it holds
    // no camera (Camera Link before a probe, or nothing found): the column descriptions,
    // every row and cell, the hidden header's cell included.
    void screenReaderReadsTheTree_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<bool>("emptiedBefore");
        QTest::addColumn<int>("rows"); // rows the reader is told of: vendor, camera, information
        QTest::newRow("new, empty") << 0 << false << 0;
        QTest::newRow("emptied") << 0 << true << 0;
        // One vendor row, two camera rows and five information rows for each camera: 1 + 2 + 2 × 5
        // = 13.
        QTest::newRow("two cameras") << 2 << false << 13;
        QTest::newRow("two cameras, filled anew") << 2 << true << 13;
    }
    void screenReaderReadsTheTree()
    {
        QFETCH(int, cameras);
        QFETCH(bool, emptiedBefore);
        QFETCH(int, rows);
        ZrCCameraInfoList list;
        // Device ids CAM-A and CAM-B, all under one vendor with model "Cam".
        for (int n = 0; n < cameras; ++n)
            list << record(nullptr, "IF0", QByteArray("CAM-").append(char('A' + n)).constData(), 1,
                           "Lumivex", "Cam");
        ZrCDiscoveryTreeView view;
        view.Reset({QStringLiteral("GEV")});
        // Filling and then emptying the GEV model checks that an emptied model reads like a new
        // one.
        if (emptiedBefore) {
            view.UpdateDeviceList(QStringLiteral("GEV"), {record(nullptr, "IF9", "OLD", 1)});
            view.UpdateDeviceList(QStringLiteral("GEV"), {});
        }
        view.SetActiveTL(QStringLiteral("GEV"));
        view.UpdateDeviceList(QStringLiteral("GEV"), list);
        view.show();
        // The accessible tree is read only once the view is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(qobject_cast<QStandardItemModel *>(view.model())->invisibleRootItem()->columnCount(),
                 1);
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(tree);
        QAccessibleTableInterface *table = tree->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 1);
        // The header is hidden, yet its one column is still described, with the default label.
        QCOMPARE(table->columnDescription(0), QStringLiteral("1"));
        QCOMPARE(table->rowCount(), rows);
        TestSupport::AccessibleReading reading;
        LUMIVEX_READ_ACCESSIBLE(reading, &view);
        QCOMPARE(reading.tables, 1);
        if (cameras)
            QVERIFY2(reading.names.contains(QStringLiteral("Cam (Ready)")),
                     qPrintable(reading.names.join(", ")));
    }

    void viewKeepsOneModelPerType()
    {
        ZrCDiscoveryTreeView view;
        QVERIFY(view.isHeaderHidden());
        // Reset creates one model per type name.
        view.Reset({QStringLiteral("GEV"), QStringLiteral("U3V")});
        QVERIFY(view.IsEmpty(QStringLiteral("GEV")));
        // An unknown type reads as empty.
        QVERIFY(view.IsEmpty(QStringLiteral("CXP")));
        // Type names match ignoring case, here and in SetActiveTL.
        view.UpdateDeviceList(QStringLiteral("gev"), {record(nullptr, "IF0", "A", 1)});
        QVERIFY(!view.IsEmpty(QStringLiteral("GEV")));
        view.SetActiveTL(QStringLiteral("Gev"));
        QCOMPARE(treeIds(view.model()), QStringList{"A"});
        view.SetActiveTL(QStringLiteral("CXP")); // no such model: nothing changes
        QCOMPARE(treeIds(view.model()), QStringList{"A"});
        view.Remove(QStringLiteral("GEV"), ZrCCameraKey(record(nullptr, "IF0", "A", 1)));
        QVERIFY(view.IsEmpty(QStringLiteral("GEV")));
        // Reset with no types drops every model, so GEV reads empty again.
        view.Reset({});
        QVERIFY(view.IsEmpty(QStringLiteral("GEV")));
    }

    // --- window -------------------------------------------------------------------------

    void refreshListsTheSelectedType()
    {
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        // Index 0 selects GEV; the window is never shown, so only the refresh fills the list.
        child<QComboBox>(window, "cmbCameraType")->setCurrentIndex(0);
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        QVERIFY(tree->IsEmpty(QStringLiteral("GEV")));
        // The refresh fills the GEV model, and QTRY waits for its report.
        child<QToolButton>(window, "btnRefresh")->click();
        QTRY_COMPARE(treeIds(tree->model()).size(), 6);
        QVERIFY(tree->IsEmpty(QStringLiteral("U3V"))); // only the selected type
        // isVisibleTo, because the window itself is hidden.
        QVERIFY(tree->isVisibleTo(&window));
        QVERIFY(child<QPushButton>(window, "btnOk")->isEnabled());
    }

    void heldReportIsShownWhenTheSelectionClears()
    {
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        child<QComboBox>(window, "cmbCameraType")->setCurrentIndex(0);
        window.show();
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        // The GEV thread fills the tree while QTRY spins the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(cameraRow(tree->model(), QStringLiteral("SIM-GEV-0002")).isValid(),
                                 10000);
        // The window's own controller, found among its children.
        auto *controller = window.findChild<ZrCDiscoveryController *>();
        QVERIFY(controller);
        QSignalSpy reports(controller, &ZrCDiscoveryController::discoveredCameraListChanged);

        clickRow(tree, cameraRow(tree->model(), QStringLiteral("SIM-GEV-0002")));
        // One click selects the camera row and its five information rows: six indexes.
        QCOMPARE(tree->selectionModel()->selectedIndexes().size(), 6);
        QCOMPARE(SimProducers::control("GEV").removeDevice("SIM-GEV-0002"), 0);
        // The U3V thread may report its first list meanwhile: only a GEV report counts.
        const auto gevReports = [&reports] {
            QList<ZrCCameraInfoList> lists;
            for (const QList<QVariant> &report : std::as_const(reports))
                if (report.at(0).toString() == QLatin1String("GEV"))
                    lists << report.at(1).value<ZrCCameraInfoList>();
            return lists;
        };
        // Waits for a GEV report that no longer lists the removed camera.
        QTRY_VERIFY_WITH_TIMEOUT(!gevReports().isEmpty(), 10000);
        QVERIFY(!deviceIds(gevReports().last()).contains(QStringLiteral("SIM-GEV-0002")));
        // Held while the row is selected.
        QVERIFY(cameraRow(tree->model(), QStringLiteral("SIM-GEV-0002")).isValid());

        // Clicking the selected camera again clears the selection, and the held report is applied:
        // five GEV cameras remain.
        clickRow(tree, cameraRow(tree->model(), QStringLiteral("SIM-GEV-0002")));
        QVERIFY(!tree->selectionModel()->hasSelection());
        QVERIFY(!cameraRow(tree->model(), QStringLiteral("SIM-GEV-0002")).isValid());
        QCOMPARE(treeIds(tree->model()).size(), 5);
        window.hide();
    }

    void heldReportIsShownWhenTheTypeChanges()
    {
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        auto *types = child<QComboBox>(window, "cmbCameraType");
        types->setCurrentIndex(0);
        window.show(); // the threads' reports stay queued: no event loop runs here
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        // Both lists are filled by hand, since no thread report gets delivered.
        manualPass(*managers[0]);
        manualPass(*managers[1]);
        clickRow(tree, cameraRow(tree->model(), QStringLiteral("SIM-GEV-0001")));
        QVERIFY(tree->selectionModel()->hasSelection());
        QCOMPARE(SimProducers::control("U3V").removeDevice("SIM-U3V-0001"), 0);
        manualPass(*managers[1]); // held: a row is selected
        // Switching to U3V shows the held U3V report, so SIM-U3V-0001 is gone.
        types->setCurrentIndex(1);
        QVERIFY(!cameraRow(tree->model(), QStringLiteral("SIM-U3V-0001")).isValid());
        QVERIFY(cameraRow(tree->model(), QStringLiteral("SIM-U3V-0002")).isValid());

        // The new model's selection model holds reports as well.
        clickRow(tree, cameraRow(tree->model(), QStringLiteral("SIM-U3V-0002")));
        QCOMPARE(SimProducers::control("U3V").removeDevice("SIM-U3V-0002"), 0);
        manualPass(*managers[1]);
        // Held again while the U3V row is selected; clearing the selection applies it.
        QVERIFY(cameraRow(tree->model(), QStringLiteral("SIM-U3V-0002")).isValid());
        tree->clearSelection();
        QVERIFY(!cameraRow(tree->model(), QStringLiteral("SIM-U3V-0002")).isValid());
    }

    void resetDropsTheHeldReports()
    {
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        child<QComboBox>(window, "cmbCameraType")->setCurrentIndex(0);
        window.show();
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        manualPass(*managers[0]);
        clickRow(tree, cameraRow(tree->model(), QStringLiteral("SIM-GEV-0001")));
        QCOMPARE(SimProducers::control("GEV").removeDevice("SIM-GEV-0003"), 0);
        manualPass(*managers[0]); // held
        // Reset hides the tree, disables OK and deletes the controller.
        window.Reset();
        QVERIFY(!tree->isVisibleTo(&window));
        QVERIFY(!child<QPushButton>(window, "btnOk")->isEnabled());
        QVERIFY(!window.findChild<ZrCDiscoveryController *>());
        // The new lists start empty: neither the old rows nor the held report come back, and the
        // status label shows instead.
        window.UpdateManagerList(pointers(managers), false);
        QVERIFY(tree->IsEmpty(QStringLiteral("GEV")));
        QVERIFY(child<QLabel>(window, "lblDiscoverStatus")->isVisibleTo(&window));
    }

    void clickSelectsTheWholeCamera_data()
    {
        QTest::addColumn<int>("firstRow");  // -1 the camera row, else that information row
        QTest::addColumn<int>("secondRow"); // -2 no second click
        QTest::addColumn<int>("selected");
        QTest::newRow("camera row") << -1 << -2 << 6;
        QTest::newRow("information row") << 3 << -2 << 6;
        // A second click on the same camera, by either its camera row or an information row,
        // clears the selection.
        QTest::newRow("camera row twice") << -1 << -1 << 0;
        QTest::newRow("information row, then camera row") << 0 << -1 << 0;
        QTest::newRow("camera row, then information row") << -1 << 4 << 0;
    }
    void clickSelectsTheWholeCamera()
    {
        QFETCH(int, firstRow);
        QFETCH(int, secondRow);
        QFETCH(int, selected);
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        child<QComboBox>(window, "cmbCameraType")->setCurrentIndex(0);
        window.show();
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        manualPass(*managers[0]);
        // Maps -1 to the camera row and n to its n-th information row, looking the camera up again
        // at each call.
        const auto rowOf = [&](int row) {
            const QModelIndex camera = cameraRow(tree->model(), QStringLiteral("SIM-GEV-0002"));
            return row < 0 ? camera : tree->model()->index(row, 0, camera);
        };
        clickRow(tree, rowOf(firstRow));
        if (secondRow != -2)
            clickRow(tree, rowOf(secondRow));
        const QModelIndexList rows = tree->selectionModel()->selectedIndexes();
        QCOMPARE(rows.size(), selected);
        // Every selected index is the camera row or one of its children.
        for (const QModelIndex &index : rows)
            QVERIFY(index == rowOf(-1) || index.parent() == rowOf(-1));
        // A vendor row selects nothing.
        clickRow(tree, tree->model()->index(0, 0));
        QCOMPARE(tree->selectionModel()->selectedIndexes().size(), selected);
        window.hide();
    }

    void okAndDoubleClickEmitTheCamera_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("double click on the camera") << "double camera";
        QTest::newRow("double click on an information row") << "double info";
        QTest::newRow("OK") << "ok";
    }
    void okAndDoubleClickEmitTheCamera()
    {
        QFETCH(QString, how);
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        child<QComboBox>(window, "cmbCameraType")->setCurrentIndex(0);
        window.show();
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        manualPass(*managers[0]);
        QSignalSpy selected(&window, &ZrCDiscoveryWidget::cameraSelected);
        const QModelIndex camera = cameraRow(tree->model(), QStringLiteral("SIM-GEV-0003"));
        if (how == QLatin1String("double camera")) {
            // The signal is emitted directly, without a mouse event.
            emit tree->doubleClicked(camera);
        } else if (how == QLatin1String("double info")) {
            // Double-clicking an information row still emits its camera.
            emit tree->doubleClicked(tree->model()->index(2, 0, camera));
        } else {
            child<QPushButton>(window, "btnOk")->click(); // nothing selected: nothing happens
            QCOMPARE(selected.count(), 0);
            clickRow(tree, camera);
            child<QPushButton>(window, "btnOk")->click();
        }
        QCOMPARE(selected.count(), 1);
        // The emitted record keeps the GEV manager's system.
        const auto info = selected.at(0).at(0).value<ZrCCameraInfo>();
        QCOMPARE(ZrCFieldText(info.deviceInfo.id), QStringLiteral("SIM-GEV-0003"));
        QCOMPARE(info.system, managers[0]->system);
        // Emitting the camera also clears the selection.
        QVERIFY(!tree->selectionModel()->hasSelection());
        // A vendor row opens nothing.
        emit tree->doubleClicked(tree->model()->index(0, 0));
        QCOMPARE(selected.count(), 1);
        window.hide();
    }

    void probingACameraLinkPort()
    {
        // Stored before the window exists, so the port combo picks it once the ports are listed.
        ZrCSettings::getInstance().Set("Settings", "LastUsedCLPort", "Camera Link port 1");
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        window.Reset();
        window.UpdateManagerList(pointers(managers), true);
        auto *types = child<QComboBox>(window, "cmbCameraType");
        types->setCurrentIndex(2);
        auto *ports = child<QComboBox>(window, "cmbCLPortID");
        // Waits for the port list and then for the stored port to be selected.
        QTRY_COMPARE(ports->currentText(), QStringLiteral("Camera Link port 1"));
        QCOMPARE(ports->count(), 2); // a port listed again keeps its one entry
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        QVERIFY(tree->IsEmpty(QStringLiteral("CL")));

        // The probe lists only the selected port's camera, the one on port 1.
        child<QPushButton>(window, "btnCLProbeDevice")->click();
        QCOMPARE(treeIds(tree->model()), QStringList{"SIM-CL-0002"});
        // After a probe the tree replaces the status label and OK is enabled.
        QVERIFY(tree->isVisibleTo(&window));
        QVERIFY(child<QPushButton>(window, "btnOk")->isEnabled());

        // Choosing a port stores it.
        ports->setCurrentIndex(0);
        // Choosing a port stores its text at once.
        QCOMPARE(ZrCSettings::getInstance().Get("Settings", "LastUsedCLPort", "").toString(),
                 QStringLiteral("Camera Link port 0"));
        child<QPushButton>(window, "btnCLProbeDevice")->click();
        QCOMPARE(treeIds(tree->model()), QStringList{"SIM-CL-0001"});

        // After a reset with a new manager list the chosen position comes back.
        window.Reset();
        window.UpdateManagerList(pointers(managers), true);
        // The type comes back at once; the port has to wait for the new listing.
        QCOMPARE(types->currentIndex(), 2);
        // Once the new pass has listed the ports again.
        QTRY_VERIFY(!managers[2]->IsDiscoveryThreadRunning());
        // Once the CL pass's thread has ended, processEvents delivers the port list it queued.
        QCoreApplication::processEvents();
        QCOMPARE(ports->count(), 2);
        QCOMPARE(ports->currentText(), QStringLiteral("Camera Link port 0"));
    }

    // The whole window read by a screen reader: Camera Link chosen and not yet probed
    // (an empty list), probed (one camera), and the GigE Vision list filled.
    void screenReaderReadsTheWindow()
    {
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        window.Reset();
        window.UpdateManagerList(pointers(managers), true);
        auto *types = child<QComboBox>(window, "cmbCameraType");
        // CL is chosen before the show, so the window opens with an empty list and the status
        // label.
        types->setCurrentIndex(2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        QVERIFY(tree->IsEmpty(QStringLiteral("CL")));
        TestSupport::AccessibleReading reading;
        LUMIVEX_READ_ACCESSIBLE(reading, &window);
        QVERIFY(reading.names.contains(QStringLiteral("No Camera Discovered")));
        // Node count of the window with an empty list, compared after the probe.
        const int emptyNodes = reading.nodes;

        QTRY_COMPARE(child<QComboBox>(window, "cmbCLPortID")->count(), 2);
        child<QPushButton>(window, "btnCLProbeDevice")->click();
        QCOMPARE(treeIds(tree->model()).size(), 1);
        const QModelIndex probed = tree->model()->index(0, 0, tree->model()->index(0, 0));
        LUMIVEX_READ_ACCESSIBLE(reading, &window);
        // The probed camera adds nodes, and its row text is among the names read.
        QVERIFY(reading.nodes > emptyNodes);
        QVERIFY(reading.names.contains(probed.data().toString()));

        types->setCurrentIndex(0);
        // Switching to GEV and a manual pass fill six rows.
        manualPass(*managers[0]);
        QCOMPARE(treeIds(tree->model()).size(), 6);
        LUMIVEX_READ_ACCESSIBLE(reading, &window);
        const QString row = cameraRow(tree->model(), QStringLiteral("SIM-GEV-0001")).data().toString();
        QVERIFY2(reading.names.contains(row), qPrintable(row));
        window.hide();
    }

    void removeCameraDropsItsRow()
    {
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        child<QComboBox>(window, "cmbCameraType")->setCurrentIndex(0);
        auto *tree = child<ZrCDiscoveryTreeView>(window, "treeViewDiscover");
        manualPass(*managers[0]);
        // The key comes from the camera as the manager finds it; removing its row leaves five.
        window.RemoveCamera(ZrCCameraKey(findCamera(*managers[0], QStringLiteral("SIM-GEV-0001"))));
        QVERIFY(!cameraRow(tree->model(), QStringLiteral("SIM-GEV-0001")).isValid());
        QCOMPARE(treeIds(tree->model()).size(), 5);
    }

    void hidingStopsEveryDiscoveryThread_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hide") << "hide";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
    }
    void hidingStopsEveryDiscoveryThread()
    {
        QFETCH(QString, how);
        auto managers = makeManagers();
        ZrCDiscoveryWidget window(pointers(managers));
        // Showing starts the GEV and U3V threads before show returns.
        window.show();
        QVERIFY(managers[0]->IsDiscoveryThreadRunning());
        QVERIFY(managers[1]->IsDiscoveryThreadRunning());
        // Camera Link has no cycling thread; its ports pass (first show only) ends.
        QTRY_VERIFY(!managers[2]->IsDiscoveryThreadRunning());
        // Each of the three ways closes the window, and each must stop both threads before the
        // checks below.
        if (how == QLatin1String("hide"))
            window.hide();
        else if (how == QLatin1String("cancel"))
            child<QPushButton>(window, "btnCancel")->click();
        else
            QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QVERIFY(!managers[0]->IsDiscoveryThreadRunning());
        QVERIFY(!managers[1]->IsDiscoveryThreadRunning());
    }

    // No producer, so no discovery runs: the label says so, and no busy bar runs beside it.
    void withoutManagersTheWindowShowsTheLabel()
    {
        // An empty manager list leaves the type combo empty.
        ZrCDiscoveryWidget window({});
        window.show();
        QCOMPARE(child<QComboBox>(window, "cmbCameraType")->count(), 0);
        QVERIFY(child<QLabel>(window, "lblDiscoverStatus")->isVisible());
        QCOMPARE(child<QLabel>(window, "lblDiscoverStatus")->text(),
                 QStringLiteral("No Camera Discovered"));
        QVERIFY(!window.findChild<QProgressBar *>()); // no busy bar: the tree and label tell
        QVERIFY(!child<QToolButton>(window, "btnRefresh")->isVisible());
        QVERIFY(!child<QGroupBox>(window, "grpCLOptions")->isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Discovery"));
        // The title and icon are set even with no managers.
        QVERIFY(!window.windowIcon().isNull());
    }

    void tlSettingsActionAsksForTheManager()
    {
        ZrCDiscoveryWidget window({});
        QSignalSpy spy(&window, &ZrCDiscoveryWidget::actionShowTLManagerWidget);
        auto *button = child<QToolButton>(window, "toolBtnSettings");
        QCOMPARE(button->defaultAction()->text(), QStringLiteral("TL Settings..."));
        // Clicking the button triggers its default action, which emits the request once.
        button->click();
        QCOMPARE(spy.count(), 1);
    }

    void nodewrightStartsDetachedOrWarns()
    {
        ZrCDiscoveryWidget window({});
        QAction *action = ipConfigAction(window);
        QVERIFY(action);
        // The program is looked for in the application's directory.
        const QString program = ZrCDiscoveryWidget::nodewrightProgram();
        QVERIFY(program.startsWith(QCoreApplication::applicationDirPath() + '/'));
        QFile::remove(program); // left by an earlier run that failed
        QVERIFY(!QFile::exists(program));

        // The answer is set before the trigger so the warning box is answered rather than waiting
        // for a user.
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        action->trigger();
        // With no program at that path, the trigger leads to exactly one warning, which ends with
        // the path.
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{QStringLiteral("Nodewright: Nodewright could not be started.\n")
                             + program});

        // A program in its place runs, and outlives the window that started it.
        QTemporaryDir dir;
        const QString mark = dir.filePath(QStringLiteral("started"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script waits 0.3 seconds and then creates the mark file, by which time the window
        // that started it is gone.
        script.write("#!/bin/sh\nsleep 0.3\ntouch '" + QFile::encodeName(mark) + "'\n");
        script.close();
        // Owner read, write and execute, so the script can run.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | QFileDevice::ExeOwner);
        {
            // Destroyed right after the trigger, so the mark appearing shows the program outlived
            // the window that started it.
            ZrCDiscoveryWidget starter({});
            ipConfigAction(starter)->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 10000);
        // Removed so that later runs find no program in that place.
        QVERIFY(QFile::remove(program));
        // A successful start adds no message to the one from the failed attempt.
        QCOMPARE(DialogAnswerer::instance().messages().size(), 1);
    }
};

LUMIVEX_TEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
