// The ocean's mesh builders against the geometry worked out here (counts, rows, rims, facing),
// hostile sizes, and the holders' object handling.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "OrvaneEngine/water/OceanMesh.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;
using Platform::Mesh;
using Platform::Vec3;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Expected counts for fans and strips use this rounding: 1 becomes 2, 31 becomes 32, and 32 stays.
int Even(int g) { return g % 2 ? g + 1 : g; }

// The five builders by name, each at one grid (lengths that make a sound mesh).
struct Builder {
    // Not just a label: the facing test compares it with "disc" and "fan" to choose its
    // expectations, so a renamed builder would be held to the wrong ones.
    const char* name;
    std::function<std::shared_ptr<Mesh>(int grid)> build;
    // Expected counts for the grid as asked for, before rounding. The index count is three per
    // triangle.
    std::function<int(int grid)> vertices, indices;
    bool uv;
};

// Grids have g + 1 points a side and two triangles a cell. A fan is two rows of Even(g) + 1
// points. The disc is the middle grid plus four fans: grid 8 gives 81 + 4 * 18 = 153 vertices and
// 384 + 4 * 48 = 576 indices. The strip has four rows of 2 * Even(g) + 1 points, so three bands of
// 2 * Even(g) cells at 6 indices make 36 * Even(g).
std::vector<Builder> Builders() {
    return {
        {"tile", [](int g) { return OceanMeshBlocks::GenerateMesh(g, g, {64, 7, 32}); },
         [](int g) { return (g + 1) * (g + 1); }, [](int g) { return 6 * g * g; }, true},
        {"middle grid", [](int g) { return OceanMeshCircle().GenerateMeshCenter(g, 100); },
         [](int g) { return (g + 1) * (g + 1); }, [](int g) { return 6 * g * g; }, true},
        {"fan", [](int g) { return OceanMeshCircle().GenerateMeshTop(g, 100); },
         [](int g) { return 2 * (Even(g) + 1); }, [](int g) { return 6 * Even(g); }, false},
        {"disc", [](int g) { return OceanMeshCircle().GenerateMesh(g, 100); },
         [](int g) { return (g + 1) * (g + 1) + 4 * 2 * (Even(g) + 1); },
         [](int g) { return 6 * g * g + 4 * 6 * Even(g); }, true},
        {"strip", [](int g) { return OceanMeshCircleTrapezoid().GenerateMesh(g, 20, 200, 600); },
         [](int g) { return 4 * (2 * Even(g) + 1); }, [](int g) { return 36 * Even(g); }, false},
        {"trapezoid", [](int g) { return OceanMeshTrapezoid::GenerateMesh(g, 20, 400, 1000); },
         [](int g) { return (g + 1) * (g + 1); }, [](int g) { return 6 * g * g; }, true},
    };
}

// t is the position of the triangle's first index, not the triangle's number. The result is not
// normalised: its length is twice the area, and y is positive when the triangle is clockwise from
// above. A 64 x 32 tile's first triangle gives y = 2048.
Vec3 FaceNormal(const Mesh& m, size_t t) {
    const auto& v = m.vertices();
    const auto& i = m.triangles();
    const Vec3 a = v[size_t(i[t])], b = v[size_t(i[t + 1])], c = v[size_t(i[t + 2])];
    return Vec3::Cross(b - a, c - a);
}

// Distance from the vertical axis; height is ignored.
float Radius(const Vec3& p) { return std::sqrt(p.x * p.x + p.z * p.z); }

}  // namespace

