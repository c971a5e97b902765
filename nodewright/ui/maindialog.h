#pragma once
// Nodewright's main window: the cameras found on the host's adapters, the selected
// camera's adapter, identity and IP settings, and the ForceIP and persistent IP actions.

#include "net/ipcontrol.h"

#include <QDialog>

namespace Ui {
class MainDialog;
}

class MainDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MainDialog(QWidget *parent = nullptr);
    ~MainDialog() override;

private slots:
    void onBtnForceIpAutoClicked();
    void onBtnForceIpManualClicked();
    void onBtnConfigureClicked();
    void onCameraIndexChange(int index);
    void onRefreshCameraList();

private:
    void _updateControlInfo(const _ZrDeviceInfo &info);
    // A copy of the current entry's record; zero-filled when there is none.
    _ZrDeviceInfo _currentRecord() const;
    // Takes the last ForceIP's address into the record, shows it and stores it in the
    // current entry.
    void _takeForcedAddress(_ZrDeviceInfo &info);
    // Shows the record and stores it in the current entry.
    void _keepRecord(const _ZrDeviceInfo &info);

    Ui::MainDialog *ui;
    ZrCGenTLControl _control;
};
