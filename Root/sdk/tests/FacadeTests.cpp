// The SDK facade and start-up chain over the dev server with the SDK back-end profile: the
// preparation, init for each kind of channel, throttled and checked operations, the exit and
// logout flows, the role-report debounce and the JSON forms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Native/JavaFake.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/Pointer.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Channel/VornSDKAndroid.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Kit/VornDialog.h"
#include "Root/sdk/Kit/VornTimmer.h"
#include "Root/sdk/Kit/VornTips.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornUtils.h"
#include "Root/sdk/tests/SdkFacadeSupport.h"

using namespace VornSpace;
using Platform::JavaFake;
using Json = Platform::Json;
using VornTest::SdkScene;

namespace {

// A native channel SDK answering its probe, with the activity's channel id and domains.
void InstallNative(JavaFake& java, const std::string& channelId) {
    auto sdk = java.Class(VornSDKAndroid::NATIVE_SDK_CLASS);
    sdk.Static("getInstance", JavaFake::Answer(sdk.NewObject())).Method("getVornSDKVersion", JavaFake::Answer("3.1.0"));
    java.Activity("com.game.MainActivity")
        .Method("getChannelId", JavaFake::Answer(channelId))
        .Method("getVornCenterDomain", JavaFake::Answer("http://center.example//"))
        .Method("getVornRoleDomain", JavaFake::Answer("http://role.example"))
        .Method("notifyNative", JavaFake::Answer(nullptr));
}

// Works on the member names the fake reports. It is used in both directions: "notifyNative" has to
// be there for the native channel and absent when the default channel was taken instead.
bool Reached(const JavaFake& java, const std::string& member) {
    auto m = java.Members();
    return std::find(m.begin(), m.end(), member) != m.end();
}

std::string TextAt(const Platform::Ref<Platform::SceneObject>& root, const std::string& path) {
    auto o = root->FindChild(path);
    return o ? o->GetComponent<Platform::Text>()->GetText() : "<none>";
}

// Index of the first line at or after `from` containing `part`; -1 when none.
int LineIndex(const std::vector<VornTest::LogLine>& lines, const std::string& part, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].text.find(part) != std::string::npos) return i;
    // The caller passes the index after its last match and expects a larger one back. A miss
    // therefore fails even on the first search, where the last match is still -1 and -1 is not
    // greater than -1.
    return -1;
}

// The tools slot: an interceptor like the stand-in's, and the listener count at its creation.
class LastHandler : public IToolSDKHandler {
public:
    // Registers itself as the owner, so the entry can later be matched to this object by address.
    // The interceptor hands code and data on unchanged, which keeps the results seen by later
    // interceptors and listeners the same.
    LastHandler() {
        VornListenerHandler::Instance().SetInterceptor(
            {this, "Intercept", [](int code, const std::string& data) { return VornListenerHandler::InterceptResult{false, code, data}; }},
            {});
    }
};

// Moves the world in quarter-second frames until the clock reaches `until`; from 0 to 0.5 that is
// two frames, and a time already reached runs none. The 1e-9 stops a tiny rounding shortfall from
// costing one more frame, which would shift the exact times compared later.
void RunUntil(VornTest::KitWorld& world, double until) {
    while (Platform::Time::realtimeSinceStartup() + 1e-9 < until) world.Frame(0.25);
}

// Compared as text with both the delivered 101 and the cached GameExtraData, so key order and
// spacing count, not just the JSON meaning.
const std::string kExtra = R"({"env":"dev","notice":"welcome"})";

}  // namespace

TEST(SdkFacade, FirstSetListenerPreparesTheSdkThenAddsTheListener) {
    SdkScene scene;
    Log::enable = true;
    std::shared_ptr<IToolSDKHandler> last;
    // Any value other than 0 serves here: if the factory below were not called, the later check
    // for 0 would fail instead of passing by accident.
    size_t listenersWhenLastMade = 99;
    VornServiceFactory f;
    // Runs in the middle of the preparation, when the tools slot is created, so it samples the
    // listener count at that moment. The assignment inside the return also keeps a reference to
    // the handler, whose address is needed for the order check.
    f.CreateToolSDKHandler = [&] {
        listenersWhenLastMade = VornListenerHandler::Instance().ListenerCount();
        return last = std::make_shared<LastHandler>();
    };
    scene.InstallServices(f);
    VornTest::LogCapture log;
    // Shows that the scene itself has registered nothing, so the ten entries found further down
    // come from the first SetListener.
    ASSERT_EQ(VornListenerHandler::Instance().InterceptorCount(), 0u);

    VornSDK::SetListener(scene.listener);
    EXPECT_EQ(listenersWhenLastMade, 0u) << "the handlers come before the listener";
    EXPECT_EQ(VornListenerHandler::Instance().ListenerCount(), 1u);

    auto& impl = SdkScene::Impl();
    // The slots are held through pointers to different interfaces. A dynamic_cast to const void*
    // yields the address of the complete object, which is what a handler passes as `this` when it
    // registers, so the two can be compared.
    auto id = [](const auto& p) { return dynamic_cast<const void*>(p.get()); };
    const void* core = id(VornSDKImpl::_vornCore);
    // Vector equality checks the order as well as the content. The core appears twice with one
    // address, and its two entries are told apart by their names; the tools handler made by the
    // factory above closes the list.
    std::vector<std::pair<const void*, std::string>> expected = {
        {id(scene.shuShu), "Intercept"},         {core, "CoreInterceptor"},          {core, "NotifyNative"},
        {id(impl._userAuth), "Intercept"},       {id(impl._assetsUpdate), "Intercept"}, {id(impl._serverInfo), "Intercept"},
        {id(impl._gameService), "Intercept"},    {id(impl._payment), "Intercept"},   {id(impl._vornConfiguration), "Intercept"},
        {id(last), "Intercept"}};
    EXPECT_EQ(VornListenerHandler::Instance().InterceptorIds(), expected);

    auto lines = log.Lines();
    int at = -1;
    for (const std::string& part :
         {std::string("VornSDK is in the process of being prepared"), Platform::Application::runtimeVersion(),
          std::string(Platform::SystemLanguageName(Platform::Application::systemLanguage())), std::string("VornSDK版本:1.0.1"),
          std::string("] Init\r\n"), std::string(VornCore::NO_NATIVE_WARNING)}) {
        int next = LineIndex(lines, part, at + 1);
        EXPECT_GT(next, at) << "in order: " << part << "\n" << log.All();
        // After a miss `next` is -1; keeping the larger value lets the remaining parts be checked
        // from the last real match instead of from the top of the log.
        at = std::max(at, next);
    }
    EXPECT_EQ(VornGlobal::GetSysTemTag(), "android");
    EXPECT_TRUE(VornTimmer::m_instance);
    EXPECT_TRUE(VornSDKBridge::GetInstance());

    VornSDK::SetListener(scene.listener);  // prepared once; no duplicate
    // Null adds nothing. The count of 1 below is the scene's listener, registered once although it
    // was passed twice.
    VornSDK::SetListener(nullptr);
    EXPECT_EQ(log.Count("VornSDK is in the process of being prepared"), 1u);
    EXPECT_EQ(VornListenerHandler::Instance().ListenerCount(), 1u);
    EXPECT_EQ(VornListenerHandler::Instance().InterceptorCount(), 10u);
}

