/*
 * Shows discovered cameras through one view, with one tree model per transport-layer type. Each
 * model holds bold vendor rows, with one ZrCDiscoverTreeItem per camera under them. A camera item
 * carries its record, its camera key, a status text, icon and tool tip, and five detail rows. The
 * view owns the models: Reset replaces them, SetActiveTL shows one, UpdateDeviceList rebuilds one
 * from a full list, and Remove deletes every item with a given key.
 */
#include "discovery/zrcdiscoverytreeview.h"

#include <QHeaderView>
#include <QHostAddress>
#include <QImage>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

QFont weightedFont(QFont::Weight weight)
{
    QFont font;
    font.setWeight(weight);
    return font;
}

ZrCCameraInfo storedRecord(const QStandardItem *item)
{
    const QVariant value = item->data(ZrCDiscoverCameraInfoRole);
    // An item without a stored record yields a default-constructed one instead of a failed
    // conversion.
    return value.userType() == qMetaTypeId<ZrCCameraInfo>() ? value.value<ZrCCameraInfo>()
                                                            : ZrCCameraInfo();
}

} // namespace

// --- ZrCDiscoverTreeItem -----------------------------------------------------------------

ZrCDiscoverTreeItem::ZrCDiscoverTreeItem(const ZrCCameraInfo &info, QStandardItem *)
{
    _init(info);
}

ZrCDiscoverTreeItem::~ZrCDiscoverTreeItem() = default;

void ZrCDiscoverTreeItem::_getStatusDisplayTextAndResource(const ZrCCameraInfo &info, QString &text,
                                                           QString &toolTip, QString &resource)
{
    switch (info.deviceInfo.accessStatus) {
    case 1:
        text = QStringLiteral("Ready");
        resource = QStringLiteral(":/res/icon/status_access.png");
        toolTip = QStringLiteral("Device is available for read/write access");
        break;
    case 2:
        text = QStringLiteral("Read-Only");
        resource = QStringLiteral(":/res/icon/status_readonly.png");
        toolTip = QStringLiteral("Device is available for read only access");
        break;
    case 3: {
        text = QStringLiteral("Not Accessible");
        resource = QStringLiteral(":/res/icon/status_no_access.png");
        // The device IP is normalised through QHostAddress, and an unparsable one gives an empty
        // text. When that differs from the interface's address the subnet hint is shown; otherwise
        // the device is taken to be held by another application.
        const QHostAddress address(ZrCFieldText(info.deviceInfo.ipAddress));
        const QString deviceAddress = address.isNull() ? QString() : address.toString();
        if (deviceAddress != ZrCFieldText(info.interfaceInfo.address))
            toolTip = QStringLiteral("Device subnet does not match the connected interface.")
                + QStringLiteral("Please use Nodewright tool to configure");
        else
            toolTip = QStringLiteral("Device is opened exclusively by another application");
        break;
    }
    case ZRC_ACCESS_STATUS_OPENED:
        text = QStringLiteral("Already Opened!");
        resource = QStringLiteral(":/res/icon/status_access.png");
        toolTip = QStringLiteral("Device is already opened");
        break;
    default:
        text = QStringLiteral("Unknown");
        resource = QStringLiteral(":/res/icon/status_unknown.png");
        toolTip = QStringLiteral("Device Access status is Unkown");
        break;
    }
}

void ZrCDiscoverTreeItem::_setStatus(const ZrCCameraInfo &info)
{
    QString text;
    QString toolTip;
    QString resource;
    _getStatusDisplayTextAndResource(info, text, toolTip, resource);
    // The text is the model plus the status: a model "X100" with status 2 reads "X100
    // (Read-Only)". The stored record is what Update compares against later.
    setText(ZrCFieldText(info.deviceInfo.model) + QStringLiteral(" (") + text + QLatin1Char(')'));
    setData(QVariant::fromValue(info), ZrCDiscoverCameraInfoRole);
    setData(QPixmap::fromImage(QImage(resource)), Qt::DecorationRole);
    setData(toolTip, Qt::ToolTipRole);
}

