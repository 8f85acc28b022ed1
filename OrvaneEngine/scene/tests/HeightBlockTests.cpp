// Height-map blocks and their registry: a terrain cut from one generated height field and built
// block by block in random orders; one block's numbering, triangles and heights; the seams
// between neighbours (sides, diagonal corners, terrain edges, missing height textures); the
// registry's layer materials, waiting layers, sizes and editing operations; the terrain layer's
// kind-1 set-up from a scene record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>

#include "OrvaneEngine/authoring/WorldGen.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"

using namespace OrvaneEngine;
using Platform::Texture2D;
using Platform::Vec3;

namespace {

constexpr float kSize = 1000;    // 31.25 between vertices: every position is exact in float
constexpr float kMaxHeight = 500;
// The checks below fix this at 32 segments: a block then has 33 x 33 = 1089 vertices and 32 x 32 x
// 6 = 6144 triangle indices.
constexpr int kS = OVTerrainBlock::MAX_MESH_SEGMENT;
constexpr int kN = kS + 1;

// Index into a block's vertex and uv arrays, where zi runs fastest. At(4, 8) is 4 * 33 + 8 = 140,
// so a step in x jumps 33 entries and a step in z one.
size_t At(int xi, int zi) { return size_t(xi) * kN + size_t(zi); }

// The height travels in the alpha channel alone. Multiples of 1/255 suit the 8-bit samples;
// another alpha such as 0.7 is rounded, which is why expected heights go through H rather than
// alpha * kMaxHeight.
std::shared_ptr<Texture2D> Flat(float alpha, int side = kN) {
    auto t = std::make_shared<Texture2D>(side, side);
    for (int x = 0; x < side; ++x)
        for (int z = 0; z < side; ++z) t->SetPixel(x, z, Platform::Color(0, 0, 0, alpha));
    return t;
}

// The height a flat texture of that alpha gives (8 bits a sample).
float H(float alpha) { return Flat(alpha, 1)->GetPixel(0, 0).a * kMaxHeight; }

// Layer 0 only, as the mask of a single-layer block stores it.
std::shared_ptr<Texture2D> Mask() {
    auto t = std::make_shared<Texture2D>(1, 1);
    t->SetPixel(0, 0, Platform::Color(0, 0, 0, 4 / 255.0f));
    return t;
}

// An empty shader that carries just a name, so a registry can be set up without loading shader
// files.
std::shared_ptr<Platform::Shader> NamedShader(const std::string& name) {
    auto s = std::make_shared<Platform::Shader>();
    s->name = name;
    return s;
}

// Holds one registry and its root at a time. MakeRegistry replaces both without destroying the old
// root, so tests that call it in a loop destroy the root at the end of a round.
struct HeightBlocks : WorldTest::World {
    std::shared_ptr<OVTerrainManager> reg;
    Platform::Ref<Platform::SceneObject> root;

