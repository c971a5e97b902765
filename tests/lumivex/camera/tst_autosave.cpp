// Auto-save: numbering without overwriting, formats, the folder fallback, names from
// camera texts, the memory budget, and auto-save of a running stream.

#include "acquisition/zrcacqengine.h"
#include "acquisition/zrcacqthreadautosave.h"
#include "testsupport.h"
#include "viewercamera.h"
#include "zrchandover.h"
#include "zrcsettings.h"

#include <QDir>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <pfnc.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

class TestAutoSave : public QObject
{
    Q_OBJECT

    std::vector<unsigned char> pixels = std::vector<unsigned char>(32 * 16, 0x80);

    // Describes one 32x16 Mono8 frame over the shared pixel vector, so every frame holds the same
    // 512 bytes and differs only in imageId.
    _ZR_BUFFER_INFO frame(quint64 id)
    {
        _ZR_BUFFER_INFO info;
        // Zeroing first leaves every field not set below at zero rather than indeterminate.
        std::memset(&info, 0, sizeof info);
        info.imageData = pixels.data();
        info.width = 32;
        info.height = 16;
        // 32 × 16 pixels at one byte each gives 512 bytes; the RAW size check and the short-buffer
        // case depend on this.
        info.imageSize = pixels.size();
        info.pixelFormat = pfnc::Mono8;
        info.imageId = id;
        return info;
    }

    // Runs one auto-save of `count` frames and waits for the thread's end.
    void saveFrames(ZrCAcqThreadAutoSave &saver, unsigned count, const QString &prefix)
    {
        // The count passed to start is the number of frames the series takes, so submitting
        // exactly that many lets the thread end by itself and wait returns without requestExit.
        QVERIFY(saver.start(count, prefix, QThread::InheritPriority));
        for (unsigned i = 0; i < count; ++i)
            saver.submit(frame(i));
        QVERIFY(saver.wait(10000));
    }

