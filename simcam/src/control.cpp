// The control interface that tests reach by dlopen of the producer file.
#include "simcam_control.h"
#include "stream.h"

#include <algorithm>

using namespace gentl;
using namespace simcam;

// extern "C" keeps the names unmangled and default visibility keeps them exported even in a
// hidden-visibility build, so a test can find each entry point with dlsym.
#define SIMCAM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A null id yields no entry, so callers answer GC_ERR_INVALID_ID rather than handing null to
// World::device.
DeviceEntry *entryOf(World &w, const char *id) { return id ? w.device(id) : nullptr; }

} // namespace

SIMCAM_EXPORT int32_t simcam_reset(void)
{
    World &w = world();
    // Each entry point holds the world mutex for its whole body, so control calls are serialised
    // with each other and with any other code that locks it.
    std::lock_guard<std::mutex> lock(w.mutex);
    w.resetDevices();
    return GC_ERR_SUCCESS;
}

SIMCAM_EXPORT int32_t simcam_add_device(const char *interfaceId, const char *deviceId,
                                        const char *model, const char *serial)
{
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!interfaceId || !deviceId || !*deviceId)
        return GC_ERR_INVALID_PARAMETER;
    const bool known = std::any_of(w.config.interfaces.begin(), w.config.interfaces.end(),
                                   [&](const InterfaceConfig &i) { return i.id == interfaceId; });
    if (!known)
        return GC_ERR_INVALID_ID;
    // A known but unplugged id comes back with its earlier config, ignoring the model and serial
    // arguments; a present one is refused as in use.
    if (DeviceEntry *existing = w.device(deviceId)) {
        if (existing->present)
            return GC_ERR_RESOURCE_IN_USE;
        existing->present = true; // plugged in again
        existing->reappearing = false;
        return GC_ERR_SUCCESS;
    }
    // A new camera gets only identity fields, a null model becoming empty and a null serial
    // repeating the device id; everything else is DeviceConfig defaults.
    DeviceEntry entry;
    entry.config.id = deviceId;
    entry.config.interfaceId = interfaceId;
    entry.config.model = model ? model : "";
    entry.config.serial = serial ? serial : deviceId;
    entry.config.manufacturerInfo = "Simulated camera";
    w.devices.push_back(std::move(entry));
    return GC_ERR_SUCCESS;
}

SIMCAM_EXPORT int32_t simcam_remove_device(const char *deviceId)
{
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    DeviceEntry *entry = entryOf(w, deviceId);
    if (!entry || !entry->present)
        return GC_ERR_INVALID_ID;
    entry->reappearing = false;
    w.unplug(*entry);
    return GC_ERR_SUCCESS;
}

SIMCAM_EXPORT int32_t simcam_set_access_status(const char *deviceId, int32_t status)
{
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    DeviceEntry *entry = entryOf(w, deviceId);
    if (!entry)
        return GC_ERR_INVALID_ID;
    // Accepts READWRITE through BUSY inclusive by numeric value, and presence is not checked, so
    // an unplugged device can be changed too.
    if (status < DEVICE_ACCESS_STATUS_READWRITE || status > DEVICE_ACCESS_STATUS_BUSY)
        return GC_ERR_INVALID_PARAMETER;
    entry->config.accessStatus = status;
    return GC_ERR_SUCCESS;
}

SIMCAM_EXPORT int32_t simcam_set_reachable(const char *deviceId, int32_t reachable)
{
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    DeviceEntry *entry = entryOf(w, deviceId);
    if (!entry)
        return GC_ERR_INVALID_ID;
    entry->reachable = reachable != 0;
    return GC_ERR_SUCCESS;
}

SIMCAM_EXPORT int32_t simcam_fail_call(const char *call, int32_t code, int32_t skip, int32_t count)
{
    // Checked before the lock: skip must be 0 or more and -1 is the lowest count allowed; a new
    // fault for the same call name replaces the old one outright.
    if (!call || code == GC_ERR_SUCCESS || skip < 0 || count < -1)
        return GC_ERR_INVALID_PARAMETER;
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.faults[call] = Fault{code, skip, count};
    return GC_ERR_SUCCESS;
}

SIMCAM_EXPORT int32_t simcam_set_latency(const char *call, uint32_t milliseconds)
{
    if (!call)
        return GC_ERR_INVALID_PARAMETER;
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    // Zero removes the call's latency rather than storing a zero delay.
    if (milliseconds)
        w.latencies[call] = milliseconds;
    else
        w.latencies.erase(call);
    return GC_ERR_SUCCESS;
}

SIMCAM_EXPORT int32_t simcam_clear_faults(void)
{
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.faults.clear();
    w.latencies.clear();
    // Only cameras already created are reset; wakeStream, when set, is called while the mutex is
    // still held.
    for (DeviceEntry &entry : w.devices) {
        if (Camera *c = entry.camera.get()) {
            c->skipIds = 0;
            c->incompleteFrames = 0;
            c->zeroHeightFrames = 0;
            c->misreportedFrames = 0;
            c->stallUntil = {};
            ++c->stallsEnded; // also the stall under way
            if (c->wakeStream)
                c->wakeStream();
        }
    }
    return GC_ERR_SUCCESS;
}

namespace {

// Runs f on the camera of an open or once-opened device.
template <class F>
int32_t withCamera(const char *deviceId, F f)
{
    // A missing camera is created from the entry's config and the world's transport-layer type, so
    // controls can be queued before the device is opened, and it stays in the entry; f runs under
    // the non-recursive world mutex and must not lock it again.
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    DeviceEntry *entry = entryOf(w, deviceId);
    if (!entry)
        return GC_ERR_INVALID_ID;
    if (!entry->camera)
        entry->camera = std::make_shared<Camera>(entry->config, w.tlType);
    return f(w, *entry, *entry->camera);
}

} // namespace

