// The frame path at 2448 x 2048 BayerRG8 and 100 frames a second on a simulated
// camera: the bare SDK delivery (wait and requeue, no conversion) beside the viewer's
// pipeline (producer, consumer with display conversion). Also the conversion time of
// one frame on one core.
//   bench_acquisition [--seconds=N] [benchmark options]   (default 60 s per run)

#include "acquisition/zrcacqengine.h"
#include "acquisition/zrcacqthreadconsumer.h"
#include "acquisition/zrcacqthreadproducer.h"
#include "viewercamera.h"

#include <benchmark/benchmark.h>
#include <pfnc.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

int g_seconds = 60;
const char *const Camera = "BENCH-0001";
constexpr quint64 BayerRG8 = pfnc::BayerRG8;

// CPU seconds of this process's threads with the given name.
double threadCpuSeconds(const QByteArray &name)
{
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString &tid :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat("/proc/self/task/" + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        total += double(fields[11].toLongLong() + fields[12].toLongLong()) / double(ticks);
    }
    return total;
}

void BM_BareDelivery(benchmark::State &state)
{
    for (auto _ : state) {
        SimCamera camera("GEV", Camera);
        if (!camera.ok()) {
            state.SkipWithError("no simulated camera");
            return;
        }
        configureCamera(camera, 100.0, 2448, 2048, BayerRG8);
        Acquisition acquisition(camera);
        if (!acquisition.start()) {
            state.SkipWithError(qPrintable(acquisition.failure));
            return;
        }
        quint64 frames = 0, lost = 0, expected = 0;
        QElapsedTimer timer;
        timer.start();
        timespec cpu0{}, cpu1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        while (timer.elapsed() < g_seconds * 1000) {
            _ZR_BUFFER_INFO frame{};
            ZR_BUFFER_HANDLE handle = nullptr;
            if (acquisition.next(&frame, &handle, 1000) == ZR_ERR_SUCCESS) {
                if (frames && frame.imageId > expected)
                    lost += frame.imageId - expected;
                expected = frame.imageId + 1;
                ++frames;
            }
            if (handle)
                ZrStreamQueueBuffer(camera.stream, handle);
        }
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        acquisition.stop();
        const double cpu =
            double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
        state.counters["frames"] = double(frames);
        state.counters["lost"] = double(lost);
        state.counters["fps"] = double(frames) / g_seconds;
        state.counters["waiter_cpu_ms_per_frame"] = frames ? cpu * 1000 / double(frames) : 0;
    }
}

void BM_Pipeline(benchmark::State &state)
{
    for (auto _ : state) {
        DataStreamRig rig(Camera, 100.0, 2448, 2048, BayerRG8);
        if (!rig.ok()) {
            state.SkipWithError("no simulated camera");
            return;
        }
        ZrCCameraDataStream *stream = rig.stream;
        quint64 produced = 0, shown = 0;
        QObject context;
        QObject::connect(stream->engine()->producer(), &ZrCAcqThreadProducer::imageProduced,
                         &context, [&produced] { ++produced; });
        QObject::connect(stream, &ZrCCameraDataStream::imageReady, &context,
                         [&shown](ZrCAcqBufferPtr frame) { shown += frame ? 1 : 0; });
        const double producer0 = threadCpuSeconds("acq-producer"),
                     consumer0 = threadCpuSeconds("acq-consumer");
        stream->StartAcquisition(ZrCAcqEngine::InfiniteCount);
        stream->Continue();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < g_seconds * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const double producerCpu = threadCpuSeconds("acq-producer") - producer0;
        const double consumerCpu = threadCpuSeconds("acq-consumer") - consumer0;
        const quint64 lost = stream->engine()->producer()->lostFrameCount();
        stream->StopAcquisition();
        QCoreApplication::processEvents();
        state.counters["frames"] = double(produced);
        state.counters["lost"] = double(lost);
        state.counters["fps"] = double(produced) / g_seconds;
        state.counters["display_fps"] = double(shown) / g_seconds;
        state.counters["producer_cpu_ms_per_frame"] =
            produced ? producerCpu * 1000 / double(produced) : 0;
        state.counters["consumer_cpu_ms_per_shown_frame"] =
            shown ? consumerCpu * 1000 / double(shown) : 0;
    }
}

// c: one display conversion of a 2448 x 2048 BayerRG8 frame.
void BM_ConvertFrame(benchmark::State &state)
{
    std::vector<unsigned char> pixels(2448u * 2048u);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 31);
    _ZR_BUFFER_INFO source{};
    source.imageData = pixels.data();
    source.width = 2448;
    source.height = 2048;
    source.imageSize = pixels.size();
    source.pixelFormat = BayerRG8;
    ZrCAcqBuffer display(2448, 2048, BayerRG8);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZrCAcqThreadConsumer::ConvertFrame(source, &display));
}

} // namespace

BENCHMARK(BM_ConvertFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDelivery)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Pipeline)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::max(1, std::atoi(argv[i] + 10));
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    QCoreApplication app(count, args.data());
    // A copy of the GigE Vision producer with one 2448 x 2048 colour camera beside it.
    const SimProducers::Copy producer(
        "GEV",
        "[interface BENCH-IF0]\n[camera BENCH-0001]\ninterface = BENCH-IF0\n"
        "model = Bench\ncolour = yes\nsensor = 2448x2048\n");
    if (!producer.ok()) {
        std::fprintf(stderr, "set LUMIVEX_CTI_DIR to the simulated producers' folder\n");
        return 1;
    }
    qputenv("LUMIVEX_CTI_DIR", producer.dir());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
