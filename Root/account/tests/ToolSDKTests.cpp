// The tools facade over a recording ITools, its handler's delivery table, and what reaches the
// logs and the analytics client.
#include <gtest/gtest.h>

#include <set>

#include "Platform/Threads/Log.h"
#include "Root/account/tests/ToolsWorld.h"
#include "Root/sdk/Core/VornListenerHandler.h"

using namespace ToolsTest;
using VornSpace::ToolSDK;
using VornSpace::VoiceQuality;

// The recording tools keep one text for each call, so comparing the whole list at the end checks
// arguments, order and the absence of extra calls in one step. A new facade operation needs its
// call here and its text at the same place in the expected list.
TEST(AccountToolSDK, EveryOperationReachesTheImplementationUnchanged) {
    ToolsScene scene;
    auto t = ToolsScene::Tools();
    EXPECT_EQ(t, VornSpace::VornServices::ToolSDK()) << "the SDK core and the game reach one object";
    EXPECT_EQ(t->Tools(), scene.android);
    auto& calls = scene.android->calls;

    // The quality goes on as a number: Low is 1, Middle 2 and Hight 3. The cast value 7 lies
    // outside the three names and arrives as 3, so an unknown quality falls to the highest.
    t->StartRecord("h", VoiceQuality::Low, 10);
    t->StartRecord("h", VoiceQuality::Middle, 10);
    t->StartRecord("h", VoiceQuality::Hight, 10);
    t->StartRecord("h", static_cast<VoiceQuality>(7), 10);
    t->StopRecord();
    t->CancelRecord();
    t->PlayVideo("v");
    t->StopPlayingVideo();
    t->GetPushToken();  // returns nothing: the token comes as 600
    t->AddNotify("c", 5, "j");
    t->RemoveNotify("j");
    t->CleanAllNotify();
    t->UDPPush("h", "p", "u");
    t->SetCenterUrl("c");
    t->GetNotchScreen();
    t->OpenNotchScreen();
    t->GetDeviceInfo();
    EXPECT_EQ(t->GetOSVersion(), "answer");
    EXPECT_EQ(t->GetCarrierType(), "answer");
    EXPECT_EQ(t->GetNetworkType(), "answer");
    EXPECT_EQ(t->GetMemory(), "answer");
    EXPECT_EQ(t->GetUSS(), "answer");
    t->GetBatteryInfo();
    EXPECT_EQ(t->GetVersionCode(), 7);
    EXPECT_TRUE(t->CheckPermission("CAMERA"));
    // The two lists differ in length on purpose: the record "1 2" would read "2 1" if the facade
    // swapped them.
    std::vector<std::string> other{"CAMERA"}, must{"RECORD_AUDIO", "BLUETOOTH"};
    t->RequestPermissions(&other, &must, "r", "p", "n", "s");
    // Absent and empty texts must stay distinct. The four texts here are absent, empty, absent,
    // absent, and the record shows three "(null)" marks with nothing for the empty one.
    t->RequestPermissions(nullptr, nullptr, std::nullopt, "", std::nullopt, std::nullopt);
    t->LaunchSettings();
    t->Bugly_SetDeviceId("d");
    t->Bugly_SetDeviceModel("m");
    t->Bugly_SetUserSceneTag("s");
    t->Bugly_SetUserData("u");
    t->Bugly_SetUid("i");
    t->Bugly_ReportException("e", "d");
    t->Bugly_ReportLog("t", "l", "d");
    t->Crashlytics_SetUId("i");
    t->Crashlytics_ReportLog("d");
    t->Crashlytics_ReportException("e", "d");
    t->PreloadRewardedAD("a");
    t->ShowRewardedAD("a");
    EXPECT_EQ(t->GetADStatus("a"), static_cast<int>(VornSpace::VornADStatus::LOADED));
    t->DownloadAndInstallApk("2.0", "https://x/app.apk");
    // The manager carries the second half of the work: the settings are recorded as the config's
    // JSON, and "Show" comes last, with Create.
    auto manager = t->ShowWebview(VornSpace::WebViewManager::Config{});
    manager->Create();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "StartRecord h 1 10", "StartRecord h 2 10", "StartRecord h 3 10", "StartRecord h 3 10",
                         "StopRecord", "CancelRecord", "PlayVideo v", "StopPlayingVideo", "GetPushToken",
                         "AddNotify c 5 j", "RemoveNotify j", "CleanAllNotify", "UDPPush h p u", "SetCenterUrl c",
                         "GetNotchScreen", "OpenNotchScreen", "GetDeviceInfo", "GetOSVersion", "GetCarrierType",
                         "GetNetworkType", "GetMemory", "GetUSS", "GetBatteryInfo", "GetVersionCode",
                         "CheckPermission CAMERA", "RequestPermissions 1 2 rpns",
                         "RequestPermissions null null (null)(null)(null)", "LaunchSettings",
                         "Bugly_SetDeviceId d", "Bugly_SetDeviceModel m", "Bugly_SetUserSceneTag s",
                         "Bugly_SetUserData u", "Bugly_SetUid i", "Bugly_ReportException e d", "Bugly_ReportLog t l d",
                         "Crashlytics_SetUId i", "Crashlytics_ReportLog d", "Crashlytics_ReportException e d",
                         "PreloadRewardedAD a", "ShowRewardedAD a", "GetADStatus a", "DownloadAndInstallApk 2.0 https://x/app.apk",
                         "ShowWebview ", "SetConfig " + VornSpace::WebViewManager::GetConfigJson({}), "Show"}));
    // The stand-alone tools were available too, so an empty list there shows that no call went to
    // both implementations.
    EXPECT_TRUE(scene.standAlone->calls.empty());
}

