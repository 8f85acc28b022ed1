// Server lists, recent servers, server state and character counts against the back end's table.
#include <gtest/gtest.h>

#include "Platform/Threads/Console.h"
#include "Platform/Threads/Log.h"
#include "Root/account/DataSDK.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Core/VornSDKImpl.h"
#include "Root/account/tests/ServerWorld.h"

using namespace AccountTest;
using VornSpace::VornSDK;
using VornSpace::VornSDKCache;

namespace {

// Result keys reach the game localised.
std::string RecentFail() { return VornTest::SdkScene::Text("GET_RECENT_SERVER_AND_ROLE_FAIL"); }
std::string ListFail() { return VornTest::SdkScene::Text("GET_SERVERLIST_FAIL"); }
std::string NeedLogin() { return VornTest::SdkScene::Text("NEED_LOGIN"); }
// The bare key, not its text: the table rows below hold it, and their loop passes it through
// Text() before comparing.
const char* kListFail = "GET_SERVERLIST_FAIL";

Json Role(const std::string& serverId, const std::string& name) { return {{"server_id", serverId}, {"role_name", name}}; }

}  // namespace

// One result takes two requests: LatelyRoles brings the roles and recent ids, then ServerState is
// asked about those ids. The test goes from a call without a login, through an empty and a mixed
// recent list, to a fault at either request.
TEST(AccountServers, RecentServersKeepTheFirstAnswersOrderAndOnlyListedServers) {
    ServerScene scene;
    scene.Ready();
    auto r = scene.Call([] { VornSDK::GetRecentServerAndRole(); });
    EXPECT_EQ(r.code, 2302);
    EXPECT_EQ(r.data, NeedLogin());
    // The missing login is noticed before anything is sent, so the back end has seen no request.
    EXPECT_EQ(scene.Requests(Route::LatelyRoles), 0u);
    scene.LoggedIn();

    // No recent ids: three empty arrays and no state request.
    scene.backend.SetRoles(Json::array(), Json::array(), "2");
    r = scene.Call([] { VornSDK::GetRecentServerAndRole(); });
    EXPECT_EQ(r.code, 2301);
    EXPECT_EQ(r.data, R"({"server_list":[],"role_info_list":[],"recent_login_server_list":[]})");
    EXPECT_EQ(scene.Requests(Route::ServerState), 0u);
    // The first server id is stored even when the recent list is empty, and the cached list is the
    // very text the game received.
    EXPECT_EQ(VornSDKCache::first_server_id, "2");
    EXPECT_EQ(VornSDKCache::server_list, r.data);

    // Ids 1, 9, 3 are asked as 3,9,1; server 9 is not listed, so its role and id are left out.
    scene.backend.SetRoles(Json::array({Role("3", "c"), Role("9", "x"), Role("1", "a")}), Json::array({"1", "9", "3"}), "1");
    r = scene.Call([] { VornSDK::GetRecentServerAndRole(); });
    ASSERT_EQ(r.code, 2301) << r.data;
    Json form = scene.LastForm(Route::LatelyRoles);
    EXPECT_EQ(FormValue(form, "vorn_token"), scene.backend.VornToken("player-1"));
    EXPECT_EQ(FormValue(form, "channel_id"), VornSDKCache::channel_id);
    EXPECT_EQ(FormValue(scene.LastForm(Route::ServerState), "server_id"), "3,9,1");
    auto servers = Servers();
    // servers[2] is server 3 and servers[0] is server 1, so the servers and roles come as 3, 1,
    // while the recent ids keep the back end's own order 1, 3 with the 9 taken out.
    EXPECT_EQ(Json::parse(r.data), (Json{{"server_list", Json::array({servers[2], servers[0]})},
                                         {"role_info_list", Json::array({Role("3", "c"), Role("1", "a")})},
                                         {"recent_login_server_list", Json::array({"1", "3"})}}));
    EXPECT_EQ(Json::parse(VornSDKCache::server_list), Json::parse(r.data));

    // Refused, failed and unusable answers at each step reach the game as 2302.
    const Json usable = Envelope({{"first_server_id", "1"}, {"recent_login_server_list", Json::array({"1"})}, {"role_info_list", Json::array()}});
    struct Row {
        const char* name;
        // The request that gets the broken reply; the other one is answered well.
        Route at;
        Reply reply;
    };
    const std::vector<Row> faults = {
        {"refused", Route::LatelyRoles, Reply::Envelope(Envelope(Json::object(), 0, "no"))},
        {"failed", Route::LatelyRoles, Reply::Status(500)},
        {"id no string", Route::LatelyRoles, Reply::Envelope(Envelope({{"first_server_id", "1"}, {"recent_login_server_list", Json::array({1})}, {"role_info_list", Json::array()}}))},
        {"no roles", Route::LatelyRoles, Reply::Envelope(Envelope({{"first_server_id", "1"}, {"recent_login_server_list", Json::array({"1"})}}))},
        {"roles no array", Route::LatelyRoles, Reply::Envelope(Envelope({{"first_server_id", "1"}, {"recent_login_server_list", Json::array()}, {"role_info_list", Json::object()}}))},
        {"not json", Route::LatelyRoles, Reply::Raw("<html>")},
        {"state refused", Route::ServerState, Reply::Envelope(Envelope(Json::object(), 0, "no"))},
        {"state failed", Route::ServerState, Reply::Status(502)},
        {"state no list", Route::ServerState, Reply::Envelope(Envelope(Json::object()))},
        {"state list no array", Route::ServerState, Reply::Envelope(Envelope({{"server_list", "1"}}))},
    };
    for (const auto& row : faults) {
        SCOPED_TRACE(row.name);
        // A fault at the second step is reached only if the first step succeeds, so the usable
        // answer is queued ahead of it.
        if (row.at == Route::ServerState) scene.backend.Queue(Route::LatelyRoles, Reply::Envelope(usable));
        scene.backend.Queue(row.at, row.reply);
        r = scene.Call([] { VornSDK::GetRecentServerAndRole(); });
        EXPECT_EQ(r.code, 2302);
        EXPECT_EQ(r.data, RecentFail());
        // The count is taken after Settle(), so a second result arriving behind the first would
        // still be seen.
        Settle();
        EXPECT_EQ(scene.listener->calls.size(), 1u);
    }
    // Call() has kept the delivered texts that begin with a brace or bracket, so the successes
    // above are read back here, with the order of their members.
    scene.ExpectPythonReadsDelivered();
}

