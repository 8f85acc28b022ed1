/*
 * Drives one camera and a list of post steps from the frame loop, passing an event to the
 * renderer's own hook first and then to the steps in the order they were added. _bRender gates the
 * frame update and the post-render work, whereas _enabled follows the Enabled setter alone, so the
 * two can differ. Camera calls sit behind a null check, so the hooks still run without one.
 */
#include "OrvaneEngine/render/Pipeline/OrvaneRenderer.h"

namespace OrvaneEngine {

void OrvaneRenderer::RenderOlder(int value) {
    _renderOlder = value;
    if (auto* camera = DrawCamera.get()) camera->depth = static_cast<float>(value);
}

void OrvaneRenderer::Enabled(bool value) {
    if (auto* camera = DrawCamera.get()) camera->enabled(value);
    enabled(value);
    // The old flag is read before it is overwritten, so a repeated true does not run OnUpdate
    // again. This direct call ignores _bRender and ticks no steps.
    const bool wasEnabled = _enabled;
    _enabled = value;
    if (value && !wasEnabled) OnUpdate();
}

void OrvaneRenderer::OnPostRender() {
    if (!_bRender) return;
    OnRender();
    for (const auto& step : PostProcesses)
        if (step->Enable()) step->Render();
}

void OrvaneRenderer::Resize(int width, int height) {
    if (!ResizeResponseEnable) return;
    OnResize(width, height);
    for (const auto& step : PostProcesses) step->OnResize(width, height);
}

void OrvaneRenderer::DrawTarget(std::shared_ptr<Platform::RenderTexture> target) {
    _drawTarget = std::move(target);
    if (auto* camera = DrawCamera.get()) camera->targetTexture = _drawTarget;
}

void OrvaneRenderer::SetRenderBuffer(std::shared_ptr<Platform::RenderTexture> colorBuffer,
                                     std::shared_ptr<Platform::RenderTexture> depthBuffer) {
    DrawTarget(colorBuffer);
    // With a colour buffer alone, the target set above stays in place.
    if (colorBuffer && depthBuffer)
        if (auto* camera = DrawCamera.get()) camera->SetTargetBuffers(colorBuffer, depthBuffer);
}

void OrvaneRenderer::AddPostProcess(std::shared_ptr<OrvanePostProcess> postProcess) {
    if (!postProcess) return;
    // Start is what runs Setup, so a step has to be in the list by then to receive it.
    postProcess->Renderer = Platform::Ref<OrvaneRenderer>(std::static_pointer_cast<OrvaneRenderer>(self_.lock()));
    PostProcesses.push_back(std::move(postProcess));
}

void OrvaneRenderer::SetRender(bool bRender) {
    _bRender = bRender;
    if (auto* camera = DrawCamera.get()) camera->enabled(bRender);
}

void OrvaneRenderer::Pause() {
    _bRender = false;
    if (auto object = gameObject()) object->SetActive(false);
}

void OrvaneRenderer::Continue() {
    _bRender = true;
    if (auto object = gameObject()) object->SetActive(true);
}

void OrvaneRenderer::Release() {
    OnRelease();
    if (!IsExternalCamera)
        if (auto* camera = DrawCamera.get()) camera->enabled(false);
    // Steps are switched off before the list lets go of them, since other holders may keep them
    // alive.
    for (const auto& step : PostProcesses) step->Enable(false);
    PostProcesses.clear();
}

void OrvaneRenderer::EnvironmentChange(const std::shared_ptr<Environment>& env) {
    OnEnvironmentChange(env);
    for (const auto& step : PostProcesses) step->OnEnvironmentChange(env);
}

void OrvaneRenderer::Start() {
    OnStart();
    for (const auto& step : PostProcesses) step->Setup();
}

void OrvaneRenderer::Update() {
    if (!_bRender) return;
    OnUpdate();
    for (const auto& step : PostProcesses)
        if (step->Enable()) step->Tick();
}

}  // namespace OrvaneEngine
