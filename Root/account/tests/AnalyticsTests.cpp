// The analytics wrapper: the step funnel, the events as the client receives them, the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Root/account/tests/ToolsWorld.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDKImpl.h"
#include "Root/sdk/Kit/VornTips.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace ToolsTest;
using VornSpace::ShuShuConstConfiguration;
using VornSpace::ShuShuSDK;
using VornSpace::VornListenerHandler;

namespace {

// Tools whose step reporting throws.
class ThrowingTools : public VornSpace::IToolSDK {
public:
    // The message thrown here is what the test on throwing steps looks for in the log. The other
    // overrides answer with empty values, so nothing but step reporting can fail through this
    // class.
    void GameStepInfo(const std::string&, const Json&) override { throw std::runtime_error("analytics down"); }
    std::string GetCarrierType() override { return ""; }
    std::string GetNetworkType() override { return ""; }
    int GetVersionCode() override { return 0; }
    void DownloadAndInstallApk(const std::string&, const std::string&) override {}
};

}  // namespace

TEST(AccountAnalytics, TheStepMapGivesEachCodeItsStepAndOtherCodesNone) {
    ToolsScene scene;
    const auto& map = ShuShuConstConfiguration::TrackingEventMap();
    // The two counts belong together: 52 codes here and 52 distinct steps in the set below. If two
    // codes shared a step, the set would be smaller than the map. Adding a code means raising both
    // numbers.
    EXPECT_EQ(map.size(), 52u);
    std::set<std::string> steps;
    for (const auto& [code, step] : map) {
        EXPECT_EQ(ShuShuConstConfiguration::GetTrackingStep(code), step);
        steps.insert(step);
    }
    EXPECT_EQ(steps.size(), 52u) << "every step is one code's";
    // Literal pairs are needed besides the loop above, which compares the map with the lookup and
    // would not notice a step that is wrong in both.
    const std::pair<int, const char*> spots[] = {{101, "-20201"}, {1102, "-40300"}, {50202, "-51005"},
                                                 {50401, "-61001"}, {1504, "-60603"}, {2803, "-70202"}};
    for (auto [code, step] : spots) EXPECT_EQ(ShuShuConstConfiguration::GetTrackingStep(code), step) << code;
    // A code without a step answers with the empty string and does not throw, not even for 0 or a
    // negative code. Several of these are real results, such as 121 and 161, so an accidental new
    // entry for them in the map would show up here.
    for (int code : {0, 103, 121, 122, 131, 141, 161, 1601, 5001, 500, 700, 916, 10001, -1})
        EXPECT_EQ(ShuShuConstConfiguration::GetTrackingStep(code), "") << code;
}

TEST(AccountAnalytics, TheInterceptorSendsStepsOnlyNeverDeliversAndKeepsTheResult) {
    ToolsScene scene;
    scene.Prepare();
    auto events = std::make_shared<VornTest::EventRecorder>();
    // The recorder sees each result as it leaves the pipeline, which lets the test compare what
    // was delivered with what was sent as a step.
    VornListenerHandler::Instance().SetEventListener(events, {});
    auto ids = VornListenerHandler::Instance().InterceptorIds();
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front().first, ToolsScene::ShuShu().get()) << "the analytics interceptor is the first";
    EXPECT_EQ(VornSpace::VornServices::ShuShuSDK(), ToolsScene::ShuShu());

    // Codes outside the map, and results that secrets ride on, send no step and no data.
    const std::string secret = R"({"vorn_token":"TokenInTheResult-9Z"})";
    // Nine results give four steps. The first three 1102 in a row send -40300 once, 1001 sends
    // -40101, and the next 1102 sends -40300 again because another step came between. 141, 121 and
    // 700 have no step, and 1401 sends -60201.
    for (int code : {1102, 1102, 1102, 1001, 1102, 141, 121, 700, 1401}) VornListenerHandler::Instance().OnResult(code, secret);
    EXPECT_EQ(scene.Steps(), (std::vector<std::string>{"-40300", "-40101", "-40300", "-60201"}));
    // All nine arrive, including the repeated 1102 and the codes without a step: leaving out a
    // step must not hold back the result itself.
    ASSERT_EQ(events->events.size(), 9u);
    for (const auto& e : events->events) EXPECT_EQ(e.second, secret) << "the data reaches the listeners unchanged";
    // The search runs over the dump of the recorded client calls, so the token would be found in
    // whatever property or call it had slipped into.
    EXPECT_EQ(Platform::Analytics::Calls().dump().find("TokenInTheResult"), std::string::npos);
    EXPECT_FALSE(ToolsScene::ShuShu()->IsStarted()) << "steps go out whether or not the client started";
}

