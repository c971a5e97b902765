/*
 * Shows the GenTL producers as a checkable tree and writes the user's choice to the settings file.
 * ZrCTLTreeModel builds the tree, with one row per transport-layer type holding its producers, and
 * a "Not Loaded" group for stored or failed producers that have no loaded row. Each time the list,
 * the failures or the window state changes, ZrCTLManagerWidget builds a new model. It then lays
 * the stored entries and the producer failures over that model, in a fixed order, to set the check
 * states. "OK" merges the check states back into the stored list, writes the file only when the
 * result differs, and marks the window as saved. closeEvent then applies the saved choice, reverts
 * after a reload, or drops unsaved ticks.
 */
#include "producers/zrctlmanagerwidget.h"

#include "ui_zrctlmanagerwidget.h"
#include "zrcscreenplacement.h"
#include "zrcutil.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The maker of the system: its own producers are enabled by Restore Default.
const QString kMakerName = QStringLiteral("Korvane");

// Searches the tree depth-first in row order, children right after their parent, and returns the
// first row whose key matches.
QModelIndex findByKey(const QAbstractItemModel *model, const QModelIndex &parent,
                      const QString &key)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // CompareDir compares whole uniform paths, so finding a path never stops at a prefix of
        // another path.
        if (ZrCUtil::CompareDir(index.data(ZrCTLTreeModel::TLKeyRole).toString(), key))
            return index;
        const QModelIndex below = findByKey(model, index, key);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

} // namespace

// --- ZrCTLTreeModel ----------------------------------------------------------------------

ZrCTLTreeModel::ZrCTLTreeModel(const QList<ZR_TL_INFO> &tlList, QObject *parent)
    : QStandardItemModel(parent)
{
    // Connected after the build, so building the rows does not run the font update.
    _setupModelData(tlList);
    connect(this, &QStandardItemModel::itemChanged, this, &ZrCTLTreeModel::_onItemChanged);
}

// Groups producers by their type, in the order each type first appears. For example, with the list
// [A (U3V), B (GEV), C (U3V)], the tree becomes U3V: A, C and then GEV: B. A producer's position
// within its group follows its position in the list.
void ZrCTLTreeModel::_setupModelData(const QList<ZR_TL_INFO> &tlList)
{
    QList<QStandardItem *> typeItems;
    for (const ZR_TL_INFO &info : tlList) {
        const QString type = ZrCFieldText(info.tlType);
        // Type rows store their type text in TLInfoRole, which is what _findItemByType compares,
        // ignoring letter case.
        QStandardItem *typeItem = _findItemByType(type, typeItems);
        if (!typeItem) {
            QFont font;
            font.setPointSize(10);
            font.setWeight(QFont::Bold);
            typeItem = _appendRow(ZrCUtil::GetTlTypeDisplayName(type), font, Qt::ItemIsEnabled,
                                  invisibleRootItem(), type);
            typeItems.append(typeItem);
        }
        _appendProducer(ZrCFieldText(info.displayName), info, typeItem);
    }
}

QStandardItem *ZrCTLTreeModel::_appendProducer(const QString &text, const ZR_TL_INFO &info,
                                               QStandardItem *parent)
{
    QFont font;
    font.setWeight(QFont::Normal);
    QStandardItem *item =
        _appendRow(text, font, Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled,
                   parent, QVariant::fromValue(info));
    // Every producer starts unchecked; the widget sets the stored states afterwards through
    // setData.
    item->setCheckState(Qt::Unchecked);
    // This key is what findByKey matches on, so every producer row must be normalised with the
    // same MakeUniformPath as the callers' keys.
    item->setData(ZrCUtil::MakeUniformPath(ZrCFieldText(info.path)), TLKeyRole);
    return item;
}

