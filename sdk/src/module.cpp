#include "module.h"

#include "genicamxml.h"
#include "log.h"

#include <algorithm>

namespace trelvik {

Module::Module(Kind kind, std::shared_ptr<Producer> producer, gentl::PORT_HANDLE port,
               std::shared_ptr<Module> parent)
    : m_kind(kind), m_producer(std::move(producer)), m_port(port), m_parent(std::move(parent)),
      m_portAccess(std::make_shared<GenTLPort>(m_producer, port))
{
}

Module::~Module() = default;

ZR_RESULT Module::loadNodeMap()
{
    std::string xml;
    std::string why;
    ZR_RESULT code = fetchGenICamXml(*m_producer, m_port, &xml, &why);
    if (code == ZR_ERR_NO_DATA)
        return ZR_ERR_SUCCESS;
    if (code == ZR_ERR_SUCCESS)
        code = NodeMap::create(m_portAccess, xml, &m_nodeMap, &why);
    if (code != ZR_ERR_SUCCESS)
        logLine(ZR_LOG_ERROR, "GenICam XML of %s refused: %s (%d)",
                m_producer->fileName().c_str(), why.c_str(), code);
    return code;
}

ZR_RESULT Module::refreshNodeMap()
{
    if (!m_nodeMap)
        return ZR_ERR_NOT_AVAILABLE;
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

void* Module::featureHandle(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_alive)
        return nullptr;
    auto it = m_features.find(name);
    if (it != m_features.end())
        return it->second;
    void* handle = registry().add(std::make_shared<FeatureHandle>(weak_from_this(), name));
    m_features.emplace(name, handle);
    m_owned.push_back(handle);
    return handle;
}

void Module::own(void* handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owned.push_back(handle);
}

void Module::disown(void* handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), handle), m_owned.end());
}

void Module::addChild(const std::shared_ptr<Module>& child)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_children.push_back(child);
}

void Module::close(std::vector<void*>* handles)
{
    std::vector<std::weak_ptr<Module>> children;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_alive = false;
        handles->insert(handles->end(), m_owned.begin(), m_owned.end());
        m_owned.clear();
        m_features.clear();
        children.swap(m_children);
    }
    for (const auto& weak : children)
        if (auto child = weak.lock())
            child->close(handles);
    if (m_nodeMap)
        m_nodeMap->dropCallbacks(nullptr);
}

SystemModule::SystemModule(std::shared_ptr<Producer> producer, gentl::TL_HANDLE tl)
    : Module(Kind::System, std::move(producer), tl, nullptr)
{
}

SystemModule::~SystemModule()
{
    api().TLClose(tl());
}

InterfaceModule::InterfaceModule(std::shared_ptr<Producer> producer, gentl::IF_HANDLE handle,
                                 std::shared_ptr<Module> system)
    : Module(Kind::Interface, std::move(producer), handle, std::move(system))
{
}

InterfaceModule::~InterfaceModule()
{
    api().IFClose(port());
}

DeviceModule::DeviceModule(std::shared_ptr<Producer> producer, gentl::DEV_HANDLE handle,
                           std::shared_ptr<Module> interfaceModule, std::string id)
    : Module(Kind::Device, std::move(producer), handle, std::move(interfaceModule)),
      id(std::move(id))
{
}

DeviceModule::~DeviceModule()
{
    api().DevClose(port());
}

std::shared_ptr<ModuleHandle> moduleHandle(void* handle, std::initializer_list<Kind> kinds)
{
    auto object = registry().get<ModuleHandle>(handle);
    if (!object || !object->module->alive())
        return nullptr;
    for (Kind kind : kinds)
        if (object->kind() == kind)
            return object;
    return nullptr;
}

} // namespace trelvik
