#pragma once
// The sequencer sets as a file (".seqsetting"): root "SequencerSetting", one "SeqSelector"
// per set in table order (at most 16), holding one element per value: ticks of the
// sequencer clock, percent for the duty cycles.

#include "sequencer/zrcsequenceritem.h"
#include "zrctoolsettingsdocument.h"

#include <QList>

class ZrCSequencerSettings : public ZrCToolSettingsDocument
{
public:
    ZrCSequencerSettings();

    // Appends a "SeqSelector" with the set's values in record order.
    bool Add(const ZrCSequencerItem *item);
    // Deletes the index-th set.
    void Remove(int index);
    // Rewrites the values of the index-th set that it already holds.
    void Update(int index, const ZrCSequencerItem *item);

    // Adopts the file and appends one new item per set (the caller owns them); false, and
    // nothing changed, when the file cannot be read, is no sequencer file, holds more than
    // 16 sets or a value that is not a number a 64-bit integer holds once truncated.
    bool LoadFromFile(const QString &path, QList<ZrCSequencerItem *> &list);

    static constexpr int MaxSets = 16;

protected:
    bool _acceptsContent(const QDomDocument &parsed) const override;

private:
    QList<QDomElement> _sets() const;
    QDomElement _createValue(const ZrCSequencerItemData &data);
    void _populateList(QList<ZrCSequencerItem *> &list) const;
};
