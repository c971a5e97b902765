#pragma once
// A label that shows an image scaled to its size, aspect ratio kept.

#include <QImage>
#include <QLabel>

class ZrCPixmapLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ZrCPixmapLabel(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage getImage() const;
    QPixmap scaledPixmap() const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

public slots:
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage _image;
};
