// Frame delivery of the simulated GEV camera through the SDK: 2048 x 2048 Mono8 frames,
// five buffers, each queued back at once. The cost of a frame is the CPU time of the
// whole process (producer thread and SDK) per frame, side by side with a memcpy of one
// such frame (run after it). The producer's own pacing is set to its fastest.
//
//   LUMIVEX_CTI_DIR=build/Frameworks/Trelvik.framework/Libraries/cti build/bin/bench_sdk_stream

#include <Trelvik/Trelvik.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes of the frames Delivery_Sdk received (the camera may be smaller than 2048 x 2048).
size_t frameBytes = 2048 * 2048;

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

    bool open(const char *dir)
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
        if (ZrInterfaceGetDeviceId(iface, 0, id, &size) != 0
            || ZrInterfaceDeviceOpen(iface, id, ZR_DEVICE_ACCESS_CONTROL, &device, &remote) != 0)
            return false;
        long long widthMax = 0, heightMax = 0;
        ZrFeatureSetValueInt64(remote, feature("OffsetX"), 0, false);
        ZrFeatureSetValueInt64(remote, feature("OffsetY"), 0, false);
        ZrFeatureGetValueInt64(remote, feature("WidthMax"), &widthMax, false, true);
        ZrFeatureGetValueInt64(remote, feature("HeightMax"), &heightMax, false, true);
        width = std::min(2048LL, widthMax);
        height = std::min(2048LL, heightMax);
        ZrFeatureSetValueEnum(remote, feature("PixelFormat"), "Mono8", false);
        ZrFeatureSetValueInt64(remote, feature("Width"), width, false);
        ZrFeatureSetValueInt64(remote, feature("Height"), height, false);
        ZrFeatureSetValueFloat(remote, feature("ExposureTime"), 10.0, false);
        ZrFeatureSetValueFloat(remote, feature("AcquisitionFrameRate"), 1000.0, false);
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

void Delivery_Sdk(benchmark::State &state)
{
    const char *dir = std::getenv("LUMIVEX_CTI_DIR");
    Camera camera;
    if (!dir || !camera.open(dir)) {
        state.SkipWithError("no simulated GEV camera (set LUMIVEX_CTI_DIR)");
        return;
    }
    long long payload = 0;
    ZrFeatureGetValueInt64(camera.remote, camera.feature("PayloadSize"), &payload, false, true);
    int tags[5];
    std::vector<ZR_BUFFER_HANDLE> buffers(5);
    for (int i = 0; i < 5; ++i) {
        ZrStreamAllocAndAnnounceBuffer(camera.stream, uint32_t(payload), &tags[i], &buffers[i]);
        ZrStreamQueueBuffer(camera.stream, buffers[i]);
    }
    ZrStreamAcquisitionStart(camera.stream, 0, ZR_INFINITE_FRAMES);
    ZrFeatureCommandExecute(camera.remote, camera.feature("AcquisitionStart"), 2000, 0);
    for (auto _ : state) {
        void *user = nullptr;
        ZR_BUFFER_HANDLE buffer = nullptr;
        if (ZrStreamWaitForNewBuffer(camera.stream, &user, &buffer, 2000) != 0) {
            state.SkipWithError("no frame within 2000 ms");
            break;
        }
        _ZR_BUFFER_INFO info{};
        ZrStreamBufferGetInfo(camera.stream, buffer, &info);
        benchmark::DoNotOptimize(info.imageData);
        ZrStreamQueueBuffer(camera.stream, buffer);
    }
    frameBytes = size_t(camera.width * camera.height);
    state.counters["width"] = double(camera.width);
    state.counters["height"] = double(camera.height);
    ZrFeatureCommandExecute(camera.remote, camera.feature("AcquisitionStop"), 2000, 0);
    ZrStreamAcquisitionStop(camera.stream, 0);
    ZrStreamFlushQueue(camera.stream, ZR_FLUSH_INPUT_TO_OUTPUT);
    ZrStreamFlushQueue(camera.stream, ZR_FLUSH_OUTPUT_DISCARD);
    for (ZR_BUFFER_HANDLE buffer : buffers)
        ZrStreamRevokeBuffer(camera.stream, buffer, nullptr, nullptr);
}

void Delivery_Memcpy(benchmark::State &state)
{
    const size_t bytes = frameBytes;
    state.counters["bytes"] = double(bytes);
    std::vector<unsigned char> in(bytes, 0x5A), out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(Delivery_Sdk)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(Delivery_Memcpy)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
