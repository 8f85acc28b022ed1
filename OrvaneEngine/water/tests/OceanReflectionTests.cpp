// Planar reflection against independent mirror geometry: the water plane, the mirror matrix,
// oblique clipping, the cameras in the frame loop, targets and their lifecycle; and the view's
// footprint on the sea against rays worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/water/OceanReflection.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/GL.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Skybox.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Scene/Player.h"

using namespace OrvaneEngine;
using Platform::Camera;
using Platform::Mat4;
using Platform::Quat;
using Platform::Ref;
using Platform::SceneObject;
using Platform::Vec3;
using Platform::Vec4;

namespace {

// The tolerance is absolute and applies to each axis on its own, so callers widen it as
// coordinates grow. With a tolerance of 0 it becomes an exact comparison, which the debug line
// test uses.
void ExpectNear(const Vec3& got, const Vec3& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// p mirrored in the plane dot(n, p) + w = 0 (n of unit length).
Vec3 Mirror(const Vec3& p, const Vec3& n, float w) { return p - n * (2 * (Vec3::Dot(n, p) + w)); }

// Each test starts from a fresh player, device, layer table and format check, with one ocean
// object at the origin. The ocean is created last, after the resets, so it belongs to the scene
// the test runs in.
struct OceanReflection : ::testing::Test {
    Ref<SceneObject> ocean;
    void SetUp() override {
        Platform::Player::Reset();
        Platform::GraphicsDevice::Reset();
        Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
        Platform::LayerMask::Reset();
        // Format support is forgotten along with the device state, before and after each test,
        // because one test below takes a format out of the device profile. An answer found under
        // one profile must not reach a test that runs under another.
        CheckSupportsRenderTextureFormat::Reset();
        ocean = SceneObject::Create("Ocean");
    }
    void TearDown() override {
        Platform::Player::Reset();
        Platform::GraphicsDevice::Reset();
        CheckSupportsRenderTextureFormat::Reset();
    }
    // The aspect is pinned to 1 so that expected geometry does not depend on the screen size;
    // Corner below relies on this. The Euler angles are in degrees, and a positive x pitches the
    // view down.
    static Ref<Camera> MakeCamera(const std::string& name, const Vec3& at, const Vec3& euler, float depth = 0) {
        auto obj = SceneObject::Create(name);
        obj->transform()->position(at);
        obj->transform()->rotation(Quat::Euler(euler));
        auto cam = obj->AddComponent<Camera>();
        cam->depth = depth;
        cam->aspect(1);
        return cam;
    }
    // Steps the player once by a thirtieth of a second. Enabled cameras draw and deferred
    // destruction is carried out inside this call, so tests check the state on both sides of it.
    static void Frame() { Platform::Player::Step(1.0 / 30); }
    static const Platform::FramePass* PassOf(const std::string& camera) {
        auto passes = Platform::GraphicsDevice::record().PassesOf(camera);
        return passes.empty() ? nullptr : passes.front();
    }
};

}  // namespace

// The plane height is the ocean's y plus the height argument plus the clip offset: 0 + 10 + 0.07 =
// 10.07. Position, view matrix and rotation are checked separately, because the view could be
// right while the transform is not.
TEST_F(OceanReflection, WaterPlaneAndMirroredCamera) {
    auto cam = MakeCamera("Main", {0, 30, 0}, {60, 20, 0});
    OceanReflectionAndRefraction r;
    r.Render(cam, ocean, 10, 0.07f);
    EXPECT_FLOAT_EQ(r.m_ClipPlaneOffset, 0.07f);
    ASSERT_EQ(r.m_ReflectionCameras.size(), 1u);
    auto refl = r.m_ReflectionCameras.begin()->second.camera;
    ASSERT_TRUE(refl);
    // Mirroring y = 30 in the plane y = 10.07 gives 2 * 10.07 - 30 = -9.86; x and z do not change.
    ExpectNear(refl->transform()->position(), {0, -9.86f, 0}, 1e-4f);
    // The view sees p where the source sees p mirrored in y = 10.07.
    const Vec3 n{0, 1, 0};
    // With w = -10.07 the mirror sends (5, 12, -3) to (5, 8.14, -3). The points lie on both sides
    // of the plane, so a view that is right only above the water would fail.
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(5, 12, -3), Vec3(-40, 80, 100)})
        ExpectNear(refl->worldToCameraMatrix().MultiplyPoint(p), cam->worldToCameraMatrix().MultiplyPoint(Mirror(p, n, -10.07f)),
                   1e-3f);
    // Euler angles (-x, y, z) of the source.
    const Vec3 e = cam->transform()->rotation().eulerAngles();
    // Mirroring in a horizontal plane turns a downward pitch of 60 into an upward one and leaves
    // the heading of 20 as it is.
    const Quat want = Quat::Euler(-e.x, e.y, e.z);
    // A quaternion and its negative are the same rotation, so the dot product may be near 1 or
    // near -1; the absolute value accepts both.
    EXPECT_NEAR(std::fabs(Quat::Dot(refl->transform()->rotation(), want)), 1, 1e-5);
    // Layer 4 is masked out, so the water surface is not drawn into its own reflection.
    EXPECT_EQ(refl->cullingMask, ~(1 << 4));
    EXPECT_EQ(refl->targetTexture, r.GetReflectionTexture());
    // The ocean's own transform sets the plane: raised and tilted oceans move it.
    ocean->transform()->position({0, 2, 0});
    // The plane is now 2 + 10 + 0.5 = 12.5 and the mirrored height 25 - 30 = -5. The check reads
    // the camera fetched after the first render, so a second render must move that same camera and
    // not replace it.
    r.Render(cam, ocean, 10, 0.5f);
    ExpectNear(refl->transform()->position(), {0, 2 * 12.5f - 30, 0}, 1e-4f);
}

