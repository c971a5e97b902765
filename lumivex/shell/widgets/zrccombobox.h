#pragma once
// A combo box that leaves the mouse wheel to its surroundings (a table that
// scrolls) unless it has the focus.

#include <QComboBox>

class ZrCComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ZrCComboBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
