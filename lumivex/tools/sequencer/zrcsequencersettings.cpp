/*
 * Stores sequencer sets in a DOM document: under the root, one SeqSelector element per set, each
 * holding one child element per record, named after the record and containing its value as decimal
 * text. Add, Remove and Update address sets by their place in document order, which follows the
 * table's rows when the sets are added row by row. _acceptsContent checks a parsed file's set
 * count and values; LoadFromFile loads through the base class and turns each set into a new
 * ZrCSequencerItem.
 */
#include "sequencer/zrcsequencersettings.h"

#include <cmath>

namespace {

const QString RootTag = QStringLiteral("SequencerSetting");
const QString SetTag = QStringLiteral("SeqSelector");

QList<QDomElement> setsBelow(const QDomDocument &document)
{
    QList<QDomElement> sets;
    // elementsByTagName finds SeqSelector elements at any depth below the root, in document order.
    const QDomNodeList nodes = document.documentElement().elementsByTagName(SetTag);
    for (int i = 0; i < nodes.size(); ++i)
        sets << nodes.at(i).toElement();
    return sets;
}

// A stored value: a 64-bit integer, read exactly; text with a fraction or an exponent is
// read as a number and truncated toward zero, and must fit a 64-bit integer too.
bool parseValue(const QString &text, qint64 &value)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Plain integers are read exactly, including integers beyond what a double holds.
    const qint64 integer = trimmed.toLongLong(&ok, 10);
    if (ok) {
        value = integer;
        return true;
    }
    // Text that is not an integer and has neither a point nor an exponent, such as "0x10" or
    // "abc", is refused.
    if (!trimmed.contains(QLatin1Char('.'))
        && !trimmed.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return false;
    // Examples: "12.9" gives 12, "-3.7" gives -3, "1e3" gives 1000; an exponent too large gives no
    // finite number and is refused.
    const double number = std::trunc(trimmed.toDouble(&ok));
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!ok || !std::isfinite(number) || number >= limit || number < -limit)
        return false;
    value = qint64(number);
    return true;
}

} // namespace

ZrCSequencerSettings::ZrCSequencerSettings() : ZrCToolSettingsDocument(RootTag) {}

QList<QDomElement> ZrCSequencerSettings::_sets() const { return setsBelow(*this); }

bool ZrCSequencerSettings::_acceptsContent(const QDomDocument &parsed) const
{
    const QList<QDomElement> sets = setsBelow(parsed);
    // More than MaxSets sets are refused, whatever the camera's own limit.
    if (sets.size() > MaxSets)
        return false;
    for (const QDomElement &set : sets) {
        for (QDomElement e = set.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            qint64 value;
            // Every child element of every set must parse; one bad value refuses the whole file.
            if (!parseValue(e.text(), value))
                return false;
        }
    }
    return true;
}

QDomElement ZrCSequencerSettings::_createValue(const ZrCSequencerItemData &data)
{
    QDomElement element = createElement(data.name);
    element.appendChild(createTextNode(QString::number(data.value)));
    return element;
}

bool ZrCSequencerSettings::Add(const ZrCSequencerItem *item)
{
    if (isNull() || !item)
        return false;
    QDomElement set = createElement(SetTag);
    // The new set goes last under the root element.
    firstChildElement(RootTag).appendChild(set);
    ZrCSequencerItemData data;
    for (int i = 0; item->EnumData(i, data); ++i)
        set.appendChild(_createValue(data));
    return true;
}

void ZrCSequencerSettings::Remove(int index)
{
    const QList<QDomElement> sets = _sets();
    if (index >= 0 && index < sets.size())
        firstChildElement(RootTag).removeChild(sets.at(index));
}

void ZrCSequencerSettings::Update(int index, const ZrCSequencerItem *item)
{
    const QList<QDomElement> sets = _sets();
    if (!item || index < 0 || index >= sets.size())
        return;
    QDomElement set = sets.at(index);
    ZrCSequencerItemData data;
    for (int i = 0; item->EnumData(i, data); ++i) {
        // Only records that already have an element in the set are rewritten; the others are not
        // added.
        const QDomElement old = set.firstChildElement(data.name);
        if (!old.isNull())
            set.replaceChild(_createValue(data), old);
    }
}

bool ZrCSequencerSettings::LoadFromFile(const QString &path, QList<ZrCSequencerItem *> &list)
{
    if (!_load(path))
        return false;
    _populateList(list);
    return true;
}

void ZrCSequencerSettings::_populateList(QList<ZrCSequencerItem *> &list) const
{
    for (const QDomElement &set : _sets()) {
        QList<ZrCSequencerItemData *> records;
        // Only elements are values: a comment between them is no record (it would be
        // exported as an element without a name).
        for (QDomElement e = set.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            auto *data = new ZrCSequencerItemData;
            data->name = e.tagName();
            parseValue(e.text(), data->value); // checked when the file was adopted
            records.append(data);
        }
        // The new items have no parent, so the caller takes them.
        list.append(new ZrCSequencerItem(records));
    }
}
