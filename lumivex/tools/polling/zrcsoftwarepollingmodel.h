#pragma once
// The polling panel's table: one row per entry with its feature name, interval,
// enabled flag (a check box) and condition. Every accepted edit reports the row's
// whole entry; rows stay where they are in a sorted view until the next sort.

#include "polling/zrcsoftwarepollingitem.h"

#include <QAbstractTableModel>
#include <QList>

class ZrCSoftwarePollingModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, PollTimeColumn, EnableColumn, ConditionColumn, ColumnCount };

    explicit ZrCSoftwarePollingModel(const QList<ZrCSoftwarePollingItemInfo> &list,
                                     QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

signals:
    void itemUpdated(ZrCSoftwarePollingItemInfo info);

private:
    ZrCSoftwarePollingItem *_item(const QModelIndex &index) const;

    // Owned: each item is a child of the model and goes with its row.
    QList<ZrCSoftwarePollingItem *> _items;
};
