/*
 * Drives the graphics manager through whole frames and checks what it tells its pipeline,
 * renderers and listeners, and in which order. A recording pipeline writes each call into a shared
 * list; Start empties that list after initialisation and Take hands over what has gathered since.
 * Most state changes are made directly on the manager, while draw size, fades and projection are
 * settled in the late step that Frames runs. The manager, its hooks and the global keywords
 * outlive a single call, so the order of steps inside a test matters.
 */
#include <cmath>
#include <limits>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Threads/Log.h"
#include "RenderPipelineDoubles.h"

using namespace OrvaneEngine;
using Platform::LogCapture;
using Platform::LogType;
using RenderTest::Calls;
using RenderTest::RecordingPipeline;
using M = OrvaneGraphicsManager;
using Strings = std::vector<std::string>;

namespace {

class ManagerTest : public RenderTest::Fixture {
protected:
    std::shared_ptr<RecordingPipeline> pipeline;
    Platform::Ref<Platform::Camera> camera;
    // Builds a manager around a recording pipeline with the given number of renderers. The calls
    // made during initialisation are discarded, so a test starts from an empty list.
    M& Start(int renderers = 2) {
        camera = MainCamera();
        pipeline = std::make_shared<RecordingPipeline>(renderers);
        M::Initialize(pipeline, camera);
        Calls().clear();
        return *M::Instance();
    }
    static int CountOf(const Strings& calls, const std::string& call) {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

// Stands in for an impostor runner and writes its name with each call, so its place among the
// renderers' calls can be compared.
class Runner : public IImpostorRunner {
public:
    explicit Runner(std::string name) : name_(std::move(name)) {}
    void Pause() override { RenderTest::Note(name_, "Pause"), paused_ = true; }
    void Continue() override { RenderTest::Note(name_, "Continue"), paused_ = false; }
    bool IsPaused() const override { return paused_; }

private:
    std::string name_;
    bool paused_ = false;
};

}  // namespace

TEST_F(ManagerTest, InitializeBuildsOneKeptManagerAndStoresThePipelineLast) {
    LogCapture log;
    // Asking before initialisation returns null and logs a message, while IsInited answers without
    // creating the manager.
    EXPECT_EQ(M::Instance(), nullptr);
    EXPECT_TRUE(log.Contains("GraphicsManager has not be initialized! Call 'Initialize' first."));
    EXPECT_FALSE(M::IsInited());

    auto& m = Start();
    EXPECT_EQ(m.gameObject()->name, "OrvaneGraphicsManager");
    // The pipeline saw no stored pipeline while it was being initialised, so its initialisation
    // code must not fetch itself through the manager.
    EXPECT_EQ(pipeline->seenDuringInit, nullptr);
    EXPECT_EQ(m.Pipeline(), pipeline);
    EXPECT_EQ(m.MainCamera, camera);
    EXPECT_FLOAT_EQ(m.Environment()->GetTime(), 16.59f);

    // A second Initialize reuses the manager and releases the old pipeline.
    auto second = std::make_shared<RecordingPipeline>(1);
    M::Initialize(second, camera);
    EXPECT_EQ(M::Instance(), &m);
    // The old pipeline has given up its renderers although this test still holds a pointer to it.
    EXPECT_TRUE(pipeline->Renders.empty());
    EXPECT_EQ(m.Pipeline(), second);
}

TEST_F(ManagerTest, InitializeWithoutAnyCameraLetsTheBaseRendererMakeItsOwn) {
    LogCapture log;
    // With neither argument given, the base pipeline is used and its renderer creates a camera.
    // MainCamera stays empty, and one warning is logged.
    M::Initialize(nullptr, nullptr);
    auto& m = *M::Instance();
    EXPECT_FALSE(m.MainCamera);
    EXPECT_EQ(m.OutputTarget, nullptr);
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    ASSERT_EQ(m.Pipeline()->Renders.size(), 1u);
    auto own = m.Pipeline()->Renders[0]->DrawCamera;
    ASSERT_TRUE(own);
    EXPECT_EQ(own->gameObject()->name, "OrvaneRenderer");
    // The camera's object hangs below the manager's, so it belongs to the manager's part of the
    // scene.
    EXPECT_EQ(own->gameObject()->parent(), m.gameObject());

    // The base pipeline on a camera with a target: one plain renderer drawing into it.
    camera = MainCamera();
    camera->targetTexture = std::make_shared<Platform::RenderTexture>(64, 32, 0);
    M::Initialize(nullptr, camera);
    ASSERT_EQ(m.Pipeline()->Renders.size(), 1u);
    EXPECT_EQ(m.Pipeline()->Renders[0]->DrawCamera, camera);
    // The target is taken over from the camera, so drawing goes into that texture and not to the
    // screen.
    EXPECT_EQ(m.Pipeline()->Renders[0]->DrawTarget(), camera->targetTexture);
    // The pipeline in use set again is initialised again: a second base renderer.
    m.Pipeline(m.Pipeline());
    EXPECT_EQ(m.Pipeline()->Renders.size(), 2u);
}

TEST_F(ManagerTest, LateStepHandsTheDrawSizeOnlyWhenItChanges) {
    struct Row {
        // The rows build on each other: each expects the size and the last warned scale left by
        // the row before, so they cannot be reordered freely.
        int screenW, screenH;
        // Both screen sides are multiplied by this: 1080 and 1920 at 0.75 give 810 and 1440. At
        // 0.0001 they give 0.108 and 0.192, which is no usable size.
        float scale;
        int w, h;       // the size in force after the step
        bool resized;   // whether the pipeline heard
        // Not-a-number differs from itself, so a plain comparison with the last warned scale would
        // warn in each frame. The repeated row expects silence.
        int warnings;
    } rows[] = {
        {1080, 2341, 1, 1080, 2342, true, 0},   // odd heights go up to even
        {1080, 2341, 1, 1080, 2342, false, 0},  // the same size again: nothing
        {1080, 1920, 0.75f, 810, 1440, true, 0},
        {1080, 1920, 0, 810, 1440, false, 1},   // no draw size: the last one kept, one warning
        {1080, 1920, 0, 810, 1440, false, 0},   // the same scale warns once
        {1080, 1920, -1, 810, 1440, false, 1},
        {1080, 1920, std::numeric_limits<float>::quiet_NaN(), 810, 1440, false, 1},
        {1080, 1920, std::numeric_limits<float>::quiet_NaN(), 810, 1440, false, 0},
        {1080, 1920, 0.0001f, 810, 1440, false, 1},  // less than a pixel
        {1080, 1920, 0.5f, 540, 960, true, 0},
    };
    auto& m = Start(1);
    for (const auto& r : rows) {
        Platform::Screen::SetResolution(r.screenW, r.screenH);
        m.DrawBufferScale = r.scale;
        // A capture for each row keeps the warnings of earlier rows out of the count.
        LogCapture log;
        Frames(1);
        const auto calls = Take();
        EXPECT_EQ(m.AdaptWidth(), r.w) << r.scale;
        EXPECT_EQ(m.AdaptHeight(), r.h) << r.scale;
        EXPECT_EQ(CountOf(calls, "pipe:OnResize"), r.resized ? 1 : 0) << r.scale;
        EXPECT_EQ(static_cast<int>(log.Count(LogType::Warning)), r.warnings) << r.scale;
    }
}

TEST_F(ManagerTest, SetEnvironmentSwitchesAtOnceOrFades) {
    auto& m = Start(1);
    auto target = std::make_shared<Environment>();
    // A null environment is refused whole: the hour keeps its starting value and does not become
    // 3.
    m.SetEnvironment(nullptr, 3, 0, nullptr);  // ignored
    EXPECT_FLOAT_EQ(m.EnvironmentTime(), 16.59f);

    // Zero duration applies everything inside the call: the record, the manager's hour, the
    // record's own hour and a single refresh, with no frame run in between.
    m.SetEnvironment(target, 6, 0, nullptr);
    EXPECT_EQ(m.Environment(), target);
    EXPECT_FLOAT_EQ(m.EnvironmentTime(), 6);
    EXPECT_FLOAT_EQ(target->GetTime(), 6);
    EXPECT_FALSE(m.EnvInterpolating());
    EXPECT_EQ(CountOf(Take(), "pipe:OnEnvironmentChanged"), 1);

    // A duration with no environment in force switches at once as well.
    m.Environment(nullptr);
    auto other = std::make_shared<Environment>();
    m.SetEnvironment(other, 9, 2, nullptr);
    EXPECT_EQ(m.Environment(), other);
    EXPECT_FLOAT_EQ(m.EnvironmentTime(), 9);
    EXPECT_FALSE(m.EnvInterpolating());
}

TEST_F(ManagerTest, ACompletedFadeLeavesTheRequestedHourAndCallsBackOnceAfterTheRefresh) {
    auto& m = Start(1);
    auto target = std::make_shared<Environment>();
    int completions = 0;
    m.SetEnvironment(target, 18, 1, [&] {
        ++completions;
        RenderTest::Note("sample", "onComplete");
    });
    EXPECT_TRUE(m.EnvInterpolating());
    // The manager works on a separate record during the fade, so the target is not in force until
    // the end.
    EXPECT_NE(m.Environment(), target);  // the blended record is in force
    EXPECT_TRUE(Take().empty());         // no refresh before the next late step
    // These steps carry the one-second fade past its end, and the callback count below shows that
    // the extra steps do not complete it again.
    Frames(45);
    const auto calls = Take();
    EXPECT_FALSE(m.EnvInterpolating());
    EXPECT_EQ(m.Environment(), target);
    EXPECT_FLOAT_EQ(m.EnvironmentTime(), 18);
    EXPECT_EQ(completions, 1);
    ASSERT_GE(calls.size(), 2u);
    const auto done = std::find(calls.begin(), calls.end(), "sample:onComplete");
    ASSERT_NE(done, calls.end());
    // The layer note "r0.b" is the last one of a refresh with one renderer, so finding it just
    // before the callback means the whole refresh had finished.
    EXPECT_EQ(*(done - 1), "r0.b:OnEnvironmentChange");  // the completion's refresh came first
    // More than two refreshes means that intermediate blends reached the pipeline, not just the
    // final state.
    EXPECT_GT(CountOf(calls, "pipe:OnEnvironmentChanged"), 2);  // the fade refreshed on its way
}

TEST_F(ManagerTest, PauseRunsOncePerStateInOrder) {
    Runner snapshot("snapshot"), atlas("atlas");
    SceneLayers::Hooks().impostorSnapshot = [&] { return &snapshot; };
    SceneLayers::Hooks().impostorAtlas = [&] { return &atlas; };
    auto& m = Start(3);
    Platform::DestroyNow(pipeline->At(1)->gameObject());  // a dead renderer does not stop the rest
    // The destruction may have left notes of its own, which would disturb the exact lists compared
    // below.
    Calls().clear();
    m.SetPause(true);
    m.SetPause(true);
    // The runners pause first, then the renderers are deactivated from the last to the first; r1
    // is gone and skipped. The second SetPause(true) adds nothing.
    EXPECT_EQ(Take(), (Strings{"snapshot:Pause", "atlas:Pause", "r2:OnDeactivated", "r0:OnDeactivated"}));
    EXPECT_TRUE(m.IsPaused());
    m.SetPause(false);
    m.SetPause(false);
    // Resuming runs the renderers forwards, the opposite direction to pausing, with the runners
    // again ahead of them.
    EXPECT_EQ(Take(), (Strings{"snapshot:Continue", "atlas:Continue", "r0:OnActivated", "r2:OnActivated"}));
}

TEST_F(ManagerTest, ReleaseKeepsTheManagerWithoutPipelineOrCamera) {
    auto& m = Start(1);
    M::Release();
    EXPECT_EQ(m.Pipeline(), nullptr);
    EXPECT_FALSE(m.MainCamera);
    // Without an environment the hour reads -1, which callers can tell from a real time of day.
    EXPECT_FLOAT_EQ(m.EnvironmentTime(), -1);
    EXPECT_TRUE(M::IsInited());
    // Without a pipeline a quality change is only stored and raised.
    int raised = 0;
    M::OnQualityChangeMessage.Add([&] { ++raised; });
    Calls().clear();
    m.GraphicsQuality(EGraphicsQuality::Low);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(m.GraphicsQuality(), EGraphicsQuality::Low);
    EXPECT_TRUE(Take().empty());
    EXPECT_THROW(m.CameraShake(1, 1), OrvaneEngineCore::NotImplementedException);
}

TEST_F(ManagerTest, QualityFansOutThenRaisesThenRefreshes) {
    auto& m = Start(1);
    // The listener reads the quality back from the manager, so the noted 2 shows that the new
    // value is stored before the event is raised.
    M::OnQualityChangeMessage.Add([&] { RenderTest::Note("listener", std::to_string(static_cast<int>(m.GraphicsQuality())).c_str()); });
    m.GraphicsQuality(EGraphicsQuality::Middle);
    // The environment refresh comes last, after the listeners, so changes they make are in place
    // before the layers are told.
    EXPECT_EQ(Take(), (Strings{"pipe:OnQualityChanged", "r0:OnQualityChanged", "listener:2", "pipe:OnEnvironmentChanged",
                               "r0:OnEnvironmentChange", "r0.a:OnEnvironmentChange", "r0.b:OnEnvironmentChange"}));
}

TEST_F(ManagerTest, KeywordsSwitchOnlyOnAChange) {
    auto& m = Start(0);
    // The switch messages are checked with debugging on. Two messages for four calls show that
    // repeating a state is ignored.
    M::IsDebug = true;
    LogCapture log;
    m.SetShaderKeyWordEnable("_FOG_ON");
    m.SetShaderKeyWordEnable("_FOG_ON");
    EXPECT_TRUE(Platform::Shader::IsKeywordEnabled("_FOG_ON"));
    m.SetShaderKeyWordDisable("_FOG_ON");
    m.SetShaderKeyWordDisable("_FOG_ON");
    EXPECT_FALSE(Platform::Shader::IsKeywordEnabled("_FOG_ON"));
    EXPECT_EQ(log.Texts(), (Strings{"打开ShaderKeyWord:_FOG_ON", "关闭ShaderKeyWord:_FOG_ON"}));
    EXPECT_EQ(log.Count(LogType::Error), 2u);
}

TEST_F(ManagerTest, AdaptedProjectionFollowsTheClosedFormAndIsCached) {
    Platform::Screen::SetResolution(1080, 2340);
    auto& m = Start(0);
    struct Row {
        bool ortho;
    } rows[] = {{false}, {true}};
    for (const auto& r : rows) {
        camera->orthographic = r.ortho;
        // The field of view changes along with the mode because the cached matrix is rebuilt for a
        // new angle and not for the orthographic flag alone.
        camera->fieldOfView = r.ortho ? 50.f : 40.f;  // a new input: rebuilt
        m.CurrentMode = EScreenAdaptMode::KeepHorizontall;
        Frames(1);
        const float n = camera->nearClipPlane, f = camera->farClipPlane;
        const float t = std::tan(camera->fieldOfView * 3.14159265358979f / 180.0f * 0.5f);
        // The half width comes from a fixed aspect and ignores the real screen; the half height is
        // that width times 2340 / 1080, about 2.17. A taller screen therefore shows more
        // vertically and the same horizontally.
        const float halfW = m.fixAsp * n * t, halfH = m.fixAsp * (2340.f / 1080.f) * n * t;
        Platform::Mat4 e;
        if (r.ortho) {
            e(0, 0) = 1 / halfW, e(1, 1) = 1 / halfH, e(2, 2) = 2 / (n - f), e(2, 3) = (n + f) / (n - f), e(3, 3) = 1;
        } else {
            e(0, 0) = n / halfW, e(1, 1) = n / halfH, e(2, 2) = (n + f) / (n - f), e(2, 3) = 2 * f * n / (n - f), e(3, 2) = -1;
        }
        const auto p = camera->projectionMatrix();
        // The tolerance grows with entries above 1 and stays at 1e-5 for smaller ones, so large
        // and tiny terms are judged fairly.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(p.m[i], e.m[i], 1e-5f * std::max(1.f, std::fabs(e.m[i]))) << r.ortho << i;
    }
    // Orthographic now; a move below Epsinon and the switch to perspective keep the cache.
    const auto cached = m.AdaptedProjection();
    camera->fieldOfView += 0.00005f;
    camera->orthographic = false;
    Frames(1);
    // A 1 in the last element marks an orthographic matrix. The camera is set to perspective, yet
    // the cached form is still in use.
    EXPECT_EQ(camera->projectionMatrix()(3, 3), 1.f);
    EXPECT_EQ(m.AdaptedProjection()(0, 0), cached(0, 0));
    camera->fieldOfView += 1;
    Frames(1);
    // One whole degree exceeds the threshold, so the matrix is rebuilt and now picks up the
    // earlier switch to perspective: the last element is 0 and the one beside it is -1.
    EXPECT_EQ(camera->projectionMatrix()(3, 3), 0.f);
    EXPECT_EQ(camera->projectionMatrix()(3, 2), -1.f);
    // Back to KeepVertical: the camera's own projection again.
    m.CurrentMode = EScreenAdaptMode::KeepVertical;
    // The mode takes effect in the late step, so a frame has to pass before AdaptMode and the
    // projection follow it.
    Frames(1);
    EXPECT_EQ(m.AdaptMode(), EScreenAdaptMode::KeepVertical);
    const auto own = Platform::Mat4::Perspective(camera->fieldOfView, camera->aspect(), camera->nearClipPlane,
                                                 camera->farClipPlane);
    EXPECT_NEAR(camera->projectionMatrix()(0, 0), own(0, 0), 1e-5f);
}

TEST_F(ManagerTest, DrawBufferFormatFallsBackOnceWithItsWarnings) {
    auto noHalf = Platform::DeviceProfile::Emulator();
    noHalf.renderableFormats.Remove(Platform::RenderTextureFormat::ARGBHalf);
    using F = Platform::RenderTextureFormat;
    struct Row {
        const char* what;
        Platform::DeviceProfile profile;
        F format;
        Strings warnings;
    } rows[] = {
        {"Mali", Platform::DeviceProfile::Mali(), F::RGB111110Float, {}},
        {"emulator", Platform::DeviceProfile::Emulator(), F::ARGBHalf, {"RGB111110Float is not supported!"}},
        {"neither", noHalf, F::ARGB32, {"RGB111110Float is not supported!", "ARGBHalf is not supported!"}},
    };
    for (const auto& r : rows) {
        Fresh();
        // The chosen format is remembered statically, so it has to be cleared or the first row's
        // choice would answer for all rows.
        M::Reset();
        Platform::GraphicsDevice::SetProfile(r.profile);
        LogCapture log;
        EXPECT_EQ(M::GetDrawBufferFormat(), r.format) << r.what;
        // The second read repeats the answer without adding to the warnings compared below.
        EXPECT_EQ(M::GetDrawBufferFormat(), r.format) << r.what;
        EXPECT_EQ(log.Texts(), r.warnings) << r.what;
    }
    // Set after the first read: returned unchecked.
    M::SetDrawBufferFormat(F::RGB111110Float);
    LogCapture log;
    EXPECT_EQ(M::GetDrawBufferFormat(), F::RGB111110Float);
    EXPECT_TRUE(log.Texts().empty());
}

TEST_F(ManagerTest, ScaleHelperConvertsForTheMainCameraOnly) {
    auto& m = Start(0);
    m.DrawBufferScale = 0.5f;
    auto other = Platform::SceneObject::Create("Other")->AddComponent<Platform::Camera>();
    camera->transform()->position({1, 2, -10});
    // Both cameras share one position, so a difference between their results can come only from
    // the scaling.
    other->transform()->position({1, 2, -10});
    const Platform::Vec3 screen{300, 200, 15}, world{0.5f, 1.5f, 3};
    auto near = [](const Platform::Vec3& a, const Platform::Vec3& b) {
        return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
    };
    // At scale 0.5 the screen point 300, 200 is looked up at 150, 100. The opposite conversion
    // divides by the scale, which brings buffer coordinates back to screen ones.
    EXPECT_TRUE(near(CameraScaleHelper::OVScreenToWorldPoint(*camera, screen), camera->ScreenToWorldPoint(screen * 0.5f)));
    EXPECT_TRUE(near(CameraScaleHelper::OVWorldToScreenPoint(*camera, world), camera->WorldToScreenPoint(world) / 0.5f));
    EXPECT_TRUE(near(CameraScaleHelper::OVScreenPointToRay(*camera, screen).direction,
                     camera->ScreenPointToRay(screen * 0.5f).direction));
    EXPECT_TRUE(near(CameraScaleHelper::OVScreenToWorldPoint(*other, screen), other->ScreenToWorldPoint(screen)));
    EXPECT_TRUE(near(CameraScaleHelper::OVWorldToScreenPoint(*other, world), other->WorldToScreenPoint(world)));
    // Without a manager: the lookup's error, unscaled.
    M::Reset();
    LogCapture log;
    EXPECT_TRUE(near(CameraScaleHelper::OVScreenToWorldPoint(*camera, screen), camera->ScreenToWorldPoint(screen)));
    EXPECT_EQ(log.Count(LogType::Error), 1u);
}

TEST_F(ManagerTest, RefreshImpostorAsksTheInstancedRenderer) {
    // Counts the forced updates; the other members exist to satisfy the interface.
    struct Instanced : IInstancedRenderer {
        int forced = 0;
        void SetVisible(bool) override {}
        void ForceUpdateAllGeometryInstancingGroup() override { ++forced; }
        void ManualRender(const Platform::Ref<Platform::Camera>&, bool) override {}
        bool IsObjectActive() const override { return true; }
    } instanced;
    auto& m = Start(0);
    m.RefreshImpostor();  // no instanced renderer in this build: nothing
    // The hook is filled after the manager has started and is still found, so it is looked up at
    // each refresh. It returns the address of a local, valid until this test ends.
    SceneLayers::Hooks().instancedRenderer = [&]() -> IInstancedRenderer* { return &instanced; };
    m.RefreshImpostor();
    EXPECT_EQ(instanced.forced, 1);
}
