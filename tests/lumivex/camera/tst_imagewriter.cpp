// The snapshot writer's request sequences: a frame is written only to the path given
// for it, a save without a frame reports failure, destruction always returns.

#include "acquisition/zrcthreadimagewriter.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <pfnc.h>

#include <atomic>
#include <cstring>
#include <vector>

// Drives one writer through scripted request sequences and checks two things: which status each
// completion signal carries, and which files end up in a temporary folder.
class TestImageWriter : public QObject
{
    Q_OBJECT

    std::vector<unsigned char> pixels = std::vector<unsigned char>(16 * 8, 0x40);

    // Describes a 16 by 8 Mono8 frame whose image data points into pixels rather than owning it,
    // with imageSize 128 (one byte per pixel). Changing pixels therefore changes the bytes of the
    // next frame built here.
    _ZR_BUFFER_INFO frame()
    {
        _ZR_BUFFER_INFO info;
        // Zeroes every field that is not set below, so the writer never sees indeterminate values
        // in them.
        std::memset(&info, 0, sizeof info);
        info.imageData = pixels.data();
        info.width = 16;
        info.height = 8;
        info.imageSize = pixels.size();
        info.pixelFormat = pfnc::Mono8;
        return info;
    }

private slots:
    // Steps: s submit, w save to the next name, c clear, d destroy.
    void requestSequence_data()
    {
        // Each row gives a step string, the file names expected in name order, and the completion
        // statuses expected in signal order.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QList<int>>("statuses");
        // The rows expect status 0 after a frame is written and -1 for a save with no frame to
        // write.
        QTest::newRow("submit, save") << "sw" << QStringList{"a.png"} << QList<int>{0};
        QTest::newRow("two frames, two saves")
            << "ssww" << QStringList{"a.png", "b.png"} << QList<int>{0, 0};
        // A frame that was submitted but never saved produces no file and no completion signal,
        // whether it is cleared or the writer is destroyed.
        QTest::newRow("submit, clear, destroy") << "scd" << QStringList{} << QList<int>{};
        QTest::newRow("submit, destroy") << "sd" << QStringList{} << QList<int>{};
        QTest::newRow("save without a frame") << "w" << QStringList{} << QList<int>{-1};
        // The clear discards the submitted frame, so the save that follows has nothing to write
        // and reports -1.
        QTest::newRow("clear, then save") << "scw" << QStringList{} << QList<int>{-1};
        // The mixed-case suffix must be kept in the file name, and the header check below expects
        // BMP content for it.
        QTest::newRow("mixed-case suffix") << "sW" << QStringList{"a.Bmp"} << QList<int>{0};
    }
    void requestSequence()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, written);
        QFETCH(QList<int>, statuses);
        QTemporaryDir dir;
        auto *writer = new ZrCThreadImageWriter;
        // The first start must succeed; a second start while the thread runs must return false.
        QVERIFY(writer->start(QThread::InheritPriority));
        QVERIFY(!writer->start(QThread::InheritPriority));
        QList<int> seen;
        // Declared after seen, so it is destroyed first and the connection ends before seen goes
        // away. Signals emitted on the writer's thread reach the lambda queued here, and they are
        // delivered while QTRY_COMPARE spins the event loop.
        QObject context;
        connect(writer, &ZrCThreadImageWriter::imageWriteComplete, &context,
                [&seen](int status, const QString &) { seen.append(status); });
        // Every 'w' or 'W' takes the next name, so a row can hold at most two saves.
        const QStringList names = {"a", "b"};
        int saves = 0;
        for (QChar step : steps) {
            if (step == 's')
                writer->submit(frame());
            else if (step == 'c')
                writer->clear();
            else if (step == 'w')
                writer->save(dir.filePath(names[saves++] + ".png"));
            else if (step == 'W')
                writer->save(dir.filePath(names[saves++] + ".Bmp"));
            else if (step == 'd') {
                // The pointer is nulled so that the delete after the loop does nothing for rows
                // that already destroyed the writer.
                delete writer;
                writer = nullptr;
            }
        }
        QTRY_COMPARE(seen, statuses);
        // Destroying the writer only after the statuses have arrived lets every write finish
        // before the folder is listed.
        delete writer;
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), written);
        for (const QString &name : written) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The first two bytes must match the format the suffix names: "BM" for the .Bmp file,
            // and the start of the PNG signature for the others.
            QVERIFY(file.read(2)
                    == (name.endsWith("Bmp") ? QByteArray("BM") : QByteArray("\x89P")));
        }
    }

    // An unconfirmed frame at exit leaves the previous snapshot as it was.
    void exitKeepsEarlierSnapshot()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shot.raw");
        ZrCThreadImageWriter writer;
        QVERIFY(writer.start(QThread::InheritPriority));
        // Emitted on the writer's thread: counted there, read here.
        std::atomic<int> done{0};
        QObject::connect(&writer, &ZrCThreadImageWriter::imageWriteComplete, [&done] { ++done; });
        writer.submit(frame());
        writer.save(path);
        // The first snapshot has to be complete before its bytes are read as the reference.
        QTRY_COMPARE(done.load(), 1);
        const QByteArray first = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // New pixel values make any second write of the same path differ from the first one.
        pixels.assign(pixels.size(), 0x11);
        writer.submit(frame());
        // The second frame is never confirmed by a save, so exiting must not write it.
        writer.requestExit();
        // The file is only compared once the thread has ended, so a late write cannot slip in
        // after the comparison.
        QVERIFY(writer.wait(5000));
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), first);
    }
};

LUMIVEX_TEST_MAIN(TestImageWriter)
#include "tst_imagewriter.moc"
