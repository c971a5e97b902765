// Nodewright: GigE Vision IP configuration tool.

#include "maindialog.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    // The name and version are set first because MainDialog builds its window title from them.
    QCoreApplication::setApplicationName(QStringLiteral("Nodewright"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NODEWRIGHT_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvane.com"));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane GmbH"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));

    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/res/icon/ms-icon-144x144.png")));
    int result = 0;
    {
        // The dialog lives in this block so it is destroyed, closing its control, while the
        // QApplication still exists.
        MainDialog dialog;
        dialog.show();
        result = app.exec();
    }
    return result;
}
