/*
 * Simulates a block of camera features (look-up table, colour transformation, I/O lines, strobes,
 * sequencer, defect-pixel and shading correction, test pattern) as a register map guarded by
 * `m_mutex`. It also emits the matching GenICam XML. The constructor fills `State` with defaults,
 * and `buildRegisters` then makes an address-sorted table of `Reg` entries whose getter and setter
 * lambdas work directly on `State`. `read` and `write` look registers up in that table, except for
 * the defect-word window and shading memory, which are handled as byte ranges. Setters raise
 * version counters that `syncProcessing` compares with its `ProcessingSettings`, so maps are
 * copied only after a change. Custom maps persist as files in the storage folder.
 */
#include "toolfeatures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <tuple>
#include <type_traits>

namespace simcam {

namespace {

// Register addresses of the remote device. The defect-pixel and shading blocks sit where
// the correction assistants expect them; the rest is a block of our own.
constexpr uint64_t kBase = 0x00800000;
namespace reg {
// LUTValue reads and writes the entry chosen by LUTSelector and LUTIndex, so those two must be
// written first.
constexpr uint64_t LUTSelector = kBase + 0x000;
constexpr uint64_t LUTEnable = kBase + 0x004;
constexpr uint64_t LUTIndex = kBase + 0x008;
constexpr uint64_t LUTValue = kBase + 0x00C;
constexpr uint64_t CTEnable = kBase + 0x100;
constexpr uint64_t CTSelector = kBase + 0x104;
constexpr uint64_t CTValueSelector = kBase + 0x108;
constexpr uint64_t CTValue = kBase + 0x110; // 8-byte float
constexpr uint64_t TestPattern = kBase + 0x200;
constexpr uint64_t PixelColorFilter = kBase + 0x204;
constexpr uint64_t LineSelector = kBase + 0x300;
constexpr uint64_t LineMode = kBase + 0x304;
constexpr uint64_t LineInverter = kBase + 0x308;
constexpr uint64_t LineStatus = kBase + 0x30C;
constexpr uint64_t LineSource = kBase + 0x310;
constexpr uint64_t LineStatusAll = kBase + 0x318; // 8 bytes
constexpr uint64_t LineSourceAvailable = kBase + 0x380; // one word per source
constexpr uint64_t StrobeSelector = kBase + 0x400;
constexpr uint64_t StrobeDuration = kBase + 0x408; // 8-byte float
constexpr uint64_t StrobeDelay = kBase + 0x410;    // 8-byte float
constexpr uint64_t StrobePolarity = kBase + 0x418;
constexpr uint64_t SeqSelector = kBase + 0x500;
constexpr uint64_t SeqCount = kBase + 0x504;
constexpr uint64_t SeqLoop = kBase + 0x508;
constexpr uint64_t SeqEnable = kBase + 0x50C;
constexpr uint64_t PWMEnable = kBase + 0x510;
constexpr uint64_t SeqTrigger = kBase + 0x514;
constexpr uint64_t ExposureMode = kBase + 0x518;
constexpr uint64_t TriggerMode = kBase + 0x51C;
constexpr uint64_t TriggerSource = kBase + 0x520;
constexpr uint64_t SeqTriggermode = kBase + 0x524;
constexpr uint64_t SeqValues = kBase + 0x540; // one word per set value

// The defect block lies outside kBase, at its own absolute addresses.
constexpr uint64_t DefectControl = 0x10004000;
constexpr uint64_t DefectSelect = 0x10004014;
constexpr uint64_t DefectClear = 0x10004018;
constexpr uint64_t DefectSize = 0x1000401C;
constexpr uint64_t DefectMax = 0x10004020;
constexpr uint64_t DefectInterface = 0x10004040;
constexpr uint64_t DefectRevision = 0x10004044;
// This window holds defectMapMax + 1 words for reading, so the word after a full map still reads
// as the end mark; writes stop at defectMapMax words.
constexpr uint64_t DefectWords = 0x10025000;

// Byte-addressed map memory. It runs up to the first shading register at most; see
// `shadingMemorySize`.
constexpr uint64_t ShadingMemory = 0x10100000;
constexpr uint64_t ShadingSelect = 0x105FFFB4;
constexpr uint64_t ShadingControl = 0x105FFFB8;
constexpr uint64_t ShadingRevision = 0x105FFFBC;
constexpr uint64_t ShadingGridX = 0x105FFFC4;
constexpr uint64_t ShadingGridY = 0x105FFFC8;
} // namespace reg

// 4096 entries of 12-bit values, matching lutBits = 12 in `syncProcessing`.
constexpr uint32_t kLutSize = 4096;
// The end mark of a defect map; any word past the stored map reads as this.
constexpr uint32_t kEndOfMap = 0xFFFFFFFFu;
constexpr int kSequencerSets = 16;

// Indexed by ColorTransformationValueSelector, in the same order as
// `ProcessingSettings::colourMatrix`.
const char *const kCTValueNames[12] = {"Gain00", "Gain01", "Gain02", "Gain10", "Gain11", "Gain12",
                                       "Gain20", "Gain21", "Gain22", "Offset0", "Offset1", "Offset2"};
// Entry values 0..4, each with its own matrix in `State::ct`.
const char *const kCTSelectorNames[5] = {"Factory", "Daylight", "Tungsten", "Fluorescent", "User"};

// Signals a line can be driven by; the entry value of LineSource is the index here.
enum Source { Off, Input1, Input2, Software, SeqPulseA, SeqPulseB, Pwm0, Pwm1, Pwm2, Pwm3, ExposureActive, SourceCount };
// Indexed by `Source`. These texts are also run through `entryName` to form the
// LineSourceAvailable register names.
const char *const kSourceNames[SourceCount] = {"Off", "Input 1", "Input 2", "Software", "SeqPulse A", "SeqPulse B",
                                               "PWM 0", "PWM 1", "PWM 2", "PWM 3", "Exposure Active"};

struct LineDef {
    const char *name;
    bool output;
    std::vector<int> sources; // empty: the line has no selectable source
    int defaultSource;
};

// The position in this list is the selector index, which is not always the entry value. Lines with
// no sources still use defaultSource for their level in `lineLevel`.
const std::vector<LineDef> &lines()
{
    static const std::vector<int> outputs = {Off, Pwm0, Pwm1, Pwm2, Pwm3, SeqPulseA, SeqPulseB, ExposureActive};
    // The first line has a source, so that the feature reads at the default selection.
    static const std::vector<LineDef> defs = {
        {"Sequencer Input", false, {Input1, Input2, Software}, Input1},
        {"Trigger Input", false, {SeqPulseA, SeqPulseB, Input1, Input2, Software}, SeqPulseA},
        {"Output 1", true, outputs, Pwm0},
        {"Output 2", true, outputs, Pwm1},
        {"Output 3", true, outputs, Pwm2},
        {"Output 4", true, outputs, Pwm3},
        {"Input 1", false, {}, Input1},
        {"Input 2", false, {}, Input2},
    };
    return defs;
}

// Sequencer set values, in the order of their registers.
const char *const kSeqValueNames[10] = {"SeqInterval", "SeqPulseAStart", "SeqPulseAStop", "SeqPulseBStart",
                                        "SeqPulseBStop", "PWMMax", "PWMChange0", "PWMChange1", "PWMChange2",
                                        "PWMChange3"};
constexpr int64_t kTicksPerSecond = 66666666;
// These are in sequencer ticks: SeqInterval is 6666666 ticks (0.1 s) and SeqPulseAStop is 666666
// ticks (10 ms).
const int64_t kSeqDefaults[10] = {kTicksPerSecond / 10, 0, kTicksPerSecond / 100, kTicksPerSecond / 50,
                                  kTicksPerSecond / 25, 1000, 0, 0, 0, 0};
constexpr int kSeqUnreadable = 4; // with gaps: SeqPulseBStop is write-only
constexpr int kSeqMissing = 9;    // and PWMChange3 does not exist

// Bit copies between a double and its 64-bit pattern; float registers travel as these bits.
uint64_t doubleBits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

double bitsDouble(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, 8);
    return v;
}

std::string hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// Small writer for the GenICam nodes.
class Xml {
public:
    // The byte order written into every register node, which must match the order `read` and
    // `write` use (`ToolProfile::bigEndian`).
    explicit Xml(bool bigEndian) : m_endian(bigEndian ? "BigEndian" : "LittleEndian") {}
    std::string text;