// Table-driven: a row arranges its scene, initialises, may look at the state before any frame has
// run, then waits for the listener's first result and compares it with `code` and `data`. Success
// arrives as 101 and failure as 102; the row's own check then looks at the URLs, the cache, the
// log and the requests.
TEST(SdkFacade, InitForEachKindOfChannel) {
    using Check = std::function<void(SdkScene&, VornTest::LogCapture&, JavaFake&)>;
    struct Row {
        std::string name;
        std::function<void(SdkScene&, JavaFake&)> arrange;
        Check afterInit;  // before any frame
        int code;
        // A function rather than a plain string, because the row table is built before any scene
        // exists. It is called with the row's scene after the result has arrived.
        std::function<std::string(SdkScene&)> data;
        Check check;
    };
    auto none = [](SdkScene&, JavaFake&) {};
    // A copy of the normal init answer, taken from the first route of the profile. The missing-key
    // row erases a key from its own copy, so this depends on the init route staying first in that
    // list.
    Json initAnswer = VornTest::SdkProfile()["routes"][0]["json"];

    const std::vector<Row> rows = {
        {"default channel, id 1: the table is fetched", none,
         [](SdkScene& s, VornTest::LogCapture&, JavaFake&) {
             // The channel reports its success inside the Init call, but the table still has to
             // come from the server, which needs frames. So there is no 103 yet and nothing is
             // queued for the listener.
             EXPECT_EQ(s.events->Codes(), std::vector<int>{101}) << "the channel's own 101 only";
             EXPECT_EQ(VornSDKBridge::Pending(), 0u) << "not delivered";
         },
         101, [](SdkScene&) { return kExtra; },
         [](SdkScene& s, VornTest::LogCapture& log, JavaFake&) {
             auto got = s.server.RequestsFor(VornTest::kInitPath);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0]["method"], "GET");
             EXPECT_EQ(got[0]["query"]["v_c_version"], "1.0.1");
             EXPECT_EQ(got[0]["query"]["version"], Platform::Application::version());
             EXPECT_TRUE(log.Contains("Init_Url = " + s.Url(VornTest::kInitPath)));
             // The number after "p" is the channel id: p1 with id 1 here, p1001 in the native row.
             EXPECT_EQ(VornSDKUrls::Get_Server_List_Url, s.Url("/api/p1/server_list/o_system/android"));
             EXPECT_EQ(VornSDKUrls::Report_Role_Info_Url, s.Url("/roles/report/role_info"));
             EXPECT_EQ(VornSDKCache::GameExtraData, kExtra);
             EXPECT_EQ(VornSDKCache::channel_id, "1");
             EXPECT_EQ(s.events->Codes(), (std::vector<int>{101, 103})) << "101 is delivered from the core's 103";

             VornSDK::Init(true, "");  // a second Init does nothing
             // Five frames give a second request or a second callback, had there been one, the
             // time to show up before the counts are taken.
             VornTest::Frames(5);
             EXPECT_TRUE(log.Contains("VornSDK has been initialized; this Init is ignored"));
             EXPECT_EQ(s.server.RequestsFor(VornTest::kInitPath).size(), 1u);
             EXPECT_EQ(s.listener->calls.size(), 1u);
         }},
        {"native channel 1001: the table is generated within the channel's pass",
         [](SdkScene&, JavaFake& java) { InstallNative(java, "1001"); },
         [](SdkScene& s, VornTest::LogCapture&, JavaFake&) {
             // Plays the native side's success message through the bridge. No fetch is needed for
             // this channel, so the 103 follows within the same call, before a frame runs. The
             // listener's 101 waits in the bridge queue and carries the native "native ok" as its
             // data, not the extra data of the fetched table.
             VornSDKBridge::GetInstance()->OnAndroidResult(R"({"code":101,"msg":"native ok"})");
             EXPECT_EQ(s.events->Codes(), (std::vector<int>{101, 103}));
             EXPECT_EQ(VornSDKBridge::Pending(), 1u) << "the listener's 101 was queued inside the pass";
         },
         101, [](SdkScene&) { return std::string("native ok"); },
         [](SdkScene& s, VornTest::LogCapture& log, JavaFake& java) {
             // The addresses come from the two domains the activity answered: the server list from
             // the centre domain, the user info from the role domain. With nothing to fetch,
             // Init_Url stays empty.
             EXPECT_TRUE(s.server.Requests().empty());
             EXPECT_EQ(VornSDKUrls::Get_Server_List_Url, "http://center.example/api/p1001/server_list/o_system/android");
             EXPECT_EQ(VornSDKUrls::Get_User_Info_Url, "http://role.example/roles/role/info");
             EXPECT_EQ(VornSDKUrls::Init_Url, "");
             EXPECT_EQ(VornSDKCache::channel_id, "1001");
             EXPECT_TRUE(log.Contains("Center_Domain = http://center.example//"));
             EXPECT_FALSE(log.Contains(VornCore::NO_NATIVE_WARNING));
             EXPECT_TRUE(Reached(java, "notifyNative")) << "every code is told to the native channel";
         }},
        {"native channel answering 99: the default channel", [](SdkScene&, JavaFake& java) { InstallNative(java, "99"); },
         [](SdkScene&, VornTest::LogCapture& log, JavaFake&) {
             // Compares the log channel and the whole text line by line, since a plain search of
             // the log would also accept the same words logged at another level.
             bool warned = false;
             for (const auto& l : log.Lines())
                 warned |= l.channel == EngineLog::Channel::Warning && l.text == VornCore::NO_NATIVE_WARNING;
             EXPECT_TRUE(warned) << log.All();
             ASSERT_TRUE(VornTips::m_instance);  // shown for 3 s of game time
             EXPECT_EQ(TextAt(VornTips::m_instance->gameObject(), "Tips/Text"), VornCore::NO_NATIVE_TOAST);
         },
         101, [](SdkScene&) { return kExtra; },
         [](SdkScene&, VornTest::LogCapture&, JavaFake& java) {
             // This is the default channel's own answer, which shows that the fallback really
             // replaced the native channel although its class and probe answered. The 101 above
             // likewise carries the fetched extra data.
             EXPECT_EQ(VornSDK::GetSubChannelId(), "SubChannelId");
             EXPECT_FALSE(Reached(java, "notifyNative"));
         }},
        {"default channel configured with 100: init fails, nothing thrown",
         [](SdkScene&, JavaFake&) { VornConfigManager::Instance().GetConfig().channelId = "100"; }, nullptr, 102,
         [](SdkScene&) { return SdkScene::Text("INIT_FAIL"); },
         [](SdkScene& s, VornTest::LogCapture& log, JavaFake&) {
             // With id 100 the default channel is asked for a centre domain, which it treats as a
             // call that must not happen. The error ends up in the log and as a 102 with the
             // INIT_FAIL text, before any request goes out.
             EXPECT_TRUE(log.Contains("此接口不应该被调用到，请检查代码。GetVornCenterDomain"));
             EXPECT_TRUE(log.Contains("init vorn sdk error:"));
             EXPECT_TRUE(s.server.Requests().empty());
         }},
        {"a refusing envelope",
         [](SdkScene& s, JavaFake&) {
             // Status 0 marks a refusal even though the HTTP exchange succeeds. The server's own
             // msg then becomes the data of the 102, in place of the general INIT_FAIL text.
             s.server.AddJsonRoute("GET", VornTest::kInitPath, {{"status", 0}, {"msg", "停服维护"}, {"data", Json::object()}});
         },
         nullptr, 102, [](SdkScene&) { return std::string("停服维护"); },
         [](SdkScene& s, VornTest::LogCapture&, JavaFake&) {
             // Init_Url is set before the request is sent, so it survives the refusal; the other
             // URLs are taken from the answer and stay empty.
             EXPECT_EQ(VornSDKUrls::Init_Url, s.Url(VornTest::kInitPath));
             EXPECT_EQ(VornSDKUrls::Get_Hotupdate_Info_Url, "");
         }},
        {"a missing required key",
         [initAnswer](SdkScene& s, JavaFake&) {
             Json answer = initAnswer;
             // Removes one key from an otherwise good answer, so the failure can be traced to that
             // key alone.
             answer["data"]["urls"][0].erase("server_url");
             s.server.AddJsonRoute("GET", VornTest::kInitPath, answer);
         },
         nullptr, 102, [](SdkScene&) { return SdkScene::Text("INIT_FAIL"); },
         [](SdkScene& s, VornTest::LogCapture& log, JavaFake&) {
             EXPECT_TRUE(log.Contains("初始化数据缺少 server_url"));
             EXPECT_EQ(VornSDKCache::channel_id, "1") << "filled before the failure";
             // The table is filled step by step and not rolled back. What was set before the
             // missing key was met stays, such as the server list URL; what comes later, such as
             // the status URL and the extra data, remains empty.
             EXPECT_EQ(VornSDKUrls::Get_Server_List_Url, s.Url("/api/p1/server_list/o_system/android"));
             EXPECT_EQ(VornSDKUrls::Get_Server_Status_Url, "");
             EXPECT_EQ(VornSDKCache::GameExtraData, "");
         }},
        {"a broken body",
         [](SdkScene& s, JavaFake&) {
             // The body stops in the middle of the JSON although its content type says
             // application/json. The listener gets the fixed parse-error message, not INIT_FAIL
             // and not a thrown exception.
             s.server.LoadScript({{"routes", {{{"path", VornTest::kInitPath}, {"body", R"({"status":1,"msg":)"},
                                               {"contentType", "application/json"}}}}});
         },
         nullptr, 102, [](SdkScene&) { return std::string(VornNetworkBean::PARSE_ERROR_MSG); },
         [](SdkScene& s, VornTest::LogCapture&, JavaFake&) {
             EXPECT_EQ(VornSDKUrls::Init_Url, s.Url(VornTest::kInitPath));
             EXPECT_EQ(VornSDKUrls::Get_Hotupdate_Info_Url, "");
         }},
    };
    // One server serves all rows and outlives their scenes. The rows that expect no requests
    // depend on a new scene starting without the requests and routes of the rows before it.
    DevServer::Server server;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the scene so that it is destroyed after it, and the scene can still
        // reach the fake while it shuts down.
        JavaFake java;
        SdkScene scene(&server);
        VornTest::LogCapture log;
        // Has to come before Listen and Init: the fake Java classes, the configured id and the
        // routes must be in place by the time the channel is chosen and the table requested.
        row.arrange(scene, java);
        scene.Listen();
        EXPECT_NO_THROW(VornSDK::Init(true, ""));
        if (row.afterInit) row.afterInit(scene, log, java);
        ASSERT_TRUE(scene.Heard());
        EXPECT_EQ(scene.listener->calls[0], (VornTest::Received{row.code, row.data(scene), true}));
        row.check(scene, log, java);
    }
}

