#pragma once
// Frustum planes for the instanced and skinned draws, and the mesh preparation of vertex-shader
// skinning.
#include <cstddef>
#include <memory>
#include <vector>

#include "Platform/Graphics/Mesh.h"

#include "Platform/Math/Frustum.h"

namespace OrvaneEngine {

class GPUSkinningUtils {
public:
    // The frame step of every baked clip (30 frames a second).
    static constexpr float FRAME_DELTA = 0.033333335f;

    // Moves the bone weights into texture-coordinate set 1 (bone 0, weight 0, bone 1, weight 1)
    // and, four-bone, set 2 (bones 2 and 3), indices as floats, then removes the weights. A mesh
    // without weights is left alone, so preparing twice changes nothing; one whose weights do not
    // match its vertices is left alone with an error naming it.
    static void MeshPrepareForGPUSkinning(const std::shared_ptr<Platform::Mesh>& mesh, bool fourBonesWeight);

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
