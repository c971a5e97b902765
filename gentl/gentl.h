// The GenTL producer C interface as the GenTL standard defines it: types, constants,
// records, the entry points' prototypes and their pointer types. Shared by the consumer
// (sdk/) and the simulated producers (simcam/); a producer's definitions are compiled
// against these prototypes, so a signature that strays from them does not compile.
#pragma once

#include <cstddef>
#include <cstdint>

// The calling convention of every entry point: stdcall on 32-bit x86, the platform's
// default elsewhere. Consumers and producers must agree on it, or a call's return
// leaves the stack unbalanced.
#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define GC_CALLTYPE __stdcall
#else
// Attribute form for GCC and Clang on 32-bit x86; it gives the same convention as MSVC's keyword,
// so a producer and a consumer built with different compilers still agree.
#define GC_CALLTYPE __attribute__((stdcall))
#endif
#else
#define GC_CALLTYPE
#endif

namespace gentl {

using GC_ERROR = int32_t;
// One byte, 0 false, anything else true.
using bool8_t = uint8_t;

using TL_HANDLE = void *;
using IF_HANDLE = void *;
using DEV_HANDLE = void *;
using DS_HANDLE = void *;
using PORT_HANDLE = void *;
using BUFFER_HANDLE = void *;
using EVENTSRC_HANDLE = void *;
using EVENT_HANDLE = void *;

// Every bit set, the largest uint64_t; timeouts and DSStartAcquisition's count are uint64_t, so
// this value lies above any finite wait or count and is what a caller passes for no limit.
constexpr uint64_t GENTL_INFINITE = 0xFFFFFFFFFFFFFFFFULL;

// Success is zero and each standard error is a distinct negative number from -1001 to -1022, so a
// result is tested against GC_ERR_SUCCESS alone; the numbers cross the binary interface, so
// producer and consumer must agree on every value.
enum : GC_ERROR {
    GC_ERR_SUCCESS = 0,
    GC_ERR_ERROR = -1001,
    GC_ERR_NOT_INITIALIZED = -1002,
    GC_ERR_NOT_IMPLEMENTED = -1003,
    GC_ERR_RESOURCE_IN_USE = -1004,
    GC_ERR_ACCESS_DENIED = -1005,
    GC_ERR_INVALID_HANDLE = -1006,
    GC_ERR_INVALID_ID = -1007,
    GC_ERR_NO_DATA = -1008,
    GC_ERR_INVALID_PARAMETER = -1009,
    GC_ERR_IO = -1010,
    GC_ERR_TIMEOUT = -1011,
    GC_ERR_ABORT = -1012,
    GC_ERR_INVALID_BUFFER = -1013,
    GC_ERR_NOT_AVAILABLE = -1014,
    GC_ERR_INVALID_ADDRESS = -1015,
    GC_ERR_BUFFER_TOO_SMALL = -1016,
    GC_ERR_INVALID_INDEX = -1017,
    GC_ERR_PARSING_CHUNK_DATA = -1018,
    GC_ERR_INVALID_VALUE = -1019,
    GC_ERR_RESOURCE_EXHAUSTED = -1020,
    GC_ERR_OUT_OF_MEMORY = -1021,
    GC_ERR_BUSY = -1022,
    // Start of the producer-defined codes; the numbers between -1022 and -10000 have no name here.
    GC_ERR_CUSTOM_ID = -10000,
};

// The type of an info answer.
using INFO_DATATYPE = int32_t;
// Each info call writes this through piType to tell how to read pBuffer: INFO_DATATYPE_UINT64
// means eight bytes read as a uint64_t, and INFO_DATATYPE_STRING a NUL-terminated string whose
// size, NUL included, comes back in piSize.
enum : INFO_DATATYPE {
    INFO_DATATYPE_UNKNOWN = 0,
    INFO_DATATYPE_STRING = 1,
    INFO_DATATYPE_STRINGLIST = 2,
    INFO_DATATYPE_INT16 = 3,
    INFO_DATATYPE_UINT16 = 4,
    INFO_DATATYPE_INT32 = 5,
    INFO_DATATYPE_UINT32 = 6,
    INFO_DATATYPE_INT64 = 7,
    INFO_DATATYPE_UINT64 = 8,
    INFO_DATATYPE_FLOAT64 = 9,
    INFO_DATATYPE_PTR = 10,
    INFO_DATATYPE_BOOL8 = 11,
    INFO_DATATYPE_SIZET = 12,
    INFO_DATATYPE_BUFFER = 13,
    INFO_DATATYPE_PTRDIFF = 14,
    // Values from 1000 up are producer-specific; every enum below with a CUSTOM_ID member splits
    // at the same 1000.
    INFO_DATATYPE_CUSTOM_ID = 1000,
};

using TL_CHAR_ENCODING = int32_t;
enum : TL_CHAR_ENCODING { TL_CHAR_ENCODING_ASCII = 0, TL_CHAR_ENCODING_UTF8 = 1 };

// GCGetInfo and TLGetInfo.
using TL_INFO_CMD = int32_t;
enum : TL_INFO_CMD {
    TL_INFO_ID = 0,
    TL_INFO_VENDOR = 1,
    TL_INFO_MODEL = 2,
    TL_INFO_VERSION = 3,
    TL_INFO_TLTYPE = 4,
    TL_INFO_NAME = 5,
    TL_INFO_PATHNAME = 6,
    TL_INFO_DISPLAYNAME = 7,
    TL_INFO_CHAR_ENCODING = 8,
    // The GenTL version the producer implements, as major and minor numbers; the part-info calls
    // at the end of this header need 1.5, so a consumer can compare against these before relying
    // on them.
    TL_INFO_GENTL_VER_MAJOR = 9,
    TL_INFO_GENTL_VER_MINOR = 10,
    TL_INFO_CUSTOM_ID = 1000,
};

// TLGetInterfaceInfo and IFGetInfo.
using INTERFACE_INFO_CMD = int32_t;
enum : INTERFACE_INFO_CMD {
    INTERFACE_INFO_ID = 0,
    INTERFACE_INFO_DISPLAYNAME = 1,
    INTERFACE_INFO_TLTYPE = 2,
    INTERFACE_INFO_CUSTOM_ID = 1000,
};

// IFGetDeviceInfo and DevGetInfo.
using DEVICE_INFO_CMD = int32_t;
enum : DEVICE_INFO_CMD {
    DEVICE_INFO_ID = 0,
    DEVICE_INFO_VENDOR = 1,
    DEVICE_INFO_MODEL = 2,
    DEVICE_INFO_TLTYPE = 3,
    DEVICE_INFO_DISPLAYNAME = 4,
    DEVICE_INFO_ACCESS_STATUS = 5,
    DEVICE_INFO_USER_DEFINED_NAME = 6,
    DEVICE_INFO_SERIAL_NUMBER = 7,
    DEVICE_INFO_VERSION = 8,
    DEVICE_INFO_TIMESTAMP_FREQUENCY = 9,
    DEVICE_INFO_CUSTOM_ID = 1000,
};

// How IFOpenDevice opens a device.
using DEVICE_ACCESS_FLAGS = int32_t;
// READONLY, CONTROL and EXCLUSIVE, 2 to 4, ask for ever more access to the device; UNKNOWN (0) is
// no access level at all.
enum : DEVICE_ACCESS_FLAGS {
    DEVICE_ACCESS_UNKNOWN = 0,
    DEVICE_ACCESS_NONE = 1,
    DEVICE_ACCESS_READONLY = 2,
    DEVICE_ACCESS_CONTROL = 3,
    DEVICE_ACCESS_EXCLUSIVE = 4,
    DEVICE_ACCESS_CUSTOM_ID = 1000,
};

// The answer to DEVICE_INFO_ACCESS_STATUS.
using DEVICE_ACCESS_STATUS = int32_t;
// READWRITE, READONLY, NOACCESS and BUSY describe a device that this process has not opened; the
// two OPEN_ values mean this process already holds it open with that access.
enum : DEVICE_ACCESS_STATUS {
    DEVICE_ACCESS_STATUS_UNKNOWN = 0,
    DEVICE_ACCESS_STATUS_READWRITE = 1,
    DEVICE_ACCESS_STATUS_READONLY = 2,
    DEVICE_ACCESS_STATUS_NOACCESS = 3,
    DEVICE_ACCESS_STATUS_BUSY = 4,
    DEVICE_ACCESS_STATUS_OPEN_READWRITE = 5,
    DEVICE_ACCESS_STATUS_OPEN_READONLY = 6,
    DEVICE_ACCESS_STATUS_CUSTOM_ID = 1000,
};

using ACQ_START_FLAGS = int32_t;
enum : ACQ_START_FLAGS { ACQ_START_FLAGS_DEFAULT = 0, ACQ_START_FLAGS_CUSTOM_ID = 1000 };

using ACQ_STOP_FLAGS = int32_t;
enum : ACQ_STOP_FLAGS {
    ACQ_STOP_FLAGS_DEFAULT = 0,
    // KILL ends acquisition without waiting for the buffer being filled to complete; DEFAULT lets
    // it complete.
    ACQ_STOP_FLAGS_KILL = 1,
    ACQ_STOP_FLAGS_CUSTOM_ID = 1000,
};

// DSFlushQueue: from which queue to which the buffers go.
using ACQ_QUEUE_TYPE = int32_t;
// INPUT_TO_OUTPUT sends unfilled buffers straight to the output queue, OUTPUT_DISCARD drops
// delivered buffers not yet taken, ALL_TO_INPUT returns every announced buffer to input,
// UNQUEUED_TO_INPUT moves only those in neither queue, and ALL_DISCARD leaves every buffer
// unqueued.
enum : ACQ_QUEUE_TYPE {
    ACQ_QUEUE_INPUT_TO_OUTPUT = 0,
    ACQ_QUEUE_OUTPUT_DISCARD = 1,
    ACQ_QUEUE_ALL_TO_INPUT = 2,
    ACQ_QUEUE_UNQUEUED_TO_INPUT = 3,
    ACQ_QUEUE_ALL_DISCARD = 4,
    ACQ_QUEUE_CUSTOM_ID = 1000,
};

// DSGetInfo.
using STREAM_INFO_CMD = int32_t;
enum : STREAM_INFO_CMD {
    STREAM_INFO_ID = 0,
    // NUM_DELIVERED counts filled buffers handed to the consumer, and NUM_UNDERRUN counts frames
    // lost because no buffer waited in the input queue.
    STREAM_INFO_NUM_DELIVERED = 1,
    STREAM_INFO_NUM_UNDERRUN = 2,
    STREAM_INFO_NUM_ANNOUNCED = 3,
    STREAM_INFO_NUM_QUEUED = 4,
    STREAM_INFO_NUM_AWAIT_DELIVERY = 5,
    STREAM_INFO_NUM_STARTED = 6,
    STREAM_INFO_PAYLOAD_SIZE = 7,
    STREAM_INFO_IS_GRABBING = 8,
    // When true, STREAM_INFO_PAYLOAD_SIZE is the size to allocate for each buffer instead of the
    // device's own payload size feature.
    STREAM_INFO_DEFINES_PAYLOADSIZE = 9,
    STREAM_INFO_TLTYPE = 10,
    STREAM_INFO_NUM_CHUNKS_MAX = 11,
    // BUF_ANNOUNCE_MIN is the fewest buffers to announce before DSStartAcquisition succeeds;
    // BUF_ALIGNMENT is the byte alignment that memory passed to DSAnnounceBuffer must have.
    STREAM_INFO_BUF_ANNOUNCE_MIN = 12,
    STREAM_INFO_BUF_ALIGNMENT = 13,
    STREAM_INFO_CUSTOM_ID = 1000,
};

// DSGetBufferInfo.
using BUFFER_INFO_CMD = int32_t;
enum : BUFFER_INFO_CMD {
    BUFFER_INFO_BASE = 0,
    // SIZE is the whole announced buffer, SIZE_FILLED (9) the bytes written into it for this
    // frame, and DATA_SIZE (27) the payload's size; an image smaller than its buffer leaves
    // SIZE_FILLED below SIZE.
    BUFFER_INFO_SIZE = 1,
    BUFFER_INFO_USER_PTR = 2,
    BUFFER_INFO_TIMESTAMP = 3,
    // NEW_DATA tells whether the buffer holds a frame not yet handed out, and IS_QUEUED and
    // IS_ACQUIRING tell where it stands in the queues.
    BUFFER_INFO_NEW_DATA = 4,
    BUFFER_INFO_IS_QUEUED = 5,
    BUFFER_INFO_IS_ACQUIRING = 6,
    // True when a buffer was delivered without the whole frame; DELIVERED_IMAGEHEIGHT (22) then
    // gives the rows actually filled, which can be fewer than HEIGHT.
    BUFFER_INFO_IS_INCOMPLETE = 7,
    BUFFER_INFO_TLTYPE = 8,
    BUFFER_INFO_SIZE_FILLED = 9,
    BUFFER_INFO_WIDTH = 10,
    BUFFER_INFO_HEIGHT = 11,
    BUFFER_INFO_XOFFSET = 12,
    BUFFER_INFO_YOFFSET = 13,
    // XPADDING is the extra bytes after each line, so the stride is WIDTH times the pixel size
    // plus it: 2048 Mono8 pixels with 16 bytes of padding give 2064. YPADDING is the extra bytes
    // after the last line.
    BUFFER_INFO_XPADDING = 14,
    BUFFER_INFO_YPADDING = 15,
    BUFFER_INFO_FRAMEID = 16,
    BUFFER_INFO_IMAGEPRESENT = 17,
    BUFFER_INFO_IMAGEOFFSET = 18,
    BUFFER_INFO_PAYLOADTYPE = 19,
    // The number alone is ambiguous; read PIXELFORMAT_NAMESPACE (21) with it, because the same
    // code means different formats in different namespaces.
    BUFFER_INFO_PIXELFORMAT = 20,
    BUFFER_INFO_PIXELFORMAT_NAMESPACE = 21,
    BUFFER_INFO_DELIVERED_IMAGEHEIGHT = 22,
    BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE = 23,
    BUFFER_INFO_CHUNKLAYOUTID = 24,
    BUFFER_INFO_FILENAME = 25,
    BUFFER_INFO_PIXEL_ENDIANNESS = 26,
    BUFFER_INFO_DATA_SIZE = 27,
    // TIMESTAMP_NS is in nanoseconds; TIMESTAMP (3) counts device ticks at
    // DEVICE_INFO_TIMESTAMP_FREQUENCY per second.
    BUFFER_INFO_TIMESTAMP_NS = 28,
    // True when the payload did not fit, so the buffer holds a truncated frame.
    BUFFER_INFO_DATA_LARGER_THAN_BUFFER = 29,
    BUFFER_INFO_CONTAINS_CHUNKDATA = 30,
    BUFFER_INFO_CUSTOM_ID = 1000,
};

// The answer to BUFFER_INFO_PAYLOADTYPE.
using PAYLOADTYPE_INFO_ID = int32_t;
enum : PAYLOADTYPE_INFO_ID {
    PAYLOAD_TYPE_UNKNOWN = 0,
    PAYLOAD_TYPE_IMAGE = 1,
    PAYLOAD_TYPE_RAW_DATA = 2,
    PAYLOAD_TYPE_FILE = 3,
    PAYLOAD_TYPE_CHUNK_DATA = 4,
    PAYLOAD_TYPE_JPEG = 5,
    PAYLOAD_TYPE_JPEG2000 = 6,
    PAYLOAD_TYPE_H264 = 7,
    PAYLOAD_TYPE_CHUNK_ONLY = 8,
    PAYLOAD_TYPE_DEVICE_SPECIFIC = 9,
    // Such a buffer is read part by part through DSGetNumBufferParts and DSGetBufferPartInfo, not
    // through the whole-buffer width, height and format.
    PAYLOAD_TYPE_MULTI_PART = 10,
    PAYLOAD_TYPE_CUSTOM_ID = 1000,
};

// DSGetBufferPartInfo: one part of a buffer (GenTL 1.5).
using BUFFER_PART_INFO_CMD = int32_t;
enum : BUFFER_PART_INFO_CMD {
    BUFFER_PART_INFO_BASE = 0,
    BUFFER_PART_INFO_DATA_SIZE = 1,
    BUFFER_PART_INFO_DATA_TYPE = 2,
    BUFFER_PART_INFO_DATA_FORMAT = 3,
    BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE = 4,
    BUFFER_PART_INFO_WIDTH = 5,
    BUFFER_PART_INFO_HEIGHT = 6,
    BUFFER_PART_INFO_XOFFSET = 7,
    BUFFER_PART_INFO_YOFFSET = 8,
    BUFFER_PART_INFO_XPADDING = 9,
    BUFFER_PART_INFO_SOURCE_ID = 10,
    BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT = 11,
    BUFFER_PART_INFO_CUSTOM_ID = 1000,
};

// The answer to BUFFER_PART_INFO_DATA_TYPE.
using PARTDATATYPE_ID = int32_t;
enum : PARTDATATYPE_ID {
    PART_DATATYPE_UNKNOWN = 0,
    // Only 2D image parts are named here; any other value a producer reports falls outside this
    // enum.
    PART_DATATYPE_2D_IMAGE = 1,
};

// The answer to BUFFER_INFO_PIXELFORMAT_NAMESPACE: how to read BUFFER_INFO_PIXELFORMAT.
using PIXELFORMAT_NAMESPACE_ID = int32_t;
enum : PIXELFORMAT_NAMESPACE_ID {
    PIXELFORMAT_NAMESPACE_UNKNOWN = 0,
    // GEV and IIDC carry those transport standards' own codes; the two PFNC namespaces carry PFNC
    // codes of 16 or 32 bits.
    PIXELFORMAT_NAMESPACE_GEV = 1,
    PIXELFORMAT_NAMESPACE_IIDC = 2,
    PIXELFORMAT_NAMESPACE_PFNC_16BIT = 3,
    PIXELFORMAT_NAMESPACE_PFNC_32BIT = 4,
    PIXELFORMAT_NAMESPACE_CUSTOM_ID = 1000,
};

// The answer to BUFFER_INFO_PIXEL_ENDIANNESS.
using PIXELENDIANNESS_ID = int32_t;
enum : PIXELENDIANNESS_ID {
    PIXELENDIANNESS_UNKNOWN = 0,
    PIXELENDIANNESS_LITTLE = 1,
    PIXELENDIANNESS_BIG = 2,
};

// GCGetPortInfo.
using PORT_INFO_CMD = int32_t;
enum : PORT_INFO_CMD {
    PORT_INFO_ID = 0,
    PORT_INFO_VENDOR = 1,
    PORT_INFO_MODEL = 2,
    PORT_INFO_TLTYPE = 3,
    PORT_INFO_MODULE = 4,
    // LITTLE_ENDIAN and BIG_ENDIAN give the registers' byte order; ACCESS_READ, _WRITE, _NA and
    // _NI tell whether the port is readable, writable, not available or not implemented.
    PORT_INFO_LITTLE_ENDIAN = 5,
    PORT_INFO_BIG_ENDIAN = 6,
    PORT_INFO_ACCESS_READ = 7,
    PORT_INFO_ACCESS_WRITE = 8,
    PORT_INFO_ACCESS_NA = 9,
    PORT_INFO_ACCESS_NI = 10,
    PORT_INFO_VERSION = 11,
    PORT_INFO_PORTNAME = 12,
    PORT_INFO_CUSTOM_ID = 1000,
};

// The answer to URL_INFO_SCHEME: where a port's GenICam document is.
using URL_SCHEME_ID = int32_t;
enum : URL_SCHEME_ID {
    // LOCAL means the document sits in the port's own registers, at URL_INFO_FILE_REGISTER_ADDRESS
    // and URL_INFO_FILE_SIZE bytes long; HTTP and FILE point outside the device.
    URL_SCHEME_LOCAL = 0,
    URL_SCHEME_HTTP = 1,
    URL_SCHEME_FILE = 2,
    URL_SCHEME_CUSTOM_ID = 1000,
};

// GCGetPortURLInfo.
using URL_INFO_CMD = int32_t;
enum : URL_INFO_CMD {
    URL_INFO_URL = 0,
    URL_INFO_SCHEMA_VER_MAJOR = 1,
    URL_INFO_SCHEMA_VER_MINOR = 2,
    URL_INFO_FILE_VER_MAJOR = 3,
    URL_INFO_FILE_VER_MINOR = 4,
    URL_INFO_FILE_VER_SUBMINOR = 5,
    // The document's 20-byte SHA-1, by which a consumer can recognise a document it already holds.
    URL_INFO_FILE_SHA1_HASH = 6,
    URL_INFO_FILE_REGISTER_ADDRESS = 7,
    URL_INFO_FILE_SIZE = 8,
    URL_INFO_SCHEME = 9,
    URL_INFO_FILENAME = 10,
    URL_INFO_CUSTOM_ID = 1000,
};

// What GCRegisterEvent registers.
using EVENT_TYPE = int32_t;
enum : EVENT_TYPE {
    EVENT_ERROR = 0,
    // The event that signals a filled buffer; its data is an EVENT_NEW_BUFFER_DATA record.
    EVENT_NEW_BUFFER = 1,
    EVENT_FEATURE_INVALIDATE = 2,
    EVENT_FEATURE_CHANGE = 3,
    EVENT_REMOTE_DEVICE = 4,
    EVENT_MODULE = 5,
    EVENT_CUSTOM_ID = 1000,
};

// EventGetInfo.
using EVENT_INFO_CMD = int32_t;
enum : EVENT_INFO_CMD {
    EVENT_EVENT_TYPE = 0,
    // NUM_IN_QUEUE counts events waiting to be read, NUM_FIRED all those signalled; SIZE_MAX is
    // the largest data EventGetData returns, so it sizes the caller's buffer.
    EVENT_NUM_IN_QUEUE = 1,
    EVENT_NUM_FIRED = 2,
    EVENT_SIZE_MAX = 3,
    EVENT_INFO_DATA_SIZE_MAX = 4,
    EVENT_INFO_CUSTOM_ID = 1000,
};

// EventGetDataInfo.
using EVENT_DATA_INFO_CMD = int32_t;
enum : EVENT_DATA_INFO_CMD {
    // ID and VALUE pick one item out of a raw event's data through EventGetDataInfo.
    EVENT_DATA_ID = 0,
    EVENT_DATA_VALUE = 1,
    EVENT_DATA_NUMID = 2,
    EVENT_DATA_CUSTOM_ID = 1000,
};

// Records cross the interface packed.
#pragma pack(push, 1)
// The data of a new-buffer event.
struct EVENT_NEW_BUFFER_DATA {
    // The filled buffer, to be read with DSGetBufferInfo and returned with DSQueueBuffer.
    BUFFER_HANDLE BufferHandle;
    // The pPrivate given when the buffer was announced, handed back unchanged so the consumer can
    // find its own record of the buffer.
    void *pUserPointer;
};

// One register of GCReadPortStacked and GCWritePortStacked.
struct PORT_REGISTER_STACK_ENTRY {
    // Register address in the port's address space.
    uint64_t Address;
    // Caller memory of Size bytes: the destination of a read, the source of a write.
    void *pBuffer;
    size_t Size;
};

// One chunk of DSGetBufferChunkData.
struct SINGLE_CHUNK_DATA {
    uint64_t ChunkID;
    // Bytes from the start of the buffer to the chunk's data; ChunkLength is that data's length.
    ptrdiff_t ChunkOffset;
    size_t ChunkLength;
};
#pragma pack(pop)

// These four checks fail the build if a type changes size or padding enters a record; the records'
// layouts are fixed by the interface.
static_assert(sizeof(GC_ERROR) == 4 && sizeof(bool8_t) == 1);
static_assert(sizeof(EVENT_NEW_BUFFER_DATA) == 2 * sizeof(void *));
// 8 + 8 + 8 = 24 bytes with 64-bit pointers, 8 + 4 + 4 = 16 on 32-bit x86.
static_assert(sizeof(PORT_REGISTER_STACK_ENTRY) == 8 + sizeof(void *) + sizeof(size_t));
static_assert(sizeof(SINGLE_CHUNK_DATA) == 8 + sizeof(ptrdiff_t) + sizeof(size_t));

// The entry points, by group. A producer exports them under these names with C linkage.
extern "C" {
// Library and ports
GC_ERROR GC_CALLTYPE GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                               size_t *piSize);
// Every call here with piSize uses it in both directions: the caller passes its buffer's size and
// gets back the bytes written; a null buffer asks only for the size needed, and too small a buffer
// gives GC_ERR_BUFFER_TOO_SMALL.
GC_ERROR GC_CALLTYPE GCGetLastError(GC_ERROR *piErrorCode, char *sErrText, size_t *piSize);
// Other calls can fail with GC_ERR_NOT_INITIALIZED until this succeeds; GCCloseLib undoes it.
GC_ERROR GC_CALLTYPE GCInitLib();
GC_ERROR GC_CALLTYPE GCCloseLib();
// piSize is the number of bytes to read from iAddress on input and the number actually read on
// output.
GC_ERROR GC_CALLTYPE GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void *pBuffer,
                                size_t *piSize);
