// The engine extensions: conversions, tolerances, the playing state, glides, the shared text
// joiner and shader re-binding.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "OrvaneBridge/KivButton.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/Assets/ResourceRef.h"
#include "OrvaneClient/Extend/EngineExtend.h"
#include "OrvaneClient/Extend/ShaderApply.h"
#include "OrvaneClient/Extend/TextUtils.h"
#include "OrvaneClient/MixText/OrvaneCoreText.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "tests/support/AssetFiles.h"
#include "tests/support/Programs.h"

namespace EngineExtendTest {

using namespace AppTest;
using OrvaneEngineCore::OVVector2d;
using OrvaneEngineCore::OVVector2f;
using OrvaneEngineCore::OVVector3d;
using OrvaneEngineCore::OVVector3f;
using Platform::Vec2;
using Platform::Vec3;
using Extends = Fixture;

// A ground position (x, y) becomes (x, height, y): (3, 4) at height 5 gives (3, 5, 4). The way
// back drops the middle component, so (3, 5, 4) gives (3, 4) again. Conversions between
// three-component types keep the order.
TEST(EngineExtendValues, ConversionsKeepComponentsAndGroundPositionsSwapAxes) {
    struct Case {
        const char* what;
        Vec3 got, want;
    } threes[] = {
        {"2f at height", EngineExtend::ToVector3U(OVVector2f(3, 4), 5), {3, 5, 4}},
        {"2d at height", EngineExtend::ToVector3U(OVVector2d(3, 4), 5.0), {3, 5, 4}},
        {"3f", EngineExtend::ToVector3U(OVVector3f(1, 2, 3)), {1, 2, 3}},
        {"3d narrowed", EngineExtend::ToVector3U(OVVector3d(1.5, 2, 1e-40)), {1.5f, 2, 0}},
    };
    // 1e-40 lies below float's smallest normal value, about 1.2e-38, and the last row expects it
    // to compare equal to 0 after narrowing.
    for (const auto& c : threes) EXPECT_EQ(c.got, c.want) << c.what;
    const Vec3 v{3, 5, 4};
    EXPECT_EQ(EngineExtend::ToVector2f(v), OVVector2f(3, 4));
    EXPECT_EQ(EngineExtend::ToVector2d(v), OVVector2d(3, 4));
    EXPECT_EQ(EngineExtend::ToVector3f(v), OVVector3f(3, 5, 4));
    EXPECT_EQ(EngineExtend::ToVector3d(v), OVVector3d(3, 5, 4));
    EXPECT_EQ(EngineExtend::ToVector2U(OVVector2f(3, 4)), Vec2(3, 4));
    EXPECT_EQ(EngineExtend::ToVector2U(OVVector2d(3, 4)), Vec2(3, 4));
}

// A difference equal to the tolerance already counts as unequal, so a comparison with <= would
// fail the 0.01 and 0.5 checks.
TEST(EngineExtendValues, TolerancesAreStrict) {
    EXPECT_TRUE(EngineExtend::EquelEpsilon({0, 0, 0}, {0.009f, 0, 0}, 0.01f));
    EXPECT_FALSE(EngineExtend::EquelEpsilon({0, 0, 0}, {0.01f, 0, 0}, 0.01f));
    // The difference is -0.02 here. Without an absolute value it would pass, because -0.02 is less
    // than 0.01.
    EXPECT_FALSE(EngineExtend::EquelEpsilon({0, 0, 0}, {0, 0, -0.02f}, 0.01f));
    EXPECT_TRUE(EngineExtend::FloatEquel(1, 1.0005f, 0.001f));
    // 1, 1.5 and 0.5 are exact in binary, so this check meets the boundary itself with no rounding
    // in the way.
    EXPECT_FALSE(EngineExtend::FloatEquel(1, 1.5f, 0.5f));
}

TEST(TextUtilsJoin, JoinsByCommaAndAnAbsentArrayGivesNoText) {
    std::vector<int> three{1, 2, 3}, none;
    EXPECT_EQ(TextUtils::ToString(three), "1,2,3");
    EXPECT_EQ(TextUtils::ToString(none), "");
    // A null array gives no value at all, which a caller can tell from the empty text of an empty
    // array. The element type is spelled out because nullptr gives the compiler nothing to deduce
    // it from.
    EXPECT_EQ(TextUtils::ToString<int>(nullptr), std::nullopt);
    std::string mine = "old";
    // This overload also writes into the caller's string. The old text is replaced, not appended
    // to, and the return value holds the same text.
    EXPECT_EQ(TextUtils::ToString(std::vector<std::string>{"a", "b"}, mine), "a,b");
    EXPECT_EQ(mine, "a,b");
}

// Each thread joins a different digit, so a joiner that shared one buffer between threads could
// return another thread's text. 8 threads with 500 joins each give 4,000 chances for that to show.
TEST(ThreadedTextUtils, EightThreadsJoinTheirOwnItems) {
    std::vector<std::thread> threads;
    // Atomic, because several threads may add to it at once.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            std::vector<int> items{t, t, t};
            const std::string want = std::to_string(t) + "," + std::to_string(t) + "," + std::to_string(t);
            for (int i = 0; i < 500; ++i)
                if (TextUtils::ToString(items) != want) ++wrong;
        });
    // The joins come before the count is read, so that all additions are in. Destroying a thread
    // that is still joinable would also end the program.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Extends, GetCurrentStateIsTheFirstPlayingState) {
    EXPECT_EQ(EngineExtend::GetCurrentState({}), nullptr);
    auto a = SceneObject::Create("a")->AddComponent<Platform::Animation>();
    a->AddState("Idle");
    a->AddState("Run");
    // Adding a state does not start it, so with two states and none playing the answer is still
    // null.
    EXPECT_EQ(EngineExtend::GetCurrentState(a), nullptr);
    a->Play("Run");
    ASSERT_NE(EngineExtend::GetCurrentState(a), nullptr);
    EXPECT_EQ(EngineExtend::GetCurrentState(a)->name, "Run");
    // Idle was added first, so it is index 0. Setting its flag by hand leaves Run playing as well,
    // and the answer follows the order of the list, not which state was started last.
    a->states[0].playing = true;  // two at once: the first
    EXPECT_EQ(EngineExtend::GetCurrentState(a)->name, "Idle");
}

