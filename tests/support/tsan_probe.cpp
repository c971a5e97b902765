// Scenarios for tst_tsan_probe (argument 1). Deliberate races, which the thread sanitizer
// must report with the project's suppressions:
//   thread  a QThread's run() and the GUI thread, inside a slot of its event loop, both
//           increment one counter
//   queued  a thread emits a queued signal and goes on writing what the slot then reads
// Qt's own hand-over of a queued argument whose copy constructor is compiled here, the GUI
// thread taking the call without its loop (no wake-up of it orders the copy before the
// read); the project's suppressions hide it, by the frame that runs the copy:
//   record  a record with a QString member
//   list    a QList<int>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>

struct Shared {
    int value = 0;
};

struct ProbeRecord {
    QString name;
    int id = 0;
};

namespace {

int counter = 0;

// Different bodies: the linker would fold two equal functions into one name.
Q_NEVER_INLINE void probeThreadIncrement() { counter += 1; }
Q_NEVER_INLINE void probeGuiIncrement() { counter += 2; }

class IncrementingThread : public QThread
{
protected:
    void run() override { probeThreadIncrement(); }
};

// Whether the emitter has written since its emit, and whether the slot has read. Relaxed:
// they order nothing, so the sanitizer sees no hand-over either way.
std::atomic<bool> emitterHasWritten{false};
std::atomic<bool> slotHasRead{false};

// Writes from the emit until the slot has read, at least once before the read: no
// hand-over the sanitizer sees (the thread's end, say) orders every write before the read.
Q_NEVER_INLINE void probeEmitterWrite(Shared *shared)
{
    for (int i = 0; !slotHasRead.load(std::memory_order_relaxed); ++i) {
        shared->value = i;
        emitterHasWritten.store(true, std::memory_order_relaxed);
        QThread::yieldCurrentThread();
    }
}

} // namespace

class Emitter : public QThread
{
    Q_OBJECT

public:
    Shared shared;

signals:
    void ready(Shared *shared);

protected:
    void run() override
    {
        emit ready(&shared);
        probeEmitterWrite(&shared);
    }
};

class ArgumentEmitter : public QThread
{
    Q_OBJECT

public:
    explicit ArgumentEmitter(bool sendsList) : sendsList(sendsList) {}

    // Set as the last step of run(): QThread::wait's hand-over is not seen (Qt's wait
    // condition), so the waiter acquires it before the thread object goes.
    std::atomic<bool> ended{false};

signals:
    void recordReady(const ProbeRecord &record);
    void listReady(const QList<int> &list);

protected:
    void run() override
    {
        if (sendsList)
            emit listReady(list);
        else
            emit recordReady(record);
        ended.store(true, std::memory_order_release);
    }

private:
    const bool sendsList;
    // Made before the thread starts: only Qt's copy inside the emit is left unordered.
    const ProbeRecord record{QStringLiteral("camera-%1").arg(7), 7};
    const QList<int> list{1, 2, 3};
};

class Receiver : public QObject
{
    Q_OBJECT

public:
    bool argumentRead = false;

public slots:
    void probeSlotRead(Shared *shared)
    {
        QDeadlineTimer deadline(10000);
        while (!emitterHasWritten.load(std::memory_order_relaxed) && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        std::printf("read %d\n", shared->value);
        slotHasRead.store(true, std::memory_order_relaxed);
    }

    void probeRecordRead(const ProbeRecord &record)
    {
        std::printf("record %s %d\n", qPrintable(record.name), record.id);
        argumentRead = true;
    }

    void probeListRead(const QList<int> &list)
    {
        std::printf("list");
        for (int value : list)
            std::printf(" %d", value);
        std::printf("\n");
        argumentRead = true;
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *scenario = argc > 1 ? argv[1] : "";
    if (std::strcmp(scenario, "thread") == 0) {
        IncrementingThread thread;
        QTimer::singleShot(0, &app, [&] {
            thread.start();
            probeGuiIncrement();
            thread.wait();
            app.quit();
        });
        return app.exec();
    }
    if (std::strcmp(scenario, "queued") == 0) {
        Emitter emitter;
        Receiver receiver;
        QObject::connect(&emitter, &Emitter::ready, &receiver, &Receiver::probeSlotRead);
        // Queued after the signal's call: the slot has run when the loop ends.
        QObject::connect(&emitter, &QThread::finished, &app, &QCoreApplication::quit);
        emitter.start();
        const int status = app.exec();
        emitter.wait();
        return status;
    }
    const bool list = std::strcmp(scenario, "list") == 0;
    if (list || std::strcmp(scenario, "record") == 0) {
        ArgumentEmitter emitter(list);
        Receiver receiver;
        QObject::connect(&emitter, &ArgumentEmitter::recordReady, &receiver,
                         &Receiver::probeRecordRead);
        QObject::connect(&emitter, &ArgumentEmitter::listReady, &receiver,
                         &Receiver::probeListRead);
        emitter.start();
        QDeadlineTimer deadline(10000);
        while (!receiver.argumentRead && !deadline.hasExpired()) {
            QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
            QThread::yieldCurrentThread();
        }
        emitter.wait();
        if (!emitter.ended.load(std::memory_order_acquire))
            return 3;
        return receiver.argumentRead ? 0 : 4;
    }
    std::fprintf(stderr, "usage: tsan_probe thread|queued|record|list\n");
    return 2;
}

#include "tsan_probe.moc"
