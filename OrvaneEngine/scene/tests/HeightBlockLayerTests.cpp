// Height-map block layers and coarse meshes: a 6 x 6 terrain cut from one height field with
// three layers by height, drawn through the frame record while the player walks across it; the
// seams at every level mix; the level table; layer objects and their materials; alpha-control
// tasks and the mask's reference; late materials; the rasterizer; the kind-1 collider switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "OrvaneEngine/authoring/WorldGen.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "OrvaneEngine/scene/Tools/GPUTextureUtils.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Scene/LayerMask.h"

using namespace OrvaneEngine;
using Platform::Texture2D;
using Platform::Vec2;
using Platform::Vec3;

namespace {

constexpr float kSize = 1000;
constexpr float kMaxHeight = 500;
constexpr int kS = OVTerrainBlock::MAX_MESH_SEGMENT;
// Vertices per side are one more than segments: 33 for 32 segments, so a full mesh has 33 * 33 =
// 1089 vertices and 32 * 32 * 2 = 2048 triangles.
constexpr int kN = kS + 1;
constexpr int kMaskSide = 16;
const char* const kLodShader = "OrvaneEngine/Terrain/TerrainSplatLodMap";

std::shared_ptr<Platform::Shader> NamedShader(const std::string& name) {
    auto s = std::make_shared<Platform::Shader>();
    s->name = name;
    return s;
}

// A mask pixel names its layer through alpha, in steps of 4 / 255: layer 0 is 4 / 255 and layer 2
// is 12 / 255. The split material's _TargetMask uses the same 4 * (layer + 1), without the
// division.
float LayerAlpha(int layer) { return static_cast<float>(4 * (layer + 1)) / 255.0f; }

std::shared_ptr<Texture2D> OneLayerMask(int side, int layer) {
    auto t = std::make_shared<Texture2D>(side, side);
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) t->SetPixel(x, y, Platform::Color(0, 0, 0, LayerAlpha(layer)));
    return t;
}

// The block mesh's 2,048 uv triangles in index order (vertex (xi, zi) at xi * 33 + zi).
std::vector<std::array<Vec2, 3>> UvTriangles() {
    // Undoes the vertex numbering: index 34 is 34 / 33 = 1 across and 34 % 33 = 1 up, so its uv is
    // (1/32, 1/32).
    auto uvOf = [](int i) { return Vec2(static_cast<float>(i / kN) / kS, static_cast<float>(i % kN) / kS); };
    std::vector<std::array<Vec2, 3>> out;
    for (int xi = 0; xi < kS; ++xi)
        for (int zi = 0; zi < kS; ++zi) {
            // p is the cell's lower corner and q the same row in the next column. For the first
            // cell p = 0 and q = 33, which gives the triangles (33, 0, 1) and (34, 33, 1). The
            // order matters, since a record's flag is matched to its triangle by position alone.
            const int p = xi * kN + zi, q = p + kN;
            out.push_back({uvOf(q), uvOf(p), uvOf(p + 1)});
            out.push_back({uvOf(q + 1), uvOf(q), uvOf(p + 1)});
        }
    return out;
}

// Builds a layer's cut-off record: one flag per triangle of the full mesh, true where the
// rasterizer finds the layer in the mask under that triangle. The cut mesh keeps the flagged
// triangles.
std::vector<bool> Record(const Texture2D& mask, int layer) {
    std::vector<bool> r;
    for (const auto& t : UvTriangles()) r.push_back(OVTerrainBlock::RasterizeCheck(t, mask, layer));
    return r;
}

// Counts unloads by asset name without passing them on, so a test can tell a reference given back
// once from one given back twice or not at all.
struct CountingIO : DefaultEngineIO {
    std::map<std::string, int> unloads;
    void UnLoadAsset(const std::string& name) override { ++unloads[name]; }
};

// What the height-map block kind hands the registry for one block.
struct BlockFiles {
    std::shared_ptr<Texture2D> height, mask;
    std::vector<int> layers;  // ascending
    // The layer's number in the mask, not its place in the layers list: a block with layers {0, 3}
    // can have main 3.
    int main = 0;
    // The main layer has no entry, because it is drawn with the full mesh. Layers {0, 1, 2} with
    // main 1 therefore bring two records, for 0 and then 2.
    std::vector<std::vector<bool>> records;  // one per blended layer, in render order
};

// Fixture around one terrain registry. A test calls MakeRegistry, builds blocks with Build, and
// moves the player to make the blocks choose their levels again.
struct Layers : WorldTest::World {
    std::shared_ptr<OVTerrainManager> reg;
    Platform::Ref<Platform::SceneObject> root;
    std::shared_ptr<CountingIO> io;
    std::vector<Platform::LogMessage> logs;
    std::vector<std::shared_ptr<Platform::Material>> materials;

