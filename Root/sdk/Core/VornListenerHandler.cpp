/*
 * Carries each SDK result from its producer to the registered listeners. A pass copies the event
 * listeners and interceptors, runs the event listeners on the calling thread, then lets the
 * interceptors rewrite one shared record and ask for delivery. Delivery does not call a listener
 * directly: it posts a call through the bridge, and that call reads the record when it runs. The
 * mutex guards only the three lists and is released before outside code is called, so a callback
 * may register or remove entries.
 */
#include "Root/sdk/Core/VornListenerHandler.h"

#include <algorithm>

#include "Platform/Threads/MainThreadQueue.h"

#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Kit/VornLocalizationManager.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {
namespace {

// An empty list stands for every code. With {101, 102}, 101 matches and 103 does not.
bool Matches(const std::vector<int>& codes, int code) {
    return codes.empty() || std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Whether `b` may be the function `a` holds: of the same callable type, and for plain functions
// the same one. Two lambdas of one expression share a type, so they count as one.
bool SameFunction(const VornListenerHandler::InterceptFn& a, const VornListenerHandler::InterceptFn& b) {
    using Plain = VornListenerHandler::InterceptResult (*)(int, const std::string&);
    // With an empty function on either side there is nothing to compare, so the caller can change
    // the code list of a registered interceptor by identity alone.
    if (!a || !b) return true;
    if (a.target_type() != b.target_type()) return false;
    const Plain* pa = a.target<Plain>();
    const Plain* pb = b.target<Plain>();
    // A null pointer here means the shared type is not the plain function pointer. Equal types are
    // then all that can be checked, and the answer is true.
    return !pa || !pb || *pa == *pb;
}

}  // namespace

// Built on the first call and destroyed at exit. VornSDK::Impl relies on that moment coming before
// it registers its own exit step.
VornListenerHandler& VornListenerHandler::Instance() {
    static VornListenerHandler instance;
    return instance;
}

void VornListenerHandler::SetListener(std::shared_ptr<VornSDKListener> listener, bool toTop) {
    if (!listener) return;
    std::lock_guard<std::mutex> guard(lock_);
    // A listener already in the list keeps its place, even when toTop is set. To move it, remove
    // it first.
    if (std::find(callbackList_.begin(), callbackList_.end(), listener) != callbackList_.end()) return;
    if (toTop)
        callbackList_.insert(callbackList_.begin(), std::move(listener));
    else
        callbackList_.push_back(std::move(listener));
}

// Compares by pointer. Calls queued before the removal hold their own reference to the listener,
// so they still reach it.
bool VornListenerHandler::RemoveListener(const std::shared_ptr<VornSDKListener>& listener) {
    bool removed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find(callbackList_.begin(), callbackList_.end(), listener);
        removed = it != callbackList_.end();
        if (removed) callbackList_.erase(it);
    }
    Log::t(std::string("Remove Listener :") + (removed ? "True" : "False"));
    return removed;
}

// Adds a new identity at the end, which makes registration order the running order. For a known
// identity only the code list is replaced; the stored function and its position stay.
bool VornListenerHandler::SetInterceptor(Interceptor interceptor, std::vector<int> codes) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find_if(interceptors_.begin(), interceptors_.end(),
                               [&](const auto& e) { return e.first.SameAs(interceptor); });
        if (it == interceptors_.end()) {
            interceptors_.emplace_back(std::move(interceptor), std::move(codes));
            return true;
        }
        if (SameFunction(it->first.fn, interceptor.fn)) {
            it->second = std::move(codes);
            return true;
        }
    }
    // Logged after the lock is released. The interceptor is moved from only on the path that adds
    // it, so its method name is still intact here.
    Log::e("SetInterceptor refused: another function is registered as interceptor " + interceptor.method +
           " of the same target");
    return false;
}

bool VornListenerHandler::RemoveInterceptor(const Interceptor& interceptor) {
    bool removed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find_if(interceptors_.begin(), interceptors_.end(),
                               [&](const auto& e) { return e.first.SameAs(interceptor); });
        if (it != interceptors_.end()) {
            interceptors_.erase(it);
            removed = true;
        }
    }
    Log::t(std::string("Remove Interceptor :") + (removed ? "True" : "False"));
    return removed;
}

// Registering the same event listener again replaces its code list instead of adding a second
// entry, so it observes a result once per pass.
void VornListenerHandler::SetEventListener(std::shared_ptr<IEvent> mEvent, std::vector<int> codes) {
    if (!mEvent) return;
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& entry : eventListeners_)
        if (entry.first == mEvent) {
            entry.second = std::move(codes);
            return;
        }
    eventListeners_.emplace_back(std::move(mEvent), std::move(codes));
}

