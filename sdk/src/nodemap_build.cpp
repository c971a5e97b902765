// Building a node map: the XML checked and interpreted, its references, the category
// walk and the feature records.

#include "nodemap_engine.h"

#include "log.h"
#include "portdevice.h"
#include "text.h"

#include <libxml/parser.h>

#include <algorithm>
#include <mutex>

namespace trelvik {

namespace {

// Returns the element's tag, or an empty string when the engine gives none, so a lookup in typeOf
// then finds nothing and yields 0.
std::string tagOf(ArvGcNode *node)
{
    const char *tag = arv_dom_node_get_node_name(ARV_DOM_NODE(node));
    return tag ? tag : "";
}

// Undefined becomes ZR_REPRESENTATION_NONE; any other engine value is passed on as its own number,
// so the SDK's representation codes are read as the engine's.
uint8_t representationOf(ArvGcRepresentation r)
{
    return r == ARV_GC_REPRESENTATION_UNDEFINED ? static_cast<uint8_t>(ZR_REPRESENTATION_NONE)
                                                : static_cast<uint8_t>(r);
}

} // namespace

namespace engine {

int typeOf(ArvGcNode *node)
{
    // Several engine tags fold into one SDK type, for example "IntSwissKnife" and "StructEntry"
    // give an integer while "SwissKnife" and "Converter" give a float. A tag missing from this
    // table gives 0. The table is a function-local static, built once on first call.
    static const std::map<std::string, int> types = {
        {"Integer", ZR_FEATURE_INTEGER},
        {"IntReg", ZR_FEATURE_INTEGER},
        {"MaskedIntReg", ZR_FEATURE_INTEGER},
        {"IntConverter", ZR_FEATURE_INTEGER},
        {"IntSwissKnife", ZR_FEATURE_INTEGER},
        {"StructEntry", ZR_FEATURE_INTEGER},
        {"Boolean", ZR_FEATURE_BOOLEAN},
        {"Command", ZR_FEATURE_COMMAND},
        {"Float", ZR_FEATURE_FLOAT},
        {"FloatReg", ZR_FEATURE_FLOAT},
        {"Converter", ZR_FEATURE_FLOAT},
        {"SwissKnife", ZR_FEATURE_FLOAT},
        {"String", ZR_FEATURE_STRING},
        {"StringReg", ZR_FEATURE_STRING},
        {"Register", ZR_FEATURE_REGISTER},
        {"Category", ZR_FEATURE_CATEGORY},
        {"Enumeration", ZR_FEATURE_ENUMERATION},
    };
    auto it = types.find(tagOf(node));
    return it == types.end() ? 0 : it->second;
}

// The port's recorded error wins over the generic ZR_ERR_ERROR, which is used only when the port
// reports success. The pointer is taken by reference so that g_clear_error resets the caller's
// variable. A null error logs nothing.
ZR_RESULT failure(GError *&error)
{
    ZR_RESULT code = takeLastPortError();
    if (code == ZR_ERR_SUCCESS)
        code = ZR_ERR_ERROR;
    if (error) {
        logLine(ZR_LOG_WARNING, "GenICam: %s", error->message);
        g_clear_error(&error);
    }
    return code;
}

// The gates are checked in order. Each engine error is cleared and the call's returned value is
// used as is. When a feature is unimplemented or unavailable, all three flags stay false. Any
// access mode other than RO and WO counts as both readable and writable. Commands are never
// readable; categories and locked nodes are never writable.
State stateOf(ArvGcNode *node)
{
    State s;
    GError *error = nullptr;
    auto *feature = ARV_GC_FEATURE_NODE(node);
    const bool implemented = arv_gc_feature_node_is_implemented(feature, &error);
    g_clear_error(&error);
    // The && short-circuits, so availability is not evaluated for a node that is not implemented.
    s.available = implemented && arv_gc_feature_node_is_available(feature, &error);
    g_clear_error(&error);
    if (!s.available)
        return s;
    const ArvGcAccessMode access = arv_gc_feature_node_get_actual_access_mode(feature);
    const bool locked = arv_gc_feature_node_is_locked(feature, &error);
    g_clear_error(&error);
    s.readable = access != ARV_GC_ACCESS_MODE_WO && !ARV_IS_GC_COMMAND(node);
    s.writable = access != ARV_GC_ACCESS_MODE_RO && !locked && !ARV_IS_GC_CATEGORY(node);
    return s;
}

// Every entry of an enumeration, in document order.
std::vector<ArvGcNode *> allEntriesOf(ArvGcNode *node)
{
    std::vector<ArvGcNode *> entries;
    for (ArvDomNode *c = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); c;
         c = arv_dom_node_get_next_sibling(c))
        if (ARV_IS_GC_ENUM_ENTRY(c))
            entries.push_back(ARV_GC_NODE(c));
    return entries;
}

// Implemented and available entries of an enumeration, in document order.
std::vector<ArvGcNode *> entriesOf(ArvGcNode *node)
{
    std::vector<ArvGcNode *> entries;
    // Each entry's two gates are evaluated in turn; an entry whose gate call errors keeps whatever
    // value the call returned.
    for (ArvGcNode *entry : allEntriesOf(node)) {
        GError *error = nullptr;
        bool usable = arv_gc_feature_node_is_implemented(ARV_GC_FEATURE_NODE(entry), &error);
        g_clear_error(&error);
        usable = usable && arv_gc_feature_node_is_available(ARV_GC_FEATURE_NODE(entry), &error);
        g_clear_error(&error);
        if (usable)
            entries.push_back(entry);
    }
    return entries;
}

// Only direct children are scanned. Two kinds are passed so a caller can accept either a literal
// property or its pointer form, such as Increment or pIncrement.
bool hasProperty(ArvGcNode *node, ArvGcPropertyNodeType a, ArvGcPropertyNodeType b)
{
    for (ArvDomNode *c = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); c;
         c = arv_dom_node_get_next_sibling(c))
        if (ARV_IS_GC_PROPERTY_NODE(c)) {
            const auto type = arv_gc_property_node_get_node_type(ARV_GC_PROPERTY_NODE(c));
            if (type == a || type == b)
                return true;
        }
    return false;
}

} // namespace engine

