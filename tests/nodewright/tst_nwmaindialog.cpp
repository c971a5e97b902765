// The main dialog with the real backend in network namespaces made by the test: the
// dialog runs on the GUI thread inside the "host" namespace, simulated cameras answer
// on the peer side of a veth pair.

#include "accessiblewalk.h"
#include "dialoganswerer.h"
#include "gevsimulator.h"
#include "maindialog.h"
#include "net/rawsocket.h"
#include "netnstestbed.h"
#include "testsupport.h"
#include "zrcipwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <memory>

namespace {

// Host byte order, the form GevSimConfig and GevSimulator::currentIp use.
// persistentIpOfAnotherDevice applies htonl before calling inet_ntoa.
unsigned hostIp(const char *text) { return ntohl(inet_addr(text)); }

// The MAC ends in last and the serial is "SIM000" followed by last (1 gives "SIM0001"). configWord
// is the IP configuration word, where bit 1 is persistent IP, bit 2 DHCP and bit 4 LLA. For
// example, 5 means persistent IP and LLA.
GevSimConfig camera(uint8_t last, const char *ip, const char *mask, const char *gateway,
                    unsigned configWord)
{
    GevSimConfig config;
    config.mac = {{0x02, 0x5a, 0x00, 0x00, 0x00, last}};
    config.ip = hostIp(ip);
    config.mask = hostIp(mask);
    config.gateway = hostIp(gateway);
    config.ipConfigCurrent = configWord;
    config.serial = "SIM000" + std::to_string(last);
    return config;
}

QString entryText(uint8_t last)
{
    // Matches a combo entry: the model, " : ", then the MAC in lowercase with dashes, with last as
    // two hex digits (4 gives "04").
    return QStringLiteral("SIM-100 : 02-5a-00-00-00-%1").arg(last, 2, 16, QLatin1Char('0'));
}

bool joinNamespace(const QString &netns)
{
    // The path follows the /run/netns convention for named namespaces. setns moves only the
    // calling thread. The descriptor is closed on either outcome, because the join outlasts it.
    const QByteArray path = "/run/netns/" + netns.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const bool joined = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        ::close(fd);
    return joined;
}

} // namespace

// Qt runs the slots in declaration order, and they share one dialog, one testbed and the
// simulators. Each test therefore sees what earlier ones left: camera 2 moved by automaticForceIp,
// camera 1 moved by manualForceIp, and the words written by the persistent IP tests.
class TestNwMainDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listAndDisplay_data();
    void listAndDisplay();
    void automaticForceIp_data();
    void automaticForceIp();
    void manualForceIp();
    void manualForceIpFails();
    void persistentIp();
    void persistentIpReopened_data();
    void persistentIpReopened();
    void persistentIpAcknowledgeLost();
    void persistentIpLeftOnByFailedWrite();
    void persistentIpUnreachable();
    void persistentIpOfAnotherDevice();
    void cameraTextsShowAsWritten();
    void formRowsKeepTheirRoom();
    void refreshFindingNothing();
    void missingCapabilityIsShown();

private:
    template <typename T>
    T *child(const char *name)
    {
        return m_dialog->findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *label) { return child<QLabel>(label)->text(); }
    QString address(const char *field) { return child<ZrCIPWidget>(field)->GetIP(); }
    void select(const QString &entry);
    // Adds an entry for a camera at the address that does not exist on the peer side.
    void addAbsentCamera(const QString &address = QStringLiteral("192.168.200.9"));
    void startCameras();
    void stopCameras();

    NetnsTestbed m_bed;
    std::unique_ptr<NamespaceThread> m_peer;
    // Owned here, and created and deleted only inside m_peer->run, so each simulator's sockets
    // live in the peer namespace.
    std::vector<GevSimulator *> m_cameras;
    // Held by pointer so that cleanupTestCase can destroy the dialog before the cameras, the peer
    // thread and the namespaces go.
    std::unique_ptr<MainDialog> m_dialog;
};

void TestNwMainDialog::initTestCase()
{
    QString error;
    QVERIFY2(m_bed.create(QStringLiteral("10.78.0.1/24"), QStringLiteral("10.78.0.2/24"), &error),
             qPrintable(error));
    // The GUI thread joins the host namespace before the dialog exists, so any socket the dialog
    // opens on this thread is in that namespace.
    QVERIFY(joinNamespace(m_bed.hostNamespace()));
    m_peer = std::make_unique<NamespaceThread>(m_bed.peerNamespace());
    QVERIFY2(m_peer->isReady(), qPrintable(m_peer->error()));
    // The cameras start before the dialog is built, so the search it runs on construction already
    // finds both. listAndDisplay counts two entries without a refresh.
    startCameras();
    m_dialog = std::make_unique<MainDialog>();
    m_dialog->show();
}

