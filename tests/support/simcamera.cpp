/*
 * Drives simulated producers through the Zr SDK for tests. initSdk and systemIndex find a system
 * by transport type. SimCamera then opens system, interface, device, remote module and stream in
 * that order, reads and writes features by name on the remote module, and packs memory words in
 * the transport's byte order. Acquisition announces one buffer per entry of its tags vector, using
 * each tag's address as the user pointer. It queues the buffers and starts acquisition, checks
 * every delivered buffer against its tag, and on stop revokes all of them and checks that every
 * tag came back. grabFrame uses this to fetch one frame, and SimSdkTest resets producers and opens
 * and closes the library around each case.
 */
#include "simcamera.h"

#include "testsupport.h"

#include <QtTest/QtTest>

#include <set>

// Returns true only when ZrLibInit succeeds; keepLoaded is called first either way.
bool initSdk(const QByteArray &dir)
{
    SimProducers::keepLoaded(dir);
    return ZrLibInit(dir.constData(), "", "", "") == ZR_ERR_SUCCESS;
}

// Returns the index of the first system whose type matches exactly, or -1 when none does.
int systemIndex(const char *tlType)
{
    uint32_t count = 0;
    ZrLibSystemGetCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
        ZR_TL_INFO info{};
        if (ZrLibSystemGetInfo(i, &info) == ZR_ERR_SUCCESS && qstrcmp(info.tlType, tlType) == 0)
            return int(i);
    }
    return -1;
}

// --- SimCamera ----------------------------------------------------------------------------

SimCamera::SimCamera(const char *tlType, const char *deviceId, const QByteArray &dir)
    : tlType(tlType), deviceId(deviceId), control(SimProducers::control(tlType, dir)),
      m_ownsSdk(true)
{
    // Reset is called only when the producer's control provides it.
    if (control.reset)
        control.reset();
    // The device is opened only after the library initialised; otherwise every handle stays null.
    if (initSdk(dir))
        openDevice();
}

// Leaves the SDK untouched. The destructor closes device and library only when m_ownsSdk is set,
// and only the other constructor sets it here.
SimCamera::SimCamera(Sdk) {}

SimCamera::~SimCamera()
{
    if (!m_ownsSdk)
        return;
    closeDevice();
    ZrLibClose();
}

ZR_RESULT SimCamera::open(const char *type, const char *id, int32_t access)
{
    tlType = type;
    deviceId = id;
    // A control is fetched only when none is loaded yet, and an open system is reused across
    // calls.
    if (!control.library)
        control = SimProducers::control(type);
    if (!system) {
        const int index = systemIndex(type);
        if (index < 0)
            return ZR_ERR_NOT_AVAILABLE;
        if (const ZR_RESULT code = ZrLibSystemOpen(uint32_t(index), &system))
            return code;
    }
    if (const ZR_RESULT code = ZrSystemUpdateInterfaceList(system, nullptr, 1000))
        return code;
    uint32_t interfaces = 0;
    if (const ZR_RESULT code = ZrSystemGetNumInterfaces(system, &interfaces))
        return code;
    // The first interface that opens is kept as a fallback, and it decides the error code at the
    // end.
    interfaceHandle = nullptr;
    for (uint32_t i = 0; i < interfaces; ++i) {
        char name[512] = {};
        uint64_t size = sizeof name;
        ZR_INTERFACE_HANDLE iface = nullptr;
        if (ZrSystemGetInterfaceId(system, i, name, &size) != ZR_ERR_SUCCESS
            || ZrSystemInterfaceOpen(system, name, &iface) != ZR_ERR_SUCCESS)
            continue;
        if (!interfaceHandle)
            interfaceHandle = iface;
        ZrInterfaceUpdateDeviceList(iface, nullptr, 1000);
        uint32_t devices = 0;
        ZrInterfaceGetNumDevices(iface, &devices);
        for (uint32_t d = 0; d < devices; ++d) {
            char listed[512] = {};
            // The size is reset to the full buffer before each query, because each call takes it
            // by pointer.
            size = sizeof listed;
            if (ZrInterfaceGetDeviceId(iface, d, listed, &size) == ZR_ERR_SUCCESS
                && deviceId == listed) {
                interfaceHandle = iface;
                return ZrInterfaceDeviceOpen(iface, id, access, &device, &remote);
            }
        }
    }
    // Returns ZR_ERR_NOT_AVAILABLE when an interface opened but listed no matching device, and
    // ZR_ERR_ERROR when no interface opened at all.
    return interfaceHandle ? ZR_ERR_NOT_AVAILABLE : ZR_ERR_ERROR;
}

