#pragma once
// The window of one open camera: the live image in the image view, the feature trees
// in the property panel, a status bar; acquisition, snapshots and camera settings
// files. It deletes itself when closed, when its camera is lost or reset. A lost camera is
// said only once a tool's transfer has told its outcome (ZrCPendingOutcome), whose box
// stays open meanwhile.
//
// Nested event loops: Snap's wait, dialogs and message boxes run event loops inside
// the window's own code, and the camera can be lost, the sub-window closed or the
// window deleted from inside them. The window therefore never goes while an event loop
// deeper than the one it lives in runs: a close or a deletion asked for meanwhile is
// held back and carried out once that loop has returned, and the code after every
// nested loop of the window returns at once when the window is on its way out.

#include "acquisition/zrcacqbuffer.h"

#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>

class QDockWidget;
class QFileDialog;
class QProgressDialog;
class QStatusBar;
class QTimer;
class ZrCCamera;
class ZrCColorCorrection;
class ZrCDefectPixelCorrection;
class ZrCNUShadingCorrection;
class ZrCShadingCorrection;
class ZrCCameraDataStream;
class ZrCEventManager;
class ZrCEventViewer;
class ZrCImageViewWidget;
class ZrCPixelHistogramWidget;
class ZrCPropertyWidget;
class ZrCShadingAssistant;
class ZrCThreadImageWriter;
enum class ZrCToolKind;

class ZrCCameraWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `access`: the device access the camera was opened with; 3 (control) and 4
    // (exclusive) show the stream, any other is read-only.
    ZrCCameraWindow(ZrCCamera *camera, int access, QWidget *parent = nullptr);
    ~ZrCCameraWindow() override;

    ZrCPropertyWidget *getPropertyWidget() const { return _panel; }
    ZrCImageViewWidget *getImageView() const { return _view; }
    bool isReadOnly() const { return _readOnly; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    // What the camera supports (probes of its remote device; the defect-pixel and
    // file-access answers are the ones recorded at construction).
    bool _isGenDefectPixelCorrectionSuppoted();
    bool _isRegDefectPixelCorrectionSuppoted();
    bool _isDefectPixelCorrectionSupported() const { return _defectPixelSupported; }
    bool _isNUShadingCorrectionSupported();
    bool _isShadingCorrectionSupported();
    bool _isColorCorrectionSupported();
    bool _isFileAccessSupported() const { return _fileAccessSupported; }

    // The maker's name that a camera's "DeviceVendorName" must occur in before the
    // defect-pixel registers are read.
    static const char *const MakerName;

signals:
    void discoverButtonClicked();
    void updateDefectPixelStatus(bool enabled, bool customMap, bool paramLocked);
    void updateShadingStatus(bool enabled, int mapIndex, bool paramLocked);
    void enableColorCorrection(bool enabled);
    void enableFileAccess(bool enabled);

public slots:
    void _onShowFeatureTree();
    void _onConnectionStatusChanged(int eventType, QVariant info);

    void _onStartCapture();
    void _onSnap();
    void _onStopCapture();
    void _onNewImageRecieved(ZrCAcqBufferPtr frame);
    void _onUpdateFrameRate(const QString &frameRate);
    void _onUpdateDataRate(const QString &dataRate);
    void _onUpdateImageLost(const QString &imageLost);
    void _onUpdateStatusPos(QPoint position);
    void _onUpdateZoomPercentage(double zoom);

    void _onSaveImage();
    void _onImageSaveCompleted(int status, const QString &fileName);
    // An auto-saved file could not be written, which ended the series: says which and why.
    void _onAutoSaveFailed(const QString &fileName, const QString &reason);
    void _onSaveSettings();
    void _onLoadSettings();

    void _onDeviceResetClicked();
    void _onRefreshClicked();

    // The tool windows: each made on first use with this window as parent, then shown
    // normal and activated; a tool that deleted itself on closing comes back new.
    void onShowLutWidget();
    void onShowLineStatusWidget();
    void onShowStrobeControllerWidget();
    void onShowSequencerWidget();
    void onShowIOConfigWidget();
    void onShowEventViewerWidget();
    // Each displayed frame goes to the pixel histogram while it exists.
    void onShowPixelHistogramWidget();
    // Only when the camera has file access; nothing otherwise.
    void onShowFileAccess();

    // A tool window goes: its pointer reads null from then on; the feature tree is read
    // again after the LUT editor, which may have changed the camera's features.
    void _onAssistantWidgetDestroyed(QObject *tool);

    // Correction state: the defect-pixel and shading assistants are made (hidden) on
    // first use and asked for their state, which goes to the view and the main window.
    void onInitDefectPixelCorection();
    void onInitShadingCorection();
    // The same from the view's menu, only for a correction the camera has.
    void onShowDefectPixelCorrection();
    void onShowShadingCorrection();
    // Correction-map entries: each does nothing without its assistant.
    void onShowDefectPixelCorrectionWidget();
    void onImportMap();
    void onExportMap();
    void onSelectFactoryMap(bool checked);
    void onSelectCustomMap(bool checked);
    void onEnableCorrection(bool enable);
    void onShowShadingCorrectionWidget();
    void onImportShadingMap();
    void onSelectMap0(bool checked);
    void onSelectMap1(bool checked);
    void onSelectMap2(bool checked);
    void onEnableShadingCorrection(bool enable);
    // An assistant's upload progress; when done, offers to store the map in the user set.
    void onProgressBarValueChanged(bool done, int value);
    // Colour correction: the window only hides when closed; the view's menu makes it
    // (hidden) and tells whether the camera supports it; a live import copies the frame
    // on screen.
    void onShowColorCorrectionWidget();
    void onShowColorCorrection();
    void onUpdateCCMSourceImage();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The wait cursor for the length of a scope.
    struct WaitCursor {
        WaitCursor();
        ~WaitCursor();
        WaitCursor(const WaitCursor &) = delete;
        WaitCursor &operator=(const WaitCursor &) = delete;
    };

    // Shows a tool window as the tool entries do: under the wait cursor, made by `make`
    // when `tool` holds none (a made window is forgotten when it goes), then shown normal
    // and activated. `make` returns null when it can make none.
    template <typename Tool, typename Make>
    void _showTool(QPointer<Tool> &tool, Make make)
    {
        WaitCursor wait;
        if (!tool) {
            tool = make();
            if (!tool)
                return;
            _watchTool(tool);
        }
        _raiseTool(tool);
    }
    // _showTool for a window of the camera tools, made through its registered maker.
    void _showCameraTool(QPointer<QWidget> &tool, ZrCToolKind kind);
    void _watchTool(QObject *tool);
    static void _raiseTool(QWidget *tool);
    // Closes the camera tool windows, the event viewer and file access.
    void _closeAssistants();

    void _buildForm();
    void _buildStatusBar();
    void _wireView();
    void _wirePanel(bool connectIt);
    void _probeCorrections();

    // Stores the camera's settings in its active user set (set 1 instead of the default
    // set); tells the user either way.
    bool SaveSettignsToUserSet();
    // Ties a new defect-pixel or shading assistant to this window: forgotten when it goes,
    // its upload progress shown here (the progress dialog is made with the first one).
    template <typename Assistant>
    void _adoptAssistant(Assistant *assistant);
    void _makeUploadProgress();
    // The shading assistant that exists, if any.
    ZrCShadingAssistant *_shadingAssistant() const;
    void _selectShadingMap(bool checked, int map);
    ZrCColorCorrection *_makeColorCorrection();

    // Marks code that lets events through without an event loop of its own (a shown
    // modal progress dialog): the window's close and deletion wait as for a nested loop.
    struct PumpingEvents {
        explicit PumpingEvents(ZrCCameraWindow *window) : _window(window)
        {
            ++_window->_pumpingEvents;
        }
        ~PumpingEvents() { --_window->_pumpingEvents; }
        PumpingEvents(const PumpingEvents &) = delete;
        PumpingEvents &operator=(const PumpingEvents &) = delete;
        ZrCCameraWindow *_window;
    };

    bool _startAcquisition();
    void _prepareAcquisition();
    void _connectAcqSlots(bool connectThem);
    // The frame-rate and data-rate labels back to their captions.
    void _clearRates();
    void _updateStatusIDAndTimeStamp(unsigned long long id, unsigned long long timestamp);
    void _updatePixelValues(QPoint position);
    void _setSaveEnabled(bool enabled);

    // A file dialog without parent, closed when the camera is lost; empty when cancelled.
    QString _askFileName(bool save, const QString &caption, const QString &start,
                         const QString &filter);
    // Whether an event loop deeper than the window's own runs now, or the window's code
    // lets events through (PumpingEvents).
    bool _insideNestedLoop() const;
    // Whether the window is to go: the code after a nested loop then returns at once.
    bool _leaving() const { return _closePending || _deletePending; }
    void _carryOutPending();
    // The lost camera's box and the window's end, once no tool has a transfer's outcome
    // still to tell (ZrCPendingOutcome); meanwhile every other box is closed.
    void _reportLoss();

    QProgressDialog *_uploadProgress = nullptr;
    ZrCImageViewWidget *_view = nullptr;
    QDockWidget *_dock = nullptr;
    ZrCPropertyWidget *_panel = nullptr;
    QStatusBar *_statusBar = nullptr;
    ZrCCamera *_camera;
    QLabel _imageIdLabel;
    QLabel _imageLostLabel;
    QLabel _timestampLabel;
    QLabel _xLabel;
    QLabel _yLabel;
    QLabel _pixelValueLabel;
    QLabel _frameRateLabel;
    QLabel _zoomLabel;
    QLabel _dataRateLabel;
    // In frame pixels as the view last reported it; (-1, -1) until the mouse has moved
    // over the image, and after it left.
    QPoint _lastMousePos{-1, -1};
    QLabel _messageLabel;
    ZrCCameraDataStream *_dataStream = nullptr;
    ZrCAcqBuffer *_currentFrame = nullptr;
    // The display buffer the current frame was converted into, as painted: the stream
    // buffer itself may carry a later frame's display buffer by the time it is read.
    ZrCAcqBuffer *_currentDisplay = nullptr;
    QString _cameraName;
    ZrCThreadImageWriter *_imageWriter = nullptr;
    ZrCEventManager *_connectionEvents = nullptr;
    bool _readOnly = false;
    bool _firstFramePending = true;
    int _bitDepth = 0;
    int _firstFrameWidth = 0;
    int _firstFrameHeight = 0;
    bool _bigEndian = false;
    bool _defectPixelNoGeneration = false;
    bool _defectPixelSupported = false;
    bool _clusterShadingSupported = false;
    bool _nuShadingSupported = false;
    bool _colorCorrectionSupported = false;
    bool _fileAccessSupported = false;

    QList<QMetaObject::Connection> _acqConnections;
    QList<QMetaObject::Connection> _panelConnections;
    bool _saveWanted = false;
    bool _snapRunning = false;
    // The loop level the window lives at: deeper loops hold its close and deletion back.
    int _baseLoopLevel = 0;
    int _pumpingEvents = 0;
    bool _closePending = false;
    bool _deletePending = false;
    QTimer *_pendingCheck = nullptr;
    QPointer<QFileDialog> _fileDialog;
    bool _lost = false;         // the camera's loss arrived
    bool _lossReported = false; // its box has been shown

    // The tool windows, children of this window; null until made and after they went.
    // The six camera tools live in a library this one may not include: plain widgets.
    QPointer<QWidget> _lutWidget;
    QPointer<QWidget> _lineStatusWidget;
    QPointer<QWidget> _sequencerWidget;
    QPointer<QWidget> _strobeControllerWidget;
    QPointer<QWidget> _ioConfigWidget;
    QPointer<ZrCPixelHistogramWidget> _pixelHistogramWidget;
    QPointer<ZrCDefectPixelCorrection> _defectPixelWidget;
    QPointer<ZrCShadingCorrection> _shadingWidget;
    QPointer<ZrCNUShadingCorrection> _nuShadingWidget;
    QPointer<ZrCColorCorrection> _colorCorrectionWidget;
    QPointer<QWidget> _fileAccessWidget;
    QPointer<ZrCEventViewer> _eventViewerWidget;
};
