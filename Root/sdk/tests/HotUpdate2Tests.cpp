// The second hot-update form over the dev server: the choice of hot version and server, the
// name-only need list against marks, backup and app-packed lists, completion, a second start,
// a damaged list archive, marks that cannot touch other settings, marks journalled at O(1) and an
// update killed mid-download.
#include <gtest/gtest.h>

#include <chrono>

#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Update/GamePatchSDK2.h"
#include "Root/sdk/tests/ZipUpdateSupport.h"

namespace {

using namespace ZipTest;
using VornSpace::DBUtl;
using VornSpace::GamePatchCache2;

struct HotUpdate2 : ::testing::Test {
    ZipScene scene;
    fs::path files;  // the server root the file URLs start from

    void SetUp() override { files = scene.content / "cdn"; }
    // Files f0..f(n-1) of 1,000 bytes; "listsetting" zipped at listsetting/<hot>/listsetting.zip.
    void Publish(const std::vector<std::string>& names, const std::string& hot = "h1") {
        ORVANE_REQUIRE_PROGRAM(zip, "zip");
        for (size_t i = 0; i < names.size(); ++i)
            if (!fs::exists(files / names[i])) DownloadTest::WriteFile(files / names[i], DownloadTest::Bytes(1000, int(i)));
        const fs::path src = OrvaneTest::ScratchDir("hot2_list");
        DownloadTest::WriteFile(src / "listsetting", ListOf(files, names, true));
        ZipFolder(src, files / "listsetting" / hot / "listsetting.zip");
    }
    static std::vector<std::string> Names(int n, int from = 0) {
        std::vector<std::string> names;
        for (int i = from; i < from + n; ++i) names.push_back("p/f" + std::to_string(i) + ".bin");
        return names;
    }
    void Answer(const Json& list) { scene.Answer(InfoAnswer(Json::array({scene.Cdn()}), list)); }
    Received Check() {
        return scene.Run([&] { ZipScene::Update().GetHotUpdateInfo2(scene.sdk->Url(kInfoPath)); }, {1001, 1002, 1003});
    }
    Received Start() { return scene.Run([&] { ZipScene::Update().StartHotUpdate2(); }, {1101, 1002, 1103}); }
    std::string Dir() { return VornSpace::GamePatchUtils2::GetCacheDir(); }
};

TEST_F(HotUpdate2, FetchesUnmarkedNamesAndRemovesMarksOnCompletion) {
    auto names = Names(11);
    Publish(names);
    if (HasFatalFailure() || IsSkipped()) return;
    // The first element naming a hot version wins, whatever "main" says.
    Answer(Json::array({{{"main", "1.0.0"}, {"sub", ""}}, {{"main", "7.7"}, {"sub", "h1"}}, {{"main", "1.0.0"}, {"sub", "h9"}}}));
    // Packed with the app: f10. Marked by an interrupted download: f0 to f2.
    DownloadTest::WriteFile(scene.streaming / "listsetting", ListOf(files, {names[10]}, true));
    for (int i = 0; i < 3; ++i) DBUtl::Instance().insert(names[i], "m");

    auto info = Check();
    ASSERT_EQ(info.code, 1001) << info.data;
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Dir()}, {"totalSize", 7000}, {"totalCount", 7}, {"hotVer", "h1"}}));

    size_t from = scene.Calls().size();
    ZipScene::Update().StartHotUpdate2();
    ZipScene::Update().StartHotUpdate2();
    auto second = scene.Await({1002}, from);
    EXPECT_EQ(second.data, "正在下载！");
    auto done = scene.Await({1101, 1103}, from);
    ASSERT_EQ(done.code, 1101) << done.data;
    for (int i = 3; i < 10; ++i) EXPECT_EQ(DownloadTest::ReadFile(Dir() + names[i]), DownloadTest::Bytes(1000, i));
    EXPECT_FALSE(fs::exists(Dir() + names[0]));
    for (const auto& n : names) EXPECT_EQ(DBUtl::Instance().query(n), "") << n;
    EXPECT_EQ(Platform::Settings::GetString("vorn-local-hot-version"), "h1");
    EXPECT_TRUE(fs::exists(Dir() + "list-setting-backup"));

    // Released need list: a start now has nothing to fetch.
    EXPECT_EQ(Start().code, 1101);

    // A later list drops f5 and adds f11: f5 leaves the folder, the backup's names are skipped.
    auto later = names;
    later.erase(later.begin() + 5);
    later.push_back("p/f11.bin");
    Publish(later, "h2");
    Answer(Json::array({{{"main", "1.0.0"}, {"sub", "h2"}}}));
    info = Check();
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Dir()}, {"totalSize", 1000}, {"totalCount", 1}, {"hotVer", "h2"}}));
    EXPECT_FALSE(fs::exists(Dir() + names[5]));
    EXPECT_TRUE(fs::exists(Dir() + names[6]));
}

