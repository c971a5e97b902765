/* A C host of the SDK's streams and image conversion that includes nothing of ours: it
 * declares what it calls, opens the simulated GEV camera, announces five buffers of the
 * payload size, starts the stream and the camera and takes 60 frames with consecutive
 * ids and its user pointers back; then turns a uniform Bayer mosaic of each order into
 * blue, green and red bytes. Exit status 0 when every step holds. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int32_t ZrLibInit(const char *, const char *, const char *, const char *);
int32_t ZrLibClose(void);
int32_t ZrLibSystemGetCount(uint32_t *);
int32_t ZrLibSystemGetInfo(uint32_t, void *);
int32_t ZrLibSystemOpen(uint32_t, void **);
int32_t ZrSystemUpdateInterfaceList(void *, _Bool *, uint64_t);
int32_t ZrSystemGetInterfaceId(void *, uint32_t, char *, uint64_t *);
int32_t ZrSystemInterfaceOpen(void *, const char *, void **);
int32_t ZrInterfaceUpdateDeviceList(void *, _Bool *, uint64_t);
int32_t ZrInterfaceGetDeviceId(void *, uint32_t, char *, uint64_t *);
int32_t ZrInterfaceDeviceOpen(void *, const char *, int32_t, void **, void **);
int32_t ZrDeviceClose(void *);
int32_t ZrDeviceGetStreamId(void *, uint32_t, char *, uint64_t *);
int32_t ZrDeviceStreamOpen(void *, const char *, void **);
int32_t ZrStreamGetInfo(void *, void *);
int32_t ZrStreamAllocAndAnnounceBuffer(void *, uint32_t, void *, void **);
int32_t ZrStreamQueueBuffer(void *, void *);
int32_t ZrStreamAcquisitionStart(void *, int32_t, uint64_t);
int32_t ZrStreamAcquisitionStop(void *, int32_t);
int32_t ZrStreamWaitForNewBuffer(void *, void **, void **, uint32_t);
int32_t ZrStreamBufferGetInfo(void *, void *, void *);
int32_t ZrStreamFlushQueue(void *, int32_t);
int32_t ZrStreamRevokeBuffer(void *, void *, void **, void **);
int32_t ZrStreamClose(void *);
int32_t ZrFeatureGetByName(void *, const char *, void **);
int32_t ZrFeatureGetValueInt64(void *, void *, long long *, _Bool, _Bool);
int32_t ZrFeatureCommandExecute(void *, void *, uint32_t, uint32_t);

/* _ZR_BUFFER_INFO passed by value: a 96-byte structure. */
typedef struct {
    unsigned char bytes[96];
} BufferInfo;
int32_t ZrUtilBufferBayerToRGB32(void *, uint32_t, BufferInfo);

static int failures = 0;
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "line %d: %s\n", __LINE__, #cond);                                     \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* memcpy reads an 8-byte field at any offset, even one that is not aligned for a uint64_t. */
static uint64_t u64At(const void *record, size_t offset)
{
    uint64_t value;
    memcpy(&value, (const unsigned char *)record + offset, sizeof value);
    return value;
}

/* The command's result must be 0, after a wait given as 2000. */
static void command(void *remote, const char *name)
{
    void *feature = NULL;
    CHECK(ZrFeatureGetByName(remote, name, &feature) == 0);
    CHECK(ZrFeatureCommandExecute(remote, feature, 2000, 0) == 0);
}

/* Opens the first stream, finds the payload size, cycles five buffers through 60 frames, then
   stops and revokes in reverse order. */
static void streamSixtyFrames(void *device, void *remote)
{
    char id[512] = {0};
    uint64_t size = sizeof id;
    void *stream = NULL;
    CHECK(ZrDeviceGetStreamId(device, 0, id, &size) == 0);
    CHECK(ZrDeviceStreamOpen(device, id, &stream) == 0);
    if (!stream)
        return;
    /* When byte 561 is 0 or the payload at 552 is 0, the size comes from the camera's PayloadSize
       feature instead. */
    static unsigned char info[1104];
    CHECK(ZrStreamGetInfo(stream, info) == 0);
    uint64_t payload = u64At(info, 552);
    if (!info[561] || payload == 0) {
        void *feature = NULL;
        long long value = 0;
        ZrFeatureGetByName(remote, "PayloadSize", &feature);
        ZrFeatureGetValueInt64(remote, feature, &value, 0, 0);
        payload = (uint64_t)value;
    }
    CHECK(payload > 0);

    /* Each tag's address is passed as that buffer's user pointer, so every frame can be matched to
       the buffer it was announced with. */
    int tags[5];
    void *buffers[5] = {0};
    for (int i = 0; i < 5; ++i) {
        /* Each buffer is queued as soon as it is announced, so all five are waiting before
           acquisition starts. */
        CHECK(ZrStreamAllocAndAnnounceBuffer(stream, (uint32_t)payload, &tags[i], &buffers[i])
              == 0);
        CHECK(ZrStreamQueueBuffer(stream, buffers[i]) == 0);
    }
    /* The stream starts before the camera receives AcquisitionStart. */
    CHECK(ZrStreamAcquisitionStart(stream, 0, UINT64_MAX) == 0);
    command(remote, "AcquisitionStart");

    uint64_t previous = 0;
    for (int frame = 0; frame < 60; ++frame) {
        void *user = NULL;
        void *buffer = NULL;
        /* With no frame within the wait, the loop ends instead of waiting out the remaining
           frames. */
        if (ZrStreamWaitForNewBuffer(stream, &user, &buffer, 10000) != 0) {
            CHECK(!"a frame within 10 s");
            break;
        }
        /* The returned pair of user pointer and buffer must match one of the five announced pairs. */
        int ours = 0;
        for (int i = 0; i < 5; ++i)
            ours |= user == &tags[i] && buffer == buffers[i];
        CHECK(ours);
        unsigned char record[96] = {0};
        CHECK(ZrStreamBufferGetInfo(stream, buffer, record) == 0);
        /* The image id at 56 must rise by exactly 1 per frame, as from 7 to 8. The first frame
           only sets the starting value. */
        const uint64_t imageId = u64At(record, 56);
        if (frame > 0)
            CHECK(imageId == previous + 1);
        previous = imageId;
        CHECK(u64At(record, 0) != 0 && u64At(record, 16) > 0 && u64At(record, 24) > 0);
        /* The value at 32 must be the product of those at 16 and 24, one byte per pixel: 640 and
           480 give 307200. */
        CHECK(u64At(record, 32) == u64At(record, 16) * u64At(record, 24)); /* Mono8 */
        /* Requeuing at once lets the five buffers cycle through all 60 frames. */
        CHECK(ZrStreamQueueBuffer(stream, buffer) == 0);
    }

    /* Shutdown mirrors startup: the camera stops first, then the stream. */
    command(remote, "AcquisitionStop");
    CHECK(ZrStreamAcquisitionStop(stream, 0) == 0);
    /* Both flushes run with their results unchecked, before the buffers are revoked. */
    ZrStreamFlushQueue(stream, 0);
    ZrStreamFlushQueue(stream, 1);
    for (int i = 0; i < 5; ++i) {
        void *user = NULL;
        /* Revoking must hand back each buffer's own tag as its user pointer. */
        CHECK(ZrStreamRevokeBuffer(stream, buffers[i], NULL, &user) == 0);
        CHECK(user == &tags[i]);
    }
    CHECK(ZrStreamClose(stream) == 0);
}

