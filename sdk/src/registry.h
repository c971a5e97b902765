// Handles given to callers. Every handle maps to a live object in one process-wide
// registry; a handle that is not there (closed, stale after ZrLibClose, foreign) is
// refused. Handle values come from a counter that never goes back, so no handle is ever
// reused.
#pragma once

#include <Trelvik/Trelvik.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace trelvik {

enum class Kind : uint8_t {
    System = 1,
    Interface,
    Device,
    RemoteDevice,
    Stream,
    Buffer,
    Feature,
    Event,
};

class Object
{
public:
    virtual ~Object() = default;
    virtual Kind kind() const = 0;
    void *handle() const { return m_handle; }

private:
    friend class Registry;
    void *m_handle = nullptr;
};

class Registry
{
public:
    // Gives the object a new handle and returns it.
    void *add(std::shared_ptr<Object> object);
    std::shared_ptr<Object> find(void *handle) const;
    // The object when the handle is live and of type T, else null.
    template <class T>
    std::shared_ptr<T> get(void *handle) const
    {
        return std::dynamic_pointer_cast<T>(find(handle));
    }
    // Forgets handles; the objects live on while callers in flight still hold them.
    void remove(void *handle);
    void remove(const std::vector<void *> &handles);
    // Forgets every handle (ZrLibClose). Returns the objects so that the caller decides
    // where they are released.
    std::vector<std::shared_ptr<Object>> takeAll();

private:
    mutable std::mutex m_mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> m_objects;
    uint64_t m_next = 1;
};

Registry &registry();

} // namespace trelvik
