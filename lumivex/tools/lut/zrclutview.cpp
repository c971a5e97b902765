/*
 * Draws the table held by a ZrCLUTModel on a QCustomPlot that fills the viewport, and turns mouse
 * and key events on the plot into model edits. lutGraph mirrors the model row by row and is shown
 * in manual mode. kneeGraph holds knee points, shown in knee mode, from which _updateModelData
 * rebuilds the rows by linear interpolation. Edits go through the model's setData and are then
 * reported with _reportRows. The resulting dataChanged signal comes back to this view's
 * dataChanged slot, which refreshes lutGraph. The row count and the maximum come from the model's
 * custom header roles.
 */
#include "lut/zrclutview.h"

#include "lut/zrcaddpointdlg.h"
#include "lut/zrclutmodel.h"

#include "zrcutilcustomplot.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {

// A press counts as hitting the selected knee point when it is no farther than this from the point
// along x.
constexpr double KneeHitTolerance = 15.0; // table positions on the x axis

// The fixed axis limits, kept while the table fits inside them; a larger table gets its
// own extent with a tenth of it beyond each end.
QCPRange axisLimits(double lower, double upper, double tableMax)
{
    // Example: the x limits -500..5000 hold a table whose last index is 4095, while a last index
    // of 65535 gives -6553.5..72088.5.
    if (tableMax <= upper)
        return QCPRange(lower, upper);
    return QCPRange(-0.1 * tableMax, 1.1 * tableMax);
}

} // namespace

ZrCLUTView::ZrCLUTView(QWidget *parent)
    : QAbstractItemView(parent), plot(new QCustomPlot(viewport()))
{
    // The item view's scroll bars and frame are turned off, so the plot alone covers the viewport.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(viewport());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(plot);

    _setupPlotStyle();

    // The view filters the plot's events, so mouse and key input reaches eventFilter before
    // QCustomPlot handles it.
    plot->installEventFilter(this);
    // Click focus lets the plot receive Delete and Control once it has been clicked.
    plot->setFocusPolicy(Qt::ClickFocus);
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QWidget::customContextMenuRequested, this, &ZrCLUTView::_onContextMenuRequested);
    // Each axis range change, whether from panning, zooming or rescaling, is passed to
    // ZrCUtilCustomPlot::LimitAxisRange with the limits from axisLimits.
    connect(plot->xAxis, QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            &ZrCLUTView::_onXAxisRangeChanged);
    connect(plot->yAxis, QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            &ZrCLUTView::_onYAxisRangeChanged);
}

void ZrCLUTView::_setupPlotStyle()
{
    plot->axisRect()->setupFullAxesBox(false);
    plot->xAxis->ticker()->setTickCount(16);
    plot->yAxis->ticker()->setTickCount(10);
    for (QCPAxis *axis : plot->axisRect()->axes()) {
        axis->setTickLength(4, 4);
        axis->setSubTickLength(3, 0);
    }

    QFont titleFont(QStringLiteral("sans"), 15);
    titleFont.setWeight(QFont::Bold);
    // The new top layout row holds the title text, which switchMode rewrites.
    plot->plotLayout()->insertRow(0);
    title = new QCPTextElement(plot, QString(), titleFont);
    plot->plotLayout()->addElement(0, 0, title);

    // lutGraph is created first and kneeGraph second, and both use the plot's default x and y
    // axes.
    lutGraph = plot->addGraph();
    lutGraph->setLineStyle(QCPGraph::lsLine);
    lutGraph->setPen(QPen(Qt::black, 2));
    lutGraph->setVisible(true);

    kneeGraph = plot->addGraph();
    kneeGraph->setLineStyle(QCPGraph::lsLine);
    kneeGraph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 6));
    kneeGraph->setPen(QPen(Qt::black, 2));
    // Only one knee point can be selected at a time, which lets _selectedKneeIndex read just the
    // first range.
    kneeGraph->setSelectable(QCP::stSingleData);
    kneeGraph->setVisible(false);
}

