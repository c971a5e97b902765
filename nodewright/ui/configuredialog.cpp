/*
 * Lets the user edit a camera's persistent IP settings and writes them through ZrCGenTLControl on
 * OK. The fields start from the record's persistent values, and the checkboxes from bits 0–2 of
 * its current configuration word. The persistent-IP box enables the address fields. accept() skips
 * the write when nothing differs from the record and validates addresses only when persistent IP
 * is on. It then keeps in _device what the camera holds, for device().
 */
#include "configuredialog.h"

#include "dialogsupport.h"
#include "ui_configuredialog.h"

ConfigureDialog::ConfigureDialog(ZrCGenTLControl *control, const _ZrDeviceInfo &device,
                                 QWidget *parent)
    : QDialog(parent), ui(new Ui::ConfigureDialog), _control(control), _device(device)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const _ZR_GEV_DEVICE_INFO &gev = _device.gevInfo;
    _showAddresses(gev.persistentIp, gev.persistentSubnetMask, gev.persistentGateway);

    // The slot is connected before the checkbox is set below, so checking the box enables the
    // fields.
    connect(ui->chkPersistentIP, SIGNAL(toggled(bool)), this, SLOT(onChkPersistentIpCheck(bool)));
    connect(ui->btnUseCurrentIPSettings, SIGNAL(clicked()), this,
            SLOT(onUseCurrentIPSettingsClicked()));

    // setChecked emits toggled only on a change, so the unchecked case calls the slot itself to
    // disable the fields and the button.
    if (gev.currentIpConfig & 0x1)
        ui->chkPersistentIP->setChecked(true);
    else
        onChkPersistentIpCheck(false);
    ui->chkDHCP->setChecked(gev.currentIpConfig & 0x2);
    ui->chkLLA->setChecked(gev.currentIpConfig & 0x4);
}

ConfigureDialog::~ConfigureDialog() { delete ui; }

void ConfigureDialog::_showAddresses(unsigned ip, unsigned mask, unsigned gateway)
{
    ui->txtPersistIPAddress->SetIP(ipText(ip));
    ui->txtPersistSubnetMask->SetIP(ipText(mask));
    ui->txtPersistGateway->SetIP(ipText(gateway));
}

void ConfigureDialog::onChkPersistentIpCheck(bool checked)
{
    ui->btnUseCurrentIPSettings->setEnabled(checked);
    ui->txtPersistIPAddress->setEnabled(checked);
    ui->txtPersistSubnetMask->setEnabled(checked);
    ui->txtPersistGateway->setEnabled(checked);
    // Unchecking drops any typed addresses and shows the stored ones again, so the addresses no
    // longer count as a change.
    if (!checked) {
        const _ZR_GEV_DEVICE_INFO &gev = _device.gevInfo;
        _showAddresses(gev.persistentIp, gev.persistentSubnetMask, gev.persistentGateway);
    }
}

// Only fills the fields; nothing is sent before OK.
void ConfigureDialog::onUseCurrentIPSettingsClicked()
{
    const _ZR_GEV_DEVICE_INFO &gev = _device.gevInfo;
    _showAddresses(gev.currentIp, gev.currentSubnetMask, gev.currentGateway);
}

bool ConfigureDialog::_isDataModified() const
{
    const _ZR_GEV_DEVICE_INFO &gev = _device.gevInfo;
    // Addresses are compared as dotted text, each checkbox against its own bit. For example, a
    // word of 0x5 matches persistent on, DHCP off and link-local on.
    return ui->txtPersistIPAddress->GetIP() != ipText(gev.persistentIp)
        || ui->txtPersistSubnetMask->GetIP() != ipText(gev.persistentSubnetMask)
        || ui->txtPersistGateway->GetIP() != ipText(gev.persistentGateway)
        || ui->chkPersistentIP->isChecked() != bool(gev.currentIpConfig & 0x1)
        || ui->chkDHCP->isChecked() != bool(gev.currentIpConfig & 0x2)
        || ui->chkLLA->isChecked() != bool(gev.currentIpConfig & 0x4);
}

void ConfigureDialog::accept()
{
    // When nothing changed, the dialog closes as cancelled and writeTried() stays false.
    if (!_isDataModified()) {
        reject();
        return;
    }
    const QString title = QStringLiteral("Nodewright");
    const bool dhcp = ui->chkDHCP->isChecked();
    const bool persistent = ui->chkPersistentIP->isChecked();
    // With persistent IP off, the fields are not read, and 0 goes to the camera for all three
    // addresses.
    unsigned ip = 0, mask = 0, gateway = 0;
    if (persistent) {
        // An address the camera cannot take leaves it where no host reaches it after its
        // next start.
        QString notForCamera;
        // notForCamera is filled only for an address of this computer. A text that does not parse,
        // or any other refused address, shows no detail.
        if (!parseIp(ui->txtPersistIPAddress->GetIP(), &ip)
            || !ZrCGenTLControl::isCameraAddress(_device, ip, &notForCamera)) {
            showMessage(this, QMessageBox::Critical, title, QStringLiteral("Invalid IP"),
                        notForCamera);
            return;
        }
        if (!parseIp(ui->txtPersistSubnetMask->GetIP(), &mask)) {
            showMessage(this, QMessageBox::Critical, title, QStringLiteral("Invalid subnet"));
            return;
        }
        if (!parseIp(ui->txtPersistGateway->GetIP(), &gateway)) {
            showMessage(this, QMessageBox::Critical, title, QStringLiteral("Invalid gateWay"));
            return;
        }
        // Checks the three together: for example a non-contiguous mask, or an address that is its
        // network's broadcast address.
        const QString problem = ZrCGenTLControl::checkAddressSet(ip, mask, gateway);
        if (!problem.isEmpty()) {
            showMessage(this, QMessageBox::Critical, title, problem);
            return;
        }
    }

    // Set before the write, so the caller learns of a failed attempt too.
    _writeTried = true;
    if (!_control->SetPersistentIPConfig(_device, dhcp, persistent, ip, mask, gateway)) {
        // Part of it may have reached the camera: changes are from now on compared with,
        // and the caller keeps, what the camera holds.
        _control->ReadIPConfig(_device);
        // The dialog stays open, so the user can correct the values against the re-read record and
        // try again.
        showMessage(this, QMessageBox::Critical, title,
                    QStringLiteral("Set IP Configuration failed!"), _control->lastError());
        return;
    }
    // What the camera now holds, for the record the caller keeps.
    _device.gevInfo.currentIpConfig = ZrCGenTLControl::configurationWord(dhcp, persistent);
    // With persistent IP off these are 0, the values that were sent.
    _device.gevInfo.persistentIp = ip;
    _device.gevInfo.persistentSubnetMask = mask;
    _device.gevInfo.persistentGateway = gateway;
    showMessage(
        this, QMessageBox::Information, title,
        QStringLiteral(
            "<p align='center'>Set IP Configuration Successful!<br>"
            "Note: Camera needs to be restarted <br>for the settings to take effect<br></p>"));
    // The dialog closes as accepted only after a successful write.
    QDialog::accept();
}
