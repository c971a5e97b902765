// Aravis first: its GLib headers use names that Qt defines as macros.
#include <arv.h>

#include "simcamtest.h"
#include <dlfcn.h>

#include <QDir>
#include <QTest>
#include <QRegularExpression>

#include <map>
#include <memory>

namespace SimcamTest {

// Converts the TL type to Latin-1 for SimProducers::path and decodes the returned path back into a
// QString file name.
QString Producer::builtPath(const QString &tlType)
{
    return QFile::decodeName(SimProducers::path(tlType.toLatin1().constData()));
}

// If dlopen fails, only error is set and nothing is bound. Each missing symbol appends "missing
// <name>; " to error, so a non-empty error means some entry points are unusable.
Producer::Producer(const QString &file) : path(file)
{
    library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        error = QString::fromLocal8Bit(dlerror());
        return;
    }
    // The result of dlsym is cast to the member's own function-pointer type, which is taken from
    // decltype of the reference passed in.
    auto bind = [this](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
        if (!fn)
            error += QStringLiteral("missing %1; ").arg(QLatin1String(name));
    };
// Passes both the member and its spelled name, so each member is looked up under its own
// identifier.
#define BIND(name) bind(name, #name)
    BIND(GCGetInfo);
    BIND(GCGetLastError);
    BIND(GCInitLib);
    BIND(GCCloseLib);
    BIND(GCReadPort);
    BIND(GCWritePort);
    BIND(GCGetPortInfo);
    BIND(GCGetNumPortURLs);
    BIND(GCGetPortURLInfo);
    BIND(GCRegisterEvent);
    BIND(GCUnregisterEvent);
    BIND(EventGetData);
    BIND(EventGetDataInfo);
    BIND(EventFlush);
    BIND(EventKill);
    BIND(TLOpen);
    BIND(TLClose);
    BIND(TLGetInfo);
    BIND(TLGetNumInterfaces);
    BIND(TLGetInterfaceID);
    BIND(TLGetInterfaceInfo);
    BIND(TLOpenInterface);
    BIND(TLUpdateInterfaceList);
    BIND(IFClose);
    BIND(IFGetNumDevices);
    BIND(IFGetDeviceID);
    BIND(IFUpdateDeviceList);
    BIND(IFGetDeviceInfo);
    BIND(IFOpenDevice);
    BIND(IFGetParentTL);
    BIND(DevGetPort);
    BIND(DevGetNumDataStreams);
    BIND(DevGetDataStreamID);
    BIND(DevOpenDataStream);
    BIND(DevGetInfo);
    BIND(DevClose);
    BIND(DevGetParentIF);
    BIND(DSAnnounceBuffer);
    BIND(DSAllocAndAnnounceBuffer);
    BIND(DSFlushQueue);
    BIND(DSStartAcquisition);
    BIND(DSStopAcquisition);
    BIND(DSGetInfo);
    BIND(DSClose);
    BIND(DSRevokeBuffer);
    BIND(DSQueueBuffer);
    BIND(DSGetBufferInfo);
    BIND(DSGetNumBufferParts);
    BIND(DSGetBufferPartInfo);
#undef BIND
    // The control base is rebuilt from the same handle. Control::ok() reports whether its
    // functions resolved, and a failure adds one more entry to error.
    static_cast<SimProducers::Control &>(*this) = SimProducers::Control(library);
    if (!Control::ok())
        error += QStringLiteral("missing control functions; ");
}

// dlclose is left to unload(), so a Producer going away never unmaps the library.
Producer::~Producer()
{
    // Left loaded: a producer's acquisition threads must never run unmapped code.
}

// The handle is closed, then the Api and Control bases are reset to their default-constructed
// values, leaving no bound entries from the closed file.
void Producer::unload()
{
    if (library)
        dlclose(library);
    static_cast<Api &>(*this) = Api();
    static_cast<SimProducers::Control &>(*this) = SimProducers::Control();
}

// One Producer per TL type is created on first request and kept in a static map for the life of
// the process. Later calls return the same object, even when its load failed.
Producer &Producer::get(const QString &tlType)
{
    static std::map<QString, std::unique_ptr<Producer>> producers;
    auto &slot = producers[tlType];
    if (!slot)
        slot = std::make_unique<Producer>(builtPath(tlType));
    return *slot;
}

