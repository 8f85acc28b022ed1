// The texture-task runner on the recording device: draw order into one target, callbacks queueing
// more, the camera's on/off frames, a rebuilt runner, SetMaterialWithTarget and the round cap.
#include "OrvaneEngine/scene/Tools/GPUTextureUtils.h"

#include <gmock/gmock.h>

#include "Platform/Graphics/Graphics.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Graphics/Texture2D.h"
#include "WorldTestSupport.h"

using OrvaneEngine::GPUTextureUtils;
using Platform::Vec4;

namespace {

// Shader programs and layer names are global, so the fixture resets them in SetUp and again in
// TearDown; a pass or layer left by one test would otherwise change what the next one draws or
// culls.
class GPUTextureUtilsTest : public WorldTest::World {
protected:
    std::vector<Platform::LogMessage> logs;
    void SetUp() override {
        World::SetUp();
        Platform::ShaderPrograms::Clear();
        Platform::LayerMask::Reset();
        // Messages are kept in arrival order for the whole test, so a count such as Warnings() is
        // a running total over the frames drawn so far.
        Platform::Log::SetSink([this](const Platform::LogMessage& m) { logs.push_back(m); });
    }
    void TearDown() override {
        // The sink's lambda holds this fixture, so it has to go before the fixture is destroyed; a
        // later message would write into a dead vector.
        Platform::Log::SetSink(nullptr);
        Platform::ShaderPrograms::Clear();
        Platform::LayerMask::Reset();
        World::TearDown();
    }
    // A shader whose pass 0 fills every texel with `value`.
    static std::shared_ptr<Platform::Material> Fill(const std::string& shader, float value) {
        // The value is captured by copy because the pass outlives this call: it runs when a later
        // frame draws the task.
        Platform::ShaderPrograms::RegisterPass(shader, 0, [value](const Platform::PassTexel&) { return Vec4{value, 0, 0, 1}; });
        return std::make_shared<Platform::Material>(shader);
    }
    // A target has 4 x 4 = 16 texels. The float format keeps fills such as 2 or 5 as they are,
    // where an 8-bit format would clamp them to 1.
    static std::shared_ptr<Platform::RenderTexture> Target() {
        auto rt = std::make_shared<Platform::RenderTexture>(4, 4, 0, Platform::RenderTextureFormat::ARGBFloat);
        rt->Create();
        return rt;
    }
    static std::vector<float> Reds(const std::shared_ptr<Platform::RenderTexture>& rt) {
        std::vector<float> out;
        for (const auto& t : rt->Texels()) out.push_back(t.x);
        return out;
    }
    int Warnings() const {
        int n = 0;
        for (const auto& m : logs) n += m.type == Platform::LogType::Warning;
        return n;
    }
};

}  // namespace

TEST_F(GPUTextureUtilsTest, BuildsTheHiddenCameraKeptAcrossLoads) {
    auto& runner = GPUTextureUtils::Instance();
    auto cam = runner.camera();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->gameObject()->name, "GPUTextureUtils");
    EXPECT_EQ(cam->transform()->position(), (Platform::Vec3{0, 0, -10}));
    EXPECT_FALSE(cam->allowMSAA);
    EXPECT_FALSE(cam->useOcclusionCulling);
    EXPECT_TRUE(cam->orthographic);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 0.5f);
    EXPECT_EQ(cam->cullingMask, 0);  // no "Nothing" layer in the project
    EXPECT_EQ(cam->clearFlags, Platform::CameraClearFlags::Nothing);
    ASSERT_TRUE(cam->targetTexture);
    EXPECT_EQ(cam->targetTexture->width, 1);
    EXPECT_EQ(cam->targetTexture->height, 1);
    EXPECT_EQ(cam->targetTexture->depth(), 0);
    EXPECT_FALSE(cam->enabled());
    EXPECT_EQ(runner.mesh()->vertexCount(), 4);
    EXPECT_FALSE(Platform::SceneObject::Find("Quad"));  // the temporary primitive is gone
    EXPECT_EQ(cam->gameObject()->scene(), &Platform::SceneManager::DontDestroyOnLoadScene());
    // A second request must give the same runner, or queued tasks would be split between two
    // cameras.
    EXPECT_EQ(&GPUTextureUtils::Instance(), &runner);
}

