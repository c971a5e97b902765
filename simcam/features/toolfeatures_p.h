#pragma once
// What the tools' files share behind ToolFeatures: the register addresses, the features'
// state, the register table's records, the GenICam XML writer and the tools' functions.
// One file a tool (lut.cpp, colourtransformation.cpp, testpattern.cpp, iolines.cpp,
// strobes.cpp, sequencer.cpp, defectmap.cpp, shadingmap.cpp), each with its registers and
// its nodes; registry.cpp holds the register table and the document, settings.cpp the
// user-set text and the maps kept across runs.

#include "toolfeatures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace simcam {
namespace features {

// Register addresses of the remote device. The defect-pixel and shading blocks sit where
// the correction assistants expect them; the rest is a block of our own.
constexpr uint64_t kBase = 0x00800000;
namespace reg {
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
constexpr uint64_t LineStatusAll = kBase + 0x318;       // 8 bytes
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

constexpr uint64_t DefectControl = 0x10004000;
constexpr uint64_t DefectSelect = 0x10004014;
constexpr uint64_t DefectClear = 0x10004018;
constexpr uint64_t DefectSize = 0x1000401C;
constexpr uint64_t DefectMax = 0x10004020;
constexpr uint64_t DefectInterface = 0x10004040;
constexpr uint64_t DefectRevision = 0x10004044;
constexpr uint64_t DefectWords = 0x10025000;

constexpr uint64_t ShadingMemory = 0x10100000;
constexpr uint64_t ShadingSelect = 0x105FFFB4;
constexpr uint64_t ShadingControl = 0x105FFFB8;
constexpr uint64_t ShadingRevision = 0x105FFFBC;
constexpr uint64_t ShadingGridX = 0x105FFFC4;
constexpr uint64_t ShadingGridY = 0x105FFFC8;
} // namespace reg

constexpr uint32_t kLutSize = 4096;
constexpr uint32_t kEndOfMap = 0xFFFFFFFFu;
constexpr int kSequencerSets = 16;

const char *const kCTValueNames[12] = {"Gain00", "Gain01",  "Gain02",  "Gain10",
                                       "Gain11", "Gain12",  "Gain20",  "Gain21",
                                       "Gain22", "Offset0", "Offset1", "Offset2"};
const char *const kCTSelectorNames[5] = {"Factory", "Daylight", "Tungsten", "Fluorescent", "User"};

// Signals a line can be driven by; the entry value of LineSource is the index here.
enum Source {
    Off,
    Input1,
    Input2,
    Software,
    SeqPulseA,
    SeqPulseB,
    Pwm0,
    Pwm1,
    Pwm2,
    Pwm3,
    ExposureActive,
    SourceCount
};
const char *const kSourceNames[SourceCount] = {
    "Off",   "Input 1", "Input 2", "Software", "SeqPulse A",     "SeqPulse B",
    "PWM 0", "PWM 1",   "PWM 2",   "PWM 3",    "Exposure Active"};

struct LineDef {
    const char *name;
    bool output;
    std::vector<int> sources; // empty: the line has no selectable source
    int defaultSource;
};

inline const std::vector<LineDef> &lines()
{
    static const std::vector<int> outputs = {Off,  Pwm0,      Pwm1,      Pwm2,
                                             Pwm3, SeqPulseA, SeqPulseB, ExposureActive};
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
const char *const kSeqValueNames[10] = {
    "SeqInterval", "SeqPulseAStart", "SeqPulseAStop", "SeqPulseBStart", "SeqPulseBStop",
    "PWMMax",      "PWMChange0",     "PWMChange1",    "PWMChange2",     "PWMChange3"};
constexpr int64_t kTicksPerSecond = 66666666;
const int64_t kSeqDefaults[10] = {kTicksPerSecond / 10,
                                  0,
                                  kTicksPerSecond / 100,
                                  kTicksPerSecond / 50,
                                  kTicksPerSecond / 25,
                                  1000,
                                  0,
                                  0,
                                  0,
                                  0};
constexpr int kSeqUnreadable = 4; // with gaps: SeqPulseBStop is write-only
constexpr int kSeqMissing = 9;    // and PWMChange3 does not exist

inline uint64_t doubleBits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

inline double bitsDouble(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, 8);
    return v;
}

inline std::string hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// What a value node holds beside its value: whether settings files keep it, and the
// features it selects.
struct Extras {
    bool streamable = false;
    std::vector<std::string> selects;
};

inline Extras operator+(Extras a, const Extras &b)
{
    a.streamable = a.streamable || b.streamable;
    a.selects.insert(a.selects.end(), b.selects.begin(), b.selects.end());
    return a;
}

inline Extras selected(std::initializer_list<const char *> names)
{
    return Extras{false, std::vector<std::string>(names.begin(), names.end())};
}

inline const Extras kStreamable{true, {}};

// Small writer for the GenICam nodes, each node's elements in the order the GenApi schema
// fixes: the common elements, Streamable, the value, its limits and display, pSelected.
class Xml
{
public:
    explicit Xml(bool bigEndian) : m_endian(bigEndian ? "BigEndian" : "LittleEndian") {}
    std::string text;

