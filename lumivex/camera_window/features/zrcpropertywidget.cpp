/*
 * A panel with one feature tree tab for each module manager given to Init, a visibility selector,
 * a search box with a completer, acquisition and settings buttons, and auto-save controls. Init
 * builds the tabs once. A change of visibility rebuilds every tree, and a change of tab moves the
 * invalidation callbacks to the current tab's manager, renews the completer's names and re-reads
 * the watched features. ZrCSettings keeps the visibility, the auto-save count and the image folder
 * between runs, and most buttons are forwarded as signals.
 */
#include "features/zrcpropertywidget.h"

#include "features/zrcfeaturetreewidget.h"
#include "ui_zrcpropertywidget.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QSignalBlocker>
#include <QStringListModel>

ZrCPropertyWidget::ZrCPropertyWidget(QWidget *parent)
    : QWidget(parent), _ui(new Ui::ZrCPropertyWidget), _completer(new QCompleter(this))
{
    _ui->setupUi(this);
    setWindowTitle(QApplication::applicationName());

    ZrCSettings &settings = ZrCSettings::getInstance();
    // A missing key reads as 0 (Beginner), and a stored 5 is clamped to 2 (Guru).
    const int visibility = qBound(
        0,
        settings.Get(QStringLiteral("Settings"), QStringLiteral("FeatureVisibility"), QVariant())
            .toInt(),
        2);
    _ui->cmbVisibility->addItems(
        {QStringLiteral("Beginner"), QStringLiteral("Expert"), QStringLiteral("Guru")});
    // The index is set before the connection, so starting up neither writes the setting back nor
    // resets trees that do not exist yet.
    _ui->cmbVisibility->setCurrentIndex(visibility);
    connect(_ui->cmbVisibility, SIGNAL(currentIndexChanged(int)), this,
            SLOT(_onVisibilityChange(int)));

    _completer->setCaseSensitivity(Qt::CaseInsensitive);
    _completer->setCompletionMode(QCompleter::PopupCompletion);
    // Suggestions match any part of a name regardless of case. Highlighting one scrolls the
    // current tree to the first row that contains it.
    _completer->setFilterMode(Qt::MatchContains);
    connect(_completer, SIGNAL(highlighted(QString)), this,
            SLOT(_onHighlightSearchedFeature(QString)));
    connect(_ui->searchBox, SIGNAL(returnPressed()), this, SLOT(_onSearchBoxReturnPressed()));
    _ui->searchBox->setCompleter(_completer);
    // No tabs exist yet, so the completer starts with an empty list.
    _updateSearchBoxCompleter();

    connect(_ui->toolBtnDiscover, &QToolButton::clicked, this,
            &ZrCPropertyWidget::discoverButtonClicked);
    connect(_ui->toolBtnSnap, &QToolButton::clicked, this, &ZrCPropertyWidget::snapButtonClicked);
    connect(_ui->toolBtnSave, &QToolButton::clicked, this, &ZrCPropertyWidget::saveButtonClicked);
    connect(_ui->toolBtnStart, &QToolButton::clicked, this, &ZrCPropertyWidget::startButtonClicked);
    connect(_ui->toolBtnStop, &QToolButton::clicked, this, &ZrCPropertyWidget::stopButtonClicked);
    connect(_ui->chkAutoSave, SIGNAL(clicked(bool)), this, SLOT(_onChkAutoSaveClicked(bool)));
    connect(_ui->spinAutoSaveCount, SIGNAL(valueChanged(int)), this,
            SLOT(_onSpinAutoSaveValueChanged(int)));
    auto *saveSettings = new QAction(QIcon(QStringLiteral(":/res/icon/savesettings.ico")),
                                     QStringLiteral("Save Settings..."), this);
    // The load action is kept in a member so setSnapInProgress can disable it; the save action
    // stays enabled during a snap.
    _loadSettings = new QAction(QIcon(QStringLiteral(":/res/icon/loadsettings.ico")),
                                QStringLiteral("Load Settings..."), this);
    connect(saveSettings, &QAction::triggered, this, &ZrCPropertyWidget::saveSettingsButtonClicked);
    connect(_loadSettings, &QAction::triggered, this,
            &ZrCPropertyWidget::loadSettingsButtonClicked);
    _ui->toolBtnSaveLoadSettings->addAction(saveSettings);
    _ui->toolBtnSaveLoadSettings->addAction(_loadSettings);
    _ui->toolBtnSaveLoadSettings->setDefaultAction(saveSettings);
    connect(_ui->btnRefreshFeatureTree, &QToolButton::clicked, this,
            &ZrCPropertyWidget::ButtonRefresh);

    // This runs after the spin box's connection, so a changed value is written straight back to
    // the settings; a missing key gives 16.
    _ui->spinAutoSaveCount->setValue(
        settings.Get(QStringLiteral("Settings"), QStringLiteral("AutoSaveCount"), 16).toInt());
}

