/*
 * One detached worker thread, started by the first non-empty post, takes registrations from a
 * shared queue and runs each one's callback with the lock released, as long as the registration is
 * still active. post queues only registrations not already waiting, then wakes the worker.
 * deactivate clears active under the same lock, then waits on idle until the worker's current call
 * is not that registration.
 */
#include "invalidation.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace trelvik::dispatcher {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::shared_ptr<Registration>> queue;
    std::shared_ptr<Registration> current;
    std::thread::id worker;
    bool started = false;
};

State &state()
{
    // Never deleted, so the detached worker never sees it destroyed.
    static State *instance = new State; // the thread lives to the end of the process
    return *instance;
}

void run()
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return !s.queue.empty(); });
        std::shared_ptr<Registration> next = std::move(s.queue.front());
        s.queue.pop_front();
        if (!next->active)
            continue;
        // current is set before unlocking, so a deactivate that arrives during the callback waits
        // for it.
        s.current = next;
        lock.unlock();
        next->callback(next->context, next->name.c_str());
        lock.lock();
        s.current.reset();
        s.idle.notify_all();
    }
}

} // namespace

void post(const std::vector<std::shared_ptr<Registration>> &registrations)
{
    if (registrations.empty())
        return;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.started) {
        std::thread worker(run);
        s.worker = worker.get_id();
        worker.detach();
        s.started = true;
    }
    for (const auto &registration : registrations) {
        // A change already waiting for the same registration is reported once.
        bool queued = false;
        for (const auto &waiting : s.queue)
            queued |= waiting == registration;
        if (!queued)
            s.queue.push_back(registration);
    }
    s.wake.notify_one();
}

void deactivate(const std::shared_ptr<Registration> &registration)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    registration->active = false;
    // From inside the callback the wait could never end, since current clears only after the
    // callback returns.
    if (std::this_thread::get_id() == s.worker)
        return;
    s.idle.wait(lock, [&] { return s.current != registration; });
}

} // namespace trelvik::dispatcher
