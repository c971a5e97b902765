// A test executable for tst_missing_fixture: LUMIVEX_PROBE chooses whether a fixture
// is missing (for all cases or one) and whether another case fails.

#include "testsupport.h"

class MissingFixtureProbe : public QObject
{
    Q_OBJECT

    const QByteArray scenario = qgetenv("LUMIVEX_PROBE");

private slots:
    void initTestCase()
    {
        if (scenario == "missing for all")
            LUMIVEX_SKIP_MISSING_FIXTURE("the probe's fixture is missing");
    }

    void needsTheFixture()
    {
        if (scenario.startsWith("missing for one"))
            LUMIVEX_SKIP_MISSING_FIXTURE("the probe's fixture is missing");
        QCOMPARE(scenario.size() > 0, true);
    }

    void mayFail() { QVERIFY2(!scenario.endsWith("and one fails"), "the case that fails"); }
};

LUMIVEX_TEST_MAIN(MissingFixtureProbe)
#include "missing_fixture_probe.moc"