    void SetUp() override {
        World::SetUp();
        SceneLayers::Reset();
        // Layer names come from the content folder, because the layer objects' Terrain and
        // SceneObject layers are looked up by name.
        ASSERT_TRUE(Platform::LayerMask::Load((WorldTest::Content() / "layers.json").string()));
        io = std::make_shared<CountingIO>();
        EngineIO::SetIOCore(io);
        Platform::Log::SetSink([this](const Platform::LogMessage& m) { logs.push_back(m); });
    }
    void TearDown() override {
        Platform::Log::SetSink(nullptr);
        // The registry is deleted while the world still exists, and after the sink is gone, so
        // messages from its clean-up are not collected. Tests that never made one leave it null.
        if (reg) reg->SafeDelete();
        Platform::LayerMask::Reset();
        SceneLayers::Reset();
        World::TearDown();
    }
    // Counts messages of one type that contain the given text, so a test can name the stable part
    // of a message and leave out the rest.
    int Count(Platform::LogType type, const std::string& part) const {
        int n = 0;
        for (const auto& m : logs) n += m.type == type && m.text.find(part) != std::string::npos;
        return n;
    }
    // Makes a side x side registry with three layers. With loaded false the materials are null,
    // which leaves the blocks waiting until AddCurrentMaterial delivers them.
    void MakeRegistry(int side, bool loaded = true) {
        root = Platform::SceneObject::Create("Terrain");
        reg = std::make_shared<OVTerrainManager>();
        reg->Init(side, side, root, NamedShader("OrvaneEngine/Terrain/MaskSplit"),
                  NamedShader("OrvaneEngine/Terrain/TerrainSplatMap"), NamedShader(kLodShader), 1, kSize, 0.5f, 1);
        materials.clear();
        for (int i = 0; i < 3; ++i) {
            auto m = std::make_shared<Platform::Material>("Layer" + std::to_string(i));
            // Marks each source material with its layer number. The value survives copying, so a
            // block's material can be traced back to the layer it came from.
            m->SetFloat("_Own", static_cast<float>(i));
            materials.push_back(loaded ? m : nullptr);
        }
        // The three tilings differ on purpose: layer 1 has unequal axes and does not divide 1000
        // evenly, and layer 2 has zero, which must be replaced before it is used as a divisor.
        reg->SetSplatMaterial(materials, std::vector<Vec2>{{10, 10}, {30, 40}, {0, 0}});
    }
    OVTerrainBlock* Build(int u, int v, const BlockFiles& f, bool collider = false) {
        const Pos2L pos(u, v);
        // This comes first because it registers the block that FindBlock then returns. Position
        // and mesh follow, and activation comes last, when there is something to show.
        reg->SetBlockData(pos.id, blend, blendNormal, f.mask, f.layers, f.main, f.records, "TD_" + pos.ToShortString() + "_mk");
        OVTerrainBlock* b = reg->FindBlock(pos.id);
        b->SetMapInt2w(pos);
        b->CreateBlockWithHightMapInGame(f.height, 0, kMaxHeight, kS, collider);
        b->SetBlockActive(true);
        return b;
    }
    OVTerrainBlock* Block(int u, int v) const { return reg->FindBlock(Pos2L(u, v).id); }
    // The player block is stored before the loop, since the blocks derive their levels from it.
    // Blocks are updated whether or not their level changes.
    void MovePlayer(int u, int v) {
        reg->CurrentPlayer = Pos2L(u, v);
        for (auto& [id, b] : reg->ABlock()) b->UpdateMeshLod();
    }
    // A block whose full mesh is cut from the field, with one layer everywhere.
    BlockFiles Plain(const WorldGen::HeightField& field, int u, int v) const {
        return {field.BlockTexture(u, v, kSize), OneLayerMask(4, 0), {0}, 0, {}};
    }

    std::shared_ptr<Texture2D> blend = std::make_shared<Texture2D>(2, 2);
    std::shared_ptr<Texture2D> blendNormal = std::make_shared<Texture2D>(2, 2);
};

