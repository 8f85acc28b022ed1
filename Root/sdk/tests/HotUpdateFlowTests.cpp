// The first hot-update form through the SDK's update slot, over the dev server: the forced-update
// check, the choice of server and hot version, unusable answers, the need list against the
// server's log and md5sum, completion, failure, clearing, and the cases the flow leaves open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Root/sdk/Update/GamePatchCache.h"
#include "Root/sdk/tests/HotUpdateSupport.h"
#include "apps/devserver/Nginx.h"
#include "tests/support/Peers.h"

using namespace VornSpace;
using namespace VornTest;
using DownloadTest::ReadFile;
using DownloadTest::WriteFile;

namespace {

// The message that goes with code 1002 when the answer parses as JSON but its fields cannot be
// used. A failed HTTP status, a refusal by the backend and text that is no JSON each carry a
// message of their own instead.
std::string Failed() { return SdkScene::Text("GET_GAME_UPDATE_INFO_FAILED"); }

// The scene with a content server of its own over `content`.
struct Fixture {
    // The order of these members matters, because C++ initialises them as declared: contentRoot
    // needs the scene's scratch folder, tree needs contentRoot, and content is destroyed first,
    // while the folder and the scene still exist.
    HotUpdateScene scene;
    fs::path contentRoot = scene.world.scope.dir / "content";
    ContentTree tree{contentRoot};
    // Held by pointer because the server is built in the constructor body, after its root folder
    // has been created.
    std::unique_ptr<DevServer::Server> content;

    Fixture() {
        fs::create_directories(contentRoot);
        content = std::make_unique<DevServer::Server>(DevServer::Options(contentRoot.string()));
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and
        // GoogleTest does not allow that in a constructor. A server that fails to start is
        // reported here, and the test body still runs.
        EXPECT_GT(content->Start(), 0);
    }
    std::string Cdn() const { return content->BaseUrl() + "/cdn"; }
    // The information answer naming this content server and hot version h1 for app 1.0.0.
    void AnswerH1() {
        scene.Answer(HotUpdateAnswer(HotUpdateData(Json::array({Cdn()}), Json::array({{{"main", "1.0.0"}, {"sub", "h1"}}}))));
    }
    // Requests the content server saw for a file, each as its Range header ("" without one).
    std::vector<std::string> RangesFor(const std::string& name) const {
        std::vector<std::string> ranges;
        // A request without a Range header still adds an entry, an empty string, so the size of
        // the result is the number of requests. An empty vector means the file was not asked for
        // at all.
        for (const auto& r : content->RequestsFor(tree.Path(name))) ranges.push_back(r["headers"].value("Range", ""));
        return ranges;
    }
};

}  // namespace

// Nothing is stored on the content server, so three codes tell the outcomes apart: 1111 is a
// forced update, 1003 means the version check passed and the fetch of the list then failed, and
// 1002 means that one of the two versions could not be read.
TEST(SdkHotUpdate, TheForcedUpdateCheckAsATable) {
    Fixture f;
    struct Row {
        std::string app, force;
        int code;
    };
    // Parts compare as numbers, so 1.10.0 is newer than 1.9.0 although text order says otherwise.
    // An absent part ranks below a zero: 1.2 is older than 1.2.0 and is forced to update, while
    // 1.2.0 against 1.2 is not. One part, five parts, a letter, a leading space or a negative part
    // makes the version unreadable.
    const std::vector<Row> rows = {
        {"1.1.9", "1.2.0", 1111},      {"1.2", "1.2.0", 1111},        {"1.0.0.1", "1.0.0.2", 1111},
        {"1.2.0", "1.2", 1003},        {"1.2.0", "1.2.0", 1003},      {"1.10.0", "1.9.0", 1003},
        {"1.2.0", "1.2.x", 1002},      {"1.2.0", "1.2.3.4.5", 1002},  {"1.2.0", "1", 1002},
        {"1.2.x", "1.2.0", 1002},      {"1.2.0", " 1.3", 1002},       {"1.2.0", "1.-3", 1002},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.app + " against " + row.force);
        Platform::Application::version(row.app);
        // The server's log runs across rows. Without clearing it, a request made for an earlier
        // 1003 row would break the emptiness check of a later 1111 row.
        f.content->ClearLog();
        // "main" repeats the row's app version, so an answer that passes the version check has a
        // matching element and goes on to request the list. That makes a logged request a sign of
        // how far the check got.
        Json data = {{"force_update_version", row.force},
                     {"force_update_url", "https://store.example/app"},
                     {"force_update_type", "web"},
                     {"notice", "kept"},
                     {"hot_update_url", Json::array({f.Cdn()})},
                     {"hot_update_list", Json::array({{{"main", row.app}, {"sub", "h1"}}})}};
        f.scene.Answer(HotUpdateAnswer(data));
        Received got = f.scene.Check();
        EXPECT_EQ(got.code, row.code) << got.data;
        if (row.code == 1111) {
            // The forced answer hands on the server's data without the two hot_update keys. A key
            // the SDK does not interpret, such as "notice", goes through unchanged.
            EXPECT_EQ(got.data, Json({{"force_update_version", row.force},
                                      {"force_update_url", "https://store.example/app"},
                                      {"force_update_type", "web"},
                                      {"notice", "kept"}})
                                    .dump());
            EXPECT_TRUE(f.content->Requests().empty()) << "no list is fetched";
        } else if (row.code == 1003) {
            EXPECT_FALSE(f.content->Requests().empty()) << "the list is fetched";
        } else {
            EXPECT_EQ(got.data, Failed());
        }
        // Holds for the 1002 rows as well: the text is stored as received, even when it cannot be
        // read as a version.
        EXPECT_EQ(AssetsUpdateHandler::force_update_version, row.force);
    }
    // An empty force version is stored, and the URL and type of the last forced answer stay.
    Platform::Application::version("1.0.0");
    // With both arrays empty this answer chooses nothing itself. The server and hot version chosen
    // by an earlier row are still in the static cache, so the check requests a list there and gets
    // 1003, not a 1001 with nothing to fetch.
    f.scene.Answer(HotUpdateAnswer(Json{{"force_update_version", ""},
                                        {"force_update_url", "https://other.example"},
                                        {"force_update_type", "download"},
                                        {"hot_update_url", Json::array()},
                                        {"hot_update_list", Json::array()}}));
    EXPECT_EQ(f.scene.Check().code, 1003) << "no element matches: the earlier choice of server stays in force";
    EXPECT_EQ(AssetsUpdateHandler::force_update_version, "");
    EXPECT_EQ(AssetsUpdateHandler::force_update_url, "https://store.example/app");
    EXPECT_EQ(AssetsUpdateHandler::force_update_type, "web");
}

