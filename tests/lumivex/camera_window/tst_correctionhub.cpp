// The camera window's correction side against the simulated cameras: the defect-pixel and
// shading assistants' state in the image view's menu, the map entries, the upload with its
// progress and user-set question, and colour correction.
#include "camerawindowrig.h"
#include "colorcorrection/zrccolorcorrection.h"
#include "defectpixel/zrcdefectpixelcorrection.h"
#include "dialoganswerer.h"
#include "imageview/zrcimageviewwidget.h"
#include "shading/zrcnushadingcorrection.h"
#include "shading/zrcshadingcorrection.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

using TestSupport::DialogAnswerer;

// Injected as the failure result of GCWritePort in the refused rows, so every user-set register
// write after the upload's question fails.
constexpr int AccessDenied = -1005; // GC_ERR_ACCESS_DENIED

// What a message box showed when it was answered.
struct Box {
    // Title, text, icon and parent are copied when the box shows, before it is answered, so they
    // hold what the user would have seen.
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Tests compare this with the camera window, which checks that the box belongs to that window
    // and not to a top-level owner.
    QWidget *parent = nullptr;
    // Stays false when no message box reached the handler, so tests compare it with whether a box
    // was expected at all.
    bool seen = false;
};

// Answers the next message box with `button` after `before` ran, recording it in `box`.
void answerBox(Box *box, QMessageBox::StandardButton button,
               std::function<void(QMessageBox *)> before = {})
{
    // The handler keeps the raw `box` pointer, so the Box must outlive the trigger that shows the
    // dialog; each test keeps it on its stack across the call.
    DialogAnswerer::instance().answer([box, button, before](QWidget *dialog) {
        auto *messageBox = qobject_cast<QMessageBox *>(dialog);
        // A dialog that is not a message box is closed without recording anything, so `seen` stays
        // false and the test's checks report the wrong dialog.
        if (!messageBox) {
            dialog->close();
            return;
        }
        box->seen = true;
        box->title = messageBox->windowTitle();
        box->text = messageBox->text();
        box->icon = messageBox->icon();
        box->parent = messageBox->parentWidget();
        // Runs while the box is still open, so a test can sample other widgets' state at exactly
        // that moment or arm faults for what the answer does next.
        if (before)
            before(messageBox);
        // If the box has no such button it is rejected instead, so a modal box never blocks the
        // test.
        if (QAbstractButton *b = messageBox->button(button))
            b->click();
        else
            messageBox->reject();
    });
}

// The entry `text` of the view's submenu `submenu` (entries of the same text exist in
// several submenus).
QAction *viewEntry(ZrCCameraWindow *window, const QString &submenu, const QString &text)
{
    // Null when either the submenu or its entry is missing; callers dereference the result, so it
    // is only used for entries the tests expect to exist.
    QAction *menu = menuAction(window->getImageView()->contextMenu(), submenu);
    return menu && menu->menu() ? menuAction(menu->menu(), text) : nullptr;
}

// Titles of the two top-level entries in the image view's context menu whose submenus hold the map
// entries.
const QString DefectMenu = QStringLiteral("Defect Pixel Correction");
const QString ShadingMenu = QStringLiteral("Shading Correction");

// Reads through the camera's remote feature manager; a failed read gives an invalid QVariant,
// whose toInt() is 0.
QVariant featureValue(CameraRig &rig, const char *name)
{
    QVariant value;
    if (!rig.camera->remoteDeviceFeatureManager->GetValue(name, value, false, true))
        return QVariant();
    return value;
}

bool setFeature(CameraRig &rig, const char *name, qlonglong value)
{
    // Returns whether the write was accepted, so callers wrap it in QVERIFY.
    return rig.camera->remoteDeviceFeatureManager->SetValue(name, QVariant(value));
}

// A defect map file of `count` entries on the diagonal.
QString writeDefectMap(const QTemporaryDir &dir, int count)
{
    // Entry i is "x;y;0" with x = 10 + 3i and y = 20 + 5i; for count 3 that is
    // "10;20;0\n13;25;0\n16;30;0\n", the text saveMapWritesTheFile expects back.
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += QByteArray::number(10 + 3 * i) + ';' + QByteArray::number(20 + 5 * i) + ";0\n";
    const QString path = dir.filePath(QStringLiteral("defects.txt"));
    // An empty path signals a failed write; callers check isEmpty before using it.
    return TestSupport::writeFile(path, text) ? path : QString();
}