    void category(const std::string &name, const std::vector<std::string> &features, const std::string &ns = "Custom")
    {
        text += "<Category Name=\"" + name + "\" NameSpace=\"" + ns + "\">\n";
        for (const std::string &f : features)
            text += "  <pFeature>" + f + "</pFeature>\n";
        text += "</Category>\n";
    }
    void intReg(const std::string &name, uint64_t address, const char *access, int length = 4)
    {
        text += "<IntReg Name=\"" + name + "\">\n  <Address>" + hex(address) + "</Address><Length>"
            + std::to_string(length) + "</Length><AccessMode>" + access
            + "</AccessMode><pPort>Device</pPort>\n  <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>"
            + m_endian + "</Endianess>\n</IntReg>\n";
    }
    void floatReg(const std::string &name, uint64_t address, const char *access)
    {
        text += "<FloatReg Name=\"" + name + "\">\n  <Address>" + hex(address)
            + "</Address><Length>8</Length><AccessMode>" + access
            + "</AccessMode><pPort>Device</pPort>\n  <Cachable>NoCache</Cachable><Endianess>" + m_endian
            + "</Endianess>\n</FloatReg>\n";
    }
    // `extra` (pSelected, Streamable) goes right after the opening tag, and Inc is written only
    // when it is not 1.
    void integer(const std::string &name, const std::string &regName, int64_t min, int64_t max, int64_t inc = 1,
                 const std::string &extra = "")
    {
        text += "<Integer Name=\"" + name + "\" NameSpace=\"Custom\">\n" + extra + "  <pValue>" + regName
            + "</pValue>\n  <Min>" + std::to_string(min) + "</Min>\n  <Max>" + std::to_string(max) + "</Max>\n";
        if (inc != 1)
            text += "  <Inc>" + std::to_string(inc) + "</Inc>\n";
        text += "</Integer>\n";
    }
    void floatNode(const std::string &name, const std::string &regName, double min, double max, const char *unit,
                   const std::string &extra = "")
    {
        text += "<Float Name=\"" + name + "\" NameSpace=\"Custom\">\n" + extra + "  <pValue>" + regName
            + "</pValue>\n  <Min>" + std::to_string(min) + "</Min>\n  <Max>" + std::to_string(max)
            + "</Max>\n  <Unit>" + unit + "</Unit>\n  <DisplayNotation>Fixed</DisplayNotation>\n"
              "  <DisplayPrecision>3</DisplayPrecision>\n</Float>\n";
    }
    void boolean(const std::string &name, const std::string &regName, const std::string &extra = "")
    {
        text += "<Boolean Name=\"" + name + "\" NameSpace=\"Custom\">\n" + extra + "  <pValue>" + regName
            + "</pValue>\n  <OnValue>1</OnValue>\n  <OffValue>0</OffValue>\n</Boolean>\n";
    }
    struct Entry {
        std::string name;
        int64_t value;
        std::string extra;
    };
    // The entry's `extra` goes inside its EnumEntry (used for pIsAvailable); the node's `extra`
    // goes before the entries.
    void enumeration(const std::string &name, const std::string &regName, const std::vector<Entry> &entries,
                     const std::string &extra = "")
    {
        text += "<Enumeration Name=\"" + name + "\" NameSpace=\"Custom\">\n" + extra;
        for (const Entry &e : entries)
            text += "  <EnumEntry Name=\"" + e.name + "\">\n" + e.extra + "    <DisplayName>" + e.name
                + "</DisplayName>\n    <Value>" + std::to_string(e.value) + "</Value>\n  </EnumEntry>\n";
        text += "  <pValue>" + regName + "</pValue>\n</Enumeration>\n";
    }
    void command(const std::string &name, const std::string &regName)
    {
        text += "<Command Name=\"" + name + "\" NameSpace=\"Custom\">\n  <pValue>" + regName
            + "</pValue>\n  <CommandValue>1</CommandValue>\n</Command>\n";
    }
    void registerNode(const std::string &name, uint64_t address, uint64_t length, const std::string &extra = "")
    {
        text += "<Register Name=\"" + name + "\" NameSpace=\"Custom\">\n" + extra + "  <Address>" + hex(address)
            + "</Address>\n  <Length>" + std::to_string(length)
            + "</Length>\n  <AccessMode>RW</AccessMode>\n  <pPort>Device</pPort>\n  <Cachable>NoCache</Cachable>\n"
              "</Register>\n";
    }

    // Entries are named as the tools spell them ("Input 1", "Trigger on high level"): the
    // viewer matches these texts. Other node names take letters, digits and underscores only.
    static std::string entryName(const std::string &display)
    {
        // For example "Exposure Active" becomes "Exposure_Active" and "PWM 0" becomes "PWM_0".
        std::string out;
        for (char c : display)
            out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return out;
    }

private:
    std::string m_endian;
};

std::string selected(std::initializer_list<const char *> names)
{
    std::string out;
    for (const char *n : names)
        out += std::string("  <pSelected>") + n + "</pSelected>\n";
    return out;
}

const std::string kStreamable = "  <Streamable>Yes</Streamable>\n";

} // namespace

ToolProfile::Setting ToolProfile::set(const std::string &key, const std::string &value)
{
    // Parses base 10. An empty value, trailing characters or a value out of range gives Invalid
    // and leaves `out` unchanged, so for "strobes" "16" is applied but "17" and "4x" are not.
    auto number = [&value](int min, int max, auto &out) {
        char *end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end || v < min || v > max)
            return Setting::Invalid;
        out = static_cast<std::remove_reference_t<decltype(out)>>(v);
        return Setting::Applied;
    };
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
        // Any value other than "unreadable" clears the flag first, even when the number that
        // follows is invalid; "unreadable" keeps the previous maximum.
        defectMaxUnreadable = value == "unreadable";
        return defectMaxUnreadable ? Setting::Applied : number(1, 65536, defectMapMax);
    }
    if (key == "defect-clear") {
        // As above: the flag is cleared for every value but "fails", including invalid ones.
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
        shuffledEntryValues = value == "shuffled";
        return shuffledEntryValues || value == "indexes" ? Setting::Applied : Setting::Invalid;
    }
    if (key == "lut-index-increment")
        return number(1, 16, lutIndexIncrement);
    if (key == "sequencer-gaps")
        return flag(sequencerGaps);
    // Unknown keys touch nothing, so a caller can tell them apart from bad values.
    return Setting::Unknown;
}

struct ToolFeatures::State {
    // Look-up tables, by LUTSelector entry value (0 luminance, 1..3 red, green, blue).
    uint32_t lutSelector = 0;
    bool lutEnable = false;
    uint32_t lutIndex = 0;
    std::array<std::vector<uint16_t>, 4> lut;
    // Versions start at 1 while `ProcessingSettings` versions start at 0, so the first
    // `syncProcessing` always copies the maps.
    uint64_t lutVersion = 1;

    bool ctEnable = false;
    uint32_t ctSelector = 0;
    uint32_t ctValueSelector = 0;
    std::array<std::array<double, 12>, 5> ct;

    uint32_t testPattern = 0;

    // An index into `lines()`, not the entry value, which may be shuffled.
    size_t line = 0; // selector index
    std::vector<bool> lineInverter;
    std::vector<int> lineSource;
    bool inputsForced = false;
    uint32_t inputLevels = 0;

    size_t strobe = 0;
    std::vector<double> strobeDuration, strobeDelay;
    std::vector<uint32_t> strobePolarity;

    uint32_t seqSelector = 0;
    uint32_t seqCount = 4;
    bool seqLoop = false, seqEnable = false, pwmEnable = false;
    uint32_t exposureMode = 0, triggerMode = 0, triggerSource = 0;
    // Counts accepted SeqTrigger commands; read by `sequencerStarts`.
    uint64_t seqStarts = 0;
    std::array<std::array<int64_t, 10>, kSequencerSets> seq;

    uint32_t defectControl = 0;
    uint32_t defectSelect = 0;
    std::vector<uint32_t> customDefects; // words in the camera's layout
    uint64_t defectVersion = 1;

    uint32_t shadingSelect = 0;
    uint32_t shadingControl = 0;
    // Three maps, chosen by Shading_MapSelect. Bytes past a map's stored size read as 0.
    std::array<std::vector<uint8_t>, 3> shading;
    uint64_t shadingVersion = 1;

    // The current frame geometry; the factory defect map and PixelColorFilter are derived from it.
    FrameGeometry geometry;
};

struct ToolFeatures::Reg {
    std::string name;
    uint64_t address = 0;
    uint32_t length = 4;
    std::function<bool()> readable;           // null: always
    bool writable = true;
    std::function<uint64_t()> get;            // raw value (float registers: the double's bits)
    std::function<bool(uint64_t)> set;        // false refuses the write
};

