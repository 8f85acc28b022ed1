#pragma once
// The tools facade and the analytics wrapper over the platform's recording analytics client, on
// a test clock: the account library's factory with a recording channel, a recording ITools as
// both implementations, the SDK log captured.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/App/Application.h"
#include "Platform/Native/Analytics.h"
#include "Platform/Time/WallClock.h"
#include "Root/account/ShuShuSDK.h"
#include "Root/account/ToolSDK.h"
#include "Root/account/VornAccount.h"
#include "Root/account/tests/AccountWorld.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace ToolsTest {

using Json = Platform::Json;

// Tools that record each call as its name and arguments.
class RecordingTools : public VornSpace::ITools {
public:
    // One line per call in order of arrival: the method name, then its arguments after single
    // spaces. AddNotify("a", 5, "{}") gives "AddNotify a 5 {}", so tests compare exact text.
    std::vector<std::string> calls;
    // Returned by the carrier, network, memory, USS and OS version getters alike. The push token
    // has its own fixed text, so changing this does not affect it.
    std::string answer = "answer";
    void Note(std::string call) { calls.push_back(std::move(call)); }

    void StartRecord(const std::string& h, const std::string& q, int d) override { Note("StartRecord " + h + " " + q + " " + std::to_string(d)); }
    void StopRecord() override { Note("StopRecord"); }
    void CancelRecord() override { Note("CancelRecord"); }
    void PlayVideo(const std::string& u) override { Note("PlayVideo " + u); }
    void StopPlayingVideo() override { Note("StopPlayingVideo"); }
    // The comma operator records the call first and then yields the value on its right. The other
    // getters below use the same form.
    std::string GetPushToken() override { return Note("GetPushToken"), "push-token"; }
    void AddNotify(const std::string& c, int d, const std::string& j) override { Note("AddNotify " + c + " " + std::to_string(d) + " " + j); }
    void CleanAllNotify() override { Note("CleanAllNotify"); }
    void RemoveNotify(const std::string& j) override { Note("RemoveNotify " + j); }
    void UDPPush(const std::string& h, const std::string& p, const std::string& u) override { Note("UDPPush " + h + " " + p + " " + u); }
    void SetCenterUrl(const std::string& u) override { Note("SetCenterUrl " + u); }
    void GetNotchScreen() override { Note("GetNotchScreen"); }
    void OpenNotchScreen() override { Note("OpenNotchScreen"); }
    void GetDeviceInfo() override { Note("GetDeviceInfo"); }
    std::string GetCarrierType() override { return Note("GetCarrierType"), answer; }
    std::string GetNetworkType() override { return Note("GetNetworkType"), answer; }
    std::string GetMemory() override { return Note("GetMemory"), answer; }
    std::string GetUSS() override { return Note("GetUSS"), answer; }
    void GetBatteryInfo() override { Note("GetBatteryInfo"); }
    void DownloadAndInstallApk(const std::string& v, const std::string& u) override { Note("DownloadAndInstallApk " + v + " " + u); }
    std::string GetOSVersion() override { return Note("GetOSVersion"), answer; }
    bool CheckPermission(const std::string& p) override { return Note("CheckPermission " + p), true; }
    // The lists are recorded by size only, so their contents cannot be checked from the line. A
    // null pointer gives "null", distinct from "0" for an empty list. The four texts are joined
    // with no spaces: two entries, a null list, "why" and three absent texts give
    // "RequestPermissions 2 null why(null)(null)(null)".
    void RequestPermissions(std::vector<std::string>* o, const std::vector<std::string>* m,
                            const std::optional<std::string>& r, const std::optional<std::string>& p,
                            const std::optional<std::string>& n, const std::optional<std::string>& s) override {
        auto size = [](const std::vector<std::string>* v) { return v ? std::to_string(v->size()) : std::string("null"); };
        auto text = [](const std::optional<std::string>& t) { return t ? *t : std::string("(null)"); };
        Note("RequestPermissions " + size(o) + " " + size(m) + " " + text(r) + text(p) + text(n) + text(s));
    }
    std::shared_ptr<VornSpace::WebViewManager> ShowWebview(const VornSpace::WebViewManager::Config& c) override {
        Note("ShowWebview " + c.Url);
        // Both callbacks write into this recorder's own list, so web view activity appears in
        // sequence with the tool calls. They capture a raw this, so the recorder must outlive any
        // use of the returned manager.
        auto m = std::make_shared<VornSpace::WebViewManager>([this](const std::string& j) { Note("SetConfig " + j); },
                                                             [this] { Note("Show"); });
        m->SetConfig(c);
        return m;
    }
    void LaunchSettings() override { Note("LaunchSettings"); }
    void Bugly_SetDeviceId(const std::string& a) override { Note("Bugly_SetDeviceId " + a); }
    void Bugly_SetDeviceModel(const std::string& a) override { Note("Bugly_SetDeviceModel " + a); }
    void Bugly_SetUserSceneTag(const std::string& a) override { Note("Bugly_SetUserSceneTag " + a); }
    void Bugly_SetUserData(const std::string& a) override { Note("Bugly_SetUserData " + a); }
    void Bugly_SetUid(const std::string& a) override { Note("Bugly_SetUid " + a); }
    void Bugly_ReportException(const std::string& a, const std::string& b) override { Note("Bugly_ReportException " + a + " " + b); }
    void Bugly_ReportLog(const std::string& a, const std::string& b, const std::string& c) override { Note("Bugly_ReportLog " + a + " " + b + " " + c); }
    void Crashlytics_SetUId(const std::string& a) override { Note("Crashlytics_SetUId " + a); }
    void Crashlytics_ReportLog(const std::string& a) override { Note("Crashlytics_ReportLog " + a); }
    void Crashlytics_ReportException(const std::string& a, const std::string& b) override { Note("Crashlytics_ReportException " + a + " " + b); }
    int GetVersionCode() override { return Note("GetVersionCode"), 7; }
    void PreloadRewardedAD(const std::string& a) override { Note("PreloadRewardedAD " + a); }
    void ShowRewardedAD(const std::string& a) override { Note("ShowRewardedAD " + a); }
    int GetADStatus(const std::string& a) override { return Note("GetADStatus " + a), 3; }
};

