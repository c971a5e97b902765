#pragma once
// The look-up table while the editor holds it (one double per camera entry, the
// table's maximum beside it), and one table as the LUT file stores it.

#include <QAbstractListModel>
#include <QList>
#include <QString>

typedef struct _ZrCLUTItem {
    QString name; // the "LUTSelector" entry the table belongs to
    bool enable = false;
    QList<double> values;
} ZrCLUTItem;

class ZrCLUTModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        LUTMaxIndexRole = Qt::UserRole + 1, // header: row count - 1 (qint64)
        LUTMaxValueRole,                    // header: the table's maximum (double)
        LUTInvertRole,                      // setData: inverts the whole table
    };

    ZrCLUTModel(const QList<double> &values, double maxValue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Never emits dataChanged: whoever changes values reports the rows once.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Toward zero, and half away from zero, into a signed 32-bit integer; values
    // beyond its range saturate instead of overflowing.
    static qint32 truncated(double value);
    static qint32 rounded(double value);

private:
    QList<double> values;
    double maxValue;
};
