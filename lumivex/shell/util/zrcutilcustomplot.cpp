/*
 * Pushes a range that crosses a limit back inside while keeping its width. With limits 0..100,
 * -10..40 becomes 0..50, 80..130 becomes 50..100, and -10..120 becomes 0..100.
 */
#include "zrcutilcustomplot.h"

#include <QSignalBlocker>
#include <qcustomplot.h>

void ZrCUtilCustomPlot::LimitAxisRange(QCPAxis *axis, const QCPRange &newRange,
                                       const QCPRange &limits)
{
    const double width = newRange.upper - newRange.lower;
    // Equal widths snap to the limits exactly, leaving no rounding at the far end.
    const bool limitsWidth = qFuzzyCompare(width, limits.upper - limits.lower);
    QCPRange range;
    if (limits.lower > newRange.lower) {
        range.lower = limits.lower;
        range.upper = limits.lower + width;
        if (range.upper > limits.upper || limitsWidth)
            range.upper = limits.upper;
    } else if (newRange.upper > limits.upper) {
        range.upper = limits.upper;
        range.lower = limits.upper - width;
        if (limits.lower > range.lower || limitsWidth)
            range.lower = limits.lower;
    } else {
        return;
    }
    // Blocks the axis's signals, so a call made from a handler of the axis's own range signal is
    // not re-entered.
    const QSignalBlocker blocker(axis);
    axis->setRange(range);
}
