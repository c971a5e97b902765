/*
 * Drives the discovery window. The constructor builds the UI hidden and calls UpdateManagerList,
 * which rebuilds the tree models from the managers' transport-layer types, creates a discovery
 * controller and fills the type combo box. Showing the window starts automatic discovery for each
 * type and, once per process, a manual pass over every manager; hiding it stops the threads.
 * Camera reports from the controller are held in _heldReports and reach the tree only while
 * nothing is selected, so rows do not change under a user's selection. A click selects or
 * deselects a whole camera with its information rows, and a double click or OK emits
 * cameraSelected.
 */
#include "discovery/zrcdiscoverywidget.h"

#include "discovery/zrcdiscoverycontroller.h"
#include "discovery/zrcdiscoverytreeview.h"
#include "ui_zrcdiscoverywidget.h"
#include "zrccameramanager.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QSysInfo>

#include <cstring>

namespace {

// The pass over every manager happens once per process, at the first show with a
// controller.
bool g_firstShowDone = false;
// The first type change of the process only selects the stored type.
bool g_typeChanged = false;

// Group and keys of the stored settings: the last chosen transport-layer type and the last chosen
// Camera Link port text.
const QString kSettings = QStringLiteral("Settings");
const QString kLastUsedTLType = QStringLiteral("LastUsedTLType");
const QString kLastUsedCLPort = QStringLiteral("LastUsedCLPort");

// Keeps the wait cursor up for the object's lifetime, so the restore runs on every way out of the
// scope; copying is deleted so one override is restored once.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Exact, case-sensitive match of the two Camera Link type strings; a port report of any other type
// is ignored by the caller.
bool isCameraLinkExactly(const QString &tlType)
{
    return tlType == QLatin1String("CL") || tlType == QLatin1String("CLHS");
}

} // namespace