// The chosen servers, the rotation position and the hot version live in static state that outlasts
// a single check. The steps below therefore build on each other and cannot be reordered.
TEST(SdkHotUpdate, ServersRotateAndTheLastMatchingElementChoosesTheHotVersion) {
    Fixture f;
    VornTest::LogCapture log;
    Log::enable = true;
    const std::string dir = HotUpdateScene::PatchDir();
    // The first check of the process without a matching element: nothing to fetch.
    f.scene.Answer(HotUpdateAnswer(HotUpdateData(Json::array({f.Cdn()}), Json::array({{{"main", "9.9.9"}, {"sub", "h9"}}}))));
    // Here no earlier check has chosen a server, so an answer without a match ends in 1001 with
    // zero counts and an empty hot version, and no request is sent.
    Received none = f.scene.Check();
    EXPECT_EQ(none.code, 1001);
    EXPECT_EQ(none.data, InfoJson(dir, 0, 0, ""));
    EXPECT_TRUE(log.Contains("cur version is not have hot update"));
    EXPECT_TRUE(f.content->Requests().empty());

    const std::string base = f.content->BaseUrl();
    Json cdns = Json::array({base + "/rootA/", "", base + "/rootB", "ftp://" + f.content->BaseUrl().substr(7) + "/x",
                             "file:///etc", nullptr});
    // One matching element: each check's Init moves to the next server.
    f.scene.Answer(HotUpdateAnswer(HotUpdateData(cdns, Json::array({{{"main", "2.0.0"}, {"sub", "h3"}}, {{"main", "1.0.0"}, {"sub", "h1"}}}))));
    std::vector<std::string> paths;
    // The log is not cleared between rounds, so after round i it holds i + 1 requests. That also
    // pins that a check whose list fails does not try the next server itself; the rotation happens
    // on the following check.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.scene.Check().code, 1003) << "nothing is served there";
        auto requests = f.content->Requests();
        ASSERT_EQ(requests.size(), static_cast<size_t>(i + 1));
        paths.push_back(requests.back()["path"]);
        const std::string target = requests.back()["target"];
        EXPECT_NE(target.find("list.settings?time="), std::string::npos) << target;
    }
    // With two usable servers the rounds 0, 1 and 2 go to rootA, rootB and rootA again. The path
    // has no query, so the changing time value does not disturb this comparison.
    EXPECT_EQ(paths, (std::vector<std::string>{"/rootA/1.0.0/h1/GameRes/list.settings", "/rootB/1.0.0/h1/GameRes/list.settings",
                                               "/rootA/1.0.0/h1/GameRes/list.settings"}));
    // Three checks with the same answer leave two entries, so repeating a server list does not
    // make the cached one grow.
    EXPECT_EQ(GamePatchCache::baseCdns, (std::vector<std::string>{base + "/rootA", base + "/rootB"}));
    EXPECT_EQ(log.Count("content server skipped, its scheme is not http or https"), 6u) << "two roots on each of three checks";
    EXPECT_TRUE(log.Contains("OnDownloadListSettingFail: 下载补丁配置文件失败"));
    EXPECT_FALSE(log.Contains("sub:h3"));

    // Two matching elements: the scan goes on, and the second one's "sub" is in force.
    Json list = Json::array({{{"main", "1.0.0"}, {"sub", "h1"}}, {{"main", "1.0.0"}, {"sub", "h2"}}, {{"main", "2.0.0"}, {"sub", "h3"}}});
    f.scene.Answer(HotUpdateAnswer(HotUpdateData(cdns, list)));
    log.Clear();
    EXPECT_EQ(f.scene.Check().code, 1003);
    // Just the part after the server root is compared, so the test does not depend on which root
    // the rotation has reached.
    const std::string lastPath = f.content->Requests().back()["path"];
    EXPECT_NE(lastPath.find("/1.0.0/h2/GameRes/list.settings"), std::string::npos) << lastPath;
    EXPECT_EQ(GamePatchCache::GetHotVer(), "h2");
    EXPECT_TRUE(log.Contains("find cur version hot update   main:1.0.0 sub:h1"));
    EXPECT_TRUE(log.Contains("find cur version hot update   main:1.0.0 sub:h2"));
    EXPECT_FALSE(log.Contains("sub:h3"));

    // Servers that are no list while an element matches: none chosen, nothing to fetch.
    f.scene.Answer(HotUpdateAnswer(HotUpdateData("not a list", list)));
    // A value of the wrong type under "hot_update_url" is not an unusable answer: the check ends
    // in 1001 with nothing to fetch and still reports h2. Leaving the key out altogether gives
    // 1002, as the next test shows.
    Received noServers = f.scene.Check();
    EXPECT_EQ(noServers.code, 1001);
    EXPECT_EQ(noServers.data, InfoJson(dir, 0, 0, "h2"));
    EXPECT_TRUE(log.Contains("cdn地址无效！"));
}

