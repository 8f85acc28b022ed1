/*
 * Forwards SDK calls to the current Android activity and turns exceptions into a log line plus a
 * fallback value. The public methods rest on three wrappers, for calls with no result, a bool or a
 * text, so a Java exception during such a call does not reach the game. Loading the code also
 * registers a probe with VornUtils that tells whether the native SDK is present.
 */
#include "Root/sdk/Channel/VornSDKAndroid.h"

#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

using Platform::JavaArg;
using Platform::JavaClass;
using Platform::JavaObject;
using Platform::JavaText;

namespace {

void LogFailure(const std::string& method, const std::exception& e) {
    EngineLog::Error("VornSDKAndroid " + method + ": " + e.what());
}

// HasNative builds a fresh bridge and probes, as often as it is asked.
[[maybe_unused]] const bool probeInstalled = [] {
    VornUtils::SetNativeProbe([] { return VornSDKAndroid().CheckChannelNative(); });
    return true;
}();

}  // namespace

// The activity is looked up once, here, and all later calls on this bridge use that object.
VornSDKAndroid::VornSDKAndroid() : jo(CurrentActivity()) {}

JavaObject VornSDKAndroid::CurrentActivity() {
    try {
        return JavaClass(Platform::Java::kPlayerClass).GetStatic<JavaObject>(Platform::Java::kCurrentActivityField);
    } catch (const std::exception& e) {
        EngineLog::Warning(e.what());
        return {};
    }
}

// True means only that the Java method returned without throwing.
template <typename... A>
bool VornSDKAndroid::Call(const std::string& method, A&&... args) {
    try {
        jo.Call(method, std::forward<A>(args)...);
        return true;
    } catch (const std::exception& e) {
        LogFailure(method, e);
        return false;
    }
}

// False can be Java's own answer or a failed call; only the failure leaves an error line.
template <typename... A>
bool VornSDKAndroid::CallBool(const std::string& method, A&&... args) {
    try {
        return jo.Call<bool>(method, std::forward<A>(args)...);
    } catch (const std::exception& e) {
        LogFailure(method, e);
        return false;
    }
}

template <typename... A>
std::optional<std::string> VornSDKAndroid::CallString(const std::string& method, A&&... args) {
    try {
        return jo.Call<JavaText>(method, std::forward<A>(args)...);
    } catch (const std::exception& e) {
        LogFailure(method, e);
        return std::nullopt;
    }
}

// Asks the channel first and starts the flow only on a yes. For Exit, a no from isSupportExit
// means "exit" is never called, and false tells the caller to use its own way out.
bool VornSDKAndroid::SupportedFlow(const std::string& query, const std::string& method) {
    if (!CallBool(query)) return false;
    // A flow whose call failed will never answer by itself: the caller's fallback must apply.
    return Call(method);
}

bool VornSDKAndroid::CheckChannelNative() {
    try {
        // Goes through the SDK class and not the activity, so the result does not depend on jo.
        // Both calls must succeed; a missing version text is logged as empty and still counts as
        // present.
        JavaObject sdk = JavaClass(NATIVE_SDK_CLASS).CallStatic<JavaObject>("getInstance");
        JavaText version = sdk.Call<JavaText>("getVornSDKVersion");
        Log::i("VornMixSDK Version: " + version.value_or(""));
        return true;
    } catch (const std::exception& e) {
        Log::w(std::string(e.what()));
        return false;
    }
}

std::optional<std::string> VornSDKAndroid::GetInitUrl() { return CallString("getInitUrl"); }
std::optional<std::string> VornSDKAndroid::GetVornCenterDomain() { return CallString("getVornCenterDomain"); }
std::optional<std::string> VornSDKAndroid::GetVornRoleDomain() { return CallString("getVornRoleDomain"); }

void VornSDKAndroid::InitSDK() {}

void VornSDKAndroid::Login() { Call("login"); }

void VornSDKAndroid::SetLoginExtension(const std::string& data) { Call("setLoginExtension", data); }

Platform::Json VornSDKAndroid::GetSDKExtension() {
    std::optional<std::string> text = CallString("getSDKExtension");
    if (!text) return nullptr;
    // Parsing runs without exceptions: broken text gives a discarded value, which is no object and
    // so becomes null. Valid JSON of another kind, such as [1], becomes null too.
    Platform::Json parsed = Platform::Json::parse(*text, nullptr, false);
    return parsed.is_object() ? parsed : Platform::Json(nullptr);
}

void VornSDKAndroid::Pay(const VornPayInfo& payInfo, const Platform::Json& productDic) {
    Call("pay", VornUtils::encodePayParams(payInfo, productDic));
}

void VornSDKAndroid::ReportRoleInfoToChannel(const VornRoleInfo& roleInfo) {
    Call("submitExtraData", VornUtils::encodeGameData(roleInfo));
}

bool VornSDKAndroid::Logout() { return SupportedFlow("isSupportLogout", "logout"); }
bool VornSDKAndroid::SwitchLogin() { return SupportedFlow("isSupportSwitchLogin", "switchLogin"); }
bool VornSDKAndroid::Exit() { return SupportedFlow("isSupportExit", "exit"); }

std::optional<std::string> VornSDKAndroid::GetChannelId() { return CallString("getChannelId"); }
std::optional<std::string> VornSDKAndroid::GetSubChannelId() { return CallString("getSubChannelId"); }

std::optional<std::string> VornSDKAndroid::ExtendFunc(const std::string& funcName, const Platform::Json& dictionary) {
    // Invalid UTF-8 is replaced because dump would otherwise throw, and the argument is built
    // before CallString enters its try block.
    return CallString("extendFunc", funcName,
                      dictionary.dump(-1, ' ', false, Platform::Json::error_handler_t::replace));
}

void VornSDKAndroid::NotifyNative(int code, const std::optional<std::string>& data) {
    // The code goes over as an Integer object, which Java signatures distinguish from a plain int.
    // The text answer is dropped.
    CallString("notifyNative", JavaArg::BoxedInt(code), data);
}

void VornSDKAndroid::DealProductList(const std::string& data) { Call("dealProductList", data); }

std::optional<std::string> VornSDKAndroid::GetVornSDKParam(const std::string& key) {
    return CallString("getVornSDKParam", key);
}

}  // namespace VornSpace
