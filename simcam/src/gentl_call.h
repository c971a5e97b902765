// The parts the exported GenTL entry points share: the call wrapper (latency and
// failure injected for the call's name, then the handle checks under the producer mutex,
// then the work; the thread's last error) and the look-ups several groups of entry points
// use. The entry points themselves are split by GenTL prefix: gentl_gc.cpp (library),
// gentl_tl.cpp (system), gentl_if.cpp (interface), gentl_dev.cpp (device),
// gentl_port.cpp (ports), gentl_event.cpp (events), gentl_ds.cpp (data stream).
#pragma once

#include "stream.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The entry points are defined against their declarations in namespace gentl (which
// give them C linkage), so one whose signature strays from the standard does not compile.
#define GC_API_EXPORT __attribute__((visibility("default")))

namespace simcam {

// The calling thread's last error, as GCGetLastError reports it. A failing wait loop
// writes the text without allocating.
inline thread_local gentl::GC_ERROR t_lastError = gentl::GC_ERR_SUCCESS;
inline thread_local char t_lastText[96] = "";

// The text of a GenTL error code.
const char *errorText(gentl::GC_ERROR code);

// Latency, injected failure and the thread's last error of one call. Made with the
// producer mutex held through `lock`; only a call that tests gave a latency or a failure
// looks itself up, releasing the mutex for that (and for the latency's sleep).
class Call
{
public:
    Call(const char *name, std::unique_lock<std::mutex> &lock) : m_name(name)
    {
        World &w = world();
        if (w.latencies.empty() && w.faults.empty())
            return;
        lock.unlock();
        w.delay(name);
        m_injected = w.injected(name);
        lock.lock();
    }
    gentl::GC_ERROR injected() const
    {
        return m_injected ? (*this)(m_injected) : gentl::GC_ERR_SUCCESS;
    }
    gentl::GC_ERROR operator()(gentl::GC_ERROR code) const
    {
        if (code != gentl::GC_ERR_SUCCESS) {
            t_lastError = code;
            std::snprintf(t_lastText, sizeof t_lastText, "%s: %s", m_name, errorText(code));
        }
        return code;
    }

private:
    const char *m_name;
    gentl::GC_ERROR m_injected = gentl::GC_ERR_SUCCESS;
};

// Opens an entry point: the producer mutex in `lock`, the call wrapper in `call`; returns
// the injected failure, or "not initialised" before GCInitLib.
#define ENTER(name)                                                                                \
    World &w = world();                                                                            \
    std::unique_lock<std::mutex> lock(w.mutex);                                                    \
    Call call(name, lock);                                                                         \
    if (GC_ERROR injected_ = call.injected())                                                      \
        return injected_;                                                                          \
    if (!w.initialised)                                                                            \
        return call(GC_ERR_NOT_INITIALIZED);

// Look-ups several groups of entry points share.

// The file name of a path.
std::string baseName(const std::string &path);
// The system's information, for GCGetInfo and TLGetInfo.
gentl::GC_ERROR tlInfo(int32_t cmd, gentl::INFO_DATATYPE *type, void *buffer, size_t *size);
// The configured interface with this id, or null.
const InterfaceConfig *interfaceConfig(World &w, const std::string &id);
// GenTL access status of a camera as the device lists show it.
int32_t accessStatus(World &w, const DeviceEntry &entry);
// A camera's information, for IFGetDeviceInfo and DevGetInfo.
gentl::GC_ERROR deviceInfo(World &w, const DeviceEntry &entry, int32_t cmd,
                           gentl::INFO_DATATYPE *type, void *buffer, size_t *size);
// The devices of an interface that are plugged in now, in configuration order.
std::vector<std::string> presentDevices(World &w, const std::string &interfaceId);
// Binds a module's selector register to a list of names: writing an index fills the
// selected fields through `fill`.
void setSelected(RegisterMap &regs, const std::string &selector,
                 const std::vector<std::string> &names, const std::function<void(size_t)> &fill);
// The interface module's device selector and the fields it selects, after a list update.
void refreshInterfaceSelector(InterfaceModule &iface, World &w);

// Releases the producer mutex, then closes the streams a close stopped.
inline void finishStreams(std::unique_lock<std::mutex> &lock,
                          std::vector<std::shared_ptr<Stream>> &stopped)
{
    lock.unlock();
    for (auto &stream : stopped)
        stream->close();
}

inline std::shared_ptr<Stream> findStream(World &w, void *h)
{
    return w.find<Stream>(h, Object::Kind::Stream);
}

} // namespace simcam