ZrCDiscoveryWidget::ZrCDiscoveryWidget(const QList<ZrCCameraManager *> &managers, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      ui(new Ui::ZrCDiscoveryWidget)
{
    ZrCRegisterCameraInfoTypes();
    ui->setupUi(this);
    // The tree stays hidden and the status label shows until _showTreeFor finds rows for the
    // chosen type; the Camera Link options and the refresh button are toggled per type in
    // _onCameraTypeChange.
    hide();

    ui->treeViewDiscover->hide();
    ui->lblDiscoverStatus->show();
    ui->grpCLOptions->hide();
    ui->btnRefresh->hide();
    // The label fills itself: white while the window is active, grey otherwise.
    QPalette palette = ui->lblDiscoverStatus->palette();
    palette.setColor(QPalette::Active, QPalette::Window, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::Window, QColor(240, 240, 240));
    palette.setColor(QPalette::Disabled, QPalette::Window, QColor(240, 240, 240));
    ui->lblDiscoverStatus->setPalette(palette);
    ui->lblDiscoverStatus->setAutoFillBackground(true);
    ui->lblDiscoverStatus->setWordWrap(true);
    ui->lblDiscoverStatus->setTextFormat(Qt::PlainText);
    // The filter on the viewport sees a mouse press before the view changes the selection, which
    // is how on_treeViewDiscover_clicked learns a camera's state before the click.
    ui->treeViewDiscover->viewport()->installEventFilter(this);

    auto *tlSettings = new QAction(QIcon(QStringLiteral(":/res/icon/tools.png")),
                                   QStringLiteral("TL Settings..."), this);
    auto *ipConfig = new QAction(QStringLiteral("IP Config Tool..."), this);
    connect(tlSettings, &QAction::triggered, this, &ZrCDiscoveryWidget::actionShowTLManagerWidget);
    connect(ipConfig, &QAction::triggered, this, &ZrCDiscoveryWidget::_onShowIPConfigTool);
    connect(ui->cmbCameraType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZrCDiscoveryWidget::_onCameraTypeChange);
    ui->toolBtnSettings->addAction(tlSettings);
    ui->toolBtnSettings->addAction(ipConfig);
    // Making the settings action the default gives the tool button its icon and text and triggers
    // it on a plain click.
    ui->toolBtnSettings->setDefaultAction(tlSettings);

    // No manual pass here; the first show runs it once per process.
    UpdateManagerList(managers, false);
}

ZrCDiscoveryWidget::~ZrCDiscoveryWidget() { delete ui; }

QString ZrCDiscoveryWidget::_selectedType() const
{
    // The type string kept as item data, not the display name; empty when the box has no current
    // item.
    return ui->cmbCameraType->currentData().toString();
}

void ZrCDiscoveryWidget::UpdateManagerList(const QList<ZrCCameraManager *> &managers,
                                           bool manualPass)
{
    const int previousIndex = ui->cmbCameraType->currentIndex();
    QList<QString> types;
    for (ZrCCameraManager *manager : managers) {
        // A null manager still contributes an empty type, so types keeps one entry per manager.
        types.append(manager ? ZrCManagerTLType(manager) : QString());
        ui->treeViewDiscover->Reset(types);
    }

    // The controller is parented to the widget; its camera reports go through the held-report
    // path, and its port reports refill the Camera Link port list.
    _controller = new ZrCDiscoveryController(managers, this);
    connect(_controller, &ZrCDiscoveryController::discoveredCameraListChanged, this,
            &ZrCDiscoveryWidget::_onDiscoveredCameraChanged);
    connect(_controller, &ZrCDiscoveryController::portsDiscovered, this,
            [this](const QString &tlType, const ZrCInterfaceInfoList &ports) {
                if (isCameraLinkExactly(tlType))
                    _setUpWidgetCL(ports);
            });
    // Filled from the controller's manager list, not the argument; adding items and setting the
    // current index fire currentIndexChanged, which runs _onCameraTypeChange.
    _setUpComboBox(_controller->getManagerList());

    if (manualPass)
        _manualDiscoveryOfAll(managers);
    // An index of 0, or one outside the new type count, is not restored, leaving the choice
    // _setUpComboBox made from the stored setting.
    if (previousIndex >= 1 && previousIndex < types.size())
        ui->cmbCameraType->setCurrentIndex(previousIndex);
}

void ZrCDiscoveryWidget::_setUpComboBox(const QList<ZrCCameraManager *> &managers)
{
    ui->cmbCameraType->clear();
    for (ZrCCameraManager *manager : managers) {
        if (!manager)
            continue;
        const QString type = ZrCManagerTLType(manager);
        // Several managers may share a type and only the first adds an item; the type is matched
        // case-sensitively here but case-insensitively against the stored setting below.
        if (ui->cmbCameraType->findData(type, Qt::UserRole,
                                        Qt::MatchExactly | Qt::MatchCaseSensitive)
            < 0)
            ui->cmbCameraType->addItem(ZrCUtil::GetTlTypeDisplayName(type), type);
    }
    // Defaults to GEV; when no item's type matches, ignoring case, index 0 is chosen.
    const QString stored = ZrCSettings::getInstance()
                               .Get(kSettings, kLastUsedTLType, QStringLiteral("GEV"))
                               .toString();
    int current = 0;
    for (int i = 0; i < ui->cmbCameraType->count(); ++i) {
        if (ui->cmbCameraType->itemData(i).toString().compare(stored, Qt::CaseInsensitive) == 0) {
            current = i;
            break;
        }
    }
    // An empty box is left with no current item.
    if (ui->cmbCameraType->count() > 0)
        ui->cmbCameraType->setCurrentIndex(current);
}

void ZrCDiscoveryWidget::_setUpWidgetCL(const ZrCInterfaceInfoList &ports)
{
    // Read before any addItem: adding the first port makes it current and overwrites the stored
    // value through on_cmbCLPortID_currentTextChanged.
    const QString lastUsed =
        ZrCSettings::getInstance().Get(kSettings, kLastUsedCLPort, QString()).toString();
    // The current port is the first port of this report, replaced by the one whose display name
    // equals the stored text. Example: ports A, B with stored B select B's entry; with stored C
    // they select A's.
    int position = -1;
    for (const ZR_INTERFACE_INFO &port : ports) {
        // A port listed by an earlier pass keeps its entry.
        int index = -1;
        for (int i = 0; i < ui->cmbCLPortID->count(); ++i) {
            const auto known = ui->cmbCLPortID->itemData(i).value<ZR_INTERFACE_INFO>();
            // Ports are matched by id text, so a port found again keeps its existing entry, index
            // and text.
            if (ZrCFieldText(known.id) == ZrCFieldText(port.id)) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            ui->cmbCLPortID->addItem(ZrCFieldText(port.displayName), QVariant::fromValue(port));
            index = ui->cmbCLPortID->count() - 1;
        }
        if (position < 0)
            position = index;
        if (ZrCFieldText(port.displayName) == lastUsed)
            position = index;
    }
    if (position >= 0)
        ui->cmbCLPortID->setCurrentIndex(position);
}

void ZrCDiscoveryWidget::on_cmbCLPortID_currentTextChanged(const QString &text)
{
    // Also fires on programmatic changes in _setUpWidgetCL, so the stored text follows whatever
    // port is current.
    ZrCSettings::getInstance().Set(kSettings, kLastUsedCLPort, text);
}

void ZrCDiscoveryWidget::_showTreeFor(const QString &tlType)
{
    const bool empty = ui->treeViewDiscover->IsEmpty(tlType);
    ui->treeViewDiscover->setVisible(!empty);
    ui->lblDiscoverStatus->setVisible(empty);
    ui->btnOk->setEnabled(!empty);
}

void ZrCDiscoveryWidget::_onCameraTypeChange(int index)
{
    const QString type = ui->cmbCameraType->itemData(index).toString();
    // Camera Link types get the port panel with its probe button instead of the refresh button.
    const bool cameraLink = ZrCIsCameraLinkType(type);
    ui->grpCLOptions->setVisible(cameraLink);
    ui->btnRefresh->setVisible(!cameraLink);

    // A new model brings a new selection model, empty: the held reports go in now.
    ui->treeViewDiscover->SetActiveTL(type);
    // Qt::UniqueConnection keeps repeated type changes from connecting one selection model more
    // than once.
    if (QItemSelectionModel *selection = ui->treeViewDiscover->selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                &ZrCDiscoveryWidget::_onSelectionChanged, Qt::UniqueConnection);
    _applyHeldReports();
    _showTreeFor(type);

    // The first change, made while the combo box is filled, leaves the setting alone; each later
    // change stores the type so the next start opens on it.
    if (g_typeChanged)
        ZrCSettings::getInstance().Set(kSettings, kLastUsedTLType, type);
    else
        g_typeChanged = true;
}

void ZrCDiscoveryWidget::showEvent(QShowEvent *event)
{
    // Each show restarts auto-discovery and a refresh of the selected type; after Reset, with no
    // controller, nothing starts.
    if (_controller) {
        _startAutoDiscovery(_controller->getManagerListForAutoDiscovery());
        if (!g_firstShowDone) {
            _manualDiscoveryOfAll(_controller->getManagerList());
            g_firstShowDone = true;
        }
    }
    QWidget::showEvent(event);
}

void ZrCDiscoveryWidget::hideEvent(QHideEvent *event)
{
    // Discovery runs only while visible; clearing the selection on the way out also lets held
    // reports apply through _onSelectionChanged.
    if (_controller)
        _stopAutoDiscovery(_controller->getManagerListForAutoDiscovery());
    QWidget::hideEvent(event);
}

void ZrCDiscoveryWidget::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window; the event still goes on to the base handler.
    if (event->key() == Qt::Key_Escape)
        close();
    QWidget::keyPressEvent(event);
}

