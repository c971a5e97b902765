/*
 * Trelvik camera SDK: the C interface.
 *
 * The SDK finds GenTL producers (.cti files) on a search path, lists their systems,
 * interfaces and devices, opens cameras, streams images and gives access to the GenICam
 * features of every module (system, interface, device, remote device, data stream).
 *
 * Conventions
 * - Every function returns a ZR_RESULT (0 on success, a negative GenTL code otherwise)
 *   unless its declaration says otherwise, and may be called from any thread.
 * - Handles are opaque. A handle that is closed, stale (after ZrLibClose) or of the wrong
 *   kind gives ZR_ERR_INVALID_HANDLE; handles are never reused.
 * - Texts are zero-terminated UTF-8. A value, description or name longer than the caller's
 *   buffer is cut at a UTF-8 character boundary and still returned with success; ids (which
 *   would name another object when cut) fail with ZR_ERR_BUFFER_TOO_SMALL instead. An id
 *   that the producer says is longer than 1 MB is refused with ZR_ERR_INVALID_ID.
 * - Records are filled in place; callers zero-fill them first.
 * - Timeouts are in milliseconds. Callbacks run on SDK threads and receive the context
 *   given at registration.
 * - Paths are the file system's bytes (UTF-8 on Linux).
 */
#ifndef TRELVIK_TRELVIK_H
#define TRELVIK_TRELVIK_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define ZR_API
#else
#define ZR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- result codes ---- */

typedef int32_t ZR_RESULT;

enum {
    ZR_ERR_SUCCESS = 0,
    ZR_ERR_ERROR = -1001,
    ZR_ERR_NOT_INITIALIZED = -1002,
    ZR_ERR_NOT_IMPLEMENTED = -1003,
    ZR_ERR_RESOURCE_IN_USE = -1004,
    ZR_ERR_ACCESS_DENIED = -1005,
    ZR_ERR_INVALID_HANDLE = -1006,
    ZR_ERR_INVALID_ID = -1007,
    ZR_ERR_NO_DATA = -1008,
    ZR_ERR_INVALID_PARAMETER = -1009,
    ZR_ERR_IO = -1010,
    ZR_ERR_TIMEOUT = -1011,
    ZR_ERR_ABORT = -1012,
    ZR_ERR_INVALID_BUFFER = -1013,
    ZR_ERR_NOT_AVAILABLE = -1014,
    ZR_ERR_INVALID_ADDRESS = -1015,
    ZR_ERR_BUFFER_TOO_SMALL = -1016,
    ZR_ERR_INVALID_INDEX = -1017,
    ZR_ERR_PARSING_CHUNK_DATA = -1018,
    ZR_ERR_INVALID_VALUE = -1019,
    ZR_ERR_RESOURCE_EXHAUSTED = -1020,
    ZR_ERR_OUT_OF_MEMORY = -1021,
    ZR_ERR_BUSY = -1022,
    /* ZrLibInit only: the GenICam engine could not be set up. */
    ZR_ERR_GENICAM_LOAD = -2008,
    /* ZrLibInit only: a GenICam cache folder was named that exists but is not a
       writable folder. */
    ZR_ERR_GENICAM_CACHE = -2009,
    /* Camera file uploads only: the upload failed or was cancelled after the camera's file
       was opened for writing, and that file could not be deleted: a part of the upload may
       be left on the camera under its name. */
    ZR_ERR_FILE_PART_LEFT = -2010,
    /* Camera file uploads only: the upload failed after the camera's file was opened for
       writing (which empties an older file of that name), and that file was deleted: the
       camera holds no file of that name. */
    ZR_ERR_FILE_DELETED = -2011,
    /* Camera file uploads only: the file is larger than the camera's free space plus the
       older file of that name, and was refused before the camera's file was opened. */
    ZR_ERR_FILE_TOO_LARGE = -2012
};

/* --------------------------------------------------------------------- handles ---- */

typedef void *ZR_MODULE_HANDLE; /* any of system, interface, device, remote device, stream */
typedef void *ZR_SYSTEM_HANDLE;
typedef void *ZR_INTERFACE_HANDLE;
typedef void *ZR_DEVICE_HANDLE;
typedef void *ZR_REMOTE_DEVICE_HANDLE;
typedef void *ZR_STREAM_HANDLE;
typedef void *ZR_BUFFER_HANDLE;
typedef void *ZR_FEATURE_HANDLE;
typedef void *ZR_EVENT_HANDLE;

/* ------------------------------------------------------------------- constants ---- */

/* Access asked of ZrInterfaceDeviceOpen. */
enum { ZR_DEVICE_ACCESS_READONLY = 2, ZR_DEVICE_ACCESS_CONTROL = 3 };

/* ZR_DEVICE_INFO.accessStatus */
enum {
    ZR_DEVICE_STATUS_UNKNOWN = 0,
    ZR_DEVICE_STATUS_READWRITE = 1,
    ZR_DEVICE_STATUS_READONLY = 2,
    ZR_DEVICE_STATUS_NOACCESS = 3
};

