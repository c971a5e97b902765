/*
 * Runs one manager's discovery loop on its own thread, with every flag and the pending pass
 * guarded by _mutex. Start makes the loop cycle, and RequestPass leaves a one-off pass. run asks
 * _nextPass for each pass, calls the shared source's Discover without holding the lock, and
 * reports under the lock unless an exit was asked meanwhile. _leaving marks a thread that has
 * decided to end, so Start and RequestPass then wait for it and start a new one through
 * _startIdle.
 */
#include "discovery/zrcdiscoverythread.h"

#include "logtrace.h"
#include "zrchandover.h"

#include <QDeadlineTimer>

#include <utility>

ZrCDiscoveryThread::ZrCDiscoveryThread(ZrCCameraManager *manager, QObject *parent,
                                       std::chrono::milliseconds pause)
    : QThread(parent), _source(manager->discoverySource()), _pause(pause)
{}

ZrCDiscoveryThread::~ZrCDiscoveryThread() { Stop(ULONG_MAX); }

void ZrCDiscoveryThread::Start(unsigned long timeoutMs, QThread::Priority priority)
{
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (isRunning() && !_leaving) {
            // Still at work: an exit asked by a stop that timed out is withdrawn.
            _exitRequested = false;
            if (!std::exchange(_cycling, true))
                _timeoutMs = timeoutMs;
            return;
        }
        _timeoutMs = timeoutMs;
        _cycling = true;
    }
    _startIdle(priority);
}

void ZrCDiscoveryThread::RequestPass(const ZrCDiscoveryPass &pass)
{
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _pass = pass;
        if (isRunning() && !_leaving) {
            // A thread asked to end runs this pass and then ends.
            if (std::exchange(_exitRequested, false))
                _cycling = false;
            _wake.notify_all();
            return;
        }
        _cycling = false;
    }
    _startIdle(QThread::InheritPriority);
}

void ZrCDiscoveryThread::_startIdle(QThread::Priority priority)
{
    // A thread that has seen its exit request ends at once; then a new one starts.
    ZrCHandOver::Join(this);
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _exitRequested = false;
        _leaving = false;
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
    std::unique_lock<std::mutex> lock(_mutex);
    _exitRequested = true;
    _wake.notify_all();
}

void ZrCDiscoveryThread::DeleteWhenFinished()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // finished may have been emitted before the connect, so a thread that has already ended is
    // deleted here.
    if (isFinished())
        deleteLater();
}

std::optional<ZrCDiscoveryPass> ZrCDiscoveryThread::_nextPass(std::unique_lock<std::mutex> &lock,
                                                             bool pause)
{
    // Only a cycling thread pauses, and only after its first pass; an exit or a new pass cuts the
    // wait short.
    if (pause && _cycling)
        _wake.wait_for(lock, _pause, [this] { return _exitRequested || _pass.has_value(); });
    // Precedence is an exit, then an asked pass, then a cycle built from _timeoutMs; when none
    // applies, the thread ends.
    if (_exitRequested)
        return std::nullopt;
    if (_pass)
        return std::exchange(_pass, std::nullopt);
    if (_cycling)
        return ZrCDiscoveryPass{_timeoutMs, _timeoutMs, true};
    return std::nullopt;
}

void ZrCDiscoveryThread::run()
{
    logTrace(0x20, "%s Entry!", "run");
    // pause is false only for the first pass, so a thread starts work at once.
    for (bool pause = false;; pause = true) {
        ZrCDiscoveryPass pass;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            const std::optional<ZrCDiscoveryPass> next = _nextPass(lock, pause);
            if (!next) {
                _leaving = true;
                break;
            }
            pass = *next;
        }
        ZrCInterfaceInfoList interfaces;
        ZrCCameraInfoList cameras;
        // Runs outside the lock, so Stop, Start and RequestPass can proceed while the producer
        // call lasts.
        _source->Discover(pass, interfaces, cameras);
        // Reported under the lock: once a stop has asked the thread to end, what it found
        // goes nowhere.
        std::unique_lock<std::mutex> lock(_mutex);
        if (_exitRequested) {
            _leaving = true;
            break;
        }
        if (pass.listCameras)
            emit cameraDiscovered(cameras);
        else
            emit interfacesDiscovered(interfaces);
    }
    logTrace(0x20, "%s Exit!", "run");
    ZrCHandOver::Release(this);
}
