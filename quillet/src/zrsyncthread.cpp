/*
 * Runs a function on a POSIX thread. The object and the thread share a State through shared_ptr,
 * so the State lives until whichever of them ends last. The destructor detaches a thread that was
 * not joined.
 */
#include <Quillet.h>

#include <atomic>
#include <exception>

namespace ZrSync_ZRLOG {

// Shared by the object and its thread, so that the thread never touches the object,
// which may be gone (detached) before the function returns.
struct thread::State {
    std::atomic<bool> finished{false};
    void (*function)(void *) = nullptr;
    void *argument = nullptr;
};

thread::thread(void (*function)(void *), void *argument)
    : m_handle(), m_hasHandle(false), m_state(std::make_shared<State>())
{
    m_state->function = function;
    m_state->argument = argument;
    // This heap copy is the thread's reference; wrapper_function takes it over and deletes the
    // holder. If thread creation fails, it is deleted here and finished is set.
    auto *threadState = new std::shared_ptr<State>(m_state);
    if (pthread_create(&m_handle, nullptr, &thread::wrapper_function, threadState) == 0) {
        m_hasHandle = true;
    } else {
        delete threadState;
        m_state->finished.store(true);
    }
}

thread::~thread()
{
    if (m_hasHandle) {
        pthread_detach(m_handle);
        m_hasHandle = false;
    }
}

void thread::join()
{
    // When finished is already set, no join happens and the handle stays; the destructor then
    // detaches it.
    if (m_hasHandle && !m_state->finished.load()) {
        pthread_join(m_handle, nullptr);
        m_hasHandle = false;
    }
}

void *thread::wrapper_function(void *state)
{
    std::shared_ptr<State> own(std::move(*static_cast<std::shared_ptr<State> *>(state)));
    delete static_cast<std::shared_ptr<State> *>(state);
    try {
        if (own->function)
            own->function(own->argument);
    } catch (...) {
        std::terminate();
    }
    own->finished.store(true);
    return nullptr;
}

} // namespace ZrSync_ZRLOG
