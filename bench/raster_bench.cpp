// The CPU raster drawing one 640 x 360 picture of 64 grid meshes of 2,048 triangles (the sample
// world's block meshes), each with its own 256 x 256 RGBA texture, in perspective with depth test
// and "Unlit/Texture". The aim: a picture under 250 ms, at least 0.2 of the off-screen GL
// renderer's rate drawing the same triangles (that peer is not built here yet), and 0 heap
// allocations per steady picture.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/CountingAllocator.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Raster/RasterDevice.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Time/TestClock.h"

namespace {

using namespace Platform;

constexpr int kSide = 8;     // 8 x 8 blocks
constexpr int kCells = 32;   // 32 x 32 quads: 2,048 triangles a block
constexpr float kBlock = 16;

std::shared_ptr<Mesh> Grid() {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    std::vector<Vec2> uv;
    std::vector<int> t;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const float x = kBlock * float(i) / kCells, z = kBlock * float(j) / kCells;
            v.push_back({x, 0.5f * std::sin(x * 0.7f) * std::cos(z * 0.5f), z});
            uv.push_back({float(i) / kCells, float(j) / kCells});
        }
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const int a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, d = c + 1;
            t.insert(t.end(), {a, c, d, a, d, b});
        }
    m->SetVertices(v);
    m->SetUVs(uv);
    m->SetTriangles(t);
    m->RecalculateBounds();
    return m;
}

void World() {
    Screen::SetResolution(640, 360);
    auto camObject = SceneObject::Create("Main Camera");
    camObject->transform()->position({kSide * kBlock / 2, 40, -20});
    camObject->transform()->rotation(Quat::Euler(40, 0, 0));
    auto cam = camObject->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->farClipPlane = 500;
    auto shader = std::make_shared<Shader>();
    shader->name = "Unlit/Texture";
    auto mesh = Grid();
    for (int k = 0; k < kSide * kSide; ++k) {
        auto tex = std::make_shared<Texture2D>(256, 256);
        for (size_t p = 0; p < tex->pixels.size(); ++p) tex->pixels[p] = static_cast<uint8_t>((p * 7 + size_t(k) * 31) & 0xFF);
        auto o = SceneObject::Create("block");
        o->transform()->position({float(k % kSide) * kBlock, 0, float(k / kSide) * kBlock});
        o->AddComponent<MeshFilter>()->sharedMesh = mesh;
        auto r = o->AddComponent<MeshRenderer>();
        r->sharedMaterial = std::make_shared<Material>(shader);
        r->sharedMaterial->SetTexture("_MainTex", tex);
    }
}

void BM_RasterPicture(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    GraphicsDevice::Reset();
    GraphicsDevice::SetExecution(Execution::Raster);
    World();
    for (int i = 0; i < 3; ++i) Player::Step(0.02);  // surfaces and records settle
    uint64_t allocs = 0, pictures = 0;
    for (auto _ : state) {
        const uint64_t before = OrvaneBench::g_allocs.load();
        Player::Step(0.02);
        allocs += OrvaneBench::g_allocs.load() - before;
        ++pictures;
    }
    state.counters["allocs_per_picture"] = pictures ? double(allocs) / double(pictures) : 0;
    state.counters["draws"] = GraphicsDevice::record().counts().draws;
    GraphicsDevice::Reset();
    Player::Reset();
}
BENCHMARK(BM_RasterPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("peer missing: the off-screen GL renderer is not built into bench_raster yet\n");
    benchmark::Shutdown();
    return 0;
}
