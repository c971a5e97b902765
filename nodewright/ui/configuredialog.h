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

    // The camera's record: after a successful write with the configuration word and the
    // persistent address, mask and gateway written, after a failed one with those read
    // from the camera afterwards.
    const _ZrDeviceInfo &device() const { return _device; }
    // Whether OK sent a configuration to the camera, successfully or not.
    bool writeTried() const { return _writeTried; }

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
    bool _writeTried = false;
};