void ZrCDiscoverTreeItem::_init(const ZrCCameraInfo &info)
{
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    setData(weightedFont(QFont::Bold), Qt::FontRole);
    setData(QStringLiteral("DeviceModelNode"), ZrCDiscoverNodeKindRole);
    // The key is what AddList and RemoveEntry find this item by.
    setData(ZrCCameraKey(info), ZrCDiscoverCameraKeyRole);
    _setStatus(info);

    const QFont normal = weightedFont(QFont::Normal);
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const QStringList lines = {
        QStringLiteral("Type: ") + ZrCFieldText(info.deviceInfo.tlType),
        QStringLiteral("Serial: ") + ZrCFieldText(info.deviceInfo.serialNumber),
        QStringLiteral("Version: ") + ZrCFieldText(info.deviceInfo.version),
        QStringLiteral("Interface Id: ") + ZrCFieldText(info.interfaceInfo.id),
        QStringLiteral("Transport Layer: ") + ZrCFieldText(info.tlInfo.fileName),
    };
    // Each detail row carries the record too, so selecting a detail row still leads to its camera.
    // These copies are set only here; Update leaves them unchanged.
    for (const QString &line : lines) {
        QStandardItem *row = _appendRow(line, normal, flags, this, QVariant());
        row->setData(QStringLiteral("DeviceInfoNode"), ZrCDiscoverNodeKindRole);
        row->setData(QVariant::fromValue(info), ZrCDiscoverCameraInfoRole);
    }
}

QStandardItem *ZrCDiscoverTreeItem::_appendRow(const QString &text, const QFont &font,
                                               Qt::ItemFlags flags, QStandardItem *parent,
                                               const QVariant &data)
{
    auto *item = new QStandardItem(text);
    item->setData(font, Qt::FontRole);
    // The value goes to Qt::UserRole + 1 even when it is an invalid QVariant, as _init passes.
    item->setData(data, Qt::UserRole + 1);
    item->setFlags(flags);
    parent->appendRow(item);
    return item;
}

void ZrCDiscoverTreeItem::Update(const ZrCCameraInfo &info)
{
    // Only a change of access status redraws the item. A record that differs only in other fields
    // leaves the stored one as it was.
    if (storedRecord(this).deviceInfo.accessStatus == info.deviceInfo.accessStatus)
        return;
    // Each setData notifies the model of the change.
    _setStatus(info);
}

// --- ZrCDiscoverTreeModel ----------------------------------------------------------------

// The base holds the one column too: its header answers (headerData, which views and
// assistive technologies read also of an empty list) then agree with columnCount.
ZrCDiscoverTreeModel::ZrCDiscoverTreeModel(const QString &tlType, QObject *parent)
    : QStandardItemModel(0, 1, parent), _id(tlType)
{}

int ZrCDiscoverTreeModel::columnCount(const QModelIndex &) const { return 1; }

void ZrCDiscoverTreeModel::clear()
{
    // QStandardItemModel::clear would drop the column as well; within one reset, the rows
    // go and the column stays, so that no reader of the reset sees the two disagree.
    beginResetModel();
    {
        const QSignalBlocker inReset(this);
        // Signals are blocked within the reset, so views see only the reset and no row removals.
        removeRows(0, rowCount());
    }
    endResetModel();
}

QStandardItem *ZrCDiscoverTreeModel::_findVendorItem(const QString &vendor) const
{
    // Vendors are matched by their exact displayed text, including an empty vendor name.
    for (int row = 0; row < rowCount(); ++row)
        if (item(row)->text() == vendor)
            return item(row);
    return nullptr;
}

QStandardItem *ZrCDiscoverTreeModel::_addVendorItem(const QString &vendor)
{
    auto *vendorItem = new QStandardItem(vendor);
    vendorItem->setData(weightedFont(QFont::Bold), Qt::FontRole);
    // Enabled but not selectable, so only camera and detail rows can be selected.
    vendorItem->setFlags(Qt::ItemIsEnabled);
    appendRow(vendorItem);
    return vendorItem;
}

QStandardItem *ZrCDiscoverTreeModel::_findCameraItem(QStandardItem *vendorItem,
                                                     const QString &key) const
{
    for (int row = 0; row < vendorItem->rowCount(); ++row) {
        QStandardItem *camera = vendorItem->child(row);
        if (camera->data(ZrCDiscoverCameraKeyRole).toString() == key)
            return camera;
    }
    return nullptr;
}

