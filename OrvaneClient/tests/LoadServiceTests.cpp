// The loading services over a real resource folder (templates, sprites, a texture, a controller,
// shaders), over a recording back end where the order of answers matters, and over packed
// bundles for the shader lookups.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/Assets/AwakeRef.h"
#include "OrvaneClient/Assets/ResManager.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/Assets/ResourceRef.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "OrvaneClient/tests/AssetTestSupport.h"
#include "OrvaneClient/tests/BundleTestSupport.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Scene/Animator.h"
#include "Platform/UI/Widgets.h"
#include "tests/support/AssetFiles.h"
#include "tests/support/Programs.h"

namespace AppTest {
namespace {

namespace fs = std::filesystem;
using AssetBundleManager::ObjectRef;
using AssetBundleManager::ResManager;
using AssetBundleManager::SpriteRef;

// A resource folder of every kind the services load, served in resources mode.
struct Services : Fixture {
    // Asset paths are relative to this folder and carry no extension: UI/Panel.prefab is asked for
    // as "UI" and "Panel" and counted under "UI/Panel".
    fs::path root;
    std::shared_ptr<ResourceManage> rm;

    // The files are written before the root is set, and the bundle mode is chosen before
    // InitSingleton starts the asset manager, so that the services come up in the right mode over
    // a complete folder.
    void SetUp() override {
        Fixture::SetUp();
        root = OrvaneTest::ScratchDir("load_services");
        WriteText(root / "UI/Panel.prefab", R"({"name": "Panel", "components": ["RectTransform"]})");
        WriteText(root / "UI/Sleeper.prefab", R"({"name": "Sleeper", "active": false, "components": ["RectTransform"]})");
        // This file exists and loads but is no template, which separates "wrong kind of asset"
        // from "missing asset" in the template test.
        WriteText(root / "UI/Notes.txt", "not a template");
        fs::create_directories(root / "Atlas");
        fs::create_directories(root / "Tex");
        OrvaneTest::WriteFile(root / "Atlas/Icons.png", OrvaneTest::MakePng(16, 8));
        // Cuts the 16 by 8 picture into two 8 by 8 sprites side by side: Btn_Red starts at x = 0,
        // Btn_Blue at x = 8.
        WriteText(root / "Atlas/Icons.png.sprites.json",
              R"({"sprites": [{"name": "Btn_Red", "rect": [0, 0, 8, 8]}, {"name": "Btn_Blue", "rect": [8, 0, 8, 8]}]})");
        OrvaneTest::WriteFile(root / "Tex/Bg.png", OrvaneTest::MakePng(4, 4));
        WriteText(root / "Anim/Hero.controller", R"({"states": ["Idle", "Run"]})");
        // The file name differs from the declared name on purpose for the lookup: the shader test
        // finds this one as "Orvane/UI" plus "Default", not as "Shaders/ui".
        WriteText(root / "Shaders/ui.shader", R"({"name": "Orvane/UI/Default"})");
        WriteText(root / "shader/Orvane/Rain.compute", R"({"name": "Orvane/Rain"})");
        Platform::Resources::SetRoot(root);
        AssetBundleManager::AssetManager::SetBundleType(false, false);
        AssetBundleManager::AssetManager::InitSingleton(SceneObject::Create("Assets"), 0, nullptr);
        rm = ResourceManage::Instance();
        // The widgets count their references on the resource back end, as the application binds.
        OrvaneBridge::IResourceRef::ResRefWare::Bind(
            [](const std::string& p, const std::string& a) { AssetBundleManager::ResourceManager::Instance()->AddRefCount(p, a); },
            [](const std::string& p, const std::string& a) { AssetBundleManager::ResourceManager::Instance()->ReduceRefCount(p, a); },
            {}, {}, {}, {});
    }
    // Reads the live reference count of a path, looking among single assets first and atlases
    // second. It gives 0 when neither table has the path, and -1 when the manager itself is gone,
    // so a lost manager cannot pass for a released asset.
    static int Refs(const std::string& path) {
        auto mgr = ResManager::Instance.lock();
        if (!mgr) return -1;
        if (auto r = mgr->mResDict.find(path); r != mgr->mResDict.end()) return r->second->mRefCount;
        if (auto a = mgr->mAtlasDict.find(path); a != mgr->mAtlasDict.end()) return a->second->mRefCount;
        return 0;
    }
};

// Runs the template loads one after another on shared parents, so the instances pile up and the
// counts after the loop cover all rows together. Refusals come in two forms: a missing or wrong
// asset still calls back, with no instance, while a hidden parent or an inactive template without
// a parent does not call back at all.
TEST_F(Services, TemplatesAreInstantiatedUnderTheirParentOrRefused) {
    auto parent = SceneObject::Create("Parent");
    struct Row {
        const char* what;
        // A function rather than a value, so that a row can also stand for "no parent" by
        // returning an empty reference, which the instance's own parent is later compared with.
        std::function<Ref<SceneObject>()> parent;
        std::string path;
        bool async;
        int calls;            // how often the callback ran
        bool instance;        // the callback got an instance
        const char* logLine;  // a platform-log line the case writes, "" none
    };
    auto hidden = SceneObject::Create("HiddenParent");
    hidden->SetActive(false);
    const std::vector<Row> rows = {
        {"under a parent, at once", [&] { return parent; }, "Panel", false, 1, true, ""},
        {"under a parent, later", [&] { return parent; }, "Panel", true, 1, true, ""},
        {"at the root", [] { return Ref<SceneObject>(); }, "Panel", false, 1, true, ""},
        {"a missing asset calls back with none", [&] { return parent; }, "Missing", true, 1, false, ""},
        {"an asset that is no template", [&] { return parent; }, "Notes", false, 1, false, "not a template: UI/Notes"},
        {"a hidden parent", [&] { return hidden; }, "Panel", false, 0, false, "当前加载prefab的父节点为隐藏节点会出问题:HiddenParent"},
        {"inactive without a parent", [] { return Ref<SceneObject>(); }, "Sleeper", false, 0, false,
         "prefab without parent must be active: UI/Sleeper"},
        {"inactive under a parent", [&] { return parent; }, "Sleeper", false, 1, true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        log.Clear();
        int calls = 0;
        Ref<SceneObject> got;
        auto cb = [&](const Ref<SceneObject>& instance) {
            // Counted apart from the instance, because a callback with none and no callback at all
            // both leave got empty.
            ++calls;
            got = instance;
        };
        if (row.async)
            rm->LoadProfabAsync(row.parent(), "UI", row.path, cb);
        else
            rm->LoadProfab(row.parent(), "UI", row.path, cb);
        // Gives the asynchronous rows time to answer; the immediate rows go through the same wait,
        // so a late second callback would be counted too.
        Frames(2);
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(static_cast<bool>(got), row.instance);
        if (*row.logLine) {
            EXPECT_EQ(Lines(row.logLine), 1u);
        }
        if (got) {
            EXPECT_EQ(got->parent(), row.parent());
            // The holder on the instance ties the asset's reference to the object's life and
            // remembers the full path, such as "UI/Panel".
            auto holder = got->GetComponent<ObjectRef>();
            ASSERT_TRUE(holder);
            EXPECT_EQ(holder->mAbPath, "UI/" + row.path);
        }
    }
    // Every instance alive holds one reference; the refused inactive one gave its own back.
    EXPECT_EQ(Refs("UI/Panel"), 3);
    EXPECT_EQ(Refs("UI/Sleeper"), 1);
    // The search finds the inactive child under the parent; a second hit would mean that the
    // refused instance was left in the scene.
    EXPECT_EQ(SceneObject::FindAllByName("Sleeper(Clone)").size(), 1u);
    // The parked holder of the inactive child is released with the parent.
    Platform::DestroyNow(parent);
    EXPECT_EQ(Refs("UI/Sleeper"), 0);
}

TEST_F(Services, AParentDestroyedWhileItsTemplateLoadsHearsNothing) {
    // With two frames of latency the load is still pending when the parent is destroyed, which is
    // the moment under test.
    Platform::Resources::FaultInjector::LatencyFrames(2);
    auto parent = SceneObject::Create("Parent");
    int calls = 0;
    rm->LoadProfabAsync(parent, "UI", "Panel", [&](const Ref<SceneObject>&) { ++calls; });
    // The request marks the parent with an AwakeRef while the load is under way, before any
    // instance exists.
    EXPECT_TRUE(parent->GetComponent<AssetBundleManager::AwakeRef>());
    Platform::DestroyNow(parent);
    // Four frames outlast the latency of two, so the silence afterwards comes from the destroyed
    // parent and not from an answer still on its way.
    Frames(4);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(SceneObject::FindAllByName("Panel(Clone)").empty());
}

// Sends one picture or controller to four kinds of widget, then checks who holds the reference.
// Ordinary widgets get a separate holder component, while KivRawImage keeps its reference itself;
// a second holder there would count the same texture twice. The later part covers answers that
// must not reach the widget.
TEST_F(Services, PicturesAndControllersGoOnTheirWidgetsWithAHolder) {
    auto o = SceneObject::Create("Widgets");
    auto image = o->AddComponent<Platform::Image>();
    auto raw = SceneObject::Create("Raw")->AddComponent<Platform::RawImage>();
    auto kivRaw = SceneObject::Create("KivRaw")->AddComponent<KivRawImage>();
    auto animator = SceneObject::Create("Hero")->AddComponent<Platform::Animator>();
    int calls = 0;
    auto count = [&] { ++calls; };

    rm->SetImageAsync(image, "Atlas", "Btn_Blue", count);
    rm->SetRawImage(raw, "Tex", "Bg", count);
    kivRaw->CurrentPath = "TEX/bg";  // case does not matter
    rm->SetRawImage(kivRaw, "Tex", "Bg", count);
    rm->SetAnimatorController(animator, "Anim/Hero", count, true);
    Frames(2);
    EXPECT_EQ(calls, 4);
    ASSERT_TRUE(image->sprite);
    EXPECT_EQ(image->sprite->name, "Btn_Blue");
    // The holder names the atlas and not the sprite, since the atlas is what is loaded and
    // counted; compare the texture below, which is held under its own path "Tex/Bg".
    EXPECT_EQ(o->GetComponent<SpriteRef>()->mAbPath, "Atlas");
    EXPECT_TRUE(std::dynamic_pointer_cast<Platform::Texture2D>(raw->texture));
    EXPECT_EQ(raw->GetComponent<SpriteRef>()->mAbPath, "Tex/Bg");
    EXPECT_TRUE(kivRaw->texture);
    EXPECT_EQ(kivRaw->Reference().mAbPath, "Tex/Bg");
    EXPECT_FALSE(kivRaw->GetComponent<SpriteRef>());  // the widget is its own holder
    ASSERT_TRUE(animator->runtimeAnimatorController);
    EXPECT_EQ(animator->runtimeAnimatorController->states, (std::vector<std::string>{"Idle", "Run"}));
    EXPECT_EQ(animator->GetComponent<ObjectRef>()->mAbPath, "Anim/Hero");
    // One reference belongs to the holder next to raw, the other to kivRaw itself.
    EXPECT_EQ(Refs("Tex/Bg"), 2);

    // A stale raw image: warned, nothing assigned, the caller still called.
    kivRaw->texture.reset();
    // The widget now wants Tex/Other while the request below is for Tex/Bg; this mismatch is what
    // makes the answer stale.
    kivRaw->CurrentPath = "Tex/Other";
    rm->SetRawImage(kivRaw, "Tex", "Bg", count);
    EXPECT_EQ(calls, 5);
    EXPECT_FALSE(kivRaw->texture);
    EXPECT_EQ(Lines("失效贴图 回调纹理Tex/Bg != 当前纹理Tex/Other"), 1u);

    // Nothing arrives, or the widget is gone: logged (textures, sprites) or silent (controllers),
    // and the caller is not called.
    struct Row {
        const char* what;
        std::function<void()> ask;
        const char* logLine;
    };
    auto gone = SceneObject::Create("Gone")->AddComponent<KivRawImage>();
    // The path matches the request in the row below, so the refusal can only come from the
    // destroyed widget and not from the stale-path test.
    gone->CurrentPath = "Tex/Bg";
    Platform::DestroyNow(gone->gameObject());
    const std::vector<Row> rows = {
        {"a missing texture", [&] { rm->SetRawImage(raw, "Tex", "None", count); }, "Texture加载错误!!:Tex/None"},
        {"a destroyed raw image", [&] { rm->SetRawImage(gone, "Tex", "Bg", count); }, "Texture加载错误!!:Tex/Bg"},
        {"a controller that is none", [&] { rm->SetAnimatorController(animator, "Tex/Bg", count, true); }, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        log.Clear();
        row.ask();
        Frames(1);
        // Still the 5 from the stale case above: none of the three rows may call back. The
        // controller row asks for Tex/Bg, which exists but is a texture.
        EXPECT_EQ(calls, 5);
        if (*row.logLine) {
            EXPECT_EQ(Lines(row.logLine), 1u);
        }
    }
    EXPECT_EQ(image->sprite->name, "Btn_Blue");
}

TEST_F(Services, ShadersAreCachedAndAnUnknownOneLogsOnce) {
    auto shader = rm->ShaderFind("Orvane/UI", "Default");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name, "Orvane/UI/Default");
    // The folder part plays no role once a name is cached: "Elsewhere" with "Default" returns the
    // shader found under "Orvane/UI". Two shaders with the same last name in different folders
    // would therefore share one entry.
    EXPECT_EQ(rm->ShaderFind("Elsewhere", "Default"), shader);  // cached by name alone
    EXPECT_FALSE(rm->ShaderFind("Orvane", "Nope"));
    EXPECT_FALSE(rm->ShaderFind("Orvane", "Nope"));
    EXPECT_EQ(Lines("查找shader出错:Orvane/Nope"), 1u);
    // The entries are Default and the failed Nope. Keeping the miss is what stops the second
    // lookup from logging again.
    EXPECT_EQ(rm->mShaderDic.size(), 2u);
    auto compute = rm->ComputeShaderFind("Orvane", "Rain");
    ASSERT_TRUE(compute);
    EXPECT_EQ(compute->name, "Orvane/Rain");
    EXPECT_FALSE(rm->ComputeShaderFind("Orvane", "Nope"));
}

// Sprite answers held back until the test releases them, in any order.
struct HeldSprites : AssetTest::RecordingManageResource {
    // In order of request, and not removed once run: answers[0] belongs to the first request and
    // back() to the latest.
    std::vector<std::function<void()>> answers;
    std::map<std::string, std::shared_ptr<Platform::Sprite>> sprites;
    // Looks the sprite up at the time of the request but hands it over only when the test runs the
    // stored answer. An unknown path is answered with a null sprite. The callback also gets the
    // path up to the last slash, so "UI/Atlas/Red" reports "UI/Atlas". The last argument is
    // ignored, so immediate and asynchronous requests are both held.
    void LoadSprite(const std::string& path, AssetBundleManager::LoadSpCb cb, bool) override {
        auto it = sprites.find(path);
        auto sprite = it == sprites.end() ? nullptr : it->second;
        answers.push_back([cb, sprite, path] { cb(sprite, path.substr(0, path.rfind('/'))); });
    }
};

// Runs the services over HeldSprites, so that a test decides when and in which order sprite
// answers arrive. The back end also takes the widgets' reference counts, which makes its Count the
// place to check for leaks.
struct StaleSprites : Fixture {
    std::shared_ptr<HeldSprites> back = std::make_shared<HeldSprites>();
    void SetUp() override {
        Fixture::SetUp();
        // Set before InitSingleton so that the manager starts on this back end; ready is called at
        // once, so no frames have to pass. The lambdas here capture a copy of the shared pointer,
        // which keeps the back end alive for as long as they are kept.
        AssetBundleManager::ResourceManager::ResourcesBackEnd =
            [b = back](const Ref<SceneObject>&, int, AssetBundleManager::ResourceManager::BackEndReady ready) { ready(b); };
        AssetBundleManager::AssetManager::InitSingleton(SceneObject::Create("Assets"), 0, nullptr);
        OrvaneBridge::IResourceRef::ResRefWare::Bind(
            [b = back](const std::string& p, const std::string& a) { b->AddRefCount(p, a); },
            [b = back](const std::string& p, const std::string& a) { b->ReduceRefCount(p, a); }, {}, {}, {}, {});
        for (const char* name : {"Red", "Blue"}) {
            auto s = std::make_shared<Platform::Sprite>();
            s->name = std::string("btn_") + name;
            // The request path ends in "Red" while the sprite itself is called "btn_Red", so the
            // tests can tell the requested name from the sprite's own.
            back->sprites["UI/Atlas/" + std::string(name)] = s;
        }
    }
};

// Asks for Red, changes the wish to Blue, and lets the answers arrive in reverse. The widget's
// current path and sprite name decide whether an answer is still wanted, not the order in which
// answers come in.
TEST_F(StaleSprites, TheFirstOfTwoRequestsAnsweredLastIsStale) {
    auto image = SceneObject::Create("Icon")->AddComponent<KivImage>();
    auto rm = ResourceManage::Instance();
    int calls = 0;
    image->m_currenPath = "UI/Atlas";
    image->m_currentSpriteName = "Red";
    rm->SetImageAsync(image, "UI/Atlas", "Red", [&] { ++calls; });
    image->m_currentSpriteName = "BLUE";  // the sprite name test ignores case
    rm->SetImageAsync(image, "UI/Atlas", "Blue", [&] { ++calls; });
    // Confirms that both requests are really pending; the indexes below rely on it.
    ASSERT_EQ(back->answers.size(), 2u);
    back->answers[1]();
    // The late Red answer meets a widget that wants BLUE: it is logged and not assigned, yet its
    // caller is still called, which brings the count to 2.
    back->answers[0]();
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(image->sprite);
    EXPECT_EQ(image->sprite->name, "btn_Blue");
    EXPECT_EQ(Lines(" 回调精灵 btn_Red != 当前精灵 BLUE"), 1u);
    // The stale answer must leave no reference behind; the one counted here belongs to the
    // assigned btn_Blue.
    EXPECT_EQ(back->Count("UI/Atlas"), 1);
    EXPECT_EQ(image->Reference().mAssetName, "btn_Blue");

    // A missing bundle answers with no sprite: logged, nothing assigned, no call.
    rm->SetImage(image, "UI/Atlas", "Green", [&] { ++calls; });
    back->answers.back()();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(image->sprite->name, "btn_Blue");
    EXPECT_EQ(Lines("Sprite加载错误!!:UI/Atlas/Green"), 1u);

    // Destroyed before the answer: nothing, not even a line.
    rm->SetImageAsync(image, "UI/Atlas", "Blue", [&] { ++calls; });
    Platform::DestroyNow(image->gameObject());
    // Destroying the widget gives back its own reference, and the request still pending must not
    // hold another one.
    EXPECT_EQ(back->Count("UI/Atlas"), 0);
    log.Clear();
    // This answer carries a real sprite for a widget that no longer exists, unlike the null answer
    // above, and has to be dropped without a log line.
    back->answers.back()();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(log.Texts().empty());
}

struct BundleShaders : AssetTest::Fixture {
    Platform::TestClock clock;
    // The instance carries the shader cache, so one left over from another test would answer
    // lookups without touching the bundle. It is dropped here and again in TearDown, before the
    // base fixture is taken down.
    void SetUp() override {
        AssetTest::Fixture::SetUp();
        ResourceManage::INSTANCE.reset();
    }
    void TearDown() override {
        ResourceManage::INSTANCE.reset();
        Platform::Resources::SetRoot({});
        AssetTest::Fixture::TearDown();
    }
};

// Follows shader lookups through a packed bundle: a hit, a repeat from the cache, an object of the
// wrong kind that leads to the built-in shaders, and a compute shader. The bundle's reference
// count is checked along the way and has to stay at 1.
TEST_F(BundleShaders, AShaderFromItsBundleTakesOneReferenceAndOthersFallBack) {
    const fs::path dir = OrvaneTest::ScratchDir("bundle_shaders");
    WriteText(dir / "src/Default.shader", R"({"name": "Orvane/UI/Default"})");
    WriteText(dir / "src/Rain.compute", R"({"name": "Orvane/Rain"})");
    WriteText(dir / "src/Notes.txt", "text");
    // In the bundle the assets go by lower-case last name: "Orvane/UI" with "Default" is found as
    // shader/default.shader. notes.txt is packed so that the lookup for Notes meets an object that
    // is not a shader.
    const fs::path out = AssetTest::PackBundles(dir, R"({"root": "src", "bundles": [{"name": "shader", "assets": [
        {"source": "Default.shader", "path": "shader/default.shader"}, {"source": "Rain.compute", "path": "shader/rain.compute"},
        {"source": "Notes.txt", "path": "shader/notes.txt"}]}]})",
                                                false);
    // The packed folder and the bundle mode have to be set before InitSingleton, which starts
    // loading from them.
    Platform::Application::streamingAssetsPath(out.string());
    AssetBundleManager::AssetManager::SetBundleType(true, false);
    bool started = false;
    AssetBundleManager::AssetManager::InitSingleton(SceneObject::Create("Facade"), 0,
                                                    OrvaneEngineCore::Action([&] { started = true; }));
    // Start-up in bundle mode needs frames to pass. The limit of 200 turns a start that never
    // finishes into a failed assertion instead of an endless loop.
    for (int i = 0; i < 200 && !started; ++i) Frames(1);
    ASSERT_TRUE(started);
    auto refs = [] { return AssetBundleManager::AbManager::m_ins->mAbDict.at("shader")->mRefCount; };
    // The fallback lookup finds built-in shaders only.
    WriteText(dir / "res/Notes.shader", R"({"name": "Orvane/Notes"})");
    Platform::Resources::SetRoot(dir / "res");

    auto rm = ResourceManage::Instance();
    auto shader = rm->ShaderFind("Orvane/UI", "Default");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name, "Orvane/UI/Default");
    EXPECT_EQ(rm->ShaderFind("Orvane/UI", "Default"), shader);
    // Two lookups, one reference: the second came from the cache and must not count again.
    EXPECT_EQ(refs(), 1);
    auto notes = rm->ShaderFind("Orvane", "Notes");  // the bundle's object is no shader
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->name, "Orvane/Notes");
    // The rejected text object took no lasting reference on the bundle; a count of 2 would keep
    // the bundle from ever reaching zero.
    EXPECT_EQ(refs(), 1);
    auto compute = rm->ComputeShaderFind("Orvane", "Rain");
    ASSERT_TRUE(compute);
    // The compute shader exists only in the bundle here, yet finding it leaves the count as it
    // was.
    EXPECT_EQ(refs(), 1);
    ResourceManage::INSTANCE.reset();
    Platform::Resources::SetRoot({});
}

}  // namespace
}  // namespace AppTest
