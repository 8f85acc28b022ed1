// The bundle manager: start and catalogues, file lookup across the roots, asset paths to bundle
// names, MD5 names, the recycle bin, and the application object started in bundle mode.
#include <gtest/gtest.h>

#include "OrvaneClient/tests/AppTestSupport.h"
#include "OrvaneClient/tests/BundleTestSupport.h"
#include "OrvaneEngineCore/Compress/MD5Utils.h"
#include "OrvaneEngineCore/Config/ConfigManager.h"

namespace AssetTest {
namespace {

// Packs a sample set of bundles to disk, starts the manager on it and compares lookups, parsed
// catalogues, log texts and record states with fixed expectations. Packing runs once per suite
// into a static path, and the manager is started on that path again before each test, so packing
// has to come first. Tests write the manager's roots, hooks and clock fields directly to reach the
// state they need. The closing part starts an application object on packed bundles and follows a
// binary table from its bundle to the UI fake.
struct AbManagerPlain : BundleFixture {
    static inline fs::path packed;
    static void SetUpTestSuite() { packed = PackSampleSet("ab_manager", false); }
    void SetUp() override {
        Fixture::SetUp();
        Start(packed, false);
    }
};

TEST_F(AbManagerPlain, StartsFromTheManifestAndTheFileList) {
    EXPECT_TRUE(manager->manifest);
    EXPECT_TRUE(manager->m_localAssetsHash);
    EXPECT_EQ(manager->m_localAssetsHash->count("ui/common.ovb"), 1u);
    EXPECT_EQ(manager->m_localAssetsHash->count("gone.ovb"), 0u);
    for (const char* line : {"OnManifestLoaded 1: 0", "OnManifestLoaded 2: True", "to call OnLocalAssetsInfoLoad: False"})
        EXPECT_EQ(Texts(line), 1) << line;
    EXPECT_EQ(Texts("m_localAssetsHashCount:"), 1);
    // A second start only reports.
    AbManager::InitSingleton(Platform::SceneObject::Create("Other"), 0, nullptr);
    // The text says the manager was already started on "Assets", the first host, although "Other"
    // is passed here: a later start does not move it.
    EXPECT_EQ(Texts("请检查是否合理，AssetManager已经在：Assets初始化过了。"), 1);
}

TEST_F(AbManagerPlain, FindsFilesUnderTheHotUpdateRootThenTheSecondRootThenThePackagedFolder) {
    const fs::path dir = OrvaneTest::ScratchDir("ab_roots");
    for (const char* root : {"hot", "zip"}) {
        fs::create_directories(dir / root / "ui");
        Platform::Files::WriteAllText(dir / root / "ui/common.ovb", root);
    }
    const std::string hot = (dir / "hot").string() + "/", zip = (dir / "zip").string() + "/";
    const std::string packagedFile = packed.string() + "/ui/common.ovb";
    AbManager::RESROOT = hot;
    AbManager::RESROOTZIP = zip;
    EXPECT_EQ(manager->GetFilePath("UI/Common.ovb", true), hot + "ui/common.ovb");
    fs::remove(dir / "hot/ui/common.ovb");
    EXPECT_EQ(manager->GetFilePath("ui/common.ovb", true), zip + "ui/common.ovb");
    AbManager::RESROOT.clear();  // an empty root is no root
    fs::remove(dir / "zip/ui/common.ovb");
    EXPECT_EQ(manager->GetFilePath("ui/common.ovb", true), packagedFile);

    // Not listed, no asset pack: "" after the error naming the packaged path.
    EXPECT_EQ(manager->GetFilePath("gone.ovb", true), "");
    EXPECT_EQ(Texts("本地没有不存在这个资源，资源服务器下载回调null" + packed.string() + "/gone.ovb"), 1);
    // The asset pack hook gets the bare file name and answers with a path, or with "" for a name
    // it does not have. A miss is then reported by the pack's own message.
    AbManager::GetPatchWithAABFunc = [&](const std::string& name) { return name == "gone.ovb" ? "/pack/gone.ovb" : ""; };
    EXPECT_EQ(manager->GetFilePath("gone.ovb", true), "/pack/gone.ovb");
    EXPECT_EQ(manager->GetFilePath("lost.ovb", true), "");
    EXPECT_EQ(Texts("aabpack也没有这个资源lost.ovb"), 1);
    AbManager::GetPatchWithAABFunc = nullptr;

    // A name that climbs out of its root is a missing file, under every root.
    AbManager::RESROOT = hot;
    // This file really exists one level above the roots. From hot/, "../escape.ovb" and
    // "ui/../../escape.ovb" both lead to it, so an empty answer shows that the name was refused,
    // not that the disk had nothing.
    Platform::Files::WriteAllText(dir / "escape.ovb", "x");
    for (const char* name : {"../escape.ovb", "/etc/passwd", "ui/../../escape.ovb"}) {
        EXPECT_EQ(manager->GetFilePath(name, false), "") << name;
        EXPECT_FALSE(manager->GetAbInfo(name, true)) << name;
    }
    EXPECT_FALSE(manager->HasFile("../escape.ovb"));
}

TEST_F(AbManagerPlain, ResolvesAssetPathsThroughTheNameTree) {
    struct Case {
        std::string path, bundle, file;
    };
    // The longest run of leading path parts known to the tree becomes the bundle, and the last
    // part becomes the file. For "ui/other/t1" the tree knows "ui" but not "other", so the bundle
    // is "ui", the file "t1", and "other" appears in neither.
    for (const Case& c : std::vector<Case>{{"ui/common/t1", "ui/common", "t1"},
                                           {"ui/common.ovb", "ui/common.ovb", "common.ovb"},
                                           {"ui/common", "ui/common", "common"},  // a bundle named like the full path
                                           {"ui/other/t1", "ui", "t1"},           // an inner node only
                                           {"dep/a/a1.txt", "dep/a", "a1.txt"},
                                           {"zzz/t", "", "t"},
                                           {"", "", ""}}) {
        // Both outputs start with junk, so the rows expecting "" prove that they are overwritten
        // even when nothing matches.
        std::string bundle = "stale", file = "stale";
        manager->GetBundleName(c.path, bundle, file, true);
        EXPECT_EQ(bundle, c.bundle) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
    Platform::LogCapture platformLog;
    std::string bundle, file;
    manager->GetAbPathAndAssetNameByPath("ZZZ/T", bundle, file);
    EXPECT_TRUE(platformLog.Contains("找不到ab文件信息:zzz/t"));
    EXPECT_TRUE(manager->HasFile("UI/Common/T1"));
    EXPECT_FALSE(manager->HasFile("zzz/t"));
}

TEST_F(AbManagerPlain, ParsesTheCataloguesByTheirRules) {
    // Lines are split at \n alone and nothing is trimmed: the second entry keeps its \r, the empty
    // line becomes an entry "" and " c" keeps its space.
    EXPECT_EQ(AbManager::ParseLocalAssetsInfo("a.ovb\nb.ovb\r\n\n c"), (std::set<std::string>{"a.ovb", "b.ovb\r", "", " c"}));
    // Sections start at "[" and read as bundle;key|key. Text before the first "[" is dropped, so
    // k0 is no key. k2 is listed under a and then b, and the first stays. "c" has no keys, "d;" an
    // empty one and "e;k4;x" a part too many, so none of them adds an entry.
    auto map = AbManager::ParseAsset2ABName("ignored;k0[a;k1|k2[b;k2|k3[c[d;[e;k4;x[ f ; k5 |");
    EXPECT_EQ(map, (std::unordered_map<std::string, std::string>{{"k1", "a"}, {"k2", "a"}, {"k3", "b"}, {" k5 ", " f "}}));
    EXPECT_EQ(Texts("ParseAsset2ABName: "), 1);
}

TEST_F(AbManagerPlain, TheBinReleasesAtTheFirstScanAfterTheGraceTimeUnlessTakenUpAgain) {
    manager->LoadObject("dep/a/a1", nullptr, true);
    manager->AddRefCount("dep/a", "a1");
    manager->mAbRecycleBin.erase("dep/a");  // a scan took it out meanwhile
    manager->mCheckElapsed = manager->mLastCheckTime = 10.0f;
    manager->ReduceRefCount("dep/a", "a1");
    ASSERT_EQ(manager->mAbRecycleBin.count("dep/a"), 1u);
    // The bin keeps the time at which release is due, not the time of entry: 10 plus a grace time
    // of 2.333 gives 12.333.
    EXPECT_FLOAT_EQ(manager->mAbRecycleBin.at("dep/a"), 12.333f);
    // Scans at 11, 12 and 13 (frames of 0.25 s): the one at 13 releases.
    for (int frame = 1; frame <= 12; ++frame) {
        Platform::Player::Step(0.25);
        // Frame 8 brings the clock to 12.0, short of 12.333, so that scan leaves the bundle alone.
        // Frame 12 brings it to 13.0, and that scan unloads it. Frames between scans release
        // nothing, even past the due time.
        EXPECT_EQ(Record("dep/a").AbState, frame < 12 ? LoadState::Loaded : LoadState::Unloaded) << manager->mCheckElapsed;
    }
    EXPECT_TRUE(manager->mAbRecycleBin.empty()) << manager->mAbRecycleBin.begin()->first;

    // Taken up again while in the bin: it stays loaded and leaves the bin at the scan.
    manager->LoadObject("dep/b/b1", nullptr, true);
    ASSERT_EQ(manager->mAbRecycleBin.count("dep/b"), 1u);
    manager->AddRefCount("dep/b", "b1");
    // Sixteen frames are 4 seconds, more than the 2.333 of grace plus at most one second until the
    // next scan.
    for (int frame = 0; frame < 16; ++frame) Platform::Player::Step(0.25);
    EXPECT_TRUE(manager->mAbRecycleBin.empty());
    EXPECT_EQ(Record("dep/b").AbState, LoadState::Loaded);

    // Emptied at once on request.
    manager->LoadObject("ui/common/t1", nullptr, true);
    ASSERT_FALSE(manager->mAbRecycleBin.empty());
    manager->ReleaseUnusedResources();
    // Its dependency dep/a lost its last reference with it and waits in the bin in turn.
    EXPECT_EQ(manager->mAbRecycleBin.size(), 1u);
    EXPECT_EQ(manager->mAbRecycleBin.count("dep/a"), 1u);
    EXPECT_EQ(Record("ui/common").AbState, LoadState::Unloaded);
    EXPECT_EQ(Record("dep/b").AbState, LoadState::Loaded);  // still referenced
}

TEST_F(AbManagerPlain, TheFacadeServesBundleModeFromTheManager) {
    // The fixture has already started a manager. Dropping it lets the facade start its own;
    // otherwise that start would only report, as in the first test.
    AbManager::m_ins = {};
    AssetManager::SetBundleType(true, false);
    bool started = false;
    AssetManager::InitSingleton(Platform::SceneObject::Create("Facade"), 0, OrvaneEngineCore::Action([&] { started = true; }));
    for (int i = 0; i < 200 && !started; ++i) Frames(1);
    ASSERT_TRUE(started);
    EXPECT_EQ(Texts("AB Mode"), 1);
    std::string text;
    AssetManager::Instance()->LoadAsset("ui/common", "t2", LoadCb("t2", [&](const std::shared_ptr<Platform::Object>& obj, const std::string& b) {
                                            text = TextOf(obj) + "@" + b;
                                        }));
    EXPECT_EQ(text, "t2@ui/common");
}

using AbManagerStart = Fixture;

TEST_F(AbManagerStart, AMissingManifestRaisesAndReportsNothingReady) {
    // The folder is left empty, so there is no manifest to read. The exception has to come out of
    // InitSingleton itself, and the ready callback must not have run by then.
    Platform::Application::streamingAssetsPath(OrvaneTest::ScratchDir("ab_no_manifest").string());
    ResourceManager::IS_BUNDLE = true;
    bool ready = false;
    EXPECT_THROW(AbManager::InitSingleton(Platform::SceneObject::Create("Assets"), 0, OrvaneEngineCore::Action([&] { ready = true; })),
                 OrvaneEngineCore::InvalidOperationException);
    EXPECT_FALSE(ready);
}

// MD5 mode: files under their MD5 names, asset paths through "asset2abname.txt", callbacks given
// the MD5 name, which the reference calls and the bin take back.
struct AbManagerMd5 : BundleFixture {
    static inline fs::path packed;
    static void SetUpTestSuite() { packed = PackSampleSet("ab_manager_md5", true); }
    void SetUp() override {
        Fixture::SetUp();
        Start(packed, true);
    }
};

TEST_F(AbManagerMd5, NamesGivenToCallbacksReachTheRecord) {
    const std::string md5Common = ResourceManager::Instance()->GetABFileMD5Path("ui/common");
    EXPECT_EQ(Texts("LoadAsset2ABName ok:"), 1);
    // The catalogue's keys are digests of lower-case asset paths, while its values stay plain
    // bundle names.
    EXPECT_EQ(manager->asset2ABName.at(OrvaneEngineCore::MD5Utils::GetMD5("ui/common/t1")), "ui/common");
    EXPECT_EQ(manager->GetFilePath(AbManager::MANIFEST_NAME, false),
              packed.string() + "/" + ResourceManager::Instance()->GetABFileMD5Path("streamingassets"));

    std::string name;
    std::shared_ptr<Platform::Object> t1;
    manager->LoadObject("ui/common/t1", LoadCb("t1", [&](const std::shared_ptr<Platform::Object>& obj, const std::string& b) {
                            t1 = obj;
                            name = b;
                        }),
                        true);
    ASSERT_TRUE(t1);
    EXPECT_EQ(name, md5Common);
    // The MD5 name from the callback is passed on unchanged, yet it must reach the record of the
    // plain name ui/common.
    manager->AddRefCount(name, "t1");
    EXPECT_EQ(Record("ui/common").mRefCount, 1);
    manager->ReduceRefCount(name, "t1");
    EXPECT_EQ(manager->mAbRecycleBin.count(md5Common), 1u);
    manager->ReleaseUnusedResources();
    EXPECT_EQ(Record("ui/common").AbState, LoadState::Unloaded);
    // t1 still points to the object's memory, so the plain pointer would test true. Ref also asks
    // whether the object has been destroyed, which the unload did.
    EXPECT_FALSE(Platform::Ref<Platform::Object>(t1));  // unloaded with its bundle

    // Sprites: the path's own digest, else its folder's.
    std::string sprite;
    manager->asset2ABName[OrvaneEngineCore::MD5Utils::GetMD5("ui/common")] = "ui/common";
    manager->LoadSprite("UI/Common/Btn_Blue", LoadSpCb("sp", [&](const std::shared_ptr<Platform::Sprite>& s, const std::string& b) {
                            sprite = (s ? s->name : "null") + "@" + b;
                        }),
                        true);
    EXPECT_EQ(sprite, "Btn_Blue@" + md5Common);
}

}  // namespace
}  // namespace AssetTest

namespace AppTest {
namespace {

// A delivered application whose asset root is bundle mode over packed bundles. The start chain
// loads through the facade right after InitResRoot, so the catalogues come through the text hook,
// read at once from the packaged folder.
class BundleApp : public OVApplication {
protected:
    void InitResRoot() override {
        // The hook gets a name relative to the packaged folder and calls done before it returns. A
        // file without text gives false and an empty string.
        AssetBundleManager::AbManager::LoadTextImpl = [](const std::string& name, AssetBundleManager::AbManager::TextDone done) {
            auto text = Platform::Files::TryReadAllText(std::filesystem::path(Platform::Application::streamingAssetsPath()) / name);
            done(text.has_value(), text.value_or(""));
        };
        AssetBundleManager::AssetManager::SetBundleType(true, false);
        AssetBundleManager::AssetManager::InitSingleton(gameObject(), 0, nullptr);
    }
};
ORVANE_REFLECT(BundleApp) { b.template Base<OVApplication>(); }

using AppBundleMode = Fixture;

TEST_F(AppBundleMode, ReachesIsInitedReadingTheBinaryDisplayTableFromABundle) {
    const auto dir = OrvaneTest::ScratchDir("app_bundle_mode");
    {
        auto configs = OrvaneEngineCore::ConfigManager::Instance();
        // Three header rows give the types, the labels and the field names, and the fourth row is
        // the data: tabs between columns, "+" between the two numbers of the int[]. "fromBundle"
        // is a marker to look for at the end.
        configs->Import<DisplayConfig>(
            "long\tint[]\tstring\r\n编号\t尺寸\t模式\r\nid\tDesginStageSize\tScaleMode\r\n789123\t960+640\tfromBundle\r\n");
        auto bytes = configs->getDataForExportByte(&Platform::Reflect::TypeOf<DisplayConfig>());
        std::filesystem::create_directories(dir / "src");
        OrvaneTest::WriteFile(dir / "src/DisplayConfig.bytes", bytes);
        // Dropping the manager that holds the imported table forces the application to read the
        // table again from the bundle.
        OrvaneEngineCore::ConfigManager::Reset();
    }
    const auto packed = AssetTest::PackBundles(dir, R"({"root": "src", "bundles": [{"name": "configbyte/common", "assets": [
        {"source": "DisplayConfig.bytes", "path": "configbyte/common/displayconfig.bytes"}]}]})",
                                               false);
    Platform::Application::streamingAssetsPath(packed.string());
    auto fake = std::make_shared<UiFake>();
    InstallUiFake(fake);
    auto host = SceneObject::Create("Main");
    // The host stays inactive while the component is added, so the start chain does not run until
    // the binary setting is in place.
    host->SetActive(false);
    auto app = host->AddComponent<BundleApp>();
    app->SetUseBinaryConfig(true);
    host->SetActive(true);
    for (int i = 0; i < 200 && !OVApplication::IsInited; ++i) Frames(1);
    EXPECT_TRUE(OVApplication::IsInited);
    ASSERT_TRUE(fake->row);
    EXPECT_EQ(fake->row->ScaleMode, "fromBundle");

}

}  // namespace
}  // namespace AppTest
