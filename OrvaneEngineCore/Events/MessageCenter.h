#pragma once
// The synchronous publish-and-subscribe hub. Handlers run at once on the sending thread, in the
// order they were added, and may add, remove and send from inside a handler: a send walks the
// slot count it saw at the start, removal only empties slots, and the emptied slots are taken
// out when the outermost send on that table ends. One thread per hub; no lock.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "OrvaneEngineCore/Base/Delegate.h"
#include "OrvaneEngineCore/Utils/EnumText.h"

namespace OrvaneEngineCore {

// The values of one message; every handler receives the same array.
using MessageArgs = std::vector<std::any>;

// Base of the message objects of the object-message table.
class MessageParams {
public:
    virtual ~MessageParams() = default;
};

using MessageEventParams = Delegate<void(MessageArgs&)>;
using MessageEvent_New = Delegate<void(const std::shared_ptr<MessageParams>&)>;

// An enumeration value as a key: type and number, so two enumerations with the same number
// are different keys. The name is for the error lines only.
struct EnumKey {
    std::type_index type = typeid(void);
    int64_t value = 0;
    std::string (*name)(int64_t) = nullptr;

    template <typename E>
        requires std::is_enum_v<E>
    static EnumKey Of(E e) {
        return {typeid(E), static_cast<int64_t>(e), [](int64_t v) { return EnumText(static_cast<E>(v)); }};
    }
    std::string Text() const { return name ? name(value) : std::to_string(value); }
    bool operator==(const EnumKey& o) const { return type == o.type && value == o.value; }
};
struct EnumKeyHash {
    size_t operator()(const EnumKey& k) const { return k.type.hash_code() ^ std::hash<int64_t>()(k.value); }
};

// A list of slots; an empty slot is a removed handler awaiting compaction. Slots are shared so
// a handler that removes itself keeps running.
template <typename H>
using EventSlots = std::vector<std::shared_ptr<const H>>;
using MsgEventMap = std::unordered_map<int, std::shared_ptr<EventSlots<MessageEventParams>>>;
using MsgEventEnumMap =
    std::unordered_map<EnumKey, std::shared_ptr<EventSlots<MessageEventParams>>, EnumKeyHash>;
using MsgEventNewMap = std::unordered_map<int, std::shared_ptr<EventSlots<MessageEvent_New>>>;

// The hub's overridable operations, in this order.
class IMessage {
public:
    virtual ~IMessage() = default;
    virtual std::shared_ptr<MsgEventMap> MsgEventDic() const = 0;
    virtual void MsgEventDic(std::shared_ptr<MsgEventMap> value) = 0;
    virtual void AddListener(int messageKey, const MessageEventParams& mep) = 0;
    virtual void SendMessage(int messageKey, MessageArgs& message) = 0;
    virtual void RemoveListener(int messageKey, const MessageEventParams& mep) = 0;
    virtual void RemoveListener(int messageKey) = 0;
    virtual void RemoveAllListener() = 0;
    virtual void Init() = 0;
    virtual std::shared_ptr<MsgEventEnumMap> MsgEventDic_Enum() const = 0;
    virtual void MsgEventDic_Enum(std::shared_ptr<MsgEventEnumMap> value) = 0;
    virtual void AddListener_Enum(const EnumKey& messageKey, const MessageEventParams& messageEvent) = 0;
    virtual void SendMessage_Enum(const EnumKey& messageKey, MessageArgs& message) = 0;
    virtual void RemoveListenerP_Enum(const EnumKey& messageKey, const MessageEventParams& mep) = 0;
    virtual void RemoveListener_Enum(const EnumKey& messageKey) = 0;
};

class MessageCenter : public IMessage {
public:
    MessageCenter();

    std::shared_ptr<MsgEventMap> MsgEventDic() const override { return msgEventDic_; }
    void MsgEventDic(std::shared_ptr<MsgEventMap> value) override { msgEventDic_ = std::move(value); }
    void AddListener(int messageKey, const MessageEventParams& mep) override;
    void SendMessage(int messageKey, MessageArgs& message) override;
    void SendMessage(int messageKey, MessageArgs&& message = {}) { SendMessage(messageKey, message); }
    void RemoveListener(int messageKey, const MessageEventParams& mep) override;
    void RemoveListener(int messageKey) override;
    void RemoveAllListener() override;
    void Init() override {}

