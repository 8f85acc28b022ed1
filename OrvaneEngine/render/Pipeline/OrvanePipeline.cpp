/*
 * Runs the list of renderers that make up a frame. Initialize fills the list through OnInitialize
 * and then applies the quality tier; after that, quality, environment and size changes go to the
 * pipeline's own hook and on to each live renderer. Release tears the list down again.
 */
#include "OrvaneEngine/render/Pipeline/OrvanePipeline.h"

#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "Platform/Graphics/Raster/RasterShading.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/Shader.h"

namespace OrvaneEngine {

// Without a graphics manager the camera stays null, and CreateRenderer makes one of its own.
void OrvanePipeline::OnInitialize(std::shared_ptr<Platform::RenderTexture> drawBuffer) {
    Platform::Ref<Platform::Camera> camera;
    if (OrvaneGraphicsManager::IsInited()) camera = OrvaneGraphicsManager::Instance()->MainCamera;
    auto renderer = CreateRenderer<OrvaneRenderer>(camera);
    // CreateRenderer has already set the target to the camera's texture, so this call must follow
    // it for drawBuffer to win.
    renderer->DrawTarget(std::move(drawBuffer));
}

void OrvanePipeline::OnEnvironmentChanged(const std::shared_ptr<Environment>& env) {
    // A null environment leaves the fog switch alone, yet UpdateEnvironment still passes that null
    // to the renderers.
    if (env) Platform::RenderSettings::fog(env->FogEnable);
}

void OrvanePipeline::Initialize(std::shared_ptr<Platform::RenderTexture> drawBuffer) {
    OnInitialize(std::move(drawBuffer));
    _isInit = true;
    // Must follow OnInitialize, or the new renderers would miss the tier.
    UpdateQuality(OrvaneGraphicsManager::IsInited() ? OrvaneGraphicsManager::Instance()->GraphicsQuality()
                                                    : EGraphicsQuality::High);
}

void OrvanePipeline::UpdateQuality(EGraphicsQuality quality) {
    OnQualityChanged(quality);
    for (const auto& renderer : Renders)
        if (auto* r = renderer.get()) r->OnQualityChanged(quality);
}

void OrvanePipeline::UpdateEnvironment(const std::shared_ptr<Environment>& env) {
    OnEnvironmentChanged(env);
    for (const auto& renderer : Renders)
        if (auto* r = renderer.get()) r->EnvironmentChange(env);
}

void OrvanePipeline::Resize(int width, int height) {
    OnResize(width, height);
    for (const auto& renderer : Renders)
        if (auto* r = renderer.get()) r->Resize(width, height);
}

void OrvanePipeline::Release() {
    for (const auto& renderer : Renders) {
        auto* r = renderer.get();
        if (!r) continue;
        // Read before Release runs, since it decides afterwards whether the camera's object
        // survives.
        const bool external = r->IsExternalCamera;
        r->Release();
        if (external)
            Platform::Destroy(Platform::Ref<Platform::Component>(renderer));
        else
            Platform::Destroy(r->gameObject());
    }
    Renders.clear();
    OnRelease();
}

void OrvanePipeline::SetSunOrMoon(bool bSun, const Platform::Ref<Platform::Light>& light) {
    auto* l = light.get();
    if (!l || !l->enabled() || l == m_nowLight.get()) return;
    // Remembering the light makes repeated calls with it do nothing, even if bSun differs.
    m_nowLight = light;
    // The CPU raster's lit stand-ins shade with the light announced here.
    Platform::RasterShading::SetSunOrMoon(light);
    OnSunOrMoonChanged(bSun, light);
}

void OrvanePipeline::PostFogEnable(bool value) {
    _postFogEnable = value;
    Platform::Shader::SetGlobalInt("g_postFogEnable", value ? 1 : 0);
}

Platform::Ref<Platform::Camera> OrvanePipeline::MakeOwnCamera(const std::string& name) {
    auto object = Platform::SceneObject::Create(name);
    auto camera = object->AddComponent<Platform::Camera>();
    camera->allowHDR = false;
    camera->allowMSAA = false;
    // With no manager the camera object simply stays without a parent.
    if (OrvaneGraphicsManager::IsInited())
        if (auto owner = OrvaneGraphicsManager::Instance()->gameObject()) object->SetParent(owner, false);
    return camera;
}

}  // namespace OrvaneEngine
