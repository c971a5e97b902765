#pragma once
// Edits a cell of the sequencer table with a spin box bounded by the limits the model
// serves for it.

#include <QStyledItemDelegate>

class ZrCSequencerDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZrCSequencerDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};
