#pragma once
// The discovery worker of one camera manager: while it runs it lists the manager's
// interfaces and their cameras, reports them in one list and pauses.

#include "zrccamerainfo.h"

#include <QMutex>
#include <QThread>

#include <climits>

class ZrCCameraManager;

class ZrCDiscoveryThread : public QThread
{
    Q_OBJECT

public:
    // `manager` is not owned: the manager owns the thread.
    explicit ZrCDiscoveryThread(ZrCCameraManager *manager, QObject *parent = nullptr);
    // Stops the thread, waiting for its cycle to end.
    ~ZrCDiscoveryThread() override;

    // While the thread runs it only withdraws an exit request that a timed-out Stop
    // left (the timeout stays as it was); a thread that is ending is waited for and
    // started anew.
    void Start(unsigned long timeoutMs, QThread::Priority priority);
    // Asks the thread to end and waits up to `waitMs` (ULONG_MAX: no limit) for it.
    // A thread is never killed: one that outlives a finite wait ends at its next
    // exit check. True when the thread no longer runs.
    bool Stop(unsigned long waitMs = ULONG_MAX);
    // Asks the thread to end at its next exit check, without waiting: several threads
    // asked first and stopped afterwards end together.
    void RequestExit();

signals:
    void cameraDiscovered(ZrCCameraInfoList discoveredCameraInfoList);

protected:
    void run() override;

private:
    ZrCCameraManager *_manager;
    QMutex _mutex; // guards the three fields below
    bool _exitRequested = false;
    bool _leaving = false; // the thread has seen the exit request and ends
    unsigned long _timeoutMs = 0;
};
