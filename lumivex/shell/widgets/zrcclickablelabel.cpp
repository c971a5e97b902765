/*
 * Emits clicked() on a press of any mouse button, then lets QLabel handle it, and shows the
 * pointing hand while hovered.
 */
#include "zrcclickablelabel.h"

ZrCClickableLabel::ZrCClickableLabel(QWidget *parent) : QLabel(parent) { setMouseTracking(true); }

void ZrCClickableLabel::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    QLabel::mousePressEvent(event);
}

void ZrCClickableLabel::enterEvent(QEnterEvent *event)
{
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}
