/*
 * Implements the defect map of the defect-pixel assistant. reset opens an empty map with a limit,
 * and add records each position once through a key set. Classification builds each entry's 5 x 5
 * neighbourhood from the map and the frame borders, and gives the entry the code of the first
 * pattern read from a settings object that fits it. Entries also convert to and from 32-bit camera
 * words by revision, and to and from "x;y;code" text lines. Until reset, the maximum is 0, so add
 * keeps nothing; classify reads the position set, so it belongs after the last add.
 */
#include "defectpixel/zrcdefectmap.h"

#include <QList>
#include <QSettings>
#include <QStringList>
#include <QtEndian>

namespace {

// Base 10; any cell or code that is not an integer becomes 0, so it fits only a grid cell of 0 and
// is never a wildcard.
int integerOr0(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

void ZrCDefectMap::reset(uint32_t maximum)
{
    _entries.clear();
    _positions.clear();
    // Only the reservation is capped at MaxEntries; _maximum keeps the full value the caller gave.
    _entries.reserve(int(std::min(maximum, MaxEntries)));
    _maximum = maximum;
    _found = 0;
    _exists = true;
}

bool ZrCDefectMap::add(int x, int y, int code)
{
    const quint64 k = key(x, y);
    // A duplicate returns before counting, so found() counts each kept position once.
    if (_positions.contains(k))
        return false;
    ++_found;
    // A position refused here is not put into _positions, so offering it again counts it again.
    if (uint32_t(_entries.size()) >= _maximum)
        return false;
    _positions.insert(k);
    _entries.append({x, y, code});
    return true;
}

// --- Classification ---

QVector<DefectPattern> ZrCDefectMap::readPatterns(QSettings *settings)
{
    QVector<DefectPattern> patterns;
    if (!settings)
        return patterns;
    settings->sync();
    for (const QString &group : settings->childGroups()) {
        settings->beginGroup(group);
        const QStringList keys = settings->allKeys();
        // A wrong key count throws away the patterns already read too; endGroup first leaves the
        // object at its top level.
        if (keys.size() != 6) {
            settings->endGroup();
            return {};
        }
        DefectPattern pattern;
        bool usable = true;
        for (int r = 0; r < 5 && usable; ++r) {
            const QStringList row = settings->value(keys.at(r)).toStringList();
            usable = row.size() == 5;
            for (int c = 0; c < 5 && usable; ++c)
                pattern.cells[r][c] = integerOr0(row.at(c));
        }
        // A number the settings store wrote in this process reads as a number, one read
        // back from the file as a list of one text.
        const QVariant value = settings->value(keys.at(5));
        const QString code = value.typeId() == QMetaType::QStringList
            ? value.toStringList().value(0)
            : value.toString();
        usable = usable && !code.isEmpty();
        if (usable) {
            pattern.code = integerOr0(code);
            patterns.append(pattern);
        }
        settings->endGroup();
    }
    return patterns;
}

int ZrCDefectMap::match(const QVector<DefectPattern> &patterns, const DefectGrid &grid)
{
    for (const DefectPattern &p : patterns) {
        bool fits = true;
        for (int r = 0; r < 5 && fits; ++r)
            for (int c = 0; c < 5 && fits; ++c)
                fits = p.cells[r][c] == -1 || p.cells[r][c] == grid[r][c];
        if (fits)
            return p.code;
    }
    return -1;
}

DefectGrid ZrCDefectMap::neighbourhood(int x, int y) const
{
    DefectGrid grid{};
    const auto column = [&grid](int c) {
        for (auto &row : grid)
            row[c] = 1;
    };
    // Border cells outside the frame count as 1: at x = 0 the two left columns (dx -2, -1), at x =
    // 1 only the leftmost.
    if (x == 0) {
        column(0);
        column(1);
    } else if (x == 1) {
        column(0);
    } else if (x == FrameWidth - 2) {
        column(4);
    } else if (x == FrameWidth - 1) {
        column(3);
        column(4);
    }
    const auto row = [&grid](int r) { grid[r].fill(1); };
    if (y == 0) {
        row(0);
        row(1);
    } else if (y == 1) {
        row(0);
    } else if (y == FrameHeight - 2) {
        row(4);
    } else if (y == FrameHeight - 1) {
        row(3);
        row(4);
    }
    // The entry itself is in the map, so the centre cell is always 1.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (contains(x + dx, y + dy))
                grid[dy + 2][dx + 2] = 1;
    return grid;
}

void ZrCDefectMap::classify(const QVector<DefectPattern> &patterns)
{
    if (patterns.isEmpty())
        return;
    for (DefectEntry &e : _entries) {
        const int code = match(patterns, neighbourhood(e.x, e.y));
        // -1 means no pattern fits.
        if (code >= 0)
            e.code = code;
    }
}

// --- Camera words ---

bool ZrCDefectMap::fits(const DefectEntry &entry, int revision)
{
    const int highest = fieldMaximum(revision);
    return entry.x >= 0 && entry.y >= 0 && entry.x <= highest && entry.y <= highest
        && entry.code >= 0 && entry.code <= highestCode(revision);
}

bool ZrCDefectMap::encode(const DefectEntry &entry, int revision, bool swap, uint32_t *word)
{
    if (!fits(entry, revision))
        return false;
    uint32_t w;
    if (revision == 4) {
        if (entry.code < 100)
            return false;
        // Bits 0-13 x, 14-27 y, 28-31 code - 100; x 5, y 3, code 102 gives 0x2000C005.
        w = (uint32_t(entry.code - 100) << 28) | (uint32_t(entry.y) << 14) | uint32_t(entry.x);
    } else {
        // The code is not stored; decode gives 0 back.
        w = (uint32_t(entry.y) << 16) | uint32_t(entry.x);
    }
    // That word would end the map.
    if (w == EndOfMap)
        return false;
    *word = swap ? qbswap(w) : w;
    return true;
}

DefectEntry ZrCDefectMap::decode(uint32_t word, int revision, bool swap)
{
    const uint32_t w = swap ? qbswap(word) : word;
    if (revision == 4)
        return {int(w & 0x3FFFu), int((w >> 14) & 0x3FFFu), int(w >> 28) + 100};
    return {int(w & 0xFFFFu), int(w >> 16), 0};
}

// --- Text file ---

ZrCDefectMap::TextResult ZrCDefectMap::parseText(const QByteArray &text, int revision)
{
    TextResult result;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming drops a carriage return; lines after a "#" line are not read.
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.startsWith(QLatin1Char('#'))) {
            result.ended = true;
            break;
        }
        const QStringList parts = line.split(QLatin1Char(';'));
        if (parts.size() != 3)
            continue;
        bool ok[3] = {false, false, false};
        const DefectEntry e{parts.at(0).toInt(&ok[0], 10), parts.at(1).toInt(&ok[1], 10),
                            parts.at(2).toInt(&ok[2], 10)};
        // The first bad line ends the reading, and the entries before it stay in the result.
        if (!ok[0] || !ok[1] || !ok[2] || !fits(e, revision)) {
            result.badLine = i + 1;
            result.badText = line;
            return result;
        }
        result.entries.append(e);
        result.lines.append(i + 1);
    }
    return result;
}

QByteArray ZrCDefectMap::toText() const
{
    QByteArray text;
    // Every entry is written with its code, in map order, so parseText reads the map back.
    for (const DefectEntry &e : _entries)
        text += QByteArray::number(e.x) + ';' + QByteArray::number(e.y) + ';'
            + QByteArray::number(e.code) + '\n';
    return text;
}