// A mark costs one journal line, not a save of the settings file; the journal is folded into the
// settings in their old form on the first use after a start, a torn last line dropped.
TEST_F(HotUpdate2, MarksAreJournalledAndFoldedAfterARestart) {
    Platform::Settings::SetString("other", "kept");
    ASSERT_TRUE(Platform::Settings::Save());
    const fs::path settings = Platform::Settings::File();
    const fs::path journal = settings.string() + DBUtl::JOURNAL_SUFFIX;
    const std::string before = DownloadTest::ReadFile(settings);
    const auto start = std::chrono::steady_clock::now();
    auto slowest = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < 2000; ++i) {
        const auto t = std::chrono::steady_clock::now();
        DBUtl::Instance().insert("p/f" + std::to_string(i) + ".bin", "m" + std::to_string(i));
        slowest = std::max(slowest, std::chrono::steady_clock::now() - t);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::cerr << "2000 marks: " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, slowest "
              << std::chrono::duration_cast<std::chrono::microseconds>(slowest).count() << " us\n";
    // The figures above are for reading; a wall-clock bound would fail on a loaded or sanitized
    // machine. That no mark saved the settings file is what keeps a mark O(1).
    EXPECT_EQ(DownloadTest::ReadFile(settings), before) << "no mark rewrote the settings file";
    // A cut in the middle of an append leaves a torn line.
    std::ofstream(journal, std::ios::app) << "[\"p/torn.bin\",\"m";

    // A restart: what was not saved is gone, the journal brings the marks back.
    Platform::Settings::Reload();
    VornSpace::GamePatchSDK2::ResetForTests();
    EXPECT_EQ(DBUtl::Instance().query("p/f0.bin"), "m0");
    EXPECT_EQ(DBUtl::Instance().query("p/f1999.bin"), "m1999");
    EXPECT_EQ(DBUtl::Instance().query("p/torn.bin"), "");
    EXPECT_FALSE(fs::exists(journal));
    Platform::Settings::Reload();
    EXPECT_EQ(Platform::Settings::GetString("vorn_patch_mark:p/f7.bin"), "m7") << "the settings file holds them";
    EXPECT_EQ(Platform::Settings::GetString("other"), "kept");
}

