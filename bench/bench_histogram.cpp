// One pixel-histogram pass of the viewer's worker at 5 Mpixel, side by side with a
// reference: 8-bit grey against OpenCV's calcHist (one thread), 12-bit Bayer (16-bit
// words) against a plain read of the same words and against bare increments, one per
// word. Times are the CPU time of the thread doing the work (the worker's from one
// result to the next: its wake-up, clearing, count and emission), so that a loaded
// machine does not count its waits for a core.
//
//   build/bin/bench_histogram --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "acquisition/zrcacqbuffer.h"
#include "histogram/zrcpixelextractionthread.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QSemaphore>
#include <pfnc.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int Width = 2592, Height = 1944; // 5 Mpixel
constexpr unsigned long long Mono8 = pfnc::Mono8, BayerRG12 = pfnc::BayerRG12;

// CPU time of the calling thread in seconds.
double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A display buffer whose counted samples are noise: bytes for 8-bit grey, 12-bit values
// in 16-bit words for BayerRG12.
std::unique_ptr<ZrCAcqBuffer> noiseFrame(unsigned long long format)
{
    auto frame = std::make_unique<ZrCAcqBuffer>(Width, Height, format);
    const _ZR_BUFFER_INFO info = frame->GetInfo();
    unsigned x = 12345;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 16;
    };
    if (format == Mono8) {
        auto *bytes = static_cast<unsigned char *>(info.imageData);
        for (size_t i = 0; i < size_t(Width) * Height; ++i)
            bytes[i] = static_cast<unsigned char>(next());
    } else {
        auto *words = static_cast<quint16 *>(info.companionData);
        for (size_t i = 0; i < size_t(Width) * Height; ++i)
            words[i] = static_cast<quint16>(next() & 0xFFF);
    }
    return frame;
}

// One pass of the worker per iteration.
void countWithWorker(benchmark::State &state, unsigned long long format)
{
    const auto frame = noiseFrame(format);
    ZrCPixelExtractionThread worker;
    QSemaphore done;
    unsigned long long total = 0;
    double last = 0.0, pass = 0.0; // worker thread
    QObject::connect(
        &worker, &ZrCPixelExtractionThread::pixelCountReady, &worker,
        [&](QRect, qulonglong *counts, qulonglong *, qulonglong *, int) {
            const double now = threadSeconds();
            pass = now - last;
            last = now;
            total += counts[1];
            done.release();
        },
        Qt::DirectConnection);
    worker.start(QThread::InheritPriority);
    const QRect area(0, 0, Width, Height);
    worker.submit(frame.get(), area); // the first pass allocates
    done.acquire();
    for (auto _ : state) {
        worker.submit(frame.get(), area);
        done.acquire();
        state.SetIterationTime(pass);
    }
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height
                            * (format == Mono8 ? 1 : 2));
}

void BM_HistogramMono8(benchmark::State &state) { countWithWorker(state, Mono8); }

void BM_CalcHistMono8(benchmark::State &state)
{
    cv::setNumThreads(0);
    const auto frame = noiseFrame(Mono8);
    const cv::Mat image(Height, Width, CV_8UC1, frame->GetInfo().imageData);
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float *ranges[] = {range};
    cv::Mat histogram;
    for (auto _ : state) {
        const double start = threadSeconds();
        cv::calcHist(&image, 1, channels, cv::Mat(), histogram, 1, bins, ranges);
        benchmark::DoNotOptimize(histogram.data);
        state.SetIterationTime(threadSeconds() - start);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height);
}

void BM_HistogramBayer12(benchmark::State &state) { countWithWorker(state, BayerRG12); }

// Reads every word once, as any count must.
void BM_ReadBayer12(benchmark::State &state)
{
    const auto frame = noiseFrame(BayerRG12);
    const auto *words = static_cast<const quint16 *>(frame->GetInfo().companionData);
    for (auto _ : state) {
        const double start = threadSeconds();
        unsigned long long sum = 0;
        for (size_t i = 0; i < size_t(Width) * Height; ++i)
            sum += words[i];
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(threadSeconds() - start);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height * 2);
}

// One increment per word, into two tables of 4096 counters in turn, without the checks,
// the Bayer bands or the merges of the worker: the least that a count touching one
// counter per sample costs, bound by the stores rather than by the read.
void BM_IncrementBayer12(benchmark::State &state)
{
    const auto frame = noiseFrame(BayerRG12);
    const auto *words = static_cast<const quint16 *>(frame->GetInfo().companionData);
    std::vector<quint32> tables(2 * 4096);
    quint32 *const even = tables.data();
    quint32 *const odd = even + 4096;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (size_t i = 0; i < size_t(Width) * Height; i += 2) {
            ++even[words[i] & 0xFFF];
            ++odd[words[i + 1] & 0xFFF];
        }
        benchmark::DoNotOptimize(tables.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(threadSeconds() - start);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height * 2);
}

} // namespace

BENCHMARK(BM_HistogramMono8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CalcHistMono8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_HistogramBayer12)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadBayer12)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_IncrementBayer12)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
