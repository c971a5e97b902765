#include "discovery/zrcdiscoverythread.h"

#include "logtrace.h"
#include "zrccameramanager.h"
#include "zrchandover.h"

#include <QMutexLocker>

ZrCDiscoveryThread::ZrCDiscoveryThread(ZrCCameraManager *manager, QObject *parent)
    : QThread(parent), _manager(manager)
{}

ZrCDiscoveryThread::~ZrCDiscoveryThread() { Stop(ULONG_MAX); }

void ZrCDiscoveryThread::Start(unsigned long timeoutMs, QThread::Priority priority)
{
    {
        QMutexLocker lock(&_mutex);
        if (isRunning() && !_leaving) {
            // Still cycling: an exit asked by a stop that timed out is withdrawn.
            _exitRequested = false;
            return;
        }
    }
    // A thread that has seen its exit request ends at once; then a new one starts.
    ZrCHandOver::Join(this);
    {
        QMutexLocker lock(&_mutex);
        _exitRequested = false;
        _leaving = false;
        _timeoutMs = timeoutMs;
    }
    start(priority);
}

bool ZrCDiscoveryThread::Stop(unsigned long waitMs)
{
    if (!isRunning()) {
        ZrCHandOver::Acquire(this);
        return true;
    }
    RequestExit();
    const QDeadlineTimer deadline = waitMs == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                        : QDeadlineTimer(qint64(waitMs));
    if (!ZrCHandOver::Join(this, deadline)) {
        logTrace(0x2, "%s Failed! Discovery thread still running", "Stop");
        return false;
    }
    return true;
}

void ZrCDiscoveryThread::RequestExit()
{
    QMutexLocker lock(&_mutex);
    _exitRequested = true;
}

void ZrCDiscoveryThread::run()
{
    logTrace(0x20, "%s Entry!", "run");
    for (;;) {
        unsigned long timeoutMs;
        {
            QMutexLocker lock(&_mutex);
            if (_exitRequested) {
                _leaving = true;
                break;
            }
            timeoutMs = _timeoutMs;
        }
        ZrCInterfaceInfoList interfaces;
        _manager->DiscoverInterfaces(interfaces, timeoutMs);
        ZrCCameraInfoList cameras;
        for (const ZR_INTERFACE_INFO &interfaceInfo : interfaces)
            _manager->DiscoverCameras(interfaceInfo, cameras, timeoutMs);
        emit cameraDiscovered(cameras);
        QThread::msleep(700);
    }
    logTrace(0x20, "%s Exit!", "run");
    ZrCHandOver::Release(this);
}
