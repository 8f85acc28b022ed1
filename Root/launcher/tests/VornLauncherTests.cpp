/*
 * Drives the launcher's bridge with SDK result codes and checks what it logs, sends and creates.
 * Each test builds its own LauncherScene and then feeds answers in by one of two routes:
 * OnGetMessage runs the bridge's action directly, while Deliver goes through the listener, which
 * adds its own log line before the bridge acts. Effects are read from captured log lines, from the
 * recorded analytics calls, from scene objects counted by name and from ProbeLoading::checks. Log
 * levels, filters and switches are process-wide statics, so a test puts them into a known state
 * before sending the message it judges.
 */
#include "Root/launcher/tests/LauncherTestSupport.h"

#include <filesystem>

#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Kit/VornDialog.h"
#include "Root/sdk/Log/Log.h"

using namespace LauncherTest;
using Platform::Json;
using VornSpace::VornListenerHandler;

namespace {

// Hands a result to the listeners as the pipeline delivers it, then lets the bridge drain.
void Deliver(int code, const std::string& data) {
    VornListenerHandler::Instance().OnResult(code, data, /*dontIntercept*/ true);
    VornTest::Frames(2);
}

// Gives a count and not a yes or no, so a tool created twice fails a check for 1.
size_t Objects(const std::string& name) { return Platform::SceneObject::FindAllByName(name).size(); }

// Destruction has to be immediate: callers send the next message and count the objects again
// without running a frame in between.
void DestroyAll(const std::string& name) {
    for (auto& o : Platform::SceneObject::FindAllByName(name)) Platform::DestroyNow(o);
}

}  // namespace

TEST(VornLauncher, ResultsGoThroughTheActionTableAndTheListenersLine) {
    LauncherScene scene;
    scene.Started();
    std::vector<int32_t> codes;
    for (const auto& [code, action] : LauncherScene::Bridge().mResponses) codes.push_back(code);
    // The comparison is sensitive to order and expects ascending codes, so adding or removing a
    // response means changing this list too.
    EXPECT_EQ(codes, (std::vector<int32_t>{101, 102, 151, 152, 700, 1112, 1701, 1702, 2201, 2202}));

    Platform::LogCapture cap;
    Deliver(1702, "no facts");
    EXPECT_EQ(cap.Texts().size(), 1u);  // the listener's line only
    EXPECT_TRUE(cap.Contains("<color=#5FA1E3>收到sdk消息：【1702】Get_App_Info_Fail,no facts</color>"));
    cap.Clear();
    Deliver(103, "early");
    // 103 has a name but no entry in the table above, so the listener's line is followed by the
    // "not registered" line, and the delivery gives exactly one warning.
    EXPECT_TRUE(cap.Contains("收到sdk消息：【103】Init_Suc_To_Game,early"));
    EXPECT_TRUE(cap.Contains("sdk【103】未注册，返回信息：early"));
    EXPECT_EQ(cap.Count(Platform::LogType::Warning), 1u);
    cap.Clear();
    Deliver(911, "shown");  // a device-tools code has its name too
    Deliver(4242, "odd");
    EXPECT_TRUE(cap.Contains("收到sdk消息：【911】AD_SHOWN,shown"));
    // 4242 has neither a name nor an action: the name part stays empty and the comma directly
    // follows the bracket.
    EXPECT_TRUE(cap.Contains("<color=#5FA1E3>收到sdk消息：【4242】,odd</color>"));
    EXPECT_TRUE(cap.Contains("sdk【4242】未注册，返回信息：odd"));
}