// Killed mid-download (the network object destroyed, unsaved settings dropped): the marks of the
// finished files survive, the next start fetches only the rest, and every file is the new one.
TEST_F(HotUpdate2, AnUpdateKilledMidDownloadCompletesAfterARestart) {
    auto names = Names(20);
    Publish(names);
    if (HasFatalFailure() || IsSkipped()) return;
    Answer(Json::array({{{"main", "1.0.0"}, {"sub", "h1"}}}));
    ASSERT_EQ(Check().code, 1001);
    auto relisten = [] {
        VornSpace::GamePatchSDK2::GetInstance().SetListener(
            std::make_shared<VornSpace::AssetsUpdateHandler::MyGamePatchListener2>());
    };
    scene.server->SetFault("/cdn/" + names[19], {.stallBeforeHeadersMs = 20000, .times = 1});
    ZipScene::Update().StartHotUpdate2();
    const fs::path journal = Platform::Settings::File().string() + DBUtl::JOURNAL_SUFFIX;
    auto marked = [&] {
        auto text = Platform::Files::TryReadAllText(journal);
        return text ? static_cast<size_t>(std::count(text->begin(), text->end(), '\n')) : size_t{0};
    };
    ASSERT_TRUE(VornTest::FramesUntil([&] { return marked() >= 19; }));
    VornSpace::VornNetwork::Instance()->DestroySelf();
    Platform::Settings::Reload();
    VornSpace::GamePatchSDK2::ResetForTests();
    relisten();
    scene.server->ClearFaults();

    auto info = Check();
    ASSERT_EQ(info.code, 1001) << info.data;
    EXPECT_EQ(ZipScene::Data(info)["totalCount"], 1);
    auto done = Start();
    ASSERT_EQ(done.code, 1101) << done.data;
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(DownloadTest::ReadFile(Dir() + names[i]), DownloadTest::Bytes(1000, int(i))) << names[i];
    for (size_t i = 0; i < 19; ++i) EXPECT_EQ(scene.RequestsTo(names[i]), 1u) << names[i];
}

TEST_F(HotUpdate2, DamagedListArchiveAndRefusedStarts) {
    Publish(Names(2));
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_EQ(Start().data, "开始热更新之前，请先调用获取热更新信息接口");
    DownloadTest::WriteFile(files / "listsetting/h1/listsetting.zip", "PK\x03\x04 not an archive");
    Answer(Json::array({{{"main", "1.0.0"}, {"sub", "h1"}}}));
    auto info = Check();
    EXPECT_EQ(info.code, 1003);
    EXPECT_EQ(info.data, "listsetting.zip unzip failed");
    // No hot version named now: nothing is fetched, the earlier choice is not used.
    scene.server->ClearLog();
    Answer(Json::array({{{"main", "1.0.0"}, {"sub", ""}}}));
    info = Check();
    EXPECT_EQ(ZipScene::Data(info), (Json{{"path", Dir()}, {"totalSize", 0}, {"totalCount", 0}, {"hotVer", "h1"}}));
    EXPECT_EQ(scene.RequestsTo("listsetting.zip"), 0u);
}

TEST(HotUpdate2Parts, ServersAppendAndMarksStayUnderTheirPrefix) {
    VornTest::PlatformScope scope;
    GamePatchCache2::ResetForTests();
    const Json first = Json::array({"http://rootA/", "http://rootB"}), second = Json::array({"http://rootC"});
    EXPECT_TRUE(GamePatchCache2::Init(&first, "h1"));
    EXPECT_EQ(GamePatchCache2::GetBaseCdn(), "http://rootA");
    EXPECT_TRUE(GamePatchCache2::Init(&second, "h2"));
    EXPECT_EQ(GamePatchCache2::baseCdns, (std::vector<std::string>{"http://rootA", "http://rootB", "http://rootC"}));
    EXPECT_EQ(GamePatchCache2::GetBaseCdn(), "http://rootB");
    GamePatchCache2::ResetForTests();

    Platform::Settings::SetString("current_pack_version", "1.0.0");
    Platform::Settings::SetString("LIST_FILE_MD5_TAG", "list");
    for (const char* name : {"current_pack_version", "LIST_FILE_MD5_TAG", "auto_login_token"}) {
        DBUtl::Instance().insert(name, "md5");
        EXPECT_EQ(DBUtl::Instance().query(name), "md5");
    }
    EXPECT_EQ(Platform::Settings::GetString("current_pack_version"), "1.0.0");
    EXPECT_EQ(Platform::Settings::GetString("LIST_FILE_MD5_TAG"), "list");
    EXPECT_FALSE(Platform::Settings::HasKey("auto_login_token"));
    DBUtl::Instance().Delete("current_pack_version");
    EXPECT_EQ(DBUtl::Instance().query("current_pack_version"), "");
    EXPECT_EQ(Platform::Settings::GetString("current_pack_version"), "1.0.0");

    // The layout md5|name|size: short lines quietly skipped, a bad size or a climbing name refused.
    EXPECT_TRUE(VornSpace::GamePatchUtils2::Line2Bean("m|a/b.txt|12", true, true));
    for (const char* line : {"", "m|a.txt", "m|a.txt|big", "m|../a.txt|1", "m|/a.txt|1"})
        EXPECT_FALSE(VornSpace::GamePatchUtils2::Line2Bean(line, true, true)) << line;
}

}  // namespace

