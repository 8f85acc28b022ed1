// The loading screen: its language table, tips dialog and skip path on the launcher's scene, and
// the code bundle's copies (hot root, read-only folder, modules in the process), each module
// verified before any is loaded. Cases that load modules run in a child process: modules are never
// unloaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "OrvaneClient/Assets/AbManager.h"
#include "OrvaneClient/FrameWork/EngineLoggerUtility.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/IO/Bundle.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/ProtectedStore.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/Settings.h"
#include "Platform/Native/ModuleLoader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Root/launcher/tests/LauncherTestSupport.h"
#include "Root/sdk/Update/GamePatchCache.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Programs.h"

namespace fs = std::filesystem;
using LauncherTest::LineOf;

namespace {

const fs::path kContent = ORVANE_CONTENT_DIR;
const fs::path kStage = ORVANE_CODE_STAGE;
const fs::path kHotCode = ORVANE_HOT_CODE;  // the code bundle of hot version "h1"


TEST(GameLoadingLang, TheTableSplitsAtCrLfAndTheFirstEquals) {
    Platform::LogCapture cap;
    auto table = GameLoading::ParseLang("a_en=x=y\r\n\r\nnoequals\r\nb_en=\r\na_en=second\r\nc_en=line\nstill c");
    EXPECT_EQ(table, (GameLoading::LangTable{{"a_en", "x=y"}, {"b_en", ""}, {"c_en", "line\nstill c"}}));
    EXPECT_NE(LineOf(cap.Texts(), "a_en 重复"), -1);  // the first of two equal names stays
}

TEST(GameLoadingLang, PlaceholdersAreFormattedOnlyWithParameters) {
    struct Case {
        std::string text;
        std::vector<double> params;
        std::string want;
    } cases[] = {
        {"{0}%", {42}, "42%"},
        {"{0:F1}MB/{1:F1}MB, {2:F1}MB/s", {1.25, 10, 0.5}, "1.3MB/10.0MB, 0.5MB/s"},
        {"{0} {1}", {7}, "7 {1}"},        // an index past the parameters stays
        {"{x} {0:Q} {", {3}, "{x} {0:Q} {"},  // not a placeholder, an unknown format, an open brace
    };
    for (const auto& c : cases) EXPECT_EQ(GameLoading::FormatLang(c.text, c.params), c.want) << c.text;
}

TEST(GameLoadingScreen, LookupsTipsAndTheSkipPathToTheFallback) {
    LauncherTest::ScreenScene scene;
    Platform::LogCapture cap;
    VornSpace::GamePatchCache::hotVer = "1.0.7";
    auto launcher = scene.Build();
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(GameLoading::Ins);
    GameLoading& screen = *GameLoading::Ins;
    for (bool found : {bool(screen.LoadText), bool(screen.version), bool(screen.mSlider), bool(screen.tipRoot),
                       bool(screen.tipTitle), bool(screen.tipContent), bool(screen.btnOk), bool(screen.btnCancel),
                       bool(screen.btnOkLabel), bool(screen.btnCancelLabel), bool(screen.tipClose)})
        EXPECT_TRUE(found);
    EXPECT_EQ(screen.mSlider->value(), 0);
    const std::string lang = VornSpace::VornSDK::GetLanguage();
    EXPECT_EQ(screen.TryGetLang("nothing"), "nothing_" + lang);
    EXPECT_EQ(screen.TryGetLang("updDesc"), screen.mLauncherLang.at("updDesc_" + lang));  // braces kept

    // Only the second question's actions run; cancel and close both run its cancel.
    std::vector<std::string> ran;
    screen.ShowTips("first", "", [&] { ran.push_back("ok1"); }, [&] { ran.push_back("cancel1"); }, "A", "B");
    screen.ShowTips("second", "not shown", [&] { ran.push_back("ok2"); }, [&] { ran.push_back("cancel2"); }, "C", "D");
    EXPECT_TRUE(screen.tipRoot->activeSelf());
    EXPECT_EQ(screen.tipContent->text, u"second");
    EXPECT_EQ(screen.btnOkLabel->text, u"C");
    EXPECT_EQ(screen.btnCancelLabel->text, u"D");
    screen.btnOk->onClick.Invoke();
    EXPECT_FALSE(screen.tipRoot->activeSelf());
    screen.btnCancel->onClick.Invoke();
    screen.tipClose->onClick.Invoke();
    EXPECT_EQ(ran, (std::vector<std::string>{"ok2", "cancel2", "cancel2"}));

    // The check starts one frame after the init extra data; the slider fills in 1 s of test clock.
    ASSERT_TRUE(VornTest::FramesUntil([&] { return VornLauncher::Ins && !VornLauncher::Ins->extraData().is_null(); }));
    const size_t atExtra = cap.Texts().size();
    EXPECT_EQ(LineOf(cap.Texts(), "直接跳过热更", static_cast<int>(atExtra)), -1);
    Platform::Player::Step(0.02);
    EXPECT_NE(LineOf(cap.Texts(), "直接跳过热更,UsedAssetBundle:False"), -1);
    EXPECT_EQ(screen.version->text, u"1.0.7");
    std::vector<std::u16string> texts;
    for (int frame = 0; frame < 60 && screen.sliderTween().IsActive(); ++frame) {
        Platform::Player::Step(0.02);
        texts.push_back(screen.LoadText->text);
    }
    EXPECT_FALSE(screen.sliderTween().IsActive());
    ASSERT_GE(texts.size(), 45u);  // about 50 steps of 0.02 s
    EXPECT_LE(texts.size(), 52u);
    int last = -1;
    const std::string pattern = screen.mLauncherLang.at("checkUpdate_" + lang);
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        bool matched = false;
        for (int v = last; v <= 100 && !matched; ++v)
            if (v >= 0 && Platform::Utf8ToUtf16(GameLoading::FormatLang(pattern, {double(v)})) == texts[i]) matched = true, last = v;
        EXPECT_TRUE(matched) << i;
    }
    EXPECT_GE(last, 95);  // the last step before 100 lands just under it
    EXPECT_EQ(texts.back(), Platform::Utf8ToUtf16(screen.mLauncherLang.at("loadWait_" + lang)));
    EXPECT_EQ(screen.mSlider->value(), 100);
    auto lines = cap.Texts();
    int done = LineOf(lines, "热更代码加载完成,开始初始化资源");
    EXPECT_NE(done, -1);
    EXPECT_NE(LineOf(lines, "没有Game代码模块", done), -1);  // nothing compiled in: the hand-off says so
    EXPECT_EQ(LineOf(lines, "代码包："), -1);                 // no bundle without UsedAssetBundle
    VornSpace::GamePatchCache::hotVer.reset();
}

