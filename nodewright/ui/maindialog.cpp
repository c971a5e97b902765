/*
 * Lists the devices the control reports in the combo box, keeping each device's whole record as
 * that entry's user data, and shows the selected record's identity, MAC address, IP flags and
 * addresses. The ForceIP and configure actions each start from a copy of the current record. After
 * a change they write the updated record back through _keepRecord, so the fields and the stored
 * entry agree. The control is initialised in the constructor, before the first search, and closed
 * in the destructor.
 */
#include "maindialog.h"

#include "configuredialog.h"
#include "dialogsupport.h"
#include "manualforceipdialog.h"
#include "net/rawsocket.h"
#include "ui_maindialog.h"

#include <QCoreApplication>

MainDialog::MainDialog(QWidget *parent) : QDialog(parent), ui(new Ui::MainDialog), _control(nullptr)
{
    // Registers the record type with Qt's meta-type system under the name "ZrDeviceInfo" before
    // any record is stored in an entry.
    qRegisterMetaType<_ZrDeviceInfo>("ZrDeviceInfo");
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The name is cut to ten characters, then a space and the version follow; "Nodewright" is
    // exactly ten, so it stays whole.
    setWindowTitle(QCoreApplication::applicationName().left(10) + QLatin1Char(' ')
                   + QCoreApplication::applicationVersion());

    // String-based connections are checked only at run time: a renamed slot gives a warning and no
    // connection, not a build error.
    connect(ui->cmbCameraList, SIGNAL(currentIndexChanged(int)), this,
            SLOT(onCameraIndexChange(int)));
    connect(ui->btnRefreshList, SIGNAL(clicked()), this, SLOT(onRefreshCameraList()));
    connect(ui->btnAutomatic, SIGNAL(clicked()), this, SLOT(onBtnForceIpAutoClicked()));
    connect(ui->btnManual, SIGNAL(clicked()), this, SLOT(onBtnForceIpManualClicked()));
    connect(ui->btnConfigure, SIGNAL(clicked()), this, SLOT(onBtnConfigureClicked()));

    // Init must come before the first refresh, which asks the control for devices.
    _control.Init();
    onRefreshCameraList();
}

MainDialog::~MainDialog()
{
    _control.Close();
    delete ui;
}

void MainDialog::onRefreshCameraList()
{
    // Clearing a non-empty list makes the index -1, so onCameraIndexChange shows a zero-filled
    // record; the first addItem makes it 0 and shows the first device.
    ui->cmbCameraList->clear();
    QList<_ZrDeviceInfo> devices;
    const bool searched = _control.UpdateDeviceList(devices);

    // The buttons follow whether devices were listed, not whether the search succeeded; a failed
    // search with no devices leaves them disabled.
    const bool found = !devices.isEmpty();
    ui->btnAutomatic->setEnabled(found);
    ui->btnManual->setEnabled(found);
    ui->btnConfigure->setEnabled(found);
    for (const _ZrDeviceInfo &device : devices)
        ui->cmbCameraList->addItem(fieldText(device.gevInfo.displayName),
                                   QVariant::fromValue(device));

    if (!searched) {
        // Say how to give the capability when that is what is missing.
        const QString error = _control.lastError();
        // Only an error text exactly equal to the raw socket's permission text gets the setcap
        // hint, with this executable's path, as the box's detail.
        const QString fix = error == QLatin1String(RawSocket::permissionText())
            ? tr("Give the program the capability, as administrator:\n"
                 "setcap cap_net_raw+ep %1")
                  .arg(QCoreApplication::applicationFilePath())
            : QString();
        showMessage(this, QMessageBox::Critical, QStringLiteral("Nodewright"), error, fix);
    }
}

void MainDialog::onCameraIndexChange(int) { _updateControlInfo(_currentRecord()); }

_ZrDeviceInfo MainDialog::_currentRecord() const
{
    // With an empty list the index is -1, the variant is invalid and canConvert fails, so a
    // zero-filled record is returned.
    const QVariant data = ui->cmbCameraList->currentData(Qt::UserRole);
    if (data.canConvert<_ZrDeviceInfo>())
        return data.value<_ZrDeviceInfo>();
    _ZrDeviceInfo empty{};
    return empty;
}

