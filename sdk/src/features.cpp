// GenICam features of every module, and device memory and registers.
#include "guard.h"
#include "text.h"

using namespace trelvik;

namespace {

// The five module kinds whose handles the feature, register and port functions accept.
constexpr std::initializer_list<Kind> kModules = {Kind::System, Kind::Interface, Kind::Device,
                                                  Kind::RemoteDevice, Kind::Stream};

// What resolve() hands a feature body: the caller's module handle, the module that owns the
// feature, that module's node map and the feature's name in it. The owning module differs from
// handle->module only for Access::WriteCamera on a device handle. Fields are filled in order, so
// after a failure the later ones keep their defaults.
struct Target {
    std::shared_ptr<ModuleHandle> handle;
    std::shared_ptr<Module> module; // the module that holds the feature
    NodeMap *map = nullptr;
    std::string name;
};

// How a C function uses a feature: reads it, writes it, or writes it where a device
// handle also reaches the features of its remote device (the camera's registers).
enum class Access { Read, Write, WriteCamera };

// Resolves a module handle and one of its feature handles.
ZR_RESULT resolve(void *module, void *feature, Access access, Target *target)
{
    // Checks run in a fixed order, and the first failure decides the code: a bad module or feature
    // handle gives ZR_ERR_INVALID_HANDLE, a missing node map gives ZR_ERR_NOT_AVAILABLE, and only
    // then is a write to a read-only module refused.
    target->handle = moduleHandle(module, kModules);
    if (!target->handle)
        return ZR_ERR_INVALID_HANDLE;
    auto node = registry().get<FeatureHandle>(feature);
    if (!node)
        return ZR_ERR_INVALID_HANDLE;
    // The feature handle holds its module weakly, so a module that is gone locks to null and
    // cannot match the caller's live module.
    target->module = node->module.lock();
    const std::shared_ptr<Module> &own = target->handle->module;
    // A feature handle is accepted only with the handle of the module that made it. Passing a
    // feature of module A with the handle of module B gives ZR_ERR_INVALID_HANDLE, even when B has
    // a feature of that name.
    bool matches = target->module == own;
    // The one exception: a WriteCamera call on a device handle may name a feature of that device's
    // remote device.
    if (!matches && access == Access::WriteCamera && own->kind() == Kind::Device)
        matches = target->module == static_cast<DeviceModule &>(*own).remote.lock();
    if (!matches || !target->module->alive())
        return ZR_ERR_INVALID_HANDLE;
    target->map = target->module->nodeMap();
    if (!target->map)
        return ZR_ERR_NOT_AVAILABLE;
    target->name = node->name;
    // Reads pass on read-only modules. Write and WriteCamera are refused, and the check is made on
    // the owning module, which for WriteCamera may be the remote device rather than the handle's
    // module.
    if (access != Access::Read && target->module->readOnly)
        return ZR_ERR_ACCESS_DENIED;
    return ZR_ERR_SUCCESS;
}

// A feature handle of a module handle: body(const Target&).
template <class Body>
ZR_RESULT onFeature(const char *function, void *module, void *feature, Access access, Body &&body,
                    ZR_RESULT quiet = ZR_ERR_SUCCESS)
{
    // The body runs only when resolve() succeeds. Every code, whether from resolve or from the
    // body, goes through done(), so any failure except quiet is logged under the C function's
    // name.
    return shielded(function, [&] {
        Target target;
        ZR_RESULT code = resolve(module, feature, access, &target);
        if (code == ZR_ERR_SUCCESS)
            code = body(target);
        return done(function, code, quiet);
    });
}

} // namespace

