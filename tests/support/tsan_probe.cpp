// Deliberate races for tst_tsan_probe, one per scenario (argument 1):
//   thread  a QThread's run() and the GUI thread, inside a slot of its event loop, both
//           increment one counter
//   queued  a thread emits a queued signal and goes on writing what the slot then reads
// Run with the project's suppressions, the thread sanitizer must report each.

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

class Receiver : public QObject
{
    Q_OBJECT

public slots:
    void probeSlotRead(Shared *shared)
    {
        QDeadlineTimer deadline(10000);
        while (!emitterHasWritten.load(std::memory_order_relaxed) && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        std::printf("read %d\n", shared->value);
        slotHasRead.store(true, std::memory_order_relaxed);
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
    std::fprintf(stderr, "usage: tsan_probe thread|queued\n");
    return 2;
}

#include "tsan_probe.moc"