QStringList ZrCDiscoveryWidget::_typesOf(const QList<ZrCCameraManager *> &managers)
{
    // Example: managers of types A, B, A and a null give A, B.
    QStringList types;
    for (ZrCCameraManager *manager : managers)
        if (manager && !types.contains(ZrCManagerTLType(manager)))
            types << ZrCManagerTLType(manager);
    return types;
}

void ZrCDiscoveryWidget::_startAutoDiscovery(const QList<ZrCCameraManager *> &managers)
{
    if (_controller) {
        // Each type's threads start once.
        for (const QString &type : _typesOf(managers))
            _controller->asyncDeviceDiscoveryStart(type);
    }
    // Besides starting the threads, a manual pass runs at once for the selected type, as a refresh
    // click would.
    on_btnRefresh_clicked();
}

void ZrCDiscoveryWidget::_stopAutoDiscovery(const QList<ZrCCameraManager *> &managers)
{
    // An empty list leaves the controller alone, but the selection is still cleared.
    if (_controller && !managers.isEmpty()) {
        // Every thread is told first, so that they all end within one wait.
        _controller->requestDiscoveryExit(managers);
        for (const QString &type : _typesOf(managers))
            _controller->asyncDeviceDiscoveryStop(type);
    }
    ui->treeViewDiscover->clearSelection();
}

void ZrCDiscoveryWidget::_manualDiscovery(ZrCCameraManager *manager)
{
    // On the manager's discovery thread: cameras reach the controller through the
    // manager's own signal, Camera Link ports through portsDiscovered.
    if (ZrCIsCameraLinkType(ZrCManagerTLType(manager)))
        manager->RequestDiscoveryPass({5000, 0, false});
    else
        manager->RequestDiscoveryPass({1000, 300, true});
}

void ZrCDiscoveryWidget::_manualDiscoveryOfAll(const QList<ZrCCameraManager *> &managers)
{
    for (ZrCCameraManager *manager : managers)
        if (manager)
            _manualDiscovery(manager);
}

