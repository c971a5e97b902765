/*
 * Hosts a tree view over a ZrCFeatureTreeModel, which Reset rebuilds and Clear drops. Expanding a
 * node registers invalidation callbacks for its non-category children, emits the manager's
 * featureInvalidated for each child and adds each name to the watched list that Refresh re-reads;
 * collapsing the node undoes the callbacks and the watching for those same children.
 * InvalidateFeature can take a "<feature> <op> <value>" condition and skips the re-read only when
 * that condition is known to fail. Widening of the name column is deferred to a zero-interval
 * single-shot timer, and the model's command clicks become message boxes or signals.
 */
#include "features/zrcfeaturetreewidget.h"

#include "features/zrcfeaturetreedelegate.h"
#include "features/zrcfeaturetreemodel.h"
#include "zrcfeaturemanager.h"

#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace {

ZrCFeatureData recordOf(const QModelIndex &index)
{
    // An index without a record under FeatureDataRole gives a default-constructed record.
    return index.data(ZrCFeatureTreeModel::FeatureDataRole).value<ZrCFeatureData>();
}

// Ordering of the feature's value (left) against the condition's (right); the text
// forms know only "==" and "!=".
template <typename T>
bool compare(const QString &op, const T &left, const T &right, bool ordered = true)
{
    if (op == QLatin1String("=="))
        return left == right;
    if (op == QLatin1String("!="))
        return left != right;
    // Booleans and strings pass ordered = false, so ">" or "<=" on them yields false, which the
    // caller reports as Fails.
    if (!ordered)
        return false;
    if (op == QLatin1String(">"))
        return left > right;
    if (op == QLatin1String(">="))
        return left >= right;
    if (op == QLatin1String("<"))
        return left < right;
    if (op == QLatin1String("<="))
        return left <= right;
    // Unrecognised operator text, such as "=" or "=>", also yields false, so the condition counts
    // as failing, not as unknown.
    return false;
}

// The condition's number, written with a decimal point or a decimal comma.
bool parseDouble(QString text, double &number)
{
    // A comma becomes the decimal point only when no dot is present: "1,5" reads as 1.5, while
    // "1,000.5" keeps its comma and fails to parse.
    if (!text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    number = text.toDouble(&ok);
    return ok;
}

} // namespace

ZrCFeatureTreeWidget::ZrCFeatureTreeWidget(ZrCFeatureManager *manager, bool readOnly,
                                           QWidget *parent)
    : QWidget(parent), _readOnly(readOnly), _manager(manager), _treeView(new QTreeView(this)),
      _nameColumnSizing(new QTimer(this))
{
    // Every expansion restarts the same single-shot timer, so a burst of expanded signals in one
    // event-loop pass leads to a single _sizeNameColumn call.
    _nameColumnSizing->setSingleShot(true);
    _nameColumnSizing->setInterval(0);
    connect(_nameColumnSizing, &QTimer::timeout, this, &ZrCFeatureTreeWidget::_sizeNameColumn);
    _treeView->setObjectName(QStringLiteral("treeView"));
    // With the view's own edit triggers off, editors open only through onTreeViewItemClicked and
    // onTreeViewItemActivated.
    _treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    _treeView->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    _treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    _treeView->setItemDelegate(new ZrCFeatureTreeDelegate(_treeView));
    connect(_treeView, &QTreeView::clicked, this, &ZrCFeatureTreeWidget::onTreeViewItemClicked);
    connect(_treeView, &QTreeView::activated, this, &ZrCFeatureTreeWidget::onTreeViewItemActivated);
    connect(_treeView, &QTreeView::collapsed, this, &ZrCFeatureTreeWidget::onCollapsed);
    connect(_treeView, &QTreeView::expanded, this, &ZrCFeatureTreeWidget::onExpand);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_treeView);
    setFocusProxy(_treeView);
}

ZrCFeatureTreeWidget::~ZrCFeatureTreeWidget() = default;

