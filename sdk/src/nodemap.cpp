/*
 * Builds and queries a GenICam node map for one port, using the Aravis GenICam engine over an
 * ArvDevice whose register access goes to that port. build() checks the XML with libxml2 and then
 * with the engine, rejects dangling or cyclic references, and derives a Graph: the category walk
 * with each node's depth and root, and the reference edges used for invalidation. Reads and writes
 * go through readNode/writeNode, which hold m_mutex, check the node's type and access, run a body
 * and turn any GError into a result. A write that reaches the camera calls notifyWrite; invalidate
 * then finds every node the write can affect and posts the callbacks registered for them per
 * (module handle, name). reload() builds a fresh Graph and swaps it in under the lock, so callers
 * must not keep node pointers across calls.
 */
#include "nodemap.h"

#include "log.h"
#include "portdevice.h"
#include "text.h"

#include <arv.h>
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

namespace trelvik {

namespace {

// The element name of the node in the XML, for example "IntReg". It is empty when the engine gives
// none, so typeOf's lookup misses.
std::string tagOf(ArvGcNode* node)
{
    const char* tag = arv_dom_node_get_node_name(ARV_DOM_NODE(node));
    return tag ? tag : "";
}

// Collapses the many GenICam element kinds into the ZR_FEATURE_* kinds: all integer-valued
// elements become INTEGER and all float-valued ones FLOAT. Any other tag, such as an enumeration
// entry, gives 0, which never equals a requested type in readNode or writeNode.
int typeOf(ArvGcNode* node)
{
    static const std::map<std::string, int> types = {
        {"Integer", ZR_FEATURE_INTEGER},      {"IntReg", ZR_FEATURE_INTEGER},
        {"MaskedIntReg", ZR_FEATURE_INTEGER}, {"IntConverter", ZR_FEATURE_INTEGER},
        {"IntSwissKnife", ZR_FEATURE_INTEGER}, {"StructEntry", ZR_FEATURE_INTEGER},
        {"Boolean", ZR_FEATURE_BOOLEAN},      {"Command", ZR_FEATURE_COMMAND},
        {"Float", ZR_FEATURE_FLOAT},          {"FloatReg", ZR_FEATURE_FLOAT},
        {"Converter", ZR_FEATURE_FLOAT},      {"SwissKnife", ZR_FEATURE_FLOAT},
        {"String", ZR_FEATURE_STRING},        {"StringReg", ZR_FEATURE_STRING},
        {"Register", ZR_FEATURE_REGISTER},    {"Category", ZR_FEATURE_CATEGORY},
        {"Enumeration", ZR_FEATURE_ENUMERATION},
    };
    auto it = types.find(tagOf(node));
    return it == types.end() ? 0 : it->second;
}

// Returns the text of the node's first child when that child is character data, otherwise an empty
// string. Here it reads the node name that a reference property points at.
const char* textOf(ArvDomNode* node)
{
    ArvDomNode* child = arv_dom_node_get_first_child(node);
    return child && ARV_IS_DOM_CHARACTER_DATA(child)
               ? arv_dom_character_data_get_data(ARV_DOM_CHARACTER_DATA(child))
               : "";
}

// Calls visit(property, owner) for every property node below element, where owner is
// the nearest enclosing feature that is not an enumeration entry.
void forEachProperty(ArvDomNode* element, const std::string& owner,
                     const std::function<void(ArvGcPropertyNode*, const std::string&)>& visit)
{
    for (ArvDomNode* child = arv_dom_node_get_first_child(element); child;
         child = arv_dom_node_get_next_sibling(child)) {
        // Property nodes are leaves. They are reported only inside a named feature and are never
        // descended into.
        if (ARV_IS_GC_PROPERTY_NODE(child)) {
            if (!owner.empty())
                visit(ARV_GC_PROPERTY_NODE(child), owner);
            continue;
        }
        // Groups, the document element and enumeration entries pass the enclosing owner on. A
        // property inside an EnumEntry therefore counts for its enumeration.
        std::string next = owner;
        if (ARV_IS_GC_FEATURE_NODE(child) && !ARV_IS_GC_ENUM_ENTRY(child)) {
            const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(child));
            next = name ? name : "";
        }
        forEachProperty(child, next, visit);
    }
}

// The pointer-like property types, whose text names another node, come from that enumerator
// onward. The comparison depends on the engine's enumeration keeping them in that order.
bool isReference(ArvGcPropertyNodeType type)
{
    return type >= ARV_GC_PROPERTY_NODE_TYPE_P_UNKNONW;
}

// A port error recorded during the call takes precedence; otherwise the result is a generic
// ZR_ERR_ERROR. The GError is logged as a warning and cleared, which leaves the caller's pointer
// null again.
ZR_RESULT failure(GError*& error)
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

} // namespace

// Everything derived from one XML document. The engine objects are owned and unreferenced in the
// destructor; the maps are what walkAt, info, selectors, streamable and invalidate read. reload
// replaces the whole Graph at once.
struct NodeMap::Graph {
    ArvDevice* device = nullptr;
    ArvGc* gc = nullptr;
    // Node names in category-walk order. walkAt indexes into this list.
    std::vector<std::string> walk;
    // For each walked node: its depth below its root, capped at 255, and the root category's name.
    std::map<std::string, std::pair<uint8_t, std::string>> placement; // level, root
    // Maps a node to the nodes whose value or state may change when it changes. Value references,
    // pInvalidator and pSelected feed it.
    std::map<std::string, std::vector<std::string>> dependents;
    std::map<std::string, std::vector<std::string>> writesThrough; // pValue targets
    std::vector<std::string> streamable;                     // document order
    std::map<std::string, std::vector<std::string>> selects; // selector -> selected
    ~Graph()
    {
        // The ArvGc is dropped before the device it was created on.
        if (gc)
            g_object_unref(gc);
        if (device)
            g_object_unref(device);
    }
};

