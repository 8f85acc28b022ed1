#pragma once
// The instanced renderer's limits and the static helpers its groups and users share. Matrices are
// the engine's column-major Mat4; "the first three rows" are the rotation, scale and translation
// part of a world matrix.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "Platform/Graphics/Bounds.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Plane.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class GeometryInstancingGroup;
class InstanceObject;
class DynamicInstanceObject;

class GeometryInstancingUtils {
public:
    static constexpr int MAX_GEOMETRY_INSTANCE_DRAW_COUNT = 200;
    static constexpr int MAX_GEOMETRY_INSTANCE_ARRAY_COUNT = 1024;
    static constexpr int MAX_PROPERTY_COUNT = 32;

    // Copies the first three rows; dst's fourth row stays.
    static void WorldMatrixCopy(Platform::Mat4& dst, const Platform::Mat4& src) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) dst.m[r + 4 * c] = src.m[r + 4 * c];
    }
    static void SwitchMatrix(Platform::Mat4& m1, Platform::Mat4& m2) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) std::swap(m1.m[r + 4 * c], m2.m[r + 4 * c]);
    }
    static void SwitchVector(Platform::Vec4& a, Platform::Vec4& b) { std::swap(a, b); }
    static void VectorCopy(Platform::Vec4& dst, const Platform::Vec4& src) { dst = src; }
    // Only the translation.
    static void ImpostorWorldMatrixCopy(Platform::Mat4& dst, const Platform::Vec3& pos) {
        dst(0, 3) = pos.x, dst(1, 3) = pos.y, dst(2, 3) = pos.z;
    }
    static float DistanceSquare(const Platform::Vec3& a, const Platform::Vec3& b) { return (a - b).SqrMagnitude(); }
    static float DistanceSquare(const Platform::Mat4& m, const Platform::Vec3& b) { return DistanceSquare(Translation(m), b); }
    static float DistanceSquareXZ(const Platform::Vec3& a, const Platform::Vec3& b) {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return dx * dx + dz * dz;
    }
    static float DistanceSquareXZ(const Platform::Mat4& m, const Platform::Vec3& b) { return DistanceSquareXZ(Translation(m), b); }
    // The nearer of the box's minimum and maximum corners (not the nearest point of the box).
    static float DistanceSquareXZ(const Platform::Bounds& bounds, const Platform::Vec3& b) {
        return std::min(DistanceSquareXZ(bounds.min(), b), DistanceSquareXZ(bounds.max(), b));
    }

    // A group of the object's mesh renderer (else the first among its children) with the mesh
    // filter found likewise and the object's layer; null when either is missing. Not registered.
    static std::shared_ptr<GeometryInstancingGroup> CreateGroupByObj(const Platform::Ref<Platform::SceneObject>& obj);
    // With two or more instances that have their own box: one new box around those boxes
    // becomes the shared box of each of them.
    static void SetSharedBounds(std::span<const std::shared_ptr<InstanceObject>> objs);
    static void SetSharedBounds(std::span<const std::shared_ptr<DynamicInstanceObject>> objs);

    // The box-in-frustum test of the per-frame pass; non-finite values count as inside unless a
    // plane proves the box outside. Counted in frustumTests().
    static bool TestBounds(const Platform::Plane* planes, const Platform::Bounds& box);
    static uint64_t frustumTests();

private:
    static Platform::Vec3 Translation(const Platform::Mat4& m) { return {m(0, 3), m(1, 3), m(2, 3)}; }
};

}  // namespace OrvaneEngine
