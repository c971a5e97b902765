// The line status monitor polling every 1 ms while its plot shows a full 60 s window of
// eight toggling traces (480,000 points), beside the same 1 ms polling of "LineStatusAll"
// without a plot; and the time of one full redraw of that window. Run it on one core:
//   taskset -c 0 bench_linestatus [--seconds=N] [benchmark options]   (default 10 s per run)
// The summary line gives both polling rates and their ratio.

#include "simcamera.h"
#include "testsupport.h"

#include "linestatus/zrclinestatusplot.h"
#include "linestatus/zrclinestatuswidget.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <memory>
#include <vector>

namespace {

int g_seconds = 10;
double g_referenceRate = 0;
double g_monitorRate = 0;
double g_redrawMs = 0;

constexpr int WindowMs = 60000;

// Runs the event loop for the benchmark's time; the polling steps a second that `steps`
// counted meanwhile.
double run(const quint64 &steps)
{
    const quint64 first = steps;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < g_seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return double(steps - first) * 1000.0 / double(timer.elapsed());
}

// Fills the plot with 60 s of eight lines toggling every 1 ms on a clock of its own, then
// lets its time run on from there in real time.
void fillWindow(ZrCLineStatusPlot &plot)
{
    qint64 now = 0;
    plot.setClock([&now] { return now; });
    for (int ms = 0; ms < WindowMs; ++ms, ++now)
        for (unsigned int line = 0; line < 8; ++line)
            plot.updateLineStatus(line, (ms + int(line)) % 2 == 0);
    auto realTime = std::make_shared<QElapsedTimer>();
    realTime->start();
    plot.setClock([realTime] { return WindowMs + realTime->elapsed(); });
    plot.replot();
}

void BM_PollingWithoutPlot(benchmark::State &state)
{
    for (auto _ : state) {
        SimCamera camera("GEV", "SIM-GEV-0001");
        if (!camera.ok()) {
            state.SkipWithError("no simulated camera");
            return;
        }
        ZrCFeatureManager remote(camera.remote);
        void *status = remote.FindByName("LineStatusAll");
        quint64 steps = 0;
        QTimer polling;
        QObject::connect(&polling, &QTimer::timeout, [&] {
            QVariant value;
            if (remote.GetValue(status, value, false, true))
                ++steps;
        });
        polling.start(1);
        g_referenceRate = run(steps);
        state.counters["steps_per_s"] = g_referenceRate;
    }
}

void BM_MonitorFullWindow(benchmark::State &state)
{
    for (auto _ : state) {
        SimCamera camera("GEV", "SIM-GEV-0001");
        if (!camera.ok()) {
            state.SkipWithError("no simulated camera");
            return;
        }
        ZrCFeatureManager remote(camera.remote);
        const char *lines[] = {"Input 1",  "Input 2",  "Sequencer Input", "Trigger Input",
                               "Output 1", "Output 2", "Output 3",        "Output 4"};
        for (int k = 1; k <= 8; ++k)
            ZrCSettings::getInstance().Set("Settings", QStringLiteral("LSGraph%1").arg(k),
                                           lines[k - 1]);
        ZrCLineStatusWidget window(&remote, "Bench", nullptr);
        window.show();
        ZrCLineStatusPlot *plot = window.findChild<ZrCLineStatusPlot *>("LineStatusPlot");
        fillWindow(*plot);
        quint64 points = 0;
        for (int line = 0; line < 8; ++line)
            points += quint64(plot->graph(line)->data()->size());

        quint64 steps = 0;
        QTimer *polling = window.findChild<QTimer *>("pollingTimer", Qt::FindDirectChildrenOnly);
        QObject::connect(polling, &QTimer::timeout, [&steps] { ++steps; });
        window.findChild<QSpinBox *>("spinInterval")->setValue(1);
        window.findChild<QToolButton *>("btnStart")->click();
        g_monitorRate = run(steps);
        window.findChild<QToolButton *>("btnPause")->click();
        state.counters["steps_per_s"] = g_monitorRate;
        state.counters["points_at_start"] = double(points);
    }
}

void BM_FullRedraw(benchmark::State &state)
{
    ZrCLineStatusPlot plot;
    plot.resize(640, 330);
    plot.show();
    for (unsigned int line = 0; line < 8; ++line)
        plot.updateLineLabel(line, QStringLiteral("Line %1").arg(line));
    fillWindow(plot);
    QElapsedTimer timer;
    qint64 total = 0, count = 0;
    for (auto _ : state) {
        timer.start();
        plot.replot();
        total += timer.nsecsElapsed();
        ++count;
    }
    g_redrawMs = count ? double(total) / double(count) / 1e6 : 0;
}

} // namespace

BENCHMARK(BM_PollingWithoutPlot)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MonitorFullWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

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
    // A temporary home, so that the monitor's stored choices stay out of the user's settings.
    TestSupport::prepareEnvironment();
    QApplication app(count, args.data());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_referenceRate > 0 && g_monitorRate > 0)
        std::printf("polling steps/s: monitor %.0f, reference %.0f, ratio %.3f; full redraw "
                    "%.2f ms\n",
                    g_monitorRate, g_referenceRate, g_monitorRate / g_referenceRate, g_redrawMs);
    return 0;
}
