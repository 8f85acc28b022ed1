#pragma once
// An instancing group that draws its far instances as camera-facing quads. Near instances sit in
// the ordinary batches of the full mesh; an instance beyond its switch distance (horizontal
// distance to the render camera, fixed per instance at 0.9 .. 1.1 of the group's distance when it
// is added) sits in an impostor batch drawing one quad with the impostor material, whose
// "_MainTex" is the group's cell of a snapshot atlas. A shared box beyond 1.1 x the distance marks
// its whole cell as far: its instances keep their batch kind and are not tested one by one.
#include <memory>

#include "OrvaneEngine/entities/GeometryInstancingGroup.h"
#include "OrvaneEngine/entities/Impostors.h"

namespace Platform {
class Renderer;
}

namespace OrvaneEngine {

class ImpostorInstancingGroup : public GeometryInstancingGroup {
public:
    static constexpr float DEFAULT_IMPOSTOR_DISTANCE = 600;
    static inline float _distanceScale = 1;
    static inline bool _LoadChangeState = false;

    ImpostorInstancingGroup(std::shared_ptr<Platform::Mesh> mesh, std::shared_ptr<Platform::Material> material,
                            std::shared_ptr<Platform::Material> impostorMateral, std::shared_ptr<Platform::Material> snapshotMateral,
                            int layer, std::shared_ptr<Platform::Mesh> impostorMesh);
    ~ImpostorInstancingGroup() override;

    std::shared_ptr<Platform::Mesh> ImpostorMesh;
    std::shared_ptr<Platform::Material> ImpostorMateral;
    std::shared_ptr<Platform::Material> SnapshotMateral;

    float ImpostorDistance() const { return _impostorDistance * _distanceScale; }
    void ImpostorDistance(float value) { _impostorDistance = value; }
    const DynamicArray<std::unique_ptr<Batch>>& BatchsImpostor() const { return _batchesImpostor; }
    const std::shared_ptr<ImpostorSnapshotAtlas::Snapshot>& snapshot() const { return _snapshotRT; }
    bool isSnapshotRefresh() const { return _isSnapshotRefresh; }
    const Batch* manualBatch() const { return batchManual.get(); }

    void RefreshImpostor() { _isSnapshotRefresh = true; }
    void ForceSnapshotRefresh() override { RefreshImpostor(); }
    // Publishes the light probes at the world origin as the seven global vectors "ov_SHAr" ..
    // "ov_SHC": global, so the last group made wins.
    void SphericalHarmonicsL(const Platform::Renderer* render);
    // The quad of a mesh box, its texture coordinates inside the group's cell.
    std::shared_ptr<Platform::Mesh> CreateImpostorMesh(const Platform::Bounds& bounds) const;
    // Drops the quad (a supplied one too) and gives the cell back.
    void ReleaseRT();

    int AddObjectToBatchImpostor(InstanceObject& obj);
    int RemoveObjectFromBatchImpostor(InstanceObject& obj);
    Batch* AddBatchImpostor();
    Batch* GetAvailableBatchImpostor();
    // Takes the new squared x-z distance of the matrix translation into DistanceSqr; true when it
    // lies strictly on the other side of the switch distance than before (for an instance in a
    // batch: than the batch kind holding it), so one exactly at the distance stays.
    bool CheckImpostor(InstanceObject& obj, const Platform::Vec3& cameraPos);
    bool CheckImpostorShared(const Platform::Bounds& bounds, const Platform::Vec3& cameraPos) const;

    static float GetImpostorDistanceScale() { return _distanceScale; }
    // A non-finite or negative scale is refused with a warning. With bChangeNow the current entity
    // layer stops its scan thread, reloads and restarts it, so every switch distance follows.
    static void SetImpostorDistanceScale(float scale, bool bChangeNow);

    void AddObject(std::span<const std::shared_ptr<InstanceObject>> objs) override;
    void RemoveObject(std::span<const std::shared_ptr<InstanceObject>> objs) override;
    void ClearObject() override;
    void SetVisible(bool bVisible) override;
    void Update() override;
    void Render() override;
    void ManualRender(const Platform::Ref<Platform::Camera>& camera, bool ShadowCaster) override;
    using GeometryInstancingGroup::AddObject;
    using GeometryInstancingGroup::RemoveObject;

protected:
    int RemoveFromSlot(InstanceObject& obj) override;

private:
    // Into the batch kind its side of the switch distance names; returns the instance's GroupID.
    int AddByDistance(InstanceObject& obj);
    // Out of its kind, into the other; both it and the instance moved into its slot marked dirty.
    void MoveKind(InstanceObject& obj);
    void MarkDirty(int id);

    float _impostorDistance = DEFAULT_IMPOSTOR_DISTANCE;
    std::shared_ptr<ImpostorSnapshotAtlas::Snapshot> _snapshotRT;
    bool _isSnapshotRefresh = true;
    DynamicArray<std::unique_ptr<Batch>> _batchesImpostor;
    BatchRing _batchesImpostorAvailable;
    std::unique_ptr<Batch> batchManual;
};

}  // namespace OrvaneEngine
