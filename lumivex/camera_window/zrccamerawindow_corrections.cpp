// The camera window's correction side: the defect-pixel and shading assistants' state for
// the view and the main window, the correction-map entries, the upload progress with the
// offer to store the result in the camera's user set, and colour correction.
#include "zrccamerawindow.h"

#include "colorcorrection/zrccolorcorrection.h"
#include "defectpixel/zrcdefectpixelcorrection.h"
#include "imageview/zrcimageviewwidget.h"
#include "shading/zrcnushadingcorrection.h"
#include "shading/zrcshadingcorrection.h"
#include "zrccamera.h"
#include "zrcfeaturemanager.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

#include <mutex>

namespace {

// The arrow over a question or message while a wait cursor is on: the user is to answer.
struct ArrowCursor {
    // Pushes an arrow onto the application's override-cursor stack, and the destructor pops it
    // again. Whatever was on top before, such as the wait cursor of an enclosing WaitCursor, comes
    // back when the scope ends.
    ArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that each push is matched by exactly one restore.
    ArrowCursor(const ArrowCursor &) = delete;
    ArrowCursor &operator=(const ArrowCursor &) = delete;
};

// One caption shared by the success box and the failure box of SaveSettignsToUserSet.
const QString UserSetTitle = QStringLiteral("User Set Control    ");

} // namespace

// --- Correction state ---

template <typename Assistant>
void ZrCCameraWindow::_adoptAssistant(Assistant *assistant)
{
    // Three steps: the destroyed signal goes to _onAssistantWidgetDestroyed, the assistant's
    // (done, value) progress signal goes to onProgressBarValueChanged, and the shared upload
    // dialog is made if it does not exist yet.
    _watchTool(assistant);
    connect(assistant, &Assistant::actionViewerUpdateProcessBar, this,
            &ZrCCameraWindow::onProgressBarValueChanged);
    // The first assistant adopted creates the dialog; for every later one the guard in
    // _makeUploadProgress turns this into a no-op.
    _makeUploadProgress();
}

// Makes the defect-pixel assistant on first use and then emits its current state. A later call
// only reads and emits the state again.
void ZrCCameraWindow::onInitDefectPixelCorection()
{
    if (!_defectPixelWidget) {
        _defectPixelWidget = new ZrCDefectPixelCorrection(
            _camera->deviceFeatureManager, _camera->remoteDeviceFeatureManager, _cameraName,
            _defectPixelNoGeneration, this);
        // The byte order is given after construction here, while the shading assistants receive it
        // in their constructors.
        _defectPixelWidget->setEndianess(_bigEndian);
        _adoptAssistant(_defectPixelWidget.data());
    }
    bool enabled = false;
    // If the getter writes nothing, enabled stays false.
    _defectPixelWidget->getPixelsCorrectionControlEnabel(&enabled);
    QVariant map;
    _defectPixelWidget->getSelectedDefectPixelCorrectionMap(map);
    // The second value is true only when the selected map reads as 1, the index that
    // onSelectCustomMap writes. A map of 0 (factory) or one that cannot be read gives false.
    emit updateDefectPixelStatus(enabled, map.toInt() == 1, _defectPixelWidget->isParamlocked());
}

// The per-pixel assistant takes precedence over the cluster one. When neither kind is supported,
// the function returns without emitting anything.
void ZrCCameraWindow::onInitShadingCorection()
{
    ZrCShadingAssistant *assistant = _shadingAssistant();
    if (!assistant) {
        // The chained assignment stores the new assistant in its member and in the local in one
        // step.
        if (_nuShadingSupported)
            assistant = _nuShadingWidget = new ZrCNUShadingCorrection(
                _camera->deviceFeatureManager, _camera->remoteDeviceFeatureManager, _cameraName,
                _bigEndian, this);
        else if (_clusterShadingSupported)
            assistant = _shadingWidget = new ZrCShadingCorrection(
                _camera->deviceFeatureManager, _camera->remoteDeviceFeatureManager, _cameraName,
                _bigEndian, this);
        else
            return;
        _adoptAssistant(assistant);
    }
    bool enabled = false;
    assistant->getShadingCorrectionControlEnabel(&enabled);
    QVariant map;
    assistant->getSelectedShadingCorrectionMap(map);
    // Unlike the defect-pixel status, this emits the raw map index, which is 0 to 2 as written by
    // onSelectMap0..2. A map that cannot be read gives 0.
    emit updateShadingStatus(enabled, map.toInt(), assistant->isParamlocked());
}

