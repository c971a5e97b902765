// The persistent IP and manual ForceIP dialogs with the real backend: GVCP goes to a
// scripted camera on a loopback address; ForceIP is refused before any frame leaves,
// since the record names an adapter that does not exist.

#include "accessiblewalk.h"
#include "configuredialog.h"
#include "dialoganswerer.h"
#include "dialogsupport.h"
#include "manualforceipdialog.h"
#include "net/gvcp.h"
#include "scriptedcamera.h"
#include "testsupport.h"
#include "zrcipwidget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <arpa/inet.h>

#include <memory>

namespace {

const QByteArray CameraAddress = ScriptedCamera::processAddress(63);
const QString SuccessText = QStringLiteral(
    "Nodewright: <p align='center'>Set IP Configuration Successful!<br>"
    "Note: Camera needs to be restarted <br>for the settings to take effect<br></p>");

unsigned hostIp(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

using Writes = QList<ScriptedCamera::Write>;
using W = ScriptedCamera::Write;

// Looks the address field up by object name. The names passed by the tests must match the dialog's
// widgets, and the two dialogs name their fields differently.
ZrCIPWidget *field(QWidget *dialog, const char *name)
{
    return dialog->findChild<ZrCIPWidget *>(QString::fromLatin1(name));
}

QCheckBox *check(QWidget *dialog, const char *name)
{
    return dialog->findChild<QCheckBox *>(QString::fromLatin1(name));
}

// Clicks OK in the button box named "buttonBox", so the dialog runs the same accept handling a
// user's click would, including its checks and message boxes.
void pressOk(QWidget *dialog)
{
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
        ->button(QDialogButtonBox::Ok)
        ->click();
}

// "accepted", "rejected" or "open".
QString outcome(const QDialog &dialog)
{
    // A dialog that is still visible after OK refused to close, for example after an error box,
    // and left the user free to try again. Otherwise the result tells accept from reject. A dialog
    // closed with nothing to do reports Rejected.
    if (dialog.isVisible())
        return QStringLiteral("open");
    return dialog.result() == QDialog::Accepted ? QStringLiteral("accepted")
                                                : QStringLiteral("rejected");
}

// Steps of the user: "persistent", "dhcp" (toggle), "current" (Use "Current IP Settings"),
// "ip=", "mask=", "gateway=" (field text).
void act(QWidget *dialog, const QStringList &steps, const char *ipField, const char *maskField,
         const char *gatewayField)
{
    for (const QString &step : steps) {
        if (step == QLatin1String("persistent"))
            check(dialog, "chkPersistentIP")->click();
        else if (step == QLatin1String("dhcp"))
            check(dialog, "chkDHCP")->click();
        else if (step == QLatin1String("current"))
            dialog->findChild<QPushButton *>(QStringLiteral("btnUseCurrentIPSettings"))->click();
        else if (step.startsWith(QLatin1String("ip=")))
            field(dialog, ipField)->SetIP(step.mid(3));
        else if (step.startsWith(QLatin1String("mask=")))
            field(dialog, maskField)->SetIP(step.mid(5));
        else if (step.startsWith(QLatin1String("gateway=")))
            field(dialog, gatewayField)->SetIP(step.mid(8));
    }
}

} // namespace

// Each slot with a _data sibling runs once per row, and init and cleanup wrap every row. Each row
// therefore starts with a new scripted camera, an empty write log and no queued answers.
class TestNwDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Builds the camera and the backend that every row uses.
    void init();
    // Tears down the camera and backend and checks that every queued answer was used.
    void cleanup();

    void configureChecksWhoAnswers_data();
    void configureChecksWhoAnswers();
    void deviceChangingWhileReadLeavesNothing_data();
    void deviceChangingWhileReadLeavesNothing();
    void anotherDeviceBetweenConnectAndOk_data();
    void anotherDeviceBetweenConnectAndOk();
    void persistentDialogState_data();
    void persistentDialogState();
    void persistentDialogAccept_data();
    void persistentDialogAccept();
    void persistentWriteFails_data();
    void persistentWriteFails();
    void persistentIpNeverOnOverAMix_data();
    void persistentIpNeverOnOverAMix();
    void manualForceIp_data();
    void manualForceIp();
    void messageBoxLeavesRoomForItsTitle_data();
    void messageBoxLeavesRoomForItsTitle();
    void screenReaderReadsTheDialogs();

private:
    // The record as listed of the scripted camera, which holds the configuration word.
    _ZrDeviceInfo record(unsigned configWord) const;
    // The record as discovery listed the camera behind an adapter of 192.168.1.0/24; the
    // connection stays with the scripted camera on its loopback address.
    static void listBehindAdapter(_ZrDeviceInfo &info);
    // WRITEREGs of the persistent values and the configuration word from the `from`th on.
    Writes persistentWrites(int from) const;

    // Scripted GVCP peer. Tests read its write log and register values to learn what the backend
    // really sent.
    std::unique_ptr<ScriptedCamera> m_camera;
    // Backend under test. It is created after the camera and released before it.
    std::unique_ptr<ZrCGenTLControl> m_control;
};

void TestNwDialogs::init()
{
    // Drops answers and recorded messages left over from an earlier row. Otherwise they would be
    // used or compared here.
    TestSupport::DialogAnswerer::instance().clear();
    m_camera = std::make_unique<ScriptedCamera>(CameraAddress);
    // If the camera could not bind its address, the row stops here, before any register is set.
    QVERIFY(m_camera->isListening());
    m_camera->setRegister(Gvcp::RegPersistentIp, hostIp("192.168.1.50"));
    m_camera->setRegister(Gvcp::RegPersistentMask, hostIp("255.255.255.0"));
    m_camera->setRegister(Gvcp::RegPersistentGateway, hostIp("192.168.1.1"));
    // The camera of the record (MAC 02-1A-2B-3C-4D-5E) answers at the address.
    m_camera->setRegister(Gvcp::RegMacHigh, 0x021a);
    // With RegMacHigh 0x021a and RegMacLow 0x2b3c4d5e, the camera reports MAC 02-1A-2B-3C-4D-5E,
    // the same value record() stores in macAddress.
    m_camera->setRegister(Gvcp::RegMacLow, 0x2b3c4d5e);
    // The backend is created after the camera, so any connection it makes finds the camera already
    // listening.
    m_control = std::make_unique<ZrCGenTLControl>();
}

void TestNwDialogs::cleanup()
{
    // The backend is released before the camera it talks to.
    m_control.reset();
    m_camera.reset();
    // Every queued answer must have been used. A leftover answer means an expected message box
    // never appeared.
    QCOMPARE(TestSupport::DialogAnswerer::instance().pending(), 0);
}

// Also writes the configuration word into the camera, so record and camera agree unless a test
// overrides the register afterwards. Bits seen in the rows: 1 is persistent IP, 2 is DHCP, 4 is
// LLA. For example, 5 is persistent IP with LLA.
_ZrDeviceInfo TestNwDialogs::record(unsigned configWord) const
{
    m_camera->setRegister(Gvcp::RegIpConfig, configWord);
    _ZrDeviceInfo info{};
    // The adapter name matches no real interface. Anything that must go out through the adapter is
    // therefore refused.
    qstrcpy(info.adapterName, "nwui-no-such-adapter");
    qstrcpy(info.adapterIp, "127.0.0.1");
    qstrcpy(info.adapterMask, "255.0.0.0");
    // The current address is the scripted camera's own, so connecting reaches the camera over
    // loopback.
    info.gevInfo.currentIp = hostIp(CameraAddress);
    info.gevInfo.currentSubnetMask = hostIp("255.0.0.0");
    info.gevInfo.currentGateway = hostIp("127.0.0.1");
    info.gevInfo.currentIpConfig = configWord;
    // Matches the MAC registers seeded in init: high part 0x021a, low part 0x2b3c4d5e.
    info.gevInfo.macAddress = 0x021a2b3c4d5eull;
    return info;
}

