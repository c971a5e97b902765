/*
 * Keeps a mutex-guarded, ordered list of raw module pointers. Modules can be looked up by exact
 * name or by position, and with take the module leaves the list and its ownership passes to the
 * caller. AddUnique runs the name check and the insertion under one lock. The modules are deleted
 * only through Clear(true).
 */
#include "zrlogmodule.h"

#include <cstring>

ZrLogModule::ZrLogModule(const std::string &name, unsigned int levelMask)
    : m_name(name), m_levelMask(levelMask)
{}

ZrLogModule::~ZrLogModule() = default;

ZrLogModuleVectorTS::ZrLogModuleVectorTS() = default;

// Frees the list's storage only; the owner deletes the modules through Clear(true).
ZrLogModuleVectorTS::~ZrLogModuleVectorTS() = default;

uint32_t ZrLogModuleVectorTS::GetCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_modules.size());
}

bool ZrLogModuleVectorTS::Add(ZrLogModule *module)
{
    if (!module)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modules.push_back(module);
    return true;
}

// The caller holds m_mutex and has already checked that index is below size(). With take, the
// erase moves each later module down one place.
ZrLogModule *ZrLogModuleVectorTS::_takeAt(size_t index, bool take)
{
    ZrLogModule *module = m_modules[index];
    if (take)
        m_modules.erase(m_modules.begin() + static_cast<std::ptrdiff_t>(index));
    return module;
}

// The caller holds m_mutex. Lengths are compared before bytes; for example, with ["cam","net"],
// "net" gives 1 and "x" gives 2, which equals size() and means not found.
size_t ZrLogModuleVectorTS::_indexOf(const char *name) const
{
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < m_modules.size(); ++i) {
        const ZrLogModule *module = m_modules[i];
        if (module && module->name().size() == length
            && std::memcmp(module->name().data(), name, length) == 0)
            return i;
    }
    return m_modules.size();
}

ZrLogModule *ZrLogModuleVectorTS::FindByName(const char *name, bool take)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t index = _indexOf(name);
    return index < m_modules.size() ? _takeAt(index, take) : nullptr;
}

ZrLogModule *ZrLogModuleVectorTS::FindByIndex(unsigned int index, bool take)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_modules.size() ? _takeAt(index, take) : nullptr;
}

bool ZrLogModuleVectorTS::AddUnique(const char *name, unsigned int levelMask)
{
    if (!name)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (_indexOf(name) < m_modules.size())
        return false;
    m_modules.push_back(new ZrLogModule(name, levelMask));
    return true;
}

// With false the pointers are only dropped from the list and the modules themselves stay alive.
void ZrLogModuleVectorTS::Clear(bool deleteModules)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (deleteModules)
        for (ZrLogModule *module : m_modules)
            delete module;
    m_modules.clear();
}
