// Camera files through the camera's file-access features. A file is named by a slot (a
// FileSelector entry) and a name within it, which cameras with the string feature
// FileAccessFilename take there; other cameras name the file by the FileSelector entry
// itself, as the standard has it.

#include "atomicfile.h"
#include "guard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trelvik {

namespace {

constexpr uint32_t CommandTimeoutMs = 10000;
constexpr uint64_t MaxChunk = 64 * 1024;

// The progress callback of one device module. The lock is held while the callback
// runs, so that no callback runs once UnRegister has returned; it is recursive so
// that a callback may unregister itself.
struct ProgressCallback {
    std::recursive_mutex mutex;
    void *context = nullptr;
    ZR_FILE_ACCESS_CB callback = nullptr;
    std::weak_ptr<Module> module;
};

struct Callbacks {
    std::mutex mutex; // guards byModule
    std::map<const Module *, std::shared_ptr<ProgressCallback>> byModule;
};

Callbacks &callbacks()
{
    static Callbacks *instance = new Callbacks;
    return *instance;
}

std::shared_ptr<ProgressCallback> callbackOf(const std::shared_ptr<Module> &module)
{
    Callbacks &c = callbacks();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.byModule.find(module.get());
    if (it == c.byModule.end() || it->second->module.lock() != module)
        return nullptr;
    return it->second;
}

// One transfer on the camera's file-access features.
class FileSession
{
public:
    FileSession(std::shared_ptr<Module> device, std::shared_ptr<Module> remote)
        : m_device(std::move(device)), m_remote(std::move(remote)), m_map(*m_remote->nodeMap())
    {}

    // Selects the slot and the file; Open with the mode ("Read" or "Write") when given.
    ZR_RESULT select(const char *slot, const char *fileName)
    {
        const bool named = m_map.contains("FileAccessFilename");
        const std::string selector = named ? (slot && *slot ? slot : "") : fileName;
        if (selector.empty())
            return ZR_ERR_INVALID_PARAMETER;
        if (ZR_RESULT code = m_map.setEnumName("FileSelector", selector, false))
            return failed("FileSelector", code);
        if (named)
            if (ZR_RESULT code = m_map.setString("FileAccessFilename", fileName, false))
                return failed("FileAccessFilename", code);
        return ZR_ERR_SUCCESS;
    }

    // The file counts as open once the Open command may have reached the camera, unless the
    // camera answers that it failed: an Open whose answer is lost may have opened it.
    ZR_RESULT open(const char *mode)
    {
        if (ZR_RESULT code = m_map.setEnumName("FileOpenMode", mode, false))
            return failed("FileOpenMode", code);
        return operation("Open", nullptr, &m_open);
    }

    bool isOpen() const { return m_open; }

    ZR_RESULT close()
    {
        if (!m_open)
            return ZR_ERR_SUCCESS;
        m_open = false;
        return operation("Close");
    }

    // Runs one file operation; the result is its FileOperationResult. mayHaveRun (when not
    // null) tells whether the camera may have run it: from its command on, unless the
    // camera answers that it failed.
    ZR_RESULT operation(const char *name, long long *result = nullptr, bool *mayHaveRun = nullptr)
    {
        bool ignored = false;
        bool &ran = mayHaveRun ? *mayHaveRun : ignored;
        ran = false;
        if (ZR_RESULT code = m_map.setEnumName("FileOperationSelector", name, false))
            return failed("FileOperationSelector", code);
        ran = true;
        if (ZR_RESULT code =
                m_map.execute("FileOperationExecute", CommandTimeoutMs, m_remote->alive()))
            return failed(name, code);
        std::string status;
        if (ZR_RESULT code = m_map.getEnumName("FileOperationStatus", &status, false))
            return failed("FileOperationStatus", code);
        if (status != "Success") {
            ran = false;
            logLine(ZR_LOG_ERROR, "Camera file %s: %s", name, status.c_str());
            return ZR_ERR_IO;
        }
        if (result)
            if (ZR_RESULT code = m_map.getInt("FileOperationResult", result, false))
                return failed("FileOperationResult", code);
        return ZR_ERR_SUCCESS;
    }

    // The bytes one transfer moves: the camera's buffer, at most MaxChunk whatever its
    // register claims.
    ZR_RESULT chunkSize(uint64_t *size)
    {
        if (ZR_RESULT code = m_map.registerLength("FileAccessBuffer", size))
            return failed("FileAccessBuffer", code);
        *size = std::min<uint64_t>(*size, MaxChunk);
        return *size > 0 ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_BUFFER;
    }

