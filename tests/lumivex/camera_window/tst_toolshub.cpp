// The camera window's tool windows against the simulated cameras: each made once and
// brought up again, a new one after the user closed it, the feature tree read again after
// the LUT editor, file access only where the camera has it.
#include "accessiblewalk.h"
#include "camerawindowrig.h"
#include "dialoganswerer.h"
#include "features/zrcfeaturetreemodel.h"
#include "features/zrcfeaturetreewidget.h"
#include "features/zrcpropertywidget.h"
#include "imageview/zrcimageviewwidget.h"
#include "modelchecks.h"
#include "testsupport.h"
#include "zrcballoontip.h"
#include "zrceventmanager.h"
#include "zrctoolmakers.h"
#include "zrctoolregistry.h"
#include "zrcutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <cstring>

namespace {

using TestSupport::DialogAnswerer;

const QString MonoName = QStringLiteral("Simulated GigE Mono - G0001 - Simulated camera");

// The top-level tool windows of `window`, of the class named `className`.
QList<QWidget *> toolsOf(ZrCCameraWindow *window, const QString &className)
{
    QList<QWidget *> tools;
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && QLatin1String(child->metaObject()->className()) == className)
            tools << child;
    return tools;
}

// Runs the deletions the closed windows asked for.
void runDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QModelIndex findFeature(const QAbstractItemModel *model, const QString &name,
                        const QModelIndex &parent = QModelIndex())
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        if (child.data(ZrCFeatureTreeModel::FeatureNameRole).toString() == name)
            return child;
        const QModelIndex found = findFeature(model, name, child);
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

// The value text a feature tree of the window's panel shows for `name`, its category
// opened as a user opens it to see the feature.
QString shownValue(ZrCCameraWindow *window, const QString &name)
{
    for (ZrCFeatureTreeWidget *tree :
         window->getPropertyWidget()->findChildren<ZrCFeatureTreeWidget *>()) {
        const QModelIndex index = findFeature(tree->treeView()->model(), name);
        if (!index.isValid())
            continue;
        for (QModelIndex category = index.parent(); category.isValid();
             category = category.parent())
            tree->treeView()->expand(category);
        return index.siblingAtColumn(1).data().toString();
    }
    return QString();
}

// Closes the camera once its window's sub-window is destroyed, as the main window does,
// and counts the tool windows still there at that moment.
class CameraCloser : public QObject
{
public:
    CameraCloser(CameraRig &rig, QMdiSubWindow *sub, const QList<QPointer<QWidget>> &tools)
        : _rig(rig), _tools(tools)
    {
        sub->installEventFilter(this);
    }
    bool closed = false;
    int toolsLeft = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Destroy && !closed) {
            toolsLeft = int(std::count_if(_tools.begin(), _tools.end(),
                                          [](const QPointer<QWidget> &tool) { return tool; }));
            _rig.manager->CloseCamera(_rig.key);
            _rig.camera = nullptr;
            closed = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CameraRig &_rig;
    QList<QPointer<QWidget>> _tools;
};

// Answers whatever dialog comes next: OK or Yes of a box, else it is rejected.
void answerAnything()
{
    DialogAnswerer::instance().answer([](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            for (QMessageBox::StandardButton button : {QMessageBox::Ok, QMessageBox::Yes})
                if (QAbstractButton *pressed = box->button(button)) {
                    pressed->click();
                    return;
                }
        }
        if (auto *other = qobject_cast<QDialog *>(dialog))
            other->reject();
    });
}

// The camera's loss as the window's connection watch reports it.
void deliverLoss(ZrCCameraWindow *window)
{
    ZR_EVENT_DEVICE_CONNECTION_DATA data;
    std::memset(&data, 0, sizeof data);
    window->_onConnectionStatusChanged(ZR_EVENT_DEVICE_CONNECTION, QVariant::fromValue(data));
}

} // namespace