// On any rejection this returns ZR_ERR_INVALID_PARAMETER with a reason in why and leaves out
// untouched. The partly built graph dies with the local pointer, so a failed reload keeps the old
// graph.
ZR_RESULT NodeMap::build(std::shared_ptr<Port> port, const std::string& xml,
                         std::unique_ptr<Graph>* out, std::string* why)
{
    // The engine's parser accepts a cut document; a camera's XML must be whole.
    xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "genicam.xml",
                                       nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR
                                                    | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    // Null only when libxml2 rejects the text. The tree is freed at once because only the check
    // matters.
    if (!document) {
        *why = "the GenICam XML is not well-formed";
        return ZR_ERR_INVALID_PARAMETER;
    }
    xmlFreeDoc(document);
    auto graph = std::make_unique<Graph>();
    // The engine reaches registers through an ArvDevice, and newPortDevice wraps the port for
    // that. The Graph owns the reference from here, so every early return below releases it.
    graph->device = newPortDevice(std::move(port));
    graph->gc = arv_gc_new(graph->device, xml.data(), xml.size());
    if (!graph->gc) {
        *why = "the GenICam XML does not parse";
        return ZR_ERR_INVALID_PARAMETER;
    }
    ArvGc* gc = graph->gc;
    ArvDomNode* top = ARV_DOM_NODE(arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc)));
    if (!top) {
        *why = "the GenICam XML has no register description";
        return ZR_ERR_INVALID_PARAMETER;
    }

    // References: every one must name a node; value references must not form a cycle.
    std::map<std::string, std::set<std::string>> uses; // owner -> nodes its value reads
    // Keeps only the first missing reference, so why names a single problem.
    std::string dangling;
    forEachProperty(top, "", [&](ArvGcPropertyNode* property, const std::string& owner) {
        const ArvGcPropertyNodeType type = arv_gc_property_node_get_node_type(property);
        // A Streamable property is not a reference. An owner marked Yes joins the streamable list
        // in document order.
        if (type == ARV_GC_PROPERTY_NODE_TYPE_STREAMABLE) {
            if (arv_gc_property_node_get_streamable(property, ARV_GC_STREAMABLE_NO) == ARV_GC_STREAMABLE_YES)
                graph->streamable.push_back(owner);
            return;
        }
        // Non-reference properties, such as values, names and limits, play no part in the graph.
        if (!isReference(type))
            return;
        const char* target = textOf(ARV_DOM_NODE(property));
        ArvGcNode* linked = arv_gc_get_node(gc, target);
        // The named target must resolve to a feature node. Anything else, including an unknown
        // name, counts as dangling.
        if (!linked || !ARV_IS_GC_FEATURE_NODE(linked)) {
            if (dangling.empty())
                dangling = owner + " refers to the missing node \"" + target + "\"";
            return;
        }
        const std::string name = target;
        switch (type) {
        // Category membership and port links neither read a value nor invalidate one, so they only
        // pass the existence check above.
        case ARV_GC_PROPERTY_NODE_TYPE_P_FEATURE:
        case ARV_GC_PROPERTY_NODE_TYPE_P_PORT:
            break;
        // A selector's change affects the feature it selects, so the edge runs from owner to the
        // named node. The pair is also kept for selectors().
        case ARV_GC_PROPERTY_NODE_TYPE_P_SELECTED:
            graph->dependents[owner].push_back(name); // the selected feature follows its selector
            graph->selects[owner].push_back(name);
            break;
        // pInvalidator names a node whose change invalidates owner, so the edge runs from the
        // target to owner, the reverse of pSelected.
        case ARV_GC_PROPERTY_NODE_TYPE_P_INVALIDATOR:
            graph->dependents[name].push_back(owner);
            break;
        // The owner's value is stored in the target, which lets invalidate widen a write to it. It
        // is also a read, so it falls through.
        case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE:
            graph->writesThrough[owner].push_back(name);
            [[fallthrough]];
        // Every other reference reads the target's value. That makes it both a cycle edge and a
        // reason for owner to follow the target.
        default:
            uses[owner].insert(name);
            graph->dependents[name].push_back(owner);
            break;
        }
    });
    if (!dangling.empty()) {
        *why = dangling;
        return ZR_ERR_INVALID_PARAMETER;
    }
    // Three-colour depth-first search; operator[] starts unseen names at 0. Example: if A reads B
    // and B reads A, visit(A) marks A as 1, visits B and marks it 1, then meets A at 1. cycle
    // becomes "A" and false unwinds to the loop below.
    std::map<std::string, int> colour; // 0 new, 1 on the path, 2 done
    std::string cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& name) {
        int& c = colour[name];
        if (c == 1) {
            cycle = name;
            return false;
        }
        if (c == 2)
            return true;
        c = 1;
        auto it = uses.find(name);
        if (it != uses.end())
            for (const auto& next : it->second)
                if (!visit(next))
                    return false;
        colour[name] = 2;
        return true;
    };
    // Every owner is a starting point. Nodes already done return at once, so each edge is followed
    // once.
    for (const auto& entry : uses)
        if (!visit(entry.first)) {
            *why = "the reference of \"" + cycle + "\" closes a cycle";
            return ZR_ERR_INVALID_PARAMETER;
        }

    // The category walk: "Root" first, then every other category that no category
    // holds, each tree in pre-order; every node once.
    std::vector<std::string> roots;
    std::set<std::string> held;
    std::vector<std::string> categories;
    // Collects categories among the document element's children, descending through groups but not
    // into other features. Members of categories come from their feature lists, not from nesting.
    for (ArvDomNode* child = arv_dom_node_get_first_child(top); child;
         child = arv_dom_node_get_next_sibling(child)) {
        std::function<void(ArvDomNode*)> collect = [&](ArvDomNode* n) {
            if (ARV_IS_GC_CATEGORY(n)) {
                categories.push_back(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(n)));
                for (const GSList* f = arv_gc_category_get_features(ARV_GC_CATEGORY(n)); f;
                     f = f->next)
                    held.insert(static_cast<const char*>(f->data));
            } else if (!ARV_IS_GC_FEATURE_NODE(n)) {
                for (ArvDomNode* c = arv_dom_node_get_first_child(n); c;
                     c = arv_dom_node_get_next_sibling(c))
                    collect(c); // groups
            }
        };
        collect(child);
    }
    // "Root" goes first when it exists as a category, wherever it stands in the document. The
    // other roots follow in document order.
    ArvGcNode* rootNode = arv_gc_get_node(gc, "Root");
    if (rootNode && ARV_IS_GC_CATEGORY(rootNode))
        roots.push_back("Root");
    for (const auto& category : categories)
        if (!held.count(category) && category != "Root")
            roots.push_back(category);
    std::set<std::string> listed;
    // Pre-order walk. A name already listed, whether held by two categories or met through a
    // category cycle, is skipped, so each node keeps the first position and depth found and the
    // recursion ends. Example: if Root lists A and Gain, and A lists Width, the walk is Root(0),
    // A(1), Width(2), Gain(1), each with root "Root".
    std::function<void(const std::string&, int, const std::string&)> walk =
        [&](const std::string& name, int level, const std::string& root) {
            if (listed.count(name))
                return;
            ArvGcNode* n = arv_gc_get_node(gc, name.c_str());
            // Names the engine does not know are left out of the walk silently.
            if (!n)
                return;
            listed.insert(name);
            graph->walk.push_back(name);
            graph->placement[name] = {static_cast<uint8_t>(std::min(level, 255)), root};
            if (ARV_IS_GC_CATEGORY(n))
                for (const GSList* f = arv_gc_category_get_features(ARV_GC_CATEGORY(n)); f;
                     f = f->next)
                    walk(static_cast<const char*>(f->data), level + 1, root);
        };
    for (const auto& root : roots)
        walk(root, 0, root);

    *out = std::move(graph);
    return ZR_ERR_SUCCESS;
}