ToolFeatures::ToolFeatures(const ToolProfile &profile)
    : m_profile(profile), m_state(std::make_unique<State>()), m_start(std::chrono::steady_clock::now())
{
    State &s = *m_state;
    for (auto &t : s.lut) {
        t.resize(kLutSize);
        for (uint32_t i = 0; i < kLutSize; ++i)
            t[i] = uint16_t(i);
    }
    // A colour profile accepts only selectors 1..3, so it cannot start at 0.
    s.lutSelector = profile.colour ? 1 : 0;
    for (auto &m : s.ct)
        m = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (const LineDef &l : lines()) {
        s.lineInverter.push_back(false);
        s.lineSource.push_back(l.defaultSource);
    }
    for (int i = 0; i < std::max(0, profile.strobeCount); ++i) {
        // Each strobe gets its own default duration: strobe 0 has 1000 µs and strobe 1 has 2000
        // µs.
        s.strobeDuration.push_back(1000.0 * (i + 1));
        s.strobeDelay.push_back(0.0);
        s.strobePolarity.push_back(0);
    }
    for (auto &set : s.seq)
        std::copy(std::begin(kSeqDefaults), std::end(kSeqDefaults), set.begin());
    s.geometry = {profile.sensorWidth, profile.sensorHeight, profile.colour ? pfnc::BayerRG8 : pfnc::Mono8};
    // The lambdas capture references into `*m_state`, so `State` must be filled in before this.
    buildRegisters();
}

ToolFeatures::~ToolFeatures()
{
    // Writes the custom defect map and non-empty shading maps if a storage folder is set.
    flush();
}

// --- Register space -------------------------------------------------------------------

