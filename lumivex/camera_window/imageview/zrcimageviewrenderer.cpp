/*
 * Paints frames for the image view. The base class keeps the target rectangle, the column and row
 * tables passed to requestRender, and either a frame description or a display buffer. paintEvent
 * draws the style background and then calls onDraw, holding the buffer's lock when there is one.
 * The Qt renderer's onDraw builds an RGB32 canvas by looking each widget pixel up in the column
 * and row tables, draws it at the top-left corner and then draws the grid over it. A frame without
 * data, with a size of zero or less, or with a buffer too small for its rows is painted black
 * instead.
 */
#include "imageview/zrcimageviewrenderer.h"

#include "acquisition/zrcacqbuffer.h"
#include "zrcutil.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStyleOption>

#include <algorithm>
#include <cstring>
#include <mutex>

ZrCImageViewRenderer::ZrCImageViewRenderer(QWidget *parent) : QWidget(parent)
{
    // A zeroed description has null data and size 0, so a paint before any frame comes out black.
    std::memset(&_info, 0, sizeof _info);
    setStyleSheet(QStringLiteral("background-color: black"));
    // Mouse tracking lets move events reach the controller's event filter even when no button is
    // pressed.
    setMouseTracking(true);
    setVisible(true);
}

ZrCImageViewRenderer::~ZrCImageViewRenderer() = default;

void ZrCImageViewRenderer::init(int width, int height)
{
    _target = QRect(0, 0, width, height);
    _columns.clear();
    // With empty tables _fillCanvas finds no columns, so nothing of an old frame is drawn.
    _rows.clear();
    std::memset(&_info, 0, sizeof _info);
    // Forgetting the buffer stops paints from locking a buffer of an earlier stream.
    _display = nullptr;
    update();
}

void ZrCImageViewRenderer::requestRender(const QRect &target, const QList<int> &columns,
                                         const QList<int> &rows)
{
    _target = target;
    _columns = columns;
    _rows = rows;
    // Only schedules a paint; the tables are read when that paint runs.
    update();
}

void ZrCImageViewRenderer::onUpdate(const ZrCAcqBuffer *display)
{
    // The pointer is kept, so every paint reads the description again under the same lock.
    std::lock_guard<const ZrCAcqBuffer> lock(*display);
    _info = display->GetInfo();
    _display = display;
}

_ZR_BUFFER_INFO ZrCImageViewRenderer::_currentInfo() const
{
    return _display ? _display->GetInfo() : _info;
}

void ZrCImageViewRenderer::paintEvent(QPaintEvent *)
{
    // The style sheet's black behind whatever the frame leaves uncovered.
    QStyleOption option;
    option.initFrom(this);
    QPainter background(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &background, this);
    // The first painter must end before onDraw opens its own painter on the widget, because a
    // device takes one active painter at a time.
    background.end();
    if (_display) {
        std::lock_guard<const ZrCAcqBuffer> lock(*_display);
        onDraw();
    } else {
        onDraw();
    }
}

void ZrCImageViewRenderer::_drawGrid(QPainter *painter, int width, int height, int spacing,
                                     ZRC_GRID_LINE_COLOR color)
{
    // Missing painter or spacing below 1: nothing is drawn, which also keeps the divisions below
    // off zero.
    if (!painter || spacing < 1)
        return;
    const QPen kept = painter->pen();
    // White for ZRC_GRID_LINE_WHITE and for any value not listed.
    Qt::GlobalColor penColor = Qt::white;
    switch (color) {
    case ZRC_GRID_LINE_BLACK:
        penColor = Qt::black;
        break;
    case ZRC_GRID_LINE_RED:
        penColor = Qt::red;
        break;
    case ZRC_GRID_LINE_GREEN:
        penColor = Qt::green;
        break;
    case ZRC_GRID_LINE_BLUE:
        penColor = Qt::blue;
        break;
    default:
        break;
    }
    painter->setPen(QPen(QBrush(penColor), 1.0, Qt::SolidLine, Qt::FlatCap));
    // Lines at each multiple of spacing inside the size: width 100 with spacing 32 gives x = 32,
    // 64 and 96, with none at 0.
    for (int k = 1; k <= width / spacing; ++k)
        painter->drawLine(k * spacing, 0, k * spacing, height);
    for (int k = 1; k <= height / spacing; ++k)
        painter->drawLine(0, k * spacing, width, k * spacing);
    // Puts back the caller's pen.
    painter->setPen(kept);
}

