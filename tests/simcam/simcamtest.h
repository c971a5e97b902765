#pragma once
// Test access to the simulated producers: their GenTL functions and control
// interface by dlopen, and ArvGc over a module's port.

#include "simproducers.h"

#include <gentl.h>
#include <pfnc.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

typedef struct _ArvGc ArvGc;

namespace SimcamTest {

using namespace gentl;

using H = void *;

// One producer file, loaded for the life of the test process, with its GenTL entry
// points and its control interface.
struct Producer : Api, SimProducers::Control {
    // A producer file by its path.
    explicit Producer(const QString &file);
    ~Producer();
    Producer(const Producer &) = delete;
    Producer &operator=(const Producer &) = delete;

    // Unloads the producer file (after GCCloseLib: none of its threads may run then); its
    // functions are gone.
    void unload();

    QString path;
    QString error;

    // The three producer files of the build, loaded once.
    static Producer &get(const QString &tlType);
    static QString builtPath(const QString &tlType);
};

// Loads the three producers and returns them to their built-in cameras; the text
// of what failed, or an empty text.
QString resetProducers();

// An open system with every interface open; closed with GCCloseLib.
struct Session {
    explicit Session(Producer &producer);
    ~Session();
    Producer &p;
    H tl = nullptr;
    int32_t status = GC_ERR_SUCCESS;
    // Opens (once) the interface with this id.
    H interface(const QString &id);
    // Updates the interface's device list and opens the device.
    int32_t open(const QString &interfaceId, const QString &deviceId, int32_t access, H *device);
    H remotePort(H device);
    QString deviceIdAt(H iface, uint32_t index);
    std::map<QString, H> interfaces;
};

QString stringInfo(const std::function<int32_t(int32_t *, void *, size_t *)> &get);

// The GenICam document a port serves, unzipped when zipped.
QByteArray readDocument(Producer &p, H port, QString *url = nullptr);

// The documents of every module of one kind ("system", "interface", "device", "remote
// device", "stream") that the producer serves to an open session, by where they came
// from (interface, device or "device/stream" id).
std::map<QString, QByteArray> servedDocuments(Producer &p, Session &session, const QString &kind);

// Rows "<tl> <kind>" of the columns tl and kind: every module kind of every producer.
void addServedDocumentRows();
// The complaints of check about every document of one kind that the producer of tl serves,
// each after where it came from; a producer that cannot be reached, or serves no such
// document, is a complaint too.
QStringList checkServedDocuments(const QString &tl, const QString &kind,
                                 const std::function<QStringList(const QByteArray &)> &check);

// ArvGc over the port (the caller unrefs it with g_object_unref).
ArvGc *genicam(Producer &p, H port);

} // namespace SimcamTest