// GetServerList(true) asks ServerList and then RoleInfo, and merges both into one result; with
// false the second request is left out. Once the list itself has arrived, trouble with the roles
// costs just the role members, never the result.
TEST(AccountServers, TheServerListCarriesItsRolesAndAFailedRolesRequestStillDeliversIt) {
    ServerScene scene;
    scene.Ready();
    auto r = scene.Call([] { VornSDK::GetServerList(true); });
    EXPECT_EQ(r.code, 1202);
    EXPECT_EQ(r.data, NeedLogin());
    scene.LoggedIn();

    r = scene.Call([] { VornSDK::GetServerList(false); });
    ASSERT_EQ(r.code, 1201) << r.data;
    Json data = Json::parse(r.data);
    EXPECT_EQ(data["server_list"], Servers());
    EXPECT_TRUE(data.contains("rnd_num"));
    EXPECT_EQ(data["role_info_list"], Json::object()) << "{} when not asked for, not []";
    EXPECT_EQ(data["recent_login_server_list"], Json::object());
    // Json keeps members in the order of the parsed text, so this walk sees the order in which
    // they were delivered.
    std::vector<std::string> order;
    for (auto it = data.begin(); it != data.end(); ++it) order.push_back(it.key());
    EXPECT_EQ(order, (std::vector<std::string>{"server_list", "rnd_num", "role_info_list", "recent_login_server_list"}));
    EXPECT_EQ(VornSDKCache::server_list, r.data);
    // The delivered list also feeds the cache's lookup from server_id to game_server_id: "2" leads
    // to "g2".
    EXPECT_EQ(VornSDKCache::GetGameServerId("2"), "g2");
    EXPECT_EQ(FormValue(scene.LastForm(Route::ServerList), "version"), Platform::Application::version());
    EXPECT_EQ(scene.Requests(Route::RoleInfo), 0u);

    // With the roles: as the back end has them, the first server stored.
    scene.backend.SetRoles(Json::array({Role("2", "b")}), Json::array({"2"}), "2");
    // Emptied first, so that the "2" expected below can only have been stored by this call.
    VornSDKCache::first_server_id.clear();
    r = scene.Call([] { VornSDK::GetServerList(true); });
    ASSERT_EQ(r.code, 1201);
    data = Json::parse(r.data);
    EXPECT_EQ(data["role_info_list"], Json::array({Role("2", "b")}));
    EXPECT_EQ(data["recent_login_server_list"], Json::array({"2"}));
    EXPECT_EQ(VornSDKCache::first_server_id, "2");
    Json roleForm = scene.LastForm(Route::RoleInfo);
    EXPECT_EQ(FormValue(roleForm, "vorn_uid"), VornSDKCache::vorn_uid);
    EXPECT_EQ(FormValue(roleForm, "channel_id"), VornSDKCache::channel_id);

    // A roles request that fails, is refused or cannot be handled: 1201 with {} and nothing else.
    for (Reply fault : {Reply::Status(500), Reply::Envelope(Envelope(Json::object(), 0, "no roles")),
                        Reply::Envelope(Envelope(Json::array())), Reply::Envelope(Envelope({{"first_server_id", Json::array()}}))}) {
        // Only the roles reply is replaced. The server list is still answered from the back end's
        // table, which is why the full Servers() is expected beside the empty role members.
        scene.backend.Queue(Route::RoleInfo, fault);
        r = scene.Call([] { VornSDK::GetServerList(true); });
        ASSERT_EQ(r.code, 1201);
        data = Json::parse(r.data);
        EXPECT_EQ(data["server_list"], Servers());
        EXPECT_EQ(data["role_info_list"], Json::object());
        EXPECT_EQ(data["recent_login_server_list"], Json::object());
        Settle();
        EXPECT_EQ(scene.listener->calls.size(), 1u) << "no 1202 after it";
    }

    // Missing role members come as {}, present ones as they are, whatever their kind.
    scene.backend.Queue(Route::RoleInfo, Reply::Envelope(Envelope({{"role_info_list", "none"}})));
    // This reply has no first_server_id either, and that does not spoil the roles, whereas an
    // array in its place above did.
    r = scene.Call([] { VornSDK::GetServerList(true); });
    data = Json::parse(r.data);
    EXPECT_EQ(data["role_info_list"], "none");
    EXPECT_EQ(data["recent_login_server_list"], Json::object());
    scene.ExpectPythonReadsDelivered();
}

