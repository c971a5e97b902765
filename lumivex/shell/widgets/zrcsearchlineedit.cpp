/*
 * A line edit with a tool button drawn inside its right edge. Each text change rebuilds the
 * button's image, the field's style sheet and the button's click connection, so the button clears
 * the field only while there is text. The field's right padding reserves room for the button, and
 * resizeEvent keeps the button at the right edge and vertically centred.
 */
#include "zrcsearchlineedit.h"

#include <QStyle>
#include <QToolButton>

ZrCSearchLineEdit::ZrCSearchLineEdit(QWidget *parent)
    : QLineEdit(parent), _button(new QToolButton(this))
{
    _button->setFixedSize(18, 18);
    _button->setCursor(Qt::ArrowCursor);
    _button->setStyleSheet(buttonStyleSheetForCurrentState());
    // Connected before any text exists, so every later change rebuilds both style sheets and the
    // button's connection. This includes the clear() the button itself triggers.
    connect(this, &QLineEdit::textChanged, this, &ZrCSearchLineEdit::updateSearchButton);
    setPlaceholderText(tr("Search"));
    setStyleSheet(styleSheetForCurrentState());
    const QSize button = _button->sizeHint();
    const QSize field = minimumSizeHint();
    const int frame = _frameWidth();
    // Large enough for the button plus the frame on both sides and 2 pixels, so the button never
    // overflows a small field.
    setMinimumSize(qMax(field.width(), button.width() + 2 * frame + 2),
                   qMax(field.height(), button.height() + 2 * frame + 2));
}

int ZrCSearchLineEdit::_frameWidth() const
{
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

QString ZrCSearchLineEdit::styleSheetForCurrentState() const
{
    QString sheet = QStringLiteral("QLineEdit {");
    // The empty-field font applies only while there is no text, which is when the placeholder
    // shows.
    if (text().isEmpty())
        sheet +=
            QStringLiteral("font-family: 'MS Sans Serif';") + QStringLiteral("font-style: italic;");
    sheet += QStringLiteral("padding-left: 3px;");
    sheet +=
        QStringLiteral("padding-right: %1px;").arg(_button->sizeHint().width() + _frameWidth() + 1);
    sheet += QStringLiteral("border-width: 3px;");
    sheet +=
        QStringLiteral("border-image: url(:/res/icon/customcontrols/search_line_edit_border.png) 3 "
                       "3 3 3 stretch;");
    sheet += QStringLiteral("background-color: rgba(255, 255, 255, 204);");
    sheet += QStringLiteral("}");
    sheet += QStringLiteral("QLineEdit:hover, QLineEdit:focus {");
    sheet += QStringLiteral("background-color: rgba(255, 255, 255, 255);");
    sheet += QStringLiteral("}");
    return sheet;
}

QString ZrCSearchLineEdit::buttonStyleSheetForCurrentState() const
{
    const bool empty = text().isEmpty();
    QString sheet = QStringLiteral("QToolButton {");
    sheet += QStringLiteral("border: none; margin: 0; padding: 0;");
    sheet +=
        QStringLiteral("background-image: url(:/res/icon/customcontrols/search_line_edit_%1.png);")
            .arg(empty ? QStringLiteral("search") : QStringLiteral("clear"));
    sheet += QStringLiteral("}");
    // Hover and pressed images exist only in the clear state; the magnifier does not react to the
    // mouse.
    if (!empty) {
        sheet += QStringLiteral("QToolButton:hover { background-image: "
                                "url(:/res/icon/customcontrols/search_line_edit_hover.png); }");
        sheet += QStringLiteral("QToolButton:pressed { background-image: "
                                "url(:/res/icon/customcontrols/search_line_edit_active.png); }");
    }
    return sheet;
}

void ZrCSearchLineEdit::updateSearchButton(const QString &text)
{
    // The button clears the field only while there is something to clear.
    disconnect(_button, nullptr, this, nullptr);
    if (!text.isEmpty())
        connect(_button, &QToolButton::clicked, this, &QLineEdit::clear);
    _button->setStyleSheet(buttonStyleSheetForCurrentState());
    setStyleSheet(styleSheetForCurrentState());
}

void ZrCSearchLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const QSize button = _button->sizeHint();
    const QRect r = rect();
    // x is the right edge minus the frame, the button width and 2 pixels; y centres the button.
    // For example, height 24 (bottom 23) with a button height of 18 gives y = (23 − 18 + 2) / 2 =
    // 3.
    _button->move(r.right() - _frameWidth() - button.width() - 2,
                  (r.bottom() - button.height() + 2) / 2);
}
