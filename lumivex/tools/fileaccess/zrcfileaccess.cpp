/*
 * A dialog that lists the files in a camera's selected file slot, deletes them, and runs uploads,
 * downloads and firmware updates on threads of a dedicated pool. Each transfer is a TransferTask
 * whose promise yields one result per attempted file. _startTask stores the future, locks the
 * commands and snapshots the listed names. The future watcher then calls finishTask, which unlocks
 * the commands through updateFiles and builds any failure message from the results. Progress
 * arrives through the feature manager's updateTransferProcess signal. Each start replaces _task,
 * _taskNames and the snapshot, so the dialog tracks one task at a time.
 */
#include "fileaccess/zrcfileaccess.h"

#include "ui_zrcfileaccess.h"

#include "zrcfeaturemanager.h"
#include "zrcfiledialog.h"
#include "zrchandover.h"
#include "zrcpendingoutcome.h"
#include "zrcsettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QRunnable>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QThreadPool>

#include <functional>
#include <limits>

namespace {

// The slot name that switches the dialog into firmware mode; it is also the slot that a firmware
// upload targets.
const QString Firmware = QStringLiteral("Firmware");
const QString DirectoryGroup = QStringLiteral("Directory");
// Settings group and key under which the last used folder persists between dialogs.
const QString FolderKey = QStringLiteral("fileAccessFileDir");

// The transfers' own threads, never Qt's global pool: Qt's painting waits for threads of
// that pool, which a transfer would hold for its whole length. A thread for every task,
// so that no camera's transfer waits behind another's. It lives to the end of the
// process, so that a task outlives its dialog.
QThreadPool &transferPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::numeric_limits<int>::max());
        return made;
    }();
    return *pool;
}

// A transfer task, made on the GUI thread and run once on a thread of the transfer pool,
// which takes it from Qt's queue: the sanitizer does not see that hand-over, so what the
// task holds is released once it is made and acquired before the task reads it.
class TransferTask : public QRunnable
{
public:
    using Body = std::function<void(QPromise<int> &)>;

    // The future is taken and the promise started on the GUI thread before the pool can run the
    // task, so the caller always receives a running future it can watch and cancel.
    static QFuture<int> start(Body body)
    {
        auto *task = new TransferTask(std::move(body));
        QFuture<int> future = task->_promise.future();
        task->_promise.start();
        // Released after the promise is started and before the pool sees the task, so all of this
        // set-up lies before the hand-over.
        ZrCHandOver::Release(task);
        transferPool().start(task); // the pool deletes it after run()
        return future;
    }

    void run() override
    {
        ZrCHandOver::Acquire(this);
        // finish() follows the body however many results it added, so the watcher's finished
        // signal comes once per task, even when the body returns early on cancel or failure.
        _body(_promise);
        _promise.finish();
    }

private:
    explicit TransferTask(Body body) : _body(std::move(body)) {}

    const Body _body;
    QPromise<int> _promise;
};

// Whether the camera listed a file of an upload's name when the upload began; unknown
// where its list could not be read whole, which tells nothing of the camera's files.
enum class Older { Absent, Listed, Unknown };