// Any unit normal must work, not just a level sea. The seed is fixed, so the same 50 planes come
// up on each run and a failure can be repeated.
TEST_F(OceanReflection, ReflectionMatrixIsTheMirrorOnRandomPlanes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int k = 0; k < 50; ++k) {
        const Vec3 n = Vec3(u(rng), u(rng), u(rng)).Normalized();
        // A draw too short to normalise would leave no usable normal, and Mirror is only right for
        // one of unit length.
        if (n.Magnitude() < 0.5f) continue;
        const float w = u(rng) * 50;
        Mat4 m;
        // The plane goes in as (n, w) with dot(n, p) + w = 0, the same convention Mirror uses.
        // With the opposite sign for w, the matrix would mirror in a plane on the other side of
        // the origin.
        OceanReflectionAndRefraction::CalculateReflectionMatrix(m, {n.x, n.y, n.z, w});
        for (int j = 0; j < 4; ++j) {
            const Vec3 p(u(rng) * 100, u(rng) * 100, u(rng) * 100);
            ExpectNear(m.MultiplyPoint(p), Mirror(p, n, w), 1e-3f);
        }
        const Mat4 twice = m * m;
        // Reflecting twice must return each point to its start, so the squared matrix is the
        // identity. This covers all sixteen entries, including the bottom row; the loop number in
        // the message tells which plane failed.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(twice.m[i], Mat4::identity.m[i], 1e-4) << k;
    }
}

