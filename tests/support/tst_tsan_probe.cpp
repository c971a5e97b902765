// The thread sanitizer, with the project's suppressions, reports a race between two of
// our own accesses also when one runs in a QThread's run() or in a slot.

#include "testsupport.h"

#include <QProcess>

class TestTsanProbe : public QObject
{
    Q_OBJECT

private slots:
    void reportsRace_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("functions");
        QTest::newRow("QThread::run against the GUI thread")
            << "thread" << QStringList{"probeThreadIncrement", "probeGuiIncrement"};
        QTest::newRow("slot reads what the emitter writes after a queued emit")
            << "queued" << QStringList{"probeSlotRead", "probeEmitterWrite"};
    }

    void reportsRace()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, functions);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TSAN_OPTIONS",
                           QStringLiteral("suppressions=" TSAN_SUPPRESSIONS ":exitcode=66"));
        environment.insert("G_SLICE", "always-malloc");
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(TSAN_PROBE), {scenario});
        QVERIFY2(probe.waitForFinished(60000), qPrintable(probe.errorString()));
        const QByteArray output = probe.readAll();
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(output.contains("WARNING: ThreadSanitizer: data race"), output.constData());
        for (const QString &function : std::as_const(functions))
            QVERIFY2(output.contains(function.toUtf8()), output.constData());
        QVERIFY2(probe.exitCode() == 66, output.constData());
    }
};

LUMIVEX_TEST_MAIN(TestTsanProbe)
#include "tst_tsan_probe.moc"