ZrCPropertyWidget::~ZrCPropertyWidget() { delete _ui; }

ZrCFeatureTreeWidget *ZrCPropertyWidget::_tree(int index) const
{
    // This gives null for an index out of range, which includes -1 when there are no tabs.
    return qobject_cast<ZrCFeatureTreeWidget *>(_ui->featureTreeTabWidgets->widget(index));
}

ZrCFeatureTreeWidget *ZrCPropertyWidget::_currentTree() const
{
    return _tree(_ui->featureTreeTabWidgets->currentIndex());
}

void ZrCPropertyWidget::Init(ZrCFeatureManager *remoteDevice, ZrCFeatureManager *system,
                             ZrCFeatureManager *interface, ZrCFeatureManager *device,
                             ZrCFeatureManager *dataStream, bool readOnly, bool hasStream)
{
    // Cleanup does not clear _initialised, so a second Init returns here without building
    // anything.
    if (_initialised)
        return;
    // The Stop button is not in this list and keeps its state.
    if (readOnly || !hasStream) {
        for (QWidget *control :
             {static_cast<QWidget *>(_ui->toolBtnStart), static_cast<QWidget *>(_ui->toolBtnSnap),
              static_cast<QWidget *>(_ui->toolBtnSave), static_cast<QWidget *>(_ui->chkAutoSave),
              static_cast<QWidget *>(_ui->spinAutoSaveCount)})
            control->setEnabled(false);
    }
    QList<ZrCFeatureManager *> managers;
    // A null manager adds no tab and returns null, so tab indices shift. When there is no remote
    // device, System becomes tab 0.
    const auto addTab = [&](ZrCFeatureManager *manager, const QString &title, bool treeReadOnly) {
        if (!manager)
            return static_cast<ZrCFeatureTreeWidget *>(nullptr);
        auto *tree = new ZrCFeatureTreeWidget(manager, treeReadOnly, this);
        _ui->featureTreeTabWidgets->addTab(tree, title);
        managers << manager;
        return tree;
    };
    // Only the camera's own tree follows the window's access; the four module trees
    // of the transport layer stay writable.
    _remoteDeviceTree = addTab(remoteDevice, QStringLiteral("Remote Device"), readOnly);
    if (_remoteDeviceTree)
        connect(_remoteDeviceTree, &ZrCFeatureTreeWidget::deviceResetClicked, this,
                &ZrCPropertyWidget::deviceResetCommandExecute);
    addTab(system, QStringLiteral("System"), false);
    addTab(interface, QStringLiteral("Interface"), false);
    if (ZrCFeatureTreeWidget *deviceTree = addTab(device, QStringLiteral("Device"), false))
        connect(deviceTree, &ZrCFeatureTreeWidget::updateXMLClicked, this,
                &ZrCPropertyWidget::OnUpdateXML);
    addTab(dataStream, QStringLiteral("Data Stream"), false);

    // Tab 0 starts collapsed, and no tree refreshes its feature list here.
    _resetFeatureTreeWidgets(_ui->cmbVisibility->currentIndex());
    // The connection comes after the tabs are added, so the first addTab making tab 0 current does
    // not trigger _onFeatureTreeWidgetChange.
    connect(_ui->featureTreeTabWidgets, SIGNAL(currentChanged(int)), this,
            SLOT(_onFeatureTreeWidgetChange(int)));
    _ui->btnRefreshFeatureTree->setEnabled(true);
    for (ZrCFeatureManager *manager : managers)
        manager->EnableInvalidateCallback(manager == remoteDevice);
    _initialised = true;
}

