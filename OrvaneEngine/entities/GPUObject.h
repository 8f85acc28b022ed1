#pragma once
// One movable object made from a model (a template with a mesh renderer): drawn as one instance of
// the model's shared instancing group when the device can draw instanced, else as a plain copy of
// the model driven by the same calls. Owned by its creator; main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OrvaneEngine/entities/GeometryInstancingGroup.h"
#include "OrvaneEngine/entities/InstanceObject.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class GPUObject {
public:
    GPUObject() = default;
    virtual ~GPUObject() = default;
    GPUObject(const GPUObject&) = delete;
    GPUObject& operator=(const GPUObject&) = delete;

    bool _bVisible = true;
    std::shared_ptr<DynamicInstanceObject> _instanceObj;
    Platform::Ref<Platform::SceneObject> _prefabObj;
    bool IsNewGroup = false;
    // One group per model, keyed by the model's instance id (a destroyed model's address may be
    // taken by another object).
    static std::unordered_map<int, std::shared_ptr<GeometryInstancingGroup>> _geometryInstancingGroups;
    Platform::Ref<Platform::SceneObject> _gameObj;
    Platform::Transform* _transform = nullptr;  // the copy's; set while _gameObj lives
    std::shared_ptr<Platform::Material> _material;
    // Property names addressed by handle in plain mode, float and vector names in one list.
    static std::vector<std::string> _propertyName;

    // Instanced or plain by the device's answer; `trans` (optional) gives world position, world
    // rotation and local scale. The model is deactivated either way. A model without mesh renderer
    // or filter leaves the object empty (the manager logs the missing group).
    virtual void Init(const Platform::Ref<Platform::SceneObject>& model, const Platform::Transform* trans);
    virtual void Clear();

    void SetLayer(int layer);
    void SetLocalBounds(const Platform::Bounds& bounds);
    // Follows a parent: the instance takes the root's matrix (when changed), a copy is put under it.
    void UpdateTransform(const Platform::Transform* mRootTransform);
    void SetPosition(const Platform::Vec3& position);
    void SetForward(const Platform::Vec3& forward);
    void SetScale(const Platform::Vec3& scale);
    void SetVisible(bool b);
    bool GetVisible() const { return _bVisible; }

    void RegisterVectorProperty(const std::string& name);
    void RegisterFloatProperty(const std::string& name);
    void SetPropertyVector(std::string_view name, const Platform::Vec4& value);
    void SetPropertyVector(int index, const Platform::Vec4& value);
    void SetPropertyFloat(std::string_view name, float value);
    void SetPropertyFloat(int index, float value);
    int GetVectorPropertyHandle(std::string_view name);
    int GetFloatPropertyHandle(std::string_view name);

    // The device's instanced-drawing answer (the renderer's device layer when installed).
    static bool InstancingUsable();
    // Test isolation: the map and the name list emptied (groups are not unregistered).
    static void ResetStatics();

protected:
    // The static map and name list of this kind of object (the skinned kind keeps its own).
    virtual std::unordered_map<int, std::shared_ptr<GeometryInstancingGroup>>& Groups();
    virtual std::vector<std::string>& Names();
    GeometryInstancingGroup* group() const { return _instanceObj ? _instanceObj->Group : nullptr; }
    // Appends the name to the plain-mode list when missing; its index.
    static int PropertyIndex(std::vector<std::string>& list, std::string_view name);

    int _prefabId = 0;  // the model's instance id, kept past the model's destruction
};

}  // namespace OrvaneEngine
