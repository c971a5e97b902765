#pragma once
// The strobe controller's timing diagram: the exposure pulse and one pulse per strobe
// channel, each a step waveform in a lane of its own on one time axis in microseconds.

#include <qcustomplot.h>

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The timing of one waveform, reached through its graph's property "Data".
typedef struct _ZrCStrobeData {
    QString name;
    double maxDuration = 0;
    double maxDelay = 0;
    double delay = 0;
    double duration = 0;
    bool inverted = false; // negative polarity: the line rests high and pulses low
} ZrCStrobeData;

typedef _ZrCStrobeData *PZrCStrobeData;
Q_DECLARE_METATYPE(PZrCStrobeData)

class ZrCStrobeControlPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit ZrCStrobeControlPlot(QWidget *parent = nullptr);

    // Creates the waveform `name` in the next lane; false for a name in use (letter case
    // aside) or a sixth waveform.
    bool addStrobe(const QString &name);
    void setDisplayRange(double lower, double upper);
    // Every call below addresses its waveform by name, letter case aside, and does nothing
    // for a name without one.
    void setMaxDuration(const QString &name, double value);
    void setMaxDelay(const QString &name, double value);
    // Values above their maximum are ignored.
    void setStrobeDelay(const QString &name, double value);
    void setStrobeDuration(const QString &name, double value);
    void setStrobePolarity(const QString &name, bool positive);
    void setStrobeColor(const QString &name, const QColor &colour);
    void setStrobePenStyle(const QString &name, Qt::PenStyle style);

signals:
    void lineHovered(const QString &lineId, const QString &state, const QString &timeStamp);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

public slots:
    void _onXAxisRangeChanged(const QCPRange &range);
    // The hover read-out at a position in widget pixels.
    void _reportLineStatus(int cursorX, int cursorY);

private:
    void _setupPlotStyle();
    QCPGraph *_findGraph(const QString &name) const;
    static _ZrCStrobeData *_dataOf(QCPGraph *graph);
    void _updateGraph(QCPGraph *graph);
    void _setCycle(const QString &name, double _ZrCStrobeData::*bound, double value);
    void _setPulse(const QString &name, double _ZrCStrobeData::*field,
                   double _ZrCStrobeData::*bound, double value);
    void _changePen(const QString &name, const std::function<void(QPen &)> &change);

    double _timeLimit = 0;
    bool _drag = false;
    // The records of the graphs, which live as long as the plot.
    std::vector<std::unique_ptr<_ZrCStrobeData>> _records;
};