    void MakeRegistry(int columns, int rows) {
        root = Platform::SceneObject::Create("Terrain");
        reg = std::make_shared<OVTerrainManager>();
        reg->Init(columns, rows, root, NamedShader("OrvaneEngine/Terrain/MaskSplit"),
                  NamedShader("OrvaneEngine/Terrain/TerrainSplatMap"), NamedShader("OrvaneEngine/Terrain/TerrainSplatLodMap"),
                  1, kSize, 1, 1);
    }
    // The calls of the height-map block once its files are in.
    OVTerrainBlock* Build(int u, int v, std::shared_ptr<Texture2D> height) {
        // SetBlockData has to come first: it registers the block, and the FindBlock result is used
        // unchecked. The returned pointer belongs to the registry's map and dangles once the block
        // is deleted or the registry is replaced.
        const Pos2L pos(u, v);
        reg->SetBlockData(pos.id, nullptr, nullptr, Mask(), {0}, 0, {}, "TD_mk");
        OVTerrainBlock* b = reg->FindBlock(pos.id);
        b->SetMapInt2w(pos);
        b->CreateBlockWithHightMapInGame(std::move(height), 0, kMaxHeight, kS, true);
        b->SetBlockActive(true);
        return b;
    }
    OVTerrainBlock* Block(int u, int v) const { return reg->FindBlock(Pos2L(u, v).id); }
    // Vertices are stored relative to their own block, so two sides of a seam differ until the
    // block offset is added. Vertex At(32, i) of block (0, 0) has x = 1000; its partner At(0, i)
    // in block (1, 0) has x = 0 and becomes 1000 here.
    static Vec3 World(const OVTerrainBlock& b, size_t i) {
        const Pos2L p = Pos2L::IDToPos(b.miID);
        return b.vertices[i] + Vec3(kSize * static_cast<float>(p.u), 0, kSize * static_cast<float>(p.v));
    }
    // Every shared border vertex of every pair of built neighbours, in world space from both sides.
    void ExpectSeamsMatch(int columns, int rows, const std::string& order) const {
        // Looking just right and up compares a pair once, from its left or lower block. Past the
        // last column or row the lookup gives null and the comparison is skipped.
        for (int u = 0; u < columns; ++u) {
            for (int v = 0; v < rows; ++v) {
                const OVTerrainBlock* a = Block(u, v);
                if (!a || a->vertices.empty()) continue;
                const OVTerrainBlock* right = Block(u + 1, v);
                const OVTerrainBlock* up = Block(u, v + 1);
                // The loop takes in both ends, i = 0 and i = 32. Where four blocks meet, the side
                // comparisons form a closed chain round the point, so diagonal blocks are proved
                // equal there as well.
                for (int i = 0; i < kN; ++i) {
                    if (right && !right->vertices.empty()) {
                        EXPECT_EQ(World(*a, At(kS, i)), World(*right, At(0, i))) << order << " (" << u << "," << v << ") right " << i;
                    }
                    if (up && !up->vertices.empty()) {
                        EXPECT_EQ(World(*a, At(i, kS)), World(*up, At(i, 0))) << order << " (" << u << "," << v << ") up " << i;
                    }
                }
            }
        }
    }
    static std::vector<Pos2L> Shuffled(int columns, int rows, unsigned seed) {
        std::vector<Pos2L> all;
        for (int u = 0; u < columns; ++u)
            for (int v = 0; v < rows; ++v) all.emplace_back(u, v);
        // The seed fixes the order for one standard library, but std::shuffle may give another
        // order elsewhere. Failure messages therefore print the order itself through Names, not
        // the seed.
        std::mt19937 rng(seed);
        std::shuffle(all.begin(), all.end(), rng);
        return all;
    }
    static std::string Names(const std::vector<Pos2L>& order) {
        std::string s;
        for (const auto& p : order) s += p.ToShortString() + " ";
        return s;
    }
};

TEST_F(HeightBlocks, AFourByFourTerrainFromOneHeightFieldIsTheSameInEveryBuildOrder) {
    const WorldGen::HeightField field(20261228);
    // Vertices by block id from the first seed, kept as the reference for the later ones.
    std::map<int64_t, std::vector<Vec3>> first;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        MakeRegistry(4, 4);
        const auto order = Shuffled(4, 4, seed);
        // Textures cut from one field already agree on shared borders, so copying a neighbour's
        // border changes no height and the result cannot depend on the order.
        for (const Pos2L& p : order) Build(p.u, p.v, field.BlockTexture(p.u, p.v, kSize));
        const std::string name = Names(order);
        ASSERT_EQ(reg->ABlock().size(), 16u) << name;
        ExpectSeamsMatch(4, 4, name);
        for (const Pos2L& p : order) {
            const OVTerrainBlock* b = Block(p.u, p.v);
            ASSERT_EQ(b->vertices.size(), size_t(OVTerrainBlock::MAX_MESH_NUM)) << name;
            EXPECT_EQ(b->mMesh, b->mDrawMesh);
            // 32 x 32 cells, two triangles a cell, three indices a triangle.
            EXPECT_EQ(b->mMesh->triangles().size(), 6144u);
            // These compare pointers, not contents: a block shares the registry's uv and index
            // arrays instead of owning copies.
            EXPECT_EQ(b->uv, reg->uv);
            EXPECT_EQ(b->indices, reg->indices);
            EXPECT_EQ(b->miDataSource, OVTerrainBlock::FROMDATA);
            ASSERT_TRUE(b->mObj);
            EXPECT_EQ(b->mObj->name, std::to_string(p.u) + "_" + std::to_string(p.v));
            EXPECT_EQ(b->mObj->parent(), root);
            EXPECT_EQ(b->mObjTransform->localPosition, Vec3(kSize * p.u, 0, kSize * p.v));
            EXPECT_TRUE(b->mObj->activeSelf());
            // Every vertex sits on the height field (its 8-bit texture), whichever side built first.
            const auto tex = field.BlockTexture(p.u, p.v, kSize);
            // The steps of 8 and 4 check 5 x 9 = 45 vertices a block. Both ranges reach 0 and 32,
            // so borders and corners, where copying happens, are among them.
            for (int xi = 0; xi <= kS; xi += 8)
                for (int zi = 0; zi <= kS; zi += 4)
                    EXPECT_EQ(b->vertices[At(xi, zi)].y, tex->GetPixel(xi, zi).a * kMaxHeight) << name;
            // emplace inserts during the first seed and leaves the stored value alone afterwards,
            // so seeds 2 to 5 are compared in full with seed 1.
            auto [it, fresh] = first.emplace(b->miID, b->vertices);
            if (!fresh) {
                EXPECT_EQ(it->second, b->vertices) << name << " " << p.ToString();
            }
        }
        // Blocks go before their root object; the next round then starts from a new registry and a
        // new root.
        reg->SafeDelete();
        EXPECT_TRUE(reg->ABlock().empty());
        Platform::DestroyNow(root);
    }
}

