/*
 * Gives each instance its own clip, speed and wrap mode inside a shared draw, by writing
 * per-instance vectors through handles. The group must have both vectors registered before an
 * instance is built on it, which CreateGpuSkinningGroup takes care of. Changing speed or mode
 * rewrites the status vector, while Play rewrites the control vector.
 */
#include "OrvaneEngine/entities/GPUSkinningInstanceObject.h"

#include "OrvaneEngine/entities/GPUSkinningAnimator.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Time/Time.h"

namespace OrvaneEngine {

GPUSkinningInstanceObject::GPUSkinningInstanceObject(const std::shared_ptr<GeometryInstancingGroup>& group,
                                                     std::vector<AnimationClip> clips)
    : DynamicInstanceObject(group), AnimClips(std::move(clips)) {
    // The handles start at -1, so they are resolved before the status and first clip are written.
    _animCtrlPropHandle = GetVectorPropertyHandle(GPUSkinningAnimator::ANIM_CTRL_PROP_NAME);
    _animStatusPropPropHandle = GetVectorPropertyHandle(GPUSkinningAnimator::ANIM_STATUS_PROP_NAME);
    UpdateAnimStatus();
    if (!AnimClips.empty()) Play(&AnimClips[0], 0);
}

void GPUSkinningInstanceObject::UpdateAnimStatus() {
    SetPropertyVector(_animStatusPropPropHandle, GPUSkinningVectors::Status(_speed, _warpMode == Platform::WrapMode::Loop));
}

void GPUSkinningInstanceObject::Play(const AnimationClip* clip, float normalizedStartTime) {
    // FindClip returns null for an unknown name, so such a Play leaves the running clip untouched.
    if (!clip) return;
    const AnimationClip chosen = *clip;
    CurrentClip = chosen;
    SetPropertyVector(_animCtrlPropHandle, GPUSkinningVectors::Control(Platform::Time::time(), chosen, normalizedStartTime));
}

const AnimationClip* GPUSkinningInstanceObject::FindClip(std::string_view animName) const {
    for (const auto& c : AnimClips)
        if (c.Name == animName) return &c;
    return nullptr;
}

std::shared_ptr<GeometryInstancingGroup> GPUSkinningInstanceObject::CreateGpuSkinningGroup(
    const Platform::Ref<Platform::SceneObject>& model) {
    if (!model) return nullptr;
    auto renderer = model->GetComponent<Platform::Renderer>();
    auto filter = model->GetComponent<Platform::MeshFilter>();
    if (!renderer || !filter) return nullptr;
    auto material = renderer->sharedMaterial;
    // This changes the shared mesh itself. Preparing it again does no harm, since its bone weights
    // are empty after the first time. Without a material two bones are used.
    GPUSkinningUtils::MeshPrepareForGPUSkinning(filter->sharedMesh, material && material->IsKeywordEnabled("_FourBoneWeight"));
    auto g = std::make_shared<GeometryInstancingGroup>(filter->sharedMesh, material, model->layer);
    g->RegisterVectorProperty(GPUSkinningAnimator::ANIM_CTRL_PROP_NAME);
    g->RegisterVectorProperty(GPUSkinningAnimator::ANIM_STATUS_PROP_NAME);
    g->Layer = model->layer;
    return g;
}

}  // namespace OrvaneEngine