// Both extra cameras are looked up without a SetState call, so the test also relies on reflection
// and refraction being on by default.
TEST_F(OceanReflection, ObliqueProjectionPutsTheWaterOnTheNearPlane) {
    auto cam = MakeCamera("Main", {0, 30, -20}, {35, 0, 0});
    OceanReflectionAndRefraction r;
    r.Render(cam, ocean, 10, 0.07f);
    auto refl = r.m_ReflectionCameras.begin()->second.camera;
    const Mat4 clip = refl->projectionMatrix() * refl->worldToCameraMatrix();
    // Takes a world point through view and projection and divides by w. Depth follows the OpenGL
    // range: -1 is the near plane, 1 the far plane, and a value below -1 is clipped.
    auto ndcZ = [&](const Vec3& p) {
        const Vec4 c = clip * Vec4{p.x, p.y, p.z, 1};
        return c.z / c.w;
    };
    // Points of the clip plane in view map to the near plane; the scene above the water lies in
    // the depth range, anything below the plane in front of the near plane (clipped).
    for (const Vec3& p : {Vec3(0, 10.07f, 30), Vec3(-15, 10.07f, 60), Vec3(20, 10.07f, 100)}) EXPECT_NEAR(ndcZ(p), -1, 1e-3);
    // Both points are above 10.07. The upper bound matters too, since tilting the near plane also
    // changes the far end of the depth range, and the visible scene must still fit in it.
    for (const Vec3& p : {Vec3(0, 20, 40), Vec3(3, 12, 60)}) {
        EXPECT_GT(ndcZ(p), -1);
        EXPECT_LT(ndcZ(p), 1);
    }
    // Heights 5 and 0 are below 10.07. Without this clipping, things under the water would show up
    // in the reflection.
    for (const Vec3& p : {Vec3(0, 5, 40), Vec3(3, 0, 60)}) EXPECT_LT(ndcZ(p), -1);
    // The refraction camera keeps the other side.
    auto refr = r.m_RefractionCameras.begin()->second.camera;
    // Here the signs swap: the point at y = 5 is inside the range and the one at y = 20 is cut,
    // because refraction shows only what is under the surface.
    const Mat4 clipR = refr->projectionMatrix() * refr->worldToCameraMatrix();
    const Vec4 under = clipR * Vec4{0, 5, 40, 1}, over = clipR * Vec4{0, 20, 40, 1};
    EXPECT_GT(under.z / under.w, -1);
    EXPECT_LT(over.z / over.w, -1);
}

// Two meshes are placed in the main camera's view, one on layer 4 and one on the default layer, so
// the draw lists can show which of them the mirror leaves out.
TEST_F(OceanReflection, CamerasRenderBeforeTheirSourceWithCullingInverted) {
    auto cam = MakeCamera("Main", {0, 30, -20}, {35, 0, 0}, 3);
    auto water = SceneObject::Create("Sea");
    water->layer = 4;
    auto box = SceneObject::Create("Box");
    box->transform()->position({0, 20, 30});
    for (auto& o : {water, box}) {
        auto mesh = std::make_shared<Platform::Mesh>();
        mesh->SetVertices({{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}});
        mesh->SetTriangles({0, 2, 1});
        // The bounds have to match the vertices just set, since culling against the view works
        // from them.
        mesh->RecalculateBounds();
        o->AddComponent<Platform::MeshFilter>()->sharedMesh = mesh;
        o->AddComponent<Platform::MeshRenderer>();
    }
    OceanReflectionAndRefraction r;
    // With refraction off the frame has just two passes, the mirror and the main view, which keeps
    // the pass count and the indices below exact.
    r.SetState(true, false);
    r.Render(cam, ocean, 10, 0.07f);
    auto refl = r.m_ReflectionCameras.begin()->second.camera;
    // The source has depth 3 and its reflection 3 - 1 = 2. Cameras render in rising depth, so the
    // texture is filled before the main view samples it.
    EXPECT_FLOAT_EQ(refl->depth, 2);
    // The camera is left enabled for the frame loop to draw, so a component on it has to switch
    // the culling around its pass.
    EXPECT_TRUE(refl->GetComponent<CullingScript>());
    EXPECT_TRUE(refl->enabled());
    Frame();
    const std::string name = refl->gameObject()->name;
    // The name carries both instance ids, ocean first and source second, which keeps the cameras
    // of several oceans and views apart.
    EXPECT_EQ(name, "Water Refl Camera id" + std::to_string(ocean->GetInstanceID()) + " for " +
                        std::to_string(cam->GetInstanceID()));
    const auto& passes = Platform::GraphicsDevice::record().passes();
    ASSERT_EQ(passes.size(), 2u);
    const auto& rec = Platform::GraphicsDevice::record();
    EXPECT_EQ(rec.NameOf(passes[0].camera), name);
    // A mirrored view reverses the winding of every triangle. Without inverted culling the front
    // faces would be dropped and the backs drawn.
    EXPECT_TRUE(passes[0].invertCulling);
    EXPECT_EQ(rec.NameOf(passes[0].colorTarget), "__WaterReflection" + std::to_string(ocean->GetInstanceID()));
    EXPECT_EQ(rec.NameOf(passes[1].camera), "Main");
    EXPECT_FALSE(passes[1].invertCulling);
    // The culling switch is global, so it must be off again after the mirror pass or the main
    // camera's pass would be drawn inside out.
    EXPECT_FALSE(Platform::GL::invertCulling);
    // The ocean layer is left out of the mirror.
    auto draws = rec.Draws(passes[0]);
    // Only the box is left in the mirror, while the main pass draws both objects, which shows that
    // the sea mesh was in view and was dropped by its layer.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(rec.NameOf(draws[0]->source), "Box");
    EXPECT_EQ(rec.Draws(passes[1]).size(), 2u);
}