TEST(AccountAnalytics, AThrowingStepLogsTwoLinesAndThePipelineGoesOn) {
    ToolsScene scene;
    auto factory = VornSpace::VornAccount::Factory();
    // Just this maker is replaced in the account library's own factory. It is done before the
    // factory is installed, so the services are made with the throwing tools from the start.
    factory.CreateToolSDK = [] { return std::make_shared<ThrowingTools>(); };
    VornSpace::VornServices::SetFactory(factory);
    // Called for its effect alone; the returned object is not used.
    ToolsScene::ShuShu();
    auto listener = std::make_shared<VornTest::EventRecorder>();
    VornListenerHandler::Instance().SetEventListener(listener, {});
    VornListenerHandler::Instance().OnResult(1401, "role");
    // The first line names the code and its step, here 1401 and -60201, and the second carries the
    // exception's own text. A maintainer reading the log needs both to find the cause.
    EXPECT_TRUE(scene.sdk.Contains("VornSDK内部打点报错，code=1401 step=-60201"));
    EXPECT_TRUE(scene.sdk.Contains("analytics down"));
    // One delivery, no more and no less: the exception is caught around the step and neither
    // swallows nor repeats the result.
    EXPECT_EQ(listener->Codes(), std::vector<int>{1401});
}

TEST(AccountAnalytics, StepTrackSendsTheStepWithTheCommonPropertiesOrRefuses) {
    ToolsScene scene;
    auto s = ToolsScene::ShuShu();
    s->StepTrack("-40001", nullptr);
    ASSERT_EQ(scene.Events().size(), 1u);
    Json expected = ToolsScene::Common();
    expected["step"] = "-40001";
    // The whole object is compared, so a stray property, or a cps member with an empty value,
    // would fail here.
    EXPECT_EQ(scene.Events()[0]["properties"], expected) << "no cps while the configuration text is empty";

    // The caller's values win, empty and null values go, cps rides along once set.
    VornSpace::VornSDKCache::cps = "{\"op\":1}";
    // Moves the time between the two events, so that client_time below has to be read anew and
    // cannot be the first event's.
    scene.world.clock.Advance(5);
    // One member for each rule: game_name clashes with a common property, "empty" and "nothing"
    // have to disappear, and the number has to come through as it is.
    Json mine = {{"game_name", "mine"}, {"empty", ""}, {"nothing", nullptr}, {"n", 3}, {"list", Json::array()}};
    // The copy is compared at the end to show that merging and dropping happen on StepTrack's own
    // data and not in the caller's object.
    const Json before = mine;
    s->StepTrack("-1", mine);
    auto p = scene.Events().back()["properties"];
    EXPECT_EQ(p["game_name"], "mine");
    EXPECT_EQ(p["cps"], "{\"op\":1}");
    EXPECT_EQ(p["client_time"], ToolsScene::Common()["client_time"]) << "the test clock's time";
    EXPECT_FALSE(p.contains("empty"));
    EXPECT_FALSE(p.contains("nothing"));
    EXPECT_EQ(p["n"], 3);
    EXPECT_EQ(mine, before);

    // A step made of white space alone counts as missing, just like an empty one. The three values
    // give three log lines and no exception.
    for (const char* bad : {"", "  ", "\n"}) s->StepTrack(bad, nullptr);
    EXPECT_EQ(scene.sdk.Count(" step 无效"), 3u);
    // The step is the one property a caller may not bring along. Where game_name above simply won
    // over the common value, a second "step" throws.
    EXPECT_THROW(s->StepTrack("-2", Json{{"step", "-3"}}), VornSpace::ArgumentException);
    // Still the two events from before: neither the three blank steps nor the throwing call got as
    // far as the client.
    EXPECT_EQ(scene.Events().size(), 2u);
}