void ToolFeatures::buildRegisters()
{
    State &s = *m_state;
    const ToolProfile &p = m_profile;
    // A register is writable exactly when a setter is given. The returned index is used to set
    // `readable` and is only valid until the final sort reorders `m_regs`.
    auto add = [this](std::string name, uint64_t address, std::function<uint64_t()> get,
                      std::function<bool(uint64_t)> set, uint32_t length = 4) {
        Reg r;
        r.name = std::move(name);
        r.address = address;
        r.length = length;
        r.get = std::move(get);
        r.writable = bool(set);
        r.set = std::move(set);
        m_regs.push_back(std::move(r));
        return m_regs.size() - 1;
    };
    // Makes a getter and setter pair over a bool that accepts only 0 and 1.
    auto flag = [](bool &b) {
        return std::make_pair([&b] { return uint64_t(b); }, [&b](uint64_t v) {
            if (v > 1)
                return false;
            b = v != 0;
            return true;
        });
    };
    auto inRange = [](uint64_t v, uint64_t max) { return v <= max; };

    // Look-up table.
    add("LUTSelectorReg", reg::LUTSelector, [&s] { return uint64_t(s.lutSelector); }, [&s, p](uint64_t v) {
        // Matches the entries that `nodes` declares: Red, Green and Blue (1..3) for colour,
        // Luminance (0) for mono.
        if (p.colour ? (v < 1 || v > 3) : v != 0)
            return false;
        s.lutSelector = uint32_t(v);
        return true;
    });
    {
        auto f = flag(s.lutEnable);
        add("LUTEnableReg", reg::LUTEnable, f.first, [&s, set = f.second](uint64_t v) {
            // Every write, accepted or not, raises lutVersion, so the next `syncProcessing` copies
            // the tables again.
            ++s.lutVersion;
            return set(v);
        });
    }
    add("LUTIndexReg", reg::LUTIndex, [&s] { return uint64_t(s.lutIndex); }, [&s, p](uint64_t v) {
        // The index must be a multiple of the profile's increment: with 4, 8 is accepted and 9 is
        // refused, as is anything from 4096 up.
        if (v >= kLutSize || v % uint64_t(std::max(1, p.lutIndexIncrement)) != 0)
            return false;
        s.lutIndex = uint32_t(v);
        return true;
    });
    add("LUTValueReg", reg::LUTValue, [&s] { return uint64_t(s.lut[s.lutSelector][s.lutIndex]); }, [&s, inRange](uint64_t v) {
        if (!inRange(v, kLutSize - 1))
            return false;
        s.lut[s.lutSelector][s.lutIndex] = uint16_t(v);
        ++s.lutVersion;
        return true;
    });

    // Colour transformation.
    if (p.colour) {
        auto f = flag(s.ctEnable);
        add("ColorTransformationEnableReg", reg::CTEnable, f.first, f.second);
        add("ColorTransformationSelectorReg", reg::CTSelector, [&s] { return uint64_t(s.ctSelector); }, [&s, inRange](uint64_t v) {
            if (!inRange(v, 4))
                return false;
            s.ctSelector = uint32_t(v);
            return true;
        });
        add("ColorTransformationValueSelectorReg", reg::CTValueSelector, [&s] { return uint64_t(s.ctValueSelector); }, [&s, inRange](uint64_t v) {
            if (!inRange(v, 11))
                return false;
            s.ctValueSelector = uint32_t(v);
            return true;
        });
        add("ColorTransformationValueReg", reg::CTValue, [&s] { return doubleBits(s.ct[s.ctSelector][s.ctValueSelector]); },
            [&s](uint64_t b) {
                const double v = bitsDouble(b);
                // Written negated so that NaN, for which every comparison is false, is refused as
                // well.
                if (!(v >= -255.0 && v <= 255.0))
                    return false;
                s.ct[s.ctSelector][s.ctValueSelector] = v;
                return true;
            },
            8);
    }

    // Test pattern and colour filter.
    add("TestPatternReg", reg::TestPattern, [&s] { return uint64_t(s.testPattern); }, [&s, inRange](uint64_t v) {
        if (!inRange(v, 2))
            return false;
        s.testPattern = uint32_t(v);
        return true;
    });
    // Read-only and derived from the current pixel format. Mono and unknown formats read 0; a red
    // first sample gives 1, a blue one 4, and a green one gives 2 or 3 depending on the second
    // sample.
    add("PixelColorFilterReg", reg::PixelColorFilter, [&s] {
        // None, BayerRG, BayerGB, BayerGR, BayerBG, from the Bayer formats' order code.
        const uint32_t f = s.geometry.pixelFormat;
        const PixelFormatInfo *info = pixelFormatInfo(f);
        if (!info || !info->bayer)
            return uint64_t(0);
        if (info->cfa[0] == Channel::Red)
            return uint64_t(1);
        if (info->cfa[0] == Channel::Blue)
            return uint64_t(4);
        return uint64_t(info->cfa[1] == Channel::Blue ? 2 : 3);
    }, nullptr);

    // Digital I/O lines.
    const bool shuffled = p.shuffledEntryValues;
    // Shuffled values swap neighbours (0↔1, 2↔3, ...). `lines()` has eight entries, so every
    // swapped value is still one of them.
    auto lineValue = [shuffled](size_t index) { return uint64_t(shuffled ? index ^ 1u : index); };
    // Refuses values that no line's entry value matches.
    add("LineSelectorReg", reg::LineSelector, [&s, lineValue] { return lineValue(s.line); }, [&s, lineValue](uint64_t v) {
        for (size_t i = 0; i < lines().size(); ++i) {
            if (lineValue(i) == v) {
                s.line = i;
                return true;
            }
        }
        return false;
    });
    add("LineModeReg", reg::LineMode, [&s] { return uint64_t(lines()[s.line].output ? 1 : 0); }, nullptr);
    add("LineInverterReg", reg::LineInverter, [&s] { return uint64_t(s.lineInverter[s.line]); }, [&s](uint64_t v) {
        if (v > 1)
            return false;
        s.lineInverter[s.line] = v != 0;
        return true;
    });
    // The level is computed from time and settings on each read; see `lineLevel`.
    add("LineStatusReg", reg::LineStatus, [this, &s] { return uint64_t(lineLevel(s.line)); }, nullptr);
    // Only the selected line's own sources are accepted. A line without sources refuses every
    // write, and reads are denied through the `readable` check set just below.
    const size_t sourceReg = add("LineSourceReg", reg::LineSource, [&s] { return uint64_t(s.lineSource[s.line]); }, [&s](uint64_t v) {
        const std::vector<int> &allowed = lines()[s.line].sources;
        if (std::find(allowed.begin(), allowed.end(), int(v)) == allowed.end())
            return false;
        s.lineSource[s.line] = int(v);
        return true;
    });
    // Set before the sort at the end, while the index from `add` still points at this register.
    m_regs[sourceReg].readable = [&s] { return !lines()[s.line].sources.empty(); };
    add("LineStatusAllReg", reg::LineStatusAll, [this] { return lineStatusAll(); }, nullptr, 8);
    // One read-only word per source, 1 when the selected line allows it. `nodes` links each
    // LineSource entry to its register through pIsAvailable.
    for (int k = 0; k < SourceCount; ++k) {
        add(std::string("LineSourceAvailable_") + Xml::entryName(kSourceNames[k]), reg::LineSourceAvailable + 4 * uint64_t(k), [&s, k] {
            const std::vector<int> &allowed = lines()[s.line].sources;
            return uint64_t(std::find(allowed.begin(), allowed.end(), k) != allowed.end());
        }, nullptr);
    }

    // Strobes.
    if (p.strobeCount > 0) {
        const size_t n = size_t(p.strobeCount);
        auto strobeValue = [shuffled, n](size_t index) {
            // Pairs swap only when the partner exists: with three strobes, index 2 keeps value 2
            // because 3 is not below 3.
            return uint64_t(shuffled && (index ^ 1u) < n ? index ^ 1u : index);
        };
        add("StrobeSelectorReg", reg::StrobeSelector, [&s, strobeValue] { return strobeValue(s.strobe); },
            [&s, strobeValue, n](uint64_t v) {
                for (size_t i = 0; i < n; ++i) {
                    if (strobeValue(i) == v) {
                        s.strobe = i;
                        return true;
                    }
                }
                return false;
            });
        // A pointer to member lets duration and delay share one getter and setter; like the colour
        // values, NaN and out-of-range values are refused.
        auto timeReg = [&s](std::vector<double> State::*field, double max) {
            return std::make_pair([&s, field] { return doubleBits((s.*field)[s.strobe]); },
                                  [&s, field, max](uint64_t b) {
                                      const double v = bitsDouble(b);
                                      if (!(v >= 0.0 && v <= max))
                                          return false;
                                      (s.*field)[s.strobe] = v;
                                      return true;
                                  });
        };
        // Limits in microseconds, the same as the Float nodes in `nodes`.
        auto duration = timeReg(&State::strobeDuration, 100000.0);
        add("StrobeDurationReg", reg::StrobeDuration, duration.first, duration.second, 8);
        auto delay = timeReg(&State::strobeDelay, 50000.0);
        add("StrobeDelayReg", reg::StrobeDelay, delay.first, delay.second, 8);
        add("StrobePolarityReg", reg::StrobePolarity, [&s] { return uint64_t(s.strobePolarity[s.strobe]); }, [&s](uint64_t v) {
            if (v > 1)
                return false;
            s.strobePolarity[s.strobe] = uint32_t(v);
            return true;
        });
    }

    // Sequencer.
    add("SeqSelectorReg", reg::SeqSelector, [&s] { return uint64_t(s.seqSelector); }, [&s](uint64_t v) {
        if (v >= kSequencerSets)
            return false;
        s.seqSelector = uint32_t(v);
        return true;
    });
    add("SeqCountReg", reg::SeqCount, [&s] { return uint64_t(s.seqCount); }, [&s](uint64_t v) {
        if (v < 1 || v > kSequencerSets)
            return false;
        s.seqCount = uint32_t(v);
        return true;
    });
    // Three bool registers made from one loop through pointers to members.
    for (auto [name, address, field] : {std::make_tuple("SeqLoopReg", reg::SeqLoop, &State::seqLoop),
                                        std::make_tuple("SeqEnableReg", reg::SeqEnable, &State::seqEnable),
                                        std::make_tuple("PWMEnableReg", reg::PWMEnable, &State::pwmEnable)}) {
        auto f = flag(s.*field);
        add(name, address, f.first, f.second);
    }
    add("SeqTriggerReg", reg::SeqTrigger, [] { return uint64_t(0); }, [&s](uint64_t v) {
        // A command: only 1 is accepted and each one counts as a sequencer start, while reads
        // return 0.
        if (v != 1)
            return false;
        ++s.seqStarts;
        return true;
    });
    for (auto [name, address, field, max] : {std::make_tuple("ExposureModeReg", reg::ExposureMode, &State::exposureMode, 1u),
                                             std::make_tuple("TriggerModeReg", reg::TriggerMode, &State::triggerMode, 1u),
                                             std::make_tuple("TriggerSourceReg", reg::TriggerSource, &State::triggerSource, 3u)}) {
        // Init-captures copy the structured bindings, which lambdas cannot capture directly before
        // C++20.
        add(name, address, [&s, field = field] { return uint64_t(s.*field); }, [&s, field = field, max = max](uint64_t v) {
            if (v > max)
                return false;
            s.*field = uint32_t(v);
            return true;
        });
    }
    add("SeqTriggermodeReg", reg::SeqTriggermode, [] { return uint64_t(0); }, nullptr);
    // The addresses stay at their index even when one register is skipped, so a missing PWMChange3
    // leaves a hole at SeqValues + 36.
    for (int i = 0; i < 10; ++i) {
        if (p.sequencerGaps && i == kSeqMissing)
            continue;
        const size_t r = add(std::string(kSeqValueNames[i]) + "Reg", reg::SeqValues + 4 * uint64_t(i), [&s, i] { return uint64_t(s.seq[s.seqSelector][i]); },
                             [&s, i](uint64_t v) {
                                 if (v > uint64_t(10 * kTicksPerSecond))
                                     return false;
                                 s.seq[s.seqSelector][i] = int64_t(v);
                                 return true;
                             });
        if (p.sequencerGaps && i == kSeqUnreadable)
            m_regs[r].readable = [] { return false; };
    }

    // Defect-pixel correction.
    if (p.defectRevision > 0) {
        add("DefectPixelCorrectionEnable_ControlReg", reg::DefectControl, [&s] { return uint64_t(s.defectControl); }, [&s](uint64_t v) {
            // Any value is stored, but the version moves only when bit 0 changes, since
            // `syncProcessing` uses only that bit.
            if ((s.defectControl ^ uint32_t(v)) & 1u)
                ++s.defectVersion;
            s.defectControl = uint32_t(v);
            return true;
        });
        add("DefectPixelCorrection_MapSelectReg", reg::DefectSelect, [&s] { return uint64_t(s.defectSelect); }, [&s](uint64_t v) {
            if (v > 1)
                return false;
            s.defectSelect = uint32_t(v);
            ++s.defectVersion;
            return true;
        });
        add("DefectPixelCorrection_MapClear", reg::DefectClear, [] { return uint64_t(0); }, [this, &s, p](uint64_t v) {
            // The custom map is emptied and saved whatever map is selected.
            if (p.defectClearFails || v != 1) // the factory map is protected
                return false;
            s.customDefects.clear();
            ++s.defectVersion;
            saveLocked(true, false);
            return true;
        });
        add("DefectPixelCorrection_MapSizeReg", reg::DefectSize, [this, &s] {
            // This is the selected map's word count; the factory map is already cut to
            // defectMapMax words by `factoryDefectWords`.
            return uint64_t(s.defectSelect == 0 ? factoryDefectWords().size() : s.customDefects.size());
        }, nullptr);
        const size_t max = add("DefectPixelCorrection_MapMaxSizeReg", reg::DefectMax, [p] { return uint64_t(p.defectMapMax); }, nullptr);
        if (p.defectMaxUnreadable)
            m_regs[max].readable = [] { return false; };
        add("DefectPixelCorrection_Interface", reg::DefectInterface, [] { return uint64_t(3); }, nullptr);
        add("DefectPixelCorrection_RevisionReg", reg::DefectRevision, [p] { return uint64_t(p.defectRevision); }, nullptr);
    }

    // Shading correction.
    if (p.shadingRevision > 0) {
        add("Shading_MapSelectReg", reg::ShadingSelect, [&s] { return uint64_t(s.shadingSelect); }, [&s](uint64_t v) {
            if (v > 2)
                return false;
            s.shadingSelect = uint32_t(v);
            // The version is raised so that `syncProcessing` copies the newly selected map.
            ++s.shadingVersion;
            return true;
        });
        add("Shading_ControlReg", reg::ShadingControl, [&s] { return uint64_t(s.shadingControl); }, [this, &s](uint64_t v) {
            if (v > 1)
                return false;
            s.shadingControl = uint32_t(v);
            // No version change is needed here because `syncProcessing` reads shadingControl on
            // every call.
            saveLocked(false, true); // an upload ends by switching the correction on
            return true;
        });
        add("Shading_RevisionReg", reg::ShadingRevision, [p] { return uint64_t(p.shadingRevision); }, nullptr);
        // The grid offset registers exist only at revision 5 and report the profile's values.
        if (p.shadingRevision == 5) {
            add("Shading_GridOffsetX", reg::ShadingGridX, [p] { return uint64_t(p.shadingGridRegisterX); }, nullptr);
            add("Shading_GridOffsetY", reg::ShadingGridY, [p] { return uint64_t(p.shadingGridRegisterY); }, nullptr);
        }
    }

    // `read`, `write` and `nameAt` binary-search by address, so the table must be sorted and
    // registers must not overlap.
    std::sort(m_regs.begin(), m_regs.end(), [](const Reg &a, const Reg &b) { return a.address < b.address; });
}

