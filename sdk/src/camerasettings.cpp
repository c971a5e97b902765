// Camera settings files: the camera's streamable features as text, one "name<TAB>value"
// line each, in the order they are to be applied (a camera that marks no feature
// streamable gets every feature that can be written). A selected feature is saved once for
// every entry of its selector, each time after a line that sets the selector; the
// selector's own value closes its block.

#include "atomicfile.h"
#include "guard.h"
#include "portdevice.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace trelvik {

namespace {

const char *const Magic = "# Trelvik camera settings 1";
// Integer selectors are walked over at most this many values.
constexpr long long MaxSelectorValues = 256;

std::string escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool unescape(const std::string &text, std::string *out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            *out += '\\';
            break;
        case 't':
            *out += '\t';
            break;
        case 'n':
            *out += '\n';
            break;
        case 'r':
            *out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// A feature's current value as settings text; false for features that hold none
// (commands, registers, categories) or cannot be read now.
bool valueText(NodeMap &map, const std::string &name, std::string *text)
{
    ZR_FEATURE_INFO info{};
    if (map.info(name, &info) != ZR_ERR_SUCCESS || !info.available || !info.readable)
        return false;
    switch (info.interfaceType) {
    case ZR_FEATURE_INTEGER: {
        long long v = 0;
        if (map.getInt(name, &v, false))
            return false;
        *text = std::to_string(v);
        return true;
    }
    case ZR_FEATURE_BOOLEAN: {
        bool v = false;
        if (map.getBool(name, &v, false))
            return false;
        *text = v ? "1" : "0";
        return true;
    }
    case ZR_FEATURE_FLOAT: {
        double v = 0;
        if (map.getFloat(name, &v, false))
            return false;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        *text = buffer;
        return true;
    }
    case ZR_FEATURE_STRING: {
        std::string v;
        if (map.getString(name, &v, false))
            return false;
        *text = escape(v);
        return true;
    }
    case ZR_FEATURE_ENUMERATION:
        return map.getEnumName(name, text, false) == ZR_ERR_SUCCESS;
    default:
        return false;
    }
}

// Writes a settings value unless the feature already holds it (so that a feature that
// is locked now, but holds the saved value, loads).
ZR_RESULT apply(NodeMap &map, const std::string &name, const std::string &text)
{
    ZR_FEATURE_INFO info{};
    if (ZR_RESULT code = map.info(name, &info))
        return code;
    std::string current;
    if (valueText(map, name, &current) && current == text)
        return ZR_ERR_SUCCESS;
    errno = 0;
    char *end = nullptr;
    switch (info.interfaceType) {
    case ZR_FEATURE_INTEGER: {
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end || errno)
            return ZR_ERR_INVALID_VALUE;
        return map.setInt(name, v, false);
    }
    case ZR_FEATURE_BOOLEAN:
        if (text != "0" && text != "1")
            return ZR_ERR_INVALID_VALUE;
        return map.setBool(name, text == "1", false);
    case ZR_FEATURE_FLOAT: {
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end || !std::isfinite(v))
            return ZR_ERR_INVALID_VALUE;
        return map.setFloat(name, v, false);
    }
    case ZR_FEATURE_STRING: {
        std::string v;
        if (!unescape(text, &v))
            return ZR_ERR_INVALID_VALUE;
        return map.setString(name, v, false);
    }
    case ZR_FEATURE_ENUMERATION:
        return map.setEnumName(name, text, false);
    default:
        return ZR_ERR_INVALID_PARAMETER;
    }
}