qint64 ZrCLUTView::_maxIndex() const
{
    // Without a model this is -1, as it is for an empty model.
    return model()
        ? model()->headerData(0, Qt::Horizontal, ZrCLUTModel::LUTMaxIndexRole).toLongLong()
        : -1;
}

double ZrCLUTView::_maxValue() const
{
    return model() ? model()->headerData(0, Qt::Horizontal, ZrCLUTModel::LUTMaxValueRole).toDouble()
                   : 0.0;
}

// A queued replot merges the requests made in one event-loop pass into a single repaint.
void ZrCLUTView::_replot() { plot->replot(QCustomPlot::rpQueuedReplot); }

void ZrCLUTView::setModel(QAbstractItemModel *newModel)
{
    // Setting the same model again does nothing; rebinding it would otherwise reset the knee
    // points to the two end points.
    if (newModel == model())
        return;
    QAbstractItemView::setModel(newModel);
    lutGraph->data()->clear();
    kneeGraph->data()->clear();
    // Any selection, drawing or drag in progress belongs to the old table and is dropped.
    kneeGraph->setSelection(QCPDataSelection());
    drawing = false;
    dragging = false;
    if (!newModel) {
        title->setText(QString());
        _replot();
        return;
    }

    const QFont font = qvariant_cast<QFont>(newModel->headerData(0, Qt::Horizontal, Qt::FontRole));
    plot->xAxis->setLabel(newModel->headerData(0, Qt::Horizontal).toString());
    plot->yAxis->setLabel(newModel->headerData(0, Qt::Vertical).toString());
    plot->xAxis->setLabelFont(font);
    plot->yAxis->setLabelFont(font);

    // There is one point per row with key equal to the row index, already in order, so set() is
    // told not to sort.
    const int rows = newModel->rowCount();
    QVector<QCPGraphData> points(rows);
    for (int row = 0; row < rows; ++row)
        points[row] = QCPGraphData(row, newModel->index(row, 0).data().toDouble());
    lutGraph->data()->set(points, true);
    // onlyEnlarge grows the axes to fit the curve, and the range-change slots then apply the
    // limits.
    lutGraph->rescaleAxes(true);

    // Knee mode starts as a straight line from (0, 0) to (last index, maximum), e.g. (4095, 4095)
    // for 4096 entries with maximum 4095.
    kneeGraph->addData(0, 0);
    kneeGraph->addData(double(_maxIndex()), _maxValue());

    // Resetting mode to -1 stops switchMode(0) from returning early, so the title, interactions
    // and visibility are applied again.
    mode = -1;
    switchMode(0);
}

void ZrCLUTView::switchMode(int newMode)
{
    if (newMode == mode)
        return;
    // Only 0 and 1 change the title, interactions and visibility. Any other value is still stored,
    // and then no editing branch of the mouse handlers is active.
    if (newMode == 1) {
        title->setText(QStringLiteral("Look-up Table Values (Knee)"));
        // Knee mode adds plottable selection so a knee point can be clicked; panning works in both
        // modes.
        plot->setInteractions(QCP::iRangeDrag | QCP::iSelectPlottables);
    } else if (newMode == 0) {
        title->setText(QStringLiteral("Look-up Table Values (Manual)"));
        plot->setInteractions(QCP::iRangeDrag);
    }
    if (newMode == 0 || newMode == 1) {
        lutGraph->setVisible(newMode == 0);
        kneeGraph->setVisible(newMode == 1);
    }
    _replot();
    mode = newMode;
}

void ZrCLUTView::getData(QList<double> &data) const
{
    if (!model())
        return;
    const int rows = model()->rowCount();
    // The existing contents of data are kept, and the rows are appended after them.
    data.reserve(data.size() + rows);
    for (int row = 0; row < rows; ++row)
        data.append(model()->index(row, 0).data().toDouble());
}

void ZrCLUTView::_reportRows(qint64 first, qint64 last)
{
    // first > last covers an empty table, for which callers pass last = -1.
    if (!model() || first > last)
        return;
    // The view emits the model's signal itself because the model's setData does not. Rows are
    // narrowed to int, the model's index type.
    emit model()->dataChanged(model()->index(int(first), 0), model()->index(int(last), 0));
}

