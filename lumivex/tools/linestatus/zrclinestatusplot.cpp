/*
 * Draws eight step traces of line states against elapsed seconds, one graph per trace, each trace
 * keeping its off and on levels in its own band of the y axis. updateLineStatus appends a point,
 * slides the x axis so the newest time sits at the right edge, and asks _scheduleReplot for a
 * redraw. A single-shot timer batches those requests into at most one redraw per ReplotIntervalMs.
 * Mouse moves, and redraws under a resting cursor, run the hover hit test, which emits the trace
 * label, state and time for ZrCLineStatusBar to show.
 */
#include "linestatus/zrclinestatusplot.h"

#include <QCursor>
#include <QDateTime>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

constexpr unsigned int LineCount = 8;

QFont axisLabelFont() { return QFont(QStringLiteral("sans"), 12, 700); }

} // namespace

ZrCLineStatusPlot::ZrCLineStatusPlot(QWidget *parent) : QCustomPlot(parent)
{
    _timeBase.start();
    _setupPlotStyle();
    // Single-shot: each redraw is requested anew by _scheduleReplot, so an idle plot costs no
    // timer ticks.
    _replotTimer.setSingleShot(true);
    _replotTimer.setTimerType(Qt::PreciseTimer);
    connect(&_replotTimer, &QTimer::timeout, this, &ZrCLineStatusPlot::_onReplotDue);
    // Every redraw, whatever its cause, restarts the throttle window.
    connect(this, &QCustomPlot::afterReplot, this, [this] { _lastReplotAt = _now(); });
    // Refits the tick count before each redraw, so a resize is covered too.
    connect(this, &QCustomPlot::beforeReplot, this, &ZrCLineStatusPlot::_fitTimeTicks);
}

void ZrCLineStatusPlot::_setupPlotStyle()
{
    setBackground(QBrush(Qt::black));
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    axisRect()->setRangeZoomFactor(double(0.1f));

    const QPen basePen(Qt::white, 1);
    xAxis->setVisible(true);
    xAxis->setBasePen(basePen);
    xAxis->setTickPen(QPen(Qt::green));
    xAxis->setTickLength(3, 5);
    xAxis->setSubTicks(true);
    xAxis->setSubTickPen(QPen(Qt::green));
    xAxis->setSubTickLength(2, 2);
    xAxis->setTickLabelColor(Qt::green);
    xAxis->setLabel(QStringLiteral("Elapsed Time"));
    xAxis->setLabelColor(Qt::white);
    xAxis->setLabelFont(axisLabelFont());
    QSharedPointer<QCPAxisTickerTime> timeTicker(new QCPAxisTickerTime);
    timeTicker->setTimeFormat(QStringLiteral("%h:%m:%s.%z"));
    timeTicker->setTickCount(6);
    xAxis->setTicker(timeTicker);
    // Starts with a 60 s window ending at time 0; updateLineStatus keeps this span and slides it
    // along.
    xAxis->setRange(-60, 0);

    yAxis->setVisible(true);
    yAxis->setBasePen(basePen);
    yAxis->setTickPen(QPen(Qt::green));
    yAxis->setTickLength(0, 5);
    yAxis->setSubTicks(false);
    yAxis->grid()->setVisible(true);
    yAxis->setTickLabelColor(Qt::white);
    QFont tickFont;
    tickFont.setPointSize(10);
    yAxis->setTickLabelFont(tickFont);
    yAxis->setLabel(QStringLiteral("Line Status"));
    yAxis->setLabelColor(Qt::white);
    yAxis->setLabelFont(axisLabelFont());
    QSharedPointer<QCPAxisTickerText> textTicker(new QCPAxisTickerText);
    // Each trace gets a tick at its off level; updateLineLabel later sets that tick's text to the
    // trace's name.
    for (unsigned int line = 0; line < LineCount; ++line) {
        double key = 0;
        _getLineKey(line, key);
        textTicker->addTick(key, QString());
    }
    yAxis->setTicker(textTicker);
    // The range 0 to 42 holds the highest band, since trace 7 sits at 37 when off and 41 when on.
    yAxis->setRange(0, 42);

    for (QCPAxis *frame : {xAxis2, yAxis2}) {
        frame->setVisible(true);
        frame->setBasePen(basePen);
        frame->setTicks(false);
        frame->setTickLabels(false);
    }

    for (unsigned int line = 0; line < LineCount; ++line) {
        QCPGraph *trace = addGraph();
        trace->setPen(QPen(Qt::green));
        trace->setLineStyle(QCPGraph::lsStepLeft);
    }
}

