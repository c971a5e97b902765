// Quillet against an asynchronous spdlog logger (a blocking queue of 8,192 lines,
// one worker, a flush after every line), both writing the same lines to a file:
// the caller's cost per line (Time, real time per call and thread) and the lines
// per second written to the file (written/s: from the first call until the logger
// is closed and every line is on disk). Each thread logs a burst of lines that
// fits Quillet's queue, so both must write every line; `lost` shows any that
// did not reach the file. The Filtered runs give the cost of a line that the
// logger's level drops (a debug line where errors are logged), from 1 and 8
// threads: hosts leave such lines in their hot paths.
#include "quillettrace.h"

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int LinesPerThread = 20000;

std::string logPath(const char *name)
{
    return "/tmp/bench_quillet_" + std::to_string(getpid()) + "_" + name + ".log";
}

struct FileCount {
    long lines = 0;
    long dropped = 0; // as counted by Quillet's own "lines dropped" line
};

FileCount countLines(const std::string &path)
{
    FileCount count;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const size_t at = line.find("[WARNING] ");
        if (at != std::string::npos && line.find("lines dropped") != std::string::npos)
            count.dropped += std::atol(line.c_str() + at + 10);
        else
            ++count.lines;
    }
    return count;
}

using Clock = std::chrono::steady_clock;
Clock::time_point g_start;

// Lines at the level that both loggers write (error), or at one that they filter
// out (debug).
enum Lines { Written, Filtered };

void report(benchmark::State &state, const std::string &path, Lines lines)
{
    if (lines == Written) {
        const double seconds = std::chrono::duration<double>(Clock::now() - g_start).count();
        const FileCount count = countLines(path);
        const long queued = static_cast<long>(state.iterations()) * state.threads();
        state.counters["written/s"] = count.lines / seconds;
        state.counters["lost"] = static_cast<double>(queued - count.lines);
        state.counters["dropped"] = static_cast<double>(count.dropped);
    }
    std::remove(path.c_str());
}

// Thread 0 starts the logger before, and closes it after, the threads' timed loops.
void BM_Quillet(benchmark::State &state, Lines lines)
{
    const std::string path = logPath("quillet");
    if (state.thread_index() == 0) {
        ZrLInit(); // the default level mask: errors and worse
        ZrLEnableWindbg(false);
        if (!ZrLEnableFileLogging(true, path.c_str()))
            state.SkipWithError("cannot open the log file");
        ZrLRegisterModule("Bench", 0xFF);
        g_start = Clock::now();
    }
    const unsigned long level = lines == Written ? ZRLOG_LEVEL_ERROR : ZRLOG_LEVEL_DEBUG;
    int i = 0;
    for (auto _ : state) {
        quilletTrace("Bench", level, "frame %d exposure %.1f us gain %d", i, i * 0.5, i & 31);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        ZrLClose(); // returns once every queued line is in the file
        report(state, path, lines);
    }
}

std::shared_ptr<spdlog::details::thread_pool> g_pool;
std::shared_ptr<spdlog::async_logger> g_spdlog;

void BM_Spdlog(benchmark::State &state, Lines lines)
{
    const std::string path = logPath("spdlog");
    if (state.thread_index() == 0) {
        g_pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        g_spdlog = std::make_shared<spdlog::async_logger>("Bench", sink, g_pool,
                                                          spdlog::async_overflow_policy::block);
        g_spdlog->set_pattern("[%n] %Y-%m-%d.%H:%M:%S [ERROR] %v");
        g_spdlog->set_level(spdlog::level::err);
        g_spdlog->flush_on(spdlog::level::trace);
        g_start = Clock::now();
    }
    const spdlog::level::level_enum level =
        lines == Written ? spdlog::level::err : spdlog::level::debug;
    int i = 0;
    for (auto _ : state) {
        g_spdlog->log(level, "frame {} exposure {:.1f} us gain {}", i, i * 0.5, i & 31);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        // The pool drains its queue before its worker ends.
        g_spdlog.reset();
        g_pool.reset();
        report(state, path, lines);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Quillet, Written, Written)
    ->Iterations(LinesPerThread)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Spdlog, Written, Written)
    ->Iterations(LinesPerThread)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Quillet, Filtered, Filtered)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Spdlog, Filtered, Filtered)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