void TestNwDialogs::listBehindAdapter(_ZrDeviceInfo &info)
{
    qstrcpy(info.adapterIp, "192.168.1.10");
    qstrcpy(info.adapterMask, "255.255.255.0");
    info.gevInfo.currentIp = hostIp("192.168.1.40");
    info.gevInfo.currentSubnetMask = hostIp("255.255.255.0");
    info.gevInfo.currentGateway = hostIp("192.168.1.1");
}

// `from` is an index into the camera's write log. Passing the log size taken after Connect skips
// the connection's own writes.
Writes TestNwDialogs::persistentWrites(int from) const
{
    Writes found;
    // Control-privilege and heartbeat writes come with each connection. Dropping them leaves only
    // the persistent registers and the configuration word, in the order they were sent.
    for (const W &w : m_camera->writes().mid(from))
        if (w.address != Gvcp::RegControlPrivilege && w.address != Gvcp::RegHeartbeatTimeout)
            found << w;
    return found;
}

void TestNwDialogs::configureChecksWhoAnswers_data()
{
    // Each row sets what the device at the address reports, the error ConnectDevice must leave,
    // and whether it connects.
    QTest::addColumn<unsigned>("macHigh"); // of the device answering at the address
    QTest::addColumn<unsigned>("macLow");
    QTest::addColumn<bool>("macUnread");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("error");

    const QString address = QString::fromLatin1(CameraAddress);
    // The registers match the record, so the connection succeeds with an empty error.
    QTest::newRow("the listed camera") << 0x021au << 0x2b3c4d5eu << false << true << QString();
    // Two devices on one address: the one answering is not the one selected.
    QTest::newRow("another device")
        << 0x025au << 0x00000001u << false << false
        << "Another device (02-5A-00-00-00-01) answers at " + address
            + ": give this camera an address of its own with ForceIP first.";
    // Only the high part differs, so the check must compare both halves. A match on the low part
    // alone is not enough.
    QTest::newRow("same low part, other high part")
        << 0x021bu << 0x2b3c4d5eu << false << false
        << "Another device (02-1B-2B-3C-4D-5E) answers at " + address
            + ": give this camera an address of its own with ForceIP first.";
    // Registers that break the bootstrap layout (byte-swapped, the high part in bits
    // 31..16) name no device that exists.
    QTest::newRow("MAC registers byte-swapped")
        << 0x1a020000u << 0x5e4d3c2bu << false << false
        << "The device at " + address
            + " tells a MAC address other than the one discovery listed for this camera "
              "(02-1A-2B-3C-4D-5E): its MAC registers hold 0x1A020000 and 0x5E4D3C2B, which do "
              "not follow the GigE Vision layout. Nothing was written.";
    // The registers are correct, but reading the low part is refused. An unknown MAC counts as a
    // mismatch.
    QTest::newRow("MAC address unreadable")
        << 0x021au << 0x2b3c4d5eu << true << false
        << "The device at " + address
            + " did not tell its MAC address (refused: 0x8006, access denied), so it may not be "
              "this camera: nothing was written.";
}

void TestNwDialogs::configureChecksWhoAnswers()
{
    QFETCH(unsigned, macHigh);
    QFETCH(unsigned, macLow);
    QFETCH(bool, macUnread);
    QFETCH(bool, connected);
    QFETCH(QString, error);

    // Overrides the MAC registers seeded by init, so the device at the address reports this row's
    // identity.
    m_camera->setRegister(Gvcp::RegMacHigh, macHigh);
    m_camera->setRegister(Gvcp::RegMacLow, macLow);
    // The camera refuses reads of the low MAC register.
    if (macUnread)
        m_camera->refuseRead(Gvcp::RegMacLow);
    // Word 5: persistent IP with LLA, held both by the record and by the camera.
    _ZrDeviceInfo info = record(5);
    // ConnectDevice succeeds only for the listed MAC.
    QCOMPARE(m_control->ConnectDevice(info), connected);
    // The error text must match exactly, and is empty for the listed camera.
    QCOMPARE(m_control->lastError(), error);
    // Control taken and given back; nothing else written.
    QCOMPARE(m_camera->writes(),
             (Writes{{Gvcp::RegControlPrivilege, 3}, {Gvcp::RegControlPrivilege, 0}}));
    // A refused connection must not copy any persistent value into the record. persistentIp stays
    // at the 0 from value-initialisation.
    if (!connected) {
        // The record keeps what was listed, not the other device's values.
        QCOMPARE(info.gevInfo.persistentIp, 0u);
        QCOMPARE(info.gevInfo.currentIpConfig, 5u);
    }

    // Writing goes only to a connection with the record's camera.
    const bool written = m_control->SetPersistentIPConfig(
        info, false, true, hostIp("10.0.0.77"), hostIp("255.0.0.0"), hostIp("10.0.0.1"));
    // After a refused connection, SetPersistentIPConfig must fail as well.
    QCOMPARE(written, connected);
    if (!connected) {
        QCOMPARE(persistentWrites(0), Writes());
        // The camera still holds the address seeded in init, so no write slipped through.
        QCOMPARE(m_camera->registerValue(Gvcp::RegPersistentIp), hostIp("192.168.1.50"));
        QVERIFY(!m_control->lastError().isEmpty());
    }
    m_control->DisconnectDevice();
}

void TestNwDialogs::deviceChangingWhileReadLeavesNothing_data()
{
    // The register from whose read on the camera answers as another device. The two rows hand over
    // before the first value read or before the word read.
    QTest::addColumn<unsigned>("handOverAt"); // the read from which another device answers

    // Handover before the first value is read.
    QTest::newRow("from the persistent address on") << Gvcp::RegPersistentIp;
    // Handover before the configuration word is read.
    QTest::newRow("from the configuration word on") << Gvcp::RegIpConfig;
}

// The record's camera tells its MAC, then another device takes the address while the
// values are read: none of them reaches the record.
void TestNwDialogs::deviceChangingWhileReadLeavesNothing()
{
    // Fetches the register at which the handover happens.
    QFETCH(unsigned, handOverAt);

    // Word 5 as listed; `listed` keeps a copy to compare with after the connection.
    _ZrDeviceInfo info = record(5);
    const _ZrDeviceInfo listed = info;
    // From the read of handOverAt on, the camera reports MAC 02-5A-00-00-00-03 and the other
    // device's values.
    m_camera->handOverAt(handOverAt,
                         {{Gvcp::RegMacHigh, 0x025a},
                          {Gvcp::RegMacLow, 0x00000003},
                          {Gvcp::RegPersistentIp, hostIp("192.168.2.60")},
                          {Gvcp::RegPersistentMask, hostIp("255.255.0.0")},
                          {Gvcp::RegPersistentGateway, hostIp("192.168.2.1")},
                          {Gvcp::RegIpConfig, 6}});
    // The result is not checked. The row only asks whether anything read after the handover
    // reached the record.
    m_control->ConnectDevice(info);
    m_control->DisconnectDevice();
    // The handover happened: the other device answers now.
    QCOMPARE(m_camera->registerValue(Gvcp::RegMacLow), 0x00000003u);
    // Collects the four values of the record that the handover could have changed.
    const auto values = [](const _ZR_GEV_DEVICE_INFO &gev) {
        return QList<unsigned>{gev.persistentIp, gev.persistentSubnetMask, gev.persistentGateway,
                               gev.currentIpConfig};
    };
    const QList<unsigned> kept = values(info.gevInfo);
    // The record must end with exactly the listed values.
    QCOMPARE(kept, values(listed.gevInfo));
    // No read flag is set, so later code cannot use a value taken from the wrong device as the
    // camera's own.
    QVERIFY(!info.persistentIpRead);
    QVERIFY(!info.persistentSubnetMaskRead);
    QVERIFY(!info.persistentGatewayRead);
}

