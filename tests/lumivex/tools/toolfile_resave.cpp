// Loads a tool file and saves it again, in a process of its own (with its own hash
// seed): toolfile_resave polling|lut|sequencer IN OUT. Exit status 0 when both worked.
#include "lut/zrclutsettings.h"
#include "polling/zrcsoftwarepollingsettings.h"
#include "sequencer/zrcsequencersettings.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString kind = args.at(1);
    const QString in = args.at(2);
    const QString out = args.at(3);
    if (kind == QLatin1String("polling")) {
        ZrCSoftwarePollingSettings document;
        QList<ZrCSoftwarePollingItemInfo> list;
        return document.LoadFromFile(in, list) && document.SaveToFile(out) ? 0 : 1;
    }
    if (kind == QLatin1String("lut")) {
        ZrCLUTSettings document;
        QList<ZrCLUTItem> list;
        return document.LoadFromFile(in, list) && document.SaveToFile(out, {}) ? 0 : 1;
    }
    if (kind == QLatin1String("sequencer")) {
        ZrCSequencerSettings document;
        QList<ZrCSequencerItem *> list;
        const bool ok = document.LoadFromFile(in, list) && document.SaveToFile(out);
        qDeleteAll(list);
        return ok ? 0 : 1;
    }
    return 2;
}