// Loads GEV, U3V and CL in turn and returns "<path>: <error>" for the first one that failed,
// without resetting the rest. An empty result means all three loaded and were reset.
QString resetProducers()
{
    for (const char *tl : {"GEV", "U3V", "CL"}) {
        Producer &p = Producer::get(QLatin1String(tl));
        if (!p.error.isEmpty())
            return p.path + ": " + p.error;
        p.reset();
    }
    return {};
}

// status keeps the first failing call's code, and the later steps are skipped. Callers must check
// it before using tl.
Session::Session(Producer &producer) : p(producer)
{
    status = p.GCInitLib();
    if (status == GC_ERR_SUCCESS)
        status = p.TLOpen(&tl);
    if (status == GC_ERR_SUCCESS)
        status = p.TLUpdateInterfaceList(tl, nullptr, 1000);
}

// GCCloseLib is called even when the constructor failed part way.
Session::~Session() { p.GCCloseLib(); }

// Handles are cached by interface id. A failed open is not cached, so the next call tries to open
// it again.
H Session::interface(const QString &id)
{
    auto it = interfaces.find(id);
    if (it != interfaces.end())
        return it->second;
    H iface = nullptr;
    if (p.TLOpenInterface(tl, id.toUtf8().constData(), &iface) != GC_ERR_SUCCESS)
        return nullptr;
    interfaces[id] = iface;
    return iface;
}

// Returns GC_ERR_INVALID_ID when the interface does not open. The device list is refreshed before
// every open, and any non-zero code from that refresh is returned unchanged.
int32_t Session::open(const QString &interfaceId, const QString &deviceId, int32_t access,
                      H *device)
{
    H iface = interface(interfaceId);
    if (!iface)
        return GC_ERR_INVALID_ID;
    if (int32_t err = p.IFUpdateDeviceList(iface, nullptr, 1000))
        return err;
    return p.IFOpenDevice(iface, deviceId.toUtf8().constData(), access, device);
}

// The status of DevGetPort is ignored; port starts as nullptr.
H Session::remotePort(H device)
{
    H port = nullptr;
    p.DevGetPort(device, &port);
    return port;
}

// Returns an empty string when the ID cannot be read into the 512-byte buffer.
QString Session::deviceIdAt(H iface, uint32_t index)
{
    char id[512];
    size_t size = sizeof id;
    if (p.IFGetDeviceID(iface, index, id, &size) != GC_ERR_SUCCESS)
        return {};
    return QString::fromUtf8(id);
}

// Returns the text "<error>" on failure; the reported info type is discarded.
QString stringInfo(const std::function<int32_t(int32_t *, void *, size_t *)> &get)
{
    char text[4096];
    size_t size = sizeof text;
    int32_t type = 0;
    if (get(&type, text, &size) != GC_ERR_SUCCESS)
        return QStringLiteral("<error>");
    return QString::fromUtf8(text);
}

// Only the first URL of the port is used, and only the Local form is read; any other form yields
// an empty array. For example, "Local:a.zip;10000;2A0" reads 0x2A0 = 672 bytes at address 0x10000.
QByteArray readDocument(Producer &p, H port, QString *urlOut)
{
    const QString url = stringInfo([&](int32_t *t, void *b, size_t *s) {
        return p.GCGetPortURLInfo(port, 0, URL_INFO_URL, t, b, s);
    });
    if (urlOut)
        *urlOut = url;
    // Local:<file name>;<address in hex>;<length in hex>
    static const QRegularExpression form(
        QStringLiteral("^Local:([^;]+);([0-9A-Fa-f]+);([0-9A-Fa-f]+)$"));
    const auto match = form.match(url);
    if (!match.hasMatch())
        return {};
    const uint64_t address = match.captured(2).toULongLong(nullptr, 16);
    // The hex length sizes the buffer, and size is passed to GCReadPort as that byte count.
    QByteArray data(int(match.captured(3).toULongLong(nullptr, 16)), 0);
    size_t size = size_t(data.size());
    if (p.GCReadPort(port, address, data.data(), &size) != GC_ERR_SUCCESS)
        return {};
    // The file name ends in ".zip" (in any case) only for compressed documents; anything else is
    // returned as read.
    if (!match.captured(1).endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return data;
    // Only the first entry of the archive is extracted. The result is empty when the archive lists
    // no files or the entry cannot be extracted.
    ArvZip *zip = arv_zip_new(data.constData(), size_t(data.size()));
    QByteArray xml;
    const GSList *files = arv_zip_get_file_list(zip);
    if (files) {
        size_t xmlSize = 0;
        void *bytes = arv_zip_get_file(
            zip, arv_zip_file_get_name(static_cast<ArvZipFile *>(files->data)), &xmlSize);
        if (bytes)
            xml = QByteArray(static_cast<const char *>(bytes), int(xmlSize));
        g_free(bytes);
    }
    arv_zip_free(zip);
    return xml;
}

} // namespace SimcamTest