void ZrCPropertyWidget::Cleanup()
{
    if (!_initialised)
        return;
    if (_remoteDeviceTree)
        disconnect(_remoteDeviceTree, &ZrCFeatureTreeWidget::deviceResetClicked, this,
                   &ZrCPropertyWidget::deviceResetCommandExecute);
    disconnect(_ui->featureTreeTabWidgets, SIGNAL(currentChanged(int)), this,
               SLOT(_onFeatureTreeWidgetChange(int)));
    // Each tree loses its model, but the tabs themselves remain.
    for (int index = 0; index < _ui->featureTreeTabWidgets->count(); ++index)
        _tree(index)->Clear();
}

void ZrCPropertyWidget::RefreshFeatureTree()
{
    if (ZrCFeatureTreeWidget *tree = _currentTree())
        tree->Refresh();
}

void ZrCPropertyWidget::UpdateToolButtonsState(int state)
{
    if (state < 0 || state > 2)
        return;
    // State 0 enables Start and save/load, 1 enables Stop and save/load, and 2 enables both Start
    // and Stop but disables save/load.
    _ui->toolBtnStart->setEnabled(state != 1);
    _ui->toolBtnStop->setEnabled(state != 0);
    _ui->toolBtnSaveLoadSettings->setEnabled(state == 0);
}

void ZrCPropertyWidget::enableSaveButton(bool enable) { _ui->toolBtnSave->setEnabled(enable); }

void ZrCPropertyWidget::setSnapInProgress(bool inProgress)
{
    // Nothing that changes the acquisition or the camera's settings runs inside the
    // snap's wait; saving the settings only reads them.
    QToolButton *const buttons[] = {_ui->toolBtnStart, _ui->toolBtnSnap, _ui->toolBtnStop};
    for (int i = 0; i < 3; ++i) {
        // The enabled states are recorded on entry and restored on exit, so calls must alternate.
        // A second true before a false would record the disabled states and keep the buttons off
        // afterwards.
        if (inProgress)
            _enabledBeforeSnap[i] = buttons[i]->isEnabled();
        buttons[i]->setEnabled(!inProgress && _enabledBeforeSnap[i]);
    }
    _loadSettings->setEnabled(!inProgress);
}

void ZrCPropertyWidget::_resetFeatureTreeWidgets(int visibility)
{
    for (int index = 0; index < _ui->featureTreeTabWidgets->count(); ++index)
        _tree(index)->Reset(visibility, index == 0, false);
    _updateSearchBoxCompleter();
}

void ZrCPropertyWidget::_updateSearchBoxCompleter()
{
    const ZrCFeatureTreeWidget *tree = _currentTree();
    // The completer deletes the list it owned before.
    _completer->setModel(
        new QStringListModel(tree ? tree->GetModelStringList() : QStringList(), _completer));
}

void ZrCPropertyWidget::_onVisibilityChange(int newVisibility)
{
    ZrCSettings::getInstance().Set(QStringLiteral("Settings"), QStringLiteral("FeatureVisibility"),
                                   newVisibility);
    _resetFeatureTreeWidgets(newVisibility);
}

void ZrCPropertyWidget::_onFeatureTreeWidgetChange(int index)
{
    _updateSearchBoxCompleter();
    for (int tab = 0; tab < _ui->featureTreeTabWidgets->count(); ++tab)
        _tree(tab)->EnableInvalidateCallback(tab == index);
    if (ZrCFeatureTreeWidget *tree = _currentTree())
        tree->Refresh();
}

