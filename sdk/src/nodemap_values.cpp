// Reading and writing a node map's features: checked reads and writes of every feature
// type, and commands that run until the camera reports them done.

#include "nodemap_engine.h"

#include "portdevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace trelvik {

using namespace engine;

namespace {

// readNode's type for every node that has a text.
constexpr int kAnyText = -1;

// Checks a value read with verify set: within the feature's limits.
template <class T>
ZR_RESULT within(T value, T min, T max)
{
    return value < min || value > max ? ZR_ERR_INVALID_VALUE : ZR_ERR_SUCCESS;
}

} // namespace

// Holds m_mutex for the whole read, body included, and checks in a fixed order: a missing node
// gives ZR_ERR_NOT_AVAILABLE before the name's lengths are checked, and a wrong type gives
// ZR_ERR_INVALID_PARAMETER before readability is checked. The port error left on this thread by
// earlier accesses is discarded first, so whatever the body's accesses leave there belongs to this
// read.
template <class Body>
ZR_RESULT NodeMap::readNode(const std::string &name, int type, Body &&body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode *n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    if (const ZR_RESULT refused = checkLengths(name))
        return refused;
    // kAnyText takes any node that Aravis treats as a string, which is wider than one type code;
    // every other call needs typeOf to equal the requested type exactly.
    if (type == kAnyText ? !ARV_IS_GC_STRING(n) : typeOf(n) != type)
        return ZR_ERR_INVALID_PARAMETER;
    if (const ZR_RESULT refused = checkReadable(n))
        return refused;
    takeLastPortError();
    GError *error = nullptr;
    const ZR_RESULT code = body(n, &error);
    // An error set by the body overrides its return code, so bodies such as getBool's that return
    // success after a failed get still report the failure through failure(error).
    return error ? failure(error) : code;
}

// Same checks as readNode, with writability in place of readability. notifyWrite runs only after
// the mutex is released, and only when the body set wrote, meaning the device accepted the value;
// a verify step that fails afterwards still notifies.
template <class Body>
ZR_RESULT NodeMap::writeNode(const std::string &name, int type, Body &&body)
{
    bool wrote = false;
    ZR_RESULT code;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ArvGcNode *n = node(name);
        if (!n)
            return ZR_ERR_NOT_AVAILABLE;
        if (const ZR_RESULT refused = checkLengths(name))
            return refused;
        if (typeOf(n) != type)
            return ZR_ERR_INVALID_PARAMETER;
        if (const ZR_RESULT refused = checkWritable(n))
            return refused;
        takeLastPortError();
        GError *error = nullptr;
        code = body(n, &error, &wrote);
        if (error)
            code = failure(error);
    }
    if (wrote)
        notifyWrite(name);
    return code;
}

// Takes the lock by itself; getInt and setInt call it before readNode or writeNode, which lock
// again, so the lock is never held across both calls.
bool NodeMap::isEnumeration(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode *n = node(name);
    return n && ARV_IS_GC_ENUMERATION(n);
}

// Enumerations go to getEnumInt, so an integer read of an enumeration gives the current entry's
// value.
ZR_RESULT NodeMap::getInt(const std::string &name, long long *value, bool verify)
{
    if (isEnumeration(name))
        return getEnumInt(name, value, verify);
    return readNode(name, ZR_FEATURE_INTEGER, [&](ArvGcNode *n, GError **error) -> ZR_RESULT {
        auto *integer = ARV_GC_INTEGER(n);
        gint64 v = arv_gc_integer_get_value(integer, error);
        if (*error)
            return ZR_ERR_ERROR;
        // The addend registered by addToInteger is added after the read and before verify, so the
        // range check sees the sum: 100 read plus an addend of 5 yields 105, checked against the
        // node's min and max.
        const auto addend = m_addends.find(name);
        if (addend != m_addends.end())
            v += addend->second();
        *value = v;
        if (!verify)
            return ZR_ERR_SUCCESS;
        // Errors while reading the limits are dropped, so verify cannot fail merely because the
        // limits are unreadable; the check then uses whatever the getters returned.
        GError *ignored = nullptr;
        const gint64 min = arv_gc_integer_get_min(integer, &ignored);
        g_clear_error(&ignored);
        const gint64 max = arv_gc_integer_get_max(integer, &ignored);
        g_clear_error(&ignored);
        return within<gint64>(v, min, max);
    });
}