// The first three expected kinds come from SetShushuConfig alone. The later ones match the calls
// below one to one, with GameStepInfo, SdkTrack and ShushuData_track each ending as a Track.
TEST(AccountToolSDK, TheAnalyticsOperationsReachTheWrapper) {
    ToolsScene scene;
    auto t = ToolsScene::Tools();
    t->SetShushuConfig("app", "https://ta.example/", false, 243);
    EXPECT_TRUE(ToolsScene::ShuShu()->IsStarted());
    t->GameStepInfo("-1001", nullptr);
    t->SdkTrack("s1");
    t->ShushuData_track("login", Json{{"k", "v"}});
    t->ShushuData_user(Json{{"lv", 2}});
    t->ShushuData_SuperProperties(Json{{"sp", 1}});
    t->ShushuDataSetID("acc");
    t->ShushuDataFlush();
    std::vector<std::string> kinds;
    for (const auto& c : Platform::Analytics::Calls()) kinds.push_back(c["call"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"EnableLog", "Start", "EnableAutoTrack", "Track", "Track", "Track",
                                               "UserSet", "SetSuperProperties", "Login", "Flush"}));
    auto events = ToolsScene::Events();
    EXPECT_EQ(events[0]["event"], "app_step");
    EXPECT_EQ(events[0]["properties"]["step"], "-1001");
    EXPECT_EQ(events[1]["event"], "sdk_step");
    ASSERT_EQ(events.size(), 3u);
    Json sdkStep = {{"step", "s1"}};
    const Json common = ToolsScene::Common();
    // The expected object is the step plus the common properties, and it is compared whole, so a
    // missing or an additional property on sdk_step fails.
    for (const auto& [k, v] : common.items()) sdkStep[k] = v;
    EXPECT_EQ(events[1]["properties"], sdkStep);
    EXPECT_EQ(events[2]["event"], "login");
    EXPECT_EQ(ToolsScene::Calls("Login")[0]["accountId"], "acc");
}

TEST(AccountToolSDK, InitBuildsTheAndroidToolsFirstAndChoosesOnceForTheRun) {
    std::vector<std::string> order;
    ToolsScene scene;
    auto a = scene.android, s = scene.standAlone;
    // Each factory notes its name before it returns its object, which makes the order of
    // construction visible next to the probe's own entry.
    ToolSDK::SetImplementations([&, a] { order.push_back("android"); return a; },
                                [&, s] { order.push_back("standalone"); return s; });
    // The probe's answer is false, so the stand-alone tools win, yet the Android ones have already
    // been built by the time the probe runs.
    scene.native = false;
    VornSpace::VornUtils::SetNativeProbe([&] { order.push_back("probe"); return scene.native; });
    auto t = ToolsScene::Tools();
    EXPECT_EQ(order, (std::vector<std::string>{"android", "probe", "standalone"}));
    EXPECT_EQ(t->Tools(), s);
    // Turning the answer to true after the choice must change nothing: the next call still lands
    // in the stand-alone record, and the order list stays at three entries, so neither factory nor
    // probe ran again.
    scene.native = true;
    t->GetNotchScreen();
    EXPECT_EQ(ToolsScene::Tools(), t);
    EXPECT_EQ(s->calls, std::vector<std::string>{"GetNotchScreen"}) << "never switches later";
    EXPECT_EQ(order.size(), 3u);

    // Without implementations both are the inert tools.
    ToolsScene bare;
    ToolSDK::SetImplementations(nullptr, nullptr);
    auto inert = ToolsScene::Tools();
    EXPECT_EQ(inert->GetCarrierType(), "");
    EXPECT_EQ(inert->GetVersionCode(), 0);
    EXPECT_FALSE(inert->CheckPermission("CAMERA"));
    // Even the inert tools hand back a real manager, so a caller may go straight to Create without
    // a null check.
    auto m = inert->ShowWebview(VornSpace::WebViewManager::Config{});
    ASSERT_TRUE(m);
    m->Create();
}

