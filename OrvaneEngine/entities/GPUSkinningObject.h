#pragma once
// The skinned twin of GPUObject: a model with a GPUSkinningAnimator drawn as one instance of the
// model's shared skinning group, or as a plain copy of the animator's object without instancing.
// A Play before Init is remembered for RePlay.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OrvaneEngine/entities/GPUObject.h"
#include "OrvaneEngine/entities/GPUSkinningAnimator.h"
#include "OrvaneEngine/entities/GPUSkinningInstanceObject.h"

namespace OrvaneEngine {

class GPUSkinningObject : public GPUObject {
public:
    static std::unordered_map<int, std::shared_ptr<GeometryInstancingGroup>> _geometryInstancingGroups;
    static std::vector<std::string> _propertyName;
    Platform::Ref<GPUSkinningAnimator> _animator;
    std::string _nowState;
    Platform::WrapMode _nowMode = Platform::WrapMode::Loop;
    float _nowSpeed = 1;
    float _nowStarTime = 0;

    // Nothing without an animator on the model or a child (inactive ones included).
    void Init(const Platform::Ref<Platform::SceneObject>& model, const Platform::Transform* trans) override;
    void Clear() override;

    // The instance's, else the animator's, else null.
    const AnimationClip* CurrentClip() const;
    const std::vector<AnimationClip>* AnimClips() const;

    void Play(std::string_view anim, Platform::WrapMode wrap, float speed, float startTime);
    // Keeps the remembered mode and speed.
    void Play(std::string_view anim, float startTime);
    void RePlay();

    GPUSkinningInstanceObject* skinningInstance() const { return static_cast<GPUSkinningInstanceObject*>(_instanceObj.get()); }
    static void ResetStatics();

protected:
    std::unordered_map<int, std::shared_ptr<GeometryInstancingGroup>>& Groups() override { return _geometryInstancingGroups; }
    std::vector<std::string>& Names() override { return _propertyName; }
};

}  // namespace OrvaneEngine