// Opens only stream 0 and reports success only when that stream opened.
bool SimCamera::openDevice()
{
    if (open(tlType.constData(), deviceId.constData()) != ZR_ERR_SUCCESS)
        return false;
    char streamId[512] = {};
    uint64_t size = sizeof streamId;
    if (ZrDeviceGetStreamId(device, 0, streamId, &size) == ZR_ERR_SUCCESS)
        ZrDeviceStreamOpen(device, streamId, &stream);
    return stream != nullptr;
}

// Closes the stream before the device and then nulls every handle, so a second call closes
// nothing.
void SimCamera::closeDevice()
{
    if (stream)
        ZrStreamClose(stream);
    if (device)
        ZrDeviceClose(device);
    stream = nullptr;
    device = nullptr;
    remote = nullptr;
}

// Looks the feature up on the remote module unless another module is given, and returns null when
// the lookup fails.
ZR_FEATURE_HANDLE SimCamera::feature(const char *name, ZR_MODULE_HANDLE module) const
{
    ZR_FEATURE_HANDLE handle = nullptr;
    return ZrFeatureGetByName(module ? module : remote, name, &handle) == ZR_ERR_SUCCESS ? handle
                                                                                         : nullptr;
}

// The value starts at -1, and that is what is returned if the read leaves it unwritten. Passing
// the stream as the module reads stream features, as streamState does.
long long SimCamera::integer(const char *name, ZR_MODULE_HANDLE module) const
{
    long long value = -1;
    ZrFeatureGetValueInt64(module ? module : remote, feature(name, module), &value, false, true);
    return value;
}

ZR_RESULT SimCamera::setInteger(const char *name, long long value) const
{
    return ZrFeatureSetValueInt64(remote, feature(name), value, false);
}

double SimCamera::real(const char *name) const
{
    double value = -1;
    ZrFeatureGetValueFloat(remote, feature(name), &value, false, true);
    return value;
}

ZR_RESULT SimCamera::setReal(const char *name, double value) const
{
    return ZrFeatureSetValueFloat(remote, feature(name), value, false);
}

// Returns the current entry's text, or an empty array on failure.
QByteArray SimCamera::entry(const char *name) const
{
    char text[ZR_TEXT_SIZE] = {};
    return ZrFeatureGetValueEnum(remote, feature(name), text, sizeof text, false, true)
            == ZR_ERR_SUCCESS
        ? QByteArray(text)
        : QByteArray();
}

// Returns a zeroed record when the lookup fails.
ZR_FEATURE_INFO SimCamera::info(const char *name) const
{
    ZR_FEATURE_INFO record{};
    if (ZrFeatureGetInfo(remote, feature(name), &record) != ZR_ERR_SUCCESS)
        record = ZR_FEATURE_INFO{};
    return record;
}

ZR_RESULT SimCamera::execute(const char *name) const
{
    return ZrFeatureCommandExecute(remote, feature(name), 2000, 0);
}

// Fetches the entry at that index to get its integer value, then sets the feature to that value.
ZR_RESULT SimCamera::selectIndex(const char *name, int index) const
{
    char text[ZR_TEXT_SIZE] = {};
    long long value = 0;
    if (const ZR_RESULT code = ZrFeatureEnumSubFeatures(remote, feature(name), uint32_t(index),
                                                        text, sizeof text, &value))
        return code;
    return ZrFeatureSetValueInt64Enum(remote, feature(name), value, false);
}

// Returns an empty array unless exactly size bytes were read.
QByteArray SimCamera::readMemory(uint32_t address, unsigned long size) const
{
    QByteArray bytes(int(size), '\0');
    unsigned long length = size;
    if (ZrDeviceRead(device, address, bytes.data(), &length) != ZR_ERR_SUCCESS || length != size)
        return QByteArray();
    return bytes;
}

ZR_RESULT SimCamera::writeMemory(uint32_t address, const QByteArray &bytes) const
{
    unsigned long length = static_cast<unsigned long>(bytes.size());
    return ZrDeviceWrite(device, address, bytes.constData(), &length);
}

