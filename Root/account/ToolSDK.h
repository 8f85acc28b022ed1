#pragma once
// The device-tools facade: the one entry for what the game and the SDK ask of the device beyond
// login and payment. It holds one tools implementation (ITools), chosen once for the process:
// the Android bridge when the native channel SDK answers its probe, else the stand-alone tools.
// Most outcomes arrive later as result codes through the pipeline; ToolSDKHandler lets exactly
// those through. Analytics calls go to ShuShuSDK. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/account/WebViewManager.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

class IAudio {
public:
    virtual ~IAudio() = default;
    virtual void StartRecord(const std::string& serverHost, const std::string& quality, int duration) = 0;
    virtual void StopRecord() = 0;
    virtual void CancelRecord() = 0;
    virtual void PlayVideo(const std::string& voiceUrl) = 0;
    virtual void StopPlayingVideo() = 0;
};

class IPush {
public:
    virtual ~IPush() = default;
    virtual std::string GetPushToken() = 0;
    virtual void AddNotify(const std::string& content, int delay, const std::string& jobId) = 0;
    virtual void CleanAllNotify() = 0;
    virtual void RemoveNotify(const std::string& jobId) = 0;
    virtual void UDPPush(const std::string& serverHost, const std::string& serverPort, const std::string& userId) = 0;
};

class IScreen {
public:
    virtual ~IScreen() = default;
    virtual void SetCenterUrl(const std::string& centerUrl) = 0;
    virtual void GetNotchScreen() = 0;
    virtual void OpenNotchScreen() = 0;
    virtual void GetDeviceInfo() = 0;
};

class IUtil {
public:
    virtual ~IUtil() = default;
    virtual std::string GetCarrierType() = 0;
    virtual std::string GetNetworkType() = 0;
    virtual std::string GetMemory() = 0;
    virtual std::string GetUSS() = 0;
    virtual void GetBatteryInfo() = 0;
    virtual void DownloadAndInstallApk(const std::string& version, const std::string& url) = 0;
    virtual std::string GetOSVersion() = 0;
    virtual bool CheckPermission(const std::string& permission) = 0;
    // Null lists and texts are absent (the implementation's defaults); "" is a text. `other` is
    // the caller's list: an implementation may grow it.
    virtual void RequestPermissions(std::vector<std::string>* other, const std::vector<std::string>* must,
                                    const std::optional<std::string>& reasonMsg,
                                    const std::optional<std::string>& positiveMsg,
                                    const std::optional<std::string>& negativeMsg,
                                    const std::optional<std::string>& settingsMsg) = 0;
    virtual std::shared_ptr<WebViewManager> ShowWebview(const WebViewManager::Config& config) = 0;
    virtual void LaunchSettings() = 0;
};

class ICrash {
public:
    virtual ~ICrash() = default;
    virtual void Bugly_SetDeviceId(const std::string& deviceId) = 0;
    virtual void Bugly_SetDeviceModel(const std::string& deviceModel) = 0;
    virtual void Bugly_SetUserSceneTag(const std::string& userSceneTag) = 0;
    virtual void Bugly_SetUserData(const std::string& userData) = 0;
    virtual void Bugly_SetUid(const std::string& uid) = 0;
    virtual void Bugly_ReportException(const std::string& exceptionType, const std::string& data) = 0;
    virtual void Bugly_ReportLog(const std::string& tag, const std::string& logLevel, const std::string& data) = 0;
    virtual void Crashlytics_SetUId(const std::string& uid) = 0;
    virtual void Crashlytics_ReportLog(const std::string& data) = 0;
    virtual void Crashlytics_ReportException(const std::string& exceptionType, const std::string& data) = 0;
};

class INativeFunction {
public:
    virtual ~INativeFunction() = default;
    virtual int GetVersionCode() = 0;
};

class IAD {
public:
    virtual ~IAD() = default;
    virtual void PreloadRewardedAD(const std::string& adId) = 0;
    virtual void ShowRewardedAD(const std::string& adId) = 0;
    virtual int GetADStatus(const std::string& adId) = 0;
};

// Every tools implementation provides all seven.
class ITools : public IAudio, public IPush, public IScreen, public IUtil, public ICrash, public INativeFunction, public IAD {};

enum class VoiceQuality : int32_t { Low = 0, Middle = 1, Hight = 2 };

enum class VornADStatus : int32_t { UNLOAD = 0, LOADING = 1, LOADERROR = 2, LOADED = 3, EXPIRED = 4 };

