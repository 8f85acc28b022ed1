/*
 * Builds a launcher in a prepared scene and checks how far its start gets and in what order. Each
 * test first shapes the scene, by packaging an SDK record or removing a resource, then builds at a
 * log level and reads back the singletons, the static SDK settings and the captured log. Order is
 * judged by line positions in that log: the core logger, the loading screen, then the SDK bridge.
 * The configuration and debug flag are process-wide, so tests set them to known values before
 * building.
 */
#include "Root/launcher/tests/LauncherTestSupport.h"

#include "OrvaneClient/FrameWork/EngineLoggerUtility.h"
#include "Platform/Scene/Scene.h"
#include "Root/sdk/Config/VornConfig.h"

using namespace LauncherTest;
using VornSpace::VornConfig;
using VornSpace::VornConfigManager;

TEST(Launcher, CreationRunsItsStepsInOrder) {
    LauncherScene scene;
    auto& asset = VornConfigManager::Instance().GetConfig();
    // These values differ from the record's below, so each later check can tell a copied field
    // from an untouched one: isLandscape must go from false to true, while role_domain must still
    // read "role.asset".
    asset.miniGame.role_domain = "role.asset";
    asset.miniGame.taConfig.APP_ID = "ta-asset";
    asset.isLandscape = false;
    // Saved because the static domain is separate from the asset's: the start writes the server's
    // address to the asset only.
    const std::string vornDomain = VornConfig::domain;
    VornConfig::inHouse = false;
    Platform::Json record = DefaultSdkRecord(scene.sdk.server.BaseUrl());
    record.update({{"channelId", "7"}, {"isLandscape", true}, {"inHouse", true}, {"roleDomain", "role.record"},
                   {"taConfig", {{"appId", "ta-record"}}}});
    scene.Package({record});

    Platform::LogCapture cap;
    auto launcher = scene.Build("Warning");
    ASSERT_TRUE(launcher);
    EXPECT_EQ(Launcher::Inst, launcher);
    EXPECT_EQ(launcher->gameObject()->scene(), &Platform::SceneManager::DontDestroyOnLoadScene());

    // The core logger: a platform sink without a filter, at the launcher's level.
    auto sink = std::dynamic_pointer_cast<OrvaneClient::EngineLoggerUtility>(OrvaneEngineCore::Log::Logger());
    // The cast gives null for any other kind of logger, so this has to stop the test before the
    // sink is dereferenced.
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->filterString, "");
    EXPECT_EQ(OrvaneEngineCore::Log::Level.load(), OrvaneEngineCore::Log::LogLevel::Warning);

    // The screen exists (and was placed) before the bridge starts the SDK.
    ASSERT_TRUE(GameLoading::Ins);
    auto screen = GameLoading::Ins->gameObject();
    EXPECT_EQ(screen->name, "Loading(Clone)");
    EXPECT_EQ(screen->transform()->localScale, (Platform::Vec3{1, 1, 1}));
    ASSERT_TRUE(VornLauncher::Ins);
    EXPECT_EQ(VornLauncher::Ins->gameObject(), launcher->gameObject());
    auto lines = cap.Texts();
    int awake = LineOf(lines, "ProbeLoading: awake");
    int prepared = LineOf(lines, "VornSDK is in the process of being prepared");
    EXPECT_GE(awake, 0);
    // Covers a missing line as well: LineOf gives -1 when nothing matches, which can't exceed an
    // awake index of 0 or more.
    EXPECT_GT(prepared, awake);
    EXPECT_TRUE(VornSpace::VornSDK::IsDebug);  // Warning has bits besides the error bit

    // Only the four fields and the in-house flag; what was read back is logged.
    EXPECT_EQ(asset.domain, scene.sdk.server.BaseUrl());
    EXPECT_EQ(asset.channelId, "7");
    EXPECT_TRUE(asset.isLandscape);
    EXPECT_TRUE(asset.inHouse);
    EXPECT_TRUE(VornConfig::inHouse);
    EXPECT_EQ(asset.miniGame.role_domain, "role.asset");
    EXPECT_EQ(asset.miniGame.taConfig.APP_ID, "ta-asset");
    EXPECT_EQ(VornConfig::domain, vornDomain);
    // The core logger is at Warning: its debug lines are not written.
    EXPECT_EQ(LineOf(lines, "初始化sdk"), -1);
    VornConfig::ResetForTests();
}

