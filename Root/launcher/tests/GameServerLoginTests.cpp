// The player's game-server login as `make run` starts it: the escript server with the sample
// script, the player over the application frame scene with --game-server, started from a folder
// other than the build's (the key streams come from --content). Then servers that withhold the
// handshake or the login reply, or drop the link during either.
#include <gtest/gtest.h>

#include <future>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ErlGameServer.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace {

// Run from `data`, so nothing is found through the working folder.
std::string PlayerCommand(const std::string& gameServer, const std::string& data, int frames, const std::string& extra = "") {
    // The line needs a shell for `cd` and `&&`, so each path and the address go through Quote.
    // `extra` is appended as it is and has to bring its own leading space. `2>&1` folds error
    // output into the text Run returns, so the tests can search messages from either stream. At
    // 100 frames a second, 800 frames give a login about 8 s and 700 about 7 s.
    return "cd " + OrvaneTest::Quote(data) + " && " + OrvaneTest::Quote(std::string(ORVANE_BINARY_DIR) + "/bin/player") + " --content " +
           OrvaneTest::Quote(std::string(ORVANE_CONTENT_DIR)) + " --scene " +
           OrvaneTest::Quote(std::string(ORVANE_SOURCE_DIR) + "/apps/player/scenes/FrameStart.json") + " --persistent " +
           OrvaneTest::Quote(data) + " --game-server " + OrvaneTest::Quote(gameServer) + " --fps 100 --frames " +
           std::to_string(frames) + extra + " 2>&1";
}

std::string SampleScript() {
    // A file that can't be opened is not reported here: the result is then an empty script.
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/samples/backend/gameserver.script");
    std::stringstream script;
    script << in.rdbuf();
    return script.str();
}

TEST(PlayerGameServer, LogsInOnceTheApplicationHasStarted) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    OrvaneTest::ErlGameServer server(escript, std::string(ORVANE_SOURCE_DIR) + "/tests/peers/erl_peer.escript", {"server", SampleScript()});
    ASSERT_TRUE(server.Start()) << "the escript server did not start";
    auto data = OrvaneTest::ScratchDir("player_game_server");

    int status = -1;
    // Real-time frames: the connection and the answers arrive over loopback while they run.
    const std::string out = OrvaneTest::Run(PlayerCommand("127.0.0.1:" + std::to_string(server.Port()), data.string(), 800), &status);
    EXPECT_EQ(status, 0) << out;
    // Each find gives an offset into the one combined output, so comparing offsets compares the
    // order in which the lines were printed.
    const size_t started = out.find("OrvaneAPP启动完成");
    const size_t connecting = out.find("GameServerLogin: connecting to 127.0.0.1:" + std::to_string(server.Port()));
    const size_t connected = out.find("GameServerLogin: connected");
    const size_t login = out.find("GameServerLogin: login ok, uid player");
    const size_t push = out.find("GameServerLogin: push welcome: hi");
    ASSERT_NE(started, std::string::npos) << out;
    // A missing line gives npos, the largest size_t, which would pass as "greater". The chain
    // closes that gap: without `connecting` the next check fails, as nothing exceeds npos, and
    // `login` is asserted to be found before it is compared with `connected`.
    EXPECT_GT(connecting, started);
    EXPECT_GT(connected, connecting);
    ASSERT_NE(login, std::string::npos) << out;
    EXPECT_GT(login, connected);
    // Only the presence of the push is required; its place among the other lines is left open.
    EXPECT_NE(push, std::string::npos) << out;
    EXPECT_TRUE(server.WaitLines("req 1 login 1 ", 1, 5)) << ::testing::PrintToString(server.Lines());
    std::filesystem::remove_all(data);
}