class ToolSDK : public IToolSDK {
public:
#define VORN_DECLARE_TOOL_CODE(name, value) static constexpr int32_t name = value;
    VORN_TOOL_SDK_CODES(VORN_DECLARE_TOOL_CODE)
#undef VORN_DECLARE_TOOL_CODE

    using ToolsFactory = std::function<std::shared_ptr<ITools>()>;
    // The factories of the Android bridge and the stand-alone tools; an empty one gives tools
    // that do nothing and answer "", 0 and false. Takes effect for the next GetInstance.
    static void SetImplementations(ToolsFactory android, ToolsFactory standAlone);
    // Made on the first call, then Init.
    static std::shared_ptr<ToolSDK> GetInstance();
    // The active implementation (tests).
    const std::shared_ptr<ITools>& Tools() const { return toolSDK; }

    // Voice.
    void StartRecord(const std::string& serverHost, VoiceQuality quality, int duration);
    void StopRecord();
    void CancelRecord();
    void PlayVideo(const std::string& voiceUrl);
    void StopPlayingVideo();
    // Push; the token arrives only as result 600.
    void GetPushToken();
    void AddNotify(const std::string& content, int delay, const std::string& jobId);
    void RemoveNotify(const std::string& jobId);
    void CleanAllNotify();
    void UDPPush(const std::string& serverHost, const std::string& serverPort, const std::string& userId);
    // Screen.
    void SetCenterUrl(const std::string& centerUrl);
    void GetNotchScreen();
    void OpenNotchScreen();
    void GetDeviceInfo();
    // Device.
    std::string GetOSVersion();
    std::string GetCarrierType() override;
    std::string GetNetworkType() override;
    std::string GetMemory();
    std::string GetUSS();
    void GetBatteryInfo();
    int GetVersionCode() override;
    // Permissions.
    bool CheckPermission(const std::string& permission);
    void RequestPermissions(std::vector<std::string>* other, const std::vector<std::string>* must,
                            const std::optional<std::string>& reasonMsg, const std::optional<std::string>& positiveMsg,
                            const std::optional<std::string>& negativeMsg,
                            const std::optional<std::string>& settingsMsg);
    void LaunchSettings();
    // Web view: the manager whose Create shows the page.
    std::shared_ptr<WebViewManager> ShowWebview(const WebViewManager::Config& mConfig);
    // Crash reporters.
    void Bugly_SetDeviceId(const std::string& deviceId);
    void Bugly_SetDeviceModel(const std::string& deviceModel);
    void Bugly_SetUserSceneTag(const std::string& userSceneTag);
    void Bugly_SetUserData(const std::string& userData);
    void Bugly_SetUid(const std::string& uid);
    void Bugly_ReportException(const std::string& exceptionType, const std::string& data);
    void Bugly_ReportLog(const std::string& tag, const std::string& logLevel, const std::string& data);
    void Crashlytics_SetUId(const std::string& uid);
    void Crashlytics_ReportLog(const std::string& data);
    void Crashlytics_ReportException(const std::string& exceptionType, const std::string& data);
    // Ads.
    void PreloadRewardedAD(const std::string& adId);
    void ShowRewardedAD(const std::string& adId);
    int GetADStatus(const std::string& adId);
    // App package.
    void DownloadAndInstallApk(const std::string& version, const std::string& url) override;

    // Analytics, to ShuShuSDK.
    void SetShushuConfig(const std::string& appId, const std::string& serverUrl, bool enableLog, int events) override;
    void GameStepInfo(const std::string& step, const Platform::Json& properties) override;
    void SdkTrack(const std::string& step);
    void ShushuData_track(const std::string& eventName, const Platform::Json& properties) override;
    void ShushuData_user(const Platform::Json& properties);
    void ShushuData_SuperProperties(const Platform::Json& properties);
    void ShushuDataSetID(const std::string& id);
    std::string ShushuDataGetDistinctId();
    void ShushuDataFlush();

    // Drops the singleton and the factories (test isolation).
    static void ResetForTests();

private:
    ToolSDK() = default;
    void Init();
    static inline std::shared_ptr<ToolSDK> instance;
    std::shared_ptr<ITools> toolSDK;
};

// The tools' service handler: one interceptor for every code, delivering exactly the tool
// result codes and 5001 (the network-type change), unchanged.
class ToolSDKHandler : public IToolSDKHandler {
public:
    ToolSDKHandler();
    static bool Delivers(int code);
};

}  // namespace VornSpace
