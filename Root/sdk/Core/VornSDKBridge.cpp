#include "Root/sdk/Core/VornSDKBridge.h"

#include <charconv>
#include <cstdint>
#include <deque>
#include <mutex>

#include "Platform/Reflect/Json.h"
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

int NativeCode(int code) { return code == VornSDKCode::Login_Fail ? VornSDKInnerCode::Login_Three_SDK_Fail : code; }

bool ParseDecimal(const std::string& text, int& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && b != e;
}

}  // namespace

Platform::Ref<VornSDKBridge> VornSDKBridge::GetInstance() {
    return FindOrCreateKept(instanceLock, instance, OBJECT_NAME);
}

void VornSDKBridge::PostCallback(Action callback) {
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
            std::lock_guard<std::mutex> guard(queueLock);
            if (callbackQueue.empty()) return;
            callback = std::move(callbackQueue.front());
            callbackQueue.pop_front();
        }
        callback();
    }
}

void VornSDKBridge::OnAndroidResult(const std::string& jsonData) {
    Platform::Json j = Platform::Json::parse(jsonData, nullptr, false);
    int code = 0;
    bool ok = j.is_object() && j.contains("code") && j.contains("msg");
    if (ok) {
        const auto& c = j["code"];
        if (c.is_number_integer() || c.is_number_unsigned()) {
            auto v = c.get<int64_t>();
            ok = v >= INT32_MIN && v <= INT32_MAX;
            code = static_cast<int>(v);
        } else if (c.is_number_float()) {
            // A number written as 101.0 still reads as the integer its text form shows.
            double v = c.get<double>();
            ok = v == static_cast<double>(static_cast<int64_t>(v)) && v >= INT32_MIN && v <= INT32_MAX;
            code = ok ? static_cast<int>(v) : 0;
        } else if (c.is_string()) {
            ok = ParseDecimal(c.get<std::string>(), code);
        } else {
            ok = false;
        }
    }
    if (!ok) {
        EngineLog::Error("VornSDKBridge: 无效的原生回调数据，需要 {\"code\",\"msg\"}：" + Log::RedactText(jsonData));
        return;
    }
    const auto& m = j["msg"];
    std::string msg = m.is_string() ? m.get<std::string>() : (m.is_null() ? std::string() : m.dump());
    VornListenerHandler::Instance().OnResult(NativeCode(code), msg, false);
}

void VornSDKBridge::OnIOSResult(const std::string& jsonData) { OnAndroidResult(jsonData); }

void VornSDKBridge::OnPCResult(int code, const std::string& result) {
    VornListenerHandler::Instance().OnResult(NativeCode(code), result, false);
}

}  // namespace VornSpace
