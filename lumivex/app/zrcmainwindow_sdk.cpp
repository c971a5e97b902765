// The main window's SDK and producers: loading at start, the camera managers, and
// the producer manager window's reload, apply and revert.

#include "zrcmainwindow.h"

#include "discovery/zrcdiscoverywidget.h"
#include "logtrace.h"
#include "producers/zrctlmanagerwidget.h"
#include "producers/zrctlsettings.h"
#include "ui_zrcmainwindow.h"
#include "zrccameramanager.h"
#include "zrcsdkloader.h"
#include "zrcutil.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMetaObject>

#include <algorithm>

bool ZrCMainWindow::_loadSDK(const QString &searchPath, bool reload)
{
    ZrCSDKLoader &loader = ZrCSDKLoader::getInstance();
    if (reload)
        loader.unload();
    return loader.load(searchPath);
}

// The managers are deleted before the SDK unloads, so each one is gone while the library that
// opened its system is still loaded; the list is left empty.
void ZrCMainWindow::_unloadSDK()
{
    qDeleteAll(m_cameraManagers);
    m_cameraManagers.clear();
    ZrCSDKLoader::getInstance().unload();
}

// The enabled paths are appended in the order the settings list them. A failed load returns false
// and adds no path, though LoadDefault may already have written to additionalSearchPath.
bool ZrCMainWindow::_loadTLConfig(QString &additionalSearchPath, QStringList &enabledPaths)
{
    QList<_ZrCTLItem> items;
    if (!ZrCTLSettings::getInstance().LoadDefault(additionalSearchPath, items))
        return false;
    for (const _ZrCTLItem &item : items) {
        if (item.enabled)
            enabledPaths << item.fullPath;
    }
    return true;
}

void ZrCMainWindow::_getTLList(QList<ZR_TL_INFO> &list, QList<unsigned int> *systemIndices)
{
    // The count stays 0 when the call itself fails, so a failed count also logs and returns with
    // nothing appended.
    uint32_t count = 0;
    ZrLibSystemGetCount(&count);
    if (count == 0) {
        logTrace(0x2, "%s GenTL cti not found!", "_getTLList");
        return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        ZR_TL_INFO info;
        std::memset(&info, 0, sizeof info);
        const ZR_RESULT result = ZrLibSystemGetInfo(index, &info);
        // An index whose information cannot be read is skipped in both lists, so list and
        // systemIndices stay the same length and paired: with a count of 3 and index 1 failing,
        // list holds systems 0 and 2 and systemIndices is [0, 2].
        if (result != 0) {
            logTrace(0x2, "%s Failed! ZrLibSystemGetInfo[%d]:%d", "_getTLList", int(index),
                     int(result));
            continue;
        }
        list.append(info);
        if (systemIndices)
            systemIndices->append(index);
    }
}

// A manager per pair of listed producer and enabled path naming it; the manager gets
// the producer's own SDK system index, not its position in the list (a producer whose
// information could not be read leaves a gap).
void ZrCMainWindow::_createCameraManagers(const QList<ZR_TL_INFO> &list,
                                          const QList<unsigned int> &systemIndices,
                                          QStringList enabledPaths)
{
    // Old managers and their open failures are dropped first, so the report made at the end
    // describes this build only.
    qDeleteAll(m_cameraManagers);
    m_cameraManagers.clear();
    m_openFailures.clear();
    const ZrCProducerFailureList heldBack = ZrCGetHeldBackProducers();
    // The loop stops at the shorter of the two lists, so an empty systemIndices makes no manager
    // at all.
    for (int p = 0; p < list.size() && p < systemIndices.size(); ++p) {
        const QString path = ZrCFieldText(list[p].path);
        // Each enabled path that CompareDir matches to this producer's path makes its own manager,
        // unless the producer is in the held-back list.
        for (const QString &enabled : enabledPaths) {
            if (!ZrCUtil::CompareDir(enabled, path) || ZrCFindProducerFailure(heldBack, path))
                continue;
            ZrCCameraManager *manager = nullptr;
            {
                // A crash or hang in the producer's open costs this start only.
                const ZrCProducerOpening opening(path);
                manager = new ZrCCameraManager(systemIndices[p], nullptr);
            }
            // A non-null system means the producer opened; otherwise its file name, path and
            // openResult become a failure and the manager is deleted.
            if (manager->system) {
                m_cameraManagers.append(manager);
                continue;
            }
            // A producer whose system does not open has no cameras to list.
            m_openFailures.append(
                {ZrCFieldText(list[p].fileName), path,
                 QStringLiteral("cannot be opened: error %1").arg(manager->openResult)});
            delete manager;
        }
    }
    // Stored before reporting: _reportProducerFailures checks each of these paths against the
    // managers just made.
    m_enabledPaths = enabledPaths;
    _reportProducerFailures();
}