// The world positions a block's shown mesh has on one of its borders, sorted.
std::vector<std::array<float, 3>> EdgePositions(const OVTerrainBlock& b, OVTerrainBlock::BlockSideEnum side) {
    std::vector<std::array<float, 3>> out;
    const Pos2L p = Pos2L::IDToPos(b.miID);
    for (const Vec3& v : b.mMesh->vertices()) {
        const bool on = (side == OVTerrainBlock::BlockSideEnum::Left && v.x == 0) ||
                        (side == OVTerrainBlock::BlockSideEnum::Right && v.x == kSize) ||
                        (side == OVTerrainBlock::BlockSideEnum::Down && v.z == 0) ||
                        (side == OVTerrainBlock::BlockSideEnum::Up && v.z == kSize);
        if (on) out.push_back({v.x + kSize * static_cast<float>(p.u), v.y, v.z + kSize * static_cast<float>(p.v)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Matches x exactly; at x = 0 this gives the vertex count of the left border, which shows how
// finely that side is stitched.
int CountVerticesAtX(const Platform::Mesh& m, float x) {
    return static_cast<int>(std::count_if(m.vertices().begin(), m.vertices().end(), [x](const Vec3& v) { return v.x == x; }));
}

// Every triangle of a mesh turns as the full mesh's do (clockwise seen from above).
bool WindingAsFullMesh(const Platform::Mesh& m) {
    const auto& t = m.triangles();
    const auto& v = m.vertices();
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const Vec3 a = v[size_t(t[i])], b = v[size_t(t[i + 1])], c = v[size_t(t[i + 2])];
        if ((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x) >= 0) return false;
    }
    return true;
}

}  // namespace

// Each step of the walk compares the frame's draw calls with counts worked out from the block
// levels, then checks the inner seams for matching border positions.
TEST_F(Layers, ASixBySixTerrainDrawsItsLayersNearThePlayerAndOneLodMeshElsewhereWithoutCracks) {
    const WorldGen::HeightField field(20261228);
    // Three layers by height, split at the terciles of the terrain's heights.
    std::vector<float> heights;
    // Samples the height at the centre of a mask pixel: block u = 1, pixel x = 0 is read at 1000 *
    // (1 + 0.5 / 16) = 1031.25. The thresholds and the masks both use it, so they agree.
    auto at = [&](int u, int v, int x, int y) {
        return field.Height(kSize * (u + (x + 0.5) / kMaskSide), kSize * (v + (y + 0.5) / kMaskSide));
    };
    // Every third pixel is enough to place the thresholds: 6 x 6 samples per block, 1296 in total,
    // so lo is the sorted entry 432 and hi the entry 864.
    for (int u = 0; u < 6; ++u)
        for (int v = 0; v < 6; ++v)
            for (int x = 0; x < kMaskSide; x += 3)
                for (int y = 0; y < kMaskSide; y += 3) heights.push_back(at(u, v, x, y));
    std::sort(heights.begin(), heights.end());
    const float lo = heights[heights.size() / 3], hi = heights[heights.size() * 2 / 3];

    MakeRegistry(6);
    int blended = 0;
    for (int u = 0; u < 6; ++u) {
        for (int v = 0; v < 6; ++v) {
            BlockFiles f;
            f.height = field.BlockTexture(u, v, kSize);
            f.mask = std::make_shared<Texture2D>(kMaskSide, kMaskSide);
            // An ordered map, so the layers come out ascending, and a layer without a pixel in
            // this block has no entry and is not listed.
            std::map<int, int> pixels;
            for (int x = 0; x < kMaskSide; ++x)
                for (int y = 0; y < kMaskSide; ++y) {
                    const float h = at(u, v, x, y);
                    const int layer = h < lo ? 0 : h < hi ? 1 : 2;
                    ++pixels[layer];
                    f.mask->SetPixel(x, y, Platform::Color(0, 0, 0, LayerAlpha(layer)));
                }
            // The layer with the most pixels becomes the main one; on a tie max_element keeps the
            // first, which is the lower layer number.
            f.main = std::max_element(pixels.begin(), pixels.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
            for (auto& [layer, n] : pixels) {
                f.layers.push_back(layer);
                // Records are pushed in the same ascending order as the layers, skipping the main
                // one, which is the order in which the block reads them.
                if (layer != f.main) f.records.push_back(Record(*f.mask, layer));
            }
            blended += static_cast<int>(f.records.size());
            Build(u, v, f);
        }
    }
    ASSERT_GT(blended, 6);  // the terrain has blended layers to show

    auto eye = Platform::SceneObject::Create("Main Camera");
    auto cam = eye->AddComponent<Platform::Camera>();
    cam->orthographic = true;
    // Half the height of the view: 12000 units are visible, centred on the 6000 x 6000 terrain.
    // The camera stands at 5000, above the highest possible ground of 500, so that culling does
    // not remove a block from the counts.
    cam->orthographicSize = 6000;
    cam->farClipPlane = 20000;
    eye->transform()->position({3000, 5000, 3000});
    eye->transform()->rotation(Platform::Quat::Euler(90, 0, 0));

    std::mt19937 rng(70);
    // First a walk from corner to corner, then ten jumps with a fixed seed, so blocks also change
    // by several levels at once and not just to a neighbouring one.
    std::vector<Pos2L> walk = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 4}, {5, 5}};
    for (int i = 0; i < 10; ++i) walk.emplace_back(int(rng() % 6), int(rng() % 6));
    for (const Pos2L& player : walk) {
        MovePlayer(player.u, player.v);
        Frames(1);
        const auto& record = Platform::GraphicsDevice::record();
        const auto passes = record.PassesOf("Main Camera");
        ASSERT_EQ(passes.size(), 1u);
        int layerDraws = 0, lodDraws = 0;
        for (const auto* d : record.Draws(*passes[0])) {
            // rfind with position 0 tests for a prefix: draws whose source is not a layer object
            // are skipped.
            if (record.NameOf(d->source).rfind("SplatMapObj", 0) != 0) continue;
            ++layerDraws;
            lodDraws += record.NameOf({record.Snapshot(*d).shader, 0}) == kLodShader;
        }
        int expectLayers = 0, expectLod = 0;
        for (int u = 0; u < 6; ++u) {
            for (int v = 0; v < 6; ++v) {
                const OVTerrainBlock* b = Block(u, v);
                // Distance counted in rings, the larger of the two axis distances. With the player
                // at (0, 0), block (1, 1) is in ring 1 and stays at level 0, (2, 1) is in ring 2
                // and gets level 1, and ring 3 and beyond get level 2.
                const int d = std::max(std::abs(u - player.u), std::abs(v - player.v));
                ASSERT_EQ(b->miCurLOD, d <= 1 ? 0 : std::min(d - 1, 2)) << player.ToString();
                // At level 0 each layer object draws its own mesh. At a reduced level the whole
                // block is one draw with the level material, so it adds one to both counts.
                if (b->miCurLOD == 0) {
                    EXPECT_EQ(b->mMesh, b->mDrawMesh);
                    expectLayers += static_cast<int>(b->mapSplatObj.size());
                } else {
                    ++expectLayers;
                    ++expectLod;
                    EXPECT_TRUE(WindingAsFullMesh(*b->mMesh));
                    // Starts at 1 because object 0, the main layer's, is the one that carries the
                    // reduced mesh; the blended layers must be off or they would draw over it.
                    for (size_t k = 1; k < b->mapSplatObj.size(); ++k) EXPECT_FALSE(b->mapSplatObj[k]->activeSelf());
                }
                // No cracks: both sides of every seam use the same positions.
                using Side = OVTerrainBlock::BlockSideEnum;
                // Each inner seam is checked once, from its left or lower block. The last column
                // and row have no neighbour to compare with.
                if (u + 1 < 6) {
                    EXPECT_EQ(EdgePositions(*b, Side::Right), EdgePositions(*Block(u + 1, v), Side::Left))
                        << player.ToString() << " (" << u << "," << v << ") right";
                }
                if (v + 1 < 6) {
                    EXPECT_EQ(EdgePositions(*b, Side::Up), EdgePositions(*Block(u, v + 1), Side::Down))
                        << player.ToString() << " (" << u << "," << v << ") up";
                }
            }
        }
        EXPECT_EQ(layerDraws, expectLayers) << player.ToString();
        EXPECT_EQ(lodDraws, expectLod) << player.ToString();
    }
}

TEST_F(Layers, LevelsFollowTheDistanceAndStitchOnlyTowardsFinerNeighbours) {
    const WorldGen::HeightField field(5);
    MakeRegistry(5);
    for (int u = 0; u < 5; ++u)
        for (int v = 0; v < 5; ++v) Build(u, v, Plain(field, u, v));
    MovePlayer(0, 0);
    // Reduced levels halve the grid: 17 x 17 = 289 vertices and 512 triangles at level 1, 9 x 9 =
    // 81 and 128 at level 2. A cell touching a finer block gains a midpoint on its edge and a
    // centre vertex, and its two triangles become a fan of five. At level 1 that is 16 cells, so
    // 32 more vertices and 3 * 16 more triangles.
    struct Case {
        int u, v, level, vertices, triangles, leftEdge;
    };
    // leftEdge: vertices of the shown mesh on the side facing the block at u - 1.
    const Case cases[] = {
        {1, 1, 0, 1089, 2048, 33},  // diagonal neighbour: full detail
        {2, 0, 1, 289 + 32, 512 + 3 * 16, 33},  // beside level 0 on the left: every vertex there
        {3, 0, 2, 81 + 16, 128 + 3 * 8, 17},     // beside level 1: every second vertex
        {4, 4, 2, 81, 128, 9},                  // four coarse sides (two outside the terrain)
    };
    for (const Case& c : cases) {
        const OVTerrainBlock* b = Block(c.u, c.v);
        EXPECT_EQ(b->miCurLOD, c.level) << c.u << "," << c.v;
        EXPECT_EQ(b->mMesh->vertices().size(), size_t(c.vertices)) << c.u << "," << c.v;
        // Triangles are stored as three indices each, hence the factor 3 on the expected count.
        EXPECT_EQ(b->mMesh->triangles().size(), size_t(c.triangles) * 3) << c.u << "," << c.v;
        EXPECT_EQ(CountVerticesAtX(*b->mMesh, 0), c.leftEdge) << c.u << "," << c.v;
        EXPECT_TRUE(WindingAsFullMesh(*b->mMesh));
    }
    // The corner cell with the fine edge comes first: five fan triangles around vertex (2, 2).
    const auto& t = Block(3, 0)->mMesh->triangles();
    const auto& vs = Block(3, 0)->mMesh->vertices();
    for (int i = 0; i < 15; ++i) {
        if (i % 3 == 0) {
            // Each fan triangle starts at the cell's centre. A level 2 cell spans four segments,
            // so its centre lies two segments in, at 2 * 1000 / 32 = 62.5.
            EXPECT_EQ(vs[size_t(t[size_t(i)])].x, 2 * kSize / kS) << i;
        }
    }
    EXPECT_EQ(Block(0, 0)->GetLOD(Pos2L(4, 1)), 3);  // not clamped
    // Outside the terrain the answer is 999, coarser than any real level, so no stitching is done
    // towards that side.
    EXPECT_EQ(Block(0, 0)->GetBoundsLOD(OVTerrainBlock::BlockSideEnum::Left, Pos2L(0, 0)), 999);
    EXPECT_EQ(Block(0, 0)->GetBoundsLOD(OVTerrainBlock::BlockSideEnum::Up, Pos2L(0, 0)), 0);

    // Nothing changed: no rebuild. A level change replaces the mesh and destroys the old one.
    const auto before = Block(4, 4)->mMesh;
    MovePlayer(0, 0);
    EXPECT_EQ(Block(4, 4)->mMesh, before);
    // Block (4, 4) is now two rings away instead of four, so it goes from level 2 to level 1.
    MovePlayer(2, 2);
    EXPECT_EQ(Block(4, 4)->miCurLOD, 1);
    EXPECT_NE(Block(4, 4)->mMesh, before);
    EXPECT_TRUE(before->IsDestroyed());

    // A neighbour that is gone counts as coarse.
    MovePlayer(0, 0);
    reg->SafeDeleteBlock(Pos2L(1, 0).id);
    // Only block (2, 0) is updated. Its own level stays 1, but its left side falls from 33
    // vertices to the plain 17 and the 32 stitching vertices disappear, so a change of neighbour
    // alone is enough for a rebuild.
    Block(2, 0)->UpdateMeshLod();
    EXPECT_EQ(CountVerticesAtX(*Block(2, 0)->mMesh, 0), 17);
    EXPECT_EQ(Block(2, 0)->mMesh->vertices().size(), 289u);

    // A block without a mesh has no level.
    OVTerrainBlock empty(reg.get(), Pos2L(9, 9).id, nullptr, nullptr, nullptr);
    // The position asked about is the block's own, where the distance is 0; the missing mesh still
    // takes precedence.
    EXPECT_EQ(empty.GetLOD(Pos2L(9, 9)), 999);
}

TEST_F(Layers, LayerObjectsTakeTheirQueuesLayersMaterialsAndCutMeshes) {
    const WorldGen::HeightField field(11);
    MakeRegistry(2);
    // Layer 1 is the main one; layer 0's record is all false, layer 2's is cut short.
    std::vector<bool> shortRecord(100, false);
    // Ten true flags at the start of a record of 100. The 2048 - 100 triangles without a flag
    // count as not covered, so the cut mesh ends up with ten.
    for (int t = 0; t < 10; ++t) shortRecord[size_t(t)] = true;
    // The two records belong to layers 0 and 2, in that order, since main layer 1 is left out.
    BlockFiles f{field.BlockTexture(0, 0, kSize), OneLayerMask(8, 1), {0, 1, 2}, 1, {std::vector<bool>(2048, false), shortRecord}};
    OVTerrainBlock* b = Build(0, 0, f, true);
    ASSERT_EQ(b->mapSplatObj.size(), 3u);
    const int terrain = Platform::LayerMask::NameToLayer("Terrain"), sceneObject = Platform::LayerMask::NameToLayer("SceneObject");
    ASSERT_GE(sceneObject, 0);
    // The main layer is moved to the front, so render index 0 is layer 1, followed by 0 and 2
    // ascending. The queue is 1000 plus the render index, which draws the blended layers over the
    // main one.
    struct Row {
        int renderIndex, layer, queue, objectLayer;
        // A dstBlend of -1 means that the row does not check it. The uv scales are block size over
        // tiling, rounded up: 1000 / 30 = 33.3 becomes 34.
        float dstBlend, uvX, uvY;
        size_t triangles;
    };
    const Row rows[] = {
        {0, 1, 1000, terrain, 0, 34, 25, 2048},          // ceil(1000 / 30), ceil(1000 / 40)
        {1, 0, 1001, sceneObject, -1, 100, 100, 0},      // all false: empty mesh
        {2, 2, 1002, sceneObject, -1, 1000, 1000, 10},   // zero tiling uses 1; short record
    };
    for (const Row& r : rows) {
        const auto& obj = b->mapSplatObj[size_t(r.renderIndex)];
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->name, "SplatMapObj" + std::to_string(r.renderIndex));
        EXPECT_EQ(obj->parent(), b->mObj);
        EXPECT_EQ(obj->layer, r.objectLayer) << r.renderIndex;
        auto mat = obj->GetComponent<Platform::MeshRenderer>()->sharedMaterial;
        ASSERT_TRUE(mat);
        // The block writes its own mask texture, queue and scales into the material; without a
        // copy, blocks sharing a layer would overwrite each other's values.
        EXPECT_NE(mat, materials[size_t(r.layer)]);  // a copy
        EXPECT_EQ(mat->GetFloat("_Own"), static_cast<float>(r.layer));
        EXPECT_EQ(mat->renderQueue(), r.queue);
        if (r.dstBlend == 0) {
            EXPECT_EQ(mat->GetFloat("_DstBlend"), 0.f);
            EXPECT_EQ(mat, b->mOriginalMat);
        }
        // Mask textures are indexed by layer number, while objects and cut meshes are indexed by
        // render order. For render index 0 this reads texture 1.
        EXPECT_EQ(mat->GetTexture("_MaskTexture"), b->maGPUAlphaControlTexture[size_t(r.layer)]);
        EXPECT_EQ(mat->GetTexture("_BlendMap"), blend);
        EXPECT_EQ(mat->GetTexture("_BlendNormalMap"), blendNormal);
        EXPECT_EQ(mat->GetFloat("_BlendNormalScale"), 0.5f);
        EXPECT_EQ(mat->GetFloat("_UVScaleX"), r.uvX) << r.renderIndex;
        EXPECT_EQ(mat->GetFloat("_UVScaleY"), r.uvY) << r.renderIndex;
        EXPECT_EQ(b->maSplatMesh[size_t(r.renderIndex)]->triangles().size(), r.triangles * 3) << r.renderIndex;
    }
    EXPECT_EQ(b->maSplatMesh[0], b->mDrawMesh);
    // An empty cut mesh is still a mesh object, so the lists keep one entry per render index even
    // when a layer covers nothing.
    EXPECT_EQ(b->maSplatMesh[1]->vertices().size(), 0u);
    EXPECT_EQ(Count(Platform::LogType::Warning, "layer 2: tiling"), 1);
    EXPECT_EQ(Count(Platform::LogType::Error, "layer 2: cut-off record holds 100 of 2048"), 1);
    EXPECT_TRUE(b->mTriangles.empty());
    // The main layer's collider, added once.
    ASSERT_TRUE(b->MeshCollider);
    EXPECT_EQ(b->MeshCollider->sharedMesh, b->mDrawMesh);
    // Build was already asked for a collider, so this second request must find the existing one
    // instead of adding another.
    b->OpenMainLayerCollider();
    int colliders = 0;
    for (const auto& c : b->mapSplatObj[0]->GetComponents<Platform::MeshCollider>()) colliders += c ? 1 : 0;
    EXPECT_EQ(colliders, 1);

    // One layer: "SplatMapObj0" only, the full mesh, no cut mesh. No layer: the message, nothing built.
    OVTerrainBlock* single = Build(1, 0, Plain(field, 1, 0));
    ASSERT_EQ(single->mapSplatObj.size(), 1u);
    EXPECT_EQ(single->mObj->childCount(), 1);
    EXPECT_EQ(single->mapSplatObj[0]->name, "SplatMapObj0");
    EXPECT_EQ(single->maSplatMesh, std::vector<std::shared_ptr<Platform::Mesh>>{single->mDrawMesh});
    // Cleared so that the count below holds the messages of this one block.
    logs.clear();
    OVTerrainBlock* none = Build(0, 1, {field.BlockTexture(0, 1, kSize), OneLayerMask(1, 5), {}, 0, {}});
    EXPECT_EQ(Count(Platform::LogType::Error, "DetailMask is Wrong, Have Not a SplatMap"), 2);  // set-up and build
    EXPECT_EQ(none->mObj->childCount(), 0);
}

