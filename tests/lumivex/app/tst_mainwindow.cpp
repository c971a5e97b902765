// The main window against the simulated producers: start-up and its failures, the
// menus, opening, finding and closing cameras, reload, apply and revert with cameras
// open, the logging menu across restarts, and the polling and auto-save actions.

#include "accessiblewalk.h"
#include "dialoganswerer.h"
#include "discovery/zrcdiscoverytreeview.h"
#include "discovery/zrcdiscoverywidget.h"
#include "fileaccess/zrcfileaccess.h"
#include "globalpoolofone.h"
#include "features/zrcfeaturetreemodel.h"
#include "features/zrcfeaturetreewidget.h"
#include "features/zrcpropertywidget.h"
#include "imageview/zrcimageviewrenderer.h"
#include "imageview/zrcimageviewwidget.h"
#include "logtrace.h"
#include "modelchecks.h"
#include "polling/zrcsoftwarepollingmanager.h"
#include "polling/zrcsoftwarepollingwidget.h"
#include "producers/zrctlmanagerwidget.h"
#include "producers/zrctlsettings.h"
#include "simproducers.h"
#include "testsupport.h"
#include "ui_zrcmainwindow.h"
#include "viewercamera.h"
#include "zrccamerawindow.h"
#include "zrcmainwindow.h"
#include "zrcsdkloader.h"
#include "zrcsettings.h"
#include "zrctoolregistry.h"
#include "zrcutil.h"
#include "zrcviewerprocess.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <functional>

#include <dlfcn.h>
#include <signal.h>

using TestSupport::DialogAnswerer;

namespace {

ZR_RESULT failingInit(const char *, const char *, const char *, const char *) { return -2008; }

int g_initCount = 0;
ZR_RESULT countingInit(const char *path, const char *root, const char *cache, const char *cl)
{
    ++g_initCount;
    return ZrLibInit(path, root, cache, cl);
}

// Whether a camera file transfer still ran when the SDK was closed.
bool g_transferAtClose = false;
ZR_RESULT closeNotingTransfers()
{
    g_transferAtClose = !ZrCFileAccess::waitForTransfers(0);
    return ZrLibClose();
}

QString settingsText(const QString &group, const QString &key)
{
    return ZrCSettings::getInstance().Get(group, key, QVariant()).toString();
}

// A device record as discovery would give it, for the firmware check.
ZrCCameraInfo deviceRecord(const QString &tlType, const QString &vendor, const QString &version)
{
    ZrCCameraInfo info;
    auto copy = [](char *field, const QString &text) {
        const QByteArray bytes = text.toUtf8();
        std::memcpy(field, bytes.constData(), size_t(bytes.size()));
    };
    copy(info.tlInfo.tlType, tlType);
    copy(info.interfaceInfo.id, QStringLiteral("if-test"));
    copy(info.deviceInfo.id, QStringLiteral("dev-test"));
    copy(info.deviceInfo.tlType, tlType);
    copy(info.deviceInfo.vendor, vendor);
    copy(info.deviceInfo.version, version);
    return info;
}

// The viewer's log files in `folder`, oldest first.
QStringList viewerLogs(const QString &folder)
{
    static const QRegularExpression own(QStringLiteral("^Lumivex_\\d{8}\\(\\d{6}\\)\\.log$"));
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Time | QDir::Reversed)) {
        if (own.match(name).hasMatch())
            names << name;
    }
    return names;
}

// `folder` with twelve log files of the viewer from an earlier year, a minute apart, and
// a log of another program.
bool writeOldLogs(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QDateTime base(QDate(2020, 1, 1), QTime(12, 0));
    for (int i = 0; i < 12; ++i) {
        QFile file(
            folder
            + QStringLiteral("/Lumivex_01012020(1200%1).log").arg(i, 2, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)
            || !file.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime))
            return false;
    }
    return TestSupport::writeFile(folder + QStringLiteral("/other.log"), "other");
}

// tl_settings.xml holds these entries for the life of the object, then what it held.
class StoredProducers
{
public:
    explicit StoredProducers(const QList<_ZrCTLItem> &items, const QString &searchPath = {})
    {
        QFile file(ZrCTLSettings::defaultPath());
        if (file.open(QIODevice::ReadOnly))
            m_saved = file.readAll();
        ZrCTLSettings::getInstance().SaveDefault(searchPath, items);
    }
    ~StoredProducers()
    {
        QFile file(ZrCTLSettings::defaultPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(m_saved);
    }

private:
    QByteArray m_saved;
};

// Counts the Enter events that reach a widget.
class EnterCounter : public QObject
{
public:
    explicit EnterCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Enter)
            ++count;
        return false;
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    // A started main window, not shown.
    std::unique_ptr<ZrCMainWindow> start(const QStringList &arguments = {"Lumivex"})
    {
        auto window = std::make_unique<ZrCMainWindow>();
        if (!window->init(arguments))
            return nullptr;
        return window;
    }

    // The settings and data of a process run by a test that runs several: in `home`.
    static void useHome(const QByteArray &home)
    {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
    }

