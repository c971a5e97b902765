#pragma once
// Registry of the SDK modules a camera manager has opened: its interfaces, and
// the cameras opened on them. Used from the GUI thread and the discovery thread.

#include <QList>
#include <QString>

#include <mutex>

class QObject;

class ZrCTLModule
{
public:
    ZrCTLModule(const QString &uid, void *handle, QObject *userData);

    QString getUID() const { return _uid; }
    void *getHandle() const { return _handle; }
    QObject *getUserData() const { return _userData; }

private:
    QString _uid;       // interface id or camera key
    void *_handle;      // not owned
    QObject *_userData; // the camera of an opened camera, null for an interface; not owned
};

class ZrCTLModuleList
{
public:
    ZrCTLModuleList() = default;
    ~ZrCTLModuleList();
    ZrCTLModuleList(const ZrCTLModuleList &) = delete;
    ZrCTLModuleList &operator=(const ZrCTLModuleList &) = delete;

    // False, adding nothing, for a null handle.
    bool Add(const QString &uid, void *handle, QObject *userData);
    // The first record with this id (case-sensitive), or null. With `remove` the
    // record leaves the list and the caller owns it.
    ZrCTLModule *FindById(const QString &id, bool remove);
    // Deletes every record, never its user object.
    void Clear();

private:
    // Held for each operation only; nothing outside the registry is called under it.
    std::mutex _mutex;
    QList<ZrCTLModule *> _modules;
};