// The support check is made here because onInitDefectPixelCorection has none; the shading path
// tests its flags inside onInitShadingCorection.
void ZrCCameraWindow::onShowDefectPixelCorrection()
{
    if (_defectPixelSupported)
        onInitDefectPixelCorection();
}

void ZrCCameraWindow::onShowShadingCorrection() { onInitShadingCorection(); }

ZrCShadingAssistant *ZrCCameraWindow::_shadingAssistant() const
{
    // The support flags exclude each other, so at most one of the two is ever made.
    if (_nuShadingWidget)
        return _nuShadingWidget;
    // Returns null while neither shading assistant has been made.
    return _shadingWidget;
}

// --- Upload progress and the user set ---

void ZrCCameraWindow::_makeUploadProgress()
{
    // Only one dialog exists; it is shared by every adopted assistant.
    if (_uploadProgress)
        return;
    _uploadProgress = new QProgressDialog(_view);
    _uploadProgress->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Window-modal, so it blocks input to the view's window while an upload runs.
    _uploadProgress->setWindowModality(Qt::WindowModal);
    _uploadProgress->setWindowTitle(QStringLiteral("Uploading Map..."));
    _uploadProgress->setLabelText(QStringLiteral("Uploading....."));
    // With no cancel button, the user cannot abort an upload from the dialog.
    _uploadProgress->setCancelButton(nullptr);
    _uploadProgress->setRange(0, 100);
    // With a minimum duration of 0, the dialog appears on the first progress value instead of
    // after a delay.
    _uploadProgress->setMinimumDuration(0);
    // A full bar stays up beside the question that follows; cancel() hides it.
    _uploadProgress->setAutoReset(false);
    // Leaves the fresh dialog hidden and reset until an upload reports progress.
    _uploadProgress->cancel();
}

// When done is set, the reported value is ignored and the bar is filled. For example, (true, 37)
// sets 100, the maximum set in _makeUploadProgress.
void ZrCCameraWindow::onProgressBarValueChanged(bool done, int value)
{
    if (!_uploadProgress)
        return;
    {
        // A shown modal progress dialog lets events through while the upload runs on:
        // the window must not go from under it meanwhile.
        PumpingEvents pumping(this);
        _uploadProgress->setValue(done ? _uploadProgress->maximum() : value);
    }
    // Intermediate progress ends here; only the final report goes on to ask about the user set.
    if (!done)
        return;
    _uploadProgress->setLabelText(
        QStringLiteral(" upload to Camera finished (Save Current  Settings) "));
    // The question box runs its own event loop; this pointer turns null if the window is deleted
    // meanwhile.
    const QPointer<ZrCCameraWindow> self(this);
    QMessageBox::StandardButton answer = QMessageBox::No;
    {
        // The arrow appears over any wait cursor only while the question is open.
        ArrowCursor arrow;
        answer = QMessageBox::question(
            this, QStringLiteral("Upload Map To Camera"),
            QStringLiteral("Upload Map Successful:  do you want to store the map and current "
                           "camera settings to the active User Set ? ( if <Default User Set> is "
                           "active the changes will be stored in <User Set 1> )"),
            QMessageBox::Yes | QMessageBox::No);
    }
    // Once the box returns, nothing on the window is touched if the window is gone or closing.
    if (!self || _leaving())
        return;
    if (answer == QMessageBox::Yes) {
        // The save shows its own message boxes, so the window is checked again afterwards.
        SaveSettignsToUserSet();
        if (!self || _leaving())
            return;
    }
    // The label is reset for the next upload, and then the dialog is hidden and reset.
    _uploadProgress->setLabelText(QStringLiteral(" Upload Map To Camera...... "));
    _uploadProgress->cancel();
}

