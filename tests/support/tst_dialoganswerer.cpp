#include "dialoganswerer.h"
#include "testsupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

using TestSupport::DialogAnswerer;

class TestDialogAnswerer : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { DialogAnswerer::instance().clear(); }

    void environmentIsPrivate()
    {
        const QString home = QDir::homePath();
        QVERIFY(home.contains(QStringLiteral("lumivex-test-")));
        QVERIFY(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                == QStringList{QStringLiteral(".runtime")});
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    .startsWith(home));
    }

    void messageBoxButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
    }
    void messageBoxButtons()
    {
        QFETCH(int, button);
        DialogAnswerer::instance().answerMessageBox(QMessageBox::StandardButton(button));
        const auto result =
            QMessageBox::question(nullptr, QStringLiteral("Title"), QStringLiteral("Sure?"));
        QCOMPARE(int(result), button);
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{QStringLiteral("Title: Sure?")});
        QCOMPARE(DialogAnswerer::instance().pending(), 0);
    }

    // A box that no answer waits for fails the test and is rejected after the limit, in
    // place of a wait without end; without a limit it stays open.
    void unansweredDialog_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("limit") << 200;
        QTest::newRow("no limit") << 0;
    }
    void unansweredDialog()
    {
        QFETCH(int, limit);
        auto &answerer = DialogAnswerer::instance();
        answerer.failUnansweredAfter(limit);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Unexpected"),
                        QStringLiteral("Anyone?"), QMessageBox::Yes | QMessageBox::No);
        QTimer watchdog; // the test's own bound, should the answerer not reject it
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &box, &QDialog::accept);
        watchdog.start(limit ? 10000 : 1000);
        if (limit)
            QEXPECT_FAIL("", "the failure the answerer reports for the box", Continue);
        box.exec();
        answerer.failUnansweredAfter(DialogAnswerer::DefaultUnansweredLimit);
        QCOMPARE(watchdog.isActive(), limit > 0);
        QCOMPARE(answerer.unanswered(),
                 limit ? QStringList{QStringLiteral("Unexpected: Anyone?")} : QStringList());
    }

    // Every test's main starts the answerer with the default limit: a box that no case
    // answers fails its case, named with the box; the dialog under it goes at once, and
    // the program goes on to its next case.
    void unansweredBoxFailsItsCaseOnly()
    {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(DIALOG_ANSWERER_PROBE), {});
        QVERIFY2(probe.waitForFinished(6 * DialogAnswerer::DefaultUnansweredLimit),
                 qPrintable(probe.errorString()));
        const QString output = QString::fromLocal8Bit(probe.readAll());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 1, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral(
                     "FAIL!  : DialogAnswererProbe::leavesABoxUnanswered() no answer for the "
                     "dialog \"Save image: snap.RAW already exists.\"")),
                 qPrintable(output));
        const QRegularExpressionMatch closed =
            QRegularExpression(QStringLiteral("dialog closed (\\d+) ms after the box"))
                .match(output);
        QVERIFY2(closed.hasMatch(), qPrintable(output));
        QVERIFY2(closed.captured(1).toInt() < DialogAnswerer::DefaultUnansweredLimit / 2,
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : DialogAnswererProbe::runsAfterwards()")),
                 qPrintable(output));
    }

    void twoDialogsInARow()
    {
        auto &a = DialogAnswerer::instance();
        a.answerMessageBox(QMessageBox::Ok);
        a.answerMessageBox(QMessageBox::Cancel);
        QCOMPARE(
            QMessageBox::information(nullptr, "A", "first", QMessageBox::Ok | QMessageBox::Cancel),
            QMessageBox::Ok);
        QCOMPARE(
            QMessageBox::information(nullptr, "B", "second", QMessageBox::Ok | QMessageBox::Cancel),
            QMessageBox::Cancel);
        QCOMPARE(a.messages().size(), 2);
    }

    // A window that is modal while merely shown is left alone; the box over it is answered.
    void ignoredModalWindow()
    {
        QDialog tool;
        tool.setWindowModality(Qt::ApplicationModal);
        tool.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tool));
        QCOMPARE(QApplication::activeModalWidget(), &tool);
        auto &a = DialogAnswerer::instance();
        a.ignore(&tool);
        a.answerMessageBox(QMessageBox::Ok);
        QCOMPARE(QMessageBox::information(&tool, "Over", "it"), QMessageBox::Ok);
        QCOMPARE(a.messages(), QStringList{QStringLiteral("Over: it")});
        QVERIFY(tool.isVisible());
        // With the box gone the tool is the modal window again, and still no dialog.
        a.answerMessageBox(QMessageBox::Ok);
        QTest::qWait(200);
        QVERIFY(tool.isVisible());
        QCOMPARE(a.pending(), 1);
    }

    // A modal progress dialog is shown while the code goes on: the answer is for the
    // message box that follows it.
    void progressDialogIsNotAnswered()
    {
        auto &a = DialogAnswerer::instance();
        QProgressDialog progress(QStringLiteral("Working"), QString(), 0, 100);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        a.answerMessageBox(QMessageBox::No);
        QTest::qWait(50);
        QVERIFY(progress.isVisible());
        QCOMPARE(a.pending(), 1);
        QCOMPARE(QMessageBox::question(&progress, QStringLiteral("Next"), QStringLiteral("Go?")),
                 QMessageBox::No);
        QVERIFY(progress.isVisible());
        QCOMPARE(a.messages(), QStringList{QStringLiteral("Next: Go?")});
    }

    void fileDialogs_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void fileDialogs()
    {
        QFETCH(bool, save);
        const QString path = QDir::homePath()
            + (save ? QStringLiteral("/saved.txt") : QStringLiteral("/picked.txt"));
        if (!save) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        DialogAnswerer::instance().answerFileDialog(path);
        const QString got = save ? QFileDialog::getSaveFileName(nullptr, "Save", QDir::homePath())
                                 : QFileDialog::getOpenFileName(nullptr, "Open", QDir::homePath());
        QCOMPARE(got, path);
    }

    void saveOverExistingAsksFirst()
    {
        const QString path = QDir::homePath() + QStringLiteral("/exists.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        auto &a = DialogAnswerer::instance();
        a.answerFileDialog(path);
        a.answerMessageBox(QMessageBox::Yes);
        QCOMPARE(QFileDialog::getSaveFileName(nullptr, "Save", QDir::homePath()), path);
        QCOMPARE(a.pending(), 0);
    }

    // A dialog whose handler opens a box of its own stays answered while it is still open
    // after that box closed: the next answer waits for the next dialog.
    void nestedBoxLeavesTheNextAnswerForTheNextDialog()
    {
        auto &a = DialogAnswerer::instance();
        a.answer([](QWidget *outer) {
            QMessageBox::question(outer, "Inner", "Sure?");
            QTest::qWait(100); // still open: the answerer looks at it again meanwhile
            static_cast<QDialog *>(outer)->accept();
        });
        a.answerMessageBox(QMessageBox::Yes);
        a.answerMessageBox(QMessageBox::Cancel);
        QDialog outer;
        QCOMPARE(outer.exec(), int(QDialog::Accepted));
        QCOMPARE(a.pending(), 1);
        QCOMPARE(QMessageBox::information(nullptr, "Next", "after",
                                          QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Cancel);
        QCOMPARE(a.messages(), (QStringList{"Inner: Sure?", "Next: after"}));
    }

    void cancelledFileDialog()
    {
        DialogAnswerer::instance().cancelFileDialog();
        QVERIFY(QFileDialog::getOpenFileName(nullptr, "Open", QDir::homePath()).isEmpty());
    }
};

LUMIVEX_TEST_MAIN(TestDialogAnswerer)
#include "tst_dialoganswerer.moc"