TEST_F(Layers, AlphaControlTasksCutOneTexturePerLayerAndTheMaskGoesBackOnce) {
    const WorldGen::HeightField field(3);
    for (bool r8 : {true, false}) {
        // Also drops the format hook of the first round, so the second round runs without it and
        // falls back to the default format.
        SceneLayers::Reset();
        if (r8) {
            SceneLayers::Hooks().device.supportsRenderTextureFormat = [](Platform::RenderTextureFormat f) {
                return f == Platform::RenderTextureFormat::R8;
            };
        }
        MakeRegistry(2);
        io->unloads.clear();
        // The task runner is shared, so the test measures how far its queue grows: two listed
        // layers, two tasks.
        const int before = GPUTextureUtils::Instance().PendingCount();
        auto mask = OneLayerMask(5, 0);
        // No mesh is built here. Handing over the block data is enough to create the textures and
        // queue the tasks.
        reg->SetBlockData(Pos2L(0, 0).id, blend, blendNormal, mask, {0, 3}, 3, {}, "TD_mk");
        OVTerrainBlock* b = Block(0, 0);
        EXPECT_EQ(GPUTextureUtils::Instance().PendingCount() - before, 2);
        EXPECT_EQ(b->miSplatMapCount, 2);
        // The index is the place in the layers list counted from 1: layer 0 gets 1 and layer 3
        // gets 2.
        EXPECT_EQ(b->maSplatMapIndex[0], 1);
        EXPECT_EQ(b->maSplatMapIndex[3], 2);
        for (int i : {0, 3}) {
            auto rt = std::dynamic_pointer_cast<Platform::RenderTexture>(b->maGPUAlphaControlTexture[size_t(i)]);
            ASSERT_TRUE(rt);
            EXPECT_EQ(rt->width, 5);
            EXPECT_EQ(rt->depth(), 0);
            EXPECT_EQ(rt->format(), r8 ? Platform::RenderTextureFormat::R8 : Platform::RenderTextureFormat::Default);
            const auto& m = b->maGPUAlphaControlMaterial[size_t(i)];
            EXPECT_EQ(m->shaderName, "OrvaneEngine/Terrain/MaskSplit");
            EXPECT_EQ(m->GetTexture("_MainTex"), mask);
            // The value the shader has to look for: 4 for layer 0 and 16 for layer 3, matching
            // LayerAlpha times 255.
            EXPECT_EQ(m->GetFloat("_TargetMask"), 4.f * (i + 1));
        }
        // Layer 1 is not in the list {0, 3}, so its slot stays empty even though it lies between
        // two used ones.
        EXPECT_FALSE(b->maGPUAlphaControlTexture[1]);
        EXPECT_EQ(b->mLodMaterial->shaderName, kLodShader);
        EXPECT_EQ(b->mLodMaterial->GetTexture("_BlendMap"), blend);
        EXPECT_EQ(b->mLodMaterial->GetFloat("_BlendNormalScale"), 0.5f);
        // Not before the tasks are drawn; then once.
        EXPECT_EQ(io->unloads["TD_mk"], 0);
        Frames(1);
        EXPECT_EQ(io->unloads["TD_mk"], 1);
        // Once both tasks are drawn the block needs neither the mask nor the split materials, and
        // drops them along with the asset reference.
        EXPECT_FALSE(b->mDetailMaskMap);
        EXPECT_FALSE(b->maGPUAlphaControlMaterial[0]);
        bool drewInto = false;
        const auto& record = Platform::GraphicsDevice::record();
        // Looks for layer 3's texture among the targets set in the frame, which shows that the
        // task really reached the device.
        for (const auto& item : record.items())
            drewInto |= item.kind == Platform::FrameItemKind::SetTarget && record.NameOf(item.colorTarget) == "AlphaControl3";
        EXPECT_TRUE(drewInto);
        reg->SafeDeleteBlock(Pos2L(0, 0).id);
        // The reference was given back after the draw, so deleting the block must not give it back
        // a second time.
        EXPECT_EQ(io->unloads["TD_mk"], 1);
        reg->SafeDelete();
        Platform::DestroyNow(root);
    }

    // Deleted before the task camera drew: the mask goes back at the deletion, the tasks draw nothing.
    MakeRegistry(2);
    io->unloads.clear();
    reg->SetBlockData(Pos2L(1, 1).id, blend, blendNormal, OneLayerMask(4, 0), {0, 1}, 0, {}, "TD_1_1_mk");
    reg->SafeDeleteBlock(Pos2L(1, 1).id);
    EXPECT_EQ(io->unloads["TD_1_1_mk"], 1);
    Frames(1);
    // Still one after the frame: the tasks' completion must not repeat what the deletion has
    // already done.
    EXPECT_EQ(io->unloads["TD_1_1_mk"], 1);
    const auto& record = Platform::GraphicsDevice::record();
    for (const auto& item : record.items()) {
        if (item.kind == Platform::FrameItemKind::SetTarget) {
            // Searching at position 0 alone makes npos mean that the name does not start with this
            // prefix.
            EXPECT_EQ(record.NameOf(item.colorTarget).rfind("AlphaControl", 0), std::string::npos);
        }
    }

    // Registry checks before anything is kept.
    OVTerrainManager bare;
    // A registry that was never initialised has no terrain object, so the block refuses the data
    // with a message.
    OVTerrainBlock orphan(&bare, 0, nullptr, nullptr, nullptr);
    orphan.SetAllData(nullptr, nullptr, OneLayerMask(1, 0), {0}, 0, {}, "x");
    EXPECT_EQ(Count(Platform::LogType::Error, "No TerrainObj"), 1);
    reg->SetBlockData(Pos2L(0, 0).id, nullptr, nullptr, nullptr, {0}, 0, {}, "x");
    EXPECT_EQ(Count(Platform::LogType::Error, "DetailMaskTexture is null"), 1);
}

