/*
 * Keeps the dark and bright image lists of a calibration window in step with their running means,
 * whose update, count and clear reach the caller's parameter object. loadImage decodes a file and
 * checks its format, the common size and the image limit before it touches the mean. It records a
 * SHA-256 of the file's bytes by path. deleteSelectedFiles reads each file again and subtracts it
 * only while that checksum still matches. _emptySet clears a set and drops the common size once no
 * set holds images.
 */
#include "zrcimagesets.h"

#include "zrcpixmaplabel.h"
#include "zrcrunningmean.h"
#include "zrcsettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

ZrCImageSets::ZrCImageSets(QWidget *window, const QString &folderKey,
                           const QString &incompatibleText)
    : _window(window), _folderKey(folderKey), _incompatibleText(incompatibleText)
{
    _folder = ZrCSettings::getInstance()
                  .Get(QStringLiteral("Directory"), folderKey, QVariant())
                  .toString();
}

void ZrCImageSets::setSet(int set, const Set &description) { _slot(set).set = description; }

QImage ZrCImageSets::_read(const QString &path, QByteArray *checksum)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QImage();
    *checksum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return QImage::fromData(bytes);
}

void ZrCImageSets::addSelectedFiles(int set)
{
    const QStringList files = QFileDialog::getOpenFileNames(nullptr, QStringLiteral("image paths"),
                                                            _folder, QStringLiteral("bmp (*.bmp)"));
    if (files.isEmpty())
        return;
    QListWidget *list = _slot(set).set.list;
    for (const QString &path : files) {
        // Paths already in the list are skipped, and only a file that loadImage accepts gets an
        // item.
        if (!list->findItems(path, Qt::MatchExactly).isEmpty())
            continue;
        if (loadImage(path, set))
            list->addItem(path);
    }
    // The first file's folder is remembered even when none of the files could be added.
    rememberFolder(QFileInfo(files.first()).absolutePath());
}

void ZrCImageSets::rememberFolder(const QString &folder)
{
    // The settings are written only when the folder actually changes.
    if (folder == _folder)
        return;
    ZrCSettings::getInstance().Set(QStringLiteral("Directory"), _folderKey, folder);
    _folder = folder;
}

bool ZrCImageSets::loadImage(const QString &path, int set)
{
    Slot &slot = _slot(set);
    QByteArray checksum;
    const QImage image = _read(path, &checksum);
    if (image.isNull()) {
        QMessageBox::critical(_window, QStringLiteral("Load Image"),
                              path + QStringLiteral("Failed!"));
        return false;
    }
    if (image.format() != QImage::Format_Indexed8 && image.format() != QImage::Format_RGB32) {
        QMessageBox::information(_window, QStringLiteral("Load Image"),
                                 path + QStringLiteral(": Image Format Not Supported!"));
        return false;
    }
    if (!_size.isEmpty() && image.size() != _size) {
        QMessageBox::information(_window, QStringLiteral("Load Image:"), path + _incompatibleText);
        return false;
    }
    // The remainder byte holds exact sums of at most this many images.
    if (slot.set.count() >= ZrCRunningMean::MaxImages) {
        QMessageBox::information(_window, QStringLiteral("Load Image"),
                                 path
                                     + QStringLiteral(": a set holds at most %1 images.")
                                           .arg(ZrCRunningMean::MaxImages));
        return false;
    }
    QImage mean = slot.set.label->getImage();
    // The first image of a set starts a Grayscale8 mean of its own size; a null image after this
    // means the allocation failed.
    if (mean.isNull())
        mean = QImage(image.size(), QImage::Format_Grayscale8);
    if (mean.isNull() || !slot.set.update(mean, image, 1)) {
        QMessageBox::critical(_window, QStringLiteral("Load Image"),
                              QStringLiteral("Out of memory!"));
        return false;
    }
    // Only an image that is in fixes the common size.
    _size = image.size();
    slot.checksums.insert(path, checksum);
    slot.set.label->setImage(mean);
    return true;
}

void ZrCImageSets::deleteSelectedFiles(int set)
{
    Slot &slot = _slot(set);
    QListWidget *list = slot.set.list;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    // With every item selected the set is cleared outright, so files that can no longer be read or
    // have changed cannot block the clear.
    if (selected.size() == list->count()) {
        list->clear();
        _emptySet(set);
        return;
    }
    QStringList kept;
    QImage mean = slot.set.label->getImage();
    for (QListWidgetItem *item : selected) {
        const QString path = item->text();
        QByteArray checksum;
        const QImage image = _read(path, &checksum);
        // The removal works on a copy of the mean that reaches the label only after the loop. A
        // file whose bytes differ from those recorded when it was added is kept, because
        // subtracting it would take out pixels the mean never got.
        if (image.isNull() || checksum != slot.checksums.value(path)
            || !slot.set.update(mean, image, -1)) {
            kept << path;
            continue;
        }
        slot.checksums.remove(path);
        delete item;
    }
    if (slot.set.count() == 0) {
        _emptySet(set);
    } else {
        slot.set.label->setImage(mean);
    }
    // The Delete button stays enabled only while some item, such as a kept one, is still selected.
    slot.set.deleteButton->setEnabled(!list->selectedItems().isEmpty());
    if (!kept.isEmpty())
        QMessageBox::information(
            _window, QStringLiteral("Delete Image"),
            QStringLiteral("These files cannot be read or have changed since they were added; "
                           "they stay in the set and in its mean image:\n")
                + kept.join(QLatin1Char('\n')));
}

void ZrCImageSets::_emptySet(int set)
{
    Slot &slot = _slot(set);
    slot.set.clear();
    slot.checksums.clear();
    slot.set.label->setImage(QImage());
    slot.set.label->clear();
    slot.set.deleteButton->setEnabled(false);
    const Slot &other = _slot(set == DarkSet ? BrightSet : DarkSet);
    // A set without a count function, as in a one-set assistant, counts as empty; the common size
    // is dropped only when neither set holds images.
    if (!other.set.count || other.set.count() == 0)
        _size = QSize();
}

void ZrCImageSets::itemPressed(int set, QListWidgetItem *item)
{
    Slot &slot = _slot(set);
    slot.set.deleteButton->setEnabled(true);
    slot.set.list->setCurrentItem(item);
}