class TestToolsHub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
        ZrCRegisterToolMakers();
    }
    void init()
    {
        SimProducers::resetAll();
        DialogAnswerer::instance().clear();
    }
    void cleanup()
    {
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
        DialogAnswerer::instance().clear();
    }

    // Each tool entry makes its window once, with its title, and brings the same window
    // up again, normal and active; once the user closed it the entry makes a new one.
    void toolWindows_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::newRow("LUT editor") << QByteArray("onShowLutWidget") << "ZrCLUTWidget"
                                    << "LUT Editor(" + MonoName + ")";
        QTest::newRow("line status")
            << QByteArray("onShowLineStatusWidget") << "ZrCLineStatusWidget"
            << "Line Status (" + MonoName + ")";
        QTest::newRow("strobe controller")
            << QByteArray("onShowStrobeControllerWidget") << "ZrCStrobeControllerWidget"
            << "Strobe Controller (" + MonoName + ")";
        QTest::newRow("sequencer") << QByteArray("onShowSequencerWidget") << "ZrCSequencerWidget"
                                   << "Sequencer (" + MonoName + ")";
        QTest::newRow("I/O configuration")
            << QByteArray("onShowIOConfigWidget") << "ZrCIOConfigWidget"
            << "IO Config(" + MonoName + ")";
        QTest::newRow("event viewer") << QByteArray("onShowEventViewerWidget") << "ZrCEventViewer"
                                      << "Event Viewer(" + MonoName + ")";
        QTest::newRow("pixel histogram")
            << QByteArray("onShowPixelHistogramWidget") << "ZrCPixelHistogramWidget"
            << "Pixel Histogram (SIM-GEV-0001)";
        QTest::newRow("file access") << QByteArray("onShowFileAccess") << "ZrCFileAccess"
                                     << "File Access Control (SIM-GEV-0001)";
    }
    void toolWindows()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, className);
        QFETCH(QString, title);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QVERIFY(QMetaObject::invokeMethod(window, slot.constData()));
        QList<QWidget *> tools = toolsOf(window, className);
        QCOMPARE(tools.size(), 1);
        QPointer<QWidget> first = tools.first();
        QCOMPARE(first->windowTitle(), title);
        QVERIFY(first->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), first.data());

        // Brought up again: the same window, no longer minimised, active.
        first->showMinimized();
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(QMetaObject::invokeMethod(window, slot.constData()));
        QCOMPARE(toolsOf(window, className), QList<QWidget *>{first.data()});
        QVERIFY(first->isVisible());
        QVERIFY(!first->isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), first.data());

        // Closed by the user: it goes, and the entry makes a new one.
        QVERIFY(first->close());
        runDeletions();
        QVERIFY(first.isNull());
        QVERIFY(toolsOf(window, className).isEmpty());
        QVERIFY(QMetaObject::invokeMethod(window, slot.constData()));
        tools = toolsOf(window, className);
        QCOMPARE(tools.size(), 1);
        QVERIFY(tools.first()->isVisible());
        QCOMPARE(tools.first()->windowTitle(), title);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The view's tool entries reach the same windows.
    void viewEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("className");
        QTest::newRow("LUT") << "LUT Widget..."
                             << "ZrCLUTWidget";
        QTest::newRow("line status") << "Line Status Visualizer..."
                                     << "ZrCLineStatusWidget";
        QTest::newRow("strobe") << "Strobe Controller..."
                                << "ZrCStrobeControllerWidget";
        QTest::newRow("sequencer") << "Sequencer..."
                                   << "ZrCSequencerWidget";
        QTest::newRow("I/O") << "IO Config..."
                             << "ZrCIOConfigWidget";
        QTest::newRow("events") << "Event Viewer..."
                                << "ZrCEventViewer";
        QTest::newRow("histogram") << "Pixel Histogram..."
                                   << "ZrCPixelHistogramWidget";
        QTest::newRow("file access") << "File Access Control..."
                                     << "ZrCFileAccess";
    }
    void viewEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, className);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        QAction *action = menuAction(window->getImageView()->contextMenu(), entry);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
        const QList<QWidget *> tools = toolsOf(window, className);
        QCOMPARE(tools.size(), 1);
        action->trigger();
        QCOMPARE(toolsOf(window, className), tools);
    }

    // The view's tool and correction entries are on in a window that may write, off in a
    // read-only one, also once the menu has asked for the correction states.
    void viewEntriesFollowAccess_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("control") << "SIM-GEV-0001" << int(ZR_DEVICE_ACCESS_CONTROL) << true;
        QTest::newRow("read-only camera")
            << "SIM-GEV-0003" << int(ZR_DEVICE_ACCESS_READONLY) << false;
    }
    void viewEntriesFollowAccess()
    {
        QFETCH(QString, deviceId);
        QFETCH(int, access);
        QFETCH(bool, enabled);
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId, access));
        ZrCCameraWindow *window = rig.makeWindow(access);
        QCOMPARE(window->isReadOnly(), !enabled);
        openViewMenu(window->getImageView());
        for (const char *entry :
             {"LUT Widget...", "Line Status Visualizer...", "Strobe Controller...", "Sequencer...",
              "IO Config...", "Event Viewer...", "Pixel Histogram...", "File Access Control...",
              "Defect Pixel Correction", "Shading Correction"})
            QVERIFY2(
                menuAction(window->getImageView()->contextMenu(), QLatin1String(entry))->isEnabled()
                    == enabled,
                entry);
    }

    // The LUT editor may change the camera's tables: once it goes, the feature tree reads
    // the camera again and shows what changed meanwhile.
    void lutEditorClosedRereadsFeatureTree()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        const QString before = shownValue(window, QStringLiteral("ExposureTime"));
        QVERIFY(!before.isEmpty());
        QVERIFY(!before.contains(QLatin1String("4321")));
        window->onShowLutWidget();
        QList<QWidget *> tools = toolsOf(window, QStringLiteral("ZrCLUTWidget"));
        QCOMPARE(tools.size(), 1);
        // Written as the tools write in bulk: without telling the tree.
        ZrCFeatureManager *remote = rig.camera->remoteDeviceFeatureManager;
        remote->EnableInvalidateCallback(false);
        QVERIFY(ZrCUtil::SetFeatureValue(rig.remote(), "ExposureTime", QVariant(4321.0), false));
        QTest::qWait(200);
        remote->EnableInvalidateCallback(true);
        QCOMPARE(shownValue(window, QStringLiteral("ExposureTime")), before);
        tools.first()->close();
        runDeletions();
        const QString after = shownValue(window, QStringLiteral("ExposureTime"));
        QVERIFY2(after.contains(QLatin1String("4321")), qPrintable(after));
    }

    // Without file access the entry does nothing, and the view's entry is off; without a
    // file selector the dialog is only hidden and comes back the same.
    void fileAccessByCamera_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("kept");
        QTest::newRow("no file access") << QByteArray("file-access = no\n") << false << false;
        QTest::newRow("no file selector") << QByteArray("file-selector = no\n") << true << true;
        QTest::newRow("file selector") << QByteArray() << true << false;
    }
    void fileAccessByCamera()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, made);
        QFETCH(bool, kept);
        SimProducers::Copy copy(
            "GEV", "[interface NET-A]\n[camera FILES-1]\ninterface = NET-A\n" + settings);
        QVERIFY(copy.ok());
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("FILES-1"), ZR_DEVICE_ACCESS_CONTROL, copy.dir()));
        ZrCCameraWindow *window = rig.makeWindow();
        QCOMPARE(window->_isFileAccessSupported(), made);
        QCOMPARE(menuAction(window->getImageView()->contextMenu(),
                            QStringLiteral("File Access Control..."))
                     ->isEnabled(),
                 made);
        window->onShowFileAccess();
        QList<QWidget *> dialogs = toolsOf(window, QStringLiteral("ZrCFileAccess"));
        QCOMPARE(dialogs.size(), made ? 1 : 0);
        if (!made)
            return;
        QPointer<QWidget> dialog = dialogs.first();
        QVERIFY(dialog->isVisible());
        dialog->close();
        runDeletions();
        QCOMPARE(!dialog.isNull(), kept);
        window->onShowFileAccess();
        dialogs = toolsOf(window, QStringLiteral("ZrCFileAccess"));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs.first()->isVisible());
        if (kept)
            QCOMPARE(dialogs.first(), dialog.data());
    }

    // A tool kind nobody registered makes no window and breaks nothing.
    void unregisteredToolMakesNothing()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        ZrCToolMakers::setMaker(ZrCToolKind::Sequencer, nullptr);
        window->onShowSequencerWidget();
        ZrCRegisterToolMakers();
        QVERIFY(toolsOf(window, QStringLiteral("ZrCSequencerWidget")).isEmpty());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        window->onShowSequencerWidget();
        QCOMPARE(toolsOf(window, QStringLiteral("ZrCSequencerWidget")).size(), 1);
    }

    // Moving the sequencer window takes a balloon tip away, which would stay behind.
    void sequencerMoveHidesBalloonTip()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        window->onShowSequencerWidget();
        const QList<QWidget *> tools = toolsOf(window, QStringLiteral("ZrCSequencerWidget"));
        QCOMPARE(tools.size(), 1);
        ZrCBalloonTip::showBalloon(QSystemTrayIcon::Information, QStringLiteral("Tip"),
                                   QStringLiteral("Text"), QPoint(10, 10));
        QVERIFY(ZrCBalloonTip::isVisible());
        tools.first()->move(tools.first()->pos() + QPoint(40, 30));
        QTRY_VERIFY(!ZrCBalloonTip::isVisible());
    }

    // A screen reader reads the streaming camera window and every tool and assistant
    // window over it, as the program fills them; Qt's model checks watch every model they
    // show meanwhile.
    void screenReaderReadsEveryWindow()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0002"))); // the colour camera: every assistant
        QMdiArea area;
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        putInSubWindow(area, window);
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        for (const char *slot :
             {"onShowLutWidget", "onShowLineStatusWidget", "onShowStrobeControllerWidget",
              "onShowSequencerWidget", "onShowIOConfigWidget", "onShowEventViewerWidget",
              "onShowPixelHistogramWidget", "onShowColorCorrectionWidget",
              "onShowDefectPixelCorrectionWidget", "onShowShadingCorrectionWidget",
              "onShowFileAccess"})
            QVERIFY2(QMetaObject::invokeMethod(window, slot), slot);
        DialogAnswerer::instance().ignore(
            toolsOf(window, QStringLiteral("ZrCFileAccess")).value(0));
        const TestSupport::ModelTesters testers = TestSupport::checkModelsOf(window);
        QVERIFY(testers.size() > 5);

        TestSupport::AccessibleReading still;
        LUMIVEX_READ_ACCESSIBLE(still, qApp);
        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 3));
        TestSupport::AccessibleReading streaming;
        LUMIVEX_READ_ACCESSIBLE(streaming, qApp);
        window->_onStopCapture();
        // Every window was read: each title is a name the reader speaks.
        for (QWidget *tool : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (tool->isWindow() && tool->isVisible())
                QVERIFY2(streaming.names.contains(tool->windowTitle()),
                         qPrintable(tool->windowTitle()));
        QVERIFY2(streaming.nodes > 1000, qPrintable(QString::number(streaming.nodes)));
        QVERIFY(streaming.tables > 5);
        DialogAnswerer::instance().clear();
    }

    // Set LUMIVEX_SHOW_TOOLS=seconds to look at a streaming camera window with its tool
    // windows open.
    void toolWindowsOnScreen()
    {
        const int seconds = qEnvironmentVariableIntValue("LUMIVEX_SHOW_TOOLS");
        if (seconds <= 0)
            QSKIP("set LUMIVEX_SHOW_TOOLS to look at the windows");
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0002")));
        ZrCCameraWindow *window = rig.makeWindow();
        window->resize(1200, 800);
        window->move(0, 0);
        window->show();
        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 2));
        const QStringList entries =
            qEnvironmentVariable(
                "LUMIVEX_SHOW_TOOLS_SLOTS",
                QStringLiteral(
                    "onShowLutWidget,onShowSequencerWidget,onShowStrobeControllerWidget"))
                .split(QLatin1Char(','));
        for (const QString &slot : entries) {
            QVERIFY(QMetaObject::invokeMethod(window, slot.toLatin1().constData()));
            QTest::qWait(300);
        }
        // The first one brought up again, over the others.
        QVERIFY(QMetaObject::invokeMethod(window, entries.first().toLatin1().constData()));
        QTest::qWait(seconds * 1000);
        window->_onStopCapture();
    }

    // --- Lifetime: the camera window goes with every tool window open ---

    // The window is closed as the main window closes it, or its camera is lost, while it
    // streams, file access downloads and every tool and assistant window is open, also
    // while a tool's dialog runs: nothing goes before that dialog has returned, then every
    // window of the camera goes, and only then the camera is closed.
    void everyWindowClosedBeforeTheCamera_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("dialog");
        for (bool lost : {false, true})
            for (const char *dialog :
                 {"none", "sequencer import", "file access replace question", "strobe colour"})
                QTest::addRow("%s, %s", lost ? "camera lost" : "window closed", dialog)
                    << lost << QString::fromLatin1(dialog);
    }
    void everyWindowClosedBeforeTheCamera()
    {
        QFETCH(bool, lost);
        QFETCH(QString, dialog);
        // The colour camera has every assistant: defect pixels, cluster shading, colour.
        const char *const cameraId = "SIM-GEV-0002";
        CameraRig rig;
        QVERIFY(rig.open("GEV", QString::fromLatin1(cameraId)));
        QTemporaryDir folder;
        const QString local = folder.filePath(QStringLiteral("big.bin"));
        {
            QFile file(local);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(256 * 1024, 'x')) == 256 * 1024);
        }
        long long counter = 0;
        QVERIFY(rig.camera->deviceFeatureManager->UploadLocalFile(
            "big.bin", QFile::encodeName(local).constData(), "UserData1", &counter));
        const QString target = folder.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(target));
        if (dialog == "file access replace question")
            QVERIFY(QFile::copy(local, target + QStringLiteral("/big.bin")));

        QMdiArea area;
        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        const QPointer<QMdiSubWindow> sub = putInSubWindow(area, window);
        for (const char *slot :
             {"onShowLutWidget", "onShowLineStatusWidget", "onShowStrobeControllerWidget",
              "onShowSequencerWidget", "onShowIOConfigWidget", "onShowEventViewerWidget",
              "onShowPixelHistogramWidget", "onShowColorCorrectionWidget",
              "onShowDefectPixelCorrectionWidget", "onShowShadingCorrectionWidget",
              "onShowFileAccess"})
            QVERIFY2(QMetaObject::invokeMethod(window, slot), slot);
        QList<QPointer<QWidget>> tools;
        for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isWindow() && child->isVisible())
                tools << child;
        QCOMPARE(tools.size(), 11);
        CameraCloser closer(rig, sub, tools);
        // File access is modal while it is open; the answers are for the dialogs over it.
        DialogAnswerer::instance().ignore(
            toolsOf(window, QStringLiteral("ZrCFileAccess")).value(0));

        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 2));

        // A download that lasts: each chunk of the file waits first.
        QCOMPARE(rig.control.setLatency("FileRead", 20), 0);
        QWidget *fileAccess = toolsOf(window, QStringLiteral("ZrCFileAccess")).value(0);
        QVERIFY(fileAccess);
        auto *files = fileAccess->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
        QVERIFY(files);
        QList<QTreeWidgetItem *> found =
            files->findItems(QStringLiteral("big.bin"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        found.first()->setSelected(true);
        DialogAnswerer::instance().answerFileDialog(target);

        // Ends the window as the row says.
        const auto end = [&] {
            if (lost)
                QCOMPARE(rig.control.removeDevice(cameraId), 0);
            else
                sub->close();
        };
        bool stayed = false;
        if (dialog != "none") {
            // The tool's dialog: the window ends while it runs, and everything stays until
            // it has returned.
            DialogAnswerer::instance().answer([&](QWidget *open) {
                end();
                answerAnything(); // the lost-camera box
                const QPointer<QWidget> guard(open);
                QTimer::singleShot(500, this, [&, guard] {
                    stayed = guard && guard->isVisible() && window
                        && std::all_of(tools.begin(), tools.end(),
                                       [](const QPointer<QWidget> &tool) { return tool; });
                    if (auto *box = qobject_cast<QMessageBox *>(guard.data()))
                        box->button(QMessageBox::Yes)->click();
                    else if (auto *other = qobject_cast<QDialog *>(guard.data()))
                        other->reject();
                    for (int i = 0; i < 3; ++i) // boxes of transfers that failed
                        answerAnything();
                });
            });
        } else {
            for (int i = 0; i < 3; ++i) // the lost-camera box, boxes of failed transfers
                answerAnything();
        }

        fileAccess->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
        if (dialog == "sequencer import") {
            QWidget *sequencer = toolsOf(window, QStringLiteral("ZrCSequencerWidget")).value(0);
            QVERIFY(sequencer);
            QAction *import = nullptr;
            for (QAction *action : sequencer->findChildren<QAction *>())
                if (action->text() == QLatin1String("Import Settings..."))
                    import = action;
            QVERIFY(import);
            import->trigger();
        } else if (dialog == "strobe colour") {
            QWidget *strobe = toolsOf(window, QStringLiteral("ZrCStrobeControllerWidget")).value(0);
            QVERIFY(strobe);
            strobe->findChild<QToolButton *>(QStringLiteral("btnColor0"))->click();
        } else if (dialog == "none") {
            end();
        }
        if (dialog != "none")
            QVERIFY(stayed);

        QTRY_VERIFY_WITH_TIMEOUT(closer.closed, 60000);
        QVERIFY(window.isNull());
        QCOMPARE(closer.toolsLeft, 0);
        DialogAnswerer::instance().clear();
    }

    // --- Lifetime: what a transfer says of the camera's files outlives the camera ---

    // A transfer's box tells what the camera holds of its file: here an upload over an
    // older file, or a firmware update, cut partway by a lost link (every port write fails
    // from then on, so the part written cannot be deleted either). The camera's loss does
    // not take that box away: it stays until answered and the loss is said after it,
    // whether the loss reaches the window while the transfer still runs or once the box
    // shows, or comes from the camera unplugged for real.
    void transferOutcomeOutlivesTheLoss_data()
    {
        QTest::addColumn<bool>("firmware");
        QTest::addColumn<QString>("loss");
        for (bool firmware : {false, true})
            for (const char *loss : {"while it runs", "once its box shows", "unplugged"})
                QTest::addRow("%s, loss %s", firmware ? "firmware update" : "upload", loss)
                    << firmware << QString::fromLatin1(loss);
    }
    void transferOutcomeOutlivesTheLoss()
    {
        QFETCH(bool, firmware);
        QFETCH(QString, loss);
        const char *const cameraId = "SIM-GEV-0001";
        constexpr int32_t IoError = -1010; // GenTL's GC_ERR_IO
        CameraRig rig;
        QVERIFY(rig.open("GEV", QString::fromLatin1(cameraId)));
        QTemporaryDir folder;
        const QString name = firmware ? QStringLiteral("camera.ge3") : QStringLiteral("up.bin");
        const QString local = folder.filePath(name);
        long long counter = 0;
        if (!firmware) { // the older file that the upload replaces
            QVERIFY(TestSupport::writeFile(local, QByteArray(200 * 1024, 'o')));
            QVERIFY(rig.camera->deviceFeatureManager->UploadLocalFile(
                "up.bin", QFile::encodeName(local).constData(), "UserData1", &counter));
        }
        QVERIFY(TestSupport::writeFile(local, QByteArray(300 * 1024, 'n')));

        QPointer<ZrCCameraWindow> window = rig.makeWindow();
        window->show();
        window->onShowFileAccess();
        QWidget *fileAccess = toolsOf(window, QStringLiteral("ZrCFileAccess")).value(0);
        QVERIFY(fileAccess);
        DialogAnswerer::instance().ignore(fileAccess); // modal while open
        auto *selector = fileAccess->findChild<QComboBox *>(QStringLiteral("comboBox"));
        QVERIFY(selector);
        if (firmware)
            selector->setCurrentText(QStringLiteral("Firmware"));

        DialogAnswerer::instance().answerFileDialog(local);
        // The transfer's box, and what stood open when the user came to answer it; then
        // the loss.
        QStringList read;
        const QString lossText =
            QStringLiteral("SIM-GEV-0001: <p align='center'>Camera Disconnected!<br>");
        DialogAnswerer::instance().answer([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(box);
            const QPointer<QMessageBox> guard(box);
            const QString text = box->windowTitle() + QStringLiteral(": ") + box->text();
            if (loss == QLatin1String("once its box shows"))
                deliverLoss(window);
            if (!guard || !guard->isVisible()) {
                read << QStringLiteral("closed before it was read: ") + text;
                return;
            }
            read << text;
            guard->button(QMessageBox::Ok)->click();
        });
        DialogAnswerer::instance().answer([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(box);
            read << box->windowTitle() + QStringLiteral(": ") + box->text();
            box->button(QMessageBox::Ok)->click();
        });

        // Slowed, so that the link goes partway.
        QCOMPARE(rig.control.setLatency("GCWritePort", 15), 0);
        fileAccess->findChild<QAbstractButton *>(
                QLatin1String(firmware ? "btnFirwUpgrade" : "btnUpload"))
            ->click();
        auto *bar = fileAccess->findChild<QProgressBar *>(QStringLiteral("fileAccessProgressBar"));
        QVERIFY(bar);
        QVERIFY(QTest::qWaitFor([bar] { return bar->isVisible() && bar->value() >= 25; }, 30000));
        if (loss == QLatin1String("unplugged")) {
            QCOMPARE(rig.control.removeDevice(cameraId), 0);
        } else {
            QCOMPARE(rig.control.failCall("GCWritePort", IoError, 0, -1), 0);
            if (loss == QLatin1String("while it runs"))
                deliverLoss(window);
        }

        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 30000);
        QCOMPARE(rig.control.setLatency("GCWritePort", 0), 0);
        QVERIFY2(read.size() == 2, qPrintable(read.join(" | ")));
        const QString outcome = firmware
            ? QStringLiteral("Firmware Update: <p align='center'>Error occurs during firmware "
                             "update<br>")
            : QStringLiteral("File Access: Upload failed: up.bin\n");
        QVERIFY2(read.first().startsWith(outcome)
                     && read.first().contains(QLatin1String("may be left on the camera")),
                 qPrintable(read.join(" | ")));
        QCOMPARE(read.last(), lossText);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

LUMIVEX_TEST_MAIN(TestToolsHub)
#include "tst_toolshub.moc"
