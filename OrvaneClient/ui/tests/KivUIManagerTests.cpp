// The UI manager on the built root: its start, the started callback, the display row, the
// scale queries and the layer operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "OrvaneClient/App/DisplayConfig.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/RectTransform.h"

using namespace Platform;
using OrvaneClient::DisplayConfig;

namespace {

// The tests touch process-wide state (main thread, logger, platform, screen, player), so SetUp
// puts it in a known condition and TearDown undoes what a test may have changed. A test normally
// builds a manager through Started, drives it with Player::Step and reads the outcome from the
// manager or from the captured log.
struct UiManager : ::testing::Test {
    TestClock clock;
    LogCapture log;
    void SetUp() override {
        MainThreadQueue::SetMainThread();
        UiLog::_logger = nullptr;
        // Errors have to arrive as log lines here, because the tests let the faulty call return
        // and then count its text.
        UiLog::UseExceptionOnError = false;
    }
    void TearDown() override {
        // Platform and resolution go back to fixed values rather than saved ones. The height-base
        // test changes both, and a later test would otherwise inherit them.
        Application::platform(RuntimePlatform::LinuxPlayer);
        Screen::SetResolution(1280, 720);
        Player::Reset();
        UiLog::UseExceptionOnError = true;
    }
    // Counts the captured lines that contain the text anywhere, so a short fragment can match
    // several messages. The list is held in a local so that both iterators come from the same
    // container.
    size_t Count(const std::string& text) const {
        auto texts = log.Texts();
        return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; }));
    }
    // Takes the manager past its start: creation alone does only the awake part, and the single
    // step does the rest. With no arguments the manager has neither a display row nor a started
    // callback.
    Ref<KivUIManager> Started(std::shared_ptr<DisplayConfig> row = nullptr, KivUIManager::StartedCallBack cb = nullptr) {
        auto manager = KivUIManager::CreateKivUiManager(row, std::move(cb));
        Player::Step(0.016);
        return manager;
    }
};

TEST_F(UiManager, StartsTheRootAndCallsTheStoredCallbackOnTheFirstCheck) {
    int calls = 0;
    auto manager = KivUIManager::CreateKivUiManager(nullptr, [&](const Ref<KivUIManager>& m) {
        EXPECT_TRUE(m->isInit());
        ++calls;
    });
    ASSERT_TRUE(manager);
    // The awake part is complete before any frame has run, while isInit becomes true only with the
    // step below. The callback itself also checks isInit, so it must not run before the start is
    // finished.
    EXPECT_TRUE(manager->isAwakeInit());
    EXPECT_EQ(manager->gameObject()->name, "__KivUISystem");
    Player::Step(0.016);
    EXPECT_TRUE(manager->isInit());
    EXPECT_EQ(Count("KivUIManager.Started"), 1u);
    // The root carries no logic component, and the start reports that once and still completes.
    // The hook test further down expects zero of these lines.
    EXPECT_EQ(Count("KivUIManager.Start : this manager can not find UI Interface Logic."), 1u);
    EXPECT_TRUE(manager->Stage() && manager->FloatingLayerT() && manager->FloatingLayerA() && manager->UIBackLayer());
    EXPECT_TRUE(manager->FloatingLayerT()->GetComponent<CanvasGroup>());
    EXPECT_TRUE(manager->UICamera());
    auto events = SceneObject::Find("EventSystem");
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->GetComponent<EventSystem>() && events->GetComponent<StandaloneInputModule>() &&
                events->GetComponent<TouchInputModule>());
    EXPECT_FALSE(manager->background()->gameObject()->activeSelf());  // hidden by default
    for (int i = 0; i < 3; ++i) Player::Step(0.016);
    // Four steps have run by now, which shows that the callback is not repeated on later frames.
    EXPECT_EQ(calls, 1);
    // This is the camera offset of the default root; the 3D root in the last test uses -100
    // instead.
    EXPECT_EQ(manager->UICamera()->gameObject()->transform()->localPosition.z, -50.0f);

    // A second root finds the event system and makes none.
    auto second = Started();
    EXPECT_EQ(SceneObject::FindAllByName("EventSystem").size(), 1u);
}