GC_ERROR GC_CALLTYPE GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void *pBuffer,
                                 size_t *piSize);
// piNumEntries is the entry count on input and the number completed on output, which shows how far
// a failed batch got.
GC_ERROR GC_CALLTYPE GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY *pEntries,
                                       size_t *piNumEntries);
GC_ERROR GC_CALLTYPE GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY *pEntries,
                                        size_t *piNumEntries);
// The port's first document URL as text; GCGetPortURLInfo splits any of its URLs into parts.
GC_ERROR GC_CALLTYPE GCGetPortURL(PORT_HANDLE hPort, char *sURL, size_t *piSize);
GC_ERROR GC_CALLTYPE GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                   void *pBuffer, size_t *piSize);
// URL indices for GCGetPortURLInfo run from 0 to this count minus one.
GC_ERROR GC_CALLTYPE GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t *piNumURLs);
GC_ERROR GC_CALLTYPE GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd,
                                      INFO_DATATYPE *piType, void *pBuffer, size_t *piSize);
// Events
GC_ERROR GC_CALLTYPE GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID,
                                     EVENT_HANDLE *phEvent);
// Ends a registration made by GCRegisterEvent; its EVENT_HANDLE is not valid afterwards.
GC_ERROR GC_CALLTYPE GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID);
// Waits up to iTimeout ms for the next event, GENTL_INFINITE for no limit; it returns
// GC_ERR_TIMEOUT when the time runs out and GC_ERR_ABORT when EventKill ends the wait.
GC_ERROR GC_CALLTYPE EventGetData(EVENT_HANDLE hEvent, void *pBuffer, size_t *piSize,
                                  uint64_t iTimeout);
