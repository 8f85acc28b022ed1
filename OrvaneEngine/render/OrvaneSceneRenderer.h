#pragma once
// The pipeline's main renderer: draws the world camera's sky and applies the environment to the
// scene (the sky model and light driver, fog, height fog, clouds, weather, wind, luminance) every
// time the environment is refreshed. The shader, property and keyword names are a fixed contract
// with shaders outside this code.
#include <map>
#include <memory>
#include <string>

#include "OrvaneEngine/render/Pipeline/OrvaneRenderer.h"
#include "OrvaneEngine/render/Sky/DistanceCloud.h"
#include "OrvaneEngine/render/Sky/NeluLight.h"
#include "OrvaneEngine/render/Sky/NeluManager.h"
#include "Platform/Graphics/Light.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngine {

enum class SkyQuality { High = 0, Low = 1, Off = 2 };

class OrvaneSceneRenderer : public OrvaneRenderer {
public:
    static constexpr const char* SKY_SHADER_PATH = "OrvaneEngine/Nelu/NeluBox";
    static constexpr const char* SKY_SHADER_LOW_PATH = "OrvaneEngine/Nelu/NeluBox_Vert";
    static constexpr const char* DEFAULT_MOON_TEX_PATH = "OrvaneEngineResources/Nelu/Nelu_1_X/Textures/Full_Moon";
    static constexpr const char* DEFAULT_SPACE_TEX_PATH = "OrvaneEngineResources/Nelu/Nelu_1_X/Textures/MilkyWay_V_Cross_512";
    static constexpr const char* CLOUD_SHADER_PATH = "OrvaneEngine/Nelu/DistanceCloud";
    static constexpr float Exp_Fog_Density = 0.00001f;

private:
    Platform::Ref<Platform::SceneObject> _moonLightObj;
    Platform::Ref<Platform::SceneObject> _skyCloudObj;

public:
    Platform::Ref<Platform::Light> MainLight;

private:
    Platform::Ref<NeluManager> _skyMgr;
    Platform::Ref<NeluLight> _skyLight;

public:
    Platform::Ref<OrvaneEngine::DistanceCloud> DistanceCloud;

private:
    SkyQuality _quality = SkyQuality::Low;
    std::shared_ptr<Platform::Shader> _skyShader, _skyShaderLow;
    std::shared_ptr<Platform::Material> _cloudMaterial;
    EGraphicsQuality mGraphicsQuality = EGraphicsQuality::High;
    int rainPrefabID = -1, snowPrefabID = -1;
    Platform::Ref<Platform::SceneObject> rainObj, snowObj;
    // One copy per camera-effect template (by template identity), made at the first refresh that
    // lists it.
    std::map<int, Platform::Ref<Platform::SceneObject>> cameraEffects_;

public:
    void Init(const Platform::Ref<Platform::Light>& mainLight);
    void InitSky();

    SkyQuality Quality() const { return _quality; }
    void Quality(SkyQuality value);
    const Platform::Ref<Platform::SceneObject>& MoonLightObj() const { return _moonLightObj; }
    // The sky material the sky manager holds (none before InitSky).
    std::shared_ptr<Platform::Material> SkyMaterial() const { return _skyMgr ? _skyMgr->SkyboxMaterial : nullptr; }
    const std::shared_ptr<Platform::Material>& CloudMaterial() const { return _cloudMaterial; }
    NeluManager* SkyManager() const { return _skyMgr.get(); }
    NeluLight* SkyLight() const { return _skyLight.get(); }
    EGraphicsQuality GraphicsQuality() const { return mGraphicsQuality; }
    const Platform::Ref<Platform::SceneObject>& RainObj() const { return rainObj; }
    const Platform::Ref<Platform::SceneObject>& SnowObj() const { return snowObj; }

    void OnEnvironmentChange(const std::shared_ptr<Environment>& env) override;
    void OnQualityChanged(EGraphicsQuality quality) override { mGraphicsQuality = quality; }
    void OnUpdate() override;
    void OnStart() override {}
    void OnRender() override {}
    void OnRelease() override;

    void UpdateEnvironment(NeluManager* skyMgr, NeluLight* skyLight, OrvaneEngine::DistanceCloud* cloud, Environment& env);
    void SetWeather(Environment& env);
    void BindToCamera(const Platform::Ref<Platform::SceneObject>& object);
    void addRainObjIfNeeded(Environment& env);
    void removeRainObjIfNeeded();
    void addSnowObjIfNeeded(Environment& env);
    void removeSnowObjIfNeeded();

private:
    void AttachCameraEffects(Environment& env);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
ORVANE_REFLECT(OrvaneSceneRenderer) { b.template Base<OrvaneRenderer>(); }

}  // namespace OrvaneEngine
