// The defect-pixel assistant's image work side by side with OpenCV, one thread, 5 Mpixel:
// the local threshold against boxFilter (20 x 20) + absdiff + threshold, and adding an
// image to the running mean against cv::accumulate.
//
//   build/bin/bench_defectpixels --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "defectpixel/defectpixelparams.h"
#include "zrcrunningmean.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>

#include <cstring>

namespace {

// Both formats hold one byte per pixel, so 2592 × 1944 gives 5,038,848 samples per image.
constexpr int Width = 2592, Height = 1944; // 5 Mpixel

// A mean image of mild noise around 100, as a dark or flat mean looks.
QImage noisyImage(QImage::Format format)
{
    QImage image(Width, Height, format);
    // An indexed image without a table has no colours; the table maps index i to grey i, so both
    // formats carry the same values.
    if (format == QImage::Format_Indexed8) {
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, i, i));
        image.setColorTable(table);
    }
    // A fixed seed gives every call the same image; (x >> 16) % 9 yields 0 to 8, so each pixel
    // lies between 100 and 108.
    unsigned x = 12345;
    for (int y = 0; y < Height; ++y) {
        uchar *row = image.scanLine(y);
        for (int i = 0; i < Width; ++i) {
            x = x * 1103515245u + 12345u;
            row[i] = uchar(100 + ((x >> 16) % 9));
        }
    }
    return image;
}

cv::Mat wrap(const QImage &image)
{
    // The Mat shares the image's bytes without copying, so it is valid only while that image
    // lives; the row step comes from bytesPerLine because QImage rows can be padded.
    return cv::Mat(image.height(), image.width(), CV_8UC1, const_cast<uchar *>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

void LocalThreshold(benchmark::State &state)
{
    const QImage mean = noisyImage(QImage::Format_Grayscale8);
    DefectPixelParams set;
    // Argument 1 runs the absolute threshold and 0 the other mode, each reported under the name
    // "absolute".
    const bool absolute = state.range(0) != 0;
    for (auto _ : state) {
        set.localThreshold(mean, absolute);
        benchmark::DoNotOptimize(set.mask().data());
    }
    // Items are pixels, so the report gives pixels a second.
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(LocalThreshold)->Arg(1)->Arg(0)->ArgName("absolute")->Unit(benchmark::kMillisecond);

void OpenCvBoxAbsdiffThreshold(benchmark::State &state)
{
    // OpenCV may spread its work over threads; one thread matches the assistant's single-threaded
    // work.
    cv::setNumThreads(1);
    const QImage image = noisyImage(QImage::Format_Grayscale8);
    const cv::Mat mean = wrap(image);
    cv::Mat box, diff, mask;
    for (auto _ : state) {
        // A normalised 20 × 20 mean whose anchor (9, 9) sits just off centre, as it must for an
        // even size, with edge pixels repeated past the borders.
        cv::boxFilter(mean, box, -1, cv::Size(20, 20), cv::Point(9, 9), true, cv::BORDER_REPLICATE);
        cv::absdiff(mean, box, diff);
        cv::threshold(diff, mask, 16, 255, cv::THRESH_BINARY);
        benchmark::DoNotOptimize(mask.data);
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(OpenCvBoxAbsdiffThreshold)->Unit(benchmark::kMillisecond);

void RunningMeanAdd(benchmark::State &state)
{
    const QImage image = noisyImage(QImage::Format_Indexed8);
    QImage mean(Width, Height, QImage::Format_Grayscale8);
    ZrCRunningMean set;
    for (auto _ : state) {
        // The set is cleared once it holds MaxImages, and timing is paused so the clear is not
        // counted.
        if (set.count() == ZrCRunningMean::MaxImages) {
            state.PauseTiming();
            set.clear();
            state.ResumeTiming();
        }
        set.update(mean, image, 1);
        benchmark::DoNotOptimize(mean.constBits());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(RunningMeanAdd)->Unit(benchmark::kMillisecond);

void OpenCvAccumulate(benchmark::State &state)
{
    cv::setNumThreads(1);
    const QImage image = noisyImage(QImage::Format_Indexed8);
    const cv::Mat src = wrap(image);
    // The float sum grows over every iteration and is never reset.
    cv::Mat sum = cv::Mat::zeros(Height, Width, CV_32FC1);
    for (auto _ : state) {
        cv::accumulate(src, sum);
        benchmark::DoNotOptimize(sum.data);
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(OpenCvAccumulate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