    ZR_RESULT write(const uint8_t *data, uint64_t offset, uint64_t length, long long *written)
    {
        if (ZR_RESULT code = m_map.writeRegister("FileAccessBuffer", 0, data, length, false))
            return failed("FileAccessBuffer", code);
        if (ZR_RESULT code = place(offset, length))
            return code;
        return operation("Write", written);
    }

    ZR_RESULT read(uint8_t *data, uint64_t offset, uint64_t length, long long *got)
    {
        if (ZR_RESULT code = place(offset, length))
            return code;
        if (ZR_RESULT code = operation("Read", got))
            return code;
        if (*got < 0 || uint64_t(*got) > length)
            return failed("FileOperationResult", ZR_ERR_INVALID_VALUE);
        if (ZR_RESULT code = m_map.readRegister("FileAccessBuffer", 0, data, size_t(*got)))
            return failed("FileAccessBuffer", code);
        return ZR_ERR_SUCCESS;
    }

    // The size of the selected file, from the slot's file list or from FileSize; -1
    // when the camera does not tell.
    long long fileSize(const char *fileName)
    {
        long long count = 0;
        if (m_map.contains("FilenameCount") && m_map.getInt("FilenameCount", &count, false) == 0) {
            for (long long i = 0; i < count; ++i) {
                std::string name;
                long long size = 0;
                if (m_map.setInt("FilenameIndex", i, false) == 0
                    && m_map.getString("Filename", &name, false) == 0 && name == fileName
                    && m_map.getInt("FileSize", &size, false) == 0)
                    return size;
            }
            return -1;
        }
        long long size = -1;
        if (m_map.getInt("FileSize", &size, false) != 0)
            return -1;
        return size;
    }

    // Refuses, before the camera's file is opened for writing (which empties an older file
    // of that name), a file that cannot fit: larger than the free space the camera tells
    // plus the older file. A camera that does not tell its free space is not asked.
    ZR_RESULT room(uint64_t size, const char *fileName)
    {
        long long free = 0;
        if (!m_map.contains("FilesystemFreeSize")
            || m_map.getInt("FilesystemFreeSize", &free, false) != ZR_ERR_SUCCESS || free < 0
            || size <= uint64_t(free))
            return ZR_ERR_SUCCESS;
        const long long older = fileSize(fileName);
        if (older > 0 && size <= uint64_t(free) + uint64_t(older))
            return ZR_ERR_SUCCESS;
        logLine(ZR_LOG_ERROR, "Camera file %s: %llu bytes do not fit in %lld free bytes%s",
                fileName, (unsigned long long)size, free, older > 0 ? " and the older file's" : "");
        return ZR_ERR_FILE_TOO_LARGE;
    }

    ~FileSession() { close(); }

private:
    ZR_RESULT place(uint64_t offset, uint64_t length)
    {
        if (ZR_RESULT code = m_map.setInt("FileAccessOffset", (long long)offset, false))
            return failed("FileAccessOffset", code);
        if (ZR_RESULT code = m_map.setInt("FileAccessLength", (long long)length, false))
            return failed("FileAccessLength", code);
        return ZR_ERR_SUCCESS;
    }

    ZR_RESULT failed(const char *what, ZR_RESULT code)
    {
        logLine(ZR_LOG_ERROR, "Camera file access failed at %s: %d", what, code);
        return code;
    }

    std::shared_ptr<Module> m_device;
    std::shared_ptr<Module> m_remote;
    NodeMap &m_map;
    bool m_open = false;
};

void report(const std::shared_ptr<ProgressCallback> &cb, long long remaining, const char *fileName,
            const char *operation)
{
    if (!cb)
        return;
    std::lock_guard<std::recursive_mutex> lock(cb->mutex);
    if (cb->callback)
        cb->callback(cb->context, &remaining, fileName, operation);
}

// True when the caller wants the transfer to end before its next block.
bool cancelled(ZR_FILE_CANCEL_CB cancel, void *context)
{
    return cancel && cancel(context) != 0;
}

bool readLocalFile(const char *path, std::vector<uint8_t> *data)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data->insert(data->end(), chunk, chunk + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

} // namespace

} // namespace trelvik

using namespace trelvik;

