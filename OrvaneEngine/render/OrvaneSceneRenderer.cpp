/*
 * Builds the sky once, then copies environment values into whatever draws the scene. Init keeps
 * the sun light and calls InitSky, which creates the sky components, their materials and the moon
 * light. From then on OnEnvironmentChange drives the work: UpdateEnvironment samples the
 * environment's tracks at its own hour and writes them to the sky components, cloud material,
 * global shader values and RenderSettings, then SetWeather switches rain and snow. Weather objects
 * persist between refreshes, and OnUpdate keeps trying to hang them on the scene's camera.
 * OnRelease cuts off pending texture loads before it destroys the moon light and camera effects.
 */
#include "OrvaneEngine/render/OrvaneSceneRenderer.h"

#include <cmath>

#include "OrvaneEngine/render/Effects/EffectQuality.h"
#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/OVScene.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/Graphics/Cubemap.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Shader;
using Platform::Vec4;

namespace {

// Moves the track to the hour and then reads it. The track itself is changed, which is why it
// comes in by non-const reference and why the methods below need a mutable Environment.
template <typename T>
T At(OVSequence<T>& track, float hour) {
    track.Time(hour);
    return track.Value();
}

}  // namespace

void OrvaneSceneRenderer::Init(const Platform::Ref<Platform::Light>& mainLight) {
    MainLight = mainLight;
    if (DrawCamera) DrawCamera->clearFlags = Platform::CameraClearFlags::Skybox;
    InitSky();
}

void OrvaneSceneRenderer::InitSky() {
    auto io = EngineIO::Instance();
    // 1. The two sky shaders; the material starts on the one the quality asks for.
    _skyShader = io->ShaderFind(SKY_SHADER_PATH);
    _skyShaderLow = io->ShaderFind(SKY_SHADER_LOW_PATH);
    auto skyMaterial = std::make_shared<Platform::Material>(_quality == SkyQuality::High ? _skyShader : _skyShaderLow);
    // When the lookup found nothing, the material still records the name of the shader it was
    // meant to have.
    if (!skyMaterial->shader) skyMaterial->shaderName = _quality == SkyQuality::High ? SKY_SHADER_PATH : SKY_SHADER_LOW_PATH;
    // 2. The sky components on this object.
    auto self = gameObject();
    // Without an owning object there is nowhere to put the components. _skyMgr then stays empty,
    // which Quality() and UpdateEnvironment check for.
    if (!self) return;
    _skyMgr = self->AddComponent<NeluManager>();
    _skyLight = self->AddComponent<NeluLight>();
    DistanceCloud = self->AddComponent<OrvaneEngine::DistanceCloud>();
    _skyMgr->NightSky = NightModes::Rotation;
    // The light and the clouds both get a pointer to the one sky manager, so all three must be
    // created before this wiring starts.
    _skyLight->uSM = _skyMgr.get();
    DistanceCloud->uSM = _skyMgr.get();
    DistanceCloud->uLight = _skyLight.get();
    // 3. The cloud dome's material.
    if (auto cloud = io->ShaderFind(CLOUD_SHADER_PATH)) {
        _cloudMaterial = std::make_shared<Platform::Material>(cloud);
        DistanceCloud->CloudMaterial = _cloudMaterial;
        DistanceCloud->RenderCloudsDome = true;
    } else {
        // A missing cloud shader costs only the dome: it is switched off and logged,
        // _cloudMaterial stays empty, and the rest of the sky is still set up.
        DistanceCloud->RenderCloudsDome = false;
        Platform::Log::Error(std::string("<OrvaneEngine>ShaderFind failed: ") + CLOUD_SHADER_PATH);
    }
    // 4. The sun and the sky material.
    _skyMgr->SunLight = MainLight ? MainLight->gameObject() : nullptr;
    // The manager's field is where this class finds the material again: SkyMaterial() and
    // Quality() both go through it, and the local pointer ends with this method.
    _skyMgr->SkyboxMaterial = skyMaterial;
    _skyMgr->AutoApplySkybox(true);
    // 5. The moon's light.
    if (!_moonLightObj) {
        // Created only when there is none yet, so a second InitSky reuses the same light object.
        // OnRelease destroys it.
        _moonLightObj = Platform::SceneObject::Create("Directional Moon Light");
        _moonLightObj->AddComponent<Platform::Light>()->type = Platform::LightType::Directional;
    }
    _skyMgr->MoonLight = _moonLightObj;
    // 6. The moon texture and the outer-space map, set on arrival.
    std::weak_ptr<bool> alive = alive_;
    // The load callbacks capture two weak pointers and not this. A texture that arrives after
    // OnRelease, or after the material is gone, is dropped without touching the renderer, and a
    // pending load does not keep the material alive.
    std::weak_ptr<Platform::Material> material = skyMaterial;
    io->LoadAssetAsync(DEFAULT_MOON_TEX_PATH, [alive, material](std::shared_ptr<Platform::Object> asset, std::string) {
        auto m = material.lock();
        if (alive.expired() || !m) return;
        // A failed load or an asset of another type makes the cast null, and the material keeps
        // what it had in that slot.
        if (auto tex = std::dynamic_pointer_cast<Platform::Texture2D>(asset)) m->SetTexture("_MoonSampler", tex);
    });
    io->LoadAssetAsync(DEFAULT_SPACE_TEX_PATH, [alive, material](std::shared_ptr<Platform::Object> asset, std::string) {
        auto m = material.lock();
        if (alive.expired() || !m) return;
        if (auto cube = std::dynamic_pointer_cast<Platform::Cubemap>(asset)) m->SetTexture("_OuterSpaceCube", cube);
    });
}

