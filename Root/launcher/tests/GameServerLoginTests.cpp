// The player's game-server login as `make run` starts it: the escript server with the sample
// script, the player over the application frame scene with --game-server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ErlGameServer.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace {

std::string PlayerCommand(const std::string& gameServer, const std::string& data, int frames) {
    return OrvaneTest::Quote(std::string(ORVANE_BINARY_DIR) + "/bin/player") + " --content " +
           OrvaneTest::Quote(std::string(ORVANE_CONTENT_DIR)) + " --scene " +
           OrvaneTest::Quote(std::string(ORVANE_SOURCE_DIR) + "/apps/player/scenes/FrameStart.json") + " --persistent " +
           OrvaneTest::Quote(data) + " --game-server " + OrvaneTest::Quote(gameServer) + " --fps 100 --frames " +
           std::to_string(frames) + " 2>&1";
}

TEST(PlayerGameServer, LogsInOnceTheApplicationHasStarted) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/samples/backend/gameserver.script");
    std::stringstream script;
    script << in.rdbuf();
    OrvaneTest::ErlGameServer server(escript, std::string(ORVANE_SOURCE_DIR) + "/tests/peers/erl_peer.escript", {"server", script.str()});
    ASSERT_TRUE(server.Start()) << "the escript server did not start";
    auto data = OrvaneTest::ScratchDir("player_game_server");

    int status = -1;
    // Real-time frames: the connection and the answers arrive over loopback while they run.
    const std::string out = OrvaneTest::Run(PlayerCommand("127.0.0.1:" + std::to_string(server.Port()), data.string(), 800), &status);
    EXPECT_EQ(status, 0) << out;
    const size_t started = out.find("OrvaneAPP启动完成");
    const size_t connecting = out.find("GameServerLogin: connecting to 127.0.0.1:" + std::to_string(server.Port()));
    const size_t connected = out.find("GameServerLogin: connected");
    const size_t login = out.find("GameServerLogin: login ok, uid player");
    const size_t push = out.find("GameServerLogin: push welcome: hi");
    ASSERT_NE(started, std::string::npos) << out;
    EXPECT_GT(connecting, started);
    EXPECT_GT(connected, connecting);
    ASSERT_NE(login, std::string::npos) << out;
    EXPECT_GT(login, connected);
    EXPECT_NE(push, std::string::npos) << out;
    EXPECT_TRUE(server.WaitLines("req 1 login 1 ", 1, 5)) << ::testing::PrintToString(server.Lines());
    std::filesystem::remove_all(data);
}

TEST(PlayerGameServer, RefusesAnAddressWithoutAPort) {
    auto data = OrvaneTest::ScratchDir("player_game_server_bad");
    for (const std::string bad : {"127.0.0.1", ":4000", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:40x"}) {
        int status = -1;
        const std::string out = OrvaneTest::Run(PlayerCommand(bad, data.string(), 1), &status);
        EXPECT_NE(status, 0) << bad;
        EXPECT_NE(out.find("--game-server HOST:PORT"), std::string::npos) << bad << "\n" << out;
    }
    std::filesystem::remove_all(data);
}

}  // namespace