// Example: if the selector reads 2, one command is written to UserSetSave. If it reads 0, three
// writes are chained with &&, so the first failure stops the rest. With no remote manager or no
// readable selector, saved stays false and the warning is shown.
bool ZrCCameraWindow::SaveSettignsToUserSet()
{
    // Enumerations go by entry index, a written command is executed. The default set
    // (index 0) cannot be written: the map goes into set 1, which then becomes active.
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    ZrCFeatureData selector;
    bool saved = false;
    if (remote && remote->GetData("UserSetSelector", selector) && selector.value.isValid()) {
        if (selector.value.toInt() != 0)
            saved = remote->SetValue("UserSetSave", QVariant(1));
        else
            saved = remote->SetValue("UserSetSelector", QVariant(1))
                && remote->SetValue("UserSetSave", QVariant(1))
                && remote->SetValue("UserSetLoad", QVariant(1));
    }
    // The arrow covers whichever result box follows.
    ArrowCursor arrow;
    if (saved)
        QMessageBox::information(this, UserSetTitle,
                                 QStringLiteral("   Save Setting successful     "));
    else
        QMessageBox::warning(this, UserSetTitle, QStringLiteral("Save Setting failed!"));
    return saved;
}

// --- Defect-pixel map entries ---

void ZrCCameraWindow::onShowDefectPixelCorrectionWidget()
{
    // Nothing happens until onInitDefectPixelCorection has made the assistant.
    if (!_defectPixelWidget)
        return;
    WaitCursor wait;
    _raiseTool(_defectPixelWidget);
}

void ZrCCameraWindow::onImportMap()
{
    if (!_defectPixelWidget)
        return;
    WaitCursor wait;
    const QPointer<ZrCCameraWindow> self(this);
    // The window is checked again after LoadMap. _defectPixelWidget is tested again as well, since
    // the tool pointer forgets a destroyed widget.
    if (!_defectPixelWidget->LoadMap() || !self || _leaving() || !_defectPixelWidget)
        return;
    // The upload's progress reaches onProgressBarValueChanged through the connection made in
    // _adoptAssistant.
    _defectPixelWidget->upload_defpix_map();
}

void ZrCCameraWindow::onExportMap()
{
    if (!_defectPixelWidget)
        return;
    const QPointer<ZrCCameraWindow> self(this);
    bool saved = false;
    {
        WaitCursor wait;
        // The download, the survival checks and SaveMap short-circuit, so a failed download never
        // writes a file.
        saved = _defectPixelWidget->download_defpix_map() && self && !_leaving()
            && _defectPixelWidget && _defectPixelWidget->SaveMap();
    }
    // The success box comes after the wait cursor's scope has closed, so it shows a normal cursor.
    if (saved && self && !_leaving())
        QMessageBox::information(this, QStringLiteral("Save Map To File"),
                                 QStringLiteral("  Save Successful  "));
}

void ZrCCameraWindow::onSelectFactoryMap(bool checked)
{
    // A call with checked false does nothing; only the entry being checked writes its index, 0
    // meaning the factory map.
    if (!_defectPixelWidget || !checked)
        return;
    WaitCursor wait;
    _defectPixelWidget->SelectDefectPixelCorrectionMap(QVariant(0));
}

void ZrCCameraWindow::onSelectCustomMap(bool checked)
{
    // Writes index 1, the value that onInitDefectPixelCorection reports as the custom map.
    if (!_defectPixelWidget || !checked)
        return;
    WaitCursor wait;
    _defectPixelWidget->SelectDefectPixelCorrectionMap(QVariant(1));
}

void ZrCCameraWindow::onEnableCorrection(bool enable)
{
    if (!_defectPixelWidget)
        return;
    WaitCursor wait;
    _defectPixelWidget->setPixelsCorrectionControlEnabel(enable);
}

// --- Shading map entries ---

void ZrCCameraWindow::onShowShadingCorrectionWidget()
{
    ZrCShadingAssistant *assistant = _shadingAssistant();
    if (!assistant)
        return;
    WaitCursor wait;
    _raiseTool(assistant);
}

