/*
 * Answers containment and overlap questions between points, circles and boxes in the plane,
 * without keeping state. The yes/no tests are the building blocks: the three-way tests call them
 * first and then tell the remaining cases apart.
 */
#include "OrvaneEngineCore/Shapes/IntersectUtils.h"

#include <algorithm>
#include <cmath>

namespace OrvaneEngineCore {

namespace {
// Not std::clamp: an empty (reset) box has Min above Max.
double ClampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

bool IntersectUtils::Point2AABB(const OVVector2d& p, const OVAABB2d& box) {
    return box.Min.x < p.x && p.x <= box.Max.x && box.Min.y < p.y && p.y <= box.Max.y;
}

bool IntersectUtils::Circle2Point(const OVVector2d& p, const Circle& circle) {
    return p.DistanceSquared(circle.Center) < circle.Radius * circle.Radius;
}

// In the box's own frame the rotation is gone, leaving two half-extent comparisons.
bool IntersectUtils::OBB2Point(const OVVector2d& p, const OVOBB2d& obb) {
    OVVector2d local = obb.LocalPoint(p);
    return std::abs(local.x) < obb.Width / 2 && std::abs(local.y) < obb.Height / 2;
}

bool IntersectUtils::Circle2AABB_Sqr(const OVVector2d& c, double radiusSqr, const OVAABB2d& box) {
    // The box point nearest the centre decides the overlap. An empty box clamps to infinity, which
    // no finite radius reaches.
    OVVector2d nearest(ClampTo(c.x, box.Min.x, box.Max.x), ClampTo(c.y, box.Min.y, box.Max.y));
    return nearest.DistanceSquared(c) <= radiusSqr;
}

EIntersectState IntersectUtils::Circle2AABB_i(const Circle& circle, const OVAABB2d& box) {
    double r2 = circle.Radius * circle.Radius;
    if (!Circle2AABB_Sqr(circle.Center, r2, box)) return EIntersectState::Outside;
    OVVector2d mid = box.Center();
    // Picks the corner farthest from the centre; if that one is within the circle, the whole box
    // is.
    OVVector2d far(mid.x >= circle.Center.x ? box.Max.x : box.Min.x, mid.y >= circle.Center.y ? box.Max.y : box.Min.y);
    return far.DistanceSquared(circle.Center) < r2 ? EIntersectState::Inside : EIntersectState::Intersect;
}

EIntersectState IntersectUtils::OBB2AABB_i(const OVOBB2d& obb, const OVAABB2d& box) {
    // Both shapes are convex, so four contained corners mean the whole box is contained.
    if (OBB2Point({box.Min.x, box.Max.y}, obb) && OBB2Point(box.Max, obb) && OBB2Point(box.Min, obb) &&
        OBB2Point({box.Max.x, box.Min.y}, obb))
        return EIntersectState::Inside;
    OVOBB2d other;
    other.Set(box);
    OVVector2d between = other.Center - obb.Center;
    const auto& axes = obb.Axiss();
    // Two rectangles need only their edge directions as axes, two from each.
    for (const OVVector2d& axis : {axes[0], axes[1], OVVector2d(1, 0), OVVector2d(0, 1)}) {
        if (obb.GetProjectionRadius(axis) + other.GetProjectionRadius(axis) <= std::abs(between.Dot(axis)))
            return EIntersectState::Outside;
    }
    return EIntersectState::Intersect;
}

bool IntersectUtils::CircleSqr2AABB_CheckInside(const OVVector2d& c, double distSqr, const OVAABB2d& box) {
    if (!Point2AABB(c, box)) return false;
    double dx = std::min(c.x - box.Min.x, box.Max.x - c.x);
    double dy = std::min(c.y - box.Min.y, box.Max.y - c.y);
    // The point test makes dx and dy non-negative, so squares compare like lengths: in a 0..10
    // box, centre (3, 5) allows distSqr up to 9.
    return distSqr <= dx * dx && distSqr <= dy * dy;
}

}  // namespace OrvaneEngineCore