/* ZR_FEATURE_INFO.interfaceType */
enum {
    ZR_FEATURE_INTEGER = 2,
    ZR_FEATURE_BOOLEAN = 3,
    ZR_FEATURE_COMMAND = 4,
    ZR_FEATURE_FLOAT = 5,
    ZR_FEATURE_STRING = 6,
    ZR_FEATURE_REGISTER = 7,
    ZR_FEATURE_CATEGORY = 8,
    ZR_FEATURE_ENUMERATION = 9
};

/* ZR_FEATURE_INFO.visibility; invisible features appear in no tree. */
enum {
    ZR_VISIBILITY_BEGINNER = 0,
    ZR_VISIBILITY_EXPERT = 1,
    ZR_VISIBILITY_GURU = 2,
    ZR_VISIBILITY_INVISIBLE = 3
};

/* ZR_FEATURE_INFO.representation */
enum {
    ZR_REPRESENTATION_LINEAR = 0,
    ZR_REPRESENTATION_LOGARITHMIC = 1,
    ZR_REPRESENTATION_BOOLEAN = 2,
    ZR_REPRESENTATION_PURE_NUMBER = 3,
    ZR_REPRESENTATION_HEX_NUMBER = 4,
    ZR_REPRESENTATION_IPV4_ADDRESS = 5,
    ZR_REPRESENTATION_MAC_ADDRESS = 6,
    ZR_REPRESENTATION_NONE = 7
};

/* ZR_FEATURE_INFO.notation */
enum { ZR_NOTATION_AUTOMATIC = 0, ZR_NOTATION_FIXED = 1, ZR_NOTATION_SCIENTIFIC = 2 };

/* Event types of ZrEventRegister. */
enum {
    ZR_EVENT_REMOTE_DEVICE = 4,
    ZR_EVENT_DEVICE_CONNECTION = 4000,
    ZR_EVENT_DS_ACQUISITION = 5000
};

/* ZrStreamFlushQueue operations. */
enum {
    ZR_FLUSH_INPUT_TO_OUTPUT = 0,
    ZR_FLUSH_OUTPUT_DISCARD = 1,
    ZR_FLUSH_ALL_TO_INPUT = 2,
    ZR_FLUSH_UNQUEUED_TO_INPUT = 3,
    ZR_FLUSH_ALL_DISCARD = 4
};

/* ZrUtilSaveImageToFile formats. */
enum { ZR_IMAGE_FORMAT_PNG = 0, ZR_IMAGE_FORMAT_BMP = 1, ZR_IMAGE_FORMAT_RAW = 2 };

/* Log level bits. */
enum {
    ZR_LOG_CRITICAL = 0x1,
    ZR_LOG_ERROR = 0x2,
    ZR_LOG_WARNING = 0x4,
    ZR_LOG_INFO = 0x8,
    ZR_LOG_CAMERA = 0x10,
    ZR_LOG_DEBUG = 0x20,
    ZR_LOG_RESERVED = 0x10000000
};

#define ZR_INFINITE_FRAMES 0xFFFFFFFFFFFFFFFFULL
#define ZR_TEXT_SIZE 512

/* --------------------------------------------------------------------- records ---- */

/* One producer (GenTL system). 4108 bytes. */
typedef struct _ZR_TL_INFO {
    char id[512];          /*    0 */
    char vendor[512];      /*  512 */
    char model[512];       /* 1024 */
    char version[512];     /* 1536 */
    char tlType[512];      /* 2048: "GEV", "U3V", "CL", "CLHS", "CXP", ... */
    char fileName[512];    /* 2560 */
    char path[512];        /* 3072: search-path folder as given, "/" and the file name */
    char displayName[512]; /* 3584 */
    uint8_t reserved[12];  /* 4096 */
} ZR_TL_INFO;

/* One interface. 3080 bytes. */
typedef struct _ZR_INTERFACE_INFO {
    uint8_t reserved0[8];    /*    0 */
    char id[512];            /*    8 */
    char displayName[512];   /*  520 */
    uint8_t reserved1[1024]; /* 1032 */
    char address[512];       /* 2056: the interface's IPv4 address text, if any */
    uint8_t reserved2[512];  /* 2568 */
} ZR_INTERFACE_INFO;

/* One device. 5656 bytes. */
typedef struct _ZR_DEVICE_INFO {
    uint8_t reserved0[8];   /*    0 */
    char id[512];           /*    8 */
    char vendor[512];       /*  520 */
    char model[512];        /* 1032 */
    uint8_t reserved1[512]; /* 1544 */
    char tlType[512];       /* 2056 */
    int32_t accessStatus;   /* 2568: ZR_DEVICE_STATUS_* */
    uint8_t reserved2[512]; /* 2572 */
    char serialNumber[512]; /* 3084 */
    char version[512];      /* 3596 */
    uint8_t reserved3[524]; /* 4108 */
    char ipAddress[512];    /* 4632: dotted IPv4 text (GigE Vision devices) */
    uint8_t reserved4[512]; /* 5144 */
} ZR_DEVICE_INFO;