// In this mode Render draws the reflection itself instead of leaving it to the frame loop, so the
// test never steps a frame.
TEST_F(OceanReflection, RenderByUpdateRendersAtOnceAndPutsThePositionBack) {
    auto cam = MakeCamera("Main", {0, 30, 0}, {60, 0, 0});
    OceanReflectionAndRefraction r;
    r.renderByUpdate = true;
    r.SetState(true, false);
    r.Render(cam, ocean, 10, 0.07f);
    auto refl = r.m_ReflectionCameras.begin()->second.camera;
    // The camera must stay disabled, or the frame loop would draw it a second time. It needs no
    // CullingScript either, yet the pass below is still recorded with culling inverted.
    EXPECT_FALSE(refl->enabled());
    EXPECT_FALSE(refl->GetComponent<CullingScript>());
    // No frame has finished, so the pass is still in the record being written and not in the one
    // for completed frames.
    const auto& rec = Platform::GraphicsDevice::writable();
    auto passes = rec.PassesOf(refl->gameObject()->name);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_TRUE(passes[0]->invertCulling);
    EXPECT_FALSE(Platform::GL::invertCulling);
    // After the draw the camera stands at the source's own position (0, 30, 0) again, not at the
    // mirrored -9.86. Only the recorded pass can show which view was used.
    ExpectNear(refl->transform()->position(), {0, 30, 0}, 1e-5f);
    // The view was the mirrored one while it drew.
    const Vec3 p{4, 12, 9};
    ExpectNear(passes[0]->view.MultiplyPoint(p), cam->worldToCameraMatrix().MultiplyPoint(Mirror(p, {0, 1, 0}, -10.07f)), 1e-3f);
}