TEST(SdkHotUpdate, UnusableAnswersReport1002) {
    Fixture f;
    // A complete answer whose element matches app version 1.0.0. The with and without helpers each
    // change one key of a copy, so such a row fails because of that key alone.
    Json good = HotUpdateData(Json::array({"http://cdn.example"}), Json::array({{{"main", "1.0.0"}, {"sub", "h1"}}}));
    auto without = [&](const char* key) {
        Json d = good;
        d.erase(key);
        return HotUpdateAnswer(d).dump();
    };
    auto with = [&](const char* key, Json value) {
        Json d = good;
        d[key] = std::move(value);
        return HotUpdateAnswer(d).dump();
    };
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::string data;
    };
    // The message comes from the first layer that fails: the HTTP status line even if there is a
    // body, then the backend's own "msg" when its status is 0, then the parse error, and last the
    // general failure text for fields that cannot be used.
    const std::vector<Row> rows = {
        {"HTTP error", 500, "oops", "HTTP/1.1 500 Internal Server Error"},
        {"refusal", 200, R"({"status":0,"msg":"维护中","data":{}})", "维护中"},
        {"no JSON", 200, "not json", "数据解析错误"},
        {"data no map", 200, R"({"status":1,"msg":"","data":[1]})", Failed()},
        {"no force version", 200, without("force_update_version"), Failed()},
        {"null force version", 200, with("force_update_version", nullptr), Failed()},
        {"force version without url", 200,
         HotUpdateAnswer(Json{{"force_update_version", "0.1"}, {"force_update_type", "web"}}).dump(), Failed()},
        {"no servers key", 200, without("hot_update_url"), Failed()},
        {"no list key", 200, without("hot_update_list"), Failed()},
        {"list no list", 200, with("hot_update_list", "h1"), Failed()},
        {"element no map", 200, with("hot_update_list", Json::array({"h1"})), Failed()},
        {"element without main", 200, with("hot_update_list", Json::array({{{"sub", "h1"}}})), Failed()},
        {"match without sub", 200, with("hot_update_list", Json::array({{{"main", "1.0.0"}}})), Failed()},
        {"match with null sub", 200, with("hot_update_list", Json::array({{{"main", "1.0.0"}, {"sub", nullptr}}})), Failed()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row registers the same path, so the expected data relies on the latest route being
        // the one that answers. The handler captures a copy of the row and so does not depend on
        // the loop's reference.
        f.scene.server.AddRoute("GET", kHotUpdatePath, [row](const Json&) {
            return DevServer::Answer(row.status, "application/json", row.body);
        });
        Received got = f.scene.Check();
        EXPECT_EQ(got.code, 1002);
        EXPECT_EQ(got.data, row.data);
    }
    // Rows such as "match without sub" carry a usable server, so this also pins that a matching
    // element is validated before its servers are put into the cache.
    EXPECT_FALSE(GamePatchCache::IsInit()) << "no answer above chose a server";
}