void ZrCLineStatusPlot::_fitTimeTicks()
{
    // Six time stamps where they fit side by side, fewer on a narrow plot, so that the
    // stamps never run into each other.
    const int stampWidth =
        QFontMetrics(xAxis->tickLabelFont()).horizontalAdvance(QStringLiteral("-00:00:00.000"))
        + 16;
    // For example, a 450 pixel axis with 100 pixel stamps fits 4. Below 200 pixels the count stays
    // at 2, and qMax keeps a zero width from dividing by zero.
    const int fitting = qBound(2, axisRect()->width() / qMax(1, stampWidth), 6);
    xAxis->ticker()->setTickCount(fitting);
}

bool ZrCLineStatusPlot::_getLineKey(unsigned int line, double &key) const
{
    if (line >= LineCount)
        return false;
    // Bands are 5 apart, with the off level at 5*line+2 and the on level 4 higher. Trace 0 uses 2
    // and 6 and trace 1 uses 7 and 11, so traces never overlap.
    key = 5.0 * line + 2.0;
    return true;
}

void ZrCLineStatusPlot::setClock(Clock clock)
{
    _clock = std::move(clock);
    // A new clock makes the previous redraw time meaningless; the large negative value makes the
    // next wait negative without overflowing the subtraction.
    _lastReplotAt = std::numeric_limits<qint64>::min() / 2;
}

qint64 ZrCLineStatusPlot::_now() const { return _clock ? _clock() : _timeBase.elapsed(); }

bool ZrCLineStatusPlot::updateLineStatus(unsigned int line, bool on)
{
    // Time 0 is the first point after construction or reset, not the moment the plot was built.
    if (_firstPointPending) {
        _clockStart = _now();
        _firstPointPending = false;
    }
    double level = 0;
    if (!_getLineKey(line, level))
        return false;
    if (on)
        level += 4.0;
    const double time = double(_now() - _clockStart) / 1000.0;

    // A level that the two newest points already hold only moves the newest point on:
    // the trace draws the same, and a steady line costs no memory.
    QCPGraphDataContainer &points = *graph(int(line))->data();
    const int count = points.size();
    // For example, points (1.0, 2) and (1.5, 2) followed by an off state at 2.0 become (1.0, 2)
    // and (2.0, 2); a change to 6 adds a point instead.
    if (count >= 2 && (points.end() - 1)->value == level && (points.end() - 2)->value == level) {
        (points.end() - 1)->key = time;
    } else {
        points.add(QCPGraphData(time, level));
        // The count is taken before the add, so the oldest point goes once the trace would exceed
        // MaxPointsPerLine.
        if (count + 1 > MaxPointsPerLine)
            points.remove(points.constBegin()->key);
    }

    // Keeps the current span, so a zoomed window still follows the newest point.
    xAxis->setRange(time, xAxis->range().size(), Qt::AlignRight);
    _scheduleReplot();
    return true;
}

void ZrCLineStatusPlot::_scheduleReplot()
{
    // For example, a last redraw at 100 ms and a current time of 112 ms give a wait of 8 ms. At
    // 125 ms the wait is negative and the redraw is due at once.
    const qint64 wait = _lastReplotAt + ReplotIntervalMs - _now();
    if (wait <= 0)
        _replotTimer.start(0);
    else if (!_replotTimer.isActive())
        _replotTimer.start(int(wait));
}

void ZrCLineStatusPlot::_onReplotDue()
{
    // Checked again because a redraw from elsewhere may have moved _lastReplotAt since the timer
    // was set.
    const qint64 wait = _lastReplotAt + ReplotIntervalMs - _now();
    if (wait > 0) {
        _replotTimer.start(int(wait));
        return;
    }
    replot(rpRefreshHint);
    // The read-out follows the data under a resting cursor.
    if (underMouse()) {
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        if (rect().contains(cursor))
            _reportLineStatus(cursor.x(), cursor.y());
    }
}