TEST(AccountAnalytics, TrackChecksNamesAndKeysAndNeverChangesTheCallersMap) {
    ToolsScene scene;
    auto s = ShuShuSDK::GetInstance();
    struct Case {
        std::string name;
        Json props;
        const char* badKeyLine;  // the key line, or null
    };
    // The names break the rule at the start (a digit, a letter outside ASCII), at the end (a line
    // break) and in length: "a" plus 50 letters is 51 characters, one over the limit. The two bad
    // keys come with the good name "ok", so the key alone causes the refusal. In the second of
    // them a valid key stands beside the bad one, and the whole event is still refused.
    const Case refused[] = {
        {"9start", Json::object(), nullptr},
        {"ok", Json{{"has blank", 1}}, "has blank 无效"},
        {"ok", Json{{"fine", 1}, {"名字", 2}}, "名字 无效"},
        {"line\n", Json::object(), nullptr},
        {"é_event", Json::object(), nullptr},
        {"", nullptr, nullptr},
        {"a" + std::string(50, 'b'), nullptr, nullptr},
    };
    for (const auto& c : refused) {
        // A new capture for each row, so that a line logged for one row cannot satisfy the check
        // of the next.
        VornTest::LogCapture lines;
        s->Track(c.name, c.props);
        EXPECT_TRUE(lines.Contains("事件名称 或 属性值的key 无效")) << c.name;
        // The row's key line is looked for in addition to the general one, because the general
        // line does not say which key was at fault.
        if (c.badKeyLine) { EXPECT_TRUE(lines.Contains(c.badKeyLine)) << c.name; }
    }
    EXPECT_TRUE(scene.Events().empty());

    // The launcher's one map, reused for every step: each event gets a fresh time, the map stays.
    VornSpace::VornSDKCache::cps = "ops";
    Json reused = {{"step", "-1996"}};
    // One letter plus 49 is 50 characters, the longest name that is accepted. Together with the 51
    // in the table above this fixes the limit from both sides.
    s->Track("a" + std::string(49, 'b'), reused);
    scene.world.clock.Advance(3);
    s->Track("app_step", reused);
    auto events = scene.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0]["properties"]["client_time"], events[1]["properties"]["client_time"]);
    // Common() is asked after the clock moved, so it gives the time of the second event. A
    // client_time written into the reused map by the first call would fail here.
    EXPECT_EQ(events[1]["properties"]["client_time"], ToolsScene::Common()["client_time"]);
    EXPECT_EQ(events[1]["properties"]["cps"], "ops");
    EXPECT_EQ(events[1]["properties"]["step"], "-1996");
    EXPECT_EQ(reused, (Json{{"step", "-1996"}})) << "no cps, no common property in the caller's map";
}

TEST(AccountAnalytics, TheNamePatternAgreesWithPython) {
    // Names the interpreter `python`, which the command line further down uses.
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // The names go to Python as JSON, so line breaks and letters outside ASCII arrive unharmed. A
    // shell argument could not be relied on for that.
    const std::vector<std::string> names = {"a", "A9_", "_a", "9a", "a b", "ab\n", "a\nb", "aé", "ǅa", "a-b",
                                            "a" + std::string(49, 'z'), "a" + std::string(50, 'z'), "", "Z_9_z"};
    auto dir = OrvaneTest::ScratchDir("analytics_names");
    Json list = names;
    std::ofstream(dir / "names.json") << list.dump();
    // fullmatch matters for "ab\n": a pattern ending in $ would accept it, since $ also matches
    // before a final line break.
    std::ofstream(dir / "check.py") << R"(import json, re, sys
names = json.load(open(sys.argv[1], encoding="utf-8"))
print("".join("1" if re.fullmatch(r"[a-zA-Z]{1}[0-9a-zA-Z_]{0,49}", n, re.ASCII) else "0" for n in names))
)";
    std::string expected;
    // One digit per name in the order of the list, so a difference between the two strings points
    // at the name. For this list it is 11000000001001.
    for (const auto& n : names) expected += ShuShuSDK::IsValidName(n) ? "1" : "0";
    // print ends its output with a line break, hence the one added to the expected text.
    EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote((dir / "check.py").string()) + " " +
                              OrvaneTest::Quote((dir / "names.json").string())),
              expected + "\n");
    // Reached even after a mismatch, because the check above is an EXPECT and does not leave the
    // test.
    std::filesystem::remove_all(dir);
}

TEST(AccountAnalytics, UserAndSuperPropertiesReachTheClientAsTheirOperationsSay) {
    ToolsScene scene;
    auto s = ToolsScene::ShuShu();
    // Set before the calls so that the two operations can be told apart: user properties take cps
    // along, super properties do not.
    VornSpace::VornSDKCache::cps = "ops";
    s->UserSet(Json{{"level", 3}});
    s->ShushuData_SuperProperties(Json{{"vip", true}});
    // The two calls with bad keys are each refused as a whole with one log line, which makes the
    // count of two below.
    s->UserSet(Json{{"bad key", 1}});
    s->ShushuData_SuperProperties(Json{{"1bad", 1}});
    // Null is not a refusal: the call still goes out, with cps as its single property.
    s->UserSet(nullptr);
    EXPECT_EQ(scene.sdk.Count("属性值的key 无效"), 2u);
    auto users = ToolsScene::Calls("UserSet");
    // Three UserSet calls were made and two arrive. The one missing is the call with the bad key.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]["properties"], (Json{{"level", 3}, {"cps", "ops"}}));
    EXPECT_EQ(users[1]["properties"], (Json{{"cps", "ops"}}));
    auto supers = ToolsScene::Calls("SetSuperProperties");
    ASSERT_EQ(supers.size(), 1u);
    EXPECT_EQ(supers[0]["properties"], (Json{{"vip", true}})) << "no cps, no common property";
}

