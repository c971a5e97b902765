// The whole program against producers that misbehave as vendors' producers do: counts of
// 4294967295 devices, list updates that never return, eight producers of one type. Each
// start is a process of its own, which must show its main window within seconds, keep
// its GUI thread turning, hide and show Discovery at once and end when it is closed.

#include "dialoganswerer.h"
#include "discovery/zrcdiscoverytreeview.h"
#include "discovery/zrcdiscoverywidget.h"
#include "producers/zrctlsettings.h"
#include "simproducers.h"
#include "testsupport.h"
#include "zrcmainwindow.h"
#include "zrctoolregistry.h"
#include "zrcviewerprocess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

ZrCDiscoveryWidget *discoveryWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *discovery = qobject_cast<ZrCDiscoveryWidget *>(widget))
            return discovery;
    return nullptr;
}

// The camera rows of the tree the discovery window shows.
int listedCameras(ZrCDiscoveryWidget *discovery)
{
    const auto *tree = discovery->findChild<ZrCDiscoveryTreeView *>();
    const QAbstractItemModel *model = tree ? tree->model() : nullptr;
    int count = 0;
    for (int vendor = 0; model && vendor < model->rowCount(); ++vendor)
        count += model->rowCount(model->index(vendor, 0));
    return count;
}

// Enables every producer file in the folders of searchPath.
bool enableProducers(const QByteArray &searchPath)
{
    QList<_ZrCTLItem> items;
    for (const QByteArray &folder : searchPath.split(':')) {
        const QDir dir(QFile::decodeName(folder));
        for (const QString &name : dir.entryList({QStringLiteral("*.cti")}, QDir::Files)) {
            _ZrCTLItem item;
            item.fileName = name;
            item.fullPath = dir.filePath(name);
            item.enabled = true;
            items << item;
        }
    }
    return !items.isEmpty() && ZrCTLSettings::getInstance().SaveDefault(QString(), items);
}

} // namespace

class TestProducerFaults : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<SimProducers::Copy>> m_gevCopies;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("LUMIVEX_FAULT_PRODUCERS"))
            return; // the phase of one start
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        for (int i = 1; i <= 8; ++i) {
            const QByteArray id = QByteArray::number(i);
            m_gevCopies.push_back(
                std::make_unique<SimProducers::Copy>("GEV",
                                                     "[interface NET-" + id + "]\n[camera CAM-" + id
                                                         + "]\ninterface = NET-" + id + "\n"));
            QVERIFY(m_gevCopies.back()->ok());
        }
    }

    void startsAndEnds_data()
    {
        QTest::addColumn<QByteArray>("producers"); // the search path
        QTest::addColumn<int>("cameras");          // listed in the end; -1: not looked at
        const QByteArray variants = DOCCAM_VARIANTS_DIR "/doccam_";
        QTest::newRow("4294967295 devices, only the first answers")
            << variants + "many_devices" << 1;
        QTest::newRow("4294967295 devices, each answers") << variants + "every_index" << 4096;
        QTest::newRow("the first list update never returns")
            << variants + "first_update_hangs" << -1;
        QTest::newRow("a later list update never returns")
            << variants + "second_update_hangs" << -1;
        QByteArray copies;
        for (const auto &copy : m_gevCopies)
            copies += (copies.isEmpty() ? "" : ":") + copy->dir();
        QTest::newRow("eight GigE Vision producers") << copies << 8;
    }
    void startsAndEnds()
    {
        QFETCH(QByteArray, producers);
        QFETCH(int, cameras);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LUMIVEX_FAULT_PRODUCERS", QString::fromLocal8Bit(producers));
        environment.insert("LUMIVEX_FAULT_CAMERAS", QString::number(cameras));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(), {"startPhase"});
        // A stuck producer call holds the SDK's close for its 30 s.
        const bool ended = process.waitForFinished(120000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        const QByteArray output = process.readAll();
        QVERIFY2(ended, ("no end within 120 s:\n" + output).constData());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 output.constData());
    }

    void startPhase()
    {
        const QByteArray producers = qgetenv("LUMIVEX_FAULT_PRODUCERS");
        if (producers.isEmpty())
            QSKIP("runs as a process of startsAndEnds");
        const int cameras = qEnvironmentVariableIntValue("LUMIVEX_FAULT_CAMERAS");
        qputenv("GENICAM_GENTL64_PATH", producers);
        QVERIFY(enableProducers(producers));
        ZrCRegisterViewerTypes();
        ZrCSetApplicationIdentity();
        ZrCRegisterToolMakers();

        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<ZrCMainWindow>();
        QVERIFY(window->init({"Lumivex"}));
        window->show();
        ZrCDiscoveryWidget *discovery = discoveryWindow();
        QVERIFY(discovery && discovery->isVisible());
        // Modal, and open for the whole phase: no dialog waiting for an answer.
        TestSupport::DialogAnswerer::instance().ignore(discovery);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

        // The GUI thread turns.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 10000);
        if (cameras >= 0)
            QTRY_COMPARE_WITH_TIMEOUT(listedCameras(discovery), cameras, 60000);

        // Discovery hides and shows at once, whatever its threads are doing.
        for (int round = 0; round < 2; ++round) {
            clock.restart();
            discovery->hide();
            discovery->show();
            QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        }
        const int seen = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= seen + 10, 10000);

        window->close();
        window.reset();
    }
};

LUMIVEX_TEST_MAIN(TestProducerFaults)
#include "tst_producerfaults.moc"
