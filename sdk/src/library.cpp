/*
 * Holds the process-wide library state between ZrLibInit and ZrLibClose under one mutex: the
 * loaded producers, weak links to their opened systems at the same index, and the files that
 * failed to load. A second lifecycle mutex keeps ZrLibInit and ZrLibClose from overlapping.
 * ZrLibInit scans the colon-separated search path for .cti files and publishes the results all at
 * once; the C getters read them under the lock. ZrLibSystemOpen reuses or opens a producer's
 * system and returns a registry handle. ZrLibClose clears the initialised flag, waits for opens
 * counted by openInSession, closes every module still held by a handle and waits for producers to
 * be released, all within one 30-second deadline.
 */
#include "library.h"

#include "guard.h"
#include "log.h"
#include "text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

namespace trelvik {

namespace {

struct LoadFailure {
    std::string path;
    std::string fileName;
    std::string reason;
};

struct State {
    std::mutex lifecycle; // serialises ZrLibInit and ZrLibClose
    std::mutex mutex;     // guards the members below
    bool initialised = false;
    // Counts calls inside openInSession; ZrLibClose waits on opened until it reaches 0.
    int opening = 0; // opens under way (openInSession)
    std::condition_variable opened; // opening fell to 0
    std::vector<std::shared_ptr<Producer>> producers;
    // Sized to match producers at ZrLibInit, so producer index i maps to systems[i].
    std::vector<std::weak_ptr<SystemModule>> systems; // by producer index
    std::vector<LoadFailure> failures;                // producer files that did not load
};

State &state()
{
    static State *instance = new State;
    return *instance;
}

bool endsWithCti(const std::string &name)
{
    // Needs more than the suffix and matches case-sensitively: "a.cti" qualifies, while ".cti" and
    // "A.CTI" do not.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".cti") == 0;
}

// The producer files of the search path, in path order and by name within a folder;
// a file reached twice (same device and inode) is listed once.
std::vector<std::pair<std::string, std::string>> findProducerFiles(const std::string &searchPath)
{
    std::vector<std::pair<std::string, std::string>> files; // path text, file name
    std::set<std::pair<dev_t, ino_t>> seen;
    size_t start = 0;
    // The <= makes sure the text after the last colon is read too. "/a::/b" yields "/a", an empty
    // part that is skipped, and "/b"; an empty path yields nothing.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string folder = searchPath.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        DIR *dir = opendir(folder.c_str());
        // Folders that cannot be opened are skipped without a report.
        if (!dir)
            continue;
        std::vector<std::string> names;
        while (dirent *entry = readdir(dir))
            if (endsWithCti(entry->d_name))
                names.emplace_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const auto &name : names) {
            const std::string path = folder + "/" + name;
            struct stat info {};
            // stat follows links, so a link to a file already listed matches its device and inode
            // and is dropped; anything but a regular file is skipped.
            if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            if (!seen.insert({info.st_dev, info.st_ino}).second)
                continue;
            files.emplace_back(path, name);
        }
    }
    return files;
}

bool isWritableFolder(const char *path)
{
    struct stat info {};
    // Requires write and search permission on the folder for the calling process.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) && access(path, W_OK | X_OK) == 0;
}

bool exists(const char *path)
{
    struct stat info {};
    return stat(path, &info) == 0;
}

} // namespace

std::vector<std::shared_ptr<Producer>> producers()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returns a copy, so callers use the list without holding the lock.
    return s.producers;
}

bool initialised()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.initialised;
}

void *addModuleHandle(const std::shared_ptr<Module> &module)
{
    // addOwned gives null once the module is closed, and opens counts only handles actually given.
    void *handle = module->addOwned(std::make_shared<ModuleHandle>(module));
    if (handle)
        ++module->opens;
    return handle;
}

ZR_RESULT openInSession(const std::function<ZR_RESULT()> &open)
{
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.initialised)
            return ZR_ERR_NOT_INITIALIZED;
        // Counted under the same lock that ZrLibClose uses to clear initialised, so each open is
        // either refused or waited for.
        ++s.opening;
    }
    // The destructor lowers the count and wakes ZrLibClose even when open throws.
    struct Done {
        State &s;
        ~Done()
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (--s.opening == 0)
                s.opened.notify_all();
        }
    } done{s};
    return open();
}