// Materials can arrive while a block shows its reduced mesh. A blended layer takes its material at
// once although it is hidden; the main layer's is put aside, because its renderer is showing the
// level material.
TEST_F(Layers, AMaterialArrivingAtAReducedLevelWaitsOnTheMainLayerOnly) {
    const WorldGen::HeightField field(8);
    MakeRegistry(4, false);
    BlockFiles f{field.BlockTexture(0, 0, kSize), OneLayerMask(4, 0), {0, 1}, 1, {std::vector<bool>(2048, true)}};
    OVTerrainBlock* b = Build(0, 0, f);
    // Until the real materials come, the level material stands in on the main and the blended
    // layer objects.
    for (const auto& obj : b->mapSplatObj) EXPECT_EQ(obj->GetComponent<Platform::MeshRenderer>()->sharedMaterial, b->mLodMaterial);
    ASSERT_EQ(reg->materialCreateObjDic[0].size(), 1u);
    // The waiting entry remembers the queue of its place in the render order: layer 0 is blended
    // and comes second, so 1001. The late material needs it to be drawn after the main layer.
    EXPECT_EQ(reg->materialCreateObjDic[0][0].iRenderQueue, 1001);
    // Three rings away, so level 2 is reached before any material has arrived.
    MovePlayer(3, 3);
    ASSERT_EQ(b->miCurLOD, 2);

    auto m0 = std::make_shared<Platform::Material>("Late0"), m1 = std::make_shared<Platform::Material>("Late1");
    reg->AddCurrentMaterial(0, m0);
    reg->AddCurrentMaterial(1, m1);
    const auto blendedMat = b->mapSplatObj[1]->GetComponent<Platform::MeshRenderer>()->sharedMaterial;
    EXPECT_EQ(blendedMat->shaderName, "Late0");
    EXPECT_EQ(blendedMat->renderQueue(), 1001);
    EXPECT_FALSE(b->mapSplatObj[1]->activeSelf());
    const auto mainRenderer = b->mapSplatObj[0]->GetComponent<Platform::MeshRenderer>();
    // Replacing the material now would put the main layer's splat material on the reduced mesh,
    // which also stands for the blended layers.
    EXPECT_EQ(mainRenderer->sharedMaterial, b->mLodMaterial);
    ASSERT_TRUE(b->mOriginalMat);
    EXPECT_EQ(b->mOriginalMat->shaderName, "Late1");
    EXPECT_EQ(b->mOriginalMat->GetFloat("_DstBlend"), 0.f);
    // Returning to level 0 puts the stored material and the full mesh back together and switches
    // the blended object on again.
    MovePlayer(0, 0);
    EXPECT_EQ(mainRenderer->sharedMaterial, b->mOriginalMat);
    EXPECT_EQ(b->mapSplatObj[0]->GetComponent<Platform::MeshFilter>()->sharedMesh, b->mDrawMesh);
    EXPECT_TRUE(b->mapSplatObj[1]->activeSelf());
}