// How a check decides per file: a file that is absent or has the wrong size is needed, and so is
// one whose MD5 in the new list differs from the backup list. A file of the right size with an
// unchanged MD5 entry is taken as present, without hashing its bytes.
TEST(ThreadedHotUpdate, TheNeedListAgainstTheServerLogAndMd5sum) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    Fixture f;
    const std::vector<std::string> names = {"missing.bin", "equal.bin", "longer.bin", "shorter.bin", "md5.bin", "d/e/deep.bin"};
    // Sizes rise from 30000 to 35000 in steps of 1000, so a sum that counts the wrong file does
    // not match the expected total.
    for (size_t i = 0; i < names.size(); ++i) f.tree.Put(names[i], DownloadTest::Bytes(30000 + i * 1000, static_cast<int>(i)));
    f.tree.WriteList(names);
    f.AnswerH1();
    // A completed update first: backup list and list MD5 in place.
    ASSERT_EQ(f.scene.Check().code, 1001);
    ASSERT_EQ(f.scene.Download().code, 1101);

    // Local states; the list on the server stays byte for byte the same.
    const std::string dir = HotUpdateScene::PatchDir();
    fs::remove(dir + "missing.bin");
    // Right size, wrong bytes. Since the backup's MD5 entry still agrees with the list, the file
    // is left alone, which is why its row below expects no request and a file that differs from
    // the server's.
    WriteFile(dir + "equal.bin", std::string(fs::file_size(dir + "equal.bin"), 'e'));
    WriteFile(dir + "longer.bin", f.tree.Bytes("longer.bin") + "tail");
    WriteFile(dir + "shorter.bin", f.tree.Bytes("shorter.bin").substr(0, 12345));
    std::string backup = ReadFile(dir + GamePatchUtils::LIST_SETTING_BACKUP);
    const std::string md5 = DownloadTest::Md5OfFile((f.tree.GameRes() / "md5.bin").string());
    // An MD5 in hex has 32 characters, so the line keeps its layout. md5.bin itself is already
    // correct on disk; the disagreement between backup and list is enough to have it fetched
    // again.
    backup.replace(backup.find(md5), 32, std::string(32, '0'));  // the last update had another md5.bin
    WriteFile(dir + GamePatchUtils::LIST_SETTING_BACKUP, backup);
    f.content->ClearLog();

    Received info = f.scene.Check();
    ASSERT_EQ(info.code, 1001);
    const auto size = [&](const std::string& n) { return static_cast<int64_t>(fs::file_size(f.tree.GameRes() / n)); };
    // 30000 + 32000 + 33000 + 34000 = 129000 bytes in 4 files. shorter.bin counts with its full
    // 33000, although 12345 bytes of it are already there.
    EXPECT_EQ(info.data, InfoJson(dir, size("missing.bin") + size("longer.bin") + size("shorter.bin") + size("md5.bin"), 4, "h1"));
    ASSERT_EQ(f.scene.Download().code, 1101);
    struct Row {
        std::string name;
        std::vector<std::string> ranges;
        bool fresh;  // the local file equals the server's afterwards
    };
    // A range ends at the file size, one past the last byte, and HTTP lets the server cut that to
    // the end of the file. The start tells the cases apart: the overlong file begins at 0 again,
    // the short one continues at 12345.
    const std::vector<Row> rows = {
        {"missing.bin", {"bytes=0-" + std::to_string(size("missing.bin"))}, true},
        {"equal.bin", {}, false},
        {"longer.bin", {"bytes=0-" + std::to_string(size("longer.bin"))}, true},
        {"shorter.bin", {"bytes=12345-" + std::to_string(size("shorter.bin"))}, true},
        {"md5.bin", {"bytes=0-" + std::to_string(size("md5.bin"))}, true},
        {"d/e/deep.bin", {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(f.RangesFor(row.name), row.ranges);
        EXPECT_EQ(DownloadTest::Md5OfFile(dir + row.name) == DownloadTest::Md5OfFile((f.tree.GameRes() / row.name).string()),
                  row.fresh);
    }

    // A changed list: a partial file starts over, and a file of the same size with new bytes is
    // fetched because the backup list gives it another MD5.
    WriteFile(dir + "shorter.bin", f.tree.Bytes("shorter.bin").substr(0, 999));
    f.tree.Put("d/e/deep.bin", DownloadTest::Bytes(size("d/e/deep.bin"), 99));
    f.tree.WriteList(names);
    f.content->ClearLog();
    info = f.scene.Check();
    ASSERT_EQ(info.code, 1001);
    // 33000 + 35000 = 68000 bytes in 2 files. equal.bin still holds the wrong bytes and is still
    // not counted, because neither its size nor its MD5 entry has changed.
    EXPECT_EQ(info.data, InfoJson(dir, size("shorter.bin") + size("d/e/deep.bin"), 2, "h1"));
    // Both deletions belong to the check, so they must be visible here, before the download is
    // started.
    EXPECT_FALSE(fs::exists(dir + "shorter.bin")) << "a partial file of an older list is not resumed";
    EXPECT_FALSE(fs::exists(dir + "d/e/deep.bin")) << "its old copy is deleted";
    ASSERT_EQ(f.scene.Download().code, 1101);
    EXPECT_EQ(f.RangesFor("shorter.bin"), (std::vector<std::string>{"bytes=0-" + std::to_string(size("shorter.bin"))}));
    EXPECT_EQ(f.RangesFor("d/e/deep.bin"), (std::vector<std::string>{"bytes=0-" + std::to_string(size("d/e/deep.bin"))}));
    for (const std::string& n : {std::string("shorter.bin"), std::string("d/e/deep.bin")})
        EXPECT_EQ(DownloadTest::Md5OfFile(dir + n), DownloadTest::Md5OfFile((f.tree.GameRes() / n).string())) << n;
}

TEST(ThreadedHotUpdate, CompletionLeavesTheBackupWholeAndTheHotVersionSet) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    Fixture f;
    const std::vector<std::string> names = {"a.bin", "b/c.bin", "d.bin"};
    for (size_t i = 0; i < names.size(); ++i) f.tree.Put(names[i], DownloadTest::Bytes(20000, 10 + static_cast<int>(i)));
    const std::string list = f.tree.WriteList(names);
    f.AnswerH1();
    const std::string dir = HotUpdateScene::PatchDir();
    ASSERT_EQ(f.scene.Check().code, 1001);
    size_t from = f.scene.listener->calls.size();
    ASSERT_EQ(f.scene.Download(), (Received{1101, Json{{"path", dir}, {"hotVer", "h1"}}.dump(), true}));
    // The first callback after the start is a progress report with everything at zero, sent ahead
    // of the final 1101. The totals are 3 files of 20000 bytes.
    EXPECT_EQ(f.scene.listener->calls[from].code, 1102);
    EXPECT_EQ(f.scene.listener->calls[from].data,
              R"({"downloadSize":0,"totalSize":60000,"downloadCount":0,"totalCount":3,"speed":0,"hotVer":"h1"})");
    EXPECT_EQ(ReadFile(dir + GamePatchUtils::LIST_SETTING_BACKUP), list);
    EXPECT_EQ(Platform::Settings::GetString(GamePatchUtils::LOCAL_HOT_VERSION), "h1");
    EXPECT_EQ(Platform::Settings::GetString(GamePatchUtils::Local_Version), "1.0.0");
    EXPECT_EQ(Platform::Settings::GetString(GamePatchSDK::LIST_FILE_MD5_TAG), DownloadTest::Md5OfFile(dir + GamePatchUtils::LIST_SETTING));
    // Reads the saved settings rather than the values in memory: the hot version must already be
    // stored by the time 1101 is reported, or a restart would lose it.
    EXPECT_NE(f.scene.world.scope.SavedSettings().find("\"vorn-local-hot-version\":\"h1\""), std::string::npos);

    // A new hot version whose backup copy cannot be renamed into place: the old backup stays whole.
    f.tree.hot = "h2";
    // With seed 10 for every file, a.bin keeps its bytes while b/c.bin and d.bin change under the
    // same size. The need list is therefore not empty, and the download gets as far as replacing
    // the backup.
    for (const auto& n : names) f.tree.Put(n, DownloadTest::Bytes(20000, 10));
    f.tree.WriteList(names);
    f.scene.Answer(HotUpdateAnswer(HotUpdateData(Json::array({f.Cdn()}), Json::array({{{"main", "1.0.0"}, {"sub", "h2"}}}))));
    ASSERT_EQ(f.scene.Check().code, 1001);
    // Set after the check and reset before the assertions, so the fault covers just the download
    // and its completion.
    Platform::FaultInjector::FailRename();
    Received failed = f.scene.Download();
    Platform::FaultInjector::Reset();
    EXPECT_EQ(failed.code, 1103);
    EXPECT_NE(failed.data.find("list-setting-backup.txt cannot be written"), std::string::npos) << failed.data;
    EXPECT_EQ(ReadFile(dir + GamePatchUtils::LIST_SETTING_BACKUP), list);
    // The new backup goes to a ".tmp" file first and is renamed over the old one. When the rename
    // fails, the temporary file is removed and the hot version stays h1, so the stored version
    // never runs ahead of the backup list.
    EXPECT_FALSE(fs::exists(dir + GamePatchUtils::LIST_SETTING_BACKUP + ".tmp"));
    EXPECT_EQ(Platform::Settings::GetString(GamePatchUtils::LOCAL_HOT_VERSION), "h1");
}

