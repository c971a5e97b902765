/*
 * Writes a file as a uniquely named temporary beside the target, then renames it over the target
 * on commit. Small writes are buffered and large ones go straight to the descriptor, keeping byte
 * order. Any write error sets failed_, which makes later writes do nothing and commit return
 * false. The destructor unlinks the temporary unless commit succeeded and cleared tempPath_.
 */
#include "atomicfile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace trelvik {

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

bool AtomicFile::open(const char *path)
{
    static std::atomic<unsigned> counter{0};
    target_ = path;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[64];
        // The process id and shared counter keep names distinct; O_EXCL retries only on EEXIST.
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.part", long(::getpid()), counter++);
        tempPath_ = target_ + suffix;
        // 0666 less the umask, as for any new file of the user's.
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        tempPath_.clear();
    buffer_.reserve(BufferSize);
    return fd_ >= 0;
}

void AtomicFile::write(const void *data, std::size_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    // With 200 KiB buffered and 100 KiB arriving, 300 KiB exceeds 256 KiB, so buffered bytes go
    // out first.
    if (buffer_.size() + size > BufferSize)
        flush();
    if (size >= BufferSize)
        writeOut(p, size);
    else
        buffer_.insert(buffer_.end(), p, p + size);
}

bool AtomicFile::commit()
{
    flush();
    if (failed_ || fd_ < 0)
        return false;
    const int rc = ::close(fd_);
    fd_ = -1;
    // The temporary is renamed only after a clean close; on failure tempPath_ stays for the
    // destructor to unlink.
    if (rc != 0 || ::rename(tempPath_.c_str(), target_.c_str()) != 0)
        return false;
    tempPath_.clear();
    return true;
}

void AtomicFile::flush()
{
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void AtomicFile::writeOut(const std::uint8_t *p, std::size_t size)
{
    while (size > 0 && !failed_) {
        const ssize_t n = ::write(fd_, p, size);
        // An interrupted write is retried, while a zero return or other error marks failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        p += n;
        size -= std::size_t(n);
    }
}

} // namespace trelvik
