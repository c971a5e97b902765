// The colour transformation of colour cameras: five 3 x 4 matrices (gains and offsets) by
// ColorTransformationSelector, one of them applied when enabled.
#include "toolfeatures_p.h"

namespace simcam {

using namespace features;

// The colour transformation's registers (colour cameras only).
void ToolFeatures::Tools::colourTransformationRegisters(ToolFeatures &t)
{
    // These registers exist only for colour profiles. The value register reads and writes the cell
    // picked by both selectors, so the selectors must be set before ColorTransformationValueReg is
    // used.
    State &s = *t.m_state;
    const ToolProfile &p = t.m_profile;
    if (p.colour) {
        auto f = flag(s.ctEnable);
        add(t, "ColorTransformationEnableReg", reg::CTEnable, f.first, f.second);
        add(
            t, "ColorTransformationSelectorReg", reg::CTSelector,
            [&s] { return uint64_t(s.ctSelector); },
            [&s](uint64_t v) {
                // The bound is 4, the highest ColorTransformationSelector entry value the XML
                // offers for its five matrices. A refused write keeps the old selection.
                if (!inRange(v, 4))
                    return false;
                s.ctSelector = uint32_t(v);
                return true;
            });
        add(
            t, "ColorTransformationValueSelectorReg", reg::CTValueSelector,
            [&s] { return uint64_t(s.ctValueSelector); },
            [&s](uint64_t v) {
                // The bound is 11, the last of the twelve ColorTransformationValueSelector
                // entries.
                if (!inRange(v, 11))
                    return false;
                s.ctValueSelector = uint32_t(v);
                return true;
            });
        add(
            t, "ColorTransformationValueReg", reg::CTValue,
            [&s] { return doubleBits(s.ct[s.ctSelector][s.ctValueSelector]); },
            [&s](uint64_t b) {
                // The 8-byte register carries the double's bit pattern. The test is written
                // negated so that NaN, which fails every comparison, is refused along with values
                // beyond 255 either way.
                const double v = bitsDouble(b);
                if (!(v >= -255.0 && v <= 255.0))
                    return false;
                s.ct[s.ctSelector][s.ctValueSelector] = v;
                return true;
            },
            8);
    }
}

void ToolFeatures::Tools::colourTransformationNodes(Xml &x, const ToolProfile &p)
{
    if (p.colour) {
        // Both selectors list ColorTransformationValue as the feature they select, matching the
        // register's use of both indices.
        x.category("ColorTransformationControl",
                   {"ColorTransformationSelector", "ColorTransformationEnable",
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
        x.enumeration("ColorTransformationValueSelector", "ColorTransformationValueSelectorReg",
                      values, selected({"ColorTransformationValue"}));
        x.intReg("ColorTransformationValueSelectorReg", reg::CTValueSelector, "RW");
        // The float's range matches the write check, so the node and the register refuse the same
        // values.
        x.floatNode("ColorTransformationValue", "ColorTransformationValueReg", -255.0, 255.0, "");
        x.floatReg("ColorTransformationValueReg", reg::CTValue, "RW");
    }
}

} // namespace simcam
