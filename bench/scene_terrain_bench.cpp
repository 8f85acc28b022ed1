// TerrainUtil::MeshToTerrain by height data over a 10,000-vertex strip; the baseline samples the
// same heights in a plain loop and writes them back (aim: ratio at least 0.5). Physics::Raycast
// down onto a 2,048-triangle mesh collider; the baseline tests every triangle (aim: at least 10).
// TerrainManager::Update on a loaded window of edge 6 where nothing starts or unloads, against the
// window's UpdateBlock alone (aim: at least 0.5). OVMapInfoManager::GetThePosY_Fast over 100,000
// random points of an 8 x 8 map, against the blocks' heights called directly (aim: at least 0.8).
// OVTerrainBlock::CreateMeshInGame of a block with four built neighbours, against a plain loop
// filling its 1,089 positions from the same texture into a mesh of the shared uv and index arrays
// without neighbour look-ups (aim: at least 0.7). OVTerrainBlock::UpdateMeshLod of a level-2
// block with two fine edges, against a plain loop building the uniform level-2 grid (two triangles
// a cell) into a new mesh (aim: at least 0.5). OptimizationMeshEx of one layer from a cut-off
// record, against a plain copy of the kept triangles with a hash-map remap (aim: at least 1).
// TerrainManager::GetHeight over 100,000 random points of a loaded 3 x 3 height-map terrain, against
// bilinear sampling of the same height textures with the block found by division (aim: at least
// 0.5).
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/scene/Terrain/BlockByTex.h"
#include "OrvaneEngine/scene/Terrain/CutOffFile.h"
#include "OrvaneEngine/scene/Terrain/OVMapInfoManager.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "Platform/IO/RecordAsset.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"

namespace {

using Platform::Vec3;

// Its height is the plane 0.01x + 0.02z + 5, so x 100 and z 50 give 1 + 1 + 5 = 7. The other
// answers are constants, which keeps terrain state out of the draping timings.
class Ground : public OrvaneEngine::ITerrainManager {
public:
    // Forwards to the interpolated lookup, so both height calls give one answer for the same
    // point.
    float GetHeight(float x, float z) override { return GetInterpolatedHeight(x, z); }
    // Kept out of line: a terrain's lookup is a call (the loop would otherwise inline and
    // vectorise it, which no real terrain allows).
    __attribute__((noinline)) float GetInterpolatedHeight(float x, float z) override { return 0.01f * x + 0.02f * z + 5; }
    bool CheckBlockIsOK(int32_t, int32_t) override { return true; }
    bool CheckBlockIsOK(int64_t) override { return true; }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 500; }
    float GetBlockSize() override { return 1000; }
    int32_t GetLoadRange() override { return 3; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 8; }
    int32_t GetBlockNumZ() override { return 8; }
    // Must stay the product of GetBlockNumX and GetBlockNumZ, 8 * 8.
    int32_t GetAllBlockNum() override { return 64; }
};

// Two rows of 5,000 vertices, at z 100 and z 104, with pairs 0.5 apart in x from 0 to 2499.5. They
// start at height 0, so any other y afterwards comes from the draping.
std::vector<Vec3> StripVertices() {
    std::vector<Vec3> v;
    for (int i = 0; i < 5000; ++i) {
        v.push_back({i * 0.5f, 0, 100});
        v.push_back({i * 0.5f, 0, 104});
    }
    return v;
}

void BM_MeshToTerrain(benchmark::State& state) {
    Ground ground;
    OrvaneEngine::TerrainUtil util;
    // The util is given the address of ground, which is declared first and so is destroyed after
    // it.
    util.InitTerrainInterface(&ground, {});
    Platform::Mesh mesh;
    mesh.SetVertices(StripVertices());
    // The same 0.5 is the amount BM_PlainDrape adds to each height; change both together or the
    // two loops no longer do equal work.
    for (auto _ : state) util.MeshToTerrain(&mesh, 0.5f, false);
    benchmark::DoNotOptimize(mesh.vertices().data());
}
BENCHMARK(BM_MeshToTerrain);

