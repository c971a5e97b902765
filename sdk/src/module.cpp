/*
 * Module wraps one GenTL handle, for a system, interface or device, together with its producer,
 * parent, optional node map and the registry handles it owns. close marks the module dead, gives
 * back the handles that it and its living children own, and drops node-map callbacks; after that,
 * adding handles, features or children fails. The System, Interface and Device destructors stop
 * the invalidation watcher before closing their GenTL handle. The watcher thread waits on the
 * producer's feature-invalidate event and invalidates the named node.
 */
#include "module.h"

#include "genicamxml.h"
#include "log.h"
#include "text.h"

#include <algorithm>
#include <chrono>

namespace trelvik {

// m_portAccess is built from the members, not from the moved-from arguments, so those members must
// be declared before it.
Module::Module(Kind kind, std::shared_ptr<Producer> producer, gentl::PORT_HANDLE port,
               std::shared_ptr<Module> parent, std::shared_ptr<Connection> connection)
    : m_kind(kind), m_producer(std::move(producer)), m_port(port), m_parent(std::move(parent)),
      m_connection(std::move(connection)),
      m_portAccess(std::make_shared<GenTLPort>(m_producer, port, m_connection))
{}

// Derived destructors stop the watcher themselves before closing their handle; this second call
// then finds no event and returns.
Module::~Module() { stopWatching(); }

void Module::watchProducerInvalidations()
{
    const gentl::Api &a = api();
    // Without a node map or any one of the four event functions, nothing is watched.
    if (!m_nodeMap || !a.GCRegisterEvent || !a.GCUnregisterEvent || !a.EventGetData || !a.EventKill)
        return;
    gentl::EVENT_HANDLE event = nullptr;
    if (a.GCRegisterEvent(m_port, gentl::EVENT_FEATURE_INVALIDATE, &event) != gentl::GC_ERR_SUCCESS
        || !event)
        return;
    m_invalidateEvent = event;
    // The thread uses this, so stopWatching must join it before the module is gone.
    m_watcher = std::thread([this, event] {
        const gentl::Api &api = this->api();
        std::vector<char> data(4096);
        while (m_alive) {
            size_t size = data.size();
            // The 250 ms timeout makes the loop recheck m_alive at least that often. ABORT, which
            // EventKill causes, ends the loop, and other errors back off for 100 ms.
            const gentl::GC_ERROR err = api.EventGetData(event, data.data(), &size, 250);
            if (err == gentl::GC_ERR_ABORT)
                break;
            if (err == gentl::GC_ERR_TIMEOUT)
                continue;
            if (err != gentl::GC_ERR_SUCCESS) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            // The event's id is the name of the feature to invalidate.
            std::string name;
            if (api.EventGetDataInfo)
                queryText(
                    [&](gentl::INFO_DATATYPE *type, void *buffer, size_t *bufferSize) {
                        return api.EventGetDataInfo(event, data.data(), size, gentl::EVENT_DATA_ID,
                                                    type, buffer, bufferSize);
                    },
                    name);
            // Without an id from EventGetDataInfo, the data itself is read as the name, never
            // reading past the buffer even when the reported size exceeds it.
            if (name.empty())
                name = fromBuffer(data.data(), std::min(size, data.size()));
            if (!name.empty() && m_nodeMap->contains(name))
                m_nodeMap->invalidate(name);
        }
    });
}

void Module::stopWatching()
{
    if (!m_invalidateEvent)
        return;
    // The order matters: clear m_alive, kill the event so a blocked EventGetData returns, join,
    // and only then unregister.
    m_alive = false;
    api().EventKill(m_invalidateEvent);
    if (m_watcher.joinable())
        m_watcher.join();
    api().GCUnregisterEvent(m_port, gentl::EVENT_FEATURE_INVALIDATE);
    m_invalidateEvent = nullptr;
}

ZR_RESULT Module::loadNodeMap()
{
    std::string xml;
    std::string why;
    ZR_RESULT code = fetchGenICamXml(*m_producer, m_port, &xml, &why);
    // A port without XML is not an error: the module has no node map, so watching is skipped and
    // refreshNodeMap reports not available.
    if (code == ZR_ERR_NO_DATA)
        return ZR_ERR_SUCCESS;
    if (code == ZR_ERR_SUCCESS)
        code = NodeMap::create(m_portAccess, xml, &m_nodeMap, &why);
    if (code != ZR_ERR_SUCCESS)
        logLine(ZR_LOG_ERROR, "GenICam XML of %s refused: %s (%d)", m_producer->fileName().c_str(),
                why.c_str(), code);
    return code;
}

ZR_RESULT Module::refreshNodeMap()
{
    if (!m_nodeMap)
        return ZR_ERR_NOT_AVAILABLE;
    if (cameraLost())
        return Connection::LostResult;
    std::string xml;
    std::string why;
    ZR_RESULT code = fetchGenICamXml(*m_producer, m_port, &xml, &why);
    if (code == ZR_ERR_SUCCESS)
        code = m_nodeMap->reload(xml, &why);
    if (code != ZR_ERR_SUCCESS)
        logLine(ZR_LOG_ERROR, "GenICam XML of %s not refreshed: %s (%d)",
                m_producer->fileName().c_str(), why.c_str(), code);
    return code;
}

void *Module::featureHandle(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_alive)
        return nullptr;
    // One handle per feature name, reused until close clears the map and hands the handle back.
    auto it = m_features.find(name);
    if (it != m_features.end())
        return it->second;
    void *handle = ownLocked(std::make_shared<FeatureHandle>(weak_from_this(), name));
    m_features.emplace(name, handle);
    return handle;
}

