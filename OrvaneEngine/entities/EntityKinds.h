#pragma once
// The four kinds of placed objects, chosen by a block record's kind byte: a plain copy of the
// template (0 and any unknown value), instances in shared instancing groups (1), the same in
// impostor groups (2) and one instance in a skinning group (3). Main thread only; they are made
// on the scan thread but nothing here runs there.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "OrvaneEngine/entities/InstancingGroupBuffer.h"
#include "OrvaneScene/MapBlock.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class VeskEntityResLoader;

class EntityUtils {
public:
    static std::shared_ptr<OVEntity> CreateEntityByType(uint8_t nType);
    // Devices without GPU instancing: every kind a plain object.
    static std::shared_ptr<OVEntity> CreateSceneEntityByType(uint8_t nType);
    // TRS of the entity's position, Euler angles (degrees) and scale.
    static Platform::Mat4 EntityMatrix(const OVEntity& e);
};

// Boxes shared by the instances of one cell of a block, per entity group.
class EntitySharedBounds {
public:
    std::map<uint8_t, std::map<int32_t, std::shared_ptr<InstanceBounds>>> listBounds;

    std::shared_ptr<InstanceBounds> GetBounds(uint8_t groupID, int32_t range, const MapBlock& block,
                                              const InstanceBounds& bounds);
};

// Shared by the kinds: the loader request, the answer and the release of the template.
class EntityKindBase : public OVEntity {
public:
    Platform::Ref<Platform::SceneObject> _resObject;
    EntityCallback _loadAssetCallBack;
    VeskEntityResLoader* m_loader = nullptr;

    void Load(EntityResLoader* loader, const EntityCallback& loadAssetEndCallBack) override;

protected:
    // Step 1 of the answer; false when the entity was not waiting.
    bool ReceiveTemplate(const Platform::Ref<Platform::Object>& obj);
    void Answer();
    // Gives the template (or the wait for it) back; the entity is then not loaded.
    void ReleaseTemplate();
};

class EntitySceneObject : public EntityKindBase {
public:
    EntitySceneObject() { m_nType = 0; }

    Platform::Ref<Platform::SceneObject> _rootObject;
    Platform::Transform* _rootTransform = nullptr;

    void Show() override;
    void Disable() override;
    void LoadAssetEnd(const Platform::Ref<Platform::Object>& obj) override;
    void InstantiateObj() override;
    Platform::Ref<Platform::SceneObject> GetObj() override { return _rootObject; }
    Platform::Ref<Platform::SceneObject> GetSceneObject() { return _rootObject; }
    void UnLoad() override;
    void UpdateTransform() override;
    // The copy's world position, local scale and world Euler angles back into the record.
    void SyncData();
};

class EntityGPUInstancing : public EntityKindBase {
public:
    EntityGPUInstancing() { m_nType = 1; }

    std::shared_ptr<InstanceObject> baseObjInst;
    std::unique_ptr<std::vector<std::shared_ptr<InstanceObject>>> childObjInstList;
    std::shared_ptr<InstancingGroupBuffer> _instancingGroupBuffer;

    void Show() override;
    void Disable() override;
    void LoadAssetEnd(const Platform::Ref<Platform::Object>& obj) override;
    void InstantiateObj() override;
    void UnLoad() override;
    void UpdateTransform() override;

protected:
    virtual std::shared_ptr<GeometryInstancingGroup> MakeGroup(const std::shared_ptr<Platform::Mesh>& mesh,
                                                               const std::shared_ptr<Platform::Material>& material,
                                                               int layer, const Platform::MeshRenderer& renderer);

private:
    void BuildGroups(const Platform::SceneObject& obj, const Platform::Mat4& parent, bool isBase);
    std::shared_ptr<InstanceObject> MakeInstance(const std::shared_ptr<GeometryInstancingGroup>& group,
                                                 const Platform::Mat4& m);
};

// As kind 1, in impostor groups.
class EntityGPUInstancingBillboard : public EntityGPUInstancing {
public:
    EntityGPUInstancingBillboard() { m_nType = 2; }
    void Init() override {}

protected:
    std::shared_ptr<GeometryInstancingGroup> MakeGroup(const std::shared_ptr<Platform::Mesh>& mesh,
                                                       const std::shared_ptr<Platform::Material>& material, int layer,
                                                       const Platform::MeshRenderer& renderer) override;
};

class EntityGPUSkinning : public EntityKindBase {
public:
    EntityGPUSkinning() { m_nType = 3; }

    std::shared_ptr<InstanceObject> baseObjInst;
    std::shared_ptr<InstancingGroupBuffer> _instancingGroupBuffer;

    void Init() override {}
    void Show() override;
    void Disable() override;
    void LoadAssetEnd(const Platform::Ref<Platform::Object>& obj) override;
    void InstantiateObj() override;
    void UnLoad() override;
    void UpdateTransform() override;
};

// Merges an instance's box into its block's shared box of its cell (range above 0).
void MergeSharedBounds(OVEntity& entity, InstanceObject& inst);

}  // namespace OrvaneEngine