TEST(OceanMeshBuilders, CountsStreamsAndFacingOverGrids) {
    for (const auto& b : Builders()) {
        for (int g : {1, 2, 31, 32}) {
            SCOPED_TRACE(std::string(b.name) + " grid " + std::to_string(g));
            auto m = b.build(g);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->vertexCount(), b.vertices(g));
            EXPECT_EQ(int(m->triangles().size()), b.indices(g));
            EXPECT_EQ(m->uv().size(), b.uv ? size_t(m->vertexCount()) : 0u);
            ASSERT_EQ(m->normals().size(), size_t(m->vertexCount()));
            ASSERT_EQ(m->tangents().size(), size_t(m->vertexCount()));
            for (int v = 0; v < m->vertexCount(); ++v) {
                EXPECT_TRUE(m->normals()[size_t(v)].ExactEquals({0, 1, 0}));
                const auto t = m->tangents()[size_t(v)];
                if (std::string(b.name) == "disc") {
                    // The turned fans' tangents turn with them.
                    EXPECT_NEAR(t.x * t.x + t.z * t.z, 1, 1e-5);
                    EXPECT_TRUE(t.y == 0 && t.w == -1);
                } else {
                    EXPECT_TRUE(t.x == 1 && t.y == 0 && t.z == 0 && t.w == -1);
                }
                EXPECT_EQ(m->vertices()[size_t(v)].y, 0.0f);
            }
            // Every triangle faces up: clockwise seen from above (the fan's first triangle
            // is a corner point twice, so zero area there is allowed).
            int flat = 0;
            for (size_t t = 0; t < m->triangles().size(); t += 3) {
                const Vec3 n = FaceNormal(*m, t);
                // The small negative allowance is for rounding in the zero-area triangles, whose
                // sign means nothing.
                EXPECT_GE(n.y, -1e-2f) << "triangle " << t / 3;
                if (n.y <= 1e-2f) ++flat;
            }
            // A fan's chord and arc meet at both ends, so one triangle at each end is flat: 2 for
            // a fan, 8 for the disc's four. The other builders may have none.
            EXPECT_LE(flat, std::string(b.name) == "disc" ? 8 : std::string(b.name) == "fan" ? 2 : 0);
        }
    }
}

TEST(OceanMeshBuilders, OddGridBuildsFanAndStripAsTheNextEven) {
    OceanMeshCircle disc;
    EXPECT_EQ(disc.GenerateMeshTop(31, 100)->vertexCount(), disc.GenerateMeshTop(32, 100)->vertexCount());
    // The middle grid is not rounded: 31 cells give 32 points a side.
    EXPECT_EQ(disc.GenerateMeshCenter(31, 100)->vertexCount(), 32 * 32);
    OceanMeshCircleTrapezoid strip;
    auto odd = strip.GenerateMesh(31, 20, 200, 600);
    // The builder keeps the step of its last build. Grid 31 counts as 32, and the half circle is
    // cut into 64 steps of 2.8125 degrees.
    EXPECT_FLOAT_EQ(strip.m_fSegmentsAngle, 180.0f / 64);
    EXPECT_EQ(odd->vertexCount(), strip.GenerateMesh(32, 20, 200, 600)->vertexCount());
    // Built again on the same object so that the field read next comes from a middle grid of 31.
    // The square inside a circle of diameter 100 has side 70.71, so a cell is about 2.281.
    disc.GenerateMeshCenter(31, 100);
    EXPECT_FLOAT_EQ(disc.m_fGridSize, 100 / 1.4142135f / 31);
}

TEST(OceanMeshBuilders, OneByOneTileIsTwoTrianglesFromItsCorner) {
    // The middle length is not used by the tile: with 1000 there, the corners still lie at height
    // 0.
    auto m = OceanMeshBlocks::GenerateMesh(1, 1, {64, 1000, 32});
    ASSERT_EQ(m->vertexCount(), 4);
    const std::vector<Vec3> want{{0, 0, 0}, {64, 0, 0}, {0, 0, 32}, {64, 0, 32}};
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(m->vertices()[i].ExactEquals(want[i])) << i;
    // Points run along x first, then z. The two triangles share the diagonal from point 1 to point
    // 2 and are both clockwise from above.
    EXPECT_EQ(m->triangles(), (std::vector<int>{0, 2, 1, 2, 3, 1}));
    EXPECT_EQ(m->uv()[3], Platform::Vec2(1, 1));
}

