// Feature access by feature type through the SDK.

#include "zrcutil.h"

#include "logtrace.h"

#include <cstring>

namespace {

// The level passed to every logTrace call in this file.
constexpr unsigned int kLogError = 0x2;
// The size of the buffers that string and enumeration text is read into, and the limit textOf
// scans to.
constexpr uint32_t kTextSize = 512;
// Passed to ZrFeatureCommandExecute as the time a command may take, in milliseconds.
constexpr uint32_t kCommandTimeoutMs = 2000;

// Text of a zero-filled SDK buffer, up to its first zero byte and never past it.
QString textOf(const char (&buffer)[kTextSize])
{
    // qstrnlen caps the length at kTextSize, so a buffer the SDK filled to the end without a zero
    // still yields at most 512 bytes.
    return QString::fromUtf8(buffer, int(qstrnlen(buffer, kTextSize)));
}

bool lookUp(const char *operation, void *module, const char *name, void *&feature)
{
    if (!module || !name) {
        logTrace(kLogError, "%s Failed! Invalid parameter", operation);
        return false;
    }
    // feature is cleared before the lookup, so a failed lookup never leaves a previous pointer in
    // it.
    feature = nullptr;
    const ZR_RESULT result = ZrFeatureGetByName(module, name, &feature);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrFeatureGetByName:%d", operation, int(result));
        return false;
    }
    return true;
}

bool readInfo(const char *operation, void *module, void *feature, ZR_FEATURE_INFO &info)
{
    if (!module || !feature) {
        logTrace(kLogError, "%s Failed! Invalid parameter", operation);
        return false;
    }
    // Zeroed first, so any fields the SDK does not fill read as zero.
    std::memset(&info, 0, sizeof info);
    const ZR_RESULT result = ZrFeatureGetInfo(module, feature, &info);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrFeatureGetInfo:%d", operation, int(result));
        return false;
    }
    return true;
}

// The number a float feature gets: a number variant as it stands, text (what the
// user typed) read by StringToDouble. False when there is no number.
bool floatOf(const QVariant &value, double &number)
{
    bool ok = false;
    if (value.metaType().id() == QMetaType::QString)
        number = ZrCUtil::StringToDouble(value.toString(), &ok);
    else
        number = value.toDouble(&ok);
    return ok;
}

} // namespace

bool ZrCUtil::GetFeatureValue(void *module, const char *name, QVariant &value, bool verify,
                              bool ignoreCache)
{
    void *feature = nullptr;
    if (!lookUp("GetFeatureValue", module, name, feature))
        return false;
    // The by-name overload only resolves the feature; all handling by type happens in the
    // by-pointer overload.
    return GetFeatureValue(module, feature, value, verify, ignoreCache);
}

bool ZrCUtil::GetFeatureValue(void *module, void *feature, QVariant &value, bool verify,
                              bool ignoreCache)
{
    ZR_FEATURE_INFO info;
    if (!readInfo("GetFeatureValue", module, feature, info))
        return false;
    // True with a null value tells the caller "no value now" as distinct from a failure, which
    // returns false.
    if (!info.available || !info.readable) {
        value = QVariant();
        return true;
    }
    // Used only in the log messages below.
    const char *const displayName = info.displayName;
    ZR_RESULT result = ZR_ERR_SUCCESS;
    switch (info.interfaceType) {
    case ZR_FEATURE_INTEGER: {
        long long number = 0;
        result = ZrFeatureGetValueInt64(module, feature, &number, verify, ignoreCache);
        // Only the integer read treats a denied access as having no value; for the other types
        // every error is logged and returns false.
        if (result == ZR_ERR_ACCESS_DENIED) {
            // Not readable now: no value rather than a made-up 0.
            value = QVariant();
            return true;
        }
        if (result == ZR_ERR_SUCCESS) {
            value = qint64(number);
            return true;
        }
        logTrace(kLogError, "%s Failed! ZrFeatureGetValueInt64:%s %d", "GetFeatureValue",
                 displayName, int(result));
        return false;
    }
    case ZR_FEATURE_BOOLEAN: {
        bool flag = false;
        // The boolean read passes false for both flags, whatever verify and ignoreCache the caller
        // gave.
        result = ZrFeatureGetValueBool(module, feature, &flag, false, false);
        if (result == ZR_ERR_SUCCESS) {
            value = flag;
            return true;
        }
        logTrace(kLogError, "%s Failed! ZrFeatureGetValueBool:%s %d", "GetFeatureValue",
                 displayName, int(result));
        return false;
    }
    case ZR_FEATURE_FLOAT: {
        double number = 0.0;
        result = ZrFeatureGetValueFloat(module, feature, &number, verify, ignoreCache);
        if (result == ZR_ERR_SUCCESS) {
            value = number;
            return true;
        }
        logTrace(kLogError, "%s Failed! ZrFeatureGetValueFloat:%s %d", "GetFeatureValue",
                 displayName, int(result));
        return false;
    }
    case ZR_FEATURE_STRING: {
        char text[kTextSize] = {};
        result = ZrFeatureGetValueString(module, feature, text, kTextSize, verify, ignoreCache);
        if (result == ZR_ERR_SUCCESS) {
            value = textOf(text);
            return true;
        }
        logTrace(kLogError, "%s Failed! ZrFeatureGetValueString:%s %d", "GetFeatureValue",
                 displayName, int(result));
        return false;
    }
    case ZR_FEATURE_ENUMERATION: {
        long long number = 0;
        // The enumeration read passes verify but always false for ignoreCache, and gives the
        // entry's integer value rather than its name.
        result = ZrFeatureGetValueInt64Enum(module, feature, &number, verify, false);
        if (result == ZR_ERR_SUCCESS) {
            value = qint64(number);
            return true;
        }
        logTrace(kLogError, "%s Failed! ZrFeatureGetValueInt64Enum:%s %d", "GetFeatureValue",
                 displayName, int(result));
        return false;
    }
    default:
        // Commands, registers and categories carry no value here.
        return true;
    }
}