void TestNwDialogs::anotherDeviceBetweenConnectAndOk_data()
{
    // The refused write is of the value the user typed, at the second OK.
    QTest::addColumn<unsigned>("failing"); // register whose write fails at the second OK
    QTest::addColumn<unsigned>("value");

    QTest::newRow("mask refused") << Gvcp::RegPersistentMask << hostIp("255.0.0.0");
    QTest::newRow("gateway refused") << Gvcp::RegPersistentGateway << hostIp("10.0.0.1");
    // Only the final word 5 is refused, after all three values were written.
    QTest::newRow("new word refused") << Gvcp::RegIpConfig << 5u;
}

// Two devices share the address and take turns answering: after Connect another device
// answers at the first OK, the record's camera again at the second, which fails.
void TestNwDialogs::anotherDeviceBetweenConnectAndOk()
{
    // Fetches which register's write fails at the second OK.
    QFETCH(unsigned, failing);
    // Fetches the value whose write to that register fails.
    QFETCH(unsigned, value);

    // The set seeded in init plus word 5.
    const QList<unsigned> own{hostIp("192.168.1.50"), hostIp("255.255.255.0"),
                              hostIp("192.168.1.1"), 5};
    // Differs from own in address and gateway. The mask is the same, which the final loop allows
    // for.
    const QList<unsigned> other{hostIp("192.168.2.60"), hostIp("255.255.255.0"),
                                hostIp("192.168.2.1"), 5};
    // What the user types, with word 5.
    const QList<unsigned> typed{hostIp("10.0.0.77"), hostIp("255.0.0.0"), hostIp("10.0.0.1"), 5};
    const unsigned registers[] = {Gvcp::RegPersistentIp, Gvcp::RegPersistentMask,
                                  Gvcp::RegPersistentGateway, Gvcp::RegIpConfig};
    // Switches the identity and the four registers together, as if another device had taken the
    // address.
    const auto answerAs = [&](unsigned macHigh, unsigned macLow, const QList<unsigned> &set) {
        m_camera->setRegister(Gvcp::RegMacHigh, macHigh);
        m_camera->setRegister(Gvcp::RegMacLow, macLow);
        // The four registers follow the order of `registers`: address, mask, gateway, word.
        for (int i = 0; i < 4; ++i)
            m_camera->setRegister(registers[i], set[i]);
    };

    // Word 5 as listed and held by the camera.
    _ZrDeviceInfo info = record(5);
    // Connects while the record's own camera still answers.
    QVERIFY(m_control->ConnectDevice(info));
    // The dialog sees the /24 adapter; the connection keeps loopback.
    listBehindAdapter(info);
    // The dialog is built from the record after listBehindAdapter.
    ConfigureDialog dialog(m_control.get(), info);
    dialog.show();
    // Types the new address, mask and gateway.
    act(&dialog, {"ip=10.0.0.77", "mask=255.0.0.0", "gateway=10.0.0.1"}, "txtPersistIPAddress",
        "txtPersistSubnetMask", "txtPersistGateway");

    // From here the other device answers until the second OK.
    answerAs(0x025a, 0x00000002, other);
    // Write-log index, so only the first OK's writes are compared.
    int from = m_camera->writes().size();
    // Messages are read from this answerer after each OK.
    auto &answerer = TestSupport::DialogAnswerer::instance();
    // Queues one OK for the failure box the first OK must raise.
    answerer.answerMessageBox(QMessageBox::Ok);
    pressOk(&dialog);
    QCOMPARE(answerer.messages(), QStringList{"Nodewright: Set IP Configuration failed!"});
    // The dialog stays open, so the user can press OK again.
    QCOMPARE(::outcome(dialog), QStringLiteral("open"));
    // The other device gets nothing but control, given back at once.
    QCOMPARE(m_camera->writes().mid(from),
             (Writes{{Gvcp::RegControlPrivilege, 3}, {Gvcp::RegControlPrivilege, 0}}));
    // Nothing of it reaches the record.
    const _ZR_GEV_DEVICE_INFO &gev = dialog.device().gevInfo;
    // The dialog's record still holds the camera's own values and the word.
    QCOMPARE((QList<unsigned>{gev.persistentIp, gev.persistentSubnetMask, gev.persistentGateway,
                              gev.currentIpConfig}),
             own);

    // The record's camera answers again, with its own values.
    answerAs(0x021a, 0x2b3c4d5e, own);
    // The second OK fails on this one register and value.
    m_camera->refuseWriteOf(failing, value);
    // Clears the first OK's message so only the second is compared.
    answerer.clear();
    // Queues an OK for the second failure box.
    answerer.answerMessageBox(QMessageBox::Ok);
    // Second OK, with the camera's own identity and one refused write.
    pressOk(&dialog);
    // The second OK must fail as well.
    QCOMPARE(answerer.messages(), QStringList{"Nodewright: Set IP Configuration failed!"});
    // The error is kept to explain any failed check below.
    const QString error = m_control->lastError();
    m_control->DisconnectDevice();

    // The four registers as the camera holds them after both OKs.
    QList<unsigned> held;
    for (unsigned reg : registers)
        held << m_camera->registerValue(reg);
    // The camera's own old set, the new one, or persistent IP off; never the other's values.
    if (held[3] & 1)
        QVERIFY2(held == own || held == typed, qPrintable(error));
    // None of address, mask or gateway may hold the other device's value, unless that value equals
    // the camera's own. The mask passes this way, since both are 255.255.255.0.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(held[i] != other[i] || other[i] == own[i], qPrintable(error));
}

void TestNwDialogs::persistentDialogState_data()
{
    // The word in the record, as discovery listed it.
    QTest::addColumn<unsigned>("listedWord");
    QTest::addColumn<unsigned>("configWord"); // the camera's
    QTest::addColumn<bool>("persistent");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<bool>("lla");

    // Word 6: DHCP and LLA.
    QTest::newRow("DHCP and LLA") << 6u << 6u << false << true << true;
    // Word 5: persistent IP and LLA.
    QTest::newRow("persistent and LLA") << 5u << 5u << true << false << true;
    // Word 7: all three bits set.
    QTest::newRow("all") << 7u << 7u << true << true << true;
    // Word 0: all three boxes unchecked.
    QTest::newRow("none") << 0u << 0u << false << false << false;
    // The dialog starts from what the camera holds when it is connected.
    QTest::newRow("listed DHCP and LLA, holds persistent and LLA")
        << 6u << 5u << true << false << true;
    // The camera holds word 4, LLA only, so persistent IP shows unchecked although the list said
    // 5.
    QTest::newRow("listed persistent and LLA, holds LLA") << 5u << 4u << false << false << true;
}

