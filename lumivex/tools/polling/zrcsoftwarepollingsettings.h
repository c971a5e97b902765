#pragma once
// The software-polling list as a file (".spsetting"): root "SPSetting", one
// "FeatureList", and one "Feature" per entry with its "PollingTime", "Enable" and
// "Condition". Edited in place as the entries change, so saving is a plain write.

#include "polling/zrcsoftwarepollingitem.h"
#include "zrctoolsettingsdocument.h"

#include <QList>

class ZrCSoftwarePollingSettings : public ZrCToolSettingsDocument
{
public:
    ZrCSoftwarePollingSettings();

    // Appends a "Feature" for `info` (no check for an existing name).
    void Add(const ZrCSoftwarePollingItemInfo &info);
    // Rewrites the values of the first "Feature" named like `info` (letter case
    // ignored); its stored name stays.
    void Update(const ZrCSoftwarePollingItemInfo &info);
    // Removes every "Feature" named `name` (letter case ignored).
    void Remove(const QString &name);

    // Adopts the file and appends its named entries to `list`; false (and nothing
    // changed) when the file cannot be read, is no polling list, or has not exactly
    // one "FeatureList". Intervals are brought into the range a user can choose.
    bool LoadFromFile(const QString &path, QList<ZrCSoftwarePollingItemInfo> &list);

protected:
    bool _acceptsContent(const QDomDocument &parsed) const override;

private:
    QDomElement _getFeatureListNode() const;
    void _populateList(QList<ZrCSoftwarePollingItemInfo> &list) const;
    QDomElement _createValue(const QString &tag, const QString &text);
    QDomElement _createCondition(const QString &condition);
};
