#pragma once
// An axis-aligned box: centre and half sizes.
#include <algorithm>
#include <array>

#include "Platform/Math/Vector.h"

namespace Platform {

struct Bounds {
    Vec3 center;
    Vec3 extents;

    Vec3 size() const { return extents * 2; }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }

    void SetMinMax(const Vec3& lo, const Vec3& hi) {
        extents = (hi - lo) * 0.5f;
        center = lo + extents;
    }
    // Grows to hold the point (or the other box).
    void Encapsulate(const Vec3& p) {
        const Vec3 lo = min(), hi = max();
        SetMinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
                  {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
    }
    void Encapsulate(const Bounds& b) {
        Encapsulate(b.min());
        Encapsulate(b.max());
    }
    // Faces count as inside.
    bool Contains(const Vec3& p) const {
        const Vec3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    // Corner i takes max x when bit 0 is set, max y with bit 1, max z with bit 2.
    std::array<Vec3, 8> Corners() const {
        const Vec3 lo = min(), hi = max();
        std::array<Vec3, 8> out;
        for (int i = 0; i < 8; ++i)
            out[static_cast<size_t>(i)] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        return out;
    }
};

}  // namespace Platform