// Builds the dialog against a connected camera and checks what its boxes and fields show.
void TestNwDialogs::persistentDialogState()
{
    QFETCH(unsigned, listedWord);
    QFETCH(unsigned, configWord);
    QFETCH(bool, persistent);
    QFETCH(bool, dhcp);
    QFETCH(bool, lla);

    _ZrDeviceInfo info = record(listedWord);
    // Overrides the word that record() wrote, so the listed word and the camera's word can differ.
    m_camera->setRegister(Gvcp::RegIpConfig, configWord);
    QVERIFY(m_control->ConnectDevice(info));
    // The dialog is never shown; the check states are set at construction.
    ConfigureDialog dialog(m_control.get(), info);
    QCOMPARE(check(&dialog, "chkPersistentIP")->isChecked(), persistent);
    QCOMPARE(check(&dialog, "chkDHCP")->isChecked(), dhcp);
    QCOMPARE(check(&dialog, "chkLLA")->isChecked(), lla);
    // The LLA box only reflects the word and can never be changed by the user.
    QVERIFY(!check(&dialog, "chkLLA")->isEnabled());
    // "Current IP Settings" is enabled only when persistent IP is on.
    QCOMPARE(
        dialog.findChild<QPushButton *>(QStringLiteral("btnUseCurrentIPSettings"))->isEnabled(),
        persistent);
    // The three persistent fields are enabled only when persistent IP is checked.
    for (const char *name : {"txtPersistIPAddress", "txtPersistSubnetMask", "txtPersistGateway"})
        QCOMPARE(field(&dialog, name)->isEnabled(), persistent);
    // The fields show what the connection read from the camera.
    QCOMPARE(field(&dialog, "txtPersistIPAddress")->GetIP(), QStringLiteral("192.168.1.50"));
    // The gateway field shows the camera's value as read.
    QCOMPARE(field(&dialog, "txtPersistGateway")->GetIP(), QStringLiteral("192.168.1.1"));

    // Unchecking throws away what was typed.
    if (!persistent)
        check(&dialog, "chkPersistentIP")->click();
    // For rows that start unchecked, the click above has just enabled the field, so typing always
    // reaches an enabled field.
    field(&dialog, "txtPersistIPAddress")->SetIP(QStringLiteral("10.9.9.9"));
    // Unchecks persistent IP.
    check(&dialog, "chkPersistentIP")->click();
    // The field is disabled again after unchecking.
    QVERIFY(!field(&dialog, "txtPersistIPAddress")->isEnabled());
    QCOMPARE(field(&dialog, "txtPersistIPAddress")->GetIP(), QStringLiteral("192.168.1.50"));
    m_control->DisconnectDevice();
}

// Rows for pressing OK in the persistent dialog: steps, the expected message boxes, the outcome
// and the writes sent.
void TestNwDialogs::persistentDialogAccept_data()
{
    QTest::addColumn<unsigned>("configWord");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<unsigned>("refusedWrite");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("outcome");
    // Only the persistent registers and the word, taken after Connect by persistentWrites.
    QTest::addColumn<Writes>("written"); // persistent values and configuration word

    // The camera's values as seeded in init.
    const unsigned p50 = hostIp("192.168.1.50"), m24 = hostIp("255.255.255.0"),
                   g1 = hostIp("192.168.1.1");
    // With nothing changed, OK closes the dialog as rejected, with no message and no write.
    QTest::newRow("nothing changed")
        << 5u << QStringList() << 0u << QStringList() << "rejected" << Writes();
    // A word without persistent IP goes first; one with it goes last, after the word
    // that switches persistent IP off.
    QTest::newRow("DHCP off, persistent off")
        << 6u << QStringList{"dhcp"} << 0u << QStringList{SuccessText} << "accepted"
        << Writes{{Gvcp::RegIpConfig, 4},
                  {Gvcp::RegPersistentIp, 0},
                  {Gvcp::RegPersistentMask, 0},
                  {Gvcp::RegPersistentGateway, 0}};
    // Word 5 becomes 7: first 4 (persistent off, LLA kept), then the three values, then 7 switches
    // persistent IP back on.
    QTest::newRow("DHCP on keeps the persistent address")
        << 5u << QStringList{"dhcp"} << 0u << QStringList{SuccessText} << "accepted"
        << Writes{{Gvcp::RegIpConfig, 4},
                  {Gvcp::RegPersistentIp, p50},
                  {Gvcp::RegPersistentMask, m24},
                  {Gvcp::RegPersistentGateway, g1},
                  {Gvcp::RegIpConfig, 7}};
    QTest::newRow("current settings become persistent")
        << 4u << QStringList{"persistent", "current"} << 0u << QStringList{SuccessText}
        << "accepted"
        << Writes{{Gvcp::RegPersistentIp, hostIp("192.168.1.40")},
                  {Gvcp::RegPersistentMask, m24},
                  {Gvcp::RegPersistentGateway, g1},
                  {Gvcp::RegIpConfig, 5}};
    // The new word 4 has no persistent IP, so it goes first and is followed by zeros. No word
    // follows the zeros.
    QTest::newRow("switching persistent off writes zeros")
        << 5u << QStringList{"persistent"} << 0u << QStringList{SuccessText} << "accepted"
        << Writes{{Gvcp::RegIpConfig, 4},
                  {Gvcp::RegPersistentIp, 0},
                  {Gvcp::RegPersistentMask, 0},
                  {Gvcp::RegPersistentGateway, 0}};
    QTest::newRow("typed address") << 5u << QStringList{"ip=192.168.1.60", "gateway=0.0.0.0"} << 0u
                                   << QStringList{SuccessText} << "accepted"
                                   << Writes{{Gvcp::RegIpConfig, 4},
                                             {Gvcp::RegPersistentIp, hostIp("192.168.1.60")},
                                             {Gvcp::RegPersistentMask, m24},
                                             {Gvcp::RegPersistentGateway, 0},
                                             {Gvcp::RegIpConfig, 5}};
    // An octet above 255 is rejected before anything is written.
    QTest::newRow("invalid IP") << 5u << QStringList{"ip=192.168.1.256"} << 0u
                                << QStringList{"Nodewright: Invalid IP"} << "open" << Writes();
    // An octet above 255 in the mask.
    QTest::newRow("invalid subnet")
        << 5u << QStringList{"mask=255.255.300.0"} << 0u
        << QStringList{"Nodewright: Invalid subnet"} << "open" << Writes();
    // An octet above 255 in the gateway.
    QTest::newRow("invalid gateway")
        << 5u << QStringList{"gateway=999.1.1.1"} << 0u
        << QStringList{"Nodewright: Invalid gateWay"} << "open" << Writes();
    // The set bits are not contiguous: 255 then 0 then 255.
    QTest::newRow("mask with holes")
        << 5u << QStringList{"mask=255.0.255.0"} << 0u
        << QStringList{"Nodewright: The subnet mask 255.0.255.0 is not a valid mask."} << "open"
        << Writes();
    // With the /24 mask, a host part of 0 names the network itself.
    QTest::newRow("network address") << 5u << QStringList{"ip=192.168.1.0"} << 0u
                                     << QStringList{"Nodewright: The IP address 192.168.1.0 is the "
                                                    "network or broadcast address of its subnet."}
                                     << "open" << Writes();
    // No host reaches a camera that starts on such an address: nothing is written.
    // Without the gateway each is a host of its /24.
    const auto refused = [](const char *name, const char *ip) {
        QTest::newRow(name) << 5u << QStringList{QStringLiteral("ip=") + ip, "gateway=0.0.0.0"}
                            << 0u << QStringList{"Nodewright: Invalid IP"} << "open" << Writes();
    };
    // First octet 0.
    refused("0.x.x.x", "0.1.2.3");
    // Loopback range.
    refused("loopback address", "127.0.0.5");
    // Multicast range, low end.
    refused("multicast 224.1.1.1", "224.1.1.1");
    // Multicast range, high end.
    refused("multicast 239.1.1.1", "239.1.1.1");
    // Reserved range, low end.
    refused("reserved 240.0.0.1", "240.0.0.1");
    // Reserved range, high end.
    refused("reserved 255.255.255.254", "255.255.255.254");
    refused("the adapter's own address", "192.168.1.10");
    // The address already written goes back to what the camera held, then the word.
    QTest::newRow("camera refuses the mask")
        << 5u << QStringList{"ip=192.168.1.60"} << Gvcp::RegPersistentMask
        << QStringList{"Nodewright: Set IP Configuration failed!"} << "open"
        << Writes{{Gvcp::RegIpConfig, 4},
                  {Gvcp::RegPersistentIp, hostIp("192.168.1.60")},
                  {Gvcp::RegPersistentIp, p50},
                  {Gvcp::RegIpConfig, 5}};
}

