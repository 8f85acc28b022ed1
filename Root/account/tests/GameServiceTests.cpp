// Game-server login, notices and role reports against the back end.
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/App/Application.h"
#include "Platform/Net/Url.h"
#include "Platform/Threads/Console.h"
#include "Platform/Threads/Log.h"
#include "Root/account/GameServiceHandler.h"
#include "Root/account/tests/ServerWorld.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Utils/VornUtils.h"

using namespace AccountTest;
using VornSpace::GameServiceHandler;
using VornSpace::VornRoleInfo;
using VornSpace::VornSDK;
using VornSpace::VornSDKCache;

namespace {

// Returns member names in iteration order. The list compared below is not alphabetical, so that
// check holds only while Json keeps members in the order they were sent.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

// Runs LoginServer twice in one scene: once before the channel login, where it must fail with
// 1402, and once after it, where it must succeed with 1401. The second run follows the data from
// the channel's extension and the back end's answer into the form, the address and the login
// report.
TEST(AccountGameServer, LoginPostsTheFieldsBuildsTheAddressAndReportsTheLogin) {
    ServerScene scene;
    scene.Ready();
    VornTest::LogCapture sdk;
    auto r = scene.Call([] { VornSDK::LoginServer("2"); });
    EXPECT_EQ(r.code, 1402);
    EXPECT_EQ(r.data, VornTest::SdkScene::Text("NEED_LOGIN"));
    EXPECT_TRUE(sdk.Contains("登录服务器失败，未进行渠道登录"));
    // The refusal is decided locally: with no channel login the listener gets its error and the
    // back end sees no request at all.
    EXPECT_EQ(scene.Requests(Route::GameLogin), 0u);

    scene.LoggedIn();
    Platform::Application::systemMemorySize(3072);
    const std::string planted = "PlantedExtension-9Z";
    // The three entries go different ways: ls_zone is expected in the form's sdk_extension,
    // tgs_key on the game address, and order_note in neither. The " &=" at the end of tgs_key
    // would break the query if it were appended unescaped.
    scene.channel->extension = {{"ls_zone", "east"}, {"tgs_key", planted + " &="}, {"order_note", planted}};
    scene.backend.SetGameLogin({{"game_login_url", "https://game.example/enter"},
                                {"game_login_params", {{"ticket", "GameTicket-4R"}, {"n", 7}}},
                                {"motd", "hi"}});
    r = scene.Call([] { VornSDK::LoginServer("2"); });
    ASSERT_EQ(r.code, 1401) << r.data;
    EXPECT_EQ(VornSDKCache::server_id, "2");
    Json form = scene.LastForm(Route::GameLogin);
    EXPECT_EQ(FormValue(form, "server_id"), "2");
    EXPECT_EQ(FormValue(form, "vorn_uid"), VornSDKCache::vorn_uid);
    EXPECT_EQ(FormValue(form, "crc"), "");  // no real-name gate
    EXPECT_EQ(FormValue(form, "fangchenmi_flag"), "4");
    // Comparing the whole object also proves that tgs_key and order_note were left out of what is
    // sent to the back end.
    EXPECT_EQ(Json::parse(FormValue(form, "sdk_extension")), (Json{{"ls_zone", "east"}}));
    Json bi = Json::parse(FormValue(form, "bi_params"));
    // Compares the names and their order, so adding, dropping or moving a member of bi_params
    // fails here.
    EXPECT_EQ(Keys(bi), (std::vector<std::string>{"channel_id", "phone_device", "phone_name", "phone_memory", "phone_os_vsn",
                                                  "phone_os", "phone_operator", "phone_network", "platform_user_id",
                                                  "server_id", "channel_uid"}));
    EXPECT_EQ(bi["phone_memory"], "3072");
    EXPECT_EQ(bi["phone_os"], "Android");
    EXPECT_EQ(bi["phone_name"], Platform::Application::deviceModel());
    EXPECT_EQ(bi["server_id"], "2");
    EXPECT_EQ(bi["platform_user_id"], VornSDKCache::vorn_uid);
    EXPECT_EQ(bi["channel_uid"], "player-1");

    Json data = Json::parse(r.data);
    // The address is built in three steps: the back end's URL, then its game_login_params (ticket,
    // n), then the tgs_key entry in escaped form. The listener receives the finished address
    // without game_login_params, while members the login does not use, such as motd, pass through
    // untouched.
    EXPECT_EQ(data, (Json{{"game_login_url", "https://game.example/enter?ticket=GameTicket-4R&n=7&tgs_key=" +
                                                 Platform::Url::Escape(planted + " &=")},
                          {"motd", "hi"}}));
    // The report is a request of its own that may still be under way when the login result
    // arrives. Waiting for it keeps LastForm from reading a form that does not exist yet.
    ASSERT_TRUE(scene.RequestsReach(Route::LoginReport, 1));
    Json report = scene.LastForm(Route::LoginReport);
    EXPECT_EQ(FormValue(report, "server_id"), "2");
    EXPECT_EQ(FormValue(report, "channel_id"), VornSDKCache::channel_id);
    EXPECT_TRUE(Until([&] { return sdk.Contains("cur server login report suc:"); }));
    scene.ExpectPythonReadsDelivered();

    // What goes to the game server and the channel reaches no line.
    for (const std::string& secret : {planted, std::string("GameTicket-4R"), data["game_login_url"].get<std::string>(),
                                      scene.backend.VornToken("player-1")}) {
        SCOPED_TRACE(secret);
        // The capture was opened before the first attempt, so All() covers both logins, the answer
        // and the report.
        EXPECT_EQ(sdk.All().find(secret), std::string::npos);
    }
}

// Sends one unusable answer per row and expects 1402 each time. The rows differ in the error text
// and in whether a login report still goes out.
TEST(AccountGameServer, LoginAnswersThatFailOrCannotBeHandled) {
    ServerScene scene;
    scene.LoggedIn();
    VornTest::LogCapture sdk;
    const std::string loginFail = VornTest::SdkScene::Text("LOGIN_FAIL");
    struct Row {
        const char* name;
        Reply reply;
        std::string data;  // "" : any non-empty error text
        // True for the rows with a successful envelope but unusable data: the back end has
        // accepted the login, so it is reported although the listener is told it failed. A refusal
        // or an HTTP error is not reported.
        bool reported;     // the login report follows
    };
    const std::vector<Row> rows = {
        {"refused", Reply::Envelope(Envelope(Json::object(), 0, "服务器维护中")), "服务器维护中", false},
        {"failed", Reply::Status(500), "", false},
        {"params no object", Reply::Envelope(Envelope({{"game_login_url", "u"}, {"game_login_params", "a=1"}})), loginFail, true},
        {"url missing", Reply::Envelope(Envelope({{"game_login_params", {{"a", 1}}}})), loginFail, true},
        {"url no text", Reply::Envelope(Envelope({{"game_login_url", 5}, {"game_login_params", Json::object()}})), loginFail, true},
        {"data no object", Reply::Envelope(Envelope(Json::array({1}))), loginFail, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A queued reply serves one request and then the standing answer returns, which is why the
        // login after the loop succeeds without any further setup.
        scene.backend.Queue(Route::GameLogin, row.reply);
        // The scene is shared by all rows, so reports are counted relative to this value: if it is
        // 1, a reported row must end at exactly 2 and any other row at 1.
        const size_t reports = scene.Requests(Route::LoginReport);
        auto r = scene.Call([] { VornSDK::LoginServer("1"); });
        EXPECT_EQ(r.code, 1402);
        if (row.data.empty()) {
            EXPECT_FALSE(r.data.empty());
        }
        else EXPECT_EQ(r.data, row.data);
        if (row.reported) { EXPECT_TRUE(scene.RequestsReach(Route::LoginReport, reports + 1)); }
        // Gives an unwanted or second report time to arrive. Without the pause the exact count
        // below could pass before a late request came in.
        Settle();
        EXPECT_EQ(scene.Requests(Route::LoginReport), reports + (row.reported ? 1 : 0));
    }
    // The capture spans the whole loop, so this says that exactly one of the six rows writes the
    // line.
    EXPECT_EQ(sdk.Count("OnServerListFail"), 1u);
    // A failed login report only writes its line.
    scene.backend.Queue(Route::LoginReport, Reply::Status(500));
    // The login already counts as successful when its report fails, so the listener still gets
    // 1401.
    EXPECT_EQ(scene.Call([] { VornSDK::LoginServer("1"); }).code, 1401);
    EXPECT_TRUE(Until([&] { return sdk.Contains("cur server login report fail:"); }));
}

// Calls DealLoginUrl directly, without a scene. It changes the object it is given: parameters and
// then entries are joined to game_login_url, and game_login_params is removed.
TEST(AccountGameServer, LoginAddressTable) {
    struct Row {
        const char* name;
        std::string url;
        Json params, entries;
        std::string expected;
    };
    // The separator depends on how the address ends: "?" when there is no query, "&" after an
    // existing one, and nothing when it already ends in either sign. Values become text first:
    // true gives True, null gives nothing, and {"k":1} is written as compact JSON and then
    // escaped. A blank becomes "+".
    const std::vector<Row> rows = {
        {"no query", "http://g/x", {{"a", 1}, {"b", 2}}, Json::object(), "http://g/x?a=1&b=2"},
        {"existing query", "http://g/x?x=1", {{"a", 1}}, Json::object(), "http://g/x?x=1&a=1"},
        {"trailing ?", "http://g/x?", {{"a", 1}}, Json::object(), "http://g/x?a=1"},
        {"trailing &", "http://g/x?x=1&", {{"a", 1}}, Json::object(), "http://g/x?x=1&a=1"},
        {"empty parameters", "http://g/x", Json::object(), Json::object(), "http://g/x"},
        {"entry added", "http://g/x", {{"a", 1}}, {{"tgs_k", "v w"}}, "http://g/x?a=1&tgs_k=v+w"},
        {"entry already there", "http://g/x", {{"tgs_k", "mine"}}, {{"tgs_k", "theirs"}}, "http://g/x?tgs_k=mine"},
        {"value kinds", "http://g/x", {{"t", true}, {"n", nullptr}, {"f", 1.5}, {"o", {{"k", 1}}}}, Json::object(),
         "http://g/x?t=True&n=&f=1.5&o=%7B%22k%22%3A1%7D"},
    };
    VornTest::LogCapture sdk;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Json data = {{"game_login_url", row.url}, {"game_login_params", row.params}};
        GameServiceHandler::DealLoginUrl(data, row.entries);
        EXPECT_EQ(data, (Json{{"game_login_url", row.expected}}));
    }
    // Only the "entry already there" row has a clash. The back end's value "mine" stays, the entry
    // "theirs" is dropped, and the clash is logged once.
    EXPECT_EQ(sdk.Count("尝试将tgs_k拼接到game_login_url中，但该key已存在！"), 1u);
    // With an address that is not text and no parameters, the object comes back unchanged and the
    // entry is not added.
    Json without = {{"game_login_url", 1}};
    EXPECT_EQ(GameServiceHandler::DealLoginUrl(without, Json{{"tgs_k", 1}}), (Json{{"game_login_url", 1}}));

    // Python reads back every key and value that went in.
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // Each text would be misread if it were not escaped: "&" and "=" would split a pair, "+" would
    // come back as a blank ("1+1" as "1 1"), and "%" would start an escape sequence.
    const Json params = {{"名字", "值 with blanks"}, {"amp&", "a&b=c"}, {"plus", "1+1"}, {"pct", "100%"}, {"num", 42}};
    Json data = {{"game_login_url", "https://g.example/p?z=0"}, {"game_login_params", params}};
    GameServiceHandler::DealLoginUrl(data, Json::object());
    auto dir = OrvaneTest::ScratchDir("login_url");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the script.
    std::ofstream(dir / "read.py") << R"(import json, sys
from urllib.parse import urlsplit, parse_qsl
print(json.dumps(parse_qsl(urlsplit(sys.argv[1]).query, keep_blank_values=True), ensure_ascii=False, separators=(",", ":")))
)";
    int status = -1;
    // The address contains "&" between its parameters, so it is quoted to reach the script as a
    // single argument.
    std::string out = OrvaneTest::Run(python + " " + OrvaneTest::Quote((dir / "read.py").string()) + " " +
                                          OrvaneTest::Quote(data["game_login_url"].get<std::string>()), &status);
    ASSERT_EQ(status, 0) << out;
    // A list of pairs rather than an object, so order and repeated names are compared too. It
    // starts with z because that pair was already in the address.
    Json expected = Json::array({Json::array({"z", "0"})});
    for (auto it = params.begin(); it != params.end(); ++it)
        expected.push_back(Json::array({it.key(), VornSpace::VornUtils::ValueText(it.value())}));
    EXPECT_EQ(Json::parse(out), expected);
}

