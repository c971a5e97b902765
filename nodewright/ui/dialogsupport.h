#pragma once
// Helpers shared by Nodewright's dialogs.

#include <QMessageBox>
#include <QString>

// Dotted text of a host-order IPv4 address.
QString ipText(unsigned hostOrder);
// Parses dotted text into a host-order address; false when it is not an IPv4 address.
bool parseIp(const QString &text, unsigned *hostOrder);
// Text of a zero-terminated UTF-8 field, never read beyond the field.
template <size_t N>
QString fieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(qstrnlen(field, N)));
}
// A modal box with a single OK button; `detail` (when not empty) says why.
void showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                 const QString &detail = QString());
