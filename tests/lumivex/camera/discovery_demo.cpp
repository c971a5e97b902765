// Shows the discovery window (or, with --producers, the producer manager window) over the
// simulated producers, for looking at it by eye: not run by CTest.
//   discovery_demo [--type GEV|U3V|CL] [--port N --probe] [--select DEVICE-ID] [--producers]
#include "discovery/zrcdiscoverytreeview.h"
#include "discovery/zrcdiscoverywidget.h"
#include "producers/zrctlmanagerwidget.h"
#include "simcamera.h"
#include "zrccameramanager.h"
#include "zrcutil.h"

#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

// Creates one camera manager per SDK system, shows either the producer window or the discovery
// window, and returns the event loop's status once the managers are gone and the SDK is closed.
int main(int argc, char **argv)
{
    TestSupport::prepareEnvironment();
    QApplication::setStyle(QStringLiteral("fusion")); // as the viewer does
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Gives the argument that follows the named flag, or an empty string when the flag is missing
    // or is the last argument; for example, "--port 2" gives "2".
    const auto option = [&](const char *name) {
        const int at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    // The viewer's own producer search path, as in tl_settings.xml's default.
    const QByteArray path = ZrCUtil::GetGenTLSearchPath(QString()).toUtf8();
    if (!initSdk(path)) {
        std::fprintf(stderr, "the SDK could not be initialised on %s\n", path.constData());
        return 1;
    }
    uint32_t count = 0;
    ZrLibSystemGetCount(&count);
    std::vector<std::unique_ptr<ZrCCameraManager>> managers;
    QList<ZrCCameraManager *> list;
    QList<ZR_TL_INFO> producers;
    // One manager per system index. The managers vector owns them; list only points at them, and
    // producers holds a copy of each one's tlInfo for the producer window.
    for (uint32_t i = 0; i < count; ++i) {
        managers.push_back(std::make_unique<ZrCCameraManager>(i));
        list << managers.back().get();
        producers << managers.back()->tlInfo;
    }

    int status = 0;
    {
        if (args.contains(QLatin1String("--producers"))) {
            ZrCTLManagerWidget window(producers);
            window.show();
            status = app.exec();
        } else {
            ZrCDiscoveryWidget window(list);
            auto *types = window.findChild<QComboBox *>(QStringLiteral("cmbCameraType"));
            // Looks for the combo entry whose data equals the --type value. Without a match,
            // findData gives -1 and the default type stays selected.
            const int type = types->findData(option("--type"));
            if (type >= 0)
                types->setCurrentIndex(type);
            window.show();
            // Runs half a second after show(): picks the CL port given by --port, then presses the
            // probe button when --probe is given.
            QTimer::singleShot(500, &window, [&] {
                if (!option("--port").isEmpty())
                    window.findChild<QComboBox *>(QStringLiteral("cmbCLPortID"))
                        ->setCurrentIndex(option("--port").toInt());
                if (args.contains(QLatin1String("--probe")))
                    window.findChild<QPushButton *>(QStringLiteral("btnCLProbeDevice"))->click();
            });
            // Runs a second and a half in, after discovery has had time to fill the tree. Each
            // child of a top-level row whose key role ends with "/" and the --select id gets a
            // clicked signal, as if the user had clicked it.
            QTimer::singleShot(1500, &window, [&] {
                const QString id = option("--select");
                auto *tree = window.findChild<ZrCDiscoveryTreeView *>();
                const QAbstractItemModel *model = tree->model();
                for (int v = 0; !id.isEmpty() && model && v < model->rowCount(); ++v)
                    for (int c = 0; c < model->rowCount(model->index(v, 0)); ++c) {
                        const QModelIndex row = model->index(c, 0, model->index(v, 0));
                        if (row.data(ZrCDiscoverCameraKeyRole).toString().endsWith('/' + id))
                            emit tree->clicked(row);
                    }
            });
            status = app.exec();
        }
    }
    // The managers are deleted first, then the SDK is closed.
    managers.clear();
    ZrLibClose();
    return status;
}
