// The shading assistants' map generation side by side with the same arithmetic as OpenCV
// calls, one thread, 5 Mpixel: the per-pixel offsets, gains and camera words against
// convertTo, min/max, subtract, mean and divide; the cell gains against cv::resize
// (INTER_AREA) to the cell grid. OpenCV runs on one thread, as ours does.
//
//   build/bin/bench_shading --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "shading/shadingmaps.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>

namespace {

constexpr int Width = 2592, Height = 1944; // 5 Mpixel

// A mean image: `level` darkened towards the corners, with mild noise.
QImage meanImage(int level)
{
    QImage image(Width, Height, QImage::Format_Grayscale8);
    unsigned x = 12345;
    for (int y = 0; y < Height; ++y) {
        uchar *row = image.scanLine(y);
        const double dy = (y - Height / 2.0) / Height;
        for (int i = 0; i < Width; ++i) {
            x = x * 1103515245u + 12345u;
            const double dx = (i - Width / 2.0) / Width;
            row[i] = uchar(level * (1.0 - 0.8 * (dx * dx + dy * dy)) + (x >> 16) % 5);
        }
    }
    return image;
}

// The two sets of the per-pixel assistant, one image each.
struct Sets {
    Sets()
    {
        QImage darkMean(Width, Height, QImage::Format_Grayscale8);
        QImage brightMean(Width, Height, QImage::Format_Grayscale8);
        dark.update(darkMean, meanImage(12), 1);
        bright.update(brightMean, meanImage(120), 1);
    }
    NUShadingParams dark;
    NUShadingParams bright;
};

// Both sides run one untimed pass first, so that every output array exists before the timed
// loop and nothing is allocated inside it.
void NonUniformityMap(benchmark::State &state)
{
    Sets sets;
    ShadingMaps::NUMap map;
    map.width = Width;
    map.height = Height;
    QByteArray words;
    const auto pass = [&] {
        sets.dark.makeNUCDark();
        sets.bright.makeNUCBright(sets.dark.coefficients().data());
        map.offsets.swap(sets.dark.coefficients());
        map.gains.swap(sets.bright.coefficients());
        ShadingMaps::nuWords(map, true, words);
    };
    pass();
    pass(); // the swapped coefficient arrays have their storage on both sides now
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(words.constData());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(NonUniformityMap)->Unit(benchmark::kMillisecond);

void NonUniformityMapOpenCV(benchmark::State &state)
{
    cv::setNumThreads(1);
    Sets sets;
    const cv::Mat darkMean(Height, Width, CV_32F, const_cast<float *>(sets.dark.mean().data()));
    const cv::Mat brightMean(Height, Width, CV_32F, const_cast<float *>(sets.bright.mean().data()));
    cv::Mat k, offsets, corrected, gains, offsetCode, gainCode, words;
    const auto pass = [&] {
        // Offsets: mean x 4 - 16 limited to 0 ... 63, in quarters.
        darkMean.convertTo(k, CV_32F, 4.0, -16.0);
        cv::max(k, 0.0, k);
        cv::min(k, 63.0, k);
        k.convertTo(offsets, CV_32F, 0.25);
        // Gains: the corrected mean's average x 1.1 over each pixel, limited to 1 ... 2.
        cv::subtract(brightMean, offsets, corrected);
        const double target = cv::mean(corrected)[0] * 1.1;
        cv::divide(target, corrected, gains);
        cv::max(gains, 1.0, gains);
        cv::min(gains, 2.0, gains);
        // Words: offset code x 1024 + gain code.
        offsets.convertTo(offsetCode, CV_32F, 4.0 * 1024.0);
        gains.convertTo(gainCode, CV_32F, 1024.0, -1024.0);
        cv::min(gainCode, 1023.0, gainCode);
        cv::add(offsetCode, gainCode, gainCode);
        gainCode.convertTo(words, CV_16U);
    };
    pass();
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(words.data);
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(NonUniformityMapOpenCV)->Unit(benchmark::kMillisecond);

void CellGains(benchmark::State &state)
{
    const QImage mean = meanImage(120);
    ShadingMaps::CellMap map;
    for (auto _ : state) {
        ShadingMaps::cellGains(mean, 4, 0, map);
        benchmark::DoNotOptimize(map.gains.data());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(CellGains)->Unit(benchmark::kMillisecond);

void CellGainsOpenCV(benchmark::State &state)
{
    cv::setNumThreads(1);
    const QImage mean = meanImage(120);
    const cv::Mat image(Height, Width, CV_8UC1, const_cast<uchar *>(mean.constBits()),
                        size_t(mean.bytesPerLine()));
    const cv::Size grid(int(ShadingMaps::cellCount(Width, 4)),
                        int(ShadingMaps::cellCount(Height, 0)));
    cv::Mat cells;
    for (auto _ : state) {
        cv::resize(image, cells, grid, 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(cells.data);
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(CellGainsOpenCV)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
