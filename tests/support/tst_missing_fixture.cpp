// A test whose fixture is missing ends with the skip status, so CTest never counts it
// as passed; a failed case still makes it fail.

#include "testsupport.h"

#include <QProcess>

class TestMissingFixture : public QObject
{
    Q_OBJECT

private slots:
    void exitStatus_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("status");
        QTest::newRow("fixture present") << "present" << 0;
        QTest::newRow("missing for all cases") << "missing for all" << TestSupport::SkipExitCode;
        QTest::newRow("missing for one case") << "missing for one" << TestSupport::SkipExitCode;
        QTest::newRow("missing for one, and one fails") << "missing for one and one fails" << 1;
    }

    void exitStatus()
    {
        QFETCH(QString, scenario);
        QFETCH(int, status);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LUMIVEX_PROBE", scenario);
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(MISSING_FIXTURE_PROBE), {});
        QVERIFY2(probe.waitForFinished(30000), qPrintable(probe.errorString()));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == status, probe.readAllStandardOutput().constData());
    }
};

LUMIVEX_TEST_MAIN(TestMissingFixture)
#include "tst_missing_fixture.moc"
