#include "log.h"

#include "shield.h"

#include <cstdarg>
#include <cstdio>

#ifdef TRELVIK_HAVE_QUILLET
#include <Quillet.h>
#endif

namespace trelvik {

namespace {
constexpr const char *kModule = "Trelvik";

void vtrace(const char *module, unsigned long level, const char *format, va_list args)
{
    ensureLogger();
#ifdef TRELVIK_HAVE_QUILLET
    ZrLTraceA(module, level, format, args);
#else
    (void)module;
    (void)level;
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
#endif
}
} // namespace

void ensureLogger()
{
#ifdef TRELVIK_HAVE_QUILLET
    // One reference until the library is unloaded or the process exits, so that a
    // ZrLibClose/ZrLibInit reload keeps the level mask and the outputs the host chose.
    // Giving it back, the last one, writes every line still queued.
    struct Reference {
        Reference() { ZrLInit(); }
        ~Reference() { ZrLClose(); }
    };
    static Reference reference;
#endif
}

void flushLog()
{
#ifdef TRELVIK_HAVE_QUILLET
    ZrLFlush();
#endif
}

void logLine(unsigned long level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vtrace(kModule, level, format, args);
    va_end(args);
}

ZR_RESULT fail(const char *function, ZR_RESULT code)
{
    logLine(ZR_LOG_ERROR, "%s failed: %d", function, code);
    return code;
}

} // namespace trelvik

using namespace trelvik;

extern "C" {

ZR_API void ZrLogTraceA(const char *module, unsigned long level, const char *format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    try {
        vtrace(module, level, format, args);
    } catch (...) {
        // A line that cannot be logged is dropped; no exception leaves the C interface.
    }
    va_end(args);
}

ZR_API ZR_RESULT ZrLogSetGlobalDebugLevel(uint32_t levelMask)
{
    return shielded(__func__, [&]() -> ZR_RESULT {
        ensureLogger();
#ifdef TRELVIK_HAVE_QUILLET
        ZrLSetGlobalDebugLevel(levelMask);
#else
        (void)levelMask;
#endif
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrLogEnableFileLogging(bool enable, const char *path)
{
    return shielded(__func__, [&]() -> ZR_RESULT {
        ensureLogger();
#ifdef TRELVIK_HAVE_QUILLET
        return ZrLEnableFileLogging(enable, path) ? ZR_ERR_SUCCESS : ZR_ERR_ERROR;
#else
        (void)enable;
        (void)path;
        return ZR_ERR_NOT_AVAILABLE;
#endif
    });
}

ZR_API ZR_RESULT ZrLogEnableWindbg(bool enable)
{
    return shielded(__func__, [&]() -> ZR_RESULT {
        ensureLogger();
#ifdef TRELVIK_HAVE_QUILLET
        return ZrLEnableWindbg(enable) ? ZR_ERR_SUCCESS : ZR_ERR_ERROR;
#else
        (void)enable;
        return ZR_ERR_NOT_AVAILABLE;
#endif
    });
}

} // extern "C"