TEST(OceanMeshBuilders, TrapezoidRowsFromTheNearEdge) {
    // The length is made very large so that the near rows follow the 2 * xMin / grid spacing and
    // not a share of zLen.
    const float xMin = 20, xMax = 400, zLen = 100000;
    auto m = OceanMeshTrapezoid::GenerateMesh(32, xMin, xMax, zLen);
    const auto& v = m->vertices();
    // Copies one row; a grid of 32 has 33 points across.
    auto row = [&](int i) { return std::vector<Vec3>(v.begin() + i * 33, v.begin() + i * 33 + 33); };
    EXPECT_EQ(row(0).front().z, 0.0f);
    EXPECT_FLOAT_EQ(row(0).back().x - row(0).front().x, xMin);
    // This is 40 / 32 = 1.25, while the other term is about 9e-8.
    const float z1 = 2 * xMin / 32;  // (1/32)^8 * zLen is far smaller
    EXPECT_FLOAT_EQ(row(1).front().z, z1);
    // The width grows linearly with z, not with the row number: 20 + 380 * 1.25 / 100000 =
    // 20.00475.
    EXPECT_NEAR(row(1).back().x - row(1).front().x, xMin + (xMax - xMin) * z1 / zLen, 1e-4);
    // The far row at zLen with width xMax, centred on x = 0.
    EXPECT_FLOAT_EQ(row(32).front().z, zLen);
    EXPECT_FLOAT_EQ(row(32).front().x, -xMax / 2);
    EXPECT_FLOAT_EQ(row(32).back().x, xMax / 2);
    // Rows that met or went backwards would give flat or overturned triangles.
    for (int i = 1; i <= 32; ++i) EXPECT_GT(row(i).front().z, row(i - 1).front().z) << i;
}

TEST(OceanMeshBuilders, FanEndsOnTheSquareCornersAndTheDiscRimOnTheCircle) {
    // s is the side of the square inside the circle, 70.71. Its corner at (-35.36, 35.36) is 50
    // from the centre, which is r, so the fan's arc and chord can share their ends.
    const float d = 100, s = d / 1.4142135f, r = d / 2;
    OceanMeshCircle disc;
    auto fan = disc.GenerateMeshTop(8, d);
    // Points come in pairs, chord point at the even index and arc point at the odd one. Grid 8 has
    // nine pairs, so the ends are 0 and 1, 16 and 17, and the arc's middle is 9.
    const auto& f = fan->vertices();
    EXPECT_NEAR((f[0] - Vec3(-s / 2, 0, s / 2)).Magnitude(), 0, 1e-4);
    EXPECT_NEAR((f[1] - f[0]).Magnitude(), 0, 1e-3);
    EXPECT_NEAR((f[16] - Vec3(s / 2, 0, s / 2)).Magnitude(), 0, 1e-4);
    EXPECT_NEAR((f[17] - f[16]).Magnitude(), 0, 1e-3);
    EXPECT_NEAR((f[9] - Vec3(0, 0, r)).Magnitude(), 0, 1e-4);  // the middle of the arc

    for (int g : {1, 8, 31}) {
        auto m = disc.GenerateMesh(g, d);
        // The disc stores the middle grid first, then the fans one after another. For grid 8 the
        // third fan's first arc point is at 81 + 2 * 18 + 1 = 118.
        const int middle = (g + 1) * (g + 1), fanVertices = 2 * (Even(g) + 1);
        float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
        for (int k = 0; k < 4; ++k)
            for (int i = 1; i < fanVertices; i += 2) {
                const Vec3 p = m->vertices()[size_t(middle + k * fanVertices + i)];
                EXPECT_NEAR(Radius(p), r, 1e-3) << g << " fan " << k << " vertex " << i;
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
            }
        // The four fans face four ways.
        EXPECT_NEAR(minX, -r, 1e-3);
        // The rim reaches r on the axes because an even fan has a point in the middle of its arc.
        // Grid 1 counts as 2 and so has that point too.
        EXPECT_NEAR(maxX, r, 1e-3);
        EXPECT_NEAR(minZ, -r, 1e-3);
        EXPECT_NEAR(maxZ, r, 1e-3);
        for (const auto& p : m->vertices()) EXPECT_LE(Radius(p), r + 1e-3f);
    }
}