TEST_F(GPUTextureUtilsTest, CullingMaskIsTheNothingLayerWhenThereIsOne) {
    std::vector<std::string> names(32);
    names[0] = "Default";
    names[9] = "Nothing";
    // The names are set before this test first asks for the runner. The expected mask is the
    // single bit of layer 9, 512, not the number 9.
    ASSERT_TRUE(Platform::LayerMask::SetLayers(names));
    EXPECT_EQ(GPUTextureUtils::Instance().camera()->cullingMask, 1 << 9);
}

// Queue order on one target: the later task is drawn last and its texels stay.
TEST_F(GPUTextureUtilsTest, TasksOnOneTargetDrawInQueueOrderAndCallbacksFollow) {
    auto rt = Target();
    std::vector<std::string> order;
    auto& runner = GPUTextureUtils::Instance();
    // The callback reads the target at the moment it runs. Seeing 2 there, although its own task
    // filled 1, proves that the second task had already been drawn.
    runner.Process(rt, Fill("Test/One", 1), [&] { order.push_back("one:" + std::to_string(Reds(rt)[0])); });
    runner.Process(rt, Fill("Test/Two", 2), [&] { order.push_back("two"); });
    // Process switches the camera on, and the frame that empties the queue switches it off again.
    EXPECT_TRUE(runner.camera()->enabled());
    Frames(1);
    EXPECT_EQ(Reds(rt), std::vector<float>(16, 2.0f));
    // Callbacks run after the whole batch was drawn, in queue order.
    EXPECT_THAT(order, testing::ElementsAre("one:2.000000", "two"));
    EXPECT_FALSE(runner.camera()->enabled());
}

TEST_F(GPUTextureUtilsTest, CallbackTaskRunsInTheSamePostRender) {
    auto a = Target(), b = Target();
    auto& runner = GPUTextureUtils::Instance();
    auto matB = Fill("Test/B", 5);
    // The callback queues b while the runner is working through its batch. One frame must still
    // fill both targets, so the runner has to look at its queue again after the callbacks.
    runner.Process(a, Fill("Test/A", 3), [&] { GPUTextureUtils::Instance().Process(b, matB); });
    Frames(1);
    EXPECT_EQ(Reds(a)[0], 3.0f);
    EXPECT_EQ(Reds(b)[15], 5.0f);
    EXPECT_FALSE(runner.camera()->enabled());
    EXPECT_EQ(runner.PendingCount(), 0);
}

TEST_F(GPUTextureUtilsTest, CameraRendersOnlyInFramesAfterAProcess) {
    auto& runner = GPUTextureUtils::Instance();
    auto rt = Target();
    auto mat = Fill("Test/One", 1);
    // Counts the passes into the runner camera's own 1 x 1 target, matched by instance id. The
    // task targets have other ids, so drawing into them does not add to the count.
    auto hiddenPasses = [&] {
        int n = 0;
        const auto& rec = Platform::GraphicsDevice::record();
        for (const auto& p : rec.passes()) n += p.colorTarget.id == runner.camera()->targetTexture->GetInstanceID();
        return n;
    };
    struct Row { bool process; int passes; };
    // Idle and busy frames alternate, which shows both that the camera does not stay on after a
    // task and that a later Process can wake it again.
    for (Row row : {Row{false, 0}, Row{true, 1}, Row{false, 0}, Row{true, 1}}) {
        if (row.process) runner.Process(rt, mat);
        Frames(1);
        EXPECT_EQ(hiddenPasses(), row.passes) << row.process;
        EXPECT_FALSE(runner.camera()->enabled());
    }
}

