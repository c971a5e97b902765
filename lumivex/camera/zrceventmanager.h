#pragma once
// Watches one SDK event type on one module: a thread waits for the events and the
// manager relays each payload, in a variant, on the GUI thread.

#include <Trelvik/Trelvik.h>

#include <QObject>
#include <QThread>
#include <QVariant>

#include <atomic>

Q_DECLARE_METATYPE(ZR_EVENT_REMOTE_DEVICE_DATA)
Q_DECLARE_METATYPE(ZR_EVENT_DS_ACQUISITION_DATA)
Q_DECLARE_METATYPE(ZR_EVENT_DEVICE_CONNECTION_DATA)

class ZrCEventThread : public QThread
{
    Q_OBJECT

public:
    // Longest pause between retries after repeated wait errors.
    static constexpr int MaxBackoffMs = 1000;

    explicit ZrCEventThread(QObject *parent = nullptr);
    // Ends a pending wait (flush and kill) and joins the thread.
    ~ZrCEventThread() override;

    bool start(void *module, void *event, int eventType, QThread::Priority priority);

signals:
    void triggered(int eventType, QVariant info);

protected:
    void run() override;

private:
    void *_module = nullptr;
    void *_event = nullptr;
    int _eventType = 0;
    std::atomic<bool> _exit{false};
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
};