// A list may come in a compact form, where "server_header" names the members and each server is an
// array of values. The table shows which shapes are turned into objects and which fail the whole
// list; after it come the back end's own compact list and the texts given for refused and failed
// requests.
TEST(AccountServers, TheCompactFormAndUnusableListAnswers) {
    ServerScene scene;
    scene.LoggedIn();
    // Two plain strings make a JSON array here. An initializer list becomes an object only when
    // all its elements are pairs that start with a string.
    const Json header = {"server_id", "name"};
    struct Row {
        const char* name;
        Json data;
        int code;
        Json list;  // the delivered "server_list", or the 1202 text
    };
    // Values are matched to the header by position. With the header server_id, name the row ["2"]
    // gives {"server_id":"2"}, while a third value fails the whole list, good rows included. A
    // header entry 7 becomes the member name "7". Without a header the entries pass as they are,
    // even with a numeric server_id. "rnd_num" may be a number, a text or null, but it must be
    // present.
    const std::vector<Row> rows = {
        {"rows as long as the header", {{"server_header", header}, {"server_list", Json::array({Json::array({"1", "A"}), Json::array({"2", "B"})})}, {"rnd_num", 7}}, 1201,
         Json::array({{{"server_id", "1"}, {"name", "A"}}, {{"server_id", "2"}, {"name", "B"}}})},
        {"a shorter row", {{"server_header", header}, {"server_list", Json::array({Json::array({"1", "A"}), Json::array({"2"})})}, {"rnd_num", "x"}}, 1201,
         Json::array({{{"server_id", "1"}, {"name", "A"}}, {{"server_id", "2"}}})},
        {"numbers in the header", {{"server_header", Json::array({7})}, {"server_list", Json::array({Json::array({true})})}, {"rnd_num", nullptr}}, 1201, Json::array({{{"7", true}}})},
        {"no header", {{"server_list", Json::array({Json{{"server_id", 5}}})}, {"rnd_num", 1}}, 1201, Json::array({{{"server_id", 5}}})},
        {"a longer row", {{"server_header", header}, {"server_list", Json::array({Json::array({"1", "A", "extra"})})}, {"rnd_num", 1}}, 1202, kListFail},
        {"a row no array", {{"server_header", header}, {"server_list", Json::array({"1"})}, {"rnd_num", 1}}, 1202, kListFail},
        {"a header no array", {{"server_header", "server_id"}, {"server_list", Json::array()}, {"rnd_num", 1}}, 1202, kListFail},
        {"no server_list", {{"rnd_num", 1}}, 1202, kListFail},
        {"no rnd_num", {{"server_list", Json::array()}}, 1202, kListFail},
        {"data no object", Json::array(), 1202, kListFail},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        scene.backend.Queue(Route::ServerList, Reply::Envelope(Envelope(row.data)));
        auto r = scene.Call([] { VornSDK::GetServerList(false); });
        ASSERT_EQ(r.code, row.code) << r.data;
        if (row.code == 1201) {
            Json data = Json::parse(r.data);
            EXPECT_EQ(data["server_list"], row.list);
            // row.data is const, and operator[] on a const Json needs the key to exist; the rows
            // that expect 1201 all have "rnd_num".
            EXPECT_EQ(data["rnd_num"], row.data["rnd_num"]) << "passed on unchanged";
        } else {
            // In a 1202 row, list holds a text key instead of an array, so it is localised before
            // the comparison.
            EXPECT_EQ(r.data, VornTest::SdkScene::Text(row.list.get<std::string>()));
        }
    }
    // The back end's own compact form reads as its table.
    scene.backend.SetCompactServerList(true);
    auto r = scene.Call([] { VornSDK::GetServerList(false); });
    ASSERT_EQ(r.code, 1201);
    EXPECT_EQ(Json::parse(r.data)["server_list"], Servers());
    // The game server ids are looked up from a compact list too, so the rows must have been turned
    // into objects before they were cached.
    EXPECT_EQ(VornSDKCache::GetGameServerId("3"), "g3");

    // A refused list brings its "msg", a failed request its error text.
    scene.backend.Queue(Route::ServerList, Reply::Envelope(Envelope(Json::object(), 0, "维护中")));
    r = scene.Call([] { VornSDK::GetServerList(false); });
    EXPECT_EQ(r.code, 1202);
    EXPECT_EQ(r.data, "维护中");
    scene.backend.Queue(Route::ServerList, Reply::Status(500));
    r = scene.Call([] { VornSDK::GetServerList(false); });
    EXPECT_EQ(r.code, 1202);
    // The wording of a transport error is left open: it must be there and differ from the general
    // list failure.
    EXPECT_NE(r.data, ListFail());
    EXPECT_FALSE(r.data.empty());
    scene.ExpectPythonReadsDelivered();
}

