/*
 * Builds throwaway network namespaces for tests by running the ip tool: a host and a peer
 * namespace joined by a veth pair, plus an optional holder namespace with a macvlan on the peer
 * side and an optional second host adapter. Namespace names carry the process id and a one-letter
 * suffix, so a later run can spot and delete ones whose process no longer answers a signal.
 * NamespaceThread keeps a thread inside one namespace and runs tasks there on request, as the
 * simulator's socket must be opened inside it. dropRawCapability removes CAP_NET_RAW so tests can
 * check behaviour without raw sockets.
 */
#include "netnstestbed.h"

#include <QCoreApplication>
#include <QProcess>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Each ip invocation gets this many milliseconds before it is treated as failed.
constexpr int IpTimeoutMs = 10000;

// Namespaces of earlier runs that ended without cleaning up (their process is gone).
void removeStale()
{
    QProcess list;
    list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    if (!list.waitForFinished(IpTimeoutMs))
        return;
    for (const QString &line : QString::fromLocal8Bit(list.readAllStandardOutput()).split('\n')) {
        // The name is the first field of each listed line, which may be followed by an id in
        // parentheses.
        const QString name = line.section(' ', 0, 0);
        if (!name.startsWith(QLatin1String("nwt")) || name.size() < 5)
            continue;
        bool ok = false;
        // Strips the "nwt" prefix and the one-letter suffix, e.g. "nwt1234h" gives 1234; a
        // namespace is deleted only when kill with signal 0 fails for that pid.
        const int pid = name.mid(3, name.size() - 4).toInt(&ok);
        if (ok && pid > 0 && kill(pid, 0) != 0)
            NetnsTestbed::ip({QStringLiteral("netns"), QStringLiteral("delete"), name});
    }
}

} // namespace

NetnsTestbed::NetnsTestbed()
{
    // Names differ only in the last letter: h for host, p for peer, x for holder.
    const QString base = QStringLiteral("nwt%1").arg(QCoreApplication::applicationPid());
    m_host = base + QLatin1Char('h');
    m_peer = base + QLatin1Char('p');
    m_holder = base + QLatin1Char('x');
}

NetnsTestbed::~NetnsTestbed() { remove(); }

