// File sets over the dev server: the list request, two sets with their own keys and folders, a
// same-size file whose MD5 changed, the paths of 2701 and 2801, and refused inputs.
#include <gtest/gtest.h>

#include <regex>

#include "Root/sdk/Update/GameDownloadSDK.h"
#include "Root/sdk/tests/ZipUpdateSupport.h"

namespace {

using namespace ZipTest;

// Publishes sets as files under the folder the dev server serves, then drives the two steps of an
// update. Check and Fetch each return the first result among their codes: 2701 and 2801 for
// success, 2702 for a refusal in either step, 2703 and 2803 for their failures.
struct FileSets : ::testing::Test {
    ZipScene scene;

    fs::path Set(const std::string& name) { return scene.content / "sets" / name; }
    std::string ListUrl(const std::string& name) { return scene.server->BaseUrl() + "/sets/" + name + "/list.txt"; }
    void Publish(const std::string& name, const std::map<std::string, std::string>& files) {
        std::vector<std::string> names;
        for (const auto& [n, bytes] : files) {
            DownloadTest::WriteFile(Set(name) / n, bytes);
            names.push_back(n);
        }
        // Written after the files, since the list is built from what is in the folder.
        DownloadTest::WriteFile(Set(name) / "list.txt", ListOf(Set(name), names));
    }
    Received Check(const std::string& url, const std::string& dir) {
        return scene.Run([&] { ZipScene::Update().GetDownloadInfo(url, dir); }, {2701, 2702, 2703});
    }
    Received Fetch(int threads = 3) {
        return scene.Run([&] { ZipScene::Update().StartDownload(threads); }, {2801, 2702, 2803});
    }
    std::string Root() { return VornSpace::GameDownloadUtils::GetCacheDir(); }
};

TEST_F(FileSets, FetchesEachSetIntoItsFolderAndRefetchesChangedFiles) {
    Publish("maps", {{"m1.bin", DownloadTest::Bytes(5000, 1)}, {"d/m2.bin", DownloadTest::Bytes(7000, 2)}});
    Publish("tools", {{"t.txt", "tool"}});

    // A trailing "/" changes nothing; the request carries "?" and the milliseconds.
    auto info = Check(ListUrl("maps") + "/", "maps");
    ASSERT_EQ(info.code, 2701) << info.data;
    // 5000 and 7000 bytes make 12000 in two files. The path is still the common root here; the
    // set's folder is added in the 2801.
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Root()}, {"totalSize", 12000}, {"totalCount", 2}}));
    auto requests = scene.server->RequestsFor("/sets/maps/list.txt");
    ASSERT_EQ(requests.size(), 1u);
    // The whole target has to match, and thirteen digits are the length of a present-day time in
    // milliseconds.
    EXPECT_TRUE(std::regex_match(requests[0].value("target", ""), std::regex(R"(/sets/maps/list\.txt\?\d{13})")))
        << requests[0].dump();
    const std::string mapsKey = "mapsLIST_FILE_MD5_TAG";
    // The key is the folder name followed by a fixed tag, and the value is the MD5 of the list
    // itself, so the sets do not overwrite each other.
    EXPECT_EQ(Platform::Settings::GetString(mapsKey), DownloadTest::Md5OfFile((Set("maps") / "list.txt").string()));
    auto done = Fetch();
    ASSERT_EQ(done.code, 2801) << done.data;
    EXPECT_EQ(ZipScene::Data(done), (Json{{"path", Root() + "maps"}}));
    EXPECT_EQ(DownloadTest::ReadFile(Root() + "maps/d/m2.bin"), DownloadTest::Bytes(7000, 2));
    EXPECT_TRUE(fs::exists(Root() + "maps/list-setting-backup.txt"));

    // A second set keeps its own key and folder.
    ASSERT_EQ(Check(ListUrl("tools"), "tools").code, 2701);
    ASSERT_EQ(Fetch(1).code, 2801);
    EXPECT_EQ(DownloadTest::ReadFile(Root() + "tools/t.txt"), "tool");
    EXPECT_EQ(Platform::Settings::GetString("toolsLIST_FILE_MD5_TAG"),
              DownloadTest::Md5OfFile((Set("tools") / "list.txt").string()));
    EXPECT_FALSE(fs::exists(Root() + "maps/t.txt"));
    EXPECT_FALSE(Platform::Settings::HasKey("LIST_FILE_MD5_TAG"));

    // Same size, other bytes: found by MD5 against the reference list, the old copy deleted.
    Publish("maps", {{"m1.bin", DownloadTest::Bytes(5000, 9)}, {"d/m2.bin", DownloadTest::Bytes(7000, 2)}});
    // Counts m1.bin alone, because d/m2.bin has the same bytes as before. The outdated copy is
    // gone after the check, before any download has started.
    info = Check(ListUrl("maps"), "maps");
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Root()}, {"totalSize", 5000}, {"totalCount", 1}}));
    EXPECT_FALSE(fs::exists(Root() + "maps/m1.bin"));
    ASSERT_EQ(Fetch().code, 2801);
    EXPECT_EQ(DownloadTest::ReadFile(Root() + "maps/m1.bin"), DownloadTest::Bytes(5000, 9));

    // Nothing to fetch: 2801 at once.
    EXPECT_EQ(Check(ListUrl("maps"), "maps").code, 2701);
    EXPECT_EQ(Fetch().code, 2801);
}

TEST_F(FileSets, RefusesDownloadsBeforeACheckAndUnsafeInputs) {
    Publish("maps", {{"m1.bin", "m"}});
    // The set is published and valid; what is missing is the check that has to come first.
    auto early = Fetch();
    EXPECT_EQ(early.code, 2702);
    EXPECT_EQ(early.data, "开始下载之前，请先调用GetDownloadInfo接口");
    struct Case {
        std::string url, dir;
    };
    // An empty folder, one that climbs out, an absolute one, a URL that is not HTTP and one
    // without a host. In the first three the URL is good, so it is the folder that gets refused.
    for (const Case& c : {Case{ListUrl("maps"), ""}, Case{ListUrl("maps"), "../escape"}, Case{ListUrl("maps"), "/abs"},
                          Case{"file:///etc/passwd", "maps"}, Case{"/sets/maps/list.txt", "maps"}}) {
        SCOPED_TRACE(c.url + " " + c.dir);
        EXPECT_EQ(Check(c.url, c.dir).code, 2702);
        // A refused check leaves nothing to download, so the next step is refused as well.
        EXPECT_EQ(Fetch().code, 2702);
    }
    // The refusal comes before any request, even where the URL was valid.
    EXPECT_TRUE(scene.server->RequestsFor("/sets/maps/list.txt").empty());
    EXPECT_FALSE(fs::exists(scene.persistent / "escape"));
    // A list that fails to arrive.
    EXPECT_EQ(Check(ListUrl("none"), "none").code, 2703);
}

}  // namespace