// The first flow is held at its list request while a second one, which wants no roles, runs to its
// end. If the two shared their state, the second flow's false could take the roles from the first,
// which still has to deliver them after its release.
TEST(AccountServers, TwoListFlowsInFlightEachCompleteWithTheirOwnRoles) {
    ServerScene scene;
    scene.LoggedIn();
    scene.backend.SetRoles(Json::array({Role("1", "a")}), Json::array({"1"}), "1");
    scene.backend.Queue(Route::ServerList, Reply::Held());
    // The first call does not go through Call(), which would wait for its result, so the clock is
    // moved on by hand to get past the facade's throttle.
    scene.world.clock.Advance(2);
    VornSDK::GetServerList(true);
    // The held reply must be taken by the first request before the second call starts, or the
    // second could be the one that hangs.
    ASSERT_TRUE(Until([&] { return scene.backend.HeldCount(Route::ServerList) == 1; }));
    auto second = scene.Call([] { VornSDK::GetServerList(false); });
    ASSERT_EQ(second.code, 1201);
    EXPECT_EQ(Json::parse(second.data)["role_info_list"], Json::object());
    // Removes the second flow's result, so that Heard() and calls[0] below refer to the released
    // one.
    scene.listener->calls.clear();
    ASSERT_TRUE(scene.backend.Release(Route::ServerList));
    ASSERT_TRUE(scene.Heard());
    ASSERT_EQ(scene.listener->calls[0].code, 1201);
    EXPECT_EQ(Json::parse(scene.listener->calls[0].data)["role_info_list"], Json::array({Role("1", "a")}));
}