extern "C" {

ZR_API ZR_RESULT ZrDeviceLoadFile(ZR_MODULE_HANDLE module, const char *cameraFileName,
                                  const char *localPath, const char *selector, long long *progress)
{
    return ZrDeviceLoadFileCancellable(module, cameraFileName, localPath, selector, progress,
                                       nullptr, nullptr);
}

ZR_API ZR_RESULT ZrDeviceLoadFileCancellable(ZR_MODULE_HANDLE module, const char *cameraFileName,
                                             const char *localPath, const char *selector,
                                             long long *progress, ZR_FILE_CANCEL_CB cancel,
                                             void *cancelContext)
{
    const char *const function = __func__;
    return onCamera(function, module, [&](const Camera &camera) -> ZR_RESULT {
        if (!cameraFileName || !*cameraFileName || !localPath)
            return ZR_ERR_INVALID_PARAMETER;
        std::vector<uint8_t> data;
        if (!readLocalFile(localPath, &data)) {
            logLine(ZR_LOG_ERROR, "%s: cannot read %s", function, localPath);
            return ZR_ERR_IO;
        }
        auto cb = callbackOf(camera.device);
        FileSession session(camera.device, camera.remote);
        uint64_t chunk = 0;
        ZR_RESULT code = session.select(selector, cameraFileName);
        if (code == ZR_ERR_SUCCESS)
            code = session.chunkSize(&chunk);
        if (code == ZR_ERR_SUCCESS)
            code = session.room(data.size(), cameraFileName);
        if (code == ZR_ERR_SUCCESS)
            code = session.open("Write");
        // From here on the camera's file of that name is this upload's: opening it for
        // writing emptied an older one. Before, the camera's files are as they were.
        const bool opened = session.isOpen();
        uint64_t done = 0;
        if (progress)
            *progress = 0;
        report(cb, (long long)data.size(), cameraFileName, "Upload");
        while (code == ZR_ERR_SUCCESS && done < data.size()) {
            if (cancelled(cancel, cancelContext)) {
                code = ZR_ERR_ABORT;
                break;
            }
            const uint64_t length = std::min<uint64_t>(chunk, data.size() - done);
            long long written = 0;
            code = session.write(data.data() + done, done, length, &written);
            if (code == ZR_ERR_SUCCESS && (written <= 0 || uint64_t(written) > length))
                code = ZR_ERR_IO; // the camera took nothing (full) or claims too much
            if (code != ZR_ERR_SUCCESS)
                break;
            done += uint64_t(written);
            if (progress)
                *progress = (long long)done;
            report(cb, (long long)(data.size() - done), cameraFileName, "Upload");
        }
        const ZR_RESULT closed = session.close();
        if (code == ZR_ERR_SUCCESS)
            code = closed;
        if (code != ZR_ERR_SUCCESS && opened) {
            // The camera holds a part of the file at most: it must not pass for the whole.
            // A file still open cannot be deleted, so a refused close is tried once more.
            if (closed != ZR_ERR_SUCCESS)
                session.operation("Close");
            const bool deleted = session.operation("Delete") == ZR_ERR_SUCCESS;
            logLine(code == ZR_ERR_ABORT ? ZR_LOG_WARNING : ZR_LOG_ERROR,
                    "%s: %s to %s %s (%d) after %llu of %zu bytes; %s", function, localPath,
                    cameraFileName, code == ZR_ERR_ABORT ? "cancelled" : "failed", code,
                    (unsigned long long)done, data.size(),
                    deleted ? "the camera's file deleted" : "the camera's part NOT deleted");
            if (!deleted)
                code = ZR_ERR_FILE_PART_LEFT;
            else if (code != ZR_ERR_ABORT)
                code = ZR_ERR_FILE_DELETED;
        } else if (code != ZR_ERR_SUCCESS) {
            logLine(ZR_LOG_ERROR, "%s: %s to %s failed before the camera's file was opened",
                    function, localPath, cameraFileName);
        }
        return code;
    });
}

ZR_API ZR_RESULT ZrDeviceSaveFile(ZR_MODULE_HANDLE module, const char *localPath,
                                  const char *cameraFileName, const char *selector,
                                  long long *progress)
{
    return ZrDeviceSaveFileCancellable(module, localPath, cameraFileName, selector, progress,
                                       nullptr, nullptr);
}

ZR_API ZR_RESULT ZrDeviceSaveFileCancellable(ZR_MODULE_HANDLE module, const char *localPath,
                                             const char *cameraFileName, const char *selector,
                                             long long *progress, ZR_FILE_CANCEL_CB cancel,
                                             void *cancelContext)
{
    const char *const function = __func__;
    return onCamera(function, module, [&](const Camera &camera) -> ZR_RESULT {
        if (!cameraFileName || !*cameraFileName || !localPath || !*localPath)
            return ZR_ERR_INVALID_PARAMETER;
        auto cb = callbackOf(camera.device);
        FileSession session(camera.device, camera.remote);
        AtomicFile file;
        uint64_t chunk = 0;
        ZR_RESULT code = session.select(selector, cameraFileName);
        const long long size = code == ZR_ERR_SUCCESS ? session.fileSize(cameraFileName) : -1;
        if (code == ZR_ERR_SUCCESS)
            code = session.chunkSize(&chunk);
        if (code == ZR_ERR_SUCCESS)
            code = session.open("Read");
        if (code == ZR_ERR_SUCCESS && !file.open(localPath)) {
            logLine(ZR_LOG_ERROR, "%s: cannot write %s", function, localPath);
            code = ZR_ERR_IO;
        }
        std::vector<uint8_t> buffer(code == ZR_ERR_SUCCESS ? size_t(chunk) : 0);
        uint64_t done = 0;
        if (progress)
            *progress = 0;
        report(cb, size < 0 ? 0 : size, cameraFileName, "Download");
        while (code == ZR_ERR_SUCCESS && (size < 0 || done < uint64_t(size))) {
            if (cancelled(cancel, cancelContext)) {
                code = ZR_ERR_ABORT; // the local file is not committed
                break;
            }
            const uint64_t want =
                size < 0 ? chunk : std::min<uint64_t>(chunk, uint64_t(size) - done);
            long long got = 0;
            code = session.read(buffer.data(), done, want, &got);
            if (code != ZR_ERR_SUCCESS || got == 0)
                break; // the end of a file of unknown size, or a failure
            file.write(buffer.data(), size_t(got));
            done += uint64_t(got);
            if (progress)
                *progress = (long long)done;
            report(cb, size < 0 ? 0 : size - (long long)done, cameraFileName, "Download");
        }
        if (code == ZR_ERR_SUCCESS && size >= 0 && done < uint64_t(size))
            code = ZR_ERR_IO; // the camera's file ended early
        const ZR_RESULT closed = session.close();
        if (code == ZR_ERR_SUCCESS)
            code = closed;
        if (code == ZR_ERR_SUCCESS && !file.commit())
            code = ZR_ERR_IO;
        if (code != ZR_ERR_SUCCESS)
            logLine(ZR_LOG_ERROR, "%s: %s to %s failed after %llu bytes", function, cameraFileName,
                    localPath, (unsigned long long)done);
        return code;
    });
}

ZR_API ZR_RESULT ZrDeviceDeleteFile(ZR_MODULE_HANDLE module, const char *cameraFileName,
                                    const char *selector)
{
    return onCamera(__func__, module, [&](const Camera &camera) -> ZR_RESULT {
        if (!cameraFileName || !*cameraFileName)
            return ZR_ERR_INVALID_PARAMETER;
        FileSession session(camera.device, camera.remote);
        ZR_RESULT code = session.select(selector, cameraFileName);
        if (code == ZR_ERR_SUCCESS)
            code = session.operation("Delete");
        return code;
    });
}

ZR_API ZR_RESULT ZrDeviceRegisterFileAccessCB(ZR_MODULE_HANDLE module, void *context,
                                              ZR_FILE_ACCESS_CB callback)
{
    return onCamera(__func__, module, [&](const Camera &camera) -> ZR_RESULT {
        if (!callback)
            return ZR_ERR_INVALID_PARAMETER;
        auto cb = callbackOf(camera.device);
        if (!cb) {
            cb = std::make_shared<ProgressCallback>();
            cb->module = camera.device;
            Callbacks &c = callbacks();
            std::lock_guard<std::mutex> lock(c.mutex);
            c.byModule[camera.device.get()] = cb;
        }
        std::lock_guard<std::recursive_mutex> lock(cb->mutex);
        cb->context = context;
        cb->callback = callback;
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrDeviceUnRegisterFileAccessCB(ZR_MODULE_HANDLE module)
{
    return onCamera(__func__, module, [&](const Camera &camera) -> ZR_RESULT {
        auto cb = callbackOf(camera.device);
        if (!cb)
            return ZR_ERR_SUCCESS;
        {
            Callbacks &c = callbacks();
            std::lock_guard<std::mutex> lock(c.mutex);
            c.byModule.erase(camera.device.get());
        }
        // Waits for a callback that runs now; none starts after this.
        std::lock_guard<std::recursive_mutex> lock(cb->mutex);
        cb->callback = nullptr;
        cb->context = nullptr;
        return ZR_ERR_SUCCESS;
    });
}

} // extern "C"
