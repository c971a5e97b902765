/*
 * Builds a two-column tree model of a camera's features from the flat list that a
 * ZrCFeatureManager enumerates, nesting each feature by its level. Each ZrCFeatureTreeItem holds
 * one feature record, with the embedded representation override applied, and owns and deletes its
 * children. The model also keeps the first item of each name, so featureInvalidated signals can
 * find and refresh that item. Edits and check-box clicks come back through setData, which sends a
 * changed value to the manager and caches it in the item only when the manager accepts it.
 */
#include "features/zrcfeaturetreemodel.h"

#include "logtrace.h"
#include "zrcutil.h"

#include <QFont>
#include <QHostAddress>
#include <QLocale>
#include <QSettings>

namespace {

constexpr unsigned int kLogError = 0x2;
constexpr int kNoRepresentation = 7;

QString fieldText(const char *field, size_t size)
{
    // Fixed-size char fields may fill their whole size with no terminator, so qstrnlen bounds the
    // read.
    return QString::fromUtf8(field, int(qstrnlen(field, size)));
}

QString nameOf(const ZrCFeatureData &data)
{
    return fieldText(data.info.name, sizeof data.info.name);
}

// The embedded representation overrides, read once; GUI thread only.
int representationOverride(const QString &name)
{
    static QSettings settings(QStringLiteral(":/settings.ini"), QSettings::IniFormat);
    return ZrCUtil::GetRepresentationFromSettings(&settings, name);
}

// The embedded override of a feature's representation, applied to its record.
void applyRepresentationOverride(ZrCFeatureData &data)
{
    const int representation = representationOverride(nameOf(data));
    // kNoRepresentation from the lookup means no override; any other number replaces the
    // representation the camera reported.
    if (representation != kNoRepresentation)
        data.info.representation = uint8_t(representation);
}

} // namespace

// --- ZrCFeatureTreeItem ---

ZrCFeatureTreeItem::ZrCFeatureTreeItem(const ZrCFeatureData &data, ZrCFeatureTreeItem *parent)
    : _data(data), _parent(parent)
{
    // Applied here and in updateData, so every record an item holds, whether first or refreshed,
    // carries the override.
    applyRepresentationOverride(_data);
}

// Each item owns its children, so deleting the root deletes the whole tree.
ZrCFeatureTreeItem::~ZrCFeatureTreeItem() { qDeleteAll(_children); }

void ZrCFeatureTreeItem::appendChild(ZrCFeatureTreeItem *child) { _children.append(child); }

ZrCFeatureTreeItem *ZrCFeatureTreeItem::child(int row) const
{
    // A row out of range yields null; index() turns that into an invalid index.
    return row >= 0 && row < _children.size() ? _children.at(row) : nullptr;
}

int ZrCFeatureTreeItem::childCount() const { return int(_children.size()); }

int ZrCFeatureTreeItem::childIndex() const
{
    // The position among the parent's children, found by linear search; an item with no parent
    // counts as row 0.
    return _parent ? int(_parent->_children.indexOf(const_cast<ZrCFeatureTreeItem *>(this))) : 0;
}

ZrCFeatureTreeItem *ZrCFeatureTreeItem::parent() const { return _parent; }

void ZrCFeatureTreeItem::updateData(const ZrCFeatureData &data)
{
    _data = data;
    applyRepresentationOverride(_data);
}

// Only the value changes; info such as the lock flag stays as it was until updateData.
void ZrCFeatureTreeItem::updateValue(const QVariant &value) { _data.value = value; }

// --- ZrCFeatureTreeModel ---

ZrCFeatureTreeModel::ZrCFeatureTreeModel(ZrCFeatureManager *manager, int visibility, bool readOnly,
                                         QObject *parent)
    : QAbstractItemModel(parent), _visibility(visibility), _readOnly(readOnly), _manager(manager)
{
    // Registered so that records can be held in a QVariant, which FeatureDataRole returns.
    qRegisterMetaType<ZrCFeatureData>("ZrCFeatureData");
    // The tree is complete before invalidations are connected.
    _setupModelData();
    connect(_manager, SIGNAL(featureInvalidated(QString)), this,
            SLOT(OnFeatureInvalidated(QString)));
}

