#pragma once
// Axis-aligned boxes of the core, Max corner first. The 2D boxes live in the ground plane (x and
// z of the world). `Reset` makes the empty box that the first `AddPoint` turns into that point.
#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>

#include "OrvaneEngineCore/Math/OVVector2.h"
#include "OrvaneEngineCore/Math/OVVector3.h"

namespace OrvaneEngineCore {

template <std::floating_point T>
struct OVAABB2T {
    using Vector = OVVector2T<T>;
    Vector Max;
    Vector Min;

    constexpr OVAABB2T() = default;
    constexpr OVAABB2T(T minX, T minY, T maxX, T maxY) : Max(maxX, maxY), Min(minX, minY) {}

    OVAABB2T& Reset() {
        constexpr T inf = std::numeric_limits<T>::infinity();
        Max = {-inf, -inf};
        Min = {inf, inf};
        return *this;
    }
    OVAABB2T& AddPoint(const Vector& v) {
        Max = {std::max(Max.x, v.x), std::max(Max.y, v.y)};
        Min = {std::min(Min.x, v.x), std::min(Min.y, v.y)};
        return *this;
    }
    // A world point: its x and z.
    OVAABB2T& AddPoint(const OVVector3d& v)
        requires std::same_as<T, double>
    {
        return AddPoint(Vector(v.x, v.z));
    }
    Vector Center() const { return (Max + Min) / T(2); }
};

template <std::floating_point T>
struct OVAABB3T {
    using Vector = OVVector3T<T>;
    Vector Max;
    Vector Min;

    constexpr OVAABB3T() = default;
    constexpr OVAABB3T(T minX, T minY, T minZ, T maxX, T maxY, T maxZ) : Max(maxX, maxY, maxZ), Min(minX, minY, minZ) {}
    explicit constexpr OVAABB3T(const Vector& point)
        requires std::same_as<T, float>
        : Max(point), Min(point) {}

    OVAABB3T& Reset() {
        constexpr T inf = std::numeric_limits<T>::infinity();
        Max = {-inf, -inf, -inf};
        Min = {inf, inf, inf};
        return *this;
    }
    OVAABB3T& AddPoint(const Vector& v) {
        Max = Vector::Max(Max, v);
        Min = Vector::Min(Min, v);
        return *this;
    }
    OVAABB3T& AddPoint(T x, T y, T z)
        requires std::same_as<T, double>
    {
        return AddPoint(Vector(x, y, z));
    }
    Vector Center() const { return (Max + Min) / T(2); }

    static void AABBGetCenter(Vector& point, const OVAABB3T& box)
        requires std::same_as<T, float>
    {
        point = box.Center();
    }

    // Where a point lies in the box, in x and z only: -1 outside (edges included), 0 at the
    // centre, else the nearest side face: 1 Max.z, 2 Min.z, 3 Min.x, 4 Max.x, with crossPoint
    // the point moved onto that face (y 0).
    static int AABBContainsPointFast(const Vector& p, const OVAABB3T& box, Vector& cross)
        requires std::same_as<T, double>
    {
        cross = Vector::Zero;
        if (!(box.Min.x < p.x && p.x < box.Max.x && box.Min.z < p.z && p.z < box.Max.z)) return -1;
        Vector center = box.Center();
        if (p == center) {
            cross = center;
            return 0;
        }
        T toMinX = std::abs(p.x - box.Min.x), toMaxX = std::abs(p.x - box.Max.x);
        T toMaxZ = std::abs(p.z - box.Max.z), toMinZ = std::abs(p.z - box.Min.z);
        if (std::min(toMinX, toMaxX) > std::min(toMaxZ, toMinZ)) {
            cross.x = p.x;
            if (toMaxZ <= toMinZ) {
                cross.z = box.Max.z;
                return 1;
            }
            cross.z = box.Min.z;
            return 2;
        }
        cross.z = p.z;
        if (toMinX <= toMaxX) {
            cross.x = box.Min.x;
            return 3;
        }
        cross.x = box.Max.x;
        return 4;
    }
};

using OVAABB2d = OVAABB2T<double>;
using OVAABB2f = OVAABB2T<float>;
using OVAABB3d = OVAABB3T<double>;
using OVAABB3f = OVAABB3T<float>;

}  // namespace OrvaneEngineCore
