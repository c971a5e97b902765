#pragma once
// A label that reports clicks and shows the pointing hand.

#include <QLabel>

class ZrCClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ZrCClickableLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
};
