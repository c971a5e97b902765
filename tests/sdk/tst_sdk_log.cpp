// The SDK's log loses nothing at the end of a program: a C host logs 100 lines and a last
// one into a file and ends at once, pinned to one core so that its writer thread has had
// no turn yet; every line is in the file, in order.
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>

class TestSdkLog : public QObject
{
    Q_OBJECT

private slots:
    void lastLines_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("return from main") << QStringLiteral("return");
        QTest::newRow("exit") << QStringLiteral("exit");
        QTest::newRow("library closed, then return") << QStringLiteral("library");
        // _exit runs no exit handler: the lines are there because ZrLibClose wrote them.
        QTest::newRow("library closed, then _exit") << QStringLiteral("close");
    }

    void lastLines()
    {
        QFETCH(QString, mode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("sdk.log"));

        QProcess host;
        host.setChildProcessModifier([] {
            // The first core this process may run on, and only that one.
            cpu_set_t allowed;
            CPU_ZERO(&allowed);
            if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
                return;
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cpu, &one);
                    sched_setaffinity(0, sizeof one, &one);
                    return;
                }
            }
        });
        host.start(QStringLiteral(SDK_C_LASTLINES), {path, mode});
        QVERIFY2(host.waitForFinished(60000), qPrintable(host.errorString()));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList expected;
        for (int i = 1; i <= 100; ++i)
            expected << QStringLiteral("line %1").arg(i);
        expected << QStringLiteral("last line");
        static const QRegularExpression ours(
            QStringLiteral("^\\[LastLines\\] .* \\[ERROR\\] (.*)$"));
        QStringList logged;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QRegularExpressionMatch match = ours.match(QString::fromUtf8(line));
            if (match.hasMatch())
                logged << match.captured(1);
        }
        QCOMPARE(logged.size(), expected.size());
        QCOMPARE(logged, expected);
    }
};

LUMIVEX_TEST_MAIN(TestSdkLog)
#include "tst_sdk_log.moc"