ZrCFeatureTreeModel::~ZrCFeatureTreeModel()
{
    // Callbacks are unregistered while the items still exist; deleting the root then frees the
    // whole tree.
    _destroyModelData(QModelIndex());
    delete _root;
}

void ZrCFeatureTreeModel::_setupModelData()
{
    QList<ZrCFeatureTreeItem *> parents;
    int previousLevel = 0;
    void *feature = nullptr;
    // Features are read until Enum stops returning 0, and any feature whose data cannot be read is
    // skipped. Enumeration index 0 becomes the root.
    for (unsigned int index = 0; _manager->Enum(index, &feature) == 0; ++index) {
        ZrCFeatureData data;
        if (!_manager->GetData(feature, data, false, false))
            continue;
        if (index == 0) {
            _root = new ZrCFeatureTreeItem(data, nullptr);
            parents.append(_root);
            continue;
        }
        if (!_root)
            break; // the root category could not be read: the tree stays empty
        const QString rootName = fieldText(data.info.rootName, sizeof data.info.rootName);
        // Only features whose root is named "Root" (any case), whose visibility is at or below the
        // model's level, and which are available enter the tree.
        if (rootName.compare(QLatin1String("Root"), Qt::CaseInsensitive) != 0
            || data.info.visibility > _visibility || !data.info.available)
            continue;
        const int level = data.info.level;
        if (level > previousLevel) {
            // One level down however large the step: the last kept feature's child.
            ZrCFeatureTreeItem *top = parents.last();
            if (top->childCount() > 0)
                parents.append(top->child(top->childCount() - 1));
        } else {
            // Going up pops one parent per level but never the root. Example: levels 1, 2, 2, 1
            // put the first feature under the root, the next two under the first, and the last
            // under the root again.
            for (int pop = previousLevel - level; pop > 0 && parents.size() > 1; --pop)
                parents.removeLast();
        }
        ZrCFeatureTreeItem *parentItem = parents.last();
        auto *item = new ZrCFeatureTreeItem(data, parentItem);
        parentItem->appendChild(item);
        // Items are appended in pre-order: the first of a name stays.
        const QByteArray name(data.info.name, int(qstrnlen(data.info.name, sizeof data.info.name)));
        if (!_byName.contains(name))
            _byName.insert(name, item);
        // Updated only for kept features, so skipped ones do not disturb the nesting.
        previousLevel = level;
    }
}

void ZrCFeatureTreeModel::_destroyModelData(const QModelIndex &parent)
{
    // Walks the whole tree depth first through the model's own index functions; nothing is deleted
    // here.
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex child = index(row, 0, parent);
        const ZrCFeatureData data = _itemOf(child)->data();
        if (data.info.interfaceType != ZR_FEATURE_CATEGORY)
            _manager->UnregisterInvalidateCB(data.info.name);
        _destroyModelData(child);
    }
}

ZrCFeatureTreeItem *ZrCFeatureTreeModel::_itemOf(const QModelIndex &index)
{
    // Each index carries its item as the internal pointer; an invalid index gives null.
    return static_cast<ZrCFeatureTreeItem *>(index.internalPointer());
}

QModelIndex ZrCFeatureTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // With no tree, or with a row or column outside rowCount and columnCount, the index is
    // invalid.
    if (!_root || !hasIndex(row, column, parent))
        return QModelIndex();
    const ZrCFeatureTreeItem *parentItem = parent.isValid() ? _itemOf(parent) : _root;
    ZrCFeatureTreeItem *child = parentItem->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex ZrCFeatureTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    ZrCFeatureTreeItem *parentItem = _itemOf(index)->parent();
    // Top-level items have the hidden root as parent, which views expect as an invalid index.
    if (!parentItem || parentItem == _root)
        return QModelIndex();
    // A parent index is always in column 0.
    return createIndex(parentItem->childIndex(), 0, parentItem);
}

int ZrCFeatureTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, so rows expand only from the name column.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return _root ? _root->childCount() : 0;
    return _itemOf(parent)->childCount();
}

