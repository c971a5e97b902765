#pragma once
// The defect map of the defect-pixel assistant: pixel positions with a code, at most the
// camera's maximum and no position twice; the neighbourhood patterns that give the codes
// on cameras of correction revision 4; the map's text lines and its words in the camera.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>

class QSettings;

struct DefectEntry {
    int x = 0;
    int y = 0;
    int code = 0;
    bool operator==(const DefectEntry &o) const { return x == o.x && y == o.y && code == o.code; }
};

// One pattern of deffmatch.ini: 5 x 5 cells, -1 fits anything, any other value must equal
// the grid's cell; the code the first fitting pattern gives.
struct DefectPattern {
    std::array<std::array<int, 5>, 5> cells{};
    int code = 0;
};
using DefectGrid = std::array<std::array<int, 5>, 5>;

class ZrCDefectMap
{
public:
    // Classification knows only this sensor frame, whatever the image size.
    static constexpr int FrameWidth = 1280;
    static constexpr int FrameHeight = 1024;
    // Larger maxima or map sizes are not camera answers to trust.
    static constexpr uint32_t MaxEntries = 1u << 20;

    // Empties the map with room for `maximum` entries; the map exists from now on.
    void reset(uint32_t maximum);
    bool exists() const { return _exists; }
    uint32_t maximum() const { return _maximum; }
    int count() const { return int(_entries.size()); }
    const QVector<DefectEntry> &entries() const { return _entries; }
    // Offers an entry: a position already in the map is ignored (false); a new one is
    // counted in found() and kept while the map has room.
    bool add(int x, int y, int code);
    // New positions offered since the reset, those beyond the maximum included.
    uint32_t found() const { return _found; }
    bool contains(int x, int y) const { return _positions.contains(key(x, y)); }

    // --- Classification (correction revision 4) ---

    // The patterns of a deffmatch.ini object: every top-level group, in the object's
    // order, of exactly six keys, rows "a" to "e" of five texts each and the code "f" (a
    // list's first text or a plain number). A group of another number of keys ends the
    // reading with no patterns at all; a group with a short row or no code is skipped.
    static QVector<DefectPattern> readPatterns(QSettings *settings);
    // The code of the first pattern that fits, -1 when none does.
    static int match(const QVector<DefectPattern> &patterns, const DefectGrid &grid);
    // The 5 x 5 neighbourhood of an entry: 1 for a map entry or a position outside the
    // sensor frame, 0 elsewhere.
    DefectGrid neighbourhood(int x, int y) const;
    // Gives every entry the code of its neighbourhood's pattern; an entry that no pattern
    // fits keeps its code.
    void classify(const QVector<DefectPattern> &patterns);

    // --- Camera words ---

    // The largest x or y a word holds: 14 bits on revision 4, 16 bits otherwise.
    static int fieldMaximum(int revision) { return revision == 4 ? 0x3FFF : 0xFFFF; }
    // The highest code a word carries: code - 100 fills the top four bits on revision 4;
    // other revisions send codes 0 to 3.
    static int highestCode(int revision) { return revision == 4 ? 115 : 3; }
    // Whether an entry's position fits the word's fields and its code is from 0 to the
    // revision's highest.
    static bool fits(const DefectEntry &entry, int revision);
    // The word of an entry in the camera's order (byte-reversed when `swap`); false for an
    // entry not sent (revision 4: code below 100; otherwise code above 3), one that does
    // not fit, or one whose word would be the end mark.
    static bool encode(const DefectEntry &entry, int revision, bool swap, uint32_t *word);
    static DefectEntry decode(uint32_t word, int revision, bool swap);
    static constexpr uint32_t EndOfMap = 0xFFFFFFFFu;

    // --- Text file: one "x;y;code" line per entry ---

    struct TextResult {
        QVector<DefectEntry> entries; // in file order, duplicates included
        QVector<int> lines;           // the 1-based line of each entry
        bool ended = false;           // a "#" line ended the reading
        int badLine = 0;              // 1-based number of a refused line, 0 when none
        QString badText;              // that line, trimmed
    };
    // Reads lines up to a "#" line or the end: lines of other than three ";" parts are
    // skipped; a three-part line whose parts are not integers, with a negative position,
    // a position beyond the revision's field, a negative code or one above the revision's
    // highest (fits) refuses the text (badLine).
    static TextResult parseText(const QByteArray &text, int revision);
    QByteArray toText() const;

private:
    static quint64 key(int x, int y) { return (quint64(uint32_t(x)) << 32) | uint32_t(y); }

    QVector<DefectEntry> _entries;
    QSet<quint64> _positions;
    uint32_t _maximum = 0;
    uint32_t _found = 0;
    bool _exists = false;
};
