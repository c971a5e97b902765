// Runs inside a private mount namespace (unshare -m) as root: puts a tmpfs over
// /dev, listens as the system log on /dev/log, logs through Quillet and prints
// every record received, one per line, with line ends shown as "\n".
#include "quillettrace.h"

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Prints the records received so far, one per line.
bool printRecords(int listener)
{
    char record[9000];
    for (;;) {
        const ssize_t length = recv(listener, record, sizeof record, MSG_DONTWAIT);
        if (length < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        for (ssize_t i = 0; i < length; ++i) {
            if (record[i] == '\n')
                std::fputs("\\n", stdout);
            else
                std::fputc(record[i], stdout);
        }
        std::fputc('\n', stdout);
    }
}

int fail(const char *what)
{
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    return 2;
}

} // namespace

int main()
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("make mounts private");
    if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0)
        return fail("mount /dev");
    const int listener = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (listener < 0)
        return fail("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return fail("bind /dev/log");

    // Start banner, then a line queued while the system log is off: switching it
    // on writes nothing by itself ...
    ZrLInit();
    ZrLSetGlobalDebugLevel(0xFF);
    ZrLRegisterModule("Probe", 0xFF);
    ZrLEnableWindbg(false);
    quilletTrace("Probe", ZRLOG_LEVEL_ERROR, "queued");
    ZrLEnableWindbg(true);
    usleep(100 * 1000);
    if (!printRecords(listener))
        return fail("recv");
    std::puts("--");
    // ... the next line brings both out; the last close writes what is queued.
    quilletTrace(nullptr, ZRLOG_LEVEL_INFO, "second");
    quilletTrace("Probe", ZRLOG_LEVEL_CRITICAL, "third");
    ZrLClose();
    return printRecords(listener) ? 0 : fail("recv");
}