TEST(SdkFacade, GetInitExtraDataIsThrottledAndStepsFollowTheAnalyticsFlag) {
    SdkScene scene;
    scene.InstallServices();
    ASSERT_TRUE(scene.Start());
    // The steps are recorded while this flag is set; further down it is turned off to show that
    // the call goes on without them.
    scene.shuShu->started = true;
    // Drops the 101 from the start-up, so the counts given to Heard and the indexes into the calls
    // begin with the calls made here.
    scene.listener->calls.clear();

    // The three calls fall at 0, 1.0 and 2.6 s. The second is inside the 1.5 s window and restarts
    // it; the third comes 1.6 s after the second and runs. That makes two answers, two requests
    // and two steps.
    VornSDK::GetInitExtraData();
    scene.world.clock.Advance(1.0);
    VornSDK::GetInitExtraData();  // within 1.5 s: dropped, and the window moves
    scene.world.clock.Advance(1.6);
    VornSDK::GetInitExtraData();
    ASSERT_TRUE(scene.Heard(2));
    VornTest::Frames(5);
    const std::string extra = R"({"debugLevel":"all","isTiShen":"false"})";
    EXPECT_EQ(scene.listener->calls, (std::vector<VornTest::Received>{{2201, extra, true}, {2201, extra, true}}));
    EXPECT_EQ(scene.server.RequestsFor(VornTest::kExtraPath).size(), 2u);
    EXPECT_EQ(scene.tools->steps, (std::vector<std::string>{"-20210", "-20210"})) << "none for the dropped call";

    scene.shuShu->started = false;
    // Two seconds are more than the 1.5 s window, so this call is not throttled. It must still be
    // answered, while the number of steps stays at 2.
    scene.world.clock.Advance(2);
    VornSDK::GetInitExtraData();
    ASSERT_TRUE(scene.Heard(3));
    EXPECT_EQ(scene.tools->steps.size(), 2u) << "no step while analytics is not started";

    scene.server.AddJsonRoute("GET", VornTest::kExtraPath, {{"status", 3}, {"msg", "no extra"}, {"data", nullptr}});
    scene.world.clock.Advance(2);
    VornSDK::GetInitExtraData();
    ASSERT_TRUE(scene.Heard(4));
    // Index 3 is the fourth answer since the clear: two from the throttled run, one without
    // analytics, and this one. A status that is not success gives 2202 with the server's msg as
    // its data.
    EXPECT_EQ(scene.listener->calls[3], (VornTest::Received{2202, "no extra", true}));
}

