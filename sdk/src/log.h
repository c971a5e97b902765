// The SDK's own log lines, written through the same logger as ZrLogTraceA.
#pragma once

#include <Trelvik/Trelvik.h>

namespace trelvik {

// Makes sure the process-wide logger exists; it is closed, every line written, when the
// library is unloaded or the process exits.
void ensureLogger();

// Writes every line logged so far (ZrLibClose).
void flushLog();

void logLine(unsigned long level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Logs "<function> failed: <code>" at error level and returns the code.
ZR_RESULT fail(const char *function, ZR_RESULT code);

} // namespace trelvik
