/*
 * Drives a recording pipeline through resizes, environment and quality changes, frames, light
 * changes and release, and compares the calls its doubles record with exact, ordered lists. The
 * doubles share one list: Calls() reaches it, and Take() hands over what has gathered and leaves
 * it empty, so a later check sees just the calls made since. Initialising records calls too, which
 * is why tests of a single action clear the list first. Released objects go at the end of a frame,
 * so a frame must run before their absence can be checked. Camera order and fog are read from the
 * device record and global render state instead.
 */
#include <functional>

#include "Platform/Graphics/Light.h"
#include "RenderPipelineDoubles.h"

using namespace OrvaneEngine;
using RenderTest::Calls;
using RenderTest::RecordingPipeline;
using Strings = std::vector<std::string>;

namespace {
class PipelineTest : public RenderTest::Fixture {};
}  // namespace

// Order is part of the contract here: the pipeline reacts first, then r0 with its steps a and b,
// then r1 with its own. The quality row lists no steps, since that fan-out stops at the renderers.
TEST_F(PipelineTest, FanOutsRunThePipelineThenEachRendererWithItsSteps) {
    auto env = std::make_shared<Environment>();
    struct Row {
        const char* what;
        std::function<void(RecordingPipeline&)> run;
        Strings expected;
    } rows[] = {
        {"resize", [](RecordingPipeline& p) { p.Resize(8, 6); },
         {"pipe:OnResize", "r0:OnResize", "r0.a:OnResize", "r0.b:OnResize", "r1:OnResize", "r1.a:OnResize",
          "r1.b:OnResize"}},
        {"resize, r1 not responding",
         [](RecordingPipeline& p) {
             // Switching the response off silences the renderer's steps as well, so the expected
             // list ends at r0.b.
             p.At(1)->ResizeResponseEnable = false;
             p.Resize(8, 6);
         },
         {"pipe:OnResize", "r0:OnResize", "r0.a:OnResize", "r0.b:OnResize"}},
        {"environment", [env](RecordingPipeline& p) { p.UpdateEnvironment(env); },
         {"pipe:OnEnvironmentChanged", "r0:OnEnvironmentChange", "r0.a:OnEnvironmentChange",
          "r0.b:OnEnvironmentChange", "r1:OnEnvironmentChange", "r1.a:OnEnvironmentChange",
          "r1.b:OnEnvironmentChange"}},
        {"quality", [](RecordingPipeline& p) { p.UpdateQuality(EGraphicsQuality::Low); },
         {"pipe:OnQualityChanged", "r0:OnQualityChanged", "r1:OnQualityChanged"}},
        // A renderer destroyed behind the pipeline is skipped, the rest still hear.
        {"resize past a dead renderer",
         [](RecordingPipeline& p) {
             // Immediate destruction records the deactivation before Resize starts, hence
             // "r0:OnDeactivated" ahead of "pipe:OnResize".
             Platform::DestroyNow(p.At(0)->gameObject());
             p.Resize(8, 6);
         },
         {"r0:OnDeactivated", "pipe:OnResize", "r1:OnResize", "r1.a:OnResize", "r1.b:OnResize"}},
    };
    for (const auto& r : rows) {
        RecordingPipeline pipeline;
        pipeline.Initialize(nullptr);
        // Drops what Initialize recorded; otherwise each row would have to repeat the initial
        // quality fan-out.
        Calls().clear();
        r.run(pipeline);
        EXPECT_EQ(Take(), r.expected) << r.what;
        pipeline.Release();
        // Lets the released renderers really go before the next row builds its own pipeline.
        Frames(1);
    }
}

TEST_F(PipelineTest, InitializeEndsWithTheQualityFanOut) {
    RecordingPipeline pipeline(1);
    pipeline.Initialize(nullptr);
    EXPECT_TRUE(pipeline.IsInitialized());
    // "r:OnActivated" is the component's enabling as it is added, before the double names it.
    EXPECT_EQ(Take(), (Strings{"pipe:OnInitialize", "r:OnActivated", "pipe:OnQualityChanged", "r0:OnQualityChanged"}));
}

TEST_F(PipelineTest, FrameLoopRunsEnabledStepsAndAPausedRendererRunsNothing) {
    RecordingPipeline pipeline(1);
    pipeline.Initialize(nullptr);
    Calls().clear();
    Frames(1);
    // Start gives every step Setup; the per-frame and render passes skip the disabled step.
    EXPECT_EQ(Take(), (Strings{"r0:OnStart", "r0.a:Setup", "r0.b:Setup", "r0:OnUpdate", "r0.a:Tick",
                               "r0:OnLateUpdate", "r0:OnRender", "r0.a:Render"}));

    // SetRender(false) turns the camera off and also suppresses OnUpdate and the step ticks; of
    // the per-frame calls just OnLateUpdate remains.
    pipeline.At(0)->SetRender(false);
    EXPECT_FALSE(pipeline.At(0)->DrawCamera->enabled());
    pipeline.At(0)->DrawCamera->Render();  // even a camera rendering anyway draws nothing of ours
    Frames(1);
    EXPECT_EQ(Take(), (Strings{"r0:OnLateUpdate"}));

    // Pause goes further than SetRender: the component itself is deactivated, so not even
    // OnLateUpdate is recorded.
    pipeline.At(0)->Pause();
    Frames(1);
    EXPECT_EQ(Take(), (Strings{"r0:OnDeactivated"}));
    pipeline.At(0)->Continue();
    Frames(1);
    // Continue allows rendering again; the camera stays as SetRender left it.
    EXPECT_EQ(Take(), (Strings{"r0:OnActivated", "r0:OnUpdate", "r0.a:Tick", "r0:OnLateUpdate"}));
}

