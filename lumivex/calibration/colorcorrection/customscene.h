#pragma once
// The scene of the colour-chart image. Scene coordinates are image pixels. Dragging a
// rectangle over the chart lays a grid of 24 patch squares, 6 columns by 4 rows, each
// centred in its cell; the colour-correction assistant measures the pixels under them.

#include <QGraphicsScene>
#include <QList>
#include <QPointF>
#include <QRectF>

class QGraphicsRectItem;

class CustomScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit CustomScene(QObject *parent = nullptr);
    ~CustomScene() override;

    // Removes every item of the scene, the grid included.
    void reset();

    // The patch squares, numbered row by row; item data 0 holds the top-left corner
    // (QPoint) of the square that is measured. Empty while there is no grid.
    QList<QGraphicsRectItem *> patches() const;
    // The rectangle of the last drag (origin at the press point).
    QRectF selectionRect() const { return _selectionRect; }

    // A narrower rectangle gives squares without pixels: no grid is laid.
    static constexpr int MinimumWidth = 18;
    static constexpr int Columns = 6;
    static constexpr int Rows = 4;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // A new, empty selection item in place of the old one and its patches.
    void _newSelection();
    // Lays the grid over the selection rectangle; false (no grid) when it was dragged
    // to the left or upwards or is narrower than MinimumWidth.
    bool _layPatches();

    // Parent of the patch squares; it draws nothing itself.
    QGraphicsRectItem *_selection = nullptr;
    QRectF _selectionRect;
    QPointF _pressPoint;
};
