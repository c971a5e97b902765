// The SDK's display conversions and image writers side by side with OpenCV (one
// thread) and, for the packed 12-bit formats OpenCV lacks, with a memcpy of the output.
//
//   build/bin/bench_sdk_image --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <Trelvik/Trelvik.h>
#include <pfnc.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Frame dimensions in pixels; each benchmark picks one from sizes by its size argument.
struct Size {
    int width, height;
};
// Index 0 is 2592 x 1944 = 5,038,848 pixels and index 1 doubles both sides, giving four times the
// pixels; every size argument registered below is 0 or 1.
const Size sizes[] = {{2592, 1944}, {5184, 3888}}; // 5 and 20 Mpixel

// PFNC orders GR, RG, GB, BG; OpenCV names a pattern by the second row's second and
// third pixels, so PFNC RG is its "BG". checkOrderMapping() confirms this.
const unsigned long long pfncBayer8[4] = {pfnc::BayerGR8, pfnc::BayerRG8, pfnc::BayerGB8,
                                          pfnc::BayerBG8};
// Entry k pairs with pfncBayer8[k], so one order argument from 0 to 3 selects the same pattern for
// both converters.
const int cvBayerToBgra[4] = {cv::COLOR_BayerGB2BGRA, cv::COLOR_BayerBG2BGRA,
                              cv::COLOR_BayerGR2BGRA, cv::COLOR_BayerRG2BGRA};

// Fills the bytes from a fixed linear congruential sequence seeded the same way each call, so
// every run and both sides of a comparison convert identical, non-constant input.
std::vector<unsigned char> noise(size_t bytes)
{
    std::vector<unsigned char> v(bytes);
    unsigned x = 12345;
    for (auto &b : v) {
        x = x * 1103515245u + 12345u;
        // The byte is bits 16 to 23 of the state (the cast keeps the low 8 bits of x >> 16),
        // because the lowest bits of such a power-of-two generator repeat with short periods.
        b = (unsigned char)(x >> 16);
    }
    return v;
}

// Only data, dimensions, byte count and pixel format are set; every other field stays zero from
// the value-initialisation. The const_cast is needed because the record holds a non-const pointer.
_ZR_BUFFER_INFO describe(const void *data, Size s, size_t bytes, unsigned long long format)
{
    _ZR_BUFFER_INFO info{};
    info.imageData = const_cast<void *>(data);
    info.width = (uint64_t)s.width;
    info.height = (uint64_t)s.height;
    // This is a byte count, not a pixel count: callers pass 2 bytes per pixel for Mono16 and
    // (pixels * 3 + 1) / 2 for Mono12Packed.
    info.imageSize = bytes;
    info.pixelFormat = format;
    return info;
}

// Both converters must turn a uniform mosaic of each order into the same colour.
bool checkOrderMapping()
{
    // An 8 x 8 mosaic, so the probe pixel at (4, 4) lies away from the edge rows and columns.
    const int n = 8;
    for (int order = 0; order < 4; ++order) {
        // Each string lists one 2 x 2 cell row by row, top-left first, in the PFNC order of
        // pfncBayer8.
        static const char *cells[4] = {"GRBG", "RGGB", "GBRG", "BGGR"};
        cv::Mat mosaic(n, n, CV_8UC1);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // (y & 1) * 2 + (x & 1) picks the cell entry; for RGGB at y = 1, x = 0 it is 2,
                // the G that starts the second row.
                const char f = cells[order][(y & 1) * 2 + (x & 1)];
                // Red 200, green 120 and blue 40 across the whole mosaic, so a correct demosaic
                // gives that colour at every inner pixel.
                mosaic.at<unsigned char>(y, x) = f == 'R' ? 200 : f == 'G' ? 120 : 40;
            }
        cv::Mat cvOut;
        cv::cvtColor(mosaic, cvOut, cvBayerToBgra[order]);
        std::vector<unsigned char> ours(n * n * 4);
        _ZR_BUFFER_INFO info = describe(mosaic.data, Size{n, n}, n * n, pfncBayer8[order]);
        // A nonzero SDK result also fails the check, which makes main return 1 before any
        // benchmark runs.
        if (ZrUtilBufferBayerToRGB32(ours.data(), (uint32_t)ours.size(), info) != 0)
            return false;
        // Pixel (4, 4) of OpenCV's BGRA output: row 4, then 4 pixels of 4 bytes.
        const unsigned char *c = cvOut.ptr<unsigned char>(4) + 4 * 4;
        // The same pixel in the SDK's output: (4 * 8 + 4) * 4 = 144 bytes in.
        const unsigned char *o = &ours[(4 * n + 4) * 4];
        // OpenCV's pixel must read blue 40, green 120, red 200, and the SDK's first three bytes
        // must equal it, so its 32-bit output is checked as B, G, R; the fourth byte is not
        // compared.
        if (c[0] != 40 || c[1] != 120 || c[2] != 200 || std::memcmp(c, o, 3) != 0) {
            std::fprintf(stderr, "Bayer order mapping differs for order %d\n", order);
            return false;
        }
    }
    return true;
}

