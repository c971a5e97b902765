/*
 * Reads and writes LUT files through the DOM document that the base class holds. Loading walks
 * each "LUTSelector" element into a ZrCLUTItem. Saving appends one selector per item, with one
 * "LUTData" child per entry, and the base class then writes the whole document. The root tag and
 * the four attribute names are handed to the base class at construction.
 */
#include "lut/zrclutsettings.h"

namespace {

const QString RootTag = QStringLiteral("LUTSetting");
const QString SelectorTag = QStringLiteral("LUTSelector");
const QString DataTag = QStringLiteral("LUTData");
const QString NameAttribute = QStringLiteral("name");
const QString EnableAttribute = QStringLiteral("enable");
const QString IndexAttribute = QStringLiteral("index");
const QString ValueAttribute = QStringLiteral("value");

} // namespace

ZrCLUTSettings::ZrCLUTSettings()
    : ZrCToolSettingsDocument(RootTag, {},
                              {NameAttribute, EnableAttribute, IndexAttribute, ValueAttribute})
{}

bool ZrCLUTSettings::LoadFromFile(const QString &path, QList<ZrCLUTItem> &list)
{
    if (!_load(path))
        return false;
    // This runs only after _load has succeeded, so the tables come from the newly loaded document.
    _populateList(list);
    return true;
}

bool ZrCLUTSettings::SaveToFile(const QString &path, const QList<ZrCLUTItem> &list)
{
    for (const ZrCLUTItem &item : list)
        _addItem(item);
    return ZrCToolSettingsDocument::SaveToFile(path);
}

void ZrCLUTSettings::_populateList(QList<ZrCLUTItem> &list) const
{
    // Only the first root element is searched, but at any depth, because elementsByTagName looks
    // through all descendants.
    const QDomNodeList selectors = firstChildElement(RootTag).elementsByTagName(SelectorTag);
    for (int s = 0; s < selectors.size(); ++s) {
        const QDomElement selector = selectors.at(s).toElement();
        ZrCLUTItem item;
        item.name = selector.attribute(NameAttribute);
        bool ok = false;
        // A missing or non-numeric enable reads as false, and any non-zero number reads as true.
        const int enable = selector.attribute(EnableAttribute).toInt(&ok, 10);
        item.enable = ok && enable != 0;

        // Every child node counts, whatever its kind, as the file's table length.
        const QDomNodeList children = selector.childNodes();
        const int n = children.size();
        // Entries start at 0. Example: three child nodes, one of them a comment, give a
        // three-entry table. The comment's slot stays 0 unless an element names that index.
        item.values = QList<double>(n, 0.0);
        for (int c = 0; c < n; ++c) {
            const QDomElement data = children.at(c).toElement();
            if (data.isNull())
                continue;
            const int index = data.attribute(IndexAttribute).toInt(&ok, 10);
            // An index outside the table built from the child count is dropped rather than growing
            // the list. A later element with the same index overwrites an earlier one.
            if (!ok || index < 0 || index >= n)
                continue;
            // Values are read as base-10 integers, so "1.5" fails and leaves the entry at 0.
            const int value = data.attribute(ValueAttribute).toInt(&ok, 10);
            if (!ok)
                continue;
            item.values[index] = value;
        }
        list.append(item);
    }
}

void ZrCLUTSettings::_addItem(const ZrCLUTItem &item)
{
    QDomElement selector = createElement(SelectorTag);
    selector.setAttribute(NameAttribute, item.name);
    // Written as 1 or 0, which _populateList reads back as true or false.
    selector.setAttribute(EnableAttribute, item.enable ? 1 : 0);
    firstChildElement(RootTag).appendChild(selector);
    for (int j = 0; j < item.values.size(); ++j) {
        QDomElement data = createElement(DataTag);
        data.setAttribute(IndexAttribute, j);
        // Rounded half away from zero and saturated to 32 bits, because loading accepts only
        // integers.
        data.setAttribute(ValueAttribute, ZrCLUTModel::rounded(item.values.at(j)));
        selector.appendChild(data);
    }
}
