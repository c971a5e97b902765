/*
 * Gives each sequencer cell a ZrCSpinBox whose bounds are the model's SequencerMinRole and
 * SequencerMaxRole values. The spin box starts from the cell's display value and writes its value
 * back with the edit role.
 */
#include "sequencer/zrcsequencerdelegate.h"

#include "sequencer/zrcsequencermodel.h"
#include "zrcspinbox.h"

#include <limits>

namespace {

int editorBound(const QModelIndex &index, int role)
{
    // A bound is read as a long long and pinned to the int range, so 4294967295 becomes
    // 2147483647; a role that has no value gives 0.
    const qlonglong bound = index.data(role).toLongLong();
    return int(qBound(qlonglong(std::numeric_limits<int>::min()), bound,
                      qlonglong(std::numeric_limits<int>::max())));
}

} // namespace

ZrCSequencerDelegate::ZrCSequencerDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QWidget *ZrCSequencerDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    auto *editor = new ZrCSpinBox(parent);
    editor->setMaximum(editorBound(index, SequencerMaxRole));
    editor->setMinimum(editorBound(index, SequencerMinRole));
    return editor;
}

void ZrCSequencerDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<ZrCSpinBox *>(editor);
    if (spinBox)
        spinBox->setValue(int(index.data(Qt::DisplayRole).toDouble()));
}

void ZrCSequencerDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                        const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<ZrCSpinBox *>(editor);
    if (!spinBox)
        return;
    spinBox->interpretText();
    model->setData(index, spinBox->value(), Qt::EditRole);
}

void ZrCSequencerDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &) const
{
    // The editor covers the whole cell.
    editor->setGeometry(option.rect);
}