// Extracts one item, chosen by iInfoCmd, from event data already fetched by EventGetData and
// passed as pInBuffer of iInSize bytes.
GC_ERROR GC_CALLTYPE EventGetDataInfo(EVENT_HANDLE hEvent, const void *pInBuffer, size_t iInSize,
                                      EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                      void *pOutBuffer, size_t *piOutSize);
GC_ERROR GC_CALLTYPE EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd,
                                  INFO_DATATYPE *piType, void *pBuffer, size_t *piSize);
// Discards events that were queued but not yet read.
GC_ERROR GC_CALLTYPE EventFlush(EVENT_HANDLE hEvent);
GC_ERROR GC_CALLTYPE EventKill(EVENT_HANDLE hEvent);
// System
GC_ERROR GC_CALLTYPE TLOpen(TL_HANDLE *phTL);
GC_ERROR GC_CALLTYPE TLClose(TL_HANDLE hTL);
GC_ERROR GC_CALLTYPE TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                               void *pBuffer, size_t *piSize);
// Counts the list as of the last TLUpdateInterfaceList; TLGetInterfaceID takes indices from 0 to
// that count minus one.
GC_ERROR GC_CALLTYPE TLGetNumInterfaces(TL_HANDLE hTL, uint32_t *piNumIfaces);
GC_ERROR GC_CALLTYPE TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char *sID, size_t *piSize);
GC_ERROR GC_CALLTYPE TLGetInterfaceInfo(TL_HANDLE hTL, const char *sIfaceID,
                                        INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                        void *pBuffer, size_t *piSize);
