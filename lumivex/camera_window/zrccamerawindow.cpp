/*
 * A camera window: a main window that shows one camera's live frames in an image view, its
 * features in a dockable property panel, and image, rate, mouse-position and pixel-value read-outs
 * in a status bar. The constructor uses the access mode to decide whether the window gets the
 * camera's data stream or stays read-only. It then wires the view's menu signals and the panel's
 * buttons to the window's slots and probes which corrections and file access the camera offers.
 * Starting an acquisition connects the stream's frame, rate and loss signals, and stopping it
 * flushes the queued frames and then disconnects them. Close and delete requests that arrive
 * inside a nested event loop are held in flags, and a 50 ms timer carries them out once only the
 * base loop runs.
 */
#include "zrccamerawindow.h"

#include "acquisition/zrccameradatastream.h"
#include "acquisition/zrcthreadimagewriter.h"
#include "features/zrcpropertywidget.h"
#include "histogram/zrcpixelhistogramwidget.h"
#include "imageview/zrcimageviewwidget.h"
#include "zrcballoontip.h"
#include "zrccamera.h"
#include "zrccamerainfo.h"
#include "zrceventmanager.h"
#include "zrcfeaturemanager.h"
#include "zrcfiledialog.h"
#include "zrcpendingoutcome.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <mutex>

// _isRegDefectPixelCorrectionSuppoted accepts a camera only when this string contains the camera's
// DeviceVendorName. A vendor name that is any substring of it also passes.
const char *const ZrCCameraWindow::MakerName = "Korvane";

namespace {

// The event id the window registers with ZrCEventManager, and the only id
// _onConnectionStatusChanged acts on.
constexpr int DeviceConnectionEvent = 4000;
// The register _isRegDefectPixelCorrectionSuppoted reads. It is byte-swapped when _bigEndian is
// set and must hold at least 3.
constexpr unsigned int DefectPixelInterfaceRegister = 0x10004040;

// The settings group under which the remembered folders are stored, keyed by SaveImageDir and
// SettingsFileDir.
const QString DirectoryGroup = QStringLiteral("Directory");

// The rate labels' first texts, which they go back to when an acquisition stops.
const char *const FrameRateCaption = "Camera FPS: ";
const char *const DataRateCaption = "Data Rate(MB/s)";

// Returns an empty string when nothing was stored under `key`, because an invalid QVariant
// converts to an empty QString.
QString storedFolder(const QString &key)
{
    return ZrCSettings::getInstance().Get(DirectoryGroup, key, QVariant()).toString();
}

// Stores the folder of `file` under `key` when it differs from `previous` (letter case
// counted).
void storeFolder(const QString &key, const QString &previous, const QString &file)
{
    // The folder holding the chosen file, e.g. "/data/img" for "/data/img/a.png".
    const QString folder = QFileInfo(file).absolutePath();
    // A file chosen in the folder that was offered leaves the setting untouched, so only a real
    // change is written.
    if (folder != previous)
        ZrCSettings::getInstance().Set(DirectoryGroup, key, folder);
}

} // namespace

ZrCCameraWindow::ZrCCameraWindow(ZrCCamera *camera, int access, QWidget *parent)
    : QMainWindow(parent), _camera(camera)
{
    // The main loop (or, outside one, no loop at all): anything deeper is nested.
    _baseLoopLevel = std::min(QThread::currentThread()->loopLevel(), 1);
    // Retries a held close or delete every 50 ms. It runs only while one is pending: event() or
    // closeEvent() start it, and _carryOutPending stops it.
    _pendingCheck = new QTimer(this);
    _pendingCheck->setInterval(50);
    connect(_pendingCheck, &QTimer::timeout, this, &ZrCCameraWindow::_carryOutPending);

    // A close accepted outside any nested loop deletes the window, which is why the destructor
    // must stop the acquisition and drop its connections.
    setAttribute(Qt::WA_DeleteOnClose);
    _buildForm();
    // The window filters its dock's events so that moving or resizing the dock hides a visible
    // balloon tip.
    _dock->installEventFilter(this);

    // Owned through this raw pointer and deleted in the destructor. Its triggered signal feeds
    // _onConnectionStatusChanged.
    _connectionEvents = new ZrCEventManager(camera->device, DeviceConnectionEvent);
    connect(_connectionEvents, &ZrCEventManager::triggered, this,
            &ZrCCameraWindow::_onConnectionStatusChanged);
    _connectionEvents->Enable();

    // Only these two access values give the window the camera's data stream. Any other leaves
    // _dataStream null and marks the window read-only, so it gets no tool windows, no correction
    // probes and no unlocking on refresh.
    if (access == ZR_DEVICE_ACCESS_CONTROL || access == 4)
        _dataStream = camera->dataStream;
    else
        _readOnly = true;

    // With a stream, the view is sized to the imager, a writer thread for snapshots starts, and
    // the dock may be closed, moved or floated.
    if (_dataStream) {
        _view->ResizeViewer(_dataStream->GetImagerWidth(), _dataStream->GetImagerHeight());
        _wireView();
        // Owned through this raw pointer and deleted in the destructor. Its completion signal
        // re-enables the save button through _onImageSaveCompleted.
        _imageWriter = new ZrCThreadImageWriter;
        connect(_imageWriter, &ZrCThreadImageWriter::imageWriteComplete, this,
                &ZrCCameraWindow::_onImageSaveCompleted);
        _imageWriter->start(QThread::InheritPriority);
        _dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                           | QDockWidget::DockWidgetFloatable);
    } else {
        _view->ResizeViewer(0, 0);
        // Only "Streaming not available", without an empty black area beside it.
        _view->renderer()->hide();
        _wireView();
        // Without a stream the dock is fixed in place and cannot be closed.
        _dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    }

    // A read-only window writes nothing: no tool window of it.
    _view->SetAssistantEnable(!_readOnly);

    // The panel receives all five feature managers, the read-only flag and whether a stream
    // exists, so it can hide the capture controls when there is none.
    _panel->Init(camera->remoteDeviceFeatureManager, camera->systemFeatureManager,
                 camera->interfaceFeatureManager, camera->deviceFeatureManager,
                 camera->streamFeatureManager, _readOnly, _dataStream != nullptr);
    // The connections are kept in _panelConnections so the destructor can drop exactly these with
    // _wirePanel(false).
    _wirePanel(true);

    _buildStatusBar();

    // The title joins model, serial and manufacturer with " - ", skipping empty parts; e.g. model
    // "M1", serial "S9" and no manufacturer give "M1 - S9". With an empty model nothing is added
    // and _cameraName keeps its earlier value.
    const ZR_DEVICE_INFO info = camera->GetInfo();
    const QString model = ZrCFieldText(info.model);
    if (!model.isEmpty()) {
        _cameraName = model;
        const QString serial = ZrCFieldText(info.serialNumber);
        if (!serial.isEmpty())
            _cameraName += QStringLiteral(" - ") + serial;
        const QString manufacturer = camera->GetManufacturerInfo();
        if (!manufacturer.isEmpty())
            _cameraName += QStringLiteral(" - ") + manufacturer;
    }
    setWindowTitle(_cameraName);

    // Set for every transport-layer type other than U3V, compared case-insensitively.
    // _isRegDefectPixelCorrectionSuppoted then byte-swaps the register it reads.
    _bigEndian = ZrCFieldText(info.tlType).compare(QLatin1String("U3V"), Qt::CaseInsensitive) != 0;

    // Must follow _wireView, because the probe emits enableFileAccess, which reaches the view's
    // menu only through the connection made there.
    _probeCorrections();
}

