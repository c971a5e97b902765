/*
 * Runs one QTimer per polling entry. Each timer carries its entry as a dynamic property, so
 * _timers is the only store of the entries. A timeout emits requestInvalidate with the entry's
 * name and condition. _bEnable gates every timer at once. When bUpdateXml is set, Add, Remove and
 * Update also pass the change to _settings, which loads and saves the file.
 */
#include "polling/zrcsoftwarepollingmanager.h"

#include <QTimer>
#include <QVariant>

namespace {
// Dynamic property of each timer that holds its entry.
const char *const DataProperty = "Data";
} // namespace

ZrCSoftwarePollingManager::ZrCSoftwarePollingManager(QObject *parent) : QObject(parent) {}

ZrCSoftwarePollingItemInfo ZrCSoftwarePollingManager::_getData(const QTimer *timer)
{
    // A null timer yields a default entry.
    if (!timer)
        return ZrCSoftwarePollingItemInfo();
    return timer->property(DataProperty).value<ZrCSoftwarePollingItemInfo>();
}

void ZrCSoftwarePollingManager::_setData(QTimer *timer, const ZrCSoftwarePollingItemInfo &info)
{
    if (!timer)
        return;
    // Runs only when both the entry and the manager are enabled; start restarts the interval of a
    // timer that is already running.
    if (info.enabled && _bEnable)
        timer->start(info.pollTime);
    else if (timer->isActive())
        timer->stop();
    timer->setProperty(DataProperty, QVariant::fromValue(info));
}

// Returns the first match, ignoring letter case. With remove set, the timer is taken out of the
// list and the caller must discard it.
QTimer *ZrCSoftwarePollingManager::_findByName(const QString &name, bool remove)
{
    for (int i = 0; i < _timers.size(); ++i) {
        if (_getData(_timers.at(i)).name.compare(name, Qt::CaseInsensitive) == 0)
            return remove ? _timers.takeAt(i) : _timers.at(i);
    }
    return nullptr;
}

void ZrCSoftwarePollingManager::_discard(QTimer *timer)
{
    timer->stop();
    // Later: the timer may be the sender of the timeout being delivered.
    timer->deleteLater();
}

void ZrCSoftwarePollingManager::SetEnable(bool bEnable)
{
    // Disabling stops every timer but keeps all entries. Enabling restarts only the entries marked
    // enabled.
    if (!bEnable) {
        for (QTimer *timer : qAsConst(_timers))
            timer->stop();
        _bEnable = false;
        return;
    }
    for (QTimer *timer : qAsConst(_timers)) {
        const ZrCSoftwarePollingItemInfo info = _getData(timer);
        if (info.enabled)
            timer->start(info.pollTime);
    }
    _bEnable = true;
}

void ZrCSoftwarePollingManager::Add(const ZrCSoftwarePollingItemInfo &info, bool bUpdateXml)
{
    // A name already present, in any letter case, is ignored and is not passed to the settings.
    if (_findByName(info.name, false))
        return;
    auto *timer = new QTimer(this);
    _setData(timer, info);
    connect(timer, &QTimer::timeout, this, &ZrCSoftwarePollingManager::onPollTimeout);
    _timers.append(timer);
    if (bUpdateXml)
        _settings.Add(info);
}

void ZrCSoftwarePollingManager::Remove(const QString &name, bool bUpdateXml)
{
    // The settings are told to remove the name even when no timer matched.
    if (QTimer *timer = _findByName(name, true))
        _discard(timer);
    if (bUpdateXml)
        _settings.Remove(name);
}

void ZrCSoftwarePollingManager::Update(const ZrCSoftwarePollingItemInfo &info, bool bUpdateXml)
{
    // Update with "gain" on an entry added as "Gain" keeps "Gain"; the settings receive the info
    // as given.
    if (QTimer *timer = _findByName(info.name, false)) {
        // The name is the key: the entry keeps the one it was added with.
        ZrCSoftwarePollingItemInfo updated = info;
        updated.name = _getData(timer).name;
        _setData(timer, updated);
    }
    if (bUpdateXml)
        _settings.Update(info);
}

void ZrCSoftwarePollingManager::Clear()
{
    // Only the timers are dropped; _settings is left untouched.
    for (QTimer *timer : qAsConst(_timers))
        _discard(timer);
    _timers.clear();
}

bool ZrCSoftwarePollingManager::LoadFromFile(const QString &path, bool clear)
{
    QList<ZrCSoftwarePollingItemInfo> list;
    // A failed load leaves the current entries; clearing happens only after a successful load.
    // Within the file, the first of any duplicate names wins, through Add.
    if (!_settings.LoadFromFile(path, list))
        return false;
    if (clear)
        Clear();
    for (const ZrCSoftwarePollingItemInfo &info : qAsConst(list))
        Add(info, false);
    return true;
}

bool ZrCSoftwarePollingManager::SaveToFile(const QString &path)
{
    return _settings.SaveToFile(path);
}

QList<ZrCSoftwarePollingItemInfo> ZrCSoftwarePollingManager::GetList() const
{
    QList<ZrCSoftwarePollingItemInfo> list;
    // The list follows the order in which entries were added.
    for (const QTimer *timer : _timers)
        list.append(_getData(timer));
    return list;
}

void ZrCSoftwarePollingManager::onPollTimeout()
{
    // Each timer's timeout is tied to its own entry through the property read below.
    const auto *timer = qobject_cast<const QTimer *>(sender());
    if (!timer)
        return;
    const ZrCSoftwarePollingItemInfo info = _getData(timer);
    emit requestInvalidate(info.name, info.condition);
}