// sIfaceID is one of the IDs that TLGetInterfaceID returned.
GC_ERROR GC_CALLTYPE TLOpenInterface(TL_HANDLE hTL, const char *sIfaceID, IF_HANDLE *phIface);
// pbChanged reports whether the list differs from the one before; iTimeout bounds the search in
// ms.
GC_ERROR GC_CALLTYPE TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t *pbChanged, uint64_t iTimeout);
// Interface
GC_ERROR GC_CALLTYPE IFClose(IF_HANDLE hIface);
GC_ERROR GC_CALLTYPE IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                               void *pBuffer, size_t *piSize);
// Devices follow the same rule: the count from the last IFUpdateDeviceList, and indices from 0 to
// that count minus one for IFGetDeviceID.
GC_ERROR GC_CALLTYPE IFGetNumDevices(IF_HANDLE hIface, uint32_t *piNumDevices);
GC_ERROR GC_CALLTYPE IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char *sIDeviceID,
                                   size_t *piSize);
GC_ERROR GC_CALLTYPE IFUpdateDeviceList(IF_HANDLE hIface, bool8_t *pbChanged, uint64_t iTimeout);
GC_ERROR GC_CALLTYPE IFGetDeviceInfo(IF_HANDLE hIface, const char *sDeviceID,
                                     DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                                     size_t *piSize);