void BayerToBgra_Sdk(benchmark::State &state)
{
    // range(0) is the Bayer order index and range(1) the size index, as the ArgsProduct
    // registration below supplies them.
    const Size s = sizes[state.range(1)];
    const size_t pixels = size_t(s.width) * size_t(s.height);
    const auto mosaic = noise(pixels);
    std::vector<unsigned char> out(pixels * 4);
    const _ZR_BUFFER_INFO info = describe(mosaic.data(), s, pixels, pfncBayer8[state.range(0)]);
    for (auto _ : state) {
        ZrUtilBufferBayerToRGB32(out.data(), (uint32_t)out.size(), info);
        benchmark::DoNotOptimize(out.data());
    }
}

void BayerToBgra_OpenCV(benchmark::State &state)
{
    const Size s = sizes[state.range(1)];
    const auto bytes = noise(size_t(s.width) * size_t(s.height));
    // The Mat wraps the noise bytes without copying; the const_cast only satisfies the
    // constructor's signature, because cvtColor does not write its source.
    cv::Mat mosaic(s.height, s.width, CV_8UC1, const_cast<unsigned char *>(bytes.data()));
    // Created at the output's final size and type, so cvtColor reuses this storage instead of
    // allocating on each iteration.
    cv::Mat out(s.height, s.width, CV_8UC4);
    for (auto _ : state) {
        cv::cvtColor(mosaic, out, cvBayerToBgra[state.range(0)]);
        benchmark::DoNotOptimize(out.data);
    }
}

void Words16To8_Sdk(benchmark::State &state)
{
    const Size s = sizes[state.range(0)];
    const size_t pixels = size_t(s.width) * size_t(s.height);
    const auto words = noise(pixels * 2);
    std::vector<unsigned char> out(pixels);
    const _ZR_BUFFER_INFO info = describe(words.data(), s, pixels * 2, pfnc::Mono16);
    for (auto _ : state) {
        ZrUtilBuffer16BitTo8Bit(out.data(), (uint32_t)out.size(), info);
        benchmark::DoNotOptimize(out.data());
    }
}

void Words16To8_OpenCV(benchmark::State &state)
{
    const Size s = sizes[state.range(0)];
    const auto words = noise(size_t(s.width) * size_t(s.height) * 2);
    cv::Mat in(s.height, s.width, CV_16UC1, const_cast<unsigned char *>(words.data()));
    cv::Mat out(s.height, s.width, CV_8UC1);
    for (auto _ : state) {
        // A scale of 1/256 maps words 0 to 65535 onto bytes; convertTo rounds and saturates, so
        // 65535 gives 255.996, which rounds to 256 and saturates to 255.
        in.convertTo(out, CV_8U, 1.0 / 256.0);
        benchmark::DoNotOptimize(out.data);
    }
}

