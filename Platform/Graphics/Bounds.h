#pragma once
// An axis-aligned box: centre and half sizes.
#include "Platform/Math/Vector.h"

namespace Platform {

struct Bounds {
    Vec3 center;
    Vec3 extents;

    Vec3 size() const { return extents * 2; }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
};

}  // namespace Platform
