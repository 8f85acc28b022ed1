#pragma once
// A half-line from `origin` along a unit `direction` (a direction too short to normalise is zero).
#include "Platform/Math/Vector.h"

namespace Platform {

struct Ray {
    Vec3 origin;
    Vec3 direction;

    constexpr Ray() = default;
    Ray(const Vec3& origin_, const Vec3& direction_) : origin(origin_), direction(direction_.Normalized()) {}

    // The point `distance` along the ray.
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace Platform
