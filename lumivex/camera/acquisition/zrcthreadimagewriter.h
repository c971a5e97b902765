#pragma once
// Writes snapshots away from the GUI thread: the window submits a copy of the frame,
// asks the user for a path, then either saves the copy to that path or clears it.
// A frame is only ever written to the path given for it.

#include "acquisition/zrcblockingqueue.h"

#include <Trelvik/Trelvik.h>

#include <QString>
#include <QThread>

#include <condition_variable>
#include <mutex>

class ZrCThreadImageWriter : public QThread
{
    Q_OBJECT

public:
    explicit ZrCThreadImageWriter(QObject *parent = nullptr);
    ~ZrCThreadImageWriter() override;

    bool start(QThread::Priority priority);
    void submit(const _ZR_BUFFER_INFO &info, bool front = false);
    void clear();
    void save(const QString &path);
    void requestExit();

signals:
    // 0 when the file was written, -1 when not.
    void imageWriteComplete(int status, QString fileName);

protected:
    void run() override;

private:
    bool _exitRequested();
    static void _free(_ZR_BUFFER_INFO *&entry);

    std::mutex _exitMutex;
    bool _exit = false;
    std::mutex _requestMutex;
    std::condition_variable _requestCondition;
    ZrCBlockingQueue<_ZR_BUFFER_INFO *> _queue;
    // Paths of save requests not yet served, oldest first; guarded by the request mutex.
    QStringList _paths;
};