QByteArray SimCamera::words(std::initializer_list<uint32_t> values) const
{
    return words(std::vector<uint32_t>(values));
}

// U3V, compared case-insensitively, packs words little-endian and every other type packs them
// big-endian. 0x11223344 becomes 44 33 22 11 on U3V and 11 22 33 44 otherwise.
QByteArray SimCamera::words(const std::vector<uint32_t> &values) const
{
    const bool little = tlType.toUpper() == "U3V";
    QByteArray bytes;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            bytes.append(char(v >> (little ? 8 * i : 24 - 8 * i)));
    return bytes;
}

// Reads the word at byte offset 4 * index, in the same byte order that words() uses.
uint32_t SimCamera::word(const QByteArray &bytes, int index) const
{
    const bool little = tlType.toUpper() == "U3V";
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes.at(4 * index + i))) << (little ? 8 * i : 24 - 8 * i);
    return v;
}

QString streamState(const SimCamera &camera)
{
    ZR_STREAM_INFO info{};
    if (ZrStreamGetInfo(camera.stream, &info) != ZR_ERR_SUCCESS)
        return QStringLiteral("stream information unavailable");
    // The producer's own counts tell frames never made from frames the SDK took back.
    return QStringLiteral(
               "producer started %1 and delivered %2; delivered %3, underrun %4, announced %5, "
               "queued %6, awaiting delivery %7, grabbing %8, payload %9")
        .arg(camera.integer("StreamStartedFrameCount", camera.stream))
        .arg(camera.integer("StreamDeliveredFrameCount", camera.stream))
        .arg(info.numDelivered)
        .arg(info.numUnderrun)
        .arg(info.numAnnounced)
        .arg(info.numQueued)
        .arg(info.numAwaitDelivery)
        .arg(info.isGrabbing)
        .arg(info.payloadSize);
}

// --- Acquisition ---------------------------------------------------------------------------

Acquisition::Acquisition(const SimCamera &camera, int buffers, Memory memory)
    : camera(camera), tags(size_t(buffers)), m_memory(memory)
{}

// With caller memory the stream still points into memory, a member destroyed along with this
// object, so the buffers are revoked first.
Acquisition::~Acquisition()
{
    if (m_memory == Memory::Caller && !handles.empty())
        stop();
}

// Records which step failed and returns its nonzero code, so `return !failed(...)` yields false.
ZR_RESULT Acquisition::failed(const char *step, ZR_RESULT code)
{
    failure = QStringLiteral("%1 answered %2").arg(QLatin1String(step)).arg(code);
    return code;
}

bool Acquisition::start(uint64_t frames)
{
    ZR_STREAM_INFO info{};
    if (const ZR_RESULT code = ZrStreamGetInfo(camera.stream, &info))
        return !failed("ZrStreamGetInfo", code);
    // Uses the stream's payload size when it defines one, and otherwise the camera's PayloadSize
    // feature.
    payload = info.definesPayloadSize ? info.payloadSize : 0;
    if (payload == 0)
        payload = quint64(camera.integer("PayloadSize"));
    if (m_memory == Memory::Caller)
        memory.assign(tags.size(), std::vector<unsigned char>(size_t(payload)));
    for (size_t i = 0; i < tags.size(); ++i) {
        ZR_BUFFER_HANDLE handle = nullptr;
        if (m_memory == Memory::Caller) {
            // Each tag's address is the user pointer that next() and stop() check buffers against.
            if (const ZR_RESULT code = ZrStreamAnnounceBuffer(camera.stream, memory[i].data(),
                                                              uint32_t(payload), &tags[i], &handle))
                return !failed("ZrStreamAnnounceBuffer", code);
        } else if (const ZR_RESULT code = ZrStreamAllocAndAnnounceBuffer(
                       camera.stream, uint32_t(payload), &tags[i], &handle)) {
            return !failed("ZrStreamAllocAndAnnounceBuffer", code);
        }
        handles.push_back(handle);
    }
    // Buffers are queued only after all of them have been announced, and the stream is started
    // before the camera's AcquisitionStart command.
    for (ZR_BUFFER_HANDLE handle : handles)
        if (const ZR_RESULT code = ZrStreamQueueBuffer(camera.stream, handle))
            return !failed("ZrStreamQueueBuffer", code);
    if (const ZR_RESULT code = ZrStreamAcquisitionStart(camera.stream, 0, frames))
        return !failed("ZrStreamAcquisitionStart", code);
    if (const ZR_RESULT code = camera.execute("AcquisitionStart"))
        return !failed("AcquisitionStart", code);
    return true;
}

