// GraphicsEx.Blit with a material into a render texture (the own quad: target bound with a
// don't-care load, the cancelling matrix, a recorded draw with its material snapshot), fully
// recorded, against the renderer's blit of the same pair (EnableClear off). A hundred draws and
// one empty frame per iteration on both sides. The aim: at least 0.5 of the blit's rate.
#include <memory>

#include "BenchSupport.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("GraphicsEx.Blit with a material (aim >= 0.5)", "BM_GraphicsExBlit", "BM_RendererBlit", "renderer's blit");
    benchmark::Shutdown();
    return 0;
}