// With nothing to fetch, the start reports 1101 straight away and skips the completion steps. A
// caller cannot conclude from 1101 alone that the backup list or the local hot version has been
// written.
TEST(SdkHotUpdate, AnEmptyNeedListReports1101AndWritesNothing) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    Fixture f;
    f.tree.Put("a.bin", "aaaa");
    f.tree.WriteList({"a.bin"});
    f.AnswerH1();
    const std::string dir = HotUpdateScene::PatchDir();
    WriteFile(dir + "a.bin", "zzzz");  // the listed size: counted present, whatever its bytes
    Received info = f.scene.Check();
    EXPECT_EQ(info.data, InfoJson(dir, 0, 0, "h1"));
    EXPECT_EQ(f.scene.Download(), (Received{1101, Json{{"path", dir}, {"hotVer", "h1"}}.dump(), true}));
    EXPECT_FALSE(fs::exists(dir + GamePatchUtils::LIST_SETTING_BACKUP));
    EXPECT_FALSE(Platform::Settings::HasKey(GamePatchUtils::LOCAL_HOT_VERSION));
    EXPECT_EQ(ReadFile(dir + "a.bin"), "zzzz");
    EXPECT_TRUE(f.scene.CallsWith(1102).empty());
}

TEST(ThreadedHotUpdate, AFailureKeepsCompleteAndPartialFiles) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    Fixture f;
    f.tree.Put("ok.bin", DownloadTest::Bytes(5000, 1));
    f.tree.Put("bad.bin", DownloadTest::Bytes(5000, 2));
    f.tree.Put("partial.bin", DownloadTest::Bytes(50000, 3));
    f.tree.WriteList({"ok.bin", "bad.bin", "partial.bin"});
    f.AnswerH1();
    const std::string dir = HotUpdateScene::PatchDir();
    const std::string head = f.tree.Bytes("partial.bin").substr(0, 7000);
    // The first check stores the list's MD5; a partial file is only resumed under an unchanged list.
    ASSERT_EQ(f.scene.Check().code, 1001);
    // The first 7000 of 50000 bytes, written between two checks. The second check sees the same
    // list MD5 as the first and so leaves the partial file in place.
    WriteFile(dir + "partial.bin", head);
    ASSERT_EQ(f.scene.Check().code, 1001);
    DevServer::Fault wrong;
    // The fault has no limit on its number of uses, so asking for the file again does not help,
    // and its MD5 failure ends the whole download.
    wrong.wrongContent = true;
    f.content->SetFault(f.tree.Path("bad.bin"), wrong);
    DevServer::Fault stall;
    // Long enough that partial.bin is still waiting for its answer when bad.bin fails. That is
    // what makes it an unfinished file at the moment of failure.
    stall.stallBeforeHeadersMs = 60000;
    f.content->SetFault(f.tree.Path("partial.bin"), stall);

    Received failed = f.scene.Download();
    EXPECT_EQ(failed.code, 1103);
    EXPECT_NE(failed.data.find("bad.bin MD5不正确"), std::string::npos) << failed.data;
    EXPECT_EQ(DownloadTest::Md5OfFile(dir + "ok.bin"), DownloadTest::Md5OfFile((f.tree.GameRes() / "ok.bin").string()));
    EXPECT_EQ(ReadFile(dir + "partial.bin"), head) << "kept for resumption";
    EXPECT_FALSE(fs::exists(dir + GamePatchUtils::LIST_SETTING_BACKUP));
    EXPECT_FALSE(Platform::Settings::HasKey(GamePatchUtils::LOCAL_HOT_VERSION));
    f.content->ClearFaults();

    // The next check fetches what is still missing and resumes the partial file.
    f.content->ClearLog();
    // 5000 for bad.bin plus the full 50000 for partial.bin. ok.bin passed its MD5 check before the
    // failure and is not needed any more.
    EXPECT_EQ(f.scene.Check().data, InfoJson(dir, 55000, 2, "h1"));
    ASSERT_EQ(f.scene.Download().code, 1101);
    EXPECT_EQ(f.RangesFor("partial.bin"), (std::vector<std::string>{"bytes=7000-50000"}));
    EXPECT_TRUE(f.RangesFor("ok.bin").empty());
}

