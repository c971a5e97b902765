#pragma once
// The software-polling panel: the polling switch, the table of entries with their
// editors, adding and deleting entries, and import and export. It keeps its own
// copy of the entries and reports every change as a signal; the owner applies it.

#include "polling/zrcsoftwarepollingitem.h"

#include <QList>
#include <QWidget>

class QSortFilterProxyModel;
class ZrCSoftwarePollingModel;

namespace Ui {
class ZrCSoftwarePollingWidget;
}

class ZrCSoftwarePollingWidget : public QWidget
{
    Q_OBJECT

public:
    ZrCSoftwarePollingWidget(bool enabled, const QList<ZrCSoftwarePollingItemInfo> &list,
                             QWidget *parent = nullptr);
    ~ZrCSoftwarePollingWidget() override;

    // Shows `list` in place of the current entries.
    void ResetList(const QList<ZrCSoftwarePollingItemInfo> &list);

signals:
    void entryAdded(ZrCSoftwarePollingItemInfo info);
    void entryRemoved(QString name);
    void entryUpdated(ZrCSoftwarePollingItemInfo newInfo);
    void enable(bool bEnable);
    void importActionTriggered(bool checked);
    void exportActionTriggered(bool checked);

private slots:
    void on_btnAdd_clicked();
    void on_btnDelete_clicked();
    void on_groupBox_toggled(bool checked);
    void on_tableView_clicked(const QModelIndex &index);

private:
    void _setModel(ZrCSoftwarePollingModel *model);

    Ui::ZrCSoftwarePollingWidget *ui;
    QSortFilterProxyModel *_proxy;
    ZrCSoftwarePollingModel *_model = nullptr;
};
