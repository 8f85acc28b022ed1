/*
 * Answers the game's device requests by handing them to one ITools object, which GetInstance has
 * Init choose on first use and which then stays for that instance's life. Make puts InertTools in
 * place of a missing implementation, so the forwarding methods call through toolSDK without a null
 * check. Analytics calls skip that object and go to ShuShuSDK, whichever tools are active.
 * SetImplementations has to run before the first GetInstance for its factories to count. Results
 * that come back later as codes are filtered by the interceptor that ToolSDKHandler registers.
 */
#include "Root/account/ToolSDK.h"

#include "Root/account/ShuShuSDK.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

// What both implementations are until their own arrive: nothing done, "", 0 and false.
class InertTools : public ITools {
public:
    void StartRecord(const std::string&, const std::string&, int) override {}
    void StopRecord() override {}
    void CancelRecord() override {}
    void PlayVideo(const std::string&) override {}
    void StopPlayingVideo() override {}
    std::string GetPushToken() override { return ""; }
    void AddNotify(const std::string&, int, const std::string&) override {}
    void CleanAllNotify() override {}
    void RemoveNotify(const std::string&) override {}
    void UDPPush(const std::string&, const std::string&, const std::string&) override {}
    void SetCenterUrl(const std::string&) override {}
    void GetNotchScreen() override {}
    void OpenNotchScreen() override {}
    void GetDeviceInfo() override {}
    std::string GetCarrierType() override { return ""; }
    std::string GetNetworkType() override { return ""; }
    std::string GetMemory() override { return ""; }
    std::string GetUSS() override { return ""; }
    void GetBatteryInfo() override {}
    void DownloadAndInstallApk(const std::string&, const std::string&) override {}
    std::string GetOSVersion() override { return ""; }
    bool CheckPermission(const std::string&) override { return false; }
    // Leaves the caller's list as it was, and no permission request is made.
    void RequestPermissions(std::vector<std::string>*, const std::vector<std::string>*, const std::optional<std::string>&,
                            const std::optional<std::string>&, const std::optional<std::string>&,
                            const std::optional<std::string>&) override {}
    // Gives a manager object rather than null, but with both hooks null and the config dropped, so
    // nothing connects it to a page.
    std::shared_ptr<WebViewManager> ShowWebview(const WebViewManager::Config&) override {
        return std::make_shared<WebViewManager>(nullptr, nullptr);
    }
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
    // 0 is also VornADStatus::UNLOAD, so a caller that maps the number to the enum sees an ad that
    // was not loaded.
    int GetADStatus(const std::string&) override { return 0; }
};

// Both are empty until SetImplementations fills them, and only Init calls them.
ToolSDK::ToolsFactory androidFactory, standAloneFactory;

// Never returns null, which is the rule every forwarding method below relies on.
std::shared_ptr<ITools> Make(const ToolSDK::ToolsFactory& factory) {
    // Calling an empty std::function throws bad_function_call, so it is tested first.
    auto tools = factory ? factory() : nullptr;
    // A factory may itself return null; that case ends in InertTools just like an absent factory.
    return tools ? tools : std::make_shared<InertTools>();
}

}  // namespace

// Only stores the factories. An instance that already exists keeps the tools it chose, because
// Init is not run again for it.
void ToolSDK::SetImplementations(ToolsFactory android, ToolsFactory standAlone) {
    androidFactory = std::move(android);
    standAloneFactory = std::move(standAlone);
}

std::shared_ptr<ToolSDK> ToolSDK::GetInstance() {
    if (!instance) {
        // The constructor is private, so make_shared cannot reach it. The instance is stored
        // before Init runs: a factory that calls GetInstance gets this same object back instead of
        // starting a second Init, but while the first factory runs its toolSDK is still null.
        instance.reset(new ToolSDK());
        instance->Init();
    }
    return instance;
}

void ToolSDK::Init() {
    // The Android bridge first (it finds the activity), then the probe decides for the process.
    toolSDK = Make(androidFactory);
    // When the probe says no, the assignment releases the tools made above and takes the
    // stand-alone ones. When it says yes, the stand-alone factory is never called.
    if (!VornUtils::HasNative()) toolSDK = Make(standAloneFactory);
}

