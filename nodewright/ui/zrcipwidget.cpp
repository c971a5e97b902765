/*
 * Builds an IPv4 entry from four ZrIPLineEdit octet fields with read-only dots between them,
 * chained by signals. Each field's jumpForward and octetCompleted reach the next field's jumpIn
 * and jumpInCompleted, and its jumpBackward reaches the previous field's jumpIn. A field takes at
 * most three ASCII digits up to 255 and moves on by itself after the third. One separator typed
 * right after that move is swallowed, so typing "192.168" puts 192 and 168 in the first two
 * fields. SetIP and GetIP convert between dotted text and the fields.
 */
#include "zrcipwidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStringList>
#include <QValidator>

namespace {

// Modifier keys pass through without clearing _swallowSeparator, so holding Shift to type a
// separator keeps the swallow.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
        || key == Qt::Key_AltGr || key == Qt::Key_Meta;
}

// An octet: up to three ASCII digits, at most 255, in every locale (an integer validator
// takes the locale's digit grouping, so "10,0" would pass as 100). Empty is intermediate.
class OctetValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int & /*position*/) const override
    {
        // Empty stays allowed while editing so a field can be cleared; GetIP then reads it as 0.
        if (input.isEmpty())
            return Intermediate;
        if (input.size() > 3)
            return Invalid;
        for (const QChar c : std::as_const(input))
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        // For example, "255" and "007" are Acceptable, while "256" is Invalid.
        return input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

} // namespace

ZrIPLineEdit::ZrIPLineEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    // The validator is parented to the field and is deleted with it.
    setValidator(new OctetValidator(this));
}

void ZrIPLineEdit::jumpIn()
{
    // setFocus can run focusInEvent, which sets both flags; they are cleared after it so a
    // keyboard jump leaves no select-on-release pending.
    setFocus(Qt::OtherFocusReason);
    _selectOnRelease = false;
    _swallowSeparator = false;
    selectAll();
}

void ZrIPLineEdit::jumpInCompleted()
{
    jumpIn();
    // This is set after jumpIn because jumpIn clears it.
    _swallowSeparator = true;
}

void ZrIPLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // This is set after the base handler so the release of the click that gave focus selects the
    // whole octet instead of placing the cursor.
    _selectOnRelease = true;
    _swallowSeparator = false;
}

void ZrIPLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_selectOnRelease)
        return;
    _selectOnRelease = false;
    selectAll();
    QLineEdit::mouseReleaseEvent(event);
}

void ZrIPLineEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const int cursor = cursorPosition();
    if (isModifierKey(key)) {
        // Alone it types nothing; it may be the first half of typing the separator.
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The flag is read and cleared before anything else, so only the very next non-modifier key
    // can be swallowed.
    const bool swallowSeparator = _swallowSeparator;
    _swallowSeparator = false;
    // "." (or "," as a number pad may give it) or a blank moves to the next octet, unless
    // the last digit of the previous one just did.
    if (key == Qt::Key_Space || key == Qt::Key_Period || key == Qt::Key_Comma) {
        if (!swallowSeparator)
            emit jumpForward();
        return;
    }
    // The first field's jumpBackward is connected to nothing, so there this key does nothing.
    if (cursor == 0 && (key == Qt::Key_Left || key == Qt::Key_Backspace)) {
        emit jumpBackward();
        return;
    }
    // The last field's jumpForward is connected to nothing, so Right at its end is dropped.
    if (cursor == text().length() && key == Qt::Key_Right) {
        emit jumpForward();
        return;
    }
    // The base handler runs first so the check below sees the cursor after the key. Typing 1, 9, 2
    // into an empty field puts it at 3 and emits after the 2.
    QLineEdit::keyPressEvent(event);
    // The third digit completes an octet: go on to the next one.
    if (cursorPosition() == 3 && key != Qt::Key_Right)
        emit octetCompleted();
}

void makeCommonStyle(QLineEdit *edit)
{
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setAlignment(Qt::AlignCenter);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 0px none; }"));
    edit->setFrame(false);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QLineEdit *makeIpSpliter()
{
    auto *spliter = new QLineEdit(QStringLiteral("."));
    makeCommonStyle(spliter);
    spliter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    spliter->setMaximumWidth(10);
    spliter->setReadOnly(true);
    // NoFocus keeps Tab and clicks off the separators, so focus moves only between octet fields.
    spliter->setFocusPolicy(Qt::NoFocus);
    return spliter;
}

ZrCIPWidget::ZrCIPWidget(QWidget *parent) : QFrame(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setStyleSheet(QStringLiteral("QFrame { background-color: white;  border: 1px solid white; } "));
    for (int i = 0; i < 4; ++i)
        _edits << new ZrIPLineEdit;

    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    for (int i = 0; i < _edits.size(); ++i) {
        ZrIPLineEdit *edit = _edits[i];
        makeCommonStyle(edit);
        layout->addWidget(edit);
        if (i + 1 < _edits.size()) {
            // Only fields with a successor get forward connections, and only those with a
            // predecessor get backward ones.
            connect(edit, SIGNAL(jumpForward()), _edits[i + 1], SLOT(jumpIn()));
            connect(edit, SIGNAL(octetCompleted()), _edits[i + 1], SLOT(jumpInCompleted()));
            layout->addWidget(makeIpSpliter());
        }
        if (i > 0)
            connect(edit, SIGNAL(jumpBackward()), _edits[i - 1], SLOT(jumpIn()));
    }
}

// The fields and separators become children of the frame through its layout, so Qt deletes them
// with it.
ZrCIPWidget::~ZrCIPWidget() = default;

void ZrCIPWidget::SetIP(const QString &text)
{
    // KeepEmptyParts keeps empty parts: "1..3.4" has four parts and empties the second field,
    // while "1.2.3" has three and changes nothing.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != _edits.size())
        return;
    for (int i = 0; i < parts.size(); ++i)
        _edits[i]->setText(parts[i]);
}

QString ZrCIPWidget::GetIP() const
{
    QStringList octets;
    for (const ZrIPLineEdit *edit : _edits) {
        bool ok = false;
        const int value = edit->text().toInt(&ok, 10);
        octets << QString::number(ok ? value : 0);
    }
    return octets.join(QLatin1Char('.'));
}