// The port is kept so reload can build a new graph against it. out is set only on success.
ZR_RESULT NodeMap::create(std::shared_ptr<Port> port, const std::string& xml,
                          std::unique_ptr<NodeMap>* out, std::string* why)
{
    std::unique_ptr<NodeMap> map(new NodeMap);
    map->m_port = port;
    const ZR_RESULT code = build(port, xml, &map->m_graph, why);
    if (code == ZR_ERR_SUCCESS)
        *out = std::move(map);
    return code;
}

NodeMap::~NodeMap()
{
    // A null module handle matches every registration, so all of them are deactivated.
    dropCallbacks(nullptr);
}

// The build runs outside the lock, and only the swap is locked. The old Graph is freed after the
// lock is released, when graph leaves scope. Callbacks are keyed by name and survive the reload.
ZR_RESULT NodeMap::reload(const std::string& xml, std::string* why)
{
    std::unique_ptr<Graph> graph;
    const ZR_RESULT code = build(m_port, xml, &graph, why);
    if (code != ZR_ERR_SUCCESS)
        return code;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_graph.swap(graph);
    return ZR_ERR_SUCCESS;
}

// Takes no lock: every caller already holds m_mutex. Returns null for unknown names and for nodes
// that are not features.
ArvGcNode* NodeMap::node(const std::string& name) const
{
    ArvGcNode* n = arv_gc_get_node(m_graph->gc, name.c_str());
    return n && ARV_IS_GC_FEATURE_NODE(n) ? n : nullptr;
}

bool NodeMap::contains(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return node(name) != nullptr;
}

// Callers enumerate 0, 1, 2, ... until this returns false. Nodes outside every category never
// appear.
bool NodeMap::walkAt(uint32_t index, std::string* name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_graph->walk.size())
        return false;
    *name = m_graph->walk[index];
    return true;
}

namespace {

struct State {
    bool available = false;
    bool readable = false;
    bool writable = false;
};

// Errors from the engine are cleared, and the failed check counts as false, so such a node reads
// as unavailable or locked. An unavailable node returns all false. Commands are never readable but
// may be writable, and categories are never writable.
State stateOf(ArvGcNode* node)
{
    State s;
    GError* error = nullptr;
    auto* feature = ARV_GC_FEATURE_NODE(node);
    const bool implemented = arv_gc_feature_node_is_implemented(feature, &error);
    g_clear_error(&error);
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
std::vector<ArvGcNode*> allEntriesOf(ArvGcNode* node)
{
    // Only direct EnumEntry children count, whatever their state.
    std::vector<ArvGcNode*> entries;
    for (ArvDomNode* c = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); c;
         c = arv_dom_node_get_next_sibling(c))
        if (ARV_IS_GC_ENUM_ENTRY(c))
            entries.push_back(ARV_GC_NODE(c));
    return entries;
}

// Implemented and available entries of an enumeration, in document order.
std::vector<ArvGcNode*> entriesOf(ArvGcNode* node)
{
    // An entry whose check fails counts as unusable.
    std::vector<ArvGcNode*> entries;
    for (ArvGcNode* entry : allEntriesOf(node)) {
        GError* error = nullptr;
        bool usable = arv_gc_feature_node_is_implemented(ARV_GC_FEATURE_NODE(entry), &error);
        g_clear_error(&error);
        usable = usable && arv_gc_feature_node_is_available(ARV_GC_FEATURE_NODE(entry), &error);
        g_clear_error(&error);
        if (usable)
            entries.push_back(entry);
    }
    return entries;
}

// Tells whether the node itself declares a property of either type. Float increments are reported
// and enforced only when the XML declares one.
bool hasProperty(ArvGcNode* node, ArvGcPropertyNodeType a, ArvGcPropertyNodeType b)
{
    for (ArvDomNode* c = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); c;
         c = arv_dom_node_get_next_sibling(c))
        if (ARV_IS_GC_PROPERTY_NODE(c)) {
            const auto type = arv_gc_property_node_get_node_type(ARV_GC_PROPERTY_NODE(c));
            if (type == a || type == b)
                return true;
        }
    return false;
}

