/*
 * Checks matrices, planes, rays, bounds, transforms and cameras against hand-worked values and by
 * converting there and back. The plain math tests build their values directly and need no scene.
 * The camera and transform tests run in a fixture that resets the shared Player and Application
 * state first, because cameras are found through the scene and size themselves from the screen.
 * They then place objects, read the camera's conversions and matrices, and change settings to see
 * which results follow. Float results are mostly compared within a tolerance, which some tests
 * widen as coordinates grow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Bounds.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Plane.h"
#include "Platform/Math/Ray.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"

using namespace Platform;

namespace {
// The tolerance is absolute and applies to each component on its own, so callers working with
// large coordinates have to pass a bigger eps.
bool Near(const Vec3& a, const Vec3& b, float eps = 1e-3f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
bool NearMat(const Mat4& a, const Mat4& b, float eps = 1e-4f) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > eps) return false;
    return true;
}

// Each test gets an empty scene and default application state, so cameras left by one test can't
// turn up in another's Camera::main() or allCameras().
class CameraMath : public ::testing::Test {
protected:
    void SetUp() override {
        Player::Reset();
        Application::Reset();
    }
    void TearDown() override { Player::Reset(); }

    // The tag is set before the Camera is added, and the default one keeps a camera from being
    // picked as main.
    Ref<Camera> MakeCamera(const Vec3& position, const Quat& rotation, std::string tag = "Untagged") {
        auto o = SceneObject::Create("Cam");
        o->tag = std::move(tag);
        o->transform()->position(position);
        o->transform()->rotation(rotation);
        return o->AddComponent<Camera>();
    }
};
}  // namespace

TEST(PlatformMath, ProjectionsMatchTheirClosedForms) {
    const float fov = 60, aspect = 16.f / 9, n = 0.3f, f = 1000;
    const Mat4 p = Mat4::Perspective(fov, aspect, n, f);
    // Dividing by 360 rather than 180 halves the angle while converting to radians: 60 degrees
    // becomes tan(30), so t is about 1.732.
    const float t = 1.f / std::tan(fov * 3.14159265f / 360);
    // Only the non-zero entries are filled in, so the comparison relies on a default Mat4 being
    // all zeros.
    Mat4 want;
    want(0, 0) = t / aspect, want(1, 1) = t, want(2, 2) = (n + f) / (n - f), want(2, 3) = 2 * f * n / (n - f);
    // This puts -z into w, so the divide in MultiplyPoint is by the distance in front of the
    // camera. At z = -n the third row gives -n and w is n, hence -1.
    want(3, 2) = -1;
    EXPECT_TRUE(NearMat(p, want));
    // Near maps to clip z -1, far to 1 (points at camera-space z = -distance).
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -n}).z, -1, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -f}).z, 1, 1e-3f);

    const Mat4 o = Mat4::Ortho(-4, 6, -2, 3, 0.5f, 100);
    Mat4 wo;
    // The box is 10 wide and 5 high but centred on (1, 0.5), so both offsets come to -0.2.
    wo(0, 0) = 2.f / 10, wo(1, 1) = 2.f / 5, wo(2, 2) = 2 / (0.5f - 100), wo(0, 3) = -2.f / 10, wo(1, 3) = -1.f / 5;
    wo(2, 3) = 100.5f / (0.5f - 100), wo(3, 3) = 1;
    EXPECT_TRUE(NearMat(o, wo));
    EXPECT_TRUE(Near(o.MultiplyPoint({6, 3, -100}), {1, 1, 1}));
    EXPECT_TRUE(Near(o.MultiplyPoint({-4, -2, -0.5f}), {-1, -1, -1}));
    EXPECT_TRUE(Mat4::identity.transpose() == Mat4::identity);
    EXPECT_EQ(o.transpose()(3, 0), o(0, 3));
}

TEST(PlatformMath, InverseOfATrsUndoesItAndASingularMatrixGivesZero) {
    struct Row {
        Vec3 t;
        Quat r;
        Vec3 s;
    };
    for (const Row& row : {Row{{1, 2, 3}, Quat::Euler(10, 20, 30), {1, 1, 1}},
                           Row{{-500, 20, 1e4f}, Quat::Euler(-80, 190, 5), {2, 0.5f, 3}},
                           Row{{0, 0, 0}, Quat::identity, {0.01f, 100, 1}}}) {
        const Mat4 m = Mat4::TRS(row.t, row.r, row.s);
        EXPECT_TRUE(NearMat(m.inverse() * m, Mat4::identity)) << row.t.ToString();
        // The translation column cancels terms near 1e4, where neighbouring floats are about 0.001
        // apart, so the default 1e-4 would be too tight.
        EXPECT_TRUE(NearMat(m * m.inverse(), Mat4::identity, 2e-3f)) << row.t.ToString();
    }
    const Mat4 p = Mat4::Perspective(45, 2, 0.1f, 500);
    EXPECT_TRUE(NearMat(p.inverse() * p, Mat4::identity));
    // A zero y scale makes the determinant zero. The inverse must then be all zeros, not
    // infinities or NaN.
    const Mat4 flat = Mat4::TRS({1, 2, 3}, Quat::identity, {1, 0, 1});
    for (float v : flat.inverse().m) EXPECT_EQ(v, 0);
}

TEST(PlatformMath, PlaneRaycastIsFalseWhenParallelOrBehind) {
    // The plane satisfies dot(normal, p) + distance = 0, so passing through y = 2 gives -2, and a
    // point at y = 7 is 7 - 2 = 5 above it.
    const Plane ground(Vec3::up, Vec3{0, 2, 0});
    EXPECT_FLOAT_EQ(ground.distance, -2);
    EXPECT_FLOAT_EQ(ground.GetDistanceToPoint({5, 7, 1}), 5);
    struct Row {
        Ray ray;
        bool hit;
        float enter;
    };
    // Ray normalizes its direction, so (0, -4, 0) from y = 10 enters after 8 units, not 2. A plane
    // behind the ray still reports its negative distance, and a parallel one reports 0. The
    // slanted ray drops 3 at 45 degrees, which takes 3 * sqrt(2).
    for (const Row& r : {Row{Ray({0, 10, 0}, {0, -4, 0}), true, 8}, Row{Ray({0, 10, 0}, {0, 1, 0}), false, -8},
                         Row{Ray({0, 10, 0}, {1, 0, 0}), false, 0}, Row{Ray({3, 5, 0}, {0, -1, 1}), true, 3 * std::sqrt(2.f)}}) {
        // Starting from 99 shows that Raycast writes enter even when it returns false.
        float enter = 99;
        EXPECT_EQ(ground.Raycast(r.ray, enter), r.hit);
        EXPECT_NEAR(enter, r.enter, 1e-4f);
    }
    EXPECT_TRUE(Near(Ray({1, 1, 1}, {0, 0, 5}).GetPoint(2), {1, 1, 3}));
    const Plane three({0, 0, 0}, {0, 0, 1}, {1, 0, 0});  // left-handed: (z, x) turns to +y
    EXPECT_TRUE(Near(three.normal, Vec3::up));
}

TEST(PlatformMath, BoundsCornersEncapsulateAndContain) {
    Bounds b;
    b.SetMinMax({-1, 0, 2}, {3, 4, 6});
    EXPECT_TRUE(Near(b.center, {1, 2, 4}) && Near(b.extents, {2, 2, 2}));
    auto c = b.Corners();
    // Corner 0 is the minimum and 7 the maximum. Corner 5, binary 101, takes the maximum x and z
    // but the minimum y.
    EXPECT_TRUE(Near(c[0], {-1, 0, 2}) && Near(c[7], {3, 4, 6}) && Near(c[5], {3, 0, 6}));
    // Only the sides the point lies beyond move: x max goes from 3 to 10 and y min from 0 to -5,
    // while z = 4 is already inside.
    b.Encapsulate(Vec3{10, -5, 4});
    EXPECT_TRUE(Near(b.min(), {-1, -5, 2}) && Near(b.max(), {10, 4, 6}));
    Bounds other;
    other.SetMinMax({-3, 1, 1}, {0, 9, 3});
    b.Encapsulate(other);
    EXPECT_TRUE(Near(b.min(), {-3, -5, 1}) && Near(b.max(), {10, 9, 6}));
    // A point exactly on the maximum corner counts as inside.
    EXPECT_TRUE(b.Contains({10, 9, 6}));
    EXPECT_FALSE(b.Contains({10.01f, 0, 3}));
}

TEST_F(CameraMath, TransformAxesDirectionsAndWorldToLocal) {
    auto o = SceneObject::Create("T");
    auto child = SceneObject::Create("C", o);
    o->transform()->localPosition = {5, 0, 0};
    o->transform()->localRotation = Quat::AngleAxis(90, Vec3::up);
    o->transform()->localScale = {2, 2, 2};
    child->transform()->localPosition = {0, 1, 3};
    Transform* t = child->transform();
    EXPECT_TRUE(Near(t->forward(), Vec3::right));
    EXPECT_TRUE(Near(t->right(), {0, 0, -1}));
    EXPECT_TRUE(Near(t->up(), Vec3::up));
    // Directions are rotated but not scaled, so the length stays 2 although the parent scales by
    // 2.
    EXPECT_TRUE(Near(t->TransformDirection({0, 0, 2}), {2, 0, 0}));
    EXPECT_TRUE(Near(t->InverseTransformDirection({2, 0, 0}), {0, 0, 2}));
    // The child offset gives (1, 3, 6), the parent scale (2, 6, 12), the quarter turn (12, 6, -2)
    // and the parent position (17, 6, -2).
    const Vec3 w = t->TransformPoint({1, 2, 3});
    EXPECT_TRUE(Near(t->worldToLocalMatrix().MultiplyPoint(w), {1, 2, 3}));
}

TEST_F(CameraMath, ViewportAndScreenRoundTripsAtSeveralDepths) {
    for (bool ortho : {false, true}) {
        auto cam = MakeCamera({10, 50, -20}, Quat::Euler(35, 20, 0));
        cam->orthographic = ortho;
        cam->orthographicSize = 40;
        cam->rect = {0.25f, 0.1f, 0.5f, 0.8f};
        // The first and last depths are the default near and far planes, so both ends of the range
        // are covered.
        for (float depth : {0.3f, 1.f, 17.5f, 400.f, 1000.f})
            for (Vec3 v : {Vec3{0, 0, depth}, Vec3{1, 1, depth}, Vec3{0.3f, 0.8f, depth}}) {
                const Vec3 world = cam->ViewportToWorldPoint(v);
                // Rounding error grows with distance, so the tolerance does too, but never drops
                // below 1e-3.
                const float tol = 1e-3f * std::max(1.f, depth);
                EXPECT_TRUE(Near(cam->WorldToViewportPoint(world), v, tol)) << ortho << " " << v.ToString();
                // The depth is the distance in front of the camera along its forward axis.
                EXPECT_NEAR(Vec3::Dot(world - cam->transform()->position(), cam->transform()->forward()), depth, tol);
                const Vec3 screen = cam->ViewportToScreenPoint(v);
                EXPECT_TRUE(Near(cam->ScreenToWorldPoint(screen), world, tol * 4));
                EXPECT_TRUE(Near(cam->ScreenToViewportPoint(screen), v));
            }
        // The pixel rect over the default 1280 x 720 screen.
        const Rect pr = cam->pixelRect();
        // The rect is a fraction of the screen: 0.25 * 1280 = 320, 0.5 * 1280 = 640 and 0.8 * 720
        // = 576.
        EXPECT_FLOAT_EQ(pr.x, 320);
        EXPECT_FLOAT_EQ(pr.width, 640);
        EXPECT_FLOAT_EQ(pr.height, 576);
        EXPECT_FLOAT_EQ(cam->aspect(), 640.f / 576);
        // A set aspect replaces the one derived from the pixel rect until ResetAspect brings that
        // back.
        cam->aspect(2);
        EXPECT_FLOAT_EQ(cam->aspect(), 2);
        cam->ResetAspect();
        EXPECT_FLOAT_EQ(cam->aspect(), 640.f / 576);
    }
}

TEST_F(CameraMath, ScreenPointToRayThroughAKnownPixel) {
    // Looking along +z from the origin: the pixel at the screen centre is the axis; the pixel at
    // the top edge's middle lies half the vertical field of view up.
    auto cam = MakeCamera({0, 0, 0}, Quat::identity);
    cam->fieldOfView = 90;
    Ray centre = cam->ScreenPointToRay({640, 360, 0});
    // Rays start on the near plane, 0.3 ahead, rather than at the camera's position.
    EXPECT_TRUE(Near(centre.origin, {0, 0, 0.3f}));
    EXPECT_TRUE(Near(centre.direction, Vec3::forward));
    Ray top = cam->ScreenPointToRay({640, 720, 0});
    EXPECT_TRUE(Near(top.direction, Vec3(0, 1, 1).Normalized()));
    // Screen y = 0 is the bottom edge, hence -1. Half the width at unit depth is the aspect times
    // tan(45), about 1.778.
    Ray corner = cam->ScreenPointToRay({1280, 0, 0});
    EXPECT_TRUE(Near(corner.direction, Vec3(1280.f / 720, -1, 1).Normalized()));
    // The camera space looks down -z; camera-to-world inverts it.
    EXPECT_TRUE(Near(cam->worldToCameraMatrix().MultiplyPoint({1, 2, 3}), {1, 2, -3}));
    EXPECT_TRUE(NearMat(cam->cameraToWorldMatrix() * cam->worldToCameraMatrix(), Mat4::identity));
    // An orthographic ray runs along forward from the near plane, offset across the view.
    cam->orthographic = true;
    Ray o = cam->ScreenPointToRay({640, 720, 0});
    // The default orthographic size is half the view height, so the top edge lies 5 units up.
    EXPECT_TRUE(Near(o.origin, {0, 5, 0.3f}));
    EXPECT_TRUE(Near(o.direction, Vec3::forward));
}

TEST_F(CameraMath, OverridesAndResetsOfProjectionAndView) {
    auto cam = MakeCamera({1, 2, 3}, Quat::identity);
    const Mat4 own = cam->projectionMatrix();
    const Mat4 custom = Mat4::Ortho(-1, 1, -1, 1, 0.1f, 10);
    cam->projectionMatrix(custom);
    // While the override is in place the new field of view has no visible effect, but it is kept
    // and used once the projection is reset.
    cam->fieldOfView = 20;
    EXPECT_TRUE(cam->projectionMatrix() == custom);
    cam->ResetProjectionMatrix();
    EXPECT_FALSE(cam->projectionMatrix() == own);  // the new field of view
    EXPECT_TRUE(cam->projectionMatrix() == Mat4::Perspective(20, 1280.f / 720, 0.3f, 1000));
    cam->worldToCameraMatrix(Mat4::identity);
    EXPECT_TRUE(cam->worldToCameraMatrix() == Mat4::identity);
    cam->ResetWorldToCameraMatrix();
    // The rebuilt view matrix takes the camera's own position to the origin.
    EXPECT_TRUE(Near(cam->worldToCameraMatrix().MultiplyPoint({1, 2, 3}), {0, 0, 0}));
}

TEST_F(CameraMath, MainIsTheFirstEnabledTaggedCameraOnAnActiveObject) {
    EXPECT_FALSE(Camera::main());
    auto plain = MakeCamera({}, Quat::identity);
    auto off = MakeCamera({}, Quat::identity, "MainCamera");
    auto hidden = MakeCamera({}, Quat::identity, "MainCamera");
    auto main = MakeCamera({}, Quat::identity, "MainCamera");
    off->enabled(false);
    hidden->gameObject()->SetActive(false);
    EXPECT_TRUE(Camera::main() == main);
    // Untagged cameras are listed too, so this counts plain and main; the disabled camera and the
    // one on an inactive object are left out.
    EXPECT_EQ(Camera::allCameras().size(), 2u);
    off->enabled(true);
    // Once enabled again, off wins over main, so the order doesn't depend on which was enabled
    // last.
    EXPECT_TRUE(Camera::main() == off);
    DestroyNow(off->gameObject());
    EXPECT_TRUE(Camera::main() == main);
    // An ASSERT stops the test here on a wrong size, before the list is indexed.
    ASSERT_EQ(Camera::allCameras().size(), 2u);
    EXPECT_TRUE(Camera::allCameras()[0] == plain);
}
