#pragma once
// The simulated producers of the build (zr_<type>_tl.cti) as tests reach them: their
// folder and files, copies beside a configuration of their own, and their control
// interface (simcam_control.h), found by dlopen of the producer file itself, which is the
// library instance a GenTL consumer of the same file gets.

#include "simcam_control.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace SimProducers {

// The producers' folder: LUMIVEX_CTI_DIR, else the build's own.
QByteArray folder();
// The producer file of a transport-layer type ("GEV", "U3V", "CL", in any case) in dir.
QByteArray path(const char *tlType, const QByteArray &dir = folder());
// Whether the producer of tlType is built.
bool built(const char *tlType = "GEV");

// Loads the producers in dir for the life of the process (a consumer unloads its own
// when it closes), so that a producer's state, and the code its threads run, outlive
// every consumer.
void keepLoaded(const QByteArray &dir = folder());

// The control interface of one producer file; a function is null where it is missing.
struct Control {
    Control() = default;
    // The functions of an open producer library.
    explicit Control(void *library);

    // The library opened and has every function.
    bool ok() const;
    // The journal of accesses since the last clear (simcam_journal), without its end zero.
    QByteArray journalText() const;

    void *library = nullptr;
    decltype(&simcam_reset) reset = nullptr;
    decltype(&simcam_add_device) addDevice = nullptr;
    decltype(&simcam_remove_device) removeDevice = nullptr;
    decltype(&simcam_set_access_status) setAccessStatus = nullptr;
    decltype(&simcam_set_reachable) setReachable = nullptr;
    decltype(&simcam_fail_call) failCall = nullptr;
    decltype(&simcam_set_latency) setLatency = nullptr;
    decltype(&simcam_clear_faults) clearFaults = nullptr;
    decltype(&simcam_skip_frame_ids) skipFrameIds = nullptr;
    decltype(&simcam_deliver_incomplete) deliverIncomplete = nullptr;
    decltype(&simcam_deliver_zero_height) deliverZeroHeight = nullptr;
    decltype(&simcam_misreport_buffers) misreportBuffers = nullptr;
    decltype(&simcam_stall_stream) stallStream = nullptr;
    decltype(&simcam_stream_stalling) streamStalling = nullptr;
    decltype(&simcam_set_image_format) setImageFormat = nullptr;
    decltype(&simcam_fire_device_event) fireDeviceEvent = nullptr;
    decltype(&simcam_invalidate_feature) invalidateFeature = nullptr;
    decltype(&simcam_journal) journal = nullptr;
    decltype(&simcam_journal_clear) journalClear = nullptr;
};

// The control interface of the producer of tlType in dir, which stays loaded.
Control control(const char *tlType, const QByteArray &dir = folder());

// Returns the three producers of the build to their configured cameras.
void resetAll();

// A copy of one producer in a temporary folder with a configuration file beside it, so
// that it has cameras of its own; the folder goes with the object.
class Copy
{
public:
    Copy(const char *tlType, const QByteArray &configuration);
    // The copy and its configuration were written.
    bool ok() const { return m_ok; }
    QByteArray dir() const;

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

} // namespace SimProducers