TEST(AccountServers, ServerStateAsksAtMostFiveIds) {
    ServerScene scene;
    scene.LoggedIn();
    struct Row {
        std::vector<std::string> others;
        const char* asked;
        bool warned;
    };
    // The first argument leads the list and counts towards the five. With four others all five ids
    // are still sent, but the warning is already written; with five others the "6" is dropped.
    // Three ids in all give no warning.
    for (const Row& row : std::vector<Row>{{{}, "1", false},
                                           {{"2", "3"}, "1,2,3", false},
                                           {{"2", "3", "4", "5"}, "1,2,3,4,5", true},
                                           {{"2", "3", "4", "5", "6"}, "1,2,3,4,5", true}}) {
        SCOPED_TRACE(row.asked);
        // A fresh capture for each row, so a warning from an earlier row cannot count for a later
        // one.
        VornTest::LogCapture log;
        auto r = scene.Call([&] { VornSDK::GetServer("1", row.others); });
        ASSERT_EQ(r.code, 2001) << r.data;
        EXPECT_EQ(FormValue(scene.LastForm(Route::ServerState), "server_id"), row.asked);
        EXPECT_EQ(FormValue(scene.LastForm(Route::ServerState), "version"), Platform::Application::version());
        bool warned = false;
        for (const auto& line : log.Lines())
            warned |= line.channel == VornSpace::EngineLog::Channel::Warning && line.text == "查询服务器数量过多";
        EXPECT_EQ(warned, row.warned);
        Json data = Json::parse(r.data);
        EXPECT_EQ(data.size(), 1u) << "the whole data";
        EXPECT_EQ(data["server_list"].at(0)["server_id"], "1");
    }

    VornTest::LogCapture log;
    // An accepted answer, status 1, that lacks "server_list". The game gets the general text,
    // while the log line quotes the answer as a whole.
    const Json odd = Envelope({{"servers", Json::array()}, {"note", "x"}});
    scene.backend.Queue(Route::ServerState, Reply::Envelope(odd));
    auto r = scene.Call([] { VornSDK::GetServer("1", {}); });
    EXPECT_EQ(r.code, 2002);
    EXPECT_EQ(r.data, ListFail());
    EXPECT_TRUE(log.Contains("Response Msg error, 'server_list' is null.\nresult: " + odd.dump())) << log.All();
    scene.backend.Queue(Route::ServerState, Reply::Envelope(Envelope(Json::object(), 0, "no")));
    r = scene.Call([] { VornSDK::GetServer("1", {}); });
    EXPECT_EQ(r.code, 2002);
    // The back end's "no" is not passed on here, unlike the refusal of GetServerList, whose "msg"
    // reaches the game.
    EXPECT_EQ(r.data, ListFail());
    scene.backend.Queue(Route::ServerState, Reply::Status(503));
    r = scene.Call([] { VornSDK::GetServer("1", {}); });
    EXPECT_EQ(r.code, 2002);
    EXPECT_NE(r.data, ListFail());
}