// Clears queued answers and recorded messages, so each test sees only its own message boxes.
void TestNwMainDialog::init() { TestSupport::DialogAnswerer::instance().clear(); }

void TestNwMainDialog::cleanupTestCase()
{
    // Teardown order: the dialog goes first, then the simulators, which stopCameras deletes
    // through m_peer. Only after that do the thread and the namespaces go.
    m_dialog.reset();
    stopCameras();
    m_peer.reset();
    m_bed.remove();
}

void TestNwMainDialog::startCameras()
{
    // Both simulators are created on the peer thread so that their sockets are in the peer
    // namespace.
    m_peer->run([this] {
        // One in the adapter's network, one outside it.
        m_cameras.push_back(new GevSimulator(
            NetnsTestbed::PeerInterface, camera(1, "10.78.0.50", "255.255.255.0", "10.78.0.1", 5)));
        m_cameras.push_back(new GevSimulator(NetnsTestbed::PeerInterface,
                                             camera(2, "172.16.5.7", "255.255.0.0", "0.0.0.0", 6)));
    });
    for (GevSimulator *c : m_cameras)
        QVERIFY2(c->isRunning(), c->error().c_str());
}

void TestNwMainDialog::stopCameras()
{
    // Deletion also runs on the peer thread. Clearing the vector lets the second call, from
    // cleanupTestCase after refreshFindingNothing, delete nothing twice.
    if (m_peer)
        m_peer->run([this] {
            for (GevSimulator *c : m_cameras)
                delete c;
        });
    m_cameras.clear();
}

void TestNwMainDialog::select(const QString &entry)
{
    auto *combo = child<QComboBox>("cmbCameraList");
    // findText needs the whole entry text. A missing entry fails here, with its text as the
    // message.
    const int index = combo->findText(entry);
    QVERIFY2(index >= 0, qPrintable(entry));
    combo->setCurrentIndex(index);
}

void TestNwMainDialog::addAbsentCamera(const QString &address)
{
    // A zeroed entry with MAC 02-5A-00-00-00-FF, which no simulator uses, so nothing answers as
    // this device. It is added as "absent" and selected.
    _ZrDeviceInfo info{};
    qstrcpy(info.adapterName, NetnsTestbed::HostInterface);
    qstrcpy(info.adapterIp, "10.78.0.1");
    qstrcpy(info.adapterMask, "255.255.255.0");
    qstrcpy(info.gevInfo.displayName, "absent");
    info.gevInfo.macAddress = 0x025a000000ffull;
    info.gevInfo.currentIp = hostIp(qPrintable(address));
    info.gevInfo.currentSubnetMask = hostIp("255.255.255.0");
    auto *combo = child<QComboBox>("cmbCameraList");
    // The info goes in as the item's data. Every test that adds this entry removes it again, so
    // later tests see only found cameras.
    combo->addItem(QStringLiteral("absent"), QVariant::fromValue(info));
    combo->setCurrentIndex(combo->count() - 1);
}

void TestNwMainDialog::listAndDisplay_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<QStringList>("texts"); // model, manufacturer, serial, user id, firmware, MAC
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QList<bool>>("config");

    // Word 5 reads as persistent IP and LLA, and word 6 reads as DHCP and LLA, which gives the
    // config columns.
    QTest::newRow("in the adapter's network")
        << 1 << QStringList{"SIM-100", "Simulated Devices", "SIM0001", "bench",
                            "1.0.0",   "02-5A-00-00-00-01"}
        << QStringList{"10.78.0.50", "255.255.255.0", "10.78.0.1"}
        << QList<bool>{true, false, true};
    QTest::newRow("outside it") << 2
                                << QStringList{"SIM-100", "Simulated Devices", "SIM0002", "bench",
                                               "1.0.0",   "02-5A-00-00-00-02"}
                                << QStringList{"172.16.5.7", "255.255.0.0", "0.0.0.0"}
                                << QList<bool>{false, true, true};
}

