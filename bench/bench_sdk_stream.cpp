// Frame delivery of the simulated GEV camera through the SDK: 2048 x 2048 Mono8 frames,
// five buffers, each queued back at once. The cost of a frame is the CPU time of the
// whole process (producer thread and SDK) per frame, side by side with a memcpy of one
// such frame in the same run, in a tight loop and at the camera's pace; each runs five
// times (compare the medians). The producer runs from a copy in a temporary folder, with
// a configuration file beside it that gives its cameras a 2048 x 2048 sensor.
//
// Delivery_Sdk runs the camera at its top rate of 1000 fps: the producer sleeps between
// frames, and a copy right after waking finds its caches cold, which Delivery_MemcpyPaced
// shows for the bare copy. Delivery_SdkUnpaced runs a second camera whose frame-rate limit
// the file raises to 100 kHz (10 us exposure), so frames follow each other back to back.
// The counter wall_fps is the rate frames arrived at. The frames of a whole cycle of the
// camera's prerendered picture are taken before the measurement.
//
//   LUMIVEX_CTI_DIR=build/Frameworks/Trelvik.framework/Libraries/cti build/bin/bench_sdk_stream

#include <Trelvik/Trelvik.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr long long kSide = 2048;
constexpr size_t kFrameBytes = size_t(kSide) * size_t(kSide);
constexpr int kBuffers = 5;
constexpr int kWarmUpFrames = 130; // more than a whole cycle of the prerendered picture

// The folder holding the producer copy and its configuration; empty when it could not be made.
std::string producerDir;

struct Camera
{
    ZR_SYSTEM_HANDLE system = nullptr;
    ZR_DEVICE_HANDLE device = nullptr;
    ZR_REMOTE_DEVICE_HANDLE remote = nullptr;
    ZR_STREAM_HANDLE stream = nullptr;
    long long width = 0, height = 0;

    ZR_FEATURE_HANDLE feature(const char *name)
    {
        ZR_FEATURE_HANDLE handle = nullptr;
        ZrFeatureGetByName(remote, name, &handle);
        return handle;
    }

    long long integer(const char *name)
    {
        long long value = 0;
        ZrFeatureGetValueInt64(remote, feature(name), &value, false, true);
        return value;
    }

    bool open(const char *dir, uint32_t index, double frameRate)
    {
        if (ZrLibInit(dir, "", "", "") != 0)
            return false;
        uint32_t count = 0;
        ZrLibSystemGetCount(&count);
        for (uint32_t i = 0; i < count && !system; ++i) {
            ZR_TL_INFO info{};
            if (ZrLibSystemGetInfo(i, &info) == 0 && std::strcmp(info.tlType, "GEV") == 0)
                ZrLibSystemOpen(i, &system);
        }
        char id[512] = {};
        uint64_t size = sizeof id;
        ZR_INTERFACE_HANDLE iface = nullptr;
        if (!system || ZrSystemUpdateInterfaceList(system, nullptr, 1000) != 0
            || ZrSystemGetInterfaceId(system, 0, id, &size) != 0
            || ZrSystemInterfaceOpen(system, id, &iface) != 0
            || ZrInterfaceUpdateDeviceList(iface, nullptr, 1000) != 0)
            return false;
        size = sizeof id;
        if (ZrInterfaceGetDeviceId(iface, index, id, &size) != 0
            || ZrInterfaceDeviceOpen(iface, id, ZR_DEVICE_ACCESS_CONTROL, &device, &remote) != 0)
            return false;
        ZrFeatureSetValueInt64(remote, feature("OffsetX"), 0, false);
        ZrFeatureSetValueInt64(remote, feature("OffsetY"), 0, false);
        ZrFeatureSetValueEnum(remote, feature("PixelFormat"), "Mono8", false);
        ZrFeatureSetValueInt64(remote, feature("Width"), kSide, false);
        ZrFeatureSetValueInt64(remote, feature("Height"), kSide, false);
        ZrFeatureSetValueFloat(remote, feature("ExposureTime"), 10.0, false);
        ZrFeatureSetValueFloat(remote, feature("AcquisitionFrameRate"), frameRate, false);
        width = integer("Width");
        height = integer("Height");
        size = sizeof id;
        return ZrDeviceGetStreamId(device, 0, id, &size) == 0 && ZrDeviceStreamOpen(device, id, &stream) == 0;
    }

    ~Camera()
    {
        if (stream)
            ZrStreamClose(stream);
        if (device)
            ZrDeviceClose(device);
        ZrLibClose();
    }
};

// One frame delivered and queued back at once; false when none came.
bool takeFrame(ZR_STREAM_HANDLE stream)
{
    void *user = nullptr;
    ZR_BUFFER_HANDLE buffer = nullptr;
    if (ZrStreamWaitForNewBuffer(stream, &user, &buffer, 2000) != 0)
        return false;
    _ZR_BUFFER_INFO info{};
    ZrStreamBufferGetInfo(stream, buffer, &info);
    benchmark::DoNotOptimize(info.imageData);
    ZrStreamQueueBuffer(stream, buffer);
    return true;
}

