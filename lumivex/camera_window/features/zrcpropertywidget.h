#pragma once
// The "Property View" panel of a camera window: acquisition tool buttons, the
// feature visibility choice, auto-save, a search box and one feature tree per SDK
// module of the camera.

#include <QWidget>

class QAction;
class QCompleter;
class ZrCFeatureManager;
class ZrCFeatureTreeWidget;

namespace Ui {
class ZrCPropertyWidget;
}

class ZrCPropertyWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZrCPropertyWidget(QWidget *parent = nullptr);
    ~ZrCPropertyWidget() override;

    // Builds one tab per given manager; only the first call has an effect.
    void Init(ZrCFeatureManager *remoteDevice, ZrCFeatureManager *system,
              ZrCFeatureManager *interface, ZrCFeatureManager *device,
              ZrCFeatureManager *dataStream, bool readOnly, bool hasStream);
    void Cleanup();
    void RefreshFeatureTree();
    // 0 idle, 1 streaming, 2 snapped.
    void UpdateToolButtonsState(int state);
    void enableSaveButton(bool enable);
    // While a single frame is awaited Start, Snap, Stop and Load Settings are off;
    // afterwards they are as before.
    void setSnapInProgress(bool inProgress);

signals:
    void discoverButtonClicked();
    void saveButtonClicked();
    void snapButtonClicked();
    void startButtonClicked();
    void stopButtonClicked();
    void saveSettingsButtonClicked();
    void loadSettingsButtonClicked();
    void deviceResetCommandExecute();
    void autoSaveEnable(bool bEnable, int count);
    void ButtonRefresh();

public slots:
    void OnInvalidateRequested(QString featureName, QString condition);
    void OnImageSaveComplete();
    // The series has ended: the box is cleared, since the next frames are not saved, and
    // the count can be changed for the next series.
    void OnAutoSaveEnded();
    void OnUpdateXML();

private slots:
    void _onVisibilityChange(int newVisibility);
    void _onHighlightSearchedFeature(QString text);
    void _onSearchBoxReturnPressed();
    void _onFeatureTreeWidgetChange(int index);
    void _onChkAutoSaveClicked(bool bChecked);
    void _onSpinAutoSaveValueChanged(int value);

private:
    void _resetFeatureTreeWidgets(int visibility);
    void _updateSearchBoxCompleter();
    ZrCFeatureTreeWidget *_tree(int index) const;
    ZrCFeatureTreeWidget *_currentTree() const;
    int _autoSaveCount() const;
    // The bar's text: files saved, "/", the series' count.
    void _showAutoSaveCount();

    Ui::ZrCPropertyWidget *_ui;
    QCompleter *_completer;
    ZrCFeatureTreeWidget *_remoteDeviceTree = nullptr;
    QAction *_loadSettings = nullptr;
    bool _initialised = false;
    // Start, Snap and Stop as they were when the snap began.
    bool _enabledBeforeSnap[3] = {};
};
