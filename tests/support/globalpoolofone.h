#pragma once
// Qt's global thread pool as a one-CPU machine has it, for tests of work that must never
// take its threads (Qt's painting and image conversions queue work there and wait for it).

#include <functional>

namespace TestSupport {

// The pool at one thread; its size is restored at the end, once its jobs have ended.
class GlobalPoolOfOne
{
public:
    GlobalPoolOfOne();
    ~GlobalPoolOfOne();
    GlobalPoolOfOne(const GlobalPoolOfOne &) = delete;
    GlobalPoolOfOne &operator=(const GlobalPoolOfOne &) = delete;

    // Queues a job that keeps the pool's thread busy until free() (at most a minute).
    void hold();
    // Ends that job; true once the pool's thread is free for other work.
    bool free();

    // Queues a job on the pool, as the GUI thread's painting does; true when it ran within
    // `msecs` and before `stop()` held.
    static bool queuedJobRuns(const std::function<bool()> &stop, int msecs);

private:
    bool m_held = false;
};

} // namespace TestSupport
