/*
 * Holds the table as a list of doubles with its maximum and serves it as a one-column list model.
 * data shows each entry, and headerData gives the labels, a bold font, and the last row index and
 * the maximum through custom roles. setData writes one entry or inverts them all. The static
 * helpers turn doubles into saturated 32-bit integers.
 */
#include "lut/zrclutmodel.h"

#include <QFont>

#include <cmath>
#include <limits>

ZrCLUTModel::ZrCLUTModel(const QList<double> &values, double maxValue, QObject *parent)
    : QAbstractListModel(parent), values(values), maxValue(maxValue)
{}

qint32 ZrCLUTModel::truncated(double value)
{
    // NaN has no integer value, so it maps to 0.
    if (std::isnan(value))
        return 0;
    // Saturating first matters because converting an out-of-range double to qint32 is undefined
    // behaviour.
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(value);
}

qint32 ZrCLUTModel::rounded(double value) { return truncated(std::round(value)); }

int ZrCLUTModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(values.size());
}

QVariant ZrCLUTModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= values.size() || role != Qt::DisplayRole)
        return QVariant();
    return values.at(index.row());
}

QVariant ZrCLUTModel::headerData(int, Qt::Orientation orientation, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return orientation == Qt::Horizontal ? QStringLiteral("LUTIndex")
                                             : QStringLiteral("LUTValue");
    case Qt::FontRole: {
        QFont font(QStringLiteral("sans"), 10);
        font.setWeight(QFont::Bold);
        font.setItalic(false);
        return font;
    }
    case LUTMaxIndexRole:
        // An empty table gives -1.
        return qint64(values.size()) - 1;
    case LUTMaxValueRole:
        return maxValue;
    default:
        return QVariant();
    }
}

bool ZrCLUTModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::EditRole) {
        if (!index.isValid() || index.row() >= values.size())
            return false;
        // The value is stored exactly as given, neither clamped to maxValue nor rounded.
        values[index.row()] = value.toDouble();
        return true;
    }
    // Inversion ignores the index and value it is passed. Example: with maxValue 4095, an entry of
    // 100.7 becomes 4095 - 100 = 3995.
    if (role == LUTInvertRole) {
        // Fractions are dropped before and after the subtraction.
        for (double &v : values)
            v = truncated(maxValue - truncated(v));
        return true;
    }
    return false;
}