ZrCCameraWindow::~ZrCCameraWindow()
{
    // Nothing the children emit from here on reaches this window, whose own part goes
    // before its base class hides and deletes them (the image under the mouse, hidden so,
    // reports the mouse leaving it).
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // Does nothing when there is no stream or no running acquisition.
    _onStopCapture();
    // Drops the panel's connections before the panel cleans up, so nothing it emits while tearing
    // down reaches this half-destroyed window.
    _wirePanel(false);
    _panel->Cleanup();
    _closeAssistants();
    // The tool windows still here go with the base class, after this window's own part.
    if (_sequencerWidget)
        _sequencerWidget->removeEventFilter(this);
    // Both objects are owned here through raw pointers and are not children, so the base class
    // would not delete them.
    delete _connectionEvents;
    delete _imageWriter;
}

// --- Form, status bar and wiring ---

void ZrCCameraWindow::_buildForm()
{
    setObjectName(QStringLiteral("ZrCCameraWindow"));
    resize(800, 600);
    setCursor(Qt::ArrowCursor);
    setWindowIcon(QIcon(QStringLiteral(":/res/icon/ms-icon-144x144.png")));
    // A placeholder; the constructor replaces it with _cameraName once the camera info has been
    // read.
    setWindowTitle(QStringLiteral("MainWindow"));

    _view = new ZrCImageViewWidget(this);
    _view->setObjectName(QStringLiteral("ViewerWidget"));
    _view->setCursor(Qt::ArrowCursor);
    // The image view fills the window; the feature panel docks beside it.
    setCentralWidget(_view);

    _dock = new QDockWidget(this);
    _dock->setObjectName(QStringLiteral("dockWidget"));
    _dock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _dock->setCursor(Qt::ArrowCursor);
    // The panel may dock on the left or right only.
    _dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    _panel = new ZrCPropertyWidget(_dock);
    _panel->setObjectName(QStringLiteral("PropertyWidget"));
    _panel->setCursor(Qt::ArrowCursor);
    _dock->setWidget(_panel);
    addDockWidget(Qt::LeftDockWidgetArea, _dock);

    _statusBar = new QStatusBar(this);
    _statusBar->setObjectName(QStringLiteral("statusBar"));
    _statusBar->setCursor(Qt::ArrowCursor);
    // With a right-to-left layout the permanent widgets are placed from the right, which is why
    // _buildStatusBar adds them in reverse order.
    _statusBar->setLayoutDirection(Qt::RightToLeft);
    setStatusBar(_statusBar);
}

void ZrCCameraWindow::_buildStatusBar()
{
    // Each label with its fixed width in pixels and its first text; every label is 20 pixels high.
    const struct {
        QLabel *label;
        int width;
        const char *text;
    } labels[] = {{&_imageIdLabel, 120, "Image ID: "},
                  {&_imageLostLabel, 120, "Image Lost: "},
                  {&_timestampLabel, 230, "Timestamp: "},
                  {&_xLabel, 60, "X"},
                  {&_yLabel, 60, "Y"},
                  {&_pixelValueLabel, 140, ""},
                  {&_frameRateLabel, 120, FrameRateCaption},
                  {&_dataRateLabel, 200, DataRateCaption},
                  {&_zoomLabel, 120, "Zoom: 100%"}};
    for (const auto &entry : labels) {
        entry.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        entry.label->setFixedSize(entry.width, 20);
        entry.label->setText(QString::fromLatin1(entry.text));
    }
    // The widest read-out a colour pixel gives must not be cut short.
    const int widest =
        _pixelValueLabel.fontMetrics().horizontalAdvance(QStringLiteral("RGB: R=255 G=255 B=255"))
        + 8;
    // The width only grows, so a narrow font keeps the 140 pixels from the table.
    if (widest > _pixelValueLabel.width())
        _pixelValueLabel.setFixedWidth(widest);
    _messageLabel.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _messageLabel.setFixedHeight(20);
    // The message label stretches over whatever width the fixed labels leave. Added first, it sits
    // at the right end.
    _statusBar->addPermanentWidget(&_messageLabel, 1);
    // Reversed because the bar is right-to-left: from the left, the screen shows Image ID, Image
    // Lost, Timestamp, X, Y, pixel value, frame rate, data rate and zoom.
    for (QLabel *label : {&_zoomLabel, &_dataRateLabel, &_frameRateLabel, &_pixelValueLabel,
                          &_yLabel, &_xLabel, &_timestampLabel, &_imageLostLabel, &_imageIdLabel})
        _statusBar->addPermanentWidget(label, 0);
}

