#pragma once
// The event viewer of one camera: the camera's own event messages (remote-device
// events) and the data stream's acquisition events, each listed as text in a pane of
// its own that the user switches on and off.

#include <QVariant>
#include <QWidget>

class ZrCEventManager;

namespace Ui {
class ZrCEventViewer;
}

class ZrCEventViewer : public QWidget
{
    Q_OBJECT

public:
    // Lines each pane keeps: the last 2048 events of either kind.
    static constexpr int RemoteDeviceLines = 14336;
    static constexpr int DataStreamLines = 10240;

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
    void _closeManagers();

    Ui::ZrCEventViewer *ui;
    ZrCEventManager *_remoteDeviceEvents;
    ZrCEventManager *_dataStreamEvents;
};