TEST(HeightField, BlockTexturesAgreeOnSharedBordersAndRepeatForASeed) {
    // Two fields with one seed and a third with another, to show that the seed alone decides the
    // pixels.
    const WorldGen::HeightField field(99), same(99), other(100);
    const auto a = field.BlockTexture(2, 5, kSize), right = field.BlockTexture(3, 5, kSize), up = field.BlockTexture(2, 6, kSize);
    ASSERT_TRUE(a && right && up);
    EXPECT_EQ(a->width, kN);
    EXPECT_EQ(a->height, kN);
    for (int i = 0; i < kN; ++i) {
        // Column 32 of one texture and column 0 of its right neighbour sample the same world line,
        // hence a side of 33 pixels rather than 32.
        EXPECT_EQ(a->GetPixel(kS, i).a, right->GetPixel(0, i).a) << i;
        EXPECT_EQ(a->GetPixel(i, kS).a, up->GetPixel(i, 0).a) << i;
    }
    EXPECT_EQ(same.BlockTexture(2, 5, kSize)->pixels, a->pixels);
    EXPECT_NE(other.BlockTexture(2, 5, kSize)->pixels, a->pixels);
    // Pixel (7, 9) of block (2, 5) lies at x = 2000 + 218.75 = 2218.75 and z = 5000 + 281.25 =
    // 5281.25. The field's height there is rounded to the nearest of 255 steps, as the texture
    // stores it.
    EXPECT_EQ(a->GetPixel(7, 9).a, std::lround(field.Height(2 * kSize + 7 * 31.25, 5 * kSize + 9 * 31.25) * 255) / 255.0f);
    float lo = 1, hi = 0;
    // The walk reaches x = 73963 and z = -105947, so the range check covers many blocks and
    // negative coordinates too.
    for (int i = 0; i < 2000; ++i) {
        const float h = field.Height(i * 37.0, i * -53.0);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    EXPECT_GE(lo, 0.f);
    EXPECT_LE(hi, 1.f);
    EXPECT_GT(hi - lo, 0.2f);  // not flat
    EXPECT_FALSE(field.BlockTexture(0, 0, 0));
    EXPECT_FALSE(field.BlockTexture(0, 0, kSize, 0));
}

TEST_F(HeightBlocks, SeamsFollowTheBlockBuiltLastInEveryOrder) {
    // Every block flat at its own height: the seams can only match by copying borders.
    for (unsigned seed : {7u, 8u, 9u, 10u, 11u, 12u}) {
        MakeRegistry(3, 3);
        const auto order = Shuffled(3, 3, seed);
        // The block number 3u + v runs from 0 to 8, giving alphas of 10 to 170 in steps of 20,
        // over 255. Block (2, 1) gets 150/255. No two blocks share a height, so an uncopied border
        // shows up as a mismatch.
        for (const Pos2L& p : order) Build(p.u, p.v, Flat((10 + 20 * (p.u * 3 + p.v)) / 255.0f));
        ExpectSeamsMatch(3, 3, Names(order));
        // The last block built keeps none of its own border heights where it has neighbours.
        const Pos2L last = order.back();
        const OVTerrainBlock* b = Block(last.u, last.v);
        const float own = (10 + 20 * (last.u * 3 + last.v)) / 255.0f * kMaxHeight;
        // The centre vertex touches no border, so it must keep the height of the block's own
        // texture.
        EXPECT_EQ(b->vertices[At(kS / 2, kS / 2)].y, own);
        // A block in column 0 has no left neighbour to copy from, so the left border is compared
        // from column 1 on.
        if (last.u > 0) {
            EXPECT_NE(b->vertices[At(0, kS / 2)].y, own) << Names(order);
        }
        Platform::DestroyNow(root);
    }
}

TEST_F(HeightBlocks, OneBlockNumbersItsVerticesAndCellsAndClampsItsLastSamples) {
    // Alpha of pixel (x, y) = 3x + 5y (mod 256); textures of other sizes sample with clamping.
    auto Ramp = [](int w, int h) {
        auto t = std::make_shared<Texture2D>(w, h);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) t->SetPixel(x, y, Platform::Color(0, 0, 0, ((3 * x + 5 * y) % 256) / 255.0f));
        return t;
    };
    struct Case {
        int w, h;
    };
    // With 33 pixels a side, vertices 0 to 31 read their own pixel. With 17, neighbouring vertices
    // share pixels; with 64, every second pixel is read; 40 x 9 shows that width and height scale
    // separately; 1 x 1 puts all vertices on one pixel.
    for (const Case& c : {Case{33, 33}, Case{17, 17}, Case{64, 64}, Case{40, 9}, Case{1, 1}}) {
        MakeRegistry(4, 4);
        const auto tex = Ramp(c.w, c.h);
        // No other block is registered in this round, so the border heights come from the texture
        // as well.
        const OVTerrainBlock* b = Build(1, 1, tex);
        ASSERT_EQ(b->vertices.size(), 1089u);
        for (int xi = 0; xi <= kS; ++xi) {
            for (int zi = 0; zi <= kS; ++zi) {
                // Integer division picks the pixel and the minimum holds it inside the texture. At
                // width 33 vertex 32 gives 32 * 33 / 32 = 33 and is held at 32; at height 9 vertex
                // 3 gives 27 / 32 = 0 and vertex 4 gives 36 / 32 = 1.
                const int px = std::min(xi * c.w / kS, c.w - 1), pz = std::min(zi * c.h / kS, c.h - 1);
                const Vec3 want(kSize / kS * xi, tex->GetPixel(px, pz).a * kMaxHeight, kSize / kS * zi);
                if (b->vertices[At(xi, zi)] != want) {
                    ADD_FAILURE() << c.w << "x" << c.h << " vertex " << xi << "," << zi;
                    // Leaves the inner loop alone, so a wrong mapping reports at most one vertex
                    // per column instead of up to 1089.
                    break;
                }
            }
        }
        Platform::DestroyNow(root);
    }

    MakeRegistry(4, 4);
    const OVTerrainBlock* a = Build(0, 0, Flat(0.5f));
    // The first successful build fills the shared uv and index arrays, and this flag records that
    // they exist.
    ASSERT_TRUE(reg->HasCreateMap);
    const auto& uv = *reg->uv;
    const auto& idx = *reg->indices;
    ASSERT_EQ(uv.size(), 1089u);
    ASSERT_EQ(idx.size(), 6144u);
    EXPECT_EQ(uv[At(4, 8)], Platform::Vec2(4 / 32.0f, 8 / 32.0f));
    EXPECT_EQ(a->mMesh->uv(), uv);
    // Triangle 2t and 2t + 1 belong to cell t = 32 xi + zi; the cell's diagonal runs from
    // (xi + 1, zi) to (xi, zi + 1).
    for (auto [xi, zi] : {std::pair{0, 0}, {1, 2}, {31, 31}}) {
        const int t = 32 * xi + zi;
        // P is the cell's own vertex and U the one a step further in x. Cell (1, 2) has t = 34, so
        // its indices start at 204; P = 35 and U = 68 give the triangles 68, 35, 36 and 69, 68,
        // 36.
        const int P = xi * kN + zi, U = (xi + 1) * kN + zi;
        const std::vector<int> cell(idx.begin() + 6 * t, idx.begin() + 6 * t + 6);
        // The order of the indices is compared too, since it sets which way a triangle faces.
        EXPECT_EQ(cell, (std::vector<int>{U, P, P + 1, U + 1, U, P + 1})) << xi << "," << zi;
    }
    // A later block takes the same arrays, untouched.
    const auto uvBefore = reg->uv;
    const auto idxBefore = reg->indices;
    // A copy by value, because the pointer checks below would still pass if a later build wrote
    // into the shared array in place.
    const std::vector<int> copy = idx;
    const OVTerrainBlock* b = Build(2, 2, Flat(0.25f));
    EXPECT_EQ(reg->uv, uvBefore);
    EXPECT_EQ(reg->indices, idxBefore);
    EXPECT_EQ(b->uv, uvBefore);
    EXPECT_EQ(b->indices, idxBefore);
    EXPECT_EQ(*reg->indices, copy);
    EXPECT_EQ(b->mMesh->triangles(), copy);
}