QStandardItem *ZrCTLTreeModel::AppendNotLoaded(const QString &fileName, const QString &path,
                                               const QString &reason)
{
    ZR_TL_INFO info;
    // The zero fill leaves id, vendor, version and type empty, so the details panel shows only the
    // name and the path for such a row.
    std::memset(&info, 0, sizeof info);
    // qstrncpy cuts the text to the field size and always ends it with a terminator.
    qstrncpy(info.fileName, fileName.toUtf8().constData(), sizeof info.fileName);
    qstrncpy(info.path, path.toUtf8().constData(), sizeof info.path);
    qstrncpy(info.displayName, fileName.toUtf8().constData(), sizeof info.displayName);
    return _appendNotLoaded(info, reason);
}

QStandardItem *ZrCTLTreeModel::MoveToNotLoaded(QStandardItem *item, const QString &reason)
{
    // The record is copied before removeRow deletes the item it came from.
    const ZR_TL_INFO info = item->data(TLInfoRole).value<ZR_TL_INFO>();
    QStandardItem *type = item->parent();
    type->removeRow(item->row());
    // A type row left with no producers is removed, so no empty group remains.
    if (!type->hasChildren())
        removeRow(type->row());
    return _appendNotLoaded(info, reason);
}

QStandardItem *ZrCTLTreeModel::_appendNotLoaded(const ZR_TL_INFO &info, const QString &reason)
{
    // The group is created once per model, on first use. Because the type rows were built in the
    // constructor, the group always follows them.
    if (!_notLoaded) {
        QFont font;
        font.setPointSize(10);
        font.setWeight(QFont::Bold);
        _notLoaded = _appendRow(QStringLiteral("Not Loaded"), font, Qt::ItemIsEnabled,
                                invisibleRootItem(), QString());
    }
    const QString fileName = ZrCFieldText(info.fileName);
    const QString path = ZrCFieldText(info.path);
    QStandardItem *item =
        _appendProducer(QStringLiteral("%1 (%2)").arg(fileName, reason), info, _notLoaded);
    // This flag enables "Remove From List" for the row and makes _onTreeviewUpdate skip moving it
    // again.
    item->setData(true, NotLoadedRole);
    item->setToolTip(path + QLatin1Char('\n') + reason);
    return item;
}

