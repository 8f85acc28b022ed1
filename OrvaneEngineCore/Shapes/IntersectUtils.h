#pragma once
// Tests between the 2D shapes, double precision. Boxes are half-open for points (Min edges
// outside, Max edges inside); the circle and oriented-box tests against points are strict.
#include "OrvaneEngineCore/Math/OVVector2.h"
#include "OrvaneEngineCore/Shapes/Circle.h"
#include "OrvaneEngineCore/Shapes/OVAABB.h"
#include "OrvaneEngineCore/Shapes/OVOBB2d.h"

namespace OrvaneEngineCore {

// Where a box lies relative to a query shape.
enum class EIntersectState { Intersect = 0, Inside = 1, Outside = 2 };

class IntersectUtils {
public:
    static bool Point2AABB(const OVVector2d& point, const OVAABB2d& box);
    static bool Circle2Point(const OVVector2d& point, const Circle& circle);
    static bool OBB2Point(const OVVector2d& point, const OVOBB2d& obb);
    // Touching counts.
    static bool Circle2AABB_Sqr(const OVVector2d& center, double radiusSqr, const OVAABB2d& box);
    static EIntersectState Circle2AABB_i(const Circle& circle, const OVAABB2d& box);
    // Separating axes; touching counts as separated.
    static EIntersectState OBB2AABB_i(const OVOBB2d& obb, const OVAABB2d& box);
    // The circle of squared radius distSqr around a centre inside the box fits in it.
    static bool CircleSqr2AABB_CheckInside(const OVVector2d& center, double distSqr, const OVAABB2d& box);
};

}  // namespace OrvaneEngineCore