TEST_F(HeightBlocks, FourBuiltSidesGiveTheCornersNotTheDiagonals) {
    MakeRegistry(3, 3);
    for (auto [u, v] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) Build(u, v, Flat(0.9f));
    // The four sides come after the diagonals and before the centre, so that the centre finds all
    // eight neighbours built.
    Build(0, 1, Flat(0.1f));
    Build(2, 1, Flat(0.2f));
    Build(1, 2, Flat(0.3f));
    Build(1, 0, Flat(0.4f));
    // Mark the diagonals' corner vertices: none of them may reach the centre.
    for (auto [u, v] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}})
        for (auto& p : Block(u, v)->vertices) p.y = -1;
    // The diagonals were overwritten without a rebuild and now disagree with the sides. A corner
    // at -1 in the centre block would show that its height had been read from a diagonal.
    const OVTerrainBlock* c = Build(1, 1, Flat(0.7f));
    // The expected corners come from the left block's column 32 and the right block's column 0,
    // the two columns that face the centre.
    const float left = Block(0, 1)->vertices[At(kS, 0)].y, right = Block(2, 1)->vertices[At(0, 0)].y;
    const float rightTop = Block(2, 1)->vertices[At(0, kS)].y, leftTop = Block(0, 1)->vertices[At(kS, kS)].y;
    EXPECT_EQ(c->vertices[At(0, 0)].y, left);
    EXPECT_EQ(c->vertices[At(0, kS)].y, leftTop);
    EXPECT_EQ(c->vertices[At(kS, 0)].y, right);
    EXPECT_EQ(c->vertices[At(kS, kS)].y, rightTop);
    // Between the corners, the lower and upper blocks still have their own heights on the borders
    // facing the centre, because the centre did not exist when they were built.
    EXPECT_EQ(c->vertices[At(kS / 2, 0)].y, H(0.4f));
    EXPECT_EQ(c->vertices[At(kS / 2, kS)].y, H(0.3f));
    EXPECT_EQ(c->vertices[At(kS / 2, kS / 2)].y, H(0.7f));
    for (const auto& border : {c->mv3aLeftVertices, c->mv3aRightVertices, c->mv3aUpVertices, c->mv3aDownVertices})
        EXPECT_EQ(border.size(), size_t(kN));
}

TEST_F(HeightBlocks, AnOnlyDiagonalNeighbourGivesJustThatCorner) {
    struct Case {
        int du, dv;
        int xi, zi;  // the centre's corner it gives
    };
    // The offset of the single neighbour and the corner it touches: a block at (-1, 1) meets the
    // centre at its left upper corner, (0, 32).
    for (const Case& c : {Case{-1, -1, 0, 0}, Case{-1, 1, 0, kS}, Case{1, -1, kS, 0}, Case{1, 1, kS, kS}}) {
        MakeRegistry(3, 3);
        const OVTerrainBlock* d = Build(1 + c.du, 1 + c.dv, Flat(0.8f));
        const OVTerrainBlock* m = Build(1, 1, Flat(0.2f));
        // The diagonal's nearest corner is the opposite one. For (-1, -1) it is At(32, 32),
        // locally at x = z = 1000; moved by -1000 on both axes it lands on the centre's (0, 0), so
        // whole vertices can be compared.
        const Vec3 from = d->vertices[At(c.du < 0 ? kS : 0, c.dv < 0 ? kS : 0)] + Vec3(kSize * c.du, 0, kSize * c.dv);
        for (auto [xi, zi] : {std::pair{0, 0}, {0, kS}, {kS, 0}, {kS, kS}}) {
            if (xi == c.xi && zi == c.zi) {
                EXPECT_EQ(m->vertices[At(xi, zi)], from) << c.du << "," << c.dv;
            } else {
                EXPECT_EQ(m->vertices[At(xi, zi)].y, H(0.2f)) << c.du << "," << c.dv << " corner " << xi << "," << zi;
            }
        }
        // The vertex beside a corner keeps its own height: a diagonal gives a single vertex, not a
        // row.
        EXPECT_EQ(m->vertices[At(0, 1)].y, H(0.2f));
        Platform::DestroyNow(root);
    }
}

TEST_F(HeightBlocks, EdgeRowsTakeOnlyTheBorderInsideTheTerrain) {
    MakeRegistry(3, 3);
    // Blocks registered outside the terrain are never asked.
    Build(1, -1, Flat(0.9f));
    // Rows -1 and 3 lie outside the valid 0 to 2. Their height of 0.9 differs from all the others,
    // so it would stand out if an edge block copied it.
    Build(1, 3, Flat(0.9f));
    Build(1, 1, Flat(0.5f));
    const OVTerrainBlock* bottom = Build(1, 0, Flat(0.1f));
    const OVTerrainBlock* top = Build(1, 2, Flat(0.3f));
    // Corners are left out here, so the loop checks plain border vertices 1 to 31.
    for (int i = 1; i < kS; ++i) {
        EXPECT_EQ(bottom->vertices[At(i, kS)].y, H(0.5f)) << i;  // from the block above
        EXPECT_EQ(bottom->vertices[At(i, 0)].y, H(0.1f)) << i;   // its own
        EXPECT_EQ(top->vertices[At(i, 0)].y, H(0.5f)) << i;
        EXPECT_EQ(top->vertices[At(i, kS)].y, H(0.3f)) << i;
    }
    // With no neighbour inside the terrain on that side, no border is stored, in contrast to the
    // 33 entries of a copied one.
    EXPECT_TRUE(bottom->mv3aDownVertices.empty());
    EXPECT_TRUE(top->mv3aUpVertices.empty());
}