// Opens by ID with the access asked in iOpenFlag; DEVICE_INFO_ACCESS_STATUS, read beforehand,
// shows whether that access is free.
GC_ERROR GC_CALLTYPE IFOpenDevice(IF_HANDLE hIface, const char *sDeviceID,
                                  DEVICE_ACCESS_FLAGS iOpenFlag, DEV_HANDLE *phDevice);
GC_ERROR GC_CALLTYPE IFGetParentTL(IF_HANDLE hIface, TL_HANDLE *phSystem);
// Device
GC_ERROR GC_CALLTYPE DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE *phRemoteDevice);
// Streams are counted and listed like interfaces and devices, then opened by ID with
// DevOpenDataStream.
GC_ERROR GC_CALLTYPE DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t *piNumDataStreams);
GC_ERROR GC_CALLTYPE DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char *sDataStreamID,
                                        size_t *piSize);
GC_ERROR GC_CALLTYPE DevOpenDataStream(DEV_HANDLE hDevice, const char *sDataStreamID,
                                       DS_HANDLE *phDataStream);
GC_ERROR GC_CALLTYPE DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                void *pBuffer, size_t *piSize);
GC_ERROR GC_CALLTYPE DevClose(DEV_HANDLE hDevice);
GC_ERROR GC_CALLTYPE DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE *phIface);
// Data stream
GC_ERROR GC_CALLTYPE DSAnnounceBuffer(DS_HANDLE hDataStream, void *pBuffer, size_t iSize,
                                      void *pPrivate, BUFFER_HANDLE *phBuffer);
