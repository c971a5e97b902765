/*
 * Draws the bin model as one curve per band and works out each band's mean and mode. SetModel
 * binds the plot to the model's header and data signals. A header change that carries a nonzero
 * pixel format rebuilds the graphs: one black curve for mono, or red, green and blue curves for
 * colour. It also fits the x axis to the model's row count. onDataChanged reads the counts through
 * the model's ReadCounts callback, refills each graph, emits pixelStatChanged for each band and
 * scales the y axis to the tallest count. Counts that arrive before the graphs exist are skipped,
 * so the header must come first.
 */
#include "histogram/zrcpixelhistogramplot.h"

#include "histogram/zrcpixelhistogrammodel.h"
#include "zrcutil.h"
#include "zrcutilcustomplot.h"

#include <algorithm>
#include <climits>

ZrCPixelHistogramPlot::ZrCPixelHistogramPlot(QWidget *parent) : QCustomPlot(parent)
{
    // Drag and wheel zoom act on the axis rect; the next two calls limit them to the x axis, so
    // only onDataChanged sets the y range.
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    yAxis->setTicks(false);
    // Every x range change passes through _onXAxisRangeChanged, including user drags and the
    // setRange in _adjustTickSizeX.
    connect(xAxis, SIGNAL(rangeChanged(QCPRange)), this, SLOT(_onXAxisRangeChanged(QCPRange)));
}

void ZrCPixelHistogramPlot::SetModel(QAbstractItemModel *model)
{
    // Drops all connections from the previous model, so it can no longer trigger redraws here.
    if (_model)
        disconnect(_model, nullptr, this, nullptr);
    // A model of another type leaves _model null, and then both slots return at once.
    _model = qobject_cast<ZrCPixelHistogramModel *>(model);
    if (!_model)
        return;
    // The model announces new counts from the worker thread: they arrive queued.
    connect(_model, &QAbstractItemModel::dataChanged, this, &ZrCPixelHistogramPlot::onDataChanged);
    connect(_model, &QAbstractItemModel::headerDataChanged, this,
            &ZrCPixelHistogramPlot::onHeaderDataChanged);
}

void ZrCPixelHistogramPlot::onHeaderDataChanged(Qt::Orientation, int, int)
{
    if (!_model)
        return;
    const quint64 format =
        _model->headerData(0, Qt::Horizontal, ZrCPixelHistogramModel::PixelFormatRole)
            .toULongLong();
    // A format of 0 means none has been set yet, so the current graphs are kept.
    if (format == 0)
        return;
    if (ZrCUtil::IsColoredFormat(format))
        _setupPlotStyleRGB();
    else
        _setupPlotStyleMono();
    // The row count is the number of pixel values, for example 256, and it sets both the ticks and
    // the x range.
    _adjustTickSizeX(_model->rowCount());
}

void ZrCPixelHistogramPlot::_addGraph(const QColor &color)
{
    QCPGraph *graph = addGraph();
    graph->setPen(QPen(color));
    graph->selectionDecorator()->setPen(
        QPen(QBrush(color), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setVisible(true);
}

void ZrCPixelHistogramPlot::_setupPlotStyleMono()
{
    // clearGraphs also drops the old points, so the next onDataChanged finds a size mismatch and
    // rebuilds keys and values.
    clearGraphs();
    _addGraph(Qt::black);
    replot(QCustomPlot::rpRefreshHint);
}

void ZrCPixelHistogramPlot::_setupPlotStyleRGB()
{
    clearGraphs();
    _addGraph(Qt::red);
    _addGraph(Qt::green);
    _addGraph(Qt::blue);
    replot(QCustomPlot::rpRefreshHint);
}

void ZrCPixelHistogramPlot::_adjustTickSizeX(int rows)
{
    _rows = rows;
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    // Gives about eight ticks, with a step of at least 1: 256 rows give a step of 32, 4096 rows
    // give 512, and 5 rows give 1.
    ticker->setTickStep(std::max(1, rows / 8));
    // ssNone keeps this step fixed while zooming instead of letting the ticker scale it.
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    xAxis->setTicker(ticker);
    // The last pixel value is rows - 1, so 256 rows show 0 to 255.
    xAxis->setRange(0, rows - 1);
}

void ZrCPixelHistogramPlot::_onXAxisRangeChanged(const QCPRange &range)
{
    // The allowed span runs past the last value: 256 rows give a bound of 0 to 287.
    ZrCUtilCustomPlot::LimitAxisRange(xAxis, range, QCPRange(0, _rows * 1.125 - 1));
}

void ZrCPixelHistogramPlot::onDataChanged(const QModelIndex &, const QModelIndex &,
                                          const QList<int> &)
{
    if (!_model)
        return;
    // One entry per possible band; a band that is skipped keeps zero mean, mode and count.
    struct Statistics {
        double mean = 0.0;
        int modeValue = 0;
        qulonglong modeCount = 0;
    } statistics[3];
    // Column 0 holds no counts; columns 1 to 3 map to count array, graph and statistics index 0 to
    // 2.
    const int columns = _model->columnCount();
    qulonglong highest = 0;
    // All reading of the count arrays happens inside this lambda, which receives the arrays, the
    // per-band totals and the row count.
    _model->ReadCounts([&](const std::vector<qulonglong> *counts, const qulonglong *bandTotals,
                           int rows, const QRect &) {
        for (int column = 1; column < columns && column <= 3; ++column) {
            const std::vector<qulonglong> &band = counts[column - 1];
            QCPGraph *graph = this->graph(column - 1);
            // Skips a band without a graph, for example bands 2 and 3 while only the mono curve
            // exists, and a band with fewer counts than rows.
            if (!graph || band.size() < size_t(rows))
                continue;
            // Each band's mean over its own pixels: a Bayer band holds a quarter or a
            // half of the area. An empty band has mean 0.
            const double pixels = double(bandTotals[column - 1]);
            Statistics &s = statistics[column - 1];
            QSharedPointer<QCPGraphDataContainer> data = graph->data();
            // With one point per row already in place, the keys are already 0..rows-1, so only the
            // values are overwritten and nothing is reallocated.
            const bool sameKeys = data->size() == rows;
            QVector<double> keys, values;
            if (!sameKeys) {
                keys.resize(rows);
                values.resize(rows);
            }
            auto point = data->begin();
            for (int v = 0; v < rows; ++v) {
                const qulonglong n = band[size_t(v)];
                if (pixels > 0)
                    s.mean += double(v) * double(n) / pixels;
                // The strict > keeps the lowest value among equal counts; an all-zero band leaves
                // mode 0 with count 0.
                if (n > s.modeCount) {
                    s.modeCount = n;
                    s.modeValue = v;
                }
                if (sameKeys) {
                    (point++)->value = double(n);
                } else {
                    keys[v] = v;
                    values[v] = double(n);
                }
            }
            if (!sameKeys)
                graph->setData(keys, values, true);
            // highest ends up as the tallest bar over all bands drawn.
            highest = std::max(highest, s.modeCount);
        }
    });
    for (int column = 1; column < columns && column <= 3; ++column) {
        const Statistics &s = statistics[column - 1];
        // The mode count is clamped to INT_MAX to fit the int argument of the signal.
        emit pixelStatChanged(column, s.mean, s.modeValue,
                              int(std::min<qulonglong>(s.modeCount, INT_MAX)));
    }
    // An all-empty histogram gives a y range of 0 to 0.
    yAxis->setRange(0, double(highest));
    replot(QCustomPlot::rpRefreshHint);
}