// Connects, opens the persistent dialog, runs the row's steps and presses OK.
void TestNwDialogs::persistentDialogAccept()
{
    QFETCH(unsigned, configWord);
    QFETCH(QStringList, steps);
    QFETCH(unsigned, refusedWrite);
    QFETCH(QStringList, messages);
    QFETCH(QString, outcome);
    QFETCH(Writes, written);

    // refuseWrite refuses every write to the register. 0 means no refusal.
    if (refusedWrite)
        m_camera->refuseWrite(refusedWrite);
    _ZrDeviceInfo info = record(configWord);
    QVERIFY(m_control->ConnectDevice(info));
    // Write-log index after Connect, so only the dialog's writes are compared.
    const int connectWrites = m_camera->writes().size();
    // The dialog sees the /24 adapter.
    listBehindAdapter(info);

    ConfigureDialog dialog(m_control.get(), info);
    dialog.show();
    // Runs the row's steps on the persistent fields.
    act(&dialog, steps, "txtPersistIPAddress", "txtPersistSubnetMask", "txtPersistGateway");
    auto &answerer = TestSupport::DialogAnswerer::instance();
    // Queues one OK per expected box. cleanup fails if any is left unused, so a missing box is
    // caught.
    for (int i = 0; i < messages.size(); ++i)
        answerer.answerMessageBox(QMessageBox::Ok);
    pressOk(&dialog);

    // The boxes shown, in order.
    QCOMPARE(answerer.messages(), messages);
    // Open, accepted or rejected, as the row expects.
    QCOMPARE(::outcome(dialog), outcome);
    // The writes sent after Connect, in order.
    QCOMPARE(persistentWrites(connectWrites), written);
    m_control->DisconnectDevice();
}

