// River strips over small lines: cross-sections against the expected geometry, counts and
// indices, fold-backs in a tight bend, fades, blocks and the collider switch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

// A straight river along +x: samples every unit, widths 1.
RiverMesh::Samples Straight(int n, float lw = 1, float rw = 1) {
    RiverMesh::Samples s;
    for (int i = 0; i < n; ++i) s.push_back({{float(i), 0, 0}, float(i), lw, rw});
    return s;
}

std::vector<float> SectionZ(const Platform::Mesh& m, int section, int per) {
    std::vector<float> z;
    for (int j = 0; j < per; ++j) z.push_back(m.vertices()[size_t(section * per + j)].z);
    return z;
}

void ExpectAll(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

}  // namespace

TEST(RiverStrips, CrossSectionsOfAStraightRiver) {
    const auto s = Straight(5);
    RiverMesh w(10, 4, 1);
    w.Create(nullptr, s, 0, 5);
    ASSERT_TRUE(w.GetMesh());
    const auto& m = *w.GetMesh();
    ASSERT_EQ(m.vertexCount(), 25);
    for (int r = 0; r < 5; ++r) {
        ExpectAll(SectionZ(m, r, 5), {5, 2.5f, 0, -2.5f, -5});
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(m.uv()[size_t(r * 5 + j)].x, j / 4.0f);
            EXPECT_NEAR(m.uv()[size_t(r * 5 + j)].y, r / 10.0f, 1e-6);  // fDis / width
            EXPECT_EQ(m.vertices()[size_t(r * 5 + j)].y, 1.0f);        // raised
        }
    }
    EXPECT_EQ(m.colors32()[0], Platform::Color32(255, 255, 255, 255));
    EXPECT_TRUE(m.normals()[0].ExactEquals({0, 1, 0}));
    EXPECT_EQ(m.triangles().size(), 6u * 4 * 4);

    RiverMesh one(10, 1, 1);
    one.Create(nullptr, s, 0, 5);
    ExpectAll(SectionZ(*one.GetMesh(), 4, 2), {5, -5});  // the last sample looks back

    // Bank: E = 2, a = 4; scaled by the nodes: width 12, edge 0.
    RiverEdgeMesh bank;
    bank.m_fWidth = 10;
    bank.m_fRandomWidth = 0;
    bank.Create(nullptr, s, 0, 5);
    ExpectAll(SectionZ(*bank.GetMesh(), 1, 6), {7, 5, 2.5f, -2.5f, -5, -7});
    EXPECT_EQ(bank.GetMesh()->triangles().size(), 24u * 4);
    const auto& bt = bank.GetMesh()->triangles();
    for (size_t t = 0; t < bt.size(); t += 3) {  // the quad 2-3 is left out
        bool two = false, three = false;
        for (size_t k = 0; k < 3; ++k) {
            two = two || bt[t + k] % 6 == 2;
            three = three || bt[t + k] % 6 == 3;
        }
        EXPECT_FALSE(two && three);
    }
    EXPECT_NEAR(bank.GetMesh()->uv()[1].x, 2 / 14.0f, 1e-6);
    bank.m_bEdgeWidthScaleByNode = true;
    bank.m_nSegments = 4;
    bank.Create(nullptr, s, 0, 5);
    ExpectAll(SectionZ(*bank.GetMesh(), 1, 6), {6, 6, 3, -3, -6, -6});

    // Segment count below 2 for the open bed: vertices 2 and 3 on the water edges.
    for (int a : {0, 1}) {
        RiverEdgeMesh b;
        b.m_fWidth = 10;
        b.m_fRandomWidth = 0;
        b.m_nSegments = a;
        b.Create(nullptr, s, 0, 5);
        ExpectAll(SectionZ(*b.GetMesh(), 0, 6), {7, 5, 5, -5, -5, -7});
    }
    w.Destroy();
    one.Destroy();
    bank.Destroy();
}

