// The look-up table: one table per LUTSelector entry (luminance, or red, green and blue),
// LUTIndex and LUTValue reaching one of its 4096 values.
#include "toolfeatures_p.h"

namespace simcam {

using namespace features;

// The look-up table's registers.
void ToolFeatures::Tools::lutRegisters(ToolFeatures &t)
{
    // LUTValueReg addresses the table chosen by LUTSelector at the position in LUTIndex, so both
    // are set before a value is read or written.
    State &s = *t.m_state;
    const ToolProfile &p = t.m_profile;
    add(
        t, "LUTSelectorReg", reg::LUTSelector, [&s] { return uint64_t(s.lutSelector); },
        [&s, p](uint64_t v) {
            // Colour profiles take 1 to 3 for red, green and blue, and monochrome ones only 0, the
            // same values lutNodes offers.
            if (p.colour ? (v < 1 || v > 3) : v != 0)
                return false;
            s.lutSelector = uint32_t(v);
            return true;
        });
    {
        auto f = flag(s.lutEnable);
        // Every enable write bumps lutVersion before set runs, even one that leaves the flag
        // unchanged or is refused.
        add(t, "LUTEnableReg", reg::LUTEnable, f.first, [&s, set = f.second](uint64_t v) {
            ++s.lutVersion;
            return set(v);
        });
    }
    add(
        t, "LUTIndexReg", reg::LUTIndex, [&s] { return uint64_t(s.lutIndex); },
        [&s, p](uint64_t v) {
            // The index must be a multiple of the increment: with 4, index 8 is taken and 6
            // refused. max(1, ...) keeps a zero or negative increment from dividing by zero.
            if (v >= kLutSize || v % uint64_t(std::max(1, p.lutIndexIncrement)) != 0)
                return false;
            s.lutIndex = uint32_t(v);
            return true;
        });
    add(
        t, "LUTValueReg", reg::LUTValue,
        [&s] { return uint64_t(s.lut[s.lutSelector][s.lutIndex]); },
        [&s](uint64_t v) {
            // Values up to kLutSize minus 1 fit the uint16_t cell, and each accepted write bumps
            // lutVersion.
            if (!inRange(v, kLutSize - 1))
                return false;
            s.lut[s.lutSelector][s.lutIndex] = uint16_t(v);
            ++s.lutVersion;
            return true;
        });
}

void ToolFeatures::Tools::lutNodes(Xml &x, const ToolProfile &p)
{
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
    x.integer("LUTIndex", "LUTIndexReg", 0, kLutSize - 1, std::max(1, p.lutIndexIncrement),
              selected({"LUTValue"}));
    x.intReg("LUTIndexReg", reg::LUTIndex, "RW");
    x.integer("LUTValue", "LUTValueReg", 0, kLutSize - 1);
    x.intReg("LUTValueReg", reg::LUTValue, "RW");
}

} // namespace simcam