// A stalled list or patch file ends in the flow's failure (and so the launcher's retry dialog)
// within the limits set, instead of holding the screen.
TEST(ThreadedHotUpdate, StalledListsAndFilesFailWithinTheirLimits) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    Fixture f;
    f.tree.Put("ok.bin", DownloadTest::Bytes(5000, 1));
    f.tree.Put("stalled.bin", DownloadTest::Bytes(5000, 2));
    f.tree.WriteList({"ok.bin", "stalled.bin"});
    f.AnswerH1();
    const std::string dir = HotUpdateScene::PatchDir();
    DevServer::Fault stall;
    stall.stallBeforeHeadersMs = 60000;

    // The limit is given in seconds; the message below shows it as 1000 ms.
    VornNetwork::Instance()->downloadAnswerTimeout = 1;
    f.content->SetFault(f.tree.Path("list.settings"), stall);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.scene.Check(), (Received{1003, "Request timeout: no answer within 1000 ms", true}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    f.content->ClearFaults();
    ASSERT_EQ(f.scene.Check().code, 1001);

    // The default limits are shared by the whole process. Resetting them in a destructor also
    // covers a fatal assertion that leaves the test early, so later tests do not inherit the short
    // values.
    struct Restore {
        ~Restore() { DownloadManager::SetDefaultLimits({}); }
    } restore;
    // The overall deadline has to be what ends this download: 30 retries of at least 300 ms each
    // would take 9 s, while the deadline falls after 2 s. The log line further down shows that a
    // retry did take place before it.
    DownloadManager::SetDefaultLimits({{std::chrono::milliseconds(300), std::chrono::milliseconds(300)}, std::chrono::milliseconds(2000)});
    f.content->SetFault(f.tree.Path("stalled.bin"), stall);
    VornTest::LogCapture log;
    start = std::chrono::steady_clock::now();
    Received failed = f.scene.Download();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(failed.code, 1103);
    // rfind with position 0 tests for a prefix, so text after it may vary. The one verified file
    // is ok.bin, which arrives while the other one stalls.
    EXPECT_EQ(failed.data.rfind("update deadline of 2.0 s passed: 1 of 2 files verified", 0), 0u) << failed.data;
    EXPECT_TRUE(log.Contains("retry 1 of 30: " + dir + "stalled.bin The operation has timed out")) << log.All();
    EXPECT_FALSE(Platform::Settings::HasKey(GamePatchUtils::LOCAL_HOT_VERSION));
}