/* One data stream. 1104 bytes. */
typedef struct _ZR_STREAM_INFO {
    char id[512];               /*    0 */
    uint64_t numDelivered;      /*  512 */
    uint64_t numUnderrun;       /*  520 */
    uint64_t numAnnounced;      /*  528 */
    uint64_t numQueued;         /*  536 */
    uint64_t numAwaitDelivery;  /*  544 */
    uint64_t payloadSize;       /*  552 */
    uint8_t isGrabbing;         /*  560 */
    uint8_t definesPayloadSize; /*  561 */
    uint8_t reserved0[6];       /*  562 */
    char tlType[512];           /*  568 */
    uint8_t reserved1[24];      /* 1080 */
} ZR_STREAM_INFO;

/* One image. 96 bytes; passed by value to the ZrUtil functions. */
typedef struct _ZR_BUFFER_INFO {
    void *imageData;       /*  0 */
    void *companionData;   /*  8: not filled by the SDK */
    uint64_t width;        /* 16 */
    uint64_t height;       /* 24 */
    uint64_t imageSize;    /* 32: bytes */
    uint64_t reserved0;    /* 40 */
    uint64_t pixelFormat;  /* 48: PFNC code */
    uint64_t imageId;      /* 56: the camera's frame counter */
    uint64_t timestamp;    /* 64 */
    uint8_t reserved1[24]; /* 72 */
} _ZR_BUFFER_INFO;
typedef _ZR_BUFFER_INFO ZR_BUFFER_INFO;

/* One GenICam feature. 2664 bytes. */
typedef struct _ZR_FEATURE_INFO {
    uint8_t interfaceType;   /*    0: ZR_FEATURE_* */
    char name[512];          /*    1 */
    char rootName[512];      /*  513: name of the root category of the feature's tree */
    char displayName[512];   /* 1025: the name when the node has none */
    char toolTip[512];       /* 1537 */
    uint8_t level;           /* 2049: depth below the root category */
    uint8_t visibility;      /* 2050: ZR_VISIBILITY_* */
    uint8_t available;       /* 2051 */
    uint8_t readable;        /* 2052 */
    uint8_t locked;          /* 2053: not writable now, for whatever reason */
    uint8_t reserved0[2];    /* 2054 */
    int64_t intMin;          /* 2056 */
    int64_t intMax;          /* 2064 */
    int64_t intInc;          /* 2072 */
    double floatMin;         /* 2080 */
    double floatMax;         /* 2088 */
    double floatInc;         /* 2096: 0 when the float has no increment */
    uint8_t representation;  /* 2104: ZR_REPRESENTATION_* */
    uint8_t notation;        /* 2105: ZR_NOTATION_* */
    uint8_t reserved1[6];    /* 2106 */
    int32_t precision;       /* 2112 */
    uint8_t reserved2[4];    /* 2116 */
    int32_t maxStringLength; /* 2120 */
    uint8_t reserved3[4];    /* 2124 */
    int32_t enumIndex;       /* 2128: position of the current entry in the entry list */
    uint8_t reserved4[20];   /* 2132 */
    char unit[512];          /* 2152 */
} ZR_FEATURE_INFO;

/* Remote-device event (type 4). 546 bytes, big-endian fields at unaligned offsets:
 *    0  8 bytes  reserved
 *    8  uint16   event id
 *   10  uint16   stream channel
 *   12  uint16   block id
 *   14  uint32   time stamp, high word
 *   18  uint32   time stamp, low word
 *   22  524 bytes event data */
typedef struct _ZR_EVENT_REMOTE_DEVICE_DATA {
    uint8_t data[546];
} ZR_EVENT_REMOTE_DEVICE_DATA;
#define ZR_EVENT_REMOTE_DEVICE_EVENT_ID_OFFSET 8
#define ZR_EVENT_REMOTE_DEVICE_CHANNEL_OFFSET 10
#define ZR_EVENT_REMOTE_DEVICE_BLOCK_ID_OFFSET 12
#define ZR_EVENT_REMOTE_DEVICE_TIMESTAMP_HIGH_OFFSET 14
#define ZR_EVENT_REMOTE_DEVICE_TIMESTAMP_LOW_OFFSET 18
#define ZR_EVENT_REMOTE_DEVICE_DATA_OFFSET 22

/* Data-stream acquisition event (type 5000). 32 bytes, host byte order. */
typedef struct _ZR_EVENT_DS_ACQUISITION_DATA {
    int32_t signalType;   /*  0 */
    uint32_t imageId;     /*  4 */
    uint64_t timestamp;   /*  8 */
    uint8_t reserved[16]; /* 16 */
} ZR_EVENT_DS_ACQUISITION_DATA;

/* Device connection event (type 4000). 260 bytes; state 0 or 3: the camera is lost. */
typedef struct _ZR_EVENT_DEVICE_CONNECTION_DATA {
    uint32_t state;        /* 0 */
    uint8_t reserved[256]; /* 4 */
} ZR_EVENT_DEVICE_CONNECTION_DATA;

/* ------------------------------------------------------------------- callbacks ---- */