TEST(VornLauncher, InitSuccessConfiguresAnalyticsThenAsksForExtraDataAndAppInfoThenCallsBackOnce) {
    LauncherScene scene;
    Platform::LogCapture cap;
    scene.Build();
    int callbacks = 0;
    // Set after Build and before any frame runs here, so the callback is in place when the init
    // success arrives.
    LauncherScene::Bridge().mInitSucAction = [&] {
        ++callbacks;
        Platform::Log::Info("init callback");
    };
    // Both answers arrive over later frames, so the checks below wait until extra data is non-null
    // and the app info is an object.
    ASSERT_TRUE(VornTest::FramesUntil([] { return !LauncherScene::Bridge().extraData().is_null() &&
                                                  LauncherScene::Bridge().appInfo.is_object(); }));
    auto& bridge = LauncherScene::Bridge();
    // The packed sample record's analytics project.
    EXPECT_EQ(scene.tools->configs,
              (std::vector<RecordingTools::Config>{{"sample-game", "http://127.0.0.1:8080/analytics", false, 243}}));
    auto lines = cap.Texts();
    int done = LineOf(lines, "SDK初始化完毕");
    int analytics = LineOf(lines, "RecordingTools: SetShushuConfig");
    int extra = LineOf(lines, "] GetInitExtraData");
    int info = LineOf(lines, "] GetAppInfo");
    int callback = LineOf(lines, "init callback");
    // Only the first index needs the test against zero. Each later one must exceed its
    // predecessor, so a step that is missing or out of order breaks the chain by itself.
    EXPECT_TRUE(done >= 0 && analytics > done && extra > analytics && info > extra && callback > info)
        << done << " " << analytics << " " << extra << " " << info << " " << callback;
    EXPECT_EQ(scene.sdk.server.RequestsFor(VornTest::kExtraPath).size(), 1u);
    EXPECT_EQ(bridge.initData(), Json::parse(R"({"env": "dev", "notice": "welcome"})"));
    EXPECT_EQ(bridge.appInfo["app_version"], Platform::Application::version());  // 1701 from local facts
    EXPECT_EQ(bridge.appVersion(), Platform::Application::version());
    EXPECT_EQ(callbacks, 1);
    // The bridge empties the callback after using it, which is why the repeated 101 messages below
    // leave the count at 1.
    EXPECT_FALSE(bridge.mInitSucAction);

    // Analytics starts only with both the app id and the server URL.
    auto& ta = VornSpace::VornConfigManager::Instance().GetConfig().miniGame.taConfig;
    struct Row {
        std::string appId, url;
        bool enableLog;
        RecordingTools::Config sent;
    };
    // With one half missing, both texts go out empty and logging goes out as false, even though
    // the row asks for true: {"app", "", true} is sent as {"", "", false, 243}. The 243 is the
    // same in all three rows.
    for (const Row& row : {Row{"app", "", true, {"", "", false, 243}}, Row{"", "http://ta", true, {"", "", false, 243}},
                           Row{"app", "http://ta", true, {"app", "http://ta", true, 243}}}) {
        ta.APP_ID = row.appId;
        ta.SERVER_URL = row.url;
        ta.ENABLE_LOG = row.enableLog;
        bridge.OnGetMessage(101, "{}");
        EXPECT_EQ(scene.tools->configs.back(), row.sent) << row.appId << "|" << row.url;
    }
    EXPECT_EQ(callbacks, 1);
}