TEST(ThreadedHotUpdate, ClearCacheThenACheckFetchesEveryFileAgain) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    Fixture f;
    f.tree.Put("a.bin", DownloadTest::Bytes(3000, 1));
    f.tree.Put("b/c.bin", DownloadTest::Bytes(4000, 2));
    f.tree.WriteList({"a.bin", "b/c.bin"});
    f.AnswerH1();
    const std::string dir = HotUpdateScene::PatchDir();
    ASSERT_EQ(f.scene.Check().code, 1001);
    ASSERT_EQ(f.scene.Download().code, 1101);

    HotUpdateScene::Update().ClearCache();
    EXPECT_FALSE(fs::exists(fs::path(dir)));
    EXPECT_FALSE(Platform::Settings::HasKey(GamePatchSDK::LIST_FILE_MD5_TAG));
    EXPECT_FALSE(Platform::Settings::HasKey(GamePatchUtils::LOCAL_HOT_VERSION));
    EXPECT_EQ(Platform::Settings::GetString(GamePatchUtils::Local_Version), "1.0.0") << "kept";
    // 3000 + 4000 bytes: with the folder and the stored list MD5 gone, both files are needed
    // again.
    EXPECT_EQ(f.scene.Check().data, InfoJson(dir, 7000, 2, "h1"));
    // A check alone does not bring the backup list back; it is written when a download completes.
    EXPECT_FALSE(fs::exists(dir + GamePatchUtils::LIST_SETTING_BACKUP));
}

// What the flow leaves open: a start without a need list, an unreadable list, a refused task.
TEST(ThreadedHotUpdate, StartsWithoutANeedListAndRefusedTasks) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    Fixture f;
    // The same answer is expected for three situations: no check so far, a check whose list never
    // arrived, and a failed check that followed a good one.
    const Received early{1002, GamePatchSDK::START_TOO_EARLY, true};
    EXPECT_EQ(f.scene.Download(), early) << "no check yet";

    f.AnswerH1();
    Received missing = f.scene.Check();
    EXPECT_EQ(missing.code, 1003);
    EXPECT_EQ(missing.data, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(f.scene.Download(), early) << "the list never arrived";

    f.tree.Put("a.bin", DownloadTest::Bytes(3000, 1));
    f.tree.WriteList({"a.bin"});
    ASSERT_EQ(f.scene.Check().code, 1001);
    // A directory in the backup's place makes reading it fail for every user, root included, which
    // taking away permissions would not. No download has completed in this test, so the path is
    // still free.
    fs::create_directories(HotUpdateScene::PatchDir() + GamePatchUtils::LIST_SETTING_BACKUP);
    // A backup that exists but cannot be read is an error of the check and is not treated like an
    // absent one.
    Received unreadable = f.scene.Check();
    EXPECT_EQ(unreadable.code, 1003) << "no \"nothing to fetch\"";
    EXPECT_NE(unreadable.data.find("Is a directory"), std::string::npos) << unreadable.data;
    EXPECT_EQ(f.scene.Download(), early) << "the failed check dropped the need list";
    // Removes the empty directory, so that the next check can succeed and provide the need list
    // for the refused start.
    fs::remove(HotUpdateScene::PatchDir() + GamePatchUtils::LIST_SETTING_BACKUP);

    // Another multi-file download of the SDK holds the client.
    ASSERT_EQ(f.scene.Check().code, 1001);
    // The stall keeps the other task running while the hot update tries to start. If it ended
    // early, the client would be free and the start would be accepted.
    DevServer::Fault stall;
    stall.stallBeforeHeadersMs = 60000;
    f.content->SetFault("/held.bin", stall);
    const fs::path held = f.scene.world.scope.dir / "held";
    auto other = std::make_shared<DownloadTask>(
        "", held.string(),
        std::vector<std::shared_ptr<DownloadBean>>{std::make_shared<DownloadBean>(
            f.content->BaseUrl() + "/held.bin", (held / "held.bin").string(), "", "held.bin", 1, 0)},
        [](const std::string&) {}, [](int64_t, int64_t, int64_t, int64_t, int64_t) {}, [](const std::string&) {}, nullptr, 1);
    ASSERT_TRUE(VornNetwork::Instance()->MultiDownload(other));
    // The need list is valid here, so the refusal comes from the busy client and is reported as
    // 1103, not as the 1002 of a start made too early.
    EXPECT_EQ(f.scene.Download(), (Received{1103, GamePatchSDK::TASK_REFUSED, true}));
}