void *Module::addOwned(std::shared_ptr<Object> object)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_alive ? ownLocked(std::move(object)) : nullptr;
}

// The caller holds m_mutex; the handle is both registered and owned, so close returns it.
void *Module::ownLocked(std::shared_ptr<Object> object)
{
    void *handle = registry().add(std::move(object));
    m_owned.push_back(handle);
    return handle;
}

void Module::disown(void *handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), handle), m_owned.end());
}

bool Module::addChild(const std::shared_ptr<Module> &child)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A child added after close would never be closed with its parent, so it is refused.
    if (!m_alive)
        return false;
    m_children.push_back(child);
    return true;
}

void Module::close(std::vector<void *> *handles)
{
    std::vector<std::weak_ptr<Module>> children;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared under the lock before anything is collected, so concurrent additions fail
        // instead of being missed; a second close finds the lists empty.
        m_alive = false;
        handles->insert(handles->end(), m_owned.begin(), m_owned.end());
        m_owned.clear();
        m_features.clear();
        children.swap(m_children);
    }
    // Children are closed after the lock is released, each appending its own handles.
    for (const auto &weak : children)
        if (auto child = weak.lock())
            child->close(handles);
    if (m_nodeMap)
        m_nodeMap->dropCallbacks(nullptr);
}

SystemModule::SystemModule(std::shared_ptr<Producer> producer, gentl::TL_HANDLE tl)
    : Module(Kind::System, std::move(producer), tl, nullptr)
{}

SystemModule::~SystemModule()
{
    stopWatching();
    api().TLClose(tl());
}

InterfaceModule::InterfaceModule(std::shared_ptr<Producer> producer, gentl::IF_HANDLE handle,
                                 std::shared_ptr<Module> system)
    : Module(Kind::Interface, std::move(producer), handle, std::move(system))
{}

InterfaceModule::~InterfaceModule()
{
    stopWatching();
    api().IFClose(port());
}

// producer is copied, not moved, since Connection needs it too. The base, built first, copies id
// before the member takes it by move.
DeviceModule::DeviceModule(std::shared_ptr<Producer> producer, gentl::DEV_HANDLE handle,
                           std::shared_ptr<Module> interfaceModule, std::string id,
                           gentl::PORT_HANDLE remotePort)
    : Module(Kind::Device, producer, handle, std::move(interfaceModule),
             std::make_shared<Connection>(producer, remotePort, id)),
      id(std::move(id))
{}

DeviceModule::~DeviceModule()
{
    stopWatching();
    api().DevClose(port());
}

std::shared_ptr<ModuleHandle> moduleHandle(void *handle, std::initializer_list<Kind> kinds)
{
    auto object = registry().get<ModuleHandle>(handle);
    // Null when the lookup fails, when the module is closed, or when its kind is not among kinds.
    if (!object || !object->module->alive())
        return nullptr;
    for (Kind kind : kinds)
        if (object->kind() == kind)
            return object;
    return nullptr;
}

} // namespace trelvik