uint8_t representationOf(ArvGcRepresentation r)
{
    // Values other than undefined are cast unchanged, so the ZR_REPRESENTATION_* numbers must
    // match the engine's.
    return r == ARV_GC_REPRESENTATION_UNDEFINED ? static_cast<uint8_t>(ZR_REPRESENTATION_NONE) : static_cast<uint8_t>(r);
}

} // namespace

ZR_RESULT NodeMap::checkReadable(ArvGcNode* n)
{
    const State s = stateOf(n);
    return s.readable ? ZR_ERR_SUCCESS : ZR_ERR_ACCESS_DENIED;
}

ZR_RESULT NodeMap::checkWritable(ArvGcNode* n)
{
    const State s = stateOf(n);
    return s.writable ? ZR_ERR_SUCCESS : ZR_ERR_ACCESS_DENIED;
}

// Fills out and returns success even when reading limits or the current value fails; those errors
// are cleared. Fields that do not apply to the node's type, or to a node outside every category,
// keep whatever the caller put there.
ZR_RESULT NodeMap::info(const std::string& name, ZR_FEATURE_INFO* out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode* n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    auto* feature = ARV_GC_FEATURE_NODE(n);
    const int type = typeOf(n);
    out->interfaceType = static_cast<uint8_t>(type);
    copyText(out->name, name);
    auto placed = m_graph->placement.find(name);
    if (placed != m_graph->placement.end()) {
        out->level = placed->second.first;
        copyText(out->rootName, placed->second.second);
    }
    const char* display = arv_gc_feature_node_get_display_name(feature);
    // An empty display name falls back to the node name.
    copyText(out->displayName, display && *display ? display : name.c_str());
    const char* tooltip = arv_gc_feature_node_get_tooltip(feature);
    copyText(out->toolTip, tooltip ? tooltip : "");
    switch (arv_gc_feature_node_get_visibility(feature)) {
    case ARV_GC_VISIBILITY_INVISIBLE: out->visibility = ZR_VISIBILITY_INVISIBLE; break;
    case ARV_GC_VISIBILITY_GURU: out->visibility = ZR_VISIBILITY_GURU; break;
    case ARV_GC_VISIBILITY_EXPERT: out->visibility = ZR_VISIBILITY_EXPERT; break;
    default: out->visibility = ZR_VISIBILITY_BEGINNER; break;
    }
    const State s = stateOf(n);
    out->available = s.available;
    out->readable = s.readable;
    // locked simply means not writable, so an unavailable feature also shows as locked.
    out->locked = !s.writable;
    out->representation = ZR_REPRESENTATION_NONE;
    out->enumIndex = -1;

    GError* error = nullptr;
    // A failing limit read is cleared, and whatever the engine returned is stored.
    if (type == ZR_FEATURE_INTEGER) {
        auto* integer = ARV_GC_INTEGER(n);
        out->intMin = arv_gc_integer_get_min(integer, &error);
        g_clear_error(&error);
        out->intMax = arv_gc_integer_get_max(integer, &error);
        g_clear_error(&error);
        out->intInc = arv_gc_integer_get_inc(integer, &error);
        g_clear_error(&error);
        out->representation = representationOf(arv_gc_integer_get_representation(integer));
        const char* unit = arv_gc_integer_get_unit(integer);
        copyText(out->unit, unit ? unit : "");
    } else if (type == ZR_FEATURE_FLOAT) {
        auto* number = ARV_GC_FLOAT(n);
        out->floatMin = arv_gc_float_get_min(number, &error);
        g_clear_error(&error);
        out->floatMax = arv_gc_float_get_max(number, &error);
        g_clear_error(&error);
        // floatInc stays as the caller set it unless the XML declares an increment.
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
        const char* unit = arv_gc_float_get_unit(number);
        copyText(out->unit, unit ? unit : "");
    } else if (type == ZR_FEATURE_STRING) {
        // The engine's length is 64-bit, so it is clamped to INT32_MAX to fit the field.
        out->maxStringLength = static_cast<int32_t>(
            std::min<gint64>(arv_gc_string_get_max_length(ARV_GC_STRING(n), &error), INT32_MAX));
        g_clear_error(&error);
    } else if (type == ZR_FEATURE_ENUMERATION && s.readable) {
        const gint64 current = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(n), &error);
        if (error) {
            // Only logs and clears the error; the result is dropped and info still succeeds.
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
    // Drops any port error left by the reads above, so a later failure() does not pick it up.
    takeLastPortError();
    return ZR_ERR_SUCCESS;
}

ZR_RESULT NodeMap::description(const std::string& name, std::string* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode* n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    const char* d = arv_gc_feature_node_get_description(ARV_GC_FEATURE_NODE(n));
    *text = d ? d : "";
    return ZR_ERR_SUCCESS;
}

// index counts implemented and available entries only. NO_DATA past the end lets callers stop
// enumerating. value is optional.
ZR_RESULT NodeMap::entry(const std::string& name, uint32_t index, std::string* entryName,
                         long long* value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode* n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    if (!ARV_IS_GC_ENUMERATION(n))
        return ZR_ERR_INVALID_PARAMETER;
    const auto entries = entriesOf(n);
    if (index >= entries.size())
        return ZR_ERR_NO_DATA;
    *entryName = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(entries[index]));
    if (value) {
        GError* error = nullptr;
        *value = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entries[index]), &error);
        if (error)
            return failure(error);
    }
    return ZR_ERR_SUCCESS;
}

// Reading and writing --------------------------------------------------------------

namespace {

// readNode's type for every node that has a text.
constexpr int kAnyText = -1;

// Checks a value read with verify set: within the feature's limits.
template <class T>
ZR_RESULT within(T value, T min, T max)
{
    // Both limits are inclusive.
    return value < min || value > max ? ZR_ERR_INVALID_VALUE : ZR_ERR_SUCCESS;
}

} // namespace

