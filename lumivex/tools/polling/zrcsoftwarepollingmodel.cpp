/*
 * Serves a flat list of polling entries as a four-column table, with each row backed by a
 * ZrCSoftwarePollingItem that the model creates and owns. In a view only the interval can be
 * edited, and the enabled flag shows as a check box. setData still takes the edit role for every
 * column, and the panel uses this to fill new rows and to write conditions. Every accepted setData
 * reports the row's whole entry through itemUpdated, not through dataChanged. insertRows adds rows
 * holding default entries, to be filled cell by cell, and removeRows deletes the items of its
 * rows.
 */
#include "polling/zrcsoftwarepollingmodel.h"

ZrCSoftwarePollingModel::ZrCSoftwarePollingModel(const QList<ZrCSoftwarePollingItemInfo> &list,
                                                 QObject *parent)
    : QAbstractTableModel(parent)
{
    // Rows follow the list's order, and each item is parented to the model so that it goes with
    // the model.
    for (const ZrCSoftwarePollingItemInfo &info : list)
        _items.append(new ZrCSoftwarePollingItem(info, this));
}

int ZrCSoftwarePollingModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children, which keeps the table flat.
    return parent.isValid() ? 0 : int(_items.size());
}

int ZrCSoftwarePollingModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

ZrCSoftwarePollingItem *ZrCSoftwarePollingModel::_item(const QModelIndex &index) const
{
    // Returns null for the root and for any row or column past the end, for example row 3 of a
    // three-row model, so data and setData need no bounds check of their own.
    if (!index.isValid() || index.row() < 0 || index.row() >= _items.size() || index.column() < 0
        || index.column() >= ColumnCount)
        return nullptr;
    return _items.at(index.row());
}

QVariant ZrCSoftwarePollingModel::data(const QModelIndex &index, int role) const
{
    const ZrCSoftwarePollingItem *item = _item(index);
    if (!item)
        return QVariant();
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn:
            return item->getName();
        case PollTimeColumn:
            return item->getPollTime();
        case EnableColumn:
            return item->isEnabled() ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
        case ConditionColumn:
            return item->getCondition();
        }
    }
    // The Enable column gives text for the display role and the check box through the check-state
    // role.
    if (role == Qt::CheckStateRole && index.column() == EnableColumn)
        return item->isEnabled() ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

QVariant ZrCSoftwarePollingModel::headerData(int section, Qt::Orientation orientation,
                                             int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return QStringLiteral("Feature Name");
    case PollTimeColumn:
        return QStringLiteral("Polling Time(ms)");
    case EnableColumn:
        return QStringLiteral("Enable/Disable");
    case ConditionColumn:
        return QStringLiteral("Condition");
    }
    return QVariant();
}

Qt::ItemFlags ZrCSoftwarePollingModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags; // the table's root is no cell
    switch (index.column()) {
    case PollTimeColumn:
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    case EnableColumn:
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    case NameColumn:
    case ConditionColumn:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

bool ZrCSoftwarePollingModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    ZrCSoftwarePollingItem *item = _item(index);
    if (!item)
        return false;
    // The edit role is accepted for any column, and the check-state role only for Enable; any
    // other role leaves the item unchanged and returns false.
    if (role != Qt::EditRole && !(role == Qt::CheckStateRole && index.column() == EnableColumn))
        return false;
    switch (index.column()) {
    case NameColumn:
        item->setName(value.toString());
        break;
    case PollTimeColumn:
        item->setPollTime(value.toInt());
        break;
    case EnableColumn:
        // A view's check box sends Qt::Checked (2), while the panel sends a bool, where true reads
        // as 1; both differ from Unchecked (0), so both enable the entry, and false (0) disables
        // it.
        item->setEnabled(value.toInt() != Qt::Unchecked);
        break;
    case ConditionColumn:
        item->setCondition(value.toString());
        break;
    }
    // No dataChanged: a sorted view would move the row away from under the user.
    emit itemUpdated(item->getInfo());
    return true;
}

bool ZrCSoftwarePollingModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // A row equal to the size appends, so row 3 in a three-row model adds rows at the end.
    if (parent.isValid() || row < 0 || row > _items.size() || count < 1)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        _items.insert(row + i, new ZrCSoftwarePollingItem(ZrCSoftwarePollingItemInfo(), this));
    endInsertRows();
    return true;
}

bool ZrCSoftwarePollingModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > _items.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        delete _items.takeAt(row);
    endRemoveRows();
    return true;
}
