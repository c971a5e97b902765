#pragma once
// The reference-counted logger behind the C interface.

#include "zrlogmodule.h"
#include "zrlogthread.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class ZrLog
{
public:
    ZrLog();
    ~ZrLog();
    ZrLog(const ZrLog &) = delete;
    ZrLog &operator=(const ZrLog &) = delete;

    uint32_t Acquire();
    uint32_t Release();

    bool RegisterModule(const char *name, unsigned int levelMask);
    bool EnableFileLogging(bool enable, const char *path);
    bool EnableWindbg(bool enable);
    void SetGlobalDebugLevel(unsigned long levelMask);
    // Whether the level shares a bit with the global level mask; safe to ask
    // without a logger.
    static bool PassesGlobalMask(unsigned long level);
    // Writes every line queued so far.
    bool Flush();
    void TraceA(const char *module, unsigned long level, const char *format, ...)
        __attribute__((format(printf, 4, 5)));
    void TraceA(const char *module, unsigned long level, const char *format, va_list args)
        __attribute__((format(printf, 4, 0)));

private:
    static std::string _formatMessage(const char *module, unsigned long level, const char *format,
                                      va_list args) __attribute__((format(printf, 3, 0)));
    static void _writeStartBanner();
    // The system-log priority of a line of that level.
    static int _priority(uint32_t level);

    // The global level mask, kept outside the logger so that a line it drops costs
    // one load, with no lock and no shared write, however the logger's last close
    // runs. There is one logger at a time; each new one sets 3.
    static std::atomic<uint32_t> s_globalLevelMask;
    FILE *m_file = nullptr; // changed only inside the writer's switch, which serialises them
    std::unique_ptr<ZrLogThread> m_writer;
    ZrLogModuleVectorTS m_modules;
    std::atomic<uint32_t> m_refCount{1};
};
