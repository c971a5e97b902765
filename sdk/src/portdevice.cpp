/*
 * Lets the GenICam engine reach camera registers through a Port. A GObject subclass of ArvDevice
 * sends every memory and register access to a shared Port; GenTLPort passes these to the
 * producer's GCReadPort and GCWritePort and refuses partial transfers. On failures that can mean
 * the camera is gone, a GenTLPort with a Connection has it probe the camera's own port, and a
 * loss, once marked, stays marked. Each failed device access leaves its code in thread-local slots
 * that feature reads collect with takeLastPortError and takeUnansweredRead.
 */
#include "portdevice.h"

#include "log.h"
#include "producer.h"

#include <cstdio>
#include <cstring>

namespace trelvik {

namespace {
// Overwritten by each failed access on this thread.
thread_local ZR_RESULT t_lastPortError = ZR_ERR_SUCCESS;
// Keeps only the first unanswered read until it is taken; later failures do not replace it.
thread_local ZR_RESULT t_unansweredRead = ZR_ERR_SUCCESS;
} // namespace

ZR_RESULT takeLastPortError()
{
    const ZR_RESULT code = t_lastPortError;
    t_lastPortError = ZR_ERR_SUCCESS;
    return code;
}

ZR_RESULT takeUnansweredRead()
{
    const ZR_RESULT code = t_unansweredRead;
    t_unansweredRead = ZR_ERR_SUCCESS;
    return code;
}

namespace {

// Answers of a port access that can mean the camera is gone.
bool mayMeanLoss(ZR_RESULT code)
{
    return code == gentl::GC_ERR_IO || code == gentl::GC_ERR_TIMEOUT
        || code == gentl::GC_ERR_INVALID_HANDLE || code == gentl::GC_ERR_NOT_AVAILABLE;
}

} // namespace

Connection::Connection(std::shared_ptr<Producer> producer, gentl::PORT_HANDLE cameraPort,
                       std::string deviceId)
    : m_producer(std::move(producer)), m_cameraPort(cameraPort), m_deviceId(std::move(deviceId))
{}

bool Connection::markLost(const char *why)
{
    // exchange lets exactly one caller see the change, so the warning is logged once even when
    // threads race.
    if (m_lost.exchange(true, std::memory_order_acq_rel))
        return false;
    logLine(ZR_LOG_WARNING, "Camera %s lost (%s): its calls fail from now on", m_deviceId.c_str(),
            why);
    return true;
}

bool Connection::probe()
{
    if (lost())
        return false;
    // A connection without a camera port has nothing to probe and counts as reachable.
    if (!m_cameraPort)
        return true;
    uint8_t bytes[4];
    size_t size = sizeof bytes;
    const gentl::GC_ERROR err = m_producer->api().GCReadPort(m_cameraPort, 0, bytes, &size);
    // Only the codes in mayMeanLoss mark the camera lost; any other answer, including other
    // errors, counts as reachable.
    if (!mayMeanLoss(err))
        return true;
    char why[64];
    snprintf(why, sizeof why, "its port answers %d", err);
    markLost(why);
    return false;
}

void Connection::noticeFailure(ZR_RESULT code)
{
    if (mayMeanLoss(code))
        probe();
}

ZR_RESULT GenTLPort::access(uint64_t address, void *buffer, size_t *size, bool write)
{
    // Once the camera is lost, every access fails at once with LostResult without calling the
    // producer.
    if (m_connection && m_connection->lost())
        return Connection::LostResult;
    const gentl::Api &api = m_producer->api();
    const gentl::GC_ERROR err = write ? api.GCWritePort(m_port, address, buffer, size)
                                      : api.GCReadPort(m_port, address, buffer, size);
    // The failure of one register is only counted as a loss if the probe of the camera's port also
    // fails.
    if (err != gentl::GC_ERR_SUCCESS && m_connection)
        m_connection->noticeFailure(err);
    return err;
}

ZR_RESULT GenTLPort::whole(uint64_t address, void *buffer, size_t size, bool write)
{
    // done goes in as the requested size and comes back as the bytes transferred.
    size_t done = size;
    const ZR_RESULT code = access(address, buffer, &done, write);
    if (code != ZR_ERR_SUCCESS || done == size)
        return code;
    // The producer claims success for part of the bytes: the rest would be stale.
    logLine(ZR_LOG_ERROR, "short %s: %zu of %zu bytes at 0x%llx", write ? "write" : "read", done,
            size, (unsigned long long)address);
    return ZR_ERR_IO;
}

ZR_RESULT GenTLPort::read(uint64_t address, void *buffer, size_t size)
{
    return whole(address, buffer, size, false);
}

ZR_RESULT GenTLPort::write(uint64_t address, const void *buffer, size_t size)
{
    // The const_cast exists because access uses one buffer parameter for both directions.
    return whole(address, const_cast<void *>(buffer), size, true);
}

} // namespace trelvik