TEST_F(UiManager, ACallbackSetLaterIsCalledOnceAndNoneSetGivesUpOnce) {
    int calls = 0;
    auto late = Started();
    for (int i = 0; i < 10; ++i) Player::Step(0.016);
    // Eleven steps have passed without a callback, one in Started and ten here, and the manager is
    // still waiting, so a late callback is delivered.
    late->SetManagerStartedAction([&](const Ref<KivUIManager>&) { ++calls; });
    for (int i = 0; i < 5; ++i) Player::Step(0.016);
    EXPECT_EQ(calls, 1);
    // The first manager goes away before the second half, so that only the one without a callback
    // is being stepped.
    DestroyNow(late->gameObject());

    auto none = Started();
    // The wait is bounded: together with the step in Started this makes 1011 steps, enough to pass
    // the limit. The message must appear once, not on each further frame.
    for (int i = 0; i < 1010; ++i) Player::Step(0.016);
    EXPECT_EQ(Count("KivUIManager._onManagerStarted no set !"), 1u);
    // After giving up the manager no longer looks for a callback. The count therefore stays at the
    // 1 left by the first half.
    none->SetManagerStartedAction([&](const Ref<KivUIManager>&) { ++calls; });
    Player::Step(0.016);
    EXPECT_EQ(calls, 1);
}

