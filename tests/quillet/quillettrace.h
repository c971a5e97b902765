/* Logging through ZrLTraceA with printf-style arguments, for C and C++ hosts of
 * the tests and benchmarks. */
#ifndef QUILLETTRACE_H
#define QUILLETTRACE_H

#include <Quillet.h>

#include <stdarg.h>

static inline void quilletTrace(const char *module, unsigned long level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

static inline void quilletTrace(const char *module, unsigned long level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ZrLTraceA(module, level, format, args);
    va_end(args);
}

#endif
