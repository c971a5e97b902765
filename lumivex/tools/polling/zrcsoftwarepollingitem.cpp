/*
 * Registers the entry type with Qt and builds polling entries from an info struct or from its
 * separate values.
 */
#include "polling/zrcsoftwarepollingitem.h"

void ZrCRegisterSoftwarePollingTypes()
{
    qRegisterMetaType<ZrCSoftwarePollingItemInfo>("ZrCSoftwarePollingItemInfo");
}

ZrCSoftwarePollingItem::ZrCSoftwarePollingItem(const ZrCSoftwarePollingItemInfo &info,
                                               QObject *parent)
    : QObject(parent), _info(info)
{}

// The interval is stored in the info as int.
ZrCSoftwarePollingItem::ZrCSoftwarePollingItem(const QString &name, quint32 pollTime, bool enabled,
                                               const QString &condition, QObject *parent)
    : QObject(parent), _info{name, int(pollTime), enabled, condition}
{}
