/*
 * Gives the game one object through which requests are sent, connections are looked up and network
 * events are raised. Update drives the factory, while sendMessage finds the connection and leaves
 * matching the reply to DataAccess. Until init() has made the factory, lookups find nothing and
 * polls do nothing.
 */
#include "OrvaneClient/Net/ConnectManager.h"

#include "OrvaneClient/Net/DataAccess.h"
#include "OrvaneClient/Net/ErlConnect.h"

namespace OrvaneClient {

ConnectManager& ConnectManager::manager() {
    static auto* instance = new ConnectManager();  // lives for the whole process
    return *instance;
}

void ConnectManager::init() {
    if (!factory) factory = std::make_shared<ErlConnectFactory>();
}

void ConnectManager::Update(float time) {
    // Stored before the poll, so callbacks running inside it read this frame's time.
    RealtimeSinceStartup = time;
    if (factory) factory->run();
}

void ConnectManager::sendMessage(const std::string& address, int port, std::shared_ptr<ErlKVMessage> message, ReceiveFun handle,
                                 std::vector<std::any> argus, NetDef::SendType type) {
    std::shared_ptr<Connect> connection;
    // The cast gives null for a plain Connect as well as for a missing one; DataAccess then keeps
    // the request unsent.
    if (factory) connection = std::dynamic_pointer_cast<ErlConnect>(factory->getConnect(address, port));
    if (!handle) handle = messageHandle;
    DataAccess::getInstance()->access(connection, std::move(message), std::move(handle), std::move(argus), type);
}

int ConnectManager::getConnectStatus(const std::string& address, int port) const {
    auto c = factory ? std::dynamic_pointer_cast<ErlConnect>(factory->getConnect(address, port)) : nullptr;
    if (!c) return 1;
    return c->isActive() ? 0 : 2;
}

std::shared_ptr<Connect> ConnectManager::getInstance(const std::string& address, int port, CallBackHandle) const {
    return factory ? factory->getConnect(address, port) : nullptr;
}

void ConnectManager::closeAllConnects() {
    if (factory) factory->closeAllConnects();
}

bool ConnectManager::Heard(eOVNetEvent event) {
    auto map = manager().NetEvent.MsgEventDic_Enum();
    if (!map) return false;
    auto it = map->find(OrvaneEngineCore::EnumKey::Of(event));
    // An event whose listener list is null or empty counts as unheard.
    return it != map->end() && it->second && !it->second->empty();
}

void ConnectManager::Raise(eOVNetEvent event, OrvaneEngineCore::MessageArgs args) {
    manager().NetEvent.SendMessage_Enum(event, args);
}

}  // namespace OrvaneClient
