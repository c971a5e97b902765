/*
 * Serves as the shared base of the shading assistants. It holds the camera handles, the byte-swap
 * flag and the image-set helper, and wraps the features for shading control, map selection and the
 * parameter lock. A subclass packs its map into words, fills an Upload and calls _writeMap.
 * _writeMap writes chunk by chunk through a feature or at the fixed map address, and switches
 * correction on only after every chunk is written. The upload button follows both whether a map
 * exists and whether the camera is streaming, rechecked on show, activation and mouse entry.
 */
#include "shading/zrcshadingassistant.h"

#include "zrcfeaturemanager.h"
#include "zrcfiledialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

// The camera's shading memory: map words from the first byte on.
constexpr uint32_t MapAddress = 0x10100000;

} // namespace

ZrCShadingAssistant::ZrCShadingAssistant(ZrCFeatureManager *deviceModule,
                                         ZrCFeatureManager *remoteDevice, bool swap,
                                         const QString &incompatibleText, QWidget *parent)
    : QWidget(parent, Qt::Window), _deviceModule(deviceModule), _remote(remoteDevice), _swap(swap),
      _sets(this, QStringLiteral("SHCSettingsFileDir"), incompatibleText)
{
    // The window deletes itself when closed, so a pointer to it must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
}

bool ZrCShadingAssistant::getShadingCorrectionControlEnabel(bool *enabled)
{
    QVariant value;
    if (!_remote->GetValue("Shading_Control", value, false, false))
        return false;
    *enabled = value.toLongLong() != 0;
    return true;
}

bool ZrCShadingAssistant::getSelectedShadingCorrectionMap(QVariant &map)
{
    return _remote->GetValue("Shading_MapSelect", map, false, false);
}

bool ZrCShadingAssistant::isParamlocked()
{
    // A failed read counts as not locked, so uploads are then not refused for streaming.
    QVariant locked = 0;
    if (!_remote->GetValue("TLParamsLocked", locked, false, false))
        return false;
    return locked.toLongLong() == 1;
}

bool ZrCShadingAssistant::setSelectedShadingCorrectionMap(const QVariant &map)
{
    return _remote->SetValue("Shading_MapSelect", map, false);
}

bool ZrCShadingAssistant::setShadingCorrectionControlEnabel(bool on)
{
    return _remote->SetValue("Shading_Control", QVariant(uint(on ? 1 : 0)), false);
}

bool ZrCShadingAssistant::_sensorSize(uint64_t *width, uint64_t *height)
{
    // Each pair needs both values readable, non-null and positive, and the first valid pair wins.
    // For example, SensorWidth 0 falls through to WidthMax and HeightMax. On failure *width and
    // *height keep their old values.
    const auto pair = [this, width, height](const char *w, const char *h) {
        QVariant a, b;
        if (!_remote->GetValue(w, a, false, false) || !_remote->GetValue(h, b, false, false)
            || a.isNull() || b.isNull() || a.toLongLong() <= 0 || b.toLongLong() <= 0)
            return false;
        *width = uint64_t(a.toLongLong());
        *height = uint64_t(b.toLongLong());
        return true;
    };
    return pair("SensorWidth", "SensorHeight") || pair("WidthMax", "HeightMax");
}

bool ZrCShadingAssistant::_refuseWhileStreaming()
{
    if (!isParamlocked())
        return false;
    _endWait();
    QMessageBox::critical(this, QStringLiteral("Upload Map"),
                          QStringLiteral("stop streaming before uploading map to camera"));
    return true;
}

bool ZrCShadingAssistant::_refuseTooLarge(const QString &what)
{
    _endWait();
    QMessageBox::critical(this, QStringLiteral("Upload Map"),
                          QStringLiteral("upload failed: ") + what);
    return false;
}