// GObject boilerplate of the device type.
extern "C" {

typedef struct {
    ArvDevice parent;
    std::shared_ptr<trelvik::Port> *port;
} ZrPortDevice;

typedef struct {
    ArvDeviceClass parent_class;
} ZrPortDeviceClass;

GType zr_port_device_get_type(void);

G_DEFINE_TYPE(ZrPortDevice, zr_port_device, ARV_TYPE_DEVICE)

static gboolean zr_port_device_access(ArvDevice *device, guint64 address, guint32 size,
                                      void *buffer, bool write, GError **error)
{
    // This cast is valid because ArvDevice is the first member of ZrPortDevice.
    auto *self = reinterpret_cast<ZrPortDevice *>(device);
    const ZR_RESULT code = write ? (*self->port)->write(address, buffer, size)
                                 : (*self->port)->read(address, buffer, size);
    if (code == ZR_ERR_SUCCESS)
        return TRUE;
    trelvik::t_lastPortError = code;
    // Only reads that failed with ZR_ERR_IO or ZR_ERR_TIMEOUT are recorded here, and only when the
    // slot is empty.
    if (!write && (code == ZR_ERR_IO || code == ZR_ERR_TIMEOUT)
        && trelvik::t_unansweredRead == ZR_ERR_SUCCESS)
        trelvik::t_unansweredRead = code;
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_TRANSFER_ERROR,
                "port %s at 0x%" G_GINT64_MODIFIER "x failed: %d", write ? "write" : "read",
                address, code);
    return FALSE;
}

static gboolean zr_port_device_read_memory(ArvDevice *device, guint64 address, guint32 size,
                                           void *buffer, GError **error)
{
    return zr_port_device_access(device, address, size, buffer, false, error);
}

static gboolean zr_port_device_write_memory(ArvDevice *device, guint64 address, guint32 size,
                                            void *buffer, GError **error)
{
    return zr_port_device_access(device, address, size, buffer, true, error);
}

static gboolean zr_port_device_read_register(ArvDevice *device, guint64 address, guint32 *value,
                                             GError **error)
{
    // A register is 4 bytes, passed through in host byte order.
    return zr_port_device_access(device, address, 4, value, false, error);
}

static gboolean zr_port_device_write_register(ArvDevice *device, guint64 address, guint32 value,
                                              GError **error)
{
    return zr_port_device_access(device, address, 4, &value, true, error);
}

static void zr_port_device_init(ZrPortDevice *self)
{
    // The shared_ptr sits on the heap because GObject does not run C++ constructors or destructors
    // on the instance struct; finalize deletes it.
    self->port = new std::shared_ptr<trelvik::Port>();
}

static void zr_port_device_finalize(GObject *object)
{
    auto *self = reinterpret_cast<ZrPortDevice *>(object);
    delete self->port;
    self->port = nullptr;
    G_OBJECT_CLASS(zr_port_device_parent_class)->finalize(object);
}

static void zr_port_device_class_init(ZrPortDeviceClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = zr_port_device_finalize;
    ArvDeviceClass *device = ARV_DEVICE_CLASS(klass);
    device->read_memory = zr_port_device_read_memory;
    device->write_memory = zr_port_device_write_memory;
    device->read_register = zr_port_device_read_register;
    device->write_register = zr_port_device_write_register;
}

} // extern "C"

namespace trelvik {

ArvDevice *newPortDevice(std::shared_ptr<Port> port)
{
    auto *device = static_cast<ZrPortDevice *>(g_object_new(zr_port_device_get_type(), nullptr));
    *device->port = std::move(port);
    return ARV_DEVICE(device);
}

} // namespace trelvik
