#pragma once
// The discovery window: the cameras of the chosen transport-layer type as a tree,
// a Camera Link panel that probes one port by hand, OK and Cancel, and the entries
// to the producer manager and to Nodewright. Automatic discovery runs while the
// window is visible; the camera chosen is emitted with cameraSelected.

#include "zrccamerainfo.h"

#include <QMap>
#include <QModelIndex>
#include <QWidget>

namespace Ui {
class ZrCDiscoveryWidget;
}

class ZrCCameraManager;
class ZrCDiscoveryController;
class QItemSelection;

class ZrCDiscoveryWidget : public QWidget
{
    Q_OBJECT

public:
    // Built hidden over the managers, which are not owned.
    explicit ZrCDiscoveryWidget(const QList<ZrCCameraManager *> &managers,
                                QWidget *parent = nullptr);
    ~ZrCDiscoveryWidget() override;

    // Takes a new manager list (after Reset); with manualPass every manager is
    // listed at once.
    void UpdateManagerList(const QList<ZrCCameraManager *> &managers, bool manualPass);
    // Empties the tree and drops the controller, stopping discovery.
    void Reset();
    // Removes the camera with that key from the tree of the selected type.
    void RemoveCamera(const QString &key);
    // Why producers cannot be used (none enabled, or each enabled one that failed, with its
    // reason), one line each, shown below "No Camera Discovered"; empty for none.
    void SetProducerProblems(const QStringList &problems);

    // The program started by "IP Config Tool...": Nodewright in the application folder.
    static QString nodewrightProgram();

signals:
    void cameraSelected(ZrCCameraInfo cameraInfo);
    void actionShowTLManagerWidget();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_treeViewDiscover_doubleClicked(const QModelIndex &index);
    void on_btnOk_clicked();
    void on_btnCLProbeDevice_clicked();
    void on_cmbCLPortID_currentTextChanged(const QString &text);
    void on_treeViewDiscover_clicked(const QModelIndex &index);
    void on_btnRefresh_clicked();
    void _onCameraTypeChange(int index);
    void _onDiscoveredCameraChanged(QString tlType, ZrCCameraInfoList list);
    void _onShowIPConfigTool();
    void _onSelectionChanged();

private:
    QString _selectedType() const;
    void _setUpComboBox(const QList<ZrCCameraManager *> &managers);
    void _setUpWidgetCL(const ZrCInterfaceInfoList &ports);
    // A pass of the manager's discovery thread, at once, with the manual timeouts; the
    // Camera Link ports a pass finds join the port list.
    void _manualDiscovery(ZrCCameraManager *manager);
    void _manualDiscoveryOfAll(const QList<ZrCCameraManager *> &managers);
    // The managers' types, each once, in list order.
    static QStringList _typesOf(const QList<ZrCCameraManager *> &managers);
    void _startAutoDiscovery(const QList<ZrCCameraManager *> &managers);
    void _stopAutoDiscovery(const QList<ZrCCameraManager *> &managers);
    // Shows the tree and enables OK when the type's model has rows, else the label.
    void _showTreeFor(const QString &tlType);
    // Puts the held reports into the tree; only while nothing is selected.
    void _applyHeldReports();
    // The camera row of a clicked row: itself or its parent; invalid for a vendor row.
    QModelIndex _cameraIndex(const QModelIndex &index) const;

    Ui::ZrCDiscoveryWidget *ui;
    ZrCDiscoveryController *_controller = nullptr;
    // The last report of each type not yet shown, because a row was selected.
    QMap<QString, ZrCCameraInfoList> _heldReports;
    // Whether the camera row under the last mouse press was selected before the view
    // handled the press.
    bool _cameraSelectedAtPress = false;
    bool _selecting = false; // a click is changing the selection
};
