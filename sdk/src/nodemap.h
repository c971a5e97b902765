// The GenICam features of one module: its XML interpreted by the GenICam engine over the
// module's port, plus what callers need beyond the engine: the category walk, feature
// records, checked writes, enumeration entries in document order, the dependency graph
// for invalidation callbacks and one lock for the whole map.
#pragma once

#include "invalidation.h"
#include "port.h"

#include <Trelvik/Trelvik.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef struct _ArvGc ArvGc;
typedef struct _ArvDevice ArvDevice;
typedef struct _ArvGcNode ArvGcNode;
typedef struct _ArvGcPort ArvGcPort;
typedef struct _ArvDomNode ArvDomNode;

namespace trelvik {

class NodeMap
{
public:
    // Interprets xml over port. Refuses (ZR_ERR_INVALID_PARAMETER, with the reason in
    // *why) XML that does not parse, references a node that does not exist or holds a
    // cycle of references.
    static ZR_RESULT create(std::shared_ptr<Port> port, const std::string &xml,
                            std::unique_ptr<NodeMap> *out, std::string *why);
    ~NodeMap();
    NodeMap(const NodeMap &) = delete;
    NodeMap &operator=(const NodeMap &) = delete;

    // Replaces the interpretation with new XML (same port); registrations stay.
    ZR_RESULT reload(const std::string &xml, std::string *why);

    bool contains(const std::string &name) const;
    // Name of the index-th node of the category walk; false past the end.
    bool walkAt(uint32_t index, std::string *name) const;

    ZR_RESULT info(const std::string &name, ZR_FEATURE_INFO *info);
    ZR_RESULT description(const std::string &name, std::string *text);
    // Entry of an enumeration's implemented and available entries, in document order.
    // A listing (index 0, 1, 2, ... of one enumeration) works them out once, at its first
    // index: an index that follows the previous one of the same enumeration, with no
    // write, invalidation or reload in between, is taken from that list.
    ZR_RESULT entry(const std::string &name, uint32_t index, std::string *entryName,
                    long long *value);

    ZR_RESULT getInt(const std::string &name, long long *value, bool verify);
    // Adds extra() to every read of the integer feature name: a count the SDK keeps
    // beside the producer's own. Called before the map is shared.
    void addToInteger(const std::string &name, std::function<long long()> extra);
    ZR_RESULT getBool(const std::string &name, bool *value, bool verify);
    ZR_RESULT getFloat(const std::string &name, double *value, bool verify);
    ZR_RESULT getString(const std::string &name, std::string *value, bool verify);
    ZR_RESULT getEnumName(const std::string &name, std::string *value, bool verify);
    ZR_RESULT getEnumInt(const std::string &name, long long *value, bool verify);

    ZR_RESULT setInt(const std::string &name, long long value, bool verify);
    ZR_RESULT setBool(const std::string &name, bool value, bool verify);
    ZR_RESULT setFloat(const std::string &name, double value, bool verify);
    ZR_RESULT setString(const std::string &name, const std::string &value, bool verify);
    ZR_RESULT setEnumName(const std::string &name, const std::string &entry, bool verify);
    ZR_RESULT setEnumInt(const std::string &name, long long value, bool verify);
    // Writes bytes into a register feature at a byte offset.
    ZR_RESULT writeRegister(const std::string &name, uint64_t offset, const void *data,
                            size_t length, bool verify);

    // Reads bytes of a register feature from a byte offset; its length in bytes.
    ZR_RESULT readRegister(const std::string &name, uint64_t offset, void *data, size_t length);
    ZR_RESULT registerLength(const std::string &name, uint64_t *length);
    // The features marked streamable, in document order, and the features each selector
    // selects (camera settings files).
    std::vector<std::string> streamable() const;
    std::map<std::string, std::vector<std::string>> selectors() const;

    // Runs a command and waits, without holding the lock, until it is done, timeoutMs
    // passed (ZR_ERR_TIMEOUT) or alive turned false (ZR_ERR_ABORT).
    ZR_RESULT execute(const std::string &name, uint32_t timeoutMs, const std::atomic<bool> &alive);

    // Held by the SDK around a sequence of calls that must not interleave with another
    // such sequence (setting a selector, then reading what it selects).
    std::mutex &sequenceLock() { return m_sequenceMutex; }

    // Invalidation callbacks, kept per module handle and feature.
    void registerCallback(void *moduleHandle, const std::string &name, void *context,
                          ZR_FEATURE_INVALIDATE_CB2 callback);
    // Removes the most recent registration, or with `context` the most recent of that context.
    ZR_RESULT unregisterCallback(void *moduleHandle, const std::string &name,
                                 const void *const *context = nullptr);
    // Drops every registration made through moduleHandle (or all with null); no callback
    // of them runs after this returns.
    void dropCallbacks(void *moduleHandle);
    // Reports a change of name (and of everything that depends on it) to the callbacks.
    void invalidate(const std::string &name);

private:
    struct Graph; // engine objects and the analysis of the XML
    NodeMap() = default;
    static ZR_RESULT build(std::shared_ptr<Port> port, const std::string &xml,
                           std::unique_ptr<Graph> *out, std::string *why);
    // Checks the interpreted document below top (names, references, cycles, depth,
    // register lengths) and fills graph's analysis; *why tells what was refused.
    static ZR_RESULT analyse(ArvGc *gc, ArvDomNode *top, Graph &graph, std::string *why);
    // Under the lock: the registers of computed length that reading name evaluates are
    // within bounds (ZR_ERR_INVALID_VALUE, logged, otherwise: the engine is not called).
    ZR_RESULT checkLengths(const std::string &name);
    ArvGcNode *node(const std::string &name) const;
    bool isEnumeration(const std::string &name) const;
    // Looks the node up under the lock, checks its feature type and that it can be read
    // (written) now, and runs body; body(node, error) and body(node, error, wrote) leave
    // an engine failure in *error, and a write that reached the camera sets *wrote so
    // that callbacks hear of it.
    template <class Body>
    ZR_RESULT readNode(const std::string &name, int type, Body &&body);
    template <class Body>
    ZR_RESULT writeNode(const std::string &name, int type, Body &&body);
    ZR_RESULT checkWritable(ArvGcNode *node);
    ZR_RESULT checkReadable(ArvGcNode *node);
    // Under the lock: the register feature name, readable (writable) now, holds length
    // bytes from offset; gives the port it reaches the camera through and their address.
    ZR_RESULT registerSpan(const std::string &name, bool write, uint64_t offset, size_t length,
                           ArvGcPort **port, uint64_t *address);
    void notifyWrite(const std::string &name);

    std::shared_ptr<Port> m_port;
    std::mutex m_sequenceMutex; // taken before m_mutex, never after it
    mutable std::mutex m_mutex; // guards m_graph, m_listing and every engine call
    std::unique_ptr<Graph> m_graph;
    // The enumeration listed last by entry(), its available entries and the index that
    // continues the listing; emptied by every write, invalidation and reload.
    struct Listing {
        ArvGcNode *enumeration = nullptr;
        std::vector<ArvGcNode *> entries;
        uint32_t next = 0;
    } m_listing;
    std::map<std::string, std::function<long long()>> m_addends; // set before sharing

    std::mutex m_callbackMutex; // guards m_callbacks; never held while m_mutex is taken
    std::map<std::pair<void *, std::string>, std::vector<std::shared_ptr<Registration>>>
        m_callbacks;
};

} // namespace trelvik
