// The system-log records of the logger, received for real: a child listens on
// /dev/log in a mount namespace of its own (needs root).
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Record {
    int priority;
    QString message;
};

// Lines as "<priority>timestamp ZRLOG: message"; a line "--" ends a phase.
QList<QList<Record>> parsePhases(const QByteArray &output)
{
    static const QRegularExpression pattern(QStringLiteral("^<(\\d+)>.*? ZRLOG: (.*)$"));
    QList<QList<Record>> phases(1);
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line == "--") {
            phases.append(QList<Record>());
            continue;
        }
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(line));
        phases.last().append(match.hasMatch() ? Record{match.captured(1).toInt(), match.captured(2)}
                                              : Record{-1, QString::fromUtf8(line)});
    }
    return phases;
}

// A copy of the child at a path of exactly `length` characters under `base`.
QString placeChild(const QString &base, int length)
{
    QString path = QFileInfo(base).canonicalFilePath();
    while (length - path.size() > 250) {
        path += QLatin1Char('/') + QString(200, QLatin1Char('d'));
        if (!QDir().mkpath(path))
            return {};
    }
    path += QLatin1Char('/') + QString(length - path.size() - 1, QLatin1Char('c'));
    if (!QFile::copy(QStringLiteral(QUILLET_SYSLOG_CHILD), path)
        || !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        return {};
    return path;
}

// The user facility with a priority.
const int Critical = 8 + 2;
const int Error = 8 + 3;
const int Notice = 8 + 5;
const int Info = 8 + 6;

} // namespace

class TestQuilletSyslog : public QObject
{
    Q_OBJECT

private slots:
    void records_data();
    void records();
};

void TestQuilletSyslog::records_data()
{
    QTest::addColumn<int>("pathLength"); // 0: the child where it was built
    QTest::addColumn<bool>("pathFits");

    QTest::newRow("build path") << 0 << true;
    QTest::newRow("1023 characters fit") << 1023 << true;
    QTest::newRow("1024 characters fill the buffer") << 1024 << false;
    QTest::newRow("1500 characters") << 1500 << false;
}

void TestQuilletSyslog::records()
{
    QFETCH(int, pathLength);
    QFETCH(bool, pathFits);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString child = pathLength
        ? placeChild(dir.path(), pathLength)
        : QFileInfo(QStringLiteral(QUILLET_SYSLOG_CHILD)).canonicalFilePath();
    QVERIFY(!child.isEmpty());
    if (pathLength)
        QCOMPARE(child.size(), pathLength);

    QProcess process;
    process.start(QStringLiteral("unshare"), {QStringLiteral("-m"), child});
    QVERIFY2(process.waitForFinished(20000), qPrintable(process.errorString()));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());

    const QList<QList<Record>> phases = parsePhases(process.readAllStandardOutput());
    QCOMPARE(phases.size(), 2);

    // The start banner, written directly; nothing of the queued line yet.
    QList<Record> banner = phases[0];
    if (!pathFits) {
        QVERIFY(!banner.isEmpty());
        const Record tooLong = banner.takeFirst();
        QCOMPARE(tooLong.priority, Error);
        QCOMPARE(tooLong.message,
                 QStringLiteral("buffer not large enough, need size %1\\n").arg(child.size() + 1));
    }
    const QString rule = QString(56, QLatin1Char('-')) + QLatin1Char(' ');
    const QString moduleFile =
        QStringLiteral("ModuleFileName:") + (pathFits ? child : QString()) + QLatin1Char(' ');
    QCOMPARE(banner.size(), 3);
    for (const Record &record : banner)
        QCOMPARE(record.priority, Notice);
    QCOMPARE(banner[0].message, rule);
    QCOMPARE(banner[1].message, moduleFile);
    QCOMPARE(banner[2].message, rule);

    // The lines, in order, each as one record of its level's priority with a blank
    // after it.
    const QString time = QStringLiteral(R"(\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2})");
    const QList<QPair<int, QString>> expected = {
        {Error, QStringLiteral(R"(^\[Probe\] %1 \[ERROR\] queued $)").arg(time)},
        {Info, QStringLiteral(R"(^\t %1 \[INFO\] second $)").arg(time)},
        {Critical, QStringLiteral(R"(^\[Probe\] %1 \[CRITICAL\] third $)").arg(time)},
    };
    const QList<Record> &lines = phases[1];
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].priority, expected[i].first);
        QVERIFY2(QRegularExpression(expected[i].second).match(lines[i].message).hasMatch(),
                 qPrintable(lines[i].message));
    }
}

LUMIVEX_PRIVILEGED_TEST_MAIN(TestQuilletSyslog)
#include "tst_quillet_syslog.moc"
