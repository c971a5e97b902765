/*
 * Checks that the child elements of each node in a GenApi XML document come in the order a fixed
 * table sets for that node's type. Slots built by one, many, either and anyOf are joined with
 * operator+ into Sequences, and table() maps each node tag to its Sequence, built once on first
 * use. check walks the XML with a stack of Context records. Containers accept nodes and groups, a
 * node ranks each child with rankOf against the furthest rank reached so far, and a leaf absorbs
 * whatever it contains. Each unknown, out-of-order or repeated child adds one message, and a parse
 * failure adds the reader's error.
 */
#include "genapiorder.h"

#include <QXmlStreamReader>

#include <map>
#include <vector>

namespace GenApiOrder {

namespace {

// A place in a node's sequence: the elements that may stand there (a choice), and
// whether they may stand there more than once.
struct Slot {
    // Any one of these names may fill the slot. The slot's index in its Sequence is the rank that
    // rankOf returns, so the order of slots is the order being enforced.
    QStringList names;
    // When set, the same element may stand at this rank again without a "twice" complaint, as
    // pError and pInvalidator may.
    bool repeats = false;
};
using Sequence = std::vector<Slot>;

// one and either fix a single or a choice of names at one place; many and anyOf do the same but
// allow repetition.
Slot one(const QString &name) { return {{name}, false}; }
Slot many(const QString &name) { return {{name}, true}; }
Slot either(const QStringList &names) { return {names, false}; }
Slot anyOf(const QStringList &names) { return {names, true}; }

// The left Sequence is taken by value, so each concatenation starts from a copy. The shared static
// parts used in table() are never modified.
Sequence operator+(Sequence a, const Sequence &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The elements every node starts with.
const Sequence &common()
{
    // The order here is the rank order, with indices 0 to 15 running from Extension to pCastAlias,
    // so every node type's own slots rank after these.
    static const Sequence s{
        one("Extension"),         one("ToolTip"),      one("Description"),  one("DisplayName"),
        one("Visibility"),        one("DocuURL"),      one("IsDeprecated"), one("EventID"),
        one("pIsImplemented"),    one("pIsAvailable"), one("pIsLocked"),    one("pBlockPolling"),
        one("ImposedAccessMode"), many("pError"),      one("pAlias"),       one("pCastAlias")};
    return s;
}

// The elements of every register node after the common ones.
const Sequence &registerPart()
{
    // The address alternatives share one repeating slot, so any mix and order of them passes as
    // long as they all come before Length.
    static const Sequence s{one("Streamable"),
                            anyOf({"Address", "IntSwissKnife", "pAddress", "pIndex"}),
                            either({"Length", "pLength"}),
                            one("AccessMode"),
                            one("pPort"),
                            one("Cachable"),
                            one("PollingTime"),
                            many("pInvalidator")};
    return s;
}

// The value of an integer or float: a constant, a node (with copies), or a node by index.
const Sequence &valuePart()
{
    // Value, pValue and pValueCopy share one slot, so they may interleave; pIndex must follow all
    // of them.
    static const Sequence s{anyOf({"Value", "pValue", "pValueCopy"}), one("pIndex"),
                            anyOf({"ValueIndexed", "pValueIndexed"}),
                            either({"ValueDefault", "pValueDefault"})};
    return s;
}

const Sequence &formulaPart()
{
    // Formula nodes list all variables, then all constants, then all expressions.
    static const Sequence s{many("pVariable"), many("Constant"), many("Expression")};
    return s;
}

const std::map<QString, Sequence> &table()
{
    // The lambda runs once to fill the static map; later calls return the same map.
    static const std::map<QString, Sequence> t = [] {
        std::map<QString, Sequence> m;
        // These fragments are reused by several node types below, and each copy is appended at a
        // different rank.
        const Sequence limits{either({"Min", "pMin"}), either({"Max", "pMax"}),
                              either({"Inc", "pInc"})};
        const Sequence bits{either({"Bit", "LSB"}), one("MSB")};
        const Sequence invalidators{many("pInvalidator")};
        const Sequence streamable{one("Streamable")};
        const Sequence floatDisplay{one("Unit"), one("Representation"), one("DisplayNotation"),
                                    one("DisplayPrecision")};
        m["Node"] = common() + invalidators;
        m["Category"] = common() + invalidators + Sequence{many("pFeature")};
        m["Integer"] = common() + invalidators + streamable + valuePart() + limits
            + Sequence{one("Unit"), one("Representation"), one("ValidValueSet"), many("pSelected")};
        m["IntReg"] = common() + registerPart()
            + Sequence{one("Sign"), one("Endianess"), one("Unit"), one("Representation"),
                       many("pSelected")};
        // MaskedIntReg differs from IntReg only by the bit-position slots placed between the
        // register part and Sign.
        m["MaskedIntReg"] = common() + registerPart() + bits
            + Sequence{one("Sign"), one("Endianess"), one("Unit"), one("Representation"),
                       many("pSelected")};
        m["StructReg"] =
            common() + registerPart() + Sequence{one("Endianess"), many("StructEntry")};
        m["StructEntry"] = common() + invalidators
            + Sequence{one("AccessMode"), one("Cachable"), one("PollingTime"), one("Streamable")}
            + bits + Sequence{one("Sign"), one("Unit"), one("Representation"), many("pSelected")};
        m["Command"] = common() + invalidators
            + Sequence{either({"Value", "pValue"}), either({"CommandValue", "pCommandValue"}),
                       one("PollingTime")};
        m["Boolean"] = common() + invalidators + streamable
            + Sequence{either({"Value", "pValue"}), one("OnValue"), one("OffValue"),
                       many("pSelected")};
        m["Float"] = common() + invalidators + streamable + valuePart() + limits + floatDisplay;
        m["Converter"] = common() + invalidators + streamable + formulaPart()
            + Sequence{one("FormulaTo"), one("FormulaFrom"), one("pValue")} + floatDisplay
            + Sequence{one("Slope"), one("IsLinear")};
        m["IntConverter"] = common() + invalidators + streamable + formulaPart()
            + Sequence{one("FormulaTo"), one("FormulaFrom"),    one("pValue"),
                       one("Unit"),      one("Representation"), one("Slope")};
        m["FloatReg"] = common() + registerPart() + Sequence{one("Endianess")}
            + Sequence{one("Unit"), one("Representation"), one("DisplayNotation"),
                       one("DisplayPrecision")};
        m["Enumeration"] = common() + invalidators + streamable
            + Sequence{many("EnumEntry"), either({"Value", "pValue"}), many("pSelected"),
                       one("PollingTime")};
        m["EnumEntry"] = common() + invalidators
            + Sequence{one("Value"), one("NumericValue"), one("Symbolic"), one("IsSelfClearing")};
        m["String"] = common() + invalidators + streamable + Sequence{either({"Value", "pValue"})};
        m["StringReg"] = common() + registerPart();
        m["Register"] = common() + registerPart();
        m["SwissKnife"] = common() + invalidators + streamable + formulaPart()
            + Sequence{one("Formula")} + floatDisplay;
        m["IntSwissKnife"] = common() + invalidators + streamable + formulaPart()
            + Sequence{one("Formula"), one("Unit"), one("Representation")};
        m["Port"] = common() + invalidators
            + Sequence{either({"ChunkID", "pChunkID"}), one("SwapEndianess"),
                       one("CacheChunkData")};
        return m;
    }();
    return t;
}

// Where a child element stands in its node's sequence; -1 when it has no place there.
int rankOf(const Sequence &sequence, const QString &element, bool *repeats)
{
    // Linear scan: the first slot that lists the element wins. For example, in an Integer,
    // pIsLocked is rank 10 and Streamable is rank 17, after the 16 common slots and pInvalidator.
    for (size_t i = 0; i < sequence.size(); ++i)
        if (sequence[i].names.contains(element)) {
            *repeats = sequence[i].repeats;
            return int(i);
        }
    // On -1, *repeats is left as the caller set it.
    return -1;
}

// An open element: a node (its type and name, and its child furthest in the sequence),
// a container of nodes (the document, a group) or an element whose children are text.
struct Context {
    // A Container's children must be nodes or groups; a Node's children are ranked; a Leaf's
    // children are not checked.
    enum Kind { Container, Node, Leaf } kind;
    QString type;
    QString name;
    // The rank starts at -1 so the first child never counts as out of order. last names the child
    // that set the current rank and is used in the messages.
    int rank = -1;
    QString last;
};

} // namespace

// Returns an empty list when nothing is out of place and the XML parses.
QStringList check(const QByteArray &xml)
{
    QStringList problems;
    QXmlStreamReader reader(xml);
    std::vector<Context> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Every StartElement below pushes exactly one Context, so each EndElement pops the one
            // its start pushed.
            open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString tag = reader.name().toString();
        const QString name = reader.attributes().value(QLatin1String("Name")).toString();
        const bool isNode = table().count(tag) > 0;
        // The root element becomes a Container whatever its tag, so its children are checked as
        // nodes.
        if (open.empty()) {
            open.push_back({Context::Container, tag, {}, -1, {}});
            continue;
        }
        Context &parent = open.back();
        if (parent.kind == Context::Leaf) {
            // Copies the leaf itself, so anything nested at any depth inside a leaf stays
            // unchecked.
            open.push_back(parent); // an extension's own content
            continue;
        }
        if (parent.kind == Context::Container) {
            // A Group is pushed as a Container, so its children are again required to be nodes.
            if (!isNode && tag != QLatin1String("Group"))
                problems << QStringLiteral("%1 is no node").arg(tag);
            open.push_back({isNode ? Context::Node : Context::Container, tag, name, -1, {}});
            continue;
        }
        bool repeats = false;
        // parent.type is a table key here, because Node contexts are pushed only for tags found in
        // table(); Leaf contexts never reach this line.
        const int rank = rankOf(table().at(parent.type), tag, &repeats);
        const QString where = QStringLiteral("%1 %2: ").arg(parent.type, parent.name);
        // Example: an Integer with Streamable (rank 17) followed by pIsLocked (rank 10) reports
        // "pIsLocked after Streamable". Min followed by pMin shares a rank but differs in tag, so
        // it passes.
        if (rank < 0)
            problems << where + tag + QStringLiteral(" is no element of a ") + parent.type;
        else if (rank < parent.rank)
            problems << where + tag + QStringLiteral(" after ") + parent.last;
        else if (rank == parent.rank && tag == parent.last && !repeats)
            problems << where + tag + QStringLiteral(" twice");
        // Only a strictly greater rank advances the furthest point, so last keeps the first child
        // seen at that rank. A nested node then gets its own Node context, checked against its own
        // type, while any other child becomes a Leaf that carries the parent's type and name.
        if (rank > parent.rank) {
            parent.rank = rank;
            parent.last = tag;
        }
        // Nodes within nodes: entries, an address computed in place.
        open.push_back(isNode ? Context{Context::Node, tag, name, -1, {}}
                              : Context{Context::Leaf, parent.type, parent.name, -1, {}});
    }
    // A parse error makes atEnd() true, so the walk stops there and the error text comes after any
    // order problems found so far.
    if (reader.hasError())
        problems << reader.errorString();
    return problems;
}

} // namespace GenApiOrder