int ZrCFeatureTreeModel::columnCount(const QModelIndex &) const { return 2; }

QVariant ZrCFeatureTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QStringLiteral("Property");
    if (section == 1)
        return QStringLiteral("Value");
    return QVariant();
}

QVariant ZrCFeatureTreeModel::ValueText(const ZrCFeatureData &data)
{
    // Commands and enumerations get text even when the value is invalid; an invalid enumeration
    // value converts to 0 and shows the first entry.
    switch (data.info.interfaceType) {
    case ZR_FEATURE_COMMAND:
        return QStringLiteral("(command)");
    case ZR_FEATURE_ENUMERATION: {
        const quint64 entry = quint64(data.value.toLongLong());
        // An index outside enumEntries shows empty text; negative values are included, since they
        // wrap to huge unsigned numbers.
        return entry < quint64(data.enumEntries.size()) ? data.enumEntries.at(qsizetype(entry))
                                                        : QString();
    }
    default:
        break;
    }
    if (!data.value.isValid())
        return QVariant();
    switch (data.info.interfaceType) {
    case ZR_FEATURE_INTEGER: {
        const qint64 v = data.value.toLongLong();
        switch (data.info.representation) {
        case 6: {
            QStringList bytes;
            // The low six bytes, highest first, as two hex digits each: 0x001A2B3C4D5E shows as
            // "00-1A-2B-3C-4D-5E".
            for (int shift = 40; shift >= 0; shift -= 8)
                bytes << QStringLiteral("%1").arg(quint64(v >> shift) & 0xFF, 2, 16,
                                                  QLatin1Char('0'));
            return bytes.join(QLatin1Char('-')).toUpper();
        }
        case 5:
            // Only the low 32 bits are shown, as a dotted address.
            return QHostAddress(quint32(quint64(v) & 0xFFFFFFFFu)).toString();
        case 4:
            return QStringLiteral("0x") + QString::number(v, 16).toUpper();
        default:
            return QString::number(v);
        }
    }
    case ZR_FEATURE_BOOLEAN:
        return data.value.toBool() ? QStringLiteral("On") : QStringLiteral("Off");
    case ZR_FEATURE_FLOAT: {
        // Notation 1 uses fixed point, notation 2 exponent form, and anything else 'g', which
        // chooses between them; the precision sets the digits.
        const char format = data.info.notation == 1 ? 'f' : data.info.notation == 2 ? 'e' : 'g';
        const QLocale locale;
        QString text = locale.toString(data.value.toDouble(), format, data.info.precision);
        // Group separators are removed, so a large value shows as 12345.6 rather than 12,345.6 in
        // a locale that groups digits.
        text.remove(locale.groupSeparator());
        return text + QLatin1Char(' ') + fieldText(data.info.unit, sizeof data.info.unit);
    }
    case ZR_FEATURE_STRING:
        return data.value.toString();
    default:
        return QVariant(); // registers and categories show no value
    }
}

QVariant ZrCFeatureTreeModel::data(const QModelIndex &index, int role) const
{
    if (!_root || !index.isValid())
        return QVariant();
    // A reference into the item, valid while the item lives; FeatureDataRole returns a copy
    // instead.
    const ZrCFeatureData &data = _itemOf(index)->record();
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return fieldText(data.info.displayName, sizeof data.info.displayName);
        if (index.column() == 1)
            return ValueText(data);
        return QVariant();
    case Qt::ToolTipRole: {
        const QString text = data.description.isEmpty()
            ? fieldText(data.info.toolTip, sizeof data.info.toolTip)
            : data.description;
        // The tooltip ends with the feature's name, the name the manager is addressed by.
        return text + QStringLiteral("\nGenICam Name: ") + nameOf(data) + QLatin1Char('\n');
    }
    case Qt::FontRole:
        // Rows with children are drawn bold.
        if (rowCount(index) > 0) {
            QFont font;
            font.setWeight(QFont::Bold);
            return font;
        }
        return QVariant();
    case Qt::CheckStateRole:
        // Booleans are edited as a check box in the value column, since the delegate makes no
        // editor for them.
        if (index.column() == 1 && data.info.interfaceType == ZR_FEATURE_BOOLEAN)
            return data.value.toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case FeatureDataRole:
        return QVariant::fromValue(data);
    case FeatureNameRole:
        return nameOf(data);
    default:
        return QVariant();
    }
}