    void category(const std::string &name, const std::vector<std::string> &features,
                  const std::string &ns = "Custom")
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
            + "</AccessMode><pPort>Device</pPort>\n  "
              "<Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>"
            + m_endian + "</Endianess>\n</IntReg>\n";
    }
    void floatReg(const std::string &name, uint64_t address, const char *access)
    {
        text += "<FloatReg Name=\"" + name + "\">\n  <Address>" + hex(address)
            + "</Address><Length>8</Length><AccessMode>" + access
            + "</AccessMode><pPort>Device</pPort>\n  <Cachable>NoCache</Cachable><Endianess>"
            + m_endian + "</Endianess>\n</FloatReg>\n";
    }
    void integer(const std::string &name, const std::string &regName, int64_t min, int64_t max,
                 int64_t inc = 1, const Extras &extras = {})
    {
        text += "<Integer Name=\"" + name + "\" NameSpace=\"Custom\">\n" + streamable(extras)
            + "  <pValue>" + regName + "</pValue>\n  <Min>" + std::to_string(min)
            + "</Min>\n  <Max>" + std::to_string(max) + "</Max>\n";
        if (inc != 1)
            text += "  <Inc>" + std::to_string(inc) + "</Inc>\n";
        text += selects(extras) + "</Integer>\n";
    }
    // A float selects nothing. An empty unit writes no Unit element: the schema wants
    // at least one character there.
    void floatNode(const std::string &name, const std::string &regName, double min, double max,
                   const std::string &unit, const Extras &extras = {})
    {
        text += "<Float Name=\"" + name + "\" NameSpace=\"Custom\">\n" + streamable(extras)
            + "  <pValue>" + regName + "</pValue>\n  <Min>" + std::to_string(min)
            + "</Min>\n  <Max>" + std::to_string(max) + "</Max>\n";
        if (!unit.empty())
            text += "  <Unit>" + unit + "</Unit>\n";
        text += "  <DisplayNotation>Fixed</DisplayNotation>\n"
                "  <DisplayPrecision>3</DisplayPrecision>\n</Float>\n";
    }
    void boolean(const std::string &name, const std::string &regName, const Extras &extras = {})
    {
        text += "<Boolean Name=\"" + name + "\" NameSpace=\"Custom\">\n" + streamable(extras)
            + "  <pValue>" + regName
            + "</pValue>\n  <OnValue>1</OnValue>\n  <OffValue>0</OffValue>\n" + selects(extras)
            + "</Boolean>\n";
    }
    struct Entry {
        std::string name;
        int64_t value;
        std::string isAvailable; // a node name, or empty
    };
    void enumeration(const std::string &name, const std::string &regName,
                     const std::vector<Entry> &entries, const Extras &extras = {})
    {
        text += "<Enumeration Name=\"" + name + "\" NameSpace=\"Custom\">\n" + streamable(extras);
        for (const Entry &e : entries) {
            text += "  <EnumEntry Name=\"" + e.name + "\">\n    <DisplayName>" + e.name
                + "</DisplayName>\n";
            if (!e.isAvailable.empty())
                text += "    <pIsAvailable>" + e.isAvailable + "</pIsAvailable>\n";
            text += "    <Value>" + std::to_string(e.value) + "</Value>\n  </EnumEntry>\n";
        }
        text += "  <pValue>" + regName + "</pValue>\n" + selects(extras) + "</Enumeration>\n";
    }
    void command(const std::string &name, const std::string &regName)
    {
        text += "<Command Name=\"" + name + "\" NameSpace=\"Custom\">\n  <pValue>" + regName
            + "</pValue>\n  <CommandValue>1</CommandValue>\n</Command>\n";
    }
    void registerNode(const std::string &name, uint64_t address, uint64_t length,
                      const std::string &extra = "")
    {
        text += "<Register Name=\"" + name + "\" NameSpace=\"Custom\">\n" + extra + "  <Address>"
            + hex(address) + "</Address>\n  <Length>" + std::to_string(length)
            + "</Length>\n  <AccessMode>RW</AccessMode>\n  <pPort>Device</pPort>\n  "
              "<Cachable>NoCache</Cachable>\n"
              "</Register>\n";
    }

    // Entries are named as the tools spell them ("Input 1", "Trigger on high level"): the
    // viewer matches these texts. Other node names take letters, digits and underscores only.
    static std::string entryName(const std::string &display)
    {
        std::string out;
        for (char c : display)
            out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return out;
    }

private:
    static std::string streamable(const Extras &extras)
    {
        return extras.streamable ? "  <Streamable>Yes</Streamable>\n" : "";
    }
    static std::string selects(const Extras &extras)
    {
        std::string out;
        for (const std::string &n : extras.selects)
            out += "  <pSelected>" + n + "</pSelected>\n";
        return out;
    }

    std::string m_endian;
};

