// The library's entry points: information, last error, initialisation and closing.
#include "gentl_call.h"

using namespace gentl;
using namespace simcam;

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCGetInfo(int32_t cmd, INFO_DATATYPE *type, void *buffer,
                                                    size_t *size)
{
    // This entry point takes the world mutex and builds its Call itself, so an injected fault
    // returns its code at once without passing through call().
    std::unique_lock<std::mutex> lock(world().mutex);
    Call call("GCGetInfo", lock);
    if (GC_ERROR injected = call.injected())
        return injected;
    return call(tlInfo(cmd, type, buffer, size));
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCGetLastError(GC_ERROR *code, char *text, size_t *size)
{
    // The last-error values are read without taking the world mutex.
    if (!code || !size)
        return GC_ERR_INVALID_PARAMETER;
    *code = t_lastError;
    return copyString(t_lastText, text, size);
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCInitLib()
{
    World &w = world();
    std::unique_lock<std::mutex> lock(w.mutex);
    Call call("GCInitLib", lock);
    if (GC_ERROR injected = call.injected())
        return injected;
    // A second initialisation without GCCloseLib in between reports GC_ERR_RESOURCE_IN_USE.
    if (w.initialised)
        return call(GC_ERR_RESOURCE_IN_USE);
    w.initialised = true;
    return GC_ERR_SUCCESS;
}

GC_API_EXPORT GC_ERROR GC_CALLTYPE gentl::GCCloseLib()
{
    ENTER("GCCloseLib");
    std::vector<std::shared_ptr<Stream>> stopped;
    std::vector<uintptr_t> systems;
    // The system handles are gathered first, so the loop over w.handles ends before any
    // closeSystem call runs.
    for (auto &h : w.handles)
        if (h.second->kind == Object::Kind::System)
            systems.push_back(h.first);
    for (uintptr_t h : systems)
        w.closeSystem(h, stopped);
    // Whatever handles remain after the systems are closed are dropped.
    w.handles.clear();
    w.initialised = false;
    finishStreams(lock, stopped);
    // The ticker is stopped last, after the stopped streams have been finished.
    w.stopTicker();
    return GC_ERR_SUCCESS;
}
