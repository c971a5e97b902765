/*
 * Saves and restores the camera's user sets as text: one "register NAME VALUE" line for each image
 * register, followed by whatever lines the tools' settings produce. The constructor takes the
 * starting settings as the in-memory Default set, then hooks the UserSet registers. Writes of 1 to
 * the save or load register call save() or load() for the set held by the selector register.
 * save() writes a file per set. load() reads that file, or the Default text for set 0 or a set
 * never saved, and checks it before anything changes.
 */
#include "usersets.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace gentl;

namespace simcam {

namespace {

constexpr int64_t kSets = 3;

// Image settings a set holds (raw register values in the map's byte order).
const char *const kImageRegisters[] = {
    "ExposureTimeReg",    "GainReg",    "AcquisitionFrameRateReg",
    "AcquisitionModeReg", "WidthReg",   "HeightReg",
    "OffsetXReg",         "OffsetYReg", "PixelFormatReg"};
// Of these, the ones the transport layer locks while it streams.
bool lockedWhileStreaming(const std::string &name)
{
    return name == "WidthReg" || name == "HeightReg" || name == "OffsetXReg" || name == "OffsetYReg"
        || name == "PixelFormatReg" || name == "AcquisitionModeReg";
}

} // namespace

UserSets::UserSets(RegisterMap &regs, ToolFeatures &tools, std::string folder)
    : m_regs(regs), m_tools(tools), m_folder(std::move(folder))
{
    // Taken before the hooks are bound, so set 0 is the settings as they stood when the camera was
    // built.
    m_default = snapshot();
    regs.onWrite("UserSetSaveReg", [this](Register &reg) -> GC_ERROR {
        // Only a write of 1 runs the command; the register is set back to 0 before the set is
        // saved or loaded.
        if (m_regs.decode(reg) != 1)
            return GC_ERR_INVALID_VALUE;
        m_regs.encode(reg, 0);
        return save(m_regs.integer("UserSetSelectorReg"));
    });
    regs.onWrite("UserSetLoadReg", [this](Register &reg) -> GC_ERROR {
        if (m_regs.decode(reg) != 1)
            return GC_ERR_INVALID_VALUE;
        m_regs.encode(reg, 0);
        return load(m_regs.integer("UserSetSelectorReg"));
    });
    regs.onWrite("UserSetSelectorReg", [this](Register &reg) -> GC_ERROR {
        const int64_t set = m_regs.decode(reg);
        // The selector is limited to sets 0, 1 and 2.
        return set >= 0 && set < kSets ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
    });
}

std::string UserSets::snapshot() const
{
    std::string text;
    for (const char *name : kImageRegisters)
        text += std::string("register ") + name + ' ' + std::to_string(m_regs.integer(name)) + '\n';
    return text + m_tools.saveSettings();
}

std::string UserSets::path(int64_t set) const
{
    // With no folder the path is empty. save() refuses in that case, and load() cannot open the
    // path, so it falls back to Default.
    return m_folder.empty() ? std::string()
                            : m_folder + "/user-set-" + std::to_string(set) + ".txt";
}

GC_ERROR UserSets::save(int64_t set)
{
    if (set == 0)
        return GC_ERR_ACCESS_DENIED; // the factory settings stay
    if (set < 0 || set >= kSets || m_folder.empty())
        return GC_ERR_INVALID_PARAMETER;
    // The snapshot goes to a temporary file first and is then renamed over the set's file, so a
    // failed write leaves the previous set whole.
    const std::string target = path(set), tmp = target + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!(out << snapshot()) || !out.flush())
            return GC_ERR_IO;
    }
    return std::rename(tmp.c_str(), target.c_str()) == 0 ? GC_ERR_SUCCESS : GC_ERR_IO;
}

GC_ERROR UserSets::load(int64_t set)
{
    if (set < 0 || set >= kSets)
        return GC_ERR_INVALID_PARAMETER;
    std::string text = m_default; // a set never saved holds the factory settings
    if (set != 0) {
        std::ifstream in(path(set));
        if (in) {
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
        }
    }
    // Registers first into a list, so that a damaged set changes nothing.
    std::istringstream in(text);
    std::string line, tools;
    std::vector<std::pair<std::string, int64_t>> values;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key, name;
        int64_t value = 0;
        if (!(f >> key))
            continue;
        // Any line that does not start with "register" belongs to the tools and is passed on in
        // its original order.
        if (key != "register") {
            tools += line + '\n';
            continue;
        }
        // A malformed line or an unknown register rejects the whole set before any register is
        // changed.
        if (!(f >> name >> value) || !m_regs.find(name))
            return GC_ERR_INVALID_VALUE;
        values.emplace_back(name, value);
    }
    if (!m_tools.loadSettings(tools))
        return GC_ERR_INVALID_VALUE;
    // While streaming, locked registers are skipped without a message and the rest still apply;
    // load still returns success.
    const bool streaming = m_regs.integer("TLParamsLockedReg") != 0;
    for (const auto &[name, value] : values) {
        if (!(streaming && lockedWhileStreaming(name)))
            m_regs.setInteger(name, value);
    }
    return GC_ERR_SUCCESS;
}

} // namespace simcam