    // Starts this executable in a process of its own as one start of the program: the test
    // function `slot` over `home`, in `phase`, with `producer` alone on the search path.
    static void startPhase(QProcess &process, const char *slot, const QString &home,
                           const char *phase, const QString &producer)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LUMIVEX_OPEN_HOME", home);
        environment.insert("LUMIVEX_OPEN_PHASE", phase);
        environment.insert("LUMIVEX_OPEN_PRODUCER", producer);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {slot});
    }

    // In such a process: the home that the starts share, and the producer alone on the
    // search path, loaded for the life of the process as the simulated producers are (its
    // state outlives the SDK's unloading of it at the window's end); with `tick`, stored
    // ticked, alone, in the producer configuration. False when that fails.
    static bool preparePhase(QFileInfo &producer, bool tick)
    {
        useHome(qgetenv("LUMIVEX_OPEN_HOME"));
        producer = QFileInfo(QString::fromLocal8Bit(qgetenv("LUMIVEX_OPEN_PRODUCER")));
        qputenv("GENICAM_GENTL64_PATH", QFile::encodeName(producer.path()));
        return dlopen(QFile::encodeName(producer.filePath()).constData(), RTLD_NOW | RTLD_LOCAL)
            && (!tick
                || ZrCTLSettings::getInstance().SaveDefault(
                    QString(), {{producer.fileName(), producer.filePath(), true}}));
    }

    // How such a start that has ended went: "ran" when it ended normally, else its first
    // failure or all it said (`errors`: what it wrote on stderr).
    static QString outcome(QProcess &process, const QByteArray &errors)
    {
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return QStringLiteral("ran");
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput() + errors);
        return output.mid(qMax(0, output.indexOf(QLatin1String("FAIL!"))));
    }

    static Ui::ZrCMainWindow *form(ZrCMainWindow &window) { return window.ui; }
    static QMdiArea *area(ZrCMainWindow &window) { return window.ui->mdiArea; }
    static ZrCDiscoveryWidget *discovery(ZrCMainWindow &window) { return window.m_discoveryWidget; }

    // The record of a simulated camera as the window's own managers find it.
    static ZrCCameraInfo find(ZrCMainWindow &window, const QString &deviceId)
    {
        for (ZrCCameraManager *manager : window.m_cameraManagers) {
            const ZrCCameraInfo info = findCamera(*manager, deviceId);
            if (info.system)
                return info;
        }
        return ZrCCameraInfo();
    }

    // One copy of the GigE Vision producer with the cameras of linkCameras(), loaded for
    // the rest of the process as the producers of the build are.
    std::unique_ptr<SimProducers::Copy> m_linkProducer;

    // A started main window over that copy alone.
    std::unique_ptr<ZrCMainWindow> startOverLinkCameras()
    {
        if (!m_linkProducer) {
            m_linkProducer = std::make_unique<SimProducers::Copy>("GEV", linkCameras());
            if (!m_linkProducer->ok())
                return nullptr;
            SimProducers::keepLoaded(m_linkProducer->dir());
        }
        const SimProducers::Copy *copy = m_linkProducer.get();
        // The copy alone on the search path, and enabled in the producer configuration.
        QFile config(ZrCSettings::getInstance().configDir + QStringLiteral("/tl_settings.xml"));
        QByteArray saved;
        if (config.open(QIODevice::ReadOnly))
            saved = config.readAll();
        config.close();
        _ZrCTLItem item;
        item.fileName = QStringLiteral("zr_gev_tl.cti");
        item.fullPath = QFile::decodeName(copy->dir()) + QLatin1Char('/') + item.fileName;
        item.enabled = true;
        if (!ZrCTLSettings::getInstance().SaveDefault(QString(), {item}))
            return nullptr;
        const QByteArray path = qgetenv("GENICAM_GENTL64_PATH");
        qputenv("GENICAM_GENTL64_PATH", copy->dir());
        auto window = start();
        qputenv("GENICAM_GENTL64_PATH", path);
        if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            config.write(saved);
        return window;
    }

    // Opens a camera and returns its window, made the active one.
    static ZrCCameraWindow *open(ZrCMainWindow &window, const char *deviceId)
    {
        const ZrCCameraInfo info = find(window, QLatin1String(deviceId));
        if (!info.system)
            return nullptr;
        window.onCameraSelected(info);
        QMdiSubWindow *sub = window._findViewerWindow(ZrCCameraKey(info));
        if (!sub)
            return nullptr;
        area(window)->setActiveSubWindow(sub);
        return qobject_cast<ZrCCameraWindow *>(sub->widget());
    }

    static void activate(ZrCMainWindow &window, ZrCCameraWindow *camera)
    {
        area(window)->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(camera->parentWidget()));
    }

    // The windows of one class among a camera window's own children.
    static int windowsOf(const ZrCCameraWindow *camera, const char *className)
    {
        int count = 0;
        for (const QWidget *child : camera->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            count += qstrcmp(child->metaObject()->className(), className) == 0 ? 1 : 0;
        return count;
    }

    // Moves the mouse out of every window and back onto the camera window's image, as the
    // window system reports a mouse that enters a window; true once the image has been
    // entered, the widget under the mouse then (a mouse that only moves within a window
    // enters no widget after a modal box was over it).
    static bool pointAtImage(ZrCCameraWindow *camera)
    {
        QWidget *image = camera->getImageView()->renderer();
        EnterCounter entered(image);
        QCursor::setPos(image->window()->frameGeometry().bottomRight() + QPoint(100, 100));
        QCursor::setPos(image->mapToGlobal(image->rect().center()));
        return QTest::qWaitFor([&] { return entered.count > 0 && image->underMouse(); }, 5000);
    }

    // Executes the camera's DeviceReset command from its feature tree, found by the
    // panel's search.
    static bool resetFromFeatureTree(ZrCCameraWindow *camera)
    {
        ZrCPropertyWidget *panel = camera->getPropertyWidget();
        auto *search = panel->findChild<QLineEdit *>(QStringLiteral("searchBox"));
        auto *tabs = panel->findChild<QTabWidget *>(QStringLiteral("featureTreeTabWidgets"));
        if (!search || !tabs)
            return false;
        search->setText(QStringLiteral("DeviceReset"));
        QTest::keyClick(search, Qt::Key_Return);
        auto *tree = qobject_cast<ZrCFeatureTreeWidget *>(tabs->widget(0));
        if (!tree)
            return false;
        const QModelIndexList rows = tree->treeView()->selectionModel()->selectedRows();
        if (rows.size() != 1
            || rows.first().data(ZrCFeatureTreeModel::FeatureNameRole).toString()
                != QLatin1String("DeviceReset"))
            return false;
        const QModelIndex command = rows.first().siblingAtColumn(1);
        if (command.data().toString() != QLatin1String("(command)"))
            return false;
        // What the command cell's button commits.
        return tree->treeView()->model()->setData(command, true, Qt::EditRole);
    }

    // Cameras of the active-window cases: a mono camera with defect-pixel and per-pixel
    // shading correction, a colour camera without either and without file access, a
    // camera with cluster shading, a colour camera with all of them, and the same one
    // controlled by another host.
    static QByteArray linkCameras()
    {
        return "[interface NET-A]\n"
               "[camera CAM-A]\ninterface = NET-A\nshading-revision = 4\n"
               "[camera CAM-B]\ninterface = NET-A\ncolour = yes\ndefect-revision = 0\n"
               "shading-revision = 0\nfile-access = no\n"
               "[camera CAM-C]\ninterface = NET-A\n"
               "[camera CAM-D]\ninterface = NET-A\ncolour = yes\n"
               "[camera CAM-R]\ninterface = NET-A\ncolour = yes\naccess = readonly\n";
    }

private slots:
    void initTestCase()
    {
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
        qputenv("GENICAM_GENTL64_PATH", SimProducers::folder());
        SimProducers::keepLoaded();
        ZrCRegisterViewerTypes();
        ZrCSetApplicationIdentity();
        ZrCRegisterToolMakers();
    }

    void cleanup()
    {
        ZrLogEnableFileLogging(false, nullptr);
        ZrCSDKLoader::setInitFunction(nullptr);
        ZrCSDKLoader::setCloseFunction(nullptr);
        DialogAnswerer::instance().clear();
        SimProducers::resetAll();
        if (m_linkProducer)
            SimProducers::control("GEV", m_linkProducer->dir()).reset();
    }

    // A failed SDK start: the loader's one message, no window, status -1.
    void sdkFailureEndsStartUp()
    {
        ZrCSDKLoader::setInitFunction(&failingInit);
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        QCOMPARE(ZrCRunViewer({"Lumivex"}), -1);
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList(QStringLiteral(": Failed to load Genicam !   ")));
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
        QVERIFY(!ZrCSDKLoader::getInstance().isLoaded());
    }

    // A step that throws after the SDK was initialised: one message naming the step, and
    // everything made so far torn down, the SDK closed.
    void throwingStepTearsDown_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("widgets") << "creating the discovery, producer and polling windows";
        QTest::newRow("settings") << "restoring the logging settings";
        QTest::newRow("connections") << "connecting the windows";
    }
    void throwingStepTearsDown()
    {
        QFETCH(QString, step);
        ZrCMainWindow::s_startupStepHook = [step](const char *running) {
            if (step == QLatin1String(running))
                throw std::runtime_error("test");
        };
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        ZrCMainWindow window;
        const bool started = window.init({"Lumivex"});
        ZrCMainWindow::s_startupStepHook = nullptr;
        QVERIFY(!started);
        QCOMPARE(DialogAnswerer::instance().messages().size(), 1);
        QVERIFY2(DialogAnswerer::instance().messages().first().contains(step),
                 qPrintable(DialogAnswerer::instance().messages().first()));
        QVERIFY(!ZrCSDKLoader::getInstance().isLoaded());
        QVERIFY(window.m_cameraManagers.isEmpty());
        QVERIFY(!window.m_discoveryWidget && !window.m_pollingWidget && !window.m_tlManagerWidget);
        // No window of its own is left: discovery, producer manager and polling panel went.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            QObject *ancestor = widget;
            while (ancestor && ancestor != &window)
                ancestor = ancestor->parent();
            QVERIFY2(ancestor, qPrintable(widget->metaObject()->className()));
        }
    }

    void titleMenusAndGroups()
    {
        auto window = start();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        QCOMPARE(window->windowTitle(),
                 QStringLiteral("Lumivex ") + QCoreApplication::applicationVersion());
        QCOMPARE(ui->menuLogger->actions().at(7), ui->actionLogWindbg);
        QCOMPARE(ui->actionLogWindbg->text(), QStringLiteral("Enable Syslog"));
        const QList<QAction *> bar = ui->menuBar->actions();
        QCOMPARE(bar.size(), 4);
        QCOMPARE(bar.last()->text(), QStringLiteral("&Discovery"));
        // No entry has a shortcut.
        for (QAction *action : window->findChildren<QAction *>())
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->objectName()));
        // The ten tool entries start disabled and stay so without a camera window.
        for (QAction *action :
             {ui->actionLUT_Widget, ui->actionLine_Status_Visualizer, ui->actionStrobe_Controller,
              ui->actionSequencer, ui->actionIO_Config, ui->actionPixel_Histogram,
              ui->actionEvent_Viewer, ui->actionSaveMap, ui->actionLoadMap,
              ui->actionColorCorrection})
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        // The map groups are exclusive.
        ui->actionSelectMap1->trigger();
        QVERIFY(ui->actionSelectMap1->isChecked());
        ui->actionSelectMap2->trigger();
        QVERIFY(!ui->actionSelectMap1->isChecked() && !ui->actionSelectMap0->isChecked());
        ui->actionSelectCustom->trigger();
        ui->actionSelectFactory->trigger();
        QVERIFY(!ui->actionSelectCustom->isChecked());
        // Tracing starts off, with the logging entries disabled.
        QVERIFY(!ui->actionEnable->isChecked());
        QVERIFY(!ui->actionLogError->isEnabled());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("style");
        QTest::newRow("none") << QStringList{"Lumivex"} << "fusion";
        QTest::newRow("winStyle") << QStringList{"Lumivex", "x", "winStyle"} << "windows";
        QTest::newRow("other case") << QStringList{"Lumivex", "WinStyle"} << "fusion";
        QTest::newRow("dash") << QStringList{"Lumivex", "-winStyle"} << "fusion";
        QTest::newRow("resetSetting") << QStringList{"Lumivex", "resetSetting"} << "fusion";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, style);
        QApplication::setStyle(QStringLiteral("fusion"));
        auto window = start(arguments);
        QVERIFY(window);
        QCOMPARE(QApplication::style()->name().toLower(), style);
        QApplication::setStyle(QStringLiteral("fusion"));
    }

    // Shown once, after the first show; later shows of the main window leave it hidden.
    void discoveryShownOnce()
    {
        auto window = start();
        QVERIFY(window);
        QElapsedTimer timer;
        timer.start();
        window->show();
        QVERIFY(timer.elapsed() >= 500);
        QVERIFY(discovery(*window)->isVisible());
        discovery(*window)->hide();
        window->hide();
        window->show();
        window->showMinimized();
        window->showNormal();
        QVERIFY(!discovery(*window)->isVisible());
        form(*window)->menuBar->actions().last()->trigger();
        QVERIFY(discovery(*window)->isVisible());
        discovery(*window)->hide();
    }

    // A screen reader reads every window of the program: the main window with the
    // discovery window, Camera Link chosen and not yet probed (an empty list), then
    // GigE Vision listed, a camera window open, the producer manager and polling windows.
    void screenReaderReadsTheWindows()
    {
        auto window = start();
        QVERIFY(window);
        window->show();
        form(*window)->menuBar->actions().last()->trigger(); // shown by itself once per process
        ZrCDiscoveryWidget *cameras = discovery(*window);
        QVERIFY(cameras->isVisible());
        auto *types = cameras->findChild<QComboBox *>(QStringLiteral("cmbCameraType"));
        auto *tree = cameras->findChild<ZrCDiscoveryTreeView *>(QStringLiteral("treeViewDiscover"));
        types->setCurrentIndex(types->findData(QStringLiteral("CL")));
        QVERIFY(tree->IsEmpty(QStringLiteral("CL")));
        TestSupport::AccessibleReading reading;
        LUMIVEX_READ_ACCESSIBLE(reading, qApp);
        QVERIFY(reading.names.contains(QStringLiteral("No Camera Discovered")));

        types->setCurrentIndex(types->findData(QStringLiteral("GEV")));
        QTRY_VERIFY_WITH_TIMEOUT(!tree->IsEmpty(QStringLiteral("GEV")), 10000);
        const TestSupport::ModelTesters discoveryModels = TestSupport::checkModelsOf(cameras);
        LUMIVEX_READ_ACCESSIBLE(reading, qApp);
        const int listed = reading.nodes;

        window->onCameraSelected(find(*window, QStringLiteral("SIM-GEV-0001")));
        QCOMPARE(area(*window)->subWindowList().size(), 1);
        window->m_tlManagerWidget->show();
        window->m_pollingWidget->show();
        const TestSupport::ModelTesters producerModels =
            TestSupport::checkModelsOf(window->m_tlManagerWidget);
        const TestSupport::ModelTesters pollingModels =
            TestSupport::checkModelsOf(window->m_pollingWidget);
        LUMIVEX_READ_ACCESSIBLE(reading, qApp);
        QVERIFY(reading.nodes > listed);
        for (QWidget *shown : QList<QWidget *>{window.get(), window->m_tlManagerWidget,
                                               window->m_pollingWidget})
            QVERIFY2(reading.names.contains(shown->windowTitle()), qPrintable(shown->windowTitle()));
        window->m_tlManagerWidget->hide();
        window->m_pollingWidget->hide();
    }

    // Chosen, found again instead of opened twice, and closed with its window.
    void openFindAndClose()
    {
        auto window = start();
        QVERIFY(window);
        const ZrCCameraInfo info = find(*window, QStringLiteral("SIM-GEV-0001"));
        QVERIFY(info.system);
        window->onCameraSelected(info);
        QMdiArea *mdi = area(*window);
        QCOMPARE(mdi->subWindowList().size(), 1);
        QMdiSubWindow *sub = mdi->subWindowList().first();
        QVERIFY(qobject_cast<ZrCCameraWindow *>(sub->widget()));
        QVERIFY(sub->isMaximized());
        QCOMPARE(sub->minimumSize(), QSize(800, 600));
        QVERIFY(!discovery(*window)->isVisible());

        sub->showMinimized();
        ZrCCameraInfo again = info;
        // The key is compared without regard to case.
        const QByteArray upper = QByteArray(info.deviceInfo.id).toLower();
        std::memcpy(again.deviceInfo.id, upper.constData(), size_t(upper.size()));
        window->onCameraSelected(again);
        QCOMPARE(mdi->subWindowList().size(), 1);
        QVERIFY(!sub->isMinimized());
        QCOMPARE(mdi->activeSubWindow(), sub);

        // A second camera beside the first.
        window->onCameraSelected(find(*window, QStringLiteral("SIM-U3V-0001")));
        QCOMPARE(mdi->subWindowList().size(), 2);

        // Closing a window closes its camera: it can be opened again with control.
        QPointer<QMdiSubWindow> first = sub;
        sub->close();
        QTRY_VERIFY(!first);
        QCOMPARE(mdi->subWindowList().size(), 1);
        const ZrCCameraInfo reopened = find(*window, QStringLiteral("SIM-GEV-0001"));
        QVERIFY(reopened.deviceInfo.accessStatus != ZRC_ACCESS_STATUS_OPENED);
        window->onCameraSelected(reopened);
        QCOMPARE(mdi->subWindowList().size(), 2);
    }

    // A camera that cannot be opened: the message, its entry gone, the discovery back.
    void openFailure()
    {
        auto window = start();
        QVERIFY(window);
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        window->onCameraSelected(deviceRecord("GEV", "Korvane", "1.0.0"));
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList(QStringLiteral("OpenCamera: Open Camera failed!")));
        QVERIFY(discovery(*window)->isVisible());
        QVERIFY(area(*window)->subWindowList().isEmpty());
        discovery(*window)->hide();
    }

    // The camera window goes with the mouse on its image: by the loss of its camera (the
    // device reset from its feature tree, or the camera gone), answered with the mouse
    // back on the image, or by its "Close Camera" entry. The program lives on, and no
    // camera window is left.
    void windowGoesUnderTheMouse_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("device reset") << "reset";
        QTest::newRow("camera gone") << "gone";
        QTest::newRow("Close Camera entry") << "close";
    }
    void windowGoesUnderTheMouse()
    {
        QFETCH(QString, how);
        auto window = start();
        QVERIFY(window);
        window->resize(1400, 1000);
        window->show();
        discovery(*window)->hide();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QPointer<ZrCCameraWindow> camera = open(*window, "SIM-GEV-0001");
        QVERIFY(camera);
        QVERIFY(pointAtImage(camera));

        QString lostTitle;
        bool backOnImage = false;
        std::function<void(QWidget *)> answerLoss = [&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box || !box->text().contains(QLatin1String("Camera Disconnected!"))) {
                // The "Device Reset" box, which the loss closes.
                DialogAnswerer::instance().answer(answerLoss);
                return;
            }
            lostTitle = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
            // The box was over the image: the mouse is on the image again.
            backOnImage = pointAtImage(camera);
        };
        if (how == "close") {
            QAction *close = nullptr;
            for (QAction *action : camera->getImageView()->contextMenu()->actions())
                if (action->text() == QLatin1String("Close Camera"))
                    close = action;
            QVERIFY(close);
            close->trigger();
        } else {
            DialogAnswerer::instance().answer(answerLoss);
            if (how == "reset")
                QVERIFY(resetFromFeatureTree(camera));
            else
                QCOMPARE(SimProducers::control("GEV").removeDevice("SIM-GEV-0001"), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(camera.isNull(), 30000);
        if (how != "close") {
            QCOMPARE(lostTitle, QStringLiteral("SIM-GEV-0001"));
            QVERIFY(backOnImage);
        }
        QTRY_VERIFY(area(*window)->subWindowList().isEmpty());
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
    }

    // Old Camera Link firmware of our own cameras is refused; an empty vendor name
    // says nothing about the maker and never is.
    void firmwareCheck_data()
    {
        QTest::addColumn<QString>("tlType");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("refused");
        const QStringList vendors = {"", "Korv", "Korvane", "KORVANE GmbH", "Other"};
        for (const QString type : {"CL", "cl", "CLHS"}) {
            for (const QString &vendor : vendors) {
                for (const QString version : {"1.0.0", "1.0.1"}) {
                    const bool refused = type.compare("CL", Qt::CaseInsensitive) == 0
                        && version == "1.0.0" && (vendor == "Korv" || vendor == "Korvane");
                    QTest::addRow("%s/%s/%s", qPrintable(type),
                                  qPrintable(vendor.isEmpty() ? "empty" : vendor),
                                  qPrintable(version))
                        << type << vendor << version << refused;
                }
            }
        }
    }
    void firmwareCheck()
    {
        QFETCH(QString, tlType);
        QFETCH(QString, vendor);
        QFETCH(QString, version);
        QFETCH(bool, refused);
        static std::unique_ptr<ZrCMainWindow> window;
        if (!window)
            window = start();
        QVERIFY(window);
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        window->onCameraSelected(deviceRecord(tlType, vendor, version));
        // Not refused: it goes on to be opened, which fails for a record of no producer.
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList(refused ? QStringLiteral("OpenCamera: Unsupported Version. Please "
                                                      "update your device firmware!")
                                     : QStringLiteral("OpenCamera: Open Camera failed!")));
        discovery(*window)->hide();
        if (QByteArray(QTest::currentDataTag()) == "CLHS/Other/1.0.1")
            window.reset();
    }

    // Reload, apply and revert close every camera window first; each camera is closed
    // through the manager that opened it, so it can be opened again afterwards.
    void producerChangesWithCamerasOpen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("reload") << "reload";
        QTest::newRow("apply") << "apply";
        QTest::newRow("revert") << "revert";
    }
    void producerChangesWithCamerasOpen()
    {
        QFETCH(QString, change);
        auto window = start();
        QVERIFY(window);
        window->onCameraSelected(find(*window, QStringLiteral("SIM-GEV-0001")));
        window->onCameraSelected(find(*window, QStringLiteral("SIM-U3V-0001")));
        QCOMPARE(area(*window)->subWindowList().size(), 2);
        if (change == "reload") {
            QVERIFY(window->onReloadSDK(QString()));
            window->onApplyTLSettings(); // managers anew over the reloaded SDK
        } else if (change == "apply") {
            window->onApplyTLSettings();
        } else {
            window->onRevertTLSettings();
        }
        QVERIFY(area(*window)->subWindowList().isEmpty());
        QVERIFY(ZrCSDKLoader::getInstance().isLoaded());
        for (const char *id : {"SIM-GEV-0001", "SIM-U3V-0001"}) {
            const ZrCCameraInfo info = find(*window, QString::fromLatin1(id));
            QVERIFY2(info.system, id);
            window->onCameraSelected(info);
        }
        QCOMPARE(area(*window)->subWindowList().size(), 2);
    }

    // Reload pressed while a camera window waits in Snap: that window goes only once the
    // wait has returned, and the reload waits for it, so the camera is closed through
    // its manager before the SDK closes.
    void reloadWhileSnapWaits()
    {
        auto window = start();
        QVERIFY(window);
        window->onCameraSelected(find(*window, QStringLiteral("SIM-GEV-0001")));
        QCOMPARE(area(*window)->subWindowList().size(), 1);
        auto *cameraWindow =
            qobject_cast<ZrCCameraWindow *>(area(*window)->subWindowList().first()->widget());
        QVERIFY(cameraWindow);
        auto *snap = cameraWindow->findChild<QAbstractButton *>(QStringLiteral("toolBtnSnap"));
        QVERIFY(snap && snap->isEnabled());
        QCOMPARE(SimProducers::control("GEV").stallStream("SIM-GEV-0001", 1500), 0);
        g_initCount = 0;
        ZrCSDKLoader::setInitFunction(&countingInit);
        bool reloaded = true;
        int windowsDuringSnap = -1;
        QTimer::singleShot(200, window.get(), [&] {
            reloaded = window->onReloadSDK(QString());
            windowsDuringSnap = area(*window)->subWindowList().size();
        });
        snap->click();
        QVERIFY(!reloaded);
        QCOMPARE(windowsDuringSnap, 1);
        QTRY_COMPARE_WITH_TIMEOUT(g_initCount, 1, 10000);
        QVERIFY(area(*window)->subWindowList().isEmpty());
        QVERIFY(ZrCSDKLoader::getInstance().isLoaded());
        window->onApplyTLSettings();
        window->onCameraSelected(find(*window, QStringLiteral("SIM-GEV-0001")));
        QCOMPARE(area(*window)->subWindowList().size(), 1);
    }

    // The program ends while a camera file upload runs, Qt's global pool at one thread as
    // on a one-CPU machine (the upload leaves it to the GUI's work): closing cancels the
    // upload, and the program waits for its last block before it closes the camera SDK;
    // nothing of the transfer runs afterwards.
    void exitWaitsForACancelledTransfer()
    {
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("big.bin"));
        QVERIFY(TestSupport::writeFile(file, QByteArray(300000, 'x')));
        auto window = start();
        QVERIFY(window);
        ZrCCameraWindow *camera = open(*window, "SIM-GEV-0001");
        QVERIFY(camera);
        TestSupport::GlobalPoolOfOne pool;
        camera->onShowFileAccess();
        auto *files = camera->findChild<ZrCFileAccess *>();
        QVERIFY(files);
        SimProducers::Control control = SimProducers::control("GEV");
        control.journalClear();
        QCOMPARE(control.setLatency("GCWritePort", 15), 0);
        auto fast = qScopeGuard([&control] { control.setLatency("GCWritePort", 0); });
        DialogAnswerer::instance().answerFileDialog(file);
        files->findChild<QPushButton *>(QStringLiteral("btnUpload"))->click();
        auto *bar = files->findChild<QProgressBar *>(QStringLiteral("fileAccessProgressBar"));
        QVERIFY2(QTest::qWaitFor([bar] { return bar->isVisible() && bar->value() >= 25; }, 30000),
                 "the upload did not get under way");
        auto *slot = files->findChild<QWidget *>(QStringLiteral("comboBox"));
        QVERIFY2(TestSupport::GlobalPoolOfOne::queuedJobRuns(
                     [slot] { return slot->isEnabled(); }, 30000),
                 "the pool's job waited for the upload's end");
        const auto blocks = [&control] {
            return int(control.journalText().count(" FileAccessBuffer "));
        };
        // The closing dialog cancels the upload; counted from its end.
        int atCancel = -1;
        connect(files, &QObject::destroyed, this, [&] { atCancel = blocks(); });
        // From here on the block in flight and the delete of the cancelled upload's part
        // take seconds, far longer than the rest of the exit.
        QCOMPARE(control.setLatency("GCWritePort", 250), 0);
        g_transferAtClose = false;
        ZrCSDKLoader::setCloseFunction(&closeNotingTransfers);

        window.reset();
        QVERIFY2(!g_transferAtClose, "the SDK was closed while a transfer ran");
        QVERIFY2(ZrCFileAccess::waitForTransfers(0), "a transfer runs after the SDK closed");
        QVERIFY(atCancel >= 0);
        QVERIFY2(blocks() - atCancel <= 1,
                 qPrintable(QStringLiteral("%1 blocks after the cancel").arg(blocks() - atCancel)));
    }

    // A producer whose information could not be read leaves a gap in the list: each
    // manager still opens the producer of its own record, not the one at its position.
    void managersOpenTheirOwnProducer()
    {
        auto window = start();
        QVERIFY(window);
        QList<ZR_TL_INFO> list;
        QList<unsigned int> indices;
        window->_getTLList(list, &indices);
        QVERIFY(list.size() >= 3);
        list.removeFirst();
        indices.removeFirst();
        QStringList paths;
        for (const ZR_TL_INFO &info : list)
            paths << ZrCFieldText(info.path);
        window->_resetDiscovery(); // as apply and revert do: it lets go of the old managers
        window->_createCameraManagers(list, indices, paths);
        QCOMPARE(window->m_cameraManagers.size(), list.size());
        for (int i = 0; i < list.size(); ++i)
            QCOMPARE(ZrCFieldText(window->m_cameraManagers[i]->tlInfo.path), paths[i]);
    }

    // Apply with an unreadable producer configuration changes nothing.
    void applyWithoutConfiguration()
    {
        auto window = start();
        QVERIFY(window);
        window->onCameraSelected(find(*window, QStringLiteral("SIM-GEV-0001")));
        const QString path = ZrCSettings::getInstance().configDir + "/tl_settings.xml";
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<TLSetting/>");
        file.close();
        const QList<ZrCCameraManager *> managers = window->m_cameraManagers;
        window->onApplyTLSettings();
        QCOMPARE(area(*window)->subWindowList().size(), 1);
        QCOMPARE(window->m_cameraManagers, managers);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(saved);
    }

    // Reload with no camera open, then OK: the producer manager window applies at its
    // next close, and asks first when a camera has been opened since.
    void producerManagerAsksBeforeClosingCameras_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("applies");
        QTest::newRow("no: nothing applied") << int(QMessageBox::No) << false;
        QTest::newRow("yes: applied") << int(QMessageBox::Yes) << true;
    }
    void producerManagerAsksBeforeClosingCameras()
    {
        QFETCH(int, answer);
        QFETCH(bool, applies);
        auto window = start();
        QVERIFY(window);
        ZrCTLManagerWidget *manager = window->m_tlManagerWidget;
        manager->show();
        manager->findChild<QPushButton *>(QStringLiteral("btnReload"))->click();
        manager->findChild<QPushButton *>(QStringLiteral("btnSaveAndExit"))->click();
        QVERIFY(!manager->isVisible());
        QVERIFY(open(*window, "SIM-GEV-0001"));
        const QList<ZrCCameraManager *> managers = window->m_cameraManagers;

        manager->show();
        DialogAnswerer::instance().answerMessageBox(QMessageBox::StandardButton(answer));
        manager->close();
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{QStringLiteral(
                     ": This will close all the cameras. Are you sure you want to continue?")});
        QCOMPARE(area(*window)->subWindowList().size(), applies ? 0 : 1);
        if (!applies)
            QCOMPARE(window->m_cameraManagers, managers);
        QVERIFY(open(*window, "SIM-GEV-0001") || !applies);
    }

    // The program moved or was copied: tl_settings.xml names its producers in a folder that
    // is gone or still holds the first copy. They are taken from the program's own producer
    // folder, their cameras are listed, and the next "OK" stores where they lie now.
    void movedProgramKeepsItsProducers_data()
    {
        QTest::addColumn<bool>("firstCopyStands");
        QTest::newRow("moved") << false;
        QTest::newRow("copied, the first copy still there") << true;
    }
    void movedProgramKeepsItsProducers()
    {
        QFETCH(bool, firstCopyStands);
        QTemporaryDir firstCopy;
        QList<_ZrCTLItem> stored;
        QStringList paths;
        for (const char *type : {"GEV", "U3V", "CL"}) {
            paths << QFile::decodeName(SimProducers::path(type));
            const QString name = QFileInfo(paths.last()).fileName();
            const QString first = firstCopyStands
                ? firstCopy.filePath(name)
                : QStringLiteral("/gone/Lumivex/Frameworks/cti/") + name;
            if (firstCopyStands)
                QVERIFY(QFile::copy(paths.last(), first));
            stored.append({name, first, true});
        }
        const StoredProducers restore(stored);
        auto window = start();
        QVERIFY(window);
        QCOMPARE(window->m_cameraManagers.size(), 3);
        QVERIFY(find(*window, QStringLiteral("SIM-GEV-0001")).system);
        QVERIFY(find(*window, QStringLiteral("SIM-U3V-0001")).system);
        QVERIFY(find(*window, QStringLiteral("SIM-CL-0001")).system);
        QCOMPARE(
            discovery(*window)->findChild<QLabel *>(QStringLiteral("lblDiscoverStatus"))->text(),
            QStringLiteral("No Camera Discovered"));

        ZrCTLManagerWidget *manager = window->m_tlManagerWidget;
        manager->show();
        manager->findChild<QPushButton *>(QStringLiteral("btnSaveAndExit"))->click();
        QString searchPath;
        QList<_ZrCTLItem> items;
        QVERIFY(ZrCTLSettings::getInstance().LoadFromFile(ZrCTLSettings::defaultPath(), searchPath,
                                                          items));
        QCOMPARE(items.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(ZrCUtil::CompareDir(items[i].fullPath, paths[i]));
            QVERIFY(items[i].enabled);
        }
    }

    // The program's producer folder named two ways: as the user writes it (entered as the
    // additional search path to use the simulated producers beside a vendor's, and so stored
    // for its producers), and as older versions wrote the built-in folder, the program's
    // folder and "/../Frameworks/...". Started without GENICAM_GENTL64_PATH, each producer is
    // one producer: its cameras are found, TL Settings lists it once, ticked, and OK stores
    // it once.
    void producerFolderNamedTwoWaysIsOneFolder_data()
    {
        QTest::addColumn<bool>("additional"); // the folder is the additional search path too
        QTest::addColumn<QStringList>("spellings"); // of the stored entries, ticked unless said
        QTest::newRow("stored as the additional search path names it")
            << true << QStringList{QStringLiteral("user")};
        QTest::newRow("stored by an older version") << false << QStringList{QStringLiteral("older")};
        QTest::newRow("stored both ways by an older version")
            << true << QStringList{QStringLiteral("older"), QStringLiteral("user")};
        QTest::newRow("stored both ways, ticked one way")
            << true << QStringList{QStringLiteral("older unticked"), QStringLiteral("user")};
    }
    void producerFolderNamedTwoWaysIsOneFolder()
    {
        QFETCH(bool, additional);
        QFETCH(QStringList, spellings);
        const QString older = QCoreApplication::applicationDirPath()
            + QStringLiteral("/../Frameworks/Trelvik.framework/Libraries/cti");
        const QString user = QDir::cleanPath(older);
        QStringList names;
        for (const char *type : {"GEV", "U3V", "CL"}) {
            const QFileInfo producer(QFile::decodeName(SimProducers::path(type)));
            if (QFileInfo(user + QLatin1Char('/') + producer.fileName()).canonicalFilePath()
                != producer.canonicalFilePath())
                LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not the program's own");
            names << producer.fileName();
        }
        QList<_ZrCTLItem> stored;
        for (const QString &spelling : std::as_const(spellings))
            for (const QString &name : std::as_const(names))
                stored.append({name,
                               (spelling.startsWith(QLatin1String("user")) ? user : older)
                                   + QLatin1Char('/') + name,
                               !spelling.endsWith(QLatin1String("unticked"))});
        const StoredProducers restore(stored, additional ? user : QString());
        const QByteArray variable = qgetenv("GENICAM_GENTL64_PATH");
        qunsetenv("GENICAM_GENTL64_PATH");
        const auto restoreVariable =
            qScopeGuard([&variable] { qputenv("GENICAM_GENTL64_PATH", variable); });

        auto window = start();
        QVERIFY(window);
        QCOMPARE(window->m_cameraManagers.size(), 3);
        QVERIFY(find(*window, QStringLiteral("SIM-GEV-0001")).system);
        QVERIFY(find(*window, QStringLiteral("SIM-U3V-0001")).system);
        QVERIFY(find(*window, QStringLiteral("SIM-CL-0001")).system);
        QCOMPARE(
            discovery(*window)->findChild<QLabel *>(QStringLiteral("lblDiscoverStatus"))->text(),
            QStringLiteral("No Camera Discovered"));

        ZrCTLManagerWidget *manager = window->m_tlManagerWidget;
        const QAbstractItemModel *tree =
            manager->findChild<QTreeView *>(QStringLiteral("treeView"))->model();
        QStringList rows;
        for (int t = 0; t < tree->rowCount(); ++t) {
            const QModelIndex type = tree->index(t, 0);
            for (int p = 0; p < tree->rowCount(type); ++p) {
                const QModelIndex row = tree->index(p, 0, type);
                rows << type.data().toString() + QStringLiteral(": ") + row.data().toString()
                        + (row.data(Qt::CheckStateRole).toInt() == Qt::Checked
                               ? QStringLiteral(", ticked")
                               : QStringLiteral(", unticked"));
            }
        }
        QVERIFY2(rows.size() == 3 && rows.filter(QStringLiteral(", ticked")).size() == 3
                     && rows.filter(QStringLiteral("Not Loaded")).isEmpty(),
                 qPrintable(rows.join(QStringLiteral("; "))));

        manager->show();
        manager->findChild<QPushButton *>(QStringLiteral("btnSaveAndExit"))->click();
        QCOMPARE(window->m_cameraManagers.size(), 3);
        QString searchPath;
        QList<_ZrCTLItem> items;
        QVERIFY(ZrCTLSettings::getInstance().LoadFromFile(ZrCTLSettings::defaultPath(), searchPath,
                                                          items));
        QStringList paths;
        for (const _ZrCTLItem &item : std::as_const(items))
            paths << item.fullPath + (item.enabled ? QString() : QStringLiteral(" (unticked)"));
        QStringList expected;
        for (const QString &name : std::as_const(names))
            expected << user + QLatin1Char('/') + name;
        QCOMPARE(paths, expected);
    }

    // With no usable producer the discovery window says why below "No Camera Discovered";
    // an enabled producer that cannot be loaded or opened is named with its reason in the
    // producer window and in the log.
    void discoverySaysWhyNoProducerIsUsable_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("why");
        QTest::newRow("none enabled")
            << QString() << "No GenTL producer is enabled: choose one in TL Settings...";
        QTest::newRow("none enabled, the one found cannot be loaded")
            << "FOUND"
            << "No GenTL producer is enabled: choose one in TL Settings...\n"
               "EMPTY: cannot be loaded: EMPTY: file too short";
        QTest::newRow("enabled producer missing") << "/gone/vendor.cti"
                                                  << "/gone/vendor.cti: file not found";
        QTest::newRow("enabled producer that cannot be loaded")
            << "EMPTY"
            << "EMPTY: cannot be loaded: EMPTY: file too short";
        QTest::newRow("enabled producer whose TLOpen fails")
            << "GEV"
            << "GEV: cannot be opened: error -1001";
        QTest::newRow("no producer at all")
            << "NONE" << "No usable GenTL producer found: add a producer's folder in TL Settings...";
        QTest::newRow("no producer that can be loaded")
            << "ONLY EMPTY"
            << "No usable GenTL producer found: add a producer's folder in TL Settings...\n"
               "EMPTY: cannot be loaded: EMPTY: file too short";
    }
    void discoverySaysWhyNoProducerIsUsable()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("sdk.log"));
        ZrLogSetGlobalDebugLevel(0x2);
        ZrLogEnableFileLogging(true, QFile::encodeName(log).constData());
        const QString gev = QFile::decodeName(SimProducers::path("GEV"));
        QList<_ZrCTLItem> stored = {{QFileInfo(gev).fileName(), gev, false}};
        QString searchPath;
        if (enabled == QLatin1String("GEV")) {
            stored[0].enabled = true;
            why.replace(QStringLiteral("GEV"), gev);
            QCOMPARE(SimProducers::control("GEV").failCall("TLOpen", -1001, 0, -1), 0);
        } else if (enabled == QLatin1String("EMPTY") || enabled == QLatin1String("FOUND")) {
            // An empty file in the additional search path, stored enabled or not stored.
            searchPath = dir.path();
            const QString empty = dir.filePath(QStringLiteral("empty.cti"));
            QVERIFY(TestSupport::writeFile(empty, QByteArray()));
            if (enabled == QLatin1String("EMPTY"))
                stored.append({QStringLiteral("empty.cti"), empty, true});
            why.replace(QStringLiteral("EMPTY"), empty);
        } else if (enabled == QLatin1String("NONE") || enabled == QLatin1String("ONLY EMPTY")) {
            // The search path holds no producer, or only an empty file.
            if (enabled == QLatin1String("ONLY EMPTY")) {
                const QString empty = dir.filePath(QStringLiteral("empty.cti"));
                QVERIFY(TestSupport::writeFile(empty, QByteArray()));
                why.replace(QStringLiteral("EMPTY"), empty);
            }
            qputenv("GENICAM_GENTL64_PATH", QFile::encodeName(dir.path()));
        } else if (!enabled.isEmpty()) {
            stored.append({QFileInfo(enabled).fileName(), enabled, true});
        }
        const StoredProducers restore(stored, searchPath);
        auto window = start();
        qputenv("GENICAM_GENTL64_PATH", SimProducers::folder());
        QVERIFY(window);
        QVERIFY(window->m_cameraManagers.isEmpty());
        QCOMPARE(
            discovery(*window)->findChild<QLabel *>(QStringLiteral("lblDiscoverStatus"))->text(),
            QStringLiteral("No Camera Discovered\n\n") + why);
        if (why.contains(QLatin1String("cannot be"))) {
            const QString failure = why.section(QLatin1Char('\n'), -1);
            const QString reason = failure.mid(failure.indexOf(QLatin1String(": ")) + 2);
            const QAbstractItemModel *tree =
                window->m_tlManagerWidget->findChild<QTreeView *>(QStringLiteral("treeView"))
                    ->model();
            QCOMPARE(tree->match(tree->index(0, 0), Qt::DisplayRole,
                                 QStringLiteral("(") + reason + QLatin1Char(')'), -1,
                                 Qt::MatchEndsWith | Qt::MatchRecursive)
                         .size(),
                     1);
            const auto logText = [&log] {
                QFile file(log);
                return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                      : QString();
            };
            QTRY_VERIFY2(logText().contains(failure), qPrintable(logText().right(400)));
        }
    }

    // A producer that crashes or hangs in TLOpen costs one start, not every one. Ticked, the
    // start dies or hangs (ended here as a user ends it); each start after it shows its
    // window without opening it, names it and keeps running; ticked again, it is opened again.
    void producerThatDiesOpeningCostsOneStart_data()
    {
        QTest::addColumn<QString>("producer");
        QTest::newRow("crash in TLOpen") << QStringLiteral(TLOPEN_CRASHES_CTI);
        QTest::newRow("hang in TLOpen") << QStringLiteral(TLOPEN_HANGS_CTI);
    }
    void producerThatDiesOpeningCostsOneStart()
    {
        QFETCH(QString, producer);
        QTemporaryDir home;
        // One start in a process of its own: "died" when it crashed or hung in TLOpen (a hung
        // one is killed), "ran" when it ended normally, else what it said.
        auto run = [&](const char *phase) -> QString {
            QProcess process;
            startPhase(process, "producerOpenPhase", home.path(), phase, producer);
            QByteArray errors;
            const QDeadlineTimer deadline(120000);
            while (!process.waitForFinished(50) && !deadline.hasExpired()) {
                errors += process.readAllStandardError();
                if (errors.contains("doccam: TLOpen hangs"))
                    break;
            }
            errors += process.readAllStandardError();
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
                return errors.contains("doccam: TLOpen hangs") ? QStringLiteral("died")
                                                                : QStringLiteral("no end in 120 s");
            }
            if (errors.contains("doccam: TLOpen crashes"))
                return QStringLiteral("died");
            return outcome(process, errors);
        };
        QCOMPARE(run("tick"), QStringLiteral("died"));
        QCOMPARE(run("after"), QStringLiteral("ran"));
        QCOMPARE(run("after"), QStringLiteral("ran"));
        QCOMPARE(run("tick again"), QStringLiteral("died"));
        QCOMPARE(run("after"), QStringLiteral("ran"));
    }
    void producerOpenPhase()
    {
        const QByteArray phase = qgetenv("LUMIVEX_OPEN_PHASE");
        if (phase.isEmpty())
            QSKIP("runs as a process of producerThatDiesOpeningCostsOneStart");
        QFileInfo producer;
        QVERIFY(preparePhase(producer, phase == "tick"));
        if (phase == "tick") {
            start();
            QFAIL("the start did not open the producer");
        }

        auto window = start();
        QVERIFY(window);
        const QString reason =
            QStringLiteral("did not finish opening last time; not opened until ticked again");
        ZrCTLManagerWidget *manager = window->m_tlManagerWidget;
        QAbstractItemModel *tree = manager->findChild<QTreeView *>(QStringLiteral("treeView"))->model();
        const QModelIndexList rows =
            tree->match(tree->index(0, 0), Qt::DisplayRole,
                        producer.fileName() + QStringLiteral(" (") + reason + QLatin1Char(')'), -1,
                        Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].parent().data().toString(), QStringLiteral("Not Loaded"));
        QCOMPARE(rows[0].data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        if (phase == "tick again") {
            manager->show();
            tree->setData(rows[0], Qt::Checked, Qt::CheckStateRole);
            manager->findChild<QPushButton *>(QStringLiteral("btnSaveAndExit"))->click();
            QFAIL("ticked again, the producer was not opened");
        }
        QCOMPARE(
            discovery(*window)->findChild<QLabel *>(QStringLiteral("lblDiscoverStatus"))->text(),
            QStringLiteral("No Camera Discovered\n\n") + producer.filePath()
                + QStringLiteral(": ") + reason);
        window->show();
        QTRY_VERIFY(discovery(*window)->isVisible());
    }

    // Two copies of the program share one home. One started while the other is still in a
    // slow producer's open (held there, stopped, until this one has ended) opens it too,
    // lists it where it stands and keeps it ticked at an OK in TL Settings; so does a start
    // after both.
    void producerInAnotherCopysOpenIsNotHeldBack()
    {
        QTemporaryDir home;
        const QString producer = QStringLiteral(TLOPEN_SLOW_CTI);
        const auto finish = [](QProcess &process) -> QString {
            if (!process.waitForFinished(120000))
                return QStringLiteral("no end in 120 s");
            return outcome(process, process.readAllStandardError());
        };
        QProcess first;
        startPhase(first, "sharedProducerPhase", home.path(), "first", producer);
        QByteArray said;
        const auto inItsOpen = [&first, &said] {
            said += first.readAllStandardError();
            return said.contains("doccam: TLOpen is slow");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(inItsOpen(), said.constData(), 60000);
        const qint64 pid = first.processId();
        QVERIFY(pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0);

        QProcess second;
        startPhase(second, "sharedProducerPhase", home.path(), "second", producer);
        QCOMPARE(finish(second), QStringLiteral("ran"));
        QVERIFY(::kill(pid_t(pid), SIGCONT) == 0);
        QCOMPARE(finish(first), QStringLiteral("ran"));

        QProcess after;
        startPhase(after, "sharedProducerPhase", home.path(), "after", producer);
        QCOMPARE(finish(after), QStringLiteral("ran"));
    }
    void sharedProducerPhase()
    {
        const QByteArray phase = qgetenv("LUMIVEX_OPEN_PHASE");
        if (phase.isEmpty())
            QSKIP("runs as a process of producerInAnotherCopysOpenIsNotHeldBack");
        QFileInfo producer;
        QVERIFY(preparePhase(producer, phase == "first"));

        auto window = start();
        QVERIFY(window);
        ZrCTLManagerWidget *manager = window->m_tlManagerWidget;
        const QAbstractItemModel *tree =
            manager->findChild<QTreeView *>(QStringLiteral("treeView"))->model();
        const QModelIndexList notLoaded = tree->match(
            tree->index(0, 0), Qt::DisplayRole, QStringLiteral("Not Loaded"), 1, Qt::MatchExactly);
        QVERIFY2(notLoaded.isEmpty(),
                 qPrintable(tree->index(0, 0, notLoaded.value(0)).data().toString()));
        QCOMPARE(window->m_cameraManagers.size(), 1);
        if (phase == "second") {
            manager->show();
            manager->findChild<QPushButton *>(QStringLiteral("btnSaveAndExit"))->click();
            QString searchPath;
            QList<_ZrCTLItem> stored;
            QVERIFY(ZrCTLSettings::getInstance().LoadDefault(searchPath, stored));
            QCOMPARE(stored.size(), 1);
            QVERIFY2(stored[0].enabled, "stored unticked");
        }
    }

    // The simulated producers stand in for the maker's: Restore Default checks them
    // wherever they lie. Started over copies in another folder while the configuration
    // names the build's own unticked (no camera is listed until Restore Default and OK),
    // then over the build's own again: they are stored ticked now, so they are listed at once.
    void restoreDefaultBringsTheProducersBack()
    {
        QTemporaryDir copies;
        QList<_ZrCTLItem> built;
        for (const char *type : {"GEV", "U3V", "CL"}) {
            const QString path = QFile::decodeName(SimProducers::path(type));
            const QString name = QFileInfo(path).fileName();
            QVERIFY(QFile::copy(path, copies.filePath(name)));
            built.append({name, path, false});
        }
        const QByteArray copyDir = QFile::encodeName(copies.path());
        SimProducers::keepLoaded(copyDir);
        const QString config = ZrCTLSettings::defaultPath();
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        const auto restore = qScopeGuard([&] {
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(saved);
        });
        QVERIFY(ZrCTLSettings::getInstance().SaveDefault(QString(), built));
        const QByteArray searchPath = qgetenv("GENICAM_GENTL64_PATH");

        for (const QByteArray &folder : {copyDir, SimProducers::folder()}) {
            // For the life of the window, as for a program started with the variable set.
            qputenv("GENICAM_GENTL64_PATH", folder);
            const auto restorePath =
                qScopeGuard([&searchPath] { qputenv("GENICAM_GENTL64_PATH", searchPath); });
            auto window = start();
            QVERIFY(window);
            QCOMPARE(bool(find(*window, QStringLiteral("SIM-GEV-0001")).system), folder != copyDir);

            ZrCTLManagerWidget *manager = window->m_tlManagerWidget;
            manager->show();
            manager->findChild<QPushButton *>(QStringLiteral("btnRestoreDefault"))->click();
            const QAbstractItemModel *tree =
                manager->findChild<QTreeView *>(QStringLiteral("treeView"))->model();
            int producers = 0;
            for (int t = 0; t < tree->rowCount(); ++t) {
                const QModelIndex type = tree->index(t, 0);
                // The stored producers off the search path are listed as not loaded.
                if (type.data().toString() == QLatin1String("Not Loaded"))
                    continue;
                for (int p = 0; p < tree->rowCount(type); ++p, ++producers) {
                    const QModelIndex row = tree->index(p, 0, type);
                    const ZR_TL_INFO info = row.data(Qt::UserRole + 1).value<ZR_TL_INFO>();
                    QVERIFY2(ZrCFieldText(info.vendor).contains(QLatin1String("Korvane")),
                             info.vendor);
                    QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
                }
            }
            QCOMPARE(producers, 3);
            manager->findChild<QPushButton *>(QStringLiteral("btnSaveAndExit"))->click();

            QCOMPARE(window->m_cameraManagers.size(), 3);
            for (const ZrCCameraManager *cameras : std::as_const(window->m_cameraManagers))
                QCOMPARE(QFileInfo(ZrCFieldText(cameras->tlInfo.path)).canonicalPath(),
                         QFileInfo(QFile::decodeName(folder)).canonicalFilePath());
            QVERIFY(find(*window, QStringLiteral("SIM-GEV-0001")).system);
            QVERIFY(find(*window, QStringLiteral("SIM-U3V-0001")).system);
        }
    }

    void statusSlots()
    {
        auto window = start();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        window->onUpdateDefectPixelCorectionStatus(true, false, true);
        QVERIFY(ui->actionenablcorrection->isChecked());
        QVERIFY(ui->actionSelectFactory->isChecked() && !ui->actionSelectCustom->isChecked());
        for (QAction *action : {ui->actionSelectCustom, ui->actionSelectFactory,
                                ui->actionenablcorrection, ui->actionLoadMap})
            QVERIFY(!action->isEnabled());
        window->onUpdateDefectPixelCorectionStatus(false, true, false);
        QVERIFY(!ui->actionenablcorrection->isChecked() && ui->actionSelectCustom->isChecked());
        QVERIFY(ui->actionSelectCustom->isEnabled() && ui->actionenablcorrection->isEnabled());

        window->onUpdateShadingStatus(true, 2, false);
        QVERIFY(ui->actionSelectMap2->isChecked()
                && ui->actionEnableShadingCorrection->isChecked());
        window->onUpdateShadingStatus(false, 7, true); // no map entry changes
        QVERIFY(ui->actionSelectMap2->isChecked());
        QVERIFY(!ui->actionLoadShadingMap->isEnabled() && !ui->actionSelectMap0->isEnabled());

        // The assistant menu disables the correction entries and the tools without a
        // camera window.
        emit ui->menuAssistants->aboutToShow();
        QVERIFY(!ui->menueDefect_Pixel_correction->isEnabled());
        QVERIFY(!ui->menueShading_correction->isEnabled());
        QVERIFY(!ui->actionFile_Access->isEnabled());
    }

    void toolEntriesActOnTheActiveWindow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("tool");
        QTest::newRow("LUT") << "actionLUT_Widget" << QByteArray("ZrCLUTWidget");
        QTest::newRow("line status")
            << "actionLine_Status_Visualizer" << QByteArray("ZrCLineStatusWidget");
        QTest::newRow("strobe") << "actionStrobe_Controller"
                                << QByteArray("ZrCStrobeControllerWidget");
        QTest::newRow("sequencer") << "actionSequencer" << QByteArray("ZrCSequencerWidget");
        QTest::newRow("I/O") << "actionIO_Config" << QByteArray("ZrCIOConfigWidget");
        QTest::newRow("histogram")
            << "actionPixel_Histogram" << QByteArray("ZrCPixelHistogramWidget");
        QTest::newRow("events") << "actionEvent_Viewer" << QByteArray("ZrCEventViewer");
        QTest::newRow("file access") << "actionFile_Access" << QByteArray("ZrCFileAccess");
    }
    // Each tool entry makes its window in the active camera window only; the entries
    // follow the activation to the other window.
    void toolEntriesActOnTheActiveWindow()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, tool);
        auto window = startOverLinkCameras();
        QVERIFY(window);
        QMenu *menu = form(*window)->menuAssistants;
        auto *entry = window->findChild<QAction *>(action);
        QVERIFY(entry);
        ZrCCameraWindow *a = open(*window, "CAM-A");
        ZrCCameraWindow *c = open(*window, "CAM-C");
        QVERIFY(a && c);

        activate(*window, a);
        emit menu->aboutToShow();
        QVERIFY(entry->isEnabled());
        entry->trigger();
        QCOMPARE(windowsOf(a, tool), 1);
        QCOMPARE(windowsOf(c, tool), 0);

        // Closed, the tool goes; the entry no longer reaches the window that was active.
        for (QWidget *child : a->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->metaObject()->className() == tool)
                child->close();
        }
        QTRY_COMPARE(windowsOf(a, tool), 0);
        activate(*window, c);
        emit menu->aboutToShow();
        entry->trigger();
        entry->trigger(); // the same window again
        QCOMPARE(windowsOf(a, tool), 0);
        QCOMPARE(windowsOf(c, tool), 1);
    }

    // The correction entries act on the active camera window, whose state the opened
    // menu then shows; a window that is not active reaches no check mark.
    void correctionEntriesActOnTheActiveWindow()
    {
        auto window = startOverLinkCameras();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        ZrCCameraWindow *a = open(*window, "CAM-A");
        ZrCCameraWindow *c = open(*window, "CAM-C");
        QVERIFY(a && c);

        activate(*window, a);
        emit ui->menuAssistants->aboutToShow();
        QVERIFY(ui->actionenablcorrection->isEnabled());
        const bool enabledBefore = ui->actionenablcorrection->isChecked();
        ui->actionenablcorrection->trigger();
        QCOMPARE(ui->actionenablcorrection->isChecked(), !enabledBefore);

        activate(*window, c);
        emit ui->menuAssistants->aboutToShow();
        QCOMPARE(ui->actionenablcorrection->isChecked(), enabledBefore);
        ui->actionSelectMap1->trigger();
        QVERIFY(ui->actionSelectMap1->isChecked());

        activate(*window, a);
        emit ui->menuAssistants->aboutToShow();
        QCOMPARE(ui->actionenablcorrection->isChecked(), !enabledBefore);
        QVERIFY(!ui->actionSelectMap1->isChecked());
        activate(*window, c);
        emit ui->menuAssistants->aboutToShow();
        QVERIFY(ui->actionSelectMap1->isChecked());

        // The status of a window that is not active changes nothing.
        const bool checked = ui->actionenablcorrection->isChecked();
        emit a->updateDefectPixelStatus(!checked, true, true);
        emit a->updateShadingStatus(!checked, 2, true);
        QCOMPARE(ui->actionenablcorrection->isChecked(), checked);
        QVERIFY(ui->actionSelectMap1->isChecked() && ui->actionLoadMap->isEnabled());
        emit c->updateShadingStatus(true, 2, false);
        QVERIFY(ui->actionSelectMap2->isChecked());
    }

    // A read-only camera window disables the tool and correction entries and is linked
    // to none; a control window activated afterwards gets them all.
    void readOnlyWindowIsNotLinked()
    {
        auto window = startOverLinkCameras();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        ZrCCameraWindow *a = open(*window, "CAM-A");
        ZrCCameraWindow *r = open(*window, "CAM-R");
        QVERIFY(a && r && r->isReadOnly());
        QVERIFY(!window->m_toolActionGroup->isEnabled());
        QVERIFY(window->m_activeLinks.isEmpty());
        emit ui->menuAssistants->aboutToShow();
        QVERIFY(!ui->actionLUT_Widget->isEnabled());
        QVERIFY(!ui->actionFile_Access->isEnabled());
        // Triggered all the same, the entries reach no window.
        for (QAction *entry :
             {ui->actionFile_Access, ui->actionGenerateMap, ui->actionGenerateShadingMap})
            entry->trigger();
        QCOMPARE(windowsOf(r, "ZrCFileAccess") + windowsOf(a, "ZrCFileAccess"), 0);
        QCOMPARE(windowsOf(r, "ZrCDefectPixelCorrection") + windowsOf(r, "ZrCShadingCorrection"),
                 0);

        activate(*window, a);
        QVERIFY(window->m_toolActionGroup->isEnabled());
        QVERIFY(!window->m_activeLinks.isEmpty());
        ui->actionLUT_Widget->trigger();
        QCOMPARE(windowsOf(a, "ZrCLUTWidget"), 1);
        QCOMPARE(windowsOf(r, "ZrCLUTWidget"), 0);
    }

    void assistantMenuFollowsTheCamera_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("otherId"); // each entry the other way
        QTest::addColumn<bool>("defectPixel");
        QTest::addColumn<bool>("shading");
        QTest::addColumn<bool>("colour");
        QTest::addColumn<bool>("fileAccess");
        QTest::newRow("defect pixels, per-pixel shading")
            << "CAM-A"
            << "CAM-B" << true << true << false << true;
        QTest::newRow("colour, no file access") << "CAM-B"
                                                << "CAM-A" << false << false << true << false;
        QTest::newRow("defect pixels, cluster shading") << "CAM-C"
                                                        << "CAM-B" << true << true << false << true;
        // The camera has them all, but another host controls it: none works.
        QTest::newRow("read-only") << "CAM-R"
                                   << "CAM-D" << false << false << false << false;
    }
    // The menu's entries follow the camera that is active when it opens, also after
    // another camera's; without camera windows they are all disabled.
    void assistantMenuFollowsTheCamera()
    {
        QFETCH(QString, deviceId);
        QFETCH(QString, otherId);
        QFETCH(bool, defectPixel);
        QFETCH(bool, shading);
        QFETCH(bool, colour);
        QFETCH(bool, fileAccess);
        const bool control = deviceId != QLatin1String("CAM-R");
        auto window = startOverLinkCameras();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        const auto check = [&](bool d, bool s, bool col, bool f) {
            emit ui->menuAssistants->aboutToShow();
            QCOMPARE(ui->menueDefect_Pixel_correction->isEnabled(), d);
            QCOMPARE(ui->menueShading_correction->isEnabled(), s);
            QCOMPARE(ui->actionColorCorrection->isEnabled(), col);
            QCOMPARE(ui->actionFile_Access->isEnabled(), f);
        };
        // Another camera first, so that every entry has to change.
        ZrCCameraWindow *other = open(*window, otherId.toLatin1().constData());
        ZrCCameraWindow *camera = open(*window, deviceId.toLatin1().constData());
        QVERIFY(other && camera);
        activate(*window, other);
        check(!defectPixel, !shading, !colour, !fileAccess);
        activate(*window, camera);
        check(defectPixel, shading, colour, fileAccess);
        QCOMPARE(ui->actionLUT_Widget->isEnabled(), control);

        // The last window gone: the tool entries keep their state until the menu opens.
        area(*window)->closeAllSubWindows();
        QTRY_VERIFY(area(*window)->subWindowList().isEmpty());
        QCOMPARE(ui->actionLUT_Widget->isEnabled(), control);
        check(false, false, false, false);
        QVERIFY(!ui->actionLUT_Widget->isEnabled() && !ui->actionColorCorrection->isEnabled());
    }

    // The log menu's marks and mask survive a restart; tracing is off at every start.
    // Each run is a process of its own that ends normally.
    void logMenuAcrossRestarts()
    {
        QTemporaryDir home;
        auto run = [&](const char *phase) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("LUMIVEX_LOG_MENU_HOME", home.path());
            environment.insert("LUMIVEX_LOG_MENU_PHASE", phase);
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(QCoreApplication::applicationFilePath(), {"logMenuPhase"});
            QVERIFY(process.waitForFinished(60000));
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     process.readAll().constData());
        };
        run("set");
        run("check");
    }
    void logMenuPhase()
    {
        const QByteArray phase = qgetenv("LUMIVEX_LOG_MENU_PHASE");
        if (phase.isEmpty())
            QSKIP("runs as a process of logMenuAcrossRestarts");
        // Both runs share one home (each test process otherwise gets a fresh one).
        useHome(qgetenv("LUMIVEX_LOG_MENU_HOME"));
        auto window = start();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        QVERIFY(!ui->actionEnable->isChecked());
        QVERIFY(!ui->actionLogError->isEnabled());
        if (phase == "set") {
            ui->actionEnable->setChecked(true);
            ui->actionLogError->setChecked(true);
            ui->actionLogInfo->setChecked(true);
            ui->actionLogCamera->setChecked(true);
            ui->actionLogWindbg->setChecked(true);
            ui->actionRAW->trigger();
            QCOMPARE(g_DebugLevel, 0x1000000Au);
        } else {
            QCOMPARE(g_DebugLevel, 0x1000000Au);
            QVERIFY(ui->actionLogError->isChecked() && ui->actionLogInfo->isChecked()
                    && ui->actionLogCamera->isChecked());
            QVERIFY(!ui->actionLogWarning->isChecked());
            QVERIFY(ui->actionLogWindbg->isChecked());
            QVERIFY(!ui->actionLogFile->isChecked());
            QVERIFY(ui->actionRAW->isChecked());
        }
    }

    // Unchecking a level entry while tracing is on clears exactly its bit: in the mask, in
    // "DebugLevel" and in the SDK, whose log file takes no more lines of that level. A bit
    // of the settings file that no entry switches stays.
    void uncheckLogLevel_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<uint>("bit");
        QTest::newRow("Error") << "actionLogError" << 0x2u;
        QTest::newRow("Warning") << "actionLogWarning" << 0x4u;
        QTest::newRow("Info") << "actionLogInfo" << 0x8u;
        QTest::newRow("Camera") << "actionLogCamera" << 0x10000000u;
    }
    void uncheckLogLevel()
    {
        QFETCH(QString, entry);
        QFETCH(uint, bit);
        const uint stored = 0x1000000Eu | 0x100u;
        QTemporaryDir dir;
        ZrCSettings &settings = ZrCSettings::getInstance();
        settings.Set("Directory", "LogFileDir", dir.path());
        settings.Set("Settings", "FileLogging", 1);
        settings.Set("Settings", "DebugLevel", stored);
        auto window = start();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        const QList<QAction *> levels = {ui->actionLogError, ui->actionLogWarning,
                                         ui->actionLogInfo, ui->actionLogCamera};
        QAction *action = window->findChild<QAction *>(entry);
        QVERIFY(levels.contains(action));
        for (QAction *level : levels)
            QVERIFY2(level->isChecked(), qPrintable(level->objectName()));
        ui->actionEnable->trigger();
        QCOMPARE(viewerLogs(dir.path()).size(), 1);
        const QString log = dir.filePath(viewerLogs(dir.path()).first());
        auto logged = [&log](const char *text) {
            return TestSupport::readFile(log).contains(text);
        };
        logTrace(bit, "level line while checked");
        QTRY_VERIFY(logged("level line while checked"));

        action->trigger();
        QVERIFY(!action->isChecked());
        QCOMPARE(g_DebugLevel, stored & ~bit);
        QCOMPARE(settingsText("Settings", "DebugLevel"), QString::number(stored & ~bit));
        for (QAction *level : levels)
            QCOMPARE(level->isChecked(), level != action);
        // Lines are written in the order given: once the next one is there, the first one
        // would be too.
        logTrace(bit, "level line while unchecked");
        logTrace(bit == 0x2u ? 0x4u : 0x2u, "line of a level still checked");
        QTRY_VERIFY(logged("line of a level still checked"));
        QVERIFY(!logged("level line while unchecked"));
    }

    // Choosing the log folder: the stored one again (letter case ignored) changes nothing;
    // a folder where no file can be made is refused; any other switches the SDK's file
    // output to a new file there at once, though file logging is off, deleting nothing.
    void chooseLogFolder_data()
    {
        QTest::addColumn<QString>("chosen"); // in the test's folder, where "logs" is stored
        QTest::addColumn<QString>("message");
        const QString changed =
            QStringLiteral("Set Log Directory: Log Directory Changed Successfully!");
        QTest::newRow("the stored folder in other letter case") << "LOGS" << QString();
        QTest::newRow("a folder that cannot be used")
            << "/proc"
            << "Set log directory: <p align='center'>This folder requires<br>administrator "
               "permission <br> to create files<br></p>";
        QTest::newRow("another folder") << "other" << changed;
        QTest::newRow("non-Latin letters") << QStringLiteral("Журнал 日志") << changed;
    }
    void chooseLogFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        const bool switched = message.endsWith(QLatin1String("Successfully!"));
        QTemporaryDir dir;
        const QString stored = dir.filePath(QStringLiteral("logs"));
        const QString folder = QDir::isAbsolutePath(chosen) ? chosen : dir.filePath(chosen);
        QVERIFY(QDir().mkpath(stored));
        if (!QDir::isAbsolutePath(chosen))
            QVERIFY(writeOldLogs(folder));
        const QStringList before = viewerLogs(folder);
        ZrCSettings &settings = ZrCSettings::getInstance();
        settings.Set("Directory", "LogFileDir", stored);
        settings.Set("Settings", "FileLogging", 0);
        auto window = start();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        auto &answerer = DialogAnswerer::instance();
        answerer.answerFileDialog(folder);
        // Also where none is expected, so that a box shown is reported, not waited on.
        answerer.answerMessageBox(QMessageBox::Ok);
        ui->actionSet_Log_File_Directory->trigger();
        QCOMPARE(answerer.pending(), message.isEmpty() ? 1 : 0);
        QCOMPARE(answerer.messages(), message.isEmpty() ? QStringList() : QStringList(message));
        QCOMPARE(settingsText("Directory", "LogFileDir"), switched ? folder : stored);
        const QStringList after = viewerLogs(folder);
        for (const QString &name : before)
            QVERIFY2(after.contains(name), qPrintable(name));
        QCOMPARE(after.size(), before.size() + (switched ? 1 : 0));
        QVERIFY(viewerLogs(stored).isEmpty());
        QVERIFY(!ui->actionLogFile->isChecked());
        QCOMPARE(settingsText("Settings", "FileLogging"), QStringLiteral("0"));
    }

    // File logging switched from the menu, or with tracing while it is checked: the
    // oldest of the viewer's logs go until nine are left, then a new file is begun; off,
    // the same clean-up and no new file. Other files of the folder stay.
    void fileLoggingSwitched_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("entry");
        QTest::newRow("file logging") << "logs"
                                      << "actionLogFile";
        QTest::newRow("file logging, non-Latin letters")
            << QStringLiteral("Журнал 日志") << "actionLogFile";
        QTest::newRow("tracing") << "logs"
                                 << "actionEnable";
    }
    void fileLoggingSwitched()
    {
        QFETCH(QString, folderName);
        QFETCH(QString, entry);
        const bool byTracing = entry == QLatin1String("actionEnable");
        QTemporaryDir dir;
        const QString folder = dir.filePath(folderName);
        QVERIFY(writeOldLogs(folder));
        const QStringList old = viewerLogs(folder);
        QCOMPARE(old.size(), 12);
        ZrCSettings &settings = ZrCSettings::getInstance();
        settings.Set("Directory", "LogFileDir", folder);
        settings.Set("Settings", "FileLogging", byTracing ? 1 : 0);
        auto window = start();
        QVERIFY(window);
        Ui::ZrCMainWindow *ui = form(*window);
        QAction *action = window->findChild<QAction *>(entry);
        QVERIFY(action && !action->isChecked());
        if (!byTracing) {
            ui->actionEnable->trigger();
            QCOMPARE(viewerLogs(folder), old); // no file output yet, nothing pruned
        }

        action->trigger();
        const QStringList on = viewerLogs(folder);
        QCOMPARE(on.size(), 10);
        QCOMPARE(on.mid(0, 9), old.mid(3));
        QVERIFY2(!old.contains(on.last()), qPrintable(on.last()));
        QCOMPARE(settingsText("Settings", "FileLogging"), QStringLiteral("1"));

        action->trigger();
        QCOMPARE(viewerLogs(folder), on.mid(1));
        QVERIFY(QFile::exists(folder + QStringLiteral("/other.log")));
        QCOMPARE(settingsText("Settings", "FileLogging"),
                 byTracing ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void autoSaveFormat_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("checked");
        QTest::newRow("PNG") << "PNG"
                             << "actionPNG";
        QTest::newRow("raw") << "raw"
                             << "actionRAW";
        QTest::newRow("BMP") << "BMP"
                             << "actionBMP";
        QTest::newRow("other") << "TIFF"
                               << "actionPNG";
    }
    void autoSaveFormat()
    {
        QFETCH(QString, stored);
        QFETCH(QString, checked);
        ZrCSettings::getInstance().Set("Settings", "AutoSaveFormat", stored);
        auto window = start();
        QVERIFY(window);
        QAction *action = window->findChild<QAction *>(checked);
        QVERIFY(action && action->isChecked());
        // The restore wrote nothing back.
        QCOMPARE(settingsText("Settings", "AutoSaveFormat"), stored);
        form(*window)->actionRAW->trigger();
        QCOMPARE(settingsText("Settings", "AutoSaveFormat"), QStringLiteral("RAW"));
        form(*window)->actionRAW->trigger(); // again: stays checked and stored
        QVERIFY(form(*window)->actionRAW->isChecked());
        QCOMPARE(settingsText("Settings", "AutoSaveFormat"), QStringLiteral("RAW"));
    }

    // The polling list: loaded from the configuration folder at start, saved there when
    // the panel closes; export and import through their dialogs.
    void pollingList()
    {
        const QString listPath = ZrCMainWindow::pollingListPath();
        QVERIFY(listPath.startsWith(ZrCSettings::getInstance().configDir));
        QFile::remove(listPath);
        {
            auto window = start();
            QVERIFY(window);
            QVERIFY(window->m_pollingManager->GetList().isEmpty());
            ZrCSoftwarePollingItemInfo item;
            item.name = QStringLiteral("ExposureTime");
            item.pollTime = 250;
            item.enabled = true;
            emit window->m_pollingWidget->entryAdded(item);
            window->m_pollingWidget->close();
            QVERIFY(QFile::exists(listPath));
        }
        auto window = start();
        QVERIFY(window);
        QCOMPARE(window->m_pollingManager->GetList().size(), 1);

        QTemporaryDir dir;
        const QString exported = dir.filePath("list.spsetting");
        auto &answerer = DialogAnswerer::instance();
        answerer.answerFileDialog(dir.filePath("list")); // the filter's extension is added
        answerer.answerMessageBox(QMessageBox::Ok);
        emit window->m_pollingWidget->exportActionTriggered(false);
        QCOMPARE(answerer.messages().last(), QStringLiteral("Export Settings: Export Successful!"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.spsetting"});
        QCOMPARE(settingsText("Directory", "SPSettingsFileDir"), dir.path());

        answerer.cancelFileDialog();
        emit window->m_pollingWidget->exportActionTriggered(false);
        QCOMPARE(answerer.messages().size(), 1);

        emit window->m_pollingWidget->entryRemoved(QStringLiteral("ExposureTime"));
        QVERIFY(window->m_pollingManager->GetList().isEmpty());
        answerer.answerFileDialog(exported);
        answerer.answerMessageBox(QMessageBox::Ok);
        emit window->m_pollingWidget->importActionTriggered(false);
        QCOMPARE(answerer.messages().last(), QStringLiteral("Import Settings: Import Successful!"));
        QCOMPARE(window->m_pollingManager->GetList().size(), 1);

        const QString broken = dir.filePath("broken.spsetting");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Other/>");
        file.close();
        answerer.answerFileDialog(broken);
        answerer.answerMessageBox(QMessageBox::Ok);
        emit window->m_pollingWidget->importActionTriggered(false);
        QCOMPARE(answerer.messages().last(), QStringLiteral("Import Settings: Import Failed!"));
        QCOMPARE(window->m_pollingManager->GetList().size(), 1);

        emit window->m_pollingWidget->enable(true);
        QCOMPARE(settingsText("Settings", "SPEnabled"), QStringLiteral("1"));
        emit window->m_pollingWidget->enable(false);
        QCOMPARE(settingsText("Settings", "SPEnabled"), QStringLiteral("0"));
    }

    // Closing the polling panel alone: a list that cannot be saved is said, and that close
    // stops with the panel left open, so that the box's advice can be followed; the next
    // close, of the panel or of the main window, goes on without another box. Said once for
    // each state of the list: a row added after the box is said again, and so is a failing
    // save after a close that went on.
    void pollingListSaveFailure_data()
    {
        QTest::addColumn<bool>("fails");
        // In order: "panel" or "main window" closed, and whether that close "stops" with a
        // box or "goes on" without one; "add" adds a row in the open panel.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("saved") << false << QStringList{"panel goes on"};
        QTest::newRow("a folder in the file's place, the panel again")
            << true << QStringList{"panel stops", "panel goes on"};
        QTest::newRow("a folder in the file's place, the main window")
            << true << QStringList{"panel stops", "main window goes on"};
        QTest::newRow("a row added after the box, the main window")
            << true
            << QStringList{"panel stops", "add", "main window stops", "main window goes on"};
        QTest::newRow("a row added after the box, the panel")
            << true << QStringList{"panel stops", "add", "panel stops", "panel goes on"};
        QTest::newRow("a later failing save after a close that went on")
            << true << QStringList{"panel stops", "panel goes on", "panel stops", "panel goes on"};
    }
    void pollingListSaveFailure()
    {
        QFETCH(bool, fails);
        QFETCH(QStringList, steps);
        const QString listPath = ZrCMainWindow::pollingListPath();
        QFile::remove(listPath);
        auto window = start();
        QVERIFY(window);
        ZrCSoftwarePollingItemInfo item;
        item.name = QStringLiteral("Gain");
        item.pollTime = 500;
        emit window->m_pollingWidget->entryAdded(item);
        const auto removeFolder = qScopeGuard([&] { QDir().rmdir(listPath); });
        if (fails)
            QVERIFY(QDir().mkpath(listPath));
        auto &answerer = DialogAnswerer::instance();
        const QString failure =
            QStringLiteral("Software Polling: Export Failed!\nThe polling list could not be "
                           "saved to %1: the next start will not have it. Keep it with "
                           "\"Export...\".")
                .arg(QDir::toNativeSeparators(listPath));
        QStringList said;
        for (const QString &step : std::as_const(steps)) {
            if (step == QLatin1String("add")) {
                item.name = QStringLiteral("ExposureTime");
                emit window->m_pollingWidget->entryAdded(item);
                continue;
            }
            const bool stops = step.endsWith(QLatin1String("stops"));
            if (stops) {
                answerer.answerMessageBox(QMessageBox::Ok);
                said << failure;
            }
            window->m_pollingWidget->show(); // from the menu, when a close went on
            const bool panel = step.startsWith(QLatin1String("panel"));
            QVERIFY2((panel ? window->m_pollingWidget->close() : window->close()) != stops,
                     qPrintable(step));
            QCOMPARE(answerer.pending(), 0);
            QCOMPARE(answerer.messages(), said);
            QCOMPARE(window->m_pollingWidget->isVisible(), stops);
        }
        QCOMPARE(QFileInfo(listPath).isFile(), !fails);
    }

    // Closing the main window when the polling list cannot be saved: the box's advice can
    // be followed, for that close stops there with the cameras and the panel left open;
    // closing again quits without the list and without another box.
    void closeWithAnUnsavedPollingList_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("a folder in the file's place") << true;
        QTest::newRow("saved") << false;
    }
    void closeWithAnUnsavedPollingList()
    {
        QFETCH(bool, fails);
        const QString listPath = ZrCMainWindow::pollingListPath();
        QFile::remove(listPath);
        auto window = start();
        QVERIFY(window);
        window->show();
        discovery(*window)->hide();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(open(*window, "SIM-GEV-0001"));
        ZrCSoftwarePollingItemInfo item;
        item.name = QStringLiteral("Gain");
        item.pollTime = 500;
        emit window->m_pollingWidget->entryAdded(item);
        window->m_pollingWidget->show();
        const auto removeFolder = qScopeGuard([&] { QDir().rmdir(listPath); });
        if (fails)
            QVERIFY(QDir().mkpath(listPath));
        auto &answerer = DialogAnswerer::instance();
        if (fails)
            answerer.answerMessageBox(QMessageBox::Ok);

        QCOMPARE(window->close(), !fails);
        QCOMPARE(answerer.pending(), 0);
        const QStringList failure{
            QStringLiteral("Software Polling: Export Failed!\nThe polling list could not be "
                           "saved to %1: the next start will not have it. Keep it with "
                           "\"Export...\".")
                .arg(QDir::toNativeSeparators(listPath))};
        QCOMPARE(answerer.messages(), fails ? failure : QStringList());
        if (fails) {
            QVERIFY(window->isVisible());
            QVERIFY(window->m_pollingWidget->isVisible());
            QCOMPARE(area(*window)->subWindowList().size(), 1);
            QTemporaryDir dir;
            answerer.answerFileDialog(dir.filePath("kept.spsetting"));
            answerer.answerMessageBox(QMessageBox::Ok);
            emit window->m_pollingWidget->exportActionTriggered(false);
            QCOMPARE(answerer.messages().last(),
                     QStringLiteral("Export Settings: Export Successful!"));
            QVERIFY(window->close());
            QCOMPARE(answerer.messages().size(), 2);
        } else {
            QVERIFY(QFileInfo(listPath).isFile());
        }
        QVERIFY(!window->isVisible());
        QVERIFY(!window->m_pollingWidget->isVisible());
        QTRY_VERIFY(area(*window)->subWindowList().isEmpty());
    }
};

LUMIVEX_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