// One addend per name; a second call for the same name replaces the first.
void NodeMap::addToInteger(const std::string &name, std::function<long long()> extra)
{
    m_addends[name] = std::move(extra);
}

// The verify flag is ignored: a boolean has no range. On a failed get *value is left untouched,
// and readNode turns the error into the result.
ZR_RESULT NodeMap::getBool(const std::string &name, bool *value, bool)
{
    return readNode(name, ZR_FEATURE_BOOLEAN, [&](ArvGcNode *n, GError **error) -> ZR_RESULT {
        const gboolean v = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(n), error);
        if (!*error)
            *value = v;
        return ZR_ERR_SUCCESS;
    });
}

// Like getInt, but with no enumeration routing and no addend; the range check is done in double.
ZR_RESULT NodeMap::getFloat(const std::string &name, double *value, bool verify)
{
    return readNode(name, ZR_FEATURE_FLOAT, [&](ArvGcNode *n, GError **error) -> ZR_RESULT {
        auto *number = ARV_GC_FLOAT(n);
        const double v = arv_gc_float_get_value(number, error);
        if (*error)
            return ZR_ERR_ERROR;
        *value = v;
        if (!verify)
            return ZR_ERR_SUCCESS;
        GError *ignored = nullptr;
        const double min = arv_gc_float_get_min(number, &ignored);
        g_clear_error(&ignored);
        const double max = arv_gc_float_get_max(number, &ignored);
        g_clear_error(&ignored);
        return within(v, min, max);
    });
}

// A null text from the node becomes an empty string; verify is ignored.
ZR_RESULT NodeMap::getString(const std::string &name, std::string *value, bool)
{
    // Any node with a text (an enumeration gives its entry's name).
    return readNode(name, kAnyText, [&](ArvGcNode *n, GError **error) -> ZR_RESULT {
        const char *v = arv_gc_string_get_value(ARV_GC_STRING(n), error);
        if (!*error)
            *value = v ? v : "";
        return ZR_ERR_SUCCESS;
    });
}

// With verify only the entries available now are searched, so a value held by an unavailable entry
// gives ZR_ERR_INVALID_VALUE. Without verify every entry counts. When several entries share the
// value, the first one listed supplies the name.
ZR_RESULT NodeMap::getEnumName(const std::string &name, std::string *value, bool verify)
{
    return readNode(name, ZR_FEATURE_ENUMERATION, [&](ArvGcNode *n, GError **error) -> ZR_RESULT {
        const gint64 current = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(n), error);
        if (*error)
            return ZR_ERR_ERROR;
        for (ArvGcNode *entry : verify ? entriesOf(n) : allEntriesOf(n)) {
            GError *ignored = nullptr;
            const gint64 v = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entry), &ignored);
            g_clear_error(&ignored);
            if (v == current) {
                *value = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(entry));
                return ZR_ERR_SUCCESS;
            }
        }
        return ZR_ERR_INVALID_VALUE; // the camera holds a value that no entry names
    });
}

// Without verify any value the camera holds is returned; with verify the value must also belong to
// an entry that is available now, though *value is written in both cases.
ZR_RESULT NodeMap::getEnumInt(const std::string &name, long long *value, bool verify)
{
    return readNode(name, ZR_FEATURE_ENUMERATION, [&](ArvGcNode *n, GError **error) -> ZR_RESULT {
        const gint64 v = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(n), error);
        if (*error)
            return ZR_ERR_ERROR;
        *value = v;
        if (!verify)
            return ZR_ERR_SUCCESS;
        for (ArvGcNode *entry : entriesOf(n)) {
            GError *ignored = nullptr;
            const bool match = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entry), &ignored) == v;
            g_clear_error(&ignored);
            if (match)
                return ZR_ERR_SUCCESS;
        }
        return ZR_ERR_INVALID_VALUE;
    });
}

