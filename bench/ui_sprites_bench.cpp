// The per-frame refresh of 10,000 batched sprites in 4 materials against a plain loop moving the
// same corners into one array; the mesh build of 500 placed sprites against a plain loop filling
// the same quads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "OrvaneClient/MixText/OrvaneCoreMixTextGraphic.h"
#include "OrvaneClient/Sprite/OVSprite.h"
#include "OrvaneClient/Sprite/OVSpriteManager.h"
#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "bench/BenchSupport.h"

namespace {

// Times two sprite paths beside hand-written loops over the same input: the manager's LateUpdate
// against transforming each sprite's corners, and a graphic's UpdateMaterial against filling quad
// arrays. The first pair shares one world of sprites, built on first use; the second pair makes
// its own quads. BM_MixTextUpdateMaterial resets the player those shared sprites were created in,
// so the sprite pair has to stay registered ahead of it. main prints the ratios after all runs, by
// benchmark name.
constexpr int kSprites = 10000;
constexpr int kInfos = 500;

// The sprites take the four materials in turn, so neighbours never share one and each material
// gets 2,500. They stand on a 100 x 100 grid, sprite 1234 at (34, 12), each turned by its index in
// degrees, so the matrices differ and are not plain translations.
struct SpriteWorld {
    std::vector<Platform::Ref<OrvaneClient::OVSprite>> sprites;
    SpriteWorld() {
        Platform::Player::Reset();
        Platform::Application::isPlaying(true);
        std::shared_ptr<Platform::Material> materials[4];
        for (int m = 0; m < 4; ++m) {
            materials[m] = std::make_shared<Platform::Material>("Sprites/Default");
            materials[m]->name = "m" + std::to_string(m);
        }
        for (int i = 0; i < kSprites; ++i) {
            auto o = Platform::SceneObject::Create("s");
            o->transform()->localPosition = {static_cast<float>(i % 100), static_cast<float>(i / 100), 0};
            o->transform()->localRotation = Platform::Quat::AngleAxis(static_cast<float>(i), {0, 0, 1});
            auto s = o->AddComponent<OrvaneClient::OVSprite>();
            s->Material(materials[i % 4]);
            sprites.push_back(s);
        }
    }
};

SpriteWorld& World() {
    static SpriteWorld world;
    return world;
}

void BM_SpriteRefresh(benchmark::State& state) {
    auto& world = World();
    // World() has to run first: the manager is only looked up here, and it is the sprites created
    // there that give it work.
    auto manager = OrvaneClient::OVSpriteManager::Existing();
    // Calling LateUpdate directly leaves the rest of a player frame out of the measurement.
    for (auto _ : state) manager->LateUpdate();
    state.SetItemsProcessed(state.iterations() * kSprites);
    (void)world;
}
BENCHMARK(BM_SpriteRefresh)->Unit(benchmark::kMicrosecond);

void BM_PlainCornerLoop(benchmark::State& state) {
    auto& world = World();
    // All three arrays get their full size before timing, so the loop only writes. Corner k of
    // sprite i goes to slot 4 * i + k; corner 2 of sprite 3 is slot 14.
    std::vector<Platform::Vec3> out(4 * kSprites);
    std::vector<Platform::Vec2> uv(4 * kSprites);
    std::vector<Platform::Color> colors(4 * kSprites);
    for (auto _ : state) {
        for (size_t i = 0; i < world.sprites.size(); ++i) {
            const auto& s = *world.sprites[i].get();
            // Fetched once per sprite and used for its four corners, so the baseline also pays for
            // reading the transform.
            const Platform::Mat4 m = s.transform()->localToWorldMatrix();
            for (int k = 0; k < 4; ++k) {
                out[4 * i + k] = m.MultiplyPoint3x4(s.Vertices[k]);
                uv[4 * i + k] = s.TexCoords[k];
                colors[4 * i + k] = s.Colors[k];
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(uv.data());
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_PlainCornerLoop)->Unit(benchmark::kMicrosecond);

// Makes unit squares side by side, number 7 spanning x from 7 to 8. Positions and texture
// coordinates list the corners in the same order, (0,0), (0,1), (1,1), (1,0), and must stay in
// step because they are paired by index. Each info has a single frame.
std::vector<std::shared_ptr<OrvaneClient::OrvaneCoreSpriteShowInfo>> Infos() {
    std::vector<std::shared_ptr<OrvaneClient::OrvaneCoreSpriteShowInfo>> infos;
    for (int i = 0; i < kInfos; ++i) {
        auto info = std::make_shared<OrvaneClient::OrvaneCoreSpriteShowInfo>();
        OrvaneClient::OrvaneCoreSpriteInfor frame;
        frame.uv = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
        info->infos = {frame};
        const float x = static_cast<float>(i);
        info->position = {{{x, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}, {x + 1, 0, 0}}};
        infos.push_back(info);
    }
    return infos;
}

void BM_MixTextUpdateMaterial(benchmark::State& state) {
    Platform::Player::Reset();
    auto g = Platform::SceneObject::Create("g")->AddComponent<OrvaneClient::OrvaneCoreMixTextGraphic>();
    auto infos = Infos();
    for (auto _ : state) {
        // Assigning the list copies the shared pointers, not the infos. BM_PlainQuadLoop makes a
        // matching copy in each pass, so both sides carry that cost.
        g->mShowInfos = infos;
        g->UpdateMaterial();
    }
    state.SetItemsProcessed(state.iterations() * kInfos);
}
BENCHMARK(BM_MixTextUpdateMaterial)->Unit(benchmark::kMicrosecond);

void BM_PlainQuadLoop(benchmark::State& state) {
    auto infos = Infos();
    std::vector<Platform::Vec3> vertices;
    std::vector<Platform::Vec2> uv;
    std::vector<int> triangles;
    for (auto _ : state) {
        auto copy = infos;
        // Clearing keeps the capacity, so the arrays grow only in the first pass.
        vertices.clear();
        uv.clear();
        triangles.clear();
        for (const auto& info : copy) {
            // Taken before the four corners are added, so it is the index of the quad's first
            // corner. For the third quad b is 8, and its triangles are 8, 9, 10 and 8, 10, 11,
            // sharing the diagonal from 8 to 10.
            const int b = static_cast<int>(vertices.size());
            auto coords = info->GetNowUv();
            for (int k = 0; k < 4; ++k) {
                vertices.push_back(info->position[k] + info->offset);
                uv.push_back(coords[k]);
            }
            triangles.insert(triangles.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(uv.data());
        benchmark::DoNotOptimize(triangles.data());
    }
    state.SetItemsProcessed(state.iterations() * kInfos);
}
BENCHMARK(BM_PlainQuadLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Done before any benchmark creates scene objects, so this thread is already registered as the
    // main one.
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The aims: the refresh at 0.8 of the plain loop's rate or better; the mesh build at 0.5.
    reporter.PrintRatio("sprite refresh / plain loop, 10000", "BM_SpriteRefresh", "BM_PlainCornerLoop", "plain",
                        "refresh");
    reporter.PrintRatio("UpdateMaterial / plain loop, 500", "BM_MixTextUpdateMaterial", "BM_PlainQuadLoop", "plain",
                        "graphic");
    benchmark::Shutdown();
    return 0;
}