Qt::ItemFlags ZrCFeatureTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags; // the tree's root is no row
    // The name column is never editable.
    if (index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    ZrCFeatureTreeItem *item = _itemOf(index);
    if (!item) {
        logTrace(kLogError, "%s Failed! Feature tree item not found!", "flags");
        return Qt::NoItemFlags;
    }
    const ZrCFeatureData &data = item->record();
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (data.info.interfaceType == ZR_FEATURE_BOOLEAN)
        flags |= Qt::ItemIsUserCheckable;
    // A locked feature or a read-only model leaves the value cell disabled as well as uneditable,
    // so no editor opens there.
    if (!data.info.locked && !_readOnly)
        flags |= Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return flags;
}

bool ZrCFeatureTreeModel::_isValueChanged(const ZrCFeatureData &data,
                                          const QVariant &newValue) const
{
    switch (data.info.interfaceType) {
    case ZR_FEATURE_INTEGER:
        return data.value.toLongLong() != newValue.toLongLong();
    case ZR_FEATURE_BOOLEAN:
        return data.value.toBool() != newValue.toBool();
    case ZR_FEATURE_COMMAND:
        // A command counts as changed whenever the value is true, so each click runs it again.
        return newValue.toBool();
    case ZR_FEATURE_FLOAT:
        return data.value.toDouble() != newValue.toDouble();
    case ZR_FEATURE_STRING:
        return data.value.toString() != newValue.toString();
    case ZR_FEATURE_ENUMERATION:
        return data.value.toInt() != newValue.toInt();
    default:
        // Any other interface type, categories included, is never written.
        return false;
    }
}

bool ZrCFeatureTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // UserRole is accepted along with the edit and check roles; any other role is refused.
    if (!_root || !index.isValid()
        || (role != Qt::EditRole && role != Qt::CheckStateRole && role != Qt::UserRole))
        return false;
    ZrCFeatureTreeItem *item = _itemOf(index);
    const ZrCFeatureData data = item->data();
    QVariant newValue = value;
    if (role == Qt::CheckStateRole) {
        if (data.info.interfaceType != ZR_FEATURE_BOOLEAN)
            return false;
        // A check state becomes a bool before it is compared and written.
        newValue = value.toInt() == Qt::Checked;
    }
    // The item and the view change only when the value differs and the manager accepts it; the
    // item then caches the value as sent, not as read back.
    if (_isValueChanged(data, newValue) && _manager->SetValue(data.info.name, newValue, false)) {
        item->updateValue(newValue);
        emit dataChanged(index, index, {});
        if (data.info.interfaceType == ZR_FEATURE_COMMAND) {
            const QByteArray name(data.info.name);
            // A command that ran also announces its name.
            emit commandFeatureClicked(name.constData());
        }
    }
    // Returns true even when nothing was written.
    return true;
}

void ZrCFeatureTreeModel::OnFeatureInvalidated(QString featureName)
{
    const QByteArray name = featureName.toUtf8();
    // Finds the first item of that name, as stored while building; names not in the tree are
    // ignored.
    ZrCFeatureTreeItem *item = _byName.value(name);
    if (!item)
        return;
    ZrCFeatureData fresh;
    // The record is read again; if the read fails, the item keeps its old record.
    if (!_manager->GetData(name.constData(), fresh, false, true))
        return;
    const QModelIndex found = createIndex(item->childIndex(), 0, item);
    const ZrCFeatureData old = item->data();
    // A lock that came or went changes how the value cell is drawn, as a value does.
    const bool changed = _isValueChanged(old, fresh.value) || old.info.locked != fresh.info.locked;
    // The new record is stored even when nothing visible changed, so limits and other info stay
    // current.
    item->updateData(fresh);
    if (changed)
        emit dataChanged(found, index(found.row(), 1, found.parent()), {});
}
