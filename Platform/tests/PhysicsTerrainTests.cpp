/*
 * Tests mesh data, raycasts against colliders, layer tables and terrain height data. Expected
 * values are worked out by hand from simple shapes, or by a plain loop over all triangles where
 * the mesh tree is checked. The terrain tests build their input as JSON text with Base64 samples,
 * decode it directly or load it through Resources, and read heights back. Player and layer state
 * is shared by the whole process, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Terrain.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/Resources.h"
#include "Platform/Math/Plane.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "tests/support/Programs.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Packs three bytes at a time into 24 bits and writes them as four 6-bit letters, with '=' for
// missing bytes. The single byte 0x4D gives n = 0x4D0000, hence indices 19 and 16 and the text
// "TQ==". An empty input gives an empty string.
std::string Base64Of(const std::vector<uint8_t>& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        out += abc[(n >> 18) & 63];
        out += abc[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[n & 63] : '=';
    }
    return out;
}

// Writes terrain data as JSON text and doesn't compare the sample count with the resolution, so
// the refusal tests can pass counts that disagree. With the default height of 655.35 one sample
// step is 655.35 / 65535 = 0.01 world units.
std::string TerrainJson(int resolution, const std::vector<uint16_t>& samples, const std::string& size = R"({"x": 100, "y": 655.35, "z": 200})") {
    std::vector<uint8_t> raw;
    for (uint16_t s : samples) {
        // Low byte first: the sample 300 becomes the bytes 44 and 1.
        raw.push_back(static_cast<uint8_t>(s & 0xFF));
        raw.push_back(static_cast<uint8_t>(s >> 8));
    }
    return R"({"heightmapResolution": )" + std::to_string(resolution) + R"(, "size": )" + size + R"(, "heights": ")" +
           Base64Of(raw) + "\"}";
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct PhysicsScene : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        MainThreadQueue::SetMainThread();
        Player::Reset();
    }
    void TearDown() override {
        Player::Reset();
        // Tests here load tables of their own. Left in place, such a table would break the test
        // that expects "Terrain" to be unknown at first.
        LayerMask::Reset();
    }
    // Makes a new mesh on every call, because tests rewrite vertices and triangles and must not
    // see each other's changes.
    static std::shared_ptr<Mesh> Quad() {
        // The square (0..1, 0..1) at y = 0, facing up: clockwise seen from above.
        auto m = std::make_shared<Mesh>();
        m->SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
        m->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        m->SetTriangles({0, 1, 2, 0, 2, 3});
        return m;
    }
};

// Mesh streams

TEST_F(PhysicsScene, QuadNormalsTangentsAndSubmeshes) {
    auto m = Quad();
    const int before = m->changeCount();
    m->RecalculateNormals();
    m->RecalculateTangents();
    // Each recalculation counts as one change of the mesh.
    EXPECT_EQ(m->changeCount(), before + 2);
    ASSERT_EQ(m->normals().size(), 4u);
    ASSERT_EQ(m->tangents().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(m->normals()[i].ExactEquals({0, 1, 0})) << i;
        // +u runs along +x; (n × t) = (0,1,0) × (1,0,0) = (0,0,-1) against +v along +z: w = -1.
        EXPECT_EQ(m->tangents()[i], (Vec4{1, 0, 0, -1})) << i;
    }
    // The same quad wound the other way faces down.
    m->SetTriangles({0, 2, 1, 0, 3, 2});
    m->RecalculateNormals();
    EXPECT_TRUE(m->normals()[0].ExactEquals({0, -1, 0}));

    // The count has to be raised before submesh 1 can be filled; an index at or past the count is
    // refused, as the call for submesh 2 below shows.
    m->subMeshCount(2);
    EXPECT_TRUE(m->SetTriangles({0, 1, 2}, 0));
    EXPECT_TRUE(m->SetTriangles({0, 2, 3}, 1));
    EXPECT_EQ(m->GetTriangles(1), (std::vector<int>{0, 2, 3}));
    // The whole list is the submeshes' lists one after the other.
    EXPECT_EQ(m->triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    // Expects three errors: a submesh that doesn't exist, a list of two indices that can't form a
    // triangle, and a read of submesh 5, which also returns an empty list.
    LogCapture log;
    EXPECT_FALSE(m->SetTriangles({0, 1, 2}, 2));
    EXPECT_FALSE(m->SetTriangles({0, 1}, 0));
    EXPECT_TRUE(m->GetTriangles(5).empty());
    EXPECT_EQ(log.Count(LogType::Error), 3u);
    EXPECT_TRUE(m->SetTriangles({0, 1, 2}));  // the one-list form leaves one submesh
    EXPECT_EQ(m->subMeshCount(), 1);
}

// Raycasts

TEST_F(PhysicsScene, NearestHitOverBoxesSpheresAndMeshByMask) {
    auto box = SceneObject::Create("box");
    // The box is 2 deep around z = 10, so its near face is at 9. The ball of radius 1 around z = 5
    // begins at 4 and must win although it was created later.
    box->transform()->position({0, 0, 10});
    auto b = box->AddComponent<BoxCollider>();
    b->size = {2, 2, 2};
    auto ball = SceneObject::Create("ball");
    ball->transform()->position({0, 0, 5});
    ball->layer = 3;
    ball->AddComponent<SphereCollider>()->radius = 1;
    auto ground = SceneObject::Create("ground");
    // Moves the quad so that it spans -0.5 to 0.5 in x and z, below the origin at y = -3.
    ground->transform()->position({-0.5f, -3, -0.5f});
    ground->layer = 8;
    ground->AddComponent<MeshFilter>()->sharedMesh = Quad();
    // Gets no mesh of its own here, so it has to use the one in the MeshFilter.
    auto meshCol = ground->AddComponent<MeshCollider>();

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, ball->GetComponent<SphereCollider>().get());
    EXPECT_FLOAT_EQ(hit.distance, 4);
    EXPECT_TRUE(hit.normal.ExactEquals({0, 0, -1}));
    // Only a mesh hit has a triangle; other colliders report -1.
    EXPECT_EQ(hit.triangleIndex, -1);

    // The sphere's layer masked out: the box behind it.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, kInf, ~(1 << 3)));
    EXPECT_EQ(hit.collider, b.get());
    EXPECT_FLOAT_EQ(hit.distance, 9);
    EXPECT_TRUE(hit.normal.ExactEquals({0, 0, -1}));
    // The box face is 9 away, so a reach of 8.9 stops just short of it.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 8.9f, ~(1 << 3)));

    // Down onto the mesh (filter's mesh taken), the front face; from below the back face is passed.
    ASSERT_TRUE(Physics::Raycast(Ray({0.2f, 0, 0.1f}, {0, -1, 0}), hit, kInf, 1 << 8));
    EXPECT_EQ(hit.collider, meshCol.get());
    EXPECT_FLOAT_EQ(hit.distance, 3);
    EXPECT_NEAR(hit.point.x, 0.2f, 1e-6f);
    EXPECT_NEAR(hit.point.y, -3, 1e-6f);
    EXPECT_TRUE(hit.normal.ExactEquals({0, 1, 0}));
    // In the quad's own space the hit is at x = 0.7, z = 0.6.
    EXPECT_EQ(hit.triangleIndex, 1);  // x > z: the second triangle
    EXPECT_FALSE(Physics::Raycast({0.2f, -10, 0.1f}, {0, 1, 0}, hit, kInf, 1 << 8));

    // Inactive objects and disabled colliders are left out; bad rays hit nothing.
    ball->SetActive(false);
    b->enabled = false;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, std::nanf(""), 1}, hit));
    // The ground is still active and right below this ray, so the miss comes from the negative
    // reach alone.
    EXPECT_FALSE(Physics::Raycast({0.2f, 0, 0.1f}, {0, -1, 0}, hit, -1));
}

TEST_F(PhysicsScene, TiesGoByRegistrationAndMeshChangesAreSeen) {
    // Two unit boxes in the same place: the ray from y = 5 meets both tops at 5 - 0.5 = 4.5, and
    // the collider added first is the one reported.
    auto first = SceneObject::Create("first");
    first->AddComponent<BoxCollider>();
    auto second = SceneObject::Create("second");
    second->AddComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, first->GetComponent<BoxCollider>().get());
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    // Both are destroyed at once, so that neither stands in the way of the casts that follow.
    DestroyNow(first);
    DestroyNow(second);

    // A rotated, scaled box: world distance and world normal.
    auto turned = SceneObject::Create("turned");
    turned->transform()->localRotation = Quat::Euler({0, 90, 0});
    turned->transform()->localScale = {4, 1, 1};  // after the turn: 1 wide along x, 4 along z
    turned->AddComponent<BoxCollider>();
    // From x = -5 the face at -0.5 is 4.5 away. Along z the half length is 2, so the second cast
    // travels 5 - 2 = 3.
    ASSERT_TRUE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-5f);
    ASSERT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 3, 1e-5f);
    DestroyNow(turned);

    auto strip = SceneObject::Create("strip");
    auto col = strip->AddComponent<MeshCollider>();
    col->sharedMesh = Quad();
    ASSERT_TRUE(Physics::Raycast({0.5f, 10, 0.5f}, {0, -1, 0}, hit));
    EXPECT_FLOAT_EQ(hit.point.y, 0);
    // Raised after the first cast: the tree follows the new version.
    col->sharedMesh->SetVertices({{0, 2, 0}, {0, 2, 1}, {1, 2, 1}, {1, 2, 0}});
    // A collider still using the tree of the first cast would report y = 0 here.
    ASSERT_TRUE(Physics::Raycast({0.5f, 10, 0.5f}, {0, -1, 0}, hit));
    EXPECT_FLOAT_EQ(hit.point.y, 2);
    // The quad ends at x = 1, so a ray at 1.5 passes beside it.
    EXPECT_FALSE(Physics::Raycast({1.5f, 10, 0.5f}, {0, -1, 0}, hit));
}

TEST_F(PhysicsScene, MeshTreeAgreesWithEveryTriangle) {
    // A 32 x 32 bumpy grid: the tree's answer equals a plain loop's at many points.
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    std::vector<int> t;
    // 33 points a side make 32 x 32 cells, or 2048 triangles.
    const int n = 33;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) v.push_back({float(x), std::sin(x * 0.7f) * std::cos(z * 0.3f), float(z)});
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            // `a` is a cell's first corner and a + n the same corner one row on. Cell 0 gives the
            // triangles 0, 33, 34 and 0, 34, 1, wound like Quad to face up, since a downward ray
            // would pass through back faces.
            const int a = z * n + x;
            t.insert(t.end(), {a, a + n, a + n + 1, a, a + n + 1, a + 1});
        }
    m->SetVertices(v);
    m->SetTriangles(t);
    auto o = SceneObject::Create("grid");
    o->AddComponent<MeshCollider>()->sharedMesh = m;
    // Start values and steps keep the sample points off the grid lines, so no cast runs exactly
    // along a cell's border.
    for (float px = 0.13f; px < 32; px += 2.71f)
        for (float pz = 0.29f; pz < 32; pz += 3.17f) {
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast({px, 50, pz}, {0, -1, 0}, hit)) << px << "," << pz;
            float best = kInf;
            for (size_t i = 0; i < t.size(); i += 3) {
                // The plain check: meet the triangle's endless plane first, then see whether that
                // point lies inside the triangle. `e` is the distance down the ray.
                Plane plane(v[t[i]], v[t[i + 1]], v[t[i + 2]]);
                float e;
                Ray down({px, 50, pz}, {0, -1, 0});
                if (!plane.Raycast(down, e)) continue;
                // inside the triangle's xz footprint (all are front-facing from above)
                const Vec3 p = down.GetPoint(e);
                // A cross product in the xz plane whose sign tells on which side of the edge a-b
                // the point lies. The point is inside when all three edges agree; a zero, exactly
                // on an edge, counts as inside.
                auto side = [&](const Vec3& a, const Vec3& b) { return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x); };
                const float s0 = side(v[t[i]], v[t[i + 1]]), s1 = side(v[t[i + 1]], v[t[i + 2]]), s2 = side(v[t[i + 2]], v[t[i]]);
                // Keeps the nearest distance, so a point accepted by two neighbouring triangles
                // does no harm.
                if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) best = std::min(best, e);
            }
            EXPECT_NEAR(hit.distance, best, 1e-3f) << px << "," << pz;
        }
}

// Layers

TEST_F(PhysicsScene, LayerNamesAndMasksFromAReplacedTable) {
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
    EXPECT_EQ(LayerMask::NameToLayer("Terrain"), -1);  // built in are only the engine's
    const fs::path dir = OrvaneTest::ScratchDir("layers");
    // A layer's number is its place in the list. The empty names hold their places open, which
    // puts "Terrain" at 8 and "Road" at 9.
    std::ofstream(dir / "layers.json") << R"({"layers": ["Default", "", "", "", "Water", "UI", "", "", "Terrain", "Road"], "tags": ["Untagged", "Player"]})";
    ASSERT_TRUE(LayerMask::Load((dir / "layers.json").string()));
    // Each known name sets the bit of its number and an unknown one adds nothing, so {"Nothing",
    // "UI"} gives 1 << 5 = 32 and not an error. The shift binds tighter than the bar: 1 | 1 << 9
    // is 513.
    struct Case {
        std::vector<std::string> names;
        int mask;
    } cases[] = {
        {{"Terrain"}, 1 << 8}, {{"Default", "Road"}, 1 | 1 << 9}, {{"Nothing"}, 0}, {{"Nothing", "UI"}, 1 << 5}, {{}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LayerMask::GetMask(c.names), c.mask) << c.names.size();
    EXPECT_EQ(LayerMask::GetMask("Water", "Terrain"), 1 << 4 | 1 << 8);
    EXPECT_EQ(LayerMask::LayerToName(9), "Road");
    // An unnamed slot and a number outside the table both read as an empty name.
    EXPECT_EQ(LayerMask::LayerToName(1), "");
    EXPECT_EQ(LayerMask::LayerToName(32), "");
    // The empty name must not match the table's empty slots; slot 1 would otherwise be the answer.
    EXPECT_EQ(LayerMask::NameToLayer(""), -1);
    EXPECT_EQ(LayerMask::tags(), (std::vector<std::string>{"Untagged", "Player"}));

    // A refused file keeps the table.
    LogCapture log;
    for (const char* text : {"[1]", R"({"layers": [1]})", R"({"layers": "Default"})", "{"}) {
        std::ofstream(dir / "bad.json") << text;
        EXPECT_FALSE(LayerMask::Load((dir / "bad.json").string())) << text;
    }
    EXPECT_FALSE(LayerMask::Load((dir / "missing.json").string()));
    // One error for each of the four bad texts and one for the missing file.
    EXPECT_EQ(log.Count(LogType::Error), 5u);
    EXPECT_EQ(LayerMask::NameToLayer("Road"), 9);
    fs::remove_all(dir);
}

TEST_F(PhysicsScene, ShippedLayerTableHasTheProjectLayers) {
    // The macro is a string literal that the compiler joins with the path after it, so the test
    // reads the table in the source tree from whatever folder it runs in.
    ASSERT_TRUE(LayerMask::Load(ORVANE_SOURCE_DIR "/content/layers.json"));
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(LayerMask::NameToLayer("Terrain"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("InstancingManualShadow"), 9);
}

// Terrain data

TEST_F(PhysicsScene, TerrainDataIsBilinearOverItsSamples) {
    // h(x, z) = 100 x + 1000 z + 7 sampled on a 3 x 3 grid: bilinear is exact for it.
    std::vector<uint16_t> s;
    // Rows run along x, so sample (x, z) is at index z * 3 + x and s[8] is the far corner, 200 +
    // 2000 + 7 = 2207.
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x) s.push_back(static_cast<uint16_t>(100 * x + 1000 * z + 7));
    auto data = TerrainData::Decode(Bytes(TerrainJson(3, s)));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->heightmapResolution(), 3);
    EXPECT_TRUE(data->size().ExactEquals({100, 655.35f, 200}));
    const float unit = 655.35f / 65535;  // world height of one sample step
    // Sample (2, 1) is 1207 steps of 0.01, a height of 12.07.
    EXPECT_NEAR(data->GetHeight(2, 1), (200 + 1000 + 7) * unit, 1e-4f);
    // Indices outside the grid are moved to the nearest edge: x = 9 becomes 2 and z = -1 becomes
    // 0.
    EXPECT_NEAR(data->GetHeight(9, -1), (200 + 7) * unit, 1e-4f);  // clamped
    // Positions from 0 to 1 across the terrain. That covers two cells each way, so the slopes per
    // unit are 200 and 2000: at (0.25, 0.75) the value is 50 + 1500 + 7 = 1557 steps, or 15.57.
    struct Case {
        float nx, nz;
    } cases[] = {{0, 0}, {1, 1}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.9f, 0.1f}, {0.333f, 0.999f}};
    for (const auto& c : cases)
        EXPECT_NEAR(data->GetInterpolatedHeight(c.nx, c.nz), (200 * c.nx + 2000 * c.nz + 7) * unit, 1e-3f) << c.nx << "," << c.nz;
    // Positions are clamped as well, here to (0, 1), and a NaN below is read as 0.
    EXPECT_NEAR(data->GetInterpolatedHeight(-3, 7), (2000 + 7) * unit, 1e-4f);
    EXPECT_NEAR(data->GetInterpolatedHeight(std::nanf(""), 0), 7 * unit, 1e-4f);

    auto tex = data->heightmapTexture();
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width, 3);
    // The texture splits each sample over two channels, high byte first: 2207 is 8 * 256 + 159, so
    // pixel 8 holds 8 and then 159.
    const uint16_t last = s[8];
    EXPECT_EQ(tex->pixels[8 * 4], last >> 8);
    EXPECT_EQ(tex->pixels[8 * 4 + 1], last & 0xFF);

    auto o = SceneObject::Create("Terrain");
    o->transform()->position({-50, 3, 100});
    auto terrain = o->AddComponent<Terrain>();
    terrain->terrainData = data;
    EXPECT_TRUE(terrain->GetPosition().ExactEquals({-50, 3, 100}));
    // World (0, 150) is 50 of 100 along x and 50 of 200 along z from the terrain's corner, or
    // (0.5, 0.25), which gives 100 + 500 + 7 steps. The object's own height of 3 is not part of
    // the answer.
    EXPECT_NEAR(terrain->SampleHeight({0, 0, 150}), (100 + 500 + 7) * unit, 1e-3f);
}

TEST_F(PhysicsScene, TerrainDataRefusals) {
    // The right number of samples for resolution 2, so the rows about size fail on the size alone.
    // With 4098 the count is wrong too, yet the resolution must be the reason given.
    const std::vector<uint16_t> four{1, 2, 3, 4};
    struct Case {
        std::string text, reason;
    } cases[] = {
        {TerrainJson(1, {1}), "heightmapResolution: 1 is outside"},
        {TerrainJson(4098, four), "heightmapResolution: 4098 is outside"},
        {TerrainJson(2, {1, 2, 3}), "heights:"},
        {TerrainJson(2, {1, 2, 3, 4, 5}), "heights:"},
        {TerrainJson(2, four, R"({"x": 0, "y": 1, "z": 1})"), "size.x"},
        {TerrainJson(2, four, R"({"x": 1, "y": -1, "z": 1})"), "size.y"},
        {TerrainJson(2, four, R"({"x": 1, "y": 1, "z": 1e300})"), "size.z"},
        {TerrainJson(2, four, R"([1, 1, 1])"), "size:"},
        {R"({"heightmapResolution": 2, "size": {"x": 1, "y": 1, "z": 1}, "heights": "AQAC!AMABAA="})", "not Base64"},
        {R"({"heightmapResolution": 2.5, "size": {"x": 1, "y": 1, "z": 1}, "heights": ""})", "whole number"},
        {"[]", "not a JSON object"},
        {"{", "not a JSON object"},
    };
    // Decode must throw an AssetError whose text contains the row's reason. Returning normally is
    // recorded as a failure, and the remaining rows still run.
    for (const auto& c : cases) {
        try {
            TerrainData::Decode(Bytes(c.text));
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // One byte over the limit; only the type of the exception is checked here, not its text.
    std::vector<uint8_t> huge(TerrainData::kMaxBytes + 1, ' ');
    EXPECT_THROW(TerrainData::Decode(huge), AssetError);
}

TEST_F(PhysicsScene, TerrainDataAssetsLoadByKeyAndIntoTemplates) {
    const fs::path root = OrvaneTest::ScratchDir("terrain_assets");
    // Set before the first Load, because the keys below are looked up under this folder.
    Resources::SetRoot(root);
    fs::create_directories(root / "Terrain");
    // Heights rise along x from 0 to the full 655.35, the same in both rows, so halfway across is
    // 327.675.
    std::ofstream(root / "Terrain/TD_0_0_d.terraindata") << TerrainJson(2, {0, 65535, 0, 65535});
    // Three samples where resolution 2 needs four: this asset is there to be refused.
    std::ofstream(root / "Terrain/TD_1_0_d.terraindata") << TerrainJson(2, {0, 1, 2});
    // The kind is found from the extension whatever its letter case.
    EXPECT_EQ(AssetKinds::KindOf("a/TD_0_0_d.TerrainData"), "terraindata");
    auto loaded = std::dynamic_pointer_cast<TerrainData>(Resources::Load("Terrain/TD_0_0_d"));
    ASSERT_TRUE(loaded);
    // The asset's name is the last part of its key, without folder or extension.
    EXPECT_EQ(loaded->name, "TD_0_0_d");
    EXPECT_NEAR(loaded->GetInterpolatedHeight(0.5f, 0), 655.35f / 2, 1e-3f);
    {
        LogCapture log;
        // Through Resources a refused file gives null and one logged error, where Decode itself
        // throws.
        EXPECT_FALSE(Resources::Load("Terrain/TD_1_0_d"));
        EXPECT_EQ(log.Count(LogType::Error), 1u);
        EXPECT_TRUE(log.Contains("TD_1_0_d"));
    }
    std::string error;
    // The field names its asset by the same key as a direct Load, and the template must come back
    // with the data already attached.
    auto tree = SceneFile::BuildTemplate(
        Json::parse(R"({"name": "Terrain", "components": [{"type": "Terrain", "fields": {"terrainData": {"resource": "Terrain/TD_0_0_d"}, "drawInstanced": true}}]})"),
        &error);
    ASSERT_TRUE(tree) << error;
    auto t = tree->GetComponent<Terrain>();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->drawInstanced);
    ASSERT_TRUE(t->terrainData);
    EXPECT_EQ(t->terrainData->heightmapResolution(), 2);
    // Refused data: one error naming the asset, the template built with the field empty.
    LogCapture log;
    auto bad = SceneFile::BuildTemplate(
        Json::parse(R"({"name": "Terrain", "components": [{"type": "Terrain", "fields": {"terrainData": {"resource": "Terrain/TD_1_0_d"}}}]})"),
        &error);
    ASSERT_TRUE(bad) << error;
    EXPECT_FALSE(bad->GetComponent<Terrain>()->terrainData);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("TD_1_0_d"));
    // The root is shared by the process, so it is taken off the scratch folder before that folder
    // is deleted.
    Resources::SetRoot({});
    fs::remove_all(root);
}

}  // namespace
