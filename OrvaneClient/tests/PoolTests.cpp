// The object pools over templates of a real resource folder, under the application object's
// ResourcesManagerobs; the FIFO list; the path helpers and the asset record.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/Pools/PoolList.h"
#include "OrvaneClient/Pools/ResourceCommon.h"
#include "OrvaneClient/Pools/ResourcesManagerobs.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "Platform/Scene/Scene.h"
#include "tests/support/AssetFiles.h"
#include "tests/support/CoreLogCapture.h"
#include "tests/support/Programs.h"

namespace AppTest {

// Counts the removal hooks it hears.
class PoolProbe : public ComponentSwitch {
public:
    int removed = 0;
    void OnRemoved() override { ++removed; }
};
// Derives from the other probe and sits beside it on the same object, so a hook delivered once per
// matching base type would raise its counter to 2.
class PoolProbeTwo : public PoolProbe {};
ORVANE_REFLECT(PoolProbe) { b.template Base<ComponentSwitch>(); }
ORVANE_REFLECT(PoolProbeTwo) { b.template Base<PoolProbe>(); }

namespace {

namespace fs = std::filesystem;
using Platform::Vec3;

// The application object on a kept object, its start chain run up to the pool holder, over a
// resource folder of two templates.
struct Pools : Fixture {
    fs::path root;
    Ref<OVApplication> app;
    std::shared_ptr<OrvaneTest::CoreLogCapture> core;

