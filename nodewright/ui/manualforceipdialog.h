#pragma once
// Gives the selected camera a temporary address, mask and gateway typed by the user.
// Ends accepted only after a successful ForceIP; the backend then holds the address.

#include "net/ipcontrol.h"

#include <QDialog>

namespace Ui {
class ManualForceIPDialog;
}

class ManualForceIPDialog : public QDialog
{
    Q_OBJECT
public:
    ManualForceIPDialog(ZrCGenTLControl *control, const _ZrDeviceInfo &device,
                        QWidget *parent = nullptr);
    ~ManualForceIPDialog() override;

public slots:
    void accept() override;

private:
    bool _isDataModified() const;

    Ui::ManualForceIPDialog *ui;
    ZrCGenTLControl *_control;
    _ZrDeviceInfo _device;
};
