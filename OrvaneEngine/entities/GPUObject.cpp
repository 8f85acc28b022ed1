/*
 * Puts a model on screen in one of two ways behind the same calls: as an entry in an instancing
 * group shared by objects of the same model, or as an instantiated copy. Init picks the way and
 * fills either _instanceObj or _gameObj, and the setters write to whichever exists. Groups sit in
 * a static map keyed by model id, so the first Init of a model creates the group and later ones
 * join it. Clear takes the object out and drops the group with its last member; the destructor
 * does not, so the owner calls Clear first.
 */
#include "OrvaneEngine/entities/GPUObject.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/entities/OrvaneEngineUtils.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Renderer.h"

namespace OrvaneEngine {

std::unordered_map<int, std::shared_ptr<GeometryInstancingGroup>> GPUObject::_geometryInstancingGroups;
std::vector<std::string> GPUObject::_propertyName;

namespace {
// A column counts as equal while its difference is shorter than 1e-5, tested as a squared length
// below 1e-10. A shift of 0.000005 gives 2.5e-11 and passes; one of 0.00002 gives 4e-10 and fails.
// The negated test makes a NaN count as different.
bool SameColumns(const Platform::Mat4& a, const Platform::Mat4& b) {
    for (int c = 0; c < 4; ++c) {
        float sq = 0;
        for (int r = 0; r < 4; ++r) {
            const float d = a(r, c) - b(r, c);
            sq += d * d;
        }
        if (!(sq < 1e-10f)) return false;
    }
    return true;
}
}  // namespace

// An installed device hook takes precedence; with an empty one the platform's device profile
// answers.
bool GPUObject::InstancingUsable() {
    const auto& ask = SceneLayers::Hooks().device.supportsInstancing;
    return ask ? ask() : Platform::GraphicsDevice::profile().supportsInstancing;
}

void GPUObject::ResetStatics() {
    _geometryInstancingGroups.clear();
    _propertyName.clear();
}

std::unordered_map<int, std::shared_ptr<GeometryInstancingGroup>>& GPUObject::Groups() { return _geometryInstancingGroups; }
std::vector<std::string>& GPUObject::Names() { return _propertyName; }

void GPUObject::Init(const Platform::Ref<Platform::SceneObject>& model, const Platform::Transform* trans) {
    if (!model) return;
    if (InstancingUsable()) {
        const int id = model->GetInstanceID();
        auto it = _geometryInstancingGroups.find(id);
        std::shared_ptr<GeometryInstancingGroup> g;
        if (it != _geometryInstancingGroups.end()) {
            g = it->second;
        } else {
            g = GeometryInstancingUtils::CreateGroupByObj(model);
            GeometryInstancingManager::Instance()->AddGroup(g);  // logs a missing group
            if (g) {
                _geometryInstancingGroups.emplace(id, g);
                // Set just on the object whose Init created the group; those that join later keep
                // false.
                IsNewGroup = true;
            }
        }
        if (g) {
            _prefabObj = model;
            _prefabId = id;
            _instanceObj = std::make_shared<DynamicInstanceObject>(g);
            auto filter = model->GetComponent<Platform::MeshFilter>();
            if (!filter) filter = model->GetComponentInChildren<Platform::MeshFilter>(true);
            if (filter && filter->sharedMesh) _instanceObj->LocalBounds(filter->sharedMesh->bounds());
            if (trans) {
                _instanceObj->Position(trans->position());
                _instanceObj->Rotation(trans->rotation());
                _instanceObj->Scale(trans->localScale);
                _instanceObj->UpdateTransform();
            }
            // SetVisible may have run before there was an instance, so the stored flag is applied
            // here.
            _instanceObj->IsVisible(_bVisible);
            g->AddObject(std::static_pointer_cast<InstanceObject>(_instanceObj));
        }
    } else {
        _gameObj = Platform::Instantiate(model);
        if (_gameObj) {
            // An earlier Init may have left the model inactive, so the copy is switched on
            // explicitly.
            _gameObj->SetActive(true);
            _transform = _gameObj->transform();
            if (trans) {
                _transform->position(trans->position());
                _transform->rotation(trans->rotation());
                _transform->localScale = trans->localScale;
            }
            if (auto r = _gameObj->GetComponentInChildren<Platform::Renderer>(true)) {
                _material = r->material();
                if (_material) _material->enableInstancing = false;
            }
        }
    }
    model->SetActive(false);
}

// Groups() is virtual, so this also serves the skinned kind with its own map. The lookup goes by
// the stored id and needs no living model. When the last object leaves, the group is taken from
// the manager and then from the map, and the next Init of that model builds a new one.
void GPUObject::Clear() {
    if (_instanceObj) {
        auto it = Groups().find(_prefabId);
        if (it != Groups().end()) {
            auto g = it->second;
            g->RemoveObject(std::static_pointer_cast<InstanceObject>(_instanceObj));
            if (g->ObjectCount() == 0) {
                if (GeometryInstancingManager::IsOK()) GeometryInstancingManager::Instance()->RemoveGroup(g);
                Groups().erase(it);
                _prefabObj = {};
            }
        }
        _instanceObj.reset();
    }
    // The pointer belongs to the copy, so it is dropped before the copy is destroyed.
    _transform = nullptr;
    if (_gameObj) Platform::Destroy(_gameObj);
    _gameObj = {};
}

void GPUObject::SetLayer(int layer) {
    // The layer belongs to the group, so this moves all instances of the model, not just this one.
    if (auto* g = group()) g->Layer = layer;
    if (_gameObj) _gameObj->layer = layer;
}

void GPUObject::SetLocalBounds(const Platform::Bounds& bounds) {
    if (_instanceObj) _instanceObj->LocalBounds(bounds);
}

void GPUObject::UpdateTransform(const Platform::Transform* mRootTransform) {
    if (!mRootTransform) return;
    if (_instanceObj) {
        const Platform::Mat4 m = mRootTransform->localToWorldMatrix();
        // The comparison is with the last matrix stored, not the last one passed in, so slow drift
        // adds up until it crosses the threshold and is then taken over.
        if (!SameColumns(_instanceObj->Transform, m)) {
            _instanceObj->Transform = m;
            if (_instanceObj->Bounds) {
                OrvaneEngineUtils::FastTransformBounds(_instanceObj->LocalBounds(), _instanceObj->Bounds->BoundingBox, m,
                                                       mRootTransform->localScale);
                _instanceObj->Center = _instanceObj->Bounds->BoundingBox.center;
            }
            _instanceObj->ManualUpdateTransform();
        }
    }
    // Once the copy hangs under the root the hierarchy moves it, so this runs again only after a
    // change of parent. Zeroing the local pose discards the position, rotation and scale given by
    // Init.
    if (_gameObj && _transform && _transform->parent() != mRootTransform) {
        _transform->SetParent(const_cast<Platform::Transform*>(mRootTransform), false);
        _transform->localPosition = Platform::Vec3{};
        _transform->localEulerAngles(Platform::Vec3{});
        _transform->localScale = Platform::Vec3::one;
    }
}

void GPUObject::SetPosition(const Platform::Vec3& position) {
    if (_instanceObj) _instanceObj->Position(position);
    if (_gameObj && _transform) _transform->position(position);
}

void GPUObject::SetForward(const Platform::Vec3& forward) {
    if (_instanceObj) _instanceObj->Forward(forward);
    if (_gameObj && _transform) {
        const float sq = forward.SqrMagnitude();
        // A direction of zero length, with a NaN, or so long that its square overflows a float
        // (1e20 squares to 1e40) gives no usable rotation; the copy then keeps the one it has.
        if (sq > 0 && std::isfinite(sq)) _transform->rotation(Platform::Quat::LookRotation(forward, Platform::Vec3::up));
    }
}

void GPUObject::SetScale(const Platform::Vec3& scale) {
    if (_instanceObj) _instanceObj->Scale(scale);
    if (_gameObj && _transform) _transform->localScale = scale;
}

void GPUObject::SetVisible(bool b) {
    _bVisible = b;
    if (_instanceObj) _instanceObj->IsVisible(b);
    if (_gameObj) _gameObj->SetActive(b);
}

// Indices serve as handles, so names are appended and never reordered. From an empty list "_A"
// gets 0, "_B" gets 1, and "_A" asked again gets 0. ResetStatics empties the list, after which old
// handles no longer match.
int GPUObject::PropertyIndex(std::vector<std::string>& list, std::string_view name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it != list.end()) return static_cast<int>(it - list.begin());
    list.emplace_back(name);
    return static_cast<int>(list.size()) - 1;
}