namespace {

// Writes the layer into a single pixel, so a hit shows that the rasterizer visited exactly that
// pixel.
std::shared_ptr<Texture2D> PixelMask(int w, int h, int x, int y, int layer) {
    auto t = std::make_shared<Texture2D>(w, h);
    t->SetPixel(x, y, Platform::Color(0, 0, 0, LayerAlpha(layer)));
    return t;
}

// Takes the corners in pixels, which are easier to work out by hand, and divides by the side to
// get the uvs the rasterizer expects: pixel 2.5 on a side of 8 is uv 0.3125.
bool Check(std::array<Vec2, 3> pixels, int side, int px, int py) {
    for (auto& p : pixels) p = Vec2(p.x / side, p.y / side);
    return OVTerrainBlock::RasterizeCheck(pixels, *PixelMask(side, side, px, py, 2), 2);
}

float PointSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab(b.x - a.x, b.y - a.y);
    const float len = ab.x * ab.x + ab.y * ab.y;
    // The projection onto the segment, held between its ends. len is the squared length; two equal
    // points give 0, and then the distance to a is used instead of dividing by zero.
    const float t = len > 0 ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len, 0.f, 1.f) : 0.f;
    return std::hypot(p.x - (a.x + t * ab.x), p.y - (a.y + t * ab.y));
}

