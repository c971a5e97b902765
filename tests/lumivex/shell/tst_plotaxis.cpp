// Keeping a plot axis inside its limits.

#include "testsupport.h"
#include "zrcutilcustomplot.h"

#include <qcustomplot.h>

class TestPlotAxis : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the range asked for and the range the axis must hold afterwards, with limits
    // 0 to 100 and the axis starting at 3 to 7. A range that crosses one limit is shifted back and
    // keeps its width: -10 to 40 is 50 wide, so it becomes 0 to 50. A range wider than the limits
    // is cut to 0 to 100. A range already inside leaves the axis at 3 to 7.
    void limit_data()
    {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("expectedLower");
        QTest::addColumn<double>("expectedUpper");
        QTest::newRow("below") << -10.0 << 40.0 << 0.0 << 50.0;
        QTest::newRow("above") << 70.0 << 120.0 << 50.0 << 100.0;
        QTest::newRow("wider") << -20.0 << 130.0 << 0.0 << 100.0;
        QTest::newRow("wider above") << 5.0 << 130.0 << 0.0 << 100.0;
        QTest::newRow("inside untouched") << 10.0 << 90.0 << 3.0 << 7.0;
        QTest::newRow("limits width, below") << -0.3 << 99.7 << 0.0 << 100.0;
        QTest::newRow("limits width, above") << 0.1 << 100.1 << 0.0 << 100.0;
    }

    void limit()
    {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, expectedLower);
        QFETCH(double, expectedUpper);
        QCustomPlot plot;
        QCPAxis *axis = plot.xAxis;
        axis->setRange(3.0, 7.0);
        QSignalSpy changed(axis, SIGNAL(rangeChanged(QCPRange)));
        ZrCUtilCustomPlot::LimitAxisRange(axis, QCPRange(lower, upper), QCPRange(0.0, 100.0));
        QCOMPARE(axis->range().lower, expectedLower);
        QCOMPARE(axis->range().upper, expectedUpper);
        // The spy must record no rangeChanged signal, even in the rows where the range does
        // change.
        QCOMPARE(changed.size(), 0);
    }
};

LUMIVEX_TEST_MAIN(TestPlotAxis)
#include "tst_plotaxis.moc"