TEST(VornLauncher, DebugLevelSetsEveryLoggerInOneTable) {
    using T = Tovrin::Log::Log::LogLevel;
    using C = OrvaneEngineCore::Log::LogLevel;
    LauncherScene scene;
    auto launcher = scene.Started();
    auto& bridge = LauncherScene::Bridge();
    struct Row {
        const char* level;
        T tovrin;
        C core;
        bool platformOn;
        Platform::LogType filter;
        bool sdkSwitches, showLog, tools;
    };
    // Each row gives the full state expected after one level. "all" and "open" differ only in
    // SHOW_LOG, and only the three open levels create the tools.
    const Row rows[] = {
        {"all", T::All, C::All, true, Platform::LogType::Info, true, false, true},
        {"open", T::All, C::All, true, Platform::LogType::Info, true, true, true},
        {"debug", T::All, C::All, true, Platform::LogType::Info, true, true, true},
        {"error", T::Error, C::Error, true, Platform::LogType::Error, false, false, false},
        {"warning", T::Warning, C::Warning, true, Platform::LogType::Warning, false, false, false},
        {"off", T::Off, C::Off, false, Platform::LogType::Assert, false, false, false},
        {"All", T::Info, C::Info, true, Platform::LogType::Assert, false, false, false},  // exact case only
    };
    for (const Row& row : rows) {
        // A state no row produces, so "unchanged" shows.
        Tovrin::Log::Log::LEVEL = T::Info;
        launcher->LogLevel = C::Info;
        OrvaneEngineCore::Log::Level = C::Info;
        Platform::Log::SetEnabled(true);
        Platform::Log::SetFilter(Platform::LogType::Assert);
        VornSpace::VornSDK::IsDebug = false;
        VornSpace::Log::enable = false;
        AssetBundleManager::ResourceManager::SHOW_LOG = false;
        DestroyAll("LogConsole(Clone)");
        DestroyAll("NodeDebuger(Clone)");
        // The counter runs on across rows, so each row compares against its own starting value.
        int checks = ProbeLoading::checks;

        Platform::LogCapture cap;
        bridge.OnGetMessage(2201, Json{{"debugLevel", row.level}, {"isTiShen", "false"}}.dump());
        // The flag must be read before it is switched back on. "off" disables the platform log,
        // and a read after the next line would give true for that row as well.
        bool platformOn = Platform::Log::IsEnabled();
        Platform::Log::SetEnabled(true);
        EXPECT_EQ(Tovrin::Log::Log::LEVEL.load(), row.tovrin) << row.level;
        EXPECT_EQ(launcher->LogLevel, row.core) << row.level;
        EXPECT_EQ(OrvaneEngineCore::Log::Level.load(), row.core) << row.level;
        EXPECT_EQ(platformOn, row.platformOn) << row.level;
        EXPECT_EQ(Platform::Log::Filter(), row.filter) << row.level;
        EXPECT_EQ(VornSpace::VornSDK::IsDebug, row.sdkSwitches) << row.level;
        EXPECT_EQ(VornSpace::Log::enable.load(), row.sdkSwitches) << row.level;
        EXPECT_EQ(AssetBundleManager::ResourceManager::SHOW_LOG, row.showLog) << row.level;
        EXPECT_EQ(Objects("LogConsole(Clone)"), row.tools ? 1u : 0u) << row.level;
        EXPECT_EQ(Objects("NodeDebuger(Clone)"), row.tools ? 1u : 0u) << row.level;
        EXPECT_EQ(cap.Contains("添加打印控制台"), row.tools) << row.level;
        EXPECT_EQ(ProbeLoading::checks, checks + 1) << row.level;  // the check starts in every case
    }
    // The last row leaves the filter at Assert, so it is widened to Info before another line is
    // expected.
    Platform::Log::SetFilter(Platform::LogType::Info);
    Platform::LogCapture cap;
    bridge.OnGetMessage(2201, R"({"debugLevel": "verbose"})");
    EXPECT_TRUE(cap.Contains("挂接后台配置了无效的debug级别:verbose"));
}

TEST(VornLauncher, DebugToolsAreMadeOnceAndNeverInTheEditor) {
    LauncherScene scene;
    scene.Started();  // the profile's answer is "all"
    auto& bridge = LauncherScene::Bridge();
    EXPECT_EQ(Objects("LogConsole(Clone)"), 1u);
    EXPECT_EQ(Objects("NodeDebuger(Clone)"), 1u);
    // A second "all" finds both tools in the scene and must leave them at one each.
    bridge.OnGetMessage(2201, R"({"debugLevel": "all"})");
    EXPECT_EQ(Objects("LogConsole(Clone)"), 1u);
    EXPECT_EQ(Objects("NodeDebuger(Clone)"), 1u);

    // A missing tool is an error naming it; the other is still made.
    DestroyAll("LogConsole(Clone)");
    // Both tools must be gone before the resource is removed; one left over from the start would
    // hide the failed creation.
    DestroyAll("NodeDebuger(Clone)");
    scene.RemoveResource(VornLauncher::kNodeDebuger);
    {
        Platform::LogCapture cap;
        bridge.OnGetMessage(2201, R"({"debugLevel": "open"})");
        EXPECT_TRUE(cap.Contains("NodeDebuger"));
        EXPECT_EQ(cap.Count(Platform::LogType::Error), 1u);
        EXPECT_EQ(Objects("LogConsole(Clone)"), 1u);
    }

    // "off" would change both the level and the platform log outside the editor. Here the level
    // stays Info and logging stays on, while the check is still started.
    Platform::Application::platform(Platform::RuntimePlatform::LinuxEditor);
    OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Info;
    int checks = ProbeLoading::checks;
    bridge.OnGetMessage(2201, R"({"debugLevel": "off"})");
    EXPECT_EQ(OrvaneEngineCore::Log::Level.load(), OrvaneEngineCore::Log::LogLevel::Info);
    EXPECT_TRUE(Platform::Log::IsEnabled());
    EXPECT_EQ(ProbeLoading::checks, checks + 1);
}