void MainDialog::_updateControlInfo(const _ZrDeviceInfo &info)
{
    const _ZR_GEV_DEVICE_INFO &gev = info.gevInfo;
    ui->txtModel->setText(fieldText(gev.modelName));
    ui->txtManufacturer->setText(fieldText(gev.manufacturerName));
    ui->txtSN->setText(fieldText(gev.serialNumber));
    ui->txtUserId->setText(fieldText(gev.userDefinedName));
    ui->txtFirmware->setText(fieldText(gev.deviceVersion));

    // The MAC is taken from the low 48 bits, most significant byte first: 0x00112233AABB gives 00,
    // 11, 22, 33, aa, bb, shown as "00-11-22-33-AA-BB".
    QStringList macBytes;
    for (int shift = 40; shift >= 0; shift -= 8)
        macBytes << QStringLiteral("%1").arg(unsigned((gev.macAddress >> shift) & 0xFF), 2, 16,
                                             QLatin1Char('0'));
    ui->txtMacAddress->setText(macBytes.join(QLatin1Char('-')).toUpper());

    // Bit 0x1 checks persistent IP, 0x2 DHCP and 0x4 LLA; other bits are ignored. For example, 0x6
    // checks DHCP and LLA.
    ui->chkCurrPersistentIP->setChecked(gev.currentIpConfig & 0x1);
    ui->chkCurrDHCP->setChecked(gev.currentIpConfig & 0x2);
    ui->chkCurrLLA->setChecked(gev.currentIpConfig & 0x4);

    // ipText expects host order; SetIP changes a widget only when the text has four dotted parts.
    ui->txtCurrIpAddress->SetIP(ipText(gev.currentIp));
    ui->txtCurrSubnetMask->SetIP(ipText(gev.currentSubnetMask));
    ui->txtCurrGateway->SetIP(ipText(gev.currentGateway));

    ui->txtNIIpAddress->setText(fieldText(info.adapterIp));
    ui->txtNISubnetMask->setText(fieldText(info.adapterMask));
}

void MainDialog::_takeForcedAddress(_ZrDeviceInfo &info)
{
    // Only gevInfo is handed to the control, so the record's adapter fields stay as they were.
    _control.GetDevInfo(info.gevInfo);
    _keepRecord(info);
}

void MainDialog::_keepRecord(const _ZrDeviceInfo &info)
{
    _updateControlInfo(info);
    // The record is stored in the entry selected now; the modal dialogs and boxes that run before
    // this keep the selection from changing.
    ui->cmbCameraList->setItemData(ui->cmbCameraList->currentIndex(), QVariant::fromValue(info),
                                   Qt::UserRole);
}

void MainDialog::onBtnForceIpAutoClicked()
{
    _ZrDeviceInfo info = _currentRecord();
    const QString title = QStringLiteral("ForceIP automatic");
    // On failure the record and the display stay as they were.
    if (!_control.ForceIP_Automatic(info, std::string(), std::string(), std::string())) {
        showMessage(this, QMessageBox::Warning, title, QStringLiteral("ForceIP failed!"),
                    _control.lastError());
        return;
    }
    showMessage(this, QMessageBox::Information, title, QStringLiteral("ForceIP Successful!"));
    _takeForcedAddress(info);
}

void MainDialog::onBtnForceIpManualClicked()
{
    _ZrDeviceInfo info = _currentRecord();
    // The dialog gets the control and a copy of the record. On acceptance it has already recorded
    // the new address with _setNewAddress, which _takeForcedAddress then reads back.
    ManualForceIPDialog dialog(&_control, info, this);
    if (dialog.exec() == QDialog::Accepted)
        _takeForcedAddress(info);
}

void MainDialog::onBtnConfigureClicked()
{
    _ZrDeviceInfo info = _currentRecord();
    // The configure dialog needs a connected device; DisconnectDevice follows it whatever the
    // dialog did.
    if (!_control.ConnectDevice(info)) {
        showMessage(this, QMessageBox::Critical, QStringLiteral("Nodewright"),
                    QStringLiteral("Unable to Connect"), _control.lastError());
        return;
    }
    ConfigureDialog dialog(&_control, info, this);
    dialog.exec();
    _control.DisconnectDevice();
    // After a write, successful or not, the display shows what the camera now holds, as a
    // refresh would.
    if (dialog.writeTried())
        _keepRecord(dialog.device());
}
