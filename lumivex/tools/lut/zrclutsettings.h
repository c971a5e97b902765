#pragma once
// The LUT file: root "LUTSetting", one "LUTSelector" (name, enable) per table and one
// "LUTData" (index, value) per entry below it.

#include "lut/zrclutmodel.h"
#include "zrctoolsettingsdocument.h"

#include <QList>

class ZrCLUTSettings : public ZrCToolSettingsDocument
{
public:
    ZrCLUTSettings();

    // Adopts the file and appends its tables to `list`; false (and nothing changed)
    // when the file cannot be read or is no LUT file. Entries whose index or value
    // cannot be read keep the value 0.
    bool LoadFromFile(const QString &path, QList<ZrCLUTItem> &list);
    // Adds one "LUTSelector" per item to the document, then writes it whole: items of
    // an earlier call through the same object are written again.
    bool SaveToFile(const QString &path, const QList<ZrCLUTItem> &list);

private:
    void _populateList(QList<ZrCLUTItem> &list) const;
    void _addItem(const ZrCLUTItem &item);
};
