#pragma once
// The graph of the pixel-histogram window: one curve per band of the bin model, the
// x axis over the pixel values, and the statistics of each band.

#include <qcustomplot.h>

class ZrCPixelHistogramModel;

class ZrCPixelHistogramPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit ZrCPixelHistogramPlot(QWidget *parent = nullptr);

    // Draws `model` when it is a bin model, nothing otherwise.
    void SetModel(QAbstractItemModel *model);

signals:
    // For count column `color` (1 mono or red, 2 green, 3 blue) of the bin model.
    void pixelStatChanged(int color, double average, int modalPixel, int modalPixelCount);

public slots:
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                       const QList<int> &roles);
    void onHeaderDataChanged(Qt::Orientation orientation, int first, int last);

private slots:
    void _onXAxisRangeChanged(const QCPRange &range);

private:
    void _setupPlotStyleMono();
    void _setupPlotStyleRGB();
    void _adjustTickSizeX(int rows);
    // Adds one graph in `color`, drawn thicker when selected.
    void _addGraph(const QColor &color);

    ZrCPixelHistogramModel *_model = nullptr;
    int _rows = 0; // pixel values of the model's format
};
