// Shading correction: three maps the assistant uploads into the shading memory, one of
// them applied when the correction is on.
#include "toolfeatures_p.h"

namespace simcam {

using namespace features;

// The shading correction's registers.
void ToolFeatures::Tools::shadingMapRegisters(ToolFeatures &t)
{
    State &s = *t.m_state;
    const ToolProfile &p = t.m_profile;
    // A camera without shading (revision 0) gets no shading registers, and inShadingMap keeps the
    // memory range closed too.
    if (p.shadingRevision > 0) {
        add(
            t, "Shading_MapSelectReg", reg::ShadingSelect,
            [&s] { return uint64_t(s.shadingSelect); },
            [&s](uint64_t v) {
                if (v > 2)
                    return false;
                s.shadingSelect = uint32_t(v);
                // Bumping the version makes syncProcessing copy the newly selected map.
                ++s.shadingVersion;
                return true;
            });
        add(
            t, "Shading_ControlReg", reg::ShadingControl,
            [&s] { return uint64_t(s.shadingControl); },
            [&t, &s](uint64_t v) {
                // Only 0 and 1 are valid. Every accepted write, on or off, saves the shading maps
                // while the register lock is held.
                if (v > 1)
                    return false;
                s.shadingControl = uint32_t(v);
                t.saveLocked(false, true); // an upload ends by switching the correction on
                return true;
            });
        // The revision and grid registers capture a copy of the profile and have no setter, so
        // they are read-only.
        add(
            t, "Shading_RevisionReg", reg::ShadingRevision,
            [p] { return uint64_t(p.shadingRevision); }, nullptr);
        // Grid offset registers exist only on revision 5, the same revision syncProcessing derives
        // offsets for.
        if (p.shadingRevision == 5) {
            add(
                t, "Shading_GridOffsetX", reg::ShadingGridX,
                [p] { return uint64_t(p.shadingGridRegisterX); }, nullptr);
            add(
                t, "Shading_GridOffsetY", reg::ShadingGridY,
                [p] { return uint64_t(p.shadingGridRegisterY); }, nullptr);
        }
    }
}

void ToolFeatures::Tools::shadingMapNodes(Xml &x, const ToolProfile &p)
{
    if (p.shadingRevision > 0) {
        std::vector<std::string> features = {"Shading_Revision", "Shading_MapSelect",
                                             "Shading_Control"};
        // The MapBuffer node is published only with shading-map-buffer set; read and write still
        // serve the memory range without it.
        if (p.shadingMapBuffer)
            features.push_back("Shading_MapBuffer");
        x.category("ShadingCorrection", features);
        x.integer("Shading_Revision", "Shading_RevisionReg", 0, 15);
        x.intReg("Shading_RevisionReg", reg::ShadingRevision, "RO");
        // With a buffer node, MapSelect selects it, since the buffer shows the chosen map.
        x.enumeration("Shading_MapSelect", "Shading_MapSelectReg",
                      {{"Map0", 0, ""}, {"Map1", 1, ""}, {"Map2", 2, ""}},
                      (p.shadingMapBuffer ? selected({"Shading_MapBuffer"}) : Extras{})
                          + kStreamable);
        x.intReg("Shading_MapSelectReg", reg::ShadingSelect, "RW");
        x.integer("Shading_Control", "Shading_ControlReg", 0, 1, 1, kStreamable);
        x.intReg("Shading_ControlReg", reg::ShadingControl, "RW");
        if (p.shadingMapBuffer)
            x.registerNode("Shading_MapBuffer", reg::ShadingMemory, shadingMemorySize(p));
    }
}

bool ToolFeatures::Tools::inShadingMap(const ToolProfile &p, uint64_t address)
{
    // The range is half-open: it starts at reg::ShadingMemory and runs for shadingMemorySize
    // bytes.
    return p.shadingRevision > 0 && address >= reg::ShadingMemory
        && address < reg::ShadingMemory + shadingMemorySize(p);
}

RegStatus ToolFeatures::Tools::readShadingMap(ToolFeatures &t, uint64_t address, uint8_t *out,
                                              size_t size)
{
    const ToolProfile &p = t.m_profile;
    State &s = *t.m_state;
    const uint64_t end = shadingMemorySize(p);
    const uint64_t offset = address - reg::ShadingMemory;
    // inShadingMap has placed offset inside the memory, so end - offset cannot wrap. For example,
    // with 0x100 bytes of memory, a 0x20-byte read at offset 0xF0 is refused because only 0x10
    // bytes remain.
    if (size > end - offset)
        return RegStatus::InvalidAddress;
    const std::vector<uint8_t> &mem = s.shading[s.shadingSelect];
    for (size_t i = 0; i < size; ++i)
        out[i] = offset + i < mem.size() ? mem[offset + i] : 0;
    return RegStatus::Ok;
}

RegStatus ToolFeatures::Tools::writeShadingMap(ToolFeatures &t, uint64_t address, const uint8_t *in,
                                               size_t size)
{
    const ToolProfile &p = t.m_profile;
    State &s = *t.m_state;
    const uint64_t offset = address - reg::ShadingMemory;
    // The same bound as reads: a write may not run past the end of the shading memory.
    if (size > shadingMemorySize(p) - offset)
        return RegStatus::InvalidAddress;
    std::vector<uint8_t> &mem = s.shading[s.shadingSelect];
    // The selected map grows on demand, and any gap before offset fills with zeros.
    if (mem.size() < offset + size)
        mem.resize(size_t(offset + size), 0);
    std::memcpy(mem.data() + offset, in, size);
    // A write is not saved here; saving happens on a Shading_Control write or on flush.
    ++s.shadingVersion;
    return RegStatus::Ok;
}

} // namespace simcam
