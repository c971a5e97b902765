#pragma once
// Asks for one knee point: X from 0 to maxX, Y from 0 to maxY.

#include <QDialog>
#include <QPoint>

namespace Ui {
class ZrCAddPointDlg;
}

class ZrCAddPointDlg : public QDialog
{
    Q_OBJECT

public:
    ZrCAddPointDlg(int maxX, int maxY, QWidget *parent = nullptr);
    ~ZrCAddPointDlg() override;

    QPoint getValue() const;

private:
    Ui::ZrCAddPointDlg *ui;
};