// One water object serves two source cameras here. Camera b gets a non-default value in each mode
// that is checked, so a mode that was not copied cannot pass by luck.
TEST_F(OceanReflection, TargetsAndCamerasPerSource) {
    auto a = MakeCamera("A", {0, 30, 0}, {60, 0, 0});
    auto b = MakeCamera("B", {10, 50, 0}, {45, 90, 0}, 5);
    b->clearFlags = Platform::CameraClearFlags::SolidColor;
    b->backgroundColor = {0.1f, 0.2f, 0.3f, 1};
    b->nearClipPlane = 0.5f;
    b->farClipPlane = 3000;
    b->fieldOfView = 35;
    b->orthographic = true;
    b->orthographicSize = 12;
    b->aspect(2);
    OceanReflectionAndRefraction r;
    r.Render(a, ocean, 0, 0.07f);
    r.Render(b, ocean, 0, 0.07f);
    ASSERT_EQ(r.m_ReflectionCameras.size(), 2u);
    ASSERT_EQ(r.m_RefractionCameras.size(), 2u);
    auto ra = r.m_ReflectionCameras.at(a->GetInstanceID()).camera;
    auto rb = r.m_ReflectionCameras.at(b->GetInstanceID()).camera;
    ASSERT_TRUE(ra && rb && ra != rb);
    // The cameras are per source but the target is shared. Each reflection is drawn just before
    // its own source, 5 - 1 = 4 for b, so one texture can serve both views.
    EXPECT_EQ(ra->targetTexture, rb->targetTexture);
    EXPECT_FLOAT_EQ(rb->depth, 4);
    // Copied modes.
    EXPECT_EQ(rb->clearFlags, Platform::CameraClearFlags::SolidColor);
    EXPECT_EQ(rb->backgroundColor, b->backgroundColor);
    EXPECT_EQ(rb->nearClipPlane, 0.5f);
    EXPECT_EQ(rb->farClipPlane, 3000.0f);
    EXPECT_EQ(rb->fieldOfView, 35.0f);
    EXPECT_TRUE(rb->orthographic);
    EXPECT_EQ(rb->orthographicSize, 12.0f);
    EXPECT_EQ(rb->aspect(), 2.0f);
    // Hidden companions, never saved; a sky and a flare layer each.
    for (const auto& c : {ra, rb, r.m_RefractionCameras.at(a->GetInstanceID()).camera}) {
        // The companions are engine objects and not scene content; this flag keeps them out of the
        // hierarchy and out of saved scenes.
        EXPECT_EQ(c->gameObject()->hideFlags, Platform::HideFlags::HideAndDontSave);
        EXPECT_TRUE(c->GetComponent<Platform::Skybox>());
        EXPECT_TRUE(c->GetComponent<Platform::FlareLayer>());
    }
    // Refraction looks from the source's own side without mirroring, so the winding stays as it is
    // and no culling switch is wanted.
    EXPECT_FALSE(r.m_RefractionCameras.at(a->GetInstanceID()).camera->GetComponent<CullingScript>());

    const std::string id = std::to_string(ocean->GetInstanceID());
    auto target = r.GetReflectionTexture();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->name, "__WaterReflection" + id);
    // 256 by 128 is the size used when the caller sets none; the resizing steps below start from
    // it.
    EXPECT_EQ(target->width, 256);
    EXPECT_EQ(target->height, 128);
    EXPECT_EQ(target->depth(), 16);
    EXPECT_EQ(target->format(), Platform::RenderTextureFormat::ARGBHalf);
    EXPECT_TRUE(target->isPowerOfTwo);
    EXPECT_EQ(target->hideFlags, Platform::HideFlags::DontSave);
    auto refraction = r.GetRefractionTexture();
    ASSERT_TRUE(refraction);
    EXPECT_EQ(refraction->name, "__WaterRefraction" + id);
    EXPECT_EQ(refraction->format(), Platform::RenderTextureFormat::Default);

    // A width change remakes the target once; the height alone keeps it.
    r.renderTexWidth = 512;
    // The width goes from 256 to 512, so a new target is made and the old one destroyed within the
    // call. The next render, with nothing changed, must keep the same object, or a texture would
    // be made on each frame.
    r.Render(a, ocean, 0, 0.07f);
    auto wider = r.GetReflectionTexture();
    EXPECT_NE(wider, target);
    EXPECT_TRUE(target->IsDestroyed());
    EXPECT_EQ(wider->width, 512);
    r.Render(a, ocean, 0, 0.07f);
    EXPECT_EQ(r.GetReflectionTexture(), wider);
    r.renderTexHeight = 64;
    r.Render(a, ocean, 0, 0.07f);
    EXPECT_EQ(r.GetReflectionTexture(), wider);
    // Only the width is compared with the remembered size of 512, so the new height of 64 has no
    // effect until the width changes as well.
    EXPECT_EQ(wider->height, 128);
    EXPECT_EQ(r.m_OldReflectionTextureSize, 512);

    // Switching: the extra cameras' objects follow.
    r.SetState(true, false);
    // The first argument switches reflection and the second refraction. Switching turns the
    // existing objects on or off without dropping them, so both sources' cameras come back when it
    // is on again.
    EXPECT_TRUE(ra->gameObject()->activeSelf());
    EXPECT_FALSE(r.m_RefractionCameras.at(a->GetInstanceID()).camera->gameObject()->activeSelf());
    r.SetState(false, false);
    EXPECT_FALSE(ra->gameObject()->activeSelf());
    EXPECT_FALSE(rb->gameObject()->activeSelf());
    r.SetState(true, false);
    EXPECT_TRUE(rb->gameObject()->activeSelf());

    // A source camera destroyed: its reflection camera goes with the next render.
    auto orphan = rb->gameObject();
    // Destroyed at once, without waiting for a frame. Render is then called for a only, so b's
    // entries have to be found and dropped while another source is being served.
    Platform::DestroyNow(b->gameObject());
    r.Render(a, ocean, 0, 0.07f);
    EXPECT_EQ(r.m_ReflectionCameras.size(), 1u);
    EXPECT_EQ(r.m_RefractionCameras.size(), 1u);
    // A reference to a destroyed object tests false. No frame has run since, so this camera was
    // removed within Render itself.
    EXPECT_FALSE(orphan);

    // Everything goes: cameras at the frame's end, targets at once.
    auto cameraObject = ra->gameObject();
    r.ClearAll();
    EXPECT_TRUE(r.m_ReflectionCameras.empty());
    EXPECT_TRUE(r.m_RefractionCameras.empty());
    EXPECT_FALSE(r.GetReflectionTexture());
    EXPECT_FALSE(r.GetRefractionTexture());
    EXPECT_TRUE(wider->IsDestroyed());
    // Still alive, because destruction of the cameras is deferred to the end of the frame; the
    // targets are already gone. The step below is what ends the object.
    EXPECT_TRUE(cameraObject);
    Frame();
    EXPECT_FALSE(cameraObject);
}

