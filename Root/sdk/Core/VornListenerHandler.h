#pragma once
// The single entry of every SDK outcome (code, data). One pass: event listeners observe at once;
// interceptors, in registration order, act, rewrite and decide delivery; each delivery queues one
// call per listener, run on the main thread by the bridge's per-frame drain. A queued call reads
// its pass's final code and data when it runs.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Root/sdk/Core/VornSDKListener.h"

namespace VornSpace {

class VornListenerHandler {
public:
    class IEvent {
    public:
        virtual ~IEvent() = default;
        virtual void OnEvent(int code, const std::string& data) = 0;
    };

    struct InterceptResult {
        bool deliver = false;
        int code = 0;
        std::string data;
    };
    using InterceptFn = std::function<InterceptResult(int code, const std::string& data)>;

    // An interceptor's identity is its target object and method name, as a bound method has.
    // Registering another function under a known identity is refused (SetInterceptor).
    struct Interceptor {
        const void* target = nullptr;
        std::string method;
        InterceptFn fn;
        bool SameAs(const Interceptor& other) const { return target == other.target && method == other.method; }
    };

    // The record one pass shares with every listener call it queues.
    struct PassRecord {
        int code = 0;
        std::string data;
        int processedCode = 0;
        std::string processedData;
    };

    static VornListenerHandler& Instance();

    void SetListener(std::shared_ptr<VornSDKListener> listener, bool toTop);
    bool RemoveListener(const std::shared_ptr<VornSDKListener>& listener);
    // A known interceptor gets its code list replaced and keeps its place (an empty function, or
    // the same one, counts as known); another function under its identity is refused with an
    // error line, so neither is dropped silently. False when refused.
    bool SetInterceptor(Interceptor interceptor, std::vector<int> codes);
    bool RemoveInterceptor(const Interceptor& interceptor);
    void SetEventListener(std::shared_ptr<IEvent> mEvent, std::vector<int> codes);
    bool RemoveEventListener(const std::shared_ptr<IEvent>& mEvent);

    void OnResult(int code, const std::string& data, bool dontIntercept = false);

    size_t ListenerCount() const;
    size_t InterceptorCount() const;
    // (target, method) of each interceptor, in the order they run.
    std::vector<std::pair<const void*, std::string>> InterceptorIds() const;
    // Drops every listener, interceptor and event listener (test isolation).
    void Reset();

private:
    VornListenerHandler() = default;
    void Deliver(const std::shared_ptr<PassRecord>& record, bool entering);

    mutable std::mutex lock_;  // guards the lists; passes walk a copy, so a pass may register
    std::vector<std::shared_ptr<VornSDKListener>> callbackList_;
    std::vector<std::pair<Interceptor, std::vector<int>>> interceptors_;
    std::vector<std::pair<std::shared_ptr<IEvent>, std::vector<int>>> eventListeners_;
};

}  // namespace VornSpace
