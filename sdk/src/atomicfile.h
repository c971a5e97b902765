#pragma once
// User files written beside their target and renamed over it once complete, so that a
// failed write never leaves a half file where a good one stood.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trelvik {

class AtomicFile
{
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    // Removes the temporary file when there was no successful commit.
    ~AtomicFile();

    // Creates the temporary file beside path (the file system's bytes).
    bool open(const char *path);
    void write(const void *data, std::size_t size);
    // Writes out, closes and renames over the target; false when anything failed.
    bool commit();

private:
    static constexpr std::size_t BufferSize = 1 << 18;

    void flush();
    void writeOut(const std::uint8_t *p, std::size_t size);

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    bool failed_ = false;
    std::vector<std::uint8_t> buffer_;
};

} // namespace trelvik
