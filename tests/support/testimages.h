#pragma once
// Small pictures for the calibration assistants' tests: grey images as BMP snapshots of
// Mono8 frames, saved into a test's folder, and a window's named child.

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <QWidget>

#include <functional>

namespace TestImages {

using Pixel = std::function<int(int x, int y)>;

// The named child of `window`; the test stops when there is none.
template <typename T>
T *child(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// An 8-bit indexed image with a grey colour table, as a BMP snapshot of a Mono8 frame.
inline QImage indexed(int width, int height, const Pixel &value)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, i, i));
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(value(x, y));
    return image;
}

inline QImage flat(int width, int height, int value)
{
    return indexed(width, height, [value](int, int) { return value; });
}

// Saves `image` as BMP under `name` in `dir`; the test stops when it cannot.
inline QString save(const QTemporaryDir &dir, const QString &name, const QImage &image)
{
    const QString path = dir.filePath(name);
    if (!image.save(path, "BMP"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace TestImages