// What the box of a failed upload says of the camera's file of that name, from the SDK's
// answer alone: refused as too large or failed before the camera's file was opened (the
// older file as it was), failed after it and deleted (the older file gone too, as the
// open emptied it), or a part that could not be deleted. `image`: a firmware image.
QString failedUploadText(int result, Older older, bool image)
{
    const QString it = image ? QStringLiteral("the image") : QStringLiteral("it");
    const QString file = image ? QStringLiteral("image") : QStringLiteral("file");
    // A part left behind takes precedence: its message says nothing about an older file.
    if (result == ZR_ERR_FILE_PART_LEFT)
        return QStringLiteral("A part of %1 may be left on the camera under that name: it could "
                              "not be deleted.")
            .arg(it);
    // Deleted and aborted uploads share the gone wording, because the open that began them had
    // already emptied any older file of that name.
    const bool gone = result == ZR_ERR_FILE_DELETED || result == ZR_ERR_ABORT;
    QString text;
    if (gone) {
        text = QStringLiteral("Nothing of %1 was kept on the camera").arg(it);
    } else if (result == ZR_ERR_FILE_TOO_LARGE) {
        text = QStringLiteral("%1 does not fit in the camera's free space: nothing of it was "
                              "written")
                   .arg(image ? QStringLiteral("The image") : QStringLiteral("It"));
    } else {
        text = QStringLiteral("Nothing of %1 was written").arg(it);
    }
    // Listed and Absent give certain wording; Unknown falls through to the hedged wording below.
    // For example, ZR_ERR_FILE_TOO_LARGE with Listed gives "It does not fit in the camera's free
    // space: nothing of it was written, and the older file of that name is as it was."
    switch (older) {
    case Older::Absent:
        return text + QLatin1Char('.');
    case Older::Listed:
        return text
            + (gone ? QStringLiteral(", and the older %1 of that name is gone too: an upload "
                                     "empties it as it begins.")
                    : QStringLiteral(", and the older %1 of that name is as it was."))
                  .arg(file);
    case Older::Unknown:
        break;
    }
    return text
        + (gone ? QStringLiteral(", and an older %1 of that name, if there was one, is gone too: "
                                 "an upload empties it as it begins.")
                : QStringLiteral(", and an older %1 of that name, if there is one, is as it was."))
              .arg(file);
}

} // namespace

// Waits for every transfer in the shared pool, not only this dialog's. Returns false if msecs
// elapse first.
bool ZrCFileAccess::waitForTransfers(int msecs) { return transferPool().waitForDone(msecs); }

ZrCFileAccess::ZrCFileAccess(ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice,
                             const QString &name, QWidget *parent)
    : QDialog(parent), ui(new Ui::ZrCFileAccess), _remoteDevice(remoteDevice),
      _deviceModule(deviceModule), _outcome(new ZrCPendingOutcome(this))
{
    ui->setupUi(this);
    ui->treeWidget->hide();
    ui->treeWidget->setSelectionMode(QAbstractItemView::MultiSelection);
    ui->fileAccessProgressBar->setRange(0, 100);
    ui->fileAccessProgressBar->setValue(0);
    _saveAsAction = new QAction(QIcon(QStringLiteral(":/res/icon/save.png")),
                                QStringLiteral("&Save As..."), this);
    _saveAsAction->setStatusTip(QStringLiteral("Save As"));
    connect(_saveAsAction, &QAction::triggered, this, &ZrCFileAccess::SaveFileAs);

    // Without the FileSelector feature the constructor returns early. No callback is then
    // registered and no signal connected, so the destructor skips the unregistering.
    void *selector = _remoteDevice->FindByName("FileSelector");
    _hasFileSelector = selector != nullptr;
    if (!_hasFileSelector) {
        // No file of this camera can be addressed: no command may start a transfer.
        for (QWidget *command : {ui->btnUpload, ui->btnFirwUpgrade, ui->btnDelete, ui->btnSave})
            command->setEnabled(false);
        return;
    }

    // The slots, opened on the camera's current one.
    QVariant current;
    _remoteDevice->GetValue(selector, current, true, true);
    QStringList entries;
    int currentIndex = 0;
    QString entry;
    long long value = 0;
    // Enumerates entries until EnumSubFeatures fails, keeping the index whose value equals the
    // camera's current one. With no match, the first entry stays selected.
    for (int i = 0; _remoteDevice->EnumSubFeatures(selector, i, entry, value); ++i) {
        if (current.isValid() && value == current.toLongLong())
            currentIndex = i;
        entries << entry;
    }
    {
        // Signals are blocked so that filling the combo box does not run
        // on_comboBox_currentIndexChanged, and a listing, before the dialog is set up.
        const QSignalBlocker blocker(ui->comboBox);
        ui->comboBox->addItems(entries);
        ui->comboBox->setCurrentIndex(currentIndex);
    }
    // Writes the chosen slot back, so the camera matches the combo box even when no entry matched
    // the current value.
    if (!entries.isEmpty())
        _remoteDevice->SetValueEnum("FileSelector",
                                    ui->comboBox->currentText().toUtf8().constData(), true);
    _layoutControls();

    setWindowTitle(QStringLiteral("File Access Control (") + name + QStringLiteral(")"));
    // Remembered so that the destructor unregisters only a callback that was actually registered.
    _callbackRegistered = _deviceModule->RegisterZrCB() == ZR_ERR_SUCCESS;

    // One watcher serves every task; each _startTask rebinds it to the new future.
    connect(&_watcher, &QFutureWatcher<int>::finished, this, &ZrCFileAccess::finishTask);
    connect(_deviceModule, &ZrCFeatureManager::updateTransferProcess, this,
            &ZrCFileAccess::progressBar_valueChanged);
    connect(this, &ZrCFileAccess::deviceReset, this, &ZrCFileAccess::setDeviceReset);

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Closing deletes the dialog, which is why a close during a transfer hides the window and
    // leaves deletion to finishTask.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->treeWidget->setDragEnabled(false);
    ui->treeWidget->setDragDropMode(QAbstractItemView::NoDragDrop);

    _lastDir = ZrCSettings::getInstance().Get(DirectoryGroup, FolderKey, QString()).toString();

    ui->treeWidget->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    ui->treeWidget->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    ui->treeWidget->setExpandsOnDoubleClick(false);
    ui->treeWidget->header()->setMinimumSectionSize(100);
    ui->treeWidget->header()->setStretchLastSection(true);
    ui->treeWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui->treeWidget->hide();
    ui->treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->treeWidget, &QWidget::customContextMenuRequested, this,
            &ZrCFileAccess::prepareMenu);

    // First listing. It also enables the commands and shows the tree only when the camera reports
    // files.
    updateFiles();
}

