/*
 * Runs the snapshot writer thread. submit deep-copies a frame into a blocking queue, and save
 * queues a path and wakes the thread. run pairs each path with the frame at the queue's head,
 * writes it and reports 0 or -1 with imageWriteComplete; it reports -1 also when no frame is
 * there. requestExit pushes a null end mark and raises the exit flag, and run ends once no path is
 * pending or a path meets the end mark. ZrCHandOver brackets each run: start acquires it, run
 * releases it at its end, and the destructor joins.
 */
#include "acquisition/zrcthreadimagewriter.h"

#include "logtrace.h"
#include "zrchandover.h"
#include "zrcutil.h"

#include <cstring>

ZrCThreadImageWriter::ZrCThreadImageWriter(QObject *parent) : QThread(parent) {}

ZrCThreadImageWriter::~ZrCThreadImageWriter()
{
    requestExit();
    ZrCHandOver::Join(this);
    // Frames never confirmed with a path are discarded, not written.
    _queue.clear(_free);
}

bool ZrCThreadImageWriter::start(QThread::Priority priority)
{
    if (isRunning())
        return false;
    ZrCHandOver::Acquire(this);
    _queue.clear(_free); // frames and the end mark of an earlier run
    {
        std::lock_guard<std::mutex> lock(_exitMutex);
        _exit = false;
    }
    QThread::start(priority);
    return true;
}

// Frees the pixel buffer as an unsigned char array, then the record. A null entry, such as the end
// mark, is accepted.
void ZrCThreadImageWriter::_free(_ZR_BUFFER_INFO *&entry)
{
    if (entry)
        delete[] static_cast<unsigned char *>(entry->imageData);
    delete entry;
    entry = nullptr;
}

void ZrCThreadImageWriter::submit(const _ZR_BUFFER_INFO &info, bool front)
{
    if (!isRunning())
        return;
    auto *copy = new _ZR_BUFFER_INFO;
    std::memset(copy, 0, sizeof *copy);
    // A failed copy is deleted and nothing is queued.
    if (!ZrCUtil::BufferInfoDeepCopy(*copy, info)) {
        delete copy;
        return;
    }
    _queue.push(copy, front);
}

void ZrCThreadImageWriter::clear() { _queue.clear(_free); }

void ZrCThreadImageWriter::save(const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _paths.append(path);
    }
    _requestCondition.notify_one();
}

void ZrCThreadImageWriter::requestExit()
{
    if (!isRunning())
        return;
    _queue.push(nullptr);
    {
        std::lock_guard<std::mutex> lock(_exitMutex);
        _exit = true;
    }
    {
        // Taking and releasing the request mutex puts the thread either before its predicate check
        // or already waiting, so the notify below cannot be lost.
        std::lock_guard<std::mutex> lock(_requestMutex);
    }
    _requestCondition.notify_all();
}

bool ZrCThreadImageWriter::_exitRequested()
{
    std::lock_guard<std::mutex> lock(_exitMutex);
    return _exit;
}

void ZrCThreadImageWriter::run()
{
    logTrace(0x20, "%s Entry!", "run");
    for (;;) {
        std::unique_lock<std::mutex> lock(_requestMutex);
        _requestCondition.wait(lock, [this] { return !_paths.isEmpty() || _exitRequested(); });
        if (_paths.isEmpty())
            break; // exit requested and no save pending
        const QString path = _paths.takeFirst();
        _ZR_BUFFER_INFO *entry = nullptr;
        if (!_queue.tryPop(entry) || !entry) {
            // No frame for this request: report it, so the window's Save comes back.
            emit imageWriteComplete(-1, path);
            // tryPop leaves entry null when it fails too, so after an exit request both cases end
            // the loop.
            if (entry == nullptr && _exitRequested())
                break;
            continue;
        }
        const bool written = ZrCUtil::SaveImageToFile(path, *entry);
        _free(entry);
        emit imageWriteComplete(written ? 0 : -1, path);
    }
    logTrace(0x20, "%s Exit!", "run");
    ZrCHandOver::Release(this);
}
