// The GenICam engine's nodes as every part of the node map reads them: the map's analysis
// of the XML and the look-ups that building, value access and register access share.
#pragma once

#include "nodemap.h"

#include <arv.h>

#include <map>
#include <string>
#include <vector>

namespace trelvik {

namespace engine {

// The SDK's feature type of a node; 0 for a node that is no feature.
int typeOf(ArvGcNode *node);

// Takes the port's error (or ZR_ERR_ERROR) for an engine failure and logs and clears it.
ZR_RESULT failure(GError *&error);

struct State {
    bool available = false;
    bool readable = false;
    bool writable = false;
};

State stateOf(ArvGcNode *node);

// Every entry of an enumeration, in document order.
std::vector<ArvGcNode *> allEntriesOf(ArvGcNode *node);

// Implemented and available entries of an enumeration, in document order.
std::vector<ArvGcNode *> entriesOf(ArvGcNode *node);

bool hasProperty(ArvGcNode *node, ArvGcPropertyNodeType a, ArvGcPropertyNodeType b);

} // namespace engine

struct NodeMap::Graph {
    ArvDevice *device = nullptr;
    ArvGc *gc = nullptr;
    std::vector<std::string> walk;
    std::map<std::string, std::pair<uint8_t, std::string>> placement; // level, root
    std::map<std::string, std::vector<std::string>> dependents;
    std::map<std::string, std::vector<std::string>> writesThrough; // pValue targets
    std::vector<std::string> streamable;                           // document order
    std::map<std::string, std::vector<std::string>> selects;       // selector -> selected
    // feature -> the registers of computed length that reading it evaluates, deepest first
    std::map<std::string, std::vector<std::string>> lengthChecks;
    ~Graph()
    {
        if (gc)
            g_object_unref(gc);
        if (device)
            g_object_unref(device);
    }
};

} // namespace trelvik
