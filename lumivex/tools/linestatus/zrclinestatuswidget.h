#pragma once
// The line status monitor: up to eight of the camera's I/O lines, each chosen for one
// graph, polled through "LineStatusAll" at a fixed interval and traced over time.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class ZrCFeatureManager;

namespace Ui {
class ZrCLineStatusWidget;
}

class ZrCLineStatusWidget : public QWidget
{
    Q_OBJECT

public:
    ZrCLineStatusWidget(ZrCFeatureManager *featureManager, const QString &cameraName,
                        QWidget *parent = nullptr);
    ~ZrCLineStatusWidget() override;

private slots:
    // One polling step.
    void _onTimeOut();
    void _onCmbGraph1Changed(QString name);
    void _onCmbGraph2Changed(QString name);
    void _onCmbGraph3Changed(QString name);
    void _onCmbGraph4Changed(QString name);
    void _onCmbGraph5Changed(QString name);
    void _onCmbGraph6Changed(QString name);
    void _onCmbGraph7Changed(QString name);
    void _onCmbGraph8Changed(QString name);
    void _onLineHovered(const QString &lineId, const QString &state, const QString &timeStamp);
    void on_btnStart_clicked();
    void on_btnPause_clicked();
    void on_btnReset_clicked();
    void on_spinInterval_valueChanged(int value);

private:
    // Fills the graph selectors and restores the stored choices.
    void _init();
    // Graph k - 1 of the plot shows the line named `name`, or nothing for "Off".
    void _showLine(int k, const QString &name);
    void _onGraphChanged(int k, const QString &name);

    Ui::ZrCLineStatusWidget *ui;
    QStringList _lineNames;
    QList<qint64> _lineValues;
    ZrCFeatureManager *_featureManager;
    void *_selector = nullptr;
    void *_status = nullptr;
    QTimer _pollingTimer;
};