// An ArvDevice whose memory is a GenTL port.
struct PortDevice {
    // parent must stay first so the GObject casts between ArvDevice and PortDevice line up;
    // genicam sets producer and port after construction.
    ArvDevice parent;
    SimcamTest::Producer *producer;
    void *port;
};
struct PortDeviceClass {
    ArvDeviceClass parent_class;
};
G_DEFINE_TYPE(PortDevice, port_device, ARV_TYPE_DEVICE)

static gboolean portReadMemory(ArvDevice *device, guint64 address, guint32 size, void *buffer,
                               GError **error)
{
    // Reads go straight to GCReadPort on the stored port. A GenTL error becomes a protocol GError
    // that carries the code, and the byte count returned in n is not checked.
    auto *self = reinterpret_cast<PortDevice *>(device);
    size_t n = size;
    const int32_t err = self->producer->GCReadPort(self->port, address, buffer, &n);
    if (err != SimcamTest::GC_ERR_SUCCESS) {
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "GCReadPort %d", err);
        return FALSE;
    }
    return TRUE;
}

static gboolean portWriteMemory(ArvDevice *device, guint64 address, guint32 size, void *buffer,
                                GError **error)
{
    auto *self = reinterpret_cast<PortDevice *>(device);
    size_t n = size;
    const int32_t err = self->producer->GCWritePort(self->port, address, buffer, &n);
    if (err != SimcamTest::GC_ERR_SUCCESS) {
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "GCWritePort %d",
                    err);
        return FALSE;
    }
    return TRUE;
}

// A register access is a 4-byte memory access at the same address, in whatever byte order the port
// delivers.
static gboolean portReadRegister(ArvDevice *device, guint64 address, guint32 *value, GError **error)
{
    return portReadMemory(device, address, 4, value, error);
}

static gboolean portWriteRegister(ArvDevice *device, guint64 address, guint32 value, GError **error)
{
    return portWriteMemory(device, address, 4, &value, error);
}

static void port_device_init(PortDevice *) {}

// Overrides the four memory and register hooks of ArvDeviceClass, so every access by the node map
// goes through the GenTL port.
static void port_device_class_init(PortDeviceClass *klass)
{
    ArvDeviceClass *device = ARV_DEVICE_CLASS(klass);
    device->read_memory = portReadMemory;
    device->write_memory = portWriteMemory;
    device->read_register = portReadRegister;
    device->write_register = portWriteRegister;
}

