// The camera file access dialog against the simulated GigE Vision camera: the file list
// and its footer, the slot switch, deletion, uploads, downloads with their questions,
// firmware upload with the camera reset, failures injected into the camera's file
// operations, and closing the dialog while a transfer or a firmware update runs.

#include "dialoganswerer.h"
#include "fileaccess/zrcfileaccess.h"
#include "globalpoolofone.h"
#include "testsupport.h"
#include "viewercamera.h"
#include "zrccamera.h"
#include "zrccameramanager.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeWidget>

#include <memory>

using TestSupport::DialogAnswerer;
using TestSupport::GlobalPoolOfOne;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Identifier of the simulated camera that init opens. The dialog is built with it as well, so its
// window title reads "File Access Control (SIM-GEV-0001)".
const char *const CameraId = "SIM-GEV-0001";
// GenTL's GC_ERR_IO.
constexpr int32_t IoError = -1010;
// Expected text of the box after a successful update, as answerBoxNoting records it: the box's
// window title, then ": ", then its text. The whole string is compared at once.
const QString SuccessText =
    QStringLiteral("Firmware Update: <p align='center'>Firmware Update successful!<br>"
                   "The camera will be reset to take effect</p>");
// Start of the text of the box after a failed update. firmwareFailure appends the row's own
// sentence about what became of the image.
const QString ErrorText =
    QStringLiteral("Firmware Update: <p align='center'>Error occurs during firmware update<br>");

// Builds deterministic content for a file of any size. The seed moves the start, so two files of
// equal length still differ. For example, size 3 with seed 0 gives bytes 0, 7, 14, and seed 3
// gives 3, 10, 17. The modulo keeps every byte between 0 and 250. At the largest size used here,
// 1200000, i * 7 stays far inside int range.
QByteArray pattern(int size, int seed = 0)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) % 251);
    return bytes;
}

// A file's bytes; a missing one says so.
QByteArray contentOf(const QString &path)
{
    // A file that does not exist reads as the marker instead of failing. Comparing against
    // "<missing>" then tells an absent file apart from an empty one.
    return QFile::exists(path) ? readFile(path) : QByteArray("<missing>");
}

// Hidden entries are listed too, so a leftover file whose name starts with a dot cannot escape the
// emptiness checks. The listing is sorted by name, so it can be compared with literal lists.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Chooses files of one folder in the next multi-file dialog, as a user selects them.
void answerFiles(const QString &folder, const QStringList &names)
{
    // The handler is registered before the click that opens the dialog. When the dialog that
    // appears is not a file dialog, the handler closes it, so the test goes on and the mismatch
    // shows in its checks.
    DialogAnswerer::instance().answer([folder, names](QWidget *dialog) {
        auto *fd = qobject_cast<QFileDialog *>(dialog);
        if (!fd) {
            dialog->close();
            return;
        }
        // Each name is wrapped in double quotes and the names are joined by spaces. For example,
        // {a.bin, b.bin} becomes "a.bin" "b.bin", the form the widget-based file dialog's line
        // edit takes for several files. accept is invoked as a slot after the text is set.
        fd->setDirectory(folder);
        QStringList quoted;
        for (const QString &name : names)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(' '));
        QMetaObject::invokeMethod(fd, "accept");
    });
}

// Queues one message-box answer per entry, in the order the boxes will appear. The entries are
// plain ints because the data columns store them that way, so each is cast back to a
// StandardButton.
void answerBoxes(const QList<int> &buttons)
{
    for (int button : buttons)
        DialogAnswerer::instance().answerMessageBox(QMessageBox::StandardButton(button));
}

} // namespace

// Every test function gets a freshly reset simulated GEV camera from init. It builds its own
// dialog with makeDialog, and cleanup requires every queued answer to have been used and no
// override cursor to remain.
class TestFileAccess : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZrCCameraManager> manager;
    // The camera is obtained from manager, and key is what CloseCamera needs to close it again.
    // closeCamera only closes by key while camera is non-null, so a test that has already closed
    // the camera sets this to nullptr.
    ZrCCamera *camera = nullptr;
    QString key;
    // Handle on the simulated producer. The tests use it to inject call failures, slow calls down,
    // and read the journal of calls the camera saw.
    SimProducers::Control control;
    // QPointer turns null once the dialog is deleted, whether by the dialog itself or by a test.
    // The tests rely on dialog.isNull() to see that a closed dialog actually went away.
    QPointer<ZrCFileAccess> dialog;
    // Local folder holding the files to upload, plus put.bin, the staging file that putFile
    // overwrites on each call.
    QTemporaryDir local;
    // A separate target for the slow transfers. It persists across test functions, so every test
    // that leaves a file in it removes it again.
    QTemporaryDir downloads;

    // The feature manager that performs whole-file transfers (UploadLocalFile, SaveDeviceFile) and
    // emits updateTransferProcess.
    ZrCFeatureManager *device() const { return camera->deviceFeatureManager; }
    // The feature manager through which the file features (FileSelector, FilenameCount, FileSize
    // and the others) are read and set.
    ZrCFeatureManager *remote() const { return camera->remoteDeviceFeatureManager; }

    // Each step depends on the one before: the SDK is loaded from the producer folder, the GEV
    // system is found, then the camera with the given id. The first failing step returns false and
    // leaves camera null. The key is stored before the open so that closeCamera can use it.
    bool openCamera(const QByteArray &dir, const QString &id)
    {
        if (!initSdk(dir))
            return false;
        const int index = systemIndex("GEV");
        if (index < 0)
            return false;
        manager.reset(new ZrCCameraManager(unsigned(index)));
        const ZrCCameraInfo info = findCamera(*manager, id);
        if (!info.system)
            return false;
        key = ZrCCameraKey(info);
        camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        return camera != nullptr;
    }

    // The dialog was built with the camera's feature managers, so it is deleted before the camera
    // is closed. Deleting a null QPointer does nothing. The manager goes before the library is
    // closed. Tests also call this mid-function to reopen a different camera.
    void closeCamera()
    {
        delete dialog;
        if (manager && camera)
            manager->CloseCamera(key);
        camera = nullptr;
        manager.reset();
        ZrLibClose();
    }

    // A camera file with these bytes, put there through the SDK.
    bool putFile(const QString &name, const QByteArray &bytes, const char *slot = "UserData1")
    {
        // Puts a file on the camera through the SDK instead of the dialog, to set up a starting
        // state. The bytes first go to the local put.bin, so the camera name can differ from the
        // local one; for example, "../escape" is put this way.
        const QString path = local.filePath(QStringLiteral("put.bin"));
        long long counter = 0;
        return writeFile(path, bytes)
            && device()->UploadLocalFile(name.toUtf8().constData(),
                                         QFile::encodeName(path).constData(), slot, &counter);
    }

    // The camera's files of a slot with their sizes, as the camera lists them.
    QMap<QString, qint64> cameraFiles(const char *slot = "UserData1")
    {
        // Reads the list as the camera itself reports it, independent of the dialog. The slot is
        // selected, the count is read, and each index is walked for its name and size. This leaves
        // FileSelector on the given slot. A count that cannot be read converts to 0 and yields an
        // empty map. The QMap keeps keys sorted, so keys() compares with sorted lists.
        QMap<QString, qint64> files;
        remote()->SetValueEnum("FileSelector", slot, true);
        QVariant count;
        remote()->GetValue("FilenameCount", count, true, true);
        for (qint64 i = 0; i < count.toLongLong(); ++i) {
            remote()->SetValue("FilenameIndex", QVariant(i));
            QVariant name, size;
            remote()->GetValue("Filename", name);
            remote()->GetValue("FileSize", size);
            files.insert(name.toString(), size.toLongLong());
        }
        return files;
    }

    ZrCFileAccess *makeDialog()
    {
        // Each call replaces the tracked dialog. Tests call it once per function, after any camera
        // files have been put, so the first list the dialog reads already shows them.
        dialog = new ZrCFileAccess(device(), remote(), QString::fromLatin1(CameraId));
        // Shown without modality, so that only the dialogs it opens are modal.
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
        return dialog;
    }

    // A missing widget stops the run with its object name instead of crashing later on a null
    // pointer.
    template <typename T>
    T *child(const char *name) const
    {
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    QTreeWidget *list() const { return child<QTreeWidget>("treeWidget"); }
    QComboBox *selector() const { return child<QComboBox>("comboBox"); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }

    // One "name|size" string per row, in the order shown; for example, "file0.bin|1.50 KB". The
    // rows are read from the tree even while it is hidden, as on the firmware slot.
    QStringList listed() const
    {
        QStringList rows;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            rows << list()->topLevelItem(i)->text(0) + QLatin1Char('|')
                    + list()->topLevelItem(i)->text(1);
        return rows;
    }

    // The element count and the free-size text live in the header item of the second tree, columns
    // 0 and 1; for example, {"7 elements", "Filesystem Free Size (1.01e+03 KB )"}.
    QStringList footer() const
    {
        QTreeWidgetItem *header = child<QTreeWidget>("treeWidget_2")->headerItem();
        return {header->text(0), header->text(1)};
    }

    // Any earlier selection is cleared first. Names that match no row are ignored, and an empty
    // list leaves nothing selected.
    void select(const QStringList &names)
    {
        list()->clearSelection();
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (names.contains(list()->topLevelItem(i)->text(0)))
                list()->topLevelItem(i)->setSelected(true);
    }

    // A command that starts a task: the controls are back once it has ended.
    bool waitForTask() const
    {
        // A disabled slot selector marks a running task, so the task counts as ended once it is
        // enabled again. A dialog that was deleted in the meantime makes this false, and the wait
        // gives up after 30 seconds.
        return QTest::qWaitFor([this] { return dialog && selector()->isEnabled(); }, 30000);
    }

    // LUMIVEX_HOLD_WINDOW=SECONDS keeps the dialog on the screen that long, to be looked at.
    static int holdSeconds() { return qEnvironmentVariableIntValue("LUMIVEX_HOLD_WINDOW"); }
    // Waits only when LUMIVEX_HOLD_WINDOW is set above zero; an unset or zero value adds no delay
    // to the run.
    static void holdForLooking()
    {
        if (holdSeconds() > 0)
            QTest::qWait(holdSeconds() * 1000);
    }

    // The folder the dialog remembers between runs, read from the application settings; it is
    // empty when nothing has been stored. The tests show which folder is stored: the parent of a
    // chosen target folder, and the folder of a chosen file.
    QString storedFolder() const
    {
        return ZrCSettings::getInstance()
            .Get(QStringLiteral("Directory"), QStringLiteral("fileAccessFileDir"), QString())
            .toString();
    }

    // Answers the next message box with OK and notes what the box said and what the
    // camera's journal and the cursor were at that moment.
    struct BoxSeen {
        // The box's window title and text, joined by ": ".
        QString text;
        // A snapshot of the camera's journal taken when the box appeared. It shows whether
        // DeviceResetReg was written before the user could answer.
        QByteArray journal;
        // Starts true, so a box that never appeared makes the checks of !overrideCursor fail
        // instead of passing.
        bool overrideCursor = true;
    };
    // seen is captured by reference, so the caller must keep it alive until the box has been
    // answered, which every caller does by waiting for the task in the same scope. The handler
    // clicks the box's Ok button. A widget that is not a message box is closed instead, and
    // seen.text stays empty.
    void answerBoxNoting(BoxSeen &seen)
    {
        DialogAnswerer::instance().answer([this, &seen](QWidget *widget) {
            seen.journal = control.journalText();
            seen.overrideCursor = QApplication::overrideCursor() != nullptr;
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box) {
                widget->close();
                return;
            }
            seen.text = box->windowTitle() + QStringLiteral(": ") + box->text();
            box->button(QMessageBox::Ok)->click();
        });
    }

    // Starts a firmware upload of `file` in firmware mode; false when no task started.
    bool uploadFirmware(const QString &file, BoxSeen &seen)
    {
        // The selector is only set when it is not already on Firmware. Choosing the firmware slot
        // is what shows btnFirwUpgrade, as slotSwitch checks.
        if (selector()->currentText() != QLatin1String("Firmware"))
            selector()->setCurrentText(QStringLiteral("Firmware"));
        // Both answers are queued before the click: first the file dialog for the image, then the
        // result box that follows the update.
        DialogAnswerer::instance().answerFileDialog(file);
        answerBoxNoting(seen);
        button("btnFirwUpgrade")->click();
        // True only when the click disabled the selector, which marks a started task. A click that
        // opened no task leaves the selector enabled.
        return !selector()->isEnabled();
    }

