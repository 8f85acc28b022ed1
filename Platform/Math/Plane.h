#pragma once
// A plane as a unit normal and the signed distance from the origin along it: the points p with
// Dot(normal, p) + distance = 0.
#include <cmath>

#include "Platform/Math/Ray.h"
#include "Platform/Math/Vector.h"

namespace Platform {

struct Plane {
    Vec3 normal;
    float distance = 0;

    constexpr Plane() = default;
    // Through `point`, facing `normal` (normalised here).
    Plane(const Vec3& normal_, const Vec3& point) : normal(normal_.Normalized()), distance(-Vec3::Dot(normal, point)) {}
    // Through three points; the normal follows the left-handed cross product of (b - a, c - a).
    Plane(const Vec3& a, const Vec3& b, const Vec3& c)
        : normal(Vec3::Cross(b - a, c - a).Normalized()), distance(-Vec3::Dot(normal, a)) {}

    // Signed: positive on the side the normal faces.
    float GetDistanceToPoint(const Vec3& p) const { return Vec3::Dot(normal, p) + distance; }

    // Distance along the ray to the plane in `enter`. False when the ray runs parallel to the
    // plane (enter 0) or meets it behind its origin (enter negative).
    bool Raycast(const Ray& ray, float& enter) const {
        const float along = Vec3::Dot(ray.direction, normal);
        const float toPlane = -Vec3::Dot(ray.origin, normal) - distance;
        if (std::fabs(along) < 1e-6f) {
            enter = 0;
            return false;
        }
        enter = toPlane / along;
        return enter > 0;
    }
};

}  // namespace Platform
