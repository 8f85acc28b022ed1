// What mirrored and combined drawing rests on: mesh combining, oblique near planes, the
// inverted-culling switch per pass, the debug view's lines and the camera companions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/GL.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Skybox.h"
#include "Platform/Scene/Player.h"

using namespace Platform;

namespace {

// A right triangle lying flat at y = 0. Without streams it stands for a part that lacks normals,
// tangents and UVs, which CombineMeshes must fill in when another part has them. The tangents
// carry w = -1 so that a lost or reset sign shows.
std::shared_ptr<Mesh> Triangle(bool withStreams) {
    auto m = std::make_shared<Mesh>();
    m->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    m->SetTriangles({0, 2, 1});
    if (withStreams) {
        m->SetNormals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
        m->SetTangents({{1, 0, 0, -1}, {1, 0, 0, -1}, {1, 0, 0, -1}});
        m->SetUVs({{0, 0}, {1, 0}, {0, 1}});
    }
    return m;
}

// Compared with a tolerance because turning by Euler angles leaves small rounding errors that an
// exact comparison would reject.
void ExpectNear(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.y, want.y, 1e-5);
    EXPECT_NEAR(got.z, want.z, 1e-5);
}

// Player and GraphicsDevice hold static state. Resetting before each test shuts out leftovers of
// earlier ones, and resetting after it keeps this test's objects and records from the next.
struct GraphicsMirror : ::testing::Test {
    void SetUp() override {
        Player::Reset();
        GraphicsDevice::Reset();
        GraphicsDevice::SetRecordMode(RecordMode::Full);
    }
    void TearDown() override {
        Player::Reset();
        GraphicsDevice::Reset();
    }
};

}  // namespace

TEST_F(GraphicsMirror, CombineMeshesPlacesPartsAndOffsetsTriangles) {
    // Worked through for the corner (1, 0, 0): scaled to (2, 0, 0), turned to (0, 0, -2), then
    // moved to (10, 5, -2).
    const Mat4 turnAndLift = Mat4::TRS({10, 5, 0}, Quat::Euler(0, 90, 0), {2, 2, 2});
    Mesh m;
    m.SetVertices({{7, 7, 7}});  // replaced
    // The part with a null mesh adds no vertices and does not disturb the offsets: the third part
    // starts at vertex 3, so its triangle 0, 2, 1 becomes 3, 5, 4.
    m.CombineMeshes({{Triangle(true), Mat4::identity}, {nullptr, Mat4::identity}, {Triangle(false), turnAndLift}});
    ASSERT_EQ(m.vertexCount(), 6);
    EXPECT_EQ(m.triangles(), (std::vector<int>{0, 2, 1, 3, 5, 4}));
    EXPECT_EQ(m.subMeshCount(), 1);
    for (int i = 0; i < 3; ++i) ExpectNear(m.vertices()[size_t(i + 3)], turnAndLift.MultiplyPoint(Triangle(false)->vertices()[size_t(i)]));
    // Streams the second part lacks are zero for it; directions are turned, not scaled.
    ASSERT_EQ(m.normals().size(), 6u);
    ASSERT_EQ(m.uv().size(), 6u);
    ASSERT_EQ(m.tangents().size(), 6u);
    EXPECT_TRUE(m.normals()[4].ExactEquals({0, 0, 0}));
    // No part has colours, so that stream stays empty instead of being filled with zeros.
    EXPECT_TRUE(m.colors().empty());

    Mesh turned;
    turned.CombineMeshes({{Triangle(true), turnAndLift}});
    ExpectNear(turned.normals()[0], {0, 1, 0});
    const Vec4 t = turned.tangents()[0];
    ExpectNear({t.x, t.y, t.z}, {0, 0, -1});  // +x turned 90 degrees about y
    // w is a sign, not part of the direction, so the matrix must leave it alone.
    EXPECT_EQ(t.w, -1);
    EXPECT_EQ(turned.uv()[1], Vec2(1, 0));
}