// Stores the level before anything else, so a call made ahead of InitSky is not lost: InitSky
// reads _quality to choose the first shader. Once the manager exists, the shader is swapped on the
// existing material, so whoever holds that material sees the change.
void OrvaneSceneRenderer::Quality(SkyQuality value) {
    _quality = value;
    if (!_skyMgr) return;
    auto& material = _skyMgr->SkyboxMaterial;
    auto* cam = DrawCamera.get();
    switch (value) {
        case SkyQuality::High:
            // If the lookup in InitSky failed, the current shader is kept instead of being
            // replaced by null.
            if (material && _skyShader) material->SetShader(_skyShader);
            if (cam) cam->clearFlags = Platform::CameraClearFlags::Skybox;
            break;
        case SkyQuality::Low:
            if (material && _skyShaderLow) material->SetShader(_skyShaderLow);
            if (cam) cam->clearFlags = Platform::CameraClearFlags::Skybox;
            break;
        case SkyQuality::Off:
            if (material && _skyShader) material->SetShader(_skyShader);
            // The sky is turned off through the camera, which now clears to a plain colour. The
            // material and its shader stay in place, so going back to High or Low needs no
            // rebuild.
            if (cam) cam->clearFlags = Platform::CameraClearFlags::SolidColor;
            break;
    }
}

void OrvaneSceneRenderer::OnEnvironmentChange(const std::shared_ptr<Environment>& env) {
    // A null environment leaves everything from the previous refresh in force.
    if (!env) return;
    UpdateEnvironment(_skyMgr.get(), _skyLight.get(), DistanceCloud.get(), *env);
    SetWeather(*env);
}

// Prefers the graphics manager's camera and falls back to the platform's main one. With no usable
// camera it returns before touching the map, so the next refresh simply tries again.
void OrvaneSceneRenderer::AttachCameraEffects(Environment& env) {
    if (!env.CameraEffectPrefabs) return;
    Platform::Ref<Platform::Camera> cam;
    if (OrvaneGraphicsManager::IsInited()) cam = OrvaneGraphicsManager::Instance()->MainCamera;
    if (!cam) cam = Platform::Camera::main();
    if (!cam || !cam->gameObject()) return;
    for (const auto& prefab : *env.CameraEffectPrefabs) {
        if (!prefab) continue;
        // The subscript adds an empty entry for an unseen template, and the reference lets the
        // assignment below fill that entry directly. A template listed twice, or listed again at
        // the next refresh, finds its copy and is skipped. Copies stay when a later environment no
        // longer lists them; OnRelease clears them.
        auto& copy = cameraEffects_[prefab->GetInstanceID()];
        if (copy) continue;
        copy = Platform::Instantiate(*prefab, cam->gameObject());
    }
}

