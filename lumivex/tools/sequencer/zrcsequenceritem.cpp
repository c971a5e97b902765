/*
 * Holds one sequencer set's records as heap objects that it owns and deletes when it is destroyed.
 * Every lookup by name goes through FindData, a linear, case-sensitive search that returns the
 * first match, so a record whose name appears earlier hides any later record of the same name. The
 * getters and setters return whether such a record exists.
 */
#include "sequencer/zrcsequenceritem.h"

ZrCSequencerItem::ZrCSequencerItem(const QList<ZrCSequencerItemData *> &data, QObject *parent)
    : QObject(parent), _data(data)
{}

// The adopted records are deleted here, so pointers obtained from FindData or kept from the
// constructor's list must not be used afterwards.
ZrCSequencerItem::~ZrCSequencerItem() { qDeleteAll(_data); }

bool ZrCSequencerItem::IsDutyCycle(const QString &name)
{
    return name == QLatin1String("PWMChange0") || name == QLatin1String("PWMChange1")
        || name == QLatin1String("PWMChange2") || name == QLatin1String("PWMChange3");
}

ZrCSequencerItemData *ZrCSequencerItem::FindData(const QString &name) const
{
    for (ZrCSequencerItemData *data : _data) {
        if (data->name == name)
            return data;
    }
    return nullptr;
}

bool ZrCSequencerItem::EnumData(int index, ZrCSequencerItemData &data) const
{
    if (index < 0 || index >= _data.size())
        return false;
    // This is a copy: changes made to `data` do not reach the record.
    data = *_data.at(index);
    return true;
}

bool ZrCSequencerItem::GetDataValue(const QString &name, qint64 &value) const
{
    const ZrCSequencerItemData *data = FindData(name);
    if (data)
        value = data->value;
    // The pointer converts to bool, so the result is true exactly when a record was found.
    return data;
}

bool ZrCSequencerItem::GetDataMin(const QString &name, qint64 &min) const
{
    const ZrCSequencerItemData *data = FindData(name);
    if (data)
        min = data->min;
    return data;
}

bool ZrCSequencerItem::GetDataMax(const QString &name, qint64 &max) const
{
    const ZrCSequencerItemData *data = FindData(name);
    // The stored `max` is not read here; SetDataMax changes only the field, which FindData and
    // EnumData expose.
    if (data)
        max = IsDutyCycle(name) ? 100 : 2147483647;
    return data;
}

bool ZrCSequencerItem::SetDataValue(const QString &name, qint64 value)
{
    ZrCSequencerItemData *data = FindData(name);
    // No bound check is made, and neither `source` nor `edited` is changed.
    if (data)
        data->value = value;
    return data;
}

bool ZrCSequencerItem::SetDataMin(const QString &name, qint64 min)
{
    ZrCSequencerItemData *data = FindData(name);
    if (data)
        data->min = min;
    return data;
}

bool ZrCSequencerItem::SetDataMax(const QString &name, qint64 max)
{
    ZrCSequencerItemData *data = FindData(name);
    if (data)
        data->max = max;
    return data;
}