void TestNwMainDialog::listAndDisplay()
{
    QFETCH(int, camera);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, addresses);
    QFETCH(QList<bool>, config);

    // This runs before any test adds a camera or an entry, so only the two started cameras are
    // listed.
    QCOMPARE(child<QComboBox>("cmbCameraList")->count(), 2);
    select(entryText(uint8_t(camera)));
    const QStringList shown{text("txtModel"),  text("txtManufacturer"), text("txtSN"),
                            text("txtUserId"), text("txtFirmware"),     text("txtMacAddress")};
    QCOMPARE(shown, texts);
    QCOMPARE((QStringList{address("txtCurrIpAddress"), address("txtCurrSubnetMask"),
                          address("txtCurrGateway")}),
             addresses);
    QCOMPARE((QList<bool>{child<QCheckBox>("chkCurrPersistentIP")->isChecked(),
                          child<QCheckBox>("chkCurrDHCP")->isChecked(),
                          child<QCheckBox>("chkCurrLLA")->isChecked()}),
             config);
    // The adapter's own address and mask, as the testbed gave the host side.
    QCOMPARE(text("txtNIIpAddress"), QStringLiteral("10.78.0.1"));
    QCOMPARE(text("txtNISubnetMask"), QStringLiteral("255.255.255.0"));
    for (const char *button : {"btnAutomatic", "btnManual", "btnConfigure"})
        QVERIFY(child<QPushButton>(button)->isEnabled());
    // A screen reader reads the window with the camera shown.
    TestSupport::AccessibleReading reading;
    LUMIVEX_READ_ACCESSIBLE(reading, m_dialog.get());
    QVERIFY(reading.names.contains(entryText(uint8_t(camera))));
}

void TestNwMainDialog::automaticForceIp_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("addresses");

    // Already reachable: nothing is sent, and that is a success.
    QTest::newRow("reachable") << entryText(1) << "ForceIP automatic: ForceIP Successful!"
                               << QStringList{"10.78.0.50", "255.255.255.0", "10.78.0.1"};
    QTest::newRow("other network") << entryText(2) << "ForceIP automatic: ForceIP Successful!"
                                   << QStringList{"10.78.0.133", "255.255.255.0", "0.0.0.0"};
    QTest::newRow("no such camera") << "absent"
                                    << "ForceIP automatic: ForceIP failed!"
                                    << QStringList{"192.168.200.9", "255.255.255.0", "0.0.0.0"};
    // Nothing to send, but nothing answers either.
    QTest::newRow("no such camera in the adapter's network")
        << "absent"
        << "ForceIP automatic: ForceIP failed!"
        << QStringList{"10.78.0.60", "255.255.255.0", "0.0.0.0"};
}

void TestNwMainDialog::automaticForceIp()
{
    QFETCH(QString, entry);
    QFETCH(QString, message);
    QFETCH(QStringList, addresses);

    if (entry == QLatin1String("absent"))
        addAbsentCamera(addresses.first());
    else
        select(entry);
    auto &answerer = TestSupport::DialogAnswerer::instance();
    answerer.answerMessageBox(QMessageBox::Ok);
    child<QPushButton>("btnAutomatic")->click();
    QCOMPARE(answerer.messages(), QStringList{message});

    const QStringList shown{address("txtCurrIpAddress"), address("txtCurrSubnetMask"),
                            address("txtCurrGateway")};
    QCOMPARE(shown, addresses);
    // The entry keeps what is shown: away and back shows it again.
    auto *combo = child<QComboBox>("cmbCameraList");
    const int index = combo->currentIndex();
    // Switching away needs a second entry; the other index is chosen, and then the original is
    // selected again.
    combo->setCurrentIndex(index == 0 ? 1 : 0);
    combo->setCurrentIndex(index);
    QCOMPARE(address("txtCurrIpAddress"), addresses.first());
    // The simulator itself confirms that it moved, not just the display.
    if (entry == entryText(2))
        QCOMPARE(m_cameras[1]->currentIp(), hostIp("10.78.0.133"));
    if (entry == QLatin1String("absent"))
        combo->removeItem(index);
}