// Enumerations go to setEnumInt. The three limits are read in a chain, and each later getter is
// skipped once an error is set, so the first GError is not overwritten.
ZR_RESULT NodeMap::setInt(const std::string &name, long long value, bool verify)
{
    if (isEnumeration(name))
        return setEnumInt(name, value, verify);
    return writeNode(name, ZR_FEATURE_INTEGER,
                     [&](ArvGcNode *n, GError **error, bool *wrote) -> ZR_RESULT {
                         auto *integer = ARV_GC_INTEGER(n);
                         const gint64 min = arv_gc_integer_get_min(integer, error);
                         const gint64 max = *error ? 0 : arv_gc_integer_get_max(integer, error);
                         const gint64 inc = *error ? 0 : arv_gc_integer_get_inc(integer, error);
                         if (*error)
                             return ZR_ERR_ERROR;
                         // The distance from the minimum fits 64 bits unsigned, whatever the range.
                         if (value < min || value > max
                             || (inc > 1 && (uint64_t(value) - uint64_t(min)) % uint64_t(inc) != 0))
                             return ZR_ERR_INVALID_VALUE;
                         arv_gc_integer_set_value(integer, value, error);
                         if (*error)
                             return ZR_ERR_ERROR;
                         *wrote = true;
                         // Read-back is skipped on write-only nodes, and it only checks the range,
                         // not equality with what was written.
                         if (!verify || !stateOf(n).readable)
                             return ZR_ERR_SUCCESS;
                         const gint64 back = arv_gc_integer_get_value(integer, error);
                         return *error ? ZR_ERR_ERROR : within<gint64>(back, min, max);
                     });
}

// A read-back that differs from what was written gives ZR_ERR_INVALID_VALUE. A read-back error
// returns success here, but writeNode replaces it with failure(error).
ZR_RESULT NodeMap::setBool(const std::string &name, bool value, bool verify)
{
    return writeNode(name, ZR_FEATURE_BOOLEAN,
                     [&](ArvGcNode *n, GError **error, bool *wrote) -> ZR_RESULT {
                         arv_gc_boolean_set_value(ARV_GC_BOOLEAN(n), value, error);
                         if (*error)
                             return ZR_ERR_ERROR;
                         *wrote = true;
                         if (!verify || !stateOf(n).readable)
                             return ZR_ERR_SUCCESS;
                         const bool back = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(n), error);
                         return *error || back == value ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_VALUE;
                     });
}

ZR_RESULT NodeMap::setFloat(const std::string &name, double value, bool verify)
{
    // NaN compares false against both limits, so the range check below would not catch it;
    // non-finite values are refused here, before any lock is taken.
    if (!std::isfinite(value))
        return ZR_ERR_INVALID_VALUE;
    return writeNode(
        name, ZR_FEATURE_FLOAT, [&](ArvGcNode *n, GError **error, bool *wrote) -> ZR_RESULT {
            auto *number = ARV_GC_FLOAT(n);
            const double min = arv_gc_float_get_min(number, error);
            const double max = *error ? 0 : arv_gc_float_get_max(number, error);
            if (*error)
                return ZR_ERR_ERROR;
            if (value < min || value > max)
                return ZR_ERR_INVALID_VALUE;
            // The step is checked only when the node declares an Increment or pIncrement property.
            if (hasProperty(n, ARV_GC_PROPERTY_NODE_TYPE_INCREMENT,
                            ARV_GC_PROPERTY_NODE_TYPE_P_INCREMENT)) {
                const double inc = arv_gc_float_get_inc(number, error);
                if (*error)
                    return ZR_ERR_ERROR;
                // The tolerance is relative: 1e-6 times max(1, |steps|). With min 0 and inc 0.1,
                // the value 0.3 gives steps 2.9999999999999996 and passes, while 0.35 gives 3.5
                // and is refused. An inc of 0 or less leaves steps at 0, so every value passes.
                const double steps = inc > 0 ? (value - min) / inc : 0;
                if (std::fabs(steps - std::round(steps)) > 1e-6 * std::max(1.0, std::fabs(steps)))
                    return ZR_ERR_INVALID_VALUE;
            }
            arv_gc_float_set_value(number, value, error);
            if (*error)
                return ZR_ERR_ERROR;
            *wrote = true;
            if (!verify || !stateOf(n).readable)
                return ZR_ERR_SUCCESS;
            const double back = arv_gc_float_get_value(number, error);
            return *error ? ZR_ERR_ERROR : within(back, min, max);
        });
}