// src glides towards dst in a routine that runs on host. Neither transform has a parent, so local
// and world values agree and the same checks serve both kinds of glide.
struct Glides : Fixture {
    Ref<Platform::Behaviour> host;
    Ref<Platform::Transform> src, dst;
    int arrived = 0;
    void SetUp() override {
        Fixture::SetUp();
        host = SceneObject::Create("host")->AddComponent<Platform::Behaviour>();
        src = SceneObject::Create("src")->GetComponent<Platform::Transform>();
        dst = SceneObject::Create("dst")->GetComponent<Platform::Transform>();
    }
    std::function<void()> Count() {
        return [this] { ++arrived; };
    }
};

// src starts 0.005 away from dst, which counts as arrived although the rotations are still 90
// degrees apart. The world glide does not wait for the rotation; it sets it on arrival.
TEST_F(Glides, AtDstAlreadySnapsTheRotationAndCallsBackInTheFirstStep) {
    dst->localRotation = Platform::Quat::Euler({0, 90, 0});
    dst->localScale = {3, 3, 3};
    src->localPosition = {0.005f, 0, 0};
    host->StartRoutine(EngineExtend::WorldTransformFadeTo(src, dst, 1, Count()));
    // No frame has run yet: StartRoutine itself carries the routine through its first step.
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(src->position(), dst->position());
    // The dot product is 1 for equal rotations. Had src kept its identity rotation, it would be
    // cos 45 degrees, about 0.71.
    EXPECT_NEAR(Platform::Quat::Dot(src->rotation(), dst->rotation()), 1, 1e-6);
    EXPECT_EQ(src->localScale, Vec3(1, 1, 1));  // never snapped
}