SIMCAM_EXPORT int32_t simcam_skip_frame_ids(const char *deviceId, uint32_t count)
{
    return withCamera(deviceId, [count](World &, DeviceEntry &, Camera &c) {
        // Counts add up across calls: two calls with 3 queue 6.
        c.skipIds += count;
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT int32_t simcam_deliver_incomplete(const char *deviceId, uint32_t count)
{
    return withCamera(deviceId, [count](World &, DeviceEntry &, Camera &c) {
        c.incompleteFrames += count;
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT int32_t simcam_deliver_zero_height(const char *deviceId, uint32_t count)
{
    return withCamera(deviceId, [count](World &, DeviceEntry &, Camera &c) {
        c.zeroHeightFrames += count;
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT int32_t simcam_misreport_buffers(const char *deviceId, uint32_t count,
                                               uint32_t factor, int32_t shift)
{
    return withCamera(deviceId, [=](World &, DeviceEntry &, Camera &c) {
        // Unlike the counters above, this replaces the count; a factor of 0 is stored as 1.
        c.misreportedFrames = count;
        c.misreportFactor = std::max<uint32_t>(factor, 1);
        c.misreportShift = shift;
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT int32_t simcam_stall_stream(const char *deviceId, uint32_t milliseconds)
{
    return withCamera(deviceId, [milliseconds](World &, DeviceEntry &, Camera &c) {
        // Measured from now, so 0 gives a deadline already reached.
        c.stallUntil = Clock::now() + std::chrono::milliseconds(milliseconds);
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT int32_t simcam_stream_stalling(const char *deviceId, int32_t *stalling)
{
    // Checked before any lookup, so a null pointer fails even for an unknown device.
    if (!stalling)
        return GC_ERR_INVALID_PARAMETER;
    return withCamera(deviceId, [stalling](World &, DeviceEntry &, Camera &c) {
        *stalling = c.stalling ? 1 : 0;
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT int32_t simcam_set_image_format(const char *deviceId, uint32_t width, uint32_t height,
                                              uint32_t pixelFormat)
{
    return withCamera(deviceId, [=](World &w, DeviceEntry &, Camera &c) {
        // frameSize 0 marks a format the cameras don't produce; offsets go to zero first so the
        // new window lies inside the sensor, since offset X 100 with width 640 would overrun a
        // 640-wide sensor.
        if (width < 16 || height < 4 || width > c.config.sensorWidth
            || height > c.config.sensorHeight || frameSize(width, height, pixelFormat) == 0)
            return GC_ERR_INVALID_VALUE;
        c.regs.setInteger("OffsetXReg", 0);
        c.regs.setInteger("OffsetYReg", 0);
        c.regs.setInteger("WidthReg", width);
        c.regs.setInteger("HeightReg", height);
        c.regs.setInteger("PixelFormatReg", pixelFormat);
        for (const char *name :
             {"Width", "Height", "OffsetX", "OffsetY", "PixelFormat", "PixelSize", "PayloadSize"})
            w.invalidateCamera(c.config.id, name);
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT int32_t simcam_fire_device_event(const char *deviceId, uint16_t eventId,
                                               const void *data, size_t size)
{
    // Payloads are limited to 512 bytes, and data may be null only when size is 0.
    if (size > 512 || (size && !data))
        return GC_ERR_INVALID_PARAMETER;
    return withCamera(deviceId, [=](World &w, DeviceEntry &entry, Camera &) {
        // Found through the handle of the open instance, so a closed device, or one with no
        // remote-device event registered, gives GC_ERR_NOT_AVAILABLE.
        auto dev =
            w.find<DeviceModule>(reinterpret_cast<void *>(entry.openDevice), Object::Kind::Device);
        if (!dev)
            return GC_ERR_NOT_AVAILABLE;
        auto it = dev->events.find(EVENT_REMOTE_DEVICE);
        if (it == dev->events.end())
            return GC_ERR_NOT_AVAILABLE;
        Event::Record record;
        record.data = eventRecord(eventId, 0,
                                  uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               Clock::now().time_since_epoch())
                                               .count()),
                                  data, size);
        it->second->push(std::move(record));
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT int32_t simcam_invalidate_feature(const char *deviceId, const char *feature)
{
    if (!feature || !*feature)
        return GC_ERR_INVALID_PARAMETER;
    return withCamera(deviceId, [=](World &w, DeviceEntry &entry, Camera &) {
        // Needs an open device, unlike the frame controls, though withCamera has already created
        // the camera.
        if (!entry.openDevice)
            return GC_ERR_NOT_AVAILABLE;
        w.invalidateCamera(entry.config.id, feature);
        return GC_ERR_SUCCESS;
    });
}

SIMCAM_EXPORT size_t simcam_journal(char *buffer, size_t size)
{
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    std::string text;
    for (const std::string &line : w.journal)
        text += line + "\n";
    if (buffer && size) {
        // Works like snprintf: copies at most size-1 bytes plus a terminator and returns the full
        // length plus one; lines "a" and "bc" give "a\nbc\n" and a return of 6, size 4 yields
        // "a\nb", and a null buffer or size 0 only measures.
        const size_t n = std::min(size - 1, text.size());
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return text.size() + 1;
}

SIMCAM_EXPORT void simcam_journal_clear(void)
{
    World &w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.journal.clear();
}
