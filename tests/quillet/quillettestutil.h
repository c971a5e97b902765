#pragma once
// Helpers of the Quillet tests: logging through the C interface and reading the
// log file back.

#include <Quillet.h>

#include <QFile>
#include <QStringList>

#include <cstdarg>

namespace QuilletTest {

inline void trace(const char *module, unsigned long level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

inline void trace(const char *module, unsigned long level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ZrLTraceA(module, level, format, args);
    va_end(args);
}

// The lines of a log file, without their line ends; empty when it cannot be read.
inline QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A logger whose only output is a file: the system log is off, because without a
// system-log daemon every record goes to the console.
inline bool startFileLogger(const QString &path)
{
    ZrLInit();
    ZrLEnableWindbg(false);
    return ZrLEnableFileLogging(true, QFile::encodeName(path).constData());
}

// Ends every reference left by a failed test, writing what is queued.
inline void closeAll()
{
    while (g_pLogger)
        ZrLClose();
}

} // namespace QuilletTest