    // The order matters: the templates are on disk before the resource root points at them, the
    // object is marked as kept before the application component joins it, and one frame then runs
    // the start chain. Manager() depends on that frame, because it looks up the pool holder the
    // chain sets up.
    void SetUp() override {
        Fixture::SetUp();
        root = OrvaneTest::ScratchDir("pools");
        WriteText(root / "Pool/Box.prefab", R"({"name": "Box", "components": ["RectTransform"]})");
        WriteText(root / "Pool/Cup.prefab", R"({"name": "Cup"})");
        Platform::Resources::SetRoot(root);
        ServeAssetsFromResources();
        auto main = SceneObject::Create("Main");
        Platform::DontDestroyOnLoad(main);
        app = main->AddComponent<OVApplication>();
        Frames(1);
        core = OrvaneTest::CoreLogCapture::Install();
    }
    std::shared_ptr<PoolManager> Manager() const { return app->GetManager<ResourcesManagerobs>()->PoolMg; }
    // A load through the pool, answered within a few frames.
    Ref<SceneObject> Load(const std::string& path, const std::string& pool = PoolManager::DEFAULTPOOL) {
        Ref<SceneObject> got;
        // Kept apart from the object itself, because a missing template is answered with an empty
        // reference, which could not otherwise be told from no answer.
        bool answered = false;
        Manager()->LoadObjectFromPool(path, [&](const Ref<SceneObject>& obj) {
            got = obj;
            answered = true;
        }, pool);
        for (int i = 0; i < 5 && !answered; ++i) Frames(1);
        EXPECT_TRUE(answered) << path;
        return got;
    }
    size_t CoreLines(const std::string& part) const {
        size_t n = 0;
        for (const auto& t : core->Texts()) n += t.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(Pools, ParkedObjectsAreHandedOutAgainBeforeNewOnes) {
    auto mgr = Manager();
    auto fresh = Load("Pool/Box");
    ASSERT_TRUE(fresh);
    auto pool = mgr->pools.at("defaultPool");
    auto holder = pool->Holder();
    EXPECT_EQ(holder->parent(), app->GetManager<ResourcesManagerobs>()->gameObject());
    EXPECT_EQ(holder->transform()->localPosition, Vec3(0, 99999, 0));
    EXPECT_FALSE(holder->GetComponent<Pool::PoolChecker>());  // no limits
    EXPECT_EQ(fresh->parent(), holder);
    EXPECT_TRUE(fresh->activeInHierarchy());

    auto one = fresh->AddComponent<PoolProbe>();
    auto two = fresh->AddComponent<PoolProbeTwo>();
    fresh->transform()->localPosition = Vec3(5, 0, 0);
    mgr->PutInPool(fresh, "defaultPool", true);
    EXPECT_EQ(one->removed, 1);  // each hears the call with its own type's name only
    EXPECT_EQ(two->removed, 1);
    EXPECT_FALSE(fresh->activeSelf());
    EXPECT_EQ(fresh->transform()->localPosition, Vec3());

    // Handing out undoes the parenting but not the switch-off: the object comes back inactive and
    // without a parent, whereas a new one arrives active and under the holder.
    auto again = Load("Pool/Box");
    EXPECT_EQ(again, fresh);
    EXPECT_FALSE(again->activeSelf());  // the caller activates it
    EXPECT_FALSE(again->parent());
    EXPECT_TRUE(pool->ParkedNodes().empty());
    EXPECT_NE(Load("Pool/Box"), fresh);  // none parked: a new one
}

TEST_F(Pools, CacheObjParksTheNewObjectBeforeTheHandleRuns) {
    auto mgr = Manager();
    bool parkedFirst = false;
    Ref<SceneObject> cached;
    // Both conditions are read inside the handle, since checks made after the frames could not
    // tell parking before the handle from parking after it.
    mgr->CacheObjToPool("Pool/Cup", [&](const Ref<SceneObject>& obj) {
        cached = obj;
        parkedFirst = !obj->activeSelf() && obj->parent() == mgr->pools.at("defaultPool")->Holder();
    }, true);
    Frames(3);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(parkedFirst);
    EXPECT_EQ(Load("Pool/Cup"), cached);
}

TEST_F(Pools, ALimitEvictsOneObjectPerCheck) {
    auto mgr = Manager();
    auto pool = mgr->CreatePool("fx", 2, 0);
    // A name in use gives back the existing pool, and the new limits are ignored: with 9 in force
    // the five objects below would not shrink to 2.
    EXPECT_EQ(mgr->CreatePool("fx", 9, 9), pool);
    ASSERT_TRUE(pool->Holder()->GetComponent<Pool::PoolChecker>());
    std::vector<Ref<SceneObject>> objs;
    // The five are loaded before the first is parked. Parking between the loads would hand the
    // same object out again and leave one object instead of five.
    for (int i = 0; i < 5; ++i) objs.push_back(Load("Pool/Box", "fx"));
    for (const auto& o : objs) mgr->PutInPool(o, "fx", false);
    ASSERT_EQ(pool->ParkedNodes().at(0).second->Count(), 5);
    ASSERT_EQ(pool->ResPath().size(), 5u);

    // A check comes after more than 0.2 s of game time: every seventh frame of 0.03 s. Where the
    // first falls depends on the time the checker had counted before.
    std::vector<int> evictedAt;
    int count = 5;
    // Three evictions end by frame 20 at the latest: frame 6 for the first, then 13 and 20. The
    // remaining frames hold further checks, which must leave the count at 2.
    for (int frame = 0; frame < 40; ++frame) {
        Platform::Player::Step(0.03);
        int now = pool->ParkedNodes().at(0).second->Count();
        if (now != count) evictedAt.push_back(frame);
        EXPECT_GE(now, count - 1) << "one per check, frame " << frame;
        count = now;
    }
    EXPECT_EQ(count, 2);
    ASSERT_EQ(evictedAt.size(), 3u);
    // The checker may have counted up to 0.2 s already, so the first eviction can fall anywhere
    // from frame 0 to frame 6.
    EXPECT_LT(evictedAt[0], 7);
    EXPECT_EQ(evictedAt[1] - evictedAt[0], 7);
    EXPECT_EQ(evictedAt[2] - evictedAt[1], 7);
    // A Ref tests false once its object is destroyed, even though the vector still holds it, so
    // the kept references show which objects were evicted.
    EXPECT_FALSE(objs[0]);  // the oldest went first
    EXPECT_FALSE(objs[2]);
    EXPECT_TRUE(objs[3]);
    EXPECT_EQ(pool->ResPath().size(), 2u);  // no record of the evicted
}

TEST_F(Pools, ParkingTimeCountsGameTime) {
    auto mgr = Manager();
    auto pool = mgr->CreatePool("timed", 0, 0.5f);
    auto box = Load("Pool/Box", "timed");
    mgr->PutInPool(box, "timed", false);
    // The box must survive twenty frames in which game time stands still, which it would not if
    // its age were counted in frames.
    Platform::Time::timeScale(0);  // paused: nothing ages
    for (int i = 0; i < 20; ++i) Frames(1);
    EXPECT_TRUE(box);
    Platform::Time::timeScale(1);
    for (int i = 0; i < 8; ++i) Frames(1);
    EXPECT_FALSE(box);
    EXPECT_TRUE(pool->ResPath().empty());
}

TEST_F(Pools, UnknownPoolsObjectsAndTemplatesChangeNothing) {
    auto mgr = Manager();
    int calls = 0;
    // Called directly, because Load expects an answer and an unknown pool gives none.
    mgr->LoadObjectFromPool("Pool/Box", [&](const Ref<SceneObject>&) { ++calls; }, "nope");
    Frames(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(CoreLines("没有对应的缓冲池"), 1u);
    EXPECT_EQ(mgr->pools.count("nope"), 0u);

    // A missing template: the handle gets none, nothing is recorded.
    EXPECT_FALSE(Load("Pool/Missing"));
    auto pool = mgr->pools.at("defaultPool");
    EXPECT_TRUE(pool->ResPath().empty());

    // An object the pool never loaded is left as it was.
    auto parent = SceneObject::Create("Stage");
    auto stranger = SceneObject::Create("Stranger", parent);
    mgr->PutInPool(stranger, "defaultPool", true);
    EXPECT_EQ(stranger->parent(), parent);
    EXPECT_TRUE(stranger->activeSelf());
    EXPECT_EQ(CoreLines("Stranger was not loaded by this pool"), 1u);
    mgr->RemoveFromPool(stranger);
    EXPECT_FALSE(stranger->parent());  // only detached
    EXPECT_TRUE(stranger);

    // Removing a parked object destroys it and its record; a handed-out one is only detached.
    auto a = Load("Pool/Box"), b = Load("Pool/Box");
    mgr->PutInPool(a, "defaultPool", false);
    mgr->RemoveFromPool(a);
    mgr->RemoveFromPool(b);
    Frames(1);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(b->parent());
    // The record of b goes as well, although b lives on; put in the pool again, it would be
    // refused like the stranger above.
    EXPECT_TRUE(pool->ResPath().empty());

    // A parked object destroyed elsewhere is never handed out.
    auto c = Load("Pool/Box"), d = Load("Pool/Box");
    // c goes in first and is therefore first in line. Destroyed without the pool being told, it
    // has to be skipped, and the load passes on to d.
    mgr->PutInPool(c, "defaultPool", false);
    mgr->PutInPool(d, "defaultPool", false);
    Platform::DestroyNow(c);
    EXPECT_EQ(Load("Pool/Box"), d);

    // Clean destroys everything under the holder at once and keeps no dead record.
    auto e = Load("Pool/Box");
    mgr->PutInPool(e, "defaultPool", false);
    mgr->PutInPool(d, "defaultPool", false);
    mgr->CleanPool("defaultPool");
    EXPECT_FALSE(e);
    EXPECT_FALSE(d);
    EXPECT_EQ(pool->Holder()->childCount(), 0);
    EXPECT_TRUE(pool->ParkedNodes().empty());
    EXPECT_TRUE(pool->ResPath().empty());

    mgr->DestroyPool("defaultPool");
    Frames(1);
    // The local pointer keeps the Pool itself alive after the manager has dropped it, so its
    // holder can still be asked for; the Ref is false by then.
    EXPECT_FALSE(pool->Holder());
    EXPECT_EQ(mgr->pools.count("defaultPool"), 0u);
}

TEST_F(Pools, TheHolderAndItsPoolsOutliveASceneChange) {
    auto obs = app->GetManager<ResourcesManagerobs>();
    ASSERT_TRUE(obs);
    // This parenting carries the holder through the scene change: the application object was
    // marked as kept in SetUp, and its children stay with it.
    EXPECT_EQ(obs->gameObject()->parent(), app->gameObject());
    EXPECT_EQ(ResourcesManagerobs::TransformRoot.get(), obs->transform());
    auto box = Load("Pool/Box");
    Manager()->PutInPool(box, "defaultPool", false);
    Platform::SceneManager::LoadScene("Next");
    Frames(2);
    EXPECT_TRUE(obs);
    EXPECT_TRUE(box);
    obs->CleanPoolManager();
    EXPECT_FALSE(box);
}

TEST_F(Pools, TheImageLoadersRunOnTheServices) {
    WriteText(root / "Atlas/Icons.png.sprites.json", R"({"sprites": [{"name": "Btn_Red", "rect": [0, 0, 8, 8]}]})");
    OrvaneTest::WriteFile(root / "Atlas/Icons.png", OrvaneTest::MakePng(16, 8));
    fs::create_directories(root / "Tex");
    OrvaneTest::WriteFile(root / "Tex/Bg.png", OrvaneTest::MakePng(4, 4));
    app->KivImageBind();
    auto image = SceneObject::Create("Icon")->AddComponent<KivImage>();
    image->Alpha(0);
    image->m_currenPath = "Atlas";
    image->m_currentSpriteName = "Btn_Red";
    int imageCalls = 0;
    OVApplication::LoadKivImageBind("Atlas", "Btn_Red", image, [&](const Ref<KivImage>&) { ++imageCalls; });
    Frames(2);
    EXPECT_EQ(imageCalls, 1);
    EXPECT_EQ(image->Alpha(), 1);
    EXPECT_EQ(image->sprite->name, "Btn_Red");

    for (bool changed : {false, true}) {
        auto raw = SceneObject::Create("Raw")->AddComponent<KivRawImage>();
        // The dollar sign takes the place of the folder separator: Tex$Bg names the file
        // Tex/Bg.png.
        raw->CurrentPath = "Tex$Bg";
        int calls = 0;
        if (changed) raw->CurrentPath = "Tex$Other";  // a newer request
        OVApplication::LoadKivRawImageBind("Tex$Bg", raw, [&](const Ref<KivRawImage>&) { ++calls; });
        Frames(2);
        // An answer for a path the raw image no longer wants is dropped without calling the
        // handle: one call with the path unchanged, none after the change to Tex$Other.
        EXPECT_EQ(calls, changed ? 0 : 1) << changed;
    }
}

TEST(PoolListTest, RemovesFromTheHeadWithoutShifting) {
    PoolList<int> list;
    list._list.reserve(4);
    for (int i : {1, 2, 3, 4}) list.Add(i);
    // The head moves to slot 1 and the value 1 stays in slot 0 as a dead entry. Count is the
    // stored size less the head, 4 - 1 = 3, and index 0 now reads slot 1, which holds 2.
    list.RemoveAt(0);
    EXPECT_EQ(list._list.size(), 4u);  // the head only advanced
    EXPECT_EQ(list._firstPos, 1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], 2);
    // Index 1 is slot 2 with the head at 1. Erasing it leaves {1, 2, 4}, so index 1 reads slot 2
    // again and finds 4.
    list.RemoveAt(1);  // 3 goes, 4 shifts down
    EXPECT_EQ(list._list.size(), 3u);
    EXPECT_EQ(list[1], 4);
    EXPECT_EQ(list.IndexOf(4), 1);
    EXPECT_EQ(list.IndexOf(1), -1);  // dead slots are not searched
    list.RemoveAt(7);                 // outside: nothing
    list.RemoveAt(-1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list[2], OrvaneEngineCore::IndexOutOfRangeException);
    EXPECT_THROW(list[-1], OrvaneEngineCore::IndexOutOfRangeException);

    // At capacity with a dead head, Add reclaims the head instead of growing.
    list.Add(5);
    ASSERT_EQ(list._list.size(), list._list.capacity());
    // Dropping the dead 1 makes room for the 6: {2, 4, 5} becomes {2, 4, 5, 6}, the head returns
    // to 0 and the capacity stays 4.
    list.Add(6);
    EXPECT_EQ(list._firstPos, 0);
    EXPECT_EQ(list._list, (std::vector<int>{2, 4, 5, 6}));
    EXPECT_EQ(list._list.capacity(), 4u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Advancing the head of an empty list would leave it at 1 over a size of 0, and Count would
    // give -1.
    list.RemoveFirst();  // empty: nothing
    EXPECT_EQ(list._firstPos, 0);
}

struct PathHelpers : Fixture {
    std::shared_ptr<OrvaneTest::CoreLogCapture> core;
    // The bundle folder is cached in a static that outlives a test. Without the clear, a value
    // worked out under another data path could come back in place of "/data/StreamingAssets/".
    void SetUp() override {
        Fixture::SetUp();
        core = OrvaneTest::CoreLogCapture::Install();
        ResourceCommon::assetbundleFilePathCache.clear();
    }
};

TEST_F(PathHelpers, ResourceCommonAsATable) {
    using Platform::Application;
    using Platform::RuntimePlatform;
    Application::dataPath("/data");
    Application::streamingAssetsPath("/stream");
    Application::persistentDataPath("/keep");
    ResourcesManagerobs::RESROOT = "http://cdn/";
    struct Row {
        const char* what;
        std::function<std::string()> call;
        std::string result;
        // A non-empty part asks for exactly one new log line that contains it; an empty one allows
        // no new line.
        const char* logged;  // "" none
    };
    // Sets the platform when the row runs. Setting it while the table is built would leave the
    // last row's platform in force for the whole table.
    auto on = [](RuntimePlatform p, std::function<std::string()> f) {
        return [p, f] {
            Application::platform(p);
            return f();
        };
    };
    auto url = [] { return ResourceCommon::GetURLPath("ui.bytes", "file://", "?v=1"); };
    auto stream = [] { return ResourceCommon::GetStreamingAssetsPath("ui/common"); };
    // The helpers cut at different dots: GetFileName at the last one, so Icon.big.png becomes
    // Icon.big, and GetResourceName without a folder at the first, so Icon.a.png becomes Icon.
    const std::vector<Row> rows = {
        {"file name", [] { return ResourceCommon::GetFileName("a\\b/Icon.png", false); }, "Icon.png", ""},
        {"file name without suffix", [] { return ResourceCommon::GetFileName("a/b/Icon.big.png", true); }, "Icon.big", ""},
        {"no folder", [] { return ResourceCommon::GetFileName("Icon.png", false); }, "", "输入路径中没有/"},
        {"no suffix", [] { return ResourceCommon::GetFileName("a/Icon", true); }, "", "输入路径中没有."},
        {"a dotted folder is no suffix", [] { return ResourceCommon::GetFileName("a.b/Icon", true); }, "", "输入路径中没有."},
        {"suffix", [] { return ResourceCommon::GetFileSuffix("a.b/c.prefab"); }, "prefab", ""},
        {"no suffix", [] { return ResourceCommon::GetFileSuffix("abc"); }, "", ""},
        {"resource name", [] { return ResourceCommon::GetResourceName("UI/Icon.png"); }, "Icon.png", ""},
        {"resource name without folder", [] { return ResourceCommon::GetResourceName("Icon.a.png"); }, "Icon", ""},
        {"folder", [] { return ResourceCommon::GetFolder("a\\b\\c.png"); }, "a/b/", ""},
        {"no folder", [] { return ResourceCommon::GetFolder("c.png"); }, "", "输入路径中没有文件夹"},
        {"streaming, Android", on(RuntimePlatform::Android, stream), "/data!assets/ui/common.bytes", ""},
        {"streaming, elsewhere", on(RuntimePlatform::LinuxPlayer, stream), "/stream/ui/common.bytes", ""},
        {"streaming, no name", on(RuntimePlatform::LinuxPlayer, [] { return ResourceCommon::GetStreamingAssetsPath(""); }),
         "/stream/", ""},
        {"URL, Android", on(RuntimePlatform::Android, url), "file://http://cdn/ui.bytes?v=1", ""},
        {"URL, iOS", on(RuntimePlatform::IPhonePlayer, url), "file://http://cdn/ui.bytes?v=1", ""},
        {"URL, Windows editor", on(RuntimePlatform::WindowsEditor, url), "file:///data/StreamingAssets/ui.bytes?v=1", ""},
        {"URL, Windows player", on(RuntimePlatform::WindowsPlayer, url), "file:///data/StreamingAssets/ui.bytes?v=1", ""},
        {"URL, macOS editor", on(RuntimePlatform::OSXEditor, url), "file:///keep/ui.bytes?v=1", ""},
        {"URL, elsewhere", on(RuntimePlatform::LinuxPlayer, url), "file://?v=1", ""},
        {"bundle folder", [] { return ResourceCommon::assetbundleFilePath(); }, "/data/StreamingAssets/", ""},
    };
    for (const auto& row : rows) {
        auto before = core->Texts().size();
        EXPECT_EQ(row.call(), row.result) << row.what;
        auto texts = core->Texts();
        if (*row.logged) {
            ASSERT_EQ(texts.size(), before + 1) << row.what;
            EXPECT_NE(texts.back().find(row.logged), std::string::npos) << row.what;
        } else {
            EXPECT_EQ(texts.size(), before) << row.what;
        }
    }
    ResourcesManagerobs::RESROOT.clear();
}

TEST_F(PathHelpers, APoolWithoutTheApplicationObjectStaysAtTheRoot) {
    // Built directly instead of through a manager, so the constructor finds no registered holder
    // to hang its own object under. It logs that once and leaves the object without a parent, at
    // the usual height.
    auto pool = std::make_shared<Pool>("loose", 0, 0);
    EXPECT_FALSE(pool->Holder()->parent());
    EXPECT_EQ(pool->Holder()->transform()->localPosition, Platform::Vec3(0, 99999, 0));
    ASSERT_EQ(core->Texts().size(), 1u);
    EXPECT_NE(core->Texts()[0].find("Pool loose: no ResourcesManagerobs registered"), std::string::npos);
    pool->Destroy();
}

TEST_F(PathHelpers, AssetInfoDerivesItsPaths) {
    Platform::Application::dataPath("/data");
    Resource::AssetInfo info;
    EXPECT_EQ(info.Size, 10);
    EXPECT_EQ(info._directories, "-1");
    // Mixed separators and a capital P: the suffix comes back as written, yet the type test
    // accepts it; longPath keeps the backslash, while the folder is returned with slashes.
    info.Path = "UI\\Panels/Main.Prefab";
    info.Guid = "g1";
    EXPECT_EQ(info.Suffix(), "Prefab");
    EXPECT_TRUE(info.isPrefab());
    EXPECT_FALSE(info.isMaterial() || info.isShader());
    EXPECT_EQ(info.longPath(), "Assets/Resources/UI\\Panels/Main.Prefab");
    EXPECT_EQ(info.Directories(), "UI/Panels/");
    EXPECT_EQ(info.SaveDirectories(), "Assets/StreamingAssets/StreamingResources/UI/Panels/");
    EXPECT_EQ(info.SavePath(), "Assets/StreamingAssets/StreamingResources/UI/Panels/g1");
    EXPECT_EQ(info.URLSavePath(), "/data/StreamingAssets/StreamingResources/UI/Panels/g1");
    EXPECT_EQ(info.LoadPath(), "UI/Panels/g1");
    EXPECT_EQ(info.PathWithOutSuffix(), "UI\\Panels/Main");
    EXPECT_EQ(info.Name(), "Main.Prefab");
    EXPECT_EQ(info.NameWithOutSuffix(), "Main");
    // The folder was stored at the first call, so a new path leaves it unchanged. The suffix is
    // read afresh, which is why the type test follows the new path.
    info.Path = "Other/x.mat";
    EXPECT_EQ(info.Directories(), "UI/Panels/");  // computed once
    EXPECT_TRUE(info.isMaterial());

    Resource::AssetInfo flat;
    flat.Path = "Plain";
    EXPECT_EQ(flat.Directories(), "");
    // Without a folder the "-1" mark stays, so a later call works the folder out again.
    EXPECT_EQ(flat._directories, "-1");  // not kept
    EXPECT_EQ(flat.PathWithOutSuffix(), "Plain");
    flat.Path = "x.shader";
    EXPECT_TRUE(flat.isShader());
}

}  // namespace
}  // namespace AppTest
