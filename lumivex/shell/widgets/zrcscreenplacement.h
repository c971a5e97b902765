#pragma once
// Windows the program places itself stay inside the available area of their screen
// (without panels and task bars), frame included.

#include <QPoint>
#include <QRect>

class QWidget;

// The top-left corner that keeps `frame` (a window's frame in global coordinates) inside
// the available area of the screen holding its centre, or of the primary screen when none
// does, moved as little as possible; a frame larger than the area keeps its top-left
// corner inside it.
QPoint ZrCFitOnScreen(const QRect &frame);

// Moves a top-level window so that its frame is centred over `anchor`'s frame (over the
// primary screen's available area when there is no anchor) and lies inside the available
// area of the screen.
void ZrCPlaceOnScreen(QWidget *window, const QWidget *anchor);
