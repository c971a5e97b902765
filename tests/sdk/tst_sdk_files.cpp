// Camera files and camera settings files through the public C functions, against the
// simulated producers.

#include "simcamera.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <vector>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

struct Progress {
    std::mutex mutex;
    std::vector<long long> remaining;
    QStringList names, operations;

    static void report(void *context, long long *remaining, const char *fileName,
                       const char *operation)
    {
        auto *self = static_cast<Progress *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->remaining.push_back(*remaining);
        self->names << QString::fromUtf8(fileName ? fileName : "");
        self->operations << QString::fromUtf8(operation ? operation : "");
    }
};

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The names the camera lists in a slot.
QStringList listing(SimCamera &camera, const char *slot)
{
    QStringList names;
    if (ZrFeatureSetValueEnum(camera.remote, camera.feature("FileSelector"), slot, false) != 0)
        return {"<no slot>"};
    const long long count = camera.integer("FilenameCount");
    for (long long i = 0; i < count; ++i) {
        ZrFeatureSetValueInt64(camera.remote, camera.feature("FilenameIndex"), i, false);
        char name[512] = {};
        ZrFeatureGetValueString(camera.remote, camera.feature("Filename"), name, sizeof name, false,
                                true);
        names << QString::fromUtf8(name) + ":" + QString::number(camera.integer("FileSize"));
    }
    return names;
}

// The port reads an upload of the file at local makes before it reads the camera's answer
// to its Open, counted in the journal of one under another name, deleted afterwards; -1
// where there is no such answer.
int readsBeforeOpenAnswer(SimCamera &camera, const QString &local)
{
    camera.control.journalClear();
    long long counter = 0;
    if (ZrDeviceLoadFile(camera.device, "probe.bin", local.toUtf8().constData(), "UserData1",
                         &counter)
            != ZR_ERR_SUCCESS
        || ZrDeviceDeleteFile(camera.device, "probe.bin", "UserData1") != ZR_ERR_SUCCESS)
        return -1;
    int reads = 0;
    for (const QByteArray &line : camera.control.journalText().split('\n')) {
        if (!line.startsWith("GCReadPort "))
            continue;
        if (line.contains(" FileOperationStatus"))
            return reads;
        ++reads;
    }
    return -1;
}

} // namespace

class TestSdkFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void uploadListDownloadDelete();
    void failedTransfersLeaveNoHalfFile_data();
    void failedTransfersLeaveNoHalfFile();
    void cancelledTransfers_data();
    void cancelledTransfers();
    void failedUploadsKeepOrNameTheCameraFile_data();
    void failedUploadsKeepOrNameTheCameraFile();
    void settingsRestoreTheCamera();
    void badSettingsFilesAreRefused_data();
    void badSettingsFilesAreRefused();
    void unansweredSettingsReadKeepsTheOldFile_data();
    void unansweredSettingsReadKeepsTheOldFile();
};

void TestSdkFiles::uploadListDownloadDelete()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    QTemporaryDir dir;
    const QByteArray content = pattern(10000); // three chunks of the camera's 4096 bytes
    const QString local = dir.filePath("calibration.bin");
    QVERIFY(writeFile(local, content));

    Progress progress;
    QCOMPARE(ZrDeviceRegisterFileAccessCB(camera.device, &progress, &Progress::report),
             ZR_ERR_SUCCESS);
    long long counter = 0;
    QCOMPARE(ZrDeviceLoadFile(camera.device, "calibration.bin", local.toUtf8().constData(),
                              "UserData2", &counter),
             ZR_ERR_SUCCESS);
    QCOMPARE(progress.remaining, (std::vector<long long>{10000, 5904, 1808, 0}));
    QCOMPARE(progress.names.first(), QStringLiteral("calibration.bin"));
    QCOMPARE(progress.operations.first(), QStringLiteral("Upload"));
    QCOMPARE(counter, 10000LL);
    QVERIFY(listing(camera, "UserData2").contains("calibration.bin:10000"));
    QVERIFY(!listing(camera, "UserData1").contains("calibration.bin:10000"));

    progress.remaining.clear();
    const QString back = dir.filePath("back.bin");
    QCOMPARE(ZrDeviceSaveFile(camera.device, back.toUtf8().constData(), "calibration.bin",
                              "UserData2", &counter),
             ZR_ERR_SUCCESS);
    QCOMPARE(readFile(back), content);
    QCOMPARE(progress.remaining.front(), 10000LL);
    QCOMPARE(progress.remaining.back(), 0LL);
    QCOMPARE(progress.operations.last(), QStringLiteral("Download"));

    QCOMPARE(ZrDeviceDeleteFile(camera.device, "calibration.bin", "UserData2"), ZR_ERR_SUCCESS);
    QVERIFY(!listing(camera, "UserData2").contains("calibration.bin:10000"));
    QVERIFY(ZrDeviceDeleteFile(camera.device, "calibration.bin", "UserData2") != ZR_ERR_SUCCESS);

    // No report after the callback is gone.
    QCOMPARE(ZrDeviceUnRegisterFileAccessCB(camera.device), ZR_ERR_SUCCESS);
    progress.remaining.clear();
    QCOMPARE(ZrDeviceLoadFile(camera.device, "calibration.bin", local.toUtf8().constData(),
                              "UserData2", &counter),
             ZR_ERR_SUCCESS);
    QVERIFY(progress.remaining.empty());
}

