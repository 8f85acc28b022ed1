// The channel login end to end: stored tokens and the automatic login, the interceptor, the
// login answers and their gates.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/IO/Resources.h"
#include "Root/account/OVSDK/OVSDK.h"
#include "Root/account/OVSDK/OVViews.h"
#include "Root/account/UserAuthHandler.h"
#include "Root/account/tests/AccountWorld.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Utils/VornUtils.h"

using namespace AccountTest;
using VornSpace::VornSDKCache;

namespace {

// Wraps the payload as the middle of a three-part token; "h" and "s" are fillers. For "[1,2]", 5
// bytes make 40 bits: six whole characters and 4 bits over, so the middle part is 7 characters
// long.
std::string TokenWithPayload(const std::string& payload) {
    // standard Base64 without padding, as tokens carry it
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, count = 0;
    for (unsigned char c : payload) {
        bits = (bits << 8) | c;
        // Between bytes count is 0, 2 or 4, so adding 8 leaves enough for one or two characters,
        // and three bytes come out as exactly four.
        count += 8;
        while (count >= 6) out += a[(bits >> (count -= 6)) & 63];
    }
    // The 2 or 4 bits left over move to the top of a last character and are filled up with zeros.
    // The single byte 'A' (01000001) gives 010000 and then 01 padded to 010000, so "QQ".
    if (count) out += a[(bits << (6 - count)) & 63];
    return "h." + out + ".s";
}

// Seconds from the SDK's own helper, so that an expiry built from it is in the SDK's unit.
int64_t Now() { return VornSpace::VornUtils::GetTimestampWithSeconds(); }

}  // namespace