void TestNwMainDialog::manualForceIp()
{
    select(entryText(1));
    auto &answerer = TestSupport::DialogAnswerer::instance();
    // Answers are queued in the order the windows appear: first the ForceIP dialog, then the
    // result box.
    answerer.answer([](QWidget *dialog) {
        dialog->findChild<ZrCIPWidget *>(QStringLiteral("txtIpAddress"))
            ->SetIP(QStringLiteral("10.78.0.77"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    answerer.answerMessageBox(QMessageBox::Ok);
    child<QPushButton>("btnManual")->click();
    QCOMPARE(answerer.messages(), QStringList{"Nodewright: ForceIP Successful!"});
    QCOMPARE(address("txtCurrIpAddress"), QStringLiteral("10.78.0.77"));
    // The gateway stays as camera 1 had it; only the address changes.
    QCOMPARE(address("txtCurrGateway"), QStringLiteral("10.78.0.1"));
    // Camera 1 now answers at 10.78.0.77. persistentIpOfAnotherDevice reads this from currentIp
    // instead of assuming it.
    QCOMPARE(m_cameras[0]->currentIp(), hostIp("10.78.0.77"));
}

void TestNwMainDialog::manualForceIpFails()
{
    addAbsentCamera();
    auto &answerer = TestSupport::DialogAnswerer::instance();
    answerer.answer([](QWidget *dialog) {
        dialog->findChild<ZrCIPWidget *>(QStringLiteral("txtIpAddress"))
            ->SetIP(QStringLiteral("10.78.0.98"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    answerer.answerMessageBox(QMessageBox::Ok);
    // The dialog stays open after the failure; the user cancels it.
    answerer.answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    child<QPushButton>("btnManual")->click();
    QCOMPARE(answerer.messages(), QStringList{"Nodewright: ForceIP failed!"});
    // After the failed ForceIP, the display keeps the absent entry's address.
    QCOMPARE(address("txtCurrIpAddress"), QStringLiteral("192.168.200.9"));
    auto *combo = child<QComboBox>("cmbCameraList");
    combo->removeItem(combo->currentIndex());
}

void TestNwMainDialog::persistentIp()
{
    select(entryText(1));
    auto &answerer = TestSupport::DialogAnswerer::instance();
    // Word 5 with DHCP toggled gives 7. Use current settings fills the persistent fields from the
    // shown address and mask.
    answerer.answer([](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("chkDHCP"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("btnUseCurrentIPSettings"))->click();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    answerer.answerMessageBox(QMessageBox::Ok);
    const QString shownBefore = address("txtCurrIpAddress");
    child<QPushButton>("btnConfigure")->click();
    QCOMPARE(answerer.messages().size(), 1);
    QVERIFY(
        answerer.messages().first().contains(QLatin1String("Set IP Configuration Successful!")));
    GevSimulator *cam = m_cameras[0];
    // 7 is the old 5 plus the DHCP bit. The next two registers must hold the address and mask that
    // were shown before Configure.
    QCOMPARE(cam->registerValue(0x0014), 7u);
    QCOMPARE(cam->registerValue(0x064C), hostIp(qPrintable(shownBefore)));
    QCOMPARE(cam->registerValue(0x065C), hostIp("255.255.255.0"));
    // Control was given back, and the display is unchanged.
    QTRY_VERIFY(!cam->hasController());
    QCOMPARE(address("txtCurrIpAddress"), shownBefore);
}

void TestNwMainDialog::persistentIpReopened_data()
{
    QTest::addColumn<bool>("persistent");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<unsigned>("word"); // written, and shown when Configure opens again

    // Each row changes what the one before left (its word with DHCP toggled) and the
    // camera's first word, 5.
    QTest::newRow("persistent off, DHCP on") << false << true << 6u;
    QTest::newRow("persistent on, DHCP on") << true << true << 7u;
    QTest::newRow("persistent off, DHCP off") << false << false << 4u;
}

void TestNwMainDialog::persistentIpReopened()
{
    QFETCH(bool, persistent);
    QFETCH(bool, dhcp);
    QFETCH(unsigned, word);

    // The list as the camera now reports it, then two rounds of Configure without a refresh.
    child<QToolButton>("btnRefreshList")->click();
    select(entryText(1));
    GevSimulator *cam = m_cameras[0];
    auto &answerer = TestSupport::DialogAnswerer::instance();
    // The checkboxes are set rather than clicked, so the row's state holds whatever the dialog
    // opened with.
    answerer.answer([&](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("chkPersistentIP"))->setChecked(persistent);
        dialog->findChild<QCheckBox *>(QStringLiteral("chkDHCP"))->setChecked(dhcp);
        // The persistent address fields are filled only when persistent IP is on.
        if (persistent)
            dialog->findChild<QPushButton *>(QStringLiteral("btnUseCurrentIPSettings"))->click();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    answerer.answerMessageBox(QMessageBox::Ok);
    child<QPushButton>("btnConfigure")->click();
    QCOMPARE(answerer.messages().size(), 1);
    QVERIFY(answerer.messages().last().contains(QLatin1String("Set IP Configuration Successful!")));
    QCOMPARE(cam->registerValue(0x0014), word);
    const auto displayed = [this] {
        return QList<bool>{child<QCheckBox>("chkCurrPersistentIP")->isChecked(),
                           child<QCheckBox>("chkCurrDHCP")->isChecked(),
                           child<QCheckBox>("chkCurrLLA")->isChecked()};
    };
    // Read right after the write, and again after switching away and back, so both the display and
    // the stored entry are checked.
    const QList<bool> displayedAfterWrite = displayed();
    select(entryText(2));
    select(entryText(1));
    const QList<bool> displayedAgain = displayed();

    // Opened again, the dialog starts from what was written; toggling DHCP writes the rest
    // of it unchanged.
    QList<bool> shown;
    answerer.answer([&](QWidget *dialog) {
        for (const char *name : {"chkPersistentIP", "chkDHCP", "chkLLA"})
            shown << dialog->findChild<QCheckBox *>(QString::fromLatin1(name))->isChecked();
        dialog->findChild<QCheckBox *>(QStringLiteral("chkDHCP"))->click();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    answerer.answerMessageBox(QMessageBox::Ok);
    child<QPushButton>("btnConfigure")->click();
    // LLA stays on, because no answer touches chkLLA and every row's word has bit 4.
    const QList<bool> written{persistent, dhcp, true};
    QCOMPARE(shown, written);
    QCOMPARE(answerer.messages().size(), 2);
    QVERIFY(answerer.messages().last().contains(QLatin1String("Set IP Configuration Successful!")));
    // Only bit 2 (DHCP) changed; the rest of the word was written back unchanged.
    QCOMPARE(cam->registerValue(0x0014), word ^ 2u);
    QTRY_VERIFY(!cam->hasController());
    // The display and the entry kept what was written, as a refresh would show it.
    QCOMPARE(displayedAfterWrite, written);
    QCOMPARE(displayedAgain, written);
}

void TestNwMainDialog::persistentIpAcknowledgeLost()
{
    child<QToolButton>("btnRefreshList")->click();
    select(entryText(1));
    GevSimulator *cam = m_cameras[0];
    // The three persistent address registers followed by the configuration word.
    const QList<unsigned> registers{0x064C, 0x065C, 0x066C, 0x0014};
    const auto held = [&] {
        QList<unsigned> values;
        for (unsigned reg : registers)
            values << cam->registerValue(reg);
        return values;
    };
    const auto displayed = [this] {
        return QList<bool>{child<QCheckBox>("chkCurrPersistentIP")->isChecked(),
                           child<QCheckBox>("chkCurrDHCP")->isChecked(),
                           child<QCheckBox>("chkCurrLLA")->isChecked()};
    };
    const QList<unsigned> before = held();
    const QList<bool> displayedBefore = displayed();
    // Bits 1, 2 and 4 of the word give persistent IP, DHCP and LLA, the same order as the display
    // checkboxes.
    QCOMPARE(displayedBefore,
             (QList<bool>{bool(before[3] & 1), bool(before[3] & 2), bool(before[3] & 4)}));
    // The camera takes the word with persistent IP switched over; its answer never comes.
    cam->loseAck(0x0014, before[3] ^ 1u);

    auto &answerer = TestSupport::DialogAnswerer::instance();
    // Toggles persistent IP from whatever the camera holds. The persistent fields are filled only
    // if the toggle turned it on.
    answerer.answer([](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("chkPersistentIP"))->click();
        if (dialog->findChild<QCheckBox *>(QStringLiteral("chkPersistentIP"))->isChecked())
            dialog->findChild<QPushButton *>(QStringLiteral("btnUseCurrentIPSettings"))->click();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QString message, detail;
    // The failure box's text is kept before the box is dismissed, so it can be compared
    // afterwards.
    answerer.answer([&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        message = box->text();
        detail = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    // The dialog stays open after the failure; the user cancels it.
    answerer.answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    child<QPushButton>("btnConfigure")->click();
    QCOMPARE(message, QStringLiteral("Set IP Configuration failed!"));
    QVERIFY2(detail.contains(QLatin1String("were written back")), qPrintable(detail));
    // All four registers equal their earlier values, so the values written back were taken by the
    // camera.
    QCOMPARE(held(), before);
    QTRY_VERIFY(!cam->hasController());

    // The display and the entry show what the camera holds, and so does Configure.
    QCOMPARE(displayed(), displayedBefore);
    select(entryText(2));
    select(entryText(1));
    QCOMPARE(displayed(), displayedBefore);
    QList<bool> shown;
    answerer.answer([&](QWidget *dialog) {
        for (const char *name : {"chkPersistentIP", "chkDHCP", "chkLLA"})
            shown << dialog->findChild<QCheckBox *>(QString::fromLatin1(name))->isChecked();
        // Rejected without change, so this Configure writes nothing.
        static_cast<QDialog *>(dialog)->reject();
    });
    child<QPushButton>("btnConfigure")->click();
    QCOMPARE(shown, displayedBefore);
}

void TestNwMainDialog::persistentIpLeftOnByFailedWrite()
{
    // The camera takes persistent IP on, its acknowledge never comes, and it refuses its
    // old word back: it now starts with persistent IP on.
    m_peer->run([this] {
        // Camera 4 (word 6) is created on the peer thread like the others and stays until
        // stopCameras.
        m_cameras.push_back(new GevSimulator(
            NetnsTestbed::PeerInterface, camera(4, "10.78.0.52", "255.255.255.0", "10.78.0.1", 6)));
    });
    GevSimulator *cam = m_cameras.back();
    QVERIFY2(cam->isRunning(), cam->error().c_str());
    // The camera takes 7 (persistent IP on) but its acknowledge is lost. The write of the old 6
    // back is refused with status 0x8006, so the word stays 7.
    cam->loseAck(0x0014, 7);
    cam->refuseWrite(0x0014, 6, 0x8006);
    child<QToolButton>("btnRefreshList")->click();
    select(entryText(4));
    const auto displayed = [this] {
        return QList<bool>{child<QCheckBox>("chkCurrPersistentIP")->isChecked(),
                           child<QCheckBox>("chkCurrDHCP")->isChecked(),
                           child<QCheckBox>("chkCurrLLA")->isChecked()};
    };
    // Word 6 reads as DHCP and LLA.
    QCOMPARE(displayed(), (QList<bool>{false, true, true}));

    auto &answerer = TestSupport::DialogAnswerer::instance();
    answerer.answer([](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("chkPersistentIP"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("btnUseCurrentIPSettings"))->click();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QString detail;
    answerer.answer([&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        detail = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    answerer.answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    child<QPushButton>("btnConfigure")->click();
    QCOMPARE(cam->registerValue(0x0014), 7u);
    QVERIFY2(detail.contains(QLatin1String("IP configuration (persistent IP on, DHCP on)")),
             qPrintable(detail));

    // The display and the entry show what the camera was read to hold.
    QCOMPARE(displayed(), (QList<bool>{true, true, true}));
    select(entryText(1));
    select(entryText(4));
    QCOMPARE(displayed(), (QList<bool>{true, true, true}));

    // Configure opens with it, and switching persistent IP off writes it.
    cam->refuseWrite(0x0014, 6, 0);
    QList<bool> shown;
    answerer.answer([&](QWidget *dialog) {
        for (const char *name : {"chkPersistentIP", "chkDHCP", "chkLLA"})
            shown << dialog->findChild<QCheckBox *>(QString::fromLatin1(name))->isChecked();
        dialog->findChild<QCheckBox *>(QStringLiteral("chkPersistentIP"))->click();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    answerer.answerMessageBox(QMessageBox::Ok);
    child<QPushButton>("btnConfigure")->click();
    QCOMPARE(shown, (QList<bool>{true, true, true}));
    QCOMPARE(answerer.messages().size(), 1);
    QVERIFY(answerer.messages().last().contains(QLatin1String("Set IP Configuration Successful!")));
    // With persistent IP off, the three persistent address registers are written as 0.
    QCOMPARE(cam->registerValue(0x0014), 6u);
    for (unsigned reg : {0x064Cu, 0x065Cu, 0x066Cu})
        QCOMPARE(cam->registerValue(reg), 0u);
    QCOMPARE(displayed(), (QList<bool>{false, true, true}));
    QTRY_VERIFY(!cam->hasController());
}

void TestNwMainDialog::persistentIpUnreachable()
{
    addAbsentCamera();
    auto &answerer = TestSupport::DialogAnswerer::instance();
    answerer.answerMessageBox(QMessageBox::Ok);
    child<QPushButton>("btnConfigure")->click();
    QCOMPARE(answerer.messages(), QStringList{"Nodewright: Unable to Connect"});
    auto *combo = child<QComboBox>("cmbCameraList");
    combo->removeItem(combo->currentIndex());
}

void TestNwMainDialog::persistentIpOfAnotherDevice()
{
    // A second entry listed at the address the first camera answers at (two cameras on
    // one address): Configure must not read or write the first camera.
    child<QToolButton>("btnRefreshList")->click();
    GevSimulator *cam = m_cameras[0];
    // currentIp is in host order, so htonl is applied before inet_ntoa. The address is wherever
    // earlier tests left camera 1.
    in_addr held{htonl(cam->currentIp())};
    const QString address = QString::fromLatin1(inet_ntoa(held));
    addAbsentCamera(address);
    const QList<unsigned> registers{0x064C, 0x065C, 0x066C, 0x0014};
    QList<unsigned> before;
    for (unsigned reg : registers)
        before << cam->registerValue(reg);
    // Snapshot of the registers written so far, so only writes made by this Configure are checked.
    const std::vector<uint32_t> writesBefore = cam->writtenRegisters();

    auto &answerer = TestSupport::DialogAnswerer::instance();
    QString detail;
    // A single answer handles whichever window opens: the message box is read and closed, and the
    // persistent IP dialog is rejected.
    answerer.answer([&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box) {
            static_cast<QDialog *>(widget)->reject(); // the persistent IP dialog opened
            return;
        }
        detail = box->text() + QLatin1Char('\n') + box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    child<QPushButton>("btnConfigure")->click();
    QCOMPARE(detail, "Unable to Connect\nAnother device (02-5A-00-00-00-01) answers at " + address
                 + ": give this camera an address of its own with ForceIP first.");
    QList<unsigned> after;
    for (unsigned reg : registers)
        after << cam->registerValue(reg);
    QCOMPARE(after, before);
    const std::vector<uint32_t> writes = cam->writtenRegisters();
    // The only register this Configure may write is 0x0A00; none of the four checked above.
    for (size_t i = writesBefore.size(); i < writes.size(); ++i)
        QCOMPARE(writes[i], 0x0A00u);
    QTRY_VERIFY(!cam->hasController());
    auto *combo = child<QComboBox>("cmbCameraList");
    combo->removeItem(combo->currentIndex());
}

void TestNwMainDialog::cameraTextsShowAsWritten()
{
    // Any device on the link chooses these texts: markup in them is shown, not obeyed.
    GevSimConfig config = camera(3, "10.78.0.51", "255.255.255.0", "10.78.0.1", 5);
    // Each text carries markup that a rich-text label would render instead of showing as written.
    config.model = "<h1 style=color:red>BIG</h1>";
    config.manufacturer = "<img src=/tmp/x.png>Maker";
    config.serial = "<b>S</b>";
    config.userName = "<i>line</i>";
    config.version = "<u>1.0</u>";
    m_peer->run(
        [&] { m_cameras.push_back(new GevSimulator(NetnsTestbed::PeerInterface, config)); });
    QVERIFY(m_cameras.back()->isRunning());
    child<QToolButton>("btnRefreshList")->click();
    // The combo entry is built from the raw model text.
    select(QStringLiteral("<h1 style=color:red>BIG</h1> : 02-5a-00-00-00-03"));

    const QStringList shown{text("txtModel"), text("txtManufacturer"), text("txtSN"),
                            text("txtUserId"), text("txtFirmware")};
    QCOMPARE(shown,
             (QStringList{"<h1 style=color:red>BIG</h1>", "<img src=/tmp/x.png>Maker", "<b>S</b>",
                          "<i>line</i>", "<u>1.0</u>"}));
    // Shown as written means as wide as the whole text in the label's own font; rendered
    // markup would be the width of "BIG" in a heading.
    for (const char *name :
         {"txtModel", "txtManufacturer", "txtSN", "txtUserId", "txtFirmware", "txtMacAddress"}) {
        const QLabel *label = child<QLabel>(name);
        // The width the plain text needs in the label's own font. Rendered markup would measure
        // differently.
        const int written = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(label->sizeHint().width() >= written, name);
        QVERIFY2(label->width() >= written, name);
    }
}

void TestNwMainDialog::formRowsKeepTheirRoom()
{
    // Label rows are 24 pixels high in the fixed-size window, and each value shows whole.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // The dialog's fixed size, which the row heights below must fit into.
    QCOMPARE(m_dialog->size(), QSize(680, 459));
    QList<QWidget *> rows;
    // Labels and IP widgets whose names start with lbl or txt are treated as form rows.
    for (QWidget *widget : m_dialog->findChildren<QWidget *>())
        if ((qobject_cast<QLabel *>(widget) || qobject_cast<ZrCIPWidget *>(widget))
            && (widget->objectName().startsWith(QLatin1String("lbl"))
                || widget->objectName().startsWith(QLatin1String("txt"))))
            rows << widget;
    // 22 rows are expected, so adding or renaming a field changes this count.
    QCOMPARE(rows.size(), 22);
    for (QWidget *row : rows) {
        QVERIFY2(row->height() >= 24,
                 qPrintable(QStringLiteral("%1: %2").arg(row->objectName()).arg(row->height())));
        // Only siblings are compared, because geometry is relative to the parent.
        for (QWidget *other : rows)
            if (other != row && other->parentWidget() == row->parentWidget())
                QVERIFY2(!row->geometry().intersects(other->geometry()),
                         qPrintable(row->objectName() + QLatin1String(" overlaps ")
                                    + other->objectName()));
        if (const auto *label = qobject_cast<QLabel *>(row))
            QVERIFY2(label->contentsRect().width()
                         >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->objectName()));
    }
    // Every IP octet field must fit three digits as wide as "255".
    for (const ZrIPLineEdit *octet : m_dialog->findChildren<ZrIPLineEdit *>())
        QVERIFY(octet->width() >= octet->fontMetrics().horizontalAdvance(QStringLiteral("255")));
}

void TestNwMainDialog::refreshFindingNothing()
{
    // The cameras stay stopped from here on. Only missingCapabilityIsShown follows, and it expects
    // none.
    stopCameras();
    child<QToolButton>("btnRefreshList")->click();
    QCOMPARE(child<QComboBox>("cmbCameraList")->count(), 0);
    QCOMPARE(text("txtModel"), QString());
    // All zeros after a refresh that finds nothing, unlike the empty text on a first start in
    // missingCapabilityIsShown.
    QCOMPARE(text("txtMacAddress"), QStringLiteral("00-00-00-00-00-00"));
    for (const char *field : {"txtCurrIpAddress", "txtCurrSubnetMask", "txtCurrGateway"})
        QCOMPARE(address(field), QStringLiteral("0.0.0.0"));
    for (const char *box : {"chkCurrPersistentIP", "chkCurrDHCP", "chkCurrLLA"})
        QVERIFY(!child<QCheckBox>(box)->isChecked());
    for (const char *button : {"btnAutomatic", "btnManual", "btnConfigure"})
        QVERIFY(!child<QPushButton>(button)->isEnabled());
    // A screen reader reads the window with an empty list.
    TestSupport::AccessibleReading reading;
    LUMIVEX_READ_ACCESSIBLE(reading, m_dialog.get());
}

void TestNwMainDialog::missingCapabilityIsShown()
{
    // Declared last, so no other slot runs after the capability is dropped.
    QVERIFY(dropRawCapability());
    // The first search runs before the window is shown; the box still appears.
    auto &answerer = TestSupport::DialogAnswerer::instance();
    // Primed before construction, because the box appears while the dialog is still being built.
    answerer.answerMessageBox(QMessageBox::Ok);
    // A separate dialog from m_dialog, built on the same thread and so in the host namespace.
    MainDialog dialog;
    QCOMPARE(answerer.messages(),
             QStringList{QStringLiteral("Nodewright: ")
                         + QString::fromLatin1(RawSocket::permissionText())});
    // A first start without cameras shows nothing at all: empty texts and octets.
    for (const char *button : {"btnAutomatic", "btnManual", "btnConfigure"})
        QVERIFY(!dialog.findChild<QPushButton *>(QString::fromLatin1(button))->isEnabled());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("txtMacAddress"))->text(), QString());
    const auto *address = dialog.findChild<ZrCIPWidget *>(QStringLiteral("txtCurrIpAddress"));
    // Each octet of the current address is empty, not "0".
    for (const ZrIPLineEdit *octet : address->findChildren<ZrIPLineEdit *>())
        QVERIFY(octet->text().isEmpty());
}

LUMIVEX_PRIVILEGED_TEST_MAIN(TestNwMainDialog)
#include "tst_nwmaindialog.moc"