// Three side values of one sign mean that the point is inside or on an edge, whichever way the
// triangle turns. Otherwise the nearest of the three edges gives the distance.
float PointTriangle(Vec2 p, const std::array<Vec2, 3>& t) {
    auto side = [](Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    const float d0 = side(t[0], t[1], p), d1 = side(t[1], t[2], p), d2 = side(t[2], t[0], p);
    if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return 0;
    return std::min({PointSegment(p, t[0], t[1]), PointSegment(p, t[1], t[2]), PointSegment(p, t[2], t[0])});
}

}  // namespace

TEST(Rasterizer, HandWorkedTrianglesAndTheRowRules) {
    // Three corners in one pixel row: that row only, across all three corners.
    const std::array<Vec2, 3> flat = {Vec2(2.2f, 3.1f), Vec2(3.1f, 3.3f), Vec2(5.5f, 3.5f)};
    EXPECT_TRUE(Check(flat, 8, 5, 3));
    EXPECT_TRUE(Check(flat, 8, 2, 3));
    EXPECT_FALSE(Check(flat, 8, 4, 4));
    // The row's span ends in the pixel of its rightmost corner: 5.5 falls in column 5, so column 6
    // is not visited.
    EXPECT_FALSE(Check(flat, 8, 6, 3));
    // A vertical edge at x 2.5 (infinite slope); the top row as a flat span.
    const std::array<Vec2, 3> vertical = {Vec2(2.5f, 1.5f), Vec2(2.5f, 5.5f), Vec2(5.5f, 5.5f)};
    EXPECT_TRUE(Check(vertical, 8, 2, 3));
    EXPECT_FALSE(Check(vertical, 8, 1, 3));
    EXPECT_TRUE(Check(vertical, 8, 4, 4));
    // The slanted edge rises 4 for 3 across. At the top of row 2, y = 3, it has reached x = 2.5 +
    // 1.5 * 0.75 = 3.625, so column 4 is still outside; in row 4 it lies past x = 4.
    EXPECT_FALSE(Check(vertical, 8, 4, 2));
    EXPECT_TRUE(Check(vertical, 8, 5, 5));
    // The walk stops below the top pixel row: a layer found only there is not seen.
    const std::array<Vec2, 3> tall = {Vec2(1.5f, 1.5f), Vec2(5.5f, 2.5f), Vec2(3.5f, 4.5f)};
    EXPECT_TRUE(Check(tall, 8, 3, 3));
    EXPECT_FALSE(Check(tall, 8, 3, 4));
    // Corners widened a pixel outside read the mask's edge.
    EXPECT_TRUE(Check({Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}, 1, 0, 0));

    EXPECT_EQ(OVTerrainBlock::GetLineSlope(Vec2(1, 1), Vec2(3, 5)), 2.f);
    EXPECT_TRUE(std::isinf(OVTerrainBlock::GetLineSlope(Vec2(1, 1), Vec2(1, 5))));
    // From (1, 1) with slope 2, reaching y = 4 takes 3 / 2 = 1.5 across, so x is 2.5. With an
    // infinite slope x stays that of the point.
    EXPECT_EQ(OVTerrainBlock::GetLineIntersection(Vec2(1, 1), 2, Vec2(0, 4), 0), Vec2(2.5f, 4));
    EXPECT_EQ(OVTerrainBlock::GetLineIntersection(Vec2(3, 0), INFINITY, Vec2(0, 2), 0), Vec2(3, 2));
    // Moves up to the next pixel row: y goes from 1 to 2 and x by 1 / slope = 0.5.
    EXPECT_EQ(OVTerrainBlock::GetNextLineIntersection(Vec2(1, 1), 2), Vec2(1.5f, 2));
    // Corners are ordered by y, so (5, 1) comes before (0, 2) despite its larger x. The row walk
    // relies on starting at the lowest corner.
    EXPECT_LT(OVTerrainBlock::TranglePointComparison(Vec2(5, 1), Vec2(0, 2)), 0);
    EXPECT_EQ(OVTerrainBlock::_sortComparison, &OVTerrainBlock::TranglePointComparison);
}

// Checks hits against an independent distance calculation. It limits how far the rasterizer may
// reach beyond the triangle; that it finds the pixel at all is the separate check on hits.
TEST(Rasterizer, OverTheBlockMeshAHitLiesWithinOnePixelOfTheWidenedTriangle) {
    std::mt19937 rng(2026);
    const auto triangles = UvTriangles();
    // The block has 32 cells per side, so these masks are coarser than the mesh, slightly out of
    // step with it, and finer.
    for (int side : {4, 16, 33, 64}) {
        for (int round = 0; round < 3; ++round) {
            const int px = int(rng() % unsigned(side)), py = int(rng() % unsigned(side));
            const auto mask = PixelMask(side, side, px, py, 1);
            int hits = 0;
            for (const auto& uvt : triangles) {
                if (!OVTerrainBlock::RasterizeCheck(uvt, *mask, 1)) continue;
                ++hits;
                const Vec2 c((uvt[0].x + uvt[1].x + uvt[2].x) / 3, (uvt[0].y + uvt[1].y + uvt[2].y) / 3);
                std::array<Vec2, 3> wide;
                // Repeats the rasterizer's widening, 1 percent outwards from the centroid, and
                // scales to pixels, so the distance is measured from the shape it really walks.
                for (size_t k = 0; k < 3; ++k)
                    wide[k] = Vec2((uvt[k].x + (uvt[k].x - c.x) * 0.01f) * side, (uvt[k].y + (uvt[k].y - c.y) * 0.01f) * side);
                // Distance from the pixel's square to the triangle (convex: attained at a corner of either).
                float d = INFINITY;
                for (int cx : {0, 1})
                    for (int cy : {0, 1}) d = std::min(d, PointTriangle(Vec2(px + cx, py + cy), wide));
                // Distance from a triangle corner to the pixel square: on each axis 0 inside the
                // square's span, otherwise the gap. For px = 3 and w.x = 5.5 the gap is 1.5.
                for (const Vec2& w : wide)
                    d = std::min(d, std::hypot(std::max({px - w.x, 0.f, w.x - px - 1}), std::max({py - w.y, 0.f, w.y - py - 1})));
                EXPECT_LE(d, 1.0f + 1e-4f) << side << " pixel " << px << "," << py;
            }
            // The triangles cover the whole uv square, so wherever the chosen pixel lies, at least
            // one must report it.
            EXPECT_GT(hits, 0) << side << " pixel " << px << "," << py;
        }
    }
}

