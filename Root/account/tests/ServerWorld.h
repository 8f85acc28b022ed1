#pragma once
// The account scene logged in, with a server and role table at the back end, the game's calls
// past the facade's throttle, and Python's reading of the delivered texts.
#include <fstream>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Root/account/tests/AccountWorld.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace AccountTest {

inline Json Servers() {
    return Json::array({{{"server_id", "1"}, {"game_server_id", "g1"}, {"name", "一区"}, {"state", 1}},
                        {{"server_id", "2"}, {"game_server_id", "g2"}, {"name", "二区"}, {"state", 2}},
                        {{"server_id", "3"}, {"game_server_id", "g3"}, {"name", "三区"}, {"state", 1}}});
}
inline Json Envelope(const Json& data, int status = 1, const std::string& msg = "") {
    return {{"status", status}, {"msg", msg}, {"data", data}};
}

struct ServerScene : AccountScene {
    std::vector<std::string> delivered;  // every JSON text the game heard

    ServerScene() { backend.SetServers(Servers()); }
    void Ready() {
        AccountScene::Ready();
        ready = true;
    }
    bool ready = false;
    void LoggedIn() {
        if (!ready) Ready();
        ready = true;
        Login();
        ChannelResult(111, LoginData());
        ASSERT_TRUE(HeardCode(111));
        listener->calls.clear();
    }
    // The game's call past the throttle and the one result it brings.
    VornTest::Received Call(const std::function<void()>& call) {
        world.clock.Advance(2);
        listener->calls.clear();
        call();
        if (!Heard()) return {0, "(nothing heard)", true};
        auto r = listener->calls.front();
        if (!r.data.empty() && (r.data[0] == '{' || r.data[0] == '[')) delivered.push_back(r.data);
        return r;
    }
    // Python's json reads every delivered text as the same value, members in the same order.
    void ExpectPythonReadsDelivered() {
        ORVANE_REQUIRE_PROGRAM(python, "python3");
        auto dir = OrvaneTest::ScratchDir("server_texts");
        {
            std::ofstream out(dir / "texts");
            for (const auto& t : delivered) out << t << "\n";
        }
        std::ofstream(dir / "read.py") << R"(import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    print(json.dumps(json.loads(line), ensure_ascii=False, separators=(",", ":")))
)";
        int status = -1;
        std::string out = OrvaneTest::Run(python + " " + OrvaneTest::Quote((dir / "read.py").string()) + " " +
                                              OrvaneTest::Quote((dir / "texts").string()), &status);
        ASSERT_EQ(status, 0) << out;
        auto lines = Platform::Files::SplitLines(out);
        ASSERT_EQ(lines.size(), delivered.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], Json::parse(delivered[i]).dump()) << delivered[i];
    }
};

}  // namespace AccountTest
