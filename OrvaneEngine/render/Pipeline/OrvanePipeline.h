#pragma once
// The frame's pipeline of renderers, owned by the graphics manager. It fans the manager's events
// out in a fixed order: its own reaction first, then every renderer in list order (each followed
// by its post steps). A renderer destroyed behind the pipeline's back is skipped by every
// fan-out, not only by Release, so one dead renderer cannot stop the rest half way.
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Environment/Environment.h"
#include "OrvaneEngine/render/Pipeline/GraphicsTypes.h"
#include "OrvaneEngine/render/Pipeline/OrvaneRenderer.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/Light.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngine {

class OrvanePipeline {
public:
    virtual ~OrvanePipeline() = default;

    std::vector<Platform::Ref<OrvaneRenderer>> Renders;

protected:
    bool _isInit = false;
    Platform::Ref<Platform::Light> m_nowLight;
    bool _postFogEnable = true;

    // One plain renderer on the manager's MainCamera (its own camera without one), drawing into
    // drawBuffer.
    virtual void OnInitialize(std::shared_ptr<Platform::RenderTexture> drawBuffer);

public:
    virtual bool isMSAA() { return false; }
    virtual std::shared_ptr<Platform::RenderTexture> currentDepthBuffer() { return nullptr; }
    virtual std::shared_ptr<Platform::RenderTexture> currentColorBuffer() { return nullptr; }
    virtual void ResetRenderBuffers() {}

protected:
    virtual void OnResize(int width, int height) {
        (void)width;
        (void)height;
    }
    virtual void OnRelease() {}
    // The built-in distance fog follows env.FogEnable.
    virtual void OnEnvironmentChanged(const std::shared_ptr<Environment>& env);
    virtual void OnQualityChanged(EGraphicsQuality quality) { (void)quality; }
    virtual void OnSunOrMoonChanged(bool bSun, const Platform::Ref<Platform::Light>& light) {
        (void)bSun;
        (void)light;
    }

public:
    // OnInitialize, then the quality fan-out at the manager's tier (High without a manager).
    void Initialize(std::shared_ptr<Platform::RenderTexture> drawBuffer);
    bool IsInitialized() const { return _isInit; }
    void UpdateQuality(EGraphicsQuality quality);
    void UpdateEnvironment(const std::shared_ptr<Environment>& env);
    void Resize(int width, int height);
    // Releases and destroys every live renderer (only the component on an external camera, the
    // whole object otherwise), empties the list, then OnRelease.
    void Release();
    // Announces an enabled light that differs from the last one announced.
    void SetSunOrMoon(bool bSun, const Platform::Ref<Platform::Light>& light);
    bool PostFogEnable() const { return _postFogEnable; }
    // Mirrored into the global shader integer "g_postFogEnable".
    void PostFogEnable(bool value);

protected:
    // On `camera` (external), or on an object of its own named after T, with HDR and
    // multisampling off, under the graphics manager's object.
    template <typename T>
    Platform::Ref<T> CreateRenderer(Platform::Ref<Platform::Camera> camera = nullptr);

private:
    Platform::Ref<Platform::Camera> MakeOwnCamera(const std::string& name);
};

template <typename T>
Platform::Ref<T> OrvanePipeline::CreateRenderer(Platform::Ref<Platform::Camera> camera) {
    static_assert(std::is_base_of_v<OrvaneRenderer, T>);
    const bool external = static_cast<bool>(camera);
    if (!external) camera = MakeOwnCamera(Platform::Reflect::TypeOf<T>().name);
    auto renderer = camera->gameObject()->template AddComponent<T>();
    renderer->DrawCamera = camera;
    renderer->DrawTarget(camera->targetTexture);
    renderer->IsExternalCamera = external;
    Renders.push_back(Platform::Ref<OrvaneRenderer>(renderer));
    return renderer;
}

}  // namespace OrvaneEngine
