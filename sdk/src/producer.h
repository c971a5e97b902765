// One loaded GenTL producer (.cti): the shared object, its entry points and its record.
#pragma once

#include <gentl.h>

#include <Trelvik/Trelvik.h>

#include <cstring>
#include <memory>
#include <string>

namespace trelvik {

class Producer
{
public:
    // Loads and initialises the producer at path (the search-path folder's text, "/" and
    // the file name). Null, with the reason in *why, when the file is not a usable
    // GenTL producer.
    static std::shared_ptr<Producer> load(const std::string &path, const std::string &fileName,
                                          std::string *why);
    ~Producer();
    Producer(const Producer &) = delete;
    Producer &operator=(const Producer &) = delete;

    const gentl::Api &api() const { return m_api; }
    const std::string &path() const { return m_path; }
    const std::string &fileName() const { return m_fileName; }
    // The record as read when the producer was loaded.
    const ZR_TL_INFO &info() const { return m_info; }
    // Fills a record from TLGetInfo of an open system (falls back to the loaded record).
    void fillInfo(gentl::TL_HANDLE tl, ZR_TL_INFO *info) const;

private:
    Producer() = default;

    void *m_library = nullptr;
    bool m_initialised = false;
    gentl::Api m_api{};
    std::string m_path;
    std::string m_fileName;
    ZR_TL_INFO m_info{};
};

// The largest text a producer's size answer is taken for: no text or id of a module
// comes near it, and a larger answer is not allocated.
constexpr size_t kMaxTextSize = size_t(1) << 20;

// Reads a text answer of a GenTL info call. call(type, buffer, size) is the info
// function with its leading arguments bound.
template <class Call>
gentl::GC_ERROR queryText(Call &&call, std::string &text)
{
    gentl::INFO_DATATYPE type = gentl::INFO_DATATYPE_UNKNOWN;
    size_t size = 0;
    gentl::GC_ERROR err = call(&type, nullptr, &size);
    if (err != gentl::GC_ERR_SUCCESS)
        return err;
    if (size == 0 || size > kMaxTextSize)
        size = 4096;
    std::string buffer(size, '\0');
    err = call(&type, buffer.data(), &size);
    if (err != gentl::GC_ERR_SUCCESS)
        return err;
    text.assign(buffer.data(), strnlen(buffer.data(), std::min(size, buffer.size())));
    return gentl::GC_ERR_SUCCESS;
}

// Reads a numeric answer of a GenTL info call into value (up to its size).
template <class T, class Call>
gentl::GC_ERROR queryValue(Call &&call, T &value)
{
    gentl::INFO_DATATYPE type = gentl::INFO_DATATYPE_UNKNOWN;
    unsigned char buffer[16] = {};
    size_t size = sizeof(T);
    gentl::GC_ERROR err = call(&type, buffer, &size);
    if (err != gentl::GC_ERR_SUCCESS)
        return err;
    if (size > sizeof(buffer))
        return gentl::GC_ERR_BUFFER_TOO_SMALL;
    T result{};
    std::memcpy(&result, buffer, std::min(size, sizeof(T)));
    value = result;
    return gentl::GC_ERR_SUCCESS;
}

} // namespace trelvik