// The two simulated GigE cameras: SIM-GEV-0001 is mono with per-pixel shading correction,
// SIM-GEV-0002 colour with cluster shading; both correct defect pixels.
void addCameraRows()
{
    // The colour column also tells which shading assistant the window should make: false means
    // per-pixel, true means cluster.
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<bool>("colour");
    QTest::newRow("mono, per-pixel shading") << "SIM-GEV-0001" << false;
    QTest::newRow("colour, cluster shading") << "SIM-GEV-0002" << true;
}

} // namespace

// Each slot drives one behaviour of the camera window against a simulated camera; the _data slots
// supply the rows, and dialogs are answered in advance through the DialogAnswerer singleton.
class TestCorrectionHub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the simulated producers no camera can be opened, so the whole test case is
        // skipped.
        if (!SimProducers::built())
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
    }
    void init()
    {
        // Resets the simulated cameras so that feature values written by one test do not reach the
        // next.
        SimProducers::resetAll();
        DialogAnswerer::instance().clear();
    }
    void cleanup()
    {
        // A queued answer left over means a dialog the test expected never appeared.
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
        // init clears as well, so a failing compare above, which returns before this line, leaves
        // nothing for the next test.
        DialogAnswerer::instance().clear();
    }

    // Construction makes the assistants the camera supports, hidden, and their state
    // reaches the view's menu.
    void construction_data() { addCameraRows(); }
    void construction()
    {
        QFETCH(QString, deviceId);
        QFETCH(bool, colour);
        // The mono camera is the one with per-pixel shading correction.
        const bool perPixel = !colour;
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId));
        // The camera's state before the window asks for it.
        QVERIFY(setFeature(rig, "DefectPixelCorrection_MapSelect", 1));
        QVERIFY(setFeature(rig, "Shading_MapSelect", 2));
        QVERIFY(setFeature(rig, "Shading_Control", 1));
        ZrCCameraWindow *window = rig.makeWindow();

        const auto defect = window->findChildren<ZrCDefectPixelCorrection *>();
        // Both cameras correct defect pixels, so exactly one defect assistant exists either way.
        QCOMPARE(defect.size(), 1);
        QVERIFY(!defect.first()->isVisible());
        // Exactly one of the two shading assistant classes is made, chosen by the camera.
        QCOMPARE(window->findChildren<ZrCNUShadingCorrection *>().size(), perPixel ? 1 : 0);
        QCOMPARE(window->findChildren<ZrCShadingCorrection *>().size(), perPixel ? 0 : 1);
        for (ZrCShadingAssistant *shading : window->findChildren<ZrCShadingAssistant *>())
            QVERIFY(!shading->isVisible());
        // The colour-correction window is not made at construction; the first menu opening makes
        // it.
        QVERIFY(!window->findChild<ZrCColorCorrection *>());
        // The upload progress dialog was made with them, and waits hidden.
        auto *progress = window->findChild<QProgressDialog *>();
        QVERIFY(progress);
        QVERIFY(!progress->isVisible());
        QCOMPARE(progress->windowTitle(), QStringLiteral("Uploading Map..."));

        // The checks below match the values written before construction: map select 1 checks
        // "Custom Map", shading map 2 checks "Map 2 " (trailing space included) and control 1
        // checks "Enable Correction".
        QVERIFY(menuAction(window->getImageView()->contextMenu(), DefectMenu)->isEnabled());
        QVERIFY(menuAction(window->getImageView()->contextMenu(), ShadingMenu)->isEnabled());
        QVERIFY(viewEntry(window, DefectMenu, QStringLiteral("    Custom Map..."))->isChecked());
        QVERIFY(viewEntry(window, ShadingMenu, QStringLiteral("Map 2 "))->isChecked());
        QVERIFY(viewEntry(window, ShadingMenu, QStringLiteral("Enable Correction"))->isChecked());
    }

    // The view's menu about to show asks for every correction state and tells the colour
    // correction's support; the colour-correction window is made for it, hidden.
    void viewMenuAsksForStates_data() { addCameraRows(); }
    void viewMenuAsksForStates()
    {
        QFETCH(QString, deviceId);
        QFETCH(bool, colour);
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId));
        ZrCCameraWindow *window = rig.makeWindow();
        // The spies are attached after construction, so their counts cover only the menu openings
        // below.
        QSignalSpy defect(window, &ZrCCameraWindow::updateDefectPixelStatus);
        QSignalSpy shading(window, &ZrCCameraWindow::updateShadingStatus);
        QSignalSpy colourFlag(window, &ZrCCameraWindow::enableColorCorrection);
        // Written after the window exists, so the checked entry below shows the menu re-reads the
        // camera when it opens.
        QVERIFY(setFeature(rig, "DefectPixelCorrectionEnable_Control", 1));

        openViewMenu(window->getImageView());
        QCOMPARE(defect.size(), 1);
        // The first argument follows DefectPixelCorrectionEnable_Control set to 1 above.
        QCOMPARE(defect.first(), (QVariantList{true, false, false}));
        QCOMPARE(shading.size(), 1);
        QCOMPARE(colourFlag.size(), 1);
        // The signal carries whether the camera is colour, and the menu entry's enabled state
        // follows it.
        QCOMPARE(colourFlag.first().first().toBool(), colour);
        QCOMPARE(
            menuAction(window->getImageView()->contextMenu(), QStringLiteral("Color Correction..."))
                ->isEnabled(),
            colour);
        QVERIFY(viewEntry(window, DefectMenu, QStringLiteral("Enable Correction"))->isChecked());
        // Made by the first menu opening even for the mono camera, and left hidden.
        auto *ccm = window->findChild<ZrCColorCorrection *>();
        QVERIFY(ccm);
        QVERIFY(!ccm->isVisible());
        // A second opening asks for the states again but makes no second colour-correction window.
        openViewMenu(window->getImageView());
        QCOMPARE(window->findChildren<ZrCColorCorrection *>().size(), 1);
        QCOMPARE(defect.size(), 2);
    }

    // The check marks follow the camera each time the menu opens.
    void checkMarksFollowCamera_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("change"); // "none", "enabled", "maps", "streaming"
        // Two cameras times four changes gives eight rows.
        for (const char *id : {"SIM-GEV-0001", "SIM-GEV-0002"})
            for (const char *change : {"none", "enabled", "maps", "streaming"})
                QTest::addRow("%s %s", id, change) << id << change;
    }
    void checkMarksFollowCamera()
    {
        QFETCH(QString, deviceId);
        QFETCH(QString, change);
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId));
        ZrCCameraWindow *window = rig.makeWindow();
        if (change == QLatin1String("enabled")) {
            QVERIFY(setFeature(rig, "DefectPixelCorrectionEnable_Control", 1));
            QVERIFY(setFeature(rig, "Shading_Control", 1));
        } else if (change == QLatin1String("maps")) {
            QVERIFY(setFeature(rig, "DefectPixelCorrection_MapSelect", 1));
            QVERIFY(setFeature(rig, "Shading_MapSelect", 1));
        } else if (change == QLatin1String("streaming")) {
            // Starting capture is what should lock the entries; one frame is awaited so the window
            // is really streaming when the menu opens.
            window->_onStartCapture();
            QVERIFY(waitForFrames(window, 1));
        }
        openViewMenu(window->getImageView());
        // Each row changes one thing; after resetAll the expected defaults are correction off,
        // factory map and shading map 0.
        const bool enabled = change == QLatin1String("enabled");
        const bool custom = change == QLatin1String("maps");
        const bool locked = change == QLatin1String("streaming");
        QCOMPARE(viewEntry(window, DefectMenu, QStringLiteral("Enable Correction"))->isChecked(),
                 enabled);
        QCOMPARE(viewEntry(window, ShadingMenu, QStringLiteral("Enable Correction"))->isChecked(),
                 enabled);
        // Custom and factory map are exclusive, as are shading maps 0 and 1.
        QCOMPARE(viewEntry(window, DefectMenu, QStringLiteral("    Custom Map..."))->isChecked(),
                 custom);
        QCOMPARE(viewEntry(window, DefectMenu, QStringLiteral("    Factory Map..."))->isChecked(),
                 !custom);
        QCOMPARE(viewEntry(window, ShadingMenu, QStringLiteral("Map 1 "))->isChecked(), custom);
        QCOMPARE(viewEntry(window, ShadingMenu, QStringLiteral("Map 0 "))->isChecked(), !custom);
        for (const QString &menu : {DefectMenu, ShadingMenu}) {
            QCOMPARE(viewEntry(window, menu, QStringLiteral("Enable Correction"))->isEnabled(),
                     !locked);
            // The two submenus' "Load Map..." entries differ only in leading spaces, and the
            // lookup needs the exact text.
            const QString load = menu == DefectMenu ? QStringLiteral("          Load Map...")
                                                    : QStringLiteral("         Load Map...");
            QCOMPARE(viewEntry(window, menu, load)->isEnabled(), !locked);
        }
        QCOMPARE(viewEntry(window, ShadingMenu, QStringLiteral("Map 2 "))->isEnabled(), !locked);
        // Stops capture so the window is not left streaming at the end of the test.
        window->_onStopCapture();
    }

    // "Load Map..." uploads the chosen map with progress, then offers to store it in the
    // active user set: the default set cannot be written, so set 1 is selected, saved and
    // loaded; another set is only saved. A refused save is told.
    void loadMapUploadsAndStoresUserSet_data()
    {
        QTest::addColumn<int>("activeSet");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("writes"); // user-set registers written, in order
        // For the default set the window selects set 1, saves into it and loads it, in this order.
        const QStringList all = {"UserSetSelectorReg", "UserSetSaveReg", "UserSetLoadReg"};
        QTest::newRow("default set") << 0 << true << false << all;
        QTest::newRow("set 2") << 2 << true << false << QStringList{"UserSetSaveReg"};
        QTest::newRow("no") << 0 << false << false << QStringList();
        QTest::newRow("default set refused") << 0 << true << true << QStringList();
        QTest::newRow("set 2 refused") << 2 << true << true << QStringList();
    }
    void loadMapUploadsAndStoresUserSet()
    {
        QFETCH(int, activeSet);
        QFETCH(bool, yes);
        QFETCH(bool, refused);
        QFETCH(QStringList, writes);
        QTemporaryDir dir;
        // Five entries, so DefectPixelCorrection_MapSize must read 5 after the upload.
        const QString map = writeDefectMap(dir, 5);
        QVERIFY(!map.isEmpty());
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        // Written before the window is made, so the window finds this set active when it asks
        // after the upload.
        QVERIFY(setFeature(rig, "UserSetSelector", activeSet));
        ZrCCameraWindow *window = rig.makeWindow();
        // The window is shown and exposed so that the progress dialog, which the question checks
        // for visibility, can show over it.
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The custom map must be selected first; the compare confirms the camera took map select
        // 1.
        viewEntry(window, DefectMenu, QStringLiteral("    Custom Map..."))->trigger();
        QCOMPARE(featureValue(rig, "DefectPixelCorrection_MapSelect").toInt(), 1);

        auto *progress = window->findChild<QProgressDialog *>();
        QVERIFY(progress);
        // Queued before the trigger, since the file dialog opens inside it.
        DialogAnswerer::instance().answerFileDialog(map);
        Box question;
        // -1 cannot be a finished progress value, so a question that never ran fails the compare
        // with 100.
        int progressValue = -1;
        bool progressShown = false;
        QString progressLabel;
        // Samples the progress dialog while the question is open, after the upload has finished;
        // the fault is armed only now so that only the user-set writes after the question fail.
        answerBox(&question, yes ? QMessageBox::Yes : QMessageBox::No, [&](QMessageBox *box) {
            progressValue = progress->value();
            progressShown = progress->isVisible();
            progressLabel = progress->labelText();
            TestSupport::keepWindowOpen(*box);
            if (refused)
                rig.control.failCall("GCWritePort", AccessDenied, 0, -1);
            // Cleared here so the journal holds only the writes caused by the answer.
            rig.control.journalClear();
        });
        Box result;
        // The result box only follows a Yes, so no answer is queued otherwise.
        if (yes)
            answerBox(&result, QMessageBox::Ok);
        // Runs the upload, the question and the result box to the end before returning, since
        // every dialog is answered in advance.
        viewEntry(window, DefectMenu, QStringLiteral("          Load Map..."))->trigger();
        // Faults are cleared before the feature reads below, so those reads are not refused too.
        rig.control.clearFaults();

        QVERIFY(question.seen);
        QCOMPARE(question.title, QStringLiteral("Upload Map To Camera"));
        QVERIFY(question.text.startsWith(QStringLiteral("Upload Map Successful:  do you want")));
        QCOMPARE(question.parent, window);
        QCOMPARE(progressValue, 100);
        QVERIFY(progressShown);
        QCOMPARE(progressLabel,
                 QStringLiteral(" upload to Camera finished (Save Current  Settings) "));
        // Once the question is done the progress dialog is hidden and its label is back to the
        // upload text for the next upload.
        QVERIFY(!progress->isVisible());
        QCOMPARE(progress->labelText(), QStringLiteral(" Upload Map To Camera...... "));
        QCOMPARE(featureValue(rig, "DefectPixelCorrection_MapSize").toInt(), 5);

        QStringList written;
        // Each journal line's third space-separated field is the register name, e.g. "GCWritePort
        // SIM-GEV-0001 UserSetSaveReg ..." gives "UserSetSaveReg".
        for (const QString &line : rig.journal(QStringLiteral("GCWritePort SIM-GEV-0001 UserSet")))
            written << line.section(QLatin1Char(' '), 2, 2);
        if (!refused)
            QCOMPARE(written, writes);
        QCOMPARE(result.seen, yes);
        if (yes) {
            QCOMPARE(result.title, QStringLiteral("User Set Control    "));
            QCOMPARE(result.text,
                     refused ? QStringLiteral("Save Setting failed!")
                             : QStringLiteral("   Save Setting successful     "));
            QCOMPARE(result.icon, refused ? QMessageBox::Warning : QMessageBox::Information);
            QCOMPARE(result.parent, window);
        }
        // Set 0 ends with selector 1 because the window selected set 1 to save into; set 2 stays
        // 2.
        if (yes && !refused)
            QCOMPARE(featureValue(rig, "UserSetSelector").toInt(), activeSet == 0 ? 1 : 2);
    }

    // "Save Map..." reads the camera's map and writes it to the chosen file; success is told
    // only for a file that was written.
    void saveMapWritesTheFile_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("written") << true;
        QTest::newRow("folder missing") << false;
    }
    void saveMapWritesTheFile()
    {
        QFETCH(bool, folderExists);
        QTemporaryDir dir;
        const QString map = writeDefectMap(dir, 3);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        // Selects the custom map directly, then uploads the map with No to the user-set question,
        // so the camera holds the map without saving a user set.
        window->onSelectCustomMap(true);
        DialogAnswerer::instance().answerFileDialog(map);
        Box question;
        answerBox(&question, QMessageBox::No);
        window->onImportMap();
        QVERIFY(question.seen);

        // A file in a folder that does not exist cannot be written.
        const QString target = folderExists ? dir.filePath(QStringLiteral("saved.txt"))
                                            : dir.filePath(QStringLiteral("missing/saved.txt"));
        DialogAnswerer::instance().answerFileDialog(target);
        Box saved;
        // No answer is queued when the folder is missing, since no success box should appear and
        // cleanup requires no answer left pending.
        if (folderExists)
            answerBox(&saved, QMessageBox::Ok);
        viewEntry(window, DefectMenu, QStringLiteral("          Save Map..."))->trigger();
        QCOMPARE(saved.seen, folderExists);
        QCOMPARE(QFileInfo::exists(target), folderExists);
        if (folderExists) {
            QCOMPARE(saved.title, QStringLiteral("Save Map To File"));
            QCOMPARE(saved.text, QStringLiteral("  Save Successful  "));
            // The file read back from the camera equals the map uploaded.
            QCOMPARE(TestSupport::readFile(target), QByteArray("10;20;0\n13;25;0\n16;30;0\n"));
        }
    }

    // A cancelled shading-map import tells nothing; a failed one of the per-pixel map is
    // told after the assistant's own report; the cluster assistant reports its own.
    void shadingImport_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("per-pixel cancelled") << "SIM-GEV-0001" << true;
        QTest::newRow("cluster cancelled") << "SIM-GEV-0002" << true;
        QTest::newRow("per-pixel broken file") << "SIM-GEV-0001" << false;
    }
    void shadingImport()
    {
        QFETCH(QString, deviceId);
        QFETCH(bool, cancel);
        QTemporaryDir dir;
        // Two bytes, shorter than the 8-byte header the per-pixel assistant reports in its
        // message.
        const QString broken = dir.filePath(QStringLiteral("broken.bin"));
        QVERIFY(TestSupport::writeFile(broken, QByteArray("xx")));
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId));
        ZrCCameraWindow *window = rig.makeWindow();
        QStringList expected;
        DialogAnswerer &answerer = DialogAnswerer::instance();
        if (cancel) {
            // A cancelled file dialog should lead to no message at all.
            answerer.cancelFileDialog();
        } else {
            answerer.answerFileDialog(broken);
            // Expected in order: the assistant's own report, the status error, then the window's
            // failure message.
            expected << QStringLiteral("Load Map: ") + broken
                    + QStringLiteral(": the file is shorter than its header of 8 bytes")
                     << QStringLiteral("    Status Error: : Error")
                     << QStringLiteral("Load Map: Load Map failed!");
        }
        // One answer to spare, so that a box too many shows instead of waiting.
        for (int i = 0; i <= expected.size(); ++i)
            answerer.answerMessageBox(QMessageBox::Ok);
        // The spare answer stays queued when exactly the expected boxes appeared.
        viewEntry(window, ShadingMenu, QStringLiteral("         Load Map..."))->trigger();
        QCOMPARE(answerer.messages(), expected);
        // For the cancelled rows no box appeared, so the single answer queued is the one left.
        QCOMPARE(answerer.pending(), 1);
        // Cleared so cleanup's check of no pending answers passes.
        answerer.clear();
        // No wait cursor is left behind after a cancelled or failed import.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Map selection and the switch reach the camera through the view's entries; an entry
    // that is unchecked selects nothing.
    void mapSelectionAndEnable_data() { addCameraRows(); }
    void mapSelectionAndEnable()
    {
        QFETCH(QString, deviceId);
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId));
        ZrCCameraWindow *window = rig.makeWindow();
        // Each selection reaches the camera at once; the sequence includes going back to 0 and
        // ends on 2.
        for (int map : {2, 1, 0, 2}) {
            viewEntry(window, ShadingMenu, QStringLiteral("Map %1 ").arg(map))->trigger();
            QCOMPARE(featureValue(rig, "Shading_MapSelect").toInt(), map);
        }
        // Unchecking map 0 selects nothing, so the camera keeps map 2.
        window->onSelectMap0(false);
        QCOMPARE(featureValue(rig, "Shading_MapSelect").toInt(), 2);
        QAction *shadingEnable =
            viewEntry(window, ShadingMenu, QStringLiteral("Enable Correction"));
        // Each trigger toggles the checkable entry, so the control goes to 1 and then back to 0.
        shadingEnable->trigger();
        QCOMPARE(featureValue(rig, "Shading_Control").toInt(), 1);
        shadingEnable->trigger();
        QCOMPARE(featureValue(rig, "Shading_Control").toInt(), 0);

        viewEntry(window, DefectMenu, QStringLiteral("    Custom Map..."))->trigger();
        QCOMPARE(featureValue(rig, "DefectPixelCorrection_MapSelect").toInt(), 1);
        // Unchecking the factory map leaves the custom map selected.
        window->onSelectFactoryMap(false);
        QCOMPARE(featureValue(rig, "DefectPixelCorrection_MapSelect").toInt(), 1);
        viewEntry(window, DefectMenu, QStringLiteral("    Factory Map..."))->trigger();
        QCOMPARE(featureValue(rig, "DefectPixelCorrection_MapSelect").toInt(), 0);
        QAction *defectEnable = viewEntry(window, DefectMenu, QStringLiteral("Enable Correction"));
        defectEnable->trigger();
        QCOMPARE(featureValue(rig, "DefectPixelCorrectionEnable_Control").toInt(), 1);
        defectEnable->trigger();
        QCOMPARE(featureValue(rig, "DefectPixelCorrectionEnable_Control").toInt(), 0);
        // Every selection and switch restored the cursor.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // "Generate Map..." brings up the assistant the window made, normal; closing it deletes
    // it, and the next look at the menu makes a new one.
    void generateMapShowsTheAssistant_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("className");
        QTest::newRow("defect pixels")
            << "SIM-GEV-0001" << DefectMenu << "          Generate Map..."
            << "ZrCDefectPixelCorrection";
        QTest::newRow("per-pixel shading")
            << "SIM-GEV-0001" << ShadingMenu << "         Generate Map..."
            << "ZrCNUShadingCorrection";
        QTest::newRow("cluster shading")
            << "SIM-GEV-0002" << ShadingMenu << "         Generate Map..."
            << "ZrCShadingCorrection";
    }
    void generateMapShowsTheAssistant()
    {
        QFETCH(QString, deviceId);
        QFETCH(QString, menu);
        QFETCH(QString, entry);
        QFETCH(QString, className);
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId));
        ZrCCameraWindow *window = rig.makeWindow();
        // Matches the exact class name, since both shading assistant classes could be children and
        // only the camera's one counts.
        const auto assistantOf = [&]() -> QWidget * {
            for (QWidget *child : window->findChildren<QWidget *>())
                if (className == QLatin1String(child->metaObject()->className()))
                    return child;
            return nullptr;
        };
        QPointer<QWidget> assistant = assistantOf();
        QVERIFY(assistant);
        QVERIFY(!assistant->isVisible());
        viewEntry(window, menu, entry)->trigger();
        QVERIFY(assistant->isVisible());
        // A second trigger on a minimized assistant restores the same object instead of making
        // another.
        assistant->showMinimized();
        viewEntry(window, menu, entry)->trigger();
        QCOMPARE(assistantOf(), assistant.data());
        QVERIFY(!assistant->isMinimized());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        assistant->close();
        // Waited for, since the deletion on close may happen only when events are processed.
        QTRY_VERIFY(!assistant);
        // Opening the menu makes a new assistant for the one deleted.
        openViewMenu(window->getImageView());
        QVERIFY(assistantOf());
        viewEntry(window, menu, entry)->trigger();
        QVERIFY(assistantOf()->isVisible());
    }

    // The map entries of a window without assistants do nothing.
    void entriesWithoutAssistants()
    {
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        // Deleting the assistants leaves the window without any, which the calls below must
        // survive.
        qDeleteAll(window->findChildren<ZrCDefectPixelCorrection *>());
        qDeleteAll(window->findChildren<ZrCShadingAssistant *>());
        // Cleared so any register write made by the calls below would show in the journal.
        rig.control.journalClear();
        window->onImportMap();
        window->onExportMap();
        window->onImportShadingMap();
        window->onSelectCustomMap(true);
        window->onSelectMap1(true);
        window->onEnableCorrection(true);
        window->onEnableShadingCorrection(true);
        window->onShowDefectPixelCorrectionWidget();
        window->onShowShadingCorrectionWidget();
        // None of the entries wrote to the camera or showed a message.
        QVERIFY(rig.journal(QStringLiteral("GCWritePort")).isEmpty());
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());
        // The view's menu makes them again.
        openViewMenu(window->getImageView());
        // The mono camera gets per-pixel shading again.
        QCOMPARE(window->findChildren<ZrCDefectPixelCorrection *>().size(), 1);
        QCOMPARE(window->findChildren<ZrCNUShadingCorrection *>().size(), 1);
    }

    // One colour-correction window however often it is shown; it only hides when closed,
    // and one live import hands it exactly one copy of the frame on screen.
    void colourCorrectionWindow_data() { addCameraRows(); }
    void colourCorrectionWindow()
    {
        QFETCH(QString, deviceId);
        QFETCH(bool, colour);
        CameraRig rig;
        QVERIFY(rig.open("GEV", deviceId));
        ZrCCameraWindow *window = rig.makeWindow();
        window->onShowColorCorrectionWidget();
        auto *ccm = window->findChild<ZrCColorCorrection *>();
        QVERIFY(ccm);
        QVERIFY(ccm->isVisible());
        // The title is "Color Correction (" plus the camera window's title plus ")".
        QCOMPARE(ccm->windowTitle(),
                 QStringLiteral("Color Correction (") + window->windowTitle()
                     + QStringLiteral(")"));
        // Closing only hides it; the same object is found below.
        ccm->close();
        QVERIFY(!ccm->isVisible());
        // Neither the menu opening nor two more shows make a second window, and showing undoes the
        // minimize.
        openViewMenu(window->getImageView());
        window->onShowColorCorrectionWidget();
        ccm->showMinimized();
        window->onShowColorCorrectionWidget();
        QCOMPARE(window->findChildren<ZrCColorCorrection *>(), QList<ZrCColorCorrection *>{ccm});
        QVERIFY(ccm->isVisible());
        QVERIFY(!ccm->isMinimized());

        QAction *live = nullptr;
        // The live-import action is found by its text among the window's actions.
        for (QAction *action : ccm->findChildren<QAction *>())
            if (action->text() == QLatin1String("Import Live Image"))
                live = action;
        QVERIFY(live);
        // No frame yet: nothing to copy.
        live->trigger();
        QVERIFY(ccm->sourceImage().isNull());
        QVERIFY(DialogAnswerer::instance().messages().isEmpty());

        window->_onStartCapture();
        QVERIFY(waitForFrames(window, 1));
        window->_onStopCapture();
        // A monochrome copy is refused with a message: one message, one copy.
        if (!colour)
            for (int i = 0; i < 2; ++i)
                DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        // Capture was stopped first, so the frame on screen stays fixed while it is copied.
        live->trigger();
        if (colour) {
            // A colour copy has the camera's current Width and Height.
            QCOMPARE(
                ccm->sourceImage().size(),
                QSize(featureValue(rig, "Width").toInt(), featureValue(rig, "Height").toInt()));
        } else {
            QCOMPARE(DialogAnswerer::instance().messages(),
                     QStringList{"Color Correction: Image Format Not Supported"});
            QCOMPARE(DialogAnswerer::instance().pending(), 1);
            DialogAnswerer::instance().clear();
        }
    }

    // A deletion asked for while an upload's progress dialog lets events through waits until
    // the upload and its question are over.
    void deletionWaitsForUpload()
    {
        QTemporaryDir dir;
        // Eight entries, so the upload runs long enough to report progress before finishing.
        const QString map = writeDefectMap(dir, 8);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->onSelectCustomMap(true);
        auto *assistant = window->findChild<ZrCDefectPixelCorrection *>();
        QVERIFY(assistant);
        // Set on the first not-done progress report, so only one deletion is queued however many
        // reports follow.
        bool asked = false;
        // Owns the connection, so it ends when the test returns and the lambda, which captures
        // locals, is not called afterwards.
        QObject context;
        QObject::connect(assistant, &ZrCDefectPixelCorrection::actionViewerUpdateProcessBar,
                         &context, [&](bool done, int) {
                             if (!done && !asked) {
                                 asked = true;
                                 // Runs from the events the progress dialog lets through.
                                 QTimer::singleShot(0, window, &QObject::deleteLater);
                             }
                         });
        DialogAnswerer::instance().answerFileDialog(map);
        Box question;
        // The question is still answered Yes, yet no user-set write may follow while the window is
        // being deleted.
        answerBox(&question, QMessageBox::Yes);
        window->onImportMap();
        // Shows the progress signal came and the deletion was requested during the upload.
        QVERIFY(asked);
        // The window is still alive when onImportMap returns, so the deletion waited until the
        // upload and question were over.
        QVERIFY(rig.window);
        // The question ran, and with the window on its way out nothing more was written.
        QVERIFY(question.seen);
        QVERIFY(rig.journal(QStringLiteral("GCWritePort SIM-GEV-0001 UserSet")).isEmpty());
        // The deferred deletion then happens once events run.
        QTRY_VERIFY(!rig.window);
    }

    // A camera lost while the upload's question is open closes the question (it belongs to
    // the camera window), stores nothing and takes the window away after the report.
    void cameraLostDuringQuestion()
    {
        QTemporaryDir dir;
        const QString map = writeDefectMap(dir, 4);
        CameraRig rig;
        QVERIFY(rig.open("GEV", QStringLiteral("SIM-GEV-0001")));
        ZrCCameraWindow *window = rig.makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->onSelectCustomMap(true);
        DialogAnswerer &answerer = DialogAnswerer::instance();
        answerer.answerFileDialog(map);
        QPointer<QMessageBox> question;
        // Runs when the question shows: records it, clears the journal and removes the camera
        // while the question is still open.
        answerer.answer([&](QWidget *dialog) {
            question = qobject_cast<QMessageBox *>(dialog);
            rig.control.journalClear();
            rig.control.removeDevice("SIM-GEV-0001");
        });
        // Answers the disconnect report that follows the camera's removal.
        answerer.answerMessageBox(QMessageBox::Ok);
        window->onImportMap();
        // The question was closed with the window it belongs to, or at least hidden.
        QVERIFY(question.isNull() || !question->isVisible());
        QCOMPARE(answerer.messages(),
                 QStringList{"SIM-GEV-0001: <p align='center'>Camera Disconnected!<br>"});
        QVERIFY(rig.journal(QStringLiteral("GCWritePort SIM-GEV-0001 UserSet")).isEmpty());
        // The window is taken away after the report.
        QTRY_VERIFY(!rig.window);
    }
};

// Builds the test's main function for this class; the moc include below provides its meta-object.
LUMIVEX_TEST_MAIN(TestCorrectionHub)
#include "tst_correctionhub.moc"