    // Lists only regular files, sorted by name, so the lists compare in a fixed order.
    static QStringList files(const QString &dir)
    {
        return QDir(dir).entryList(QDir::Files, QDir::Name);
    }

private slots:
    // Each row gives the format in upper case, and the tests expect the same text as the file
    // extension.
    void numberingNeverOverwrites_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("png") << "PNG";
        QTest::newRow("bmp") << "BMP";
        QTest::newRow("raw") << "RAW";
    }
    void numberingNeverOverwrites()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        ZrCSettings::getInstance().Set("Directory", "SaveImageDir", dir.path());
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", format);
        ZrCAcqThreadAutoSave saver;
        // Emitted on the saving thread: counted there, read here.
        std::atomic<int> saved{0};
        // The lambda runs on the saving thread, so only an atomic counter is read from the test
        // thread.
        QObject::connect(&saver, &ZrCAcqThreadAutoSave::imageSaved, [&saved] { ++saved; });
        saveFrames(saver, 3, "cam_");
        const QString s = "." + format;
        // In an empty folder, numbering starts at 0: three frames give cam_0, cam_1 and cam_2.
        QCOMPARE(files(dir.path()), QStringList({"cam_0" + s, "cam_1" + s, "cam_2" + s}));
        // Keeps the bytes of the first file so the second run can be shown to leave it unchanged.
        const QByteArray first = [&] {
            QFile f(dir.filePath("cam_0" + s));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // A second run into the same folder continues after the existing files.
        saveFrames(saver, 2, "cam_");
        // The second run of two frames takes numbers 3 and 4, which gives five files in all.
        QCOMPARE(files(dir.path()).size(), 5);
        QVERIFY(QFile::exists(dir.filePath("cam_4" + s)));
        QFile again(dir.filePath("cam_0" + s));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), first);
        // Polls until the counter reaches five, because the signals come from the other thread.
        QTRY_COMPARE(saved.load(), 5);
        // Checks the content: BMP starts with "BM", PNG with the start of its signature, and RAW
        // is the 512 pixel bytes with no header.
        if (format == "BMP")
            QVERIFY(first.startsWith("BM"));
        if (format == "PNG")
            QVERIFY(first.startsWith("\x89PNG"));
        if (format == "RAW")
            QCOMPARE(first.size(), int(pixels.size()));
    }

    void countZeroSavesNothing()
    {
        QTemporaryDir dir;
        ZrCSettings::getInstance().Set("Directory", "SaveImageDir", dir.path());
        ZrCAcqThreadAutoSave saver;
        // A series of zero frames still starts, and it writes nothing.
        saveFrames(saver, 0, "x_");
        // This frame arrives after the thread has ended, and it must not produce a file either.
        saver.submit(frame(1));
        QVERIFY(files(dir.path()).isEmpty());
    }

    // An empty folder setting writes into the data folder, not the file-system root.
    void emptyFolderFallsBackToDataFolder()
    {
        ZrCSettings::getInstance().Set("Directory", "SaveImageDir", QString());
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", "RAW");
        ZrCAcqThreadAutoSave saver;
        saveFrames(saver, 1, "fallback_");
        // The fallback target is the dataDir member of the settings singleton.
        QVERIFY(QFile::exists(ZrCSettings::getInstance().dataDir + "/fallback_0.RAW"));
    }

    // Copies beyond the budget are skipped and counted, never queued; copies within
    // it are written.
    void memoryBudget_data()
    {
        // Zero stands for a budget one byte below one frame, so no copy can ever fit.
        QTest::addColumn<int>("budgetFrames");
        QTest::newRow("below one frame") << 0;
        QTest::newRow("three frames") << 3;
    }
    void memoryBudget()
    {
        QFETCH(int, budgetFrames);
        QTemporaryDir dir;
        ZrCSettings::getInstance().Set("Directory", "SaveImageDir", dir.path());
        ZrCAcqThreadAutoSave saver;
        // Worked values: 3 frames gives a budget of 1536 bytes, and 0 gives 511 bytes.
        saver.setMemoryBudget(budgetFrames ? budgetFrames * pixels.size() : pixels.size() - 1);
        QVERIFY(saver.start(10, "b_", QThread::InheritPriority));
        for (int i = 0; i < 10; ++i)
            saver.submit(frame(i));
        // Waits until every copy that was let in has been written and released.
        QTRY_COMPARE(saver.queuedBytes(), 0ull);
        // When frames are skipped, the count of 10 is never reached, so the series is ended
        // explicitly.
        saver.requestExit();
        QVERIFY(saver.wait(10000));
        if (budgetFrames == 0) {
            QCOMPARE(saver.skippedCount(), 10u);
            QCOMPARE(saver.savedCount(), 0u);
        } else {
            // The first copies always fit; the thread may have made room for more.
            QVERIFY(saver.savedCount() >= unsigned(budgetFrames));
            // Each of the 10 frames is either saved or skipped, never both.
            QCOMPARE(saver.savedCount() + saver.skippedCount(), 10u);
        }
        // Exactly one file exists for each saved frame.
        QCOMPARE(files(dir.path()).size(), int(saver.savedCount()));
    }

    // Frames submitted while the thread ends are never left queued: after the end
    // nothing waits, whatever the order (the leak sanitizer checks the copies).
    void submitRacingExit()
    {
        QTemporaryDir dir;
        ZrCSettings::getInstance().Set("Directory", "SaveImageDir", dir.path());
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", "RAW");
        // Over 100 rounds, the exit request follows 1 + round % 7 submits, so from 1 to 7; round
        // 9, for example, waits for 3.
        for (int round = 0; round < 100; ++round) {
            ZrCAcqThreadAutoSave saver;
            // A budget of four frames bounds the memory the flooding submitter can queue.
            saver.setMemoryBudget(4 * pixels.size());
            // The count is never reached, so only requestExit ends this series.
            QVERIFY(saver.start(1000000, "race_", QThread::InheritPriority));
            std::atomic<bool> submitting{true};
            std::atomic<int> submitted{0};
            std::thread submitter([&] {
                // Submits run on a plain std::thread, at the same time as the exit request and the
                // end of the thread.
                for (quint64 id = 0; submitting; ++id) {
                    saver.submit(frame(id));
                    ++submitted;
                }
            });
            while (submitted < 1 + round % 7)
                std::this_thread::yield();
            saver.requestExit();
            QVERIFY(saver.wait(10000));
            // The submitter stops only after the saver has ended, so its later submits hit a saver
            // that has already finished.
            submitting = false;
            submitter.join();
            QCOMPARE(saver.queuedBytes(), 0ull);
        }
    }

    // A series is written where and as it was started, whatever Save or another camera's
    // auto-save store under the same keys while it runs.
    void seriesKeepsItsFolderAndFormat_data()
    {
        // False changes only the stored folder and format during the series; true also runs a
        // second saver's complete series with the new values.
        QTest::addColumn<bool>("secondSeries");
        QTest::newRow("stored folder and format changed") << false;
        QTest::newRow("another camera's series started") << true;
    }
    void seriesKeepsItsFolderAndFormat()
    {
        QFETCH(bool, secondSeries);
        QTemporaryDir first, other;
        ZrCSettings &settings = ZrCSettings::getInstance();
        settings.Set("Directory", "SaveImageDir", first.path());
        settings.Set("Settings", "AutoSaveFormat", "PNG");
        ZrCAcqThreadAutoSave saver, otherSaver;
        QVERIFY(saver.start(6, "a_", QThread::InheritPriority));
        saver.submit(frame(0));
        // Waits until the first frame is written, so the series has clearly started before the
        // settings change.
        QTRY_COMPARE(saver.savedCount(), 1u);
        settings.Set("Directory", "SaveImageDir", other.path());
        settings.Set("Settings", "AutoSaveFormat", "BMP");
        if (secondSeries) {
            QVERIFY(otherSaver.start(2, "b_", QThread::InheritPriority));
            for (int i = 0; i < 2; ++i)
                otherSaver.submit(frame(i));
            QVERIFY(otherSaver.wait(10000));
        }
        for (int i = 1; i < 6; ++i)
            saver.submit(frame(i));
        QVERIFY(saver.wait(10000));
        // All six frames stay in the first folder as PNG, even though the settings changed after
        // frame 0.
        QCOMPARE(files(first.path()), QStringList({"a_0.PNG", "a_1.PNG", "a_2.PNG", "a_3.PNG",
                                                   "a_4.PNG", "a_5.PNG"}));
        QCOMPARE(files(other.path()),
                 secondSeries ? QStringList({"b_0.BMP", "b_1.BMP"}) : QStringList());
        // The next series takes what is stored then.
        saveFrames(saver, 1, "a_");
        QCOMPARE(files(other.path()).filter("a_"), QStringList({"a_0.BMP"}));
    }

    // A frame that cannot be written ends the series at once; the frames queued behind it
    // are dropped, and the files written before stay whole.
    void failedWriteEndsTheSeries()
    {
        QTemporaryDir parent;
        // A subfolder can be renamed away while the temporary parent stays in place.
        const QString folder = parent.filePath("series");
        QVERIFY(QDir().mkpath(folder));
        ZrCSettings::getInstance().Set("Directory", "SaveImageDir", folder);
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", "RAW");
        ZrCAcqThreadAutoSave saver;
        QSignalSpy failed(&saver, &ZrCAcqThreadAutoSave::saveFailed);
        QVERIFY(saver.start(6, "f_", QThread::InheritPriority));
        for (int i = 0; i < 2; ++i)
            saver.submit(frame(i));
        QTRY_COMPARE(saver.savedCount(), 2u);
        // Renaming removes the save folder from its path, so the next write fails.
        QVERIFY(QDir().rename(folder, parent.filePath("moved")));
        for (int i = 2; i < 6; ++i)
            saver.submit(frame(i));
        // The series ends by itself after the failure, even though its count of 6 was not reached.
        QVERIFY(saver.wait(10000));
        // Frames 3 to 5 are dropped without being written, and nothing stays queued.
        QCOMPARE(saver.savedCount(), 2u);
        QCOMPARE(saver.queuedBytes(), 0ull);
        QTRY_COMPARE(failed.size(), 1);
        // The signal carries the full path of the failed frame, in the folder the series started
        // with, followed by a reason text.
        QCOMPARE(failed.at(0),
                 QVariantList({folder + "/f_2.RAW", QString("the folder no longer exists")}));
        QCOMPARE(files(parent.filePath("moved")), QStringList({"f_0.RAW", "f_1.RAW"}));
        for (const QString &name : files(parent.filePath("moved")))
            QCOMPARE(QFileInfo(parent.filePath("moved/" + name)).size(), qint64(pixels.size()));
    }

    // A frame the writer cannot encode (a pixel format it lacks, fewer bytes than its
    // size needs) ends the series naming the frame, not the folder, in every format.
    void frameThatCannotBeEncoded_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fault");
        // Gives six rows: every format combined with each of the two faults.
        for (const char *format : {"PNG", "BMP", "RAW"}) {
            QTest::addRow("%s, unknown pixel format", format) << format << "pixel format";
            QTest::addRow("%s, short buffer", format) << format << "short buffer";
        }
    }
    void frameThatCannotBeEncoded()
    {
        QFETCH(QString, format);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        ZrCSettings::getInstance().Set("Directory", "SaveImageDir", dir.path());
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", format);
        ZrCAcqThreadAutoSave saver;
        QSignalSpy failed(&saver, &ZrCAcqThreadAutoSave::saveFailed);
        QVERIFY(saver.start(3, "e_", QThread::InheritPriority));
        saver.submit(frame(0));
        _ZR_BUFFER_INFO bad = frame(1);
        // The test expects the writer not to know this pixel format value.
        if (fault == QLatin1String("pixel format"))
            bad.pixelFormat = 0x7F7F0001;
        else
            bad.imageSize = pixels.size() / 2;
        saver.submit(bad);
        // This frame is queued behind the bad one and must never be written.
        saver.submit(frame(2));
        // The spy appends on the saving thread: read once its end has been acquired.
        QVERIFY(ZrCHandOver::Join(&saver, QDeadlineTimer(10000)));
        QCOMPARE(saver.savedCount(), 1u);
        QCOMPARE(failed.size(), 1);
        // The failure names the frame's file, e_1 with the format's extension, and gives a reason
        // that mentions the format.
        QCOMPARE(failed.at(0), QVariantList({dir.path() + "/e_1." + format,
                                             "the frame cannot be encoded as " + format}));
        // Only e_0 exists, so no partial file is left for e_1.
        QCOMPARE(files(dir.path()), QStringList({"e_0." + format}));
    }

    // What the folder tells after a failed write.
    void writeFailureReason_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("largerThanTheFreeSpace");
        // WriteFailureReason works only from the folder path and the number of bytes to be
        // written.
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder gone") << "gone" << false << "the folder no longer exists";
        // This row points at the regular file created below, where a folder is expected.
        QTest::newRow("a file in its place") << "file" << false << "the folder no longer exists";
        // Rows with an empty name point into the existing temporary folder and differ only in the
        // byte count.
        QTest::newRow("larger than the free space") << "" << true << "the disk is full";
        QTest::newRow("room for it") << "" << false << "the file system refused the file";
    }
    void writeFailureReason()
    {
        QFETCH(QString, folder);
        QFETCH(bool, largerThanTheFreeSpace);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QFile file(dir.filePath("file"));
        // Creates the "file" entry that the second row uses.
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString path = dir.filePath(folder);
        const unsigned long long bytes =
            largerThanTheFreeSpace ? QStorageInfo(dir.path()).bytesAvailable() : 1024;
        QCOMPARE(ZrCAcqThreadAutoSave::WriteFailureReason(path, bytes), reason);
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Spaces stay as they are.
        QTest::newRow("plain") << "Model 7"
                               << "Model 7";
        // Each slash becomes an underscore, while dots inside a longer name stay.
        QTest::newRow("slashes") << "../../etc/x"
                                 << ".._.._etc_x";
        // A name made only of dots has each dot replaced.
        QTest::newRow("dots alone") << ".."
                                    << "__";
        QTest::newRow("backslash and colon") << "a\\b:c"
                                             << "a_b_c";
    }
    void safeFileName()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ZrCAcqThreadAutoSave::SafeFileName(text), expected);
    }

    // Auto-save of a running stream, named after the camera.
    void streamAutoSave()
    {
        // Without the simulated producers there is no camera to stream from, so the test is
        // skipped.
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        QTemporaryDir dir;
        ZrCSettings::getInstance().Set("Directory", "SaveImageDir", dir.path());
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", "PNG");
        DataStreamRig rig("SIM-GEV-0001");
        QVERIFY(rig.ok());
        QSignalSpy saved(rig.stream, &ZrCCameraDataStream::imageSaved);
        // An infinite count means acquisition never stops by itself; only StopAcquisition ends it.
        QVERIFY(rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount));
        // Auto-save of three images is enabled after the start and before the stream continues.
        rig.stream->onEnableAutoSave(true, 3);
        QVERIFY(rig.stream->Continue());
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 3, 10000);
        rig.stream->StopAcquisition();
        // Lets pending events run after the stop, so any file written late would show up in the
        // listing.
        QTest::qWait(100);
        // The names join the camera's model text, its device id and the number, and the space in
        // the model name is kept.
        QCOMPARE(files(dir.path()),
                 QStringList({"Simulated GigE Mono_SIM-GEV-0001_0.PNG",
                              "Simulated GigE Mono_SIM-GEV-0001_1.PNG",
                              "Simulated GigE Mono_SIM-GEV-0001_2.PNG"}));
    }
};

LUMIVEX_TEST_MAIN(TestAutoSave)
#include "tst_autosave.moc"