TEST(OceanMeshBuilders, StripStartsOnAHalfCircle) {
    const float xMin = 20, xMax = 200, zLen = 600;
    OceanMeshCircleTrapezoid strip;
    auto m = strip.GenerateMesh(8, xMin, xMax, zLen);
    // Twice the grid, so each row has 17 points.
    const int n = 16;
    const auto& v = m->vertices();
    // The first row is the half circle of radius 10, running from -x through +z to +x. The rows
    // after it are measured by their end points.
    for (int j = 0; j <= n; ++j) EXPECT_NEAR(Radius(v[size_t(j)]), xMin / 2, 1e-4) << j;
    EXPECT_NEAR((v[0] - Vec3(-xMin / 2, 0, 0)).Magnitude(), 0, 1e-4);
    EXPECT_NEAR((v[size_t(n / 2)] - Vec3(0, 0, xMin / 2)).Magnitude(), 0, 1e-4);
    EXPECT_NEAR((v[size_t(n)] - Vec3(xMin / 2, 0, 0)).Magnitude(), 0, 1e-4);
    for (int r = 1; r <= 3; ++r) {
        // For r = 1, z = 200 and the width is 20 + 180 * 200 / 600 = 80.
        const float z = r * zLen / 3, w = xMin + (xMax - xMin) * z / zLen;
        EXPECT_FLOAT_EQ(v[size_t(r * (n + 1))].z, z);
        EXPECT_NEAR(v[size_t(r * (n + 1) + n)].x - v[size_t(r * (n + 1))].x, w, 1e-3);
    }
    // A short strip: the rows keep their floor 2 * xMin * r / n.
    auto shortStrip = strip.GenerateMesh(8, xMin, xMax, 3);
    // An even split of length 3 would put the first row at 1; the floor 2 * 20 / 16 = 2.5 is
    // larger and wins.
    EXPECT_FLOAT_EQ(shortStrip->vertices()[size_t(n + 1)].z, 2 * xMin / n);
}