void BM_PlainDrape(benchmark::State& state) {
    Ground ground;
    OrvaneEngine::ITerrainManager* terrain = &ground;
    benchmark::DoNotOptimize(terrain);  // called through the interface, as the adapter does
    Platform::Mesh mesh;
    mesh.SetVertices(StripVertices());
    for (auto _ : state) {
        // Each pass copies the vertices out, edits the copy and stores it again, so the baseline
        // pays for the mesh round trip as well as for the lookups. Because y is assigned and not
        // added to, repeated passes give the same result: the vertex at x 10, z 100 is set to 0.1
        // + 2 + 5 + 0.5 = 7.6 each time.
        std::vector<Vec3> v = mesh.vertices();
        for (auto& p : v) p.y = terrain->GetInterpolatedHeight(p.x, p.z) + 0.5f;
        mesh.SetVertices(v);
    }
    benchmark::DoNotOptimize(mesh.vertices().data());
}
BENCHMARK(BM_PlainDrape);

// 32 x 32 cells of two triangles over 0..320, a gentle bump.
std::shared_ptr<Platform::Mesh> GridMesh() {
    // 33 x 33 vertices make 32 x 32 cells and 2,048 triangles, the number named in the printed
    // label. The bump stays within 5 units of zero, well below the height of 100 at which the rays
    // start.
    auto m = std::make_shared<Platform::Mesh>();
    std::vector<Vec3> v;
    std::vector<int> t;
    const int n = 33;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) v.push_back({x * 10.0f, std::sin(x * 0.3f) * std::cos(z * 0.2f) * 5, z * 10.0f});
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            // Vertices are stored row by row along x, so a + 1 is the next in x and a + n the next
            // in z. Cell (0, 0) gives triangles 0, 33, 34 and 0, 34, 1. This corner order makes
            // Cross(b - a, c - a) point up; reversing it would make the plain loop skip every
            // triangle as facing away from a downward ray.
            const int a = z * n + x;
            t.insert(t.end(), {a, a + n, a + n + 1, a, a + n + 1, a + 1});
        }
    m->SetVertices(v);
    m->SetTriangles(t);
    return m;
}

// Spreads ray origins over the grid without a random generator, so both ray benchmarks walk the
// same sequence from index 0. The remainder keeps each coordinate between 0 and 318.9, inside the
// mesh's 0 to 320. Index 100 gives 3700 % 3190 = 510 and 5300 % 3190 = 2110, that is x 51 and z
// 211. Neither 37 nor 53 shares a factor with 3190, so the origins repeat only after 3,190 rays.
Vec3 RayStart(uint64_t i) { return {static_cast<float>((i * 37) % 3190) * 0.1f, 100, static_cast<float>((i * 53) % 3190) * 0.1f}; }

void BM_RaycastMesh(benchmark::State& state) {
    Platform::Player::Reset();
    auto o = Platform::SceneObject::Create("ground");
    // The collider gets its own call of GridMesh, which builds the same geometry as the one the
    // plain loop walks.
    o->AddComponent<Platform::MeshCollider>()->sharedMesh = GridMesh();
    Platform::RaycastHit hit;
    uint64_t i = 0;
    for (auto _ : state) {
        // The limit of 2000 equals the starting value of best in BM_PlainTriangleLoop. Real hits
        // lie about 95 to 105 away, as rays start at 100 above a surface between -5 and 5.
        benchmark::DoNotOptimize(Platform::Physics::Raycast(RayStart(i++), {0, -1, 0}, hit, 2000));
        benchmark::DoNotOptimize(hit.distance);
    }
    Platform::Player::Reset();
}
BENCHMARK(BM_RaycastMesh);