// --- copies of the code bundle

// An inactive launcher object whose package is the installed content's (its module keys).
struct CopyScene {
    Platform::Ref<Platform::SceneObject> holder;
    fs::path dir = OrvaneTest::ScratchDir("game_loading_copies");
    std::string resRoot = AssetBundleManager::AbManager::RESROOT;
    fs::path settings = Platform::Settings::File();
    CopyScene() {
        RegisterLauncherTypes();
        Platform::Resources::SetRoot(kContent / "Resources");
        Platform::Application::streamingAssetsPath((dir / "StreamingAssets").string());
        fs::create_directories(dir / "StreamingAssets");
        fs::create_directories(dir / "hot");
        holder = Platform::SceneObject::Create("Launcher");
        holder->SetActive(false);
        auto launcher = holder->AddComponent<Launcher>();
        launcher->UsedAssetBundle = true;
        launcher->configPackage = Platform::Resources::Load<LaunchConfigrationPakcage>("Launcher/LaunchConfig");
        Launcher::Inst = launcher;
        AssetBundleManager::AbManager::RESROOT = (dir / "hot").string() + "/";
        // The rollback guard's counters go to this scene's own persistent folder.
        fs::create_directories(dir / "persistent");
        Platform::Application::persistentDataPath((dir / "persistent").string());
        Platform::Settings::SetFile(dir / "persistent" / "settings.json");
        Platform::ProtectedStore::ForgetKey();
        // The inactive launcher never wakes: its core log, which the loading lines go through, is set here.
        OrvaneEngineCore::Log::Init(std::make_shared<OrvaneClient::EngineLoggerUtility>(""));
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::All;
    }
    ~CopyScene() {
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Off;
        OrvaneEngineCore::Log::Init(nullptr);
        AssetBundleManager::AbManager::RESROOT = resRoot;
        Platform::ProtectedStore::ForgetKey();
        Platform::Settings::SetFile(settings);
        Launcher::Inst = {};
        Platform::DestroyNow(holder);
        fs::remove_all(dir);
    }
    static std::vector<uint8_t> Packed() { return Platform::Files::ReadAllBytes((kContent / "StreamingAssets/bytes.ovb").string()); }
    static std::vector<uint8_t> Envelope(const std::string& name) {
        return Platform::Files::ReadAllBytes((kStage / (name + ".bytes")).string());
    }
    void Put(const std::string& where, const std::vector<uint8_t>& bytes) {
        Platform::Files::WriteAllBytes((dir / where / "bytes.ovb").string(), bytes);
    }
    // What LoadHotDll handed over: the module's name, or "none".
    std::string Run() {
        std::string got = "unset";
        GameLoading loading;
        loading.LoadHotDll([&](std::shared_ptr<Platform::Module> m) { got = m ? m->name() : "none"; });
        return got;
    }
};