// The shared frame for getters. Under m_mutex it looks the node up, checks its type and
// readability, drops a stale port error and runs body. A GError left by body overrides body's own
// result.
template <class Body>
ZR_RESULT NodeMap::readNode(const std::string& name, int type, Body&& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode* n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    // kAnyText accepts any node the engine exposes through the string interface, rather than
    // comparing typeOf.
    if (type == kAnyText ? !ARV_IS_GC_STRING(n) : typeOf(n) != type)
        return ZR_ERR_INVALID_PARAMETER;
    if (const ZR_RESULT refused = checkReadable(n))
        return refused;
    takeLastPortError();
    GError* error = nullptr;
    const ZR_RESULT code = body(n, &error);
    return error ? failure(error) : code;
}

// Like readNode, but body sets wrote once the value reached the camera. notifyWrite runs after
// m_mutex is released because invalidate locks m_mutex itself, and std::mutex is not recursive.
// wrote stays true when a later verify fails, so callbacks still fire.
template <class Body>
ZR_RESULT NodeMap::writeNode(const std::string& name, int type, Body&& body)
{
    bool wrote = false;
    ZR_RESULT code;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ArvGcNode* n = node(name);
        if (!n)
            return ZR_ERR_NOT_AVAILABLE;
        if (typeOf(n) != type)
            return ZR_ERR_INVALID_PARAMETER;
        if (const ZR_RESULT refused = checkWritable(n))
            return refused;
        takeLastPortError();
        GError* error = nullptr;
        code = body(n, &error, &wrote);
        if (error)
            code = failure(error);
    }
    if (wrote)
        notifyWrite(name);
    return code;
}

// Lets getInt and setInt hand enumerations on. typeOf reports them as ENUMERATION, so the integer
// path would reject them.
bool NodeMap::isEnumeration(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode* n = node(name);
    return n && ARV_IS_GC_ENUMERATION(n);
}

ZR_RESULT NodeMap::getInt(const std::string& name, long long* value, bool verify)
{
    if (isEnumeration(name))
        return getEnumInt(name, value, verify);
    // With verify, the sum is what gets checked against the limits. Example: the camera holds 100
    // and the addend gives 5, so value becomes 105; a max of 104 then gives ZR_ERR_INVALID_VALUE,
    // with 105 still stored in value.
    return readNode(name, ZR_FEATURE_INTEGER, [&](ArvGcNode* n, GError** error) -> ZR_RESULT {
        auto* integer = ARV_GC_INTEGER(n);
        gint64 v = arv_gc_integer_get_value(integer, error);
        if (*error)
            return ZR_ERR_ERROR;
        // readNode holds m_mutex here, so the addend function runs under it.
        const auto addend = m_addends.find(name);
        if (addend != m_addends.end())
            v += addend->second();
        *value = v;
        if (!verify)
            return ZR_ERR_SUCCESS;
        GError* ignored = nullptr;
        const gint64 min = arv_gc_integer_get_min(integer, &ignored);
        g_clear_error(&ignored);
        const gint64 max = arv_gc_integer_get_max(integer, &ignored);
        g_clear_error(&ignored);
        return within<gint64>(v, min, max);
    });
}

// Replaces any earlier function for name. It affects only non-enumeration reads through getInt,
// not writes. Because it runs with m_mutex held, it must not call back into this NodeMap.
void NodeMap::addToInteger(const std::string& name, std::function<long long()> extra)
{
    m_addends[name] = std::move(extra);
}

ZR_RESULT NodeMap::getBool(const std::string& name, bool* value, bool)
{
    // The verify flag is ignored. value is left untouched on error, and readNode then returns
    // failure().
    return readNode(name, ZR_FEATURE_BOOLEAN, [&](ArvGcNode* n, GError** error) -> ZR_RESULT {
        const gboolean v = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(n), error);
        if (!*error)
            *value = v;
        return ZR_ERR_SUCCESS;
    });
}

ZR_RESULT NodeMap::getFloat(const std::string& name, double* value, bool verify)
{
    return readNode(name, ZR_FEATURE_FLOAT, [&](ArvGcNode* n, GError** error) -> ZR_RESULT {
        auto* number = ARV_GC_FLOAT(n);
        const double v = arv_gc_float_get_value(number, error);
        if (*error)
            return ZR_ERR_ERROR;
        *value = v;
        if (!verify)
            return ZR_ERR_SUCCESS;
        GError* ignored = nullptr;
        const double min = arv_gc_float_get_min(number, &ignored);
        g_clear_error(&ignored);
        const double max = arv_gc_float_get_max(number, &ignored);
        g_clear_error(&ignored);
        return within(v, min, max);
    });
}

// The verify flag is ignored.
ZR_RESULT NodeMap::getString(const std::string& name, std::string* value, bool)
{
    // Any node with a text (an enumeration gives its entry's name).
    return readNode(name, kAnyText, [&](ArvGcNode* n, GError** error) -> ZR_RESULT {
        const char* v = arv_gc_string_get_value(ARV_GC_STRING(n), error);
        if (!*error)
            *value = v ? v : "";
        return ZR_ERR_SUCCESS;
    });
}

ZR_RESULT NodeMap::getEnumName(const std::string& name, std::string* value, bool verify)
{
    // With verify, only usable entries may match, so a value naming an entry that is unavailable
    // now gives ZR_ERR_INVALID_VALUE. Without it, any entry may match.
    return readNode(name, ZR_FEATURE_ENUMERATION, [&](ArvGcNode* n, GError** error) -> ZR_RESULT {
        const gint64 current = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(n), error);
        if (*error)
            return ZR_ERR_ERROR;
        for (ArvGcNode* entry : verify ? entriesOf(n) : allEntriesOf(n)) {
            GError* ignored = nullptr;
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

ZR_RESULT NodeMap::getEnumInt(const std::string& name, long long* value, bool verify)
{
    // value is stored before the check, so the caller gets it even when the result is
    // ZR_ERR_INVALID_VALUE.
    return readNode(name, ZR_FEATURE_ENUMERATION, [&](ArvGcNode* n, GError** error) -> ZR_RESULT {
        const gint64 v = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(n), error);
        if (*error)
            return ZR_ERR_ERROR;
        *value = v;
        if (!verify)
            return ZR_ERR_SUCCESS;
        for (ArvGcNode* entry : entriesOf(n)) {
            GError* ignored = nullptr;
            const bool match = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entry), &ignored) == v;
            g_clear_error(&ignored);
            if (match)
                return ZR_ERR_SUCCESS;
        }
        return ZR_ERR_INVALID_VALUE;
    });
}