void ZrCCameraWindow::_wireView()
{
    // Positions arrive in frame pixels, or -1 when the mouse is off the picture; see
    // _onUpdateStatusPos.
    connect(_view, &ZrCImageViewWidget::cursorPosChange, this,
            &ZrCCameraWindow::_onUpdateStatusPos);
    connect(_view, &ZrCImageViewWidget::actionFeatureTreeShow, this,
            &ZrCCameraWindow::_onShowFeatureTree);
    // The close entry asks for a deferred deletion, which event() holds back while a nested loop
    // runs.
    connect(_view, &ZrCImageViewWidget::actionViewerClose, this, &QObject::deleteLater);
    connect(_view, &ZrCImageViewWidget::zoomEvent, this, &ZrCCameraWindow::_onUpdateZoomPercentage);
    // Signals without arguments and their slots, connected in the loop below. An entry added here
    // must take no arguments on either side.
    const struct {
        void (ZrCImageViewWidget::*signal)();
        void (ZrCCameraWindow::*slot)();
    } entries[] = {
        {&ZrCImageViewWidget::actionShowLUTWidget, &ZrCCameraWindow::onShowLutWidget},
        {&ZrCImageViewWidget::actionShowLineStatusWidget, &ZrCCameraWindow::onShowLineStatusWidget},
        {&ZrCImageViewWidget::actionShowStrobeControllerWidget,
         &ZrCCameraWindow::onShowStrobeControllerWidget},
        {&ZrCImageViewWidget::actionShowSequencerWidget, &ZrCCameraWindow::onShowSequencerWidget},
        {&ZrCImageViewWidget::actionShowIOConfigWidget, &ZrCCameraWindow::onShowIOConfigWidget},
        {&ZrCImageViewWidget::actionShowEventViewerWidget,
         &ZrCCameraWindow::onShowEventViewerWidget},
        {&ZrCImageViewWidget::actionShowPixelHistogramWidget,
         &ZrCCameraWindow::onShowPixelHistogramWidget},
        {&ZrCImageViewWidget::actionShowFileAccess, &ZrCCameraWindow::onShowFileAccess},
        {&ZrCImageViewWidget::actionViewerActionsLoadMap, &ZrCCameraWindow::onImportMap},
        {&ZrCImageViewWidget::actionViewerActionsSaveMap, &ZrCCameraWindow::onExportMap},
        {&ZrCImageViewWidget::actionViewerActionGenerateMap,
         &ZrCCameraWindow::onShowDefectPixelCorrectionWidget},
        {&ZrCImageViewWidget::actionViewerActionsLoadShadingMap,
         &ZrCCameraWindow::onImportShadingMap},
        {&ZrCImageViewWidget::actionViewerActionGenerateShadingMap,
         &ZrCCameraWindow::onShowShadingCorrectionWidget},
        {&ZrCImageViewWidget::actionViewerInitDefectPixelCorrection,
         &ZrCCameraWindow::onShowDefectPixelCorrection},
        {&ZrCImageViewWidget::actionViewerInitShadingCorrection,
         &ZrCCameraWindow::onShowShadingCorrection},
        {&ZrCImageViewWidget::actionViewerInitColorCorrection,
         &ZrCCameraWindow::onShowColorCorrection},
        {&ZrCImageViewWidget::actionShowColorCorrectionWidget,
         &ZrCCameraWindow::onShowColorCorrectionWidget}};
    for (const auto &entry : entries)
        connect(_view, entry.signal, this, entry.slot);
    // The checkable menu entries pass their checked state straight on to the window's slot.
    const struct {
        void (ZrCImageViewWidget::*signal)(bool);
        void (ZrCCameraWindow::*slot)(bool);
    } switches[] = {
        {&ZrCImageViewWidget::actionViewerSelectCustomMap, &ZrCCameraWindow::onSelectCustomMap},
        {&ZrCImageViewWidget::actionViewerSelectFactory, &ZrCCameraWindow::onSelectFactoryMap},
        {&ZrCImageViewWidget::actionViewerActionEnableCorrection,
         &ZrCCameraWindow::onEnableCorrection},
        {&ZrCImageViewWidget::actionViewerSelectMap0, &ZrCCameraWindow::onSelectMap0},
        {&ZrCImageViewWidget::actionViewerSelectMap1, &ZrCCameraWindow::onSelectMap1},
        {&ZrCImageViewWidget::actionViewerSelectMap2, &ZrCCameraWindow::onSelectMap2},
        {&ZrCImageViewWidget::actionViewerActionShadingEnableCorrection,
         &ZrCCameraWindow::onEnableShadingCorrection}};
    for (const auto &entry : switches)
        connect(_view, entry.signal, this, entry.slot);
    // The opposite direction: the window tells the view's menu which correction states, colour
    // correction and file access to show.
    connect(this, &ZrCCameraWindow::updateDefectPixelStatus, _view,
            &ZrCImageViewWidget::_onViewerInitDefectPixelCorection);
    connect(this, &ZrCCameraWindow::updateShadingStatus, _view,
            &ZrCImageViewWidget::_onViewerInitShadingCorection);
    connect(this, &ZrCCameraWindow::enableColorCorrection, _view,
            &ZrCImageViewWidget::_onViewerEnableColorCorrection);
    connect(this, &ZrCCameraWindow::enableFileAccess, _view,
            &ZrCImageViewWidget::_onViewerEnableFileAccess);
}

