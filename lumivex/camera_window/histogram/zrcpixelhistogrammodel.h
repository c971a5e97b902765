#pragma once
// The models of the pixel-histogram window: the counts per pixel value (one column per
// band) and the statistics of each band (mean and mode).

#include <QAbstractTableModel>
#include <QMutex>
#include <QRect>

#include <vector>

class ZrCPixelHistogramModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // setData: a ZrCPixelHistogramData with the worker's counts.
    static constexpr int HistogramDataRole = Qt::UserRole + 1;
    // setHeaderData and headerData: the display pixel format.
    static constexpr int PixelFormatRole = Qt::UserRole + 2;
    // data: the area the counts were taken from.
    static constexpr int AoiRole = Qt::UserRole + 3;

    explicit ZrCPixelHistogramModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Called on the worker thread while the worker's arrays are valid: copies them.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // A new format resets the model with zeroed arrays for it.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    // Calls read(counts, bandTotals, rows, aoi) under the model's lock: counts[c] is the
    // array of count column c + 1 (empty when the format has no such band), bandTotals[c]
    // the pixels the worker counted into that band, values above the format's maximum
    // included.
    template <typename Read>
    void ReadCounts(Read read) const
    {
        QMutexLocker lock(&_lock);
        read(_counts, _bandTotals, _rows(), _aoi);
    }

private:
    // Under the lock.
    int _rows() const;
    int _columns() const;

    // Guards everything below: the worker's copy writes it, the GUI thread reads it and
    // reallocates it on a format change.
    mutable QMutex _lock;
    std::vector<qulonglong> _counts[3];
    qulonglong _bandTotals[3] = {0, 0, 0};
    quint64 _format = 0;
    QRect _aoi;
};

class ZrCPixelHistogramStatModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ZrCPixelHistogramStatModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // A new format resets the bands: one for a named grey format, red, green and blue
    // for a colour format.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    struct Band {
        QString band;
        double mean = 0.0;
        qulonglong modeCount = 0;
        quint32 modeValue = 0;
    };

    quint64 _format = 0;
    QList<Band> _bands;
};
