/*
 * Keeps a square texture of the sky up to date and passes it to the ocean material. Start looks up
 * the sky manager and cloud component on its own object, makes the textures and, if clouds are
 * wanted, a camera limited to the cloud layer. RenderSkyMap runs once from Start and then from
 * LateUpdate, in the order sky, clouds, ocean inputs.
 */
#include "OrvaneEngine/render/Sky/NelumapRenderer.h"

#include <algorithm>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Vec4;

void NelumapRenderer::Start() {
    if (!Platform::GraphicsDevice::profile().SupportsRenderTextureFormat(Platform::RenderTextureFormat::ARGB32)) {
        Platform::Log::Warning("RenderTexture is not supported with your Graphic Card");
        enabled(false);
        return;
    }
    auto self = gameObject();
    uSM = self ? self->GetComponent<NeluManager>().get() : nullptr;
    if (!uSM) {
        Platform::Log::Error("NelumapRenderer: put it on the object of the sky manager (NeluManager); disabled.");
        enabled(false);
        return;
    }
    uCloud = self->GetComponent<OrvaneEngine::DistanceCloud>().get();
    if (!cam) cam = Platform::Camera::main();
    // A resolution of zero or less becomes 1, so the textures have a usable side.
    const int side = std::max(1, SkymapResolution);
    m_skyMap = std::make_shared<Platform::RenderTexture>(side, side, 0);
    m_skyMap->name = "SkyMap";
    if (RenderCloud && uCloud) {
        m_cloudRT = std::make_shared<Platform::RenderTexture>(side, side, 0);
        m_cloudRT->name = "CloudMap";
        auto o = Platform::SceneObject::Create("cloudCamera");
        o->hideFlags = Platform::HideFlags::HideAndDontSave;
        m_cloudCamera = o->AddComponent<Platform::Camera>();
        m_cloudCamera->enabled(false);  // rendered by hand
        m_cloudCamera->orthographic = true;
        // Turns a layer index into a one-bit mask: layer 8 gives 256, so no other layer is drawn.
        m_cloudCamera->cullingMask = 1 << uCloud->cloudLayer;
        m_cloudCamera->clearFlags = Platform::CameraClearFlags::SolidColor;
        m_cloudCamera->backgroundColor = {0, 0, 0, 0};
        m_cloudCamera->targetTexture = m_cloudRT;
    }
    RenderSkyMap();
}

void NelumapRenderer::LateUpdate() { RenderSkyMap(); }

void NelumapRenderer::RenderSkyMap() {
    // Either pointer is null when Start gave up early, so a direct call then does nothing.
    if (!uSM || !m_skyMap) return;
    ++m_frameCount;
    if (m_skymapMaterial) {
        // Copied before the blit so that the sky is drawn with the current skybox values.
        if (uSM->SkyboxMaterial) m_skymapMaterial->CopyPropertiesFromMaterial(*uSM->SkyboxMaterial);
        Platform::Graphics::Blit(nullptr, m_skyMap, m_skymapMaterial);
    }
    if (m_cloudCamera) m_cloudCamera->Render();
    if (!m_oceanMaterial) return;
    m_oceanMaterial->SetTexture("_SkyMap", m_skyMap);
    m_oceanMaterial->SetVector("EARTH_POS", kEarthPos);
    const Platform::Vec3 d = uSM->SunDir();
    m_oceanMaterial->SetVector("SUN_DIR", Vec4{d.x, d.y, d.z, 0});
    m_oceanMaterial->SetFloat("SUN_INTENSITY", kSunIntensity);
    if (m_cloudRT) m_oceanMaterial->SetTexture("CloudSampler", m_cloudRT);
}

void NelumapRenderer::OnDestroy() {
    // The camera sits on an object of its own, so it has to be destroyed explicitly.
    if (m_cloudCamera && m_cloudCamera->gameObject()) Platform::Destroy(m_cloudCamera->gameObject());
    m_cloudCamera = nullptr;
}

}  // namespace OrvaneEngine