namespace {

uint64_t shadingMemorySize(const ToolProfile &p)
{
    // Room for one 16-bit word per sensor pixel, below the shading registers.
    return std::min<uint64_t>(uint64_t(p.sensorWidth) * p.sensorHeight * 2, reg::ShadingSelect - reg::ShadingMemory);
}

uint64_t decodeBytes(const uint8_t *b, size_t n, bool bigEndian)
{
    uint64_t v = 0;
    // In big endian the first byte is the most significant: {0x12, 0x34} gives 0x1234, and 0x3412
    // in little endian.
    for (size_t i = 0; i < n; ++i)
        v |= uint64_t(b[bigEndian ? n - 1 - i : i]) << (8 * i);
    return v;
}

void encodeBytes(uint64_t v, uint8_t *b, size_t n, bool bigEndian)
{
    for (size_t i = 0; i < n; ++i)
        b[bigEndian ? n - 1 - i : i] = uint8_t(v >> (8 * i));
}

} // namespace

std::string ToolFeatures::nameAt(uint64_t address) const
{
    const ToolProfile &p = m_profile;
    // The two map windows are checked first; neither is in `m_regs`.
    if (p.defectRevision > 0 && address >= reg::DefectWords && address < reg::DefectWords + 4 * (uint64_t(p.defectMapMax) + 1))
        return "DefectPixelCorrection_MapWords";
    if (p.shadingRevision > 0 && address >= reg::ShadingMemory && address < reg::ShadingMemory + shadingMemorySize(p))
        return "Shading_MapBuffer";
    // Finds the first register whose end lies past the address, so any byte inside a register
    // gives its name; LineStatusAll + 4 gives LineStatusAllReg. Gaps give an empty name.
    auto it = std::lower_bound(m_regs.begin(), m_regs.end(), address,
                               [](const Reg &r, uint64_t a) { return r.address + r.length <= a; });
    return it != m_regs.end() && address >= it->address ? it->name : std::string();
}

bool ToolFeatures::owns(uint64_t address) const
{
    return !nameAt(address).empty();
}

RegStatus ToolFeatures::read(uint64_t address, void *buffer, size_t size)
{
    const ToolProfile &p = m_profile;
    std::lock_guard<std::mutex> lock(m_mutex);
    State &s = *m_state;
    auto *out = static_cast<uint8_t *>(buffer);
    // Reads from the word window may start at any byte and have any size inside it. Each byte is
    // cut from its word as encoded in the profile's byte order.
    if (p.defectRevision > 0 && address >= reg::DefectWords) {
        const uint64_t end = 4 * (uint64_t(p.defectMapMax) + 1);
        const uint64_t offset = address - reg::DefectWords;
        if (offset < end) {
            // A read that runs past the window is refused whole.
            if (size > end - offset)
                return RegStatus::InvalidAddress;
            // The selected map is taken by value, because the factory map is rebuilt on each call.
            const std::vector<uint32_t> words = s.defectSelect == 0 ? factoryDefectWords() : s.customDefects;
            for (size_t i = 0; i < size; ++i) {
                const uint64_t at = offset + i;
                const uint32_t word = at / 4 < words.size() ? words[at / 4] : kEndOfMap;
                uint8_t bytes[4];
                encodeBytes(word, bytes, 4, p.bigEndian);
                out[i] = bytes[at % 4];
            }
            return RegStatus::Ok;
        }
    }
    if (p.shadingRevision > 0 && address >= reg::ShadingMemory) {
        const uint64_t end = shadingMemorySize(p);
        const uint64_t offset = address - reg::ShadingMemory;
        if (offset < end) {
            if (size > end - offset)
                return RegStatus::InvalidAddress;
            const std::vector<uint8_t> &mem = s.shading[s.shadingSelect];
            for (size_t i = 0; i < size; ++i)
                out[i] = offset + i < mem.size() ? mem[offset + i] : 0;
            return RegStatus::Ok;
        }
    }
    auto it = std::lower_bound(m_regs.begin(), m_regs.end(), address,
                               [](const Reg &r, uint64_t a) { return r.address < a; });
    // Register access needs the exact address and length; partial or straddling reads are refused.
    if (it == m_regs.end() || it->address != address || it->length != size)
        return RegStatus::InvalidAddress;
    if (it->readable && !it->readable())
        return RegStatus::AccessDenied;
    encodeBytes(it->get(), out, size, p.bigEndian);
    return RegStatus::Ok;
}

RegStatus ToolFeatures::write(uint64_t address, const void *buffer, size_t size)
{
    const ToolProfile &p = m_profile;
    std::lock_guard<std::mutex> lock(m_mutex);
    State &s = *m_state;
    const auto *in = static_cast<const uint8_t *>(buffer);
    // Writes to the window above the last word fall through to the register search and fail there.
    if (p.defectRevision > 0 && address >= reg::DefectWords && address < reg::DefectWords + 4 * (uint64_t(p.defectMapMax) + 1)) {
        // Whole words of the custom map; the factory map is protected.
        const uint64_t offset = address - reg::DefectWords;
        if (s.defectSelect == 0)
            return RegStatus::AccessDenied;
        if (offset % 4 != 0 || size % 4 != 0)
            return RegStatus::InvalidValue;
        // At most defectMapMax words can be written. The min keeps the subtraction from wrapping
        // when the offset reaches the end-mark word, so a write there is refused.
        if (size > 4 * uint64_t(p.defectMapMax) - std::min<uint64_t>(offset, 4 * uint64_t(p.defectMapMax)))
            return RegStatus::InvalidAddress;
        const size_t first = size_t(offset / 4), count = size / 4;
        if (s.customDefects.size() < first + count)
            s.customDefects.resize(first + count, kEndOfMap);
        for (size_t i = 0; i < count; ++i)
            s.customDefects[first + i] = uint32_t(decodeBytes(in + 4 * i, 4, p.bigEndian));
        // A map ends at its first end mark.
        auto end = std::find(s.customDefects.begin(), s.customDefects.end(), kEndOfMap);
        s.customDefects.erase(end, s.customDefects.end());
        ++s.defectVersion;
        // Each accepted write is saved to the storage folder at once.
        saveLocked(true, false);
        return RegStatus::Ok;
    }
    // Any byte range inside memory can be written; the map grows with zeros as needed and is saved
    // only by a Shading_Control write or `flush`.
    if (p.shadingRevision > 0 && address >= reg::ShadingMemory && address < reg::ShadingMemory + shadingMemorySize(p)) {
        const uint64_t offset = address - reg::ShadingMemory;
        if (size > shadingMemorySize(p) - offset)
            return RegStatus::InvalidAddress;
        std::vector<uint8_t> &mem = s.shading[s.shadingSelect];
        if (mem.size() < offset + size)
            mem.resize(size_t(offset + size), 0);
        std::memcpy(mem.data() + offset, in, size);
        ++s.shadingVersion;
        return RegStatus::Ok;
    }
    auto it = std::lower_bound(m_regs.begin(), m_regs.end(), address,
                               [](const Reg &r, uint64_t a) { return r.address < a; });
    if (it == m_regs.end() || it->address != address || it->length != size)
        return RegStatus::InvalidAddress;
    if (!it->writable)
        return RegStatus::AccessDenied;
    // A setter that refuses the value gives InvalidValue, while the register itself exists.
    return it->set(decodeBytes(in, size, p.bigEndian)) ? RegStatus::Ok : RegStatus::InvalidValue;
}

// --- Camera behaviour -------------------------------------------------------------------

uint32_t ToolFeatures::encodeDefect(uint32_t x, uint32_t y, uint32_t code) const
{
    // Revision 4 packs code - 100 into bits 31..28, y into bits 27..14 and x into bits 13..0, so
    // factory code 100 at (10, 3) gives 49162. Other revisions use y << 16 | x, giving 196618.
    // `syncProcessing` decodes the same layouts.
    if (m_profile.defectRevision == 4)
        return ((code - 100u) << 28) | ((y & 0x3FFFu) << 14) | (x & 0x3FFFu);
    return (y << 16) | (x & 0xFFFFu);
}

std::vector<uint32_t> ToolFeatures::factoryDefectWords() const
{
    std::vector<uint32_t> words;
    // Built from the current geometry, so it follows `setGeometry`.
    for (const DefectPixel &d : defectPixelsFor(m_state->geometry.width, m_state->geometry.height))
        words.push_back(encodeDefect(d.x, d.y, 100));
    if (words.size() > m_profile.defectMapMax)
        words.resize(m_profile.defectMapMax);
    return words;
}

bool ToolFeatures::lineLevel(size_t line) const
{
    const State &s = *m_state;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
    // True in every odd half period counted from construction, so a line toggles with a period of
    // 2·halfPeriod ms: 1 s for Input 1.
    auto toggling = [ms](int64_t halfPeriod) { return (ms / halfPeriod) % 2 == 1; };
    auto signal = [&](int source) {
        switch (source) {
        // Forced levels come from bits 0 and 1 of inputLevels; see `forceInputLevels`.
        case Input1: return s.inputsForced ? (s.inputLevels & 1u) != 0 : toggling(500);
        case Input2: return s.inputsForced ? (s.inputLevels & 2u) != 0 : toggling(700);
        case SeqPulseA: return s.seqEnable && toggling(300);
        case SeqPulseB: return s.seqEnable && toggling(450);
        // PWM n toggles every 100·(n+1) ms while PWM is enabled; Off and Software stay low.
        case Pwm0: case Pwm1: case Pwm2: case Pwm3: return s.pwmEnable && toggling(100 * (source - Pwm0 + 1));
        case ExposureActive: return toggling(50);
        default: return false;
        }
    };
    // The inverter is applied as an exclusive or with the signal.
    return signal(s.lineSource[line]) != s.lineInverter[line];
}

