#include "zrctoolsettingsdocument.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

ZrCToolSettingsDocument::ZrCToolSettingsDocument(const QString &rootName,
                                                 const QStringList &fixedChildren)
    : _rootName(rootName)
{
    appendChild(createProcessingInstruction(QStringLiteral("xml"),
                                            QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = createElement(rootName);
    root.setAttribute(QStringLiteral("xmlns:xsd"),
                      QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    root.setAttribute(QStringLiteral("xmlns:xsi"),
                      QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    appendChild(root);
    for (const QString &child : fixedChildren)
        root.appendChild(createElement(child));
}

bool ZrCToolSettingsDocument::_load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    return _validateAndSet(&file);
}

bool ZrCToolSettingsDocument::_validateAndSet(QFile *file)
{
    QDomDocument parsed;
    if (!parsed.setContent(file, false))
        return false;
    if (parsed.documentElement().tagName() != _rootName)
        return false;
    if (!_acceptsContent(parsed))
        return false;
    QDomDocument::operator=(parsed);
    return true;
}

bool ZrCToolSettingsDocument::_acceptsContent(const QDomDocument &) const { return true; }

bool ZrCToolSettingsDocument::SaveToFile(const QString &path) const
{
    if (isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    save(stream, 4, QDomNode::EncodingFromDocument);
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