void ZrCCameraWindow::_wirePanel(bool connectIt)
{
    // Old connections go first, so a second call with true never connects a signal twice.
    for (const QMetaObject::Connection &connection : std::as_const(_panelConnections))
        disconnect(connection);
    _panelConnections.clear();
    // false only disconnects; the destructor relies on this.
    if (!connectIt)
        return;
    _panelConnections << connect(_panel, &ZrCPropertyWidget::startButtonClicked, this,
                                 &ZrCCameraWindow::_onStartCapture)
                      << connect(_panel, &ZrCPropertyWidget::stopButtonClicked, this,
                                 &ZrCCameraWindow::_onStopCapture)
                      << connect(_panel, &ZrCPropertyWidget::snapButtonClicked, this,
                                 &ZrCCameraWindow::_onSnap)
                      << connect(_panel, &ZrCPropertyWidget::saveButtonClicked, this,
                                 &ZrCCameraWindow::_onSaveImage)
                      << connect(_panel, &ZrCPropertyWidget::saveSettingsButtonClicked, this,
                                 &ZrCCameraWindow::_onSaveSettings)
                      << connect(_panel, &ZrCPropertyWidget::loadSettingsButtonClicked, this,
                                 &ZrCCameraWindow::_onLoadSettings)
                      << connect(_panel, &ZrCPropertyWidget::discoverButtonClicked, this,
                                 &ZrCCameraWindow::discoverButtonClicked)
                      << connect(_panel, &ZrCPropertyWidget::deviceResetCommandExecute, this,
                                 &ZrCCameraWindow::_onDeviceResetClicked)
                      << connect(_panel, &ZrCPropertyWidget::ButtonRefresh, this,
                                 &ZrCCameraWindow::_onRefreshClicked);
    // These four connections exist only with a stream; auto-save results go to the panel, and
    // failures go to a message box here.
    if (_dataStream) {
        _panelConnections << connect(_panel, &ZrCPropertyWidget::autoSaveEnable, _dataStream,
                                     &ZrCCameraDataStream::onEnableAutoSave)
                          << connect(_dataStream, &ZrCCameraDataStream::imageSaved, _panel,
                                     &ZrCPropertyWidget::OnImageSaveComplete)
                          << connect(_dataStream, &ZrCCameraDataStream::autoSaveEnded, _panel,
                                     &ZrCPropertyWidget::OnAutoSaveEnded)
                          << connect(_dataStream, &ZrCCameraDataStream::autoSaveFailed, this,
                                     &ZrCCameraWindow::_onAutoSaveFailed);
    }
}

bool ZrCCameraWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the dock. It never consumes an event; it only hides the balloon tip before
    // passing the event on.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && ZrCBalloonTip::isVisible())
        ZrCBalloonTip::hideBalloon();
    return QMainWindow::eventFilter(watched, event);
}

void ZrCCameraWindow::_onShowFeatureTree()
{
    // A hidden dock is shown, and a visible floating one is docked again; a visible docked dock is
    // left as it is.
    if (!_dock->isVisible())
        _dock->show();
    else if (_dock->isFloating())
        _dock->setFloating(false);
}

// --- Lifetime ---

bool ZrCCameraWindow::_insideNestedLoop() const
{
    // For example, with a base level of 1, a modal dialog's exec() raises the level to 2 and makes
    // this true. _pumpingEvents covers loops that do not raise the level.
    return _pumpingEvents > 0 || QThread::currentThread()->loopLevel() > _baseLoopLevel;
}

bool ZrCCameraWindow::event(QEvent *event)
{
    // Deleting here would destroy the window under the caller of the nested loop. Returning true
    // swallows the event, and _carryOutPending deletes the window later.
    if (event->type() == QEvent::DeferredDelete && _insideNestedLoop()) {
        _deletePending = true;
        _pendingCheck->start();
        return true;
    }
    return QMainWindow::event(event);
}