void TestNwDialogs::persistentWriteFails_data()
{
    // One word serves both the list and the camera.
    QTest::addColumn<unsigned>("configWord");    // the camera's, as listed
    QTest::addColumn<QList<unsigned>>("before"); // persistent address, mask, gateway
    QTest::addColumn<QStringList>("steps");
    // Each of these writes is taken by the camera, but its acknowledge is never sent.
    QTest::addColumn<Writes>("lostAcks"); // taken, but their acknowledges never come
    // When set, the camera stops answering after the first lost acknowledge.
    QTest::addColumn<bool>("thenSilent");
    QTest::addColumn<unsigned>("refusedWrite");
    // The register whose read is refused, or 0.
    QTest::addColumn<unsigned>("unreadRegister");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<Writes>("written");
    // The camera's registers after OK.
    QTest::addColumn<QList<unsigned>>("held"); // address, mask, gateway, configuration word

    // Named values used across the rows below.
    const unsigned p50 = hostIp("192.168.1.50"), p40 = hostIp("192.168.1.40"),
                   p60 = hostIp("192.168.1.60"), m24 = hostIp("255.255.255.0"),
                   m16 = hostIp("255.255.0.0"), g1 = hostIp("192.168.1.1"),
                   g254 = hostIp("192.168.1.254");
    // none: no persistent values. set: the values seeded in init.
    const QList<unsigned> none{0, 0, 0}, set{p50, m24, g1};
    // The detail's first sentence when the word's acknowledge is lost.
    const QString wordLost = QStringLiteral("Writing the IP configuration failed (no answer).");
    // Appended when everything written was taken back.
    const QString restored =
        QStringLiteral(" The values written were written back: the camera holds its previous IP "
                       "configuration, persistent IP address, subnet mask and gateway.");
    // Appended when the camera may hold either complete set.
    const QString allNew = QStringLiteral(
        " Not everything could be written back. The camera holds the new IP configuration "
        "(persistent IP on, DHCP off) or one with persistent IP off; it may hold the new "
        "persistent IP address 192.168.1.40, persistent subnet mask 255.255.255.0, persistent "
        "gateway 192.168.1.1.");
    // The text says what the word left on the camera holds.
    const QString nowOff = QStringLiteral(
        " Persistent IP is now off and DHCP off: the camera will start with a link-local "
        "address; it may hold the new ");
    // Like nowOff, but the word left on the camera keeps DHCP.
    const QString nowOffDhcp = QStringLiteral(
        " Persistent IP is now off and DHCP on: the camera will start with DHCP or a "
        "link-local address; it may hold the new ");
    // The "current" values from listBehindAdapter, then word 5.
    const Writes allWritten{{Gvcp::RegPersistentIp, p40},
                            {Gvcp::RegPersistentMask, m24},
                            {Gvcp::RegPersistentGateway, g1},
                            {Gvcp::RegIpConfig, 5}};

    // Persistent IP switched on for a camera that had none: it must not keep the word
    // with the old addresses 0.0.0.0.
    QTest::newRow("configuration word's acknowledge lost")
        << 4u << none << QStringList{"persistent", "current"} << Writes{{Gvcp::RegIpConfig, 5}}
        << false << 0u << 0u << wordLost + restored
        << allWritten
            + Writes{{Gvcp::RegIpConfig, 4},
                     {Gvcp::RegPersistentGateway, 0},
                     {Gvcp::RegPersistentMask, 0},
                     {Gvcp::RegPersistentIp, 0},
                     {Gvcp::RegIpConfig, 4}}
        << QList<unsigned>{0, 0, 0, 4};
    // Word 4 first, then the address and mask. The mask's acknowledge is lost, so the gateway is
    // never sent. Writing back runs in reverse order: mask, address, then word 5.
    QTest::newRow("subnet mask's acknowledge lost")
        << 5u << set << QStringList{"ip=192.168.1.60", "mask=255.255.0.0"}
        << Writes{{Gvcp::RegPersistentMask, m16}} << false << 0u << 0u
        << "Writing the persistent subnet mask failed (no answer)." + restored
        << Writes{{Gvcp::RegIpConfig, 4},      {Gvcp::RegPersistentIp, p60},
                  {Gvcp::RegPersistentMask, m16}, {Gvcp::RegPersistentMask, m24},
                  {Gvcp::RegPersistentIp, p50},   {Gvcp::RegIpConfig, 5}}
        << QList<unsigned>{p50, m24, g1, 5};
    // The word that switches persistent IP off is refused: nothing else is written.
    QTest::newRow("configuration word refused")
        << 5u << set << QStringList{"dhcp", "ip=192.168.1.60"} << Writes() << false
        << Gvcp::RegIpConfig << 0u
        << "Writing the IP configuration failed (refused: 0x8006, access denied). Nothing was "
           "written: the camera holds its previous IP configuration, persistent IP address, "
           "subnet mask and gateway."
        << Writes() << QList<unsigned>{p50, m24, g1, 5};
    // A gateway written as none is put back like any other value.
    QTest::newRow("new gateway 0.0.0.0")
        << 5u << set << QStringList{"dhcp", "ip=192.168.1.60", "gateway=0.0.0.0"}
        << Writes{{Gvcp::RegIpConfig, 7}} << false << 0u << 0u << wordLost + restored
        << Writes{{Gvcp::RegIpConfig, 4},         {Gvcp::RegPersistentIp, p60},
                  {Gvcp::RegPersistentMask, m24},  {Gvcp::RegPersistentGateway, 0},
                  {Gvcp::RegIpConfig, 7},          {Gvcp::RegIpConfig, 4},
                  {Gvcp::RegPersistentGateway, g1}, {Gvcp::RegPersistentMask, m24},
                  {Gvcp::RegPersistentIp, p50},    {Gvcp::RegIpConfig, 5}}
        << QList<unsigned>{p50, m24, g1, 5};
    // Nothing can be put back, not even persistent IP off: the message says what the
    // camera may hold, a complete set either way.
    QTest::newRow("camera silent after the configuration word")
        << 4u << none << QStringList{"persistent", "current"} << Writes{{Gvcp::RegIpConfig, 5}}
        << true << 0u << 0u << wordLost + allNew << allWritten << QList<unsigned>{p40, m24, g1, 5};
    // Persistent IP may not have gone off: the addresses stay with the new word.
    QTest::newRow("configuration word's return unacknowledged")
        << 4u << none << QStringList{"persistent", "current"}
        << Writes{{Gvcp::RegIpConfig, 5}, {Gvcp::RegIpConfig, 4}} << false << 0u << 0u
        << wordLost + allNew << allWritten + Writes{{Gvcp::RegIpConfig, 4}}
        << QList<unsigned>{p40, m24, g1, 4};
    // Persistent IP went off, the gateway may not have gone back: it stays off.
    QTest::newRow("gateway's return unacknowledged")
        << 5u << set << QStringList{"dhcp", "ip=192.168.1.60", "gateway=192.168.1.254"}
        << Writes{{Gvcp::RegIpConfig, 7}, {Gvcp::RegPersistentGateway, g1}} << false << 0u << 0u
        << wordLost + " Not everything could be written back." + nowOff
            + "persistent IP address 192.168.1.60, persistent subnet mask 255.255.255.0, "
              "persistent gateway 192.168.1.254."
        << Writes{{Gvcp::RegIpConfig, 4},
                  {Gvcp::RegPersistentIp, p60},
                  {Gvcp::RegPersistentMask, m24},
                  {Gvcp::RegPersistentGateway, g254},
                  {Gvcp::RegIpConfig, 7},
                  {Gvcp::RegIpConfig, 4},
                  {Gvcp::RegPersistentGateway, g1}}
        << QList<unsigned>{p60, m24, g1, 4};
    // A word that could not be read cannot go back: persistent IP stays off.
    QTest::newRow("previous configuration word unread, persistent IP switched on")
        << 4u << none << QStringList{"persistent", "current"} << Writes{{Gvcp::RegIpConfig, 5}}
        << false << 0u << Gvcp::RegIpConfig
        << wordLost
            + " The camera's previous IP configuration could not be read, so nothing was written "
              "back."
            + nowOff
            + "persistent IP address 192.168.1.40, persistent subnet mask 255.255.255.0, "
              "persistent gateway 192.168.1.1."
        << Writes{{Gvcp::RegIpConfig, 4}} + allWritten + Writes{{Gvcp::RegIpConfig, 4}}
        << QList<unsigned>{p40, m24, g1, 4};
    // A value that could not be read cannot go back: nothing goes back, persistent IP stays
    // off over the new addresses, whichever register it is.
    const unsigned n60 = hostIp("10.0.0.60"), m8 = hostIp("255.0.0.0"), g10 = hostIp("10.0.0.1");
    // DHCP is toggled on with new address, mask and gateway, giving word 7.
    const QStringList newSet{"dhcp", "ip=10.0.0.60", "mask=255.0.0.0", "gateway=10.0.0.1"};
    // The new set as written, ending with word 7.
    const Writes newSetWritten{{Gvcp::RegPersistentIp, n60},
                               {Gvcp::RegPersistentMask, m8},
                               {Gvcp::RegPersistentGateway, g10},
                               {Gvcp::RegIpConfig, 7}};
    // Builds one row per unread register. Every row loses word 7's acknowledge.
    const auto unread = [&](const char *name, unsigned reg, const char *what) {
        // Off keeps the camera's DHCP, or takes the new one when the word is unread.
        const unsigned off = reg == Gvcp::RegIpConfig ? 6 : 4;
        // The row writes off, then the new set with the lost 7, then off again, and holds the new
        // addresses with persistent IP off. For example, with the word unread, off is 6 and the
        // detail uses nowOffDhcp. With the address unread, off is 5 without bit 1, which is 4.
        QTest::newRow(name) << 5u << set << newSet << Writes{{Gvcp::RegIpConfig, 7}} << false << 0u
                            << reg
                            << wordLost + " The camera's previous " + what
                + " could not be read, so nothing was written back."
                + (off == 6 ? nowOffDhcp : nowOff)
                + "persistent IP address 10.0.0.60, persistent subnet mask 255.0.0.0, "
                  "persistent gateway 10.0.0.1."
                            << Writes{{Gvcp::RegIpConfig, off}} + newSetWritten
                + Writes{{Gvcp::RegIpConfig, off}}
                            << QList<unsigned>{n60, m8, g10, off};
    };
    // Address read refused.
    unread("previous persistent IP address unread", Gvcp::RegPersistentIp, "persistent IP address");
    // Mask read refused.
    unread("previous subnet mask unread", Gvcp::RegPersistentMask, "persistent subnet mask");
    // Gateway read refused.
    unread("previous gateway unread", Gvcp::RegPersistentGateway, "persistent gateway");
    // Word read refused; the off word keeps the new DHCP bit.
    unread("previous configuration word unread", Gvcp::RegIpConfig, "IP configuration");
    // Failing before the word, with the address that may be new unread: persistent IP
    // stays off over the mix.
    QTest::newRow("previous address unread, mask's acknowledge lost")
        << 5u << set << newSet << Writes{{Gvcp::RegPersistentMask, m8}} << false << 0u
        << Gvcp::RegPersistentIp
        << "Writing the persistent subnet mask failed (no answer). The camera's previous "
           "persistent IP address could not be read, so nothing was written back."
            + nowOff + "persistent IP address 10.0.0.60, persistent subnet mask 255.0.0.0."
        << Writes{{Gvcp::RegIpConfig, 4},
                  {Gvcp::RegPersistentIp, n60},
                  {Gvcp::RegPersistentMask, m8}}
        << QList<unsigned>{n60, m8, g1, 4};
}