TEST(SdkFacade, ArgumentChecksReportTheirCodeAndSendNothing) {
    SdkScene scene;
    scene.InstallServices();
    scene.Listen();
    // Analytics is switched on so that the empty step list at the end means something: the
    // argument check comes before the step, rather than the step being suppressed.
    scene.shuShu->started = true;
    using VornUtils = VornSpace::VornUtils;
    struct Row {
        std::function<void()> call;
        int code;
        std::string message;
        bool delivered;
    };
    // The tail that InvalidMessage gives an empty string. For a list it shows "=values - " and
    // then the elements, with a "，" after each: {"2", ""} gives "2，，" and {""} gives "，".
    const std::string empty = "=    。";
    // One empty element is enough to refuse a whole list, as {"2", ""} shows. ExtendFunc differs
    // from the others in that it returns a value, so a refused call also has to answer "{}".
    const std::vector<Row> rows = {
        {[] { VornSDK::GetServer("", {"2"}); }, 2002, VornUtils::InvalidMessage("GetServer", "serverId", empty), true},
        {[] { VornSDK::GetServer("1", {"2", ""}); }, 2002, VornUtils::InvalidMessage("GetServer", "otherIds", "=values - 2，，    。"), true},
        {[] { VornSDK::LoginServer(""); }, 1402, VornUtils::InvalidMessage("LoginServer", "serverId", empty), true},
        {[] { VornSDK::UnbindCharacter("s", "", "p"); }, 2402, VornUtils::InvalidMessage("UnbindCharacter", "roleId", empty), true},
        {[] { VornSDK::GetServerCharNum({""}); }, 2502, VornUtils::InvalidMessage("GetServerCharNum", "serverIds", "=values - ，    。"), true},
        {[] { VornSDK::GetGameResUpdataInfo(""); }, 1802, VornUtils::InvalidMessage("GetGameResUpdataInfo", "version", empty), true},
        {[] { EXPECT_EQ(VornSDK::ExtendFunc("", nullptr), "{}"); }, 152, VornUtils::InvalidMessage("ExtendFunc", "funcName", empty), true},
    };
    std::vector<VornTest::Received> delivered;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        scene.events->events.clear();
        row.call();
        // Checked straight after the call, before a frame: the event listener hears the refusal at
        // once, and exactly once. The game's listener gets it from the queue, which is why the
        // frames run before its calls are compared.
        EXPECT_EQ(scene.events->events, (std::vector<std::pair<int, std::string>>{{row.code, row.message}}));
        if (row.delivered) delivered.push_back({row.code, row.message, true});
    }
    VornTest::Frames(3);
    EXPECT_EQ(scene.listener->calls, delivered) << "the update slot delivers 1802";
    EXPECT_TRUE(scene.server.Requests().empty());
    EXPECT_TRUE(scene.tools->steps.empty());
}