// The profile is copied, changed and set back before the first render, since the format is picked
// when the target is made.
TEST_F(OceanReflection, FloatTargetOnlyWhereTheDeviceRendersIt) {
    auto profile = Platform::GraphicsDevice::profile();
    profile.renderableFormats.Remove(Platform::RenderTextureFormat::ARGBHalf);
    Platform::GraphicsDevice::SetProfile(profile);
    auto cam = MakeCamera("Main", {0, 30, 0}, {60, 0, 0});
    OceanReflectionAndRefraction r;
    r.Render(cam, ocean, 0, 0.07f);
    ASSERT_TRUE(r.GetReflectionTexture());
    EXPECT_EQ(r.GetReflectionTexture()->format(), Platform::RenderTextureFormat::Default);
    // Falling back is only useful if the device can really make the target, so creation is tried
    // as well as the format being read.
    EXPECT_TRUE(r.GetReflectionTexture()->Create());
}

TEST_F(OceanReflection, SkyCopiedOnlyForASkyboxClear) {
    auto material = std::make_shared<Platform::Material>();
    struct Case {
        Platform::CameraClearFlags clear;
        bool sourceSky, sourceMaterial;
        bool enabled;
        bool copied;
    } cases[] = {
        {Platform::CameraClearFlags::Skybox, true, true, true, true},
        {Platform::CameraClearFlags::Skybox, true, false, false, false},
        {Platform::CameraClearFlags::Skybox, false, false, false, false},
        {Platform::CameraClearFlags::SolidColor, true, true, true, false},  // left as it was
    };
    // The destination starts with an enabled sky that has no material. A skybox clear copies the
    // source's material, or disables the destination's sky when the source has no component or no
    // material; a plain colour clear touches nothing.
    for (const auto& c : cases) {
        auto src = MakeCamera("Src", {}, {});
        src->clearFlags = c.clear;
        if (c.sourceSky) src->gameObject()->AddComponent<Platform::Skybox>()->material = c.sourceMaterial ? material : nullptr;
        auto dest = MakeCamera("Dest", {}, {});
        auto sky = dest->gameObject()->AddComponent<Platform::Skybox>();
        OceanReflectionAndRefraction::CopySky(*src, *dest);
        EXPECT_EQ(sky->enabled(), c.enabled);
        EXPECT_EQ(sky->material == material, c.copied);
    }
}

