#include "zrlogthread.h"

#include "zrlogtime.h"

#include <syslog.h>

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

bool DSThreadBase::IsRunning()
{
    return m_hasThread && m_running;
}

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

void DSThreadBase::_close()
{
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

void ZrLogThread::EnableFileLogging(FILE *file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = file;
}

void ZrLogThread::EnableWindbg(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_syslog = on;
}

void ZrLogThread::AddEntry(const std::string &line, bool wake)
{
    bool signal = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= MaxQueuedLines) {
            m_queue.pop_front();
            ++m_dropped;
        }
        m_queue.push_back(line);
        if (wake && _hasOutput()) {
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

void ZrLogThread::_writeLine(const std::string &line)
{
    if (m_syslog)
        syslog(LOG_NOTICE, "%s ", line.c_str());
    if (m_file) {
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fputc('\n', m_file);
        std::fflush(m_file);
    }
}

void ZrLogThread::_writeDroppedCount()
{
    ZrLogTimeText time;
    char text[160];
    std::snprintf(text, sizeof text, "[ZRLOG] %s [WARNING] %llu lines dropped: the log queue was full",
                  time.text, static_cast<unsigned long long>(m_dropped));
    m_dropped = 0;
    _writeLine(text);
}

void ZrLogThread::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wakeup.wait(lock, [this] { return m_wake || m_stopRequested; });
        if (m_queue.empty()) {
            m_wake = false;
            if (m_stopRequested)
                return;
            continue;
        }
        if (m_stopRequested && !_hasOutput()) {
            // Closing with nowhere to write: the remaining lines are discarded.
            m_queue.clear();
            continue;
        }
        // A line taken while both outputs are off is written nowhere.
        if (_hasOutput() && m_dropped)
            _writeDroppedCount();
        const std::string line = std::move(m_queue.front());
        m_queue.pop_front();
        _writeLine(line);
        // One line per pass: let producers and switches in between lines.
        lock.unlock();
        lock.lock();
    }
}
