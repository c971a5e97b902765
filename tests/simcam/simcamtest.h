#pragma once
// Test access to the simulated producers: their GenTL functions and control
// interface by dlopen, and ArvGc over a module's port.

#include "simcam_control.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

typedef struct _ArvGc ArvGc;

namespace SimcamTest {

// GenTL constants the tests use, from the GenTL standard.
enum : int32_t {
    Success = 0,
    ErrError = -1001,
    ErrNotInitialized = -1002,
    ErrNotImplemented = -1003,
    ErrResourceInUse = -1004,
    ErrAccessDenied = -1005,
    ErrInvalidHandle = -1006,
    ErrInvalidId = -1007,
    ErrNoData = -1008,
    ErrInvalidParameter = -1009,
    ErrIo = -1010,
    ErrTimeout = -1011,
    ErrAbort = -1012,
    ErrInvalidAddress = -1015,
    ErrBufferTooSmall = -1016,
    ErrInvalidIndex = -1017,
    ErrInvalidValue = -1019,
    ErrBusy = -1022,
};
enum : int32_t { TlInfoId = 0, TlInfoVendor = 1, TlInfoTlType = 4, TlInfoName = 5, TlInfoPathname = 6 };
enum : int32_t { InterfaceInfoId = 0, InterfaceInfoDisplayName = 1 };
enum : int32_t { AccessReadOnly = 2, AccessControl = 3 };
enum : int32_t {
    DeviceInfoId = 0,
    DeviceInfoVendor = 1,
    DeviceInfoModel = 2,
    DeviceInfoTlType = 3,
    DeviceInfoAccessStatus = 5,
    DeviceInfoSerial = 7,
    DeviceInfoVersion = 8
};
enum : int32_t { PortInfoModule = 4, PortInfoLittleEndian = 5, PortInfoBigEndian = 6, PortInfoAccessWrite = 8 };
enum : int32_t { UrlInfoUrl = 0, UrlInfoScheme = 9 };
enum : int32_t { EventNewBuffer = 1, EventFeatureInvalidate = 2, EventRemoteDevice = 4, EventModule = 5 };
enum : int32_t { EventDataId = 0, EventDataValue = 1, EventDataNumId = 2 };
enum : int32_t { StreamInfoNumDelivered = 1, StreamInfoNumQueued = 4, StreamInfoPayloadSize = 7, StreamInfoIsGrabbing = 8 };
enum : int32_t {
    BufferInfoBase = 0,
    BufferInfoUserPtr = 2,
    BufferInfoTimestamp = 3,
    BufferInfoIsIncomplete = 7,
    BufferInfoSizeFilled = 9,
    BufferInfoWidth = 10,
    BufferInfoHeight = 11,
    BufferInfoFrameId = 16,
    BufferInfoPixelFormat = 20
};
enum : int32_t { QueueInputToOutput = 0, QueueOutputDiscard = 1, QueueAllToInput = 2, QueueAllDiscard = 4 };
constexpr uint64_t Infinite = ~uint64_t(0);

#pragma pack(push, 1)
struct NewBufferData {
    void *buffer;
    void *user;
};
#pragma pack(pop)

using H = void *;

// One producer file, loaded for the life of the test process.
struct Producer {
    // A producer file by its path.
    explicit Producer(const QString &file);
    ~Producer();
    Producer(const Producer &) = delete;
    Producer &operator=(const Producer &) = delete;

    QString path;
    QString error;
    void *library = nullptr;

