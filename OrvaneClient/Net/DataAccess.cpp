/*
 * Keeps each request until its reply arrives, matches replies to requests by serial and sends the
 * remaining ones again after a reconnect. access serializes and stores a request, then sends it if
 * the connection and login state allow; erlReceive takes the stored entry out and calls its
 * callback, or passes a push to defaultHandle. PendingList holds the entries in sending order,
 * with a hash table from serial to a chain of slot numbers. Removed entries leave holes, which a
 * later rebuild closes up.
 */
#include "OrvaneClient/Net/DataAccess.h"

#include <algorithm>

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

// The index counts live entries only: with slots A, hole, C, index 1 gives C. Without holes it is
// the slot number itself.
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
    // Must come before link, which takes its slot number from the current size.
    compactIfSparse();
    link(std::move(entry));
}

// Chains link slots by number because the vector may move its storage. Appending at the tail keeps
// the oldest request of a serial first.
void PendingList::link(Entry entry) {
    auto slot = static_cast<uint32_t>(_slots.size());
    Chain& chain = chainOf(entry->number);
    if (chain.first == NONE) chain.first = slot;
    else _slots[chain.last].nextSame = slot;
    chain.last = slot;
    _slots.push_back({std::move(entry), NONE});
    ++_live;
}

void PendingList::clear() {
    _slots.clear();
    _table.clear();
    _chains = 0;
    _live = 0;
}

PendingList::Bucket* PendingList::findBucket(int serial) {
    if (_table.empty()) return nullptr;
    // Linear probing. The mask works because the table size is a power of two, starting at 64 and
    // doubling.
    for (size_t i = home(serial);; i = (i + 1) & (_table.size() - 1)) {
        Bucket& b = _table[i];
        if (!b.used) return nullptr;
        if (b.serial == serial) return &b;
    }
}

PendingList::Chain& PendingList::chainOf(int serial) {
    if (Bucket* b = findBucket(serial)) return b->chain;
    // At most half full, so probes stay short and an empty bucket always ends a search.
    if ((_chains + 1) * 2 > _table.size()) {
        std::vector<Bucket> old = std::move(_table);
        // With 64 buckets, the 33rd distinct serial makes 66 > 64 and doubles the table to 128.
        // Growing moves buckets, so earlier pointers into the table become invalid.
        _table.assign(std::max<size_t>(64, old.size() * 2), Bucket{0, false, {NONE, NONE}});
        for (auto& b : old) {
            if (!b.used) continue;
            size_t i = home(b.serial);
            while (_table[i].used) i = (i + 1) & (_table.size() - 1);
            _table[i] = b;
        }
    }
    size_t i = home(serial);
    while (_table[i].used) i = (i + 1) & (_table.size() - 1);
    _table[i] = Bucket{serial, true, {NONE, NONE}};
    ++_chains;
    return _table[i].chain;
}

void PendingList::eraseBucket(Bucket* bucket) {
    // Backward-shift deletion: later members of the probe run move up, so no tombstones build up.
    size_t mask = _table.size() - 1;
    auto hole = static_cast<size_t>(bucket - _table.data());
    _table[hole].used = false;
    --_chains;
    for (size_t i = (hole + 1) & mask; _table[i].used; i = (i + 1) & mask) {
        // With the hole at 5 and i at 7, an entry with home 6 stays, while one with home 5 moves
        // into the hole. Across the end, with the hole at 62 and i at 1, home 63 stays and home 60
        // moves.
        size_t want = home(_table[i].serial);
        // The entry at i may fill the hole when its home does not lie cyclically in (hole, i].
        bool between = hole <= i ? (want > hole && want <= i) : (want > hole || want <= i);
        if (between) continue;
        _table[hole] = _table[i];
        _table[i].used = false;
        hole = i;
    }
}

PendingList::Entry PendingList::takeOldest(int serial) {
    Bucket* bucket = findBucket(serial);
    if (!bucket) return nullptr;
    // Compaction waits until the entry is out, since it renumbers the slots that the chain refers
    // to.
    Entry entry = unlink(bucket->chain.first);
    compactIfSparse();
    return entry;
}

// Empties the slot in place, so the numbers of the other slots stay valid. The serial is read from
// the entry before it is moved out.
PendingList::Entry PendingList::unlink(size_t slot) {
    Slot& s = _slots[slot];
    auto at = static_cast<uint32_t>(slot);
    if (Bucket* bucket = findBucket(s.entry->number)) {
        Chain* chain = &bucket->chain;
        if (chain->first == at) {
            chain->first = s.nextSame;
            if (chain->first == NONE) eraseBucket(bucket);
        } else {
            // Serials are nearly always unique: a chain longer than one is rare and short.
            uint32_t before = chain->first;
            while (_slots[before].nextSame != at) before = _slots[before].nextSame;
            // In a chain 3, 8, 12, removing 8 links 3 to 12; removing 12 makes 8 the last.
            _slots[before].nextSame = s.nextSame;
            if (chain->last == at) chain->last = before;
        }
    }
    Entry entry = std::move(s.entry);
    s.nextSame = NONE;
    --_live;
    return entry;
}