TEST_F(HeightBlocks, BordersOfferedOnlyByBuiltBlocksThatOfferThem) {
    MakeRegistry(4, 4);
    OVTerrainBlock* b = Build(1, 1, Flat(0.5f));
    using Side = OVTerrainBlock::BlockSideEnum;
    struct Case {
        Side side;
        int xi0, zi0, dxi, dzi;  // the row walked
        Vec3 shift;
    };
    // A border is handed over in the asking neighbour's coordinates. The left column at x = 0 is
    // shifted by +1000, because the block to the left needs it as its right border.
    for (const Case& c : {Case{Side::Left, 0, 0, 0, 1, Vec3(kSize, 0, 0)}, Case{Side::Right, kS, 0, 0, 1, Vec3(-kSize, 0, 0)},
                          Case{Side::Up, 0, kS, 1, 0, Vec3(0, 0, -kSize)}, Case{Side::Down, 0, 0, 1, 0, Vec3(0, 0, kSize)}}) {
        const auto row = OVTerrainBlock::GetBoundsvVectors(b, kN, c.side, true);
        ASSERT_EQ(row.size(), size_t(kN));
        for (int i = 0; i < kN; ++i)
            EXPECT_EQ(row[size_t(i)], b->vertices[At(c.xi0 + c.dxi * i, c.zi0 + c.dzi * i)] + c.shift) << int(c.side) << " " << i;
        // For a built block, the last argument makes no difference to the row returned.
        EXPECT_EQ(OVTerrainBlock::GetBoundsvVectors(b, kN, c.side, false), row);
    }
    EXPECT_TRUE(OVTerrainBlock::GetBoundsvVectors(nullptr, kN, Side::Left, true).empty());
    EXPECT_TRUE(OVTerrainBlock::GetBoundsvVectors(b, 17, Side::Left, true).empty());  // not its grid
    // Switching this off withholds the border although mesh and vertices are still there. It is
    // switched back on below so that the missing mesh is the one reason for the last empty answer.
    b->mbUpdate = 0;
    EXPECT_TRUE(OVTerrainBlock::GetBoundsvVectors(b, kN, Side::Left, true).empty());
    b->mbUpdate = 1;
    b->mMesh.reset();
    EXPECT_TRUE(OVTerrainBlock::GetBoundsvVectors(b, kN, Side::Left, true).empty());
}

TEST_F(HeightBlocks, AMissingHeightTextureBuildsNothingAndOffersNoBorder) {
    // A null pointer and a default-constructed texture must be treated alike.
    for (auto tex : {std::shared_ptr<Texture2D>(), std::make_shared<Texture2D>()}) {
        MakeRegistry(3, 3);
        // Started after MakeRegistry, so it captures the messages of the builds and not those of
        // the set-up.
        Platform::LogCapture log;
        const OVTerrainBlock* hole = Build(1, 1, tex);
        EXPECT_TRUE(log.Contains("Pos2L[1,1]")) << ::testing::PrintToString(log.Texts());
        EXPECT_TRUE(log.Contains(std::to_string(Pos2L(1, 1).id)));
        EXPECT_FALSE(hole->mMesh);
        EXPECT_TRUE(hole->vertices.empty());
        // A failed build must not mark the shared arrays as created; that is left to the first
        // build that succeeds.
        EXPECT_FALSE(reg->HasCreateMap);
        // This block has the hole as its left neighbour. It finds no border there and keeps the
        // heights of its own texture along that side.
        const OVTerrainBlock* next = Build(2, 1, Flat(0.6f));
        EXPECT_TRUE(next->mv3aLeftVertices.empty());
        EXPECT_EQ(next->vertices[At(0, 5)].y, H(0.6f));
        Platform::DestroyNow(root);
    }
}

