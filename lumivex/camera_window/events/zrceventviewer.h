#pragma once
// The event viewer of one camera: the camera's own event messages (remote-device
// events) and the data stream's acquisition events, each listed as text in a pane of
// its own that the user switches on and off.

#include "zrcring.h"

#include <QVariant>
#include <QWidget>

class QPlainTextEdit;
class QTimer;
class ZrCEventManager;

namespace Ui {
class ZrCEventViewer;
}

class ZrCEventViewer : public QWidget
{
    Q_OBJECT

public:
    // Lines each pane keeps: the last 2048 events of either kind.
    static constexpr int EventsKept = 2048;
    static constexpr int RemoteDeviceLines = 7 * EventsKept;
    static constexpr int DataStreamLines = 5 * EventsKept;
    // Events are shown in batches, at most this often: a person can follow them, and a
    // fast camera costs one append per pane and batch.
    static constexpr int ShowIntervalMs = 80;

    ZrCEventViewer(void *device, void *dataStream, const QString &cameraName,
                   QWidget *parent = nullptr);
    ~ZrCEventViewer() override;

public slots:
    void onRemoteDeviceEventTriggered(int eventType, QVariant value);
    void onDSAcquisitionEventTriggered(int eventType, QVariant value);
    void onChkRemoteDeviceToggled(bool bChecked);
    void onChkDSAcquisitionToggled(bool bChecked);

private slots:
    void on_btnClearRemoteDevice_clicked();
    void on_btnClearDatasStream_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The fields of an event that its lines show.
    struct RemoteDeviceEvent {
        quint32 eventId, blockId, channel, timestampLow, timestampHigh;
    };
    struct AcquisitionEvent {
        qint32 signalType;
        quint32 imageId;
        quint64 timestamp;
    };

    void _closeManagers();
    void _showPending();
    void _showRemoteDevice();
    void _showDataStream();

    Ui::ZrCEventViewer *ui;
    ZrCEventManager *_remoteDeviceEvents;
    ZrCEventManager *_dataStreamEvents;
    // Events not yet shown: the newest that a pane keeps.
    ZrCRing<RemoteDeviceEvent> _pendingRemoteDevice{EventsKept};
    ZrCRing<AcquisitionEvent> _pendingDataStream{EventsKept};
    QTimer *_showTimer;
};