extern "C" {

// Walks the module's node map by position. A module with no node map answers ZR_ERR_NO_DATA at
// index 0, just as an index past the last feature does. Both are quiet.
ZR_API ZR_RESULT ZrFeatureGetByIndex(ZR_MODULE_HANDLE module, uint32_t index,
                                     ZR_FEATURE_HANDLE *feature)
{
    // The end of the walk is no failure.
    return onModule(
        __func__, module, kModules,
        [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
            // A null output pointer is a caller error and is logged, unlike the end of the walk.
            if (!feature)
                return ZR_ERR_INVALID_PARAMETER;
            NodeMap *map = h->module->nodeMap();
            std::string name;
            if (!map || !map->walkAt(index, &name))
                return ZR_ERR_NO_DATA;
            *feature = h->module->featureHandle(name);
            // The feature handle is made from the name that walkAt() found, so it is tied to
            // h->module and passes resolve() only with this module's handle.
            return *feature ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_HANDLE;
        },
        ZR_ERR_NO_DATA);
}

// An absent node map and an unknown name both answer ZR_ERR_INVALID_ID.
ZR_API ZR_RESULT ZrFeatureGetByName(ZR_MODULE_HANDLE module, const char *name,
                                    ZR_FEATURE_HANDLE *feature)
{
    // Callers probe optional features by name: a missing one is not logged.
    return onModule(
        __func__, module, kModules,
        [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
            if (!name || !feature)
                return ZR_ERR_INVALID_PARAMETER;
            NodeMap *map = h->module->nodeMap();
            if (!map || !map->contains(name))
                return ZR_ERR_INVALID_ID;
            *feature = h->module->featureHandle(name);
            return *feature ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_HANDLE;
        },
        ZR_ERR_INVALID_ID);
}

ZR_API ZR_RESULT ZrFeatureGetInfo(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                  ZR_FEATURE_INFO *info)
{
    // Only reads, so read-only modules can still be inspected.
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        if (!info)
            return ZR_ERR_INVALID_PARAMETER;
        const ZR_RESULT code = t.map->info(t.name, info);
        // Reported information reflects the module's write lock. A feature the node map marks
        // writable still shows locked on a read-only module, matching the ZR_ERR_ACCESS_DENIED
        // that its setters would get.
        if (code == ZR_ERR_SUCCESS && t.module->readOnly)
            info->locked = 1;
        return code;
    });
}

ZR_API ZR_RESULT ZrFeatureGetDescription(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                         char *buffer, uint32_t size)
{
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        // Zero size is refused before the lookup. On failure the buffer is left as it was.
        if (!buffer || size == 0)
            return ZR_ERR_INVALID_PARAMETER;
        std::string text;
        const ZR_RESULT code = t.map->description(t.name, &text);
        if (code == ZR_ERR_SUCCESS)
            copyText(buffer, size, text);
        return code;
    });
}

// Reads entry index of an enumeration feature: its name goes into name, and value is handed to
// entry() as given without a null check.
ZR_API ZR_RESULT ZrFeatureEnumSubFeatures(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                          uint32_t index, char *name, uint32_t size,
                                          long long *value)
{
    // Past the last entry is no failure.
    return onFeature(
        __func__, module, feature, Access::Read,
        [&](const Target &t) -> ZR_RESULT {
            if (!name || size == 0)
                return ZR_ERR_INVALID_PARAMETER;
            std::string entry;
            const ZR_RESULT code = t.map->entry(t.name, index, &entry, value);
            if (code == ZR_ERR_SUCCESS)
                copyText(name, size, entry);
            return code;
        },
        ZR_ERR_NO_DATA);
}

// Every getter passes verify on to the node map and ignores its last, unnamed parameter. A null
// output pointer answers ZR_ERR_INVALID_PARAMETER.
ZR_API ZR_RESULT ZrFeatureGetValueInt64(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                        long long *value, bool verify, bool)
{
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        return value ? t.map->getInt(t.name, value, verify) : ZR_ERR_INVALID_PARAMETER;
    });
}

ZR_API ZR_RESULT ZrFeatureGetValueBool(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       bool *value, bool verify, bool)
{
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        return value ? t.map->getBool(t.name, value, verify) : ZR_ERR_INVALID_PARAMETER;
    });
}

ZR_API ZR_RESULT ZrFeatureGetValueFloat(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                        double *value, bool verify, bool)
{
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        return value ? t.map->getFloat(t.name, value, verify) : ZR_ERR_INVALID_PARAMETER;
    });
}

