#pragma once
// The browser of one SDK module's features: a tree view over a feature tree model
// with the feature editors, invalidation callbacks registered for the features below
// expanded nodes, and re-reads on request, optionally under a condition.

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <QWidget>

class QTimer;
class QTreeView;
class ZrCFeatureManager;
struct _ZrCFeatureData;

class ZrCFeatureTreeWidget : public QWidget
{
    Q_OBJECT

public:
    ZrCFeatureTreeWidget(ZrCFeatureManager *manager, bool readOnly, QWidget *parent = nullptr);
    ~ZrCFeatureTreeWidget() override;

    void Reset(int visibility, bool collapseAll, bool refreshFeatureList);
    void Clear();
    void Refresh();
    // Re-reads featureName when the condition ("<feature> <operator> <value>") is
    // empty, cannot be evaluated, or holds.
    void InvalidateFeature(QString featureName, QString condition);
    void EnableInvalidateCallback(bool enable);
    QStringList GetModelStringList() const;
    void FindAndScrollOnMatchingString(const QString &text);

    QTreeView *treeView() const { return _treeView; }

signals:
    void deviceResetClicked();
    void updateXMLClicked();

public slots:
    void onCommandFeatureClicked(const char *featureName);
    void onDataChangedFired(QModelIndex topLeft, QModelIndex bottomRight, QList<int> roles);
    void onTreeViewItemClicked(QModelIndex index);
    void onTreeViewItemActivated(QModelIndex index);
    void onCollapsed(QModelIndex index);
    void onExpand(QModelIndex index);

private:
    enum class Condition { Holds, Fails, Unknown };
    // The condition's operator and value against the feature's current record, the
    // feature's value on the left: compared by the feature's type.
    Condition _compareCondition(const QString &op, const QString &value,
                                const _ZrCFeatureData &data);
    void _dropModel();
    void _collectNames(const QModelIndex &parent, QStringList &names) const;
    QModelIndex _findContaining(const QModelIndex &parent, const QString &text) const;
    // Widens the name column to the rows of the nodes expanded since it last ran.
    void _sizeNameColumn();

    bool _readOnly;
    ZrCFeatureManager *_manager;
    QTreeView *_treeView;
    QStringList _watchedNames; // in the order of their expansion, each once
    QSet<QString> _watchedSet; // the same names, to look one up without a walk of the list
    // Nodes expanded since the name column was last sized; a zero timer sizes it once
    // after a batch of expansions (expand-all emits one per node).
    QList<QPersistentModelIndex> _expandedUnsized;
    QTimer *_nameColumnSizing;
};
