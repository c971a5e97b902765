/*
 * Draws each strobe as a step waveform in its own horizontal lane. addStrobe creates a graph and a
 * _ZrCStrobeData record, kept in _records and linked through the graph's "Data" property. The
 * setters change the record, and _updateGraph rebuilds the points from it. The first point's value
 * holds the lane base, which a mouse drag moves. Horizontal pan and zoom are passed to
 * LimitAxisRange with the span 0 to _timeLimit. Hovering reports whether a waveform is at its base
 * ("Off") or its raised level ("On").
 */
#include "strobe/zrcstrobecontrolplot.h"

#include "zrcutilcustomplot.h"

#include <QMouseEvent>

#include <cmath>

namespace {

// addStrobe refuses any graph beyond five.
constexpr int MaxGraphs = 5;
// Lanes: the k-th waveform (k = 1 to 5) rests at 41 - 8k, pulses 4 higher.
constexpr double LaneTop = 41;
// Lanes come from LaneTop: k = 1 rests at 33 with a pulse at 37, and k = 5 rests at 1 with a pulse
// at 5, all within the y range 0–48.
constexpr double LaneStep = 8;
constexpr double PulseHeight = 4;
// A dragged base stays within 1–34, so even the raised level (at most 38) stays inside the y
// range.
constexpr double DragLowest = 1;
constexpr double DragHighest = 34;
// The first edge sits just after 0, so that the base at 0 stays readable.
const double Edge = double(0.001f);

QPen framePen() { return QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin); }

QCP::Interactions allInteractions()
{
    return QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectLegend;
}

} // namespace

ZrCStrobeControlPlot::ZrCStrobeControlPlot(QWidget *parent) : QCustomPlot(parent)
{
    _setupPlotStyle();
}

void ZrCStrobeControlPlot::_setupPlotStyle()
{
    setBackground(QBrush(Qt::black));
    setInteractions(allInteractions());

    yAxis->grid()->setVisible(false);
    yAxis->setBasePen(framePen());
    yAxis->setTicks(false);
    yAxis->setTickLabels(false);
    yAxis->setRange(0, 48);

    xAxis->setBasePen(framePen());
    xAxis->setTickPen(QPen(Qt::white));
    xAxis->setTickLength(3, 5);
    xAxis->setSubTickPen(QPen(Qt::white));
    xAxis->setSubTicks(true);
    xAxis->setSubTickLength(2, 2);
    xAxis->setTickLabelColor(Qt::white);
    xAxis->setLabel(QStringLiteral("Time (us)"));
    xAxis->setLabelColor(Qt::white);
    xAxis->setLabelFont(QFont(QStringLiteral("sans"), 10, 700));
    xAxis->setRange(0, 100);
    xAxis->ticker()->setTickCount(10);

    for (QCPAxis *frame : {xAxis2, yAxis2}) {
        frame->setVisible(true);
        frame->setBasePen(framePen());
        frame->setTicks(false);
        frame->setTickLabels(false);
    }
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);

    QFont legendFont = font();
    legendFont.setPointSize(9);
    legend->setFont(legendFont);
    QFont selectedFont = legendFont;
    selectedFont.setWeight(QFont::Weight(700));
    legend->setSelectedFont(selectedFont);
    legend->setBrush(QBrush(Qt::black));
    legend->setTextColor(Qt::white);
    legend->setBorderPen(QPen(Qt::white));
    legend->setSelectedTextColor(Qt::yellow);
    legend->setSelectedIconBorderPen(QPen(Qt::yellow));
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    legend->setVisible(true);
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignHCenter);

    connect(xAxis, SIGNAL(rangeChanged(QCPRange)), this, SLOT(_onXAxisRangeChanged(QCPRange)));
}

// The first graph whose name matches without regard to case, or null.
QCPGraph *ZrCStrobeControlPlot::_findGraph(const QString &name) const
{
    for (int i = 0; i < graphCount(); ++i)
        if (graph(i)->name().compare(name, Qt::CaseInsensitive) == 0)
            return graph(i);
    return nullptr;
}

// The record pointer stored by addStrobe; _records owns it.
_ZrCStrobeData *ZrCStrobeControlPlot::_dataOf(QCPGraph *graph)
{
    return graph ? graph->property("Data").value<PZrCStrobeData>() : nullptr;
}