namespace SimcamTest {

// Returns nullptr when no document can be read. The port device is filled in before arv_gc_new, so
// any read the node map makes during construction already reaches the port.
ArvGc *genicam(Producer &p, H port)
{
    const QByteArray xml = readDocument(p, port);
    if (xml.isEmpty())
        return nullptr;
    auto *device = static_cast<PortDevice *>(g_object_new(port_device_get_type(), nullptr));
    device->producer = &p;
    device->port = port;
    ArvGc *gc = arv_gc_new(ARV_DEVICE(device), xml.constData(), size_t(xml.size()));
    // The node map keeps only a weak reference to its device: tie the device's life
    // to the node map's.
    g_object_set_data_full(G_OBJECT(gc), "simcam-port-device", device, g_object_unref);
    return gc;
}

namespace {

// The buffer is zeroed first; an empty string is returned on any failure.
QString idAt(const std::function<int32_t(char *, size_t *)> &get)
{
    char id[512] = {};
    size_t size = sizeof id;
    return get(id, &size) == GC_ERR_SUCCESS ? QString::fromUtf8(id) : QString();
}

} // namespace

// Walks system, interfaces, devices and streams, collecting documents only of the given kind,
// keyed "system", the interface ID, the device ID or "<device>/<stream>". Devices and streams
// opened here are closed again, while interfaces stay open in the session's cache. Counts whose
// query fails stay 0, and an unknown kind yields an empty map.
std::map<QString, QByteArray> servedDocuments(Producer &p, Session &session, const QString &kind)
{
    std::map<QString, QByteArray> documents;
    if (kind == QLatin1String("system"))
        documents["system"] = readDocument(p, session.tl);
    uint32_t interfaces = 0;
    p.TLGetNumInterfaces(session.tl, &interfaces);
    for (uint32_t i = 0; i < interfaces; ++i) {
        const QString ifId = idAt(
            [&](char *id, size_t *size) { return p.TLGetInterfaceID(session.tl, i, id, size); });
        H iface = session.interface(ifId);
        if (!iface)
            continue;
        if (kind == QLatin1String("interface"))
            documents[ifId] = readDocument(p, iface);
        p.IFUpdateDeviceList(iface, nullptr, 1000);
        uint32_t devices = 0;
        p.IFGetNumDevices(iface, &devices);
        for (uint32_t d = 0; d < devices; ++d) {
            const QString devId = session.deviceIdAt(iface, d);
            H device = nullptr;
            if (p.IFOpenDevice(iface, devId.toUtf8().constData(), DEVICE_ACCESS_CONTROL, &device)
                != GC_ERR_SUCCESS)
                continue;
            if (kind == QLatin1String("device"))
                documents[devId] = readDocument(p, device);
            if (kind == QLatin1String("remote device"))
                documents[devId] = readDocument(p, session.remotePort(device));
            uint32_t streams = 0;
            p.DevGetNumDataStreams(device, &streams);
            // Because the kind test is part of the loop condition, streams are opened only when
            // stream documents are wanted.
            for (uint32_t s = 0; s < streams && kind == QLatin1String("stream"); ++s) {
                const QString dsId = idAt([&](char *id, size_t *size) {
                    return p.DevGetDataStreamID(device, s, id, size);
                });
                H stream = nullptr;
                if (p.DevOpenDataStream(device, dsId.toUtf8().constData(), &stream)
                    != GC_ERR_SUCCESS)
                    continue;
                documents[devId + "/" + dsId] = readDocument(p, stream);
                p.DSClose(stream);
            }
            p.DevClose(device);
        }
    }
    return documents;
}

// Adds 3 × 5 = 15 rows, for example "GEV system" or "CL remote device".
void addServedDocumentRows()
{
    QTest::addColumn<QString>("tl");
    QTest::addColumn<QString>("kind");
    for (const char *tl : {"GEV", "U3V", "CL"})
        for (const char *kind : {"system", "interface", "device", "remote device", "stream"})
            QTest::addRow("%s %s", tl, kind) << QString::fromLatin1(tl) << QString::fromLatin1(kind);
}

// Setup failures come back as a one-message list. An empty document is reported and still passed
// to check, whose messages are prefixed with the document's key.
QStringList checkServedDocuments(const QString &tl, const QString &kind,
                                 const std::function<QStringList(const QByteArray &)> &check)
{
    const QString error = resetProducers();
    if (!error.isEmpty())
        return {error};
    Producer &p = Producer::get(tl);
    // The session lives until the function returns, so its destructor's GCCloseLib runs after all
    // documents are checked.
    Session session(p);
    if (session.status != GC_ERR_SUCCESS)
        return {QStringLiteral("the system does not open: %1").arg(session.status)};
    const std::map<QString, QByteArray> documents = servedDocuments(p, session, kind);
    if (documents.empty())
        return {QStringLiteral("no document")};
    QStringList problems;
    for (const auto &[where, xml] : documents) {
        if (xml.isEmpty())
            problems << where + ": no document";
        for (const QString &problem : check(xml))
            problems << where + ": " + problem;
    }
    return problems;
}

} // namespace SimcamTest
