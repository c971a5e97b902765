/*
 * Each edit installs a regular-expression validator parented to the edit, which must match the
 * whole text. isHex() searches the text for 0x followed by hex digits, ignoring case.
 */
#include "zrchexlineedit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

void setPattern(QLineEdit *edit, const QString &pattern)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
}

bool containsHex(const QString &text)
{
    // The search is unanchored and accepts "0X" as well.
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-f]{1,8}"),
                                        QRegularExpression::CaseInsensitiveOption);
    return hex.match(text).hasMatch();
}

} // namespace

ZrCHexIntLineEdit::ZrCHexIntLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setPattern(this, QStringLiteral("0x[0-9A-Fa-f]{1,8}|[0-9]+"));
}

bool ZrCHexIntLineEdit::isHex() const { return containsHex(text()); }

ZrCHexDoubleLineEdit::ZrCHexDoubleLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // The decimal form allows 7, .5 and 12.5, but not a trailing point such as 7.
    setPattern(this, QStringLiteral("0x[0-9A-Fa-f]{1,8}|[0-9]*\\.?[0-9]+"));
}

bool ZrCHexDoubleLineEdit::isHex() const { return containsHex(text()); }
