/*
 * Presents the sequencer sets as a Qt table model over a list of ZrCSequencerItem rows and a list
 * of header columns. Each cell is the record in the row's item whose name matches the column's
 * header. A column's kind comes from its header name and decides how the stored raw value is
 * shown: clock ticks as microseconds, the PWM period as hertz, and duty cycles as the percent they
 * already hold. Edits go the other way, from the shown unit back to the record, and mark it
 * edited; SequencerRawValueRole then gives the value to write to the camera. Column 0 shows each
 * row's set number, kept in _numbers alongside _items.
 */
#include "sequencer/zrcsequencermodel.h"

#include <cmath>
#include <limits>

namespace {

// Names are matched without regard to case; these columns hold clock ticks shown as microseconds.
const char *const TimeColumns[] = {"SeqInterval", "SeqPulseAStart", "SeqPulseAStop",
                                   "SeqPulseBStart", "SeqPulseBStop"};
// Duty cycle columns: their records hold percent of the PWMMax period, not ticks.
const char *const DutyColumns[] = {"PWMChange0", "PWMChange1", "PWMChange2", "PWMChange3"};
// The period column, shown in hertz; _rawValue also looks it up by this name to turn a duty
// cycle's percent back into ticks.
const QString PeriodName = QStringLiteral("PWMMax");

constexpr qint64 MicrosecondsPerSecond = 1000000;
// Upper bound given to the editor for every column except the duty cycles, whose bound is 100.
constexpr qint64 EditorMax = 2147483647;

// A double as a 64-bit integer, held inside the range of one: a value a file or a camera
// makes too large then gives the end of the range, which the camera refuses.
qint64 clampToInt64(double value)
{
    // NaN gives 0. -2^63 is exact as a double and a valid qint64, so only values below it clamp to
    // the minimum, while 2^63 itself already overflows and clamps to the maximum.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// Half away from zero, as std::round.
qint64 roundToInt64(double value) { return clampToInt64(std::round(value)); }

// True when name equals any entry of the array, ignoring case; N is taken from the array's
// declared size.
template <size_t N>
bool isOneOf(const QString &name, const char *const (&names)[N])
{
    for (const char *candidate : names) {
        if (name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// Each non-null item becomes a child of the model and is deleted with it; each row, null or not,
// gets its place as its set number, counting from 0.
ZrCSequencerModel::ZrCSequencerModel(const QList<ZrCSequencerModelHeaderData> &headers,
                                     const QList<ZrCSequencerItem *> &items, int maxSets,
                                     QObject *parent)
    : QAbstractTableModel(parent), _items(items), _headers(headers), _maxSets(maxSets)
{
    for (ZrCSequencerItem *item : _items) {
        if (item)
            item->setParent(this);
        _numbers.append(int(_numbers.size()));
    }
}

qint64 ZrCSequencerModel::TicksToMicroseconds(qint64 ticks)
{
    // Goes through double: 100 ticks are 100 / 66666666 * 1000000 = 1.500000015 us, rounded to 2.
    return roundToInt64(double(ticks) / double(SEQUENCER_CLOCK_HZ) * double(MicrosecondsPerSecond));
}

qint64 ZrCSequencerModel::MicrosecondsToTicks(qint64 us)
{
    // A 128-bit product cannot overflow, because any qint64 times the clock rate fits.
    const __int128 product = __int128(us) * SEQUENCER_CLOCK_HZ;
    // Adding half a million with the product's sign and then truncating rounds halves away from
    // zero: 1 us is 66666666 + 500000 = 67166666, giving 67 ticks; -1 us gives -67.
    const __int128 half = product < 0 ? -MicrosecondsPerSecond / 2 : MicrosecondsPerSecond / 2;
    const __int128 ticks = (product + half) / MicrosecondsPerSecond; // truncates toward zero
    // Results beyond qint64 clamp to its ends.
    if (ticks > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (ticks < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(ticks);
}

qint64 ZrCSequencerModel::MinimumMicroseconds(qint64 ticks)
{
    // Microseconds to ticks never decreases: step from the nearest value to the first
    // one that reaches `ticks`.
    qint64 us = TicksToMicroseconds(ticks);
    // Example: 67 ticks give 1 us. 1 us converts back to 67 ticks, which reaches 67, and 0 us
    // gives 0, which does not, so 1 is returned.
    while (MicrosecondsToTicks(us) < ticks)
        ++us;
    while (MicrosecondsToTicks(us - 1) >= ticks)
        --us;
    return us;
}

qint64 ZrCSequencerModel::TicksToHertz(qint64 ticks)
{
    // Zero ticks would divide by zero.
    if (ticks == 0)
        return 0;
    // Example: 66666 ticks give 66666666 / 66666 = 1000.01, shown as 1000 Hz.
    return roundToInt64((1.0 / double(ticks)) * double(SEQUENCER_CLOCK_HZ));
}

qint64 ZrCSequencerModel::HertzToTicks(qint64 hz)
{
    if (hz == 0)
        return 0;
    // Truncated, not rounded: 1000 Hz gives 66666.67, stored as 66666 ticks, which TicksToHertz
    // shows as 1000 again.
    return clampToInt64((1.0 / double(hz)) * double(SEQUENCER_CLOCK_HZ));
}

qint64 ZrCSequencerModel::TicksToPercent(qint64 ticks, qint64 period)
{
    if (period == 0)
        return 0;
    // Example: 33333 ticks of a 66666-tick period give 50.
    return roundToInt64(double(ticks) / double(period) * 100.0);
}

qint64 ZrCSequencerModel::PercentToTicks(qint64 percent, qint64 period)
{
    if (period == 0)
        return 0;
    // Truncated: 33 percent of 66666 ticks is 21999.78, giving 21999.
    return clampToInt64(double(period) * (double(percent) / 100.0));
}

// A table: the cells have no rows or columns below them.
int ZrCSequencerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_items.size());
}

int ZrCSequencerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_headers.size());
}

ZrCSequencerModel::Kind ZrCSequencerModel::_kind(int column) const
{
    // Columns outside the headers are Other, so they show empty and refuse edits.
    if (column < 0 || column >= _headers.size())
        return Other;
    const QString &name = _headers.at(column).name;
    // Selector columns show no value and refuse edits, like Other.
    if (name.compare(QLatin1String("SeqSelector"), Qt::CaseInsensitive) == 0)
        return Selector;
    if (isOneOf(name, TimeColumns))
        return Time;
    if (name.compare(PeriodName, Qt::CaseInsensitive) == 0)
        return Frequency;
    if (isOneOf(name, DutyColumns))
        return DutyCycle;
    return Other;
}

ZrCSequencerItem *ZrCSequencerModel::_getItem(int row) const
{
    return row >= 0 && row < _items.size() ? _items.at(row) : nullptr;
}

// Null when the row or column is out of range, or when the item holds no record under the column's
// header name, as for a feature the widget could not read for that set.
ZrCSequencerItemData *ZrCSequencerModel::_record(const QModelIndex &index) const
{
    const ZrCSequencerItem *item = _getItem(index.row());
    if (!item || index.column() < 0 || index.column() >= _headers.size())
        return nullptr;
    return item->FindData(_headers.at(index.column()).name);
}

// Duty cycles and other kinds come back unconverted, since their records already hold percent or a
// plain value.
qint64 ZrCSequencerModel::_shown(const ZrCSequencerItemData &record, Kind kind) const
{
    switch (kind) {
    case Time:
        return TicksToMicroseconds(record.value);
    case Frequency:
        return TicksToHertz(record.value);
    default:
        return record.value;
    }
}

QVariant ZrCSequencerModel::_rawValue(const ZrCSequencerItem *item,
                                      const ZrCSequencerItemData &record, Kind kind) const
{
    // What the camera would not let us read is written only once the user set it.
    if (record.source == ZrCSequencerItemData::Unreadable && !record.edited)
        return QVariant();
    // Times and the period go out as their stored ticks.
    if (kind != DutyCycle)
        return qlonglong(record.value);
    // The period is read from the same row, so an edited PWMMax changes the ticks of every duty
    // cycle in that set.
    const ZrCSequencerItemData *period = item->FindData(PeriodName);
    const bool periodEdited = period && period->edited;
    // An untouched duty cycle read from the camera goes back as the ticks it read: its
    // percentage has lost digits.
    if (record.source == ZrCSequencerItemData::Camera && !record.edited && !periodEdited)
        return qlonglong(record.cameraValue);
    // Otherwise the percent is converted against the period's current ticks; without a period
    // record this gives 0 ticks.
    return qlonglong(PercentToTicks(record.value, period ? period->value : 0));
}

QVariant ZrCSequencerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Every valid cell is centred, even on a row with no item.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    ZrCSequencerItem *item = _getItem(index.row());
    if (!item)
        return QVariant();
    const Kind kind = _kind(index.column());
    const ZrCSequencerItemData *record = _record(index);
    switch (role) {
    case SequencerMinRole:
        if (!record)
            return QVariant();
        // Time bounds are given in microseconds: the smallest whole number whose ticks still reach
        // the record's minimum, so an entry at the bound never converts below it. Other kinds give
        // the stored minimum unconverted.
        return qlonglong(kind == Time ? MinimumMicroseconds(record->min) : record->min);
    case SequencerMaxRole:
        if (!record)
            return QVariant();
        // record->max is not read here; the bound depends only on the kind.
        return qlonglong(kind == DutyCycle ? 100 : EditorMax);
    case SequencerRawValueRole:
        // An invalid QVariant means nothing to write for this cell; the widget then checks the
        // item before deciding.
        return record ? _rawValue(item, *record, kind) : QVariant();
    case SequencerItemRole:
        // Given for any column, with or without a record; the widget reads it from column 0.
        return QVariant::fromValue(item);
    case Qt::DisplayRole:
        // Column 0 shows the set number, not a record.
        if (index.column() == 0)
            return _numbers.at(index.row());
        if (!record || kind == Other || kind == Selector)
            return QVariant();
        return qlonglong(_shown(*record, kind));
    default:
        return QVariant();
    }
}

QVariant ZrCSequencerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows carry no header text.
    if (orientation == Qt::Vertical)
        return QVariant();
    const bool inside = section >= 0 && section < _headers.size();
    switch (role) {
    case Qt::DisplayRole: {
        if (!inside)
            return QVariant();
        const ZrCSequencerModelHeaderData &header = _headers.at(section);
        if (header.unit.isEmpty())
            return header.name;
        // Example: name SeqInterval with unit us shows the name and, on a second line, the unit in
        // parentheses.
        return header.name + QStringLiteral("\n (") + header.unit + QLatin1Char(')');
    }
    case Qt::ToolTipRole: {
        if (!inside)
            return QVariant();
        // Looked up by the column's name without regard to case; a name with no entry has no
        // tooltip.
        static const QList<QPair<QString, QString>> tips = {
            {"SeqInterval", "Sets the duration of the sequencer segments"},
            {"SeqSelector", "Index to the sequencer array"},
            {"SeqPulseAStart", "Begin of the integration time in the sequencer segment."},
            {"SeqPulseAStop", "End of the integration time in the sequencer segment."},
            {"SeqPulseBStart", "Begin of the PWM mask in the sequencer segment."},
            {"SeqPulseBStop", "End of the PWM mask in the sequencer segment."},
            {"PWMMax", "This feature sets the common PWM frequency."},
            {"PWMChange0", "This feature sets the Duty Cycle for PWM register."},
            {"PWMChange1", "This feature sets the Duty Cycle for PWM register."},
            {"PWMChange2", "This feature sets the Duty Cycle for PWM register."},
            {"PWMChange3", "This feature sets the Duty Cycle for PWM register."},
        };
        for (const auto &tip : tips) {
            if (tip.first.compare(_headers.at(section).name, Qt::CaseInsensitive) == 0)
                return tip.second;
        }
        return QVariant();
    }
    case SequencerFeatureNameRole:
        return inside ? QVariant(_headers.at(section).name) : QVariant();
    case SequencerMaxSetsRole:
        // Given for any section, including sections outside the headers.
        return _maxSets;
    default:
        return QVariant();
    }
}

Qt::ItemFlags ZrCSequencerModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags; // the table's root is no cell
    // The set number column can be selected but not edited.
    if (index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

bool ZrCSequencerModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Roles other than these go to the base class, which changes nothing and returns false.
    if (role != Qt::EditRole && role != SequencerMinRole && role != SequencerMaxRole)
        return QAbstractTableModel::setData(index, value, role);
    if (!index.isValid() || !_getItem(index.row()))
        return false;
    ZrCSequencerItemData *record = _record(index);
    if (!record)
        return false;
    // Bounds are stored as given, with no unit conversion.
    if (role == SequencerMaxRole) {
        record->max = value.toLongLong();
        return true;
    }
    if (role == SequencerMinRole) {
        record->min = value.toLongLong();
        return true;
    }
    const Kind kind = _kind(index.column());
    // Selector and Other columns refuse edits.
    if (kind != Time && kind != Frequency && kind != DutyCycle)
        return false;
    const qint64 entered = value.toLongLong();
    // The comparison is with the shown value, not the stored one, because conversions lose digits:
    // a record of 100 ticks shows 2 us, and entering 2 again would otherwise store 133 ticks. The
    // record also stays unedited, so an untouched duty cycle still writes back the camera's ticks.
    if (entered == _shown(*record, kind))
        return true;
    switch (kind) {
    case Time:
        record->value = MicrosecondsToTicks(entered);
        break;
    case Frequency:
        record->value = HertzToTicks(entered);
        break;
    default:
        // Duty cycles are stored in percent, as entered.
        record->value = entered;
        break;
    }
    // The mark makes _rawValue write the record even if the camera could not read it, and makes it
    // convert a duty cycle from percent rather than reuse the camera's ticks.
    record->edited = true;
    return true;
}

bool ZrCSequencerModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // row may equal the row count, which appends.
    if (parent.isValid() || row < 0 || row > _items.size() || count < 1)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int n = 0; n < count; ++n) {
        QList<ZrCSequencerItemData *> records;
        // Column 0 has no record; each other column gets a record named after its header, with a
        // maximum of 1000 and the remaining fields as ZrCSequencerItemData leaves them.
        for (int column = 1; column < _headers.size(); ++column) {
            auto *record = new ZrCSequencerItemData;
            record->name = _headers.at(column).name;
            record->max = 1000;
            records.append(record);
        }
        // Each new item goes in at the same row and pushes the ones before it down, so the last
        // one created ends up first.
        _items.insert(row, new ZrCSequencerItem(records, this));
        // Numbers are inserted in falling order for the same reason, so the new rows read row to
        // row+count-1: for row 2 and count 3 the inserts are 4, then 3, then 2, giving 2, 3, 4.
        _numbers.insert(row, row + count - 1 - n);
    }
    endInsertRows();
    // Until this call, the rows after the inserted ones still hold their old numbers.
    _renumberFrom(row + count);
    return true;
}

bool ZrCSequencerModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // Ranges that run past the last row are refused.
    if (parent.isValid() || row < 0 || count < 1 || row + count > _items.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // takeAt at the same row each time removes count consecutive items; each one is deleted, not
    // just unparented.
    for (int n = 0; n < count; ++n)
        delete _items.takeAt(row);
    _numbers.remove(row, count);
    endRemoveRows();
    // Rows that followed the removed ones move up and take their new place as their number.
    _renumberFrom(row);
    return true;
}

void ZrCSequencerModel::_renumberFrom(int row)
{
    const int rows = int(_numbers.size());
    for (int n = row; n < rows; ++n)
        _numbers[n] = n;
    // Nothing is reported when row is past the end, for example after removing the last rows.
    if (row < rows)
        emit dataChanged(index(row, 0), index(rows - 1, 0), {Qt::DisplayRole});
}