TEST(SdkFacade, ExtendFuncWithJsonReadsItsTextOrAnswersNull) {
    SdkScene scene;
    scene.Listen();
    // Init sets this flag from its isDebug argument, and this test calls no Init, so the log is
    // switched on by hand.
    Log::enable = true;
    struct Row {
        std::string text;
        std::optional<std::string> answer;
        std::vector<std::pair<int, std::string>> events;
        std::string logged;
    };
    const std::string bad = "调用 ExtendFuc 解析参数出错！请检查传入参数是否正确！";
    // `data` may be JSON text, an object or absent. Values are turned into text: 1 becomes "1",
    // and {"d":null} becomes its own JSON text. A missing name goes on to the normal argument
    // check, which answers "{}" and reports 152. Text that cannot be parsed, or data that is not
    // an object, such as [1] or 7, gives null and no event.
    const std::vector<Row> rows = {
        {R"({"funcName":"share","data":"{\"a\":1,\"b\":\"x\",\"c\":{\"d\":null}}"})", std::nullopt,
         {{151, R"(调用扩展方法【share】成功，参数列表：{"a":"1","b":"x","c":"{\"d\":null}"})"}}, "ExtendFuc:share"},
        {R"({"funcName":"share"})", std::nullopt, {{151, "调用扩展方法【share】成功，参数列表：{}"}}, "ExtendFuc:share"},
        {R"({"funcName":"此处是扩展方法名","data":{"k":true}})", std::nullopt, {{151, "此处是该扩展方法的模拟返回值"}}, ""},
        {R"({"data":"{}"})", "{}", {{152, VornUtils::InvalidMessage("ExtendFunc", "funcName", "=    。")}}, "funcName不存在！请注意！"},
        {"not json", std::nullopt, {}, bad},
        {R"({"funcName":"f","data":"[1]"})", std::nullopt, {}, bad},
        {R"({"funcName":"f","data":7})", std::nullopt, {}, bad},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // A fresh capture for each row, so that a line logged by an earlier row, such as the
        // shared parse error, cannot satisfy this one.
        VornTest::LogCapture log;
        scene.events->events.clear();
        EXPECT_EQ(VornSDK::ExtendFuncWithJson(row.text), row.answer);
        EXPECT_EQ(scene.events->events, row.events);
        EXPECT_TRUE(log.Contains(row.logged)) << log.All();
    }
    // Both the incoming text and the function name are logged, and the token sits in a JSON string
    // nested inside the JSON. Its value must be masked there too, while the start of the text
    // stays readable.
    VornTest::LogCapture log;
    VornSDK::ExtendFuncWithJson(R"({"funcName":"pay","data":"{\"access_token\":\"tok-123456\"}"})");
    EXPECT_TRUE(log.Contains("ExtendFuc:{\"funcName\":")) << "the text, redacted: " << log.All();
    EXPECT_TRUE(log.Contains("ExtendFuc:pay"));
    EXPECT_FALSE(log.Contains("tok-123456")) << log.All();
}

TEST(SdkFacade, LogoutWithoutChannelFlowAndTheExitDialog) {
    SdkScene scene;
    scene.Listen();
    // Filled beforehand, so that the empty values after Logout show that it cleared them.
    VornSDKCache::vorn_uid = "u1";
    VornSDKCache::channel_uid = "c1";
    VornSDKCache::vorn_token = "t1";
    VornSDK::Logout();
    ASSERT_TRUE(scene.Heard());
    EXPECT_EQ(scene.listener->calls[0], (VornTest::Received{161, SdkScene::Text("LOGOUT_SUC"), true}));
    EXPECT_EQ(VornSDKCache::vorn_uid, "");
    EXPECT_EQ(VornSDKCache::vorn_token, "");
    EXPECT_FALSE(VornSDK::Exit()) << "the default channel has no exit flow of its own";

    struct Click {
        const char* button;
        int code;
        // The name of a text, not the text itself. Event listeners receive this name as it was
        // reported, while the game's listener receives the text looked up for it.
        std::string key;
        bool quits;
    };
    // The cancel has to come first. The right button sets the quit request and nothing here takes
    // it back, so in the other order the cancel would find it already set.
    for (const auto& click : {Click{"DialogPanel/LeftBtn", 142, "EXIT_CANCEL", false},
                              Click{"DialogPanel/RightBtn", 141, "EXIT_SUC", true}}) {
        SCOPED_TRACE(click.button);
        VornSDK::ShowExitDialog();
        ASSERT_TRUE(VornDialog::m_instance);
        auto root = VornDialog::m_instance->gameObject();
        EXPECT_EQ(TextAt(root, "DialogPanel/Title"), SdkScene::Text("EXIT_GAME"));
        EXPECT_EQ(TextAt(root, "DialogPanel/Message"), SdkScene::Text("EXIT_GAME_MSG"));
        scene.world.Frame();
        // Leaves just the result of the click to be compared, without anything reported while the
        // dialog was opened.
        scene.events->events.clear();
        ASSERT_TRUE(Platform::ClickPath(root, click.button));
        VornTest::Frames(3);
        EXPECT_EQ(scene.events->events, (std::vector<std::pair<int, std::string>>{{click.code, click.key}}))
            << "event listeners see the text as reported";
        EXPECT_EQ(Platform::Application::isQuitRequested(), click.quits);
    }
    EXPECT_EQ(scene.listener->calls, (std::vector<VornTest::Received>{{161, SdkScene::Text("LOGOUT_SUC"), true},
                                                                     {141, SdkScene::Text("EXIT_SUC"), true}}))
        << "a cancel reaches event listeners only";
    EXPECT_TRUE(Platform::Application::isQuitRequested());
}

TEST(SdkFacade, RoleReportsReachTheChannelAtOnceAndTheServiceDebounced) {
    // Stands in for the game service and notes when each report arrives and for which role, which
    // is what the debounce is judged by.
    struct Recorder : IGameService {
        std::vector<std::pair<double, std::string>> reports;
        void LoginServer(const std::string&) override {}
        void GetGameNotices(const std::string&) override {}
        void ReportRoleInfo(const VornRoleInfo& r) override {
            reports.emplace_back(Platform::Time::realtimeSinceStartup(), VornSpace::TextOr(r.RoleId));
        }
    };
    SdkScene scene;
    auto service = std::make_shared<Recorder>();
    VornServiceFactory f;
    f.CreateGameService = [service](std::shared_ptr<IChannel>) { return service; };
    scene.InstallServices(f);
    scene.Listen();
    // Calls come at 0, 0.5, 1.0, 1.5 and 2.0 s. The service does not see r1 to r3, as a later call
    // replaces them; r4 goes through at 1.5 s. r5, made at 2.0 s, is followed by no other call and
    // arrives two seconds later, at 4.0 s.
    for (int i = 0; i < 5; ++i) {
        RunUntil(scene.world, 0.5 * i);
        VornSDK::ReportRoleInfo(R"({"ReportType":"2","RoleId":"r)" + std::to_string(i + 1) +
                                R"(","RoleName":"n","RoleLevel":"3","ServerId":"s","ServerName":"sn","VipLevel":"0","Power":"9",)"
                                R"("MoneyNum":"5","CreateRoleTime":"1700000000","Extra":""})");
        EXPECT_EQ(scene.events->Count(1601), static_cast<size_t>(i + 1)) << "the channel hears every call at once";
    }
    EXPECT_EQ(service->reports, (std::vector<std::pair<double, std::string>>{{1.5, "r4"}}));
    // Running one second past the expected 4.0 s would also reveal a further report, had one been
    // pending.
    RunUntil(scene.world, 5.0);
    EXPECT_EQ(service->reports, (std::vector<std::pair<double, std::string>>{{1.5, "r4"}, {4.0, "r5"}}));
}