TEST(AccountToolSDK, TheHandlerDeliversExactlyTheToolCodesAnd5001) {
    ToolsScene scene;
    scene.Prepare();
    // The table is written out by hand from 2 single codes, 7 from 500 to 506, 7 listed ones, 4
    // from 901 and 6 from 911, which gives the 26 checked below.
    std::set<int> delivered = {5001, 10001};
    for (int c = 500; c <= 506; ++c) delivered.insert(c);
    for (int c : {600, 700, 701, 702, 800, 801, 802}) delivered.insert(c);
    for (int c = 901; c <= 904; ++c) delivered.insert(c);
    for (int c = 911; c <= 916; ++c) delivered.insert(c);
    EXPECT_EQ(delivered.size(), 26u);
    // The scan starts below zero and runs past 10001 to catch codes let through by a range that is
    // too wide. Only a mismatch prints, so thousands of good codes stay quiet.
    for (int code = -1; code <= 11000; ++code) {
        bool expected = delivered.count(code) > 0;
        if (VornSpace::ToolSDKHandler::Delivers(code) != expected) ADD_FAILURE() << code;
    }
    // Through the pipeline, with data unchanged.
    for (int code : {500, 904, 905, 910, 911, 10001, 5001, 499}) VornSpace::VornListenerHandler::Instance().OnResult(code, "d" + std::to_string(code));
    for (int i = 0; i < 3; ++i) scene.world.Frame();
    std::vector<std::pair<int, std::string>> heard;
    for (const auto& c : scene.listener->calls) heard.emplace_back(c.code, c.data);
    // Eight results go in and five come out in the order sent; 904 and 911 pass while their
    // neighbours 905 and 910 are dropped, as is 499.
    EXPECT_EQ(heard, (std::vector<std::pair<int, std::string>>{{500, "d500"}, {904, "d904"}, {911, "d911"},
                                                               {10001, "d10001"}, {5001, "d5001"}}));
    EXPECT_EQ(ToolSDK::AD_EARNED, 916);
    EXPECT_EQ(ToolSDK::WEBVIEW_EXIT_CODE, 10001);
}

TEST(AccountToolSDK, ATokenInTheLoginStateReachesNoLineAndNoAnalyticsCall) {
    ToolsScene scene;
    Platform::LogCapture engine(false);
    const std::string token = "PlantedVornToken-4R7", uid = "uid-77";
    VornSpace::VornSDKCache::vorn_token = token;
    VornSpace::VornSDKCache::vorn_uid = uid;
    VornSpace::VornSDKCache::login_token = "PlantedLoginToken-8S2";
    scene.Prepare();
    auto t = ToolsScene::Tools();
    t->SetShushuConfig("app", "https://ta.example/", true, 243);
    t->GameStepInfo("-1", nullptr);
    t->ShushuData_track("app_step", Json{{"step", "-1996"}});
    t->ShushuData_user(Json{{"lv", 1}});
    auto m = t->ShowWebview(*VornSpace::WebViewManager::Config::Builder().SetUrl("http://127.0.0.1:8080/n").Build());
    // This is the control for the searches below: the token really is in use and reaches the page
    // address, so its absence elsewhere means something. The analytics calls before it go to the
    // wrapper, which leaves ShowWebview as the first recorded tool call.
    ASSERT_NE(scene.android->calls.at(0).find(token), std::string::npos) << "the page on the SDK's host has it";
    // A result whose data holds the token goes through the listener pipeline as well, since that
    // path could write the data to a log.
    VornSpace::VornListenerHandler::Instance().OnResult(1401, "{\"vorn_token\":\"" + token + "\"}");
    for (int i = 0; i < 3; ++i) scene.world.Frame();
    std::string lines = scene.sdk.All();
    for (const auto& l : engine.Texts()) lines += l + "\n";
    // The analytics calls are searched as one JSON text, so a token nested in any property or
    // argument would be found.
    const std::string calls = Platform::Analytics::Calls().dump();
    for (const std::string& secret : {token, std::string("PlantedLoginToken-8S2"), std::string("device-42")}) {
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(calls.find(token), std::string::npos);
    EXPECT_EQ(calls.find("PlantedLoginToken"), std::string::npos);
}