TEST(OceanMeshBuilders, HostileSizesAreClampedOrRefused) {
    Platform::LogCapture log;
    const int grids[] = {0, -1, INT_MAX, INT_MIN};
    for (int g : grids) {
        SCOPED_TRACE(g);
        // Zero and negative grids become 1 and INT_MAX becomes kMaxGrid. Without a limit, g + 1
        // would overflow before the vertices were counted.
        const int want = g > 1 ? OceanMesh::kMaxGrid : 1;
        EXPECT_EQ(OceanMeshBlocks::GenerateMesh(g, g, {1, 1, 1})->vertexCount(), (want + 1) * (want + 1));
        EXPECT_EQ(OceanMeshCircle().GenerateMeshCenter(g, 10)->vertexCount(), (want + 1) * (want + 1));
        EXPECT_EQ(OceanMeshCircle().GenerateMeshTop(g, 10)->vertexCount(), 2 * (Even(want) + 1));
        EXPECT_EQ(OceanMeshCircle().GenerateMesh(g, 10)->vertexCount(),
                  (want + 1) * (want + 1) + 8 * (Even(want) + 1));
        EXPECT_EQ(OceanMeshCircleTrapezoid().GenerateMesh(g, 1, 2, 3)->vertexCount(), 4 * (2 * Even(want) + 1));
        EXPECT_EQ(OceanMeshTrapezoid::GenerateMesh(g, 1, 2, 3)->vertexCount(), (want + 1) * (want + 1));
    }
    EXPECT_GE(log.Count(Platform::LogType::Warning), 4u);
    // The warning names the grid the caller asked for, not the one it was clamped to.
    EXPECT_TRUE(log.Contains("OceanMeshTrapezoid.GenerateMesh: grid 2147483647"));

    // Lengths that divide by zero or spread NaN: no mesh, an error naming the builder.
    for (float bad : {0.0f, -1.0f, kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        // Cleared for each value, so the messages checked below must come from this value and not
        // an earlier one.
        log.Clear();
        // A refused build returns a null mesh, so callers must test the pointer before using it.
        EXPECT_FALSE(OceanMeshCircle().GenerateMeshCenter(8, bad));
        EXPECT_FALSE(OceanMeshCircle().GenerateMeshTop(8, bad));
        EXPECT_FALSE(OceanMeshCircle().GenerateMesh(8, bad));
        EXPECT_FALSE(OceanMeshCircleTrapezoid().GenerateMesh(8, 1, 2, bad));
        EXPECT_FALSE(OceanMeshTrapezoid::GenerateMesh(8, 1, 2, bad));
        EXPECT_TRUE(log.Contains("OceanMeshCircle.GenerateMesh: diameter"));
        EXPECT_TRUE(log.Contains("OceanMeshTrapezoid.GenerateMesh: zLen"));
    }
    // Widths and tile lengths are tried here with non-finite values alone; this test sets no
    // expectation for zero or negative ones.
    for (float bad : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(OceanMeshBlocks::GenerateMesh(4, 4, {bad, 0, 1}));
        EXPECT_FALSE(OceanMeshCircleTrapezoid().GenerateMesh(8, bad, 2, 3));
        EXPECT_FALSE(OceanMeshCircleTrapezoid().GenerateMesh(8, 1, bad, 3));
        EXPECT_FALSE(OceanMeshTrapezoid::GenerateMesh(8, bad, 2, 3));
        EXPECT_FALSE(OceanMeshTrapezoid::GenerateMesh(8, 1, bad, 3));
    }
    // Finite lengths, however large or small, build finite meshes.
    for (float big : {float(INT_MAX), 1e-30f}) {
        // The float nearest INT_MAX is 2^31. The square of 1e-30 underflows to zero in float, so
        // dividing by a squared length would spoil these vertices.
        auto m = OceanMeshCircle().GenerateMesh(4, big);
        ASSERT_TRUE(m);
        for (const auto& p : m->vertices()) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
    }
}

// ---- holders

namespace {

// Resets the engine's statics before each test, so the tests can run in any order, and the player
// once more afterwards.
struct OceanMeshHolders : ::testing::Test {
    void SetUp() override {
        Platform::Player::Reset();
        Platform::GraphicsDevice::Reset();
        Platform::LayerMask::Reset();
    }
    void TearDown() override { Platform::Player::Reset(); }
};

// Takes a holder through its life: empty, created, created again, changed, destroyed, and
// destroyed by the engine. The holders' Create calls take different arguments, so the caller
// passes one as create; it must act on this same h with lengths that build a mesh. The holder has
// no object on return, so the caller has to create again before checking more.
template <typename Holder>
void CheckCommon(Holder& h, const std::function<Platform::Ref<Platform::SceneObject>()>& create) {
    // Empty: nothing happens.
    h.SetActive(false);
    // With no object the setters must return quietly, and Destroy must allow being called with
    // nothing to destroy.
    h.SetPos(1, 2, 3);
    h.SetSeaLevel(5);
    EXPECT_FALSE(h.IsVisible());
    h.Destroy();
    auto material = std::make_shared<Platform::Material>();
    // The holder keeps the material even though there is no renderer to give it to yet.
    h.SetMaterial(material);
    EXPECT_EQ(h.GetMaterial(), material);

    auto obj = create();
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->name, "Mesh");
    EXPECT_EQ(obj->layer, Platform::LayerMask::NameToLayer("Water"));
    auto mesh = h.m_pMesh;
    EXPECT_EQ(obj->template GetComponent<Platform::MeshFilter>()->sharedMesh, mesh);
    // Twice: the same object, the mesh swapped.
    EXPECT_EQ(create(), obj);
    // Compared with the holder's current mesh rather than the earlier one: the tile holder gets
    // the same shared mesh twice, while the others build a new one.
    EXPECT_EQ(obj->template GetComponent<Platform::MeshFilter>()->sharedMesh, h.m_pMesh);

    h.SetMaterial(material);
    auto renderer = obj->template GetComponent<Platform::MeshRenderer>();
    EXPECT_EQ(renderer->sharedMaterial, material);
    EXPECT_EQ(renderer->shadowCastingMode, Platform::ShadowCastingMode::Off);
    // Null is ignored: both the renderer and the holder keep the material they had.
    h.SetMaterial(nullptr);
    EXPECT_EQ(renderer->sharedMaterial, material);
    EXPECT_EQ(h.GetMaterial(), material);

    // The sea level changes the height and leaves x and z: (10, 0, 20) becomes (10, 5, 20).
    h.SetPos(10, 0, 20);
    h.SetSeaLevel(5);
    EXPECT_TRUE(obj->transform()->localPosition.ExactEquals({10, 5, 20}));
    h.SetActive(false);
    EXPECT_FALSE(obj->activeSelf());
    h.SetActive(true);

    auto other = std::make_shared<Mesh>();
    h.SetMesh(other);
    EXPECT_EQ(obj->template GetComponent<Platform::MeshFilter>()->sharedMesh, other);

    // Destroyed at once, not at the frame's end.
    h.Destroy();
    // The test's own reference does not keep the object alive; it reads as empty once the holder
    // destroys it.
    EXPECT_FALSE(obj);
    EXPECT_FALSE(h.m_pObj);

    // An object the engine destroyed reads as empty.
    auto again = create();
    // The holder is not told of this, so the calls that follow must find out for themselves that
    // the object is gone.
    Platform::DestroyNow(again);
    h.SetPos(1, 1, 1);
    h.SetSeaLevel(1);
    h.SetActive(false);
    EXPECT_FALSE(h.IsVisible());
    EXPECT_FALSE(h.m_pObj);
}

}  // namespace