// Delivers frames of camera `index` of the configuration at `frameRate`.
void delivery(benchmark::State &state, uint32_t index, double frameRate)
{
    Camera camera;
    if (producerDir.empty() || !camera.open(producerDir.c_str(), index, frameRate)) {
        state.SkipWithError("no simulated GEV camera (set LUMIVEX_CTI_DIR)");
        return;
    }
    if (camera.width != kSide || camera.height != kSide) {
        state.SkipWithError("the camera refused 2048 x 2048");
        return;
    }
    const long long payload = camera.integer("PayloadSize");
    int tags[kBuffers];
    std::vector<ZR_BUFFER_HANDLE> buffers(kBuffers);
    for (int i = 0; i < kBuffers; ++i) {
        ZrStreamAllocAndAnnounceBuffer(camera.stream, uint32_t(payload), &tags[i], &buffers[i]);
        ZrStreamQueueBuffer(camera.stream, buffers[i]);
    }
    ZrStreamAcquisitionStart(camera.stream, 0, ZR_INFINITE_FRAMES);
    ZrFeatureCommandExecute(camera.remote, camera.feature("AcquisitionStart"), 2000, 0);
    bool ok = true;
    for (int i = 0; i < kWarmUpFrames && ok; ++i)
        ok = takeFrame(camera.stream);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!ok || !takeFrame(camera.stream)) {
            state.SkipWithError("no frame within 2000 ms");
            ok = false;
            break;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.counters["wall_fps"] = wall > 0 ? double(state.iterations()) / wall : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
    ZrFeatureCommandExecute(camera.remote, camera.feature("AcquisitionStop"), 2000, 0);
    ZrStreamAcquisitionStop(camera.stream, 0);
    ZrStreamFlushQueue(camera.stream, ZR_FLUSH_INPUT_TO_OUTPUT);
    ZrStreamFlushQueue(camera.stream, ZR_FLUSH_OUTPUT_DISCARD);
    for (ZR_BUFFER_HANDLE buffer : buffers)
        ZrStreamRevokeBuffer(camera.stream, buffer, nullptr, nullptr);
}

void Delivery_Sdk(benchmark::State &state)
{
    delivery(state, 0, 1000.0);
}

void Delivery_SdkUnpaced(benchmark::State &state)
{
    delivery(state, 1, 100000.0);
}

void Delivery_Memcpy(benchmark::State &state)
{
    std::vector<unsigned char> in(kFrameBytes, 0x5A), out(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kFrameBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

// The same memcpy at the camera's pace: once per period (1 ms), the thread sleeping in
// between as the producer's does. Waking up makes a copy dearer than in a tight loop
// (caches and TLB cold), so this shows how much of Delivery_Sdk's cost any copy at that
// pace has.
void Delivery_MemcpyPaced(benchmark::State &state)
{
    std::vector<unsigned char> in(kFrameBytes, 0x5A), out(kFrameBytes);
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state) {
        due += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(due);
        std::memcpy(out.data(), in.data(), kFrameBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

// A copy of the GEV producer in a fresh folder, beside a configuration with two cameras
// of a 2048 x 2048 sensor, the second without the 1000 fps limit; the cameras keep their
// stored state there too.
std::string makeProducerDir()
{
    namespace fs = std::filesystem;
    const char *ctiDir = std::getenv("LUMIVEX_CTI_DIR");
    if (!ctiDir)
        return {};
    char pattern[] = "/tmp/bench_sdk_stream.XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const fs::path dir = pattern;
    std::error_code error;
    fs::copy_file(fs::path(ctiDir) / "zr_gev_tl.cti", dir / "zr_gev_tl.cti", error);
    std::ofstream conf(dir / "zr_gev_tl.conf");
    conf << "[interface BENCH-IF0]\n"
            "[camera BENCH-0001]\ninterface = BENCH-IF0\nmodel = Bench\nsensor = 2048x2048\n"
            "[camera BENCH-0002]\ninterface = BENCH-IF0\nmodel = Bench unpaced\nsensor = 2048x2048\n"
            "frame-rate-max = 100000\n";
    conf.close();
    if (error || !conf) {
        fs::remove_all(dir, error);
        return {};
    }
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    return dir.string();
}

} // namespace

BENCHMARK(Delivery_Sdk)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);
BENCHMARK(Delivery_SdkUnpaced)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);
BENCHMARK(Delivery_Memcpy)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(Delivery_MemcpyPaced)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    producerDir = makeProducerDir();
    if (producerDir.empty())
        std::fprintf(stderr, "bench_sdk_stream: cannot prepare the producer (LUMIVEX_CTI_DIR unset or unusable)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!producerDir.empty()) {
        std::error_code error;
        std::filesystem::remove_all(producerDir, error);
    }
    return 0;
}
