// The sequencer: up to 16 sets of timing values by SeqSelector, with its loop, enable,
// trigger and PWM switches and a software start.
#include "toolfeatures_p.h"

#include <tuple>

namespace simcam {

using namespace features;

// The sequencer's registers.
void ToolFeatures::Tools::sequencerRegisters(ToolFeatures &t)
{
    State &s = *t.m_state;
    const ToolProfile &p = t.m_profile;
    // SeqSelector shows set numbers offset by the profile's first set. With a first set of 1,
    // writing 1 selects set 0 and a read of set 0 gives back 1.
    const uint64_t first = uint64_t(p.sequencerFirstSet);
    add(
        t, "SeqSelectorReg", reg::SeqSelector, [&s, first] { return s.seqSelector + first; },
        [&s, first](uint64_t v) {
            // v < first is tested first, so v - first cannot wrap around; valid values run from
            // first to first + kSequencerSets - 1.
            if (v < first || v - first >= kSequencerSets)
                return false;
            s.seqSelector = uint32_t(v - first);
            return true;
        });
    add(
        t, "SeqCountReg", reg::SeqCount, [&s] { return uint64_t(s.seqCount); },
        [&s](uint64_t v) {
            if (v < 1 || v > kSequencerSets)
                return false;
            s.seqCount = uint32_t(v);
            return true;
        });
    // flag builds a getter and setter pair for each field; the pair is passed to add as the
    // register's get and set.
    for (auto [name, address, field] :
         {std::make_tuple("SeqLoopReg", reg::SeqLoop, &State::seqLoop),
          std::make_tuple("SeqEnableReg", reg::SeqEnable, &State::seqEnable),
          std::make_tuple("PWMEnableReg", reg::PWMEnable, &State::pwmEnable)}) {
        auto f = flag(s.*field);
        add(t, name, address, f.first, f.second);
    }
    // SeqTrigger always reads 0. Only a write of 1 is accepted, and each one adds a start that
    // sequencerStarts reports.
    add(
        t, "SeqTriggerReg", reg::SeqTrigger, [] { return uint64_t(0); },
        [&s](uint64_t v) {
            if (v != 1)
                return false;
            ++s.seqStarts;
            return true;
        });
    // Each of these fields takes 0 to max; for example TriggerSource accepts 0 to 3, matching the
    // four entries of its enumeration node.
    for (auto [name, address, field, max] :
         {std::make_tuple("ExposureModeReg", reg::ExposureMode, &State::exposureMode, 1u),
          std::make_tuple("TriggerModeReg", reg::TriggerMode, &State::triggerMode, 1u),
          std::make_tuple("TriggerSourceReg", reg::TriggerSource, &State::triggerSource, 3u)}) {
        // C++17 lambdas cannot capture structured bindings, so field and max are copied into
        // init-captures.
        add(
            t, name, address, [&s, field = field] { return uint64_t(s.*field); },
            [&s, field = field, max = max](uint64_t v) {
                if (v > max)
                    return false;
                s.*field = uint32_t(v);
                return true;
            });
    }
    // SeqTriggermode has no setter, so it is read-only and always reads 0.
    add(
        t, "SeqTriggermodeReg", reg::SeqTriggermode, [] { return uint64_t(0); }, nullptr);
    // The ten set values sit 4 bytes apart from reg::SeqValues, and each one reads and writes the
    // set chosen by SeqSelector.
    for (int i = 0; i < 10; ++i) {
        // With sequencer gaps, value kSeqMissing gets no register, so its address answers
        // InvalidAddress.
        if (p.sequencerGaps && i == kSeqMissing)
            continue;
        const size_t r = add(
            t, std::string(kSeqValueNames[i]) + "Reg", reg::SeqValues + 4 * uint64_t(i),
            [&s, i] { return uint64_t(s.seq[s.seqSelector][i]); },
            [&s, i](uint64_t v) {
                // Values above ten seconds in ticks are refused; the value is unsigned, so nothing
                // below zero can arrive.
                if (v > uint64_t(10 * kTicksPerSecond))
                    return false;
                s.seq[s.seqSelector][i] = int64_t(v);
                return true;
            });
        // The index from add is used before buildRegisters sorts the table. With gaps, this value
        // can be written, but read reports AccessDenied.
        if (p.sequencerGaps && i == kSeqUnreadable)
            t.m_regs[r].readable = [] { return false; };
    }
}

void ToolFeatures::Tools::sequencerNodes(Xml &x, const ToolProfile &p)
{
    std::vector<std::string> seqFeatures = {
        "SeqSelector", "SeqCount",     "SeqLoop",     "SeqEnable",     "PWMEnable",
        "SeqTrigger",  "ExposureMode", "TriggerMode", "TriggerSource", "SeqTriggermode"};
    for (int i = 0; i < 10; ++i) {
        if (!(p.sequencerGaps && i == kSeqMissing))
            seqFeatures.push_back(kSeqValueNames[i]);
    }
    x.category("SequencerControl", seqFeatures);
    // SeqSelector selects every set value that has a register, so tools re-read them after a set
    // change.
    Extras seqSelected;
    for (int i = 0; i < 10; ++i) {
        if (!(p.sequencerGaps && i == kSeqMissing))
            seqSelected.selects.push_back(kSeqValueNames[i]);
    }
    // The node range uses the same first-set offset as the register.
    x.integer("SeqSelector", "SeqSelectorReg", p.sequencerFirstSet,
              p.sequencerFirstSet + kSequencerSets - 1, 1, seqSelected);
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
    x.enumeration("ExposureMode", "ExposureModeReg", {{"Timed", 0, ""}, {"Trigger Width", 1, ""}},
                  kStreamable);
    x.intReg("ExposureModeReg", reg::ExposureMode, "RW");
    x.enumeration("TriggerMode", "TriggerModeReg", {{"Off", 0, ""}, {"On", 1, ""}}, kStreamable);
    x.intReg("TriggerModeReg", reg::TriggerMode, "RW");
    x.enumeration(
        "TriggerSource", "TriggerSourceReg",
        {{"Software", 0, ""}, {"Line 1", 1, ""}, {"Line 2", 2, ""}, {"SeqPulse A", 3, ""}},
        kStreamable);
    x.intReg("TriggerSourceReg", reg::TriggerSource, "RW");
    x.enumeration("SeqTriggermode", "SeqTriggermodeReg",
                  {{"Trigger on high level", 0, ""},
                   {"Trigger on low level", 1, ""},
                   {"Trigger on rising edge", 2, ""},
                   {"Trigger on falling edge", 3, ""}});
    // Read-only here, matching the register without a setter.
    x.intReg("SeqTriggermodeReg", reg::SeqTriggermode, "RO");
    for (int i = 0; i < 10; ++i) {
        if (p.sequencerGaps && i == kSeqMissing)
            continue;
        const std::string name = kSeqValueNames[i];
        // Value 5 shows a node maximum of 1000000; all other values show ten seconds in ticks.
        x.integer(name, name + "Reg", 0, i == 5 ? 1000000 : 10 * kTicksPerSecond);
        // The access mode follows the gaps: the unreadable value is published write-only.
        x.intReg(name + "Reg", reg::SeqValues + 4 * uint64_t(i),
                 p.sequencerGaps && i == kSeqUnreadable ? "WO" : "RW");
    }
}

// The count only rises, once per accepted SeqTrigger write.
uint64_t ToolFeatures::sequencerStarts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state->seqStarts;
}

} // namespace simcam