    std::shared_ptr<MsgEventEnumMap> MsgEventDic_Enum() const override { return msgEventDicEnum_; }
    void MsgEventDic_Enum(std::shared_ptr<MsgEventEnumMap> value) override { msgEventDicEnum_ = std::move(value); }
    void AddListener_Enum(const EnumKey& messageKey, const MessageEventParams& messageEvent) override;
    void SendMessage_Enum(const EnumKey& messageKey, MessageArgs& message) override;
    void RemoveListenerP_Enum(const EnumKey& messageKey, const MessageEventParams& mep) override;
    void RemoveListener_Enum(const EnumKey& messageKey) override;

    template <typename E>
        requires std::is_enum_v<E>
    void AddListener_Enum(E messageKey, const MessageEventParams& messageEvent) {
        AddListener_Enum(EnumKey::Of(messageKey), messageEvent);
    }
    template <typename E>
        requires std::is_enum_v<E>
    void SendMessage_Enum(E messageKey, MessageArgs& message) {
        SendMessage_Enum(EnumKey::Of(messageKey), message);
    }
    template <typename E>
        requires std::is_enum_v<E>
    void SendMessage_Enum(E messageKey, MessageArgs&& message = {}) {
        SendMessage_Enum(EnumKey::Of(messageKey), message);
    }
    template <typename E>
        requires std::is_enum_v<E>
    void RemoveListenerP_Enum(E messageKey, const MessageEventParams& mep) {
        RemoveListenerP_Enum(EnumKey::Of(messageKey), mep);
    }
    template <typename E>
        requires std::is_enum_v<E>
    void RemoveListener_Enum(E messageKey) {
        RemoveListener_Enum(EnumKey::Of(messageKey));
    }

    // The object-message table: int keys of its own, handlers taking one message object.
    std::shared_ptr<MsgEventNewMap> MsgEventDic_New() const { return msgEventDicNew_; }
    void MsgEventDic_New(std::shared_ptr<MsgEventNewMap> value) { msgEventDicNew_ = std::move(value); }
    void AddListener_Obj(int messageKey, const MessageEvent_New& mep);
    void SendMessage_Obj(int messageKey, const std::shared_ptr<MessageParams>& message);
    void RemoveListener_Obj(int messageKey, const MessageEvent_New& mep);
    void RemoveListener_ObjNew(int messageKey);

    // Whether the key is present and, when a handler is given, whether a slot holds it.
    bool ContainedEvent(int messageKey, const MessageEventParams& messageEvent = {}) const;
    bool ContainedEvent(const EnumKey& messageKey, const MessageEventParams& messageEvent = {}) const;
    template <typename E>
        requires std::is_enum_v<E>
    bool ContainedEvent(E messageKey, const MessageEventParams& messageEvent = {}) const {
        return ContainedEvent(EnumKey::Of(messageKey), messageEvent);
    }
    bool ContainedEvent_Obj(int messageKey, const MessageEvent_New& messageEvent = {}) const;

protected:
    int sendLoopCount = 0;
    int sendEnumLoopCount = 0;
    int sendObjLoopCount = 0;

private:
    std::shared_ptr<MsgEventMap> msgEventDic_;
    std::shared_ptr<MsgEventEnumMap> msgEventDicEnum_;
    std::shared_ptr<MsgEventNewMap> msgEventDicNew_;
};

// The application frame's global hub.
class GlobalEvents : public MessageCenter {
public:
    enum class ApplicationEvents : int32_t { ApplicationInitFinish = 0 };
};
ORVANE_REFLECT_ENUM(GlobalEvents::ApplicationEvents) {
    b.Member("ApplicationInitFinish", GlobalEvents::ApplicationEvents::ApplicationInitFinish);
}

// A further process-wide hub, made on first use.
class MessageManager : public MessageCenter {
public:
    static MessageManager& Instance();

private:
    static inline MessageManager* MANAGER_INSTANCE = nullptr;
};

}  // namespace OrvaneEngineCore
