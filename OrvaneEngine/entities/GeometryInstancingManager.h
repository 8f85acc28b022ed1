#pragma once
// The single instanced renderer, on a kept scene object "GeometryInstancingManager" made on first
// use. For now it keeps its switches and counts its calls; the instancing groups grow here.
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class GeometryInstancingManager : public Platform::Behaviour, public IInstancedRenderer {
public:
    static GeometryInstancingManager* Instance();

    void SetVisible(bool bVisible) override { m_bVisible = bVisible; }
    void ForceUpdateAllGeometryInstancingGroup() override { ++m_nForceUpdates; }
    void ManualRender(const Platform::Ref<Platform::Camera>& camera, bool ShadowCaster) override;
    bool IsObjectActive() const override;

    bool visible() const { return m_bVisible; }
    int forceUpdates() const { return m_nForceUpdates; }
    int manualRenders() const { return m_nManualRenders; }
    bool lastShadowCaster() const { return m_bLastShadowCaster; }
    const Platform::Ref<Platform::Camera>& lastRenderCamera() const { return m_lastCamera; }

private:
    bool m_bVisible = true;
    int m_nForceUpdates = 0;
    int m_nManualRenders = 0;
    bool m_bLastShadowCaster = false;
    Platform::Ref<Platform::Camera> m_lastCamera;
};
ORVANE_REFLECT(GeometryInstancingManager) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