QStandardItem *ZrCTLTreeModel::_findItemByType(const QString &type,
                                               const QList<QStandardItem *> &items)
{
    for (QStandardItem *item : items)
        if (item->data(TLInfoRole).toString().compare(type, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

QStandardItem *ZrCTLTreeModel::_appendRow(const QString &text, QFont &font, Qt::ItemFlags flags,
                                          QStandardItem *parent, QVariant data)
{
    // appendRow hands ownership of the item to the parent, so the model deletes it with its row.
    auto *item = new QStandardItem(text);
    item->setData(font, Qt::FontRole);
    item->setCheckable(flags.testFlag(Qt::ItemIsUserCheckable));
    item->setData(data, TLInfoRole);
    item->setFlags(flags);
    parent->appendRow(item);
    return item;
}

void ZrCTLTreeModel::_onItemChanged(QStandardItem *item)
{
    // Type rows and the group row have no parent and never get the checked look.
    if (!item->parent() || item->checkState() == Qt::PartiallyChecked)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    QFont font = item->font();
    font.setItalic(checked);
    font.setWeight(checked ? QFont::Bold : QFont::Normal);
    // Setting the font changes the item again: only a real change is set.
    if (font != item->font())
        item->setFont(font);
}

// --- ZrCTLManagerWidget ------------------------------------------------------------------

ZrCTLManagerWidget::ZrCTLManagerWidget(const QList<ZR_TL_INFO> &tlList, QWidget *parent)
    : QWidget(parent), ui(new Ui::ZrCTLManagerWidget), _tlList(tlList)
{
    ZrCRegisterCameraInfoTypes();
    ui->setupUi(this);
    ui->treeView->setHeaderHidden(true);
    ui->treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->treeView->header()->setStretchLastSection(true);
    // A stored producer that is not loaded stays listed until the user removes it here.
    _removeAction = new QAction(QStringLiteral("Remove From List"), ui->treeView);
    _removeAction->setShortcut(QKeySequence::Delete);
    // The Delete key acts only while the tree has focus.
    _removeAction->setShortcutContext(Qt::WidgetShortcut);
    _removeAction->setEnabled(false);
    ui->treeView->addAction(_removeAction);
    ui->treeView->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(_removeAction, &QAction::triggered, this, &ZrCTLManagerWidget::_onRemoveNotLoaded);
    // The stored entries must be loaded before the first build, because _onTreeviewUpdate takes
    // its check states from _items.
    ZrCTLSettings::getInstance().LoadDefault(_searchPath, _items);
    _openCamCount = 0;
    ui->lineGenTLPath->setText(_searchPath);
    _onTreeviewUpdate(tlList);
    connect(ui->treeView, &QTreeView::clicked, this, &ZrCTLManagerWidget::_onTreeviewItemClicked);
    connect(ui->btnRestoreDefault, &QPushButton::clicked, this,
            &ZrCTLManagerWidget::_onTreeviewRestoreDefault);
}

ZrCTLManagerWidget::~ZrCTLManagerWidget() { delete ui; }

void ZrCTLManagerWidget::UpdateOpenCamCounter(unsigned int count)
{
    _openCamCount = static_cast<quint16>(count);
}

void ZrCTLManagerWidget::UpdateTLList(const QList<ZR_TL_INFO> &tlList)
{
    // The tree is built from the new list before the list is stored.
    _onTreeviewUpdate(tlList);
    _tlList = tlList;
}

void ZrCTLManagerWidget::SetProducerFailures(const ZrCProducerFailureList &failures)
{
    _failures = failures;
    _onTreeviewUpdate(_tlList);
}

void ZrCTLManagerWidget::_onTreeviewUpdate(const QList<ZR_TL_INFO> &tlList)
{
    QAbstractItemModel *previous = ui->treeView->model();
    QItemSelectionModel *previousSelection = ui->treeView->selectionModel();
    // Resetting first drops the view's index state before its model is replaced.
    ui->treeView->reset();
    auto *model = new ZrCTLTreeModel(tlList, this);
    ui->treeView->setModel(model);
    // The view keeps neither: each model gets a selection model of its own.
    delete previousSelection;
    delete previous;
    // Failures first: a held-back producer's row moves under "Not Loaded", and a failure with no
    // row gets a new one there. Otherwise the row's text gains the reason.
    for (const ZrCProducerFailure &failure : std::as_const(_failures)) {
        const QModelIndex index = _findItemIndex(ZrCUtil::MakeUniformPath(failure.path));
        if (!index.isValid()) {
            model->AppendNotLoaded(failure.fileName, failure.path, failure.reason);
            continue;
        }
        QStandardItem *item = model->itemFromIndex(index);
        if (failure.heldBack) {
            if (!index.data(ZrCTLTreeModel::NotLoadedRole).toBool())
                model->MoveToNotLoaded(item, failure.reason);
            continue;
        }
        // Loaded but not usable: named with its reason where it stands.
        item->setText(QStringLiteral("%1 (%2)").arg(item->text(), failure.reason));
        item->setToolTip(failure.path + QLatin1Char('\n') + failure.reason);
    }
    // Stored entries next: an entry missing from the tree is listed with a reason. The reason
    // depends on whether its file exists: if it does, the file lies outside the search path; if
    // not, the reason names the missing path. The entry's stored state is then applied.
    for (const _ZrCTLItem &item : std::as_const(_items)) {
        const QString key = ZrCUtil::MakeUniformPath(item.fullPath);
        if (!_findItemIndex(key).isValid())
            model->AppendNotLoaded(item.fileName, item.fullPath,
                                   QFileInfo::exists(item.fullPath)
                                       ? QStringLiteral("not on the producer search path")
                                       : QStringLiteral("missing: ") + item.fullPath);
        _setChecked(key, item.enabled);
    }
    // Not in use whatever is stored: ticking it again is what brings it back.
    for (const ZrCProducerFailure &failure : std::as_const(_failures))
        if (failure.heldBack)
            _setChecked(ZrCUtil::MakeUniformPath(failure.path), false);
    ui->treeView->expandAll();
    ui->treeView->setColumnWidth(0, 300);
    // The connection belongs to the new selection model, so it goes away when that model is
    // deleted on the next rebuild.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                _removeAction->setEnabled(current.data(ZrCTLTreeModel::NotLoadedRole).toBool());
            });
    _removeAction->setEnabled(false);
}

void ZrCTLManagerWidget::_onRemoveNotLoaded()
{
    const QModelIndex index = ui->treeView->currentIndex();
    // Only rows flagged as not loaded can be removed. A removed row is no longer a stored entry at
    // the next "OK".
    if (!index.data(ZrCTLTreeModel::NotLoadedRole).toBool())
        return;
    QAbstractItemModel *model = ui->treeView->model();
    model->removeRow(index.row(), index.parent());
}

void ZrCTLManagerWidget::_setChecked(const QString &key, bool checked)
{
    const QModelIndex index = _findItemIndex(key);
    if (!index.isValid())
        return;
    ui->treeView->model()->setData(index, checked ? Qt::Checked : Qt::Unchecked,
                                   Qt::CheckStateRole);
}

QModelIndex ZrCTLManagerWidget::_findItemIndex(const QString &key) const
{
    const QAbstractItemModel *model = ui->treeView->model();
    // The view has no model until the constructor's first build.
    if (!model)
        return QModelIndex();
    // Whole paths: a producer whose path contains another's is a different producer.
    return findByKey(model, QModelIndex(), key);
}

void ZrCTLManagerWidget::_onTreeviewItemClicked(const QModelIndex &index)
{
    const QVariant value = index.data(ZrCTLTreeModel::TLInfoRole);
    if (!value.isValid())
        return;
    ZR_TL_INFO info;
    std::memset(&info, 0, sizeof info);
    // A type row or the group row carries a text instead of a record, so info stays zero-filled
    // for them.
    if (value.userType() == qMetaTypeId<ZR_TL_INFO>())
        info = value.value<ZR_TL_INFO>();
    ui->txtTLID->setText(QStringLiteral("ID: ") + ZrCFieldText(info.id));
    ui->txtTLName->setText(QStringLiteral("Name: ") + ZrCFieldText(info.fileName));
    ui->txtTLPath->setText(QStringLiteral("Full Path: ") + ZrCFieldText(info.path));
    ui->txtTLVendor->setText(QStringLiteral("Vendor: ") + ZrCFieldText(info.vendor));
    ui->txtTLVersion->setText(QStringLiteral("Version: ") + ZrCFieldText(info.version));
}

void ZrCTLManagerWidget::on_btnBrowse_clicked()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Open Directory"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty path, so the field keeps its text.
    if (!dir.isEmpty())
        ui->lineGenTLPath->setText(dir);
}

