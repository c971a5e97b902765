// The analysis of a camera's document before anything reads it: every node that needs a
// name has one, every reference names a node, references form no cycle and no chain
// deeper than the engine can follow, register lengths are within bounds, and the
// category walk. The document is outside input: every walk here is iterative, so that
// no document can exhaust the stack.

#include "nodemap_engine.h"

#include "log.h"
#include "portdevice.h"

#include <algorithm>
#include <deque>
#include <set>

namespace trelvik {

namespace {

// Far above any camera's document. The engine follows a chain of references recursively,
// so a deeper one would exhaust the stack of the caller's thread.
constexpr size_t kMaxReferenceDepth = 256;
// The longest register a document may declare: 8 bytes for a number, 16 MiB for bytes
// or text.
constexpr int64_t kMaxNumberRegister = 8;
constexpr int64_t kMaxRegister = int64_t(16) << 20;

std::string tagOf(ArvDomNode *node)
{
    const char *tag = arv_dom_node_get_node_name(node);
    return tag ? tag : "";
}

const char *textOf(ArvDomNode *node)
{
    ArvDomNode *child = arv_dom_node_get_first_child(node);
    return child && ARV_IS_DOM_CHARACTER_DATA(child)
        ? arv_dom_character_data_get_data(ARV_DOM_CHARACTER_DATA(child))
        : "";
}

bool isReference(ArvGcPropertyNodeType type) { return type >= ARV_GC_PROPERTY_NODE_TYPE_P_UNKNONW; }

int64_t maxLengthOf(ArvDomNode *reg)
{
    return ARV_IS_GC_INT_REG_NODE(reg) || ARV_IS_GC_MASKED_INT_REG_NODE(reg)
            || ARV_IS_GC_FLOAT_REG_NODE(reg) || ARV_IS_GC_STRUCT_REG_NODE(reg)
            || ARV_IS_GC_STRUCT_ENTRY_NODE(reg)
        ? kMaxNumberRegister
        : kMaxRegister;
}

// The names of a StructReg's entries: the StructReg has no name of its own, and its
// address, length and port are each entry's.
std::vector<std::string> entriesOf(ArvDomNode *structReg)
{
    std::vector<std::string> names;
    for (ArvDomNode *c = arv_dom_node_get_first_child(structReg); c;
         c = arv_dom_node_get_next_sibling(c))
        if (ARV_IS_GC_STRUCT_ENTRY_NODE(c)) {
            const char *name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(c));
            if (name && *name)
                names.push_back(name);
        }
    return names;
}

// One property of the document with the features whose value it takes part in.
struct Property {
    ArvGcPropertyNode *node;
    ArvDomNode *holder; // the element it belongs to
    const std::vector<std::string> *owners;
};

// Walks the document in order. Categories and properties in document order, and the
// nodes held inside another (an address computed in place), which the holder's value
// reads; false with *why for a node that needs a name and has none.
bool collect(ArvDomNode *top, std::deque<std::vector<std::string>> &ownerLists,
             std::vector<Property> *properties, std::vector<ArvGcCategory *> *categories,
             std::vector<std::pair<std::string, std::string>> *held, std::string *why)
{
    ownerLists.emplace_back();
    std::vector<std::pair<ArvDomNode *, const std::vector<std::string> *>> stack{
        {top, &ownerLists.back()}};
    std::vector<ArvDomNode *> children;
    while (!stack.empty()) {
        auto [element, owners] = stack.back();
        stack.pop_back();
        if (ARV_IS_GC_PROPERTY_NODE(element)) {
            properties->push_back(
                {ARV_GC_PROPERTY_NODE(element), arv_dom_node_get_parent_node(element), owners});
            continue;
        }
        if (ARV_IS_GC_FEATURE_NODE(element) && !ARV_IS_GC_REGISTER_DESCRIPTION_NODE(element)) {
            const char *name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(element));
            const bool named = name && *name;
            if (ARV_IS_GC_STRUCT_REG_NODE(element)) {
                ownerLists.push_back(entriesOf(element));
                if (named)
                    ownerLists.back().push_back(name);
                owners = &ownerLists.back();
            } else if (!named) {
                *why = "a " + tagOf(element) + " node has no Name";
                return false;
            } else if (!ARV_IS_GC_ENUM_ENTRY(element)) {
                // An entry's properties count for its enumeration; any other node held
                // by a node is read by it.
                if (!ARV_IS_GC_STRUCT_ENTRY_NODE(element))
                    for (const std::string &holder : *owners)
                        held->emplace_back(holder, name);
                ownerLists.push_back({name});
                owners = &ownerLists.back();
            }
            if (ARV_IS_GC_CATEGORY(element))
                categories->push_back(ARV_GC_CATEGORY(element));
        }
        children.clear();
        for (ArvDomNode *c = arv_dom_node_get_first_child(element); c;
             c = arv_dom_node_get_next_sibling(c))
            children.push_back(c);
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            stack.emplace_back(*c, owners);
    }
    return true;
}