TEST(Launcher, TheCoreLoggerCarriesTheStartLines) {
    LauncherScene scene;
    Platform::LogCapture cap;
    scene.Build("Debug");
    auto lines = cap.Texts();
    int awake = LineOf(lines, "ProbeLoading: awake");
    int start = LineOf(lines, "Debug:初始化sdk");
    int facts = LineOf(lines, "Debug:domain:" + scene.sdk.server.BaseUrl() + ",channelId:1,appId:");
    int prepared = LineOf(lines, "VornSDK is in the process of being prepared");
    // Only the first index needs a check against 0, since each later one must be greater: with
    // awake 4 and start -1, the chain fails at start > awake. One combined expectation prints all
    // four positions together.
    EXPECT_TRUE(awake >= 0 && start > awake && facts > start && prepared > facts) << awake << " " << start << " " << facts
                                                                                     << " " << prepared;
}

TEST(Launcher, TheSdkStartsInDebugModeForEveryLevelButOffAndError) {
    // Shared by all six rows and declared outside the loop, so that it outlives every scene
    // holding its pointer.
    DevServer::Server server;
    struct Row {
        const char* level;
        bool isDebug;
    };
    for (const Row& row : {Row{"Off", false}, Row{"Error", false}, Row{"Warning", true}, Row{"Info", true},
                           Row{"Debug", true}, Row{"All", true}}) {
        LauncherScene scene(&server);
        // Starts from the opposite value, so a start that never wrote the flag would fail: for
        // "Off" it is true beforehand and must end false.
        VornSpace::VornSDK::IsDebug = !row.isDebug;
        ASSERT_TRUE(scene.Build(row.level)) << row.level;
        EXPECT_EQ(VornSpace::VornSDK::IsDebug, row.isDebug) << row.level;
    }
}

TEST(Launcher, AMissingLoadingScreenOrSdkRecordStopsTheStart) {
    {
        LauncherScene scene;
        scene.RemoveResource("Launcher/Loading");
        Platform::LogCapture cap;
        // The launcher itself is still returned; only the steps after the failed one are skipped.
        ASSERT_TRUE(scene.Build());
        EXPECT_TRUE(cap.Contains("Launcher/Loading"));
        // Exactly one error means that stopping here sets off no further failures in later steps.
        EXPECT_EQ(cap.Count(Platform::LogType::Error), 1u);
        EXPECT_FALSE(GameLoading::Ins);
        EXPECT_FALSE(VornLauncher::Ins);
        EXPECT_FALSE(cap.Contains("初始化sdk"));
        EXPECT_FALSE(cap.Contains("VornSDK is in the process of being prepared"));
    }
    {
        LauncherScene scene;
        // A null entry and a record that carries the expected name but none of the SDK fields: the
        // start must get past both and report the SDK record as missing.
        scene.Package({nullptr, {{"$type", "GameConfigration"}, {"$name", "SDKConfigration"}}});
        Platform::LogCapture cap;
        auto launcher = scene.Build();
        ASSERT_TRUE(launcher);
        EXPECT_TRUE(cap.Contains("SDKConfigration"));
        // The fixture's screen is a bare object, so its own lookups of the screen's children fail
        // too; apart from those, the missing record is the one error.
        size_t errors = 0;
        // Counted by hand because the total would include the fixture's own child-lookup errors,
        // which are recognised by their text.
        for (const auto& m : cap.Messages())
            if (m.type == Platform::LogType::Error && m.text.find("启动界面缺少子物体") == std::string::npos) ++errors;
        EXPECT_EQ(errors, 1u);
        EXPECT_TRUE(GameLoading::Ins);  // the screen came first
        EXPECT_FALSE(VornLauncher::Ins);
        // Checked besides the singleton, since an empty Ins alone wouldn't rule out a bridge
        // component already added to the object.
        EXPECT_FALSE(launcher->gameObject()->GetComponent<VornLauncher>());
        EXPECT_FALSE(cap.Contains("VornSDK is in the process of being prepared"));
    }
}