// Arms the camera with the row's failure, presses OK and checks the registers, the writes and the
// shown message.
void TestNwDialogs::persistentWriteFails()
{
    QFETCH(unsigned, configWord);
    QFETCH(QList<unsigned>, before);
    QFETCH(QStringList, steps);
    QFETCH(Writes, lostAcks);
    QFETCH(bool, thenSilent);
    QFETCH(unsigned, refusedWrite);
    QFETCH(unsigned, unreadRegister);
    QFETCH(QString, detail);
    QFETCH(Writes, written);
    QFETCH(QList<unsigned>, held);

    const unsigned registers[] = {Gvcp::RegPersistentIp, Gvcp::RegPersistentMask,
                                  Gvcp::RegPersistentGateway, Gvcp::RegIpConfig};
    // The word itself is set later by record().
    for (int i = 0; i < 3; ++i)
        m_camera->setRegister(registers[i], before[i]);
    // Each lost write keeps the same thenSilent flag.
    for (const W &write : lostAcks)
        m_camera->loseAck(write.address, write.value, thenSilent);
    // refuseWrite refuses every write to the register.
    if (refusedWrite)
        m_camera->refuseWrite(refusedWrite);
    // The camera refuses reads of this register.
    if (unreadRegister)
        m_camera->refuseRead(unreadRegister);
    _ZrDeviceInfo info = record(configWord);
    QVERIFY(m_control->ConnectDevice(info));
    // Write-log index after Connect.
    const int connectWrites = m_camera->writes().size();
    listBehindAdapter(info);

    ConfigureDialog dialog(m_control.get(), info);
    dialog.show();
    act(&dialog, steps, "txtPersistIPAddress", "txtPersistSubnetMask", "txtPersistGateway");
    QString text, shownDetail;
    // Records "title: text" and the informative text of the single box, then closes it with OK.
    TestSupport::DialogAnswerer::instance().answer([&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        text = box->windowTitle() + QStringLiteral(": ") + box->text();
        shownDetail = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    pressOk(&dialog);

    QList<unsigned> values;
    for (unsigned reg : registers)
        values << m_camera->registerValue(reg);
    // What the camera really holds.
    QCOMPARE(values, held);
    // Writes after Connect, in order.
    QCOMPARE(persistentWrites(connectWrites), written);
    QCOMPARE(text, QStringLiteral("Nodewright: Set IP Configuration failed!"));
    QCOMPARE(shownDetail, detail);
    // The dialog stays open after a failure.
    QCOMPARE(::outcome(dialog), QStringLiteral("open"));
    // The record the dialog compares with and hands back follows what the camera answers
    // it holds now.
    const _ZR_GEV_DEVICE_INFO &gev = dialog.device().gevInfo;
    const unsigned recorded[] = {gev.persistentIp, gev.persistentSubnetMask, gev.persistentGateway,
                                 gev.currentIpConfig};
    // A silent camera answers no read-back, so the loop does not run. The unread register is
    // skipped, since the record cannot know its value.
    for (int i = 0; i < 4 && !thenSilent; ++i)
        if (registers[i] != unreadRegister)
            QCOMPARE(recorded[i], held[i]);
    m_control->DisconnectDevice();
}

void TestNwDialogs::persistentIpNeverOnOverAMix_data()
{
    QTest::addColumn<unsigned>("failing"); // the register whose write fails
    QTest::addColumn<unsigned>("value");   // the value whose write fails
    QTest::addColumn<int>("how");
    QTest::addColumn<unsigned>("unread"); // whose previous value was not read, or 0

    // The camera holds 192.168.1.50/24, gateway 192.168.1.1, word 5 (persistent IP on);
    // the user writes 10.0.0.60/8, gateway 10.0.0.1 with DHCP: word 7.
    const struct {
        // The row-name prefix.
        const char *name;
        unsigned reg;
        // Otherwise, the value whose write fails.
        unsigned value; // 0: the word that switches persistent IP off
    } failings[] = {
        {"persistent IP off", Gvcp::RegIpConfig, 0},
        {"address", Gvcp::RegPersistentIp, hostIp("10.0.0.60")},
        {"mask", Gvcp::RegPersistentMask, hostIp("255.0.0.0")},
        {"gateway", Gvcp::RegPersistentGateway, hostIp("10.0.0.1")},
        {"new word", Gvcp::RegIpConfig, 7},
    };
    // The order matches the enum Lost, Refused, Gone in the test.
    const char *hows[] = {"acknowledge lost", "refused", "camera gone"};
    const struct {
        const char *name;
        unsigned reg;
    } unreads[] = {{"all read", 0},
                   {"address unread", Gvcp::RegPersistentIp},
                   {"word unread", Gvcp::RegIpConfig}};
    // 5 failures × 3 ways × 3 read states gives 45 rows.
    for (const auto &failing : failings)
        for (int how = 0; how < 3; ++how)
            for (const auto &unread : unreads) {
                // Off keeps the camera's DHCP, or takes the new one when the word is unread.
                const unsigned value =
                    failing.value ? failing.value : (unread.reg == Gvcp::RegIpConfig ? 6u : 4u);
                // For example "mask refused, address unread".
                QTest::addRow("%s %s, %s", failing.name, hows[how], unread.name)
                    << failing.reg << value << how << unread.reg;
            }
}

// Calls SetPersistentIPConfig directly, with no dialog, under each failure and read state, and
// checks what the camera ends up holding.
void TestNwDialogs::persistentIpNeverOnOverAMix()
{
    QFETCH(unsigned, failing);
    QFETCH(unsigned, value);
    QFETCH(int, how);
    QFETCH(unsigned, unread);
    // Matches the index into hows in the data.
    enum { Lost, Refused, Gone };

    // refuseWriteOf refuses only this register with this value, so other writes to it still go
    // through.
    if (how == Refused)
        m_camera->refuseWriteOf(failing, value);
    else
        m_camera->loseAck(failing, value, how == Gone);
    if (unread)
        m_camera->refuseRead(unread);
    _ZrDeviceInfo info = record(5);
    QVERIFY(m_control->ConnectDevice(info));
    // The backend must report failure on every row.
    QVERIFY(!m_control->SetPersistentIPConfig(info, true, true, hostIp("10.0.0.60"),
                                              hostIp("255.0.0.0"), hostIp("10.0.0.1")));
    // The error is kept before disconnecting.
    const QString error = m_control->lastError();
    m_control->DisconnectDevice();

    // The four registers after the failure.
    QList<unsigned> held;
    for (unsigned reg : {Gvcp::RegPersistentIp, Gvcp::RegPersistentMask,
                         Gvcp::RegPersistentGateway, Gvcp::RegIpConfig})
        held << m_camera->registerValue(reg);
    // The camera's state before the call.
    const QList<unsigned> previous{hostIp("192.168.1.50"), hostIp("255.255.255.0"),
                                   hostIp("192.168.1.1"), 5};
    // What the user typed, with word 7.
    const QList<unsigned> written{hostIp("10.0.0.60"), hostIp("255.0.0.0"), hostIp("10.0.0.1"),
                                  7};
    // Returns an empty string when the error contains text, or otherwise a failure message naming
    // what is missing.
    const auto says = [&](const QString &text) {
        return error.contains(text) ? QString() : error + QLatin1String(" lacks: ") + text;
    };
    // The tail of the error when everything went back.
    const QString holdsPrevious = QStringLiteral(
        "the camera holds its previous IP configuration, persistent IP address, subnet mask and "
        "gateway.");
    // Persistent IP on only over the complete previous or the complete new set.
    if (held[3] & 1)
        QVERIFY2(held == previous || held == written, qPrintable(error));
    // The message says what the camera holds.
    QCOMPARE(error.endsWith(holdsPrevious), held == previous);
    // The complete new set can only remain when the camera stopped answering.
    if (held == written) {
        QCOMPARE(how, int(Gone));
        const QString check = says(QStringLiteral(
            "The camera holds the new IP configuration (persistent IP on, DHCP on) or one with "
            "persistent IP off"));
        QVERIFY2(check.isEmpty(), qPrintable(check));
    } else if (held != previous) {
        QVERIFY2(error.contains(QLatin1String("Persistent IP is now off"))
                     || error.contains(QLatin1String("or one with persistent IP off")),
                 qPrintable(error));
        // The prefixes the error uses when naming a new value.
        const char *names[] = {"persistent IP address ", "persistent subnet mask ",
                               "persistent gateway "};
        // Each register left holding a new value must be named in the error with that value.
        for (int i = 0; i < 3; ++i) {
            if (held[i] == written[i]) {
                const QString check = says(names[i] + ipText(written[i]));
                QVERIFY2(check.isEmpty(), qPrintable(check));
            }
        }
    }
    // Whatever is known and answered goes back.
    if (how != Gone && !unread)
        QCOMPARE(held, previous);
    // When a value is unread and not everything went back, persistent IP must be off and the error
    // must say why.
    if (how != Gone && unread && held != previous) {
        QVERIFY(!(held[3] & 1));
        QVERIFY2(error.contains(QLatin1String("could not be read")), qPrintable(error));
    }
}

// Rows for the manual ForceIP dialog: steps, the expected boxes and the outcome.
void TestNwDialogs::manualForceIp_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("outcome");

    // The record's camera sits on a loopback address (the scripted camera's), its adapter
    // on 10.0.0.7: rows about other fields give the camera an address it can take first.
    QTest::newRow("nothing changed") << QStringList() << QStringList() << "rejected";
    // An octet above 255 in the address.
    QTest::newRow("invalid IP") << QStringList{"ip=10.0.0.256"}
                                << QStringList{"Nodewright: Invalid IP"} << "open";
    // An octet above 255 in the mask.
    QTest::newRow("invalid subnet") << QStringList{"ip=10.0.0.5", "mask=255.255.0.999"}
                                    << QStringList{"Nodewright: Invalid subnet"} << "open";
    // An octet above 255 in the gateway.
    QTest::newRow("invalid gateway") << QStringList{"ip=10.0.0.5", "gateway=300.0.0.1"}
                                     << QStringList{"Nodewright: Invalid gateWay"} << "open";
    // Mask bits not contiguous.
    QTest::newRow("mask with holes")
        << QStringList{"ip=10.0.0.5", "mask=255.0.0.255"}
        << QStringList{"Nodewright: The subnet mask 255.0.0.255 is not a valid mask."} << "open";
    QTest::newRow("the adapter's own address")
        << QStringList{"ip=10.0.0.7"} << QStringList{"Nodewright: Invalid IP"} << "open";
    // The test expects this to be reported as the broadcast address of its subnet.
    QTest::newRow("broadcast address")
        << QStringList{"ip=10.255.255.255"}
        << QStringList{"Nodewright: The IP address 10.255.255.255 is the network or broadcast "
                       "address of its subnet."}
        << "open";
    // No camera can be given a loopback, "this network", multicast or reserved address.
    QTest::newRow("loopback address")
        << QStringList{"ip=127.0.0.5"} << QStringList{"Nodewright: Invalid IP"} << "open";
    QTest::newRow("0.x.x.x") << QStringList{"ip=0.1.2.3"} << QStringList{"Nodewright: Invalid IP"}
                             << "open";
    QTest::newRow("multicast 224.0.0.1")
        << QStringList{"ip=224.0.0.1"} << QStringList{"Nodewright: Invalid IP"} << "open";
    QTest::newRow("multicast 239.255.255.254")
        << QStringList{"ip=239.255.255.254"} << QStringList{"Nodewright: Invalid IP"} << "open";
    QTest::newRow("reserved 240.0.0.1")
        << QStringList{"ip=240.0.0.1"} << QStringList{"Nodewright: Invalid IP"} << "open";
    QTest::newRow("limited broadcast")
        << QStringList{"ip=255.255.255.255"} << QStringList{"Nodewright: Invalid IP"} << "open";
    // An emptied octet counts as 0; the adapter of the record does not exist, so the
    // ForceIP fails and says so, and the dialog stays open for another try.
    QTest::newRow("ForceIP fails")
        << QStringList{"ip=10.0..5"} << QStringList{"Nodewright: ForceIP failed!"} << "open";
    // The address passes every check; the send then fails on the missing adapter.
    QTest::newRow("ForceIP fails, 223.255.255.254")
        << QStringList{"ip=223.255.255.254"} << QStringList{"Nodewright: ForceIP failed!"}
        << "open";
    // Another address that passes every check; the send fails the same way.
    QTest::newRow("ForceIP fails, 1.0.0.1")
        << QStringList{"ip=1.0.0.1"} << QStringList{"Nodewright: ForceIP failed!"} << "open";
}

// Opens the manual ForceIP dialog without connecting, runs the steps and presses OK.
void TestNwDialogs::manualForceIp()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);
    QFETCH(QString, outcome);

    // No connection is made; ForceIP works from the record alone.
    _ZrDeviceInfo info = record(5);
    // The adapter address that the rows refuse as the camera's.
    qstrcpy(info.adapterIp, "10.0.0.7");
    m_control->_setNewAddress("1.2.3.4", "255.0.0.0", "0.0.0.0");
    ManualForceIPDialog dialog(m_control.get(), info);
    dialog.show();
    // The gateway field starts disabled.
    QVERIFY(!field(&dialog, "txtGateway")->isEnabled());
    // The address field starts at the camera's current address.
    QCOMPARE(field(&dialog, "txtIpAddress")->GetIP(), QString::fromLatin1(CameraAddress));
    // The manual dialog names its fields differently.
    act(&dialog, steps, "txtIpAddress", "txtSubnetMask", "txtGateway");
    auto &answerer = TestSupport::DialogAnswerer::instance();
    // One OK per expected box.
    for (int i = 0; i < messages.size(); ++i)
        answerer.answerMessageBox(QMessageBox::Ok);
    pressOk(&dialog);

    QCOMPARE(answerer.messages(), messages);
    QCOMPARE(::outcome(dialog), outcome);
    // Only a ForceIP that worked leaves a new address in the backend.
    QCOMPARE(m_control->newIp, std::string("1.2.3.4"));
}