// The words the custom defect map holds: as many as the camera reports as its largest map,
// as far as they fit below the shading memory (with the end mark after the last).
inline uint32_t defectMapWords(const ToolProfile &p)
{
    return uint32_t(
        std::min<uint64_t>(p.defectMapMax, (reg::ShadingMemory - reg::DefectWords) / 4 - 1));
}

inline uint64_t shadingMemorySize(const ToolProfile &p)
{
    // Room for one 16-bit word per sensor pixel, below the shading registers.
    return std::min<uint64_t>(uint64_t(p.sensorWidth) * p.sensorHeight * 2,
                              reg::ShadingSelect - reg::ShadingMemory);
}

inline uint64_t decodeBytes(const uint8_t *b, size_t n, bool bigEndian)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint64_t(b[bigEndian ? n - 1 - i : i]) << (8 * i);
    return v;
}

inline void encodeBytes(uint64_t v, uint8_t *b, size_t n, bool bigEndian)
{
    for (size_t i = 0; i < n; ++i)
        b[bigEndian ? n - 1 - i : i] = uint8_t(v >> (8 * i));
}

// A 0/1 register over a flag: its getter and setter (refusing values above 1).
inline auto flag(bool &b)
{
    return std::make_pair([&b] { return uint64_t(b); },
                          [&b](uint64_t v) {
                              if (v > 1)
                                  return false;
                              b = v != 0;
                              return true;
                          });
}

inline bool inRange(uint64_t v, uint64_t max) { return v <= max; }

} // namespace features

struct ToolFeatures::State {
    // Look-up tables, by LUTSelector entry value (0 luminance, 1..3 red, green, blue).
    uint32_t lutSelector = 0;
    bool lutEnable = false;
    uint32_t lutIndex = 0;
    std::array<std::vector<uint16_t>, 4> lut;
    uint64_t lutVersion = 1;

    bool ctEnable = false;
    uint32_t ctSelector = 0;
    uint32_t ctValueSelector = 0;
    std::array<std::array<double, 12>, 5> ct;

    uint32_t testPattern = 0;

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
    uint64_t seqStarts = 0;
    std::array<std::array<int64_t, 10>, features::kSequencerSets> seq;

    uint32_t defectControl = 0;
    uint32_t defectSelect = 0;
    std::vector<uint32_t> customDefects; // words in the camera's layout
    uint64_t defectVersion = 1;

    uint32_t shadingSelect = 0;
    uint32_t shadingControl = 0;
    std::array<std::vector<uint8_t>, 3> shading;
    uint64_t shadingVersion = 1;

    FrameGeometry geometry;
};

struct ToolFeatures::Reg {
    std::string name;
    uint64_t address = 0;
    uint32_t length = 4;
    std::function<bool()> readable; // null: always
    bool writable = true;
    std::function<uint64_t()> get;     // raw value (float registers: the double's bits)
    std::function<bool(uint64_t)> set; // false refuses the write
};

// The tools, one file each: their registers (added to the table, which buildRegisters sorts
// by address) and their GenICam nodes, which nodes() writes in the order below.
struct ToolFeatures::Tools {
    // Adds a register; its index in the table until the table is sorted.
    static size_t add(ToolFeatures &t, std::string name, uint64_t address,
                      std::function<uint64_t()> get, std::function<bool(uint64_t)> set,
                      uint32_t length = 4);

    static void lutRegisters(ToolFeatures &t);
    static void lutNodes(features::Xml &x, const ToolProfile &p);
    static void colourTransformationRegisters(ToolFeatures &t);
    static void colourTransformationNodes(features::Xml &x, const ToolProfile &p);
    static void defectMapRegisters(ToolFeatures &t);
    static void defectMapNodes(features::Xml &x, const ToolProfile &p);
    static void shadingMapRegisters(ToolFeatures &t);
    static void shadingMapNodes(features::Xml &x, const ToolProfile &p);
    static void lineRegisters(ToolFeatures &t);
    static void lineNodes(features::Xml &x, const ToolProfile &p);
    static void strobeRegisters(ToolFeatures &t);
    static void strobeNodes(features::Xml &x, const ToolProfile &p);
    static void sequencerRegisters(ToolFeatures &t);
    static void sequencerNodes(features::Xml &x, const ToolProfile &p);
    static void testPatternRegisters(ToolFeatures &t);
    static void testPatternNodes(features::Xml &x, bool testCategory);

    // The correction maps' memory: the defect words and the shading map, outside the
    // register table (the caller holds the lock).
    static bool inDefectMap(const ToolProfile &p, uint64_t address);
    static RegStatus readDefectMap(ToolFeatures &t, uint64_t address, uint8_t *out, size_t size);
    static RegStatus writeDefectMap(ToolFeatures &t, uint64_t address, const uint8_t *in,
                                    size_t size);
    static bool inShadingMap(const ToolProfile &p, uint64_t address);
    static RegStatus readShadingMap(ToolFeatures &t, uint64_t address, uint8_t *out, size_t size);
    static RegStatus writeShadingMap(ToolFeatures &t, uint64_t address, const uint8_t *in,
                                     size_t size);
};

} // namespace simcam
