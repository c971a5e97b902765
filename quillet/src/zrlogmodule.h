#pragma once
// The registry of log modules: names with level masks of their own.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ZrLogModule
{
public:
    ZrLogModule(const std::string &name, unsigned int levelMask);
    ~ZrLogModule();

    const std::string &name() const { return m_name; }
    uint32_t levelMask() const { return m_levelMask; }

private:
    std::string m_name;
    uint32_t m_levelMask;
};

// Thread-safe ordered list of modules. The modules belong to the list's owner,
// who deletes them through Clear(true).
class ZrLogModuleVectorTS
{
public:
    ZrLogModuleVectorTS();
    ~ZrLogModuleVectorTS();
    ZrLogModuleVectorTS(const ZrLogModuleVectorTS &) = delete;
    ZrLogModuleVectorTS &operator=(const ZrLogModuleVectorTS &) = delete;

    uint32_t GetCount();
    bool Add(ZrLogModule *module);
    // Exact, case-sensitive match; with take the module leaves the list and the
    // caller owns it.
    ZrLogModule *FindByName(const char *name, bool take);
    ZrLogModule *FindByIndex(unsigned int index, bool take);
    // Adds a module of that name unless one exists; the check and the addition are
    // one step, so two threads cannot both add the same name.
    bool AddUnique(const char *name, unsigned int levelMask);
    void Clear(bool deleteModules);

private:
    size_t _indexOf(const char *name) const; // the count when absent
    ZrLogModule *_takeAt(size_t index, bool take);

    std::mutex m_mutex;
    std::vector<ZrLogModule *> m_modules;
};