bool ZrCUtil::GetFeatureValueEnum(void *module, const char *name, QVariant &value, bool verify,
                                  bool ignoreCache)
{
    void *feature = nullptr;
    if (!lookUp("GetFeatureValueEnum", module, name, feature))
        return false;
    ZR_FEATURE_INFO info;
    std::memset(&info, 0, sizeof info);
    // The type check below makes this overload refuse every feature that is not an enumeration,
    // rather than return a number.
    ZrFeatureGetInfo(module, feature, &info);
    if (info.interfaceType != ZR_FEATURE_ENUMERATION) {
        logTrace(kLogError, "%s Failed! Feature not an Enum!", "GetFeatureValueEnum");
        return false;
    }
    char text[kTextSize] = {};
    const ZR_RESULT result =
        ZrFeatureGetValueEnum(module, feature, text, kTextSize, verify, ignoreCache);
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! ZrFeatureGetValueEnum:%d", "GetFeatureValueEnum",
                 int(result));
        return false;
    }
    // The current entry's name, unlike GetFeatureValue, which returns the integer value.
    value = textOf(text);
    return true;
}

bool ZrCUtil::SetFeatureValue(void *module, const char *name, const QVariant &value, bool verify)
{
    void *feature = nullptr;
    if (!lookUp("SetFeatureValue", module, name, feature))
        return false;
    return SetFeatureValue(module, feature, value, verify);
}

bool ZrCUtil::SetFeatureValue(void *module, void *feature, const QVariant &value, bool verify)
{
    ZR_FEATURE_INFO info;
    if (!readInfo("SetFeatureValue", module, feature, info))
        return false;
    const char *const displayName = info.displayName;
    // Names the SDK function for the shared failure log after the switch.
    const char *call = nullptr;
    ZR_RESULT result = ZR_ERR_SUCCESS;
    switch (info.interfaceType) {
    case ZR_FEATURE_INTEGER:
        call = "ZrFeatureSetValueInt64";
        // toLongLong gives 0 for a variant it cannot convert, and that 0 is what gets written.
        result = ZrFeatureSetValueInt64(module, feature, value.toLongLong(), verify);
        break;
    case ZR_FEATURE_BOOLEAN:
        call = "ZrFeatureSetValueBool";
        result = ZrFeatureSetValueBool(module, feature, value.toBool(), verify);
        break;
    case ZR_FEATURE_COMMAND:
        // The value is ignored: any write executes the command, waiting up to kCommandTimeoutMs.
        // It logs and returns here, so call is never set for a command.
        result = ZrFeatureCommandExecute(module, feature, kCommandTimeoutMs, 0);
        if (result != ZR_ERR_SUCCESS) {
            logTrace(kLogError, "%s Failed! ZrFeatureCommandExecute  %d", "SetFeatureValue",
                     int(result));
            return false;
        }
        return true;
    case ZR_FEATURE_FLOAT: {
        double number = 0.0;
        // A value such as "abc" is refused here rather than written as 0, while "2,5" is written
        // as 2.5.
        if (!floatOf(value, number)) {
            logTrace(kLogError, "%s Failed! Not a number:%s \"%s\"", "SetFeatureValue", displayName,
                     value.toString().toUtf8().constData());
            return false;
        }
        call = "ZrFeatureSetValueFloat";
        result = ZrFeatureSetValueFloat(module, feature, number, verify);
        break;
    }
    case ZR_FEATURE_STRING:
        call = "ZrFeatureSetValueString";
        result =
            ZrFeatureSetValueString(module, feature, value.toString().toUtf8().constData(), verify);
        break;
    case ZR_FEATURE_ENUMERATION:
        call = "ZrFeatureSetValueInt64Enum";
        // Written by the entry's integer value, matching what GetFeatureValue reads for an
        // enumeration.
        result = ZrFeatureSetValueInt64Enum(module, feature, value.toLongLong(), verify);
        break;
    default:
        // Registers and categories are not written this way.
        return true;
    }
    // A single log line for every type that sets call, naming the SDK function and the feature's
    // display name.
    if (result != ZR_ERR_SUCCESS) {
        logTrace(kLogError, "%s Failed! %s:%s %d", "SetFeatureValue", call, displayName,
                 int(result));
        return false;
    }
    return true;
}
