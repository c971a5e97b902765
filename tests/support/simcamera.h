#pragma once
// A simulated camera through the SDK's public C functions, as the viewer reaches it, with
// its producer's control interface beside it; acquisitions and single frames of its
// stream; and the base of test cases that initialise the SDK for every test function.

#include "simproducers.h"
#include "testsupport.h"

#include <Trelvik/Trelvik.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <initializer_list>
#include <vector>

// Initialises the SDK on the producers in dir, which stay loaded for the process.
bool initSdk(const QByteArray &dir = SimProducers::folder());
// The SDK's system index of a transport-layer type, -1 when there is none.
int systemIndex(const char *tlType);

class SimCamera
{
public:
    // With an SDK of its own: resets the producer of tlType, initialises the SDK on dir and
    // opens deviceId there for control, with its stream; ok() tells whether every step
    // worked. The SDK closes with the camera.
    explicit SimCamera(const char *tlType = "GEV", const char *deviceId = "SIM-GEV-0001",
                       const QByteArray &dir = SimProducers::folder());
    // On the SDK that the caller initialised (SimSdkTest does so for every test function):
    // open() opens the camera, and its handles close with the SDK.
    enum Sdk { OnOpenSdk };
    explicit SimCamera(Sdk);
    ~SimCamera();
    SimCamera(const SimCamera &) = delete;
    SimCamera &operator=(const SimCamera &) = delete;

    // Opens the system of tlType and deviceId through the first of its interfaces that
    // lists it (interfaceHandle: that interface, else the first one), with that access;
    // the stream stays closed. The SDK's answer of the step that failed.
    ZR_RESULT open(const char *tlType, const char *deviceId,
                   int32_t access = ZR_DEVICE_ACCESS_CONTROL);
    // Opens the camera (again) for control, with its stream; true when both are open.
    bool openDevice();
    void closeDevice();

    bool ok() const { return control.ok() && device && remote && stream; }

    // A feature of module (the camera's features by default); null when it is missing.
    ZR_FEATURE_HANDLE feature(const char *name, ZR_MODULE_HANDLE module = nullptr) const;
    // Integer of module's feature; -1 when it cannot be read.
    long long integer(const char *name, ZR_MODULE_HANDLE module = nullptr) const;
    ZR_RESULT setInteger(const char *name, long long value) const;
    // Floating-point value; -1 when it cannot be read.
    double real(const char *name) const;
    ZR_RESULT setReal(const char *name, double value) const;
    // The current entry's name, empty when it cannot be read.
    QByteArray entry(const char *name) const;
    // The information record; interfaceType 0 when the feature cannot be described.
    ZR_FEATURE_INFO info(const char *name) const;
    ZR_RESULT execute(const char *name) const;
    // Selects an enumeration entry by its position, as the viewer's tools do: the entry's
    // integer value is looked up and written.
    ZR_RESULT selectIndex(const char *name, int index) const;

    // The camera's memory through the device handle, as the register view reaches it;
    // empty when it cannot be read whole.
    QByteArray readMemory(uint32_t address, unsigned long size) const;
    ZR_RESULT writeMemory(uint32_t address, const QByteArray &bytes) const;
    // 32-bit words in the camera's byte order (little-endian on USB3 Vision only).
    QByteArray words(std::initializer_list<uint32_t> values) const;
    QByteArray words(const std::vector<uint32_t> &values) const;
    uint32_t word(const QByteArray &bytes, int index = 0) const;

    QByteArray tlType;
    QByteArray deviceId;
    SimProducers::Control control; // of the producer the SDK drives
    ZR_SYSTEM_HANDLE system = nullptr;
    ZR_INTERFACE_HANDLE interfaceHandle = nullptr;
    ZR_DEVICE_HANDLE device = nullptr;
    ZR_REMOTE_DEVICE_HANDLE remote = nullptr;
    ZR_STREAM_HANDLE stream = nullptr;

private:
    bool m_ownsSdk = false;
};

// What the camera's stream has done so far, for a failure message.
QString streamState(const SimCamera &camera);

// An acquisition on the camera's stream: buffers of the stream's payload announced with
// the addresses of tags as user pointers and queued, the stream and the camera started.
// The producer allocates the buffers, or with Memory::Caller they are the blocks of
// memory. Used from one thread at a time.
class Acquisition
{
public:
    enum class Memory { Producer, Caller };
    explicit Acquisition(const SimCamera &camera, int buffers = 5,
                         Memory memory = Memory::Producer);
    // With Memory::Caller, stops what is still announced: the producer fills no block that
    // is gone.
    ~Acquisition();

    // false when a step fails; failure names it and the SDK's answer (so does next()).
    bool start(uint64_t frames = ZR_INFINITE_FRAMES);
    // The next frame's record and handle, whose user pointer must be the tag of the same
    // buffer (ZR_ERR_INVALID_BUFFER otherwise). A frame that must come may take long on a
    // busy machine under a sanitizer (over 2 s seen).
    ZR_RESULT next(_ZR_BUFFER_INFO *info, ZR_BUFFER_HANDLE *handle, uint32_t timeoutMs = 10000);
    // Stops the camera and the stream, empties the queues and revokes the buffers; true
    // when every buffer came back with its user pointer.
    bool stop();

    const SimCamera &camera;
    std::vector<int> tags;
    std::vector<ZR_BUFFER_HANDLE> handles;
    // With Memory::Caller: the buffers' memory, one block of the payload's size each, in
    // the order of tags.
    std::vector<std::vector<unsigned char>> memory;
    quint64 payload = 0;
    QString failure;

private:
    ZR_RESULT failed(const char *step, ZR_RESULT code);
    Memory m_memory;
};

// One frame of 8-bit pixels.
struct Frame {
    QByteArray pixels;
    int width = 0;
    int height = 0;
    uint64_t format = 0;
    QString failure; // the step that failed, with the stream's counters, when no frame came

    bool ok() const { return failure.isEmpty(); }
    int at(int x, int y) const { return uint8_t(pixels.at(y * width + x)); }
    double mean(int x0, int y0, int w, int h) const;
};

// One frame of a freshly started acquisition, so that every earlier write is in it. The
// wait is generous: a loaded machine may hold the producer thread back.
Frame grabFrame(const SimCamera &camera);

// The base of test cases over the SDK and the simulated producers: skipped where the
// producers are not built; every test function starts with the producers' configured
// cameras and the SDK initialised on them, and ends with the SDK closed and the producers
// reset.
class SimSdkTest : public QObject
{
    Q_OBJECT

protected slots:
    void initTestCase();
    void init();
    void cleanup();
};

// Skips the current test function where the simulated producers are not built.
#define LUMIVEX_SKIP_WITHOUT_PRODUCERS()                                                           \
    do {                                                                                           \
        if (!SimProducers::built())                                                                \
            LUMIVEX_SKIP_MISSING_FIXTURE("the simulated producers are not built");                 \
    } while (false)
