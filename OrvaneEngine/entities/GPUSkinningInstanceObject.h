#pragma once
// An instance of a skinning group: plays its own clip in the group's shared draw through the two
// per-instance vectors (handles 0 and 1 of a group made by CreateGpuSkinningGroup).
#include <memory>
#include <string_view>
#include <vector>

#include "OrvaneEngine/entities/AnimationClip.h"
#include "OrvaneEngine/entities/GeometryInstancingGroup.h"
#include "OrvaneEngine/entities/InstanceObject.h"
#include "Platform/Graphics/Animation.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class GPUSkinningInstanceObject : public DynamicInstanceObject {
public:
    // Writes the status and starts the first clip (none for an empty list).
    GPUSkinningInstanceObject(const std::shared_ptr<GeometryInstancingGroup>& group, std::vector<AnimationClip> clips);

    std::vector<AnimationClip> AnimClips;
    AnimationClip CurrentClip;
    Platform::WrapMode _warpMode = Platform::WrapMode::Loop;
    float _speed = 1;
    int _animCtrlPropHandle = -1, _animStatusPropPropHandle = -1;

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
    void Play(const AnimationClip* clip, float normalizedStartTime);
    void Play(std::string_view animName, float normalizedStartTime) { Play(FindClip(animName), normalizedStartTime); }
    const AnimationClip* FindClip(std::string_view animName) const;

    // A group of the object's renderer material and filter mesh (prepared, four-bone by the
    // material's "_FourBoneWeight") with "_AnimControl" and "_AnimStatus" registered in that
    // order; not registered with the manager. Null without renderer or filter on the object.
    static std::shared_ptr<GeometryInstancingGroup> CreateGpuSkinningGroup(const Platform::Ref<Platform::SceneObject>& model);
};

}  // namespace OrvaneEngine