bool ZrCTLManagerWidget::_confirmCloseCameras()
{
    // Only asks while the counter shows open cameras.
    if (_openCamCount == 0)
        return true;
    return QMessageBox::question(
               nullptr, QString(),
               QStringLiteral(
                   "This will close all the cameras. Are you sure you want to continue?"),
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void ZrCTLManagerWidget::on_btnReload_clicked()
{
    if (!_confirmCloseCameras())
        return;
    emit reload(ui->lineGenTLPath->text());
    // Marks a pending reload so that closeEvent reverts the settings instead of applying them. The
    // counter is zeroed because the reload closes the cameras.
    _reloadPending = true;
    _openCamCount = 0;
}

void ZrCTLManagerWidget::_onTreeviewRestoreDefault()
{
    const QList<_ZrCTLPreferredItem> &preferred = ZrCTLSettingsPreferred::getInstance().items;
    // Only loaded producers are reset; rows under "Not Loaded" keep their check state.
    for (const ZR_TL_INFO &info : std::as_const(_tlList)) {
        const QString vendor = ZrCFieldText(info.vendor);
        const QString fileName = ZrCFieldText(info.fileName);
        bool checked = false;
        // The maker's own producers are ticked unless the model field contains the given text,
        // ignoring letter case.
        if (vendor.contains(kMakerName, Qt::CaseInsensitive)) {
            checked = !ZrCFieldText(info.model).contains(QLatin1String("ULX"), Qt::CaseInsensitive);
        } else {
            // Another producer is ticked when any preferred entry's vendor text contains this
            // producer's vendor and the file names are equal, ignoring letter case. For example, a
            // preferred entry with vendor "V Corp" and file "x.cti" ticks a producer with vendor
            // "V" and file "X.cti".
            for (const _ZrCTLPreferredItem &item : preferred)
                checked = checked
                    || (item.vendor.contains(vendor, Qt::CaseInsensitive)
                        && item.fileName.compare(fileName, Qt::CaseInsensitive) == 0);
        }
        _setChecked(ZrCUtil::MakeUniformPath(ZrCFieldText(info.path)), checked);
    }
    ui->treeView->viewport()->update();
}

void ZrCTLManagerWidget::_populateItemList(QList<_ZrCTLItem> &items,
                                           const QModelIndex &parent) const
{
    const QAbstractItemModel *model = ui->treeView->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // Rows with children are the type rows and the group row; their producers are collected in
        // tree order.
        if (model->hasChildren(index)) {
            _populateItemList(items, index);
            continue;
        }
        const QVariant value = index.data(ZrCTLTreeModel::TLInfoRole);
        // The group row left empty after every removal carries no record and is skipped.
        if (value.userType() != qMetaTypeId<ZR_TL_INFO>())
            continue;
        const ZR_TL_INFO info = value.value<ZR_TL_INFO>();
        _ZrCTLItem item;
        item.fileName = ZrCFieldText(info.fileName);
        item.fullPath = ZrCFieldText(info.path);
        item.enabled = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        items.append(item);
    }
}

QList<_ZrCTLItem> ZrCTLManagerWidget::_itemsToSave() const
{
    QList<_ZrCTLItem> rows;
    if (ui->treeView->model())
        _populateItemList(rows, QModelIndex());
    QList<bool> stored(rows.size(), false);
    QList<_ZrCTLItem> items;
    // For example, with stored entries [A, B] and rows [B ticked, C loaded and unchecked, D not
    // loaded and unchecked], the result is [B ticked, C]. A has no row, and D is neither loaded
    // nor ticked.
    for (const _ZrCTLItem &entry : _items) {
        for (int r = 0; r < rows.size(); ++r) {
            // Each stored entry takes the first row with the same path, and that row is marked as
            // used.
            if (!ZrCUtil::CompareDir(rows[r].fullPath, entry.fullPath))
                continue;
            _ZrCTLItem item = entry;
            item.enabled = rows[r].enabled;
            items.append(item);
            stored[r] = true;
            break;
        }
    }
    // A file that could not be loaded joins the stored list only when the user ticks it.
    const auto loaded = [this](const _ZrCTLItem &row) {
        return std::any_of(_tlList.cbegin(), _tlList.cend(), [&row](const ZR_TL_INFO &info) {
            return ZrCUtil::CompareDir(ZrCFieldText(info.path), row.fullPath);
        });
    };
    for (int r = 0; r < rows.size(); ++r)
        if (!stored[r] && (rows[r].enabled || loaded(rows[r])))
            items.append(rows[r]);
    return items;
}

void ZrCTLManagerWidget::on_btnSaveAndExit_clicked()
{
    // The list is built from the current check states before the dialog can change anything.
    const QList<_ZrCTLItem> items = _itemsToSave();
    // Asked before anything is written: a No leaves the file and the cameras as they were.
    if (!_confirmCloseCameras())
        return;
    // When the file holds this choice already it stays as it is, byte for byte.
    ZrCTLSettings &settings = ZrCTLSettings::getInstance();
    QString storedPath;
    QList<_ZrCTLItem> stored;
    // The file is rewritten only if it cannot be read, or its search path differs, or its entries
    // differ in number, order, name, path or state.
    const bool changed = !settings.LoadFromFile(ZrCTLSettings::defaultPath(), storedPath, stored)
        || storedPath != ui->lineGenTLPath->text()
        || !std::equal(items.cbegin(), items.cend(), stored.cbegin(), stored.cend(),
                       [](const _ZrCTLItem &a, const _ZrCTLItem &b) {
                           return a.fileName == b.fileName && a.fullPath == b.fullPath
                               && a.enabled == b.enabled;
                       });
    // When the save fails, the window stays open and the held-back producers stay held back.
    if (changed && !settings.SaveDefault(ui->lineGenTLPath->text(), items)) {
        QMessageBox::warning(this, QStringLiteral("TL Settings"),
                             QStringLiteral("Failed to save the transport layer settings!"));
        return;
    }
    // A producer held back is opened again once it is ticked (or no longer listed).
    _failures.removeIf([this](const ZrCProducerFailure &failure) {
        // A held-back producer that still has an unchecked row stays held back. One that is
        // ticked, or whose row was removed, is released in the shared record.
        if (!failure.heldBack)
            return false;
        const QModelIndex index = _findItemIndex(ZrCUtil::MakeUniformPath(failure.path));
        if (index.isValid() && index.data(Qt::CheckStateRole).toInt() != Qt::Checked)
            return false;
        ZrCReleaseHeldBackProducer(failure.path);
        return true;
    });
    // What is stored now: every later rebuild of the tree shows it.
    _items = items;
    _searchPath = ui->lineGenTLPath->text();
    // This flag tells closeEvent to apply the saved choice.
    _saved = true;
    // The answer above covers the close that follows: it does not ask again.
    _openCamCount = 0;
    // close() runs closeEvent, which reads the flag and the counter set just above.
    close();
}

void ZrCTLManagerWidget::showEvent(QShowEvent *event)
{
    // Shown by the program, not restored by the window manager: over the window that
    // asked for it, on the screen.
    if (!event->spontaneous())
        ZrCPlaceOnScreen(this, QApplication::activeWindow());
    QWidget::showEvent(event);
}

void ZrCTLManagerWidget::closeEvent(QCloseEvent *event)
{
    // Exactly one branch runs: a pending reload, then no save, then a save. Each flag is cleared
    // when it is acted on.
    if (_reloadPending) {
        _reloadPending = false;
        emit revertSettings();
        _openCamCount = 0;
    } else if (!_saved) {
        // Rebuilds from the stored entries, discarding ticks that were not saved.
        UpdateTLList(_tlList);
    } else {
        _saved = false;
        if (_confirmCloseCameras()) {
            // Cleared first because LoadDefault appends to the list it is given. It also renames
            // the entries to the SDK's paths for them, so the next rebuild matches them to their
            // rows.
            _items.clear();
            _searchPath.clear();
            ZrCTLSettings::getInstance().LoadDefault(_searchPath, _items);
            emit applySettings();
            // Applying the settings closes the cameras, so the counter starts again at zero.
            _openCamCount = 0;
        } else {
            // The file keeps what "OK" wrote; the cameras stay open until it is applied.
            UpdateTLList(_tlList);
        }
    }
    QWidget::closeEvent(event);
}
