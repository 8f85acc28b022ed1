// One frame of the graphics manager and a pipeline of six renderers with two post steps each,
// fully recorded, against the same six cameras drawing the same scene with no pipeline. The aim:
// at least 0.67 of the plain frame's rate.
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

namespace {

// Sets the camera count; the pipeline makes one renderer per camera it is given, so both
// benchmarks scale together.
constexpr int kRenderers = 6;
constexpr int kSteps = 2;

// Forty small triangles in front of the cameras, two materials.
void BuildScene() {
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->SetVertices({{-1, -1, -1}, {1, 1, 1}, {1, -1, 1}});
    mesh->SetTriangles({0, 1, 2});
    mesh->RecalculateBounds();
    auto shader = std::make_shared<Platform::Shader>();
    shader->name = "World/Lit";
    auto material = std::make_shared<Platform::Material>(shader);
    for (int i = 0; i < 40; ++i) {
        auto o = Platform::SceneObject::Create("R" + std::to_string(i));
        // Eight columns by five rows: x runs from -4 to 3, and the integer division i / 8 moves z
        // from 5 to 9. For i = 13 this gives x = 1, z = 6.
        o->transform()->position({static_cast<float>(i % 8) - 4, 0, 5 + static_cast<float>(i / 8)});
        o->AddComponent<Platform::MeshFilter>()->sharedMesh = mesh;
        o->AddComponent<Platform::MeshRenderer>()->sharedMaterial = material;
    }
}

std::vector<Platform::Ref<Platform::Camera>> Cameras() {
    std::vector<Platform::Ref<Platform::Camera>> cameras;
    for (int i = 0; i < kRenderers; ++i) {
        auto camera = Platform::SceneObject::Create("Camera" + std::to_string(i))->AddComponent<Platform::Camera>();
        // Distinct depths 0 to 5 give the cameras a definite order in both benchmarks.
        camera->depth = static_cast<float>(i);
        cameras.push_back(camera);
    }
    return cameras;
}

// A post step that only counts its calls and draws nothing, so the benchmark measures the cost of
// driving the steps and not of their work.
class Step : public OrvaneEngine::OrvanePostProcess {
public:
    void Tick() override { ++ticks; }
    void Render() override { ++renders; }
    int ticks = 0, renders = 0;
};

class SixRenderers : public OrvaneEngine::OrvanePipeline {
public:
    explicit SixRenderers(std::vector<Platform::Ref<Platform::Camera>> cameras) : cameras_(std::move(cameras)) {}

protected:
    void OnInitialize(std::shared_ptr<Platform::RenderTexture>) override {
        for (size_t i = 0; i < cameras_.size(); ++i) {
            auto r = CreateRenderer<OrvaneEngine::OrvaneRenderer>(cameras_[i]);
            // Uses the same index as the camera's depth, so renderer order and camera order agree.
            r->RenderOlder(static_cast<int>(i));
            // Each renderer gets its own step objects, twelve in all for six cameras.
            for (int s = 0; s < kSteps; ++s) r->AddPostProcess(std::make_shared<Step>());
        }
    }

private:
    std::vector<Platform::Ref<Platform::Camera>> cameras_;
};

// Ten untimed frames, run by both benchmarks before their loops, keep first-frame setup out of the
// measured time.
void Settle() {
    for (int i = 0; i < 10; ++i) Platform::Player::Step(1.0 / 30);
}

void BM_PipelineFrame(benchmark::State& state) {
    Platform::TestClock clock;
    Platform::Player::Reset();
    BuildScene();
    auto cameras = Cameras();
    // The vector is copied, not moved, into the pipeline, because cameras[0] is read in the same
    // call and argument order is unspecified.
    OrvaneEngine::OrvaneGraphicsManager::Initialize(std::make_shared<SixRenderers>(cameras), cameras[0]);
    Settle();
    for (auto _ : state) Platform::Player::Step(1.0 / 30);
    // Read before the resets below; it is the count in the current record, not an average over
    // iterations.
    state.counters["passes"] = Platform::GraphicsDevice::record().counts().passes;
    OrvaneEngine::OrvaneGraphicsManager::Reset();
    Platform::Player::Reset();
}
BENCHMARK(BM_PipelineFrame);

// Repeats BM_PipelineFrame without the graphics manager; a change to the scene, cameras or
// settling must be made in both or the ratio loses its meaning.
void BM_PlainFrame(benchmark::State& state) {
    Platform::TestClock clock;
    Platform::Player::Reset();
    BuildScene();
    auto cameras = Cameras();
    Settle();
    for (auto _ : state) Platform::Player::Step(1.0 / 30);
    state.counters["passes"] = Platform::GraphicsDevice::record().counts().passes;
    Platform::Player::Reset();
}
BENCHMARK(BM_PlainFrame);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must equal the registered ones, which carry no suffix here. If a plain frame takes
    // 2 ms and a pipeline frame 3 ms, the ratio is 0.67.
    reporter.PrintRatio("render pipeline frame (aim >= 0.67)", "BM_PipelineFrame", "BM_PlainFrame", "plain");
    benchmark::Shutdown();
    return 0;
}
