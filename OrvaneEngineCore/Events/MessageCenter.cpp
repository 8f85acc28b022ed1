/*
 * Runs three listener tables, keyed by int, by enumeration value and by int for message objects,
 * on one set of templates. Adding appends a shared handler to the key's slot list, and sending
 * walks that list and calls the handlers in turn. Removing one handler just empties its slot,
 * because a send may be walking the list; Dispatch takes empty slots out once the table's depth
 * counter is back to 0.
 */
#include "OrvaneEngineCore/Events/MessageCenter.h"

#include <exception>

#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Threads/StackTrace.h"

namespace OrvaneEngineCore {

namespace {

// An empty handler is ignored, and one already present keeps its place. The map is made here if a
// setter left it null.
template <typename Map, typename Key, typename H>
void AddMsg(std::shared_ptr<Map>& map, const Key& key, const H& handler) {
    if (!handler) return;
    if (!map) map = std::make_shared<Map>();
    auto& list = (*map)[key];
    if (!list) list = std::make_shared<EventSlots<H>>();
    // TryGetSameMessEvent: newest first, empty slots skipped.
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        if (*it && **it == handler) return;
    // Goes to the end even when empty slots exist: reusing one could let a running send reach the
    // new handler.
    list->push_back(std::make_shared<const H>(handler));
}

// With a handler: empties every slot holding it, in place. Without one: takes the empty slots
// out (compaction), and the key when no slot is left.
template <typename Map, typename Key, typename H>
void RemoveMsg(const std::shared_ptr<Map>& map, const Key& key, const H* handler) {
    if (!map) return;
    auto it = map->find(key);
    if (it == map->end()) return;
    auto& list = *it->second;
    if (handler) {
        for (auto s = list.rbegin(); s != list.rend(); ++s)
            if (*s && **s == *handler) s->reset();
    } else {
        std::erase_if(list, [](const auto& slot) { return !slot; });
    }
    // Emptied slots still count here, so after its last handler is removed the key stays until a
    // send compacts it.
    if (list.empty()) map->erase(it);
}

// The list itself is left alone, so a send already holding it still calls its remaining handlers.
template <typename Map, typename Key>
void DropKey(const std::shared_ptr<Map>& map, const Key& key) {
    if (map) map->erase(key);
}

// An empty handler asks about the key alone, which is also found while its slots are all emptied.
template <typename Map, typename Key, typename H>
bool Contains(const std::shared_ptr<Map>& map, const Key& key, const H& handler) {
    if (!map) return false;
    auto it = map->find(key);
    if (it == map->end()) return false;
    if (!handler) return true;
    for (const auto& s : *it->second)
        if (s && *s == handler) return true;
    return false;
}

template <typename H>
void ReportHandlerError(const std::string& keyText, const std::string& errorText, const H& handler) {
    Log::Error("事件派发出错请检查：", keyText, "E:", errorText);
    Log::Error("事件派发出错函数:", handler.Method(), "***", handler.Target());
}

// One send: the slot count is taken at the start, so handlers added meanwhile wait for the next
// send; the list is held, so dropping the key does not stop this send.
template <typename Map, typename Key, typename Msg, typename KeyText>
void Dispatch(std::shared_ptr<Map>& map, int& depth, const Key& key, Msg& message, KeyText keyText) {
    if (!map) return;
    auto it = map->find(key);
    if (it == map->end()) return;
    auto list = it->second;
    ++depth;
    // With handlers A, B, C where A removes B and adds D, n is 3: B's slot is skipped, C runs, D
    // waits, and compaction leaves A, C, D.
    const size_t n = list->size();
    for (size_t i = 0; i < n; ++i) {
        // A copy of the pointer, since the handler may empty its own slot or add one and make the
        // vector reallocate.
        auto handler = (*list)[i];
        if (!handler) continue;
        try {
            (*handler)(message);
        } catch (const std::exception& e) {
            ReportHandlerError(keyText(), Platform::FullTextOf(e), *handler);
        } catch (...) {
            ReportHandlerError(keyText(), std::string("unknown error"), *handler);
        }
    }
    // A nested send on the same key must not compact: the outer loop would index past the
    // shortened list. The key compacted is the outermost send's own.
    if (--depth == 0) {
        using H = typename std::remove_cvref_t<decltype(*list)>::value_type::element_type;
        RemoveMsg<Map, Key, H>(map, key, nullptr);
    }
}

}  // namespace

MessageCenter::MessageCenter()
    : msgEventDic_(std::make_shared<MsgEventMap>()),
      msgEventDicEnum_(std::make_shared<MsgEventEnumMap>()),
      msgEventDicNew_(std::make_shared<MsgEventNewMap>()) {}

void MessageCenter::AddListener(int messageKey, const MessageEventParams& mep) { AddMsg(msgEventDic_, messageKey, mep); }

// Each table has its own counter, so a send on one does not hold back compaction on another.
void MessageCenter::SendMessage(int messageKey, MessageArgs& message) {
    Dispatch(msgEventDic_, sendLoopCount, messageKey, message, [&] { return std::to_string(messageKey); });
}

void MessageCenter::RemoveListener(int messageKey, const MessageEventParams& mep) {
    RemoveMsg(msgEventDic_, messageKey, &mep);
}

void MessageCenter::RemoveListener(int messageKey) { DropKey(msgEventDic_, messageKey); }

// Clears the maps in place, so code holding one through its getter sees it emptied too.
void MessageCenter::RemoveAllListener() {
    if (msgEventDic_) msgEventDic_->clear();
    if (msgEventDicEnum_) msgEventDicEnum_->clear();
    if (msgEventDicNew_) msgEventDicNew_->clear();
}

void MessageCenter::AddListener_Enum(const EnumKey& messageKey, const MessageEventParams& messageEvent) {
    AddMsg(msgEventDicEnum_, messageKey, messageEvent);
}

void MessageCenter::SendMessage_Enum(const EnumKey& messageKey, MessageArgs& message) {
    Dispatch(msgEventDicEnum_, sendEnumLoopCount, messageKey, message, [&] { return messageKey.Text(); });
}

void MessageCenter::RemoveListenerP_Enum(const EnumKey& messageKey, const MessageEventParams& mep) {
    RemoveMsg(msgEventDicEnum_, messageKey, &mep);
}

void MessageCenter::RemoveListener_Enum(const EnumKey& messageKey) { DropKey(msgEventDicEnum_, messageKey); }

void MessageCenter::AddListener_Obj(int messageKey, const MessageEvent_New& mep) { AddMsg(msgEventDicNew_, messageKey, mep); }

void MessageCenter::SendMessage_Obj(int messageKey, const std::shared_ptr<MessageParams>& message) {
    Dispatch(msgEventDicNew_, sendObjLoopCount, messageKey, message, [&] { return std::to_string(messageKey); });
}

void MessageCenter::RemoveListener_Obj(int messageKey, const MessageEvent_New& mep) {
    RemoveMsg(msgEventDicNew_, messageKey, &mep);
}

void MessageCenter::RemoveListener_ObjNew(int messageKey) { DropKey(msgEventDicNew_, messageKey); }

bool MessageCenter::ContainedEvent(int messageKey, const MessageEventParams& messageEvent) const {
    return Contains(msgEventDic_, messageKey, messageEvent);
}

bool MessageCenter::ContainedEvent(const EnumKey& messageKey, const MessageEventParams& messageEvent) const {
    return Contains(msgEventDicEnum_, messageKey, messageEvent);
}

bool MessageCenter::ContainedEvent_Obj(int messageKey, const MessageEvent_New& messageEvent) const {
    return Contains(msgEventDicNew_, messageKey, messageEvent);
}

// Made once by the static initialiser, even with concurrent first calls, and not deleted here, so
// it is not torn down with the other statics at exit.
MessageManager& MessageManager::Instance() {
    static MessageManager* instance = MANAGER_INSTANCE = new MessageManager();
    return *instance;
}

}  // namespace OrvaneEngineCore
