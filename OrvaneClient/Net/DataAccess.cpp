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

const PendingList::Entry& PendingList::operator[](size_t i) const {
    if (_live == _slots.size()) return _slots[i].entry;
    for (const auto& slot : _slots)
        if (slot.entry && i-- == 0) return slot.entry;
    static const Entry none;
    return none;
}

PendingList::const_iterator PendingList::begin() const { return {_slots.data(), _slots.data() + _slots.size()}; }

PendingList::const_iterator PendingList::end() const {
    const Slot* e = _slots.data() + _slots.size();
    return {e, e};
}

void PendingList::push_back(Entry entry) {
    compactIfSparse();
    auto slot = static_cast<uint32_t>(_slots.size());
    auto [it, added] = _bySerial.try_emplace(entry->number, Chain{slot, slot});
    if (!added) {
        _slots[it->second.last].nextSame = slot;
        it->second.last = slot;
    }
    _slots.push_back({std::move(entry), NONE});
    ++_live;
}

void PendingList::clear() {
    _slots.clear();
    _bySerial.clear();
    _live = 0;
}

PendingList::Entry PendingList::takeOldest(int serial) {
    auto it = _bySerial.find(serial);
    if (it == _bySerial.end()) return nullptr;
    Entry entry = unlink(it->second.first);
    compactIfSparse();
    return entry;
}

PendingList::Entry PendingList::unlink(size_t slot) {
    Slot& s = _slots[slot];
    auto it = _bySerial.find(s.entry->number);
    auto at = static_cast<uint32_t>(slot);
    if (it != _bySerial.end()) {
        Chain& chain = it->second;
        if (chain.first == at) {
            chain.first = s.nextSame;
            if (chain.first == NONE) _bySerial.erase(it);
        } else {
            // Serials are nearly always unique: a chain longer than one is rare and short.
            uint32_t before = chain.first;
            while (_slots[before].nextSame != at) before = _slots[before].nextSame;
            _slots[before].nextSame = s.nextSame;
            if (chain.last == at) chain.last = before;
        }
    }
    Entry entry = std::move(s.entry);
    s.nextSame = NONE;
    --_live;
    return entry;
}

void PendingList::compactIfSparse() {
    size_t holes = _slots.size() - _live;
    if (_walking == 0 && holes >= 64 && holes >= _live) rebuild();
}

void PendingList::rebuild() {
    std::vector<Slot> live;
    live.reserve(_live + _live / 2 + 16);
    for (auto& slot : _slots)
        if (slot.entry) live.push_back({std::move(slot.entry), NONE});
    _slots.clear();
    _bySerial.clear();
    _live = 0;
    for (auto& slot : live) {
        auto at = static_cast<uint32_t>(_slots.size());
        auto [it, added] = _bySerial.try_emplace(slot.entry->number, Chain{at, at});
        if (!added) {
            _slots[it->second.last].nextSame = at;
            it->second.last = at;
        }
        _slots.push_back(std::move(slot));
        ++_live;
    }
}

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

std::shared_ptr<ErlEntry> DataAccess::removeReciveFun(int serial) { return _list.takeOldest(serial); }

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
    if (ConnectManager::Heard(eOVNetEvent::ReceiveMsg)) ConnectManager::Raise(eOVNetEvent::ReceiveMsg, {std::any(entry), std::any(message)});
    entry->receiveFun(connection, std::any(message), state);
    if (errorText && message->IsErrorTips()) ConnectManager::Raise(eOVNetEvent::ReceiveMsgError, {std::any(*errorText), std::any(state)});
}

void DataAccess::removeReConnect() {
    _list.removeNewestFirst([](const ErlEntry& e) { return e.type == SendType::SendNoReSend || e.type == SendType::SendLogin; },
                            [](const std::shared_ptr<ErlEntry>&) { ConnectManager::Raise(eOVNetEvent::ReceiveMsg); });
}

void DataAccess::reaccess(const std::shared_ptr<Connect>& connection) {
    removeReConnect();
    if (auto* erl = dynamic_cast<ErlConnect*>(connection.get())) {
        std::vector<std::shared_ptr<ErlEntry>> pending(_list.begin(), _list.end());  // a send's ConnectedDis handler may change the list
        for (auto& entry : pending) erl->sendErl(entry->data, 1, 1, 1, 1);
    }
    Log::Info("重连通知，有需要主动取数据的关注下");
    ConnectManager::Raise(eOVNetEvent::Reconnect);
}

}  // namespace OrvaneClient