void closeModuleHandle(const std::shared_ptr<ModuleHandle> &handle)
{
    const std::shared_ptr<Module> &module = handle->module;
    // Node-map callbacks registered through this handle are dropped before the handle leaves the
    // registry.
    if (NodeMap *map = module->nodeMap())
        map->dropCallbacks(handle->handle());
    module->disown(handle->handle());
    registry().remove(handle->handle());
    // Other handles keep the module open; the last one closes it and removes every handle that it
    // and its descendants owned.
    if (--module->opens > 0)
        return;
    std::vector<void *> handles;
    module->close(&handles);
    registry().remove(handles);
}

} // namespace trelvik

using namespace trelvik;

extern "C" {

ZR_API ZR_RESULT ZrLibInit(const char *producerPath, const char *, const char *genicamCache,
                           const char *)
{
    const char *const function = __func__;
    return shielded(function, [&]() -> ZR_RESULT {
        ensureLogger();
        State &s = state();
        // Held for the whole call, producer loading included, so a concurrent ZrLibClose or second
        // ZrLibInit waits.
        std::lock_guard<std::mutex> lifecycle(s.lifecycle);
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.initialised)
                return fail(function, ZR_ERR_RESOURCE_IN_USE);
        }
        // XML is unpacked in memory; a cache folder is only checked when it is named and
        // exists.
        if (genicamCache && *genicamCache && exists(genicamCache)
            && !isWritableFolder(genicamCache))
            return fail(function, ZR_ERR_GENICAM_CACHE);

        std::vector<std::shared_ptr<Producer>> loaded;
        std::vector<LoadFailure> failures;
        // A null search path is read as empty: no producers are found and the call still succeeds.
        for (const auto &[path, name] : findProducerFiles(producerPath ? producerPath : "")) {
            std::string why;
            if (auto producer = Producer::load(path, name, &why)) {
                loaded.push_back(std::move(producer));
                continue;
            }
            logLine(ZR_LOG_ERROR, "%s: %s skipped: %s", function, path.c_str(), why.c_str());
            failures.push_back({path, name, why});
        }
        // Everything is published together under the lock, so getters see either no initialisation
        // or the full result.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.systems.assign(loaded.size(), {});
        s.producers = std::move(loaded);
        s.failures = std::move(failures);
        s.initialised = true;
        logLine(ZR_LOG_INFO, "%s: %zu producers", function, s.producers.size());
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrLibClose(void)
{
    const char *const function = __func__;
    const ZR_RESULT result = shielded(function, [&]() -> ZR_RESULT {
        State &s = state();
        std::lock_guard<std::mutex> lifecycle(s.lifecycle);
        std::vector<std::weak_ptr<Producer>> released;
        // Calls still running on other threads are waited for, at most this long.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            if (!s.initialised)
                return ZR_ERR_NOT_INITIALIZED;
            // Cleared first, so from here on getters and new openInSession calls fail as not
            // initialised.
            s.initialised = false;
            // Opens already under way finish first, so that their handles close below; an
            // open past the limit finds its parent closed and gives no handle.
            s.opened.wait_until(lock, deadline, [&s] { return s.opening == 0; });
            for (const auto &producer : s.producers)
                released.push_back(producer);
            s.producers.clear();
            s.systems.clear();
            s.failures.clear();
        }
        // Every handle goes stale; waits on other threads see their modules closed. Calls
        // in flight may have added handles to a module since; its close gives them back.
        std::vector<std::shared_ptr<Object>> objects = registry().takeAll();
        std::vector<void *> added;
        for (const auto &object : objects)
            if (auto handle = std::dynamic_pointer_cast<ModuleHandle>(object))
                handle->module->close(&added);
        registry().remove(added);
        objects.clear();
        // Calls still running on other threads hold their producer; unload only after them.
        for (const auto &weak : released)
            while (!weak.expired() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ZR_ERR_SUCCESS;
    });
    // Every line logged so far is in the log's outputs when the close returns.
    flushLog();
    return result;
}

ZR_API ZR_RESULT ZrLibSystemGetCount(uint32_t *count)
{
    const char *const function = __func__;
    return shielded(function, [&]() -> ZR_RESULT {
        if (!count)
            return fail(function, ZR_ERR_INVALID_PARAMETER);
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // When not initialised, the count is still set to 0 before the error is returned.
        if (!s.initialised) {
            *count = 0;
            return fail(function, ZR_ERR_NOT_INITIALIZED);
        }
        *count = static_cast<uint32_t>(s.producers.size());
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrLibSystemGetInfo(uint32_t index, ZR_TL_INFO *info)
{
    const char *const function = __func__;
    return shielded(function, [&]() -> ZR_RESULT {
        if (!info)
            return fail(function, ZR_ERR_INVALID_PARAMETER);
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.initialised)
            return fail(function, ZR_ERR_NOT_INITIALIZED);
        if (index >= s.producers.size())
            return fail(function, ZR_ERR_INVALID_INDEX);
        *info = s.producers[index]->info();
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrLibFailedProducerGetCount(uint32_t *count)
{
    const char *const function = __func__;
    return shielded(function, [&]() -> ZR_RESULT {
        if (!count)
            return fail(function, ZR_ERR_INVALID_PARAMETER);
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        *count = static_cast<uint32_t>(s.failures.size());
        return s.initialised ? ZR_ERR_SUCCESS : fail(function, ZR_ERR_NOT_INITIALIZED);
    });
}

ZR_API ZR_RESULT ZrLibFailedProducerGetInfo(uint32_t index, ZR_TL_INFO *info, char *reason,
                                            uint64_t reasonSize)
{
    const char *const function = __func__;
    return shielded(function, [&]() -> ZR_RESULT {
        if (!info || !reason || reasonSize == 0)
            return fail(function, ZR_ERR_INVALID_PARAMETER);
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.initialised)
            return fail(function, ZR_ERR_NOT_INITIALIZED);
        if (index >= s.failures.size())
            return fail(function, ZR_ERR_INVALID_INDEX);
        const LoadFailure &failure = s.failures[index];
        *info = ZR_TL_INFO{};
        // info is zeroed first. A failed file has only its name, which also serves as the display
        // name, and its path.
        copyText(info->fileName, failure.fileName);
        copyText(info->path, failure.path);
        copyText(info->displayName, failure.fileName);
        copyText(reason, static_cast<size_t>(reasonSize), failure.reason);
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrLibSystemOpen(uint32_t index, ZR_SYSTEM_HANDLE *system)
{
    const char *const function = __func__;
    return shielded(function, [&]() -> ZR_RESULT {
        if (!system)
            return fail(function, ZR_ERR_INVALID_PARAMETER);
        *system = nullptr;
        // *system was nulled above, so every failure leaves it null.
        State &s = state();
        // The lock is held through TLOpen and node-map loading, so two threads opening the same
        // index share one system.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.initialised)
            return fail(function, ZR_ERR_NOT_INITIALIZED);
        if (index >= s.producers.size())
            return fail(function, ZR_ERR_INVALID_INDEX);
        std::shared_ptr<SystemModule> module = s.systems[index].lock();
        // Only a weak link is kept, so a system that was closed or whose last handle is gone is
        // opened afresh.
        if (!module || !module->alive()) {
            const auto &producer = s.producers[index];
            gentl::TL_HANDLE tl = nullptr;
            const gentl::GC_ERROR err = producer->api().TLOpen(&tl);
            if (err != gentl::GC_ERR_SUCCESS || !tl)
                return fail(function, err != gentl::GC_ERR_SUCCESS ? err : ZR_ERR_ERROR);
            module = std::make_shared<SystemModule>(producer, tl);
            if (const ZR_RESULT code = module->loadNodeMap())
                return fail(function, code);
            module->watchProducerInvalidations();
            s.systems[index] = module;
        }
        *system = addModuleHandle(module);
        // Null when another thread closed the system just now: as if it were still open.
        return *system ? ZR_ERR_SUCCESS : fail(function, ZR_ERR_RESOURCE_IN_USE);
    });
}

} // extern "C"