// Applies one environment at its own hour. Each of the three component pointers may be null, and
// its block is then skipped while the global values are still written. The order matters at the
// end: both RefuseEnvironment calls come after the fields of both components are filled. The
// active scene is handed the plain address of env, with no ownership.
void OrvaneSceneRenderer::UpdateEnvironment(NeluManager* skyMgr, NeluLight* skyLight, OrvaneEngine::DistanceCloud* cloud,
                                             Environment& env) {
    const float h = env.Time;
    const bool lowTier = mGraphicsQuality == EGraphicsQuality::Low;
    // 1. The pixel sky is never an environment's choice.
    Quality(env.SkyEnable ? SkyQuality::Low : SkyQuality::Off);
    // 2. The sky model and the light intensities.
    if (skyMgr) {
        skyMgr->Timeline = h;
        skyMgr->Exposure = At(env.Exposure, h);
        skyMgr->RayleighScattering = At(env.RayleighScattering, h);
        skyMgr->MieScattering = At(env.MieScattering, h);
        skyMgr->SunAnisotropyFactor = At(env.SunAnisotropy, h);
        skyMgr->SunSize = At(env.SunSize, h);
        skyMgr->StarIntensity = At(env.StarIntensity, h);
        skyMgr->OuterSpaceIntensity = At(env.OuterSpaceIntensity, h);
        skyMgr->MoonSize = At(env.MoonSize, h);
        skyMgr->MoonEquatorOffset = At(env.MoonEquatorOffset, h);
        skyMgr->MoonOffsetX = At(env.MoonOffsetX, h);
        skyMgr->MoonOffsetY = At(env.MoonOffsetY, h);
        skyMgr->AboveSeaLevel = At(env.AboveSeaLevel, h);
        skyMgr->SkyboxHDR = env.SkyboxHDR;
    }
    if (skyLight) {
        skyLight->SunIntensity = At(env.SunIntensity, h);
        skyLight->MoonIntensity = At(env.MoonIntensity, h);
    }
    // 3. Camera effects, one copy per template.
    AttachCameraEffects(env);
    // 4. Clouds.
    if (cloud) {
        // The low tier overrides the environment: clouds stay off there even when CloudEnable is
        // set.
        if (env.CloudEnable && !lowTier) {
            cloud->enabled(true);
            if (_cloudMaterial) {
                Platform::Material& m = *_cloudMaterial;
                m.SetFloat("Attenuation", At(env.CloudAttennuation, h));
                m.SetFloat("StepSize", At(env.CloudStepSize, h));
                m.SetFloat("AlphaSaturation", At(env.CloudAlphaSatuation, h));
                m.SetFloat("SunColorMultiplier", At(env.CloudSunColorMutiplier, h));
                m.SetFloat("SkyColorMultiplier", At(env.CloudSkyColorMutiplier, h));
                m.SetFloat("Altitude", At(env.CloudAltitude, h));
                m.SetFloat("Mask", At(env.CloudOpacityMask, h));
                m.SetFloat("RotateSpeed", At(env.CloudRotateSpeed, h));
                m.SetTexture("CloudSampler", env.CloudTexture);
            }
        } else {
            cloud->enabled(false);
        }
    }
    // 5. Height fog.
    if (env.HeightFogEnable) {
        // These values are uploaded only while height fog is enabled. Otherwise the old ones
        // remain in the globals, and the g_vHeightFog switch after this block is what tells
        // shaders that the fog is off.
        Shader::SetGlobalFloat("g_vFogHeight", At(env.EffectFogHeight, h));
        Shader::SetGlobalFloat("g_vFogBlendEnd", At(env.EffectFogEnd, h));
        Shader::SetGlobalFloat("g_vFogDistanceFactor", At(env.EffectFogDistanceFactor, h));
        Shader::SetGlobalFloat("g_vFogDensity", env.EffectFogDensity);
        Shader::SetGlobalFloat("g_vFogPow", env.EffectFogPowBias);
        Shader::SetGlobalFloat("g_vFogSpeed", env.EffectFogMoveSpeed);
        // EffectFogDir is a fraction of a full turn, converted to degrees and then to radians. For
        // example 0.25 gives 90 degrees, about 1.571 radians, and so the direction (0, 1).
        const float a = env.EffectFogDir * 360.0f * 3.14159265358979f / 180.0f;
        Shader::SetGlobalVector("g_vFogDir", Vec4{std::cos(a), std::sin(a), 0, 0});
        Shader::SetGlobalFloat("g_vFogNoiseStrength", env.EffectFogNoiseStrength);
        Shader::SetGlobalFloat("g_FogTexScale", env.FogNoiseTextureScale);
        Shader::SetGlobalTexture("g_vFogTex", env.FogNoiseTexture);
        Shader::SetGlobalColor("g_vFogColor", At(env.HeightFogColor, h));
    }
    // The low tier forces the switch to 0, even though the block above has still uploaded the
    // values.
    Shader::SetGlobalInt("g_vHeightFog", env.HeightFogEnable && !lowTier ? 1 : 0);
    // 6. Sky colours and the light driver's tracks.
    if (skyMgr) {
        skyMgr->SkyTint = At(env.SkyTint, h);
        skyMgr->GroundColor = At(env.GroundColor, h);
        skyMgr->NightHorizonColor = At(env.NightHorizonColor, h);
        skyMgr->MoonInnerCorona = At(env.MoonInnerCorona, h);
        skyMgr->MoonOuterCorona = At(env.MoonOuterCorona, h);
        skyMgr->NightZenithColor = env.NightZenithColor;
    }
    if (skyLight) {
        skyLight->LightColor = env.LightColor;
        skyLight->Ambient.SkyColor = env.AmbientSkyColor;
        skyLight->Ambient.GroundColor = env.AmbientGroundColor;
        skyLight->Ambient.EquatorColor = env.AmbientEquatorColor;
    }
    // 7. Ambient and moon luminance.
    Shader::SetGlobalFloat("_AmbientStrength", At(env.AmbientStrength, h));
    Shader::SetGlobalFloat("_SceneAmyColorBias", env.SceneAmyColorBias);
    Shader::SetGlobalFloat("_MoonLuminance", At(env.MoonLuminance, h));
    // 8. Distance fog (FogEnable is the pipeline's switch).
    using Platform::RenderSettings;
    RenderSettings::fogMode = Platform::FogMode::Linear;
    Shader::SetGlobalInt("_ExpFogEnable", env.FogExpEnable ? 1 : 0);
    // Sampled once because the same distance goes to two places, the shader global here and
    // RenderSettings below, which must agree.
    const float fogStart = At(env.FogStart, h);
    Shader::SetGlobalFloat("_fogStartDistance", fogStart);
    RenderSettings::fogColor = At(env.FogColor, h) * At(env.FogColorDensity, h);
    // The track holds convenient large numbers that the constant scales down: a value of 50
    // becomes 50 * 0.00001 = 0.0005.
    RenderSettings::fogDensity = At(env.FogDensity, h) * Exp_Fog_Density;
    RenderSettings::fogStartDistance = fogStart;
    RenderSettings::fogEndDistance = At(env.FogEnd, h);
    // 9. Three-colour ambient.
    RenderSettings::ambientMode = Platform::AmbientMode::Trilight;
    // 10. Shadows.
    Shader::SetGlobalFloat("_globalShadowStrength", env.DirLightShadowStrength);
    // 11. The sun's course, then the sky steps.
    if (skyMgr) {
        skyMgr->SunDirection = At(env.SunDirection, h);
        skyMgr->NorthPoleOffset = At(env.NorthPoleOffset, h);
        // Runs once this refresh's manager and light fields are all set; an earlier call would
        // work with a mix of old and new values. The manager goes before the light, which points
        // to it.
        skyMgr->RefuseEnvironment();
    }
    if (skyLight) skyLight->RefuseEnvironment();
    // 12. Luminance.
    Shader::SetGlobalFloat("_EnvirmentLuminance", At(env.ParticleLuminance, h));
    Shader::SetGlobalFloat("g_EmissionLuminance", At(env.EmissionLuminance, h));
    // 13. Lens flare.
    LensFlare::SetEnable(!lowTier && env.LensFlareEnable);
    // 14. Wind.
    Shader::SetGlobalVector("g_Wind", Vec4{env.WindDirX, env.WindDirZ, env.WindStrength, env.WindSpeed});
    // With no texture in the environment, the one set earlier stays bound.
    if (env.WindNoiseTex) Shader::SetGlobalTexture("g_WindWaveTex", env.WindNoiseTex);
    // 15. The active world.
    if (auto scene = OVSceneManager::GetActiveScene()) scene->SetEnvironment(&env);
}

