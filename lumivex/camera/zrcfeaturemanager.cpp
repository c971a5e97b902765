/*
 * Wraps one SDK module handle. Each feature call either takes a feature handle or looks the
 * feature up by name, calls the SDK with the module, logs failures through logTrace and turns the
 * result into a bool, a code or Qt types. Invalidation and file-access callbacks are registered
 * with this manager as the SDK context and recorded under _registrationMutex, so the destructor
 * can undo exactly those. The static callbacks turn SDK calls into signals on the SDK's thread.
 * The static transfer overloads need only a module handle and bridge a std::function cancel test
 * to the SDK's C hook.
 */
#include "zrcfeaturemanager.h"

#include "logtrace.h"
#include "zrccamerainfo.h"
#include "zrcutil.h"

namespace {

// Keeps logTrace's %s from receiving a null name.
const char *orEmpty(const char *text) { return text ? text : ""; }

// A null SDK string becomes an empty QString, not an error.
QString textOrEmpty(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

} // namespace

ZrCFeatureManager::ZrCFeatureManager(void *module, QObject *parent)
    : QObject(parent), _module(module)
{}

ZrCFeatureManager::~ZrCFeatureManager()
{
    QList<QByteArray> names;
    bool fileAccess = false;
    {
        // The registrations are moved out and the flag cleared under the lock; the SDK calls below
        // run on the local copies after the lock is released.
        std::lock_guard<std::mutex> lock(_registrationMutex);
        names.swap(_invalidateRegistrations);
        fileAccess = _fileAccessRegistered;
        _fileAccessRegistered = false;
    }
    // The SDK runs no callback of a registration after its unregistration returns. Each
    // manager removes only its own: cameras of one interface share its module handle.
    for (const QByteArray &name : names) {
        // Registrations are kept by name, so each is resolved back to a feature handle; a name
        // that no longer resolves is passed over.
        void *feature = nullptr;
        if (ZrFeatureGetByName(_module, name.constData(), &feature) == ZR_ERR_SUCCESS && feature)
            ZrFeatureUnRegisterInvalidateCB2(_module, feature, this);
    }
    // Set only while a RegisterZrCB succeeded and no UnregisterZrCB has run since.
    if (fileAccess)
        ZrDeviceUnRegisterFileAccessCB(_module);
}

// ---------------------------------------------------------------- features ----

int ZrCFeatureManager::Enum(unsigned int index, void **feature)
{
    // Passes the SDK code through. Callers step the index from 0 until ZR_ERR_NO_DATA (-1008 per
    // the header), so that code is the normal end and is not logged as a failure.
    const ZR_RESULT code = ZrFeatureGetByIndex(_module, index, feature);
    if (code != ZR_ERR_SUCCESS && code != ZR_ERR_NO_DATA)
        logTrace(0x2, "%s Failed! ZrFeatureGetByIndex[%d]:%d", "Enum", index, code);
    return code;
}

void *ZrCFeatureManager::FindByName(const char *name)
{
    void *feature = nullptr;
    // Any non-success code gives null, so callers cannot tell an unknown name from another SDK
    // error.
    const ZR_RESULT code = ZrFeatureGetByName(_module, name, &feature);
    if (code != ZR_ERR_SUCCESS) {
        logTrace(0x2, "%s Failed! ZrFeatureGetByName:%s %d", "FindByName", orEmpty(name), code);
        return nullptr;
    }
    return feature;
}

void *ZrCFeatureManager::_lookup(const char *operation, const char *name)
{
    void *feature = FindByName(name);
    if (!feature)
        logTrace(0x2, "%s Feature not found:%s", operation, orEmpty(name));
    return feature;
}

// Fills `data` only when the value could be read. An unavailable feature still succeeds, with an
// invalid value and no entries.
bool ZrCFeatureManager::GetData(void *feature, ZrCFeatureData &data, bool verify, bool ignoreCache)
{
    ZR_FEATURE_INFO info;
    std::memset(&info, 0, sizeof info);
    ZR_RESULT code = ZrFeatureGetInfo(_module, feature, &info);
    if (code != ZR_ERR_SUCCESS) {
        logTrace(0x2, "%s Failed! ZrFeatureGetInfo:%d", "GetData", code);
        return false;
    }

    char description[512];
    std::memset(description, 0, sizeof description);
    // A failed description is only logged; the zeroed buffer then yields an empty description.
    code = ZrFeatureGetDescription(_module, feature, description, sizeof description);
    if (code != ZR_ERR_SUCCESS)
        logTrace(0x2, "%s Failed! ZrFeatureGetDescription:%d", "GetData", code);

    QVariant value;
    QStringList entries;
    if (info.available) {
        if (!ZrCUtil::GetFeatureValue(_module, feature, value, verify, ignoreCache)) {
            logTrace(0x2, "%s Failed! GetFeatureValue:%d", "GetData", code);
            return false;
        }
        if (info.interfaceType == ZR_FEATURE_ENUMERATION) {
            // Entries are read from index 0 until the SDK stops answering. ZR_ERR_NO_DATA is the
            // normal end and the only stopping code that is not logged.
            for (uint32_t index = 0;; ++index) {
                char entry[512];
                std::memset(entry, 0, sizeof entry);
                const ZR_RESULT entryCode =
                    ZrFeatureEnumSubFeatures(_module, feature, index, entry, sizeof entry, nullptr);
                if (entryCode != ZR_ERR_SUCCESS) {
                    if (entryCode != ZR_ERR_NO_DATA)
                        logTrace(0x2, "%s Failed! ZrFeatureEnumSubFeatures:%s %d", "GetData",
                                 ZrCFieldText(info.displayName).toUtf8().constData(), entryCode);
                    break;
                }
                entries.append(ZrCFieldText(entry));
            }
            // The value read above is replaced by the current entry's index. For entries Off, On
            // with On current, value is 1 and enumEntries is [Off, On].
            value = QVariant(static_cast<int>(info.enumIndex));
        }
    }

    data.info = info;
    data.value = value;
    data.enumEntries = entries;
    data.description = ZrCFieldText(description);
    return true;
}

bool ZrCFeatureManager::GetData(const char *name, ZrCFeatureData &data, bool verify,
                                bool ignoreCache)
{
    // A null from _lookup short-circuits, so the handle overload never sees a null feature.
    void *feature = _lookup("GetData", name);
    return feature && GetData(feature, data, verify, ignoreCache);
}

bool ZrCFeatureManager::GetValue(void *feature, QVariant &value, bool verify, bool ignoreCache)
{
    if (!ZrCUtil::GetFeatureValue(_module, feature, value, verify, ignoreCache)) {
        logTrace(0x2, "%s Failed! GetFeatureValue", "GetValue");
        return false;
    }
    return true;
}

bool ZrCFeatureManager::GetValue(const char *name, QVariant &value, bool verify, bool ignoreCache)
{
    void *feature = _lookup("GetValue", name);
    return feature && GetValue(feature, value, verify, ignoreCache);
}

bool ZrCFeatureManager::SetValue(void *feature, const QVariant &value, bool verify)
{
    ZR_FEATURE_INFO info;
    std::memset(&info, 0, sizeof info);
    const ZR_RESULT code = ZrFeatureGetInfo(_module, feature, &info);
    if (code != ZR_ERR_SUCCESS) {
        logTrace(0x2, "%s Failed! ZrFeatureGetInfo:%d", "SetValue", code);
        return false;
    }
    const QByteArray displayName = ZrCFieldText(info.displayName).toUtf8();

    QVariant toWrite = value;
    if (info.interfaceType == ZR_FEATURE_ENUMERATION) {
        // The caller names the entry by its index; the SDK takes its integer value.
        const int index = static_cast<int>(value.toLongLong());
        char entry[512];
        std::memset(entry, 0, sizeof entry);
        long long entryValue = 0;
        // The index is looked up as a sub-feature to read its integer value: index 2 whose entry
        // carries value 5 writes 5. An index with no entry fails before anything is written.
        const ZR_RESULT entryCode = ZrFeatureEnumSubFeatures(
            _module, feature, static_cast<uint32_t>(index), entry, sizeof entry, &entryValue);
        if (entryCode != ZR_ERR_SUCCESS) {
            logTrace(0x2, "%s Failed! ZrFeatureEnumSubFeatures:%s %d", "SetValue",
                     displayName.constData(), entryCode);
            return false;
        }
        // Sent as unsigned 64-bit; values of other feature types go to SetFeatureValue unchanged.
        toWrite = QVariant(static_cast<qulonglong>(entryValue));
    }

    if (!ZrCUtil::SetFeatureValue(_module, feature, toWrite, verify)) {
        logTrace(0x2, "%s Failed! SetFeatureValue:%s %d", "SetValue", displayName.constData(), 0);
        return false;
    }
    return true;
}

bool ZrCFeatureManager::SetValue(const char *name, const QVariant &value, bool verify)
{
    void *feature = _lookup("SetValue", name);
    return feature && SetValue(feature, value, verify);
}

// Unlike SetValue, the entry is named by its text and passed straight to the SDK, and a failed set
// is not logged.
bool ZrCFeatureManager::SetValueEnum(const char *name, const char *entry, bool verify)
{
    void *feature = _lookup("SetValueEnum", name);
    return feature && ZrFeatureSetValueEnum(_module, feature, entry, verify) == ZR_ERR_SUCCESS;
}

bool ZrCFeatureManager::EnumSubFeatures(void *feature, int index, QString &name, long long &value)
{
    char entry[256];
    std::memset(entry, 0, sizeof entry);
    long long entryValue = 0;
    // On failure `name` and `value` are left untouched.
    if (ZrFeatureEnumSubFeatures(_module, feature, static_cast<uint32_t>(index), entry,
                                 sizeof entry, &entryValue)
        != ZR_ERR_SUCCESS)
        return false;
    name = ZrCFieldText(entry);
    value = entryValue;
    return true;
}

void ZrCFeatureManager::RegisterInvalidateCB(const char *name)
{
    void *feature = _lookup("RegisterInvalidateCB", name);
    if (!feature)
        return;
    // The lock spans the SDK call so that the recorded list matches what was registered, even with
    // registrations from other threads.
    std::lock_guard<std::mutex> lock(_registrationMutex);
    // A name is recorded only after a successful registration. Registering one name twice records
    // it twice, and each unregister removes one copy.
    if (ZrFeatureRegisterInvalidateCB2(_module, feature, this, InvalidateCB2) == ZR_ERR_SUCCESS)
        _invalidateRegistrations.append(QByteArray(name));
}

void ZrCFeatureManager::UnregisterInvalidateCB(const char *name)
{
    void *feature = _lookup("UnregisterInvalidateCB", name);
    if (!feature)
        return;
    std::lock_guard<std::mutex> lock(_registrationMutex);
    // The SDK result is not checked: the name leaves the list either way, at most one copy per
    // call.
    ZrFeatureUnRegisterInvalidateCB2(_module, feature, this);
    _invalidateRegistrations.removeOne(QByteArray(name));
}

void ZrCFeatureManager::InvalidateCB2(void *context, const char *featureName)
{
    // The context is the `this` given at registration.
    auto *manager = static_cast<ZrCFeatureManager *>(context);
    // Runs on the SDK's thread, hence the atomic flag. While forwarding is off, the notice is
    // dropped, not queued.
    if (!manager || !featureName || !manager->_forwarding.load())
        return;
    emit manager->featureInvalidated(QString::fromUtf8(featureName));
}

void ZrCFeatureManager::EnableInvalidateCallback(bool on) { _forwarding.store(on); }

int ZrCFeatureManager::RefreshFeatureList() { return ZrFeatureListRefresh(_module); }

// ------------------------------------------- device memory, registers, files ----

bool ZrCFeatureManager::GetRegisterValue(unsigned int address, void *buffer, unsigned long *length)
{
    return ZrDeviceRead(_module, address, buffer, length) == ZR_ERR_SUCCESS;
}

bool ZrCFeatureManager::SetRegisterValue(unsigned int address, void *buffer, unsigned long *length)
{
    return ZrDeviceWrite(_module, address, buffer, length) == ZR_ERR_SUCCESS;
}

bool ZrCFeatureManager::SetDeviceRegisterValue(void *registerFeature, const unsigned char *data,
                                               unsigned long *length, unsigned long offset)
{
    return ZrRegisterDeviceWrite(_module, registerFeature, data, length, true, offset)
        == ZR_ERR_SUCCESS;
}

bool ZrCFeatureManager::UploadLocalFile(const char *fileName, const char *localPath,
                                        const char *selector, long long *progress)
{
    // The nullptr builds an empty TransferCancelled, so the static overload passes no cancel hook
    // and the transfer cannot be cancelled from here.
    return UploadLocalFile(_module, fileName, localPath, selector, progress, nullptr)
        == ZR_ERR_SUCCESS;
}

bool ZrCFeatureManager::SaveDeviceFile(const char *localPath, const char *fileName,
                                       const char *selector, long long *progress)
{
    return SaveDeviceFile(_module, localPath, fileName, selector, progress, nullptr)
        == ZR_ERR_SUCCESS;
}

namespace {

// C hook for the SDK. `context` is the TransferCancelled passed below; the hook returns 1 to end
// the transfer and 0 to go on.
int askCancelled(void *context)
{
    return (*static_cast<const ZrCFeatureManager::TransferCancelled *>(context))() ? 1 : 0;
}

} // namespace

ZR_RESULT ZrCFeatureManager::UploadLocalFile(void *module, const char *fileName,
                                             const char *localPath, const char *selector,
                                             long long *progress,
                                             const TransferCancelled &cancelled)
{
    // The hook is given only for a non-empty function. The const_cast only fits the SDK's void*
    // context; askCancelled reads it back as const.
    return ZrDeviceLoadFileCancellable(module, fileName, localPath, selector, progress,
                                       cancelled ? askCancelled : nullptr,
                                       const_cast<TransferCancelled *>(&cancelled));
}

ZR_RESULT ZrCFeatureManager::SaveDeviceFile(void *module, const char *localPath,
                                            const char *fileName, const char *selector,
                                            long long *progress, const TransferCancelled &cancelled)
{
    return ZrDeviceSaveFileCancellable(module, localPath, fileName, selector, progress,
                                       cancelled ? askCancelled : nullptr,
                                       const_cast<TransferCancelled *>(&cancelled));
}

bool ZrCFeatureManager::DeleteDeviceFile(const char *fileName, const char *selector)
{
    return ZrDeviceDeleteFile(_module, fileName, selector) == ZR_ERR_SUCCESS;
}

int ZrCFeatureManager::RegisterZrCB()
{
    std::lock_guard<std::mutex> lock(_registrationMutex);
    // Registered under the lock so that the flag the destructor reads matches the SDK state; the
    // SDK code is returned to the caller.
    const ZR_RESULT code = ZrDeviceRegisterFileAccessCB(_module, this, GetTransferProgress);
    if (code == ZR_ERR_SUCCESS)
        _fileAccessRegistered = true;
    return code;
}

int ZrCFeatureManager::UnregisterZrCB()
{
    std::lock_guard<std::mutex> lock(_registrationMutex);
    // The flag is cleared whatever the SDK returns, so the destructor will not unregister a second
    // time.
    _fileAccessRegistered = false;
    return ZrDeviceUnRegisterFileAccessCB(_module);
}

void ZrCFeatureManager::GetTransferProgress(void *context, long long *remaining,
                                            const char *fileName, const char *operation)
{
    auto *manager = static_cast<ZrCFeatureManager *>(context);
    if (!manager)
        return;
    // A null remaining count reads as 0 and null names read as empty strings; the signal is
    // emitted on the SDK's thread.
    emit manager->updateTransferProcess(remaining ? *remaining : 0, textOrEmpty(fileName),
                                        textOrEmpty(operation));
}
