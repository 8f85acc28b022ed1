#pragma once
// One mesh and material drawn instanced: the group's instances, its registered per-instance
// property names, its batches (one instanced draw of at most 200 instances each, slots kept dense)
// and its dirty list. The manager culls and draws it once a frame; see GeometryInstancingManager.h.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneEngine/entities/GeometryInstancingUtils.h"
#include "OrvaneEngine/entities/InstanceObject.h"
#include "OrvaneEngine/scene/Containers/DynamicArray.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/MaterialPropertyBlock.h"
#include "Platform/Graphics/Mesh.h"

namespace OrvaneEngine {

class GeometryInstancingManager;

class Batch {
public:
    static constexpr int kSlots = GeometryInstancingUtils::MAX_GEOMETRY_INSTANCE_DRAW_COUNT;

    int Index() const { return _index; }
    bool Visible() const { return _isVisible; }
    void Visible(bool value) { _isVisible = value; }
    int DrawCount() const { return _drawCount; }
    bool IsBatchVisible() const { return _drawCount > 0 && _isVisible; }

    void Init(int index, int floatProCount, int vecProCount, const std::shared_ptr<Platform::Mesh>& mesh,
              const std::shared_ptr<Platform::Material>& material, int layer, bool bImpostor);
    // Puts the instance in the next slot; returns its GroupID.
    int AddDrawObject(InstanceObject& obj);
    // Frees the instance's slot, moving the last slot's instance into it; returns the moved
    // instance's GroupID, or -1 when none moved.
    int RemoveDrawObject(InstanceObject& obj, const DynamicArray<std::shared_ptr<InstanceObject>>& objs);
    void SetPreZ(bool preZ, const std::shared_ptr<Platform::Material>& matPreZ,
                 const std::shared_ptr<Platform::Material>& matPlantAfterPreZ);
    // Writes the instance's flagged data into its slot, clearing the flags.
    void RefreshBatchBuffer(InstanceObject& obj);
    void RefreshTransformBuffer(InstanceObject& obj);
    void RefreshFloatPropertyBuffer(InstanceObject& obj);
    void RefreshVectorPropertyBuffer(InstanceObject& obj);
    void DrawBatch(int floatProCount, int vecProCount, const std::vector<int>& listFloatProName,
                   const std::vector<int>& listVecProName, bool ShadowCaster);
    // Grows or shrinks the property arrays (new entries zero); `removed` >= 0 drops that index.
    void ResizeProperties(int floatProCount, int vecProCount, int removedFloat, int removedVector);

    int _index = 0;
    bool _isVisible = true;
    bool _isAvailable = false;
    int _drawCount = 0;
    std::array<int32_t, kSlots> _arrObjects{};
    bool IsImposter = false;
    std::array<Platform::Mat4, kSlots> _drawMatrices{};
    std::vector<std::vector<float>> _propertyFloatsBuffer;
    std::vector<std::vector<Platform::Vec4>> _propertyVectorsBuffer;
    Platform::MaterialPropertyBlock _propertyBlocks;
    std::shared_ptr<Platform::Mesh> _mesh;
    std::shared_ptr<Platform::Material> _material;
    int _layer = 0;
    std::shared_ptr<Platform::Material> _matPreZ, _matPlantAfterPreZ;
    bool _preZ = false;
};

// A FIFO of batches with free slots: a ring over kept storage, so a steady pass allocates nothing.
// Marks each batch's _isAvailable while it is queued.
class BatchRing {
public:
    void Enqueue(Batch* b);
    void Dequeue();
    Batch* Front() const { return count_ > 0 ? buf_[head_] : nullptr; }
    size_t Count() const { return count_; }
    void Clear() {
        buf_.clear();
        head_ = count_ = 0;
    }

private:
    std::vector<Batch*> buf_;
    size_t head_ = 0, count_ = 0;
};

class GeometryInstancingGroup {
public:
    static constexpr int kDirtyChunk = GeometryInstancingUtils::MAX_GEOMETRY_INSTANCE_ARRAY_COUNT;
    using DirtyChunk = std::array<InstanceObject*, kDirtyChunk>;

