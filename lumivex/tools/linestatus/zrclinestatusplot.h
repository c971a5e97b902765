#pragma once
// The line status monitor's display: up to eight line states as step traces over
// elapsed time, with a scrolling time axis and a read-out of the line under the mouse;
// and the read-out bar that the monitor and the strobe controller show under their plots.

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <functional>
#include <limits>

class ZrCLineStatusPlot : public QCustomPlot
{
    Q_OBJECT

public:
    // A trace keeps at most this many points, the oldest dropped first.
    static constexpr int MaxPointsPerLine = 1000000;
    // Redraws come at most this often, and at the latest this long after a point.
    static constexpr int ReplotIntervalMs = 20;

    explicit ZrCLineStatusPlot(QWidget *parent = nullptr);

    // Adds the state of trace `line` (0 to 7) at the current elapsed time.
    bool updateLineStatus(unsigned int line, bool on);
    void setLineVisible(unsigned int line, bool visible);
    // The trace's name on the left axis; empties the trace.
    bool updateLineLabel(unsigned int line, const QString &label);
    // Empties every trace; the time base restarts with the next point.
    void reset();
    // Range dragging and wheel zoom when true, wheel zoom only when false.
    void enableDrag(bool enable);

    // Milliseconds of a monotonic clock; the time base is the elapsed timer unless set.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

    // The hover hit test at a position in widget pixels.
    void _reportLineStatus(int x, int y);

signals:
    void lineHovered(const QString &lineId, const QString &state, const QString &timeStamp);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private slots:
    void _onReplotDue();
    void _fitTimeTicks();

private:
    void _setupPlotStyle();
    bool _getLineKey(unsigned int line, double &key) const;
    qint64 _now() const;
    void _scheduleReplot();

    QElapsedTimer _timeBase;
    bool _firstPointPending = true;
    Clock _clock;
    qint64 _clockStart = 0;
    // Throttles the redraws that new points cause.
    QTimer _replotTimer;
    qint64 _lastReplotAt = std::numeric_limits<qint64>::min() / 2;
};

class ZrCLineStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit ZrCLineStatusBar(QWidget *parent = nullptr);

    void Update(const QString &lineId, const QString &state, const QString &timeStamp);

private:
    QLabel _timeLabel;
    QLabel _statusLabel;
    QLabel _lineLabel;
};
