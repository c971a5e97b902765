#pragma once
// The viewer's choice of GenTL producers: tl_settings.xml (every known producer with
// its path and enabled flag, and one additional producer search path) and
// tl_preferred.xml (producers of other makers that are enabled by default), each
// with one process-wide object in the settings store's configuration folder.

#include <QDomDocument>
#include <QList>
#include <QString>

class QFile;

struct _ZrCTLItem {
    QString fileName; // with its ".cti" extension
    QString fullPath; // folder, "/" and file name
    bool enabled = false;
};

struct _ZrCTLPreferredItem {
    QString vendor;
    QString fileName;
};

class ZrCTLSettings : public QDomDocument
{
public:
    // The process-wide object; the first call writes the default configuration
    // when tl_settings.xml is missing, invalid or names no producer.
    static ZrCTLSettings &getInstance();

    // tl_settings.xml in the configuration folder.
    static QString defaultPath();

    // An entry of the program's own producers stored from a folder off the producer search
    // path is given the file of the same name in the program's own producer folder (a moved
    // or copied program keeps its producers).
    bool LoadDefault(QString &searchPath, QList<_ZrCTLItem> &items);
    bool SaveDefault(const QString &searchPath, const QList<_ZrCTLItem> &items);

    // False, leaving the outputs and the document untouched, when the file cannot
    // be read or is no valid producer configuration; items are appended to.
    bool LoadFromFile(const QString &path, QString &searchPath, QList<_ZrCTLItem> &items);
    // Writes through a QSaveFile: true only when the whole file was committed; on
    // failure the previous file stays as it was.
    bool SaveToFile(const QString &path, const QString &searchPath, const QList<_ZrCTLItem> &items);

private:
    ZrCTLSettings();
    bool _validateAndSet(QFile *file);
    void _loadItems(QString &searchPath, QList<_ZrCTLItem> &items) const;
    void _saveItems(const QString &searchPath, const QList<_ZrCTLItem> &items);
    void _createDefault(const QString &path, const QString &additionalSearchPath);
};

class ZrCTLSettingsPreferred
{
public:
    static ZrCTLSettingsPreferred &getInstance();

    // The built-in entry first, then those of tl_preferred.xml in document order.
    QList<_ZrCTLPreferredItem> items;

private:
    ZrCTLSettingsPreferred();
    void _createDefault();
    void _loadPreferredTL();
    bool _loadDefault(const QString &path);
    bool _validateAndSet(QFile *file);
    void _loadItems(QList<_ZrCTLPreferredItem> &list) const;

    QDomDocument _document;
};
