#include "zrcutilgentl.h"

#include "logtrace.h"

#include <QByteArray>
#include <QSet>

#include <cstring>

namespace {

constexpr unsigned int kLogError = 0x2;
// Invalid indexes in a row that end a listing: a producer that counts more entries than
// it has.
constexpr uint32_t kInvalidRunEnd = 16;

// A text field of an SDK record, read within the field.
template <size_t N>
QByteArray fieldText(const char (&field)[N])
{
    return QByteArray(field, qsizetype(strnlen(field, N)));
}

// An id for the log: cut, so that a long one does not fill the line.
QByteArray shortId(const QByteArray &id) { return id.size() > 64 ? id.left(64) + "..." : id; }

// Walks the ids of a list of `count` entries (as countFunction gave it): read(index, id,
// &size) reads one into a buffer of ZR_TEXT_SIZE bytes with `function`, take(id) takes it.
// At most MaxListed entries are read, a run of invalid indexes ends the walk, an id is
// taken once; an id that does not fit the records is handed to skipped(index, size)
// (size 0: longer than the SDK takes).
template <class Read, class Take, class Skipped>
void walkIds(const char *operation, const char *countFunction, const char *function, uint32_t count,
             Read &&read, Take &&take, Skipped &&skipped)
{
    if (count > ZrCUtilGenTL::MaxListed) {
        logTrace(kLogError, "%s %s:%u: the first %u are listed", operation, countFunction, count,
                 ZrCUtilGenTL::MaxListed);
        count = ZrCUtilGenTL::MaxListed;
    }
    QSet<QByteArray> seen;
    uint32_t invalidRun = 0;
    for (uint32_t index = 0; index < count; ++index) {
        char id[ZR_TEXT_SIZE] = {};
        uint64_t size = sizeof id;
        const ZR_RESULT result = read(index, id, &size);
        if (result == ZR_ERR_INVALID_INDEX || result == ZR_ERR_NO_DATA) {
            if (++invalidRun == kInvalidRunEnd) {
                logTrace(kLogError, "%s Failed! %s[%u..%u]:%d: listing ends", operation, function,
                         index + 1 - kInvalidRunEnd, index, int(result));
                return;
            }
            continue;
        }
        invalidRun = 0;
        if (result == ZR_ERR_BUFFER_TOO_SMALL || result == ZR_ERR_INVALID_ID) {
            skipped(index, result == ZR_ERR_BUFFER_TOO_SMALL ? size : 0);
            continue;
        }
        if (result != ZR_ERR_SUCCESS) {
            logTrace(kLogError, "%s Failed! %s[%u]:%d", operation, function, index, int(result));
            continue;
        }
        const QByteArray text = fieldText(id);
        if (seen.contains(text))
            continue;
        seen.insert(text);
        take(id);
    }
}

} // namespace

void ZrCUtilGenTL::DiscoverInterfaces(void *system, QList<ZR_INTERFACE_INFO> &interfaces,
                                      unsigned int timeoutMs)
{
    const char *const operation = "DiscoverInterfaces";
    ZR_RESULT result = ZrSystemUpdateInterfaceList(system, nullptr, timeoutMs);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrSystemUpdateInterfaceList:%d", operation, int(result));
        return;
    }
    uint32_t count = 0;
    result = ZrSystemGetNumInterfaces(system, &count);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrSystemGetNumInterfaces:%d", operation, int(result));
        return;
    }
    walkIds(
        operation, "ZrSystemGetNumInterfaces", "ZrSystemGetInterfaceId", count,
        [system](uint32_t index, char *id, uint64_t *size) {
            return ZrSystemGetInterfaceId(system, index, id, size);
        },
        [&](const char *id) {
            ZR_INTERFACE_INFO info;
            std::memset(&info, 0, sizeof info);
            const ZR_RESULT code = ZrSystemInterfaceGetInfo(system, id, &info);
            if (code != ZR_ERR_SUCCESS) {
                logTrace(kLogError, "%s Failed! ZrSystemInterfaceGetInfo[%s]:%d", operation, id,
                         int(code));
                return;
            }
            interfaces.append(info);
        },
        [&](uint32_t index, uint64_t size) {
            logTrace(kLogError, "%s Skipped! interface %u: its id is longer than %llu bytes",
                     operation, index,
                     static_cast<unsigned long long>(size > 0 ? ZR_TEXT_SIZE - 1 : MaxIdSize));
        });
}

void ZrCUtilGenTL::DiscoverDevices(void *interfaceHandle, QList<ZR_DEVICE_INFO> &devices,
                                   unsigned int timeoutMs, const char *interfaceId)
{
    const char *const operation = "DiscoverDevices";
    ZR_RESULT result = ZrInterfaceUpdateDeviceList(interfaceHandle, nullptr, timeoutMs);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrInterfaceUpdateDeviceList:%d", operation, int(result));
        return;
    }
    uint32_t count = 0;
    result = ZrInterfaceGetNumDevices(interfaceHandle, &count);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrInterfaceGetNumDevices:%d", operation, int(result));
        return;
    }
    walkIds(
        operation, "ZrInterfaceGetNumDevices", "ZrInterfaceGetDeviceId", count,
        [interfaceHandle](uint32_t index, char *id, uint64_t *size) {
            return ZrInterfaceGetDeviceId(interfaceHandle, index, id, size);
        },
        [&](const char *id) {
            ZR_DEVICE_INFO info;
            std::memset(&info, 0, sizeof info);
            const ZR_RESULT code = ZrInterfaceDeviceGetInfo(interfaceHandle, id, &info);
            if (code != ZR_ERR_SUCCESS) {
                logTrace(kLogError, "%s Failed! ZrInterfaceDeviceGetInfo:%d", operation, int(code));
                return;
            }
            devices.append(info);
        },
        [&](uint32_t index, uint64_t size) {
            // The camera's record cannot hold its id: it is named by what can be read.
            QByteArray named;
            if (size > 0 && size <= MaxIdSize) {
                QByteArray id(qsizetype(size), '\0');
                ZR_DEVICE_INFO info;
                std::memset(&info, 0, sizeof info);
                if (ZrInterfaceGetDeviceId(interfaceHandle, index, id.data(), &size)
                    == ZR_ERR_SUCCESS) {
                    ZrInterfaceDeviceGetInfo(interfaceHandle, id.constData(), &info);
                    id.truncate(qsizetype(qstrnlen(id.constData(), uint(id.size()))));
                    named = " (model \"" + fieldText(info.model) + "\", serial \""
                        + fieldText(info.serialNumber) + "\", id \"" + shortId(id) + "\")";
                }
            }
            logTrace(kLogError,
                     "%s Skipped! camera %u of interface %s%s: its id is longer than %llu bytes",
                     operation, index, interfaceId ? interfaceId : "?", named.constData(),
                     static_cast<unsigned long long>(size > 0 ? ZR_TEXT_SIZE - 1 : MaxIdSize));
        });
}
