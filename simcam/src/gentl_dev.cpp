// The device module's entry points: the remote port and the data stream of a camera.
#include "gentl_call.h"

using namespace gentl;
using namespace simcam;

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DevGetPort(void *hDevice, void **phRemote)
{
    ENTER("DevGetPort");
    // The lookup takes the handle and the kind Device; a null result means the handle does not
    // name an open device module.
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    // The handle is checked before the output pointer, so a bad handle with a null phRemote
    // reports GC_ERR_INVALID_HANDLE.
    if (!phRemote)
        return call(GC_ERR_INVALID_PARAMETER);
    *phRemote = reinterpret_cast<void *>(dev->remote);
    return GC_ERR_SUCCESS;
}

// A read-only open exposes no stream and a read-write open exposes exactly one; this matches
// StreamSelectorMaxReg, which IFOpenDevice sets to -1 or 0.
GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DevGetNumDataStreams(void *hDevice, uint32_t *count)
{
    ENTER("DevGetNumDataStreams");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    if (!count)
        return call(GC_ERR_INVALID_PARAMETER);
    *count = dev->readOnly ? 0 : 1;
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DevGetDataStreamID(void *hDevice, uint32_t index,
                                                             char *id, size_t *size)
{
    ENTER("DevGetDataStreamID");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    // Index 0 is the only stream, and a read-only device has none, so both cases report
    // GC_ERR_INVALID_INDEX.
    if (dev->readOnly || index != 0)
        return call(GC_ERR_INVALID_INDEX);
    return call(copyString("Stream0", id, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DevOpenDataStream(void *hDevice, const char *streamId,
                                                            void **phStream)
{
    ENTER("DevOpenDataStream");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    if (!streamId || !phStream)
        return call(GC_ERR_INVALID_PARAMETER);
    // On a read-only device even "Stream0" is refused as an unknown ID, not as access denied.
    if (dev->readOnly || std::string(streamId) != "Stream0")
        return call(GC_ERR_INVALID_ID);
    // A device holds one stream at a time, so a second open while dev->stream is set reports
    // GC_ERR_RESOURCE_IN_USE.
    if (dev->stream)
        return call(GC_ERR_RESOURCE_IN_USE);
    // A lost camera refuses new streams with an I/O error, though an already open stream keeps its
    // handle.
    if (dev->camera->lost)
        return call(GC_ERR_IO);
    // The stream gets the shared camera, its ID, the transport type and this device's handle,
    // which DSGetParentDev later returns through stream->device.
    auto stream = std::make_shared<Stream>(dev->camera, "Stream0", w.tlType, dev->handle);
    dev->stream = w.add(stream);
    *phStream = reinterpret_cast<void *>(dev->stream);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DevGetInfo(void *hDevice, int32_t cmd,
                                                     INFO_DATATYPE *type, void *buffer,
                                                     size_t *size)
{
    ENTER("DevGetInfo");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    // The entry is found again by device ID; if it is gone, the call reports GC_ERR_IO.
    const DeviceEntry *entry = w.device(dev->id);
    if (!entry)
        return call(GC_ERR_IO);
    if (cmd == DEVICE_INFO_ACCESS_STATUS) {
        // Access is judged per handle: only the handle the entry records as its opener sees itself
        // as open, so any other handle for the same camera reads NOACCESS.
        const bool mine = entry->openDevice == dev->handle;
        const int32_t status = !mine ? DEVICE_ACCESS_STATUS_NOACCESS
            : dev->readOnly          ? DEVICE_ACCESS_STATUS_OPEN_READONLY
                                     : DEVICE_ACCESS_STATUS_OPEN_READWRITE;
        return call(copyValue<int32_t>(status, INFO_DATATYPE_INT32, type, buffer, size));
    }
    // All other commands are answered from the shared entry, just as IFGetDeviceInfo answers them.
    return call(deviceInfo(w, *entry, cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DevGetParentIF(void *hDevice, void **phIface)
{
    ENTER("DevGetParentIF");
    auto dev = w.find<DeviceModule>(hDevice, Object::Kind::Device);
    if (!dev)
        return call(GC_ERR_INVALID_HANDLE);
    if (!phIface)
        return call(GC_ERR_INVALID_PARAMETER);
    *phIface = reinterpret_cast<void *>(dev->interface);
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::DevClose(void *hDevice)
{
    ENTER("DevClose");
    if (!w.find<DeviceModule>(hDevice, Object::Kind::Device))
        return call(GC_ERR_INVALID_HANDLE);
    std::vector<std::shared_ptr<Stream>> stopped;
    // closeDevice collects into the vector the streams it stopped, and finishStreams then
    // completes them using the caller's lock once the bookkeeping is done.
    w.closeDevice(reinterpret_cast<uintptr_t>(hDevice), stopped);
    finishStreams(lock, stopped);
    return GC_ERR_SUCCESS;
}