void ZrCLineStatusPlot::_reportLineStatus(int x, int y)
{
    const double key = xAxis->pixelToCoord(x);
    const double value = yAxis->pixelToCoord(y);
    // Also false for NaN, and keeps the read-out off the negative times before the first point.
    if (!(key >= 0))
        return;
    // Truncation maps the cursor to an integer level, which matches only a trace whose point in
    // force has that exact level.
    const int level = int(value);
    const qint64 milliseconds = qint64(key * 1000);
    const auto ticker = yAxis->ticker().dynamicCast<QCPAxisTickerText>();
    for (unsigned int line = 0; line < LineCount; ++line) {
        const QSharedPointer<QCPGraphDataContainer> points = graph(int(line))->data();
        if (points->isEmpty())
            continue;
        // Finds the point in force at the hovered time, which holds the level the step trace draws
        // there.
        const QCPGraphDataContainer::const_iterator inForce = points->findBegin(key, true);
        if (int(inForce->value) != level)
            continue;
        double offLevel = 0;
        _getLineKey(line, offLevel);
        if (!ticker || !ticker->ticks().contains(offLevel))
            continue;
        QString state;
        if (level == int(offLevel))
            state = QStringLiteral("OFF");
        else if (level == int(offLevel) + 4)
            state = QStringLiteral("ON");
        // The elapsed time is formatted as a UTC clock time counted from epoch zero; for example,
        // 75.5 s shows as 00:01:15.500.
        const QString timeStamp = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)
                                      .toString(QStringLiteral("hh:mm:ss.zzz"));
        emit lineHovered(ticker->ticks().value(offLevel), state, timeStamp);
    }
}

void ZrCLineStatusPlot::setLineVisible(unsigned int line, bool visible)
{
    if (line >= LineCount)
        return;
    // Clearing the data means a re-shown trace starts from its next point instead of drawing
    // across the hidden period.
    graph(int(line))->data()->clear();
    graph(int(line))->setVisible(visible);
    replot(rpRefreshHint);
}

bool ZrCLineStatusPlot::updateLineLabel(unsigned int line, const QString &label)
{
    double key = 0;
    if (!_getLineKey(line, key))
        return false;
    const auto ticker = yAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (!ticker || !ticker->ticks().contains(key))
        return false;
    // ticks() returns the ticker's map by reference, so this changes the axis text in place.
    ticker->ticks()[key] = label;
    graph(int(line))->data()->clear();
    replot(rpRefreshHint);
    return true;
}

void ZrCLineStatusPlot::reset()
{
    _firstPointPending = true;
    for (unsigned int line = 0; line < LineCount; ++line)
        graph(int(line))->data()->clear();
    // Keeps the current span but puts its right edge back at 0.
    xAxis->setRange(-xAxis->range().size(), 0);
    // Restores dragging, which enableDrag(false) may have removed.
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    replot(rpRefreshHint);
}

void ZrCLineStatusPlot::enableDrag(bool enable)
{
    setInteractions(enable ? QCP::iRangeDrag | QCP::iRangeZoom
                           : QCP::Interactions(QCP::iRangeZoom));
}

void ZrCLineStatusPlot::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    // Rounds the sub-pixel position to the nearest pixel for the hit test.
    _reportLineStatus(int(std::lround(position.x())), int(std::lround(position.y())));
    QCustomPlot::mouseMoveEvent(event);
}

void ZrCLineStatusPlot::wheelEvent(QWheelEvent *event)
{
    // Zoom stops at a span of 0.06 s inwards and 60 s outwards.
    const double span = std::round(xAxis->range().upper - xAxis->range().lower);
    const int delta = event->angleDelta().y();
    // A positive delta zooms in. Steps past either limit are swallowed here, so the base class
    // never applies them.
    if ((span <= double(0.6f) && delta > 0) || (span >= 60 && delta < 0)) {
        event->accept();
        return;
    }
    QCustomPlot::wheelEvent(event);
}

// ---------------------------------------------------------------- read-out bar ----

ZrCLineStatusBar::ZrCLineStatusBar(QWidget *parent)
    : QStatusBar(parent), _timeLabel(QStringLiteral("Time: ")),
      _statusLabel(QStringLiteral("Status: ")), _lineLabel(QStringLiteral("Line: "))
{
    setLayoutDirection(Qt::RightToLeft);
    setSizeGripEnabled(false);
    const struct {
        QLabel *label;
        int width;
    } labels[] = {{&_statusLabel, 120}, {&_timeLabel, 200}, {&_lineLabel, 180}};
    for (const auto &entry : labels) {
        entry.label->setFixedHeight(20);
        // Fixed widths stop the bar from reflowing as the texts change length.
        entry.label->setFixedWidth(entry.width);
        entry.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        addPermanentWidget(entry.label);
    }
}

void ZrCLineStatusBar::Update(const QString &lineId, const QString &state, const QString &timeStamp)
{
    _lineLabel.setText(QStringLiteral("Line: ") + lineId);
    _timeLabel.setText(QStringLiteral("Time: ") + timeStamp);
    _statusLabel.setText(QStringLiteral("Status: ") + state);
}
