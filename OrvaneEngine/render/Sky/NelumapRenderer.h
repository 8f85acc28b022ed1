#pragma once
// A stand-alone sky map for water: renders the sky with the sky inputs into a square texture each
// frame and hands it to the ocean material, with the cloud layer from a hidden orthographic camera
// when clouds are on. It must sit on the sky manager's object.
#include <memory>

#include "OrvaneEngine/render/Sky/DistanceCloud.h"
#include "OrvaneEngine/render/Sky/NeluManager.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class NelumapRenderer : public Platform::Behaviour {
public:
    std::shared_ptr<Platform::RenderTexture> m_skyMap;
    std::shared_ptr<Platform::Material> m_skymapMaterial;
    std::shared_ptr<Platform::Material> m_oceanMaterial;
    int SkymapResolution = 256;
    bool SkyReflection = true;
    bool CloudReflection = true;
    float CloudTextureScale = 1;
    bool DebugSkymap = false;
    int m_frameCount = 0;
    NeluManager* uSM = nullptr;
    OrvaneEngine::DistanceCloud* uCloud = nullptr;
    Platform::Ref<Platform::Camera> m_cloudCamera;
    std::shared_ptr<Platform::RenderTexture> m_cloudRT;
    bool RenderCloud = true;
    Platform::Ref<Platform::Camera> cam;

    // The planet's centre below the sea (metres) and the sun's strength the water shaders take.
    static constexpr Platform::Vec4 kEarthPos{0, -6360010.0f, 0, 0};
    static constexpr float kSunIntensity = 100;

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;
    // One frame's sky map (what LateUpdate runs).
    void RenderSkyMap();
};
ORVANE_REFLECT(NelumapRenderer) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
