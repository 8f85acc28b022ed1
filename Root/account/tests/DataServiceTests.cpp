// The reduced data-service client: its server list with the roles, and what it logs.
#include <gtest/gtest.h>

#include "Root/account/DataSDK.h"
#include "Root/account/tests/ServerWorld.h"

using namespace AccountTest;
using VornSpace::DataSDK;

namespace {

using Channel = VornSpace::EngineLog::Channel;

// The SDK lines of one level that hold `part`.
size_t LinesWith(VornTest::LogCapture& log, Channel channel, const std::string& part) {
    size_t n = 0;
    // An empty `part` is found in any line, so LinesWith(log, channel, "") counts all lines of
    // that level. The checks on the warning and error totals below rely on it.
    for (const auto& line : log.Lines()) n += line.channel == channel && line.text.find(part) != std::string::npos;
    return n;
}

}  // namespace

TEST(AccountDataService, TheServerListGathersItsRolesWithoutAResultCode) {
    ServerScene scene;
    scene.Ready();
    auto data = std::make_shared<DataSDK>();
    data->GetServerList(true);
    // Leaves time for a request that should not happen, since a count taken right after the call
    // would prove little. The wish for roles is remembered even though nothing is sent.
    Settle();
    EXPECT_TRUE(data->needGetRoleInfo);
    EXPECT_EQ(scene.Requests(Route::ServerList), 0u) << "nothing before the login";
    scene.LoggedIn();
    scene.backend.SetRoles(Json::array({{{"server_id", "1"}}}), Json::array({"1"}), "1");

    // The compact form names the fields once and sends the servers as bare rows: header
    // ["id","name"] with row [1,"a"] becomes {"id":1,"name":"a"}.
    const Json compact = Envelope({{"server_header", Json::array({"id", "name"})},
                                   {"server_list", Json::array({Json::array({1, "a"}), Json::array({2, "b"})})},
                                   {"rnd_num", 5}});
    auto run = [&](bool roles, const Json& list) {
        scene.backend.Queue(Route::ServerList, Reply::Envelope(list));
        // The counts are taken before the call, so the waits below are for this run's requests and
        // not for those of earlier runs.
        size_t lists = scene.Requests(Route::ServerList), infos = scene.Requests(Route::RoleInfo);
        data->GetServerList(roles);
        EXPECT_TRUE(scene.RequestsReach(Route::ServerList, lists + 1));
        if (roles) { EXPECT_TRUE(scene.RequestsReach(Route::RoleInfo, infos + 1)); }
        // The requests having arrived does not mean that their answers have been handled;
        // backResult is read only after this pause.
        Settle(40);
    };

    VornTest::LogCapture log;
    run(true, compact);
    EXPECT_EQ(data->backResult,
              (Json{{"server_list", Json::array({{{"id", 1}, {"name", "a"}}, {{"id", 2}, {"name", "b"}}})},
                    {"rnd_num", 5},
                    {"role_info_list", Json::array({{{"server_id", "1"}}})},
                    {"recent_login_server_list", Json::array({"1"})}}));
    // The list is also kept as text, in its expanded form.
    EXPECT_EQ(data->server_list, R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])");
    EXPECT_EQ(LinesWith(log, Channel::Warning, "OnGetUserInfoSuc data = "), 1u);
    EXPECT_TRUE(scene.listener->calls.empty()) << "no result code";

    run(false, compact);
    // Both members are reset to {} when roles are not asked for; the roles of the run before do
    // not linger.
    EXPECT_EQ(data->backResult["role_info_list"], Json::object());
    EXPECT_EQ(data->backResult["recent_login_server_list"], Json::object());

    // No "rnd_num": the list only, and one warning.
    log.Clear();
    run(false, Envelope({{"server_list", Json::array()}}));
    EXPECT_EQ(data->backResult, (Json{{"server_list", Json::array()}}));
    EXPECT_EQ(LinesWith(log, Channel::Warning, ""), 1u) << log.All();
    EXPECT_EQ(LinesWith(log, Channel::Error, ""), 0u) << log.All();

    // The roles request refused, unusable and failed: its lines, both members {}.
    struct Row {
        const char* name;
        Reply reply;
        Channel channel;
        const char* line;
    };
    // The refused row brings a message, which ends up in the warning. In the unusable row the
    // answer succeeds but first_server_id has the wrong type, which is logged as an error. The
    // last row fails as a request.
    for (const auto& row : std::vector<Row>{
             {"refused", Reply::Envelope(Envelope(Json::object(), 0, "无角色")), Channel::Warning, "获取角色信息失败 message:无角色"},
             {"unusable", Reply::Envelope(Envelope(Json::object({{"first_server_id", Json::array()}}))), Channel::Error, "获取角色信息失败 message:"},
             {"failed", Reply::Status(500), Channel::Error, "OnGetUserInfoFail data = "}}) {
        SCOPED_TRACE(row.name);
        log.Clear();
        scene.backend.Queue(Route::RoleInfo, row.reply);
        run(true, compact);
        EXPECT_EQ(data->backResult["role_info_list"], Json::object());
        EXPECT_EQ(data->backResult["recent_login_server_list"], Json::object());
        EXPECT_EQ(LinesWith(log, row.channel, row.line), 1u) << log.All();
        // Refused and unusable answers still arrive as successful requests, so they log the
        // success line first. Only the 500 takes the failure path and leaves it out.
        EXPECT_EQ(LinesWith(log, Channel::Warning, "OnGetUserInfoSuc data = "), std::string(row.name) == "failed" ? 0u : 1u);
    }

    // A failed or refused list: its line, nothing gathered.
    log.Clear();
    scene.backend.Queue(Route::ServerList, Reply::Status(500));
    data->GetServerList(false);
    // Waits for the first failure to be logged before the refused list is requested, so the two do
    // not overlap.
    ASSERT_TRUE(Until([&] { return log.Contains("OnServerListFail"); }));
    run(false, Envelope(Json::object(), 0, "no"));
    // The gathered result is emptied, although earlier runs had filled it.
    EXPECT_EQ(data->backResult, Json::object());
}