TEST_F(OceanReflection, MissingCameraOrOceanSkipsTheFrame) {
    auto cam = MakeCamera("Main", {0, 30, 0}, {60, 0, 0});
    OceanReflectionAndRefraction r;
    // An empty reference for either the camera or the ocean makes Render return early, before any
    // camera or target is made.
    r.Render({}, ocean, 0, 0.07f);
    r.Render(cam, {}, 0, 0.07f);
    EXPECT_TRUE(r.m_ReflectionCameras.empty());
    EXPECT_FALSE(r.GetReflectionTexture());
}

// ---- the view on the sea

namespace {

// Where the viewport point's ray of a camera with no roll or yaw, pitched down by `pitch`
// degrees, meets y = 0 from height h (fov 60, aspect 1).
Vec3 Corner(float h, float pitch, float vx, float vy) {
    // The view is 60 degrees high, so its edge lies tan(30) = 0.577 from the axis at distance 1.
    // With aspect 1 the same value serves for the width.
    const float t = std::tan(30 * 3.14159265f / 180), p = pitch * 3.14159265f / 180;
    const float x = (2 * vx - 1) * t, y = (2 * vy - 1) * t;
    // The ray is y * up + forward for the pitched camera, split into its vertical and its
    // horizontal part. At pitch 45 the bottom edge gives -1.115 and 0.299.
    const float down = y * std::cos(p) - std::sin(p), along = y * std::sin(p) + std::cos(p);
    // Scales the ray until it has dropped by h. This needs a ray that points down: one at or above
    // the horizon has no point on the sea in front of it.
    const float d = h / -down;
    return {x * d, 0, along * d};
}

}  // namespace

