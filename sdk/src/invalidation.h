// Delivery of invalidation callbacks on one SDK thread. A registration that was
// deactivated gets no further call, and deactivation waits for a call in progress.
#pragma once

#include <Trelvik/Trelvik.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvik {

struct Registration {
    void *context = nullptr;
    ZR_FEATURE_INVALIDATE_CB2 callback = nullptr;
    std::string name;
    bool active = true; // guarded by the dispatcher's lock
};

namespace dispatcher {
void post(const std::vector<std::shared_ptr<Registration>> &registrations);
// After this returns the registration's callback is not running and never runs again
// (unless called from that very callback, which then simply finishes).
void deactivate(const std::shared_ptr<Registration> &registration);
} // namespace dispatcher

} // namespace trelvik
