#pragma once
// The editors of a feature tree's value cells: one per feature type and
// representation, loaded without writing anything, committing only what the user
// changed.

#include <QStyledItemDelegate>

class ZrCFeatureTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZrCFeatureTreeDelegate(QObject *parent = nullptr);
    ~ZrCFeatureTreeDelegate() override;

    bool eventFilter(QObject *object, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The point of the grid minimum + k x increment nearest to value (halfway rounds
    // up), never outside minimum..maximum; an increment below 1 counts as 1. Exact
    // over the whole 64-bit range.
    static qint64 SnapToIncrement(qint64 value, qint64 minimum, qint64 maximum, qint64 increment);

public slots:
    void commitOnly();
    void commitAndCloseEditor();
    void onButtonClicked();
    void onDoubleSpinValueChanged(double value);
};
