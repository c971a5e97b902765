// The digital I/O lines: inputs and outputs by LineSelector, each output driven by a
// selectable source; their levels toggle with the sources they follow.
#include "toolfeatures_p.h"

#include <algorithm>
#include <chrono>

namespace simcam {

using namespace features;

// The lines' registers.
void ToolFeatures::Tools::lineRegisters(ToolFeatures &t)
{
    // Each per-line register works on the entry of s.line, so LineSelector must be written first.
    State &s = *t.m_state;
    const ToolProfile &p = t.m_profile;
    const bool shuffled = p.shuffledEntryValues;
    auto lineValue = [shuffled](size_t index) { return uint64_t(shuffled ? index ^ 1u : index); };
    add(
        t, "LineSelectorReg", reg::LineSelector, [&s, lineValue] { return lineValue(s.line); },
        [&s, lineValue](uint64_t v) {
            // The write searches for the line whose entry value matches. A value no line carries
            // is refused and keeps the selection.
            for (size_t i = 0; i < lines().size(); ++i) {
                if (lineValue(i) == v) {
                    s.line = i;
                    return true;
                }
            }
            return false;
        });
    // The line table fixes each line as input or output, so the mode is read-only.
    add(
        t, "LineModeReg", reg::LineMode, [&s] { return uint64_t(lines()[s.line].output ? 1 : 0); },
        nullptr);
    add(
        t, "LineInverterReg", reg::LineInverter, [&s] { return uint64_t(s.lineInverter[s.line]); },
        [&s](uint64_t v) {
            if (v > 1)
                return false;
            s.lineInverter[s.line] = v != 0;
            return true;
        });
    add(
        t, "LineStatusReg", reg::LineStatus, [&t, &s] { return uint64_t(t.lineLevel(s.line)); },
        nullptr);
    const size_t sourceReg = add(
        t, "LineSourceReg", reg::LineSource, [&s] { return uint64_t(s.lineSource[s.line]); },
        [&s](uint64_t v) {
            // Only sources listed for the selected line are accepted.
            const std::vector<int> &allowed = lines()[s.line].sources;
            if (std::find(allowed.begin(), allowed.end(), int(v)) == allowed.end())
                return false;
            s.lineSource[s.line] = int(v);
            return true;
        });
    // LineSource is unreadable on a line with no sources.
    t.m_regs[sourceReg].readable = [&s] { return !lines()[s.line].sources.empty(); };
    add(
        t, "LineStatusAllReg", reg::LineStatusAll, [&t] { return t.lineStatusAll(); }, nullptr, 8);
    // Each source gets one read-only flag at a 4-byte stride, true when the selected line lists
    // it. lineNodes names these as the availability of each LineSource entry.
    for (int k = 0; k < SourceCount; ++k) {
        add(
            t, std::string("LineSourceAvailable_") + Xml::entryName(kSourceNames[k]),
            reg::LineSourceAvailable + 4 * uint64_t(k),
            [&s, k] {
                const std::vector<int> &allowed = lines()[s.line].sources;
                return uint64_t(std::find(allowed.begin(), allowed.end(), k) != allowed.end());
            },
            nullptr);
    }
}

void ToolFeatures::Tools::lineNodes(Xml &x, const ToolProfile &p)
{
    x.category(
        "DigitalIOControl",
        {"LineSelector", "LineMode", "LineInverter", "LineStatus", "LineSource", "LineStatusAll"});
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
        const std::string avail =
            std::string("LineSourceAvailable_") + Xml::entryName(kSourceNames[k]);
        sources.push_back({kSourceNames[k], k, avail});
    }
    x.enumeration("LineSource", "LineSourceReg", sources, kStreamable);
    x.intReg("LineSourceReg", reg::LineSource, "RW");
    for (int k = 0; k < SourceCount; ++k)
        x.intReg(std::string("LineSourceAvailable_") + Xml::entryName(kSourceNames[k]),
                 reg::LineSourceAvailable + 4 * uint64_t(k), "RO");
    x.integer("LineStatusAll", "LineStatusAllReg", 0, 0xFFFFFFFFll);
    x.intReg("LineStatusAllReg", reg::LineStatusAll, "RO", 8);
}

bool ToolFeatures::lineLevel(size_t line) const
{
    const State &s = *m_state;
    // Levels are computed from the time since m_start rather than stored.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - m_start)
                        .count();
    // A signal is high in odd half periods. With halfPeriod 500, 1200 ms gives 2 and reads low,
    // and 1600 ms gives 3 and reads high.
    auto toggling = [ms](int64_t halfPeriod) { return (ms / halfPeriod) % 2 == 1; };
    auto signal = [&](int source) {
        switch (source) {
        case Input1:
            // Forced levels take bit 0 for Input1 and bit 1 for Input2 from inputLevels.
            return s.inputsForced ? (s.inputLevels & 1u) != 0 : toggling(500);
        case Input2:
            return s.inputsForced ? (s.inputLevels & 2u) != 0 : toggling(700);
        case SeqPulseA:
            return s.seqEnable && toggling(300);
        case SeqPulseB:
            return s.seqEnable && toggling(450);
        case Pwm0:
        case Pwm1:
        case Pwm2:
        case Pwm3:
            // Pwm0 to Pwm3 toggle every 100, 200, 300 and 400 ms.
            return s.pwmEnable && toggling(100 * (source - Pwm0 + 1));
        case ExposureActive:
            return toggling(50);
        default:
            return false;
        }
    };
    // Comparing with != applies the inverter as an exclusive or.
    return signal(s.lineSource[line]) != s.lineInverter[line];
}

uint64_t ToolFeatures::lineStatusAll() const
{
    uint64_t bits = 0;
    for (size_t i = 0; i < lines().size(); ++i) {
        const size_t bit = m_profile.shuffledEntryValues ? i ^ 1u : i; // the line's entry value
        if (lineLevel(i))
            bits |= uint64_t(1) << bit;
    }
    return bits;
}

void ToolFeatures::forceInputLevels(bool forced, uint32_t levels)
{
    // Both fields are set together under m_mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->inputsForced = forced;
    m_state->inputLevels = levels;
}

} // namespace simcam
