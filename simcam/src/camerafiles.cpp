// A simulated camera's file system and the standard file-access features over it.
#include "world.h"

#include <algorithm>

using namespace gentl;

namespace simcam {

// Keeps a file system of three slots, each mapping names to bytes within one shared 1 MiB budget,
// and exposes it through file-access registers. Read hooks recompute free space, file count, name
// and size from the selected slot and index on each read. Writing 1 to the execute register runs
// fileOperation, which takes slot, name, operation, mode, offset and length from registers set
// beforehand. It then records the status and marks the affected features stale. One file at a time
// is open, tracked by slot and name.
uint64_t Camera::filesystemUsed() const
{
    uint64_t used = 0;
    for (const FileSlot &slot : m_slots)
        for (const auto &file : slot)
            used += file.second.size();
    return used;
}

void Camera::bindFileAccess()
{
    // The minimum keeps the subtraction from wrapping, so free space reads 0 if usage ever exceeds
    // the budget.
    regs.onRead("FilesystemFreeSize", [this](Register &reg) {
        regs.encode(
            reg, int64_t(kFilesystemSize - std::min<uint64_t>(kFilesystemSize, filesystemUsed())));
    });
    auto listed = [this]() -> const FileSlot * {
        const int64_t slot = regs.integer("FileSelectorReg");
        return slot >= 0 && size_t(slot) < m_slots.size() ? &m_slots[size_t(slot)] : nullptr;
    };
    regs.onRead("FilenameCount", [this, listed](Register &reg) {
        const FileSlot *slot = listed();
        regs.encode(reg, slot ? int64_t(slot->size()) : 0);
    });
    // The index follows sorted-name order: with files "b" and "a", index 0 is "a". A bad slot or
    // index reads as an empty name and size 0.
    auto selectedFile = [this,
                         listed]() -> const std::pair<const std::string, std::vector<uint8_t>> * {
        const FileSlot *slot = listed();
        const int64_t index = regs.integer("FilenameIndexReg");
        if (!slot || index < 0 || size_t(index) >= slot->size())
            return nullptr;
        return &*std::next(slot->begin(), index);
    };
    regs.onRead("Filename", [this, selectedFile](Register &) {
        auto file = selectedFile();
        regs.setString("Filename", file ? file->first : std::string());
    });
    regs.onRead("FileSize", [this, selectedFile](Register &reg) {
        auto file = selectedFile();
        regs.encode(reg, file ? int64_t(file->second.size()) : 0);
    });
    regs.onWrite("FileSelectorReg", [this](Register &reg) -> GC_ERROR {
        const int64_t v = regs.decode(reg);
        return v >= 0 && size_t(v) < m_slots.size() ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
    });
    // Status 0 means success and 1 means failure. The four features are invalidated through
    // world() for this camera's id.
    regs.onWrite("FileOperationExecuteReg", [this](Register &reg) -> GC_ERROR {
        if (regs.decode(reg) == 1) {
            const bool ok = fileOperation() == GC_ERR_SUCCESS;
            regs.setInteger("FileOperationStatusReg", ok ? 0 : 1);
            for (const char *name : {"FileOperationStatus", "FileOperationResult",
                                     "FilesystemFreeSize", "FilenameCount"})
                world().invalidateCamera(config.id, name);
        }
        regs.encode(reg, 0);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR Camera::fileOperation()
{
    const int64_t slotIndex = regs.integer("FileSelectorReg");
    if (slotIndex < 0 || size_t(slotIndex) >= m_slots.size())
        return GC_ERR_INVALID_VALUE;
    FileSlot &slot = m_slots[size_t(slotIndex)];
    std::string name = regs.string("FileAccessFilename");
    // An empty name falls back to the slot's own name, one name per slot.
    if (name.empty()) {
        static const char *const slotNames[] = {"UserData1", "UserData2", "Firmware"};
        name = slotNames[slotIndex];
    }
    const int64_t operation = regs.integer("FileOperationSelectorReg");
    static const char *const calls[] = {"FileOpen", "FileClose", "FileRead", "FileWrite",
                                        "FileDelete"};
    if (operation < 0 || operation > 4)
        return GC_ERR_INVALID_VALUE;
    regs.setInteger("FileOperationResult", 0);
    // File operations run under the producer mutex; the injection table is read
    // without the latency wait.
    if (world().faults.count(calls[operation])) {
        Fault &f = world().faults[calls[operation]];
        // skip lets that many calls through. After that each call fails with f.code, with count
        // counting down, or failing without end when count is negative. With skip 1 and count 2
        // the calls go pass, fail, fail, pass.
        if (f.skip > 0) {
            --f.skip;
        } else if (f.count != 0) {
            if (f.count > 0)
                --f.count;
            return f.code;
        }
    }
    const size_t offset = size_t(regs.integer("FileAccessOffsetReg"));
    const size_t length = size_t(regs.integer("FileAccessLengthReg"));
    Register *buffer = regs.find("FileAccessBuffer");
    switch (operation) {
    case 0: { // Open
        const int64_t mode = regs.integer("FileOpenModeReg");
        // Mode 0 needs an existing file. Other modes create the file, and mode 1 also empties it.
        // Opening replaces any file already open.
        if (mode == 0 && !slot.count(name))
            return GC_ERR_INVALID_ID;
        if (mode != 0) {
            auto &bytes = slot[name];
            if (mode == 1)
                bytes.clear();
        }
        m_openFile = name;
        m_openSlot = int(slotIndex);
        m_openForWrite = mode != 0;
        return GC_ERR_SUCCESS;
    }
    case 1: // Close
        if (m_openSlot < 0)
            return GC_ERR_ERROR;
        m_openSlot = -1;
        m_openFile.clear();
        return GC_ERR_SUCCESS;
    case 2: { // Read
        if (m_openSlot != slotIndex || m_openFile != name || !buffer)
            return GC_ERR_ERROR;
        auto it = slot.find(name);
        if (it == slot.end())
            return GC_ERR_ERROR;
        // Copies as much as the request, buffer and file allow: a 100-byte file read at offset 90
        // with length 50 and a 64-byte buffer gives 10.
        const size_t n = offset >= it->second.size()
            ? 0
            : std::min({length, buffer->length, it->second.size() - offset});
        std::copy_n(it->second.begin() + long(offset), n, buffer->bytes.begin());
        regs.setInteger("FileOperationResult", int64_t(n));
        return GC_ERR_SUCCESS;
    }
    case 3: { // Write
        if (m_openSlot != slotIndex || m_openFile != name || !m_openForWrite || !buffer
            || length > buffer->length)
            return GC_ERR_ERROR;
        auto &bytes = slot[name];
        // Writes can't start past the end, so files have no holes, and only growth counts against
        // the budget. A 10-byte file written at offset 8 with length 6 grows by 4.
        if (offset > bytes.size()
            || filesystemUsed()
                    + (offset + length > bytes.size() ? offset + length - bytes.size() : 0)
                > kFilesystemSize)
            return GC_ERR_RESOURCE_EXHAUSTED;
        if (offset + length > bytes.size())
            bytes.resize(offset + length);
        std::copy_n(buffer->bytes.begin(), length, bytes.begin() + long(offset));
        regs.setInteger("FileOperationResult", int64_t(length));
        return GC_ERR_SUCCESS;
    }
    default: // Delete
        // The file open under this slot and name can't be deleted.
        if (m_openSlot == slotIndex && m_openFile == name)
            return GC_ERR_RESOURCE_IN_USE;
        return slot.erase(name) ? GC_ERR_SUCCESS : GC_ERR_INVALID_ID;
    }
}

} // namespace simcam
