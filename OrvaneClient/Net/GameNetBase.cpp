/*
 * Keeps one handler instance per type and passes the handlers' requests to the connection manager
 * with the shared address. Unless the caller supplies its own callback, a reply to Access comes
 * back through Receive, which unwraps the message for Read. After Dispose, the next lookup of a
 * type makes a new instance.
 */
#include "OrvaneClient/Net/GameNetBase.h"

#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Net/DataAccess.h"
#include "OrvaneClient/Net/NetLog.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Threads/StackTrace.h"

namespace OrvaneClient {

using OrvaneEngineCore::Log;
namespace Reflect = Platform::Reflect;

ORVANE_REGISTER(GameNetBase);

// Allocated once and never deleted, so the map stays usable while other statics are destroyed at
// exit.
std::unordered_map<std::type_index, std::shared_ptr<GameNetBase>>& GameNetBase::mNetHandlerDic() {
    static auto* handlers = new std::unordered_map<std::type_index, std::shared_ptr<GameNetBase>>();
    return *handlers;
}

std::shared_ptr<GameNetBase> GameNetBase::getNet(const Reflect::TypeInfo& type) {
    auto& handlers = mNetHandlerDic();
    if (auto it = handlers.find(type.cpp); it != handlers.end()) return it->second;
    if (!type.IsA(Reflect::TypeOf<GameNetBase>()))
        throw InvalidCastException("GameNetBase getNet, " + type.fullName + " is not a GameNetBase");
    auto made = type.Create().Cast<GameNetBase>();
    // Thrown before the map is touched, so a failed creation leaves no entry and a later call
    // tries again.
    if (!made) throw InvalidCastException("GameNetBase getNet, " + type.fullName + " cannot be made");
    handlers.emplace(type.cpp, made);
    return made;
}

std::shared_ptr<GameNetBase> GameNetBase::getNet(std::type_index type) {
    const Reflect::TypeInfo* info = Reflect::Registry::Instance().Find(type);
    if (!info) throw InvalidCastException(std::string("GameNetBase getNet, ") + type.name() + " is not a registered type");
    return getNet(*info);
}

void GameNetBase::Access(std::shared_ptr<ErlKVMessage> message, ReceiveFun callback, NetDef::SendType type) {
    // Receive is virtual, so a subclass override gets the reply through this pointer.
    if (!callback) callback = ReceiveFun(this, &GameNetBase::Receive, ToString() + "::Receive");
    ConnectManager::manager().sendMessage(Ip, Port, message, std::move(callback), {}, type);
    // The second value is stored as a GameNetBase*, and a listener must cast to exactly that type,
    // not to the subclass.
    ConnectManager::Raise(eOVNetEvent::AccessMsg, {std::any(message), std::any(this)});
    if (Log::ShowInfoLog()) Log::Info(NetLog::ColorText(*message));
}

void GameNetBase::Send(std::shared_ptr<ErlKVMessage> message) {
    ConnectManager::manager().sendMessage(Ip, Port, message, {}, {}, NetDef::SendType::SendNormal);
    ConnectManager::Raise(eOVNetEvent::SendMsg, {std::any(message)});
}

// The state is ignored, so Read also runs for error replies and must accept a null message.
void GameNetBase::Receive(Connect&, const std::any& message, NetDef::ReceiveFunState) {
    try {
        Read(AsKVMessage(message));
    } catch (const std::exception& e) {
        auto* traced = dynamic_cast<const Platform::TracedError*>(&e);
        // No error here carries a data table, so its text is empty.
        Log::Error(e.what(), "\n", "", "\n", traced ? traced->StackTraceText() : std::string());
    }
}

void GameNetBase::Dispose() {
    mNetHandlerDic().clear();
    DataAccess::getInstance()->clear();
}

// typeid of the object gives its runtime type, so a subclass is named without overriding this.
std::string GameNetBase::ToString() const {
    std::string name = Reflect::detail::FullNameFromCpp(OrvaneEngineCore::detail::DemangledTypeName(typeid(*this)));
    return Reflect::detail::ShortNameFromFull(name);
}

}  // namespace OrvaneClient