void ZrCFeatureTreeWidget::_dropModel()
{
    auto *model = qobject_cast<ZrCFeatureTreeModel *>(_treeView->model());
    if (!model)
        return;
    // The disconnect comes first so that no model signal reaches this widget while the model is
    // being torn down.
    disconnect(model, nullptr, this, nullptr);
    // The queued entries are persistent indexes into the model that is about to be deleted. The
    // watched names are kept, so Refresh after a Reset still re-reads them by name.
    _expandedUnsized.clear();
    _treeView->reset(); // closes open editors while their cells still exist
    // setModel does not delete the old selection model, so it is taken before the view forgets it
    // and is deleted here.
    QItemSelectionModel *selection = _treeView->selectionModel();
    _treeView->setModel(nullptr);
    delete selection;
    delete model; // unregisters the invalidation callbacks of its features
}

void ZrCFeatureTreeWidget::Reset(int visibility, bool collapseAll, bool refreshFeatureList)
{
    _dropModel();
    _treeView->reset();
    // The list is refreshed before the model is constructed, so the new tree is built from the
    // fresh list.
    if (refreshFeatureList)
        _manager->RefreshFeatureList();
    // The model is parented to the view, but _dropModel deletes it explicitly before any
    // replacement is created.
    auto *model = new ZrCFeatureTreeModel(_manager, visibility, _readOnly, _treeView);
    connect(model, &ZrCFeatureTreeModel::commandFeatureClicked, this,
            &ZrCFeatureTreeWidget::onCommandFeatureClicked);
    connect(model, &QAbstractItemModel::dataChanged, this,
            &ZrCFeatureTreeWidget::onDataChangedFired);
    _treeView->setModel(model);
    // This sizes the name column only to the rows shown now; later expansions widen it through
    // _sizeNameColumn.
    _treeView->resizeColumnToContents(0);
    if (collapseAll)
        _treeView->collapseAll();
}

void ZrCFeatureTreeWidget::Clear()
{
    _dropModel();
    _treeView->reset();
}

void ZrCFeatureTreeWidget::Refresh()
{
    // The loop runs over a snapshot, so changes to the watched list during a re-read cannot
    // disturb it. The empty condition makes each re-read unconditional.
    const QStringList names = _watchedNames;
    for (const QString &name : names)
        InvalidateFeature(name, QString());
    _treeView->viewport()->update();
}

void ZrCFeatureTreeWidget::InvalidateFeature(QString featureName, QString condition)
{
    auto *model = qobject_cast<ZrCFeatureTreeModel *>(_treeView->model());
    if (!model)
        return;
    if (!condition.isEmpty()) {
        // "Width > 640" splits into three parts. A doubled space, as in "Width  > 640", gives an
        // empty fourth part, so the condition is ignored and the re-read happens anyway.
        const QStringList parts = condition.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        ZrCFeatureData data;
        // A condition feature that cannot be read also falls through to the re-read; only a
        // definite Fails returns early.
        if (parts.size() == 3
            && _manager->GetData(parts.at(0).toUtf8().constData(), data, false, false)
            && _compareCondition(parts.at(1), parts.at(2), data) == Condition::Fails)
            return;
    }
    model->OnFeatureInvalidated(featureName);
}