QStandardItem *ZrCDiscoverTreeModel::_enumCameraItem(int index, const QString &key) const
{
    for (int row = 0; row < rowCount(); ++row) {
        QStandardItem *vendorItem = item(row);
        for (int child = 0; child < vendorItem->rowCount(); ++child) {
            QStandardItem *camera = vendorItem->child(child);
            // index counts down over the matches across all vendors; RemoveEntry always asks for
            // the first.
            if (camera->data(ZrCDiscoverCameraKeyRole).toString() == key && index-- == 0)
                return camera;
        }
    }
    return nullptr;
}

void ZrCDiscoverTreeModel::AddList(const ZrCCameraInfoList &list)
{
    for (const ZrCCameraInfo &info : list) {
        const QString vendor = ZrCFieldText(info.tlInfo.vendor);
        const QString key = ZrCCameraKey(info);
        QStandardItem *vendorItem = _findVendorItem(vendor);
        if (!vendorItem)
            vendorItem = _addVendorItem(vendor);
        // The cast relies on the vendor's children being items appended by the else branch below.
        // A camera with the same key under another vendor becomes a second item.
        if (QStandardItem *camera = _findCameraItem(vendorItem, key))
            static_cast<ZrCDiscoverTreeItem *>(camera)->Update(info);
        else
            vendorItem->appendRow(new ZrCDiscoverTreeItem(info));
    }
}

void ZrCDiscoverTreeModel::RemoveEntry(const QString &key)
{
    // The search starts again from the top after each removal, so every item with the key goes,
    // and a vendor row left without cameras goes with it.
    while (QStandardItem *camera = _enumCameraItem(0, key)) {
        QStandardItem *vendorItem = camera->parent();
        vendorItem->removeRow(camera->row());
        if (vendorItem->rowCount() == 0)
            removeRow(vendorItem->row());
    }
}

// --- ZrCDiscoveryTreeView ----------------------------------------------------------------

ZrCDiscoveryTreeView::ZrCDiscoveryTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
}

ZrCDiscoveryTreeView::~ZrCDiscoveryTreeView()
{
    // The view must not keep a model it is about to delete.
    setModel(nullptr);
    qDeleteAll(_models);
}

ZrCDiscoverTreeModel *ZrCDiscoveryTreeView::_model(const QString &tlType) const
{
    for (ZrCDiscoverTreeModel *model : _models)
        if (model->getId().compare(tlType, Qt::CaseInsensitive) == 0)
            return model;
    return nullptr;
}

void ZrCDiscoveryTreeView::_fitAndExpand()
{
    resizeColumnToContents(0);
    expandAll();
}

void ZrCDiscoveryTreeView::Reset(const QList<QString> &tlTypes)
{
    reset();
    // The view drops its model before the models are deleted. The new models have no parent and
    // are deleted only by Reset or the destructor.
    setModel(nullptr);
    qDeleteAll(_models);
    _models.clear();
    for (const QString &type : tlTypes)
        _models.append(new ZrCDiscoverTreeModel(type));
}

void ZrCDiscoveryTreeView::SetActiveTL(const QString &tlType)
{
    ZrCDiscoverTreeModel *model = _model(tlType);
    if (!model)
        return;
    // The view makes a selection model per model and keeps the old one.
    QItemSelectionModel *previous = selectionModel();
    setModel(model);
    // Setting the model that is already shown keeps its selection model, which must then not be
    // deleted.
    if (previous && previous != selectionModel())
        previous->deleteLater();
    _fitAndExpand();
}

bool ZrCDiscoveryTreeView::IsEmpty(const QString &tlType) const
{
    const ZrCDiscoverTreeModel *model = _model(tlType);
    // A type with no model counts as empty.
    return !model || model->rowCount() == 0;
}

void ZrCDiscoveryTreeView::UpdateDeviceList(const QString &tlType, const ZrCCameraInfoList &list)
{
    if (ZrCDiscoverTreeModel *model = _model(tlType)) {
        model->clear();
        model->AddList(list);
    }
    // Runs even for an unknown type, sizing and expanding whichever model is shown.
    _fitAndExpand();
}

void ZrCDiscoveryTreeView::Remove(const QString &tlType, const QString &key)
{
    if (ZrCDiscoverTreeModel *model = _model(tlType))
        model->RemoveEntry(key);
}
