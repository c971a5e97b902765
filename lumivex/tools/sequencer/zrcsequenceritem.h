#pragma once
// One sequencer set: its named values (interval, pulse times, PWM period in clock ticks,
// PWM duty cycles in percent), each with the bounds its editor gets, and where the value
// came from, so that a set applied untouched gives the camera back what it read.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

typedef struct _ZrCSequencerItemData {
    // Where the value came from.
    enum Source {
        Entered,    // a file or a new set: written as it stands
        Camera,     // read from the camera, which gave `cameraValue` in raw ticks
        Unreadable, // the camera has it but would not let it be read: written once edited
    };

    QString name;     // feature name, matched case-sensitively
    qint64 value = 0; // ticks; percent for PWMChange0 to PWMChange3
    qint64 min = 0;
    qint64 max = 0;
    Source source = Entered;
    qint64 cameraValue = 0;
    bool edited = false; // the user changed the value
} ZrCSequencerItemData;

class ZrCSequencerItem : public QObject
{
    Q_OBJECT

public:
    // Adopts the records.
    explicit ZrCSequencerItem(const QList<ZrCSequencerItemData *> &data, QObject *parent = nullptr);
    ~ZrCSequencerItem() override;

    // A copy of the index-th record; false past the end.
    bool EnumData(int index, ZrCSequencerItemData &data) const;
    // False, the output untouched, when no record has that name.
    bool GetDataValue(const QString &name, qint64 &value) const;
    bool GetDataMin(const QString &name, qint64 &min) const;
    // 100 for the duty cycles, 2147483647 for any other record, whatever `max` holds.
    bool GetDataMax(const QString &name, qint64 &max) const;
    bool SetDataValue(const QString &name, qint64 value);
    bool SetDataMin(const QString &name, qint64 min);
    bool SetDataMax(const QString &name, qint64 max);

    // The first record of that name, or null.
    ZrCSequencerItemData *FindData(const QString &name) const;

    // PWMChange0 to PWMChange3.
    static bool IsDutyCycle(const QString &name);

private:
    QList<ZrCSequencerItemData *> _data;
};

Q_DECLARE_METATYPE(ZrCSequencerItem *)