ZrCFeatureTreeWidget::Condition ZrCFeatureTreeWidget::_compareCondition(const QString &op,
                                                                        const QString &value,
                                                                        const ZrCFeatureData &data)
{
    const auto result = [](bool holds) { return holds ? Condition::Holds : Condition::Fails; };
    // Unknown makes InvalidateFeature re-read the feature anyway.
    if (!data.value.isValid())
        return Condition::Unknown; // not readable now
    bool isInteger = false;
    // "640" parses as an integer, and number becomes 640.0 without calling parseDouble. "2.5"
    // fails the integer parse, so parseDouble sets number to 2.5.
    const qint64 integer = value.toLongLong(&isInteger);
    double number = 0.0;
    const bool isNumber = isInteger || parseDouble(value, number);
    if (isInteger)
        number = double(integer);
    switch (data.info.interfaceType) {
    case ZR_FEATURE_INTEGER:
        if (isInteger)
            return result(compare(op, data.value.toLongLong(), integer));
        // An integer feature against a fractional value compares as doubles: a value of 3 with ">
        // 2.5" holds.
        return isNumber ? result(compare(op, data.value.toDouble(), number)) : Condition::Unknown;
    case ZR_FEATURE_FLOAT:
        return isNumber ? result(compare(op, data.value.toDouble(), number)) : Condition::Unknown;
    case ZR_FEATURE_BOOLEAN:
        // Only "true" or "false", in any case, are compared as booleans, and only with == or !=.
        // Integer text such as "1" compares against 0 or 1 and may use ordering. Any other text,
        // such as "yes", is Unknown.
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return result(compare(op, data.value.toBool(),
                                  value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0,
                                  false));
        return isInteger ? result(compare(op, qint64(data.value.toBool()), integer))
                         : Condition::Unknown;
    case ZR_FEATURE_STRING:
        // The comparison is case-sensitive, and only == and != can hold.
        return result(compare(op, data.value.toString(), value, false));
    case ZR_FEATURE_ENUMERATION: {
        // The enumeration's value is the position of the current entry in enumEntries, not the
        // entry's own integer value.
        const int index = data.value.toInt();
        if (index < 0 || index >= data.enumEntries.size())
            return Condition::Fails; // no entry to compare
        if (!isNumber)
            return result(compare(op, data.enumEntries.at(index), value, false));
        // A number compares with the entry's integer value, not its position.
        QString entry;
        long long entryValue = 0;
        void *feature = _manager->FindByName(data.info.name);
        if (!feature || !_manager->EnumSubFeatures(feature, index, entry, entryValue))
            return Condition::Unknown;
        if (isInteger)
            return result(compare(op, qint64(entryValue), integer));
        return result(compare(op, double(entryValue), number));
    }
    default:
        // Any other interface type cannot be compared, so the re-read proceeds.
        return Condition::Unknown;
    }
}

void ZrCFeatureTreeWidget::EnableInvalidateCallback(bool enable)
{
    _manager->EnableInvalidateCallback(enable);
}

void ZrCFeatureTreeWidget::_collectNames(const QModelIndex &parent, QStringList &names) const
{
    const QAbstractItemModel *model = _treeView->model();
    // rowCount comes from the model, not the view, so rows under collapsed nodes are collected as
    // well, in pre-order.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        names << child.data(Qt::DisplayRole).toString();
        _collectNames(child, names);
    }
}

QStringList ZrCFeatureTreeWidget::GetModelStringList() const
{
    QStringList names;
    if (qobject_cast<ZrCFeatureTreeModel *>(_treeView->model()))
        _collectNames(QModelIndex(), names);
    return names;
}

