#include "zrcviewerprocess.h"

#include "acquisition/zrcacqbuffer.h"
#include "histogram/zrcpixelextractionthread.h"
#include "polling/zrcsoftwarepollingitem.h"
#include "zrccamera.h"
#include "zrccamerainfo.h"
#include "zrceventmanager.h"
#include "zrcmainwindow.h"

#include <QApplication>

// The names given here are the ones that signal signatures and variants use, so registration must
// happen before any queued connection carries these types.
void ZrCRegisterViewerTypes()
{
    qRegisterMetaType<ZrCCameraInfo>("ZrCCameraInfo");
    qRegisterMetaType<ZrCCameraInfoList>("ZrCCameraInfoList");
    qRegisterMetaType<ZrCInterfaceInfoList>("ZrCInterfaceInfoList");
    qRegisterMetaType<ZrCAcqBufferPtr>("ZrCAcqBufferPtr");
    // The camera pointer is registered under the name "ZrCCameraPtr", not under its own type name.
    qRegisterMetaType<ZrCCamera *>("ZrCCameraPtr");
    qRegisterMetaType<ZR_INTERFACE_INFO>("ZR_INTERFACE_INFO");
    qRegisterMetaType<ZR_DEVICE_INFO>("ZR_DEVICE_INFO");
    qRegisterMetaType<ZR_TL_INFO>("ZR_TL_INFO");
    qRegisterMetaType<ZrCPixelHistogramData>("ZrCPixelHistogramData");
    qRegisterMetaType<ZrCSoftwarePollingItemInfo>("ZrCSoftwarePollingItemInfo");
    // Registering QList<int> under "QVector<int>" lets signals declared with that name resolve,
    // since in Qt 6 QVector is an alias of QList.
    qRegisterMetaType<QList<int>>("QVector<int>");
    qRegisterMetaType<ZR_EVENT_DS_ACQUISITION_DATA>("ZR_EVENT_DS_ACQUISITION_DATA");
    qRegisterMetaType<ZR_EVENT_REMOTE_DEVICE_DATA>("ZR_EVENT_REMOTE_DEVICE_DATA");
}

void ZrCSetApplicationIdentity()
{
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMIVEX_VERSION));
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane GmbH"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvane.example"));
}

int ZrCRunViewer(const QStringList &arguments)
{
    // The window has no parent and is owned here; it is deleted on the failure path and after the
    // event loop ends.
    auto *window = new ZrCMainWindow(nullptr);
    if (!window->init(arguments)) {
        delete window;
        return -1;
    }
    window->showMaximized();
    // Blocks until the application quits.
    const int result = QApplication::exec();
    delete window;
    return result;
}
