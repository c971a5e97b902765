#pragma once
// Reads a window's accessibility tree the way a screen reader does, through the same
// interfaces an assistive technology reaches over the accessibility bus.

#include <QStringList>
#include <QtTest>

class QObject;

namespace TestSupport {

struct AccessibleReading {
    int nodes = 0;        // interfaces read, cells included
    int tables = 0;       // table and tree interfaces among them
    QStringList names;    // every node's name that is not empty, in walk order
    QStringList faults;   // answers that contradict one another, one line each
};

// Walks the tree below `object`'s interface: every node's name, value, description, help,
// role, state and rectangle; its text, value and action interfaces; for a table or tree,
// caption, summary, every column and row description, every cell (the first
// `cellsPerTable` of a large one, and its last row) with the cell's own position and
// header cells. A node whose child or cell answers disagree is noted in `faults`.
AccessibleReading readAccessibleTree(QObject *object, int cellsPerTable = 4000);

} // namespace TestSupport

// Reads `object`'s tree into `reading` (an AccessibleReading) and fails the running test
// case when an answer contradicts another.
#define LUMIVEX_READ_ACCESSIBLE(reading, object)                                                   \
    do {                                                                                           \
        reading = TestSupport::readAccessibleTree(object);                                         \
        QVERIFY2(reading.faults.isEmpty(), qPrintable(reading.faults.join(QLatin1Char('\n'))));    \
        QVERIFY(reading.nodes > 0);                                                                \
    } while (false)
