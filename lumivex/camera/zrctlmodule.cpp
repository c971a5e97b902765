/*
 * Keeps heap records of module handles in a list guarded by one mutex. Records are allocated and
 * deleted outside the lock, and the list deletes whatever records it still holds when cleared or
 * destroyed.
 */
#include "zrctlmodule.h"

ZrCTLModule::ZrCTLModule(const QString &uid, void *handle, QObject *userData)
    : _uid(uid), _handle(handle), _userData(userData)
{}

ZrCTLModuleList::~ZrCTLModuleList() { Clear(); }

bool ZrCTLModuleList::Add(const QString &uid, void *handle, QObject *userData)
{
    if (!handle)
        return false;
    // Allocated before locking, so the lock covers only the append.
    auto *module = new ZrCTLModule(uid, handle, userData);
    std::lock_guard<std::mutex> lock(_mutex);
    _modules.append(module);
    return true;
}

ZrCTLModule *ZrCTLModuleList::FindById(const QString &id, bool remove)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (qsizetype i = 0; i < _modules.size(); ++i) {
        ZrCTLModule *module = _modules.at(i);
        if (module->getUID() == id) {
            if (remove)
                _modules.removeAt(i);
            return module;
        }
    }
    return nullptr;
}

void ZrCTLModuleList::Clear()
{
    QList<ZrCTLModule *> modules;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        modules.swap(_modules);
    }
    qDeleteAll(modules);
}