// Clears the factories too, so a GetInstance right after this yields InertTools until
// SetImplementations is called again. A shared_ptr to the old instance held elsewhere keeps that
// object and its tools alive.
void ToolSDK::ResetForTests() {
    instance.reset();
    androidFactory = nullptr;
    standAloneFactory = nullptr;
}

void ToolSDK::StartRecord(const std::string& serverHost, VoiceQuality quality, int duration) {
    // The text is the enum value plus one: Low (0) becomes "1", Middle (1) "2" and Hight (2) "3".
    // A number cast from outside the enum, such as 7, also ends up as "3".
    const char* text = quality == VoiceQuality::Low ? "1" : quality == VoiceQuality::Middle ? "2" : "3";
    toolSDK->StartRecord(serverHost, text, duration);
}
void ToolSDK::StopRecord() { toolSDK->StopRecord(); }
void ToolSDK::CancelRecord() { toolSDK->CancelRecord(); }
void ToolSDK::PlayVideo(const std::string& voiceUrl) { toolSDK->PlayVideo(voiceUrl); }
void ToolSDK::StopPlayingVideo() { toolSDK->StopPlayingVideo(); }

// The string the implementation returns is dropped here.
void ToolSDK::GetPushToken() { toolSDK->GetPushToken(); }
void ToolSDK::AddNotify(const std::string& content, int delay, const std::string& jobId) {
    toolSDK->AddNotify(content, delay, jobId);
}
void ToolSDK::RemoveNotify(const std::string& jobId) { toolSDK->RemoveNotify(jobId); }
void ToolSDK::CleanAllNotify() { toolSDK->CleanAllNotify(); }
void ToolSDK::UDPPush(const std::string& serverHost, const std::string& serverPort, const std::string& userId) {
    toolSDK->UDPPush(serverHost, serverPort, userId);
}

void ToolSDK::SetCenterUrl(const std::string& centerUrl) { toolSDK->SetCenterUrl(centerUrl); }
void ToolSDK::GetNotchScreen() { toolSDK->GetNotchScreen(); }
void ToolSDK::OpenNotchScreen() { toolSDK->OpenNotchScreen(); }
void ToolSDK::GetDeviceInfo() { toolSDK->GetDeviceInfo(); }

std::string ToolSDK::GetOSVersion() { return toolSDK->GetOSVersion(); }
std::string ToolSDK::GetCarrierType() { return toolSDK->GetCarrierType(); }
std::string ToolSDK::GetNetworkType() { return toolSDK->GetNetworkType(); }
std::string ToolSDK::GetMemory() { return toolSDK->GetMemory(); }
std::string ToolSDK::GetUSS() { return toolSDK->GetUSS(); }
void ToolSDK::GetBatteryInfo() { toolSDK->GetBatteryInfo(); }
// The Android implementation lets a failed package lookup throw, and nothing here catches it.
int ToolSDK::GetVersionCode() { return toolSDK->GetVersionCode(); }

// False can also mean that the Android call failed, not just that the permission is missing.
bool ToolSDK::CheckPermission(const std::string& permission) { return toolSDK->CheckPermission(permission); }
void ToolSDK::RequestPermissions(std::vector<std::string>* other, const std::vector<std::string>* must,
                                 const std::optional<std::string>& reasonMsg,
                                 const std::optional<std::string>& positiveMsg,
                                 const std::optional<std::string>& negativeMsg,
                                 const std::optional<std::string>& settingsMsg) {
    toolSDK->RequestPermissions(other, must, reasonMsg, positiveMsg, negativeMsg, settingsMsg);
}
void ToolSDK::LaunchSettings() { toolSDK->LaunchSettings(); }
std::shared_ptr<WebViewManager> ToolSDK::ShowWebview(const WebViewManager::Config& mConfig) {
    return toolSDK->ShowWebview(mConfig);
}

