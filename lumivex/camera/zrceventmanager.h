#pragma once
// Watches one SDK event type on one module: a thread waits for the events and the
// manager relays each payload, in a variant, on the GUI thread.

#include "zrcring.h"

#include <Trelvik/Trelvik.h>

#include <QObject>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <mutex>

Q_DECLARE_METATYPE(ZR_EVENT_REMOTE_DEVICE_DATA)
Q_DECLARE_METATYPE(ZR_EVENT_DS_ACQUISITION_DATA)
Q_DECLARE_METATYPE(ZR_EVENT_DEVICE_CONNECTION_DATA)

class ZrCEventThread : public QThread
{
    Q_OBJECT

public:
    // Longest pause between retries after repeated wait errors.
    static constexpr int MaxBackoffMs = 1000;
    // Events taken and not yet relayed: the newest ones are kept (an event viewer's pane
    // shows as many).
    static constexpr int QueueCapacity = 2048;

    // The payload of one event of any type.
    union Payload {
        ZR_EVENT_REMOTE_DEVICE_DATA remote;
        ZR_EVENT_DS_ACQUISITION_DATA acquisition;
        ZR_EVENT_DEVICE_CONNECTION_DATA connection;
    };

    explicit ZrCEventThread(QObject *parent = nullptr);
    // Ends a pending wait (flush and kill) and joins the thread.
    ~ZrCEventThread() override;

    bool start(void *module, void *event, int eventType, QThread::Priority priority);

    // For the receiver of eventsWaiting (any thread): begins taking the waiting events,
    // so that events queued from now on signal again; returns how many wait.
    int beginTaking();
    // Removes the oldest waiting event into `payload`; false when none waits.
    bool take(Payload &payload);

signals:
    // Events wait in the queue: sent when the first comes after beginTaking (or start),
    // so that at most one signal waits for its receiver however fast events come.
    void eventsWaiting();

protected:
    void run() override;

private:
    void *_module = nullptr;
    void *_event = nullptr;
    int _eventType = 0;
    std::atomic<bool> _exit{false};
    std::mutex _queueMutex; // guards the two below
    ZrCRing<Payload> _queue{QueueCapacity};
    bool _signalled = false; // eventsWaiting sent and no beginTaking since
};

class ZrCEventManager : public QObject
{
    Q_OBJECT

public:
    ZrCEventManager(void *module, int eventType, QObject *parent = nullptr);
    ~ZrCEventManager() override;

    bool Enable();
    void Disable();
    bool IsEnabled() const { return _event != nullptr; }

signals:
    void triggered(int eventType, QVariant info);

private:
    void *_module;
    int _eventType;
    void *_event = nullptr;
    ZrCEventThread *_thread = nullptr;
    // Counts the watches Enable started; the thread of the latest one is _thread.
    quint64 _watch = 0;

    void _relay(quint64 watch);
};