TEST(SdkFacade, JsonFormsBuildTheRecordsOrThrow) {
    SdkScene scene;
    VornTest::LogCapture log;
    // Mixes numbers and texts on purpose: the numeric RoleLevel 3 is read as the text "3", and the
    // texts "11" and " 5 " as the numbers 11 and 5, with the blanks around the 5 ignored.
    const std::string role = R"({"ReportType":"11","RoleId":"r1","RoleName":"n","RoleLevel":3,"ServerId":"s1","ServerName":"sn",)"
                             R"("VipLevel":"1","Power":"9","MoneyNum":" 5 ","CreateRoleTime":"t","Extra":"{}"})";
    VornRoleInfo r = VornSDKImpl::EncodeRoleInfo(role, true);
    EXPECT_EQ(r.ReportType, 11);
    EXPECT_EQ(r.MoneyNum, 5);
    EXPECT_EQ(r.RoleLevel, "3");
    EXPECT_EQ(r.Extra, "{}");

    // Without isReport a record may lack most of its texts; they become "" with a line in the log.
    // MoneyNum is still required, as the first failing case below shows.
    VornRoleInfo partial = VornSDKImpl::EncodeRoleInfo(R"({"RoleId":"r2","MoneyNum":0})", false);
    EXPECT_EQ(partial.RoleId, "r2");
    EXPECT_EQ(partial.ReportType, 0) << "not read without isReport";
    EXPECT_EQ(partial.RoleName, "");
    EXPECT_TRUE(log.Contains("RoleName不存在！请注意！"));

    // The two exception types separate two kinds of bad input: FormatException for a number that
    // is missing from a role or cannot be read, ArgumentException for text that does not describe
    // a record at all or a payment without a required key.
    auto formatError = [](const std::function<void()>& f) { EXPECT_THROW(f(), FormatException); };
    auto argumentError = [](const std::function<void()>& f) { EXPECT_THROW(f(), ArgumentException); };
    formatError([] { VornSDKImpl::EncodeRoleInfo(R"({"RoleId":"r"})", false); });           // no MoneyNum
    formatError([] { VornSDKImpl::EncodeRoleInfo(R"({"ReportType":"x","MoneyNum":1})", true); });
    formatError([] { VornSDKImpl::EncodeRoleInfo(R"({"ReportType":1,"MoneyNum":1.5})", true); });
    argumentError([] { VornSDKImpl::EncodeRoleInfo("[1]", true); });
    // A hundred nested lists must end in the same catchable exception as the simple "[1]", which
    // is valid JSON but not an object.
    argumentError([] { VornSDKImpl::EncodeRoleInfo(std::string(100, '[') + std::string(100, ']'), true); });

    // RoleInfo is JSON text inside the JSON, so it is parsed a second time. CoinNum is given as
    // text and read as 60, while BuyNum is not given and comes out as 1.
    Json pay = {{"Id", "gem_1"}, {"CoinNum", "60"}, {"CpExtra", "x"}, {"CpOrderId", "o1"},
                {"RoleInfo", R"({"RoleId":"r1","MoneyNum":"2"})"}};
    VornPayInfo p = VornSDKImpl::EncodePayInfo(pay.dump());
    EXPECT_EQ(p.Id, "gem_1");
    EXPECT_EQ(p.CoinNum, 60);
    EXPECT_EQ(p.BuyNum, 1);
    EXPECT_EQ(p.CpOrderId, "o1");
    ASSERT_TRUE(p.RoleInfo);
    EXPECT_EQ(p.RoleInfo->RoleId, "r1");
    // What the builder does not read stays null; an absent role text it reads is "".
    EXPECT_FALSE(p.ProductId);
    EXPECT_FALSE(p.OrderId);
    EXPECT_EQ(p.RoleInfo->ServerName, "");
    for (const char* key : {"Id", "CoinNum", "CpExtra", "CpOrderId", "RoleInfo"}) {
        // Starts again from the complete record in each round, so exactly one key is missing and
        // the exception must be due to it.
        Json lacking = pay;
        lacking.erase(key);
        argumentError([&] { VornSDKImpl::EncodePayInfo(lacking.dump()); });
    }
    Json badCoin = pay;
    badCoin["CoinNum"] = "sixty";
    formatError([&] { VornSDKImpl::EncodePayInfo(badCoin.dump()); });
    Json badRole = pay;
    badRole["RoleInfo"] = "not a role";
    argumentError([&] { VornSDKImpl::EncodePayInfo(badRole.dump()); });

    // Through the facade: errors reach the caller; a record reaches the payment after "Pay " + id.
    struct Payments : IPayment {
        // Holds copies of the records, so they can be examined after Pay has returned.
        std::vector<VornPayInfo> paid;
        void GetProductList(const std::string&, const std::optional<std::string>&) override {}
        void Pay(const VornPayInfo& payInfo) override { paid.push_back(payInfo); }
    };
    auto payments = std::make_shared<Payments>();
    VornServiceFactory f;
    f.CreatePayment = [payments](std::shared_ptr<IChannel>) { return payments; };
    // Put in place before the first facade call below, so that the payment created through the
    // factory is the recorder.
    scene.InstallServices(f);
    Log::enable = true;
    argumentError([] { VornSDK::Pay(std::string("{}")); });
    // The report type is valid; it is the missing MoneyNum that throws, and the exception passes
    // through the facade to the caller.
    formatError([] { VornSDK::ReportRoleInfo(std::string(R"({"ReportType":"2"})")); });
    VornSDK::Pay(pay.dump());
    // One record, although Pay was called twice: the "{}" above threw before it reached the
    // payment.
    ASSERT_EQ(payments->paid.size(), 1u);
    EXPECT_EQ(payments->paid[0].CoinNum, 60);
    EXPECT_TRUE(log.Contains("Pay gem_1"));
    EXPECT_THROW(VornSDK::GetProductList(std::optional<std::string>()), ArgumentNullException);
}

