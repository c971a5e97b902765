/*
 * Loads a module's GenICam XML by asking the producer for the port's first URL. A "Local:" URL is
 * read from port memory at the hexadecimal address and length it names, and a "File:" URL is read
 * from disk through readXmlFile(). Other schemes are refused. Data that starts with a ZIP local
 * header is unpacked; any other data is cut at its first zero byte. Failures set *why and return a
 * code, and producer errors are passed up as they came.
 */
#include "genicamxml.h"

#include "zipxml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace trelvik {

using namespace gentl;

namespace {

// The unsigned char parameter keeps std::tolower defined for bytes above 127.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Accepts an optional 0x or 0X prefix and at most 16 hex digits, so the value always fits
// uint64_t. For example, "0x8000" gives 32768. "0x" alone is not stripped, because it is not
// longer than 2, and fails on the 'x'.
bool parseHex(const std::string &text, uint64_t *value)
{
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    if (digits.empty() || digits.size() > 16
        || !std::all_of(digits.begin(), digits.end(),
                        [](unsigned char c) { return std::isxdigit(c); }))
        return false;
    *value = std::strtoull(digits.c_str(), nullptr, 16);
    return true;
}

// Decides by content, not by name: the data must start with the four-byte ZIP local file header.
bool isZip(const std::string &data)
{
    return data.size() >= 4 && data.compare(0, 4, "PK\x03\x04", 4) == 0;
}

} // namespace

// Opens read-only and non-blocking. Anything that is not a regular file, or that is larger than
// kMaxXmlSize by fstat, is refused before a byte is read.
ZR_RESULT readXmlFile(const std::string &path, std::string *data, std::string *why)
{
    // Not blocking: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot read \"" + path + "\"";
        return ZR_ERR_IO;
    }
    struct stat info {};
    ZR_RESULT code = ZR_ERR_SUCCESS;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "\"" + path + "\" is not a regular file";
        code = ZR_ERR_INVALID_PARAMETER;
    } else if (uint64_t(info.st_size) > kMaxXmlSize) {
        *why = "\"" + path + "\" is larger than the XML limit";
        code = ZR_ERR_INVALID_PARAMETER;
    }
    data->clear();
    char chunk[65536];
    // The loop never starts when fstat already failed. The limit is checked again on every chunk
    // because the file can grow after fstat. kMaxXmlSize - data->size() cannot wrap, since data
    // never passes the limit.
    while (code == ZR_ERR_SUCCESS) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *why = "cannot read \"" + path + "\"";
            code = ZR_ERR_IO;
        } else if (got == 0) {
            break;
        } else if (size_t(got) > kMaxXmlSize - data->size()) {
            *why = "\"" + path + "\" is larger than the XML limit";
            code = ZR_ERR_INVALID_PARAMETER;
        } else {
            data->append(chunk, size_t(got));
        }
    }
    ::close(fd);
    // On every failure the descriptor is closed and data is emptied, so no partial document is
    // returned.
    if (code != ZR_ERR_SUCCESS)
        data->clear();
    return code;
}

ZR_RESULT fetchGenICamXml(const Producer &producer, PORT_HANDLE port, std::string *xml,
                          std::string *why)
{
    const Api &api = producer.api();
    uint32_t count = 0;
    GC_ERROR err = api.GCGetNumPortURLs(port, &count);
    if (err != GC_ERR_SUCCESS) {
        *why = "GCGetNumPortURLs answered " + std::to_string(err);
        return err;
    }
    // A port with no URL is a normal answer and leaves *why untouched.
    if (count == 0)
        return ZR_ERR_NO_DATA;
    std::string url;
    // Only URL 0 is used, whatever count is.
    err = queryText(
        [&](INFO_DATATYPE *type, void *buffer, size_t *size) {
            return api.GCGetPortURLInfo(port, 0, URL_INFO_URL, type, buffer, size);
        },
        url);
    if (err != GC_ERR_SUCCESS) {
        *why = "GCGetPortURLInfo answered " + std::to_string(err);
        return err;
    }

    // The scheme is matched in lower case, and a URL without a colon has an empty scheme that ends
    // as unsupported. For example, "Local:cam.zip;8000;1A00?x=1" gives scheme "local" and rest
    // "cam.zip;8000;1A00".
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
        // With that rest, address is 0x8000 and length is 0x1A00, which is 6656. A missing second
        // ';', a non-hex field, a zero length or a length over kMaxXmlSize is malformed.
        if (second == std::string::npos
            || !parseHex(rest.substr(first + 1, second - first - 1), &address)
            || !parseHex(rest.substr(second + 1), &length) || length == 0 || length > kMaxXmlSize) {
            *why = "malformed URL \"" + url + "\"";
            return ZR_ERR_INVALID_PARAMETER;
        }
        data.resize(length);
        size_t size = length;
        // size goes in as the buffer length and comes back as the bytes read. The min() keeps a
        // larger report from growing data.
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
        if (const ZR_RESULT code = readXmlFile(path, &data, why))
            return code;
    } else {
        *why = "unsupported URL \"" + url + "\"";
        return ZR_ERR_NOT_IMPLEMENTED;
    }

    // A failed unpack is reported with the URL and unzipXml()'s reason.
    if (isZip(data)) {
        std::string reason;
        if (!unzipXml(data, xml, &reason)) {
            *why = "the zipped XML of \"" + url + "\" cannot be unpacked: " + reason;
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