TEST_F(UiManager, DisplayRowsAndBadCells) {
    // The first group of fields holds the raw cells of a display row, the second what the manager
    // must make of them, and warnings is the number of cells it has to reject.
    struct Row {
        const char* what;
        std::vector<int32_t> stage;
        std::string scale;
        std::vector<int32_t> bg;
        std::string bgScale, align;
        Vec2 stageSize, bgSize;
        ScaleModeType scaleMode, bgScaleMode;
        BGAlignType alignType;
        size_t warnings;
    };
    // Names match by exact case: "HeightBase" is rejected and becomes noScale, "2" becomes
    // envelopeScreen and "middle" becomes center, which makes three warnings. A size is accepted
    // or replaced as a pair: {0, 720} turns into 960 by 640 and does not keep its good 720. A
    // missing second number or an empty list has the same result.
    const Row rows[] = {
        {"sample", {1280, 720}, "heightBase", {1280, 720}, "envelopeScreen", "center", {1280, 720}, {1280, 720},
         ScaleModeType::heightBase, ScaleModeType::envelopeScreen, BGAlignType::center, 0},
        {"bad names", {1280, 720}, "HeightBase", {1280, 720}, "2", "middle", {1280, 720}, {1280, 720},
         ScaleModeType::noScale, ScaleModeType::envelopeScreen, BGAlignType::center, 3},
        {"short sizes", {1280}, "normal", {}, "fitScreen", "top", {960, 640}, {960, 640}, ScaleModeType::normal,
         ScaleModeType::fitScreen, BGAlignType::top, 2},
        {"zero sizes", {0, 720}, "normal", {1280, -1}, "fitScreen", "top", {960, 640}, {960, 640}, ScaleModeType::normal,
         ScaleModeType::fitScreen, BGAlignType::top, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto row = std::make_shared<DisplayConfig>();
        row->DesginStageSize = r.stage;
        row->ScaleMode = r.scale;
        row->BackgroundSize = r.bg;
        row->BGScaleMode = r.bgScale;
        row->BGAlignType = r.align;
        // This is the opposite of the default checked after the loop, so the check below shows
        // that the cell was really read.
        row->isHideBackground = false;
        // Cells are parsed during creation, with no step needed, so the log is emptied just before
        // it and the warning count belongs to this row alone.
        log.Clear();
        auto manager = KivUIManager::CreateKivUiManager(row, nullptr);
        EXPECT_EQ(log.Count(LogType::Warning), r.warnings);
        EXPECT_EQ(manager->StageSize(), r.stageSize);
        EXPECT_EQ(manager->BackgroundSize(), r.bgSize);
        EXPECT_EQ(manager->ScaleMode(), r.scaleMode);
        EXPECT_EQ(manager->BGScaleMode(), r.bgScaleMode);
        EXPECT_EQ(manager->BgAlignType(), r.alignType);
        EXPECT_FALSE(manager->isHideBG());
        DestroyNow(manager->gameObject());
    }
    // A null row is legal and gives the same 960 by 640 that replaces a bad size, with noScale and
    // a hidden background.
    auto defaults = KivUIManager::CreateKivUiManager(nullptr, nullptr);
    EXPECT_EQ(defaults->StageSize(), Vec2(960, 640));
    EXPECT_EQ(defaults->ScaleMode(), ScaleModeType::noScale);
    EXPECT_TRUE(defaults->isHideBG());
}

TEST_F(UiManager, HeightBaseOnAWideScreenByPlatform) {
    // The screen ratio is 2400 / 1080, about 2.22, clearly wider than the stage ratio of 1280 /
    // 720, about 1.78.
    Screen::SetResolution(2400, 1080);
    auto row = std::make_shared<DisplayConfig>();
    row->DesginStageSize = {1280, 720};
    auto manager = Started(row);
    // Measured on the platform the test starts with, this is the scale without any correction; the
    // cases below are expressed as multiples of it.
    const float plain = manager->GetHeightBaseMode().x;
    EXPECT_GT(plain, 0.0f);
    struct Case {
        RuntimePlatform platform;
        float factor;
    };
    // On the wide screen the editor and the iPhone shrink the scale to 0.965 of the plain value,
    // while Android keeps it whole. GetHeightBaseMode reads the platform at each call, so one
    // manager serves for all cases.
    for (const Case& c : {Case{RuntimePlatform::LinuxEditor, 0.965f}, Case{RuntimePlatform::IPhonePlayer, 0.965f},
                          Case{RuntimePlatform::Android, 1.0f}}) {
        Application::platform(c.platform);
        EXPECT_FLOAT_EQ(manager->GetHeightBaseMode().x, plain * c.factor) << static_cast<int>(c.platform);
    }
    // The platform is still Android from the last case, whose factor is 1, so this shows only that
    // the uncorrected scale is the same on both screens.
    Screen::SetResolution(1280, 720);
    EXPECT_FLOAT_EQ(manager->GetHeightBaseMode().x, plain);
}

TEST_F(UiManager, Layers) {
    auto manager = Started();
    // The new layer gets id 2, and 3 is rejected below, so ids are zero-based and the stage starts
    // with layers 0 and 1.
    EXPECT_EQ(manager->AddLayer("X"), 2);
    EXPECT_TRUE(manager->GetLayerByName("X"));
    EXPECT_EQ(manager->GetLayerById(2).get(), manager->GetLayerByName("X").get());
    auto group = manager->GetLayerCanvasGroupById(2);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->ignoreParentGroups);
    EXPECT_EQ(manager->GetLayerCanvasGroupByName("X").get(), group.get());

    struct Bad {
        std::function<void()> call;
        const char* text;
    };
    // Each faulty call has to return normally and log one message that names the value it was
    // given; lookups also yield an empty reference. The explicit std::string and Ref arguments
    // select the ClearLayerChildren overload under test.
    const Bad bad[] = {
        {[&] { EXPECT_FALSE(manager->GetLayerById(-1)); }, "KivUIManager.GetLayerById Error :: invalid layerID = -1"},
        {[&] { EXPECT_FALSE(manager->GetLayerById(3)); }, "KivUIManager.GetLayerById Error :: invalid layerID = 3"},
        {[&] { EXPECT_FALSE(manager->GetLayerCanvasGroupById(9)); }, "KivUIManager.GetLayerCanvasGroupById Error :: invalid layerID = 9"},
        {[&] { manager->RemoveLayer(7); }, "KivUIManager.RemoveLayer Error :: invalid layerID = 7"},
        {[&] { manager->RemoveLayer("Y"); }, "KivUIManager.RemoveLayer Error :: invalid layerName = Y"},
        {[&] { manager->ClearLayerChildren(5); }, "KivUIManager.ClearLayerChildren Error :: invalid layerID = 5"},
        {[&] { manager->ClearLayerChildren(std::string("Y")); }, "KivUIManager.ClearLayerChildren Error :: invalid layerName = Y"},
        {[&] { manager->ClearLayerChildren(Ref<RectTransform>{}); }, "KivUIManager.ClearLayerChildren Error :: layer is null"},
    };
    for (const auto& b : bad) {
        log.Clear();
        b.call();
        EXPECT_EQ(Count(b.text), 1u) << b.text;
    }

    // Three children, one of which destroys a sibling when it goes.
    struct DestroySibling : Behaviour {
        Ref<SceneObject> sibling;
        // Destroying b from within the destruction of a changes the list of children while the
        // layer is being emptied. A clear that relied on fixed indices or on b still being there
        // would break.
        void OnDestroy() override {
            if (sibling) DestroyNow(sibling);
        }
    };
    auto layer0 = manager->GetLayerById(0)->gameObject();
    auto a = SceneObject::Create("a", layer0);
    auto b = SceneObject::Create("b", layer0);
    SceneObject::Create("c", layer0);
    a->AddComponent<DestroySibling>()->sibling = b;
    manager->ClearLayerChildren(0);
    // The step lets pending destruction finish before the children are counted; the clears and the
    // layer removal below are followed by one for the same reason.
    Player::Step(0.016);
    EXPECT_EQ(layer0->childCount(), 0);

    // Only a direct child of a floating layer is cleared.
    auto sub = SceneObject::Create("sub", manager->FloatingLayerB()->gameObject());
    sub->AddComponent<RectTransform>();
    auto deep = SceneObject::Create("deep", sub);
    deep->AddComponent<RectTransform>();
    SceneObject::Create("leaf", deep);
    // The object deep lies two levels below the floating layer, so the call leaves its leaf alone.
    // The object sub is a direct child, so the next call removes deep from it, while sub itself
    // survives.
    manager->ClearSubFloatingLayer(deep->GetComponent<RectTransform>(), true);
    Player::Step(0.016);
    EXPECT_EQ(deep->childCount(), 1);
    manager->ClearSubFloatingLayer(sub->GetComponent<RectTransform>(), true);
    Player::Step(0.016);
    EXPECT_EQ(sub->childCount(), 0);

    manager->RemoveLayer("X");
    Player::Step(0.016);
    EXPECT_FALSE(manager->GetLayerByName("X"));
}

