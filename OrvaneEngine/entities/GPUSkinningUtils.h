#pragma once
// Frustum planes for the instanced and skinned draws.
#include <cstddef>
#include <vector>

#include "Platform/Math/Frustum.h"

namespace OrvaneEngine {

class GPUSkinningUtils {
public:
    // Fills the first six entries from a projection × world-to-camera matrix, without allocating;
    // nothing for a missing array or one shorter than six.
    static void CalculateFrustumPlanes(Platform::Plane* planes, size_t length, const Platform::Mat4& worldToProjectMatrix) {
        if (!planes || length < Platform::Frustum::kPlaneCount) return;
        Platform::Frustum::Extract(worldToProjectMatrix, planes);
    }
    static void CalculateFrustumPlanes(std::vector<Platform::Plane>* planes, const Platform::Mat4& worldToProjectMatrix) {
        if (planes) CalculateFrustumPlanes(planes->data(), planes->size(), worldToProjectMatrix);
    }
};

}  // namespace OrvaneEngine