// Switches the shader effects and the particle objects as two separate things. Rain and Snow each
// turn the other's effect off and remove its object before adding their own, so the two are not
// left on together.
void OrvaneSceneRenderer::SetWeather(Environment& env) {
    const float h = env.Time;
    switch (static_cast<Weather>(env.WeatherID)) {
        case Weather::Rain:
            Shader::SetGlobalInt("_SnowEffect", 0);
            // RainLayerEnable governs only the surface effect in the shaders. The rain object
            // below is added whether it is on or off.
            if (env.RainLayerEnable) {
                Shader::SetGlobalInt("_RainEffect", 1);
                Shader::SetGlobalVector("_RainLayer", Vec4{At(env.RainLayer1, h), At(env.RainLayer2, h), At(env.RainLayer3, h),
                                                           At(env.RainLayer4, h)});
                Shader::SetGlobalFloat("_Fresnel", At(env.RainFresnelFactor, h));
                Shader::SetGlobalFloat("_RefFactor", At(env.RainRefFactor, h));
                Shader::SetGlobalColor("_RefColor", At(env.RainRefColor, h));
                Shader::SetGlobalFloat("_RainStrAll", At(env.RainStrenth, h));
                Shader::SetGlobalTexture("_RainNoiseTex2", env.RainNoiseTexture);
                Shader::SetGlobalFloat("_RainTerrainDarkBias", env.RainTerrainDarkBias);
                Shader::SetGlobalFloat("_SpecRate", At(env.RainDropSpeed, h));
                Shader::SetGlobalFloat("_RainDropSize", At(env.RainDropSize, h));
            } else {
                Shader::SetGlobalInt("_RainEffect", 0);
            }
            removeSnowObjIfNeeded();
            addRainObjIfNeeded(env);
            break;
        case Weather::Snow:
            Shader::SetGlobalInt("_RainEffect", 0);
            if (env.SnowLayerEnable) {
                Shader::SetGlobalInt("_SnowEffect", 1);
                // Without a snow texture the previously bound one is kept, while the remaining
                // snow values are still updated.
                if (env.SnowTexture) Shader::SetGlobalTexture("_SnowTex", env.SnowTexture);
                Shader::SetGlobalVector("_WeatherEffectInfo", Vec4{At(env.SnowLayer1, h), At(env.SnowLayer2, h),
                                                                   At(env.SnowLayer3, h), At(env.SnowLayer4, h)});
                Shader::SetGlobalVector("_SnowTextureScale", Vec4{env.SnowTextureScaleU, env.SnowTextureScaleV, 1, 1});
                Shader::SetGlobalColor("_SnowColor", At(env.SnowColor, h));
                Shader::SetGlobalFloat("_SnowLevel", env.SnowLevel);
                Shader::SetGlobalFloat("_SnowDepth", env.SnowDepth);
            } else {
                Shader::SetGlobalInt("_SnowEffect", 0);
            }
            removeRainObjIfNeeded();
            addSnowObjIfNeeded(env);
            break;
        case Weather::Sunny:
        case Weather::Night:
            Shader::SetGlobalInt("_RainEffect", 0);
            Shader::SetGlobalInt("_SnowEffect", 0);
            removeRainObjIfNeeded();
            removeSnowObjIfNeeded();
            break;
        // An unlisted weather ID leaves the effects and objects of the previous weather as they
        // are.
        default: break;
    }
    // The instanced renderer is reached through an optional hook, so both the hook and its result
    // may be null. The forced update runs after every weather case, including the default one.
    auto& hooks = SceneLayers::Hooks();
    if (auto* instanced = hooks.instancedRenderer ? hooks.instancedRenderer() : nullptr)
        instanced->ForceUpdateAllGeometryInstancingGroup();
}

