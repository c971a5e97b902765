/*
 * Reads and edits the polling list as an XML DOM held by the ZrCToolSettingsDocument base. Add,
 * Update and Remove change the one FeatureList in place and match Feature elements by their name
 * attribute, ignoring letter case. Each of them does nothing when the document has zero or several
 * FeatureLists. LoadFromFile lets the base load the file and then turns every named Feature into
 * an entry. Values are written as text elements, and the condition is written as CDATA sections.
 */
#include "polling/zrcsoftwarepollingsettings.h"

namespace {

const QString RootTag = QStringLiteral("SPSetting");
const QString FeatureListTag = QStringLiteral("FeatureList");
const QString FeatureTag = QStringLiteral("Feature");
const QString NameAttribute = QStringLiteral("name");
const QString PollingTimeTag = QStringLiteral("PollingTime");
const QString EnableTag = QStringLiteral("Enable");
const QString ConditionTag = QStringLiteral("Condition");

// Interval of an entry whose file gives none that can be read.
constexpr int DefaultPollTime = 1000;

// Walks only the direct Feature children and returns every match in document order, so same-named
// Features in any letter case all come back; a null list element gives an empty result.
QList<QDomElement> featuresNamed(const QDomElement &list, const QString &name)
{
    QList<QDomElement> found;
    for (QDomElement e = list.firstChildElement(FeatureTag); !e.isNull();
         e = e.nextSiblingElement(FeatureTag)) {
        if (e.attribute(NameAttribute).compare(name, Qt::CaseInsensitive) == 0)
            found << e;
    }
    return found;
}

} // namespace

ZrCSoftwarePollingSettings::ZrCSoftwarePollingSettings()
    : ZrCToolSettingsDocument(RootTag, {FeatureListTag}, {NameAttribute})
{}

bool ZrCSoftwarePollingSettings::_acceptsContent(const QDomDocument &parsed) const
{
    // Counts FeatureList elements anywhere in the parsed tree, not only those under the root.
    return parsed.elementsByTagName(FeatureListTag).size() == 1;
}

QDomElement ZrCSoftwarePollingSettings::_getFeatureListNode() const
{
    const QDomNodeList lists = elementsByTagName(FeatureListTag);
    // Uses the same one-list rule as _acceptsContent, and a null result makes the editing methods
    // skip their change.
    if (lists.size() != 1)
        return QDomElement();
    return lists.at(0).toElement();
}

QDomElement ZrCSoftwarePollingSettings::_createValue(const QString &tag, const QString &text)
{
    QDomElement element = createElement(tag);
    element.appendChild(createTextNode(text));
    return element;
}

QDomElement ZrCSoftwarePollingSettings::_createCondition(const QString &condition)
{
    // A CDATA section ends at the first "]]>", so a condition holding it is split
    // between "]]" and ">" into consecutive sections; reading takes the whole text.
    QDomElement element = createElement(ConditionTag);
    // For "a]]>b]]>c" the parts are "a", "b" and "c", written as the sections "a]]", ">b]]" and
    // ">c", whose texts join back into the input. A condition without "]]>" gives one section, and
    // an empty condition gives one empty section.
    const QStringList parts = condition.split(QStringLiteral("]]>"));
    for (int i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        if (i > 0)
            part.prepend(QLatin1Char('>'));
        if (i + 1 < parts.size())
            part.append(QStringLiteral("]]"));
        element.appendChild(createCDATASection(part));
    }
    return element;
}

void ZrCSoftwarePollingSettings::Add(const ZrCSoftwarePollingItemInfo &info)
{
    QDomElement list = _getFeatureListNode();
    if (list.isNull())
        return;
    QDomElement feature = createElement(FeatureTag);
    feature.setAttribute(NameAttribute, info.name);
    // The interval is written as an unsigned decimal, and Enable as True or False, which
    // _populateList reads back as enabled or disabled.
    feature.appendChild(_createValue(PollingTimeTag, QString::number(quint32(info.pollTime))));
    feature.appendChild(
        _createValue(EnableTag, info.enabled ? QStringLiteral("True") : QStringLiteral("False")));
    feature.appendChild(_createCondition(info.condition));
    list.appendChild(feature);
}

void ZrCSoftwarePollingSettings::Update(const ZrCSoftwarePollingItemInfo &info)
{
    const QList<QDomElement> matches = featuresNamed(_getFeatureListNode(), info.name);
    if (matches.isEmpty())
        return;
    // Only the first match is rewritten, so any other Feature of the same name keeps its old
    // values.
    QDomElement feature = matches.first();
    const QDomElement values[] = {
        _createValue(PollingTimeTag, QString::number(quint32(info.pollTime))),
        _createValue(EnableTag, info.enabled ? QStringLiteral("True") : QStringLiteral("False")),
        _createCondition(info.condition)};
    for (const QDomElement &value : values) {
        // Only children that exist are replaced: a Feature with no Enable element, for example,
        // does not get one added.
        const QDomElement old = feature.firstChildElement(value.tagName());
        if (!old.isNull())
            feature.replaceChild(value, old);
    }
}

void ZrCSoftwarePollingSettings::Remove(const QString &name)
{
    QDomElement list = _getFeatureListNode();
    // featuresNamed collects the matches first, so removing them does not disturb the walk over
    // the siblings.
    for (const QDomElement &feature : featuresNamed(list, name))
        list.removeChild(feature);
}

bool ZrCSoftwarePollingSettings::LoadFromFile(const QString &path,
                                              QList<ZrCSoftwarePollingItemInfo> &list)
{
    // When loading fails, `list` is not touched.
    if (!_load(path))
        return false;
    _populateList(list);
    return true;
}

void ZrCSoftwarePollingSettings::_populateList(QList<ZrCSoftwarePollingItemInfo> &list) const
{
    const QDomElement featureList = _getFeatureListNode();
    for (QDomElement e = featureList.firstChildElement(FeatureTag); !e.isNull();
         e = e.nextSiblingElement(FeatureTag)) {
        ZrCSoftwarePollingItemInfo info;
        // Set before the name check, so every entry starts from 1000 ms until a readable
        // PollingTime replaces it.
        info.pollTime = DefaultPollTime;
        info.name = e.attribute(NameAttribute);
        // A Feature with an empty or missing name is skipped and gives no entry.
        if (info.name.isEmpty())
            continue;
        const QDomElement pollTime = e.firstChildElement(PollingTimeTag);
        if (!pollTime.isNull()) {
            bool ok = false;
            // Empty text, text that is not a number, or a number beyond the int range leaves the
            // interval at 1000.
            const int value = pollTime.text().toInt(&ok, 10);
            if (ok) {
                // 0 would fire the timer without pause, a negative one never.
                info.pollTime = qBound(ZrCSoftwarePollingItemInfo::MinPollTime, value,
                                       ZrCSoftwarePollingItemInfo::MaxPollTime);
            }
        }
        const QDomElement enable = e.firstChildElement(EnableTag);
        if (!enable.isNull()) {
            const QString text = enable.text();
            // "false" in any case, "0" and empty text disable the entry, and anything else, such
            // as "True", "1" or "yes", enables it. Without an Enable element the entry keeps the
            // default of ZrCSoftwarePollingItemInfo.
            info.enabled = !(text.isEmpty() || text == QLatin1String("0")
                             || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
        }
        const QDomElement condition = e.firstChildElement(ConditionTag);
        if (!condition.isNull())
            info.condition = condition.text();
        // Same-named Features are all appended here, because this method does no name check.
        list.append(info);
    }
}
