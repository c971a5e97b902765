// Cost of one simulated frame, against copying a finished frame of the same size.

#include "processing.h"

#include <benchmark/benchmark.h>
#include <cstring>

using namespace simcam;

namespace {

void configure(ProcessingSettings &s, bool corrections)
{
    // Without corrections the settings keep their defaults, the plain render.
    if (!corrections)
        return;
    s.defectCorrection = true;
    s.colourTransform = true;
    s.lutEnable = true;
    for (auto &lut : s.lut) {
        lut.resize(4096);
        // Each table has 4096 entries and is reversed, so input 0 maps to 4095 and 4095 to 0,
        // which is not the identity.
        for (int i = 0; i < 4096; ++i)
            lut[i] = uint16_t(4095 - i);
    }
    s.shadingCorrection = true;
    s.shadingKind = ShadingKind::NonUniformity;
    // Two bytes per pixel for the 1280 x 1024 frame that BM_Render uses, 2,621,440 bytes, each set
    // to 0x11.
    s.shadingMap.assign(1280 * 1024 * 2, 0x11);
}

void BM_Render(benchmark::State &state)
{
    const uint32_t format = uint32_t(state.range(0));
    FrameRenderer renderer;
    ProcessingSettings settings;
    configure(settings, state.range(1) != 0);
    FrameRequest r;
    r.width = 1280;
    r.height = 1024;
    r.pixelFormat = format;
    std::vector<uint8_t> out(frameBytes(format, r.width, r.height));
    // One untimed render first, so the setup it does is not part of the timing.
    renderer.render(r, settings, out.data(), out.size()); // scene and tables
    for (auto _ : state) {
        // Each timed render gets a new frame index.
        ++r.frameIndex;
        benchmark::DoNotOptimize(renderer.render(r, settings, out.data(), out.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_CopyFrame(benchmark::State &state)
{
    // The frame size that frameBytes gives for the format in range(0) at 1280 x 1024, the same
    // size that BM_Render fills.
    std::vector<uint8_t> src(frameBytes(uint32_t(state.range(0)), 1280, 1024), 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

} // namespace

// range(1) set to 1 turns on configure's corrections; Mono12Packed runs only without them.
BENCHMARK(BM_Render)
    ->Args({pfnc::Mono8, 0})
    ->Args({pfnc::Mono8, 1})
    ->Args({pfnc::BayerRG8, 0})
    ->Args({pfnc::BayerRG8, 1})
    ->Args({pfnc::Mono12Packed, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFrame)->Arg(pfnc::Mono8)->Arg(pfnc::BayerRG12)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
