// Open GenTL modules (system, interface, device, remote device, data stream) and the
// handles that stand for them.
//
// A Module is one open GenTL module with its port and node map. It lives as long as a
// handle or a child module holds it; the GenTL close runs in the destructor, so a call
// in flight on another thread finishes before the producer's handle goes. Closing a
// module (close()) marks it and its descendants closed and gives back every handle they
// own, for the registry to forget.
#pragma once

#include "nodemap.h"
#include "producer.h"
#include "registry.h"
#include <gentl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trelvik {

class Module : public std::enable_shared_from_this<Module>
{
public:
    // connection: the open camera's, for the modules of a device; null above them.
    Module(Kind kind, std::shared_ptr<Producer> producer, gentl::PORT_HANDLE port,
           std::shared_ptr<Module> parent, std::shared_ptr<Connection> connection = nullptr);
    virtual ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    Kind kind() const { return m_kind; }
    const std::shared_ptr<Producer> &producer() const { return m_producer; }
    const gentl::Api &api() const { return m_producer->api(); }
    gentl::PORT_HANDLE port() const { return m_port; }
    const std::shared_ptr<Module> &parent() const { return m_parent; }
    std::shared_ptr<GenTLPort> portAccess() const { return m_portAccess; }
    const std::shared_ptr<Connection> &connection() const { return m_connection; }
    // Whether this module belongs to a camera known lost.
    bool cameraLost() const { return m_connection && m_connection->lost(); }

    // Reads the port's GenICam XML and builds the node map. A port without XML gives a
    // module without features; XML that is refused fails the open.
    ZR_RESULT loadNodeMap();
    // Null when the module has no features.
    NodeMap *nodeMap() const { return m_nodeMap.get(); }
    // Re-reads the XML (ZrFeatureListRefresh).
    ZR_RESULT refreshNodeMap();

    // Passes the producer's feature-invalidate events of this module to the node map's
    // callbacks, on a thread of the module, until stopWatching(). Does nothing when the
    // producer has no such events.
    void watchProducerInvalidations();
    // Ends that thread; modules that watch call it before their GenTL handle closes.
    void stopWatching();

    // Feature handle of a node name, made on first use and kept while the module is open.
    void *featureHandle(const std::string &name);

    // False once closed; waits of other threads watch it.
    const std::atomic<bool> &alive() const { return m_alive; }

    // Handles of this module and of objects owned by it (feature handles, streams'
    // buffers, events, ...), forgotten when the module closes. addOwned gives object a
    // handle owned by this module; null once the module is closed, so that no handle
    // outlives its module's close.
    void *addOwned(std::shared_ptr<Object> object);
    void disown(void *handle);
    // False, and child is not adopted, once this module is closed: a child opened while
    // its parent closes must not outlive it.
    bool addChild(const std::shared_ptr<Module> &child);
    void close(std::vector<void *> *handles);

    // Number of live handles that stand for this module.
    std::atomic<int> opens{0};
    // Set on the device and remote device of a camera opened read-only: every write is
    // refused.
    bool readOnly = false;

private:
    Kind m_kind;
    std::shared_ptr<Producer> m_producer;
    gentl::PORT_HANDLE m_port;
    std::shared_ptr<Module> m_parent;
    std::shared_ptr<Connection> m_connection;
    std::shared_ptr<GenTLPort> m_portAccess;
    std::unique_ptr<NodeMap> m_nodeMap;
    std::atomic<bool> m_alive{true};
    gentl::EVENT_HANDLE m_invalidateEvent = nullptr;
    std::thread m_watcher;

    // Registers object and adds its handle to m_owned; m_mutex held, module alive.
    void *ownLocked(std::shared_ptr<Object> object);

    std::mutex m_mutex; // guards the members below and the alive flag's fall in close()
    std::vector<void *> m_owned;
    std::map<std::string, void *> m_features;
    std::vector<std::weak_ptr<Module>> m_children;
};

// A handle standing for a module. Several handles may share one module (a system or an
// interface opened twice); invalidation callbacks are kept per handle.
class ModuleHandle : public Object
{
public:
    explicit ModuleHandle(std::shared_ptr<Module> module) : module(std::move(module)) {}
    Kind kind() const override { return module->kind(); }
    const std::shared_ptr<Module> module;
};

// A feature node of a module, by name.
class FeatureHandle : public Object
{
public:
    FeatureHandle(std::weak_ptr<Module> module, std::string name)
        : module(std::move(module)), name(std::move(name))
    {}
    Kind kind() const override { return Kind::Feature; }
    const std::weak_ptr<Module> module;
    const std::string name;
};

class SystemModule : public Module
{
public:
    SystemModule(std::shared_ptr<Producer> producer, gentl::TL_HANDLE tl);
    ~SystemModule() override;
    gentl::TL_HANDLE tl() const { return port(); }

    std::mutex mutex; // guards the members below
    std::map<std::string, std::weak_ptr<Module>> interfaces;
    std::map<std::string, std::weak_ptr<Module>> controlledDevices; // by device id
};

class InterfaceModule : public Module
{
public:
    InterfaceModule(std::shared_ptr<Producer> producer, gentl::IF_HANDLE handle,
                    std::shared_ptr<Module> system);
    ~InterfaceModule() override;
    SystemModule &system() const { return static_cast<SystemModule &>(*parent()); }
};

class DeviceModule : public Module
{
public:
    DeviceModule(std::shared_ptr<Producer> producer, gentl::DEV_HANDLE handle,
                 std::shared_ptr<Module> interfaceModule, std::string id,
                 gentl::PORT_HANDLE remotePort);
    ~DeviceModule() override;
    const std::string id;
    // The camera's module, set once after opening. The remote module holds the device
    // (its parent), not the other way round.
    std::weak_ptr<Module> remote;
};

// The module of a handle when it is live, not closed, and of one of the given kinds.
std::shared_ptr<ModuleHandle> moduleHandle(void *handle, std::initializer_list<Kind> kinds);

} // namespace trelvik