bool VornListenerHandler::RemoveEventListener(const std::shared_ptr<IEvent>& mEvent) {
    bool removed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find_if(eventListeners_.begin(), eventListeners_.end(),
                               [&](const auto& e) { return e.first == mEvent; });
        if (it != eventListeners_.end()) {
            eventListeners_.erase(it);
            removed = true;
        }
    }
    Log::t(std::string("Remove EventListener :") + (removed ? "True" : "False"));
    return removed;
}

void VornListenerHandler::OnResult(int code, const std::string& data, bool dontIntercept) {
    // Both pairs start out equal. The first keeps the result as it entered; interceptors overwrite
    // the second.
    auto record = std::make_shared<PassRecord>(PassRecord{code, data, code, data});

    decltype(eventListeners_) events;
    decltype(interceptors_) interceptors;
    {
        // The mutex is not recursive, so running callbacks under it would deadlock as soon as one
        // registered something. Interceptors or event listeners added during a pass take part from
        // the next one.
        std::lock_guard<std::mutex> guard(lock_);
        events = eventListeners_;
        interceptors = interceptors_;
    }
    for (auto& [listener, codes] : events)
        if (Matches(codes, record->processedCode)) listener->OnEvent(record->processedCode, record->processedData);

    if (dontIntercept) {
        Deliver(record, true);
        return;
    }
    for (auto& [interceptor, codes] : interceptors) {
        // Lists match the code as it entered the pass, not as earlier interceptors left it.
        if (!Matches(codes, code) || !interceptor.fn) continue;
        // Each interceptor receives what the previous one returned. If 103 enters and the first
        // returns 101, a second one listed for 103 still runs, but is called with 101.
        InterceptResult r = interceptor.fn(record->processedCode, record->processedData);
        // Taken over even when deliver is false, so an interceptor that only observes must hand
        // back the code and data it was given. A default result would leave code 0 and empty text
        // for the rest of the pass.
        record->processedCode = r.code;
        record->processedData = VornLocalizationManager::GetLocalText(r.data);
        // Each true queues a further call per listener: two delivering interceptors and three
        // listeners make six calls.
        if (r.deliver) Deliver(record, false);
    }
}

// Listeners are copied at delivery, not at the start of the pass, so one added by an earlier
// interceptor is included. With entering set, calls use the untouched first pair of the record.
void VornListenerHandler::Deliver(const std::shared_ptr<PassRecord>& record, bool entering) {
    std::vector<std::shared_ptr<VornSDKListener>> listeners;
    {
        std::lock_guard<std::mutex> guard(lock_);
        listeners = callbackList_;
    }
    // The bridge object is made on the main thread; from elsewhere its creation is handed there.
    if (Platform::MainThreadQueue::IsMainThread())
        VornSDKBridge::GetInstance();
    else
        Platform::MainThreadQueue::Post([] { VornSDKBridge::GetInstance(); });
    for (auto& listener : listeners) {
        // The captured shared pointers keep the record and the listener alive until the queued
        // call has run, long after OnResult may have returned.
        VornSDKBridge::PostCallback([record, listener, entering] {
            int c = entering ? record->code : record->processedCode;
            const std::string& d = entering ? record->data : record->processedData;
            // An exception from one listener stops here, so it does not travel out of the queued
            // call.
            try {
                listener->OnResult(c, d);
            } catch (const std::exception& e) {
                // The data may be a login answer: never write its secrets, nor the error's text,
                // which may quote it (a JSON parser's message does).
                EngineLog::Error("回调处理异常，请检查 code=" + std::to_string(c) + "，data=" + Log::RedactText(d));
                auto secrets = Log::SecretsIn(d);
                EngineLog::Exception(e, [&secrets](std::string_view text) { return Log::RedactText(text, secrets); });
            } catch (...) {
                // Something thrown that is not a std::exception carries no text to log, so only
                // the code and the redacted data are written.
                EngineLog::Error("回调处理异常，请检查 code=" + std::to_string(c) + "，data=" + Log::RedactText(d));
            }
        });
    }
}

size_t VornListenerHandler::ListenerCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return callbackList_.size();
}

size_t VornListenerHandler::InterceptorCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return interceptors_.size();
}

// Returns copies, so the caller can walk the result without the lock.
std::vector<std::pair<const void*, std::string>> VornListenerHandler::InterceptorIds() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::pair<const void*, std::string>> ids;
    for (const auto& [interceptor, codes] : interceptors_) ids.emplace_back(interceptor.target, interceptor.method);
    return ids;
}

// Calls already queued are not withdrawn; they own what they need and still run.
void VornListenerHandler::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    callbackList_.clear();
    interceptors_.clear();
    eventListeners_.clear();
}

}  // namespace VornSpace
