#pragma once
// The render area of the image view: shows the visible part of a frame zoomed into a
// target rectangle, with an optional grid over it. The view's controller computes the
// target, which frame pixel each widget pixel shows and the grid spacing; the renderer
// only paints.

#include <Trelvik/Trelvik.h>

#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

class QPainter;
class ZrCAcqBuffer;

enum ZRC_GRID_LINE_COLOR {
    ZRC_GRID_LINE_WHITE = 0,
    ZRC_GRID_LINE_BLACK = 1,
    ZRC_GRID_LINE_RED = 2,
    ZRC_GRID_LINE_GREEN = 3,
    ZRC_GRID_LINE_BLUE = 4,
};

class ZrCImageViewRenderer : public QWidget
{
    Q_OBJECT

public:
    explicit ZrCImageViewRenderer(QWidget *parent = nullptr);
    ~ZrCImageViewRenderer() override;

    // Back to black: no frame, the target rectangle of the given size at (0, 0).
    void init(int width, int height);
    // `columns` and `rows` are the frame column and row shown at each widget column and
    // row from the target's top-left corner on: the same pixels the mouse read-out names.
    void requestRender(const QRect &target, const QList<int> &columns, const QList<int> &rows);

    void setGridLineEnable(bool enable) { _gridEnabled = enable; }
    bool isGridLineEnable() const { return _gridEnabled; }
    void setGridLineColor(ZRC_GRID_LINE_COLOR color) { _gridColor = color; }
    ZRC_GRID_LINE_COLOR getGridLineColor() const { return _gridColor; }
    void setGridLineSpace(int space) { _gridSpace = space; }
    int getGridLineSpace() const { return _gridSpace; }

    QRect targetRect() const { return _target; }

    // A frame by its description alone: its pixels must outlive the next paint.
    virtual void onUpdate(const _ZR_BUFFER_INFO &info) = 0;
    // A display buffer of the acquisition: every paint reads it under its lock and
    // takes its description again there, so a paint never sees a buffer being refilled.
    void onUpdate(const ZrCAcqBuffer *display);
    virtual void onDraw() = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The description to paint from; call only while the display buffer (if any) is locked.
    _ZR_BUFFER_INFO _currentInfo() const;

    static void _drawGrid(QPainter *painter, int width, int height, int spacing,
                          ZRC_GRID_LINE_COLOR color);

    QRect _target;
    QList<int> _columns;
    QList<int> _rows;
    _ZR_BUFFER_INFO _info;
    const ZrCAcqBuffer *_display = nullptr;
    bool _gridEnabled = false;
    int _gridSpace = 32;
    ZRC_GRID_LINE_COLOR _gridColor = ZRC_GRID_LINE_WHITE;
};

class ZrCImageViewRendererQt : public ZrCImageViewRenderer
{
    Q_OBJECT

public:
    explicit ZrCImageViewRendererQt(QWidget *parent = nullptr);

    using ZrCImageViewRenderer::onUpdate;
    void onUpdate(const _ZR_BUFFER_INFO &info) override;
    void onDraw() override;

private:
    // The shown part of the frame, one widget pixel each; reallocated only when its size
    // changes.
    void _fillCanvas(const _ZR_BUFFER_INFO &info, bool colour, qsizetype rowBytes);

    QImage _canvas;
};