// The launcher's order through the facade, the sample content tree served by nginx.
TEST(ThreadedHotUpdate, EndToEndThroughTheFacadeWithNginxServingTheContent) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    ORVANE_REQUIRE_PROGRAM(nginxPath, "nginx");
    HotUpdateScene scene;
    const fs::path root = scene.world.scope.dir / "served";
    fs::create_directories(root);
    fs::copy(fs::path(ORVANE_SOURCE_DIR) / "samples/backend/cdn", root / "cdn", fs::copy_options::recursive);
    ContentTree tree{root};
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(tree.GameRes()))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), tree.GameRes()).generic_string());
    // Directory iteration has no defined order; sorting gives the same list on every machine.
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 3u);
    tree.WriteList(names);
    DevServer::Nginx nginx(nginxPath, root.string());
    ASSERT_TRUE(nginx.Start()) << "nginx did not start";
    scene.Answer(HotUpdateAnswer(HotUpdateData(Json::array({nginx.BaseUrl() + "/cdn"}), Json::array({{{"main", "1.0.0"}, {"sub", "h1"}}}))));

    ASSERT_TRUE(scene.Start());
    // Code 101 must arrive before the facade is asked for update information.
    EXPECT_EQ(scene.Await({101}, 0).code, 101);
    // The position is taken before each call, so Await finds an answer that arrives at once and
    // does not mistake an older one for it.
    size_t from = scene.listener->calls.size();
    VornSDK::GetHotUpdateInfo();
    Received info = scene.Await({1001, 1002, 1003, 1111}, from);
    int64_t total = 0;
    for (const auto& n : names) total += static_cast<int64_t>(fs::file_size(tree.GameRes() / n));
    const std::string dir = HotUpdateScene::PatchDir();
    ASSERT_EQ(info, (Received{1001, InfoJson(dir, total, static_cast<int64_t>(names.size()), "h1"), true}));

    from = scene.listener->calls.size();
    VornSDK::StartHotUpdate();
    ASSERT_EQ(scene.Await({1002, 1101, 1103}, from), (Received{1101, Json{{"path", dir}, {"hotVer", "h1"}}.dump(), true}));
    EXPECT_FALSE(scene.CallsWith(1102).empty());
    for (const auto& n : names)
        EXPECT_EQ(DownloadTest::Md5OfFile(dir + n), DownloadTest::Md5OfFile((tree.GameRes() / n).string())) << n;
    EXPECT_NE(nginx.AccessLog().find("/cdn/1.0.0/h1/GameRes/list.settings?time="), std::string::npos);
    // The completed download left its backup list behind, so sizes and MD5 entries now agree for
    // every file.
    EXPECT_EQ(scene.Check().data, InfoJson(dir, 0, 0, "h1")) << "a second check finds everything in place";
}

TEST(ThreadedHotUpdate, ACutTransferResumesWithARangeRequest) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    Fixture f;
    f.tree.Put("big.bin", DownloadTest::Bytes(60000, 7));
    f.tree.WriteList({"big.bin"});
    f.AnswerH1();
    ASSERT_EQ(f.scene.Check().code, 1001);
    DevServer::Fault cut;
    cut.cutAfter = 20000;
    // Just the first transfer is cut. The retry inside the same download gets the rest, and no new
    // check is needed.
    cut.times = 1;
    f.content->SetFault(f.tree.Path("big.bin"), cut);
    ASSERT_EQ(f.scene.Download().code, 1101);
    const auto ranges = f.RangesFor("big.bin");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "bytes=0-60000");
    EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u);
    // The exact offset is not pinned, since how much of the 20000 bytes was stored before the cut
    // may vary. The MD5 comparison below shows that both parts were joined at the right place.
    EXPECT_NE(ranges[1], "bytes=0-60000") << "the second request resumes";
    EXPECT_EQ(DownloadTest::Md5OfFile(HotUpdateScene::PatchDir() + "big.bin"),
              DownloadTest::Md5OfFile((f.tree.GameRes() / "big.bin").string()));
}
