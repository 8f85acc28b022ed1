// The gradient effect on a 10,000-quad mesh against the plain outline step on the same mesh.
// The aim: at least 0.5 of the outline's rate, and no allocation per rebuild once grown.
#include <cstdint>
#include <cstdio>

#include "BenchSupport.h"
#include "CountingAllocator.h"
#include "OrvaneBridge/effects/Gradient.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/VertexHelper.h"

namespace {

using OrvaneBench::g_allocs;
constexpr int kQuads = 10000;

// A grid of 100 by 100 quads, each 8 units wide and set 10 apart, so neighbours leave a gap of 2.
// Quad 257 lands at x 570, y 20. The whole mesh has 40,000 vertices and 20,000 triangles.
Platform::VertexHelper BaseMesh() {
    Platform::VertexHelper vh;
    for (int q = 0; q < kQuads; ++q) {
        const float x = static_cast<float>(q % 100) * 10, y = static_cast<float>(q / 100) * 10;
        // Taken before the four vertices are added, so it is the index of this quad's first one: 0
        // for quad 0, 4 for quad 1.
        const int b = vh.currentVertCount();
        const Platform::Color8 c{200, 150, 100, 255};
        vh.AddVert({x, y, 0}, c, {0, 0, 0, 0});
        vh.AddVert({x, y + 8, 0}, c, {0, 1, 0, 0});
        vh.AddVert({x + 8, y + 8, 0}, c, {1, 1, 0, 0});
        vh.AddVert({x + 8, y, 0}, c, {1, 0, 0, 0});
        vh.AddTriangle(b, b + 1, b + 2);
        // Both triangles share the diagonal from b to b + 2; quad 1 gives 4, 5, 6 and 6, 7, 4.
        vh.AddTriangle(b + 2, b + 3, b);
    }
    return vh;
}

// Both benchmarks run through this loop, so the cost of copying the mesh is in both times and the
// ratio compares copy plus effect.
template <typename Effect>
void Rebuilds(benchmark::State& state, Effect& effect) {
    const Platform::VertexHelper base = BaseMesh();
    Platform::VertexHelper vh;
    for (int warm = 0; warm < 2; ++warm) {  // grow every buffer first
        vh = base;
        effect.ModifyMesh(vh);
    }
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        // ModifyMesh changes the mesh in place. Without a new copy each pass would work on the
        // previous pass's result instead of the 10,000 base quads.
        vh = base;
        effect.ModifyMesh(vh);
        benchmark::DoNotOptimize(&vh);
    }
    state.counters["allocs/rebuild"] =
        benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
    // Items are base quads, so the reported rate is quads per second.
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_GradientWithOutline(benchmark::State& state) {
    auto o = Platform::SceneObject::Create("gradient");
    auto g = o->AddComponent<OrvaneClient::GUI::KivUI::effects::Gradient>();
    // Red at 0 to blue at 1, with alpha falling from 1 to 0.5, so colour and alpha both vary along
    // the gradient.
    g->GetGradient().SetKeys({{Platform::Color{1, 0, 0, 1}, 0}, {Platform::Color{0, 0, 1, 1}, 1}}, {{1, 0}, {0.5f, 1}});
    Rebuilds(state, *g);
}
BENCHMARK(BM_GradientWithOutline)->Unit(benchmark::kMillisecond);

void BM_OutlineAlone(benchmark::State& state) {
    auto o = Platform::SceneObject::Create("outline");
    auto line = o->AddComponent<Platform::Outline>();
    Rebuilds(state, *line);
}
BENCHMARK(BM_OutlineAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These names must equal the registered ones; neither benchmark fixes its iteration count, so
    // they carry no suffix.
    reporter.PrintRatio("gradient + outline vs outline (aim >= 0.5)", "BM_GradientWithOutline", "BM_OutlineAlone", "outline");
    benchmark::Shutdown();
    return 0;
}