TEST(SdkFacade, AGivenInitUrlAndAChannelThatFails) {
    SdkScene scene;
    scene.Listen();
    VornTest::LogCapture log;
    EXPECT_TRUE(VornSDKImpl::IsTestChannel()) << "the default channel's id 1";
    // Points at a local port where no server is expected to listen, so the request fails without
    // touching the dev server and its init route.
    VornSDK::Init(false, "http://127.0.0.1:1/init");
    EXPECT_FALSE(Log::enable) << "the SDK log follows isDebug";
    EXPECT_EQ(VornSDKUrls::Init_Url, "http://127.0.0.1:1/init") << "a given init URL is used as it is";
    ASSERT_TRUE(scene.Heard());
    EXPECT_EQ(scene.listener->calls[0], (VornTest::Received{102, SdkScene::Text("INIT_FAIL"), true}));
    // Errors reach the log even though Log::enable is false here, while the ordinary "Init_Url = "
    // line that a debug Init writes does not.
    EXPECT_TRUE(log.Contains("init vorn sdk error:get vorn sdk url error ")) << log.All();
    EXPECT_FALSE(log.Contains("Init_Url = "));

    // A channel set afterwards answers for the facade; one whose NotifyNative throws is logged
    // and the pass goes on.
    struct Failing : IChannel {
        bool CheckChannelNative() override { return true; }
        std::optional<std::string> GetInitUrl() override { return ""; }
        std::optional<std::string> GetVornCenterDomain() override { return ""; }
        std::optional<std::string> GetVornRoleDomain() override { return ""; }
        void InitSDK() override {}
        void Login() override {}
        void SetLoginExtension(const std::string&) override {}
        Json GetSDKExtension() override { return nullptr; }
        void Pay(const VornPayInfo&, const Json&) override {}
        void ReportRoleInfoToChannel(const VornRoleInfo&) override {}
        bool Logout() override { return true; }
        bool SwitchLogin() override { return true; }
        bool Exit() override { return true; }
        std::optional<std::string> GetChannelId() override { return "2001"; }
        std::optional<std::string> GetSubChannelId() override { return "s"; }
        // Echoes both arguments, so the result shows exactly what arrived: "f{}" means an empty
        // object, whereas a null map passed through would read "fnull".
        std::optional<std::string> ExtendFunc(const std::string& name, const Json& map) override { return name + map.dump(); }
        // Throws for whatever code it is told, so the results reported from here on have to get
        // past a failing notification.
        void NotifyNative(int, const std::optional<std::string>&) override { throw std::runtime_error("boom"); }
        void DealProductList(const std::string&) override {}
        std::optional<std::string> GetVornSDKParam(const std::string& key) override { return "p:" + key; }
    };
    // Swaps the channel after the preparation. The facade's queries below go to the new one, but
    // handlers created earlier still hold the default channel, which is why Logout behaves
    // differently from Exit.
    SdkScene::Impl().SetVornSDK(std::make_shared<Failing>());
    EXPECT_EQ(VornSDK::GetChannelId(), "2001");
    EXPECT_FALSE(VornSDKImpl::IsTestChannel());
    EXPECT_EQ(SdkScene::Impl().GetVornSDKParam("isAutoLogin"), "p:isAutoLogin");
    EXPECT_TRUE(VornSDK::Exit());
    EXPECT_EQ(VornSDK::ExtendFunc("f", nullptr), "f{}") << "a null map goes as an empty one";
    VornSDK::Logout();  // the account handler keeps the channel it was made with: no own flow, 161
    VornListenerHandler::Instance().OnResult(2201, "x");
    // Three results in order: the 102 of the failed Init, then 161 and 2201, both delivered
    // although NotifyNative threw for them.
    ASSERT_TRUE(scene.Heard(3));
    EXPECT_EQ(scene.listener->calls[1], (VornTest::Received{161, SdkScene::Text("LOGOUT_SUC"), true}));
    EXPECT_EQ(scene.listener->calls[2], (VornTest::Received{2201, "x", true}));
    EXPECT_TRUE(log.Contains("NotifyNative 2201: boom"));
}

