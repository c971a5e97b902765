#pragma once
// The system-log calls of the program, kept in place of the C library's: the
// program defines openlog, syslog and closelog itself, and the library under test
// calls these (a symbol of the executable comes first).

#include <QByteArray>
#include <QList>
#include <QString>

namespace SyslogCapture {

struct Record {
    int priority;
    QString message; // as formatted
};

struct Opening {
    QByteArray ident;
    int option;
    int facility;
};

// What was written and opened since the last clear().
QList<Record> records();
QList<Opening> openings();
// Also lets every record through again.
void clear();

// Holds the writer: once `records` more records are written, the next one waits
// until the hold is changed. A negative count holds none.
void holdAfter(int records);
// Waits until a record is held; false when none is within 30 s.
bool waitHeld();

} // namespace SyslogCapture
