#pragma once
// The discovery tree: per transport-layer type one model with a row per producer
// vendor and below it a row per camera (status icon, text and tooltip) with five
// information rows; the view shows the model of the active type.

#include "zrccamerainfo.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

// Item data roles of the tree.
enum ZrCDiscoverTreeRole {
    ZrCDiscoverNodeKindRole = Qt::UserRole + 5,   // "DeviceModelNode" or "DeviceInfoNode"
    ZrCDiscoverCameraInfoRole = Qt::UserRole + 6, // the camera's ZrCCameraInfo
    ZrCDiscoverCameraKeyRole = Qt::UserRole + 7,  // camera rows: the camera key
};

// The row of one camera with its information rows.
class ZrCDiscoverTreeItem : public QStandardItem
{
public:
    // `parent` is not used: the caller inserts the item.
    explicit ZrCDiscoverTreeItem(const ZrCCameraInfo &info, QStandardItem *parent = nullptr);
    ~ZrCDiscoverTreeItem() override;

    // Refreshes text, icon, tooltip and record when the access status changed.
    void Update(const ZrCCameraInfo &info);

    // Status text, tooltip and icon resource of a record's access status.
    static void _getStatusDisplayTextAndResource(const ZrCCameraInfo &info, QString &text,
                                                 QString &toolTip, QString &resource);

private:
    void _init(const ZrCCameraInfo &info);
    void _setStatus(const ZrCCameraInfo &info);
    static QStandardItem *_appendRow(const QString &text, const QFont &font, Qt::ItemFlags flags,
                                     QStandardItem *parent, const QVariant &data);
};

// The cameras of one transport-layer type, grouped by the vendor of their producer.
class ZrCDiscoverTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit ZrCDiscoverTreeModel(const QString &tlType, QObject *parent = nullptr);

    QString getId() const { return _id; }
    // 1 for every parent, as the base holds it.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Empties the model in one reset, keeping its column (QStandardItemModel::clear drops it).
    void clear();

    void AddList(const ZrCCameraInfoList &list);
    // Removes every camera row with that key and every vendor row left empty.
    void RemoveEntry(const QString &key);

private:
    QStandardItem *_findVendorItem(const QString &vendor) const;
    QStandardItem *_addVendorItem(const QString &vendor);
    QStandardItem *_findCameraItem(QStandardItem *vendorItem, const QString &key) const;
    QStandardItem *_enumCameraItem(int index, const QString &key) const;

    QString _id;
};

class ZrCDiscoveryTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit ZrCDiscoveryTreeView(QWidget *parent = nullptr);
    ~ZrCDiscoveryTreeView() override;

    // Deletes every model and makes one per entry.
    void Reset(const QList<QString> &tlTypes);
    void SetActiveTL(const QString &tlType);
    bool IsEmpty(const QString &tlType) const;
    void UpdateDeviceList(const QString &tlType, const ZrCCameraInfoList &list);
    void Remove(const QString &tlType, const QString &key);

private:
    // The first model of that type, ignoring case; null when none.
    ZrCDiscoverTreeModel *_model(const QString &tlType) const;
    void _fitAndExpand();

    QList<ZrCDiscoverTreeModel *> _models;
};