void ZrCCameraWindow::closeEvent(QCloseEvent *event)
{
    // A sub-window asks its widget first and deletes both once it agrees.
    if (_insideNestedLoop()) {
        _closePending = true;
        _pendingCheck->start();
        // Ignoring keeps the window open; the timer repeats the close once the nested loop has
        // ended.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ZrCCameraWindow::_carryOutPending()
{
    // Still nested: the timer keeps running and tries again in 50 ms.
    if (_insideNestedLoop())
        return;
    _pendingCheck->stop();
    // Both flags are read and cleared before acting, so a close that runs closeEvent again does
    // not find them still set.
    const bool closeIt = _closePending;
    const bool deleteIt = _deletePending;
    _closePending = false;
    _deletePending = false;
    if (closeIt) {
        // Inside an MDI sub-window, closing the sub-window lets it ask this widget and then delete
        // both.
        if (auto *subWindow = qobject_cast<QMdiSubWindow *>(parentWidget()))
            subWindow->close();
        else
            close();
    }
    // Qt queues one deferred deletion per object: after the one swallowed in a nested
    // loop, a new deleteLater() is dropped whenever another event for the window is
    // still queued. Outside every nested loop the window goes here and now.
    if (deleteIt)
        delete this;
}

void ZrCCameraWindow::_onConnectionStatusChanged(int eventType, QVariant info)
{
    // Any other event id reaching this slot is ignored.
    if (eventType != DeviceConnectionEvent)
        return;
    // A payload of another type is ignored rather than read.
    if (!info.canConvert<ZR_EVENT_DEVICE_CONNECTION_DATA>())
        return;
    const ZR_EVENT_DEVICE_CONNECTION_DATA data = info.value<ZR_EVENT_DEVICE_CONNECTION_DATA>();
    // Only these two connection states count as a loss; every other state leaves the window open.
    if (data.state != 0 && data.state != 3)
        return;
    if (_lost)
        return; // said once
    _lost = true;
    _reportLoss();
}

// May run several times: the told signals below call it again through a queued connection until no
// outcome is pending.
void ZrCCameraWindow::_reportLoss()
{
    if (_lossReported)
        return;
    // A tool whose transfer's outcome is still to be told keeps its boxes: what they say of
    // the camera's files is read before the window goes. Once told, the loss is said. After
    // the loss the camera's calls fail at once, so a transfer still running ends soon.
    QList<QObject *> telling;
    // Collects the tools whose transfer outcome has not been told yet. UniqueConnection keeps a
    // single told connection per outcome across repeated calls.
    for (ZrCPendingOutcome *outcome : findChildren<ZrCPendingOutcome *>()) {
        if (!outcome->isPending())
            continue;
        telling << outcome->tool();
        connect(outcome, &ZrCPendingOutcome::told, this, &ZrCCameraWindow::_reportLoss,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
    // A box belongs to a telling tool when any of its ancestors is one of them.
    const auto tellsOutcome = [&telling](QObject *box) {
        for (QObject *up = box->parent(); up; up = up->parent())
            if (telling.contains(up))
                return true;
        return false;
    };
    for (QMessageBox *box : findChildren<QMessageBox *>()) {
        if (tellsOutcome(box))
            continue;
        box->close();
        if (box->isVisible()) // a box without escape button refuses close()
            box->reject();
    }
    // The file dialogs are rejected, so the nested loops they run end.
    for (QFileDialog *dialog : findChildren<QFileDialog *>())
        dialog->reject();
    // The dialog from _askFileName has no parent, so findChildren cannot reach it; it is tracked
    // through _fileDialog instead.
    if (_fileDialog)
        _fileDialog->reject();
    // Waits for the outcomes: each told signal calls this method again.
    if (!telling.isEmpty())
        return;
    // Set before the modal box, so a call that comes in again during its loop returns at once.
    _lossReported = true;
    const QPointer<ZrCCameraWindow> self(this);
    QMessageBox::critical(this, _camera->deviceId,
                          QStringLiteral("<p align='center'>Camera Disconnected!<br>"));
    // The guard checks that the window still exists after the box's loop before asking for its
    // deletion.
    if (self)
        deleteLater();
}

QString ZrCCameraWindow::_askFileName(bool save, const QString &caption, const QString &start,
                                      const QString &filter)
{
    // Created without a parent; while exec() runs, it is reachable only through _fileDialog.
    ZrCFileDialog dialog(nullptr, caption, start, filter);
    // An open dialog accepts only an existing file; a save dialog keeps ZrCFileDialog's own modes.
    if (!save) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    const QPointer<ZrCCameraWindow> self(this);
    // Points at a stack object only for the time exec() runs, so _reportLoss can reject it.
    _fileDialog = &dialog;
    const int result = dialog.exec();
    // The window may be gone when exec() returns; in that case no member is touched.
    if (!self)
        return QString();
    _fileDialog = nullptr;
    // Returns an empty name when the dialog was not accepted or _leaving() holds; callers treat an
    // empty name as cancelled.
    if (result != QDialog::Accepted || _leaving())
        return QString();
    return dialog.chosenFile();
}

// --- Acquisition and live display ---

void ZrCCameraWindow::_onStartCapture()
{
    if (!_dataStream)
        return;
    bool ok = false;
    {
        WaitCursor wait;
        // Starts the acquisition only when it is not already running, then resumes the stream. The
        // panel buttons change only when Continue succeeds.
        if (_dataStream->IsAcquiring() || _startAcquisition()) {
            ok = _dataStream->Continue();
            if (ok)
                _panel->UpdateToolButtonsState(1);
        }
    }
    // Shown after the wait cursor's scope has closed, so the normal cursor is back over the error
    // box.
    if (!ok)
        QMessageBox::critical(this, QString(), QStringLiteral("StartAcquisition failed!"));
}

void ZrCCameraWindow::_onSnap()
{
    // A second snap is ignored while one still runs.
    if (!_dataStream || _snapRunning)
        return;
    bool started = false;
    {
        WaitCursor wait;
        started = _dataStream->IsAcquiring() || _startAcquisition();
    }
    // The wait cursor's block has ended, so the error box shows the normal cursor.
    if (!started) {
        QMessageBox::critical(this, QString(), QStringLiteral("StartAcquisition failed!"));
        return;
    }
    // Snap waits in an event loop of its own: nothing may start, stop, snap, save a
    // snapshot or load settings meanwhile.
    const QPointer<ZrCCameraWindow> self(this);
    WaitCursor wait;
    // Setting the flag first makes _setSaveEnabled turn the save button off for the whole snap
    // while keeping _saveWanted as it was.
    _snapRunning = true;
    _panel->setSnapInProgress(true);
    _setSaveEnabled(_saveWanted);
    // Runs its own event loop, so the window may be deleted or start leaving before this returns.
    _dataStream->Snap(); // a failed snap is silent
    // On leaving, the flags stay as they are and nothing else is touched.
    if (!self || _leaving())
        return;
    _snapRunning = false;
    _panel->setSnapInProgress(false);
    _setSaveEnabled(_saveWanted);
    // The buttons follow what the stream does, whatever the snap's result: the snap
    // stops the camera, unless the camera refused to start and streams on.
    if (_dataStream->IsStreaming()) {
        _panel->UpdateToolButtonsState(1);
    } else {
        _clearRates();
        _panel->UpdateToolButtonsState(2);
    }
}

bool ZrCCameraWindow::_startAcquisition()
{
    // Returns false if the acquisition already runs; both callers check IsAcquiring() first.
    if (_dataStream->IsAcquiring())
        return false;
    _prepareAcquisition();
    // Connected before the start so that no early frame is missed; undone when the start fails.
    _connectAcqSlots(true);
    if (!_dataStream->StartAcquisition(ZR_INFINITE_FRAMES)) {
        _connectAcqSlots(false);
        return false;
    }
    ZrCFeatureData pixelSize;
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    // Maps the PixelSize entry to a bit depth; e.g. an entry "Bpp12" in any letter case gives 12.
    // Other entries or an unreadable feature leave _bitDepth as it was.
    if (remote && remote->GetData("PixelSize", pixelSize)) {
        const int index = pixelSize.value.toInt();
        if (index >= 0 && index < pixelSize.enumEntries.size()) {
            const QString entry = pixelSize.enumEntries.at(index);
            for (int depth : {8, 10, 12, 16})
                if (entry.compare(QStringLiteral("Bpp%1").arg(depth), Qt::CaseInsensitive) == 0)
                    _bitDepth = depth;
        }
    }
    // The next frame received may resize the view and enables saving.
    _firstFramePending = true;
    _panel->RefreshFeatureTree();
    return true;
}

void ZrCCameraWindow::_prepareAcquisition()
{
    // Saving stays off until the first frame of this acquisition arrives.
    _setSaveEnabled(false);
    _view->ResizeViewer(_dataStream->GetImagerWidth(), _dataStream->GetImagerHeight());
    _imageLostLabel.setText(QStringLiteral("Image Lost: "));
    // Forgets the previous acquisition's frames, so the pixel read-out and snapshots never use
    // them.
    _currentFrame = nullptr;
    _currentDisplay = nullptr;
}

void ZrCCameraWindow::_connectAcqSlots(bool connectThem)
{
    for (const QMetaObject::Connection &connection : std::as_const(_acqConnections))
        disconnect(connection);
    // The same pattern as _wirePanel: old connections are always dropped before any new ones.
    _acqConnections.clear();
    if (!connectThem)
        return;
    _acqConnections << connect(_dataStream, &ZrCCameraDataStream::imageReady, this,
                               &ZrCCameraWindow::_onNewImageRecieved)
                    << connect(_dataStream, &ZrCCameraDataStream::dataRateReady, this,
                               &ZrCCameraWindow::_onUpdateDataRate)
                    << connect(_dataStream, &ZrCCameraDataStream::frameRateReady, this,
                               &ZrCCameraWindow::_onUpdateFrameRate)
                    << connect(_dataStream, &ZrCCameraDataStream::imageLost, this,
                               &ZrCCameraWindow::_onUpdateImageLost);
}

void ZrCCameraWindow::_onStopCapture()
{
    if (!_dataStream || !_dataStream->IsAcquiring())
        return;
    WaitCursor wait;
    _dataStream->StopAcquisition();
    // The frames the stream relayed before it stopped are still queued for this window; the
    // last of them is the one the acquisition keeps (the one before it may already be back
    // with the camera), so it becomes the frame on screen and the one a snapshot copies.
    QCoreApplication::sendPostedEvents(_dataStream, QEvent::MetaCall);
    // Disconnected only after the flush, so the flushed frames still reach _onNewImageRecieved.
    _connectAcqSlots(false);
    _clearRates();
    // The panel buttons return to their stopped state, and the feature tree is read again after
    // the stop.
    _panel->UpdateToolButtonsState(0);
    _panel->RefreshFeatureTree();
}

void ZrCCameraWindow::_clearRates()
{
    // No rate where no frames flow: the last one may stem from frames that waited and
    // came back to back.
    _frameRateLabel.setText(QString::fromLatin1(FrameRateCaption));
    _dataRateLabel.setText(QString::fromLatin1(DataRateCaption));
}

void ZrCCameraWindow::_setSaveEnabled(bool enabled)
{
    // _saveWanted remembers the request. For example, a first frame during a snap sets it true,
    // but the button stays off until the snap ends and calls this again.
    _saveWanted = enabled;
    _panel->enableSaveButton(enabled && !_snapRunning);
}

void ZrCCameraWindow::_onNewImageRecieved(ZrCAcqBufferPtr frame)
{
    // A null frame hands the view a zero-filled info and keeps _currentFrame and _currentDisplay
    // as they were.
    if (!frame) {
        _ZR_BUFFER_INFO none;
        std::memset(&none, 0, sizeof none);
        _view->DrawImage(none);
        return;
    }
    // Kept as the frame on screen, which the pixel read-out and snapshots read.
    _currentFrame = frame;
    _ZR_BUFFER_INFO info;
    {
        // The frame is locked only while its info and display buffer are read.
        std::lock_guard<ZrCAcqBuffer> lock(*frame);
        info = frame->GetInfo();
        _currentDisplay = frame->GetDisplayBuffer();
    }
    if (_firstFramePending) {
        // Resizes only when the size differs from the first frame of the previous acquisition;
        // e.g. 1920x1080 before and 1280x720 now gives a resize.
        if (int(info.width) != _firstFrameWidth || int(info.height) != _firstFrameHeight)
            _view->ResizeViewer(int(info.width), int(info.height));
        _setSaveEnabled(true);
        _firstFramePending = false;
        _firstFrameWidth = int(info.width);
        _firstFrameHeight = int(info.height);
    }
    if (_currentDisplay)
        _view->DrawImage(_currentDisplay);
    // The histogram is updated only while its window exists.
    if (_pixelHistogramWidget && _currentDisplay)
        _pixelHistogramWidget->Update(_currentDisplay, (unsigned long long)_bitDepth);

    _updateStatusIDAndTimeStamp(info.imageId, info.timestamp);
    const ZrCImageViewRenderer *renderer = _view->renderer();
    // The pixel value can change with each frame although the mouse has not moved, so the last
    // position is read again while the cursor is over the picture.
    if (_view->GetRenderWidgetRect().contains(renderer->mapFromGlobal(QCursor::pos())))
        _updatePixelValues(_lastMousePos);
}

void ZrCCameraWindow::_updateStatusIDAndTimeStamp(unsigned long long id,
                                                  unsigned long long timestamp)
{
    _imageIdLabel.setText(QStringLiteral("Image ID: ") + QString::number(id));
    _timestampLabel.setText(QStringLiteral("Timestamp: ") + QString::number(timestamp));
}

void ZrCCameraWindow::_updatePixelValues(QPoint position)
{
    // A negative position means the mouse is off the picture; without a frame there is nothing to
    // read.
    if (!_currentFrame || !_currentDisplay || position.x() < 0 || position.y() < 0)
        return;
    std::lock_guard<ZrCAcqBuffer> lock(*_currentDisplay);
    const _ZR_BUFFER_INFO info = _currentDisplay->GetInfo();
    const quint64 x = quint64(position.x());
    const quint64 y = quint64(position.y());
    if (!info.imageData || x >= info.width || y >= info.height)
        return;
    // Row-major index; e.g. a width of 640 with x 10 and y 2 gives 1290.
    const quint64 i = y * info.width + x;
    if (ZrCUtil::IsColoredFormat(info.pixelFormat)) {
        // Colour display pixels take 4 bytes in blue, green, red order, so byte 2 is red; e.g.
        // index 1290 starts at byte 5160.
        const auto *pixel = static_cast<const uchar *>(info.imageData) + 4 * i;
        _pixelValueLabel.setText(
            QStringLiteral("RGB: R=%1 G=%2 B=%3").arg(pixel[2]).arg(pixel[1]).arg(pixel[0]));
        return;
    }
    const int bits = ZrCUtil::GetEffectivePixelSize(info.pixelFormat);
    unsigned int value = 0;
    // 12- and 16-bit values come from the companion data as 16-bit words, once all 2*(i+1) bytes
    // are known to be inside it. 12-bit values are shifted down; e.g. 4080 gives 255.
    if (bits == 12 || bits == 16) {
        if (!info.companionData || 2 * (i + 1) > _currentDisplay->CompanionSize())
            return;
        value = static_cast<const quint16 *>(info.companionData)[i];
        if (bits == 12)
            value >>= 4;
    } else {
        // Any other depth reads one byte per pixel from the image data.
        value = static_cast<const uchar *>(info.imageData)[i];
    }
    _pixelValueLabel.setText(QStringLiteral("Mono: ") + QString::number(value));
}

void ZrCCameraWindow::_onUpdateStatusPos(QPoint position)
{
    // Stored even when off the picture, so _onNewImageRecieved reads again only a position that is
    // on it.
    _lastMousePos = position;
    if (position.x() != -1 && position.y() != -1) {
        _xLabel.setText(QStringLiteral("X: ") + QString::number(position.x()));
        _yLabel.setText(QStringLiteral("Y: ") + QString::number(position.y()));
        _updatePixelValues(position);
    } else {
        _xLabel.clear();
        _yLabel.clear();
        _pixelValueLabel.clear();
    }
}

void ZrCCameraWindow::_onUpdateFrameRate(const QString &frameRate)
{
    _frameRateLabel.setText(QStringLiteral("Camera FPS: ") + frameRate);
}

void ZrCCameraWindow::_onUpdateDataRate(const QString &dataRate)
{
    _dataRateLabel.setText(QStringLiteral("Data Rate(MB/s): ") + dataRate);
}

void ZrCCameraWindow::_onUpdateImageLost(const QString &imageLost)
{
    _imageLostLabel.setText(QStringLiteral("Image Lost: ") + imageLost);
}

void ZrCCameraWindow::_onUpdateZoomPercentage(double zoom)
{
    // Two decimals; e.g. 125 gives "Zoom: 125.00%".
    _zoomLabel.setText(QStringLiteral("Zoom: ") + QString::number(zoom, 'f', 2)
                       + QStringLiteral("%"));
}

// --- Snapshots and camera settings files ---

void ZrCCameraWindow::_onSaveImage()
{
    // Only a window with a stream has a writer.
    if (!_imageWriter)
        return;
    _messageLabel.clear();
    // The frame on screen, copied before the dialog opens; a frame the camera has
    // taken back already is not copied, and its save then reports the failure.
    if (_currentFrame) {
        std::lock_guard<ZrCAcqBuffer> lock(*_currentFrame);
        const _ZR_BUFFER_INFO info = _currentFrame->GetInfo();
        if (info.imageData)
            _imageWriter->submit(info, false);
    }
    const QString folder = storedFolder(QStringLiteral("SaveImageDir"));
    const QString file = _askFileName(true, QStringLiteral("Save image"), folder,
                                      QStringLiteral("BMP (*.BMP);;PNG (*.PNG);;RAW (*.RAW)"));
    // A cancelled dialog discards the copy submitted above.
    if (file.isEmpty()) {
        _imageWriter->clear();
        return;
    }
    // Saving stays off until _onImageSaveCompleted reports the result.
    _setSaveEnabled(false);
    _imageWriter->save(file);
    storeFolder(QStringLiteral("SaveImageDir"), folder, file);
}

void ZrCCameraWindow::_onImageSaveCompleted(int status, const QString &)
{
    const QPointer<ZrCCameraWindow> self(this);
    // Any non-zero status counts as a failure.
    if (status != 0)
        QMessageBox::critical(_panel, QStringLiteral("Save Image"), QStringLiteral("Save Failed!"));
    else
        QMessageBox::information(_panel, QStringLiteral("Save Image"),
                                 QStringLiteral("Save Successful!"));
    // The box runs a modal loop; the window may be gone or leaving when it returns.
    if (!self || _leaving())
        return;
    _setSaveEnabled(true);
}

void ZrCCameraWindow::_onAutoSaveFailed(const QString &fileName, const QString &reason)
{
    // Nothing is shown while the window is leaving.
    if (_leaving())
        return;
    QMessageBox::critical(_panel, QStringLiteral("Auto Save"),
                          QStringLiteral("Auto Save stopped: \"%1\" could not be written, %2.")
                              .arg(QDir::toNativeSeparators(fileName), reason));
}

void ZrCCameraWindow::_onSaveSettings()
{
    const QString folder = storedFolder(QStringLiteral("SettingsFileDir"));
    const ZR_DEVICE_INFO info = _camera->GetInfo();
    // The suggested name is model_transport-type_version, placed in the remembered folder.
    const QString name = ZrCFieldText(info.model) + QLatin1Char('_') + ZrCFieldText(info.tlType)
        + QLatin1Char('_') + ZrCFieldText(info.version);
    const QString file =
        _askFileName(true, QStringLiteral("Save Settings"), folder + QLatin1Char('/') + name,
                     QStringLiteral("txt (*.txt)"));
    if (file.isEmpty())
        return;
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    // The invalidate callback is off only during the save and is switched back on whatever the
    // result.
    if (remote)
        remote->EnableInvalidateCallback(false);
    const bool saved = _camera->SaveSettings(file);
    if (remote)
        remote->EnableInvalidateCallback(true);
    // The folder is remembered even when the save failed.
    storeFolder(QStringLiteral("SettingsFileDir"), folder, file);
    if (saved)
        QMessageBox::information(_panel, QStringLiteral("Save Settings"),
                                 QStringLiteral("Save Successful!"));
    else
        QMessageBox::critical(_panel, QStringLiteral("Save Settings"),
                              QStringLiteral("Save Failed!"));
}

void ZrCCameraWindow::_onLoadSettings()
{
    const QString folder = storedFolder(QStringLiteral("SettingsFileDir"));
    const QString file =
        _askFileName(false, QStringLiteral("Load Settings"), folder, QStringLiteral("*"));
    if (file.isEmpty())
        return;
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    if (remote)
        remote->EnableInvalidateCallback(false);
    const bool loaded = _camera->LoadSettings(file);
    if (remote)
        remote->EnableInvalidateCallback(true);
    // A refused file may still have changed the values before the refused line.
    _panel->RefreshFeatureTree();
    QMessageBox::information(_panel, QStringLiteral("Load Settings"),
                             loaded ? QStringLiteral("Load Successful!")
                                    : QStringLiteral("Load Failed!"));
}

// --- Support probes, refresh and device reset ---

void ZrCCameraWindow::_probeCorrections()
{
    // A read-only window may write nothing: it offers no correction and no file access,
    // so neither its own menu nor the main window's enables them.
    if (_readOnly)
        return;
    const bool generation = _isGenDefectPixelCorrectionSuppoted();
    const bool registers = _isRegDefectPixelCorrectionSuppoted();
    // File access counts as supported when FilesystemFreeSize can be read; the main window learns
    // it through enableFileAccess.
    _fileAccessSupported = false;
    if (ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager) {
        QVariant freeSize;
        _fileAccessSupported = remote->GetValue("FilesystemFreeSize", freeSize);
    }
    emit enableFileAccess(_fileAccessSupported);
    // Either way of correcting defect pixels is enough to set up the defect-pixel menu.
    _defectPixelSupported = generation || registers;
    if (_defectPixelSupported)
        onInitDefectPixelCorection();
    _nuShadingSupported = false;
    _clusterShadingSupported = false;
    // The two shading kinds exclude each other: the cluster kind is considered only when the NU
    // kind is absent.
    if (_isNUShadingCorrectionSupported())
        _nuShadingSupported = true;
    else if (_isShadingCorrectionSupported())
        _clusterShadingSupported = true;
    if (_nuShadingSupported || _clusterShadingSupported)
        onInitShadingCorection();
    _colorCorrectionSupported = _isColorCorrectionSupported();
}

bool ZrCCameraWindow::_isGenDefectPixelCorrectionSuppoted()
{
    QVariant revision;
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    // Needs a readable revision above 2; e.g. revision 2 or an unreadable feature gives false and
    // sets _defectPixelNoGeneration.
    const bool supported = remote && remote->GetValue("DefectPixelCorrection_Revision", revision)
        && revision.toLongLong() > 2;
    _defectPixelNoGeneration = !supported;
    return supported;
}

bool ZrCCameraWindow::_isRegDefectPixelCorrectionSuppoted()
{
    // The registers are the maker's own: a camera that does not name itself as one of
    // the maker's (an empty or unreadable name included) is never written through them.
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    QVariant vendor;
    if (!remote || !remote->GetValue("DeviceVendorName", vendor))
        return false;
    const QString name = vendor.toString();
    if (name.isEmpty() || !QString::fromLatin1(MakerName).contains(name, Qt::CaseSensitive))
        return false;
    ZrCFeatureManager *device = _camera->deviceFeatureManager;
    quint32 value = 0;
    unsigned long length = sizeof value;
    if (!device || !device->GetRegisterValue(DefectPixelInterfaceRegister, &value, &length))
        return false;
    if (_bigEndian)
        value = qbswap(value);
    // Compared after any byte swap; e.g. a read value of 3 passes.
    return value >= 3;
}

bool ZrCCameraWindow::_isNUShadingCorrectionSupported()
{
    QVariant revision;
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    // Only a readable revision of exactly 4 counts.
    return remote && remote->GetValue("Shading_Revision", revision) && revision.toLongLong() == 4;
}

bool ZrCCameraWindow::_isShadingCorrectionSupported()
{
    QVariant map;
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    // Support means only that Shading_MapSelect can be read; its value is ignored.
    return remote && remote->GetValue("Shading_MapSelect", map);
}

bool ZrCCameraWindow::_isColorCorrectionSupported()
{
    ZrCFeatureData data;
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    // The feature must be readable and reported as available.
    return remote && remote->GetData("ColorTransformationControl", data) && data.info.available;
}

void ZrCCameraWindow::_onRefreshClicked()
{
    WaitCursor wait;
    // Unlocking the transport-layer parameters under a running stream would let its
    // payload change; a read-only window may write nothing.
    ZrCFeatureManager *remote = _camera->remoteDeviceFeatureManager;
    if (_readOnly || (_dataStream && _dataStream->IsAcquiring()) || !remote) {
        _panel->RefreshFeatureTree();
        return;
    }
    QVariant locked;
    // The earlier state is read before the unlock, so the refresh can restore it afterwards.
    const bool read = remote->GetValue("TLParamsLocked", locked);
    remote->SetValue("TLParamsLocked", QVariant(0));
    _panel->RefreshFeatureTree();
    // Locks again only when the read succeeded and the value was 1; an unreadable state stays
    // unlocked.
    if (read && locked.toLongLong() == 1)
        remote->SetValue("TLParamsLocked", QVariant(1));
}

void ZrCCameraWindow::_onDeviceResetClicked()
{
    const QPointer<ZrCCameraWindow> self(this);
    // The modal box runs a loop of its own; the guard checks that the window still exists before
    // asking for its deletion.
    QMessageBox::information(
        this, QStringLiteral("Device Reset"),
        QStringLiteral("<p align='center'>Camera will reboot<br>")
            + QStringLiteral("Please Wait Shortly and discover it again<br></p>"));
    if (self)
        deleteLater();
}