// The scale glides along too, from 1 to within 0.1 of 2, but it does not decide the arrival and is
// not set to the exact goal at the end, unlike position and rotation.
TEST_F(Glides, WorldAndLocalGlidesArriveAndLeaveTheScaleAlone) {
    for (bool local : {false, true}) {
        arrived = 0;
        // Both passes use the same two objects, so src must go back to its start, or the local
        // glide would begin at its goal.
        src->localPosition = {};
        src->localRotation = Platform::Quat::identity;
        src->localScale = {1, 1, 1};
        dst->localPosition = {10, 0, 0};
        dst->localRotation = Platform::Quat::Euler({0, 90, 0});
        dst->localScale = {2, 2, 2};
        host->StartRoutine(local ? EngineExtend::TransformFadeTo(src, dst, 5, Count())
                                 : EngineExtend::WorldTransformFadeTo(src, dst, 5, Count()));
        // The loop ends on arrival or after 200 steps of 0.1, so a glide that does not finish
        // fails the next check instead of hanging.
        for (int i = 0; i < 200 && !arrived; ++i) Platform::Player::Step(0.1);
        EXPECT_EQ(arrived, 1) << local;
        EXPECT_TRUE(EngineExtend::EquelEpsilon(src->localPosition, dst->localPosition, 1e-4f)) << local;
        EXPECT_NEAR(src->localEulerAngles().y, 90, 0.01) << local;
        EXPECT_GT(std::fabs(src->localScale.x - 2), 0) << local;  // near, not snapped
        EXPECT_NEAR(src->localScale.x, 2, 0.1) << local;
        // After arrival the routine must be over; if it still ran, these frames could call back a
        // second time.
        Frames(2);
        EXPECT_EQ(arrived, 1) << local;
    }
}

// Both transforms sit at the origin, so a check of position alone would finish in the first step.
// The 45 degrees left to turn must keep the local glide running.
TEST_F(Glides, LocalGlideWaitsForTheEulerAnglesToo) {
    src->localRotation = Platform::Quat::Euler({0, 0, 0});
    dst->localRotation = Platform::Quat::Euler({0, 45, 0});  // positions already equal
    host->StartRoutine(EngineExtend::TransformFadeTo(src, dst, 2, Count()));
    EXPECT_EQ(arrived, 0);
    for (int i = 0; i < 200 && !arrived; ++i) Platform::Player::Step(0.1);
    EXPECT_EQ(arrived, 1);
    EXPECT_NEAR(src->localEulerAngles().y, 45, 1e-3);
}

TEST_F(Glides, ADestroyedTransformEndsTheGlideSilently) {
    dst->localPosition = {10, 0, 0};
    host->StartRoutine(EngineExtend::WorldTransformFadeTo(src, dst, 1, Count()));
    host->StartRoutine(EngineExtend::TransformFadeTo(src, dst, 1, Count()));
    // One frame leaves both routines suspended in mid-glide, so they meet the loss of dst on a
    // later step and not at their start.
    Frames(1);
    Platform::DestroyNow(dst->gameObject());
    Frames(3);
    // The callback stands for an arrival. Code that waits for it gets no call when one of the
    // transforms disappears.
    EXPECT_EQ(arrived, 0);
}