// Depth-first over the value references without recursion: refuses a cycle and a chain
// deeper than kMaxReferenceDepth, and gives every node once, after the nodes it uses.
bool orderByUse(const std::map<std::string, std::set<std::string>> &uses,
                std::vector<std::string> *order, std::string *why)
{
    struct Frame {
        const std::string *name;
        std::set<std::string>::const_iterator next, end;
        size_t depth; // of the deepest chain below, so far
    };
    std::map<std::string, size_t> depth; // finished nodes: their deepest chain
    std::set<std::string> onPath;
    std::vector<Frame> stack;
    auto finished = [&](const std::string &name) -> const size_t * {
        auto it = depth.find(name);
        if (it != depth.end())
            return &it->second;
        if (uses.count(name))
            return nullptr;
        depth[name] = 0; // uses nothing
        order->push_back(name);
        return &depth[name];
    };
    for (const auto &start : uses) {
        if (depth.count(start.first))
            continue;
        stack.push_back({&start.first, start.second.begin(), start.second.end(), 0});
        onPath.insert(start.first);
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.next == top.end) {
                const size_t d = top.depth;
                if (d > kMaxReferenceDepth) {
                    *why = "references nested deeper than " + std::to_string(kMaxReferenceDepth)
                        + " below \"" + *top.name + "\"";
                    return false;
                }
                depth[*top.name] = d;
                order->push_back(*top.name);
                onPath.erase(*top.name);
                stack.pop_back();
                if (!stack.empty())
                    stack.back().depth = std::max(stack.back().depth, d + 1);
                continue;
            }
            const std::string &next = *top.next++;
            if (onPath.count(next)) {
                *why = "the reference of \"" + next + "\" closes a cycle";
                return false;
            }
            if (const size_t *d = finished(next)) {
                top.depth = std::max(top.depth, *d + 1);
            } else {
                const auto &used = uses.at(next);
                stack.push_back({&uses.find(next)->first, used.begin(), used.end(), 0});
                onPath.insert(next);
            }
            if (stack.size() > kMaxReferenceDepth + 1) {
                *why = "references nested deeper than " + std::to_string(kMaxReferenceDepth)
                    + " below \"" + *stack.front().name + "\"";
                return false;
            }
        }
    }
    return true;
}

} // namespace

