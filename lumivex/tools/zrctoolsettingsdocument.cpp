#include "zrctoolsettingsdocument.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

const QString XsdAttribute = QStringLiteral("xmlns:xsd");
const QString XsiAttribute = QStringLiteral("xmlns:xsi");

} // namespace

ZrCToolSettingsDocument::ZrCToolSettingsDocument(const QString &rootName,
                                                 const QStringList &fixedChildren,
                                                 const QStringList &attributeOrder)
    : _rootName(rootName), _attributeOrder(QStringList{XsdAttribute, XsiAttribute} + attributeOrder)
{
    appendChild(createProcessingInstruction(QStringLiteral("xml"),
                                            QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = createElement(rootName);
    root.setAttribute(XsdAttribute, QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    root.setAttribute(XsiAttribute, QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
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
    // Adopted, it would be lost at the next save.
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    if (!_writeDocument(&written, parsed))
        return false;
    QDomDocument::operator=(parsed);
    return true;
}

bool ZrCToolSettingsDocument::_acceptsContent(const QDomDocument &) const { return true; }

QStringList ZrCToolSettingsDocument::_orderedAttributes(const QDomElement &element) const
{
    const QDomNamedNodeMap attributes = element.attributes();
    QStringList names;
    for (int i = 0; i < attributes.count(); ++i)
        names << attributes.item(i).nodeName();
    // The kind's own attributes in their order, then any others by name.
    const auto rank = [this](const QString &name) {
        const qsizetype at = _attributeOrder.indexOf(name);
        return at < 0 ? _attributeOrder.size() : at;
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const qsizetype ra = rank(a);
        const qsizetype rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    return names;
}

void ZrCToolSettingsDocument::_write(QXmlStreamWriter &writer, const QDomNode &node) const
{
    switch (node.nodeType()) {
    case QDomNode::ElementNode: {
        const QDomElement element = node.toElement();
        writer.writeStartElement(element.tagName());
        for (const QString &name : _orderedAttributes(element))
            writer.writeAttribute(name, element.attribute(name));
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            _write(writer, child);
        writer.writeEndElement();
        break;
    }
    case QDomNode::TextNode:
        writer.writeCharacters(node.nodeValue());
        break;
    case QDomNode::CDATASectionNode:
        writer.writeCDATA(node.nodeValue());
        break;
    case QDomNode::CommentNode:
        writer.writeComment(node.nodeValue());
        break;
    case QDomNode::ProcessingInstructionNode: {
        // The declaration is the writer's own, whatever the file loaded held (targets
        // beginning with "xml" are reserved; the parser lets bytes after it through).
        const QDomProcessingInstruction instruction = node.toProcessingInstruction();
        if (!instruction.target().startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
            writer.writeProcessingInstruction(instruction.target(), instruction.data());
        break;
    }
    case QDomNode::EntityReferenceNode: // written as what it stands for
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            _write(writer, child);
        break;
    default: // document type and the like: not part of these files
        break;
    }
}

bool ZrCToolSettingsDocument::_writeDocument(QIODevice *device, const QDomDocument &document) const
{
    // Written node by node, not through QDomDocument::save(), which puts attributes in
    // hash order (different in every process) and copies whatever declaration a loaded
    // file had.
    QXmlStreamWriter writer(device);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument(QStringLiteral("1.0"));
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling())
        _write(writer, node);
    writer.writeEndDocument();
    return !writer.hasError();
}

bool ZrCToolSettingsDocument::SaveToFile(const QString &path) const
{
    if (isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile::commit() does not see a failure of the last buffered write: flush first.
    if (!_writeDocument(&file, *this) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