/* A feature may have changed; featureName is the registered feature's name. */
typedef void (*ZR_FEATURE_INVALIDATE_CB2)(void *context, const char *featureName);

/* Progress of a device-file transfer; texts may be null. */
typedef void (*ZR_FILE_ACCESS_CB)(void *context, long long *remaining, const char *fileName,
                                  const char *operation);

/* Asked from the transferring thread before each block of a device-file transfer: non-zero
   ends the transfer, which then returns ZR_ERR_ABORT. */
typedef int (*ZR_FILE_CANCEL_CB)(void *context);

/* --------------------------------------------------------------------- library ---- */

/* producerPath: folders joined by ':'. The three GenICam folders may be null or empty. */
ZR_API ZR_RESULT ZrLibInit(const char *producerPath, const char *genicamRoot,
                           const char *genicamCache, const char *clProtocolDir);
ZR_API ZR_RESULT ZrLibClose(void);
ZR_API ZR_RESULT ZrLibSystemGetCount(uint32_t *count);
ZR_API ZR_RESULT ZrLibSystemGetInfo(uint32_t index, ZR_TL_INFO *info);
ZR_API ZR_RESULT ZrLibSystemOpen(uint32_t index, ZR_SYSTEM_HANDLE *system);
/* The producer files of the search path that ZrLibInit could not load (not a loadable
   library, a GenTL function missing, GCInitLib failing), in search-path order, until
   ZrLibClose. GetInfo fills fileName, path and displayName (the file name) of info and puts
   the cause into reason[reasonSize], cut when it does not fit. */
ZR_API ZR_RESULT ZrLibFailedProducerGetCount(uint32_t *count);
ZR_API ZR_RESULT ZrLibFailedProducerGetInfo(uint32_t index, ZR_TL_INFO *info, char *reason,
                                            uint64_t reasonSize);

/* ---------------------------------------------------------------------- system ---- */

ZR_API ZR_RESULT ZrSystemGetInfo(ZR_SYSTEM_HANDLE system, ZR_TL_INFO *info);
ZR_API ZR_RESULT ZrSystemClose(ZR_SYSTEM_HANDLE system);
ZR_API ZR_RESULT ZrSystemUpdateInterfaceList(ZR_SYSTEM_HANDLE system, bool *changed,
                                             uint64_t timeoutMs);
ZR_API ZR_RESULT ZrSystemGetNumInterfaces(ZR_SYSTEM_HANDLE system, uint32_t *count);
ZR_API ZR_RESULT ZrSystemGetInterfaceId(ZR_SYSTEM_HANDLE system, uint32_t index, char *id,
                                        uint64_t *size);
ZR_API ZR_RESULT ZrSystemInterfaceGetInfo(ZR_SYSTEM_HANDLE system, const char *interfaceId,
                                          ZR_INTERFACE_INFO *info);
ZR_API ZR_RESULT ZrSystemInterfaceOpen(ZR_SYSTEM_HANDLE system, const char *interfaceId,
                                       ZR_INTERFACE_HANDLE *interfaceHandle);

/* ------------------------------------------------------------------- interface ---- */

ZR_API ZR_RESULT ZrInterfaceUpdateDeviceList(ZR_INTERFACE_HANDLE interfaceHandle, bool *changed,
                                             uint64_t timeoutMs);
ZR_API ZR_RESULT ZrInterfaceGetNumDevices(ZR_INTERFACE_HANDLE interfaceHandle, uint32_t *count);
ZR_API ZR_RESULT ZrInterfaceGetDeviceId(ZR_INTERFACE_HANDLE interfaceHandle, uint32_t index,
                                        char *id, uint64_t *size);
ZR_API ZR_RESULT ZrInterfaceDeviceGetInfo(ZR_INTERFACE_HANDLE interfaceHandle, const char *deviceId,
                                          ZR_DEVICE_INFO *info);
/* access: ZR_DEVICE_ACCESS_READONLY or ZR_DEVICE_ACCESS_CONTROL. Gives the device
   (local module) and the remote device (the camera) together. */
ZR_API ZR_RESULT ZrInterfaceDeviceOpen(ZR_INTERFACE_HANDLE interfaceHandle, const char *deviceId,
                                       int32_t access, ZR_DEVICE_HANDLE *device,
                                       ZR_REMOTE_DEVICE_HANDLE *remoteDevice);

/* ---------------------------------------------------------------------- device ---- */

ZR_API ZR_RESULT ZrDeviceGetInfo(ZR_DEVICE_HANDLE device, ZR_DEVICE_INFO *info);
/* Closes the device and its remote device. */
ZR_API ZR_RESULT ZrDeviceClose(ZR_DEVICE_HANDLE device);
ZR_API ZR_RESULT ZrDeviceGetStreamId(ZR_DEVICE_HANDLE device, uint32_t index, char *id,
                                     uint64_t *size);
ZR_API ZR_RESULT ZrDeviceStreamOpen(ZR_DEVICE_HANDLE device, const char *streamId,
                                    ZR_STREAM_HANDLE *stream);
