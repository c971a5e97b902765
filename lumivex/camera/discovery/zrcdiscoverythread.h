#pragma once
// The discovery worker of one camera manager: while it runs it lists the manager's
// interfaces and their cameras, reports them in one list and pauses; passes asked of it
// run at once, also when it does not cycle.

#include "zrccameramanager.h"

#include <QThread>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class ZrCDiscoveryThread : public QThread
{
    Q_OBJECT

public:
    // Works on the manager's discovery source, which it shares: the thread may outlive
    // the manager (DeleteWhenFinished). `pause` lies between two cycles.
    explicit ZrCDiscoveryThread(ZrCCameraManager *manager, QObject *parent = nullptr,
                                std::chrono::milliseconds pause = std::chrono::milliseconds(700));
    // Stops the thread, waiting for its cycle to end.
    ~ZrCDiscoveryThread() override;

    // Cycles from now on. While the thread runs it only withdraws an exit request that a
    // timed-out Stop left (the timeout stays as it was); a thread that is ending is
    // waited for and started anew.
    void Start(unsigned long timeoutMs, QThread::Priority priority);
    // Runs this pass next, at once: wakes a pausing thread, or starts one that runs the
    // pass and ends (unless Start makes it cycle meanwhile).
    void RequestPass(const ZrCDiscoveryPass &pass);
    // Asks the thread to end and waits up to `waitMs` (ULONG_MAX: no limit) for it.
    // A thread is never killed: one that outlives a finite wait ends after the producer
    // call it is in, and what that call found is not reported. True when the thread no
    // longer runs.
    bool Stop(unsigned long waitMs = ULONG_MAX);
    // Asks the thread to end at once (a pause ends) or after its producer call, without
    // waiting: several threads asked first and stopped afterwards end together.
    void RequestExit();
    // For a thread that outlived its last Stop: the object deletes itself once the thread
    // has ended (on its own thread's event loop).
    void DeleteWhenFinished();

signals:
    void cameraDiscovered(ZrCCameraInfoList discoveredCameraInfoList);
    void interfacesDiscovered(ZrCInterfaceInfoList interfaces);

protected:
    void run() override;

private:
    // Waits out the pause between cycles unless an exit or a pass comes; the pass to run
    // next, none when the thread is to end. `lock` holds _mutex.
    std::optional<ZrCDiscoveryPass> _nextPass(std::unique_lock<std::mutex> &lock, bool pause);
    // Starts the thread when it does not run; _mutex not held.
    void _startIdle(QThread::Priority priority);

    const std::shared_ptr<ZrCDiscoverySource> _source;
    const std::chrono::milliseconds _pause;
    std::mutex _mutex;                // guards the fields below
    std::condition_variable _wake;    // an exit or a pass was asked
    bool _exitRequested = false;
    bool _leaving = false; // the thread has seen the exit request and ends
    bool _cycling = false; // Start was called: cycles follow one another
    std::optional<ZrCDiscoveryPass> _pass; // asked and not yet begun
    unsigned long _timeoutMs = 0;
};
