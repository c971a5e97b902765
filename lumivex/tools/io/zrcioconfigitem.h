#pragma once
// One I/O line of the table: its selector index, texts and the three cell widgets it
// creates (inverter box, source list, status light), whose changes it relays.

#include <QList>
#include <QObject>
#include <QString>

class ZrCCenteredCheckBoxWidget;
class ZrCComboBox;
class ZrCIOConfigStatusWidget;

class ZrCIOConfigItem : public QObject
{
    Q_OBJECT

public:
    // The widgets are made without a parent for the table to take over; filling them
    // emits nothing.
    ZrCIOConfigItem(const QString &lineName, bool invert, const QList<QString> &sources,
                    const QString &currentSource, const QString &lineMode, bool status,
                    qint64 value, QObject *parent = nullptr);
    // Schedules the deletion of the three widgets.
    ~ZrCIOConfigItem() override;

    qint64 getValue() const { return value; }
    QString getLineName() const { return lineName; }
    QString getLineMode() const { return lineMode; }
    bool getLineInvert() const;
    QString getSelectedLineSource() const;
    void setLineStatus(bool on);

    ZrCCenteredCheckBoxWidget *inverterBox() const { return invertBox; }
    ZrCComboBox *sourceComboBox() const { return sourceCombo; }
    ZrCIOConfigStatusWidget *statusLight() const { return statusWidget; }

    // After the camera refused a change: the inverter box, or the source list, shows
    // what the camera still has, without a signal.
    void revertLineInvert(bool invert);
    void revertLineSource();
    // After the camera took a new source.
    void acceptLineSource();

signals:
    void lineInvertCheckBoxToggled(bool bChecked);
    void lineSourceComboBoxCurrentIndexChanged(int index);

private:
    qint64 value;
    QString lineMode;
    QString lineName;
    QList<QString> sources;
    ZrCCenteredCheckBoxWidget *invertBox;
    ZrCComboBox *sourceCombo;
    ZrCIOConfigStatusWidget *statusWidget;
    int _acceptedSource = -1; // the source list's index the camera has
};