TEST_F(GPUTextureUtilsTest, DestroyedObjectLosesItsTasksAndANewInstanceIsBuilt) {
    auto rt = Target();
    bool called = false;
    GPUTextureUtils::Instance().Process(rt, Fill("Test/One", 1), [&] { called = true; });
    // Destroyed between Process and the frame, so the task is still waiting when its runner
    // disappears.
    Platform::DestroyNow(Platform::SceneObject::Find("GPUTextureUtils"));
    EXPECT_FALSE(GPUTextureUtils::HasInstance());
    auto& fresh = GPUTextureUtils::Instance();
    EXPECT_EQ(fresh.PendingCount(), 0);
    EXPECT_FALSE(fresh.camera()->enabled());
    Frames(1);
    EXPECT_FALSE(called);
    // The fill would have written 1; a red of 0 shows that the new runner did not inherit the old
    // queue.
    EXPECT_EQ(Reds(rt)[0], 0.0f);
}

TEST_F(GPUTextureUtilsTest, StaleObjectOfTheNameIsDestroyedAtOnce) {
    auto stale = Platform::SceneObject::Create("GPUTextureUtils");
    GPUTextureUtils::Instance();
    // The reference tests false straight after Instance(), with no frame in between, so the
    // destruction is immediate and a lookup by name cannot find the wrong object.
    EXPECT_FALSE(stale);
    EXPECT_EQ(Platform::SceneObject::Find("GPUTextureUtils"), GPUTextureUtils::Instance().gameObject());
}

TEST_F(GPUTextureUtilsTest, SetMaterialWithTargetTouchesThatTargetsTasksOnly) {
    auto a = Target(), b = Target();
    auto matA = std::make_shared<Platform::Material>("Test/None");
    auto matB = std::make_shared<Platform::Material>("Test/None");
    auto mask = std::make_shared<Platform::Texture2D>(2, 2);
    auto& runner = GPUTextureUtils::Instance();
    runner.Process(a, matA);
    runner.Process(b, matB);
    // Sets _MainTex on the materials of waiting tasks whose target is a. The task for b keeps a
    // null texture, although it sits in the same queue.
    runner.SetMaterialWithTarget(a, mask);
    EXPECT_EQ(matA->GetTexture("_MainTex"), mask);
    EXPECT_EQ(matB->GetTexture("_MainTex"), nullptr);
    Frames(1);
    // After the run the task list is empty: nothing more is touched.
    auto other = std::make_shared<Platform::Texture2D>(2, 2);
    runner.SetMaterialWithTarget(a, other);
    EXPECT_EQ(matA->GetTexture("_MainTex"), mask);
}

// A callback that always queues another task would hang the frame; the rounds stop at the cap and
// the rest runs in the next frame.
TEST_F(GPUTextureUtilsTest, RoundCapKeepsTheFrameFinite) {
    auto rt = Target();
    auto mat = Fill("Test/One", 1);
    int runs = 0;
    // A named std::function, because the callback has to pass itself on. It is captured by
    // reference, so it must outlive both frames below. Each run queues exactly one successor.
    std::function<void()> again = [&] {
        ++runs;
        GPUTextureUtils::Instance().Process(rt, mat, again);
    };
    auto& runner = GPUTextureUtils::Instance();
    runner.Process(rt, mat, again);
    Frames(1);
    // With one task per round, the number of runs equals the number of rounds. The last run still
    // queues a task, which is the one left pending.
    EXPECT_EQ(runs, GPUTextureUtils::kMaxRounds);
    EXPECT_EQ(Warnings(), 1);
    // The camera must stay on while a task is left over, or the next frame would not pick it up.
    EXPECT_TRUE(runner.camera()->enabled());
    EXPECT_EQ(runner.PendingCount(), 1);
    Frames(1);
    // The second frame starts with a fresh round count, so it does the same amount of work and
    // warns once more.
    EXPECT_EQ(runs, 2 * GPUTextureUtils::kMaxRounds);
    EXPECT_EQ(Warnings(), 2);
}