uint64_t ToolFeatures::lineStatusAll() const
{
    uint64_t bits = 0;
    for (size_t i = 0; i < lines().size(); ++i) {
        // Each line's bit is its LineSelector entry value, so LineStatusAll agrees with the
        // selector's numbering.
        const size_t bit = m_profile.shuffledEntryValues ? i ^ 1u : i; // the line's entry value
        if (lineLevel(i))
            bits |= uint64_t(1) << bit;
    }
    return bits;
}

void ToolFeatures::setGeometry(const FrameGeometry &geometry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only a change of size moves the version, since the factory map depends on size alone.
    if (geometry.width != m_state->geometry.width || geometry.height != m_state->geometry.height)
        ++m_state->defectVersion;
    m_state->geometry = geometry;
}

namespace {

bool loadFile(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Files larger than maxSize are ignored, leaving the current map.
    if (size < 0 || uint64_t(size) > maxSize)
        return false;
    in.seekg(0);
    out.resize(size_t(size));
    return bool(in.read(reinterpret_cast<char *>(out.data()), size));
}

// Written beside the target and renamed over it, so a crash leaves the old file whole.
void saveFile(const std::string &path, const uint8_t *data, size_t size)
{
    const std::string tmp = path + ".tmp";
    {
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
    // The file holds little-endian words whatever the register byte order. A trailing partial word
    // is ignored, and at most defectMapMax words fit.
    if (m_profile.defectRevision > 0
        && loadFile(folder + "/defect-map.bin", bytes, 4 * uint64_t(m_profile.defectMapMax))) {
        s.customDefects.clear();
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            s.customDefects.push_back(uint32_t(decodeBytes(bytes.data() + i, 4, false)));
        ++s.defectVersion;
    }
    if (m_profile.shadingRevision > 0) {
        for (size_t m = 0; m < s.shading.size(); ++m) {
            // Missing or oversized files leave that map as it was; the version is raised in any
            // case.
            if (loadFile(folder + "/shading-map-" + std::to_string(m) + ".bin", bytes, shadingMemorySize(m_profile)))
                s.shading[m] = bytes;
        }
        ++s.shadingVersion;
    }
}

std::string ToolFeatures::saveSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const State &s = *m_state;
    std::ostringstream out;
    // 17 significant digits, so every double written here reads back as the same value.
    out.precision(17);
    // Bools are written as 0 and 1, the form `loadSettings` reads back without boolalpha.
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
        out << "strobe " << i << ' ' << s.strobeDuration[i] << ' ' << s.strobeDelay[i] << ' ' << s.strobePolarity[i] << "\n";
    out << "sequencer " << s.seqCount << ' ' << s.seqLoop << ' ' << s.exposureMode << ' ' << s.triggerMode << ' '
        << s.triggerSource << "\n";
    for (size_t i = 0; i < s.seq.size(); ++i) {
        out << "set " << i;
        for (int64_t v : s.seq[i])
            out << ' ' << v;
        out << "\n";
    }
    // Custom defect and shading maps are not included; they live in their own files.
    out << "corrections " << s.defectControl << ' ' << s.defectSelect << ' ' << s.shadingSelect << ' '
        << s.shadingControl << "\n";
    return out.str();
}

bool ToolFeatures::loadSettings(const std::string &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    State n = *m_state; // read into a copy: all or nothing
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key;
        // Blank lines are skipped.
        if (!(f >> key))
            continue;
        // Reads an index and checks it against the count, so a strobe line is refused when the
        // profile has no strobes.
        auto index = [&f](size_t count, size_t &i) { return bool(f >> i) && i < count; };
        bool ok = true;
        size_t i = 0;
        if (key == "lut-enable") {
            ok = bool(f >> n.lutEnable);
        } else if (key == "lut") {
            ok = index(n.lut.size(), i);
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
            ok = index(n.lineSource.size(), i) && bool(f >> inverter >> source);
            if (ok) {
                const std::vector<int> &allowed = lines()[i].sources;
                // A line without selectable sources must carry its default source.
                ok = allowed.empty() ? source == lines()[i].defaultSource
                                     : std::find(allowed.begin(), allowed.end(), source) != allowed.end();
                n.lineInverter[i] = inverter;
                n.lineSource[i] = source;
            }
        } else if (key == "strobe") {
            ok = index(n.strobeDuration.size(), i)
                && bool(f >> n.strobeDuration[i] >> n.strobeDelay[i] >> n.strobePolarity[i])
                && n.strobeDuration[i] >= 0.0 && n.strobeDuration[i] <= 100000.0 && n.strobeDelay[i] >= 0.0
                && n.strobeDelay[i] <= 50000.0 && n.strobePolarity[i] <= 1;
        } else if (key == "sequencer") {
            ok = bool(f >> n.seqCount >> n.seqLoop >> n.exposureMode >> n.triggerMode >> n.triggerSource)
                && n.seqCount >= 1 && n.seqCount <= kSequencerSets && n.exposureMode <= 1 && n.triggerMode <= 1
                && n.triggerSource <= 3;
        } else if (key == "set") {
            ok = index(n.seq.size(), i);
            for (size_t k = 0; ok && k < 10; ++k)
                ok = bool(f >> n.seq[i][k]) && n.seq[i][k] >= 0 && n.seq[i][k] <= 10 * kTicksPerSecond;
        } else if (key == "corrections") {
            ok = bool(f >> n.defectControl >> n.defectSelect >> n.shadingSelect >> n.shadingControl)
                && n.defectSelect <= 1 && n.shadingSelect <= 2 && n.shadingControl <= 1;
        } else {
            ok = false;
        }
        // Any bad line returns false before the copy is stored, so `*m_state` keeps every previous
        // value.
        if (!ok)
            return false;
    }
    // All versions move, so the next `syncProcessing` copies every table and map.
    ++n.lutVersion;
    ++n.defectVersion;
    ++n.shadingVersion;
    *m_state = std::move(n);
    return true;
}

void ToolFeatures::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    saveLocked(true, true);
}

// The caller must hold `m_mutex`. With no storage folder, nothing is written.
void ToolFeatures::saveLocked(bool defects, bool shading)
{
    if (m_storage.empty())
        return;
    const State &s = *m_state;
    if (defects && m_profile.defectRevision > 0) {
        // The defect map is written even when empty, so a cleared map loads back as empty.
        std::vector<uint8_t> bytes(s.customDefects.size() * 4);
        for (size_t i = 0; i < s.customDefects.size(); ++i)
            encodeBytes(s.customDefects[i], bytes.data() + 4 * i, 4, false);
        saveFile(m_storage + "/defect-map.bin", bytes.data(), bytes.size());
    }
    if (shading && m_profile.shadingRevision > 0) {
        for (size_t m = 0; m < s.shading.size(); ++m) {
            // Empty shading maps are not written, so an existing file for them is kept.
            if (!s.shading[m].empty())
                saveFile(m_storage + "/shading-map-" + std::to_string(m) + ".bin", s.shading[m].data(), s.shading[m].size());
        }
    }
}

void ToolFeatures::forceInputLevels(bool forced, uint32_t levels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // While `forced` is false, the inputs toggle by time and `levels` is ignored.
    m_state->inputsForced = forced;
    m_state->inputLevels = levels;
}

uint64_t ToolFeatures::sequencerStarts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state->seqStarts;
}

