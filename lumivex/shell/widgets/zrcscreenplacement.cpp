#include "zrcscreenplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

} // namespace

QPoint ZrCFitOnScreen(const QRect &frame)
{
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return frame.topLeft();
    const QRect area = screen->availableGeometry();
    // Right and bottom first, so that a frame larger than the area keeps its top-left corner.
    QPoint topLeft = frame.topLeft();
    topLeft.setX(qMax(qMin(topLeft.x(), area.right() - frame.width() + 1), area.left()));
    topLeft.setY(qMax(qMin(topLeft.y(), area.bottom() - frame.height() + 1), area.top()));
    return topLeft;
}

void ZrCPlaceOnScreen(QWidget *window, const QWidget *anchor)
{
    // Before its first showing a window's frame is not known yet: the anchor's, drawn
    // by the same window manager, stands in for it.
    QMargins margins = frameMargins(window);
    if (margins.isNull() && anchor)
        margins = frameMargins(anchor);
    QRect frame(QPoint(), window->size().grownBy(margins));
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (anchor)
        frame.moveCenter(anchor->frameGeometry().center());
    else if (primary)
        frame.moveCenter(primary->availableGeometry().center());
    window->move(ZrCFitOnScreen(frame));
}
