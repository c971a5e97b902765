#pragma once
// Network namespaces made by a test: a "host" and a "peer" namespace joined by a veth
// pair, with addresses of the test's own. Nothing touches the machine's namespace.

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class NetnsTestbed
{
public:
    static constexpr const char *HostInterface = "nwh0";
    static constexpr const char *PeerInterface = "nwc0";
    static constexpr const char *HostMac = "02:4e:57:00:00:01";
    static constexpr const char *PeerMac = "02:4e:57:00:00:02";

    NetnsTestbed();
    ~NetnsTestbed(); // removes both namespaces

    // Creates the namespaces, the veth pair and the addresses (CIDR texts; an empty
    // peer address leaves the peer side without one).
    bool create(const QString &hostAddress, const QString &peerAddress, QString *error);
    void remove();

    // Adds a host of its own namespace on the peer side of the link (a macvlan of the
    // peer's interface, MAC HolderMac) with the address (CIDR) and the reverse-path
    // filter mode; it has no route to the host's network.
    bool addHolder(const QString &address, int rpFilter, QString *error);
    void removeHolder();
    // Adds a second adapter (a veth pair inside the host namespace) with the address.
    bool addHostAdapter(const QString &address, QString *error);

    QString hostNamespace() const { return m_host; }
    QString peerNamespace() const { return m_peer; }
    static constexpr const char *HolderMac = "02:4e:57:00:00:03";
    static constexpr const char *SecondHostInterface = "nwh1";

    // Runs `ip` with the arguments; false with its output in `error` when it fails.
    static bool ip(const QStringList &arguments, QString *error = nullptr);

private:
    QString m_host;
    QString m_peer;
    QString m_holder;
    bool m_created = false;
    bool m_holderCreated = false;
};

// A thread that has joined one network namespace and runs tasks handed to it. Sockets
// and threads made by those tasks belong to that namespace.
class NamespaceThread
{
public:
    explicit NamespaceThread(const QString &netns);
    ~NamespaceThread();
    NamespaceThread(const NamespaceThread &) = delete;
    NamespaceThread &operator=(const NamespaceThread &) = delete;

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    // Runs the task on the thread and returns when it is done.
    void run(const std::function<void()> &task);

private:
    void loop(const QString &netns);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_task; // guarded by m_mutex
    bool m_taskDone = false;      // guarded by m_mutex
    bool m_quit = false;          // guarded by m_mutex
    bool m_started = false;       // guarded by m_mutex
    bool m_ready = false;
    QString m_error;
};

// Drops CAP_NET_RAW from the calling thread for good (capabilities are per thread).
bool dropRawCapability();
