#pragma once
// The look-up table as a curve (entry index on x, value on y), edited with the mouse
// by hand (mode 0: Control-click sets one entry, Shift-drag draws a run) or through
// knee points that the table follows by linear interpolation (mode 1). An item view,
// so that it binds to a ZrCLUTModel and hears its change reports; it shows no items.

#include <QAbstractItemView>
#include <QPoint>

class QCustomPlot;
class QCPGraph;
class QCPRange;
class QCPTextElement;
class QKeyEvent;
class QMouseEvent;

class ZrCLUTView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit ZrCLUTView(QWidget *parent = nullptr);

    // Binds the model and builds the curve with the knee end points, in mode 0. A
    // null model unbinds and empties the curve.
    void setModel(QAbstractItemModel *model) override;
    // 0 manual, 1 knee.
    void switchMode(int mode);
    int currentMode() const { return mode; }
    // Manual mode only.
    void invert();
    void applyGamma(double gamma);
    // Appends every row's value.
    void getData(QList<double> &data) const;

    QCustomPlot *customPlot() const { return plot; }
    QCPGraph *lutCurve() const { return lutGraph; }
    QCPGraph *kneeCurve() const { return kneeGraph; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    QRect visualRect(const QModelIndex &) const override { return QRect(); }
    void scrollTo(const QModelIndex &, ScrollHint = EnsureVisible) override {}
    QModelIndex indexAt(const QPoint &) const override { return QModelIndex(); }

public slots:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private slots:
    void _plotMousePressEvent(QMouseEvent *event, bool &delegate);
    void _plotMouseReleaseEvent(QMouseEvent *event, bool &delegate);
    void _plotMouseMoveEvent(QMouseEvent *event, bool &delegate);
    void _plotKeyPressEvent(QKeyEvent *event, bool &delegate);
    void _plotKeyReleaseEvent(QKeyEvent *event, bool &delegate);
    void _onContextMenuRequested(const QPoint &pos);
    bool _selectionContained(const QPoint &pos, double &selectedKey) const;
    void _createContextMenu(const QPoint &pos);
    void _onActionAddPoint();
    void _onActionRemovePoint();
    void _onXAxisRangeChanged(const QCPRange &range);
    void _onYAxisRangeChanged(const QCPRange &range);

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return QModelIndex(); }
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return QRegion(); }

private:
    void _setupPlotStyle();
    void _addPoint(int x, int y);
    void _updateModelData();
    void _removeSelectedKneePoint();
    // Data index of the selected knee point, -1 when none is selected.
    int _selectedKneeIndex() const;
    bool _isEndPoint(int index) const;
    qint64 _maxIndex() const;
    double _maxValue() const;
    // Reports rows first to last of the model as changed.
    void _reportRows(qint64 first, qint64 last);
    void _replot();

    QCustomPlot *plot;
    int mode = -1;
    QCPGraph *lutGraph;
    QCPGraph *kneeGraph;
    bool drawing = false;
    bool dragging = false;
    double dragKey = 0;
    QPoint lastDrawPos;
    QCPTextElement *title;
    QPoint menuPos;
};