TEST(RiverStrips, CountsIndicesAndFacing) {
    const auto s = Straight(150);
    for (int S : {0, 1, 2, 4}) {
        for (int len : {1, 2, 101}) {
            RiverMesh w(10, S, 0);
            w.Create(nullptr, s, 20, 20 + len);
            const int per = S < 2 ? 2 : S + 1, quads = S < 2 ? 1 : S;
            const auto& m = *w.GetMesh();
            ASSERT_EQ(m.vertexCount(), per * len);
            ASSERT_EQ(m.triangles().size(), size_t(6 * quads * (len - 1)));
            for (size_t t = 0; t < m.triangles().size(); t += 3) {
                const Vec3 a = m.vertices()[size_t(m.triangles()[t])], b = m.vertices()[size_t(m.triangles()[t + 1])],
                           c = m.vertices()[size_t(m.triangles()[t + 2])];
                EXPECT_GT(VectorMathUtils::Cross(b - a, c - a).y, 0.0f);  // faces up
            }
            EXPECT_EQ(w.m_nStart, 20);
            EXPECT_EQ(w.m_nEnd, 20 + len);
            w.Destroy();
        }
    }
    // A chunk past the end builds nothing; a one-sample line collapses to the sample.
    RiverMesh w(10, 4, 0);
    w.Create(nullptr, s, 150, 160);
    EXPECT_FALSE(w.GetMesh());
    w.Create(nullptr, Straight(1), 0, 1);
    ASSERT_TRUE(w.GetMesh());
    for (const auto& v : w.GetMesh()->vertices()) EXPECT_TRUE(v.ExactEquals({0, 0, 0}));
    // Above the vertex cap: nothing, the previous mesh kept.
    const auto kept = w.GetMesh();
    const auto cap = RiverMesh::MaxVertices;
    RiverMesh::MaxVertices = 100;
    w.Create(nullptr, s, 0, 150);
    EXPECT_EQ(w.GetMesh(), kept);
    RiverMesh::MaxVertices = cap;
    // Width 0: along is fDis itself.
    RiverMesh z(0, 4, 0);
    z.Create(nullptr, s, 0, 3);
    EXPECT_EQ(z.GetMesh()->uv()[5].y, 1.0f);
    w.Destroy();
    z.Destroy();
}

TEST(RiverStrips, TightBendFoldsBack) {
    // A U-turn of radius 2 with a strip 10 wide: the inner edge would step backwards.
    RiverMesh::Samples s;
    for (int i = 0; i <= 8; ++i) {
        const float a = float(M_PI) * i / 8;
        s.push_back({{2 * std::sin(a), 0, 2 - 2 * std::cos(a)}, float(i), 1, 1});
    }
    RiverMesh w(10, 1, 0);
    w.Create(nullptr, s, 0, 9);
    const auto& v = w.GetMesh()->vertices();
    int repeats = 0;
    for (size_t r = 1; r < 9; ++r) {
        if (v[r * 2].ExactEquals(v[(r - 1) * 2])) ++repeats;           // left = inner side of a left turn
        EXPECT_FALSE(v[r * 2 + 1].ExactEquals(v[(r - 1) * 2 + 1]));  // the outer edge moves on
    }
    EXPECT_GT(repeats, 0);
    w.Destroy();
}

TEST(RiverStrips, FadesAndAlphaBytes) {
    const auto s = Straight(101);
    RiverMesh w(10, 4, 0);
    w.m_fRandomWidth = 0;
    w.m_vAlphaDisStart = {10, 10, 1};
    w.Create(nullptr, s, 0, 101);
    auto c = w.GetMesh()->colors32();
    for (int k : {0, 5, 10, 50}) EXPECT_EQ(c[size_t(k * 5)].a, uint8_t(k >= 10 ? 255 : int(k / 10.0f * 255)));
    w.UpdateAlpha(s, {10, 20, 1}, {0, 0, 1});
    c = w.GetMesh()->colors32();
    EXPECT_EQ(c[size_t(10 * 5 + 0)].a, 255);      // left edge done at 10
    EXPECT_EQ(c[size_t(10 * 5 + 4)].a, 127);      // right edge halfway over 20
    EXPECT_EQ(c[size_t(20 * 5 + 4)].a, 255);
    // Negative exponent at the start, NaN settings: no fade instead of undefined bytes.
    w.UpdateAlpha(s, {10, 10, -1}, {0, 0, 1});
    EXPECT_EQ(w.GetMesh()->colors32()[0].a, 255);
    w.UpdateAlpha(s, {std::nanf(""), 10, 1}, {0, 0, 1});
    EXPECT_EQ(w.GetMesh()->colors32()[0].a, 255);
    w.SetAlpha(1.2f);
    EXPECT_EQ(w.GetMesh()->colors32()[3].a, 50);  // the low 8 bits of 306
    w.SetAlpha(INFINITY);
    EXPECT_EQ(w.GetMesh()->colors32()[3].a, 255);
    // Segment count 0: two vertices across, alpha left at 255.
    RiverMesh z(10, 0, 0);
    z.m_vAlphaDisStart = {10, 10, 1};
    z.Create(nullptr, s, 0, 101);
    for (const auto& col : z.GetMesh()->colors32()) EXPECT_EQ(col.a, 255);
    w.Destroy();
    z.Destroy();
}