ZrCFileAccess::~ZrCFileAccess()
{
    if (_callbackRegistered)
        _deviceModule->UnregisterZrCB();
    // Disconnected first, so finishTask cannot run on a dialog that is being destroyed.
    _watcher.disconnect(this);
    // Not waited for: the task ends after the block in transfer, and it reaches the camera
    // through the module handle alone, which fails safely once the camera has closed.
    // Nothing it reports reaches the dialog.
    _task.cancel();
    // The firmware wait cursor is application-wide, so it must be restored here if the dialog goes
    // before finishTask does.
    if (_waitCursor)
        QApplication::restoreOverrideCursor();
    disconnect(_deviceModule, nullptr, this, nullptr);
    disconnect(this, &ZrCFileAccess::deviceReset, this, &ZrCFileAccess::setDeviceReset);
    delete ui;
}

// Picks the largest unit whose threshold the size reaches and prints three significant digits. For
// example, 1536 gives "1.5 KB", 5000000 gives "4.77 MB", 512 gives "512 Bytes", and 0 or less
// gives "0 Bytes".
QString ZrCFileAccess::getFileNameSize(qint64 bytes)
{
    double value = double(bytes);
    const char *unit = " KB";
    if (bytes >= 1073741824) {
        value /= 1073741824.0;
        unit = " GB";
    } else if (bytes >= 1048576) {
        value /= 1048576.0;
        unit = " MB";
    } else if (bytes < 1024) {
        if (bytes < 1)
            return QStringLiteral("0 Bytes");
        unit = " Bytes";
    } else {
        value /= 1024.0;
    }
    return QString::asprintf("%.3g", value) + QLatin1String(unit);
}

