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

void ZrLogThread::EnableFileLogging(FILE *file)
{
    std::lock_guard<std::mutex> lock(m_outputMutex);
    m_file = file;
    m_outputOn = m_syslog || m_file;
}

void ZrLogThread::EnableWindbg(bool on)
{
    std::lock_guard<std::mutex> lock(m_outputMutex);
    m_syslog = on;
    m_outputOn = m_syslog || m_file;
}

void ZrLogThread::AddEntry(std::string line, bool wake)
{
    const bool signal = wake && m_outputOn.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= MaxQueuedLines) {
            m_queue.pop_front();
            ++m_dropped;
        }
        m_queue.push_back(std::move(line));
        if (signal)
            m_wake = true;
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

void ZrLogThread::_writeDroppedCount(uint64_t dropped)
{

    char text[160];
    std::snprintf(text, sizeof text,
                  "[ZRLOG] %s [WARNING] %llu lines dropped: the log queue was full",
                  zrLogTimeText(), static_cast<unsigned long long>(dropped));
    _writeLine(text);
}

void ZrLogThread::Run()
{
    uint64_t unreported = 0; // dropped lines not yet counted in an output
    std::string line;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wakeup.wait(lock, [this] { return m_wake || m_stopRequested; });
            if (m_queue.empty()) {
                // One wake-up drains the whole queue; a stop ends the writer
                // only once it is empty.
                m_wake = false;
                if (m_stopRequested)
                    return;
                continue;
            }
            line = std::move(m_queue.front());
            m_queue.pop_front();
            unreported += m_dropped;
            m_dropped = 0;
        }
        // A line taken while both outputs are off is written nowhere.
        std::lock_guard<std::mutex> output(m_outputMutex);
        if (!m_syslog && !m_file)
            continue;
        if (unreported) {
            _writeDroppedCount(unreported);
            unreported = 0;
        }
        _writeLine(line);
    }
}