TEST(RiverStrips, BlocksAndCollider) {
    TerrainUtil t;
    t.BlockSize = 10;
    RiverMesh::Samples s;
    for (int i = 0; i < 30; ++i) s.push_back({{float(i), 0, 0}, float(i), 1, 1});
    RiverMesh w(4, 4, 0);
    w.m_fRandomWidth = 0;
    w.Create(nullptr, s, 0, 30);
    std::vector<int64_t> edges;
    ASSERT_TRUE(w.GetBlockIndex(edges, t));
    std::vector<int64_t> want;
    for (int i = 0; i < 30; ++i)
        for (float z : {2.0f, -2.0f}) {
            const int64_t id = t.GetTheCurrentMapIndex(float(i), z);
            if (std::find(want.begin(), want.end(), id) == want.end()) want.push_back(id);
        }
    EXPECT_EQ(edges, want);
    EXPECT_TRUE(w.CheckInBlock(t, want[0]));
    EXPECT_FALSE(w.CheckInBlock(t, t.GetTheCurrentMapIndex(500, 500)));
    EXPECT_FALSE(w.CheckInBlock(t, -1));  // no block loaded
    RiverMesh none;
    std::vector<int64_t> l;
    EXPECT_FALSE(none.GetBlockIndex(l, t));

    RiverManager::MeshColliderEnable = true;
    RiverMesh c(4, 4, 0);
    auto obj = c.Create(nullptr, s, 0, 30);
    EXPECT_EQ(obj->tag, "River");
    auto col = obj->GetComponent<Platform::MeshCollider>();
    ASSERT_TRUE(col);
    EXPECT_EQ(col->sharedMesh, c.GetMesh());
    RiverManager::MeshColliderEnable = false;
    EXPECT_EQ(w.GetSceneObject()->tag, "Untagged");
    w.Destroy();
    c.Destroy();
    EXPECT_FALSE(c.GetMesh());
}

TEST(RiverStrips, WobbleAndSwappedTextureAxes) {
    RiverMesh::Samples s;
    // Samples 10 apart: the wobble moves an edge sideways by at most 4, no fold-back.
    for (int i = 0; i < 4; ++i) s.push_back({{float(i) * 10, 0, 0.5f}, float(i) * 2, 1, 1});
    RiverMesh w(10, 1, 0);
    w.m_fRandomWidth = 2;
    w.m_bUVSwap = true;
    w.Create(nullptr, s, 0, 4);
    const auto& m = *w.GetMesh();
    for (int r = 0; r < 4; ++r) {
        const float k = float(r) * 10 + 0.5f;  // c.x + c.z
        EXPECT_NEAR(m.vertices()[size_t(2 * r)].z, 0.5f + 5 + 2 * std::sin(k), 1e-5);
        EXPECT_NEAR(m.vertices()[size_t(2 * r + 1)].z, 0.5f - 5 - 2 * std::cos(k), 1e-5);
        EXPECT_NEAR(m.uv()[size_t(2 * r + 1)].x, r * 2 / 10.0f, 1e-6);  // (along, across)
        EXPECT_EQ(m.uv()[size_t(2 * r + 1)].y, 1.0f);
    }
    w.Destroy();
}

TEST(RiverStrips, RefusedRebuildKeepsTheMeshAndItsFadeStaysInside) {
    // A rebuild refused by the vertex cap keeps the old mesh; its fade then runs with a segment
    // count the kept mesh does not have (here the largest one) and must stop at the mesh's end.
    const auto s = Straight(5);
    RiverMesh w(10, 4, 0);
    w.m_fRandomWidth = 0;
    w.m_vAlphaDisStart = {10, 10, 1};
    w.Create(nullptr, s, 0, 5);
    const auto kept = w.GetMesh();
    ASSERT_TRUE(kept);
    w.m_nSegments = INT32_MAX;
    w.Create(nullptr, s, 0, 5);
    EXPECT_EQ(w.GetMesh(), kept);
    ASSERT_EQ(kept->vertexCount(), 25);
    EXPECT_EQ(kept->colors32()[1].a, 0);  // the first sample, at distance 0: faded out
    std::vector<int64_t> blocks;
    TerrainUtil t;
    EXPECT_TRUE(w.GetBlockIndex(blocks, t));
    w.Destroy();
}
