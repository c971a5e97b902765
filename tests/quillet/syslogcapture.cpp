/*
 * Stands in for the C library's openlog, syslog and closelog so that the tests see every
 * system-log call as a record. One mutex guards the recorded lists and a hold count. holdAfter
 * lets that many more records through; the next syslog call then marks itself held, notifies, and
 * waits until the count changes. waitHeld blocks the test thread until that happens. clear empties
 * the lists and lifts any hold.
 */
#include "syslogcapture.h"

#include <syslog.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Written by the logger's threads, read by the test's.
std::mutex g_mutex;
QList<SyslogCapture::Record> g_records;
QList<SyslogCapture::Opening> g_openings;
std::condition_variable g_holdChanged;
// Decremented by each record that passes; at 0 the next writer waits.
int g_passing = -1;  // records let through before the next is held; negative: all
bool g_held = false; // a record waits

} // namespace

QList<SyslogCapture::Record> SyslogCapture::records()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_records;
}

QList<SyslogCapture::Opening> SyslogCapture::openings()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_openings;
}

void SyslogCapture::clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.clear();
    g_openings.clear();
    g_passing = -1;
    g_held = false;
    g_holdChanged.notify_all();
}

void SyslogCapture::holdAfter(int records)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_passing = records;
    g_held = false;
    g_holdChanged.notify_all();
}

bool SyslogCapture::waitHeld()
{
    std::unique_lock<std::mutex> lock(g_mutex);
    // Returns false if no record is held within 30 seconds.
    return g_holdChanged.wait_for(lock, std::chrono::seconds(30), [] { return g_held; });
}

extern "C" {

void openlog(const char *ident, int option, int facility)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_openings.append({QByteArray(ident), option, facility});
}

void syslog(int priority, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char text[9000];
    // Formats before taking the lock; text longer than the buffer is cut by vsnprintf.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::unique_lock<std::mutex> lock(g_mutex);
    // The held writer marks itself and notifies, then waits until holdAfter or clear sets a
    // non-zero count.
    if (g_passing == 0) {
        g_held = true;
        g_holdChanged.notify_all();
        g_holdChanged.wait(lock, [] { return g_passing != 0; });
    }
    // A negative count is never decremented, so every record passes.
    if (g_passing > 0)
        --g_passing;
    g_records.append({priority, QString::fromUtf8(text)});
}

// Has nothing to release, because openlog only records its arguments.
void closelog(void) {}

} // extern "C"
