/*
 * Two table models for the histogram window, both shaped by the pixel format set through
 * setHeaderData with PixelFormatRole. ZrCPixelHistogramModel holds one row per pixel value and one
 * count column per band. setData with HistogramDataRole copies a worker pass into its arrays under
 * a mutex, because that copy runs on the worker thread while views read on the GUI thread.
 * ZrCPixelHistogramStatModel resets on the same role into one named grey band, or red, green and
 * blue rows, whose mean and mode cells are written through EditRole. Counts that arrive for a
 * format the arrays were not sized for are truncated or padded with zeros.
 */
#include "histogram/zrcpixelhistogrammodel.h"

#include "histogram/zrcpixelextractionthread.h"
#include "zrcutil.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <numeric>

namespace {

// The name of a grey format the window shows; empty for any other.
QString greyFormatName(quint64 format)
{
    // Only these five codes get a name; any other grey format leaves the count header and the
    // statistics band list empty.
    switch (format) {
    case 0x01080001:
        return QStringLiteral("Mono8");
    case 0x010C0006:
        return QStringLiteral("Mono12Packed");
    case 0x01100003:
        return QStringLiteral("Mono10");
    case 0x01100005:
        return QStringLiteral("Mono12");
    case 0x01100007:
        return QStringLiteral("Mono16");
    default:
        return QString();
    }
}

QFont headerFont() { return QFont(QStringLiteral("sans"), 10, QFont::Bold); }

} // namespace

// --- Counts per pixel value ---

ZrCPixelHistogramModel::ZrCPixelHistogramModel(QObject *parent) : QAbstractTableModel(parent) {}

// One row per pixel value: a format whose maximum is 255 gives 256 rows, for values 0 to 255.
int ZrCPixelHistogramModel::_rows() const { return ZrCUtil::GetMaxPixelValue(_format) + 1; }

int ZrCPixelHistogramModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    QMutexLocker lock(&_lock);
    return _rows();
}

int ZrCPixelHistogramModel::_columns() const
{
    // With no format only the value column remains; grey adds one count column, colour three (R,
    // G, B).
    if (_format == 0)
        return 1;
    return ZrCUtil::IsColoredFormat(_format) ? 4 : 2;
}

int ZrCPixelHistogramModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    QMutexLocker lock(&_lock);
    return _columns();
}

QVariant ZrCPixelHistogramModel::data(const QModelIndex &index, int role) const
{
    QMutexLocker lock(&_lock);
    // Answered before the index check, so the area can be asked for with an invalid index.
    if (role == AoiRole)
        return _aoi;
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole || index.row() >= _rows())
        return QVariant();
    const int column = index.column();
    // The value column shows the row number itself, as row r stands for pixel value r.
    if (column == 0)
        return uint(index.row());
    // A band the format lacks has an empty array and reads as no value rather than 0.
    if (column > 3 || size_t(index.row()) >= _counts[column - 1].size())
        return QVariant();
    return qulonglong(_counts[column - 1][size_t(index.row())]);
}

bool ZrCPixelHistogramModel::setData(const QModelIndex &, const QVariant &value, int role)
{
    if (role != HistogramDataRole)
        return false;
    // The worker's arrays are only valid while its signal is emitted, so they are copied here and
    // not kept.
    const ZrCPixelHistogramData result = value.value<ZrCPixelHistogramData>();
    const qulonglong *const sources[3] = {result.counts0, result.counts1, result.counts2};
    int rows = 0;
    int columns = 0;
    {
        QMutexLocker lock(&_lock);
        rows = _rows();
        columns = _columns();
        // The worker's arrays may be shorter than the model's while a format change is
        // under way: only what both hold is copied, the rest reads 0.
        const size_t copied = size_t(std::clamp(result.binCount, 0, rows));
        for (int channel = 0; channel < 3; ++channel) {
            std::vector<qulonglong> &counts = _counts[channel];
            const qulonglong *source = sources[channel];
            // A mono pass has null green and blue sources, and a band missing from the format has
            // an empty array; either leaves that band unchanged.
            if (!source || counts.empty())
                continue;
            const size_t n = std::min(copied, counts.size());
            std::copy(source, source + n, counts.begin());
            std::fill(counts.begin() + ptrdiff_t(n), counts.end(), 0);
            // The total sums every worker bin, even those past the model's rows, so it can exceed
            // the sum of the column shown.
            _bandTotals[channel] = std::accumulate(source, source + result.binCount, qulonglong(0));
        }
        _aoi = result.aoi;
    }
    // Every cell of the counts the copy was made for.
    emit dataChanged(createIndex(0, 0), createIndex(rows - 1, columns - 1), {});
    return true;
}