TEST(PlayerGameServer, ATryThatTimesOutOrLosesTheLinkIsLoggedAndMadeAgain) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    struct Case {
        std::string name;
        // A 1 in the key confines a rule to the first try, which lets the second one succeed. The
        // last case has no number and holds for both tries.
        std::string script;  // before the sample's rules
        std::string failure;
        // Picks the ending to check: a login on the second try, or giving up after it.
        bool recovers;
    };
    const std::vector<Case> cases = {
        {"no handshake", "{{handshake, 1}, none}.\n", "login failed: no handshake within 1.0 s", true},
        {"closed before the handshake", "{{handshake, 1}, close}.\n", "login failed: the link dropped during the handshake", true},
        {"no login reply", "{{\"login\", 1}, [silence]}.\n", "login failed: no login reply within 1.0 s", true},
        {"closed before the reply", "{{\"login\", 1}, [close]}.\n", "login failed: the link dropped while waiting for the login reply",
         true},
        {"never a handshake", "{handshake, none}.\n", "login failed: no handshake within 1.0 s", false},
    };
    // The order of the members matters. They are destroyed in reverse, and the future from
    // std::async blocks in its destructor until the task ends, so when an ASSERT leaves the test
    // early each player finishes before its server goes away.
    struct Running {
        std::unique_ptr<OrvaneTest::ErlGameServer> server;
        std::filesystem::path data;
        std::future<std::pair<int, std::string>> run;
    };
    // The players run side by side: each waits out its own time-outs in real time.
    std::vector<Running> runs;
    for (const auto& c : cases) {
        Running r;
        r.server = std::make_unique<OrvaneTest::ErlGameServer>(
            escript, std::string(ORVANE_SOURCE_DIR) + "/tests/peers/erl_peer.escript",
            OrvaneTest::ErlGameServer::Options{"server", c.script + SampleScript()});
        ASSERT_TRUE(r.server->Start()) << c.name;
        // The size before the push is this case's index, 0 to 4, so no two players share a folder.
        r.data = OrvaneTest::ScratchDir("player_game_server_retry" + std::to_string(runs.size()));
        // The slowest case waits 1.0 s, pauses 0.5 s and waits 1.0 s again: 2.5 s of the roughly 7
        // s that 700 frames last.
        const std::string command = PlayerCommand("127.0.0.1:" + std::to_string(r.server->Port()), r.data.string(), 700,
                                                  " --game-server-timeout 1 --game-server-reconnects 1");
        // launch::async starts a thread at once; the default policy may defer the work to get(),
        // which would run the players one after another. The command is captured by value because
        // the loop's local ends before the thread does.
        r.run = std::async(std::launch::async, [command] {
            int status = -1;
            std::string out = OrvaneTest::Run(command, &status);
            return std::make_pair(status, out);
        });
        runs.push_back(std::move(r));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto [status, out] = runs[i].run.get();
        EXPECT_EQ(status, 0) << out;
        const size_t failed = out.find("GameServerLogin: " + c.failure);
        // The option counts reconnects, not tries: 1 reconnect after the first try makes "2 of 2".
        const size_t again = out.find("GameServerLogin: reconnecting in 0.5 s (try 2 of 2)");
        ASSERT_NE(failed, std::string::npos) << out;
        ASSERT_NE(again, std::string::npos) << out;
        EXPECT_GT(again, failed);
        EXPECT_NE(out.find("GameServerLogin: connecting to 127.0.0.1:" + std::to_string(runs[i].server->Port()) + " (try 2 of 2)"),
                  std::string::npos)
            << out;
        if (c.recovers) {
            EXPECT_GT(out.find("GameServerLogin: login ok, uid player"), again) << out;
            EXPECT_TRUE(runs[i].server->WaitLines("req 2 login ", 1, 5)) << ::testing::PrintToString(runs[i].server->Lines());
        } else {
            EXPECT_EQ(out.find("login ok"), std::string::npos) << out;
            EXPECT_NE(out.find("GameServerLogin: giving up after 2 tries"), std::string::npos) << out;
            EXPECT_TRUE(runs[i].server->WaitLines("conn 2 open", 1, 5));
            // get() has returned, so the player has already exited and no later connection can
            // come from it; half a second is enough to wait here.
            EXPECT_FALSE(runs[i].server->WaitLines("conn 3 open", 1, 0.5)) << "bounded: no third try";
        }
        std::filesystem::remove_all(runs[i].data);
    }
}

// No server is started: the player has to refuse its arguments before a connection matters, and
// one frame keeps the run short should it accept them.
TEST(PlayerGameServer, RefusesAnAddressWithoutAPort) {
    auto data = OrvaneTest::ScratchDir("player_game_server_bad");
    for (const std::string bad : {"127.0.0.1", ":4000", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:40x"}) {
        int status = -1;
        const std::string out = OrvaneTest::Run(PlayerCommand(bad, data.string(), 1), &status);
        EXPECT_NE(status, 0) << bad;
        // The usage text is required too, since a failed `cd` or a program that doesn't start
        // would also give a non-zero status.
        EXPECT_NE(out.find("--game-server HOST:PORT"), std::string::npos) << bad << "\n" << out;
    }
    // The address is well formed here, so the refusal can only come from the added option.
    for (const std::string bad : {" --game-server-timeout 0", " --game-server-timeout x", " --game-server-reconnects -1"}) {
        int status = -1;
        const std::string out = OrvaneTest::Run(PlayerCommand("127.0.0.1:4000", data.string(), 1, bad), &status);
        // The exact status tells a refused option from a shell's own failure, such as 127 for a
        // program it can't find.
        EXPECT_EQ(status, 2) << bad << "\n" << out;
    }
    std::filesystem::remove_all(data);
}

}  // namespace
