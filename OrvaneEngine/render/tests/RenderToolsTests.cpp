// The small render tools: debug switches, global uniforms, the probe refresher with and without a
// time-of-day player, and the frame-rate overlay on a test clock.
#include <gmock/gmock.h>

#include "OrvaneEngine/render/Sky/PlayTOD.h"
#include "OrvaneEngine/render/Tools/DebugToolManager.h"
#include "OrvaneEngine/render/Tools/FPS.h"
#include "OrvaneEngine/render/Tools/GlobalUniformSettingUtils.h"
#include "OrvaneEngine/render/Tools/UpdateProbeHelper.h"
#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/OVScene.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Threads/Log.h"
#include "RenderPipelineDoubles.h"

using namespace OrvaneEngine;

namespace {

// Gives each test an empty switch board and a private log. The board is a singleton, so switches
// and listeners left by one test would otherwise reach the next.
class RenderToolsTest : public RenderTest::Fixture {
protected:
    // Messages caught by the sink since the test began, or since the test last cleared them.
    std::vector<Platform::LogMessage> logs;
    void SetUp() override {
        Fixture::SetUp();
        DebugToolManager::Instance().Reset();
        Platform::Log::SetSink([this](const Platform::LogMessage& m) { logs.push_back(m); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to be removed before the fixture is destroyed.
        Platform::Log::SetSink(nullptr);
        DebugToolManager::Instance().Reset();
        Fixture::TearDown();
    }
};

// Stands in for the instanced renderer and remembers each visibility it was told, in order, so
// both the value and the number of calls can be checked.
struct Instanced : IInstancedRenderer {
    std::vector<bool> visible;
    void SetVisible(bool v) override { visible.push_back(v); }
    void ForceUpdateAllGeometryInstancingGroup() override {}
    void ManualRender(const Platform::Ref<Platform::Camera>&, bool) override {}
    bool IsObjectActive() const override { return true; }
};

}  // namespace

TEST_F(RenderToolsTest, UnsetSwitchReadsTrueAndAClickStoresAndNotifiesFalse) {
    auto& board = DebugToolManager::Instance();
    std::vector<std::string> heard;
    // Listeners capture locals by reference, so they may run only while this test body is alive.
    // The "=" or "!" suffix records whether the stored value already matched the one being
    // announced.
    board.addOneSwitchCallBack(SwitchKey::ShowBullet, OrvaneEngineCore::CallBack<bool>("first", [&](bool v) {
        // The switch is stored before its chain runs.
        heard.push_back(std::string("a:") + (v ? "1" : "0") + (DebugToolManager::Instance().getSwitchValue(SwitchKey::ShowBullet) == v ? "=" : "!"));
    }));
    board.addOneSwitchCallBack(SwitchKey::ShowBullet, OrvaneEngineCore::CallBack<bool>("second", [&](bool v) { heard.push_back(std::string("b:") + (v ? "1" : "0")); }));
    EXPECT_TRUE(board.getSwitchValue(SwitchKey::ShowBullet));
    // A click stores the opposite of the current value: unset reads true, so the first click gives
    // false and the second true. Both listeners hear each click in the order they were added.
    board.onSwitchBtnClicked(SwitchKey::ShowBullet);
    EXPECT_FALSE(board.getSwitchValue(SwitchKey::ShowBullet));
    board.onSwitchBtnClicked(SwitchKey::ShowBullet);
    EXPECT_THAT(heard, testing::ElementsAre("a:0=", "b:0", "a:1=", "b:1"));
    // Replacing the chain drops the old listeners.
    board.setOneSwitchCallBack(SwitchKey::ShowBullet, OrvaneEngineCore::CallBack<bool>("only", [&](bool) { heard.push_back("only"); }));
    // The switch is already true after the second click, yet setting true again still notifies:
    // the four earlier entries grow to five.
    board.setSwitchValue(SwitchKey::ShowBullet, true);
    EXPECT_EQ(heard.back(), "only");
    EXPECT_EQ(heard.size(), 5u);
}

TEST_F(RenderToolsTest, SceneSwitchesReachTheActiveSceneAndOnlyNotifyWithoutOne) {
    auto& board = DebugToolManager::Instance();
    Instanced inst;
    // The hook hands out a local object, so switches that act on instancing end up in
    // inst.visible.
    SceneLayers::Hooks().instancedRenderer = [&]() -> IInstancedRenderer* { return &inst; };
    int notified = 0;
    for (auto key : {SwitchKey::ShowSceneObj, SwitchKey::ShowTerrain})
        board.addOneSwitchCallBack(key, OrvaneEngineCore::CallBack<bool>("n", [&](bool) { ++notified; }));
    // No scene: stored and notified only.
    board.setSwitchValue(SwitchKey::ShowSceneObj, false);
    board.setSwitchValue(SwitchKey::ShowTerrain, false);
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(board.getSwitchValue(SwitchKey::ShowTerrain));

    auto scene = Platform::SceneObject::Create("Scene")->AddComponent<OVScene>();
    scene->SetPathForTest("SceneResourcesData/SampleWorld");
    ASSERT_TRUE(OVSceneManager::SetActiveScene(scene));
    // The scene addresses its layers by integer, hence the casts from the enum.
    const auto entity = static_cast<int32_t>(SceneLoadType::Entity), terrain = static_cast<int32_t>(SceneLoadType::Terrain);
    // The board already holds false from the part without a scene. Setting it again must still be
    // applied, which shows that an unchanged value is not filtered out. Terrain stays enabled
    // because each key drives its own layer.
    board.setSwitchValue(SwitchKey::ShowSceneObj, false);
    EXPECT_FALSE(scene->GetEnable(entity));
    EXPECT_TRUE(scene->GetEnable(terrain));
    board.setSwitchValue(SwitchKey::ShowTerrain, false);
    EXPECT_FALSE(scene->GetEnable(terrain));
    board.setSwitchValue(SwitchKey::ShowSceneObj, true);
    EXPECT_TRUE(scene->GetEnable(entity));
    // One entry in inst.visible proves that this key reaches the instanced renderer and that the
    // object, terrain and effect switches do not.
    board.setSwitchValue(SwitchKey::ShowGeometryInst, false);
    board.setSwitchValue(SwitchKey::ShowEffect, false);  // read elsewhere; acts on nothing here
    EXPECT_THAT(inst.visible, testing::ElementsAre(false));
    // The active scene is global state; clearing it keeps this scene out of later tests.
    OVSceneManager::SetActiveScene(nullptr);
}

TEST_F(RenderToolsTest, StopTimeWatchLogsTheMillisecondsItReturns) {
    auto& board = DebugToolManager::Instance();
    // The flag chooses between starting from zero and carrying on from the time already counted.
    // Here the watch restarts, so 0.25 s on the test clock comes back as 250 ms.
    board.beginTimeWatch(true);
    clock.Advance(0.25);
    const double ms = board.stopTimeWatch(true, "load took ");
    EXPECT_DOUBLE_EQ(ms, 250.0);
    ASSERT_FALSE(logs.empty());
    // std::to_string prints six decimals, so the expected line ends in 250.000000.
    EXPECT_EQ(logs.back().text, "load took " + std::to_string(ms));
    logs.clear();
    board.beginTimeWatch(false);  // keeps counting from 250
    clock.Advance(0.5);
    // 250 ms carried over plus 500 ms makes 750. With the first argument false the text is ignored
    // and nothing is logged.
    EXPECT_DOUBLE_EQ(board.stopTimeWatch(false, "quiet"), 750.0);
    EXPECT_TRUE(logs.empty());
}

TEST_F(RenderToolsTest, GlobalUniformsSkipNamesWithoutValues) {
    auto tools = Platform::SceneObject::Create("Globals")->AddComponent<GlobalUniformSettingUtils>();
    auto tex = std::make_shared<Platform::Texture2D>(2, 2);
    // Names and values pair up by index. _F1 and _T1 have no value and must be left alone; the
    // second colour has no name and is ignored.
    tools->FloatUniformName = {"_F0", "_F1"};
    tools->FloatUniformValues = {0.5f};
    tools->ColorUniformName = {"_C0"};
    tools->ColorUniformValues = {{0, 1, 0, 1}, {1, 1, 1, 1}};
    tools->TextureUniformName = {"_T0", "_T1"};
    tools->TextureUniformValues = {tex};
    // A marker set beforehand: if the missing value were pushed as a default, the 7 would be lost.
    Platform::Shader::SetGlobalFloat("_F1", 7);
    Frames(1);
    EXPECT_FLOAT_EQ(Platform::Shader::GetGlobalFloat("_F0"), 0.5f);
    EXPECT_FLOAT_EQ(Platform::Shader::GetGlobalFloat("_F1"), 7);
    EXPECT_EQ(Platform::Shader::GetGlobalColor("_C0"), (Platform::Color{0, 1, 0, 1}));
    EXPECT_EQ(Platform::Shader::GetGlobalTexture("_T0"), tex);
    EXPECT_EQ(Platform::Shader::GetGlobalTexture("_T1"), nullptr);
    // Pushed every frame: a value set elsewhere is put back.
    Platform::Shader::SetGlobalFloat("_F0", 3);
    Frames(1);
    EXPECT_FLOAT_EQ(Platform::Shader::GetGlobalFloat("_F0"), 0.5f);
}

TEST_F(RenderToolsTest, ProbeWithoutPlayerRefreshesEveryFrameAndHelperSwitchesOff) {
    auto object = Platform::SceneObject::Create("Probe");
    auto probe = object->AddComponent<Platform::ReflectionProbe>();
    auto helper = object->AddComponent<UpdateProbeHelper>();
    // The helper finds the probe on its own object during its first frame, so its choices can be
    // checked only after a frame has run.
    Frames(1);
    EXPECT_EQ(helper->TheProbe.get(), probe.get());
    EXPECT_EQ(probe->mode, Platform::ReflectionProbeMode::Realtime);
    EXPECT_EQ(probe->refreshMode, Platform::ReflectionProbeRefreshMode::EveryFrame);
    // With no player to ask for updates the probe refreshes itself each frame, leaving the helper
    // nothing to do.
    EXPECT_FALSE(helper->enabled());
    const int before = probe->renderCount();
    Frames(2);
    // A lower bound, so an additional render within the two frames does not fail the test.
    EXPECT_GE(probe->renderCount(), before + 2);
}

TEST_F(RenderToolsTest, ProbeRefreshesOnThePlayersRequestAndClearsIt) {
    auto tod = Platform::SceneObject::Create("TOD")->AddComponent<PlayTOD>();
    // The helper picks its mode in its first frame according to whether a player exists, so the
    // player has to be in place by then.
    ASSERT_EQ(PlayTOD::instance, tod.get());
    auto object = Platform::SceneObject::Create("Probe");
    auto probe = object->AddComponent<Platform::ReflectionProbe>();
    auto helper = object->AddComponent<UpdateProbeHelper>();
    Frames(1);  // start: the first routine waits a frame
    EXPECT_EQ(probe->refreshMode, Platform::ReflectionProbeRefreshMode::ViaScripting);
    EXPECT_EQ(probe->timeSlicingMode, Platform::ReflectionProbeTimeSlicingMode::AllFacesAtOnce);
    EXPECT_EQ(helper->playTOD, tod.get());
    Frames(2);
    EXPECT_EQ(helper->RenderId, 1);
    // Baseline taken after the initial render; from here on the count may rise only when the
    // player asks.
    const int settled = probe->renderCount();
    Frames(3);
    EXPECT_EQ(probe->renderCount(), settled);  // no request, no render
    tod->UpdateProbes = true;
    // The loop is bounded: a request that is never cleared ends in a failed expectation after
    // eight frames instead of an endless loop.
    for (int i = 0; i < 8 && tod->UpdateProbes; ++i) Frames(1);
    EXPECT_FALSE(tod->UpdateProbes);
    Frames(2);  // the routine renders a frame after the request; finished the frame after
    EXPECT_GT(helper->RenderId, 1);
    EXPECT_TRUE(probe->IsFinishedRendering(helper->RenderId));
    // Unlike the case without a player, the helper must stay enabled to serve later requests.
    EXPECT_TRUE(helper->enabled());
}

TEST_F(RenderToolsTest, FpsAveragesTheLastSixtyFramesAtSixty) {
    auto fps = MainCamera()->gameObject()->AddComponent<FPS>();
    // Checked before any step, so these settings must be applied as soon as the component is
    // added.
    EXPECT_EQ(Platform::Application::targetFrameRate(), 9999);
    EXPECT_TRUE(Platform::Application::runInBackground());
    EXPECT_EQ(fps->Style.fontSize, 30);
    EXPECT_EQ(fps->Style.normal.textColor, (Platform::Color{1, 0, 0, 1}));
    for (int i = 0; i < 120; ++i) Platform::Player::Step(1.0 / 30);
    EXPECT_NEAR(fps->fps(), 30, 0.01);
    // Enough frames to push out the slower ones. An average over the whole run would be 240 frames
    // in 4 + 2 seconds, or 40, well outside the tolerance.
    for (int i = 0; i < 120; ++i) Platform::Player::Step(1.0 / 60);
    EXPECT_NEAR(fps->fps(), 60, 0.01);
}

// A clock paused from the start gives a frame-time sum of 0: the rate stays the last one (none yet)
// instead of becoming infinite, and the window stays defined.
TEST_F(RenderToolsTest, FpsKeepsTheLastRateOnAPausedClock) {
    auto fps = MainCamera()->gameObject()->AddComponent<FPS>();
    for (int i = 0; i < 3; ++i) Platform::Player::Step(0);
    EXPECT_EQ(fps->fps(), 0.f);
    // The three zero-length frames must also leave the window: counting them would give 103 frames
    // in 1.667 seconds, about 61.8.
    for (int i = 0; i < 100; ++i) Platform::Player::Step(1.0 / 60);
    EXPECT_NEAR(fps->fps(), 60, 0.01);
}

TEST_F(RenderToolsTest, FpsLabelsTextsAndPlaces) {
    auto fps = MainCamera()->gameObject()->AddComponent<FPS>();
    // 0.0625 is exact in binary, so the texts need no tolerance: 1 / 0.0625 = 16 frames per second
    // and 62.5 ms.
    for (int i = 0; i < 20; ++i) Platform::Player::Step(0.0625);
    // What the frame's GUI pass drew, as the record holds it.
    const auto& labels = Platform::GraphicsDevice::record().guiLabels();
    // Stops the test here if a label is missing, because the checks below index all three.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "FPS: 16(16)");
    EXPECT_EQ(labels[1].text, "FameTime(ms): 62.5(62.5)");
    EXPECT_EQ(labels[2].text, "Screen: 1280x720");
    // The labels share one size and differ only in position, given as x, y, width and height.
    const Platform::Rect places[] = {{490, 30, 100, 20}, {440, 60, 100, 20}, {510, 90, 100, 20}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i].x, places[i].x) << i;
        EXPECT_EQ(labels[i].y, places[i].y) << i;
        EXPECT_EQ(labels[i].width, 100) << i;
        EXPECT_EQ(labels[i].height, 20) << i;
        EXPECT_EQ(labels[i].fontSize, 30) << i;
        EXPECT_EQ(labels[i].color, (Platform::Color{1, 0, 0, 1})) << i;
    }
    // Each frame's record holds its own pass only.
    Platform::Player::Step(0.0625);
    // The record is fetched again after the step; labels piling up across frames would make six.
    EXPECT_EQ(Platform::GraphicsDevice::record().guiLabels().size(), 3u);
    // The canonical text is searched for one complete label, which ties position, size, colour and
    // wording together in the serialised form.
    EXPECT_NE(Platform::GraphicsDevice::record().Canonical().find("label [490 30 100 20] size 30 color [1 0 0 1] \"FPS: 16(16)\""),
              std::string::npos);
}