// The values a selector takes: its available entries, or an integer range.
std::vector<std::string> selectorValues(NodeMap &map, const std::string &selector)
{
    std::vector<std::string> values;
    ZR_FEATURE_INFO info{};
    if (map.info(selector, &info) != ZR_ERR_SUCCESS)
        return values;
    if (info.interfaceType == ZR_FEATURE_ENUMERATION) {
        std::string entry;
        long long value = 0;
        for (uint32_t i = 0; map.entry(selector, i, &entry, &value) == ZR_ERR_SUCCESS; ++i)
            values.push_back(entry);
    } else if (info.interfaceType == ZR_FEATURE_INTEGER) {
        // Counted from the minimum so that no step leaves 64 bits.
        const uint64_t step = info.intInc > 0 ? uint64_t(info.intInc) : 1;
        const uint64_t span = uint64_t(info.intMax) - uint64_t(info.intMin);
        for (uint64_t k = 0;
             info.intMin <= info.intMax && values.size() < size_t(MaxSelectorValues); k += step) {
            values.push_back(std::to_string((long long)(uint64_t(info.intMin) + k)));
            if (span - k < step)
                break;
        }
    }
    return values;
}

class SettingsWriter
{
public:
    explicit SettingsWriter(NodeMap &map) : m_map(map) {}

    ZR_RESULT collect()
    {
        std::vector<std::string> streamable = m_map.streamable();
        if (streamable.empty())
            streamable = writableFeatures();
        const std::set<std::string> saved(streamable.begin(), streamable.end());
        std::map<std::string, std::string> selectorOf; // selected streamable feature -> selector
        for (const auto &[selector, selected] : m_map.selectors())
            for (const auto &name : selected)
                if (saved.count(name) && name != selector)
                    selectorOf.emplace(name, selector);
        std::set<std::string> blocks;
        for (const auto &name : streamable) {
            auto it = selectorOf.find(name);
            if (it == selectorOf.end()) {
                line(name);
                continue;
            }
            if (blocks.insert(it->second).second)
                if (ZR_RESULT code = selectorBlock(it->second, selectorOf))
                    return code;
        }
        return ZR_ERR_SUCCESS;
    }

    const std::string &text() const { return m_text; }

private:
    // For a camera whose description marks nothing streamable: every feature of the
    // category walk that holds a value and can be written now, in walk order.
    std::vector<std::string> writableFeatures()
    {
        std::vector<std::string> names;
        std::string name;
        for (uint32_t i = 0; m_map.walkAt(i, &name); ++i) {
            ZR_FEATURE_INFO info{};
            if (m_map.info(name, &info) != ZR_ERR_SUCCESS || !info.available || !info.readable
                || info.locked)
                continue;
            switch (info.interfaceType) {
            case ZR_FEATURE_INTEGER:
            case ZR_FEATURE_BOOLEAN:
            case ZR_FEATURE_FLOAT:
            case ZR_FEATURE_STRING:
            case ZR_FEATURE_ENUMERATION:
                names.push_back(name);
                break;
            default:
                break;
            }
        }
        return names;
    }

    void line(const std::string &name)
    {
        std::string value;
        if (valueText(m_map, name, &value))
            m_text += name + "\t" + value + "\n";
    }

    ZR_RESULT selectorBlock(const std::string &selector,
                            const std::map<std::string, std::string> &selectorOf)
    {
        std::string original;
        if (!valueText(m_map, selector, &original))
            return ZR_ERR_SUCCESS;
        for (const auto &value : selectorValues(m_map, selector)) {
            if (apply(m_map, selector, value) != ZR_ERR_SUCCESS)
                continue; // an entry that cannot be selected now
            m_text += selector + "\t" + value + "\n";
            for (const auto &[name, owner] : selectorOf)
                if (owner == selector)
                    line(name);
        }
        // Back to where the camera was, in the camera and in the file.
        const ZR_RESULT code = apply(m_map, selector, original);
        m_text += selector + "\t" + original + "\n";
        return code;
    }

    NodeMap &m_map;
    std::string m_text;
};

} // namespace

} // namespace trelvik

using namespace trelvik;

