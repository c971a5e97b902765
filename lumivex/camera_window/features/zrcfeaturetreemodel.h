#pragma once
// The features of one SDK module as a two-column tree ("Property", "Value"), built
// once from the feature manager's walk and kept current by invalidations.

#include "zrcfeaturemanager.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QList>

class ZrCFeatureTreeItem
{
public:
    ZrCFeatureTreeItem(const ZrCFeatureData &data, ZrCFeatureTreeItem *parent);
    ~ZrCFeatureTreeItem();
    ZrCFeatureTreeItem(const ZrCFeatureTreeItem &) = delete;
    ZrCFeatureTreeItem &operator=(const ZrCFeatureTreeItem &) = delete;

    void appendChild(ZrCFeatureTreeItem *child);
    ZrCFeatureTreeItem *child(int row) const;
    int childCount() const;
    int childIndex() const;
    ZrCFeatureTreeItem *parent() const;
    // The record, with the representation override of the embedded settings applied
    // whenever the record is stored.
    ZrCFeatureData data() const { return _data; }
    const ZrCFeatureData &record() const { return _data; }
    void updateData(const ZrCFeatureData &data);
    void updateValue(const QVariant &value);

private:
    ZrCFeatureData _data;
    ZrCFeatureTreeItem *_parent;
    QList<ZrCFeatureTreeItem *> _children;
};

class ZrCFeatureTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role { FeatureDataRole = Qt::UserRole + 1, FeatureNameRole = Qt::UserRole + 2 };

    // visibility: 0 Beginner, 1 Expert, 2 Guru.
    ZrCFeatureTreeModel(ZrCFeatureManager *manager, int visibility, bool readOnly,
                        QObject *parent = nullptr);
    ~ZrCFeatureTreeModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The value text of a record as the value column shows it; invalid when it has none.
    static QVariant ValueText(const ZrCFeatureData &data);

signals:
    void commandFeatureClicked(const char *featureName);

public slots:
    // Re-reads one feature past the SDK's cache: the whole record follows the camera.
    void OnFeatureInvalidated(QString featureName);

private:
    void _setupModelData();
    void _destroyModelData(const QModelIndex &parent);
    bool _isValueChanged(const ZrCFeatureData &data, const QVariant &newValue) const;
    static ZrCFeatureTreeItem *_itemOf(const QModelIndex &index);

    int _visibility;
    bool _readOnly;
    ZrCFeatureManager *_manager;
    ZrCFeatureTreeItem *_root = nullptr;
    // Each GenICam name's first item in pre-order: a re-read finds its row without a walk.
    QHash<QByteArray, ZrCFeatureTreeItem *> _byName;
};