// Runs the Möller-Trumbore ray-triangle test on every triangle and keeps the nearest hit, with no
// spatial structure to skip any. Its cost therefore grows with the triangle count, which is what
// the collider's raycast is compared against.
void BM_PlainTriangleLoop(benchmark::State& state) {
    auto m = GridMesh();
    const auto& v = m->vertices();
    const auto& t = m->triangles();
    uint64_t i = 0;
    for (auto _ : state) {
        const Vec3 o = RayStart(i++), d{0, -1, 0};
        float best = 2000;
        for (size_t k = 0; k < t.size(); k += 3) {
            const Vec3 &a = v[t[k]], &b = v[t[k + 1]], &c = v[t[k + 2]];
            const Vec3 e1 = b - a, e2 = c - a;
            // Skips triangles that face away from the ray or lie edge-on to it, before the
            // costlier steps.
            if (Vec3::Dot(Vec3::Cross(e1, e2), d) >= 0) continue;
            const Vec3 p = Vec3::Cross(d, e2);
            const float det = Vec3::Dot(e1, p);
            // Apart from rounding, det is the negated dot product tested above and so positive
            // here; the check keeps a value rounded to zero out of the division.
            if (det == 0) continue;
            const float inv = 1 / det;
            const Vec3 s = o - a;
            const float u = Vec3::Dot(s, p) * inv;
            // u and w are the weights of corners b and c. The hit is inside the triangle only if
            // both are non-negative and their sum is at most 1, so u can be rejected before w is
            // worked out.
            if (u < 0 || u > 1) continue;
            const Vec3 q = Vec3::Cross(s, e1);
            const float w = Vec3::Dot(d, q) * inv;
            if (w < 0 || u + w > 1) continue;
            const float dist = Vec3::Dot(e2, q) * inv;
            // Hits behind the origin have a negative distance and are dropped. The strict
            // comparison means a hit at exactly 2000 does not count, and best still being 2000
            // means a miss.
            if (dist >= 0 && dist < best) best = dist;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PlainTriangleLoop);

// A loaded block over a plane; its lookup is out of line, as a real block's is.
class PlaneBlock : public OrvaneEngine::TerrainBlock {
public:
    __attribute__((noinline)) float GetInterpolatedHeight(float x, float z) override { return 0.01f * x + 0.02f * z + 5; }
};

// Both window benchmarks look from (8500, 8500), which is block 8 of 0 to 15 when blocks are 1000
// wide. That leaves a window of edge 6 clear of the map's border, so no part of it is cut off.
std::shared_ptr<OrvaneEngine::TerrainConfig> WindowConfig() {
    auto c = std::make_shared<OrvaneEngine::TerrainConfig>();
    c->XBlockNum = 16;
    c->ZBlockNum = 16;
    return c;
}

void BM_TerrainManagerUpdate(benchmark::State& state) {
    Platform::Player::Reset();
    OrvaneEngine::TerrainManager t;
    t.SetLoadRange(2500, 2500, 0, 0, false, false);  // edge 6
    t.Load(WindowConfig(), {}, {}, {}, nullptr);
    for (int i = 0; i < 64; ++i) t.Update(8500, 0, 8500, {}, false);  // every block started and loaded
    // The position is the one used in the warm-up, so the timed calls see a window that does not
    // move. A different position here would time block loading instead.
    for (auto _ : state) t.Update(8500, 0, 8500, {}, false);
    benchmark::DoNotOptimize(t.GetWaitLoadNum());
    t.ClearAll(true);
    Platform::Player::Reset();
}
BENCHMARK(BM_TerrainManagerUpdate);

void BM_WindowUpdateBlock(benchmark::State& state) {
    OrvaneEngine::BlockStateUtils w;
    // Block size, map size and edge repeat the terrain benchmark's set-up by hand; a change to
    // WindowConfig or to its load range has to be carried over here.
    w.Init(1000, 0, 0, 16, 16, 6);
    // The three callbacks do nothing, which leaves only the window's own bookkeeping in the
    // measured time.
    w.loadBlock = [](OrvaneEngine::Pos2L) {};
    w.unloadBlock = [](OrvaneEngine::Pos2L) {};
    w.setBlockVisible = [](OrvaneEngine::Pos2L, bool) {};
    // Untimed calls from the same position settle the window first, as the warm-up does in
    // BM_TerrainManagerUpdate.
    for (int i = 0; i < 4; ++i) w.UpdateBlock(8500, 0, 8500, {}, nullptr);
    for (auto _ : state) w.UpdateBlock(8500, 0, 8500, {}, nullptr);
    benchmark::DoNotOptimize(w.GetWaitLoadCount());
}
BENCHMARK(BM_WindowUpdateBlock);

struct HeightMap {
    OrvaneEngine::OVMapInfoManager mgr;
    std::vector<Vec3> points;
    // These are plain pointers: mgr.mTerrainMap shares ownership of the blocks, so they are valid
    // only while their entries stay in that map.
    std::vector<OrvaneEngine::TerrainBlock*> owners;  // the block under each point
    HeightMap() {
        mgr.mApWidth = 1000;
        mgr.mMaxMapNum = 8;
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                auto b = std::make_shared<PlaneBlock>();
                b->Init(OrvaneEngine::Pos2L(u, v), 1000);
                // The load state is written directly, because these blocks never go through a
                // loader.
                b->_nLoaded = 2;
                mgr.mTerrainMap[b->_pos.id] = b;
            }
        // Runs once all 64 blocks are in mTerrainMap, before the first query.
        mgr.UpdateTerrainArr();
        std::mt19937 rng(7);
        // The upper bound keeps every coordinate below 8000, so dividing by 1000 gives an index
        // from 0 to 7 and the at() call below finds its block instead of throwing. A point at x
        // 2500, z 7100 belongs to block (2, 7).
        std::uniform_real_distribution<float> d(0, 7999);
        for (int i = 0; i < 100000; ++i) {
            // Values in braces are evaluated left to right, so x is drawn before z. With the fixed
            // seed, both height benchmarks get the same points in the same order.
            const Vec3 p{d(rng), 0, d(rng)};
            points.push_back(p);
            owners.push_back(mgr.mTerrainMap.at(OrvaneEngine::Pos2L(static_cast<int32_t>(p.x / 1000),
                                                                    static_cast<int32_t>(p.z / 1000)).id).get());
        }
    }
};

void BM_GetThePosY_Fast(benchmark::State& state) {
    HeightMap m;
    for (auto _ : state) {
        // One iteration covers all 100,000 points, so the reported time is for the whole batch and
        // not for one lookup. Summing the heights keeps the calls from being optimised away.
        float sum = 0;
        for (const Vec3& p : m.points) sum += m.mgr.GetThePosY_Fast(p.x, p.z);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GetThePosY_Fast);

void BM_BlockHeightsDirect(benchmark::State& state) {
    HeightMap m;
    for (auto _ : state) {
        float sum = 0;
        // The owning block was found while the fixture was built, so this loop pays for the height
        // call alone. What the manager takes beyond it is the price of finding the block.
        for (size_t i = 0; i < m.points.size(); ++i) sum += m.owners[i]->GetInterpolatedHeight(m.points[i].x, m.points[i].z);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BlockHeightsDirect);

// A 3 x 3 height-map terrain whose centre block has its four side neighbours built.
struct HeightBlocks {
    Platform::Ref<Platform::SceneObject> root = Platform::SceneObject::Create("Terrain");
    OrvaneEngine::OVTerrainManager reg;
    std::shared_ptr<Platform::Texture2D> tex = std::make_shared<Platform::Texture2D>(33, 33);
    OrvaneEngine::OVTerrainBlock* centre = nullptr;
    HeightBlocks() {
        auto shader = std::make_shared<Platform::Shader>();
        reg.Init(3, 3, root, shader, shader, shader, 1, 1000, 1, 1);
        // Heights go into the alpha channel as (7x + 13z) % 256 over 255. Texel (10, 20) gives 330
        // % 256 = 74, an alpha of about 0.29 and a height of about 145 at the maximum of 500.
        for (int x = 0; x < 33; ++x)
            for (int z = 0; z < 33; ++z) tex->SetPixel(x, z, Platform::Color(0, 0, 0, ((x * 7 + z * 13) % 256) / 255.0f));
        auto mask = std::make_shared<Platform::Texture2D>(1, 1);
        // The order matters: the four side blocks come first, so they are already built when the
        // centre block is made, and (1, 1) comes last, so centre ends up pointing at it. The
        // corner blocks are not created at all.
        for (auto [u, v] : {std::pair{1, 0}, {0, 1}, {2, 1}, {1, 2}, {1, 1}}) {
            const OrvaneEngine::Pos2L pos(u, v);
            // The block's data is registered under its id before FindBlock looks that id up, as
            // the pointer is used straight away.
            reg.SetBlockData(pos.id, nullptr, nullptr, mask, {0}, 0, {}, "");
            auto* b = reg.FindBlock(pos.id);
            b->SetMapInt2w(pos);
            b->CreateBlockWithHightMapInGame(tex, 0, 500, 32, true);
            centre = b;
        }
    }
    // A destructor's body runs before the members are destroyed, so the scene objects under root
    // go while reg and tex are still alive.
    ~HeightBlocks() { Platform::DestroyNow(root); }
};

void BM_CreateMeshInGame(benchmark::State& state) {
    HeightBlocks h;
    // Made once outside the timing, from the same texture and the same 0 and 500 the blocks were
    // built with, so each pass rebuilds the same surface.
    const OrvaneEngine::HeightMapSource source(h.tex, 0, 500);
    for (auto _ : state) {
        h.centre->CreateMeshInGame(32, 500, source);
        benchmark::DoNotOptimize(h.centre->mMesh.get());
    }
}
BENCHMARK(BM_CreateMeshInGame);

void BM_PlainMeshFill(benchmark::State& state) {
    HeightBlocks h;
    const auto& uv = *h.reg.uv;
    const auto& indices = *h.reg.indices;
    for (auto _ : state) {
        // 1,089 is 33 * 33. The index is x * 33 + z, with z running fastest, and it has to match
        // the order of the shared uv and index arrays. Vertex (2, 5) goes to slot 71 at x 62.5 and
        // z 156.25, the spacing being 1000 / 32 = 31.25; its alpha of 79 / 255 gives a height of
        // about 154.9.
        std::vector<Vec3> verts(1089);
        for (int x = 0; x <= 32; ++x)
            for (int z = 0; z <= 32; ++z)
                verts[size_t(x * 33 + z)] = Vec3(31.25f * x, h.tex->GetPixel(x, z).a * 500, 31.25f * z);
        auto mesh = std::make_shared<Platform::Mesh>();
        mesh->SetVertices(std::move(verts));
        mesh->SetUVs(uv);
        mesh->SetTriangles(indices);
        benchmark::DoNotOptimize(mesh.get());
    }
}
BENCHMARK(BM_PlainMeshFill);

void BM_UpdateMeshLod(benchmark::State& state) {
    HeightBlocks h;
    // Seen from block (3, 3), the centre is at level 2 with its right and upper neighbours at 1.
    h.centre->SetMapInt2w(OrvaneEngine::Pos2L(0, 0));
    // CurrentPlayer counts in blocks, not world units. The centre was just moved to (0, 0), so the
    // player is three blocks away on both axes; changing either position can change the levels and
    // with them the work being timed.
    h.reg.CurrentPlayer = OrvaneEngine::Pos2L(3, 3);
    for (auto _ : state) {
        h.centre->miCurLOD = 0;  // forces the rebuild
        h.centre->UpdateMeshLod();
        benchmark::DoNotOptimize(h.centre->mMesh.get());
    }
}
BENCHMARK(BM_UpdateMeshLod);

void BM_PlainLodGrid(benchmark::State& state) {
    HeightBlocks h;
    // A reference to the block's own vertices: the loop only reads them, so every pass starts from
    // the same full-detail data.
    const auto& verts = h.centre->vertices;
    const auto& uv = *h.reg.uv;
    for (auto _ : state) {
        std::vector<Vec3> v;
        std::vector<Platform::Vec2> u;
        std::vector<int> t;
        // Every fourth vertex of the 33 is kept, 0, 4 and so on up to 32, which includes both
        // borders. That leaves 9 x 9 = 81 vertices and 8 * 8 * 2 = 128 triangles.
        for (int x = 0; x <= 32; x += 4)
            for (int z = 0; z <= 32; z += 4) {
                v.push_back(verts[size_t(x * 33 + z)]);
                u.push_back(uv[size_t(x * 33 + z)]);
            }
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b) {
                // p is the cell's corner in the reduced 9 x 9 numbering and q its neighbour one
                // step on in x. Cell (1, 2) has p 11 and q 20, giving triangles 20, 11, 12 and 21,
                // 20, 12, both facing up.
                const int p = a * 9 + b, q = p + 9;
                t.insert(t.end(), {q, p, p + 1, q + 1, q, p + 1});
            }
        auto mesh = std::make_shared<Platform::Mesh>();
        mesh->SetVertices(v);
        mesh->SetUVs(u);
        mesh->SetTriangles(t);
        benchmark::DoNotOptimize(mesh.get());
    }
}
BENCHMARK(BM_PlainLodGrid);

// One flag for each of the 32 * 32 * 2 triangles, so the length must not exceed the triangle count
// of the shared index array. As 7 leaves remainder 1 when divided by 3, the test marks triangles
// 0, 3, 6 and so on, 683 in all. Marked triangles are spread evenly instead of forming one solid
// patch.
std::vector<bool> ThirdOfTriangles() {
    std::vector<bool> r(2048);
    for (size_t t = 0; t < r.size(); ++t) r[t] = (t * 7) % 3 == 0;
    return r;
}

void BM_OptimizationMeshEx(benchmark::State& state) {
    HeightBlocks h;
    // Built before the timing starts and passed by address, so it has to outlive the loop.
    const auto record = ThirdOfTriangles();
    for (auto _ : state) benchmark::DoNotOptimize(h.centre->OptimizationMeshEx(nullptr, 1, &record).get());
}
BENCHMARK(BM_OptimizationMeshEx);

void BM_PlainCutCopy(benchmark::State& state) {
    HeightBlocks h;
    const auto record = ThirdOfTriangles();
    const auto& verts = h.centre->vertices;
    const auto& uv = *h.reg.uv;
    const auto& idx = *h.reg.indices;
    for (auto _ : state) {
        // Maps an old vertex index to its place in the new mesh. It starts empty on each pass, so
        // the cost of filling it is part of the measured time.
        std::unordered_map<int, int> remap;
        std::vector<Vec3> v;
        std::vector<Platform::Vec2> u;
        std::vector<int> t;
        for (size_t k = 0; k < record.size(); ++k) {
            if (!record[k]) continue;
            for (size_t c = 0; c < 3; ++c) {
                const int old = idx[k * 3 + c];
                // emplace leaves an existing entry alone, so a corner seen before keeps its first
                // number. The size of v is read before the vertex is appended, which makes it the
                // slot the new vertex will take: the first kept triangle gets 0, 1, 2, and a later
                // triangle sharing one of those corners reuses its number.
                auto [it, fresh] = remap.emplace(old, static_cast<int>(v.size()));
                if (fresh) {
                    v.push_back(verts[size_t(old)]);
                    u.push_back(uv[size_t(old)]);
                }
                t.push_back(it->second);
            }
        }
        auto mesh = std::make_shared<Platform::Mesh>();
        mesh->SetVertices(v);
        mesh->SetUVs(u);
        mesh->SetTriangles(t);
        benchmark::DoNotOptimize(mesh.get());
    }
}
BENCHMARK(BM_PlainCutCopy);

// An engine I/O answering at once from memory.
class MemoryIO : public OrvaneEngine::IEngineIO {
public:
    // Keyed by the full path the engine asks for; a path that differs in any character counts as
    // missing.
    std::unordered_map<std::string, std::shared_ptr<Platform::Object>> assets;
    bool HasFile(const std::string& path) override { return assets.count(path) > 0; }
    // The callback runs before this call returns. An unknown path is reported with a null asset
    // instead of being dropped, and an empty callback is allowed.
    void LoadAsset(const std::string& path, OrvaneEngine::AssetCallback callback) override {
        auto it = assets.find(path);
        if (callback) callback(it == assets.end() ? nullptr : it->second, path);
    }
    // Finishes within the call, so no frame has to pass before the asset arrives.
    void LoadAssetAsync(const std::string& path, OrvaneEngine::AssetCallback callback) override {
        LoadAsset(path, std::move(callback));
    }
    // Assets stay in the map for the life of this object, so unloading has nothing to do and no
    // references are counted.
    void UnLoadAsset(const std::string&) override {}
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string&) override { return nullptr; }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string&) override { return nullptr; }
    int GetRefCount(const std::string&) override { return 0; }
};