// A title, text and detail for a box whose width is checked.
void TestNwDialogs::messageBoxLeavesRoomForItsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    // Empty detail.
    QTest::newRow("automatic ForceIP") << "ForceIP automatic"
                                       << "ForceIP Successful!"
                                       << "";
    // A detail is shown below the text.
    QTest::newRow("automatic ForceIP failed") << "ForceIP automatic"
                                              << "ForceIP failed!"
                                              << "The camera did not take the address 10.0.0.133.";
    // A short title with a short text.
    QTest::newRow("short text") << "Nodewright"
                                << "Invalid IP"
                                << "";
}

// Shows a box through showMessage and checks it is wide enough for its title.
void TestNwDialogs::messageBoxLeavesRoomForItsTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    // A title bar holds the title, in a bold face mostly, beside an icon and three buttons
    // of 16 pixels or more.
    int width = 0, needed = 0;
    // The title as shown by the box.
    QString shownTitle;
    // Measures the box while it is open, then closes it.
    TestSupport::DialogAnswerer::instance().answer([&](QWidget *box) {
        QFont bold = box->font();
        bold.setBold(true);
        // Title width in bold, plus four 16-pixel items (the icon and three buttons), plus 24.
        needed = QFontMetrics(bold).horizontalAdvance(title) + 4 * 16 + 24;
        width = box->width();
        shownTitle = box->windowTitle();
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
    // No parent widget.
    showMessage(nullptr, QMessageBox::Information, title, text, detail);
    QCOMPARE(shownTitle, title);
    // The failure message shows both widths, for example "180 < 212".
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

// A screen reader reads both dialogs, with the camera's values filled in.
void TestNwDialogs::screenReaderReadsTheDialogs()
{
    // Word 5 on both record and camera.
    _ZrDeviceInfo info = record(5);
    QVERIFY(m_control->ConnectDevice(info));
    {
        // Destroyed at the end of the block, before the disconnect below.
        ConfigureDialog dialog(m_control.get(), info);
        dialog.show();
        // Reading starts only after the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TestSupport::AccessibleReading reading;
        // Walks the dialog's accessible tree into reading.names.
        LUMIVEX_READ_ACCESSIBLE(reading, &dialog);
        // The window title must be among the names read.
        QVERIFY(reading.names.contains(dialog.windowTitle()));
    }
    m_control->DisconnectDevice();
    // Built after disconnecting, from the same record.
    ManualForceIPDialog dialog(m_control.get(), info);
    dialog.show();
    // Reading starts only after the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TestSupport::AccessibleReading reading;
    // Walks the second dialog the same way.
    LUMIVEX_READ_ACCESSIBLE(reading, &dialog);
    QVERIFY(reading.names.contains(dialog.windowTitle()));
}

// Expands to the test program's main for this class.
LUMIVEX_TEST_MAIN(TestNwDialogs)
#include "tst_nwdialogs.moc"