TEST_F(Extends, ShaderApplyRebindsByEachShadersOwnName) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("shaderapply_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "lit.shader") << R"({"name": "Orvane/Lit"})";
    std::ofstream(dir / "ui.shader") << R"({"name": "UI/Tovrin/Default"})";
    Platform::Resources::SetRoot(dir);
    // Makes a material whose shader has the right name but is not the object loaded from the
    // folder. Re-binding therefore shows as a changed pointer, while the name stays the same.
    auto stray = [](const std::string& name) {
        auto s = std::make_shared<Platform::Shader>();
        s->name = name;
        return std::make_shared<Platform::Material>(s);
    };
    auto root = SceneObject::Create("root");
    // The root stays inactive while the tree is built, so ShaderApply does its work on
    // SetActive(true) below, when all the widgets are in place.
    root->SetActive(false);
    auto renderer = root->AddComponent<Platform::MeshRenderer>();
    renderer->sharedMaterial = stray("Orvane/Lit");
    auto shared = renderer->sharedMaterial;
    auto text = SceneObject::Create("text", root)->AddComponent<OrvaneCoreText>();
    text->material = stray("UI/Tovrin/Default");
    auto image = SceneObject::Create("image", root)->AddComponent<Platform::Image>();
    auto raw = SceneObject::Create("raw", root)->AddComponent<Platform::RawImage>();
    raw->material = stray("Unknown/Shader");  // nothing found: kept
    auto off = SceneObject::Create("off", root);
    off->SetActive(false);
    auto offImage = off->AddComponent<Platform::Image>();
    offImage->material = stray("UI/Tovrin/Default");
    auto before = raw->material->shader;
    root->AddComponent<ShaderApply>();
    root->SetActive(true);

    auto found = Platform::Shader::Find("Orvane/Lit");
    ASSERT_TRUE(found);
    EXPECT_EQ(renderer->sharedMaterial->shader, found);
    EXPECT_NE(renderer->sharedMaterial, shared);  // its own material
    // Other renderers could use the same shared material, so the original must keep its stray
    // shader: same name, but not the found object.
    EXPECT_EQ(shared->shader->name, "Orvane/Lit");
    EXPECT_NE(shared->shader, found);
    EXPECT_EQ(text->material->shader, Platform::Shader::Find("UI/Tovrin/Default"));
    // This image had no material, and re-binding must not give it one.
    EXPECT_FALSE(image->material);
    EXPECT_EQ(raw->material->shader, before);
    EXPECT_NE(offImage->material->shader, Platform::Shader::Find("UI/Tovrin/Default"));  // inactive: left
    // The resource root is shared by the whole process. It is reset before the folder goes, or
    // later tests would look into a deleted one.
    Platform::Resources::SetRoot({});
    fs::remove_all(dir);
}

}  // namespace EngineExtendTest

namespace EngineExtendTest {

// Widgets fed from a resource folder in resources mode: atlases, a texture, materials, shaders.
struct Widgets : Fixture {
    std::filesystem::path root;
    void SetUp() override {
        Fixture::SetUp();
        root = OrvaneTest::ScratchDir("engine_extend");
        std::filesystem::create_directories(root / "Atlas");
        std::filesystem::create_directories(root / "Tex");
        OrvaneTest::WriteFile(root / "Atlas/Icons.png", OrvaneTest::MakePng(8, 8));
        OrvaneTest::WriteFile(root / "Tex/Bg.png", OrvaneTest::MakePng(4, 4));
        // The file beside the picture names its sprites; Star covers the whole 8 by 8 sheet.
        WriteText(root / "Atlas/Icons.png.sprites.json", R"({"sprites": [{"name": "Star", "rect": [0, 0, 8, 8]}]})");
        WriteText(root / "Mats/Glow.mat", R"({"shader": "UI/Tovrin/Default"})");
        WriteText(root / "Shaders/default.shader", R"({"name": "UI/Tovrin/Default"})");
        WriteText(root / "Shaders/grey.shader", R"({"name": "UI/Tovrin/Default_Grey"})");
        // The root must point at the finished files before anything is loaded by path.
        Platform::Resources::SetRoot(root);
        AssetBundleManager::AssetManager::SetBundleType(false, false);
        AssetBundleManager::AssetManager::InitSingleton(SceneObject::Create("Assets"), 0, nullptr);
    }
};

TEST_F(Widgets, AMaterialPathLoadsTheMaterialWithAHolderBeforeTheSprite) {
    auto image = SceneObject::Create("image")->AddComponent<Platform::Image>();
    std::shared_ptr<Platform::Material> atSprite;
    int calls = 0;
    // The callback keeps the material the image has at that moment, so the check below can tell
    // whether it was in place before the sprite was reported.
    EngineExtend::SetSprite(image, "Atlas", "Star", [&] {
        ++calls;
        atSprite = image->material;
    }, "Mats/Glow");
    Frames(1);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(image->material);
    EXPECT_EQ(atSprite, image->material);  // set before the sprite's callback
    EXPECT_EQ(image->material->shaderName, "UI/Tovrin/Default");
    ASSERT_TRUE(image->sprite);
    EXPECT_EQ(image->sprite->name, "Star");
    // The holder sits on the image's own object and keeps the last part of "Mats/Glow" as the
    // asset name.
    auto holder = image->GetComponent<AssetBundleManager::MaterialRef>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->mAssetName, "Glow");
    EXPECT_FALSE(holder->mAbPath.empty());