TEST_F(HeightBlocks, BlocksNeedARegistryAndItsRoot) {
    Platform::LogCapture log;
    // The constructor reports the missing registry but still yields an object, so the build call
    // must cope with it and leave the mesh unset.
    OVTerrainBlock orphan(nullptr, 5, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Fatal Error!!! TerrainManager is NULL!!! Please Init It"));
    orphan.CreateBlockWithHightMapInGame(Flat(0.5f), 0, kMaxHeight, kS, true);
    EXPECT_FALSE(orphan.mMesh);
    EXPECT_TRUE(log.Contains("No TerrainObj"));

    OVTerrainManager rootless;
    log.Clear();
    // Init was not called, so root and shaders are all absent. The block is registered
    // nonetheless, just without a scene object.
    rootless.SetBlockData(7, nullptr, nullptr, Mask(), {0}, 0, {}, "");
    EXPECT_TRUE(log.Contains("TerrainManager Obj is null"));
    EXPECT_TRUE(log.Contains("No TerrainObj"));
    EXPECT_TRUE(log.Contains("Terrain/MaskSplit shader is not found  "));
    EXPECT_TRUE(log.Contains("Terrain/TerrainSplatMap shader is not found  "));
    EXPECT_TRUE(log.Contains("Terrain/TerrainSplatLodMap shader is not found  "));
    EXPECT_FALSE(rootless.FindBlock(7)->mObj);
}

// Records what the registry hands on.
struct RecordingBlock : OVTerrainBlock {
    RecordingBlock(OVTerrainManager* m, int64_t id, std::vector<std::string>* log) : OVTerrainBlock(m, id, {}, {}, {}), log_(log) {}
    void AddAsyncSplatObj(int i, int q, int r) override {
        log_->push_back(std::to_string(miID) + ":" + std::to_string(i) + ":" + std::to_string(q) + ":" + std::to_string(r));
    }
    void UpdateMeshLod() override { log_->push_back("lod " + std::to_string(miID)); }
    std::vector<std::string>* log_;
};

struct Registry : HeightBlocks {
    std::vector<std::string> calls;
    void SetUp() override {
        HeightBlocks::SetUp();
        MakeRegistry(4, 4);
    }
    // Puts the block straight into the map, replacing one with the same id, so no mesh or scene
    // object is involved.
    void Recording(int64_t id) { reg->ABlock()[id] = std::make_shared<RecordingBlock>(reg.get(), id, &calls); }
    static std::shared_ptr<Platform::Material> WithSplat(std::shared_ptr<Texture2D> splat) {
        auto m = std::make_shared<Platform::Material>("OrvaneEngine/Terrain/TerrainSplatMap");
        m->SetTexture("_SplatMap", std::move(splat));
        return m;
    }
};

TEST_F(Registry, WaitingLayersGetTheirMaterialInRegistrationOrderAndDroppedBlocksAreSkipped) {
    const int64_t a = Pos2L(2, 1).id, b = Pos2L(0, 3).id, gone = Pos2L(1, 1).id;
    for (int64_t id : {a, b, gone}) Recording(id);
    // The slots must exist before a material can be put in one; here there are six, all empty.
    reg->SetSplatMaterial(OVTerrainManager::Materials(6), std::vector<Platform::Vec2>(6, {5, 5}));
    // The first argument is the material index to wait for. The entry holds the block id and the
    // three numbers later passed to AddAsyncSplatObj.
    reg->AddAssetAsyncSplatObj(3, {b, 3, 1002, 2});
    reg->AddAssetAsyncSplatObj(3, {gone, 3, 1001, 1});
    reg->AddAssetAsyncSplatObj(3, {a, 3, 1001, 1});
    reg->AddAssetAsyncSplatObj(4, {a, 4, 1003, 3});
    reg->SafeDeleteBlock(gone);
    EXPECT_EQ(reg->FindBlock(gone), nullptr);

    const auto splat = std::make_shared<Texture2D>(2, 2);
    const auto mat = WithSplat(splat);
    reg->AddCurrentMaterial(3, mat);
    EXPECT_EQ(calls, (std::vector<std::string>{std::to_string(b) + ":3:1002:2", std::to_string(a) + ":3:1001:1"}));
    // Serving index 3 removes its whole waiting list, including the entry of the deleted block,
    // while index 4 goes on waiting.
    EXPECT_EQ(reg->materialCreateObjDic.count(3), 0u);
    EXPECT_EQ(reg->materialCreateObjDic.at(4).size(), 1u);
    EXPECT_EQ((*reg->maSplatMaterial)[3], mat);
    EXPECT_EQ(reg->GetSplatMap(3), splat);

    // A material without a 2D splat texture leaves the slot empty.
    reg->AddCurrentMaterial(4, std::make_shared<Platform::Material>());
    EXPECT_EQ((*reg->maSplatMap)[4], nullptr);
    // The waiting list of index 4 is gone too, even though its material brought no texture.
    EXPECT_TRUE(reg->materialCreateObjDic.empty());
    reg->RemoveTheIndexMaterial(3);
    EXPECT_EQ((*reg->maSplatMaterial)[3], nullptr);
    EXPECT_EQ((*reg->maSplatMap)[3], nullptr);
}

TEST_F(Registry, AMaterialIndexOutsideTheSlotsChangesNothing) {
    Recording(1);
    reg->AddAssetAsyncSplatObj(6, {1, 6, 1001, 1});
    Platform::LogCapture log;
    reg->AddCurrentMaterial(6, WithSplat(nullptr));  // no slots yet
    reg->SetSplatMaterial(OVTerrainManager::Materials(6), std::nullopt);
    // Six is one past the last slot. Three indices with two calls each make six errors, and the
    // call before the slots existed makes the seventh.
    for (int index : {6, -1, 1000}) {
        reg->AddCurrentMaterial(index, WithSplat(nullptr));
        reg->RemoveTheIndexMaterial(index);
    }
    EXPECT_EQ(log.Count(Platform::LogType::Error), 7u);
    EXPECT_TRUE(log.Contains("index 6 is outside"));
    EXPECT_TRUE(log.Contains("index -1 is outside"));
    EXPECT_TRUE(calls.empty());
    // The layer waiting for index 6 stays queued, since a refused material must not use up the
    // list.
    EXPECT_EQ(reg->materialCreateObjDic.at(6).size(), 1u);
    EXPECT_EQ(reg->maSplatMaterial->size(), 6u);
    for (const auto& m : *reg->maSplatMaterial) EXPECT_EQ(m, nullptr);
}

TEST_F(Registry, SplatArraysAndTheirGettersAnswerWithTheirMessages) {
    Platform::LogCapture log;
    // The getter runs while the arguments are evaluated, so its message is already in the log when
    // the body reads it. Clearing at the end means a check sees just the messages since the
    // previous one, and an empty message stands for silence.
    auto Check = [&](const char* what, bool gotNull, const std::string& message) {
        const auto texts = log.Texts();
        if (message.empty()) {
            EXPECT_TRUE(texts.empty()) << what << ": " << ::testing::PrintToString(texts);
        } else {
            EXPECT_EQ(texts, std::vector<std::string>{message}) << what;
        }
        EXPECT_TRUE(gotNull) << what;
        log.Clear();
    };
    // No arrays at all.
    Check("map", !reg->GetSplatMap(0), "SplatMap is NULL");
    Check("normal", !reg->GetSplatNormalMap(0), "");
    // Without arrays, tiling falls back to (1, 1) and offset to (0, 0), both silently; the splat
    // map getter is the one that reports it.
    Check("tiling", reg->GetSplatTiling(0) == Platform::Vec2(1, 1), "");
    Check("offset", reg->GetSplatOffset(0) == Platform::Vec2(0, 0), "");

    reg->SetSplatMaterial(std::nullopt, std::vector<Platform::Vec2>{{1, 2}});
    // Missing materials stop the call before the tiling is stored, although a tiling was passed
    // in.
    Check("null materials", !reg->maSplatMaterial && !reg->mav2SplatTiling, "SplaMaterial is Null");

    // Null tiling: 64 zero tilings.
    reg->SetSplatMaterial(OVTerrainManager::Materials{WithSplat(std::make_shared<Texture2D>(1, 1)), nullptr}, std::nullopt);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(reg->GetSplatTiling(i), Platform::Vec2(0, 0)) << i;
    // Slot 1 exists but is empty, which gives a different message from index 2, past the two
    // slots.
    Check("slot 1", !reg->GetSplatMap(1), "SplatMapWithIndex is NULL");
    Check("map 2", !reg->GetSplatMap(2), "SplatMap Index is Wrong ! index == 2");
    // Outside the array the fallback (1, 1) applies again, unlike the zeros stored at 0 to 63.
    Check("tiling 64", reg->GetSplatTiling(64) == Platform::Vec2(1, 1), "SplatMap Index is Wrong ! index == 64");
    EXPECT_TRUE(reg->GetSplatMap(0));

    reg->SetSplatMap(std::nullopt, OVTerrainManager::Textures{nullptr}, std::nullopt, std::vector<Platform::Vec2>{{0.5f, 0.25f}});
    // Passing no maps creates 64 slots, while the normal maps keep the single entry given, so
    // index 1 is already out of range for them.
    EXPECT_EQ(reg->maSplatMap->size(), 64u);
    Check("normal 1", !reg->GetSplatNormalMap(1), "SplatMap Index is Wrong ! index == 1");
    Check("offset -1", reg->GetSplatOffset(-1) == Platform::Vec2(0, 0), "SplatMap Index is Wrong ! index == -1");
    EXPECT_EQ(reg->GetSplatOffset(0), Platform::Vec2(0.5f, 0.25f));
}

TEST_F(Registry, SizeSettersRefuseZeroAndTheWidthSetsOnlyRows) {
    struct Case {
        // A null message means the call must succeed without logging. A refused pair changes
        // neither value: (3, -1) leaves the length at 4.
        std::function<void(OVTerrainManager&)> call;
        int lenth, width;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[](OVTerrainManager& r) { r.SetTerrainWidth(7); }, 4, 7, nullptr},
        {[](OVTerrainManager& r) { r.SetTerrainLenth(9); }, 9, 4, nullptr},
        {[](OVTerrainManager& r) { r.SetTerrainSize(2, 3); }, 2, 3, nullptr},
        {[](OVTerrainManager& r) { r.SetTerrainSize(0, 3); }, 4, 4, "Can not set less than or equal to 0"},
        {[](OVTerrainManager& r) { r.SetTerrainSize(3, -1); }, 4, 4, "Can not set less than or equal to 0"},
        {[](OVTerrainManager& r) { r.SetTerrainWidth(0); }, 4, 4, "Can not set Less than or equal to 0"},
        {[](OVTerrainManager& r) { r.SetTerrainLenth(-2); }, 4, 4, "Can not set Less than or equal to 0"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Resets the size before capturing, so a case neither inherits the previous result nor
        // sees messages from the reset.
        reg->SetTerrainSize(4, 4);
        Platform::LogCapture log;
        cases[i].call(*reg);
        EXPECT_EQ(reg->GetTerrainLenth(), cases[i].lenth) << i;
        EXPECT_EQ(reg->GetTerrainWidth(), cases[i].width) << i;
        EXPECT_EQ(log.Texts(), cases[i].message ? std::vector<std::string>{cases[i].message} : std::vector<std::string>{}) << i;
    }
    Platform::LogCapture log;
    // Writes the fields directly, past the setters' checks, to reach the getters' own handling:
    // they warn, and the length getter also stores the 0 it returns.
    reg->miTerrainLenth = -3;
    reg->miBlockSize = 0;
    EXPECT_EQ(reg->GetTerrainLenth(), 0);
    EXPECT_EQ(reg->miTerrainLenth, 0);
    EXPECT_EQ(reg->GetBlockSize(), 0.f);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"TerrainLenth is 0", "BlockSize is 0"}));
    EXPECT_EQ(log.Count(Platform::LogType::Warning), 2u);
    // The count is still 16 although the length now reads 0, so it does not follow direct writes
    // to that field.
    EXPECT_EQ(reg->BlockCount(), 16);
}

