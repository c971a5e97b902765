#pragma once
// The viewer's logging: every text goes to the SDK's log under the module name
// "Lumivex2"; the SDK filters it by its own level mask.

// Log level mask that the Log menu keeps and hands to the SDK: 0x2 error,
// 0x4 warning, 0x8 info, 0x10000000 camera.
extern unsigned int g_DebugLevel;

// Formats into a fixed 8 KB buffer (longer texts are cut) and hands the finished
// text over as data. Levels: 0x2 failures, 0x8 timeouts and lost images, 0x20
// thread entry and exit. Callable from any thread.
void logTrace(unsigned int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