void ToolSDK::Bugly_SetDeviceId(const std::string& deviceId) { toolSDK->Bugly_SetDeviceId(deviceId); }
void ToolSDK::Bugly_SetDeviceModel(const std::string& deviceModel) { toolSDK->Bugly_SetDeviceModel(deviceModel); }
void ToolSDK::Bugly_SetUserSceneTag(const std::string& userSceneTag) { toolSDK->Bugly_SetUserSceneTag(userSceneTag); }
void ToolSDK::Bugly_SetUserData(const std::string& userData) { toolSDK->Bugly_SetUserData(userData); }
// On Android this also sends the device id and model again, replacing values set earlier through
// the two setters above.
void ToolSDK::Bugly_SetUid(const std::string& uid) { toolSDK->Bugly_SetUid(uid); }
void ToolSDK::Bugly_ReportException(const std::string& exceptionType, const std::string& data) {
    toolSDK->Bugly_ReportException(exceptionType, data);
}
void ToolSDK::Bugly_ReportLog(const std::string& tag, const std::string& logLevel, const std::string& data) {
    toolSDK->Bugly_ReportLog(tag, logLevel, data);
}
void ToolSDK::Crashlytics_SetUId(const std::string& uid) { toolSDK->Crashlytics_SetUId(uid); }
void ToolSDK::Crashlytics_ReportLog(const std::string& data) { toolSDK->Crashlytics_ReportLog(data); }
void ToolSDK::Crashlytics_ReportException(const std::string& exceptionType, const std::string& data) {
    toolSDK->Crashlytics_ReportException(exceptionType, data);
}

void ToolSDK::PreloadRewardedAD(const std::string& adId) { toolSDK->PreloadRewardedAD(adId); }
void ToolSDK::ShowRewardedAD(const std::string& adId) { toolSDK->ShowRewardedAD(adId); }
// Callers must expect a FormatException from the Android tools when the status text is not a
// number.
int ToolSDK::GetADStatus(const std::string& adId) { return toolSDK->GetADStatus(adId); }

// The URL is checked in the Android implementation, and a refusal shows only in the log, since
// nothing is returned.
void ToolSDK::DownloadAndInstallApk(const std::string& version, const std::string& url) {
    toolSDK->DownloadAndInstallApk(version, url);
}

void ToolSDK::SetShushuConfig(const std::string& appId, const std::string& serverUrl, bool enableLog, int events) {
    ShuShuSDK::GetInstance()->SetShushuConfig(appId, serverUrl, enableLog, events);
}
void ToolSDK::GameStepInfo(const std::string& step, const Platform::Json& properties) {
    ShuShuSDK::GetInstance()->StepTrack(step, properties);
}
// The step becomes a property of one fixed event: SdkTrack("init") tracks "sdk_step" with {"step":
// "init"}.
void ToolSDK::SdkTrack(const std::string& step) { ShuShuSDK::GetInstance()->Track("sdk_step", {{"step", step}}); }
void ToolSDK::ShushuData_track(const std::string& eventName, const Platform::Json& properties) {
    ShuShuSDK::GetInstance()->Track(eventName, properties);
}
void ToolSDK::ShushuData_user(const Platform::Json& properties) { ShuShuSDK::GetInstance()->UserSet(properties); }
void ToolSDK::ShushuData_SuperProperties(const Platform::Json& properties) {
    ShuShuSDK::GetInstance()->ShushuData_SuperProperties(properties);
}
void ToolSDK::ShushuDataSetID(const std::string& id) { ShuShuSDK::GetInstance()->SetAccountID(id); }
// Reads the account ID, the counterpart of SetAccountID in the line above.
std::string ToolSDK::ShushuDataGetDistinctId() { return ShuShuSDK::GetInstance()->GetAccountID(); }
void ToolSDK::ShushuDataFlush() { ShuShuSDK::GetInstance()->Flush(); }

bool ToolSDKHandler::Delivers(int code) {
    switch (code) {
// Turns each entry of the shared code list into a case label that falls through to the return true
// below. ToolSDK builds its constants from the same list, so a code added there is delivered
// without a change here. A value listed twice, or equal to Net_Type_Change, fails to compile as a
// duplicate case.
#define VORN_TOOL_CASE(name, value) case value:
        VORN_TOOL_SDK_CODES(VORN_TOOL_CASE)
#undef VORN_TOOL_CASE
        case VornSDKCode::Net_Type_Change: return true;
        default: return false;
    }
}

ToolSDKHandler::ToolSDKHandler() {
    VornListenerHandler::Instance().SetInterceptor(
        {this, "Intercept", [](int code, const std::string& data) {
             // Code and data go back as they came; only the deliver flag varies. The lambda
             // captures nothing and calls a static method, so running it does not touch the
             // handler object.
             return VornListenerHandler::InterceptResult{Delivers(code), code, data};
         }},
        {});
}

}  // namespace VornSpace
