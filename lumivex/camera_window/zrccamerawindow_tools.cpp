// The camera window's tool windows: making, showing, forgetting and closing them.
#include "zrccamerawindow.h"

#include "colorcorrection/zrccolorcorrection.h"
#include "defectpixel/zrcdefectpixelcorrection.h"
#include "events/zrceventviewer.h"
#include "features/zrcpropertywidget.h"
#include "histogram/zrcpixelhistogramwidget.h"
#include "shading/zrcnushadingcorrection.h"
#include "shading/zrcshadingcorrection.h"
#include "zrccamera.h"
#include "zrctoolmakers.h"

#include <QApplication>

ZrCCameraWindow::WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

ZrCCameraWindow::WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

template <typename Visit>
void ZrCCameraWindow::_forEachTool(Visit visit)
{
    visit(_lutWidget);
    visit(_lineStatusWidget);
    visit(_sequencerWidget);
    visit(_strobeControllerWidget);
    visit(_ioConfigWidget);
    visit(_pixelHistogramWidget);
    visit(_defectPixelWidget);
    visit(_shadingWidget);
    visit(_nuShadingWidget);
    visit(_colorCorrectionWidget);
    visit(_fileAccessWidget);
    visit(_eventViewerWidget);
}

void ZrCCameraWindow::_watchTool(QObject *tool)
{
    connect(tool, &QObject::destroyed, this, &ZrCCameraWindow::_onAssistantWidgetDestroyed);
}

void ZrCCameraWindow::_raiseTool(QWidget *tool)
{
    tool->showNormal();
    tool->activateWindow();
}

void ZrCCameraWindow::_onAssistantWidgetDestroyed(QObject *tool)
{
    // A widget emits destroyed() before its pointers read null: forget it at once.
    const bool lutEditor = tool == _lutWidget.data();
    _forEachTool([tool](auto &pointer) {
        if (pointer.data() == tool)
            pointer.clear();
    });
    if (lutEditor)
        _panel->RefreshFeatureTree();
}

void ZrCCameraWindow::_closeAssistants()
{
    const QList<QWidget *> tools{_lineStatusWidget,       _lutWidget,      _sequencerWidget,
                                 _strobeControllerWidget, _ioConfigWidget, _eventViewerWidget,
                                 _fileAccessWidget};
    for (QWidget *tool : tools)
        if (tool)
            tool->close();
}

void ZrCCameraWindow::_unwatchTools()
{
    _forEachTool([this](auto &pointer) {
        if (pointer)
            disconnect(pointer.data(), &QObject::destroyed, this,
                       &ZrCCameraWindow::_onAssistantWidgetDestroyed);
    });
    if (_sequencerWidget)
        _sequencerWidget->removeEventFilter(this);
}

// --- The tool entries ---

void ZrCCameraWindow::onShowLutWidget()
{
    _showTool(_lutWidget, [this] {
        return ZrCToolMakers::make(ZrCToolKind::LUTEditor, nullptr,
                                   _camera->remoteDeviceFeatureManager, _cameraName, this);
    });
}

void ZrCCameraWindow::onShowLineStatusWidget()
{
    _showTool(_lineStatusWidget, [this] {
        return ZrCToolMakers::make(ZrCToolKind::LineStatus, nullptr,
                                   _camera->remoteDeviceFeatureManager, _cameraName, this);
    });
}

void ZrCCameraWindow::onShowStrobeControllerWidget()
{
    _showTool(_strobeControllerWidget, [this] {
        return ZrCToolMakers::make(ZrCToolKind::StrobeController, nullptr,
                                   _camera->remoteDeviceFeatureManager, _cameraName, this);
    });
}

void ZrCCameraWindow::onShowSequencerWidget()
{
    _showTool(_sequencerWidget, [this] {
        QWidget *sequencer =
            ZrCToolMakers::make(ZrCToolKind::Sequencer, nullptr,
                                _camera->remoteDeviceFeatureManager, _cameraName, this);
        // Moving or resizing it hides a balloon tip that would stay behind.
        if (sequencer)
            sequencer->installEventFilter(this);
        return sequencer;
    });
}

void ZrCCameraWindow::onShowIOConfigWidget()
{
    _showTool(_ioConfigWidget, [this] {
        return ZrCToolMakers::make(ZrCToolKind::IOConfig, nullptr,
                                   _camera->remoteDeviceFeatureManager, _cameraName, this);
    });
}

void ZrCCameraWindow::onShowEventViewerWidget()
{
    _showTool(_eventViewerWidget, [this] {
        return new ZrCEventViewer(_camera->device, _camera->stream, _cameraName, this);
    });
}

void ZrCCameraWindow::onShowPixelHistogramWidget()
{
    _showTool(_pixelHistogramWidget,
              [this] { return new ZrCPixelHistogramWidget(_camera->deviceId, this); });
}

void ZrCCameraWindow::onShowFileAccess()
{
    if (!_fileAccessSupported)
        return;
    _showTool(_fileAccessWidget, [this] {
        return ZrCToolMakers::make(ZrCToolKind::FileAccess, _camera->deviceFeatureManager,
                                   _camera->remoteDeviceFeatureManager, _camera->deviceId, this);
    });
}
