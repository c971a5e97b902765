#pragma once
// The writer thread of the logger and its thread base.

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

// A POSIX thread that runs Run() until it returns. Stopping is cooperative:
// Terminate() raises the stop flag and wakes the condition variable, Run() sees
// the flag and returns, Wait() joins. Nothing is ever cancelled.
class DSThreadBase
{
public:
    DSThreadBase();
    virtual ~DSThreadBase();
    DSThreadBase(const DSThreadBase &) = delete;
    DSThreadBase &operator=(const DSThreadBase &) = delete;

    virtual bool Start();
    bool IsRunning();
    // Joins the thread (the timeout is not used); true when a thread was joined.
    bool Wait(unsigned long timeout);
    // Asks the thread to stop (the timeout is not used); true.
    bool Terminate(unsigned long timeout);

protected:
    virtual void Run() = 0;

    // Guards the stop flag and the derived class's queue; m_wakeup is its
    // condition variable.
    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    bool m_stopRequested = false; // under m_mutex

private:
    static void *Win32ThreadFunction(void *object);

    pthread_t m_thread{};
    bool m_hasThread = false;
    bool m_running = false;
};

// Writes queued lines in order to the system log and to a file. Producers queue
// finished lines under the base mutex; one thread takes them one at a time and
// writes each while it holds the output mutex, so a producer never waits for a
// write. A line goes to the outputs that are on when it is queued: a switch first
// writes the lines queued before it to the outputs they were queued for, then
// changes them; once EnableFileLogging has returned, the writer no longer uses the
// previous file. Lock order: the output mutex, then the base mutex. The outputs
// are changed under both, so either one is enough to read them.
class ZrLogThread : public DSThreadBase
{
public:
    // Lines kept at most; beyond it the oldest are dropped and counted. The count
    // is written after the last queued line, when the writer has caught up.
    static constexpr size_t MaxQueuedLines = 100000;

    ZrLogThread();
    ~ZrLogThread() override;

    bool Start() override;
    // Writes every queued line to the outputs that are on (or discards them when
    // none is), then ends the thread and joins it.
    void Stop();
    // Writes the lines queued so far to the outputs that are on, then makes the
    // file that `reopen` returns the file output (null: off). The writer writes
    // nothing while `reopen` runs, so it may close the previous file before it
    // opens the next one, which may be the same. The writer itself never opens or
    // closes a file.
    void EnableFileLogging(const std::function<FILE *()> &reopen);
    void EnableWindbg(bool on);
    // Queues a copy of the line, written to the system log at that priority; with
    // wake, and an output on, the writer drains the queue. Lines queued while no
    // output is on wait for the next such call.
    void AddEntry(std::string line, int priority, bool wake);
    void FlushQueue();
    // Writes every line queued before the call to the outputs that are on, on the
    // caller's thread, as a switch of the outputs does.
    void Drain();

protected:
    void Run() override;

private:
    struct Entry {
        std::string line;
        int priority;
    };

    bool _outputOn() const { return m_syslog || m_file; }
    // Writes up to `most` queued lines to the outputs that are on; the caller holds
    // m_outputMutex. Stops early when the queue is empty or no output is on.
    void _writeQueued(size_t most);
    // Before a switch: the lines queued so far, not those queued meanwhile.
    void _writeEarlierLines();
    void _writeLine(const std::string &line, int priority);
    void _writeDroppedCount(uint64_t dropped);

    // Under m_mutex (the base's).
    bool m_wake = false;
    std::deque<Entry> m_queue;
    uint64_t m_dropped = 0; // since the writer last caught up

    // Changed under m_outputMutex and m_mutex.
    std::mutex m_outputMutex;
    bool m_syslog = true;
    FILE *m_file = nullptr;
};
