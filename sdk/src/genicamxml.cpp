#include "genicamxml.h"

#include <arv.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace trelvik {

using namespace gentl;

namespace {

constexpr uint64_t kMaxXmlSize = 64u << 20;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool parseHex(const std::string& text, uint64_t* value)
{
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    if (digits.empty() || digits.size() > 16
        || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return false;
    *value = std::strtoull(digits.c_str(), nullptr, 16);
    return true;
}

bool isZip(const std::string& data)
{
    return data.size() >= 4 && data.compare(0, 4, "PK\x03\x04", 4) == 0;
}

} // namespace

bool unzipXml(const std::string& zip, std::string* xml)
{
    ArvZip* archive = arv_zip_new(zip.data(), zip.size());
    if (!archive)
        return false;
    bool found = false;
    for (const GSList* f = arv_zip_get_file_list(archive); f && !found; f = f->next) {
        const char* name = arv_zip_file_get_name(static_cast<ArvZipFile*>(f->data));
        if (!name || lower(name).size() < 4 || lower(name).compare(lower(name).size() - 4, 4, ".xml") != 0)
            continue;
        size_t size = 0;
        void* data = arv_zip_get_file(archive, name, &size);
        if (data) {
            xml->assign(static_cast<const char*>(data), size);
            g_free(data);
            found = true;
        }
    }
    arv_zip_free(archive);
    return found;
}

ZR_RESULT fetchGenICamXml(const Producer& producer, PORT_HANDLE port, std::string* xml,
                          std::string* why)
{
    const Api& api = producer.api();
    uint32_t count = 0;
    GC_ERROR err = api.GCGetNumPortURLs(port, &count);
    if (err != GC_ERR_SUCCESS) {
        *why = "GCGetNumPortURLs answered " + std::to_string(err);
        return err;
    }
    if (count == 0)
        return ZR_ERR_NO_DATA;
    std::string url;
    err = queryText(
        [&](INFO_DATATYPE* type, void* buffer, size_t* size) {
            return api.GCGetPortURLInfo(port, 0, URL_INFO_URL, type, buffer, size);
        },
        url);
    if (err != GC_ERR_SUCCESS) {
        *why = "GCGetPortURLInfo answered " + std::to_string(err);
        return err;
    }

    const size_t colon = url.find(':');
    const std::string scheme = lower(url.substr(0, colon == std::string::npos ? 0 : colon));
    std::string rest = colon == std::string::npos ? url : url.substr(colon + 1);
    const size_t query = rest.find('?');
    if (query != std::string::npos)
        rest = rest.substr(0, query);
    std::string data;
    if (scheme == "local") {
        // Local:[///]name;address;length with hexadecimal address and length.
        while (!rest.empty() && rest[0] == '/')
            rest.erase(0, 1);
        const size_t first = rest.find(';');
        const size_t second = first == std::string::npos ? first : rest.find(';', first + 1);
        uint64_t address = 0;
        uint64_t length = 0;
        if (second == std::string::npos
            || !parseHex(rest.substr(first + 1, second - first - 1), &address)
            || !parseHex(rest.substr(second + 1), &length) || length == 0 || length > kMaxXmlSize) {
            *why = "malformed URL \"" + url + "\"";
            return ZR_ERR_INVALID_PARAMETER;
        }
        data.resize(length);
        size_t size = length;
        err = api.GCReadPort(port, address, data.data(), &size);
        if (err != GC_ERR_SUCCESS) {
            *why = "reading the XML at 0x" + rest.substr(first + 1, second - first - 1)
                   + " answered " + std::to_string(err);
            return err;
        }
        data.resize(std::min<size_t>(size, length));
    } else if (scheme == "file") {
        // File:///absolute/path or File:relative/path
        std::string path = rest;
        if (path.compare(0, 2, "//") == 0)
            path = path.substr(2);
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *why = "cannot read \"" + path + "\"";
            return ZR_ERR_IO;
        }
        std::ostringstream buffer;
        buffer << in.rdbuf();
        data = buffer.str();
    } else {
        *why = "unsupported URL \"" + url + "\"";
        return ZR_ERR_NOT_IMPLEMENTED;
    }

    if (isZip(data)) {
        if (!unzipXml(data, xml)) {
            *why = "the zipped XML of \"" + url + "\" cannot be unpacked";
            return ZR_ERR_INVALID_PARAMETER;
        }
    } else {
        // Registers are often padded with zeros past the document.
        const size_t end = data.find('\0');
        *xml = end == std::string::npos ? data : data.substr(0, end);
    }
    return ZR_ERR_SUCCESS;
}

} // namespace trelvik