// The producer allocates the iSize bytes itself; pPrivate comes back with the buffer's new-buffer
// events as pUserPointer.
GC_ERROR GC_CALLTYPE DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void *pPrivate,
                                              BUFFER_HANDLE *phBuffer);
GC_ERROR GC_CALLTYPE DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation);
// iNumToAcquire limits the frames taken, GENTL_INFINITE for no limit.
GC_ERROR GC_CALLTYPE DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                        uint64_t iNumToAcquire);
GC_ERROR GC_CALLTYPE DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags);
GC_ERROR GC_CALLTYPE DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd,
                               INFO_DATATYPE *piType, void *pBuffer, size_t *piSize);
GC_ERROR GC_CALLTYPE DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE *phBuffer);
GC_ERROR GC_CALLTYPE DSClose(DS_HANDLE hDataStream);
// Hands back, through pBuffer and pPrivate, the memory and private pointer given at announcement,
// so the consumer can free memory it supplied.
GC_ERROR GC_CALLTYPE DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void **pBuffer,
                                    void **pPrivate);
// Puts the buffer back in the input queue to be filled again; a buffer not queued back takes no
// further frames.
GC_ERROR GC_CALLTYPE DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer);
GC_ERROR GC_CALLTYPE DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                     BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                                     size_t *piSize);
// piNumChunks is the array's capacity in entries on input and the number of chunks found on
// output.
GC_ERROR GC_CALLTYPE DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                          SINGLE_CHUNK_DATA *pChunkData, size_t *piNumChunks);
GC_ERROR GC_CALLTYPE DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE *phDevice);
// Parts of a PAYLOAD_TYPE_MULTI_PART buffer; DSGetBufferPartInfo takes part indices from 0 to this
// count minus one.
GC_ERROR GC_CALLTYPE DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                         uint32_t *piNumParts);
GC_ERROR GC_CALLTYPE DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                         uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                         INFO_DATATYPE *piType, void *pBuffer, size_t *piSize);
} // extern "C"