using OrvaneTest::InChild;

std::string Expect(bool ok, const std::string& what, const std::vector<std::string>& lines) {
    if (ok) return "";
    std::string all = what + "\n";
    for (const auto& l : lines) all += "  " + l + "\n";
    return all;
}

TEST(GameLoadingCopies, TheHotCopyLoadsInBundleOrderWithSupplementsAfterBothModules) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InChild([] {
        CopyScene scene;
        scene.Put("hot", CopyScene::Packed());
        Platform::LogCapture cap;
        std::string got = scene.Run();
        auto lines = cap.Texts();
        if (got != "Game") return Expect(false, "handed " + got, lines);
        int where = LineOf(lines, "代码包：" + (scene.dir / "hot/bytes.ovb").string());
        int battle = LineOf(lines, "Assembly:BattleSystem", where);
        int battleLoad = LineOf(lines, "加载BattleSystem热更", battle);
        int game = LineOf(lines, "Assembly:Game", battleLoad);
        int gameLoad = LineOf(lines, "加载Game热更", game);
        int meta = LineOf(lines, "Assembly:GameMetadata", gameLoad);
        int supplement = LineOf(lines, "补元数据:GameMetadata结果:OK", meta);
        bool ok = where >= 0 && battle > where && battleLoad > battle && game > battleLoad && gameLoad > game && meta > gameLoad &&
                  supplement > meta && Platform::Module::FindLoaded("BattleSystem") && Platform::Module::Supplement("GameMetadata") &&
                  LineOf(lines, "StreamingAssets") == -1;
        return Expect(ok, "lines out of order", lines);
    });
}

// A hot copy whose one module is changed, re-signed by nobody or renamed is refused whole, before
// anything of it is mapped; the packed copy is tried next, checked alike; then the process's own.
TEST(GameLoadingCopies, ARefusedCopyFallsBackToThePackedOneThenToTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* label;
        std::function<std::vector<uint8_t>()> hot;
        bool packedToo;
        const char* reason;
    } cases[] = {
        {"damaged file", [] { return std::vector<uint8_t>{'P', 'K', 3, 4, 0}; }, false, "Bundle: "},
        {"payload byte flipped",
         [] {
             auto game = CopyScene::Envelope("Game");
             game[game.size() - 100] ^= 1;
             return Platform::Bundle::Pack("bytes", {{"code/battlesystem.bytes", "BattleSystem", "", CopyScene::Envelope("BattleSystem")},
                                                     {"code/game.bytes", "Game", "", game}});
         },
         false, "the signature matches no key"},
        {"Game signed as BattleSystem",
         [] {
             return Platform::Bundle::Pack("bytes", {{"code/game.bytes", "Game", "", CopyScene::Envelope("BattleSystem")}});
         },
         false, "signed as \"BattleSystem\""},
        {"no envelope", [] { return Platform::Bundle::Pack("bytes", {{"code/game.bytes", "Game", "", {'h', 'i'}}}); }, true,
         "not a module envelope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        InChild([&] {
            CopyScene scene;
            scene.Put("hot", c.hot());
            if (c.packedToo) scene.Put("StreamingAssets", c.hot());
            else scene.Put("StreamingAssets", CopyScene::Packed());
            Platform::LogCapture cap;
            std::string got = scene.Run();
            auto lines = cap.Texts();
            int reason = LineOf(lines, c.reason);
            int failed = LineOf(lines, "bytes.ovb 加载失败", reason);
            bool mapped = false;
            std::ifstream maps("/proc/self/maps");
            for (std::string l; std::getline(maps, l);) mapped = mapped || (c.packedToo && l.find("memfd:module:") != std::string::npos);
            bool ok = reason >= 0 && failed > reason && !mapped &&
                      (c.packedToo ? got == "none" && LineOf(lines, "Assembly:") == -1
                                   : got == "Game" && LineOf(lines, "代码包：" + (scene.dir / "StreamingAssets/bytes.ovb").string(), failed) > failed);
            return Expect(ok, std::string("handed ") + got, lines);
        });
    }
}

