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

    std::atomic<uint32_t> m_globalLevelMask{3};
    FILE *m_file = nullptr; // changed only inside the writer's switch, which serialises them
    std::unique_ptr<ZrLogThread> m_writer;
    ZrLogModuleVectorTS m_modules;
    std::atomic<uint32_t> m_refCount{1};
};
