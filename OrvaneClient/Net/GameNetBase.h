#pragma once
// Base of the game's network handlers (subclasses live in the delivered code). Its statics hold
// the server address and the flags that gate the request layer. Handlers are made by type
// through the Platform/Reflect registry: only described types that are a GameNetBase, each once
// until Dispose. Main thread only.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "OrvaneClient/Net/Connect.h"
#include "OrvaneClient/Net/ErlKVMessage.h"
#include "OrvaneClient/Net/NetDef.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneClient {

// getNet of a type that is not a registered handler type.
using OrvaneEngineCore::InvalidCastException;

class GameNetBase {
public:
    static inline std::string Ip;
    static inline int Port = 0;
    static inline bool isCounectEd = false;
    static inline bool isLogin = false;
    static inline bool isReCounecting = false;
    static inline bool isUidOk = false;
    static inline bool isDropSend = false;
    static inline bool isDropRecv = false;
    static inline float PINGTIME = 0;
    static inline int64_t PINGDELTA = 0;
    // Handler instances by type; empty until the first getNet.
    static std::unordered_map<std::type_index, std::shared_ptr<GameNetBase>>& mNetHandlerDic();

    virtual ~GameNetBase() = default;

    // The handler of that type, made by its factory on first request. InvalidCastException
    // when the type is not described, is not a GameNetBase or has no parameterless constructor.
    static std::shared_ptr<GameNetBase> getNet(const Platform::Reflect::TypeInfo& type);
    static std::shared_ptr<GameNetBase> getNet(std::type_index type);
    template <typename T>
    static std::shared_ptr<T> getNet() {
        if constexpr (Platform::Reflect::Described<T>) (void)Platform::Reflect::TypeOf<T>();
        return std::dynamic_pointer_cast<T>(getNet(std::type_index(typeid(T))));
    }

    // A request whose reply goes to callback, or without one to this handler's Receive.
    virtual void Access(std::shared_ptr<ErlKVMessage> message, ReceiveFun callback = {},
                        NetDef::SendType type = NetDef::SendType::SendNormal);
    // A request whose reply goes to the manager's messageHandle.
    virtual void Send(std::shared_ptr<ErlKVMessage> message);
    // Read with the key/value message (else none); an error escaping Read is logged.
    virtual void Receive(Connect& connection, const std::any& message, NetDef::ReceiveFunState state);
    virtual void Read(std::shared_ptr<ErlKVMessage> message) {}

    // Forgets every handler and every pending request.
    static void Dispose();

    // The handler's own type, which log lines name as the callback's owner.
    std::string ToString() const;
};

ORVANE_REFLECT(GameNetBase) {}

}  // namespace OrvaneClient
