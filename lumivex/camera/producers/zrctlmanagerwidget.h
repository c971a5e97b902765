#pragma once
// The producer manager window ("GenTL Manager"): which GenTL producers the viewer
// uses, and one additional producer search path. "OK" writes the choice into
// tl_settings.xml and asks for it to be applied when the window closes; "Reload"
// asks for the SDK to be reloaded with the search path.

#include "producers/zrcproducerfailures.h"
#include "producers/zrctlsettings.h"
#include "zrccamerainfo.h"

#include <QStandardItemModel>
#include <QWidget>

namespace Ui {
class ZrCTLManagerWidget;
}

// Top level: one row per transport-layer type (role 257: the type text); below it one
// checkable row per producer (role 257: its ZR_TL_INFO; role 258: its uniform path).
// Producers that are stored or found but not loaded follow under "Not Loaded".
class ZrCTLTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum { TLInfoRole = Qt::UserRole + 1, TLKeyRole = Qt::UserRole + 2, NotLoadedRole };

    explicit ZrCTLTreeModel(const QList<ZR_TL_INFO> &tlList, QObject *parent = nullptr);

    // A checkable row under "Not Loaded": the file name with the reason; its record holds
    // only the file name and the path.
    QStandardItem *AppendNotLoaded(const QString &fileName, const QString &path,
                                   const QString &reason);
    // A loaded producer's row moved under "Not Loaded" with the reason, keeping its record;
    // its type row goes when it has no producer left.
    QStandardItem *MoveToNotLoaded(QStandardItem *item, const QString &reason);

private slots:
    void _onItemChanged(QStandardItem *item);

private:
    void _setupModelData(const QList<ZR_TL_INFO> &tlList);
    QStandardItem *_findItemByType(const QString &type, const QList<QStandardItem *> &items);
    QStandardItem *_appendRow(const QString &text, QFont &font, Qt::ItemFlags flags,
                              QStandardItem *parent, QVariant data);
    QStandardItem *_appendProducer(const QString &text, const ZR_TL_INFO &info,
                                   QStandardItem *parent);
    QStandardItem *_appendNotLoaded(const ZR_TL_INFO &info, const QString &reason);

    QStandardItem *_notLoaded = nullptr;
};

class ZrCTLManagerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZrCTLManagerWidget(const QList<ZR_TL_INFO> &tlList, QWidget *parent = nullptr);
    ~ZrCTLManagerWidget() override;

    void UpdateOpenCamCounter(unsigned int count);
    void UpdateTLList(const QList<ZR_TL_INFO> &tlList);
    // The producers that could not be loaded or opened, named in the tree with their reason.
    void SetProducerFailures(const ZrCProducerFailureList &failures);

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
    // The stored entries in their order with the check states of their rows, then the rows
    // not stored yet (of producers not loaded, only the ticked ones); an entry whose row was
    // removed is left out.
    QList<_ZrCTLItem> _itemsToSave() const;
    void _onRemoveNotLoaded();
    // Yes to "close all the cameras" while cameras are open; true when none are open.
    bool _confirmCloseCameras();
    void _setChecked(const QString &key, bool checked);

    Ui::ZrCTLManagerWidget *ui;
    QString _searchPath;
    QList<_ZrCTLItem> _items;
    bool _reloadPending = false;
    bool _saved = false;
    QList<ZR_TL_INFO> _tlList;
    ZrCProducerFailureList _failures;
    quint16 _openCamCount = 0;
    QAction *_removeAction = nullptr;
};
