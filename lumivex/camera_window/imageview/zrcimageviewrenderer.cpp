#include "imageview/zrcimageviewrenderer.h"

#include "acquisition/zrcacqbuffer.h"
#include "zrcutil.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStyleOption>

#include <cstring>
#include <mutex>

ZrCImageViewRenderer::ZrCImageViewRenderer(QWidget *parent) : QWidget(parent)
{
    std::memset(&_info, 0, sizeof _info);
    setStyleSheet(QStringLiteral("background-color: black"));
    setMouseTracking(true);
    setVisible(true);
}

ZrCImageViewRenderer::~ZrCImageViewRenderer() = default;

void ZrCImageViewRenderer::init(int width, int height)
{
    _source = QRect();
    _exactSource = QRectF();
    _target = QRect(0, 0, width, height);
    std::memset(&_info, 0, sizeof _info);
    _display = nullptr;
    update();
}

void ZrCImageViewRenderer::requestRender(const QRect &source, const QRect &target,
                                         const QRectF &exactSource)
{
    _source = source;
    _target = target;
    _exactSource = exactSource;
    update();
}

void ZrCImageViewRenderer::onUpdate(const ZrCAcqBuffer *display)
{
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
    background.end();
    if (_display) {
        std::lock_guard<const ZrCAcqBuffer> lock(*_display);
        onDraw(_source);
    } else {
        onDraw(_source);
    }
}

void ZrCImageViewRenderer::_drawGrid(QPainter *painter, int width, int height, int spacing,
                                     ZRC_GRID_LINE_COLOR color)
{
    if (!painter || spacing < 1)
        return;
    const QPen kept = painter->pen();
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
    for (int k = 1; k <= width / spacing; ++k)
        painter->drawLine(k * spacing, 0, k * spacing, height);
    for (int k = 1; k <= height / spacing; ++k)
        painter->drawLine(0, k * spacing, width, k * spacing);
    painter->setPen(kept);
}

ZrCImageViewRendererQt::ZrCImageViewRendererQt(QWidget *parent) : ZrCImageViewRenderer(parent) {}

void ZrCImageViewRendererQt::onUpdate(const _ZR_BUFFER_INFO &info)
{
    _info = info;
    _display = nullptr;
}

void ZrCImageViewRendererQt::onDraw(const QRect &)
{
    QPainter painter(this);
    const _ZR_BUFFER_INFO info = _currentInfo();
    const QRectF target(_target);
    const int width = int(info.width);
    const int height = int(info.height);
    const bool colour = ZrCUtil::IsColoredFormat(info.pixelFormat);
    const qsizetype rowBytes = colour ? qsizetype(width) * 4 : qsizetype(width);
    if (!info.imageData || width <= 0 || height <= 0
        || info.imageSize < quint64(rowBytes) * quint64(height)) {
        painter.fillRect(target, Qt::black);
    } else {
        // A view onto the display buffer, no copy: its colour pixels are blue, green,
        // red, 0xFF in memory, which is RGB32 as it is; grey rows are exactly `width`
        // bytes long.
        const QImage image(static_cast<const uchar *>(info.imageData), width, height, rowBytes,
                           colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
        painter.drawImage(target, image, _exactSource.isValid() ? _exactSource : QRectF(_source));
    }
    if (_gridEnabled)
        _drawGrid(&painter, _target.width(), _target.height(), _gridSpace, _gridColor);
}
