// The three forms end to end: the dev server answers the information route, nginx serves the
// sample content tree (samples/backend/cdn) and what the tests add to it.
#include <gtest/gtest.h>

#include "Root/sdk/Update/GameDownloadSDK.h"
#include "Root/sdk/Update/GamePatchSDK2.h"
#include "Root/sdk/Update/GameZipSDK.h"
#include "Root/sdk/tests/ZipUpdateSupport.h"
#include "apps/devserver/Nginx.h"

namespace {

using namespace ZipTest;

// Two servers share one folder: the scene's dev server answers the information request, and the
// address in that answer sends the downloads to nginx. Each test adds its content to the copied
// tree before asking for information.
struct ThreadedZipUpdateNginx : ::testing::Test {
    fs::path served = OrvaneTest::ScratchDir("zipupdate_nginx");
    std::unique_ptr<ZipScene> scene;
    std::unique_ptr<DevServer::Nginx> nginx;
    VornTest::LogCapture log;

    void SetUp() override {
        ORVANE_REQUIRE_PROGRAM(nginxPath, "nginx");
        ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
        ORVANE_REQUIRE_PROGRAM(zip, "zip");
        ORVANE_REQUIRE_PROGRAM(unzip, "unzip");
        // Works on a copy because the tests add archives and rewrite lists. Without the recursive
        // option only the files at the top level would be copied.
        fs::copy(fs::path(ORVANE_SOURCE_DIR) / "samples/backend/cdn", served / "cdn", fs::copy_options::recursive);
        scene = std::make_unique<ZipScene>(served);
        Platform::Application::version("1.0.0");
        // Equal to the application version, so the wipe that follows a version change does not run
        // here.
        Platform::Settings::SetString("vorn-local-version", "1.0.0");
        nginx = std::make_unique<DevServer::Nginx>(nginxPath, served.string());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use nginx
        // without checking it.
        ASSERT_TRUE(nginx->Start()) << "nginx did not start";
    }
    void TearDown() override {
        // nginx is still null when SetUp stopped before creating it.
        if (HasFailure()) std::cerr << log.All() << (nginx ? nginx->AccessLog() : "");
        // The servers go before the folder they serve. The error code keeps a failed removal from
        // throwing out of the teardown.
        nginx.reset();
        scene.reset();
        std::error_code ec;
        fs::remove_all(served, ec);
    }
    // Has no closing slash. The zip test adds one to the address in its answer and the second
    // form's test does not, so both spellings are exercised.
    std::string Cdn() const { return nginx->BaseUrl() + "/cdn"; }
    // The target is joined as plain text and therefore has to end in a slash; the source is a path
    // and needs none.
    static void ExpectSameFiles(const fs::path& from, const std::string& to, const std::vector<std::string>& names) {
        for (const auto& n : names)
            EXPECT_EQ(DownloadTest::Md5OfFile(to + n), DownloadTest::Md5OfFile((from / n).string())) << n;
    }
};

TEST_F(ThreadedZipUpdateNginx, ZipResourcesAreFetchedAndUnpacked) {
    // The sample res.zip and one archive large enough to pause the unpacking.
    const fs::path gameRes = served / "cdn/1.0.0/r1/GameRes", src = served / "src";
    // 400,000 stored bytes exceed the 260,000 after which unpacking pauses, so at least one
    // progress code 2104 is due.
    DownloadTest::WriteFile(src / "big/big.bin", DownloadTest::Bytes(400000, 3));
    ZipFolder(src / "big", gameRes / "big.zip", "-q -r -0");
    // The system's unzip makes the reference copy that the SDK's result is compared with at the
    // end. The src folder exists because big.bin was written there first.
    Sh("cd " + OrvaneTest::Quote(src.string()) + " && unzip -q " + OrvaneTest::Quote((gameRes / "res.zip").string()) + " -d res");
    // Comes after big.zip is made, since the list is built from the archives in the folder.
    DownloadTest::WriteFile(gameRes / "list.settings", ListOf(gameRes, {"res.zip", "big.zip"}));
    scene->Answer(InfoAnswer(Json::array({Cdn() + "/"}), Json::array()));

    const std::string dir = VornSpace::GameZipCache::GetInstance().GetCacheDir();
    // Waits for any of the three closing codes, so a failure shows at once with its data instead
    // of as a timeout.
    auto info = scene->Run([&] { ZipScene::Update().GetGameResUpdataInfo(scene->sdk->Url(kInfoPath), "r1"); }, {1801, 1802, 1803});
    ASSERT_EQ(info.code, 1801) << info.data;
    // The size announced is that of the archives to download, not of their unpacked content.
    const int64_t total = static_cast<int64_t>(fs::file_size(gameRes / "res.zip") + fs::file_size(gameRes / "big.zip"));
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", dir}, {"totalSize", total}, {"totalCount", 2}}));

    // Marks where the log of calls stands, so the order checks below see only codes from the
    // download.
    size_t from = scene->Calls().size();
    auto done = scene->Run([&] { ZipScene::Update().StartDownloadGameRes(); }, {2101, 2103, 1903});
    ASSERT_EQ(done.code, 2101) << done.data;
    auto codes = scene->CodesFrom(from);
    // A code that did not arrive gets the index one past the last, so it fails as the left side of
    // a comparison.
    auto at = [&](int code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
    EXPECT_EQ(codes.front(), 1902);
    EXPECT_LT(at(1902), at(1901));
    EXPECT_LT(at(1901), at(2102));
    EXPECT_LT(at(2102), at(2104));
    EXPECT_EQ(codes.back(), 2101);
    ExpectSameFiles(src / "big", dir, {"big.bin"});
    ExpectSameFiles(src / "res", dir, {"table.txt", "ui/res_readme.txt"});
    EXPECT_NE(nginx->AccessLog().find("GET /cdn/1.0.0/r1/GameRes/big.zip"), std::string::npos);
    // The dev server has the same folder as its root, so a download sent to it by mistake could go
    // unnoticed without this count.
    EXPECT_EQ(scene->RequestsTo("/cdn/"), 0u) << "the content comes from nginx only";
}

// Needs no prepared answer: the address of the list is passed in directly, and the set's name
// becomes the folder under the cache root.
TEST_F(ThreadedZipUpdateNginx, AFileSetIsFetchedIntoItsFolder) {
    const fs::path set = served / "cdn/sets/demo";
    auto info = scene->Run([&] { ZipScene::Update().GetDownloadInfo(Cdn() + "/sets/demo/list.txt", "demo"); }, {2701, 2702, 2703});
    ASSERT_EQ(info.code, 2701) << info.data;
    const std::string root = VornSpace::GameDownloadUtils::GetCacheDir();
    const int64_t total = static_cast<int64_t>(fs::file_size(set / "readme.txt") + fs::file_size(set / "data/table.csv"));
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", root}, {"totalSize", total}, {"totalCount", 2}}));
    auto done = scene->Run([&] { ZipScene::Update().StartDownload(2); }, {2801, 2702, 2803});
    ASSERT_EQ(done.code, 2801) << done.data;
    // The reported path has no closing slash, unlike the cache root, so one is added for the file
    // comparison.
    EXPECT_EQ(ZipScene::Data(done), (Json{{"path", root + "demo"}}));
    ExpectSameFiles(set, root + "demo/", {"readme.txt", "data/table.csv"});
}

TEST_F(ThreadedZipUpdateNginx, TheSecondFormFetchesTheListedFiles) {
    scene->Answer(InfoAnswer(Json::array({Cdn()}), Json::array({{{"main", "1.0.0"}, {"sub", "h1"}}})));
    // The files keep their full path below cdn on the device, so the same names serve for both
    // sides of the comparison.
    const std::vector<std::string> names = {"1.0.0/h1/GameRes/version.txt", "1.0.0/h1/GameRes/code/main.bytes",
                                            "1.0.0/h1/GameRes/ui/atlas.bytes"};
    const std::string dir = VornSpace::GamePatchUtils2::GetCacheDir();
    auto info = scene->Run([&] { ZipScene::Update().GetHotUpdateInfo2(scene->sdk->Url(kInfoPath)); }, {1001, 1002, 1003});
    ASSERT_EQ(info.code, 1001) << info.data;
    // Only the three listed files count towards the total; the listsetting.zip that names them is
    // fetched as well but left out.
    int64_t total = 0;
    for (const auto& n : names) total += static_cast<int64_t>(fs::file_size(served / "cdn" / n));
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", dir}, {"totalSize", total}, {"totalCount", 3}, {"hotVer", "h1"}}));
    auto done = scene->Run([&] { ZipScene::Update().StartHotUpdate2(); }, {1101, 1002, 1103});
    ASSERT_EQ(done.code, 1101) << done.data;
    ExpectSameFiles(served / "cdn", dir, names);
    EXPECT_NE(nginx->AccessLog().find("GET /cdn/listsetting/h1/listsetting.zip"), std::string::npos);
}

}  // namespace
