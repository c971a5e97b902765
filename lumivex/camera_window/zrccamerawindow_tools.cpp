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
    // The tool pointers forget the window themselves once its QObject part goes. Here
    // only that part is left: the LUT editor is known by its address, never cast to.
    if (tool == static_cast<QObject *>(_lutWidget.data()))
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

// --- The tool entries ---

void ZrCCameraWindow::_showCameraTool(QPointer<QWidget> &tool, ZrCToolKind kind)
{
    _showTool(tool, [this, kind] {
        // File access alone is captioned with the device id.
        const QString &name = kind == ZrCToolKind::FileAccess ? _camera->deviceId : _cameraName;
        QWidget *made = ZrCToolMakers::make(kind, _camera->deviceFeatureManager,
                                            _camera->remoteDeviceFeatureManager, name, this);
        // Moving or resizing the sequencer hides a balloon tip that would stay behind.
        if (made && kind == ZrCToolKind::Sequencer)
            made->installEventFilter(this);
        return made;
    });
}

void ZrCCameraWindow::onShowLutWidget() { _showCameraTool(_lutWidget, ZrCToolKind::LUTEditor); }

void ZrCCameraWindow::onShowLineStatusWidget()
{
    _showCameraTool(_lineStatusWidget, ZrCToolKind::LineStatus);
}

void ZrCCameraWindow::onShowStrobeControllerWidget()
{
    _showCameraTool(_strobeControllerWidget, ZrCToolKind::StrobeController);
}

void ZrCCameraWindow::onShowSequencerWidget()
{
    _showCameraTool(_sequencerWidget, ZrCToolKind::Sequencer);
}

void ZrCCameraWindow::onShowIOConfigWidget()
{
    _showCameraTool(_ioConfigWidget, ZrCToolKind::IOConfig);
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
    if (_fileAccessSupported)
        _showCameraTool(_fileAccessWidget, ZrCToolKind::FileAccess);
}
