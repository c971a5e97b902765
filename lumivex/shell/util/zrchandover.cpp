/*
 * Passes each token to the thread sanitizer's release or acquire hook in that build and ignores it
 * otherwise; Join tells a hand-over only once wait has succeeded.
 */
#include "zrchandover.h"

#include <QThread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ZrCHandOver {

void Release(const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(token));
#else
    Q_UNUSED(token);
#endif
}

void Acquire(const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(token));
#else
    Q_UNUSED(token);
#endif
}

bool Join(QThread *thread, QDeadlineTimer deadline)
{
    if (!thread->wait(deadline))
        return false;
    // Only after a successful wait: on a timeout the thread may still be running, so nothing is
    // handed over.
    Acquire(thread);
    return true;
}

} // namespace ZrCHandOver