void ZrCPropertyWidget::_onHighlightSearchedFeature(QString text)
{
    if (ZrCFeatureTreeWidget *tree = _currentTree())
        tree->FindAndScrollOnMatchingString(text);
}

void ZrCPropertyWidget::_onSearchBoxReturnPressed()
{
    _onHighlightSearchedFeature(_ui->searchBox->text());
}

void ZrCPropertyWidget::OnInvalidateRequested(QString featureName, QString condition)
{
    // Conditional invalidations apply only to the camera's own tree, even when another tab is
    // current.
    if (_remoteDeviceTree)
        _remoteDeviceTree->InvalidateFeature(featureName, condition);
}

void ZrCPropertyWidget::OnUpdateXML()
{
    // The Device tab's signal arrives here, but it is the remote device tree that is rebuilt, with
    // a refreshed feature list and collapsed.
    if (_remoteDeviceTree)
        _remoteDeviceTree->Reset(_ui->cmbVisibility->currentIndex(), true, true);
}

int ZrCPropertyWidget::_autoSaveCount() const
{
    bool ok = false;
    // cleanText drops any prefix or suffix. Text that does not parse gives a count of 0.
    const int count = _ui->spinAutoSaveCount->cleanText().toInt(&ok, 10);
    return ok ? count : 0;
}

void ZrCPropertyWidget::_onChkAutoSaveClicked(bool bChecked)
{
    const int count = _autoSaveCount();
    // Unchecking stops the series and lets the count be edited again.
    if (!bChecked) {
        _ui->spinAutoSaveCount->setEnabled(true);
        emit autoSaveEnable(false, count);
        return;
    }
    ZrCSettings &settings = ZrCSettings::getInstance();
    const QString start =
        settings.Get(QStringLiteral("Directory"), QStringLiteral("SaveImageDir"), QVariant())
            .toString();
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Open Directory"), start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // Cancelling the dialog unchecks the box with its signals blocked, and no autoSaveEnable is
    // emitted.
    if (folder.isEmpty()) {
        const QSignalBlocker blocker(_ui->chkAutoSave);
        _ui->chkAutoSave->setChecked(false);
        return;
    }
    settings.Set(QStringLiteral("Directory"), QStringLiteral("SaveImageDir"), folder);
    // The count is locked while a series runs, and the bar counts from 0 up to that series' file
    // count.
    _ui->spinAutoSaveCount->setEnabled(false);
    _ui->pbAutoSave->setValue(0);
    _ui->pbAutoSave->setMaximum(count);
    _ui->pbAutoSave->resetFormat(); // not the last series' count
    emit autoSaveEnable(true, count);
}

void ZrCPropertyWidget::_onSpinAutoSaveValueChanged(int value)
{
    ZrCSettings::getInstance().Set(QStringLiteral("Settings"), QStringLiteral("AutoSaveCount"),
                                   value);
}

void ZrCPropertyWidget::OnAutoSaveEnded()
{
    // setChecked does not emit clicked, so _onChkAutoSaveClicked does not run and no
    // autoSaveEnable(false) leaves here.
    _ui->chkAutoSave->setChecked(false);
    _ui->spinAutoSaveCount->setEnabled(true);
    _showAutoSaveCount(); // also when the series ended before its first file
}

void ZrCPropertyWidget::OnImageSaveComplete()
{
    // Each saved file moves the bar one step, for example from 2/16 to 3/16.
    _ui->pbAutoSave->setValue(_ui->pbAutoSave->value() + 1);
    _showAutoSaveCount();
}

void ZrCPropertyWidget::_showAutoSaveCount()
{
    // The text is the bar's current value over its maximum, for example "3/16".
    _ui->pbAutoSave->setFormat(
        QStringLiteral("%1/%2").arg(_ui->pbAutoSave->value()).arg(_ui->pbAutoSave->maximum()));
}
