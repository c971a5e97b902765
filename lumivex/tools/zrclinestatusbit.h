#pragma once
// The level of one I/O line in "LineStatusAll", shared by the I/O configuration and the
// line status monitor.

#include <QtGlobal>

// A line's bit is the value of its "LineSelector" entry, not the entry's position in the
// list; a value outside the 64 bits of the word reads as low.
inline bool ZrCLineStatusBit(quint64 statusAll, qint64 entryValue)
{
    return entryValue >= 0 && entryValue < 64 && ((statusAll >> entryValue) & 1u) != 0;
}