void PendingList::compactIfSparse() {
    size_t holes = _slots.size() - _live;
    // 200 slots with 100 live are rebuilt; 100 slots with 40 live are not, having only 60 holes.
    // While _walking is not zero, slots must keep their places.
    if (_walking == 0 && holes >= 64 && holes >= _live) rebuild();
}

void PendingList::rebuild() {
    // In place, and the table keeps its size: a rebuild neither allocates nor grows it again.
    size_t to = 0;
    // Live entries slide forward in their old order. Each passes through a temporary, so a slot
    // assigned to itself keeps its entry.
    for (size_t from = 0; from < _slots.size(); ++from)
        if (_slots[from].entry) _slots[to++] = {std::move(_slots[from].entry), NONE};
    _slots.resize(to);
    std::fill(_table.begin(), _table.end(), Bucket{0, false, {NONE, NONE}});
    _chains = 0;
    // Every chain is built anew, because the move changed the slot numbers.
    for (size_t i = 0; i < _slots.size(); ++i) {
        auto at = static_cast<uint32_t>(i);
        Chain& chain = chainOf(_slots[i].entry->number);
        if (chain.first == NONE) chain.first = at;
        else _slots[chain.last].nextSame = at;
        chain.last = at;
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
    // Stored before the sending conditions are tested, so a request that cannot go out now waits
    // for reaccess. The entry keeps the serialized bytes for that.
    auto entry = std::make_shared<ErlEntry>(connection, message->getPort(), std::move(receiveFun), std::move(argus), std::move(data), type);
    _list.push_back(entry);
    auto* erl = dynamic_cast<ErlConnect*>(connection.get());
    if (!erl || !erl->socketConnected() || GameNetBase::isDropSend) return;
    // A login may go out before the uid is confirmed; other requests wait until it is and no
    // reconnect is running.
    if (type == SendType::SendLogin || (!GameNetBase::isReCounecting && GameNetBase::isUidOk)) erl->sendErl(entry->data, 1, 1, 1, 1);
}

std::shared_ptr<ErlEntry> DataAccess::removeReciveFun(int serial) { return _list.takeOldest(serial); }

void DataAccess::erlReceive(Connect& connection, std::shared_ptr<ErlKVMessage> message) {
    if (GameNetBase::isDropRecv) return;
    static const std::string none;
    const std::string& cmd = message->Cmd() ? *message->Cmd() : none;
    if (cmd != "r_ok" && cmd != "r_err") {
        // A push's values (masked) only at debug level: they are the player's data.
        if (Log::ShowInfoLog()) Log::Debug(NetLog::ColorText(*message));
        message->addValue("cmd", std::make_shared<ErlString>(cmd));
        // Calling through a copy lets the handler replace defaultHandle while it runs.
        if (auto handle = defaultHandle) handle(connection, std::any(message), State::Ok);
        return;
    }
    // The reply carries the serial of its request. The entry leaves the list before its callback
    // runs, so a second reply with that serial finds nothing, unless another request shares it.
    auto entry = removeReciveFun(message->getPort());
    if (!entry) return;
    // An echo reply updates PINGTIME instead of being logged: a difference of 420000 ticks gives
    // 42.
    if (entry->type == SendType::SendNoReSend)
        GameNetBase::PINGTIME = static_cast<float>(static_cast<double>(Platform::WallClock::UtcTicks() - GameNetBase::PINGDELTA) / 10000.0);
    else if (Log::ShowInfoLog())
        Log::Info(NetLog::ColorText(*message));
    if (!entry->receiveFun) return;

    std::optional<std::string> errorText;
    State state = State::Ok;
    // An r_ok can still report a failure: a msg text other than "ok" becomes the error text with
    // state Error. An r_err gives the fixed text "SystemError".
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
    std::any boxed(message);
    if (ConnectManager::Heard(eOVNetEvent::ReceiveMsg)) ConnectManager::Raise(eOVNetEvent::ReceiveMsg, {std::any(entry), boxed});
    // The request's own callback runs before the general error event.
    entry->receiveFun(connection, boxed, state);
    if (errorText && message->IsErrorTips()) ConnectManager::Raise(eOVNetEvent::ReceiveMsgError, {std::any(*errorText), std::any(state)});
}

void DataAccess::removeReConnect() {
    // Raised here without arguments, whereas erlReceive passes the entry and the reply, so
    // listeners must handle both forms.
    _list.removeNewestFirst([](const ErlEntry& e) { return e.type == SendType::SendNoReSend || e.type == SendType::SendLogin; },
                            [](const std::shared_ptr<ErlEntry>&) { ConnectManager::Raise(eOVNetEvent::ReceiveMsg); });
}

void DataAccess::reaccess(const std::shared_ptr<Connect>& connection) {
    removeReConnect();
    if (auto* erl = dynamic_cast<ErlConnect*>(connection.get())) {
        std::vector<std::shared_ptr<ErlEntry>> pending(_list.begin(), _list.end());  // a send's ConnectedDis handler may change the list
        // Sends in the original order and without the login checks of access. The entries stay in
        // the list until their replies come.
        for (auto& entry : pending) erl->sendErl(entry->data, 1, 1, 1, 1);
    }
    Log::Info("重连通知，有需要主动取数据的关注下");
    ConnectManager::Raise(eOVNetEvent::Reconnect);
}

}  // namespace OrvaneClient