// Notices arrive as 1301 with the back end's data, and every failure tried here as 1302. A refusal
// passes on the envelope's own message; a bare HTTP 500 has none, so only a non-empty text is
// required.
TEST(AccountGameServer, NoticesAndTheirFailures) {
    ServerScene scene;
    scene.LoggedIn();
    scene.backend.SetNotices({{"notices", Json::array({{{"title", "维护"}}})}});
    auto r = scene.Call([] { VornSDK::GetGameNotices(std::optional<std::string>("zh-CN")); });
    EXPECT_EQ(r.code, 1301);
    EXPECT_EQ(Json::parse(r.data), (Json{{"notices", Json::array({{{"title", "维护"}}})}}));
    EXPECT_EQ(FormValue(scene.LastForm(Route::Notices), "lang_code"), "zh-CN");
    scene.backend.Queue(Route::Notices, Reply::Envelope(Envelope(Json::object(), 0, "无公告")));
    r = scene.Call([] { VornSDK::GetGameNotices(std::optional<std::string>("zh-CN")); });
    EXPECT_EQ(r.code, 1302);
    EXPECT_EQ(r.data, "无公告");
    scene.backend.Queue(Route::Notices, Reply::Status(500));
    r = scene.Call([] { VornSDK::GetGameNotices(std::optional<std::string>("zh-CN")); });
    EXPECT_EQ(r.code, 1302);
    EXPECT_FALSE(r.data.empty());
}

