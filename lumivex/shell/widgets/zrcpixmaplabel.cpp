/*
 * Keeps the unscaled image and shows a copy scaled to the label's current size with its aspect
 * ratio kept. Every resize rescales from the stored image, so repeated resizing never compounds
 * the loss of quality.
 */
#include "zrcpixmaplabel.h"

ZrCPixmapLabel::ZrCPixmapLabel(QWidget *parent) : QLabel(parent)
{
    // An explicit 1×1 minimum lets layouts shrink the label below the size of its pixmap.
    setMinimumSize(1, 1);
    setScaledContents(false);
}

void ZrCPixmapLabel::setImage(const QImage &image)
{
    _image = image;
    setPixmap(scaledPixmap());
}

QImage ZrCPixmapLabel::getImage() const { return _image; }

QPixmap ZrCPixmapLabel::scaledPixmap() const
{
    if (_image.isNull())
        return QPixmap();
    // Scaling to width × ratio device pixels and tagging the pixmap with that ratio keeps it sharp
    // on high-DPI screens: at 200×100 with ratio 2, a 400×200 pixmap fills 200×100 logical pixels.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap =
        QPixmap::fromImage(_image).scaled(qRound(width() * ratio), qRound(height() * ratio),
                                          Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

int ZrCPixmapLabel::heightForWidth(int width) const
{
    if (_image.isNull())
        return QLabel::heightForWidth(width);
    return int(double(width) * _image.height() / _image.width());
}

QSize ZrCPixmapLabel::sizeHint() const { return QSize(width(), heightForWidth(width())); }

void ZrCPixmapLabel::resizeEvent(QResizeEvent *event)
{
    if (!_image.isNull())
        setPixmap(scaledPixmap());
    QLabel::resizeEvent(event);
}