namespace {

// The SDK back-end profile with its content tree: the zip resource version r1, the file set
// "demo" and the second form's list of h1, unpacked and fetched files checked by md5sum.
TEST(ProfileContent, ZipResourcesFileSetAndSecondFormRunOverTheSampleTree) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    // The served copy, where the build has written each version's "list.settings".
    const fs::path backend = fs::path(ORVANE_BINARY_DIR) / "backend";
    ZipScene scene(backend);
    Platform::Application::version("1.0.0");
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "content/StreamingAssets/listsetting", scene.streaming / "listsetting");
    const std::string info = scene.sdk->Url(kInfoPath);

    auto r = scene.Run([&] { ZipScene::Update().GetGameResUpdataInfo(info, "r1"); }, {1801, 1802, 1803});
    ASSERT_EQ(r.code, 1801) << r.data;
    EXPECT_EQ(ZipScene::Data(r)["totalCount"], 1);
    size_t from = scene.Calls().size();
    r = scene.Run([&] { ZipScene::Update().StartDownloadGameRes(); }, {2101, 2103, 1903});
    ASSERT_EQ(r.code, 2101) << r.data;
    auto codes = scene.CodesFrom(from);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 1901), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 2102), codes.end());
    const std::string patch = (scene.persistent / "VornGamePatch").string();
    EXPECT_EQ(DownloadTest::ReadFile(patch + "/ui/res_readme.txt"), "zip resource sample r1\n");

    r = scene.Run([&] { ZipScene::Update().GetDownloadInfo(scene.server->BaseUrl() + "/cdn/sets/demo/list.txt", "demo"); },
                  {2701, 2702, 2703});
    ASSERT_EQ(r.code, 2701) << r.data;
    r = scene.Run([&] { ZipScene::Update().StartDownload(2); }, {2801, 2803});
    ASSERT_EQ(r.code, 2801) << r.data;
    EXPECT_EQ(DownloadTest::Md5OfFile((scene.persistent / "VornGameDownload/demo/data/table.csv").string()),
              DownloadTest::Md5OfFile((backend / "cdn/sets/demo/data/table.csv").string()));

    r = scene.Run([&] { ZipScene::Update().GetHotUpdateInfo2(info); }, {1001, 1002, 1003});
    ASSERT_EQ(r.code, 1001) << r.data;
    EXPECT_EQ(ZipScene::Data(r)["totalCount"], 2);  // the app packs ui/atlas.bytes
    r = scene.Run([&] { ZipScene::Update().StartHotUpdate2(); }, {1101, 1002, 1103});
    ASSERT_EQ(r.code, 1101) << r.data;
    EXPECT_EQ(DownloadTest::Md5OfFile(patch + "/1.0.0/h1/GameRes/code/main.bytes"),
              DownloadTest::Md5OfFile((backend / "cdn/1.0.0/h1/GameRes/code/main.bytes").string()));
    EXPECT_FALSE(fs::exists(patch + "/1.0.0/h1/GameRes/ui/atlas.bytes"));
}

}  // namespace
