#pragma once
// Entry of one IPv4 address: four octet fields separated by read-only dots. Focus
// moves from octet to octet while typing; the dialogs check the dotted result.

#include <QFrame>
#include <QLineEdit>
#include <QList>

class ZrIPLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ZrIPLineEdit(const QString &text = QString(), QWidget *parent = nullptr);

public slots:
    // Takes the focus with the whole octet selected.
    void jumpIn();
    // The same after the previous octet was completed by its last digit: a separator
    // typed next belongs to that move and is swallowed.
    void jumpInCompleted();

signals:
    void jumpForward();
    void jumpBackward();
    // The octet's last digit was typed: focus moves on without a separator.
    void octetCompleted();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // Set when the field gains focus: the click that gave it selects the whole text.
    bool _selectOnRelease = false;
    // Entered by jumpInCompleted and no key typed since.
    bool _swallowSeparator = false;
};

class ZrCIPWidget : public QFrame
{
    Q_OBJECT
public:
    explicit ZrCIPWidget(QWidget *parent = nullptr);
    ~ZrCIPWidget() override;

    // Takes dotted text with exactly four parts, unchecked; anything else changes nothing.
    void SetIP(const QString &text);
    // The four octets as decimal numbers joined by "."; an octet that is no number is 0.
    QString GetIP() const;

private:
    QList<ZrIPLineEdit *> _edits;
};

// The look shared by octet fields and separators.
void makeCommonStyle(QLineEdit *edit);
// A new read-only "." separator without parent.
QLineEdit *makeIpSpliter();