ZR_API ZR_RESULT ZrDeviceSaveSettings(ZR_DEVICE_HANDLE device, const char *path);
ZR_API ZR_RESULT ZrDeviceLoadSettings(ZR_DEVICE_HANDLE device, const char *path);
/* Memory of a module's port. The device and the remote device handle both reach the
   camera; system, interface and stream handles reach their own module. */
ZR_API ZR_RESULT ZrDeviceRead(ZR_MODULE_HANDLE module, uint32_t address, void *buffer,
                              unsigned long *length);
ZR_API ZR_RESULT ZrDeviceWrite(ZR_MODULE_HANDLE module, uint32_t address, const void *buffer,
                               unsigned long *length);
/* Device files through the camera's file-access features. */
ZR_API ZR_RESULT ZrDeviceLoadFile(ZR_MODULE_HANDLE module, const char *cameraFileName,
                                  const char *localPath, const char *selector, long long *progress);
ZR_API ZR_RESULT ZrDeviceSaveFile(ZR_MODULE_HANDLE module, const char *localPath,
                                  const char *cameraFileName, const char *selector,
                                  long long *progress);
/* The same, ended after the block in transfer once cancel (when not null) answers non-zero.
   An upload that fails before the camera's file is opened for writing answers the
   failure's own code, and the camera's files are as they were; where the camera tells its
   free space (FilesystemFreeSize), a file larger than that plus the older file of that
   name is refused so, with ZR_ERR_FILE_TOO_LARGE. Opening the camera's file for writing
   empties an older file of that name: an upload cancelled or failed after that deletes the
   camera's file, so that no part of it is left as if it were whole, and answers
   ZR_ERR_ABORT (cancelled) or ZR_ERR_FILE_DELETED, or ZR_ERR_FILE_PART_LEFT where that
   delete fails. A cancelled download leaves the local path as it was. */
ZR_API ZR_RESULT ZrDeviceLoadFileCancellable(ZR_MODULE_HANDLE module, const char *cameraFileName,
                                             const char *localPath, const char *selector,
                                             long long *progress, ZR_FILE_CANCEL_CB cancel,
                                             void *cancelContext);
ZR_API ZR_RESULT ZrDeviceSaveFileCancellable(ZR_MODULE_HANDLE module, const char *localPath,
                                             const char *cameraFileName, const char *selector,
                                             long long *progress, ZR_FILE_CANCEL_CB cancel,
                                             void *cancelContext);
ZR_API ZR_RESULT ZrDeviceDeleteFile(ZR_MODULE_HANDLE module, const char *cameraFileName,
                                    const char *selector);
ZR_API ZR_RESULT ZrDeviceRegisterFileAccessCB(ZR_MODULE_HANDLE module, void *context,
                                              ZR_FILE_ACCESS_CB callback);
ZR_API ZR_RESULT ZrDeviceUnRegisterFileAccessCB(ZR_MODULE_HANDLE module);

/* ---------------------------------------------------------------------- stream ---- */

ZR_API ZR_RESULT ZrStreamGetInfo(ZR_STREAM_HANDLE stream, ZR_STREAM_INFO *info);
ZR_API ZR_RESULT ZrStreamClose(ZR_STREAM_HANDLE stream);
ZR_API ZR_RESULT ZrStreamAllocAndAnnounceBuffer(ZR_STREAM_HANDLE stream, uint32_t size,
                                                void *userPointer, ZR_BUFFER_HANDLE *buffer);
/* Announces memory of the caller's (size bytes at memory), which stays the caller's. */
ZR_API ZR_RESULT ZrStreamAnnounceBuffer(ZR_STREAM_HANDLE stream, void *memory, uint32_t size,
                                        void *userPointer, ZR_BUFFER_HANDLE *buffer);
ZR_API ZR_RESULT ZrStreamRevokeBuffer(ZR_STREAM_HANDLE stream, ZR_BUFFER_HANDLE buffer,
                                      void **memory, void **userPointer);
ZR_API ZR_RESULT ZrStreamQueueBuffer(ZR_STREAM_HANDLE stream, ZR_BUFFER_HANDLE buffer);
ZR_API ZR_RESULT ZrStreamFlushQueue(ZR_STREAM_HANDLE stream, int32_t operation);
ZR_API ZR_RESULT ZrStreamAcquisitionStart(ZR_STREAM_HANDLE stream, int32_t flags,
                                          uint64_t frameCount);
ZR_API ZR_RESULT ZrStreamAcquisitionStop(ZR_STREAM_HANDLE stream, int32_t flags);
ZR_API ZR_RESULT ZrStreamWaitForNewBuffer(ZR_STREAM_HANDLE stream, void **userPointer,
                                          ZR_BUFFER_HANDLE *buffer, uint32_t timeoutMs);
ZR_API ZR_RESULT ZrStreamBufferGetInfo(ZR_STREAM_HANDLE stream, ZR_BUFFER_HANDLE buffer,
                                       _ZR_BUFFER_INFO *info);
/* Frames the producer delivered since the last acquisition start that the SDK took back
   instead of handing them out (incomplete, without width or height, or not fitting their
   buffer): lost to the caller, whether or not a later frame shows their gap. */
