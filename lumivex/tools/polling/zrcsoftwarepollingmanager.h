#pragma once
// Owner of the software-polling entries: one repeating timer per entry on the GUI
// thread, each carrying its entry; every timeout asks for the entry's feature to be
// re-read. Keeps the polling document in step so the list can be saved at any time.

#include "polling/zrcsoftwarepollingitem.h"
#include "polling/zrcsoftwarepollingsettings.h"

#include <QList>
#include <QObject>

class QTimer;

class ZrCSoftwarePollingManager : public QObject
{
    Q_OBJECT

public:
    explicit ZrCSoftwarePollingManager(QObject *parent = nullptr);

    // Adopts a polling file and adds its entries (names already present are
    // skipped); with `clear` the current entries go first. A failed load changes
    // nothing.
    bool LoadFromFile(const QString &path, bool clear);
    bool SaveToFile(const QString &path);
    // The entries in the order they were added.
    QList<ZrCSoftwarePollingItemInfo> GetList() const;

public slots:
    // The global switch: a timer runs exactly while its entry and the switch are on.
    void SetEnable(bool bEnable);
    // Adds the entry unless its name is listed already (letter case ignored).
    void Add(const ZrCSoftwarePollingItemInfo &info, bool bUpdateXml = true);
    void Remove(const QString &name, bool bUpdateXml = true);
    // New values for the entry of that name; a running timer restarts its interval.
    void Update(const ZrCSoftwarePollingItemInfo &info, bool bUpdateXml = true);
    // Stops and drops every entry; the document keeps its content.
    void Clear();

signals:
    void requestInvalidate(QString featureName, QString condition);

private slots:
    void onPollTimeout();

private:
    QTimer *_findByName(const QString &name, bool remove);
    void _setData(QTimer *timer, const ZrCSoftwarePollingItemInfo &info);
    static ZrCSoftwarePollingItemInfo _getData(const QTimer *timer);
    static void _discard(QTimer *timer);

    bool _bEnable = true;
    QList<QTimer *> _timers;
    ZrCSoftwarePollingSettings _settings;
};