TEST_F(GraphicsMirror, ObliqueMatrixPutsTheClipPlaneOnTheNearPlane) {
    auto obj = SceneObject::Create("Cam");
    auto cam = obj->AddComponent<Camera>();
    cam->aspect(1.5f);
    // Camera space looks down -z: a tilted plane 10 ahead, facing the camera's back.
    const Vec3 n = Vec3(0.2f, 0.3f, -1).Normalized();
    const Vec4 plane{n.x, n.y, n.z, -10};
    const Mat4 p = cam->CalculateObliqueMatrix(plane);
    // After the division by w the near plane lies at -1, so a smaller result means the point is
    // clipped.
    auto ndcZ = [&](const Vec3& v) {
        const Vec4 c = p * Vec4{v.x, v.y, v.z, 1};
        return c.z / c.w;
    };
    // Points of the plane in view: on the near plane.
    const Vec3 onPlane = n * 10.0f;  // dot(n, x) = 10, so dot(n, x) - 10 = 0
    for (const Vec3& off : {Vec3(0, 0, 0), Vec3(1, -2, 0), Vec3(-3, 1, 0)}) {
        Vec3 q = onPlane + off;
        // The offsets lean out of the plane; taking away the surplus along n brings dot(n, q) back
        // to 10.
        q = q - n * (Vec3::Dot(n, q) - 10);  // back onto the plane
        EXPECT_NEAR(ndcZ(q), -1, 1e-4);
    }
    // n.z is about -0.94, so depth 5 gives 4.7 - 10 = -5.3, on the clipped side, while depth 40
    // gives 37.6 - 10 = 27.6, on the kept side.
    EXPECT_LT(ndcZ({0, 0, -5}), -1);  // between the camera and the plane: clipped
    EXPECT_GT(ndcZ({0, 0, -40}), -1);
    // x, y and w rows are the camera's own.
    const Mat4 q = cam->projectionMatrix();
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(p(0, c), q(0, c));
        EXPECT_EQ(p(1, c), q(1, c));
        EXPECT_EQ(p(3, c), q(3, c));
    }
}

namespace {
// Turns the flag on just for the camera on its own object. The flag is global, so without the
// reset in OnPostRender the next camera's pass would be recorded as inverted too.
class Invert : public Behaviour {
public:
    void OnPreRender() override { GL::invertCulling = true; }
    void OnPostRender() override { GL::invertCulling = false; }
};
}  // namespace

TEST_F(GraphicsMirror, InvertedCullingIsKeptPerPassAndDebugLinesPerFrame) {
    auto a = SceneObject::Create("Mirror");
    // The lower depth makes this camera render first, which is why its pass is expected at index
    // 0.
    a->AddComponent<Camera>()->depth = -1;
    a->AddComponent<Invert>();
    auto b = SceneObject::Create("Main");
    b->AddComponent<Camera>();
    Debug::DrawLine({0, 0, 0}, {1, 2, 3}, {1, 0, 0, 1});
    Player::Step(1.0 / 30);
    const auto& rec = GraphicsDevice::record();
    ASSERT_EQ(rec.passes().size(), 2u);
    EXPECT_TRUE(rec.passes()[0].invertCulling);
    EXPECT_FALSE(rec.passes()[1].invertCulling);
    Debug::DrawLine({0, 0, 0}, {1, 2, 3}, {1, 0, 0, 1});
    // One line, not two: the line drawn before the step is not carried into the record now being
    // written.
    ASSERT_EQ(GraphicsDevice::writable().debugLines().size(), 1u);
    EXPECT_TRUE(GraphicsDevice::writable().debugLines()[0].to.ExactEquals({1, 2, 3}));
    Player::Step(1.0 / 30);
    // The line drawn between the two steps is not in the finished record either.
    EXPECT_TRUE(GraphicsDevice::record().debugLines().empty());
    // Left on deliberately: Reset must clear it, or a test that ended early would hand inverted
    // culling to the next one.
    GL::invertCulling = true;
    GraphicsDevice::Reset();
    EXPECT_FALSE(GL::invertCulling);
}

TEST_F(GraphicsMirror, CompanionsAndStateDefaults) {
    auto obj = SceneObject::Create("Cam");
    // The object has no camera; the renderer, skybox and flare layer can be added without one.
    auto r = obj->AddComponent<MeshRenderer>();
    EXPECT_EQ(r->shadowCastingMode, ShadowCastingMode::On);
    auto sky = obj->AddComponent<Skybox>();
    EXPECT_FALSE(sky->material);
    EXPECT_TRUE(sky->enabled());
    EXPECT_TRUE(obj->AddComponent<FlareLayer>());
    RenderTexture t(64, 32, 16);
    // Both 64 and 32 are powers of two, so the flag is a plain default and is not worked out from
    // the size.
    EXPECT_FALSE(t.isPowerOfTwo);
    EXPECT_EQ(t.hideFlags, HideFlags::None);
    auto copy = Instantiate(obj);
    EXPECT_TRUE(copy->GetComponent<Skybox>());
    // Scene files name them.
    auto named = SceneObject::Create("Named");
    EXPECT_TRUE(AddComponentByName<Skybox>(named, "Skybox"));
    EXPECT_TRUE(AddComponentByName<FlareLayer>(named, "FlareLayer"));
}
