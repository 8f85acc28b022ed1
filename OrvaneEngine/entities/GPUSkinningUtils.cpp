/*
 * Moves bone indices and weights into UV channels, where a vertex shader can read them. Channel 1
 * takes the first two bones, channel 2 the other two if asked for.
 */
#include "OrvaneEngine/entities/GPUSkinningUtils.h"

#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

void GPUSkinningUtils::MeshPrepareForGPUSkinning(const std::shared_ptr<Platform::Mesh>& mesh, bool fourBonesWeight) {
    if (!mesh) return;
    const auto& weights = mesh->boneWeights();
    // Also the case of a mesh already prepared.
    if (weights.empty()) return;
    if (static_cast<int>(weights.size()) != mesh->vertexCount()) {
        Platform::Log::Error("<GPUSkinningUtils:MeshPrepareForGPUSkinning>bone weights do not match the vertices of mesh " +
                             mesh->name);
        return;
    }
    std::vector<Platform::Vec4> set1, set2;
    set1.reserve(weights.size());
    if (fourBonesWeight) set2.reserve(weights.size());
    for (const auto& w : weights) {
        // Bone 3 at 0.75 and bone 5 at 0.25 become (3, 0.75, 5, 0.25).
        set1.push_back({static_cast<float>(w.boneIndex0), w.weight0, static_cast<float>(w.boneIndex1), w.weight1});
        if (fourBonesWeight)
            set2.push_back({static_cast<float>(w.boneIndex2), w.weight2, static_cast<float>(w.boneIndex3), w.weight3});
    }
    mesh->SetUVs(1, set1);
    if (fourBonesWeight) mesh->SetUVs(2, set2);
    // Must come last, since weights refers to the mesh's own list.
    mesh->boneWeights({});
}

}  // namespace OrvaneEngine