TEST(AccountAnalytics, TheStartTakesChannelParametersThenArgumentsOrRefuses) {
    struct Case {
        std::string channelAppId, channelUrl, channelId, appId, serverUrl;
        bool started;
        std::string startedWith;
        bool warnings;
    };
    // The channel's pair wins if both parts are filled in, as in the first row. In the second a
    // blank address makes the pair unusable and the arguments take over. Rows with channel 1001
    // log the three warnings when they fall back, and rows with channel 7 fall back silently. A
    // blank argument refuses the start in either case.
    const Case cases[] = {
        {"ch-app", "https://ta.example/c", "1001", "", "", true, "ch-app", false},
        {"ch-app", " ", "1001", "arg-app", "https://ta.example/a", true, "arg-app", true},
        {"", "", "1001", "arg-app", "https://ta.example/a", true, "arg-app", true},
        {"", "", "7", "arg-app", "https://ta.example/a", true, "arg-app", false},
        {"", "", "1001", "arg-app", "  ", false, "", true},
        {"", "", "7", "", "", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channelAppId + "|" + c.channelId + "|" + c.appId + "|" + c.serverUrl);
        // A scene per row, so that a start in one row does not count as the start of the next.
        ToolsScene scene;
        scene.channel->appId = c.channelAppId;
        scene.channel->serverUrl = c.channelUrl;
        scene.channel->channelId = c.channelId;
        scene.Prepare();
        VornTest::LogCapture lines;
        // The 243 is looked for again below as the events handed to EnableAutoTrack.
        ToolsScene::Tools()->SetShushuConfig(c.appId, c.serverUrl, true, 243);
        EXPECT_EQ(ToolsScene::ShuShu()->IsStarted(), c.started);
        // The static flag has to agree with IsStarted in refused rows too, although those come
        // after rows that did start.
        EXPECT_EQ(ShuShuSDK::mInited, c.started);
        auto starts = ToolsScene::Calls("Start");
        const std::string warnings[] = {
            "数数SDK的 appId 或 serverUrl 未在后台进行配置！请检查后台配置！",
            "从VornSDK的0.1.12版本开始，数数SDK相关初始化参数已支持在挂接后台进行配置，并在打包工具打包时写入到包体中，优先级高于代码设置的参数，请优先使用挂接后台配置的方案。",
            "本次将会尝试使用代码中传入的参数进行数据上报！"};
        auto all = lines.All();
        if (c.warnings) {
            // Searching on from the last hit checks the order as well as the presence. Once a
            // warning is missing, `at` is npos and the searches after it fail too.
            size_t at = 0;
            for (const auto& w : warnings) {
                at = all.find(w, at);
                EXPECT_NE(at, std::string::npos) << w;
            }
        } else {
            for (const auto& w : warnings) EXPECT_EQ(all.find(w), std::string::npos);
        }
        if (c.started) {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0]["appId"], c.startedWith);
            EXPECT_EQ(ToolsScene::Calls("EnableAutoTrack").at(0)["events"], 243);
            auto carrier = VornSpace::VornShushu::m_instance;
            ASSERT_TRUE(carrier);
            auto config = carrier->gameObject()->GetComponent<Platform::AnalyticsConfig>();
            ASSERT_TRUE(config);
            // An ASSERT, since projects[0] is read next.
            ASSERT_FALSE(config->projects.empty());
            EXPECT_EQ(config->projects[0]->appId, c.startedWith);
            // Compares the configuration component with what the client was started with, so the
            // two cannot drift apart.
            EXPECT_EQ(config->projects[0]->serverUrl, starts[0]["serverUrl"]);
            EXPECT_TRUE(config->enableLog);
            // The refusal line contains this word, so its absence shows that a successful start
            // logs no refusal.
            EXPECT_EQ(all.find("无效"), std::string::npos);
        } else {
            EXPECT_TRUE(starts.empty());
            EXPECT_TRUE(lines.Contains("代码中传入的数数SDK的 appId 或 serverUrl 无效！"));
            EXPECT_EQ(AccountTest::AccountScene::Toast(), "ShushuSDK  appId or serverUrl invalide!");
        }
    }
}

