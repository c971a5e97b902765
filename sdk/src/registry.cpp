#include "registry.h"

namespace trelvik {

void *Registry::add(std::shared_ptr<Object> object)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The kind sits in the low bits so that a handle of one kind can never equal
    // another kind's; the counter above it only grows.
    const uintptr_t value = (m_next++ << 4) | static_cast<uintptr_t>(object->kind());
    object->m_handle = reinterpret_cast<void *>(value);
    m_objects.emplace(value, std::move(object));
    return reinterpret_cast<void *>(value);
}

std::shared_ptr<Object> Registry::find(void *handle) const
{
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == m_objects.end() ? nullptr : it->second;
}

void Registry::remove(void *handle)
{
    std::shared_ptr<Object> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == m_objects.end())
            return;
        released = std::move(it->second);
        m_objects.erase(it);
    }
    // released goes out of scope here, outside the lock: destructors may call producers.
}

void Registry::remove(const std::vector<void *> &handles)
{
    std::vector<std::shared_ptr<Object>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (void *handle : handles) {
            auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
            if (it == m_objects.end())
                continue;
            released.push_back(std::move(it->second));
            m_objects.erase(it);
        }
    }
}

std::vector<std::shared_ptr<Object>> Registry::takeAll()
{
    std::vector<std::shared_ptr<Object>> all;
    std::lock_guard<std::mutex> lock(m_mutex);
    all.reserve(m_objects.size());
    for (auto &entry : m_objects)
        all.push_back(std::move(entry.second));
    m_objects.clear();
    return all;
}

Registry &registry()
{
    static Registry *instance = new Registry; // lives to the end of the process
    return *instance;
}

} // namespace trelvik