using namespace engine;

// The steps run in this order: a well-formedness check with libxml2, the engine parse, the
// document element check, then analyse. On any failure *out is left untouched and why is set. The
// unique_ptr's Graph destructor then unrefs whatever gc and device were created.
ZR_RESULT NodeMap::build(std::shared_ptr<Port> port, const std::string &xml,
                         std::unique_ptr<Graph> *out, std::string *why)
{
    auto graph = std::make_unique<Graph>();
    graph->device = newPortDevice(std::move(port));
    {
        // The engine's parser keeps its state in process-wide statics (the parse in
        // progress, the table of document types), as libxml2 keeps its lazy set-up: one
        // document is parsed at a time in the process, whichever thread opens a module.
        // Nothing else is taken under this lock and the parse reads no register.
        static std::mutex parsing;
        std::lock_guard<std::mutex> lock(parsing);
        // The engine's parser accepts a cut document; a camera's XML must be whole.
        xmlDocPtr document = xmlReadMemory(
            xml.data(), static_cast<int>(xml.size()), "genicam.xml", nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
        if (!document) {
            *why = "the GenICam XML is not well-formed";
            return ZR_ERR_INVALID_PARAMETER;
        }
        xmlFreeDoc(document);
        graph->gc = arv_gc_new(graph->device, xml.data(), xml.size());
    }
    if (!graph->gc) {
        *why = "the GenICam XML does not parse";
        return ZR_ERR_INVALID_PARAMETER;
    }
    ArvGc *gc = graph->gc;
    ArvDomNode *top = ARV_DOM_NODE(arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc)));
    if (!top) {
        *why = "the GenICam XML has no register description";
        return ZR_ERR_INVALID_PARAMETER;
    }

    // analyse fills the graph's walk, placement, dependency and length tables; a nonzero code is
    // returned as it is, with why already set.
    if (const ZR_RESULT code = analyse(gc, top, *graph, why))
        return code;
    *out = std::move(graph);
    return ZR_ERR_SUCCESS;
}

// The port is kept in m_port so reload can rebuild later. The map is handed out only when build
// succeeds; otherwise it is destroyed here.
ZR_RESULT NodeMap::create(std::shared_ptr<Port> port, const std::string &xml,
                          std::unique_ptr<NodeMap> *out, std::string *why)
{
    std::unique_ptr<NodeMap> map(new NodeMap);
    map->m_port = port;
    const ZR_RESULT code = build(port, xml, &map->m_graph, why);
    if (code == ZR_ERR_SUCCESS)
        *out = std::move(map);
    return code;
}

// nullptr matches every module handle in dropCallbacks, so all registrations are deactivated
// before the map goes away.
NodeMap::~NodeMap() { dropCallbacks(nullptr); }