void ZrCDiscoveryWidget::on_btnRefresh_clicked()
{
    // Clearing first lets held reports apply; the pass covers every manager whose type matches the
    // selection, ignoring case.
    ui->treeViewDiscover->clearSelection();
    if (!_controller)
        return;
    const QString type = _selectedType();
    for (ZrCCameraManager *manager : _controller->getManagerList()) {
        if (manager && ZrCManagerTLType(manager).compare(type, Qt::CaseInsensitive) == 0)
            _manualDiscovery(manager);
    }
}

void ZrCDiscoveryWidget::_onDiscoveredCameraChanged(QString tlType, ZrCCameraInfoList list)
{
    // Held while the user has a selection; applied when it clears or the type changes.
    _heldReports.insert(tlType, list);
    // A newer report of the same type replaces the held one; it is applied at once when nothing is
    // selected.
    _applyHeldReports();
}

void ZrCDiscoveryWidget::_applyHeldReports()
{
    // Without a selection model no model is set yet, so reports keep waiting.
    const QItemSelectionModel *selection = ui->treeViewDiscover->selectionModel();
    if (!selection || selection->hasSelection())
        return;
    // The map is emptied before the loop, so a call that comes back here during an update finds
    // nothing held instead of changing the map being read.
    const QMap<QString, ZrCCameraInfoList> reports = std::exchange(_heldReports, {});
    for (auto it = reports.cbegin(); it != reports.cend(); ++it) {
        ui->treeViewDiscover->UpdateDeviceList(it.key(), it.value());
        // Only the selected type toggles between tree and label; other types' models are updated
        // unseen.
        if (it.key() == _selectedType())
            _showTreeFor(it.key());
    }
}

void ZrCDiscoveryWidget::_onSelectionChanged()
{
    // A click handler that clears and selects again keeps the rows it works on.
    if (!_selecting)
        _applyHeldReports();
}

QModelIndex ZrCDiscoveryWidget::_cameraIndex(const QModelIndex &index) const
{
    const QString kind = index.data(ZrCDiscoverNodeKindRole).toString();
    if (kind.compare(QLatin1String("DeviceModelNode"), Qt::CaseInsensitive) == 0)
        return index;
    if (kind.compare(QLatin1String("DeviceInfoNode"), Qt::CaseInsensitive) == 0)
        return index.parent();
    return QModelIndex();
}

bool ZrCDiscoveryWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses on the viewport are looked at, and the event is passed on, so the view still
    // handles it.
    if (watched == ui->treeViewDiscover->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex camera =
            _cameraIndex(ui->treeViewDiscover->indexAt(mouse->position().toPoint()));
        const QItemSelectionModel *selection = ui->treeViewDiscover->selectionModel();
        // Example: a press on an information row of a selected camera sets this true, so the click
        // that follows deselects that camera.
        _cameraSelectedAtPress = camera.isValid() && selection && selection->isSelected(camera);
    }
    return QWidget::eventFilter(watched, event);
}

void ZrCDiscoveryWidget::on_treeViewDiscover_clicked(const QModelIndex &index)
{
    const QModelIndex camera = _cameraIndex(index);
    if (!camera.isValid())
        return;
    QItemSelectionModel *selection = ui->treeViewDiscover->selectionModel();
    // While set, _onSelectionChanged applies no held reports, so the clear below cannot replace
    // rows before the camera is selected again; they are applied once at the end.
    _selecting = true;
    // The view has already toggled the clicked row: what counts is the camera's state
    // before the click. A selected camera is deselected, another one selected whole.
    selection->clearSelection();
    if (!_cameraSelectedAtPress) {
        selection->select(camera, QItemSelectionModel::Select);
        // Walks child rows until the index is invalid, selecting each, so the camera and all its
        // information rows show as one block.
        for (int row = 0;; ++row) {
            const QModelIndex child = ui->treeViewDiscover->model()->index(row, 0, camera);
            if (!child.isValid())
                break;
            selection->select(child, QItemSelectionModel::Select);
        }
    }
    _selecting = false;
    _applyHeldReports();
}

