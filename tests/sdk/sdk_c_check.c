/* A C host of the SDK that includes nothing of ours: it declares what it calls, reads
 * the records at their byte offsets and walks the simulated producers' first GEV camera.
 * Exit status 0 when every step holds; otherwise the failed step is printed. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Handles are plain void pointers and records are raw byte blocks. A mismatch between these
   prototypes and the library therefore shows as a failed step at run time, not as a compile error. */
int32_t ZrLibInit(const char *, const char *, const char *, const char *);
int32_t ZrLibClose(void);
int32_t ZrLibSystemGetCount(uint32_t *);
int32_t ZrLibSystemGetInfo(uint32_t, void *);
int32_t ZrLibSystemOpen(uint32_t, void **);
int32_t ZrSystemClose(void *);
int32_t ZrSystemUpdateInterfaceList(void *, _Bool *, uint64_t);
int32_t ZrSystemGetNumInterfaces(void *, uint32_t *);
int32_t ZrSystemGetInterfaceId(void *, uint32_t, char *, uint64_t *);
int32_t ZrSystemInterfaceOpen(void *, const char *, void **);
int32_t ZrInterfaceUpdateDeviceList(void *, _Bool *, uint64_t);
int32_t ZrInterfaceGetNumDevices(void *, uint32_t *);
int32_t ZrInterfaceGetDeviceId(void *, uint32_t, char *, uint64_t *);
int32_t ZrInterfaceDeviceGetInfo(void *, const char *, void *);
int32_t ZrInterfaceDeviceOpen(void *, const char *, int32_t, void **, void **);
int32_t ZrDeviceClose(void *);
int32_t ZrFeatureGetByName(void *, const char *, void **);
int32_t ZrFeatureGetValueString(void *, void *, char *, uint32_t, _Bool, _Bool);
int32_t ZrFeatureGetValueInt64(void *, void *, long long *, _Bool, _Bool);
int32_t ZrFeatureSetValueInt64(void *, void *, long long, _Bool);
int32_t ZrFeatureEnumSubFeatures(void *, void *, uint32_t, char *, uint32_t, long long *);

/* CHECK counts a failure and goes on, so one run prints every failed step. main's exit status
   comes from this count. */
static int failures = 0;
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "line %d: %s\n", __LINE__, #cond);                                     \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

