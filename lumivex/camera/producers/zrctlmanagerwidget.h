#pragma once
// The producer manager window ("GenTL Manager"): which GenTL producers the viewer
// uses, and one additional producer search path. "OK" writes the choice into
// tl_settings.xml and asks for it to be applied when the window closes; "Reload"
// asks for the SDK to be reloaded with the search path.

#include "producers/zrctlsettings.h"
#include "zrccamerainfo.h"

#include <QStandardItemModel>
#include <QWidget>

namespace Ui {
class ZrCTLManagerWidget;
}

// Top level: one row per transport-layer type (role 257: the type text); below it one
// checkable row per producer (role 257: its ZR_TL_INFO; role 258: its uniform path).
class ZrCTLTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum { TLInfoRole = Qt::UserRole + 1, TLKeyRole = Qt::UserRole + 2 };

    explicit ZrCTLTreeModel(const QList<ZR_TL_INFO> &tlList, QObject *parent = nullptr);

private slots:
    void _onItemChanged(QStandardItem *item);

private:
    void _setupModelData(const QList<ZR_TL_INFO> &tlList);
    QStandardItem *_findItemByType(const QString &type, const QList<QStandardItem *> &items);
    QStandardItem *_appendRow(const QString &text, QFont &font, Qt::ItemFlags flags,
                              QStandardItem *parent, QVariant data);
};

class ZrCTLManagerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZrCTLManagerWidget(const QList<ZR_TL_INFO> &tlList, QWidget *parent = nullptr);
    ~ZrCTLManagerWidget() override;

    void UpdateOpenCamCounter(unsigned int count);
    void UpdateTLList(const QList<ZR_TL_INFO> &tlList);

signals:
    void reload(QString tlSearchPath);
    void revertSettings();
    void applySettings();

public slots:
    void on_btnReload_clicked();
    void on_btnBrowse_clicked();
    void on_btnSaveAndExit_clicked();
    void _onTreeviewItemClicked(const QModelIndex &index);
    void _onTreeviewRestoreDefault();
    void _onTreeviewUpdate(const QList<ZR_TL_INFO> &tlList);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QModelIndex _findItemIndex(const QString &key) const;
    void _populateItemList(QList<_ZrCTLItem> &items, const QModelIndex &parent) const;
    // Yes to "close all the cameras" while cameras are open; true when none are open.
    bool _confirmCloseCameras();
    void _setChecked(const QString &key, bool checked);

    Ui::ZrCTLManagerWidget *ui;
    QString _searchPath;
    QList<_ZrCTLItem> _items;
    bool _reloadPending = false;
    bool _saved = false;
    QList<ZR_TL_INFO> _tlList;
    quint16 _openCamCount = 0;
};
