#pragma once
// Keeps the visible range of a plot axis inside fixed limits.

class QCPAxis;
class QCPRange;

class ZrCUtilCustomPlot
{
public:
    ZrCUtilCustomPlot() = delete;

    // Shifts `newRange` back inside `limits` keeping its width (a range wider than
    // the limits becomes the limits) and sets it on `axis` without emitting a
    // range change. A range already inside leaves the axis untouched.
    static void LimitAxisRange(QCPAxis *axis, const QCPRange &newRange, const QCPRange &limits);
};
