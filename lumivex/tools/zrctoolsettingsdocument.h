#pragma once
// The common form of the tools' XML files (polling list, sequencer sets, look-up
// table): an XML declaration, a root named after the file kind that declares the
// schema namespaces, and the kind's own children. The document never reports to the
// user: its operations return whether they worked and the caller tells the user.

#include <QDomDocument>
#include <QString>
#include <QStringList>

class QFile;
class QIODevice;
class QXmlStreamWriter;

class ZrCToolSettingsDocument : public QDomDocument
{
public:
    virtual ~ZrCToolSettingsDocument() = default;

    // Writes the whole document, 4 blanks of indentation per level, through a
    // QSaveFile: false when the document is null or the file could not be written
    // completely, and the previous file is then left as it was. The same document
    // gives the same bytes in every process: the declaration is always
    // <?xml version="1.0" encoding="UTF-8"?>, and each element's attributes come in
    // the kind's order, then any others by name.
    bool SaveToFile(const QString &path) const;

protected:
    // The default content: declaration, `rootName` with the namespace attributes,
    // and one empty element for each of `fixedChildren`. `attributeOrder`: the kind's
    // attributes in the order they are written, after the namespace attributes.
    ZrCToolSettingsDocument(const QString &rootName, const QStringList &fixedChildren = {},
                            const QStringList &attributeOrder = {});

    // Opens, parses and checks the file and adopts it as this document's content. A
    // file that could not be written back (text that decodes to a lone surrogate) is
    // refused too. On failure the document keeps its content.
    bool _load(const QString &path);
    bool _validateAndSet(QFile *file);
    // The kind's rule on how often its elements may occur in a parsed file.
    virtual bool _acceptsContent(const QDomDocument &parsed) const;

private:
    QStringList _orderedAttributes(const QDomElement &element) const;
    void _write(QXmlStreamWriter &writer, const QDomNode &node) const;
    // Writes `document` in this kind's form; false when the writer fails.
    bool _writeDocument(QIODevice *device, const QDomDocument &document) const;

    QString _rootName;
    QStringList _attributeOrder;
};
