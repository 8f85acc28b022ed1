// Road strips over small lines: layouts and indices, cross-sections against geometry worked out
// here, narrowing, wobble, fades, the bounds and the collider switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/RoadMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

// n samples `step` apart from `from` along the unit direction `dir` (horizontal).
RoadMesh::Samples Line(int n, Vec3 from = {0, 0, 0}, Vec3 dir = {0, 0, 1}, float step = 1) {
    RoadMesh::Samples s;
    for (int i = 0; i < n; ++i) s.push_back({from + dir * (step * float(i)), step * float(i)});
    return s;
}

// The half-width actually laid at vertex row r of a strip of `per` vertices across.
float HalfWidth(const Platform::Mesh& m, int r, int per) {
    const auto& v = m.vertices();
    return (v[size_t(r * per)] - v[size_t(r * per + per - 1)]).Magnitude() / 2;
}

}  // namespace

TEST(RoadStrips, LayoutsOverSegmentCounts) {
    struct Row {
        int samples, segments;
        size_t vertices;
        std::vector<int> firstIndices;  // empty: not checked
        size_t indices;
    } rows[] = {
        {3, 1, 6, {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5}, 12},
        {3, 0, 6, {0, 2, 1, 1, 2, 3}, 12},  // below 2: two across
        {3, 4, 15, {0, 5, 1, 1, 5, 6, 1, 6, 2}, 48},
        {1, 1, 2, {}, 0},
        {1, 4, 5, {}, 0},
    };
    for (const auto& r : rows) {
        const auto s = Line(r.samples);
        RoadMesh m(4, r.segments, 0.01f);
        m.Create(nullptr, s, 0, r.samples);
        ASSERT_TRUE(m.GetMesh()) << r.samples << "x" << r.segments;
        const auto& mesh = *m.GetMesh();
        EXPECT_EQ(mesh.vertices().size(), r.vertices) << r.segments;
        EXPECT_EQ(mesh.colors32().size(), r.vertices);
        EXPECT_EQ(mesh.normals().size(), r.vertices);
        EXPECT_EQ(mesh.uv().size(), r.vertices);
        EXPECT_TRUE(mesh.tangents().empty());
        ASSERT_EQ(mesh.triangles().size(), r.indices) << r.segments;
        for (size_t i = 0; i < r.firstIndices.size(); ++i) EXPECT_EQ(mesh.triangles()[i], r.firstIndices[i]) << i;
        const int per = int(r.vertices) / r.samples;
        for (int j = 0; j < per; ++j) {
            EXPECT_FLOAT_EQ(mesh.uv()[size_t(j)].x, float(j) / float(per - 1));  // across 0 .. 1
            EXPECT_EQ(mesh.colors32()[size_t(j)], Platform::Color32(255, 255, 255, 255));
            EXPECT_TRUE(mesh.normals()[size_t(j)].ExactEquals({0, 1, 0}));
        }
        m.Destroy();
    }
}

TEST(RoadStrips, CrossSectionsAgainstGeometry) {
    // Along +z, width 4: left is -x looking along the road.
    const auto s = Line(21);
    RoadMesh one(4, 1, 0.01f);
    one.Create(nullptr, s, 0, 21);
    const auto& v = one.GetMesh()->vertices();
    EXPECT_TRUE(v[20].ExactEquals({-2, 0.01f, 10}));
    EXPECT_TRUE(v[21].ExactEquals({2, 0.01f, 10}));
    EXPECT_FLOAT_EQ(one.GetMesh()->uv()[20].y, 10 / 4.0f);  // fDis / width
    EXPECT_TRUE(v[41].ExactEquals({2, 0.01f, 20}));         // the last looks back

    // A diagonal road, four across: evenly spaced between the edges, the left one at
    // P + (-D.z, 0, D.x) h.
    const Vec3 dir = Vec3(3, 0, 4) * 0.2f;
    const auto d = Line(4, {10, 1, -5}, dir, 2);
    RoadMesh four(6, 4, 0.5f);
    four.m_bUVSwap = true;
    four.Create(nullptr, d, 0, 4);
    const auto& m = *four.GetMesh();
    const Vec3 side(-dir.z, 0, dir.x);
    for (int r = 0; r < 4; ++r) {
        const Vec3 p = d[size_t(r)].vPos + Vec3(0, 0.5f, 0);
        for (int j = 0; j <= 4; ++j) {
            const Vec3 want = p + side * (3 - 6 * float(j) / 4);
            EXPECT_NEAR((m.vertices()[size_t(r * 5 + j)] - want).Magnitude(), 0, 1e-5) << r << "," << j;
            EXPECT_FLOAT_EQ(m.uv()[size_t(r * 5 + j)].y, float(j) / 4);  // swapped: (along, across)
            EXPECT_FLOAT_EQ(m.uv()[size_t(r * 5 + j)].x, d[size_t(r)].fDis / 6);
        }
    }
    one.Destroy();
    four.Destroy();
}