    // Without a material path: straight to the loading service; a missing material: an error,
    // no holder, no material, the picture still set.
    struct Case {
        const char* materialPath;
        bool async;
        const char* error;
    } cases[] = {{"", false, nullptr}, {"", true, nullptr}, {"Mats/None", false, "EngineExtend.SetTexture: no material 'Mats/None'"},
                 {"Mats/None", true, "EngineExtend.SetTextureAsync: no material 'Mats/None'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.materialPath);
        // Cleared for each row, so the count of one error line below covers this row alone.
        log.Clear();
        auto raw = SceneObject::Create("raw")->AddComponent<Platform::RawImage>();
        calls = 0;
        if (c.async)
            EngineExtend::SetTextureAsync(raw, "Tex", "Bg", [&] { ++calls; }, c.materialPath);
        else
            EngineExtend::SetTexture(raw, "Tex", "Bg", [&] { ++calls; }, c.materialPath);
        Frames(2);
        // A missing material must not cost the caller its callback, nor lead to a second one.
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(raw->texture);
        EXPECT_FALSE(raw->material);
        EXPECT_FALSE(raw->GetComponent<AssetBundleManager::MaterialRef>());
        if (c.error) {
            EXPECT_EQ(Lines(c.error), 1u);
        }
    }
}

TEST_F(Widgets, GrayGivesEveryImageOfAButtonItsOwnNewMaterial) {
    auto button = SceneObject::Create("button");
    auto kb = button->AddComponent<KivButton>();
    auto own = button->AddComponent<Platform::Image>();
    auto icon = SceneObject::Create("icon", button)->AddComponent<Platform::Image>();
    // A grandchild of the button, to show that the search goes below the direct children.
    auto deep = SceneObject::Create("deep", icon->gameObject())->AddComponent<Platform::Image>();
    auto hidden = SceneObject::Create("hidden", button);
    auto hiddenImage = hidden->AddComponent<Platform::Image>();
    hidden->SetActive(false);
    // The counter may already be above 0, so the check below compares with this start value.
    const int marks = icon->materialDirtyCount();
    EngineExtend::SetGray(kb, true);
    auto grey = ResourceManage::Instance()->ShaderFind("UI/Tovrin", "Default_Grey");
    ASSERT_TRUE(grey);
    for (const auto& image : {own, icon, deep}) {
        ASSERT_TRUE(image->material);
        EXPECT_EQ(image->material->shader, grey);
    }
    EXPECT_NE(own->material, icon->material);  // each its own
    EXPECT_NE(icon->material, deep->material);
    EXPECT_EQ(icon->materialDirtyCount(), marks + 1);
    EXPECT_TRUE(icon->layoutDirty() && icon->verticesDirty());
    // The object of this image is switched off, so SetGray on the button passes it by.
    EXPECT_FALSE(hiddenImage->material);

    // Holding the old material keeps its address in use, so a new one cannot land there and look
    // like the same material.
    auto before = icon->material;
    // Turning grey off does not take the material away: the image gets another new one, with the
    // default shader.
    EngineExtend::SetGray(icon, false);
    EXPECT_NE(icon->material, before);
    EXPECT_EQ(icon->material->shader->name, "UI/Tovrin/Default");
    auto raw = SceneObject::Create("raw")->AddComponent<Platform::RawImage>();
    EngineExtend::SetGray(raw, true);
    EXPECT_EQ(raw->material->shader, grey);
}

}  // namespace EngineExtendTest