void ZrCMainWindow::_reportProducerFailures(bool log)
{
    // Failures from loading, from opening systems and from holding back are joined, in that order,
    // so the first match found for a path comes from the earliest source.
    const ZrCProducerFailureList failures =
        ZrCGetProducerLoadFailures() + m_openFailures + ZrCGetHeldBackProducers();
    if (log) {
        for (const ZrCProducerFailure &failure : failures)
            logTrace(0x2, "%s %s: %s", "_reportProducerFailures", failure.path.toUtf8().constData(),
                     failure.reason.toUtf8().constData());
    }
    QStringList problems;
    // With nothing enabled, the headline depends on the SDK's system count: 0 says no producer was
    // found, anything else says none is enabled.
    if (m_enabledPaths.isEmpty()) {
        uint32_t loaded = 0;
        ZrLibSystemGetCount(&loaded);
        problems << (loaded == 0 ? QStringLiteral("No usable GenTL producer found: add a "
                                                  "producer's folder in TL Settings...")
                                 : QStringLiteral("No GenTL producer is enabled: choose one in "
                                                  "TL Settings..."));
        // The producers found but not loadable, so that none can be chosen.
        for (const ZrCProducerFailure &failure : failures)
            problems << failure.path + QStringLiteral(": ") + failure.reason;
    }
    // Each enabled path left without a manager gets a line. When no failure names it, an existing
    // file reads "not on the producer search path" and a missing one "file not found".
    for (const QString &path : std::as_const(m_enabledPaths)) {
        if (std::any_of(m_cameraManagers.cbegin(), m_cameraManagers.cend(),
                        [&path](const ZrCCameraManager *manager) {
                            return ZrCUtil::CompareDir(ZrCFieldText(manager->tlInfo.path), path);
                        }))
            continue;
        const ZrCProducerFailure *failure = ZrCFindProducerFailure(failures, path);
        const QString reason = failure ? failure->reason
            : QFileInfo::exists(path)  ? QStringLiteral("not on the producer search path")
                                       : QStringLiteral("file not found");
        problems << path + QStringLiteral(": ") + reason;
    }
    if (m_tlManagerWidget)
        m_tlManagerWidget->SetProducerFailures(failures);
    if (m_discoveryWidget)
        m_discoveryWidget->SetProducerProblems(problems);
}

ZrCCameraManager *ZrCMainWindow::_findCameraManager(void *system, const QString &tlType) const
{
    // The first manager matching both the system handle and the producer type, compared without
    // case, is returned; null entries are skipped.
    for (ZrCCameraManager *manager : m_cameraManagers) {
        if (manager && manager->system == system
            && ZrCFieldText(manager->tlInfo.tlType).compare(tlType, Qt::CaseInsensitive) == 0)
            return manager;
    }
    return nullptr;
}

bool ZrCMainWindow::_loadSDKAndTL()
{
    QString additionalSearchPath;
    QStringList enabledPaths;
    // Its result is ignored: a settings load that fails still lets the SDK load, with whatever
    // search path and enabled paths it left.
    _loadTLConfig(additionalSearchPath, enabledPaths);
    if (!ZrCSDKLoader::getInstance().load(ZrCUtil::GetGenTLSearchPath(additionalSearchPath)))
        return false;
    QList<ZR_TL_INFO> list;
    QList<unsigned int> indices;
    _getTLList(list, &indices);
    _createCameraManagers(list, indices, enabledPaths);
    return true;
}

void ZrCMainWindow::_resetDiscovery()
{
    if (m_discoveryWidget)
        m_discoveryWidget->Reset();
}

// While a camera window is still open, false is returned at once and the same reload runs again,
// queued, after the last window goes.
bool ZrCMainWindow::onReloadSDK(QString additionalSearchPath)
{
    // The camera windows must be gone, their cameras closed, before the SDK closes.
    if (!_closeCameraWindows([this, additionalSearchPath] { onReloadSDK(additionalSearchPath); })) {
        _resetDiscovery();
        return false;
    }
    _resetDiscovery();
    const bool loaded = _loadSDK(ZrCUtil::GetGenTLSearchPath(additionalSearchPath), true);
    if (loaded && m_tlManagerWidget) {
        QList<ZR_TL_INFO> list;
        // Read without system indices: this list only refreshes the producer window, and no
        // manager is made from it.
        _getTLList(list);
        m_tlManagerWidget->UpdateTLList(list);
    }
    // The managers are made anew after a reload: their open failures are no longer known.
    m_openFailures.clear();
    _reportProducerFailures();
    return loaded;
}

void ZrCMainWindow::onApplyTLSettings()
{
    QString additionalSearchPath;
    QStringList enabledPaths;
    // When the settings cannot be read, nothing changes and the camera windows stay open.
    if (!_loadTLConfig(additionalSearchPath, enabledPaths))
        return;
    if (!_closeCameraWindows([this, enabledPaths] { _rebuildCameraManagers(enabledPaths); })) {
        _resetDiscovery();
        return;
    }
    _rebuildCameraManagers(enabledPaths);
}

// After apply or revert: managers anew over the SDK as it is now initialised.
void ZrCMainWindow::_rebuildCameraManagers(const QStringList &enabledPaths)
{
    // Discovery is reset before the managers are replaced, and only afterwards handed the new
    // ones.
    QList<ZR_TL_INFO> list;
    QList<unsigned int> indices;
    _getTLList(list, &indices);
    _resetDiscovery();
    _createCameraManagers(list, indices, enabledPaths);
    if (m_discoveryWidget)
        m_discoveryWidget->UpdateManagerList(m_cameraManagers, true);
}

void ZrCMainWindow::onRevertTLSettings()
{
    QString additionalSearchPath;
    QStringList enabledPaths;
    if (!_loadTLConfig(additionalSearchPath, enabledPaths))
        return;
    // Revert reloads the SDK from the saved search path and rebuilds the managers only if that
    // reload succeeds, whether now or queued after the windows close.
    if (!_closeCameraWindows([this, additionalSearchPath, enabledPaths] {
            if (onReloadSDK(additionalSearchPath))
                _rebuildCameraManagers(enabledPaths);
        })) {
        _resetDiscovery();
        return;
    }
    // The windows are already closed at this point, so onReloadSDK does not defer. A failed reload
    // leaves the managers unrebuilt.
    if (!onReloadSDK(additionalSearchPath))
        return;
    _rebuildCameraManagers(enabledPaths);
}
