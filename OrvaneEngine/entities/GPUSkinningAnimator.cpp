/*
 * Drives baked animation from the material alone: one vector carries speed and looping, the other
 * the clip and its start. Awake must run first, because it fetches the material and the property
 * ids that the writes use. Without a material, Play still records CurrentClip.
 */
#include "OrvaneEngine/entities/GPUSkinningAnimator.h"

#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Time/Time.h"

namespace OrvaneEngine {

void GPUSkinningAnimator::Awake() {
    auto renderer = GetComponent<Platform::MeshRenderer>();
    _mat = renderer ? renderer->material() : nullptr;
    if (auto filter = GetComponent<Platform::MeshFilter>())
        GPUSkinningUtils::MeshPrepareForGPUSkinning(filter->mesh(), _mat && _mat->IsKeywordEnabled("_FourBoneWeight"));
    // Both ids have to be known before the status and the first clip are written below.
    _animCtrlPropID = Platform::Shader::PropertyToID(ANIM_CTRL_PROP_NAME);
    _animStatusPropID = Platform::Shader::PropertyToID(ANIM_STATUS_PROP_NAME);
    UpdateAnimStatus();
    if (!AnimClips.empty()) Play(&AnimClips[0], 0);
}

void GPUSkinningAnimator::UpdateAnimStatus() {
    if (_mat) _mat->SetVector(_animStatusPropID, GPUSkinningVectors::Status(_speed, _warpMode == Platform::WrapMode::Loop));
}

void GPUSkinningAnimator::Play(const AnimationClip* clip, float normalizedStartTime) {
    if (!clip) return;
    const AnimationClip chosen = *clip;  // the clip may live in AnimClips, which CurrentClip does not alias
    CurrentClip = chosen;
    // The current time goes into the vector, so playing the same clip again restarts it.
    if (_mat) _mat->SetVector(_animCtrlPropID, GPUSkinningVectors::Control(Platform::Time::time(), chosen, normalizedStartTime));
}

const AnimationClip* GPUSkinningAnimator::FindClip(std::string_view animName) const {
    for (const auto& c : AnimClips)
        if (c.Name == animName) return &c;
    return nullptr;
}

}  // namespace OrvaneEngine