TEST_F(Layers, TheKindOneColliderSwitchAndLevelTriggerReachBlocksThroughTheRegistry) {
    Platform::ShaderRegistry::LoadList((WorldTest::Content() / "shaders.json").string());
    std::shared_ptr<OVSceneConfig> config;
    // The config is checked on the next line, so the callback has to have run by the time the call
    // returns.
    ResLoad::LoadJsonFromFile<OVSceneConfig>("TexWorld/SceneConfig", [&](std::shared_ptr<OVSceneConfig> c) { config = std::move(c); });
    ASSERT_TRUE(config);
    auto player = Platform::SceneObject::Create("Player");
    TerrainManager t;
    t.SetLoadRange(1000, 1000, 0, 0, false, false);
    t.Load(config->terrainInfo, {}, player->transform()->GetComponent<Platform::Transform>(), {}, nullptr);
    const auto& m = t.GetTheManager();
    ASSERT_TRUE(m);
    m->SetTerrainSize(2, 2);
    const WorldGen::HeightField field(4);
    for (int u = 0; u < 2; ++u) {
        for (int v = 0; v < 2; ++v) {
            const Pos2L pos(u, v);
            m->SetBlockData(pos.id, nullptr, nullptr, OneLayerMask(2, 0), {0}, 0, {}, "");
            OVTerrainBlock* b = m->FindBlock(pos.id);
            b->SetMapInt2w(pos);
            // These blocks are 500 wide and built without a collider, so any collider found later
            // was added by the switch.
            b->CreateBlockWithHightMapInGame(field.BlockTexture(u, v, 500), 0, kMaxHeight, kS, false);
            b->SetBlockActive(true);
        }
    }
    t.IsOpenCollider(false);
    EXPECT_FALSE(m->FindBlock(Pos2L(1, 0).id)->MeshCollider);
    // Here the switch is thrown after the blocks exist, so it has to go through the registry to
    // reach them.
    t.IsOpenCollider(true);
    for (int u = 0; u < 2; ++u) {
        for (int v = 0; v < 2; ++v) {
            const OVTerrainBlock* b = m->FindBlock(Pos2L(u, v).id);
            ASSERT_TRUE(b->MeshCollider);
            EXPECT_EQ(b->MeshCollider->gameObject(), b->mapSplatObj[0]);
            EXPECT_EQ(b->MeshCollider->sharedMesh, b->mDrawMesh);
        }
    }
    // Each collider uses its own block's mesh; sharing one would put another block's heights under
    // the player.
    EXPECT_NE(m->FindBlock(Pos2L(1, 0).id)->MeshCollider->sharedMesh, m->FindBlock(Pos2L(0, 1).id)->mDrawMesh);

    // The player's block changing sets the registry's player block and updates the visible blocks.
    player->transform()->position({750, 0, 250});
    // 750 / 500 puts the player in column 1 and 250 / 500 in row 0, hence block (1, 0).
    t.Update(750, 0, 250, {}, false);
    EXPECT_EQ(m->CurrentPlayer, Pos2L(1, 0));
    t.ClearAll(true);
}

TEST_F(Layers, WithoutTheRegistrysMaterialsALayerTakesItsOwnOrATerrainShaderMaterial) {
    const WorldGen::HeightField field(12);
    MakeRegistry(2);
    auto splat = std::make_shared<Texture2D>(2, 2), normal = std::make_shared<Texture2D>(2, 2);
    // Layer 0 gets a splat and a normal texture and layer 1 gets neither, so both outcomes can be
    // seen on one block.
    reg->SetSplatMap(OVTerrainManager::Textures{splat, nullptr}, OVTerrainManager::Textures{normal, nullptr}, std::nullopt);
    const Pos2L pos(0, 0);
    reg->SetBlockData(pos.id, blend, blendNormal, OneLayerMask(2, 0), {0, 1}, 0, {std::vector<bool>(2048, true)}, "");
    OVTerrainBlock* b = Block(0, 0);
    // Set before the mesh is built, because that step chooses the layers' materials; from then on
    // this block does not use the registry's loaded ones.
    b->bUseMaterial = 0;
    b->SetMapInt2w(pos);
    b->CreateBlockWithHightMapInGame(field.BlockTexture(0, 0, kSize), 0, kMaxHeight, kS, false);
    const auto m0 = b->mapSplatObj[0]->GetComponent<Platform::MeshRenderer>()->sharedMaterial;
    ASSERT_TRUE(m0);
    EXPECT_EQ(m0->shaderName, "OrvaneEngine/Terrain/TerrainSplatMap");
    EXPECT_EQ(m0->GetTexture("_SplatMap"), splat);
    EXPECT_EQ(m0->GetTexture("_NormalMap"), normal);
    EXPECT_EQ(m0->GetFloat("_BlendNormalScale"), 0.5f);
    EXPECT_EQ(m0, b->mOriginalMat);
    const auto m1 = b->mapSplatObj[1]->GetComponent<Platform::MeshRenderer>()->sharedMaterial;
    ASSERT_TRUE(m1);
    // A layer without textures still gets a material, so its object can be drawn, but the splat
    // slot stays empty.
    EXPECT_FALSE(m1->GetTexture("_SplatMap"));
    // Nothing is left waiting for a registry material, so one delivered later cannot replace those
    // made here.
    EXPECT_TRUE(reg->materialCreateObjDic.empty());
}