TEST_F(OceanReflection, CameraPlaneViewCentreAndCorners) {
    // The mean of the corners 800 ahead of the foot point; held to 500 by maxDis 1000.
    auto cam = MakeCamera("View", {0, 400, 0}, {45, 0, 0});
    Vec3 corners[4];
    ASSERT_TRUE(CameraPlaneView::GetPlaneCorners(Vec3{0, 1, 0}, Vec3{0, 0, 0}, *cam, corners));
    const float v[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The corners run bottom left, bottom right, top left, top right. From height 400 at pitch 45
    // the bottom pair lies 107.2 ahead and the top pair 1492.8, whose mean is the 800 checked
    // below.
    for (int i = 0; i < 4; ++i) ExpectNear(corners[i], Corner(400, 45, v[i][0], v[i][1]), 0.05f);
    const Vec3 q = (corners[0] + corners[1] + corners[2] + corners[3]) / 4;
    EXPECT_NEAR(q.z, 800, 0.1);
    Vec3 pos;
    ASSERT_TRUE(CameraPlaneView::GetCameraPos(pos, *cam, 0, 1000));
    ExpectNear(pos, {0, 0, 500}, 1e-3f);
    ASSERT_TRUE(CameraPlaneView::GetCameraPos(pos, *cam, 0, 2000));  // within reach: the centre
    ExpectNear(pos, q, 0.1f);
    // At sea level 50 the plane sits higher under a shifted camera.
    cam->transform()->position({100, 450, -30});
    ASSERT_TRUE(CameraPlaneView::GetCameraPos(pos, *cam, 50, 1000));
    // The camera is 400 above the sea again, so the footprint has the same shape. The foot is
    // (100, 50, -30), and 500 ahead of it gives z = 470.
    ExpectNear(pos, {100, 50, 470}, 1e-2f);

    // Straight down from 100: the point below.
    auto down = MakeCamera("Down", {3, 100, 7}, {90, 0, 0});
    // Here the centre of the footprint and the foot point coincide, so there is no direction to
    // hold the distance along; the result must still be the plain foot point.
    ASSERT_TRUE(CameraPlaneView::GetCameraPos(pos, *down, 0, 1000));
    ExpectNear(pos, {3, 0, 7}, 1e-3f);

    // Looking above the horizon: the top corners miss; the first miss is zeroed, the last kept.
    auto level = MakeCamera("Level", {0, 100, 0}, {10, 0, 0});
    // At pitch 10 with 30 degrees to each edge, the top rays climb 20 degrees and miss. The sevens
    // show that a failed call leaves the caller's position as it was.
    pos = {7, 7, 7};
    EXPECT_FALSE(CameraPlaneView::GetCameraPos(pos, *level, 0, 1000));
    EXPECT_TRUE(pos.ExactEquals({7, 7, 7}));
    // The corners are worked out in order and the loop ends at the first miss. Corner 0 is a real
    // hit, corner 2 is zeroed by the failed intersection, and corner 3 is never reached.
    Vec3 seen[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {9, 9, 9}};
    EXPECT_FALSE(CameraPlaneView::GetPlaneCorners(Vec3{0, 1, 0}, Vec3{0, 0, 0}, *level, seen));
    ExpectNear(seen[0], Corner(100, 10, 0, 0), 0.05f);
    EXPECT_TRUE(seen[2].ExactEquals({0, 0, 0}));
    EXPECT_TRUE(seen[3].ExactEquals({9, 9, 9}));
}

TEST_F(OceanReflection, RayPlaneIntersection) {
    const Vec3 up{0, 1, 0}, at{0, 5, 0};
    Vec3 hit{1, 1, 1};
    EXPECT_TRUE(CameraPlaneView::GetRayPlaneIntersection(up, at, Platform::Ray({2, 10, 3}, {0, -1, 0}), hit));
    ExpectNear(hit, {2, 5, 3}, 1e-5f);
    // A ray that starts on the plane hits it at its own origin. Distance 0 counts as a hit, so the
    // test for a plane behind the ray must be strict.
    EXPECT_TRUE(CameraPlaneView::GetRayPlaneIntersection(up, at, Platform::Ray({2, 5, 3}, {0, -1, 1}), hit));  // d = 0
    ExpectNear(hit, {2, 5, 3}, 1e-5f);
    // The ray points away from the plane, so the crossing would be behind its origin. A miss also
    // overwrites the output with zero, so callers must check the result and not the point.
    EXPECT_FALSE(CameraPlaneView::GetRayPlaneIntersection(up, at, Platform::Ray({2, 10, 3}, {0, 1, 0}), hit));
    EXPECT_TRUE(hit.ExactEquals({0, 0, 0}));
    hit = {1, 1, 1};
    // Parallel to the plane, where the divisor is zero; this has to be caught before dividing. The
    // output is refilled with ones first, so that the zeros come from this call.
    EXPECT_FALSE(CameraPlaneView::GetRayPlaneIntersection(up, at, Platform::Ray({2, 10, 3}, {1, 0, 0}), hit));
    EXPECT_TRUE(hit.ExactEquals({0, 0, 0}));
}

TEST_F(OceanReflection, CameraPlaneViewDebugLines) {
    auto cam = MakeCamera("View", {0, 400, 0}, {45, 0, 0});
    // The step before drawing starts a new frame, so the record being written holds only the lines
    // drawn here.
    Frame();
    CameraPlaneView::Render(*cam, 0);
    const auto& lines = Platform::GraphicsDevice::writable().debugLines();
    ASSERT_EQ(lines.size(), 4u);
    const int order[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[size_t(i)].color, Platform::Color(1, 0, 0, 1));
        // The lines are compared exactly with the static corners array, which keeps the points
        // from the last call. They join the corners in index order and close back to the first.
        ExpectNear(lines[size_t(i)].from, CameraPlaneView::corners[order[i][0]], 0);
        ExpectNear(lines[size_t(i)].to, CameraPlaneView::corners[order[i][1]], 0);
    }
    Frame();
    // Debug lines last for one frame only, so a caller has to draw them again for each frame.
    EXPECT_TRUE(Platform::GraphicsDevice::record().debugLines().empty());
    // Nothing when the view misses the sea.
    auto level = MakeCamera("Level", {0, 100, 0}, {10, 0, 0});
    CameraPlaneView::Render(*level, 0);
    EXPECT_TRUE(Platform::GraphicsDevice::writable().debugLines().empty());
}