// Returns true only for a normal exit with code 0 within the timeout; on failure the error names
// the arguments and the tool's merged output.
bool NetnsTestbed::ip(const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(IpTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // A timed-out process is still running and is killed before returning.
        if (process.state() != QProcess::NotRunning)
            process.kill();
        if (error)
            *error =
                QStringLiteral("ip %1: %2")
                    .arg(arguments.join(' '), QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

bool NetnsTestbed::create(const QString &hostAddress, const QString &peerAddress, QString *error)
{
    removeStale();
    remove();
    // Set before the steps so remove() also deletes a partly built setup after a failed step.
    m_created = true;
    const QString h = m_host, p = m_peer;
    QList<QStringList> steps = {
        {"netns", "add", h},
        {"netns", "add", p},
        {"-n", h, "link", "add", HostInterface, "address", HostMac, "type", "veth", "peer", "name",
         PeerInterface, "address", PeerMac, "netns", p},
        {"-n", h, "addr", "add", hostAddress, "dev", HostInterface},
        {"-n", h, "link", "set", "lo", "up"},
        {"-n", h, "link", "set", HostInterface, "up"},
        {"-n", p, "link", "set", "lo", "up"},
        {"-n", p, "link", "set", PeerInterface, "up"},
    };
    // Index 4 puts the peer address right after the host address and before any link is brought
    // up.
    if (!peerAddress.isEmpty())
        steps.insert(4, {"-n", p, "addr", "add", peerAddress, "dev", PeerInterface});
    for (const QStringList &step : steps)
        if (!ip(step, error))
            return false;
    return true;
}

bool NetnsTestbed::addHolder(const QString &address, int rpFilter, QString *error)
{
    removeHolder();
    // Set before the steps so removeHolder() deletes a partly built holder namespace.
    m_holderCreated = true;
    // The rp_filter value is applied both to all interfaces and to nwx0 inside the holder
    // namespace.
    const QString x = m_holder, p = m_peer, mode = QString::number(rpFilter);
    const QList<QStringList> steps = {
        {"netns", "add", x},
        {"-n", p, "link", "add", "link", PeerInterface, "name", "nwx0", "address", HolderMac,
         "type", "macvlan", "mode", "bridge"},
        {"-n", p, "link", "set", "nwx0", "netns", x},
        {"-n", x, "addr", "add", address, "dev", "nwx0"},
        {"-n", x, "link", "set", "nwx0", "up"},
        {"netns", "exec", x, "sysctl", "-q", "-w", "net.ipv4.conf.all.rp_filter=" + mode,
         "net.ipv4.conf.nwx0.rp_filter=" + mode},
    };
    for (const QStringList &step : steps)
        if (!ip(step, error))
            return false;
    return true;
}

void NetnsTestbed::removeHolder()
{
    if (m_holderCreated)
        ip({QStringLiteral("netns"), QStringLiteral("delete"), m_holder});
    m_holderCreated = false;
}

// Both ends of this veth pair stay in the host namespace and have no separate cleanup flag; they
// go when remove() deletes that namespace.
bool NetnsTestbed::addHostAdapter(const QString &address, QString *error)
{
    const QString h = m_host;
    const QList<QStringList> steps = {
        {"-n", h, "link", "add", SecondHostInterface, "type", "veth", "peer", "name", "nwh1p"},
        {"-n", h, "addr", "add", address, "dev", SecondHostInterface},
        {"-n", h, "link", "set", SecondHostInterface, "up"},
        {"-n", h, "link", "set", "nwh1p", "up"},
    };
    for (const QStringList &step : steps)
        if (!ip(step, error))
            return false;
    return true;
}

void NetnsTestbed::remove()
{
    removeHolder();
    if (!m_created)
        return;
    // Deleting the namespaces removes the veth pair with them.
    ip({QStringLiteral("netns"), QStringLiteral("delete"), m_host});
    ip({QStringLiteral("netns"), QStringLiteral("delete"), m_peer});
    m_created = false;
}

// Blocks until the thread has tried to join the namespace, so m_ready and m_error are set once
// construction returns.
NamespaceThread::NamespaceThread(const QString &netns)
{
    m_thread = std::thread([this, netns] { loop(netns); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_started; });
}

NamespaceThread::~NamespaceThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

// The join happens once, at thread start, and every task then runs inside that namespace.
void NamespaceThread::loop(const QString &netns)
{
    const QByteArray path = "/run/netns/" + netns.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // The handle under /run/netns is the file the ip tool keeps for a named namespace.
    if (fd >= 0 && setns(fd, CLONE_NEWNET) == 0)
        m_ready = true;
    else
        m_error = QStringLiteral("cannot join %1").arg(netns);
    if (fd >= 0)
        ::close(fd);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_started = true;
    m_cv.notify_all();
    for (;;) {
        m_cv.wait(lock, [this] { return m_quit || m_task; });
        if (m_quit)
            return;
        auto task = std::move(m_task);
        m_task = nullptr;
        lock.unlock();
        // When joining failed the task is skipped, but it is still marked done so run() does not
        // wait forever.
        if (m_ready)
            task();
        lock.lock();
        m_taskDone = true;
        m_cv.notify_all();
    }
}

// Hands one task to the namespace thread and blocks until it has finished or been skipped.
void NamespaceThread::run(const std::function<void()> &task)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_taskDone = false;
    m_task = task;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_taskDone; });
}

// Clears CAP_NET_RAW from the calling thread's effective and permitted sets; the version-3
// interface uses two data words, and this capability falls in the first.
bool dropRawCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~(1u << CAP_NET_RAW);
    data[0].permitted &= ~(1u << CAP_NET_RAW);
    return syscall(SYS_capset, &header, data) == 0;
}