// String and enumeration-name getters share one pattern: the text is read into a std::string and
// copied into buffer only on success.
ZR_API ZR_RESULT ZrFeatureGetValueString(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                         char *buffer, uint32_t size, bool verify, bool)
{
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        if (!buffer || size == 0)
            return ZR_ERR_INVALID_PARAMETER;
        std::string text;
        const ZR_RESULT code = t.map->getString(t.name, &text, verify);
        if (code == ZR_ERR_SUCCESS)
            copyText(buffer, size, text);
        return code;
    });
}

ZR_API ZR_RESULT ZrFeatureGetValueEnum(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       char *buffer, uint32_t size, bool verify, bool)
{
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        if (!buffer || size == 0)
            return ZR_ERR_INVALID_PARAMETER;
        std::string text;
        const ZR_RESULT code = t.map->getEnumName(t.name, &text, verify);
        if (code == ZR_ERR_SUCCESS)
            copyText(buffer, size, text);
        return code;
    });
}

// Reads the integer value of the enumeration's current entry, where ZrFeatureGetValueEnum reads
// its name.
ZR_API ZR_RESULT ZrFeatureGetValueInt64Enum(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                            long long *value, bool verify, bool)
{
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        return value ? t.map->getEnumInt(t.name, value, verify) : ZR_ERR_INVALID_PARAMETER;
    });
}

// Each setter resolves with Access::Write, so on a read-only module the node map is never reached.
ZR_API ZR_RESULT ZrFeatureSetValueInt64(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                        long long value, bool verify)
{
    return onFeature(__func__, module, feature, Access::Write, [&](const Target &t) -> ZR_RESULT {
        return t.map->setInt(t.name, value, verify);
    });
}

ZR_API ZR_RESULT ZrFeatureSetValueBool(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       bool value, bool verify)
{
    return onFeature(__func__, module, feature, Access::Write, [&](const Target &t) -> ZR_RESULT {
        return t.map->setBool(t.name, value, verify);
    });
}

ZR_API ZR_RESULT ZrFeatureSetValueFloat(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                        double value, bool verify)
{
    return onFeature(__func__, module, feature, Access::Write, [&](const Target &t) -> ZR_RESULT {
        return t.map->setFloat(t.name, value, verify);
    });
}

ZR_API ZR_RESULT ZrFeatureSetValueString(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                         const char *value, bool verify)
{
    return onFeature(__func__, module, feature, Access::Write, [&](const Target &t) -> ZR_RESULT {
        return value ? t.map->setString(t.name, value, verify) : ZR_ERR_INVALID_PARAMETER;
    });
}

ZR_API ZR_RESULT ZrFeatureSetValueEnum(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       const char *entryName, bool verify)
{
    return onFeature(__func__, module, feature, Access::Write, [&](const Target &t) -> ZR_RESULT {
        // A null entry name is refused before the node map is asked.
        return entryName ? t.map->setEnumName(t.name, entryName, verify) : ZR_ERR_INVALID_PARAMETER;
    });
}

ZR_API ZR_RESULT ZrFeatureSetValueInt64Enum(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                            long long value, bool verify)
{
    return onFeature(__func__, module, feature, Access::Write, [&](const Target &t) -> ZR_RESULT {
        return t.map->setEnumInt(t.name, value, verify);
    });
}

// The last, unnamed parameter is ignored. The owning module's liveness is read again at call time
// and passed to execute().
ZR_API ZR_RESULT ZrFeatureCommandExecute(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                         uint32_t timeoutMs, uint32_t)
{
    return onFeature(__func__, module, feature, Access::Write, [&](const Target &t) -> ZR_RESULT {
        return t.map->execute(t.name, timeoutMs, t.module->alive());
    });
}

// Registration is a read access, so it also works on read-only modules. The callback is keyed by
// the caller's module handle, the feature name and context.
ZR_API ZR_RESULT ZrFeatureRegisterInvalidateCB2(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                                void *context, ZR_FEATURE_INVALIDATE_CB2 callback)
{
    return onFeature(__func__, module, feature, Access::Read, [&](const Target &t) -> ZR_RESULT {
        if (!callback)
            return ZR_ERR_INVALID_PARAMETER;
        t.map->registerCallback(t.handle->handle(), t.name, context, callback);
        return ZR_ERR_SUCCESS;
    });
}

