#include "zrlogthread.h"

#include "zrlogtime.h"

#include <syslog.h>

#include <utility>

DSThreadBase::DSThreadBase() = default;

// A derived class stops and joins its thread in its own destructor, while Run()
// can still be reached; by now no thread uses the object.
DSThreadBase::~DSThreadBase() = default;

void *DSThreadBase::Win32ThreadFunction(void *object)
{
    static_cast<DSThreadBase *>(object)->Run();
    return nullptr;
}

bool DSThreadBase::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = false;
    }
    if (pthread_create(&m_thread, nullptr, &DSThreadBase::Win32ThreadFunction, this) != 0) {
        m_thread = pthread_t{};
        m_hasThread = false;
        return false;
    }
    m_hasThread = true;
    m_running = true;
    return true;
}

bool DSThreadBase::IsRunning() { return m_hasThread && m_running; }

bool DSThreadBase::Wait(unsigned long)
{
    if (!m_hasThread)
        return false;
    pthread_join(m_thread, nullptr);
    m_hasThread = false;
    m_running = false;
    return true;
}

bool DSThreadBase::Terminate(unsigned long)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
    }
    m_wakeup.notify_all();
    return true;
}

ZrLogThread::ZrLogThread() = default;

ZrLogThread::~ZrLogThread()
{
    Stop();
    FlushQueue();
}

bool ZrLogThread::Start()
{
    if (IsRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        m_wake = false;
    }
    return DSThreadBase::Start();
}

void ZrLogThread::Stop()
{
    if (!IsRunning())
        return;
    Terminate(0);
    Wait(0);
}

void ZrLogThread::EnableFileLogging(const std::function<FILE *()> &reopen)
{
    std::lock_guard<std::mutex> output(m_outputMutex);
    _writeEarlierLines();
    // Until the new file is set, m_file may name a closed stream: without the
    // output mutex it is only tested for null.
    FILE *file = reopen();
    std::lock_guard<std::mutex> queue(m_mutex);
    m_file = file;
}

void ZrLogThread::EnableWindbg(bool on)
{
    std::lock_guard<std::mutex> output(m_outputMutex);
    _writeEarlierLines();
    std::lock_guard<std::mutex> queue(m_mutex);
    m_syslog = on;
}

void ZrLogThread::Drain()
{
    std::lock_guard<std::mutex> output(m_outputMutex);
    _writeEarlierLines();
}

void ZrLogThread::AddEntry(std::string line, int priority, bool wake)
{
    bool signal = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= MaxQueuedLines) {
            m_queue.pop_front();
            ++m_dropped;
        }
        m_queue.push_back(Entry{std::move(line), priority});
        if (wake && _outputOn()) {
            m_wake = true;
            signal = true;
        }
    }
    if (signal)
        m_wakeup.notify_one();
}

void ZrLogThread::FlushQueue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void ZrLogThread::_writeEarlierLines()
{
    size_t earlier;
    {
        std::lock_guard<std::mutex> queue(m_mutex);
        earlier = m_queue.size();
    }
    _writeQueued(earlier);
}

void ZrLogThread::_writeQueued(size_t most)
{
    Entry entry;
    for (size_t written = 0; written < most; ++written) {
        uint64_t dropped = 0;
        {
            std::lock_guard<std::mutex> queue(m_mutex);
            if (m_queue.empty() || !_outputOn())
                return;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            // One count per overflow, the total, once the writer has caught up.
            if (m_queue.empty())
                std::swap(dropped, m_dropped);
        }
        _writeLine(entry.line, entry.priority);
        if (dropped)
            _writeDroppedCount(dropped);
    }
}

void ZrLogThread::_writeLine(const std::string &line, int priority)
{
    if (m_syslog)
        syslog(priority, "%s ", line.c_str());
    if (m_file) {
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fputc('\n', m_file);
        std::fflush(m_file);
    }
}

void ZrLogThread::_writeDroppedCount(uint64_t dropped)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "[ZRLOG] %s [WARNING] %llu lines dropped: the log queue was full",
                  zrLogTimeText(), static_cast<unsigned long long>(dropped));
    _writeLine(text, LOG_WARNING);
}

void ZrLogThread::Run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> queue(m_mutex);
            m_wakeup.wait(queue, [this] { return m_wake || m_stopRequested; });
            if (m_queue.empty() || !_outputOn()) {
                // One wake-up drains the whole queue; lines queued while no
                // output is on stay for the next line. A stop ends the writer once
                // nothing is left that it could write.
                m_wake = false;
                if (m_stopRequested)
                    return;
                continue;
            }
        }
        // One line at a time: a switch waits for no more than that line.
        std::lock_guard<std::mutex> output(m_outputMutex);
        _writeQueued(1);
    }
}
