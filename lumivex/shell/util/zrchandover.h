#pragma once
// Hand-overs between threads that Qt makes in its own code, which the thread sanitizer
// does not watch (the system's Qt is not built with it), told to the sanitizer. In the
// thread-sanitizer build, what a thread did before Release(token) happens before what
// another thread does after a later Acquire(token); in other builds both do nothing.
//
// A thread's end: each QThread of ours calls Release(this) as the last step of run(), and
// whoever learns through Qt that it ended (wait(), isRunning() false) acquires it before
// it touches, reuses or destroys what run() used.
//
// A queued call: the emitting thread releases what it wrote before the emit (the payload
// of a variant it sends) and the receiving slot acquires it before reading. Qt copies
// arguments of types that are not its own inside the emit: those copies cannot be told
// (scripts/tsan.supp names them).

#include <QDeadlineTimer>

class QThread;

namespace ZrCHandOver {

void Release(const void *token);
void Acquire(const void *token);

// QThread::wait, and once the thread has ended, Acquire(thread).
bool Join(QThread *thread, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

} // namespace ZrCHandOver
