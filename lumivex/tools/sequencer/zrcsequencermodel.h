#pragma once
// The sequencer sets as a table: one row per set, one column per value. The camera's raw
// values (ticks of the sequencer clock, duty cycles against the PWM period) are shown and
// edited in microseconds, hertz and percent; SequencerRawValueRole gives what to write.

#include "sequencer/zrcsequenceritem.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// Ticks per second of the sequencer clock.
constexpr qint64 SEQUENCER_CLOCK_HZ = 66666666;

enum ZrCSequencerRole {
    SequencerMinRole = Qt::UserRole + 1,         // the editor's lower bound
    SequencerMaxRole = Qt::UserRole + 2,         // the editor's upper bound; setData stores `max`
    SequencerFeatureNameRole = Qt::UserRole + 3, // headerData: the column's feature name
    SequencerItemRole = Qt::UserRole + 4,        // the row's ZrCSequencerItem
    SequencerRawValueRole = Qt::UserRole + 5,    // the value to write to the camera
    SequencerMaxSetsRole = Qt::UserRole + 6,     // headerData: the set limit
};

typedef struct _ZrCSequencerModelHeaderData {
    QString name; // feature name
    QString unit; // shown in the header; may be empty
} ZrCSequencerModelHeaderData;

class ZrCSequencerModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Adopts the items.
    ZrCSequencerModel(const QList<ZrCSequencerModelHeaderData> &headers,
                      const QList<ZrCSequencerItem *> &items, int maxSets,
                      QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An edit to the value the cell already shows keeps the stored value, so that
    // leaving an editor unchanged leaves the set as the camera gave it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // Deletes the items it removes.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Conversions between the camera's raw values and the units shown, rounded to the
    // nearest whole number (halves away from zero) unless said otherwise.
    static qint64 TicksToMicroseconds(qint64 ticks);
    // In 64-bit integer arithmetic, so that every whole microsecond comes back as itself.
    static qint64 MicrosecondsToTicks(qint64 us);
    // The fewest whole microseconds whose ticks reach `ticks`.
    static qint64 MinimumMicroseconds(qint64 ticks);
    // 0 ticks give 0 Hz and 0 Hz gives 0 ticks; Hz to ticks is truncated.
    static qint64 TicksToHertz(qint64 ticks);
    static qint64 HertzToTicks(qint64 hz);
    // A duty cycle's ticks as a percentage of the period (0 when the period is 0), and
    // back (truncated).
    static qint64 TicksToPercent(qint64 ticks, qint64 period);
    static qint64 PercentToTicks(qint64 percent, qint64 period);

private:
    enum Kind { Other, Selector, Time, Frequency, DutyCycle };
    Kind _kind(int column) const;
    ZrCSequencerItem *_getItem(int row) const;
    ZrCSequencerItemData *_record(const QModelIndex &index) const;
    QVariant _rawValue(const ZrCSequencerItem *item, const ZrCSequencerItemData &record,
                       Kind kind) const;
    qint64 _shown(const ZrCSequencerItemData &record, Kind kind) const;
    // Numbers the rows from `row` on by their place anew and reports the changed numbers.
    void _renumberFrom(int row);

    QList<ZrCSequencerItem *> _items; // owned: children of the model
    // Column 0 of each row, the set's number: a row keeps its number while rows before it
    // come or go, until _renumberFrom reports the new one.
    QList<int> _numbers;
    QList<ZrCSequencerModelHeaderData> _headers;
    int _maxSets;
};