TEST_F(PipelineTest, EnabledRunsOnUpdateOnlyOnTheFirstChangeToTrue) {
    RecordingPipeline pipeline(1);
    pipeline.Initialize(nullptr);
    auto r = pipeline.At(0);
    Calls().clear();
    // Reads false although Initialize has already activated the component, so the first
    // Enabled(true) counts as a change and the repeat does not.
    EXPECT_FALSE(r->Enabled());
    r->Enabled(true);
    r->Enabled(true);
    EXPECT_EQ(Take(), (Strings{"r0:OnUpdate"}));
    // Turning it off disables both the camera and the component, and the latter is what records
    // OnDeactivated.
    r->Enabled(false);
    EXPECT_FALSE(r->DrawCamera->enabled());
    EXPECT_FALSE(r->enabled());
    EXPECT_EQ(Take(), (Strings{"r0:OnDeactivated"}));
}

TEST_F(PipelineTest, ReleaseKeepsExternalCamerasAndDestroysOwnOnes) {
    auto external = RenderTest::Fixture::MainCamera("External");
    // One external camera for two renderers: index 0 takes it, index 1 has to create its own.
    RecordingPipeline pipeline(2, {external});
    pipeline.Initialize(nullptr);
    auto own = pipeline.At(1)->DrawCamera;
    EXPECT_FALSE(own->allowHDR);
    EXPECT_FALSE(own->allowMSAA);
    EXPECT_EQ(own->gameObject()->name, "RecordingRenderer");
    EXPECT_TRUE(pipeline.At(0)->IsExternalCamera);
    EXPECT_FALSE(pipeline.At(1)->IsExternalCamera);
    // Copied before the release, which empties Renders; the copy lets the test see afterwards that
    // the step was switched off.
    auto steps = pipeline.At(0)->PostProcesses;
    Calls().clear();

    pipeline.Release();
    EXPECT_EQ(Take(), (Strings{"r0:OnRelease", "r1:OnRelease", "pipe:OnRelease"}));
    EXPECT_TRUE(pipeline.Renders.empty());
    EXPECT_FALSE(steps[0]->Enable());
    EXPECT_TRUE(external->enabled());  // an external camera is not disabled
    Frames(1);  // destroyed at the end of the frame
    Calls().clear();
    // These references test false once their object is destroyed. The external camera must survive
    // and lose just its renderer component, while the pipeline's own camera disappears.
    EXPECT_TRUE(external);
    EXPECT_FALSE(external->GetComponent<OrvaneRenderer>());
    EXPECT_FALSE(own);

    pipeline.Release();  // nothing left: only its own reaction again
    EXPECT_EQ(Take(), (Strings{"pipe:OnRelease"}));
}

TEST_F(PipelineTest, CamerasRenderInRenderOlderOrder) {
    RecordingPipeline pipeline(3, {}, 0);
    pipeline.Initialize(nullptr);
    // Deliberately unsorted: sorted by depth, -1, 2, 5 gives cam1, cam2, cam0, which differs from
    // creation order.
    const int order[] = {5, -1, 2};
    for (size_t i = 0; i < 3; ++i) {
        pipeline.At(i)->gameObject()->name = "cam" + std::to_string(i);
        pipeline.At(i)->RenderOlder(order[i]);
        EXPECT_EQ(pipeline.At(i)->DrawCamera->depth, static_cast<float>(order[i]));
    }
    Frames(1);
    const auto& record = Platform::GraphicsDevice::record();
    Strings cameras;
    for (const auto& pass : record.passes()) cameras.push_back(record.NameOf(pass.camera));
    EXPECT_EQ(cameras, (Strings{"cam1", "cam2", "cam0"}));
}

TEST_F(PipelineTest, SunOrMoonIsAnnouncedOnceForAnEnabledLight) {
    RecordingPipeline pipeline(0);
    auto sun = Platform::SceneObject::Create("Sun")->AddComponent<Platform::Light>();
    auto moon = Platform::SceneObject::Create("Moon")->AddComponent<Platform::Light>();
    moon->enabled(false);
    // The disabled moon is not announced, and the second call with the same sun repeats nothing,
    // so three calls leave one entry.
    pipeline.SetSunOrMoon(false, moon);
    pipeline.SetSunOrMoon(true, sun);
    pipeline.SetSunOrMoon(true, sun);
    EXPECT_EQ(Take(), (Strings{"pipe:OnSunOrMoonChanged"}));
}

TEST_F(PipelineTest, PostFogAndBuiltInFogReachTheDevice) {
    OrvanePipeline pipeline;
    pipeline.PostFogEnable(false);
    EXPECT_EQ(Platform::Shader::GetGlobalInt("g_postFogEnable"), 0);
    pipeline.PostFogEnable(true);
    EXPECT_EQ(Platform::Shader::GetGlobalInt("g_postFogEnable"), 1);
    auto env = std::make_shared<Environment>();
    env->FogEnable = true;
    pipeline.UpdateEnvironment(env);
    EXPECT_TRUE(Platform::RenderSettings::fog());
    env->FogEnable = false;
    // The same shared environment is passed again with its flag changed, so the update must not be
    // skipped because the pointer is equal.
    pipeline.UpdateEnvironment(env);
    EXPECT_FALSE(Platform::RenderSettings::fog());
}
