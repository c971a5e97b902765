/*
 * Shows the events of two ZrCEventManager instances, one on the data stream and one on the remote
 * device, in two text panes of one window. Each triggered event is decoded at once into a small
 * record in a pending ring. A single-shot timer then shows what has gathered as one text per pane,
 * and unchecking a box shows that pane's pending events at once. The check boxes enable and
 * disable the managers. Closing or deleting the window deletes both managers, which stops their
 * events.
 */
#include "events/zrceventviewer.h"

#include "ui_zrceventviewer.h"
#include "zrceventmanager.h"
#include "zrcutil.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

#include <charconv>

static_assert(ZrCEventViewer::EventsKept <= ZrCEventThread::QueueCapacity,
              "events a pane shows are lost before they reach it");

namespace {

const QLatin1String Separator("=====================================");

// Appends `value` in `base`, lower-case digits, with no string of its own.
template <class Integer>
void appendNumber(QString &text, Integer value, int base = 10)
{
    // 24 bytes hold any 64-bit value in base 10 (20 digits) or base 16 (16 digits). to_chars
    // writes no terminator, so its end pointer gives the length.
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    text += QLatin1String(digits, int(end - digits));
}

// Appends the pending events to `pane` in one text, the lines of each event as `lines`
// appends them.
template <class Event, class Lines>
void showPending(ZrCRing<Event> &pending, QPlainTextEdit *pane, Lines lines)
{
    // Keeps a timer tick from appending an empty block to a pane whose ring is empty.
    if (pending.empty())
        return;
    QString text;
    // About 200 characters per event, so the loop rarely reallocates.
    text.reserve(int(pending.size()) * 200);
    Event event;
    while (pending.take(event)) {
        // Events are joined by single newlines; appendPlainText starts a new block itself, so no
        // trailing newline is added.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        lines(text, event);
    }
    // One append per batch rather than one per event.
    pane->appendPlainText(text);
}

// Big-endian fields of the camera's event message.
quint32 bigEndian(const ZR_EVENT_REMOTE_DEVICE_DATA &record, int offset, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | record.data[offset + i];
    return value;
}

// Enables or disables `manager` as the check box asks; a refused enabling is shown and
// the box unchecked again, quietly.
void applyEnable(QWidget *viewer, ZrCEventManager *manager, QCheckBox *box, bool checked,
                 const QString &refusal)
{
    if (!manager)
        return;
    if (!checked) {
        // Only enabling can be refused, so disabling needs no check.
        manager->Disable();
        return;
    }
    if (manager->Enable())
        return;
    QMessageBox::critical(viewer, QStringLiteral("Event Viewer"), refusal, QMessageBox::Ok);
    // The blocker keeps setChecked(false) from emitting toggled, which would run the slot again
    // and Disable a manager that never enabled.
    const QSignalBlocker blocker(box);
    box->setChecked(false);
}

} // namespace

ZrCEventViewer::ZrCEventViewer(void *device, void *dataStream, const QString &cameraName,
                               QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCEventViewer)
{
    ui->setupUi(this);
    // Beyond these line counts the oldest blocks are dropped.
    ui->txtRemoteDevice->setMaximumBlockCount(RemoteDeviceLines);
    ui->txtDataStream->setMaximumBlockCount(DataStreamLines);
    // One text line per pane line, values lined up after the longest field name.
    for (QPlainTextEdit *pane : {ui->txtRemoteDevice, ui->txtDataStream}) {
        pane->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Shown from the start: appearing with the first long line, it would shorten the
        // view under a pane that follows the newest lines, which then stops following.
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab stops fall at the width of the longest label plus two spaces, so every value after a
        // tab starts in one column.
        pane->setTabStopDistance(
            pane->fontMetrics().horizontalAdvance(QStringLiteral("Stream Channel  ")));
    }
    setWindowTitle(QStringLiteral("Event Viewer(") + cameraName + QStringLiteral(")"));
    // Closing deletes the window after closeEvent has closed the managers; the destructor then
    // finds both pointers null.
    setAttribute(Qt::WA_DeleteOnClose);
    _showTimer = new QTimer(this);
    // Single-shot and started only when idle, so events arriving within ShowIntervalMs of the
    // first are shown together in one pass.
    _showTimer->setSingleShot(true);
    _showTimer->setInterval(ShowIntervalMs);
    connect(_showTimer, &QTimer::timeout, this, &ZrCEventViewer::_showPending);

    // Created without a parent; the viewer deletes them itself in _closeManagers.
    _dataStreamEvents = new ZrCEventManager(dataStream, ZR_EVENT_DS_ACQUISITION);
    _remoteDeviceEvents = new ZrCEventManager(device, ZR_EVENT_REMOTE_DEVICE);
    // Direct: once a box is unchecked, no event of its kind is shown any more.
    connect(_dataStreamEvents, &ZrCEventManager::triggered, this,
            &ZrCEventViewer::onDSAcquisitionEventTriggered);
    connect(_remoteDeviceEvents, &ZrCEventManager::triggered, this,
            &ZrCEventViewer::onRemoteDeviceEventTriggered);
    connect(ui->chkEnableRemoteDevice, &QCheckBox::toggled, this,
            &ZrCEventViewer::onChkRemoteDeviceToggled);
    connect(ui->chkEnableDataStream, &QCheckBox::toggled, this,
            &ZrCEventViewer::onChkDSAcquisitionToggled);
}

