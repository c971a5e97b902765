#pragma once
// Answers the modal dialogs that code under test opens with exec(), in the order
// they appear: each queued answer handles one dialog.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

namespace TestSupport {

class DialogAnswerer : public QObject
{
    Q_OBJECT
public:
    // Handler for one modal dialog; runs on the GUI thread while the dialog is open.
    using Handler = std::function<void(QWidget *dialog)>;

    static DialogAnswerer &instance();

    // Presses `button` of the next message box.
    void answerMessageBox(QMessageBox::StandardButton button);
    // Chooses `path` in the next file dialog and accepts it.
    void answerFileDialog(const QString &path);
    // Selects `nameFilter`, types `path` and accepts the next file dialog.
    void answerFileDialog(const QString &path, const QString &nameFilter);
    // Cancels the next file dialog.
    void cancelFileDialog();
    // Any other dialog.
    void answer(Handler handler);

    // A modal window shown without exec() (a tool that is modal while open), which no
    // answer is meant for; dialogs opened over it are answered as usual.
    void ignore(QWidget *window);

    // A modal dialog that no answer waits for (none is queued, or it stayed open after its
    // own) and that stays open this long fails the running test case and is rejected, so that the program goes on to its next case
    // instead of waiting for its timeout; further ones in a case that failed are rejected
    // at once. Every test's main starts the answerer with this limit.
    static constexpr int DefaultUnansweredLimit = 10000;
    // Sets that limit in milliseconds; 0 leaves such a dialog open.
    void failUnansweredAfter(int ms);
    // Title and text of every dialog rejected so, "title: text".
    const QStringList &unanswered() const { return m_unanswered; }

    // Answers still waiting for their dialog.
    int pending() const { return int(m_handlers.size()); }
    // Title and text of every message box answered so far, "title: text".
    const QStringList &messages() const { return m_messages; }
    void clear();

private:
    DialogAnswerer();
    void poll();
    // The open modal dialog that an answer is for, if any.
    QWidget *dialogToAnswer() const;
    // Fails the test for `dialog`, open without an answer to come, once the limit passed.
    void rejectUnanswered(QWidget *dialog);

    QList<Handler> m_handlers;
    QStringList m_messages;
    QWidget *m_lastHandled = nullptr;
    // Dialogs whose handler has been taken and has not returned yet.
    QList<QPointer<QWidget>> m_answering;
    QList<QPointer<QWidget>> m_ignored;
    int m_unansweredLimit = DefaultUnansweredLimit;
    QPointer<QWidget> m_waiting; // the dialog open without an answer, since m_waitingSince
    QElapsedTimer m_waitingSince;
    QStringList m_unanswered;
};

} // namespace TestSupport
