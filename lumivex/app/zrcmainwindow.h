#pragma once
// The viewer's main window: loads the SDK and the producers, holds one camera window
// per open camera in its multiple-document area, carries the logging, auto-save,
// polling, tool and assistant menus, and closes everything in order at the end.

#include "polling/zrcsoftwarepollingitem.h"
#include "producers/zrcproducerfailures.h"
#include "zrccamerainfo.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace Ui {
class ZrCMainWindow;
}

class QActionGroup;
class QMdiSubWindow;
class ZrCCameraManager;
class ZrCCameraWindow;
class ZrCDiscoveryWidget;
class ZrCSoftwarePollingManager;
class ZrCSoftwarePollingWidget;
class ZrCTLManagerWidget;

class ZrCMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ZrCMainWindow(QWidget *parent = nullptr);
    ~ZrCMainWindow() override;

    // The start-up sequence; false when a step failed (the window is then torn down
    // and must not be shown).
    bool init(QStringList arguments);
    bool _isInitDone() const { return m_initDone; }

    // The file the polling list is loaded from at start and saved to whenever the
    // polling panel closes.
    static QString pollingListPath();

    // Called with the name of each start-up step after the SDK as it begins; tests make
    // one throw to reach the failure path of a start-up that has made things already.
    static std::function<void(const char *step)> s_startupStepHook;

public slots:
    void onCameraSelected(ZrCCameraInfo cameraInfo);
    bool onReloadSDK(QString additionalSearchPath);
    void onRevertTLSettings();
    void onApplyTLSettings();
    void onUpdateCheckStatusFactory();
    void onUpdateCheckStatusCustom();
    void onUpdateDefectPixelCorectionStatus(bool enablecorrection, bool isCustomMap,
                                            bool isParamlocked);
    void onUpdateShadingStatus(bool enablecorrection, int mapindex, bool isParamlock);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void _onEnableLogToggled(bool bEnable);
    void _onLogSettingsToggled(bool bEnable);
    void _onLogSettingsSetDirectory();
    void _onEnableSoftwarePolling(bool bEnable);
    void _onExportSPSettings(bool bEnable);
    void _onImportSPSettings(bool bEnable);
    void _onAssistantMenuAboutToShow();
    void _onSubWindowActivated(QMdiSubWindow *subWindow);
    void _onAutoSaveSettingsChecked(bool bChecked);

private:
    friend class TestMainWindow;

    // SDK and producers.
    bool _loadSDKAndTL();
    bool _loadSDK(const QString &searchPath, bool reload);
    void _unloadSDK();
    bool _loadTLConfig(QString &additionalSearchPath, QStringList &enabledPaths);
    // Appends the record of every producer whose information could be read and, when
    // given, its SDK system index beside it.
    void _getTLList(QList<ZR_TL_INFO> &list, QList<unsigned int> *systemIndices = nullptr);
    void _createCameraManagers(const QList<ZR_TL_INFO> &list,
                               const QList<unsigned int> &systemIndices, QStringList enabledPaths);
    ZrCCameraManager *_findCameraManager(void *system, const QString &tlType) const;
    // Names the producers that cannot be used, with their reasons, in the log, the
    // producer window and the discovery window; the log only when `log` (once per load).
    void _reportProducerFailures(bool log = true);

    // Owned windows and wiring.
    void _createWidgets();
    void _connectSlots();
    void _disconnectSlots();
    void _destroyWidgets();
    void _loadSettings();
    void _teardown();

    // Camera windows.
    QMdiSubWindow *_findViewerWindow(const QString &key) const;
    bool _openCamera(const ZrCCameraInfo &info);
    void _closeCamera(const ZrCCameraInfo &info);
    static ZrCCameraInfo _cameraInfoOf(const QObject *subWindow);
    // Makes and breaks the links of the menus' tool and assistant entries to the active
    // camera window.
    void _linkCameraWindow(ZrCCameraWindow *window);
    void _unlinkCameraWindow();
    // Closes every camera window and carries out their deletion at once, so that each
    // closes its camera through the manager it was opened with. When a window
    // postpones its deletion (it waits in a nested loop), `then` runs queued once the
    // last camera window is gone and false is returned; otherwise true and `then` is
    // not called.
    bool _closeCameraWindows(std::function<void()> then);
    void _resetDiscovery();
    void _rebuildCameraManagers(const QStringList &enabledPaths);

    Ui::ZrCMainWindow *ui;
    QActionGroup *m_toolActionGroup = nullptr;
    QActionGroup *m_logActionGroup = nullptr;
    QActionGroup *m_defectPixelMapGroup = nullptr;
    QActionGroup *m_autoSaveFormatGroup = nullptr;
    QActionGroup *m_shadingMapGroup = nullptr;
    QAction *m_discoveryAction = nullptr;
    ZrCSoftwarePollingWidget *m_pollingWidget = nullptr;
    ZrCSoftwarePollingManager *m_pollingManager = nullptr;
    ZrCDiscoveryWidget *m_discoveryWidget = nullptr;
    QList<ZrCCameraManager *> m_cameraManagers;
    // The enabled producers the managers were made for, and those whose system could not be
    // opened.
    QStringList m_enabledPaths;
    ZrCProducerFailureList m_openFailures;
    ZrCTLManagerWidget *m_tlManagerWidget = nullptr;
    bool m_initDone = false;
    bool m_connected = false;
    // The polling list whose failed save stopped a close with a box: the next close of that
    // same list goes on; a changed list is said again.
    std::optional<QList<ZrCSoftwarePollingItemInfo>> m_pollingListFailureSaid;

    QPointer<QObject> m_activeSubWindow;          // compared only: safe while it is destroyed
    QList<QMetaObject::Connection> m_activeLinks; // to the active camera window
    QList<QPointer<QWidget>> m_cameraWindows;     // as QWidget: still read while they are destroyed
    std::function<void()> m_afterCameraWindowsClosed;
};
