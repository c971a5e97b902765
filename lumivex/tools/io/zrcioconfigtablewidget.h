#pragma once
// The I/O configuration table and its cell widgets: a centred check box for a line's
// inverter, a status light, and the five-column table that holds one line a row.

#include <QTableWidget>
#include <QWidget>

class QCheckBox;
class QLabel;

// One check box in the middle of its cell.
class ZrCCenteredCheckBoxWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZrCCenteredCheckBoxWidget(QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return _checkBox; }

signals:
    void toggled(bool checked);

private:
    QCheckBox *_checkBox;
};

// A red (off) or green (on) light, red at first.
class ZrCIOConfigStatusWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZrCIOConfigStatusWidget(QWidget *parent = nullptr);

    // Loads the other light only when the state changes.
    void setStatus(bool on);
    bool status() const { return _status; }

private:
    void _showLight();

    QLabel *_label;
    bool _status = false;
};

// Columns "Mode", "Line", "Inv", "Source", "Status"; sorting by a header click moves
// the five cells of a line together.
class ZrCIOConfigTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    enum Column { ModeColumn, LineColumn, InvColumn, SourceColumn, StatusColumn, ColumnCount };

    explicit ZrCIOConfigTableWidget(QWidget *parent = nullptr);
};