// A loaded 3 x 3 height-map terrain of one layer over smooth heights, and 100,000 points on it.
struct TexTerrain {
    static constexpr float kSize = 1000, kMax = 500;
    std::shared_ptr<MemoryIO> io = std::make_shared<MemoryIO>();
    // Holds the same texture objects that are handed to the terrain, so Bilinear and the terrain
    // read identical heights.
    std::vector<std::shared_ptr<Platform::Texture2D>> heights;  // by u * 3 + v
    OrvaneEngine::TerrainManager t;
    Platform::Ref<Platform::SceneObject> player = Platform::SceneObject::Create("Player");
    std::vector<Vec3> points;
    TexTerrain() {
        // Must come before Load, which gets the terrain's assets through this I/O.
        OrvaneEngine::EngineIO::SetIOCore(io);
        OrvaneEngine::CutOffFile::Data cut;
        cut.layers = {0};
        // Encoded once and reused, as all nine blocks have the same single layer.
        const auto bt = OrvaneEngine::CutOffFile::Encode(cut);
        for (int u = 0; u < 3; ++u)
            for (int v = 0; v < 3; ++v) {
                const std::string s = OrvaneEngine::Pos2L(u, v).ToShortString(), dir = "R/" + s;
                auto h = std::make_shared<Platform::Texture2D>(33, 33);
                for (int x = 0; x < 33; ++x)
                    for (int z = 0; z < 33; ++z) {
                        // The wave is sampled in world coordinates, so neighbouring blocks agree
                        // along their border: texel 32 of block 0 and texel 0 of block 1 both fall
                        // at 1000. Sampling by local texel would leave steps between blocks.
                        const float wx = kSize * (static_cast<float>(u) + static_cast<float>(x) / 32);
                        const float wz = kSize * (static_cast<float>(v) + static_cast<float>(z) / 32);
                        // Alpha stays between 0.1 and 0.9, so heights run from 50 to 450 without
                        // being clamped.
                        h->SetPixel(x, z, Platform::Color(0, 0, 0, 0.5f + 0.4f * std::sin(wx * 0.002f) * std::cos(wz * 0.003f)));
                    }
                heights.push_back(h);
                io->assets[dir + "/HighQuality/" + s + "_bt"] = std::make_shared<Platform::TextAsset>("bt", bt);
                auto mask = std::make_shared<Platform::Texture2D>(4, 4);
                for (size_t i = 3; i < mask->pixels.size(); i += 4) mask->pixels[i] = 4;
                io->assets[dir + "/HighQuality/" + s + "_mk"] = mask;
                auto info = std::make_shared<OrvaneEngine::OVMapInfoAsset>();
                info->OVMaskHeight = h;
                info->mBlendMap = std::make_shared<Platform::Texture2D>(2, 2);
                info->mBlendNormalMap = std::make_shared<Platform::Texture2D>(2, 2);
                io->assets[dir + "/Basic/" + s + "_info"] = std::make_shared<Platform::RecordAsset>(
                    "OVMapInfoAsset", std::type_index(typeid(OrvaneEngine::OVMapInfoAsset)), info);
            }
        io->assets["M/Layer_0"] = std::make_shared<Platform::Material>("L");
        auto config = std::make_shared<OrvaneEngine::TerrainConfig>();
        config->TerrainType = 1;
        // The block counts must match the 3 x 3 loops above, ResPath the "R" at the start of the
        // asset keys, and the material path the key stored just before. There is one material and
        // one tiling for the one layer.
        config->XBlockNum = config->ZBlockNum = 3;
        config->BlockSize = kSize;
        config->MaxHeight = kMax;
        config->ResPath = "R";
        config->Materials = {"M/Layer_0"};
        config->SplatTiling = {{10, 10}};
        config->PreloadLodMesh = false;
        // Set before Load, with a range greater than the map's side of 3000.
        t.SetLoadRange(4000, 4000, 0, 0, false, true);
        t.Load(config, {}, player->GetComponent<Platform::Transform>(), {}, nullptr);
        std::mt19937 rng(11);
        // Keeps points at least one unit inside the border. At 2999 the block index is 2 and the
        // texel position 31.97, so the right-hand sample is texel 32, the last one; at 3000 the
        // index would be 3, past the end of heights.
        std::uniform_real_distribution<float> d(1, 2999);
        for (int i = 0; i < 100000; ++i) points.push_back({d(rng), 0, d(rng)});
    }
    // The objects go now: left to process exit, their colliders would outlive the physics tables.
    ~TexTerrain() {
        // The terrain is cleared while the I/O it loaded through is still installed; only then is
        // that I/O removed and the scene reset.
        t.ClearAll(true);
        OrvaneEngine::EngineIO::Reset();
        Platform::Player::Reset();
    }
    // The height texture read bilinearly at a world point.
    float Bilinear(float x, float z) const {
        // Truncation finds the block only for non-negative coordinates, which the point range
        // ensures. For x 1260 and z 500 the block is (1, 0), entry 3 of heights; 0.26 * 32 = 8.32
        // splits into texel 8 and fraction 0.32, and z gives texel 16 with fraction 0.
        const int u = static_cast<int>(x / kSize), v = static_cast<int>(z / kSize);
        const auto& h = *heights[static_cast<size_t>(u * 3 + v)];
        const float fx = (x / kSize - static_cast<float>(u)) * 32, fz = (z / kSize - static_cast<float>(v)) * 32;
        const int x0 = static_cast<int>(fx), z0 = static_cast<int>(fz);
        const float ax = fx - static_cast<float>(x0), az = fz - static_cast<float>(z0);
        auto at = [&](int px, int pz) { return h.GetPixel(px, pz).a; };
        // Blends along x on the two rows z0 and z0 + 1, then between the rows, and scales the
        // alpha to a height at the end.
        const float a = at(x0, z0) + (at(x0 + 1, z0) - at(x0, z0)) * ax;
        const float b = at(x0, z0 + 1) + (at(x0 + 1, z0 + 1) - at(x0, z0 + 1)) * ax;
        return (a + (b - a) * az) * kMax;
    }
};