TEST(VornLauncher, MissingExtraDataStillStartsTheCheckButNotWithoutAScreen) {
    LauncherScene scene;
    scene.Started();
    auto& bridge = LauncherScene::Bridge();
    // Kept to show that a failed extra data request leaves the log level as it was.
    const auto level = OrvaneEngineCore::Log::Level.load();
    int checks = ProbeLoading::checks;
    Platform::LogCapture cap;
    bridge.OnGetMessage(2202, "GET_INIT_EXTRA_DATA_FAIL");
    EXPECT_TRUE(cap.Contains("获取初始化扩展数据失败:GET_INIT_EXTRA_DATA_FAIL"));
    EXPECT_EQ(ProbeLoading::checks, checks + 1);
    EXPECT_EQ(OrvaneEngineCore::Log::Level.load(), level);

    // Removing the screen's object at once takes away what the check runs on, so the second 2202
    // can only report an error.
    Platform::DestroyNow(GameLoading::Ins->gameObject());
    cap.Clear();
    bridge.OnGetMessage(2202, "again");
    EXPECT_EQ(cap.Count(Platform::LogType::Error), 2u);  // the Tovrin line, then the missing screen
    EXPECT_EQ(LineOf(cap.Texts(), "启动失败,没找到启动loading"), 1);
    // Still one above the start: the first failure started a check, the second did not.
    EXPECT_EQ(ProbeLoading::checks, checks + 1);
}

TEST(VornLauncher, ExtensionAnswersAreRoutedByMethodNameOrFuncName) {
    LauncherScene scene;
    scene.Started();
    auto& bridge = LauncherScene::Bridge();
    std::vector<std::pair<bool, std::string>> answers;
    Platform::LogCapture cap;
    // Registers the action under "share" and sends the call. The registration outlives the
    // plain-text answer, and the 151 and 152 messages below reach the same action.
    bridge.ExtendFunc("share", Json{{"a", "1"}}, [&](bool isSuc, const std::string& answer) { answers.emplace_back(isSuc, answer); });
    // The default channel answers in plain text: logged, the action is not called.
    ASSERT_TRUE(VornTest::FramesUntil([&] { return cap.Contains("sdk扩展方法解析失败，返回信息："); }));
    EXPECT_TRUE(cap.Contains("sdk扩展方法解析失败，返回信息：调用扩展方法【share】成功，参数列表：{\"a\":\"1\"}"));
    EXPECT_TRUE(answers.empty());

    cap.Clear();
    const std::string byMethod = R"({"methodName":"share","r":1})", byFunc = R"({"func_name":"share"})";
    bridge.OnGetMessage(151, byMethod);
    bridge.OnGetMessage(152, byFunc);
    // 151 reports true and 152 false, each with the whole answer text unchanged. One registration
    // serves both, so it is not used up by the first answer.
    EXPECT_EQ(answers, (std::vector<std::pair<bool, std::string>>{{true, byMethod}, {false, byFunc}}));
    EXPECT_TRUE(cap.Texts().empty());

    bridge.OnGetMessage(151, R"({"methodName":"nope"})");
    bridge.OnGetMessage(151, R"({"other":1})");
    // A name registered with a null action counts as known: its answer calls nothing and logs
    // nothing. That is why the three messages give only two lines.
    bridge.AddExtendResponse("quiet", nullptr);
    bridge.OnGetMessage(151, R"({"func_name":"quiet"})");
    auto lines = cap.Texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "sdk扩展方法【nope】未注册，返回信息：{\"methodName\":\"***\"}");  // names count as personal data
    EXPECT_EQ(lines[1], "sdk扩展方法解析失败，找不到methodName，返回信息：{\"other\":1}");

    cap.Clear();
    // A name without its own interface is logged with its arguments, each followed by a comma, and
    // then goes out as an extension call. There each argument is keyed by its own text, so "a" and
    // 2 become {"a":"a","2":2}.
    bridge.SendMsg("pay", {"a", 2});
    bridge.SendMsg("ping");
    EXPECT_TRUE(cap.Contains("sdk接口未注册：pay  args：a,2,"));
    // An index above 0 shows that the "ping" line comes after the one for "pay".
    EXPECT_GT(LineOf(cap.Texts(), "sdk接口未注册：ping"), 0);
    EXPECT_TRUE(bridge.mExtendResponses.count("pay"));
    ASSERT_TRUE(VornTest::FramesUntil([&] { return cap.Contains("调用扩展方法【pay】成功，参数列表：{\"a\":\"a\",\"2\":2}"); }));
}

