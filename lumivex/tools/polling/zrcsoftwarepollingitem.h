#pragma once
// One software-polling entry: the feature to re-read, its interval, whether it polls,
// and the condition under which the re-read happens.

#include <QMetaType>
#include <QObject>
#include <QString>

typedef struct _ZrCSoftwarePollingItemInfo {
    // Intervals a user can choose and a file can set, in milliseconds.
    static constexpr int MinPollTime = 10;
    static constexpr int MaxPollTime = 1000000;

    QString name; // the key, compared without regard to letter case
    int pollTime = 0;
    bool enabled = false;
    QString condition; // "Name Op Value"; empty: always

    bool operator==(const _ZrCSoftwarePollingItemInfo &o) const
    {
        return name == o.name && pollTime == o.pollTime && enabled == o.enabled
            && condition == o.condition;
    }
    bool operator!=(const _ZrCSoftwarePollingItemInfo &o) const { return !(*this == o); }
} ZrCSoftwarePollingItemInfo;

Q_DECLARE_METATYPE(ZrCSoftwarePollingItemInfo)

// Registers the entry under its name for signals and variants; called once at start.
void ZrCRegisterSoftwarePollingTypes();

// The entry as a Qt object with one property per value: one per row of the panel's
// table.
class ZrCSoftwarePollingItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ getName WRITE setName)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(int pollTime READ getPollTime WRITE setPollTime)
    Q_PROPERTY(QString condition READ getCondition WRITE setCondition)

public:
    explicit ZrCSoftwarePollingItem(const ZrCSoftwarePollingItemInfo &info,
                                    QObject *parent = nullptr);
    ZrCSoftwarePollingItem(const QString &name, quint32 pollTime, bool enabled,
                           const QString &condition, QObject *parent = nullptr);

    QString getName() const { return _info.name; }
    void setName(const QString &name) { _info.name = name; }
    bool isEnabled() const { return _info.enabled; }
    void setEnabled(bool enabled) { _info.enabled = enabled; }
    int getPollTime() const { return _info.pollTime; }
    void setPollTime(int pollTime) { _info.pollTime = pollTime; }
    QString getCondition() const { return _info.condition; }
    void setCondition(const QString &condition) { _info.condition = condition; }

    ZrCSoftwarePollingItemInfo getInfo() const { return _info; }

private:
    ZrCSoftwarePollingItemInfo _info;
};
