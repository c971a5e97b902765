// A test executable for tst_dialoganswerer: its first case leaves a box over a dialog
// without an answer, as a file dialog's own overwrite question would be; main's answerer
// is all that bounds it.

#include "testsupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

class DialogAnswererProbe : public QObject
{
    Q_OBJECT

private slots:
    void leavesABoxUnanswered()
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Save image"));
        QElapsedTimer sinceTheBox;
        QTimer::singleShot(0, &dialog, [&dialog, &sinceTheBox] {
            QMessageBox::warning(&dialog, dialog.windowTitle(),
                                 QStringLiteral("snap.RAW already exists."));
            sinceTheBox.start();
        });
        dialog.exec();
        qInfo("dialog closed %lld ms after the box", sinceTheBox.elapsed());
    }

    void runsAfterwards() { QVERIFY(!QApplication::activeModalWidget()); }
};

LUMIVEX_TEST_MAIN(DialogAnswererProbe)
#include "dialoganswerer_probe.moc"