ZR_RESULT NodeMap::setString(const std::string &name, const std::string &value, bool verify)
{
    return writeNode(
        name, ZR_FEATURE_STRING, [&](ArvGcNode *n, GError **error, bool *wrote) -> ZR_RESULT {
            GError *ignored = nullptr;
            // An unreadable length or a length of 0 or less turns off the length check. The check
            // counts bytes: with a max length of 16, a 17-byte string is refused.
            const gint64 maxLength = arv_gc_string_get_max_length(ARV_GC_STRING(n), &ignored);
            g_clear_error(&ignored);
            if (maxLength > 0 && static_cast<gint64>(value.size()) > maxLength)
                return ZR_ERR_INVALID_VALUE;
            arv_gc_string_set_value(ARV_GC_STRING(n), value.c_str(), error);
            if (*error)
                return ZR_ERR_ERROR;
            *wrote = true;
            if (!verify || !stateOf(n).readable)
                return ZR_ERR_SUCCESS;
            const char *back = arv_gc_string_get_value(ARV_GC_STRING(n), error);
            // A null read-back counts as a mismatch.
            return *error || (back && value == back) ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_VALUE;
        });
}

namespace {

// Writes the entry that matches to the enumeration when the entry is implemented and
// available now.
ZR_RESULT selectEntry(ArvGcNode *n, const std::function<bool(ArvGcNode *, gint64)> &matches,
                      bool verify, GError **error, bool *wrote)
{
    // Writes each entry's value into *value as the search goes, so after a match *value holds the
    // matched entry's value.
    auto matching = [&](const std::vector<ArvGcNode *> &entries, gint64 *value) {
        for (ArvGcNode *entry : entries) {
            GError *ignored = nullptr;
            *value = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entry), &ignored);
            g_clear_error(&ignored);
            if (matches(entry, *value))
                return true;
        }
        return false;
    };
    gint64 value = 0;
    // Searching all entries first tells an unknown entry (ZR_ERR_INVALID_VALUE) apart from one
    // that exists but is unavailable now (ZR_ERR_ACCESS_DENIED); the second search then finds the
    // value among the available entries.
    if (!matching(allEntriesOf(n), &value))
        return ZR_ERR_INVALID_VALUE;
    if (!matching(entriesOf(n), &value))
        return ZR_ERR_ACCESS_DENIED; // the entry exists but is not available now
    // The enumeration is written by its integer value, not by name.
    arv_gc_enumeration_set_int_value(ARV_GC_ENUMERATION(n), value, error);
    if (*error)
        return ZR_ERR_ERROR;
    *wrote = true;
    if (!verify || !stateOf(n).readable)
        return ZR_ERR_SUCCESS;
    const gint64 back = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(n), error);
    return *error || back == value ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_VALUE;
}

} // namespace

ZR_RESULT NodeMap::setEnumName(const std::string &name, const std::string &entry, bool verify)
{
    return writeNode(
        name, ZR_FEATURE_ENUMERATION, [&](ArvGcNode *n, GError **error, bool *wrote) -> ZR_RESULT {
            return selectEntry(
                n,
                [&](ArvGcNode *e, gint64) {
                    // Exact, case-sensitive comparison with the entry's feature name.
                    return entry == arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(e));
                },
                verify, error, wrote);
        });
}