bool ZrCShadingAssistant::_writeMap(const QByteArray &words, const Upload &upload)
{
    const qint64 length = words.size();
    const auto fail = [this, &upload](const QString &text) {
        _remote->EnableInvalidateCallback(true);
        _endWait();
        QMessageBox::information(this, upload.title, text);
        return false;
    };
    // Invalidate callbacks stay off for the whole write and are turned back on both in fail and
    // after success.
    _remote->EnableInvalidateCallback(false);
    for (qint64 offset = 0; offset < length; offset += upload.chunk) {
        // A chunk is last when fewer than a full chunk of bytes remain. For example, 1000 bytes in
        // 512-byte chunks give offsets 0 and 512, and the second chunk of 488 bytes is last.
        const bool last = length - offset < upload.chunk;
        unsigned long size = (unsigned long)(last ? length - offset : upload.chunk);
        // Progress is the offset as a percentage of progressBase. For example, offset 512 of 1024
        // shows 50.
        emit actionViewerUpdateProcessBar(false, int(offset * 100 / upload.progressBase));
        const auto *data = reinterpret_cast<const unsigned char *>(words.constData() + offset);
        // The feature path takes the byte offset within the feature. The raw path adds the offset
        // to MapAddress.
        const bool written = upload.feature
            ? _deviceModule->SetDeviceRegisterValue(upload.feature, data, &size,
                                                    (unsigned long)offset)
            : _deviceModule->SetRegisterValue(MapAddress + uint32_t(offset),
                                              const_cast<unsigned char *>(data), &size);
        if (!written)
            return fail(last ? upload.lastFailure : upload.chunkFailure);
    }
    // Only a complete map is switched on.
    if (!setShadingCorrectionControlEnabel(true))
        return fail(QStringLiteral("upload failed: the shading correction cannot be switched on"));
    _remote->EnableInvalidateCallback(true);
    emit actionViewerUpdateProcessBar(true, 100);
    return true;
}

void ZrCShadingAssistant::_setMapUploadable(bool uploadable)
{
    _mapUploadable = uploadable;
    _showUploadState();
}

void ZrCShadingAssistant::_showUploadState()
{
    if (!_uploadButton)
        return;
    // The lock is queried only when a map exists. The tooltip explains why the button is disabled
    // while streaming.
    const bool streaming = _mapUploadable && isParamlocked();
    _uploadButton->setEnabled(_mapUploadable && !streaming);
    _uploadButton->setToolTip(
        streaming ? QStringLiteral("stop streaming before uploading map to camera") : QString());
}

bool ZrCShadingAssistant::event(QEvent *event)
{
    // The camera window starts and stops the stream: look again when the user comes back.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::Enter:
        _showUploadState();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ZrCShadingAssistant::_keepTextsWhole()
{
    // Each button keeps at least its size hint so its label is not cut. This needs a layout to be
    // set, as after setupUi.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setMinimumWidth(std::max(button->minimumWidth(), button->sizeHint().width()));
    setMinimumSize(minimumSize().expandedTo(layout()->minimumSize()));
    resize(size().expandedTo(minimumSize()));
}

QString ZrCShadingAssistant::_chooseMapFile(bool save, const QString &title, const QString &filter,
                                            bool *cancelled)
{
    // Saving uses ZrCFileDialog and opening uses QFileDialog, both starting in the remembered
    // folder. An empty path means the dialog was dismissed.
    const QString path = save
        ? ZrCFileDialog::getSaveFileName(nullptr, title, _sets.folder(), filter)
        : QFileDialog::getOpenFileName(nullptr, title, _sets.folder(), filter);
    if (cancelled)
        *cancelled = path.isEmpty();
    return path;
}

void ZrCShadingAssistant::_rememberFolderOf(const QString &file)
{
    _sets.rememberFolder(QFileInfo(file).absolutePath());
}

void ZrCShadingAssistant::_beginWait()
{
    // _waiting keeps the override cursor balanced: repeated begins push it once, and _endWait
    // restores only what was pushed.
    if (!_waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    _waiting = true;
}

void ZrCShadingAssistant::_endWait()
{
    if (_waiting)
        QGuiApplication::restoreOverrideCursor();
    _waiting = false;
}
