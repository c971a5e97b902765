#pragma once
// The digital I/O lines of one camera, one row per "LineSelector" entry: mode, name,
// inverter, signal source and a status light. Inverter and source are written at once;
// the lights follow "LineStatusAll", read every 100 ms.

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace Ui {
class ZrCIOConfigWidget;
}

class ZrCFeatureManager;
class ZrCIOConfigItem;
class ZrCIOConfigTableWidget;

class ZrCIOConfigWidget : public QWidget
{
    Q_OBJECT

public:
    // A top-level window of `parent`, deleted when closed.
    ZrCIOConfigWidget(ZrCFeatureManager *featureManager, const QString &cameraName,
                      QWidget *parent = nullptr);
    ~ZrCIOConfigWidget() override;

    ZrCIOConfigTableWidget *table() const;
    // In the order of the selector walk: position i is selector index i.
    const QList<ZrCIOConfigItem *> &rows() const { return _items; }

public slots:
    void onLineInvertCheckBoxToggled(bool bChecked);
    void onLineSourceComboBoxCurrentIndexChanged(int index);

private slots:
    void _onTimeOut();

private:
    void _init();
    void _addTableWidgetItem(const QString &lineName, bool invert, const QList<QString> &sources,
                             const QString &currentSource, const QString &lineMode, bool status,
                             qint64 value);
    // Selects the sender's line and writes one of its features; false when the camera
    // refused either write.
    bool _writeLineFeature(ZrCIOConfigItem *item, const char *feature, const QVariant &value);

    Ui::ZrCIOConfigWidget *ui;
    ZrCFeatureManager *_featureManager;
    void *_selector = nullptr;
    void *_statusAll = nullptr;
    QList<ZrCIOConfigItem *> _items;
    // Of each row, the value of its selector entry: the number of its bit in "LineStatusAll".
    QList<qint64> _lineValues;
    QTimer _timer;
};
