#include "syslogcapture.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Written by the logger's threads, read by the test's.
std::mutex g_mutex;
QList<SyslogCapture::Record> g_records;
QList<SyslogCapture::Opening> g_openings;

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
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.append({priority, QString::fromUtf8(text)});
}

void closelog(void) {}

} // extern "C"