ZR_RESULT NodeMap::setInt(const std::string& name, long long value, bool verify)
{
    if (isEnumeration(name))
        return setEnumInt(name, value, verify);
    // The range and step are checked before anything is written. Each later limit read is skipped
    // once one fails. Example: with min 16 and inc 4, 24 passes because (24-16)%4 is 0, but 26 is
    // refused. An inc of 0 or 1 skips the step check.
    return writeNode(name, ZR_FEATURE_INTEGER, [&](ArvGcNode* n, GError** error, bool* wrote) -> ZR_RESULT {
        auto* integer = ARV_GC_INTEGER(n);
        const gint64 min = arv_gc_integer_get_min(integer, error);
        const gint64 max = *error ? 0 : arv_gc_integer_get_max(integer, error);
        const gint64 inc = *error ? 0 : arv_gc_integer_get_inc(integer, error);
        if (*error)
            return ZR_ERR_ERROR;
        if (value < min || value > max || (inc > 1 && (value - min) % inc != 0))
            return ZR_ERR_INVALID_VALUE;
        arv_gc_integer_set_value(integer, value, error);
        if (*error)
            return ZR_ERR_ERROR;
        *wrote = true;
        // Verify runs only on readable nodes. It checks that the read-back lies within the limits
        // read before the write, not that it equals value.
        if (!verify || !stateOf(n).readable)
            return ZR_ERR_SUCCESS;
        const gint64 back = arv_gc_integer_get_value(integer, error);
        return *error ? ZR_ERR_ERROR : within<gint64>(back, min, max);
    });
}

ZR_RESULT NodeMap::setBool(const std::string& name, bool value, bool verify)
{
    return writeNode(name, ZR_FEATURE_BOOLEAN, [&](ArvGcNode* n, GError** error, bool* wrote) -> ZR_RESULT {
        arv_gc_boolean_set_value(ARV_GC_BOOLEAN(n), value, error);
        if (*error)
            return ZR_ERR_ERROR;
        *wrote = true;
        if (!verify || !stateOf(n).readable)
            return ZR_ERR_SUCCESS;
        // A read-back error makes this body return success, but writeNode then replaces that with
        // failure(error).
        const bool back = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(n), error);
        return *error || back == value ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_VALUE;
    });
}

