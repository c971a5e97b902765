// The tools' settings: a camera configuration's keys, the text a user set holds, and the
// correction maps kept in the camera's folder across producer runs.
#include "toolfeatures_p.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace simcam {

using namespace features;

ToolProfile::Setting ToolProfile::set(const std::string &key, const std::string &value)
{
    // The value must be a whole base-10 number within range: "" and "12x" are Invalid, as is 16
    // for a 0 to 15 key. The generic out lets one lambda fill fields of any integer type.
    auto number = [&value](int min, int max, auto &out) {
        char *end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end || v < min || v > max)
            return Setting::Invalid;
        out = static_cast<std::remove_reference_t<decltype(out)>>(v);
        return Setting::Applied;
    };
    // Only yes/true/1 and no/false/0 are accepted; anything else leaves the field as it was.
    auto flag = [&value](bool &out) {
        if (value == "yes" || value == "true" || value == "1")
            out = true;
        else if (value == "no" || value == "false" || value == "0")
            out = false;
        else
            return Setting::Invalid;
        return Setting::Applied;
    };
    if (key == "defect-revision")
        return number(0, 15, defectRevision);
    if (key == "defect-map-max") {
        // The unreadable flag is reset before parsing, so any value other than "unreadable" clears
        // it, even one that then fails as a number.
        defectMaxUnreadable = value == "unreadable";
        return defectMaxUnreadable ? Setting::Applied : number(1, INT_MAX, defectMapMax);
    }
    if (key == "defect-clear") {
        // The flag is set before validation, so an invalid value leaves it off; only "fails" and
        // "works" are Applied.
        defectClearFails = value == "fails";
        return defectClearFails || value == "works" ? Setting::Applied : Setting::Invalid;
    }
    if (key == "shading-revision")
        return number(0, 15, shadingRevision);
    if (key == "shading-map-buffer")
        return flag(shadingMapBuffer);
    if (key == "strobes")
        return number(0, 16, strobeCount);
    if (key == "entry-values") {
        // Same pattern: "shuffled" or "indexes" is Applied, and anything else clears the flag and
        // is Invalid.
        shuffledEntryValues = value == "shuffled";
        return shuffledEntryValues || value == "indexes" ? Setting::Applied : Setting::Invalid;
    }
    if (key == "lut-index-increment")
        return number(1, 16, lutIndexIncrement);
    if (key == "sequencer-gaps")
        return flag(sequencerGaps);
    if (key == "sequencer-first-set")
        return number(0, 255, sequencerFirstSet);
    // Keys not listed return Unknown, so callers can tell a foreign key from a bad value.
    return Setting::Unknown;
}

namespace {

bool loadFile(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The size comes from seeking to the end; files larger than maxSize are refused without being
    // read.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > maxSize)
        return false;
    in.seekg(0);
    out.resize(size_t(size));
    // The whole file is read in one go; true only if every byte arrived.
    return bool(in.read(reinterpret_cast<char *>(out.data()), size));
}

// Written beside the target and renamed over it, so a crash leaves the old file whole.
void saveFile(const std::string &path, const uint8_t *data, size_t size)
{
    const std::string tmp = path + ".tmp";
    {
        // The inner scope closes the stream, so the data is flushed before the rename. A failed
        // write returns before the rename and leaves the target as it was.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(reinterpret_cast<const char *>(data), std::streamsize(size)))
            return;
    }
    std::rename(tmp.c_str(), path.c_str());
}

} // namespace