// Pointer types of the entry points, for a consumer that loads a producer at run time.
using PGCGetInfo = decltype(&GCGetInfo);
using PGCGetLastError = decltype(&GCGetLastError);
using PGCInitLib = decltype(&GCInitLib);
using PGCCloseLib = decltype(&GCCloseLib);
using PGCReadPort = decltype(&GCReadPort);
using PGCWritePort = decltype(&GCWritePort);
using PGCReadPortStacked = decltype(&GCReadPortStacked);
using PGCWritePortStacked = decltype(&GCWritePortStacked);
using PGCGetPortURL = decltype(&GCGetPortURL);
using PGCGetPortInfo = decltype(&GCGetPortInfo);
using PGCGetNumPortURLs = decltype(&GCGetNumPortURLs);
using PGCGetPortURLInfo = decltype(&GCGetPortURLInfo);
using PGCRegisterEvent = decltype(&GCRegisterEvent);
using PGCUnregisterEvent = decltype(&GCUnregisterEvent);
using PEventGetData = decltype(&EventGetData);
using PEventGetDataInfo = decltype(&EventGetDataInfo);
using PEventGetInfo = decltype(&EventGetInfo);
using PEventFlush = decltype(&EventFlush);
using PEventKill = decltype(&EventKill);
using PTLOpen = decltype(&TLOpen);
using PTLClose = decltype(&TLClose);
using PTLGetInfo = decltype(&TLGetInfo);
using PTLGetNumInterfaces = decltype(&TLGetNumInterfaces);
using PTLGetInterfaceID = decltype(&TLGetInterfaceID);
using PTLGetInterfaceInfo = decltype(&TLGetInterfaceInfo);
using PTLOpenInterface = decltype(&TLOpenInterface);
using PTLUpdateInterfaceList = decltype(&TLUpdateInterfaceList);
using PIFClose = decltype(&IFClose);
using PIFGetInfo = decltype(&IFGetInfo);
using PIFGetNumDevices = decltype(&IFGetNumDevices);
using PIFGetDeviceID = decltype(&IFGetDeviceID);
using PIFUpdateDeviceList = decltype(&IFUpdateDeviceList);
using PIFGetDeviceInfo = decltype(&IFGetDeviceInfo);
using PIFOpenDevice = decltype(&IFOpenDevice);
using PIFGetParentTL = decltype(&IFGetParentTL);
using PDevGetPort = decltype(&DevGetPort);
using PDevGetNumDataStreams = decltype(&DevGetNumDataStreams);
using PDevGetDataStreamID = decltype(&DevGetDataStreamID);
using PDevOpenDataStream = decltype(&DevOpenDataStream);
using PDevGetInfo = decltype(&DevGetInfo);
using PDevClose = decltype(&DevClose);
using PDevGetParentIF = decltype(&DevGetParentIF);
using PDSAnnounceBuffer = decltype(&DSAnnounceBuffer);
using PDSAllocAndAnnounceBuffer = decltype(&DSAllocAndAnnounceBuffer);
using PDSFlushQueue = decltype(&DSFlushQueue);
using PDSStartAcquisition = decltype(&DSStartAcquisition);
using PDSStopAcquisition = decltype(&DSStopAcquisition);
using PDSGetInfo = decltype(&DSGetInfo);
using PDSGetBufferID = decltype(&DSGetBufferID);
using PDSClose = decltype(&DSClose);
using PDSRevokeBuffer = decltype(&DSRevokeBuffer);
using PDSQueueBuffer = decltype(&DSQueueBuffer);
using PDSGetBufferInfo = decltype(&DSGetBufferInfo);
using PDSGetBufferChunkData = decltype(&DSGetBufferChunkData);
using PDSGetParentDev = decltype(&DSGetParentDev);
using PDSGetNumBufferParts = decltype(&DSGetNumBufferParts);
using PDSGetBufferPartInfo = decltype(&DSGetBufferPartInfo);

