#pragma once
// The enumerations of the connection layer and its two callback types.
#include <any>
#include <memory>

#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneClient {

class Connect;
class ErlKVMessage;

struct NetDef {
    // How a request is sent and kept.
    enum class SendType {
        SendNoReSend = 0,  // dropped at reconnect; its reply updates the ping time
        SendLogin = 1,     // sent whatever the reconnect and confirmation flags say; dropped at reconnect
        SendNormal = 2,    // kept and resent at reconnect
    };
    enum class ReceiveFunState { Ok = 0, Error = 1, SystemError = 2 };
};

// Keys of ConnectManager's NetEvent.
enum class eOVNetEvent {
    ConnectedDis = 0,
    ConnectStart = 1,
    ConnectSuccessPre = 2,
    ConnectSuccessComplete = 3,
    Reconnect = 4,
    SendMsg = 5,
    AccessMsg = 6,
    ReceiveMsg = 7,
    ReceiveGlobalMsg = 8,
    ReceiveMsgError = 9,
    Ping = 10,
};

ORVANE_REFLECT_ENUM(NetDef::SendType) {
    b.Member("SendNoReSend", NetDef::SendType::SendNoReSend)
        .Member("SendLogin", NetDef::SendType::SendLogin)
        .Member("SendNormal", NetDef::SendType::SendNormal);
}
ORVANE_REFLECT_ENUM(NetDef::ReceiveFunState) {
    b.Member("Ok", NetDef::ReceiveFunState::Ok)
        .Member("Error", NetDef::ReceiveFunState::Error)
        .Member("SystemError", NetDef::ReceiveFunState::SystemError);
}
ORVANE_REFLECT_ENUM(eOVNetEvent) {
    b.Member("ConnectedDis", eOVNetEvent::ConnectedDis)
        .Member("ConnectStart", eOVNetEvent::ConnectStart)
        .Member("ConnectSuccessPre", eOVNetEvent::ConnectSuccessPre)
        .Member("ConnectSuccessComplete", eOVNetEvent::ConnectSuccessComplete)
        .Member("Reconnect", eOVNetEvent::Reconnect)
        .Member("SendMsg", eOVNetEvent::SendMsg)
        .Member("AccessMsg", eOVNetEvent::AccessMsg)
        .Member("ReceiveMsg", eOVNetEvent::ReceiveMsg)
        .Member("ReceiveGlobalMsg", eOVNetEvent::ReceiveGlobalMsg)
        .Member("ReceiveMsgError", eOVNetEvent::ReceiveMsgError)
        .Member("Ping", eOVNetEvent::Ping);
}

// Called once a connection's handshake is done.
using CallBackHandle = OrvaneEngineCore::Delegate<void()>;
// (connection, message, state). The message is a std::shared_ptr<ErlKVMessage>, or for raw
// ports an OrvaneEngineCore::ByteBuffer*.
using ReceiveFun = OrvaneEngineCore::Delegate<void(Connect&, const std::any&, NetDef::ReceiveFunState)>;

// The key/value message a ReceiveFun was given, or null.
inline std::shared_ptr<ErlKVMessage> AsKVMessage(const std::any& message) {
    if (auto p = std::any_cast<std::shared_ptr<ErlKVMessage>>(&message)) return *p;
    return nullptr;
}

}  // namespace OrvaneClient