// The new graph is parsed and analysed without m_mutex, so readers keep using the old graph
// meanwhile. Only the swap happens under the lock. The old graph is freed when the local
// unique_ptr dies, after the lock_guard is released, because it was declared first. m_listing is
// reset because it points at nodes of the old graph.
ZR_RESULT NodeMap::reload(const std::string &xml, std::string *why)
{
    std::unique_ptr<Graph> graph;
    const ZR_RESULT code = build(m_port, xml, &graph, why);
    if (code != ZR_ERR_SUCCESS)
        return code;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_graph.swap(graph);
    m_listing = {};
    return ZR_ERR_SUCCESS;
}

// Non-feature nodes such as ports or enum entries read as absent. This takes no lock; its callers
// hold m_mutex.
ArvGcNode *NodeMap::node(const std::string &name) const
{
    ArvGcNode *n = arv_gc_get_node(m_graph->gc, name.c_str());
    return n && ARV_IS_GC_FEATURE_NODE(n) ? n : nullptr;
}

bool NodeMap::contains(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return node(name) != nullptr;
}

// An index past the walk returns false and leaves *name unchanged.
bool NodeMap::walkAt(uint32_t index, std::string *name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_graph->walk.size())
        return false;
    *name = m_graph->walk[index];
    return true;
}

// The vector is returned by copy while the lock is held, so a later reload cannot change what the
// caller has.
std::vector<std::string> NodeMap::streamable() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_graph->streamable;
}

std::map<std::string, std::vector<std::string>> NodeMap::selectors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_graph->selects;
}

// This takes no lock and evaluates the feature's gates freshly on every call.
ZR_RESULT NodeMap::checkReadable(ArvGcNode *n)
{
    const State s = stateOf(n);
    return s.readable ? ZR_ERR_SUCCESS : ZR_ERR_ACCESS_DENIED;
}

ZR_RESULT NodeMap::checkWritable(ArvGcNode *n)
{
    const State s = stateOf(n);
    return s.writable ? ZR_ERR_SUCCESS : ZR_ERR_ACCESS_DENIED;
}

