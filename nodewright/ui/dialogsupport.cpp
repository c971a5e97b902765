#include "dialogsupport.h"

#include <QGridLayout>
#include <QHostAddress>
#include <QSpacerItem>

namespace {

// What a title bar needs beside its title: the window icon and three buttons.
constexpr int TitleBarRoom = 160;

} // namespace

QString ipText(unsigned hostOrder) { return QHostAddress(quint32(hostOrder)).toString(); }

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
    // A box sizes itself to its text; a short text would leave its title elided. Title
    // bars mostly use a bold face.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + TitleBarRoom;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}
