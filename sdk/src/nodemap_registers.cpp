// Register features of a node map: bytes read and written at an offset, straight through
// the register's port.

#include "nodemap_engine.h"

#include "portdevice.h"

#include <cstring>
#include <vector>

namespace trelvik {

using namespace engine;

namespace {

// The port node that a register node reaches the camera through.
ArvGcPort *portOf(ArvGcNode *n)
{
    // The register's first pPort child decides. A first pPort that links to something other than a
    // port gives nullptr, and later pPort children are not looked at.
    for (ArvDomNode *child = arv_dom_node_get_first_child(ARV_DOM_NODE(n)); child;
         child = arv_dom_node_get_next_sibling(child)) {
        if (ARV_IS_GC_PROPERTY_NODE(child)
            && arv_gc_property_node_get_node_type(ARV_GC_PROPERTY_NODE(child))
                == ARV_GC_PROPERTY_NODE_TYPE_P_PORT) {
            ArvGcNode *port = arv_gc_property_node_get_linked_node(ARV_GC_PROPERTY_NODE(child));
            return ARV_IS_GC_PORT(port) ? ARV_GC_PORT(port) : nullptr;
        }
    }
    return nullptr;
}

} // namespace

// The caller must hold m_mutex. The checks run in order: the feature, its lengths, that it is a
// register, then access. The bound test avoids overflow by comparing length with size - offset.
// For example, with size 16 and offset 12, a length of 4 passes and 5 is refused, and offset 16
// with length 0 passes.
ZR_RESULT NodeMap::registerSpan(const std::string &name, bool write, uint64_t offset, size_t length,
                                ArvGcPort **port, uint64_t *address)
{
    ArvGcNode *n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    if (const ZR_RESULT refused = checkLengths(name))
        return refused;
    if (!ARV_IS_GC_REGISTER(n))
        return ZR_ERR_INVALID_PARAMETER;
    if (const ZR_RESULT refused = write ? checkWritable(n) : checkReadable(n))
        return refused;
    auto *reg = ARV_GC_REGISTER(n);
    GError *error = nullptr;
    // Any older port error is cleared first, so failure reports the error caused by evaluating the
    // length, not a leftover.
    takeLastPortError();
    const guint64 size = arv_gc_register_get_length(reg, &error);
    if (error)
        return failure(error);
    if (offset > size || length > size - offset)
        return ZR_ERR_INVALID_PARAMETER;
    *port = portOf(n);
    if (!*port)
        return ZR_ERR_INVALID_PARAMETER;
    *address = arv_gc_register_get_address(reg, &error) + offset;
    return error ? failure(error) : ZR_ERR_SUCCESS;
}

// The write and the optional read-back happen under m_mutex. notifyWrite runs only after it is
// released, because invalidate locks the same non-recursive mutex. A read-back that fails or
// differs still notifies, since the bytes were written.
ZR_RESULT NodeMap::writeRegister(const std::string &name, uint64_t offset, const void *data,
                                 size_t length, bool verify)
{
    ZR_RESULT code = ZR_ERR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ArvGcPort *port = nullptr;
        uint64_t address = 0;
        // Only the given bytes go to the camera: a chunk of a large map is one small port
        // write, not the whole register read and written again.
        if (const ZR_RESULT refused = registerSpan(name, true, offset, length, &port, &address))
            return refused;
        // A zero-length write touches no port and sends no invalidation.
        if (length == 0)
            return ZR_ERR_SUCCESS;
        GError *error = nullptr;
        arv_gc_port_write(port, const_cast<void *>(data), address, length, &error);
        if (error)
            return failure(error);
        // Verification is skipped for a register that is not readable, and the write then counts
        // as successful.
        if (verify && stateOf(node(name)).readable) {
            std::vector<unsigned char> back(length);
            arv_gc_port_read(port, back.data(), address, length, &error);
            if (error)
                code = failure(error);
            else if (std::memcmp(back.data(), data, length) != 0)
                code = ZR_ERR_INVALID_VALUE;
        }
    }
    notifyWrite(name);
    return code;
}

// The read shares registerSpan's checks and goes straight to the port, with no invalidation.
ZR_RESULT NodeMap::readRegister(const std::string &name, uint64_t offset, void *data, size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcPort *port = nullptr;
    uint64_t address = 0;
    if (const ZR_RESULT refused = registerSpan(name, false, offset, length, &port, &address))
        return refused;
    if (length == 0)
        return ZR_ERR_SUCCESS;
    GError *error = nullptr;
    arv_gc_port_read(port, data, address, length, &error);
    return error ? failure(error) : ZR_ERR_SUCCESS;
}

// This returns the engine's evaluated length, which can come from other registers; the port error
// is cleared beforehand, as in registerSpan.
ZR_RESULT NodeMap::registerLength(const std::string &name, uint64_t *length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode *n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    if (const ZR_RESULT refused = checkLengths(name))
        return refused;
    if (!ARV_IS_GC_REGISTER(n))
        return ZR_ERR_INVALID_PARAMETER;
    GError *error = nullptr;
    takeLastPortError();
    *length = arv_gc_register_get_length(ARV_GC_REGISTER(n), &error);
    return error ? failure(error) : ZR_ERR_SUCCESS;
}

} // namespace trelvik
