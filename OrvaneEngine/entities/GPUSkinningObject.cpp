/*
 * Extends the two drawing modes to animated models and routes playback to the instance or to the
 * copy's animator. Init finds the animator and builds the group or the copy from the animator's
 * object, which may be a child of the model. A Play made before either target exists is stored,
 * and the caller has to call RePlay after Init to start it.
 */
#include "OrvaneEngine/entities/GPUSkinningObject.h"

#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "Platform/Graphics/Renderer.h"

namespace OrvaneEngine {

std::unordered_map<int, std::shared_ptr<GeometryInstancingGroup>> GPUSkinningObject::_geometryInstancingGroups;
std::vector<std::string> GPUSkinningObject::_propertyName;

// Clears this class's own statics; the ones of the same names in GPUObject stay as they are.
void GPUSkinningObject::ResetStatics() {
    _geometryInstancingGroups.clear();
    _propertyName.clear();
}

void GPUSkinningObject::Init(const Platform::Ref<Platform::SceneObject>& model, const Platform::Transform* trans) {
    if (!model) return;
    auto animator = model->GetComponentInChildren<GPUSkinningAnimator>(true);
    // Leaves before anything is touched, so a model without an animator also stays active.
    if (!animator) return;
    const Platform::Ref<Platform::SceneObject> animObj = animator->gameObject();
    if (InstancingUsable()) {
        const int id = model->GetInstanceID();
        std::shared_ptr<GeometryInstancingGroup> g;
        if (auto it = _geometryInstancingGroups.find(id); it != _geometryInstancingGroups.end()) {
            g = it->second;
        } else {
            g = GPUSkinningInstanceObject::CreateGpuSkinningGroup(animObj);
            GeometryInstancingManager::Instance()->AddGroup(g);  // logs a missing group
            if (g) {
                // The key is the model's id although the group is made from the animator's object;
                // Clear looks it up by the same id.
                _geometryInstancingGroups.emplace(id, g);
                IsNewGroup = true;
            }
        }
        if (g) {
            _prefabObj = model;
            _prefabId = id;
            auto inst = std::make_shared<GPUSkinningInstanceObject>(g, animator->AnimClips);
            // skinningInstance() casts this pointer without a check, so it must hold the skinning
            // type.
            _instanceObj = inst;
            if (auto filter = animObj->GetComponent<Platform::MeshFilter>(); filter && filter->sharedMesh)
                inst->LocalBounds(filter->sharedMesh->bounds());
            if (trans) {
                inst->Position(trans->position());
                inst->Rotation(trans->rotation());
                inst->Scale(trans->localScale);
            }
            inst->IsVisible(_bVisible);
            g->AddObject(std::static_pointer_cast<InstanceObject>(_instanceObj));
        }
    } else {
        _gameObj = Platform::Instantiate(animObj);
        if (_gameObj) {
            _gameObj->SetActive(true);
            _transform = _gameObj->transform();
            if (trans) {
                _transform->position(trans->position());
                _transform->rotation(trans->rotation());
                _transform->localScale = trans->localScale;
            }
            _animator = _gameObj->GetComponentInChildren<GPUSkinningAnimator>(true);
            if (auto r = _gameObj->GetComponentInChildren<Platform::Renderer>(true)) {
                _material = r->material();
                if (_material) _material->enableInstancing = false;
            }
        }
    }
    // Switches off the animator's object, not the whole model, so other parts of the model keep
    // their state.
    animObj->SetActive(false);
}

// The base call finds the group through the overridden Groups(). The animator reference goes too,
// as its object was destroyed with the copy.
void GPUSkinningObject::Clear() {
    GPUObject::Clear();
    _animator = {};
}

const AnimationClip* GPUSkinningObject::CurrentClip() const {
    if (auto* inst = skinningInstance()) return &inst->CurrentClip;
    if (_animator) return &_animator->CurrentClip;
    return nullptr;
}

const std::vector<AnimationClip>* GPUSkinningObject::AnimClips() const {
    if (auto* inst = skinningInstance()) return &inst->AnimClips;
    if (_animator) return &_animator->AnimClips;
    return nullptr;
}

// Mode and speed are set ahead of the clip, and they stay changed even if the name is not found.
// The request is remembered only while there is neither an instance nor an animator.
void GPUSkinningObject::Play(std::string_view anim, Platform::WrapMode wrap, float speed, float startTime) {
    if (auto* inst = skinningInstance()) {
        inst->WarpMode(wrap);
        inst->Speed(speed);
        inst->Play(anim, startTime);
    } else if (_animator) {
        _animator->WarpMode(wrap);
        _animator->Speed(speed);
        _animator->Play(anim, startTime);
    } else {
        _nowState = anim;
        _nowMode = wrap;
        _nowSpeed = speed;
        _nowStarTime = startTime;
    }
}

void GPUSkinningObject::Play(std::string_view anim, float startTime) {
    if (auto* inst = skinningInstance()) {
        inst->Play(anim, startTime);
    } else if (_animator) {
        _animator->Play(anim, startTime);
    } else {
        _nowState = anim;
        _nowStarTime = startTime;
    }
}

void GPUSkinningObject::RePlay() {
    if (_nowState.empty()) return;
    // Play takes a view and, with no target yet, assigns it to _nowState; the copy keeps that view
    // from pointing into the string being overwritten.
    const std::string state = _nowState;
    Play(state, _nowMode, _nowSpeed, _nowStarTime);
}

}  // namespace OrvaneEngine