bool ZrCFileAccess::isBareFileName(const QString &name)
{
    // Rejects empty names, any '/', an embedded NUL, "." and "..". For example, "a.txt" passes,
    // while "sub/a.txt" and ".." do not.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

// Returns whether a close must be held back. A running firmware update keeps the window open with
// a note; any other running task is cancelled instead.
bool ZrCFileAccess::_closeWhileBusy()
{
    if (!_taskPending)
        return false;
    if (_taskKind == Task::Firmware) {
        ui->label_6->setText(QStringLiteral("The firmware update is still running: this window "
                                            "can be closed once it has ended."));
        ui->label_6->show();
        return true;
    }
    // Cancelling only asks the body to stop. The window is hidden now, and finishTask deletes it
    // once the future ends.
    _task.cancel();
    _closeWhenDone = true;
    hide();
    return true;
}

void ZrCFileAccess::closeEvent(QCloseEvent *event)
{
    // The close button and Escape (through reject) both pass this check, so neither destroys the
    // dialog under a running task.
    if (_closeWhileBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ZrCFileAccess::reject()
{
    if (!_closeWhileBusy())
        QDialog::reject();
}

void ZrCFileAccess::showEvent(QShowEvent *event)
{
    // Shown again before its cancelled transfer has ended: it stays.
    _closeWhenDone = false;
    QDialog::showEvent(event);
}

bool ZrCFileAccess::_isFirmware() const { return ui->comboBox->currentText() == Firmware; }

// The firmware slot shows only the firmware command. Other slots show the upload command and the
// tree's header and re-enable delete and save, whose visibility updateFiles sets from the file
// count.
void ZrCFileAccess::_layoutControls()
{
    const bool firmware = _isFirmware();
    ui->btnFirwUpgrade->setVisible(firmware);
    ui->btnUpload->setVisible(!firmware);
    ui->label->setVisible(!firmware);
    ui->treeWidget_2->setVisible(!firmware);
    if (firmware) {
        ui->btnDelete->hide();
        ui->btnSave->hide();
        ui->treeWidget->hide();
    } else {
        ui->btnDelete->setEnabled(true);
        ui->btnSave->setEnabled(true);
    }
}

// Disables every command that could start another task or switch slots. updateFiles enables them
// again, except delete and save, which only _layoutControls enables, and only outside the firmware
// slot.
void ZrCFileAccess::_setBusy()
{
    const QList<QWidget *> commands{ui->btnSave, ui->btnDelete, ui->btnUpload, ui->comboBox,
                                    ui->btnFirwUpgrade};
    for (QWidget *command : commands)
        command->setEnabled(false);
    _saveAsAction->setEnabled(false);
}

// Rebuilds the list from the camera: reads the count, then selects each index and reads its name
// and size. Returns whether the whole list was read. On success, _listedSlot records the slot the
// list came from, which _startTask compares against the current slot.
bool ZrCFileAccess::updateFiles()
{
    ui->label_6->hide();
    ui->fileAccessProgressBar->hide();
    ui->label_3->hide();
    ui->treeWidget_2->setHeaderLabels({QString(), QString()});
    ui->treeWidget->clear();
    // Without a selector, the commands stay disabled as the constructor left them.
    if (!_hasFileSelector)
        return false;
    ui->btnUpload->setEnabled(true);
    ui->comboBox->setEnabled(true);
    ui->btnFirwUpgrade->setEnabled(true);
    _saveAsAction->setEnabled(true);

    void *fileSize = _remoteDevice->FindByName("FileSize");
    void *fileIndex = _remoteDevice->FindByName("FilenameIndex");
    void *fileName = _remoteDevice->FindByName("Filename");
    void *fileCount = _remoteDevice->FindByName("FilenameCount");
    void *freeSize = _remoteDevice->FindByName("FilesystemFreeSize");

    QVariant value;
    qint64 count = 0;
    // A failed count read leaves count at 0 and read false, so an empty list is shown together
    // with the note below.
    bool read = _remoteDevice->GetValue(fileCount, value, true, true) && value.isValid();
    if (read)
        count = value.toLongLong();
    for (qint64 i = 0; i < count; ++i) {
        // An index the camera refuses lists no file: it would show the previous one again.
        if (!_remoteDevice->SetValue(fileIndex, QVariant(i), false)) {
            read = false;
            break;
        }
        QVariant name, size;
        // read is tested last so that both reads are still attempted after an earlier failure. A
        // single failed file marks the whole list unread, and its row is still added with whatever
        // was read.
        read = _remoteDevice->GetValue(fileName, name, false, false)
            && _remoteDevice->GetValue(fileSize, size, false, false) && read;
        auto *row = new QTreeWidgetItem(
            ui->treeWidget,
            {name.toString(),
             QString::number(double(size.toLongLong()) / 1024.0, 'f', 2) + QStringLiteral(" KB")});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }

    // The tree, its header and delete and save are shown only when the camera reports at least one
    // file.
    const bool listed = count != 0;
    ui->treeWidget->setVisible(listed);
    ui->treeWidget_2->setVisible(listed);
    ui->btnDelete->setVisible(listed);
    ui->btnSave->setVisible(listed);

    QVariant free;
    _remoteDevice->GetValue(freeSize, free, true, true);
    // An unread free size is an invalid QVariant, which converts to 0 and shows as "0 Bytes".
    const qint64 freeBytes = qint64(free.toULongLong());
    ui->treeWidget_2->setHeaderLabels(
        {QString::number(count)
             + (count == 1 ? QStringLiteral(" element") : QStringLiteral(" elements")),
         QStringLiteral("Filesystem Free Size (") + getFileNameSize(freeBytes)
             + QStringLiteral(" )")});

    // Runs after the visibility above, so the firmware slot hides the tree and delete and save
    // again.
    _layoutControls();
    ui->treeWidget->resizeColumnToContents(0);
    // An empty _listedSlot tells _startTask that this list cannot say whether an older file
    // existed.
    _listedSlot = read ? ui->comboBox->currentText() : QString();
    if (!read && !_isFirmware()) {
        // A list not read is not an empty one: the note says so until the next refresh.
        ui->label_6->setText(QStringLiteral("The camera's file list could not be read: the "
                                            "list above may not show what the camera holds."));
        ui->label_6->show();
    }
    return read;
}

void ZrCFileAccess::on_comboBox_currentIndexChanged(int index)
{
    Q_UNUSED(index);
    // The camera is switched by the entry's text, not by the index. Only non-firmware slots are
    // listed, since the firmware slot hides the tree.
    _remoteDevice->SetValueEnum("FileSelector", ui->comboBox->currentText().toUtf8().constData(),
                                true);
    _layoutControls();
    if (!_isFirmware())
        updateFiles();
}

void ZrCFileAccess::on_treeWidget_itemPressed(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(item);
    Q_UNUSED(column);
}

void ZrCFileAccess::prepareMenu(const QPoint &pos)
{
    QTreeWidgetItem *row = ui->treeWidget->itemAt(pos);
    if (!row)
        return; // no file to save
    // Selects only the clicked row and stores its name in the action's data, where SaveFileAs
    // reads it.
    ui->treeWidget->clearSelection();
    row->setSelected(true);
    _saveAsAction->setData(row->text(0));
    QMenu menu(this);
    menu.addAction(_saveAsAction);
    menu.exec(ui->treeWidget->viewport()->mapToGlobal(pos));
}

QMessageBox::StandardButton ZrCFileAccess::_ask(QWidget *parent, QMessageBox::Icon icon,
                                                const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // Plain text keeps file names that contain markup from being rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

void ZrCFileAccess::on_btnDelete_clicked()
{
    ui->btnDelete->setFocus();
    const QList<QTreeWidgetItem *> selected = ui->treeWidget->selectedItems();
    // Commands are disabled before the question; every path out ends in updateFiles, which enables
    // them again.
    _setBusy();
    if (!selected.isEmpty()) {
        const QString question = selected.size() == 1
            ? QStringLiteral("Are you sure you want to delete this file ?\n")
            : QStringLiteral("Are you sure you want to delete the selected files ?\n");
        if (_ask(nullptr, QMessageBox::Warning, QStringLiteral("Delete Files"), question,
                 QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes) {
            updateFiles();
            return;
        }
        const QByteArray slot = ui->comboBox->currentText().toUtf8();
        // Deletes run synchronously on the GUI thread, one per selected name, and their results
        // are not checked; the refreshed list shows what remains.
        for (QTreeWidgetItem *row : selected)
            _deviceModule->DeleteDeviceFile(row->text(0).toUtf8().constData(), slot.constData());
    }
    updateFiles();
}

// ---------------------------------------------------------------- transfers ----

void ZrCFileAccess::_rememberFolder(const QString &folder)
{
    if (folder == _lastDir)
        return;
    ZrCSettings::getInstance().Set(DirectoryGroup, FolderKey, folder);
    _lastDir = folder;
}

// Records what finishTask needs to read the results: the names in the order the body processes
// them, the names refused before starting, and a snapshot of the listed names taken before the
// transfer changes the camera.
void ZrCFileAccess::_startTask(Task kind, const QFuture<int> &future, const QStringList &names,
                               const QStringList &refused)
{
    _task = future;
    _taskKind = kind;
    _taskPending = true;
    _outcome->begin();
    _closeWhenDone = false;
    _taskNames = names;
    _taskRefused = refused;
    _taskListed = _listedNames();
    // The snapshot counts only if the last listing was read whole and for the slot now selected;
    // otherwise finishTask treats older files as unknown.
    _taskListKnown = !_listedSlot.isEmpty() && _listedSlot == ui->comboBox->currentText();
    // A zero reference makes the next progress report start a new percentage.
    _referenceAmount = 0;
    _measuredFile.clear();
    _setBusy();
    // Set last, after every field finishTask reads has been filled.
    _watcher.setFuture(_task);
}

void ZrCFileAccess::on_btnUpload_clicked()
{
    ui->fileAccessProgressBar->hide();
    const QStringList files =
        QFileDialog::getOpenFileNames(nullptr, QStringLiteral("Upload Files"), _lastDir);
    if (files.isEmpty())
        return;
    QStringList names;
    // Bare names match the camera-side names that uploadFiles uses, so finishTask can compare them
    // with the listed ones.
    for (const QString &file : files)
        names << QFileInfo(file).fileName();
    _startTask(Task::Upload,
               TransferTask::start([module = _deviceModule->getModule(), files,
                                    slot = ui->comboBox->currentText()](QPromise<int> &promise) {
                   uploadFiles(promise, module, files, slot);
               }),
               names);
    _rememberFolder(QFileInfo(files.first()).absolutePath());
}

void ZrCFileAccess::on_btnSave_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Save Files"),
                                                             _lastDir, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    QStringList selected;
    for (QTreeWidgetItem *row : ui->treeWidget->selectedItems())
        selected << row->text(0);

    // Only a bare file name stays inside the folder; any other is not transferred.
    QStringList names, refused;
    for (const QString &name : selected)
        (isBareFileName(name) ? names : refused) << name;
    auto target = [&folder](const QString &name) { return folder + QLatin1Char('/') + name; };
    QStringList conflicts, download;
    for (const QString &name : names)
        (QFileInfo::exists(target(name)) ? conflicts : download) << name;

    const QString title = QStringLiteral("Replace or Skip Files ");
    // A single conflict is asked about on its own. Several conflicts first get one question: Yes
    // downloads every name, No to All asks for each file, and Cancel keeps only the downloads
    // without a conflict.
    bool askEach = conflicts.size() == 1;
    if (conflicts.size() > 1) {
        const QMessageBox::StandardButton answer =
            _ask(nullptr, QMessageBox::Warning, title,
                 QStringLiteral("Destination has ") + QString::number(conflicts.size())
                     + QStringLiteral(" files with the same names\nReplace all files in the "
                                      "destination\n"),
                 QMessageBox::Yes | QMessageBox::NoToAll | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes)
            download = names;
        askEach = answer == QMessageBox::NoToAll;
    }
    if (askEach) {
        for (const QString &name : conflicts) {
            const QMessageBox::StandardButton answer = _ask(
                nullptr, QMessageBox::Warning, title,
                QStringLiteral("Replace the file ") + name + QStringLiteral(" in the destination"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Yes adds the name and No skips it. Cancel, or closing the box, stops asking and
            // keeps the choices made so far.
            if (answer == QMessageBox::Yes)
                download << name;
            else if (answer != QMessageBox::No)
                break;
        }
    }

    if (!download.isEmpty()) {
        _startTask(
            Task::Download,
            TransferTask::start([module = _deviceModule->getModule(), download, folder,
                                 slot = ui->comboBox->currentText()](QPromise<int> &promise) {
                saveFiles(promise, module, download, folder, slot);
            }),
            download, refused);
    } else if (!refused.isEmpty()) {
        _ask(this, QMessageBox::Warning, QStringLiteral("File Access"),
             QStringLiteral("Download failed:\n") + refused.join(QLatin1Char('\n')),
             QMessageBox::Ok);
    }
    _rememberFolder(QFileInfo(folder).absolutePath());
}

void ZrCFileAccess::SaveFileAs()
{
    // The name comes from the row chosen in prepareMenu; with no stored name, nothing happens.
    const QString fileName = _saveAsAction->data().toString();
    if (fileName.isEmpty())
        return;
    const QString path = ZrCFileDialog::getSaveFileName(nullptr, QStringLiteral("Download File As"),
                                                        _lastDir, QStringLiteral("*"));
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    ZrCSettings &settings = ZrCSettings::getInstance();
    if (folder != settings.Get(DirectoryGroup, FolderKey, QString()).toString())
        settings.Set(DirectoryGroup, FolderKey, folder);
    _startTask(Task::Download,
               TransferTask::start([module = _deviceModule->getModule(), path, fileName,
                                    slot = ui->comboBox->currentText()](QPromise<int> &promise) {
                   saveFileAs(promise, module, path, fileName, slot);
               }),
               {fileName});
}

void ZrCFileAccess::on_btnFirwUpgrade_clicked()
{
    ui->fileAccessProgressBar->hide();
    const QString file = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Firmware Upgrade"),
                                                      _lastDir, QStringLiteral("ge3 (*.ge3)"));
    if (file.isEmpty())
        return;
    ui->label_6->setText(QStringLiteral("firmware update might take several seconds"));
    ui->label_6->show();
    ui->label->hide();
    // The wait cursor is set only here. _waitCursor lets finishTask or the destructor restore it
    // exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    _waitCursor = true;
    _startTask(
        Task::Firmware,
        TransferTask::start([module = _deviceModule->getModule(), file](QPromise<int> &promise) {
            // Uploaded into the slot named by the Firmware constant, whatever slot is current.
            uploadFiles(promise, module, {file}, Firmware);
        }),
        {QFileInfo(file).fileName()});
    _rememberFolder(QFileInfo(file).absolutePath());
}

// Runs on a pool thread and adds one result per attempted file. It stops at the first failure or
// on cancel, so only the last result can be a failure.
void ZrCFileAccess::uploadFiles(QPromise<int> &promise, void *deviceModule, QList<QString> files,
                                QString selector)
{
    const QByteArray slot = selector.toUtf8();
    // The predicate lets a transfer stop part-way through a file once the future is cancelled.
    const ZrCFeatureManager::TransferCancelled cancelled = [&promise] {
        return promise.isCanceled();
    };
    for (const QString &file : files) {
        if (promise.isCanceled())
            return;
        long long counter = 0;
        const ZR_RESULT result = ZrCFeatureManager::UploadLocalFile(
            deviceModule, QFileInfo(file).fileName().toUtf8().constData(),
            QFile::encodeName(file).constData(), slot.constData(), &counter, cancelled);
        promise.addResult(result);
        if (result != ZR_ERR_SUCCESS)
            return;
    }
}

// Unlike uploads, a failed download does not stop the loop: results hold one entry per name unless
// the task is cancelled.
void ZrCFileAccess::saveFiles(QPromise<int> &promise, void *deviceModule, QList<QString> files,
                              QString folder, QString selector)
{
    const QByteArray slot = selector.toUtf8();
    const ZrCFeatureManager::TransferCancelled cancelled = [&promise] {
        return promise.isCanceled();
    };
    for (const QString &name : files) {
        if (promise.isCanceled())
            return;
        long long counter = 0;
        promise.addResult(ZrCFeatureManager::SaveDeviceFile(
            deviceModule, QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
            name.toUtf8().constData(), slot.constData(), &counter, cancelled));
    }
}

void ZrCFileAccess::saveFileAs(QPromise<int> &promise, void *deviceModule, QString path,
                               QString fileName, QString selector)
{
    if (promise.isCanceled())
        return;
    long long counter = 0;
    promise.addResult(ZrCFeatureManager::SaveDeviceFile(
        deviceModule, QFile::encodeName(path).constData(), fileName.toUtf8().constData(),
        selector.toUtf8().constData(), &counter, [&promise] { return promise.isCanceled(); }));
    if (!promise.isCanceled())
        qDebug().noquote() << " saveAS " << fileName;
}

void ZrCFileAccess::finishTask()
{
    // Told once its box has been answered: a camera window holding back its camera's loss
    // says it after that box.
    const auto told = qScopeGuard([this] { _outcome->end(); });
    // Cleared first, so a close from this point on takes the normal path.
    _taskPending = false;
    if (_waitCursor) {
        QApplication::restoreOverrideCursor();
        _waitCursor = false;
    }
    // A window closed during the transfer is deleted with no reports; the scope guard still ends
    // the outcome.
    if (_closeWhenDone) {
        deleteLater();
        return;
    }
    // One result per attempted file; a file not attempted counts for neither side.
    const QList<int> results = _task.results();
    QStringList failed = _taskRefused;
    for (int i = 0; i < results.size() && i < _taskNames.size(); ++i)
        if (results.at(i) != ZR_ERR_SUCCESS)
            failed << _taskNames.at(i);
    // For example, three uploads with results [ok, fail] give failed = [second name] and allDone
    // false, because one name has no result.
    const bool allDone = results.size() == _taskNames.size() && failed.isEmpty();

    if (_taskKind == Task::Firmware && allDone) {
        QMessageBox::information(this, QStringLiteral("Firmware Update"),
                                 QStringLiteral("<p align='center'>Firmware Update successful!<br>"
                                                "The camera will be reset to take effect</p>"),
                                 QMessageBox::Ok);
        // The reset goes through the signal, which setDeviceReset turns into a write of
        // DeviceReset.
        emit deviceReset();
        updateFiles();
        return;
    }
    updateFiles();
    // What is said of a file comes from the SDK's answer; the list that the upload began
    // with tells only whether the camera held an older file of that name.
    const QString name = _taskNames.value(results.size() - 1);
    const Older older = !_taskListKnown ? Older::Unknown
        : _taskListed.contains(name)    ? Older::Listed
                                        : Older::Absent;
    if (_taskKind == Task::Firmware) {
        QMessageBox::information(
            this, QStringLiteral("Firmware Update"),
            QStringLiteral("<p align='center'>Error occurs during firmware update<br>")
                + (results.isEmpty() ? QString() : failedUploadText(results.first(), older, true)),
            QMessageBox::Ok);
    } else if (!failed.isEmpty() && !_task.isCanceled()) {
        QString text;
        if (_taskKind == Task::Upload) {
            // An upload stops at its first failure, the last result.
            text = QStringLiteral("Upload failed: ") + name + QLatin1Char('\n')
                + failedUploadText(results.constLast(), older, false);
            // For example, names [a, b, c] with results [ok, fail] report b as failed, a as
            // uploaded before it, and c as not tried.
            const QStringList written = _taskNames.mid(0, results.size() - 1);
            const QStringList untried = _taskNames.mid(results.size());
            if (!written.isEmpty())
                text +=
                    QStringLiteral("\nUploaded before it: ") + written.join(QStringLiteral(", "));
            if (!untried.isEmpty())
                text += QStringLiteral("\nNot tried: ") + untried.join(QStringLiteral(", "));
        } else {
            text = QStringLiteral("Download failed:\n") + failed.join(QLatin1Char('\n'));
        }
        _ask(this, QMessageBox::Warning, QStringLiteral("File Access"), text, QMessageBox::Ok);
    }
}

QStringList ZrCFileAccess::_listedNames() const
{
    // Read from the tree, so the names reflect the last updateFiles, not the camera at this
    // moment.
    QStringList names;
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i)
        names << ui->treeWidget->topLevelItem(i)->text(0);
    return names;
}

void ZrCFileAccess::progressBar_valueChanged(qint64 remaining, QString fileName,
                                             QString fileOperation)
{
    ui->fileAccessProgressBar->show();
    ui->label_3->show();
    // The percentage is measured against the first remaining amount reported for a file; a new
    // name or a zero reference starts again from 0. For example, a first report of 1000 remaining
    // followed by 250 gives (1000 − 250) · 100 / 1000 = 75%.
    if (_referenceAmount == 0 || fileName != _measuredFile) {
        ui->label_3->setText(fileOperation + QStringLiteral(": ") + fileName);
        _referenceAmount = remaining;
        _measuredFile = fileName;
        ui->fileAccessProgressBar->setValue(0);
        return;
    }
    const qint64 percent = (_referenceAmount - remaining) * 100 / _referenceAmount;
    ui->fileAccessProgressBar->setValue(int(std::min<qint64>(percent, 100)));
    // Reaching 100% clears the reference, so the next report, even for the same file, starts a new
    // measurement.
    if (percent >= 100)
        _referenceAmount = 0;
}

// Runs on deviceReset, which finishTask emits after a successful firmware update.
void ZrCFileAccess::setDeviceReset() { _remoteDevice->SetValue("DeviceReset", QVariant(1), false); }