void ZrCLUTView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                             const QList<int> &)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, QList<int>());
    if (!model())
        return;
    QSharedPointer<QCPGraphDataContainer> points = lutGraph->data();
    // Rows are found by binary search, which relies on lutGraph's points staying sorted by key.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const double value = model()->index(row, 0).data().toDouble();
        // The points are keyed by row: update the row's point in place.
        auto it = std::lower_bound(points->begin(), points->end(), QCPGraphData(row, 0),
                                   qcpLessThanSortKey<QCPGraphData>);
        // If no point has this key yet, addData inserts one in key order.
        if (it != points->end() && it->key == row)
            it->value = value;
        else
            lutGraph->addData(row, value);
    }
    // Only the value axis is refit, and only enlarged, so the horizontal view stays as the user
    // left it.
    lutGraph->rescaleValueAxis(true, false);
    // The curve stays current while hidden in knee mode, and only the repaint is skipped.
    if (lutGraph->visible())
        _replot();
}

bool ZrCLUTView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != plot)
        return QAbstractItemView::eventFilter(watched, event);
    // A handler clears delegate to consume the event; otherwise it stays true and the plot handles
    // the event too.
    bool delegate = true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        _plotMousePressEvent(static_cast<QMouseEvent *>(event), delegate);
        return false; // panning and point selection start in the plot
    case QEvent::MouseButtonRelease:
        _plotMouseReleaseEvent(static_cast<QMouseEvent *>(event), delegate);
        break;
    case QEvent::MouseMove:
        _plotMouseMoveEvent(static_cast<QMouseEvent *>(event), delegate);
        break;
    case QEvent::KeyPress:
        _plotKeyPressEvent(static_cast<QKeyEvent *>(event), delegate);
        break;
    case QEvent::KeyRelease:
        _plotKeyReleaseEvent(static_cast<QKeyEvent *>(event), delegate);
        break;
    default:
        break;
    }
    // Consuming a move keeps QCustomPlot from acting on it, so a Shift-draw or knee drag does not
    // also pan the axes.
    return !delegate;
}

