/* Control interface of the simulated GenTL producers (zr_*_tl.cti).
 *
 * Tests reach these functions by dlopen of the producer file itself: each .cti
 * has its own cameras and its own faults. All functions are thread-safe, work
 * before GCInitLib and keep their effect across GCCloseLib; simcam_reset()
 * returns the producer to the cameras of its configuration file.
 * Results: 0 on success, a GenTL error code (negative) otherwise. */
#ifndef SIMCAM_CONTROL_H
#define SIMCAM_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event records of EVENT_REMOTE_DEVICE and EVENT_MODULE (device module), as
 * EventGetData copies them: an 8-byte GVCP event header, then big-endian event
 * id (offset 8), stream channel (10), block id (12), time stamp high and low 32
 * bits (14, 18), then up to 512 data bytes (EVENT_DATA_VALUE).
 * EventGetDataInfo also gives EVENT_DATA_NUMID and EVENT_DATA_ID. */
#define SIMCAM_EVENT_HEADER_SIZE 22
/* Identifier of the device-lost module event (EVENT_MODULE on the device
 * module); its EVENT_DATA_ID is the text "DeviceLost". */
#define SIMCAM_EVENT_DEVICE_LOST 0x0001
/* Identifier of the exposure-end remote-device event sent for each frame (the
 * standard ExposureEnd event id). */
#define SIMCAM_EVENT_EXPOSURE_END 0x9008

/* Back to the configured cameras: removes added cameras, brings removed ones
 * back, clears faults, latencies and the journal. A camera open at that moment is
 * lost (device-lost event); its handles stay valid until closed. */
int32_t simcam_reset(void);

/* Hot plug: a new camera on an interface, listed after the next device-list
 * update of that interface. */
int32_t simcam_add_device(const char *interface_id, const char *device_id, const char *model,
                          const char *serial_number);
/* Unplug: the camera leaves the device lists; an open device gets the
 * device-lost module event and its port calls fail with GC_ERR_IO. */
int32_t simcam_remove_device(const char *device_id);
/* GenTL access status reported for the camera while it is not open here:
 * 1 read/write, 2 read-only (only read-only opens succeed), 3 no access,
 * 4 busy (opens fail). */
int32_t simcam_set_access_status(const char *device_id, int32_t status);
/* An unreachable camera stays listed, but every port access answers
 * GC_ERR_TIMEOUT at once and opening it fails. */
int32_t simcam_set_reachable(const char *device_id, int32_t reachable);

/* Makes a named call fail with code: the calls are counted from now; after
 * skip successful calls, count calls fail (count -1: every later call). Names are
 * GenTL function names ("IFOpenDevice", "GCReadPort", "DSAllocAndAnnounceBuffer",
 * ...), "DSGetInfo <command>" (a blank and the decimal STREAM_INFO command: only
 * that query fails) or camera file operations ("FileOpen", "FileClose",
 * "FileRead", "FileWrite", "FileDelete"), which end with FileOperationStatus
 * Failure. */
int32_t simcam_fail_call(const char *call, int32_t code, int32_t skip, int32_t count);
/* Every later call of that name waits this long first (0 removes the latency).
 * "FrameEnd": a camera's acquisition thread waits this long after it delivered a
 * frame, before it ends the frame (a SingleFrame acquisition stops, the exposure-end
 * event goes out). */
int32_t simcam_set_latency(const char *call, uint32_t milliseconds);
/* Removes every injected failure and latency, and what the stream knobs below
 * still hold for the frames to come; a stall under way ends. */
int32_t simcam_clear_faults(void);

/* Stream knobs of one camera, used by its acquisition thread. */
/* The next frame's id jumps by count: count frames are lost on the wire. */
int32_t simcam_skip_frame_ids(const char *device_id, uint32_t count);
/* The next count frames arrive incomplete (BUFFER_INFO_IS_INCOMPLETE). */
int32_t simcam_deliver_incomplete(const char *device_id, uint32_t count);
/* The next count frames arrive whole but their buffer information gives a height of
 * 0, as from a camera that writes 0 in its image trailer. */
int32_t simcam_deliver_zero_height(const char *device_id, uint32_t count);
/* The next count frames arrive whole, but their buffer information misstates the
 * buffer, as a faulty producer's might: its size, the filled and data sizes and the
 * image height read factor times what they are (0 and 1: as they are), and its base
 * address reads shift bytes past the real one. */
int32_t simcam_misreport_buffers(const char *device_id, uint32_t count, uint32_t factor,
                                 int32_t shift);
/* No frame is produced for this long. */
int32_t simcam_stall_stream(const char *device_id, uint32_t milliseconds);
/* *stalling: 1 while a begun frame of the camera waits out a stall, else 0. */
int32_t simcam_stream_stalling(const char *device_id, int32_t *stalling);
/* Changes the image size and pixel format as the camera itself would, between
 * two frames and regardless of TLParamsLocked (offsets go to 0). */
int32_t simcam_set_image_format(const char *device_id, uint32_t width, uint32_t height,
                                uint32_t pixel_format);
/* Sends a remote-device event (EVENT_REMOTE_DEVICE) with up to 512 data bytes. */
int32_t simcam_fire_device_event(const char *device_id, uint16_t event_id, const void *data,
                                 size_t size);

/* Reports a camera-side change of a feature: an EVENT_FEATURE_INVALIDATE record
 * (the feature's name; EventGetDataInfo EVENT_DATA_ID gives it) on the open
 * camera's remote port. The producer sends these itself for DeviceTemperature
 * every second, and for the image format after simcam_set_image_format. */
int32_t simcam_invalidate_feature(const char *device_id, const char *feature);

/* The journal of accesses: one line a port access or GenTL call on a camera,
 * "<call> <device id> <register name> <address in hex> <size> [<value>]", where
 * the value is the integer in the port's byte order for accesses of 8 bytes or
 * fewer. Copies up to size bytes, zero-terminated, and returns the size the
 * whole text needs including the terminating zero. */
size_t simcam_journal(char *buffer, size_t size);
void simcam_journal_clear(void);

#ifdef __cplusplus
}
#endif

#endif