ZR_RESULT NodeMap::setFloat(const std::string& name, double value, bool verify)
{
    // NaN and infinities are refused before any lock or lookup.
    if (!std::isfinite(value))
        return ZR_ERR_INVALID_VALUE;
    return writeNode(name, ZR_FEATURE_FLOAT, [&](ArvGcNode* n, GError** error, bool* wrote) -> ZR_RESULT {
        auto* number = ARV_GC_FLOAT(n);
        const double min = arv_gc_float_get_min(number, error);
        const double max = *error ? 0 : arv_gc_float_get_max(number, error);
        if (*error)
            return ZR_ERR_ERROR;
        if (value < min || value > max)
            return ZR_ERR_INVALID_VALUE;
        if (hasProperty(n, ARV_GC_PROPERTY_NODE_TYPE_INCREMENT, ARV_GC_PROPERTY_NODE_TYPE_P_INCREMENT)) {
            const double inc = arv_gc_float_get_inc(number, error);
            if (*error)
                return ZR_ERR_ERROR;
            // The step check uses a relative tolerance. Example: with min 0 and inc 0.5, a value
            // of 1.5 gives 3 steps and passes; 1.2 gives 2.4 steps, which is off by 0.4, far above
            // 2.4e-6, so it is refused. An inc of 0 or less counts as 0 steps and passes.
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

ZR_RESULT NodeMap::setString(const std::string& name, const std::string& value, bool verify)
{
    return writeNode(name, ZR_FEATURE_STRING, [&](ArvGcNode* n, GError** error, bool* wrote) -> ZR_RESULT {
        GError* ignored = nullptr;
        const gint64 maxLength = arv_gc_string_get_max_length(ARV_GC_STRING(n), &ignored);
        g_clear_error(&ignored);
        // Length is counted in bytes. A max length that is not positive skips the check.
        if (maxLength > 0 && static_cast<gint64>(value.size()) > maxLength)
            return ZR_ERR_INVALID_VALUE;
        arv_gc_string_set_value(ARV_GC_STRING(n), value.c_str(), error);
        if (*error)
            return ZR_ERR_ERROR;
        *wrote = true;
        if (!verify || !stateOf(n).readable)
            return ZR_ERR_SUCCESS;
        const char* back = arv_gc_string_get_value(ARV_GC_STRING(n), error);
        return *error || (back && value == back) ? ZR_ERR_SUCCESS : ZR_ERR_INVALID_VALUE;
    });
}

namespace {

// Writes the entry that matches to the enumeration when the entry is implemented and
// available now.
ZR_RESULT selectEntry(ArvGcNode* n, const std::function<bool(ArvGcNode*, gint64)>& matches,
                      bool verify, GError** error, bool* wrote)
{
    // Stores each entry's value into *value as it goes, so on true *value holds the matched
    // entry's value.
    auto matching = [&](const std::vector<ArvGcNode*>& entries, gint64* value) {
        for (ArvGcNode* entry : entries) {
            GError* ignored = nullptr;
            *value = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entry), &ignored);
            g_clear_error(&ignored);
            if (matches(entry, *value))
                return true;
        }
        return false;
    };
    gint64 value = 0;
    if (!matching(allEntriesOf(n), &value))
        return ZR_ERR_INVALID_VALUE;
    if (!matching(entriesOf(n), &value))
        return ZR_ERR_ACCESS_DENIED; // the entry exists but is not available now
    // The write uses the value from the second pass, the usable entry that matched.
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

ZR_RESULT NodeMap::setEnumName(const std::string& name, const std::string& entry, bool verify)
{
    return writeNode(name, ZR_FEATURE_ENUMERATION, [&](ArvGcNode* n, GError** error, bool* wrote) -> ZR_RESULT {
        return selectEntry(
            n, [&](ArvGcNode* e, gint64) { return entry == arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(e)); },
            verify, error, wrote);
    });
}

ZR_RESULT NodeMap::setEnumInt(const std::string& name, long long value, bool verify)
{
    return writeNode(name, ZR_FEATURE_ENUMERATION, [&](ArvGcNode* n, GError** error, bool* wrote) -> ZR_RESULT {
        return selectEntry(n, [&](ArvGcNode*, gint64 v) { return v == value; }, verify, error, wrote);
    });
}

namespace {

// The port node that a register node reaches the camera through.
ArvGcPort* portOf(ArvGcNode* n)
{
    // Takes the first pPort property of the node. Returns null when there is none or when it links
    // to something other than a Port.
    for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(n)); child;
         child = arv_dom_node_get_next_sibling(child)) {
        if (ARV_IS_GC_PROPERTY_NODE(child)
            && arv_gc_property_node_get_node_type(ARV_GC_PROPERTY_NODE(child)) == ARV_GC_PROPERTY_NODE_TYPE_P_PORT) {
            ArvGcNode* port = arv_gc_property_node_get_linked_node(ARV_GC_PROPERTY_NODE(child));
            return ARV_IS_GC_PORT(port) ? ARV_GC_PORT(port) : nullptr;
        }
    }
    return nullptr;
}

} // namespace

// Expects m_mutex held by the caller. The order of the two comparisons avoids wrap-around.
// Example: with a register of 16 bytes, offset 12 and length 4 pass, length 5 fails, and offset 17
// fails before size - offset could wrap.
ZR_RESULT NodeMap::registerSpan(const std::string& name, bool write, uint64_t offset,
                                size_t length, ArvGcPort** port, uint64_t* address)
{
    ArvGcNode* n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    if (!ARV_IS_GC_REGISTER(n))
        return ZR_ERR_INVALID_PARAMETER;
    if (const ZR_RESULT refused = write ? checkWritable(n) : checkReadable(n))
        return refused;
    auto* reg = ARV_GC_REGISTER(n);
    GError* error = nullptr;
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

ZR_RESULT NodeMap::writeRegister(const std::string& name, uint64_t offset, const void* data,
                                 size_t length, bool verify)
{
    ZR_RESULT code = ZR_ERR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ArvGcPort* port = nullptr;
        uint64_t address = 0;
        // Only the given bytes go to the camera: a chunk of a large map is one small port
        // write, not the whole register read and written again.
        if (const ZR_RESULT refused = registerSpan(name, true, offset, length, &port, &address))
            return refused;
        // An empty span succeeds without a port access and without notifying anyone.
        if (length == 0)
            return ZR_ERR_SUCCESS;
        GError* error = nullptr;
        arv_gc_port_write(port, const_cast<void*>(data), address, length, &error);
        // A failed port write returns before notifyWrite, so no callbacks fire.
        if (error)
            return failure(error);
        // The node is looked up again for its state. Verify compares the exact bytes read back.
        if (verify && stateOf(node(name)).readable) {
            std::vector<unsigned char> back(length);
            arv_gc_port_read(port, back.data(), address, length, &error);
            if (error)
                code = failure(error);
            else if (std::memcmp(back.data(), data, length) != 0)
                code = ZR_ERR_INVALID_VALUE;
        }
    }
    // Runs after the lock is released, and also when verify failed, since the bytes were written.
    notifyWrite(name);
    return code;
}

// A direct port read of the span. It bypasses readNode, so no type check beyond the register test
// in registerSpan applies.
ZR_RESULT NodeMap::readRegister(const std::string& name, uint64_t offset, void* data,
                                size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcPort* port = nullptr;
    uint64_t address = 0;
    if (const ZR_RESULT refused = registerSpan(name, false, offset, length, &port, &address))
        return refused;
    if (length == 0)
        return ZR_ERR_SUCCESS;
    GError* error = nullptr;
    arv_gc_port_read(port, data, address, length, &error);
    return error ? failure(error) : ZR_ERR_SUCCESS;
}

ZR_RESULT NodeMap::registerLength(const std::string& name, uint64_t* length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ArvGcNode* n = node(name);
    if (!n)
        return ZR_ERR_NOT_AVAILABLE;
    if (!ARV_IS_GC_REGISTER(n))
        return ZR_ERR_INVALID_PARAMETER;
    GError* error = nullptr;
    takeLastPortError();
    *length = arv_gc_register_get_length(ARV_GC_REGISTER(n), &error);
    return error ? failure(error) : ZR_ERR_SUCCESS;
}

// Returns a copy, because reload may swap the graph once the lock is released.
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

// Runs in two phases. Under the lock it checks the command, collects its pValue node and command
// value, and executes. Then, without the lock, it polls every 5 ms until the value register no
// longer holds the command value. An alive flag that turns false gives ZR_ERR_ABORT, and the
// deadline gives ZR_ERR_TIMEOUT.
ZR_RESULT NodeMap::execute(const std::string& name, uint32_t timeoutMs,
                           const std::atomic<bool>& alive)
{
    ArvGcNode* valueNode = nullptr;
    std::string valueName;
    gint64 commandValue = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ArvGcNode* n = node(name);
        if (!n)
            return ZR_ERR_NOT_AVAILABLE;
        if (!ARV_IS_GC_COMMAND(n))
            return ZR_ERR_INVALID_PARAMETER;
        if (const ZR_RESULT refused = checkWritable(n))
            return refused;
        GError* error = nullptr;
        for (ArvDomNode* c = arv_dom_node_get_first_child(ARV_DOM_NODE(n)); c;
             c = arv_dom_node_get_next_sibling(c)) {
            if (!ARV_IS_GC_PROPERTY_NODE(c))
                continue;
            auto* property = ARV_GC_PROPERTY_NODE(c);
            switch (arv_gc_property_node_get_node_type(property)) {
            case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE:
                valueNode = arv_gc_property_node_get_linked_node(property);
                break;
            case ARV_GC_PROPERTY_NODE_TYPE_COMMAND_VALUE:
            case ARV_GC_PROPERTY_NODE_TYPE_P_COMMAND_VALUE:
                // A read error is cleared, and whatever value was returned is kept.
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
        // A value node that is not a readable integer cannot be polled, so the command counts as
        // done once written.
        if (valueNode && (!ARV_IS_GC_INTEGER(valueNode) || checkReadable(valueNode) != ZR_ERR_SUCCESS))
            valueNode = nullptr; // no way to see it finish: done once written
        if (valueNode)
            valueName = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(valueNode));
    }
    notifyWrite(name);
    if (valueName.empty())
        return ZR_ERR_SUCCESS;

    // Done when the command's register no longer holds the command value.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The lock is released between polls, so other calls and a reload can proceed. The node is
    // looked up by name each time; if it vanished or changed type, the command counts as done. A
    // timeoutMs of 0 allows one check before ZR_ERR_TIMEOUT.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ArvGcNode* register_ = node(valueName);
            if (!register_ || !ARV_IS_GC_INTEGER(register_))
                return ZR_ERR_SUCCESS;
            GError* error = nullptr;
            const gint64 v = arv_gc_integer_get_value(ARV_GC_INTEGER(register_), &error);
            if (error)
                return failure(error);
            if (v != commandValue)
                return ZR_ERR_SUCCESS;
        }
        // Checked after each read, so a command seen as finished wins over an abort.
        if (!alive.load())
            return ZR_ERR_ABORT;
        if (std::chrono::steady_clock::now() >= deadline)
            return ZR_ERR_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Invalidation ---------------------------------------------------------------------

void NodeMap::registerCallback(void* moduleHandle, const std::string& name, void* context,
                               ZR_FEATURE_INVALIDATE_CB2 callback)
{
    // There is at most one registration per (module handle, name, context). The same context with
    // the same callback is a no-op; with a different callback it replaces the old registration in
    // place.
    std::shared_ptr<Registration> replaced;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        auto& list = m_callbacks[{moduleHandle, name}];
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const auto& r) { return r->context == context; });
        if (same != list.end() && (*same)->callback == callback)
            return;
        auto fresh = std::make_shared<Registration>(Registration{context, callback, name});
        if (same != list.end()) {
            replaced = *same;
            *same = fresh;
        } else {
            list.push_back(fresh);
        }
    }
    if (replaced)
        dispatcher::deactivate(replaced); // outside the lock: a running callback may register
}

