#include "zrlog.h"

#include "zrlogtime.h"

#include <Quillet.h>

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr size_t LineBufferSize = 8192;
constexpr size_t PrefixBufferSize = 80;
constexpr size_t ExecutablePathSize = 1024;

struct LevelPrefix {
    uint32_t level;
    const char *withModule;
    const char *withoutModule;
};

constexpr LevelPrefix LevelPrefixes[] = {
    {0x1, "[%s] %s [CRITICAL] ", "\t %s [CRITICAL] "},
    {0x2, "[%s] %s [ERROR] ", "\t %s [ERROR] "},
    {0x4, "[%s] %s [WARNING] ", "\t %s [WARNING] "},
    {0x8, "[%s] %s [INFO] ", "\t %s [INFO] "},
    {0x10, "[%s] %s [CAMERA] ", "\t %s [CAMERA] "},
    {0x20, "[%s] %s [DEBUG] ", "\t %s [DEBUG] "},
    {0x10000000, "[%s] %s [RESERVED] ", "\t %s [RESERVED] "},
};

// Length of the link /proc/self/exe, however long.
size_t executablePathLength()
{
    std::vector<char> buffer(ExecutablePathSize);
    for (;;) {
        buffer.resize(buffer.size() * 2);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return 0;
        if (static_cast<size_t>(length) < buffer.size())
            return static_cast<size_t>(length);
    }
}

// Serialises ZrLInit and ZrLClose, through the logger's construction and
// destruction: the system log is opened and closed by one logger at a time.
std::mutex g_lifetimeMutex;

// The other C functions run inside a LoggerCall. The last ZrLClose withdraws
// g_pLogger, so that later calls find no logger, and waits for the calls already
// inside before it destroys the logger. g_pLogger is written under both mutexes,
// read by the calls under g_callMutex.
std::mutex g_callMutex;
std::condition_variable g_callsDone;
size_t g_callsInside = 0; // under g_callMutex

class LoggerCall
{
public:
    LoggerCall()
    {
        std::lock_guard<std::mutex> lock(g_callMutex);
        m_logger = g_pLogger;
        if (m_logger)
            ++g_callsInside;
    }
    ~LoggerCall()
    {
        if (!m_logger)
            return;
        std::lock_guard<std::mutex> lock(g_callMutex);
        if (--g_callsInside == 0)
            g_callsDone.notify_all();
    }
    LoggerCall(const LoggerCall &) = delete;
    LoggerCall &operator=(const LoggerCall &) = delete;

    // Null when there is no logger (or its last close has begun).
    ZrLog *logger() const { return m_logger; }

private:
    ZrLog *m_logger;
};

} // namespace

ZrLog *g_pLogger = nullptr;

std::atomic<uint32_t> ZrLog::s_globalLevelMask{0};

ZrLog::ZrLog()
{
    s_globalLevelMask.store(3, std::memory_order_relaxed);
    // No console fallback: without a system log the file output is the record,
    // and a console write per line would slow every host down.
    openlog("ZRLOG", 0, LOG_USER);
    _writeStartBanner();
    m_writer = std::make_unique<ZrLogThread>();
    m_writer->Start();
}

ZrLog::~ZrLog()
{
    // Writes every queued line to the outputs that are on, then joins the writer.
    m_writer->Stop();
    m_writer.reset();
    m_modules.Clear(true);
    if (m_file)
        std::fclose(m_file);
    closelog();
}

void ZrLog::_writeStartBanner()
{
    // A path that fills the buffer may have been cut: readlink gives neither a
    // terminator nor the full size, so it counts as one that does not fit.
    char path[ExecutablePathSize] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length >= static_cast<ssize_t>(sizeof path)) {
        syslog(LOG_ERR, "buffer not large enough, need size %u\n",
               static_cast<unsigned>(executablePathLength() + 1));
        std::memset(path, 0, sizeof path);
    }
    static const char rule[] = "--------------------------------------------------------";
    static_assert(sizeof rule == 57, "a rule of 56 characters");
    std::string moduleFile = std::string("ModuleFileName:") + path;
    syslog(LOG_NOTICE, "%s ", rule);
    syslog(LOG_NOTICE, "%s ", moduleFile.c_str());
    syslog(LOG_NOTICE, "%s ", rule);
}

