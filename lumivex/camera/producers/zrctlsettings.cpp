#include "producers/zrctlsettings.h"

#include "zrcsettings.h"
#include "zrcutil.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

namespace {

const QString kSettingsRoot = QStringLiteral("TLSetting");
const QString kPreferredRoot = QStringLiteral("TLSettingPreferred");
const QString kSearchPath = QStringLiteral("AdditionalSearchPath");
const QString kTLList = QStringLiteral("TransportLayerList");
const QString kTL = QStringLiteral("TransportLayer");

// Empties the document and gives it the form both files share: the XML declaration,
// then `rootName` declaring the schema namespaces.
QDomElement initDocument(QDomDocument &document, const QString &rootName)
{
    while (!document.firstChild().isNull())
        document.removeChild(document.firstChild());
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(rootName);
    root.setAttribute(QStringLiteral("xmlns:xsd"),
                      QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    root.setAttribute(QStringLiteral("xmlns:xsi"),
                      QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    document.appendChild(root);
    return root;
}

// Writes the document with 4 blanks of indentation; the previous file stays unless
// the whole new one was committed.
bool saveDocument(const QDomDocument &document, const QString &path)
{
    if (document.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    document.save(stream, 4, QDomNode::EncodingFromDocument);
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString configPath(const char *fileName)
{
    return ZrCSettings::getInstance().configDir + QLatin1Char('/') + QLatin1String(fileName);
}

int countBelow(const QDomElement &root, const QString &tag)
{
    return root.elementsByTagName(tag).count();
}

// The program's own producers, enabled by default.
bool isOwnProducer(const QString &fileName)
{
    return fileName.contains(QLatin1String("zr_u3v_tl"))
        || fileName.contains(QLatin1String("zr_cl_tl"))
        || fileName.contains(QLatin1String("zr_gev_tl"));
}

// The path by which the SDK lists the file at `path`: the first of `folders` that holds that
// file, "/" and its name; empty when none does.
QString listedPath(const QStringList &folders, const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return QString();
    for (const QString &folder : folders) {
        const QString listed = folder + QLatin1Char('/') + file.fileName();
        if (QFileInfo(listed).canonicalFilePath() == file.canonicalFilePath())
            return listed;
    }
    return QString();
}

// Stored entries named as the SDK names their producers now, so that each compares equal to
// its producer:
// - An entry whose file the producer search path lists takes the SDK's name for it: the
//   folder may be named another way (older versions named the program's own folder
//   ".../bin/../Frameworks/...", a user names it without ".."). One that then names the
//   file of another entry is one entry with it, the first, ticked when either was.
// - An entry of the program's own producers stored from a folder that the search path does
//   not hold (the program was moved, or this is a copy of it, whether or not the first
//   copy still stands) takes the file of that name in the program's own producer folders;
//   unless that file is stored already.
void followSearchPath(const QString &additionalSearchPath, QList<_ZrCTLItem> &items)
{
    const auto folders = [](const QString &searchPath) {
        return searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    };
    const QStringList own = folders(ZrCUtil::GetGenTLSearchPath(QString()));
    const QStringList searched = folders(ZrCUtil::GetGenTLSearchPath(additionalSearchPath));
    QList<bool> listed(items.size(), false);
    QList<bool> renamed(items.size(), false);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString path = listedPath(searched, items[i].fullPath);
        listed[i] = !path.isEmpty();
        renamed[i] = listed[i] && !ZrCUtil::CompareDir(path, items[i].fullPath);
        if (renamed[i])
            items[i].fullPath = path;
    }
    const auto stored = [&items](const QString &path) {
        return std::any_of(items.cbegin(), items.cend(), [&path](const _ZrCTLItem &item) {
            return ZrCUtil::CompareDir(item.fullPath, path);
        });
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (listed[i] || !isOwnProducer(items[i].fileName))
            continue;
        for (const QString &folder : own) {
            const QString path = folder + QLatin1Char('/') + items[i].fileName;
            if (QFileInfo(path).isFile()) {
                if (!stored(path))
                    items[i].fullPath = path;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        for (qsizetype j = i + 1; j < items.size();) {
            if ((renamed[i] || renamed[j])
                && ZrCUtil::CompareDir(items[i].fullPath, items[j].fullPath)) {
                items[i].enabled = items[i].enabled || items[j].enabled;
                items.removeAt(j);
                renamed.removeAt(j);
            } else {
                ++j;
            }
        }
    }
}

} // namespace

// --- ZrCTLSettings -----------------------------------------------------------------------

ZrCTLSettings &ZrCTLSettings::getInstance()
{
    static ZrCTLSettings instance;
    return instance;
}

QString ZrCTLSettings::defaultPath() { return configPath("tl_settings.xml"); }

ZrCTLSettings::ZrCTLSettings()
{
    appendChild(createProcessingInstruction(QStringLiteral("xml"),
                                            QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    const QString path = defaultPath();
    QString searchPath;
    QList<_ZrCTLItem> items;
    if (LoadFromFile(path, searchPath, items) && !items.isEmpty())
        return;
    // Missing, invalid or naming no producer: the producers found now, keeping a search
    // path the user stored.
    _createDefault(path, searchPath);
}

bool ZrCTLSettings::LoadDefault(QString &searchPath, QList<_ZrCTLItem> &items)
{
    QList<_ZrCTLItem> loaded;
    if (!LoadFromFile(defaultPath(), searchPath, loaded))
        return false;
    followSearchPath(searchPath, loaded);
    items += loaded;
    return true;
}

bool ZrCTLSettings::SaveDefault(const QString &searchPath, const QList<_ZrCTLItem> &items)
{
    return SaveToFile(defaultPath(), searchPath, items);
}

bool ZrCTLSettings::LoadFromFile(const QString &path, QString &searchPath, QList<_ZrCTLItem> &items)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    if (!_validateAndSet(&file))
        return false;
    _loadItems(searchPath, items);
    return true;
}

bool ZrCTLSettings::SaveToFile(const QString &path, const QString &searchPath,
                               const QList<_ZrCTLItem> &items)
{
    if (isNull())
        return false;
    _saveItems(searchPath, items);
    return saveDocument(*this, path);
}

bool ZrCTLSettings::_validateAndSet(QFile *file)
{
    QDomDocument parsed;
    if (!parsed.setContent(file, false))
        return false;
    const QDomElement root = parsed.documentElement();
    // An empty producer list is valid: it is what is written when no producer is found.
    if (root.tagName() != kSettingsRoot || countBelow(root, kSearchPath) != 1
        || countBelow(root, kTLList) != 1)
        return false;
    QDomDocument::operator=(parsed);
    return true;
}

void ZrCTLSettings::_loadItems(QString &searchPath, QList<_ZrCTLItem> &items) const
{
    const QDomElement root = documentElement();
    searchPath = root.elementsByTagName(kSearchPath).at(0).toElement().text();
    const QDomNodeList layers =
        root.elementsByTagName(kTLList).at(0).toElement().elementsByTagName(kTL);
    for (int i = 0; i < layers.count(); ++i) {
        const QDomElement layer = layers.at(i).toElement();
        _ZrCTLItem item;
        item.fileName = layer.attribute(QStringLiteral("name"));
        for (QDomElement child = layer.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            if (child.tagName().compare(QLatin1String("Path"), Qt::CaseInsensitive) == 0)
                item.fullPath = child.text();
            else if (child.tagName().compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0)
                item.enabled = child.text() == QLatin1String("True");
        }
        items.append(item);
    }
}

void ZrCTLSettings::_saveItems(const QString &searchPath, const QList<_ZrCTLItem> &items)
{
    QDomElement root = initDocument(*this, kSettingsRoot);
    QDomElement pathElement = createElement(kSearchPath);
    pathElement.appendChild(createTextNode(searchPath));
    root.appendChild(pathElement);
    QDomElement list = createElement(kTLList);
    for (const _ZrCTLItem &item : items) {
        QDomElement layer = createElement(kTL);
        layer.setAttribute(QStringLiteral("name"), item.fileName);
        QDomElement fullPath = createElement(QStringLiteral("Path"));
        fullPath.appendChild(createTextNode(item.fullPath));
        layer.appendChild(fullPath);
        QDomElement enabled = createElement(QStringLiteral("Enabled"));
        enabled.appendChild(
            createTextNode(item.enabled ? QStringLiteral("True") : QStringLiteral("False")));
        layer.appendChild(enabled);
        list.appendChild(layer);
    }
    root.appendChild(list);
}

void ZrCTLSettings::_createDefault(const QString &path, const QString &additionalSearchPath)
{
    const QString searchPath = ZrCUtil::GetGenTLSearchPath(QString());
    QList<_ZrCTLItem> items;
    QString fullPath;
    QString fileName;
    for (int index = 0;
         ZrCUtil::EnumFiles(index, searchPath, QStringLiteral("*.cti"), fullPath, fileName);
         ++index) {
        _ZrCTLItem item;
        item.fileName = fileName;
        item.fullPath = fullPath;
        item.enabled = isOwnProducer(fileName);
        for (const _ZrCTLPreferredItem &preferred : ZrCTLSettingsPreferred::getInstance().items)
            item.enabled = item.enabled || fileName == preferred.fileName;
        items.append(item);
    }
    SaveToFile(path, additionalSearchPath, items);
}

// --- ZrCTLSettingsPreferred ------------------------------------------------------------

ZrCTLSettingsPreferred &ZrCTLSettingsPreferred::getInstance()
{
    static ZrCTLSettingsPreferred instance;
    return instance;
}

ZrCTLSettingsPreferred::ZrCTLSettingsPreferred()
{
    _createDefault();
    _loadPreferredTL();
}

void ZrCTLSettingsPreferred::_createDefault() { initDocument(_document, kPreferredRoot); }

void ZrCTLSettingsPreferred::_loadPreferredTL()
{
    const QString path = configPath("tl_preferred.xml");
    if (!QFile::exists(path))
        saveDocument(_document, path);
    items.append({QStringLiteral("Euresys"), QStringLiteral("coaxlink.cti")});
    _loadDefault(path);
}

bool ZrCTLSettingsPreferred::_loadDefault(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || !_validateAndSet(&file))
        return false;
    _loadItems(items);
    return true;
}

bool ZrCTLSettingsPreferred::_validateAndSet(QFile *file)
{
    QDomDocument parsed;
    if (!parsed.setContent(file, false) || parsed.documentElement().tagName() != kPreferredRoot)
        return false;
    _document = parsed;
    return true;
}

void ZrCTLSettingsPreferred::_loadItems(QList<_ZrCTLPreferredItem> &list) const
{
    const QDomNodeList layers = _document.documentElement().elementsByTagName(kTL);
    for (int i = 0; i < layers.count(); ++i) {
        _ZrCTLPreferredItem item;
        for (QDomElement child = layers.at(i).firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            if (child.tagName().compare(QLatin1String("Vendor"), Qt::CaseInsensitive) == 0)
                item.vendor = child.text();
            else if (child.tagName().compare(QLatin1String("TLName"), Qt::CaseInsensitive) == 0)
                item.fileName = child.text();
        }
        list.append(item);
    }
}