void ZrCCameraWindow::onImportShadingMap()
{
    // The assistant is held as a guarded pointer so that its destruction during LoadMap can be
    // seen.
    const QPointer<ZrCShadingAssistant> assistant = _shadingAssistant();
    if (!assistant)
        return;
    const QPointer<ZrCCameraWindow> self(this);
    bool cancelled = false;
    bool loaded = false;
    {
        WaitCursor wait;
        // LoadMap reports through cancelled whether the file choice was abandoned, which keeps the
        // failure box below from showing.
        loaded = assistant->LoadMap(&cancelled);
        // Returning here still restores the cursor, because the WaitCursor destructor runs as the
        // scope is left.
        if (!self || _leaving() || !assistant)
            return;
        if (loaded)
            assistant->upload_shading_map();
    }
    // The per-pixel assistant's failed import is also told here; the cluster assistant
    // reports its own. A cancelled file dialog is no failure.
    if (!loaded && !cancelled && _nuShadingWidget && self && !_leaving())
        QMessageBox::information(this, QStringLiteral("Load Map"),
                                 QStringLiteral("Load Map failed!"));
}

// map is 0, 1 or 2, passed on unchanged as the selected shading map; unchecking calls are ignored.
void ZrCCameraWindow::_selectShadingMap(bool checked, int map)
{
    ZrCShadingAssistant *assistant = _shadingAssistant();
    if (!assistant || !checked)
        return;
    WaitCursor wait;
    assistant->setSelectedShadingCorrectionMap(QVariant(map));
}

void ZrCCameraWindow::onSelectMap0(bool checked) { _selectShadingMap(checked, 0); }

void ZrCCameraWindow::onSelectMap1(bool checked) { _selectShadingMap(checked, 1); }

void ZrCCameraWindow::onSelectMap2(bool checked) { _selectShadingMap(checked, 2); }

void ZrCCameraWindow::onEnableShadingCorrection(bool enable)
{
    ZrCShadingAssistant *assistant = _shadingAssistant();
    if (!assistant)
        return;
    WaitCursor wait;
    assistant->setShadingCorrectionControlEnabel(enable);
}

// --- Colour correction ---

ZrCColorCorrection *ZrCCameraWindow::_makeColorCorrection()
{
    // Both colour-correction entries use this, so the live-image request is always wired to
    // onUpdateCCMSourceImage.
    auto *window = new ZrCColorCorrection(_camera->remoteDeviceFeatureManager, _cameraName, this);
    connect(window, &ZrCColorCorrection::importLiveImg, this,
            &ZrCCameraWindow::onUpdateCCMSourceImage);
    return window;
}

void ZrCCameraWindow::onShowColorCorrectionWidget()
{
    _showTool(_colorCorrectionWidget, [this] { return _makeColorCorrection(); });
}

// Makes and watches the window without showing it, then tells the view whether colour correction
// is supported.
void ZrCCameraWindow::onShowColorCorrection()
{
    if (!_colorCorrectionWidget) {
        _colorCorrectionWidget = _makeColorCorrection();
        _watchTool(_colorCorrectionWidget);
    }
    emit enableColorCorrection(_colorCorrectionSupported);
}

void ZrCCameraWindow::onUpdateCCMSourceImage()
{
    // Nothing is sent until a frame and a display buffer exist.
    if (!_colorCorrectionWidget || !_currentFrame || !_currentDisplay)
        return;
    // The frame as painted, copied under its lock (the consumer may be refilling the
    // other display buffer meanwhile).
    _ZR_BUFFER_INFO copy;
    {
        // ZrCAcqBuffer serves as its own lockable, so lock_guard calls its lock and unlock
        // members.
        std::lock_guard<ZrCAcqBuffer> lock(*_currentDisplay);
        copy = _currentDisplay->GetCpyInfo();
    }
    // A copy without image data is not passed on.
    if (copy.imageData)
        _colorCorrectionWidget->showLiveImg(copy);
}