ZR_API ZR_RESULT ZrStreamGetDroppedFrameCount(ZR_STREAM_HANDLE stream, uint64_t *count);

/* -------------------------------------------------------------------- features ---- */

/* Pre-order walk of the category trees: index 0 is the root category; ZR_ERR_NO_DATA past
   the end. */
ZR_API ZR_RESULT ZrFeatureGetByIndex(ZR_MODULE_HANDLE module, uint32_t index,
                                     ZR_FEATURE_HANDLE *feature);
ZR_API ZR_RESULT ZrFeatureGetByName(ZR_MODULE_HANDLE module, const char *name,
                                    ZR_FEATURE_HANDLE *feature);
ZR_API ZR_RESULT ZrFeatureGetInfo(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                  ZR_FEATURE_INFO *info);
ZR_API ZR_RESULT ZrFeatureGetDescription(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                         char *buffer, uint32_t size);
/* Implemented and available entries in document order; ZR_ERR_NO_DATA past the end.
   value may be null. */
ZR_API ZR_RESULT ZrFeatureEnumSubFeatures(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                          uint32_t index, char *name, uint32_t size,
                                          long long *value);
ZR_API ZR_RESULT ZrFeatureGetValueInt64(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                        long long *value, bool verify, bool ignoreCache);
ZR_API ZR_RESULT ZrFeatureGetValueBool(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       bool *value, bool verify, bool ignoreCache);
ZR_API ZR_RESULT ZrFeatureGetValueFloat(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                        double *value, bool verify, bool ignoreCache);
ZR_API ZR_RESULT ZrFeatureGetValueString(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                         char *buffer, uint32_t size, bool verify,
                                         bool ignoreCache);
/* The current entry's name. */
ZR_API ZR_RESULT ZrFeatureGetValueEnum(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       char *buffer, uint32_t size, bool verify, bool ignoreCache);
/* The current entry's integer value. */
ZR_API ZR_RESULT ZrFeatureGetValueInt64Enum(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                            long long *value, bool verify, bool ignoreCache);
ZR_API ZR_RESULT ZrFeatureSetValueInt64(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                        long long value, bool verify);
ZR_API ZR_RESULT ZrFeatureSetValueBool(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       bool value, bool verify);
ZR_API ZR_RESULT ZrFeatureSetValueFloat(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                        double value, bool verify);
ZR_API ZR_RESULT ZrFeatureSetValueString(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                         const char *value, bool verify);
/* Selects the entry by its name. */
ZR_API ZR_RESULT ZrFeatureSetValueEnum(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       const char *entryName, bool verify);
/* Selects the entry by its integer value. */
ZR_API ZR_RESULT ZrFeatureSetValueInt64Enum(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                            long long value, bool verify);
/* Returns when the command is done or timeoutMs has passed (ZR_ERR_TIMEOUT). flags: 0. */
ZR_API ZR_RESULT ZrFeatureCommandExecute(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                         uint32_t timeoutMs, uint32_t flags);
/* The callback runs on an SDK thread whenever the feature may have changed. */
ZR_API ZR_RESULT ZrFeatureRegisterInvalidateCB2(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                                void *context, ZR_FEATURE_INVALIDATE_CB2 callback);
/* Removes the feature's most recent registration on this module handle; no callback of it
   runs after this returns. */
ZR_API ZR_RESULT ZrFeatureUnRegisterInvalidateCB(ZR_MODULE_HANDLE module,
                                                 ZR_FEATURE_HANDLE feature);
/* Removes the feature's most recent registration with this context on this module handle,
   so that owners sharing one module handle each remove only their own. */
ZR_API ZR_RESULT ZrFeatureUnRegisterInvalidateCB2(ZR_MODULE_HANDLE module,
                                                  ZR_FEATURE_HANDLE feature, void *context);
/* Re-reads the module's node map; feature handles that still name a node stay valid. */
ZR_API ZR_RESULT ZrFeatureListRefresh(ZR_MODULE_HANDLE module);

/* -------------------------------------------------------------------- register ---- */

/* Writes *length bytes into a register feature at a byte offset. */
ZR_API ZR_RESULT ZrRegisterDeviceWrite(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       const unsigned char *data, unsigned long *length,
                                       bool verify, unsigned long offset);

/* ---------------------------------------------------------------------- events ---- */

ZR_API ZR_RESULT ZrEventRegister(ZR_MODULE_HANDLE module, int32_t eventType,
                                 ZR_EVENT_HANDLE *event);
ZR_API ZR_RESULT ZrEventUnRegister(ZR_MODULE_HANDLE module, int32_t eventType);
/* Waits with the SDK's own timeout; copies one event record (at most *size bytes). */
ZR_API ZR_RESULT ZrEventWait(ZR_MODULE_HANDLE module, ZR_EVENT_HANDLE event, void *buffer,
                             uint32_t *size);
