// The in-house merge of the local server list into the back end's.
#include <gtest/gtest.h>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Root/account/InHouseUtils.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "tests/support/Programs.h"

using VornSpace::InHouseUtils;
using Json = Platform::Json;

namespace {

// Gives each test an empty scratch folder as the data path and clears the static members of
// InHouseUtils, which would otherwise carry ids and addresses from one test into the next.
struct InHouse : ::testing::Test {
    std::filesystem::path dir = OrvaneTest::ScratchDir("inhouse");
    // Read when the fixture is constructed, before SetUp replaces the path, so TearDown can
    // restore the real one.
    std::string before = Platform::Application::persistentDataPath();
    // Results are compared as text, so the member order and the lack of blanks matter here.
    const std::string origin = R"([{"server_id":"1","game_server_id":"g1"},{"server_id":"2","game_server_id":"g2","name":"B"}])";
    void SetUp() override {
        Platform::Application::persistentDataPath(dir.string());
        InHouseUtils::ipsDic.clear();
        InHouseUtils::CACHE_SERVER_LIST.clear();
        InHouseUtils::serverId.clear();
    }
    void TearDown() override { Platform::Application::persistentDataPath(before); }
    void Local(const std::string& bytes) {
        Platform::Files::CreateDirectories(dir / "VornGamePatch");
        Platform::Files::WriteAllText(dir / "VornGamePatch" / "local_server_list.json", bytes);
    }
};

}  // namespace

TEST_F(InHouse, WithoutTheFileTheListIsReturnedUnchanged) {
    EXPECT_EQ(InHouseUtils::GetCacheDir(), dir.string() + "/VornGamePatch/");
    EXPECT_EQ(InHouseUtils::InHouseServerList(origin), origin);
    EXPECT_TRUE(InHouseUtils::ipsDic.empty());
    EXPECT_EQ(InHouseUtils::GetRealServerId("x"), "x");
}

// A local entry is matched by game_server_id and gets the id re-<its place in the local list>-<the
// matched server>. In the first row, entry 1 matches server "2", so "mine" becomes "re-1-2".
TEST_F(InHouse, LocalEntriesTakeTheBackEndsIdAndTheirAddressesApply) {
    // Expected whenever the file exists but yields no usable entries: the back end's own list,
    // renumbered. This differs from a missing file, where the list comes back as it was.
    const std::string renumbered = R"([{"server_id":"re-1-1","game_server_id":"g1"},{"server_id":"re-2-2","game_server_id":"g2","name":"B"}])";
    struct Row {
        const char* name;
        std::string file;
        std::string result;
    };
    // An existing server_id is replaced where it stands and a missing one is appended at the end.
    // Entries without a match still count, so in the third row "s" takes number 1 and the next
    // entry becomes "re-2-1".
    const std::vector<Row> rows = {
        {"a match on the second entry", R"([{"game_server_id":"g2","ip":"10.0.0.2:8000","server_id":"mine","extra":[1]}])",
         R"([{"game_server_id":"g2","ip":"10.0.0.2:8000","server_id":"re-1-2","extra":[1]}])"},
        {"after a byte-order mark", "\xEF\xBB\xBF" R"([{"game_server_id":"g2","ip":"10.0.0.2:8000"}])",
         R"([{"game_server_id":"g2","ip":"10.0.0.2:8000","server_id":"re-1-2"}])"},
        {"numbered from 1, no match keeps the id", R"([{"server_id":"s","ip":"a"},{"game_server_id":"g1","ip":"b"}])",
         R"([{"server_id":"s","ip":"a"},{"game_server_id":"g1","ip":"b","server_id":"re-2-1"}])"},
        {"an empty local list", "[]", renumbered},
        {"no array", R"({"server_id":"1"})", renumbered},
        {"entries no objects", "[1,2]", renumbered},
        {"no UTF-8", "[{\"server_id\":\"\xff\xfe\"}]", renumbered},
        {"blank", " \n\t", renumbered},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Local(row.file);
        VornTest::LogCapture log;
        EXPECT_EQ(InHouseUtils::InHouseServerList(origin), row.result);
        EXPECT_EQ(InHouseUtils::CACHE_SERVER_LIST, row.result);
        EXPECT_EQ(log.Contains("This file 'local_server_list.json' content are Null"), std::string(row.name) == "blank");
    }

    Local(R"([{"game_server_id":"g2","ip":"10.0.0.2:8000"},{"game_server_id":"g9","server_id":"x","ip":"10.0.0.9"}])");
    // Called for its side effect: ipsDic maps each entry's final id, renumbered or kept, to its
    // ip.
    InHouseUtils::InHouseServerList(origin);
    EXPECT_EQ(InHouseUtils::ipsDic, (std::map<std::string, std::string>{{"re-1-2", "10.0.0.2:8000"}, {"x", "10.0.0.9"}}));
    Json login = {{"game_login_url", "https://game.example/login"}, {"k", 1}};
    EXPECT_EQ(InHouseUtils::DealLoginUrl(login)["game_login_url"], "https://game.example/login") << "no server chosen";
    InHouseUtils::serverId = "re-1-2";
    // The chosen server's ip replaces the whole address, with no scheme or path taken from the old
    // one; other members stay.
    EXPECT_EQ(InHouseUtils::DealLoginUrl(login), (Json{{"game_login_url", "10.0.0.2:8000"}, {"k", 1}}));
    // Without a local list the dictionary stays empty.
    Local("");
    // The two addresses of the earlier list must be gone as well, so each merge has to start from
    // an empty dictionary.
    InHouseUtils::InHouseServerList(origin);
    EXPECT_TRUE(InHouseUtils::ipsDic.empty());
}

TEST_F(InHouse, ADuplicateLocalIdThrowsAndAnUnreadableArgumentIsKept) {
    // Neither entry matches a server, so both keep "s" and collide as keys of the address
    // dictionary.
    Local(R"([{"server_id":"s","ip":"a"},{"server_id":"s","ip":"b"}])");
    EXPECT_THROW(InHouseUtils::InHouseServerList(origin), VornSpace::ArgumentException);
    // Two local entries that both match one server get two numbers: no duplicate.
    Local(R"([{"game_server_id":"g1"},{"game_server_id":"g1"}])");
    EXPECT_EQ(InHouseUtils::InHouseServerList(origin), R"([{"game_server_id":"g1","server_id":"re-1-1"},{"game_server_id":"g1","server_id":"re-2-1"}])");

    // The valid local file from the step above is still in place, so the argument alone decides
    // the outcome: it is returned as given, with one log line.
    for (const std::string arg : {"", "{\"server_list\":[]}", "not json", "[1]"}) {
        SCOPED_TRACE(arg);
        VornTest::LogCapture log;
        EXPECT_EQ(InHouseUtils::InHouseServerList(arg), arg);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
}