TEST(SdkFacade, ACoreWithoutAChannelAndTheExecutorsFirstSettings) {
    VornTest::SdkWorld world;
    VornTest::LogCapture log;
    VornCore core;
    // This core was never given a channel. Asking for it logs the not-ready text and yields null,
    // and calls that depend on it answer false or null instead of throwing.
    EXPECT_FALSE(core.GetChannelSDK());
    EXPECT_TRUE(log.Contains(VornCore::NOT_READY));
    EXPECT_FALSE(core.Exit());
    EXPECT_EQ(core.ExtendFuc("f", nullptr), std::nullopt);

    // A class derived just for this test gets its own single instance, and with it executors that
    // nothing else has used. The using lines make the two base methods callable from here.
    struct Probe : VornSdkBaseImpl<Probe> {
        using VornSdkBaseImpl<Probe>::ThrottleExecutor;
        using VornSdkBaseImpl<Probe>::SerialExecutor;
    };
    auto& probe = Probe::GetInstance();
    EXPECT_EQ(&probe, &Probe::GetInstance());
    int runs = 0;
    probe.ThrottleExecutor("op", [&] { ++runs; }, 1.5f);
    world.clock.Advance(1.0);
    probe.ThrottleExecutor("op", [&] { ++runs; }, 0.1f);  // the first executor's 1.5 s holds
    EXPECT_EQ(runs, 1);
    // A new name gets a new executor, so it runs at once, although "op" is still inside its window
    // at this moment.
    probe.ThrottleExecutor("other", [&] { ++runs; }, 0.1f);
    EXPECT_EQ(runs, 2) << "one executor per name";
    std::vector<double> serial;
    // The clock stands at 1.0 s. The first action runs at once and the second one interval later,
    // at 2.0 s. The 5.0 given with the second call is not used, because the executor "s" already
    // exists with 1.0; with 5.0 the action would not have run by 3.0 s.
    probe.SerialExecutor("s", [&] { serial.push_back(Platform::Time::realtimeSinceStartup()); }, 1.0f);
    probe.SerialExecutor("s", [&] { serial.push_back(Platform::Time::realtimeSinceStartup()); }, 5.0f);
    while (Platform::Time::realtimeSinceStartup() < 3.0) world.Frame(0.25);
    EXPECT_EQ(serial, (std::vector<double>{1.0, 2.0}));
    // The queued actions capture local variables by reference, so the instance and its executors
    // must not outlive this test.
    Probe::ResetInstanceForTests();
}

TEST(SdkFacade, WithoutTheConfigurationAssetThePreparationThrowsAndIsTriedAgain) {
    // Undoes a preparation done by an earlier test; otherwise SetListener would find the SDK ready
    // and not throw.
    SdkScene::Reset();
    VornTest::SdkWorld world;
    VornTest::PlatformScope scope;  // no resources at all
    // Drops a configuration loaded earlier, so that it has to be read again and is not found in
    // the empty scope.
    VornConfigManager::ResetForTests();
    VornTest::LogCapture log;
    auto listener = std::make_shared<VornTest::RecordingListener>();
    EXPECT_THROW(VornSDK::SetListener(listener), InvalidOperationException);
    // A failed preparation must not count as done: the second call starts over and throws again,
    // which is why the message appears twice in the log.
    EXPECT_THROW(VornSDK::SetListener(listener), InvalidOperationException);
    EXPECT_EQ(log.Count("VornSDK is in the process of being prepared"), 2u);
    EXPECT_EQ(VornListenerHandler::Instance().ListenerCount(), 0u);
    EXPECT_EQ(VornListenerHandler::Instance().InterceptorCount(), 0u) << "the SDK timer fails before anything registers";
    // Leaves neither a half-finished preparation nor the failed configuration behind for the tests
    // that follow.
    SdkScene::Reset();
    VornConfigManager::ResetForTests();
}