// level and rootName are written only when the feature has a placement; otherwise the caller's
// values stay. locked means not writable, so a read-only feature also reports locked. Errors from
// the limit calls are cleared, and the values returned are stored as is.
ZR_RESULT NodeMap::info(const std::string &name, ZR_FEATURE_INFO *out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode *n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    if (const ZR_RESULT refused = checkLengths(name))
        return refused;
    auto *feature = ARV_GC_FEATURE_NODE(n);
    const int type = typeOf(n);
    out->interfaceType = static_cast<uint8_t>(type);
    copyText(out->name, name);
    auto placed = m_graph->placement.find(name);
    if (placed != m_graph->placement.end()) {
        out->level = placed->second.first;
        copyText(out->rootName, placed->second.second);
    }
    const char *display = arv_gc_feature_node_get_display_name(feature);
    // An absent or empty display name falls back to the feature's own name.
    copyText(out->displayName, display && *display ? display : name.c_str());
    const char *tooltip = arv_gc_feature_node_get_tooltip(feature);
    copyText(out->toolTip, tooltip ? tooltip : "");
    switch (arv_gc_feature_node_get_visibility(feature)) {
    case ARV_GC_VISIBILITY_INVISIBLE:
        out->visibility = ZR_VISIBILITY_INVISIBLE;
        break;
    case ARV_GC_VISIBILITY_GURU:
        out->visibility = ZR_VISIBILITY_GURU;
        break;
    case ARV_GC_VISIBILITY_EXPERT:
        out->visibility = ZR_VISIBILITY_EXPERT;
        break;
    default:
        out->visibility = ZR_VISIBILITY_BEGINNER;
        break;
    }
    const State s = stateOf(n);
    out->available = s.available;
    out->readable = s.readable;
    out->locked = !s.writable;
    out->representation = ZR_REPRESENTATION_NONE;
    out->enumIndex = -1;

    GError *error = nullptr;
    if (type == ZR_FEATURE_INTEGER) {
        auto *integer = ARV_GC_INTEGER(n);
        out->intMin = arv_gc_integer_get_min(integer, &error);
        g_clear_error(&error);
        out->intMax = arv_gc_integer_get_max(integer, &error);
        g_clear_error(&error);
        out->intInc = arv_gc_integer_get_inc(integer, &error);
        g_clear_error(&error);
        out->representation = representationOf(arv_gc_integer_get_representation(integer));
        const char *unit = arv_gc_integer_get_unit(integer);
        copyText(out->unit, unit ? unit : "");
    } else if (type == ZR_FEATURE_FLOAT) {
        auto *number = ARV_GC_FLOAT(n);
        out->floatMin = arv_gc_float_get_min(number, &error);
        g_clear_error(&error);
        out->floatMax = arv_gc_float_get_max(number, &error);
        g_clear_error(&error);
        // The increment is read only when the node declares one, as Increment or pIncrement;
        // otherwise floatInc keeps the caller's value.
        if (hasProperty(n, ARV_GC_PROPERTY_NODE_TYPE_INCREMENT,
                        ARV_GC_PROPERTY_NODE_TYPE_P_INCREMENT)) {
            out->floatInc = arv_gc_float_get_inc(number, &error);
            g_clear_error(&error);
        }
        out->representation = representationOf(arv_gc_float_get_representation(number));
        const ArvGcDisplayNotation notation = arv_gc_float_get_display_notation(number);
        out->notation = notation == ARV_GC_DISPLAY_NOTATION_UNDEFINED
            ? static_cast<uint8_t>(ZR_NOTATION_AUTOMATIC)
            : static_cast<uint8_t>(notation);
        out->precision = static_cast<int32_t>(arv_gc_float_get_display_precision(number));
        const char *unit = arv_gc_float_get_unit(number);
        copyText(out->unit, unit ? unit : "");
    } else if (type == ZR_FEATURE_STRING) {
        // The engine's 64-bit maximum is clamped to INT32_MAX before it is narrowed to the 32-bit
        // field.
        out->maxStringLength = static_cast<int32_t>(
            std::min<gint64>(arv_gc_string_get_max_length(ARV_GC_STRING(n), &error), INT32_MAX));
        g_clear_error(&error);
    } else if (type == ZR_FEATURE_ENUMERATION && s.readable) {
        // enumIndex is the position of the current value among the usable entries. It stays -1
        // when the feature is unreadable, when the read fails, or when no usable entry has that
        // value. For example, with usable entries of values 3, 5 and 8 and a current value of 5,
        // enumIndex becomes 1.
        const gint64 current = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(n), &error);
        if (error) {
            failure(error);
        } else {
            const auto entries = entriesOf(n);
            for (size_t i = 0; i < entries.size(); ++i) {
                const gint64 v = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entries[i]), &error);
                g_clear_error(&error);
                if (v == current) {
                    out->enumIndex = static_cast<int32_t>(i);
                    break;
                }
            }
        }
    }
    // This discards any port error left by the reads above, so it cannot be reported by a later,
    // unrelated failure. info succeeds even when some of its reads failed.
    takeLastPortError();
    return ZR_ERR_SUCCESS;
}

// An absent description yields an empty string, not an error.
ZR_RESULT NodeMap::description(const std::string &name, std::string *text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode *n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    const char *d = arv_gc_feature_node_get_description(ARV_GC_FEATURE_NODE(n));
    *text = d ? d : "";
    return ZR_ERR_SUCCESS;
}

// Callers are expected to step through indices 0, 1, 2 and so on. Each step reuses the cached list
// while the same enumeration is asked for at index m_listing.next. Any other index or enumeration
// rebuilds the list. For example, index 0 builds it and sets next to 1, index 1 reuses it, and a
// jump to index 5 rebuilds it.
ZR_RESULT NodeMap::entry(const std::string &name, uint32_t index, std::string *entryName,
                         long long *value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode *n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    if (const ZR_RESULT refused = checkLengths(name))
        return refused;
    if (!ARV_IS_GC_ENUMERATION(n))
        return ZR_ERR_INVALID_PARAMETER;
    // Working the list out costs a check of every entry's gates.
    if (m_listing.enumeration != n || index != m_listing.next)
        m_listing = {n, entriesOf(n), 0};
    // next advances even when the index is past the end, so the call that returns ZR_ERR_NO_DATA
    // still records its position.
    m_listing.next = index + 1;
    const auto &entries = m_listing.entries;
    if (index >= entries.size())
        return ZR_ERR_NO_DATA;
    *entryName = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(entries[index]));
    if (value) {
        GError *error = nullptr;
        *value = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entries[index]), &error);
        if (error)
            return failure(error);
    }
    return ZR_ERR_SUCCESS;
}

} // namespace trelvik
