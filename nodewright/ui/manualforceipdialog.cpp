/*
 * Shows the record's current address, mask and gateway, then checks the typed values when OK is
 * pressed and sends them with ForceIP_Manual. On success it records the new address in the control
 * before closing accepted. If nothing changed, it closes rejected without contacting the camera. A
 * failed check or ForceIP keeps it open with a message.
 */
#include "manualforceipdialog.h"

#include "dialogsupport.h"
#include "ui_manualforceipdialog.h"

ManualForceIPDialog::ManualForceIPDialog(ZrCGenTLControl *control, const _ZrDeviceInfo &device,
                                         QWidget *parent)
    : QDialog(parent), ui(new Ui::ManualForceIPDialog), _control(control), _device(device)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // These use the same ipText conversion as _isDataModified, so untouched fields compare equal.
    ui->txtIpAddress->SetIP(ipText(_device.gevInfo.currentIp));
    ui->txtSubnetMask->SetIP(ipText(_device.gevInfo.currentSubnetMask));
    ui->txtGateway->SetIP(ipText(_device.gevInfo.currentGateway));
}

ManualForceIPDialog::~ManualForceIPDialog() { delete ui; }

bool ManualForceIPDialog::_isDataModified() const
{
    // GetIP normalises each octet: "010" reads as "10", so adding a leading zero alone is not a
    // change, and an emptied octet counts as 0.
    return ui->txtIpAddress->GetIP() != ipText(_device.gevInfo.currentIp)
        || ui->txtSubnetMask->GetIP() != ipText(_device.gevInfo.currentSubnetMask)
        || ui->txtGateway->GetIP() != ipText(_device.gevInfo.currentGateway);
}

void ManualForceIPDialog::accept()
{
    // OK with nothing changed acts as Cancel, so the caller takes no new address.
    if (!_isDataModified()) {
        reject();
        return;
    }
    const QString title = QStringLiteral("Nodewright");
    unsigned ip = 0, mask = 0, gateway = 0;
    QString notForCamera;
    // When parsing fails, isCameraAddress is not called and notForCamera stays empty, so the box
    // shows no detail.
    if (!parseIp(ui->txtIpAddress->GetIP(), &ip)
        || !ZrCGenTLControl::isCameraAddress(_device, ip, &notForCamera)) {
        showMessage(this, QMessageBox::Critical, title, QStringLiteral("Invalid IP"), notForCamera);
        return;
    }
    if (!parseIp(ui->txtSubnetMask->GetIP(), &mask)) {
        showMessage(this, QMessageBox::Critical, title, QStringLiteral("Invalid subnet"));
        return;
    }
    if (!parseIp(ui->txtGateway->GetIP(), &gateway)) {
        showMessage(this, QMessageBox::Critical, title, QStringLiteral("Invalid gateWay"));
        return;
    }
    // The gateway cannot be edited here: one outside the new network goes as none.
    gateway = ZrCGenTLControl::usableGateway(ip, mask, gateway);
    // An empty text means the address, mask and gateway are usable together.
    const QString problem = ZrCGenTLControl::checkAddressSet(ip, mask, gateway);
    if (!problem.isEmpty()) {
        showMessage(this, QMessageBox::Critical, title, problem);
        return;
    }

    // The IP and mask are sent as GetIP's normalised text; the gateway is sent as the possibly
    // replaced value.
    const std::string ipText_ = ui->txtIpAddress->GetIP().toStdString();
    const std::string maskText = ui->txtSubnetMask->GetIP().toStdString();
    const std::string gatewayText = ipText(gateway).toStdString();
    if (!_control->ForceIP_Manual(_device, ipText_, maskText, gatewayText)) {
        showMessage(this, QMessageBox::Warning, title, QStringLiteral("ForceIP failed!"),
                    _control->lastError());
        return;
    }
    // MainDialog reads this address back from the control through GetDevInfo once the dialog ends
    // accepted.
    _control->_setNewAddress(ipText_, maskText, gatewayText);
    showMessage(this, QMessageBox::Information, title, QStringLiteral("ForceIP Successful!"));
    QDialog::accept();
}