// A loaded producer's entry points, one pointer each; null until the consumer resolves
// it, and where the producer does not export it.
struct Api {
    // Each member has the exact type of its prototype above, so a resolved symbol is cast once,
    // and every call through the member is checked against the standard signature at compile time.
    PGCGetInfo GCGetInfo = nullptr;
    PGCGetLastError GCGetLastError = nullptr;
    PGCInitLib GCInitLib = nullptr;
    PGCCloseLib GCCloseLib = nullptr;
    PGCReadPort GCReadPort = nullptr;
    PGCWritePort GCWritePort = nullptr;
    PGCReadPortStacked GCReadPortStacked = nullptr;
    PGCWritePortStacked GCWritePortStacked = nullptr;
    PGCGetPortURL GCGetPortURL = nullptr;
    PGCGetPortInfo GCGetPortInfo = nullptr;
    PGCGetNumPortURLs GCGetNumPortURLs = nullptr;
    PGCGetPortURLInfo GCGetPortURLInfo = nullptr;
    PGCRegisterEvent GCRegisterEvent = nullptr;
    PGCUnregisterEvent GCUnregisterEvent = nullptr;
    PEventGetData EventGetData = nullptr;
    PEventGetDataInfo EventGetDataInfo = nullptr;
    PEventGetInfo EventGetInfo = nullptr;
    PEventFlush EventFlush = nullptr;
    PEventKill EventKill = nullptr;
    PTLOpen TLOpen = nullptr;
    PTLClose TLClose = nullptr;
    PTLGetInfo TLGetInfo = nullptr;
    PTLGetNumInterfaces TLGetNumInterfaces = nullptr;
    PTLGetInterfaceID TLGetInterfaceID = nullptr;
    PTLGetInterfaceInfo TLGetInterfaceInfo = nullptr;
    PTLOpenInterface TLOpenInterface = nullptr;
    PTLUpdateInterfaceList TLUpdateInterfaceList = nullptr;
    PIFClose IFClose = nullptr;
    PIFGetInfo IFGetInfo = nullptr;
    PIFGetNumDevices IFGetNumDevices = nullptr;
    PIFGetDeviceID IFGetDeviceID = nullptr;
    PIFUpdateDeviceList IFUpdateDeviceList = nullptr;
    PIFGetDeviceInfo IFGetDeviceInfo = nullptr;
    PIFOpenDevice IFOpenDevice = nullptr;
    PIFGetParentTL IFGetParentTL = nullptr;
    PDevGetPort DevGetPort = nullptr;
    PDevGetNumDataStreams DevGetNumDataStreams = nullptr;
    PDevGetDataStreamID DevGetDataStreamID = nullptr;
    PDevOpenDataStream DevOpenDataStream = nullptr;
    PDevGetInfo DevGetInfo = nullptr;
    PDevClose DevClose = nullptr;
    PDevGetParentIF DevGetParentIF = nullptr;
    PDSAnnounceBuffer DSAnnounceBuffer = nullptr;
    PDSAllocAndAnnounceBuffer DSAllocAndAnnounceBuffer = nullptr;
    PDSFlushQueue DSFlushQueue = nullptr;
    PDSStartAcquisition DSStartAcquisition = nullptr;
    PDSStopAcquisition DSStopAcquisition = nullptr;
    PDSGetInfo DSGetInfo = nullptr;
    PDSGetBufferID DSGetBufferID = nullptr;
    PDSClose DSClose = nullptr;
    PDSRevokeBuffer DSRevokeBuffer = nullptr;
    PDSQueueBuffer DSQueueBuffer = nullptr;
    PDSGetBufferInfo DSGetBufferInfo = nullptr;
    PDSGetBufferChunkData DSGetBufferChunkData = nullptr;
    PDSGetParentDev DSGetParentDev = nullptr;
    PDSGetNumBufferParts DSGetNumBufferParts = nullptr;
    // A producer that does not export a call leaves its member null, so a caller tests the pointer
    // before calling, as here for a part call that needs version 1.5.
    PDSGetBufferPartInfo DSGetBufferPartInfo = nullptr;
};

} // namespace gentl
