#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OrvaneEngineCore/Math/OVMath.h"
#include "OrvaneEngineCore/Shapes/IntersectUtils.h"
#include "OrvaneEngineCore/Shapes/OVAABB.h"
#include "OrvaneEngineCore/Shapes/OVCapsule3d.h"
#include "OrvaneEngineCore/Shapes/OVOBB2d.h"

using namespace OrvaneEngineCore;
using S = EIntersectState;

namespace {
const OVAABB2d kBox(0, 0, 10, 10);  // min (0, 0), max (10, 10)

Circle C(double x, double y, double r) { return Circle{{x, y}, r}; }
OVOBB2d Obb(double cx, double cy, double degrees, double w, double h) {
    OVOBB2d o;
    o.Set(cx, cy, degrees, w, h);
    return o;
}
}  // namespace

TEST(CoreShapes, PointTestsAtTheirEdges) {
    struct Row {
        double x, y;
        bool inBox;
    };
    // Min edges outside, Max edges inside.
    for (const Row& r : {Row{0, 5, false}, Row{5, 0, false}, Row{10, 5, true}, Row{5, 10, true}, Row{10, 10, true},
                         Row{0.0001, 0.0001, true}, Row{10.0001, 5, false}, Row{5, 5, true}}) {
        EXPECT_EQ(IntersectUtils::Point2AABB({r.x, r.y}, kBox), r.inBox) << r.x << "," << r.y;
    }
    // Circles and oriented boxes are strict.
    EXPECT_FALSE(IntersectUtils::Circle2Point({3, 0}, C(0, 0, 3)));
    EXPECT_TRUE(IntersectUtils::Circle2Point({2.999, 0}, C(0, 0, 3)));
    OVOBB2d o = Obb(0, 0, 0, 4, 2);
    EXPECT_FALSE(IntersectUtils::OBB2Point({2, 0}, o));
    EXPECT_FALSE(IntersectUtils::OBB2Point({0, 1}, o));
    EXPECT_TRUE(IntersectUtils::OBB2Point({1.999, 0.999}, o));
    // After Set turns the box a quarter, its width runs along y.
    o.Set(0, 0, 90, 4, 2);
    EXPECT_TRUE(IntersectUtils::OBB2Point({0, 1.9}, o));
    EXPECT_FALSE(IntersectUtils::OBB2Point({1.9, 0}, o));
    // Writing the rotation directly is seen as well.
    o.Rotation = 0;
    EXPECT_TRUE(IntersectUtils::OBB2Point({1.9, 0}, o));
}

TEST(CoreShapes, BoxAgainstQueryShapes) {
    struct Row {
        const char* what;
        S got;
        S want;
    };
    const Row rows[] = {
        {"circle touching the left edge from outside", IntersectUtils::Circle2AABB_i(C(-2, 5, 2), kBox), S::Intersect},
        {"circle just off the left edge", IntersectUtils::Circle2AABB_i(C(-2.001, 5, 2), kBox), S::Outside},
        {"farthest corner exactly on the circle", IntersectUtils::Circle2AABB_i(C(0, 0, 5), OVAABB2d(0, 0, 3, 4)), S::Intersect},
        {"circle covering the box", IntersectUtils::Circle2AABB_i(C(5, 5, 7.1), kBox), S::Inside},
        {"circle inside the box", IntersectUtils::Circle2AABB_i(C(5, 5, 1), kBox), S::Intersect},
        {"obb edge touching the box edge", IntersectUtils::OBB2AABB_i(Obb(-2, 5, 0, 4, 4), kBox), S::Outside},
        {"obb overlapping by a little", IntersectUtils::OBB2AABB_i(Obb(-1.99, 5, 0, 4, 4), kBox), S::Intersect},
        {"box exactly on the obb's boundary", IntersectUtils::OBB2AABB_i(Obb(5, 5, 0, 10, 10), kBox), S::Intersect},
        {"obb covering the box", IntersectUtils::OBB2AABB_i(Obb(5, 5, 0, 10.01, 10.01), kBox), S::Inside},
        {"turned obb covering the box", IntersectUtils::OBB2AABB_i(Obb(5, 5, 45, 14.2, 14.2), kBox), S::Inside},
        {"turned obb separated on its own axis", IntersectUtils::OBB2AABB_i(Obb(-3, -3, 45, 8.4, 2), kBox), S::Outside},
        {"turned obb crossing a corner", IntersectUtils::OBB2AABB_i(Obb(-1, -1, 45, 4, 4), kBox), S::Intersect},
    };
    for (const Row& r : rows) EXPECT_EQ(static_cast<int>(r.got), static_cast<int>(r.want)) << r.what;

    EXPECT_TRUE(IntersectUtils::Circle2AABB_Sqr({-3, 14}, 25, kBox));
    EXPECT_FALSE(IntersectUtils::Circle2AABB_Sqr({-3, 14}, 24.99, kBox));
    EXPECT_TRUE(IntersectUtils::CircleSqr2AABB_CheckInside({5, 5}, 25, kBox));
    EXPECT_FALSE(IntersectUtils::CircleSqr2AABB_CheckInside({5, 5}, 25.01, kBox));
    EXPECT_FALSE(IntersectUtils::CircleSqr2AABB_CheckInside({0, 5}, 0, kBox));

    EXPECT_TRUE(OVMath::CheckAABBInside(kBox, OVAABB2d(0, 0, 9.99, 9.99)));
    EXPECT_FALSE(OVMath::CheckAABBInside(kBox, OVAABB2d(0, 0, 10, 9)));
    EXPECT_TRUE(OVMath::CheckAABBInside(kBox, 0.0, 0.0));
    EXPECT_FALSE(OVMath::CheckAABBInside(kBox, 10.0, 5.0));
    EXPECT_FALSE(OVMath::CheckAABBOutside(kBox, OVAABB2d(10, 0, 20, 10)));
    EXPECT_TRUE(OVMath::CheckAABBOutside(kBox, OVAABB2d(10.01, 0, 20, 10)));
    EXPECT_TRUE(OVMath::PointIntersectRect({0, 0}, 0, 1, 0, 1));
    EXPECT_TRUE(OVMath::CircleIntersectRect(OVVector2f(-1, 0.5f), 1.0f, 0, 1, 1, 0));
    EXPECT_FALSE(OVMath::CircleIntersectRect(OVVector2f(-1.01f, 0.5f), 1.0f, 0, 1, 1, 0));
    OVVector3d nearPoint;
    EXPECT_TRUE(OVMath::CircleIntersectRect(OVVector3d(-1, 5, 5), 1, OVAABB3d(0, 0, 0, 10, 10, 10), nearPoint));
    EXPECT_TRUE(nearPoint.ExactEquals(OVVector3d(0, 5, 5)));
}

