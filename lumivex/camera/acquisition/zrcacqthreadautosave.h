#pragma once
// Saves a given number of streamed frames as files, away from the acquisition threads.
// Files are named prefix + index + "." + format in the image folder and the format that
// the settings held when the series was started; an existing file is never overwritten
// (the next free index is taken). A frame that cannot be written ends the series.

#include "acquisition/zrcblockingqueue.h"

#include <Trelvik/Trelvik.h>

#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

class ZrCAcqThreadAutoSave : public QThread
{
    Q_OBJECT

public:
    // Most bytes of frame copies waiting to be written; frames beyond are skipped.
    static constexpr unsigned long long DefaultMemoryBudget = 512ull * 1024 * 1024;

    explicit ZrCAcqThreadAutoSave(QObject *parent = nullptr);
    ~ZrCAcqThreadAutoSave() override;

    bool start(unsigned int count, const QString &prefix, QThread::Priority priority);
    void submit(const _ZR_BUFFER_INFO &info);
    void requestExit();

    // Takes effect for the copies submitted from now on.
    void setMemoryBudget(unsigned long long bytes) { _memoryBudget = bytes; }
    unsigned int savedCount() const { return _saved; }
    unsigned int skippedCount() const { return _skipped; }
    // Bytes of the copies waiting to be written.
    unsigned long long queuedBytes() const { return _queuedBytes; }
    // Replaces every character that cannot stand in a file name by "_".
    static QString SafeFileName(const QString &name);
    // Why a file of at most `bytes` could not be written into `folder`, as far as the folder
    // tells: gone, read-only or full.
    static QString WriteFailureReason(const QString &folder, unsigned long long bytes);

signals:
    void imageSaved();
    // The file could not be written (`reason`: the frame cannot be encoded in the format,
    // or as WriteFailureReason gives it); the series has ended with it, and the frames
    // after it are not saved.
    void saveFailed(QString fileName, QString reason);

protected:
    void run() override;

private:
    bool _exitRequested();
    // The series' next name that no file has yet.
    QString _nextFreePath();
    static void _free(_ZR_BUFFER_INFO &record);

    // Guards the exit flag, and orders every queued copy before the final drain:
    // the flag is set while the thread is not running, so nothing is queued then.
    std::mutex _exitMutex;
    bool _exit = true;
    ZrCBlockingQueue<_ZR_BUFFER_INFO> _queue;
    // Counted by submit (producer thread) and by run.
    std::atomic<unsigned int> _submitted{0};
    std::atomic<unsigned int> _saved{0};
    unsigned int _limit = 0;
    // The series' folder, format and file-name prefix, set by start.
    QString _folder;
    QString _format;
    QString _prefix;
    // Bytes of the queued copies, and frames skipped over the budget.
    std::atomic<unsigned long long> _queuedBytes{0};
    std::atomic<unsigned int> _skipped{0};
    std::atomic<unsigned long long> _memoryBudget{DefaultMemoryBudget};
    unsigned int _nextIndex = 0;
};