// A weather object created before the scene had a camera is still without a parent, so binding is
// retried at each update. Once it succeeds, the parent check makes further calls return at once.
void OrvaneSceneRenderer::OnUpdate() {
    BindToCamera(rainObj);
    BindToCamera(snowObj);
}

void OrvaneSceneRenderer::BindToCamera(const Platform::Ref<Platform::SceneObject>& object) {
    if (!object || object->parent()) return;
    auto scene = OVSceneManager::GetActiveScene();
    if (!scene) return;
    auto cam = scene->GetCamera();
    if (!cam || !cam->gameObject()) return;
    object->SetParent(cam->gameObject(), false);
}

namespace {

// The weather object's rule: no template changes nothing; another template replaces the object.
void AddIfNeeded(const std::shared_ptr<Platform::SceneObject>& prefab, Platform::Ref<Platform::SceneObject>& obj, int& prefabID,
                 OrvaneSceneRenderer& self) {
    if (!prefab) return;
    // Example: an object made from template 12 while the environment now names template 30 is
    // destroyed, made anew from 30, and 30 is remembered. Had the environment still named 12, the
    // object would be kept and its particles would not restart.
    if (obj && prefabID != prefab->GetInstanceID()) {
        Platform::Destroy(obj);
        // Clearing the reference lets the check below fall through to the new instance.
        obj = nullptr;
    }
    if (obj) return;
    obj = Platform::Instantiate(*prefab);
    prefabID = prefab->GetInstanceID();
    self.BindToCamera(obj);
}

void RemoveIfNeeded(Platform::Ref<Platform::SceneObject>& obj, int& prefabID) {
    // Calling this with no object present is fine, so SetWeather can do it at every refresh. The
    // ID returns to -1, its starting value.
    if (obj) Platform::Destroy(obj);
    obj = nullptr;
    prefabID = -1;
}

}  // namespace

