#include "dialoganswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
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

void DialogAnswerer::answerFileDialog(const QString &path)
{
    answer([path](QWidget *dialog) {
        auto *fd = qobject_cast<QFileDialog *>(dialog);
        if (!fd) {
            qWarning("DialogAnswerer: expected a file dialog, got %s",
                     dialog->metaObject()->className());
            dialog->close();
            return;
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

void DialogAnswerer::clear()
{
    m_handlers.clear();
    m_messages.clear();
    m_ignored.clear();
}

void DialogAnswerer::poll()
{
    if (m_handlers.isEmpty())
        return;
    QWidget *dialog = QApplication::activeModalWidget();
    // Ignored windows and modal progress dialogs wait for no answer: the dialog over them is
    // next.
    if (!dialog || !dialog->isVisible() || dialog == m_lastHandled
        || m_ignored.contains(QPointer<QWidget>(dialog)) || qobject_cast<QProgressDialog *>(dialog))
        return;
    // A nested box answered meanwhile forgets the last dialog, while that one may still
    // wait for its own handler to return: it is not answered twice.
    if (m_answering.contains(QPointer<QWidget>(dialog)))
        return;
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
