// Zip resources over the dev server: information, download and unpacking with their results and
// persistent record, the app-version wipe, an answer without servers after an earlier one, only
// the listed archives unpacked in list order, expansion and list-size caps, and an update killed
// mid-unpack.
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
    fs::copy_file(gameRes / "list.settings", Dir() + GameZipCache::LIST_SETTING);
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

// Archives are made by Info-ZIP `zip`; each list names its own, and each writes ui.txt.
struct ZipLists : ZipResources {
    // Publishes the archives (name -> the text of ui.txt and an optional big file) and their list.
    void PublishList(const std::vector<std::pair<std::string, std::string>>& archives, size_t bigBytes = 0) {
        ORVANE_REQUIRE_PROGRAM(zip, "zip");
        std::vector<std::string> names;
        for (const auto& [name, text] : archives) {
            const fs::path folder = OrvaneTest::ScratchDir("ziplists_src");
            DownloadTest::WriteFile(folder / "ui.txt", text);
            if (bigBytes) DownloadTest::WriteFile(folder / ("big_" + name + ".bin"), DownloadTest::Bytes(bigBytes, int(text.size())));
            ZipFolder(folder, gameRes / name);
            fs::remove_all(folder);
            names.push_back(name);
        }
        DownloadTest::WriteFile(gameRes / "list.settings", ListOf(gameRes, names));
        scene.Answer(InfoAnswer(Json::array({scene.Cdn() + "/"}), Json::array()));
    }
    Received Update() {
        auto info = Info();
        EXPECT_EQ(info.code, 1801) << info.data;
        return Download();
    }
};

TEST_F(ZipLists, OnlyTheListedArchivesAreUnpackedInListOrder) {
    PublishList({{"patch_9.zip", "old"}});
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(Update().code, 2101);
    EXPECT_EQ(DownloadTest::ReadFile(Dir() + "ui.txt"), "old");
    // Left in the folder: an archive no list named, and a cut one a list named once.
    fs::copy_file(gameRes / "patch_9.zip", Dir() + "stray.zip");
    const std::string cut = DownloadTest::ReadFile(gameRes / "patch_9.zip");
    DownloadTest::WriteFile(Dir() + "patch_7.zip", cut.substr(0, cut.size() / 2));
    std::string list = DownloadTest::ReadFile(Dir() + GameZipCache::LIST_SETTING);
    DownloadTest::WriteFile(Dir() + GameZipCache::LIST_SETTING, list + "x|0|patch_7.zip|" + std::to_string(cut.size()) + "\n");

    // The new list: patch_2.zip before patch_10.zip, the reverse of name order.
    fs::remove(gameRes / "patch_9.zip");
    PublishList({{"patch_2.zip", "middle"}, {"patch_10.zip", "new"}});
    auto done = Update();
    ASSERT_EQ(done.code, 2101) << done.data;
    EXPECT_EQ(DownloadTest::ReadFile(Dir() + "ui.txt"), "new");
    EXPECT_EQ(Record(), DownloadTest::Md5OfFile((gameRes / "list.settings").string()) + "|patch_2.zip|patch_10.zip");
    // What the earlier lists named goes; what no list named is not ours and stays, unpacked never.
    EXPECT_FALSE(fs::exists(Dir() + "patch_9.zip"));
    EXPECT_FALSE(fs::exists(Dir() + "patch_7.zip"));
    EXPECT_TRUE(fs::exists(Dir() + "stray.zip"));
    // Unpacking again finds nothing waiting.
    EXPECT_EQ(ZipScene::Data(Info())["totalSize"], 0);
}

TEST_F(ZipLists, ABombOrAnOverlongListIsRefusedBeforeAnythingIsWritten) {
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    // 16 MiB of zeros deflate to some 16 KB: over 200 times its size.
    const fs::path src = OrvaneTest::ScratchDir("zipbomb_src");
    DownloadTest::WriteFile(src / "zeros.bin", std::string(16 << 20, '\0'));
    ZipFolder(src, gameRes / "bomb.zip");
    fs::remove_all(src);
    DownloadTest::WriteFile(gameRes / "list.settings", ListOf(gameRes, {"bomb.zip"}));
    scene.Answer(InfoAnswer(Json::array({scene.Cdn() + "/"}), Json::array()));
    auto done = Update();
    EXPECT_EQ(done.code, 2103);
    EXPECT_EQ(done.data, VornZipHelper::UNZIP_FAILED);
    EXPECT_TRUE(log.Contains("times their size"));
    EXPECT_FALSE(fs::exists(Dir() + "zeros.bin"));
    EXPECT_FALSE(fs::exists(Dir() + std::string("zeros.bin") + VornSpace::UnzipJob::SUFFIX));
    // The ratio is a setting: raised, the same archive unpacks.
    VornZipHelper::maxExpansionRatio = 5000;
    done = Download();
    VornZipHelper::maxExpansionRatio = 200;
    EXPECT_EQ(done.code, 2101) << done.data;
    EXPECT_EQ(fs::file_size(Dir() + "zeros.bin"), uint64_t{16} << 20);

    // A list past the cap: the download stops at the cap (1803), and one already there is
    // refused before it is parsed.
    VornSpace::UpdateLists::MaxListBytes = 200;
    DownloadTest::WriteFile(gameRes / "list.settings", std::string(300, '#') + "\n" + ListOf(gameRes, {"bomb.zip"}));
    auto info = Info();
    EXPECT_EQ(info.code, 1803) << info.data;
    DownloadTest::WriteFile(Dir() + GameZipCache::LIST_SETTING, DownloadTest::ReadFile(gameRes / "list.settings"));
    EXPECT_FALSE(GameZipCache::GetInstance().ParseListSetting());
    VornSpace::UpdateLists::MaxListBytes = int64_t{16} << 20;
    EXPECT_TRUE(log.Contains("more than the 200 a list may have"));
}

// Killed after the first pause of an unpack (the helper's object destroyed, the unsaved settings
// dropped as a restart would): the next start completes it and every file is the new one.
TEST_F(ZipLists, AnUpdateKilledMidUnpackCompletesAfterARestart) {
    PublishList({{"a.zip", "old a"}, {"b.zip", "old b"}}, 400000);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(Update().code, 2101);
    PublishList({{"a.zip", "new a!"}, {"b.zip", "new b!"}}, 400000);
    ASSERT_EQ(Info().code, 1801);
    const size_t from = scene.Calls().size();
    ZipScene::Update().StartDownloadGameRes();
    ASSERT_EQ(scene.Await({2104}, from).code, 2104);
    VornZipHelper::Instance()->DestroySelf();
    Platform::Settings::Reload();
    GameZipSDK::ResetForTests();
    VornSpace::GameZipSDK::GetInstance().SetListener(std::make_shared<VornSpace::AssetsUpdateHandler::MyGameResListener>());

    auto done = Update();
    ASSERT_EQ(done.code, 2101) << done.data;
    EXPECT_EQ(DownloadTest::ReadFile(Dir() + "ui.txt"), "new b!");
    for (const char* name : {"a.zip", "b.zip"}) {
        const fs::path big = Dir() + std::string("big_") + name + ".bin";
        EXPECT_EQ(DownloadTest::ReadFile(big), DownloadTest::Bytes(400000, 6)) << name;
    }
    for (const auto& name : Platform::Files::List(Dir(), true))
        EXPECT_EQ(name.find(VornSpace::UnzipJob::SUFFIX), std::string::npos) << name;
}

}  // namespace