uint32_t ZrLog::Acquire() { return m_refCount.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint32_t ZrLog::Release() { return m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

bool ZrLog::RegisterModule(const char *name, unsigned int levelMask)
{
    return m_modules.AddUnique(name, levelMask);
}

bool ZrLog::EnableFileLogging(bool enable, const char *path)
{
    if (!m_writer)
        return false;
    // The earlier lines are in the previous file, and it is closed, before the new
    // one is opened: opening the same path again empties it, and the previous
    // stream must not write into it after that.
    bool opened = false;
    m_writer->EnableFileLogging([&] {
        if (m_file)
            std::fclose(m_file);
        m_file = enable ? std::fopen(path && *path ? path : "zrlog.txt", "w+") : nullptr;
        opened = m_file;
        return m_file;
    });
    return !enable || opened;
}

bool ZrLog::EnableWindbg(bool enable)
{
    if (!m_writer)
        return false;
    m_writer->EnableWindbg(enable);
    return true;
}

bool ZrLog::Flush()
{
    if (!m_writer)
        return false;
    m_writer->Drain();
    return true;
}

void ZrLog::SetGlobalDebugLevel(unsigned long levelMask)
{
    s_globalLevelMask.store(static_cast<uint32_t>(levelMask), std::memory_order_relaxed);
}

bool ZrLog::PassesGlobalMask(unsigned long level)
{
    return static_cast<uint32_t>(level) & s_globalLevelMask.load(std::memory_order_relaxed);
}

void ZrLog::TraceA(const char *module, unsigned long level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TraceA(module, level, format, args);
    va_end(args);
}

void ZrLog::TraceA(const char *module, unsigned long level, const char *format, va_list args)
{
    if (!m_writer || !PassesGlobalMask(level))
        return;
    const uint32_t level32 = static_cast<uint32_t>(level);
    // Modules are only deleted with the logger, so the mask can be read after the
    // lookup has released the list.
    if (const ZrLogModule *registered = m_modules.FindByName(module, false))
        if (!(registered->levelMask() & level32))
            return;
    m_writer->AddEntry(_formatMessage(module, level, format, args), _priority(level32), true);
}

int ZrLog::_priority(uint32_t level)
{
    // A line of several levels counts as its most severe one.
    if (level & ZRLOG_LEVEL_CRITICAL)
        return LOG_CRIT;
    if (level & ZRLOG_LEVEL_ERROR)
        return LOG_ERR;
    if (level & ZRLOG_LEVEL_WARNING)
        return LOG_WARNING;
    if (level & ZRLOG_LEVEL_INFO)
        return LOG_INFO;
    return LOG_DEBUG;
}

std::string ZrLog::_formatMessage(const char *module, unsigned long level, const char *format,
                                  va_list args)
{
    char line[LineBufferSize];
    line[0] = '\0';
    size_t prefixLength = 0;
    for (const LevelPrefix &prefix : LevelPrefixes) {
        if (prefix.level != level)
            continue;
        const char *time = zrLogTimeText();
        const int written = module
            ? std::snprintf(line, PrefixBufferSize, prefix.withModule, module, time)
            : std::snprintf(line, PrefixBufferSize, prefix.withoutModule, time);
        if (written > 0)
            prefixLength = std::min(static_cast<size_t>(written), PrefixBufferSize - 1);
        break;
    }
    if (format)
        std::vsnprintf(line + prefixLength, sizeof line - prefixLength, format, args);
    else
        line[prefixLength] = '\0';
    return std::string(line);
}

extern "C" {

bool ZrLInit(void)
{
    std::lock_guard<std::mutex> lifetime(g_lifetimeMutex);
    if (g_pLogger) {
        g_pLogger->Acquire();
        return true;
    }
    ZrLog *logger = new ZrLog;
    std::lock_guard<std::mutex> calls(g_callMutex);
    g_pLogger = logger;
    return true;
}

void ZrLClose(void)
{
    std::lock_guard<std::mutex> lifetime(g_lifetimeMutex);
    if (!g_pLogger || g_pLogger->Release() != 0)
        return;
    ZrLog *logger = g_pLogger;
    {
        std::unique_lock<std::mutex> calls(g_callMutex);
        g_pLogger = nullptr;
        g_callsDone.wait(calls, [] { return g_callsInside == 0; });
    }
    delete logger;
}

bool ZrLFlush(void)
{
    LoggerCall call;
    return call.logger() && call.logger()->Flush();
}

bool ZrLRegisterModule(const char *name, unsigned int levelMask)
{
    LoggerCall call;
    return call.logger() && call.logger()->RegisterModule(name, levelMask);
}

bool ZrLEnableFileLogging(bool enable, const char *path)
{
    LoggerCall call;
    return call.logger() && call.logger()->EnableFileLogging(enable, path);
}

bool ZrLEnableWindbg(bool enable)
{
    LoggerCall call;
    return call.logger() && call.logger()->EnableWindbg(enable);
}

void ZrLSetGlobalDebugLevel(unsigned long levelMask)
{
    LoggerCall call;
    if (call.logger())
        call.logger()->SetGlobalDebugLevel(levelMask);
}

void ZrLTraceA(const char *module, unsigned long level, const char *format, va_list args)
{
    // A line the global mask drops never touches the logger, so it needs no guard.
    // One that passes here is filtered again inside: the mask may change meanwhile.
    if (!ZrLog::PassesGlobalMask(level))
        return;
    LoggerCall call;
    if (call.logger())
        call.logger()->TraceA(module, level, format, args);
}

} // extern "C"
