#include "events/zrceventviewer.h"

#include "ui_zrceventviewer.h"
#include "zrceventmanager.h"
#include "zrcutil.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSignalBlocker>

namespace {

const QString Separator = QString(37, QLatin1Char('='));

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
        manager->Disable();
        return;
    }
    if (manager->Enable())
        return;
    QMessageBox::critical(viewer, QStringLiteral("Event Viewer"), refusal, QMessageBox::Ok);
    const QSignalBlocker blocker(box);
    box->setChecked(false);
}

} // namespace

ZrCEventViewer::ZrCEventViewer(void *device, void *dataStream, const QString &cameraName,
                               QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCEventViewer)
{
    ui->setupUi(this);
    ui->txtRemoteDevice->setMaximumBlockCount(RemoteDeviceLines);
    ui->txtDataStream->setMaximumBlockCount(DataStreamLines);
    // One text line per pane line, values lined up after the longest field name.
    for (QPlainTextEdit *pane : {ui->txtRemoteDevice, ui->txtDataStream}) {
        pane->setLineWrapMode(QPlainTextEdit::NoWrap);
        pane->setTabStopDistance(
            pane->fontMetrics().horizontalAdvance(QStringLiteral("Stream Channel  ")));
    }
    setWindowTitle(QStringLiteral("Event Viewer(") + cameraName + QStringLiteral(")"));
    setAttribute(Qt::WA_DeleteOnClose);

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
}

void ZrCEventViewer::onChkDSAcquisitionToggled(bool bChecked)
{
    applyEnable(this, _dataStreamEvents, ui->chkEnableDataStream, bChecked,
                QStringLiteral("Data Stream Events Not Supported!"));
}

void ZrCEventViewer::onRemoteDeviceEventTriggered(int eventType, QVariant value)
{
    if (eventType != ZR_EVENT_REMOTE_DEVICE)
        return;
    // A payload of another kind reads as zeros.
    const auto record = value.value<ZR_EVENT_REMOTE_DEVICE_DATA>();
    const quint32 eventId = bigEndian(record, ZR_EVENT_REMOTE_DEVICE_EVENT_ID_OFFSET, 2);
    const QStringList lines = {
        Separator,
        QStringLiteral("EventID\t: ") + QString::number(eventId, 16) + QStringLiteral(" (")
            + ZrCUtil::GetEventName(int(eventId)) + QStringLiteral(")"),
        QStringLiteral("BlockID\t: ")
            + QString::number(bigEndian(record, ZR_EVENT_REMOTE_DEVICE_BLOCK_ID_OFFSET, 2)),
        QStringLiteral("Stream Channel\t: ")
            + QString::number(bigEndian(record, ZR_EVENT_REMOTE_DEVICE_CHANNEL_OFFSET, 2)),
        QStringLiteral("TimeStampLow\t: ")
            + QString::number(bigEndian(record, ZR_EVENT_REMOTE_DEVICE_TIMESTAMP_LOW_OFFSET, 4)),
        QStringLiteral("TimeStampHigh\t: ")
            + QString::number(bigEndian(record, ZR_EVENT_REMOTE_DEVICE_TIMESTAMP_HIGH_OFFSET, 4)),
        Separator,
    };
    ui->txtRemoteDevice->appendPlainText(lines.join(QLatin1Char('\n')));
}

void ZrCEventViewer::onDSAcquisitionEventTriggered(int eventType, QVariant value)
{
    if (eventType != ZR_EVENT_DS_ACQUISITION)
        return;
    const auto record = value.value<ZR_EVENT_DS_ACQUISITION_DATA>();
    const QStringList lines = {
        Separator,
        QStringLiteral("SignalType\t: ") + QString::number(record.signalType) + QStringLiteral(" (")
            + ZrCUtil::GetSignalName(record.signalType) + QStringLiteral(")"),
        QStringLiteral("ImageId\t: ") + QString::number(record.imageId),
        QStringLiteral("TimeStamp\t: ") + QString::number(record.timestamp),
        Separator,
    };
    ui->txtDataStream->appendPlainText(lines.join(QLatin1Char('\n')));
}

void ZrCEventViewer::on_btnClearRemoteDevice_clicked() { ui->txtRemoteDevice->clear(); }

void ZrCEventViewer::on_btnClearDatasStream_clicked() { ui->txtDataStream->clear(); }
