// The frame path at 2448 x 2048 BayerRG8 and 100 frames a second on a simulated
// camera: the bare SDK delivery (wait and requeue, no conversion) beside the viewer's
// pipeline (producer, consumer with display conversion). Also the conversion time of
// one frame on one core; how long a stop and closing streaming cameras take; and how
// late the GUI thread of a camera window answers while it shows a 5-megapixel stream.
//   bench_acquisition [--seconds=N] [benchmark options]   (default 60 s per run)

#include "acquisition/zrcacqengine.h"
#include "acquisition/zrcacqthreadconsumer.h"
#include "acquisition/zrcacqthreadproducer.h"
#include "histogram/zrcpixelhistogramwidget.h"
#include "imageview/zrcimageviewrenderer.h"
#include "viewercamera.h"
#include "zrccamera.h"
#include "zrccamerawindow.h"
#include "zrcutil.h"

#include <benchmark/benchmark.h>
#include <pfnc.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

int g_seconds = 60;
// The built-in 5-megapixel colour camera.
const char *const Camera = "SIM-GEV-0006";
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

// Sorted milliseconds: the value below which `share` of them lie.
double quantile(std::vector<double> ms, double share)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(share * double(ms.size())))];
}

// Stops through the data stream as the camera window stops it: the time from the stop
// until the producer and the consumer threads have ended. Argument 0: a 320 x 240 camera
// at 1000 frames a second, stopped after 20 frames, 50 times. Argument 1: the 5-megapixel
// camera at its full size, stopped right after the start, 5 times on each of 10 freshly
// opened cameras (a simulated camera has the most to prepare at its first start). Also
// the longest start.
void BM_StopLatency(benchmark::State &state)
{
    const bool rightAfterStart = state.range(0) != 0;
    const int rigs = rightAfterStart ? 10 : 1;
    const int cycles = rightAfterStart ? 5 : 50;
    for (auto _ : state) {
        std::vector<double> ms, startMs;
        for (int r = 0; r < rigs; ++r) {
            DataStreamRig rig = rightAfterStart
                ? DataStreamRig(Camera, 100.0, 2448, 2048, BayerRG8)
                : DataStreamRig("SIM-GEV-0001", 1000.0, 320, 240, pfnc::Mono8);
            if (!rig.ok()) {
                state.SkipWithError("no simulated camera");
                return;
            }
            ZrCAcqEngine *engine = rig.stream->engine();
            quint64 produced = 0;
            QObject context;
            QObject::connect(engine->producer(), &ZrCAcqThreadProducer::imageProduced, &context,
                             [&produced] { ++produced; });
            for (int cycle = 0; cycle < cycles; ++cycle) {
                QElapsedTimer starting;
                starting.start();
                if (!rig.stream->StartAcquisition(ZrCAcqEngine::InfiniteCount)
                    || !rig.stream->Continue()) {
                    state.SkipWithError("the acquisition did not start");
                    return;
                }
                startMs.push_back(double(starting.nsecsElapsed()) / 1e6);
                const quint64 before = produced;
                QElapsedTimer streaming;
                streaming.start();
                while (!rightAfterStart && produced < before + 20 && streaming.elapsed() < 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QElapsedTimer timer;
                timer.start();
                rig.stream->StopAcquisition();
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
                if (engine->producer()->isRunning() || engine->consumer()->isRunning()) {
                    state.SkipWithError("a thread outlived the stop");
                    return;
                }
                QCoreApplication::processEvents();
            }
        }
        state.counters["median_ms"] = quantile(ms, 0.5);
        state.counters["max_ms"] = quantile(ms, 1.0);
        state.counters["start_max_ms"] = quantile(startMs, 1.0);
    }
}

// Cameras of the GigE Vision producer opened in camera windows of one area, on an SDK
// of their own, as the main window opens them.
struct WindowedCameras {
    explicit WindowedCameras(std::initializer_list<const char *> deviceIds)
    {
        const int index = initSdk() ? systemIndex("GEV") : -1;
        if (index < 0)
            return;
        manager = std::make_unique<ZrCCameraManager>(unsigned(index));
        ok = open(deviceIds);
    }
    bool open(std::initializer_list<const char *> deviceIds)
    {
        for (const char *id : deviceIds) {
            const ZrCCameraInfo info = findCamera(*manager, QLatin1String(id));
            ZrCCamera *camera =
                info.system ? manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL) : nullptr;
            if (!camera)
                return false;
            keys << ZrCCameraKey(info);
            cameras << camera;
        }
        return true;
    }
    ZrCCameraWindow *show(ZrCCamera *camera)
    {
        auto *window = new ZrCCameraWindow(camera, ZR_DEVICE_ACCESS_CONTROL);
        QMdiSubWindow *sub = area.addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(window, &QObject::destroyed, sub, &QWidget::close);
        sub->showMaximized();
        return window;
    }
    // As the main window closes them: every window deleted at once, then each camera
    // closed through its manager.
    void closeCameras()
    {
        area.closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString &key : std::as_const(keys))
            manager->CloseCamera(key);
        keys.clear();
        cameras.clear();
    }
    // The cameras, then the SDK.
    void close()
    {
        closeCameras();
        manager.reset();
        ZrLibClose();
    }
    ~WindowedCameras()
    {
        if (manager)
            close();
    }

    bool ok = false;
    QMdiArea area;
    std::unique_ptr<ZrCCameraManager> manager;
    QStringList keys;
    QList<ZrCCamera *> cameras;
};

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Three cameras streaming in their windows, closed as the main window closes them at
// the end: windows, cameras and SDK.
void BM_CloseStreamingCameras(benchmark::State &state)
{
    for (auto _ : state) {
        WindowedCameras rig({"SIM-GEV-0001", "SIM-GEV-0002", "SIM-GEV-0006"});
        if (!rig.ok) {
            state.SkipWithError("no simulated cameras");
            return;
        }
        rig.area.show();
        for (ZrCCamera *camera : std::as_const(rig.cameras))
            rig.show(camera)->_onStartCapture();
        runEventsFor(1000);
        QElapsedTimer timer;
        timer.start();
        rig.close();
        state.counters["ms"] = double(timer.nsecsElapsed()) / 1e6;
    }
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() < 2
        ? 0
        : double(pages[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

// Resident memory over a day of use: 20 rounds of opening the GigE Mono, GigE Colour and
// 5-megapixel cameras in their windows, streaming a second and closing them, with the SDK
// open throughout as in the program. The figure after the last round against the first.
void BM_MemoryAfterClosing(benchmark::State &state)
{
    static const std::initializer_list<const char *> ids = {"SIM-GEV-0001", "SIM-GEV-0002",
                                                            "SIM-GEV-0006"};
    for (auto _ : state) {
        WindowedCameras rig({});
        if (!rig.ok) {
            state.SkipWithError("no simulated cameras");
            return;
        }
        rig.area.show();
        double first = 0, last = 0;
        for (int round = 1; round <= 20; ++round) {
            if (!rig.open(ids)) {
                state.SkipWithError("a camera did not open");
                return;
            }
            for (ZrCCamera *camera : std::as_const(rig.cameras))
                rig.show(camera)->_onStartCapture();
            runEventsFor(1000);
            rig.closeCameras();
            runEventsFor(100);
            (round == 1 ? first : last) = residentMb();
        }
        state.counters["first_round_mb"] = first;
        state.counters["last_round_mb"] = last;
        state.counters["growth_mb"] = last - first;
    }
}

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A camera window (offscreen) showing the 2448 x 2048 BayerRG8 camera at 90 frames a
// second with the pixel histogram open: how late a 1 ms timer of the GUI thread fires
// over 10 s, and how many frames a second the view paints.
void BM_GuiLatencyStreaming(benchmark::State &state)
{
    for (auto _ : state) {
        WindowedCameras rig({Camera});
        if (!rig.ok) {
            state.SkipWithError("no simulated camera");
            return;
        }
        void *remote = rig.cameras.first()->remoteDevice;
        ZrCUtil::SetFeatureValue(remote, "PixelFormat", QVariant(qlonglong(BayerRG8)), false);
        ZrCUtil::SetFeatureValue(remote, "Width", QVariant(qlonglong(2448)), false);
        ZrCUtil::SetFeatureValue(remote, "Height", QVariant(qlonglong(2048)), false);
        ZrCUtil::SetFeatureValue(remote, "AcquisitionFrameRate", QVariant(90.0), false);
        rig.area.resize(1280, 1024);
        rig.area.show();
        ZrCCameraWindow *window = rig.show(rig.cameras.first());
        window->onShowPixelHistogramWidget();
        auto *renderer = window->findChild<ZrCImageViewRenderer *>();
        if (!renderer || !window->findChild<ZrCPixelHistogramWidget *>()) {
            state.SkipWithError("no view or no histogram");
            return;
        }
        PaintCounter counter;
        renderer->installEventFilter(&counter);
        window->_onStartCapture();
        runEventsFor(1000);

        std::vector<double> late;
        late.reserve(20000);
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 now = clock.nsecsElapsed();
            late.push_back(std::max(0.0, double(now - last) / 1e6 - 1.0));
            last = now;
        });
        counter.paints = 0;
        clock.start();
        tick.start();
        runEventsFor(10000);
        tick.stop();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        window->_onStopCapture();
        state.counters["p99_ms"] = quantile(late, 0.99);
        state.counters["max_ms"] = quantile(late, 1.0);
        state.counters["shown_fps"] = double(counter.paints) / seconds;
    }
}

} // namespace

BENCHMARK(BM_ConvertFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDelivery)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Pipeline)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_StopLatency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloseStreamingCameras)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GuiLatencyStreaming)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MemoryAfterClosing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
    ZrCUtil::MapLargeBlocks(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(count, args.data());
    if (!SimProducers::built()) {
        std::fprintf(stderr, "set LUMIVEX_CTI_DIR to the simulated producers' folder\n");
        return 1;
    }
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
