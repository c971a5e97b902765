// The camera's user sets: UserSetSave stores the image settings and the tools'
// settings in the selected set, UserSetLoad brings them back. Set 0 ("Default")
// holds the settings the camera started with and cannot be overwritten. Sets live
// in the camera's state folder as "user-set-N.txt", so they survive power cycles.
//
// Runs from the register hooks, under the producer mutex.
#pragma once

#include "registers.h"
#include "toolfeatures.h"
#include <gentl.h>

#include <string>

namespace simcam {

class UserSets
{
public:
    // Takes the current settings as the Default set and binds the UserSet registers.
    UserSets(RegisterMap &regs, ToolFeatures &tools, std::string folder);

    gentl::GC_ERROR save(int64_t set);
    gentl::GC_ERROR load(int64_t set);

private:
    std::string snapshot() const;
    std::string path(int64_t set) const;

    RegisterMap &m_regs;
    ToolFeatures &m_tools;
    std::string m_folder;
    std::string m_default;
};

} // namespace simcam
