#include "logtrace.h"

#include <Trelvik/Trelvik.h>

#include <cstdarg>
#include <cstdio>

unsigned int g_DebugLevel = 0;

void logTrace(unsigned int level, const char *format, ...)
{
    char text[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // As an argument, not as the format: a '%' in the text stays a '%'.
    ZrLogTraceA("Lumivex2", level, "%s", text);
}
