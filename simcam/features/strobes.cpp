// The strobes: duration, delay and polarity of each strobe channel by StrobeSelector.
#include "toolfeatures_p.h"

namespace simcam {

using namespace features;

// The strobes' registers.
void ToolFeatures::Tools::strobeRegisters(ToolFeatures &t)
{
    State &s = *t.m_state;
    const ToolProfile &p = t.m_profile;
    const bool shuffled = p.shuffledEntryValues;
    // With no strobes no registers are added, so strobe addresses answer InvalidAddress.
    if (p.strobeCount > 0) {
        const size_t n = size_t(p.strobeCount);
        // With shuffled entry values, neighbouring indexes swap values when the partner exists.
        // With 3 strobes the values are 1, 0, 2; with 4 they are 1, 0, 3, 2.
        auto strobeValue = [shuffled, n](size_t index) {
            return uint64_t(shuffled && (index ^ 1u) < n ? index ^ 1u : index);
        };
        add(
            t, "StrobeSelectorReg", reg::StrobeSelector,
            [&s, strobeValue] { return strobeValue(s.strobe); },
            [&s, strobeValue, n](uint64_t v) {
                // The setter searches for the index whose value matches, so only values that
                // strobeValue produces are accepted.
                for (size_t i = 0; i < n; ++i) {
                    if (strobeValue(i) == v) {
                        s.strobe = i;
                        return true;
                    }
                }
                return false;
            });
        // Builds a getter and setter pair for one double field of the selected strobe, passed as
        // 8-byte registers through doubleBits and bitsDouble.
        auto timeReg = [&s](std::vector<double> State::*field, double max) {
            return std::make_pair([&s, field] { return doubleBits((s.*field)[s.strobe]); },
                                  [&s, field, max](uint64_t b) {
                                      const double v = bitsDouble(b);
                                      // The negated test also refuses NaN, since every comparison
                                      // with NaN is false.
                                      if (!(v >= 0.0 && v <= max))
                                          return false;
                                      (s.*field)[s.strobe] = v;
                                      return true;
                                  });
        };
        auto duration = timeReg(&State::strobeDuration, 100000.0);
        add(t, "StrobeDurationReg", reg::StrobeDuration, duration.first, duration.second, 8);
        auto delay = timeReg(&State::strobeDelay, 50000.0);
        add(t, "StrobeDelayReg", reg::StrobeDelay, delay.first, delay.second, 8);
        add(
            t, "StrobePolarityReg", reg::StrobePolarity,
            [&s] { return uint64_t(s.strobePolarity[s.strobe]); },
            [&s](uint64_t v) {
                if (v > 1)
                    return false;
                s.strobePolarity[s.strobe] = uint32_t(v);
                return true;
            });
    }
}

void ToolFeatures::Tools::strobeNodes(Xml &x, const ToolProfile &p)
{
    // The root category always lists StrobeControl, so without strobes an empty category is
    // written instead.
    if (p.strobeCount > 0) {
        x.category("StrobeControl",
                   {"StrobeSelector", "StrobeDuration", "StrobeDelay", "StrobePolarity"});
        std::vector<Xml::Entry> strobes;
        const size_t n = size_t(p.strobeCount);
        for (size_t i = 0; i < n; ++i) {
            // This must give the same values as strobeValue in strobeRegisters; for example with 3
            // strobes, Strobe0 is 1, Strobe1 is 0 and Strobe2 is 2.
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
        x.enumeration("StrobePolarity", "StrobePolarityReg",
                      {{"positive", 0, ""}, {"negative", 1, ""}}, kStreamable);
        x.intReg("StrobePolarityReg", reg::StrobePolarity, "RW");
    } else {
        x.category("StrobeControl", {});
    }
}

} // namespace simcam