TEST_F(UiManager, AMissingStageWarnsAndYieldsNone) {
    // The root has the expected name but none of the children that a built one has, so the manager
    // finds no stage.
    auto root = SceneObject::Create("__KivUISystem");
    auto manager = KivUIManager::CreateKivUiManager(root, nullptr, nullptr);
    // Drops whatever creation logged, so that the three warnings counted below come from the three
    // layer calls.
    log.Clear();
    EXPECT_FALSE(manager->GetLayerById(0));
    EXPECT_EQ(manager->AddLayer("X"), -1);
    manager->ClearLayerChildren(0);
    // One warning per call, and all three share this text although none of them changes the scale
    // mode. The missing stage is noticed before the id is checked, hence no invalid layerID error.
    EXPECT_EQ(Count("KivUIManager.changeScaleModeType() not complete : _stage == null."), 3u);
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(UiManager, RenderToRTRendersTheUiCameraOnceIntoTheTexture) {
    auto manager = Started();
    auto texture = std::make_shared<RenderTexture>(64, 64, 24);
    texture->name = "rt";
    const auto& record = GraphicsDevice::record();
    // The record already holds passes from the earlier step, so the test compares against this
    // count and not against zero.
    const size_t before = record.passes().size();
    manager->RenderToRT(texture);
    // The texture is attached only for the one render; a target left in place would keep sending
    // later frames to it.
    EXPECT_FALSE(manager->UICamera()->targetTexture);
    ASSERT_EQ(record.passes().size(), before + 1);
    const auto& pass = record.passes().back();
    EXPECT_EQ(record.NameOf(pass.camera), "KivUICamera#");
    EXPECT_EQ(record.NameOf(pass.colorTarget), "rt");
}

}  // namespace

#include "OrvaneClient/ui/KivUIGlobalLogicBase.h"

namespace {

// An empty subclass is enough to attach the base as a component and to recognise it again by its
// type.
struct GameLogic : KivUIGlobalLogicBase {};

TEST_F(UiManager, TheHookIsTheFirstLogicComponentOnTheRoot) {
    auto row = std::shared_ptr<DisplayConfig>{};
    auto root = SceneObject::Create("__KivUISystem");
    // The logic is on the root before the manager starts, because the start is when the manager
    // looks for it and logs its absence.
    auto logic = root->AddComponent<GameLogic>();
    auto manager = KivUIManager::CreateKivUiManager(root, row, nullptr);
    Player::Step(0.016);
    EXPECT_EQ(dynamic_cast<GameLogic*>(manager->KivUIInterfaceLogic()), logic.get());
    EXPECT_EQ(Count("KivUIManager.Start : this manager can not find UI Interface Logic."), 0u);
    EXPECT_EQ(logic->UIManager().get(), manager.get());
    // Once the component is destroyed the manager must report no logic, not hand out the old
    // object.
    DestroyNow(logic);
    EXPECT_FALSE(manager->KivUIInterfaceLogic());
}

TEST_F(UiManager, TheLogicBaseWithoutARootLogsItsError) {
    auto logic = SceneObject::Create("logic")->AddComponent<GameLogic>();
    Player::Step(0.016);
    // A lone component starts the application object, which may build a root: take it away.
    while (auto root = SceneObject::Find(KivUIManager::PrefabName)) DestroyNow(root);
    UiLog::_logger = nullptr;  // the application object installed its bridge
    log.Clear();
    // Called by hand because the step above may already have found a root. With none in the scene
    // it logs the error and leaves the logic without a manager.
    logic->Initialization();
    EXPECT_FALSE(logic->UIManager());
    EXPECT_EQ(Count("Can not find KivUISystem Main in this scene. init fail ."), 1u);
}

}  // namespace