TEST(AccountAnalytics, TheFacadeReportsRequestStepsOnlyOnceStarted) {
    ToolsScene scene;
    scene.Prepare();
    scene.world.clock.Advance(2);
    VornSpace::VornSDK::GetAppInfo();
    // Unlike the interceptor's steps, which go out before the client has started, the request step
    // waits for the start.
    for (const auto& s : scene.Steps()) EXPECT_NE(s, "-60500");
    ToolsScene::Tools()->SetShushuConfig("app", "https://ta.example/", false, 243);
    scene.world.clock.Advance(2);
    VornSpace::VornSDK::GetAppInfo();
    auto steps = scene.Steps();
    // Two requests were made and one step counts: the request before the start is not kept and
    // sent later.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "-60500"), 1);
}

// The operation configuration of the read-only data folder rides along with the request steps.
TEST(AccountAnalytics, InitOperationReadsTheOperationConfigurationThatTheStepsSendAsCps) {
    ToolsScene scene;
    const auto streaming = scene.world.scope.dir / "streaming";
    std::filesystem::create_directories(streaming);
    // The folder is a setting of the whole process. It is saved here and put back at the end, so
    // that later tests do not read from this scratch folder.
    const std::string before = Platform::Application::streamingAssetsPath();
    Platform::Application::streamingAssetsPath(streaming.string());
    scene.Prepare();
    // The client has to be started, because request steps are not sent before that and cps would
    // have nothing to travel with.
    ToolsScene::Tools()->SetShushuConfig("app", "https://ta.example/", false, 243);

    // No file: nothing to send, an SDK warning names the file.
    VornSpace::VornSDK::Impl().InitOperation();
    EXPECT_EQ(VornSpace::VornSDKCache::cps, "");
    EXPECT_TRUE(scene.sdk.Contains(VornSpace::VornSDKImpl::OPERATION_CONFIG_FILE));

    // A JSON object followed by a carriage return and a plain second line. Code that parsed the
    // text, read one line or trimmed line ends would change it.
    const std::string text = "{\"campaign\":\"spring\"}\r\nline two";
    // Binary mode keeps the stream from translating line ends on platforms that do so, and the
    // comparison below is exact.
    std::ofstream(streaming / VornSpace::VornSDKImpl::OPERATION_CONFIG_FILE, std::ios::binary) << text;
    VornSpace::VornSDK::Impl().InitOperation();
    EXPECT_EQ(VornSpace::VornSDKCache::cps, text) << "the whole text, as it stands";
    scene.world.clock.Advance(2);
    VornSpace::VornSDK::GetAppInfo();
    // Without this flag the loop would also pass when no event carried the step at all.
    bool sent = false;
    for (const auto& e : scene.Events())
        if (e["properties"].value("step", "") == "-60500") {
            EXPECT_EQ(e["properties"].value("cps", ""), text);
            sent = true;
        }
    EXPECT_TRUE(sent);
    Platform::Application::streamingAssetsPath(before);
}

TEST(AccountAnalytics, TheClientFlushesPendingEventsAsJsonLinesAndKeepsItsDeviceId) {
    ToolsScene scene;
    auto s = ToolsScene::ShuShu();
    const std::string id = s->GetAccountID();
    EXPECT_EQ(id.size(), 32u);
    // As long as no account id is set, the distinct id and the account id are the same 32
    // characters.
    EXPECT_EQ(ToolsScene::Tools()->ShushuDataGetDistinctId(), id);
    // Changes the account only; the flushed line below must still carry the first id as its device
    // id.
    s->SetAccountID("account-7");
    s->StepTrack("-1", nullptr);
    // One StepTrack leads to two lines in the file. The second event comes from Test(), which also
    // writes out what is pending.
    s->Test();
    std::ifstream in(Platform::Analytics::FlushFile());
    std::vector<Json> lines;
    // Each line must be a complete JSON value by itself; a broken one makes parse throw and fails
    // the test.
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "app_step");
    EXPECT_EQ(lines[0]["accountId"], "account-7");
    EXPECT_EQ(lines[0]["deviceId"], id);
    EXPECT_TRUE(Platform::Analytics::Pending().empty());
    // The id survives a reset of the client's state, so it is read back from storage and not made
    // anew.
    Platform::Analytics::ResetForTests();
    EXPECT_EQ(Platform::Analytics::DeviceId(), id) << "kept per install";
}