TEST_F(Registry, LodUpdatesTakeWholeBlockIdsAndLerpReachesEveryChild) {
    Recording(Pos2L(3, 1).id);
    Recording(1);  // the id a truncation to 32 bits would reach
    Platform::LogCapture log;
    // A negative id is reported, whereas an id that is merely unregistered is ignored silently;
    // hence the single message expected below.
    reg->UpdateLOD(-1);
    reg->UpdateLOD(Pos2L(3, 1).id);
    reg->UpdateLOD(Pos2L(2, 2).id);  // not registered
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Index is wrong"});
    EXPECT_EQ(calls, std::vector<std::string>{"lod " + std::to_string(Pos2L(3, 1).id)});

    // Removes the recording blocks so that real ones with scene objects can be built.
    reg->ABlock().clear();
    std::vector<std::shared_ptr<Platform::Material>> mats;
    for (auto [u, v] : {std::pair{0, 0}, {1, 0}}) {
        OVTerrainBlock* b = Build(u, v, Flat(0.5f));
        for (int k = 0; k < 2; ++k) {
            auto child = Platform::SceneObject::Create("SplatMapObj" + std::to_string(k), b->mObj);
            child->AddComponent<Platform::MeshFilter>();
            auto r = child->AddComponent<Platform::MeshRenderer>();
            r->material(std::make_shared<Platform::Material>());
            // Read back from the renderer, so the later check looks at the material the renderer
            // really uses.
            mats.push_back(r->material());
        }
    }
    // A child without a renderer costs one message and must not stop the walk over the others.
    Platform::SceneObject::Create("Bare", Block(1, 0)->mObj);
    log.Clear();
    reg->SetLerpThreshold(0.4f);
    EXPECT_EQ(reg->mfLerpThreshold, 0.4f);
    for (const auto& m : mats) EXPECT_EQ(m->GetFloat("_LerpThreshold"), 0.4f);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Child Not Have MeshRenderer Or Material"});

    // Deleting a missing id leaves the rest alone; deleting a block takes its object.
    reg->SafeDeleteBlock(Pos2L(3, 3).id);
    EXPECT_EQ(reg->ABlock().size(), 2u);
    // This reference turns false once the object is destroyed, which is checked after a frame has
    // run.
    auto obj = Block(0, 0)->mObj;
    reg->SafeDeleteBlock(Pos2L(0, 0).id);
    Frames(1);
    EXPECT_FALSE(obj);
    EXPECT_EQ(reg->ABlock().size(), 1u);
}