ZR_RESULT Acquisition::next(_ZR_BUFFER_INFO *info, ZR_BUFFER_HANDLE *handle, uint32_t timeoutMs)
{
    void *user = nullptr;
    if (const ZR_RESULT code = ZrStreamWaitForNewBuffer(camera.stream, &user, handle, timeoutMs))
        return failed("ZrStreamWaitForNewBuffer", code);
    // The user pointer names the same buffer as the handle.
    const auto index = size_t(static_cast<int *>(user) - tags.data());
    // A user pointer at tags[1] gives index 1, and handles[1] must then be the handle returned.
    if (user < tags.data() || index >= tags.size() || handles[index] != *handle)
        return failed("the user pointer", ZR_ERR_INVALID_BUFFER);
    if (const ZR_RESULT code = ZrStreamBufferGetInfo(camera.stream, *handle, info))
        return failed("ZrStreamBufferGetInfo", code);
    return ZR_ERR_SUCCESS;
}

// Stops the camera and then the stream, moves queued buffers to output, discards them, and revokes
// each one. Returns true only when the set of returned user pointers equals the set of tag
// addresses.
bool Acquisition::stop()
{
    camera.execute("AcquisitionStop");
    ZrStreamAcquisitionStop(camera.stream, 0);
    ZrStreamFlushQueue(camera.stream, ZR_FLUSH_INPUT_TO_OUTPUT);
    ZrStreamFlushQueue(camera.stream, ZR_FLUSH_OUTPUT_DISCARD);
    std::set<void *> returned;
    for (ZR_BUFFER_HANDLE handle : handles) {
        void *user = nullptr;
        if (ZrStreamRevokeBuffer(camera.stream, handle, nullptr, &user) == ZR_ERR_SUCCESS)
            returned.insert(user);
    }
    handles.clear();
    std::set<void *> expected;
    for (int &tag : tags)
        expected.insert(&tag);
    return returned == expected;
}

// --- Frames --------------------------------------------------------------------------------

double Frame::mean(int x0, int y0, int w, int h) const
{
    // For a 2 x 2 area with values 10, 20, 30 and 40 the sum is 100 and the mean 25.
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            sum += at(x, y);
    return sum / (w * h);
}

// Uses two buffers and waits up to 10 s for one. Only one byte per pixel is accepted: a 640 x 480
// frame must hold 307200 bytes, and otherwise failure describes the mismatch.
Frame grabFrame(const SimCamera &camera)
{
    Frame frame;
    Acquisition acquisition(camera, 2);
    _ZR_BUFFER_INFO info{};
    ZR_BUFFER_HANDLE handle = nullptr;
    if (!acquisition.start() || acquisition.next(&info, &handle, 10000) != ZR_ERR_SUCCESS)
        frame.failure = acquisition.failure + QStringLiteral(" (%1)").arg(streamState(camera));
    else if (info.imageSize != info.width * info.height)
        frame.failure = QStringLiteral("a %1 x %2 frame of %3 bytes")
                            .arg(info.width)
                            .arg(info.height)
                            .arg(info.imageSize);
    else {
        frame.pixels = QByteArray(static_cast<const char *>(info.imageData), int(info.imageSize));
        frame.width = int(info.width);
        frame.height = int(info.height);
        frame.format = info.pixelFormat;
    }
    // Stops in every case, including after a failed start.
    acquisition.stop();
    return frame;
}

// --- SimSdkTest ----------------------------------------------------------------------------

void SimSdkTest::initTestCase()
{
    if (!SimProducers::built())
        LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");
}

// Producers are reset before the library is initialised with initSdk's default directory.
void SimSdkTest::init()
{
    SimProducers::resetAll();
    QVERIFY(initSdk());
}

// The library is closed before the producers are reset.
void SimSdkTest::cleanup()
{
    ZrLibClose();
    SimProducers::resetAll();
}
