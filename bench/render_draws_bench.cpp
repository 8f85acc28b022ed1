// GraphicsEx.Blit with a material into a render texture (the own quad: target bound with a
// don't-care load, the cancelling matrix, a recorded draw with its material snapshot), fully
// recorded, against the renderer's blit of the same pair (EnableClear off). A hundred draws and
// one empty frame per iteration on both sides. The aim: at least 0.5 of the blit's rate.
// Also the texture-task runner's drain against the same number of plain immediate quads.
#include <memory>

#include "BenchSupport.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "OrvaneEngine/scene/Tools/GPUTextureUtils.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Primitives.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

namespace {

constexpr int kDraws = 100;

struct Scene {
    Platform::TestClock clock;
    std::shared_ptr<Platform::RenderTexture> source, dest;
    std::shared_ptr<Platform::Material> material;
    Scene() {
        Platform::Player::Reset();
        Platform::GraphicsDevice::Reset();
        Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
        auto tool = std::make_shared<Platform::Shader>();
        tool->name = OrvaneEngine::GraphicsEx::kShaderName;
        tool->clipSpaceKeyword = OrvaneEngine::GraphicsEx::kClipSpaceKeyword;
        Platform::ShaderRegistry::Register(tool);
        auto eye = Platform::SceneObject::Create("Main Camera");
        eye->tag = "MainCamera";
        eye->AddComponent<Platform::Camera>();
        auto post = std::make_shared<Platform::Shader>();
        post->name = "Bench/Post";
        material = std::make_shared<Platform::Material>(post);
        material->SetFloat("_Intensity", 0.5f);
        source = std::make_shared<Platform::RenderTexture>(640, 360, 0, Platform::RenderTextureFormat::ARGBHalf);
        dest = std::make_shared<Platform::RenderTexture>(640, 360, 0, Platform::RenderTextureFormat::ARGBHalf);
        source->name = "Source";
        dest->name = "Dest";
        Platform::Player::Step(1.0 / 30);
    }
    ~Scene() {
        OrvaneEngine::GraphicsEx::Reset();
        Platform::ShaderRegistry::Remove(OrvaneEngine::GraphicsEx::kShaderName);
        Platform::Player::Reset();
    }
};

void Run(benchmark::State& state, bool enableClear) {
    Scene scene;
    OrvaneEngine::GraphicsEx::EnableClear(enableClear);
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) OrvaneEngine::GraphicsEx::Blit(scene.source, scene.dest, scene.material);
        Platform::Player::Step(1.0 / 30);
    }
    state.counters["items"] = static_cast<double>(Platform::GraphicsDevice::previousRecord().items().size());
}

void BM_GraphicsExBlit(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_GraphicsExBlit);

void BM_RendererBlit(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_RendererBlit);

// A thousand queued texture tasks drained by the runner's post-render against a thousand plain
// immediate draws of the same quad (target, pass 0, the mesh), one frame per iteration each.
constexpr int kTasks = 1000;

struct TaskScene {
    Platform::TestClock clock;
    std::shared_ptr<Platform::RenderTexture> target;
    std::shared_ptr<Platform::Material> material;
    TaskScene() {
        Platform::Player::Reset();
        Platform::GraphicsDevice::Reset();
        Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
        auto shader = std::make_shared<Platform::Shader>();
        shader->name = "Bench/Splat";
        material = std::make_shared<Platform::Material>(shader);
        target = std::make_shared<Platform::RenderTexture>(64, 64, 0);
        target->name = "Splat";
        OrvaneEngine::GPUTextureUtils::Instance();
        Platform::Player::Step(1.0 / 30);
    }
    ~TaskScene() { Platform::Player::Reset(); }
};

void BM_TextureTasks(benchmark::State& state) {
    TaskScene scene;
    auto& runner = OrvaneEngine::GPUTextureUtils::Instance();
    for (auto _ : state) {
        for (int i = 0; i < kTasks; ++i) runner.Process(scene.target, scene.material);
        Platform::Player::Step(1.0 / 30);
    }
}
BENCHMARK(BM_TextureTasks);

void BM_ImmediateQuads(benchmark::State& state) {
    TaskScene scene;
    auto quad = Platform::Primitives::QuadMesh();
    const Platform::Mat4 at = Platform::Mat4::TRS({0, 0, 0}, Platform::Quat::identity, {1, 1, 1});
    for (auto _ : state) {
        for (int i = 0; i < kTasks; ++i) {
            Platform::Graphics::SetRenderTarget(scene.target, scene.target);
            scene.material->SetPass(0);
            Platform::Graphics::DrawMeshNow(quad, at);
        }
        Platform::Player::Step(1.0 / 30);
    }
}
BENCHMARK(BM_ImmediateQuads);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("GraphicsEx.Blit with a material (aim >= 0.5)", "BM_GraphicsExBlit", "BM_RendererBlit", "renderer's blit");
    reporter.PrintRatio("1,000 texture tasks drained (aim >= 0.8)", "BM_TextureTasks", "BM_ImmediateQuads", "immediate quads");
    benchmark::Shutdown();
    return 0;
}