// The channel, with the analytics parameters and the channel id a test sets.
class ParamChannel : public AccountTest::RecordingChannel {
public:
    // Read afresh at each query, so a test must set them before the SDK asks for them.
    std::string appId, serverUrl, channelId = "1001";
    std::optional<std::string> GetChannelId() override { return channelId; }
    // The two analytics keys are answered from the fields even while those are empty: the result
    // is then a present optional holding an empty string, not an absent one. Any other key falls
    // through to the base channel.
    std::optional<std::string> GetVornSDKParam(const std::string& key) override {
        if (key == "Shushu_AppId") return appId;
        if (key == "Shushu_ServerUrl") return serverUrl;
        return AccountTest::RecordingChannel::GetVornSDKParam(key);
    }
};

struct ToolsScene {
    VornTest::LogSwitchGuard logSwitch;
    VornTest::KitWorld world;
    VornTest::LogCapture sdk;
    // Two separate recorders, so a test can tell which implementation received a call by looking
    // at which list grew.
    std::shared_ptr<RecordingTools> android = std::make_shared<RecordingTools>();
    std::shared_ptr<RecordingTools> standAlone = std::make_shared<RecordingTools>();
    std::shared_ptr<ParamChannel> channel = std::make_shared<ParamChannel>();
    std::shared_ptr<VornTest::RecordingListener> listener = std::make_shared<VornTest::RecordingListener>();
    // The probe reads this each time it is asked, so a test can flip it after the scene is built.
    bool native = true;

    ToolsScene() {
        // Must come before the installs below, since it also clears the tool implementations and
        // the probe. It removes what an earlier test may have left in static state.
        Reset();
        VornSpace::Log::enable = true;
        Platform::Application::persistentDataPath(world.scope.dir.string());
        Platform::Application::productName("Vorn Test");
        Platform::Application::version("1.2.3");
        Platform::Application::deviceUniqueIdentifier("device-42");
        auto factory = VornSpace::VornAccount::Factory();
        auto c = channel;
        // Only the default channel maker is replaced. The lambda holds its own shared pointer, so
        // the channel stays alive as long as the factory does, independent of the scene.
        factory.CreateDefaultChannel = [c] { return c; };
        VornSpace::VornServices::SetFactory(factory);
        auto a = android, s = standAlone;
        VornSpace::ToolSDK::SetImplementations([a] { return a; }, [s] { return s; });
        // Captures the scene itself, so the probe must not be called once the scene is gone. Reset
        // in the destructor takes it out while the members still exist.
        VornSpace::VornUtils::SetNativeProbe([this] { return native; });
    }
    ~ToolsScene() { Reset(); }
    // Static and free of scene members, so it can run at both ends of a scene's life.
    static void Reset() {
        VornTest::SdkScene::Reset();
        VornSpace::ShuShuSDK::ResetForTests();
        VornSpace::ToolSDK::ResetForTests();
        VornSpace::VornConfig::ResetForTests();
        VornSpace::VornUtils::SetNativeProbe(nullptr);
        Platform::Analytics::ResetForTests();
    }
    // The SDK prepared (its handlers made, the channel chosen).
    void Prepare() { VornSpace::VornSDK::SetListener(listener); }
    static std::shared_ptr<VornSpace::ToolSDK> Tools() { return VornSpace::ToolSDK::GetInstance(); }
    static std::shared_ptr<VornSpace::ShuShuSDK> ShuShu() { return VornSpace::ShuShuSDK::GetInstance(); }

    // The calls of one kind the analytics client received, oldest first.
    static std::vector<Json> Calls(const std::string& kind) {
        // Matching records are copied out, so the result is a snapshot: calls made later need a
        // new query. No match gives an empty list.
        std::vector<Json> out;
        for (const auto& c : Platform::Analytics::Calls())
            if (c["call"] == kind) out.push_back(c);
        return out;
    }
    static std::vector<Json> Events() { return Calls("Track"); }
    // The "step" of every "app_step" event.
    static std::vector<std::string> Steps() {
        // An event without a "step" adds an empty string instead of being skipped, so the list
        // keeps one entry per "app_step" event and a missing step shows up in a comparison.
        std::vector<std::string> steps;
        for (const auto& e : Events())
            if (e["event"] == "app_step") steps.push_back(e["properties"].value("step", std::string()));
        return steps;
    }
    // The common properties as they must arrive now.
    static Json Common() {
        // The time is read when this is called, so take it at the same clock reading as the event:
        // an event sent at 1000 ms does not match values built at 1500 ms. Both channel entries
        // come from the same cached id, so the cache must already hold it. The device, game name
        // and version repeat the values set in the constructor and must change with them.
        return Json{{"phone_device", "device-42"},
                    {"client_time", std::to_string(Platform::WallClock::UnixMilliseconds())},
                    {"game_name", "Vorn Test"},
                    {"platformId", VornSpace::VornSDKCache::channel_id},
                    {"channel_id", VornSpace::VornSDKCache::channel_id},
                    {"versionName", "1.2.3"},
                    {"osType", "Android"}};
    }
};

}  // namespace ToolsTest
