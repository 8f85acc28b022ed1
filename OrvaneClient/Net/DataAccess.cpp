#include "OrvaneClient/Net/DataAccess.h"

#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Net/ErlConnect.h"
#include "OrvaneClient/Net/ErlString.h"
#include "OrvaneClient/Net/GameNetBase.h"
#include "OrvaneClient/Net/NetLog.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Time/WallClock.h"

namespace OrvaneClient {

using OrvaneEngineCore::Log;
using SendType = NetDef::SendType;
using State = NetDef::ReceiveFunState;

std::shared_ptr<DataAccess> DataAccess::getInstance() {
    static auto* instance = new std::shared_ptr<DataAccess>(std::make_shared<DataAccess>());  // for the whole process
    return *instance;
}

void DataAccess::access(std::shared_ptr<Connect> connection, std::shared_ptr<ErlKVMessage> message, ReceiveFun receiveFun,
                        std::vector<std::any> argus, SendType type) {
    ByteBuffer data;
    message->bytesWrite(data);
    // Refused before it is kept: a kept one would fail every resend.
    ErlConnect::checkBodyLength(data);
    auto entry = std::make_shared<ErlEntry>(connection, message->getPort(), std::move(receiveFun), std::move(argus), std::move(data), type);
    _list.push_back(entry);
    auto* erl = dynamic_cast<ErlConnect*>(connection.get());
    if (!erl || !erl->socketConnected() || GameNetBase::isDropSend) return;
    if (type == SendType::SendLogin || (!GameNetBase::isReCounecting && GameNetBase::isUidOk)) erl->sendErl(entry->data, 1, 1, 1, 1);
}

std::shared_ptr<ErlEntry> DataAccess::removeReciveFun(int serial) {
    for (auto it = _list.begin(); it != _list.end(); ++it) {
        if ((*it)->number != serial) continue;
        auto entry = *it;
        _list.erase(it);
        return entry;
    }
    return nullptr;
}

void DataAccess::erlReceive(Connect& connection, std::shared_ptr<ErlKVMessage> message) {
    if (GameNetBase::isDropRecv) return;
    const std::string cmd = message->Cmd().value_or("");
    if (cmd != "r_ok" && cmd != "r_err") {
        // A push's values (masked) only at debug level: they are the player's data.
        if (Log::ShowInfoLog()) Log::Debug(NetLog::ColorText(*message));
        message->addValue("cmd", std::make_shared<ErlString>(cmd));
        if (auto handle = defaultHandle) handle(connection, std::any(message), State::Ok);
        return;
    }
    auto entry = removeReciveFun(message->getPort());
    if (!entry) return;
    if (entry->type == SendType::SendNoReSend)
        GameNetBase::PINGTIME = static_cast<float>(static_cast<double>(Platform::WallClock::UtcTicks() - GameNetBase::PINGDELTA) / 10000.0);
    else if (Log::ShowInfoLog())
        Log::Info(NetLog::ColorText(*message));
    if (!entry->receiveFun) return;

    std::optional<std::string> errorText;
    State state = State::Ok;
    if (cmd == "r_ok") {
        auto msg = std::dynamic_pointer_cast<ErlString>(message->getValue("msg"));
        if (msg && msg->Value() != "ok") {
            errorText = msg->Value();
            Log::Debug(NetLog::OwnerName(entry->receiveFun), ":", *errorText);
            state = State::Error;
        }
    } else {
        Log::Debug(NetLog::OwnerName(entry->receiveFun), ":", NetLog::PlainText(*message));
        errorText = "SystemError";
        state = State::SystemError;
    }
    ConnectManager::Raise(eOVNetEvent::ReceiveMsg, {std::any(entry), std::any(message)});
    entry->receiveFun(connection, std::any(message), state);
    if (errorText && message->IsErrorTips()) ConnectManager::Raise(eOVNetEvent::ReceiveMsgError, {std::any(*errorText), std::any(state)});
}

void DataAccess::removeReConnect() {
    for (size_t i = _list.size(); i-- > 0;) {
        if (_list[i]->type != SendType::SendNoReSend && _list[i]->type != SendType::SendLogin) continue;
        _list.erase(_list.begin() + static_cast<std::ptrdiff_t>(i));
        ConnectManager::Raise(eOVNetEvent::ReceiveMsg);
    }
}

void DataAccess::reaccess(const std::shared_ptr<Connect>& connection) {
    removeReConnect();
    if (auto* erl = dynamic_cast<ErlConnect*>(connection.get())) {
        auto pending = _list;  // a send's ConnectedDis handler may change the list
        for (auto& entry : pending) erl->sendErl(entry->data, 1, 1, 1, 1);
    }
    Log::Info("重连通知，有需要主动取数据的关注下");
    ConnectManager::Raise(eOVNetEvent::Reconnect);
}

}  // namespace OrvaneClient
