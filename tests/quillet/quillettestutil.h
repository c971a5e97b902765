#pragma once
// Helpers of the Quillet tests: logging through the C interface and reading the
// log file back.

#include "quillettrace.h"

#include <QFile>
#include <QStringList>

namespace QuilletTest {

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