void ToolFeatures::setStorageFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    State &s = *m_state;
    m_storage = folder;
    std::vector<uint8_t> bytes;
    // Defect words are 4 bytes each, so the file may hold at most defectMapWords words. A missing
    // or oversized file keeps the current list.
    if (m_profile.defectRevision > 0
        && loadFile(folder + "/defect-map.bin", bytes, 4 * uint64_t(defectMapWords(m_profile)))) {
        s.customDefects.clear();
        // Words are little-endian whatever the profile, and a trailing partial word is dropped: a
        // 10-byte file gives 2 words.
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            s.customDefects.push_back(uint32_t(decodeBytes(bytes.data() + i, 4, false)));
        ++s.defectVersion;
    }
    if (m_profile.shadingRevision > 0) {
        for (size_t m = 0; m < s.shading.size(); ++m) {
            // Each map has its own file and size cap, and a map whose file does not load keeps its
            // contents.
            if (loadFile(folder + "/shading-map-" + std::to_string(m) + ".bin", bytes,
                         shadingMemorySize(m_profile)))
                s.shading[m] = bytes;
        }
        // This is bumped even if no map file loaded, so the next syncProcessing recopies the
        // selected map.
        ++s.shadingVersion;
    }
}

std::string ToolFeatures::saveSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const State &s = *m_state;
    std::ostringstream out;
    // 17 significant digits lets the doubles read back exactly in loadSettings.
    out.precision(17);
    // Each line is a key followed by its values, in the format loadSettings parses. Bools print as
    // 0 and 1. The LUT selector, sequencer selector, current strobe, test pattern, SeqEnable,
    // PWMEnable and start count are not written.
    out << "lut-enable " << s.lutEnable << "\n";
    for (size_t t = 0; t < s.lut.size(); ++t) {
        out << "lut " << t;
        for (uint16_t v : s.lut[t])
            out << ' ' << v;
        out << "\n";
    }
    out << "ct-enable " << s.ctEnable << "\nct-selector " << s.ctSelector << "\n";
    for (size_t m = 0; m < s.ct.size(); ++m) {
        out << "ct " << m;
        for (double v : s.ct[m])
            out << ' ' << v;
        out << "\n";
    }
    for (size_t i = 0; i < s.lineSource.size(); ++i)
        out << "line " << i << ' ' << s.lineInverter[i] << ' ' << s.lineSource[i] << "\n";
    for (size_t i = 0; i < s.strobeDuration.size(); ++i)
        out << "strobe " << i << ' ' << s.strobeDuration[i] << ' ' << s.strobeDelay[i] << ' '
            << s.strobePolarity[i] << "\n";
    // The fields go in the order loadSettings reads them for the "sequencer" key.
    out << "sequencer " << s.seqCount << ' ' << s.seqLoop << ' ' << s.exposureMode << ' '
        << s.triggerMode << ' ' << s.triggerSource << "\n";
    for (size_t i = 0; i < s.seq.size(); ++i) {
        out << "set " << i;
        for (int64_t v : s.seq[i])
            out << ' ' << v;
        out << "\n";
    }
    out << "corrections " << s.defectControl << ' ' << s.defectSelect << ' ' << s.shadingSelect
        << ' ' << s.shadingControl << "\n";
    return out.str();
}