// OutBytes is 1 for 8-bit and 2 for 16-bit output, so the branch inside the loop tests a constant.
template <int OutBytes>
void Packed12_Sdk(benchmark::State &state)
{
    const Size s = sizes[state.range(0)];
    const size_t pixels = size_t(s.width) * size_t(s.height);
    // Mono12Packed stores two pixels in three bytes, and the +1 rounds an odd pixel count up;
    // 5,038,848 pixels need 7,558,272 bytes.
    const auto packed = noise((pixels * 3 + 1) / 2);
    std::vector<unsigned char> out(pixels * OutBytes);
    const _ZR_BUFFER_INFO info = describe(packed.data(), s, packed.size(), pfnc::Mono12Packed);
    for (auto _ : state) {
        if (OutBytes == 1)
            ZrUtilBuffer12BitTo8Bit(out.data(), (uint32_t)out.size(), info);
        else
            ZrUtilBuffer12BitTo16Bit(out.data(), (uint32_t)out.size(), info);
        benchmark::DoNotOptimize(out.data());
    }
}

template <int OutBytes>
void Packed12_Memcpy(benchmark::State &state)
{
    const Size s = sizes[state.range(0)];
    // The copy is exactly the output size the SDK fills for that size and width (pixels x
    // OutBytes), a floor for any conversion that writes the same bytes.
    const size_t bytes = size_t(s.width) * size_t(s.height) * OutBytes;
    const auto in = noise(bytes);
    std::vector<unsigned char> out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
    }
}

std::string tempPath(const char *suffix)
{
    // The process id keeps concurrent runs from writing the same file.
    return "/tmp/bench_sdk_image_" + std::to_string(::getpid()) + suffix;
}

// Saving a 5 Mpixel BayerRG8 frame in colour (OpenCV: demosaic, then write).
void SaveBayer_Sdk(benchmark::State &state)
{
    const Size s = sizes[0];
    const size_t pixels = size_t(s.width) * size_t(s.height);
    const auto mosaic = noise(pixels);
    // pfncBayer8[1] is BayerRG8, which the OpenCV side demosaics as COLOR_BayerBG2BGR, per the
    // mapping that checkOrderMapping confirms.
    const _ZR_BUFFER_INFO info = describe(mosaic.data(), s, pixels, pfncBayer8[1]);
    // range(0) selects PNG (0) or BMP (1), and the same number goes to the SDK as its format
    // argument.
    const std::string path = tempPath(state.range(0) == 0 ? ".png" : ".bmp");
    for (auto _ : state)
        ZrUtilSaveImageToFile(info, path.c_str(), (int32_t)state.range(0));
    std::remove(path.c_str());
}

void SaveBayer_OpenCV(benchmark::State &state)
{
    const Size s = sizes[0];
    const auto bytes = noise(size_t(s.width) * size_t(s.height));
    cv::Mat mosaic(s.height, s.width, CV_8UC1, const_cast<unsigned char *>(bytes.data()));
    cv::Mat bgr;
    const std::string path = tempPath(state.range(0) == 0 ? ".png" : ".bmp");
    for (auto _ : state) {
        // The demosaic is inside the timed loop, so OpenCV's time covers both conversion and
        // encoding.
        cv::cvtColor(mosaic, bgr, cv::COLOR_BayerBG2BGR);
        cv::imwrite(path, bgr);
    }
    std::remove(path.c_str());
}

} // namespace

// Eight runs: each of the four orders at each of the two sizes.
BENCHMARK(BayerToBgra_Sdk)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"order", "size"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BayerToBgra_OpenCV)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"order", "size"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Words16To8_Sdk)->Arg(0)->Arg(1)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(Words16To8_OpenCV)->Arg(0)->Arg(1)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Packed12_Sdk, 1)->Arg(0)->Arg(1)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Packed12_Memcpy, 1)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("size")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Packed12_Sdk, 2)->Arg(0)->Arg(1)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Packed12_Memcpy, 2)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("size")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SaveBayer_Sdk)->Arg(0)->Arg(1)->ArgName("png0_bmp1")->Unit(benchmark::kMillisecond);
BENCHMARK(SaveBayer_OpenCV)->Arg(0)->Arg(1)->ArgName("png0_bmp1")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before the check and every benchmark, so each OpenCV time comes from one thread.
    cv::setNumThreads(1);
    // A mismatch would have the two sides demosaic different patterns, so the program stops with 1
    // before measuring anything.
    if (!checkOrderMapping())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