TEST_F(Registry, EditingOperationsCheckTheirIndexAndInputs) {
    const auto tex = std::make_shared<Texture2D>(2, 2);
    const auto data = std::make_shared<Platform::TerrainData>();
    struct Case {
        const char* name;
        std::function<void(OVTerrainManager&, int)> call;
        // Whether a valid call on an unregistered index makes the block. The last two members stay
        // null for operations that have no null-input check here.
        bool creates;
        const char* nullMessage;  // with null input
        std::function<void(OVTerrainManager&, int)> nullCall;
    };
    const std::vector<Case> cases = {
        {"terrain data", [&](OVTerrainManager& r, int i) { r.CreateBlockWithTerrainData(i, data); }, true, "BlockTerrainData is null",
         [](OVTerrainManager& r, int i) { r.CreateBlockWithTerrainData(i, nullptr); }},
        {"height map", [&](OVTerrainManager& r, int i) { r.CreateBlockWithHeightMap(i, tex, 0, 100, 32); }, true, "HeightMapData is null",
         [](OVTerrainManager& r, int i) { r.CreateBlockWithHeightMap(i, nullptr, 0, 100, 32); }},
        {"blend", [&](OVTerrainManager& r, int i) { r.SetBlockBlendMap(i, tex, tex); }, true, nullptr, nullptr},
        {"mask", [&](OVTerrainManager& r, int i) { r.SetBlockDetailMaskTexture(i, tex); }, false, "DetailMaskTexture is null",
         [](OVTerrainManager& r, int i) { r.SetBlockDetailMaskTexture(i, nullptr); }},
        {"hidden", [](OVTerrainManager& r, int i) { r.SetBlockLODWithHidden(i, 1); }, false, nullptr, nullptr},
        {"destroy", [](OVTerrainManager& r, int i) { r.SetBlockLODWithDestroy(i, 2); }, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Index 2 must be unregistered at the start of a case, or the check on creation would mean
        // nothing.
        reg->ABlock().clear();
        Platform::LogCapture log;
        c.call(*reg, -1);
        EXPECT_EQ(log.Texts(), std::vector<std::string>{"Index is wrong"}) << c.name;
        EXPECT_TRUE(reg->ABlock().empty()) << c.name;
        log.Clear();
        if (c.nullCall) {
            // Null input comes before the valid call, while the map is still empty, to show that a
            // refused call leaves no block behind.
            c.nullCall(*reg, 2);
            EXPECT_EQ(log.Texts(), std::vector<std::string>{c.nullMessage}) << c.name;
            EXPECT_TRUE(reg->ABlock().empty()) << c.name;
        }
        c.call(*reg, 2);
        EXPECT_EQ(reg->FindBlock(2) != nullptr, c.creates) << c.name;
    }
}

TEST_F(Registry, TheEditingSetUpMakesItsRootAndOneBlockPerIndex) {
    OVTerrainManager editing;
    editing.Init(3, 2, 250, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(OVTerrainManager::bUseGPURender, 0);
    ASSERT_TRUE(editing.mObj);
    EXPECT_EQ(editing.mObj->name, "TerrainManager");
    EXPECT_EQ(editing.mObj->transform()->position(), Vec3(0, 0, 0));
    EXPECT_EQ(editing.BlockCount(), 6);
    EXPECT_EQ(editing.ABlock().size(), 6u);
    // The editing set-up numbers its blocks 0 to 5 in plain sequence, rather than with ids made
    // from a Pos2L. They have a size but no scene object yet.
    for (int64_t i = 0; i < 6; ++i) {
        ASSERT_NE(editing.FindBlock(i), nullptr);
        EXPECT_EQ(editing.FindBlock(i)->miSize, 250.f);
        EXPECT_FALSE(editing.FindBlock(i)->mObj);
    }
    EXPECT_FALSE(editing.IS_PLAYING);
    // Holding the old block keeps its memory in use, so the replacement cannot get the same
    // address and the pointer comparison is reliable.
    const auto before = editing.ABlock().at(4);
    editing.InitTheExsitMap(4);
    EXPECT_NE(editing.ABlock().at(4), before);
    auto other = Platform::SceneObject::Create("Other");
    editing.ResetTheMgr(std::nullopt, std::nullopt, other, std::nullopt, std::nullopt);
    EXPECT_EQ(editing.mObj, other);
    // The flag is static and Init set it to 0, so it is put back for the tests that follow.
    OVTerrainManager::bUseGPURender = 1;
}

TEST_F(HeightBlocks, AKindOneSceneRecordMakesTheTerrainLayerSetUpTheRegistry) {
    // The registry looks its shaders up by name, so the list has to be loaded before the terrain
    // layer.
    Platform::ShaderRegistry::LoadList((WorldTest::Content() / "shaders.json").string());
    std::shared_ptr<OVSceneConfig> config;
    // The callback has to run before this call returns, because the next line already reads the
    // config.
    ResLoad::LoadJsonFromFile<OVSceneConfig>("TexWorld/SceneConfig", [&](std::shared_ptr<OVSceneConfig> c) { config = std::move(c); });
    ASSERT_TRUE(config);
    TerrainManager t;
    t.SetLoadRange(1000, 1000, 0, 0, false, false);
    t.Load(config->terrainInfo, {}, {}, {}, nullptr);
    const auto& m = t.GetTheManager();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetTerrainLenth(), 4);
    EXPECT_EQ(m->GetTerrainWidth(), 3);
    // Four columns by three rows, taken from the scene record.
    EXPECT_EQ(m->BlockCount(), 12);
    EXPECT_EQ(m->GetBlockSize(), 500.f);
    EXPECT_EQ(m->GetTheNormalScale(), 0.75f);
    EXPECT_TRUE(m->IS_PLAYING);
    EXPECT_EQ(OVTerrainManager::bUseGPURender, 1);
    EXPECT_EQ(m->GetObj(), t.GetRoot());
    ASSERT_TRUE(m->MaskShader() && m->TerrainShader() && m->TerrainLodShader());
    EXPECT_EQ(m->MaskShader()->name, "OrvaneEngine/Terrain/MaskSplit");
    EXPECT_EQ(m->TerrainShader()->name, "OrvaneEngine/Terrain/TerrainSplatMap");
    EXPECT_EQ(m->TerrainLodShader()->name, "OrvaneEngine/Terrain/TerrainSplatLodMap");
    ASSERT_TRUE(m->maSplatMaterial);
    // Two slots, both still empty: the layer count is known at set-up, while the materials arrive
    // later through AddCurrentMaterial.
    EXPECT_EQ(*m->maSplatMaterial, OVTerrainManager::Materials(2));
    EXPECT_EQ(m->GetSplatTiling(1), Platform::Vec2(30, 40));

    // Clearing the layer deletes the registry's blocks with it.
    m->SetBlockData(Pos2L(1, 1).id, nullptr, nullptr, Mask(), {0}, 0, {}, "");
    auto obj = m->FindBlock(Pos2L(1, 1).id)->mObj;
    ASSERT_TRUE(obj);
    // A second owner keeps the registry alive after the layer lets go of it, so its emptied block
    // map can still be inspected.
    const auto keep = m;
    t.ClearAll(true);
    EXPECT_FALSE(t.GetTheManager());
    EXPECT_TRUE(keep->ABlock().empty());
    // The block's object is checked after one frame, which gives its destruction time to take
    // effect.
    Frames(1);
    EXPECT_FALSE(obj);
}

}  // namespace