// A name that is already used (ignoring case) or a sixth graph is refused.
bool ZrCStrobeControlPlot::addStrobe(const QString &name)
{
    if (_findGraph(name) || graphCount() >= MaxGraphs)
        return false;
    QCPGraph *strobe = addGraph();
    if (!strobe)
        return false;
    // Counted after addGraph, so the first waveform gets k = 1 and rests at 33.
    const int k = graphCount();
    strobe->setPen(QPen(QBrush(Qt::green), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    strobe->setLineStyle(QCPGraph::lsStepLeft);
    strobe->setName(name);
    _records.push_back(std::make_unique<_ZrCStrobeData>());
    _ZrCStrobeData *record = _records.back().get();
    record->name = name;
    strobe->setProperty("Data", QVariant::fromValue<PZrCStrobeData>(record));
    // This single point sets the lane base; _updateGraph reads it back from the first point.
    strobe->data()->add(QCPGraphData(0, LaneTop - LaneStep * k));
    replot(rpRefreshHint);
    return true;
}

void ZrCStrobeControlPlot::setDisplayRange(double lower, double upper)
{
    xAxis->setRange(lower, upper);
    replot(rpRefreshHint);
}

// _timeLimit only grows: lowering a maximum never narrows the span the axis may be panned over.
// For example, maxDuration 1000 and maxDelay 500 raise it to at least 1500.
void ZrCStrobeControlPlot::_setCycle(const QString &name, double _ZrCStrobeData::*bound,
                                     double value)
{
    QCPGraph *strobe = _findGraph(name);
    _ZrCStrobeData *record = _dataOf(strobe);
    if (!record)
        return;
    record->*bound = value;
    _timeLimit = qMax(_timeLimit, record->maxDuration + record->maxDelay);
    _updateGraph(strobe);
}

// A value above the stored maximum is ignored, not clamped, so the maximum has to be set first.
void ZrCStrobeControlPlot::_setPulse(const QString &name, double _ZrCStrobeData::*field,
                                     double _ZrCStrobeData::*bound, double value)
{
    QCPGraph *strobe = _findGraph(name);
    _ZrCStrobeData *record = _dataOf(strobe);
    if (!record || value > record->*bound)
        return;
    record->*field = value;
    _updateGraph(strobe);
}

void ZrCStrobeControlPlot::setMaxDuration(const QString &name, double value)
{
    _setCycle(name, &_ZrCStrobeData::maxDuration, value);
}

void ZrCStrobeControlPlot::setMaxDelay(const QString &name, double value)
{
    _setCycle(name, &_ZrCStrobeData::maxDelay, value);
}

void ZrCStrobeControlPlot::setStrobeDelay(const QString &name, double value)
{
    _setPulse(name, &_ZrCStrobeData::delay, &_ZrCStrobeData::maxDelay, value);
}

void ZrCStrobeControlPlot::setStrobeDuration(const QString &name, double value)
{
    _setPulse(name, &_ZrCStrobeData::duration, &_ZrCStrobeData::maxDuration, value);
}

void ZrCStrobeControlPlot::setStrobePolarity(const QString &name, bool positive)
{
    QCPGraph *strobe = _findGraph(name);
    _ZrCStrobeData *record = _dataOf(strobe);
    if (!record)
        return;
    record->inverted = !positive;
    _updateGraph(strobe);
}

// Unknown names are ignored; only the pen of the named graph changes.
void ZrCStrobeControlPlot::_changePen(const QString &name,
                                      const std::function<void(QPen &)> &change)
{
    QCPGraph *strobe = _findGraph(name);
    if (!_dataOf(strobe))
        return;
    QPen pen = strobe->pen();
    change(pen);
    strobe->setPen(pen);
    replot(rpRefreshHint);
}

void ZrCStrobeControlPlot::setStrobeColor(const QString &name, const QColor &colour)
{
    _changePen(name, [&colour](QPen &pen) { pen.setColor(colour); });
}

void ZrCStrobeControlPlot::setStrobePenStyle(const QString &name, Qt::PenStyle style)
{
    _changePen(name, [style](QPen &pen) { pen.setStyle(style); });
}

// With base 33, delay 10, duration 20, maxDelay 50 and maxDuration 100 (positive), the points are
// (0,33), (0.001,33), (10.001,33), (10.001,37), (30.001,33) and (150,33). With lsStepLeft, each
// level holds until the next point. Inverted swaps rest and pulse around the same base.
void ZrCStrobeControlPlot::_updateGraph(QCPGraph *graph)
{
    const _ZrCStrobeData *record = _dataOf(graph);
    QCPGraphDataContainer &points = *graph->data();
    if (!record || points.isEmpty())
        return;
    const double base = points.constBegin()->value;
    const double rest = record->inverted ? base + PulseHeight : base;
    const double pulse = record->inverted ? base : base + PulseHeight;
    points.clear();
    points.add(QCPGraphData(0, base));
    points.add(QCPGraphData(Edge, rest));
    // With no delay, the pulse starts right at Edge; with no duration, no pulse point is added.
    if (record->delay > 0)
        points.add(QCPGraphData(record->delay + Edge, rest));
    if (record->duration > 0) {
        points.add(QCPGraphData(record->delay + Edge, pulse));
        points.add(QCPGraphData(record->delay + record->duration + Edge, rest));
    }
    points.add(QCPGraphData(record->maxDelay + record->maxDuration, rest));
    replot(rpRefreshHint);
}

// The sender is used when it is an axis; otherwise xAxis is used.
void ZrCStrobeControlPlot::_onXAxisRangeChanged(const QCPRange &range)
{
    QCPAxis *axis = qobject_cast<QCPAxis *>(sender());
    ZrCUtilCustomPlot::LimitAxisRange(axis ? axis : xAxis, range, QCPRange(0, _timeLimit));
}

// Range drag is dropped only while a waveform is selected, so the mouse moves that waveform rather
// than the axis.
void ZrCStrobeControlPlot::mousePressEvent(QMouseEvent *event)
{
    if (!selectedGraphs().isEmpty()) {
        _drag = true;
        // The axis stays put while a waveform is dragged.
        setInteractions(QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectLegend);
    }
    QCustomPlot::mousePressEvent(event);
}

// Interactions are restored only when a waveform is still selected; _drag stays true otherwise.
void ZrCStrobeControlPlot::mouseReleaseEvent(QMouseEvent *event)
{
    if (!selectedGraphs().isEmpty()) {
        _drag = false;
        setInteractions(allInteractions());
    }
    QCustomPlot::mouseReleaseEvent(event);
}

// While dragging, each selected waveform is reduced to one point at the cursor's bounded height
// and rebuilt there. A cursor at y 40 gives base 34.
void ZrCStrobeControlPlot::mouseMoveEvent(QMouseEvent *event)
{
    const int x = int(std::lround(event->position().x()));
    const int y = int(std::lround(event->position().y()));
    if (!_drag) {
        _reportLineStatus(x, y);
    } else {
        const double base = qBound(DragLowest, yAxis->pixelToCoord(y), DragHighest);
        for (QCPGraph *strobe : selectedGraphs()) {
            strobe->data()->clear();
            strobe->data()->add(QCPGraphData(0, base));
            _updateGraph(strobe);
        }
    }
    QCustomPlot::mouseMoveEvent(event);
}

// Times at or below -1, and a NaN time, are ignored. The time is truncated to whole microseconds
// and the cursor height to an integer level.
void ZrCStrobeControlPlot::_reportLineStatus(int cursorX, int cursorY)
{
    const double time = xAxis->pixelToCoord(cursorX);
    if (!(time > -1) || graphCount() == 0)
        return;
    const qint64 t = qint64(time);
    const int level = int(yAxis->pixelToCoord(cursorY));
    const QString timeStamp = QString::number(t) + QStringLiteral(" us");
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph *strobe = graph(i);
        const QSharedPointer<QCPGraphDataContainer> points = strobe->data();
        if (points->isEmpty())
            continue;
        // With expandedRange true, findBegin may return the point just before t, whose level a
        // left step holds at t. The end iterator is stepped back to the last point.
        QCPGraphDataContainer::const_iterator at = points->findBegin(double(t), true);
        if (at == points->constEnd())
            --at;
        if (int(at->value) != level)
            continue;
        // The state comes from the level alone: the raised level reports "On" even when it is the
        // resting level of an inverted waveform.
        const int base = int(points->constBegin()->value);
        if (base == level)
            emit lineHovered(strobe->name(), QStringLiteral("Off"), timeStamp);
        else if (base + int(PulseHeight) == level)
            emit lineHovered(strobe->name(), QStringLiteral("On"), timeStamp);
    }
}