    GeometryInstancingGroup(std::shared_ptr<Platform::Mesh> mesh, std::shared_ptr<Platform::Material> material, int layer);
    virtual ~GeometryInstancingGroup();
    GeometryInstancingGroup(const GeometryInstancingGroup&) = delete;
    GeometryInstancingGroup& operator=(const GeometryInstancingGroup&) = delete;

    std::shared_ptr<Platform::Mesh> Mesh;
    std::shared_ptr<Platform::Material> Material;
    int Layer = 0;  // for batches made from now on
    std::vector<std::string> FloatPropertyName, VectorPropertyName;

    // A 33rd name throws NotSupportedException; a name already there is kept once.
    void RegisterFloatProperty(const std::string& name);
    void RegisterVectorProperty(const std::string& name);
    void DeregisterFloatProperty(const std::string& name);
    void DeregisterVectorProperty(const std::string& name);

    // The twelve operations in slot order.
    virtual void AddObject(std::span<const std::shared_ptr<InstanceObject>> objs);
    virtual void RemoveObject(std::span<const std::shared_ptr<InstanceObject>> objs);
    virtual void ClearObject();
    virtual void SetVisible(bool bVisible);
    virtual void Update();
    virtual void Render();
    virtual Batch* AddBatch();
    virtual Batch* GetAvailableBatch();
    virtual int AddObjectToBatch(InstanceObject& obj);
    virtual int RemoveObjectFromBatch(InstanceObject& obj);
    virtual void UpdateDirtyData();
    virtual void ManualRender(const Platform::Ref<Platform::Camera>& camera, bool ShadowCaster);
    // The manager's ForceUpdateAllGeometryInstancingGroup: a snapshot-taking group retakes its
    // snapshot in its next update. Nothing here.
    virtual void ForceSnapshotRefresh() {}

    void AddObject(const std::shared_ptr<InstanceObject>& obj) { AddObject(std::span(&obj, 1)); }
    void RemoveObject(const std::shared_ptr<InstanceObject>& obj) { RemoveObject(std::span(&obj, 1)); }
    void AddDirtyObject(InstanceObject& obj);

    InstanceObject* GetObject(int index) const;
    int ObjectCount() const { return _objects.Count(); }
    int VisibleObjectCount() const { return _visibleObjectCount; }
    bool IsVisible() const { return _isVisible; }
    const DynamicArray<std::unique_ptr<Batch>>& Batchs() const { return _batches; }
    GeometryInstancingManager* Parent() const { return _Parent; }
    int DirtyCount() const { return _dirtyCount; }
    int DirtyArrCount() const { return _dirtyArrCount; }
    bool preZ() const { return _preZ; }
    const std::shared_ptr<Platform::Material>& matPreZ() const { return _matPreZ; }
    const std::shared_ptr<Platform::Material>& matPlantAfterPreZ() const { return _matPlantAfterPreZ; }

    GeometryInstancingManager* _Parent = nullptr;

protected:
    // The removal of each instance of this group, without the empty-group shortcut.
    void RemoveEach(std::span<const std::shared_ptr<InstanceObject>> objs);
    // Frees an instance's slot in whichever batch kind holds it; returns the moved instance's id.
    virtual int RemoveFromSlot(InstanceObject& obj) { return RemoveObjectFromBatch(obj); }
    void InitPreZ(const std::shared_ptr<Platform::Material>& material);
    // The frustum test of one instance in this pass; false (not visible) without a frustum.
    bool TestVisible(InstanceBounds& box);
    // Every instance rewritten in full in the next pass (after a late property change).
    void RewriteAll();

    std::shared_ptr<Platform::Material> _matPreZ, _matPlantAfterPreZ;
    bool _preZ = false;
    DynamicArray<std::shared_ptr<InstanceObject>> _objects;
    DynamicArray<std::unique_ptr<Batch>> _batches;
    // FIFO of batches with free slots: a ring over kept storage.
    std::vector<Batch*> _available;
    size_t _availableHead = 0, _availableCount = 0;
    DynamicArray<std::unique_ptr<DirtyChunk>> _dirtyData;
    int _dirtyArrCount = 0;
    int _dirtyCount = 0;
    bool _isVisible = true;
    int _visibleObjectCount = 0;
    std::vector<int> floatIds_, vectorIds_;  // the names' property ids

private:
    void EnqueueAvailable(Batch* b);
    void DequeueAvailable();
};

}  // namespace OrvaneEngine
