/*
 * Sends a firmware image to a camera's flash loader and then reboots the camera. doFwUpdate takes
 * control over GVCP, reads the model name and checks it against the file name through
 * firmwareModelPart, then hands the file to epcs_program. epcs_program reads the image whole and
 * opens one UDP socket. Over that socket it sends a start request, one request per 512-byte block,
 * and program requests, each through epcs_transport's request-reply exchange. Only after a
 * complete flash does doFwUpdate write the reboot register and wait for the camera to answer
 * again; getFiles lists candidate files.
 */
#include "console/flashupdate.h"

#include "console/consoleio.h"
#include "net/gvcp.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

std::string firmwarePath = ".";

namespace {

using Clock = std::chrono::steady_clock;

// Little-endian whatever the host's byte order: 0x01020304 is stored as 04 03 02 01, the form of
// every word of the loader protocol.
void putLe32(unsigned char *p, unsigned v)
{
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = (v >> 24) & 0xFF;
}

unsigned getLe32(const unsigned char *p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

// Rounded up: a wait or pause of what is left then reaches the deadline, and a poll
// loop never spins through its last fraction of a millisecond.
int remainingMs(Clock::time_point deadline)
{
    // Example: 0.3 ms left gives 1, and a deadline already past gives 0, so poll never gets a
    // negative timeout, which would wait without end.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// A UDP socket closed once, also after epcs_transport closed it on a failed wait.
struct UdpSocket {
    // A failed socket() leaves fd at -1, which the destructor skips; epcs_transport also sets it
    // to -1 after closing it itself.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ~UdpSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool fromTarget(const sockaddr_in &from, const sockaddr_in &target)
{
    return from.sin_family == AF_INET && from.sin_addr.s_addr == target.sin_addr.s_addr
        && from.sin_port == target.sin_port;
}

// Reads a text register area of `len` bytes; the result always ends with a zero byte.
std::string readText(Camera &camera, unsigned address, int len, int *result = nullptr)
{
    // One byte more than is read and all zero, so the text ends even when the camera fills all len
    // bytes. A failed read still returns a text; only `result` tells.
    std::vector<unsigned char> buffer(size_t(len) + 1, 0);
    const int r = camera.readmem(address, buffer.data(), len);
    if (result)
        *result = r;
    return std::string(reinterpret_cast<const char *>(buffer.data()));
}

// Reads a firmware image whole; false with the reason when the path is no regular file
// (a folder, a device), cannot be read, or its size is no image's.
bool readImage(const std::string &path, std::vector<unsigned char> &image, std::string &why)
{
    // Non-blocking: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = false;
    // The checks use fstat on the opened descriptor, so they concern the very file that is then
    // read, even if the path changes meanwhile.
    if (::fstat(fd, &info) != 0)
        why = std::string("cannot be read: ") + std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = "is not a file";
    else if (info.st_size == 0)
        why = "is empty";
    else if (info.st_size > Flash::MaxImageSize)
        why = "is larger than any firmware image";
    else
        ok = true;
    if (ok) {
        image.resize(size_t(info.st_size));
        size_t got = 0;
        // read may return fewer bytes than asked, so the loop runs to the size fstat gave; zero
        // means the file shrank since then, and an interrupted read is repeated.
        while (ok && got < image.size()) {
            const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = n < 0 ? std::string("cannot be read: ") + std::strerror(errno)
                            : std::string("became shorter while it was read");
                ok = false;
            } else {
                got += size_t(n);
            }
        }
    }
    ::close(fd);
    return ok;
}

void releaseControl(Camera &camera)
{
    if (camera.writereg(Gvcp::RegControlPrivilege, 0) != 0)
        consolePrint("CCP failed\n");
}

} // namespace

bool Flash::keyFromEnvironment(unsigned *key)
{
    // Unset and empty both mean the default key; only a set, non-empty text can fail.
    const char *text = std::getenv("NODEWRIGHT_FLASH_KEY");
    if (!text || !*text) {
        *key = DefaultKey;
        return true;
    }
    errno = 0;
    char *end = nullptr;
    // Base 0 takes decimal, 0x hex and, with a leading 0, octal. A leading '-' is refused since
    // strtoull would wrap it to a huge value; trailing text or more than 32 bits is refused too,
    // and `key` stays unchanged.
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || *text == '-' || value > 0xFFFFFFFFULL)
        return false;
    *key = unsigned(value);
    return true;
}

int epcs_transport(int &socket, const sockaddr_in &target, unsigned key, unsigned command,
                   unsigned length, const unsigned char *payload, unsigned replySize,
                   unsigned char *reply, int tries)
{
    // Key, command, a zero word and the payload length, each a little-endian 32-bit word, then the
    // payload from byte 16; a start request with its 8-byte payload is 24 bytes.
    std::vector<unsigned char> request(16 + size_t(length), 0);
    putLe32(&request[0], key);
    putLe32(&request[4], command);
    putLe32(&request[8], 0);
    putLe32(&request[12], length);
    if (length)
        std::memcpy(&request[16], payload, length);

    int result = -1;
    for (int t = 0; t < tries; ++t) {
        ::sendto(socket, request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr *>(&target), sizeof target);
        // Fixed once per try, so datagrams from other senders do not lengthen the wait; each try
        // sends the request again.
        const auto deadline = Clock::now() + std::chrono::milliseconds(Flash::TryTimeoutMs);
        for (;;) {
            pollfd pfd{socket, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, remainingMs(deadline));
            if (ready < 0) {
                // An interrupted poll waits again for what remains of this try's deadline.
                if (errno == EINTR)
                    continue;
                ::close(socket);
                socket = -1;
                return -217;
            }
            if (ready == 0)
                break; // this try ran out
            unsigned char buffer[Flash::MaxReply];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = ::recvfrom(socket, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (n <= 0)
                break;
            // Only the addressed camera's loader answers a step; a reply must hold
            // its result word.
            if (!fromTarget(from, target) || n < 12)
                continue;
            // The result word sits at bytes 8 to 11 of the reply, where the request carries its
            // zero word.
            result = int(getLe32(buffer + 8));
            // Copied only on success and only when the caller's buffer holds the reply whole;
            // otherwise `reply` is left untouched.
            if (result == 0 && reply && replySize >= unsigned(n))
                std::memcpy(reply, buffer, size_t(n));
            return result;
        }
        result = -1;
    }
    return result;
}

int epcs_program(unsigned ip, const std::string &path, const Flash::Options &options)
{
    std::vector<unsigned char> image;
    std::string why;
    if (!readImage(path, image, why)) {
        consolePrint("failed\n");
        consolePrint("%s %s\n", path.c_str(), why.c_str());
        return Flash::FileUnreadable;
    }

    UdpSocket sock;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(Flash::Port);
    target.sin_addr.s_addr = ip;

    // A fixed first word, then the image size.
    unsigned char start[8];
    putLe32(start, 0x00010000);
    putLe32(start + 4, unsigned(image.size()));
    if (epcs_transport(sock.fd, target, options.key, Flash::Start, sizeof start, start) != 0)
        return Flash::StartRefused;

    // Every block request is 520 bytes: offset and count words, then 512 data bytes, the last
    // block zero-padded. A 1300-byte image goes as offsets 0, 512 and 1024 with counts 512, 512
    // and 276, one dot each.
    unsigned char block[8 + Flash::BlockSize];
    for (size_t offset = 0; offset < image.size(); offset += Flash::BlockSize) {
        const size_t count = std::min<size_t>(Flash::BlockSize, image.size() - offset);
        std::memset(block, 0, sizeof block);
        putLe32(block, unsigned(offset));
        putLe32(block + 4, unsigned(count));
        std::memcpy(block + 8, &image[offset], count);
        if (epcs_transport(sock.fd, target, options.key, Flash::DataBlock, sizeof block, block)
            != 0)
            return Flash::BlockRefused;
        consolePrint(".");
    }
    consolePrint(" done\n");
    consolePrint("\nPlease DO NOT Plugout the cable until you see >>SUCCESSFUL<< at the end\n");
    consolePrint("flashing ");

    // This first program request gets the usual three tries; the status polls below get one each,
    // so a poll costs at most 100 ms plus the pause.
    if (epcs_transport(sock.fd, target, options.key, Flash::Program, 0, nullptr) != 0)
        return Flash::ProgramRefused;
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.programDeadlineMs);
    for (;;) {
        const int status =
            epcs_transport(sock.fd, target, options.key, Flash::Program, 0, nullptr, 0, nullptr, 1);
        consolePrint(".");
        if (status == Flash::ProgramFinished)
            break;
        // A poll with no answer (-1) or another status keeps polling until the deadline; -217 ends
        // at once, because the socket is closed.
        if (status == -217 || Clock::now() >= deadline) {
            consolePrint(" timed out\n");
            return Flash::ProgramTimedOut;
        }
        // Cut to the time left, so the loop never sleeps past the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::min(Flash::PollPauseMs, remainingMs(deadline))));
    }
    consolePrint(" done\n");
    return Flash::Ok;
}

std::string firmwareModelPart(const std::string &file)
{
    // Examples: "ABC_DEF_1_2.bin" gives "ABC_DEF", "ABC_1.bin" gives "ABC", a name without '_' is
    // returned whole, and "_x" gives an empty text.
    const size_t last = file.rfind('_');
    if (last == std::string::npos)
        return file;
    // last - 1 would wrap when the last '_' is the first character, so that case searches no
    // further.
    const size_t secondLast = last == 0 ? std::string::npos : file.rfind('_', last - 1);
    return file.substr(0, secondLast == std::string::npos ? last : secondLast);
}

int doFwUpdate(const std::string &ip, const std::string &file, const Flash::Options &options)
{
    consolePrint("connecting camera ...\n");
    in_addr address{};
    if (inet_pton(AF_INET, ip.c_str(), &address) != 1) {
        consolePrint("invalid camera address %s\n", ip.c_str());
        return -1;
    }
    Camera camera(address.s_addr, Gvcp::Port);
    if (camera.writereg(Gvcp::RegControlPrivilege, 3) != 0) {
        consolePrint("CCP failed\n");
        return -1;
    }

    // Only a failed model-name read stops the update; version and manufacturer info are just
    // shown, as "read failed" when unreadable.
    int modelRead = 0, versionRead = 0, infoRead = 0;
    const std::string model = readText(camera, Gvcp::RegModelName, 32, &modelRead);
    const std::string version = readText(camera, Gvcp::RegDeviceVersion, 32, &versionRead);
    const std::string info = readText(camera, Gvcp::RegManufacturerInfo, 48, &infoRead);
    auto shown = [](int read, const std::string &text) {
        return read == 0 ? printableText(text) : "read failed";
    };
    consolePrint("modelname %s\n", shown(modelRead, model).c_str());
    consolePrint("device version %s\n", shown(versionRead, version).c_str());
    consolePrint("manufacture info %s\n", shown(infoRead, info).c_str());
    if (modelRead != 0) {
        consolePrint("cannot read the model name\n");
        releaseControl(camera);
        return -1;
    }

    const std::string modelPart = firmwareModelPart(file);
    // The file's model part must equal the camera's model name exactly, letter case included; one
    // longer than 31 characters is refused outright.
    if (modelPart.size() > 31 || modelPart != model) {
        consolePrint("invalid firmware\n");
        releaseControl(camera);
        return -1;
    }

    consolePrint("\nprogramming %s ", file.c_str());
    const int flashed = epcs_program(address.s_addr, firmwarePath + "/" + file, options);
    if (flashed != Flash::Ok) {
        // The flash holds no complete image: the camera must not restart from it.
        consolePrint("\nfirmware update failed (%d), the camera is not rebooted\n", flashed);
        releaseControl(camera);
        return -1;
    }

    // Control is asked for again after flashing, with one retry; when both fail, the function
    // returns without releasing.
    if (camera.writereg(Gvcp::RegControlPrivilege, 3) != 0
        && camera.writereg(Gvcp::RegControlPrivilege, 3) != 0) {
        consolePrint("CCP failed\n");
        return -1;
    }
    consolePrint("rebooting ");
    camera.writereg(Gvcp::RegReboot, Flash::RebootCommand, false);
    // A camera that still accepts a register write right after the reboot command has not
    // restarted, so success here counts as a failed reboot.
    if (camera.writereg(Gvcp::RegControlPrivilege, 0) == 0) {
        consolePrint("Reboot failed\n");
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.rebootDeadlineMs);
    unsigned value = 0;
    // Reads follow each other with no pause, a dot each, until the first succeeds or the deadline
    // passes.
    while (camera.readreg(Gvcp::RegControlPrivilege, &value) != 0) {
        consolePrint(".");
        if (Clock::now() >= deadline) {
            consolePrint("\nthe camera did not answer after the reboot\n");
            return -1;
        }
    }
    consolePrint("done\n");
    consolePrint("\nfirmware upload finished, SUCCESFUL!\n");
    return 0;
}

bool getFiles(std::map<int, std::string> &files, const std::string &pattern)
{
    // Numbered in readdir order, which is unsorted; entries of `files` under other keys stay, and
    // the same keys are overwritten.
    DIR *dir = ::opendir(firmwarePath.c_str());
    if (!dir) {
        std::perror("opendir() error");
        return false;
    }
    int key = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // fstatat follows symbolic links, so a link to a regular file is listed; "." and ".." are
        // folders and drop out here.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue; // a folder or a device is no firmware image
        if (pattern.empty() || name.find(pattern) != std::string::npos)
            files[++key] = name;
    }
    ::closedir(dir);
    // False when the folder cannot be opened or no file matches; an empty pattern matches every
    // file.
    return key > 0;
}
