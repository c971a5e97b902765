#pragma once
// The image lists of a calibration assistant: two sets of image files (1 dark, 2 bright),
// each a list widget of paths with its "Delete" button and a label that holds and shows
// the set's mean image, and one image size common to both. Adding a file reads it once,
// checks it and keeps a checksum of its bytes; taking it out again reads it anew and only
// a file that still matches that checksum leaves the mean, so that a mean never loses
// what it did not get. Message boxes are parented to the assistant's window.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;
class ZrCPixmapLabel;

class ZrCImageSets
{
public:
    enum { DarkSet = 1, BrightSet = 2 };

    // One set as the window has it; update, count and clear reach the set's running mean.
    struct Set {
        QListWidget *list = nullptr;
        QPushButton *deleteButton = nullptr;
        ZrCPixmapLabel *label = nullptr;
        // Adds (+1) or removes (-1) an image to or from the mean image (changed in place).
        std::function<bool(QImage &mean, const QImage &image, int direction)> update;
        std::function<uint32_t()> count;
        std::function<void()> clear;
    };

    // The set of `params` (a set class with update, count and clear) in these widgets.
    template <class Params>
    static Set setOf(Params &params, QListWidget *list, QPushButton *deleteButton,
                     ZrCPixmapLabel *label)
    {
        Set s;
        s.list = list;
        s.deleteButton = deleteButton;
        s.label = label;
        s.update = [&params](QImage &mean, const QImage &image, int direction) {
            return params.update(mean, image, direction);
        };
        s.count = [&params] { return params.count(); };
        s.clear = [&params] { params.clear(); };
        return s;
    }

    // `folderKey`: the key of group "Directory" that remembers the folder of the images;
    // `incompatibleText` follows the path of an image whose size differs from the sets'.
    ZrCImageSets(QWidget *window, const QString &folderKey,
                 const QString &incompatibleText = QStringLiteral(": incompatible image!"));

    void setSet(int set, const Set &description);

    // Asks for image files and adds each one the set's list does not hold yet, in the
    // dialog's order; remembers the folder of the first one.
    void addSelectedFiles(int set);
    // Reads, checks and adds one file to the set's mean; the list is the caller's.
    bool loadImage(const QString &path, int set);
    // Takes the selected files out of the set. Deleting all of a set's items empties it
    // without reading them; otherwise a file that cannot be read or has changed since it
    // was added keeps its item and its share of the mean, and a box says so.
    void deleteSelectedFiles(int set);
    // An item was pressed: it becomes current and the set's "Delete" button is enabled.
    void itemPressed(int set, QListWidgetItem *item);

    QSize imageSize() const { return _size; }
    // The remembered folder of the assistant's files; a new one is stored in the settings.
    const QString &folder() const { return _folder; }
    void rememberFolder(const QString &folder);

private:
    struct Slot {
        Set set;
        QHash<QString, QByteArray> checksums; // by path, of the files in the mean
    };
    Slot &_slot(int set) { return set == DarkSet ? _dark : _bright; }
    // The file's bytes decoded and their checksum; a null image when it cannot be read.
    static QImage _read(const QString &path, QByteArray *checksum);
    void _emptySet(int set);

    QWidget *_window;
    QString _folderKey;
    QString _incompatibleText;
    QString _folder;
    QSize _size;
    Slot _dark, _bright;
};
