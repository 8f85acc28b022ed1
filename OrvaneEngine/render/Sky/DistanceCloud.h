#pragma once
// The cloud dome: a hemisphere drawn with the cloud material on its layer, lit like the sky.
#include <memory>
#include <string>

#include "OrvaneEngine/render/Sky/NeluLight.h"
#include "OrvaneEngine/render/Sky/NeluManager.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class DistanceCloud : public Platform::Behaviour {
public:
    static constexpr const char* kHemispherePath = "OrvaneEngineResources/Nelu/Nelu_1_X/Core/Meshs/Hemisphere";

    std::shared_ptr<Platform::Material> CloudMaterial;
    float NightBrightness = 0.25f;
    int cloudLayer = 0;
    bool RenderCloudsDome = true;
    std::string skyMeshAbName = kHemispherePath;
    std::shared_ptr<Platform::Mesh> skyDome;
    NeluManager* uSM = nullptr;
    NeluLight* uLight = nullptr;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    // One frame step (what Update runs).
    void Step();

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string meshName_;
};
ORVANE_REFLECT(DistanceCloud) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