// A hot copy is held to the release the update asked for: signed for another hot version (the
// shipped copy put in the patch folder, or an older one while a newer is asked for), for another
// app version, or with a counter older than one already loaded, it is refused whole and the
// shipped copy follows; the hot version asked for loads and records its counter.
TEST(GameLoadingCopies, AHotCopyOfAnotherReleaseIsRefusedAndTheShippedOneFollows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<uint8_t> hot = Platform::Files::ReadAllBytes(kHotCode.string());
    const struct {
        const char* label;
        std::vector<uint8_t> copy;
        std::string asked, app;
        const char* recorded;  // the Game counter already loaded once, or none
        std::string reason;    // empty: the hot copy loads
    } cases[] = {
        {"the hot version asked for", hot, "h1", "1.0.0", nullptr, ""},
        {"the same counter again", hot, "h1", "1.0.0", "2", ""},
        {"the shipped copy as the hot one", CopyScene::Packed(), "h1", "1.0.0", nullptr,
         "signed for hot version \"\", the update asked for \"h1\""},
        {"an older hot version than asked", hot, "h2", "1.0.0", nullptr, "signed for hot version \"h1\", the update asked for \"h2\""},
        {"another app version", hot, "h1", "2.0.0", nullptr, "signed for app version \"1.0.0\", not \"2.0.0\""},
        {"older than the highest loaded", hot, "h1", "1.0.0", "3", "counter 2 is older than the highest loaded, 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        InChild([&] {
            CopyScene scene;
            scene.Put("hot", c.copy);
            scene.Put("StreamingAssets", CopyScene::Packed());
            VornSpace::GamePatchCache::hotVer = c.asked;
            Platform::Application::version(c.app);
            if (c.recorded) Platform::ProtectedStore::SetString(Platform::ModuleExpectation::CounterKey("Game"), c.recorded);
            Platform::LogCapture cap;
            std::string got = scene.Run();
            auto lines = cap.Texts();
            const int shipped = LineOf(lines, "代码包：" + (scene.dir / "StreamingAssets/bytes.ovb").string());
            const uint64_t highest = Platform::ModuleExpectation::HighestCounter("Game");
            if (c.reason.empty())
                return Expect(got == "Game" && shipped == -1 && highest == 2, "handed " + got + ", counter " + std::to_string(highest), lines);
            const int reason = LineOf(lines, " refused (" + (scene.dir / "hot/bytes.ovb").string() + "): " + c.reason);
            const int failed = LineOf(lines, "bytes.ovb 加载失败", reason);
            const uint64_t before = c.recorded ? std::stoull(c.recorded) : 0;
            return Expect(got == "Game" && reason >= 0 && failed > reason && shipped > failed && highest == before,
                          "handed " + got + ", counter " + std::to_string(highest), lines);
        });
    }
}

TEST(GameLoadingCopies, NoFileAnywhereGoesToTheFallback) {
    CopyScene scene;
    Platform::LogCapture cap;
    EXPECT_EQ(GameLoading::GetAbPatch("bytes.ovb"), (scene.dir / "StreamingAssets/bytes.ovb").string());
    AssetBundleManager::AbManager::RESROOT = "";  // no hot root: the read-only folder
    EXPECT_EQ(GameLoading::GetAbPatch("bytes.ovb"), (scene.dir / "StreamingAssets/bytes.ovb").string());
    EXPECT_EQ(scene.Run(), "none");
    EXPECT_NE(LineOf(cap.Texts(), "bytes.ovb 加载失败"), -1);
}

}  // namespace