// Checks which report types are sent, where the server ids in the form come from, and that role
// reports never call the listener in this run, whether they succeed or fail.
TEST(AccountGameServer, RoleReportsOfTheReportedTypesOnly) {
    ServerScene scene;
    scene.LoggedIn();
    ASSERT_EQ(scene.Call([] { VornSDK::GetServerList(false); }).code, 1201);  // caches the list
    ASSERT_EQ(scene.Call([] { VornSDK::LoginServer("3"); }).code, 1401);
    // Cleared after the login so that the form has to use its fallback, the logged-in server "3".
    VornSDKCache::first_server_id = "";
    auto handler = std::make_shared<GameServiceHandler>(scene.channel);
    scene.listener->calls.clear();
    VornTest::LogCapture sdk;

    VornRoleInfo role;
    role.RoleId = "r1";
    role.RoleName = "勇者";
    role.RoleLevel = "9";
    role.ServerId = "2";
    role.ServerName = "二区";
    size_t sent = 0;
    // Four of the eight types are sent, so the count ends at 4. Unreported types stand at both
    // ends, which checks them before the first request as well as after the last.
    for (int type : {1, 5, 2, 3, 4, 11, 0, 6}) {
        SCOPED_TRACE(type);
        role.ReportType = type;
        handler->ReportRoleInfo(role);
        const bool reported = type == 2 || type == 3 || type == 4 || type == 11;
        if (reported) { ASSERT_TRUE(scene.RequestsReach(Route::RoleReport, ++sent)); }
        Settle(5);
        EXPECT_EQ(scene.Requests(Route::RoleReport), sent);
    }
    // This is still the form of type 11, because the types 0 and 6 that follow it send nothing.
    Json form = scene.LastForm(Route::RoleReport);
    std::vector<std::string> keys;
    for (const auto& pair : form) keys.push_back(pair[0]);
    // Only the first eleven fields are compared; any after them are left open. A shorter form
    // would be padded with empty names and fail.
    keys.resize(11);
    EXPECT_EQ(keys, (std::vector<std::string>{"channel_id", "vorn_uid", "first_server_id", "role_id", "role_name", "role_level",
                                              "game_server_id", "server_id", "server_name", "time", "extra"}));
    EXPECT_EQ(FormValue(form, "channel_id"), "1");
    EXPECT_EQ(FormValue(form, "first_server_id"), "3");  // falls back to the logged-in server
    EXPECT_EQ(FormValue(form, "game_server_id"), "g2");  // of the role's server in the cached list
    // The server of the current login, not the role's own ServerId "2", which shows up only
    // through game_server_id.
    EXPECT_EQ(FormValue(form, "server_id"), "3");
    EXPECT_EQ(FormValue(form, "role_name"), "勇者");
    EXPECT_EQ(FormValue(form, "extra"), "");
    EXPECT_EQ(FormValue(form, "time"), std::to_string(VornSpace::VornUtils::GetTimestamp()));

    VornSDKCache::first_server_id = "1";
    // A server missing from the cached list does not stop the report: game_server_id is simply
    // sent empty.
    role.ServerId = "9";  // not listed
    role.ReportType = VornRoleInfo::REFRESH_INFO;
    scene.backend.Queue(Route::RoleReport, Reply::Status(500));
    handler->ReportRoleInfo(role);
    // Waits for the failure line rather than the request, so the 500 has been handled by the time
    // the listener is checked.
    ASSERT_TRUE(Until([&] { return sdk.Contains("Report role info failed: "); }, std::chrono::seconds(5))) << sdk.All();
    form = scene.LastForm(Route::RoleReport);
    EXPECT_EQ(FormValue(form, "first_server_id"), "1");
    EXPECT_EQ(FormValue(form, "game_server_id"), "");
    Settle();
    EXPECT_TRUE(scene.listener->calls.empty());
}
