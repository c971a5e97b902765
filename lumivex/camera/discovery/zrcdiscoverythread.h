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

    // Does nothing while the thread runs (the timeout stays as it was).
    void Start(unsigned long timeoutMs, QThread::Priority priority);
    // Asks the thread to end and waits up to `waitMs` (ULONG_MAX: no limit) for it.
    // A thread is never killed: one that outlives a finite wait ends at its next
    // exit check. True when the thread no longer runs.
    bool Stop(unsigned long waitMs = ULONG_MAX);

signals:
    void cameraDiscovered(ZrCCameraInfoList discoveredCameraInfoList);

protected:
    void run() override;

private:
    ZrCCameraManager *_manager;
    QMutex _mutex; // guards the two fields below
    bool _exitRequested = false;
    unsigned long _timeoutMs = 0;
};