ZR_API ZR_RESULT ZrEventFlush(ZR_MODULE_HANDLE module, ZR_EVENT_HANDLE event);
/* Ends a pending ZrEventWait with ZR_ERR_ABORT. */
ZR_API ZR_RESULT ZrEventKill(ZR_MODULE_HANDLE module, ZR_EVENT_HANDLE event);

/* ------------------------------------------------------------------- utilities ---- */

ZR_API ZR_RESULT ZrUtilSaveImageToFile(_ZR_BUFFER_INFO image, const char *path, int32_t format);
/* Bayer or colour image to 4 bytes a pixel: blue, green, red, unused. */
ZR_API ZR_RESULT ZrUtilBufferBayerToRGB32(void *destination, uint32_t destinationSize,
                                          _ZR_BUFFER_INFO source);
/* 10, 12 or 16-bit values in 16-bit words to 8 bits. */
ZR_API ZR_RESULT ZrUtilBuffer16BitTo8Bit(void *destination, uint32_t destinationSize,
                                         _ZR_BUFFER_INFO source);
/* Packed 12-bit to 8 bits. */
ZR_API ZR_RESULT ZrUtilBuffer12BitTo8Bit(void *destination, uint32_t destinationSize,
                                         _ZR_BUFFER_INFO source);
/* Packed 12-bit to 16-bit words, most significant bits aligned (4095 becomes 0xFFF0). */
ZR_API ZR_RESULT ZrUtilBuffer12BitTo16Bit(void *destination, uint32_t destinationSize,
                                          _ZR_BUFFER_INFO source);

/* --------------------------------------------------------------------- logging ---- */

/* The logger lives from the first ZrLog or ZrLibInit call to the end of the process (or
 * until the library is unloaded), keeping its level mask and outputs across ZrLibClose.
 * ZrLibClose and the end of the process write every line logged before them. */
