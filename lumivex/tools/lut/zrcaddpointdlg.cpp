/*
 * A dialog with two spin boxes for one point: each is limited to 0 through the maximum given at
 * construction and starts at 0, and getValue reads both.
 */
#include "lut/zrcaddpointdlg.h"

#include "ui_zrcaddpointdlg.h"

ZrCAddPointDlg::ZrCAddPointDlg(int maxX, int maxY, QWidget *parent)
    : QDialog(parent), ui(new Ui::ZrCAddPointDlg)
{
    ui->setupUi(this);
    ui->spinX->setRange(0, maxX);
    ui->spinY->setRange(0, maxY);
    ui->spinX->setValue(0);
    ui->spinY->setValue(0);
}

ZrCAddPointDlg::~ZrCAddPointDlg() { delete ui; }

QPoint ZrCAddPointDlg::getValue() const { return QPoint(ui->spinX->value(), ui->spinY->value()); }
