#pragma once
// The channel bridge to the native channel SDK on Android: every operation is a method of the
// app's current activity, reached through the engine's Java bridge. Answers come back later as
// "OnAndroidResult" messages to "(vornsdk_callback)" (VornSDKBridge).
//
// Every Java call is guarded: a failure (no Android, no activity, a missing method, a thrown Java
// error) is written to the platform error log and answers false or null; it never reaches the
// SDK layer. Off Android the bridge has no classes, so every call fails that way. Main thread.
#include <optional>
#include <string>

#include "Platform/Native/JavaBridge.h"
#include "Root/sdk/Services/IChannel.h"

namespace VornSpace {

class VornSDKAndroid : public IChannel {
public:
    static constexpr const char* NATIVE_SDK_CLASS = "com.vorn.mixsdk.VornMixSDK";

    // Reads the activity from the engine player's static field; a failure is a platform warning
    // and leaves `jo` null.
    VornSDKAndroid();
    // The app's current activity as the constructor reads it (the tools bridge reads it too).
    static Platform::JavaObject CurrentActivity();

    // The presence probe: the native SDK's instance answers its version (SDK log "VornMixSDK
    // Version: " + version). Any failure: an SDK warning with its message, false.
    bool CheckChannelNative() override;
    std::optional<std::string> GetInitUrl() override;
    std::optional<std::string> GetVornCenterDomain() override;
    std::optional<std::string> GetVornRoleDomain() override;
    // Nothing is called: the native side starts itself and answers 101 or 102.
    void InitSDK() override;
    void Login() override;
    void SetLoginExtension(const std::string& data) override;
    // The answer of "getSDKExtension" when it is a JSON object, else null.
    Platform::Json GetSDKExtension() override;
    // The pay JSON of VornUtils::encodePayParams (which throws ArgumentNullException for a record
    // without a role, before anything is called).
    void Pay(const VornPayInfo& payInfo, const Platform::Json& productDic) override;
    void ReportRoleInfoToChannel(const VornRoleInfo& roleInfo) override;
    // True when the channel supports the flow and its method was called without failure.
    bool Logout() override;
    bool SwitchLogin() override;
    bool Exit() override;
    std::optional<std::string> GetChannelId() override;
    std::optional<std::string> GetSubChannelId() override;
    std::optional<std::string> ExtendFunc(const std::string& funcName, const Platform::Json& dictionary) override;
    // The code as a boxed java.lang.Integer; the answer is ignored.
    void NotifyNative(int code, const std::optional<std::string>& data) override;
    void DealProductList(const std::string& data) override;
    std::optional<std::string> GetVornSDKParam(const std::string& key) override;

    // The app's current activity; null when it could not be obtained.
    Platform::JavaObject jo;

private:
    // The three guarded call forms: without result (true when the call passed), bool, text.
    template <typename... A>
    bool Call(const std::string& method, A&&... args);
    template <typename... A>
    bool CallBool(const std::string& method, A&&... args);
    template <typename... A>
    std::optional<std::string> CallString(const std::string& method, A&&... args);
    // "isSupport..." answered true, then the flow's own method.
    bool SupportedFlow(const std::string& query, const std::string& method);
};

}  // namespace VornSpace
