#pragma once
// The single instanced renderer, a component on the kept scene object "GeometryInstancingManager"
// made on first use. Its LateUpdate (after every component's Update, before the cameras) is the
// frame's pass: the stamp advances, the render camera's frustum is taken, every registered group
// culls and repacks its batches, then every visible group issues its instanced draws, which reach
// every camera of the frame. ManualRender runs the same pass for another camera from that camera's
// OnPreCull, so its draws reach that camera only.
#include <cstdint>
#include <memory>

#include "OrvaneEngine/entities/GeometryInstancingGroup.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "Platform/Math/Frustum.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class GeometryInstancingManager : public Platform::Behaviour, public IInstancedRenderer {
public:
    static GeometryInstancingManager* _instance;
    static GeometryInstancingManager* Instance();
    static bool IsOK() { return _instance != nullptr; }

    ~GeometryInstancingManager() override;

    int ObjectCount = 0, VisibleObjectCount = 0, VisibleGroupCount = 0;
    Platform::Plane CameraPlanes[Platform::Frustum::kPlaneCount];
    uint32_t BoundCheckCode = 0;

    void AddGroup(const std::shared_ptr<GeometryInstancingGroup>& group);
    void RemoveGroup(const std::shared_ptr<GeometryInstancingGroup>& group);
    void ClearGroups();
    bool CheckGroup(const std::shared_ptr<GeometryInstancingGroup>& group) const;
    int GroupCount() const { return _groups.Count(); }
    GeometryInstancingGroup* GetGroup(int index) const;

    // The set camera, else the main camera.
    Platform::Ref<Platform::Camera> RenderCamera() const;
    void RenderCamera(const Platform::Ref<Platform::Camera>& camera) { _renderCamera = camera; }

    void SetVisible(bool bVisible) override;
    void ForceUpdateAllGeometryInstancingGroup() override;
    void ManualRender(const Platform::Ref<Platform::Camera>& camera, bool ShadowCaster) override;
    bool IsObjectActive() const override;
    // 0xFFFFFFFE is followed by 1: a pass never uses 0 (never tested) nor 0xFFFFFFFF.
    void UpdateBoundCheckCode() { BoundCheckCode = BoundCheckCode == 0xFFFFFFFEu ? 1u : BoundCheckCode + 1; }
    // Whether a pass has taken a frustum (a group updated outside every pass sees none).
    bool hasFrustum() const { return hasFrustum_; }

    void LateUpdate() override;
    void OnDestroy() override;

private:
    // Steps 2 and 3 of a pass: counters, stamp, frustum; false without a camera.
    bool BeginPass(const Platform::Ref<Platform::Camera>& camera);
    void Count(const GeometryInstancingGroup& group);

    Platform::Ref<Platform::Camera> _renderCamera;
    DynamicArray<std::shared_ptr<GeometryInstancingGroup>> _groups;
    bool hasFrustum_ = false;
};
ORVANE_REFLECT(GeometryInstancingManager) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