void GPUObject::RegisterVectorProperty(const std::string& name) {
    // Needs a finished Init: with neither a group nor a material the name is not recorded.
    if (auto* g = group()) {
        g->RegisterVectorProperty(name);
    } else if (_material) {
        PropertyIndex(Names(), name);
    }
}

void GPUObject::RegisterFloatProperty(const std::string& name) {
    if (auto* g = group()) {
        g->RegisterFloatProperty(name);
    } else if (_material) {
        PropertyIndex(Names(), name);
    }
}

void GPUObject::SetPropertyVector(std::string_view name, const Platform::Vec4& value) {
    if (_instanceObj) {
        _instanceObj->SetPropertyVector(name, value);
    } else if (_material) {
        _material->SetVector(name, value);
    }
}

void GPUObject::SetPropertyVector(int index, const Platform::Vec4& value) {
    if (_instanceObj) {
        _instanceObj->SetPropertyVector(index, value);
    } else if (_material && index >= 0 && index < static_cast<int>(Names().size())) {
        _material->SetVector(Names()[static_cast<size_t>(index)], value);
    }
}

void GPUObject::SetPropertyFloat(std::string_view name, float value) {
    if (_instanceObj) {
        _instanceObj->SetPropertyFloat(name, value);
    } else if (_material) {
        _material->SetFloat(name, value);
    }
}

void GPUObject::SetPropertyFloat(int index, float value) {
    if (_instanceObj) {
        _instanceObj->SetPropertyFloat(index, value);
    } else if (_material && index >= 0 && index < static_cast<int>(Names().size())) {
        _material->SetFloat(Names()[static_cast<size_t>(index)], value);
    }
}

// A handle fits the mode it was obtained in: instanced ones come from the instance, plain ones
// from the name list. An object with neither gets -1.
int GPUObject::GetVectorPropertyHandle(std::string_view name) {
    if (_instanceObj) return _instanceObj->GetVectorPropertyHandle(name);
    return _material ? PropertyIndex(Names(), name) : -1;
}

int GPUObject::GetFloatPropertyHandle(std::string_view name) {
    if (_instanceObj) return _instanceObj->GetFloatPropertyHandle(name);
    return _material ? PropertyIndex(Names(), name) : -1;
}

}  // namespace OrvaneEngine
