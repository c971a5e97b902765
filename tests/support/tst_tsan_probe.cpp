// The thread sanitizer, with the project's suppressions, reports a race between two of
// our own accesses also when one runs in a QThread's run() or in a slot, and keeps quiet
// about Qt's own copy of a queued argument.

#include "testsupport.h"

#include <QProcess>
#include <QTemporaryFile>

namespace {

struct ProbeRun {
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray output;
};

// Runs the probe's scenario with the given suppressions file; a report ends it with 66.
ProbeRun runProbe(const QString &scenario, const QString &suppressions)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TSAN_OPTIONS",
                       QStringLiteral("suppressions=%1:exitcode=66").arg(suppressions));
    environment.insert("G_SLICE", "always-malloc");
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TSAN_PROBE), {scenario});
    ProbeRun run;
    run.finished = probe.waitForFinished(60000);
    if (!run.finished) {
        run.output = probe.errorString().toUtf8();
        return run;
    }
    run.exitStatus = probe.exitStatus();
    run.exitCode = probe.exitCode();
    run.output = probe.readAll();
    return run;
}

void queuedArgumentRows()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("slot");
    QTest::newRow("record with a QString member")
        << "record" << QByteArray("record camera-7 7\n") << "probeRecordRead";
    QTest::newRow("QList<int>") << "list" << QByteArray("list 1 2 3\n") << "probeListRead";
}

} // namespace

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
        const ProbeRun run = runProbe(scenario, QStringLiteral(TSAN_SUPPRESSIONS));
        QVERIFY2(run.finished, run.output.constData());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QVERIFY2(run.output.contains("WARNING: ThreadSanitizer: data race"), run.output.constData());
        for (const QString &function : std::as_const(functions))
            QVERIFY2(run.output.contains(function.toUtf8()), run.output.constData());
        QVERIFY2(run.exitCode == 66, run.output.constData());
    }

    // A thread emits an argument whose copy constructor is compiled in our code; the GUI
    // thread takes the queued call without its loop, so nothing the sanitizer sees orders
    // Qt's copy inside the emit before the slot's read.
    void queuedArgumentCopyNotReported_data() { queuedArgumentRows(); }
    void queuedArgumentCopyNotReported()
    {
        QFETCH(QString, scenario);
        QFETCH(QByteArray, received);
        const ProbeRun run = runProbe(scenario, QStringLiteral(TSAN_SUPPRESSIONS));
        QVERIFY2(run.finished, run.output.constData());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QVERIFY2(!run.output.contains("ThreadSanitizer"), run.output.constData());
        QVERIFY2(run.output.contains(received), run.output.constData());
        QVERIFY2(run.exitCode == 0, run.output.constData());
    }

    // The same without the line that names the frame running Qt's copy: the copy is
    // reported against the slot's read, so that line is what hides it.
    void queuedArgumentCopyReportedWithoutItsLine_data() { queuedArgumentRows(); }
    void queuedArgumentCopyReportedWithoutItsLine()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, slot);
        QFile project(QStringLiteral(TSAN_SUPPRESSIONS));
        QVERIFY(project.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = project.readAll().split('\n');
        QCOMPARE(lines.removeAll("race:QMetaType::construct"), 1);
        QTemporaryFile withoutLine;
        QVERIFY(withoutLine.open());
        QVERIFY(withoutLine.write(lines.join('\n')) > 0);
        withoutLine.close();

        const ProbeRun run = runProbe(scenario, withoutLine.fileName());
        QVERIFY2(run.finished, run.output.constData());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QVERIFY2(run.output.contains("WARNING: ThreadSanitizer: data race"), run.output.constData());
        QVERIFY2(run.output.contains("QMetaType::construct"), run.output.constData());
        QVERIFY2(run.output.contains(slot.toUtf8()), run.output.constData());
        QVERIFY2(run.exitCode == 66, run.output.constData());
    }
};

LUMIVEX_TEST_MAIN(TestTsanProbe)
#include "tst_tsan_probe.moc"
