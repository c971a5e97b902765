#pragma once
// Edits the IP configuration a connected camera uses from its next start: persistent
// address, mask and gateway, and DHCP.

#include "net/ipcontrol.h"

#include <QDialog>

namespace Ui {
class ConfigureDialog;
}

class ConfigureDialog : public QDialog
{
    Q_OBJECT
public:
    ConfigureDialog(ZrCGenTLControl *control, const _ZrDeviceInfo &device,
                    QWidget *parent = nullptr);
    ~ConfigureDialog() override;

    // The camera's record; once the dialog ended accepted, with the configuration word
    // and the persistent address, mask and gateway it wrote.
    const _ZrDeviceInfo &device() const { return _device; }

public slots:
    void accept() override;

private slots:
    void onChkPersistentIpCheck(bool checked);
    void onUseCurrentIPSettingsClicked();

private:
    bool _isDataModified() const;
    void _showAddresses(unsigned ip, unsigned mask, unsigned gateway);

    Ui::ConfigureDialog *ui;
    ZrCGenTLControl *_control;
    _ZrDeviceInfo _device;
};
