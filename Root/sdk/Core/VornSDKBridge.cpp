/*
 * Queues callbacks under a lock and passes incoming results on to VornListenerHandler.
 * PostCallback appends, and Update takes actions out in the order they came and runs them one by
 * one. Awake registers two messages whose JSON text OnAndroidResult checks and splits into a code
 * and a message, while OnPCResult joins at the same handler call with values already split. Queue
 * and instance are separate state with separate locks, so posting needs no bridge, but a posted
 * action waits until some Update drains it.
 */
#include "Root/sdk/Core/VornSDKBridge.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "Platform/Reflect/Json.h"
#include "Platform/Text/Strings.h"
#include "Root/sdk/Base/KeptObject.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {
namespace {

std::mutex instanceLock;
Platform::Ref<VornSDKBridge> instance;

std::mutex queueLock;
std::deque<VornSDKBridge::Action> callbackQueue;

// Used on both the JSON path and the PC path, so a failed login carries the same inner code from
// either; other codes pass unchanged.
int NativeCode(int code) { return code == VornSDKCode::Login_Fail ? VornSDKInnerCode::Login_Three_SDK_Fail : code; }

// The code as its text form reads: a JSON integer, a number whose text is a whole number (101.0),
// or a decimal text; in 32-bit range, checked before any conversion.
std::optional<int> CodeOf(const Platform::Json& c) {
    // Must stay ahead of the signed branch: the JSON library reports unsigned numbers as integers
    // too, and 18446744073709551615 read as int64_t would become -1 and pass the range check.
    if (c.is_number_unsigned()) {
        auto v = c.get<uint64_t>();
        return v <= static_cast<uint64_t>(INT32_MAX) ? std::optional<int>(static_cast<int>(v)) : std::nullopt;
    }
    if (c.is_number_integer()) {
        auto v = c.get<int64_t>();
        return v >= INT32_MIN && v <= INT32_MAX ? std::optional<int>(static_cast<int>(v)) : std::nullopt;
    }
    if (c.is_number_float()) {
        double v = c.get<double>();
        // The range test is negated so that NaN, which fails every comparison, is refused as well.
        // 101.0 gives 101; 101.5 differs from its truncation and is refused.
        if (!(v >= INT32_MIN && v <= INT32_MAX) || v != std::trunc(v)) return std::nullopt;
        return static_cast<int>(v);
    }
    if (c.is_string()) return Platform::Strings::ParseInteger<int32_t>(c.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

Platform::Ref<VornSDKBridge> VornSDKBridge::GetInstance() {
    return FindOrCreateKept(instanceLock, instance, OBJECT_NAME);
}

void VornSDKBridge::PostCallback(Action callback) {
    // An empty std::function would throw when Update calls it, so it is never queued.
    if (!callback) return;
    std::lock_guard<std::mutex> guard(queueLock);
    callbackQueue.push_back(std::move(callback));
}

size_t VornSDKBridge::Pending() {
    std::lock_guard<std::mutex> guard(queueLock);
    return callbackQueue.size();
}

void VornSDKBridge::ClearQueue() {
    std::lock_guard<std::mutex> guard(queueLock);
    callbackQueue.clear();
}

void VornSDKBridge::Awake() {
    RegisterMessage("OnAndroidResult", [this](const std::string& text) { OnAndroidResult(text); });
    RegisterMessage("OnIOSResult", [this](const std::string& text) { OnIOSResult(text); });
}

void VornSDKBridge::Update() {
    for (;;) {
        Action callback;
        {
            // The lock covers only the removal. The action runs after it is released, so it may
            // call PostCallback itself without deadlocking on this non-recursive mutex. Because it
            // is already off the queue, an action that throws is not run again, and the rest wait
            // for the next Update.
            std::lock_guard<std::mutex> guard(queueLock);
            if (callbackQueue.empty()) return;
            callback = std::move(callbackQueue.front());
            callbackQueue.pop_front();
        }
        callback();
    }
}

void VornSDKBridge::OnAndroidResult(const std::string& jsonData) {
    // With the last argument false, malformed text yields a discarded value instead of an
    // exception; that value is not an object, so it ends in the error branch below.
    Platform::Json j = Platform::Json::parse(jsonData, nullptr, false);
    std::optional<int> code;
    if (j.is_object() && j.contains("code") && j.contains("msg")) code = CodeOf(j["code"]);
    if (!code) {
        EngineLog::Error("VornSDKBridge: 无效的原生回调数据，需要 {\"code\",\"msg\"}：" + Log::RedactText(jsonData));
        return;
    }
    const auto& m = j["msg"];
    // A msg that is neither text nor null is forwarded as its JSON text:
    // {"code":101,"msg":{"a":1}} delivers {"a":1}. Null becomes an empty string.
    std::string msg = m.is_string() ? m.get<std::string>() : (m.is_null() ? std::string() : m.dump());
    VornListenerHandler::Instance().OnResult(NativeCode(*code), msg, false);
}

void VornSDKBridge::OnIOSResult(const std::string& jsonData) { OnAndroidResult(jsonData); }

void VornSDKBridge::OnPCResult(int code, const std::string& result) {
    VornListenerHandler::Instance().OnResult(NativeCode(code), result, false);
}

}  // namespace VornSpace
