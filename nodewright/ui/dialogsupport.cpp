#include "dialogsupport.h"

#include <QHostAddress>

QString ipText(unsigned hostOrder)
{
    return QHostAddress(quint32(hostOrder)).toString();
}

bool parseIp(const QString &text, unsigned *hostOrder)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *hostOrder = address.toIPv4Address();
    return true;
}

void showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                 const QString &detail)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}
