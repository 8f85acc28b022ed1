#pragma once
// The device tools on Android: every operation is a call of the Java side through the engine's
// Java bridge, either a method of the app's current activity or a plug-in class of the native
// channel SDK reached through the activity's two dispatchers ("callPluginFunc", no answer, and
// "callPluginFuncWithReturn", a String), with the arguments as one String array. Answers come
// back at once or later as result codes the native side sends to the SDK's callback object.
// A failed call is one error line on the platform log naming the class, the method and the
// failure (never the arguments: they carry uids, device ids and crash data) and gives "", false
// or 0. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Native/JavaBridge.h"
#include "Root/account/ToolSDK.h"

namespace VornSpace {

class ToolsAndroid : public ITools {
public:
    static constexpr const char* NOTCH_CLASS = "com.vorn.mixsdk.plugin.VornOVNotch";
    static constexpr const char* AUDIO_CLASS = "com.vorn.mixsdk.plugin.VornOVAudio";
    static constexpr const char* PUSH_CLASS = "com.vorn.mixsdk.plugin.VornOVPush";
    static constexpr const char* TOOLS_CLASS = "com.vorn.mixsdk.utils.VornTools";
    static constexpr const char* BUGLY_CLASS = "com.vorn.mixsdk.bugly.BuglyManager";
    static constexpr const char* CRASHLYTICS_CLASS = "com.vorn.mixsdk.crashlytics.CrashlyticsManager";
    static constexpr const char* AD_CLASS = "com.vorn.mixsdk.plugin.VornAD";

    static constexpr const char* DEFAULT_REASON_MSG = "我们需要这些权限才能正常执行";
    static constexpr const char* DEFAULT_POSITIVE_MSG = "我已明白";
    static constexpr const char* DEFAULT_NEGATIVE_MSG = "取消";
    static constexpr const char* DEFAULT_SETTINGS_MSG = "您需要去应用程序设置当中手动开启权限";

    // Looks up the current activity once; without it (a warning) every call fails as above.
    ToolsAndroid();

    // The app's current activity; null when it could not be reached.
    Platform::JavaObject jo;

    void StartRecord(const std::string& serverHost, const std::string& quality, int duration) override;
    void StopRecord() override;
    void CancelRecord() override;
    void PlayVideo(const std::string& voiceUrl) override;
    void StopPlayingVideo() override;

    // The token arrives only as result 600: "" without a Java call.
    std::string GetPushToken() override;
    void AddNotify(const std::string& content, int delay, const std::string& jobId) override;
    void CleanAllNotify() override;
    void RemoveNotify(const std::string& jobId) override;
    void UDPPush(const std::string& serverHost, const std::string& serverPort, const std::string& userId) override;

    void SetCenterUrl(const std::string& centerUrl) override;
    void GetNotchScreen() override;
    void OpenNotchScreen() override;
    void GetDeviceInfo() override;

    std::string GetCarrierType() override;
    std::string GetNetworkType() override;
    std::string GetMemory() override;
    std::string GetUSS() override;
    void GetBatteryInfo() override;
    // Only an absolute http(s) address with a host reaches the installer; anything else is an
    // SDK error line naming the scheme, and nothing is called.
    void DownloadAndInstallApk(const std::string& version, const std::string& url) override;
    std::string GetOSVersion() override;
    bool CheckPermission(const std::string& permission) override;
    // One JSON text: "mustPermissions" (none: []), "otherPermissions" (none: null), then the four
    // texts, a null one replaced by its default and "" kept.
    void RequestPermissions(std::vector<std::string>* other, const std::vector<std::string>* must,
                            const std::optional<std::string>& reasonMsg, const std::optional<std::string>& positiveMsg,
                            const std::optional<std::string>& negativeMsg,
                            const std::optional<std::string>& settingsMsg) override;
    // "setWebViewConfig" is sent before this returns; the manager's Create sends "createWebView".
    std::shared_ptr<WebViewManager> ShowWebview(const WebViewManager::Config& config) override;
    void LaunchSettings() override;
    static std::string PermissionsJson(const std::vector<std::string>* other, const std::vector<std::string>* must,
                                       const std::optional<std::string>& reasonMsg,
                                       const std::optional<std::string>& positiveMsg,
                                       const std::optional<std::string>& negativeMsg,
                                       const std::optional<std::string>& settingsMsg);

    void Bugly_SetDeviceId(const std::string& deviceId) override;
    void Bugly_SetDeviceModel(const std::string& deviceModel) override;
    void Bugly_SetUserSceneTag(const std::string& userSceneTag) override;
    void Bugly_SetUserData(const std::string& userData) override;
    // Sends the device id and the device model first.
    void Bugly_SetUid(const std::string& uid) override;
    void Bugly_ReportException(const std::string& exceptionType, const std::string& data) override;
    void Bugly_ReportLog(const std::string& tag, const std::string& logLevel, const std::string& data) override;
    void Crashlytics_SetUId(const std::string& uid) override;
    void Crashlytics_ReportLog(const std::string& data) override;
    void Crashlytics_ReportException(const std::string& exceptionType, const std::string& data) override;

    // The package manager and the package name are guarded; a failure of "getPackageInfo" or of
    // reading "versionCode" reaches the caller (JavaException).
    int GetVersionCode() override;

    void PreloadRewardedAD(const std::string& adId) override;
    void ShowRewardedAD(const std::string& adId) override;
    // The answer as a decimal integer; a missing or non-numeric one throws FormatException.
    int GetADStatus(const std::string& adId) override;

private:
    void CallPlugin(const char* className, const char* method, std::vector<std::string> args = {});
    std::string CallPluginWithReturn(const char* className, const char* method, std::vector<std::string> args = {});
};

}  // namespace VornSpace
