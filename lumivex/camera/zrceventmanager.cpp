#include "zrceventmanager.h"

#include "logtrace.h"
#include "zrchandover.h"

#include <algorithm>
#include <cstring>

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

void ZrCEventThread::run()
{
    logTrace(0x20, "%s Entry!", "run");
    union {
        ZR_EVENT_REMOTE_DEVICE_DATA remote;
        ZR_EVENT_DS_ACQUISITION_DATA acquisition;
        ZR_EVENT_DEVICE_CONNECTION_DATA connection;
    } data;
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
            // Qt hands the variant to the manager's thread behind locks the thread sanitizer
            // does not see: told to it here and in the relay. The payload is larger than a
            // variant holds in itself, so every copy of the variant shares it at one address.
            ZrCHandOver::Release(info.constData());
            emit triggered(_eventType, info);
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
    // An event the thread posted before Disable reaches this object afterwards: only
    // those of the watch still running are relayed.
    const quint64 watch = ++_watch;
    connect(
        _thread, &ZrCEventThread::triggered, this,
        [this, watch](int eventType, const QVariant &info) {
            ZrCHandOver::Acquire(info.constData());
            if (_thread && watch == _watch)
                emit triggered(eventType, info);
        },
        Qt::QueuedConnection);
    const bool started = _thread->start(_module, _event, _eventType, QThread::InheritPriority);
    if (!started)
        logTrace(0x2, "%s Failed! EventThread Start Failed! type:%d", "Enable", _eventType);
    return started;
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
