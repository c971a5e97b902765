// Lumivex: the camera viewer.

#include "zrctoolregistry.h"
#include "zrcutil.h"
#include "zrcviewerprocess.h"

#include <QApplication>
#include <QStyleFactory>

// Runs the viewer: makes the process-wide setup calls and picks the Fusion style before the
// QApplication exists, then returns whatever ZrCRunViewer returns for the application's argument
// list.
int main(int argc, char **argv)
{
    ZrCUtil::MapLargeBlocks();
    ZrCRegisterViewerTypes();
    ZrCRegisterToolMakers();
    ZrCSetApplicationIdentity();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication app(argc, argv);
    return ZrCRunViewer(QCoreApplication::arguments());
}