QVariant ZrCPixelHistogramModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    QMutexLocker lock(&_lock);
    // Format 0 counts as grey without asking IsColoredFormat about it.
    const bool colour = _format != 0 && ZrCUtil::IsColoredFormat(_format);
    switch (role) {
    case PixelFormatRole:
        return qulonglong(_format);
    case Qt::FontRole:
        return headerFont();
    case Qt::DisplayRole:
        switch (section) {
        case 0:
            return QStringLiteral("Pixel Value");
        case 1: {
            if (colour)
                return QStringLiteral("R");
            const QString name = greyFormatName(_format);
            // An unnamed grey format gets no header text.
            return name.isEmpty() ? QVariant() : QVariant(name);
        }
        case 2:
            return colour ? QVariant(QStringLiteral("G")) : QVariant();
        case 3:
            return colour ? QVariant(QStringLiteral("B")) : QVariant();
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

bool ZrCPixelHistogramModel::setHeaderData(int, Qt::Orientation, const QVariant &value, int role)
{
    if (role != PixelFormatRole)
        return false;
    const quint64 format = value.toULongLong();
    {
        QMutexLocker lock(&_lock);
        // An unchanged format returns without a reset, so the counts already shown stay.
        if (format == _format)
            return true;
    }
    // The views learn the new row and column counts from the reset.
    beginResetModel();
    {
        QMutexLocker lock(&_lock);
        _format = format;
        const int rows = _rows();
        const bool colour = ZrCUtil::IsColoredFormat(format);
        for (int channel = 0; channel < 3; ++channel) {
            // A single row (maximum value 0) gets no arrays, so every count column reads empty.
            const bool exists = channel == 0 ? rows > 1 : colour && rows > 1;
            _counts[channel].assign(exists ? size_t(rows) : 0, 0);
            _bandTotals[channel] = 0;
        }
        // The area is cleared because the zeroed counts no longer belong to it.
        _aoi = QRect();
    }
    endResetModel();
    // columnCount takes the lock itself, so this must stay after the locked block; the mutex is
    // not recursive.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    return true;
}

// --- Statistics per band ---

ZrCPixelHistogramStatModel::ZrCPixelHistogramStatModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

int ZrCPixelHistogramStatModel::rowCount(const QModelIndex &parent) const
{
    // Rows follow the format, three for colour and one otherwise, while data() also checks _bands,
    // so a row without a band reads empty.
    if (parent.isValid() || _format == 0)
        return 0;
    return ZrCUtil::IsColoredFormat(_format) ? 3 : 1;
}

int ZrCPixelHistogramStatModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ZrCPixelHistogramStatModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _bands.size())
        return QVariant();
    const Band &band = _bands.at(index.row());
    const bool colour = ZrCUtil::IsColoredFormat(_format);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return band.band;
        case 1:
            return band.mean;
        case 2:
            return band.modeCount;
        case 3:
            // The mode value is shown in uppercase hex, for example 255 as "0xFF".
            return QStringLiteral("0x") + QString::number(band.modeValue, 16).toUpper();
        default:
            return QVariant();
        }
    case Qt::FontRole:
        return index.column() == 0 ? QVariant(headerFont()) : QVariant();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        if (index.column() != 0)
            return QVariant();
        // Row 0 is the grey band on black for a grey format and red for colour.
        switch (index.row()) {
        case 0:
            return QColor(colour ? Qt::red : Qt::black);
        case 1:
            return QColor(Qt::green);
        default:
            return QColor(Qt::blue);
        }
    case Qt::ForegroundRole:
        // White on the dark swatches (grey's black, blue) to keep the name readable.
        if (index.column() == 0 && ((index.row() == 0 && !colour) || index.row() == 2))
            return QColor(Qt::white);
        return QVariant();
    default:
        return QVariant();
    }
}

bool ZrCPixelHistogramStatModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only columns 1 to 3 can be edited; the band name in column 0 is set by setHeaderData alone.
    if (role != Qt::EditRole || !index.isValid() || index.row() >= _bands.size())
        return false;
    Band &band = _bands[index.row()];
    switch (index.column()) {
    case 1:
        band.mean = value.toDouble();
        break;
    case 2:
        band.modeCount = value.toULongLong();
        break;
    case 3:
        band.modeValue = value.toUInt();
        break;
    default:
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

QVariant ZrCPixelHistogramStatModel::headerData(int section, Qt::Orientation orientation,
                                                int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::FontRole)
        return headerFont();
    if (role != Qt::DisplayRole)
        return QVariant();
    // Indexed by section only after the range check below.
    static const char *const titles[] = {"Band", "Mean", "Mode (Count)", "Mode (Value)"};
    if (section < 0 || section > 3)
        return QVariant();
    return QString::fromLatin1(titles[section]);
}

bool ZrCPixelHistogramStatModel::setHeaderData(int, Qt::Orientation, const QVariant &value,
                                               int role)
{
    if (role != ZrCPixelHistogramModel::PixelFormatRole)
        return false;
    const quint64 format = value.toULongLong();
    if (format == _format)
        return true;
    beginResetModel();
    _format = format;
    _bands.clear();
    // Format 0 and unnamed grey formats leave no bands.
    if (format != 0 && ZrCUtil::IsColoredFormat(format)) {
        for (const char *name : {"Red", "Green", "Blue"})
            _bands.append(Band{QString::fromLatin1(name)});
    } else if (!greyFormatName(format).isEmpty()) {
        _bands.append(Band{greyFormatName(format)});
    }
    endResetModel();
    // An empty band list sends no header notice, since the range would be negative.
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    return true;
}
