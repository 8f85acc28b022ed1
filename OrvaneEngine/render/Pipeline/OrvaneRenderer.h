#pragma once
// A scene component driving exactly one camera, with an ordered list of post steps. The frame
// loop's calls are routed to the On... hooks: Start to OnStart and every step's Setup, Update to
// OnUpdate and the enabled steps' Tick (while rendering is allowed), LateUpdate, FixedUpdate,
// the camera's post-render hook to OnPostRender, OnEnable/OnDisable to OnActivated/OnDeactivated.
#include <memory>
#include <vector>

#include "OrvaneEngine/render/Environment/Environment.h"
#include "OrvaneEngine/render/Pipeline/GraphicsTypes.h"
#include "OrvaneEngine/render/Pipeline/OrvanePostProcess.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class OrvaneRenderer : public Platform::Behaviour {
public:
    // Render order, mirrored into the camera's depth.
    int RenderOlder() const { return _renderOlder; }
    void RenderOlder(int value);

    bool ResizeResponseEnable = true;
    Platform::Ref<Platform::Camera> DrawCamera;
    bool IsExternalCamera = false;

protected:
    int _renderOlder = 0;
    std::shared_ptr<Platform::RenderTexture> _drawTarget;

public:
    std::vector<std::shared_ptr<OrvanePostProcess>> PostProcesses;

protected:
    bool _bRender = true;
    bool _enabled = false;

public:
    // Enables or disables the camera and this component; the first change to true runs OnUpdate
    // once at once.
    virtual bool Enabled() const { return _enabled; }
    virtual void Enabled(bool value);

    virtual void OnStart() {}
    virtual void OnRender() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnFixedUpdate() {}
    // The camera's post-render hook: while rendering is allowed, OnRender, then Render of every
    // enabled step.
    void OnPostRender() override;
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void OnRelease() {}
    virtual void OnResize(int width, int height) {
        (void)width;
        (void)height;
    }
    // Only with ResizeResponseEnable: OnResize, then every step's OnResize (enabled or not).
    virtual void Resize(int width, int height);
    virtual void OnEnvironmentChange(const std::shared_ptr<Environment>& env) { (void)env; }
    virtual void OnQualityChanged(EGraphicsQuality quality) { (void)quality; }

    // The camera's target (none: the screen); setting it sets the camera's too.
    const std::shared_ptr<Platform::RenderTexture>& DrawTarget() const { return _drawTarget; }
    void DrawTarget(std::shared_ptr<Platform::RenderTexture> target);
    // DrawTarget = colorBuffer; with both, the camera renders into the colour of one and the depth
    // of the other.
    void SetRenderBuffer(std::shared_ptr<Platform::RenderTexture> colorBuffer,
                         std::shared_ptr<Platform::RenderTexture> depthBuffer);
    void AddPostProcess(std::shared_ptr<OrvanePostProcess> postProcess);
    void SetRender(bool bRender);
    bool IsRendering() const { return _bRender; }
    void Pause();
    void Continue();
    // OnRelease; a camera of our own is disabled; every step switched off; the list emptied.
    void Release();
    // OnEnvironmentChange, then every step's (enabled or not).
    void EnvironmentChange(const std::shared_ptr<Environment>& env);

    void Start() override;
    void Update() override;
    void LateUpdate() override { OnLateUpdate(); }
    void FixedUpdate() override { OnFixedUpdate(); }
    void OnEnable() override { OnActivated(); }
    void OnDisable() override { OnDeactivated(); }
};
ORVANE_REFLECT(OrvaneRenderer) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