TEST_F(OceanMeshHolders, CommonOperations) {
    {
        SCOPED_TRACE("blocks");
        OceanMeshBlocks h;
        // The tile holder is given a mesh instead of lengths, so several tiles can share one.
        auto shared = OceanMeshBlocks::GenerateMesh(4, 4, {10, 0, 10});
        CheckCommon(h, [&] { return h.Create(shared); });
        // Creating a tile does not work out the bounds, unlike the circle and the strip below.
        EXPECT_EQ(shared->bounds().size().x, 0.0f);  // the renderer sets them
        h.SetBlock(3, -2);
        EXPECT_EQ(h.m_BlockX, 3);
        EXPECT_EQ(h.m_BlockY, -2);
    }
    {
        SCOPED_TRACE("circle");
        OceanMeshCircle h;
        CheckCommon(h, [&] { return h.Create(8, 100); });
        // The common checks ended with the object destroyed, so it is created again. The bounds
        // must then span the full diameter.
        h.Create(8, 100);
        EXPECT_NEAR(h.m_pMesh->bounds().size().x, 100, 1e-3);
    }
    {
        SCOPED_TRACE("circle trapezoid");
        OceanMeshCircleTrapezoid h;
        CheckCommon(h, [&] { return h.Create(8, 20, 200, 600); });
        auto obj = h.Create(8, 20, 200, 600);
        EXPECT_NEAR(h.m_pMesh->bounds().size().z, 600, 1e-3);
        // Needs the object created just above, since the angle is read back from its transform.
        h.SetAngles(0, 90, 0);
        EXPECT_NEAR(obj->transform()->localEulerAngles().y, 90, 1e-3);
    }
    {
        SCOPED_TRACE("trapezoid");
        OceanMeshTrapezoid h;
        CheckCommon(h, [&] { return h.Create(8, 20, 400, 1000); });
    }
}

TEST_F(OceanMeshHolders, RefusedSizesKeepTheMesh) {
    Platform::LogCapture log;
    OceanMeshCircle disc;
    auto obj = disc.Create(8, 100);
    auto mesh = disc.m_pMesh;
    // A refused rebuild hands back the existing object, and neither the holder nor the mesh filter
    // loses the old mesh.
    EXPECT_EQ(disc.Create(8, kNaN), obj);
    EXPECT_EQ(disc.m_pMesh, mesh);
    EXPECT_EQ(obj->GetComponent<Platform::MeshFilter>()->sharedMesh, mesh);
    OceanMeshTrapezoid trap;
    EXPECT_FALSE(trap.Create(8, 1, 2, 0));  // nothing to show yet: no object
    EXPECT_FALSE(trap.m_pMesh);
    // One error for each of the two refused calls.
    EXPECT_EQ(log.Count(Platform::LogType::Error), 2u);
}

TEST_F(OceanMeshHolders, TrapezoidForward) {
    OceanMeshTrapezoid h;
    h.SetForward(1, 0, 0);  // empty: nothing
    auto obj = h.Create(4, 10, 20, 100);
    h.SetForward(1, 0, 0);
    EXPECT_NEAR((obj->transform()->forward() - Vec3(1, 0, 0)).Magnitude(), 0, 1e-5);
    // The direction need not have unit length: the result matches (0, -0.7071, 0.7071).
    h.SetForward(0, -1, 1);
    const Vec3 down = obj->transform()->forward();
    EXPECT_NEAR((down - Vec3(0, -1, 1).Normalized()).Magnitude(), 0, 1e-5);
    // Looking straight down along the view's flattened forward gives zero: the turn stays.
    for (const Vec3& d : {Vec3(0, 0, 0), Vec3(kNaN, 0, 1), Vec3(kInf, 0, 0)}) {
        // Each input is compared with the last accepted direction. The NaN and infinite ones must
        // be dropped like the zero one, or they would spread into the rotation.
        h.SetForward(d.x, d.y, d.z);
        EXPECT_NEAR((obj->transform()->forward() - down).Magnitude(), 0, 1e-6);
    }
}