// Copies settings into `out` and skips the maps whose version already matches `out`. The same
// `ProcessingSettings` must therefore be passed on every call, since a fresh one (versions 0)
// always gets full copies.
void ToolFeatures::syncProcessing(ProcessingSettings &out)
{
    const ToolProfile &p = m_profile;
    std::lock_guard<std::mutex> lock(m_mutex);
    const State &s = *m_state;
    // TestPattern 1 selects FlatField, 2 selects Ramp, and any other value selects Chart.
    out.scene = s.testPattern == 1 ? SceneMode::FlatField : s.testPattern == 2 ? SceneMode::Ramp : SceneMode::Chart;
    out.bigEndian = p.bigEndian;

    out.defectCorrection = p.defectRevision > 0 && (s.defectControl & 1u);
    out.defectMap = s.defectSelect;
    if (out.defectVersion != s.defectVersion) {
        out.customDefects.clear();
        for (uint32_t w : s.customDefects) {
            // Decoding mirrors `encodeDefect`; the code bits of revision 4 are dropped.
            if (p.defectRevision == 4)
                out.customDefects.push_back({w & 0x3FFFu, (w >> 14) & 0x3FFFu, false});
            else
                out.customDefects.push_back({w & 0xFFFFu, w >> 16, false});
        }
        out.defectVersion = s.defectVersion;
    }

    out.shadingCorrection = p.shadingRevision > 0 && s.shadingControl == 1;
    out.shadingKind = p.shadingRevision == 4 ? ShadingKind::NonUniformity : ShadingKind::Cluster;
    // The grid registers hold the shift as a negative number modulo 16.
    out.shadingOffsetX = p.shadingRevision == 5 ? (0u - p.shadingGridRegisterX) & 15u : 0;
    out.shadingOffsetY = p.shadingRevision == 5 ? (0u - p.shadingGridRegisterY) & 15u : 0;
    if (out.shadingVersion != s.shadingVersion) {
        out.shadingMap = s.shading[s.shadingSelect];
        out.shadingVersion = s.shadingVersion;
    }

    out.colourTransform = p.colour && s.ctEnable;
    // The matrix of the selected transformation is copied on every call, not only after a change.
    for (int i = 0; i < 12; ++i)
        out.colourMatrix[i] = float(s.ct[s.ctSelector][i]);

    out.lutEnable = s.lutEnable;
    out.lutBits = 12;
    if (out.lutVersion != s.lutVersion) {
        for (int c = 0; c < 3; ++c)
            out.lut[c] = s.lut[p.colour ? c + 1 : 0];
        out.lutVersion = s.lutVersion;
    }
}

// --- GenICam nodes ----------------------------------------------------------------------

std::string ToolFeatures::rootFeatures(bool testCategory) const
{
    // Root pFeature lines. TestControl is listed only when this document adds the category itself.
    std::string out;
    auto add = [&out](const char *name) { out += std::string("<pFeature>") + name + "</pFeature>\n"; };
    add("LUTControl");
    if (m_profile.colour)
        add("ColorTransformationControl");
    if (m_profile.defectRevision > 0)
        add("DefectPixelCorrection");
    if (m_profile.shadingRevision > 0)
        add("ShadingCorrection");
    add("DigitalIOControl");
    add("StrobeControl");
    add("SequencerControl");
    if (testCategory)
        add("TestControl");
    return out;
}

std::string ToolFeatures::addTo(const std::string &document) const
{
    // If there is no Root category or no </RegisterDescription>, or they are out of order, the
    // document is returned unchanged.
    const size_t root = document.find("<Category Name=\"Root\"");
    const size_t rootEnd = root == std::string::npos ? root : document.find("</Category>", root);
    const size_t end = document.rfind("</RegisterDescription>");
    if (rootEnd == std::string::npos || end == std::string::npos || end < rootEnd)
        return document;
    // A camera with a test category of its own gets the test pattern there.
    const size_t test = document.find("<Category Name=\"TestControl\"");
    const size_t testBody = test == std::string::npos ? test : document.find('>', test);
    std::string out = document.substr(0, rootEnd) + rootFeatures(testBody == std::string::npos);
    // When the document's own TestControl lies between the Root end and the end, TestPattern
    // becomes its first feature and `nodes(false)` leaves out a second TestControl category.
    if (testBody != std::string::npos && testBody > rootEnd && testBody < end) {
        out += document.substr(rootEnd, testBody + 1 - rootEnd) + "\n    <pFeature>TestPattern</pFeature>";
        out += document.substr(testBody + 1, end - testBody - 1) + nodes(false);
    } else {
        out += document.substr(rootEnd, end - rootEnd) + nodes(true);
    }
    return out + document.substr(end);
}