TEST(RoadStrips, NarrowingTowardsTheEnds) {
    const auto s = Line(31);  // fDis 0 .. 30
    struct Row {
        bool flag;
        Platform::Vec2 start, end;
        float fDis, factor;
    } rows[] = {
        {true, {10, 0.5f}, {0, 0}, 0, 0.5f},   {true, {10, 0.5f}, {0, 0}, 5, 0.75f},
        {true, {10, 0.5f}, {0, 0}, 10, 1},     {true, {10, 0.5f}, {0, 0}, 30, 1},
        {true, {0, 0}, {4, 0.25f}, 28, 0.625f}, {true, {0, 0}, {4, 0.25f}, 30, 0.25f},
        {true, {0, 0}, {0, 0}, 0, 1},           {false, {10, 0.5f}, {0, 0}, 0, 1},
    };
    for (const auto& r : rows) {
        auto para = std::make_shared<Road::RoadPara>();
        para->fWidth = 8;
        para->bNarrowDis = r.flag;
        para->vNarrowDis1 = r.start;
        para->vNarrowDis2 = r.end;
        RoadMesh m(para);
        EXPECT_EQ(m.m_bNarrowDis, para->IsNarrowDis());
        m.Create(nullptr, s, 0, 31);
        EXPECT_NEAR(HalfWidth(*m.GetMesh(), int(r.fDis), 2), 4 * r.factor, 1e-5) << r.fDis << " " << r.flag;
        m.Destroy();
    }
}

TEST(RoadStrips, WobbleFollowsTheNoise) {
    // On integer coordinates the gradient noise is 0: the width holds.
    const auto whole = Line(5, {3, 0, -2});
    RoadMesh w(4, 1, 0);
    w.m_fRandomWidth = 3;
    w.Create(nullptr, whole, 0, 5);
    for (int r = 0; r < 5; ++r) EXPECT_NEAR(HalfWidth(*w.GetMesh(), r, 2), 2, 1e-6) << r;
    // Off them it moves both edges by noise x amplitude.
    const auto off = Line(5, {0.3f, 0, 0.6f}, {0, 0, 1}, 1.37f);
    w.Create(nullptr, off, 0, 5);
    bool moved = false;
    for (int r = 0; r < 5; ++r) {
        const Vec3 p = off[size_t(r)].vPos;
        const float h = 2 + NoiseUtilsFast::PerlinNoise(p.x, p.z, 0) * 3;
        EXPECT_NEAR(HalfWidth(*w.GetMesh(), r, 2), std::fabs(h), 1e-5) << r;
        moved = moved || std::fabs(h - 2) > 1e-3;
    }
    EXPECT_TRUE(moved);
    w.Destroy();
}

TEST(RoadStrips, FadesAndAlphaBytes) {
    auto para = std::make_shared<Road::RoadPara>();
    para->bAlphaDis = true;
    para->vAlphaDis1 = {4, 8, 1};
    para->vAlphaDis2 = {2, 2, 2};
    const auto s = Line(21);  // fDis 0 .. 20
    RoadMesh m(para);
    m.Create(nullptr, s, 0, 21);
    auto alpha = [&](int r, int j) { return m.GetMesh()->colors32()[size_t(r * 2 + j)].a; };
    EXPECT_EQ(alpha(2, 0), 127);  // 2 / 4
    EXPECT_EQ(alpha(2, 1), 63);   // 2 / 8
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(10, 0), 255);
    EXPECT_EQ(alpha(19, 1), 63);  // ((20 - 19) / 2)^2
    m.SetAlpha(1);
    for (const auto& c : m.GetMesh()->colors32()) EXPECT_EQ(c.a, 255);

    // A chunk fades by the whole line's length, not its own.
    RoadMesh chunk(para);
    chunk.Create(nullptr, s, 10, 21);
    EXPECT_EQ(chunk.GetMesh()->colors32()[0].a, 255);
    EXPECT_EQ(chunk.GetMesh()->colors32()[size_t(9 * 2 + 1)].a, 63);

    // Off: no fade.
    para->bAlphaDis = false;
    RoadMesh off(para);
    off.Create(nullptr, s, 0, 21);
    EXPECT_EQ(off.GetMesh()->colors32()[0].a, 255);

    struct Row {
        float a;
        uint8_t byte;
    } rows[] = {{1, 255}, {0.5f, 127}, {0, 0}, {1.2f, 50},  // the low 8 bits, as the river's
                {std::numeric_limits<float>::quiet_NaN(), 255}, {std::numeric_limits<float>::infinity(), 255},
                {1e30f, 255}};
    for (const auto& r : rows) {
        off.SetAlpha(r.a);
        EXPECT_EQ(off.GetMesh()->colors32()[3].a, r.byte) << r.a;
    }
    // No segments across: every computed alpha is 1; a negative count writes nothing.
    off.m_nSegments = 0;
    off.SetAlpha(0);
    off.UpdateAlpha(s, {4, 8, 1}, {0, 0, 1});
    EXPECT_EQ(off.GetMesh()->colors32()[20].a, 255);  // one vertex per sample
    EXPECT_EQ(off.GetMesh()->colors32()[21].a, 0);
    off.m_nSegments = -1;
    off.UpdateAlpha(s, {4, 8, 1}, {0, 0, 1});
    EXPECT_EQ(off.GetMesh()->colors32()[0].a, 255);
    m.Destroy();
    chunk.Destroy();
    off.Destroy();
}

