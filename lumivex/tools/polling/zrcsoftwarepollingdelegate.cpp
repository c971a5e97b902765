#include "polling/zrcsoftwarepollingdelegate.h"

#include "polling/zrcsoftwarepollingmodel.h"

#include <QSpinBox>

namespace {
// Dynamic property of the editor: set once the user changed its value.
const char *const ChangedProperty = "userChanged";
} // namespace

ZrCSoftwarePollingDelegate::ZrCSoftwarePollingDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

QWidget *ZrCSoftwarePollingDelegate::createEditor(QWidget *parent,
                                                  const QStyleOptionViewItem &option,
                                                  const QModelIndex &index) const
{
    if (index.column() != ZrCSoftwarePollingModel::PollTimeColumn)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *editor = new QSpinBox(parent);
    editor->setFrame(false);
    editor->setKeyboardTracking(false);
    editor->setSingleStep(10);
    editor->setRange(MinPollTime, MaxPollTime);
    connect(editor, &QSpinBox::valueChanged, editor,
            [editor]() { editor->setProperty(ChangedProperty, true); });
    connect(editor, &QSpinBox::editingFinished, this,
            &ZrCSoftwarePollingDelegate::commitAndCloseEditor);
    return editor;
}

void ZrCSoftwarePollingDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<QSpinBox *>(editor);
    if (!spinBox || index.column() != ZrCSoftwarePollingModel::PollTimeColumn) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QSignalBlocker blocker(spinBox);
    spinBox->setValue(index.data(Qt::DisplayRole).toInt());
    spinBox->setProperty(ChangedProperty, false);
}

void ZrCSoftwarePollingDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                              const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<QSpinBox *>(editor);
    if (!spinBox || index.column() != ZrCSoftwarePollingModel::PollTimeColumn) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Text still being typed counts as a change once interpreted. The editor shows a
    // stored interval above its range as its maximum: writing that back unasked would
    // shorten the entry's interval.
    spinBox->interpretText();
    if (!spinBox->property(ChangedProperty).toBool())
        return;
    model->setData(index, spinBox->value(), Qt::EditRole);
    spinBox->setProperty(ChangedProperty, false);
}

void ZrCSoftwarePollingDelegate::updateEditorGeometry(QWidget *editor,
                                                      const QStyleOptionViewItem &option,
                                                      const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void ZrCSoftwarePollingDelegate::commitAndCloseEditor()
{
    // Return or Enter. An editor that lost the focus is committed and closed by the
    // view (moving to another cell) or by the delegate's editor event filter.
    auto *editor = qobject_cast<QWidget *>(sender());
    if (!editor || !editor->hasFocus())
        return;
    emit commitData(editor);
    emit closeEditor(editor);
}