TEST(CoreShapes, BoxesAndCapsules) {
    OVAABB2d box(1, 2, 3, 4);
    box.Reset().AddPoint(OVVector2d(3, 4));
    EXPECT_TRUE(box.Max.ExactEquals(OVVector2d(3, 4)) && box.Min.ExactEquals(OVVector2d(3, 4)));
    box.AddPoint(OVVector3d(-1, 99, 7));
    EXPECT_TRUE(box.Min.ExactEquals(OVVector2d(-1, 4)) && box.Max.ExactEquals(OVVector2d(3, 7)));
    EXPECT_TRUE(OVMath::ToAABB2d(OVAABB3d(1, 2, 3, 4, 5, 6)).Min.ExactEquals(OVVector2d(1, 3)));
    OVAABB3f one(OVVector3f(1, 2, 3));
    EXPECT_TRUE(one.Max.ExactEquals(one.Min));

    OVCapsule3d cap;
    OVCapsule3d::CapsuleFromAABB(cap, OVAABB3f(0, 0, 0, 4, 6, 2));
    EXPECT_TRUE(cap.Center1.ExactEquals(OVVector3d(2, 3, 1)));
    EXPECT_TRUE(cap.Center2.ExactEquals(OVVector3d(2, 6, 1)));
    EXPECT_EQ(cap.Radius, 2);
    OVCapsule3d below({5, 0, 5}, {5, 1, 5}, 1), above({5, 10, 5}, {5, 11, 5}, 1);
    double dist = -1;
    EXPECT_TRUE(OVCapsule3d::CapsuleIntersectCapsuleFast(below, above, dist));
    EXPECT_EQ(dist, 0);
    OVCapsule3d aside = above + OVVector3d(2.5, 0, 0);
    EXPECT_FALSE(OVCapsule3d::CapsuleIntersectCapsuleFast(below, aside, dist));
    EXPECT_EQ(dist, 0);
    aside.Update(above, {2, 0, 0});
    EXPECT_TRUE(OVCapsule3d::CapsuleIntersectCapsuleFast(below, aside, dist));
    EXPECT_EQ(dist, 2);
}

TEST(CoreShapes, ContainsPointFastCodes) {
    struct Row {
        OVAABB3d box;
        OVVector3d p;
        int code;
        OVVector3d cross;
    };
    const OVAABB3d wide(0, 0, 0, 20, 10, 10);  // wider in x
    const OVAABB3d deep(0, 0, 0, 10, 10, 20);  // wider in z
    const Row rows[] = {
        {wide, {10, 5, 5}, 0, {10, 5, 5}},
        {wide, {10, 0, 5}, 1, {10, 0, 10}},  // centre's x and z, other height: a z face
        {deep, {5, 0, 10}, 3, {0, 0, 10}},   // tie of the x faces: Min.x
        {wide, {1, 5, 5}, 3, {0, 0, 5}},
        {wide, {19, 5, 5}, 4, {20, 0, 5}},
        {wide, {10, 5, 9}, 1, {10, 0, 10}},
        {wide, {10, 5, 1}, 2, {10, 0, 0}},
        {wide, {0, 5, 5}, -1, {0, 0, 0}},    // on an edge: outside
        {wide, {5, 5, 10}, -1, {0, 0, 0}},
        {wide, {5, 99, 5}, 3, {0, 0, 5}},    // y is never tested for inside
    };
    for (const Row& r : rows) {
        OVVector3d cross(7, 7, 7);
        EXPECT_EQ(OVAABB3d::AABBContainsPointFast(r.p, r.box, cross), r.code) << r.p.ToString();
        EXPECT_TRUE(cross.ExactEquals(r.cross)) << r.p.ToString() << " -> " << cross.ToString();
    }
}

TEST(CoreShapes, LineIntersect2D) {
    double x = -1, y = -1;
    EXPECT_TRUE(OVMath::LineIntersect2D(0, 0, 1, 1, 0, 1, 1, 0, x, y));
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    EXPECT_TRUE(OVMath::LineIntersect2D(0, 0, 1, 0, 1, -1, 1, 1, x, y));  // ua = 1
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_FALSE(OVMath::LineIntersect2D(0, 0, 1, 0, 0, 1, 1, 1, x, y));  // parallel
    EXPECT_EQ(x, 0);
    EXPECT_FALSE(OVMath::LineIntersect2D(0, 0, 1, 0, 2, -1, 2, 1, x, y));  // beyond the end
}