namespace {
// Both unregister functions share this path and differ only in context. nullptr stands for the
// variant without a context, while &context is never null. This keeps a call with no context apart
// from one whose context is itself null.
ZR_RESULT unregisterInvalidate(const char *function, ZR_MODULE_HANDLE module,
                               ZR_FEATURE_HANDLE feature, const void *const *context)
{
    // Unregistering what was never registered is harmless and common: not logged.
    return onFeature(
        function, module, feature, Access::Read,
        [&](const Target &t) {
            return t.map->unregisterCallback(t.handle->handle(), t.name, context);
        },
        ZR_ERR_NO_DATA);
}
} // namespace

// Passes no context pointer at all.
ZR_API ZR_RESULT ZrFeatureUnRegisterInvalidateCB(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature)
{
    return unregisterInvalidate(__func__, module, feature, nullptr);
}

// Passes the address of context, so a null context is still given.
ZR_API ZR_RESULT ZrFeatureUnRegisterInvalidateCB2(ZR_MODULE_HANDLE module,
                                                  ZR_FEATURE_HANDLE feature, void *context)
{
    return unregisterInvalidate(__func__, module, feature, &context);
}

// Rebuilds the module's node map. Whatever refreshNodeMap() returns is passed to the caller and
// logged unless it is success.
ZR_API ZR_RESULT ZrFeatureListRefresh(ZR_MODULE_HANDLE module)
{
    return onModule(__func__, module, kModules, [](const std::shared_ptr<ModuleHandle> &h) {
        return h->module->refreshNodeMap();
    });
}

// WriteCamera lets a device handle write the registers of its remote device's features. The
// read-only check then applies to that remote device. *length is passed to writeRegister by value
// and not written back here.
ZR_API ZR_RESULT ZrRegisterDeviceWrite(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature,
                                       const unsigned char *data, unsigned long *length,
                                       bool verify, unsigned long offset)
{
    return onFeature(__func__, module, feature, Access::WriteCamera,
                     [&](const Target &t) -> ZR_RESULT {
                         if (!data || !length)
                             return ZR_ERR_INVALID_PARAMETER;
                         return t.map->writeRegister(t.name, offset, data, *length, verify);
                     });
}

// Memory of a module's port; the device handle reaches the camera.
static ZR_RESULT portAccess(const char *function, ZR_MODULE_HANDLE module, uint32_t address,
                            void *buffer, unsigned long *length, bool write)
{
    // Raw memory access. *length gives the bytes requested and is replaced by the bytes
    // transferred, but only on success.
    return onModule(
        function, module, kModules, [&](const std::shared_ptr<ModuleHandle> &h) -> ZR_RESULT {
            if (!buffer || !length)
                return ZR_ERR_INVALID_PARAMETER;
            std::shared_ptr<Module> target = h->module;
            // Here the read-only check uses the module of the given handle, before a device handle
            // is redirected to its remote device.
            if (write && target->readOnly)
                return ZR_ERR_ACCESS_DENIED;
            // The cast is valid because kind() is Device. A remote device that is gone locks to
            // null and is caught just below.
            if (target->kind() == Kind::Device)
                target = static_cast<const DeviceModule &>(*target).remote.lock();
            if (!target)
                return ZR_ERR_INVALID_HANDLE;
            // A size_t copy is needed because the port's access() takes size_t while the C
            // interface uses unsigned long.
            size_t size = *length;
            const ZR_RESULT code = target->portAccess()->access(address, buffer, &size, write);
            if (code == ZR_ERR_SUCCESS)
                *length = static_cast<unsigned long>(size);
            return code;
        });
}

ZR_API ZR_RESULT ZrDeviceRead(ZR_MODULE_HANDLE module, uint32_t address, void *buffer,
                              unsigned long *length)
{
    // Reads through the shared port path with write false.
    return portAccess(__func__, module, address, buffer, length, false);
}

ZR_API ZR_RESULT ZrDeviceWrite(ZR_MODULE_HANDLE module, uint32_t address, const void *buffer,
                               unsigned long *length)
{
    // Writes through the same path with write true. The const is cast away only because
    // portAccess() takes one buffer type for both directions.
    return portAccess(__func__, module, address, const_cast<void *>(buffer), length, true);
}

} // extern "C"