void ZrCLUTView::_plotMousePressEvent(QMouseEvent *event, bool &)
{
    if (!model() || event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    const qint64 maxIndex = _maxIndex();
    const double maxValue = _maxValue();
    if (mode == 1) {
        // Control-click adds a knee point at the click, rounded to whole units and clamped to
        // 0..last index and 0..maximum. Example: with maximum 4095.5, a click at y 5000 gives y
        // 4095.
        if (event->modifiers() & Qt::ControlModifier) {
            double x = std::round(kneeGraph->keyAxis()->pixelToCoord(pos.x()));
            double y = std::round(kneeGraph->valueAxis()->pixelToCoord(pos.y()));
            if (y > maxValue)
                y = ZrCLUTModel::truncated(maxValue);
            else if (y < 0)
                y = 0;
            if (x > double(maxIndex))
                x = double(maxIndex);
            else if (x < 0)
                x = 0;
            _addPoint(int(x), int(y));
        }
        // After an add, the same press can still start a drag if it lands near an already selected
        // inner point.
        double key = 0;
        // A drag needs a selected inner point within the tolerance of the press, and dragKey then
        // tracks that point by its key.
        if (_selectionContained(pos.toPoint(), key)) {
            dragging = true;
            dragKey = key;
        }
    } else if (mode == 0) {
        // Control-click writes one row: the clamped x is truncated, so a click at x 12.8 sets row
        // 12 to the clamped y.
        if (event->modifiers() & Qt::ControlModifier) {
            double key = lutGraph->keyAxis()->pixelToCoord(pos.x());
            double value = lutGraph->valueAxis()->pixelToCoord(pos.y());
            value = qBound(0.0, value, maxValue);
            key = qBound(0.0, key, double(maxIndex));
            const int row = int(key);
            model()->setData(model()->index(row, 0), value, Qt::EditRole);
            _reportRows(row, row);
        } else if (event->modifiers() & Qt::ShiftModifier) {
            // Shift-press only arms drawing; rows change on the moves that follow.
            drawing = true;
            lastDrawPos = pos.toPoint();
        }
    }
}

void ZrCLUTView::_plotMouseReleaseEvent(QMouseEvent *, bool &)
{
    // Any release ends drawing. A finished drag rebuilds the table from the knee points once, not
    // on every move.
    drawing = false;
    if (dragging) {
        _updateModelData();
        dragging = false;
    }
}

int ZrCLUTView::_selectedKneeIndex() const
{
    const QCPDataSelection selection = kneeGraph->selection();
    if (selection.isEmpty())
        return -1;
    // A single-data selection holds one range, whose begin is the point's data index. An index at
    // or past dataCount counts as no selection.
    const int index = selection.dataRange(0).begin();
    return index < kneeGraph->dataCount() ? index : -1;
}

bool ZrCLUTView::_isEndPoint(int index) const
{
    const QSharedPointer<QCPGraphDataContainer> points = kneeGraph->data();
    const double x = points->at(index)->key;
    // Points are compared by key, so an inner point that shares x with the first or last point
    // also counts as an end point and cannot be dragged or removed.
    return x == points->constBegin()->key || x == (points->constEnd() - 1)->key;
}

bool ZrCLUTView::_selectionContained(const QPoint &pos, double &selectedKey) const
{
    const int index = _selectedKneeIndex();
    if (index < 0 || _isEndPoint(index))
        return false;
    const double x = kneeGraph->data()->at(index)->key;
    // Only the x distance counts: any press in the band within 15 x units of the point, at any
    // height, starts the drag.
    if (std::fabs(kneeGraph->keyAxis()->pixelToCoord(pos.x()) - x) > KneeHitTolerance)
        return false;
    selectedKey = x;
    return true;
}

void ZrCLUTView::_plotMouseMoveEvent(QMouseEvent *event, bool &delegate)
{
    if (!model())
        return;
    const QPointF pos = event->position();
    const double maxValue = _maxValue();
    // The dragged point is found by dragKey among the inner points only, so the first and last
    // points never move.
    if (mode == 1 && dragging) {
        QSharedPointer<QCPGraphDataContainer> points = kneeGraph->data();
        const int count = points->size();
        for (int i = 1; i + 1 < count; ++i) {
            auto point = points->begin() + i;
            if (point->key != dragKey)
                continue;
            // A position at or beyond the last index, or outside the neighbours' span, leaves the
            // point in place while the drag goes on. Example: with neighbours at x 100 and 300, a
            // move to 350 changes nothing.
            const double x = kneeGraph->keyAxis()->pixelToCoord(pos.x());
            const double y = qBound(0.0, kneeGraph->valueAxis()->pixelToCoord(pos.y()), maxValue);
            // Strictly between its neighbours, so the points stay in order of x.
            if (x < double(_maxIndex()) && x > (point - 1)->key && x < (point + 1)->key) {
                point->key = x;
                point->value = y;
                // dragKey follows the point so the next move can find it again.
                dragKey = x;
            }
            break;
        }
        _replot();
        // The model is left unchanged here and is rebuilt on release.
        delegate = false;
    } else if (mode == 0 && drawing && (event->modifiers() & Qt::ShiftModifier)) {
        // Drawing continues only while Shift is held. Each move fills the rows between the
        // previous and current x with the current y, clamped to 0..maximum.
        const qint64 maxIndex = _maxIndex();
        const double a = lutGraph->keyAxis()->pixelToCoord(pos.x());
        const double b = lutGraph->keyAxis()->pixelToCoord(lastDrawPos.x());
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        // From the last row below lo to the first row above hi, inside the table.
        const double first = qBound(0.0, std::ceil(lo) - 1, double(maxIndex));
        const double last = qBound(0.0, std::floor(hi) + 1, double(maxIndex));
        const double value = qBound(0.0, lutGraph->valueAxis()->pixelToCoord(pos.y()), maxValue);
        // Example: moving from x 10.4 to 12.6 sets rows 10 through 13, one row past each end, so
        // consecutive moves overlap.
        for (qint64 row = qint64(first); row <= qint64(last); ++row)
            model()->setData(model()->index(int(row), 0), value, Qt::EditRole);
        _reportRows(qint64(first), qint64(last));
        // The current position becomes the start of the next run.
        lastDrawPos = pos.toPoint();
        delegate = false;
    }
}

void ZrCLUTView::_plotKeyPressEvent(QKeyEvent *event, bool &)
{
    // Delete removes a knee point only in knee mode.
    if (mode == 1 && event->key() == Qt::Key_Delete)
        _removeSelectedKneePoint();
    // Wheel zoom is on only while Control is held down; the key release turns it off again.
    if (event->key() == Qt::Key_Control)
        plot->setInteraction(QCP::iRangeZoom, true);
}

void ZrCLUTView::_plotKeyReleaseEvent(QKeyEvent *event, bool &)
{
    if (event->key() == Qt::Key_Control)
        plot->setInteraction(QCP::iRangeZoom, false);
}

void ZrCLUTView::_addPoint(int x, int y)
{
    const QSharedPointer<QCPGraphDataContainer> points = kneeGraph->data();
    // An exact duplicate is ignored, but a point that shares only x is added.
    for (auto it = points->constBegin(); it != points->constEnd(); ++it)
        if (it->key == x && it->value == y)
            return;
    // The container keeps the points in order of x, a new one before those of equal x
    // unless it goes last; the selection, held by position, stays on its point.
    const int count = points->size();
    // Example: with points at x 0, 100 and 4095, adding x = 100 gives at = 1, ahead of the
    // existing point at 100.
    int at = count;
    if (count > 0 && x < (points->constEnd() - 1)->key)
        at = int(std::lower_bound(points->constBegin(), points->constEnd(), QCPGraphData(x, 0),
                                  qcpLessThanSortKey<QCPGraphData>)
                 - points->constBegin());
    // The selection is read before addData, which shifts the indices of every later point.
    const int selected = _selectedKneeIndex();
    kneeGraph->addData(x, y);
    // Example: selection 2 with at = 1 becomes selection 3.
    if (selected >= at)
        kneeGraph->setSelection(QCPDataSelection(QCPDataRange(selected + 1, selected + 2)));
    _updateModelData();
    _replot();
}

void ZrCLUTView::_updateModelData()
{
    // Rows are rebuilt only in knee mode with a model bound, so manual edits are left alone.
    if (mode != 1 || !model())
        return;
    const QSharedPointer<QCPGraphDataContainer> points = kneeGraph->data();
    const qint64 maxIndex = _maxIndex();
    // Each pair of consecutive points forms a segment. Where two segments share a row, the later
    // one wins because it is written last.
    for (int i = 0; i + 1 < points->size(); ++i) {
        const double x0 = points->at(i)->key, y0 = points->at(i)->value;
        const double x1 = points->at(i + 1)->key, y1 = points->at(i + 1)->value;
        const qint64 start = qint64(x0);
        // Segments with equal x are skipped, which avoids dividing by zero.
        if (!(x1 > double(start)) || x1 == x0)
            continue;
        // Example: from (0, 0) to (4095, 4095), a = 1 and b = 0, so row 2000 gets 2000.
        const double a = (y1 - y0) / (x1 - x0);
        const double b = y0 - x0 * a;
        // Rows run from the integer part of x0, at least 0, up to but not including x1, and never
        // past the last index.
        for (qint64 row = std::max<qint64>(start, 0); double(row) < x1 && row <= maxIndex; ++row)
            model()->setData(model()->index(int(row), 0), ZrCLUTModel::rounded(a * double(row) + b),
                             Qt::EditRole);
    }
    // The segments stop short of the last point: its row takes the point's own value.
    if (maxIndex >= 0 && points->size() > 0) {
        const auto last = points->constEnd() - 1;
        // If the last point lies before the final index, the rows after it keep their earlier
        // values.
        if (last->key == double(maxIndex))
            model()->setData(model()->index(int(maxIndex), 0), ZrCLUTModel::rounded(last->value),
                             Qt::EditRole);
    }
    // The whole table is reported, including rows no segment touched.
    _reportRows(0, maxIndex);
}

void ZrCLUTView::_removeSelectedKneePoint()
{
    const int index = _selectedKneeIndex();
    // End points, judged by key, are never removed.
    if (index < 0 || _isEndPoint(index))
        return;
    // The selected point itself: another point may share its x.
    QVector<QCPGraphData> remaining;
    const QSharedPointer<QCPGraphDataContainer> points = kneeGraph->data();
    for (int i = 0; i < points->size(); ++i)
        if (i != index)
            remaining.append(*points->at(i));
    // The remaining points are still in key order, so set() skips sorting.
    points->set(remaining, true);
    // The selection is cleared because its index would no longer name the same point.
    kneeGraph->setSelection(QCPDataSelection());
    _updateModelData();
    _replot();
}

void ZrCLUTView::_onContextMenuRequested(const QPoint &pos)
{
    if (mode != 1 || !plot->axisRect()->rect().contains(pos))
        return;
    _createContextMenu(pos);
}

void ZrCLUTView::_createContextMenu(const QPoint &pos)
{
    // The menu deletes itself when it closes, so each request builds a fresh one.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Add Point..."), this, &ZrCLUTView::_onActionAddPoint);
    QAction *remove = menu->addAction(QStringLiteral("Remove Selected Point"), this,
                                      &ZrCLUTView::_onActionRemovePoint);
    // Remove is disabled when nothing is selected, and it still refuses end points when chosen.
    remove->setEnabled(_selectedKneeIndex() >= 0);
    menu->popup(plot->mapToGlobal(pos));
}

void ZrCLUTView::_onActionAddPoint()
{
    if (!model())
        return;
    // The dialog limits x to the last index and y to the maximum truncated to an integer.
    ZrCAddPointDlg dialog(int(_maxIndex()), ZrCLUTModel::truncated(_maxValue()), nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QPoint point = dialog.getValue();
    // The chosen point goes through _addPoint, including its duplicate check, just like a
    // Control-click.
    _addPoint(point.x(), point.y());
}

void ZrCLUTView::_onActionRemovePoint() { _removeSelectedKneePoint(); }

void ZrCLUTView::_onXAxisRangeChanged(const QCPRange &range)
{
    // The x limits are -500..5000 unless the last index goes past 5000.
    ZrCUtilCustomPlot::LimitAxisRange(plot->xAxis, range,
                                      axisLimits(-500, 5000, double(_maxIndex())));
}

void ZrCLUTView::_onYAxisRangeChanged(const QCPRange &range)
{
    // The y limits are -100..300 unless the maximum goes past 300. Example: a maximum of 4095
    // gives -409.5..4504.5.
    ZrCUtilCustomPlot::LimitAxisRange(plot->yAxis, range, axisLimits(-100, 300, _maxValue()));
}

void ZrCLUTView::invert()
{
    if (mode != 0 || !model())
        return;
    // The model inverts every entry in one call, and this role ignores the index and value.
    model()->setData(QModelIndex(), 0, ZrCLUTModel::LUTInvertRole);
    // For an empty table, rowCount - 1 is -1, which _reportRows ignores.
    _reportRows(0, model()->rowCount() - 1);
}

void ZrCLUTView::applyGamma(double gamma)
{
    if (mode != 0 || !model())
        return;
    const qint64 n = model()->rowCount();
    const qint64 max = ZrCLUTModel::truncated(_maxValue());
    for (qint64 i = 0; i < n; ++i) {
        // Input level of row i on a scale of 0 to max, never above max.
        const qint64 x = max > 0 ? i * (max + 1) / n : 0;
        // A max of zero or less gives an all-zero table. Values go into the model as unrounded
        // doubles.
        const double value = max > 0 ? std::pow(double(x) / double(max), gamma) * double(max) : 0.0;
        model()->setData(model()->index(int(i), 0), value, Qt::EditRole);
    }
    _reportRows(0, n - 1);
}