    int32_t (*GCGetInfo)(int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*GCGetLastError)(int32_t *, char *, size_t *) = nullptr;
    int32_t (*GCInitLib)() = nullptr;
    int32_t (*GCCloseLib)() = nullptr;
    int32_t (*GCReadPort)(H, uint64_t, void *, size_t *) = nullptr;
    int32_t (*GCWritePort)(H, uint64_t, const void *, size_t *) = nullptr;
    int32_t (*GCGetPortInfo)(H, int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*GCGetNumPortURLs)(H, uint32_t *) = nullptr;
    int32_t (*GCGetPortURLInfo)(H, uint32_t, int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*GCRegisterEvent)(H, int32_t, H *) = nullptr;
    int32_t (*GCUnregisterEvent)(H, int32_t) = nullptr;
    int32_t (*EventGetData)(H, void *, size_t *, uint64_t) = nullptr;
    int32_t (*EventGetDataInfo)(H, const void *, size_t, int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*EventFlush)(H) = nullptr;
    int32_t (*EventKill)(H) = nullptr;
    int32_t (*TLOpen)(H *) = nullptr;
    int32_t (*TLClose)(H) = nullptr;
    int32_t (*TLGetInfo)(H, int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*TLGetNumInterfaces)(H, uint32_t *) = nullptr;
    int32_t (*TLGetInterfaceID)(H, uint32_t, char *, size_t *) = nullptr;
    int32_t (*TLGetInterfaceInfo)(H, const char *, int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*TLOpenInterface)(H, const char *, H *) = nullptr;
    int32_t (*TLUpdateInterfaceList)(H, uint8_t *, uint64_t) = nullptr;
    int32_t (*IFClose)(H) = nullptr;
    int32_t (*IFGetNumDevices)(H, uint32_t *) = nullptr;
    int32_t (*IFGetDeviceID)(H, uint32_t, char *, size_t *) = nullptr;
    int32_t (*IFUpdateDeviceList)(H, uint8_t *, uint64_t) = nullptr;
    int32_t (*IFGetDeviceInfo)(H, const char *, int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*IFOpenDevice)(H, const char *, int32_t, H *) = nullptr;
    int32_t (*IFGetParentTL)(H, H *) = nullptr;
    int32_t (*DevGetPort)(H, H *) = nullptr;
    int32_t (*DevGetNumDataStreams)(H, uint32_t *) = nullptr;
    int32_t (*DevGetDataStreamID)(H, uint32_t, char *, size_t *) = nullptr;
    int32_t (*DevOpenDataStream)(H, const char *, H *) = nullptr;
    int32_t (*DevGetInfo)(H, int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*DevClose)(H) = nullptr;
    int32_t (*DevGetParentIF)(H, H *) = nullptr;
    int32_t (*DSAnnounceBuffer)(H, void *, size_t, void *, H *) = nullptr;
    int32_t (*DSAllocAndAnnounceBuffer)(H, size_t, void *, H *) = nullptr;
    int32_t (*DSFlushQueue)(H, int32_t) = nullptr;
    int32_t (*DSStartAcquisition)(H, int32_t, uint64_t) = nullptr;
    int32_t (*DSStopAcquisition)(H, int32_t) = nullptr;
    int32_t (*DSGetInfo)(H, int32_t, int32_t *, void *, size_t *) = nullptr;
    int32_t (*DSClose)(H) = nullptr;
    int32_t (*DSRevokeBuffer)(H, H, void **, void **) = nullptr;
    int32_t (*DSQueueBuffer)(H, H) = nullptr;
    int32_t (*DSGetBufferInfo)(H, H, int32_t, int32_t *, void *, size_t *) = nullptr;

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
    decltype(&simcam_stall_stream) stallStream = nullptr;
    decltype(&simcam_set_image_format) setImageFormat = nullptr;
    decltype(&simcam_fire_device_event) fireDeviceEvent = nullptr;
    decltype(&simcam_invalidate_feature) invalidateFeature = nullptr;
    decltype(&simcam_journal) journal = nullptr;
    decltype(&simcam_journal_clear) journalClear = nullptr;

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
    int32_t status = Success;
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

// ArvGc over the port (the caller unrefs it with g_object_unref).
ArvGc *genicam(Producer &p, H port);

} // namespace SimcamTest