ZrCImageViewRendererQt::ZrCImageViewRendererQt(QWidget *parent) : ZrCImageViewRenderer(parent) {}

void ZrCImageViewRendererQt::onUpdate(const _ZR_BUFFER_INFO &info)
{
    // Dropping the buffer stops later paints from locking it and makes _currentInfo return this
    // copy.
    _info = info;
    _display = nullptr;
}

void ZrCImageViewRendererQt::onDraw()
{
    QPainter painter(this);
    const _ZR_BUFFER_INFO info = _currentInfo();
    const int width = int(info.width);
    const int height = int(info.height);
    const bool colour = ZrCUtil::IsColoredFormat(info.pixelFormat);
    // Colour rows hold 4 bytes per pixel and mono rows 1: a colour frame 640 wide gives 2560
    // bytes.
    const qsizetype rowBytes = colour ? qsizetype(width) * 4 : qsizetype(width);
    // The size check keeps every row read in _fillCanvas inside the buffer.
    if (!info.imageData || width <= 0 || height <= 0
        || info.imageSize < quint64(rowBytes) * quint64(height)) {
        painter.fillRect(_target, Qt::black);
    } else {
        _fillCanvas(info, colour, rowBytes);
        // A canvas left null by _fillCanvas draws nothing, so the black background shows.
        painter.drawImage(QPoint(0, 0), _canvas);
    }
    if (_gridEnabled)
        _drawGrid(&painter, _target.width(), _target.height(), _gridSpace, _gridColor);
}

void ZrCImageViewRendererQt::_fillCanvas(const _ZR_BUFFER_INFO &info, bool colour,
                                         qsizetype rowBytes)
{
    // Only the leading columns and rows that lie in this frame: a frame of another size
    // than the view was told shows no further than it reaches.
    const auto within = [](const QList<int> &pixels, int count, int size) {
        // Counts the leading entries that lie in the frame, stopping at the first -1 or
        // out-of-frame value: {0, 1, 2, -1} with width 3 gives 3.
        int n = 0;
        while (n < count && pixels[n] >= 0 && pixels[n] < size)
            ++n;
        return n;
    };
    // Also capped at the target width, so no more columns are drawn than the target holds.
    const int columns =
        within(_columns, std::min(int(_columns.size()), _target.width()), int(info.width));
    const int rows = within(_rows, std::min(int(_rows.size()), _target.height()), int(info.height));
    if (columns == 0 || rows == 0) {
        _canvas = QImage();
        return;
    }
    // Reallocated only when the size changes; otherwise every row is overwritten in place.
    if (_canvas.width() != columns || _canvas.height() != rows)
        _canvas = QImage(columns, rows, QImage::Format_RGB32);
    const auto *frame = static_cast<const uchar *>(info.imageData);
    // At 100 % the columns are a run of the frame row: colour is then copied as it is.
    const bool run = std::adjacent_find(_columns.cbegin(), _columns.cbegin() + columns,
                                        [](int a, int b) { return b != a + 1; })
        == _columns.cbegin() + columns;
    for (int y = 0; y < rows; ++y) {
        auto *line = reinterpret_cast<quint32 *>(_canvas.scanLine(y));
        // Zoomed in, a frame row repeats, for example {0, 0, 1, 1} at 200 %, so the repeat is
        // copied from the line above.
        if (y > 0 && _rows[y] == _rows[y - 1]) {
            std::memcpy(line, _canvas.constScanLine(y - 1), size_t(columns) * 4);
            continue;
        }
        const uchar *source = frame + _rows[y] * rowBytes;
        if (colour && run) {
            std::memcpy(line, source + 4 * qsizetype(_columns[0]), size_t(columns) * 4);
        } else if (colour) {
            // Blue, green, red, 0xFF in memory: RGB32 as it is.
            for (int x = 0; x < columns; ++x)
                std::memcpy(line + x, source + 4 * qsizetype(_columns[x]), 4);
        } else {
            for (int x = 0; x < columns; ++x)
                line[x] = 0xFF000000u | source[_columns[x]] * 0x010101u;
        }
    }
}
