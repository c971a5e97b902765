#pragma once
// The strobe controller: duration, delay and polarity of up to four strobe channels of
// the camera, each edit written at once, drawn beside the exposure pulse in a timing
// diagram; camera-side changes of the selected channel are read again.

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class ZrCDoubleSliderBox;
class ZrCFeatureManager;

namespace Ui {
class ZrCStrobeControllerWidget;
}

class ZrCStrobeControllerWidget : public QWidget
{
    Q_OBJECT

public:
    ZrCStrobeControllerWidget(ZrCFeatureManager *featureManager, const QString &cameraName,
                              QWidget *parent = nullptr);
    ~ZrCStrobeControllerWidget() override;

private slots:
    void _onDurationValueChange(double value);
    void _onDelayValueChange(double value);
    void _onInvCheckBoxChange(bool bChecked);
    void _onLineStyleCheckBoxChange(int index);
    void _onColorButtonClicked(bool);
    void _onFeatureInvalidated(QString featureName);
    void _onLineHovered(const QString &lineId, const QString &state, const QString &timeStamp);

private:
    void _init();
    void _setupLineStyleComboBox();
    void _setupColorBtn();
    void _addStrobeControl(int index, const QString &name, double duration, double maxDuration,
                           double delay, double maxDelay, const QString &polarity);
    void _updateStrobeDuration(int channel, double value, bool write);
    void _updateStrobeDelay(int channel, double value, bool write);
    void _updateStrobePolarity(int channel, bool inverted, bool write);
    // The duration or the delay of a channel.
    void _updateStrobeTime(int channel, double value, bool write, bool delay);

    // The channel whose widget of that kind sent the signal, -1 for none.
    int _channelOf(QObject *sender) const;
    QString _channelName(int channel) const;
    // Selects the channel, then writes the value; true only when the camera took both.
    bool _writeChannel(int channel, void *feature, const QVariant &value);

    Ui::ZrCStrobeControllerWidget *ui;
    ZrCFeatureManager *_featureManager;
    void *_selector = nullptr;
    void *_duration = nullptr;
    void *_delay = nullptr;
    void *_exposure = nullptr;
    void *_polarity = nullptr;

    QList<ZrCDoubleSliderBox *> _durationBoxes;
    QList<ZrCDoubleSliderBox *> _delayBoxes;
    QList<QCheckBox *> _invBoxes;
    // Integer values of the selector entries that have rows, by row.
    QList<long long> _channelValues;
    // What each row holds as the camera took it, to go back to after a refused write.
    struct Shown {
        double duration = 0;
        double delay = 0;
        bool inverted = false;
    };
    Shown _shown[4];
};