ZR_API void ZrLogTraceA(const char *module, unsigned long level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
ZR_API ZR_RESULT ZrLogSetGlobalDebugLevel(uint32_t levelMask);
/* A null or empty path logs to "zrlog.txt" in the working folder. */
ZR_API ZR_RESULT ZrLogEnableFileLogging(bool enable, const char *path);
/* The system-log output. */
ZR_API ZR_RESULT ZrLogEnableWindbg(bool enable);

/* ------------------------------------------------------------- layout checks ---- */

#ifdef __cplusplus
#define ZR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

ZR_STATIC_ASSERT(sizeof(ZR_TL_INFO) == 4108, "ZR_TL_INFO size");
ZR_STATIC_ASSERT(offsetof(ZR_TL_INFO, vendor) == 512, "ZR_TL_INFO.vendor");
ZR_STATIC_ASSERT(offsetof(ZR_TL_INFO, model) == 1024, "ZR_TL_INFO.model");
ZR_STATIC_ASSERT(offsetof(ZR_TL_INFO, version) == 1536, "ZR_TL_INFO.version");
ZR_STATIC_ASSERT(offsetof(ZR_TL_INFO, tlType) == 2048, "ZR_TL_INFO.tlType");
ZR_STATIC_ASSERT(offsetof(ZR_TL_INFO, fileName) == 2560, "ZR_TL_INFO.fileName");
ZR_STATIC_ASSERT(offsetof(ZR_TL_INFO, path) == 3072, "ZR_TL_INFO.path");
ZR_STATIC_ASSERT(offsetof(ZR_TL_INFO, displayName) == 3584, "ZR_TL_INFO.displayName");

ZR_STATIC_ASSERT(sizeof(ZR_INTERFACE_INFO) == 3080, "ZR_INTERFACE_INFO size");
ZR_STATIC_ASSERT(offsetof(ZR_INTERFACE_INFO, id) == 8, "ZR_INTERFACE_INFO.id");
ZR_STATIC_ASSERT(offsetof(ZR_INTERFACE_INFO, displayName) == 520, "ZR_INTERFACE_INFO.displayName");
ZR_STATIC_ASSERT(offsetof(ZR_INTERFACE_INFO, address) == 2056, "ZR_INTERFACE_INFO.address");

ZR_STATIC_ASSERT(sizeof(ZR_DEVICE_INFO) == 5656, "ZR_DEVICE_INFO size");
ZR_STATIC_ASSERT(offsetof(ZR_DEVICE_INFO, id) == 8, "ZR_DEVICE_INFO.id");
ZR_STATIC_ASSERT(offsetof(ZR_DEVICE_INFO, vendor) == 520, "ZR_DEVICE_INFO.vendor");
ZR_STATIC_ASSERT(offsetof(ZR_DEVICE_INFO, model) == 1032, "ZR_DEVICE_INFO.model");
ZR_STATIC_ASSERT(offsetof(ZR_DEVICE_INFO, tlType) == 2056, "ZR_DEVICE_INFO.tlType");
ZR_STATIC_ASSERT(offsetof(ZR_DEVICE_INFO, accessStatus) == 2568, "ZR_DEVICE_INFO.accessStatus");
ZR_STATIC_ASSERT(offsetof(ZR_DEVICE_INFO, serialNumber) == 3084, "ZR_DEVICE_INFO.serialNumber");
ZR_STATIC_ASSERT(offsetof(ZR_DEVICE_INFO, version) == 3596, "ZR_DEVICE_INFO.version");
ZR_STATIC_ASSERT(offsetof(ZR_DEVICE_INFO, ipAddress) == 4632, "ZR_DEVICE_INFO.ipAddress");

ZR_STATIC_ASSERT(sizeof(ZR_STREAM_INFO) == 1104, "ZR_STREAM_INFO size");
ZR_STATIC_ASSERT(offsetof(ZR_STREAM_INFO, payloadSize) == 552, "ZR_STREAM_INFO.payloadSize");
ZR_STATIC_ASSERT(offsetof(ZR_STREAM_INFO, definesPayloadSize) == 561,
                 "ZR_STREAM_INFO.definesPayloadSize");
ZR_STATIC_ASSERT(offsetof(ZR_STREAM_INFO, tlType) == 568, "ZR_STREAM_INFO.tlType");

ZR_STATIC_ASSERT(sizeof(_ZR_BUFFER_INFO) == 96, "_ZR_BUFFER_INFO size");
ZR_STATIC_ASSERT(offsetof(_ZR_BUFFER_INFO, companionData) == 8, "_ZR_BUFFER_INFO.companionData");
ZR_STATIC_ASSERT(offsetof(_ZR_BUFFER_INFO, width) == 16, "_ZR_BUFFER_INFO.width");
ZR_STATIC_ASSERT(offsetof(_ZR_BUFFER_INFO, height) == 24, "_ZR_BUFFER_INFO.height");
ZR_STATIC_ASSERT(offsetof(_ZR_BUFFER_INFO, imageSize) == 32, "_ZR_BUFFER_INFO.imageSize");
ZR_STATIC_ASSERT(offsetof(_ZR_BUFFER_INFO, pixelFormat) == 48, "_ZR_BUFFER_INFO.pixelFormat");
ZR_STATIC_ASSERT(offsetof(_ZR_BUFFER_INFO, imageId) == 56, "_ZR_BUFFER_INFO.imageId");
ZR_STATIC_ASSERT(offsetof(_ZR_BUFFER_INFO, timestamp) == 64, "_ZR_BUFFER_INFO.timestamp");

ZR_STATIC_ASSERT(sizeof(ZR_FEATURE_INFO) == 2664, "ZR_FEATURE_INFO size");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, name) == 1, "ZR_FEATURE_INFO.name");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, rootName) == 513, "ZR_FEATURE_INFO.rootName");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, displayName) == 1025, "ZR_FEATURE_INFO.displayName");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, toolTip) == 1537, "ZR_FEATURE_INFO.toolTip");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, level) == 2049, "ZR_FEATURE_INFO.level");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, visibility) == 2050, "ZR_FEATURE_INFO.visibility");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, available) == 2051, "ZR_FEATURE_INFO.available");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, readable) == 2052, "ZR_FEATURE_INFO.readable");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, locked) == 2053, "ZR_FEATURE_INFO.locked");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, intMin) == 2056, "ZR_FEATURE_INFO.intMin");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, intMax) == 2064, "ZR_FEATURE_INFO.intMax");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, intInc) == 2072, "ZR_FEATURE_INFO.intInc");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, floatMin) == 2080, "ZR_FEATURE_INFO.floatMin");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, floatMax) == 2088, "ZR_FEATURE_INFO.floatMax");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, floatInc) == 2096, "ZR_FEATURE_INFO.floatInc");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, representation) == 2104,
                 "ZR_FEATURE_INFO.representation");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, notation) == 2105, "ZR_FEATURE_INFO.notation");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, precision) == 2112, "ZR_FEATURE_INFO.precision");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, maxStringLength) == 2120,
                 "ZR_FEATURE_INFO.maxStringLength");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, enumIndex) == 2128, "ZR_FEATURE_INFO.enumIndex");
ZR_STATIC_ASSERT(offsetof(ZR_FEATURE_INFO, unit) == 2152, "ZR_FEATURE_INFO.unit");

ZR_STATIC_ASSERT(sizeof(ZR_EVENT_REMOTE_DEVICE_DATA) == 546, "ZR_EVENT_REMOTE_DEVICE_DATA size");
ZR_STATIC_ASSERT(sizeof(ZR_EVENT_DS_ACQUISITION_DATA) == 32, "ZR_EVENT_DS_ACQUISITION_DATA size");
ZR_STATIC_ASSERT(offsetof(ZR_EVENT_DS_ACQUISITION_DATA, imageId) == 4,
                 "ZR_EVENT_DS_ACQUISITION_DATA.imageId");
ZR_STATIC_ASSERT(offsetof(ZR_EVENT_DS_ACQUISITION_DATA, timestamp) == 8,
                 "ZR_EVENT_DS_ACQUISITION_DATA.timestamp");
ZR_STATIC_ASSERT(sizeof(ZR_EVENT_DEVICE_CONNECTION_DATA) == 260,
                 "ZR_EVENT_DEVICE_CONNECTION_DATA size");

#undef ZR_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* TRELVIK_TRELVIK_H */
