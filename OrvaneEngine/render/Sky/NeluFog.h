#pragma once
// Stand-alone fog components a world may carry (values set in the editor): the fog colour by hour
// (uFogGradient), the sky-matched scene fog inputs (NeluFog) and the full-screen fog pass over a
// camera's image (NeluFogCamera).
#include <memory>

#include "OrvaneEngine/render/Sky/NeluManager.h"
#include "OrvaneEngine/scene/Sequence/OVSequence.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/ImageEffect.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class uFogGradient : public Platform::Behaviour {
public:
    OVSequence<Platform::Color> FogColor;
    NeluManager* uSM = nullptr;

    void Start() override;
    void Update() override;

private:
    void Apply();
};
ORVANE_REFLECT(uFogGradient) { b.template Base<Platform::Behaviour>(); }

enum class FogModes { Linear = 1, Exponential = 2, Exponential_Squared = 3 };

class NeluFog : public Platform::Behaviour {
public:
    FogModes fogMode = FogModes::Exponential_Squared;
    bool useRadialDistance = false;
    float Density = 0.001f;
    float ColorDecay = 0.2f;
    float Scattering = 1;
    float HorizonOffset = 0;
    float StartDistance = 0;
    float EndDistance = 300;
    std::shared_ptr<Platform::Material> FogMaterial;
    NeluManager* uSM = nullptr;

    // What an edit in the editor applies: Density ≥ 0, ColorDecay 0.06..0.4, Scattering 0..1.
    void OnValidate();
    void Start() override;
    void Update() override;
    // The material inputs and the horizon global (what Start and Update run).
    void Apply();
};
ORVANE_REFLECT(NeluFog) { b.template Base<Platform::Behaviour>(); }

class NeluFogCamera : public Platform::ImageEffect {
public:
    std::shared_ptr<Platform::Material> fogMaterial;
    Platform::Ref<Platform::Camera> cam;

    void Start() override;
    void OnRenderImage(const std::shared_ptr<Platform::RenderTexture>& source,
                       const std::shared_ptr<Platform::RenderTexture>& destination) override;
};
ORVANE_REFLECT(NeluFogCamera) { b.template Base<Platform::ImageEffect>(); }

}  // namespace OrvaneEngine