#include "Platform/Graphics/Texture2D.h"
#include "Platform/UI/Widgets.h"

namespace {

TEST_F(UiManager, BackgroundAndRenderTargetFades) {
    auto manager = Started();
    auto bgObject = manager->background()->gameObject();
    // A duration of zero takes full effect inside the call, so no step is needed before the
    // checks.
    manager->BGFadeIn(0);
    EXPECT_TRUE(bgObject->activeSelf());
    EXPECT_EQ(manager->GetBackgroundImage()->color, Color(1, 1, 1, 1));
    manager->BGFadeOut(0);
    EXPECT_FALSE(bgObject->activeSelf());

    manager->BGFadeIn(0);
    manager->BGFadeOut(0.5f);
    // Half of the 0.5 second fade has passed and the object is still active; it is switched off
    // only at the end of the fade, which the four further steps pass.
    Player::Step(0.25);
    EXPECT_TRUE(bgObject->activeSelf());
    for (int i = 0; i < 4; ++i) Player::Step(0.25);
    EXPECT_FALSE(bgObject->activeSelf());

    auto rtObject = manager->gameObject()->FindChild("KivUICanvas#/KivRT#");
    manager->RTFadeIn(0.5f);
    EXPECT_TRUE(rtObject->activeSelf());
    // The fade-out starts before the fade-in has advanced at all. After one second the object is
    // hidden, so the later request wins.
    manager->RTFadeOut(0.5f);
    for (int i = 0; i < 4; ++i) Player::Step(0.25);
    EXPECT_FALSE(rtObject->activeSelf());

    // The manager dies mid-fade: the completion finds none.
    manager->BGFadeIn(0);
    manager->BGFadeOut(0.5f);
    DestroyNow(manager->gameObject());
    // These steps run past the end of the 0.5 second fade, when its completion would touch the
    // destroyed manager. There is nothing to compare; getting through them is the test.
    for (int i = 0; i < 4; ++i) Player::Step(0.25);
}

TEST_F(UiManager, SetBackgroundImageTakesOnlyA2DTexture) {
    auto manager = Started();
    manager->BGScaleMode(ScaleModeType::normal);
    auto texture = std::make_shared<Texture2D>(4, 4);
    manager->SetBackgroundImage(texture, ScaleModeType::normal, BGAlignType::top);
    EXPECT_EQ(manager->GetBackgroundImage()->texture.get(), texture.get());
    // Set to normal once more, so that the envelopeScreen expected at the end can only come from
    // the next call.
    manager->BGScaleMode(ScaleModeType::normal);
    // A render texture is not a Texture2D: the earlier image is dropped rather than kept, and the
    // scale mode falls back to envelopeScreen although normal is passed in.
    manager->SetBackgroundImage(std::make_shared<RenderTexture>(4, 4, 0), ScaleModeType::normal, BGAlignType::top);
    EXPECT_FALSE(manager->GetBackgroundImage()->texture);
    EXPECT_EQ(manager->BGScaleMode(), ScaleModeType::envelopeScreen);
}

}  // namespace

#include <cmath>

namespace {

TEST_F(UiManager, ThePerspectiveUiCameraKeepsNearZeroButProjectsSoundly) {
    auto manager = KivUIManager::CreateKivUiManager3D(nullptr, nullptr);
    Player::Step(0.016);
    auto camera = manager->UICamera();
    EXPECT_EQ(camera->nearClipPlane, 0.0f);
    EXPECT_FALSE(camera->orthographic);
    // A near plane of zero makes the usual perspective depth terms collapse, so the matrix has to
    // be built from something other than the stored value.
    const Mat4 projection = camera->projectionMatrix();
    for (float v : projection.m) EXPECT_TRUE(std::isfinite(v));
    // A point on the canvas plane (z = -100 in view space) projects inside the depth range.
    const float z = projection(2, 2) * -100 + projection(2, 3);
    const float w = projection(3, 2) * -100 + projection(3, 3);
    EXPECT_GT(w, 0.0f);
    // The strict bound matters. With near taken as 0 the usual matrix has depth terms -1 and 0, so
    // z = 100, w = 100 and the ratio is exactly 1 at any distance.
    EXPECT_LT(std::fabs(z / w), 1.0f);
    EXPECT_EQ(manager->gameObject()->FindChild("KivUICanvas#")->GetComponent<Canvas>()->planeDistance, 100.0f);
    // Plane distance and camera offset are the same 100 that the projection check uses, so the
    // three numbers have to change together.
    EXPECT_EQ(camera->gameObject()->transform()->localPosition.z, -100.0f);
}

}  // namespace