bool ToolFeatures::loadSettings(const std::string &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Lines may come in any order; a repeated line overrides an earlier one, and keys that are
    // absent keep their current values.
    State n = *m_state; // read into a copy: all or nothing
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key;
        // Blank lines are skipped.
        if (!(f >> key))
            continue;
        // Reads the table or channel index and requires it to be below count.
        auto index = [&f](size_t count, size_t &i) { return bool(f >> i) && i < count; };
        bool ok = true;
        size_t i = 0;
        if (key == "lut-enable") {
            // Bools are read as 0 or 1, as saveSettings writes them.
            ok = bool(f >> n.lutEnable);
        } else if (key == "lut") {
            ok = index(n.lut.size(), i);
            // Every entry must be present and below kLutSize, so a table row must hold exactly
            // kLutSize values.
            for (size_t k = 0; ok && k < kLutSize; ++k)
                ok = bool(f >> n.lut[i][k]) && n.lut[i][k] < kLutSize;
        } else if (key == "ct-enable") {
            ok = bool(f >> n.ctEnable);
        } else if (key == "ct-selector") {
            ok = bool(f >> n.ctSelector) && n.ctSelector < n.ct.size();
        } else if (key == "ct") {
            ok = index(n.ct.size(), i);
            for (size_t k = 0; ok && k < 12; ++k)
                ok = bool(f >> n.ct[i][k]) && n.ct[i][k] >= -255.0 && n.ct[i][k] <= 255.0;
        } else if (key == "line") {
            bool inverter = false;
            int source = 0;
            // The copy is written before the source is validated below; a failed line rejects the
            // whole text anyway, so n is discarded.
            ok = index(n.lineSource.size(), i) && bool(f >> inverter >> source);
            if (ok) {
                const std::vector<int> &allowed = lines()[i].sources;
                // A line with no list of allowed sources accepts only its default source.
                ok = allowed.empty()
                    ? source == lines()[i].defaultSource
                    : std::find(allowed.begin(), allowed.end(), source) != allowed.end();
                n.lineInverter[i] = inverter;
                n.lineSource[i] = source;
            }
        } else if (key == "strobe") {
            // The same limits as the strobe registers: duration 0 to 100000, delay 0 to 50000,
            // polarity 0 or 1.
            ok = index(n.strobeDuration.size(), i)
                && bool(f >> n.strobeDuration[i] >> n.strobeDelay[i] >> n.strobePolarity[i])
                && n.strobeDuration[i] >= 0.0 && n.strobeDuration[i] <= 100000.0
                && n.strobeDelay[i] >= 0.0 && n.strobeDelay[i] <= 50000.0
                && n.strobePolarity[i] <= 1;
        } else if (key == "sequencer") {
            ok = bool(f >> n.seqCount >> n.seqLoop >> n.exposureMode >> n.triggerMode
                      >> n.triggerSource)
                && n.seqCount >= 1 && n.seqCount <= kSequencerSets && n.exposureMode <= 1
                && n.triggerMode <= 1 && n.triggerSource <= 3;
        } else if (key == "set") {
            ok = index(n.seq.size(), i);
            for (size_t k = 0; ok && k < 10; ++k)
                ok = bool(f >> n.seq[i][k]) && n.seq[i][k] >= 0
                    && n.seq[i][k] <= 10 * kTicksPerSecond;
        } else if (key == "corrections") {
            // The defect selection takes 0 or 1, the shading map 0 to 2 and shading control 0 or
            // 1; defectControl is not range-checked.
            ok = bool(f >> n.defectControl >> n.defectSelect >> n.shadingSelect >> n.shadingControl)
                && n.defectSelect <= 1 && n.shadingSelect <= 2 && n.shadingControl <= 1;
        } else {
            // An unknown key rejects the whole text.
            ok = false;
        }
        // Returning here drops n, so the live state stays exactly as before.
        if (!ok)
            return false;
    }
    // All three versions are bumped so the next syncProcessing recopies the tables, defects and
    // selected map.
    ++n.lutVersion;
    ++n.defectVersion;
    ++n.shadingVersion;
    *m_state = std::move(n);
    return true;
}

void ToolFeatures::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both kinds of map are saved; this is also what the destructor does.
    saveLocked(true, true);
}

// Callers must already hold m_mutex, as register setters do. Nothing is saved until
// setStorageFolder has set a folder.
void ToolFeatures::saveLocked(bool defects, bool shading)
{
    if (m_storage.empty())
        return;
    const State &s = *m_state;
    if (defects && m_profile.defectRevision > 0) {
        // The defect file is written even when the list is empty, giving a zero-byte file that
        // reloads as an empty list.
        std::vector<uint8_t> bytes(s.customDefects.size() * 4);
        for (size_t i = 0; i < s.customDefects.size(); ++i)
            encodeBytes(s.customDefects[i], bytes.data() + 4 * i, 4, false);
        saveFile(m_storage + "/defect-map.bin", bytes.data(), bytes.size());
    }
    if (shading && m_profile.shadingRevision > 0) {
        for (size_t m = 0; m < s.shading.size(); ++m) {
            // Shading maps that were never written are skipped, so their files on disk stay as
            // they were.
            if (!s.shading[m].empty())
                saveFile(m_storage + "/shading-map-" + std::to_string(m) + ".bin",
                         s.shading[m].data(), s.shading[m].size());
        }
    }
}

} // namespace simcam
