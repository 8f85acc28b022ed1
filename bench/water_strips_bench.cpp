// The river sampler and the several-segment strip builder over a 10,000-sample river, each against
// a plain loop filling the same arrays from precomputed positions: the sampler's samples (with
// their summed chords), the builder's vertex, colour, normal, tangent, uv and triangle arrays
// handed to a new mesh the same way. Aims: ours within 3x of the plain loop (plain / ours at
// least 0.33); a build allocating no more than the arrays it hands to the mesh.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "Platform/Graphics/Renderer.h"

namespace {

using namespace OrvaneEngine;
using Platform::Vec2;
using Platform::Vec3;
using Platform::Vec4;

constexpr int kPieces = 100;      // 101 nodes; 1 + 99 x 100 + 99 samples
constexpr int kSegments = 4;      // quads across the several-segment strip
constexpr float kWidth = 10;

// A winding river: 101 nodes 20 apart with a sideways swing and varying widths.
const std::vector<River::NodeInfo>& Nodes() {
    static const std::vector<River::NodeInfo> nodes = [] {
        std::vector<River::NodeInfo> v;
        for (int i = 0; i <= kPieces; ++i) {
            const float x = static_cast<float>(i) * 20;
            v.push_back({{x, 0, 15 * std::sin(static_cast<float>(i) * 0.7f)}, i + 1 < kPieces ? 100 : 99,
                         1 + 0.1f * static_cast<float>(i % 3), 1 + 0.1f * static_cast<float>(i % 5)});
        }
        return v;
    }();
    return nodes;
}

const RiverMesh::Samples& Samples() {
    static const RiverMesh::Samples samples = *BezierUtils::GetRiverBeizerList(Nodes(), 2);
    return samples;
}

void BM_RiverBeizerList(benchmark::State& state) {
    const auto& nodes = Nodes();
    for (auto _ : state) benchmark::DoNotOptimize(BezierUtils::GetRiverBeizerList(nodes, 2));
    state.counters["samples"] = static_cast<double>(Samples().size());
}
BENCHMARK(BM_RiverBeizerList)->Unit(benchmark::kMicrosecond);

void BM_PlainSampleFill(benchmark::State& state) {
    const auto& from = Samples();
    for (auto _ : state) {
        auto out = std::make_shared<std::vector<River::PosInfo>>();
        out->reserve(from.size());
        float dis = 0;
        for (size_t i = 0; i < from.size(); ++i) {
            if (i > 0) dis += VectorMathUtils::Distance(from[i - 1].vPos, from[i].vPos);
            out->push_back({from[i].vPos, dis, from[i].fLWidth, from[i].fRWidth});
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PlainSampleFill)->Unit(benchmark::kMicrosecond);

void BM_RiverMultSegment(benchmark::State& state) {
    const auto& samples = Samples();
    RiverMesh strip(kWidth, kSegments, 1);
    const int32_t n = static_cast<int32_t>(samples.size());
    for (auto _ : state) {
        strip.CreateMultSegment(samples, 0, n);
        benchmark::DoNotOptimize(strip.GetMesh().get());
    }
    strip.Destroy();
}
BENCHMARK(BM_RiverMultSegment)->Unit(benchmark::kMicrosecond);

// The builder's own output, taken apart once: the loop below only copies it back.
struct Precomputed {
    std::vector<Vec3> vertices;
    std::vector<Vec2> uv;
};
const Precomputed& Strip() {
    static const Precomputed p = [] {
        RiverMesh strip(kWidth, kSegments, 1);
        strip.CreateMultSegment(Samples(), 0, static_cast<int32_t>(Samples().size()));
        Precomputed out{strip.GetMesh()->vertices(), strip.GetMesh()->uv()};
        strip.Destroy();
        return out;
    }();
    return p;
}

void BM_PlainStripFill(benchmark::State& state) {
    const auto& from = Strip();
    const size_t nv = from.vertices.size();
    const int per = kSegments + 1;
    const int rows = static_cast<int>(nv) / per;
    std::shared_ptr<Platform::Mesh> mesh;
    for (auto _ : state) {
        std::vector<Vec3> vertices(from.vertices);
        std::vector<Platform::Color32> colors(nv, Platform::Color32(255, 255, 255, 255));
        std::vector<Vec3> normals(nv, Vec3(0, 1, 0));
        std::vector<Vec4> tangents(nv, Vec4(1, 0, 0, 1));
        std::vector<Vec2> uv(from.uv);
        std::vector<int> triangles;
        triangles.reserve(static_cast<size_t>(rows - 1) * kSegments * 6);
        for (int r = 0; r + 1 < rows; ++r)
            for (int q = 0; q < kSegments; ++q) {
                const int ia = r * per + q, ib = ia + per;
                triangles.insert(triangles.end(), {ia, ib, ia + 1, ia + 1, ib, ib + 1});
            }
        if (mesh) Platform::DestroyAsset(*mesh);
        mesh = std::make_shared<Platform::Mesh>();
        mesh->SetVertices(std::move(vertices));
        mesh->colors32(colors);
        mesh->SetNormals(normals);
        mesh->SetTangents(tangents);
        mesh->SetUVs(uv);
        mesh->SetTriangles(triangles);
        benchmark::DoNotOptimize(mesh.get());
    }
    if (mesh) Platform::DestroyAsset(*mesh);
}
BENCHMARK(BM_PlainStripFill)->Unit(benchmark::kMicrosecond);

}  // namespace

// After the runs (bench_water's main): the ratios, and one build's allocations counted on the
// program's counter.
void PrintRiverStripFigures(const OrvaneBench::RatioReporter& reporter, const std::atomic<uint64_t>& allocs) {
    reporter.PrintRatio("river sampler, 10000 samples", "BM_RiverBeizerList", "BM_PlainSampleFill", "plain", "ours");
    reporter.PrintRatio("several-segment strip, 10000", "BM_RiverMultSegment", "BM_PlainStripFill", "plain", "ours");
    RiverMesh strip(kWidth, kSegments, 1);
    const auto& samples = Samples();
    strip.CreateMultSegment(samples, 0, static_cast<int32_t>(samples.size()));  // the first mesh
    const uint64_t before = allocs.load();
    strip.CreateMultSegment(samples, 0, static_cast<int32_t>(samples.size()));
    std::printf("allocations per several-segment build: %llu (arrays handed to the mesh: 6)\n",
                static_cast<unsigned long long>(allocs.load() - before));
    strip.Destroy();
}