int main(void)
{
    /* This directory is the first argument of ZrLibInit. It is also the prefix that every system's
       reported path must have. */
    const char *dir = getenv("LUMIVEX_CTI_DIR");
    if (!dir) {
        fprintf(stderr, "LUMIVEX_CTI_DIR is not set\n");
        return 1;
    }
    CHECK(ZrLibInit(dir, "", "", "") == 0);

    uint32_t count = 0;
    ZrLibSystemGetCount(&count);
    int gev = -1, u3v = -1, cl = -1;
    /* The 4108-byte system record is cleared each round, so a short string from one system cannot
       end in bytes left over from the one before. */
    static unsigned char tl[4108];
    for (uint32_t i = 0; i < count; ++i) {
        memset(tl, 0, sizeof tl);
        CHECK(ZrLibSystemGetInfo(i, tl) == 0);
        /* The type is at 2048, the path at 3072 and a file name at 2560. The path must equal the
           directory, a slash and the name: directory "/opt/cti" and name "gev.cti" give
           "/opt/cti/gev.cti". */
        const char *type = (const char *)tl + 2048;
        const char *path = (const char *)tl + 3072;
        char expected[2048];
        snprintf(expected, sizeof expected, "%s/%s", dir, (const char *)tl + 2560);
        CHECK(strcmp(path, expected) == 0);
        if (strcmp(type, "GEV") == 0)
            gev = (int)i;
        if (strcmp(type, "U3V") == 0)
            u3v = (int)i;
        if (strcmp(type, "CL") == 0)
            cl = (int)i;
    }
    /* All three transport types must be listed. Only the GEV system is walked on, so a missing one
       ends the run here. */
    CHECK(gev >= 0 && u3v >= 0 && cl >= 0);
    if (gev < 0)
        return 1;

    void *system = NULL;
    CHECK(ZrLibSystemOpen((uint32_t)gev, &system) == 0 && system);
    CHECK(ZrSystemUpdateInterfaceList(system, NULL, 1000) == 0);
    uint32_t interfaces = 0;
    CHECK(ZrSystemGetNumInterfaces(system, &interfaces) == 0 && interfaces >= 1);
    char id[512] = {0};
    /* size goes in as the buffer's capacity and may come back changed, so it is set again before
       each id call. */
    uint64_t size = sizeof id;
    CHECK(ZrSystemGetInterfaceId(system, 0, id, &size) == 0);
    void *iface = NULL;
    CHECK(ZrSystemInterfaceOpen(system, id, &iface) == 0 && iface);
    CHECK(ZrInterfaceUpdateDeviceList(iface, NULL, 1000) == 0);
    uint32_t devices = 0;
    CHECK(ZrInterfaceGetNumDevices(iface, &devices) == 0 && devices >= 1);
    char deviceId[512] = {0};
    size = sizeof deviceId;
    CHECK(ZrInterfaceGetDeviceId(iface, 0, deviceId, &size) == 0);

    /* The device record holds the id at 8, the type at 2056, a 4-byte status at 2568 that must be
       1, and at 4632 four dotted numbers read by sscanf. */
    static unsigned char record[5656];
    memset(record, 0, sizeof record);
    CHECK(ZrInterfaceDeviceGetInfo(iface, deviceId, record) == 0);
    CHECK(strcmp((const char *)record + 8, deviceId) == 0);
    CHECK(strcmp((const char *)record + 2056, "GEV") == 0);
    int32_t status = 0;
    memcpy(&status, record + 2568, 4);
    CHECK(status == 1);
    unsigned a, b, c, d;
    CHECK(sscanf((const char *)record + 4632, "%u.%u.%u.%u", &a, &b, &c, &d) == 4);

    void *device = NULL;
    void *remote = NULL;
    /* A second open of a device that is already open must fail and leave its handle null. */
    CHECK(ZrInterfaceDeviceOpen(iface, deviceId, 3, &device, &remote) == 0 && device && remote);
    void *device2 = NULL;
    void *remote2 = NULL;
    CHECK(ZrInterfaceDeviceOpen(iface, deviceId, 3, &device2, &remote2) != 0 && !device2);

    void *feature = NULL;
    char text[512] = {0};
    CHECK(ZrFeatureGetByName(remote, "DeviceModelName", &feature) == 0);
    /* text[0] being non-zero means the model name is not empty. */
    CHECK(ZrFeatureGetValueString(remote, feature, text, sizeof text, 0, 0) == 0 && text[0]);

    void *width = NULL;
    long long value = 0;
    CHECK(ZrFeatureGetByName(remote, "Width", &width) == 0);
    /* The value 320 is written and read back. The out-of-range write of 1000000 must then be
       refused and leave 320 in place. */
    CHECK(ZrFeatureSetValueInt64(remote, width, 320, 1) == 0);
    CHECK(ZrFeatureGetValueInt64(remote, width, &value, 0, 1) == 0 && value == 320);
    CHECK(ZrFeatureSetValueInt64(remote, width, 1000000, 0) != 0);
    CHECK(ZrFeatureGetValueInt64(remote, width, &value, 0, 1) == 0 && value == 320);

    void *pixelFormat = NULL;
    CHECK(ZrFeatureGetByName(remote, "PixelFormat", &pixelFormat) == 0);
    int32_t result = 0;
    uint32_t entries = 0;
    /* Entries are counted by index until the call fails. That failure must be exactly -1008, not
       some other error, and at least two entries must come before it. */
    while (
        (result = ZrFeatureEnumSubFeatures(remote, pixelFormat, entries, text, sizeof text, &value))
        == 0)
        ++entries;
    CHECK(result == -1008 && entries >= 2);

    /* The system and device handles serve as feature modules too, in the same way as the remote
       handle. */
    CHECK(ZrFeatureGetByName(system, "TLVendorName", &feature) == 0);
    CHECK(ZrFeatureGetByName(system, "TLType", &feature) == 0);
    CHECK(ZrFeatureGetValueString(system, feature, text, sizeof text, 0, 0) == 0);
    CHECK(strcmp(text, "GEV") == 0);
    CHECK(ZrFeatureGetByName(device, "DeviceID", &feature) == 0);
    CHECK(ZrFeatureGetValueString(device, feature, text, sizeof text, 0, 0) == 0);
    CHECK(strcmp(text, deviceId) == 0);

    /* Handles are closed from the inside out: the device, then the system, then the library. */
    CHECK(ZrDeviceClose(device) == 0);
    CHECK(ZrSystemClose(system) == 0);
    CHECK(ZrLibClose() == 0);
    if (failures == 0)
        printf("all steps hold\n");
    return failures == 0 ? 0 : 1;
}
