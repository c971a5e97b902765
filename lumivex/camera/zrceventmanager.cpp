#include "zrceventmanager.h"

#include "logtrace.h"
#include "zrchandover.h"

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <utility>

ZrCEventThread::ZrCEventThread(QObject *parent) : QThread(parent) {}

ZrCEventThread::~ZrCEventThread()
{
    if (isRunning()) {
        _exit = true;
        ZrEventFlush(_module, _event);
        ZrEventKill(_module, _event);
    }
    ZrCHandOver::Join(this);
}

bool ZrCEventThread::start(void *module, void *event, int eventType, QThread::Priority priority)
{
    if (isRunning())
        return false;
    ZrCHandOver::Acquire(this);
    _module = module;
    _event = event;
    _eventType = eventType;
    _exit = false;
    QThread::start(priority);
    return true;
}

int ZrCEventThread::beginTaking()
{
    const std::lock_guard<std::mutex> lock(_queueMutex);
    _signalled = false;
    return int(_queue.size());
}

bool ZrCEventThread::take(Payload &payload)
{
    const std::lock_guard<std::mutex> lock(_queueMutex);
    return _queue.take(payload);
}

void ZrCEventThread::run()
{
    logTrace(0x20, "%s Entry!", "run");
    Payload data;
    std::memset(&data, 0, sizeof data);
    void *buffer = nullptr;
    uint32_t size = 0;
    switch (_eventType) {
    case ZR_EVENT_REMOTE_DEVICE:
        buffer = &data;
        size = sizeof(ZR_EVENT_REMOTE_DEVICE_DATA);
        break;
    case ZR_EVENT_DS_ACQUISITION:
        buffer = &data;
        size = sizeof(ZR_EVENT_DS_ACQUISITION_DATA);
        break;
    case ZR_EVENT_DEVICE_CONNECTION:
        buffer = &data;
        size = sizeof(ZR_EVENT_DEVICE_CONNECTION_DATA);
        break;
    default:
        break;
    }
    int backoffMs = 0;
    while (!_exit) {
        const ZR_RESULT code = ZrEventWait(_module, _event, buffer, &size);
        if (code == ZR_ERR_ABORT)
            break;
        if (code == ZR_ERR_TIMEOUT) {
            backoffMs = 0;
            logTrace(0x8, "%s Failed! ZrEventWait type:%d timeout!", "run", _eventType);
            continue;
        }
        if (code == ZR_ERR_SUCCESS) {
            backoffMs = 0;
            // Queued, not sent one by one: a receiver slower than the camera finds the
            // newest events at its next turn, and nothing piles up in its event queue.
            bool signal = false;
            {
                const std::lock_guard<std::mutex> lock(_queueMutex);
                _queue.push(data);
                signal = !std::exchange(_signalled, true);
            }
            if (signal)
                emit eventsWaiting();
            continue;
        }
        logTrace(0x2, "%s Failed! ZrEventWait type:%d error:%d", "run", _eventType, int(code));
        // Repeated errors back off (capped) instead of spinning; the watch goes on.
        backoffMs = std::min(MaxBackoffMs, backoffMs ? backoffMs * 2 : 10);
        for (int waited = 0; waited < backoffMs && !_exit; waited += 10)
            QThread::msleep(10);
    }
    logTrace(0x20, "%s Exit!", "run");
    ZrCHandOver::Release(this);
}

ZrCEventManager::ZrCEventManager(void *module, int eventType, QObject *parent)
    : QObject(parent), _module(module), _eventType(eventType)
{}

ZrCEventManager::~ZrCEventManager() { Disable(); }

bool ZrCEventManager::Enable()
{
    if (_event)
        return false;
    const ZR_RESULT code = ZrEventRegister(_module, _eventType, &_event);
    if (code != ZR_ERR_SUCCESS) {
        _event = nullptr;
        logTrace(0x2, "%s Failed! ZrEventRegister type:%d error:%d", "Enable", _eventType,
                 int(code));
        return false;
    }
    _thread = new ZrCEventThread();
    // Connected before the thread starts: an event it receives at once is relayed too.
    // A signal the thread posted before Disable reaches this object afterwards: only
    // those of the watch still running are relayed.
    const quint64 watch = ++_watch;
    connect(
        _thread, &ZrCEventThread::eventsWaiting, this, [this, watch] { _relay(watch); },
        Qt::QueuedConnection);
    const bool started = _thread->start(_module, _event, _eventType, QThread::InheritPriority);
    if (!started)
        logTrace(0x2, "%s Failed! EventThread Start Failed! type:%d", "Enable", _eventType);
    return started;
}

void ZrCEventManager::_relay(quint64 watch)
{
    if (!_thread || watch != _watch)
        return;
    // Only the events that wait now: a thread that keeps queueing cannot hold the GUI
    // thread here. A receiver may disable the watch or delete this manager meanwhile.
    const QPointer<ZrCEventManager> self(this);
    ZrCEventThread::Payload data;
    for (int count = _thread->beginTaking(); count > 0 && _thread->take(data); --count) {
        QVariant info;
        switch (_eventType) {
        case ZR_EVENT_REMOTE_DEVICE:
            info = QVariant::fromValue(data.remote);
            break;
        case ZR_EVENT_DS_ACQUISITION:
            info = QVariant::fromValue(data.acquisition);
            break;
        case ZR_EVENT_DEVICE_CONNECTION:
            info = QVariant::fromValue(data.connection);
            break;
        default:
            break;
        }
        emit triggered(_eventType, info);
        if (!self || !_thread || watch != _watch)
            return;
    }
}

void ZrCEventManager::Disable()
{
    if (!_event)
        return;
    if (_thread) {
        disconnect(_thread, nullptr, this, nullptr);
        delete _thread;
        _thread = nullptr;
    }
    ZrEventUnRegister(_module, _eventType);
    _event = nullptr;
}
