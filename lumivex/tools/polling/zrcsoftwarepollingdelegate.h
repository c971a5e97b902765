#pragma once
// Edits the interval column of the polling table with a spin box (10 to 100000 ms);
// the other columns keep the standard behaviour. Only an interval the user changed
// is written back, so opening the editor on a larger stored interval keeps it.

#include <QStyledItemDelegate>

class ZrCSoftwarePollingDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int MinPollTime = 10;
    static constexpr int MaxPollTime = 100000;

    explicit ZrCSoftwarePollingDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private slots:
    void commitAndCloseEditor();
};