private slots:
    // Without the simulated producers none of the tests can run, so the whole class is skipped at
    // this point.
    void initTestCase()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        QVERIFY(local.isValid());
    }

    // Every test function starts from the same state: a reset simulator, a control handle for GEV,
    // the default camera open, and no answers left over from the previous function.
    void init()
    {
        SimProducers::resetAll();
        control = SimProducers::control("GEV");
        QVERIFY(control.ok());
        QVERIFY(openCamera(SimProducers::folder(), QString::fromLatin1(CameraId)));
        DialogAnswerer::instance().clear();
    }

    // Zero pending answers means every box and file dialog a test expected really appeared. A null
    // override cursor after closeCamera means no wait cursor outlived its dialog.
    void cleanup()
    {
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
        DialogAnswerer::instance().clear();
        closeCamera();
        SimProducers::resetAll();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Expected strings for the size formatter. For example, 1536 / 1024 = 1.5 gives "1.5 KB", and
    // 5000000000 / 1024^3 = 4.6566 gives "4.66 GB". 1000 bytes is expected in exponent form, and
    // the smallest qint64 (-2^63) comes back as "0 Bytes".
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 Bytes";
        QTest::newRow("512") << qint64(512) << "512 Bytes";
        QTest::newRow("1000 in exponent notation") << qint64(1000) << "1e+03 Bytes";
        QTest::newRow("1.5 KiB") << qint64(1536) << "1.5 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1 MB";
        QTest::newRow("5 GB") << qint64(5000000000) << "4.66 GB";
        QTest::newRow("2^63 read as negative") << std::numeric_limits<qint64>::min() << "0 Bytes";
    }

    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ZrCFileAccess::getFileNameSize(bytes), text);
    }

    // Names that must not be accepted as bare: empty, "." and "..", any slash, and an embedded NUL
    // character. Dots at the start of a longer name are still accepted.
    void bareFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bare");
        QTest::newRow("plain") << "data.bin" << true;
        QTest::newRow("leading dots") << "..data" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent") << "../escape" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("subfolder") << "a/b" << false;
        QTest::newRow("zero character") << QStringLiteral("a") + QChar(0) + "b" << false;
    }

    void bareFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, bare);
        QCOMPARE(ZrCFileAccess::isBareFileName(name), bare);
    }

    // Rows show two decimals in KB: 1000 / 1024 = 0.977 shows as "0.98 KB", and 10000 / 1024 =
    // 9.766 as "9.77 KB". The footer counts free space from the simulated 1048576 bytes. With one
    // 1536-byte file, 1047040 bytes remain, which is 1022.5 KB, shown as "1.02e+03 KB". With the
    // seven files, 16634 bytes are taken and 1031942 remain, about 1007.8 KB, shown as "1.01e+03
    // KB". The singular "1 element" has its own row.
    void listAndFooter_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("footer");
        QTest::newRow("no file") << QList<int>() << QStringList()
                                 << QStringList{"0 elements", "Filesystem Free Size (1 MB )"};
        QTest::newRow("one file of 1536 bytes")
            << QList<int>{1536} << QStringList{"file0.bin|1.50 KB"}
            << QStringList{"1 element", "Filesystem Free Size (1.02e+03 KB )"};
        QTest::newRow("seven files, one empty")
            << QList<int>{0, 1, 512, 1000, 1024, 4097, 10000}
            << QStringList{"file0.bin|0.00 KB", "file1.bin|0.00 KB", "file2.bin|0.50 KB",
                           "file3.bin|0.98 KB", "file4.bin|1.00 KB", "file5.bin|4.00 KB",
                           "file6.bin|9.77 KB"}
            << QStringList{"7 elements", "Filesystem Free Size (1.01e+03 KB )"};
        // A file of 1048576 - 1000 bytes leaves exactly 1000 free, so the footer switches to
        // "Bytes", in the exponent form that sizeText also expects.
        QTest::newRow("1000 bytes free")
            << QList<int>{1048576 - 1000} << QStringList{"file0.bin|1023.02 KB"}
            << QStringList{"1 element", "Filesystem Free Size (1e+03 Bytes )"};
    }

    // The files are put before the dialog is built, so its first read lists them. The list, Delete
    // and Save buttons are shown only when there are rows. The footer tree and the Upload button
    // are always shown. The firmware button, the progress bar and both labels stay hidden while no
    // task runs.
    void listAndFooter()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, footer);
        for (int i = 0; i < sizes.size(); ++i)
            QVERIFY(putFile(QStringLiteral("file%1.bin").arg(i), pattern(sizes[i])));
        makeDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("File Access Control (SIM-GEV-0001)"));
        QCOMPARE(listed(), rows);
        QCOMPARE(this->footer(), footer);
        QCOMPARE(list()->isVisible(), !rows.isEmpty());
        QCOMPARE(button("btnDelete")->isVisible(), !rows.isEmpty());
        QCOMPARE(button("btnSave")->isVisible(), !rows.isEmpty());
        QVERIFY(child<QTreeWidget>("treeWidget_2")->isVisible());
        QVERIFY(button("btnUpload")->isVisible() && button("btnUpload")->isEnabled());
        QVERIFY(!button("btnFirwUpgrade")->isVisible());
        QVERIFY(!child<QProgressBar>("fileAccessProgressBar")->isVisible());
        QVERIFY(!child<QLabel>("label_3")->isVisible());
        QVERIFY(!child<QLabel>("label_6")->isVisible());
        // The size column is right-aligned; only the horizontal bits are compared, since a
        // vertical alignment may be set as well.
        if (!rows.isEmpty())
            QCOMPARE(list()->topLevelItem(0)->textAlignment(1) & Qt::AlignHorizontal_Mask,
                     int(Qt::AlignRight));
        holdForLooking();
    }

    // The dialog opens on the camera's current slot; the firmware slot shows no list.
    void opensOnCurrentSlot_data()
    {
        // Each slot holds a file of a different size, so the listed row proves which slot was
        // read. The firmware image still fills the tree, though the tree is hidden: 30 / 1024 =
        // 0.029 shows as "0.03 KB".
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("first slot") << "UserData1" << QStringList{"one.bin|0.01 KB"};
        QTest::newRow("second slot") << "UserData2" << QStringList{"two.bin|0.02 KB"};
        QTest::newRow("firmware") << "Firmware" << QStringList{"fw.ge3|0.03 KB"};
    }

    // FileSelector is set on the camera before the dialog exists, so the dialog has to pick its
    // starting slot from the camera. The three slots of the simulator are the only entries in the
    // selector.
    void opensOnCurrentSlot()
    {
        QFETCH(QString, slot);
        QFETCH(QStringList, rows);
        QVERIFY(putFile(QStringLiteral("one.bin"), pattern(10), "UserData1"));
        QVERIFY(putFile(QStringLiteral("two.bin"), pattern(20), "UserData2"));
        QVERIFY(putFile(QStringLiteral("fw.ge3"), pattern(30), "Firmware"));
        QVERIFY(remote()->SetValueEnum("FileSelector", slot.toUtf8().constData(), true));
        makeDialog();
        QCOMPARE(selector()->currentText(), slot);
        QCOMPARE(selector()->count(), 3);
        QCOMPARE(listed(), rows);
        const bool firmware = slot == QLatin1String("Firmware");
        QCOMPARE(list()->isVisible(), !firmware);
        QCOMPARE(button("btnFirwUpgrade")->isVisible(), firmware);
        QCOMPARE(button("btnUpload")->isVisible(), !firmware);
        QCOMPARE(button("btnSave")->isVisible(), !firmware);
        QCOMPARE(child<QLabel>("label")->isVisible(), !firmware);
        QCOMPARE(child<QTreeWidget>("treeWidget_2")->isVisible(), !firmware);
    }

    // Changing the selector re-reads the list for the new slot straight away, and the checks
    // follow with no wait. The empty UserData2 hides the list and shows "0 elements". Returning to
    // UserData1 lists its file again and hides the firmware button.
    void slotSwitch()
    {
        QVERIFY(putFile(QStringLiteral("one.bin"), pattern(10), "UserData1"));
        makeDialog();
        QCOMPARE(listed(), QStringList{"one.bin|0.01 KB"});
        selector()->setCurrentText(QStringLiteral("UserData2"));
        QCOMPARE(listed(), QStringList());
        QVERIFY(!list()->isVisible());
        QCOMPARE(footer().first(), QStringLiteral("0 elements"));
        selector()->setCurrentText(QStringLiteral("Firmware"));
        QVERIFY(button("btnFirwUpgrade")->isVisible());
        QVERIFY(!button("btnUpload")->isVisible());
        QVERIFY(!child<QTreeWidget>("treeWidget_2")->isVisible());
        selector()->setCurrentText(QStringLiteral("UserData1"));
        QCOMPARE(listed(), QStringList{"one.bin|0.01 KB"});
        QVERIFY(list()->isVisible() && !button("btnFirwUpgrade")->isVisible());
    }

    // A camera with file features but no slot selector: the form as built, no command
    // that could start a transfer, and closing only hides it.
    void cameraWithoutFileSelector()
    {
        // The default camera is closed first, so only the camera from the copied configuration is
        // open.
        closeCamera();
        // A copy of the GEV producer whose configuration declares one camera with file-selector =
        // no. It stays in scope until after the camera opened from it has been closed again.
        SimProducers::Copy copy("GEV",
                                "[interface NET-A]\n[camera NOSEL-1]\ninterface = NET-A\n"
                                "file-selector = no\n");
        QVERIFY(copy.ok());
        QVERIFY(openCamera(copy.dir(), QStringLiteral("NOSEL-1")));
        // The camera has no FileSelector but reads its free size. Whatever the dialog lacks here
        // is therefore due to the missing selector alone.
        QVERIFY(!remote()->FindByName("FileSelector"));
        QVariant free;
        QVERIFY(remote()->GetValue("FilesystemFreeSize", free, true, true) && free.isValid());

        makeDialog();
        // The title and widget states are those of the form as built: "Dialog", an empty selector,
        // a hidden list, a visible progress bar, and every transfer button disabled.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(selector()->count(), 0);
        QVERIFY(!list()->isVisible());
        QVERIFY(child<QProgressBar>("fileAccessProgressBar")->isVisible());
        for (const char *name : {"btnUpload", "btnFirwUpgrade", "btnDelete", "btnSave"})
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(!dialog->testAttribute(Qt::WA_DeleteOnClose));
        // WA_DeleteOnClose is off, so closing only hides the dialog. Flushing the deferred
        // deletions proves that nothing deleted it afterwards.
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        // The camera from the copy is closed before the copy goes out of scope. The default camera
        // is reopened so that cleanup finds the same state as after init.
        closeCamera();
        QVERIFY(openCamera(SimProducers::folder(), QString::fromLatin1(CameraId)));
    }

    // A 10000-byte file goes up through the dialog and comes back down into a new folder; the
    // bytes must match. The progress slot captures bar and labels by reference, and both outlive
    // the dialog's tasks in this function.
    void uploadAndDownloadBack()
    {
        makeDialog();
        const QByteArray content = pattern(10000, 3);
        QVERIFY(writeFile(local.filePath(QStringLiteral("round.bin")), content));
        QList<int> bar;
        QStringList labels;
        auto *progress = child<QProgressBar>("fileAccessProgressBar");
        connect(progress, &QProgressBar::valueChanged, this, [&](int value) {
            bar << value;
            labels << child<QLabel>("label_3")->text();
        });

        answerFiles(local.path(), {QStringLiteral("round.bin")});
        button("btnUpload")->click();
        QVERIFY(waitForTask());
        QCOMPARE(cameraFiles().value(QStringLiteral("round.bin")), qint64(content.size()));
        QCOMPARE(listed(), QStringList{"round.bin|9.77 KB"});
        QVERIFY(!bar.isEmpty());
        QCOMPARE(bar.last(), 100);
        // The progress values recorded during the upload must never decrease, and they must end at
        // 100.
        QVERIFY(std::is_sorted(bar.begin(), bar.end()));
        QCOMPARE(labels.last(), QStringLiteral("Upload: round.bin"));
        // After an upload, the stored folder is the folder the uploaded files came from.
        QCOMPARE(storedFolder(), local.path());

        // Back into a folder of its own.
        const QString back = local.filePath(QStringLiteral("back"));
        QVERIFY(QDir().mkpath(back));
        select({QStringLiteral("round.bin")});
        bar.clear();
        // The file dialog is answered with a folder, not a file name: Save downloads every
        // selected file into it under its camera name.
        DialogAnswerer::instance().answerFileDialog(back);
        button("btnSave")->click();
        QVERIFY(waitForTask());
        QCOMPARE(contentOf(back + QStringLiteral("/round.bin")), content);
        QCOMPARE(entries(back), QStringList{"round.bin"});
        QCOMPARE(bar.last(), 100);
        QCOMPARE(labels.last(), QStringLiteral("Download: round.bin"));
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
        // The folder that holds the chosen one is kept.
        QCOMPARE(storedFolder(), local.path());
    }

    // An upload stops at its first failure; the box names the files written before it and
    // those not tried.
    void uploadStopsAtFirstFailure_data()
    {
        // 1200000 bytes exceeds the 1048576 bytes of the empty simulated file system, so those
        // rows hit the free-space check. Rows of three 100-byte files all fit, and fail only
        // through the injected write error.
        QTest::addColumn<QList<int>>("sizes"); // of a.bin, b.bin, ...
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("onCamera");
        QTest::newRow("the second of three fails to write")
            << QList<int>{100, 100, 100}
            << "File Access: Upload failed: b.bin\nNothing of it was kept on the camera.\n"
               "Uploaded before it: a.bin\nNot tried: c.bin"
            << QStringList{"a.bin"};
        QTest::newRow("the second of two does not fit")
            << QList<int>{100, 1200000}
            << "File Access: Upload failed: b.bin\nIt does not fit in the camera's free space: "
               "nothing of it was written.\nUploaded before it: a.bin"
            << QStringList{"a.bin"};
        QTest::newRow("the first of two does not fit")
            << QList<int>{1200000, 100}
            << "File Access: Upload failed: a.bin\nIt does not fit in the camera's free space: "
               "nothing of it was written.\nNot tried: b.bin"
            << QStringList();
    }

    // Local files are named a.bin, b.bin and so on, from 'a' + i, and uploaded in one multi-file
    // selection. Exactly one box is expected. Afterwards the camera holds only the files before
    // the failing one, each at its full 100 bytes.
    void uploadStopsAtFirstFailure()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(QString, message);
        QFETCH(QStringList, onCamera);
        makeDialog();
        QStringList names;
        for (int i = 0; i < sizes.size(); ++i) {
            names << QStringLiteral("%1.bin").arg(QChar('a' + i));
            QVERIFY(writeFile(local.filePath(names.last()), pattern(sizes[i])));
        }
        // The second file's writes fail where all three fit.
        if (sizes.size() == 3)
            QCOMPARE(control.failCall("FileWrite", IoError, 1, 1), 0);
        answerFiles(local.path(), names);
        answerBoxes({QMessageBox::Ok});
        button("btnUpload")->click();
        QVERIFY(waitForTask());
        QCOMPARE(DialogAnswerer::instance().messages(), QStringList{message});
        QCOMPARE(cameraFiles().keys(), onCamera);
        for (const QString &name : onCamera)
            QCOMPARE(cameraFiles().value(name), qint64(100));
        // The controls are enabled again after a failed upload, so another task can start.
        QVERIFY(button("btnUpload")->isEnabled() && button("btnSave")->isEnabled()
                && button("btnDelete")->isEnabled());
    }

    // An upload that fails leaves no part of its file under the file's name where the
    // camera deletes it, also where it replaced an older file of that name, which opening
    // it for writing emptied; a file that cannot fit is refused before anything is written,
    // and one that fails before the camera's file is opened leaves the older file as it was.
    // The message says what the SDK's answer tells, never what a list that could not be
    // read seems to show (a lost link: every port access of a kind fails from the cut on,
    // until it is back after the message); the dialog notes that the list was not read.
    void failedUploadSaysWhatIsKept_data()
    {
        // failure picks the injected fault. The number at the end of a "cut", "cut reads" or
        // "exhausted" row counts the port writes of that kind. "full" and "huge" inject nothing
        // and rely on size alone. kept is empty for no file, "older" for the intact 200000-byte
        // file, and "part" for a shorter file.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("older");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kept");  // the camera's file of that name afterwards
        QTest::addColumn<bool>("listRead"); // the list refreshed after the upload
        const QString failed = QStringLiteral("File Access: Upload failed: up.bin\n");
        const QString nothingKept = QStringLiteral("Nothing of it was kept on the camera.");
        const QString olderGone = QStringLiteral(
            "Nothing of it was kept on the camera, and the older file of that name is gone "
            "too: an upload empties it as it begins.");
        const QString olderKept = QStringLiteral(
            "Nothing of it was written, and the older file of that name is as it was.");
        const QString notDeleted = QStringLiteral(
            "A part of it may be left on the camera under that name: it could not be deleted.");
        const QString noRoom = QStringLiteral(
            "It does not fit in the camera's free space: nothing of it was written.");
        const QString noRoomOlderKept =
            QStringLiteral("It does not fit in the camera's free space: nothing of it was "
                           "written, and the older file of that name is as it was.");
        QTest::newRow("write error, new name")
            << "write" << false << failed + nothingKept << "" << true;
        QTest::newRow("write error, older file")
            << "write" << true << failed + olderGone << "" << true;
        // With filler.bin taking 700000 bytes, 348576 remain. The 400000-byte upload does not fit,
        // even where the older file's 200000 bytes are counted (148576 + 200000 = 348576).
        QTest::newRow("file system full, new name")
            << "full" << false << failed + noRoom << "" << true;
        QTest::newRow("file system full, older file")
            << "full" << true << failed + noRoomOlderKept << "older" << true;
        // The 1200000-byte upload is larger than the whole 1048576-byte file system, so it is
        // refused before the camera's file is opened.
        QTest::newRow("larger than the file system, older file")
            << "huge" << true << failed + noRoomOlderKept << "older" << true;
        QTest::newRow("close refused") << "close" << true << failed + olderGone << "" << true;
        QTest::newRow("delete refused too")
            << "delete" << true << failed + notDeleted << "part" << true;
        QTest::newRow("open refused, older file")
            << "open" << true << failed + olderKept << "older" << true;
        // GenTL's own answer for a full resource, from a port write after the open.
        QTest::newRow("a port write answers resource exhausted, older file")
            << "exhausted 40" << true << failed + olderGone << "" << true;
        QTest::newRow("link lost before the file is opened")
            << "cut 1" << true << failed + olderKept << "older" << false;
        QTest::newRow("link lost before the file is opened, reads too")
            << "cut reads 1" << true << failed + olderKept << "older" << false;
        QTest::newRow("link lost early")
            << "cut 40" << true << failed + notDeleted << "part" << false;
        QTest::newRow("link lost late")
            << "cut 400" << true << failed + notDeleted << "part" << false;
    }

    void failedUploadSaysWhatIsKept()
    {
        QFETCH(QString, failure);
        QFETCH(bool, older);
        QFETCH(QString, message);
        QFETCH(QString, kept);
        QFETCH(bool, listRead);
        const QString name = QStringLiteral("up.bin");
        if (older)
            QVERIFY(putFile(name, pattern(200000, 2)));
        // filler.bin is put only for the "full" rows, to shrink the free space beneath the
        // upload's size.
        if (failure == QLatin1String("full"))
            QVERIFY(putFile(QStringLiteral("filler.bin"), pattern(700000, 4)));
        const int size = failure == QLatin1String("huge") ? 1200000 : 400000;
        QVERIFY(writeFile(local.filePath(name), pattern(size, 6)));
        makeDialog();
        // The number ending the failure name, minus one, is how many calls pass before the fault.
        // For example, "cut 40" gives 39 and "exhausted 40" gives 39. Names without a number, such
        // as "close", give toInt() = 0 and -1, which none of their branches uses.
        const int at = failure.section(QLatin1Char(' '), -1).toInt() - 1;
        if (failure.startsWith(QLatin1String("cut "))) {
            // A count of -1 keeps every GCWritePort failing from that call on: the lost link of
            // the data comment. "cut reads" also fails every GCReadPort from the first, so the
            // refresh after the upload cannot read the list.
            QCOMPARE(control.failCall("GCWritePort", IoError, at, -1), 0);
            if (failure.startsWith(QLatin1String("cut reads ")))
                QCOMPARE(control.failCall("GCReadPort", IoError, 0, -1), 0);
        } else if (failure.startsWith(QLatin1String("exhausted "))) {
            // A single port write fails with the GenTL resource-exhausted code instead of the I/O
            // error.
            QCOMPARE(control.failCall("GCWritePort", ZR_ERR_RESOURCE_EXHAUSTED, at, 1), 0);
        } else if (failure == QLatin1String("close")) {
            QCOMPARE(control.failCall("FileClose", IoError, 0, 1), 0);
        } else if (failure == QLatin1String("open")) {
            QCOMPARE(control.failCall("FileOpen", IoError, 0, 1), 0);
        } else if (failure == QLatin1String("write") || failure == QLatin1String("delete")) {
            // FileWrite fails once after 30 writes have passed, so part of the 400000-byte file is
            // already on the camera when the upload stops.
            QCOMPARE(control.failCall("FileWrite", IoError, 30, 1), 0);
        }
        // "delete" adds a refusal of the deletion that follows the failed write. That is why a
        // shortened file of that name is expected to remain.
        if (failure == QLatin1String("delete"))
            QCOMPARE(control.failCall("FileDelete", IoError, 0, 1), 0);
        answerFiles(local.path(), {name});
        answerBoxes({QMessageBox::Ok});
        button("btnUpload")->click();
        QVERIFY(waitForTask());
        QCOMPARE(DialogAnswerer::instance().messages(), QStringList{message});
        // The refreshed list shows the file of that name, where the link let it be read;
        // where not, the dialog says so.
        auto *note = child<QLabel>("label_6");
        QCOMPARE(note->isVisible(), !listRead);
        if (listRead)
            QCOMPARE(listed().join(QLatin1Char(' ')).contains(name), !kept.isEmpty());
        else
            QCOMPARE(note->text(),
                     QStringLiteral("The camera's file list could not be read: the list above "
                                    "may not show what the camera holds."));
        // All injected faults must be lifted without error, so that cameraFiles below reads the
        // camera's real state.
        QCOMPARE(control.clearFaults(), 0);
        if (failure.startsWith(QLatin1String("cut reads "))) {
            // The SDK took the camera for lost: it is opened again.
            closeCamera();
            QVERIFY(openCamera(SimProducers::folder(), QString::fromLatin1(CameraId)));
        }
        // What the camera holds afterwards: no file for an empty kept, the intact 200000 bytes for
        // "older", and something shorter than the upload for "part".
        const QMap<QString, qint64> files = cameraFiles();
        if (kept.isEmpty())
            QVERIFY(!files.contains(name));
        else if (kept == QLatin1String("older"))
            QCOMPARE(files.value(name), qint64(200000));
        else
            QVERIFY(files.contains(name) && files.value(name) < size);
    }

    // A list that could not be read after an upload that worked shows that it was not read,
    // and a later failed upload of that name infers nothing from it: neither from a count
    // that could not be read nor from rows that could not be.
    void unreadListTellsNothing_data()
    {
        // cut names the kind of port access whose first use in the refresh fails. failingCall
        // names the file operation that then breaks the second upload. kept says whether the
        // up.bin from the first upload survives it.
        QTest::addColumn<QByteArray>("cut"); // the port access of the refresh that fails
        QTest::addColumn<QByteArray>("failingCall");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("kept");
        const QString kept = QStringLiteral(
            "File Access: Upload failed: up.bin\nNothing of it was written, and an older file of "
            "that name, if there is one, is as it was.");
        const QString gone = QStringLiteral(
            "File Access: Upload failed: up.bin\nNothing of it was kept on the camera, and an "
            "older file of that name, if there was one, is gone too: an upload empties it as it "
            "begins.");
        QTest::newRow("no row read, open refused")
            << QByteArray("GCWritePort") << QByteArray("FileOpen") << kept << true;
        QTest::newRow("no row read, write fails")
            << QByteArray("GCWritePort") << QByteArray("FileWrite") << gone << false;
        QTest::newRow("no count read, open refused")
            << QByteArray("GCReadPort") << QByteArray("FileOpen") << kept << true;
        QTest::newRow("no count read, write fails")
            << QByteArray("GCReadPort") << QByteArray("FileWrite") << gone << false;
    }

    void unreadListTellsNothing()
    {
        QFETCH(QByteArray, cut);
        QFETCH(QByteArray, failingCall);
        QFETCH(QString, message);
        QFETCH(bool, kept);
        const QString name = QStringLiteral("up.bin");
        const QByteArray content = pattern(10000, 7);
        QVERIFY(writeFile(local.filePath(name), content));
        // The port accesses of that kind that an upload of this file over an older one makes.
        control.journalClear();
        QVERIFY(putFile(name, content));
        // The search string carries a trailing space, so only journal entries of exactly that call
        // name are counted, not longer names that start with it.
        const int accesses = int(control.journalText().count(cut + ' '));
        makeDialog();
        QCOMPARE(listed(), QStringList{"up.bin|9.77 KB"});

        // The upload works; the first access of that kind after it, the refresh's, fails once.
        QCOMPARE(control.failCall(cut.constData(), IoError, accesses, 1), 0);
        answerFiles(local.path(), {name});
        button("btnUpload")->click();
        QVERIFY(waitForTask());
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
        // An unread refresh shows an empty list together with the note, while the camera still
        // holds the full file, as cameraFiles confirms.
        QCOMPARE(listed(), QStringList());
        auto *note = child<QLabel>("label_6");
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(),
                 QStringLiteral("The camera's file list could not be read: the list above may "
                                "not show what the camera holds."));
        QCOMPARE(cameraFiles().value(name), qint64(content.size()));
        holdForLooking();

        // A failed upload of that name begins with that list.
        QCOMPARE(control.clearFaults(), 0);
        // The earlier fault was a one-time failure; it is cleared before the next one, which fails
        // the first call of its kind in the second upload once.
        QCOMPARE(control.failCall(failingCall.constData(), IoError, 0, 1), 0);
        answerFiles(local.path(), {name});
        answerBoxes({QMessageBox::Ok});
        button("btnUpload")->click();
        QVERIFY(waitForTask());
        // The dialog cannot know whether an older up.bin exists, since its last list was not read,
        // so the message hedges with "if there is one". A refused open keeps the first upload's
        // file, while a failed write empties it, as the listing and the camera both show.
        QCOMPARE(DialogAnswerer::instance().messages(), QStringList{message});
        // A refresh that succeeds hides the note again.
        QVERIFY(!note->isVisible());
        QCOMPARE(listed(), kept ? QStringList{"up.bin|9.77 KB"} : QStringList());
        QCOMPARE(cameraFiles().contains(name), kept);
    }

    // The download fails after its first chunk; a file of that name in the folder
    // stays as it was, and no temporary file is left.
    void failedDownloadLeavesNoFile_data()
    {
        // With existing set, a local data.bin is written first, so the download asks to replace it
        // and is answered Yes.
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("file of that name replaced") << true;
    }

    void failedDownloadLeavesNoFile()
    {
        QFETCH(bool, existing);
        QVERIFY(putFile(QStringLiteral("data.bin"), pattern(10000, 1)));
        makeDialog();
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("data.bin"));
        if (existing)
            QVERIFY(writeFile(target, "what was there"));
        select({QStringLiteral("data.bin")});
        // One FileRead passes and the next fails once, so the download stops after its first
        // chunk.
        QCOMPARE(control.failCall("FileRead", IoError, 1, 1), 0);
        DialogAnswerer::instance().answerFileDialog(folder.path());
        // The answers are queued in the order the boxes appear: the replace question first (only
        // where a file exists), then the failure box.
        if (existing)
            answerBoxes({QMessageBox::Yes});
        answerBoxes({QMessageBox::Ok});
        button("btnSave")->click();
        QVERIFY(waitForTask());
        QCOMPARE(DialogAnswerer::instance().messages().last(),
                 QStringLiteral("File Access: Download failed:\ndata.bin"));
        // The folder holds either nothing or the untouched old file, and no other entry, hidden
        // ones included.
        QCOMPARE(entries(folder.path()), existing ? QStringList{"data.bin"} : QStringList());
        if (existing)
            QCOMPARE(contentOf(target), QByteArray("what was there"));
    }

    // The answers are used in order. A No to All on the collective question turns into one
    // question per file: in "No to All, Yes, No", a.bin is replaced and b.bin is kept. Cancel at
    // any question downloads nothing. With only one clashing name, the question is asked for that
    // file alone, and the other files download regardless.
    void downloadConflicts_data()
    {
        QTest::addColumn<QStringList>("onCamera");
        QTest::addColumn<QStringList>("inFolder");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("downloaded");
        const QStringList two{"a.bin", "b.bin"};
        const QStringList three{"a.bin", "b.bin", "c.bin"};
        const QString all =
            QStringLiteral("Replace or Skip Files : Destination has 2 files with "
                           "the same names\nReplace all files in the destination\n");
        auto one = [](const char *name) {
            return QStringLiteral("Replace or Skip Files : Replace the file %1 in the destination")
                .arg(QLatin1String(name));
        };
        QTest::newRow("two of two, Yes")
            << two << two << QList<int>{QMessageBox::Yes} << QStringList{all} << two;
        QTest::newRow("two of two, No to All, Yes, No")
            << two << two << QList<int>{QMessageBox::NoToAll, QMessageBox::Yes, QMessageBox::No}
            << QStringList{all, one("a.bin"), one("b.bin")} << QStringList{"a.bin"};
        QTest::newRow("two of two, No to All, Cancel")
            << two << two << QList<int>{QMessageBox::NoToAll, QMessageBox::Cancel}
            << QStringList{all, one("a.bin")} << QStringList();
        QTest::newRow("two of two, Cancel")
            << two << two << QList<int>{QMessageBox::Cancel} << QStringList{all} << QStringList();
        QTest::newRow("one of three, No")
            << three << QStringList{"b.bin"} << QList<int>{QMessageBox::No}
            << QStringList{one("b.bin")} << QStringList{"a.bin", "c.bin"};
        QTest::newRow("one of three, Yes")
            << three << QStringList{"b.bin"} << QList<int>{QMessageBox::Yes}
            << QStringList{one("b.bin")} << three;
    }

    // Camera files contain "camera <name>" and local ones "local <name>". The final check
    // therefore tells a downloaded file from a kept one and from a missing one.
    void downloadConflicts()
    {
        QFETCH(QStringList, onCamera);
        QFETCH(QStringList, inFolder);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, downloaded);
        for (const QString &name : onCamera)
            QVERIFY(putFile(name, "camera " + name.toUtf8()));
        makeDialog();
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : inFolder)
            QVERIFY(writeFile(folder + '/' + name, "local " + name.toUtf8()));
        select(onCamera);
        DialogAnswerer::instance().answerFileDialog(folder);
        answerBoxes(answers);
        button("btnSave")->click();
        if (!downloaded.isEmpty())
            QVERIFY(waitForTask());
        QCOMPARE(DialogAnswerer::instance().messages(), questions);
        for (const QString &name : onCamera) {
            const QByteArray expected = downloaded.contains(name) ? "camera " + name.toUtf8()
                : inFolder.contains(name)                         ? "local " + name.toUtf8()
                                                                  : QByteArray("<missing>");
            QCOMPARE(contentOf(folder + '/' + name), expected);
        }
        // The stored folder is the parent of the chosen target folder, even when nothing was
        // downloaded.
        QCOMPARE(storedFolder(), parent.path());
        QVERIFY(selector()->isEnabled() && button("btnSave")->isEnabled());
    }

    // Choosing a folder with nothing selected still stores the folder, but writes nothing, shows
    // no box and leaves every control enabled. QTRY waits until the queued file-dialog answer has
    // been used.
    void downloadWithNothingSelected()
    {
        QVERIFY(putFile(QStringLiteral("a.bin"), "a"));
        makeDialog();
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("b"));
        QVERIFY(QDir().mkpath(folder));
        list()->clearSelection();
        DialogAnswerer::instance().answerFileDialog(folder);
        button("btnSave")->click();
        QTRY_COMPARE(DialogAnswerer::instance().pending(), 0);
        QCOMPARE(storedFolder(), parent.path());
        QCOMPARE(entries(folder), QStringList());
        QVERIFY(selector()->isEnabled() && button("btnSave")->isEnabled()
                && button("btnUpload")->isEnabled());
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
    }

    // A camera file name that would leave the chosen folder is not transferred.
    void nameLeavingTheFolder()
    {
        QVERIFY(putFile(QStringLiteral("../escape"), "outside"));
        QVERIFY(putFile(QStringLiteral("good.bin"), "inside"));
        makeDialog();
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("inner"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(parent.filePath(QStringLiteral("escape")), "mine"));
        select({QStringLiteral("../escape"), QStringLiteral("good.bin")});
        // Both names must really be selected, or the check below would not prove that the bad name
        // was skipped.
        QCOMPARE(list()->selectedItems().size(), 2);
        DialogAnswerer::instance().answerFileDialog(folder);
        answerBoxes({QMessageBox::Ok});
        button("btnSave")->click();
        QVERIFY(waitForTask());
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{"File Access: Download failed:\n../escape"});
        QCOMPARE(entries(folder), QStringList{"good.bin"});
        QCOMPARE(entries(parent.path()), (QStringList{"escape", "inner"}));
        QCOMPARE(contentOf(parent.filePath(QStringLiteral("escape"))), QByteArray("mine"));

        // Alone: nothing to transfer, the same report.
        DialogAnswerer::instance().clear();
        // With only the bad name selected, no transfer starts, yet the same failure box appears.
        // QTRY waits for both queued answers to be used.
        select({QStringLiteral("../escape")});
        DialogAnswerer::instance().answerFileDialog(folder);
        answerBoxes({QMessageBox::Ok});
        button("btnSave")->click();
        QTRY_COMPARE(DialogAnswerer::instance().pending(), 0);
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{"File Access: Download failed:\n../escape"});
        QCOMPARE(entries(parent.path()), (QStringList{"escape", "inner"}));
    }

    // The question's wording depends on the count: "this file" for one, "the selected files" for
    // more. An answer of 0 stands for "no box expected", and then no answer is queued.
    void deleteFiles_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("left");
        const QStringList all{"a.bin|0.00 KB", "b.bin|0.00 KB", "c.bin|0.00 KB"};
        QTest::newRow("one, Yes") << QStringList{"b.bin"} << int(QMessageBox::Yes)
                                  << QStringList{"Delete Files: Are you sure you want to delete "
                                                 "this file ?\n"}
                                  << QStringList{"a.bin|0.00 KB", "c.bin|0.00 KB"};
        QTest::newRow("two, Yes") << QStringList{"a.bin", "c.bin"} << int(QMessageBox::Yes)
                                  << QStringList{"Delete Files: Are you sure you want to delete "
                                                 "the selected files ?\n"}
                                  << QStringList{"b.bin|0.00 KB"};
        QTest::newRow("two, No") << QStringList{"a.bin", "c.bin"} << int(QMessageBox::No)
                                 << QStringList{"Delete Files: Are you sure you want to delete "
                                                "the selected files ?\n"}
                                 << all;
        QTest::newRow("nothing selected") << QStringList() << 0 << QStringList() << all;
    }

    // Deletion is checked right after the click without any wait, so the refreshed list and the
    // enabled controls are expected as soon as the click returns.
    void deleteFiles()
    {
        QFETCH(QStringList, selected);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, left);
        for (const char *name : {"a.bin", "b.bin", "c.bin"})
            QVERIFY(putFile(QLatin1String(name), "x"));
        makeDialog();
        select(selected);
        if (answer)
            answerBoxes({answer});
        button("btnDelete")->click();
        QCOMPARE(DialogAnswerer::instance().messages(), messages);
        QCOMPARE(listed(), left);
        QVERIFY(selector()->isEnabled() && button("btnUpload")->isEnabled()
                && button("btnDelete")->isEnabled() && button("btnSave")->isEnabled());
    }

    // FileDelete fails once. The only box is the question, and the file remains listed.
    void refusedDeleteIsNotReported()
    {
        QVERIFY(putFile(QStringLiteral("kept.bin"), "x"));
        makeDialog();
        select({QStringLiteral("kept.bin")});
        QCOMPARE(control.failCall("FileDelete", IoError, 0, 1), 0);
        answerBoxes({QMessageBox::Yes});
        button("btnDelete")->click();
        QCOMPARE(DialogAnswerer::instance().messages().size(), 1); // the question only
        QCOMPARE(listed(), QStringList{"kept.bin|0.00 KB"});
    }

    // The icon resource is checked first, so a missing resource fails here instead of in the Save
    // As action's icon check.
    void contextMenu()
    {
        QVERIFY(!QIcon(QStringLiteral(":/res/icon/save.png")).pixmap(16).isNull());
        for (const char *name : {"a.bin", "b.bin", "c.bin"})
            QVERIFY(putFile(QLatin1String(name), "content of " + QByteArray(name)));
        makeDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        select({QStringLiteral("a.bin"), QStringLiteral("b.bin")});

        QStringList offered;
        // The menu blocks inside the emitted signal, so a timer started before the emit records
        // the offered actions and closes the menu. When no popup is open, the lambda records
        // nothing.
        auto closeMenu = [&offered] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                offered << action->text();
            menu->close();
        };
        // The right-click lands on c.bin's row. The checks below expect the earlier selection of
        // a.bin and b.bin to be replaced by c.bin alone.
        const QRect row = list()->visualItemRect(list()->topLevelItem(2));
        QTimer::singleShot(100, this, closeMenu);
        emit list()->customContextMenuRequested(row.center());
        QCOMPARE(offered, QStringList{"&Save As..."});
        QCOMPARE(list()->selectedItems().size(), 1);
        QCOMPARE(list()->selectedItems().first()->text(0), QStringLiteral("c.bin"));

        // Below the last row: no file, no menu.
        offered.clear();
        QTimer::singleShot(100, this, closeMenu);
        // A point 2 pixels above the bottom of the viewport, below the three rows. The 200 ms wait
        // lets the timer fire, and it finds no menu to record.
        emit list()->customContextMenuRequested(QPoint(5, list()->viewport()->height() - 2));
        QTest::qWait(200);
        QCOMPARE(offered, QStringList());

        // Save As fetches the right-clicked file under the chosen name.
        QAction *saveAs = nullptr;
        // The action is found by its text among the dialog's children, since nothing else here
        // names it.
        for (QAction *action : dialog->findChildren<QAction *>())
            if (action->text() == QLatin1String("&Save As..."))
                saveAs = action;
        QVERIFY(saveAs);
        QVERIFY(saveAs->icon().pixmap(16).isNull() == false);
        QCOMPARE(saveAs->statusTip(), QStringLiteral("Save As"));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("renamed.dat"));
        // Save As takes a file name, not a folder. c.bin, the right-clicked file, arrives under
        // that name, and the stored folder becomes the folder of that file.
        DialogAnswerer::instance().answerFileDialog(target);
        saveAs->trigger();
        QVERIFY(waitForTask());
        QCOMPARE(contentOf(target), QByteArray("content of c.bin"));
        QCOMPARE(storedFolder(), folder.path());

        // A failing one is reported under its camera name.
        QCOMPARE(control.failCall("FileOpen", IoError, 0, 1), 0);
        DialogAnswerer::instance().answerFileDialog(folder.filePath(QStringLiteral("second.dat")));
        answerBoxes({QMessageBox::Ok});
        saveAs->trigger();
        QVERIFY(waitForTask());
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{"File Access: Download failed:\nc.bin"});
        QCOMPARE(entries(folder.path()), QStringList{"renamed.dat"});
    }

    // Progress is measured against the first remaining count seen for a file name. For f: 1000
    // remaining gives 0, and 250 gives (1000 - 250) / 1000 = 75. A new name resets the measure: g
    // reports 500 (0), then 100 (80). In the last row, f stops at 40; g's first report of 300
    // becomes its measure, so 150 gives 50, not 85.
    void progressReports_data()
    {
        QTest::addColumn<QList<qint64>>("remaining");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<int>>("bar");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("one file") << QList<qint64>{1000, 250, 0} << QStringList{"f", "f", "f"}
                                  << QList<int>{0, 75, 100}
                                  << QStringList{"Upload: f", "Upload: f", "Upload: f"};
        QTest::newRow("next report starts a new file")
            << QList<qint64>{1000, 0, 500, 100} << QStringList{"f", "f", "g", "g"}
            << QList<int>{0, 100, 0, 80}
            << QStringList{"Upload: f", "Upload: f", "Upload: g", "Upload: g"};
        QTest::newRow("a file that ended early is not the measure of the next")
            << QList<qint64>{1000, 600, 300, 150} << QStringList{"f", "f", "g", "g"}
            << QList<int>{0, 40, 0, 50}
            << QStringList{"Upload: f", "Upload: f", "Upload: g", "Upload: g"};
    }

    void progressReports()
    {
        QFETCH(QList<qint64>, remaining);
        QFETCH(QStringList, files);
        QFETCH(QList<int>, bar);
        QFETCH(QStringList, labels);
        makeDialog();
        auto *progress = child<QProgressBar>("fileAccessProgressBar");
        for (int i = 0; i < remaining.size(); ++i) {
            // The SDK's progress signal is emitted directly, with no transfer behind it. Only the
            // dialog's handling of the reports is tested.
            emit device()->updateTransferProcess(remaining[i], files[i], QStringLiteral("Upload"));
            QCOMPARE(progress->value(), bar[i]);
            QCOMPARE(child<QLabel>("label_3")->text(), labels[i]);
            QVERIFY(progress->isVisible() && child<QLabel>("label_3")->isVisible());
        }
    }

    void firmwareSuccess()
    {
        const QString file = local.filePath(QStringLiteral("camera.ge3"));
        QVERIFY(writeFile(file, pattern(10000, 5)));
        makeDialog();
        control.journalClear();
        // Where the window is held to be looked at, each GCWritePort is slowed to one second, so
        // the running update stays on screen.
        if (holdSeconds() > 0) // long enough to be seen
            QCOMPARE(control.setLatency("GCWritePort", 1000), 0);
        BoxSeen seen;
        QVERIFY(uploadFirmware(file, seen));
        // While it runs: the note, the wait cursor, no second task.
        auto *note = child<QLabel>("label_6");
        // While the update runs, the note shows, the list label hides, the wait cursor is set, and
        // the firmware button is disabled against a second start.
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("firmware update might take several seconds"));
        QVERIFY(!child<QLabel>("label")->isVisible());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(!button("btnFirwUpgrade")->isEnabled());
        holdForLooking();

        QVERIFY(waitForTask());
        QCOMPARE(seen.text, SuccessText);
        // The wait cursor was already gone when the result box appeared, and the journal snapshot
        // shows the reset came only after the box was answered.
        QVERIFY(!seen.overrideCursor);
        QVERIFY2(!seen.journal.contains("DeviceResetReg"), "reset before the box was closed");
        QVERIFY(control.journalText().contains("DeviceResetReg"));
        QVERIFY(!note->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // After the update, the stored folder is the folder of the chosen image.
        QCOMPARE(storedFolder(), local.path());
    }

    void firmwareFailure_data()
    {
        // The skip column is how many calls of that name pass before the single failure. Rows with
        // an empty call inject nothing; their 1200000-byte image fails on free space alone, since
        // it exceeds the 1048576-byte file system.
        QTest::addColumn<QByteArray>("call"); // empty: none
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("deleteRefused");
        QTest::addColumn<int>("size");
        // An older image of that name, listed when the dialog opened on the firmware slot;
        // otherwise the slot's list was not read before the update.
        QTest::addColumn<bool>("older");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("left"); // an image of that name on the camera afterwards
        const QString goneUnknown = QStringLiteral(
            "Nothing of the image was kept on the camera, and an older image of that name, if "
            "there was one, is gone too: an upload empties it as it begins.");
        const QString notWrittenUnknown =
            QStringLiteral("Nothing of the image was written, and an older image of that name, "
                           "if there is one, is as it was.");
        QTest::newRow("at the last chunk")
            << QByteArray("FileWrite") << 2 << false << 10000 << false << goneUnknown << false;
        QTest::newRow("at opening")
            << QByteArray("FileOpen") << 0 << false << 10000 << false << notWrittenUnknown << false;
        QTest::newRow("at closing")
            << QByteArray("FileClose") << 0 << false << 10000 << false << goneUnknown << false;
        QTest::newRow("midway, delete refused")
            << QByteArray("FileWrite") << 1 << true << 10000 << false
            << "A part of the image may be left on the camera under that name: it could not be "
               "deleted."
            << true;
        QTest::newRow("at opening, older image")
            << QByteArray("FileOpen") << 0 << false << 10000 << true
            << "Nothing of the image was written, and the older image of that name is as it was."
            << true;
        QTest::newRow("at the last chunk, older image")
            << QByteArray("FileWrite") << 2 << false << 10000 << true
            << "Nothing of the image was kept on the camera, and the older image of that name is "
               "gone too: an upload empties it as it begins."
            << false;
        QTest::newRow("too large, older image")
            << QByteArray() << 0 << false << 1200000 << true
            << "The image does not fit in the camera's free space: nothing of it was written, "
               "and the older image of that name is as it was."
            << true;
        QTest::newRow("too large")
            << QByteArray() << 0 << false << 1200000 << false
            << "The image does not fit in the camera's free space: nothing of it was written, "
               "and an older image of that name, if there is one, is as it was."
            << false;
    }

    // A failed update leaves no partial image in the firmware slot; the box says what the
    // SDK's answer tells of the camera's image of that name.
    void firmwareFailure()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, skip);
        QFETCH(bool, deleteRefused);
        QFETCH(int, size);
        QFETCH(bool, older);
        QFETCH(QString, sentence);
        QFETCH(bool, left);
        const QString file = local.filePath(QStringLiteral("camera.ge3"));
        // The older 5000-byte image is put before the dialog exists, and FileSelector moves to
        // Firmware. The dialog therefore opens on the firmware slot and lists the image.
        if (older) {
            QVERIFY(putFile(QStringLiteral("camera.ge3"), pattern(5000, 1), "Firmware"));
            QVERIFY(remote()->SetValueEnum("FileSelector", "Firmware", true));
        }
        QVERIFY(writeFile(file, pattern(size, 5)));
        makeDialog();
        // The journal is cleared after the dialog has been built, so the reset check below sees
        // only this update's calls.
        control.journalClear();
        if (!call.isEmpty())
            QCOMPARE(control.failCall(call.constData(), IoError, skip, 1), 0);
        // Refusing the deletion after the failed write leaves a partial image, the one row whose
        // left column is true without an older image.
        if (deleteRefused)
            QCOMPARE(control.failCall("FileDelete", IoError, 0, 1), 0);
        BoxSeen seen;
        QVERIFY(uploadFirmware(file, seen));
        QVERIFY(waitForTask());
        QCOMPARE(seen.text, ErrorText + sentence);
        QVERIFY(!control.journalText().contains("DeviceResetReg"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The image slot is read through the camera's own list, which leaves FileSelector on
        // Firmware.
        const QMap<QString, qint64> images = cameraFiles("Firmware");
        QCOMPARE(images.contains(QStringLiteral("camera.ge3")), left);
        // Where an older image survives, it keeps its 5000 bytes, untouched by the failed update.
        if (older && left)
            QCOMPARE(images.value(QStringLiteral("camera.ge3")), qint64(5000));
    }

    // The verdict comes from the task's own result, never from a handle the GUI thread
    // assigns while the task already runs.
    void firmwareFailureNeverReportsSuccess()
    {
        const QString file = local.filePath(QStringLiteral("camera.ge3"));
        QVERIFY(writeFile(file, pattern(100)));
        QVERIFY(remote()->SetValueEnum("FileSelector", "Firmware", true));
        makeDialog();
        control.journalClear();
        // A count of -1 makes every FileOpen fail, in each of the 200 rounds below. The sentence
        // carries no older-image clause here: the dialog opened on the firmware slot, and its list
        // held no image of that name.
        QCOMPARE(control.failCall("FileOpen", IoError, 0, -1), 0);
        const QString failed = ErrorText + QStringLiteral("Nothing of the image was written.");
        // The update is repeated many times, so a result read at the wrong moment shows up in at
        // least one round; the round's number is printed with the text.
        for (int i = 0; i < 200; ++i) {
            BoxSeen seen;
            QVERIFY(uploadFirmware(file, seen));
            QVERIFY(waitForTask());
            QVERIFY2(seen.text == failed, qPrintable(QString::number(i) + ": " + seen.text));
        }
        QVERIFY(!control.journalText().contains("DeviceResetReg"));
    }

    // Accesses of the camera's file buffer: one per block transferred.
    int blockAccesses() const { return int(control.journalText().count(" FileAccessBuffer ")); }

    // Starts a transfer of a 300,000-byte file on a camera slowed to several seconds for it
    // and waits until a quarter has gone; false when it did not get there.
    bool slowTransferUnderWay(const QString &command)
    {
        // A download first needs the file on the camera. The local copy is written in both cases;
        // only the upload reads it.
        const QByteArray content = pattern(300000, 9);
        if (command == QLatin1String("download") && !putFile(QStringLiteral("big.bin"), content))
            return false;
        if (!writeFile(local.filePath(QStringLiteral("big.bin")), content))
            return false;
        makeDialog();
        control.journalClear();
        // 15 ms per GCWritePort stretches the 300000-byte transfer over seconds. The journal is
        // cleared just before, so blockAccesses counts only this transfer.
        if (control.setLatency("GCWritePort", 15) != 0)
            return false;
        if (command == QLatin1String("download")) {
            select({QStringLiteral("big.bin")});
            DialogAnswerer::instance().answerFileDialog(downloads.path());
            button("btnSave")->click();
        } else {
            answerFiles(local.path(), {QStringLiteral("big.bin")});
            button("btnUpload")->click();
        }
        auto *bar = child<QProgressBar>("fileAccessProgressBar");
        // The wait ends once the progress bar is visible and at 25 or more, so the close comes
        // well before the transfer's end.
        return QTest::qWaitFor([bar] { return bar->isVisible() && bar->value() >= 25; }, 30000);
    }

    // Closing the dialog while a slowed transfer runs never holds the GUI thread: the
    // dialog is gone from the screen at once, the transfer ends after the block in flight,
    // and no part of a file is left as if it were whole: the camera's file of a cancelled
    // upload is deleted, the local file of a cancelled download never appears. No message.
    void closeDuringTransfer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("close");
        QTest::newRow("upload, closed") << "upload"
                                        << "close";
        QTest::newRow("upload, Escape") << "upload"
                                        << "escape";
        QTest::newRow("upload, dialog destroyed") << "upload"
                                                  << "delete";
        QTest::newRow("download, closed") << "download"
                                          << "close";
    }

    // The close is done by the close button, by Escape, or by deleting the dialog, and atClose is
    // read right after. Flushing the deferred deletions also runs any deleteLater the close
    // posted, within the measured time.
    void closeDuringTransfer()
    {
        QFETCH(QString, command);
        QFETCH(QString, close);
        QVERIFY(downloads.isValid());
        QVERIFY(slowTransferUnderWay(command));
        QElapsedTimer held;
        held.start();
        if (close == QLatin1String("close"))
            dialog->close();
        else if (close == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            delete dialog;
        const int atClose = blockAccesses();
        QVERIFY(!dialog || !dialog->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The rest of the transfer takes seconds: the GUI thread waited for it when well
        // above this.
        QVERIFY2(held.elapsed() < 2000, qPrintable(QString::number(held.elapsed()) + " ms"));

        // Waits for every transfer the dialog class started. The dialog must then be gone, and at
        // most one block may follow the close: the one in flight.
        QVERIFY(ZrCFileAccess::waitForTransfers(30000));
        QTRY_VERIFY(dialog.isNull());
        QVERIFY2(
            blockAccesses() - atClose <= 1,
            qPrintable(QStringLiteral("%1 blocks after the close").arg(blockAccesses() - atClose)));
        QCOMPARE(control.setLatency("GCWritePort", 0), 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
        // A cancelled download leaves the camera's 300000-byte file whole and writes nothing
        // locally. A cancelled upload leaves no big.bin on the camera.
        if (command == QLatin1String("download")) {
            QCOMPARE(entries(downloads.path()), QStringList());
            QCOMPARE(cameraFiles().value(QStringLiteral("big.bin")), qint64(300000));
        } else {
            QVERIFY(!cameraFiles().contains(QStringLiteral("big.bin")));
        }

        // The progress callback went with the dialog.
        QSignalSpy progress(device(), &ZrCFeatureManager::updateTransferProcess);
        QVERIFY(putFile(QStringLiteral("after.bin"), pattern(100)));
        QTest::qWait(50);
        QCOMPARE(progress.count(), 0);
    }

    // Transfers never take a thread of Qt's global pool, which Qt's painting waits for.
    // With that pool at one thread, as on a one-CPU machine, work the GUI thread queues
    // there runs while an upload or a download goes on; with that thread busy, a close
    // ends the transfer within a block. A transfer left alone brings its file whole.
    void transfersLeaveTheGlobalPool_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("close");
        QTest::newRow("upload") << "upload" << false;
        QTest::newRow("download") << "download" << false;
        QTest::newRow("upload, closed") << "upload" << true;
        QTest::newRow("download, closed") << "download" << true;
    }

    void transfersLeaveTheGlobalPool()
    {
        QFETCH(QString, command);
        QFETCH(bool, close);
        QVERIFY(downloads.isValid());
        // The guard keeps the global pool at one thread for this function, as the comment above
        // describes.
        GlobalPoolOfOne pool;
        QVERIFY(slowTransferUnderWay(command));
        QElapsedTimer queued;
        queued.start();
        // The job queued on the pool must run while the transfer still goes on; the failure
        // message reports how long it waited otherwise.
        QVERIFY2(GlobalPoolOfOne::queuedJobRuns(
                     [this] { return !dialog || selector()->isEnabled(); }, 30000),
                 qPrintable(QStringLiteral("the pool's job waited for the transfer's end: %1 ms")
                                .arg(queued.elapsed())));

        const QByteArray content = pattern(300000, 9);
        if (close) {
            // hold keeps the pool's only thread busy during the close. The transfer still has to
            // stop within a block without help from that pool, and free must then succeed.
            pool.hold();
            dialog->close();
            const int atClose = blockAccesses();
            QVERIFY(ZrCFileAccess::waitForTransfers(30000));
            QVERIFY2(
                blockAccesses() - atClose <= 1,
                qPrintable(
                    QStringLiteral("%1 blocks after the close").arg(blockAccesses() - atClose)));
            QVERIFY(pool.free());
            QTRY_VERIFY(dialog.isNull());
            QCOMPARE(control.setLatency("GCWritePort", 0), 0);
            if (command == QLatin1String("download")) {
                QCOMPARE(entries(downloads.path()), QStringList());
                QCOMPARE(cameraFiles().value(QStringLiteral("big.bin")), qint64(300000));
            } else {
                QVERIFY(!cameraFiles().contains(QStringLiteral("big.bin")));
            }
        } else {
            // Left alone, the transfer must bring the whole 300000 bytes. The local files are
            // removed afterwards, because downloads is shared across test functions and other
            // tests expect it empty.
            QVERIFY(waitForTask());
            QCOMPARE(control.setLatency("GCWritePort", 0), 0);
            if (command == QLatin1String("download")) {
                QCOMPARE(contentOf(downloads.filePath(QStringLiteral("big.bin"))), content);
                QVERIFY(QFile::remove(downloads.filePath(QStringLiteral("big.bin"))));
            } else {
                QCOMPARE(cameraFiles().value(QStringLiteral("big.bin")), qint64(300000));
                const QString back = downloads.filePath(QStringLiteral("back.bin"));
                long long counter = 0;
                // The uploaded file is read back through the SDK, not through the dialog, to
                // compare its bytes with the source.
                QVERIFY(device()->SaveDeviceFile(QFile::encodeName(back).constData(), "big.bin",
                                                 "UserData1", &counter));
                QCOMPARE(contentOf(back), content);
                QVERIFY(QFile::remove(back));
            }
        }
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
    }

    // The camera closes right after its dialog, as with a closed camera window, while the
    // cancelled transfer is still in its block: the task ends without touching what went.
    void cameraClosedDuringTransfer()
    {
        // The dialog is deleted and the camera closed right away, while the cancelled upload is
        // still in its slowed block. Setting camera to nullptr keeps closeCamera from closing the
        // same key twice.
        QVERIFY(slowTransferUnderWay(QStringLiteral("upload")));
        delete dialog;
        manager->CloseCamera(key);
        camera = nullptr;
        QVERIFY(ZrCFileAccess::waitForTransfers(30000));
        // closeCamera still releases the manager and the library. The default camera is reopened
        // so that cleanup finds it.
        closeCamera();
        QCOMPARE(control.setLatency("GCWritePort", 0), 0);
        QVERIFY(openCamera(SimProducers::folder(), QString::fromLatin1(CameraId)));
    }

    // A firmware update is never cut off by a close: the close is refused, the dialog says
    // why, and the update runs to its end with its result and the camera reset.
    void closeDuringFirmwareUpdate_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("closed") << false;
        QTest::newRow("Escape") << true;
    }

    // A 100000-byte image with GCWritePort slowed to 10 ms each. The close comes once the bar
    // passes 25, while the update is still writing.
    void closeDuringFirmwareUpdate()
    {
        QFETCH(bool, escape);
        const QString file = local.filePath(QStringLiteral("camera.ge3"));
        QVERIFY(writeFile(file, pattern(100000, 5)));
        makeDialog();
        control.journalClear();
        QCOMPARE(control.setLatency("GCWritePort", 10), 0);
        BoxSeen seen;
        QVERIFY(uploadFirmware(file, seen));
        auto *bar = child<QProgressBar>("fileAccessProgressBar");
        QVERIFY(QTest::qWaitFor([bar] { return bar->isVisible() && bar->value() >= 25; }, 30000));
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
        // After the deferred deletions are flushed, the dialog is still alive and visible, showing
        // why it was not closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(child<QLabel>("label_6")->text(),
                 QStringLiteral("The firmware update is still running: this window can be "
                                "closed once it has ended."));
        QVERIFY(child<QLabel>("label_6")->isVisible());

        // The update ends normally despite the close: success box, camera reset, and every block
        // written.
        QVERIFY(waitForTask());
        QCOMPARE(control.setLatency("GCWritePort", 0), 0);
        QCOMPARE(seen.text, SuccessText);
        QVERIFY(control.journalText().contains("DeviceResetReg"));
        QCOMPARE(blockAccesses(), (100000 + 4095) / 4096); // the whole image was written
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Once it has ended, the dialog closes.
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
    }
};

LUMIVEX_TEST_MAIN(TestFileAccess)
#include "tst_fileaccess.moc"
