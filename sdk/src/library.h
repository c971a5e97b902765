// The library's state between ZrLibInit and ZrLibClose: the producers found on the
// search path and the systems opened on them.
#pragma once

#include "module.h"

#include <functional>
#include <memory>
#include <vector>

namespace trelvik {

// Producers of the current initialisation; empty when not initialised.
std::vector<std::shared_ptr<Producer>> producers();
bool initialised();

// Closes a module handle: forgets it and, when it was the last handle of its module,
// closes the module with its descendants.
void closeModuleHandle(const std::shared_ptr<ModuleHandle> &handle);

// Registers a handle for module, owned by the module; null once the module is closed.
void *addModuleHandle(const std::shared_ptr<Module> &module);

// Runs the open of a module below a system within the library's session: it fails with
// ZR_ERR_NOT_INITIALIZED once ZrLibClose has begun, and ZrLibClose lets opens already
// running finish first, so every handle they give closes with the library.
ZR_RESULT openInSession(const std::function<ZR_RESULT()> &open);

} // namespace trelvik