// Runs each stored token through a login of its own scene and checks two outcomes: whether the
// automatic login was posted, and, when the channel login opened instead, whether the token
// survived. A token that merely gives no usable expiry is kept, while an expired or undecodable
// one is deleted.
TEST(AccountLogin, StoredTokensDecideBetweenTheAutomaticAndTheChannelLogin) {
    struct Row {
        const char* what;
        // A function and not a text, because the first two rows need the scene's Token, and the
        // scene is only made inside the loop.
        std::function<std::string(AccountScene&)> token;
        bool automatic;  // the automatic login is posted
        bool kept;       // the token stays stored (when the channel login opens)
    };
    // The limit is inclusive: 300 s left still logs in automatically, 299 s does not. The text,
    // fractional and 64-bit expiries would all lie far in the future if they were accepted, so a
    // lenient reader would show up as an automatic login. The five-part token carries exp 1, long
    // past, and is dropped.
    const std::vector<Row> rows = {
        {"299 s left", [](AccountScene& s) { return s.Token(299); }, false, false},
        {"300 s left", [](AccountScene& s) { return s.Token(300); }, true, true},
        {"empty", [](AccountScene&) { return std::string(); }, false, false},
        {"undecodable '-'", [](AccountScene&) { return std::string("h.-.s"); }, false, false},
        {"undecodable '_'", [](AccountScene&) { return std::string("h.ab_c.s"); }, false, false},
        {"one part", [](AccountScene&) { return std::string("abcdef"); }, false, true},
        {"five parts", [](AccountScene&) { return TokenWithPayload(Json{{"exp", 1}}.dump()) + ".x.y"; }, false, false},
        {"no object", [](AccountScene&) { return TokenWithPayload("[1,2]"); }, false, true},
        {"no exp", [](AccountScene&) { return TokenWithPayload(R"({"iat":1})"); }, false, true},
        {"exp a text", [](AccountScene&) { return TokenWithPayload(R"({"exp":"99999999999"})"); }, false, true},
        {"exp no integer", [](AccountScene&) { return TokenWithPayload(R"({"exp":1.5e12})"); }, false, true},
        {"exp past 64 bits", [](AccountScene&) { return TokenWithPayload(R"({"exp":18446744073709551615})"); }, false, true},
        {"nested past the cap",
         [](AccountScene&) { return TokenWithPayload(std::string(100, '[') + std::string(100, ']')); }, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        AccountScene scene;
        scene.channel->autoLogin = "1";
        scene.Ready();
        std::string token;
        VornTest::LogCapture log;
        // The token is made inside the callback and not before the call, so its remaining seconds
        // count from the moment Login runs it. The rows at 299 and 300 s leave no room for a clock
        // that moved in between.
        scene.Login([&] {
            token = row.token(scene);
            Platform::ProtectedStore::SetString(kTokenKey, token);
        });
        if (row.automatic) {
            ASSERT_TRUE(scene.HeardCode(111));
            EXPECT_EQ(scene.Requests(Route::AutoLogin), 1u);
            EXPECT_EQ(scene.channel->logins, 0);
            Json form = scene.LastForm(Route::AutoLogin);
            // Must hold before the erase below, since begin() + 2 on a shorter array would be out
            // of range.
            ASSERT_GE(form.size(), 2u);
            form.erase(form.begin() + 2, form.end());  // the common fields follow
            // The form is an array of name and value pairs, so this comparison fixes the order of
            // the two fields as well as their values.
            EXPECT_EQ(form, (Json::array({Json::array({"device_id", VornSpace::VornUtils::GetDeviceId()}),
                                          Json::array({"login_token", token})})));
            EXPECT_TRUE(log.Contains("AutoLogin login_token 未过期，将进行自动登录"));
            EXPECT_NE(scene.StoredToken(), token) << "the answer's new token replaces it";
        } else {
            // Pending work gets its chance first; otherwise the count of zero automatic requests
            // could be read too early and prove nothing.
            Settle();
            EXPECT_EQ(scene.channel->logins, 1);
            EXPECT_EQ(scene.Requests(Route::AutoLogin), 0u);
            EXPECT_EQ(scene.HasToken(), row.kept);
            if (row.kept) { EXPECT_EQ(scene.StoredToken(), token); }
        }
        EXPECT_TRUE(log.Contains("auto_login_switch==1"));
    }
}

// Near misses of "1" must not count: the empty text, "true", and " 1", which shows that the answer
// is not trimmed before it is compared.
TEST(AccountLogin, OnlyTheSwitchOneAllowsTheAutomaticLoginAndTouchesTheToken) {
    for (const char* answer : {"", "0", "true", " 1"}) {
        SCOPED_TRACE(answer);
        AccountScene scene;
        scene.channel->autoLogin = answer;
        scene.Ready();
        // Ten seconds past its expiry, a token that is looked at would be deleted, as the 299 s
        // row of the test above is. Finding it still stored therefore shows that the switch is
        // checked before the token.
        std::string expired = scene.Token(-10);
        Platform::ProtectedStore::SetString(kTokenKey, expired);
        VornTest::LogCapture log;
        scene.Login();
        Settle();
        EXPECT_EQ(scene.channel->logins, 1);
        EXPECT_EQ(scene.StoredToken(), expired) << "untouched, though expired";
        EXPECT_FALSE(log.Contains("AutoLogin exp="));
        EXPECT_TRUE(log.Contains(std::string("auto_login_switch==") + answer));
    }
}

// Starts from a token with an hour left, so the automatic login is really sent, and then lets it
// fail in each way. Every row must end alike: token deleted, channel login opened once, nothing
// delivered to the listener.
TEST(AccountLogin, AFailedAutomaticLoginDeletesTheTokenAndOpensTheChannelLogin) {
    struct Row {
        const char* what;
        Reply reply;
        const char* line;
    };
    // The digit in the log line tells the failures apart: 1 for a refusing status or a body that
    // is no JSON, 2 for status 1 with account data that cannot be used, 3 for a failed HTTP
    // request.
    const std::vector<Row> rows = {
        {"refused", Reply::Envelope({{"status", 0}, {"msg", "expired"}, {"data", Json::object()}}), "自动登录失败1，将尝试常规登录。"},
        {"refused 1300", Reply::Envelope({{"status", 1300}, {"msg", "check"}, {"data", Json::object()}}), "自动登录失败1，将尝试常规登录。"},
        {"unusable", Reply::Envelope({{"status", 1}, {"msg", ""}, {"data", {{"game_id", "1"}}}}), "自动登录失败2，将尝试常规登录。"},
        {"no JSON", Reply::Raw("<html>"), "自动登录失败1，将尝试常规登录。"},
        {"failed", Reply::Status(502), "自动登录失败3，将尝试常规登录。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        AccountScene scene;
        scene.channel->autoLogin = "1";
        scene.Ready();
        Platform::ProtectedStore::SetString(kTokenKey, scene.Token(3600));
        scene.backend.Queue(Route::AutoLogin, row.reply);
        VornTest::LogCapture log;
        scene.Login();
        // The channel login opens only after the answer has come back, so the test waits for it
        // before it looks at the token and the log.
        ASSERT_TRUE(Until([&] { return scene.channel->logins == 1; }));
        EXPECT_FALSE(scene.HasToken());
        EXPECT_TRUE(log.Contains(row.line));
        // Gives a repeated attempt the time to show itself; the count below must still be one.
        Settle();
        EXPECT_EQ(scene.Requests(Route::AutoLogin), 1u);
        EXPECT_TRUE(scene.listener->calls.empty()) << "the player sees the channel's login";
    }
}

// Feeds result codes straight into the listener pipeline, as a channel would, and checks what
// reaches the game. The parts build on each other: the logins at the top leave the account filled
// that code 161 has to clear further down.
TEST(AccountLogin, TheInterceptorRoutesEachCode) {
    AccountScene scene;
    scene.Ready();
    auto& pipeline = VornSpace::VornListenerHandler::Instance();

    // 111 and 171 post "login_three" with the channel data's members as texts and the device id.
    for (int code : {111, 171}) {
        SCOPED_TRACE(code);
        // The scene is shared by both codes, so requests are counted from here: code 111 waits for
        // the first request, code 171 for the second.
        size_t before = scene.Requests(Route::LoginThree);
        // The data brings a device_id of its own on purpose. The form must carry the real one in
        // the same place, with the number 3 turned into "3" and true into "True" with a capital
        // letter.
        pipeline.OnResult(code, R"({"uid":"u7","level":3,"device_id":"spoofed","ok":true})");
        ASSERT_TRUE(scene.RequestsReach(Route::LoginThree, before + 1));
        Json form = scene.LastForm(Route::LoginThree);
        ASSERT_GE(form.size(), 4u);
        form.erase(form.begin() + 4, form.end());  // the common fields follow
        EXPECT_EQ(form, (Json::array({Json::array({"uid", "u7"}), Json::array({"level", "3"}),
                                      Json::array({"device_id", VornSpace::VornUtils::GetDeviceId()}),
                                      Json::array({"ok", "True"})})));
        // Both codes end in 111: a switched account, 171, is reported to the game as an ordinary
        // login.
        ASSERT_TRUE(scene.HeardCode(111));
        EXPECT_EQ(Json::parse(scene.listener->calls.back().data)["channel_uid"], "u7");
        // Without this the next round could find the 111 of this one and pass before its own
        // answer arrives.
        scene.listener->calls.clear();
    }
    // The rest: delivered as what, with the data unchanged (no token stored, so 112 too).
    Platform::ProtectedStore::DeleteKey(kTokenKey);
    struct Row {
        int in;
        int out;
    };
    // 113 turns into 111 with its data untouched, so it does not take the way through
    // "login_three". The four 501xx codes fold into 112, and the last three rows pass through as
    // they are.
    for (Row row : std::vector<Row>{{113, 111}, {50101, 112}, {50102, 112}, {50103, 112}, {50104, 112},
                                    {112, 112}, {2401, 2401}, {2402, 2402}}) {
        SCOPED_TRACE(row.in);
        scene.listener->calls.clear();
        pipeline.OnResult(row.in, "data " + std::to_string(row.in));
        ASSERT_TRUE(scene.Heard());
        EXPECT_EQ(scene.listener->calls[0].code, row.out);
        EXPECT_EQ(scene.listener->calls[0].data, "data " + std::to_string(row.in));
    }

    // 161 clears the account and is delivered; the stored token stays.
    Platform::ProtectedStore::SetString(kTokenKey, "kept.token.value");
    // The account must be filled at this point, or the emptiness checked after code 161 would hold
    // without anything having been cleared.
    ASSERT_FALSE(VornSDKCache::vorn_uid.empty());
    scene.listener->calls.clear();
    pipeline.OnResult(161, "LOGOUT_SUC");
    ASSERT_TRUE(scene.Heard());
    EXPECT_EQ(scene.listener->calls[0].code, 161);
    EXPECT_TRUE(VornSDKCache::vorn_uid.empty());
    EXPECT_TRUE(VornSDKCache::channel_uid.empty());
    EXPECT_TRUE(scene.HasToken());

    // 112 while a token is stored: the token goes, the login starts again, nothing is delivered.
    scene.listener->calls.clear();
    // Earlier steps share this channel, so the restart is measured as one login more than now.
    int logins = scene.channel->logins;
    scene.world.clock.Advance(2);
    pipeline.OnResult(112, "LOGIN_FAIL");
    Settle();
    EXPECT_FALSE(scene.HasToken());
    EXPECT_EQ(scene.channel->logins, logins + 1);
    EXPECT_TRUE(scene.listener->calls.empty());
}

// Sends one prepared "login_three" answer per row and checks the single result the game hears.
// Status, shape of the data and the gates in "info" each can turn a login into 112; what passes
// comes out as 111 with the account data.
TEST(AccountLogin, LoginAnswersAndGates) {
    const std::string blocked = "LOGIN_DISABLE", fail = "LOGIN_FAIL";  // keys, shown localised
    // A complete answer that passes. The other rows change or remove one thing in a copy of it, so
    // a refusal can be put down to that change. Its login_token is empty, which the check on the
    // token store further down relies on.
    Json fine = {{"game_id", "1001"}, {"vorn_uid", "v1"}, {"channel_uid", "player-1"}, {"vorn_token", "vt"},
                 {"login_token", ""}, {"info", Json::object()}};
    auto with = [&](const char* key, Json value) {
        Json d = fine;
        d[key] = value;
        return d;
    };
    auto info = [&](Json i) { return with("info", i); };
    // Defaults to the successful status 1 with no message, so rows about the data name only the
    // data.
    auto envelope = [](Json data, int status = 1, const char* msg = "") {
        return Reply::Envelope({{"status", status}, {"msg", msg}, {"data", data}});
    };
    struct Row {
        const char* what;
        Reply reply;
        int code;
        std::string data;  // empty: the account data (checked for the tokens)
    };
    // A block needs both fangchenmi_switch and fangchenmi_block at "1"; either alone lets the
    // login through. A realname_switch requires crc beside it even when it is "0", and
    // fangchenmi_switch "1" requires the block field. A refusing status delivers the server's
    // message, broken account data the general LOGIN_FAIL.
    const std::vector<Row> rows = {
        {"no switches", envelope(fine), 111, ""},
        {"real-name off", envelope(info({{"realname_switch", "0"}, {"crc", "c"}})), 111, ""},
        {"verified", envelope(info({{"realname_switch", "1"}, {"crc", "c"}, {"fangchenmi_flag", "2"}})), 111, ""},
        {"blocked", envelope(info({{"fangchenmi_switch", "1"}, {"fangchenmi_block", "1"}})), 112, blocked},
        {"switch on, not blocked", envelope(info({{"fangchenmi_switch", "1"}, {"fangchenmi_block", "0"}})), 111, ""},
        {"switch off, block set", envelope(info({{"fangchenmi_switch", "0"}, {"fangchenmi_block", "1"}})), 111, ""},
        {"1300", envelope(fine, 1300, "server check"), 112, "server check"},
        {"other status", envelope(fine, 7, "refused"), 112, "refused"},
        {"no JSON", Reply::Raw("oops"), 112, "数据解析错误"},
        {"no vorn_uid", envelope([&] { Json d = fine; d.erase("vorn_uid"); return d; }()), 112, fail},
        {"no info", envelope([&] { Json d = fine; d.erase("info"); return d; }()), 112, fail},
        {"info no object", envelope(with("info", "x")), 112, fail},
        {"an id of another kind", envelope(with("vorn_uid", Json::array())), 112, fail},
        {"switch no integer text", envelope(info({{"realname_switch", "yes"}, {"crc", "c"}})), 112, fail},
        {"crc missing", envelope(info({{"realname_switch", "0"}})), 112, fail},
        {"block missing", envelope(info({{"fangchenmi_switch", "1"}})), 112, fail},
        {"data no object", envelope("text"), 112, fail},
        {"HTTP 500", Reply::Status(500), 112, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        AccountScene scene;
        scene.Ready();
        scene.backend.Queue(Route::LoginThree, row.reply);
        AccountScene::ChannelResult(111, AccountScene::LoginData());
        ASSERT_TRUE(scene.Heard());
        // Waiting on after the first result lets a second one arrive, which the exact count below
        // would then catch.
        Settle();
        ASSERT_EQ(scene.listener->calls.size(), 1u);
        const auto& heard = scene.listener->calls[0];
        EXPECT_EQ(heard.code, row.code);
        if (row.code == 111) {
            Json data = Json::parse(heard.data);
            EXPECT_EQ(data["vorn_uid"], "v1");
            EXPECT_EQ(data["game_id"], "1001");
            EXPECT_TRUE(data.contains("info"));
            // The tokens stay inside the SDK: they are taken out of the data for the game, while
            // the cache checked below still holds vorn_token.
            for (const char* secret : {"login_token", "vorn_token", "direct_login_token"}) EXPECT_FALSE(data.contains(secret));
            EXPECT_EQ(VornSDKCache::vorn_token, "vt");
            EXPECT_FALSE(scene.HasToken()) << "an empty login token stores nothing";
        } else if (!row.data.empty()) {
            // The HTTP 500 row leaves its text empty and so has only its code checked.
            EXPECT_EQ(heard.data, VornTest::SdkScene::Text(row.data));
        }
    }
}

// The answer is stored before the gates are looked at, and a refusal does not roll it back. The
// game hears 112 although the ids, both tokens and the channel login mark are already in place.
TEST(AccountLogin, AChainRefusedAtAGateKeepsWhatTheAnswerStored) {
    AccountScene scene;
    scene.Ready();
    Gates gates;
    // Both values are needed for the block; the switch alone would let the login pass.
    gates.fangchenmi_switch = "1";
    gates.fangchenmi_block = "1";
    gates.directLoginToken = true;
    scene.backend.SetGates("player-1", gates);
    AccountScene::ChannelResult(111, AccountScene::LoginData());
    ASSERT_TRUE(scene.HeardCode(112));
    EXPECT_EQ(VornSDKCache::vorn_uid, scene.backend.VornUid("player-1"));
    EXPECT_EQ(VornSDKCache::channel_uid, "player-1");
    EXPECT_EQ(VornSDKCache::gid, "1001");
    EXPECT_FALSE(VornSDKCache::vorn_token.empty());
    EXPECT_TRUE(VornSDKCache::IsChannelLogin());
    ASSERT_TRUE(scene.HasToken()) << "the answer's login token is stored";
    // Cache and protected store must agree, as the stored copy is the one a later automatic login
    // reads.
    EXPECT_EQ(scene.StoredToken(), VornSDKCache::login_token);
    EXPECT_EQ(scene.listener->calls.back().data, VornTest::SdkScene::Text("LOGIN_DISABLE"));
}

TEST(AccountLogin, ASwitchedAccountLogsInAfreshAndTheExtensionReachesTheChannel) {
    AccountScene scene;
    scene.Ready();
    // "extension" arrives as a JSON object, but the channel is handed its compact text, {"vip":3},
    // exactly once. A member the SDK has no use for, such as nickname, is passed on to the game.
    scene.backend.Queue(Route::LoginThree, Reply::Envelope({{"status", 1}, {"msg", ""},
        {"data", {{"game_id", "1"}, {"vorn_uid", "v9"}, {"channel_uid", "second"}, {"vorn_token", "t"},
                  {"extension", {{"vip", 3}}}, {"info", Json::object()}, {"nickname", "N"}}}}));
    AccountScene::ChannelResult(171, AccountScene::LoginData("second"));
    ASSERT_TRUE(scene.HeardCode(111));
    Json data = Json::parse(scene.listener->calls.back().data);
    EXPECT_EQ(data["channel_uid"], "second");
    EXPECT_EQ(data["nickname"], "N") << "other members reach the game";
    EXPECT_EQ(scene.channel->extensions, (std::vector<std::string>{R"({"vip":3})"}));
}

// Two of the texts are valid JSON, an array and a string, so parsing alone is not enough: the data
// must be an object. The refusal comes before any request is sent.
TEST(AccountLogin, ChannelDataThatIsNoObjectEndsInLoginFail) {
    for (const char* data : {"not json", "[1]", "\"text\"", ""}) {
        SCOPED_TRACE(data);
        AccountScene scene;
        scene.Ready();
        AccountScene::ChannelResult(111, data);
        ASSERT_TRUE(scene.Heard());
        EXPECT_EQ(scene.listener->calls[0].code, 112);
        EXPECT_EQ(scene.listener->calls[0].data, VornTest::SdkScene::Text("LOGIN_FAIL"));
        EXPECT_EQ(scene.Requests(Route::LoginThree), 0u);
    }
}

TEST(AccountLogin, TheDefaultChannelAlwaysOpensItsOwnLogin) {
    // Builds on the plain SDK scene, so the real default channel runs instead of the recording one
    // used above. The steps AccountScene would otherwise take are therefore written out here.
    VornTest::SdkScene scene(&AccountScene::RunServer());
    // The login screen is made from the real resources, which have to lie in the scene's own
    // directory. Resources loaded before are dropped afterwards, so that none of them stands in
    // for the copy.
    std::filesystem::copy(std::filesystem::path(ORVANE_SOURCE_DIR) / "content/Resources/OVSDK",
                          scene.world.scope.dir / "Resources/OVSDK", std::filesystem::copy_options::recursive);
    Platform::Resources::UnloadAll();
    // These singletons outlive a single test, so whatever an earlier one left in them is cleared
    // before the SDK starts.
    OVSDKSpace::OVSDK::GetInstance().isInited = false;
    OVSDKSpace::OVUI::GetInstance().parent = {};
    scene.InstallServices(VornSpace::VornAccount::Factory());
    Platform::Application::persistentDataPath(scene.world.scope.dir.string());
    Platform::ProtectedStore::ForgetKey();
    ASSERT_TRUE(scene.Start());
    // An hour is well above the 300 s limit, so the token itself gives no reason against an
    // automatic login. If none is posted, that is down to the channel.
    Platform::ProtectedStore::SetString(kTokenKey, DevServer::SdkBackend::MakeToken(Now() + 3600));
    scene.listener->calls.clear();
    scene.world.clock.Advance(2);
    VornSpace::VornSDK::LoginChannel();
    Platform::Player::Step(0);
    EXPECT_TRUE(OVSDKSpace::OVLoginView::instance) << "the default channel's login screen";
    Settle();
    EXPECT_TRUE(scene.listener->calls.empty());
    EXPECT_TRUE(scene.server.RequestsFor("/api/p1/auto_login/o_system/android").empty());
    // The view, the init mark and the callbacks are process-wide; left behind, they would reach
    // into the tests that follow.
    if (auto view = OVSDKSpace::OVLoginView::instance) view->remove();
    OVSDKSpace::OVSDK::GetInstance().isInited = false;
    OVSDKSpace::OVSDK::sdkCallback = {};
    Platform::ProtectedStore::ForgetKey();
}

TEST(AccountLogin, UnbindLogoutAndSwitch) {
    AccountScene scene;
    scene.Ready();
    // Set by hand because the unbind form takes its fourth field from here.
    VornSDKCache::channel_id = "1";
    struct Row {
        Reply reply;
        int code;
        std::string data;
        const char* warning;
    };
    // The game gets one fixed text per outcome. The server's own message goes to the log alone,
    // and after an HTTP failure the line is checked only up to its prefix.
    const std::vector<Row> rows = {
        {Reply::Envelope({{"status", 1}, {"msg", ""}, {"data", Json::object()}}), 2401, "UNBIND_CHARACTER_SUC", nullptr},
        {Reply::Envelope({{"status", 3}, {"msg", "no role"}, {"data", Json::object()}}), 2402, "UNBIND_CHARACTER_FAIL",
         "unbind fail: no role"},
        {Reply::Status(500), 2402, "UNBIND_CHARACTER_FAIL", "unbind fail: "},
    };
    for (const auto& row : rows) {
        scene.listener->calls.clear();
        scene.backend.Queue(Route::Unbind, row.reply);
        VornTest::LogCapture log;
        scene.world.clock.Advance(2);
        VornSpace::VornSDK::Impl().UnbindCharacter("s1", "r1", "/notify");
        ASSERT_TRUE(scene.Heard());
        EXPECT_EQ(scene.listener->calls[0].code, row.code);
        EXPECT_EQ(scene.listener->calls[0].data, VornTest::SdkScene::Text(row.data));
        if (row.warning) { EXPECT_TRUE(log.Contains(row.warning)); }
    }
    // This is the form of the third row: its request failed with 500, yet the server had received
    // it in full.
    Json form = scene.LastForm(Route::Unbind);
    ASSERT_GE(form.size(), 4u);
    EXPECT_EQ(form[0], Json::array({"server_id", "s1"}));
    EXPECT_EQ(form[1], Json::array({"role_id", "r1"}));
    EXPECT_EQ(form[2], Json::array({"notify_path", "/notify"}));
    EXPECT_EQ(form[3], Json::array({"channel_id", "1"}));

    auto& auth = *VornSpace::VornSDK::Impl()._userAuth;
    // The handler returns the channel's answer as it is, so one call is set to fail and the other
    // to succeed; a fixed return value could not satisfy both.
    scene.channel->logoutAnswer = false;
    EXPECT_FALSE(auth.Logout());
    scene.channel->switchAnswer = true;
    EXPECT_TRUE(auth.SwitchLogin());
    EXPECT_EQ(scene.channel->logouts, 1);
    EXPECT_EQ(scene.channel->switches, 1);
    // With a null pointer in place of the channel, both questions are answered with false and the
    // login call returns without doing anything.
    VornSpace::UserAuthHandler none(nullptr);
    EXPECT_FALSE(none.Logout());
    EXPECT_FALSE(none.SwitchLogin());
    none.LoginChannel();  // nothing to ask
}
