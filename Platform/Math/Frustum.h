#pragma once
// The six planes of a view volume, taken from a combined projection × world-to-camera matrix
// (GL clip space, z -1..1). Normals face inwards, so a point inside has every distance >= 0.
// Order: left, right, bottom, top, near, far.
#include <cmath>

#include "Platform/Graphics/Bounds.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Plane.h"

namespace Platform {

struct Frustum {
    static constexpr int kPlaneCount = 6;

    // Fills planes[0..5]; no allocation. A degenerate row sum keeps a zero plane (it passes all).
    static void Extract(const Mat4& m, Plane* planes) {
        const Vec4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
        const Vec4 sums[kPlaneCount] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
        for (int i = 0; i < kPlaneCount; ++i) {
            const Vec3 n{sums[i].x, sums[i].y, sums[i].z};
            const float length = n.Magnitude();
            if (!(length > 0) || !std::isfinite(length)) {
                planes[i] = Plane();
                continue;
            }
            planes[i].normal = n * (1.0f / length);
            planes[i].distance = sums[i].w / length;
        }
    }

    // False when the box lies wholly on the outer side of one plane (conservative near corners).
    static bool TestPlanesAABB(const Plane* planes, const Bounds& box) {
        for (int i = 0; i < kPlaneCount; ++i) {
            const Vec3& n = planes[i].normal;
            const float reach = std::fabs(n.x) * box.extents.x + std::fabs(n.y) * box.extents.y +
                                std::fabs(n.z) * box.extents.z;
            if (planes[i].GetDistanceToPoint(box.center) + reach < 0) return false;
        }
        return true;
    }

    static bool ContainsPoint(const Plane* planes, const Vec3& p) {
        for (int i = 0; i < kPlaneCount; ++i)
            if (planes[i].GetDistanceToPoint(p) < 0) return false;
        return true;
    }
};

}  // namespace Platform