ZR_RESULT NodeMap::analyse(ArvGc *gc, ArvDomNode *top, Graph &graph, std::string *why)
{
    std::deque<std::vector<std::string>> ownerLists; // stable addresses
    std::vector<Property> properties;
    std::vector<ArvGcCategory *> categories;
    std::vector<std::pair<std::string, std::string>> contained;
    if (!collect(top, ownerLists, &properties, &categories, &contained, why))
        return ZR_ERR_INVALID_PARAMETER;

    // References: every one must name a node. Register lengths: constant ones within
    // bounds, computed ones noted for a check before every access.
    std::map<std::string, std::set<std::string>> uses; // owner -> nodes its value reads
    std::set<std::string> computedLength;
    for (const Property &p : properties) {
        const ArvGcPropertyNodeType type = arv_gc_property_node_get_node_type(p.node);
        const std::vector<std::string> &owners = *p.owners;
        if (type == ARV_GC_PROPERTY_NODE_TYPE_STREAMABLE) {
            if (arv_gc_property_node_get_streamable(p.node, ARV_GC_STREAMABLE_NO)
                == ARV_GC_STREAMABLE_YES)
                graph.streamable.insert(graph.streamable.end(), owners.begin(), owners.end());
            continue;
        }
        if (type == ARV_GC_PROPERTY_NODE_TYPE_LENGTH) {
            GError *error = nullptr;
            const gint64 length = arv_gc_property_node_get_int64(p.node, &error);
            g_clear_error(&error);
            if (length <= 0 || length > maxLengthOf(p.holder)) {
                *why = "the " + tagOf(p.holder) + " "
                    + (owners.empty() ? std::string() : "\"" + owners.front() + "\" ")
                    + "has a length of " + textOf(ARV_DOM_NODE(p.node));
                return ZR_ERR_INVALID_PARAMETER;
            }
            continue;
        }
        if (!isReference(type) || owners.empty())
            continue;
        const char *target = textOf(ARV_DOM_NODE(p.node));
        ArvGcNode *linked = arv_gc_get_node(gc, target);
        if (!linked || !ARV_IS_GC_FEATURE_NODE(linked)) {
            *why = owners.front() + " refers to the missing node \"" + target + "\"";
            return ZR_ERR_INVALID_PARAMETER;
        }
        const std::string name = target;
        for (const std::string &owner : owners) {
            switch (type) {
            case ARV_GC_PROPERTY_NODE_TYPE_P_FEATURE:
            case ARV_GC_PROPERTY_NODE_TYPE_P_PORT:
                break;
            case ARV_GC_PROPERTY_NODE_TYPE_P_SELECTED:
                graph.dependents[owner].push_back(
                    name); // the selected feature follows its selector
                graph.selects[owner].push_back(name);
                break;
            case ARV_GC_PROPERTY_NODE_TYPE_P_INVALIDATOR:
                graph.dependents[name].push_back(owner);
                break;
            case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE:
                graph.writesThrough[owner].push_back(name);
                [[fallthrough]];
            default:
                uses[owner].insert(name);
                graph.dependents[name].push_back(owner);
                if (type == ARV_GC_PROPERTY_NODE_TYPE_P_LENGTH)
                    computedLength.insert(owner);
                break;
            }
        }
    }

    for (const auto &[holder, node] : contained) {
        uses[holder].insert(node);
        graph.dependents[node].push_back(holder);
    }

    std::vector<std::string> order;
    if (!orderByUse(uses, &order, why))
        return ZR_ERR_INVALID_PARAMETER;

    // For each node, the registers of computed length that reading it evaluates, the
    // deepest first, so that each length is computed from checked registers only.
    if (!computedLength.empty()) {
        for (const std::string &name : order) {
            std::vector<std::string> checks;
            auto used = uses.find(name);
            if (used != uses.end())
                for (const std::string &next : used->second) {
                    auto below = graph.lengthChecks.find(next);
                    if (below != graph.lengthChecks.end())
                        for (const std::string &reg : below->second)
                            if (std::find(checks.begin(), checks.end(), reg) == checks.end())
                                checks.push_back(reg);
                }
            if (computedLength.count(name))
                checks.push_back(name);
            if (!checks.empty())
                graph.lengthChecks[name] = std::move(checks);
        }
    }

    // The category walk: "Root" first, then every other category that no category
    // holds, each tree in pre-order; every node once.
    std::set<std::string> held;
    for (ArvGcCategory *category : categories)
        for (const GSList *f = arv_gc_category_get_features(category); f; f = f->next)
            held.insert(static_cast<const char *>(f->data));
    std::vector<std::string> roots;
    ArvGcNode *rootNode = arv_gc_get_node(gc, "Root");
    if (rootNode && ARV_IS_GC_CATEGORY(rootNode))
        roots.push_back("Root");
    for (ArvGcCategory *category : categories) {
        const std::string name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(category));
        if (!held.count(name) && name != "Root")
            roots.push_back(name);
    }
    std::set<std::string> listed;
    std::vector<std::pair<std::string, int>> stack;
    std::vector<std::string> features;
    for (const auto &root : roots) {
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            const auto [name, level] = stack.back();
            stack.pop_back();
            if (listed.count(name))
                continue;
            ArvGcNode *n = arv_gc_get_node(gc, name.c_str());
            if (!n)
                continue;
            listed.insert(name);
            graph.walk.push_back(name);
            graph.placement[name] = {static_cast<uint8_t>(std::min(level, 255)), root};
            if (!ARV_IS_GC_CATEGORY(n))
                continue;
            features.clear();
            for (const GSList *f = arv_gc_category_get_features(ARV_GC_CATEGORY(n)); f; f = f->next)
                features.push_back(static_cast<const char *>(f->data));
            for (auto f = features.rbegin(); f != features.rend(); ++f)
                stack.emplace_back(*f, std::min(level, 255) + 1);
        }
    }
    return ZR_ERR_SUCCESS;
}

ZR_RESULT NodeMap::checkLengths(const std::string &name)
{
    auto checks = m_graph->lengthChecks.find(name);
    if (checks == m_graph->lengthChecks.end())
        return ZR_ERR_SUCCESS;
    for (const std::string &reg : checks->second) {
        ArvGcNode *n = node(reg);
        if (!n || !ARV_IS_GC_REGISTER(n))
            continue;
        GError *error = nullptr;
        takeLastPortError();
        const gint64 length = gint64(arv_gc_register_get_length(ARV_GC_REGISTER(n), &error));
        if (error)
            return engine::failure(error);
        if (length <= 0 || length > maxLengthOf(ARV_DOM_NODE(n))) {
            logLine(ZR_LOG_ERROR, "GenICam: register %s has a length of %lld: not read",
                    reg.c_str(), (long long)length);
            return ZR_ERR_INVALID_VALUE;
        }
    }
    return ZR_ERR_SUCCESS;
}

} // namespace trelvik