ZR_RESULT NodeMap::setEnumInt(const std::string &name, long long value, bool verify)
{
    return writeNode(
        name, ZR_FEATURE_ENUMERATION, [&](ArvGcNode *n, GError **error, bool *wrote) -> ZR_RESULT {
            return selectEntry(
                n, [&](ArvGcNode *, gint64 v) { return v == value; }, verify, error, wrote);
        });
}

// Works in two phases. Under the lock it validates the command, scans its properties for the
// pValue node and the command value, and executes. Then, without holding the lock between rounds,
// it polls that register by name until it no longer holds the command value.
ZR_RESULT NodeMap::execute(const std::string &name, uint32_t timeoutMs,
                           const std::atomic<bool> &alive)
{
    ArvGcNode *valueNode = nullptr;
    std::string valueName;
    gint64 commandValue = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ArvGcNode *n = node(name);
        if (!n)
            return ZR_ERR_NOT_AVAILABLE;
        if (const ZR_RESULT refused = checkLengths(name))
            return refused;
        if (!ARV_IS_GC_COMMAND(n))
            return ZR_ERR_INVALID_PARAMETER;
        if (const ZR_RESULT refused = checkWritable(n))
            return refused;
        GError *error = nullptr;
        // When a property appears more than once, the last one seen wins. A command value that
        // cannot be read is ignored, leaving commandValue unchanged.
        for (ArvDomNode *c = arv_dom_node_get_first_child(ARV_DOM_NODE(n)); c;
             c = arv_dom_node_get_next_sibling(c)) {
            if (!ARV_IS_GC_PROPERTY_NODE(c))
                continue;
            auto *property = ARV_GC_PROPERTY_NODE(c);
            switch (arv_gc_property_node_get_node_type(property)) {
            case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE:
                valueNode = arv_gc_property_node_get_linked_node(property);
                break;
            case ARV_GC_PROPERTY_NODE_TYPE_COMMAND_VALUE:
            case ARV_GC_PROPERTY_NODE_TYPE_P_COMMAND_VALUE:
                commandValue = arv_gc_property_node_get_int64(property, &error);
                g_clear_error(&error);
                break;
            default:
                break;
            }
        }
        takeLastPortError();
        arv_gc_command_execute(ARV_GC_COMMAND(n), &error);
        if (error)
            return failure(error);
        // A pValue that is not an integer or not readable cannot show completion, so the command
        // counts as done as soon as it is written.
        if (valueNode
            && (!ARV_IS_GC_INTEGER(valueNode) || checkReadable(valueNode) != ZR_ERR_SUCCESS))
            valueNode = nullptr; // no way to see it finish: done once written
        if (valueNode)
            valueName = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(valueNode));
    }
    // Runs before any polling, so a write is notified even when polling later times out or is
    // aborted.
    notifyWrite(name);
    if (valueName.empty())
        return ZR_ERR_SUCCESS;

    // Done when the command's register no longer holds the command value.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The node is looked up again each round, under the lock, because the lock is released
            // during the sleep; a node that has vanished counts as done.
            ArvGcNode *register_ = node(valueName);
            if (!register_ || !ARV_IS_GC_INTEGER(register_))
                return ZR_ERR_SUCCESS;
            if (const ZR_RESULT refused = checkLengths(valueName))
                return refused;
            GError *error = nullptr;
            const gint64 v = arv_gc_integer_get_value(ARV_GC_INTEGER(register_), &error);
            if (error)
                return failure(error);
            if (v != commandValue)
                return ZR_ERR_SUCCESS;
        }
        if (!alive.load())
            return ZR_ERR_ABORT;
        if (std::chrono::steady_clock::now() >= deadline)
            return ZR_ERR_TIMEOUT;
        // Sleeps 5 ms between reads, so a timeoutMs of 100 allows about 20 polls plus the time the
        // reads take.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace trelvik
