/*
 * Keeps one selection item as the parent of all patch squares, so deleting it deletes the whole
 * grid. A press replaces it with an empty one. Each drag move recomputes the rectangle and lays a
 * fresh grid, and a release is passed on only when a grid could be laid. patches() reads the
 * squares back as the selection's children.
 */
#include "colorcorrection/customscene.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QPen>

CustomScene::CustomScene(QObject *parent)
    : QGraphicsScene(parent), _selection(new QGraphicsRectItem)
{}

CustomScene::~CustomScene()
{
    // One in the scene goes with the scene's items.
    if (!_selection->scene())
        delete _selection;
}

void CustomScene::reset()
{
    // The old selection is deleted first, and the new one is not yet in the scene. clear()
    // therefore cannot delete the item _selection points to.
    _newSelection();
    clear();
}

QList<QGraphicsRectItem *> CustomScene::patches() const
{
    QList<QGraphicsRectItem *> list;
    // Children of one parent with the same stacking order come in the order they were added.
    for (QGraphicsItem *child : _selection->childItems())
        list.append(static_cast<QGraphicsRectItem *>(child));
    return list;
}

void CustomScene::_newSelection()
{
    delete _selection; // removes it from the scene, and its patches with it
    _selection = new QGraphicsRectItem;
}

void CustomScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    _newSelection();
    addItem(_selection);
    _pressPoint = event->scenePos();
    // The press still goes to the base class so items receive it.
    QGraphicsScene::mousePressEvent(event);
}

void CustomScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Hover moves with no button pressed pass through and leave the grid untouched.
    if (event->buttons() == Qt::NoButton) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    _newSelection();
    // The size is negative when the drag goes left or up: a press at (100,100) with the cursor at
    // (40,120) gives width -60, and _layPatches refuses it.
    _selectionRect = QRectF(
        _pressPoint,
        QSizeF(event->scenePos().x() - _pressPoint.x(), event->scenePos().y() - _pressPoint.y()));
    _layPatches();
}

void CustomScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // A release reaches the base class only when the last rectangle produced a grid.
    if (_layPatches())
        QGraphicsScene::mouseReleaseEvent(event);
}

bool CustomScene::_layPatches()
{
    const int W = int(_selectionRect.width());
    const int H = int(_selectionRect.height());
    const int X = int(_selectionRect.x());
    const int Y = int(_selectionRect.y());
    // A rectangle with negative width or height returns before anything is deleted.
    if (W < 0 || H < 0)
        return false;
    // The previous grid is removed first, so a rectangle that is too narrow leaves no grid at all.
    qDeleteAll(_selection->childItems());
    if (W < MinimumWidth)
        return false;

    // Example: a 600×400 rectangle at (0,0) gives 100×100 cells, side 33 and half -16. Cell (0,0)
    // spans 0..99 with centre 49, so its square starts at 33 and covers 33..65, centred on 49.
    const int cellWidth = W / Columns;
    const int cellHeight = H / Rows;
    // The side is a third of the cell width, and MinimumWidth 18 keeps it at least 1.
    const int side = W / 18;
    const int half = -((side - 1) / 2);
    QPen pen(Qt::white, 8, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            const int left = X + c * cellWidth;
            const int right = left + cellWidth - 1;
            const int top = Y + r * cellHeight;
            const int bottom = top + cellHeight - 1;
            const QPoint corner((left + right) / 2 + half, (top + bottom) / 2 + half);
            // Each square is parented to the selection, so it goes when the selection is deleted.
            auto *patch = new QGraphicsRectItem(corner.x(), corner.y(), side, side, _selection);
            patch->setPen(pen);
            // The square drawn is the square measured.
            patch->setData(0, corner);
        }
    }
    // After a move, _newSelection has left the new selection outside the scene, so it is added
    // here.
    if (!_selection->scene())
        addItem(_selection);
    update();
    return true;
}
