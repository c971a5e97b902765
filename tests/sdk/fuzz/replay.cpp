// Replays a fuzz target's seed corpus (FUZZ_CORPUS: the minimal inputs of known faults
// and what fuzzing found since), one row a file, through the target's entry point.
#include "fuzzcheck.h"

#include "testsupport.h"

#include <QDir>

#include <vector>

class TestFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    void corpusIsThere() { QVERIFY(!QDir(FUZZ_CORPUS).entryList(QDir::Files).isEmpty()); }

    void corpus_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(FUZZ_CORPUS);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(name.toUtf8().constData()) << dir.filePath(name);
    }

    void corpus()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A block of exactly the input's size, so that a read past its end is seen.
        std::vector<uint8_t> input(bytes.begin(), bytes.end());
        QCOMPARE(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    }
};

LUMIVEX_TEST_MAIN(TestFuzzReplay)
#include "replay.moc"