ZR_RESULT NodeMap::unregisterCallback(void* moduleHandle, const std::string& name,
                                      const void* const* context)
{
    std::shared_ptr<Registration> removed;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        auto it = m_callbacks.find({moduleHandle, name});
        if (it == m_callbacks.end() || it->second.empty())
            return ZR_ERR_NO_DATA;
        auto& list = it->second;
        auto pos = list.end();
        for (auto r = list.rbegin(); r != list.rend(); ++r) {
            if (!context || (*r)->context == *context) {
                // std::next(r).base() is the forward iterator to the element r refers to.
                pos = std::next(r).base();
                break;
            }
        }
        if (pos == list.end())
            return ZR_ERR_NO_DATA;
        removed = *pos;
        list.erase(pos);
        // An empty list is erased, so find above never meets an empty one left by this function.
        if (list.empty())
            m_callbacks.erase(it);
    }
    dispatcher::deactivate(removed);
    return ZR_ERR_SUCCESS;
}

void NodeMap::dropCallbacks(void* moduleHandle)
{
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        for (auto it = m_callbacks.begin(); it != m_callbacks.end();) {
            // A null moduleHandle matches every key. The destructor uses this to drop all
            // registrations.
            if (!moduleHandle || it->first.first == moduleHandle) {
                removed.insert(removed.end(), it->second.begin(), it->second.end());
                it = m_callbacks.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& registration : removed)
        dispatcher::deactivate(registration);
}

void NodeMap::notifyWrite(const std::string& name)
{
    invalidate(name);
}

// Finds affected names in two phases. First it follows writesThrough edges from name, with pending
// growing as it is indexed. Then it runs a breadth-first walk over dependents from everything
// found. Example: if Gain writes through to GainRaw and GainAbs reads GainRaw, a write to Gain
// affects {Gain, GainRaw, GainAbs}.
void NodeMap::invalidate(const std::string& name)
{
    // A write changes the node and what it writes through (its value nodes), and with
    // them everything that reaches one of those through any reference, transitively.
    std::set<std::string> affected{name};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<std::string> pending{name};
        for (size_t i = 0; i < pending.size(); ++i) {
            auto it = m_graph->writesThrough.find(pending[i]);
            if (it != m_graph->writesThrough.end())
                for (const auto& target : it->second)
                    if (affected.insert(target).second)
                        pending.push_back(target);
        }
        // pending still holds every name from the first phase, so the walk starts from all of
        // them.
        while (!pending.empty()) {
            const std::string current = pending.front();
            pending.pop_front();
            auto it = m_graph->dependents.find(current);
            if (it == m_graph->dependents.end())
                continue;
            for (const auto& next : it->second)
                if (affected.insert(next).second)
                    pending.push_back(next);
        }
    }
    // Registrations are collected under m_callbackMutex only after m_mutex is released, so the two
    // locks are never held together.
    std::vector<std::shared_ptr<Registration>> due;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        for (const auto& entry : m_callbacks)
            if (affected.count(entry.first.second))
                due.insert(due.end(), entry.second.begin(), entry.second.end());
    }
    // Posting happens with no lock held, so a callback may call back into this NodeMap.
    dispatcher::post(due);
}

} // namespace trelvik
