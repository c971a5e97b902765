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

#include "simcamera.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr long long kSide = 2048;
constexpr size_t kFrameBytes = size_t(kSide) * size_t(kSide);
constexpr int kBuffers = 5;
constexpr int kWarmUpFrames = 130; // more than a whole cycle of the prerendered picture

// The producer copy and its configuration; null when it could not be made.
std::unique_ptr<SimProducers::Copy> producer;

// One frame delivered and queued back at once; false when none came.
bool takeFrame(Acquisition &acquisition)
{
    _ZR_BUFFER_INFO info{};
    ZR_BUFFER_HANDLE buffer = nullptr;
    const ZR_RESULT code = acquisition.next(&info, &buffer, 2000);
    benchmark::DoNotOptimize(info.imageData);
    if (buffer)
        ZrStreamQueueBuffer(acquisition.camera.stream, buffer);
    return code == ZR_ERR_SUCCESS;
}

// Delivers frames of camera deviceId of the configuration at `frameRate`, Mono8 on the
// whole sensor with a short exposure.
void delivery(benchmark::State &state, const char *deviceId, double frameRate)
{
    if (!producer || !producer->ok()) {
        state.SkipWithError("no simulated GEV camera (set LUMIVEX_CTI_DIR)");
        return;
    }
    SimCamera camera("GEV", deviceId, producer->dir());
    if (!camera.ok()) {
        state.SkipWithError("no simulated GEV camera (set LUMIVEX_CTI_DIR)");
        return;
    }
    camera.setInteger("OffsetX", 0);
    camera.setInteger("OffsetY", 0);
    ZrFeatureSetValueEnum(camera.remote, camera.feature("PixelFormat"), "Mono8", false);
    camera.setInteger("Width", kSide);
    camera.setInteger("Height", kSide);
    camera.setReal("ExposureTime", 10.0);
    camera.setReal("AcquisitionFrameRate", frameRate);
    if (camera.integer("Width") != kSide || camera.integer("Height") != kSide) {
        state.SkipWithError("the camera refused 2048 x 2048");
        return;
    }
    Acquisition acquisition(camera, kBuffers);
    bool ok = acquisition.start();
    for (int i = 0; i < kWarmUpFrames && ok; ++i)
        ok = takeFrame(acquisition);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!ok || !takeFrame(acquisition)) {
            state.SkipWithError("no frame within 2000 ms");
            ok = false;
            break;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.counters["wall_fps"] = wall > 0 ? double(state.iterations()) / wall : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
    acquisition.stop();
}

void Delivery_Sdk(benchmark::State &state) { delivery(state, "BENCH-0001", 1000.0); }

void Delivery_SdkUnpaced(benchmark::State &state) { delivery(state, "BENCH-0002", 100000.0); }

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

} // namespace

BENCHMARK(Delivery_Sdk)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->Repetitions(5);
BENCHMARK(Delivery_SdkUnpaced)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->Repetitions(5);
BENCHMARK(Delivery_Memcpy)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(Delivery_MemcpyPaced)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->Repetitions(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A copy of the GEV producer in a fresh folder, beside a configuration with two cameras
    // of a 2048 x 2048 sensor, the second without the 1000 fps limit; the cameras keep their
    // stored state there too.
    producer = std::make_unique<SimProducers::Copy>(
        "GEV",
        "[interface BENCH-IF0]\n"
        "[camera BENCH-0001]\ninterface = BENCH-IF0\nmodel = Bench\nsensor = 2048x2048\n"
        "[camera BENCH-0002]\ninterface = BENCH-IF0\nmodel = Bench unpaced\nsensor = 2048x2048\n"
        "frame-rate-max = 100000\n");
    if (producer->ok())
        qputenv("XDG_CONFIG_HOME", producer->dir() + "/config");
    else
        std::fprintf(
            stderr,
            "bench_sdk_stream: cannot prepare the producer (LUMIVEX_CTI_DIR unset or unusable)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    producer.reset();
    return 0;
}
