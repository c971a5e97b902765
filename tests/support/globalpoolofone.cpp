/*
 * Keeps Qt's global thread pool at one thread while the object lives, and can keep that thread
 * busy with a job that blocks on a file-level semaphore. Jobs capture nothing and signal only
 * through the two semaphores. The constructor and the destructor both wait for the pool to drain
 * before changing its size. The destructor first ends a held job, then restores the ideal thread
 * count.
 */
#include "globalpoolofone.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

namespace TestSupport {

namespace {

// What the pool's jobs see: globals only, nothing handed over with a job.
QSemaphore g_holdEnd;
QSemaphore g_queuedJobRan;

} // namespace

GlobalPoolOfOne::GlobalPoolOfOne()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->waitForDone(60000);
    pool->setMaxThreadCount(1);
}

GlobalPoolOfOne::~GlobalPoolOfOne()
{
    free();
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->waitForDone(60000);
    pool->setMaxThreadCount(QThread::idealThreadCount());
}

void GlobalPoolOfOne::hold()
{
    if (m_held)
        return;
    m_held = true;
    // Leftover permits are drained first, so the job blocks until free() releases one.
    g_holdEnd.acquire(g_holdEnd.available());
    QThreadPool::globalInstance()->start([] { g_holdEnd.tryAcquire(1, 60000); });
}

bool GlobalPoolOfOne::free()
{
    if (!m_held)
        return true;
    m_held = false;
    g_holdEnd.release();
    return QTest::qWaitFor(
        [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000);
}

bool GlobalPoolOfOne::queuedJobRuns(const std::function<bool()> &stop, int msecs)
{
    g_queuedJobRan.acquire(g_queuedJobRan.available());
    QThreadPool::globalInstance()->start([] { g_queuedJobRan.release(); });
    const bool ranOrStopped =
        QTest::qWaitFor([&stop] { return g_queuedJobRan.available() > 0 || stop(); }, msecs);
    // A job that ran is still counted as false when stop() holds by the time the wait ends.
    return ranOrStopped && g_queuedJobRan.available() > 0 && !stop();
}

} // namespace TestSupport
