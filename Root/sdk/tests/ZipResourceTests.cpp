// Zip resources over the dev server: information, download and unpacking with their results and
// persistent record, the app-version wipe, and an answer without servers after an earlier one.
#include <gtest/gtest.h>

#include "Root/sdk/Update/GameZipSDK.h"
#include "Root/sdk/tests/ZipUpdateSupport.h"

namespace {

using namespace ZipTest;
using VornSpace::GameZipCache;
using VornSpace::GameZipSDK;
using VornSpace::VornZipHelper;

struct ZipResources : ::testing::Test {
    ZipScene scene;
    VornTest::LogCapture log;
    fs::path gameRes, src;
    std::string listMd5;

    void SetUp() override {
        VornSpace::Log::enable = true;
        Platform::Application::version("1.0.0");
        Platform::Settings::SetString("vorn-local-version", "1.0.0");
        gameRes = scene.content / "cdn/1.0.0/r1/GameRes";
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << log.All();
    }
    // a.zip (a folder and a text), b.zip (300,000 bytes), sub/c.zip; their list.
    void Publish() {
        ORVANE_REQUIRE_PROGRAM(zip, "zip");
        src = OrvaneTest::ScratchDir("zipres_src");
        DownloadTest::WriteFile(src / "a/ui/one.txt", "one");
        DownloadTest::WriteFile(src / "b/two.bin", DownloadTest::Bytes(300000, 7));
        DownloadTest::WriteFile(src / "c/three.txt", "three");
        ZipFolder(src / "a", gameRes / "a.zip");
        ZipFolder(src / "b", gameRes / "b.zip");
        ZipFolder(src / "c", gameRes / "sub/c.zip");
        DownloadTest::WriteFile(gameRes / "list.settings", ListOf(gameRes, {"a.zip", "b.zip", "sub/c.zip"}));
        listMd5 = DownloadTest::Md5OfFile((gameRes / "list.settings").string());
        scene.Answer(InfoAnswer(Json::array({scene.Cdn() + "/"}), Json::array()));
    }
    int64_t Size(const std::string& name) { return static_cast<int64_t>(fs::file_size(gameRes / name)); }
    Received Info() {
        return scene.Run([&] { ZipScene::Update().GetGameResUpdataInfo(scene.sdk->Url(kInfoPath), "r1"); },
                         {1801, 1802, 1803});
    }
    Received Download() {
        return scene.Run([&] { ZipScene::Update().StartDownloadGameRes(); }, {2101, 2103, 1903});
    }
    static std::string Dir() { return GameZipCache::GetInstance().GetCacheDir(); }
    static std::string Record() { return Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG); }
};

TEST_F(ZipResources, FetchesUnpacksAndRecordsTheArchives) {
    Publish();
    if (HasFatalFailure() || IsSkipped()) return;
    auto info = Info();
    ASSERT_EQ(info.code, 1801) << info.data;
    const int64_t all = Size("a.zip") + Size("b.zip") + Size("sub/c.zip");
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Dir()}, {"totalSize", all}, {"totalCount", 3}}));
    EXPECT_EQ(Platform::Settings::GetString("zip_list_md5"), listMd5);
    EXPECT_EQ(Record(), listMd5);

    size_t from = scene.Calls().size();
    auto done = Download();
    ASSERT_EQ(done.code, 2101) << done.data;
    auto codes = scene.CodesFrom(from);
    EXPECT_EQ(codes.front(), 1902);
    auto at = [&](int code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
    EXPECT_LT(at(1902), at(1901));
    EXPECT_LT(at(1901), at(2102));
    EXPECT_LT(at(2102), at(2104));  // b.zip's 300,000 bytes pass one pause
    EXPECT_EQ(codes.back(), 2101);
    EXPECT_EQ(DownloadTest::Md5OfFile(Dir() + "two.bin"), DownloadTest::Md5OfFile((src / "b/two.bin").string()));
    EXPECT_EQ(DownloadTest::ReadFile(Dir() + "ui/one.txt"), "one");
    // The archive in a sub-folder is fetched, not unpacked.
    EXPECT_TRUE(fs::exists(Dir() + "sub/c.zip"));
    EXPECT_FALSE(fs::exists(Dir() + "three.txt"));
    EXPECT_FALSE(fs::exists(Dir() + "sub/three.txt"));
    EXPECT_EQ(Record(), listMd5 + "|a.zip|b.zip");

    // Everything present and unpacked: nothing to fetch, nothing to unpack.
    info = Info();
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Dir()}, {"totalSize", 0}, {"totalCount", 0}}));
    from = scene.Calls().size();
    done = Download();
    EXPECT_EQ(scene.CodesFrom(from), (std::vector<int>{1901, 2102, 2101}));
    EXPECT_EQ(ZipScene::Data(done), (Json{{"path", Dir()}}));
    EXPECT_TRUE(log.Contains("没有文件需要解压"));

    // One archive not unpacked: the size of the whole list, no archive to fetch.
    Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, listMd5 + "|a.zip");
    info = Info();
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Dir()}, {"totalSize", all}, {"totalCount", 0}}));

    // Clearing empties both keys and the folder; the next unpacked archive starts the record.
    ZipScene::Update().ClearCache();
    EXPECT_EQ(Platform::Settings::GetString("zip_list_md5", "absent"), "");
    EXPECT_EQ(Record(), "");
    EXPECT_FALSE(fs::exists(scene.persistent / "VornGamePatch/ui/one.txt"));
    fs::copy_file(gameRes / "a.zip", Dir() + "a.zip");
    from = scene.Calls().size();
    GameZipSDK::GetInstance().DoUnZip(Dir());
    EXPECT_EQ(scene.Await({2101, 2103}, from).code, 2101);
    EXPECT_EQ(Record(), "|a.zip");
}

TEST_F(ZipResources, AppVersionChangeWipesTheSharedFolderAndKeys) {
    Publish();
    if (HasFatalFailure() || IsSkipped()) return;
    fs::remove(gameRes / "list.settings");  // the list then fails, so nothing is written again
    DownloadTest::WriteFile(scene.persistent / "VornGamePatch/hot/patch.bytes", "hot update file");
    Platform::Settings::SetString("vorn-local-version", "0.9.0");
    Platform::Settings::SetString("zip_list_md5", "old");
    Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, "old|a.zip");
    EXPECT_EQ(Info().code, 1803);
    EXPECT_FALSE(fs::exists(scene.persistent / "VornGamePatch/hot"));
    EXPECT_EQ(Platform::Settings::GetString("zip_list_md5"), "");
    EXPECT_EQ(Record(), "");
}

TEST_F(ZipResources, AnswerWithoutServersFetchesNoListAfterAnEarlierOne) {
    Publish();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(Info().code, 1801);
    scene.server->ClearLog();
    for (const Json& cdns : {Json::array(), Json("not a list"), Json::array({"file:///etc"})}) {
        SCOPED_TRACE(cdns.dump());
        scene.Answer(InfoAnswer(cdns, Json::array()));
        auto info = Info();
        EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Dir()}, {"totalSize", 0}, {"totalCount", 0}}));
        EXPECT_EQ(scene.RequestsTo("list.settings"), 0u);
    }
    // Download before any information: refused.
    GameZipSDK::ResetForTests();
    VornSpace::GameZipSDK::GetInstance().SetListener(std::make_shared<VornSpace::AssetsUpdateHandler::MyGameResListener>());
    EXPECT_EQ(Download().data, "未获取大小包信息");
}

}  // namespace