extern "C" {

ZR_API ZR_RESULT ZrDeviceSaveSettings(ZR_DEVICE_HANDLE device, const char *path)
{
    const char *const function = __func__;
    return onCamera(function, device, [&](const Camera &camera) -> ZR_RESULT {
        if (!path || !*path)
            return ZR_ERR_INVALID_PARAMETER;
        NodeMap &map = *camera.remote->nodeMap();
        SettingsWriter writer(map);
        takeUnansweredRead();
        ZR_RESULT code = writer.collect();
        // Features whose reads the camera did not answer are missing from the text: such a
        // file is no copy of the camera's settings.
        if (code == ZR_ERR_SUCCESS)
            code = takeUnansweredRead();
        if (code != ZR_ERR_SUCCESS)
            return code;
        std::string header = std::string(Magic) + "\n";
        for (const char *identity : {"DeviceVendorName", "DeviceModelName", "DeviceVersion"}) {
            std::string value;
            if (map.getString(identity, &value, false) == ZR_ERR_SUCCESS)
                header += std::string("# ") + identity + "\t" + escape(value) + "\n";
        }
        AtomicFile file;
        if (!file.open(path)) {
            logLine(ZR_LOG_ERROR, "%s: cannot write %s", function, path);
            return ZR_ERR_IO;
        }
        file.write(header.data(), header.size());
        file.write(writer.text().data(), writer.text().size());
        if (!file.commit()) {
            logLine(ZR_LOG_ERROR, "%s: writing %s failed", function, path);
            return ZR_ERR_IO;
        }
        return ZR_ERR_SUCCESS;
    });
}

ZR_API ZR_RESULT ZrDeviceLoadSettings(ZR_DEVICE_HANDLE device, const char *path)
{
    const char *const function = __func__;
    return onCamera(function, device, [&](const Camera &camera) -> ZR_RESULT {
        if (!path || !*path)
            return ZR_ERR_INVALID_PARAMETER;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            logLine(ZR_LOG_ERROR, "%s: cannot read %s", function, path);
            return ZR_ERR_IO;
        }
        // The whole file is checked before anything is applied.
        struct Entry {
            int line;
            std::string name, value;
        };
        std::vector<Entry> entries;
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            if (number == 1) {
                if (text != Magic) {
                    logLine(ZR_LOG_ERROR, "%s: %s is not a camera settings file", function, path);
                    return ZR_ERR_INVALID_PARAMETER;
                }
                continue;
            }
            if (text.empty() || text[0] == '#')
                continue;
            const size_t tab = text.find('\t');
            const std::string name = text.substr(0, tab);
            if (tab == std::string::npos || name.empty()
                || name.find_first_of(" \\") != std::string::npos) {
                logLine(ZR_LOG_ERROR, "%s: %s line %d is malformed", function, path, number);
                return ZR_ERR_INVALID_PARAMETER;
            }
            entries.push_back({number, name, text.substr(tab + 1)});
        }
        if (number == 0) {
            logLine(ZR_LOG_ERROR, "%s: %s is empty", function, path);
            return ZR_ERR_INVALID_PARAMETER;
        }
        // Features that depend on each other (a width bounded by an offset) may need a second
        // pass; every pass applies the whole file in its order, so that selected features
        // always follow their selector.
        NodeMap &map = *camera.remote->nodeMap();
        size_t failures = entries.size() + 1;
        for (int pass = 0; pass < 3; ++pass) {
            const Entry *first = nullptr;
            ZR_RESULT firstCode = ZR_ERR_SUCCESS;
            size_t failed = 0;
            for (const Entry &entry : entries) {
                const ZR_RESULT code = map.contains(entry.name)
                    ? apply(map, entry.name, entry.value)
                    : ZR_ERR_NOT_AVAILABLE;
                if (code != ZR_ERR_SUCCESS && failed++ == 0) {
                    first = &entry;
                    firstCode = code;
                }
            }
            if (failed == 0)
                return ZR_ERR_SUCCESS;
            if (failed >= failures || pass == 2) {
                logLine(ZR_LOG_ERROR, "%s: %s line %d: %s could not be set to \"%s\" (%d)",
                        function, path, first->line, first->name.c_str(), first->value.c_str(),
                        firstCode);
                return firstCode;
            }
            failures = failed;
        }
        return ZR_ERR_SUCCESS;
    });
}

} // extern "C"