QModelIndex ZrCFeatureTreeWidget::_findContaining(const QModelIndex &parent,
                                                  const QString &text) const
{
    const QAbstractItemModel *model = _treeView->model();
    // The search runs in pre-order and returns the first case-insensitive substring match, testing
    // a parent before its children. It returns an invalid index when nothing matches.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        if (child.data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive))
            return child;
        const QModelIndex found = _findContaining(child, text);
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

void ZrCFeatureTreeWidget::FindAndScrollOnMatchingString(const QString &text)
{
    if (!qobject_cast<ZrCFeatureTreeModel *>(_treeView->model()))
        return;
    const QModelIndex found = _findContaining(QModelIndex(), text);
    if (!found.isValid())
        return;
    // Earlier selections are cleared, and the whole row is selected.
    _treeView->selectionModel()->select(
        found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    _treeView->scrollTo(found, QAbstractItemView::EnsureVisible); // expands its ancestors
}

void ZrCFeatureTreeWidget::onCommandFeatureClicked(const char *featureName)
{
    const QString name = QString::fromUtf8(featureName);
    // Names are matched without regard to case. The two user-set names only show an information
    // box, the reset and XML-update names leave as signals, and any other command is ignored.
    if (name.compare(QLatin1String("UserSetLoad"), Qt::CaseInsensitive) == 0)
        QMessageBox::information(nullptr, QStringLiteral("User Set Control"),
                                 QStringLiteral("Load User Setting successful!"));
    else if (name.compare(QLatin1String("UserSetSave"), Qt::CaseInsensitive) == 0)
        QMessageBox::information(nullptr, QStringLiteral("User Set Control"),
                                 QStringLiteral("Save User Setting successful!"));
    else if (name.compare(QLatin1String("DeviceReset"), Qt::CaseInsensitive) == 0)
        emit deviceResetClicked();
    else if (name.compare(QLatin1String("UpdateXML"), Qt::CaseInsensitive) == 0)
        emit updateXMLClicked();
}

void ZrCFeatureTreeWidget::onDataChangedFired(QModelIndex, QModelIndex, QList<int>)
{
    _treeView->viewport()->update();
}

void ZrCFeatureTreeWidget::onTreeViewItemClicked(QModelIndex index)
{
    // Because the view's own edit triggers are off, this single click is what opens an editable
    // cell's editor.
    if (index.flags() & Qt::ItemIsEditable)
        _treeView->edit(index);
}

void ZrCFeatureTreeWidget::onTreeViewItemActivated(QModelIndex index)
{
    // Activating the name cell acts on the same row's value cell.
    const QModelIndex target = index.siblingAtColumn(1);
    if (!(target.flags() & Qt::ItemIsEditable))
        return;
    if (target.flags() & Qt::ItemIsUserCheckable) {
        const bool checked = target.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // A checkable value is toggled by writing the inverted bool under EditRole rather than
        // under CheckStateRole.
        _treeView->model()->setData(target, !checked, Qt::EditRole);
    } else {
        _treeView->edit(target);
    }
}

void ZrCFeatureTreeWidget::onExpand(QModelIndex index)
{
    const QAbstractItemModel *model = index.model();
    // Only the node's direct children are handled, and a category child is still emitted and
    // watched even though it gets no callback.
    for (int row = 0; model && row < model->rowCount(index); ++row) {
        const ZrCFeatureData data = recordOf(model->index(row, 0, index));
        const QString name = QString::fromUtf8(data.info.name);
        if (data.info.interfaceType != ZR_FEATURE_CATEGORY)
            _manager->RegisterInvalidateCB(data.info.name);
        // Read at once past the SDK's cache: the model's slot runs before this returns.
        emit _manager->featureInvalidated(name);
        // The set keeps a name from being appended twice when its node is expanded again.
        if (!_watchedSet.contains(name)) {
            _watchedSet.insert(name);
            _watchedNames.append(name);
        }
    }
    _expandedUnsized.append(index);
    _nameColumnSizing->start();
}

void ZrCFeatureTreeWidget::_sizeNameColumn()
{
    // Measures only the rows that appeared, and never narrows the column: each expansion
    // costs its own rows, and no name shown earlier is cut.
    int width = _treeView->columnWidth(0);
    const QList<QPersistentModelIndex> expanded = std::exchange(_expandedUnsized, {});
    for (const QPersistentModelIndex &node : expanded) {
        // Nodes whose model was dropped, or that were collapsed again before the timer fired, are
        // skipped.
        if (!node.isValid() || !_treeView->isExpanded(node))
            continue;
        // For a child of a top-level node in a decorated tree, the walk below counts 1 and the
        // decoration adds 1, so the row sits 2 indentation steps in.
        int level = _treeView->rootIsDecorated() ? 1 : 0; // the rows' indentation steps
        for (QModelIndex up = node; up.isValid(); up = up.parent())
            ++level;
        const QAbstractItemModel *model = node.model();
        for (int row = 0; row < model->rowCount(node); ++row) {
            const QModelIndex child = model->index(row, 0, node);
            width =
                qMax(width,
                     _treeView->sizeHintForIndex(child).width() + level * _treeView->indentation());
        }
    }
    _treeView->setColumnWidth(0, width);
}

void ZrCFeatureTreeWidget::onCollapsed(QModelIndex index)
{
    const QAbstractItemModel *model = index.model();
    // Only direct children are unregistered. Deeper descendants under sub-nodes that are still
    // expanded keep their callbacks and stay watched.
    for (int row = 0; model && row < model->rowCount(index); ++row) {
        const ZrCFeatureData data = recordOf(model->index(row, 0, index));
        if (data.info.interfaceType != ZR_FEATURE_CATEGORY)
            _manager->UnregisterInvalidateCB(data.info.name);
        const QString name = QString::fromUtf8(data.info.name);
        if (_watchedSet.remove(name))
            _watchedNames.removeOne(name);
    }
}
