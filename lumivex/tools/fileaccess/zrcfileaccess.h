#pragma once
// The camera file access dialog: the files of the camera's file slots (the entries of
// "FileSelector") with their sizes and the free space, deletion, and the transfers
// between host and camera (upload, download into a folder, download under a chosen name,
// firmware upload followed by a camera reset). Transfers run as one task at a time per
// dialog on threads of the tool's own, never on Qt's global pool; the dialog shows their
// progress and refreshes its list when they end.
//
// Threads: the dialog and all its members belong to the GUI thread. A task gets its files,
// its slot and the device module's handle as arguments and reports the SDK's result code
// for each file it attempted through its own promise; it shares nothing else with the
// dialog, so that the GUI thread never waits for it: a task whose dialog has gone ends after
// its current block.

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMessageBox>
#include <QPromise>
#include <QString>
#include <QStringList>

class QAction;
class QTreeWidgetItem;
class ZrCFeatureManager;
class ZrCPendingOutcome;

namespace Ui {
class ZrCFileAccess;
}

class ZrCFileAccess : public QDialog
{
    Q_OBJECT

public:
    ZrCFileAccess(ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice,
                  const QString &name, QWidget *parent = nullptr);
    // Cancels a running task without waiting for it.
    ~ZrCFileAccess() override;

    // Size text of the footer: three significant digits and the largest fitting unit.
    static QString getFileNameSize(qint64 bytes);

    // A camera file name that names a file within a folder: not empty, no "/", not "."
    // or "..".
    static bool isBareFileName(const QString &name);

    // Waits at most `msecs` (-1: no limit) until no transfer runs, also none whose dialog
    // has gone and which ends after its block; true when none runs. The camera SDK closes
    // only after this.
    static bool waitForTransfers(int msecs);

signals:
    void deviceReset();

public slots:
    // Reads the file list, the footer and the controls from the camera; false, and a note
    // under the list in the normal mode, when the list could not be read whole.
    bool updateFiles();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_btnUpload_clicked();
    void on_btnSave_clicked();
    void on_btnFirwUpgrade_clicked();
    void on_btnDelete_clicked();
    void on_comboBox_currentIndexChanged(int index);
    void on_treeWidget_itemPressed(QTreeWidgetItem *item, int column);
    void prepareMenu(const QPoint &pos);
    void SaveFileAs();
    void finishTask();
    void progressBar_valueChanged(qint64 remaining, QString fileName, QString fileOperation);
    void setDeviceReset();

private:
    // Task bodies, run on the tool's own threads. Each attempts its files in order, adds
    // the SDK's result code of each attempted file and stops after a file once its promise
    // is cancelled; an upload also stops at its first failure.
    // A cancelled promise also ends the file in transfer after its current block.
    static void uploadFiles(QPromise<int> &promise, void *deviceModule, QList<QString> files,
                            QString selector);
    static void saveFiles(QPromise<int> &promise, void *deviceModule, QList<QString> files,
                          QString folder, QString selector);
    static void saveFileAs(QPromise<int> &promise, void *deviceModule, QString path,
                           QString fileName, QString selector);

    enum class Task { Upload, Download, Firmware };
    // Starts a task; `names` are the file names its results stand for, in order, and
    // `refused` those that failed before it started.
    void _startTask(Task kind, const QFuture<int> &future, const QStringList &names,
                    const QStringList &refused = QStringList());
    // A close while a task runs: a file transfer is cancelled, the dialog hidden and deleted
    // once the task has ended; a firmware update is never cut off: the close is refused and
    // the note says why. True when the close was taken so.
    bool _closeWhileBusy();
    bool _isFirmware() const;
    void _layoutControls();
    // Disables every command until the next refresh.
    void _setBusy();
    void _rememberFolder(const QString &folder);
    // The names of the files listed, in list order.
    QStringList _listedNames() const;
    // A message box without rich text: camera file names are shown as they are.
    QMessageBox::StandardButton _ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                     const QString &text, QMessageBox::StandardButtons buttons);

    qint64 _referenceAmount = 0;
    QString _measuredFile; // the file the reference amount belongs to
    Ui::ZrCFileAccess *ui;
    ZrCFeatureManager *const _remoteDevice;
    ZrCFeatureManager *const _deviceModule;
    // From a task's start until its outcome has been told.
    ZrCPendingOutcome *const _outcome;
    QFutureWatcher<int> _watcher;
    QFuture<int> _task;
    Task _taskKind = Task::Upload;
    QStringList _taskNames;
    QStringList _taskRefused;
    QStringList _taskListed;     // the files listed when the task started
    bool _taskListKnown = false; // that list was the task's slot's, read whole
    QString _listedSlot;         // the slot whose list the last refresh read whole; empty: none
    QString _lastDir;
    QAction *_saveAsAction = nullptr;
    bool _hasFileSelector = false;
    bool _callbackRegistered = false;
    bool _waitCursor = false;    // the firmware upload's, until its task has ended
    bool _taskPending = false;   // from a task's start until finishTask
    bool _closeWhenDone = false; // closed while its transfer was being cancelled
};
