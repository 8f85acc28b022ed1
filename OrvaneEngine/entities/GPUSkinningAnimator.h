#pragma once
// Plays baked clips of a plain (not instanced) skinned model by writing the two shader vectors
// into its renderer's own material; nothing is done per frame.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneEngine/entities/AnimationClip.h"
#include "Platform/Graphics/Animation.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class GPUSkinningAnimator : public Platform::Behaviour {
public:
    static constexpr const char* ANIM_CTRL_PROP_NAME = "_AnimControl";
    static constexpr const char* ANIM_STATUS_PROP_NAME = "_AnimStatus";

    std::vector<AnimationClip> AnimClips;
    AnimationClip CurrentClip;
    Platform::WrapMode _warpMode = Platform::WrapMode::Loop;
    float _speed = 1;
    std::shared_ptr<Platform::Material> _mat;
    int _animCtrlPropID = 0, _animStatusPropID = 0;

    Platform::WrapMode WarpMode() const { return _warpMode; }
    void WarpMode(Platform::WrapMode mode) {
        _warpMode = mode;
        UpdateAnimStatus();
    }
    float Speed() const { return _speed; }
    void Speed(float speed) {
        _speed = speed;
        UpdateAnimStatus();
    }
    void UpdateAnimStatus();
    // Null (a clip not found) does nothing.
    void Play(const AnimationClip* clip, float normalizedStartTime);
    void Play(std::string_view animName, float normalizedStartTime) { Play(FindClip(animName), normalizedStartTime); }
    // The first clip of exactly that name, or null.
    const AnimationClip* FindClip(std::string_view animName) const;

    // The set-up: own material, own mesh copy prepared, the ids, status, the first clip.
    void Awake() override;
};
ORVANE_REFLECT(GPUSkinningAnimator) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