TEST(RoadStrips, BoundsOfRangesAndCounts) {
    Platform::LogCapture log;
    // A one-sample line has no direction: it collapses to the sample.
    const auto lone = Line(1, {5, 0, 5});
    RoadMesh one(4, 1, 0);
    one.Create(nullptr, lone, 0, 1);
    EXPECT_TRUE(one.GetMesh()->vertices()[0].ExactEquals({5, 0, 5}));
    EXPECT_TRUE(one.GetMesh()->vertices()[1].ExactEquals({5, 0, 5}));
    // Width 0: along is the distance itself.
    RoadMesh zero(0, 1, 0);
    const auto s = Line(5);
    zero.Create(nullptr, s, 0, 5);
    EXPECT_FLOAT_EQ(zero.GetMesh()->uv()[6].y, 3);
    // A range past the samples is clamped; an empty one builds nothing.
    RoadMesh past(4, 1, 0);
    past.Create(nullptr, s, 3, 900);
    EXPECT_EQ(past.m_nStart, 3);
    EXPECT_EQ(past.m_nEnd, 5);
    EXPECT_EQ(past.GetMesh()->vertexCount(), 4);
    RoadMesh empty(4, 1, 0);
    empty.Create(nullptr, s, 7, 9);
    EXPECT_FALSE(empty.GetMesh());
    empty.Create(nullptr, s, -5, -1);
    EXPECT_FALSE(empty.GetMesh());
    // Above the strip cap: nothing built, the old mesh kept, one error.
    const auto old = past.GetMesh();
    const int64_t cap = RiverMesh::MaxVertices;
    RiverMesh::MaxVertices = 10;
    past.m_nSegments = 4;
    past.Create(nullptr, s, 0, 5);
    RiverMesh::MaxVertices = cap;
    EXPECT_EQ(past.GetMesh(), old);
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
    for (RoadMesh* m : {&one, &zero, &past, &empty}) m->Destroy();
}

TEST(RoadStrips, BlocksColliderAndDestroy) {
    TerrainUtil t;
    t.BlockSize = 10;
    const auto s = Line(30, {0, 0, 0}, {1, 0, 0});
    RoadMesh m(30, 1, 0);
    m.Create(nullptr, s, 0, 30);
    std::vector<int64_t> blocks;
    ASSERT_TRUE(m.GetBlockIndex(blocks, t));
    std::vector<int64_t> want;
    for (const auto& v : m.GetMesh()->vertices()) {
        const int64_t id = t.GetTheCurrentMapIndex(v.x, v.z);
        if (std::find(want.begin(), want.end(), id) == want.end()) want.push_back(id);
    }
    EXPECT_EQ(blocks, want);
    EXPECT_EQ(blocks.size(), 6u);  // x in three columns, z = +15 and -15 in rows 1 and -1
    RoadMesh none;
    std::vector<int64_t> l;
    EXPECT_FALSE(none.GetBlockIndex(l, t));
    EXPECT_EQ(m.GetSceneObject()->tag, "Untagged");
    EXPECT_FALSE(m.GetSceneObject()->GetComponent<Platform::MeshCollider>());

    RoadManager::MeshColliderEnable = true;
    RoadMesh c(6, 1, 0);
    auto obj = c.Create(nullptr, s, 0, 30);
    EXPECT_EQ(obj->tag, "Road");
    auto col = obj->GetComponent<Platform::MeshCollider>();
    ASSERT_TRUE(col);
    EXPECT_EQ(col->sharedMesh, c.GetMesh());
    c.m_pMesh = std::make_shared<Platform::Mesh>();  // a draped copy stands in
    c.RefuseMeshCollider();
    EXPECT_EQ(col->sharedMesh, c.GetMesh());
    RoadManager::MeshColliderEnable = false;

    auto mesh = m.GetMesh();
    auto mobj = m.GetSceneObject();
    m.Destroy();
    EXPECT_TRUE(mesh->IsDestroyed());
    EXPECT_FALSE(mobj);
    EXPECT_FALSE(m.GetMesh());
    c.Destroy();
    EXPECT_FALSE(obj);
}
