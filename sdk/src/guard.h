// The guards of the C functions, one per handle kind. A guard resolves the caller's
// handle, refuses one that is not live (ZR_ERR_INVALID_HANDLE), runs the function's body
// on what the handle stands for and logs every failure under the function's name
// ("<function> failed: <code>"); quiet is a code that is a normal answer (the end of a
// list, a feature probed by name) and goes unlogged. Callers pass __func__. No exception
// leaves a guard: see shielded().
#pragma once

#include "library.h"
#include "log.h"
#include "module.h"
#include "shield.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace trelvik {

// Logs code under function unless it is success or quiet.
inline ZR_RESULT done(const char *function, ZR_RESULT code, ZR_RESULT quiet = ZR_ERR_SUCCESS)
{
    return code == ZR_ERR_SUCCESS || code == quiet ? code : fail(function, code);
}

// A handle of a module of one of kinds: body(const std::shared_ptr<ModuleHandle>&).
template <class Body>
ZR_RESULT onModule(const char *function, void *handle, std::initializer_list<Kind> kinds,
                   Body &&body, ZR_RESULT quiet = ZR_ERR_SUCCESS)
{
    return shielded(function, [&] {
        auto h = moduleHandle(handle, kinds);
        if (!h)
            return fail(function, ZR_ERR_INVALID_HANDLE);
        return done(function, body(h), quiet);
    });
}

template <class Body>
ZR_RESULT onSystem(const char *function, void *handle, Body &&body)
{
    return onModule(function, handle, {Kind::System}, std::forward<Body>(body));
}

template <class Body>
ZR_RESULT onInterface(const char *function, void *handle, Body &&body)
{
    return onModule(function, handle, {Kind::Interface}, std::forward<Body>(body));
}

template <class Body>
ZR_RESULT onDevice(const char *function, void *handle, Body &&body)
{
    return onModule(function, handle, {Kind::Device}, std::forward<Body>(body));
}

// Closes a handle of a module of kind.
inline ZR_RESULT closeHandle(const char *function, void *handle, Kind kind)
{
    return onModule(function, handle, {kind}, [](const std::shared_ptr<ModuleHandle> &h) {
        closeModuleHandle(h);
        return ZR_ERR_SUCCESS;
    });
}

// The camera behind a device or remote device handle: the device module and its remote
// device, which holds the camera's features.
struct Camera {
    std::shared_ptr<Module> device;
    std::shared_ptr<Module> remote;
};

// A device or remote device handle whose camera is there: body(const Camera&).
template <class Body>
ZR_RESULT onCamera(const char *function, void *handle, Body &&body)
{
    return shielded(function, [&] {
        auto h = moduleHandle(handle, {Kind::Device, Kind::RemoteDevice});
        Camera camera;
        if (h && h->kind() == Kind::RemoteDevice) {
            camera.remote = h->module;
            camera.device = h->module->parent();
        } else if (h) {
            camera.device = h->module;
            camera.remote = static_cast<DeviceModule &>(*h->module).remote.lock();
        }
        if (!camera.device || !camera.remote || !camera.remote->alive()
            || !camera.remote->nodeMap())
            return fail(function, ZR_ERR_INVALID_HANDLE);
        return done(function, body(camera));
    });
}

} // namespace trelvik
