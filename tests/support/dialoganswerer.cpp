#include "dialoganswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

namespace TestSupport {

DialogAnswerer &DialogAnswerer::instance()
{
    static DialogAnswerer answerer;
    return answerer;
}

DialogAnswerer::DialogAnswerer()
{
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer->start();
}

void DialogAnswerer::answerMessageBox(QMessageBox::StandardButton button)
{
    answer([this, button](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box) {
            qWarning("DialogAnswerer: expected a message box, got %s",
                     dialog->metaObject()->className());
            dialog->close();
            return;
        }
        m_messages << box->windowTitle() + QStringLiteral(": ") + box->text();
        QAbstractButton *b = box->button(button);
        if (!b) {
            qWarning("DialogAnswerer: the message box has no such button");
            box->close();
            return;
        }
        b->click();
    });
}

void DialogAnswerer::answerFileDialog(const QString &path) { answerFileDialog(path, QString()); }

void DialogAnswerer::answerFileDialog(const QString &path, const QString &nameFilter)
{
    answer([path, nameFilter](QWidget *dialog) {
        auto *fd = qobject_cast<QFileDialog *>(dialog);
        if (!fd) {
            qWarning("DialogAnswerer: expected a file dialog, got %s",
                     dialog->metaObject()->className());
            dialog->close();
            return;
        }
        if (!nameFilter.isEmpty()) {
            if (!fd->nameFilters().contains(nameFilter))
                qWarning("DialogAnswerer: the file dialog offers no filter %s",
                         qPrintable(nameFilter));
            fd->selectNameFilter(nameFilter);
        }
        // Type the path as a user would: selectFile() is ignored until the
        // dialog's model has loaded the folder.
        auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (edit)
            edit->setText(path);
        else
            fd->selectFile(path);
        QMetaObject::invokeMethod(fd, "accept");
    });
}

void DialogAnswerer::cancelFileDialog()
{
    answer([](QWidget *dialog) {
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
        else
            dialog->close();
    });
}

void DialogAnswerer::answer(Handler handler) { m_handlers.append(std::move(handler)); }

void DialogAnswerer::ignore(QWidget *window) { m_ignored.append(window); }

void DialogAnswerer::failUnansweredAfter(int ms) { m_unansweredLimit = ms; }

void DialogAnswerer::clear()
{
    m_handlers.clear();
    m_messages.clear();
    m_ignored.clear();
    m_unanswered.clear();
}

QWidget *DialogAnswerer::dialogToAnswer() const
{
    QWidget *dialog = QApplication::activeModalWidget();
    // Ignored windows and modal progress dialogs wait for no answer: the dialog over them is
    // next. A nested box answered meanwhile forgets the last dialog, while that one may
    // still wait for its own handler to return: it is not answered twice.
    if (!dialog || !dialog->isVisible() || m_ignored.contains(QPointer<QWidget>(dialog))
        || qobject_cast<QProgressDialog *>(dialog)
        || m_answering.contains(QPointer<QWidget>(dialog)))
        return nullptr;
    return dialog;
}

void DialogAnswerer::rejectUnanswered(QWidget *dialog)
{
    if (m_unansweredLimit <= 0)
        dialog = nullptr;
    if (!dialog) {
        m_waiting = nullptr;
        return;
    }
    if (m_waiting != dialog) {
        m_waiting = dialog;
        m_waitingSince.start();
        return;
    }
    // A case that failed already gains nothing from waiting: the file dialog that a
    // rejected overwrite question leaves open goes at once.
    if (!QTest::currentTestFailed() && m_waitingSince.elapsed() < m_unansweredLimit)
        return;
    m_waiting = nullptr;
    QString what = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        what += QStringLiteral(": ") + box->text();
    m_unanswered << what;
    const QString message = QStringLiteral("no answer for the dialog \"%1\"").arg(what);
    if (QTest::currentTestFailed())
        qWarning("DialogAnswerer: %s", qPrintable(message));
    else
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    if (auto *d = qobject_cast<QDialog *>(dialog))
        d->reject();
    else
        dialog->close();
}

void DialogAnswerer::poll()
{
    QWidget *dialog = dialogToAnswer();
    // No answer is queued, or the dialog stayed open after its own.
    if (!dialog || dialog == m_lastHandled || m_handlers.isEmpty()) {
        rejectUnanswered(dialog);
        return;
    }
    m_waiting = nullptr;
    m_lastHandled = dialog;
    // Run the answer outside the timer's slot: it may open a nested modal dialog
    // (a confirmation), and Qt does not fire a timer again inside its own slot.
    QPointer<QWidget> guard(dialog);
    m_answering.append(guard);
    Handler h = m_handlers.takeFirst();
    QMetaObject::invokeMethod(
        this,
        [this, guard, h]() {
            if (guard)
                h(guard);
            m_answering.removeIf([&guard](const QPointer<QWidget> &d) { return !d || d == guard; });
            // A dialog object may be reused by a later exec(); forget it once hidden.
            if (!guard || !guard->isVisible())
                m_lastHandled = nullptr;
        },
        Qt::QueuedConnection);
}

} // namespace TestSupport