/* Every order's 40 by 6 mosaic uses red 200, green 120 and blue 40. Whatever the order, each
   output pixel's first three bytes must be 40, 120 and 200. */
static void bayerOrders(void)
{
    /* PFNC BayerGR8, RG8, GB8 and BG8; the cells of each order's 2 x 2 tile. */
    static const char *cells[4] = {"GRBG", "RGGB", "GBRG", "BGGR"};
    enum { W = 40, H = 6 };
    static unsigned char mosaic[W * H];
    static unsigned char out[W * H * 4];
    for (int order = 0; order < 4; ++order) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                /* The index (y & 1) * 2 + (x & 1) picks a cell of the 2 x 2 tile. For x = 3 and y
                   = 1 it is 3, the lower right, which is 'B' in RGGB and gives 40. */
                const char f = cells[order][(y & 1) * 2 + (x & 1)];
                mosaic[y * W + x] = f == 'R' ? 200 : f == 'G' ? 120 : 40;
            }
        BufferInfo info;
        memset(&info, 0, sizeof info);
        const void *data = mosaic;
        /* The format is 0x01080008 plus the order, following the order of cells. The data pointer,
           width, height, byte count and format go at 0, 16, 24, 32 and 48. */
        const uint64_t width = W, height = H, bytes = sizeof mosaic, format = 0x01080008 + order;
        memcpy(info.bytes + 0, &data, sizeof data);
        memcpy(info.bytes + 16, &width, 8);
        memcpy(info.bytes + 24, &height, 8);
        memcpy(info.bytes + 32, &bytes, 8);
        memcpy(info.bytes + 48, &format, 8);
        CHECK(ZrUtilBufferBayerToRGB32(out, sizeof out, info) == 0);
        int wrong = 0;
        for (int i = 0; i < W * H; ++i)
            wrong += out[4 * i] != 40 || out[4 * i + 1] != 120 || out[4 * i + 2] != 200;
        CHECK(wrong == 0);
    }
}

int main(void)
{
    const char *dir = getenv("LUMIVEX_CTI_DIR");
    if (!dir) {
        fprintf(stderr, "LUMIVEX_CTI_DIR is not set\n");
        return 1;
    }
    /* The Bayer check passes no handle and runs before the library is initialised. */
    bayerOrders();
    CHECK(ZrLibInit(dir, "", "", "") == 0);
    uint32_t count = 0;
    ZrLibSystemGetCount(&count);
    void *system = NULL;
    static unsigned char tl[4108];
    /* The search stops at the first GEV system that opens. */
    for (uint32_t i = 0; i < count && !system; ++i)
        if (ZrLibSystemGetInfo(i, tl) == 0 && strcmp((const char *)tl + 2048, "GEV") == 0)
            CHECK(ZrLibSystemOpen(i, &system) == 0);
    CHECK(system != NULL);
    void *iface = NULL;
    void *device = NULL;
    void *remote = NULL;
    char id[512] = {0};
    uint64_t size = sizeof id;
    /* The chain stops at its first failure. device then stays null, and the check after the chain
       reports it. */
    if (system && ZrSystemUpdateInterfaceList(system, NULL, 1000) == 0
        && ZrSystemGetInterfaceId(system, 0, id, &size) == 0
        && ZrSystemInterfaceOpen(system, id, &iface) == 0
        && ZrInterfaceUpdateDeviceList(iface, NULL, 1000) == 0) {
        /* size is set again because the interface-id call may have changed it. */
        size = sizeof id;
        CHECK(ZrInterfaceGetDeviceId(iface, 0, id, &size) == 0);
        CHECK(ZrInterfaceDeviceOpen(iface, id, 3, &device, &remote) == 0);
    }
    CHECK(device && remote);
    if (device && remote)
        streamSixtyFrames(device, remote);
    /* The device is closed whenever it was opened, even if streaming failed. ZrLibClose's result
       is not checked. */
    if (device)
        ZrDeviceClose(device);
    ZrLibClose();
    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