// The back end sends each count as a text, which is parsed as JSON before delivery. Answers are
// cached under the ids in the order asked, so the test moves the clock around the minute and
// counts requests to tell a cached answer from a new one.
TEST(AccountServers, CharacterCountsAreCachedForAMinuteAndReadAgainAsJson) {
    ServerScene scene;
    scene.LoggedIn();
    // One value for each outcome: "12" becomes the number 12 and the object text an object, "many"
    // is no JSON and gives null, and "[1]" gives null although it is valid JSON.
    scene.backend.SetCharCounts({{"7", "12"}, {"8", R"({"a":1})"}, {"9", "many"}, {"10", "[1]"}});
    auto ask = [&](std::vector<std::string> ids) { return scene.Call([ids] { VornSDK::GetServerCharNum(ids); }); };

    auto r = ask({"7", "8", "9", "10"});
    ASSERT_EQ(r.code, 2501);
    EXPECT_EQ(r.data, R"({"7":12,"8":{"a":1},"9":null,"10":null})");
    EXPECT_EQ(FormValue(scene.LastForm(Route::ServerUserNum), "game_server_ids"), "7,8,9,10");
    EXPECT_EQ(scene.Requests(Route::ServerUserNum), 1u);

    scene.world.clock.Advance(57);  // Call adds 2: 59 s after the answer
    EXPECT_EQ(ask({"7", "8", "9", "10"}).data, r.data);
    EXPECT_EQ(scene.Requests(Route::ServerUserNum), 1u) << "cached";
    EXPECT_EQ(ask({"8", "7", "9", "10"}).code, 2501);
    EXPECT_EQ(scene.Requests(Route::ServerUserNum), 2u) << "another order";
    // Counted from the answer to 8,7,9,10, the second request: 59 and the 2 added by Call() pass
    // the minute.
    scene.world.clock.Advance(59);  // 61 s
    EXPECT_EQ(ask({"8", "7", "9", "10"}).code, 2501);
    EXPECT_EQ(scene.Requests(Route::ServerUserNum), 3u) << "expired";

    // The handler drops empty ids from its own copy (the facade refuses such lists first).
    scene.listener->calls.clear();
    const std::vector<std::string> withEmpty = {"7", "", "8"};
    // The handler is called directly, so the listener is cleared by hand and the facade's check is
    // skipped. The remaining 7,8 has not been asked before, so a request goes out and its form can
    // be read.
    VornSDK::Impl()._serverInfo->GetServerCharNum(withEmpty);
    ASSERT_TRUE(scene.Heard());
    EXPECT_EQ(FormValue(scene.LastForm(Route::ServerUserNum), "game_server_ids"), "7,8");
    EXPECT_EQ(withEmpty.size(), 3u);

    // The calls from here on use ids not asked on their own before, so the cache cannot answer in
    // place of the queued reply.
    scene.backend.Queue(Route::ServerUserNum, Reply::Envelope(Envelope(Json::object(), 0, "no")));
    r = ask({"1"});
    EXPECT_EQ(r.code, 2502);
    EXPECT_EQ(r.data, ListFail());
    scene.backend.Queue(Route::ServerUserNum, Reply::Status(500));
    r = ask({"2"});
    EXPECT_EQ(r.code, 2502);
    EXPECT_NE(r.data, ListFail());
    // A member text nested past the answers' cap is no JSON here: null.
    std::string deep;
    // Builds 70 objects inside one another around a 1, closed by 70 braces, so the text is well
    // formed and only its depth is at fault. It travels as a string member, so the answer around
    // it stays shallow and is accepted; the depth counts when the member's own text is parsed.
    for (int i = 0; i < 70; ++i) deep += R"({"a":)";
    deep += "1" + std::string(70, '}');
    scene.backend.Queue(Route::ServerUserNum, Reply::Envelope(Envelope({{"5", deep}})));
    r = ask({"5"});
    EXPECT_EQ(r.data, R"({"5":null})");
    scene.ExpectPythonReadsDelivered();
}

// Follows two tokens: the one the login left in the cache, which the requests carry, and one
// planted in the back end's answers. The calls take the answers through recent servers, server
// list, server state and DataSDK, and the captured text is searched at the end.
TEST(AccountServers, NoTokenOfTheLoginOrTheAnswersReachesALine) {
    ServerScene scene;
    scene.LoggedIn();
    // The captures start after the login, so the search covers the lines of the server calls and
    // not those of the login itself.
    Platform::LogCapture engine(false);
    Platform::ConsoleCapture console;
    VornTest::LogCapture sdk;
    const std::string loginToken = VornSDKCache::vorn_token, answerToken = "AnswerTokenSecret-4R7";
    // An empty token would be found in any text and make the search below fail for no reason.
    ASSERT_FALSE(loginToken.empty());
    scene.backend.SetRoles(Json::array({{{"server_id", "1"}, {"vorn_token", answerToken}}}), Json::array({"1"}), "1");

    EXPECT_EQ(scene.Call([] { VornSDK::GetRecentServerAndRole(); }).code, 2301);
    EXPECT_EQ(scene.Call([] { VornSDK::GetServerList(true); }).code, 1201);
    // With no "server_list" in it, this answer takes the path whose error line quotes the answer,
    // which would carry the planted token into the log.
    scene.backend.Queue(Route::ServerState, Reply::Envelope(Envelope({{"vorn_token", answerToken}})));
    EXPECT_EQ(scene.Call([] { VornSDK::GetServer("1", {}); }).code, 2002);
    // DataSDK is used without the facade, and the test waits on its backResult instead of the
    // listener: the recent list being there marks the end of the flow.
    auto data = std::make_shared<VornSpace::DataSDK>();
    data->GetServerList(true);
    ASSERT_TRUE(Until([&] { return data->backResult.contains("recent_login_server_list"); }));
    // Both lines must have been written, or finding no token in the log would prove nothing about
    // them.
    ASSERT_TRUE(sdk.Contains("OnGetUserInfoSuc data = ")) << "the lines themselves are written";
    ASSERT_TRUE(sdk.Contains("Response Msg error, 'server_list' is null."));

    std::string lines = sdk.All() + console.Text();
    for (const auto& t : engine.Texts()) lines += t + "\n";
    for (const std::string& secret : {loginToken, answerToken}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(lines.find(secret), std::string::npos) << lines;
    }
}