void TestSdkFiles::failedTransfersLeaveNoHalfFile_data()
{
    QTest::addColumn<QByteArray>("failingCall");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("older");
    QTest::newRow("upload fails halfway") << QByteArray("FileWrite") << true << false;
    QTest::newRow("upload over an older file fails halfway")
        << QByteArray("FileWrite") << true << true;
    QTest::newRow("upload fails at closing") << QByteArray("FileClose") << true << false;
    QTest::newRow("download fails halfway") << QByteArray("FileRead") << false << true;
}

void TestSdkFiles::failedTransfersLeaveNoHalfFile()
{
    QFETCH(QByteArray, failingCall);
    QFETCH(bool, upload);
    QFETCH(bool, older);
    SimCamera camera;
    QVERIFY(camera.ok());
    QTemporaryDir dir;
    const QByteArray content = pattern(9000);
    const QString local = dir.filePath("data.bin");
    QVERIFY(writeFile(local, content));
    long long counter = 0;
    if (older)
        QCOMPARE(ZrDeviceLoadFile(camera.device, "data.bin", local.toUtf8().constData(),
                                  "UserData1", &counter),
                 ZR_ERR_SUCCESS);
    const QString old = dir.filePath("old.bin");
    QVERIFY(writeFile(old, "the good old file"));
    // The second chunk fails, or the close after the last.
    QCOMPARE(camera.control.failCall(failingCall.constData(), ZR_ERR_IO,
                                     failingCall == "FileClose" ? 0 : 1, 1),
             0);
    const ZR_RESULT rc = upload
        ? ZrDeviceLoadFile(camera.device, "data.bin", local.toUtf8().constData(), "UserData1",
                           &counter)
        : ZrDeviceSaveFile(camera.device, old.toUtf8().constData(), "data.bin", "UserData1",
                           &counter);
    QVERIFY(rc != ZR_ERR_SUCCESS);
    QCOMPARE(readFile(old), QByteArray("the good old file"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left
    // A failed upload deletes the camera's file it opened (an older one included: opening
    // it for writing emptied it); a failed download leaves the camera's file alone.
    QCOMPARE(listing(camera, "UserData1").filter(QStringLiteral("data.bin:")),
             upload ? QStringList() : QStringList{"data.bin:9000"});
    // The camera is usable afterwards.
    QCOMPARE(ZrDeviceLoadFile(camera.device, "data.bin", local.toUtf8().constData(), "UserData1",
                              &counter),
             ZR_ERR_SUCCESS);
}

// Asked before each block: cancels from the given block on (-1: never), counting the
// blocks it was asked about.
struct CancelAt {
    int block = -1;
    int asked = 0;
    static int ask(void *context)
    {
        auto *self = static_cast<CancelAt *>(context);
        const int block = self->asked++;
        return self->block >= 0 && block >= self->block ? 1 : 0;
    }
};

void TestSdkFiles::cancelledTransfers_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("upload cancelled at its second block") << true << 1;
    QTest::newRow("upload cancelled before its first block") << true << 0;
    QTest::newRow("upload never cancelled") << true << -1;
    QTest::newRow("download cancelled at its second block") << false << 1;
    QTest::newRow("download never cancelled") << false << -1;
}

// A cancelled transfer ends before its next block with -1012 and leaves no part of a file
// as if whole: an upload deletes the camera's file, a download keeps the local one as it
// was.
void TestSdkFiles::cancelledTransfers()
{
    QFETCH(bool, upload);
    QFETCH(int, cancelAt);
    SimCamera camera;
    QVERIFY(camera.ok());
    QTemporaryDir dir;
    const QByteArray content = pattern(10000); // three blocks of 4096 bytes
    const QString local = dir.filePath("data.bin");
    QVERIFY(writeFile(local, content));
    long long counter = 0;
    if (!upload)
        QCOMPARE(ZrDeviceLoadFile(camera.device, "data.bin", local.toUtf8().constData(),
                                  "UserData1", &counter),
                 ZR_ERR_SUCCESS);
    const QString old = dir.filePath("old.bin");
    QVERIFY(writeFile(old, "the good old file"));
    CancelAt cancel{cancelAt};
    const ZR_RESULT rc = upload
        ? ZrDeviceLoadFileCancellable(camera.device, "data.bin", local.toUtf8().constData(),
                                      "UserData1", &counter, &CancelAt::ask, &cancel)
        : ZrDeviceSaveFileCancellable(camera.device, old.toUtf8().constData(), "data.bin",
                                      "UserData1", &counter, &CancelAt::ask, &cancel);
    if (cancelAt < 0) {
        QCOMPARE(rc, ZR_ERR_SUCCESS);
        QCOMPARE(cancel.asked, 3);
        QCOMPARE(listing(camera, "UserData1"), QStringList{"data.bin:10000"});
        QCOMPARE(readFile(upload ? local : old), content);
        return;
    }
    QCOMPARE(rc, ZR_ERR_ABORT);
    QCOMPARE(cancel.asked, cancelAt + 1); // no block after the cancel
    QCOMPARE(counter, 4096LL * cancelAt);
    if (upload) {
        QCOMPARE(listing(camera, "UserData1"), QStringList());
    } else {
        QCOMPARE(listing(camera, "UserData1"), QStringList{"data.bin:10000"});
        QCOMPARE(readFile(old), QByteArray("the good old file"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestSdkFiles::failedUploadsKeepOrNameTheCameraFile_data()
{
    QTest::addColumn<QByteArray>("failingCall"); // empty: none
    QTest::addColumn<int>("code");               // the failing call's answer
    QTest::addColumn<int>("skip");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("deleteRefused");
    QTest::addColumn<int>("filler"); // bytes of another file; 0: none
    QTest::addColumn<int>("older");  // bytes of an older file of that name; 0: none
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("left"); // the camera's file of that name afterwards
    const int io = ZR_ERR_IO;
    // Nothing is written when opening the camera's file fails, so the older one stays; the
    // answer is the failure's own, which tells that the file was never opened.
    QTest::newRow("open for writing fails") << QByteArray("FileOpen") << io << 0 << 1 << false << 0
                                            << 200000 << 400000 << io << "older";
    QTest::newRow("link lost before the file is opened")
        << QByteArray("GCWritePort") << io << 0 << -1 << false << 0 << 200000 << 400000 << io
        << "older";
    // The camera opened the file but its answer was lost: the file counts as opened.
    QTest::newRow("the answer to the open is lost")
        << QByteArray("answer to Open") << io << 0 << 1 << false << 0 << 200000 << 400000
        << int(ZR_ERR_FILE_DELETED) << "none";
    // A failure after the open deletes the camera's file, the older one's bytes included.
    QTest::newRow("write fails") << QByteArray("FileWrite") << io << 1 << 1 << false << 0 << 200000
                                 << 400000 << int(ZR_ERR_FILE_DELETED) << "none";
    // GenTL's own code for a full resource, from a port write: no refusal of the SDK's.
    QTest::newRow("a port write answers resource exhausted")
        << QByteArray("GCWritePort") << int(ZR_ERR_RESOURCE_EXHAUSTED) << 39 << 1 << false << 0
        << 200000 << 400000 << int(ZR_ERR_FILE_DELETED) << "none";
    // The link is lost from a port write on: the part written cannot be deleted.
    QTest::newRow("link lost early") << QByteArray("GCWritePort") << io << 39 << -1 << false << 0
                                     << 200000 << 400000 << int(ZR_ERR_FILE_PART_LEFT) << "part";
    QTest::newRow("link lost late") << QByteArray("GCWritePort") << io << 399 << -1 << false << 0
                                    << 200000 << 400000 << int(ZR_ERR_FILE_PART_LEFT) << "part";
    QTest::newRow("write fails, delete refused")
        << QByteArray("FileWrite") << io << 1 << 1 << true << 0 << 0 << 10000
        << int(ZR_ERR_FILE_PART_LEFT) << "part";
    // The file system holds 1 MiB.
    QTest::newRow("larger than the file system")
        << QByteArray() << 0 << 0 << 0 << false << 0 << 200000 << 1200000
        << int(ZR_ERR_FILE_TOO_LARGE) << "older";
    QTest::newRow("larger than the free space and the older file")
        << QByteArray() << 0 << 0 << 0 << false << 700000 << 200000 << 400000
        << int(ZR_ERR_FILE_TOO_LARGE) << "older";
    QTest::newRow("larger than the free space, new name")
        << QByteArray() << 0 << 0 << 0 << false << 600000 << 0 << (1 << 20) - 600000 + 1
        << int(ZR_ERR_FILE_TOO_LARGE) << "none";
    QTest::newRow("fits exactly in the free space and the older file")
        << QByteArray() << 0 << 0 << 0 << false << 600000 << 300000 << (1 << 20) - 600000
        << int(ZR_ERR_SUCCESS) << "whole";
    QTest::newRow("fits exactly in the free space, new name")
        << QByteArray() << 0 << 0 << 0 << false << 600000 << 0 << (1 << 20) - 600000
        << int(ZR_ERR_SUCCESS) << "whole";
}

// A failed upload leaves the older file of that name where the camera's file was never
// opened, refuses before opening it a file that cannot fit, and says which: its answer
// tells a refusal, a file deleted after the open, and a part left, from a failure before
// the open, which answers the failure's own code.
void TestSdkFiles::failedUploadsKeepOrNameTheCameraFile()
{
    QFETCH(QByteArray, failingCall);
    QFETCH(int, code);
    QFETCH(int, skip);
    QFETCH(int, count);
    QFETCH(bool, deleteRefused);
    QFETCH(int, filler);
    QFETCH(int, older);
    QFETCH(int, size);
    QFETCH(int, result);
    QFETCH(QString, left);
    SimCamera camera;
    QVERIFY(camera.ok());
    QTemporaryDir dir;
    const QString local = dir.filePath("data.bin");
    long long counter = 0;
    auto put = [&](const char *name, int bytes) {
        return writeFile(local, pattern(bytes))
            && ZrDeviceLoadFile(camera.device, name, local.toUtf8().constData(), "UserData1",
                                &counter)
            == ZR_ERR_SUCCESS;
    };
    if (filler)
        QVERIFY(put("filler.bin", filler));
    if (older)
        QVERIFY(put("data.bin", older));
    QVERIFY(writeFile(local, pattern(size)));
    if (failingCall == "answer to Open") {
        skip = readsBeforeOpenAnswer(camera, local);
        QVERIFY(skip >= 0);
        failingCall = "GCReadPort";
    }
    if (!failingCall.isEmpty())
        QCOMPARE(camera.control.failCall(failingCall.constData(), code, skip, count), 0);
    if (deleteRefused)
        QCOMPARE(camera.control.failCall("FileDelete", ZR_ERR_IO, 0, 1), 0);
    QCOMPARE(ZrDeviceLoadFile(camera.device, "data.bin", local.toUtf8().constData(), "UserData1",
                              &counter),
             ZR_RESULT(result));
    QCOMPARE(camera.control.clearFaults(), 0); // the link is back
    const QStringList listed = listing(camera, "UserData1").filter(QStringLiteral("data.bin:"));
    if (left == QLatin1String("older")) {
        QCOMPARE(listed, QStringList{QStringLiteral("data.bin:%1").arg(older)});
    } else if (left == QLatin1String("whole")) {
        QCOMPARE(listed, QStringList{QStringLiteral("data.bin:%1").arg(size)});
    } else if (left == QLatin1String("none")) {
        QCOMPARE(listed, QStringList());
    } else {
        QCOMPARE(listed.size(), 1);
        QVERIFY2(listed.first().section(':', 1).toInt() < size, qPrintable(listed.first()));
    }
}

void TestSdkFiles::settingsRestoreTheCamera()
{
    SimCamera camera;
    QVERIFY(camera.ok());
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("kamera-\u00fc.txt").toUtf8();
    const long long width = camera.integer("Width");
    double exposure = 0;
    QCOMPARE(ZrFeatureSetValueFloat(camera.remote, camera.feature("ExposureTime"), 1234.5, false),
             ZR_ERR_SUCCESS);
    QCOMPARE(ZrDeviceSaveSettings(camera.device, path.constData()), ZR_ERR_SUCCESS);
    QVERIFY(readFile(QString::fromUtf8(path)).contains("ExposureTime\t1234.5"));

    QCOMPARE(ZrFeatureSetValueInt64(camera.remote, camera.feature("Width"), width - 16, false),
             ZR_ERR_SUCCESS);
    QCOMPARE(ZrFeatureSetValueFloat(camera.remote, camera.feature("ExposureTime"), 99.0, false),
             ZR_ERR_SUCCESS);
    QCOMPARE(ZrFeatureSetValueEnum(camera.remote, camera.feature("PixelFormat"), "Mono12", false),
             ZR_ERR_SUCCESS);
    QCOMPARE(ZrDeviceLoadSettings(camera.device, path.constData()), ZR_ERR_SUCCESS);
    QCOMPARE(camera.integer("Width"), width);
    QCOMPARE(ZrFeatureGetValueFloat(camera.remote, camera.feature("ExposureTime"), &exposure, false,
                                    true),
             ZR_ERR_SUCCESS);
    QCOMPARE(exposure, 1234.5);
    char format[512] = {};
    QCOMPARE(ZrFeatureGetValueEnum(camera.remote, camera.feature("PixelFormat"), format,
                                   sizeof format, false, true),
             ZR_ERR_SUCCESS);
    QCOMPARE(QByteArray(format), QByteArray("Mono8"));
}

void TestSdkFiles::badSettingsFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("foreign file") << QByteArray("\x89PNG\r\n\x1a\nWidth\t64\n");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("line without a value")
        << QByteArray("# Trelvik camera settings 1\nExposureTime\t50\nWidth 64\n");
    QTest::newRow("unknown feature")
        << QByteArray("# Trelvik camera settings 1\nNoSuchFeature\t1\n");
    QTest::newRow("value of the wrong type")
        << QByteArray("# Trelvik camera settings 1\nWidth\twide\n");
}

void TestSdkFiles::badSettingsFilesAreRefused()
{
    QFETCH(QByteArray, content);
    SimCamera camera;
    QVERIFY(camera.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.txt");
    QVERIFY(writeFile(path, content));
    double before = 0, after = 0;
    ZrFeatureGetValueFloat(camera.remote, camera.feature("ExposureTime"), &before, false, true);
    const long long width = camera.integer("Width");
    QVERIFY(ZrDeviceLoadSettings(camera.device, path.toUtf8().constData()) != ZR_ERR_SUCCESS);
    ZrFeatureGetValueFloat(camera.remote, camera.feature("ExposureTime"), &after, false, true);
    // Nothing of a refused file reaches the camera.
    QCOMPARE(after, before);
    QCOMPARE(camera.integer("Width"), width);
    QVERIFY(ZrDeviceLoadSettings(camera.device, dir.filePath("missing.txt").toUtf8().constData())
            != 0);
}

void TestSdkFiles::unansweredSettingsReadKeepsTheOldFile_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("skip"); // successful reads before the one that fails
    QTest::newRow("a read times out") << int(ZR_ERR_TIMEOUT) << 10;
    QTest::newRow("a read fails in transfer") << int(ZR_ERR_IO) << 30;
}

void TestSdkFiles::unansweredSettingsReadKeepsTheOldFile()
{
    QFETCH(int, code);
    QFETCH(int, skip);
    SimCamera camera;
    QVERIFY(camera.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.txt");
    QVERIFY(writeFile(path, "the good old file"));
    QCOMPARE(camera.control.failCall("GCReadPort", code, skip, 1), 0);
    // A file without the settings the camera did not give is no copy of its settings.
    QCOMPARE(ZrDeviceSaveSettings(camera.device, path.toUtf8().constData()), ZR_RESULT(code));
    QCOMPARE(readFile(path), QByteArray("the good old file"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // One failing read is no lost camera: the next save works.
    QCOMPARE(ZrDeviceSaveSettings(camera.device, path.toUtf8().constData()), ZR_ERR_SUCCESS);
    QVERIFY(readFile(path).contains("ExposureTime\t"));
}

void TestSdkFiles::init()
{
    if (!SimProducers::built())
        LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
}

LUMIVEX_TEST_MAIN(TestSdkFiles)
#include "tst_sdk_files.moc"