TEST(VornLauncher, StartStepsGoToAnalyticsOnTwoRoutesAndExitFallsBackToTheDialog) {
    LauncherScene scene;
    scene.Started();
    auto& bridge = LauncherScene::Bridge();
    // Drops whatever startup recorded, so that only the step sent below is compared.
    scene.tools->steps.clear();
    bridge.SendBiStepMsg(-1955);
    bridge.SendShuShuStepMsg(-1996);
    bridge.SendShuShuStepMsg(-1997);
    EXPECT_EQ(scene.tools->steps, (std::vector<std::string>{"-1955"}));
    ASSERT_EQ(scene.tools->tracks.size(), 2u);
    // The number travels as text under "step". This entry still holds -1996 after the shared map
    // has moved on to -1997, so the recorder kept its own copy.
    EXPECT_EQ(scene.tools->tracks[0], (std::pair<std::string, Json>{"app_step", {{"step", "-1996"}}}));
    EXPECT_EQ(scene.tools->tracks[1], (std::pair<std::string, Json>{"app_step", {{"step", "-1997"}}}));
    EXPECT_EQ(bridge.mShuShuStepDic, (Json{{"step", "-1997"}}));  // one map, reused

    // The default channel has no exit flow of its own.
    EXPECT_FALSE(VornSpace::VornDialog::m_instance);
    Platform::LogCapture cap;
    bridge.OnGetMessage(102, "INIT_FAIL");
    EXPECT_TRUE(cap.Contains("初始化失败:INIT_FAIL"));
    EXPECT_TRUE(VornSpace::VornDialog::m_instance);
}

namespace {
// An update slot that finds an app update while the init success passes (as the update module
// does) and clears its patch folder when asked.
class UpdateFindingAppUpdate : public LauncherTest::IdleUpdate {
public:
    std::filesystem::path patch;
    int clears = 0;
    bool raised = false;
    explicit UpdateFindingAppUpdate(std::filesystem::path folder) : patch(std::move(folder)) {
        // The handler captures this, so the object must stay alive for as long as the interceptor
        // can be called.
        VornListenerHandler::Instance().SetInterceptor(
            {this, "Intercept", [this](int code, const std::string& data) {
                 // Once: the module then stores the running app's version.
                 if (code == VornSpace::VornSDKCode::Init_Suc && !raised) {
                     // Set before the nested result is raised, so a later init success does not
                     // report the update again.
                     raised = true;
                     VornListenerHandler::Instance().OnResult(1112, "", true);
                 }
                 // Code and data go back unchanged, so the init success carries on to the
                 // listeners after the nested 1112 has been handled.
                 return VornListenerHandler::InterceptResult{false, code, data};
             }},
            {});
    }
    void ClearCache() override {
        ++clears;
        // remove_all accepts a folder that is already gone, so a repeated clear does no harm and
        // shows up only in the counter.
        std::filesystem::remove_all(patch);
    }
};
}  // namespace

TEST(VornLauncher, AnAppUpdateFoundDuringInitClearsThePatchFolder) {
    LauncherScene scene;
    const auto patch = scene.sdk.world.scope.dir / "patch";
    std::filesystem::create_directories(patch);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // launcher starts.
    std::ofstream(patch / ("bytes" + Platform::Application::bundleSuffix())) << "old code";
    std::shared_ptr<UpdateFindingAppUpdate> update;
    VornSpace::VornServiceFactory more;
    // The factory also stores the object in the test's variable, which gives the test access to
    // the very instance the launcher uses.
    more.CreateAssetsUpdate = [&] { return update = std::make_shared<UpdateFindingAppUpdate>(patch); };
    // Has to come before Started, since the update service is created on the way up.
    scene.sdk.InstallServices(more);
    Platform::LogCapture cap;
    scene.Started();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->clears, 1);
    EXPECT_FALSE(std::filesystem::exists(patch));
    EXPECT_TRUE(cap.Contains("收到sdk消息：【1112】Force_Update_End,"));
    EXPECT_FALSE(cap.Contains("sdk【1112】未注册"));
}

