// The test pattern: the scene in front of the sensor (the chart, an evenly lit flat field,
// or a ramp of known values).
#include "toolfeatures_p.h"

namespace simcam {

using namespace features;

// The test pattern's register.
void ToolFeatures::Tools::testPatternRegisters(ToolFeatures &t)
{
    State &s = *t.m_state;
    add(
        t, "TestPatternReg", reg::TestPattern, [&s] { return uint64_t(s.testPattern); },
        [&s](uint64_t v) {
            if (!inRange(v, 2))
                return false;
            s.testPattern = uint32_t(v);
            return true;
        });
}

void ToolFeatures::Tools::testPatternNodes(Xml &x, bool testCategory)
{
    if (testCategory)
        x.category("TestControl", {"TestPattern"});
    x.enumeration("TestPattern", "TestPatternReg",
                  {{"Off", 0, ""}, {"FlatField", 1, ""}, {"GreyDiagonalRamp", 2, ""}});
    x.intReg("TestPatternReg", reg::TestPattern, "RW");
}

} // namespace simcam
