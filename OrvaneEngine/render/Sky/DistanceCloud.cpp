/*
 * Loads a hemisphere mesh once and, each frame, publishes the sun and sky shade colours as shader
 * globals before drawing the mesh with the cloud material. Hour, exposure and day factor come from
 * the sky manager and the colour tracks from the light driver; without both, a step does nothing.
 * The mesh arrives asynchronously, so earlier frames set the colours without drawing.
 */
#include "OrvaneEngine/render/Sky/DistanceCloud.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

void DistanceCloud::Start() {
    cloudLayer = Platform::LayerMask::NameToLayer("Default");
    if (auto o = gameObject()) {
        if (!uSM) uSM = o->GetComponent<NeluManager>().get();
        if (!uLight) uLight = o->GetComponent<NeluLight>().get();
    }
    if (!RenderCloudsDome || skyDome) return;
    // The load may finish after this component is gone. The callback holds only a weak reference
    // to alive_, which OnDestroy resets; once that has expired, it gives the asset back without
    // touching this.
    std::weak_ptr<bool> alive = alive_;
    EngineIO::Instance()->LoadAssetAsync(skyMeshAbName, [this, alive](std::shared_ptr<Platform::Object> asset, std::string name) {
        auto mesh = std::dynamic_pointer_cast<Platform::Mesh>(asset);
        if (alive.expired()) {
            EngineIO::Instance()->UnLoadAsset(name);
            return;
        }
        // Stored before the mesh check, so OnDestroy also unloads an asset of the wrong type.
        meshName_ = name;
        if (!mesh) {
            Platform::Log::Error("DistanceCloud：Can't find Hemisphere file.");
            return;
        }
        skyDome = std::move(mesh);
    });
}

void DistanceCloud::OnDestroy() {
    alive_.reset();
    if (!meshName_.empty()) EngineIO::Instance()->UnLoadAsset(meshName_);
    meshName_.clear();
}

void DistanceCloud::Update() { Step(); }

void DistanceCloud::Step() {
    if (!uSM) uSM = NeluManager::instance;
    if (!uSM || !uLight) return;
    const bool linear = uSM->LinearSpace;
    const float hour = uSM->Timeline;
    Platform::Color sun = TrackAt(uLight->LightColor, hour);
    Platform::Color sky = TrackAt(uLight->Ambient.SkyColor, hour);
    if (linear) {
        sun = sun.linear();
        sky = sky.linear();
    }
    // The night floor of the brightness: the default 0.25 stays 0.25 in gamma space and becomes
    // 0.25^1.5 = 0.125 in linear space.
    const float night = std::pow(NightBrightness, linear ? 1.5f : 1.0f);
    const float k = std::max(night, uSM->DayTime()) * std::sqrt(uSM->Exposure);
    Platform::Shader::SetGlobalColor("ShadeColorFromSun", sun * k);
    Platform::Shader::SetGlobalColor("ShadeColorFromSky", sky * k);
    if (RenderCloudsDome && skyDome && CloudMaterial) {
        const Platform::Mat4 at = transform() ? transform()->localToWorldMatrix() : Platform::Mat4::identity;
        Platform::Graphics::DrawMesh(skyDome, at, CloudMaterial, cloudLayer);
    }
}

}  // namespace OrvaneEngine