TEST(VornLauncher, OutsideAnswersNeverThrowAndEndInTheirLines) {
    LauncherScene scene;
    scene.Started();
    auto& bridge = LauncherScene::Bridge();
    const std::string deepArray = std::string(100000, '[') + std::string(100000, ']');
    std::string deepObject;
    // Builds well-formed JSON nested 70 levels deep, with a usable methodName at the top. Only its
    // depth can make the bridge refuse it.
    for (int i = 0; i < 70; ++i) deepObject += R"({"methodName":"share","a":)";
    deepObject += "1" + std::string(70, '}');
    // Known keys with values of the wrong type: a number, an array, an object, a boolean and a
    // fraction where text is expected.
    const std::string wrongTypes =
        R"({"isTiShen": 5, "debugLevel": ["all"], "app_version": {"v": 1}, "hasNotchScreen": true, "notchWight": 1.5})";
    const std::string huge = std::string(1 << 20, 'x');
    // Six codes times four answers gives 24 calls. They assert only that nothing is thrown; the
    // lines are checked further down.
    for (int code : {101, 1701, 2201, 700, 151, 152})
        for (const std::string* answer : std::initializer_list<const std::string*>{&deepArray, &deepObject, &wrongTypes, &huge})
            EXPECT_NO_THROW(bridge.OnGetMessage(code, *answer)) << code;
    // Deep answers count as no JSON object.
    bridge.OnGetMessage(2201, deepObject);
    EXPECT_TRUE(bridge.extraData().is_null());
    bridge.OnGetMessage(1701, deepObject);
    EXPECT_TRUE(bridge.appInfo.is_null());

    struct Row {
        int code;
        std::string answer, line;
    };
    // Each answer must produce its line first. 99999999999 is all digits but exceeds the 32-bit
    // maximum of 2147483647, so it counts as unreadable, just as 1.5 does.
    const Row rows[] = {
        {700, deepObject, "刘海屏解析异常:"},
        {700, "not json", "刘海屏解析异常:not json"},
        {700, R"({"hasNotchScreen": "true", "notchWight": "99999999999"})", "无法解析notchWight:"},
        {700, R"({"hasNotchScreen": true, "notchWight": 1.5})", "无法解析notchWight:"},
        {151, deepObject, "sdk扩展方法解析失败，返回信息："},
        {2201, R"({"isTiShen": "yes"})", "isTiShen不是布尔值，按false处理:yes"},
    };
    for (const Row& row : rows) {
        Platform::LogCapture cap;
        bridge.OnGetMessage(row.code, row.answer);
        EXPECT_EQ(LineOf(cap.Texts(), row.line), 0) << row.code << " " << row.answer.substr(0, 60);
    }
    // Answers that must pass in silence: a negative width is a valid number, a width is not
    // complained about when there is no notch, and " TRUE " is accepted despite its spaces and
    // capitals.
    Platform::LogCapture quiet;
    bridge.OnGetMessage(700, R"({"hasNotchScreen": "true", "notchWight": "-12"})");
    bridge.OnGetMessage(700, R"({"hasNotchScreen": "false", "notchWight": "x"})");
    bridge.OnGetMessage(2201, R"({"isTiShen": " TRUE "})");
    EXPECT_TRUE(quiet.Texts().empty());
    // A deep answer through the listener too.
    Deliver(2201, deepArray);
    EXPECT_TRUE(bridge.extraData().is_null());
}

TEST(VornLauncher, APlantedTokenNeverReachesALine) {
    LauncherScene scene;
    scene.Started();
    const std::string secret = "PLANTED-SECRET-7391";
    // The value sits in JSON fields with different names, and in plain text after both "=" and
    // ":", so masking has to work with and without a parsable object.
    const std::string rows[][2] = {
        {"101", R"({"env":"dev","token":")" + secret + R"("})"},
        {"4242", R"({"access_token":")" + secret + R"("})"},
        {"102", R"({"msg":"refused","session_key":")" + secret + R"("})"},
        {"2202", "failed: token=" + secret},
        {"151", R"({"methodName":"nope","sign":")" + secret + R"("})"},
        {"152", "plain answer, password: " + secret},
        {"700", R"({"hasNotchScreen":"true","notchWight":"wide","token":")" + secret + R"("})"},
        {"700", "refresh_token=" + secret + " and no JSON"},
    };
    Platform::LogCapture cap;
    // Goes through the listener so that its line is checked as well as the line of the bridge's
    // action.
    for (const auto& row : rows) Deliver(std::stoi(row[0]), row[1]);
    VornTest::Frames(5);
    for (const auto& line : cap.Texts()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Proves that these paths did write something; without it, a silent bridge would pass the
    // search above.
    for (const char* expected : {"SDK初始化完毕", "sdk【4242】未注册", "初始化失败:", "获取初始化扩展数据失败:",
                                 "sdk扩展方法【nope】未注册", "sdk扩展方法解析失败", "无法解析notchWight:", "刘海屏解析异常:"})
        EXPECT_TRUE(cap.Contains(expected)) << expected;
}