void BM_TexTerrainGetHeight(benchmark::State& state) {
    TexTerrain w;
    // A terrain with blocks missing could answer quickly and give a flattering ratio, so the run
    // is marked as failed unless all nine blocks are there.
    if (w.t.GetTheManager() == nullptr || w.t.GetTheManager()->ABlock().size() != 9) {
        state.SkipWithError("the height-map terrain did not load");
        return;
    }
    for (auto _ : state) {
        float sum = 0;
        for (const Vec3& p : w.points) sum += w.t.GetHeight(p.x, p.z);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TexTerrainGetHeight);

void BM_PlainBilinearHeights(benchmark::State& state) {
    // Builds the whole terrain although only its textures and points are read, so both benchmarks
    // work on the same data; the set-up is outside the timed loop.
    TexTerrain w;
    for (auto _ : state) {
        float sum = 0;
        for (const Vec3& p : w.points) sum += w.Bilinear(p.x, p.z);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainBilinearHeights);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The strings repeat the registered function names, so renaming a benchmark means changing its
    // name here too. Each label is written as baseline / measured code, so a higher ratio favours
    // the measured code.
    reporter.PrintRatio("plain loop / MeshToTerrain, 10k vertices", "BM_MeshToTerrain", "BM_PlainDrape", "loop",
                        "adapter", 44);
    reporter.PrintRatio("triangle loop / Physics::Raycast, 2048 tris", "BM_RaycastMesh", "BM_PlainTriangleLoop",
                        "loop", "raycast", 44);
    reporter.PrintRatio("UpdateBlock / TerrainManager::Update, edge 6", "BM_TerrainManagerUpdate",
                        "BM_WindowUpdateBlock", "window", "terrain", 44);
    reporter.PrintRatio("direct heights / GetThePosY_Fast, 100k points", "BM_GetThePosY_Fast",
                        "BM_BlockHeightsDirect", "direct", "grid", 44);
    reporter.PrintRatio("plain fill / CreateMeshInGame, 4 neighbours", "BM_CreateMeshInGame", "BM_PlainMeshFill",
                        "plain", "block", 44);
    reporter.PrintRatio("uniform grid / UpdateMeshLod, 2 fine edges", "BM_UpdateMeshLod", "BM_PlainLodGrid", "plain",
                        "block", 44);
    reporter.PrintRatio("hash-map copy / OptimizationMeshEx, record", "BM_OptimizationMeshEx", "BM_PlainCutCopy",
                        "plain", "block", 44);
    reporter.PrintRatio("bilinear / TerrainManager::GetHeight, kind 1", "BM_TexTerrainGetHeight",
                        "BM_PlainBilinearHeights", "bilinear", "terrain", 44);
    benchmark::Shutdown();
    return 0;
}