// The register node names and addresses here mirror those in `buildRegisters`, so a change to one
// needs the same change in the other.
std::string ToolFeatures::nodes(bool testCategory) const
{
    const ToolProfile &p = m_profile;
    Xml x(p.bigEndian);

    // Look-up table.
    x.category("LUTControl", {"LUTSelector", "LUTEnable", "LUTIndex", "LUTValue"});
    std::vector<Xml::Entry> lutEntries;
    if (p.colour)
        lutEntries = {{"Red", 1, ""}, {"Green", 2, ""}, {"Blue", 3, ""}};
    else
        lutEntries = {{"Luminance", 0, ""}};
    x.enumeration("LUTSelector", "LUTSelectorReg", lutEntries, selected({"LUTIndex", "LUTValue"}));
    x.intReg("LUTSelectorReg", reg::LUTSelector, "RW");
    x.boolean("LUTEnable", "LUTEnableReg", kStreamable);
    x.intReg("LUTEnableReg", reg::LUTEnable, "RW");
    // The Inc is the same increment that the LUTIndex setter enforces.
    x.integer("LUTIndex", "LUTIndexReg", 0, kLutSize - 1, std::max(1, p.lutIndexIncrement), selected({"LUTValue"}));
    x.intReg("LUTIndexReg", reg::LUTIndex, "RW");
    x.integer("LUTValue", "LUTValueReg", 0, kLutSize - 1);
    x.intReg("LUTValueReg", reg::LUTValue, "RW");

    // Colour transformation.
    if (p.colour) {
        x.category("ColorTransformationControl", {"ColorTransformationSelector", "ColorTransformationEnable",
                                                  "ColorTransformationValueSelector", "ColorTransformationValue"});
        std::vector<Xml::Entry> sel, values;
        for (int i = 0; i < 5; ++i)
            sel.push_back({kCTSelectorNames[i], i, ""});
        for (int i = 0; i < 12; ++i)
            values.push_back({kCTValueNames[i], i, ""});
        x.enumeration("ColorTransformationSelector", "ColorTransformationSelectorReg", sel,
                      selected({"ColorTransformationValue"}) + kStreamable);
        x.intReg("ColorTransformationSelectorReg", reg::CTSelector, "RW");
        x.boolean("ColorTransformationEnable", "ColorTransformationEnableReg", kStreamable);
        x.intReg("ColorTransformationEnableReg", reg::CTEnable, "RW");
        x.enumeration("ColorTransformationValueSelector", "ColorTransformationValueSelectorReg", values,
                      selected({"ColorTransformationValue"}));
        x.intReg("ColorTransformationValueSelectorReg", reg::CTValueSelector, "RW");
        x.floatNode("ColorTransformationValue", "ColorTransformationValueReg", -255.0, 255.0, "");
        x.floatReg("ColorTransformationValueReg", reg::CTValue, "RW");
    }

    // Defect-pixel correction.
    if (p.defectRevision > 0) {
        x.category("DefectPixelCorrection", {"DefectPixelCorrection_Revision", "DefectPixelCorrection_MapSelect",
                                             "DefectPixelCorrection_MapSize", "DefectPixelCorrection_MapMaxSize",
                                             "DefectPixelCorrectionEnable_Control", "PixelColorFilter"});
        x.integer("DefectPixelCorrection_Revision", "DefectPixelCorrection_RevisionReg", 0, 15);
        x.intReg("DefectPixelCorrection_RevisionReg", reg::DefectRevision, "RO");
        x.enumeration("DefectPixelCorrection_MapSelect", "DefectPixelCorrection_MapSelectReg",
                      {{"Factory", 0, ""}, {"Custom", 1, ""}}, selected({"DefectPixelCorrection_MapSize"}) + kStreamable);
        x.intReg("DefectPixelCorrection_MapSelectReg", reg::DefectSelect, "RW");
        x.integer("DefectPixelCorrection_MapSize", "DefectPixelCorrection_MapSizeReg", 0, p.defectMapMax);
        x.intReg("DefectPixelCorrection_MapSizeReg", reg::DefectSize, "RO");
        x.integer("DefectPixelCorrection_MapMaxSize", "DefectPixelCorrection_MapMaxSizeReg", 0, 0xFFFFFFFFll);
        x.intReg("DefectPixelCorrection_MapMaxSizeReg", reg::DefectMax, "RO");
        x.integer("DefectPixelCorrectionEnable_Control", "DefectPixelCorrectionEnable_ControlReg", 0, 1, 1, kStreamable);
        x.intReg("DefectPixelCorrectionEnable_ControlReg", reg::DefectControl, "RW");
    }
    // Declared whatever the defect revision, since PixelColorFilterReg is always present.
    x.enumeration("PixelColorFilter", "PixelColorFilterReg",
                  {{"None", 0, ""}, {"BayerRG", 1, ""}, {"BayerGB", 2, ""}, {"BayerGR", 3, ""}, {"BayerBG", 4, ""}});
    x.intReg("PixelColorFilterReg", reg::PixelColorFilter, "RO");

    // Shading correction.
    if (p.shadingRevision > 0) {
        std::vector<std::string> features = {"Shading_Revision", "Shading_MapSelect", "Shading_Control"};
        if (p.shadingMapBuffer)
            features.push_back("Shading_MapBuffer");
        x.category("ShadingCorrection", features);
        x.integer("Shading_Revision", "Shading_RevisionReg", 0, 15);
        x.intReg("Shading_RevisionReg", reg::ShadingRevision, "RO");
        x.enumeration("Shading_MapSelect", "Shading_MapSelectReg", {{"Map0", 0, ""}, {"Map1", 1, ""}, {"Map2", 2, ""}},
                      (p.shadingMapBuffer ? selected({"Shading_MapBuffer"}) : std::string()) + kStreamable);
        x.intReg("Shading_MapSelectReg", reg::ShadingSelect, "RW");
        x.integer("Shading_Control", "Shading_ControlReg", 0, 1, 1, kStreamable);
        x.intReg("Shading_ControlReg", reg::ShadingControl, "RW");
        // The raw buffer node appears only when the profile offers it, but the memory window is
        // served either way.
        if (p.shadingMapBuffer)
            x.registerNode("Shading_MapBuffer", reg::ShadingMemory, shadingMemorySize(p));
    }

    // Digital I/O.
    x.category("DigitalIOControl", {"LineSelector", "LineMode", "LineInverter", "LineStatus", "LineSource", "LineStatusAll"});
    std::vector<Xml::Entry> lineEntries;
    for (size_t i = 0; i < lines().size(); ++i)
        lineEntries.push_back({lines()[i].name, int64_t(p.shuffledEntryValues ? i ^ 1u : i), ""});
    x.enumeration("LineSelector", "LineSelectorReg", lineEntries,
                  selected({"LineMode", "LineInverter", "LineStatus", "LineSource"}));
    x.intReg("LineSelectorReg", reg::LineSelector, "RW");
    x.enumeration("LineMode", "LineModeReg", {{"Input", 0, ""}, {"Output", 1, ""}});
    x.intReg("LineModeReg", reg::LineMode, "RO");
    x.boolean("LineInverter", "LineInverterReg", kStreamable);
    x.intReg("LineInverterReg", reg::LineInverter, "RW");
    x.boolean("LineStatus", "LineStatusReg");
    x.intReg("LineStatusReg", reg::LineStatus, "RO");
    std::vector<Xml::Entry> sources;
    for (int k = 0; k < SourceCount; ++k) {
        const std::string avail = std::string("LineSourceAvailable_") + Xml::entryName(kSourceNames[k]);
        // Each entry's availability comes from its LineSourceAvailable register, which reads the
        // selected line's sources.
        sources.push_back({kSourceNames[k], k, "    <pIsAvailable>" + avail + "</pIsAvailable>\n"});
    }
    x.enumeration("LineSource", "LineSourceReg", sources, kStreamable);
    x.intReg("LineSourceReg", reg::LineSource, "RW");
    for (int k = 0; k < SourceCount; ++k)
        x.intReg(std::string("LineSourceAvailable_") + Xml::entryName(kSourceNames[k]),
                 reg::LineSourceAvailable + 4 * uint64_t(k), "RO");
    x.integer("LineStatusAll", "LineStatusAllReg", 0, 0xFFFFFFFFll);
    x.intReg("LineStatusAllReg", reg::LineStatusAll, "RO", 8);

    // Strobes.
    if (p.strobeCount > 0) {
        x.category("StrobeControl", {"StrobeSelector", "StrobeDuration", "StrobeDelay", "StrobePolarity"});
        std::vector<Xml::Entry> strobes;
        const size_t n = size_t(p.strobeCount);
        for (size_t i = 0; i < n; ++i) {
            // The same mapping as `strobeValue`, so the entries match the selector register.
            const size_t value = p.shuffledEntryValues && (i ^ 1u) < n ? i ^ 1u : i;
            strobes.push_back({"Strobe" + std::to_string(i), int64_t(value), ""});
        }
        x.enumeration("StrobeSelector", "StrobeSelectorReg", strobes,
                      selected({"StrobeDuration", "StrobeDelay", "StrobePolarity"}));
        x.intReg("StrobeSelectorReg", reg::StrobeSelector, "RW");
        x.floatNode("StrobeDuration", "StrobeDurationReg", 0.0, 100000.0, "us", kStreamable);
        x.floatReg("StrobeDurationReg", reg::StrobeDuration, "RW");
        x.floatNode("StrobeDelay", "StrobeDelayReg", 0.0, 50000.0, "us", kStreamable);
        x.floatReg("StrobeDelayReg", reg::StrobeDelay, "RW");
        x.enumeration("StrobePolarity", "StrobePolarityReg", {{"positive", 0, ""}, {"negative", 1, ""}}, kStreamable);
        x.intReg("StrobePolarityReg", reg::StrobePolarity, "RW");
    } else {
        // An empty category, because `rootFeatures` always lists StrobeControl.
        x.category("StrobeControl", {});
    }

    // Sequencer.
    std::vector<std::string> seqFeatures = {"SeqSelector", "SeqCount", "SeqLoop", "SeqEnable", "PWMEnable",
                                            "SeqTrigger", "ExposureMode", "TriggerMode", "TriggerSource", "SeqTriggermode"};
    for (int i = 0; i < 10; ++i) {
        // The missing value is left out of the category, the pSelected list and the nodes alike.
        if (!(p.sequencerGaps && i == kSeqMissing))
            seqFeatures.push_back(kSeqValueNames[i]);
    }
    x.category("SequencerControl", seqFeatures);
    std::string seqSelected;
    for (int i = 0; i < 10; ++i) {
        if (!(p.sequencerGaps && i == kSeqMissing))
            seqSelected += std::string("  <pSelected>") + kSeqValueNames[i] + "</pSelected>\n";
    }
    x.integer("SeqSelector", "SeqSelectorReg", 0, kSequencerSets - 1, 1, seqSelected);
    x.intReg("SeqSelectorReg", reg::SeqSelector, "RW");
    x.integer("SeqCount", "SeqCountReg", 1, kSequencerSets, 1, kStreamable);
    x.intReg("SeqCountReg", reg::SeqCount, "RW");
    x.boolean("SeqLoop", "SeqLoopReg", kStreamable);
    x.intReg("SeqLoopReg", reg::SeqLoop, "RW");
    x.boolean("SeqEnable", "SeqEnableReg");
    x.intReg("SeqEnableReg", reg::SeqEnable, "RW");
    x.boolean("PWMEnable", "PWMEnableReg");
    x.intReg("PWMEnableReg", reg::PWMEnable, "RW");
    x.command("SeqTrigger", "SeqTriggerReg");
    x.intReg("SeqTriggerReg", reg::SeqTrigger, "RW");
    x.enumeration("ExposureMode", "ExposureModeReg", {{"Timed", 0, ""}, {"Trigger Width", 1, ""}}, kStreamable);
    x.intReg("ExposureModeReg", reg::ExposureMode, "RW");
    x.enumeration("TriggerMode", "TriggerModeReg", {{"Off", 0, ""}, {"On", 1, ""}}, kStreamable);
    x.intReg("TriggerModeReg", reg::TriggerMode, "RW");
    x.enumeration("TriggerSource", "TriggerSourceReg",
                  {{"Software", 0, ""}, {"Line 1", 1, ""}, {"Line 2", 2, ""}, {"SeqPulse A", 3, ""}}, kStreamable);
    x.intReg("TriggerSourceReg", reg::TriggerSource, "RW");
    x.enumeration("SeqTriggermode", "SeqTriggermodeReg",
                  {{"Trigger on high level", 0, ""}, {"Trigger on low level", 1, ""},
                   {"Trigger on rising edge", 2, ""}, {"Trigger on falling edge", 3, ""}});
    x.intReg("SeqTriggermodeReg", reg::SeqTriggermode, "RO");
    for (int i = 0; i < 10; ++i) {
        if (p.sequencerGaps && i == kSeqMissing)
            continue;
        const std::string name = kSeqValueNames[i];
        // PWMMax gets a node maximum of 1000000; the others allow up to 10 s of ticks, as the
        // setter does.
        x.integer(name, name + "Reg", 0, i == 5 ? 1000000 : 10 * kTicksPerSecond);
        // The unreadable value is declared write-only, matching its `readable` check that always
        // fails.
        x.intReg(name + "Reg", reg::SeqValues + 4 * uint64_t(i), p.sequencerGaps && i == kSeqUnreadable ? "WO" : "RW");
    }

    // Test pattern: the scene in front of the sensor.
    if (testCategory)
        x.category("TestControl", {"TestPattern"});
    x.enumeration("TestPattern", "TestPatternReg",
                  {{"Off", 0, ""}, {"FlatField", 1, ""}, {"GreyDiagonalRamp", 2, ""}});
    x.intReg("TestPatternReg", reg::TestPattern, "RW");
    return x.text;
}

} // namespace simcam
