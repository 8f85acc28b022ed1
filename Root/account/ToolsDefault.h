#pragma once
// The stand-alone device tools, used when the native channel SDK does not answer its probe: fixed
// device facts, permissions always granted, the notch through the Java class of the default
// notch library, web pages in the system browser, and a simulated voice message: recording sends
// the packed test sound to the upload address after the recording's length, and playback plays a
// voice clip through VornAudioPlayer with a completion 5 s after it starts. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Native/JavaBridge.h"
#include "Root/account/ToolSDK.h"
#include "Root/sdk/Kit/VornTimmer.h"

namespace VornSpace {

class ToolsDefault : public ITools, public std::enable_shared_from_this<ToolsDefault> {
public:
    static constexpr const char* NOTCH_CLASS = "com.vorn.defaultnotch.Notch";
    static constexpr const char* NOTCH_CENTER_PATH = "/phone/phone_model/get_by_code";
    static constexpr int PLAY_COMPLETE_SECONDS = 5;

    // The app's current activity, looked up by the notch set-up.
    Platform::JavaObject jo;
    // The notch library's instance; null until a set-up got it.
    Platform::JavaObject notchObject;
    bool _IsCancelAutoUpload = false;
    std::string _ServerHost;
    int _interval = 0;
    bool _StopPlayAudio = false;
    // The page address of the last web-view configuration.
    std::string url;

    // The test sound under the content folder ("VornSDK/Resources/VornSDK/test_Audio.wav"),
    // computed on first use and kept.
    static const std::string& audioFile();
    static void ForgetAudioFile();  // tests

    void StartRecord(const std::string& serverHost, const std::string& quality, int duration) override;
    void StopRecord() override;
    void CancelRecord() override;
    void PlayVideo(const std::string& voiceUrl) override;
    void StopPlayingVideo() override;

    std::string GetPushToken() override { return ""; }
    void AddNotify(const std::string&, int, const std::string&) override {}
    void CleanAllNotify() override {}
    void RemoveNotify(const std::string&) override {}
    void UDPPush(const std::string&, const std::string&, const std::string&) override {}

    // Each runs the set-up first while notchObject is null; a failure of either reaches the caller
    // (JavaException).
    void SetCenterUrl(const std::string& centerUrl) override;
    void GetNotchScreen() override;
    void OpenNotchScreen() override;
    void GetDeviceInfo() override;

    std::string GetCarrierType() override { return "宽带"; }
    std::string GetNetworkType() override { return "LAN"; }
    std::string GetMemory() override;
    std::string GetUSS() override { return "0"; }
    void GetBatteryInfo() override;
    void DownloadAndInstallApk(const std::string&, const std::string&) override {}
    std::string GetOSVersion() override;
    bool CheckPermission(const std::string&) override { return true; }
    // Appends `must` to the caller's `other` (null: nothing to grow) and reports them all granted.
    void RequestPermissions(std::vector<std::string>* other, const std::vector<std::string>* must,
                            const std::optional<std::string>& reasonMsg, const std::optional<std::string>& positiveMsg,
                            const std::optional<std::string>& negativeMsg,
                            const std::optional<std::string>& settingsMsg) override;
    // The show hook opens only an absolute http(s) address with a host; anything else is an SDK
    // error line naming the scheme.
    std::shared_ptr<WebViewManager> ShowWebview(const WebViewManager::Config& config) override;
    void LaunchSettings() override {}

    void Bugly_SetDeviceId(const std::string&) override {}
    void Bugly_SetDeviceModel(const std::string&) override {}
    void Bugly_SetUserSceneTag(const std::string&) override {}
    void Bugly_SetUserData(const std::string&) override {}
    void Bugly_SetUid(const std::string&) override {}
    void Bugly_ReportException(const std::string&, const std::string&) override {}
    void Bugly_ReportLog(const std::string&, const std::string&, const std::string&) override {}
    void Crashlytics_SetUId(const std::string&) override {}
    void Crashlytics_ReportLog(const std::string&) override {}
    void Crashlytics_ReportException(const std::string&, const std::string&) override {}

    int GetVersionCode() override { return 0; }

    void PreloadRewardedAD(const std::string&) override {}
    void ShowRewardedAD(const std::string&) override {}
    int GetADStatus(const std::string&) override { return static_cast<int>(VornADStatus::UNLOAD); }

    // The stored voice file's address in an upload answer: after the first "~" (from the start
    // without one) up to, not including, the answer's last character (a whole UTF-8 sequence).
    static std::string AddressOfAnswer(const std::string& answer);
    // The "url" text of a web-view configuration JSON object; "" for anything else.
    static std::string UrlOfConfig(const std::string& configJson);

private:
    void SetUpNotch();
    void Upload();
    void OnPlay();
    // Takes the pending timer entry out of the SDK timer.
    static void Drop(VornTimmer::Entity& entry);

    VornTimmer::Entity pendingUpload;
    VornTimmer::Entity pendingComplete;
};

}  // namespace VornSpace
