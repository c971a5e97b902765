// Invalidation callbacks of a node map: registrations per module handle and feature, and
// the features a write changes, found through the dependency graph.

#include "nodemap_engine.h"

#include <algorithm>
#include <deque>
#include <set>

namespace trelvik {

// Registrations are keyed by module handle and feature name, with at most one per context.
// Registering the same context and callback again changes nothing. A different callback for the
// same context replaces the old registration, and the old one is deactivated after m_callbackMutex
// is released.
void NodeMap::registerCallback(void *moduleHandle, const std::string &name, void *context,
                               ZR_FEATURE_INVALIDATE_CB2 callback)
{
    std::shared_ptr<Registration> replaced;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        auto &list = m_callbacks[{moduleHandle, name}];
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const auto &r) { return r->context == context; });
        if (same != list.end() && (*same)->callback == callback)
            return;
        auto fresh = std::make_shared<Registration>(Registration{context, callback, name});
        if (same != list.end()) {
            replaced = *same;
            *same = fresh;
        } else {
            list.push_back(fresh);
        }
    }
    if (replaced)
        dispatcher::deactivate(replaced); // outside the lock: a running callback may register
}

// A null context removes the most recently added registration. Otherwise the last one with a
// matching context is removed. std::next(r).base() turns the reverse iterator into the forward
// iterator of the same element. A key whose list becomes empty is erased.
ZR_RESULT NodeMap::unregisterCallback(void *moduleHandle, const std::string &name,
                                      const void *const *context)
{
    std::shared_ptr<Registration> removed;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        auto it = m_callbacks.find({moduleHandle, name});
        if (it == m_callbacks.end() || it->second.empty())
            return ZR_ERR_NO_DATA;
        auto &list = it->second;
        auto pos = list.end();
        for (auto r = list.rbegin(); r != list.rend(); ++r) {
            if (!context || (*r)->context == *context) {
                pos = std::next(r).base();
                break;
            }
        }
        if (pos == list.end())
            return ZR_ERR_NO_DATA;
        removed = *pos;
        list.erase(pos);
        if (list.empty())
            m_callbacks.erase(it);
    }
    dispatcher::deactivate(removed);
    return ZR_ERR_SUCCESS;
}

// A null handle matches every key. The registrations are collected under the lock and deactivated
// outside it.
void NodeMap::dropCallbacks(void *moduleHandle)
{
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        for (auto it = m_callbacks.begin(); it != m_callbacks.end();) {
            if (!moduleHandle || it->first.first == moduleHandle) {
                removed.insert(removed.end(), it->second.begin(), it->second.end());
                it = m_callbacks.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &registration : removed)
        dispatcher::deactivate(registration);
}

void NodeMap::notifyWrite(const std::string &name) { invalidate(name); }

// There are two phases under m_mutex. First comes the closure over writesThrough, then a
// breadth-first walk over dependents that starts from everything found so far. affected guards
// both phases against cycles. For example, if A writes through to B and C depends on B, then
// writing A affects A, B and C.
void NodeMap::invalidate(const std::string &name)
{
    // A write changes the node and what it writes through (its value nodes), and with
    // them everything that reaches one of those through any reference, transitively.
    std::set<std::string> affected{name};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listing = {}; // an entry's gate may have changed
        std::deque<std::string> pending{name};
        // This is an index loop rather than iterators because push_back on a deque invalidates
        // iterators while the loop runs.
        for (size_t i = 0; i < pending.size(); ++i) {
            auto it = m_graph->writesThrough.find(pending[i]);
            if (it != m_graph->writesThrough.end())
                for (const auto &target : it->second)
                    if (affected.insert(target).second)
                        pending.push_back(target);
        }
        // pending still holds the written name and every writesThrough target, so the dependents
        // walk starts from all of them.
        while (!pending.empty()) {
            const std::string current = pending.front();
            pending.pop_front();
            auto it = m_graph->dependents.find(current);
            if (it == m_graph->dependents.end())
                continue;
            for (const auto &next : it->second)
                if (affected.insert(next).second)
                    pending.push_back(next);
        }
    }
    std::vector<std::shared_ptr<Registration>> due;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        for (const auto &entry : m_callbacks)
            if (affected.count(entry.first.second))
                due.insert(due.end(), entry.second.begin(), entry.second.end());
    }
    // Callbacks are posted after both locks are released; a registration copied into due stays
    // alive through its shared_ptr even if it is removed meanwhile.
    dispatcher::post(due);
}

} // namespace trelvik
