// The library's state between ZrLibInit and ZrLibClose: the producers found on the
// search path and the systems opened on them.
#pragma once

#include "module.h"

#include <memory>
#include <vector>

namespace trelvik {

// Producers of the current initialisation; empty when not initialised.
std::vector<std::shared_ptr<Producer>> producers();
bool initialised();

// Closes a module handle: forgets it and, when it was the last handle of its module,
// closes the module with its descendants.
void closeModuleHandle(const std::shared_ptr<ModuleHandle> &handle);

// Registers a handle for module, owned by owner (the module itself or its parent).
void *addModuleHandle(const std::shared_ptr<Module> &module);

} // namespace trelvik