void ZrCDiscoveryWidget::on_treeViewDiscover_doubleClicked(const QModelIndex &index)
{
    // A row without a model or the selectable flag emits nothing; a row without a ZrCCameraInfo
    // emits a default-constructed one.
    if (!index.model() || !(index.flags() & Qt::ItemIsSelectable))
        return;
    const QVariant value = index.data(ZrCDiscoverCameraInfoRole);
    const ZrCCameraInfo info = value.userType() == qMetaTypeId<ZrCCameraInfo>()
        ? value.value<ZrCCameraInfo>()
        : ZrCCameraInfo();
    emit cameraSelected(info);
    // Clearing the selection afterwards lets held reports reach the tree.
    ui->treeViewDiscover->clearSelection();
}

void ZrCDiscoveryWidget::on_btnOk_clicked()
{
    const QItemSelectionModel *selection = ui->treeViewDiscover->selectionModel();
    if (!selection)
        return;
    const QModelIndexList selected = selection->selectedIndexes();
    // The first selected index is treated as if it had been double-clicked.
    if (!selected.isEmpty() && selected.first().isValid())
        on_treeViewDiscover_doubleClicked(selected.first());
}

void ZrCDiscoveryWidget::on_btnCLProbeDevice_clicked()
{
    ZR_INTERFACE_INFO port;
    // Zeroed so that, without port data in the combo box, the probe gets a zeroed port record.
    std::memset(&port, 0, sizeof port);
    const QVariant value = ui->cmbCLPortID->currentData();
    if (value.userType() == qMetaTypeId<ZR_INTERFACE_INFO>())
        port = value.value<ZR_INTERFACE_INFO>();
    ZrCCameraInfoList cameras;
    {
        // The probe runs on the GUI thread, with the wait cursor shown until enumDevices returns.
        WaitCursor wait;
        if (_controller)
            _controller->enumDevices(QStringLiteral("CL"), port, cameras);
    }
    // The probe result takes the same held-report path as discovered cameras, under type CL.
    _onDiscoveredCameraChanged(QStringLiteral("CL"), cameras);
}

void ZrCDiscoveryWidget::Reset()
{
    // No models and the initial label state again, with OK disabled.
    ui->treeViewDiscover->Reset({});
    ui->treeViewDiscover->hide();
    ui->lblDiscoverStatus->show();
    ui->btnOk->setEnabled(false);
    // The held reports name the managers that go with the controller.
    _heldReports.clear();
    // Afterwards show and hide start and stop nothing until UpdateManagerList makes a new
    // controller.
    if (_controller) {
        disconnect(_controller, &ZrCDiscoveryController::discoveredCameraListChanged, this,
                   &ZrCDiscoveryWidget::_onDiscoveredCameraChanged);
        delete _controller;
        _controller = nullptr;
    }
}

void ZrCDiscoveryWidget::SetProducerProblems(const QStringList &problems)
{
    // Example: problems a and b give "No Camera Discovered", a blank line, then a and b each on
    // its own line.
    QString text = QStringLiteral("No Camera Discovered");
    if (!problems.isEmpty())
        text += QStringLiteral("\n\n") + problems.join(QLatin1Char('\n'));
    ui->lblDiscoverStatus->setText(text);
}

void ZrCDiscoveryWidget::RemoveCamera(const QString &key)
{
    // Only the selected type's model is searched.
    ui->treeViewDiscover->Remove(_selectedType(), key);
}

QString ZrCDiscoveryWidget::nodewrightProgram()
{
    // The Linux program path, next to the application executable.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Nodewright-x86_64");
}

void ZrCDiscoveryWidget::_onShowIPConfigTool()
{
    QString program;
    // Windows takes the .exe next to the application and Linux the path from nodewrightProgram;
    // any other system leaves program empty.
    if (QSysInfo::productType().contains(QLatin1String("windows"), Qt::CaseInsensitive))
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/Nodewright.exe");
    else if (QSysInfo::kernelType().contains(QLatin1String("linux"), Qt::CaseInsensitive))
        program = nodewrightProgram();
    if (!program.isEmpty()) {
        // Detached and by its full path: it outlives the viewer, and no search path
        // decides what runs.
        if (!QProcess::startDetached(program, {}))
            QMessageBox::warning(this, QStringLiteral("Nodewright"),
                                 QStringLiteral("Nodewright could not be started.\n") + program);
        return;
    }
    // On macOS nothing is started; the message box tells the user to run the tool by hand with
    // super user rights.
    if (QSysInfo::kernelType().contains(QLatin1String("darwin"), Qt::CaseInsensitive)) {
        QMessageBox box;
        box.setText(QStringLiteral(
            "Please use the command line ip configure tool with super user privilege.\n"
            "e.g for macOS\n"
            "Goto /Application/Utils , invoke one Terminal there\n"
            "$sudo ./Nodewright.app/Contents/MacOS/Nodewright"));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
}
