/*
 * Only lets a focused combo box change its item on the wheel; StrongFocus means the wheel alone
 * never gives focus.
 */
#include "zrccombobox.h"

#include <QWheelEvent>

ZrCComboBox::ZrCComboBox(QWidget *parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

void ZrCComboBox::wheelEvent(QWheelEvent *event)
{
    // An ignored event passes to the parent, so a surrounding scroll area scrolls instead.
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}