ZrCEventViewer::~ZrCEventViewer()
{
    // A viewer deleted with its parent, without being closed.
    _closeManagers();
    delete ui;
}

void ZrCEventViewer::_closeManagers()
{
    // Deleting a manager stops its event thread and unregisters its events.
    for (ZrCEventManager **manager : {&_dataStreamEvents, &_remoteDeviceEvents}) {
        if (!*manager)
            continue;
        // Disconnected before deleting, so that no triggered signal emitted during the manager's
        // teardown reaches this viewer.
        disconnect(*manager, nullptr, this, nullptr);
        delete *manager;
        *manager = nullptr;
    }
}

void ZrCEventViewer::closeEvent(QCloseEvent *event)
{
    _closeManagers();
    QWidget::closeEvent(event);
}

void ZrCEventViewer::onChkRemoteDeviceToggled(bool bChecked)
{
    applyEnable(this, _remoteDeviceEvents, ui->chkEnableRemoteDevice, bChecked,
                QStringLiteral("Remote Device Events Not Supported!"));
    // What came before the uncheck shows now, nothing after it.
    if (!bChecked)
        _showRemoteDevice();
}

void ZrCEventViewer::onChkDSAcquisitionToggled(bool bChecked)
{
    applyEnable(this, _dataStreamEvents, ui->chkEnableDataStream, bChecked,
                QStringLiteral("Data Stream Events Not Supported!"));
    if (!bChecked)
        _showDataStream();
}

void ZrCEventViewer::onRemoteDeviceEventTriggered(int eventType, QVariant value)
{
    // Only this manager's event type is decoded; any other type is ignored.
    if (eventType != ZR_EVENT_REMOTE_DEVICE)
        return;
    // A payload of another kind reads as zeros.
    const auto record = value.value<ZR_EVENT_REMOTE_DEVICE_DATA>();
    // Fields are decoded now from their big-endian offsets, so the ring keeps only numbers, not
    // the variant.
    _pendingRemoteDevice.push({bigEndian(record, ZR_EVENT_REMOTE_DEVICE_EVENT_ID_OFFSET, 2),
                               bigEndian(record, ZR_EVENT_REMOTE_DEVICE_BLOCK_ID_OFFSET, 2),
                               bigEndian(record, ZR_EVENT_REMOTE_DEVICE_CHANNEL_OFFSET, 2),
                               bigEndian(record, ZR_EVENT_REMOTE_DEVICE_TIMESTAMP_LOW_OFFSET, 4),
                               bigEndian(record, ZR_EVENT_REMOTE_DEVICE_TIMESTAMP_HIGH_OFFSET, 4)});
    // Not restarted while running, so a steady stream of events cannot keep postponing the
    // display.
    if (!_showTimer->isActive())
        _showTimer->start();
}

void ZrCEventViewer::onDSAcquisitionEventTriggered(int eventType, QVariant value)
{
    if (eventType != ZR_EVENT_DS_ACQUISITION)
        return;
    const auto record = value.value<ZR_EVENT_DS_ACQUISITION_DATA>();
    _pendingDataStream.push({record.signalType, record.imageId, record.timestamp});
    if (!_showTimer->isActive())
        _showTimer->start();
}

void ZrCEventViewer::_showPending()
{
    _showRemoteDevice();
    _showDataStream();
}

void ZrCEventViewer::_showRemoteDevice()
{
    showPending(_pendingRemoteDevice, ui->txtRemoteDevice,
                [](QString &text, const RemoteDeviceEvent &event) {
                    text += Separator;
                    text += QLatin1String("\nEventID\t: ");
                    // The event id is shown in hex, followed by its name from ZrCUtil.
                    appendNumber(text, event.eventId, 16);
                    text += QLatin1String(" (");
                    text += ZrCUtil::GetEventName(int(event.eventId));
                    text += QLatin1String(")\nBlockID\t: ");
                    appendNumber(text, event.blockId);
                    text += QLatin1String("\nStream Channel\t: ");
                    appendNumber(text, event.channel);
                    text += QLatin1String("\nTimeStampLow\t: ");
                    appendNumber(text, event.timestampLow);
                    text += QLatin1String("\nTimeStampHigh\t: ");
                    appendNumber(text, event.timestampHigh);
                    text += QLatin1Char('\n');
                    text += Separator;
                });
}

void ZrCEventViewer::_showDataStream()
{
    showPending(_pendingDataStream, ui->txtDataStream,
                [](QString &text, const AcquisitionEvent &event) {
                    text += Separator;
                    text += QLatin1String("\nSignalType\t: ");
                    appendNumber(text, event.signalType);
                    text += QLatin1String(" (");
                    text += ZrCUtil::GetSignalName(event.signalType);
                    text += QLatin1String(")\nImageId\t: ");
                    appendNumber(text, event.imageId);
                    text += QLatin1String("\nTimeStamp\t: ");
                    appendNumber(text, event.timestamp);
                    text += QLatin1Char('\n');
                    text += Separator;
                });
}

void ZrCEventViewer::on_btnClearRemoteDevice_clicked()
{
    // Pending events are dropped too; otherwise the next tick would show events from before the
    // clear.
    _pendingRemoteDevice.clear();
    ui->txtRemoteDevice->clear();
}

void ZrCEventViewer::on_btnClearDatasStream_clicked()
{
    _pendingDataStream.clear();
    ui->txtDataStream->clear();
}