// Rain and snow share the two helpers above; these four methods only pick the object and template
// ID, passed by reference so that the helpers update the members.
void OrvaneSceneRenderer::addRainObjIfNeeded(Environment& env) { AddIfNeeded(env.RainParticlePrefab, rainObj, rainPrefabID, *this); }
void OrvaneSceneRenderer::removeRainObjIfNeeded() { RemoveIfNeeded(rainObj, rainPrefabID); }
void OrvaneSceneRenderer::addSnowObjIfNeeded(Environment& env) { AddIfNeeded(env.SnowParticlePrefab, snowObj, snowPrefabID, *this); }
void OrvaneSceneRenderer::removeSnowObjIfNeeded() { RemoveIfNeeded(snowObj, snowPrefabID); }

void OrvaneSceneRenderer::OnRelease() {
    // Comes first so that texture callbacks still pending find the token expired and do nothing.
    alive_.reset();
    if (_moonLightObj) Platform::Destroy(_moonLightObj);
    _moonLightObj = nullptr;
    if (_skyCloudObj) Platform::Destroy(_skyCloudObj);
    _skyCloudObj = nullptr;
    for (auto& [id, copy] : cameraEffects_)
        if (copy) Platform::Destroy(copy);
    cameraEffects_.clear();
    auto io = EngineIO::Instance();
    // Gives back the two default textures requested in InitSky, using the same paths.
    io->UnLoadAsset(DEFAULT_SPACE_TEX_PATH);
    io->UnLoadAsset(DEFAULT_MOON_TEX_PATH);
}

}  // namespace OrvaneEngine
